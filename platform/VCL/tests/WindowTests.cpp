// The caret the layer draws, hit tests that let the mouse through, the
// cursor a window sets for the control under the mouse, control queries and
// the screen's input method list.
#include <QImage>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Korvane.VCLTypes.h"
#include "VCLTestSupport.h"
#include "Vcl.Forms.h"
#include "Vcl.Widget.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// A white windowed control that logs presses and what its window procedure
// sees of WM_SETCURSOR; it can let the mouse through, and set its own cursor.
class TPane : public TCustomControl {
  KV_CLASS_INLINE(TPane, TCustomControl)
public:
  using TCustomControl::TCustomControl;
  std::vector<std::string>* Log = nullptr;
  bool SeeThrough = false;
  TCursor OwnCursor = crDefault; // crDefault: the inherited handling
  TMessage LastSetCursor;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clWhite);
    Canvas()->FillRect(ClientRect());
  }
  void MouseDown(TMouseButton, TShiftState, int32_t X, int32_t Y) override {
    if (Log) Log->push_back(Name() + " down " + std::to_string(X) + "," + std::to_string(Y));
  }
  void WMNCHitTest(TMessage& M) override {
    if (SeeThrough)
      M.Result = HTTRANSPARENT;
    else
      TCustomControl::WMNCHitTest(M);
  }
  void WMSetCursor(TMessage& M) override {
    LastSetCursor = M;
    if (OwnCursor == crDefault) {
      TCustomControl::WMSetCursor(M);
      return;
    }
    Widget()->setCursor(VCLDetail::CursorShapeOf(OwnCursor));
    M.Result = 1;
  }
};

// A graphic control whose left half is not there for the mouse.
class THalf : public TGraphicControl {
  KV_CLASS_INLINE(THalf, TGraphicControl)
public:
  using TGraphicControl::TGraphicControl;
  std::vector<std::string>* Log = nullptr;

protected:
  void Paint() override {}
  void MouseDown(TMouseButton, TShiftState, int32_t X, int32_t Y) override {
    if (Log) Log->push_back(Name() + " down " + std::to_string(X) + "," + std::to_string(Y));
  }
  void WndProc(TMessage& M) override {
    if (M.Msg == CM_HITTEST && GET_X_LPARAM(M.LParam) < Width() / 2) {
      M.Result = HTNOWHERE;
      return;
    }
    TGraphicControl::WndProc(M);
  }
};

template <class T> T* Make(TWinControl* AParent, const char* AName, TRect ABounds) {
  T* c = T::Create(AParent->Owner() ? AParent->Owner() : AParent);
  c->SetName(AName);
  c->SetBounds(ABounds.Left, ABounds.Top, ABounds.Width(), ABounds.Height());
  c->SetParent(AParent);
  return c;
}

using WindowTest = FormTest;

// ---------------------------------------------------------------------------
// Hit tests.

TEST_F(WindowTest, HitTestsLetTheMouseThroughToWhatIsBeneath) {
  std::vector<std::string> log;
  auto* outer = Make<TPane>(Form, "outer", {10, 10, 210, 160});
  auto* inner = Make<TPane>(outer, "inner", {20, 30, 120, 90});
  auto* half = Make<THalf>(outer, "half", {130, 10, 190, 50});
  outer->Log = inner->Log = half->Log = &log;
  Application->DrainMessages();
  struct TCase {
    bool SeeThrough;
    TWinControl* Target;
    int X, Y;
    const char* Expected;
  } cases[] = {
      {false, inner, 5, 6, "inner down 5,6"},
      {true, inner, 5, 6, "outer down 25,36"}, // through the window, in its parent's coordinates
      {false, outer, 170, 20, "half down 40,10"},
      {false, outer, 140, 20, "outer down 140,20"}, // the graphic control's left half is not there
  };
  for (const TCase& c : cases) {
    log.clear();
    inner->SeeThrough = c.SeeThrough;
    Click(c.Target, c.X, c.Y);
    Application->DrainMessages();
    EXPECT_EQ(log, std::vector<std::string>{c.Expected}) << c.Expected;
  }
}

// ---------------------------------------------------------------------------
// Cursors.

TEST_F(WindowTest, TheWindowSetsTheCursorOfTheControlUnderTheMouse) {
  auto* pane = Make<TPane>(Form, "pane", {10, 10, 210, 160});
  auto* half = Make<THalf>(pane, "half", {100, 10, 160, 50});
  half->SetCursor(crHandPoint);
  Application->DrainMessages();
  struct TCase {
    TCursor PaneCursor, OwnCursor;
    int X, Y;
    Qt::CursorShape Expected;
  } cases[] = {
      {crDefault, crDefault, 5, 5, Qt::ArrowCursor},
      {crDefault, crDefault, 140, 20, Qt::PointingHandCursor}, // over the graphic child
      {crSizeWE, crDefault, 5, 5, Qt::SizeHorCursor},
      {crSizeWE, crDefault, 140, 20, Qt::PointingHandCursor},
      {crSizeWE, crDefault, 120, 20, Qt::SizeHorCursor}, // the child's see-through half
      {crDefault, crSizeNS, 140, 20, Qt::SizeVerCursor}, // a handler that answers on its own
  };
  for (const TCase& c : cases) {
    pane->SetCursor(c.PaneCursor);
    pane->OwnCursor = c.OwnCursor;
    SendMouse(pane, QEvent::MouseMove, c.X, c.Y, Qt::NoButton);
    EXPECT_EQ(pane->Widget()->cursor().shape(), c.Expected) << c.X << "," << c.Y;
    // The platform's message: the window's handle, HTCLIENT and the mouse message.
    EXPECT_EQ(pane->LastSetCursor.Msg, UINT(WM_SETCURSOR));
    EXPECT_EQ(pane->LastSetCursor.WParam, WPARAM(pane->Handle()));
    EXPECT_EQ(LOWORD(uintptr_t(pane->LastSetCursor.LParam)), HTCLIENT);
    EXPECT_EQ(HIWORD(uintptr_t(pane->LastSetCursor.LParam)), WM_MOUSEMOVE);
  }
}

// ---------------------------------------------------------------------------
// The caret.

int CaretPixels(TWinControl* AControl) {
  const QImage shot = AControl->Widget()->grab().toImage();
  int dark = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 64;
  return dark;
}

bool CaretAt(TWinControl* AControl, int X, int Y, int W, int H) {
  const QImage shot = AControl->Widget()->grab().toImage();
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const bool in = x >= X && x < X + W && y >= Y && y < Y + H;
      if ((qGray(shot.pixel(x, y)) < 64) != in) return false;
    }
  return true;
}

TEST_F(WindowTest, CaretShowsHidesMovesAndGoesWithItsWindow) {
  auto* pane = Make<TPane>(Form, "pane", {10, 10, 110, 60});
  Application->DrainMessages();
  const uint32_t blink = GetCaretBlinkTime();
  ASSERT_TRUE(SetCaretBlinkTime(INFINITE));
  const HWND h = pane->Handle();
  ASSERT_TRUE(CreateCaret(h, 0, 2, 10));
  EXPECT_TRUE(SetCaretPos(5, 4));
  EXPECT_EQ(CaretPixels(pane), 0) << "created hidden";
  EXPECT_TRUE(ShowCaret(h));
  EXPECT_TRUE(CaretAt(pane, 5, 4, 2, 10));
  // Hides count: two hides need two shows.
  HideCaret(h);
  HideCaret(0);
  ShowCaret(h);
  EXPECT_EQ(CaretPixels(pane), 0);
  ShowCaret(h);
  EXPECT_TRUE(CaretAt(pane, 5, 4, 2, 10));
  EXPECT_TRUE(ShowCaret(h)) << "extra shows are harmless";
  HideCaret(h);
  EXPECT_EQ(CaretPixels(pane), 0) << "and do not pile up";
  ShowCaret(h);
  SetCaretPos(50, 20);
  EXPECT_TRUE(CaretAt(pane, 50, 20, 2, 10));
  TPoint pos{};
  EXPECT_TRUE(GetCaretPos(&pos));
  EXPECT_EQ(pos, (TPoint{50, 20}));
  // The control's own pixels are not touched.
  pane->Repaint();
  EXPECT_TRUE(CaretAt(pane, 50, 20, 2, 10));
  // Another window cannot show or hide it; other threads cannot reach it.
  EXPECT_FALSE(HideCaret(Form->Handle()));
  bool fromWorker = true;
  std::thread([&] { fromWorker = ShowCaret(h) || SetCaretPos(1, 1) || CreateCaret(h, 0, 1, 1); }).join();
  EXPECT_FALSE(fromWorker);

  // Blinking turns it off and on again.
  ASSERT_TRUE(SetCaretBlinkTime(20));
  EXPECT_TRUE(PumpUntil([&] { return CaretPixels(pane) == 0; }, 3.0));
  EXPECT_TRUE(PumpUntil([&] { return CaretPixels(pane) == 20; }, 3.0));
  SetCaretBlinkTime(INFINITE);

  EXPECT_TRUE(DestroyCaret());
  EXPECT_FALSE(ShowCaret(h));
  EXPECT_EQ(CaretPixels(pane), 0);
  // A caret goes with its window.
  ASSERT_TRUE(CreateCaret(h, 0, 3, 3));
  ShowCaret(h);
  pane->DestroyHandle();
  EXPECT_FALSE(GetCaretPos(&pos));
  EXPECT_FALSE(ShowCaret(0));
  EXPECT_NE(pane->Handle(), h) << "a new window, without the caret";
  Application->DrainMessages();
  EXPECT_EQ(CaretPixels(pane), 0);
  SetCaretBlinkTime(blink);
}

// ---------------------------------------------------------------------------
// Control queries.

template <class T> std::string Walk(TWinControl* ARoot, bool AReverse, bool ARecursive) {
  std::string res;
  TWinControlHelper::QueryControls<T>(ARoot, AReverse, ARecursive)->ForEach([&](T* const& AItem) {
    res += (res.empty() ? "" : " ") + AItem->Name();
  });
  return res;
}

TEST_F(WindowTest, ControlQueriesWalkChildrenOfWindowsOnly) {
  auto* panel = Make<TPane>(Form, "P", {0, 0, 200, 200});
  auto* a = Make<TPane>(panel, "A", {0, 0, 50, 50});
  Make<THalf>(a, "A1", {0, 0, 10, 10});
  Make<TPane>(a, "A2", {10, 0, 20, 10});
  Make<THalf>(panel, "B", {60, 0, 100, 50});
  struct TCase {
    bool Reverse, Recursive;
    const char* Panes;
    const char* All;
  } cases[] = {
      {false, false, "A", "A B"},
      {true, false, "A", "B A"},
      {false, true, "A2 A", "A1 A2 A B"},
      {true, true, "A2 A", "B A2 A1 A"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Walk<TPane>(panel, c.Reverse, c.Recursive), c.Panes);
    EXPECT_EQ(Walk<TControl>(panel, c.Reverse, c.Recursive), c.All);
  }
  EXPECT_EQ(Walk<TGraphicControl>(Form, false, true), "A1 B");
  EXPECT_EQ(TWinControlHelper::QueryControls<TControl>(panel, false, true)->Skip(0)->GetCount(), 4);
  // Each walk sees the controls as they are when it starts.
  auto query = TWinControlHelper::QueryControls<THalf>(panel, false, false);
  EXPECT_EQ(query->Skip(0)->GetCount(), 1);
  Make<THalf>(panel, "C", {100, 0, 110, 10});
  EXPECT_EQ(query->Skip(0)->GetCount(), 2);
}

TEST(Screen, HasNoInputMethodEditors) {
  ASSERT_NE(Screen->Imes(), nullptr);
  EXPECT_EQ(Screen->Imes()->Count(), 0);
  EXPECT_EQ(Screen->DefaultIme(), "");
}

} // namespace
} // namespace Korvane
