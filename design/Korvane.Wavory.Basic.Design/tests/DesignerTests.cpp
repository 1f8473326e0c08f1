// The designer, its listeners and the name filters.
#include "DesignTestSupport.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

class TDesignerTest : public TMiniInspector {};

TEST_F(TDesignerTest, SelectionChangesAreReportedOnlyWhenTheListDiffers) {
  struct TRow {
    const char* Case;
    TObjectList Next;
    int Reports;
  };
  const TRow rows[] = {
      {"same objects, same order", {FFirst, FSecond}, 0},
      {"same objects, other order", {FSecond, FFirst}, 1},
      {"one object less", {FFirst}, 1},
      {"empty", {}, 1},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Case);
    FDesigner->SetSelection({FFirst, FSecond});
    FRecorder->Selection = 0;
    FDesigner->SetSelection(r.Next);
    EXPECT_EQ(FRecorder->Selection, r.Reports);
  }
}

TEST_F(TDesignerTest, UpdateBracketsSilenceListenersAndCloseWithOneReport) {
  FDesigner->BeginUpdate();
  FDesigner->BeginUpdate();
  FDesigner->SetSelection({FSecond});
  FDesigner->Modified();
  FDesigner->RefreshView();
  FDesigner->EndUpdate();
  EXPECT_EQ(FRecorder->Selection, 0);
  FDesigner->EndUpdate();
  EXPECT_EQ(FRecorder->Selection, 1);
  EXPECT_EQ(FRecorder->Modified, 0);
  EXPECT_EQ(FRecorder->Refresh, 0);
}

TEST_F(TDesignerTest, EndUpdateWithoutBeginKeepsTheCountAtZeroAndSendsNothing) {
  FDesigner->EndUpdate();
  EXPECT_EQ(FDesigner->UpdateCount(), 0);
  EXPECT_EQ(FRecorder->Selection, 0);
  // The stray EndUpdate does not leave the designer silenced or misfiring.
  FDesigner->SetSelection({FSecond});
  FDesigner->Modified();
  EXPECT_EQ(FRecorder->Selection, 1);
  EXPECT_EQ(FRecorder->Modified, 1);
  FDesigner->BeginUpdate();
  FDesigner->EndUpdate();
  EXPECT_EQ(FRecorder->Selection, 2);
}

TEST_F(TDesignerTest, AModifiedCausedByAListenerIsDropped) {
  FRecorder->OnModified = [this] { FDesigner->Modified(); };
  FDesigner->Modified();
  EXPECT_EQ(FRecorder->Modified, 1);
  FDesigner->Modified();
  EXPECT_EQ(FRecorder->Modified, 2);
}

TEST_F(TDesignerTest, SelectionIsACopyAndANestedDesignerShowsItsObjectAlone) {
  TObjectList copy = FDesigner->GetSelection();
  copy.push_back(FRoot);
  EXPECT_EQ(FDesigner->GetSelection().size(), 2u);

  FDesigner->SetSelection(TObjectList{});
  Ref<IDesigner> nested(TNestedDesigner::Create(Ref<IDesigner>(FDesigner.Get()), FFirst->FSub));
  EXPECT_EQ(nested->GetSelection(), TObjectList{FFirst->FSub});
  nested->SetSelection({FFirst});
  EXPECT_EQ(nested->GetRootSelection(), TObjectList{FFirst->FSub});
  nested->Modified(); // forwarded
  EXPECT_EQ(FRecorder->Modified, 1);
}

// Records its design state while its constructor runs.
class TDTProbe : public TComponent {
  KV_CLASS_INLINE(TDTProbe, TComponent)
public:
  explicit TDTProbe(TComponent* AOwner) : TComponent(AOwner), StateInConstructor(ComponentState()) {}
  TComponentState StateInConstructor;
};

TEST_F(TDesignerTest, CreateComponentDesignsAndLoadsWhileTheConstructorRuns) {
  for (bool loading : {false, true}) {
    SCOPED_TRACE(loading ? "loading" : "not loading");
    auto* c = static_cast<TDTProbe*>(FDesigner->CreateComponent(GetClassTypeInfo(TDTProbe::ClassInfo()), loading));
    EXPECT_TRUE(c->StateInConstructor.Contains(csDesigning));
    EXPECT_EQ(c->StateInConstructor.Contains(csLoading), loading);
    EXPECT_EQ(c->Owner(), FRoot);
    EXPECT_EQ(c->Name(), GetClassNameBase(TDTProbe::ClassInfo()) + "1");
    FDesigner->DeleteComponent(c);
  }
}

TEST(SelectionChangeNotifier, EventsReachTheirCallbacks) {
  int selection = 0, modified = 0, refresh = 0, reset = 0;
  Ref<TSelectionChangeNotifier> n(TSelectionChangeNotifier::Create([&] { ++selection; }, [&] { ++modified; }));
  n->SetOnRefreshView([&] { ++refresh; })->SetOnSelectionChanged([&] { selection += 10; });
  n->SetOnResetObjectInspector([&] { ++reset; });
  n->SelectionChanged();
  n->BeginModify();
  n->EndModify();
  n->ItemModified();
  n->BindingAdded(nullptr);
  n->RefreshView();
  n->ResetObjectInspector();
  n->DesignerClosing();
  EXPECT_EQ(selection, 10);
  EXPECT_EQ(modified, 3);
  EXPECT_EQ(refresh, 1);
  EXPECT_EQ(reset, 1);
}

TEST(NameFilters, WordsMatchAnywhereEachAtAPlaceOfItsOwn) {
  struct TRow {
    const char* Pattern;
    const char* Text;
    bool Matches;
  };
  const TRow rows[] = {
      {"width border", "BorderWidth", true}, {"width border", "WidthBorder", true},
      {"width border", "Width", false},      {"a a", "Data", true},
      {"a a", "Dat", false},                 {"  width  ", "BorderWidth", true},
      {"X ABCD", "ABXCD", true},             {"width   border", "BorderWidth", true},
      {"", "Anything", true},                {"   ", "", true},
      {"Width", "", false},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(String(r.Pattern) + " / " + r.Text);
    EXPECT_EQ(Ref<IMatches>(TWordsMatch::Create(r.Pattern))->Matches(r.Text), r.Matches);
  }
  Ref<IMatches> mask(Design::TMask::Create("*.json"));
  EXPECT_TRUE(mask->Matches("diagram.json"));
  EXPECT_FALSE(mask->Matches("diagram.bin"));
}

} // namespace
