// The splash window shown while the IDE starts: the product picture
// ("RZE_SPLASH_IMAGE" of the program's resources) over the whole window,
// the package being loaded and a progress bar.
//
// Rules kept here:
// - Borderless, client area 600 x 450, centred on the screen, "Tahoma"
//   8 pt; PackageName at (10, 409) in navy, ProgressBar at (8, 428),
//   584 x 14, colour $FFF2F9FF.
// - LoadProgress shows the text, sets the bar's maximum, then its value, and
//   repaints the window and the bar at once (no message loop runs while the
//   packages load).
// - RZESplashForm holds the one window from its showing until the main
//   window has finished its creation (which frees it).
// - Main thread only.
#pragma once

#include "Vcl.Forms.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

class TKRProgressBar;
class TBitmap;

class TRZESplashForm : public TForm {
  KV_CLASS(TRZESplashForm, TForm)
public:
  explicit TRZESplashForm(TComponent* AOwner);
  ~TRZESplashForm() override;
  void LoadProgress(const String& APackageName, int32_t APos, int32_t AMax);
  // The bar's maximum, value and colour.
  double ProgressMax() const;
  double ProgressValue() const;
  uint32_t ProgressColor() const;
  TLabel* PackageName;
  TKRProgressBar* ProgressBar;

protected:
  void Paint() override;

private:
  TBitmap* FPicture = nullptr;
};

extern TRZESplashForm* RZESplashForm;

} // namespace Korvane
