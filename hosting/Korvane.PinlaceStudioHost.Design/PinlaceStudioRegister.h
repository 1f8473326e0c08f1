// The hosting design package's registration of the host component: Register
// calls the hosting package's RegisterPkg (TPinlaceStudio in the class lists
// and the toolbox).
#pragma once

namespace Korvane::PinlaceStudioRegister {
void Register();
}
