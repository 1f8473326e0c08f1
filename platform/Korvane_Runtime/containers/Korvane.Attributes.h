// Attributes the registration and the toolbox read. The look-ups are those of
// System.Published.h; this unit adds the vocabulary as it is needed.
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

} // namespace Korvane
