// TWYPlayer reads a raw file (as TWYLogger writes it) back as a stream. The
// file is taken as samples of S bytes, S the largest sample size among the
// stream types of the sinks joined to OutputPin (at least 1): SamplesCount is
// the file size div S. Each pump sends one block of BufferSize·S bytes, or,
// with SavedBufferSizes, one recorded block (its 4-byte count, then that many
// bytes) whatever BufferSize says; a count beyond the rest of the file is a
// cut last record: the bytes there are sent as the last block.
//
// At the end of the file, by Mode:
// - pmStop: the short last block (when it holds any bytes) is sent, then an
//   end-stop; the stream stop runs later on the main thread (unless the player
//   was stopped and started again meanwhile); nothing more is read.
// - pmZero: the short last block is sent; the stream keeps running and sends
//   nothing more.
// - pmRepeat: reading goes on from the start of the file into the same
//   block (an empty file never loops); a last sample the file holds only in
//   part (a file of another sample size) is left out, as, with
//   SavedBufferSizes, a last count the file holds only in part.
//
// The play position (CurrentSample, also the value of ProgressPin) counts
// samples of S bytes; writing it (or a value written into ProgressPin) moves
// the read position to position·S bytes (to the end when that lies beyond
// what the file system can seek to); a position past the end becomes the
// end's when the end is met there. After each block the progress pin
// gets the position in 0 .. SamplesCount with the time range 0 ..
// SamplesCount / SampleRate / 86400 days, and OnProgress (SamplesCount,
// position) is queued to the main thread. A file that grows while it plays
// (being written) is read on, and SamplesCount follows it once the position
// passes the count taken at the start.
//
// The file is opened as a regular file only (no symbolic link, FIFO or
// device); failure reports "Can't open file : <name> . <reason>" (the
// system's own reason, as the logger's) with code -1 through
// OnError (then EWYException unless handled: off the main thread raised on
// the main thread, as the logger's) and stops the stream, as an
// empty FileName stops it quietly.
//
// A read the system refuses (an I/O error: the file's device or file system
// gone) is no end of the file: whatever Mode says, the block read so far
// goes out, then an end-stop, the stream stop runs on the main thread, and
// "Can't read file : <name> . <reason>" is reported with code -1 as an open
// failure is.
#pragma once

#include "Korvane.PropertyAttributes.h"
#include "WYCommonGen.h"
#include "WYTypes.h"

#include <atomic>
#include <cstdint>

namespace Korvane {

enum TWYPlayerMode : uint8_t { pmStop, pmRepeat, pmZero };

class TWYPlayer : public TWYCommonBaseRealGen {
  KV_CLASS(TWYPlayer, TWYCommonBaseRealGen)
public:
  explicit TWYPlayer(TComponent* AOwner = nullptr);
  ~TWYPlayer() override;
  void BeforeDestruction() override;

  TWYRZChannelSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TRZInt64TimeRangedStatePin* ProgressPin() const { return FProgressPin.Get(); }
  TAttributedFileName FileName() const { return FLock->GetAccess()->Getter(FFileName); }
  void SetFileName(const TAttributedFileName& AValue) { FLock->GetAccess()->Setter(FFileName, AValue); }
  TWYPlayerMode Mode() const { return FLock->GetAccess()->Getter(FMode); }
  void SetMode(TWYPlayerMode AValue) { FLock->GetAccess()->Setter(FMode, AValue); }
  bool SavedBufferSizes() const { return FLock->GetAccess()->Getter(FSavedBufferSizes); }
  void SetSavedBufferSizes(bool AValue) { FLock->GetAccess()->Setter(FSavedBufferSizes, AValue); }
  TWYSignalProgressEvent OnProgress() const { return FLock->GetAccess()->Getter(FOnProgress); }
  void SetOnProgress(const TWYSignalProgressEvent& AValue) { FLock->GetAccess()->Setter(FOnProgress, AValue); }
  TWYErrorEvent OnError() const { return FLock->GetAccess()->Getter(FOnError); }
  void SetOnError(const TWYErrorEvent& AValue) { FLock->GetAccess()->Setter(FOnError, AValue); }

  // The play position in samples; writing it seeks (at least 0).
  int64_t CurrentSample() const { return FLock->GetAccess()->Getter(FCurrentSample); }
  void SetCurrentSample(int64_t AValue);
  int64_t SamplesCount() const { return FLock->GetAccess()->Getter(FSamplesCount); }
  // False also while another thread stops the player (the lock refuses the read).
  bool IsOpen() const { return FLock->GetAccess()->Getter(FHandle, -1) >= 0; }

  void ProduceBuffer(Ref<IWYRealBuffer>& ABuffer, bool& APopulated, bool& AFinished) override;

protected:
  TRZNotifyResult NotifyOutputPins(const Ref<IRZNotifyOperation>& AOperation) override;
  TRZNotifyResult DispatchOperation(WY_RZ_HANDLER_ARGS) override;
  void IntStart() override;
  void StreamStop() override;
  void IntPump() override;
  void StartStream() override;
  void CloseFile();
  // One block into ABlock (resized when recorded sizes are read or the end
  // shortens it); whether it holds data to send.
  bool Play(IWYLinearDataBuffer* ABlock);
  // Reads up to ACount bytes to APlace; AGot the bytes read; whether data came.
  bool ReadStep(uint8_t* APlace, uint32_t ACount, uint32_t& AGot);
  void ReportProgress();
  void SyncPosition();
  // Reports a read the system refused, once (after the block it cut is sent).
  void ReportReadFailure();

  Ref<TWYRZChannelSourcePin> FOutputPin;
  Ref<TRZInt64TimeRangedStatePin> FProgressPin;
  TAttributedFileName FFileName;
  TWYPlayerMode FMode = pmStop;
  bool FSavedBufferSizes = false;
  TWYSignalProgressEvent FOnProgress;
  TWYErrorEvent FOnError;
  int64_t FCurrentSample = 0;
  int64_t FSamplesCount = 0;
  int64_t FPosBytes = 0; // the read position in bytes
  int FHandle = -1;
  int32_t FSampleSize = 1;
  bool FStreamStarted = false;
  bool FAtEnd = false;     // the end was met (pmStop or pmZero): nothing more is read
  bool FSendEndStop = false;
  int FReadFailure = 0; // the errno of a refused read, not reported yet
  std::atomic<uint32_t> FRun{0}; // counts the stops: which run a queued end-of-file stop belongs to
};

namespace WYPlayer {
void RegisterPkg();
}

} // namespace Korvane
