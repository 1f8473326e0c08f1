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
// Package life: the unit's initialisation installs the hidden-member walker,
// files the visual class library's members in categories (Left, Top, Width
// and Height of controls visual and layout; margins, anchors, constraints
// and alignment layout; Visible and Enabled visual; Enabled and TabStop
// behaviour; Color visual; TabOrder behaviour; a shape's type, pens, brushes
// and cursors visual), registers the built-in editors that exist (Boolean,
// Cardinal, TImeName, TDate, TTime, TDateTime), hides ComObject, Collection,
// Tag and the controls' position, size, tab order, help, pop-up menu, custom
// hint, alignment, anchors, constraints and margins, gives TComponentName
// the name editor, gives windowed controls TWinControlPreviewHint, then installs the category walker and the unload
// handler. When a package is unloaded, every entry whose classes or types
// lie in it goes: member editors, component editors, attribute entries,
// preview hints and category filters (and categories whose class it holds).
// The units' Register routines (Korvane.DesignEditors, Pinlace.Design,
// RZDesignTypes, WYStreamDesignTypes) are run by the package loader.
//
// Waiting for their forms: colour, font, cursor, short-cut and list
// editors with their in-place forms, brush and pen pictures, the selection
// and colour dialogs and the two-column grid.
#pragma once

#include "Korvane.Design.PropertyEditors.h"
#include "Korvane.PersistentDestruction.h"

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

// ---------------------------------------------------------------------------
// Design paint objects

// The default paint objects, for drawing where no object inspector lends
// its own: "Microsoft Sans Serif" 8 pt regular and bold, a no-wrap format
// trimmed with an ellipsis and centred vertically, and a list set whose
// normal look is window text on window and whose selected and highlighted
// looks are one set, highlight text on highlight. Every other getter (the
// separator pen, the other sets, brushes and images) answers nil: callers
// draw without them. A set's dimmed font brush is nil too.
class TPaintObjectSet : public TInterfaced, public IPaintObjectSet {
  KV_CLASS(TPaintObjectSet, TInterfaced, IPaintObjectSet)
public:
  TPaintObjectSet(TColor ABkgColor, TColor AFontColor);
  Ref<TCXBrush> GetDimmedFontBrush() override { return nullptr; }
  Ref<TCXBrush> GetFontBrush() override { return FFontBrush; }
  Ref<TCXBrush> GetBackgroundBrush() override { return FBackgroundBrush; }
  TColor GetFontColor() override { return FFontColor; }
  TColor GetBackgroundColor() override { return FBkgColor; }

private:
  Ref<TCXBrush> FFontBrush, FBackgroundBrush;
  TColor FBkgColor, FFontColor;
};

class TItemObjectSet : public TInterfaced, public IItemObjectSet {
  KV_CLASS(TItemObjectSet, TInterfaced, IItemObjectSet)
public:
  TItemObjectSet();
  Ref<IPaintObjectSet> GetNone() override { return FNone; }
  Ref<IPaintObjectSet> GetSelected() override { return FSelected; }
  Ref<IPaintObjectSet> GetHighlighted() override { return FHighlighted; }

private:
  Ref<IPaintObjectSet> FNone, FSelected, FHighlighted;
};

class TPaintObjects : public TInterfaced, public IPaintObjects {
  KV_CLASS(TPaintObjects, TInterfaced, IPaintObjects)
public:
  TPaintObjects();
  Ref<TCXFont> GetFont() override { return FFont; }
  Ref<TCXFont> GetModifiedFont() override { return FModifiedFont; }
  Ref<TCXStringFormat> GetStringFormat() override { return FStringFormat; }
  Ref<TCXPen> GetSeparatorPen() override { return nullptr; }
  Ref<IItemObjectSet> GetBasicSet() override { return nullptr; }
  Ref<IItemObjectSet> GetPublicSet() override { return nullptr; }
  Ref<IItemObjectSet> GetCategorySet() override { return nullptr; }
  Ref<IItemObjectSet> GetListSet() override { return FListSet; }
  Ref<TCXBrush> GetSearchBrush() override { return nullptr; }
  Ref<TCXBrush> GetGutterBrush() override { return nullptr; }
  CXBitmap GetCollapsedImage() override { return nullptr; }
  CXBitmap GetExpandedImage() override { return nullptr; }
  CXBitmap GetEmptyImage() override { return nullptr; }
  CXBitmap GetEditImage() override { return nullptr; }
  CXBitmap GetSearchImage() override { return nullptr; }
  CXBitmap GetEditorSelectImage() override { return nullptr; }
  CXBitmap GetEditorSelectImageHighlight() override { return nullptr; }
  CXBitmap GetDropDownImage() override { return nullptr; }
  CXBitmap GetDropDownHighlightImage() override { return nullptr; }
  CXBitmap GetDropDownPressedImage() override { return nullptr; }
  CXBitmap GetDialogImage() override { return nullptr; }
  CXBitmap GetDialogHighlightImage() override { return nullptr; }
  CXBitmap GetDialogPressedImage() override { return nullptr; }
  CXBitmap GetCheckedImage() override { return nullptr; }
  CXBitmap GetUncheckedImage() override { return nullptr; }
  CXBitmap GetMixedCheckImage() override { return nullptr; }
  Ref<IPinButtonObjectSet> GetAddPinImageSet() override { return nullptr; }
  Ref<IPinButtonObjectSet> GetSourcePinImageSet() override { return nullptr; }
  Ref<IPinButtonObjectSet> GetSinkPinImageSet() override { return nullptr; }
  Ref<IPinButtonObjectSet> GetMultiSinkPinImageSet() override { return nullptr; }
  Ref<IPinButtonObjectSet> GetStatePinImageSet() override { return nullptr; }
  Ref<IPinButtonObjectSet> GetResetButtonImageSet() override { return nullptr; }
  CXBitmap GetClearImage() override { return nullptr; }

private:
  Ref<TCXFont> FFont, FModifiedFont;
  Ref<TCXStringFormat> FStringFormat;
  Ref<IItemObjectSet> FListSet;
};

// The object inspector's paint objects while it is open (it sets the hook
// when its window is made and clears it when the window goes).
extern TFunc<Ref<IPaintObjects>> _GetDesignPaintObjects;
// The hook's answer, asked at every call, else the default set (made on
// first use, the same object every time, released with the unit).
Ref<IPaintObjects> GetDesignPaintObjects();

namespace Design {
// A member description that stands for an object which is no property (an
// item of a collection): a read-only published property whose value, for
// any instance, is the object itself, of the object's class type (the class
// it had when described: the description never reads the object, so one
// left over after the object was freed still answers), without attributes
// (the type's attributes are not inherited either).
// TNamedVirtualMember stands for item AIndex: saved as "_<AIndex>", stored
// name "Item [<AIndex>]", and named by AOnGetName, asked at every call.
class TVirtualMemberInfoBase : public TValueMemberInfo {
  KV_CLASS(TVirtualMemberInfoBase, TValueMemberInfo)
public:
  TVirtualMemberInfoBase(TObject* AObject, String AName, String ASaveName)
      : TValueMemberInfo(nullptr), FObject(AObject), FClass(AObject ? AObject->ClassType() : TObject::ClassInfo()),
        FName(std::move(AName)), FSaveName(std::move(ASaveName)) {}
  String GetSaveName() override { return FSaveName; }
  Ref<ITypeInfo> GetTypeInfo() override;
  std::vector<TCustomAttribute*> GetCustomAttributes() override { return {}; }
  std::vector<TCustomAttribute*> GetCustomAttributes(TClass) override { return {}; }
  bool GetCustomAttribute(TClass, TCustomAttribute*& AResult) override {
    AResult = nullptr;
    return false;
  }
  bool GetCustomAttribute(TClass, TCustomAttribute*& AResult, bool) override {
    AResult = nullptr;
    return false;
  }
  bool HasCustomAttribute(TClass) override { return false; }
  bool HasCustomAttribute(TClass, bool) override { return false; }
  std::vector<TCustomAttribute*> GetAccessAttributes() override { return {}; }
  std::vector<TCustomAttribute*> GetMemberAccessAttributes() override { return {}; }
  TMemberVisibility GetVisibility() override { return mvPublished; }

protected:
  const TTypeInfo* GetMemberType() override;
  String GetMemberName() override { return FName; }

  TObject* FObject;
  TClass FClass;
  String FName;
  String FSaveName;
};

class TVirtualMember : public TVirtualMemberInfoBase, public ISinglePropertyInfo {
  KV_CLASS(TVirtualMember, TVirtualMemberInfoBase, ISinglePropertyInfo, TVia<IPropertyInfo, ISinglePropertyInfo>)
public:
  TVirtualMember(TObject* AObject, String AName, String ASaveName)
      : TVirtualMemberInfoBase(AObject, std::move(AName), std::move(ASaveName)) {}
  KV_MEMBER_INFO_FORWARD(TVirtualMemberInfoBase)
  TValue GetValue(TObject*) override { return ObjectValue(); }
  TValue GetDefault(TObject*) override { return ObjectValue(); }
  void SetValue(TObject*, const TValue&) override {}
  void SetFromString(TObject*, const String&) override {}
  bool GetHasDefault() override { return false; }
  bool GetIsDefault(TObject*, bool) override { return false; }
  bool GetIsReadable() override { return true; }
  bool GetIsWritable() override { return false; }
  bool IsReadable() override { return true; }
  bool IsWritable() override { return false; }
  bool HasRead() override { return true; }
  bool HasWrite() override { return false; }
  bool HasStored() override { return false; }
  bool IsStored(TObject*) override { return true; }
  TObject* GetObject() const noexcept { return FObject; }

protected:
  TValue ObjectValue();
};

class TNamedVirtualMember : public TVirtualMember {
  KV_CLASS(TNamedVirtualMember, TVirtualMember)
public:
  TNamedVirtualMember(TObject* AObject, int32_t AIndex, TFunc<String> AOnGetName)
      : TVirtualMember(AObject, "Item [" + IntToStr(AIndex) + "]", "_" + IntToStr(AIndex)),
        FOnGetName(std::move(AOnGetName)) {}
  // The stored name "Item [n]" (GetName and GetDisplayName answer AOnGetName's).
  const String& GetStoredName() const noexcept { return FName; }

protected:
  String GetMemberName() override { return FOnGetName ? FOnGetName() : FName; }

private:
  TFunc<String> FOnGetName;
};
} // namespace Design

// Menu items of component editors: a separator ("-", does nothing), a
// command, and a command with an enabled test asked at every GetEnabled. The
// forms taking an object's Boolean method drop its answer.
class TComponentEditorMenuSeparatorItem : public TInterfaced, public IComponentEditorMenuItem {
  KV_CLASS(TComponentEditorMenuSeparatorItem, TInterfaced, IComponentEditorMenuItem)
public:
  String GetText() override { return "-"; }
  void Execute() override {}
};

class TComponentEditorMenuItem : public TInterfaced, public IComponentEditorMenuItem {
  KV_CLASS(TComponentEditorMenuItem, TInterfaced, IComponentEditorMenuItem)
public:
  TComponentEditorMenuItem(String AText, TProc<> AExecute) : FText(std::move(AText)), FExecute(std::move(AExecute)) {}
  template <class O>
  TComponentEditorMenuItem(String AText, O* AObject, bool (O::*AMethod)())
      : TComponentEditorMenuItem(std::move(AText), DropResult(AObject, AMethod)) {}
  String GetText() override { return FText; }
  void Execute() override {
    if (FExecute) FExecute();
  }

protected:
  template <class O> static TProc<> DropResult(O* AObject, bool (O::*AMethod)()) {
    TFunc<bool> f = [AObject, AMethod] { return (AObject->*AMethod)(); };
    return [f] { f(); };
  }
  String FText;
  TProc<> FExecute;
};

class TComponentEditorOptionalMenuItem : public TComponentEditorMenuItem, public IComponentEditorOptionalMenuItem {
  KV_CLASS(TComponentEditorOptionalMenuItem, TComponentEditorMenuItem, IComponentEditorOptionalMenuItem)
public:
  TComponentEditorOptionalMenuItem(String AText, TFunc<bool> AGetEnabled, TProc<> AExecute)
      : TComponentEditorMenuItem(std::move(AText), std::move(AExecute)), FGetEnabled(std::move(AGetEnabled)) {}
  template <class O>
  TComponentEditorOptionalMenuItem(String AText, TFunc<bool> AGetEnabled, O* AObject, bool (O::*AMethod)())
      : TComponentEditorOptionalMenuItem(std::move(AText), std::move(AGetEnabled), DropResult(AObject, AMethod)) {}
  bool GetEnabled() override { return !FGetEnabled || FGetEnabled(); }

private:
  TFunc<bool> FGetEnabled;
};

// Registry entries: a component class with its editor class, and an
// attribute class with its editor class.
class TComponentEditorItem;
struct IComponentEditorItem : IInterface {
  KV_GUID(IComponentEditorItem, "{0DE0E219-C969-4883-B3B7-AD186E8CC83A}")
  virtual TComponentEditorItem* GetInstance() = 0;
};
class TComponentEditorItem : public TInterfaced, public IComponentEditorItem {
  KV_CLASS(TComponentEditorItem, TInterfaced, IComponentEditorItem)
public:
  TComponentEditorItem(TClass AComponentClass, TClass AComponentEditor)
      : ComponentClass(AComponentClass), ComponentEditor(AComponentEditor) {}
  TComponentEditorItem* GetInstance() override { return this; }
  const TClass ComponentClass;
  const TClass ComponentEditor;
};

class TComponentEditorAttributeItem;
struct IComponentEditorAttributeItem : IInterface {
  KV_GUID(IComponentEditorAttributeItem, "{3CA62087-0C22-47D6-A0E9-97E8A126753E}")
  virtual TComponentEditorAttributeItem* GetInstance() = 0;
};
class TComponentEditorAttributeItem : public TInterfaced, public IComponentEditorAttributeItem {
  KV_CLASS(TComponentEditorAttributeItem, TInterfaced, IComponentEditorAttributeItem)
public:
  TComponentEditorAttributeItem(TClass AAttributeClass, TClass AComponentEditor)
      : AttributeClass(AAttributeClass), ComponentEditor(AComponentEditor) {}
  TComponentEditorAttributeItem* GetInstance() override { return this; }
  const TClass AttributeClass;
  const TClass ComponentEditor;
};

// The base of component editors; its menu comes from attributes on the
// component's class (Korvane.Attributes.h):
// - only a class carrying ComponentEditorEntriesDesignAttribute (own or
//   inherited) gives entries; without it the menu is empty and Execute
//   answers false;
// - each property, in the class's order (unless it carries a SuppressAttribute
//   naming ComponentEditorEntriesDesignAttribute), gives one optional item per
//   ComponentEditorEntryDesignAttribute of its own (else of its type): the
//   item opens the property's editor dialog, is enabled while that editor is
//   visible (always when there is none), and is put first when the attribute
//   says so, else appended; then the property's type is walked the same way
//   with the prefix "Property." (each type once per menu, so cyclic types end);
// - with the attribute's method flag, each method's own entry attributes give
//   items that run the method (a ComponentEditorEntryFullRefreshDesignAttribute
//   asks for a full refresh);
// - a ComponentEditorEntryDesignConfirmationAttribute (member's, else its
//   type's) makes the item ask its Yes/No question first (through the dialog
//   service) and do nothing on No.
// ExecutePropertyEditor(path) opens the dialog of the property at a dotted
// path (false when the path, an object on it or an editor is missing, or the
// dialog raised; true for an editor without a dialog). ExecuteMethod(path)
// runs, in the type's order, every method of that name: procedures and
// non-Boolean functions (each followed by Modified) and then the first
// Boolean function without parameters (Modified when it answers true), whose
// answer ends the run (false when there is none). A dotted method path whose
// property part does not lead to an object raises EDesignPropertyError and
// runs nothing; what a method raises reaches the caller.
// The editor forgets its component when the component is freed (GetComponent
// answers nil): its items, kept by a menu or asking their question while the
// component goes, then run nothing and are disabled.
class TComponentEditor : public TInterfaced, public IComponentEditor {
  KV_CLASS(TComponentEditor, TInterfaced, IComponentEditor)
public:
  using KV_Constructors = TConstructors<TArgs<TComponent*, Ref<IDesigner>>>;
  TComponentEditor(TComponent* AComponent, Ref<IDesigner> ADesigner);
  ~TComponentEditor() override;
  bool Execute() override;
  Ref<IComponentEditorMenuItems> GetMenuItems() override;
  virtual void PopulateMenuItems(const Ref<IComponentEditorMenuItems>& AItems);

  TComponent* GetComponent() const noexcept { return FComponent; }
  const Ref<IDesigner>& GetDesigner() const noexcept { return FDesigner; }
  bool ExecutePropertyEditor(const String& APropertyName);
  // The names in turn, up to the first that answers true.
  bool ExecutePropertyEditor(const std::vector<String>& APropertyNames);
  bool ExecuteMethod(const String& AMethodName, bool AFullRefresh);
  // The property at a dotted path of the component; false and nil when it does not resolve.
  bool GetProperty(const String& AName, Ref<ISinglePropertyInfo>& AProperty);
  bool GetProperty(const std::vector<String>& ANames, Ref<ISinglePropertyInfo>& AProperty);
  Ref<IComponentEditorMenuItem> CreateExecutePropertyEditorMenuItem(const String& ACaption,
                                                                   const String& APropertyName,
                                                                   TFunc<bool> AConfirmFunc = nullptr);
  Ref<IComponentEditorMenuItem> CreateExecutePropertyEditorMenuItem(const String& ACaption,
                                                                   const std::vector<String>& APropertyNames,
                                                                   TFunc<bool> AConfirmFunc = nullptr);
  Ref<IComponentEditorMenuItem> CreateExecuteOptionalPropertyEditorMenuItem(const String& ACaption,
                                                                           const String& APropertyName,
                                                                           TFunc<bool> AConfirmFunc,
                                                                           TFunc<bool> AEnabledFunc);
  Ref<IComponentEditorMenuItem> CreateExecuteMethodMenuItem(const String& ACaption, const String& AMethodName,
                                                           bool AFullRefresh, TFunc<bool> AConfirmFunc = nullptr);
  // True while no editor is registered for AProperty on AObject, else the
  // visibility of a new editor of it; asked afresh at every call.
  TFunc<bool> MakeEnable(TObject* AObject, const Ref<ISinglePropertyInfo>& AProperty);

protected:
  // Nil once the component is freed.
  TComponent* FComponent;
  Ref<IDesigner> FDesigner;

private:
  // Clears FComponent when the component goes.
  Ref<IPersistentDestructionNotify> FComponentWatch;
  void PopulateType(const Ref<IComponentEditorMenuItems>& AItems, const Ref<IClassTypeInfo>& AType,
                    const String& APrefix, std::vector<const TTypeInfo*>& AVisited);
};

// The toolbox's preview picture of a component class: GetSize narrows a box
// to the picture's proportions, GetBitmap answers the picture at that size.
struct IComponentPreviewHint : IInterface {
  KV_GUID(IComponentPreviewHint, "{8D917182-5631-42B5-8614-DFFE9EC14A66}")
  virtual void GetSize(int32_t& AWidth, int32_t& AHeight) = 0;
  virtual CXImage GetBitmap(int32_t AWidth, int32_t AHeight) = 0;
};

// The base of preview hints: the picture is the PNG resource
// "<CLASS NAME IN UPPER CASE>_PREVIEW_HINT" of the class or its nearest
// ancestor that has one, looked for in the module that registered the hint,
// then in the class's own module; loaded once and kept.
// - GetSize: without a picture nothing changes; a picture wider than high
//   keeps the width and takes the height picture height x width div picture
//   width; a square or upright one leaves both.
// - GetBitmap: nil without a picture; the picture itself at its own size,
//   else a new 32-bit ARGB bitmap of the GetSize size with the picture
//   scaled uniformly (the smaller ratio) at the origin.
// - GetDisplayName: the class's name base (GetClassNameBase): up to three
//   leading letters go, one at a time while the name is longer than two
//   letters and two capitals lead ("TWYSignalGen" -> "SignalGen", "TAB" ->
//   "AB").
class TComponentPreviewHint : public TInterfaced, public IComponentPreviewHint {
  KV_CLASS(TComponentPreviewHint, TInterfaced, IComponentPreviewHint)
public:
  using KV_Constructors = TConstructors<TArgs<Ref<IClassTypeInfo>, HMODULE>>;
  TComponentPreviewHint(Ref<IClassTypeInfo> AType, HMODULE AModule) : FType(std::move(AType)), FModule(AModule) {}
  // Loads the picture at the requested size; false when there is none.
  virtual bool UpdateBitmap(int32_t AWidth, int32_t AHeight);
  void GetSize(int32_t& AWidth, int32_t& AHeight) override;
  CXImage GetBitmap(int32_t AWidth, int32_t AHeight) override;
  String GetDisplayName();
  const Ref<IClassTypeInfo>& GetTypeInfo() const noexcept { return FType; }
  HMODULE GetModule() const noexcept { return FModule; }

protected:
  Ref<IClassTypeInfo> FType;
  HMODULE FModule;
  CXImage FBitmap;
};

// The preview of a windowed control (registered for TWinControl): a real,
// invisible instance of the class, on a hidden panel of the main form, named
// by GetDisplayName (a control whose caption follows its name shows it),
// passed to UpdateControl, enlarged to fill the box with its proportions
// when it is smaller than the box both ways (wider than high: height
// AWidth x Height div Width and width AWidth; else width AHeight x Width div
// Height and height AHeight), painted into a new 32-bit picture (an error
// while painting is swallowed) and freed. Each call paints afresh. A
// control of width or height 0 is not enlarged and gives no picture.
class TControl;
class TWinControlPreviewHint : public TComponentPreviewHint {
  KV_CLASS(TWinControlPreviewHint, TComponentPreviewHint)
public:
  using TComponentPreviewHint::TComponentPreviewHint;
  bool UpdateBitmap(int32_t AWidth, int32_t AHeight) override;
  // Called with the new instance before it is measured and painted.
  virtual void UpdateControl(TControl*) {}
};

// The preview-hint registry's entry: a component class with its preview-hint class.
class TComponentPreviewHintItem;
struct IComponentPreviewHintItem : IInterface {
  KV_GUID(IComponentPreviewHintItem, "{D2F5A451-5857-46DD-B6AF-5AA12A3B9A19}")
  virtual TComponentPreviewHintItem* GetInstance() = 0;
};
class TComponentPreviewHintItem : public TInterfaced, public IComponentPreviewHintItem {
  KV_CLASS(TComponentPreviewHintItem, TInterfaced, IComponentPreviewHintItem)
public:
  TComponentPreviewHintItem(TClass AComponentClass, TClass AComponentPreviewHint)
      : ComponentClass(AComponentClass), ComponentPreviewHint(AComponentPreviewHint) {}
  TComponentPreviewHintItem* GetInstance() override { return this; }
  const TClass ComponentClass;
  const TClass ComponentPreviewHint;
};

void RegisterComponentEditor(TClass AComponentClass, TClass AEditorClass);
void RegisterComponentEditor(std::initializer_list<TClass> AComponentClasses, TClass AEditorClass);
// One attribute entry per ComponentEditorAttribute the editor class carries (own and inherited).
void RegisterComponentEditor(TClass AEditorClass);
Ref<IComponentEditor> GetComponentEditor(TComponent* AComponent, const Ref<IDesigner>& ADesigner);

void RegisterComponentPreviewHint(TClass AComponentClass, TClass APreviewHintClass);
Ref<IComponentPreviewHint> GetComponentPreviewHint(const Ref<IClassTypeInfo>& AType);

} // namespace Korvane
