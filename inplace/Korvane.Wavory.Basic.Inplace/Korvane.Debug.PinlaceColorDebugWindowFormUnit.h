// The colour debug window (107 x 44): the colour's name at the bottom and a
// paint box showing it: a black-and-white diamond pattern under the colour
// with its own alpha, the right half the colour opaque, outlined in black when
// its red, green or blue is above 192, else in white. Values arrive on any
// thread and are shown on the main thread (the newest only); the window is an
// ARGB window (alpha colours) or a window-colour one.
#pragma once

#include "Korvane.Debug.BasicDebugWindowFormUnit.h"
#include "RZValuePins.h"

namespace Korvane {

class TLabel;
class TPaintBox;

class TColorDebugWindowForm : public TBasicDebugWindowForm {
  KV_CLASS(TColorDebugWindowForm, TBasicDebugWindowForm)
public:
  TColorDebugWindowForm(TComponent* AOwner, bool AAlpha);
  ~TColorDebugWindowForm() override;
  void BeforeDestruction() override;
  TRZSinkPin* InputPin() const { return FInputPin.Get(); }
  TAlphaColor Color() const { return FColor; }
  // Main thread: shows AValue (an ARGB colour, or a window colour in a window-colour window).
  void ShowValue(uint32_t AValue);
  // Paints the paint box's picture at its size onto AGraphics.
  void PaintColor(const CXGraphics& AGraphics, int32_t AWidth, int32_t AHeight) const;
  TLabel* ColorLabel = nullptr;
  TPaintBox* ColorPaintBox = nullptr;

private:
  void PaintBoxPaint(TObject* ASender);
  bool FAlpha;
  Ref<TRZSinkPin> FInputPin;
  TAlphaColor FColor = 0xFF000000;
};

// The platform's text of an alpha colour: "#AARRGGBB".
String AlphaColorToString(TAlphaColor AColor);

} // namespace Korvane
