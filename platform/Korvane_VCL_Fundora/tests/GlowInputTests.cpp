// Real windows under a virtual X server: the glow window's pixels on the
// screen around its control, following its form when xdotool moves it, and
// a click through it reaching the control; the delayed-create notify firing
// once when its hidden form shows. Run on its own, the executable starts
// itself again under xvfb-run.
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "KVForms.h"
#include "Vcl.ComCtrls.h"
#include "KVGlowWindow.h"
#include "Korvane.Controls.h"
#include "VCLTestSupport.h"
#include "RealInputTestMain.h"
#include "XServerTestSupport.h"

namespace Korvane {
namespace {

using namespace VCLTest;

class TWhiteTarget : public TKVCustomControl {
  KV_CLASS_INLINE(TWhiteTarget, TKVCustomControl)
public:
  using TKVCustomControl::TKVCustomControl;
  int32_t Downs = 0;
  TPoint Last;

protected:
  void MouseDown(TMouseButton, TShiftState, int32_t X, int32_t Y) override {
    ++Downs;
    Last = {X, Y};
  }
  void Paint() override {
    Canvas()->Brush()->SetColor(clWhite);
    Canvas()->FillRect(ClientRect());
  }
};

std::string At(TPoint P) { return std::to_string(P.X) + " " + std::to_string(P.Y); }

// The screen's pixel, as the X server shows it.
QRgb ScreenPixel(TPoint P) {
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, P.X, P.Y, 1, 1).toImage();
  return shot.pixel(0, 0) | 0xFF000000u;
}

// A ring 20 pixels wide, opaque green, round a transparent middle.
TBitmap* Ring(int32_t AWidth, int32_t AHeight) {
  TBitmap* b = TBitmap::Create(AWidth, AHeight);
  b->SetPixelFormat(pf32bit);
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) {
      const bool band = x < 20 || y < 20 || x >= AWidth - 20 || y >= AHeight - 20;
      uint8_t* px = b->ScanLine(y) + x * 4;
      px[0] = 0;
      px[1] = band ? 200 : 0;
      px[2] = 0;
      px[3] = band ? 255 : 0;
    }
  return b;
}

TEST(GlowWindowOnScreen, ShowsItsPixelsFollowsItsFormAndLetsAClickThrough) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(100, 100, 320, 220);
  TWhiteTarget* target = TWhiteTarget::Create(form);
  target->SetBounds(100, 60, 80, 60);
  target->SetParent(form);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
  int changes = 0;
  Ref<IKVGlowWindow> glow(
      TKVGlowWindow::Create(form->Handle(), TPoint{80, 40}, TSize{120, 100}, [&](HWND) { ++changes; }));
  TBitmap* ring = Ring(120, 100);
  glow->SetBitmap(ring, {80, 40}, {120, 100});
  glow->Show();
  QWidget* layer = static_cast<TKVGlowWindow*>(glow.Get())->Layer()->Widget();
  ASSERT_TRUE(PumpUntil([&] { return layer->windowHandle() && layer->windowHandle()->isExposed(); }));
  Application->DrainMessages();

  // The ring lies round the control, on the form's client area.
  const TPoint origin = form->ClientToScreen({0, 0});
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel({origin.X + 85, origin.Y + 45}) == qRgb(0, 200, 0); }, 3.0));
  EXPECT_EQ(ScreenPixel({origin.X + 190, origin.Y + 130}), qRgb(0, 200, 0));
  EXPECT_NE(ScreenPixel({origin.X + 70, origin.Y + 45}), qRgb(0, 200, 0)) << "left of the glow";

  // A click on the glow, over the control, reaches the control.
  ASSERT_TRUE(Xdotool("mousemove --sync " + At({origin.X + 140, origin.Y + 90}) + " click 1"));
  ASSERT_TRUE(PumpUntil([&] { return target->Downs == 1; }, 3.0));
  EXPECT_EQ(target->Last, (TPoint{40, 30}));

  // Moved by the X server, the form takes the glow along and tells the owner.
  changes = 0;
  const std::string id = std::to_string(form->Widget()->winId());
  ASSERT_TRUE(Xdotool("windowmove --sync " + id + " 300 250"));
  ASSERT_TRUE(PumpUntil([&] { return changes > 0 && form->ClientToScreen({0, 0}).X == 300; }, 3.0));
  const TPoint moved = form->ClientToScreen({0, 0});
  EXPECT_EQ(static_cast<TKVGlowWindow*>(glow.Get())->ScreenRect().Left, moved.X + 80);
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel({moved.X + 85, moved.Y + 45}) == qRgb(0, 200, 0); }, 3.0));
  ASSERT_TRUE(Xdotool("mousemove --sync " + At({moved.X + 110, moved.Y + 70}) + " click 1"));
  ASSERT_TRUE(PumpUntil([&] { return target->Downs == 2; }, 3.0));
  EXPECT_EQ(target->Last, (TPoint{10, 10}));

  glow = nullptr;
  ring->Free();
  form->Free();
  Application->DrainMessages();
}

// Mended: the glow is a window of its own, so a form minimized (its window
// state, as the title bar's button sets it) left the glow's frame on the
// screen, stay-on-top, over whatever came up; it goes with the form and
// comes back when the form is restored.
TEST(GlowWindowOnScreen, GoesWithItsMinimizedFormAndComesBackWithIt) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(120, 110, 300, 200);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
  int changes = 0;
  Ref<IKVGlowWindow> glow(
      TKVGlowWindow::Create(form->Handle(), TPoint{60, 40}, TSize{120, 100}, [&](HWND) { ++changes; }));
  TBitmap* ring = Ring(120, 100);
  glow->SetBitmap(ring, {60, 40}, {120, 100});
  glow->Show();
  TLayeredWindow* layer = static_cast<TKVGlowWindow*>(glow.Get())->Layer();
  const TPoint origin = form->ClientToScreen({0, 0});
  const TPoint band{origin.X + 65, origin.Y + 45};
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(band) == qRgb(0, 200, 0); }, 3.0));

  form->SetWindowState(wsMinimized);
  ASSERT_TRUE(form->Widget()->isMinimized());
  EXPECT_TRUE(PumpUntil([&] { return !layer->Visible() && ScreenPixel(band) != qRgb(0, 200, 0); }, 3.0))
      << "the glow stayed on the screen";
  EXPECT_TRUE(glow->GetVisible()) << "still asked to show";

  changes = 0;
  form->SetWindowState(wsNormal);
  EXPECT_TRUE(PumpUntil([&] { return layer->Visible() && ScreenPixel(band) == qRgb(0, 200, 0); }, 3.0));
  EXPECT_TRUE(PumpUntil([&] { return changes > 0; }, 3.0)) << "the owner is told to draw it again";

  glow = nullptr;
  ring->Free();
  form->Free();
  Application->DrainMessages();
}

// A click on a tab of a page control, the pointer coming from outside the window.
bool ClickTab(TPageControl* APages, int32_t AIndex) {
  const TRect r = APages->TabRect(AIndex);
  const TPoint at = APages->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  return (QCursor::pos() == QPoint(0, 0) || Xdotool("mousemove --sync 0 0")) &&
         Xdotool("mousemove --sync " + At(at) + " click 1");
}

// Mended: only the form's showing and hiding was watched, so a glow on a
// window the user hid inside its form (a page left for another tab) stayed
// on the screen over what came up in its place; it goes while its window is
// hidden and comes back with it, its owner told.
TEST(GlowWindowOnScreen, GoesWhileItsWindowIsHiddenInItsForm) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(100, 90, 360, 280);
  TPageControl* pages = TPageControl::Create(form);
  pages->SetBounds(10, 10, 340, 260);
  pages->SetParent(form);
  TTabSheet* sheet[2] = {};
  for (int32_t i = 0; i < 2; ++i) {
    sheet[i] = TTabSheet::Create(form);
    sheet[i]->SetPageControl(pages);
    sheet[i]->SetCaption(i == 0 ? "Glass" : "Other");
  }
  pages->SetActivePageIndex(0);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed() && sheet[0]->Showing(); }));
  int changes = 0;
  Ref<IKVGlowWindow> glow(
      TKVGlowWindow::Create(sheet[0]->Handle(), TPoint{40, 30}, TSize{120, 100}, [&](HWND) { ++changes; }));
  TBitmap* ring = Ring(120, 100);
  glow->SetBitmap(ring, {40, 30}, {120, 100});
  glow->Show();
  TLayeredWindow* layer = static_cast<TKVGlowWindow*>(glow.Get())->Layer();
  const TPoint band = sheet[0]->ClientToScreen({45, 35});
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(band) == qRgb(0, 200, 0); }, 3.0));

  ASSERT_TRUE(ClickTab(pages, 1));
  ASSERT_TRUE(PumpUntil([&] { return pages->ActivePageIndex() == 1 && !sheet[0]->Showing(); }, 3.0));
  EXPECT_TRUE(PumpUntil([&] { return !layer->Visible() && ScreenPixel(band) != qRgb(0, 200, 0); }, 3.0))
      << "the glow stayed over the other page";

  changes = 0;
  ASSERT_TRUE(ClickTab(pages, 0));
  ASSERT_TRUE(PumpUntil([&] { return pages->ActivePageIndex() == 0 && sheet[0]->Showing(); }, 3.0));
  EXPECT_TRUE(PumpUntil([&] { return layer->Visible() && ScreenPixel(band) == qRgb(0, 200, 0); }, 3.0));
  EXPECT_TRUE(PumpUntil([&] { return changes > 0; }, 3.0)) << "the owner is told to draw it again";

  glow = nullptr;
  ring->Free();
  form->Free();
  Application->DrainMessages();
}

TEST(DelayCreateNotifyOnScreen, FiresOnceWhenItsHiddenFormShows) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(50, 50, 200, 150);
  TWhiteTarget* child = TWhiteTarget::Create(form);
  child->SetBounds(10, 10, 60, 40);
  child->SetParent(form);
  int calls = 0;
  bool shownAtCall = false;
  TKVDelayCreateNotify* notify = TKVDelayCreateNotify::Create(child, [&] {
    ++calls;
    shownAtCall = form->Widget() && form->Widget()->isVisible();
  });
  Application->DrainMessages();
  EXPECT_EQ(calls, 0);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return calls > 0; }));
  EXPECT_TRUE(shownAtCall);
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
  form->Hide();
  form->Show();
  PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); });
  Application->DrainMessages();
  EXPECT_EQ(calls, 1);
  notify->Free();
  form->Free();
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
