#include "WYLogger.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "Korvane.SafeFile.h"
#include "System.KeepAlive.h"
#include "WYFilterTaps.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYLogger)

KV_PUBLISHED(TWYLogger) {
  Published.Unit("WYLogger")
      .Attr<ComponentEditorEntriesDesignAttribute>()
      .Attr<CategoryAttribute>(TWavoryLoggersToolbarCategory::ClassInfo())
      .Property("InputPin", &TWYLogger::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ProgressPin", &TWYLogger::ProgressPin)
      .Property("FileName", &TWYLogger::FileName, &TWYLogger::SetFileName)
      .Alias<TAttributedFileNameAlias>()
      .Default(String())
      .Attr<FileNameDesignAttribute>("Binary files (*.bin)|*.bin|All Files (*.*)|*.*", "bin")
      .Attr<ComponentEditorEntryDesignAttribute>("Edit &File Name ...")
      .Property("Enabled", &TWYLogger::Enabled, &TWYLogger::SetEnabled)
      .Default(true)
      .Property("Ceiling", &TWYLogger::Ceiling, &TWYLogger::SetCeiling)
      .Default(int64_t(0))
      .Attr<MinValueAttribute>(int64_t(0))
      .Property("SaveBufferSizes", &TWYLogger::SaveBufferSizes, &TWYLogger::SetSaveBufferSizes)
      .Default(false)
      .Property("OnProgress", &TWYLogger::OnProgress, &TWYLogger::SetOnProgress)
      .Default(nullptr)
      .Property("OnFileClose", &TWYLogger::OnFileClose, &TWYLogger::SetOnFileClose)
      .Default(nullptr)
      .Property("OnError", &TWYLogger::OnError, &TWYLogger::SetOnError)
      .Default(nullptr);
}

void WYReportError(TComponent* ASender, const TWYErrorEvent& AOnError, const String& AText, int32_t ACode) {
  bool handled = false;
  if (AOnError) AOnError(ASender, AText, ACode, handled);
  if (handled || ASender->ComponentState().Contains(csDesigning)) return;
  char message[64];
  std::snprintf(message, sizeof message, " - %u - %X", static_cast<uint32_t>(ACode), static_cast<uint32_t>(ACode));
  const String text = AText + message;
  if (IsMainThread()) throw EWYException(text);
  // Off the main thread nobody up the delivery can show it (a generator's
  // clock, a filter's worker, a device thread): it is raised on the main
  // thread, where the application's error display gets it, and the
  // delivering thread goes on.
  MainThreadExecute(nullptr, true, [text] { throw EWYException(text); });
}

String WYSystemErrorText(int AError) {
  char buffer[256];
  return String(strerror_r(AError, buffer, sizeof buffer)) + " (errno " + IntToStr(AError) + ")";
}

int WYOpenRegularFile(const String& AFileName, bool AWrite, String& AFailure) {
  // The system's own reason, taken before anything else can change errno.
  auto fail = [&](int AError, int AFd) {
    AFailure = "Can't open file : " + AFileName + " . " +
               (AError ? WYSystemErrorText(AError) : String("It is not a regular file"));
    if (AFd >= 0) ::close(AFd);
    return -1;
  };
  const int flags = (AWrite ? O_WRONLY | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const int fd = ::open(AFileName.c_str(), flags, 0644);
  if (fd < 0) return fail(errno, -1);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno, fd);
  if (!S_ISREG(st.st_mode)) return fail(0, fd);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (AWrite && ::ftruncate(fd, 0) != 0) return fail(errno, fd);
  AFailure.clear();
  return fd;
}

// Writes all of ACount bytes (the platform may write less at a time); 0, or
// the errno of the write that failed (a full disk, the file-size limit).
static int WriteAll(int AHandle, const void* AData, size_t ACount) {
  const auto* p = static_cast<const uint8_t*>(AData);
  while (ACount > 0) {
    const ssize_t n = ::write(AHandle, p, ACount);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    p += n;
    ACount -= static_cast<size_t>(n);
  }
  return 0;
}

TWYLogger::TWYLogger(TComponent* AOwner) : TLockComponent(AOwner) {
  FInputPin = TWYRZBinarySinkPin::Create(this, Ref<IBasicLock>(FLock.Get()), TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                           return SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
                                         }));
  FInputPin->SetName("InputPin");
  FProgressPin = TRZIntRangedSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()));
  FProgressPin->SetName("ProgressPin");
}

TWYLogger::~TWYLogger() {
  if (FHandle >= 0) ::close(FHandle);
}

void TWYLogger::BeforeDestruction() {
  Stop();
  inherited::BeforeDestruction();
}

void TWYLogger::SetEnabled(bool AValue) {
  // Its stop's OnFileClose may free the logger: kept until the setter is done.
  const TKeepAlive alive(this);
  FLock->GetAccess()->Setter(FEnabled, AValue, [this] {
    if (!FLogging) return;
    if (FEnabled) Start();
    else Stop();
  });
}

TRZNotifyResult TWYLogger::SinkDispatch(TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                        const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState) {
  if (ComponentState().Contains(csDestroying)) return false;
  if (RZIsOperation<TRZStartOperation>(AOperation)) Start();
  else if (RZIsOperation<TRZStopOperation>(AOperation)) Stop();
  else if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
    // A new name, or a name whose file could not be opened (no file is being
    // written although logging was asked for): the file is opened anew.
    // A name a buffer could not open is not tried again by the buffers after
    // it (its error reported once): a new name, a start or Enabled try again.
    bool reopen = false;
    FLock->ExecuteRead([&] {
      reopen = (FFileName != FLoggingFileName || (FLogging && FHandle < 0)) && FFileName != FFailedFileName;
    });
    if (reopen) {
      if (!Stop()) return false;
      Start();
    }
    Ref<IWYDataBuffer> buffer;
    if (supplied->Value && Supports(supplied->Value, buffer)) IntLog(buffer);
  }
  return false;
}

void TWYLogger::Start() {
  FLock->ExecuteWrite([this] {
    if (FHandle >= 0 || !FEnabled || FFileName.empty()) return;
    FLogging = true;
    String failure;
    FHandle = WYOpenRegularFile(FFileName, true, failure);
    if (FHandle >= 0) {
      FLoggingFileName = FFileName;
      FFailedFileName.clear();
      FLogged = 0;
    } else {
      // The buffers after it do not try the name again, so its failure is
      // reported once; a start operation, Enabled or a new name do.
      FFailedFileName = FFileName;
      WYReportError(this, FOnError, failure, FHandle);
    }
  });
}

bool TWYLogger::Stop() {
  // OnFileClose may free the logger: its memory stays until the stop's lock
  // section has ended, and nothing more of it is touched.
  const TKeepAlive alive(this);
  Ref<ILockSection> section = FLock->StopLock();
  // Refused: another thread destroys the logger (its lock is closed) and its
  // own stop closes the file; nothing here is touched without the lock.
  if (!section) return false;
  if (FHandle >= 0) {
    ::close(FHandle);
    FHandle = -1;
    if (FOnFileClose) FOnFileClose(this);
    if (alive.Freed()) return false;
  }
  FLogging = false;
  FHandle = -1;
  return true;
}

void TWYLogger::IntLog(const Ref<IWYDataBuffer>& ABuffer) {
  bool reachedCeiling = false;
  String failure;
  FLock->ExecuteWrite([&] {
    const int64_t C = FCeiling;
    if (FHandle < 0 || !FEnabled || (C > 0 && FLogged >= C)) return;
    const uint32_t L = ABuffer->GetByteSize();
    int64_t n = L;
    if (C > 0 && C - FLogged < n) n = C - FLogged;
    // A record that cannot be written whole is taken back, so the file ends
    // with the last whole buffer; the file is then closed and the failure
    // reported.
    const off_t recordStart = ::lseek(FHandle, 0, SEEK_CUR);
    int error = 0;
    {
      TNoSigFileSize holdSignal;
      if (FSaveBufferSizes) {
        const uint32_t count = static_cast<uint32_t>(n);
        error = WriteAll(FHandle, &count, sizeof count);
      }
      if (error == 0) error = WriteAll(FHandle, ABuffer->ByteRead(), static_cast<size_t>(n));
    }
    if (error != 0) {
      if (recordStart >= 0 && ::ftruncate(FHandle, recordStart) == 0) ::lseek(FHandle, recordStart, SEEK_SET);
      failure = "Can't write file : " + FLoggingFileName + " . " + WYSystemErrorText(error);
      return;
    }
    FLogged += n;
    FLastBufferSize = L;
    if (C > 0 && L > 0) {
      const int64_t count = C / L, current = FLogged / L;
      // The pin carries 32-bit values: a count beyond them (a large ceiling
      // in small buffers) is shown in steps of several buffers.
      const int64_t step = (count - 1) / std::numeric_limits<int32_t>::max() + 1;
      FProgressPin->SubmitValueRange(static_cast<int32_t>(current / step), 0, static_cast<int32_t>(count / step));
      if (const TWYSignalProgressEvent event = FOnProgress)
        MainThreadExecute(this, true, [this, event, count, current] { event(this, count, current); });
    }
    reachedCeiling = C > 0 && FLogged == C;
  });
  if (!failure.empty()) {
    // An OnFileClose that frees the logger ends it: no report from it follows.
    if (Stop()) WYReportError(this, FOnError, failure, -1);
  } else if (reachedCeiling)
    Stop();
}

KV_REGISTER_PKG(WYLogger::RegisterPkg)
void WYLogger::RegisterPkg() { RegisterComponents({TWYLogger::ClassInfo()}); }

} // namespace Korvane
