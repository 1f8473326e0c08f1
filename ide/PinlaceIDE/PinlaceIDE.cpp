// The IDE program: its whole life is the main window. The first argument, when
// given, names a diagram to open.
#include <cstdio>
#include <cstdlib>

#include "MainFormUnit.h"
#include "RZESplashFormUnit.h"

namespace {

// Whether a window can show: an X or Wayland display, or a Qt platform chosen by hand.
bool HaveDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

} // namespace

int main() {
  using namespace Korvane;
  if (!HaveDisplay()) {
    std::fputs("PinlaceIDE: no display to show the window on (set DISPLAY, or run it under xvfb-run)\n", stderr);
    return 1;
  }
  Application->Initialize();
  Application->SetTitle(PinlaceProductText);
  // The splash shows, painted at once, until the main window has finished its creation.
  RZESplashForm = TRZESplashForm::Create(Application);
  RZESplashForm->Show();
  RZESplashForm->Repaint();
  auto* form = TMainForm::Create(Application, TMainFormStartup::FromCommandLine());
  Application->SetMainForm(form);
  Application->Run();
  form->Free();
  Application->Finalize();
  return 0;
}
