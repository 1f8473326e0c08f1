/*
 * Draws layers that are sub-components of a shared list, and lets a layer refer to sibling layers
 * through a collection of link items. The link runs both ways: an item points at its target layer
 * and the layer keeps the item in FLinkList, so both ends must change together through SetLayer
 * and Unlink. Items are stored by the target's list index, which is turned into a layer once the
 * list can supply one. A layer also owns data cached per key object, dropped when its properties
 * change.
 */
#include "KVDrawLayers.h"

#include <algorithm>
#include "System.PackageInfo.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// TKVDrawLayer

KV_CLASS_IMPL(TKVDrawLayer)
KV_PUBLISHED(TKVDrawLayer) {
  // True is the default and is left out of storage, so FVisible has to start out true for a stored
  // layer to read back the same.
  Published.Unit("KVDrawLayers").Property("Visible", &TKVDrawLayer::FVisible, &TKVDrawLayer::SetIsEnabled).Default(true);
}

TKVDrawLayer::TKVDrawLayer(TComponent* AOwner) : TWYComponentItem(AOwner) {}

void TKVDrawLayer::BeforeDestruction() {
  {
    // An item's own BeforeDestruction calls RemoveLayerLink, which shortens FLinkList. The loop
    // ends only because of that, and it takes the last item each time as the vector shrinks under
    // it.
    Ref<ILockSection> section = FLock->StopLock();
    // Each link item removes itself from FLinkList as it goes.
    while (!FLinkList.empty()) FLinkList.back()->Free();
  }
  inherited::BeforeDestruction();
}

TKVDrawLayer::~TKVDrawLayer() {
  // Only the data is owned; the keys belong to others and are not freed.
  for (TObject* data : FCachedList) FreeObject(data);
}

void TKVDrawLayer::SetIsEnabled(bool AValue) {
  FLock->GetAccess()->Setter(FVisible, AValue);
}

void TKVDrawLayer::DoLayerBegin(TKVCanvas*, int32_t, int32_t, float, float) {}
void TKVDrawLayer::DoLayerEnd(TKVCanvas*, int32_t, int32_t, float, float) {}

void TKVDrawLayer::DoLayerDraw(TKVCanvas* ACanvas, int32_t AWidth, int32_t AHeight, float AXCoef, float AYCoef,
                               bool) {
  Ref<ILockSection> section = FLock->WriteLock();
  // Nothing is drawn when the write lock yields no section.
  if (section && FVisible) DrawLayer(ACanvas, AWidth, AHeight, AXCoef, AYCoef);
}

void TKVDrawLayer::DrawLayer(TKVCanvas* ACanvas, int32_t AWidth, int32_t AHeight, float AXCoef, float AYCoef) {
  CXGraphics graphics = ACanvas->GetGraphics();
  const TCXMatrix transform = graphics->GetTransform();
  graphics->ScaleTransform(AXCoef, AYCoef);
  try {
    IntDraw(graphics, AWidth, AHeight);
  } catch (...) {
    // The caller's transform is put back on the failing path too, otherwise the scaling would leak
    // into whatever is drawn next.
    graphics->SetTransform(transform);
    throw;
  }
  graphics->SetTransform(transform);
}

void TKVDrawLayer::IntDraw(const CXGraphics&, int32_t, int32_t) {}

void TKVDrawLayer::DoLayerMouseMove(TShiftState, float, float) {}
void TKVDrawLayer::DoLayerMouseDown(TMouseButton, TShiftState, float, float) {}
void TKVDrawLayer::DoLayerMouseUp(TMouseButton, TShiftState, float, float) {}
void TKVDrawLayer::DoLayerMouseWheelDown(TShiftState, float, float) {}
void TKVDrawLayer::DoLayerMouseWheelUp(TShiftState, float, float) {}
void TKVDrawLayer::DoLayerMouseEnter() {}
void TKVDrawLayer::DoLayerMouseLeave() {}

TObject* TKVDrawLayer::GetCachedData(TObject* AKey) {
  auto it = std::find(FCachedLayersList.begin(), FCachedLayersList.end(), AKey);
  return it == FCachedLayersList.end() ? nullptr : FCachedList[static_cast<size_t>(it - FCachedLayersList.begin())];
}

// Takes ownership of AData. FCachedLayersList and FCachedList are parallel, so an entry is added
// or erased in both at the same index. Null removes the key's entry, and does nothing for an
// unknown key.
void TKVDrawLayer::SetCachedData(TObject* AKey, TObject* AData) {
  auto it = std::find(FCachedLayersList.begin(), FCachedLayersList.end(), AKey);
  if (it == FCachedLayersList.end()) {
    if (!AData) return;
    FCachedLayersList.push_back(AKey);
    FCachedList.push_back(AData);
    return;
  }
  const size_t index = static_cast<size_t>(it - FCachedLayersList.begin());
  TObject* old = FCachedList[index];
  if (AData) {
    FCachedList[index] = AData;
  } else {
    FCachedLayersList.erase(it);
    FCachedList.erase(FCachedList.begin() + static_cast<std::ptrdiff_t>(index));
  }
  // Storing the same object again must not free it, as the cache still holds it. The old object
  // goes last, when the lists no longer refer to it.
  if (old != AData) FreeObject(old);
}

void TKVDrawLayer::ClearCachedData() {
  Ref<ILockSection> section = FLock->WriteLock();
  // Both lists are emptied before the first object is freed, so a destructor that reaches back
  // into the cache finds no dying entries.
  std::vector<TObject*> data = std::move(FCachedList);
  FCachedList.clear();
  FCachedLayersList.clear();
  for (TObject* d : data) FreeObject(d);
}

TKVDrawLayerOperations TKVDrawLayer::GetOperations() {
  return FVisible ? TKVDrawLayerOperations{dlmDraw} : TKVDrawLayerOperations{};
}

void TKVDrawLayer::AddLayerLink(TKVLayerCollectionItem* AItem) {
  Ref<ILockSection> section = FLock->WriteLock();
  FLinkList.push_back(AItem);
}

void TKVDrawLayer::RemoveLayerLink(TKVLayerCollectionItem* AItem) {
  Ref<ILockSection> section = FLock->WriteLock();
  std::erase(FLinkList, AItem);
}

void TKVDrawLayer::NotifyProp() {
  inherited::NotifyProp();
  ClearCachedData();
}

// Must match the list class used in KVRegisterLayerComponent; it also selects the parent's
// property whose list the layer joins.
TClass TKVDrawLayer::GetCollectionClass() const { return TKVDrawLayers::ClassInfo(); }

KV_CLASS_IMPL(TKVDrawLayers)

// ---------------------------------------------------------------------------
// Link items

KV_CLASS_IMPL(TKVLayerCollectionItem)
KV_PUBLISHED(TKVLayerCollectionItem) {
  // Not stored as a component reference; DefineProperties writes the link as "LayerIndex" instead.
  Published.Property("Layer", &TKVLayerCollectionItem::GetLayer, &TKVLayerCollectionItem::SetLayer).Stored(false);
}

TKVLayerCollectionItem::TKVLayerCollectionItem(TCollection* ACollection) : TLockCollectionItem(ACollection) {}

TKVLayerCollection* TKVLayerCollectionItem::LayerCollection() const {
  return dynamic_cast<TKVLayerCollection*>(Collection());
}

void TKVLayerCollectionItem::Unlink() {
  if (FLayer) FLayer->RemoveLayerLink(this);
  FLayer = nullptr;
}

void TKVLayerCollectionItem::BeforeDestruction() {
  {
    Ref<ILockSection> section = FLock->StopLock();
    // The layer keeps a raw pointer to this item, so it has to be withdrawn before the item is
    // gone.
    Unlink();
  }
  inherited::BeforeDestruction();
}

TComponent* TKVLayerCollectionItem::GetLayer() {
  // Retries an index that could not be resolved when it was set, for instance because the list was
  // still shorter.
  if (!FLayer && FLayerIndex != -1) SetLayerIndex(FLayerIndex);
  return FLayer ? FLayer->GetComponentInstance() : nullptr;
}

// Accepts only another layer of the same list; a layer that fails this leaves the present link
// untouched. Null, or a component without IKVDrawItem, clears the link and the remembered index.
void TKVLayerCollectionItem::SetLayer(TComponent* AValue) {
  if (FLayer && FLayer->GetComponentInstance() == AValue) return;
  Ref<IKVDrawItem> layer;
  if (Supports<IKVDrawItem>(AValue, layer)) {
    TKVLayerCollection* collection = LayerCollection();
    TKVDrawLayer* own = collection ? collection->GetDrawLayer() : nullptr;
    if (!own || AValue == own || !own->GetList() || layer->GetList() != own->GetList()) return;
  }
  Unlink();
  FLayerIndex = -1;
  if (layer) {
    FLayer = layer.Get();
    FLayer->AddLayerLink(this);
    FLayerIndex = FLayer->GetIndex();
  }
}

// A linked layer is asked for its current position, since reordering the list makes FLayerIndex
// stale: linked at 2 and then moved to 0, it reports 0.
int32_t TKVLayerCollectionItem::GetLayerIndex() { return FLayer ? FLayer->GetIndex() : FLayerIndex; }

void TKVLayerCollectionItem::SetLayerIndex(int32_t AValue) {
  // Remembered before the checks, so that GetLayer can try again if the list is missing or too
  // short now.
  FLayerIndex = AValue;
  TKVLayerCollection* collection = LayerCollection();
  TKVDrawLayer* own = collection ? collection->GetDrawLayer() : nullptr;
  TWYComponentItems* list = own ? own->GetList() : nullptr;
  if (!list || AValue < 0 || AValue >= list->GetCount()) return;
  SetLayer(list->GetItem(AValue)->GetComponentInstance());
}

String TKVLayerCollectionItem::GetDisplayName() const {
  if (FLayer) return FLayer->GetComponentInstance()->Name();
  return inherited::GetDisplayName();
}

void TKVLayerCollectionItem::DefineProperties(TFiler* AFiler) {
  inherited::DefineProperties(AFiler);
  AFiler->DefineProperty(
      "LayerIndex", [this](TReader* AReader) { SetLayerIndex(AReader->ReadInteger()); },
      [this](TWriter* AWriter) { AWriter->WriteInteger(GetLayerIndex()); }, true);
}

// ---------------------------------------------------------------------------
// Layer collections

KV_CLASS_IMPL(TKVLayerCollection)

TKVLayerCollectionItem* TKVLayerCollection::Add() {
  TKVDrawLayer* own = GetDrawLayer();
  // The count includes the own layer, so a list holding just that one still yields an item, left
  // without a target.
  if (!own || !own->GetList() || own->GetList()->GetCount() == 0) return nullptr;
  return TBase::Add();
}

void TKVLayerCollection::Notify(TCollectionItem* Item, TCollectionNotification Action) {
  TBase::Notify(Item, Action);
  if (Action == cnAdded) NewItemCreated(static_cast<TKVLayerCollectionItem*>(Item));
}

void TKVLayerCollection::NewItemCreated(TKVLayerCollectionItem* AItem) { AItem->SetLayer(GetNewLayer()); }

// Picks the sibling with the fewest links from this collection, the earliest on a tie. With link
// counts A 1, B 0, C 0 the result is B. Null when there is no other layer.
TKVDrawLayer* TKVLayerCollection::GetNewLayer() {
  TKVDrawLayer* own = GetDrawLayer();
  TWYComponentItems* list = own ? own->GetList() : nullptr;
  if (!list) return nullptr;
  TKVDrawLayer* best = nullptr;
  int32_t bestCount = 22000;
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    auto* layer = dynamic_cast<TKVDrawLayer*>(list->GetItem(i)->GetComponentInstance());
    if (!layer || layer == own) continue;
    const int32_t count = GetCountOfLayers(layer);
    if (count < bestCount) {
      bestCount = count;
      best = layer;
    }
  }
  return best;
}

int32_t TKVLayerCollection::GetCountOfLayers(TKVDrawLayer* ALayer) {
  int32_t count = 0;
  // Reads FLayer directly, so an item whose index is still unresolved is not counted. The cast
  // gives the interface pointer that FLayer holds.
  for (int32_t i = 0; i < Count(); ++i)
    if (GetNoLockItem(i)->FLayer == static_cast<IKVDrawItem*>(ALayer)) ++count;
  return count;
}

// ---------------------------------------------------------------------------

void KVRegisterLayerComponent(TClass ALayerClass, const String& AGroupName) {
  GroupDescendentsWith(ALayerClass, TPersistent::ClassInfo());
  WYRegisterCollectionComponent({TKVDrawLayers::ClassInfo()}, ALayerClass, AGroupName);
}

KV_REGISTER_PKG(KVDrawLayers::RegisterPkg)
void KVDrawLayers::RegisterPkg() {
  // The check keeps a repeated call from registering the class twice.
  if (!GetClass(TKVDrawLayers::ClassInfo()->ClassName())) RegisterClass(TKVDrawLayers::ClassInfo());
  // A diagram names the class of each stored link item: it is found by name.
  if (!GetClass(TKVLayerCollectionItem::ClassInfo()->ClassName())) RegisterClass(TKVLayerCollectionItem::ClassInfo());
}

} // namespace Korvane
