// TWYHighPass: the high-pass frequency filter; Frequency defaults to 45000 Hz.
#pragma once

#include "WYFrequencyFilter.h"

namespace Korvane {

class TWYHighPass : public TWYFrequencyFilter {
  KV_CLASS(TWYHighPass, TWYFrequencyFilter)
public:
  explicit TWYHighPass(TComponent* AOwner = nullptr) : TWYFrequencyFilter(AOwner) { FFrequency = 45000; }
  Ref<IWYFilterInfo> GetFilterInfo() override;
};

namespace WYHighPass {
void RegisterPkg();
}

} // namespace Korvane
