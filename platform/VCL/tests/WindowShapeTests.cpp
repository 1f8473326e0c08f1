// Layered overlay windows, window regions and docked forms, offscreen.
#include <QApplication>
#include <QBitmap>
#include <QWidget>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.LayeredWindows.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// The resize overlay's picture: red at alpha 100 inside an opaque black outline.
TBitmap* OverlayBitmap(int AWidth, int AHeight) {
  // The caller owns the returned bitmap; the test below frees it after the overlay that showed it.
  TBitmap* b = TBitmap::Create(AWidth, AHeight);
  b->SetPixelFormat(pf32bit);
  for (int y = 0; y < AHeight; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int x = 0; x < AWidth; ++x) {
      const bool edge = x == 0 || y == 0 || x == AWidth - 1 || y == AHeight - 1;
      uint8_t* px = row + x * 4;
      // Bytes run blue, green, red, alpha. The colour is straight, not multiplied by alpha: an
      // inner pixel keeps red at 255 beside alpha 100.
      px[0] = 0;
      px[1] = 0;
      px[2] = edge ? 0 : 255;
      px[3] = edge ? 255 : 100;
    }
  }
  return b;
}

TEST(LayeredWindow, ShowsItsStraightAlphaPixelsWithoutTakingInputOrActivation) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(0, 0, 200, 200);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
  form->Widget()->activateWindow();
  // Active before the overlay shows: an activation still on its way would
  // change the active window the overlay must leave alone.
  ASSERT_TRUE(PumpUntil([&] { return form->Active(); })) << "the form is activated";
  // Taken after the form became active, so the later comparison shows whether the overlay took
  // activation away.
  QWidget* active = QApplication::activeWindow();

  TLayeredWindow* overlay = TLayeredWindow::Create();
  TBitmap* picture = OverlayBitmap(40, 30);
  overlay->SetBitmap(picture, {50, 60});
  overlay->Show();
  Application->DrainMessages();
  QWidget* w = overlay->Widget();
  EXPECT_EQ(w->geometry(), QRect(50, 60, 40, 30));
  EXPECT_TRUE(w->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(w->windowFlags() & Qt::WindowTransparentForInput);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(QApplication::activeWindow(), active);

  // Format_ARGB32 holds straight alpha, so red should read 255 again at alpha 100. Drawing may go
  // through premultiplied pixels and round, hence the tolerance of 2 on colours but none on alpha.
  const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  // The points cover two corners, the top edge, the middle and {1, 1}, the first pixel inside the
  // outline. {39, 29} is the last pixel of a 40 by 30 picture.
  struct Probe {
    int X, Y;
    int A, R, G, B;
  } probes[] = {{0, 0, 255, 0, 0, 0}, {39, 29, 255, 0, 0, 0}, {20, 0, 255, 0, 0, 0}, {20, 15, 100, 255, 0, 0},
                {1, 1, 100, 255, 0, 0}};
  for (const Probe& p : probes) {
    const QRgb c = shot.pixel(p.X, p.Y);
    SCOPED_TRACE(testing::Message() << p.X << "," << p.Y);
    EXPECT_EQ(qAlpha(c), p.A);
    EXPECT_NEAR(qRed(c), p.R, 2);
    EXPECT_NEAR(qGreen(c), p.G, 2);
    EXPECT_NEAR(qBlue(c), p.B, 2);
  }
  // The position is read back without draining messages, so the move has to take effect within the
  // call.
  overlay->SetPosition({70, 80});
  EXPECT_EQ(w->pos(), QPoint(70, 80));
  overlay->Free();
  picture->Free();
  form->Free();
  Application->DrainMessages();
}

// The ellipse has its centre at (100, 50) and radii 100 and 50. A point is inside when the squares
// of its scaled distances add up to less than 1: (5, 50) gives 0.90, while (2, 2) gives 0.96 +
// 0.92 = 1.88.
TEST(WindowRegion, AnEllipticRegionShapesTheWindow) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 200, 100);
  form->Show();
  const HRGN r = CreateEllipticRgn(0, 0, 200, 100);
  ASSERT_TRUE(SetWindowRgn(form->Handle(), r, true));
  EXPECT_FALSE(DeleteObject(r)) << "the window took the region over";
  const QRegion mask = form->Widget()->mask();
  struct Probe {
    int X, Y;
    bool Inside;
  } probes[] = {{100, 50, true}, {5, 50, true}, {100, 3, true}, {2, 2, false}, {197, 97, false}, {195, 5, false}};
  for (const Probe& p : probes) EXPECT_EQ(mask.contains(QPoint(p.X, p.Y)), p.Inside) << p.X << "," << p.Y;
  // A zero region removes the shape; an empty mask in Qt means the widget is not masked.
  EXPECT_TRUE(SetWindowRgn(form->Handle(), 0, true));
  EXPECT_TRUE(form->Widget()->mask().isEmpty());
  EXPECT_FALSE(SetWindowRgn(999999, CreateRectRgn(0, 0, 1, 1), true));
  form->Free();
}

// Docking turns the tool form's widget into a child of the panel's, and floating turns it back
// into a window. Three rounds show that a round leaves nothing behind that upsets the next.
TEST(Docking, AFormDockedAndFloatedBackThreeTimesKeepsItsControlsAndValues) {
  TForm* host = TForm::Create(nullptr);
  host->SetBounds(0, 0, 400, 300);
  auto* panel = TCustomControl::Create(host);
  panel->SetControlStyle(panel->ControlStyle().Include(csAcceptsControls));
  panel->SetBounds(10, 10, 200, 150);
  panel->SetParent(host);
  host->Show();

  TForm* tool = TForm::Create(nullptr);
  tool->SetCaption("Palette");
  tool->SetBounds(300, 200, 160, 120);
  auto* button = TButton::Create(tool);
  button->SetCaption("Run");
  button->SetTag(42);
  button->SetBounds(10, 10, 75, 25);
  button->SetParent(tool);
  tool->Show();
  Application->DrainMessages();

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    DockForm(tool, panel);
    Application->DrainMessages();
    EXPECT_TRUE(IsFormDocked(tool));
    EXPECT_EQ(tool->Parent(), panel);
    EXPECT_EQ(tool->BoundsRect(), panel->ClientRect());
    EXPECT_FALSE(tool->Widget()->isWindow());
    EXPECT_EQ(tool->Widget()->parentWidget(), panel->Widget());
    EXPECT_TRUE(tool->Widget()->isVisible());

    FloatForm(tool);
    Application->DrainMessages();
    EXPECT_FALSE(IsFormDocked(tool));
    EXPECT_EQ(tool->Parent(), nullptr);
    EXPECT_TRUE(tool->Widget()->isWindow());
    EXPECT_EQ(tool->Widget()->windowType(), Qt::Tool);
    // The floating bounds from before docking come back: 300 + 160 = 460 and 200 + 120 = 320.
    EXPECT_EQ(tool->BoundsRect(), (TRect{300, 200, 460, 320}));
    EXPECT_TRUE(tool->Widget()->isVisible());

    // Asserted, not just expected, because the next line reads Controls(0).
    ASSERT_EQ(tool->ControlCount(), 1);
    EXPECT_EQ(tool->Controls(0), button);
    EXPECT_EQ(button->Caption(), "Run");
    EXPECT_EQ(button->Tag(), 42);
    EXPECT_TRUE(IsWindow(button->Handle()));
    EXPECT_EQ(button->Widget()->parentWidget(), tool->Widget());
    EXPECT_EQ(tool->Caption(), "Palette");
  }
  // Both forms were created without an owner, so the test frees them itself.
  tool->Free();
  host->Free();
  Application->DrainMessages();
}

} // namespace
} // namespace Korvane
