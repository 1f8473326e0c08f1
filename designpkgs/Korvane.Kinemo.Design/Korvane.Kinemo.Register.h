// The motion library's registration at design time: Register puts the time
// line, the mass and the drag components in the class lists and the toolbox,
// in that order (the library's RegisterPkg routines).
#pragma once

namespace Korvane::Kinemo::Register {
void Register();
}
