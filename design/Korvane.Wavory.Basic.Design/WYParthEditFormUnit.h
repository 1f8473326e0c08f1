// The list editors of path points (TKVGPPoints) and colour lists
// (TKVGPColors): rows showing the number of entries after a preview, and one
// process-wide dialog form per kind (owned by the application object, freed
// when the package unloads) that edits the first shown object's list; OK
// writes the list back in one update and marks the designer modified, Cancel
// leaves it as it was. A list without entries is the default.
//
// Path: a grid of X and Y (max(2, n + 1) rows, coordinates in the general
// format with 15 significant digits, -0 and NaN as TWYNumberTexts writes
// them, so they come back unchanged); rows with both cells empty are
// skipped, a text that is no finite number counts 0 (one beyond the single
// range is the largest single of its sign). The preview scales the points to
// the box on each axis (Y not flipped) and draws them as a red polyline in a
// black frame of its own; fewer than two points draw nothing.
//
// Colours: an owner-drawn list of colour texts with a swatch each ("&Add" and
// "&Insert" put opaque red, "&Delete" removes every selected colour, "&Edit"
// or a double click opens the shared ARGB colour dialog). The preview is
// one equal band per colour over the diamond pattern; white without colours.
//
// Threads: main thread only.
#pragma once

#include "Vcl.Forms.h"
#include "Vcl.StdCtrls.h"
#include "WYDualTapsStringGrid.h"
#include "WYGDIPlusPropertyEditors.h"

namespace Korvane {

class TAction;
class TButton;
class TKVGPColors;
class TKVGPPoints;
class TListBox;

class TWYParthEditForm : public TForm {
  KV_CLASS(TWYParthEditForm, TForm)
public:
  explicit TWYParthEditForm(TComponent* AOwner = nullptr);
  void SetPoints(TKVGPPoints* APoints);
  void PopulatePoints();
  TWYDualTapsStringGrid* PointsListEditor = nullptr;
  TButton* OKButton = nullptr;
  TButton* CancelButton = nullptr;

private:
  void FormDestroy(TObject* ASender);
  TKVGPPoints* FPoints = nullptr;
  TWYNumberTexts FNumbers; // the coordinates' texts
};

class TWYColorsEditForm : public TForm {
  KV_CLASS(TWYColorsEditForm, TForm)
public:
  explicit TWYColorsEditForm(TComponent* AOwner = nullptr);
  void SetColors(TKVGPColors* AColors);
  void PopulateColors();
  // Edits the colour of item AIndex in the shared colour dialog.
  void Edit(int32_t AIndex);
  TListBox* ColorsListBox = nullptr;
  TAction* DeleteAction = nullptr;
  TAction* EditAction = nullptr;
  TButton* AddButton = nullptr;
  TButton* InsertButton = nullptr;
  TButton* DeleteButton = nullptr;
  TButton* EditButton = nullptr;
  TButton* OKButton = nullptr;
  TButton* CancelButton = nullptr;

  void AddButtonClick(TObject* ASender);
  void InsertButtonClick(TObject* ASender);
  void DeleteActionExecute(TObject* ASender);
  void EditActionExecute(TObject* ASender);

private:
  void FormDestroy(TObject* ASender);
  void DeleteActionUpdate(TObject* ASender);
  void EditActionUpdate(TObject* ASender);
  void ListDrawItem(TWinControl* AControl, int32_t AIndex, const TRect& ARect, TOwnerDrawState AState);
  void ListDblClick(TObject* ASender);
  TKVGPColors* FColors = nullptr;
};

TWYParthEditForm* SharedParthEditForm();
TWYColorsEditForm* SharedColorsEditForm();

class TWYParthPropertyEditor : public TWYBasicPropertyEditor {
  KV_CLASS(TWYParthPropertyEditor, TWYBasicPropertyEditor)
public:
  using TWYBasicPropertyEditor::TWYBasicPropertyEditor;
  void Execute(const Ref<IInterface>& AOwner) override;
  void DrawPreview(const String& AText, TCXGraphics& AGraphics, bool& ADrawBorder, const TCXRect& ARect) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
};

class TWYColorsPropertyEditor : public TWYBasicPropertyEditor {
  KV_CLASS(TWYColorsPropertyEditor, TWYBasicPropertyEditor)
public:
  using TWYBasicPropertyEditor::TWYBasicPropertyEditor;
  void Execute(const Ref<IInterface>& AOwner) override;
  void DrawPreview(const String& AText, TCXGraphics& AGraphics, bool& ADrawBorder, const TCXRect& ARect) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
};

namespace WYParthEditFormUnit {
// Registers the path editor, then the colours editor.
void Register();
} // namespace WYParthEditFormUnit

} // namespace Korvane
