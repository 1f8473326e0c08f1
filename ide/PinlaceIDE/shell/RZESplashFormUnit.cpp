/*
 * Builds the splash window in code, loads its picture once and stretches it over the window at
 * each paint. LoadProgress then changes the text and the bar from outside, while the global
 * pointer gives other code access to the window until the destructor clears it.
 */
#include "RZESplashFormUnit.h"

#include "KRProgressBar.h"
#include "Korvane.Resources.h"
#include "Winapi.Windows.h"
#include "Vcl.Graphics.h"

namespace Korvane {

KV_CLASS_IMPL(TRZESplashForm)

TRZESplashForm* RZESplashForm = nullptr;

TRZESplashForm::TRZESplashForm(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsNone);
  SetClientWidth(600);
  SetClientHeight(450);
  SetPosition(poScreenCenter);
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  PackageName = TLabel::Create(this);
  PackageName->SetParent(this);
  PackageName->SetBounds(10, 409, 580, 13);
  PackageName->SetTransparent(true);
  PackageName->Font()->SetColor(clNavy);
  PackageName->SetCaption("");
  ProgressBar = TKRProgressBar::Create(this);
  ProgressBar->SetParent(this);
  ProgressBar->SetBounds(8, 428, 584, 14);
  ProgressBar->SetColor(0xFFF2F9FF);
  CXBitmap picture;
  // The address of a variable in this module finds the module whose resources hold the picture.
  // Without the resource FPicture stays null and Paint draws the plain form.
  if (GetPNGResImageByName(FindHInstance(reinterpret_cast<const void*>(&RZESplashForm)), "RZE_SPLASH_IMAGE",
                           picture)) {
    FPicture = TBitmap::Create();
    FPicture->AssignCXImage(*picture);
  }
}

TRZESplashForm::~TRZESplashForm() {
  // Another window's pointer is left alone.
  if (RZESplashForm == this) RZESplashForm = nullptr;
  if (FPicture) FPicture->Free();
}

void TRZESplashForm::Paint() {
  TForm::Paint();
  if (FPicture) Canvas()->StretchDraw(TRect{0, 0, Width(), Height()}, FPicture);
}

double TRZESplashForm::ProgressMax() const { return ProgressBar->Max(); }
double TRZESplashForm::ProgressValue() const { return ProgressBar->Value(); }
uint32_t TRZESplashForm::ProgressColor() const { return ProgressBar->Color(); }

void TRZESplashForm::LoadProgress(const String& APackageName, int32_t APos, int32_t AMax) {
  PackageName->SetCaption(APackageName);
  ProgressBar->SetMax(AMax);
  ProgressBar->SetValue(APos);
  Repaint();
  ProgressBar->Repaint();
}

} // namespace Korvane
