/*
 * Gives collection items a published name, stored under the item's own lock once a linear scan of
 * the owning collection finds no other item using it.
 */
#include "Korvane.NamedItems.h"

namespace Korvane {

KV_CLASS_IMPL(TNamedPersistentItem)
KV_PUBLISHED(TNamedPersistentItem) {
  Published.Unit("Korvane.Types").Property("Name", &TNamedPersistentItem::Name, &TNamedPersistentItem::SetName);
}

bool TNamedPersistentItem::NameTaken(TPersistentCollection* ACollection, const TLockPersistent* AExcept,
                                     const String& AName) {
  if (!ACollection || AName.empty()) return false;
  for (int32_t i = 0; i < ACollection->GetCount(); ++i) {
    auto* item = dynamic_cast<TNamedPersistentItem*>(ACollection->GetItem(i));
    // Skipping AExcept lets an item change only the case of its own name, say "abc" to "ABC".
    if (item && item != AExcept && SameText(item->FName, AName)) return true;
  }
  return false;
}

bool TNamedPersistentItem::NameTakenInCollection(const String& AName) const {
  return NameTaken(dynamic_cast<TPersistentCollection*>(FOwnerProperty), this, AName);
}

void TNamedPersistentItem::SetName(const String& AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  if (!section || FName == AValue) return;
  if (NameTakenInCollection(AValue))
    throw EComponentError("A component named " + AValue + " already exists");
  // Setter enters the write lock again, which its holder is always granted; section spans check
  // and store, so FName cannot change between them through this lock.
  FLock->GetAccess()->Setter(FName, AValue, [this] { NameChanged(); });
}

String TNamedPersistentItem::GetDisplayName() const {
  String name = Name();
  return name.empty() ? ClassName() : name;
}

} // namespace Korvane
