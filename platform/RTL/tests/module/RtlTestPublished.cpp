// A package for the registry tests: it publishes a component class and an
// enumeration type when it is mapped, and registers the class by name from
// its Register procedure, as packages do.
#include "RtlTestPublished.h"
#include "System.Classes.h"
#include "System.Published.h"

using namespace Korvane;
using namespace Korvane::RtlTestPublished;

namespace {

class TModuleComp : public TComponent {
  KV_CLASS(TModuleComp, TComponent)
public:
  using TComponent::TComponent;
  int32_t FLevel = 3;
  TModuleMode FMode = mmOn;
};
KV_CLASS_IMPL(TModuleComp)
KV_PUBLISHED(TModuleComp) {
  Published.Attr<TCustomAttribute>()
      .Property("Level", &TModuleComp::FLevel).Default(3)
      .Property("Mode", &TModuleComp::FMode).Default(mmOn);
}

} // namespace

KV_PUBLISHED_TYPE(TModuleMode) { Published.Names({"mmOff", "mmOn"}).Attr<TCustomAttribute>(); }

extern "C" void RtlTestPublished_Register() { RegisterClass(ClassOf<TModuleComp>()); }
