// The interpolation-colour editor (TKVGPInterpolationColors): the row shows
// the number of entries after a white gradient that the entries colour (from
// two entries; a list the graphics layer refuses leaves it white). Its one
// process-wide form (owned by the application object, freed when the package
// unloads) is the two-column form with a colour text and a position per row.
//
// The colour cell: selecting it puts a "..." button at its right end (a
// square as high as the cell), which opens the shared ARGB colour dialog and
// writes the chosen colour's text into the cell. Opening the cell (Enter, F2,
// a typed key, a click on it) shows an owner-drawn list of Canvexa's standard
// colour names over it instead of the grid's editor, with at most one extra
// item at the top: the cell's own text when it is a "$" colour. Picking an
// item writes it into the cell; Enter or leaving the list closes it; Escape
// closes it, puts back the text the cell had when it opened and deletes the
// row when both its cells are then empty. OK and Cancel lose their roles
// while the list is open and take both back when it closes. The position
// cell follows the two-column form's number rules. Colour texts that name no colour count as transparent black.
//
// The preview draws the rows' colours as a horizontal gradient over the
// diamond pattern. OK writes every row, empty ones too, in one update and
// marks the designer modified; Cancel leaves the list alone.
//
// Threads: main thread only.
#pragma once

#include "Vcl.Grids.h"
#include "Vcl.StdCtrls.h"
#include "WYBlendsEditFormUnit.h"

namespace Korvane {

class TComboBox;
class TKVGPInterpolationColors;
class TSpeedButton;
struct TCXInterpolationColor;

class TWYInterpolationColorsEditForm : public TWYDualParamsEditBasicForm {
  KV_CLASS(TWYInterpolationColorsEditForm, TWYDualParamsEditBasicForm)
public:
  explicit TWYInterpolationColorsEditForm(TComponent* AOwner = nullptr);
  void SetColors(TKVGPInterpolationColors* AColors);
  void PopulateColors();
  void UpdatePreview() override;
  // The form's and the row's picture of the entries over R: a horizontal
  // gradient from opaque white to opaque white, coloured by the entries when
  // there are two or more and the graphics layer takes them, over the
  // diamond pattern.
  static void PaintPreview(TCXGraphics& AGraphics, const std::vector<TCXInterpolationColor>& AColors,
                           const TCXRectF& R);
  // The entries the preview draws, one per grid row.
  const std::vector<TCXInterpolationColor>& ColorArray() const { return FColorArray; }

  TComboBox* ColorComboBox = nullptr;
  TSpeedButton* SpeedButton = nullptr;

  void GridDrawCell(TObject* ASender, int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState);
  void GridSelectCell(TObject* ASender, int32_t ACol, int32_t ARow, bool& ACanSelect);
  void GridCreateEditor(TObject* ASender);
  void ComboChange(TObject* ASender);
  void ComboKeyPress(TObject* ASender, char16_t& AKey);
  void ComboExit(TObject* ASender);
  void ComboDrawItem(TWinControl* AControl, int32_t AIndex, const TRect& ARect, TOwnerDrawState AState);
  void SpeedButtonClick(TObject* ASender);

protected:
  bool IsNumberColumn(int32_t ACol) const override { return ACol == 1; }

private:
  void FormDestroy(TObject* ASender);
  void PreviewPaint(TObject* ASender);
  // Cancel's role back, the list hidden, the grid active.
  void CloseCombo();
  // The list's extra "$" item made AText's (none unless AText is a "$" colour), and AText's item selected.
  void ShowTextInCombo(const String& AText);
  // Writes AText into the current cell (and the grid's editor, when open).
  void SetCurrentCell(const String& AText);
  TKVGPInterpolationColors* FColors = nullptr;
  std::vector<TCXInterpolationColor> FColorArray;
  String FOldValue;
};

TWYInterpolationColorsEditForm* SharedInterpolationColorsEditForm();

class TWYInterpolationColorPropertyEditor : public TWYBasicPropertyEditor {
  KV_CLASS(TWYInterpolationColorPropertyEditor, TWYBasicPropertyEditor)
public:
  using TWYBasicPropertyEditor::TWYBasicPropertyEditor;
  void Execute(const Ref<IInterface>& AOwner) override;
  void DrawPreview(const String& AText, TCXGraphics& AGraphics, bool& ADrawBorder, const TCXRect& ARect) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
};

namespace WYInterpolationColorsEditFormUnit {
// Registers the interpolation-colour editor for TKVGPInterpolationColors.
void Register();
} // namespace WYInterpolationColorsEditFormUnit

} // namespace Korvane
