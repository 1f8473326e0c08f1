// The bases of the filters, one header per role:
//   WYFilterThread.h       the Threading property group and the worker thread
//                          with its bounded operation queue
//   WYThreadedFilter.h     the filter bases without a stream type, which
//                          process each buffer on the delivering thread or hand
//                          it to their worker (and TWYBasicEnableFilter)
//   WYCommonTypedFilter.h  the typed filters of the four sampled stream types
//                          and the taps filters
// Including this header includes them all and the wire vocabulary
// (WYStreamTypes.h); a unit that needs only a part includes that part.
#pragma once

#include "Korvane.MainThread.h"
#include "WYCommonTypedFilter.h"
#include "WYFilterThread.h"
#include "WYStreamTypes.h"
#include "WYThreadedFilter.h"
