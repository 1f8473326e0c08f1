// The LED's glow window under a virtual X server: glow pixels round a lit
// LED on the screen, hidden while unlit or not Visible and the same window
// shown again, none with ShowGlow off, a new bitmap after a resize, a glow made only
// once a hidden form shows, and a glow cut where controls and windows above
// the LED lie. Run on its own, the executable starts itself
// again under xvfb-run.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

#include <gtest/gtest.h>

#include "KRLed.h"
#include "KVGlowWindow.h"
#include "Korvane.MainThread.h"
#include "VCLTestSupport.h"
#include "Vcl.ExtCtrls.h"
#include "RealInputTestMain.h"
#include "XServerTestSupport.h"

namespace Korvane {
namespace {

using namespace VCLTest;

QRgb ScreenPixel(TPoint P) {
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, P.X, P.Y, 1, 1).toImage();
  return shot.pixel(0, 0) | 0xFF000000u;
}

bool Pump(const std::function<bool()>& ACondition) {
  return PumpUntil([&] {
    ProcessMainThreadExecuteQueueAll();
    return ACondition();
  }, 5.0);
}

TEST(LedGlowOnScreen, GlowsRoundALitLedHidesUnlitAndFollowsItsSize) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetColor(clBlack);
  form->SetBounds(100, 100, 320, 220);
  form->Show();
  ASSERT_TRUE(Pump([&] { return form->Widget()->windowHandle()->isExposed(); }));
  TKRLed* led = TKRLed::Create(form);
  led->SetBounds(100, 60, 40, 40);
  led->SetParent(form);
  led->SetValue(true);
  ASSERT_TRUE(Pump([&] { return led->GlowWindow() && led->GlowWindow()->GetVisible(); }));
  IKVGlowWindow* first = led->GlowWindow();

  // Green beyond the LED's left edge, black far from it.
  const TPoint origin = form->ClientToScreen({0, 0});
  ASSERT_TRUE(Pump([&] { return qGreen(ScreenPixel({origin.X + 96, origin.Y + 80})) > 3; }));
  EXPECT_EQ(ScreenPixel({origin.X + 20, origin.Y + 20}), qRgb(0, 0, 0));

  // Unlit: hidden; lit again: the same window shows.
  led->SetValue(false);
  ASSERT_TRUE(Pump([&] { return !led->GlowWindow()->GetVisible(); }));
  led->SetValue(true);
  ASSERT_TRUE(Pump([&] { return led->GlowWindow()->GetVisible(); }));
  EXPECT_EQ(led->GlowWindow(), first);

  // A resize rebuilds the bitmap at the new size.
  ASSERT_NE(led->GlowBitmap(), nullptr);
  const int32_t before = led->GlowBitmap()->Width();
  led->SetBounds(100, 60, 80, 80);
  ASSERT_TRUE(Pump([&] { return led->GlowBitmap() && led->GlowBitmap()->Width() > before; }));

  // ShowGlow off: no glow window.
  led->SetShowGlow(false);
  ASSERT_TRUE(Pump([&] { return led->GlowWindow() == nullptr; }));
  form->Free();
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
}

// The LED erases nothing: outside its round body the form's colour shows.
TEST(LedGlowOnScreen, TheFormShowsRoundTheLedsBody) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetColor(clRed);
  form->SetBounds(100, 100, 200, 120);
  TKRLed* led = TKRLed::Create(form);
  led->SetBounds(80, 40, 40, 40);
  led->Border()->SetShape(bshEllipse);
  led->SetShowGlow(false);
  led->SetParent(form);
  form->Show();
  ASSERT_TRUE(Pump([&] { return form->Widget()->windowHandle()->isExposed(); }));
  const TPoint corner = led->ClientToScreen({1, 1}), centre = led->ClientToScreen({20, 20});
  ASSERT_TRUE(Pump([&] { return qGreen(ScreenPixel(centre)) > 40; })); // the unlit body is painted
  EXPECT_EQ(ScreenPixel(corner), qRgb(255, 0, 0));
  form->Free();
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
}

// A panel stacked below the LED shows its glow; a panel stacked above it
// and a form above the LED's form do not.
TEST(LedGlowOnScreen, TheGlowLeavesWhatLiesAboveTheLedUntouched) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetColor(clBlack);
  form->SetBounds(100, 100, 320, 220);
  auto panel = [&](int32_t ALeft) {
    TPanel* p = TPanel::Create(form);
    p->SetBevelOuter(bvNone);
    p->SetColor(clBlue);
    p->SetBounds(ALeft, 60, 38, 40);
    p->SetParent(form);
    return p;
  };
  TPanel* below = panel(142); // made before the LED: stacked below it
  TKRLed* led = TKRLed::Create(form);
  led->SetBounds(100, 60, 40, 40);
  led->SetParent(form);
  TPanel* above = panel(60); // made after: above it
  form->Show();
  ASSERT_TRUE(Pump([&] { return form->Widget()->windowHandle()->isExposed(); }));
  const TPoint origin = form->ClientToScreen({0, 0});
  TForm* cover = TForm::Create(nullptr);
  cover->SetBorderStyle(bsNone);
  cover->SetColor(clRed);
  cover->SetBounds(origin.X + 100, origin.Y + 20, 40, 38); // over the form, just above the LED
  cover->Show();
  ASSERT_TRUE(Pump([&] { return cover->Widget()->windowHandle()->isExposed(); }));

  const TPoint belowPixel = below->ClientToScreen({1, 20}), abovePixel = above->ClientToScreen({above->Width() - 3, 20});
  const TPoint coverPixel = cover->ClientToScreen({20, cover->Height() - 3});
  ASSERT_TRUE(Pump([&] {
    return ScreenPixel(belowPixel) == qRgb(0, 0, 255) && ScreenPixel(abovePixel) == qRgb(0, 0, 255) &&
           ScreenPixel(coverPixel) == qRgb(255, 0, 0);
  }));

  led->SetValue(true);
  ASSERT_TRUE(Pump([&] { return led->GlowWindow() && led->GlowWindow()->GetVisible(); }));
  ASSERT_TRUE(Pump([&] { return qGreen(ScreenPixel(belowPixel)) > 3; })) << std::hex << ScreenPixel(belowPixel);
  EXPECT_EQ(ScreenPixel(abovePixel), qRgb(0, 0, 255));
  EXPECT_EQ(ScreenPixel(coverPixel), qRgb(255, 0, 0));
  // Beside the cover, on the form, the glow shows.
  EXPECT_GT(qGreen(ScreenPixel(led->ClientToScreen({20, 43}))), 3);
  cover->Free();
  form->Free();
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
}

TEST(LedGlowOnScreen, AnLedOnAHiddenFormGlowsOnceItShows) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(50, 50, 200, 150);
  TKRLed* led = TKRLed::Create(form);
  led->SetBounds(40, 40, 30, 30);
  led->SetParent(form);
  led->SetValue(true);
  for (int i = 0; i < 3; ++i) {
    ProcessMainThreadExecuteQueueAll();
    Application->DrainMessages();
  }
  EXPECT_EQ(led->GlowWindow(), nullptr);
  form->Show();
  ASSERT_TRUE(Pump([&] { return led->GlowWindow() && led->GlowWindow()->GetVisible(); }));
  form->Free();
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
}

// Mended: the glow window belongs to the LED's parent, so an LED made
// invisible while lit left its glow on the screen round nothing; it goes
// with the LED and comes back when the LED shows.
TEST(LedGlowOnScreen, AHiddenLedLeavesNoGlowAndGlowsAgainWhenShown) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetColor(clBlack);
  form->SetBounds(100, 100, 320, 220);
  form->Show();
  ASSERT_TRUE(Pump([&] { return form->Widget()->windowHandle()->isExposed(); }));
  TKRLed* led = TKRLed::Create(form);
  led->SetBounds(100, 60, 40, 40);
  led->SetParent(form);
  led->SetValue(true);
  const TPoint origin = form->ClientToScreen({0, 0});
  const TPoint glow{origin.X + 96, origin.Y + 80};
  ASSERT_TRUE(Pump([&] { return qGreen(ScreenPixel(glow)) > 3; }));
  led->SetVisible(false);
  EXPECT_TRUE(Pump([&] { return ScreenPixel(glow) == qRgb(0, 0, 0); }))
      << "glow left round a hidden LED: " << std::hex << ScreenPixel(glow);
  led->SetVisible(true);
  EXPECT_TRUE(Pump([&] { return qGreen(ScreenPixel(glow)) > 3; })) << "no glow once the LED shows again";
  form->Free();
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
