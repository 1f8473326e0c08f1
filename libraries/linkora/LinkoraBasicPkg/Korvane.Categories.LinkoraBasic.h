// The toolbox category of the Linkora communication library, "Linkora",
// drawn with the icon of the generic communication category.
#pragma once

#include "Korvane.Categories.WavoryBasic.h"

namespace Korvane {

class TLinkoraToolbarCategory : public TClassCategory {
  KV_CLASS(TLinkoraToolbarCategory, TClassCategory)
};

namespace KorvaneCategoriesLinkoraBasic {
// The category unit has no start-up work; named so the package lists it.
void RegisterPkg();
}

} // namespace Korvane
