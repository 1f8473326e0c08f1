// Inspector rows of persistent collections.
//
// TPersistentCollectionPropertyEditor (registered for every
// TPersistentCollection property):
// - shows "1 Item" or "N Items"; its string value is the count; it is at its
//   default while empty; it cannot be typed in;
// - expands into one row per item, in item order (never sorted), each a
//   TNamedVirtualMember whose name is asked of the collection when it is
//   shown; once the collection is freed (the editor listens for that) the
//   names are empty and the collection is not touched again;
// - a property carrying HideEmptyAttribute is shown only while one of its
//   items gets a visible editor from the registry (an empty collection hides
//   it);
// - the dialog button opens the persistent collection editor window, except
//   for a collection class carrying FixedCollectionAttribute (which still
//   expands).
//
// TKVPersistentCollectionItemPropertyEditor (registered by none; offered to
// design packages) edits an object held by the member of its name of the
// first selected object (the owner object when nothing is selected) through
// a designer nested on that object.
//
// Main thread only.
#pragma once

#include "Korvane.Design.h"
#include "Korvane.PersistentDestruction.h"

namespace Korvane {

class TPersistentCollectionPropertyEditor : public TSinglePropertyEditor,
                                            public IOptionalPropertyEditorDialog,
                                            public IPropertyEditorDialog {
  KV_CLASS(TPersistentCollectionPropertyEditor, TSinglePropertyEditor, IOptionalPropertyEditorDialog,
           IPropertyEditorDialog)
public:
  TPersistentCollectionPropertyEditor(TObject* AOwnerObject, TMemberEditor* AParentEditor, Ref<IDesigner> ADesigner,
                                      Ref<IMemberInfo> ASharedMember, String AMemberName);
  ~TPersistentCollectionPropertyEditor() override;

  bool GetIsExpandable() override { return true; }
  bool GetIsReadOnly() override { return true; }
  bool GetIsSortable() override { return false; }
  bool GetSubMembers(Ref<IMembersInfo>& AResult, bool APublishedOnly) override;
  bool GetIsVisible() override;
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
  std::vector<String> GetDisplayValues(const TObjectList* AObjects = nullptr) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  bool GetDialogAvailable() override;
  void Execute(const Ref<IInterface>& AOwner) override;

  // The row of item AIndex of ACollection.
  virtual Ref<IMemberInfo> CreateVirtualMember(TPersistentCollection* ACollection, int32_t AIndex);
  // The collection of the first edited object; nil once it was freed.
  TPersistentCollection* Collection() const noexcept { return FCollection; }

private:
  TPersistentCollection* FCollection = nullptr;
  Ref<IPersistentDestructionNotify> FDestructionAdapter;
};

class TKVPersistentCollectionItemPropertyEditor : public TClassPropertyEditor {
  KV_CLASS(TKVPersistentCollectionItemPropertyEditor, TClassPropertyEditor)
public:
  TKVPersistentCollectionItemPropertyEditor(TObject* AOwnerObject, TMemberEditor* AParentEditor,
                                            Ref<IDesigner> ADesigner, Ref<IMemberInfo> ASharedMember,
                                            String AMemberName);

  // The designer nested on the held object (nil without a designer).
  static Ref<IDesigner> NestedDesignerFor(TObject* AOwnerObject, const Ref<IDesigner>& ADesigner,
                                          const String& AMemberName);
};

namespace PersistentCollectionEditors {
void Register();
} // namespace PersistentCollectionEditors

} // namespace Korvane
