// The design-time editor framework (unit Korvane.Design): the registries
// through which design packages say how members are edited and grouped, and
// the object inspector, the diagram editor and the toolbox ask for editors.
// The designer, the editor bases and the property editors are in the units
// this header includes.
//
// How a member's editor is chosen (GetMemberEditorEntries):
// - a member carrying HiddenDesignAttribute (own or its type's) gets none; so
//   does a method without full parameter information;
// - for a property, every registered entry is matched in registration order:
//   its type is the member's type (or, for classes, an ancestor of it), one of
//   its kinds is the member's (single property, indexed property, method,
//   field), its owner class (when set) is the object's class or an ancestor,
//   its name (when set) is the member's, any case. A later match replaces the
//   kept ones when it is better: it names an owner class or a name where the
//   kept one does not, has exactly the member's type where the kept one does
//   not, has a class or interface type derived from the kept one's, or an owner
//   class derived from the kept one's; a match with the same owner class and
//   type is kept beside it (so the result ends with the best entry and the
//   later equally good ones). A name given without an owner class is dropped
//   at registration: the entry serves that type on every class;
// - with no match, a public or published member gets the default of its type
//   kind: event members the event editor, set-element rows the set-value
//   editor, variant "Type" rows the variant-type editor, strings the string
//   editor (the multi-line one with MultiLineAttribute), objects the class
//   editor (the dynamic-element one with DynamicElementAttribute), methods the
//   method editor, other kinds their table entry (SetDefaultMemberEditor;
//   each editor's unit enters its own when it is loaded); arrays, records,
//   class references, pointers and procedures get nothing.
//
// Categories: a member is in every category one of whose filters matches
// (component class or ancestor, type or derived class, every word of the
// registered name in the member's name); else in Miscellaneous only. A filter
// equal to one the category holds (same class, type and name) is not added
// again.
//
// Registration walkers (run for every component class the runtime registers):
// a published property marked HiddenDesignAttribute (own or its type's) gets
// THiddenEditor for its type and name with the class that declares it as
// owner, so its descendants hide that name too and other classes keep theirs;
// the walk descends into the published properties of every class type it
// meets, each type once. A TMemberCategoryAttribute on a property files it in
// those categories for the class; one on the property's type (inherited ones
// included) files the type in them for every class.
//
// Component editors and preview hints: the registration nearest the
// component's class wins; among equally near ones the last registered.
// Without a class registration, the first ComponentEditorAttribute of the
// component's class (own first, then the ancestors') for which an editor is
// registered and which the class does not suppress decides.
//
// Package life: the unit's initialisation registers the built-in rows whose
// editors exist (Boolean, Cardinal, TDate, TTime, TDateTime; hidden ComObject,
// Collection and Tag; the name editor for TComponentName on components) and
// installs the two walkers. When
// a package is unloaded, every entry whose classes or types lie in it goes:
// member editors, component editors, attribute entries, preview hints and
// category filters (and categories whose class it holds).
//
// Waiting for the editor windows and dialogs: colour, font, cursor, short-cut
// and list editors, in-place forms, brush and pen pictures, component-editor
// menus and preview pictures, the selection, strings and colour dialogs and
// the two-column grid; the built-in rows and categories of the VCL's types
// come with them.
#pragma once

#include "Korvane.Design.PropertyEditors.h"

namespace Korvane {

enum TMemberKind : uint8_t { mkSingleProperty, mkIndexedProperty, mkEvent, mkMethod, mkField, mkSet };
using TMemberKinds = TSet<TMemberKind, 8>;

// A member type given as type information or as a raw type handle.
struct TMemberTypeRef {
  Ref<ITypeInfo> Type;
  TMemberTypeRef(const TTypeInfo* AHandle) : Type(GetTypeInfo(AHandle)) {}
  template <class I> TMemberTypeRef(const Ref<I>& AType) : Type(AType) {}
};

class TMemberEditorItem;
struct IMemberEditorItem : IInterface {
  KV_GUID(IMemberEditorItem, "{75999BBE-5ADF-4944-A80B-37FB531AF221}")
  virtual TMemberEditorItem* GetInstance() = 0;
};

class TMemberEditorItem : public TInterfaced, public IMemberEditorItem {
  KV_CLASS(TMemberEditorItem, TInterfaced, IMemberEditorItem)
public:
  TMemberEditorItem(TMemberKinds AKinds, Ref<ITypeInfo> AMemberType, TClass AOwnerClass, const String& AMemberName,
                    TMemberEditorClass AEditorClass)
      : Kinds(AKinds), MemberType(std::move(AMemberType)), MemberName(AOwnerClass ? AMemberName : String()),
        OwnerClass(AOwnerClass), EditorClass(AEditorClass), Kind(MemberType ? MemberType->GetKind() : tkUnknown),
        Handle(MemberType ? MemberType->GetHandle() : nullptr) {}
  TMemberEditorItem* GetInstance() override { return this; }

  TMemberKinds Kinds;
  Ref<ITypeInfo> MemberType;
  String MemberName;
  TClass OwnerClass;
  TMemberEditorClass EditorClass;
  TTypeKind Kind;         // of MemberType, kept for the look-up
  const TTypeInfo* Handle; // of MemberType
};

using TMemberEditorEntries = std::vector<Ref<IMemberEditorItem>>;

void RegisterMemberEditor(TMemberKinds AKinds, const TMemberTypeRef& AMemberType, TClass AOwnerClass,
                          const String& AMemberName, TMemberEditorClass AEditorClass);
void RegisterPropertyEditor(const TMemberTypeRef& AMemberType, TClass AOwnerClass, const String& AMemberName,
                            TMemberEditorClass AEditorClass);
void RegisterPropertyEditor(const TMemberTypeRef& AMemberType, std::initializer_list<TClass> AOwnerClasses,
                            const String& AMemberName, TMemberEditorClass AEditorClass);
void RegisterPropertyEditor(const TMemberTypeRef& AMemberType, TMemberEditorClass AEditorClass);

// The entries that apply to AMember of AObject (see the header comment); false
// when there are none.
bool GetMemberEditorEntries(const Ref<IMemberInfo>& AMember, TObject* AObject, TMemberEditorEntries& AEntries);
bool GetMemberEditorClasses(const Ref<IMemberInfo>& AMember, TObject* AObject,
                            std::vector<TMemberEditorClass>& AClasses);

// The editor class the registry gives members of type kind AKind (0..21), or
// to the special rows below, when nothing is registered for them.
enum : int32_t {
  dmeSetValue = 100, dmeVariantType, dmeMultiLineString, dmeDynamicElement, dmeMethod
};
void SetDefaultMemberEditor(int32_t AKindOrRow, TMemberEditorClass AEditorClass);
TMemberEditorClass GetDefaultMemberEditor(int32_t AKindOrRow);

// ---------------------------------------------------------------------------
// Categories

struct IMemberFilter : IInterface {
  KV_GUID(IMemberFilter, "{C1B297A7-91F7-445E-9EBE-6C8CA628EDA1}")
  virtual bool Matches(TClass AClass, const String& AName, const Ref<ITypeInfo>& AType) = 0;
  virtual bool IsSame(const Ref<IMemberFilter>& AFilter) = 0;
  virtual TClass GetComponentClass() = 0;
  virtual Ref<ITypeInfo> GetMemberType() = 0;
  virtual Ref<IMatches> GetMask() = 0;
};

struct IMemberCategoryInstance : IMemberCategory {
  KV_GUID(IMemberCategoryInstance, "{CF87416C-4F57-4B6D-BF0F-79250D67D6CE}")
  virtual TMemberCategoryClass GetCategoryClass() = 0;
  virtual void AddFilter(TMemberKinds AKinds, const Ref<IMemberFilter>& AFilter) = 0;
  virtual bool Matches(TMemberKind AKind, TClass AClass, const Ref<ITypeInfo>& AType, const String& AName) = 0;
};

using TMemberCategories = std::vector<Ref<IMemberCategoryInstance>>;

// One filter per name or type in every category given.
void RegisterMembersInCategories(std::initializer_list<TMemberCategoryClass> ACategories, TClass AComponentClass,
                                 TMemberKinds AKinds, const TMemberTypeRef& AMemberType,
                                 const std::vector<String>& ANames);
void RegisterMembersInCategories(std::initializer_list<TMemberCategoryClass> ACategories, TClass AComponentClass,
                                 TMemberKinds AKinds, const std::vector<TMemberTypeRef>& ATypes);
void RegisterPropertyInCategories(std::initializer_list<TMemberCategoryClass> ACategories, TClass AComponentClass,
                                  const TMemberTypeRef& AMemberType, const String& AName = String());
void RegisterPropertyInCategories(std::initializer_list<TMemberCategoryClass> ACategories, TClass AComponentClass,
                                  const String& AName);
void RegisterPropertiesInCategories(std::initializer_list<TMemberCategoryClass> ACategories, TClass AComponentClass,
                                    const TMemberTypeRef& AMemberType, const std::vector<String>& ANames);
void RegisterPropertiesInCategories(std::initializer_list<TMemberCategoryClass> ACategories, TClass AComponentClass,
                                    const std::vector<String>& ANames);
void RegisterPropertiesInCategories(std::initializer_list<TMemberCategoryClass> ACategories, TClass AComponentClass,
                                    const std::vector<TMemberTypeRef>& ATypes);

// The categories of a member, in registry order; Miscellaneous when none matches.
TMemberCategories GetMemberCategories(TMemberKind AKind, TClass AComponentClass, const String& AMemberName,
                                      const Ref<ITypeInfo>& AMemberType);
// The registry's instance of a category class (made and added on first use).
Ref<IMemberCategoryInstance> GetMemberCategory(TMemberCategoryClass ACategoryClass);

// ---------------------------------------------------------------------------
// Component editors and preview hints

// The base of component editors: no default action and no menu items yet.
class TComponentEditor : public TInterfaced, public IComponentEditor {
  KV_CLASS(TComponentEditor, TInterfaced, IComponentEditor)
public:
  using KV_Constructors = TConstructors<TArgs<TComponent*, Ref<IDesigner>>>;
  TComponentEditor(TComponent* AComponent, Ref<IDesigner> ADesigner)
      : FComponent(AComponent), FDesigner(std::move(ADesigner)) {}
  bool Execute() override { return false; }
  Ref<IComponentEditorMenuItems> GetMenuItems() override { return Ref<IComponentEditorMenuItems>(TComponentEditorMenuItems::Create()); }
  TComponent* GetComponent() const noexcept { return FComponent; }
  const Ref<IDesigner>& GetDesigner() const noexcept { return FDesigner; }

protected:
  TComponent* FComponent;
  Ref<IDesigner> FDesigner;
};

struct IComponentPreviewHint : IInterface {
  KV_GUID(IComponentPreviewHint, "{6B1D5C3E-8F42-4A97-B0C6-2E9D7A4F1C05}")
  // The class name without up to three leading capitals ("TWYSignalGen" -> "SignalGen").
  virtual String GetDisplayName() = 0;
};

// The base of preview hints (pictures come with the toolbox's hint windows).
class TComponentPreviewHint : public TInterfaced, public IComponentPreviewHint {
  KV_CLASS(TComponentPreviewHint, TInterfaced, IComponentPreviewHint)
public:
  using KV_Constructors = TConstructors<TArgs<Ref<IClassTypeInfo>, HMODULE>>;
  TComponentPreviewHint(Ref<IClassTypeInfo> AType, HMODULE AModule) : FType(std::move(AType)), FModule(AModule) {}
  String GetDisplayName() override;
  const Ref<IClassTypeInfo>& GetTypeInfo() const noexcept { return FType; }
  HMODULE GetModule() const noexcept { return FModule; }

protected:
  Ref<IClassTypeInfo> FType;
  HMODULE FModule;
};

void RegisterComponentEditor(TClass AComponentClass, TClass AEditorClass);
void RegisterComponentEditor(std::initializer_list<TClass> AComponentClasses, TClass AEditorClass);
// One attribute entry per ComponentEditorAttribute the editor class carries (own and inherited).
void RegisterComponentEditor(TClass AEditorClass);
Ref<IComponentEditor> GetComponentEditor(TComponent* AComponent, const Ref<IDesigner>& ADesigner);

void RegisterComponentPreviewHint(TClass AComponentClass, TClass APreviewHintClass);
Ref<IComponentPreviewHint> GetComponentPreviewHint(const Ref<IClassTypeInfo>& AType);

} // namespace Korvane
