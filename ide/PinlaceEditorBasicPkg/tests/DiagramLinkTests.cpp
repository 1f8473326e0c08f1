// Links: their path (curve, routed, reset), colours and widths by stream type
// and pointer state, the faded unrouted curve, the hit test and panel text.
#include "DiagramDrawSupport.h"

namespace Korvane {
namespace diagramtest {
namespace {

// A and B stand joined by one wire before each test. Route gives that wire a known path by hand
// and Column draws it alone, so the expected pixels need neither the router nor the boxes.
struct DiagramLink : DiagramLayout {
  void SetUp() override {
    DiagramLayout::SetUp();
    A = Add<TPinComp>("A");
    B = Add<TPinComp>("B");
    B->In()->Connect(A->Out());
    // A failed assertion here ends SetUp, and gtest then skips the test body, so no test runs with
    // a null Link.
    ASSERT_EQ(Graph->FLinksList->GetCount(), 1);
    Link = Graph->FLinksList->GetItem(0);
  }
  // A straight routed wire along y = 50 from x = 20 to 180.
  void Route() {
    // The pins' real places are handed over apart from the drawn points. The wire can so run
    // through known pixels wherever the layout put the boxes, and ResetPath(true) still has pin
    // places to compare.
    const TPoint pts[] = {{20, 50}, {180, 50}};
    Link->DoPathFound(pts, {Point(A->Out())->GetAbsoluteX(), Point(A->Out())->GetAbsoluteY()},
                      {Point(B->In())->GetAbsoluteX(), Point(B->In())->GetAbsoluteY()});
  }
  // The link alone drawn on white; the pixels of the column x = 100.
  std::vector<TAlphaColor> Column() {
    CXBitmap b(TCXBitmap::Create(200, 100));
    {
      // The inner block ends the graphics before the bitmap's pixels are read.
      CXGraphics g(TCXGraphics::Create(CXImage(b.Get())));
      g->Clear(0xFFFFFFFF);
      Link->Draw(g, TRZEDrawStarte());
    }
    std::vector<TAlphaColor> c;
    for (int32_t y = 0; y < 100; ++y) c.push_back(b->GetPixel(100, y));
    return c;
  }
  // Counts whatever is not pure white, so half-covered edge pixels count too. The comparison with
  // the width therefore allows 1.5 either way.
  static int32_t Touched(const std::vector<TAlphaColor>& C) {
    int32_t n = 0;
    for (TAlphaColor p : C) n += p != 0xFFFFFFFF;
    return n;
  }
  TPinComp *A = nullptr, *B = nullptr;
  TRZELink* Link = nullptr;
};

TEST_F(DiagramLink, TheBeginIsTheSourceAndThePanelTextNamesBothEnds) {
  // SetUp calls Connect on the sink, yet the link begins at the source: the direction comes from
  // the kinds of the pins, not from the caller.
  EXPECT_EQ(Link->GetBeginPoint(), Point(A->Out()));
  EXPECT_EQ(Link->GetEndPoint(), Point(B->In()));
  const String type = Link->GetDataType();
  EXPECT_EQ(Link->GetPanelText(), "Link: " + Link->GetName() + "(" + type + ") from A1.Out to B1.In");
  EXPECT_EQ(Link->GetFromPanelText(), "A1.Out");
}

TEST_F(DiagramLink, ColourAndWidthComeFromTheStreamTypeElseGreyOfTwo) {
  Route();
  struct Case {
    bool Known;
    TColor Color;
    float Thickness;
    TAlphaColor Centre;
    float Outer;
  };
  // TColor keeps red in the low byte: 0x000000FF is drawn as the ARGB red 0xFFFF0000. For a known
  // type the full width fits twice the thickness plus one: 3 gives 7, 1 gives 3.
  for (const Case& k : {Case{false, 0, 0, 0xFF808080, 3}, Case{true, TColor(0x000000FF), 3, 0xFFFF0000, 7},
                        Case{true, TColor(0x00FF0000), 1, 0xFF0000FF, 3}}) {
    Menu->HasAppearance = k.Known;
    Menu->Color = k.Color;
    Menu->Thickness = k.Thickness;
    std::vector<TAlphaColor> c = Column();
    EXPECT_EQ(c[50], k.Centre) << k.Thickness;
    EXPECT_FLOAT_EQ(Link->GetWidth(), k.Outer);
    EXPECT_NEAR(Touched(c), k.Outer, 1.5) << k.Thickness;
  }
}

TEST_F(DiagramLink, UnderThePointerItIsRedAndWiderAndAHoveredPinMarksItBlue) {
  Route();
  Graph->FHighlightedComponent = Link;
  std::vector<TAlphaColor> red = Column();
  EXPECT_FLOAT_EQ(Link->GetWidth(), 4);
  // A wire 4 wide about y = 50 spans 48 to 52, so row 48 shows its rim and not its centre. The
  // limits are loose because the rim may blend with the white ground.
  EXPECT_GT(red[48] >> 16 & 0xFF, 0xC0);
  EXPECT_LT(red[48] & 0xFF, 0x40);
  Graph->FHighlightedComponent = Point(B->In());
  std::vector<TAlphaColor> blue = Column();
  EXPECT_FLOAT_EQ(Link->GetWidth(), 4);
  EXPECT_GT(blue[48] & 0xFF, 0xC0);
  EXPECT_LT(blue[48] >> 16 & 0xFF, 0x40);
  // A pin of another wire leaves it black and normal.
  Graph->FHighlightedComponent = Point(A->In());
  // Drawn for its effect only: the width is read after a draw in the new pointer state.
  Column();
  EXPECT_FLOAT_EQ(Link->GetWidth(), 3);
}

TEST_F(DiagramLink, AnUnroutedCurveIsFadedAndNotHitWhileAutoRoutingIsOn) {
  Route();
  ASSERT_TRUE(Link->GetPathUpdated());
  EXPECT_TRUE(Link->HitTest({100, 51}));
  EXPECT_FALSE(Link->HitTest({100, 60}));
  EXPECT_EQ(Graph->LinkHitTest({100, 50}), Link);
  EXPECT_EQ(Column()[50], 0xFF808080u);
  // ResetPath(false) keeps the path but it is no longer routed.
  CXGraphicsPath routed = Link->GetPath();
  Link->ResetPath(false);
  EXPECT_EQ(Link->GetPath().Get(), routed.Get());
  EXPECT_FALSE(Link->GetPathUpdated());
  Graph->SetAutoRoute(true);
  EXPECT_FALSE(Link->HitTest({100, 50}));
  TAlphaColor faded = Column()[50];
  // The routed wire had 0x80 in its blue byte; a higher value here means that the colour moved
  // towards the white ground.
  EXPECT_GT(faded & 0xFF, 0xC0);
  Graph->SetAutoRoute(false);
  EXPECT_TRUE(Link->HitTest({100, 50}));
  // ResetPath(true) keeps a path whose pins stayed, and drops one whose pins moved
  // since it was routed: the curve follows the pins.
  Route();
  routed = Link->GetPath();
  Link->ResetPath(true);
  EXPECT_EQ(Link->GetPath().Get(), routed.Get());
  // Moving the box by 32 makes the place of B's pin differ from the one given to Route.
  Box(B)->SetCalcPosition({Box(B)->GetPosition().X + 32, Box(B)->GetPosition().Y});
  Link->ResetPath(true);
  EXPECT_NE(Link->GetPath().Get(), routed.Get());
  const std::vector<TPointF>& curve = Link->GetPath()->Points();
  ASSERT_FALSE(curve.empty());
  EXPECT_EQ(curve.front().X, float(Point(A->Out())->GetAbsoluteX()));
  EXPECT_EQ(curve.back().X, float(Point(B->In())->GetAbsoluteX()));
  EXPECT_EQ(curve.back().Y, float(Point(B->In())->GetAbsoluteY()));
}

TEST_F(DiagramLink, RoutedPointsWidenTheWireBoundsByTheZonesAndSixteen) {
  Graph->DoCalculateDrawingRect();
  const int32_t lz = Graph->GetLeftZone(), tz = Graph->GetTopZone();
  // Emptied first, so that the bounds come from the three points below alone.
  Graph->FLinksBoundingRect = {};
  const TPoint pts[] = {{lz - 300, tz + 10}, {lz + 40, tz + 10}, {lz + 40, tz + 90}};
  Link->DoPathFound(pts, {Point(A->Out())->GetAbsoluteX(), Point(A->Out())->GetAbsoluteY()},
                      {Point(B->In())->GetAbsoluteX(), Point(B->In())->GetAbsoluteY()});
  // Less the zones, the points span -300 to 40 and 10 to 90; 16 more on each side gives -316, -6,
  // 56, 106. The left bound of -316 then becomes a left zone of 316.
  EXPECT_EQ(Graph->FLinksBoundingRect, (TRect{-316, -6, 56, 106}));
  Graph->DoCalculateDrawingRect();
  EXPECT_EQ(Graph->GetLeftZone(), 316);
}

} // namespace
} // namespace diagramtest
} // namespace Korvane
