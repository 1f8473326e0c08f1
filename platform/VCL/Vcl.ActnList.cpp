#include "Vcl.ActnList.h"

#include <algorithm>

#include "Vcl.Forms.h"

#include "System.Published.h"

namespace Korvane {

KV_CLASS_IMPL(TBasicAction)
KV_CLASS_IMPL(TContainedAction)
KV_CLASS_IMPL(TCustomAction)
KV_CLASS_IMPL(TAction)
KV_CLASS_IMPL(TCustomActionList)
KV_CLASS_IMPL(TActionList)

namespace {

std::vector<TCustomActionList*>& Lists() {
  static std::vector<TCustomActionList*> lists;
  return lists;
}

int32_t GIdleHandler = 0;

// Whether the list's form (if any) shows.
bool ListShowing(TCustomActionList* AList) {
  for (TComponent* c = AList->Owner(); c; c = c->Owner())
    if (auto* form = dynamic_cast<TCustomForm*>(c)) return form->Showing();
  return true;
}

void UpdateOnIdle(bool&) {
  // A copy: OnUpdate may free lists.
  for (TCustomActionList* list : std::vector<TCustomActionList*>(Lists()))
    if (std::find(Lists().begin(), Lists().end(), list) != Lists().end() && ListShowing(list)) list->UpdateActions();
}

} // namespace

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TBasicAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

void TContainedAction::SetActionList(TCustomActionList* AValue) {
  if (FActionList == AValue) return;
  if (FActionList) std::erase(FActionList->FActions, this);
  FActionList = AValue;
  if (FActionList) FActionList->FActions.push_back(this);
}

int32_t TContainedAction::Index() const {
  if (!FActionList) return -1;
  auto& a = FActionList->FActions;
  return int32_t(std::find(a.begin(), a.end(), this) - a.begin());
}

void TCustomAction::SetChecked(bool AValue) {
  FChecked = AValue;
  if (!AValue || FGroupIndex <= 0 || !ActionList()) return;
  for (int32_t i = 0; i < ActionList()->ActionCount(); ++i)
    if (auto* other = dynamic_cast<TCustomAction*>(ActionList()->Actions(i));
        other && other != this && other->FGroupIndex == FGroupIndex)
      other->FChecked = false;
}

bool TCustomAction::Execute() {
  Update();
  if (!FEnabled) return false;
  if (FAutoCheck && !(FGroupIndex > 0 && FChecked)) SetChecked(!FChecked);
  return TBasicAction::Execute();
}

TCustomActionList::TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {
  Lists().push_back(this);
  if (GIdleHandler == 0) GIdleHandler = Application->AddIdleHandler(UpdateOnIdle);
  VCLDetail::RegisterShortCutHandler(this, [this](TShortCut S) { return IsShortCut(S); });
}

TCustomActionList::~TCustomActionList() {
  VCLDetail::UnregisterShortCutHandler(this);
  std::erase(Lists(), this);
  while (!FActions.empty()) FActions.back()->SetActionList(nullptr);
}

bool TCustomActionList::IsShortCut(TShortCut AShortCut) {
  if (AShortCut == 0) return false;
  for (TContainedAction* a : std::vector<TContainedAction*>(FActions)) {
    auto* action = dynamic_cast<TCustomAction*>(a);
    if (!action || action->ShortCut() != AShortCut) continue;
    action->Update();
    if (!action->Enabled() || !action->Visible()) return false;
    action->Execute();
    return true;
  }
  return false;
}

void TCustomActionList::UpdateActions() {
  for (TContainedAction* a : std::vector<TContainedAction*>(FActions)) a->Update();
}

} // namespace Korvane
