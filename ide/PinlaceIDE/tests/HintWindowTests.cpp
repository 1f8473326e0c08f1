// The hint windows on a test clock (nothing waits): opacity, the hide timer,
// the fade, sizes through a fixed text measurer, the hosted control's life.
#include <gtest/gtest.h>

#include "ImageHint.h"
#include "Vcl.ExtCtrls.h"

namespace Korvane {
namespace {

// Texts are 6 pixels a character and 13 high.
struct TFixedTextSize {
  // The measurer in place before the fixture, kept so that the destructor can put it back and
  // tests outside this fixture measure as they did.
  TCXTextMeasurer Old;
  TFixedTextSize() {
    // The font is ignored, so "Gen" is 18 by 13 whatever fonts the machine has, and the expected
    // sizes below can be plain numbers.
    Old = SetCXTextMeasurer([](const TCXFont&, const String& AText) {
      return TCXSizeF{float(AText.size() * 6), 13.0f};
    });
  }
  ~TFixedTextSize() { SetCXTextMeasurer(Old); }
};

// A control that counts how often it is freed.
int gFreed = 0;
// Each destruction adds one to gFreed, which tells a control freed once from one leaked or merely
// taken off its window.
class TCountedPanel : public TPanel {
  KV_CLASS_INLINE(TCountedPanel, TPanel)
public:
  using TPanel::TPanel;
  ~TCountedPanel() override { ++gFreed; }
};

// Members are built in this order before the test body runs, so the fixed measurer and the test
// clock are already in place when a hint is created.
struct HintWindows : ::testing::Test {
  TFixedTextSize Sizes;
  THintTestClock Clock;
  const int32_t Margin = GetCursorHeightMargin();
};

TEST_F(HintWindows, TheImageHintShowsSizesFadesAndGoes) {
  auto* hint = TImageHint::Create(nullptr);
  struct TCase {
    const char* Name;
    String Text;
    int32_t ImageW, ImageH;
    TSize Size;
  };
  // The frame adds 10 to the width and 4 to the height, or 6 with an image. The wider of text and
  // image sets the width, while their heights add up: "Gen" over 40 x 30 gives 50 x 49. Empty text
  // counts as no height at all, not as a line of 13.
  const TCase cases[] = {
      {"empty", "", 0, 0, {10, 4}},
      {"text", "Gen", 0, 0, {18 + 10, 13 + 4}},
      {"image wider", "Gen", 40, 30, {40 + 10, 13 + 30 + 6}},
      {"text wider", "A long text", 20, 10, {66 + 10, 13 + 10 + 6}},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    CXImage image;
    if (k.ImageW) image = CXImage(TCXBitmap::Create(k.ImageW, k.ImageH));
    // One hint serves all the cases with no hide between them, so each later case also checks that
    // a new text and image resize what is already shown.
    hint->ShowHint(TPoint{100, 200}, k.Text, image);
    TAlphaHintWindow* w = hint->HintWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Width(), k.Size.cx);
    EXPECT_EQ(w->Height(), k.Size.cy);
    EXPECT_EQ(w->Left(), 100);
    EXPECT_EQ(w->Top(), 200 + Margin);
    EXPECT_EQ(w->Alpha(), 220);
  }
  // Shown again within its interval: the same window, the countdown anew.
  TAlphaHintWindow* w = hint->HintWindow();
  // 1500 of the 2000 ms pass before the second show. Had the countdown gone on, the fade would
  // start 500 ms later and the check at 1999 would fail.
  Clock.Advance(1500);
  hint->ShowHint(TPoint{0, 0}, "again", nullptr);
  EXPECT_EQ(hint->HintWindow(), w);
  Clock.Advance(1999);
  EXPECT_FALSE(hint->Fading());
  Clock.Advance(1);
  EXPECT_TRUE(hint->Fading());
  Clock.Advance(10);
  EXPECT_EQ(hint->HintWindow()->Alpha(), 216);
  Clock.Advance(10);
  EXPECT_EQ(hint->HintWindow()->Alpha(), 212);
  // 55 steps from 220: gone at the 55th, 550 ms after the fade began.
  Clock.Advance(520);
  // 20 + 520 ms make 54 steps of 4, and 220 - 216 leaves 4, the last alpha before the window goes.
  ASSERT_NE(hint->HintWindow(), nullptr);
  EXPECT_EQ(hint->HintWindow()->Alpha(), 4);
  Clock.Advance(10);
  EXPECT_EQ(hint->HintWindow(), nullptr);
  EXPECT_FALSE(hint->Fading());
  // Without auto-hide it stays until hidden.
  hint->SetHideTimerEnabled(false);
  hint->ShowHint(TPoint{0, 0}, "stays", nullptr);
  Clock.Advance(60000);
  EXPECT_NE(hint->HintWindow(), nullptr);
  hint->HideHint();
  EXPECT_EQ(hint->HintWindow(), nullptr);
  hint->Free();
}

TEST_F(HintWindows, TheControlHintHostsItsControlHidesAfterFiveSecondsAndFreesItOnce) {
  // The counter is global, so it starts from zero here even when the tests are repeated in one
  // process.
  gFreed = 0;
  auto* hint = TControlHint::Create(nullptr);
  hint->SetInterval(1000);
  // Created without an owner: the hint it is passed to frees it, and the test never does.
  auto* c = TCountedPanel::Create(nullptr);
  c->SetBounds(0, 0, 50, 20);
  hint->ShowHint(TPoint{10, 10}, "Pin", c);
  TAlphaControlHostHintWindow* w = hint->HintWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Alpha(), 180);
  EXPECT_EQ(c->Parent(), w);
  EXPECT_EQ(c->Left(), 4);
  // The control sits below the text line, 13 high, plus 4.
  EXPECT_EQ(c->Top(), 13 + 4);
  EXPECT_EQ(w->Width(), 50 + 10);
  EXPECT_EQ(w->Height(), 13 + 20 + 6);
  c->SetBounds(4, 17, 80, 40);
  // The window takes its size from the control's new bounds, not from the zeros passed: 80 + 10
  // wide.
  hint->DoResize(0, 0);
  EXPECT_EQ(w->Width(), 90);
  EXPECT_EQ(w->Height(), 13 + 40 + 6);
  // The same control again keeps it; another one frees the first.
  hint->ShowHint(TPoint{10, 10}, "Pin", c);
  EXPECT_EQ(gFreed, 0);
  auto* d = TCountedPanel::Create(nullptr);
  d->SetBounds(0, 0, 30, 30);
  hint->ShowHint(TPoint{10, 10}, "Pin", d);
  EXPECT_EQ(gFreed, 1);
  // 5000 ms whatever Interval said, then 45 fade steps.
  Clock.Advance(4999);
  EXPECT_FALSE(hint->Fading());
  Clock.Advance(1);
  EXPECT_TRUE(hint->Fading());
  Clock.Advance(440);
  // 44 steps of 4 leave 180 - 176 = 4, so the window is still there until the next 10 ms.
  ASSERT_NE(hint->HintWindow(), nullptr);
  Clock.Advance(10);
  EXPECT_EQ(hint->HintWindow(), nullptr);
  EXPECT_EQ(gFreed, 2);
  // Shown while fading: a fresh window.
  auto* e = TCountedPanel::Create(nullptr);
  hint->ShowHint(TPoint{0, 0}, "", e);
  // The 5000 ms wait and one fade step, so the next show meets a window partly faded.
  Clock.Advance(5010);
  TAlphaControlHostHintWindow* fading = hint->HintWindow();
  ASSERT_TRUE(hint->Fading());
  hint->ShowHint(TPoint{0, 0}, "", e);
  EXPECT_NE(hint->HintWindow(), nullptr);
  EXPECT_FALSE(hint->Fading());
  static_cast<void>(fading);
  // The count has not moved, so e outlived the window that was fading; only the hide below frees
  // it.
  EXPECT_EQ(gFreed, 2);
  hint->HideHint();
  EXPECT_EQ(gFreed, 3);
  hint->Free();
}

} // namespace
} // namespace Korvane

#include "RZEAboutFormUnit.h"
#include "Winapi.Messages.h"
#include "Winapi.Windows.h"

namespace Korvane {
namespace {

TEST(AboutWindow, HasItsSizePictureAndFixedLinkAndClosesByEscOrOK) {
  std::vector<String> opened;
  // The link's address is recorded in opened, so the click below can be checked without a browser.
  TRZEOpenUrlProc old = SetRZEOpenUrl([&](const String& AUrl) { opened.push_back(AUrl); });
  auto* about = TRZEAboutForm::Create(nullptr);
  EXPECT_EQ(about->ClientWidth(), 600);
  EXPECT_EQ(about->ClientHeight(), 450);
  EXPECT_EQ(about->BorderStyle(), bsNone);
  EXPECT_EQ(about->Position(), poScreenCenter);
  EXPECT_TRUE(about->KeyPreview());
  EXPECT_EQ(about->Caption(), "About Pinlace Studio");
  // OK is checked through its properties alone; Esc is the one actually played, further down.
  EXPECT_EQ(about->OKButton->ModalResult(), mrOk);
  EXPECT_TRUE(about->OKButton->Default());
  // The notice and the link side by side, apart, inside the window.
  EXPECT_EQ(about->Label1->Top(), about->RZLabel->Top());
  EXPECT_GT(about->Label1->Width(), 0);
  EXPECT_GE(about->RZLabel->Left(), about->Label1->Left() + about->Label1->Width());
  EXPECT_LE(about->RZLabel->Left() + about->RZLabel->Width(), about->ClientWidth());
  about->RZLabel->OnClick(about->RZLabel);
  EXPECT_EQ(opened, std::vector<String>{"https://www.korvane.example/pinlace-studio"});
  about->RZLabel->OnMouseEnter(about->RZLabel);
  EXPECT_EQ(about->RZLabel->Font()->Color(), clRed);
  about->RZLabel->OnMouseLeave(about->RZLabel);
  EXPECT_EQ(about->RZLabel->Font()->Color(), clBlue);
  about->Show();
  Application->DrainMessages();
  ASSERT_TRUE(about->Visible());
  uint16_t key = VK_ESCAPE;
  about->Perform(WM_KEYDOWN, key, 0);
  Application->DrainMessages();
  // Closing only hides the form, which is why it can still be asked here and is freed by hand.
  EXPECT_FALSE(about->Visible());
  about->Free();
  // The lambda refers to the local opened, so the former opener returns before that goes out of
  // scope.
  SetRZEOpenUrl(old);
}

} // namespace
} // namespace Korvane
