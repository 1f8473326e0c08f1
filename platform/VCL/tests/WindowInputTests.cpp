// Clicks through a layered overlay and on a shaped window, from xdotool in
// the virtual X server of InputTests.cpp's main.
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.LayeredWindows.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

class TClickCounter : public TCustomControl {
  KV_CLASS_INLINE(TClickCounter, TCustomControl)
public:
  using TCustomControl::TCustomControl;
  int32_t Downs = 0;

protected:
  void MouseDown(TMouseButton, TShiftState, int32_t, int32_t) override { ++Downs; }
  void Paint() override {
    Canvas()->Brush()->SetColor(clWhite);
    Canvas()->FillRect(ClientRect());
  }
};

TForm* CounterForm(TRect ABounds, TClickCounter*& ACounter) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBoundsRect(ABounds);
  ACounter = TClickCounter::Create(form);
  ACounter->SetAlign(alClient);
  ACounter->SetParent(form);
  form->Show();
  EXPECT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
  Application->DrainMessages();
  return form;
}

TEST(LayeredWindowInput, AClickOnTheOverlayReachesTheControlBelow) {
  TClickCounter* below = nullptr;
  TForm* form = CounterForm({100, 100, 400, 300}, below);
  TLayeredWindow* overlay = TLayeredWindow::Create();
  TBitmap* picture = TBitmap::Create(120, 80);
  picture->SetPixelFormat(pf32bit);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) {
      uint8_t* px = picture->ScanLine(y) + x * 4;
      px[2] = 255;
      px[3] = 100;
    }
  overlay->SetBitmap(picture, {150, 150});
  overlay->Show();
  ASSERT_TRUE(PumpUntil([&] { return overlay->Widget()->windowHandle()->isExposed(); }));
  Application->DrainMessages();
  ASSERT_TRUE(Xdotool("mousemove --sync " + At({200, 190}) + " click 1"));
  EXPECT_TRUE(PumpUntil([&] { return below->Downs == 1; }, 3.0));
  overlay->Free();
  picture->Free();
  form->Free();
}

TEST(WindowRegionInput, AnEllipticFormTakesClicksInsideItsShapeOnly) {
  TClickCounter* under = nullptr;
  TForm* back = CounterForm({0, 0, 600, 500}, under);
  TClickCounter* shaped = nullptr;
  TForm* form = CounterForm({200, 200, 400, 300}, shaped);
  ASSERT_TRUE(SetWindowRgn(form->Handle(), CreateEllipticRgn(0, 0, 200, 100), true));
  // A click on a form of its own after each click: once it is counted, every
  // window has had all of the click before it.
  TClickCounter* marker = nullptr;
  TForm* markerForm = CounterForm({700, 600, 760, 660}, marker);
  Application->DrainMessages();
  struct Click {
    const char* Name;
    TPoint At;
    int32_t Shaped, Under;
  } clicks[] = {{"centre", {300, 250}, 1, 0}, {"corner", {203, 203}, 1, 1}, {"edge inside", {210, 250}, 2, 1}};
  int32_t marks = 0;
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Xdotool("mousemove --sync " + At(c.At) + " click 1 mousemove --sync " + At({730, 630}) + " click 1"));
    ++marks;
    ASSERT_TRUE(PumpUntil([&] { return marker->Downs == marks; }));
    EXPECT_EQ(shaped->Downs, c.Shaped);
    EXPECT_EQ(under->Downs, c.Under);
  }
  markerForm->Free();
  form->Free();
  back->Free();
}

// A form that takes no activation (a drop-down list) hears of each press on
// another window of the program, which still gets the press; presses on the
// form itself, or after it hid, are not reported; a handler may free it.
TEST(PopupFormInput, APressOutsideANonActivatingFormIsReportedAndStillReachesItsTarget) {
  TClickCounter* openerCounter = nullptr;
  TForm* opener = CounterForm({100, 100, 400, 300}, openerCounter);
  auto* edit = TEdit::Create(opener);
  edit->SetBounds(5, 5, 100, 21);
  edit->SetParent(openerCounter);
  edit->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));

  TForm* popup = TForm::Create(nullptr);
  popup->SetBorderStyle(bsNone);
  popup->SetNoActivate(true);
  popup->SetBoundsRect({450, 100, 550, 180});
  auto* popupCounter = TClickCounter::Create(popup);
  popupCounter->SetAlign(alClient);
  popupCounter->SetParent(popup);
  struct TReports {
    int32_t Count = 0;
    bool FreeIt = false;
    void Outside(TObject* ASender) {
      ++Count;
      if (FreeIt) static_cast<TForm*>(ASender)->Free();
    }
  } reports;
  popup->OnPressOutside = TNotifyEvent(&reports, &TReports::Outside);
  popup->Show();
  ASSERT_TRUE(PumpUntil([&] { return popup->Widget()->windowHandle()->isExposed(); }));
  Application->DrainMessages();

  // (Each press is at a new place: a --sync move waits for a motion.)
  ASSERT_TRUE(Xdotool("mousemove --sync " + At({500, 140}) + " click 1"));
  ASSERT_TRUE(PumpUntil([&] { return popupCounter->Downs == 1; }));
  EXPECT_EQ(reports.Count, 0) << "a press on the form itself";
  EXPECT_TRUE(edit->Focused()) << "the focus stayed with the opener";

  ASSERT_TRUE(Xdotool("mousemove --sync " + At({250, 200}) + " click 1"));
  ASSERT_TRUE(PumpUntil([&] { return openerCounter->Downs == 1; })) << "the press goes on to its window";
  EXPECT_EQ(reports.Count, 1);

  popup->Hide();
  ASSERT_TRUE(Xdotool("mousemove --sync " + At({260, 210}) + " click 1"));
  ASSERT_TRUE(PumpUntil([&] { return openerCounter->Downs == 2; }));
  EXPECT_EQ(reports.Count, 1) << "a hidden form hears nothing";

  popup->Show();
  ASSERT_TRUE(PumpUntil([&] { return popup->Widget()->windowHandle()->isExposed(); }));
  reports.FreeIt = true;
  ASSERT_TRUE(Xdotool("mousemove --sync " + At({270, 220}) + " click 1"));
  ASSERT_TRUE(PumpUntil([&] { return openerCounter->Downs == 3; }));
  EXPECT_EQ(reports.Count, 2) << "the handler freed the form";
  Application->DrainMessages();
  opener->Free();
}

TEST(ForeignWindowInput, AFormDockedIntoANativeWindowTakesClicksThereAndFloatsBack) {
  // The native window of a panel in another form stands for a plug-in's or
  // another toolkit's window.
  TClickCounter* hostCounter = nullptr;
  TForm* host = CounterForm({100, 100, 500, 400}, hostCounter);
  auto* slot = TClickCounter::Create(host);
  slot->SetBounds(50, 40, 200, 150);
  slot->SetParent(hostCounter);
  Application->DrainMessages();
  const uintptr_t native = NativeWindowOf(slot);
  ASSERT_NE(native, 0u);
  EXPECT_EQ(native, uintptr_t(slot->Widget()->winId()));

  TClickCounter* guestCounter = nullptr;
  TForm* guest = CounterForm({600, 100, 760, 220}, guestCounter);
  auto* edit = TEdit::Create(guest);
  edit->SetText("kept");
  edit->SetBounds(5, 5, 80, 21);
  edit->SetParent(guestCounter);
  DockFormIntoNative(guest, native);
  EXPECT_TRUE(IsFormDocked(guest));
  ASSERT_TRUE(guest->Widget()->windowHandle()->parent());
  EXPECT_EQ(uintptr_t(guest->Widget()->windowHandle()->parent()->winId()), native);
  EXPECT_EQ(guest->Width(), 200);
  EXPECT_EQ(guest->Height(), 150);
  ASSERT_TRUE(PumpUntil([&] { return guest->Widget()->windowHandle()->isExposed(); }));
  Application->DrainMessages();
  const TPoint inSlot = slot->ClientToScreen({150, 120});
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(inSlot) + " click 1"));
  EXPECT_TRUE(PumpUntil([&] { return guestCounter->Downs == 1; }, 3.0));
  EXPECT_EQ(slot->Downs, 0);

  FloatForm(guest);
  EXPECT_FALSE(IsFormDocked(guest));
  ASSERT_TRUE(PumpUntil([&] { return guest->Widget() && guest->Widget()->windowHandle()->isExposed(); }));
  EXPECT_EQ(guest->Widget()->windowHandle()->parent(), nullptr);
  EXPECT_EQ(edit->Text(), "kept");
  Application->DrainMessages();
  // Elsewhere first: a --sync move to where the pointer is waits for a motion that never comes.
  ASSERT_TRUE(Xdotool("mousemove --sync " + At({inSlot.X + 5, inSlot.Y + 5}) + " click 1"));
  EXPECT_TRUE(PumpUntil([&] { return slot->Downs == 1; }, 3.0)) << "the slot takes its clicks again";
  EXPECT_EQ(guestCounter->Downs, 1);
  guest->Free();
  host->Free();
}

} // namespace
} // namespace Korvane

namespace Korvane {
namespace {
using namespace VCLTest;

// The window system resizes a shown form (a user dragging its edge): the
// anchored controls follow its new size as they do a size set in code.
TEST(FormResizeInput, AnchoredControlsFollowAFormTheWindowSystemResizes) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(100, 100, 300, 200);
  TButton* corner = TButton::Create(form);
  corner->SetParent(form);
  corner->SetBounds(200, 150, 80, 30);
  corner->SetAnchors({akRight, akBottom});
  TButton* wide = TButton::Create(form);
  wide->SetParent(form);
  wide->SetBounds(10, 10, 280, 30);
  wide->SetAnchors({akLeft, akTop, akRight});
  ShowFocused(form);
  const int32_t w0 = form->ClientWidth(), h0 = form->ClientHeight();
  ASSERT_TRUE(Xdotool("windowsize --sync " + std::to_string(form->Widget()->winId()) + " 420 280"));
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->width() == 420 && form->Widget()->height() == 280; }));
  Application->DrainMessages();
  const int32_t dx = form->ClientWidth() - w0, dy = form->ClientHeight() - h0;
  EXPECT_EQ(dx, 120);
  EXPECT_EQ(corner->Left(), 200 + dx);
  EXPECT_EQ(corner->Top(), 150 + dy);
  EXPECT_EQ(wide->Width(), 280 + dx);
  form->Free();
}

} // namespace
} // namespace Korvane
