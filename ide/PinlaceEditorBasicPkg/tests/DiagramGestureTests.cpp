// The pointer gestures of the graph, driven as a canvas drives them (canvas
// pixels in, the zoom applied): wires, moves, selection, pin lists and the
// connecting points' bands.
#include <gtest/gtest.h>

#include "DiagramTestSupport.h"
#include "RZPinList.h"

namespace Korvane {
namespace diagramtest {

// Three sources "S1".."S3" one above the other.
class TTripleSource : public TLockComponent {
  KV_CLASS_INLINE(TTripleSource, TLockComponent)
public:
  // FLock is used to build the pins, so it has to exist by now; it does, because the base class is
  // constructed before this body runs. Index 0 is named "S1", so Pin(I) returns the pin named "S"
  // followed by I + 1.
  explicit TTripleSource(TComponent* AOwner) : TLockComponent(AOwner) {
    for (int32_t i = 0; i < 3; ++i) FPins[i] = MakePin(ptSource, this, FLock, "S" + IntToStr(i + 1));
  }
  TRZBasicPin* Pin(int32_t I) const { return FPins[I].Get(); }
  TRZBasicPin* S1() const { return Pin(0); }
  TRZBasicPin* S2() const { return Pin(1); }
  TRZBasicPin* S3() const { return Pin(2); }

private:
  Ref<TRZBasicPin> FPins[3];
};

// A pin group: four sinks "G1".."G4" whose properties name the group.
class TGroupSink : public TLockComponent {
  KV_CLASS_INLINE(TGroupSink, TLockComponent)
public:
  // Built like the sources above but as sinks. Being a group does not show here: it comes from the
  // attributes in the published section below.
  explicit TGroupSink(TComponent* AOwner) : TLockComponent(AOwner) {
    for (int32_t i = 0; i < 4; ++i) FPins[i] = MakePin(ptSink, this, FLock, "G" + IntToStr(i + 1));
  }
  TRZBasicPin* Pin(int32_t I) const { return FPins[I].Get(); }
  TRZBasicPin* G1() const { return Pin(0); }
  TRZBasicPin* G2() const { return Pin(1); }
  TRZBasicPin* G3() const { return Pin(2); }
  TRZBasicPin* G4() const { return Pin(3); }

private:
  Ref<TRZBasicPin> FPins[4];
};

// A pin list "Outputs" of three sources.
class TSourceList : public TLockComponent {
  KV_CLASS_INLINE(TSourceList, TLockComponent)
public:
  explicit TSourceList(TComponent* AOwner) : TLockComponent(AOwner) {
    // The list gets its pins by calling back into this lambda, which captures the component by
    // pointer and gives every pin the same owner and lock. The list starts with three pins, which
    // the pin-list gesture test relies on when it expects three bands.
    FOutputs = Ref<TRZPinListOwner>(TRZPinListOwner::Create(
        this, Ref<IBasicLock>(FLock.Get()), 3, 0, 16, TRZPinCategories{pcSource},
        [this](TRZBasicPinList*) { return MakePin(ptSource, this, FLock, ""); }));
    FOutputs->SetListName("Outputs");
  }
  TRZPinListOwner* Outputs() const { return FOutputs.Get(); }

private:
  Ref<TRZPinListOwner> FOutputs;
};

// Publishes the list under the same name that SetListName gives it.
KV_PUBLISHED(TSourceList) { Published.Property("Outputs", &TSourceList::Outputs); }

// The four properties carry the same attribute value, the class info of TGroupSink, and that
// shared value is what makes them one group. A pin published without it, or with another class's
// info, would not carry the group's mark.
KV_PUBLISHED(TGroupSink) {
  Published.Property("G1", &TGroupSink::G1)
      .Attr<RZPinGroupAttribute>(TGroupSink::ClassInfo())
      .Property("G2", &TGroupSink::G2)
      .Attr<RZPinGroupAttribute>(TGroupSink::ClassInfo())
      .Property("G3", &TGroupSink::G3)
      .Attr<RZPinGroupAttribute>(TGroupSink::ClassInfo())
      .Property("G4", &TGroupSink::G4)
      .Attr<RZPinGroupAttribute>(TGroupSink::ClassInfo());
}

// Helpers that let a test speak in diagram units. Positions are read from the laid-out boxes and
// turned into canvas pixels just before a mouse call, so a test that changes the zoom has to do so
// before it converts a point.
struct Gesture : TDiagramFixture {
  // Laid out, then placed at APos (diagram units).
  template <class T> T* Place(const String& ABase, const TPoint& APos) {
    T* c = Add<T>(ABase);
    // The order matters: the box is measured before it is positioned, and the stored state is
    // refreshed last so that it holds the final position. The return value of GetJsonStorage is
    // dropped because the call is made for its effect.
    TRZEComponent* box = Box(c);
    box->TestCalculateSize();
    box->SetPosition(APos);
    Graph->GetJsonStorage(); // the state a "Connect" step keeps
    return c;
  }
  TPoint Canvas(const TPoint& ADiagram) {
    // The zoom is read at each call, not kept. At zoom 0.5 the diagram point (96, 480) becomes
    // pixel (48, 240); an odd coordinate falls on half a pixel and is rounded, so converting back
    // need not give the same unit.
    const double z = Graph->GetZoom();
    return {RoundHalfEven(ADiagram.X * z), RoundHalfEven(ADiagram.Y * z)};
  }
  // Reads where the pin is now, so a point taken before its box was moved or laid out again is out
  // of date.
  TPoint PinAt(TRZBasicPin* APin) {
    TRZEPinProxyPoint* p = Point(APin);
    return {p->GetAbsoluteX(), p->GetAbsoluteY()};
  }
  // Uses the box's current size, so the box must have been measured first, as Place does.
  TPoint Middle(TComponent* C) {
    TRZEComponent* box = Box(C);
    return {box->GetPosition().X + box->GetSize().cx / 2, box->GetPosition().Y + box->GetSize().cy / 2};
  }
  // A press, moves along the way and a release, all in diagram units.
  void Drag(const TPoint& AFrom, const TPoint& ATo, bool AShift = false) {
    // Both ends are converted before the first event, so nothing the gesture moves can shift its
    // own target. The move ahead of the press brings the pointer there first, as a real one would
    // arrive, and the halfway move makes the drag pass through a point between its ends.
    const TPoint a = Canvas(AFrom), b = Canvas(ATo);
    Graph->MouseMove(a.X, a.Y);
    Graph->MouseDown(a.X, a.Y, AShift, true);
    Graph->MouseMove((a.X + b.X) / 2, (a.Y + b.Y) / 2);
    Graph->MouseMove(b.X, b.Y);
    Graph->MouseUp(b.X, b.Y, AShift);
  }
  // A drag of no length: the graph still gets the press, the moves and the release, all on one
  // pixel.
  void Click(const TPoint& AAt, bool AShift = false) { Drag(AAt, AAt, AShift); }
  int32_t Steps() { return Graph->GetUndoList()->GetCount(); }
  String NewestCaption() {
    // New steps are at the end of the list, so the newest is at count - 1. With an empty list the
    // caption is empty, instead of reading item -1.
    Ref<IRZEUndoItemsList> undo = Graph->GetUndoList();
    return undo->GetCount() ? undo->GetItem(undo->GetCount() - 1)->GetCaption() : String();
  }
  std::vector<TObject*> DesignerSelection() {
    std::vector<TObject*> out;
    Ref<IObjectArrayList> s = Designer->GetSelectedComponents();
    // The null test on the list is part of the loop condition, so a missing list gives an empty
    // result. The designer's order is kept, and the tests compare it.
    for (int32_t i = 0; s && i < s->GetCount(); ++i) out.push_back(s->GetItem(i));
    return out;
  }
  // A point of a pin-list box's side away from its pins and its resize button.
  TPoint SideBody(TRZEPinListProxy* AList) {
    // FRectangle is relative to the component's box, so the box's absolute position is added. A
    // box at (400, 80) with Left 0, Top 30 and width 20 gives (410, 114).
    const TPoint a = AList->GetComponentBox()->GetAbsolutePosition();
    const TRect& r = AList->FRectangle;
    return {a.X + r.Left + r.Width() / 2, a.Y + r.Top + 4};
  }
  TPoint ResizeButton(TRZEPinListProxySide* ASide) {
    // The button's position is brought up to date before it is read; without this call a list that
    // was just moved or resized could give an old place. The point taken lies 8 units inside the
    // button from its corner.
    ASide->GetButton()->UpdatePosition();
    const TPoint a = ASide->GetPinList()->GetComponentBox()->GetAbsolutePosition();
    return {a.X + ASide->GetButton()->FPosition.X + 8, a.Y + ASide->GetButton()->FPosition.Y + 8};
  }
  TRZEPinListProxy* ListBox(TRZBasicPinList* AList) {
    // The proxies list holds more kinds of element than component boxes, hence the cast. The match
    // is by identity of the runtime list, and null comes back when no box shows it, which is why
    // callers assert the result.
    for (TRZEBasicProxi* b : Graph->FProxiesList)
      if (auto* c = dynamic_cast<TRZEComponent*>(b))
        for (TRZEPinListProxy* l : c->GetInnerObjects()->FPinLists->Items())
          if (l->GetRuntimePinList() == AList) return l;
    return nullptr;
  }
};

TEST_F(Gesture, AWireIsDrawnByADragOrByTwoClicks) {
  // Both ways must end in the same state, so they share the checks below. The two components are
  // deleted at the end of each pass, which frees the same places for the next.
  for (bool twoClicks : {false, true}) {
    SCOPED_TRACE(twoClicks ? "two clicks" : "drag");
    auto* a = Place<TPinComp>("Src", {80, 80});
    auto* b = Place<TPinComp>("Dst", {320, 80});
    // Read after both components are placed, so the later differences count the wire alone.
    const int32_t steps = Steps(), links = Graph->FLinksList->GetCount();
    if (twoClicks) {
      Click(PinAt(a->Out()));
      EXPECT_TRUE(Graph->InConnecting()); // releasing on the starting pin leaves it open
      EXPECT_EQ(Steps(), steps);
      Click(PinAt(b->In()));
    } else {
      Drag(PinAt(a->Out()), PinAt(b->In()));
    }
    EXPECT_TRUE(a->Out()->IsConnectedTo(b->In()));
    EXPECT_EQ(Graph->FLinksList->GetCount(), links + 1);
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(NewestCaption(), "Connect");
    EXPECT_FALSE(Graph->InConnecting());
    Designer->Delete(a);
    Designer->Delete(b);
  }
}

TEST_F(Gesture, AReleaseOverARefusingPinLeavesTheWireOpenUntilEscape) {
  auto* a = Place<TPinComp>("Src", {80, 80});
  auto* b = Place<TPinComp>("Dst", {320, 80});
  // Everything up to the refused release must leave the undo list as it is: an open wire is not a
  // step, and neither is a refused one.
  const int32_t steps = Steps();
  Drag(PinAt(a->Out()), PinAt(b->Out())); // a source onto a source
  EXPECT_TRUE(Graph->InConnecting());
  EXPECT_EQ(Steps(), steps);
  EXPECT_FALSE(a->Out()->IsConnected());
  // While the wire is open a press does nothing; a release over an accepting pin connects.
  Click(PinAt(b->In()));
  EXPECT_TRUE(a->Out()->IsConnectedTo(b->In()));
  EXPECT_FALSE(Graph->InConnecting());
  // Escape ends an open wire, and does nothing without one.
  Click(PinAt(a->State()));
  // Makes sure there is a wire to end; otherwise the Escape check would pass without testing
  // anything.
  ASSERT_TRUE(Graph->InConnecting());
  Graph->Escape();
  EXPECT_FALSE(Graph->InConnecting());
  Graph->Escape();
  EXPECT_FALSE(Graph->InConnecting());
}

TEST_F(Gesture, ShiftKeepsTheWireForTheNextPin) {
  auto* a = Place<TPinComp>("Src", {80, 80});
  auto* b = Place<TPinComp>("Dst", {320, 80});
  auto* c = Place<TPinComp>("Dst", {320, 320});
  // Shift is passed with the press and the release. The wire to the first sink is made, yet the
  // gesture stays open from the same source, so the next click needs no new start.
  Drag(PinAt(a->Out()), PinAt(b->In()), true);
  ASSERT_TRUE(Graph->InConnecting());
  EXPECT_EQ(Graph->GetConnectingPoints()->GetMainPoint(), Point(a->Out()));
  // No Shift this time, so this connection closes the gesture. The source ends up joined to both
  // sinks.
  Click(PinAt(c->In()));
  EXPECT_TRUE(a->Out()->IsConnectedTo(b->In()));
  EXPECT_TRUE(a->Out()->IsConnectedTo(c->In()));
  EXPECT_FALSE(Graph->InConnecting());
}

TEST_F(Gesture, ADragMovesTheSelectionByWholeGridSteps) {
  struct TCase {
    float Zoom;
    int32_t Pixels;    // to the right, canvas pixels
    int32_t Moved;     // diagram units
    int32_t NewSteps;  // "Move" steps recorded
  };
  // The boxes start at x 160 on a grid of 16. At zoom 1, 3 px lead to 163, which snaps back to
  // 160; 8 px lead to 168, halfway to the next line, and 176 is expected. At zoom 0.5 the same 8
  // px are 16 units, exactly one step.
  const TCase cases[] = {
      {1.0f, 3, 0, 1},  // 3 rounds back to the same grid line, but it was a move
      {1.0f, 8, 16, 1},
      {2.0f, 1, 0, 0},  // half a unit rounds to 0: no move at all
      {0.5f, 8, 16, 1},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << k.Zoom << ", " << k.Pixels << " px");
    // Set before the press point is worked out, because Canvas uses the zoom in force. It stays
    // set for the next case, which sets its own.
    Graph->SetZoom(k.Zoom);
    auto* c = Place<TPinComp>("Comp", {160, 96});
    const int32_t steps = Steps();
    const TPoint from = Canvas(Middle(c));
    Graph->MouseMove(from.X, from.Y);
    Graph->MouseDown(from.X, from.Y, false, true);
    Graph->MouseMove(from.X + k.Pixels, from.Y);
    // The offset already holds the snapped distance while the button is down, so the shadow shows
    // where the box will land. After the release it must be back at zero, or the next drag would
    // start displaced.
    EXPECT_EQ(Graph->FOffset, (TPoint{k.Moved, 0})); // the shadow, snapped
    Graph->MouseUp(from.X + k.Pixels, from.Y, false);
    EXPECT_EQ(Box(c)->GetPosition(), (TPoint{160 + k.Moved, 96}));
    EXPECT_EQ(Steps(), steps + k.NewSteps);
    if (k.NewSteps) {
      EXPECT_EQ(NewestCaption(), "Move");
    }
    EXPECT_EQ(Graph->FOffset, (TPoint{0, 0}));
    Designer->Delete(c);
  }
}

TEST_F(Gesture, EachSelectedBoxSnapsOnItsOwn) {
  auto* a = Place<TPinComp>("Comp", {0, 0});
  auto* b = Place<TPinComp>("Comp", {5, 160});
  Graph->AddSelection(Box(a));
  Graph->AddSelection(Box(b));
  // A press on a selected box keeps the selection, so both move.
  Drag(Middle(a), {Middle(a).X + 10, Middle(a).Y});
  // The drag is 10 units: a goes from 0 to 10 and snaps to 16, b from 5 to 15 and also to 16.
  // Snapping the shared distance once, to 16, would have put b at 21, off the grid.
  EXPECT_EQ(Box(a)->GetPosition(), (TPoint{16, 0}));
  EXPECT_EQ(Box(b)->GetPosition(), (TPoint{16, 160}));
  // Both moves are one undo step, and its caption gives the count.
  EXPECT_EQ(NewestCaption(), "Move 2 Items");
  // Arrow keys: one grid step.
  Graph->DownKey();
  EXPECT_EQ(Box(a)->GetPosition(), (TPoint{16, 16}));
  EXPECT_EQ(Box(b)->GetPosition(), (TPoint{16, 176}));
}

TEST_F(Gesture, ClicksSelectAndTheDesignerFollows) {
  auto* a = Place<TPinComp>("Comp", {80, 80});
  auto* b = Place<TPinComp>("Comp", {320, 80});
  const TPoint empty{600, 600};
  struct TCase {
    const char* What;
    TPoint At;
    bool Shift;
    std::vector<TComponent*> Selected;
  };
  // The cases run in order and each starts from the selection the last one left. "a again" keeps
  // both because a is already selected; "a alone" replaces the selection because by then only b is
  // selected.
  const TCase cases[] = {
      {"a", Middle(a), false, {a}},
      {"Shift b adds", Middle(b), true, {a, b}},
      {"a again keeps both", Middle(a), false, {a, b}},
      {"Shift a removes it", Middle(a), true, {b}},
      {"a alone", Middle(a), false, {a}},
      {"empty canvas clears", empty, false, {}},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.What);
    Click(k.At, k.Shift);
    std::vector<TObject*> want(k.Selected.begin(), k.Selected.end());
    EXPECT_EQ(DesignerSelection(), want);
    // The graph keeps its own selection list, which must stay in step with the designer's.
    EXPECT_EQ(Graph->FSelectedObjects->GetCount(), static_cast<int32_t>(want.size()));
  }
}

TEST_F(Gesture, ARubberBandSelectsTheBoxesWhollyInside) {
  auto* a = Place<TPinComp>("Comp", {96, 96});
  auto* b = Place<TPinComp>("Comp", {320, 96});
  auto* c = Place<TPinComp>("Comp", {96, 480});
  Graph->SetZoom(0.5f);
  // Ends 8 units past b's lower right corner, so a and b lie wholly inside, while c starts far
  // below at y 480.
  const TPoint far{Box(b)->GetPosition().X + Box(b)->GetSize().cx + 8, Box(b)->GetPosition().Y + Box(b)->GetSize().cy + 8};
  Drag({16, 16}, far);
  EXPECT_EQ(DesignerSelection(), (std::vector<TObject*>{a, b}));
  EXPECT_FALSE(Graph->FInRectSelection);
  // With Shift the band adds (here c, drawn from its lower right corner).
  Drag({Box(c)->GetPosition().X + Box(c)->GetSize().cx + 8, 700}, {80, 470}, true);
  // The band was drawn up and to the left, so its corners come in reverse order and still have to
  // enclose c.
  EXPECT_EQ(DesignerSelection(), (std::vector<TObject*>{a, b, c}));
  // A host that takes the press (to place a component) starts no band.
  Graph->SetOnMouseDown([](TObject*, int32_t, int32_t, int32_t, int32_t, bool& AHandled) { AHandled = true; });
  Graph->MouseDown(4, 4, false, true);
  EXPECT_FALSE(Graph->FInRectSelection);
  Graph->MouseUp(300, 300, false);
  // The three boxes selected before are no longer selected after this press and release, even
  // though no band was drawn.
  EXPECT_TRUE(DesignerSelection().empty());
}

TEST_F(Gesture, APinListDrawsOneWirePerPinOntoASide) {
  struct TCase {
    int32_t TargetPins;
    int32_t Connected;
    const char* Caption;
  };
  // Three sources meet four sinks, then one. The smaller side decides the number of wires, and the
  // caption gives a count only above one.
  for (const TCase& k : {TCase{4, 3, "Connect - 3"}, TCase{1, 1, "Connect"}}) {
    SCOPED_TRACE(k.Caption);
    auto* src = Place<TSourceList>("Src", {80, 80});
    // Not done with Place: the pin count has to be set before the box is measured, so the same
    // steps are written out here after SetCount.
    auto* dst = Add<TListComp>("Dst");
    dst->Inputs()->SetCount(k.TargetPins);
    Box(dst)->TestCalculateSize();
    Box(dst)->SetPosition({400, 80});
    Graph->GetJsonStorage();
    TRZEPinListProxy* from = ListBox(src->Outputs());
    TRZEPinListProxy* to = ListBox(dst->Inputs());
    ASSERT_TRUE(from && to);
    const int32_t steps = Steps();
    const TPoint a = Canvas(SideBody(from));
    Graph->MouseMove(a.X, a.Y);
    Graph->MouseDown(a.X, a.Y, false, true);
    // Pressing the side's body opens a band for every pin of the list at once.
    EXPECT_EQ(Graph->GetConnectingPoints()->GetCount(), 3);
    EXPECT_FALSE(Graph->FMainMouseDown); // a press on a pin list never moves the box
    const TPoint b = Canvas(SideBody(to));
    Graph->MouseMove(b.X, b.Y);
    EXPECT_EQ(Graph->FHighlightedElement, to->GetLeftSide());
    Graph->MouseUp(b.X, b.Y, false);
    int32_t joined = 0;
    // Counts the connected sources; true adds 1. With one target pin the sum must be 1, so the two
    // spare bands joined nothing.
    for (int32_t i = 0; i < src->Outputs()->GetCount(); ++i) joined += src->Outputs()->GetPin(i)->IsConnected();
    EXPECT_EQ(joined, k.Connected);
    for (int32_t i = 0; i < k.Connected; ++i)
      EXPECT_TRUE(src->Outputs()->GetPin(i)->IsConnectedTo(dst->Inputs()->GetPin(i)));
    // However many wires the release makes, they undo together.
    EXPECT_EQ(Steps(), steps + 1);
    EXPECT_EQ(NewestCaption(), k.Caption);
    EXPECT_FALSE(Graph->InConnecting());
    Designer->Delete(src);
    Designer->Delete(dst);
  }
}

TEST_F(Gesture, WiresOverAGroupFanOutOnItsPins) {
  auto* src = Place<TTripleSource>("Src", {80, 80});
  auto* dst = Place<TGroupSink>("Dst", {400, 160});
  // Opens the bands directly, without a press, so they start from three separate pins instead of a
  // pin list.
  for (int32_t i = 0; i < 3; ++i) Graph->BeginLink(Point(src->Pin(i)));
  Ref<IRZConnectingPoints> cp = Graph->GetConnectingPoints();
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cp->GetItem(i)->GetEndPos(), PinAt(src->Pin(i))); // a new band ends at its own pin
    EXPECT_FALSE(cp->GetItem(i)->GetCanConnect());
  }
  const TPoint over = Canvas(PinAt(dst->G1()));
  Graph->MouseMove(over.X, over.Y);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Pointing at G1 spreads the bands down the group: band i takes the x of G1 and the y of pin
    // i, so each ends on a sink of its own instead of all on G1.
    EXPECT_EQ(cp->GetItem(i)->GetEndPos(), (TPoint{PinAt(dst->G1()).X, PinAt(dst->Pin(i)).Y}));
    EXPECT_TRUE(cp->GetItem(i)->GetCanConnect());
  }
  // A move that stays on the same diagram point changes nothing.
  cp->GetItem(0)->SetCanConnect(false);
  // The flag was set to false by hand. Working the bands out again would turn it back to true, so
  // its staying false shows that an unchanged point is skipped.
  cp->UpdatePos(over, Graph.Get());
  EXPECT_FALSE(cp->GetItem(0)->GetCanConnect());
  // Put back by hand, since the skipped update will not do it and the release below needs the
  // first band to connect.
  cp->GetItem(0)->SetCanConnect(true);
  const int32_t steps = Steps();
  Graph->MouseUp(over.X, over.Y, false);
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(src->Pin(i)->IsConnectedTo(dst->Pin(i)));
  // Three bands use up G1 to G3, so the fourth pin of the group stays free.
  EXPECT_FALSE(dst->G4()->IsConnected());
  EXPECT_EQ(Steps(), steps + 1);
  EXPECT_EQ(NewestCaption(), "Connect - 3");
}

TEST_F(Gesture, BandsOffAGroupFollowThePointerAndTestThePinThere) {
  auto* src = Place<TTripleSource>("Src", {80, 80});
  auto* dst = Place<TPinComp>("Dst", {400, 80});
  auto* far = Place<TPinComp>("Far", {400, 400});
  Graph->BeginLink(Point(src->S1()));
  Graph->BeginLink(Point(src->S2()));
  Ref<IRZConnectingPoints> cp = Graph->GetConnectingPoints();
  // The vertical distance between the two starting pins, which the bands keep between their ends
  // when they are not over a group.
  const int32_t dy = PinAt(src->S2()).Y - PinAt(src->S1()).Y;
  struct TCase {
    const char* What;
    TPoint At;
    bool First, Second;
  };
  // The lower of the box's two left pins: below it the second band finds nothing.
  const TPoint low = std::max(PinAt(dst->In()), PinAt(dst->State()), [](const TPoint& A, const TPoint& B) { return A.Y < B.Y; });
  // In the last case the pointer is held dy above the sink. The first band ends there, on nothing,
  // and the second ends dy lower, exactly on the sink.
  const TCase cases[] = {
      {"over the lower left pin: the first band joins it", low, true, false},
      {"over a source: refused", PinAt(dst->Out()), false, false},
      {"the second band on a sink", {PinAt(far->In()).X, PinAt(far->In()).Y - dy}, false, true},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.What);
    const TPoint c = Canvas(k.At);
    Graph->MouseMove(c.X, c.Y);
    EXPECT_EQ(cp->GetItem(0)->GetEndPos(), k.At);
    EXPECT_EQ(cp->GetItem(1)->GetEndPos(), (TPoint{k.At.X, k.At.Y + dy}));
    EXPECT_EQ(cp->GetItem(0)->GetCanConnect(), k.First);
    EXPECT_EQ(cp->GetItem(1)->GetCanConnect(), k.Second);
  }
  // Over a pin-list side the bands share its pins; over its resize button every band may connect.
  auto* list = Place<TListComp>("List", {400, 640});
  // One pin for two bands: over the side's body the first band gets it and the second has none
  // left, while over the resize button both may connect.
  list->Inputs()->SetCount(1);
  TRZEPinListProxy* box = ListBox(list->Inputs());
  ASSERT_TRUE(box);
  TPoint c = Canvas(SideBody(box));
  Graph->MouseMove(c.X, c.Y);
  ASSERT_EQ(Graph->FHighlightedElement, box->GetLeftSide());
  EXPECT_TRUE(cp->GetItem(0)->GetCanConnect());
  EXPECT_FALSE(cp->GetItem(1)->GetCanConnect());
  c = Canvas(ResizeButton(box->GetLeftSide()));
  Graph->MouseMove(c.X, c.Y);
  ASSERT_EQ(Graph->FHighlightedElement, box->GetLeftSide());
  EXPECT_TRUE(cp->GetItem(0)->GetCanConnect());
  EXPECT_TRUE(cp->GetItem(1)->GetCanConnect());
  // Drops both bands without a release, so nothing is connected.
  Graph->Escape();
}

TEST_F(Gesture, HighlightAndCursorFollowThePointer) {
  auto* a = Place<TPinComp>("Comp", {80, 80});
  auto* b = Place<TPinComp>("Comp", {320, 80});
  auto* list = Place<TListComp>("List", {80, 400});
  TRZEPinListProxy* lbox = ListBox(list->Inputs());
  ASSERT_TRUE(lbox);
  struct TCase {
    const char* What;
    TPoint At;
    TRZEObject* Component;
    TRZEObject* Element;
    TCursor Cursor;
    bool HasText;
  };
  // Over a pin, component and element are both the pin; over a list side the component is the
  // whole box and the element the side; over a plain box there is no element.
  const TCase cases[] = {
      {"pin", PinAt(a->Out()), Point(a->Out()), Point(a->Out()), crDefault, true},
      {"box", Middle(b), Box(b), nullptr, crDefault, true},
      {"pin-list side", SideBody(lbox), Box(list), lbox->GetLeftSide(), crDefault, true},
      {"empty canvas", {700, 700}, nullptr, nullptr, crDefault, false},
  };
  int32_t overCalls = 0;
  Graph->SetOnMouseOver([&](TObject*, TRZEObject*, TRZEObject*, int32_t, int32_t) { ++overCalls; });
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.What);
    // Taken again for each case, so one call is expected per change of target, not per mouse move.
    const int32_t calls = overCalls;
    const TPoint c = Canvas(k.At);
    const String text = Graph->MouseMove(c.X, c.Y);
    EXPECT_EQ(Graph->FHighlightedComponent, k.Component);
    EXPECT_EQ(Graph->FHighlightedElement, k.Element);
    EXPECT_EQ(Graph->SetCursor(c), k.Cursor);
    EXPECT_EQ(!text.empty(), k.HasText);
    EXPECT_EQ(overCalls, calls + 1);
    Graph->MouseMove(c.X, c.Y); // unchanged: no second call
    EXPECT_EQ(overCalls, calls + 1);
  }
  // The resize button of a side: the vertical sizing cursor, not while wires are drawn.
  const TPoint button = Canvas(ResizeButton(lbox->GetLeftSide()));
  Graph->MouseMove(button.X, button.Y);
  Graph->MouseMove(button.X, button.Y);
  EXPECT_EQ(Graph->FHighlightedResizeButton, lbox->GetLeftSide()->GetButton());
  EXPECT_EQ(Graph->SetCursor(button), crSizeNS);
  // While a wire is drawn only what it can join is highlighted: not a box.
  Graph->BeginLink(Point(a->Out()));
  const TPoint boxAt = Canvas(Middle(b));
  Graph->MouseMove(boxAt.X, boxAt.Y);
  EXPECT_EQ(Graph->FHighlightedComponent, nullptr);
  const TPoint source = Canvas(PinAt(b->Out()));
  Graph->MouseMove(source.X, source.Y);
  EXPECT_EQ(Graph->FHighlightedComponent, nullptr); // a source cannot take a source
  const TPoint sink = Canvas(PinAt(b->In()));
  Graph->MouseMove(sink.X, sink.Y);
  EXPECT_EQ(Graph->FHighlightedComponent, Point(b->In()));
  // Differs from the idle case above, where a pin is reported as the element too.
  EXPECT_EQ(Graph->FHighlightedElement, nullptr);
  Graph->Escape();
  // After the pointer left nothing is highlighted and the cursor is the default.
  struct TLeave {
    int32_t Count = 0;
    void Left(TObject*) { ++Count; }
  } leave;
  Graph->SetOnMouseLeave(TNotifyEvent(&leave, &TLeave::Left));
  Graph->MouseLeave();
  EXPECT_EQ(leave.Count, 1);
  EXPECT_EQ(Graph->FHighlightedComponent, nullptr);
  // The same point gave the sizing cursor earlier, so the cursor depends on what is highlighted
  // and not just on the point passed in.
  EXPECT_EQ(Graph->SetCursor(button), crDefault);
  EXPECT_EQ(Graph->FRealMousePos, (TPoint{-100, -100}));
}

TEST_F(Gesture, AResizeButtonDragPreviewsAndThenSetsThePinCount) {
  auto* list = Place<TListComp>("List", {80, 80});
  TRZEPinListProxy* lbox = ListBox(list->Inputs());
  ASSERT_TRUE(lbox);
  TRZEPinListProxySide* side = lbox->GetLeftSide();
  const TPoint from = Canvas(ResizeButton(side));
  Graph->MouseMove(from.X, from.Y);
  Graph->MouseDown(from.X, from.Y, false, true);
  EXPECT_EQ(Graph->FMovedResizeButton, side->GetButton());
  EXPECT_FALSE(Graph->InConnecting());
  // A step is 16 units and the zoom is 1, so 40 px are 2.5 steps, taken as 2: the 4 pins become 6.
  Graph->MouseMove(from.X, from.Y + 40); // 2.5 steps: rounds to 2
  EXPECT_TRUE(side->GetInResizing());
  EXPECT_EQ(side->GetNewSize(), 6);
  // The new size is kept on the side while dragging; the runtime list changes with the release.
  EXPECT_EQ(list->Inputs()->GetCount(), 4); // only a preview so far
  Graph->MouseUp(from.X, from.Y + 40, false);
  EXPECT_EQ(list->Inputs()->GetCount(), 6);
  EXPECT_EQ(Graph->FMovedResizeButton, nullptr);
  EXPECT_EQ(NewestCaption(), "Modified");
}

TEST_F(Gesture, AComponentIsCreatedOnTheGridAndSelected) {
  Ref<IClassTypeInfo> info = GetClassTypeInfo(TComponent::ClassInfo());
  TComponent* c = Graph->CreateComponentAt(info, 100, 37, false);
  ASSERT_TRUE(c);
  EXPECT_EQ(Box(c)->GetPosition(), (TPoint{96, 32}));
  EXPECT_EQ(DesignerSelection(), (std::vector<TObject*>{c}));
}

} // namespace diagramtest
} // namespace Korvane
