/*
 * Lays out a grid of weight vectors, trains it on samples, classifies feature buffers against it
 * and stores it in a stream section. DoReconfigure builds the nodes and ends in Clear, so a new
 * layout starts random and untrained. Train looks up each sample's winner with
 * FindBestMatchingNode and pulls the nodes near it; IntProcess measures the same distances and
 * sends the nearest index. These steps and the section code share the nodes and FTrained under
 * FOutputLock, which they take nested when one calls another. FTrainingStopped is read without
 * that lock, so a free can end a run that holds it.
 */
#include "KRSelfOrganizingMap.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "Korvane.Categories.Mindrel.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"
#include "System.Random.h"
#include "System.SysUtils.h"
#include "WYStreamOperations.h"

namespace Korvane {

int32_t TKRSelfOrganizingNodeRow::Count() const { return int32_t(FNodes->Width()); }

// AColumn has to lie in 0 .. Width - 1, since only the combined index reaches the node list. With
// a Width of 20, row 1 and column 20 give index 40, which is the first node of row 2.
TKRSelfOrganizingNode& TKRSelfOrganizingNodeRow::Items(int32_t AColumn) const {
  return FNodes->Items(FRow * int32_t(FNodes->Width()) + AColumn);
}

int32_t TKRSelfOrganizingNodeRows::Count() const { return int32_t(FNodes->Height()); }

// Rows are held by pointer, so a returned reference stays valid when a later call for a higher row
// grows the list. A row keeps only the nodes' address and its number, so it also outlives a change
// of Width or Height. Height is not checked here.
TKRSelfOrganizingNodeRow& TKRSelfOrganizingNodeRows::Items(int32_t ARow) {
  if (ARow < 0) throw std::out_of_range("row index");
  if (size_t(ARow) >= FRows.size()) FRows.resize(size_t(ARow) + 1);
  auto& row = FRows[size_t(ARow)];
  if (!row) row = std::make_unique<TKRSelfOrganizingNodeRow>(FNodes, ARow);
  return *row;
}

KV_CLASS_IMPL(TKRSelfOrganizingNodes)
KV_CLASS_IMPL(TKRSelfOrganizingMapTraining)
KV_CLASS_IMPL(TKRSelfOrganizingMap)

KV_PUBLISHED(TKRSelfOrganizingNodes) {
  // The defaults equal the initial values of the fields, and the limits repeat those the setters
  // apply; change them together.
  Published.Property("NodeSides", &TKRSelfOrganizingNodes::NodeSides, &TKRSelfOrganizingNodes::SetNodeSides)
      .Default(4u)
      .Property("Width", &TKRSelfOrganizingNodes::Width, &TKRSelfOrganizingNodes::SetWidth)
      .Default(20u)
      .Limits(1u, TKRSelfOrganizingNodes::MaxSide)
      .Property("Height", &TKRSelfOrganizingNodes::Height, &TKRSelfOrganizingNodes::SetHeight)
      .Default(20u)
      .Limits(1u, TKRSelfOrganizingNodes::MaxSide);
}

KV_PUBLISHED(TKRSelfOrganizingMapTraining) {
  Published.Property("Epochs", &TKRSelfOrganizingMapTraining::Epochs, &TKRSelfOrganizingMapTraining::SetEpochs)
      .Default(100)
      .Property("LearningRate", &TKRSelfOrganizingMapTraining::LearningRate,
                &TKRSelfOrganizingMapTraining::SetLearningRate)
      .Default(0.1);
}

KV_PUBLISHED(TKRSelfOrganizingMap) {
  using M = TKRSelfOrganizingMap;
  Published.Unit("KRSelfOrganizingMap").Attr<CategoryAttribute>(TMindrelClassifiersToolbarCategory::ClassInfo());
  Published.Property("TrainingInputPin", &M::TrainingInputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &M::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Inputs", &M::Inputs, &M::SetInputs)
      .Property("Nodes", &M::Nodes, &M::SetNodes)
      .Property("Training", &M::Training, &M::SetTraining);
}

namespace {
// The caps of a section's nodes (the values: KRMaxValues).
constexpr int64_t MaxNodes = int64_t(1) << 24, MaxWeightlessNodes = int64_t(1) << 16;
} // namespace

// ---------------------------------------------------------------------------
// Nodes

double TKRSelfOrganizingNode::CalculateDistance(const double* ASample) const {
  // The root is left out because it does not alter which node is nearest; IntProcess takes it
  // where the distance itself is reported. ASample must hold at least as many values as there are
  // weights. Sample (1, 0) against weights (0.5, 0.5) gives 0.25 + 0.25 = 0.5.
  double d = 0;
  for (size_t i = 0; i < Weights.size(); ++i) {
    const double e = ASample[i] - Weights[i];
    d += e * e;
  }
  return d;
}

void TKRSelfOrganizingNode::AdjustWeights(const double* ASample, double AInfluence, double ARate) {
  // Each weight covers the fraction ARate x AInfluence of its gap to the sample. Weight 0.2,
  // sample value 1, rate 0.1 and influence 0.5 give 0.2 + 0.05 x 0.8 = 0.24.
  for (size_t i = 0; i < Weights.size(); ++i) Weights[i] += ARate * AInfluence * (ASample[i] - Weights[i]);
}

void TKRSelfOrganizingNode::Randomize() {
  for (double& w : Weights) w = GKRRealRng(0, 1);
}

void TKRSelfOrganizingNodes::SetNodeSides(uint32_t AValue) {
  // Only 3, 4 or 6 is ever stored, and the layout's branches rely on that.
  FLock->GetAccess()->Setter(FNodeSides, AValue < 4 ? 3u : AValue < 6 ? 4u : 6u, Changed());
}

// ---------------------------------------------------------------------------
// The component

TKRSelfOrganizingMap::TKRSelfOrganizingMap(TComponent* AOwner) : TKRBasicEventClassifier(AOwner) {
  FTrainingInputPin = TWYRZComboRealIntMatrixSinkPin::Create(
      this, Ref<IBasicLock>(FInputLock.Get()), [this](WY_RZ_HANDLER_ARGS) {
        (void)APin, (void)AOtherPin, (void)AHandler;
        return TrainingInputDispatchOperation(ADataType, AOperation, AState);
      });
  FTrainingInputPin->SetName("TrainingInputPin");
  FOutputPin = TRZKRRealFeaturesSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()), nullptr,
                                                  OutputDispatchOperation());
  FOutputPin->SetName("OutputPin");
  FOutputPin->AddFunctionSource(FInputPin.Get());
  // The owned settings exist by now, so the map starts with a grid of their default sizes instead
  // of an empty node list.
  DoReconfigure();
}

void TKRSelfOrganizingMap::BeginDestruction() {
  // A training holds the output lock the stop section waits for: it must end.
  FTrainingStopped = true;
  inherited::BeginDestruction();
}

int64_t TKRSelfOrganizingMap::WeightCount() const {
  // The product is taken in 64 bits: 4096 x 4096 nodes with 128 inputs already make 2^31, too much
  // for an int32_t.
  return int64_t(FNodes->Width()) * FNodes->Height() * std::max(0, FInputs->GetCount());
}

void TKRSelfOrganizingMap::DoReconfigure() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  TKRSelfOrganizingNodes& nodes = *FNodes;
  const uint32_t w = nodes.Width(), h = nodes.Height(), sides = nodes.NodeSides();
  const size_t inputs = size_t(std::max(0, FInputs->GetCount()));
  constexpr double k = 0.8660254037844386;
  const double hw = w / 2.0, hh = h / 2.0;
  // Half the longer side of the grid as laid out, in node distances. For 20 x 20 nodes that is 10
  // for squares, max(20.5, 17.32) / 2 = 10.25 for hexagons and max(20, 34.64) / 2 = 17.32 for
  // triangles.
  nodes.FRadius = sides == 4 ? std::max(w, h) / 2.0
                  : sides == 6 ? std::max(w + 0.5, h * k) / 2.0
                               : std::max(double(w), 2 * h * k) / 2.0;
  // Too many weights: no nodes (their memory goes too), untrained.
  if (WeightCount() > KRMaxWeights) {
    std::vector<TKRSelfOrganizingNode>().swap(nodes.FNodes);
    FTrained = false;
    return;
  }
  // This can move the nodes, so references to them taken before a layout must not be used after
  // it.
  nodes.FNodes.resize(size_t(w) * h);
  for (size_t i = 0; i < nodes.FNodes.size(); ++i) {
    TKRSelfOrganizingNode& node = nodes.FNodes[i];
    // With a width of 20, node 45 is row 2, column 5; on the square grid it lies at X = 5 - 10 =
    // -5, Y = 2 - 10 = -8.
    const size_t r = i / w, c = i % w;
    node.Weights.resize(inputs, 0.0);
    node.X = double(c) - hw;
    node.Y = double(r) - hh;
    if (sides == 6) {
      if (r % 2 == 1) node.X += 0.5;
      node.Y *= k;
    } else if (sides == 3) {
      node.Y *= 2 * k;
      // The parity compared is that of the whole index i, not of the column. Node 45 of a 20 x 20
      // grid has an even row and an odd index, so its Y is -8 x 1.732 + 0.5 = -13.36.
      if (r % 2 != i % 2) node.Y += 0.5;
    }
  }
  Clear();
}

void TKRSelfOrganizingMap::Clear() {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  // The nodes must start out different: with equal weights every distance would tie, and the first
  // node would win each sample.
  for (TKRSelfOrganizingNode& node : FNodes->FNodes) node.Randomize();
  FTrained = false;
}

bool TKRSelfOrganizingMap::HasTraining() {
  // Waits for a training under way on another thread, which holds this lock for its whole run.
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  return FTrained;
}

double TKRSelfOrganizingMap::TimeConstant() {
  const double radius = FNodes->Radius(), epochs = FTraining->Epochs();
  // Chosen so that the radius shrinks to about 1 by the end of the run: radius 10 and 100 epochs
  // give 100 / 2.303 = 43.4, and at epoch 99 rho is 10 x exp(-99 / 43.4) = 1.02. At a radius of 1
  // the logarithm is 0 and below 1 it is negative, which would divide by zero or make the radius
  // grow.
  return radius > 1 ? epochs / std::log(radius) : epochs;
}

// Takes no lock itself; Train calls it with the output lock held. A null or short sample leaves
// ANode at -1.
bool TKRSelfOrganizingMap::FindBestMatchingNode(const Ref<IWYRealBuffer>& ASample, int32_t& ANode) {
  ANode = -1;
  if (!ASample || int32_t(ASample->GetSize()) < FInputs->GetCount()) return false;
  const double* s = ASample->Read();
  double best = std::numeric_limits<double>::max();
  for (size_t i = 0; i < FNodes->FNodes.size(); ++i) {
    const double d = FNodes->FNodes[i].CalculateDistance(s);
    // The strict comparison keeps the first of equal nodes, and it is false for a distance that is
    // not a number, so such a node cannot win.
    if (d < best) {
      best = d;
      ANode = int32_t(i);
    }
  }
  return ANode >= 0;
}

void TKRSelfOrganizingMap::Train(const Ref<IWYRealBufferArray>& ASamples) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  // Nothing here sets the stop flag back, so a call that gets the lock after destruction began
  // returns without training.
  if (!hold || FTrainingStopped) return;
  if (const int64_t weights = WeightCount(); weights > KRMaxWeights) throw EWYException(KRTooManyWeightsText(weights));
  const int32_t n = ASamples ? ASamples->GetCount() : 0;
  // Nothing to learn: the random map would be marked trained.
  if (n == 0) throw EWYException("No training samples");
  std::vector<Ref<IWYRealBuffer>> samples;
  int32_t longest = 0;
  for (int32_t i = 0; i < n; ++i) {
    samples.push_back(ASamples->GetItem(i));
    // A null sample counts as length 0, so it is refused below as soon as the map has inputs.
    longest = std::max(longest, samples.back() ? int32_t(samples.back()->GetSize()) : 0);
  }
  // AutoSize: an untrained map takes the longest sample's length, as the
  // network's trainers do (without it the nodes would keep no weights at
  // all); a trained one keeps its count, so a stray sample of another
  // length does not discard what it learned.
  const bool autoSize = FInputs->AutoSize() && !FTrained;
  if (autoSize && longest > TKRBasicClassifierTerminalLayer::MaxSize)
    throw EWYException(
        Format("Too many features: %d, at most %d", {longest, TKRBasicClassifierTerminalLayer::MaxSize}));
  const int32_t inputs = autoSize ? longest : FInputs->GetCount();
  // Every sample is checked before the map is touched. On an untrained AutoSize map, samples of 4,
  // 4 and 3 values set the count to 4, and the third one refuses the run.
  for (const Ref<IWYRealBuffer>& sample : samples) {
    const int32_t size = sample ? int32_t(sample->GetSize()) : 0;
    if (size < inputs) KRRaiseWrongFeatures(size, inputs);
  }
  if (autoSize && inputs != FInputs->CurrentSize()) {
    // Tested with the new length before it is stored, so a refused run leaves the input count as
    // it was.
    if (const int64_t weights = int64_t(FNodes->Width()) * FNodes->Height() * inputs; weights > KRMaxWeights)
      throw EWYException(KRTooManyWeightsText(weights));
    // Laid out again for the new length, with fresh random weights.
    FInputs->SetCurrentSize(inputs);
    // Lays the map out only if the nodes do not have the new length yet, whether or not storing
    // the size already caused it.
    if (FNodes->FNodes.empty() || FNodes->FNodes.front().Weights.size() != size_t(inputs)) DoReconfigure();
  }
  // Read after the possible new layout, because Radius and the node list depend on it.
  const int32_t epochs = FTraining->Epochs();
  const double learningRate = FTraining->LearningRate(), radius = FNodes->Radius(), tau = TimeConstant();
  std::vector<TKRSelfOrganizingNode>& nodes = FNodes->FNodes;
  double rate = learningRate;
  std::vector<int32_t> order(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) order[size_t(i)] = i;
  for (int32_t e = 0; e < epochs; ++e) {
    for (int32_t i = 0; i < n; ++i) {
      // The order carries over from one epoch to the next. Swapping keeps it a permutation, so
      // each epoch visits every sample once. A single sample skips the draw, whose range would be
      // 0.
      const int32_t m = n > 1 ? Random(n - 1) : 0;
      if (m != i) std::swap(order[size_t(m)], order[size_t(i)]);
    }
    if (OnEpochOrder) OnEpochOrder(e, order);
    // Fixed for the whole epoch: with radius 10 and tau 43.4, epoch 50 has a rho of about 3.16.
    const double rho = std::exp(-e / tau) * radius, rho2 = rho * rho;
    for (int32_t i = 0; i < n; ++i) {
      // Leaving here keeps the weights changed so far and does not touch FTrained. Relaxed order
      // is enough because no other data is handed over through the flag.
      if (FTrainingStopped.load(std::memory_order_relaxed)) return;
      const Ref<IWYRealBuffer>& sample = samples[size_t(order[size_t(i)])];
      int32_t winner;
      if (FindBestMatchingNode(sample, winner)) {
        const double* s = sample->Read();
        const TKRSelfOrganizingNode& w = nodes[size_t(winner)];
        const double wx = w.X, wy = w.Y;
        for (TKRSelfOrganizingNode& node : nodes) {
          const double d2 = (wx - node.X) * (wx - node.X) + (wy - node.Y) * (wy - node.Y);
          // The winner itself has d2 = 0 and moves by the full rate. The influence falls to about
          // exp(-0.5) = 0.61 near the edge, and nodes at rho or beyond stay put.
          if (rho2 > d2) node.AdjustWeights(s, std::exp(-d2 / (2 * rho2)), rate);
        }
      }
      // With 100 epochs and a LearningRate of 0.1, the first sample of epoch 1 still uses 0.1 and
      // the second uses 0.1 x exp(-0.01) = 0.099.
      rate = std::exp(-double(e) / epochs) * learningRate;
    }
  }
  FTrained = true;
}

void TKRSelfOrganizingMap::Train(const std::vector<Ref<IWYRealBuffer>>& ASamples) {
  Train(Ref<IWYRealBufferArray>(static_cast<IWYRealBufferArray*>(TWYRealBufferList::CreateData(ASamples))));
}

void TKRSelfOrganizingMap::Train(const Ref<IWYRealBuffer>& ASample) {
  // One sample still goes through all the epochs.
  Train(std::vector<Ref<IWYRealBuffer>>{ASample});
}

TRZNotifyResult TKRSelfOrganizingMap::TrainingInputDispatchOperation(const TGUID& ADataType,
                                                                     const Ref<IRZNotifyOperation>& AOperation,
                                                                     TRZNotifyState AState) {
  // A query only asks, so it must not start a training.
  if (AState.Contains(nsQuery)) return false;
  auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
  if (!supplied || !supplied->Value) return false;
  try {
    Ref<IWYRealBufferArray> rows;
    // Each supplied value is a complete training run, made on the calling thread. Only a value
    // that is sent as a matrix and also offers rows is a set of samples; anything else is
    // converted to a single one.
    if (ADataType == IRZWYRealMatrixStream::IID && Supports<IWYRealBufferArray>(supplied->Value, rows)) Train(rows);
    else Train(Ref<IWYRealBuffer>(TWYRealBuffer::CreateUniversal(supplied->Value)));
  } catch (const Exception&) {
    KRRaiseOnMainThread(this, std::current_exception());
  }
  return false;
}

void TKRSelfOrganizingMap::IntProcess(const Ref<IWYRealBuffer>& AFeatures) {
  // Held until the return, so DeliverResult and the send below run under the output lock. FTrained
  // is not tested here.
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  // A map built without nodes (too many weights) has nothing to send.
  if (!hold || !AFeatures || int32_t(AFeatures->GetSize()) < FInputs->GetCount() || FNodes->FNodes.empty()) return;
  const std::vector<TKRSelfOrganizingNode>& nodes = FNodes->FNodes;
  Ref<IWYRealBuffer> distances(TWYRealBuffer::Create(uint32_t(nodes.size())));
  double* out = distances->Write();
  const double* s = AFeatures->Read();
  double best = std::numeric_limits<double>::max();
  int32_t winner = -1;
  for (size_t i = 0; i < nodes.size(); ++i) {
    // Stored in grid order, so entry i of the result belongs to node i.
    out[i] = std::sqrt(nodes[i].CalculateDistance(s));
    if (out[i] < best) {
      best = out[i];
      winner = int32_t(i);
    }
  }
  // No distance below the bound (a sample that is not a number, or an
  // infinite one): no node is the nearest.
  if (winner < 0) return;
  if (!DeliverResult(AFeatures,
                     Ref<IKRClassifierResult<TKRClassifierResult>>(TKRClassifierResult::Create(winner, distances))))
    return;
  FClassOutputPin->Send(double(winner));
}

// ---------------------------------------------------------------------------
// The section

void TKRSelfOrganizingMap::WriteTrainedData(TWriter* AWriter) {
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  // Without nodes the section's counts would promise weights it lacks.
  if (const int64_t weights = WeightCount(); weights > KRMaxWeights) throw EWYException(KRTooManyWeightsText(weights));
  AWriter->WriteListBegin();
  // A negative input count is none, as in the nodes' weights.
  AWriter->WriteInteger(std::max(0, FInputs->GetCount()));
  // ReadTrainedData takes these values back by position, so both methods must change together.
  AWriter->WriteInteger(FNodes->Width());
  AWriter->WriteInteger(FNodes->Height());
  AWriter->WriteInteger(FNodes->NodeSides());
  AWriter->WriteListBegin();
  for (const TKRSelfOrganizingNode& node : FNodes->FNodes)
    for (double w : node.Weights) AWriter->WriteFloat(w);
  AWriter->WriteListEnd();
  AWriter->WriteListEnd();
}

void TKRSelfOrganizingMap::ReadTrainedData(TReader* AReader) {
  AReader->ReadListBegin();
  // A negative input count (written by maps of a negative Size) is none.
  const int32_t inputs = std::max(0, KRReadInteger(AReader));
  const int32_t width = KRReadInteger(AReader);
  const int32_t height = KRReadInteger(AReader);
  const int32_t sides = KRReadInteger(AReader);
  KRCheckCount(AReader, inputs, KRMaxFeatures, 0, "input");
  KRCheckCount(AReader, width, MaxNodes, 0, "column");
  KRCheckCount(AReader, height, MaxNodes, 0, "row");
  // Cast to unsigned, a negative value would turn into a huge one and be stored as 6.
  if (sides < 0) throw EReadError(Format("Invalid node sides %d at offset %d", {sides, AReader->Offset()}));
  // A stated width or height of 0 counts as 1, just as SetSectionSize stores it. Each is at most
  // 2^24 here, so the product fits in 64 bits.
  const int64_t nodes = int64_t(std::max(1, width)) * std::max(1, height);
  // Nodes without weights take no bytes of the section: fewer of them then.
  if (nodes > (inputs > 0 ? MaxNodes : MaxWeightlessNodes))
    throw EReadError(Format("Too many nodes at offset %d", {AReader->Offset()}));
  KRCheckCount(AReader, nodes * inputs, KRMaxValues, 9, "weight");
  if (!FInputs->AutoSize() && inputs > std::max(0, FInputs->Size()))
    throw EReadError(Format("%d inputs for a map of %d at offset %d", {inputs, FInputs->Size(), AReader->Offset()}));
  // The map it builds: each node has the fixed Size's weights without AutoSize.
  if (const int64_t built = nodes * (FInputs->AutoSize() ? inputs : std::max(0, FInputs->Size())); built > KRMaxWeights)
    throw EReadError(Format("%s at offset %d", {KRTooManyWeightsText(built), AReader->Offset()}));
  std::vector<double> weights;
  weights.reserve(size_t(nodes * inputs));
  AReader->ReadListBegin();
  while (!AReader->EndOfList()) {
    // Tested before the next value is read, so the list never grows past the count that was
    // checked and reserved.
    if (int64_t(weights.size()) == nodes * inputs)
      throw EReadError(Format("More weights than nodes at offset %d", {AReader->Offset()}));
    weights.push_back(KRReadFloat(AReader));
  }
  AReader->ReadListEnd();
  AReader->ReadListEnd();
  if (int64_t(weights.size()) != nodes * inputs)
    throw EReadError(Format("Fewer weights than nodes at offset %d", {AReader->Offset()}));
  // The whole section is read: take it over.
  Ref<ILockSection> hold = FOutputLock->WriteLock();
  FInputs->SetCurrentSize(inputs);
  FNodes->SetSectionSize(uint32_t(width), uint32_t(height));
  FNodes->SetNodeSides(uint32_t(sides));
  // Called even when the three setters found nothing changed. It redraws the weights and clears
  // FTrained, so the stored weights and the flag have to follow it.
  DoReconfigure();
  // Weight i of node n is at n x inputs + i: with 3 inputs, weight 1 of node 2 is value 7. If a
  // fixed Size exceeds the section's inputs, say 5 against 3, the last two weights of each node
  // keep their random values.
  std::vector<TKRSelfOrganizingNode>& all = FNodes->FNodes;
  for (size_t n = 0; n < all.size(); ++n)
    for (size_t i = 0; i < std::min(all[n].Weights.size(), size_t(inputs)); ++i)
      all[n].Weights[i] = weights[n * size_t(inputs) + i];
  FTrained = true;
}

KV_REGISTER_PKG(KRSelfOrganizingMap::RegisterPkg)
void KRSelfOrganizingMap::RegisterPkg() { RegisterComponents({TKRSelfOrganizingMap::ClassInfo()}); }

} // namespace Korvane
