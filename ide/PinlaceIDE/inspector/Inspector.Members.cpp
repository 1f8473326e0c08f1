/*
 * Builds the inspector's rows for the designer's selected objects: categories on top, below them
 * the members that all selected objects share, and sub-members on demand. A selection change
 * queues PopulateProperties, which narrows members and editor classes object by object and stores
 * the selection in each top-level member. Sub-members are given no objects of their own: they go
 * up FParent to the top-level member for the selection, then down again through
 * GetValueForInstance to the object they act on. Once the designer's selection differs from the
 * stored one, these lookups give nothing. Binding questions go to one replaceable service, which
 * finds a binding by the first selected object and a dotted path.
 */
#include "Inspector.Members.h"

#include "Korvane.MemberAttributeAccess.h"
#include "Korvane.MembersInfo.h"

namespace Korvane {

template class TArrayList<Ref<IInspectorMember>>;
template class TArrayList<Ref<IMemberEditor>>;

KV_CLASS_IMPL(TInspectorMember)
KV_CLASS_IMPL(TInspectorCategoryMember)
KV_CLASS_IMPL(Inspector::TVirtualMember)

// ---------------------------------------------------------------------------
// Binding service

bool TInspectorBindingService::HasAvailableBindings(const TPublishedProperty* AProperty, bool AReadable,
                                                    bool AWritable, bool AFlag) {
  // The leading :: is needed in these forwarders: the method hides the namespace function of the
  // same name, so an unqualified call would find the method itself and recurse without end.
  return ::Korvane::HasAvailableBindings(AProperty, AReadable, AWritable, AFlag);
}
bool TInspectorBindingService::HasAvailableBindings(const TTypeInfo* AType, bool AReadable, bool AWritable,
                                                    bool AFlag) {
  return ::Korvane::HasAvailableBindings(AType, AReadable, AWritable, AFlag);
}
bool TInspectorBindingService::HasAvailableBindings(const TPublishedMethod* AMethod, bool AReadable, bool AWritable,
                                                    bool AFlag) {
  return ::Korvane::HasAvailableBindings(AMethod, AReadable, AWritable, AFlag);
}
Ref<IRZRegisteredBindings> TInspectorBindingService::GetAvailableBindings(const TPublishedProperty* AProperty,
                                                                          bool AReadable, bool AWritable, bool AFlag) {
  return ::Korvane::GetAvailableBindings(AProperty, AReadable, AWritable, AFlag);
}
Ref<IRZRegisteredBindings> TInspectorBindingService::GetAvailableBindings(const TTypeInfo* AType, bool AReadable,
                                                                          bool AWritable, bool AFlag) {
  return ::Korvane::GetAvailableBindings(AType, AReadable, AWritable, AFlag);
}
Ref<IRZRegisteredBindings> TInspectorBindingService::GetAvailableBindings(const TPublishedMethod* AMethod,
                                                                          bool AReadable, bool AWritable, bool AFlag) {
  return ::Korvane::GetAvailableBindings(AMethod, AReadable, AWritable, AFlag);
}
Ref<IArrayList<TRZBasicPinBinding*>> TInspectorBindingService::GetBindings(TObject* AObject,
                                                                          const String& ASavePath) {
  return ::Korvane::GetBindings(AObject, ASavePath);
}
bool TInspectorBindingService::AddBinding(TObject* AObject, const String& ASavePath, const String& AName,
                                          const String& AFullName, const Ref<IRZRegisteredBinding>& ARegistration,
                                          TRZBasicPinBinding*& AResult) {
  return ::Korvane::AddBinding(AObject, ASavePath, AName, AFullName, ARegistration, AResult);
}
void TInspectorBindingService::RemoveBinding(TObject* AObject, const String& ASavePath) {
  ::Korvane::RemoveBinding(AObject, ASavePath);
}

namespace {
TInspectorBindingService GDefaultBindingService;
// Null means that GDefaultBindingService answers.
TInspectorBindingService* GBindingService = nullptr;

Ref<IArrayList<TRZBasicPinBinding*>> NewBindingList() { return TArrayList<TRZBasicPinBinding*>::Create(); }

// The run-time type handles of two member descriptions are one.
bool SameHandle(const Ref<IMemberInfo>& A, const Ref<IMemberInfo>& B) {
  return A->GetRTTIHandle() == B->GetRTTIHandle();
}

// The public and published members of AObject, in its type's order.
std::vector<Ref<IMemberInfo>> VisibleMembers(TObject* AObject) {
  std::vector<Ref<IMemberInfo>> result;
  Ref<IClassTypeInfo> type = TRttiObjectHelper::TypeInfo(AObject);
  // An object without type information simply contributes no members.
  if (!type) return result;
  for (const Ref<IMemberInfo>& m : type->GetMembers()) {
    const TMemberVisibility v = m->GetVisibility();
    if (v == mvPublic || v == mvPublished) result.push_back(m);
  }
  return result;
}

// Keeps the order of the entries. The order matters: the last class is the one Equal compares and
// the one whose editor becomes the current editor.
std::vector<TMemberEditorClass> ClassesOf(const TMemberEditorEntries& AEntries) {
  std::vector<TMemberEditorClass> result;
  result.reserve(AEntries.size());
  for (const Ref<IMemberEditorItem>& e : AEntries) result.push_back(e->GetInstance()->EditorClass);
  return result;
}
} // namespace

// Returns the service set before, so that a caller can put it back; passing null brings back the
// default one. Only the pointer is kept and nothing is freed here, so AService must live for as
// long as it is set.
TInspectorBindingService* SetInspectorBindingService(TInspectorBindingService* AService) {
  TInspectorBindingService* old = GBindingService;
  GBindingService = AService;
  return old;
}

TInspectorBindingService& InspectorBindingService() {
  return GBindingService ? *GBindingService : GDefaultBindingService;
}

// ---------------------------------------------------------------------------
// TEditorPropertyPair

bool TEditorPropertyPair::Equal(const Ref<IMemberInfo>& AMember,
                                const std::vector<TMemberEditorClass>& AEditorClasses) const {
  // Two descriptions match when they are the same member and end in the same editor class; the
  // earlier classes may differ. [A, B] matches [C, B] but not [B, A]. Two empty lists match, an
  // empty and a filled one do not, which also keeps back() off an empty list.
  if (!SameHandle(Member, AMember)) return false;
  if (EditorClasses.empty() || AEditorClasses.empty()) return EditorClasses.empty() && AEditorClasses.empty();
  return EditorClasses.back() == AEditorClasses.back();
}

// Goes backwards so that an erase does not shift the entries still to be looked at; the order of
// the rest stays. [A, B, C] with [C, B] becomes [B, C]. After a successful Equal on filled lists
// the last class is in both, so at least that one remains.
void TEditorPropertyPair::Intersect(const std::vector<TMemberEditorClass>& AEditorClasses) {
  for (size_t i = EditorClasses.size(); i-- > 0;)
    if (std::find(AEditorClasses.begin(), AEditorClasses.end(), EditorClasses[i]) == AEditorClasses.end())
      EditorClasses.erase(EditorClasses.begin() + static_cast<std::ptrdiff_t>(i));
}

// ---------------------------------------------------------------------------
// TInspectorMember

TInspectorMember::TInspectorMember(TInspectorMember* AParent, Ref<IMemberInfo> AMember, Ref<IDesigner> ADesigner,
                                   TBindingModes ABindingModes)
    : FDesigner(std::move(ADesigner)), FMember(std::move(AMember)), FEditors(TArrayList<Ref<IMemberEditor>>::Create()),
      FParent(AParent), FBindingModes(ABindingModes) {}

// An index outside the list gives nil, so callers have to expect a member without an editor.
Ref<IMemberEditor> TInspectorMember::GetEditor() {
  if (FEditorIndex < 0 || FEditorIndex >= FEditors->GetCount()) return nullptr;
  return FEditors->GetItem(FEditorIndex);
}

// A member that answers none of the three queries counts as a single property.
TMemberKind TInspectorMember::GetMemberKind() {
  if (FMember.Query<IIndexedPropertyInfo>()) return mkIndexedProperty;
  if (FMember.Query<IMethodInfo>()) return mkMethod;
  if (FMember.Query<IFieldInfo>()) return mkField;
  return mkSingleProperty;
}

// Only the top-level member holds the selection, so a sub-member asks up the chain. The stored
// list is given out only while the designer still selects exactly that; otherwise the result is
// empty, which keeps callers from reading objects of an earlier selection that may be gone by the
// time the rows are rebuilt.
TObjectList TInspectorMember::BuiltForObjects() {
  if (FParent) return FParent->BuiltForObjects();
  if (!FDesigner || FObjects.empty() || FDesigner->GetSelection() != FObjects) return {};
  return FObjects;
}

// For a sub-member too this is the first selected object itself, not the nested object the
// sub-member belongs to.
TObject* TInspectorMember::GetComponent() {
  const TObjectList objects = BuiltForObjects();
  return objects.empty() ? nullptr : objects.front();
}

// Walks from a selected object to the object this member leads to. The parents are resolved first,
// then this member is read on the result: a class value gives the object it holds (possibly null),
// any other value gives the object the member sits on. With a selected button, a member Font gives
// the font object, and its sub-member Size, a number, gives that same font.
TObject* TInspectorMember::GetValueForInstance(TObject* AInstance) {
  Ref<IValueMemberInfo> value = FMember.Query<IValueMemberInfo>();
  if (!value) return nullptr;
  if (FParent) AInstance = FParent->GetValueForInstance(AInstance);
  if (!AInstance) return nullptr;
  // The parent's value may be of another class in another selected object; reading a member that
  // class does not have would reach into foreign memory.
  if (const TPublishedMember* handle = FMember->GetRTTIHandle())
    if (handle->DeclaringClass() && !AInstance->InheritsFrom(handle->DeclaringClass())) return nullptr;
  const TValue v = value->GetValue(AInstance);
  if (v.Kind() == tkClass) return v.AsObject();
  return AInstance;
}

// Tells whether opening this member would lead to an object already on the path, so that
// GetSubMembers can stop there instead of offering an endless tree. If the selected A has a member
// holding B, and B has a member pointing to A, that second member leads back up.
bool TInspectorMember::LeadsBackUp(TObject* ASelected) {
  Ref<IValueMemberInfo> value = FMember.Query<IValueMemberInfo>();
  TObject* on = FParent ? FParent->GetValueForInstance(ASelected) : ASelected;
  if (!value || !on) return false;
  if (const TPublishedMember* handle = FMember->GetRTTIHandle())
    if (handle->DeclaringClass() && !on->InheritsFrom(handle->DeclaringClass())) return false;
  const TValue v = value->GetValue(on);
  TObject* object = v.Kind() == tkClass ? v.AsObject() : nullptr;
  if (!object) return false;
  if (object == ASelected) return true;
  // Each parent is resolved again from the selected object, as members do not store the objects
  // they lead to.
  for (TInspectorMember* p = FParent; p; p = p->FParent)
    if (p->GetValueForInstance(ASelected) == object) return true;
  return false;
}

// Puts the parents' names in front, outermost first, as in Font.Size.
String TInspectorMember::GetFullName() {
  String result = FMember->GetName();
  for (TInspectorMember* p = FParent; p; p = p->FParent) result = p->FMember->GetName() + "." + result;
  return result;
}

String TInspectorMember::GetFullSaveName() {
  String result = FMember->GetName();
  for (TInspectorMember* p = FParent; p; p = p->FParent) result = p->FMember->GetSaveName() + "." + result;
  return result;
}

// The class passed on is that of the first selected object, or null when the stored selection no
// longer applies.
TMemberCategories TInspectorMember::GetCategories() {
  TObject* component = GetComponent();
  return GetMemberCategories(GetMemberKind(), component ? component->ClassType() : nullptr, FMember->GetName(),
                             FMember->GetTypeInfo());
}

void TInspectorMember::ResetValue() {
  if (Ref<IPropertyEditor> editor = GetEditor().Query<IPropertyEditor>()) editor->ResetValue();
}

// Builds new sub-members on each call and returns nil, not an empty list, when there are none. An
// editor that brings its own sub-editors decides alone; otherwise the members its value offers are
// narrowed over the selection much as in PopulateProperties.
Ref<IInspectorMembers> TInspectorMember::GetSubMembers() {
  Ref<IInspectorMembers> result;
  auto add = [&](const Ref<IInspectorMember>& AMember) {
    if (!result) result = TArrayList<Ref<IInspectorMember>>::Create();
    result->Add(AMember);
  };
  Ref<IMemberEditor> editor = GetEditor();
  if (!editor) return nullptr;
  if (Ref<ISubPropertyEditors> subEditors = editor.Query<ISubPropertyEditors>()) {
    if (Ref<IPropertyEditors> editors = subEditors->GetPropertyEditors())
      for (int32_t i = 0; i < editors->GetCount(); ++i) {
        Ref<IPropertyEditor> sub = editors->GetItem(i);
        // A sub-editor comes without a member description, so a virtual one supplies its name,
        // with this member's visibility. It is the row's only editor, hence index 0.
        Ref<TInspectorMember> member = TInspectorMember::Create(
            this, Inspector::TVirtualMember::Create(sub->GetName(), FMember->GetVisibility()), FDesigner,
            FBindingModes);
        member->FEditors->Add(sub);
        member->FEditorIndex = 0;
        add(member);
      }
    return result;
  }
  try {
    Ref<IMembersInfo> subMembers;
    if (!editor->GetSubMembers(subMembers, false) || !subMembers) return result;
    const TObjectList selection = BuiltForObjects();
    // An outdated selection or a way back to an object already on the path ends the tree here.
    // Only the first selected object is asked about the way back.
    if (selection.empty() || LeadsBackUp(selection.front())) return result;
    for (int32_t i = 0; i < subMembers->GetCount(); ++i) {
      Ref<IMemberInfo> sub = subMembers->GetItem(i);
      TObject* instance = GetValueForInstance(selection.front());
      if (!instance) continue;
      TMemberEditorEntries entries;
      if (!GetMemberEditorEntries(sub, instance, entries)) continue;
      TEditorPropertyPair pair = TEditorPropertyPair::Create(sub);
      pair.EditorClasses = ClassesOf(entries);
      for (size_t k = 1; k < selection.size() && !pair.EditorClasses.empty(); ++k) {
        TObject* other = GetValueForInstance(selection[k]);
        // An object with nothing at this path does not narrow the editors. This differs from the
        // top level, where a member missing in one object drops the row.
        if (!other) continue;
        std::vector<TMemberEditorClass> classes;
        GetMemberEditorClasses(sub, other, classes);
        // With [A, B] so far, an object offering [C, B] leaves [B]; one offering [B, A] or nothing
        // clears the list, which ends the loop and drops the sub-member.
        if (pair.Equal(sub, classes))
          pair.Intersect(classes);
        else
          pair.EditorClasses.clear();
      }
      if (pair.EditorClasses.empty()) continue;
      Ref<TInspectorMember> member = TInspectorMember::Create(this, sub, FDesigner, FBindingModes);
      for (TMemberEditorClass c : pair.EditorClasses)
        member->FEditors->Add(
            CreateMemberEditor(c, nullptr, editor->GetInstance(), editor->GetDesigner(), nullptr, sub->GetSaveName()));
      // The last editor becomes the current one, which is why Equal insists on the last class
      // being the same.
      member->FEditorIndex = member->FEditors->GetCount() - 1;
      add(member);
    }
  } catch (...) {
    // An editor that fails while listing leaves the sub-members built so far.
  }
  return result;
}

// One decision path for both questions, so that they agree on which members can be bound at all.
// With AAvailable the bindings are written to AResult and the return value only says that the
// service was asked; without it the return value is the answer and AResult is not touched, so it
// may be null.
bool TInspectorMember::AskBindings(bool AAvailable, Ref<IRZRegisteredBindings>* AResult) {
  TInspectorBindingService& service = InspectorBindingService();
  const bool read = FBindingModes.Contains(TBindingMode::Read);
  const bool write = FBindingModes.Contains(TBindingMode::Write);
  // True unless both reading and writing are allowed: false for Read with Write, true for Read
  // alone.
  const bool third = !(read && write);
  if (Ref<ISinglePropertyInfo> prop = FMember.Query<ISinglePropertyInfo>()) {
    const auto* handle = static_cast<const TPublishedProperty*>(prop->GetRTTIHandle());
    // A direction counts only if the property supports it and the binding modes allow it.
    const bool readable = prop->GetIsReadable() && read;
    const bool writable = prop->GetIsWritable() && write;
    if (AAvailable) {
      *AResult = service.GetAvailableBindings(handle, readable, writable, third);
      return true;
    }
    return service.HasAvailableBindings(handle, readable, writable, third);
  }
  // Methods need their own binding mode, and only plain procedures and functions qualify.
  Ref<IMethodInfo> method = FMember.Query<IMethodInfo>();
  if (!FBindingModes.Contains(TBindingMode::Methods) || !method) return false;
  const TMethodKind kind = method->GetMethodKind();
  if (kind != mkProcedure && kind != mkFunction) return false;
  // Listing passes false whatever the modes are; only the yes-or-no question passes the flag on.
  const bool methodThird = AAvailable ? false : third;
  const std::vector<TMethodParameterInfo> params = method->GetParameters();
  // A method with one typed parameter is treated as a write-only value of the parameter's type.
  if (params.size() == 1 && params[0].ParamType) {
    const TTypeInfo* type = params[0].ParamType->GetHandle();
    if (AAvailable) {
      *AResult = service.GetAvailableBindings(type, false, true, methodThird);
      return true;
    }
    return service.HasAvailableBindings(type, false, true, methodThird);
  }
  // Without parameters a procedure carries no value, so no type and neither direction are passed,
  // while a function is a read-only value asked for by its method handle. Methods with two or more
  // parameters fall through to false.
  if (params.empty() && method->GetHasExtendedInfo()) {
    if (kind == mkProcedure) {
      // The cast chooses the type overload; a bare nullptr would fit all three pointer overloads
      // and not compile.
      if (AAvailable) {
        *AResult = service.GetAvailableBindings(static_cast<const TTypeInfo*>(nullptr), false, false, methodThird);
        return true;
      }
      return service.HasAvailableBindings(static_cast<const TTypeInfo*>(nullptr), false, false, methodThird);
    }
    if (method->GetReturnType()) {
      const auto* handle = static_cast<const TPublishedMethod*>(method->GetRTTIHandle());
      if (AAvailable) {
        *AResult = service.GetAvailableBindings(handle, true, false, methodThird);
        return true;
      }
      return service.HasAvailableBindings(handle, true, false, methodThird);
    }
  }
  return false;
}

// Asked once per member. A service set later does not change an answer already cached; the members
// built by the next PopulateProperties ask anew.
bool TInspectorMember::GetCanBind() {
  if (!FCanBindCached) {
    FCanBind = AskBindings(false, nullptr);
    FCanBindCached = true;
  }
  return FCanBind;
}

// True if this member or one of its direct sub-members can be bound. The sub-members are asked
// with GetCanBind, so the search goes one level deep and does not unfold the whole tree. The cache
// also saves building the sub-members and their editors again.
bool TInspectorMember::GetCanBindInherited() {
  if (!FCanBindInheritedCached) {
    FCanBindInherited = GetCanBind();
    if (!FCanBindInherited)
      if (Ref<IInspectorMembers> subs = GetSubMembers())
        for (int32_t i = 0; i < subs->GetCount() && !FCanBindInherited; ++i)
          FCanBindInherited = subs->GetItem(i)->GetCanBind();
    FCanBindInheritedCached = true;
  }
  return FCanBindInherited;
}

// Stays nil when the member is of a kind that cannot be bound.
Ref<IRZRegisteredBindings> TInspectorMember::GetAvailableBindings() {
  Ref<IRZRegisteredBindings> result;
  AskBindings(true, &result);
  return result;
}

namespace {
// The first selected object when it is a component or a persistent, else nil.
TObject* BindingObject(TObject* AObject) {
  return AObject && (AObject->InheritsFrom(TComponent::ClassInfo()) || AObject->InheritsFrom(TPersistent::ClassInfo()))
             ? AObject
             : nullptr;
}
} // namespace

// Without a suitable object the result is an empty list, not nil.
Ref<IArrayList<TRZBasicPinBinding*>> TInspectorMember::GetBindings() {
  if (TObject* object = BindingObject(GetComponent()))
    return InspectorBindingService().GetBindings(object, GetFullSaveName());
  return NewBindingList();
}

void TInspectorMember::AddBinding(const Ref<IRZRegisteredBinding>& ABinding) {
  TObject* object = BindingObject(GetComponent());
  // Past this test FDesigner is set: GetComponent gives an object only when the top-level member
  // has a designer, and sub-members are created with the same one.
  if (!object) return;
  TRZBasicPinBinding* binding = nullptr;
  // The designer hears of the binding only when the service reports success; the binding object
  // itself is not needed here.
  if (InspectorBindingService().AddBinding(object, GetFullSaveName(), String(), GetFullName(), ABinding, binding))
    FDesigner->BindingAdded(object);
}

void TInspectorMember::RemoveBinding() {
  TObject* object = BindingObject(GetComponent());
  if (!object) return;
  InspectorBindingService().RemoveBinding(object, GetFullSaveName());
  FDesigner->BindingRemoved(object);
}

// ---------------------------------------------------------------------------
// TInspectorCategoryMember

TInspectorCategoryMember::TInspectorCategoryMember(const Ref<IMemberCategory>& ACategory)
    : FSubMembers(TArrayList<Ref<IInspectorMember>>::Create()), FEditor(TCategoryEditor::Create(ACategory)) {}

// Empty although the category holds an editor of its own, so a caller going through this list
// finds nothing to choose from.
Ref<IMemberEditors> TInspectorCategoryMember::GetEditors() { return TArrayList<Ref<IMemberEditor>>::Create(); }

Ref<IArrayList<TRZBasicPinBinding*>> TInspectorCategoryMember::GetBindings() { return NewBindingList(); }

// ---------------------------------------------------------------------------
// Inspector::TVirtualMember

namespace Inspector {
TVirtualMember::TVirtualMember(String AName, TMemberVisibility AVisibility)
    : TMemberInfo(nullptr), FName(std::move(AName)), FVisibility(AVisibility) {}

TVirtualMember::~TVirtualMember() { FreeObject(FAttributeAccess); }

// Created at the first request for attributes and owned by this member, whose destructor frees it.
TMemberAttributeAccess* TVirtualMember::Access() {
  if (!FAttributeAccess) FAttributeAccess = TMemberAttributeAccess::Create(static_cast<IMemberInfo*>(this));
  return FAttributeAccess;
}

std::vector<TCustomAttribute*> TVirtualMember::GetAccessAttributes() { return Access()->GetOwnAttributes(); }
std::vector<TCustomAttribute*> TVirtualMember::GetMemberAccessAttributes() { return Access()->GetAttributes(); }
} // namespace Inspector

// ---------------------------------------------------------------------------
// TObjectInspector

TObjectInspector::TObjectInspector(const Ref<IDesigner>& ADesigner, TProc<> AOnChanged, TProc<> AOnInvalidateView,
                                   TProc<> AOnRefreshView, TBindingModes ABindingModes,
                                   const Ref<TTimerScheduler>& AScheduler)
    : FMembers(TArrayList<Ref<IInspectorMember>>::Create()), FDesigner(ADesigner), FOnChanged(std::move(AOnChanged)),
      FOnInvalidateView(std::move(AOnInvalidateView)), FMainThreadExecute(TMainThreadExecute::Create()),
      FOnRefreshView(std::move(AOnRefreshView)), FBindingModes(ABindingModes) {
  FRefreshTimer = TRelaxedTimer::Create(100, nullptr, false, AScheduler);
  // Switches itself off first, so that one RefreshView leads to one refresh, then hands the
  // callback to the main-thread queue.
  FRefreshTimer->SetOnTimer([this] {
    FRefreshTimer->SetEnabled(false);
    FMainThreadExecute->Execute(true, [this] {
      if (FOnRefreshView) FOnRefreshView();
    }, false);
  });
  FSelectionChange = TSelectionChangeNotifier::Create([this] { SelectionChanged(); }, [this] { Invalidate(); },
                                                      [this] { RefreshView(); }, [this] { ResetInspector(); });
  // Registered last: the callbacks use the timer and the executor, which have to exist before the
  // first notification.
  if (FDesigner) FDesigner->AddSelectionChangeNotify(FSelectionChange);
}

// Queued calls, the timer's handler and the notifier's callbacks all capture this, so each of them
// is dealt with here, before the fields are destroyed.
TObjectInspector::~TObjectInspector() {
  ProcessMainThreadExecuteQueue(FMainThreadExecute.Get());
  FRefreshTimer->SetOnTimer(nullptr);
  FRefreshTimer->SetEnabled(false);
  if (FDesigner) FDesigner->RemoveSelectionChangeNotify(FSelectionChange);
}

// The selection is read when the queued call runs, not now. Until then the old members remain, but
// their BuiltForObjects is empty if the selection differs.
void TObjectInspector::SelectionChanged() {
  FMainThreadExecute->Execute(true, [this] { PopulateProperties(); }, false);
}

// Runs the callback directly in the caller's context, unlike the refresh and the reset, which are
// queued.
void TObjectInspector::Invalidate() {
  if (FOnInvalidateView) FOnInvalidateView();
}

// Switching off and on starts the wait again, so a burst of notifications ends in one refresh
// after the last of them.
void TObjectInspector::RefreshView() {
  FRefreshTimer->SetEnabled(false);
  FRefreshTimer->SetEnabled(true);
}

// The same callback as the timer's, queued without the wait. A running timer is left alone, so its
// refresh may still follow.
void TObjectInspector::ResetInspector() {
  FMainThreadExecute->Execute(true, [this] {
    if (FOnRefreshView) FOnRefreshView();
  }, false);
}

// Rebuilds all rows in three passes: collect the first object's members with their editor classes,
// narrow them by each further object, then create members and editors for what is left and sort
// them into categories. FOnChanged is called on either way out, so that an empty selection clears
// the view too.
void TObjectInspector::PopulateProperties() {
  FMembers->Clear();
  const TObjectList selection = FDesigner ? FDesigner->GetSelection() : TObjectList();
  if (selection.empty()) {
    if (FOnChanged) FOnChanged();
    return;
  }
  std::vector<TEditorPropertyPair> pairs;
  // The first object sets the order of the rows; later objects can only take rows away.
  for (const Ref<IMemberInfo>& m : VisibleMembers(selection.front())) {
    TMemberEditorEntries entries;
    if (!GetMemberEditorEntries(m, selection.front(), entries)) continue;
    TEditorPropertyPair pair = TEditorPropertyPair::Create(m);
    pair.EditorClasses = ClassesOf(entries);
    pairs.push_back(std::move(pair));
  }
  for (size_t k = 1; k < selection.size(); ++k) {
    const std::vector<Ref<IMemberInfo>> members = VisibleMembers(selection[k]);
    // Backwards, because pairs are erased on the way. If the first object gives Name with [A, B]
    // and Width with [C], and the second has only Name with [B], Width is erased and Name keeps
    // [B].
    for (size_t i = pairs.size(); i-- > 0;) {
      bool found = false;
      for (const Ref<IMemberInfo>& m : members) {
        if (!SameHandle(pairs[i].Member, m)) continue;
        std::vector<TMemberEditorClass> classes;
        GetMemberEditorClasses(m, selection[k], classes);
        // The same member with another last editor class counts as not found, so the row goes
        // rather than showing an editor that does not suit every object.
        if (!pairs[i].Equal(m, classes)) continue;
        pairs[i].Intersect(classes);
        found = true;
        break;
      }
      if (!found) pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  for (const TEditorPropertyPair& pair : pairs) {
    if (pair.EditorClasses.empty()) continue;
    Ref<TInspectorMember> member = TInspectorMember::Create(nullptr, pair.Member, FDesigner, FBindingModes);
    // Has to come before GetCategories, which finds the object's class through this list and would
    // otherwise pass null.
    member->FObjects = selection;
    const String name = pair.Member->GetName();
    for (TMemberEditorClass c : pair.EditorClasses)
      member->FEditors->Add(CreateMemberEditor(c, nullptr, nullptr, FDesigner, nullptr, name));
    member->FEditorIndex = member->FEditors->GetCount() - 1;
    const TMemberCategories categories = member->GetCategories();
    // A member in several categories is added to each of them as the same object, not as copies.
    // One without a category gets no row.
    for (const Ref<IMemberCategoryInstance>& category : categories) {
      const String categoryName = category->GetName();
      Ref<IInspectorCategoryMember> holder;
      // The list holds category members only, and a category is recognized by its editor's name. A
      // new one is appended when its first member turns up, so the categories appear in the order
      // the members call for them.
      for (int32_t i = 0; i < FMembers->GetCount() && !holder; ++i) {
        Ref<IInspectorMember> existing = FMembers->GetItem(i);
        if (existing->GetEditor()->GetName() == categoryName) holder = existing.Query<IInspectorCategoryMember>();
      }
      if (!holder) {
        holder = TInspectorCategoryMember::Create(Ref<IMemberCategory>(category));
        FMembers->Add(holder);
      }
      holder->Add(member);
    }
  }
  if (FOnChanged) FOnChanged();
}

} // namespace Korvane
