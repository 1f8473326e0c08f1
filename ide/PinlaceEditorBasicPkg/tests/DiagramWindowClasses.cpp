// The signal package's component classes, named here (apart from the window
// headers, whose enumerations share names with them) so that the package is
// linked; the golden test registers its classes for the time it runs.
#include "WYLogger.h"
#include "WYLowPass.h"
#include "WYSignalGen.h"

namespace Korvane {
namespace diagramtest {

void RegisterSignalClasses(bool ARegister) {
  for (TClass c : {ClassOf<TWYSignalGen>(), ClassOf<TWYLowPass>(), ClassOf<TWYLogger>()})
    if (ARegister) RegisterClasses({c});
    else UnRegisterClass(c);
}

} // namespace diagramtest
} // namespace Korvane
