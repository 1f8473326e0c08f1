// The check list box: a list box [QListWidget] with a check box per item.
//
// Checked and State (unchecked, checked, greyed; greyed only with
// AllowGrayed) are kept per item and survive a new window; an item
// inserted or deleted (Insert, Delete) moves the states after it along,
// other changes of Items keep the states of the indexes that remain; new
// items start unchecked. ItemEnabled false greys an item and keeps the user from
// toggling it. A toggle by the user (click on the box, Space) chooses its
// item (ItemIndex) and then runs OnClickCheck; a change by the program does not.
#pragma once

#include "Vcl.StdCtrls.h"

namespace Korvane {

enum TCheckBoxState : uint8_t { cbUnchecked, cbChecked, cbGrayed };

class TCheckListBox : public TListBox {
  KV_CLASS(TCheckListBox, TListBox)
public:
  using TListBox::TListBox;
  bool Checked(int32_t AIndex) const { return State(AIndex) == cbChecked; }
  void SetChecked(int32_t AIndex, bool AValue) { SetState(AIndex, AValue ? cbChecked : cbUnchecked); }
  TCheckBoxState State(int32_t AIndex) const;
  void SetState(int32_t AIndex, TCheckBoxState AValue);
  bool ItemEnabled(int32_t AIndex) const;
  void SetItemEnabled(int32_t AIndex, bool AValue);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool AValue);
  void CheckAll(TCheckBoxState AState, bool AAllowGrayed = true, bool AAllowDisabled = true);
  TNotifyEvent OnClickCheck;

protected:
  void ItemsShown(QListWidget* AList) override;
  void ItemShifting(int32_t AIndex, bool AInserted) override;

private:
  void Check(int32_t AIndex) const;
  void Grow() const;
  mutable std::vector<TCheckBoxState> FStates;
  mutable std::vector<bool> FEnabled;
  bool FAllowGrayed = false;
  bool FShowing = false;
};

} // namespace Korvane
