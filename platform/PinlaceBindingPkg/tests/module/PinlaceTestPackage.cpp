// A package for the binding tests: it registers a binding class and a pin
// notifier of its own, as an IDE or library package does.
#include "PinTestSupport.h"
#include "RZPinBindingManager.h"
#include "RZRegistry.h"

using namespace Korvane;

namespace {

class TModuleRealBinding : public TRZRealSinkPinBinding {
  KV_CLASS(TModuleRealBinding, TRZRealSinkPinBinding)
};
KV_CLASS_IMPL(TModuleRealBinding)
KV_PUBLISHED(TModuleRealBinding) { Published.Attr<RZPinBindingAttribute>("Module Real", bmSink, TypeInfo<double>()); }

int gPinsAdded = 0;

class TModuleNotifier : public pintest::TTestPinNotifier {
  KV_CLASS(TModuleNotifier, pintest::TTestPinNotifier)
public:
  void AddPin(TRZBasicPin*) override { ++gPinsAdded; }
};
KV_CLASS_IMPL(TModuleNotifier)

} // namespace

extern "C" void PinlaceTestPackage_Register() {
  RegisterPinBindings({TModuleRealBinding::ClassInfo()});
  RZAddPinNotifier(TModuleNotifier::Create());
}

extern "C" int PinlaceTestPackage_PinsAdded() { return gPinsAdded; }
