// The file open dialog component over the VCL's TFileOpenDialog.
#pragma once

#include "JQBasicFileDialog.h"

namespace Korvane {

class TJQFileOpenDialog : public TJQBasicSingleFileDialog {
  KV_CLASS(TJQFileOpenDialog, TJQBasicSingleFileDialog)
public:
  explicit TJQFileOpenDialog(TComponent* AOwner = nullptr);
};

namespace JQFileOpenDialog {
void RegisterPkg();
}

} // namespace Korvane
