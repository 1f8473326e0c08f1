/*
 * Publishes the metadata of a small family of persistent items, categories and collections, and
 * implements their few non-inline methods. Each registered item names its collection, and in some
 * cases a category class, through attributes, so RegisterCollectionTestClasses passes just a flat
 * list of classes. TPCOwner creates three collections and frees them itself, exposing them as
 * published properties.
 */
#include "CollectionTestClasses.h"

#include "Korvane.Attributes.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Serialization.h"

namespace Korvane::DesignTest {

class TPCNumbersCategory : public TClassCategory {
  KV_CLASS(TPCNumbersCategory, TClassCategory)
};
KV_CLASS_IMPL(TPCNumbersCategory)
KV_PUBLISHED(TPCNumbersCategory) { Published.Attr<NameAttribute>("Numbers"); }
// Deriving from TPCNumbersCategory is what nests this category under "Numbers"; no attribute
// states the parent.
class TPCWholeCategory : public TPCNumbersCategory {
  KV_CLASS(TPCWholeCategory, TPCNumbersCategory)
};
KV_CLASS_IMPL(TPCWholeCategory)
KV_PUBLISHED(TPCWholeCategory) { Published.Attr<NameAttribute>("Whole"); }
class TPCSwitchesCategory : public TClassCategory {
  KV_CLASS(TPCSwitchesCategory, TClassCategory)
};
KV_CLASS_IMPL(TPCSwitchesCategory)
KV_PUBLISHED(TPCSwitchesCategory) { Published.Attr<NameAttribute>("Switches"); }
class TPCStrayCategory : public TClassCategory {
  KV_CLASS(TPCStrayCategory, TClassCategory)
};
KV_CLASS_IMPL(TPCStrayCategory)
KV_PUBLISHED(TPCStrayCategory) { Published.Attr<NameAttribute>("Stray"); }
class TPCOthersCategory : public TClassCategory {
  KV_CLASS(TPCOthersCategory, TClassCategory)
};
KV_CLASS_IMPL(TPCOthersCategory)
KV_PUBLISHED(TPCOthersCategory) { Published.Attr<NameAttribute>("Others"); }

KV_CLASS_IMPL(TPCItem)
KV_PUBLISHED(TPCItem) {
  // Value is published through its virtual setter, so a write through the property also reaches an
  // override such as TPCPickyItem's.
  Published.Property("Name", &TPCItem::Name, &TPCItem::SetName)
      .Property("Value", &TPCItem::Value, &TPCItem::SetValue).Default(0);
}
KV_CLASS_IMPL(TPCRealItem)
KV_PUBLISHED(TPCRealItem) {
  // Gain is bound straight to the field, with no setter. Its default of 1.0 repeats the initial
  // value of FGain, so change the two together.
  Published.Attr<PersistentCollectionAttribute>(TPCCollection::ClassInfo())
      .Attr<NameAttribute>("Real")
      .Attr<CategoryAttribute>(TPCNumbersCategory::ClassInfo())
      .Property("Gain", &TPCRealItem::FGain).Default(1.0);
}
KV_CLASS_IMPL(TPCIntItem)
KV_PUBLISHED(TPCIntItem) {
  Published.Attr<PersistentCollectionAttribute>(TPCCollection::ClassInfo()).Attr<NameAttribute>("Integer")
      .Attr<CategoryAttribute>(TPCWholeCategory::ClassInfo());
}
KV_CLASS_IMPL(TPCSwitchItem)
KV_PUBLISHED(TPCSwitchItem) {
  Published.Attr<PersistentCollectionAttribute>(TPCCollection::ClassInfo()).Attr<NameAttribute>("Switch")
      .Attr<CategoryAttribute>(TPCSwitchesCategory::ClassInfo());
}
KV_CLASS_IMPL(TPCPickyItem)
KV_PUBLISHED(TPCPickyItem) {
  Published.Attr<PersistentCollectionAttribute>(TPCCollection::ClassInfo()).Attr<NameAttribute>("Picky");
}
void TPCPickyItem::SetValue(int32_t AValue) {
  // The check comes before the assignment, so a refused number leaves the old one: with Value at
  // 5, setting -1 raises and Value stays 5. Zero is accepted.
  if (AValue < 0) throw EArgumentException("Picky takes no negative value");
  FValue = AValue;
}
KV_CLASS_IMPL(TPCStrayItem)
KV_CLASS_IMPL(TPCOtherItem)
KV_PUBLISHED(TPCOtherItem) {
  Published.Attr<PersistentCollectionAttribute>(TPCOtherCollection::ClassInfo())
      .Attr<NameAttribute>("Other")
      .Attr<CategoryAttribute>(TPCOthersCategory::ClassInfo());
}
KV_CLASS_IMPL(TPCOtherCollection)
KV_CLASS_IMPL(TPCForeignItem)
KV_PUBLISHED(TPCForeignItem) {
  // Has a category but no NameAttribute, unlike the other registered items.
  Published.Attr<PersistentCollectionAttribute>(TPCCollection::ClassInfo())
      .Attr<CategoryAttribute>(TPCStrayCategory::ClassInfo());
}

void RegisterCollectionTestClasses() {
  // The static's initialiser runs on the first call and later calls skip it, so any test may call
  // this without registering twice. If registration raises, the next call tries again.
  static const bool once = [] {
    RegisterCollectionItemClasses({TPCRealItem::ClassInfo(), TPCIntItem::ClassInfo(), TPCSwitchItem::ClassInfo(),
                                   TPCPickyItem::ClassInfo(), TPCForeignItem::ClassInfo(),
                                   TPCOtherItem::ClassInfo()});
    return true;
  }();
  (void)once;
}

KV_CLASS_IMPL(TPCCollection)
String TPCCollection::GetName(int32_t AIndex) { return GetItem(AIndex)->Name(); }
KV_CLASS_IMPL(TPCFixedCollection)
KV_PUBLISHED(TPCFixedCollection) { Published.Attr<FixedCollectionAttribute>(); }

KV_CLASS_IMPL(TPCOwner)
KV_PUBLISHED(TPCOwner) {
  // The setters behind these properties ignore their argument, so assigning one never replaces a
  // collection or changes who owns it.
  Published.Property("Items", &TPCOwner::Items, &TPCOwner::SetItems)
      .Property("Fixed", &TPCOwner::Fixed, &TPCOwner::SetFixed)
      .Property("Hidden", &TPCOwner::Hidden, &TPCOwner::SetHidden).Attr<HideEmptyAttribute>();
}

TPCOwner::TPCOwner(TComponent* AOwner)
    : TComponent(AOwner), FItems(TPCCollection::Create(this)), FFixed(TPCFixedCollection::Create(this)),
      FHidden(TPCCollection::Create(this)) {}

TPCOwner::~TPCOwner() {
  // FItems is already null here if DropItems ran earlier.
  FreeObject(FItems);
  FreeObject(FFixed);
  FreeObject(FHidden);
}

void TPCOwner::DropItems() {
  // Clearing the pointer afterwards keeps Items() from returning a freed collection and the
  // destructor from freeing it a second time.
  FreeObject(FItems);
  FItems = nullptr;
}

} // namespace Korvane::DesignTest
