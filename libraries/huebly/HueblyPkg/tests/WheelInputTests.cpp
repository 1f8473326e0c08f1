// The wheels under a virtual X server: a wheel hidden or disabled while
// dragged, released meanwhile, is not dragged on when the pointer later
// passes over it without a button; a drag afterwards still picks. Run on
// its own, the executable starts itself again under xvfb-run. The centre,
// pressed or reached by a drag, leaves the hue as it was.
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Korvane.MainThread.h"
#include "MZHSVWheel.h"
#include "MZHueSaturationWheel.h"
#include "MZHueWheel.h"
#include "RealInputTestMain.h"
#include "VCLTestSupport.h"
#include "XServerTestSupport.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// Counts the presses of F12 the application gets: one sent after other
// input marks that input handled (by the wheel, or dropped while it could
// take none).
struct TMarkerCounter : QObject {
  int Count = 0;
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_F12 &&
        !static_cast<QKeyEvent*>(AEvent)->isAutoRepeat())
      ++Count;
    return false;
  }
};

TEST(WheelInput, AWheelHiddenOrDisabledWhileDraggedIsNotDraggedOnByAPassingPointer) {
  struct TCase {
    const char* Name;
    std::function<TMZBasicHueWheel*(TComponent*)> Make;
    bool Hide;
  };
  const auto ring = [](TComponent* O) -> TMZBasicHueWheel* { return TMZHueWheel::Create(O); };
  const auto disc = [](TComponent* O) -> TMZBasicHueWheel* { return TMZHueSaturationWheel::Create(O); };
  const auto hsv = [](TComponent* O) -> TMZBasicHueWheel* { return TMZHSVWheel::Create(O); };
  const TCase cases[] = {{"hue wheel hidden", ring, true},  {"hue wheel disabled", ring, false},
                         {"disc hidden", disc, true},       {"disc disabled", disc, false},
                         {"HSV wheel hidden", hsv, true},   {"HSV wheel disabled", hsv, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm* form = TForm::Create(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 260, 260);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
    ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(form->Widget()->winId())));
    TMZBasicHueWheel* wheel = c.Make(form);
    wheel->SetBounds(20, 20, 201, 201);
    wheel->SetParent(form);
    Application->DrainMessages();
    // Centre 100, 100; the ring's band (and the disc's rim) 90 pixels out.
    const auto at = [&](double AAngle) {
      const double a = AAngle * 2 * M_PI;
      return At(wheel->ClientToScreen(
          {int32_t(std::lround(100 + 90 * std::cos(a))), int32_t(std::lround(100 - 90 * std::sin(a)))}));
    };
    TMarkerCounter counter;
    qApp->installEventFilter(&counter);
    const auto handled = [&](const std::string& ACommands) {
      const int before = counter.Count;
      return Xdotool(ACommands + " key F12") && PumpUntil([&] { return counter.Count > before; });
    };
    // Pressed on the right, dragged to the top: a quarter turn.
    ASSERT_TRUE(Xdotool("mousemove --sync " + at(0) + " mousedown 1 mousemove --sync " + at(0.25)));
    ASSERT_TRUE(PumpUntil([&] { return std::fabs(wheel->Hue() - 0.25f) < 0.01f; })) << wheel->Hue();
    c.Hide ? wheel->SetVisible(false) : wheel->SetEnabled(false);
    Application->DrainMessages();
    ASSERT_TRUE(handled("mousemove --sync " + at(0.375) + " mouseup 1"));
    c.Hide ? wheel->SetVisible(true) : wheel->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return wheel->Widget()->isVisible() && wheel->Widget()->isEnabled(); }));
    const float dragged = wheel->Hue();
    // The pointer passes over the wheel, no button held.
    ASSERT_TRUE(handled("mousemove --sync " + at(0.5) + " mousemove --sync " + at(0.75)));
    EXPECT_EQ(wheel->Hue(), dragged) << "a passing pointer does not drag";
    // A new drag still picks.
    ASSERT_TRUE(handled("mousemove --sync " + at(0.5) + " mousedown 1 mousemove --sync " + at(0.75) + " mouseup 1"));
    EXPECT_NEAR(wheel->Hue(), 0.75f, 0.01f);
    qApp->removeEventFilter(&counter);
    form->Free();
    ProcessMainThreadExecuteQueueAll();
  }
}

// The wheel's centre has no direction: a press on the disc's centre picks
// saturation 0 and keeps the hue; a drag from the top (a quarter turn)
// released on the centre keeps the hue it was dragged to.
TEST(WheelInput, TheCentreLeavesTheHueAsItWas) {
  struct TCase {
    const char* Name;
    std::function<TMZBasicHueWheel*(TComponent*)> Make;
    bool Press; // a press on the centre, else a drag from the band to it
  };
  const TCase cases[] = {
      {"disc pressed", [](TComponent* O) -> TMZBasicHueWheel* { return TMZHueSaturationWheel::Create(O); }, true},
      {"disc dragged", [](TComponent* O) -> TMZBasicHueWheel* { return TMZHueSaturationWheel::Create(O); }, false},
      {"hue wheel dragged", [](TComponent* O) -> TMZBasicHueWheel* { return TMZHueWheel::Create(O); }, false},
      {"HSV ring dragged", [](TComponent* O) -> TMZBasicHueWheel* { return TMZHSVWheel::Create(O); }, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm* form = TForm::Create(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 260, 260);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
    ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(form->Widget()->winId())));
    TMZBasicHueWheel* wheel = c.Make(form);
    wheel->SetBounds(20, 20, 201, 201);
    wheel->SetParent(form);
    auto* disc = dynamic_cast<TMZHueSaturationWheel*>(wheel);
    wheel->SetHue(0.125f);
    if (disc) disc->SetSaturation(0.5f);
    Application->DrainMessages();
    // Centre 100, 100; the band (and the disc's rim) 90 pixels out.
    const std::string centre = At(wheel->ClientToScreen({100, 100}));
    const std::string top = At(wheel->ClientToScreen({100, 10})); // a quarter turn
    if (c.Press) {
      ASSERT_TRUE(Xdotool("mousemove --sync " + centre + " mousedown 1 mouseup 1"));
      ASSERT_TRUE(PumpUntil([&] { return disc->Saturation() == 0; })) << disc->Saturation();
    } else {
      ASSERT_TRUE(Xdotool("mousemove --sync " + top + " mousedown 1 mousemove --sync " + centre + " mouseup 1"));
      ASSERT_TRUE(PumpUntil([&] { return !disc || disc->Saturation() == 0; }));
    }
    // The release (and any move) handled: a marker key after it.
    TMarkerCounter counter;
    qApp->installEventFilter(&counter);
    ASSERT_TRUE(Xdotool("key F12") && PumpUntil([&] { return counter.Count > 0; }));
    qApp->removeEventFilter(&counter);
    EXPECT_FLOAT_EQ(wheel->Hue(), c.Press ? 0.125f : 0.25f) << "the hue pressed or dragged to";
    form->Free();
    ProcessMainThreadExecuteQueueAll();
  }
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv, "1600x1000x24"); }
