// The hosted list box: the items and the selected index of its base.
#pragma once

#include "JQHostedControl.h"

namespace Korvane {

class TJQListBox : public TJQSingleSelectItemsBox {
  KV_CLASS(TJQListBox, TJQSingleSelectItemsBox)
public:
  using TJQSingleSelectItemsBox::TJQSingleSelectItemsBox;
};

namespace JQListBox {
void RegisterPkg();
}

} // namespace Korvane
