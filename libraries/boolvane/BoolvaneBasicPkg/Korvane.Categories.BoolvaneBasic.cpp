/*
 * Gives the toolbox categories their class information and then publishes the attributes that
 * describe them. The category list of the header is expanded once more here, so the classes
 * declared there and those implemented here stay the same set. The attributes are not driven by
 * that list: a category added to it also needs its own published block below to get a caption and
 * an alternate category.
 */
#include "Korvane.Categories.BoolvaneBasic.h"

namespace Korvane {

// The root is implemented by hand because the list holds only the classes derived from it.
KV_CLASS_IMPL(TBoolvaneToolbarCategory)
#define KV_IMPLEMENT_BOOLVANE_CATEGORY(Name) KV_CLASS_IMPL(Name)
KV_BOOLVANE_CATEGORIES(KV_IMPLEMENT_BOOLVANE_CATEGORY)
#undef KV_IMPLEMENT_BOOLVANE_CATEGORY

KV_PUBLISHED(TBoolvaneToolbarCategory) { Published.Attr<NameAttribute>("Boolvane"); }

// A sub-category: its name, the generic category it also shows under, and
// (when given) the category whose icon it uses.
#define KV_BOOLVANE_SUB(Cls, Caption, Alternate, Image)                                                             \
  KV_PUBLISHED(Cls) {                                                                                              \
    Published.Attr<NameAttribute>(Caption).Attr<AlternateCategoryAttribute>(Alternate);                           \
    if (Image) Published.Attr<ParentImageAttribute>(Image);                                                        \
  }

// Memory passes one class as both alternate and image. Encoders and Mergers pass nullptr as the
// image, so no ParentImageAttribute is published for them; their alternates are Converters and
// Mixers.
KV_BOOLVANE_SUB(TBoolvaneMemoryToolbarCategory, "Memory", TMemoryToolbarCategory::ClassInfo(),
                TMemoryToolbarCategory::ClassInfo())
KV_BOOLVANE_SUB(TBoolvaneEncodersToolbarCategory, "Encoders", TConvertersToolbarCategory::ClassInfo(), nullptr)
KV_BOOLVANE_SUB(TBoolvaneSplittersToolbarCategory, "Splitters", TSplittersToolbarCategory::ClassInfo(),
                TSplittersToolbarCategory::ClassInfo())
KV_BOOLVANE_SUB(TBoolvaneMergersToolbarCategory, "Mergers", TMixersToolbarCategory::ClassInfo(), nullptr)
KV_BOOLVANE_SUB(TBoolvaneFlipFlopsToolbarCategory, "FlipFlops", TFlipFlopsToolbarCategory::ClassInfo(),
                TFlipFlopsToolbarCategory::ClassInfo())
KV_BOOLVANE_SUB(TBoolvaneShiftersToolbarCategory, "Shifters", TShiftersToolbarCategory::ClassInfo(),
                TShiftersToolbarCategory::ClassInfo())
KV_BOOLVANE_SUB(TBoolvaneGatesToolbarCategory, "Gates", TGatesToolbarCategory::ClassInfo(),
                TGatesToolbarCategory::ClassInfo())
KV_BOOLVANE_SUB(TBoolvaneDataSourcesToolbarCategory, "Data Sources", TDataSourcesToolbarCategory::ClassInfo(),
                TDataSourcesToolbarCategory::ClassInfo())
KV_BOOLVANE_SUB(TBoolvaneDataSinksToolbarCategory, "Data Sinks", TDataSinksToolbarCategory::ClassInfo(),
                TDataSinksToolbarCategory::ClassInfo())
KV_BOOLVANE_SUB(TBoolvaneMeasurementToolbarCategory, "Measurement", TMeasurementToolbarCategory::ClassInfo(),
                TMeasurementToolbarCategory::ClassInfo())
KV_BOOLVANE_SUB(TBoolvaneMathToolbarCategory, "Math", TMathToolbarCategory::ClassInfo(),
                TMathToolbarCategory::ClassInfo())
#undef KV_BOOLVANE_SUB

KV_PUBLISHED(TBoolvaneGeneratorsToolbarCategory) {
  // Written out because this category has two alternates, the second from this library itself. The
  // preprocessor would split the braced list at its comma, so it cannot be passed as one macro
  // argument.
  Published.Attr<NameAttribute>("Generators")
      .Attr<AlternateCategoryAttribute>(std::initializer_list<TClassCategoryClass>{
          TGeneratorsToolbarCategory::ClassInfo(), TBoolvaneDataSourcesToolbarCategory::ClassInfo()})
      .Attr<ParentImageAttribute>(TGeneratorsToolbarCategory::ClassInfo());
}

} // namespace Korvane
