// Hint windows, the application's hint timer, message times and the
// screen's cursors, on the offscreen platform (real input: HintInputTests).
#include <QWidget>

#include "Canvexa.h"
#include "VCLTestSupport.h"
#include "Vcl.StdCtrls.h"

using namespace Korvane;
using namespace Korvane::VCLTest;

namespace {

// Every character 7 pixels wide, lines 12 high.
class MeasuredTest : public FormTest {
protected:
  // The measurer goes in before the base fixture builds anything, so whatever that measures
  // already uses the fixed sizes.
  void SetUp() override {
    FOld = SetCXTextMeasurer(
        [](const TCXFont&, const String& AText) { return TCXSizeF{7.0f * float(AText.size()), 12.0f}; });
    FormTest::SetUp();
  }
  // Runs SetUp backwards: the base fixture winds down while the fixed measurer is still in force,
  // and only then does the earlier one return.
  void TearDown() override {
    FormTest::TearDown();
    SetCXTextMeasurer(FOld);
  }

private:
  // What SetCXTextMeasurer handed back in SetUp; without restoring it, later tests in this process
  // would go on measuring 7 by 12.
  TCXTextMeasurer FOld;
};

using HintWindow = MeasuredTest;

TEST_F(HintWindow, ShowsAtItsRectangleWithoutActivationHoldsControlsAndHides) {
  THintWindow* hint = THintWindow::Create(Form);
  hint->SetAlphaBlend(true);
  hint->SetAlphaBlendValue(180);
  // Two lines: the longer one's width and two line heights, with the frame and margins.
  const TRect r = hint->CalcHintRect(1000, "abc\r\nabcdefgh");
  // The second line is the longer one with 8 characters: 56 + 8 makes 64 wide, and 24 + 6 makes 30
  // high.
  EXPECT_EQ(r, (TRect{0, 0, 7 * 8 + 8, 2 * 12 + 6}));
  // The limit applies to the text alone: its 56 pixels are cut to 30, then the same 8 are added,
  // giving 38.
  EXPECT_EQ(hint->CalcHintRect(30, "abcdefgh").Width(), 30 + 8) << "the widest a hint's text may be";

  TButton* child = TButton::Create(hint);
  child->SetParent(hint);
  child->SetBounds(4, 40, 60, 20);
  hint->ActivateHint({100, 120, 200, 190}, "abc");
  ASSERT_TRUE(PumpUntil([&] { return hint->Active(); }));
  QWidget* w = hint->Widget();
  EXPECT_TRUE(w->isWindow());
  // The rectangle is left, top, right, bottom, while QRect takes a size: 200 - 100 is 100 wide and
  // 190 - 120 is 70 high.
  EXPECT_EQ(w->geometry(), QRect(100, 120, 100, 70));
  EXPECT_TRUE(w->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(w->focusPolicy(), Qt::NoFocus);
  EXPECT_NEAR(w->windowOpacity(), 180 / 255.0, 0.01) << "the layered opacity, set when the window is made";
  EXPECT_EQ(hint->Caption(), "abc");
  EXPECT_TRUE(child->Showing()) << "a hint window holds controls";
  // 100 + 4 and 120 + 40: the client area begins at the window's own corner, with no frame offset.
  EXPECT_EQ(child->ClientToScreen({0, 0}), (TPoint{104, 160}));

  // w is read again below, so releasing the handle has to hide the widget without deleting it at
  // once.
  hint->ReleaseHandle();
  EXPECT_FALSE(hint->Active());
  EXPECT_FALSE(w->isVisible());
}

using ApplicationHint = MeasuredTest;

// (The pause before a hint shows is waited for under real input: HintInputTests.)
TEST_F(ApplicationHint, ShowsTheShortHintAndHidesAfterTheHidePause) {
  TButton* button = TButton::Create(Form);
  button->SetParent(Form);
  button->SetBounds(20, 20, 80, 25);
  button->SetHint("Save|Saves the file");
  button->SetShowHint(true);
  // Application is shared with the other tests, so its pause is kept here and put back at the end.
  const int32_t hide = Application->HintHidePause();
  Application->SetHintHidePause(100);
  Application->ActivateHint(button->ClientToScreen({5, 5}));
  ASSERT_TRUE(Application->HintShowing());
  EXPECT_EQ(Application->HintWindow()->Caption(), "Save");
  EXPECT_EQ(Application->HintWindow()->Color(), clInfoBk);
  const TPoint at = button->ClientToScreen({5, 5});
  EXPECT_EQ(Application->HintWindow()->Widget()->pos(), QPoint(at.X, at.Y + 20)) << "below the pointer";
  ASSERT_TRUE(PumpUntil([] { return !Application->HintShowing(); })) << "hidden after HintHidePause";
  // With a pause of 0 the hint must still show; here CancelHint takes it down, not the timer.
  Application->SetHintHidePause(0);
  Application->ActivateHint(button->ClientToScreen({5, 5}));
  ASSERT_TRUE(Application->HintShowing());
  Application->CancelHint();
  EXPECT_FALSE(Application->HintShowing());
  Application->SetHintHidePause(hide);
}

// What decides whether, what and how a hint shows when it is asked for now.
TEST_F(ApplicationHint, ParentsMessagesAndOnShowHintDecide) {
  TGroupBox* box = TGroupBox::Create(Form);
  box->SetParent(Form);
  box->SetBounds(10, 10, 200, 150);
  TButton* button = TButton::Create(Form);
  button->SetParent(box);
  button->SetBounds(20, 20, 80, 25);
  struct TRow {
    const char* Name;
    // Runs after the loop's resets. The controls' hints and ShowHint carry over from row to row,
    // so each row sets those it depends on.
    std::function<void()> Arrange;
    const char* Expected; // nullptr: no hint shows
  };
  struct THandler : TObject {
    std::function<void(String&, bool&, THintInfo&)> Do;
    void OnShowHint(String& S, bool& C, THintInfo& I) { Do(S, C, I); }
  } events;
  struct TCancel : TObject {
    // The button's procedure before the hook; it has to be read before SetWindowProc, or Proc
    // would forward to itself.
    TWndMethod Old;
    bool Cancel = false;
    void Proc(TMessage& M) {
      if (M.Msg == CM_HINTSHOW && Cancel) {
        // A nonzero result, with the old procedure left out, refuses the hint.
        M.Result = 1;
        return;
      }
      // LParam points at the hint's own record, so the edit reaches the window: "Own" shows as
      // "Own!". The parent's hint stays "Box" because its message does not pass through the
      // button. "Changed" has no mark either, since OnShowHint runs after this message and
      // replaces the text.
      if (M.Msg == CM_HINTSHOW) reinterpret_cast<THintInfo*>(M.LParam)->HintStr += "!";
      Old(M);
    }
  } cancel;
  cancel.Old = button->WindowProc();
  const TRow rows[] = {
      {"its own hint", [&] { button->SetHint("Own"); button->SetShowHint(true); }, "Own!"},
      {"ShowHint off", [&] { button->SetHint("Own"); button->SetShowHint(false); }, nullptr},
      {"the parent's hint, shown as the parent's ShowHint says",
       [&] { button->SetHint(""); button->SetParentShowHint(true); box->SetHint("Box"); box->SetShowHint(true); },
       "Box"},
      {"the application's ShowHint off",
       [&] { button->SetHint("Own"); button->SetShowHint(true); Application->SetShowHint(false); }, nullptr},
      {"a control cancels in CM_HINTSHOW", [&] { button->SetHint("Own"); button->SetShowHint(true); cancel.Cancel = true; },
       nullptr},
      {"OnShowHint changes the text",
       [&] {
         button->SetHint("Own");
         button->SetShowHint(true);
         events.Do = [](String& S, bool&, THintInfo& I) {
           S = "Changed";
           I.HintPos = {5, 6};
         };
       },
       "Changed"},
      {"OnShowHint cancels",
       [&] {
         button->SetHint("Own");
         button->SetShowHint(true);
         // The flag arrives true: the row above leaves it alone and its hint shows.
         events.Do = [](String&, bool& C, THintInfo&) { C = false; };
       },
       nullptr},
  };
  button->SetWindowProc(TWndMethod(&cancel, &TCancel::Proc));
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    events.Do = nullptr;
    cancel.Cancel = false;
    row.Arrange();
    // Bound after Arrange, which is what sets Do. Rows without a handler get an empty event,
    // because calling an empty std::function would throw.
    Application->OnShowHint = events.Do ? TShowHintEvent(&events, &THandler::OnShowHint) : TShowHintEvent();
    Application->ActivateHint(button->ClientToScreen({5, 5}));
    if (row.Expected) {
      ASSERT_TRUE(Application->HintShowing());
      EXPECT_EQ(Application->HintWindow()->Caption(), row.Expected);
      // A row that has a handler and expects a hint must also set HintPos to {5, 6}.
      if (events.Do) {
        EXPECT_EQ(Application->HintWindow()->Widget()->pos(), QPoint(5, 6));
      }
    } else {
      EXPECT_FALSE(Application->HintShowing());
    }
    // The next row must start with no hint up and with the application's ShowHint on, which one
    // row switches off.
    Application->CancelHint();
    Application->SetShowHint(true);
  }
  // The button and Application outlive the local handlers, so both hooks come off before those go
  // out of scope.
  button->SetWindowProc(cancel.Old);
  Application->OnShowHint = nullptr;
}

TEST_F(ApplicationHint, AControlWithACustomHintShowsThroughIt) {
  TCustomHint* custom = TCustomHint::Create(Form);
  custom->SetTitle("Title");
  TButton* button = TButton::Create(Form);
  button->SetParent(Form);
  button->SetHint("Text");
  button->SetShowHint(true);
  button->SetCustomHint(custom);
  Application->ActivateHint(button->ClientToScreen({2, 2}));
  EXPECT_TRUE(custom->Showing());
  // The application counts the custom hint as its own, which is how CancelHint can end it.
  EXPECT_TRUE(Application->HintShowing());
  Application->CancelHint();
  EXPECT_FALSE(custom->Showing());
  // The button still refers to the object here and must forget it, or it would keep a dangling
  // pointer.
  custom->Free();
  EXPECT_EQ(button->CustomHint(), nullptr) << "a freed hint object is dropped";
}

TEST_F(ApplicationHint, ThePressOfAKeyOrButtonEndsTheHintAndEventsKeepTheirTime) {
  TEdit* edit = TEdit::Create(Form);
  edit->SetParent(Form);
  edit->SetHint("Edit");
  edit->SetShowHint(true);
  Application->ActivateHint(edit->ClientToScreen({2, 2}));
  ASSERT_TRUE(Application->HintShowing());
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  press.setTimestamp(123456);
  // sendEvent delivers before it returns, so the results can be checked without pumping messages.
  QApplication::sendEvent(edit->Widget(), &press);
  EXPECT_FALSE(Application->HintShowing());
  EXPECT_EQ(GetMessageTime(), 123456);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
  // A second, later time shows that each event replaces the message time, not just the first.
  release.setTimestamp(123470);
  QApplication::sendEvent(edit->Widget(), &release);
  EXPECT_EQ(GetMessageTime(), 123470);
}

TEST(ShortAndLongHints, SplitAtTheBar) {
  EXPECT_EQ(GetShortHint("Save|Saves the file"), "Save");
  EXPECT_EQ(GetLongHint("Save|Saves the file"), "Saves the file");
  EXPECT_EQ(GetShortHint("Plain"), "Plain");
  EXPECT_EQ(GetLongHint("Plain"), "Plain");
}

// Counts a bitmap's black and white opaque pixels.
std::pair<int, int> Ink(TBitmap* ABitmap) {
  int black = 0, white = 0;
  for (int32_t y = 0; y < ABitmap->Height(); ++y) {
    const uint8_t* row = ABitmap->ScanLine(y);
    for (int32_t x = 0; x < ABitmap->Width(); ++x) {
      // Needs a pf32bit bitmap: four bytes a pixel with alpha last. The order of the color bytes
      // does not matter, as all three are tested alike.
      const uint8_t* p = row + 4 * x;
      if (p[3] < 200) continue;
      if (p[0] < 60 && p[1] < 60 && p[2] < 60) ++black;
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++white;
    }
  }
  return {black, white};
}

TEST(ScreenCursors, EveryStandardCursorHasAnImageOfTheCursorSize) {
  EXPECT_EQ(GetSystemMetrics(SM_CXCURSOR), 32);
  EXPECT_EQ(GetSystemMetrics(SM_CYCURSOR), 32);
  std::vector<HCURSOR> handles;
  std::vector<std::vector<uint8_t>> pictures;
  // Identifiers run downward from crDefault, which is 0, and each pushes one picture, so the
  // picture of an identifier is at its negated value: crArrow, -2, is pictures[2]. Skipping an
  // identifier would shift the lookups below.
  for (TCursor id = crDefault; id >= crSizeAll; --id) {
    SCOPED_TRACE(id);
    const HCURSOR h = Screen->Cursors(id);
    ASSERT_NE(h, 0u);
    handles.push_back(h);
    TBitmap* b = TBitmap::Create();
    b->SetPixelFormat(pf32bit);
    b->SetSize(32, 32);
    // Gray is 128 in each channel, between Ink's limits of 60 and 200, so the ground counts as
    // neither black nor white.
    b->Canvas()->Brush()->SetColor(clGray);
    b->Canvas()->FillRect({0, 0, 32, 32});
    ASSERT_TRUE(DrawIcon(b->Canvas()->Handle(), 0, 0, h));
    const auto [black, white] = Ink(b);
    if (id == crNone) {
      EXPECT_EQ(black + white, 0) << "the invisible cursor draws nothing";
    } else {
      EXPECT_GT(black, 10);
      EXPECT_GT(white, 3) << "a white rim shows the cursor on dark ground";
    }
    std::vector<uint8_t> pixels;
    // 128 bytes are one row of 32 pixels at 4 bytes each; copying row by row does not assume that
    // the rows adjoin in memory.
    for (int32_t y = 0; y < 32; ++y) pixels.insert(pixels.end(), b->ScanLine(y), b->ScanLine(y) + 128);
    pictures.push_back(std::move(pixels));
    b->Free();
  }
  std::sort(handles.begin(), handles.end());
  // Sorting puts equal handles side by side, so unique returns the end only when no two
  // identifiers share one; even crDefault and crArrow differ.
  EXPECT_EQ(std::unique(handles.begin(), handles.end()), handles.end());
  // crDefault draws the arrow; crSize and crSizeAll are one identifier.
  EXPECT_EQ(pictures[0], pictures[-crArrow]);
  EXPECT_NE(pictures[-crArrow], pictures[-crIBeam]);
  EXPECT_NE(pictures[-crSizeNS], pictures[-crSizeWE]);
  TPoint hot;
  ASSERT_TRUE(GetCursorHotSpot(Screen->Cursors(crArrow), hot));
  EXPECT_EQ(hot, (TPoint{0, 0}));
  ASSERT_TRUE(GetCursorHotSpot(Screen->Cursors(crSizeNS), hot));
  EXPECT_EQ(hot, (TPoint{10, 10}));

  EXPECT_EQ(Screen->Cursors(5), 0u) << "an identifier without a cursor";
  Screen->SetCursors(5, Screen->Cursors(crHandPoint));
  EXPECT_EQ(Screen->Cursors(5), Screen->Cursors(crHandPoint));
  // Setting 0 takes the entry out again, which also leaves the shared Screen as it was found.
  Screen->SetCursors(5, 0);
  EXPECT_EQ(Screen->Cursors(5), 0u);
  EXPECT_FALSE(DrawIcon(0, 0, 0, Screen->Cursors(crArrow))) << "a context that names no canvas";
}

} // namespace
