// A package beside MindrelPkg, as a user's library would be: it brings a
// stored-sample class of its own for each neuron factory and registers the
// two distance classifiers when asked.
#include "KRKNearestNeighbor.h"
#include "KRRadialBasisFunctionNetwork.h"

using namespace Korvane;

namespace {

class TTestKnnNeuron : public TKRKNearestNeighborTrainRealDataItem {
  KV_CLASS(TTestKnnNeuron, TKRKNearestNeighborTrainRealDataItem)
public:
  using TKRKNearestNeighborTrainRealDataItem::TKRKNearestNeighborTrainRealDataItem;
};
KV_CLASS_IMPL(TTestKnnNeuron)

class TTestRbfNeuron : public TKRRadialBasisFunctionRealNeuron {
  KV_CLASS(TTestRbfNeuron, TKRRadialBasisFunctionRealNeuron)
public:
  using TKRRadialBasisFunctionRealNeuron::TKRRadialBasisFunctionRealNeuron;
};
KV_CLASS_IMPL(TTestRbfNeuron)

struct TUnitRegistration {
  TUnitRegistration() {
    TKRKNearestNeighborNeuronFactory::Register(KRKNearestNeighborNeuronKey(false, vaInt32), TTestKnnNeuron::ClassInfo());
    TKRRadialBasisFunctionNeuronFactory::Register(KRRadialBasisFunctionNeuronKey(false, vaInt32),
                                                  TTestRbfNeuron::ClassInfo());
  }
} GUnitRegistration;

} // namespace

extern "C" [[gnu::visibility("default")]] void MindrelTestNeuronPkg_Register() {
  KRKNearestNeighbor::RegisterPkg();
  KRRadialBasisFunctionNetwork::RegisterPkg();
}
