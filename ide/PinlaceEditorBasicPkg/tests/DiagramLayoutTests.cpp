// Component box layout with a fixed text measurer: the worked example, the
// empty box, caption buttons, nested widths and pin-list rows.
#include <map>

#include "DiagramDrawSupport.h"

namespace Korvane {
namespace diagramtest {

// The pin list is a published property, so the box lays it out in a row.
KV_PUBLISHED(TListComp) { Published.Property("Inputs", &TListComp::Inputs); }

namespace {

// Sinks "In" and "Clock" then a source "Out", created in that order.
class TClockComp : public TLockComponent {
  KV_CLASS_INLINE(TClockComp, TLockComponent)
public:
  explicit TClockComp(TComponent* AOwner) : TLockComponent(AOwner) {
    FIn = MakePin(ptSink, this, FLock, "In");
    FClock = MakePin(ptSink, this, FLock, "Clock");
    FOut = MakePin(ptSource, this, FLock, "Out");
  }

private:
  Ref<TRZBasicPin> FIn, FClock, FOut;
};

TEST_F(DiagramLayout, TheWorkedExamplePlacesEveryPinAndGivesNinetySixBySixtyFour) {
  Measure.Widths = {{"Timer1", 60}, {"In", 12}, {"Clock", 28}, {"Out", 20}, {TClockComp::ClassInfo()->ClassName(), 60}};
  auto* c = Add<TClockComp>("Timer");
  TRZEComponent* box = Laid(c);
  EXPECT_EQ(box->GetSize(), (TSize{96, 64}));
  EXPECT_EQ(box->GetHostedPosition(), (TPoint{39, 23}));
  struct Row {
    const char* Name;
    TPoint Pos, Text;
  };
  for (const Row& r : {Row{"In", {0, 32}, {4, 24}}, Row{"Clock", {0, 48}, {4, 40}}, Row{"Out", {96, 32}, {72, 24}}}) {
    TRZEPinProxyPoint* p = PointNamed(box, r.Name);
    ASSERT_NE(p, nullptr) << r.Name;
    EXPECT_EQ(p->GetRelativePosition(), r.Pos) << r.Name;
    EXPECT_EQ(p->FTextRelativePosition, r.Text) << r.Name;
  }
  // Below the box: the class name (60) and the name; 13 high + 3.
  EXPECT_EQ(box->GetOutsideWidth(), 96);
  EXPECT_EQ(box->GetOutsideHeight(), 64 + 13 + 3);
  // A second pass gives the same (the output X is the width after every pass).
  box->InvalidateSize();
  box->TestCalculateSize();
  EXPECT_EQ(PointNamed(box, "Out")->GetRelativePosition(), (TPoint{96, 32}));
  EXPECT_EQ(PointNamed(box, "Out")->FTextRelativePosition, (TPoint{72, 24}));
}

TEST_F(DiagramLayout, AnEmptyBoxIsAtLeastFortyEightWideAndThirtyTwoHigh) {
  struct Case {
    float Caption;
    int32_t Width;
  };
  for (const Case& k : {Case{10, 48}, Case{24, 48}, Case{25, 64}, Case{100, 128}}) {
    auto* c = Add<TPlainComp>("Plain");
    Measure.Widths[c->Name()] = k.Caption;
    TRZEComponent* box = Laid(c);
    EXPECT_EQ(box->GetSize(), (TSize{k.Width, 32})) << k.Caption;
    Designer->Delete(c);
  }
}

TEST_F(DiagramLayout, CaptionButtonsFollowTheEditorsMenuAndWidenTheCaption) {
  struct Case {
    int32_t Items;
    int32_t Width;
    std::vector<std::pair<String, TPoint>> Buttons;
  };
  // Caption 100: 116 + 8 = 124 -> 128; one button +18 -> 144; two +30 -> 160.
  for (const Case& k : {Case{0, 128, {}}, Case{1, 144, {{"Setup", {3, 3}}}},
                        Case{2, 160, {{"Setup", {15, 3}}, {"DropDown", {3, 7}}}},
                        Case{5, 160, {{"Setup", {15, 3}}, {"DropDown", {3, 7}}}}}) {
    Menu->MenuItems = k.Items;
    auto* c = Add<TPlainComp>("Plain");
    Measure.Widths[c->Name()] = 100;
    TRZEComponent* box = Laid(c);
    EXPECT_EQ(box->GetSize().cx, k.Width) << k.Items;
    const auto buttons = box->GetInnerObjects()->FButtonList->Items();
    ASSERT_EQ(buttons.size(), k.Buttons.size()) << k.Items;
    for (size_t i = 0; i < buttons.size(); ++i) {
      auto* b = static_cast<TRZEButton*>(buttons[i]);
      EXPECT_EQ(b->GetNameBase(), k.Buttons[i].first);
      EXPECT_EQ(b->GetButtonOffset(), k.Buttons[i].second);
    }
    // Buttons are made once: a later pass keeps them.
    box->InvalidateSize();
    box->TestCalculateSize();
    EXPECT_EQ(box->GetInnerObjects()->FButtonList->GetCount(), int32_t(k.Buttons.size()));
    Designer->Delete(c);
  }
  // A failing editor leaves the box without buttons.
  Menu->Throw = true;
  auto* c = Add<TPlainComp>("Plain");
  Measure.Widths[c->Name()] = 100;
  EXPECT_EQ(Laid(c)->GetSize().cx, 128);
  EXPECT_EQ(Box(c)->GetInnerObjects()->FButtonList->GetCount(), 0);
}

TEST_F(DiagramLayout, NestedBoxesWidenTheirOwnerAndEndAsWideAsIt) {
  auto* host = Add<TPinComp>("Host");
  auto* sub = static_cast<TSubComp*>(
      Designer->Add([&](TComponent* R) { return TSubComp::Create(R, host, nullptr, 0); }, "Sub"));
  ASSERT_TRUE(Box(sub)->GetIsContained());
  Measure.Widths[host->Name()] = 20;
  Measure.Widths[sub->Name()] = 200;
  Measure.Widths["In"] = 12;
  Measure.Widths["State"] = 30;
  Measure.Widths["Out"] = 18;
  TRZEComponent* owner = Laid(host);
  TRZEComponent* nested = Box(sub);
  // The nested box (only an input) is 216 + 8 -> 224 wide and counts toward the
  // left size: 224 + (18 + 6) = 248 -> 256.
  EXPECT_EQ(owner->GetSize().cx, 256);
  EXPECT_EQ(nested->GetSize().cx, 256);
  EXPECT_EQ(nested->GetOutsideWidth(), 256);
  // The owner's pins end at 16 + 2 x 16 = 48 on the left; the nested box below them at 64.
  EXPECT_EQ(nested->GetPosition(), (TPoint{0, 64}));
  EXPECT_GE(owner->GetSize().cy, 64 + nested->GetSize().cy);
  EXPECT_EQ(owner->GetSize().cy % 16, 0);
  EXPECT_EQ(PointNamed(owner, "Out")->GetRelativePosition().X, 256);
}

TEST_F(DiagramLayout, OneSidedPinListsGetTheirRowAndBandOnTheirSide) {
  Measure.Widths["Inputs"] = 36;
  auto* c = Add<TListComp>("List");
  TRZEComponent* box = Laid(c);
  ASSERT_EQ(box->GetInnerObjects()->FPinLists->GetCount(), 1);
  TRZEPinListProxy* list = box->GetInnerObjects()->FPinLists->GetItem(0);
  ASSERT_TRUE(list->FPublished);
  ASSERT_TRUE(list->IsInputGroup() && !list->IsOutputGroup());
  // The caption row at 16 (text at 26), then four pins at 48 .. 96.
  EXPECT_EQ(list->FTextRelativePosition, (TPoint{4, 26}));
  EXPECT_EQ(list->FRectangle.Top, 25);
  EXPECT_EQ(list->FRectangle.Bottom, 96 + 8 - 1);
  EXPECT_EQ(list->FRectangle.Left, 0);
  int32_t y = 48;
  for (TRZEPinProxyPoint* p : list->GetInnerObjects()->FAllPins->Items()) {
    EXPECT_EQ(p->GetRelativePosition(), (TPoint{0, y}));
    y += 16;
  }
  EXPECT_EQ(box->GetSize().cy % 16, 0);
  EXPECT_EQ(box->GetSize().cx % 16, 0);
}

} // namespace
} // namespace diagramtest
} // namespace Korvane
