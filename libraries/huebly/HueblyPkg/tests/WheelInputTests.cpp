// The wheels under a virtual X server: a wheel hidden or disabled while
// dragged, released meanwhile, is not dragged on when the pointer later
// passes over it without a button; a drag afterwards still picks. Run on
// its own, the executable starts itself again under xvfb-run. The centre,
// pressed or reached by a drag, leaves the hue as it was.
#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Korvane.MainThread.h"
#include "MZHSVWheel.h"
#include "MZHueSaturationWheel.h"
#include "MZHueWheel.h"
#include "RZValuePins.h"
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

// A wheel of 201 x 201 on a borderless form, its pins wired to sinks that
// keep what they are sent, the input marked handled by a key of F12.
struct TWiredWheel {
  TForm* Form = nullptr;
  TMZBasicHueWheel* Wheel = nullptr;
  std::vector<Ref<TRZRealAndRangedSinkPin>> Sinks;
  std::vector<std::vector<double>> Sent; // per pin wired, the values sent
  TMarkerCounter Marker;

  TWiredWheel(TMZBasicHueWheel* (*AMake)(TComponent*), std::vector<TRZBasicPin*> (*APins)(TMZBasicHueWheel*)) {
    Form = TForm::Create(nullptr);
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(100, 100, 260, 260);
    Form->Show();
    EXPECT_TRUE(PumpUntil([&] { return Form->Widget()->windowHandle()->isExposed(); }));
    EXPECT_TRUE(Xdotool("windowfocus --sync " + std::to_string(Form->Widget()->winId())));
    Wheel = AMake(Form);
    Wheel->SetBounds(20, 20, 201, 201);
    Wheel->SetParent(Form);
    const std::vector<TRZBasicPin*> pins = APins(Wheel);
    Sent.resize(pins.size());
    for (size_t i = 0; i < pins.size(); ++i) {
      Sinks.push_back(TRZRealAndRangedSinkPin::Create(
          nullptr, nullptr, [this, i](TRZBasicPin*, double AValue, double, double, bool, bool AOnConnect) {
            if (!AOnConnect) Sent[i].push_back(AValue);
          }));
      EXPECT_TRUE(pins[i]->Connect(Sinks.back().Get()));
    }
    ProcessMainThreadExecuteQueueAll();
    qApp->installEventFilter(&Marker);
    Painted();
  }
  ~TWiredWheel() {
    qApp->removeEventFilter(&Marker);
    for (const auto& sink : Sinks) sink->Disconnect();
    Form->Free();
    ProcessMainThreadExecuteQueueAll();
  }
  // Runs the xdotool commands and waits until their input is handled.
  bool Handled(const std::string& ACommands) {
    const int before = Marker.Count;
    return Xdotool(ACommands + " key F12") && PumpUntil([&] { return Marker.Count > before; });
  }
  // Repaints the wheel and waits until the picture reached the screen.
  void Painted() {
    Wheel->Invalidate();
    Wheel->Update();
    Application->DrainMessages();
    QGuiApplication::sync();
  }
  // The screen pixel at the wheel's client point P, as the X server holds it.
  QColor Pixel(TPoint P) const {
    const TPoint s = Wheel->ClientToScreen(P);
    return QColor(QGuiApplication::primaryScreen()->grabWindow(0, s.X, s.Y, 1, 1).toImage().pixel(0, 0));
  }
  std::string Screen(TPoint P) const { return At(Wheel->ClientToScreen(P)); }
  double Last(size_t APin) const { return Sent[APin].empty() ? NAN : Sent[APin].back(); }
};

// The wheel point at AShare of a turn (0 at the right, counter-clockwise) and
// ARadius pixels from the centre the wheel picks around.
TPoint OnWheel(const TMZBasicHueWheel* AWheel, double AShare, double ARadius) {
  const double a = AShare * 2 * std::numbers::pi;
  return {int32_t(std::lround((AWheel->Width() - 1) / 2.0 + ARadius * std::cos(a))),
          int32_t(std::lround((AWheel->Height() - 1) / 2.0 - ARadius * std::sin(a)))};
}

// The middle of a hue ring's band, from the wheel's live measures.
double BandMiddle(const TMZBasicHueWheel* AWheel, double APointerSize, double AThickness) {
  const double a = (1 - 2 * APointerSize) * (AWheel->Width() - 1);
  return a / 2 - a * AThickness / 4;
}

// The distance between two hues (0..1 a turn) around the circle.
double HueDistance(double A, double B) {
  const double d = std::fabs(A - B);
  return std::min(d, 1 - d);
}

std::vector<TRZBasicPin*> HuePinOnly(TMZBasicHueWheel* AWheel) { return {AWheel->HuePin()}; }
std::vector<TRZBasicPin*> HueAndSaturation(TMZBasicHueWheel* AWheel) {
  return {AWheel->HuePin(), static_cast<TMZHueSaturationWheel*>(AWheel)->SaturationPin()};
}
std::vector<TRZBasicPin*> HueSaturationValue(TMZBasicHueWheel* AWheel) {
  auto* hsv = static_cast<TMZHSVWheel*>(AWheel);
  return {AWheel->HuePin(), hsv->SaturationPin(), hsv->ValuePin()};
}
TMZBasicHueWheel* MakeRing(TComponent* O) { return TMZHueWheel::Create(O); }
TMZBasicHueWheel* MakeDisc(TComponent* O) { return TMZHueSaturationWheel::Create(O); }
TMZBasicHueWheel* MakeHSV(TComponent* O) { return TMZHSVWheel::Create(O); }

// A wheel to make, its pins to wire and a radius from its centre that picks.
struct TWheelCase {
  const char* Name;
  TMZBasicHueWheel* (*Make)(TComponent*);
  std::vector<TRZBasicPin*> (*Pins)(TMZBasicHueWheel*);
  double Band;
};

// The three wheels of 201 x 201: the rings picked on their band's middle,
// the disc ADiscRadius pixels out.
std::vector<TWheelCase> EachWheel(double ADiscRadius) {
  return {{"hue wheel", MakeRing, HuePinOnly, 86},
          {"disc", MakeDisc, HueAndSaturation, ADiscRadius},
          {"HSV wheel", MakeHSV, HueSaturationValue, 86}};
}

// A click on a ring's band sends the hue of the colour the screen showed
// under the pointer (its hue read by Qt's own conversion): on the hue wheel
// and on the HSV wheel's ring, round the turn.
TEST(WheelInput, AClickOnARingSendsTheHueUnderThePointer) {
  for (auto make : {MakeRing, MakeHSV}) {
    TWiredWheel f(make, HuePinOnly);
    SCOPED_TRACE(f.Wheel->ClassName());
    const double band = BandMiddle(f.Wheel, 0.02, 0.2);
    for (double share : {0.05, 0.2, 0.33, 0.45, 0.6, 0.7, 0.85, 0.97}) {
      SCOPED_TRACE(share);
      const TPoint p = OnWheel(f.Wheel, share, band);
      f.Painted();
      const QColor seen = f.Pixel(p);
      ASSERT_GT(seen.hslSaturationF(), 0.5) << "a hue shows there";
      ASSERT_TRUE(f.Handled("mousemove --sync " + f.Screen(p) + " click 1"));
      ASSERT_FALSE(f.Sent[0].empty());
      EXPECT_LT(HueDistance(f.Last(0), seen.hslHueF()), 2.0 / 360)
          << "sent " << f.Last(0) * 360 << " degrees, shown " << seen.hslHue();
      EXPECT_EQ(f.Wheel->Hue(), float(f.Last(0)));
    }
  }
}

// A click on the disc sends the hue and saturation of the colour under the
// pointer: Qt's HSL colour of the values sent (at the disc's level) is the
// pixel the screen showed there, from the centre out to the rim.
TEST(WheelInput, AClickOnTheDiscSendsTheColourUnderThePointer) {
  TWiredWheel f(MakeDisc, HueAndSaturation);
  auto* disc = static_cast<TMZHueSaturationWheel*>(f.Wheel);
  const double rim = (disc->Width() - 1) / 2.0 - 5 - 1; // the radius that picks saturation 1
  for (double level : {0.5, 0.3}) {
    disc->SetLevel(float(level));
    for (double share : {0.1, 0.4, 0.75}) {
      for (double radius : {0.25, 0.6, 0.98}) {
        SCOPED_TRACE(testing::Message() << "level " << level << " turn " << share << " radius " << radius);
        const TPoint p = OnWheel(disc, share, radius * rim);
        f.Painted();
        const QColor seen = f.Pixel(p);
        ASSERT_TRUE(f.Handled("mousemove --sync " + f.Screen(p) + " click 1"));
        const QColor picked = QColor::fromHslF(float(disc->Hue()), float(disc->Saturation()), float(level));
        EXPECT_NEAR(f.Last(0), disc->Hue(), 1e-6);
        EXPECT_NEAR(f.Last(1), disc->Saturation(), 1e-6);
        EXPECT_NEAR(disc->Saturation(), radius, 0.02);
        // The disc's colours reach their full saturation at the brush's
        // surround, the control's edge, a few pixels past the rim that picks
        // saturation 1: near the rim the screen shows some 6 % less.
        const std::string both = "picked " + picked.name().toStdString() + " shown " + seen.name().toStdString();
        EXPECT_NEAR(picked.red(), seen.red(), 10) << both;
        EXPECT_NEAR(picked.green(), seen.green(), 10) << both;
        EXPECT_NEAR(picked.blue(), seen.blue(), 10) << both;
      }
    }
  }
}

// The HSV triangle's point at (AX, AY) of the frame its picks are made in
// (the hue's corner at (R / 2, R cos 30), black at (R / 2, -R cos 30), white
// at (-R, 0), R the ring's inner radius), as a client point of the wheel.
TPoint OnTriangle(TMZHSVWheel* AWheel, double AX, double AY) {
  const double w = AWheel->Width() - 1;
  const double a = (1 - 2 * double(AWheel->PointerSize())) * w;
  const double R = a / 2 - a * AWheel->Thickness() / 2;
  const double phi = 2 * std::numbers::pi * AWheel->Hue() + std::numbers::pi / 3;
  const double x = AX * R, y = AY * R;
  return {int32_t(std::lround(w / 2 + x * std::cos(phi) + y * std::sin(phi))),
          int32_t(std::lround((AWheel->Height() - 1) / 2.0 - x * std::sin(phi) + y * std::cos(phi)))};
}

// A click near each corner of the HSV triangle sends the corner's colour
// (the lightness of the values sent, with Qt's HSL, black, white or the
// pure hue, as the screen shows there), and a click inside it sends the hue
// the screen shows under the pointer.
TEST(WheelInput, AClickInTheHSVTriangleSendsTheColourUnderThePointer) {
  TWiredWheel f(MakeHSV, HueSaturationValue);
  auto* hsv = static_cast<TMZHSVWheel*>(f.Wheel);
  for (float hue : {0.0f, 0.3f, 0.62f}) {
    hsv->SetHue(hue);
    const double c30 = std::cos(std::numbers::pi / 6);
    struct TPick {
      const char* Name;
      double X, Y;
      bool Corner;
    } picks[] = {{"near the hue", 0.45, 0.8 * c30, true},  {"near black", 0.45, -0.8 * c30, true},
                 {"near white", -0.9, 0, true},            {"towards the hue", 0.2, 0.3, false},
                 {"the middle", 0, 0, false},              {"towards black", 0.2, -0.2, false}};
    for (const TPick& pick : picks) {
      SCOPED_TRACE(testing::Message() << "hue " << hue << ", " << pick.Name);
      const TPoint p = OnTriangle(hsv, pick.X, pick.Y);
      f.Painted();
      const QColor seen = f.Pixel(p);
      ASSERT_TRUE(f.Handled("mousemove --sync " + f.Screen(p) + " click 1"));
      EXPECT_FLOAT_EQ(hsv->Hue(), hue) << "a pick in the triangle keeps the hue";
      EXPECT_NEAR(f.Last(1), hsv->Saturation(), 1e-6);
      EXPECT_NEAR(f.Last(2), hsv->Value(), 1e-6);
      double L;
      MZHSVToHSL(hue, hsv->Saturation(), hsv->Value(), L);
      const QColor picked = QColor::fromHslF(hue, hsv->Saturation(), float(L));
      const std::string both = "picked " + picked.name().toStdString() + " shown " + seen.name().toStdString();
      if (pick.Corner) {
        EXPECT_NEAR(picked.red(), seen.red(), 40) << both;
        EXPECT_NEAR(picked.green(), seen.green(), 40) << both;
        EXPECT_NEAR(picked.blue(), seen.blue(), 40) << both;
      } else {
        ASSERT_GT(seen.hslSaturationF(), 0.2) << both;
        EXPECT_LT(HueDistance(hue, seen.hslHueF()), 3.0 / 360) << both;
      }
    }
  }
}

// What picks nothing sends nothing: a press off the band or the disc, the
// right button, the scroll wheel and keys over a wheel (they take none), and
// any press or drag on a disabled wheel.
TEST(WheelInput, WhatPicksNothingSendsNothing) {
  for (const TWheelCase& c : EachWheel(60)) {
    SCOPED_TRACE(c.Name);
    TWiredWheel f(c.Make, c.Pins);
    f.Wheel->SetHue(0.125f);
    ProcessMainThreadExecuteQueueAll();
    const auto nothingSent = [&] {
      for (const auto& sent : f.Sent)
        if (!sent.empty()) return false;
      return true;
    };
    for (auto& sent : f.Sent) sent.clear();
    const std::string band = f.Screen(OnWheel(f.Wheel, 0.6, c.Band));
    const std::string band2 = f.Screen(OnWheel(f.Wheel, 0.8, c.Band));
    // The control's corner, outside the ring and the disc.
    ASSERT_TRUE(f.Handled("mousemove --sync " + f.Screen({2, 2}) + " mousedown 1 mousemove --sync " + band +
                          " mouseup 1"));
    EXPECT_TRUE(nothingSent()) << "a press off the wheel starts no drag";
    // Each step starts where the last ended: a synced move to where the
    // pointer is waits for a motion that never comes.
    ASSERT_TRUE(f.Handled("mousedown 3 mousemove --sync " + band2 + " mouseup 3"));
    EXPECT_TRUE(nothingSent()) << "the right button";
    Application->DrainMessages();
    ASSERT_TRUE(f.Handled("mousemove --sync " + band + " click --repeat 3 --delay 20 4 click --repeat 3 --delay 20 5"));
    ASSERT_TRUE(f.Handled("key Left Right Up Down Home End Page_Up Page_Down plus minus space Return"));
    EXPECT_TRUE(nothingSent()) << "the scroll wheel and keys";
    EXPECT_FLOAT_EQ(f.Wheel->Hue(), 0.125f);
    f.Wheel->SetEnabled(false);
    ASSERT_TRUE(PumpUntil([&] { return !f.Wheel->Widget()->isEnabled(); }));
    ASSERT_TRUE(f.Handled("mousemove --sync " + band2 + " click 1 mousedown 1 mousemove --sync " + band +
                          " mouseup 1"));
    EXPECT_TRUE(nothingSent()) << "a disabled wheel";
    EXPECT_FLOAT_EQ(f.Wheel->Hue(), 0.125f);
  }
}

// A drag carried off the control (and off the form) keeps picking from the
// pointer's direction, the disc's saturation and the triangle's pick held at
// their rim, and back on the wheel it picks what a click there picks.
TEST(WheelInput, ADragOffTheControlAndBackFollowsThePointer) {
  for (const TWheelCase& c : EachWheel(50)) {
    SCOPED_TRACE(c.Name);
    TWiredWheel f(c.Make, c.Pins);
    const std::string start = f.Screen(OnWheel(f.Wheel, 0.1, c.Band));
    const std::string off = f.Screen(OnWheel(f.Wheel, 0.3, 200)); // above the form
    const TPoint back = OnWheel(f.Wheel, 0.6, c.Band);
    ASSERT_TRUE(f.Handled("mousemove --sync " + start + " mousedown 1 mousemove --sync " + off));
    EXPECT_NEAR(f.Last(0), 0.3, 0.005) << "off the form the direction picks";
    if (c.Pins == HueAndSaturation) {
      EXPECT_EQ(f.Last(1), 1) << "the disc's rim";
    }
    ASSERT_TRUE(f.Handled("mousemove --sync " + f.Screen(back) + " mouseup 1"));
    const float hue = f.Wheel->Hue();
    EXPECT_NEAR(hue, 0.6, 0.005);
    EXPECT_EQ(f.Last(0), double(hue));
    if (c.Pins == HueAndSaturation) {
      EXPECT_NEAR(f.Last(1), 50 / (100 - 6.0), 0.01);
    }
  }
  // The triangle: dragged off, the pick stays on the triangle's circle;
  // back inside, the pick is a click's there.
  TWiredWheel f(MakeHSV, HueSaturationValue);
  auto* hsv = static_cast<TMZHSVWheel*>(f.Wheel);
  const TPoint inside = OnTriangle(hsv, 0.1, 0.1), back = OnTriangle(hsv, -0.3, -0.2);
  const std::string off = f.Screen(OnWheel(hsv, 0.3, 200));
  ASSERT_TRUE(f.Handled("mousemove --sync " + f.Screen(inside) + " mousedown 1 mousemove --sync " + off));
  EXPECT_EQ(hsv->Hue(), 0) << "a triangle drag keeps the hue";
  ASSERT_TRUE(f.Handled("mousemove --sync " + f.Screen(back) + " mouseup 1"));
  const float s = hsv->Saturation(), v = hsv->Value();
  hsv->SetSaturation(0.5f);
  hsv->SetValue(0.5f);
  ASSERT_TRUE(f.Handled("click 1"));
  EXPECT_FLOAT_EQ(hsv->Saturation(), s);
  EXPECT_FLOAT_EQ(hsv->Value(), v);
  EXPECT_EQ(f.Last(1), double(s));
  EXPECT_EQ(f.Last(2), double(v));
}

// Sizes and measures changed while a wheel is shown: made as small as it
// goes (a size of 0 gives 5 x 5), a press anywhere on it sends numbers
// within 0..1 or nothing; grown again with another ring, a click on the new
// band's middle picks the hue the screen shows there.
TEST(WheelInput, ChangedWhileShownAWheelPicksWhatItShows) {
  for (const TWheelCase& c : EachWheel(60)) {
    SCOPED_TRACE(c.Name);
    TWiredWheel f(c.Make, c.Pins);
    for (int32_t side : {0, 12}) {
      f.Wheel->SetBounds(20, 20, side, side);
      ASSERT_EQ(f.Wheel->Width(), std::max(side, 5));
      ASSERT_EQ(f.Wheel->Height(), f.Wheel->Width());
      f.Painted();
      const int32_t last = f.Wheel->Width() - 1;
      for (TPoint p : {TPoint{last / 2, last / 2}, TPoint{0, 0}, TPoint{last, last / 2}, TPoint{last / 2, 0}})
        ASSERT_TRUE(f.Handled("mousemove --sync " + f.Screen(p) + " click 1"));
      for (const auto& sent : f.Sent)
        for (double v : sent) EXPECT_TRUE(v >= 0 && v <= 1) << v << " at size " << side;
    }
    f.Wheel->SetBounds(20, 20, 161, 161);
    double pointer = 0.02, thickness = 0.2;
    if (auto* ring = dynamic_cast<TMZHueWheel*>(f.Wheel)) {
      ring->SetThickness(thickness = 0.4f);
      ring->SetPointerSize(pointer = 0.05f);
    } else if (auto* hsv = dynamic_cast<TMZHSVWheel*>(f.Wheel)) {
      hsv->SetThickness(thickness = 0.4f);
      hsv->SetPointerSize(pointer = 0.05f);
    }
    const bool disc = dynamic_cast<TMZHueSaturationWheel*>(f.Wheel) != nullptr;
    const double radius = disc ? c.Band : BandMiddle(f.Wheel, float(pointer), float(thickness));
    for (double share : {0.15, 0.4, 0.9}) {
      SCOPED_TRACE(share);
      const TPoint p = OnWheel(f.Wheel, share, radius);
      f.Painted();
      const QColor seen = f.Pixel(p);
      ASSERT_GT(seen.hslSaturationF(), 0.5) << "a hue shows there: " << seen.name().toStdString();
      ASSERT_TRUE(f.Handled("mousemove --sync " + f.Screen(p) + " click 1"));
      EXPECT_NEAR(f.Wheel->Hue(), share, 0.01);
      EXPECT_EQ(f.Last(0), double(f.Wheel->Hue()));
      EXPECT_LT(HueDistance(f.Last(0), seen.hslHueF()), 2.0 / 360)
          << "sent " << f.Last(0) * 360 << " degrees, shown " << seen.hslHue();
    }
  }
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv, "1600x1000x24"); }
