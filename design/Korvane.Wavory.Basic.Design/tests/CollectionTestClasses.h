// Persistent collections for the collection editors' tests: named items of
// two kinds sharing a Value, one that can be switched off, one whose Value
// refuses some numbers, one no collection admits, a plain collection that
// names its items, one of fixed items, and a component holding them.
#pragma once

#include "Korvane.NamedItems.h"
#include "System.Classes.h"

namespace Korvane::DesignTest {

class TPCCollection;

class TPCItem : public TNamedPersistentItem {
  KV_CLASS(TPCItem, TNamedPersistentItem)
public:
  using TNamedPersistentItem::TNamedPersistentItem;
  int32_t Value() const { return FValue; }
  virtual void SetValue(int32_t AValue) { FValue = AValue; }
  int32_t FValue = 0;
};

class TPCRealItem : public TPCItem {
  KV_CLASS(TPCRealItem, TPCItem)
public:
  using TPCItem::TPCItem;
  double FGain = 1;
};

class TPCIntItem : public TPCItem {
  KV_CLASS(TPCIntItem, TPCItem)
public:
  using TPCItem::TPCItem;
};

// An item with an enable mark.
class TPCSwitchItem : public TPCItem, public IEnableItem {
  KV_CLASS(TPCSwitchItem, TPCItem, IEnableItem)
public:
  using TPCItem::TPCItem;
  bool GetHasEnable() override { return HasEnable; }
  bool GetCanDisable() override { return CanDisable; }
  bool IsEnabled() override { return FEnabled; }
  void SetIsEnabled(bool AValue) override { FEnabled = AValue; }
  bool HasEnable = true, CanDisable = true, FEnabled = true;
};

// Its Value refuses negative numbers (raises), as a class that cannot take
// over another's values.
class TPCPickyItem : public TPCItem {
  KV_CLASS(TPCPickyItem, TPCItem)
public:
  using TPCItem::TPCItem;
  void SetValue(int32_t AValue) override;
};

// A persistent no test collection admits.
class TPCStrayItem : public TLockPersistent {
  KV_CLASS(TPCStrayItem, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
};

// Admits TPCItem and its kin; names items by their Name.
class TPCCollection : public TTypedPersistentCollection<TPCItem> {
  KV_CLASS(TPCCollection, TTypedPersistentCollection<TPCItem>)
public:
  using TTypedPersistentCollection<TPCItem>::TTypedPersistentCollection;
  String GetName(int32_t AIndex) override;
};

class TPCFixedCollection : public TPCCollection {
  KV_CLASS(TPCFixedCollection, TPCCollection)
public:
  using TPCCollection::TPCCollection;
};

// A collection of other items, for rebinding a palette.
class TPCOtherItem : public TLockPersistent {
  KV_CLASS(TPCOtherItem, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
};
class TPCOtherCollection : public TTypedPersistentCollection<TPCOtherItem> {
  KV_CLASS(TPCOtherCollection, TTypedPersistentCollection<TPCOtherItem>)
public:
  using TTypedPersistentCollection<TPCOtherItem>::TTypedPersistentCollection;
};
// Names TPCCollection as its collection but is no TPCItem: the collection
// reports it incompatible, so its category never shows.
class TPCForeignItem : public TLockPersistent {
  KV_CLASS(TPCForeignItem, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
};

// Registers the item classes above with their categories once per program
// (the registry keeps them; no other test reads these collection classes):
// "Numbers" holds Real and the sub-category "Whole" with Integer;
// "Switches" holds Switch; Picky has no category (top level); "Stray" holds
// Foreign only; "Others" holds TPCOtherItem for TPCOtherCollection.
void RegisterCollectionTestClasses();

class TPCOwner : public TComponent {
  KV_CLASS(TPCOwner, TComponent)
public:
  explicit TPCOwner(TComponent* AOwner = nullptr);
  ~TPCOwner() override;
  TPCCollection* Items() const { return FItems; }
  TPCFixedCollection* Fixed() const { return FFixed; }
  TPCCollection* Hidden() const { return FHidden; }
  void SetItems(TPCCollection*) {}
  void SetFixed(TPCFixedCollection*) {}
  void SetHidden(TPCCollection*) {}
  // Frees Items now (its property then reads nil).
  void DropItems();

private:
  TPCCollection* FItems;
  TPCFixedCollection* FFixed;
  TPCCollection* FHidden;
};

} // namespace Korvane::DesignTest
