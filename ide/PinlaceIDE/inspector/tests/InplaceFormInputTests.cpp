// The in-place forms of the inspector's rows under real drags and clicks in
// a virtual X server (xdotool at positions taken from the live bars and
// buttons): the colour row's red bar changes the component while it is
// dragged and the drag is one modification; a brush-style button writes its
// style and stays down; a cursor button writes its own cursor.
#include "Inspector.Nodes.h"
#include "InspectorWindowFixture.h"
#include "Korvane.Design.ValueEditors.h"
#include "Korvane.VCL.InplaceFormUnits.h"
#include "RealInputTestMain.h"
#include "Vcl.Buttons.h"
#include "Vcl.ComCtrls.h"

using namespace Korvane;
using namespace Korvane::InspectorTest;

// One published property for each in-place form the tests open. The starting values matter: they
// put the bars and buttons where the tests expect to find them before the first press.
class TIFValues : public TComponent {
  KV_CLASS(TIFValues, TComponent)
public:
  using TComponent::TComponent;
  // Black has red 0, so the red bar's thumb starts at the left end, where the drag presses.
  TColor FColor = clBlack;
  TBrushStyle FBrush = bsSolid;
  TCursor FCursor = crDefault;
  // The top byte is alpha: 0xFF is the 255 the alpha bar must show.
  TAlphaColor FAlpha = 0xFF000000;
  int32_t FLevel = 0;
};
KV_CLASS_IMPL(TIFValues)
KV_PUBLISHED(TIFValues) {
  Published.Property("Color", &TIFValues::FColor).Alias<TColorAlias>()
      .Property("Brush", &TIFValues::FBrush).Default(bsSolid)
      .Property("Cursor", &TIFValues::FCursor).Alias<TCursorAlias>().Default(TCursor(crDefault))
      .Property("Alpha", &TIFValues::FAlpha).Alias<TAlphaColorAlias>()
      .Property("Level", &TIFValues::FLevel).Attr<DesignRangeAttribute>(0, 1000);
}

namespace {

// Counts how often a modification begins and ends. The counts run from SetUp and are not reset, so
// a test reads totals for all it has done.
class TIFModifications : public TITListener {
  KV_CLASS_INLINE(TIFModifications, TITListener)
public:
  void BeginModify() override { ++Begin; }
  void EndModify() override { ++End; }
  int Begin = 0, End = 0;
};

class InplaceFormInput : public TInspectorWindowFixture {
protected:
  // The component is made before it is chosen, and the listener is added before any form opens, so
  // no modification goes uncounted. FRoot and FDesigner are inherited, hence the base first.
  void SetUp() override {
    TInspectorWindowFixture::SetUp();
    FValues = TIFValues::Create(FRoot);
    FValues->SetName("Values");
    FModifications = Ref<TIFModifications>(TIFModifications::Create());
    FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(FModifications.Get()));
    Choose({FValues});
  }
  void TearDown() override {
    // Taken off the list while FDesigner is still there; the base's teardown follows.
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(FModifications.Get()));
    TInspectorWindowFixture::TearDown();
  }
  // Activates the row, clicks its in-place toggle and answers the form shown.
  template <class F> F* OpenForm(const String& AName) {
    Ref<IInspectorNode> row = Row(AName);
    EXPECT_TRUE(row) << AName;
    if (!row) return nullptr;
    Host()->MoveToNode(row);
    Application->DrainMessages();
    // Looked up again, as the messages just drained may have rebuilt the rows.
    row = Row(AName);
    auto* node = dynamic_cast<TInspectorPropertyNode*>(row.Get());
    EXPECT_TRUE(node);
    if (!node) return nullptr;
    const TCXRect toggle = node->InplaceToggleRect();
    // Across, the point is the middle of the toggle; down, it is the row's top plus half the
    // toggle's height. A toggle at X 100, 16 wide, is clicked at 108.
    const TPoint at = Host()->ClientToScreen(
        TPoint{toggle.X + toggle.Width / 2, Host()->GetNodeTop(row) + toggle.Height / 2});
    // The form may appear some time after the click, so each link of the chain is tested for null
    // until the form is visible. A form of another class than F gives null, and the caller's
    // ASSERT_TRUE stops the test.
    const bool shown = VCLTest::Xdotool("mousemove --sync " + VCLTest::At(at) + " click 1") &&
                       VCLTest::PumpUntil([node] {
                         return node->InplaceForm() && node->InplaceForm()->GetForm() &&
                                node->InplaceForm()->GetForm()->Visible();
                       }, 10);
    EXPECT_TRUE(shown) << AName << ": no in-place form";
    return shown ? dynamic_cast<F*>(node->InplaceForm()->GetForm()) : nullptr;
  }
  // Presses at the left end of a bar at 0 and drags to its middle; true once AMoved holds after the release.
  bool DragFromStart(TTrackBar* ABar, const std::function<bool()>& AMoved) {
    // A bar not laid out yet has no width, and the points below would be wrong.
    if (!VCLTest::PumpUntil([ABar] { return ABar->Visible() && ABar->Width() > 0; })) return false;
    // Half a thumb from the left edge is the thumb's centre at position 0. With a thumb of 20 on a
    // bar of 200 the press is at 10 and the release at 110.
    const TPoint from = ABar->ClientToScreen(TPoint{ABar->ThumbLength() / 2, ABar->Height() / 2});
    const TPoint to{from.X + ABar->Width() / 2, from.Y};
    return VCLTest::Xdotool("mousemove --sync " + VCLTest::At(from) + " mousedown 1") &&
           VCLTest::Xdotool("mousemove --sync " + VCLTest::At(to) + " mouseup 1") && VCLTest::PumpUntil(AMoved, 10);
  }
  // True only if the click was sent and ADone came to hold; the click lands on the control's
  // centre.
  bool ClickOn(TControl* AControl, const std::function<bool()>& ADone) {
    const TPoint at = AControl->ClientToScreen(TPoint{AControl->Width() / 2, AControl->Height() / 2});
    return VCLTest::Xdotool("mousemove --sync " + VCLTest::At(at) + " click 1") && VCLTest::PumpUntil(ADone, 10);
  }
  // Owned by FRoot, so it is not freed here.
  TIFValues* FValues = nullptr;
  Ref<TIFModifications> FModifications;
};

TEST_F(InplaceFormInput, DraggingTheRedBarChangesTheColourLiveInOneModification) {
  auto* form = OpenForm<TColorInplaceForm>("Color");
  ASSERT_TRUE(form);
  TTrackBar* bar = form->TrackBarRed;
  ASSERT_TRUE(VCLTest::PumpUntil([bar] { return bar->Visible() && bar->Width() > 0; }));
  // Red 0: the thumb stands at the bar's left end.
  ASSERT_EQ(bar->Position(), 0);
  const TPoint from = bar->ClientToScreen(TPoint{bar->ThumbLength() / 2, bar->Height() / 2});
  const TPoint to{from.X + bar->Width() / 2, from.Y};
  ASSERT_TRUE(VCLTest::Xdotool("mousemove --sync " + VCLTest::At(from) + " mousedown 1"));
  // A short move with the button still down, so the next check can only pass if the colour is
  // written during the drag, not on release.
  ASSERT_TRUE(VCLTest::Xdotool("mousemove --sync " + VCLTest::At(TPoint{from.X + 20, from.Y})));
  ASSERT_TRUE(VCLTest::PumpUntil([this] { return GetRValue(FValues->FColor) > 0; }, 10)) << "not live";
  ASSERT_TRUE(VCLTest::Xdotool("mousemove --sync " + VCLTest::At(to) + " mouseup 1"));
  // The end of the modification follows the release, so it is waited for before the counts are
  // compared.
  ASSERT_TRUE(VCLTest::PumpUntil([this] { return FModifications->End == 1; }, 10));
  // The middle of a component that runs to 255 is near 127; 64 leaves room for the thumb and the
  // bar's margins.
  EXPECT_GT(GetRValue(FValues->FColor), 64);
  EXPECT_EQ(GetGValue(FValues->FColor), 0);
  EXPECT_EQ(FValues->FColor, form->GetColor());
  EXPECT_EQ(FModifications->Begin, 1);
  EXPECT_EQ(FModifications->End, 1);
}

TEST_F(InplaceFormInput, AStyleButtonWritesAndStaysDownAndACursorButtonWritesItsCursor) {
  auto* brushes = OpenForm<TEnumCanvasInplaceForm>("Brush");
  ASSERT_TRUE(brushes);
  ASSERT_EQ(brushes->ButtonCount(), 8);
  // The buttons follow the order of TBrushStyle: 0 is bsSolid, the starting style, and 6 is
  // bsCross.
  TSpeedButton* cross = brushes->Buttons(6);
  ASSERT_TRUE(ClickOn(cross, [this] { return FValues->FBrush == bsCross; }));
  EXPECT_TRUE(cross->Down());
  EXPECT_FALSE(brushes->Buttons(0)->Down());

  auto* cursors = OpenForm<TEnumCanvasInplaceForm>("Cursor");
  ASSERT_TRUE(cursors);
  TSpeedButton* hand = nullptr;
  // Cursor numbers are negative (crHandPoint is -21) and cannot serve as an index, so the button
  // is found by its Tag.
  for (int32_t i = 0; i < cursors->ButtonCount(); ++i)
    if (cursors->Buttons(i)->Tag() == crHandPoint) hand = cursors->Buttons(i);
  ASSERT_TRUE(hand);
  ASSERT_TRUE(ClickOn(hand, [this] { return FValues->FCursor == crHandPoint; }));
  EXPECT_TRUE(hand->Down());
}

TEST_F(InplaceFormInput, TheAlphaFormHasItsBarAndARangedIntegerDragWritesInOneModification) {
  auto* alpha = OpenForm<TAlphaColorInplaceForm>("Alpha");
  ASSERT_TRUE(alpha);
  EXPECT_TRUE(alpha->TrackBarAlpha->Visible());
  EXPECT_EQ(alpha->TrackBarAlpha->Position(), 255);

  auto* level = OpenForm<TNumericInplaceForm>("Level");
  ASSERT_TRUE(level);
  // DragFromStart presses where the thumb stands at 0, so any other position would make it miss.
  ASSERT_EQ(level->TrackBar->Position(), 0);
  // Waiting for an end as well as a value keeps the counts below from being compared in the middle
  // of a modification.
  ASSERT_TRUE(DragFromStart(level->TrackBar, [this] { return FValues->FLevel > 0 && FModifications->End >= 1; }));
  // Half of the range 0 to 1000 is about 500, so 100 is a loose lower bound that does not depend
  // on the bar's exact width.
  EXPECT_GT(FValues->FLevel, 100);
  EXPECT_LE(FValues->FLevel, 1000);
  EXPECT_EQ(FModifications->Begin, FModifications->End);
}

} // namespace
