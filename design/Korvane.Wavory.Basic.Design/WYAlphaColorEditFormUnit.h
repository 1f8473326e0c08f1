// The alpha colour dialog ("Edit GDI+ color"): the opacity of an ARGB colour
// on a track bar (0..255), its red, green and blue through the platform
// colour dialog, and a box showing the colour over a diamond pattern (the
// left half with its alpha, the right half opaque) with the colour's text
// "$AARRGGBB" beside it.
//
// Setting GPColor moves the bar without raising OnChange; moving the bar or
// accepting a colour in the colour dialog raises it (a cancelled colour
// dialog changes nothing). One form serves every caller: SharedAlphaColorEditForm
// makes it on first use (owned by the application) and keeps it; it is
// freed with the application or when this package unloads, whichever comes
// first.
//
// Threads: main thread only.
#pragma once

#include "Canvexa.Types.h"
#include "Vcl.Forms.h"

namespace Korvane {

class TLabel;
class TTrackBar;
class TPanel;
class TPaintBox;
class TButton;
class TColorDialog;

class TWYAlphaColorEditForm : public TForm {
  KV_CLASS(TWYAlphaColorEditForm, TForm)
public:
  explicit TWYAlphaColorEditForm(TComponent* AOwner = nullptr);
  TAlphaColor GPColor() const { return FColor; }
  void SetColor(TAlphaColor AValue);
  TNotifyEvent OnChange;

  TLabel* Label1;
  TTrackBar* AlphaTrackBar;
  TLabel* ColorTextLabel;
  TPanel* Panel2;
  TPaintBox* ColorPaintBox;
  TButton* PointColorButton;
  TButton* OKButton;
  TButton* CancelButton;
  TColorDialog* ColorDialog;

  // The handlers, public so that a test can drive them.
  void AlphaTrackBarChange(TObject* ASender);
  void PointColorButtonClick(TObject* ASender);
  void ColorPaintBoxPaint(TObject* ASender);

private:
  void FormDestroy(TObject* ASender);
  void ShowText();
  TAlphaColor FColor = 0;
  TColor FBoxColor = clBlack;
};

// The shared form, made on first use.
TWYAlphaColorEditForm* SharedAlphaColorEditForm();

} // namespace Korvane
