// The toolbox categories of the Formixa user-interface library: "Formixa"
// and its sub-category "Dialogs" (a class derived from it), shown also under,
// and drawn with the icon of, the generic dialogs category.
#pragma once

#include "Korvane.Categories.WavoryBasic.h"

namespace Korvane {

class TFormixaToolbarCategory : public TClassCategory {
  KV_CLASS(TFormixaToolbarCategory, TClassCategory)
};
class TFormixaDialogsToolbarCategory : public TFormixaToolbarCategory {
  KV_CLASS(TFormixaDialogsToolbarCategory, TFormixaToolbarCategory)
};

} // namespace Korvane
