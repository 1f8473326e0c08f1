/*
 * Builds a window of fixed layout in its constructor, loads its picture from the module's
 * resources, and sends a click on the link through a replaceable opener. The opener is one static
 * object shared by all instances, so a replacement counts for windows already open as well as
 * later ones. The picture is optional: when the resource can't be loaded, the window shows its
 * background colour and works as usual.
 */
#include "RZEAboutFormUnit.h"

#include <algorithm>

#include <QDesktopServices>
#include <QUrl>

#include "Korvane.Resources.h"
#include "Vcl.Graphics.h"
#include "Winapi.Windows.h"

namespace Korvane {

KV_CLASS_IMPL(TRZEAboutForm)

const char* const RZEAboutWebAddress = "https://www.korvane.example/pinlace-studio";

namespace {

TRZEOpenUrlProc& OpenUrl() {
  static TRZEOpenUrlProc proc;
  return proc;
}

// The window's background: $F0CAA5 (red 165, green 202, blue 240).
constexpr TColor AboutColor = TColor(0x00F0CAA5);

} // namespace

// Hands back the opener that was in force, so a caller can put it back afterwards. Passing an
// empty function makes RZLabelClick use the desktop service again.
TRZEOpenUrlProc SetRZEOpenUrl(TRZEOpenUrlProc AProc) {
  TRZEOpenUrlProc old = OpenUrl();
  OpenUrl() = std::move(AProc);
  return old;
}

TRZEAboutForm::TRZEAboutForm(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsNone);
  SetCaption("About Pinlace Studio");
  SetBounds(0, 0, 600, 450);
  SetPosition(poScreenCenter);
  SetColor(AboutColor);
  SetKeyPreview(true);
  Font()->SetName("MS Sans Serif");
  Font()->SetSize(8);

  RZLabel = TLabel::Create(this);
  RZLabel->SetParent(this);
  RZLabel->SetBounds(205, 383, 89, 13);
  RZLabel->SetTransparent(true);
  RZLabel->SetCursor(crHandPoint);
  RZLabel->Font()->SetStyle({fsBold, fsUnderline});
  RZLabel->Font()->SetColor(clBlue);
  RZLabel->SetCaption("www.korvane.example");
  RZLabel->OnClick = TNotifyEvent(this, &TRZEAboutForm::RZLabelClick);
  RZLabel->OnMouseEnter = TNotifyEvent(this, &TRZEAboutForm::RZLabelMouseEnter);
  RZLabel->OnMouseLeave = TNotifyEvent(this, &TRZEAboutForm::RZLabelMouseLeave);

  Label1 = TLabel::Create(this);
  Label1->SetParent(this);
  Label1->SetBounds(24, 383, 175, 13);
  Label1->SetTransparent(true);
  Label1->Font()->SetStyle({fsBold});
  Label1->Font()->SetColor(clNavy);
  Label1->SetCaption("Copyright Korvane. All rights reserved.");
  // The labels size themselves to their text: where the font in use sets the
  // notice wider than its place, the link moves right of it.
  RZLabel->SetLeft(std::max(RZLabel->Left(), Label1->Left() + Label1->Width() + 6));

  OKButton = TJQPngButton::Create(this);
  OKButton->SetParent(this);
  OKButton->SetBounds(40, 408, 75, 25);
  OKButton->SetCaption("OK");
  OKButton->SetDefault(true);
  OKButton->SetModalResult(mrOk);

  CXBitmap picture;
  // The address of a function compiled into this module tells FindHInstance which module's
  // resources to search. On failure FPicture stays null, which Paint and the destructor both
  // check.
  if (GetPNGResImageByName(FindHInstance(reinterpret_cast<const void*>(&SetRZEOpenUrl)), "RZE_SPLASH_IMAGE", picture)) {
    FPicture = TBitmap::Create();
    FPicture->AssignCXImage(*picture);
  }
}

// The bitmap is created without an owner, unlike the labels and the button, so it has to be freed
// here.
TRZEAboutForm::~TRZEAboutForm() {
  if (FPicture) FPicture->Free();
}

void TRZEAboutForm::Paint() {
  TForm::Paint();
  if (FPicture) Canvas()->StretchDraw(TRect{0, 0, Width(), Height()}, FPicture);
}

void TRZEAboutForm::KeyDown(uint16_t& AKey, TShiftState AShift) {
  // The key is zeroed before closing and the base handler is skipped, so Esc counts as used up.
  if (AKey == VK_ESCAPE) {
    AKey = 0;
    Close();
    return;
  }
  TForm::KeyDown(AKey, AShift);
}

void TRZEAboutForm::RZLabelClick(TObject*) {
  // A fixed address: nothing from a diagram or the settings is opened.
  if (OpenUrl())
    OpenUrl()(RZEAboutWebAddress);
  else
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(RZEAboutWebAddress)));
}

void TRZEAboutForm::RZLabelMouseEnter(TObject*) { RZLabel->Font()->SetColor(clRed); }

void TRZEAboutForm::RZLabelMouseLeave(TObject*) { RZLabel->Font()->SetColor(clBlue); }

} // namespace Korvane
