// Named items of persistent collections.
//
// TNamedPersistentItem: a collection item (a lock persistent held by a
// TPersistentCollection) with a published Name. Within its collection a name
// is unique, compared without case; empty names never clash. SetName raises
// EComponentError when another item of the collection holds the name (also
// while the item is being read, against the items read before it) and
// changes nothing then. Every stored change runs the virtual NameChanged
// under the lock's write section, after the store. The check is the virtual
// NameTakenInCollection: a scan of the collection's items, which a collection
// that keeps an index of its names answers from it instead.
#pragma once

#include "Korvane.Types.h"

namespace Korvane {

class TNamedPersistentItem : public TLockPersistent, public INamableItem {
  KV_CLASS(TNamedPersistentItem, TLockPersistent, INamableItem)
public:
  using TLockPersistent::TLockPersistent;

  String Name() const { return FLock->GetAccess()->Getter(FName); }
  void SetName(const String& AValue);
  void SetDisplayName(const String& AName) override { SetName(AName); }
  // The name; the class name while it has none.
  virtual String GetDisplayName() const;
  // Whether another item of ACollection holds AName.
  static bool NameTaken(TPersistentCollection* ACollection, const TLockPersistent* AExcept, const String& AName);

protected:
  virtual void NameChanged() {}
  // Whether another item of the owning collection holds AName (NameTaken).
  virtual bool NameTakenInCollection(const String& AName) const;
  String FName;
};

} // namespace Korvane
