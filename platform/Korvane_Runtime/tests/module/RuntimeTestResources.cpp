// A package with a resource folder (module/resources), for the resource
// tests: a class of its own, so its pictures are found through the class's
// module.
#include "Korvane.Types.h"

using namespace Korvane;

namespace {

class TResourceModuleComp : public TLockComponent {
  KV_CLASS(TResourceModuleComp, TLockComponent)
public:
  using TLockComponent::TLockComponent;
};
KV_CLASS_IMPL(TResourceModuleComp)

} // namespace

extern "C" TClass RuntimeTestResources_Class() { return TResourceModuleComp::ClassInfo(); }
