// The palette page of the colour wheels: "Huebly".
#pragma once

#include "Korvane.Attributes.h"

namespace Korvane {

class THueblyToolbarCategory : public TClassCategory {
  KV_CLASS(THueblyToolbarCategory, TClassCategory)
};

} // namespace Korvane
