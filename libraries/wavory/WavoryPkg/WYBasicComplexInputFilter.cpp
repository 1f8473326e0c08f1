/*
 * Publishes the complex input pin as the primary pin; the template base does the dispatching.
 */
#include "WYBasicComplexInputFilter.h"

namespace Korvane {

KV_CLASS_IMPL(TWYBasicComplexInputFilter)
KV_PUBLISHED(TWYBasicComplexInputFilter) {
  Published.Unit("WYBasicComplexInputFilter")
      .Property("InputPin", &TWYBasicComplexInputFilter::InputPin)
      .Attr<RZPrimaryPinAttribute>();
}

} // namespace Korvane
