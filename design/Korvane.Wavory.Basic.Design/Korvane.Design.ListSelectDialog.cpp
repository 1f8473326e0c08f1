/*
 * Shows names in a list box, narrows them by a typed filter and hands back the one picked in a
 * modal run. The names are held twice: FLPListBoxItems has the full list, the list box has the
 * part on show, so an index into one need not fit the other. A change of the full list is copied
 * whole to the list box, while the filter handler rebuilds the shown part from the full list. The
 * editor, the items and FDefaultIndex have to be set before Execute; GetSelection then reads the
 * list box.
 */
#include "Korvane.Design.ListSelectDialog.h"

#include "Korvane.Design.EditorSupport.h"
#include "Korvane.Design.h"
#include "System.StrUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TKVListBoxItems)
KV_CLASS_IMPL(TKorvaneListSelectDialogForm)

void TKVListBoxItems::Changed() {
  TStringList::Changed();
  FOwner->ListBox->Items()->Assign(this);
}

TKorvaneListSelectDialogForm::TKorvaneListSelectDialogForm(TComponent* AOwner) : TForm(AOwner) {
  SetClientWidth(349);
  SetClientHeight(334);
  SetPosition(poOwnerFormCenter);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);

  FilterPanel = TPanel::Create(this);
  FilterPanel->SetParent(this);
  FilterPanel->SetAlign(alTop);
  FilterPanel->SetHeight(33);
  FilterPanel->SetBevelOuter(bvNone);
  FilterEdit = TEdit::Create(this);
  FilterEdit->SetParent(FilterPanel);
  FilterEdit->SetBounds(48, 6, 269, 21);
  FilterEdit->SetAnchors(TAnchors{akLeft, akTop, akRight});
  FilterEdit->OnChange = TNotifyEvent(this, &TKorvaneListSelectDialogForm::FilterEditChange);
  FilterLabel = TLabel::Create(this);
  FilterLabel->SetParent(FilterPanel);
  FilterLabel->SetBounds(8, 9, 32, 13);
  FilterLabel->SetAutoSize(true);
  FilterLabel->SetCaption("&Filter:");
  FilterLabel->SetFocusControl(FilterEdit);
  ClearButton = TSpeedButton::Create(this);
  ClearButton->SetParent(FilterPanel);
  ClearButton->SetBounds(322, 5, 23, 23);
  ClearButton->SetAnchors(TAnchors{akTop, akRight});
  ClearButton->SetFlat(true);
  // A flat button without a picture is invisible.
  EditorSupport::DrawGlyphRows(ClearButton->Glyph(), EditorSupport::CrossGlyphRows);
  ClearButton->SetHint("Clear");
  ClearButton->SetShowHint(true);
  ClearButton->SetEnabled(false);
  ClearButton->OnClick = TNotifyEvent(this, &TKorvaneListSelectDialogForm::ClearButtonClick);

  BottomPanel = TPanel::Create(this);
  BottomPanel->SetParent(this);
  BottomPanel->SetAlign(alBottom);
  BottomPanel->SetHeight(41);
  BottomPanel->SetBevelOuter(bvNone);
  ButtonsPanel = TPanel::Create(this);
  ButtonsPanel->SetParent(BottomPanel);
  ButtonsPanel->SetAlign(alRight);
  ButtonsPanel->SetWidth(185);
  ButtonsPanel->SetBevelOuter(bvNone);
  OKButton = TBitBtn::Create(this);
  OKButton->SetParent(ButtonsPanel);
  OKButton->SetBounds(8, 8, 75, 25);
  OKButton->SetKind(bkOK);
  CancelButton = TBitBtn::Create(this);
  CancelButton->SetParent(ButtonsPanel);
  CancelButton->SetBounds(96, 8, 75, 25);
  CancelButton->SetKind(bkCancel);

  ListBox = TListBox::Create(this);
  ListBox->SetParent(this);
  ListBox->SetAlign(alClient);
  ListBox->SetItemHeight(13);
  ListBox->SetColor(clWindow);
  ListBox->OnDblClick = TNotifyEvent(this, &TKorvaneListSelectDialogForm::ListBoxDblClick);

  // Made last, since its Changed writes into ListBox, which must exist by then.
  FLPListBoxItems = TKVListBoxItems::Create(this);
}

// The list keeps the form as a plain back pointer and is not a component the form owns, so it is
// freed by hand.
TKorvaneListSelectDialogForm::~TKorvaneListSelectDialogForm() { FLPListBoxItems->Free(); }

void TKorvaneListSelectDialogForm::SetCaller(const Ref<IPropertyEditorDropDownStringList>& ACaller) {
  FCaller = ACaller;
  // Cleared first, so the drawer of an earlier caller is not kept when the new caller is null or
  // does not draw.
  FListDraw = nullptr;
  if (FCaller && Supports<IPropertyEditorListDraw>(FCaller.Get(), FListDraw)) {
    // The handlers are in place before the style changes, because an owner-drawn list of variable
    // height asks for item heights as its items are added.
    ListBox->OnMeasureItem = TMeasureItemEvent(this, &TKorvaneListSelectDialogForm::MeasureItem);
    ListBox->OnDrawItem = TDrawItemEvent(this, &TKorvaneListSelectDialogForm::DrawItem);
    ListBox->SetStyle(lbOwnerDrawVariable);
  } else {
    ListBox->OnMeasureItem = nullptr;
    ListBox->OnDrawItem = TDrawItemEvent(this, &TKorvaneListSelectDialogForm::DefaultDrawItem);
    TOwnedObject<TBitmap> scratch(TBitmap::Create(1, 1));
    scratch->Canvas()->Font()->Assign(ListBox->Font());
    ListBox->SetItemHeight(scratch->Canvas()->TextHeight("Hg"));
    ListBox->SetStyle(lbOwnerDrawFixed);
  }
}

void TKorvaneListSelectDialogForm::SetLPListBoxItems(TStrings* AItems) { FLPListBoxItems->Assign(AItems); }

// The paint sets of the design paint objects' list: the normal and the selected one.
static Ref<IPaintObjectSet> ListPaintSet(const Ref<IPaintObjects>& AObjects, bool ASelected) {
  Ref<IItemObjectSet> list = AObjects ? AObjects->GetListSet() : nullptr;
  if (!list) return nullptr;
  return ASelected ? list->GetSelected() : list->GetNone();
}

void TKorvaneListSelectDialogForm::MeasureItem(TWinControl*, int32_t AIndex, int32_t& AHeight) {
  // Measured on a scratch surface: the list box has no canvas outside its drawing.
  CXImage scratch(TCXImage::Create(1, 1));
  TCXGraphics graphics(scratch);
  Ref<IPaintObjects> objects = GetDesignPaintObjects();
  // The height starts at the one the list proposes, so an editor that takes the larger value can
  // only raise it. TBooleanPropertyEditor does so: a proposed 13 and a text 14 high give 16, its
  // own minimum.
  TCXSize size{0, AHeight};
  FListDraw->ListGetSize(TValue::From(ListBox->Items()->Strings(AIndex)), graphics, objects,
                         ListPaintSet(objects, false), size);
  AHeight = size.Height;
}

void TKorvaneListSelectDialogForm::DrawItem(TWinControl*, int32_t AIndex, const TRect& ARect, TOwnerDrawState AState) {
  Ref<IPaintObjects> objects = GetDesignPaintObjects();
  const bool selected = AState.Contains(odSelected);
  FListDraw->ListDrawValue(TValue::From(ListBox->Items()->Strings(AIndex)), *ListBox->Canvas()->Graphics(), objects,
                           ListPaintSet(objects, selected), TCXRect{ARect.Left, ARect.Top, ARect.Width(), ARect.Height()},
                           selected);
}

void TKorvaneListSelectDialogForm::DefaultDrawItem(TWinControl*, int32_t AIndex, const TRect& ARect, TOwnerDrawState) {
  TCanvas* canvas = ListBox->Canvas();
  const String text = ListBox->Items()->Strings(AIndex);
  // Compared by text and not by index, because a filter moves names to other indexes. The style is
  // set for every item, since the canvas font is shared by the whole list.
  canvas->Font()->SetStyle(text == FDefaultText ? TFontStyles{fsBold} : TFontStyles{});
  canvas->TextRect(ARect, ARect.Left, ARect.Top, text);
}

void TKorvaneListSelectDialogForm::FilterEditChange(TObject*) {
  const String filter = LowerCase(FilterEdit->Text());
  ClearButton->SetEnabled(!filter.empty());
  // Read before the list is cleared, because clearing it drops the selection.
  const String before = GetSelection();
  TStrings* items = ListBox->Items();
  items->BeginUpdate();
  try {
    items->Clear();
    for (int32_t i = 0; i < FLPListBoxItems->Count(); ++i) {
      const String name = FLPListBoxItems->Strings(i);
      if (filter.empty() || ContainsStr(LowerCase(name), filter)) items->Add(name);
    }
  } catch (...) {
    // EndUpdate has to match BeginUpdate also when adding a name fails, else the list box would
    // stay locked against repainting.
    items->EndUpdate();
    throw;
  }
  items->EndUpdate();
  // The very name: the list's own search ignores case and would stop at a
  // name that differs in case only.
  int32_t kept = -1;
  for (int32_t i = 0; !before.empty() && kept < 0 && i < items->Count(); ++i)
    if (items->Strings(i) == before) kept = i;
  // With Alpha, Beta and Gamma listed and Beta selected, the filter "a" keeps Beta at index 1. The
  // filter "mm" leaves Gamma alone, which is then selected at index 0. A filter that matches
  // nothing gives -1.
  ListBox->SetItemIndex(kept >= 0 ? kept : items->Count() > 0 ? 0 : -1);
}

// Setting the text raises OnChange, so FilterEditChange refills the list and disables the button.
void TKorvaneListSelectDialogForm::ClearButtonClick(TObject*) { FilterEdit->SetText(""); }

void TKorvaneListSelectDialogForm::ListBoxDblClick(TObject*) {
  if (ListBox->ItemIndex() >= 0) SetModalResult(mrOk);
}

bool TKorvaneListSelectDialogForm::Execute(const String& ASelectionName) {
  TStrings* items = ListBox->Items();
  ListBox->SetItemIndex(items->Count() > 0 ? 0 : -1);
  // FDefaultIndex counts in the full list, not in the shown one. An index outside that list gives
  // an empty default text.
  FDefaultText = FDefaultIndex >= 0 && FDefaultIndex < FLPListBoxItems->Count() ? FLPListBoxItems->Strings(FDefaultIndex)
                                                                                 : String();
  if (!ASelectionName.empty()) {
    const String wanted = UpperCase(ASelectionName);
    for (int32_t i = 0; i < items->Count(); ++i)
      if (UpperCase(items->Strings(i)) == wanted) {
        ListBox->SetItemIndex(i);
        break;
      }
  }
  return ShowModal() == mrOk;
}

bool TKorvaneListSelectDialogForm::Execute(const String& ACaption, const String& ASelectionName) {
  SetCaption(ACaption);
  return Execute(ASelectionName);
}

String TKorvaneListSelectDialogForm::GetSelection() {
  const int32_t index = ListBox->ItemIndex();
  return index >= 0 && index < ListBox->Items()->Count() ? ListBox->Items()->Strings(index) : String();
}

} // namespace Korvane
