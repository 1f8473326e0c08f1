// What many libraries share without belonging to pins or buffers: loading a
// native library with a readable error, the processing runtime's exception
// classes, the synchronisation and clock-source choices that components
// publish, and the event types components publish.
#pragma once

#include "System.Modules.h"
#include "System.SysUtils.h"

namespace Korvane {

// Base of the processing runtime's own exceptions.
KV_EXCEPTION(EWYException, Exception, "")
// A native library could not be loaded.
KV_EXCEPTION(EWYDLLLoadError, EWYException, "")

// How a component hands its results to the main thread: not at all, one
// buffer at a time, or every buffer in order (stored by name).
enum TWYSynchronizeType : uint8_t { stNone, stSingleBuffer, stQueue };
// Where a generator takes its clock from: its clock pin when one is joined,
// else its own; always its own; always the clock pin (stored by name).
enum TWYClockSource : uint8_t { csAuto, csInternal, csExternal };

using TWYSignalProgressEvent = TMethodPointer<void(TObject* Sender, int64_t CountSamples, int64_t CurrentSample)>;
using TKVProgressEvent =
    TMethodPointer<void(TObject* Sender, int64_t StartSample, int64_t EndSample, int64_t CurrentSample)>;
using TKVInt64Notify = TMethodPointer<void(TObject* Sender, int64_t AValue)>;
using TKVBooleanNotify = TMethodPointer<void(TObject* Sender, bool AValue)>;
using TWYRealNotifyEvent = TMethodPointer<void(TObject* Sender, double AValue)>;
using TWYRealRangeNotifyEvent = TMethodPointer<void(TObject* Sender, double AMin, double AMax)>;
using TWYRealRangedNotifyEvent = TMethodPointer<void(TObject* Sender, double AValue, double AMin, double AMax)>;
using TWYErrorEvent =
    TMethodPointer<void(TObject* Sender, const String& ErrorText, int32_t ErrorCode, bool& Handled)>;
using TWYWarningEvent = TMethodPointer<void(TObject* Sender, const String& ErrorText, int32_t ErrorCode)>;

// The type information of the synchronisation choice and of the one-real events
// (TWYStartNotify is the same type), which many components publish: made once,
// in WYTypes.cpp (System.TypInfo.h defines TypeInfo).
template <class T> const TTypeInfo* TypeInfo();
extern template const TTypeInfo* TypeInfo<TWYSynchronizeType>();
extern template const TTypeInfo* TypeInfo<TWYRealNotifyEvent>();

// Loads a native library (the caller's floating-point state kept) and answers
// its module handle. On failure the loader's text (the decimal code when it
// gives none) and code go once to AOnError, which answers 0 when it sets
// Handled; without a callback, or when it leaves Handled unset, an Exception
// carrying the text is raised. The code is the system error number of the
// failed load (ENOENT for a missing file), ELIBBAD when the loader names none.
// A name without a folder is looked up the loader's way (the program's own
// folder and the system's library paths), never in the working folder.
HMODULE KVLoadLibrary(TObject* Sender, const String& ADllFileName, const TWYErrorEvent& AOnError);

} // namespace Korvane
