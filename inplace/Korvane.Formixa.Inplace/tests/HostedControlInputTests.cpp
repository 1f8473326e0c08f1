// The user-interface components' previews under real input: xdotool clicks
// the button preview while the diagram is edited and in a run, drags the
// slider's thumb and picks a list entry in a run, at places on the screen
// taken from the live controls. The executable runs in a virtual X server of
// its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "JQButton.h"
#include "JQListBox.h"
#include "JQSlider.h"
#include "Korvane.Inplace.Formixa.Button.h"
#include "Korvane.Inplace.Formixa.ListBox.h"
#include "Korvane.Inplace.Formixa.Slider.h"
#include "RZValuePins.h"
#include "RealInputTestMain.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.StdCtrls.h"
// Qt last: its macros (slots) clash with names of the runtime headers.
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

namespace Korvane {
namespace {

// Serves the event loop until ADone answers true; false after ten seconds.
template <class F> bool Pump(F&& ADone) {
  QElapsedTimer t;
  t.start();
  while (!ADone()) {
    if (t.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

bool Xdotool(const std::string& AArgs) { return std::system(("xdotool " + AArgs + " >/dev/null 2>&1").c_str()) == 0; }
std::string At(TPoint P) { return std::to_string(P.X) + " " + std::to_string(P.Y); }

class TCountingDesigner : public TDesigner {
  KV_CLASS_INLINE(TCountingDesigner, TDesigner)
public:
  void Modified() override {
    ++Count;
    TDesigner::Modified();
  }
  int Count = 0;
};

class TNotifyLog : public TInterfacedObject, public IHostedWindowNotify {
  KV_CLASS_INLINE(TNotifyLog, TInterfacedObject, IHostedWindowNotify)
public:
  void MouseEnter() override {}
  void MouseLeave() override {}
  void MouseDown(TMouseButton, TShiftState, int32_t, int32_t) override { ++Down; }
  void MouseDownNoMove(TMouseButton, TShiftState, int32_t, int32_t) override { ++NoMove; }
  void MouseDownNoCapture(TMouseButton, TShiftState, int32_t, int32_t) override { ++Down; }
  void MouseUp(TMouseButton, TShiftState, int32_t, int32_t) override { ++Up; }
  void MouseMove(TShiftState, int32_t, int32_t) override {}
  int NoMove = 0, Down = 0, Up = 0;
};

struct TFreeObject {
  void operator()(TObject* AObject) const { AObject->Free(); }
};
template <class T> using TOwned = std::unique_ptr<T, TFreeObject>;

// A preview made by its editor on a shown host, in a mode, with the
// diagram's ear on its window.
template <class TEditor> struct TPreview {
  // Each mode's host stands elsewhere: clicks in a row at one place would make a double click.
  TPreview(TComponent* AComponent, TDesignMode AMode) : Designer(TCountingDesigner::Create()) {
    Host.reset(TForm::Create(nullptr));
    Host->SetBounds(60 + 150 * int32_t(AMode), 60, 360, 260);
    Host->Show();
    Editor = Ref<TEditor>(TEditor::Create(AComponent, Ref<IBasicDesigner>(Designer.Get())));
    Window = Editor->GetWindow(Host.get(), AMode);
    Log = Ref<TNotifyLog>(TNotifyLog::Create());
    Window->AddNotify(Ref<IHostedWindowNotify>(Log.Get()));
    Window->GetWindow(Host.get());
    Form = static_cast<THostedControlForm*>(Editor->HostedForm());
    Form->GetMasterControl(Control);
  }
  ~TPreview() {
    Window->RemoveNotify(Ref<IHostedWindowNotify>(Log.Get()));
    Window = nullptr;
    Editor->ReleaseWindow();
    Editor = nullptr;
  }
  // Shown and exposed on the screen.
  bool Ready() {
    auto* c = static_cast<TWinControl*>(Control);
    return Pump([&] {
      QWidget* w = c->Widget();
      return w && w->isVisible() && w->window()->windowHandle() && w->window()->windowHandle()->isExposed();
    });
  }
  TPoint Screen(int32_t X, int32_t Y) const { return Control->ClientToScreen({X, Y}); }
  Ref<TCountingDesigner> Designer;
  TOwned<TForm> Host;
  Ref<TEditor> Editor;
  Ref<IHostedWindow> Window;
  Ref<TNotifyLog> Log;
  THostedControlForm* Form = nullptr;
  TControl* Control = nullptr;
};

TEST(HostedControlInput, AClickOnTheButtonPreviewIsTheDiagramsWhileDesigningAndDoClickInARun) {
  for (const TDesignMode mode : {dmDesign, dmDebug, dmExecute}) {
    SCOPED_TRACE(int(mode));
    TOwned<TJQButton> button(TJQButton::Create(nullptr));
    int32_t clocks = 0;
    Ref<TRZClockMultiSinkPin> sink = TRZClockMultiSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*) { ++clocks; });
    ASSERT_TRUE(button->OutputPin()->Connect(sink.Get()));
    TPreview<TJQButtonHostedPreviewComponentEditor> preview(button.get(), mode);
    ASSERT_TRUE(preview.Ready());
    const TRect r = preview.Control->ClientRect();
    ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(r.Width() / 2, r.Height() / 2)) + " click 1"));
    ASSERT_TRUE(Pump([&] { return preview.Log->Up > 0; })) << "the release reaches the box";
    Pump([&] { return mode == dmDesign || clocks > 0; });
    EXPECT_EQ(preview.Log->NoMove, 1) << "a press that starts no move";
    EXPECT_EQ(preview.Log->Down, 0);
    EXPECT_EQ(clocks, mode == dmDesign ? 0 : 1);
    EXPECT_FALSE(static_cast<TWinControl*>(preview.Control)->Focused() && mode == dmDesign);
    EXPECT_EQ(preview.Designer->Count, 0);
  }
}

TEST(HostedControlInput, TheSliderThumbDraggedToTheMiddleWritesTheValueOfItsPosition) {
  TOwned<TJQSlider> slider(TJQSlider::Create(nullptr));
  slider->SetValue(25);
  TPreview<TJQSliderHostedPreviewComponentEditor> preview(slider.get(), dmDebug);
  ASSERT_TRUE(preview.Ready());
  auto* bar = static_cast<TTrackBar*>(preview.Control);
  EXPECT_EQ(bar->Position(), 536870912);
  ASSERT_TRUE(Pump([&] { return bar->ChannelRect().Width() > 100; }));
  const TRect thumb = bar->ThumbRect(), channel = bar->ChannelRect();
  const TPoint from{(thumb.Left + thumb.Right) / 2, (thumb.Top + thumb.Bottom) / 2};
  const TPoint to{(channel.Left + channel.Right) / 2, from.Y};
  ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(from.X, from.Y)) + " mousedown 1 mousemove " +
                      At(preview.Screen(from.X + 3, from.Y)) + " mousemove " + At(preview.Screen(to.X, to.Y)) +
                      " mouseup 1"));
  ASSERT_TRUE(Pump([&] { return std::abs(bar->Position() - 1073741824) < 2147483647 / channel.Width() * 3; }))
      << bar->Position();
  ASSERT_TRUE(Pump([&] { return QApplication::mouseButtons() == Qt::NoButton; }));
  Application->ProcessMessages();
  EXPECT_DOUBLE_EQ(slider->GetValue(), 100.0 * bar->Position() / 2147483647) << "no snapping";
  EXPECT_GE(preview.Designer->Count, 1);
}

TEST(HostedControlInput, PickingAListEntryInARunSetsTheIndexWithoutMarkingModified) {
  TOwned<TJQListBox> list(TJQListBox::Create(nullptr));
  list->Items()->SetLines({"alpha", "beta", "gamma"});
  TPreview<TJQListBoxHostedPreviewComponentEditor> preview(list.get(), dmDebug);
  ASSERT_TRUE(preview.Ready());
  auto* box = static_cast<TListBox*>(preview.Control);
  ASSERT_TRUE(Pump([&] { return box->ItemRect(2).Height() > 0; }));
  const TRect item = box->ItemRect(2);
  ASSERT_TRUE(Xdotool("mousemove " + At(preview.Screen(item.Left + 10, (item.Top + item.Bottom) / 2)) + " click 1"));
  ASSERT_TRUE(Pump([&] { return list->Items()->ItemIndex() == 2; }));
  EXPECT_EQ(box->ItemIndex(), 2);
  EXPECT_EQ(preview.Designer->Count, 0);
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
