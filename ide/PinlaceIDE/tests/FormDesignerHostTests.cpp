// The form designer host offscreen: its parts, the scroll ranges, and a
// golden of the "Form" page (dot grid, rulers) with text measured by a fixed
// measurer.
#include <QImage>

#include <gtest/gtest.h>

#include "Canvexa.h"
#include "GoldenImageTestSupport.h"
#include "RZEFormDesignerFormUnit.h"
#include "RZEFormDesignerHostFormUnit.h"
#include "RZEditorDesigner.h"
#include "Vcl.Graphics.h"

namespace Korvane {
namespace {

// Builds a designer host inside a 420 by 320 window and checks it in two ways: by reading its
// parts and scroll ranges, and by comparing a painted picture with a stored one. Text is measured
// by a fixed rule, so layout and picture do not depend on installed fonts. Setup swaps in that
// measurer before it creates any window, and teardown puts the old one back last. Both tests drain
// the message queue after resizing the form, before they read ranges or paint.
struct FormDesignerHost : ::testing::Test {
  Ref<TEditorDesigner> EditorDesigner{TEditorDesigner::Create()};
  TForm* Window = nullptr;
  TRZEFormDesignerHostForm* Host = nullptr;
  TCXTextMeasurer Old;

  void SetUp() override {
    // Every character 4 pixels wide, 9 high.
    Old = SetCXTextMeasurer([](const TCXFont&, const String& AText) {
      return TCXSizeF{4.0f * float(AText.size()), 9.0f};
    });
    Window = TForm::Create(nullptr);
    Window->SetBounds(0, 0, 420, 320);
    // The same designer goes in twice, as its interface and as the object. Window is the owner, so
    // teardown frees Window alone.
    Host = TRZEFormDesignerHostForm::Create(Window, Ref<IDesigner>(static_cast<IDesigner*>(EditorDesigner.Get())),
                                            EditorDesigner.Get(), nullptr, nullptr, nullptr, nullptr);
    Host->SetParent(Window);
    Host->SetAlign(alClient);
    Window->Show();
    Host->Show();
    Application->DrainMessages();
  }
  void TearDown() override {
    Window->Free();
    Application->DrainMessages();
    // The designer outlives the window through the fixture's reference, and its root was the form,
    // so the root is cleared once the window is gone.
    EditorDesigner->SetRootComponent(nullptr);
    SetCXTextMeasurer(Old);
  }
};

TEST_F(FormDesignerHost, ThePartsTheFormAndRangesThatLeaveRoomPastTheForm) {
  TFormDesignerForm* form = Host->DesignerForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Parent(), Host->DesignScrollBox);
  EXPECT_EQ(form->GetTypeName(), "Form");
  EXPECT_EQ(form->Graph()->GetModuleName(), "Form1");
  EXPECT_EQ(EditorDesigner->GetRootComponent(), static_cast<TComponent*>(form));
  EXPECT_EQ(form->ClientWidth(), 523);
  EXPECT_EQ(form->ClientHeight(), 360);
  EXPECT_EQ(form->Caption(), "FormDesignerForm");
  EXPECT_EQ(form->Font()->Name(), "Tahoma");
  EXPECT_EQ(Host->RulerTopPaintBox->Height(), 24);
  EXPECT_EQ(Host->RulerLeftPaintBox->Width(), 25);
  EXPECT_EQ(Host->StatusBar->Height(), 19);
  ASSERT_EQ(Host->StatusBar->Panels()->Count(), 2);
  EXPECT_EQ(Host->StatusBar->Panels()->Items(0)->Width(), 70);
  EXPECT_EQ(Host->MouseInTimer->Interval(), 100u);
  EXPECT_FALSE(Host->DesignScrollBox->AutoScroll());
  // With no controls placed, the list holds just the form's own bounds.
  const Ref<IArrayList<TRect>> rects = form->GetObjectRectangles();
  ASSERT_EQ(rects->GetCount(), 1);
  EXPECT_EQ(rects->GetItem(0), form->BoundsRect());
  // 100 past the form, or one past the view when that is more.
  TScrollingWinControl* box = Host->DesignScrollBox;
  // At the default size the form's term wins: a client width of 523 gives at least 623, well past
  // a box inside a 420 pixel window.
  EXPECT_EQ(box->HorzScrollBar()->Range(), std::max(box->Width() + 1, form->Width() + 100));
  EXPECT_EQ(box->VertScrollBar()->Range(), std::max(box->Height() + 1, form->Height() + 100));
  form->SetClientSize(100, 80);
  Application->DrainMessages();
  EXPECT_EQ(box->HorzScrollBar()->Range(), std::max(box->HorzScrollBar()->Position() + box->Width() + 1,
                                                    form->Width() + 100));
  // A form 80 high needs only about 180, less than the view, so the view's term is expected alone.
  // The scroll position counts in it.
  EXPECT_EQ(box->VertScrollBar()->Range(), box->VertScrollBar()->Position() + box->Height() + 1);
}

TEST_F(FormDesignerHost, TheFormPageShowsTheDotGridAndBothRulers) {
  Host->DesignerForm()->SetClientSize(300, 200);
  Application->DrainMessages();
  TBitmap* shot = TBitmap::Create();
  shot->SetPixelFormat(pf24bit);
  shot->SetSize(Host->Width(), Host->Height());
  Host->PaintTo(shot->Canvas(), 0, 0);
  // The rulers and the scroll box's client area (the scroll bars are Qt's own widgets).
  const CXImage image = shot->AsCXImage();
  const int32_t width = Host->RulerLeftPaintBox->Width() + Host->DesignScrollBox->ClientWidth();
  const int32_t height = Host->RulerTopPaintBox->Height() + Host->DesignScrollBox->ClientHeight();
  QImage q(width, height, QImage::Format_ARGB32);
  for (int32_t y = 0; y < q.height(); ++y)
    for (int32_t x = 0; x < q.width(); ++x) q.setPixel(x, y, image->GetPixel(x, y));
  shot->Free();
  // The form's client origin: a black grid dot there and every 8 pixels.
  TFormDesignerForm* form = Host->DesignerForm();
  // The picture starts at the host's corner, so host coordinates are also picture coordinates.
  const TPoint o = Host->ScreenToClient(form->ClientToScreen({0, 0}));
  for (const TPoint d : {TPoint{0, 0}, TPoint{8, 0}, TPoint{0, 16}, TPoint{80, 80}})
    EXPECT_EQ(q.pixel(o.X + d.X, o.Y + d.Y) & 0xFFFFFFu, 0u) << d.X << "," << d.Y;
  // Halfway between dots the background must show; an entirely black page would pass the dot
  // checks above.
  EXPECT_NE(q.pixel(o.X + 4, o.Y + 4) & 0xFFFFFFu, 0u);
  EXPECT_TRUE(KVTest::MatchesGoldenPng(q, KV_FIXTURES, "form-designer-page.png", 60));
}

} // namespace
} // namespace Korvane
