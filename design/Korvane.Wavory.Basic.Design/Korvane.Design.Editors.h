// Member editors: what stands behind one row of the object inspector.
//
// TMemberEditor knows which member of which objects it edits: one fixed owner
// object, the objects the designer's root selection held when the editor was
// made (its root objects), or, below a parent editor, the objects the parent's
// values are on those roots (GetValueForRootInstance walks from a root object
// down to the object whose member this row edits; a nested editor of the
// parent's designer shares the parent's roots). An editor keeps to its roots
// after the selection moved on, so a row painted or asked before the
// inspector rebuilt its rows shows and writes what it was made for, never the
// member of that name on the new objects. A root that is freed is dropped as
// it goes (an object that is no persistent is kept only while the designer
// still selects it). Without a
// shared member it edits the property, field or method of its name. Its member
// list (GetMembers) is looked up per object and cached only for the editor's
// own objects; a call with an explicit object list is answered afresh.
//
// TSinglePropertyEditor edits one value member of all its objects:
// - reads: one value per object (empty for a nil object); texts are the
//   values' text forms; the display text is the common text, or all texts
//   joined with ";" when they differ;
// - writes: every object gets ApplyConstraints(value) (once per object; each
//   object's write is one edit to the property-change observers, a
//   TPropertyChangeScope, however many wires its setter parts), is
//   told that it changed (an ILockItem's change notification), and after the
//   loop the designer hears one Modified, then ResetObjectInspector when a
//   written member carries RefreshPropertiesAttribute. A write over the
//   selection is all or nothing: when one object's write raises, the objects
//   already written get their old values back (and are told so), the error
//   reaches the caller (the inspector shows it) and no Modified is heard;
// - SetStringValue converts the text to the type of the first value; a text
//   that does not convert raises EDesignPropertyError "Invalid property value"
//   and writes nothing; with PropertyFixedListDesignAttribute a text missing
//   from the drop-down list is ignored;
// - capabilities declared by attributes instead of by the editor class are
//   answered from QueryInterface with injected objects (new on every query):
//   a list filled by the owner's method that DesignAssociationAttribute pairs
//   with the member (PropertyListDesignAssociationAttribute; the first such
//   method of the asked kind: a plain list from one that does not answer a
//   categorised list, a categorised list from one that does), a list of the
//   PropertyListDesignValueAttribute values (the member's, then its type's;
//   beside a method's values the member's, or its type's when it has none;
//   each before the other values, or after them when it says so), and a
//   dialog that picks from the
//   editor's list (plain, else categorised). The member's
//   PropertySortListDesignAttribute sorts the lists. The dialog opens the
//   list selection dialog over a plain list and the tree selection dialog
//   over a categorised one (sorted with PropertySortListDesignAttribute),
//   captioned by the member's NameAttribute else the editor's name, on the
//   present value with the default text marked, and writes the name chosen
//   with OK through SetStringValue (nothing when OK leaves nothing selected);
//   a selection function installed with SetSelectionDialogFunc stands in for
//   both dialogs (an empty one restores them). Preparing an injected object
//   never raises (a failure answers the query as if nothing were injected);
//   what the owner's method raises while a list is filled, and what a dialog
//   raises, reach the caller (the inspector shows it).
//
// Secrets: a member marked StoredProtectedAttribute (IsSecretMemberEditor)
// shows SecretValueMask in place of each value that is not empty, whatever
// the secret's length; GetStringValues still reads the values themselves (for
// writing and undoing), and the inspector's edit takes such a value unseen.
//
// Element rows: TSetValueMemberInfo is one Boolean per element of a set
// (bits 0 to 31), read from and written to the whole set on the object each
// time; TVariantTypeMember is the "Type" row of a variant (code -1 is refused
// with "Unknown Type").
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Korvane.Containers.List.h"
#include "Korvane.Design.Base.h"
#include "Korvane.MembersInfo.h"

namespace Korvane {

class TMemberEditor;
using TMemberEditorClass = TClass;

// Flags read on a member (with inheritance), else on the editor's class.
class DisplayNestedAttribute : public TBasicBooleanAttribute {
  KV_CLASS(DisplayNestedAttribute, TBasicBooleanAttribute)
public:
  using TBasicBooleanAttribute::TBasicBooleanAttribute;
};
class DisplayNestedShortAttribute : public TBasicBooleanAttribute {
  KV_CLASS(DisplayNestedShortAttribute, TBasicBooleanAttribute)
public:
  using TBasicBooleanAttribute::TBasicBooleanAttribute;
};
class HideNestedDefaultAttribute : public TBasicBooleanAttribute {
  KV_CLASS(HideNestedDefaultAttribute, TBasicBooleanAttribute)
public:
  using TBasicBooleanAttribute::TBasicBooleanAttribute;
};

// A member list that editors fill (sub-rows).
using TDynamicMembers = TMembersInfo;

struct TIsDefaultByStrored {
  bool HasStored = false; // the member's stored rule decides for this object
  bool IsDefault = false; // valid with HasStored: the value would not be stored
  bool operator==(const TIsDefaultByStrored&) const = default;
};

struct IMemberEditor : IInterface {
  KV_GUID(IMemberEditor, "{4766F18C-ED42-4B69-B44B-E84B020714FB}")
  virtual TMemberEditor* GetInstance() = 0;
  virtual String GetEditorName() = 0;
  virtual String GetName() = 0;
  virtual String GetDisplayName() = 0;
  virtual Ref<IMemberInfo> GetFirstMember() = 0;
  virtual std::vector<Ref<IMemberInfo>> GetMembers(const TObjectList* AObjects = nullptr) = 0;
  virtual bool GetIsExpandable() = 0;
  virtual bool GetIsReadOnly() = 0;
  virtual bool GetIsSortable() = 0;
  virtual bool GetSubMembers(Ref<IMembersInfo>& AResult, bool APublishedOnly) = 0;
  virtual bool GetIsVisible() = 0;
  virtual Ref<IDesigner> GetDesigner() = 0;
};

class TMemberEditor : public TInterfaced, public IMemberEditor {
  KV_CLASS(TMemberEditor, TInterfaced, IMemberEditor)
public:
  using KV_Constructors = TConstructors<TArgs<TObject*, TMemberEditor*, Ref<IDesigner>, Ref<IMemberInfo>, String>>;

  TMemberEditor(TObject* AOwnerObject, TMemberEditor* AParentEditor, Ref<IDesigner> ADesigner,
                Ref<IMemberInfo> ASharedMember, String AMemberName);

  TMemberEditor* GetInstance() override { return this; }
  virtual std::vector<TIsDefaultByStrored> GetIsDefaultsByStored(const TObjectList* AObjects);
  virtual void Activate() {}
  String GetEditorName() override { return ClassName(); }
  String GetName() override { return FMemberName; }
  String GetDisplayName() override;
  Ref<IMemberInfo> GetFirstMember() override;
  std::vector<Ref<IMemberInfo>> GetMembers(const TObjectList* AObjects = nullptr) override;
  bool GetIsExpandable() override;
  bool GetIsReadOnly() override { return true; }
  bool GetIsSortable() override { return true; }
  bool GetSubMembers(Ref<IMembersInfo>& AResult, bool) override {
    AResult = nullptr;
    return false;
  }
  bool GetIsVisible() override { return true; }
  Ref<IDesigner> GetDesigner() override { return FDesigner; }
  virtual TObject* GetValueForRootInstance(TObject* AObject);
  virtual TObject* GetValueForDirectInstance(TObject* AObject) { return AObject; }
  virtual TObject* GetOwnerObject();
  virtual TObjectList GetOwnerObjects(const TObjectList* AObjects);

  TMemberEditor* ParentEditor() const noexcept { return FParentEditor; }
  // The root objects the editor was made for that still exist (none with an
  // owner object or without a designer).
  TObjectList RootObjects();

protected:
  // The member of AObject this editor edits (see the header comment), or nil.
  Ref<IMemberInfo> FindMember(TObject* AObject);

  Ref<IDesigner> FDesigner;
  String FMemberName;
  Ref<IMemberInfo> FSharedMember;
  TMemberEditor* FParentEditor;
  std::optional<std::vector<Ref<IMemberInfo>>> FMemberInfos;
  bool FHasHosted = false;
  TObject* FOwnerObject;

private:
  class TRoots;
  std::shared_ptr<TRoots> FRoots;
};

// Creates an editor of class AClass (a TMemberEditor descendant).
Ref<IMemberEditor> CreateMemberEditor(TMemberEditorClass AClass, TObject* AOwnerObject, TMemberEditor* AParentEditor,
                                      const Ref<IDesigner>& ADesigner, const Ref<IMemberInfo>& ASharedMember,
                                      const String& AMemberName);

// In a class that adds a second path to IMemberEditor (an interface deriving
// from it): the IMemberEditor operations answer as TMemberEditor's, except
// GetIsReadOnly, which each such class states.
#define KV_MEMBER_EDITOR_FORWARD_                                                                                  \
  ::Korvane::TMemberEditor* GetInstance() override { return this; }                                               \
  ::Korvane::String GetEditorName() override { return TMemberEditor::GetEditorName(); }                          \
  ::Korvane::String GetName() override { return TMemberEditor::GetName(); }                                      \
  ::Korvane::String GetDisplayName() override { return TMemberEditor::GetDisplayName(); }                        \
  ::Korvane::Ref<::Korvane::IMemberInfo> GetFirstMember() override { return TMemberEditor::GetFirstMember(); }   \
  std::vector<::Korvane::Ref<::Korvane::IMemberInfo>> GetMembers(const ::Korvane::TObjectList* AObjects = nullptr) \
      override {                                                                                                   \
    return TMemberEditor::GetMembers(AObjects);                                                                    \
  }                                                                                                                \
  bool GetIsExpandable() override { return TMemberEditor::GetIsExpandable(); }                                   \
  bool GetIsSortable() override { return TMemberEditor::GetIsSortable(); }                                       \
  bool GetSubMembers(::Korvane::Ref<::Korvane::IMembersInfo>& AResult, bool APublishedOnly) override {           \
    return TMemberEditor::GetSubMembers(AResult, APublishedOnly);                                                  \
  }                                                                                                                \
  bool GetIsVisible() override { return TMemberEditor::GetIsVisible(); }                                         \
  ::Korvane::Ref<::Korvane::IDesigner> GetDesigner() override { return TMemberEditor::GetDesigner(); }

// Keeps a member out of the inspector.
class THiddenEditor : public TMemberEditor {
  KV_CLASS(THiddenEditor, TMemberEditor)
public:
  using TMemberEditor::TMemberEditor;
  bool GetIsVisible() override { return false; }
};

struct IMethodEditor : IInterface {
  KV_GUID(IMethodEditor, "{23220D48-3C7D-4E5C-88FD-366BA1761778}")
  virtual String GetFunctionParamString() = 0;
};

// "(A: Integer; B: Integer) : Integer"; "(???)" without parameter information.
class TMethodEditor : public TMemberEditor, public IMethodEditor {
  KV_CLASS(TMethodEditor, TMemberEditor, IMethodEditor)
public:
  using TMemberEditor::TMemberEditor;
  String GetFunctionParamString() override;
};

struct ICategoryEditor : IMemberEditor {
  KV_GUID(ICategoryEditor, "{CEC149D7-4B27-401E-B157-57C5F6A6020F}")
  virtual bool GetImage(CXBitmap& AImage) = 0;
};

// The row of a member category.
class TCategoryEditor : public TMemberEditor, public ICategoryEditor {
  KV_CLASS(TCategoryEditor, TMemberEditor, ICategoryEditor)
public:
  explicit TCategoryEditor(Ref<IMemberCategory> ACategory)
      : TMemberEditor(nullptr, nullptr, nullptr, nullptr, String()), FCategory(std::move(ACategory)) {}
  TMemberEditor* GetInstance() override { return this; }
  String GetEditorName() override { return TMemberEditor::GetEditorName(); }
  String GetName() override { return FCategory->GetName(); }
  String GetDisplayName() override { return TMemberEditor::GetDisplayName(); }
  Ref<IMemberInfo> GetFirstMember() override { return nullptr; }
  std::vector<Ref<IMemberInfo>> GetMembers(const TObjectList* = nullptr) override { return {}; }
  bool GetIsReadOnly() override { return true; }
  bool GetIsSortable() override { return true; }
  bool GetSubMembers(Ref<IMembersInfo>& AResult, bool APublishedOnly) override {
    return TMemberEditor::GetSubMembers(AResult, APublishedOnly);
  }
  bool GetIsVisible() override { return true; }
  Ref<IDesigner> GetDesigner() override { return nullptr; }
  bool GetImage(CXBitmap& AImage) override { return FCategory->GetImage(AImage); }
  bool GetIsExpandable() override { return true; }

private:
  Ref<IMemberCategory> FCategory;
};

struct IEventEditor : IMemberEditor {
  KV_GUID(IEventEditor, "{ECBB1D2A-5804-4DFC-A11E-D580EE06C5EE}")
};

class TEventPropertyEditor : public TMemberEditor, public IEventEditor {
  KV_CLASS(TEventPropertyEditor, TMemberEditor, IEventEditor)
public:
  using TMemberEditor::TMemberEditor;
  KV_MEMBER_EDITOR_FORWARD_
  bool GetIsReadOnly() override { return TMemberEditor::GetIsReadOnly(); }
};

// ---------------------------------------------------------------------------
// Property editors

struct IRefreshMemberNotify : IInterface {
  KV_GUID(IRefreshMemberNotify, "{501FBD6A-83F9-42A8-AE34-90B6B8580982}")
  virtual void RefreshMember() = 0;
};

struct IPropertyEditor : IMemberEditor {
  KV_GUID(IPropertyEditor, "{1AFA6232-8D5F-4394-87F6-339F913128CB}")
  virtual bool GetDisplayNested(String& AText, const TObjectList* AObjects) = 0;
  virtual std::vector<TValue> GetInstanceValues(const TObjectList* AObjects = nullptr) = 0;
  virtual void SetInstanceValues(const TValue& AValue) = 0;
  virtual void SetInstanceValue(TObject* AObject, const TValue& AValue) = 0;
  virtual String GetDisplayValue(const TObjectList* AObjects = nullptr) = 0;
  virtual std::vector<String> GetDisplayValues(const TObjectList* AObjects = nullptr) = 0;
  virtual std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) = 0;
  virtual void SetStringValue(const String& AValue) = 0;
  virtual bool GetIsAllDefault() = 0;
  virtual std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) = 0;
  virtual bool GetIsWriteOnly() = 0;
  virtual bool GetHasDefault() = 0;
  virtual TValue GetDefaultValue() = 0;
  virtual String GetDefaultStringValue() = 0;
  virtual bool GetAutoUpdate() = 0;
  virtual void ResetValue() = 0;
  virtual void AddRefreshNotify(const Ref<IRefreshMemberNotify>& ANotify) = 0;
  virtual void RemoveRefreshNotify(const Ref<IRefreshMemberNotify>& ANotify) = 0;
};

// An editor that drops down a control of its own through the inspector's host.
struct IPropertyEditorHosted : IPropertyEditor {
  KV_GUID(IPropertyEditorHosted, "{F23A51C1-676A-4ED7-B4CE-CA62BC82BDC5}")
  virtual void ShowHosted(const Ref<IPropertyEditorHost>& AHost) = 0;
};

// A list of editors (sub-rows made of editors rather than of members).
struct IPropertyEditors : IArrayList<Ref<IPropertyEditor>> {
  KV_GUID(IPropertyEditors, "{FA942EC0-C37E-4E65-9F67-CB62FF9C5893}")
};

extern template class TArrayList<Ref<IPropertyEditor>, IPropertyEditors>;

class TPropertyEditors : public TArrayList<Ref<IPropertyEditor>, IPropertyEditors> {
  using TBase = TArrayList<Ref<IPropertyEditor>, IPropertyEditors>;
  KV_CLASS(TPropertyEditors, TBase, IPropertyEditors)
public:
  TPropertyEditors() = default;
};

struct ISubPropertyEditors : IInterface {
  KV_GUID(ISubPropertyEditors, "{C7BF70B1-1347-49D7-8F81-7088489919DB}")
  virtual Ref<IPropertyEditors> GetPropertyEditors() = 0;
};

// The text shown for a secret value; its length says nothing of the secret's.
inline constexpr const char* SecretValueMask = "\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF\u25CF";

// Whether AEditor edits a member whose value is a secret (StoredProtectedAttribute).
bool IsSecretMemberEditor(IMemberEditor* AEditor);

class TSinglePropertyEditor : public TMemberEditor, public IPropertyEditor {
  KV_CLASS_CUSTOM_IINTERFACE(TSinglePropertyEditor, TMemberEditor, TVia<IMemberEditor, TMemberEditor>,
                             IPropertyEditor)
public:
  using TMemberEditor::TMemberEditor;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;
  int32_t _AddRef() override { return TMemberEditor::_AddRef(); }
  int32_t _Release() override { return TMemberEditor::_Release(); }
  void AfterConstruction() override;
  KV_MEMBER_EDITOR_FORWARD_

  std::vector<TIsDefaultByStrored> GetIsDefaultsByStored(const TObjectList* AObjects) override;
  bool GetIsReadOnly() override;
  virtual void InitCreate() {}
  bool GetDisplayNested(String& AText, const TObjectList* AObjects) override;
  std::vector<TValue> GetInstanceValues(const TObjectList* AObjects = nullptr) override;
  void SetInstanceValues(const TValue& AValue) override;
  void SetInstanceValue(TObject* AObject, const TValue& AValue) override;
  TValue GetDefaultValue() override;
  String GetDefaultStringValue() override { return ValueText(GetDefaultValue()); }
  bool GetIsAllDefault() override;
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
  bool GetHasDefault() override;
  bool GetIsWriteOnly() override;
  void Modified();
  void BeginModify();
  void EndModify();
  virtual TValue ApplyConstraints(const TValue& AValue) { return AValue; }
  String GetDisplayValue(const TObjectList* AObjects = nullptr) override;
  std::vector<String> GetDisplayValues(const TObjectList* AObjects = nullptr) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
  bool GetAutoUpdate() override { return false; }
  void ResetValue() override;
  void AddRefreshNotify(const Ref<IRefreshMemberNotify>& ANotify) override { FRefreshNotifyList.push_back(ANotify); }
  void RemoveRefreshNotify(const Ref<IRefreshMemberNotify>& ANotify) override;

  Ref<IValueMemberInfo> GetValueMember(TObject* AObject);
  bool GetFirstOwnerInstance(TObject*& AInstance);
  void RefreshView();

  // The text form of a value: empty for an empty value or a nil reference.
  static String ValueText(const TValue& AValue);

protected:
  // The first member, or the set property that owns an element row.
  Ref<IMemberInfo> GetDefiningMember();
  // Writes AValue (constrained) into AObject's member and tells AObject; true
  // when the member asks for a refresh of the inspector.
  bool WriteValue(TObject* AObject, const TValue& AValue);
  // Whether the editor's class itself answers AIID (not through injection).
  bool ClassAnswers(const TGUID& AIID) const { return ClassType()->FindInterface(AIID) != nullptr; }
  // Converts AText to a value of the type of AModel (EDesignPropertyError when it does not convert).
  virtual TValue TextToValue(const String& AText, const TValue& AModel);

private:
  bool QueryInjected(const TGUID& IID, void** Obj);
  std::vector<Ref<IRefreshMemberNotify>> FRefreshNotifyList;
};

// Raises EDesignPropertyError with AMessage.
[[noreturn]] void RaiseDesignError(const String& AMessage);

// ---------------------------------------------------------------------------
// Injected capabilities

// Answers its own interfaces, and passes every other query to its owner editor.
class TInjectedInterface : public TInterfaced {
  KV_CLASS(TInjectedInterface, TInterfaced)
public:
  explicit TInjectedInterface(TSinglePropertyEditor* AOwner) : FOwner(AOwner) {}
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override;

protected:
  Ref<TSinglePropertyEditor> FOwner;
};

class TInjectedPropertyEditorDropDownList : public TInjectedInterface, public IPropertyEditorDropDownStringList {
  KV_CLASS(TInjectedPropertyEditorDropDownList, TInjectedInterface, IPropertyEditorDropDownStringList)
public:
  TInjectedPropertyEditorDropDownList(TSinglePropertyEditor* AOwner, bool ASort)
      : TInjectedInterface(AOwner), FSort(ASort) {}
  void AddValue(const String& AValue, bool AAfter) { (AAfter ? FAfter : FBefore).push_back(AValue); }
  std::vector<String> GetStringListValues() override;

protected:
  virtual std::vector<String> GetValues() { return {}; }
  bool FSort;
  std::vector<String> FBefore, FAfter;
};

// Values from a method of the owner object, called each time the values are
// asked for: a method taking one string list (TStrings) fills a new list,
// freed however the call ends; a method without parameters answers an
// IStringArrayList, an interface answering IList whose elements are objects
// (each stands for the text of its class's first property that carries
// PropertyValueAttribute; elements without one add nothing), a list of texts
// or a string-list object. The values added before and after surround the
// method's. A method of one parameter of another type gives an empty list,
// without the added values; one of more parameters is not called. What the
// method raises reaches the caller.
class TInjectedPropertyEditorDropDownListByMethod : public TInjectedPropertyEditorDropDownList {
  KV_CLASS(TInjectedPropertyEditorDropDownListByMethod, TInjectedPropertyEditorDropDownList)
public:
  TInjectedPropertyEditorDropDownListByMethod(TSinglePropertyEditor* AOwner, TObject* AInstance,
                                              Ref<IMethodInfo> AMethod, bool ASort)
      : TInjectedPropertyEditorDropDownList(AOwner, ASort), FInstance(AInstance), FMethod(std::move(AMethod)) {}
  std::vector<String> GetStringListValues() override;

protected:
  std::vector<String> GetValues() override;

private:
  static bool TakesStrings(const TMethodParameterInfo& AParam);
  TObject* FInstance;
  Ref<IMethodInfo> FMethod;
};

// Categorised values given one by one (no categories, no image): those
// added before the others, the others (none here), those added after; sorted
// by their texts, any case, when asked.
class TInjectedPropertyEditorDropDownCategorizedList : public TInjectedInterface,
                                                       public IPropertyEditorDropDownCategorizedStringList {
  KV_CLASS(TInjectedPropertyEditorDropDownCategorizedList, TInjectedInterface,
           IPropertyEditorDropDownCategorizedStringList)
public:
  TInjectedPropertyEditorDropDownCategorizedList(TSinglePropertyEditor* AOwner, bool ASort)
      : TInjectedInterface(AOwner), FSort(ASort) {}
  void AddValue(const String& AValue, bool AAfter) { (AAfter ? FAfter : FBefore).push_back(AValue); }
  Ref<ICategorizedValueList> GetStringListValues() override;

protected:
  virtual std::vector<TCategorizedValue<String>> GetValues() { return {}; }
  // The order of a sorted list.
  virtual bool Precedes(const String& A, const String& B);
  bool FSort;
  std::vector<String> FBefore, FAfter;
};

// Values from a method of the owner object without parameters that answers a
// categorised list, or an interface answering IList whose elements stand for
// their PropertyValueAttribute texts (no categories, no image); sorted by
// their texts as they stand (letter case counts). A method with parameters is
// not called. What the method raises reaches the caller.
class TInjectedPropertyEditorDropDownCategorizedListByMethod : public TInjectedPropertyEditorDropDownCategorizedList {
  KV_CLASS(TInjectedPropertyEditorDropDownCategorizedListByMethod, TInjectedPropertyEditorDropDownCategorizedList)
public:
  TInjectedPropertyEditorDropDownCategorizedListByMethod(TSinglePropertyEditor* AOwner, TObject* AInstance,
                                                         Ref<IMethodInfo> AMethod, bool ASort)
      : TInjectedPropertyEditorDropDownCategorizedList(AOwner, ASort), FInstance(AInstance),
        FMethod(std::move(AMethod)) {}

protected:
  std::vector<TCategorizedValue<String>> GetValues() override;
  bool Precedes(const String& A, const String& B) override { return A < B; }

private:
  TObject* FInstance;
  Ref<IMethodInfo> FMethod;
};

// A stand-in for the selection dialogs: items, caption, current text, default
// text -> the chosen text, or none when the user cancels.
using TSelectionDialogFunc = std::function<std::optional<String>(
    const std::vector<String>& AItems, const String& ACaption, const String& ACurrent, const String& ADefault)>;
// Installs a stand-in for the selection dialogs (empty: the dialogs); answers the one it replaces.
TSelectionDialogFunc SetSelectionDialogFunc(TSelectionDialogFunc AFunc);

// Picks a value from the owner's list (plain or categorised) and writes it.
class TInjectedPropertyEditorDialog : public TInjectedInterface, public IPropertyEditorDialog {
  KV_CLASS(TInjectedPropertyEditorDialog, TInjectedInterface, IPropertyEditorDialog)
public:
  TInjectedPropertyEditorDialog(TSinglePropertyEditor* AOwner, bool ACategorized)
      : TInjectedInterface(AOwner), FCategorized(ACategorized) {}
  void Execute(const Ref<IInterface>& AOwner) override;

private:
  bool FCategorized;
};

// The categorised form: the tree selection dialog, values under their
// categories, the default text marked, sorted as the member asks.
class TInjectedCategorizedPropertyEditorDialog : public TInjectedPropertyEditorDialog {
  KV_CLASS(TInjectedCategorizedPropertyEditorDialog, TInjectedPropertyEditorDialog)
public:
  explicit TInjectedCategorizedPropertyEditorDialog(TSinglePropertyEditor* AOwner)
      : TInjectedPropertyEditorDialog(AOwner, true) {}
};

// ---------------------------------------------------------------------------
// Element rows

class TNestedValueMemberInfo : public TValueMemberInfo {
  KV_CLASS(TNestedValueMemberInfo, TValueMemberInfo)
public:
  explicit TNestedValueMemberInfo(Ref<IValueMemberInfo> AOwner)
      : TValueMemberInfo(nullptr), FOwner(std::move(AOwner)) {}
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
  TMemberVisibility GetVisibility() override { return FOwner->GetVisibility(); }
  bool GetHasDefault() override { return FOwner->GetHasDefault(); }

protected:
  Ref<IValueMemberInfo> FOwner;
};

#define KV_VALUE_MEMBER_INFO_FORWARD_(Base)                                                                         \
  KV_MEMBER_INFO_FORWARD(Base)                                                                                     \
  void SetFromString(::Korvane::TObject* AInstance, const ::Korvane::String& AText) override {                     \
    Base::SetFromString(AInstance, AText);                                                                         \
  }                                                                                                                \
  bool GetHasDefault() override { return Base::GetHasDefault(); }

struct ISetValueMemberInfo : IValueMemberInfo {
  KV_GUID(ISetValueMemberInfo, "{A941F981-4EDB-47A9-A4AB-2322C0127AFB}")
  virtual Ref<IValueMemberInfo> GetSetMember() = 0;
};

class TSetValueMemberInfo : public TNestedValueMemberInfo, public ISetValueMemberInfo {
  KV_CLASS(TSetValueMemberInfo, TNestedValueMemberInfo, ISetValueMemberInfo)
public:
  TSetValueMemberInfo(String AName, Ref<IValueMemberInfo> AOwner, int32_t ABit)
      : TNestedValueMemberInfo(std::move(AOwner)), FName(std::move(AName)), FBit(ABit) {}
  KV_VALUE_MEMBER_INFO_FORWARD_(TNestedValueMemberInfo)
  TValue GetValue(TObject* AInstance) override;
  void SetValue(TObject* AInstance, const TValue& AValue) override;
  TValue GetDefault(TObject* AInstance) override;
  bool GetIsDefault(TObject* AInstance, bool AByStored) override;
  Ref<IValueMemberInfo> GetSetMember() override { return FOwner; }

protected:
  const TTypeInfo* GetMemberType() override { return ::Korvane::TypeInfo<bool>(); }
  String GetMemberName() override { return FName; }

private:
  String FName;
  int32_t FBit;
};

struct IVariantTypeMemberInfo : IValueMemberInfo {
  KV_GUID(IVariantTypeMemberInfo, "{D0555EA1-2B8A-4EDF-88BE-65AEBB5E6EF3}")
};

class TVariantTypeMember : public TNestedValueMemberInfo, public IVariantTypeMemberInfo {
  KV_CLASS(TVariantTypeMember, TNestedValueMemberInfo, IVariantTypeMemberInfo)
public:
  using TNestedValueMemberInfo::TNestedValueMemberInfo;
  KV_VALUE_MEMBER_INFO_FORWARD_(TNestedValueMemberInfo)
  TValue GetValue(TObject* AInstance) override;
  void SetValue(TObject* AInstance, const TValue& AValue) override;
  TValue GetDefault(TObject* AInstance) override;
  bool GetIsDefault(TObject* AInstance, bool AByStored) override;

protected:
  const TTypeInfo* GetMemberType() override { return ::Korvane::TypeInfo<uint16_t>(); }
  String GetMemberName() override { return "Type"; }
};

} // namespace Korvane
