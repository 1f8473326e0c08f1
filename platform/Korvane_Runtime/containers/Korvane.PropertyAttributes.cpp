#include "Korvane.PropertyAttributes.h"

namespace Korvane {

KV_CLASS_IMPL(FileNameDesignAttribute)
KV_CLASS_IMPL(TGZCommonFilterHostedPreviewAttribute)
KV_TYPE_ALIAS_IMPL(TAttributedFileName)

TFileNameFilterDefaultExt GetFileNameFilterDefaultExt(const TPublishedProperty* AProperty) {
  if (AProperty)
    if (const auto* a = AProperty->GetAttribute<FileNameDesignAttribute>()) return {a->Filter(), a->DefaultExt()};
  return {};
}

} // namespace Korvane
