/*
 * Two inspector editors, one for GDI+ images and one for pictures, share a single dialog and the
 * same preview drawing. The dialog's mode is the Image pointer: non-null means the commands act on
 * Image, null means they act on the picture inside BitmapImage. An editor's Execute sets the mode,
 * copies the property's value into the form, runs it modally and copies the value back on OK, so
 * the edited object stays untouched until then. Since the form is reused, the mode has to be set
 * before the value is copied in. Rows are drawn from the first shown object, while clearing by
 * text reaches all of them.
 */
#include "WYGDImageEditFormUnit.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Canvexa.h"
#include "KVGDIPlusBrushes.h"
#include "Korvane.Design.EditorSupport.h"
#include "Korvane.Design.h"
#include "Korvane.Threading.h"
#include "System.PackageInfo.h"
#include "Vcl.Dialogs.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Graphics.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

using namespace EditorSupport;

KV_CLASS_IMPL(TWYGDImageEditForm)
KV_CLASS_IMPL(TWYGDImagePropertyEditor)
KV_CLASS_IMPL(TPicturePropertyEditor)

namespace {

// Serves both editors, so the mode, image and caption of the last use stay in the form until the
// next Execute replaces them.
TSharedForm<TWYGDImageEditForm> gImageForm;

const char* const kLoadFilter =
    "Image Files|*.bmp;*.jpg;*.jpeg;*.gif;*.tiff;*.png;*.emf|Bitmap (*.bmp)|*.bmp|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|"
    "Gif (*.gif)|*.gif|Tiff (*.tiff)|*.tiff|PNG (*.png)|*.png|Metafile (*.emf)|*.emf|All Files|*.*";
// Narrower than the load filter: neither metafiles nor "All Files" are offered for writing.
const char* const kSaveFilter =
    "Bitmap (*.bmp)|*.bmp|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|Gif (*.gif)|*.gif|Tiff (*.tiff)|*.tiff|PNG (*.png)|*.png";

// A nil object, or one of another class, fails the cast and counts as empty, so callers may pass
// the nil they use for an empty value.
bool PictureEmpty(TObject* AObject) {
  auto* p = dynamic_cast<TPicture*>(AObject);
  return !p || p->Empty();
}

bool ImageEmpty(TObject* AObject) {
  auto* i = dynamic_cast<TKVGPImage*>(AObject);
  return !i || i->IsEmpty();
}

// A picture far larger than the box is first sampled down to twice the box
// on each axis (nearest pixels), so a preview never converts a whole
// photograph for a few hundred pixels; the drawing then smooths that.
CXImage PreviewSized(const CXImage& AImage, const TCXRect& R) {
  // The box is doubled here and compared doubled again below, so sampling starts only beyond four
  // times the box. For a 32 by 16 box w is 64 and h is 32: a 128 by 64 image is returned as it is,
  // a 129 by 10 one becomes 64 by 10. The lower bound of 1 keeps a box without area from asking
  // for an image of size 0.
  const int32_t w = std::max(2 * R.Width, 1), h = std::max(2 * R.Height, 1);
  if (AImage->GetWidth() <= 2 * w && AImage->GetHeight() <= 2 * h) return AImage;
  const int32_t tw = std::min(w, AImage->GetWidth()), th = std::min(h, AImage->GetHeight());
  CXImage small(TCXImage::Create(tw, th, AImage->GetPixelFormat()));
  for (int32_t y = 0; y < th; ++y) {
    // Maps each target row to a source row, rounding down: with 1000 rows sampled to 32, row 31
    // reads row 968. The product is formed in 64 bits so that large images cannot overflow it.
    // Pixels are moved four bytes at a time, so the loop relies on 32-bit pixels.
    const uint8_t* row = AImage->Scan0() + size_t(int64_t(y) * AImage->GetHeight() / th) * size_t(AImage->Stride());
    auto* out = reinterpret_cast<uint32_t*>(small->Scan0() + size_t(y) * size_t(small->Stride()));
    for (int32_t x = 0; x < tw; ++x)
      std::memcpy(&out[x], row + size_t(int64_t(x) * AImage->GetWidth() / tw) * 4, 4);
  }
  return small;
}

// The row preview: the image scaled into R, or the "no image" hatch.
void DrawImageOrHatch(TCXGraphics& AGraphics, const CXImage& AImage, const TCXRect& R) {
  const TCXRectF r{float(R.X), float(R.Y), float(R.Width), float(R.Height)};
  if (!AImage) {
    AGraphics.FillRectangle(TCXHatchBrush(HatchStyleBackwardDiagonal, 0xFF000000, 0xFFFFFFFF), r);
    return;
  }
  AGraphics.DrawImage(*PreviewSized(AImage, R), r);
}

// Raises the error drawing AGraphic would raise: the display draws the whole
// picture, and one too large to draw would raise on every paint.
void CheckDrawable(TGraphic* AGraphic) {
  if (!AGraphic || AGraphic->Empty()) return;
  // One pixel of target is enough, because the error depends on the source picture and not on the
  // size it is drawn at.
  TCXGraphics probe(1, 1);
  probe.DrawImage(*AGraphic->AsCXImage(), TCXRectF{0, 0, 1, 1});
}

// A form command's failure reaches the user as the error's message.
template <class F> void Reporting(F&& ACommand) {
  // Only Exception and its descendants are shown; anything else passes through. A command that has
  // changed something must undo it before the error leaves ACommand, since nothing is rolled back
  // here.
  try {
    ACommand();
  } catch (Exception& e) {
    Application->ShowException(e);
  }
}

} // namespace

// ---------------------------------------------------------------------------
// The form

TWYGDImageEditForm::TWYGDImageEditForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Edit GDI+ Image");
  SetClientWidth(434);
  SetClientHeight(329);
  Constraints()->SetMinWidth(266);
  Constraints()->SetMinHeight(145);
  SetPosition(poScreenCenter);
  OnDestroy = TNotifyEvent(this, &TWYGDImageEditForm::FormDestroy);

  auto panel = [&](TAlign AAlign, int32_t ASize) {
    TPanel* p = TPanel::Create(this);
    p->SetParent(this);
    p->SetAlign(AAlign);
    // Only the free dimension is set; alignment decides the other one. The client panel passes 0
    // because alignment sets both of its sides.
    if (AAlign == alRight) p->SetWidth(ASize);
    else p->SetHeight(ASize);
    p->SetBevelOuter(bvNone);
    return p;
  };
  auto button = [&](TWinControl* AParent, const char* ACaption, int32_t ALeft, int32_t ATop) {
    TButton* b = TButton::Create(this);
    b->SetParent(AParent);
    b->SetBounds(ALeft, ATop, 75, 25);
    b->SetCaption(ACaption);
    return b;
  };
  TPanel* right = panel(alRight, 90);
  OKButton = button(right, "OK", 8, 8);
  OKButton->SetModalResult(mrOk);
  OKButton->SetDefault(true);
  CancelButton = button(right, "Cancel", 8, 40);
  CancelButton->SetModalResult(mrCancel);
  CancelButton->SetCancel(true);
  TPanel* bottom = panel(alBottom, 41);
  LoadButton = button(bottom, "Load...", 8, 8);
  LoadButton->OnClick = TNotifyEvent(this, &TWYGDImageEditForm::LoadButtonClick);
  SaveButton = button(bottom, "Save...", 88, 8);
  SaveButton->OnClick = TNotifyEvent(this, &TWYGDImageEditForm::SaveButtonClick);
  ClearButton = button(bottom, "Clear", 168, 8);
  ClearButton->OnClick = TNotifyEvent(this, &TWYGDImageEditForm::ClearButtonClick);
  HostPanel = panel(alClient, 0);
  HostPanel->SetBevelOuter(bvLowered);
  BitmapImage = TImage::Create(this);
  BitmapImage->SetParent(HostPanel);
  BitmapImage->SetAlign(alClient);
  BitmapImage->SetStretch(true);

  // The form starts in image mode, so Image exists until the picture editor first switches it off.
  EnterImageMode();
}

TWYGDImageEditForm::~TWYGDImageEditForm() { FreeObject(Image); }

void TWYGDImageEditForm::FormDestroy(TObject*) {
  gImageForm.Forget(this);
}

void TWYGDImageEditForm::EnterImageMode() {
  if (!Image) Image = TKVGPImage::Create(this, Ref<IChangeNotifyLock>(TChangeNotifyLock::Create()), nullptr);
}

// Image must become null and not merely be freed: the commands read it as the mode flag, and the
// destructor frees whatever it points to.
void TWYGDImageEditForm::EnterPictureMode() {
  FreeObject(Image);
  Image = nullptr;
}

void TWYGDImageEditForm::UpdateBitmap() {
  if (Image) {
    // In picture mode this part is skipped, since BitmapImage already holds the edited picture
    // itself. In image mode the picture is only a rendered copy of Image.
    CXImage image = Image->GPImage();
    if (!image) {
      BitmapImage->Picture()->SetGraphic(nullptr);
    } else {
      // The bitmap is a temporary, freed on both paths, as SetBitmap copies it. An image too large
      // to draw throws before SetBitmap, so the old display survives; LoadButtonClick relies on
      // that throw to refuse the file.
      TBitmap* bitmap = TBitmap::Create();
      try {
        bitmap->SetSize(image->GetWidth(), image->GetHeight());
        bitmap->Canvas()->Graphics()->DrawImage(*image, 0.0f, 0.0f);
        BitmapImage->Picture()->SetBitmap(bitmap);
      } catch (...) {
        FreeObject(bitmap);
        throw;
      }
      FreeObject(bitmap);
    }
  }
  HostPanel->Invalidate();
}

void TWYGDImageEditForm::LoadButtonClick(TObject*) {
  TOpenPictureDialog dialog(nullptr);
  dialog.SetFilter(kLoadFilter);
  if (!dialog.Execute()) return;
  Reporting([&] {
    if (!Image) {
      // Loading replaces the shown picture directly, so a copy is taken first and assigned back if
      // either the reading or the drawing test fails.
      TPicture* kept = TPicture::Create();
      kept->Assign(BitmapImage->Picture());
      try {
        BitmapImage->Picture()->LoadFromFile(dialog.FileName());
        CheckDrawable(BitmapImage->Picture()->Graphic());
      } catch (...) {
        BitmapImage->Picture()->Assign(kept);
        FreeObject(kept);
        throw;
      }
      FreeObject(kept);
      return;
    }
    // A picture that loads but cannot be drawn for the form (32768 pixels a
    // side is one more than drawing takes) is refused with that error: the
    // form would show the old picture while OK wrote the new one.
    const CXImage kept = Image->GPImage();
    // Stands outside the try block because a file that cannot be read leaves Image unchanged. Only
    // a failure to display the newly loaded image needs the rollback below.
    Image->LoadFromFile(dialog.FileName());
    try {
      UpdateBitmap();
    } catch (...) {
      if (kept) Image->SetGPImage(kept);
      else Image->Clear();
      throw;
    }
  });
  // Runs after a failure too, so that the display matches the restored image. In picture mode it
  // only repaints.
  UpdateBitmap();
}

void TWYGDImageEditForm::SaveButtonClick(TObject*) {
  TSavePictureDialog dialog(nullptr);
  dialog.SetFilter(kSaveFilter);
  if (!dialog.Execute()) return;
  Reporting([&] {
    // An empty image writes nothing: said as the picture says it, not passed over in silence.
    if (Image && Image->IsEmpty()) throw EInvalidGraphic("The picture holds no graphic");
    if (Image) Image->SaveToFile(dialog.FileName());
    else BitmapImage->Picture()->SaveToFile(dialog.FileName());
  });
}

// Empties only the form's working copy; the edited property changes when OK is pressed.
void TWYGDImageEditForm::ClearButtonClick(TObject*) {
  if (Image) Image->Clear();
  else BitmapImage->Picture()->SetGraphic(nullptr);
  UpdateBitmap();
}

TWYGDImageEditForm* SharedGDImageEditForm() {
  return gImageForm.Get(Application);
}

// ---------------------------------------------------------------------------
// GDI+ images

void TWYGDImagePropertyEditor::Execute(const Ref<IInterface>&) {
  TKVGPImage* image = ObjectAs<TKVGPImage>(FirstObject());
  if (!image) return;
  TWYGDImageEditForm* form = SharedGDImageEditForm();
  form->SetCaption("Edit GDI+ Image");
  form->SetActiveControl(form->OKButton);
  // Has to precede the use of Image, which is null if the picture editor used the form last.
  form->EnterImageMode();
  form->Image->Assign(image);
  form->UpdateBitmap();
  if (form->ShowModal() != mrOk) return;
  // Only the first shown object receives the result, even when several are selected.
  image->Assign(form->Image);
  Modified();
}

void TWYGDImagePropertyEditor::DrawPreview(const String&, TCXGraphics& AGraphics, bool&, const TCXRect& R) {
  TKVGPImage* image = ObjectAs<TKVGPImage>(FirstObject());
  DrawImageOrHatch(AGraphics, image ? image->GPImage() : CXImage(), R);
}

// Gives one text per shown object, in their order; an empty value reads "(none)".
std::vector<String> TWYGDImagePropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects))
    texts.push_back(ImageEmpty(v.IsEmpty() ? nullptr : v.AsObject()) ? "(none)" : "(image)");
  return texts;
}

std::vector<bool> TWYGDImagePropertyEditor::GetIsDefaults(const TObjectList* AObjects) {
  return DefaultsWhenEmpty(AObjects, ImageEmpty);
}

// The row's own text "(image)" lands in the early return, so entering it again neither clears
// anything nor marks the designer modified.
void TWYGDImagePropertyEditor::SetStringValue(const String& AValue) {
  if (AValue != "(none)" && !AValue.empty()) return;
  for (const TValue& v : GetInstanceValues())
    if (auto* image = ObjectAs<TKVGPImage>(v.IsEmpty() ? nullptr : v.AsObject())) image->Clear();
  Modified();
}

// ---------------------------------------------------------------------------
// Pictures

void TPicturePropertyEditor::Execute(const Ref<IInterface>&) {
  TPicture* picture = ObjectAs<TPicture>(FirstObject());
  if (!picture) return;
  TWYGDImageEditForm* form = SharedGDImageEditForm();
  form->SetCaption("Edit Image");
  form->SetActiveControl(form->OKButton);
  // Drops Image so that Load, Save and Clear act on BitmapImage's picture, which the next line
  // fills with a copy of the property.
  form->EnterPictureMode();
  form->BitmapImage->Picture()->Assign(picture);
  form->UpdateBitmap();
  if (form->ShowModal() != mrOk) return;
  picture->Assign(form->BitmapImage->Picture());
  Modified();
}

void TPicturePropertyEditor::DrawPreview(const String&, TCXGraphics& AGraphics, bool&, const TCXRect& R) {
  TPicture* picture = ObjectAs<TPicture>(FirstObject());
  // Empty() is tested before Graphic() is used, since an empty picture may have no graphic to
  // convert. The null image then selects the hatch.
  DrawImageOrHatch(AGraphics, picture && !picture->Empty() ? picture->Graphic()->AsCXImage() : CXImage(), R);
}

std::vector<String> TPicturePropertyEditor::GetStringValues(const TObjectList* AObjects) {
  std::vector<String> texts;
  for (const TValue& v : GetInstanceValues(AObjects))
    texts.push_back(PictureEmpty(v.IsEmpty() ? nullptr : v.AsObject()) ? "(none)" : "(image)");
  return texts;
}

std::vector<bool> TPicturePropertyEditor::GetIsDefaults(const TObjectList* AObjects) {
  return DefaultsWhenEmpty(AObjects, PictureEmpty);
}

// Follows the same rule as the GDI+ editor: "(none)" or nothing empties each shown picture, and
// other texts return before Modified.
void TPicturePropertyEditor::SetStringValue(const String& AValue) {
  if (AValue != "(none)" && !AValue.empty()) return;
  for (const TValue& v : GetInstanceValues())
    if (auto* picture = ObjectAs<TPicture>(v.IsEmpty() ? nullptr : v.AsObject())) picture->SetGraphic(nullptr);
  Modified();
}

KV_REGISTER(WYGDImageEditFormUnit::Register)
void WYGDImageEditFormUnit::Register() {
  RegisterPropertyEditor(TypeInfo<TKVGPImage*>(), TWYGDImagePropertyEditor::ClassInfo());
  RegisterPropertyEditor(TypeInfo<TPicture*>(), TPicturePropertyEditor::ClassInfo());
}

} // namespace Korvane
