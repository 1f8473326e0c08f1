// Wire appearance of the processing runtime's data streams (unit
// WYStreamDesignTypes): Register attaches their colours and thicknesses (12
// rows) through RZRegisterStreamColorThickness (RZDesignTypes.h, where the
// rules are).
#pragma once

#include "RZDesignTypes.h"

namespace Korvane::WYStreamDesignTypes {
void Register();
}
