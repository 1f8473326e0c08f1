// Shared by the previews' tests: the counting designer (DesignerTestSupport.h), what the
// diagram hears of a preview's mouse, an owning pointer that frees, and a
// preview made by an editor on a shown host.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "DesignerTestSupport.h"
#include "Korvane.Design.Base.h"
#include "Korvane.Inplace.HostedControlFormUnit.h"
#include "Korvane.Inplace.h"
#include "Korvane.MainThread.h"
// Qt last: its macros (slots) clash with names of the runtime headers.
#include <QWidget>
#include <QWindow>

#include "VCLTestSupport.h"

namespace Korvane::HostedPreviewTest {

using ::Korvane::TCountingDesigner;

// The presses and releases a hosted window hands the box, by kind, and
// where the last press that starts no move was.
class TNotifyLog : public TInterfacedObject, public IHostedWindowNotify {
  KV_CLASS_INLINE(TNotifyLog, TInterfacedObject, IHostedWindowNotify)
public:
  void MouseEnter() override {}
  void MouseLeave() override {}
  void MouseDown(TMouseButton, TShiftState, int32_t, int32_t) override { Log.push_back("down"); }
  void MouseDownNoMove(TMouseButton, TShiftState, int32_t X, int32_t Y) override {
    Log.push_back("nomove");
    At = {X, Y};
  }
  void MouseDownNoCapture(TMouseButton, TShiftState, int32_t, int32_t) override { Log.push_back("nocapture"); }
  void MouseUp(TMouseButton, TShiftState, int32_t, int32_t) override { Log.push_back("up"); }
  void MouseMove(TShiftState, int32_t, int32_t) override {}
  int Count(const char* AKind) const { return int(std::count(Log.begin(), Log.end(), String(AKind))); }
  std::vector<String> Log;
  TPoint At{};
};

struct TFreeObject {
  void operator()(TObject* AObject) const { AObject->Free(); }
};
template <class T> using TOwned = std::unique_ptr<T, TFreeObject>;

// A component's preview made by an editor of class AEditorClass (nil: the
// primary editor the registry gives) on a shown host at AHostLeft, in a
// mode, with the diagram's ear on its window.
struct TPreview {
  TPreview(TComponent* AComponent, TDesignMode AMode, TClass AEditorClass = nullptr, int32_t AHostLeft = 10)
      : Designer(TCountingDesigner::Create()) {
    Host.reset(TForm::Create(nullptr));
    Host->SetBounds(AHostLeft, 10, 400, 300);
    Host->Show();
    if (AEditorClass)
      Editor = Ref<IHostedComponentEditor>(dynamic_cast<IHostedComponentEditor*>(
          AEditorClass->CreateInstance<TComponent*, Ref<IBasicDesigner>>(AComponent,
                                                                          Ref<IBasicDesigner>(Designer.Get()))));
    else
      if (Ref<IHostedComponentEditors> editors =
              GetHostedComponentEditors(AComponent, Ref<IBasicDesigner>(Designer.Get()), false))
        Editor = editors->First(
            [](const Ref<IHostedComponentEditor>& E) { return bool(E.Query<IPrimaryHostedComponentEditor>()); });
    if (!Editor) return;
    Window = Editor->GetWindow(Host.get(), AMode);
    if (!Window) return;
    Log = Ref<TNotifyLog>(TNotifyLog::Create());
    Window->AddNotify(Ref<IHostedWindowNotify>(Log.Get()));
    Window->GetWindow(Host.get());
    if (auto* editor = dynamic_cast<TBasicHostedPreviewComponentEditor*>(Editor.Get()))
      Form = dynamic_cast<THostedControlForm*>(editor->HostedForm());
    if (Form) Form->GetMasterControl(Control);
  }
  ~TPreview() {
    if (Window && Log) Window->RemoveNotify(Ref<IHostedWindowNotify>(Log.Get()));
    Window = nullptr;
    if (Editor) Editor->ReleaseWindow();
    Editor = nullptr;
    ProcessMainThreadExecuteQueueAll();
  }
  // The control shown (and exposed, where a window system shows it).
  bool Shown() {
    auto* c = dynamic_cast<TWinControl*>(Control);
    return VCLTest::PumpUntil(
        [&] {
          QWidget* w = c ? c->Widget() : nullptr;
          return w && w->isVisible() && w->window()->windowHandle() && w->window()->windowHandle()->isExposed();
        },
        10);
  }
  TPoint Screen(int32_t X, int32_t Y) const { return Control->ClientToScreen({X, Y}); }
  Ref<TCountingDesigner> Designer;
  TOwned<TForm> Host;
  Ref<IHostedComponentEditor> Editor;
  Ref<IHostedWindow> Window;
  Ref<TNotifyLog> Log;
  THostedControlForm* Form = nullptr;
  TControl* Control = nullptr;
};

} // namespace Korvane::HostedPreviewTest
