/*
 * Shows collections, collection items and string lists in the grid and writes edits back to the
 * selected objects. The collection and string list editors reduce each object's value to a count,
 * with a null object counted as empty, while a typed count and the dialogs work on the first value
 * only. An expanded collection hands out one virtual member per item, named by its index; the item
 * editor turns that name back into the item and wraps the designer around it, so that edits below
 * the row address that item.
 */
#include "Inspector.CollectionEditors.h"

#include "Korvane.AdvancedStringsEditorFormUnit.h"
#include "Korvane.Design.h"
#include "Korvane.Types.h"

namespace Korvane {

KV_CLASS_IMPL(TCollectionPropertyEditor)
KV_CLASS_IMPL(TCollectionItemPropertyEditor)
KV_CLASS_IMPL(TStringsPropertyEditor)

namespace {

// Gives null for an empty value, a null object and an object of another class alike, so callers
// need a single null check. The emptiness test comes first so that AsObject is not called on an
// empty value.
template <class T> T* As(const TValue& AValue) { return dynamic_cast<T*>(AValue.IsEmpty() ? nullptr : AValue.AsObject()); }

// Only exactly 1 takes the singular: 0 gives "0 Items", 1 gives "1 Item".
String Counted(int32_t ACount, const char* AOne, const char* AMany) {
  return ACount == 1 ? String("1 ") + AOne : IntToStr(ACount) + " " + AMany;
}

// Stored-false decides; otherwise whether the value is empty.
template <class T, class F>
std::vector<bool> DefaultsByStoredOrEmpty(TSinglePropertyEditor* AEditor, const TObjectList* AObjects, F AIsEmpty) {
  // Both lists are matched by object index. An object beyond the end of the stored list, or whose
  // entry has no stored answer, is judged by its value being empty.
  const std::vector<TIsDefaultByStrored> stored = AEditor->GetIsDefaultsByStored(AObjects);
  const std::vector<TValue> values = AEditor->GetInstanceValues(AObjects);
  std::vector<bool> result;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i < stored.size() && stored[i].HasStored)
      result.push_back(stored[i].IsDefault);
    else
      result.push_back(AIsEmpty(As<T>(values[i])));
  }
  return result;
}

// The constant is never read; its initializer is what runs the registrations.
const bool GEditorsRegistered = [] {
  RegisterPropertyEditor(TypeInfo<TCollection*>(), nullptr, "", TCollectionPropertyEditor::ClassInfo());
  RegisterPropertyEditor(TypeInfo<TCollectionItem*>(), nullptr, "", TCollectionItemPropertyEditor::ClassInfo());
  RegisterPropertyEditor(TypeInfo<TStrings*>(), nullptr, "", TStringsPropertyEditor::ClassInfo());
  return true;
}();

} // namespace

// The local static is built on the first call, so the opener can be set from another unit's static
// initializer whatever the order of initialization. The reference lets that unit assign it; while
// it is empty, Execute does nothing.
TShowCollectionEditorProc& CollectionEditorOpener() {
  static TShowCollectionEditorProc proc;
  return proc;
}

// ---------------------------------------------------------------------------
// TCollectionPropertyEditor

TCollection* TCollectionPropertyEditor::FirstCollection() {
  // With several objects selected only the first one's collection is returned; null when there is
  // no value or it is no collection.
  const std::vector<TValue> values = GetInstanceValues();
  return values.empty() ? nullptr : As<TCollection>(values.front());
}

std::vector<String> TCollectionPropertyEditor::GetDisplayValues(const TObjectList* AObjects) {
  std::vector<String> result;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    TCollection* c = As<TCollection>(v);
    result.push_back(Counted(c ? c->Count() : 0, "Item", "Items"));
  }
  return result;
}

// The bare number, "3" where the grid displays "3 Items", so the edit starts from text that
// SetStringValue can parse.
std::vector<String> TCollectionPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> result;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    TCollection* c = As<TCollection>(v);
    result.push_back(IntToStr(c ? c->Count() : 0));
  }
  return result;
}

// With 3 items, typing "5" adds two and typing "1" deletes index 2, then index 1. Deleting from
// the end keeps the indexes of the remaining items, and with them their "_<index>" names.
void TCollectionPropertyEditor::SetStringValue(const String& AValue) {
  TCollection* collection = FirstCollection();
  if (!collection) return;
  int32_t wanted = collection->Count();
  // A negative count or one above the cap reads as no number.
  if (int32_t typed = 0; TryStrToInt(Trim(AValue), typed) && typed >= 0 && typed <= MaxTypedCollectionCount)
    wanted = typed;
  // Declared outside the block because the block's end releases the write section: the refresh and
  // the modified mark below run without the lock held.
  int32_t before, after;
  {
    // A lock collection changes under its lock's write section: the worker of
    // a running component reads the items under that lock. A refused section
    // (the component is closing or stopping) changes nothing.
    Ref<ILockSection> section;
    // A plain collection skips this branch and is changed without a section.
    if (auto* locked = dynamic_cast<TLockCollection*>(collection)) {
      section = locked->Lock()->WriteLock();
      if (!section) return;
    }
    before = collection->Count();
    while (collection->Count() > wanted) collection->Delete(collection->Count() - 1);
    while (collection->Count() < wanted) collection->Add();
    after = collection->Count();
  }
  // The counts are compared rather than the text, so retyping the present number leaves the design
  // unmodified.
  if (after == before) return;
  RefreshView();
  Modified();
}

std::vector<bool> TCollectionPropertyEditor::GetIsDefaults(const TObjectList* AObjects) {
  return DefaultsByStoredOrEmpty<TCollection>(this, AObjects, [](TCollection* C) { return !C || C->Count() == 0; });
}

void TCollectionPropertyEditor::Execute(const Ref<IInterface>&) {
  TCollection* collection = FirstCollection();
  // The window is opened even when no owner object is found; the owner is then passed as null.
  if (!collection || !CollectionEditorOpener()) return;
  const TObjectList owners = GetOwnerObjects(nullptr);
  CollectionEditorOpener()(GetDesigner(), owners.empty() ? nullptr : owners.front(), collection, GetName());
}

// Without a collection the list is empty but the call still succeeds. The third argument is the
// name that Resolve parses back into an index, so the "_" prefix must stay the same in both
// places.
bool TCollectionPropertyEditor::GetSubMembers(Ref<IMembersInfo>& AResult, bool) {
  Ref<TDynamicMembers> list(TDynamicMembers::Create());
  AResult = list;
  if (TCollection* collection = FirstCollection())
    for (int32_t i = 0; i < collection->Count(); ++i)
      list->Add(Ref<ISinglePropertyInfo>(
                    Design::TVirtualMember::Create(collection->Items(i), "Item [" + IntToStr(i) + "]", "_" + IntToStr(i)))
                    .Query<IMemberInfo>());
  return true;
}

// ---------------------------------------------------------------------------
// TCollectionItemPropertyEditor

TCollectionItemPropertyEditor::TResolved TCollectionItemPropertyEditor::Resolve(TMemberEditor* AParentEditor,
                                                                               const Ref<IDesigner>& ADesigner,
                                                                               Ref<IMemberInfo> AShared,
                                                                               const String& AName) {
  // The member is looked for in three places, and the first hit wins: the shared member, the item
  // under a parent collection, then the property of that name on the first selected object.
  // Static, because it runs before the base class is constructed.
  TResolved r{nullptr, std::move(AShared)};
  if (!ADesigner) return r;
  const TObjectList selection = ADesigner->GetSelection();
  TObject* first = selection.empty() ? nullptr : selection.front();
  // An item row under a collection row: the item its save name "_<index>" gives.
  if (!r.Member && AParentEditor && AName.size() > 1 && AName[0] == '_') {
    // "_2" gives index 2 and needs a collection of at least 3 items. A name such as "_x", or an
    // index past the end, leaves the member null and falls through to the property lookup.
    int32_t index = -1;
    auto* parent = dynamic_cast<TSinglePropertyEditor*>(AParentEditor);
    const std::vector<TValue> values = parent ? parent->GetInstanceValues() : std::vector<TValue>();
    TCollection* collection = values.empty() ? nullptr : As<TCollection>(values.front());
    if (collection && TryStrToInt(AName.substr(1), index) && index >= 0 && index < collection->Count())
      r.Member = Ref<ISinglePropertyInfo>(Design::TVirtualMember::Create(collection->Items(index),
                                                                          "Item [" + IntToStr(index) + "]", AName))
                     .Query<IMemberInfo>();
  }
  if (!r.Member && first)
    if (Ref<IClassTypeInfo> t = TRttiObjectHelper::TypeInfo(first))
      if (Ref<IPropertyInfo> p = t->GetProperty(AName)) r.Member = p.Query<IMemberInfo>();
  Ref<IValueMemberInfo> value = r.Member ? r.Member.Query<IValueMemberInfo>() : nullptr;
  // The item may be null here; the nested designer is created all the same, and only a missing
  // outer designer leaves the editor without one.
  TCollectionItem* item = value ? As<TCollectionItem>(value->GetValue(first)) : nullptr;
  r.Designer = Ref<IDesigner>(TNestedDesigner::Create(ADesigner, item));
  return r;
}

// The base class needs the designer and the member together, so both are resolved once and passed
// on as one argument to the private constructor.
TCollectionItemPropertyEditor::TCollectionItemPropertyEditor(TObject* AOwnerObject, TMemberEditor* AParentEditor,
                                                             Ref<IDesigner> ADesigner, Ref<IMemberInfo> ASharedMember,
                                                             String AMemberName)
    : TCollectionItemPropertyEditor(AOwnerObject, Resolve(AParentEditor, ADesigner, ASharedMember, AMemberName),
                                    AMemberName) {}

// The parent editor serves only to find the item and is not passed on: the base gets null in its
// place.
TCollectionItemPropertyEditor::TCollectionItemPropertyEditor(TObject* AOwnerObject, TResolved AResolved,
                                                             String AMemberName)
    : TClassPropertyEditor(AOwnerObject, nullptr, AResolved.Designer, AResolved.Member, std::move(AMemberName)) {}

// Ignores the objects asked for. The result has no element without a designer, otherwise exactly
// one, which is an empty value when the member or the item is gone.
std::vector<TValue> TCollectionItemPropertyEditor::GetInstanceValues(const TObjectList*) {
  std::vector<TValue> values;
  Ref<IDesigner> designer = GetDesigner();
  if (!designer) return values;
  // The nested designer's item while it exists: rows left over after it was
  // freed (its owner deleted, the diagram reloaded) read nothing until rebuilt.
  const TObjectList selection = FOwnerObject ? designer->GetSelection() : RootObjects();
  Ref<IValueMemberInfo> member = GetFirstMember().Query<IValueMemberInfo>();
  values.push_back(member && !selection.empty() ? member->GetValue(selection.front()) : TValue());
  return values;
}

// ---------------------------------------------------------------------------
// TStringsPropertyEditor

std::vector<String> TStringsPropertyEditor::GetDisplayValues(const TObjectList* AObjects) {
  std::vector<String> result;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    TStrings* s = As<TStrings>(v);
    result.push_back(Counted(s ? s->Count() : 0, "Line", "Lines"));
  }
  return result;
}

std::vector<String> TStringsPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> result;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    TStrings* s = As<TStrings>(v);
    result.push_back(IntToStr(s ? s->Count() : 0));
  }
  return result;
}

// An object without a string list counts as having an empty one, hence as default.
std::vector<bool> TStringsPropertyEditor::GetIsDefaults(const TObjectList* AObjects) {
  return DefaultsByStoredOrEmpty<TStrings>(this, AObjects, [](TStrings* S) { return !S || S->Count() == 0; });
}

void TStringsPropertyEditor::Execute(const Ref<IInterface>&) {
  const std::vector<TValue> values = GetInstanceValues();
  TStrings* strings = values.empty() ? nullptr : As<TStrings>(values.front());
  if (!strings) return;
  // OK on the lines as they were is no edit: nothing to mark modified, no undo step.
  TOwnedObject<TStringList> before(TStringList::Create());
  // The dialog writes into the same list object, so the comparison needs a copy taken before it
  // opens.
  before->Assign(strings);
  // The dialog must run before the comparison; when it returns false the lines are not compared at
  // all.
  if (TAdvancedStringsEditorForm::Execute(GetName(), strings) && !strings->Equals(before.get())) Modified();
}

} // namespace Korvane
