#include "Korvane.Attributes.h"

namespace Korvane {

KV_CLASS_IMPL(TClassCategory)
KV_CLASS_IMPL(TUnknownToolbarCategory)
KV_CLASS_IMPL(CategoryAttribute)
KV_CLASS_IMPL(CodeComponent)
KV_CLASS_IMPL(NameAttribute)
KV_CLASS_IMPL(AlternateCategoryAttribute)
KV_CLASS_IMPL(ParentImageAttribute)
KV_CLASS_IMPL(PersistentCollectionAttribute)

} // namespace Korvane
