// The debug windows of the signal streams: real and integer buffers (a
// scope), ranged real buffers (a scope with the range), complex buffers (real
// and imaginary parts on two channels) and the clock stream (an LED, the
// frequency and a trace of the clocks). Each call makes a new window joined to
// the watched pin (the caller owns and frees it). Register adds them to the
// in-place registry.
#pragma once

#include "Korvane.Inplace.h"

namespace Korvane {

class TRZWYSingleStreamDataDebugWindow : public TDataDebugWindow {
  KV_CLASS(TRZWYSingleStreamDataDebugWindow, TDataDebugWindow)
public:
  TControl* CreateDebugWindow(TRZBasicPin* APin, const TGUID& AStreamAtPin, const TDataDebugResizeProc& AOnResize,
                              const TGUID& AStreamAtOtherEnd) override;
};

class TRZWYRealRangedStreamDataDebugWindow : public TDataDebugWindow {
  KV_CLASS(TRZWYRealRangedStreamDataDebugWindow, TDataDebugWindow)
public:
  TControl* CreateDebugWindow(TRZBasicPin* APin, const TGUID& AStreamAtPin, const TDataDebugResizeProc& AOnResize,
                              const TGUID& AStreamAtOtherEnd) override;
};

class TRZWYComplexStreamDataDebugWindow : public TDataDebugWindow {
  KV_CLASS(TRZWYComplexStreamDataDebugWindow, TDataDebugWindow)
public:
  TControl* CreateDebugWindow(TRZBasicPin* APin, const TGUID& AStreamAtPin, const TDataDebugResizeProc& AOnResize,
                              const TGUID& AStreamAtOtherEnd) override;
};

namespace Debug::Wavory::DataTypeDebuggers {
void Register();
} // namespace Debug::Wavory::DataTypeDebuggers

} // namespace Korvane
