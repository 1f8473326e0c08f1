// What the design framework, the diagram and the toolbox ask of the runtime
// about components and items at design time: the basic designer, member
// categories, component editors and their menu items, class images,
// dynamic elements, nested component classes, named, enabled and iconed
// items, categorised value lists and the registered components of a
// category. Part of the unit Korvane.Design.Components, whose header
// includes this one.
//
// Rules kept here:
// - Member categories are classes deriving from TMemberCategory, made through
//   their virtual constructor; each answers IMemberCategory with its name
//   ("Miscellaneous", "Visual", "Layout", "Behavior" for the four here) and
//   its image (none unless a class image is registered).
// - Class images come from the image provider a package installs
//   (SetClassImageProvider); without one, or when it has none for the class,
//   from the class's module resources: the bitmap named as the class in upper
//   case ("N"; "N16" and "N32" are the small and large icons beside it);
//   else the image of the class its ParentImageAttribute names (own or
//   inherited; a period that shares another's icon); else GetClassImage
//   answers empty. A category's image is
//   the image of the class its ParentImageAttribute names (with the
//   ancestors'), else its own class's image.
// - RegisterDynamicElements enters classes, in order; GetDynamicElementsFor(C)
//   answers those that are C or derive from it, in registration order.
//   RegisterNestedComponent(class) marks a component class nested;
//   GetIsNestedComponent answers it for the class and its descendants.
//   Both registries drop a module's classes when it is unloaded.
// - INamedItem subscriptions hand out a token that unsubscribes; a
//   TNameChangeNotifiers keeps them for an implementing class and calls them
//   in subscription order.
#pragma once

#include <vector>

#include "Canvexa.h"
#include "Korvane.Attributes.h"
#include "Korvane.TypeInfo.h"
#include "Korvane.Types.h"

namespace Korvane {

struct IClassCategory;

// ---------------------------------------------------------------------------
// Designer

// The designer as hosted editors see it: a continuous edit is bracketed by
// BeginModify/EndModify, and every change is reported with Modified.
struct IBasicDesigner : IInterface {
  KV_GUID(IBasicDesigner, "{3A7D1C52-8E64-4B09-A2F3-6D15E0B9C701}")
  virtual void BeginModify() = 0;
  virtual void EndModify() = 0;
  virtual void Modified() = 0;
};

// ---------------------------------------------------------------------------
// Member categories

struct IMemberCategory : IInterface {
  KV_GUID(IMemberCategory, "{3A7D1C52-8E64-4B09-A2F3-6D15E0B9C702}")
  virtual String GetName() = 0;
  // True and the image when the category has one.
  virtual bool GetImage(Ref<TCXBitmap>& AImage) = 0;
};

// The base of member categories; GetName answers the class name without its
// leading "T" and trailing "MemberCategory", GetImage the class's image.
class TMemberCategory : public TInterfacedObject, public IMemberCategory {
  KV_CLASS(TMemberCategory, TInterfacedObject, IMemberCategory)
public:
  String GetName() override;
  bool GetImage(Ref<TCXBitmap>& AImage) override;
};
using TMemberCategoryClass = TClass;

class TMiscellaneousMemberCategory : public TMemberCategory {
  KV_CLASS(TMiscellaneousMemberCategory, TMemberCategory)
};
class TVisualMemberCategory : public TMemberCategory {
  KV_CLASS(TVisualMemberCategory, TMemberCategory)
};
class TLayoutMemberCategory : public TMemberCategory {
  KV_CLASS(TLayoutMemberCategory, TMemberCategory)
};
class TBehaviorMemberCategory : public TMemberCategory {
  KV_CLASS(TBehaviorMemberCategory, TMemberCategory)
};

// A new instance of a member category class (nil for a class that is none).
Ref<IMemberCategory> CreateMemberCategory(TMemberCategoryClass AClass);

// ---------------------------------------------------------------------------
// Component editors

struct IComponentEditorMenuItem : IInterface {
  KV_GUID(IComponentEditorMenuItem, "{7BACB13B-DC35-4553-A0D9-098FAF214145}")
  virtual String GetText() = 0;
  virtual void Execute() = 0;
};

// A menu item that may be greyed out.
struct IComponentEditorOptionalMenuItem : IInterface {
  KV_GUID(IComponentEditorOptionalMenuItem, "{8CAE335E-586C-402F-A27B-6CE5F906D0DD}")
  virtual bool GetEnabled() = 0;
};

// The menu items of a component editor, in menu order.
struct IComponentEditorMenuItems : IInterface {
  KV_GUID(IComponentEditorMenuItems, "{3A7D1C52-8E64-4B09-A2F3-6D15E0B9C703}")
  virtual void Add(const Ref<IComponentEditorMenuItem>& AItem) = 0;
  // EListError outside 0..GetCount.
  virtual void Insert(int32_t AIndex, const Ref<IComponentEditorMenuItem>& AItem) = 0;
  virtual int32_t GetCount() = 0;
  // EListError outside 0..GetCount-1.
  virtual Ref<IComponentEditorMenuItem> GetItem(int32_t AIndex) = 0;
  virtual void Clear() = 0;
};

class TComponentEditorMenuItems : public TInterfacedObject, public IComponentEditorMenuItems {
  KV_CLASS(TComponentEditorMenuItems, TInterfacedObject, IComponentEditorMenuItems)
public:
  void Add(const Ref<IComponentEditorMenuItem>& AItem) override { FItems.push_back(AItem); }
  void Insert(int32_t AIndex, const Ref<IComponentEditorMenuItem>& AItem) override;
  int32_t GetCount() override { return static_cast<int32_t>(FItems.size()); }
  Ref<IComponentEditorMenuItem> GetItem(int32_t AIndex) override;
  void Clear() override { FItems.clear(); }

private:
  std::vector<Ref<IComponentEditorMenuItem>> FItems;
};

// A component's editor: Execute runs its default action (true when it had one).
struct IComponentEditor : IInterface {
  KV_GUID(IComponentEditor, "{8B17D2C1-99F1-48C3-9352-5CA0BA2848C4}")
  virtual bool Execute() = 0;
  virtual Ref<IComponentEditorMenuItems> GetMenuItems() = 0;
};

// ---------------------------------------------------------------------------
// Class and category images

using TClassImageProvider = TFunc<TClass, Ref<TCXBitmap>>;

// Installs the provider of class images (nil removes it). A provider from a
// package is removed when that package is unloaded.
void SetClassImageProvider(const TClassImageProvider& AProvider);
// The image of a class (toolbox, palettes, category entries); empty when none.
Ref<TCXBitmap> GetClassImage(TClass AClass);
// The image of a category class (see the header comment).
Ref<TCXBitmap> GetClassCategoryImage(TClass ACategory);

// ---------------------------------------------------------------------------
// Dynamic elements and nested components

void RegisterDynamicElements(std::initializer_list<TClass> AClasses);
std::vector<TClass> GetDynamicElementsFor(TClass AClass);

// Marks a component class nested (it lives inside another component's
// collection); the instance form reports a nested component to the notifiers.
void RegisterNestedComponent(TClass AClass);
bool GetIsNestedComponent(TClass AClass);

// ---------------------------------------------------------------------------
// Items the designer shows

using TNameChangeToken = TProc<>;

// An item with a display name that tells when it changes.
struct INamedItem : IInterface {
  KV_GUID(INamedItem, "{3A7D1C52-8E64-4B09-A2F3-6D15E0B9C705}")
  virtual String GetDisplayName() = 0;
  // AProc is called after each change of the display name until unsubscribed
  // with the token answered here.
  virtual TNameChangeToken SubscribeNameChange(const TProc<>& AProc) = 0;
  virtual void UnsubscribeNameChange(const TNameChangeToken& AToken) = 0;
};

// An item whose display name is a path ("Channels.Channel1").
struct INamedPathItem : IInterface {
  KV_GUID(INamedPathItem, "{3A7D1C52-8E64-4B09-A2F3-6D15E0B9C706}")
  virtual String GetDisplayPathName() = 0;
};

// Told when the name of an item changed.
struct INameChangeNotify : IInterface {
  KV_GUID(INameChangeNotify, "{3A7D1C52-8E64-4B09-A2F3-6D15E0B9C707}")
  virtual void NameChanged() = 0;
};

// An item the designer greys out when it is not enabled.
struct IEnabledItem : IInterface {
  KV_GUID(IEnabledItem, "{3A7D1C52-8E64-4B09-A2F3-6D15E0B9C708}")
  virtual bool GetIsEnabled() = 0;
};

// A component or item that supplies its own icon (empty for none).
struct ICustomIcon : IInterface {
  KV_GUID(ICustomIcon, "{3A7D1C52-8E64-4B09-A2F3-6D15E0B9C709}")
  virtual Ref<TCXBitmap> GetIcon() = 0;
};

// The name-change subscriptions of an INamedItem implementation.
class TNameChangeNotifiers {
public:
  TNameChangeToken Subscribe(const TProc<>& AProc);
  void Unsubscribe(const TNameChangeToken& AToken);
  // Calls every subscription in subscription order (a snapshot: one removed
  // during the walk is still called this time).
  void Notify() const;
  size_t Count() const noexcept { return FProcs.size(); }

private:
  std::vector<TProc<>> FProcs;
};

// ---------------------------------------------------------------------------
// Categorised values and registered components

// A value offered in the categories given, with a picture.
template <class T> struct TCategorizedValue {
  T Value{};
  std::vector<TClassCategoryClass> Categories;
  Ref<TCXImage> Image;

  TCategorizedValue() = default;
  TCategorizedValue(T AValue, std::vector<TClassCategoryClass> ACategories, Ref<TCXImage> AImage = nullptr)
      : Value(std::move(AValue)), Categories(std::move(ACategories)), Image(std::move(AImage)) {}
};

// A list of categorised texts (drop-down and tree selections), in order.
struct ICategorizedValueList : IInterface {
  KV_GUID(ICategorizedValueList, "{3A7D1C52-8E64-4B09-A2F3-6D15E0B9C70A}")
  virtual void Add(const TCategorizedValue<String>& AValue) = 0;
  virtual int32_t GetCount() = 0;
  // EListError outside 0..GetCount-1.
  virtual TCategorizedValue<String> GetItem(int32_t AIndex) = 0;
  virtual void Clear() = 0;
};

class TCategorizedValueList : public TInterfacedObject, public ICategorizedValueList {
  KV_CLASS(TCategorizedValueList, TInterfacedObject, ICategorizedValueList)
public:
  void Add(const TCategorizedValue<String>& AValue) override { FItems.push_back(AValue); }
  int32_t GetCount() override { return static_cast<int32_t>(FItems.size()); }
  TCategorizedValue<String> GetItem(int32_t AIndex) override;
  void Clear() override { FItems.clear(); }

private:
  std::vector<TCategorizedValue<String>> FItems;
};

// A component class as the toolbox lists it.
struct IRegisteredComponent : IInterface {
  KV_GUID(IRegisteredComponent, "{3A7D1C52-8E64-4B09-A2F3-6D15E0B9C70B}")
  // The class name ("TWYSignalGen").
  virtual String GetComponentName() = 0;
  virtual Ref<IClassTypeInfo> GetComponentTypeInfo() = 0;
};

Ref<IRegisteredComponent> MakeRegisteredComponent(TClass AClass);
// The toolbox classes registered under the category, in registration order.
std::vector<Ref<IRegisteredComponent>> GetComponents(const Ref<IClassCategory>& ACategory);

} // namespace Korvane
