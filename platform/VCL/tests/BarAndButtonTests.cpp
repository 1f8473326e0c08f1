// Status bar, speed and bitmap buttons, image, up-down, spin edit, splitter
// and paint box: a sample form against its golden, then each one's rules.
#include <QImage>
#include <QProgressBar>
#include <QSpinBox>
#include <QWidget>

#include <gtest/gtest.h>

#include "GoldenImageTestSupport.h"
#include "System.SysUtils.h"
#include "VCLTestSupport.h"
#include "Vcl.Buttons.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Samples.Spin.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// A 16x16 glyph: a navy square with a red cross on the key colour RGB(1, 2, 3)
// (its bottom-left pixel); NCount pictures side by side, picture k a little
// lighter than k - 1.
TBitmap* MakeGlyph(int32_t ACount = 1) {
  // The caller owns the returned bitmap and must free it; the tests do so once the controls that
  // were given it no longer need it.
  TBitmap* b = TBitmap::Create();
  b->SetPixelFormat(pf24bit);
  b->SetSize(16 * ACount, 16);
  TCanvas* c = b->Canvas();
  // The key colour covers the whole strip first. Each square then leaves a margin of three pixels,
  // so the bottom-left pixel still holds the key colour that marks what is transparent.
  c->Brush()->SetColor(RGB(1, 2, 3));
  c->FillRect({0, 0, 16 * ACount, 16});
  for (int32_t k = 0; k < ACount; ++k) {
    // Blue is 128 for picture 0 and 168 for picture 1. The cast wraps from picture 4 on (288
    // becomes 32), so the "lighter each time" rule holds for up to four pictures.
    c->Brush()->SetColor(RGB(0, 0, uint8_t(128 + 40 * k)));
    c->FillRect({16 * k + 3, 3, 16 * k + 13, 13});
    c->Pen()->SetColor(clRed);
    c->MoveTo(16 * k + 3, 3);
    c->LineTo(16 * k + 13, 13);
  }
  return b;
}

// Counts notifications of any TNotifyEvent kind: the tests hook it to OnClick, OnMoved and
// OnChange. With Watched set, it also records that button's Down state at the moment of each call,
// which shows whether the state changed before or after the event. Event() binds this object's
// address, so the counter has to be alive whenever the event fires.
class TButtonClickCounter {
public:
  int N = 0;
  std::vector<bool> DownAtClick;
  TSpeedButton* Watched = nullptr;
  void Hit(TObject*) {
    ++N;
    if (Watched) DownAtClick.push_back(Watched->Down());
  }
  TNotifyEvent Event() { return TNotifyEvent(this, &TButtonClickCounter::Hit); }
};

// ASender must be a TPaintBox, since the cast is unchecked. The coordinates fit the 60x40 box of
// the sample form.
void PaintCross(TObject* ASender) {
  TCanvas* c = static_cast<TPaintBox*>(ASender)->Canvas();
  c->Brush()->SetColor(clWhite);
  c->FillRect({0, 0, 60, 40});
  c->Pen()->SetColor(clPurple);
  c->MoveTo(0, 0);
  c->LineTo(60, 40);
  // This diagonal mirrors the first one top to bottom: row y becomes 39 - y, so 0 turns into 39
  // and the end row 40 into -1.
  c->MoveTo(0, 39);
  c->LineTo(60, -1);
}

// Gives PaintCross an object to be called on, because TNotifyEvent is built from an object and a
// member function.
struct TPaintHandler {
  void Paint(TObject* ASender) { PaintCross(ASender); }
};

TEST(BarsAndButtons, ASampleFormWithEachKindMatchesItsGolden) {
  // Declared before the form and still alive when the form is freed, as the paint box calls it on
  // each paint.
  TPaintHandler handler;
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 360, 220);
  form->SetColor(clBtnFace);
  TBitmap* glyph = MakeGlyph();

  auto* left = TPanel::Create(form);
  left->SetAlign(alLeft);
  left->SetWidth(80);
  left->SetCaption("Left");
  left->SetParent(form);
  auto* split = TSplitter::Create(form);
  split->SetBeveled(true);
  split->SetWidth(5);
  // A Left of 90 lies beyond the 80 pixel wide panel, which places the splitter after that panel
  // in the align order.
  split->SetLeft(90);
  split->SetParent(form);
  auto* bar = TStatusBar::Create(form);
  bar->SetParent(form);
  bar->Panels()->Add()->SetWidth(70);
  bar->Panels()->Items(0)->SetText("12:34");
  bar->Panels()->Add()->SetWidth(40);
  // The text is wider than 40 pixels, but the last panel runs on to the right edge of the bar
  // whatever its Width.
  bar->Panels()->Items(1)->SetText("Pin A of the filter");
  auto* client = TPanel::Create(form);
  client->SetAlign(alClient);
  client->SetBevelOuter(bvNone);
  client->SetParent(form);

  for (int i = 0; i < 3; ++i) {
    auto* sb = TSpeedButton::Create(form);
    sb->SetBounds(8 + 26 * i, 8, 23, 22);
    sb->SetGlyph(glyph);
    sb->SetFlat(i == 2);
    sb->SetGroupIndex(1);
    sb->SetParent(client);
    // Comes after SetGroupIndex, because a button in group 0 does not stay down. The three buttons
    // share group 1, so only this one is drawn down.
    if (i == 1) sb->SetDown(true);
  }
  auto* captioned = TSpeedButton::Create(form);
  captioned->SetBounds(90, 8, 80, 22);
  captioned->SetGlyph(glyph);
  captioned->SetCaption("Add");
  captioned->SetParent(client);
  auto* bit = TBitBtn::Create(form);
  bit->SetBounds(180, 8, 80, 25);
  bit->SetKind(bkOK);
  bit->SetGlyph(glyph);
  bit->SetParent(client);

  auto* edit = TEdit::Create(form);
  edit->SetBounds(8, 44, 60, 21);
  edit->SetParent(client);
  auto* ud = TUpDown::Create(form);
  ud->SetParent(client);
  ud->SetAssociate(edit);
  ud->SetPosition(7);
  auto* spin = TSpinEdit::Create(form);
  spin->SetBounds(90, 44, 70, 22);
  spin->SetMaxValue(10);
  // MaxValue is raised first; with both bounds left at 0 the spin edit would be unbounded.
  spin->SetValue(3);
  spin->SetParent(client);

  auto* box = TPaintBox::Create(form);
  box->SetBounds(8, 80, 60, 40);
  box->OnPaint = TNotifyEvent(&handler, &TPaintHandler::Paint);
  box->SetParent(client);
  auto* image = TImage::Create(form);
  image->SetBounds(90, 80, 80, 60);
  image->SetProportional(true);
  image->SetCenter(true);
  // The strip is 32x16 in an 80x60 image. Proportional without Stretch does not enlarge it, so
  // Center puts it at (80 - 32) / 2 = 24 across and (60 - 16) / 2 = 22 down.
  TBitmap* strip = MakeGlyph(2);
  image->Picture()->SetBitmap(strip);
  strip->Free();
  image->SetParent(client);

  form->Show();
  // The window handle can be null until the native window exists, so it is tested before
  // isExposed.
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed(); }));
  Application->DrainMessages();
  // The picture is held by value, so the form and the glyph can be freed before the comparison.
  const QImage shot = form->Widget()->grab().toImage();
  form->Free();
  glyph->Free();
  Application->DrainMessages();
  EXPECT_TRUE(KVTest::MatchesGoldenPng(shot, KV_FIXTURES, "sample-bars-buttons.png"));
}

// Adds nothing to FormTest except a suite name. The expected numbers in these tests count on a
// form whose client area is 320 pixels wide.
class BarsAndButtonsTest : public FormTest {};

TEST_F(BarsAndButtonsTest, SpeedButtonsOfAGroupExcludeEachOtherAndDownChangesBeforeOnClick) {
  TSpeedButton* b[3];
  for (int i = 0; i < 3; ++i) {
    b[i] = TSpeedButton::Create(Form);
    b[i]->SetBounds(10 + 30 * i, 10, 23, 22);
    b[i]->SetGroupIndex(5);
    b[i]->SetParent(Form);
  }
  auto* loose = TSpeedButton::Create(Form);
  loose->SetBounds(10, 40, 23, 22);
  loose->SetParent(Form);
  TButtonClickCounter clicks;
  // Only b[0] reports its clicks, so DownAtClick has exactly one entry after the first click.
  clicks.Watched = b[0];
  b[0]->OnClick = clicks.Event();
  Application->DrainMessages();
  auto click = [&](TSpeedButton* B) { Click(Form, B->Left() + 5, B->Top() + 5); };

  click(b[0]);
  EXPECT_TRUE(b[0]->Down());
  EXPECT_EQ(clicks.DownAtClick, std::vector<bool>{true}) << "Down already set when OnClick runs";
  click(b[1]);
  EXPECT_FALSE(b[0]->Down());
  EXPECT_TRUE(b[1]->Down());
  click(b[1]);
  EXPECT_TRUE(b[1]->Down()) << "the last one down stays down without AllowAllUp";
  // AllowAllUp is set on the whole group, after which a click on the button that is down may
  // release it.
  for (TSpeedButton* x : b) x->SetAllowAllUp(true);
  click(b[1]);
  EXPECT_FALSE(b[1]->Down());
  b[2]->SetDown(true);
  b[0]->SetDown(true);
  EXPECT_FALSE(b[2]->Down());
  loose->SetDown(true);
  EXPECT_FALSE(loose->Down()) << "group 0 never stays down";
  click(loose);
  EXPECT_FALSE(loose->Down());

  // A press dragged off the button and released there clicks nothing.
  const int before = clicks.N;
  // b[0] is down from the SetDown above. Leaving it with the mouse held must clear Pressed, and
  // the release outside must neither call OnClick nor toggle Down.
  SendMouse(Form, QEvent::MouseButtonPress, b[0]->Left() + 5, 15);
  SendMouse(Form, QEvent::MouseMove, 200, 200);
  EXPECT_FALSE(b[0]->Pressed());
  SendMouse(Form, QEvent::MouseButtonRelease, 200, 200);
  EXPECT_EQ(clicks.N, before);
  EXPECT_TRUE(b[0]->Down());

  // The glyph's key colour is transparent; a disabled button greys its glyph.
  TBitmap* glyph = MakeGlyph();
  b[2]->SetGlyph(glyph);
  b[2]->SetEnabled(false);
  Application->DrainMessages();
  TBitmap* shot = TBitmap::Create();
  shot->SetPixelFormat(pf24bit);
  shot->SetSize(Form->ClientWidth(), Form->ClientHeight());
  Form->PaintTo(shot->Canvas(), 0, 0);
  const TPoint g{b[2]->Left() + 3, b[2]->Top() + 3}; // the glyph's top left (16x16 centred in 23x22)
  EXPECT_EQ(shot->Canvas()->Pixel(g.X + 1, g.Y + 1), ColorToRGB(clBtnFace)) << "key pixel shows the face";
  // Glyph pixel (8, 5) lies inside the navy square and off the red diagonal, so it is plain RGB(0,
  // 0, 128) when enabled. Equal red, green and blue here can therefore only come from the disabled
  // drawing.
  const TColor grey = shot->Canvas()->Pixel(g.X + 8, g.Y + 5);
  EXPECT_EQ(GetRValue(grey), GetBValue(grey)) << "greyed";
  EXPECT_EQ(GetRValue(grey), GetGValue(grey)) << "greyed";
  b[2]->SetEnabled(true);
  Application->DrainMessages();
  Form->PaintTo(shot->Canvas(), 0, 0);
  EXPECT_EQ(shot->Canvas()->Pixel(g.X + 8, g.Y + 5), RGB(0, 0, 128));
  shot->Free();
  glyph->Free();
}

TEST_F(BarsAndButtonsTest, ASplitterResizesItsNeighbourWithinTheMinimumSizes) {
  // One drag of a side control that starts 100 pixels wide or high. A left or top neighbour grows
  // by DX or DY, a right or bottom one shrinks by it: DX -50 on the right gives 150. With a
  // MinSize of 30 and AutoSnap on, -85 leaves 15 and is held at 30, while -86 leaves 14 and snaps
  // to 0. The far limit is 320 - 3 - 30 = 287, which keeps the splitter and MinSize for the client
  // panel.
  struct Case {
    const char* Name;
    TAlign Align;
    int DX, DY;
    TResizeStyle Style;
    int Expected;
    bool AutoSnap = true;
  } cases[] = {
      {"left, wider", alLeft, 40, 0, rsUpdate, 140},
      {"left, narrower", alLeft, -30, 0, rsPattern, 70},
      {"left, not under MinSize", alLeft, -200, 0, rsUpdate, 30, false},
      {"left, snapped shut below half of MinSize", alLeft, -200, 0, rsUpdate, 0},
      {"left, snapped shut at 14", alLeft, -86, 0, rsPattern, 0},
      {"left, held at MinSize from 15", alLeft, -85, 0, rsUpdate, 30},
      {"left, leaves MinSize to the client", alLeft, 400, 0, rsUpdate, 320 - 3 - 30},
      {"right, dragged left widens", alRight, -50, 0, rsUpdate, 150},
      {"right, snapped shut", alRight, 95, 0, rsUpdate, 0},
      {"top, down", alTop, 0, 25, rsUpdate, 125},
      {"bottom, up", alBottom, 0, -20, rsPattern, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The three controls have no owner and are freed at the end of each pass, so the next case
    // starts on an empty form.
    auto* side = TPanel::Create(nullptr);
    const bool across = c.Align == alLeft || c.Align == alRight;
    if (across) side->SetWidth(100);
    else side->SetHeight(100);
    side->SetAlign(c.Align);
    side->SetParent(Form);
    auto* split = TSplitter::Create(nullptr);
    // A horizontal splitter needs its thickness set as Height; the vertical ones use their default
    // width, which the expected 287 takes to be 3.
    if (!across) split->SetHeight(3);
    split->SetAlign(c.Align);
    // Behind the side control in the align order.
    if (c.Align == alLeft) split->SetLeft(200);
    // For right and bottom alignment the order runs from the far edge inwards, so being behind the
    // side control means a smaller coordinate.
    if (c.Align == alRight) split->SetLeft(0);
    if (c.Align == alTop) split->SetTop(200);
    if (c.Align == alBottom) split->SetTop(0);
    split->SetResizeStyle(c.Style);
    split->SetAutoSnap(c.AutoSnap);
    split->SetParent(Form);
    auto* rest = TPanel::Create(nullptr);
    rest->SetAlign(alClient);
    rest->SetParent(Form);
    TButtonClickCounter moved;
    split->OnMoved = moved.Event();
    Application->DrainMessages();
    // The splitter finds its neighbour from the layout, so this holds only once the alignment has
    // settled; the drag would mean nothing with another neighbour.
    ASSERT_EQ(split->ResizeControl(), side);
    const TPoint at{split->Left() + 1, split->Top() + 1};
    SendMouse(Form, QEvent::MouseButtonPress, at.X, at.Y);
    // Stopping halfway tells the styles apart: rsUpdate has already resized the neighbour, while
    // rsPattern leaves it at 100 until the release.
    SendMouse(Form, QEvent::MouseMove, at.X + c.DX / 2, at.Y + c.DY / 2);
    if (c.Style == rsUpdate) EXPECT_NE(across ? side->Width() : side->Height(), 100) << "live";
    else EXPECT_EQ(across ? side->Width() : side->Height(), 100) << "on release only";
    SendMouse(Form, QEvent::MouseMove, at.X + c.DX, at.Y + c.DY);
    SendMouse(Form, QEvent::MouseButtonRelease, at.X + c.DX, at.Y + c.DY);
    EXPECT_EQ(across ? side->Width() : side->Height(), c.Expected);
    EXPECT_GE(moved.N, 1);
    rest->Free();
    split->Free();
    side->Free();
  }
}

TEST_F(BarsAndButtonsTest, ASplitterSnapsItsNeighbourShutAndADragBackReopensIt) {
  auto* side = TPanel::Create(Form);
  side->SetWidth(100);
  side->SetAlign(alLeft);
  side->SetParent(Form);
  auto* split = TSplitter::Create(Form);
  split->SetLeft(200);
  split->SetResizeStyle(rsUpdate);
  split->SetParent(Form);
  auto* rest = TPanel::Create(Form);
  rest->SetAlign(alClient);
  rest->SetParent(Form);
  Application->DrainMessages();
  auto drag = [&](int ADX) {
    // Read afresh for each drag, since the previous one has moved the splitter.
    const TPoint at{split->Left() + 1, split->Top() + 1};
    SendMouse(Form, QEvent::MouseButtonPress, at.X, at.Y);
    SendMouse(Form, QEvent::MouseMove, at.X + ADX, at.Y);
    SendMouse(Form, QEvent::MouseButtonRelease, at.X + ADX, at.Y);
  };
  // 100 - 95 leaves 5, under half of MinSize, so the panel snaps to width 0. It stays Visible,
  // which lets the splitter still find it and widen it again from 0 to 60.
  drag(-95);
  EXPECT_EQ(side->Width(), 0);
  EXPECT_TRUE(side->Visible());
  EXPECT_EQ(split->Left(), 0) << "the splitter follows to the edge";
  ASSERT_EQ(split->ResizeControl(), side) << "still the neighbour it resizes";
  drag(60);
  EXPECT_EQ(side->Width(), 60);
}

TEST_F(BarsAndButtonsTest, AnUpDownStepsItsEditWithinItsRange) {
  auto* edit = TEdit::Create(Form);
  edit->SetBounds(10, 10, 80, 21);
  edit->SetParent(Form);
  auto* ud = TUpDown::Create(Form);
  // No SetParent is needed: associating takes over the edit's parent. The up-down's width is cut
  // from the edit, so the two together still span the original 80 pixels.
  ud->SetAssociate(edit);
  EXPECT_EQ(ud->Parent(), Form);
  EXPECT_EQ(ud->Left(), edit->Left() + edit->Width()) << "against the edit's right edge";
  EXPECT_EQ(edit->Width() + ud->Width(), 80);
  ud->SetMin(-2);
  ud->SetMax(3);
  Application->DrainMessages();
  // The clicks go to the up-down itself: near its top edge steps up, near its bottom edge steps
  // down.
  auto up = [&] { Click(ud, 5, 3); };
  auto down = [&] { Click(ud, 5, ud->Height() - 3); };
  for (int i = 0; i < 5; ++i) up();
  EXPECT_EQ(ud->Position(), 3);
  EXPECT_EQ(edit->Text(), "3");
  // Nine steps down from 3 would reach -6, so the position has to stop at Min, -2. With Wrap on,
  // one more step goes round to Max.
  for (int i = 0; i < 9; ++i) down();
  EXPECT_EQ(ud->Position(), -2);
  ud->SetWrap(true);
  down();
  EXPECT_EQ(ud->Position(), 3);
  // A number typed into the edit is where the next step starts; other text keeps the position.
  edit->SetText("0");
  up();
  EXPECT_EQ(ud->Position(), 1);
  edit->SetText("abc");
  up();
  EXPECT_EQ(ud->Position(), 2);
  // Vetoes each change through AAllow and counts how often it was asked; a refused step must leave
  // the position at 2.
  struct TRefuse {
    int Asked = 0;
    void Changing(TObject*, bool& AAllow) {
      ++Asked;
      AAllow = false;
    }
  } refuse;
  ud->OnChanging = TUDChangingEvent(&refuse, &TRefuse::Changing);
  up();
  EXPECT_EQ(refuse.Asked, 1);
  EXPECT_EQ(ud->Position(), 2);
  // Cleared so that the last step below is not refused as well.
  ud->OnChanging = nullptr;
  // The edit freed first: the up-down forgets it.
  edit->Free();
  EXPECT_EQ(ud->Associate(), nullptr);
  // Steps from 2 to 3 without an edit, so stepping must not depend on Associate being set.
  up();
  EXPECT_EQ(ud->Position(), 3);
}

TEST_F(BarsAndButtonsTest, ASpinEditKeepsItsValueInsideItsBoundsAndAcrossItsWindow) {
  auto* spin = TSpinEdit::Create(Form);
  spin->SetBounds(10, 10, 80, 22);
  TButtonClickCounter changes;
  spin->OnChange = changes.Event();
  spin->SetValue(-1000000);
  EXPECT_EQ(spin->Value(), -1000000) << "0 and 0: unbounded";
  spin->SetParent(Form);
  Application->DrainMessages();
  // Max is still 0 here, so the bounds become -5 to 0 and -1000000 is pulled up to -5. Raising Max
  // to 20 afterwards leaves that value alone.
  spin->SetMinValue(-5);
  spin->SetMaxValue(20);
  EXPECT_EQ(spin->Value(), -5);
  spin->SetValue(99);
  EXPECT_EQ(spin->Value(), 20);
  spin->SetIncrement(4);
  auto* box = static_cast<QSpinBox*>(spin->Inner());
  ASSERT_TRUE(box);
  // Steps the inner Qt widget as a user would, which checks that Increment reached it and that its
  // change comes back to Value: 20 - 4 = 16.
  box->stepDown();
  EXPECT_EQ(spin->Value(), 16);
  const int n = changes.N;
  // The value has moved four times by now (-1000000, -5, 20, 16); the test asks for at least three
  // reports.
  EXPECT_GE(n, 3);
  spin->DestroyHandle();
  EXPECT_EQ(spin->Value(), 16);
  // The window is built anew from the value kept by the control. Inner() has to be asked again
  // afterwards, as the earlier box pointer belongs to the destroyed window.
  spin->HandleNeeded();
  EXPECT_EQ(static_cast<QSpinBox*>(spin->Inner())->value(), 16);
  EXPECT_EQ(changes.N, n) << "a new window is no change";
}

// A progress bar keeps Min <= Position <= Max as a track bar does, and its
// window shows that Position: a range changed under the position moves the
// position in, also in the order a stored form sets them (Max, Min,
// Position). Position stayed outside the range, and the window, given a
// value outside its range, showed another.
TEST_F(BarsAndButtonsTest, AProgressBarKeepsItsPositionInsideItsRange) {
  // Change runs on a bar at position 80, and the other fields are the range and position expected
  // afterwards. It is a plain function pointer, so the lambdas cannot capture anything.
  struct TCase {
    const char* Name;
    void (*Change)(TProgressBar*);
    int32_t Min, Max, Position;
  };
  const TCase cases[] = {
      {"Max cut below the position", [](TProgressBar* P) { P->SetMax(50); }, 0, 50, 50},
      {"Min raised above the position", [](TProgressBar* P) { P->SetMin(90); }, 90, 100, 90},
      {"Min raised above Max", [](TProgressBar* P) { P->SetMin(150); }, 150, 150, 150},
      {"a stored negative range without a position",
       [](TProgressBar* P) {
         // Max goes below the current Min of 0 before Min follows, so the range is briefly the
         // wrong way round. The position then ends at -10, the bound nearest to 80.
         P->SetMax(-10);
         P->SetMin(-50);
       },
       -50, -10, -10},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* bar = TProgressBar::Create(Form);
    bar->SetParent(Form);
    bar->SetPosition(80);
    c.Change(bar);
    EXPECT_EQ(bar->Min(), c.Min);
    EXPECT_EQ(bar->Max(), c.Max);
    EXPECT_EQ(bar->Position(), c.Position);
    auto* shown = static_cast<QProgressBar*>(bar->Inner());
    ASSERT_NE(shown, nullptr);
    // Reads the Qt widget itself, because QProgressBar ignores a value outside its range and could
    // go on showing an older one.
    EXPECT_EQ(shown->value(), c.Position) << "as the window shows it";
    bar->Free();
  }
}

TEST_F(BarsAndButtonsTest, StatusPanelsAndImagePlacement) {
  auto* bar = TStatusBar::Create(Form);
  bar->SetParent(Form);
  bar->Panels()->Add()->SetWidth(70);
  bar->Panels()->Add()->SetWidth(40);
  bar->Panels()->Add()->SetWidth(10);
  EXPECT_EQ(bar->Top(), Form->ClientHeight() - 19);
  EXPECT_EQ(bar->PanelRect(0), (TRect{0, 0, 70, 19}));
  EXPECT_EQ(bar->PanelRect(1), (TRect{70, 0, 110, 19}));
  EXPECT_EQ(bar->PanelRect(2), (TRect{110, 0, 320, 19})) << "the last reaches the right edge";
  EXPECT_THROW(bar->Panels()->Items(3), EListError);
  // Panel 1 becomes the last one, so its right edge moves from 110 to 320.
  bar->Panels()->Delete(2);
  EXPECT_EQ(bar->PanelRect(1), (TRect{70, 0, 320, 19}));

  auto* image = TImage::Create(Form);
  image->SetBounds(0, 0, 100, 100);
  TBitmap* wide = TBitmap::Create();
  wide->SetSize(200, 100);
  TBitmap* small = TBitmap::Create();
  small->SetSize(20, 10);
  // Each picture is placed in a 100x100 image. Proportional halves the 200x100 one to 100x50, and
  // Center then moves it down by (100 - 50) / 2 = 25. The 20x10 one is enlarged, five times to
  // 100x50, only when Stretch is set too. Without either flag the rectangle keeps the picture's
  // size, even beyond the image.
  struct Case {
    TBitmap* Picture;
    bool Stretch, Proportional, Center;
    TRect Expected;
  } cases[] = {
      {wide, false, false, false, {0, 0, 200, 100}}, {wide, true, false, false, {0, 0, 100, 100}},
      {wide, false, true, false, {0, 0, 100, 50}},   {wide, false, true, true, {0, 25, 100, 75}},
      {small, false, true, false, {0, 0, 20, 10}},   {small, true, true, false, {0, 0, 100, 50}},
      {small, false, false, true, {40, 45, 60, 55}},
  };
  for (const Case& c : cases) {
    image->Picture()->SetBitmap(c.Picture);
    // All three flags are set in every pass, since the same image is reused and would otherwise
    // keep those of the previous case.
    image->SetStretch(c.Stretch);
    image->SetProportional(c.Proportional);
    image->SetCenter(c.Center);
    EXPECT_EQ(image->DestRect(), c.Expected) << c.Picture->Width() << " " << c.Stretch << c.Proportional << c.Center;
  }
  small->Free();
  wide->Free();
}

} // namespace
} // namespace Korvane
