/*
 * Implements the design mark classes and the file-name type alias, and looks up a property's file
 * dialog texts.
 */
#include "Korvane.PropertyAttributes.h"

namespace Korvane {

KV_CLASS_IMPL(FileNameDesignAttribute)
KV_CLASS_IMPL(TGZCommonFilterHostedPreviewAttribute)
KV_CLASS_IMPL(InplacePreviewFormAttribute)
KV_CLASS_IMPL(PreviewSizeAttribute)
KV_CLASS_IMPL(TBasicModeAttribute)
KV_CLASS_IMPL(DesignTimeOnlyAttribute)
KV_CLASS_IMPL(DebugTimeOnlyAttribute)
KV_CLASS_IMPL(AnyRuntimeTimeOnlyAttribute)
KV_CLASS_IMPL(TRZInplaceNonMovableAttribute)
KV_CLASS_IMPL(PropertyNameMapAttribute)
KV_TYPE_ALIAS_IMPL(TAttributedFileName)

TFileNameFilterDefaultExt GetFileNameFilterDefaultExt(const TPublishedProperty* AProperty) {
  // Both texts are copied into the result; an attribute holding two empty texts gives the same
  // answer as no attribute.
  if (AProperty)
    if (const auto* a = AProperty->GetAttribute<FileNameDesignAttribute>()) return {a->Filter(), a->DefaultExt()};
  return {};
}

} // namespace Korvane
