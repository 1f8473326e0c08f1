// The debug windows of the pin runtime's value streams: scalar values (the
// value window, the boolean window for booleans) and colours. Each call makes
// a new window joined to the watched pin (the caller owns and frees it); a
// refused join leaves it empty. Register adds them to the in-place registry.
#pragma once

#include "Korvane.Inplace.h"

namespace Korvane {

class TRZScalarDataDebugWindow : public TDataDebugWindow {
  KV_CLASS(TRZScalarDataDebugWindow, TDataDebugWindow)
public:
  TControl* CreateDebugWindow(TRZBasicPin* APin, const TGUID& AStreamAtPin, const TDataDebugResizeProc& AOnResize,
                              const TGUID& AStreamAtOtherEnd) override;
};

class TRZColorDataDebugWindow : public TDataDebugWindow {
  KV_CLASS(TRZColorDataDebugWindow, TDataDebugWindow)
public:
  TControl* CreateDebugWindow(TRZBasicPin* APin, const TGUID& AStreamAtPin, const TDataDebugResizeProc& AOnResize,
                              const TGUID& AStreamAtOtherEnd) override;
};

namespace Debug::Pinlace::DataTypeDebuggers {
// The twelve scalar streams, in registration order.
extern const TGUID ScalarStreams[12];
void Register();
} // namespace Debug::Pinlace::DataTypeDebuggers

} // namespace Korvane
