// The about window: the product picture ("RZE_SPLASH_IMAGE") stretched over
// the whole window, the maker's web address as a link, the notice line and
// an OK button.
//
// Rules kept here:
// - Borderless, 600 x 450, centred on the screen, key preview on; Esc closes,
//   OK (and Enter) closes with mrOk.
// - The link opens one fixed https address (RZEAboutWebAddress) through the
//   desktop service; nothing from a diagram or the settings reaches it. The
//   label turns red under the pointer and blue again when it leaves.
// - Main thread only.
#pragma once

#include <functional>

#include "Vcl.Forms.h"
#include "JQPngButton.h"

namespace Korvane {

extern const char* const RZEAboutWebAddress;

// Opens a web address (the desktop service by default); tests install their own.
using TRZEOpenUrlProc = std::function<void(const String&)>;
TRZEOpenUrlProc SetRZEOpenUrl(TRZEOpenUrlProc AProc);

class TRZEAboutForm : public TForm {
  KV_CLASS(TRZEAboutForm, TForm)
public:
  explicit TRZEAboutForm(TComponent* AOwner = nullptr);
  ~TRZEAboutForm() override;

  TLabel* RZLabel;
  TLabel* Label1;
  TJQPngButton* OKButton;

  void RZLabelClick(TObject* ASender);
  void RZLabelMouseEnter(TObject* ASender);
  void RZLabelMouseLeave(TObject* ASender);

protected:
  void Paint() override;
  void KeyDown(uint16_t& AKey, TShiftState AShift) override;

private:
  class TBitmap* FPicture = nullptr;
};

} // namespace Korvane
