/*
 * Keeps a check state and an enabled flag per item in two vectors beside the list's items, and
 * mirrors them into the Qt list widget while there is one. Grow fits the vectors to the item count
 * on demand, and ItemShifting moves their entries along with inserted and deleted items. Writes to
 * the widget run with FShowing raised; the user's toggles come back through itemChanged, which
 * ignores signals sent under that flag.
 */
#include "Vcl.CheckLst.h"

#include <QListWidget>

#include "System.Published.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TCheckListBox)

KV_PUBLISHED(TCheckListBox) {
  Published.Unit("Vcl.CheckLst")
      .Property("AllowGrayed", &TCheckListBox::AllowGrayed, &TCheckListBox::SetAllowGrayed).Default(false)
      .Property("OnClickCheck", &TCheckListBox::OnClickCheck);
}

namespace {

Qt::CheckState ToQt(TCheckBoxState S) {
  return S == cbChecked ? Qt::Checked : S == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked;
}

} // namespace

void TCheckListBox::Grow() const {
  const size_t n = size_t(Items()->Count());
  FStates.resize(n, cbUnchecked);
  FEnabled.resize(n, true);
}

void TCheckListBox::Check(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Items()->Count()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  Grow();
}

TCheckBoxState TCheckListBox::State(int32_t AIndex) const {
  Check(AIndex);
  return FStates[size_t(AIndex)];
}

void TCheckListBox::SetState(int32_t AIndex, TCheckBoxState AValue) {
  Check(AIndex);
  // Grey is stored as unchecked while AllowGrayed is off, the same rule SetAllowGrayed applies to
  // states already stored.
  if (AValue == cbGrayed && !FAllowGrayed) AValue = cbUnchecked;
  FStates[size_t(AIndex)] = AValue;
  // The state is kept even without a widget; ItemsShown copies it over later.
  if (auto* l = static_cast<QListWidget*>(Inner()); l && AIndex < l->count()) {
    FShowing = true;
    l->item(AIndex)->setCheckState(ToQt(AValue));
    FShowing = false;
  }
}

bool TCheckListBox::ItemEnabled(int32_t AIndex) const {
  Check(AIndex);
  return FEnabled[size_t(AIndex)];
}

void TCheckListBox::SetItemEnabled(int32_t AIndex, bool AValue) {
  Check(AIndex);
  FEnabled[size_t(AIndex)] = AValue;
  if (auto* l = static_cast<QListWidget*>(Inner())) ItemsShown(l);
}

void TCheckListBox::SetAllowGrayed(bool AValue) {
  FAllowGrayed = AValue;
  if (!AValue)
    for (auto& s : FStates)
      if (s == cbGrayed) s = cbUnchecked;
  if (auto* l = static_cast<QListWidget*>(Inner())) ItemsShown(l);
}

void TCheckListBox::CheckAll(TCheckBoxState AState, bool AAllowGrayed, bool AAllowDisabled) {
  Grow();
  for (int32_t i = 0; i < Items()->Count(); ++i) {
    if (!AAllowDisabled && !FEnabled[size_t(i)]) continue;
    // AAllowGrayed set to false skips items that are grey now; it does not restrict the state
    // being set.
    if (!AAllowGrayed && FStates[size_t(i)] == cbGrayed) continue;
    SetState(i, AState);
  }
}

void TCheckListBox::ItemShifting(int32_t AIndex, bool AInserted) {
  TListBox::ItemShifting(AIndex, AInserted);
  Grow(); // as the items stand before the change
  if (AInserted) {
    // With three items and an insert at 1, Grow leaves three entries and this makes four, so the
    // old entry 1 moves to 2 with its item.
    FStates.insert(FStates.begin() + AIndex, cbUnchecked);
    FEnabled.insert(FEnabled.begin() + AIndex, true);
    return;
  }
  FStates.erase(FStates.begin() + AIndex);
  FEnabled.erase(FEnabled.begin() + AIndex);
}

void TCheckListBox::ItemsShown(QListWidget* AList) {
  Grow();
  // Both setFlags and setCheckState can send itemChanged, which would otherwise be taken for a
  // user's click.
  FShowing = true;
  for (int32_t i = 0; i < AList->count(); ++i) {
    QListWidgetItem* it = AList->item(i);
    Qt::ItemFlags f = it->flags() | Qt::ItemIsUserCheckable;
    if (FAllowGrayed) f |= Qt::ItemIsUserTristate;
    else f &= ~Qt::ItemIsUserTristate;
    if (FEnabled[size_t(i)]) f |= Qt::ItemIsEnabled;
    else f &= ~Qt::ItemIsEnabled;
    it->setFlags(f);
    it->setCheckState(ToQt(FStates[size_t(i)]));
  }
  FShowing = false;
  // One connection per widget: the list widget is made anew with the window.
  if (!AList->property("kvChecks").toBool()) {
    // The mark lives on the widget, so a new widget gets its own connection, while a second pass
    // over the same one does not make OnClickCheck run twice.
    AList->setProperty("kvChecks", true);
    QObject::connect(AList, &QListWidget::itemChanged, AList, [this, AList](QListWidgetItem* AItem) {
      if (FShowing) return;
      const int32_t i = AList->row(AItem);
      if (i < 0 || i >= Items()->Count()) return;
      Grow();
      const Qt::CheckState s = AItem->checkState();
      const TCheckBoxState now = s == Qt::Checked ? cbChecked : s == Qt::PartiallyChecked ? cbGrayed : cbUnchecked;
      // itemChanged also comes for changes other than the check, such as the text; those end here.
      if (now == FStates[size_t(i)]) return;
      // Stored before OnClickCheck, so the handler reads the new state.
      FStates[size_t(i)] = now;
      // The item whose check the user toggles is the one chosen, as a click
      // on the item's box chooses it (Qt keeps the choice where it was).
      // (Space acts on the current row, which may be unchosen.)
      if (ItemIndex() != i) AList->setCurrentRow(i);
      if (OnClickCheck) OnClickCheck(this);
    });
  }
}

} // namespace Korvane
