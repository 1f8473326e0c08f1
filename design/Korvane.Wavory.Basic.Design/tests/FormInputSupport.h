// Real input into the design framework's dialogs for the input test programs:
// bounded waits on conditions, xdotool clicks at positions taken from the live
// controls, and a dialog run whose script drives the shown form.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "QtWaitTestSupport.h"
#include "DesignTestSupport.h"
#include "Korvane.Design.h"
#include "Vcl.Grids.h"

namespace Korvane::DesignTest {

// Serves the event loop until ADone answers true; false after ten seconds.
template <class F> bool Pump(F&& ADone) { return KVPumpUntil(static_cast<F&&>(ADone)); }

inline bool Shell(const std::string& ACommand) { return std::system((ACommand + " >/dev/null 2>&1").c_str()) == 0; }

inline bool Exposed(TWinControl* AControl) {
  QWindow* w = AControl->Widget()->window()->windowHandle();
  return w && w->isExposed();
}

inline bool ClickAt(TPoint AScreen) {
  return Shell("xdotool mousemove " + std::to_string(AScreen.X) + " " + std::to_string(AScreen.Y) + " click 1");
}

inline bool ClickOn(TControl* AControl) {
  return ClickAt(AControl->ClientToScreen({AControl->Width() / 2, AControl->Height() / 2}));
}

// Clicks the middle of a grid cell.
inline bool ClickCell(TCustomGrid* AGrid, int32_t ACol, int32_t ARow) {
  const TRect r = AGrid->CellRect(ACol, ARow);
  return ClickAt(AGrid->ClientToScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}));
}

// Cancels a dialog its script left open (a failed step).
struct TCloseLeftOpen {
  TForm* Form = nullptr;
  ~TCloseLeftOpen() {
    if (Form && Form->ModalResult() == mrNone) Form->SetModalResult(mrCancel);
  }
};

// Runs ARow's dialog; once the form of class F is shown and exposed, AScript
// drives it with real input and ends it. True when the script ran through.
// The shared form is freed afterwards (its unit makes a new one for the next
// opening): under Xvfb without a window manager a form shown a second time
// holds the X server's focus, yet Qt never makes it the active window, so
// typed keys would reach no control.
template <class F> bool RunShown(const Ref<IPropertyEditor>& ARow, std::function<void(F*)> AScript) {
  bool done = false;
  F* form = nullptr;
  QTimer::singleShot(0, [&] {
    TCloseLeftOpen close;
    ASSERT_TRUE(Pump([&] { return (form = ShownDialog<F>()) != nullptr && Exposed(form); })) << "no dialog shown";
    close.Form = form;
    AScript(form);
    done = !::testing::Test::HasFatalFailure();
  });
  ARow.Query<IPropertyEditorDialog>()->Execute(nullptr);
  FreeObject(form);
  return done;
}

} // namespace Korvane::DesignTest
