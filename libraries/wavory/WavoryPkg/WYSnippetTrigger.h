// TWYSnippetTrigger: cuts snippets of Snippet.Size samples (1 .. MaxSize,
// 16,777,216 as a snapshot's; beyond, clamped, typed or stored) out
// of a real stream, starting Snippet.SamplesBefore samples before each
// accepted level crossing, or before each trigger that another component
// announces on TriggerInputPin. The trigger-data stream, its operation and
// its pins live here too.
//
// - Each non-empty input block joins a window of recent blocks (no samples copied);
//   once the window holds more than Size samples its oldest block leaves
//   when Size × SynchronizeTollerance < count − oldest, the window holds
//   more than SynchronizeTollerance blocks and the blocks between the oldest
//   and the newest hold at least max(Size, SamplesBefore + 1) samples (what a
//   snippet not cut yet may need; SamplesBefore counted up to MaxSize), one
//   block per input block.
//   SynchronizeTollerance is kept within 1 .. MaxSynchronizeTollerance
//   (16,777,216, as Size's cap; beyond, clamped, typed or stored).
// - Own detection (TriggerInputPin not connected), once the window holds
//   more than Size samples: a scan from the oldest sample, index i, finds a
//   rising (falling) crossing of Level at i > SamplesBefore; it is accepted
//   as the first since the start, or when its stream position p exceeds the
//   last trigger position + MinimalDistance + SamplesBefore, and the last
//   trigger position itself (a negative distance), so no crossing is cut
//   twice. The scan ends at
//   the last index whose snippet lies inside the window (and never past it).
// - External triggers: served (the snippet cut at their position) once Size
//   − SamplesBefore samples after the position have arrived, at arrival or
//   after a later block; pending ones wait in arrival order. With the input
//   connected, own crossings produce nothing.
// - A snippet is sent only when all its samples are in the window: the real
//   block on OutputPin, then one trigger operation on TriggerOutputPin (the
//   position, SamplesBefore as samples-before and sample-in-buffer, the own
//   Level and Edge), then OnTriggered with its description (on the
//   processing thread, under the component's lock, which is re-entrant: the
//   handler may set properties of the component, or free it: the block's
//   snippets, found or announced, then end with that one).
// - Each block is processed under the component's main lock, taken as a
//   setter takes it (input side, then output side; the worker gives up the
//   output side it holds first), so a property set while blocks flow on the
//   worker never waits for ever.
// - A start (or start-sample-rate) resets the positions and flags and
//   empties the window and the pending triggers.
// - Disabled, blocks pass unchanged and nothing is detected; enabled, the
//   input block itself is never passed on.
#pragma once

#include "WYCommonTypedFilter.h"
#include "WYTriggerStreamID.h"

#include <deque>

namespace Korvane {

enum TWYTriggerEdge : uint8_t { teRising, teFalling };

struct IRZWYTriggerDataStream : IRZWYChannelStream {
  KV_GUID(IRZWYTriggerDataStream, WYTriggerDataStreamID)
  static constexpr const char* StreamTypeName = "IRZWYTriggerDataStream";
};

struct IWYSnippetTriggerData : IWYData {
  KV_GUID(IWYSnippetTriggerData, "{6A14D745-D64B-4525-93BB-17EBEAF9C2E8}")
  virtual bool GetWasTriggeredExternally() = 0;
  virtual int64_t GetTriggerPosition() = 0;
  virtual int32_t GetSamplesBefore() = 0;
  virtual int32_t GetSampleInBuffer() = 0;
  virtual double GetLevel() = 0;
  virtual TWYTriggerEdge GetEdge() = 0;
};

class TWYSnippetTriggerData : public TWYData, public IWYSnippetTriggerData {
  KV_CLASS(TWYSnippetTriggerData, TWYData, IWYSnippetTriggerData)
public:
  TWYSnippetTriggerData(bool AWasTriggeredExternally, int64_t ATriggerPosition, int32_t ASamplesBefore,
                        int32_t ASampleInBuffer, double ALevel, TWYTriggerEdge AEdge)
      : FWasTriggeredExternally(AWasTriggeredExternally), FTriggerPosition(ATriggerPosition),
        FSamplesBefore(ASamplesBefore), FSampleInBuffer(ASampleInBuffer), FLevel(ALevel), FEdge(AEdge) {}
  explicit TWYSnippetTriggerData(TWYSnippetTriggerData* AOther)
      : TWYSnippetTriggerData(AOther->FWasTriggeredExternally, AOther->FTriggerPosition, AOther->FSamplesBefore,
                              AOther->FSampleInBuffer, AOther->FLevel, AOther->FEdge) {
    AssignData(static_cast<IWYData*>(static_cast<TWYData*>(AOther)));
  }
  TWYData* MakeCopy() override { return Create(this); }
  TWYData* GetInstance() override { return this; }
  void AddCustom(const Ref<IWYData>& AData) override { inherited::AddCustom(AData); }
  int32_t GetCustomCount() override { return inherited::GetCustomCount(); }
  Ref<IWYData> GetCustom(int32_t AIndex) override { return inherited::GetCustom(AIndex); }

  bool GetWasTriggeredExternally() override { return FWasTriggeredExternally; }
  int64_t GetTriggerPosition() override { return FTriggerPosition; }
  int32_t GetSamplesBefore() override { return FSamplesBefore; }
  int32_t GetSampleInBuffer() override { return FSampleInBuffer; }
  double GetLevel() override { return FLevel; }
  TWYTriggerEdge GetEdge() override { return FEdge; }
  bool WasTriggeredExternally() const { return FWasTriggeredExternally; }
  int64_t TriggerPosition() const { return FTriggerPosition; }
  int32_t SamplesBefore() const { return FSamplesBefore; }
  int32_t SampleInBuffer() const { return FSampleInBuffer; }
  double Level() const { return FLevel; }
  TWYTriggerEdge Edge() const { return FEdge; }

private:
  bool FWasTriggeredExternally;
  int64_t FTriggerPosition;
  int32_t FSamplesBefore;
  int32_t FSampleInBuffer;
  double FLevel;
  TWYTriggerEdge FEdge;
};

// The wire operation of the trigger-data stream: a supplied operation of one
// clock, so a clock input fed from a trigger output ticks once per trigger.
class TRZWYSuppliedTriggerDataOperation : public TRZSuppliedOperation {
  KV_CLASS(TRZWYSuppliedTriggerDataOperation, TRZSuppliedOperation)
public:
  TRZWYSuppliedTriggerDataOperation(TObject* ASender, int64_t ATriggerSample, int32_t ASamplesBefore,
                                    int32_t ASampleInBuffer, double ALevel, TWYTriggerEdge AEdge,
                                    bool AWasTriggeredExternally)
      : TRZSuppliedOperation(1), Sender(ASender), TriggerSample(ATriggerSample), SamplesBefore(ASamplesBefore),
        SampleInBuffer(ASampleInBuffer), Level(ALevel), Edge(AEdge), WasTriggeredExternally(AWasTriggeredExternally) {}
  TObject* Sender;
  int64_t TriggerSample;
  int32_t SamplesBefore;
  int32_t SampleInBuffer;
  double Level;
  TWYTriggerEdge Edge;
  bool WasTriggeredExternally;
};

class TRZWYTriggerSourcePin : public TWYRZClockableSourcePin {
  KV_CLASS(TRZWYTriggerSourcePin, TWYRZClockableSourcePin)
public:
  using TWYRZClockableSourcePin::TWYRZClockableSourcePin;
  // One trigger operation, the owner as sender, to every joined sink.
  TRZNotifyResult SendTrigger(bool AWasTriggeredExternally, int64_t APosition, int32_t ASamplesBefore,
                              int32_t ASampleInBuffer, double ALevel, TWYTriggerEdge AEdge);
};

// (sender, was triggered externally, trigger sample, samples before, sample in buffer, level, edge)
using TRZWYTriggerEvent = TProc<TObject*, bool, int64_t, int32_t, int32_t, double, TWYTriggerEdge>;

// Calls its trigger event for each trigger operation; answers false to anything else.
class TRZWYTriggerSinkPin : public TWYRZSinkPin {
  KV_CLASS(TRZWYTriggerSinkPin, TWYRZSinkPin)
public:
  TRZWYTriggerSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock, const TRZWYTriggerEvent& AOnTrigger);
};

class TWYDataSnippet : public TLockPersistent {
  KV_CLASS(TWYDataSnippet, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  // The largest Size: the window keeps every input block until it holds
  // more than Size samples, so 2147483647 kept 16 GiB of the stream.
  static constexpr int32_t MaxSize = 16777216;
  int32_t Size() const { return FLock->GetAccess()->Getter(FSize); }
  // Kept within 1 .. MaxSize.
  void SetSize(int32_t AValue) { FLock->GetAccess()->SetterMinMax(FSize, AValue, 1, MaxSize); }
  int32_t SamplesBefore() const { return FLock->GetAccess()->Getter(FSamplesBefore); }
  // At least 0.
  void SetSamplesBefore(int32_t AValue) { FLock->GetAccess()->SetterMin(FSamplesBefore, AValue, 0); }

protected:
  int32_t FSize = 1024;
  int32_t FSamplesBefore = 512;
};

class TWYTrigger : public TLockPersistent {
  KV_CLASS(TWYTrigger, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  double Level() const { return FLock->GetAccess()->Getter(FLevel); }
  void SetLevel(double AValue) { FLock->GetAccess()->Setter(FLevel, AValue); }
  TWYTriggerEdge Edge() const { return FLock->GetAccess()->Getter(FEdge); }
  void SetEdge(TWYTriggerEdge AValue) { FLock->GetAccess()->Setter(FEdge, AValue); }
  int32_t MinimalDistance() const { return FLock->GetAccess()->Getter(FMinimalDistance); }
  void SetMinimalDistance(int32_t AValue) { FLock->GetAccess()->Setter(FMinimalDistance, AValue); }
  // The largest SynchronizeTollerance, as Snippet.Size's: the window holds more
  // than that many blocks (and Size times that many samples beyond its
  // oldest), so 2147483647 let no block go in any run.
  static constexpr int32_t MaxSynchronizeTollerance = TWYDataSnippet::MaxSize;
  int32_t SynchronizeTollerance() const { return FLock->GetAccess()->Getter(FSynchronizeTollerance); }
  // Kept within 1 .. MaxSynchronizeTollerance: below 1 the oldest block left
  // while the window still needed it, and with blocks shorter than Size the
  // window never held more than Size samples, so nothing was ever cut.
  void SetSynchronizeTollerance(int32_t AValue) {
    FLock->GetAccess()->SetterMinMax(FSynchronizeTollerance, AValue, 1, MaxSynchronizeTollerance);
  }

protected:
  double FLevel = 0;
  TWYTriggerEdge FEdge = teRising;
  int32_t FMinimalDistance = 100;
  int32_t FSynchronizeTollerance = 5;
};

using TWYTriggerEvent = TMethodPointer<void(TObject* Sender, TWYSnippetTriggerData* AData)>;

class TWYSnippetTrigger : public TWYCommonRealFilter {
  KV_CLASS(TWYSnippetTrigger, TWYCommonRealFilter)
public:
  explicit TWYSnippetTrigger(TComponent* AOwner = nullptr);
  TRZWYTriggerSinkPin* TriggerInputPin() const { return FTriggerInputPin.Get(); }
  TRZWYTriggerSourcePin* TriggerOutputPin() const { return FTriggerOutputPin.Get(); }
  TWYDataSnippet* Snippet() const { return FSnippet; }
  void SetSnippet(TWYDataSnippet* AValue) { FSnippet->Assign(AValue); }
  TWYTrigger* Trigger() const { return FTrigger; }
  void SetTrigger(TWYTrigger* AValue) { FTrigger->Assign(AValue); }
  TWYTriggerEvent OnTriggered() const { return FLock->GetAccess()->Getter(FOnTriggered); }
  void SetOnTriggered(const TWYTriggerEvent& AValue) { FLock->GetAccess()->Setter(FOnTriggered, AValue); }
  // Blocks in the window, and triggers waiting (for tests and the debugger).
  int32_t WindowBlocks() const;
  int32_t PendingTriggers() const;

  void StreamStart() override;
  TRZNotifyResult ProcessSupplied(const Ref<IRZNotifyOperation>& AOperation, TRZSuppliedBufferOperation* ASupplied,
                                  TRZNotifyState AState) override;
  TRZNotifyResult IntBufferOperation(const Ref<IWYDataBuffer>& AInBuffer, const Ref<IWYDataBuffer>& AOutBuffer) override;

protected:
  struct TTriggerBufferWrapper {
    Ref<IWYRealBuffer> Buffer;
    int64_t StartSample;
  };
  struct TPendingTrigger {
    int64_t Position;
    double Level;
    TWYTriggerEdge Edge;
  };
  void ExternalTrigger(int64_t APosition, double ALevel, TWYTriggerEdge AEdge);
  // Whether the samples after APosition a snippet needs have arrived.
  bool CanServe(int64_t APosition) const;
  void Serve(const TPendingTrigger& ATrigger);
  void ServePending();
  void Scan();
  void SendSnippet(int64_t APosition, bool AExternal);

  Ref<TRZWYTriggerSinkPin> FTriggerInputPin;
  Ref<TRZWYTriggerSourcePin> FTriggerOutputPin;
  TOwnedMember<TWYDataSnippet> FSnippet{this, FLock};
  TOwnedMember<TWYTrigger> FTrigger{this, FLock};
  TWYTriggerEvent FOnTriggered;

  int64_t FPosition = 0;
  std::deque<TTriggerBufferWrapper> FWindow;
  int64_t FWindowCount = 0;
  std::deque<TPendingTrigger> FPending;
  int64_t FLastTrigger = 0;
  bool FDetected = false;
  bool FExternal = false;
  double FExternalLevel = 0;
  TWYTriggerEdge FExternalEdge = teRising;
  Ref<IWYSnippetTriggerData> FLastData;
};

namespace WYSnippetTrigger {
void RegisterPkg();
}

} // namespace Korvane
