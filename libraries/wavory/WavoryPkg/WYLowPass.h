// TWYLowPass: the low-pass frequency filter; Frequency defaults to 5000 Hz.
#pragma once

#include "WYFrequencyFilter.h"

namespace Korvane {

class TWYLowPass : public TWYFrequencyFilter {
  KV_CLASS(TWYLowPass, TWYFrequencyFilter)
public:
  explicit TWYLowPass(TComponent* AOwner = nullptr) : TWYFrequencyFilter(AOwner) { FFrequency = 5000; }
  Ref<IWYFilterInfo> GetFilterInfo() override;
};

namespace WYLowPass {
void RegisterPkg();
}

} // namespace Korvane
