// Box arrangement: the columns of the Arrange command by depth in the data
// flow, and the free place found for each box added without a position.
#include "DiagramDrawSupport.h"

namespace Korvane {
namespace diagramtest {
namespace {

struct DiagramArrange : DiagramLayout {
  TRect RectOf(TRZEBasicProxi* ABox) {
    TPoint p = ABox->GetPosition();
    TSize s = ABox->GetSize();
    return {p.X, p.Y, p.X + s.cx, p.Y + s.cy};
  }
  static bool Overlap(const TRect& A, const TRect& B) {
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
  }
  int32_t AlignedWidth(TRZEBasicProxi* ABox) { return GetAlign(ABox->GetSize().cx); }
  int32_t AlignedHeight(TRZEBasicProxi* ABox) { return GetAlign(ABox->GetSize().cy); }
};

TEST_F(DiagramArrange, AChainGivesOneColumnPerStepAndLooseBoxesJoinTheFirst) {
  auto* a = Add<TPinComp>("A");
  auto* b = Add<TPinComp>("B");
  auto* c = Add<TPinComp>("C");
  auto* loose = Add<TPinComp>("Loose");
  a->Out()->Connect(b->In());
  b->Out()->Connect(c->In());
  for (TComponent* k : {static_cast<TComponent*>(a), static_cast<TComponent*>(b), static_cast<TComponent*>(c),
                        static_cast<TComponent*>(loose)})
    Box(k)->SetCalcPosition({500, 500});
  // A long name makes the first column wider than the second.
  Measure.Widths["Loose1"] = 150;
  Graph->InvalidateSize();
  Graph->ArrangeFilters(true);
  TRZEComponent *ba = Box(a), *bb = Box(b), *bc = Box(c), *bl = Box(loose);
  ASSERT_GT(AlignedWidth(bl), AlignedWidth(ba));
  // First column: the boxes of fewest connected inputs, taken from the last to
  // the first (Loose, then A), stacked 80 apart.
  EXPECT_EQ(bl->GetPosition(), (TPoint{0, 0}));
  EXPECT_EQ(ba->GetPosition(), (TPoint{0, AlignedHeight(bl) + AUTO_ARRANGE_Y_GAP}));
  const int32_t second = AlignedWidth(bl) + AUTO_ARRANGE_X_GAP;
  EXPECT_EQ(bb->GetPosition(), (TPoint{second, 0}));
  EXPECT_EQ(bc->GetPosition(), (TPoint{second + AlignedWidth(bb) + AUTO_ARRANGE_X_GAP, 0}));
}

TEST_F(DiagramArrange, ACycleThatNoColumnReachesKeepsItsPlaces) {
  auto* a = Add<TPinComp>("A");
  auto* b = Add<TPinComp>("B");
  auto* loose = Add<TPinComp>("Loose");
  a->Out()->Connect(b->In());
  b->Out()->Connect(a->In());
  Box(a)->SetCalcPosition({400, 96});
  Box(b)->SetCalcPosition({640, 96});
  Box(loose)->SetCalcPosition({400, 400});
  // The arrangement first brings the drawing size up to date, which moves every box to the zones.
  Graph->DoCalculateDrawingRect();
  const TPoint pa = Box(a)->GetPosition(), pb = Box(b)->GetPosition();
  ASSERT_EQ(pb.X - pa.X, 240);
  Graph->FNeedsModify = false;
  Graph->ArrangeFilters(false);
  EXPECT_EQ(Box(loose)->GetPosition(), (TPoint{0, 0}));
  EXPECT_EQ(Box(a)->GetPosition(), pa);
  EXPECT_EQ(Box(b)->GetPosition(), pb);
}

TEST_F(DiagramArrange, OnlyTheCommandPushesAnUndoStepAndMarksTheDiagram) {
  // Nothing at all without boxes.
  Graph->ArrangeFilters(true);
  EXPECT_EQ(Graph->UndoRequests, 0);

  auto* a = Add<TPinComp>("A");
  Box(a)->SetCalcPosition({400, 400});
  const int32_t before = Graph->UndoRequests;
  Graph->FNeedsModify = false;
  Graph->ArrangeFilters(false);
  EXPECT_EQ(Graph->UndoRequests, before);
  EXPECT_FALSE(Graph->FNeedsModify);
  EXPECT_EQ(Box(a)->GetPosition(), (TPoint{0, 0}));

  Box(a)->SetCalcPosition({400, 400});
  Graph->FNeedsModify = false;
  Graph->ArrangeFilters(true);
  EXPECT_EQ(Graph->UndoRequests, before + 1);
  EXPECT_EQ(Graph->LastUndoKind, TRZEUndoKind::Arrange);
  EXPECT_EQ(Graph->LastUndoCaption, "Arrange");
  EXPECT_TRUE(Graph->FNeedsModify);
}

TEST_F(DiagramArrange, NewBoxesFindFreeRoomRightOfAndBelowTheOthers) {
  // The first box of an empty diagram stays where it is and leaves the queue.
  auto* a = Add<TPinComp>("A");
  ASSERT_TRUE(Graph->FUnarrangedFilters.ContainsItem(Box(a)));
  Box(a)->TestCalculateSize();
  Graph->ArrangeTheNewFilters();
  EXPECT_EQ(Box(a)->GetPosition(), (TPoint{80, 80}));
  EXPECT_EQ(Graph->FUnarrangedFilters.GetCount(), 0);

  // A at (1000, 1000), normalised to the zones: the drawing is A's snapped
  // size plus 512 each way, A stands at the zones.
  Box(a)->SetCalcPosition({1008, 1008});
  Graph->DoCalculateDrawingRect();
  const TRect ra = RectOf(Box(a));
  ASSERT_EQ(ra.Left, 256);
  ASSERT_EQ(ra.Top, 256);
  const TSize drawing = Graph->GetDrawingSize();
  ASSERT_LT(drawing.cx, 1280);

  struct Case {
    const char* Name;
    // Where A is moved (after the drawing size was taken), relative to the corner search start.
    bool BlockTheCorner;
  };
  for (const Case& k : {Case{"room at the bottom right", false}, Case{"bottom right taken", true}}) {
    SCOPED_TRACE(k.Name);
    auto* b = Add<TPinComp>("B");
    TRZEComponent* bb = Box(b);
    bb->TestCalculateSize();
    const int32_t w = GetAlign(bb->GetSize().cx + PLACE_NEW_DISTANCE), h = GetAlign(bb->GetSize().cy + PLACE_NEW_DISTANCE);
    const int32_t areaW = 1280, areaH = std::max(drawing.cy, 320);
    const int32_t x0 = areaW - w, y0 = areaH - h;
    TPoint expected;
    if (!k.BlockTheCorner) {
      // Up from (x0, y0) to the last free row at or above 0, then left while A
      // does not reach right of the place: the last x on the 16-step from x0 at
      // or right of A's right edge; shifted by the margin and the zone.
      Box(a)->SetCalcPosition({256, 256});
      const int32_t y = y0 % 16;
      const int32_t x = x0 - (x0 - ra.Right) / 16 * 16;
      expected = {x + PLACE_NEW_DISTANCE, y + 256};
    } else {
      // A sits where the search starts: up from the bottom left at the left
      // zone instead (every row free up to the top), then right as long as A
      // is not both left of the place's right edge and above its bottom; it
      // never is, so the place ends at the last step before x0.
      Box(a)->SetCalcPosition({x0 + 16, y0 + 16});
      const int32_t y = areaH % 16;
      const int32_t x = 256 + (x0 - 1 - 256) / 16 * 16;
      expected = {x, y + 256};
    }
    Graph->ArrangeTheNewFilters();
    EXPECT_EQ(bb->GetPosition(), expected);
    EXPECT_EQ(Graph->FUnarrangedFilters.GetCount(), 0);
    EXPECT_FALSE(Overlap(RectOf(bb), RectOf(Box(a))));
    Designer->Delete(b);
  }
}

TEST_F(DiagramArrange, BoxesAddedTogetherNoLongerPileUpOnOnePlace) {
  std::vector<TPinComp*> comps;
  for (int32_t i = 0; i < 4; ++i) comps.push_back(Add<TPinComp>("P"));
  for (TPinComp* c : comps) ASSERT_EQ(Box(c)->GetPosition(), (TPoint{80, 80}));
  Graph->DoCalculateDrawingRect();
  EXPECT_EQ(Graph->FUnarrangedFilters.GetCount(), 0);
  for (size_t i = 0; i < comps.size(); ++i)
    for (size_t j = i + 1; j < comps.size(); ++j)
      EXPECT_FALSE(Overlap(RectOf(Box(comps[i])), RectOf(Box(comps[j])))) << i << " and " << j;
}

} // namespace
} // namespace diagramtest
} // namespace Korvane
