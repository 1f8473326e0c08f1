// The messages the application shows for exceptions, caught for as long as a
// TShownErrors lives (the application's show-exception hook); the hook it
// replaced comes back when it goes, however the test ends.
#pragma once

#include <functional>
#include <vector>

#include "Vcl.Forms.h"

namespace Korvane {

class TShownErrors {
public:
  TShownErrors()
      : FOld(Application->SetShowExceptionHook([this](Exception& E) {
          Shown.push_back(E.Message());
          if (Also) Also(E);
        })) {}
  ~TShownErrors() { Application->SetShowExceptionHook(FOld); }
  TShownErrors(const TShownErrors&) = delete;
  TShownErrors& operator=(const TShownErrors&) = delete;

  std::vector<String> Shown;
  std::function<void(Exception&)> Also; // runs after each message is kept, as a message box would

private:
  TApplication::TShowExceptionHook FOld;
};

} // namespace Korvane
