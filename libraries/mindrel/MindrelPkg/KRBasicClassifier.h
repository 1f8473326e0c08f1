// The base chain of every classifier component, its result objects, the
// label table, the byte and weighted supplied operations and the shared
// random-number routine.
//
// Chain: TKRSimpleBasicClassifier (what was learned, in files and in the
// stored component) -> TKRSimpleBasicClassifierTemplate<T> (InputPin,
// Threading, the worker, the result queue over IKRClassifierResultPair<T>)
// -> TKRBasicClassifier<T> (ClassOutputPin) -> TKRTrainableBasicClassifier<T>
// (TrainingInputPin, Train). TKRBasicEventClassifier adds OnResult over
// TKRClassifierResult.
//
// Rules kept here:
// - Without a worker a supplied buffer on InputPin (or Predict) is classified
//   before the delivery returns, in the delivering thread. With
//   Threading.Enabled the worker is made at once (and at CreateStart), the
//   operation is queued and classified on it under the output lock; turning
//   Threading off lets the worker go (it ends once its queue is done).
// - Results reach the result event through the queue of SynchronizeType:
//   stNone at once in the classifying thread, stSingleBuffer on the main
//   thread dropping results while one waits, stQueue on the main thread in
//   order. A result added on the main thread never waits for a free slot: the
//   queue's own pending deliveries run first. A free lets a classifying
//   thread that waits for a slot go first (its result dropped) and waits
//   until it has left the queue. A result handler that frees its classifier
//   ends the classification: its class is not sent.
// - Training from TrainingInputPin runs in the delivering thread with a deep
//   copy of the set; an exception from it (a set the model cannot take) goes
//   to the main thread and is raised there, so the sender's wire is not torn
//   down by it.
// - Every classifier that learns classes from responses (naive Bayes,
//   k-nearest neighbours, the radial basis function network) refuses a
//   training set, or one sample, whose label is not a number: such a label
//   equals no other, so each sample would make a class of its own. The error
//   (EWYException "Label of sample i is not a number", i counted from 0) comes
//   before anything changes. A stored section still reads whatever labels it
//   holds.
// - Files: SaveToStream writes "TPF0", the identifier of the class name, then
//   the classifier's section (whether or not it is trained). LoadFromStream
//   checks the signature and the name ("Wrong data. Expected X got Y") and
//   reads the section; a classifier takes over what it read only when the
//   whole section was read (every failure leaves it as it was). SaveToFile
//   writes the whole file beside the old one and renames it over it, so a
//   failed save keeps the old file. "TrainedData" is the same section as a
//   defined property, stored only while the classifier is trained.
// - The stored form accepts a former Boolean property "SaveTraining" and
//   skips it.
// - A terminal layer's Size (Inputs, a network's Outputs) is at most MaxSize
//   (65536, KRMaxFeatures): a larger one, typed or stored, is stored as
//   MaxSize.
// - GKRRealRng: one shared 32-bit seed for the process (0 when the package
//   loads), advanced by every call under a mutex.
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

#include "KRStreamTypes.h"
#include "KVComponent.h"
#include "Korvane.Filer.h"
#include "System.KeepAlive.h"
#include "WYClockGen.h"
#include "WYDataPins.h"
#include "WYFilterThread.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Results

template <class T> struct IKRClassifierResult : IInterface {
  KV_GUID(IKRClassifierResult, "{DFC4E17F-E006-4EAD-967C-AF468215B22C}")
  virtual T* GetInstance() = 0;
};

template <class T> struct IKRClassifierResultPair : IInterface {
  KV_GUID(IKRClassifierResultPair, "{68AFE090-918A-4FE7-907E-EDE80305CA5B}")
  virtual Ref<IKRClassifierResult<T>> GetResult() = 0;
  virtual Ref<IWYRealBuffer> GetFeatures() = 0;
};

template <class T> class TKRClassifierResultPair : public TInterfacedObject, public IKRClassifierResultPair<T> {
  KV_CLASS_INLINE(TKRClassifierResultPair, TInterfacedObject, IKRClassifierResultPair<T>)
public:
  TKRClassifierResultPair(const Ref<IKRClassifierResult<T>>& AResult, const Ref<IWYRealBuffer>& AFeatures)
      : FResult(AResult), FFeatures(AFeatures) {}
  Ref<IKRClassifierResult<T>> GetResult() override { return FResult; }
  Ref<IWYRealBuffer> GetFeatures() override { return FFeatures; }

private:
  Ref<IKRClassifierResult<T>> FResult;
  Ref<IWYRealBuffer> FFeatures;
};

class TKRClassifierResult : public TInterfacedObject, public IKRClassifierResult<TKRClassifierResult> {
  KV_CLASS(TKRClassifierResult, TInterfacedObject, IKRClassifierResult<TKRClassifierResult>)
public:
  TKRClassifierResult(int32_t AResultClass, const Ref<IWYRealBuffer>& AResults)
      : FResultClass(AResultClass), FResults(AResults) {}
  TKRClassifierResult* GetInstance() override { return this; }
  int32_t ResultClass() const { return FResultClass; }
  const Ref<IWYRealBuffer>& Results() const { return FResults; }
  Ref<IWYRealBuffer> GetVC_Results() const { return FResults; }

private:
  int32_t FResultClass;
  Ref<IWYRealBuffer> FResults;
};

using TKRClassifierResultEvent =
    TMethodPointer<void(TObject* ASender, const Ref<IWYRealBuffer>& AFeatures, TKRClassifierResult* AResult)>;

// ---------------------------------------------------------------------------
// Labels

// The distinct response values in order of first appearance; a label's index
// is its class index.
class TKRLabels {
public:
  bool FindLabel(double ALabel, int32_t& AIndex) const;
  int32_t AddLabel(double ALabel);
  void Clear() { FItems.clear(); }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  double GetItem(int32_t AIndex) const { return FItems[size_t(AIndex)]; }
  double operator[](int32_t AIndex) const { return FItems[size_t(AIndex)]; }

private:
  std::vector<double> FItems;
};

// ---------------------------------------------------------------------------
// Terminal-layer settings (input and output sizes of the neural network)

class TKRBasicClassifierTerminalLayer : public TLockPersistent {
  KV_CLASS(TKRBasicClassifierTerminalLayer, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  // The setters report a change (NotifyProp) only when the value changed.
  bool AutoSize() const { return FLock->GetAccess()->Getter(FAutoSize); }
  void SetAutoSize(bool AValue) { FLock->GetAccess()->Setter(FAutoSize, AValue, Changed()); }
  // The largest Size, the most inputs (or outputs) a trained section holds
  // (KRMaxFeatures): the arrays, weights and nodes made for the count would
  // take gigabytes beyond it.
  static constexpr int32_t MaxSize = 65536;
  int32_t Size() const { return FLock->GetAccess()->Getter(FSize); }
  // Above MaxSize stores MaxSize (as the published maximum says, so a typed
  // or stored size is lowered the same way); a negative size is kept.
  void SetSize(int32_t AValue) { FLock->GetAccess()->Setter(FSize, std::min(AValue, MaxSize), Changed()); }
  int32_t CurrentSize() const { return FLock->GetAccess()->Getter(FCurrentSize); }
  virtual void SetCurrentSize(int32_t AValue) { FLock->GetAccess()->Setter(FCurrentSize, AValue, Changed()); }
  // CurrentSize with AutoSize, else Size.
  int32_t GetCount() const { return AutoSize() ? CurrentSize() : Size(); }

protected:
  TProc<> Changed() {
    return [this] { NotifyProp(); };
  }
  bool FAutoSize = false;
  int32_t FSize = 10;
  int32_t FCurrentSize = 0;
};

// ---------------------------------------------------------------------------
// Byte and weighted samples

class TRZKRSuppliedByteBufferOperation : public TRZSuppliedBufferOperation {
  KV_CLASS(TRZKRSuppliedByteBufferOperation, TRZSuppliedBufferOperation)
public:
  using TRZSuppliedBufferOperation::TRZSuppliedBufferOperation;
};

class TRZKRSuppliedBasicWeightedBufferOperation : public TRZSuppliedBufferOperation {
  KV_CLASS(TRZKRSuppliedBasicWeightedBufferOperation, TRZSuppliedBufferOperation)
public:
  TRZKRSuppliedBasicWeightedBufferOperation(const Ref<IWYData>& AValue, const Ref<IWYData>& AFeatures)
      : TRZSuppliedBufferOperation(AValue), Features(AFeatures) {}
  Ref<IWYData> Features; // the per-feature weights
};

class TRZKRSuppliedRealWeightedBufferOperation : public TRZKRSuppliedBasicWeightedBufferOperation {
  KV_CLASS(TRZKRSuppliedRealWeightedBufferOperation, TRZKRSuppliedBasicWeightedBufferOperation)
public:
  using TRZKRSuppliedBasicWeightedBufferOperation::TRZKRSuppliedBasicWeightedBufferOperation;
};

class TRZKRSuppliedByteWeightedBufferOperation : public TRZKRSuppliedBasicWeightedBufferOperation {
  KV_CLASS(TRZKRSuppliedByteWeightedBufferOperation, TRZKRSuppliedBasicWeightedBufferOperation)
public:
  using TRZKRSuppliedBasicWeightedBufferOperation::TRZKRSuppliedBasicWeightedBufferOperation;
};

// The bytes as reals divided by ADivider (as they are for 1).
Ref<IWYRealBuffer> KRBytesAsReals(const Ref<IWYBlockBuffer>& ABytes, double ADivider);

// One uniformly distributed double between ALow and AHigh.
double GKRRealRng(double ALow, double AHigh);
// The shared seed (so a test can repeat a sequence and restore it).
uint32_t KRRealRngSeed();
void KRSetRealRngSeed(uint32_t ASeed);

// ---------------------------------------------------------------------------
// Reading sections: trained files and "TrainedData" are outside input.

// Bounds of what a section may hold; a count beyond them is a read error.
inline constexpr int64_t KRMaxClasses = 65536;
inline constexpr int64_t KRMaxFeatures = 65536;
inline constexpr int64_t KRMaxValues = int64_t(1) << 28;
static_assert(TKRBasicClassifierTerminalLayer::MaxSize == KRMaxFeatures);
// The most weights a self-organising map or a neural network is built with
// (268,435,456, 2 GiB of doubles): the most values a section holds, so a
// larger model could be neither stored nor read back. Each count is capped on
// its own, their product is not (65,536 inputs x 65,536 outputs are 32 GiB):
// a model sized beyond it makes no weights and stays untrained.
inline constexpr int64_t KRMaxWeights = KRMaxValues;
// The error of a model sized beyond KRMaxWeights.
String KRTooManyWeightsText(int64_t ACount);
// The bytes left in the reader's stream.
int64_t KRBytesLeft(TReader* AReader);
// Raises EReadError naming AWhat when ACount is negative, above ACap, or
// needs more than the bytes left at AMinBytes each.
void KRCheckCount(TReader* AReader, int64_t ACount, int64_t ACap, int64_t AMinBytes, const char* AWhat);
// A floating-point value (tag 0x05 or 0x15) and an integer (0x02 to 0x04);
// any other tag is a read error.
double KRReadFloat(TReader* AReader);
int32_t KRReadInteger(TReader* AReader);

// ---------------------------------------------------------------------------
// The chain

class TKRSimpleBasicClassifier : public TKVInputOutputLockComponent {
  KV_CLASS(TKRSimpleBasicClassifier, TKVInputOutputLockComponent)
public:
  using TKVInputOutputLockComponent::TKVInputOutputLockComponent;

  virtual bool HasTraining() = 0;
  // The section; a reader takes over what it read only once all of it is read.
  virtual void ReadTrainedData(TReader* AReader) = 0;
  virtual void WriteTrainedData(TWriter* AWriter) = 0;
  virtual void ReadSaveData(TReader* AReader) { ReadTrainedData(AReader); }
  virtual void WriteSaveData(TWriter* AWriter) { WriteTrainedData(AWriter); }
  virtual void Clear() = 0;
  virtual void SaveToFile(const String& AFileName);
  virtual void LoadFromFile(const String& AFileName);
  virtual void SaveToStream(TStream* AStream);
  virtual void LoadFromStream(TStream* AStream);

protected:
  void DefineProperties(TFiler* AFiler) override;
};

// The error of a training set the model cannot take.
[[noreturn]] void KRRaiseWrongFeatures(int64_t ACount, int64_t AExpected);
// Raises "Label of sample i is not a number" for the first of the first
// ACount responses that is not one (KRCheckLabel: one label, of sample ASample).
void KRCheckLabels(const Ref<IWYRealBuffer>& AResponses, int32_t ACount);
void KRCheckLabel(double ALabel, int32_t ASample = 0);
// An exception caught on a delivering thread, raised again on the main thread.
void KRRaiseOnMainThread(const void* AOwner, std::exception_ptr AError);

template <class T> class TKRSimpleBasicClassifierTemplate : public TKRSimpleBasicClassifier {
  KV_CLASS_INLINE(TKRSimpleBasicClassifierTemplate, TKRSimpleBasicClassifier)
public:
  using TResultPair = Ref<IKRClassifierResultPair<T>>;

  explicit TKRSimpleBasicClassifierTemplate(TComponent* AOwner = nullptr)
      : TKRSimpleBasicClassifier(AOwner),
        FInputPin(TRZKRRealFeaturesSinkPin::Create(this, Ref<IBasicLock>(FInputLock.Get()),
                                                   [this](WY_RZ_HANDLER_ARGS) {
                                                     (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
                                                     return DispatchOperation(AOperation, AState);
                                                   })),
        FThreading(this, FInputLock, TProc<>([this] { ThreadPriorityChange(); }),
                   TProc<>([this] { ThreadEnableChange(); })),
        FSyncQueue(TWYMainThreadQueue<TResultPair>::Create(FLock)) {
    FInputPin->SetName("InputPin");
  }

  // A sender waiting for a result slot gave up its holds, so the stop section
  // would not wait for it: the queue lets it go and waits until it has left.
  void BeginDestruction() override {
    FSyncQueue->Close();
    inherited::BeginDestruction();
  }

  void BeforeDestruction() override {
    {
      Ref<ILockSection> stop = FLock->StopLock();
      SetWorker(nullptr);
    }
    FSyncQueue->Clear();
    inherited::BeforeDestruction();
  }

  TRZKRRealFeaturesSinkPin* InputPin() const { return FInputPin.Get(); }
  TWYThreading* Threading() const { return FThreading; }
  void SetThreading(TWYThreading* AValue) { FThreading->Assign(AValue); }
  TWYSynchronizeType SynchronizeType() const { return FSyncQueue->GetSynchronizeType(); }
  void SetSynchronizeType(TWYSynchronizeType AValue) { FSyncQueue->SetSynchronizeType(AValue); }
  // Whether a worker exists.
  bool HasWorker() const {
    std::lock_guard guard(FWorkerMutex);
    return bool(FFilterThread);
  }

  // Classifies one vector: queued to the worker when there is one, else at once.
  virtual void Predict(const Ref<IWYRealBuffer>& AFeatures) {
    if (Ref<IWYFilterThread> worker = Worker()) {
      worker->PushOperation(TRZSuppliedBufferOperation::Create(Ref<IWYData>(AFeatures)));
      return;
    }
    IntProcess(AFeatures);
  }

  virtual void FilterPump(const Ref<IRZNotifyOperation>& AOperation) {
    auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
    if (!supplied) return;
    Ref<ILockSection> hold = FOutputLock->WriteLock();
    if (!hold) return;
    IntProcess(Ref<IWYRealBuffer>(TWYRealBuffer::CreateUniversal(supplied->Value)));
  }
  virtual void StreamStart() {}
  virtual void IntProcess(const Ref<IWYRealBuffer>& AFeatures) = 0;

protected:
  void CreateStart(bool AFromConstructor) override {
    inherited::CreateStart(AFromConstructor);
    ThreadEnableChange();
  }

  TRZNotifyResult DispatchOperation(const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
    if (AState.Contains(nsQuery)) return false;
    if (RZIsOperation<TRZStartOperation>(AOperation)) StreamStart();
    else if (RZIsOperation<TRZSuppliedBufferOperation>(AOperation)) OperationProcess(AOperation);
    return false;
  }
  // The handler concrete classifiers give their own output pins.
  TRZNotifyEvent OutputDispatchOperation() {
    return [](WY_RZ_HANDLER_ARGS) {
      (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AOperation, (void)AState;
      return TRZNotifyResult(false);
    };
  }

  void OperationProcess(const Ref<IRZNotifyOperation>& AOperation) {
    if (Ref<IWYFilterThread> worker = Worker()) {
      worker->PushOperation(AOperation);
      return;
    }
    auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
    IntProcess(Ref<IWYRealBuffer>(TWYRealBuffer::CreateUniversal(supplied->Value)));
  }

  // Hands a result to the result queue; ADeliver runs where SynchronizeType
  // says. False when it ran at once and freed the classifier: the caller
  // returns without touching it.
  [[nodiscard]] bool QueueResult(const Ref<IKRClassifierResult<T>>& AResult, const Ref<IWYRealBuffer>& AFeatures,
                                 const TProc<TResultPair>& ADeliver) {
    const TKeepAlive alive(this);
    FSyncQueue->Add(TResultPair(TKRClassifierResultPair<T>::Create(AResult, AFeatures)), ADeliver);
    return !alive.Freed();
  }

  void ThreadEnableChange() {
    if (!FThreading->Enabled()) {
      SetWorker(nullptr);
      return;
    }
    if (Worker()) return;
    SetWorker(Ref<IWYFilterThread>(TWYFilterThread::CreateEx(
        this, FLock, FThreading, [this](const Ref<IRZNotifyOperation>& AOperation) { FilterPump(AOperation); })));
  }
  void ThreadPriorityChange() {
    FLock->ExecuteWrite([this] {
      if (Ref<IWYFilterThread> worker = Worker()) worker->SetPriority(FThreading->Priority());
    });
  }

  Ref<IWYFilterThread> Worker() const {
    std::lock_guard guard(FWorkerMutex);
    return FFilterThread;
  }
  void SetWorker(const Ref<IWYFilterThread>& AWorker) {
    Ref<IWYFilterThread> old;
    {
      std::lock_guard guard(FWorkerMutex);
      old = std::exchange(FFilterThread, AWorker);
    }
    // The last reference ends the worker once its queue is done (outside the mutex).
    if (old) old->Terminate();
  }

  Ref<TRZKRRealFeaturesSinkPin> FInputPin;
  TOwnedMember<TWYThreading> FThreading;
  Ref<IWYMainThreadQueue<TResultPair>> FSyncQueue;

private:
  mutable std::mutex FWorkerMutex;
  Ref<IWYFilterThread> FFilterThread;
};

template <class T> class TKRBasicClassifier : public TKRSimpleBasicClassifierTemplate<T> {
  using TBase = TKRSimpleBasicClassifierTemplate<T>;
  KV_CLASS_INLINE(TKRBasicClassifier, TBase)
public:
  explicit TKRBasicClassifier(TComponent* AOwner = nullptr)
      : TBase(AOwner), FClassOutputPin(TRZRealSourcePin::Create(this, Ref<IBasicLock>(this->FOutputLock.Get()))) {
    FClassOutputPin->SetName("ClassOutputPin");
    FClassOutputPin->AddFunctionSource(this->FInputPin.Get());
  }
  TRZRealSourcePin* ClassOutputPin() const { return FClassOutputPin.Get(); }

protected:
  Ref<TRZRealSourcePin> FClassOutputPin;
};

template <class T> class TKRTrainableBasicClassifier : public TKRBasicClassifier<T> {
  using TBase = TKRBasicClassifier<T>;
  KV_CLASS_INLINE(TKRTrainableBasicClassifier, TBase)
public:
  explicit TKRTrainableBasicClassifier(TComponent* AOwner = nullptr)
      : TBase(AOwner), FTrainingInputPin(TRZKRRealTrainingSinkPin::Create(
                           this, Ref<IBasicLock>(this->FInputLock.Get()), [this](WY_RZ_HANDLER_ARGS) {
                             (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
                             return TrainingInputDispatchOperation(AOperation, AState);
                           })) {
    FTrainingInputPin->SetName("TrainingInputPin");
  }
  TRZKRRealTrainingSinkPin* TrainingInputPin() const { return FTrainingInputPin.Get(); }

  virtual void Train(const Ref<IKRTrainingDataArray>& AData, bool AUpdate) {
    Train(AData->GetFeatures(), AData->GetResposes(), AUpdate);
  }
  virtual void Train(const std::vector<Ref<IWYRealBuffer>>& ATraingFeatures, const std::vector<double>& AResposes,
                     bool AUpdate) {
    Ref<IWYRealBufferArray> features(static_cast<IWYRealBufferArray*>(TWYRealBufferList::CreateData(ATraingFeatures)));
    Train(features, Ref<IWYRealBuffer>(TWYRealBuffer::CreateData(AResposes.data(), uint32_t(AResposes.size()))),
          AUpdate);
  }
  virtual void Train(const Ref<IWYRealBufferArray>& ATraingFeatures, const Ref<IWYRealBuffer>& AResposes,
                     bool AUpdate) {
    (void)ATraingFeatures, (void)AResposes, (void)AUpdate;
  }

protected:
  // The weighted and byte request forms of the classifiers that store real or
  // byte samples: a byte request on a model holding real samples is converted
  // (bytes as they are, byte weights / 255); every form is queued to the
  // worker when there is one, else classified at once; the worker's pump hands
  // each queued kind to its step under the output lock.
  virtual bool HoldsByteSamples() { return false; }
  // The steps of those forms (the classifiers that answer true above give them).
  virtual void IntProcessRealWeights(const Ref<IWYRealBuffer>& AFeatures, const Ref<IWYRealBuffer>& AFeatureWeights) {
    (void)AFeatures, (void)AFeatureWeights;
  }
  virtual void IntProcessByte(const Ref<IWYBlockBuffer>& AFeatures) { (void)AFeatures; }
  virtual void IntProcessByteWeights(const Ref<IWYBlockBuffer>& AFeatures, const Ref<IWYBlockBuffer>& AFeatureWeights) {
    (void)AFeatures, (void)AFeatureWeights;
  }
  void PredictSampleForm(const Ref<IWYRealBuffer>& AFeatures, const Ref<IWYRealBuffer>& AFeatureWeights) {
    if (Ref<IWYFilterThread> worker = this->Worker()) {
      worker->PushOperation(
          TRZKRSuppliedRealWeightedBufferOperation::Create(Ref<IWYData>(AFeatures), Ref<IWYData>(AFeatureWeights)));
      return;
    }
    IntProcessRealWeights(AFeatures, AFeatureWeights);
  }
  void PredictSampleForm(const Ref<IWYBlockBuffer>& AFeatures) {
    if (!HoldsByteSamples()) {
      this->Predict(KRBytesAsReals(AFeatures, 1.0));
      return;
    }
    if (Ref<IWYFilterThread> worker = this->Worker()) {
      worker->PushOperation(TRZKRSuppliedByteBufferOperation::Create(Ref<IWYData>(AFeatures)));
      return;
    }
    IntProcessByte(AFeatures);
  }
  void PredictSampleForm(const Ref<IWYBlockBuffer>& AFeatures, const Ref<IWYBlockBuffer>& AFeatureWeights) {
    if (!HoldsByteSamples()) {
      PredictSampleForm(KRBytesAsReals(AFeatures, 1.0), KRBytesAsReals(AFeatureWeights, 255.0));
      return;
    }
    if (Ref<IWYFilterThread> worker = this->Worker()) {
      worker->PushOperation(
          TRZKRSuppliedByteWeightedBufferOperation::Create(Ref<IWYData>(AFeatures), Ref<IWYData>(AFeatureWeights)));
      return;
    }
    IntProcessByteWeights(AFeatures, AFeatureWeights);
  }
  void PumpSampleForms(const Ref<IRZNotifyOperation>& AOperation) {
    auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
    if (!supplied) return;
    Ref<ILockSection> hold = this->FOutputLock->WriteLock();
    if (!hold) return;
    // A request pushed without weights (none given) is classified without them, as at once.
    if (RZIsOperation<TRZKRSuppliedByteBufferOperation>(AOperation))
      IntProcessByte(Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateUniversal(supplied->Value)));
    else if (auto* real = RZOperationAs<TRZKRSuppliedRealWeightedBufferOperation>(AOperation))
      IntProcessRealWeights(
          Ref<IWYRealBuffer>(TWYRealBuffer::CreateUniversal(real->Value)),
          real->Features ? Ref<IWYRealBuffer>(TWYRealBuffer::CreateUniversal(real->Features)) : nullptr);
    else if (auto* bytes = RZOperationAs<TRZKRSuppliedByteWeightedBufferOperation>(AOperation))
      IntProcessByteWeights(
          Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateUniversal(bytes->Value)),
          bytes->Features ? Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateUniversal(bytes->Features)) : nullptr);
    else this->IntProcess(Ref<IWYRealBuffer>(TWYRealBuffer::CreateUniversal(supplied->Value)));
  }

  TRZNotifyResult TrainingInputDispatchOperation(const Ref<IRZNotifyOperation>& AOperation, TRZNotifyState AState) {
    if (AState.Contains(nsQuery)) return false;
    auto* training = RZOperationAs<TRZKRTrainingDataOperation>(AOperation);
    if (!training) return false;
    try {
      Train(TKRTrainingDataArray::CreateCopy(training->Data)->Intf(), training->Update);
    } catch (const Exception&) {
      KRRaiseOnMainThread(this, std::current_exception());
    }
    return false;
  }

  Ref<TRZKRRealTrainingSinkPin> FTrainingInputPin;
};

class TKRBasicEventClassifier : public TKRBasicClassifier<TKRClassifierResult> {
  KV_CLASS(TKRBasicEventClassifier, TKRBasicClassifier<TKRClassifierResult>)
public:
  using TKRBasicClassifier<TKRClassifierResult>::TKRBasicClassifier;
  TKRClassifierResultEvent OnResult() const { return FLock->GetAccess()->Getter(FOnResult); }
  void SetOnResult(const TKRClassifierResultEvent& AValue) { FLock->GetAccess()->Setter(FOnResult, AValue); }

protected:
  // Hands AResult to OnResult through the result queue (when one is assigned);
  // false when OnResult freed the classifier (see QueueResult).
  [[nodiscard]] bool DeliverResult(const Ref<IWYRealBuffer>& AFeatures,
                                   const Ref<IKRClassifierResult<TKRClassifierResult>>& AResult);
  TKRClassifierResultEvent FOnResult;
};

// The published members every classifier shows, in the chain's order.
template <class Cls> void KRPublishClassifier(TPublisher<Cls>& Published) {
  Published.Property("InputPin", &Cls::InputPin)
      .template Attr<RZPrimaryPinAttribute>()
      .Property("Threading", &Cls::Threading, &Cls::SetThreading)
      .Property("SynchronizeType", &Cls::SynchronizeType, &Cls::SetSynchronizeType)
      .Default(stNone)
      .Property("ClassOutputPin", &Cls::ClassOutputPin);
}
template <class Cls> void KRPublishTrainableClassifier(TPublisher<Cls>& Published) {
  KRPublishClassifier(Published);
  Published.Property("TrainingInputPin", &Cls::TrainingInputPin);
}

} // namespace Korvane
