// The LED's glow window under a virtual X server: glow pixels round a lit
// LED on the screen, hidden while unlit and the same window shown again,
// none with ShowGlow off, a new bitmap after a resize, and a glow made only
// once a hidden form shows. Run on its own, the executable starts itself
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

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
