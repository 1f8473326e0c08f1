/*
 * Builds the properties dialog and its pages in code and carries what is edited straight to the
 * plot's objects. A collection page works by list index: Fill rebuilds the list, ListClick loads
 * the selected item into the controls, and the exit, key and click handlers write back to that
 * item. The constructors of the item pages supply just a collection and a set of accessors.
 * FUpdating is set while ListClick or the axes page fills controls, so that handlers testing it do
 * not take the filling for a user's edit. Cancel drops the edit being left; changes already
 * applied stay.
 */
#include "WYPropertyPages.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "System.SysUtils.h"
#include "Vcl.Buttons.h"
#include "Vcl.ExtCtrls.h"

namespace Korvane {

KV_CLASS_IMPL(THKCommonPropertiesForm)
KV_CLASS_IMPL(TWYPropertyPageForm)
KV_CLASS_IMPL(TWYCollectionPageForm)
KV_CLASS_IMPL(TWYWaterfallMarkerGroupsForm)
KV_CLASS_IMPL(TWYDisplayCursorsForm)
KV_CLASS_IMPL(TWYScopeCursorLinksForm)
KV_CLASS_IMPL(TWYWaterfallZonesForm)
KV_CLASS_IMPL(TWYWaterfallEllipsesForm)
KV_CLASS_IMPL(TWYDisplayLabelsForm)
KV_CLASS_IMPL(TWYWaterfallAxesForm)

namespace {
constexpr int32_t KButtonPanelHeight = 41, KTabHeight = 28;

// Owner and parent are separate on purpose: OK and Cancel belong to the dialog as owner but sit in
// the button panel, whose coordinates their bounds use.
template <class T> T* Make(TComponent* AOwner, TWinControl* AParent, int32_t X, int32_t Y, int32_t W, int32_t H) {
  T* control = T::Create(AOwner);
  control->SetParent(AParent);
  control->SetBounds(X, Y, W, H);
  return control;
}
} // namespace

// ---------------------------------------------------------------------------

THKCommonPropertiesForm::THKCommonPropertiesForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption("Properties");
  SetBorderStyle(bsDialog);
  SetClientWidth(305);
  SetClientHeight(243);
  PageControl = Make<TPageControl>(this, this, 0, 0, 305, 202);
  ButtonPanel = Make<TPanel>(this, this, 0, 202, 305, KButtonPanelHeight);
  ButtonPanel->SetBevelOuter(bvNone);
  OKButton = Make<TButton>(this, ButtonPanel, 305 - 166, 8, 75, 25);
  // Measured from the right edge: OK spans 139 to 214 and Cancel 222 to 297, leaving 8 pixels
  // between them and 8 at the edge. AddPage repeats the offsets 166 and 83, so the two places must
  // change together.
  OKButton->SetCaption("OK");
  OKButton->SetModalResult(mrOk);
  OKButton->SetDefault(true);
  CancelButton = Make<TButton>(this, ButtonPanel, 305 - 83, 8, 75, 25);
  CancelButton->SetCaption("Cancel");
  // LeftForCancel compares the dialog's result with this value to tell a cancelled edit from a
  // finished one.
  CancelButton->SetModalResult(mrCancel);
  CancelButton->SetCancel(true);
}

// The current size takes part in both maxima, so a later, smaller page does not shrink the dialog.
// A page of 297 x 174 asks for 305 x 206 (28 for the tab, 4 for the border), which makes the
// client area 305 x 247 with the button panel. The page's designed size must be set before this
// call, since it is read just here.
void THKCommonPropertiesForm::AddPage(TWYPropertyPageForm* APage) {
  APage->SetPageControl(PageControl);
  const int32_t width = std::max({305, PageControl->Width(), APage->DesignedWidth() + 8});
  const int32_t height = std::max({202, PageControl->Height(), APage->DesignedHeight() + KTabHeight + 4});
  SetClientWidth(width);
  SetClientHeight(height + KButtonPanelHeight);
  PageControl->SetBounds(0, 0, width, height);
  ButtonPanel->SetBounds(0, height, width, KButtonPanelHeight);
  OKButton->SetLeft(width - 166);
  CancelButton->SetLeft(width - 83);
}

void THKCommonPropertiesForm::ShowPage(int32_t AIndex) {
  // This return has to come first: without pages the upper bound below would be -1, under the
  // lower bound 0, which std::clamp does not allow.
  if (PageControl->PageCount() == 0) return;
  PageControl->SetActivePageIndex(std::clamp(AIndex, 0, PageControl->PageCount() - 1));
  if (auto* page = dynamic_cast<TWYPropertyPageForm*>(PageControl->ActivePage()))
    if (TWinControl* first = page->FirstControl()) SetActiveControl(first);
}

TWYPropertyPageForm::TWYPropertyPageForm(TComponent* AOwner) : TTabSheet(AOwner) {}

void TWYPropertyPageForm::SetDesignedSize(int32_t AWidth, int32_t AHeight) {
  FDesignedWidth = AWidth;
  FDesignedHeight = AHeight;
}

namespace {
// Climbs the chain of owners, not of parents, so a page finds its dialog only if the dialog owns
// it directly or through other components. Otherwise EnableOK does nothing and LeftForCancel
// answers false, which means edits are applied.
THKCommonPropertiesForm* DialogOf(const TComponent* APage) {
  for (TComponent* owner = APage->Owner(); owner; owner = owner->Owner())
    if (auto* form = dynamic_cast<THKCommonPropertiesForm*>(owner)) return form;
  return nullptr;
}
} // namespace

void TWYPropertyPageForm::EnableOK(bool AValue) {
  if (THKCommonPropertiesForm* dialog = DialogOf(this)) dialog->OKButton->SetEnabled(AValue);
}

bool TWYPropertyPageForm::LeftForCancel() const {
  THKCommonPropertiesForm* dialog = DialogOf(this);
  if (!dialog) return false;
  // Closed by Escape, the dialog gives the focus back to the window below and the edit is left then.
  if (dialog->ModalResult() == mrCancel) return true;
  // While the edit is left the application's focus is already where it goes.
  QWidget* now = QApplication::focusWidget();
  QWidget* cancel = dialog->CancelButton ? dialog->CancelButton->Widget() : nullptr;
  // The focus may sit on a widget inside the button, hence the ancestor test. When no widget of
  // the application has the focus the answer is false, and the edit is applied.
  return now && cancel && (now == cancel || cancel->isAncestorOf(now));
}

// ---------------------------------------------------------------------------

TWYCollectionPageForm::TWYCollectionPageForm(TComponent* AOwner, const String& ACaption, TLockCollection* ACollection,
                                             int32_t AItemIndex, TWYPageFields AFields)
    : TWYPropertyPageForm(AOwner), FCollection(ACollection), FFields(std::move(AFields)) {
  SetCaption(ACaption);
  AddButton = Make<TButton>(this, this, 154, 8, 65, 25);
  AddButton->SetCaption("Add");
  AddButton->OnClick = TNotifyEvent(this, &TWYCollectionPageForm::AddClick);
  DeleteButton = Make<TButton>(this, this, 224, 8, 65, 25);
  DeleteButton->SetCaption("Delete");
  DeleteButton->OnClick = TNotifyEvent(this, &TWYCollectionPageForm::DeleteClick);
  NameLabel = Make<TLabel>(this, this, 154, 44, 28, 13);
  NameLabel->SetCaption("&Name");
  NameEdit = Make<TEdit>(this, this, 154, 60, 135, 21);
  NameEdit->OnExit = TNotifyEvent(this, &TWYCollectionPageForm::NameExit);
  NameLabel->SetFocusControl(NameEdit);
  VisibleCheckBox = Make<TCheckBox>(this, this, 154, 90, 97, 17);
  VisibleCheckBox->SetCaption("&Visible");
  VisibleCheckBox->OnClick = TNotifyEvent(this, &TWYCollectionPageForm::VisibleClick);
  // The item's own fields below, one row of 26 pixels each.
  int32_t y = 116;
  // y is captured by reference, so a call also moves on to the next row. Edits are aligned to the
  // right at 289, the right edge of the Delete button: a width of 71 starts at 218.
  const auto field = [&](const String& ACaption, int32_t AEditWidth) {
    TLabel* label = Make<TLabel>(this, this, 154, y + 4, 60, 13);
    label->SetCaption(ACaption);
    TEdit* edit = Make<TEdit>(this, this, 289 - AEditWidth, y, AEditWidth, 21);
    edit->OnExit = TNotifyEvent(this, &TWYCollectionPageForm::FieldExit);
    edit->OnKeyPress = TKeyPressEvent(this, &TWYCollectionPageForm::FieldKeyPress);
    label->SetFocusControl(edit);
    y += 26;
    return std::pair{label, edit};
  };
  // Without a text getter TextEdit stays null, and ListClick and ApplyFields use that as the sign
  // that the page has no text.
  if (FFields.GetText) std::tie(TextLabel, TextEdit) = field("&Text", 95);
  for (const TWYPageNumberField& number : FFields.Numbers) {
    auto [label, edit] = field(number.Caption, 71);
    // Position i here must stay the position in FFields.Numbers, because ListClick and ApplyFields
    // pair edit and accessor by index alone.
    FieldLabels.push_back(label);
    FieldEdits.push_back(edit);
  }
  if (FFields.GetColor) {
    ColorPanel = Make<TPanel>(this, this, 154, y + 2, 41, 21);
    ColorPanel->SetBevelOuter(bvLowered);
    ColorButton = Make<TBitBtn>(this, this, 214, y, 75, 25);  // the button that shows its accelerator
    ColorButton->SetCaption("&Color...");
    ColorButton->OnClick = TNotifyEvent(this, &TWYCollectionPageForm::ColorButtonClick);
    ColorDialog = TColorDialog::Create(this);
    y += 30;
  }
  // Two number rows and a colour give y = 116 + 52 + 30 = 198 and a height of 206; a page with no
  // fields of its own would need 124 and gets 174. The list box is made after the rows because its
  // height follows from theirs, and Fill comes last because it needs the list box and the field
  // controls.
  const int32_t height = std::max(174, y + 8);
  SetDesignedSize(297, height);
  ItemsListBox = Make<TListBox>(this, this, 8, 8, 137, height - 16);
  ItemsListBox->OnClick = TNotifyEvent(this, &TWYCollectionPageForm::ListClick);
  Fill(AItemIndex);
}

// Looks the item up anew at each call instead of keeping a pointer, so a deleted item is not held
// on to. The list index serves as the collection index. Null means no selection, no collection, an
// index past the collection's end or an item of another class; callers must test for it.
TWYOptionalDisplayCollectionItem* TWYCollectionPageForm::Selected() const {
  const int32_t index = ItemsListBox->ItemIndex();
  if (!FCollection || index < 0 || index >= FCollection->Count()) return nullptr;
  return dynamic_cast<TWYOptionalDisplayCollectionItem*>(FCollection->Items(index));
}

void TWYCollectionPageForm::Fill(int32_t ASelect) {
  ItemsListBox->Items()->Clear();
  if (FCollection)
    for (int32_t i = 0; i < FCollection->Count(); ++i) ItemsListBox->Items()->Add(FCollection->Items(i)->DisplayName());
  if (ItemsListBox->Items()->Count() > 0)
    ItemsListBox->SetItemIndex(std::clamp(ASelect, 0, ItemsListBox->Items()->Count() - 1));
  // Called directly so that the controls are loaded whether or not the list box reports a
  // selection made by code. With an empty list this clears and disables them.
  ListClick(this);
}

// Also serves to undo typing: FieldExit calls it to put the item's values back into the controls.
void TWYCollectionPageForm::ListClick(TObject*) {
  TWYOptionalDisplayCollectionItem* item = Selected();
  // Setting the check mark below can raise the box's click event; the flag makes VisibleClick
  // ignore it. It must be cleared again at the end, or later edits would be dropped.
  FUpdating = true;
  NameEdit->SetText(item ? item->Name() : String());
  VisibleCheckBox->SetChecked(item && item->Visible());
  NameEdit->SetEnabled(item != nullptr);
  VisibleCheckBox->SetEnabled(item != nullptr);
  DeleteButton->SetEnabled(item != nullptr);
  for (size_t i = 0; i < FieldEdits.size(); ++i) {
    // The same formatting is used in ApplyFields to decide whether the user changed the text. If
    // the two differed, untouched fields would be read back and rounded.
    FieldEdits[i]->SetText(item ? FloatToStr(FFields.Numbers[i].Get(item)) : String());
    FieldEdits[i]->SetEnabled(item != nullptr);
  }
  if (TextEdit) {
    TextEdit->SetText(item ? FFields.GetText(item) : String());
    TextEdit->SetEnabled(item != nullptr);
  }
  if (ColorPanel) {
    ColorPanel->SetColor(item ? HKDisplayColorToColor(FFields.GetColor(item)) : clBtnFace);
    ColorButton->SetEnabled(item != nullptr);
  }
  FUpdating = false;
}

void TWYCollectionPageForm::ApplyFields() {
  TWYOptionalDisplayCollectionItem* item = Selected();
  if (!item || FUpdating) return;
  for (size_t i = 0; i < FieldEdits.size(); ++i) {
    // A field still showing the item's value is left alone: its text has
    // 15 digits, so reading it back would round the value (1/3, say).
    const String shown = FloatToStr(FFields.Numbers[i].Get(item));
    double value = 0;
    // Three conditions guard the item: the text was changed, it reads as a number, and that number
    // is finite, so neither an infinity nor a NaN reaches a setter.
    if (FieldEdits[i]->Text() != shown && TryStrToFloat(FieldEdits[i]->Text(), value) && std::isfinite(value))
      FFields.Numbers[i].Set(item, value);
    // Read back from the item because a setter may adjust the value: a marker size of 2000 comes
    // back as 1000. Unreadable text such as "abc" is replaced by the old value in the same way.
    FieldEdits[i]->SetText(FloatToStr(FFields.Numbers[i].Get(item)));  // what the item took
  }
  if (TextEdit) FFields.SetText(item, TextEdit->Text());
}

// Leaving one field applies all of them, or for Cancel reloads all of them; ApplyFields passes
// over numbers that still show the item's value.
void TWYCollectionPageForm::FieldExit(TObject*) {
  if (LeftForCancel()) ListClick(this);
  else ApplyFields();
}

void TWYCollectionPageForm::FieldKeyPress(TObject*, char16_t& AKey) {
  if (AKey != 13) return;
  ApplyFields();
  // A zero key tells the edit that the key press has been handled.
  AKey = 0;
}

void TWYCollectionPageForm::ColorButtonClick(TObject*) {
  TWYOptionalDisplayCollectionItem* item = Selected();
  if (!item || !ColorDialog) return;
  ColorDialog->SetColor(HKDisplayColorToColor(FFields.GetColor(item)));
  if (!ColorDialog->Execute()) return;
  FFields.SetColor(item, HKColorToDisplayColor(ColorDialog->Color()));
  // Shows the colour the item now holds, not the one picked, in case the setter changed it.
  ColorPanel->SetColor(HKDisplayColorToColor(FFields.GetColor(item)));
}

void TWYCollectionPageForm::AddClick(TObject*) {
  if (!FCollection) return;
  {
    // The inner block limits the write lock to the insertion: the section is released at its
    // closing brace, before Fill reads the collection and updates the controls.
    Ref<ILockSection> section = FCollection->Lock()->WriteLock();
    FCollection->Add();
  }
  Fill(FCollection->Count() - 1);
}

void TWYCollectionPageForm::DeleteClick(TObject*) {
  const int32_t index = ItemsListBox->ItemIndex();
  if (!Selected()) return;
  FCollection->Delete(index);
  // The same index now names the item that followed the deleted one. When the last of three is
  // deleted, Fill clamps 2 to 1 and selects the new last item.
  Fill(index);
}

void TWYCollectionPageForm::NameExit(TObject*) {
  if (TWYOptionalDisplayCollectionItem* item = Selected()) {
    if (LeftForCancel()) {
      NameEdit->SetText(item->Name());
      return;
    }
    item->SetName(NameEdit->Text());
    // Replaces just this row's text, so the list need not be refilled and the selection stays. The
    // row shows DisplayName, as in Fill, which need not equal the name typed.
    ItemsListBox->Items()->SetStrings(ItemsListBox->ItemIndex(), item->DisplayName());
  }
}

void TWYCollectionPageForm::VisibleClick(TObject*) {
  if (FUpdating) return;
  if (TWYOptionalDisplayCollectionItem* item = Selected()) item->SetVisible(VisibleCheckBox->Checked());
}

// ---------------------------------------------------------------------------
// The pages' fields, read and written through the item's own class.

namespace {
// Turns a getter and setter of T into accessors on the collection's base item type. The cast is
// unchecked, so a page must be given a collection whose items really are T; Selected checks only
// for the common optional item class.
template <class T> TWYPageNumberField Number(const String& ACaption, double (T::*AGet)() const, void (T::*ASet)(double)) {
  return {ACaption, [AGet](TCollectionItem* AItem) { return (static_cast<T*>(AItem)->*AGet)(); },
          [ASet](TCollectionItem* AItem, double AValue) { (static_cast<T*>(AItem)->*ASet)(AValue); }};
}
// The two belong together: the getter's presence makes the page create its colour controls, and
// the button then calls the setter without testing it.
template <class T> void AddColor(TWYPageFields& AFields) {
  AFields.GetColor = [](TCollectionItem* AItem) { return static_cast<T*>(AItem)->Color(); };
  AFields.SetColor = [](TCollectionItem* AItem, TColor AValue) { static_cast<T*>(AItem)->SetColor(AValue); };
}
template <class T> TWYPageFields Colored(std::vector<TWYPageNumberField> ANumbers) {
  TWYPageFields fields;
  fields.Numbers = std::move(ANumbers);
  AddColor<T>(fields);
  return fields;
}
TWYPageFields MarkerGroupFields() {
  using T = TWYWaterfallMarkerGroup;
  return Colored<T>({{"Si&ze", [](TCollectionItem* AItem) { return double(static_cast<T*>(AItem)->Size()); },
                      [](TCollectionItem* AItem, double AValue) {
                        // Rounded and clamped while still a double, since converting a double
                        // beyond the int32_t range is undefined. So 7.6 gives 8, 0.2 gives 1 and
                        // 1e12 gives 1000.
                        static_cast<T*>(AItem)->SetSize(int32_t(std::clamp(std::round(AValue), 1.0, 1000.0)));
                      }}});
}
TWYPageFields LabelFields() {
  using T = TWYDisplayLabel;
  TWYPageFields fields = Colored<T>({Number<T>("&X", &T::XPosition, &T::SetXPosition),
                                     Number<T>("&Y", &T::YPosition, &T::SetYPosition)});
  fields.GetText = [](TCollectionItem* AItem) { return static_cast<T*>(AItem)->Text(); };
  fields.SetText = [](TCollectionItem* AItem, String AValue) { static_cast<T*>(AItem)->SetText(AValue); };
  return fields;
}
} // namespace

TWYWaterfallMarkerGroupsForm::TWYWaterfallMarkerGroupsForm(TComponent* AOwner, TWYBasicWaterfall* AEngine,
                                                           int32_t AItemIndex)
    : TWYCollectionPageForm(AOwner, "Marker Groups", AEngine->MarkerGroups(), AItemIndex, MarkerGroupFields()) {}

// Takes the cursor collection itself, not an engine, so the caller chooses which one is edited;
// its items must be TWYBasicWaterfallCursor for the accessors' casts to hold.
TWYDisplayCursorsForm::TWYDisplayCursorsForm(TComponent* AOwner, TLockCollection* ACursors, int32_t AItemIndex)
    : TWYCollectionPageForm(AOwner, "Cursors", ACursors, AItemIndex,
                            Colored<TWYBasicWaterfallCursor>(
                                {Number<TWYBasicWaterfallCursor>("&X", &TWYBasicWaterfallCursor::XPosition,
                                                                 &TWYBasicWaterfallCursor::SetXPosition),
                                 Number<TWYBasicWaterfallCursor>("&Y", &TWYBasicWaterfallCursor::YPosition,
                                                                 &TWYBasicWaterfallCursor::SetYPosition)})) {}

// The tallest of these pages: four number rows and a colour give y = 116 + 104 + 30 = 250 and a
// height of 258, so AddPage raises the dialog's client height to 258 + 32 + 41 = 331. The marked
// letters f, t, r and o differ from each other and from those of Name, Visible and Color, so an
// accelerator names one control.
TWYWaterfallZonesForm::TWYWaterfallZonesForm(TComponent* AOwner, TWYBasicWaterfall* AEngine, int32_t AItemIndex)
    : TWYCollectionPageForm(AOwner, "Zones", AEngine->Zones(), AItemIndex,
                            Colored<TWYWaterfallZone>({Number<TWYWaterfallZone>("X &from", &TWYWaterfallZone::XFrom,
                                                                                &TWYWaterfallZone::SetXFrom),
                                                       Number<TWYWaterfallZone>("X &to", &TWYWaterfallZone::XTo,
                                                                                &TWYWaterfallZone::SetXTo),
                                                       Number<TWYWaterfallZone>("Y f&rom", &TWYWaterfallZone::YFrom,
                                                                                &TWYWaterfallZone::SetYFrom),
                                                       Number<TWYWaterfallZone>("Y t&o", &TWYWaterfallZone::YTo,
                                                                                &TWYWaterfallZone::SetYTo)})) {}

TWYWaterfallEllipsesForm::TWYWaterfallEllipsesForm(TComponent* AOwner, TWYBasicWaterfall* AEngine, int32_t AItemIndex)
    : TWYCollectionPageForm(
          AOwner, "Ellipses", AEngine->Ellipses(), AItemIndex,
          Colored<TWYWaterfallEllipse>(
              {Number<TWYWaterfallEllipse>("&X", &TWYWaterfallEllipse::XPosition, &TWYWaterfallEllipse::SetXPosition),
               Number<TWYWaterfallEllipse>("&Y", &TWYWaterfallEllipse::YPosition, &TWYWaterfallEllipse::SetYPosition),
               Number<TWYWaterfallEllipse>("X &radius", &TWYWaterfallEllipse::XRadius, &TWYWaterfallEllipse::SetXRadius),
               Number<TWYWaterfallEllipse>("Y r&adius", &TWYWaterfallEllipse::YRadius,
                                           &TWYWaterfallEllipse::SetYRadius)})) {}

TWYDisplayLabelsForm::TWYDisplayLabelsForm(TComponent* AOwner, TLockCollection* ALabels, int32_t AItemIndex)
    : TWYCollectionPageForm(AOwner, "Labels", ALabels, AItemIndex, LabelFields()) {}

// ---------------------------------------------------------------------------

TWYWaterfallAxesForm::TWYWaterfallAxesForm(TComponent* AOwner, TWYBasicWaterfall* AEngine, int32_t)
    : TWYPropertyPageForm(AOwner), FEngine(AEngine) {
  SetCaption("Axes");
  SetDesignedSize(297, 174);
  XVisibleCheckBox = Make<TCheckBox>(this, this, 8, 8, 140, 17);
  XVisibleCheckBox->SetCaption("&X axis visible");
  YVisibleCheckBox = Make<TCheckBox>(this, this, 8, 32, 140, 17);
  YVisibleCheckBox->SetCaption("&Y axis visible");
  HistoryLabel = Make<TLabel>(this, this, 8, 60, 80, 13);
  HistoryLabel->SetCaption("&History rows");
  HistoryEdit = Make<TEdit>(this, this, 8, 76, 100, 21);
  HistoryLabel->SetFocusControl(HistoryEdit);
  FUpdating = true;
  XVisibleCheckBox->SetChecked(AEngine->XAxis()->Visible());
  YVisibleCheckBox->SetChecked(AEngine->YAxis()->Visible());
  HistoryEdit->SetText(IntToStr(int32_t(AEngine->HistoryLength())));
  FUpdating = false;
  // Attached after the first values are in, so that filling the controls cannot write to the
  // engine.
  XVisibleCheckBox->OnClick = TNotifyEvent(this, &TWYWaterfallAxesForm::Changed);
  YVisibleCheckBox->OnClick = TNotifyEvent(this, &TWYWaterfallAxesForm::Changed);
  HistoryEdit->OnExit = TNotifyEvent(this, &TWYWaterfallAxesForm::Changed);
}

// One handler serves all three controls and writes all three settings, whichever control sent the
// event.
void TWYWaterfallAxesForm::Changed(TObject* Sender) {
  if (FUpdating) return;
  FEngine->XAxis()->SetVisible(XVisibleCheckBox->Checked());
  FEngine->YAxis()->SetVisible(YVisibleCheckBox->Checked());
  // Unreadable text falls back to the current length, so setting it changes nothing; 0 or a
  // negative number does read and is held back by the test below, which also keeps the cast to
  // unsigned from producing a huge limit.
  const int32_t rows = StrToIntDef(HistoryEdit->Text(), int32_t(FEngine->HistoryLength()));
  if (rows >= 1 && !(Sender == HistoryEdit && LeftForCancel())) FEngine->XAxis()->SetRowLimit(uint32_t(rows));
  FUpdating = true;
  // Must follow SetRowLimit to show the resulting length; it also replaces text that was refused
  // or left for Cancel.
  HistoryEdit->SetText(IntToStr(int32_t(FEngine->HistoryLength())));  // what the plot took
  FUpdating = false;
}

// ---------------------------------------------------------------------------

TColor HKDisplayColorToColor(TColor AColor) { return TColor(uint32_t(AColor) & 0xFFFFFF); }
// Both directions apply the same mask: 0xFF0000FF becomes 0x000000FF, still red. The dropped top
// byte is not restored, so a colour picked in the dialog reaches the item with that byte zero.
TColor HKColorToDisplayColor(TColor AColor) { return TColor(uint32_t(AColor) & 0xFFFFFF); }

// The dialog opens with the font's present name, size, colour and style. If it is not confirmed
// the answer is false and AFont keeps all four; neither pointer may be null.
bool HKSetupFont(TFontDialog* ADialog, TWYDisplayFont* AFont) {
  ADialog->Font()->SetName(AFont->Name());
  ADialog->Font()->SetSize(AFont->Size());
  ADialog->Font()->SetColor(AFont->Color());
  ADialog->Font()->SetStyle(AFont->Style());
  if (!ADialog->Execute()) return false;
  AFont->SetName(ADialog->Font()->Name());
  AFont->SetSize(ADialog->Font()->Size());
  AFont->SetColor(ADialog->Font()->Color());
  AFont->SetStyle(ADialog->Font()->Style());
  return true;
}

} // namespace Korvane
