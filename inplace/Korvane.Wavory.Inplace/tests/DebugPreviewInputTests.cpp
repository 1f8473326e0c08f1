// The debug previews under real input: xdotool drags the snippet trigger's
// cursor and the pattern detector's markers and right-clicks its scope, at
// places on the screen taken from the live scope; the pop-up's items are
// clicked where Qt shows them; the filter preview's "dB" box is clicked after
// a run. The executable runs in a virtual X server of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "DesignerTestSupport.h"
#include "QtWaitTestSupport.h"
#include "FundoraTestSupport.h"
#include "Korvane.Inplace.Wavory.DetectPatternTriggerPreview.h"
#include "Korvane.Inplace.Wavory.FilterPreview.h"
#include "Korvane.MainThread.h"
#include "Korvane.Inplace.Wavory.SnippetTriggerPreview.h"
#include "RealInputTestMain.h"
#include "Vcl.Menus.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.StdCtrls.h"
#include "WYDataPins.h"
#include "WYLowPass.h"
#include "WYPatternDetector.h"
#include "WYScope.h"
#include "WYSnippetTrigger.h"
// Qt last: its macros (slots) clash with names of the runtime headers.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>
#include <QWindow>

namespace Korvane {
namespace {

// Serves the event loop until ADone answers true; false after ten seconds.
template <class F> bool Pump(F&& ADone) { return KVPumpUntil(static_cast<F&&>(ADone)); }

bool Xdotool(const std::string& AArgs) { return std::system(("xdotool " + AArgs + " >/dev/null 2>&1").c_str()) == 0; }
std::string At(TPoint P) { return std::to_string(P.X) + " " + std::to_string(P.Y); }

struct TFreeObject {
  void operator()(TObject* AObject) const { AObject->Free(); }
};
template <class T> using TOwned = std::unique_ptr<T, TFreeObject>;

// A shown host form the preview sits in, exposed on the screen.
TOwned<TForm> ShownHost() {
  TOwned<TForm> host(TForm::Create(nullptr));
  host->SetBounds(60, 60, 320, 240);
  host->Show();
  return host;
}

bool Exposed(TWinControl* AControl) {
  QWindow* w = AControl->Widget() ? AControl->Widget()->window()->windowHandle() : nullptr;
  return w && w->isExposed();
}

// Presses at AFrom, moves in steps to ATo, releases there.
bool DragOnScreen(TPoint AFrom, TPoint ATo) {
  const TPoint mid{(AFrom.X + ATo.X) / 2, (AFrom.Y + ATo.Y) / 2};
  return Xdotool("mousemove " + At(AFrom) + " mousedown 1 mousemove " + At({AFrom.X + 1, AFrom.Y}) + " mousemove " +
                 At(mid) + " mousemove " + At(ATo) + " mouseup 1");
}

TEST(SnippetTriggerPreviewInput, TheDraggedCursorWritesLevelAndTheRoundedSamplesBeforeAndSnaps) {
  TOwned<TWYSnippetTrigger> trigger(TWYSnippetTrigger::Create(nullptr));
  Ref<TCountingDesigner> designer(TCountingDesigner::Create());
  TOwned<TForm> host = ShownHost();
  TOwned<TWYSnippetTriggerHostedPreviewForm> form(TWYSnippetTriggerHostedPreviewForm::Create(
      trigger.get(), Ref<IDesigner>(designer.Get()), host.get(), dmDebug));
  form->SetAlign(alClient);
  TWYScope* scope = form->Scope;
  TWYDisplayCursor* cursor = scope->Cursors()->GetItem(0);
  EXPECT_EQ(cursor->Name(), "Trigger");
  EXPECT_EQ(cursor->X(), 512);
  EXPECT_EQ(cursor->Kind(), ckBoth);
  // A snippet as the trigger sends it, and a view narrow enough that a pixel is a tenth of a sample.
  std::vector<double> snippet(1024);
  for (size_t i = 0; i < snippet.size(); ++i) snippet[i] = std::sin(double(i) / 40);
  scope->Channels()->GetItem(0)->SetYData(snippet.data(), uint32_t(snippet.size()));
  scope->RefreshView();
  ASSERT_TRUE(Pump([&] { return Exposed(form.get()) && scope->Width() > 100; }));
  trigger->Snippet()->SetSamplesBefore(295);
  form->UpdateView();
  scope->ZoomTo(290, 310, -1, 1);
  ASSERT_TRUE(Pump([&] { return scope->PlotRect().Width() > 100; }));

  const TPoint from = scope->GetPositionOf(295, 0), to = scope->GetPositionOf(300.6, 0.25);
  double x, y;
  scope->GetAxisValueAt(to.X, to.Y, x, y);
  ASSERT_NEAR(x, 300.6, 0.1);
  ASSERT_TRUE(DragOnScreen(scope->ClientToScreen(from), scope->ClientToScreen(to)));
  ASSERT_TRUE(Pump([&] { return designer->Count > 0; })) << "the cursor's release";
  EXPECT_EQ(trigger->Snippet()->SamplesBefore(), 301);
  EXPECT_DOUBLE_EQ(trigger->Trigger()->Level(), y);
  EXPECT_NEAR(trigger->Trigger()->Level(), 0.25, 0.02);
  EXPECT_EQ(cursor->X(), 301);
  EXPECT_EQ(designer->Count, 1);
  EXPECT_FALSE(scope->Hold());
  form.reset();
}

// A debug run of a low pass stops with the preview open; the user clicks
// "dB". The magnitude page shows the response of the taps the run used, in
// decibels; it showed a flat -200 dB line (a design at the stopped rate 0).
TEST(FilterPreviewInput, ClickingDecibelsAfterARunShowsTheResponseOfItsTapsInDecibels) {
  TOwned<TWYLowPass> filter(TWYLowPass::Create(nullptr));
  filter->SetFrequency(1000);
  TOwned<TForm> host = ShownHost();
  TOwned<TWYFilterHostedPreviewForm> form(
      TWYFilterHostedPreviewForm::Create(filter.get(), nullptr, host.get(), dmDebug));
  form->SetAlign(alClient);
  auto owner = FundoraTest::MakeComponent();
  auto source = FundoraTest::MakeSource<TWYRZRealSourcePin>(owner.get());
  ASSERT_TRUE(source->Connect(filter->InputPin()));
  source->Notify(TRZStartSampleRateOperation::Create(16000));
  ProcessMainThreadExecuteQueueAll();
  const std::vector<double> amplitudes = form->MagnitudeScope->Channels()->GetItem(0)->YData();
  ASSERT_EQ(amplitudes.size(), 257u);
  source->Notify(TRZStopOperation::Create());
  ProcessMainThreadExecuteQueueAll();
  ASSERT_EQ(filter->SampleRate(), 0);

  TCheckBox* box = form->DecibelCheckBox;
  ASSERT_TRUE(Pump([&] { return Exposed(form.get()) && box->Width() > 10 && box->Height() > 5; }));
  ASSERT_TRUE(Xdotool("mousemove " + At(box->ClientToScreen({box->Height() / 2, box->Height() / 2})) + " click 1"));
  ASSERT_TRUE(Pump([&] { return form->Decibels(); })) << "the click on the box";
  const std::vector<double> shown = form->MagnitudeScope->Channels()->GetItem(0)->YData();
  ASSERT_EQ(shown.size(), amplitudes.size());
  for (size_t i = 0; i < shown.size(); ++i)
    ASSERT_NEAR(shown[i], WYAmplitudeDecibels(amplitudes[i]), 1e-12) << "point " << i;
  EXPECT_NEAR(shown[0], 0, 0.1) << "the pass band";
  source->Disconnect();
  form.reset();
  ProcessMainThreadExecuteQueueAll();
}

// The pop-up shown now and the enabled state of its items by caption.
QMenu* ShownMenu(TPopupMenu* AMenu) {
  QMenu* menu = nullptr;
  Pump([&] { return (menu = static_cast<QMenu*>(AMenu->PopupWidget())) && menu->isVisible(); });
  return menu;
}

QAction* Action(QMenu* AMenu, const char* ACaption) {
  for (QAction* a : AMenu->actions())
    if (a->text().remove('&') == ACaption) return a;
  return nullptr;
}

bool ClickAction(QMenu* AMenu, const char* ACaption) {
  QAction* action = Action(AMenu, ACaption);
  if (!action) return false;
  const QPoint at = AMenu->mapToGlobal(AMenu->actionGeometry(action).center());
  return Xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
}

TEST(PatternPreviewInput, MarkerPairsAddDragRemoveAndClearThroughThePopupAndThePointer) {
  TOwned<TWYPatternDetector> detector(TWYPatternDetector::Create(nullptr));
  Ref<TCountingDesigner> designer(TCountingDesigner::Create());
  TOwned<TForm> host = ShownHost();
  TOwned<TWYDetectPatternHostedPreviewForm> form(TWYDetectPatternHostedPreviewForm::Create(
      detector.get(), Ref<IDesigner>(designer.Get()), host.get(), dmDebug));
  form->SetAlign(alClient);
  TWYScope* scope = form->Scope;
  EXPECT_EQ(scope->Channels()->GetItem(0)->Name(), "Rejected");
  EXPECT_EQ(scope->Channels()->GetItem(1)->Name(), "Accepted");
  scope->XAxis()->SetRange(0, 100);
  scope->YAxis()->SetRange(-1, 1);
  std::vector<double> accepted(100, 0.5);
  scope->Channels()->GetItem(1)->SetYData(accepted.data(), 100);
  ASSERT_TRUE(Pump([&] { return Exposed(form.get()) && scope->PlotRect().Width() > 100; }));
  TWYScopeMarkerGroup* max = scope->MarkerGroup("Max");
  TWYScopeMarkerGroup* min = scope->MarkerGroup("Min");
  ASSERT_TRUE(max && min);

  // Add at Y 0.2: "Max" 5 % of the range above, "Min" below.
  const TPoint spot = scope->GetPositionOf(40, 0.2);
  double x, y;
  scope->GetAxisValueAt(spot.X, spot.Y, x, y);
  ASSERT_TRUE(Xdotool("mousemove " + At(scope->ClientToScreen(spot)) + " click 3"));
  QMenu* menu = ShownMenu(form->PopupMenu1);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(Action(menu, "Add Marker Pair")->isEnabled());
  EXPECT_FALSE(Action(menu, "Remove Marker Pair")->isEnabled());
  EXPECT_TRUE(Action(menu, "Clear All")->isEnabled());
  ASSERT_TRUE(ClickAction(menu, "Add Marker Pair"));
  ASSERT_TRUE(Pump([&] { return detector->Patterns()->Count() == 1; }));
  EXPECT_NEAR(y, 0.2, 0.02);
  TWYPatternItem* item = detector->Patterns()->GetItem(0);
  EXPECT_DOUBLE_EQ(item->Sample(), x);
  EXPECT_DOUBLE_EQ(item->Max(), y + 0.1);
  EXPECT_DOUBLE_EQ(item->Min(), y - 0.1);
  EXPECT_DOUBLE_EQ(max->Marker(0).Y, y + 0.1);
  EXPECT_DOUBLE_EQ(min->Marker(0).Y, y - 0.1);
  EXPECT_EQ(designer->Count, 1);
  EXPECT_TRUE(scope->Channels()->GetItem(1)->YData().empty());

  // Over the "Max" marker: only removing (and clearing) is offered.
  const TPoint tip = scope->GetPositionOf(max->Marker(0).X, max->Marker(0).Y);
  ASSERT_TRUE(Pump([&] { return !form->PopupMenu1->PopupWidget(); }));
  ASSERT_TRUE(Xdotool("mousemove " + At(scope->ClientToScreen({tip.X, tip.Y - 3})) + " click 3"));
  menu = ShownMenu(form->PopupMenu1);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(Action(menu, "Add Marker Pair")->isEnabled());
  EXPECT_TRUE(Action(menu, "Remove Marker Pair")->isEnabled());
  ASSERT_TRUE(Xdotool("key Escape"));
  ASSERT_TRUE(Pump([&] { return !form->PopupMenu1->PopupWidget(); }));

  // The "Min" marker dragged: its partner follows in X, the item takes Sample and Min.
  const TPoint low = scope->GetPositionOf(min->Marker(0).X, min->Marker(0).Y);
  const TPoint dest = scope->GetPositionOf(70, -0.5);
  ASSERT_TRUE(DragOnScreen(scope->ClientToScreen({low.X, low.Y + 3}), scope->ClientToScreen({dest.X, dest.Y + 3})));
  ASSERT_TRUE(Pump([&] { return designer->Count == 2; }));
  EXPECT_DOUBLE_EQ(max->Marker(0).X, min->Marker(0).X);
  EXPECT_DOUBLE_EQ(item->Sample(), min->Marker(0).X);
  EXPECT_DOUBLE_EQ(item->Min(), min->Marker(0).Y);
  EXPECT_NEAR(item->Sample(), 70, 1);
  EXPECT_NEAR(item->Min(), -0.5, 0.03);
  EXPECT_DOUBLE_EQ(item->Max(), y + 0.1);

  // Removed through the pop-up over the "Min" marker.
  const TPoint moved = scope->GetPositionOf(min->Marker(0).X, min->Marker(0).Y);
  ASSERT_TRUE(Xdotool("mousemove " + At(scope->ClientToScreen({moved.X, moved.Y + 3})) + " click 3"));
  menu = ShownMenu(form->PopupMenu1);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(ClickAction(menu, "Remove Marker Pair"));
  ASSERT_TRUE(Pump([&] { return detector->Patterns()->Count() == 0; }));
  EXPECT_EQ(max->Count(), 0);
  EXPECT_EQ(min->Count(), 0);
  EXPECT_EQ(designer->Count, 3);

  // Two pairs, then Clear All.
  ASSERT_TRUE(Pump([&] { return !form->PopupMenu1->PopupWidget(); }));
  for (double at : {20.0, 60.0}) {
    ASSERT_TRUE(Xdotool("mousemove " + At(scope->ClientToScreen(scope->GetPositionOf(at, -0.4))) + " click 3"));
    menu = ShownMenu(form->PopupMenu1);
    ASSERT_NE(menu, nullptr);
    const int32_t before = detector->Patterns()->Count();
    ASSERT_TRUE(ClickAction(menu, "Add Marker Pair"));
    ASSERT_TRUE(Pump([&] { return detector->Patterns()->Count() == before + 1 && !form->PopupMenu1->PopupWidget(); }));
  }
  ASSERT_TRUE(Xdotool("mousemove " + At(scope->ClientToScreen(scope->GetPositionOf(90, 0.8))) + " click 3"));
  menu = ShownMenu(form->PopupMenu1);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(ClickAction(menu, "Clear All"));
  ASSERT_TRUE(Pump([&] { return detector->Patterns()->Count() == 0; }));
  EXPECT_EQ(max->Count(), 0);
  EXPECT_EQ(designer->Count, 6);
  form.reset();
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
