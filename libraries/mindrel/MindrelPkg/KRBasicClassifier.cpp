/*
 * Gives the classifiers their common ground: label indexes, one random generator for the process,
 * checks that throw on bad input, and the storing of trained data. A trained file is the
 * signature, the class name and then the class's own data; loading checks the first two before it
 * hands the reader on. Component streaming takes a separate path, through the TrainedData
 * property. Results reach the user's event through a queue, and only when a handler is set.
 */
#include "KRBasicClassifier.h"

#include <cmath>

#include "Korvane.MainThread.h"
#include "Korvane.SafeFile.h"
#include "System.SysUtils.h"
#include "WYBasicDispatcher.h"

namespace Korvane {

KV_CLASS_IMPL(TKRClassifierResult)
KV_CLASS_IMPL(TKRBasicClassifierTerminalLayer)
KV_CLASS_IMPL(TRZKRSuppliedByteBufferOperation)
KV_CLASS_IMPL(TRZKRSuppliedBasicWeightedBufferOperation)
KV_CLASS_IMPL(TRZKRSuppliedRealWeightedBufferOperation)
KV_CLASS_IMPL(TRZKRSuppliedByteWeightedBufferOperation)
KV_CLASS_IMPL(TKRSimpleBasicClassifier)
KV_CLASS_IMPL(TKRBasicEventClassifier)

KV_PUBLISHED(TKRBasicClassifierTerminalLayer) {
  Published.Property("AutoSize", &TKRBasicClassifierTerminalLayer::FAutoSize,
                     &TKRBasicClassifierTerminalLayer::SetAutoSize)
      .Default(false)
      .Property("Size", &TKRBasicClassifierTerminalLayer::FSize, &TKRBasicClassifierTerminalLayer::SetSize)
      .Default(10)
      .Attr<MaxValueAttribute>(TKRBasicClassifierTerminalLayer::MaxSize);
}

KV_PUBLISHED(TKRSimpleBasicClassifier) { Published.Attr<RemovedPropertyAttribute>("SaveTraining"); }

KV_PUBLISHED(TKRBasicEventClassifier) {
  KRPublishClassifier(Published);
  Published.Property("OnResult", &TKRBasicEventClassifier::OnResult, &TKRBasicEventClassifier::SetOnResult);
}

// ---------------------------------------------------------------------------
// Labels

bool TKRLabels::FindLabel(double ALabel, int32_t& AIndex) const {
  // The comparison is exact, so labels that differ in the last digit are two labels. NaN equals
  // nothing, itself included, and would never be found; KRCheckLabel is there to refuse it. AIndex
  // stays untouched when there is no match.
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == ALabel) {
      AIndex = static_cast<int32_t>(i);
      return true;
    }
  return false;
}

// An index is the place of a label's first appearance: adding 3, 7, 3 returns 0, 1, 0.
int32_t TKRLabels::AddLabel(double ALabel) {
  int32_t index = 0;
  if (FindLabel(ALabel, index)) return index;
  FItems.push_back(ALabel);
  return Count() - 1;
}

// ---------------------------------------------------------------------------
// Random numbers

namespace {
// Guards GRngSeed, which every draw both reads and rewrites.
std::mutex GRngMutex;
unsigned int GRngSeed = 0;
} // namespace

// The library call stores the generator's next state back into the seed, so the lock must span the
// whole call; two threads could otherwise draw the same number.
double GKRRealRng(double ALow, double AHigh) {
  double value = 0;
  std::lock_guard guard(GRngMutex);
  ippsRandUniform_Direct_64f(&value, 1, ALow, AHigh, &GRngSeed);
  return value;
}

// Returns the current state, which has moved on from the value last set once a number was drawn.
// Setting it again later repeats the sequence from this point.
uint32_t KRRealRngSeed() {
  std::lock_guard guard(GRngMutex);
  return GRngSeed;
}

void KRSetRealRngSeed(uint32_t ASeed) {
  std::lock_guard guard(GRngMutex);
  GRngSeed = ASeed;
}

// ---------------------------------------------------------------------------
// Errors

void KRRaiseWrongFeatures(int64_t ACount, int64_t AExpected) {
  throw EWYException(Format("Wrong number of features: %d, expected %d", {ACount, AExpected}));
}

void KRCheckLabel(double ALabel, int32_t ASample) {
  if (std::isnan(ALabel)) throw EWYException(Format("Label of sample %d is not a number", {ASample}));
}

// Nothing is checked without a buffer or with a count of zero or less. Otherwise the buffer must
// hold at least ACount values; the first NaN throws and names its sample.
void KRCheckLabels(const Ref<IWYRealBuffer>& AResponses, int32_t ACount) {
  if (ACount <= 0 || !AResponses) return;
  const double* labels = AResponses->Read();
  for (int32_t i = 0; i < ACount; ++i) KRCheckLabel(labels[i], i);
}

String KRTooManyWeightsText(int64_t ACount) {
  return Format("Too many weights: %d, at most %d", {ACount, KRMaxWeights});
}

// The pointer is captured by value and so keeps the exception alive until the main thread rethrows
// it.
void KRRaiseOnMainThread(const void* AOwner, std::exception_ptr AError) {
  MainThreadExecute(AOwner, true, TProc<>([AError] { std::rethrow_exception(AError); }));
}

// ---------------------------------------------------------------------------
// Reading sections

int64_t KRBytesLeft(TReader* AReader) {
  // A position beyond the end counts as nothing left, not as a negative number.
  TStream* stream = AReader->Stream();
  return std::max<int64_t>(0, stream->Size() - stream->Position());
}

// Holds a stored count against what the stream can still contain: with 100 bytes left and at least
// 8 per item, 12 passes and 13 throws. Dividing the bytes, not multiplying the count, keeps a huge
// count from overflowing. With AMinBytes 0 only the cap applies.
void KRCheckCount(TReader* AReader, int64_t ACount, int64_t ACap, int64_t AMinBytes, const char* AWhat) {
  if (ACount < 0 || ACount > ACap || (AMinBytes > 0 && ACount > KRBytesLeft(AReader) / AMinBytes))
    throw EReadError(Format("Invalid %s count %d at offset %d", {AWhat, ACount, AReader->Offset()}));
}

double KRReadFloat(TReader* AReader) {
  // Looks at the type tag before reading, so a value stored as an integer is refused, not
  // converted.
  const TValueType v = AReader->NextValue();
  if (v != vaExtended && v != vaDouble)
    throw EReadError(Format("Floating-point value expected at offset %d", {AReader->Offset()}));
  return AReader->ReadFloat();
}

int32_t KRReadInteger(TReader* AReader) {
  // A 64-bit value is refused by its tag, so the result fits the return type.
  const TValueType v = AReader->NextValue();
  if (v != vaInt8 && v != vaInt16 && v != vaInt32)
    throw EReadError(Format("Integer value expected at offset %d", {AReader->Offset()}));
  return AReader->ReadInteger();
}

// ---------------------------------------------------------------------------
// Trained files and the stored property

void TKRSimpleBasicClassifier::SaveToStream(TStream* AStream) {
  TWriter writer(AStream);
  // LoadFromStream expects this order: signature, class name, data.
  writer.WriteSignature();
  writer.WriteValue(vaIdent);
  writer.WriteStr(ClassName());
  WriteSaveData(&writer);
}

void TKRSimpleBasicClassifier::LoadFromStream(TStream* AStream) {
  TReader reader(AStream);
  char signature[4] = {};
  // These four bytes come straight from the stream, not through the reader, which must not have
  // read ahead by now: its ReadIdent goes on right behind them.
  if (AStream->Read(signature, 4) != 4 || std::memcmp(signature, "TPF0", 4) != 0)
    throw EReadError("Invalid stream format");
  const String name = reader.ReadIdent();
  // Another class's file is turned away before ReadSaveData runs, so the training already held is
  // not touched.
  if (name != ClassName()) throw EWYException("Wrong data. Expected " + ClassName() + " got " + name);
  ReadSaveData(&reader);
}

void TKRSimpleBasicClassifier::SaveToFile(const String& AFileName) {
  // The data is built in memory first; if saving throws, the file on disk has not been touched.
  TBytesStream stream;
  SaveToStream(&stream);
  const TBytes& bytes = stream.Bytes();
  WriteFileAtomically(AFileName, String(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TKRSimpleBasicClassifier::LoadFromFile(const String& AFileName) {
  TFileStream stream(AFileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(&stream);
}

void TKRSimpleBasicClassifier::DefineProperties(TFiler* AFiler) {
  inherited::DefineProperties(AFiler);
  // HasTraining tells the filer whether there is anything to write, so an untrained classifier
  // stores no TrainedData.
  AFiler->DefineProperty(
      "TrainedData", TReaderProc([this](TReader* AReader) { ReadTrainedData(AReader); }),
      TWriterProc([this](TWriter* AWriter) { WriteTrainedData(AWriter); }), HasTraining());
}

// ---------------------------------------------------------------------------
// Event classifier

bool TKRBasicEventClassifier::DeliverResult(const Ref<IWYRealBuffer>& AFeatures,
                                            const Ref<IKRClassifierResult<TKRClassifierResult>>& AResult) {
  // Without a handler there is nothing to deliver, and that counts as success.
  if (!OnResult()) return true;
  return QueueResult(AResult, AFeatures, TProc<TResultPair>([this](TResultPair APair) {
                       // The handler is read again when the queued call runs, as it may have been
                       // cleared or replaced since the result was queued.
                       if (TKRClassifierResultEvent event = FOnResult)
                         event(this, APair->GetFeatures(), APair->GetResult()->GetInstance());
                     }));
}

} // namespace Korvane
