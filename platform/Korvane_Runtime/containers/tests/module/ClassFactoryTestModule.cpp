// A package for the class-factory tests: its start-up code registers its own
// classes and texts into the shared factories.
#include "ClassFactoryTestTypes.h"

using namespace Korvane;
using namespace Korvane::Testing;

namespace {

class TModuleWidget : public TObject {
  KV_CLASS(TModuleWidget, TObject)
};
class TModuleGadget : public TObject {
  KV_CLASS(TModuleGadget, TObject)
};

struct TRegistration {
  TRegistration() {
    TNamedClassFactory::Register("ModuleWidget", ClassOf<TModuleWidget>());
    TNamedClassFactory::Register("ModuleGadget", ClassOf<TModuleGadget>());
    TNamedClassFactory::Register("Replaced", ClassOf<TModuleGadget>());
    TPackageFirstFactory::Register(1, "one from the package");
  }
} gRegistration;

} // namespace

KV_CLASS_IMPL(TModuleWidget)
KV_CLASS_IMPL(TModuleGadget)
