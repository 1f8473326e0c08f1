/*
 * Hands the control's parent, streaming and teardown calls to its list link, so one object serves
 * as both a child control and a list element. Parent setting, property definition and state
 * reading run the inherited step first, then the link with the class from GetCollectionClass.
 * Destruction reverses that order, and the two serialization calls go to the link alone.
 */
#include "WYCustomControlItem.h"

namespace Korvane {

KV_CLASS_IMPL(TKVTransparentControl)
TKVTransparentControl::TKVTransparentControl(TComponent* AOwner) : TKVCustomControl(AOwner) {
  FControlStyle.Include(csParentBackground);
  FControlStyle.Exclude(csOpaque);
}

KV_CLASS_IMPL(TWYCustomControlItem)

namespace {
// A control removed from a list leaves its parent window before it goes.
const struct TRemoveControlHook {
  TRemoveControlHook() {
    GKVRemoveCollectionControlVCL = [](TComponent*, TComponent* ARemoved) {
      // The hook receives plain components, so the null and class tests must come before the
      // unchecked cast; anything that is not a control is passed over.
      if (ARemoved && ARemoved->InheritsFrom(TControl::ClassInfo())) static_cast<TControl*>(ARemoved)->SetParent(nullptr);
    };
  }
  ~TRemoveControlHook() { GKVRemoveCollectionControlVCL = nullptr; }
} GRemoveControlHook;
} // namespace

TWYCustomControlItem::TWYCustomControlItem(TComponent* AOwner) : TKVTransparentControl(AOwner) {}

TClass TWYCustomControlItem::GetCollectionClass() const { return TWYComponentItems::ClassInfo(); }

TComponent* TWYCustomControlItem::GetParentComponent() const {
  return FLink.ParentComponent(inherited::GetParentComponent());
}

void TWYCustomControlItem::SetParentComponent(TComponent* AValue) {
  inherited::SetParentComponent(AValue);
  FLink.ParentComponentSet(AValue, GetCollectionClass());
}

void TWYCustomControlItem::DefineProperties(TFiler* AFiler) {
  inherited::DefineProperties(AFiler);
  FLink.DefineProperties(AFiler, GetCollectionClass());
}

void TWYCustomControlItem::ReadState(TReader* AReader) {
  inherited::ReadState(AReader);
  FLink.ReadState(AReader, GetCollectionClass());
}

void TWYCustomControlItem::SerializationRead(IReader* AReader) { FLink.SerializationRead(AReader, GetCollectionClass()); }

void TWYCustomControlItem::SerializationWrite(IWriter* AWriter, TSerializeOptions, IObjectArrayList*) {
  FLink.SerializationWrite(AWriter);
}

void TWYCustomControlItem::BeforeDestruction() {
  // Detaching comes first, so the list lets go of the item before the control's own teardown
  // begins.
  FLink.Detach();
  inherited::BeforeDestruction();
}

} // namespace Korvane
