// The toolbox's items: short names and captions, caption order by UTF-16
// code unit, the cell layout of a level (wide items, gaps, narrow rows) and
// the sizes of expanded categories, also in a toolbox narrower than one.
#include <gtest/gtest.h>

#include "ComponentToolbarItems.h"
#include "Korvane.Attributes.h"
#include "System.Classes.h"

namespace Korvane {
namespace {

class TTestThing : public TComponent {
  KV_CLASS(TTestThing, TComponent)
public:
  using TComponent::TComponent;
};
class TTestThingChild : public TTestThing {
  KV_CLASS(TTestThingChild, TTestThing)
public:
  using TTestThing::TTestThing;
};
class TWYPlainThing : public TComponent {
  KV_CLASS(TWYPlainThing, TComponent)
public:
  using TComponent::TComponent;
};

} // namespace

KV_CLASS_IMPL(TTestThing)
KV_CLASS_IMPL(TTestThingChild)
KV_CLASS_IMPL(TWYPlainThing)
KV_PUBLISHED(TTestThing) { Published.Attr<NameAttribute>("Test Thing"); }

namespace {

// A tile of a given size (a stand-in for a large item).
class TSizedItem : public TBasicComponentItem {
  KV_CLASS_INLINE(TSizedItem, TBasicComponentItem)
public:
  TSizedItem(String ACaption, TSize ASize, int32_t AMinSize)
      : TBasicComponentItem(ACaption, ACaption), FSize(ASize), FMinSize(AMinSize) {}
  TSize GetSize(TPositionGrid&, const TPoint&) override { return FSize; }
  TSize GetCurrentSize() override { return FSize; }
  int32_t GetMinSize() override { return FMinSize; }

private:
  TSize FSize;
  int32_t FMinSize;
};

// A tile whose least width is its width unless given.
Ref<IBasicComponentItem> Tile(const String& ACaption, TSize ASize = {40, 40}, int32_t AMinSize = -1) {
  return Ref<IBasicComponentItem>(TSizedItem::Create(ACaption, ASize, AMinSize < 0 ? ASize.cx : AMinSize));
}

std::vector<String> Captions(const TFilteredComponentItems& ALevel) {
  std::vector<String> out;
  for (const Ref<IBasicComponentItem>& i : ALevel.GetFilteredItems()) out.push_back(i->GetCaption());
  return out;
}

TEST(ToolbarItems, ShortNamesDropUpToThreeLeadingCapitals) {
  const std::pair<const char*, const char*> cases[] = {
      {"TWYSignalGen", "SignalGen"}, {"TWYFourier", "Fourier"}, {"TTimer", "Timer"}, {"TABCDEF", "CDEF"},
      {"TAB", "AB"},                 {"TX", "TX"},              {"Tfoo", "Tfoo"},   {"TQBAnd", "And"},
  };
  for (const auto& [name, shortName] : cases) EXPECT_EQ(ComponentShortName(name), shortName) << name;
}

TEST(ToolbarItems, ACaptionIsTheNameAttributeInheritedOrTheShortName) {
  const struct {
    TClass Class;
    const char* Caption;
    const char* Name;
  } cases[] = {{TTestThing::ClassInfo(), "Test Thing", "TestThing"},
               {TTestThingChild::ClassInfo(), "Test Thing", "TestThingChild"},
               {TWYPlainThing::ClassInfo(), "PlainThing", "PlainThing"}};
  for (const auto& c : cases) {
    Ref<TComponentItem> item(TComponentItem::Create(c.Class));
    EXPECT_EQ(item->GetCaption(), c.Caption);
    EXPECT_EQ(item->GetName(), c.Name);
  }
}

TEST(ToolbarItems, ALevelKeepsCaptionOrderByUtf16CodeUnit) {
  TFilteredComponentItems level;
  // U+FF21 (fullwidth A) sorts after U+1F600 (a surrogate pair, 0xD83D...) by
  // UTF-16 code unit, though before it by code point.
  for (const char* c : {"b", "Z", "a", "\xEF\xBC\xA1", "\xF0\x9F\x98\x80", "A"}) level.Add(Tile(c));
  EXPECT_EQ(Captions(level), (std::vector<String>{"A", "Z", "a", "b", "\xF0\x9F\x98\x80", "\xEF\xBC\xA1"}));
  // Of equal captions the later addition comes first.
  Ref<IBasicComponentItem> second = Tile("a");
  level.Add(second);
  EXPECT_EQ(level.GetItem(2).Get(), second.Get());
}

TEST(ToolbarItems, ALevelLaysOutOn44PixelCells) {
  struct TCase {
    const char* Name;
    std::vector<TSize> Sizes;
    int32_t Width;
    bool Reorder;
    std::vector<TPoint> Cells;
    int32_t GridWidth;
    int32_t MinSize = -1;
  };
  const TCase cases[] = {
      {"three to a row", {{40, 40}, {40, 40}, {40, 40}, {40, 40}}, 132, false, {{0, 0}, {1, 0}, {2, 0}, {0, 1}}, 3},
      {"below one cell still one cell", {{40, 40}, {40, 40}}, 10, false, {{0, 0}, {0, 1}}, 1},
      {"a large item moves on, the next follows it", {{40, 40}, {128, 84}, {40, 40}}, 132, false,
       {{0, 0}, {0, 1}, {0, 3}}, 3},
      // Beside a tall tile a wide one finds no room until row 2.
      {"without reordering the gap stays", {{40, 84}, {84, 40}, {40, 40}}, 88, false, {{0, 0}, {0, 2}, {0, 3}}, 2},
      {"with reordering a later item fills the gap", {{40, 84}, {84, 40}, {40, 40}}, 88, true,
       {{0, 0}, {0, 2}, {1, 1}}, 2},
      // Both counters move by the 5 cells of the wide item, not the 2 it marks.
      {"wider than the row: column 0 of a row with a free first cell", {{40, 40}, {216, 40}, {40, 40}}, 88, false,
       {{0, 0}, {0, 1}, {1, 3}}, 2, 40},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFilteredComponentItems level;
    for (size_t i = 0; i < c.Sizes.size(); ++i) level.Add(Tile(String(1, char('a' + i)), c.Sizes[i], c.MinSize));
    level.UpdatePositions(TPoint{5, 7}, c.Width, c.Reorder);
    EXPECT_EQ(level.GetItemsGrid().Width, c.GridWidth);
    for (size_t i = 0; i < c.Cells.size(); ++i) {
      const Ref<IBasicComponentItem>& item = level.GetItem(int32_t(i));
      EXPECT_EQ(item->GetGridPosition(), c.Cells[i]) << i;
      EXPECT_EQ(item->GetPosition(), (TPoint{5 + c.Cells[i].X * 44, 7 + c.Cells[i].Y * 44})) << i;
    }
  }
}

TEST(ToolbarItems, AnItemWiderThanTheRowMarksOnlyTheCellsInsideIt) {
  TFilteredComponentItems level;
  level.Add(Tile("a", {172, 40}));
  level.UpdatePositions(TPoint{}, 40, false);
  // The row is as wide as the widest item asks: 172 div 44 = 3 cells of a 4-cell item.
  TPositionGrid& grid = level.GetItemsGrid();
  ASSERT_EQ(grid.Width, 3);
  for (const std::vector<IBasicComponentItem*>& row : grid.Grid) EXPECT_EQ(row.size(), 3u);
  EXPECT_EQ(grid.Grid[0][2], level.GetItem(0).Get());
  EXPECT_EQ(grid.Grid[1][0], nullptr);
}

TEST(ToolbarItems, AnExpandedCategorySizesToItsChildren) {
  Ref<TComponentCategoryItem> one(TComponentCategoryItem::Create("Signal"));
  one->GetItems().Add(Ref<IBasicComponentItem>(TComponentItem::Create(TTestThing::ClassInfo())));
  EXPECT_EQ(one->GetMinSize(), 40) << "collapsed";
  one->Expand();
  EXPECT_EQ(one->GetMinSize(), 84);
  TFilteredComponentItems top;
  top.Add(Ref<IBasicComponentItem>(one.Get()));
  top.UpdatePositions(TPoint{4, 4}, 300, false);
  EXPECT_EQ(one->GetCurrentSize(), (TSize{84, 84}));
  EXPECT_EQ(one->GetItems().GetItem(0)->GetPosition(), (TPoint{11, 31}));
  EXPECT_EQ(one->GetGridSize(), (TSize{2, 2}));

  // Six tiles beside a tile in a 300-pixel toolbox: 5 cells free there, the children's row one less.
  Ref<TComponentCategoryItem> five(TComponentCategoryItem::Create("Five"));
  for (const char* c : {"a", "b", "c", "d", "e", "f"}) five->GetItems().Add(Tile(c));
  five->Expand();
  TFilteredComponentItems level;
  level.Add(Tile("0"));
  level.Add(Ref<IBasicComponentItem>(five.Get()));
  level.UpdatePositions(TPoint{}, 300, false);
  EXPECT_EQ(five->GetGridPosition(), (TPoint{1, 0}));
  EXPECT_EQ(five->GetItems().GetItem(3)->GetPosition(), (TPoint{11 + 3 * 44, 31}));
  EXPECT_EQ(five->GetItems().GetItem(4)->GetPosition(), (TPoint{11, 31 + 44}));
  EXPECT_EQ(five->GetCurrentSize(), (TSize{216, 128}));
}

TEST(ToolbarItems, AToolboxNarrowerThanAnExpandedCategoryStillLaysOut) {
  // 84 pixels needed, 50 given: the row is one cell, narrower than the
  // category everywhere; the category takes the row past the grid's end.
  Ref<TComponentCategoryItem> category(TComponentCategoryItem::Create("Signal"));
  category->GetItems().Add(Tile("a"));
  category->Expand();
  TFilteredComponentItems top;
  top.Add(Ref<IBasicComponentItem>(category.Get()));
  top.Add(Tile("b"));
  top.UpdatePositions(TPoint{}, 50, false);
  EXPECT_EQ(top.GetItemsGrid().Width, 1);
  EXPECT_EQ(category->GetCurrentSize(), (TSize{84, 84}));
  EXPECT_EQ(category->GetGridPosition(), (TPoint{0, 0}));
  EXPECT_EQ(top.GetItem(1)->GetGridPosition(), (TPoint{0, 2}));
}

TEST(ToolbarItems, ExpansionPassesDownAndCollapseRestoresTheTile) {
  Ref<TComponentCategoryItem> outer(TComponentCategoryItem::Create("Outer"));
  Ref<TComponentCategoryItem> inner(TComponentCategoryItem::Create("Inner"));
  outer->GetItems().Add(Ref<IBasicComponentItem>(inner.Get()));
  outer->Expand();
  EXPECT_TRUE(inner->GetIsExpanded());
  outer->Collapse();
  EXPECT_FALSE(inner->GetIsExpanded());
  EXPECT_EQ(outer->GetCurrentSize(), (TSize{40, 40}));
}

} // namespace
} // namespace Korvane
