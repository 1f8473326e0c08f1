// The inspector's own property editors for collections, collection items and
// string lists, registered when the unit loads (in that order, for every
// property of those types).
//
// - Collections show "1 Item" or "N Items" and their count as the edit
//   text; a typed count deletes the last items or adds items until the
//   collection has that many, and only a change marks the design modified;
//   a lock collection (TLockCollection) changes under its lock's write
//   section, and not at all when the section is refused.
//   A text that is no number, a negative number or one above 10,000 changes
//   nothing (so a slip of the keyboard cannot empty or flood a collection).
//   The row expands into "Item [0]", "Item [1]"... in index order, each
//   edited as if the item alone were selected (changes go to the diagram's
//   designer); an item row left over after its item was freed (the owner
//   deleted, the diagram reloaded) reads nil until the rows are rebuilt;
//   the dialog button opens the collection editor window.
// - String lists show "1 Line" or "N Lines"; typed text changes nothing; the
//   dialog button opens the strings dialog, which writes only on OK; the
//   diagram is marked modified only when the lines differ from before.
// - A stored-false property is at its default; otherwise a collection or a
//   list is at its default while empty.
//
// Main thread only.
#pragma once

#include "Korvane.Design.PropertyEditors.h"

namespace Korvane {

// The largest count a collection's value column accepts.
constexpr int32_t MaxTypedCollectionCount = 10000;

class TCollectionPropertyEditor : public TSinglePropertyEditor, public IPropertyEditorDialog {
  KV_CLASS(TCollectionPropertyEditor, TSinglePropertyEditor, IPropertyEditorDialog)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
  bool GetIsExpandable() override { return true; }
  bool GetIsSortable() override { return false; }
  bool GetIsReadOnly() override { return false; }
  bool GetSubMembers(Ref<IMembersInfo>& AResult, bool APublishedOnly) override;
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
  std::vector<String> GetDisplayValues(const TObjectList* AObjects = nullptr) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
  void Execute(const Ref<IInterface>& AOwner) override;

private:
  TCollection* FirstCollection();
};

class TCollectionItemPropertyEditor : public TClassPropertyEditor {
  KV_CLASS(TCollectionItemPropertyEditor, TClassPropertyEditor)
public:
  TCollectionItemPropertyEditor(TObject* AOwnerObject, TMemberEditor* AParentEditor, Ref<IDesigner> ADesigner,
                                Ref<IMemberInfo> ASharedMember, String AMemberName);
  std::vector<TValue> GetInstanceValues(const TObjectList* AObjects = nullptr) override;

private:
  // The nested designer over the item, and the member that holds the item.
  struct TResolved {
    Ref<IDesigner> Designer;
    Ref<IMemberInfo> Member;
  };
  static TResolved Resolve(TMemberEditor* AParentEditor, const Ref<IDesigner>& ADesigner, Ref<IMemberInfo> AShared,
                           const String& AName);
  TCollectionItemPropertyEditor(TObject* AOwnerObject, TResolved AResolved, String AMemberName);
};

class TStringsPropertyEditor : public TSinglePropertyEditor, public IPropertyEditorDialog {
  KV_CLASS(TStringsPropertyEditor, TSinglePropertyEditor, IPropertyEditorDialog)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
  bool GetIsReadOnly() override { return false; }
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
  std::vector<String> GetDisplayValues(const TObjectList* AObjects = nullptr) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String&) override {}
  void Execute(const Ref<IInterface>& AOwner) override;
};

// Opens the collection editor window for ACollection (the property AName of
// AOwner); ShowCollectionEditor in Inspector.CollectionEditorForm.h when it
// is built, nothing otherwise.
using TShowCollectionEditorProc =
    std::function<void(const Ref<IDesigner>&, TObject*, TCollection*, const String&)>;
TShowCollectionEditorProc& CollectionEditorOpener();

} // namespace Korvane
