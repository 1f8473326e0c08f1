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

#include <string>
#include <vector>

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

// A panel larger than any window takes the part of it its form holds: when
// the form grows, a click in the area it uncovers below the panel's top
// edge reaches the panel, not the form, and the panel's window takes the
// shape a panel given that size there takes.
TEST(GlassPanelOnScreen, AHugePanelTakesWhatItsGrowingFormUncovers) {
  auto place = [](TForm* AForm) {
    TKRGlassPanel* panel = TKRGlassPanel::Create(AForm);
    panel->SetBounds(40, 30, 200, 140);
    panel->Glass()->SetVisible(false);
    panel->SetParent(AForm);
    // The frame 3,600 pixels wide, the shape cut at half of it: the top
    // edge 150 below the form's top, the corners' arcs far outside the form.
    panel->SetBounds(-20000, -1650, 40000, 36000);
    return panel;
  };
  struct TLog {
    std::vector<std::string> Downs;
    void Form(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { Downs.push_back("form"); }
    void Panel(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { Downs.push_back("panel"); }
  } log;
  TForm* form = RedForm();
  ShowFocused(form);
  TKRGlassPanel* panel = place(form);
  form->OnMouseDown = TMouseEvent(&log, &TLog::Form);
  panel->OnMouseDown = TMouseEvent(&log, &TLog::Panel);
  ASSERT_TRUE(PumpUntilTrue([&] { return panel->GlowWindow() && panel->GlowWindow()->GetVisible(); }));
  form->SetBounds(form->Left(), form->Top(), 600, 480);
  ASSERT_TRUE(PumpUntilTrue([&] { return form->Widget()->height() == 480; }));
  ProcessMainThreadExecuteQueueAll();
  auto click = [&](TPoint AAt) {
    log.Downs.clear();
    const TPoint p = form->ClientToScreen(AAt);
    EXPECT_TRUE(Xdotool("mousemove --sync " + At(p) + " click 1"));
    EXPECT_TRUE(PumpUntilTrue([&] { return !log.Downs.empty(); }));
    return log.Downs.empty() ? std::string("nothing") : log.Downs.front();
  };
  EXPECT_EQ(click({150, 100}), "form") << "above the top edge";
  EXPECT_EQ(click({150, 200}), "panel") << "where the form showed the panel before";
  for (const TPoint at : {TPoint{500, 200}, TPoint{150, 400}, TPoint{500, 440}})
    EXPECT_EQ(click(at), "panel") << at.X << ", " << at.Y;
  TForm* made = RedForm();
  made->SetBounds(made->Left(), made->Top(), 600, 480);
  made->Show();
  ASSERT_TRUE(PumpUntilTrue([&] { return made->Widget()->windowHandle()->isExposed(); }));
  TKRGlassPanel* madePanel = place(made);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_FALSE(madePanel->Widget()->mask().isEmpty());
  EXPECT_EQ(panel->Widget()->mask(), madePanel->Widget()->mask());
  made->Free();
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
