// The glass panel on a virtual X server: its window cut to its shape (the
// parent's colour in the cut corners, the panel's inside), its glow window
// showing frame and gloss over a child control, and a panel placed in a
// hidden form getting its glow once the form shows and following a later
// change of its border.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "KRGlassPanel.h"
#include "KVGlowWindow.h"
#include "Korvane.MainThread.h"
#include "VCLTestSupport.h"
#include "Vcl.ExtCtrls.h"
#include "XServerTestSupport.h"

namespace Korvane {
namespace {

using namespace VCLTest;

QRgb PixelOnScreen(TPoint P) {
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, P.X, P.Y, 1, 1).toImage();
  return shot.pixel(0, 0) | 0xFF000000u;
}

bool PumpUntilTrue(const std::function<bool()>& ACondition) {
  return PumpUntil([&] {
    ProcessMainThreadExecuteQueueAll();
    return ACondition();
  }, 5.0);
}

TForm* RedForm() {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetColor(clRed);
  form->SetBounds(120, 120, 300, 220);
  return form;
}

TEST(GlassPanelOnScreen, CutToItsShapeWithFrameAndGlossOverAChild) {
  TForm* form = RedForm();
  form->Show();
  ASSERT_TRUE(PumpUntilTrue([&] { return form->Widget()->windowHandle()->isExposed(); }));
  TKRGlassPanel* panel = TKRGlassPanel::Create(form);
  panel->SetBounds(40, 30, 200, 140);
  panel->Glass()->SetVisible(false);
  panel->SetParent(form);
  ASSERT_TRUE(PumpUntilTrue([&] { return panel->GlowWindow() && panel->GlowWindow()->GetVisible(); }));
  const TPoint o = panel->ClientToScreen({0, 0});
  // The corner is cut: the form's red; the middle is the panel's white.
  EXPECT_TRUE(PumpUntilTrue([&] { return PixelOnScreen({o.X + 2, o.Y + 2}) == qRgb(255, 0, 0); }))
      << std::hex << PixelOnScreen({o.X + 2, o.Y + 2});
  EXPECT_TRUE(PumpUntilTrue([&] { return PixelOnScreen({o.X + 100, o.Y + 70}) == qRgb(255, 255, 255); }))
      << std::hex << PixelOnScreen({o.X + 100, o.Y + 70});
  // The frame on the left edge, not red, not white (the glow window paints it,
  // maybe after the panel's inside).
  EXPECT_TRUE(PumpUntilTrue([&] {
    const QRgb frame = PixelOnScreen({o.X + 4, o.Y + 70});
    return frame != qRgb(255, 0, 0) && frame != qRgb(255, 255, 255);
  })) << std::hex << PixelOnScreen({o.X + 4, o.Y + 70});

  // A black child filling the inside; with the glass shown the gloss lies over it.
  TPanel* child = TPanel::Create(form);
  child->SetParent(panel);
  child->SetAlign(alClient);
  child->SetColor(clBlack);
  child->SetBevelOuter(bvNone);
  ASSERT_TRUE(PumpUntilTrue([&] { return PixelOnScreen({o.X + 100, o.Y + 120}) == qRgb(0, 0, 0); }));
  panel->Glass()->SetVisible(true);
  auto glossed = [&] {
    for (int x = 20; x < 180; x += 10)
      if (qGray(PixelOnScreen({o.X + x, o.Y + 30})) > 30) return true;
    return false;
  };
  EXPECT_TRUE(PumpUntilTrue(glossed)) << "the gloss shows over the child";
  form->Free();
  ProcessMainThreadExecuteQueueAll();
}

TEST(GlassPanelOnScreen, AHiddenFormsPanelGlowsOnceItShowsAndFollowsChanges) {
  TForm* form = RedForm();
  TKRGlassPanel* panel = TKRGlassPanel::Create(form);
  panel->SetBounds(40, 30, 200, 140);
  panel->Glass()->SetVisible(false);
  panel->SetParent(form);
  EXPECT_TRUE(panel->DelayPending());
  EXPECT_EQ(panel->GlowWindow(), nullptr);
  form->Show();
  ASSERT_TRUE(PumpUntilTrue([&] { return panel->GlowWindow() && panel->GlowWindow()->GetVisible(); }));
  EXPECT_TRUE(PumpUntilTrue([&] { return !panel->DelayPending(); })) << "the notification is let go once fired";
  const TPoint o = panel->ClientToScreen({0, 0});
  const TPoint edge{o.X + 10, o.Y + 70};
  ASSERT_TRUE(PumpUntilTrue([&] { return PixelOnScreen(edge) != qRgb(255, 0, 0); }));
  const QRgb before = PixelOnScreen(edge);
  // A later change repaints the glow: a blue border line widens over the edge.
  panel->Border()->SetColor(0xFF0000FF);
  panel->Border()->Width()->SetValue(0.1f);
  EXPECT_TRUE(PumpUntilTrue([&] {
    const QRgb now = PixelOnScreen(edge);
    return now != before && qBlue(now) > qRed(now) + 40;
  })) << std::hex << before << " " << PixelOnScreen(edge);
  form->Free();
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane
