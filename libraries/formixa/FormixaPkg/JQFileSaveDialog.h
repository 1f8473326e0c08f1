// The file save dialog component over the VCL's TFileSaveDialog.
#pragma once

#include "JQBasicFileDialog.h"

namespace Korvane {

class TJQFileSaveDialog : public TJQBasicSingleFileDialog {
  KV_CLASS(TJQFileSaveDialog, TJQBasicSingleFileDialog)
public:
  explicit TJQFileSaveDialog(TComponent* AOwner = nullptr);
};

namespace JQFileSaveDialog {
void RegisterPkg();
}

} // namespace Korvane
