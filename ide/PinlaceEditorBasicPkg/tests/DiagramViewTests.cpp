// Views of a graph on real windows (Qt's offscreen platform): linking and
// unlinking, the resize grip on the primary surface, the grip itself, and the
// repaint request a view posts from any thread.
#include <thread>

#include "DiagramTestSupport.h"
#include "RZEditorRouting.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"

namespace Korvane {
namespace diagramtest {
namespace {

// A window that counts the repaint requests it is posted.
class TRequestWindow : public TCustomControl {
  KV_CLASS_INLINE(TRequestWindow, TCustomControl)
public:
  using TCustomControl::TCustomControl;
  void WndProc(TMessage& M) override {
    if (M.Msg == WMU_RequestInvalidate) ++Requests;
    TCustomControl::WndProc(M);
  }
  int32_t Requests = 0;
};

// A view over a surface (or none), asking its window through a repaint request.
class TSurfaceView : public TInterfacedObject, public IDefignerForm {
  KV_CLASS_INLINE(TSurfaceView, TInterfacedObject, IDefignerForm)
public:
  explicit TSurfaceView(TWinControl* ASurface) : FSurface(ASurface) {
    if (ASurface) Request.SetWindow(ASurface->Handle());
  }
  void CalculateDrawingSize() override {}
  void ComponentEditor(TRZEComponent*) override {}
  void ComponentMenu(TRZEComponent*, const TPoint&) override {}
  void Invalidate() override {}
  void RequestInvalidate() override { Request.Request(); }
  TObject* GetSurface() override { return FSurface; }
  void UnlinkFromGraph() override { ++Unlinked; }
  TRZERepaintRequest Request;
  int32_t Unlinked = 0;

private:
  TWinControl* FSurface;
};

struct DiagramView : TDiagramFixture {
  void SetUp() override {
    TDiagramFixture::SetUp();
    Form = TForm::Create(nullptr);
    Form->SetBounds(0, 0, 200, 160);
    Surface = TRequestWindow::Create(Form);
    Surface->SetBounds(0, 0, 200, 160);
    Surface->SetParent(Form);
    Form->Show();
    Application->DrainMessages();
  }
  void TearDown() override {
    Graph = nullptr;
    FreeAndNil(Form);
    Application->DrainMessages();
    TDiagramFixture::TearDown();
  }
  TForm* Form = nullptr;
  TRequestWindow* Surface = nullptr;
};

TEST_F(DiagramView, APrimaryViewWithASurfaceCarriesTheGripAndUnlinkingTakesItOff) {
  Ref<TSurfaceView> view(TSurfaceView::Create(Surface));
  Graph->Link(Ref<IDefignerForm>(view.Get()), true);
  Graph->Link(Ref<IDefignerForm>(view.Get()), true);
  EXPECT_EQ(Graph->GetViewCount(), 1);
  EXPECT_EQ(Graph->GetPrimarySurface(), Surface);
  ASSERT_NE(Graph->GetResizePoint(), nullptr);
  EXPECT_EQ(Graph->GetResizePoint()->Parent(), Surface);
  EXPECT_FALSE(Graph->GetResizePoint()->Visible());

  // A second, plain view changes nothing of that.
  Ref<TSurfaceView> overview(TSurfaceView::Create(nullptr));
  Graph->Link(Ref<IDefignerForm>(overview.Get()));
  EXPECT_EQ(Graph->GetViewCount(), 2);
  Graph->Unlink(Ref<IDefignerForm>(overview.Get()));
  EXPECT_EQ(Graph->GetResizePoint()->Parent(), Surface);

  // Refreshing the sizes with no box under the pointer hides a grip left showing.
  Graph->GetResizePoint()->SetVisible(true);
  Graph->RefreshSizes();
  EXPECT_FALSE(Graph->GetResizePoint()->Visible());

  Graph->Unlink(Ref<IDefignerForm>(view.Get()));
  EXPECT_EQ(Graph->GetViewCount(), 0);
  EXPECT_EQ(Graph->GetPrimarySurface(), nullptr);
  EXPECT_EQ(Graph->GetResizePoint()->Parent(), nullptr);

  // A view still linked when the graph goes is told.
  Graph->Link(Ref<IDefignerForm>(view.Get()), true);
  Graph = nullptr;
  EXPECT_EQ(view->Unlinked, 1);
}

TEST_F(DiagramView, APrimaryViewWithoutASurfaceGetsNoGrip) {
  Ref<TSurfaceView> view(TSurfaceView::Create(nullptr));
  Graph->Link(Ref<IDefignerForm>(view.Get()), true);
  EXPECT_EQ(Graph->GetPrimarySurface(), nullptr);
  EXPECT_EQ(Graph->GetResizePoint(), nullptr);
  Graph->Unlink(Ref<IDefignerForm>(view.Get()));
}

TEST_F(DiagramView, TheGripIsASevenPixelBlueSquareThatLetsThePointerThrough) {
  auto* grip = TRZEResizePoint::Create(Form);
  grip->SetParent(Surface);
  grip->MoveTo(40, 30);
  EXPECT_EQ(grip->BoundsRect(), (TRect{37, 27, 44, 34}));
  EXPECT_FALSE(grip->TabStop());
  EXPECT_EQ(grip->Cursor(), crSizeNWSE);
  EXPECT_EQ(grip->Perform(WM_NCHITTEST, 0, PointToLParam(40, 30)), LRESULT(HTTRANSPARENT));

  TBitmap* b = TBitmap::Create();
  b->SetPixelFormat(pf24bit);
  b->SetSize(7, 7);
  b->EndCanvas();
  grip->PaintTo(b->Canvas(), 0, 0);
  EXPECT_EQ(b->Canvas()->Pixel(3, 3), ColorToRGB(clBlue));
  EXPECT_EQ(b->Canvas()->Pixel(0, 3), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(b->Canvas()->Pixel(3, 0), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(b->Canvas()->Pixel(6, 3), ColorToRGB(clBtnShadow));
  EXPECT_EQ(b->Canvas()->Pixel(3, 6), ColorToRGB(clBtnShadow));
  b->Free();
}

TEST_F(DiagramView, RepaintRequestsFromAnotherThreadPostOneMessageAndNeverWait) {
  Ref<TSurfaceView> view(TSurfaceView::Create(Surface));
  Graph->Link(Ref<IDefignerForm>(view.Get()));
  Application->DrainMessages();
  Surface->Requests = 0;
  // Many requests while none is handled: one message waits.
  std::thread worker([&] {
    for (int32_t i = 0; i < 100; ++i) Graph->Invalidate();
  });
  worker.join();
  EXPECT_TRUE(IsMessageWaiting(Surface->Handle(), WMU_RequestInvalidate));
  Application->DrainMessages();
  EXPECT_EQ(Surface->Requests, 1);
  // Handled: the next request posts again.
  EXPECT_TRUE(view->Request.Request());
  Application->DrainMessages();
  EXPECT_EQ(Surface->Requests, 2);
  // A window that is gone drops the request; a view without a window posts nothing.
  const HWND old = Surface->Handle();
  Graph->Unlink(Ref<IDefignerForm>(view.Get()));
  FreeAndNil(Form);
  Application->DrainMessages();
  EXPECT_FALSE(IsWindow(old));
  EXPECT_FALSE(view->Request.Request());
  view->Request.SetWindow(0);
  EXPECT_FALSE(view->Request.Request());
}

} // namespace
} // namespace diagramtest
} // namespace Korvane
