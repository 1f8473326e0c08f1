// The inspector tests' components: two classes sharing an ancestor, with
// members of the kinds the inspector rows serve, editors registered to make
// their editor lists agree or differ, two categories, and a designer with a
// listener that counts binding events; a string row offering values in
// several scripts.
#pragma once

#include <gtest/gtest.h>

#include "Inspector.Members.h"
#include "System.DateUtils.h"

namespace Korvane::InspectorTest {

class TITInner : public TPersistent {
  KV_CLASS(TITInner, TPersistent)
public:
  int32_t FLeaf = 0;
  int32_t FDepth = 0;
};

class TITGroup : public TPersistent {
  KV_CLASS(TITGroup, TPersistent)
public:
  TITGroup();
  ~TITGroup() override;
  TITInner* FZone;
  int32_t FSize = 0;
  double FLevelValue = 0;
};

enum TITTone : uint8_t { itRed, itGreen, itBlue };

class TITBase : public TComponent {
  KV_CLASS(TITBase, TComponent)
public:
  explicit TITBase(TComponent* AOwner = nullptr);
  ~TITBase() override;
  int32_t FShared = 0;
  int32_t FMulti = 0;
  int32_t FPicky = 0;
  double FFrequency = 0;
  String FCaption;
  int32_t FRunTime = 0;   // public, not published
  int32_t FSecretly = 0;  // hidden from the designer
  int32_t FGhost = 0;     // edited by the hidden editor
  TITTone FTone = itRed;
  TDateTime FDay = 0;
  TITGroup* FGroup;
  TITGroup* FItems;
  TITGroup* FOwnItems;    // what FItems points at unless a test clears it
  void Reset() {}
  void Trigger(int32_t) {}
  int32_t Level() { return 0; }
  void Pair(int32_t, int32_t) {}
  void Poke() {}          // public, not published
};

class TITFirst : public TITBase {
  KV_CLASS(TITFirst, TITBase)
public:
  using TITBase::TITBase;
  int32_t FOnlyFirst = 0;
};

class TITSecond : public TITBase {
  KV_CLASS(TITSecond, TITBase)
public:
  using TITBase::TITBase;
  int32_t FOnlySecond = 0;
};

// Editors without behaviour of their own, told apart by class.
template <int N> class TITEditor : public TSinglePropertyEditor {
  KV_CLASS_INLINE(TITEditor, TSinglePropertyEditor)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
};
using TITEditor1 = TITEditor<1>;
using TITEditor2 = TITEditor<2>;
using TITEditor3 = TITEditor<3>;

// A string editor that writes on every keystroke.
class TITAutoEditor : public TStringPropertyEditor {
  KV_CLASS(TITAutoEditor, TStringPropertyEditor)
public:
  using TStringPropertyEditor::TStringPropertyEditor;
  bool GetAutoUpdate() override { return true; }
};

// A string property whose editor offers values beginning with letters above
// 127, in other scripts and outside the basic plane.
class TITWords : public TComponent {
  KV_CLASS(TITWords, TComponent)
public:
  using TComponent::TComponent;
  String FWord = "apple";
};

// A login: a plain text row and a secret one.
class TITLogin : public TComponent {
  KV_CLASS(TITLogin, TComponent)
public:
  using TComponent::TComponent;
  String FUser = "ann";
  String FPassword;
};

class TITWordsEditor : public TStringPropertyEditor, public IPropertyEditorDropDownStringList {
  KV_CLASS(TITWordsEditor, TStringPropertyEditor, IPropertyEditorDropDownStringList)
public:
  using TStringPropertyEditor::TStringPropertyEditor;
  std::vector<String> GetStringListValues() override {
    return {"apple", "\u00C4pfel", "\u00D6l", "\u00DCber", "zebra", "\u0416\u0443\u043A", "\U0001F600 smile"};
  }
};

// Lists two sub-members, "First" (saved "_0") and "Another" ("_1"), for the
// one item; they keep that order (not sortable).
class TITItemsEditor : public TClassPropertyEditor {
  KV_CLASS(TITItemsEditor, TClassPropertyEditor)
public:
  using TClassPropertyEditor::TClassPropertyEditor;
  bool GetSubMembers(Ref<IMembersInfo>& AResult, bool APublishedOnly) override;
  bool GetIsSortable() override { return false; }
  static inline TITInner* Item = nullptr;
};

// Lists the published members of TITInner whatever its instances are.
class TITInnerEditor : public TClassPropertyEditor {
  KV_CLASS(TITInnerEditor, TClassPropertyEditor)
public:
  using TClassPropertyEditor::TClassPropertyEditor;
  bool GetSubMembers(Ref<IMembersInfo>& AResult, bool APublishedOnly) override;
};

class TInspAlphaMemberCategory : public TMemberCategory {
  KV_CLASS(TInspAlphaMemberCategory, TMemberCategory)
};
class TInspBetaMemberCategory : public TMemberCategory {
  KV_CLASS(TInspBetaMemberCategory, TMemberCategory)
};

// Registers the editors and categories above (once per process: the
// registries keep entries until their package goes; they touch only these
// classes).
void RegisterTestEditors();

// Counts what the designer tells of bindings.
class TITListener : public TInterfacedObject, public ISelectionChange {
  KV_CLASS_INLINE(TITListener, TInterfacedObject, ISelectionChange)
public:
  void SelectionChanged() override {}
  void BeginModify() override {}
  void EndModify() override {}
  void ItemModified() override {}
  void ItemAdded(TPersistent*) override {}
  void ItemDeleted(TPersistent*) override {}
  void RefreshView() override {}
  void ResetObjectInspector() override {}
  void BindingAdded(TObject* A) override { Added.push_back(A); }
  void BindingRemoved(TObject* A) override { Removed.push_back(A); }
  void DesignerClosing() override {}
  std::vector<TObject*> Added, Removed;
};

// A root with one TITFirst and one TITSecond, a designer over them and an
// inspector with all binding modes.
class TInspectorFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Selects AObjects and populates the inspector at once.
  void Select(const TObjectList& AObjects);
  // The member of that name, under the first category holding it; nil when none does.
  Ref<IInspectorMember> Find(const String& AName);
  // The names of the categories and of their members, "Cat: A B; Cat2: C".
  String Layout();

  TComponent* FRoot = nullptr;
  TITFirst* FFirst = nullptr;
  TITSecond* FSecond = nullptr;
  Ref<TDesigner> FDesigner;
  Ref<TITListener> FListener;
  std::unique_ptr<TObjectInspector> FInspector;
  int FChanged = 0, FInvalidated = 0, FRefreshed = 0;
};

} // namespace Korvane::InspectorTest
