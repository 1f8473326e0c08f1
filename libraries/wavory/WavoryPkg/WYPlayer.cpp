#include "WYPlayer.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "WYFilterTaps.h"
#include "WYLogger.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYPlayer)

KV_PUBLISHED_TYPE(TWYPlayerMode) { Published.Names({"pmStop", "pmRepeat", "pmZero"}); }

KV_PUBLISHED(TWYPlayer) {
  Published.Unit("WYPlayer")
      .Attr<ComponentEditorEntriesDesignAttribute>()
      .Attr<CategoryAttribute>(TWavoryPlayersToolbarCategory::ClassInfo())
      .Property("OutputPin", &TWYPlayer::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ProgressPin", &TWYPlayer::ProgressPin)
      .Property("FileName", &TWYPlayer::FileName, &TWYPlayer::SetFileName)
      .Alias<TAttributedFileNameAlias>()
      .Default(String())
      .Attr<FileNameDesignAttribute>("Binary files (*.bin)|*.bin|All Files (*.*)|*.*", "bin")
      .Attr<ComponentEditorEntryDesignAttribute>("Edit &File Name ...")
      .Property("Mode", &TWYPlayer::Mode, &TWYPlayer::SetMode)
      .Default(pmStop)
      .Property("SavedBufferSizes", &TWYPlayer::SavedBufferSizes, &TWYPlayer::SetSavedBufferSizes)
      .Default(false)
      .Property("OnProgress", &TWYPlayer::OnProgress, &TWYPlayer::SetOnProgress)
      .Default(nullptr)
      .Property("OnError", &TWYPlayer::OnError, &TWYPlayer::SetOnError)
      .Default(nullptr);
}

TWYPlayer::TWYPlayer(TComponent* AOwner) : TWYCommonBaseRealGen(AOwner) {
  FOutputPin = CreateOutputPin<TWYRZChannelSourcePin>();
  FOutputPin->SetName("OutputPin");
  FProgressPin = TRZInt64TimeRangedStatePin::Create(this, Ref<IBasicLock>(FLock.Get()), nullptr,
                                                    TRZPinEvent([this](TRZBasicPin*) {
                                                      SetCurrentSample(FProgressPin->GetValue());
                                                    }));
  FProgressPin->SetName("ProgressPin");
}

TWYPlayer::~TWYPlayer() {
  if (FHandle >= 0) ::close(FHandle);
}

void TWYPlayer::BeforeDestruction() {
  inherited::BeforeDestruction();
  FLock->ExecuteWrite([this] { CloseFile(); });
}

void TWYPlayer::CloseFile() {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
}

TRZNotifyResult TWYPlayer::NotifyOutputPins(const Ref<IRZNotifyOperation>& AOperation) {
  return FOutputPin->Notify(AOperation);
}

TRZNotifyResult TWYPlayer::DispatchOperation(WY_RZ_HANDLER_ARGS) {
  if (RZIsOperation<TRZQueryStreamOperation>(AOperation) && (!Enabled() || FileName().empty())) {
    NotifyIgnoreOutputPin();
    return false;
  }
  return inherited::DispatchOperation(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
}

void TWYPlayer::StartStream() {
  if (FHandle >= 0) return;
  FAtEnd = false;
  FSendEndStop = false;
  if (FFileName.empty()) return; // IntStart stops the stream
  String failure;
  FHandle = WYOpenRegularFile(FFileName, false, failure);
  if (FHandle < 0) {
    WYReportError(this, FOnError, failure, -1);
    return;
  }
  FSampleSize = std::max(FOutputPin->GetMaxSampleSize(), 1);
  struct stat st {};
  FSamplesCount = ::fstat(FHandle, &st) == 0 ? static_cast<int64_t>(st.st_size) / FSampleSize : 0;
  FPosBytes = 0;
  FCurrentSample = 0;
  ::lseek(FHandle, 0, SEEK_SET);
}

void TWYPlayer::IntStart() {
  try {
    inherited::IntStart();
  } catch (...) {
    StreamStop();
    throw;
  }
  bool open = false;
  FLock->ExecuteWrite([&] { open = FStreamStarted = FHandle >= 0; });
  if (!open) StreamStop();
}

void TWYPlayer::StreamStop() {
  Ref<ILockSection> section = FLock->StopLock();
  if (!section) return;
  ++FRun;
  FStreamStarted = false;
  inherited::StreamStop();
  CloseFile();
}

void TWYPlayer::SetCurrentSample(int64_t AValue) {
  FLock->GetAccess()->SetterMin(FCurrentSample, AValue, int64_t(0), [this] {
    const int64_t size = std::max(FSampleSize, 1);
    const int64_t limit = std::numeric_limits<int64_t>::max() / size;
    FPosBytes = std::min(FCurrentSample, limit) * size;
    FAtEnd = false;
    if (FHandle < 0) return;
    // A place beyond what the file system can seek to lies past the end:
    // the read position goes to the end, as the end is met there.
    if (::lseek(FHandle, FPosBytes, SEEK_SET) < 0) {
      const off_t end = ::lseek(FHandle, 0, SEEK_END);
      if (end >= 0) FPosBytes = end;
    }
  });
}

void TWYPlayer::SyncPosition() { FCurrentSample = FPosBytes / std::max(FSampleSize, 1); }

void TWYPlayer::ReportProgress() {
  SyncPosition();
  // Played past the count taken at the start: the file grew meanwhile (it is
  // being written), so its size is taken again.
  struct stat st {};
  if (FCurrentSample > FSamplesCount && FHandle >= 0 && ::fstat(FHandle, &st) == 0)
    FSamplesCount = std::max(FSamplesCount, static_cast<int64_t>(st.st_size) / std::max(FSampleSize, 1));
  const int64_t count = FSamplesCount, position = FCurrentSample;
  const double days = FSampleRate > 0 ? double(count) / FSampleRate / 86400.0 : 0.0;
  FProgressPin->SubmitValueRange(position, 0, count, 0, days);
  if (const TWYSignalProgressEvent event = FOnProgress)
    MainThreadExecute(this, true, [this, event, count, position] { event(this, count, position); });
}

bool TWYPlayer::ReadStep(uint8_t* APlace, uint32_t ACount, uint32_t& AGot) {
  AGot = 0;
  if (FHandle < 0 || FAtEnd) return false;
  bool wrapped = false;
  uint32_t sinceWrap = 0;
  while (AGot < ACount) {
    const ssize_t n = ::read(FHandle, APlace + AGot, ACount - AGot);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Refused (an I/O error), which no wrap or later pump mends: the run
      // stops as at the end of the file, and the failure is reported.
      FReadFailure = errno;
      FAtEnd = true;
      FSendEndStop = true;
      MainThreadExecute(this, true, [this, run = FRun.load()] {
        if (run == FRun.load()) StreamStop();
      });
      return AGot > 0;
    }
    if (n > 0) {
      AGot += static_cast<uint32_t>(n);
      sinceWrap += static_cast<uint32_t>(n);
      FPosBytes += n;
      continue;
    }
    // The end of the file (or a read error, taken the same way).
    if (wrapped && sinceWrap == 0) return AGot > 0;
    if (FMode == pmRepeat) {
      // The bytes of a last sample the file holds only in part are left out,
      // so the samples read after the wrap keep their places; with recorded
      // sizes the bytes of a count the end cut, so the first record's count
      // is read whole.
      const uint32_t part =
          FSavedBufferSizes ? sinceWrap
                            : std::min(static_cast<uint32_t>(FPosBytes % std::max(FSampleSize, 1)), sinceWrap);
      AGot -= part;
      sinceWrap -= part;
      if (wrapped && sinceWrap == 0) return AGot > 0;
      ::lseek(FHandle, 0, SEEK_SET);
      FPosBytes = 0;
      wrapped = true;
      sinceWrap = 0;
      continue;
    }
    // A seek past the end meets the end there: the position is the end's,
    // so the progress stays within 0 .. SamplesCount.
    struct stat st {};
    if (::fstat(FHandle, &st) == 0) FPosBytes = std::min<int64_t>(FPosBytes, st.st_size);
    FAtEnd = true;
    if (FMode == pmStop) {
      FSendEndStop = true;
      // Stops the run that met the end only: a stop and a new start before the
      // main thread gets here leave the new run playing.
      MainThreadExecute(this, true, [this, run = FRun.load()] {
        if (run == FRun.load()) StreamStop();
      });
    }
    return AGot > 0;
  }
  return true;
}

bool TWYPlayer::Play(IWYLinearDataBuffer* ABlock) {
  uint32_t n = ABlock->GetByteSize();
  uint32_t got = 0;
  if (FSavedBufferSizes) {
    uint32_t count = 0;
    if (!ReadStep(reinterpret_cast<uint8_t*>(&count), sizeof count, got) || got < sizeof count) {
      ReportProgress();
      return false;
    }
    // A count beyond the rest of the file (a cut last record, or a file that
    // holds no counts) is not allocated: what is there is read, and the end
    // is met as a short read meets it; repeating goes back to the first
    // record at the next block.
    struct stat st {};
    const int64_t rest = ::fstat(FHandle, &st) == 0 ? std::max<int64_t>(st.st_size - FPosBytes, 0) : 0;
    n = count;
    if (count > rest) {
      n = static_cast<uint32_t>(FMode == pmRepeat ? rest : rest + 1);
      if (n == 0) {
        ReportProgress();
        return false;
      }
    }
    ABlock->Resize(n, false);
  }
  bool data = n == 0 || ReadStep(ABlock->ByteWrite(), n, got);
  if (n > 0 && got < n) {
    ABlock->Resize(got, true);
    data = got > 0;
  }
  ReportProgress();
  return data;
}

void TWYPlayer::IntPump() {
  TWriteHold hold(FLock.Get());
  if (!hold.Granted() || FInStopping || !FEnabled || !FStreamStarted || FHandle < 0 || FAtEnd) return;
  FSampleSize = std::max(FOutputPin->GetMaxSampleSize(), 1);
  Ref<IWYLinearDataBuffer> block(
      TWYLinearMemoryBuffer::Create(static_cast<uint32_t>(FSampleSize) * static_cast<uint32_t>(FBufferSize)));
  if (Play(block.Get())) FOutputPin->SubmitBuffer(Ref<IWYData>(block));
  if (FSendEndStop) {
    FSendEndStop = false;
    FOutputPin->EndStop();
  }
  ReportReadFailure();
}

void TWYPlayer::ReportReadFailure() {
  const int error = std::exchange(FReadFailure, 0);
  if (error == 0) return;
  WYReportError(this, FOnError, "Can't read file : " + FFileName + " . " + WYSystemErrorText(error), -1);
}

void TWYPlayer::ProduceBuffer(Ref<IWYRealBuffer>& ABuffer, bool& APopulated, bool&) {
  // One sample's bytes (or a recorded block) read as bytes, then taken as doubles.
  Ref<IWYLinearDataBuffer> block(TWYLinearMemoryBuffer::Create(static_cast<uint32_t>(sizeof(double))));
  APopulated = Play(block.Get());
  if (!APopulated) {
    ReportReadFailure();
    return;
  }
  ABuffer = Ref<IWYRealBuffer>(TWYRealBuffer::Create(block->GetByteSize() / static_cast<uint32_t>(sizeof(double))));
  std::memcpy(ABuffer->Write(), block->ByteRead(), ABuffer->GetByteSize());
  FOutputPin->SubmitBuffer(Ref<IWYData>(ABuffer));
  ReportReadFailure();
}

KV_REGISTER_PKG(WYPlayer::RegisterPkg)
void WYPlayer::RegisterPkg() { RegisterComponents({TWYPlayer::ClassInfo()}); }

} // namespace Korvane
