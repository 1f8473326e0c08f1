// TWYLogger writes every data buffer reaching its input to a raw file, byte
// for byte: no header, the buffers' own images (doubles, complex pairs,
// 32-bit integers or bytes, little-endian), optionally each preceded by its
// byte count as a 4-byte unsigned number (SaveBufferSizes).
//
// - A start operation opens FileName (when Enabled and not empty); a buffer
//   that finds FileName changed, or the file of the last start not opened,
//   closes the file and opens FileName first.
//   Opening creates or truncates a regular file: an existing symbolic link,
//   FIFO, device or directory is refused and left untouched, nothing is ever
//   deleted first. A failure reports "Can't open file : <name> . <reason>"
//   with code -1 through OnError, the reason being the system's own
//   ("No such file or directory (errno 2)"; "It is not a regular file" for a
//   FIFO or device that opened); unless a handler sets Handled (or in design
//   mode) an EWYException "<text> - <code unsigned> - <code hex>" follows:
//   raised on the calling thread when that is the main thread, else raised
//   on the main thread (queued; the calling thread goes on), as a clock or
//   worker thread that feeds the logger has nobody to show it to.
//   A name that a start or a buffer could not open is not tried again by the
//   buffers after it, so its error is reported once; a new name, a start
//   operation or Enabled tries again.
// - Ceiling (bytes, 0 = none) cuts the buffer that reaches it and then closes
//   the file (OnFileClose); later buffers are ignored. With a ceiling each
//   buffer reports progress in buffers of its size: the pin gets Logged div L
//   in 0 .. Ceiling div L, OnProgress (queued to the main thread) the same.
//   Where Ceiling div L passes the pin's 32-bit range, the pin counts in
//   steps of k buffers (both values div k, the least k that fits it).
// - A buffer that cannot be written whole (a full disk, the file-size limit,
//   whose SIGXFSZ is held back) is taken back from the file, which then ends
//   with the last whole buffer (record); the file is closed (OnFileClose) and
//   "Can't write file : <name> . <reason>" reported with code -1 as an open
//   failure is. Later buffers are not logged until the next start.
// - A stop operation, disabling while logging, or destruction closes the file.
//   An OnFileClose that frees the logger ends what closed it: no new name is
//   opened, nothing more is logged and a failed write is not reported.
#pragma once

#include "Korvane.PropertyAttributes.h"
#include "Korvane.Types.h"
#include "WYDataPins.h"
#include "WYSimpleDataBuffer.h"
#include "WYTypes.h"

namespace Korvane {

// The error path of the logger and the player: AOnError on the calling
// thread, then the exception unless handled or designing: raised there on
// the main thread, else raised on the main thread through its queue.
void WYReportError(TComponent* ASender, const TWYErrorEvent& AOnError, const String& AText, int32_t ACode);
// Opens AFileName as a regular file only (never following a final symbolic
// link, never blocking on a FIFO): for writing (created, then truncated once
// known to be regular) or for reading. -1 when refused or failed, with
// AFailure the report text "Can't open file : <name> . <reason>".
int WYOpenRegularFile(const String& AFileName, bool AWrite, String& AFailure);
// The system's message for an errno value and the value: "No such file or directory (errno 2)".
String WYSystemErrorText(int AError);

class TWYLogger : public TLockComponent {
  KV_CLASS(TWYLogger, TLockComponent)
public:
  explicit TWYLogger(TComponent* AOwner = nullptr);
  ~TWYLogger() override;
  void BeforeDestruction() override;

  TWYRZBinarySinkPin* InputPin() const { return FInputPin.Get(); }
  TRZIntRangedSourcePin* ProgressPin() const { return FProgressPin.Get(); }
  TAttributedFileName FileName() const { return FLock->GetAccess()->Getter(FFileName); }
  void SetFileName(const TAttributedFileName& AValue) { FLock->GetAccess()->Setter(FFileName, AValue); }
  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  void SetEnabled(bool AValue);
  int64_t Ceiling() const { return FLock->GetAccess()->Getter(FCeiling); }
  void SetCeiling(int64_t AValue) { FLock->GetAccess()->SetterMin(FCeiling, AValue, int64_t(0)); }
  bool SaveBufferSizes() const { return FLock->GetAccess()->Getter(FSaveBufferSizes); }
  void SetSaveBufferSizes(bool AValue) { FLock->GetAccess()->Setter(FSaveBufferSizes, AValue); }
  TWYSignalProgressEvent OnProgress() const { return FLock->GetAccess()->Getter(FOnProgress); }
  void SetOnProgress(const TWYSignalProgressEvent& AValue) { FLock->GetAccess()->Setter(FOnProgress, AValue); }
  TNotifyEvent OnFileClose() const { return FLock->GetAccess()->Getter(FOnFileClose); }
  void SetOnFileClose(const TNotifyEvent& AValue) { FLock->GetAccess()->Setter(FOnFileClose, AValue); }
  TWYErrorEvent OnError() const { return FLock->GetAccess()->Getter(FOnError); }
  void SetOnError(const TWYErrorEvent& AValue) { FLock->GetAccess()->Setter(FOnError, AValue); }

  // Bytes of buffer data written to the current file (size words not counted).
  int64_t Logged() const { return FLock->GetAccess()->Getter(FLogged); }
  // False also while another thread stops the logger (the lock refuses the read).
  bool IsOpen() const { return FLock->GetAccess()->Getter(FHandle, -1) >= 0; }

  void Start();
  // False when OnFileClose freed the logger (nothing more of it was done), or
  // when another thread destroys it (the lock refused the stop; nothing done).
  bool Stop();

protected:
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS);
  void IntLog(const Ref<IWYDataBuffer>& ABuffer);

  Ref<TWYRZBinarySinkPin> FInputPin;
  Ref<TRZIntRangedSourcePin> FProgressPin;
  TAttributedFileName FFileName;
  bool FEnabled = true;
  int64_t FCeiling = 0;
  bool FSaveBufferSizes = false;
  TWYSignalProgressEvent FOnProgress;
  TNotifyEvent FOnFileClose;
  TWYErrorEvent FOnError;
  int64_t FLogged = 0;
  int FHandle = -1;
  String FLoggingFileName;
  String FFailedFileName; // the name the last start could not open
  bool FLogging = false;
  uint32_t FLastBufferSize = 0;
};

namespace WYLogger {
void RegisterPkg();
}

} // namespace Korvane
