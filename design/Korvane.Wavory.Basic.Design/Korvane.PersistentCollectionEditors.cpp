/*
 * Turns the value of a collection property into an inspector row with a count text, one sub-row
 * per item and a dialog. The row works from two sources: the texts and default marks read the
 * instance values anew on each call, while the sub-rows, the dialog and the visibility test use
 * the collection remembered at construction. A destruction listener clears that remembered
 * pointer, so code that uses it checks for null first. The second editor passes its base class a
 * designer nested on the object its member holds.
 */
#include "Korvane.PersistentCollectionEditors.h"

#include "Korvane.PersistentCollectionEditorFormUnit.h"
#include "Korvane.Serialization.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TPersistentCollectionPropertyEditor)
KV_CLASS_IMPL(TKVPersistentCollectionItemPropertyEditor)

namespace {

// Gives null for an empty value, a null object or an object of another class, so callers need a
// single null test. The emptiness test comes first because AsObject is meant for a value that
// holds something.
TPersistentCollection* AsCollection(const TValue& AValue) {
  return AValue.IsEmpty() ? nullptr : dynamic_cast<TPersistentCollection*>(AValue.AsObject());
}

// Only exactly 1 takes the singular: 0 gives "0 Items", 1 gives "1 Item", 2 gives "2 Items".
String ItemsText(int32_t ACount) { return ACount == 1 ? String("1 Item") : IntToStr(ACount) + " Items"; }

} // namespace

// ---------------------------------------------------------------------------
// TPersistentCollectionPropertyEditor

TPersistentCollectionPropertyEditor::TPersistentCollectionPropertyEditor(TObject* AOwnerObject,
                                                                         TMemberEditor* AParentEditor,
                                                                         Ref<IDesigner> ADesigner,
                                                                         Ref<IMemberInfo> ASharedMember,
                                                                         String AMemberName)
    : TSinglePropertyEditor(AOwnerObject, AParentEditor, std::move(ADesigner), std::move(ASharedMember),
                            std::move(AMemberName)) {
  const std::vector<TValue> values = GetInstanceValues();
  // With several objects edited, only the first one's collection is remembered; the others still
  // count in the texts and default marks.
  FCollection = values.empty() ? nullptr : AsCollection(values.front());
  // The listener holds a bare pointer to this editor, not a reference, so it does not keep the
  // editor alive. The comparison leaves FCollection alone when some other object is reported.
  FDestructionAdapter = Ref<IPersistentDestructionNotify>(TPersistentDestructionAdapter::Create([this](TPersistent* A) {
    if (A == FCollection) FCollection = nullptr;
  }));
  RegisterPersistentDestroy(FDestructionAdapter);
}

TPersistentCollectionPropertyEditor::~TPersistentCollectionPropertyEditor() {
  // The listener writes to FCollection through that bare pointer, so it has to be unregistered
  // before the editor's fields go.
  UnregisterPersistentDestroy(FDestructionAdapter);
}

// Yields one text per value, in the order of the values; a value without a collection counts as 0
// items.
std::vector<String> TPersistentCollectionPropertyEditor::GetDisplayValues(const TObjectList* AObjects) {
  std::vector<String> result;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    TPersistentCollection* c = AsCollection(v);
    result.push_back(ItemsText(c ? c->GetCount() : 0));
  }
  return result;
}

std::vector<String> TPersistentCollectionPropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> result;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    TPersistentCollection* c = AsCollection(v);
    result.push_back(IntToStr(c ? c->GetCount() : 0));
  }
  return result;
}

std::vector<bool> TPersistentCollectionPropertyEditor::GetIsDefaults(const TObjectList* AObjects) {
  std::vector<bool> result;
  for (const TValue& v : GetInstanceValues(AObjects)) {
    TPersistentCollection* c = AsCollection(v);
    // A missing collection counts as default, just as an empty one does.
    result.push_back(!c || c->GetCount() == 0);
  }
  return result;
}

bool TPersistentCollectionPropertyEditor::GetDialogAvailable() {
  // Without a collection the answer is true, and Execute then returns without opening anything.
  return !(FCollection && HasClassAttribute(FCollection->ClassType(), ClassOf<FixedCollectionAttribute>(), true));
}

void TPersistentCollectionPropertyEditor::Execute(const Ref<IInterface>& AOwner) {
  if (!FCollection) return;
  ShowPersistentCollectionEditor(GetDesigner(), AOwner, GetOwnerObject(), FCollection, GetName());
}

Ref<IMemberInfo> TPersistentCollectionPropertyEditor::CreateVirtualMember(TPersistentCollection* ACollection,
                                                                          int32_t AIndex) {
  // The member may outlive the row that made it: it keeps this editor (and
  // so its destruction listener) alive, and asks for the name only while the
  // collection is known to exist.
  Ref<TPersistentCollectionPropertyEditor> self(this);
  // The name goes by position, not by item: after a reorder it is that of whatever item now stands
  // at AIndex. The bound covers a shrunken collection: the member for index 2 of 3 items gives an
  // empty name once one is removed, as 2 < 2 fails.
  auto name = [self, AIndex]() -> String {
    TPersistentCollection* c = self->FCollection;
    return c && AIndex < c->GetCount() ? c->GetName(AIndex) : String();
  };
  // Unlike the name, the item is fetched at once, so AIndex must be in range when this is called.
  return Ref<ISinglePropertyInfo>(Design::TNamedVirtualMember::Create(ACollection->GetItem(AIndex), AIndex, name))
      .Query<IMemberInfo>();
}

bool TPersistentCollectionPropertyEditor::GetSubMembers(Ref<IMembersInfo>& AResult, bool) {
  Ref<TDynamicMembers> list(TDynamicMembers::Create());
  // Assigned before the null test, so the caller gets an empty list even when the result is false.
  AResult = list;
  TPersistentCollection* collection = FCollection;
  if (!collection) return false;
  for (int32_t i = 0; i < collection->GetCount(); ++i) list->Add(CreateVirtualMember(collection, i));
  return true;
}

bool TPersistentCollectionPropertyEditor::GetIsVisible() {
  Ref<IMemberInfo> member = GetFirstMember();
  if (!member || !member->HasCustomAttribute(ClassOf<HideEmptyAttribute>(), true))
    return TSinglePropertyEditor::GetIsVisible();
  Ref<IMembersInfo> members;
  // No remembered collection means no rows, which hides the property.
  if (!GetSubMembers(members, true)) return false;
  const std::vector<TValue> values = GetInstanceValues();
  if (values.empty() || values.front().IsEmpty() || !values.front().AsObject())
    return TSinglePropertyEditor::GetIsVisible();
  Ref<IDesigner> designer = GetDesigner();
  for (int32_t i = 0; i < members->GetCount(); ++i) {
    Ref<IMemberInfo> item = members->GetItem(i);
    std::vector<TMemberEditorClass> classes;
    // Items for which the registry offers no editor class cannot make the property visible.
    if (!GetMemberEditorClasses(item, FCollection, classes) || classes.empty()) continue;
    // The item's own member stands behind the row, so the editor looks at the item.
    Ref<IMemberEditor> editor = CreateMemberEditor(classes.front(), FCollection, this, designer, item, item->GetName());
    // One visible item ends the search, but the base class still has the last word. The editor
    // made here serves only this test and is released with its reference.
    if (editor && editor->GetIsVisible()) return TSinglePropertyEditor::GetIsVisible();
  }
  return false;
}

// ---------------------------------------------------------------------------
// TKVPersistentCollectionItemPropertyEditor

Ref<IDesigner> TKVPersistentCollectionItemPropertyEditor::NestedDesignerFor(TObject* AOwnerObject,
                                                                             const Ref<IDesigner>& ADesigner,
                                                                             const String& AMemberName) {
  if (!ADesigner) return nullptr;
  const TObjectList selection = ADesigner->GetSelection();
  // With nothing selected the editor's own object holds the member.
  TObject* first = selection.empty() ? AOwnerObject : selection.front();
  // Stays null when the type, the property or its value cannot be reached; the nested designer is
  // then still created, on a null object.
  TObject* held = nullptr;
  if (first)
    if (Ref<IClassTypeInfo> type = TRttiObjectHelper::TypeInfo(first))
      if (Ref<IPropertyInfo> p = type->GetProperty(AMemberName))
        if (Ref<IValueMemberInfo> value = p.Query<IValueMemberInfo>()) {
          const TValue v = value->GetValue(first);
          held = v.IsEmpty() ? nullptr : v.AsObject();
        }
  return Ref<IDesigner>(TNestedDesigner::Create(ADesigner, held));
}

// NestedDesignerFor is static because it runs before the base class is constructed. AMemberName is
// copied, not moved, into the last argument: the order of evaluating arguments is unspecified, and
// a move could empty the name before NestedDesignerFor reads it.
TKVPersistentCollectionItemPropertyEditor::TKVPersistentCollectionItemPropertyEditor(TObject* AOwnerObject,
                                                                                     TMemberEditor* AParentEditor,
                                                                                     Ref<IDesigner> ADesigner,
                                                                                     Ref<IMemberInfo> ASharedMember,
                                                                                     String AMemberName)
    : TClassPropertyEditor(AOwnerObject, AParentEditor, NestedDesignerFor(AOwnerObject, ADesigner, AMemberName),
                           std::move(ASharedMember), AMemberName) {}

// ---------------------------------------------------------------------------

KV_REGISTER(PersistentCollectionEditors::Register)
void PersistentCollectionEditors::Register() {
  RegisterPropertyEditor(TypeInfo<TPersistentCollection*>(), nullptr, "",
                         TPersistentCollectionPropertyEditor::ClassInfo());
}

} // namespace Korvane
