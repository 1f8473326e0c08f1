#include "WYPropertyPages.h"

#include <algorithm>

#include "System.SysUtils.h"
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
  OKButton->SetCaption("OK");
  OKButton->SetModalResult(mrOk);
  OKButton->SetDefault(true);
  CancelButton = Make<TButton>(this, ButtonPanel, 305 - 83, 8, 75, 25);
  CancelButton->SetCaption("Cancel");
  CancelButton->SetModalResult(mrCancel);
  CancelButton->SetCancel(true);
}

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

void TWYPropertyPageForm::EnableOK(bool AValue) {
  for (TComponent* owner = Owner(); owner; owner = owner->Owner())
    if (auto* form = dynamic_cast<THKCommonPropertiesForm*>(owner)) {
      form->OKButton->SetEnabled(AValue);
      return;
    }
}

// ---------------------------------------------------------------------------

TWYCollectionPageForm::TWYCollectionPageForm(TComponent* AOwner, const String& ACaption, TLockCollection* ACollection,
                                             int32_t AItemIndex)
    : TWYPropertyPageForm(AOwner), FCollection(ACollection) {
  SetCaption(ACaption);
  SetDesignedSize(297, 174);
  ItemsListBox = Make<TListBox>(this, this, 8, 8, 137, 158);
  ItemsListBox->OnClick = TNotifyEvent(this, &TWYCollectionPageForm::ListClick);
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
  Fill(AItemIndex);
}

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
  ListClick(this);
}

void TWYCollectionPageForm::ListClick(TObject*) {
  TWYOptionalDisplayCollectionItem* item = Selected();
  FUpdating = true;
  NameEdit->SetText(item ? item->Name() : String());
  VisibleCheckBox->SetChecked(item && item->Visible());
  NameEdit->SetEnabled(item != nullptr);
  VisibleCheckBox->SetEnabled(item != nullptr);
  DeleteButton->SetEnabled(item != nullptr);
  FUpdating = false;
}

void TWYCollectionPageForm::AddClick(TObject*) {
  if (!FCollection) return;
  {
    Ref<ILockSection> section = FCollection->Lock()->WriteLock();
    FCollection->Add();
  }
  Fill(FCollection->Count() - 1);
}

void TWYCollectionPageForm::DeleteClick(TObject*) {
  const int32_t index = ItemsListBox->ItemIndex();
  if (!Selected()) return;
  FCollection->Delete(index);
  Fill(index);
}

void TWYCollectionPageForm::NameExit(TObject*) {
  if (TWYOptionalDisplayCollectionItem* item = Selected()) {
    item->SetName(NameEdit->Text());
    ItemsListBox->Items()->SetStrings(ItemsListBox->ItemIndex(), item->DisplayName());
  }
}

void TWYCollectionPageForm::VisibleClick(TObject*) {
  if (FUpdating) return;
  if (TWYOptionalDisplayCollectionItem* item = Selected()) item->SetVisible(VisibleCheckBox->Checked());
}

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
  XVisibleCheckBox->OnClick = TNotifyEvent(this, &TWYWaterfallAxesForm::Changed);
  YVisibleCheckBox->OnClick = TNotifyEvent(this, &TWYWaterfallAxesForm::Changed);
  HistoryEdit->OnExit = TNotifyEvent(this, &TWYWaterfallAxesForm::Changed);
}

void TWYWaterfallAxesForm::Changed(TObject*) {
  if (FUpdating) return;
  FEngine->XAxis()->SetVisible(XVisibleCheckBox->Checked());
  FEngine->YAxis()->SetVisible(YVisibleCheckBox->Checked());
  const int32_t rows = StrToIntDef(HistoryEdit->Text(), int32_t(FEngine->HistoryLength()));
  if (rows >= 1) FEngine->XAxis()->SetRowLimit(uint32_t(rows));
}

// ---------------------------------------------------------------------------

TColor HKDisplayColorToColor(TColor AColor) { return TColor(uint32_t(AColor) & 0xFFFFFF); }
TColor HKColorToDisplayColor(TColor AColor) { return TColor(uint32_t(AColor) & 0xFFFFFF); }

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
