#include "Korvane.Design.Editors.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Korvane.Design.ListSelectDialog.h"
#include "Korvane.Design.TreeSelectDialog.h"
#include "Korvane.DataProtection.h"
#include "Korvane.PersistentDestruction.h"
#include "RZPropertyChangeScope.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

namespace Korvane {

template class TArrayList<Ref<IPropertyEditor>, IPropertyEditors>;
KV_CLASS_IMPL(TPropertyEditors)
KV_CLASS_IMPL(DisplayNestedAttribute)
KV_CLASS_IMPL(DisplayNestedShortAttribute)
KV_CLASS_IMPL(HideNestedDefaultAttribute)
KV_CLASS_IMPL(TMemberEditor)
KV_CLASS_IMPL(THiddenEditor)
KV_CLASS_IMPL(TMethodEditor)
KV_CLASS_IMPL(TCategoryEditor)
KV_CLASS_IMPL(TEventPropertyEditor)
KV_CLASS_IMPL(TSinglePropertyEditor)
KV_CLASS_IMPL(TInjectedInterface)
KV_CLASS_IMPL(TInjectedPropertyEditorDropDownList)
KV_CLASS_IMPL(TInjectedPropertyEditorDropDownListByMethod)
KV_CLASS_IMPL(TInjectedPropertyEditorDropDownCategorizedList)
KV_CLASS_IMPL(TInjectedPropertyEditorDropDownCategorizedListByMethod)
KV_CLASS_IMPL(TInjectedPropertyEditorDialog)
KV_CLASS_IMPL(TInjectedCategorizedPropertyEditorDialog)
KV_CLASS_IMPL(TNestedValueMemberInfo)
KV_CLASS_IMPL(TSetValueMemberInfo)
KV_CLASS_IMPL(TVariantTypeMember)

void RaiseDesignError(const String& AMessage) { throw EDesignPropertyError(AMessage); }

// ---------------------------------------------------------------------------
// TMemberEditor

// The designer's root selection an editor was made for. A freed persistent
// among them is marked as it goes (told on the thread that frees it); an
// object that is no persistent cannot be watched and counts only while the
// designer still selects it.
class TMemberEditor::TRoots {
public:
  TRoots(const IDesigner* ADesigner, TObjectList AObjects)
      : FDesigner(ADesigner), FObjects(std::move(AObjects)), FGone(new std::atomic<bool>[FObjects.size()]) {
    for (size_t i = 0; i < FObjects.size(); ++i) FGone[i] = false;
    FListener = Ref<IPersistentDestructionNotify>(TPersistentDestructionAdapter::Create([this](TPersistent* A) {
      for (size_t i = 0; i < FObjects.size(); ++i)
        if (FObjects[i] == A) FGone[i] = true;
    }));
    if (!FObjects.empty()) RegisterPersistentDestroy(FListener);
  }
  ~TRoots() { UnregisterPersistentDestroy(FListener); }
  TRoots(const TRoots&) = delete;
  TRoots& operator=(const TRoots&) = delete;

  TObjectList Live(const Ref<IDesigner>& ADesigner) const {
    TObjectList live;
    std::optional<TObjectList> selected;
    for (size_t i = 0; i < FObjects.size(); ++i) {
      if (FGone[i]) continue;
      if (!dynamic_cast<TPersistent*>(FObjects[i])) {
        if (!selected) selected = ADesigner ? ADesigner->GetRootSelection() : TObjectList();
        if (std::find(selected->begin(), selected->end(), FObjects[i]) == selected->end()) continue;
      }
      live.push_back(FObjects[i]);
    }
    return live;
  }
  // Whether these are AObjects of ADesigner, none of them freed.
  bool Are(const IDesigner* ADesigner, const TObjectList& AObjects) const {
    if (ADesigner != FDesigner || AObjects != FObjects) return false;
    for (size_t i = 0; i < FObjects.size(); ++i)
      if (FGone[i]) return false;
    return true;
  }

private:
  const IDesigner* FDesigner; // identity only
  const TObjectList FObjects;
  std::unique_ptr<std::atomic<bool>[]> FGone;
  Ref<IPersistentDestructionNotify> FListener;
};

TMemberEditor::TMemberEditor(TObject* AOwnerObject, TMemberEditor* AParentEditor, Ref<IDesigner> ADesigner,
                             Ref<IMemberInfo> ASharedMember, String AMemberName)
    : FDesigner(std::move(ADesigner)), FMemberName(std::move(AMemberName)), FSharedMember(std::move(ASharedMember)),
      FParentEditor(AParentEditor), FOwnerObject(AOwnerObject) {
  if (FOwnerObject || !FDesigner) return;
  if (FParentEditor && FParentEditor->FDesigner == FDesigner) {
    FRoots = FParentEditor->FRoots;
    return;
  }
  // The rows of one population are made for one selection: they share one
  // set of roots (one destruction listener), the last one made.
  static std::weak_ptr<TRoots> last;
  const TObjectList roots = FDesigner->GetRootSelection();
  FRoots = last.lock();
  if (!FRoots || !FRoots->Are(FDesigner.Get(), roots)) {
    FRoots = std::make_shared<TRoots>(FDesigner.Get(), roots);
    last = FRoots;
  }
}

TObjectList TMemberEditor::RootObjects() { return FRoots ? FRoots->Live(FDesigner) : TObjectList(); }

Ref<IMemberEditor> CreateMemberEditor(TMemberEditorClass AClass, TObject* AOwnerObject, TMemberEditor* AParentEditor,
                                      const Ref<IDesigner>& ADesigner, const Ref<IMemberInfo>& ASharedMember,
                                      const String& AMemberName) {
  TObject* obj = AClass->CreateInstance<TObject*, TMemberEditor*, Ref<IDesigner>, Ref<IMemberInfo>, String>(
      AOwnerObject, AParentEditor, ADesigner, ASharedMember, AMemberName);
  return Ref<IMemberEditor>(static_cast<TMemberEditor*>(obj));
}

std::vector<TIsDefaultByStrored> TMemberEditor::GetIsDefaultsByStored(const TObjectList* AObjects) {
  size_t n = AObjects ? AObjects->size() : RootObjects().size();
  return std::vector<TIsDefaultByStrored>(n);
}

String TMemberEditor::GetDisplayName() {
  if (FMemberName.empty()) return GetName();
  Ref<IMemberInfo> m = GetFirstMember();
  for (TCustomAttribute* a : m->GetMemberAccessAttributes())
    if (auto* name = dynamic_cast<NameAttribute*>(a)) return name->Name();
  return m->GetDisplayName();
}

Ref<IMemberInfo> TMemberEditor::GetFirstMember() {
  std::vector<Ref<IMemberInfo>> members = GetMembers();
  if (members.empty()) throw EListError("List index out of bounds (0)");
  return members.front();
}

Ref<IMemberInfo> TMemberEditor::FindMember(TObject* AObject) {
  if (FSharedMember) return FSharedMember;
  if (!AObject) return nullptr;
  if (Ref<IClassTypeInfo> type = TRttiObjectHelper::TypeInfo(AObject)) {
    if (Ref<IPropertyInfo> p = type->GetProperty(FMemberName)) return p;
    for (const Ref<IFieldInfo>& f : type->GetFields())
      if (SameText(f->GetName(), FMemberName)) return f;
    if (Ref<IMethodInfo> m = type->GetMethod(FMemberName)) return m;
  }
  if (FParentEditor && !FMemberName.empty()) {
    Ref<IMembersInfo> subs;
    if (FParentEditor->GetSubMembers(subs, false) && subs)
      for (int32_t i = 0; i < subs->GetCount(); ++i)
        if (subs->GetItem(i)->GetSaveName() == FMemberName) return subs->GetItem(i);
  }
  return nullptr;
}

std::vector<Ref<IMemberInfo>> TMemberEditor::GetMembers(const TObjectList* AObjects) {
  // Only the editor's own objects are cached: another list may hold other classes.
  if (!AObjects && FMemberInfos) return *FMemberInfos;
  std::vector<Ref<IMemberInfo>> result;
  if (FSharedMember) {
    result.push_back(FSharedMember);
  } else {
    for (TObject* o : GetOwnerObjects(AObjects))
      if (Ref<IMemberInfo> m = FindMember(o)) result.push_back(m);
  }
  if (!AObjects) FMemberInfos = result;
  return result;
}

bool TMemberEditor::GetIsExpandable() {
  void* p = nullptr;
  if (const_cast<TMemberEditor*>(this)->QueryInterface(ISubPropertyEditors::IID, &p) != S_OK) return false;
  static_cast<IInterface*>(p)->_Release();
  return true;
}

TObject* TMemberEditor::GetValueForRootInstance(TObject* AObject) {
  return FParentEditor ? FParentEditor->GetValueForRootInstance(AObject) : GetValueForDirectInstance(AObject);
}

TObject* TMemberEditor::GetOwnerObject() {
  if (FOwnerObject) return FOwnerObject;
  if (FParentEditor) {
    auto* parent = dynamic_cast<TSinglePropertyEditor*>(FParentEditor);
    if (!parent) throw EInvalidCast();
    std::vector<TValue> values = parent->GetInstanceValues();
    return values.empty() ? nullptr : values.front().AsObject();
  }
  TObjectList sel = RootObjects();
  return sel.empty() ? nullptr : sel.front();
}

TObjectList TMemberEditor::GetOwnerObjects(const TObjectList* AObjects) {
  if (AObjects) return *AObjects;
  if (FOwnerObject) return {FOwnerObject};
  TObjectList sel = RootObjects();
  if (FParentEditor)
    for (TObject*& o : sel) o = FParentEditor->GetValueForRootInstance(o);
  return sel;
}

String TMethodEditor::GetFunctionParamString() {
  Ref<IMethodInfo> m = GetFirstMember().Query<IMethodInfo>();
  if (!m || !m->GetHasExtendedInfo()) return "(\?\?\?)";
  String text = "(";
  bool first = true;
  for (const TMethodParameterInfo& p : m->GetParameters()) {
    if (!first) text += "; ";
    first = false;
    text += p.Name + ": " + (p.ParamType ? p.ParamType->GetName() : String("?"));
  }
  text += ")";
  if (m->GetMethodKind() == mkFunction && m->GetReturnType()) text += " : " + m->GetReturnType()->GetName();
  return text;
}

// ---------------------------------------------------------------------------
// TSinglePropertyEditor

void TSinglePropertyEditor::AfterConstruction() {
  TMemberEditor::AfterConstruction();
  InitCreate();
}

String TSinglePropertyEditor::ValueText(const TValue& AValue) {
  if (!AValue.TypeInfo() || AValue.IsEmpty()) return String();
  return AValue.ToString();
}

Ref<IValueMemberInfo> TSinglePropertyEditor::GetValueMember(TObject* AObject) {
  Ref<IMemberInfo> m = FindMember(AObject);
  if (!m) return nullptr;
  Ref<IValueMemberInfo> v = m.Query<IValueMemberInfo>();
  if (!v) throw EInvalidCast();
  return v;
}

bool TSinglePropertyEditor::GetFirstOwnerInstance(TObject*& AInstance) {
  AInstance = nullptr;
  if (FOwnerObject) {
    AInstance = FOwnerObject;
    return true;
  }
  TObjectList roots = RootObjects();
  if (roots.empty()) return false;
  AInstance = FParentEditor ? FParentEditor->GetValueForRootInstance(roots.front()) : roots.front();
  return AInstance != nullptr;
}

std::vector<TValue> TSinglePropertyEditor::GetInstanceValues(const TObjectList* AObjects) {
  std::vector<TValue> values;
  auto read = [&](TObject* o) {
    Ref<IValueMemberInfo> m = o ? GetValueMember(o) : nullptr;
    values.push_back(m ? m->GetValue(o) : TValue());
  };
  if (AObjects) {
    for (TObject* o : *AObjects) read(o);
  } else if (FOwnerObject) {
    read(FOwnerObject);
  } else {
    for (TObject* o : RootObjects()) read(FParentEditor ? FParentEditor->GetValueForRootInstance(o) : o);
  }
  return values;
}

namespace {
// Tells AObject that a property of it changed, so the component reacts at once.
void TellChanged(TObject* AObject) {
  Ref<ILockItem> lockItem;
  if (Supports<ILockItem>(AObject, lockItem))
    if (Ref<IChangeNotifyLock> lock = lockItem->GetLock()) lock->ChangeNotify();
}
} // namespace

bool TSinglePropertyEditor::WriteValue(TObject* AObject, const TValue& AValue) {
  Ref<IValueMemberInfo> m = GetValueMember(AObject);
  if (!m) return false;
  {
    // One edit to the property-change observers however much the setter does
    // (a setter that parts several wires is one diagram undo step).
    const TPropertyChangeScope scope;
    m->SetValue(AObject, ApplyConstraints(AValue));
  }
  TellChanged(AObject);
  return m->HasCustomAttribute(RefreshPropertiesAttribute::ClassInfo(), true);
}

void TSinglePropertyEditor::SetInstanceValues(const TValue& AValue) {
  if (FOwnerObject) {
    const bool refresh = WriteValue(FOwnerObject, AValue);
    if (FDesigner) {
      FDesigner->ModifiedObjects({FOwnerObject});
      if (refresh) FDesigner->ResetObjectInspector();
    }
    return;
  }
  if (!FDesigner) return;
  // All or nothing: when a write raises, the objects written before it get
  // their values back (newest first) and the error goes to the caller.
  struct TUndo {
    TObject* Target;
    Ref<IValueMemberInfo> Member;
    TValue Old;
  };
  std::vector<TUndo> undo;
  TObjectList targets;
  bool written = false, refresh = false;
  try {
    for (TObject* o : RootObjects()) {
      TObject* target = FParentEditor ? FParentEditor->GetValueForRootInstance(o) : o;
      if (!target) continue;
      Ref<IValueMemberInfo> m = GetValueMember(target);
      Ref<ISinglePropertyInfo> p = m.Query<ISinglePropertyInfo>();
      if (m && (!p || p->IsReadable())) undo.push_back({target, m, m->GetValue(target)});
      targets.push_back(target);
      refresh = WriteValue(target, AValue) || refresh;
      written = true;
    }
  } catch (...) {
    // The entry of the object that raised is restored too: it may have changed before raising.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
      try {
        it->Member->SetValue(it->Target, it->Old);
        TellChanged(it->Target);
      } catch (const Exception&) {
        // Restoring the others goes on; the first error is the one reported.
      }
    }
    throw;
  }
  if (written) {
    FDesigner->ModifiedObjects(targets);
    if (refresh) FDesigner->ResetObjectInspector();
  }
}

void TSinglePropertyEditor::SetInstanceValue(TObject* AObject, const TValue& AValue) {
  TObject* target;
  if (FOwnerObject) {
    if (AObject != FOwnerObject) return;
    target = FOwnerObject;
  } else {
    target = FParentEditor ? FParentEditor->GetValueForRootInstance(AObject) : AObject;
  }
  if (!target) return;
  const bool refresh = WriteValue(target, AValue);
  if (FDesigner) {
    FDesigner->ModifiedObjects({target});
    if (refresh) FDesigner->ResetObjectInspector();
  }
}

Ref<IMemberInfo> TSinglePropertyEditor::GetDefiningMember() {
  Ref<IMemberInfo> m = GetFirstMember();
  if (Ref<ISetValueMemberInfo> element = m.Query<ISetValueMemberInfo>()) return element->GetSetMember();
  return m;
}

TValue TSinglePropertyEditor::GetDefaultValue() {
  TObject* instance;
  if (!GetFirstOwnerInstance(instance)) return TValue();
  Ref<IValueMemberInfo> m = GetFirstMember().Query<IValueMemberInfo>();
  return m ? m->GetDefault(instance) : TValue();
}

bool TSinglePropertyEditor::GetIsAllDefault() {
  for (bool d : GetIsDefaults()) // std::vector<bool> yields proxies
    if (!d) return false;
  return true;
}

std::vector<bool> TSinglePropertyEditor::GetIsDefaults(const TObjectList* AObjects) {
  std::vector<bool> result;
  try {
    for (TObject* o : GetOwnerObjects(AObjects)) {
      Ref<IValueMemberInfo> m = GetValueMember(o);
      if (!m) break;
      result.push_back(m->GetIsDefault(o, true));
    }
  } catch (const Exception&) {
  }
  return result;
}

std::vector<TIsDefaultByStrored> TSinglePropertyEditor::GetIsDefaultsByStored(const TObjectList* AObjects) {
  std::vector<TIsDefaultByStrored> result;
  Ref<ISinglePropertyInfo> p = GetFirstMember().Query<ISinglePropertyInfo>();
  for (TObject* o : GetOwnerObjects(AObjects)) {
    if (o && p && p->HasStored())
      result.push_back({true, !p->IsStored(o)});
    else
      result.push_back({});
  }
  return result;
}

bool TSinglePropertyEditor::GetHasDefault() {
  Ref<IMemberInfo> m = GetDefiningMember();
  Ref<IValueMemberInfo> v = m.Query<IValueMemberInfo>();
  return m.Query<ISinglePropertyInfo>() && v && v->GetHasDefault();
}

bool TSinglePropertyEditor::GetIsReadOnly() {
  if (GetClassTypeInfo(ClassType())->HasClassAttribute(ReadOnlyAttribute::ClassInfo(), true)) return true;
  Ref<IMemberInfo> m = GetDefiningMember();
  if (m->HasCustomAttribute(ReadOnlyAttribute::ClassInfo(), false)) return true;
  Ref<ISinglePropertyInfo> p = m.Query<ISinglePropertyInfo>();
  return !p || !p->IsWritable();
}

bool TSinglePropertyEditor::GetIsWriteOnly() {
  Ref<ISinglePropertyInfo> p = GetDefiningMember().Query<ISinglePropertyInfo>();
  return !p || !p->IsReadable();
}

void TSinglePropertyEditor::Modified() {
  if (FDesigner) FDesigner->Modified();
}
void TSinglePropertyEditor::BeginModify() {
  if (FDesigner) FDesigner->BeginModify();
}
void TSinglePropertyEditor::EndModify() {
  if (FDesigner) FDesigner->EndModify();
}

String TSinglePropertyEditor::GetDisplayValue(const TObjectList* AObjects) {
  std::vector<String> texts = GetDisplayValues(AObjects);
  if (texts.empty()) return String();
  if (std::all_of(texts.begin(), texts.end(), [&](const String& t) { return t == texts.front(); }))
    return texts.front();
  String joined;
  for (size_t i = 0; i < texts.size(); ++i) joined += (i ? ";" : "") + texts[i];
  return joined;
}

bool IsSecretMemberEditor(IMemberEditor* AEditor) {
  Ref<IMemberInfo> member = AEditor ? AEditor->GetFirstMember() : nullptr;
  return member && member->HasCustomAttribute(StoredProtectedAttribute::ClassInfo(), true);
}

std::vector<String> TSinglePropertyEditor::GetDisplayValues(const TObjectList* AObjects) {
  std::vector<String> texts = GetStringValues(AObjects);
  if (IsSecretMemberEditor(static_cast<TMemberEditor*>(this)))
    for (String& text : texts)
      if (!text.empty()) text = SecretValueMask;
  return texts;
}

std::vector<String> TSinglePropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects)) texts.push_back(ValueText(v));
  return texts;
}

TValue TSinglePropertyEditor::TextToValue(const String& AText, const TValue& AModel) {
  const TTypeInfo* type = AModel.TypeInfo();
  if (!type) type = GetFirstMember()->GetTypeInfo()->GetHandle();
  TValue result;
  bool converted = false;
  try {
    converted = TValueHelper::FromString(AText, type, result);
  } catch (const Exception&) {
    converted = false;
  }
  if (!converted) RaiseDesignError("Invalid property value");
  return result;
}

void TSinglePropertyEditor::SetStringValue(const String& AValue) {
  if (GetFirstMember()->HasCustomAttribute(PropertyFixedListDesignAttribute::ClassInfo(), true)) {
    Ref<IPropertyEditorDropDownStringList> list;
    if (Supports<IPropertyEditorDropDownStringList>(static_cast<TMemberEditor*>(this), list)) {
      std::vector<String> values = list->GetStringListValues();
      if (std::find(values.begin(), values.end(), AValue) == values.end()) return;
    }
  }
  std::vector<TValue> values = GetInstanceValues();
  if (values.empty()) return;
  SetInstanceValues(TextToValue(AValue, values.front()));
}

void TSinglePropertyEditor::ResetValue() {
  if (GetDefiningMember().Query<ISinglePropertyInfo>()) SetInstanceValues(GetDefaultValue());
}

void TSinglePropertyEditor::RemoveRefreshNotify(const Ref<IRefreshMemberNotify>& ANotify) {
  auto it = std::find(FRefreshNotifyList.begin(), FRefreshNotifyList.end(), ANotify);
  if (it != FRefreshNotifyList.end()) FRefreshNotifyList.erase(it);
}

void TSinglePropertyEditor::RefreshView() {
  const std::vector<Ref<IRefreshMemberNotify>> list = FRefreshNotifyList;
  for (const Ref<IRefreshMemberNotify>& n : list) n->RefreshMember();
}

bool TSinglePropertyEditor::GetDisplayNested(String& AText, const TObjectList* AObjects) {
  Ref<IMemberInfo> m = GetFirstMember();
  Ref<IClassTypeInfo> editorType = GetClassTypeInfo(ClassType());
  auto flag = [&](TClass AAttribute, bool ADefault) {
    TCustomAttribute* a = nullptr;
    if (m->GetCustomAttribute(AAttribute, a, true)) return static_cast<TBasicBooleanAttribute*>(a)->Value();
    if (TCustomAttribute* c = editorType->GetClassAttribute(AAttribute, true))
      return static_cast<TBasicBooleanAttribute*>(c)->Value();
    return ADefault;
  };
  const bool shortForm = flag(DisplayNestedShortAttribute::ClassInfo(), false);
  const bool hideDefault = flag(HideNestedDefaultAttribute::ClassInfo(), false);
  const bool show = flag(DisplayNestedAttribute::ClassInfo(), m->GetVisibility() == mvPublished);
  AText.clear();
  if (hideDefault && GetIsAllDefault()) return false;
  AText = shortForm ? GetDisplayValue(AObjects) : GetName() + "=" + GetDisplayValue(AObjects);
  return show;
}

// Capabilities answered for the member's attributes (see the header comment).
bool TSinglePropertyEditor::QueryInjected(const TGUID& IID, void** Obj) {
  const bool wantsList = IID == IPropertyEditorDropDownStringList::IID;
  const bool wantsCategorized = IID == IPropertyEditorDropDownCategorizedStringList::IID;
  const bool wantsDialog = IID == IPropertyEditorDialog::IID;
  if (!wantsList && !wantsCategorized && !wantsDialog) return false;
  std::vector<Ref<IMemberInfo>> members = GetMembers();
  if (members.empty()) return false;
  Ref<IMemberInfo> m = members.front();
  const bool sort = m->HasCustomAttribute(PropertySortListDesignAttribute::ClassInfo(), false);
  auto answer = [&](IInterface* AObject) {
    Ref<IInterface> keep(AObject);
    return AObject->QueryInterface(IID, Obj) == S_OK;
  };
  // Fixed values: the member's, then its type's (by a method: the type's only when the member has none).
  auto addFixed = [&](auto* AList, bool AOneSource) {
    std::vector<TCustomAttribute*> use = m->GetCustomAttributes(PropertyListDesignValueAttribute::ClassInfo());
    if (!AOneSource || use.empty())
      if (Ref<ITypeInfo> t = m->GetTypeInfo())
        for (TCustomAttribute* a : t->GetCustomAttributes(PropertyListDesignValueAttribute::ClassInfo())) use.push_back(a);
    for (TCustomAttribute* a : use) {
      auto* value = static_cast<PropertyListDesignValueAttribute*>(a);
      AList->AddValue(value->Value(), value->After());
    }
    return !use.empty();
  };
  // 1. A list filled by the owner's associated method.
  if ((wantsList || wantsCategorized) && m->HasCustomAttribute(DesignAssociationAttribute::ClassInfo(), false)) {
    TObject* owner = GetOwnerObject();
    if (owner) {
      TClass key = m->GetAttribute<DesignAssociationAttribute>()->Value();
      for (const Ref<IMethodInfo>& method : TRttiObjectHelper::TypeInfo(owner)->GetMethods()) {
        auto* assoc = method->GetAttribute<PropertyListDesignAssociationAttribute>();
        if (!assoc || assoc->Value() != key) continue;
        Ref<ITypeInfo> result = method->GetReturnType();
        const bool categorized =
            result && result->GetKind() == tkInterface &&
            [&] {
              Ref<IInterfaceTypeInfo> i = result.Query<IInterfaceTypeInfo>();
              return i && i->GetHasGUID() && i->GetGUID() == ICategorizedValueList::IID;
            }();
        if (wantsList && !categorized) {
          auto* list = TInjectedPropertyEditorDropDownListByMethod::Create(this, owner, method, sort);
          addFixed(list, true);
          return answer(static_cast<IPropertyEditorDropDownStringList*>(list));
        }
        if (wantsCategorized && categorized) {
          auto* list = TInjectedPropertyEditorDropDownCategorizedListByMethod::Create(this, owner, method, sort);
          addFixed(list, true);
          return answer(static_cast<IPropertyEditorDropDownCategorizedStringList*>(list));
        }
        // A method of the other kind is passed over.
      }
    }
  }
  // 2. The fixed values as a list.
  if (wantsList) {
    auto* list = TInjectedPropertyEditorDropDownList::Create(this, sort);
    Ref<IPropertyEditorDropDownStringList> keep(list);
    if (addFixed(list, false)) return answer(static_cast<IPropertyEditorDropDownStringList*>(list));
    return false;
  }
  // 3. A dialog that picks from the editor's list.
  if (wantsDialog) {
    Ref<IOptionalPropertyEditorDropDownList> optional;
    if (Supports<IOptionalPropertyEditorDropDownList>(static_cast<TMemberEditor*>(this), optional) &&
        !optional->GetDropDownListAvailable())
      return false;
    if (Supports<IPropertyEditorDropDownStringList>(static_cast<TMemberEditor*>(this)))
      return answer(static_cast<IPropertyEditorDialog*>(TInjectedPropertyEditorDialog::Create(this, false)));
    if (Supports<IPropertyEditorDropDownCategorizedStringList>(static_cast<TMemberEditor*>(this)))
      return answer(static_cast<IPropertyEditorDialog*>(TInjectedCategorizedPropertyEditorDialog::Create(this)));
  }
  return false;
}

HRESULT TSinglePropertyEditor::QueryInterface(const TGUID& IID, void** Obj) {
  if (!ClassAnswers(IID)) {
    try {
      if (QueryInjected(IID, Obj)) return S_OK;
    } catch (const Exception&) {
    }
  }
  return TMemberEditor::QueryInterface(IID, Obj);
}

// ---------------------------------------------------------------------------
// Injected capabilities

HRESULT TInjectedInterface::QueryInterface(const TGUID& IID, void** Obj) {
  if (TInterfaced::QueryInterface(IID, Obj) == S_OK) return S_OK;
  return FOwner->QueryInterface(IID, Obj);
}

static std::vector<String> SortedIf(std::vector<String> AValues, bool ASort) {
  if (ASort) std::stable_sort(AValues.begin(), AValues.end());
  return AValues;
}

std::vector<String> TInjectedPropertyEditorDropDownList::GetStringListValues() {
  std::vector<String> result = FBefore;
  std::vector<String> values = GetValues();
  result.insert(result.end(), values.begin(), values.end());
  result.insert(result.end(), FAfter.begin(), FAfter.end());
  return SortedIf(std::move(result), FSort);
}

namespace {

// The text an element stands for: the value of the first property of its
// class that carries PropertyValueAttribute. Only objects qualify: records
// publish no properties.
bool ElementText(const TValue& AElement, String& AText) {
  if (AElement.Kind() != tkClass) return false;
  TObject* object = AElement.AsObject();
  if (!object) return false;
  Ref<IClassTypeInfo> type = TRttiObjectHelper::TypeInfo(object);
  if (!type) return false;
  for (const Ref<IPropertyInfo>& p : type->GetProperties()) {
    if (!p->HasCustomAttribute(PropertyValueAttribute::ClassInfo(), false)) continue;
    Ref<IValueMemberInfo> value = p.Query<IValueMemberInfo>();
    if (!value) return false;
    AText = TSinglePropertyEditor::ValueText(value->GetValue(object));
    return true;
  }
  return false;
}

// The texts of the elements of an interface result that answers IList, in
// order; false when the result is no such interface.
bool ElementTexts(const TValue& AResult, std::vector<String>& ATexts) {
  if (AResult.Kind() != tkInterface || AResult.IsEmpty()) return false;
  Ref<IList> list = AResult.AsInterface().Query<IList>();
  if (!list) return false;
  Ref<IEnumerator<TValue>> e = list->GetValueEnumerator();
  String text;
  while (e->MoveNext())
    if (ElementText(e->Current(), text)) ATexts.push_back(text);
  return true;
}

// Whether the value's type is the interface I by name.
template <class I> bool HoldsInterfaceNamed(const TValue& AValue) {
  return AValue.Kind() == tkInterface && AValue.TypeInfo()->Name() == TypeInfo<Ref<I>>()->Name();
}

} // namespace

std::vector<String> TInjectedPropertyEditorDropDownListByMethod::GetStringListValues() {
  const std::vector<TMethodParameterInfo> params = FMethod->GetParameters();
  // A method of one parameter that is not a string list gives nothing at all.
  if (params.size() == 1 && !TakesStrings(params[0])) return {};
  return TInjectedPropertyEditorDropDownList::GetStringListValues();
}

bool TInjectedPropertyEditorDropDownListByMethod::TakesStrings(const TMethodParameterInfo& AParam) {
  if (!AParam.ParamType || AParam.ParamType->GetKind() != tkClass) return false;
  Ref<IClassTypeInfo> type = AParam.ParamType.Query<IClassTypeInfo>();
  // The method is handed a TStringList: its parameter must take one.
  return type && TStringList::ClassInfo()->InheritsFrom(type->GetClass()) &&
         type->GetClass()->InheritsFrom(TStrings::ClassInfo());
}

std::vector<String> TInjectedPropertyEditorDropDownListByMethod::GetValues() {
  std::vector<String> values;
  const std::vector<TMethodParameterInfo> params = FMethod->GetParameters();
  if (params.size() == 1) {
    if (!TakesStrings(params[0])) return values;
    TOwnedObject<TStringList> lines(TStringList::Create()); // freed however the call ends
    const TValue arg = TValue::From(static_cast<TStrings*>(lines.get()));
    FMethod->Invoke(FInstance, std::span<const TValue>(&arg, 1));
    for (int32_t i = 0; i < lines->Count(); ++i) values.push_back(lines->Strings(i));
  } else if (params.empty()) {
    const TValue result = FMethod->Invoke(FInstance, {});
    std::vector<String> list;
    if (HoldsInterfaceNamed<IStringArrayList>(result)) {
      // Raises the invalid cast when the value is not that list after all.
      Ref<IStringArrayList> strings = result.AsType<Ref<IStringArrayList>>();
      for (int32_t i = 0; strings && i < strings->GetCount(); ++i) values.push_back(strings->GetItem(i));
    } else if (ElementTexts(result, values)) {
    } else if (result.TryAsType(list)) {
      values = list;
    } else if (result.Kind() == tkClass) {
      if (auto* strings = dynamic_cast<TStrings*>(result.AsObject()))
        for (int32_t i = 0; i < strings->Count(); ++i) values.push_back(strings->Strings(i));
    }
  }
  return values;
}

Ref<ICategorizedValueList> TInjectedPropertyEditorDropDownCategorizedList::GetStringListValues() {
  std::vector<TCategorizedValue<String>> items;
  for (const String& s : FBefore) items.push_back({s, {}});
  std::vector<TCategorizedValue<String>> values = GetValues();
  items.insert(items.end(), values.begin(), values.end());
  for (const String& s : FAfter) items.push_back({s, {}});
  if (FSort)
    std::stable_sort(items.begin(), items.end(), [this](const TCategorizedValue<String>& A,
                                                        const TCategorizedValue<String>& B) {
      return Precedes(A.Value, B.Value);
    });
  Ref<ICategorizedValueList> result(TCategorizedValueList::Create());
  for (const TCategorizedValue<String>& v : items) result->Add(v);
  return result;
}

bool TInjectedPropertyEditorDropDownCategorizedList::Precedes(const String& A, const String& B) {
  return CompareText(A, B) < 0;
}

std::vector<TCategorizedValue<String>> TInjectedPropertyEditorDropDownCategorizedListByMethod::GetValues() {
  std::vector<TCategorizedValue<String>> values;
  if (!FMethod->GetParameters().empty()) return values;
  const TValue result = FMethod->Invoke(FInstance, {});
  std::vector<String> texts;
  if (HoldsInterfaceNamed<ICategorizedValueList>(result)) {
    Ref<ICategorizedValueList> list = result.AsType<Ref<ICategorizedValueList>>();
    for (int32_t i = 0; list && i < list->GetCount(); ++i) values.push_back(list->GetItem(i));
  } else if (ElementTexts(result, texts)) {
    for (String& t : texts) values.push_back({std::move(t), {}});
  }
  return values;
}

// Empty: the list and tree dialogs.
static TSelectionDialogFunc& SelectionDialog() {
  static TSelectionDialogFunc func;
  return func;
}

TSelectionDialogFunc SetSelectionDialogFunc(TSelectionDialogFunc AFunc) {
  TSelectionDialogFunc old = std::move(SelectionDialog());
  SelectionDialog() = std::move(AFunc);
  return old;
}

void TInjectedPropertyEditorDialog::Execute(const Ref<IInterface>&) {
  TMemberEditor* asEditor = FOwner.Get();
  Ref<IPropertyEditorDropDownCategorizedStringList> tree;
  Ref<IPropertyEditorDropDownStringList> list;
  if (FCategorized ? !Supports<IPropertyEditorDropDownCategorizedStringList>(asEditor, tree)
                   : !Supports<IPropertyEditorDropDownStringList>(asEditor, list))
    return;
  Ref<ICategorizedValueList> values = tree ? tree->GetStringListValues() : nullptr;
  const std::vector<String> items = list ? list->GetStringListValues() : std::vector<String>();
  Ref<IMemberInfo> member = FOwner->GetFirstMember();
  String caption = FOwner->GetName();
  if (auto* name = member->GetAttribute<NameAttribute>()) caption = name->Name();
  const String current = FOwner->GetDisplayValue();
  const String fallback = FOwner->GetDefaultStringValue();
  std::optional<String> choice;
  if (const TSelectionDialogFunc& replacement = SelectionDialog()) {
    std::vector<String> offered = items;
    for (int32_t i = 0; values && i < values->GetCount(); ++i) offered.push_back(values->GetItem(i).Value);
    if (std::optional<String> replaced = replacement(offered, caption, current, fallback))
      FOwner->SetStringValue(*replaced);
    return;
  }
  if (tree) {
    TOwnedObject<TKorvaneTreeSelectDialogForm> form(TKorvaneTreeSelectDialogForm::Create(nullptr));
    form->SetCaller(tree);
    form->SetList(values);
    form->FDefaultName = fallback;
    const bool sort = member->HasCustomAttribute(PropertySortListDesignAttribute::ClassInfo(), false);
    if (form->Execute(caption, current, sort)) choice = form->GetSelection();
  } else {
    TOwnedObject<TKorvaneListSelectDialogForm> form(TKorvaneListSelectDialogForm::Create(nullptr));
    form->SetCaller(list);
    form->FLPListBoxItems->BeginUpdate();
    for (const String& item : items) form->FLPListBoxItems->Add(item);
    form->FLPListBoxItems->EndUpdate();
    const auto at = std::find(items.begin(), items.end(), fallback);
    form->FDefaultIndex = at == items.end() ? -1 : int32_t(at - items.begin());
    if (form->Execute(caption, current)) choice = form->GetSelection();
  }
  // Confirmed with nothing selected (an empty list, or a category): nothing to write.
  if (choice && !choice->empty()) FOwner->SetStringValue(*choice);
}

// ---------------------------------------------------------------------------
// Element rows

// The first 64 bits of a set value (bits 0 to 31 are served).
static uint64_t SetBits(const TValue& AValue) {
  uint64_t bits = 0;
  if (const void* data = AValue.GetReferenceToRawData())
    std::memcpy(&bits, data, std::min<size_t>(sizeof bits, AValue.TypeInfo()->Size()));
  return bits;
}

TValue TSetValueMemberInfo::GetValue(TObject* AInstance) {
  return TValue::From(((SetBits(FOwner->GetValue(AInstance)) >> FBit) & 1u) != 0);
}

TValue TSetValueMemberInfo::GetDefault(TObject* AInstance) {
  return TValue::From(((SetBits(FOwner->GetDefault(AInstance)) >> FBit) & 1u) != 0);
}

void TSetValueMemberInfo::SetValue(TObject* AInstance, const TValue& AValue) {
  TValue set = FOwner->GetValue(AInstance);
  uint64_t bits = SetBits(set);
  if (AValue.AsBoolean())
    bits |= uint64_t{1} << FBit;
  else
    bits &= ~(uint64_t{1} << FBit);
  if (void* data = set.GetReferenceToRawData())
    std::memcpy(data, &bits, std::min<size_t>(sizeof bits, set.TypeInfo()->Size()));
  FOwner->SetValue(AInstance, set);
}

bool TSetValueMemberInfo::GetIsDefault(TObject* AInstance, bool AByStored) {
  if (FOwner->GetIsDefault(AInstance, AByStored)) return true;
  return FOwner->GetHasDefault() && GetDefault(AInstance).AsBoolean() == GetValue(AInstance).AsBoolean();
}

static Variant AsVariant(const TValue& AValue) {
  Variant v;
  if (AValue.TypeInfo() && !AValue.IsEmpty()) v = AValue.AsType<Variant>();
  return v;
}

TValue TVariantTypeMember::GetValue(TObject* AInstance) {
  return TValue::From(static_cast<uint16_t>(AsVariant(FOwner->GetValue(AInstance)).VarType()));
}

TValue TVariantTypeMember::GetDefault(TObject* AInstance) {
  return TValue::From(static_cast<uint16_t>(AsVariant(FOwner->GetDefault(AInstance)).VarType()));
}

bool TVariantTypeMember::GetIsDefault(TObject* AInstance, bool) {
  return GetDefault(AInstance).AsOrdinal() == GetValue(AInstance).AsOrdinal();
}

void TVariantTypeMember::SetValue(TObject* AInstance, const TValue& AValue) {
  Variant w = AsVariant(FOwner->GetValue(AInstance));
  const int64_t code = TValueHelper::AnyToInt64(AValue);
  if (code == -1) RaiseDesignError("Unknown Type");
  if (code == varEmpty) {
    w = Variant::Unassigned();
  } else if (code == varNull) {
    w = Variant::Null();
  } else {
    try {
      w = VarAsType(w, static_cast<TVarType>(code));
    } catch (const Exception&) {
      w = VarAsType(Variant(), static_cast<TVarType>(code));
    }
  }
  FOwner->SetValue(AInstance, TValue::From(w));
}

} // namespace Korvane
