// Rows and views on a headless host: levels, geometry, the divider,
// expansion, keyboard order, state kept over a rebuild, and what each view
// shows for the filter bar's settings.
#include "FakeHost.h"

using namespace Korvane;
using namespace Korvane::InspectorTest;

namespace {

// Checks the inspector's rows by driving a fake host and comparing text lists, rectangles and
// neighbouring rows with fixed expectations. Show selects components and rebuilds the host; the
// tests then change expansion, filter settings or the view index on it, and drop its caches or
// rebuild before they read Rows again. Rows gives one "Name/level" entry per shown row, so a
// single string pins down order, nesting and visibility together. Row finds one row by a dotted
// path such as Group.Zone.Leaf.
class Rows : public TInspectorFixture {
protected:
  void SetUp() override {
    TInspectorFixture::SetUp();
    FHost = std::make_unique<TFakeHost>(FInspector.get());
    // With public members off, the lists hold published ones only, and tests about public rows
    // switch the setting themselves. RunTime still appears for FFirst, whose class publishes it
    // again.
    FHost->Filter->ShowPublic = false;
  }
  void TearDown() override {
    // The host was built on FInspector's raw pointer, so it is destroyed before the base fixture
    // takes its own state down.
    FHost.reset();
    TInspectorFixture::TearDown();
  }
  void Show(const TObjectList& AObjects) {
    Select(AObjects);
    FHost->Rebuild();
  }
  // A missing path is reported and the null row still returned, because gtest's ASSERT macros
  // cannot be used in a function that returns a value. A test that must not go on without the row
  // adds its own ASSERT_TRUE.
  Ref<IInspectorNode> Row(const String& APath) {
    Ref<IInspectorNode> row = FHost->Row(APath);
    EXPECT_TRUE(row) << APath;
    return row;
  }
  // Applies a filter-bar change the way the window does.
  void SetFilter(const String& AText) {
    FHost->Filter->Filter = AText;
    FHost->InvalidateCaches();
  }
  std::unique_ptr<TFakeHost> FHost;
};

// The tail of the list for FFirst with nothing expanded: members by name, with Group and Items
// collapsed and so adding no level 1 rows.
constexpr const char* kMisc = "Miscellaneous/0 Caption/0 Day/0 Group/0 Items/0 Multi/0 Name/0 OnlyFirst/0 Picky/0 "
                              "RunTime/0 Tone/0";

// Shared belongs to InspAlpha and InspBeta and is listed under both. A category and its members
// all read level 0; only nesting below a property adds to the level, as in Group/0 and Size/1.
TEST_F(Rows, LevelsCountNoCategoriesAndViewsShowOnlyTheirRows) {
  Show({FFirst});
  EXPECT_EQ(FHost->Rows(), String("InspAlpha/0 Shared/0 InspBeta/0 Frequency/0 Shared/0 ") + kMisc);
  Row("Group")->SetIsExpanded(true);
  Row("Items")->SetIsExpanded(true);
  FHost->InvalidateCaches();
  EXPECT_NE(FHost->Rows().find("Group/0 LevelValue/1 Size/1 Zone/1 Items/0 First/1 Another/1 Multi/0"),
            String::npos)
      << FHost->Rows(); // an item list keeps its order
  // Categorize up: the members stand at the top, a member of two categories once.
  FHost->Filter->ByCategories = false;
  FHost->InvalidateCaches();
  EXPECT_EQ(FHost->Rows(), "Caption/0 Day/0 Frequency/0 Group/0 LevelValue/1 Size/1 Zone/1 Items/0 First/1 "
                           "Another/1 Multi/0 Name/0 OnlyFirst/0 Picky/0 RunTime/0 Shared/0 Tone/0");
  FHost->Filter->ByCategories = true;
  FHost->InvalidateCaches();
  // Events: none of these components has an event, so nothing; Methods: the methods, the public one too.
  FHost->FViewIndex = 1;
  FHost->InvalidateCaches();
  EXPECT_EQ(FHost->Rows(), "");
  FHost->FViewIndex = 2;
  FHost->InvalidateCaches();
  EXPECT_EQ(FHost->Rows(), "Miscellaneous/0 Level/0 Pair/0 Poke/0 Reset/0 Trigger/0");
}

// The value column starts at round(300 * 0.5) + 17 = 167 and takes the remaining 133. One level
// down moves both name and value right by 16, so Group.Size has its name at 49 and its value at
// 183, and the name stays 134 wide. A bindable row gives up 16 pixels of its name text only:
// Frequency's text starts at 49 instead of 33 and shrinks from 134 to 118.
TEST_F(Rows, RectanglesFollowTheLevelAndTheFirstColumn) {
  TNamedBindings bindings({"Frequency"});
  Show({FFirst});
  Row("Group")->SetIsExpanded(true);
  FHost->InvalidateCaches();
  struct TCase {
    const char* Path;
    int32_t Level;
    TCXRect Value, Name, NameText;
  };
  // Width 300, row height 16, first column 0.5.
  const TCase cases[] = {
      {"Caption", 0, {167, 0, 133, 16}, {33, 0, 134, 16}, {33, 0, 134, 16}},
      {"Frequency", 0, {167, 0, 133, 16}, {33, 0, 134, 16}, {49, 0, 118, 16}}, // room for the pin image
      {"Group.Size", 1, {183, 0, 117, 16}, {49, 0, 134, 16}, {49, 0, 134, 16}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    Ref<IInspectorNode> row = Row(c.Path);
    ASSERT_TRUE(row);
    Ref<IPropertyInspectorNode> prop = row.Query<IPropertyInspectorNode>();
    ASSERT_TRUE(prop);
    const int32_t top = FHost->GetNodeTop(row);
    // The table holds Y 0 throughout; a row's real top depends on what stands above it, so it is
    // put in just before comparing.
    auto at = [top](TCXRect R) {
      R.Y = top;
      return R;
    };
    EXPECT_EQ(row->GetLevel(), c.Level);
    EXPECT_EQ(prop->GetValueRectangle(), at(c.Value));
    EXPECT_EQ(prop->GetEditRectangle(), at(c.Value));
    EXPECT_EQ(row->GetNodeRect(), at(c.Name));
    EXPECT_EQ(row->GetNameTextRect(), at(c.NameText));
    // The expander is expected at Y 0 wherever the row stands, so this rectangle is relative to
    // the row, unlike the ones before it.
    EXPECT_EQ(row->GetInstance()->ExpanderRect(), (TCXRect{c.Level * 16 + 16, 0, 16, 16}));
  }
}

// The divider lies at 166, one pixel left of the value column. A hit needs a distance below 3, so
// 164 and 168 count while 163 and 169 do not. A category row refuses both the hit and the resize.
TEST_F(Rows, TheDividerIsHitWithinThreePixelsAndSizesTheFirstColumnWithinLimits) {
  Show({FFirst});
  Ref<IInspectorNode> row = Row("Caption");
  ASSERT_TRUE(row);
  for (int32_t x : {164, 166, 168}) EXPECT_TRUE(row->VertLineHit(x, 5)) << x;
  for (int32_t x : {163, 169}) EXPECT_FALSE(row->VertLineHit(x, 5)) << x;
  EXPECT_FALSE(Row("InspAlpha")->VertLineHit(166, 5));
  Ref<IInspectorColumn> first = FHost->GetCurrentView()->GetColumns()->GetItem(0);
  struct TCase {
    int32_t X;
    bool Changed;
    float Width;
  };
  // The order matters, since each case starts from the width the one before it left. The width is
  // (x - 17) / 300, kept between 0.1 and 0.9: 107 gives 90 / 300 = 0.3, and 300 would give about
  // 0.94 but stops at 0.9. SizeColumn returns false when the width stays as it was, as for 5000
  // straight after 300.
  const TCase cases[] = {{0, true, 0.1f}, {0, false, 0.1f}, {300, true, 0.9f}, {5000, false, 0.9f},
                         {107, true, 0.3f}, {107, false, 0.3f}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.X);
    EXPECT_EQ(row->SizeColumn(c.X), c.Changed);
    EXPECT_FLOAT_EQ(first->GetWidth(), c.Width);
  }
  EXPECT_EQ(row.Query<IPropertyInspectorNode>()->GetValueRectangle().X, 90 + 17); // round(300 * 0.3) + 17
  EXPECT_FALSE(Row("InspAlpha")->SizeColumn(10));
}

TEST_F(Rows, CategoriesStartExpandedAndAFilteredViewExpandsEverything) {
  Show({FFirst});
  for (int32_t view = 0; view < 3; ++view) {
    FHost->FViewIndex = view;
    for (const char* category : {"InspAlpha", "InspBeta", "Miscellaneous"}) {
      SCOPED_TRACE(category);
      for (int32_t i = 0; i < FHost->GetTopNodes()->GetCount(); ++i) {
        Ref<IInspectorNode> n = FHost->GetTopNodes()->GetItem(i);
        if (n->GetName() == category) {
          EXPECT_TRUE(n->GetIsExpanded()) << view;
        }
      }
    }
  }
  FHost->FViewIndex = 0;
  Ref<IInspectorNode> group = Row("Group");
  EXPECT_FALSE(group->GetIsExpanded());
  SetFilter("size");
  EXPECT_TRUE(group->GetIsExpanded());
  EXPECT_TRUE(group->GetCanExpand());
  // The expander answers the click and changes nothing.
  EXPECT_TRUE(group->MouseDown(dmbLeft, 0, 20, 5));
  // A request made under a filter is not stored: once the filter is cleared Group reads collapsed,
  // as it did before.
  group->SetIsExpanded(true);
  SetFilter("");
  EXPECT_FALSE(group->GetIsExpanded());
  // Without a filter the same click toggles the row. At level 0 the expander covers x 16 to 31, so
  // 20 hits it and 40 does not.
  EXPECT_TRUE(group->MouseDown(dmbLeft, 0, 20, 5));
  EXPECT_TRUE(group->GetIsExpanded());
  EXPECT_FALSE(group->MouseDown(dmbLeft, 0, 40, 5)); // beside the expander
}

// With Group and Zone open the order is Group, LevelValue, Size, Zone, Leaf, Items, so going up
// from Items lands two levels down, on Leaf. GetNextNode(true) steps into an expanded row; with
// false it passes over the sub rows, from Group straight to Items.
TEST_F(Rows, KeyboardOrderEntersExpandedRowsAndUpLandsOnTheDeepestLastRow) {
  Show({FFirst});
  Row("Group")->SetIsExpanded(true);
  FHost->InvalidateCaches();
  Row("Group.Zone")->SetIsExpanded(true);
  FHost->InvalidateCaches();
  Ref<IInspectorNode> leaf = Row("Group.Zone.Leaf");
  ASSERT_TRUE(leaf);
  EXPECT_EQ(Row("Items")->GetPrevNode(), leaf);
  EXPECT_EQ(leaf->GetNextNode(true), Row("Items"));
  EXPECT_EQ(Row("Group")->GetNextNode(true), Row("Group.LevelValue"));
  EXPECT_EQ(Row("Group")->GetNextNode(false), Row("Items"));
  EXPECT_EQ(Row("Group.LevelValue")->GetPrevNode(), Row("Group"));
  // The first row of a category goes up to the category; its last down to the next category.
  EXPECT_EQ(Row("Frequency")->GetPrevNode()->GetName(), "InspBeta");
  // Of the two Shared rows the path finds the one under InspAlpha. It is the only member there, so
  // the next row is the InspBeta category.
  EXPECT_EQ(Row("Shared")->GetNextNode(true)->GetName(), "InspBeta");
}

TEST_F(Rows, ARebuildKeepsExpansionAndTheActiveRow) {
  Show({FFirst, FSecond});
  Row("Group")->SetIsExpanded(true);
  FHost->InvalidateCaches();
  Row("Group.Zone")->SetIsExpanded(true);
  FHost->InvalidateCaches();
  Ref<IInspectorNode> old = Row("Group.Zone.Leaf");
  old->Activate(false);
  EXPECT_EQ(FHost->GetCurrentView()->GetActiveNode(), old);
  // Cleared after the first activation, so the "edit Leaf" entry checked at the end was written by
  // the rebuild.
  FHost->Log.clear();
  FInspector->PopulateProperties();
  FHost->Rebuild();
  Ref<IInspectorNode> now = Row("Group.Zone.Leaf");
  ASSERT_TRUE(now);
  // The old row is still held, so its address cannot be reused and the inequality shows that a new
  // row was made. Expansion and the active row therefore have to be carried over to new objects.
  EXPECT_NE(now, old);
  EXPECT_EQ(FHost->GetCurrentView()->GetActiveNode(), now);
  EXPECT_TRUE(Row("Group")->GetIsExpanded());
  EXPECT_TRUE(Row("Group.Zone")->GetIsExpanded());
  EXPECT_EQ(FHost->Log.back(), "edit Leaf");
}

TEST_F(Rows, AMemberOfTheHiddenEditorHasARowNoViewShows) {
  Show({FFirst});
  Ref<IInspectorNode> misc;
  for (int32_t i = 0; i < FHost->GetTopNodes()->GetCount(); ++i)
    if (FHost->GetTopNodes()->GetItem(i)->GetName() == "Miscellaneous") misc = FHost->GetTopNodes()->GetItem(i);
  ASSERT_TRUE(misc);
  // Asks for the sub rows first, so that BuiltSubNodes has a list to return, including rows that
  // the views leave out.
  misc->GetSubNodes(true);
  Ref<IInspectorNodes> built = misc->GetInstance()->BuiltSubNodes();
  ASSERT_TRUE(built);
  int32_t plain = 0;
  for (int32_t i = 0; i < built->GetCount(); ++i) {
    Ref<IInspectorNode> n = built->GetItem(i);
    // The comparison is for the exact class, so rows of derived classes are skipped and only plain
    // TInspectorNode rows are counted.
    if (n->GetInstance()->ClassType() != TInspectorNode::ClassInfo()) continue;
    ++plain;
    for (int32_t view = 0; view < 3; ++view) {
      FHost->FViewIndex = view;
      Ref<IInspectorNodes> shown = FHost->GetCurrentView()->FilterNodes(built, true);
      for (int32_t k = 0; k < shown->GetCount(); ++k) EXPECT_NE(shown->GetItem(k), n) << view;
    }
  }
  EXPECT_EQ(plain, 2); // Ghost, and Tag, which the framework hides this way
}

// ---------------------------------------------------------------------------
// Filter bar

TEST_F(Rows, FilterWordsMatchInAnyOrderAndKeepParentsOfMatches) {
  Show({FFirst});
  struct TCase {
    const char* Filter;
    const char* Rows;
  };
  // Each word has to occur somewhere in the name, in either case of letters: Frequency contains
  // both "fre" and "quen". For "leaf" the parents stay although their own names do not match,
  // siblings such as Size go, and nothing has to be expanded beforehand.
  const TCase cases[] = {
      {"QUEN FRE", "InspBeta/0 Frequency/0"},
      {"fre quen", "InspBeta/0 Frequency/0"},
      {"leaf", "Miscellaneous/0 Group/0 Zone/1 Leaf/2 Items/0 First/1 Leaf/2 Another/1 Leaf/2"},
      {"nothing like it", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    SetFilter(c.Filter);
    EXPECT_EQ(FHost->Rows(), c.Rows);
  }
}

TEST_F(Rows, ShowPublicAndARepublishedProperty) {
  struct TCase {
    bool First, ShowPublic;
    int Count;
    TMemberVisibility Visibility;
  };
  // The second class has RunTime only public; the first publishes it again.
  const TCase cases[] = {
      {false, false, 0, mvPublic}, {false, true, 1, mvPublic}, {true, false, 1, mvPublished}, {true, true, 1, mvPublished}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.First << c.ShowPublic);
    FHost->Filter->ShowPublic = c.ShowPublic;
    Show({c.First ? static_cast<TObject*>(FFirst) : FSecond});
    const String rows = FHost->Rows();
    int count = 0;
    // Counts the entries instead of testing for one, so a republished property listed both as
    // public and as published would give 2 and fail.
    for (size_t p = rows.find("RunTime/"); p != String::npos; p = rows.find("RunTime/", p + 1)) ++count;
    EXPECT_EQ(count, c.Count) << rows;
    if (c.Count) {
      EXPECT_EQ(Row("RunTime")->GetVisibility(), c.Visibility);
    }
    // The Methods view lists the public method either way.
    FHost->FViewIndex = 2;
    FHost->InvalidateCaches();
    EXPECT_NE(FHost->Rows().find("Poke/0"), String::npos);
    FHost->FViewIndex = 0;
    FHost->InvalidateCaches();
  }
}

// Group is not bindable here but stays because its Size is; it is collapsed, so Size itself is not
// listed. The text "si" then drops Frequency and its category, and the filtered view opens Group
// to show Size/1.
TEST_F(Rows, BindableOnlyKeepsParentsOfABindableSubProperty) {
  TNamedBindings bindings({"Size", "Frequency"});
  Show({FFirst});
  FHost->Filter->BindingsOnly = true;
  FHost->InvalidateCaches();
  EXPECT_EQ(FHost->Rows(), "InspBeta/0 Frequency/0 Miscellaneous/0 Group/0");
  SetFilter("si");
  EXPECT_EQ(FHost->Rows(), "Miscellaneous/0 Group/0 Size/1");
}

TEST_F(Rows, ARedeclaredMemberIsShownOnceAsThePublishedOne) {
  // Two rows for one name and type, the public one first (rows of two selections in one list).
  FHost->Filter->ShowPublic = true;
  Show({FSecond});
  Ref<IInspectorNode> publicRow = Row("RunTime");
  Show({FFirst});
  Ref<IInspectorNode> publishedRow = Row("RunTime");
  ASSERT_TRUE(publicRow && publishedRow);
  ASSERT_EQ(publicRow->GetVisibility(), mvPublic);
  ASSERT_EQ(publishedRow->GetVisibility(), mvPublished);
  Ref<IInspectorNodes> list = TInspectorNodes::Create();
  list->Add(publicRow);
  list->Add(Row("Caption"));
  list->Add(publishedRow);
  // ShowPublic is on, so the public row is not lost to that setting: it gives way to the published
  // one of the same name. Sorting also puts Caption first, although it was added second.
  Ref<IInspectorNodes> sorted = FHost->GetCurrentView()->FilterNodes(list, true);
  ASSERT_EQ(sorted->GetCount(), 2);
  EXPECT_EQ(sorted->GetItem(0), Row("Caption"));
  EXPECT_EQ(sorted->GetItem(1), publishedRow);
  // A list that may not be sorted keeps both, in order.
  Ref<IInspectorNodes> kept = FHost->GetCurrentView()->FilterNodes(list, false);
  ASSERT_EQ(kept->GetCount(), 3);
  EXPECT_EQ(kept->GetItem(0), publicRow);
}

} // namespace
