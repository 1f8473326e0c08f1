// The hosted combo box: the items and the selected index of its base.
#pragma once

#include "JQHostedControl.h"

namespace Korvane {

class TJQComboBox : public TJQSingleSelectItemsBox {
  KV_CLASS(TJQComboBox, TJQSingleSelectItemsBox)
public:
  using TJQSingleSelectItemsBox::TJQSingleSelectItemsBox;
};

namespace JQComboBox {
void RegisterPkg();
}

} // namespace Korvane
