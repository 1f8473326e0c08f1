/*
 * Supplies the out-of-line class definitions for the attribute and category classes, and answers
 * whether a class suppresses a given attribute class by testing its SuppressAttribute entries one
 * by one until one matches.
 */
#include "Korvane.Attributes.h"

namespace Korvane {

// Each class the header declares with KV_CLASS, flag attributes included, has its line here; the
// template TTypedAttribute uses KV_CLASS_INLINE instead and has none.
KV_CLASS_IMPL(TClassCategory)
KV_CLASS_IMPL(TUnknownToolbarCategory)
KV_CLASS_IMPL(CategoryAttribute)
KV_CLASS_IMPL(CodeComponent)
KV_CLASS_IMPL(PermanentComponentAttribute)
KV_CLASS_IMPL(NameAttribute)
KV_CLASS_IMPL(AlternateCategoryAttribute)
KV_CLASS_IMPL(ParentImageAttribute)
KV_CLASS_IMPL(PersistentCollectionAttribute)
KV_CLASS_IMPL(TBasicBooleanAttribute)
KV_CLASS_IMPL(TBasicIntegerAttribute)
KV_CLASS_IMPL(TBasicStringAttribute)
KV_CLASS_IMPL(TBasicClassAttribute)
KV_CLASS_IMPL(HiddenDesignAttribute)
KV_CLASS_IMPL(ReadOnlyAttribute)
KV_CLASS_IMPL(MultiLineAttribute)
KV_CLASS_IMPL(RefreshPropertiesAttribute)
KV_CLASS_IMPL(NoAutoUpdate)
KV_CLASS_IMPL(IdentifierString)
KV_CLASS_IMPL(StringDesignAccess)
KV_CLASS_IMPL(NotExpandableClass)
KV_CLASS_IMPL(HideEmpty)
KV_CLASS_IMPL(PropertySortListDesignAttribute)
KV_CLASS_IMPL(PropertyFixedListDesignAttribute)
KV_CLASS_IMPL(SuppressRangeAttribute)
KV_CLASS_IMPL(ExcludeSystemColorsAttribute)
KV_CLASS_IMPL(DynamicElementAttribute)
KV_CLASS_IMPL(DynamicIcon)
KV_CLASS_IMPL(DontCopy)
KV_CLASS_IMPL(IgnoreNamePath)
KV_CLASS_IMPL(MakePinlaceInstanceAttribute)
KV_CLASS_IMPL(DesignMinAttribute)
KV_CLASS_IMPL(DesignMaxAttribute)
KV_CLASS_IMPL(DesignRangeAttribute)
KV_CLASS_IMPL(DefaultAttribute)
KV_CLASS_IMPL(DefaultSingleAttribute)
KV_CLASS_IMPL(PropertyListDesignValueAttribute)
KV_CLASS_IMPL(DesignAssociationAttribute)
KV_CLASS_IMPL(PropertyListDesignAssociationAttribute)
KV_CLASS_IMPL(PropertyValueAttribute)
KV_CLASS_IMPL(ComponentEditorAttribute)
KV_CLASS_IMPL(SuppressAttribute)
KV_CLASS_IMPL(ComponentEditorEntriesDesignAttribute)
KV_CLASS_IMPL(ComponentEditorEntryDesignAttribute)
KV_CLASS_IMPL(ComponentEditorEntryFullRefreshDesignAttribute)
KV_CLASS_IMPL(ComponentEditorEntryDesignConfirmationAttribute)
KV_CLASS_IMPL(TMemberCategoryAttribute)

bool IsAttributeSuppressed(TClass AClass, TClass AAttribute) {
  // Stays false when the class carries no SuppressAttribute.
  bool found = false;
  ForEachClassAttribute<SuppressAttribute>(AClass, [&](SuppressAttribute* A) {
    // A null class on either side suppresses nothing. The test runs one way: naming
    // DefaultAttribute also suppresses DefaultSingleAttribute, but naming DefaultSingleAttribute
    // leaves DefaultAttribute in force.
    found = A->Value() && AAttribute && AAttribute->InheritsFrom(A->Value());
    // Returning false on a match ends the walk; found is assigned afresh on each visit, so a later
    // entry that does not match would otherwise overwrite it.
    return !found;
  });
  return found;
}

} // namespace Korvane
