// The image editors: GDI+ images (TKVGPImage) and the platform's pictures
// (TPicture) in the object inspector.
//
// A row shows "(none)" or "(image)" after a preview of the first shown
// object's image scaled into the preview box, or a black-on-white backward
// diagonal hatch when it holds none; typing "(none)" or nothing clears the
// image of every shown object (other texts change nothing). The dialog is one
// process-wide TWYGDImageEditForm (owned by the application object, freed
// when the package unloads) that either editor fills before showing it: the
// GDI+ editor in image mode (the form's own Image), the picture editor in
// picture mode (the picture of BitmapImage). "Load..." reads a file (a
// metafile, or any file the loader cannot read, is refused with the loader's
// message and changes nothing), "Save..." writes the format the extension
// names (none: BMP; with no image, in either mode, no file and the message
// "The picture holds no graphic"), "Clear" empties it; the image is shown stretched to the
// window. Only OK writes back, into the first shown object's image, then
// marks the designer modified; Cancel leaves it as it was.
//
// Threads: main thread only.
#pragma once

#include "Vcl.Forms.h"
#include "WYGDIPlusPropertyEditors.h"

namespace Korvane {

class TButton;
class TImage;
class TKVGPImage;
class TPanel;

class TWYGDImageEditForm : public TForm {
  KV_CLASS(TWYGDImageEditForm, TForm)
public:
  explicit TWYGDImageEditForm(TComponent* AOwner = nullptr);
  ~TWYGDImageEditForm() override;
  // Shows Image (image mode) on BitmapImage, then repaints.
  void UpdateBitmap();
  // Image mode: a new empty Image when there is none.
  void EnterImageMode();
  // Picture mode: Image freed.
  void EnterPictureMode();

  // The form's own image; nil in picture mode.
  TKVGPImage* Image = nullptr;
  TImage* BitmapImage = nullptr;
  TPanel* HostPanel = nullptr;
  TButton* OKButton = nullptr;
  TButton* CancelButton = nullptr;
  TButton* LoadButton = nullptr;
  TButton* SaveButton = nullptr;
  TButton* ClearButton = nullptr;

  void LoadButtonClick(TObject* ASender);
  void SaveButtonClick(TObject* ASender);
  void ClearButtonClick(TObject* ASender);

private:
  void FormDestroy(TObject* ASender);
};

// The process-wide form, made on first use.
TWYGDImageEditForm* SharedGDImageEditForm();

class TWYGDImagePropertyEditor : public TWYBasicPropertyEditor {
  KV_CLASS(TWYGDImagePropertyEditor, TWYBasicPropertyEditor)
public:
  using TWYBasicPropertyEditor::TWYBasicPropertyEditor;
  void Execute(const Ref<IInterface>& AOwner) override;
  void DrawPreview(const String& AText, TCXGraphics& AGraphics, bool& ADrawBorder, const TCXRect& ARect) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
};

class TPicturePropertyEditor : public TWYBasicPropertyEditor {
  KV_CLASS(TPicturePropertyEditor, TWYBasicPropertyEditor)
public:
  using TWYBasicPropertyEditor::TWYBasicPropertyEditor;
  void Execute(const Ref<IInterface>& AOwner) override;
  void DrawPreview(const String& AText, TCXGraphics& AGraphics, bool& ADrawBorder, const TCXRect& ARect) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
  void SetStringValue(const String& AValue) override;
};

namespace WYGDImageEditFormUnit {
// Registers the GDI+ image editor, then the picture editor.
void Register();
} // namespace WYGDImageEditFormUnit

} // namespace Korvane
