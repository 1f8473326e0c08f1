// The layered-control item base: a transparent lock control (its parent
// shows where it draws nothing) that is also a sub-component of an owner's list (an element of a layered instrument, a
// layer of a display), exactly as the processing runtime's TWYComponentItem
// is: both keep their list membership in one TWYComponentItemLink
// (WYComponentCollection.h), whose rules hold here.
//
// Loading this package sets GKVRemoveCollectionControlVCL: a control a list
// deletes leaves its parent window first.
#pragma once

#include "Korvane.Controls.h"
#include "WYComponentCollection.h"

namespace Korvane {

// A control whose parent shows through where it draws nothing (no erase).
class TKVTransparentControl : public TKVCustomControl {
  KV_CLASS(TKVTransparentControl, TKVCustomControl)
public:
  explicit TKVTransparentControl(TComponent* AOwner = nullptr);

protected:
  void WMEraseBkgnd(TMessage& M) override { M.Result = 1; }
};

class TWYCustomControlItem : public TKVTransparentControl, public ISerializable, public IWYComponentItem {
  KV_CLASS(TWYCustomControlItem, TKVTransparentControl, ISerializable, IRZOwnedComponent, IWYComponentItem)
public:
  explicit TWYCustomControlItem(TComponent* AOwner = nullptr);
  // Leaves its list, then as the control.
  void BeforeDestruction() override;

  // The class of list the item belongs in.
  virtual TClass GetCollectionClass() const;

  TPersistent* GetOwnerProperty() override { return FLink.List(); }
  int32_t GetIndex() override { return FLink.GetIndex(); }
  void SetList(TWYComponentItems* AList) override { FLink.SetList(FLock, AList); }
  TWYComponentItems* GetList() override { return FLink.List(); }
  void SetListOwner(TComponent* AComponent) override { FLink.SetListOwner(AComponent); }
  TComponent* GetListOwner() override { return FLink.ListOwner(); }
  TComponent* GetComponentInstance() override { return this; }
  void SetIndex(int32_t AIndex) override { FLink.SetIndex(AIndex); }

  // In a list: an element or layer of another control.
  bool IsContained() const override { return FLink.List() != nullptr; }
  TComponent* GetParentComponent() const override;
  bool HasParent() const override { return FLink.HasParent(true); }
  void SetParentComponent(TComponent* AValue) override;
  void DefineProperties(TFiler* AFiler) override;
  void ReadState(TReader* AReader) override;
  void SerializationRead(IReader* AReader) override;
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;

private:
  TWYComponentItemLink FLink{this, this};
};

} // namespace Korvane
