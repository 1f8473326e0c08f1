#include "Korvane.CanvasIntf.h"

namespace Korvane {

KV_CLASS_IMPL(TKVCanvasPen)
KV_CLASS_IMPL(TKVCanvasBrush)
KV_CLASS_IMPL(TKVCanvasFont)
KV_CLASS_IMPL(TKVCanvas)

} // namespace Korvane
