// The editors of a pen's custom dash pattern (TKVGPCustomDash) and compound
// array (TKVGPPenCompound): the row shows the number of values after a line
// drawn with such a pen (a drawing the graphics layer refuses leaves the
// frame alone), and one process-wide TWYCustomDashStyleForm (owned by the
// application object, freed when the package unloads) lists the numbers of
// the first shown object's array (as TWYNumberTexts writes them: an array
// OK'd unchanged comes back as it was, -0 and NaN included). "&Add" and
// "&Insert" put "1.0" and edit it; "&Delete" removes every selected number;
// "&Edit" edits the focused one.
// While a caption is edited only digits and the decimal separator can be
// typed, and Enter and Escape belong to the editor (OK and Cancel lose their
// roles until the edit ends); an edited text that is no finite number counts
// 1 (one beyond the single range is the largest single of its sign),
// below 0 becomes 0 and, for a compound array, above 1 becomes 1. The preview
// draws the pen (2 wide dashed, or 10 wide compound), or "Invalid Parameters"
// in red when the graphics layer refuses the numbers. OK writes the numbers
// (1 for a caption that is no number) in one update and marks the designer
// modified; Cancel leaves the array as it was.
//
// Threads: main thread only.
#pragma once

#include <vector>

#include "Vcl.ComCtrls.h"
#include "Vcl.Forms.h"
#include "WYDualTapsStringGrid.h"
#include "WYGDIPlusPropertyEditors.h"

namespace Korvane {

class TAction;
class TButton;
class TKVGPSingleArray;
class TPaintBox;

class TWYCustomDashStyleForm : public TForm {
  KV_CLASS(TWYCustomDashStyleForm, TForm)
public:
  explicit TWYCustomDashStyleForm(TComponent* AOwner = nullptr);
  void SetValues(TKVGPSingleArray* AValues, bool AIsCompound);
  void PopulateValues();
  // The numbers of the list (1 for a caption that is no number).
  std::vector<float> Numbers() const;
  // The preview of ANumbers in a box of AWidth x AHeight.
  static void PaintPreview(TCXGraphics& AGraphics, const std::vector<float>& ANumbers, bool AIsCompound,
                           int32_t AWidth, int32_t AHeight);

  TListView* ListView = nullptr;
  TPaintBox* PreviewPaintBox = nullptr;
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
  // The key filter of a caption being edited.
  void ListViewKeyPress(TObject* ASender, char16_t& AKey);
  void ListViewEditing(TObject* ASender, TListItem* AItem, bool& AAllowEdit);
  void ListViewEdited(TObject* ASender, TListItem* AItem, String& AText);
  // OK and Cancel get their roles exactly while no caption is edited.
  void UpdateRoles();

private:
  void FormDestroy(TObject* ASender);
  void DeleteActionUpdate(TObject* ASender);
  void EditActionUpdate(TObject* ASender);
  void PreviewPaint(TObject* ASender);
  void StartEditing(TListItem* AItem);
  TKVGPSingleArray* FCustomDash = nullptr;
  bool FIsCompaund = false;
  TWYNumberTexts FNumbers; // the captions' numbers
};

TWYCustomDashStyleForm* SharedCustomDashStyleForm();

class TWYCustomDashPropertyEditor : public TWYBasicPropertyEditor {
  KV_CLASS(TWYCustomDashPropertyEditor, TWYBasicPropertyEditor)
public:
  using TWYBasicPropertyEditor::TWYBasicPropertyEditor;
  virtual bool GetIsCompound() { return false; }
  void Execute(const Ref<IInterface>& AOwner) override;
  void DrawPreview(const String& AText, TCXGraphics& AGraphics, bool& ADrawBorder, const TCXRect& ARect) override;
  std::vector<String> GetStringValues(const TObjectList* AObjects = nullptr) override;
  std::vector<bool> GetIsDefaults(const TObjectList* AObjects = nullptr) override;
};

class TWYPenCompoundPropertyEditor : public TWYCustomDashPropertyEditor {
  KV_CLASS(TWYPenCompoundPropertyEditor, TWYCustomDashPropertyEditor)
public:
  using TWYCustomDashPropertyEditor::TWYCustomDashPropertyEditor;
  bool GetIsCompound() override { return true; }
};

namespace WYCustomDashStyleFormUnit {
// Registers the custom dash editor, then the compound editor.
void Register();
} // namespace WYCustomDashStyleFormUnit

} // namespace Korvane
