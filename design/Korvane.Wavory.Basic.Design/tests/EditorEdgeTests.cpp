// Property editors and the strings dialog at the edges of what they edit:
// references of a narrower class, lines that are empty or many.
#include "DesignTestSupport.h"
#include "Korvane.AdvancedStringsEditorFormUnit.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

class TEditorEdgeTest : public TMiniInspector {};

// A component that refers to a peer of the test's component class only.
class TDTPeerHolder : public TComponent {
  KV_CLASS_INLINE(TDTPeerHolder, TComponent)
public:
  using TComponent::TComponent;
  TDTComp* FPeer = nullptr;
};
KV_PUBLISHED(TDTPeerHolder) { Published.Property("Peer", &TDTPeerHolder::FPeer); }

TEST_F(TEditorEdgeTest, AComponentReferenceTakesOnlyComponentsOfItsClass) {
  TDTPeerHolder* holder = TDTPeerHolder::Create(FRoot);
  holder->SetName("Holder");
  TComponent* plain = TComponent::Create(FRoot);
  plain->SetName("Plain");
  Ref<IPropertyEditor> peer = CreateMemberEditor(TComponentPropertyEditor::ClassInfo(), holder, nullptr,
                                                 Ref<IDesigner>(FDesigner.Get()), nullptr, "Peer")
                                  .Query<IPropertyEditor>();
  ASSERT_TRUE(peer);
  // Holder and Plain are components of the diagram, but no TDTComp.
  EXPECT_EQ(peer.Query<IPropertyEditorDropDownStringList>()->GetStringListValues(),
            (std::vector<String>{"First", "Second"}));
  for (const char* name : {"Plain", "Holder"}) {
    SCOPED_TRACE(name);
    try {
      peer->SetStringValue(name);
      ADD_FAILURE() << "accepted";
    } catch (const EDesignPropertyError& e) {
      EXPECT_EQ(e.Message(), String("Component '") + name + "' is not a TDTComp");
    }
    EXPECT_EQ(holder->FPeer, nullptr);
    EXPECT_EQ(FRecorder->Modified, 0);
  }
  peer->SetStringValue("Second");
  EXPECT_EQ(holder->FPeer, FSecond);
  EXPECT_EQ(peer->GetDisplayValue(), "Second");
  peer->SetStringValue("(none)");
  EXPECT_EQ(holder->FPeer, nullptr);
}

// OK with no edit hands back the very lines the dialog was given: empty ones
// wherever they stand, and a text of a hundred thousand lines.
TEST(StringsDialogLines, OkWithoutAnEditGivesBackTheSameLines) {
  std::vector<String> many;
  for (int32_t i = 0; i < 100000; ++i) many.push_back(i % 7 ? "line " + IntToStr(i) : String());
  struct TCase {
    const char* Name;
    std::vector<String> Lines;
  };
  const TCase cases[] = {
      {"empty first lines", {"", "", "x"}},
      {"an empty line then text", {"", "b"}},
      {"empty last lines", {"a", "", ""}},
      {"empty lines only", {"", ""}},
      {"non-ASCII text", {"gr\xC3\xBC\xC3\x9F", "", "\xE2\x82\xAC 5"}},
      {"no line", {}},
      {"many lines", many},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Ref<IStringArrayList> list(TStringArrayList::CreateArray(c.Lines));
    WhenShown<TAdvancedStringsEditorForm>([](TAdvancedStringsEditorForm* AForm) { AForm->OKButton->Click(); });
    EXPECT_TRUE(TAdvancedStringsEditorForm::Execute("Lines", list));
    EXPECT_TRUE(list->ToArray() == c.Lines) << list->GetCount() << " lines";
  }
}

// The multi-line string row: the dialog confirmed without an edit writes
// each selected component the first one's value exactly as it was.
TEST_F(TEditorEdgeTest, AMultiLineStringConfirmedWithoutAnEditIsUnchanged) {
  Ref<IPropertyEditorDialog> dialog = Row("Note").Query<IPropertyEditorDialog>();
  ASSERT_TRUE(dialog);
  for (const char* value : {"a\n", "a\n\n", "\n", "a\r\nb", "a\r\nb\r\n", "\nb", "plain", ""}) {
    SCOPED_TRACE(testing::PrintToString(String(value)));
    FFirst->FNote = value;
    FSecond->FNote = "other";
    WhenShown<TAdvancedStringsEditorForm>([](TAdvancedStringsEditorForm* AForm) { AForm->OKButton->Click(); });
    dialog->Execute(nullptr);
    EXPECT_EQ(FFirst->FNote, value);
    EXPECT_EQ(FSecond->FNote, value);
  }
}

} // namespace
