// The waterfall engine's properties dialog and its pages, plain forms built
// in code.
//
// THKCommonPropertiesForm: a page control above a button panel (OK, Cancel);
// AddPage puts a page form into it, and the dialog grows to the largest page
// (at least 305 x 243, the page control at least 305 x 202).
// TWYPropertyPageForm: one page (its caption the tab's text, its designed
// client size kept); EnableOK enables or disables the dialog's OK button.
// The engine's seven pages: marker groups, cursors, cursor links, zones,
// ellipses and labels, each a list of its items with Add, Delete, the name,
// the visible flag and the item's own fields (a marker group's size and
// colour; a cursor's X, Y and colour; a zone's X and Y ranges and colour; an
// ellipse's centre, radii and colour; a label's text, position and colour);
// the axes page with the axes' visible flags and the history length. Every
// change goes to the plot at once: a number or text when its edit is left or
// Enter is pressed in it (a number that does not read leaves the field as it
// was; a history length below 1 likewise; a number field still showing the
// item's value leaves it as it is, unrounded), a colour when the colour
// dialog is confirmed; the field then shows what the plot took. An edit left
// for Cancel (its button clicked, Escape) sets nothing: the field shows the
// plot's value again.
//
// HKDisplayColorToColor / HKColorToDisplayColor: a display colour (red in
// the low byte, as stored) to the platform dialog's colour and back (the
// alpha byte dropped); HKSetupFont runs a font dialog on a display font and
// applies the choice.
#pragma once

#include <vector>

#include "Vcl.ComCtrls.h"
#include "Vcl.Dialogs.h"
#include "Vcl.Forms.h"
#include "Vcl.StdCtrls.h"
#include "WYBasicWaterfall.h"

namespace Korvane {

class TPanel;
class TWYPropertyPageForm;

class THKCommonPropertiesForm : public TForm {
  KV_CLASS(THKCommonPropertiesForm, TForm)
public:
  explicit THKCommonPropertiesForm(TComponent* AOwner = nullptr);
  void AddPage(TWYPropertyPageForm* APage);
  // Shows page AIndex (clamped) and activates its first control.
  void ShowPage(int32_t AIndex);

  TPageControl* PageControl = nullptr;
  TPanel* ButtonPanel = nullptr;
  TButton* OKButton = nullptr;
  TButton* CancelButton = nullptr;
};

class TWYPropertyPageForm : public TTabSheet {
  KV_CLASS(TWYPropertyPageForm, TTabSheet)
public:
  explicit TWYPropertyPageForm(TComponent* AOwner = nullptr);
  void EnableOK(bool AValue);
  // Whether the field being left now is left for the dialog's Cancel (the
  // focus going to its button, or the dialog closing by Cancel or Escape):
  // what was typed there then goes with the dialog instead of being set.
  bool LeftForCancel() const;
  // The page's designed client size.
  void SetDesignedSize(int32_t AWidth, int32_t AHeight);
  int32_t DesignedWidth() const noexcept { return FDesignedWidth; }
  int32_t DesignedHeight() const noexcept { return FDesignedHeight; }
  virtual TWinControl* FirstControl() { return nullptr; }

private:
  int32_t FDesignedWidth = 297, FDesignedHeight = 174;
};

// A number field of a page's selected item: its caption, reader and writer.
struct TWYPageNumberField {
  String Caption;
  TFunc<TCollectionItem*, double> Get;
  TProc<TCollectionItem*, double> Set;
};

// What a page edits beyond the name and the visible flag: number fields, the
// item's text (a label's) and its colour.
struct TWYPageFields {
  std::vector<TWYPageNumberField> Numbers;
  TFunc<TCollectionItem*, String> GetText;
  TProc<TCollectionItem*, String> SetText;
  TFunc<TCollectionItem*, TColor> GetColor;
  TProc<TCollectionItem*, TColor> SetColor;
};

// A list of a collection's items with Add, Delete, the name, the visible flag
// and the fields AFields names.
class TWYCollectionPageForm : public TWYPropertyPageForm {
  KV_CLASS(TWYCollectionPageForm, TWYPropertyPageForm)
public:
  TWYCollectionPageForm(TComponent* AOwner, const String& ACaption, TLockCollection* ACollection, int32_t AItemIndex,
                        TWYPageFields AFields = {});
  TLockCollection* Collection() const noexcept { return FCollection; }
  TWinControl* FirstControl() override { return ItemsListBox; }
  // Takes every field's edit into the selected item (what leaving it does).
  void ApplyFields();
  void ColorButtonClick(TObject*);

  TListBox* ItemsListBox = nullptr;
  TButton* AddButton = nullptr;
  TButton* DeleteButton = nullptr;
  TLabel* NameLabel = nullptr;
  TEdit* NameEdit = nullptr;
  TCheckBox* VisibleCheckBox = nullptr;
  // One label and edit per number field, in the order given.
  std::vector<TLabel*> FieldLabels;
  std::vector<TEdit*> FieldEdits;
  TLabel* TextLabel = nullptr;  // with a text field only
  TEdit* TextEdit = nullptr;
  TPanel* ColorPanel = nullptr;  // with a colour only: shows it
  TButton* ColorButton = nullptr;
  TColorDialog* ColorDialog = nullptr;

private:
  TWYOptionalDisplayCollectionItem* Selected() const;
  void FieldExit(TObject*);
  void FieldKeyPress(TObject*, char16_t& AKey);
  void Fill(int32_t ASelect);
  // The controls show the selected item.
  void ListClick(TObject*);
  void AddClick(TObject*);
  void DeleteClick(TObject*);
  void NameExit(TObject*);
  void VisibleClick(TObject*);
  TLockCollection* FCollection;
  TWYPageFields FFields;
  bool FUpdating = false;
};

class TWYWaterfallMarkerGroupsForm : public TWYCollectionPageForm {
  KV_CLASS(TWYWaterfallMarkerGroupsForm, TWYCollectionPageForm)
public:
  TWYWaterfallMarkerGroupsForm(TComponent* AOwner, TWYBasicWaterfall* AEngine, int32_t AItemIndex = 0);
};
class TWYDisplayCursorsForm : public TWYCollectionPageForm {
  KV_CLASS(TWYDisplayCursorsForm, TWYCollectionPageForm)
public:
  TWYDisplayCursorsForm(TComponent* AOwner, TLockCollection* ACursors, int32_t AItemIndex = 0);
};
class TWYScopeCursorLinksForm : public TWYCollectionPageForm {
  KV_CLASS(TWYScopeCursorLinksForm, TWYCollectionPageForm)
public:
  TWYScopeCursorLinksForm(TComponent* AOwner, int32_t, TLockCollection* ALinks, TLockCollection*, int32_t AItemIndex = 0)
      : TWYCollectionPageForm(AOwner, "Cursor Links", ALinks, AItemIndex) {}
};
class TWYWaterfallZonesForm : public TWYCollectionPageForm {
  KV_CLASS(TWYWaterfallZonesForm, TWYCollectionPageForm)
public:
  TWYWaterfallZonesForm(TComponent* AOwner, TWYBasicWaterfall* AEngine, int32_t AItemIndex = 0);
};
class TWYWaterfallEllipsesForm : public TWYCollectionPageForm {
  KV_CLASS(TWYWaterfallEllipsesForm, TWYCollectionPageForm)
public:
  TWYWaterfallEllipsesForm(TComponent* AOwner, TWYBasicWaterfall* AEngine, int32_t AItemIndex = 0);
};
class TWYDisplayLabelsForm : public TWYCollectionPageForm {
  KV_CLASS(TWYDisplayLabelsForm, TWYCollectionPageForm)
public:
  TWYDisplayLabelsForm(TComponent* AOwner, TLockCollection* ALabels, int32_t AItemIndex = 0);
};

class TWYWaterfallAxesForm : public TWYPropertyPageForm {
  KV_CLASS(TWYWaterfallAxesForm, TWYPropertyPageForm)
public:
  TWYWaterfallAxesForm(TComponent* AOwner, TWYBasicWaterfall* AEngine, int32_t AItemIndex = 0);
  TWinControl* FirstControl() override { return XVisibleCheckBox; }
  TCheckBox* XVisibleCheckBox = nullptr;
  TCheckBox* YVisibleCheckBox = nullptr;
  TLabel* HistoryLabel = nullptr;
  TEdit* HistoryEdit = nullptr;

private:
  void Changed(TObject*);
  TWYBasicWaterfall* FEngine;
  bool FUpdating = false;
};

TColor HKDisplayColorToColor(TColor AColor);
TColor HKColorToDisplayColor(TColor AColor);
bool HKSetupFont(TFontDialog* ADialog, TWYDisplayFont* AFont);

} // namespace Korvane
