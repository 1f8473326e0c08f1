// Forms built in code: the sample form against its golden image, modal
// forms and closing.
#include <QImage>
#include <QWidget>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Korvane.MainThread.h"
#include "Korvane.Threads.h"
#include "System.SysUtils.h"
#include "GoldenImageTestSupport.h"
#include "VCLTestSupport.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// A custom control drawing through Canvexa over its canvas.
class TGauge : public TCustomControl {
  KV_CLASS_INLINE(TGauge, TCustomControl)
public:
  using TCustomControl::TCustomControl;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clWhite);
    Canvas()->FillRect(ClientRect());
    TCXGraphics* g = Canvas()->Graphics();
    const TCXGraphicsState s = g->Save();
    g->SetSmoothingMode(SmoothingModeAntiAlias);
    TCXLinearGradientBrush brush(TCXRectF{5, 5, 90, 90}, 0xFF2060C0, 0xFFF0C020, LinearGradientModeVertical);
    g->FillEllipse(brush, 5, 5, 90, 90);
    TCXPen pen(0xFF000000, 3);
    g->DrawArc(pen, 15, 15, 70, 70, 135, 270);
    g->Restore(s);
    Canvas()->Font()->SetHeight(-13);
    Canvas()->Font()->SetStyle({fsBold});
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->TextOut(30, 40, "42 %");
  }
};

// A graphic control: GDI shapes and rotated text.
class TSign : public TGraphicControl {
  KV_CLASS_INLINE(TSign, TGraphicControl)
public:
  using TGraphicControl::TGraphicControl;

protected:
  void Paint() override {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(clYellow);
    c->Pen()->SetColor(clMaroon);
    c->Rectangle(0, 0, Width(), Height());
    c->Brush()->SetColor(clLime);
    c->Ellipse(10, 10, 50, 40);
    c->Pen()->SetColor(clNavy);
    c->MoveTo(5, Height() - 5);
    c->LineTo(Width() - 5, 5);
    c->Font()->SetHeight(-11);
    c->Font()->SetOrientation(900);
    c->Brush()->SetStyle(bsClear);
    c->TextOut(Width() - 20, Height() - 8, "Rotated");
  }
};

// A panel-like windowed control that shows its colour and a frame.
class TBox : public TCustomControl {
  KV_CLASS_INLINE(TBox, TCustomControl)
public:
  using TCustomControl::TCustomControl;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clBtnShadow);
    Canvas()->FrameRect(ClientRect());
  }
};

class TPicturePane : public TCustomControl {
  KV_CLASS_INLINE(TPicturePane, TCustomControl)
public:
  using TCustomControl::TCustomControl;
  TBitmap* Picture = nullptr;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clWhite);
    Canvas()->FillRect(ClientRect());
    // A checker board shows where the bitmap's alpha lets it through.
    Canvas()->Brush()->SetColor(clSilver);
    for (int y = 0; y < Height(); y += 8)
      for (int x = (y / 8 % 2) * 8; x < Width(); x += 16) Canvas()->FillRect({x, y, x + 8, y + 8});
    Canvas()->Draw(4, 4, Picture);
    Canvas()->StretchDraw({40, 4, 120, 60}, Picture);
  }
};

TBitmap* AlphaBitmap() {
  auto* b = TBitmap::Create(32, 32);
  b->SetPixelFormat(pf32bit);
  for (int y = 0; y < 32; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int x = 0; x < 32; ++x) {
      row[x * 4 + 0] = uint8_t(x * 8);       // blue across
      row[x * 4 + 1] = 0;                    // green
      row[x * 4 + 2] = uint8_t(255 - y * 8); // red down
      row[x * 4 + 3] = uint8_t(y * 8 + 7);   // more opaque downwards
    }
  }
  return b;
}

TForm* SampleForm(TBitmap* APicture) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 320, 240);
  form->SetColor(clBtnFace);
  auto* gauge = TGauge::Create(form);
  gauge->SetBounds(10, 10, 100, 100);
  gauge->SetParent(form);
  auto* sign = TSign::Create(form);
  sign->SetBounds(120, 10, 80, 100);
  sign->SetParent(form);
  auto* outer = TBox::Create(form);
  outer->SetBounds(210, 10, 100, 100);
  outer->SetColor(clSkyBlue);
  outer->SetParent(form);
  auto* inner = TBox::Create(form);
  inner->SetBounds(20, 20, 60, 60);
  inner->SetColor(clCream);
  inner->SetParent(outer);
  auto* innerSign = TSign::Create(form);
  innerSign->SetBounds(5, 5, 50, 50);
  innerSign->SetParent(inner);
  auto* pane = TPicturePane::Create(form);
  pane->Picture = APicture;
  pane->SetBounds(10, 120, 300, 110);
  pane->SetParent(form);
  return form;
}

TEST(SampleForm, MatchesItsGoldenImage) {
  TBitmap* picture = AlphaBitmap();
  TForm* form = SampleForm(picture);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed(); }));
  Application->DrainMessages();
  const QImage shot = form->Widget()->grab().toImage();
  form->Free();
  picture->Free();
  EXPECT_TRUE(KVTest::MatchesGoldenPng(shot, KV_FIXTURES, "sample-form.png"));
}

// ---------------------------------------------------------------------------

class ResultPoster : public TForm {
  KV_CLASS_INLINE(ResultPoster, TForm)
public:
  using TForm::TForm;
  bool* Destroyed = nullptr;
  std::vector<std::string> Log;
  TCloseAction Action = caHide;
  ~ResultPoster() override {
    if (Destroyed) *Destroyed = true;
  }

protected:
  void DefaultHandler(TMessage& M) override {
    if (M.Msg == WM_APP + 20) SetModalResult(TModalResult(M.WParam));
  }
  void DoShow() override { Log.push_back("show"); }
  void DoHide() override { Log.push_back("hide"); }
  void DoClose(TCloseAction& A) override {
    Log.push_back("close");
    A = Action;
  }
};

TEST(ModalForms, ResultSetByAPostedMessageEndsTheModalLoop) {
  auto* form = ResultPoster::Create(nullptr);
  form->SetBounds(20, 20, 200, 100);
  ASSERT_TRUE(PostMessage(form->Handle(), WM_APP + 20, mrOk, 0));
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(form->Log, (std::vector<std::string>{"show", "close", "hide"}));
  // Again, with the result posted from a worker while the loop waits.
  std::thread worker([h = form->Handle(), loop = KVThreadId()] {
    KVWaitUntil([&] { return SleepsWaitingForEvents(loop); });
    PostMessage(h, WM_APP + 20, mrCancel, 0);
  });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  worker.join();
  form->Free();
}

TEST(ModalForms, CloseWithCaFreeFreesTheFormAfterOnClose) {
  bool destroyed = false;
  auto* form = ResultPoster::Create(nullptr);
  form->Destroyed = &destroyed;
  form->Action = caFree;
  form->SetBounds(20, 20, 200, 100);
  form->Show();
  form->Close();
  // Not inside the handler that asked: after the queued messages.
  EXPECT_FALSE(destroyed);
  Application->DrainMessages();
  EXPECT_TRUE(destroyed);
}

TEST(ModalForms, ClosingTheMainFormTerminatesRun) {
  auto* form = TForm::Create(nullptr);
  form->SetBounds(0, 0, 100, 100);
  Application->SetMainForm(form);
  MainThreadExecute(nullptr, true, [form] { form->Close(); });
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(form->Visible());
  form->Free();
  EXPECT_EQ(Application->MainForm(), nullptr);
  Application->Initialize(); // leaves the terminated state for the next tests
}

// A thread whose loop raises: the thread base reports the failure and ends.
class TFailingThread : public TBasicThread {
  KV_CLASS_INLINE(TFailingThread, TBasicThread)
public:
  using TBasicThread::TBasicThread;

protected:
  void ExecuteLoop() override { throw Exception("The device failed"); }
};

// While Run's loop runs, an exception raised in a thread's loop (where no
// caller can take it; the standard error got it, so the user saw nothing)
// reaches the application's error display, on the main thread: once while the
// same report waits to be shown, again once it was shown. Outside the loop
// the display is not used.
TEST(ModalForms, AnExceptionInAThreadsLoopIsShownOnTheMainThreadWhileRunRuns) {
  std::vector<String> shown;
  bool offMain = false;
  TApplication::TShowExceptionHook previous = Application->SetShowExceptionHook([&](Exception& AError) {
    shown.push_back(AError.Message());
    offMain = offMain || !IsMainThread();
  });
  const auto fail = [] {
    Ref<TFailingThread> thread = TFailingThread::Create(String("Failing"));
    thread->WaitFor();
  };
  auto* form = TForm::Create(nullptr);
  form->SetBounds(0, 0, 100, 100);
  Application->SetMainForm(form);
  MainThreadExecute(nullptr, true, [&] {
    for (int i = 0; i < 3; ++i) fail(); // before the main thread shows any
    MainThreadExecute(nullptr, true, [&] {
      fail(); // after the first was shown
      MainThreadExecute(nullptr, true, [form] { form->Close(); });
    });
  });
  Application->Run();
  EXPECT_EQ(shown, (std::vector<String>{"The device failed", "The device failed"}));
  EXPECT_FALSE(offMain);
  fail();
  Application->DrainMessages();
  EXPECT_EQ(shown.size(), 2u) << "outside the loop";
  form->Free();
  Application->Initialize(); // leaves the terminated state for the next tests
  Application->SetShowExceptionHook(previous);
}

} // namespace
} // namespace Korvane

namespace Korvane {
namespace {

TEST(FormLayout, AlignedChildrenFillTheClientAreaInThePlatformsOrder) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(0, 0, 300, 200);
  auto make = [&](TAlign A, int W, int H) {
    auto* c = TFrame::Create(form);
    c->SetBounds(0, 0, W, H);
    c->SetParent(form);
    c->SetAlign(A);
    return c;
  };
  TFrame* client = make(alClient, 10, 10);
  TFrame* top = make(alTop, 10, 30);
  TFrame* left = make(alLeft, 40, 10);
  TFrame* bottom = make(alBottom, 10, 20);
  EXPECT_EQ(top->BoundsRect(), (TRect{0, 0, 300, 30}));
  EXPECT_EQ(bottom->BoundsRect(), (TRect{0, 180, 300, 200}));
  EXPECT_EQ(left->BoundsRect(), (TRect{0, 30, 40, 180}));
  EXPECT_EQ(client->BoundsRect(), (TRect{40, 30, 300, 180}));
  form->SetBounds(0, 0, 400, 250);
  EXPECT_EQ(client->BoundsRect(), (TRect{40, 30, 400, 230}));
  bottom->SetVisible(false);
  EXPECT_EQ(client->BoundsRect(), (TRect{40, 30, 400, 250}));
  form->Free();
}

// A panel that counts its layout passes.
class TCountingPanel : public TPanel {
  KV_CLASS_INLINE(TCountingPanel, TPanel)
public:
  using TPanel::TPanel;
  int Passes = 0;

protected:
  void AlignControls(TControl* AControl, TRect& ARect) override {
    ++Passes;
    TPanel::AlignControls(AControl, ARect);
  }
};

TEST(FormLayout, AlignmentHeldWhileChildrenComeAndGoLaysThemOutOnceAtTheEnd) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(0, 0, 300, 100);
  auto makePanel = [&] {
    auto* p = TCountingPanel::Create(form);
    p->SetBevelOuter(bvNone);
    p->SetParent(form);
    p->SetBounds(0, 0, 300, 40);
    return p;
  };
  auto addShapes = [&](TWinControl* AParent, std::vector<TShape*>& AShapes, int ACount) {
    for (int i = 0; i < ACount; ++i) {
      auto* s = TShape::Create(form);
      s->SetParent(AParent);
      s->SetBounds(int(AShapes.size()) * 12, 3, 12, 10);
      s->SetAlign(i % 3 == 2 ? alRight : alLeft);
      AShapes.push_back(s);
    }
  };
  auto freeShapes = [](std::vector<TShape*>& AShapes, size_t AKeep) {
    while (AShapes.size() > AKeep) {
      AShapes.back()->Free();
      AShapes.pop_back();
    }
  };
  TCountingPanel* reference = makePanel(); // laid out on every change
  TCountingPanel* held = makePanel();
  std::vector<TShape*> refShapes, heldShapes;
  auto expectSameLayout = [&](const char* AStep) {
    ASSERT_EQ(heldShapes.size(), refShapes.size()) << AStep;
    for (size_t i = 0; i < refShapes.size(); ++i)
      EXPECT_EQ(heldShapes[i]->BoundsRect(), refShapes[i]->BoundsRect()) << AStep << ", child " << i;
  };

  addShapes(reference, refShapes, 20);
  EXPECT_GT(reference->Passes, 20);
  held->Passes = 0;
  held->DisableAlign();
  held->DisableAlign(); // nested: only the last EnableAlign lays out
  EXPECT_TRUE(held->AlignDisabled());
  addShapes(held, heldShapes, 20);
  held->SetBounds(0, 0, 300, 40);
  EXPECT_EQ(held->Passes, 0);
  EXPECT_EQ(heldShapes[0]->BoundsRect(), (TRect{0, 3, 12, 13})) << "not laid out while held";
  held->EnableAlign();
  EXPECT_EQ(held->Passes, 0);
  EXPECT_TRUE(held->AlignDisabled());
  held->EnableAlign();
  EXPECT_FALSE(held->AlignDisabled());
  EXPECT_EQ(held->Passes, 1);
  expectSameLayout("grown");

  // Children freed and the panel resized while held.
  freeShapes(refShapes, 7);
  reference->SetBounds(0, 0, 250, 30);
  held->Passes = 0;
  held->DisableAlign();
  freeShapes(heldShapes, 7);
  held->SetBounds(0, 0, 250, 30);
  EXPECT_EQ(held->Passes, 0);
  held->EnableAlign();
  EXPECT_EQ(held->Passes, 1);
  expectSameLayout("shrunk");

  // Nothing asked for while held: no pass; an EnableAlign too many changes nothing.
  held->DisableAlign();
  held->EnableAlign();
  held->EnableAlign();
  EXPECT_EQ(held->Passes, 1);
  EXPECT_FALSE(held->AlignDisabled());
  heldShapes.back()->SetWidth(20);
  refShapes.back()->SetWidth(20);
  EXPECT_EQ(held->Passes, 2) << "laid out on every change again";
  expectSameLayout("after the hold");
  form->Free();
}

TEST(FormLayout, FormParentedIntoAControlShowsInsideIt) {
  TForm* host = TForm::Create(nullptr);
  host->SetBounds(30, 30, 300, 200);
  auto* dock = TFrame::Create(host);
  dock->SetBounds(10, 10, 200, 150);
  dock->SetParent(host);
  host->Show();
  TForm* docked = TForm::Create(nullptr);
  docked->SetBounds(5, 6, 100, 80);
  docked->SetParent(dock);
  docked->Show();
  ASSERT_TRUE(docked->HandleAllocated());
  EXPECT_FALSE(docked->Widget()->isWindow());
  EXPECT_EQ(docked->Widget()->parentWidget(), dock->Widget());
  EXPECT_EQ(docked->ClientOrigin(), host->ClientToScreen({15, 16}));
  // Undocked, it floats again as a window of its own.
  docked->SetParent(nullptr);
  docked->Show();
  EXPECT_TRUE(docked->Widget() == nullptr || docked->Widget()->isWindow());
  docked->Free();
  host->Free();
  Application->DrainMessages();
}

// A form that has its window already, put into a control (or a form) that
// has none yet, gives that parent chain windows and moves inside: it never
// stays a top-level window of its own.
TEST(FormLayout, AWindowParentedIntoAControlWithoutOneMovesInsideIt) {
  struct Case {
    const char* Name;
    bool ThroughPanel; // into a panel of the host rather than the host itself
  } cases[] = {{"into a form", false}, {"into a panel of a form", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm* host = TForm::Create(nullptr);
    host->SetBounds(30, 30, 300, 200);
    TWinControl* parent = host;
    if (c.ThroughPanel) {
      auto* panel = TPanel::Create(host);
      panel->SetBounds(10, 10, 200, 150);
      panel->SetParent(host);
      parent = panel;
    }
    ASSERT_FALSE(host->HandleAllocated());
    TForm* inner = TForm::Create(nullptr);
    inner->SetBorderStyle(bsNone);
    inner->SetBounds(5, 6, 100, 80);
    inner->HandleNeeded();
    ASSERT_TRUE(inner->Widget()->isWindow());
    inner->SetParent(parent);
    inner->SetVisible(true);
    ASSERT_TRUE(parent->HandleAllocated());
    EXPECT_TRUE(host->HandleAllocated());
    EXPECT_FALSE(inner->Widget()->isWindow());
    EXPECT_EQ(inner->Widget()->parentWidget(), parent->Widget());
    host->Show();
    EXPECT_TRUE(inner->Widget()->isVisible());
    EXPECT_EQ(inner->ClientOrigin(), parent->ClientToScreen({5, 6}));
    inner->Free();
    host->Free();
    Application->DrainMessages();
  }
}

} // namespace
} // namespace Korvane
