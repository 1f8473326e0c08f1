// TKRSelfOrganizingMap: a Kohonen self-organising map. Its nodes lie on a
// square (NodeSides 4), hexagonal (6) or triangular (3) grid of Width x
// Height, each with a weight vector of the input count (Inputs.Count).
//
// - Layout (any change of Inputs, Nodes or Training): node i at row
//   i div Width, column i mod Width; positions and Radius by grid shape
//   (k = sqrt(3) / 2): square X = c - W/2, Y = r - H/2, Radius max(W, H)/2;
//   hexagonal X plus 0.5 on odd rows, Y = (r - H/2) k, Radius
//   max(W + 0.5, H k)/2; triangular Y = (r - H/2) 2k plus 0.5 when r and i
//   differ in parity, Radius max(W, 2 H k)/2. Then the weights are drawn
//   anew, uniform in [0, 1] (GKRRealRng), and the map is untrained.
// - Training (Epochs, LearningRate) over N samples: each epoch shuffles the
//   visiting order (position I swapped with Random(N - 1) of the platform
//   generator), then per sample finds the best-matching node and pulls every
//   node within the neighbourhood radius rho = exp(-e / tau) Radius toward
//   it by rate x exp(-d^2 / (2 rho^2)); the rate becomes
//   exp(-e / Epochs) LearningRate after each sample, so a sample uses the
//   rate of the epoch of the one before it. tau = Epochs / ln(Radius), or
//   Epochs itself when Radius is 1 or less. A sample shorter than the input
//   count refuses the whole run ("Wrong number of features") before any
//   weight changes, and so does a set without samples ("No training
//   samples"). With Inputs.AutoSize a run on an untrained map takes the
//   longest sample's length as the input count (more than MaxSize values
//   refuse it, "Too many features"), laying the map out again (fresh
//   weights) when it changes; a trained map keeps its count.
// - Classification: the Euclidean distance to every node, the index of the
//   nearest (the first of equal ones) on ClassOutputPin, both to OnResult. A
//   sample shorter than the input count sends nothing, and so does one no
//   node is at a distance below the largest double from (a value that is
//   not a number, or an infinite one): it has no nearest node, as
//   FindBestMatchingNode has no winner for it.
// - Training and classification take the output lock. Freeing the map ends
//   a training under way on another thread after the sample in progress
//   (the free waits for it; the training would hold it for all its epochs).
// - Width and Height, typed or stored, are kept within 1 .. MaxSide (4096,
//   so at most 16,777,216 nodes, the most a section holds); a section
//   read takes its own Width and Height within the section's caps.
// - Weights: a map of more than KRMaxWeights (Width x Height x the input
//   count) is built without nodes, whatever order its sizes were set or read
//   in (each is kept as given, so a diagram saves back unchanged): it stays
//   untrained, training refuses it ("Too many weights: n, at most m") before
//   anything changes, classification sends nothing, saving its section is
//   refused with the same error, and a section that would build it is a read
//   error. Back within the cap, the map is built again.
// - Nodes.Rows views the grid by rows (Height rows of Width nodes), reading
//   the current Width at each access.
// - A negative input count is none: nodes without weights, a section
//   stating 0 inputs (which a map of that negative Size reads back); a
//   section stating a negative count reads as none.
// - Section: list begin, the input count, Width, Height, NodeSides, a list
//   of every node's weights in grid order, list end. Counts beyond the caps
//   (2^24 nodes, 2^16 without inputs, 2^28 values) or the bytes left, and an
//   input count above a fixed Size, are read errors; nothing changes unless
//   the whole section was read.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "KRBasicClassifier.h"

namespace Korvane {

class TKRSelfOrganizingMap;

struct TKRSelfOrganizingNode {
  double X = 0, Y = 0;
  std::vector<double> Weights;
  // The sum of (sample[i] - weight[i])^2 over the weights.
  double CalculateDistance(const double* ASample) const;
  void AdjustWeights(const double* ASample, double AInfluence, double ARate);
  void Randomize();
};

class TKRSelfOrganizingNodes;

// Row r of the grid: Count is Width, column c is node r x Width + c.
class TKRSelfOrganizingNodeRow {
public:
  TKRSelfOrganizingNodeRow(TKRSelfOrganizingNodes* ANodes, int32_t ARow) : FNodes(ANodes), FRow(ARow) {}
  int32_t Count() const;
  TKRSelfOrganizingNode& Items(int32_t AColumn) const;

private:
  TKRSelfOrganizingNodes* FNodes;
  int32_t FRow;
};

// The grid by rows: Count is Height; a row is made when first asked for.
class TKRSelfOrganizingNodeRows {
public:
  explicit TKRSelfOrganizingNodeRows(TKRSelfOrganizingNodes* ANodes) : FNodes(ANodes) {}
  int32_t Count() const;
  TKRSelfOrganizingNodeRow& Items(int32_t ARow);

private:
  TKRSelfOrganizingNodes* FNodes;
  std::vector<std::unique_ptr<TKRSelfOrganizingNodeRow>> FRows;
};

class TKRSelfOrganizingNodes : public TLockPersistent {
  KV_CLASS(TKRSelfOrganizingNodes, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  uint32_t NodeSides() const { return FLock->GetAccess()->Getter(FNodeSides); }
  // Below 4 stores 3, 4 and 5 store 4, 6 and above store 6.
  void SetNodeSides(uint32_t AValue);
  // The largest Width and Height: every node is made at once, so a side of
  // 2147483647 asked for gigabytes of nodes.
  static constexpr uint32_t MaxSide = 4096;
  uint32_t Width() const { return FLock->GetAccess()->Getter(FWidth); }
  void SetWidth(uint32_t AValue) { FLock->GetAccess()->SetterMinMax(FWidth, AValue, 1u, MaxSide, Changed()); }
  uint32_t Height() const { return FLock->GetAccess()->Getter(FHeight); }
  void SetHeight(uint32_t AValue) { FLock->GetAccess()->SetterMinMax(FHeight, AValue, 1u, MaxSide, Changed()); }
  int32_t Count() const { return int32_t(FNodes.size()); }
  double Radius() const { return FRadius; }
  TKRSelfOrganizingNode& Items(int32_t AIndex) { return FNodes.at(size_t(AIndex)); }
  TKRSelfOrganizingNodeRows* Rows() { return &FRows; }

private:
  friend class TKRSelfOrganizingMap;
  TProc<> Changed() {
    return [this] { NotifyProp(); };
  }
  // A section's sizes (at least 1 each; its reader has checked them), both
  // stored before the one change is reported, so no grid of the new width
  // and the old height is made.
  void SetSectionSize(uint32_t AWidth, uint32_t AHeight) {
    bool changed = false;
    FLock->ExecuteWrite([&] {
      changed = FWidth != std::max(AWidth, 1u) || FHeight != std::max(AHeight, 1u);
      FWidth = std::max(AWidth, 1u);
      FHeight = std::max(AHeight, 1u);
    });
    if (changed) NotifyProp();
  }
  uint32_t FNodeSides = 4;
  uint32_t FWidth = 20;
  uint32_t FHeight = 20;
  double FRadius = 0;
  std::vector<TKRSelfOrganizingNode> FNodes;
  TKRSelfOrganizingNodeRows FRows{this};
};

class TKRSelfOrganizingMapTraining : public TLockPersistent {
  KV_CLASS(TKRSelfOrganizingMapTraining, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  int32_t Epochs() const { return FLock->GetAccess()->Getter(FEpochs); }
  void SetEpochs(int32_t AValue) { FLock->GetAccess()->Setter(FEpochs, AValue, TProc<>([this] { NotifyProp(); })); }
  double LearningRate() const { return FLock->GetAccess()->Getter(FLearningRate); }
  void SetLearningRate(double AValue) {
    FLock->GetAccess()->Setter(FLearningRate, AValue, TProc<>([this] { NotifyProp(); }));
  }

private:
  int32_t FEpochs = 100;
  double FLearningRate = 0.1;
};

class TKRSelfOrganizingMap : public TKRBasicEventClassifier {
  KV_CLASS(TKRSelfOrganizingMap, TKRBasicEventClassifier)
public:
  explicit TKRSelfOrganizingMap(TComponent* AOwner = nullptr);
  // Tells a training under way to end before the free waits for it.
  void BeginDestruction() override;

  TWYRZComboRealIntMatrixSinkPin* TrainingInputPin() const { return FTrainingInputPin.Get(); }
  TRZKRRealFeaturesSourcePin* OutputPin() const { return FOutputPin.Get(); }
  TKRBasicClassifierTerminalLayer* Inputs() const { return FInputs.Get(); }
  void SetInputs(TKRBasicClassifierTerminalLayer* AValue) { FInputs->Assign(AValue); }
  TKRSelfOrganizingNodes* Nodes() const { return FNodes.Get(); }
  void SetNodes(TKRSelfOrganizingNodes* AValue) { FNodes->Assign(AValue); }
  TKRSelfOrganizingMapTraining* Training() const { return FTraining.Get(); }
  void SetTraining(TKRSelfOrganizingMapTraining* AValue) { FTraining->Assign(AValue); }

  void DoReconfigure();
  void Clear() override;
  bool HasTraining() override;
  // The first node with the strictly smallest distance; false when none is below the largest double.
  bool FindBestMatchingNode(const Ref<IWYRealBuffer>& ASample, int32_t& ANode);
  void Train(const Ref<IWYRealBufferArray>& ASamples);
  void Train(const std::vector<Ref<IWYRealBuffer>>& ASamples);
  void Train(const Ref<IWYRealBuffer>& ASample);
  void IntProcess(const Ref<IWYRealBuffer>& AFeatures) override;
  void ReadTrainedData(TReader* AReader) override;
  void WriteTrainedData(TWriter* AWriter) override;
  // The time constant of the neighbourhood radius.
  double TimeConstant();
  // Width x Height x the input count (a negative count is none).
  int64_t WeightCount() const;

  // A test hook: called with each epoch's visiting order before it is visited.
  std::function<void(int32_t AEpoch, const std::vector<int32_t>& AOrder)> OnEpochOrder;

private:
  TRZNotifyResult TrainingInputDispatchOperation(const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                                                 TRZNotifyState AState);

  Ref<TWYRZComboRealIntMatrixSinkPin> FTrainingInputPin;
  Ref<TRZKRRealFeaturesSourcePin> FOutputPin;
  TOwnedMember<TKRBasicClassifierTerminalLayer> FInputs{this, FLock, [this] { DoReconfigure(); }};
  TOwnedMember<TKRSelfOrganizingNodes> FNodes{this, FLock, [this] { DoReconfigure(); }};
  TOwnedMember<TKRSelfOrganizingMapTraining> FTraining{this, FLock, [this] { DoReconfigure(); }};
  bool FTrained = false;
  std::atomic<bool> FTrainingStopped{false};
};

namespace KRSelfOrganizingMap {
void RegisterPkg();
}

} // namespace Korvane
