#include "WYAlphaColorEditFormUnit.h"

#include "Canvexa.h"
#include "Korvane.Design.EditorSupport.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Dialogs.h"
#include "Vcl.ExtCtrls.h"
#include "System.SysUtils.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

KV_CLASS_IMPL(TWYAlphaColorEditForm)

namespace {

// Freed when the package goes before the application.
EditorSupport::TSharedForm<TWYAlphaColorEditForm> gAlphaColorForm;

TButton* NewButton(TForm* AForm, const String& ACaption, int32_t ALeft, int32_t ATop) {
  TButton* button = TButton::Create(AForm);
  button->SetParent(AForm);
  button->SetCaption(ACaption);
  button->SetBounds(ALeft, ATop, 75, 25);
  return button;
}

} // namespace

TWYAlphaColorEditForm::TWYAlphaColorEditForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Edit GDI+ color");
  SetBorderStyle(bsDialog);
  SetClientSize(338, 128);
  Font()->SetName("MS Sans Serif");
  Font()->SetHeight(-11);
  SetPosition(poMainFormCenter);
  OnDestroy = TNotifyEvent(this, &TWYAlphaColorEditForm::FormDestroy);

  AlphaTrackBar = TTrackBar::Create(this);
  AlphaTrackBar->SetParent(this);
  AlphaTrackBar->SetBounds(8, 24, 321, 45);
  AlphaTrackBar->SetMax(255);
  AlphaTrackBar->SetFrequency(5);
  AlphaTrackBar->OnChange = TNotifyEvent(this, &TWYAlphaColorEditForm::AlphaTrackBarChange);
  Label1 = TLabel::Create(this);
  Label1->SetParent(this);
  Label1->SetCaption("&Alpha:");
  Label1->SetLeft(8);
  Label1->SetTop(8);
  Label1->SetFocusControl(AlphaTrackBar);
  ColorTextLabel = TLabel::Create(this);
  ColorTextLabel->SetParent(this);
  ColorTextLabel->SetLeft(16);
  ColorTextLabel->SetTop(72);
  Panel2 = TPanel::Create(this);
  Panel2->SetParent(this);
  Panel2->SetBounds(16, 90, 41, 21);
  Panel2->SetBevelOuter(bvLowered);
  ColorPaintBox = TPaintBox::Create(this);
  ColorPaintBox->SetParent(Panel2);
  ColorPaintBox->SetAlign(alClient);
  ColorPaintBox->OnPaint = TNotifyEvent(this, &TWYAlphaColorEditForm::ColorPaintBoxPaint);
  PointColorButton = NewButton(this, "&Color...", 70, 88);
  PointColorButton->OnClick = TNotifyEvent(this, &TWYAlphaColorEditForm::PointColorButtonClick);
  OKButton = NewButton(this, "OK", 160, 88);
  OKButton->SetModalResult(mrOk);
  OKButton->SetDefault(true);
  CancelButton = NewButton(this, "Cancel", 248, 88);
  CancelButton->SetModalResult(mrCancel);
  CancelButton->SetCancel(true);
  ColorDialog = TColorDialog::Create(this);
  ShowText();
}

void TWYAlphaColorEditForm::FormDestroy(TObject*) {
  gAlphaColorForm.Forget(this);
}

void TWYAlphaColorEditForm::ShowText() { ColorTextLabel->SetCaption(Format("$%.8X", {int64_t(FColor)})); }

void TWYAlphaColorEditForm::SetColor(TAlphaColor AValue) {
  FColor = AValue;
  const TNotifyEvent change = AlphaTrackBar->OnChange;
  AlphaTrackBar->OnChange = nullptr;
  AlphaTrackBar->SetPosition(KVGetAlpha(AValue));
  AlphaTrackBar->OnChange = change;
  FBoxColor = TColor(ARGBToColorRef(AValue));
  ColorPaintBox->Invalidate();
  ShowText();
}

void TWYAlphaColorEditForm::AlphaTrackBarChange(TObject*) {
  FColor = MakeARGBColor(uint8_t(AlphaTrackBar->Position()), FColor);
  ColorPaintBox->Invalidate();
  if (OnChange) OnChange(this);
  ShowText();
}

void TWYAlphaColorEditForm::PointColorButtonClick(TObject*) {
  ColorDialog->SetColor(FBoxColor);
  if (!ColorDialog->Execute()) return;
  FBoxColor = ColorDialog->Color();
  const TColor rgb = ColorToRGB(FBoxColor);
  FColor = KVMakeColor(uint8_t(AlphaTrackBar->Position()), GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
  ColorPaintBox->Invalidate();
  if (OnChange) OnChange(this);
  ShowText();
}

void TWYAlphaColorEditForm::ColorPaintBoxPaint(TObject*) {
  TCXGraphics* g = ColorPaintBox->Canvas()->Graphics();
  const float w = float(ColorPaintBox->Width()), h = float(ColorPaintBox->Height());
  TCXHatchBrush diamonds(HatchStyleSolidDiamond, 0xFFFFFFFF, 0xFF000000);
  g->FillRectangle(diamonds, 0, 0, w, h);
  TCXSolidBrush colour(FColor);
  g->FillRectangle(colour, 0, 0, w, h);
  TCXSolidBrush opaque(FColor | 0xFF000000u);
  g->FillRectangle(opaque, w / 2, 0, w, h);
}

TWYAlphaColorEditForm* SharedAlphaColorEditForm() {
  return gAlphaColorForm.Get(Application);
}

} // namespace Korvane
