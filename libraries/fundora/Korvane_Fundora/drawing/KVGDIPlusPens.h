// Dash style, pen, optional pen, pen collections and the optional multi-pen.
// Part of KVGDIPlusProperties.h, whose opening comment holds the rules every
// property object keeps. The pen keeps the CXPen it built until the next change
// notification of the object (any own property, any sub-object, any batch end).
// A dash pattern or compound list Canvexa refuses (a length of 0, an odd count,
// falling values) is left off: the pen is then solid, or of one band.
#pragma once

#include "KVGDIPlusBrushes.h"

namespace Korvane {

class TKVGPDashStyle : public TLockPersistent {
  KV_CLASS(TKVGPDashStyle, TLockPersistent)
public:
  explicit TKVGPDashStyle(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                          const TProc<>& AOnChange = nullptr);
  TCXDashStyle Style() const { return FStyle; }
  void SetStyle(TCXDashStyle AValue);
  float Offset() const { return FOffset; }
  void SetOffset(float AValue);
  TKVGPCustomDash* CustomDash() const { return FCustomDash; }
  void SetCustomDash(TKVGPCustomDash* AValue) { FCustomDash->Assign(AValue); }

private:
  TCXDashStyle FStyle = DashStyleSolid;
  float FOffset = 0;
  TOwnedMember<TKVGPCustomDash> FCustomDash;
};

class TKVGPPen : public TLockPersistent {
  KV_CLASS(TKVGPPen, TLockPersistent)
public:
  explicit TKVGPPen(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                    const TProc<>& AOnChange = nullptr, float AXScale = 1, float AYScale = 1);

  TKVGPBrush* Brush() const { return FBrush; }
  void SetBrush(TKVGPBrush* AValue) { FBrush->Assign(AValue); }
  float Width() const { return FWidth; }
  // A width of 0 or below is stored as 0.0001.
  void SetWidth(float AValue);
  TCXPenAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TCXPenAlignment AValue);
  float MiterLimit() const { return FMiterLimit; }
  void SetMiterLimit(float AValue);
  TKVGPDashStyle* DashStyle() const { return FDashStyle; }
  void SetDashStyle(TKVGPDashStyle* AValue) { FDashStyle->Assign(AValue); }
  TCXLineJoin LineJoin() const { return FLineJoin; }
  void SetLineJoin(TCXLineJoin AValue);
  TKVGPPenCompound* Compound() const { return FCompound; }
  void SetCompound(TKVGPPenCompound* AValue) { FCompound->Assign(AValue); }
  float XScale() const { return FXScale; }
  float YScale() const { return FYScale; }

  CXPen GetGPPen(const TCXRectF& ARect) { return GetGPPenInt(ARect, 1); }
  // The pen for ARect, AWidthFactor times as wide, built on the first request after a change.
  CXPen GetGPPenInt(const TCXRectF& ARect, float AWidthFactor);
  void ClearCache() { FCache = nullptr; }
  void NotifyProp() override;

protected:
  float FXScale, FYScale;

private:
  CXPen Build(const TCXRectF& ARect, float AWidthFactor);

  float FWidth = 1;
  TCXPenAlignment FAlignment = PenAlignmentCenter;
  float FMiterLimit = 0;
  TCXLineJoin FLineJoin = LineJoinMiter;
  CXPen FCache;
  TOwnedMember<TKVGPBrush> FBrush;
  TOwnedMember<TKVGPDashStyle> FDashStyle;
  TOwnedMember<TKVGPPenCompound> FCompound;
};

class TKVGPOptionalPen : public TKVGPPen {
  KV_CLASS(TKVGPOptionalPen, TKVGPPen)
public:
  using TKVGPPen::TKVGPPen;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);
  // The value and its default together.
  void SetEnabledDefault(bool AValue);

private:
  bool IsEnabledStored() const { return FEnabled != FEnabledDefault; }
  bool FEnabled = true;
  bool FEnabledDefault = true;
};

class TKVGPPenCollection;

class TKVGPPenCollectionItem : public TLockCollectionItem {
  KV_CLASS(TKVGPPenCollectionItem, TLockCollectionItem)
public:
  explicit TKVGPPenCollectionItem(TCollection* ACollection = nullptr);
  ~TKVGPPenCollectionItem() override;
  TKVGPPen* Pen() const { return FPen; }
  void SetPen(TKVGPPen* AValue) { FPen->Assign(AValue); }
  // From another pen item: its pen.
  void Assign(TPersistent* Source) override;

private:
  TKVGPPen* FPen = nullptr;
};

// Colour chosen for a new item: the palette colour used by the fewest items
// (ties keep the earlier colour; an empty palette gives red).
TAlphaColor KVChooseColor(std::span<const TAlphaColor> APalette, const std::vector<TAlphaColor>& AUsed);

class TKVGPPenCollection : public TTypedCollection<TKVGPPenCollectionItem> {
  KV_CLASS(TKVGPPenCollection, TTypedCollection<TKVGPPenCollectionItem>)
public:
  explicit TKVGPPenCollection(TPersistent* AOwner = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                              const TProc<>& AOnChange = nullptr, float AXScale = 1, float AYScale = 1);
  const TProc<>& OnChange() const { return FOnChange; }
  // The change closure of the items' pens: OnChange, held back while a new
  // item takes its colour (the addition itself tells, at the item's creation
  // and at the collection's update) and during a batch (its end tells once).
  const TProc<>& ItemChange() const { return FItemChange; }
  float XScale() const { return FXScale; }
  float YScale() const { return FYScale; }
  static const std::vector<TAlphaColor>& PenPalette();

protected:
  void Update(TCollectionItem* Item) override;
  void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

private:
  TProc<> FOnChange;
  TProc<> FItemChange;
  bool FChoosingColor = false;
  float FXScale, FYScale;
};

class TKVGPOptionalMultiPen : public TKVGPOptionalPen {
  KV_CLASS(TKVGPOptionalMultiPen, TKVGPOptionalPen)
public:
  explicit TKVGPOptionalMultiPen(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                                 const TProc<>& AOnChange = nullptr, float AXScale = 1, float AYScale = 1);
  TKVGPPenCollection* AdditionalPens() const { return FAdditionalPens; }
  void SetAdditionalPens(TKVGPPenCollection* AValue) { FAdditionalPens->Assign(AValue); }

private:
  bool IsAdditionalPensStored() const { return FAdditionalPens->Count() > 0; }
  TOwnedMember<TKVGPPenCollection> FAdditionalPens;
};

} // namespace Korvane
