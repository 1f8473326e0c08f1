// Draw layers: sub-components a display owns in an ordered list, each drawing
// one layer of the picture and receiving mouse events, linked to other layers
// through layer collections, and registered under group names for the
// designer's layer lists.
//
// Rules kept here:
// - A layer attaches to its parent's published TKVDrawLayers list (its
//   collection class); its list position is its drawing order.
// - Drawing takes the layer's write section and draws nothing when it is not
//   granted (the layer is going) or the layer is hidden. The graphics' transform
//   is scaled for the layer and given back after it.
// - Any property change of a layer drops what was cached for it.
// - A link item points at another layer of the same list (never its own
//   layer); links are stored by position ("LayerIndex") and resolved on first
//   use. Destroying a layer frees the link items that point at it.
#pragma once

#include "KVGDIPlusProperties.h"
#include "Korvane.CanvasIntf.h"
#include "WYComponentCollection.h"

namespace Korvane {

enum TKVDrawLayerOperation : uint8_t { dlmDraw, dlmInvertAlpha, dlmFilter };
using TKVDrawLayerOperations = TSet<TKVDrawLayerOperation, 8>;

class TKVLayerCollectionItem;

struct IKVDrawItem : IWYComponentItem {
  KV_GUID(IKVDrawItem, "{618B80BD-4DBE-4645-9BAC-469E9CAC8756}")
  virtual void DoLayerBegin(TKVCanvas* ACanvas, int32_t AWidth, int32_t AHeight, float AXCoef, float AYCoef) = 0;
  virtual void DoLayerEnd(TKVCanvas* ACanvas, int32_t AWidth, int32_t AHeight, float AXCoef, float AYCoef) = 0;
  virtual void DoLayerDraw(TKVCanvas* ACanvas, int32_t AWidth, int32_t AHeight, float AXCoef, float AYCoef,
                           bool AContoursOnly) = 0;
  virtual void DoLayerMouseMove(TShiftState AShift, float X, float Y) = 0;
  virtual void DoLayerMouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) = 0;
  virtual void DoLayerMouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) = 0;
  virtual void DoLayerMouseWheelDown(TShiftState AShift, float X, float Y) = 0;
  virtual void DoLayerMouseWheelUp(TShiftState AShift, float X, float Y) = 0;
  virtual void DoLayerMouseEnter() = 0;
  virtual void DoLayerMouseLeave() = 0;
  virtual TObject* GetCachedData(TObject* AKey) = 0;
  virtual void SetCachedData(TObject* AKey, TObject* AData) = 0;
  virtual void ClearCachedData() = 0;
  virtual TKVDrawLayerOperations GetOperations() = 0;
  virtual void AddLayerLink(TKVLayerCollectionItem* AItem) = 0;
  virtual void RemoveLayerLink(TKVLayerCollectionItem* AItem) = 0;
  virtual String GetName() = 0;
  virtual Ref<ILockSection> WriteLock() = 0;
};

class TKVDrawLayers;

class TKVDrawLayer : public TWYComponentItem, public IEnableItem, public IKVDrawItem {
  KV_CLASS(TKVDrawLayer, TWYComponentItem, IEnableItem, IKVDrawItem)
public:
  explicit TKVDrawLayer(TComponent* AOwner = nullptr);
  // Frees the link items of other layers that point at this one, then as the base.
  void BeforeDestruction() override;
  ~TKVDrawLayer() override;

  bool Visible() const { return FVisible; }
  virtual bool GetHasEnable() override { return true; }
  virtual bool GetCanDisable() override { return true; }
  virtual bool GetIsEnabled() { return FVisible; }
  void SetIsEnabled(bool AValue) override;
  bool IsEnabled() override { return GetIsEnabled(); }

  void DoLayerBegin(TKVCanvas* ACanvas, int32_t AWidth, int32_t AHeight, float AXCoef, float AYCoef) override;
  void DoLayerEnd(TKVCanvas* ACanvas, int32_t AWidth, int32_t AHeight, float AXCoef, float AYCoef) override;
  void DoLayerDraw(TKVCanvas* ACanvas, int32_t AWidth, int32_t AHeight, float AXCoef, float AYCoef,
                   bool AContoursOnly) override;
  void DoLayerMouseMove(TShiftState AShift, float X, float Y) override;
  void DoLayerMouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void DoLayerMouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y) override;
  void DoLayerMouseWheelDown(TShiftState AShift, float X, float Y) override;
  void DoLayerMouseWheelUp(TShiftState AShift, float X, float Y) override;
  void DoLayerMouseEnter() override;
  void DoLayerMouseLeave() override;
  // No locking: callers use them inside a drawing pass.
  TObject* GetCachedData(TObject* AKey) override;
  // Replaces (freeing the old data) or appends; nullptr removes the key.
  void SetCachedData(TObject* AKey, TObject* AData) override;
  void ClearCachedData() override;
  TKVDrawLayerOperations GetOperations() override;
  void AddLayerLink(TKVLayerCollectionItem* AItem) override;
  void RemoveLayerLink(TKVLayerCollectionItem* AItem) override;
  String GetName() override { return Name(); }
  Ref<ILockSection> WriteLock() override { return FLock->WriteLock(); }

  void NotifyProp() override;
  TClass GetCollectionClass() const override;

  // The sub-component interface, for both of its paths.
  TPersistent* GetOwnerProperty() override { return TWYComponentItem::GetOwnerProperty(); }
  int32_t GetIndex() override { return TWYComponentItem::GetIndex(); }
  void SetList(TWYComponentItems* AList) override { TWYComponentItem::SetList(AList); }
  TWYComponentItems* GetList() override { return TWYComponentItem::GetList(); }
  void SetListOwner(TComponent* AComponent) override { TWYComponentItem::SetListOwner(AComponent); }
  TComponent* GetListOwner() override { return TWYComponentItem::GetListOwner(); }
  TComponent* GetComponentInstance() override { return this; }
  void SetIndex(int32_t AIndex) override { TWYComponentItem::SetIndex(AIndex); }

protected:
  // Scales the canvas' graphics by the coefficients and calls IntDraw.
  virtual void DrawLayer(TKVCanvas* ACanvas, int32_t AWidth, int32_t AHeight, float AXCoef, float AYCoef);
  // Layer classes draw here.
  virtual void IntDraw(const CXGraphics& AGraphics, int32_t AWidth, int32_t AHeight);

private:
  bool FVisible = true;
  std::vector<TKVLayerCollectionItem*> FLinkList;
  std::vector<TObject*> FCachedLayersList; // keys, not owned
  std::vector<TObject*> FCachedList;       // data, owned, in step with the keys
};

// The layers a display owns.
class TKVDrawLayers : public TWYTypedComponentItems<IKVDrawItem> {
  KV_CLASS(TKVDrawLayers, TWYTypedComponentItems<IKVDrawItem>)
public:
  using TWYTypedComponentItems::TWYTypedComponentItems;
};

class TKVLayerCollection;

// A link from a layer's collection to another layer of the same list.
class TKVLayerCollectionItem : public TLockCollectionItem {
  KV_CLASS(TKVLayerCollectionItem, TLockCollectionItem)
public:
  explicit TKVLayerCollectionItem(TCollection* ACollection = nullptr);
  // Removes its link from the linked layer.
  void BeforeDestruction() override;

  // Resolves a stored index first; the linked layer, or nullptr.
  TComponent* GetLayer();
  // A layer of the same list (not the collection's own) is linked; any other
  // component, or nullptr, leaves the item unlinked; refused layers change nothing.
  void SetLayer(TComponent* AValue);
  int32_t GetLayerIndex();
  // Links the layer at that position of the collection's draw layer's list.
  void SetLayerIndex(int32_t AValue);
  String GetDisplayName() const override;
  TKVLayerCollection* LayerCollection() const;
  void DefineProperties(TFiler* AFiler) override;

private:
  friend class TKVDrawLayer;
  friend class TKVLayerCollection;
  void Unlink();
  IKVDrawItem* FLayer = nullptr;
  int32_t FLayerIndex = 0;
};

class TKVLayerCollection : public TTypedOwnerComponentCollection<TKVDrawLayer, TKVLayerCollectionItem> {
  using TBase = TTypedOwnerComponentCollection<TKVDrawLayer, TKVLayerCollectionItem>;
  KV_CLASS(TKVLayerCollection, TBase)
public:
  using TBase::TBase;
  TKVDrawLayer* GetDrawLayer() const { return GetOwnerComponent(); }
  // nullptr when the draw layer is in no list or its list is empty.
  TKVLayerCollectionItem* Add() override;
  // The least linked other layer of the list (ties keep the earlier one).
  TKVDrawLayer* GetNewLayer();
  int32_t GetCountOfLayers(TKVDrawLayer* ALayer);

protected:
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;
  // Links a new item to GetNewLayer.
  virtual void NewItemCreated(TKVLayerCollectionItem* AItem);
};

// Enters a layer class in the platform class group of TPersistent and in the
// registry of TKVDrawLayers under AGroupName ("Objects", "Indicators"...).
void KVRegisterLayerComponent(TClass ALayerClass, const String& AGroupName);

namespace KVDrawLayers {
// Registers TKVDrawLayers and the link items for streaming by class name.
void RegisterPkg();
} // namespace KVDrawLayers

} // namespace Korvane
