// The stream rate a debug preview's overlays follow. The snippet trigger's
// cursor and the pattern detector's markers sit at a number of samples over
// the scope's SampleRate, which the stream's start sets; a start that brings
// a new rate (the run started again, the rate changed) must move them too.
//
// TWYPreviewRateFollower: a private real sink joined (with notifications off)
// to the component's output. A start carrying a rate above 0 sets the
// scope's SampleRate at once (as the scope's own pins do, on the stream's
// thread) and asks the main thread for one redraw of the form, UpdateView,
// the newest only. The follower leaves the stream, and its queued redraw is
// dropped, when it goes (before the form it belongs to); a start still being
// delivered to it on the stream's thread then asks for no redraw.
#pragma once

#include <mutex>

#include "System.h"

namespace Korvane {

class TBasicInplacePreviewForm;
class TRZBasicPin;
class TWYRZRealSinkPin;
class TWYScope;

class TWYPreviewRateFollower {
public:
  // AForm owns the private pin and must outlive the follower.
  TWYPreviewRateFollower(TBasicInplacePreviewForm* AForm, TWYScope* AScope);
  ~TWYPreviewRateFollower();
  TWYPreviewRateFollower(const TWYPreviewRateFollower&) = delete;
  TWYPreviewRateFollower& operator=(const TWYPreviewRateFollower&) = delete;
  // Joins the private sink to ASource; false when refused.
  bool Follow(TRZBasicPin* ASource);

private:
  TBasicInplacePreviewForm* FForm;
  TWYScope* FScope;
  Ref<TWYRZRealSinkPin> FSink;
  std::mutex FRedrawLock; // a redraw is asked for only while not FGone
  bool FGone = false;
};

} // namespace Korvane
