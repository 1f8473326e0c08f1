// The in-place forms without a screen: the wheel following a colour, the bar
// positions of whole and real ranges, the picture-button layout, and the
// editors' forms writing what their bars and buttons show.
#include <cfloat>
#include <cmath>

#include "DesignTestSupport.h"
#include "Korvane.Design.Inplace.h"
#include "Korvane.Design.ValueEditors.h"
#include "Korvane.VCL.InplaceFormUnits.h"
#include "MZHSVWheel.h"
#include "Vcl.Buttons.h"
#include "Vcl.ComCtrls.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

// Event binds this object's own address, so the counter has to stay in place for as long as a form
// may still call it.
struct TCounter {
  int Count = 0;
  void Hit(TObject*) { ++Count; }
  TNotifyEvent Event() { return TNotifyEvent(this, &TCounter::Hit); }
};

TEST(ColorInplaceForm, TheWheelFollowsTheColourAndSetColorReportsNothing) {
  TOwnedObject<TColorInplaceForm> form(TColorInplaceForm::Create(static_cast<TComponent*>(nullptr)));
  TCounter changes, enter, leave;
  form->OnColorChange = changes.Event();
  form->OnEditorEnter = enter.Event();
  form->OnEditorLeave = leave.Event();
  // A hue that none of the saturated colours below has, so the grey and black rows can show that
  // it survives. The count is cleared afterwards because only SetColor is under test from here on.
  form->MZHSVWheel->SetHue(0.3f);
  changes.Count = 0;

  // The expected wheel state, each part in 0..1. Value is not the textbook HSV value: in these
  // rows it equals the smallest channel over 255, so pure red expects 0 and the grey 100 / 255.
  struct TCase {
    TColor Color;
    float Hue, Saturation, Value;
  };
  // The order matters: grey and black have no hue of their own and must find the 0.3 set above.
  // After the red row the wheel stands at hue 0, and they would fail.
  const TCase cases[] = {
      {RGB(100, 100, 100), 0.3f, 0, 100.0f / 255}, // a grey keeps the hue
      {RGB(0, 0, 0), 0.3f, 0, 0},                  // black: value and saturation 0, the hue stays
      {RGB(255, 0, 0), 0, 1, 0},
      {RGB(0, 255, 0), 1.0f / 3, 1, 0},
      {RGB(0, 0, 255), 2.0f / 3, 1, 0},
      {RGB(255, 0, 255), 5.0f / 6, 1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Color);
    form->SetColor(c.Color);
    EXPECT_NEAR(form->MZHSVWheel->Hue(), c.Hue, 1e-6);
    EXPECT_NEAR(form->MZHSVWheel->Saturation(), c.Saturation, 1e-6);
    EXPECT_NEAR(form->MZHSVWheel->Value(), c.Value, 1e-6);
    EXPECT_EQ(form->GetColor(), c.Color);
  }
  form->SetColor(clBtnFace); // a system colour is resolved first
  EXPECT_EQ(form->GetColor(), ColorToRGB(clBtnFace));
  // Covers every SetColor since the reset, the table's as well as the system colour's.
  EXPECT_EQ(changes.Count, 0);

  // A bar reports once; the wheel then shows the bars' colour.
  form->TrackBarGreen->SetPosition(128);
  EXPECT_EQ(changes.Count, 1);
  // The wheel sets the three bars, each of which reports.
  changes.Count = 0;
  form->MZHSVWheel->SetSaturation(1);
  form->MZHSVWheel->SetValue(0);
  // Only a lower bound, since the number of reports depends on how many bars the two calls move.
  EXPECT_GE(changes.Count, 1);
  double l = 0;
  // The expected colour is worked out from the wheel's own hue, scaled from 0..1 to degrees, with
  // the saturation 1 and value 0 just set. The lightness comes back through l and feeds the next
  // conversion.
  MZHSVToHSL(form->MZHSVWheel->Hue() * 360.0, 1, 0, l);
  const TAlphaColor wheel = MZHSLToRGB(form->MZHSVWheel->Hue() * 360.0, 1, l);
  // Repacked channel by channel, because TAlphaColor keeps red in the high colour byte and TColor
  // keeps it in the lowest.
  EXPECT_EQ(form->GetColor(), RGB(KVGetRed(wheel), KVGetGreen(wheel), KVGetBlue(wheel)));
  // Changes made by code, on bars or wheel, must not look like the user entering or leaving the
  // editor.
  EXPECT_EQ(enter.Count + leave.Count, 0);
}

TEST(ColorInplaceForm, TheAlphaFormAddsItsBar) {
  TOwnedObject<TAlphaColorInplaceForm> form(TAlphaColorInplaceForm::Create(static_cast<TComponent*>(nullptr)));
  TCounter changes;
  form->OnColorChange = changes.Event();
  // The bytes are alpha, red, green, blue: 0x80 puts the alpha bar at 128 and 0xFF the red bar at
  // 255. Moving alpha to 64 must then change the top byte alone, to 0x40.
  form->SetColor(0x80FF0000);
  EXPECT_EQ(form->TrackBarAlpha->Position(), 128);
  EXPECT_EQ(form->TrackBarRed->Position(), 255);
  EXPECT_EQ(form->GetColor(), 0x80FF0000u);
  EXPECT_EQ(changes.Count, 0);
  form->TrackBarAlpha->SetPosition(64);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(form->GetColor(), 0x40FF0000u);
  EXPECT_EQ(form->ClientWidth(), 352);
  EXPECT_EQ(form->ClientHeight(), 72);
  EXPECT_EQ(form->TrackBarAlpha->Left(), 84);
}

TEST(NumericInplaceForm, PositionsOverTheRange) {
  struct TCase {
    int64_t Value, Min, Max;
    int32_t Position;
  };
  // The range is spread over 4096 units and rounded: 12345 * 4096 / 99999 = 505.66 gives 506. In
  // quarter steps it is 12345 * 1024 / 100000 = 126.4, so 126 * 4 = 504. Values below Min land on
  // 0.
  const TCase cases[] = {
      {12345, 0, 99999, 506},          // exact below a range of 100000
      {50000, 0, 99999, 2048},
      {12345, 0, 100000, 504},         // quarter steps from 100000 on
      {INT64_MAX, INT64_MIN, INT64_MAX, 4095},
      {0, INT64_MIN, INT64_MAX, 2048},
      {5, 5, 5, 0},                    // an empty range
      {-10, 0, 100, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Value);
    // The check after this one takes the range's width in long double, because INT64_MAX -
    // INT64_MIN does not fit an int64_t.
    EXPECT_EQ(TNumericInplaceForm::PositionOf(c.Value, c.Min, c.Max), c.Position);
    // Quarter steps, but for the bar's end (4096 units of the range end at its last position, 4095).
    if ((long double)c.Max - (long double)c.Min >= 100000 && c.Position != 4095) {
      EXPECT_EQ(c.Position % 4, 0);
    }
  }
  EXPECT_EQ(TNumericInplaceForm::ValueAt(4095, INT64_MIN, INT64_MAX) <= INT64_MAX, true);
  EXPECT_EQ(TNumericInplaceForm::ValueAt(0, INT64_MIN, INT64_MAX), INT64_MIN);

  // A value the bar already shows does not move it.
  TOwnedObject<TNumericInplaceForm> form(TNumericInplaceForm::Create(static_cast<TComponent*>(nullptr)));
  TCounter changes;
  form->OnValueChange = changes.Event();
  form->SetLimits(Ref<IPropertyRange>(TPropertyRange::Create(TValue::From(int64_t{0}), TValue::From(int64_t{10}))));
  // Over 0..10 this is 1000 * 10 / 4096 = 2.44, read as 2. Placing 2 afresh would give about 819,
  // so a bar still at 1000 after SetValue(2) proves that it was left alone.
  form->TrackBar->SetPosition(1000);
  EXPECT_EQ(changes.Count, 1);
  EXPECT_EQ(form->GetValue(), 2);
  form->SetValue(TValue::From(int64_t{2}));
  EXPECT_EQ(form->TrackBar->Position(), 1000);
  form->SetValue(TValue::From(int64_t{5}));
  EXPECT_EQ(form->TrackBar->Position(), 2048);
  EXPECT_EQ(changes.Count, 1); // SetValue reports nothing
}

TEST(EnumCanvasInplaceForm, ButtonsStandInRightAlignedRows) {
  TOwnedObject<TEnumCanvasInplaceForm> form(TEnumCanvasInplaceForm::Create(static_cast<TComponent*>(nullptr)));
  TOwnedObject<TBitmap> glyph(TBitmap::Create());
  glyph->SetSize(16, 16);
  for (int32_t i = 0; i < 10; ++i) form->AddButton(glyph.get(), IntToStr(i), i == 3, 100 + i, 16);
  form->SetClientWidth(100);
  form->ArrangeButtons();
  // A button is 21 wide and the step 23, with a margin of 2. Four columns take 4 * 23 + 2 = 94 of
  // the 100 pixels and a fifth would need 117, so ten buttons make three rows, 3 * 23 + 2 = 71
  // high.
  const int32_t xs[] = {2, 25, 48, 71, 2, 25, 48, 71, 2, 25}, ys[] = {2, 2, 2, 2, 25, 25, 25, 25, 48, 48};
  for (int32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(form->Buttons(i)->Left(), xs[i]) << i;
    EXPECT_EQ(form->Buttons(i)->Top(), ys[i]) << i;
    EXPECT_EQ(form->Buttons(i)->Width(), 21);
  }
  EXPECT_EQ(form->Height(), 71);
  // Three buttons in a wide form stand at its right edge.
  TOwnedObject<TEnumCanvasInplaceForm> wide(TEnumCanvasInplaceForm::Create(static_cast<TComponent*>(nullptr)));
  for (int32_t i = 0; i < 3; ++i) wide->AddButton(glyph.get(), IntToStr(i), false, i, 16);
  wide->SetClientWidth(200);
  wide->ArrangeButtons();
  // The single row takes 71 pixels, so the first button stands at 131 and the last ends at 131 +
  // 46 + 21 = 198, the margin short of the edge.
  EXPECT_EQ(wide->Buttons(0)->Left(), 200 - (3 * 23 + 2) + 2);
  EXPECT_EQ(wide->Height(), 25);

  EXPECT_TRUE(form->Buttons(3)->Down());
  // Selection goes by the value given to AddButton, here 100 + i, not by index: 107 presses button
  // 7 and must release button 3.
  form->SetSelectedValue(107);
  EXPECT_TRUE(form->Buttons(7)->Down());
  EXPECT_FALSE(form->Buttons(3)->Down());
  form->SetSelectedValue(55); // no button carries it: all up
  for (int32_t i = 0; i < 10; ++i) EXPECT_FALSE(form->Buttons(i)->Down()) << i;
}

// ---------------------------------------------------------------------------
// The editors' forms

class TInplaceEditorForms : public TMiniInspector {
protected:
  // Shows the row's in-place form as the inspector does (the caller keeps the row).
  template <class F> F* Show(const Ref<IPropertyEditor>& ARow) {
    // A row without in-place support yields null, as does a form of another class at the cast
    // below, so callers assert the result before using it.
    Ref<IPropertyEditorInplace> inplace = ARow.Query<IPropertyEditorInplace>();
    EXPECT_TRUE(inplace);
    if (!inplace) return nullptr;
    // Made anew for each show, so Invalidated counts only what happened since then.
    FUIUpdate = Ref<TDTUIUpdate>(TDTUIUpdate::Create());
    FForm = inplace->ShowInplace(nullptr, nullptr, TCXRect{0, 0, 392, 17}, Ref<IMemberUIUpdate>(FUIUpdate.Get()));
    return dynamic_cast<F*>(FForm->GetForm());
  }
  void TearDown() override {
    // The form is let go before the base class takes down the rest of the fixture.
    FForm = nullptr;
    TMiniInspector::TearDown();
  }
  Ref<TDTUIUpdate> FUIUpdate;
  Ref<IInplaceForm> FForm;
};

TEST_F(TInplaceEditorForms, ARealBarOverTheWholeDoubleRangeWritesFiniteValues) {
  Ref<IPropertyEditor> row = Row("Gain"); // a Double without any range
  auto* form = Show<TRealInplaceFormUnit>(row);
  ASSERT_TRUE(form);
  // Each position differs from the one before it, so every step is a real move of the bar. The
  // range's width, 2 * DBL_MAX, is itself infinite in a double, so a plain Min + (Max - Min) *
  // part would fail here.
  for (int32_t position : {0, 2048, 4095, 1}) {
    SCOPED_TRACE(position);
    form->TrackBar->SetPosition(position);
    EXPECT_TRUE(std::isfinite(FFirst->FGain)) << FFirst->FGain;
    EXPECT_TRUE(std::isfinite(FSecond->FGain));
    EXPECT_EQ(FFirst->FGain, TRealInplaceFormUnit::ValueAt(position, -DBL_MAX, DBL_MAX));
  }
  // Position 1, the loop's last, written as a weighted sum of both ends so that no intermediate
  // result overflows.
  EXPECT_EQ(FFirst->FGain, -DBL_MAX * (1 - 1.0 / 4096) + DBL_MAX / 4096);
  EXPECT_GE(FUIUpdate->Invalidated, 4);
  // A value typed into the row moves the bar (in quarters).
  row->SetStringValue("0");
  EXPECT_EQ(form->TrackBar->Position(), 2048);
}

TEST_F(TInplaceEditorForms, ACurrencyBarStaysWithinCurrencysRange) {
  Ref<IPropertyEditor> row = Row("Money");
  auto* form = Show<TRealInplaceFormUnit>(row);
  ASSERT_TRUE(form);
  // Both ends of the bar. Currency is a 64-bit integer of ten-thousandths, which makes its limit
  // INT64_MAX / 10000.
  for (int32_t position : {0, 4095}) {
    form->TrackBar->SetPosition(position);
    EXPECT_LE(std::fabs(FFirst->FMoney), 922337203685477.5807) << position;
  }
}

TEST_F(TInplaceEditorForms, AnIntegerDragIsOneModification) {
  FFirst->FLimited = FSecond->FLimited = 5;
  Ref<IPropertyEditor> row = Row("Limited");
  auto* form = Show<TNumericInplaceForm>(row); // suggested range 2..8
  ASSERT_TRUE(form);
  EXPECT_EQ(form->TrackBar->Position(), 2048);
  // Enter and leave are raised by hand to bracket the drag. The two moves between them invalidate
  // the row twice but share one Begin and one End.
  form->OnEditorEnter(form);
  form->TrackBar->SetPosition(4095);
  form->TrackBar->SetPosition(0);
  form->OnEditorLeave(form);
  EXPECT_EQ(FFirst->FLimited, 2);
  EXPECT_EQ(FSecond->FLimited, 2);
  EXPECT_EQ(FRecorder->Begin, 1);
  EXPECT_EQ(FRecorder->End, 1);
  EXPECT_EQ(FUIUpdate->Invalidated, 2);
  // A fixed list has no bar.
  EXPECT_FALSE(Row("Fixed").Query<IPropertyEditorInplace>());
}

// The inspector's drop-down host, recording what the editor asks of it.
class TDTHost : public TInterfacedObject, public IPropertyEditorHost {
  KV_CLASS_INLINE(TDTHost, TInterfacedObject, IPropertyEditorHost)
public:
  void DropDownControl(TControl* AControl) override { Dropped = AControl; }
  // Keeps the accept flags in order over several showings; the date test compares the whole list.
  void CloseDropDown(bool AAccept) override { Closed.push_back(AAccept); }
  int32_t GetDropDownWidth() override { return 200; }
  TControl* Dropped = nullptr;
  std::vector<bool> Closed;
};

TEST_F(TInplaceEditorForms, TheDateCalendarOpensOnTodayForZeroAndWritesOnEnterOnly) {
  FFirst->FDay = FSecond->FDay = 0;
  Ref<IPropertyEditor> row = Row("Day");
  Ref<IPropertyEditorHosted> hosted = row.Query<IPropertyEditorHosted>();
  ASSERT_TRUE(hosted);
  Ref<TDTHost> host(TDTHost::Create());
  // Read before the calendar opens, so a midnight in between can only make the calendar's date
  // later, which the comparison below allows.
  const double today = std::floor(Now());
  hosted->ShowHosted(Ref<IPropertyEditorHost>(host.Get()));
  auto* editor = dynamic_cast<TDatePropertyEditor*>(row->GetInstance());
  ASSERT_TRUE(editor && editor->Calendar());
  EXPECT_EQ(host->Dropped, editor->Calendar());
  EXPECT_GE(std::floor(editor->Calendar()->Date()), today); // today (or tomorrow past midnight)
  EXPECT_GT(editor->Calendar()->Width(), 0);

  // Escape closes without accepting: the host gets false, and the stored zero stays although the
  // calendar stood on today.
  char16_t esc = 27;
  editor->CalendarKeyPress(editor->Calendar(), esc);
  EXPECT_EQ(host->Closed, std::vector<bool>{false});
  EXPECT_EQ(FFirst->FDay, 0);
  EXPECT_EQ(FRecorder->Modified, 0);

  hosted->ShowHosted(Ref<IPropertyEditorHost>(host.Get()));
  // Moves the calendar only; the test expects the date in both selected objects after Enter.
  editor->Calendar()->SetDate(EncodeDate(2021, 3, 31));
  char16_t enter = 13;
  editor->CalendarKeyPress(editor->Calendar(), enter);
  EXPECT_EQ(host->Closed, (std::vector<bool>{false, true}));
  EXPECT_EQ(FFirst->FDay, EncodeDate(2021, 3, 31));
  EXPECT_EQ(FSecond->FDay, EncodeDate(2021, 3, 31));
  EXPECT_EQ(row->GetDisplayValue(), DateToStr(EncodeDate(2021, 3, 31)));
  // A stored date opens the calendar on it.
  hosted->ShowHosted(Ref<IPropertyEditorHost>(host.Get()));
  EXPECT_EQ(editor->Calendar()->Date(), EncodeDate(2021, 3, 31));
}

TEST_F(TInplaceEditorForms, TheDayRowsBarRunsToTheDaysOfThePresentMonth) {
  FFirst->FDay = FSecond->FDay = EncodeDate(2021, 4, 10);
  Ref<IPropertyEditor> row = Row("Day");
  Ref<IPropertyEditors> parts = row.Query<ISubPropertyEditors>()->GetPropertyEditors();
  ASSERT_EQ(parts->GetCount(), 3);
  Ref<IPropertyEditor> day = parts->GetItem(2);
  EXPECT_EQ(day->GetName(), "Day");
  auto* form = Show<TNumericInplaceForm>(day);
  ASSERT_TRUE(form);
  // April has 30 days, so the last position gives 1 + 29 * 4095 / 4096 = 29.99, rounded to 30. A
  // bar running to 31 would miss it.
  form->TrackBar->SetPosition(4095);
  EXPECT_EQ(FFirst->FDay, EncodeDate(2021, 4, 30));
  EXPECT_EQ(FSecond->FDay, EncodeDate(2021, 4, 30));
  day->SetStringValue("1");
  EXPECT_EQ(FFirst->FDay, EncodeDate(2021, 4, 1));
  EXPECT_EQ(form->TrackBar->Position(), 0); // the bar follows a typed part
}

} // namespace
