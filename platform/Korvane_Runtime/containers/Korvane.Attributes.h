// Attributes the registration, the toolbox and the design framework read. The
// look-ups are those of System.Published.h (and, through member information,
// Korvane.TypeInfo.h); this unit holds the vocabulary.
//
// Design vocabulary, by what the IDE does with it:
// - ranges: DesignMinAttribute, DesignMaxAttribute and DesignRangeAttribute
//   suggest the editing range (track bars) without limiting the value, which
//   MinValueAttribute, MaxValueAttribute and ValueRangeAttribute do;
//   SuppressRangeAttribute offers no range at all. The suggested bound is the
//   first of DesignMin/Max, DesignRange, MinValue/MaxValue, ValueRange, each
//   looked for on the member, then on its type (GetSuggestedBound).
// - the readable default: DefaultAttribute holds a member's default as a
//   value the editors read (IValueMemberInfo::GetDefault) when the member
//   declares none; DefaultSingleAttribute holds a Single.
// - visibility and editing: HiddenDesignAttribute, ReadOnlyAttribute,
//   MultiLineAttribute, RefreshPropertiesAttribute, NoAutoUpdate,
//   IdentifierString, StringDesignAccess, NotExpandableClass, HideEmpty;
// - lists: PropertyListDesignValueAttribute (fixed values, several per
//   member), PropertyFixedListDesignAttribute, PropertySortListDesignAttribute,
//   DesignAssociationAttribute with PropertyListDesignAssociationAttribute on
//   the owner's method that lists the values (matched by association class);
//   PropertyValueAttribute on a property of an element type: its value, as
//   text, stands for the element when a method lists the values as elements;
// - editors: ComponentEditorAttribute (base of the attributes that select a
//   component editor), SuppressAttribute (the attribute class a class or
//   member suppresses), DynamicElementAttribute, ExcludeSystemColorsAttribute;
// - diagram: DynamicIcon, DontCopy, IgnoreNamePath, MakePinlaceInstanceAttribute;
// - toolbox categories: AlternateCategoryAttribute (further categories a class
//   is listed under), ParentImageAttribute (the class whose image a category
//   shows); member categories: TMemberCategoryAttribute.
// Flag attributes derive from TBasicBooleanAttribute and carry a Boolean
// (true unless given).
#pragma once

#include "System.Published.h"

namespace Korvane {

// The base of the toolbox categories: empty classes used as keys. A category
// whose parent class is another category is one of its sub-categories; its
// caption is its own NameAttribute when it has one.
class TClassCategory : public TObject {
  KV_CLASS(TClassCategory, TObject)
};
using TClassCategoryClass = TClass;

// The category of a class that names none.
class TUnknownToolbarCategory : public TClassCategory {
  KV_CLASS(TUnknownToolbarCategory, TClassCategory)
};

// The toolbox categories of a component class (the first is its own).
class CategoryAttribute : public TCustomAttribute {
  KV_CLASS(CategoryAttribute, TCustomAttribute)
public:
  CategoryAttribute(std::initializer_list<TClassCategoryClass> ACategories) : FCategories(ACategories) {}
  explicit CategoryAttribute(TClassCategoryClass ACategory) : FCategories{ACategory} {}
  const std::vector<TClassCategoryClass>& Categories() const noexcept { return FCategories; }

private:
  std::vector<TClassCategoryClass> FCategories;
};

// The other categories a toolbox category also shows its components under
// (a library's category beside the generic one it stands for).
class AlternateCategoryAttribute : public TCustomAttribute {
  KV_CLASS(AlternateCategoryAttribute, TCustomAttribute)
public:
  AlternateCategoryAttribute(std::initializer_list<TClassCategoryClass> ACategories) : FCategories(ACategories) {}
  explicit AlternateCategoryAttribute(TClassCategoryClass ACategory) : FCategories{ACategory} {}
  const std::vector<TClassCategoryClass>& Categories() const noexcept { return FCategories; }

private:
  std::vector<TClassCategoryClass> FCategories;
};

// The category whose icon a toolbox category shows.
class ParentImageAttribute : public TCustomAttribute {
  KV_CLASS(ParentImageAttribute, TCustomAttribute)
public:
  explicit ParentImageAttribute(TClassCategoryClass ACategory) : FCategory(ACategory) {}
  TClassCategoryClass Category() const noexcept { return FCategory; }

private:
  TClassCategoryClass FCategory;
};

// A component made by code only: registered, never offered in the toolbox.
class CodeComponent : public TCustomAttribute {
  KV_CLASS(CodeComponent, TCustomAttribute)
};

// On a component class: its components stay when the designer deletes the selection.
class PermanentComponentAttribute : public TCustomAttribute {
  KV_CLASS(PermanentComponentAttribute, TCustomAttribute)
};

// The display name of a class.
class NameAttribute : public TCustomAttribute {
  KV_CLASS(NameAttribute, TCustomAttribute)
public:
  explicit NameAttribute(String AName) : FName(std::move(AName)) {}
  const String& Name() const noexcept { return FName; }

private:
  String FName;
};

// Names the persistent collection class an item class belongs in: the class
// and its descendants are item types of that collection class and of every
// class derived from it.
class PersistentCollectionAttribute : public TCustomAttribute {
  KV_CLASS(PersistentCollectionAttribute, TCustomAttribute)
public:
  explicit PersistentCollectionAttribute(TClass ACollectionClass) : FCollectionClass(ACollectionClass) {}
  TClass CollectionClass() const noexcept { return FCollectionClass; }

private:
  TClass FCollectionClass;
};

// An attribute holding one value of type T.
template <class T> class TTypedAttribute : public TCustomAttribute {
  KV_CLASS_INLINE(TTypedAttribute, TCustomAttribute)
public:
  explicit TTypedAttribute(const T& AValue) : FValue(AValue) {}
  const T& Value() const noexcept { return FValue; }

protected:
  T FValue;
};

// ---------------------------------------------------------------------------
// Attributes carrying one value

// One Boolean (true unless given).
class TBasicBooleanAttribute : public TCustomAttribute {
  KV_CLASS(TBasicBooleanAttribute, TCustomAttribute)
public:
  explicit TBasicBooleanAttribute(bool AValue = true) : FValue(AValue) {}
  bool Value() const noexcept { return FValue; }

private:
  bool FValue;
};

class TBasicIntegerAttribute : public TCustomAttribute {
  KV_CLASS(TBasicIntegerAttribute, TCustomAttribute)
public:
  explicit TBasicIntegerAttribute(int32_t AValue) : FValue(AValue) {}
  int32_t Value() const noexcept { return FValue; }

private:
  int32_t FValue;
};

class TBasicStringAttribute : public TCustomAttribute {
  KV_CLASS(TBasicStringAttribute, TCustomAttribute)
public:
  explicit TBasicStringAttribute(String AValue) : FValue(std::move(AValue)) {}
  const String& Value() const noexcept { return FValue; }

private:
  String FValue;
};

class TBasicClassAttribute : public TCustomAttribute {
  KV_CLASS(TBasicClassAttribute, TCustomAttribute)
public:
  explicit TBasicClassAttribute(TClass AValue) : FValue(AValue) {}
  TClass Value() const noexcept { return FValue; }

private:
  TClass FValue;
};

#define KV_FLAG_ATTRIBUTE_(Name)                                                                                   \
  class Name : public TBasicBooleanAttribute {                                                                     \
    KV_CLASS(Name, TBasicBooleanAttribute)                                                                         \
  public:                                                                                                          \
    using TBasicBooleanAttribute::TBasicBooleanAttribute;                                                          \
  };

// ---------------------------------------------------------------------------
// Design: visibility and editing

KV_FLAG_ATTRIBUTE_(HiddenDesignAttribute)     // not shown in the object inspector
KV_FLAG_ATTRIBUTE_(ReadOnlyAttribute)         // shown, not editable
KV_FLAG_ATTRIBUTE_(MultiLineAttribute)        // a string edited as lines
KV_FLAG_ATTRIBUTE_(RefreshPropertiesAttribute) // a change rebuilds the inspector's rows
KV_FLAG_ATTRIBUTE_(NoAutoUpdate)              // the inspector writes on confirmation, not per keystroke
KV_FLAG_ATTRIBUTE_(IdentifierString)          // a string that must be a valid identifier
KV_FLAG_ATTRIBUTE_(StringDesignAccess)        // a persistent edited through this string property
KV_FLAG_ATTRIBUTE_(NotExpandableClass)        // the inspector does not unfold objects of the class
KV_FLAG_ATTRIBUTE_(HideEmpty)                 // an object without visible members is not shown
KV_FLAG_ATTRIBUTE_(PropertySortListDesignAttribute) // the drop-down list is sorted
KV_FLAG_ATTRIBUTE_(PropertyFixedListDesignAttribute) // only listed values are accepted
KV_FLAG_ATTRIBUTE_(SuppressRangeAttribute)    // no range or track bar is offered
KV_FLAG_ATTRIBUTE_(ExcludeSystemColorsAttribute) // colour lists leave out the system colours
KV_FLAG_ATTRIBUTE_(DynamicElementAttribute)   // a class-typed member chosen among registered dynamic elements

// ---------------------------------------------------------------------------
// Design: diagram

KV_FLAG_ATTRIBUTE_(DynamicIcon)               // the component's icon is asked for again on every layout
KV_FLAG_ATTRIBUTE_(DontCopy)                  // left out when the diagram copies components
KV_FLAG_ATTRIBUTE_(IgnoreNamePath)            // an item shows its own display name, not "Property.Name"
KV_FLAG_ATTRIBUTE_(MakePinlaceInstanceAttribute) // the diagram stores and shows its edit root as "Instance"

// ---------------------------------------------------------------------------
// Design: ranges and defaults

// The suggested lowest / highest value of a member for editing (not a limit).
class DesignMinAttribute : public TValueAttribute {
  KV_CLASS(DesignMinAttribute, TValueAttribute)
public:
  using TValueAttribute::TValueAttribute;
};
class DesignMaxAttribute : public TValueAttribute {
  KV_CLASS(DesignMaxAttribute, TValueAttribute)
public:
  using TValueAttribute::TValueAttribute;
};
// Both suggested bounds.
class DesignRangeAttribute : public TCustomAttribute {
  KV_CLASS(DesignRangeAttribute, TCustomAttribute)
public:
  template <class T, class U>
  DesignRangeAttribute(const T& AMin, const U& AMax) : FMin(TValue::From(AMin)), FMax(TValue::From(AMax)) {}
  const TValue& MinValue() const noexcept { return FMin; }
  const TValue& MaxValue() const noexcept { return FMax; }

private:
  TValue FMin;
  TValue FMax;
};

// The readable default of a member.
class DefaultAttribute : public TValueAttribute {
  KV_CLASS(DefaultAttribute, TValueAttribute)
public:
  using TValueAttribute::TValueAttribute;
};
// A Single default (the value is kept as a Single).
class DefaultSingleAttribute : public DefaultAttribute {
  KV_CLASS(DefaultSingleAttribute, DefaultAttribute)
public:
  explicit DefaultSingleAttribute(float AValue) : DefaultAttribute(AValue) {}
};

// ---------------------------------------------------------------------------
// Design: lists and associations

// One fixed value offered in the member's drop-down list, before the other
// values, or after them with AAfter.
class PropertyListDesignValueAttribute : public TBasicStringAttribute {
  KV_CLASS(PropertyListDesignValueAttribute, TBasicStringAttribute)
public:
  explicit PropertyListDesignValueAttribute(String AValue, bool AAfter = false)
      : TBasicStringAttribute(std::move(AValue)), FAfter(AAfter) {}
  bool After() const noexcept { return FAfter; }

private:
  bool FAfter;
};

// Pairs a member (DesignAssociationAttribute) with the owner's method that
// lists its values (PropertyListDesignAssociationAttribute) by an association
// class used as a key.
class DesignAssociationAttribute : public TBasicClassAttribute {
  KV_CLASS(DesignAssociationAttribute, TBasicClassAttribute)
public:
  using TBasicClassAttribute::TBasicClassAttribute;
};
class PropertyListDesignAssociationAttribute : public TBasicClassAttribute {
  KV_CLASS(PropertyListDesignAssociationAttribute, TBasicClassAttribute)
public:
  using TBasicClassAttribute::TBasicClassAttribute;
};

// On a property of an element type: the property's value, as text, stands for
// the element in a value list (the first such property of the element's class).
class PropertyValueAttribute : public TCustomAttribute {
  KV_CLASS(PropertyValueAttribute, TCustomAttribute)
public:
  PropertyValueAttribute() = default;
};

// ---------------------------------------------------------------------------
// Design: editors

// Base of the class attributes for which a component editor can be registered.
class ComponentEditorAttribute : public TCustomAttribute {
  KV_CLASS(ComponentEditorAttribute, TCustomAttribute)
};

// Component-editor menus built from attributes (the attribute-driven
// component editor reads them). On a class (own or inherited): the class's
// properties marked below give menu entries, and, with AMethods, its marked
// methods do too.
class ComponentEditorEntriesDesignAttribute : public TCustomAttribute {
  KV_CLASS(ComponentEditorEntriesDesignAttribute, TCustomAttribute)
public:
  explicit ComponentEditorEntriesDesignAttribute(bool AMethods = false) : FMethods(AMethods) {}
  bool Methods() const noexcept { return FMethods; }

private:
  bool FMethods;
};

// On a property, a property's type or a method: one menu entry with this
// caption; AFirst puts it ahead of the entries made so far.
class ComponentEditorEntryDesignAttribute : public TCustomAttribute {
  KV_CLASS(ComponentEditorEntryDesignAttribute, TCustomAttribute)
public:
  explicit ComponentEditorEntryDesignAttribute(String ACaption, bool AFirst = false)
      : FCaption(std::move(ACaption)), FFirst(AFirst) {}
  const String& Caption() const noexcept { return FCaption; }
  bool First() const noexcept { return FFirst; }

private:
  String FCaption;
  bool FFirst;
};

// A method entry whose run asks for a full refresh of the diagram.
class ComponentEditorEntryFullRefreshDesignAttribute : public ComponentEditorEntryDesignAttribute {
  KV_CLASS(ComponentEditorEntryFullRefreshDesignAttribute, ComponentEditorEntryDesignAttribute)
public:
  using ComponentEditorEntryDesignAttribute::ComponentEditorEntryDesignAttribute;
};

// On a property or method, or their type: the entry first asks this Yes/No
// question and runs only on Yes; AYesDefault makes Yes the default button.
class ComponentEditorEntryDesignConfirmationAttribute : public TCustomAttribute {
  KV_CLASS(ComponentEditorEntryDesignConfirmationAttribute, TCustomAttribute)
public:
  explicit ComponentEditorEntryDesignConfirmationAttribute(String AText, bool AYesDefault = false)
      : FText(std::move(AText)), FYesDefault(AYesDefault) {}
  const String& Text() const noexcept { return FText; }
  bool YesDefault() const noexcept { return FYesDefault; }

private:
  String FText;
  bool FYesDefault;
};

// Suppresses, on the class or member that carries it, the attribute class it names.
class SuppressAttribute : public TBasicClassAttribute {
  KV_CLASS(SuppressAttribute, TBasicClassAttribute)
public:
  using TBasicClassAttribute::TBasicClassAttribute;
};
// Whether AClass (or an ancestor) carries a SuppressAttribute naming AAttribute
// or an ancestor of it (suppressing an attribute class suppresses its kin).
bool IsAttributeSuppressed(TClass AClass, TClass AAttribute);

// ---------------------------------------------------------------------------
// Toolbox and member categories

// (AlternateCategoryAttribute and ParentImageAttribute: with the toolbox
// category attributes above.)

// The inspector categories a member is in (member category classes,
// Korvane.Design.Components.h).
class TMemberCategoryAttribute : public TCustomAttribute {
  KV_CLASS(TMemberCategoryAttribute, TCustomAttribute)
public:
  TMemberCategoryAttribute(std::initializer_list<TClass> ACategories) : FCategories(ACategories) {}
  explicit TMemberCategoryAttribute(TClass ACategory) : FCategories{ACategory} {}
  const std::vector<TClass>& Categories() const noexcept { return FCategories; }

private:
  std::vector<TClass> FCategories;
};

#undef KV_FLAG_ATTRIBUTE_

} // namespace Korvane

namespace Korvane {

// The design flags under the names the design packages use.
using NoAutoUpdateAttribute = NoAutoUpdate;
using IdentifierStringAttribute = IdentifierString;
using StringDesignAccessAttribute = StringDesignAccess;
using NotExpandableClassAttribute = NotExpandableClass;
using HideEmptyAttribute = HideEmpty;

} // namespace Korvane
