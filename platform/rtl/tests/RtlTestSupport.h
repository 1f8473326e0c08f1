// Helpers shared by the run-time library's tests.
#pragma once

#include <optional>

#include "System.SysUtils.Exceptions.h"

namespace Korvane {

// The message of the EConvertError that f raises; nothing when it raises none.
template <class F> std::optional<String> ConvertErrorOf(F&& f) {
  try {
    f();
  } catch (const EConvertError& e) {
    return e.Message();
  }
  return std::nullopt;
}

} // namespace Korvane
