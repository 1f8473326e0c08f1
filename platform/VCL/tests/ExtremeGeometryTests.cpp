// Controls at sizes the layer's pictures cannot hold, and controls whose
// Left, Top, Width or Height lie at the ends of the 32-bit range (typed in
// the inspector or read from a file): their rectangles, anchors, alignment,
// scrolling and painting stay within the range instead of overflowing (the
// sanitizer tree stops on a signed overflow).
#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <cairo.h>

#include "VCLTestSupport.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.Grids.h"
#include "Vcl.StdCtrls.h"
#include "Vcl.Widget.h"

namespace Korvane {
namespace {

using namespace VCLTest;

constexpr int32_t Max = INT32_MAX, Min = INT32_MIN;

struct TGeometry {
  int32_t Left, Top, Width, Height;
};

// Left, Top, Width, Height: each end of the range alone and together.
const TGeometry KExtremes[] = {
    {Max, Max, Max, Max}, {Min, Min, Max, Max}, {Min, Min, Min, Min}, {Max, Min, 100, 100},
    {Min, Max, 100, 100}, {0, 0, Max, Max},     {100, 100, Max, Max}, {-100, -100, Max, Max},
    {Max - 1, Max - 1, 2, 2}, {10, 10, Min, Min},
};

// The sum as the rectangle keeps it: Left + Width, held at the range's ends.
int32_t Saturated(int32_t A, int32_t B) {
  const int64_t s = int64_t(A) + int64_t(B);
  return s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : int32_t(s);
}

using TMake = std::function<TControl*(TComponent*)>;
struct TKind {
  const char* Name;
  TMake Make;
};

const TKind KKinds[] = {
    {"panel", [](TComponent* O) -> TControl* { return TPanel::Create(O); }},
    {"shape", [](TComponent* O) -> TControl* { return TShape::Create(O); }},
    {"label", [](TComponent* O) -> TControl* {
       TLabel* l = TLabel::Create(O);
       l->SetCaption("Label");
       return l;
     }},
    {"button", [](TComponent* O) -> TControl* { return TButton::Create(O); }},
    {"edit", [](TComponent* O) -> TControl* { return TEdit::Create(O); }},
    {"scroll box", [](TComponent* O) -> TControl* { return TScrollBox::Create(O); }},
    {"page control", [](TComponent* O) -> TControl* { return TPageControl::Create(O); }},
    {"grid", [](TComponent* O) -> TControl* { return TStringGrid::Create(O); }},
    {"group box", [](TComponent* O) -> TControl* { return TGroupBox::Create(O); }},
    {"status bar", [](TComponent* O) -> TControl* { return TStatusBar::Create(O); }},
};

using ExtremeGeometryTest = FormTest;

// Every kind of control at every extreme geometry, in a panel and in a
// scroll box that scrolls to it, free, anchored to each side and aligned:
// the rectangles keep the stored Left and Top and end at the saturated
// sum, and the form lays out and paints.
TEST_F(ExtremeGeometryTest, RectanglesAnchorsAndAlignmentStayWithinTheRange) {
  const TAnchors anchorings[] = {{akLeft, akTop}, {akRight, akBottom}, {akLeft, akTop, akRight, akBottom}, {}};
  const TAlign aligns[] = {alNone, alTop, alBottom, alLeft, alRight, alClient};
  for (bool scrolling : {false, true}) {
    for (const TKind& kind : KKinds) {
      for (const TGeometry& g : KExtremes) {
        SCOPED_TRACE(std::string(kind.Name) + (scrolling ? " in a scroll box" : " in a panel") + " at " +
                     std::to_string(g.Left) + "," + std::to_string(g.Top) + " " + std::to_string(g.Width) + "x" +
                     std::to_string(g.Height));
        TWinControl* holder = scrolling ? static_cast<TWinControl*>(TScrollBox::Create(Form))
                                        : static_cast<TWinControl*>(TPanel::Create(Form));
        holder->SetBounds(0, 0, 300, 200);
        holder->SetParent(Form);
        TControl* c = kind.Make(Form);
        c->SetAlign(alNone); // a status bar comes aligned
        c->SetParent(holder);
        // As the inspector and a stored form's reader set them.
        c->SetLeft(g.Left);
        c->SetTop(g.Top);
        c->SetWidth(g.Width);
        c->SetHeight(g.Height);
        EXPECT_EQ(c->Left(), g.Left);
        EXPECT_EQ(c->Top(), g.Top);
        const TRect b = c->BoundsRect();
        EXPECT_EQ(b.Left, c->Left());
        EXPECT_EQ(b.Top, c->Top());
        EXPECT_EQ(b.Right, Saturated(c->Left(), c->Width()));
        EXPECT_EQ(b.Bottom, Saturated(c->Top(), c->Height()));
        (void)c->ClientRect();
        (void)c->ScreenToClient(c->ClientToScreen({1, 1}));
        (void)c->ClientToParent({1, 1}, Form);
        c->SetBoundsRect(c->BoundsRect());
        c->SetClientSize(g.Width, g.Height);
        c->SetBounds(g.Left, g.Top, g.Width, g.Height);
        if (auto* box = dynamic_cast<TScrollBox*>(holder)) {
          box->ScrollInView(c);
          for (WPARAM code : {SB_PAGEDOWN, SB_LINEDOWN, SB_BOTTOM, SB_PAGEUP, SB_LINEUP, SB_TOP}) {
            box->Perform(WM_HSCROLL, code, 0);
            box->Perform(WM_VSCROLL, code, 0);
          }
          c->SetBounds(g.Left, g.Top, g.Width, g.Height);
        }
        // Anchors taken at 300 x 200, then the holder shrinks and grows; back
        // at 300 x 200 the control is where it was, its size whole.
        for (const TAnchors& a : anchorings) {
          c->SetAnchors(a);
          const TGeometry taken{c->Left(), c->Top(), c->Width(), c->Height()};
          for (int32_t w : {200, 400, 300}) holder->SetBounds(0, 0, w, w * 2 / 3);
          EXPECT_EQ(c->Left(), taken.Left);
          EXPECT_EQ(c->Top(), taken.Top);
          EXPECT_EQ(c->Width(), taken.Width);
          EXPECT_EQ(c->Height(), taken.Height);
        }
        c->SetAnchors({akLeft, akTop});
        for (TAlign a : aligns) {
          c->SetAlign(a);
          c->SetBounds(g.Left, g.Top, g.Width, g.Height);
          c->SetAlignWithMargins(true);
          c->SetBounds(g.Left, g.Top, g.Width, g.Height);
          c->SetAlignWithMargins(false);
        }
        c->SetAlign(alNone);
        c->SetBounds(g.Left, g.Top, g.Width, g.Height);
        holder->SetBounds(g.Left, g.Top, g.Width, g.Height);
        holder->Repaint();
        Form->Repaint();
        Application->ProcessMessages();
        FreeAndNil(holder);
      }
    }
  }
}

// A window wider or taller than Cairo's largest image raises nothing out of
// Qt's paint event.
TEST_F(ExtremeGeometryTest, AWindowLargerThanAPictureCanBeIsNotPainted) {
  for (TSize size : {TSize{40000, 100}, TSize{100, 40000}}) {
    auto* big = TPanel::Create(Form);
    big->SetBounds(0, 0, size.cx, size.cy);
    big->SetParent(Form);
    EXPECT_NO_THROW(big->Repaint());
    EXPECT_NO_THROW(Form->Repaint());
    EXPECT_NO_THROW(Application->ProcessMessages());
    FreeAndNil(big);
  }
}

// A window wider or taller than Cairo's largest image draws the part of
// it that can be seen (it drew nothing of its own): within the form, its
// pixels are those a window of an ordinary size draws there, at its end
// and scrolled to its middle.
TEST_F(ExtremeGeometryTest, AWindowLargerThanAPictureCanBeDrawsThePartThatShows) {
  struct TCase {
    const char* Name;
    TGeometry Big, Small; // the same pixels show within the form's client area
  } cases[] = {
      {"40000 wide", {0, 0, 40000, 100}, {0, 0, 1000, 100}},
      {"40000 tall", {0, 0, 100, 40000}, {0, 0, 100, 1000}},
      {"40000 wide, its middle shown", {-20000, 10, 40000, 100}, {-500, 10, 1000, 100}},
      {"both, its far corner shown", {-39800, -39900, 40000, 40000}, {-800, -900, 1000, 1000}},
  };
  const auto shot = [&](const TGeometry& G) {
    auto* panel = TPanel::Create(Form);
    panel->SetColor(clRed);
    panel->SetBounds(G.Left, G.Top, G.Width, G.Height);
    panel->SetParent(Form);
    Application->ProcessMessages();
    const QImage image = Form->Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    FreeAndNil(panel);
    return image;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const QImage big = shot(c.Big), small = shot(c.Small);
    ASSERT_EQ(big.size(), small.size());
    int32_t differ = 0, red = 0;
    for (int y = 0; y < big.height(); ++y)
      for (int x = 0; x < big.width(); ++x) {
        if (big.pixel(x, y) != small.pixel(x, y)) ++differ;
        if (big.pixel(x, y) == 0xFFFF0000u) ++red;
      }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(red, 1000) << "the panel's colour shows";
  }
  // The form itself, wider than that: its colour on the part the screen shows.
  Form->SetColor(clRed);
  Form->SetBounds(0, 0, 40000, 120);
  Application->ProcessMessages();
  const QImage image = Form->Widget()->grab(QRect(0, 0, 200, 100)).toImage().convertToFormat(QImage::Format_ARGB32);
  int32_t red = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) red += image.pixel(x, y) == 0xFFFF0000u;
  EXPECT_EQ(red, image.width() * image.height());
}

// A window of an ordinary size too large to hold whole (a panel of 30,000
// x 30,000 in the form, whose whole image took 3.6 GB) paints into an image
// of the part its paint asks, on the screen and grabbed, and the form shows
// the pixels it showed with the panel small: a button on it, the panel's
// colour, placed with the panel moved off the form's corner.
TEST_F(ExtremeGeometryTest, AnOrdinaryWindowPaintsIntoAnImageOfThePartItsPaintAsks) {
  QSize held;
  const auto shot = [&](int32_t ASide) {
    auto* panel = TPanel::Create(Form);
    panel->SetCaption("");
    panel->SetColor(clRed);
    panel->SetBounds(-100, -50, ASide, ASide);
    auto* button = TButton::Create(panel);
    button->SetCaption("Here");
    button->SetBounds(150, 100, 80, 30);
    button->SetParent(panel);
    panel->SetParent(Form);
    Application->ProcessMessages();
    const QImage image = Form->Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The image the panel holds (one that covers a pixel is the one kept).
    cairo_surface_t* s = static_cast<VCLDetail::TVCLWidget*>(panel->Widget())->Surface(QRect(100, 50, 1, 1));
    held = QSize(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    FreeAndNil(panel);
    return image;
  };
  const QImage small = shot(1000);
  const QImage big = shot(30000);
  const QSize client(Form->ClientWidth(), Form->ClientHeight());
  EXPECT_LE(held.width(), client.width());
  EXPECT_LE(held.height(), client.height());
  ASSERT_EQ(big.size(), small.size());
  int32_t differ = 0, red = 0;
  for (int y = 0; y < big.height(); ++y)
    for (int x = 0; x < big.width(); ++x) {
      differ += big.pixel(x, y) != small.pixel(x, y);
      red += big.pixel(x, y) == 0xFFFF0000u;
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(red, 1000) << "the panel's colour shows";
}

} // namespace
} // namespace Korvane
