#include "WYTypes.h"

#include <cerrno>

#include "System.Published.h"
#include "System.TypInfo.h"

namespace Korvane {

// The exceptions of WYTypes.h.
KV_EXCEPTION_IMPL(EWYException)
KV_EXCEPTION_IMPL(EWYDLLLoadError)

template const TTypeInfo* TypeInfo<TWYSynchronizeType>();
template const TTypeInfo* TypeInfo<TWYRealNotifyEvent>();

KV_PUBLISHED_TYPE(TWYSynchronizeType) { Published.Names({"stNone", "stSingleBuffer", "stQueue"}); }
KV_PUBLISHED_TYPE(TWYClockSource) { Published.Names({"csAuto", "csInternal", "csExternal"}); }

HMODULE KVLoadLibrary(TObject* Sender, const String& ADllFileName, const TWYErrorEvent& AOnError) {
  // The platform's flags for failing critical errors, no fault error box and
  // no alignment fault exception.
  constexpr uint32_t ErrorMode = 7;
  errno = 0;
  HMODULE module = SafeLoadLibrary(ADllFileName, ErrorMode);
  const int32_t loaderErrno = errno;
  if (module) return module;
  const int32_t code = loaderErrno != 0 ? loaderErrno : ELIBBAD;
  String text = GetLastModuleError();
  if (text.empty()) text = IntToStr(code);
  if (AOnError) {
    bool handled = false;
    AOnError(Sender, text, code, handled);
    if (handled) return 0;
  }
  throw Exception(text);
}

} // namespace Korvane
