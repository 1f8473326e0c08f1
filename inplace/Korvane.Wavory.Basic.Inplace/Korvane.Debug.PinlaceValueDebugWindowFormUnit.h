// The value debug window (255 x 26): a label showing each value as text, by
// the label's own text pin when it takes the stream, else through a
// registered converter to text (kept by the window and unjoined before it
// goes), else nothing. The boolean window (75 wide) adds an LED on the left,
// the label moved to x 20, 55 wide.
#pragma once

#include "Korvane.Debug.BasicDebugWindowFormUnit.h"

namespace Korvane {

class TJQLabel;
class TKRLed;
class TRZFormatConverter;

class TPinlaceValueDebugWindowForm : public TBasicDebugWindowForm {
  KV_CLASS(TPinlaceValueDebugWindowForm, TBasicDebugWindowForm)
public:
  explicit TPinlaceValueDebugWindowForm(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;
  // Joins the label to APin carrying AType (by type, else through a converter to text).
  void Watch(TRZBasicPin* APin, const TGUID& AType);
  TRZFormatConverter* Converter() const { return FConverter.Get(); }
  TJQLabel* DataLabel = nullptr;

private:
  Ref<TRZFormatConverter> FConverter;
};

} // namespace Korvane
