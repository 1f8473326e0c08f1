/*
 * Expands the header's category list into the classes' implementations.
 */
#include "Korvane.Categories.WavoryBasic.h"

namespace Korvane {

#define KV_IMPLEMENT_CATEGORY(Name) KV_CLASS_IMPL(Name)
KV_WAVORY_BASIC_CATEGORIES(KV_IMPLEMENT_CATEGORY)
#undef KV_IMPLEMENT_CATEGORY

} // namespace Korvane
