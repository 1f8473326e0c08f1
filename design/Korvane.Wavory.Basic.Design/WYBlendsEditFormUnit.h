// The two-column dialog base of the gradient lists and the blend-factor
// editor (TKVGPBlends).
//
// TWYDualParamsEditBasicForm: a grid of two numbers per row under a preview
// strip, with "&Add", "&Insert" and "&Delete" (the grid's own row commands).
// While a cell is edited only digits, the decimal separator, Enter and
// Escape can be typed, and Enter and Escape belong to the cell (OK and Cancel
// lose their roles while the cell's editor is open, from "&Add" and "&Insert"
// on, and take them back when the edit ends; OK pressed while it is open ends
// the edit before the rows are written). Numbers show as TWYNumberTexts
// writes them, so a list OK'd unchanged comes back as it was (-0 and NaN
// included). A finished edit leaves the
// cell as the single-precision value of its text (0 for a text that is no
// finite number, values above 1 lowered to 1, below 0 raised to 0, as a
// pasted text may hold) and refreshes the preview; a row left
// empty is deleted. A derived form may keep other texts in a column
// (IsNumberColumn); these rules then leave it alone.
//
// The blend editor's row shows the number of entries after a red-to-blue
// gradient shaped by them (from three entries). Its one process-wide form
// (owned by the application object, freed when the package unloads) lists
// position and value per row; its preview shows "Invalid Parameters" when the
// graphics layer refuses the blend. OK writes every row, empty ones as 0, in
// one update and marks the designer modified; Cancel leaves the list alone.
//
// Threads: main thread only.
#pragma once

#include "Vcl.Forms.h"
#include "WYDualTapsStringGrid.h"
#include "WYGDIPlusPropertyEditors.h"

namespace Korvane {

class TButton;
class TKVGPBlends;
class TPaintBox;
class TPanel;

class TWYDualParamsEditBasicForm : public TForm {
  KV_CLASS(TWYDualParamsEditBasicForm, TForm)
public:
  explicit TWYDualParamsEditBasicForm(TComponent* AOwner = nullptr);
  virtual void UpdatePreview() {}

  TPanel* HostPanel = nullptr; // holds the preview strip and the grid
  TWYDualTapsStringGrid* DataListEditor = nullptr;
  TPaintBox* PreviewPaintBox = nullptr;
  TButton* AddButton = nullptr;
  TButton* InsertButton = nullptr;
  TButton* DeleteButton = nullptr;
  TButton* OKButton = nullptr;
  TButton* CancelButton = nullptr;

  void AddButtonClick(TObject* ASender);
  void InsertButtonClick(TObject* ASender);
  void DeleteButtonClick(TObject* ASender);
  void GridKeyPress(TObject* ASender, char16_t& AKey);
  void GridSetEditText(TObject* ASender, int32_t ACol, int32_t ARow, const String& AValue);
  // The grid's editor opens: OK and Cancel give Enter and Escape to the cell.
  void GridCreateEditor(TObject* ASender);

protected:
  // OK's default and Cancel's cancel role off (AOn false) or on.
  void SetButtonRoles(bool AOn);
  // The number of cell ACol of row ARow (0 when it is no number).
  float CellNumber(int32_t ACol, int32_t ARow) const;
  // Whether column ACol holds numbers (the typing and finishing rules apply); both do here.
  virtual bool IsNumberColumn(int32_t /*ACol*/) const { return true; }
  // The texts of the numbers shown (cleared for each new list).
  TWYNumberTexts FNumbers;

private:
  void StartRow(void (TWYDualTapsStringGrid::*ACommand)());
  bool FInDelete = false;
};

class TWYBlendsEditForm : public TWYDualParamsEditBasicForm {
  KV_CLASS(TWYBlendsEditForm, TWYDualParamsEditBasicForm)
public:
  explicit TWYBlendsEditForm(TComponent* AOwner = nullptr);
  void SetBlends(TKVGPBlends* ABlends);
  void PopulateBlends();
  void UpdatePreview() override;
  // The form's preview of the (position, value) rows in a box of AWidth x AHeight.
  static void PaintPreview(TCXGraphics& AGraphics, const std::vector<std::pair<float, float>>& ARows,
                           int32_t AWidth, int32_t AHeight);

private:
  void FormDestroy(TObject* ASender);
  void PreviewPaint(TObject* ASender);
  std::vector<std::pair<float, float>> Rows() const;
  TKVGPBlends* FBlends = nullptr;
};

TWYBlendsEditForm* SharedBlendsEditForm();

class TWYBlendsPropertyEditor : public TWYBasicPropertyEditor {
  KV_CLASS(TWYBlendsPropertyEditor, TWYBasicPropertyEditor)
public:
  using TWYBasicPropertyEditor::TWYBasicPropertyEditor;
  void Execute(const Ref<IInterface>& AOwner) override;
  void DrawPreview(const String& AText, TCXGraphics& AGraphics, bool& ADrawBorder, const TCXRect& ARect) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
};

namespace WYBlendsEditFormUnit {
// Registers the blend editor for TKVGPBlends.
void Register();
} // namespace WYBlendsEditFormUnit

} // namespace Korvane
