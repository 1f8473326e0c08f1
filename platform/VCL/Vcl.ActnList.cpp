/*
 * Carries an action's state out to the controls that mirror it, and brings idle time and key
 * presses back to the action. A property setter offers the new value to the action's links, stores
 * it, then raises Change; a control link applies it only while control and action still agree.
 * Lists enter themselves in one shared vector, which the idle handler walks to run OnUpdate, and
 * they answer short-cuts by executing a matching action. Actions, links and lists hold raw
 * pointers to each other, so their destructors detach the other side.
 */
#include "Vcl.ActnList.h"

#include <algorithm>

#include "Vcl.Forms.h"
#include "Vcl.ImgList.h"

#include "System.Published.h"

namespace Korvane {

KV_CLASS_IMPL(TBasicAction)
KV_CLASS_IMPL(TContainedAction)
KV_CLASS_IMPL(TCustomAction)
KV_CLASS_IMPL(TAction)
KV_CLASS_IMPL(TCustomActionList)
KV_CLASS_IMPL(TActionList)
KV_CLASS_IMPL(TBasicActionLink)
KV_CLASS_IMPL(TActionLink)
KV_CLASS_IMPL(TControlActionLink)

KV_PUBLISHED(TContainedAction) {
  Published.Unit("System.Actions")
      .Property("Category", &TContainedAction::Category, &TContainedAction::SetCategory).Default(String());
}

KV_PUBLISHED(TCustomAction) {
  // The defaults repeat the initial values of the fields in the class, such as -1 for ImageIndex
  // and true for Enabled and Visible, so change both together.
  Published.Unit("Vcl.ActnList")
      .Property("AutoCheck", &TCustomAction::AutoCheck, &TCustomAction::SetAutoCheck).Default(false)
      .Property("Caption", &TCustomAction::Caption, &TCustomAction::SetCaption).Default(String())
      .Property("Checked", &TCustomAction::Checked, &TCustomAction::SetChecked).Default(false)
      .Property("Enabled", &TCustomAction::Enabled, &TCustomAction::SetEnabled).Default(true)
      .Property("GroupIndex", &TCustomAction::GroupIndex, &TCustomAction::SetGroupIndex).Default(0)
      .Property("Hint", &TCustomAction::Hint, &TCustomAction::SetHint).Default(String())
      .Property("ImageIndex", &TCustomAction::ImageIndex, &TCustomAction::SetImageIndex).Default(-1)
      .Property("ShortCut", &TCustomAction::ShortCut, &TCustomAction::SetShortCut).Default(TShortCut(0))
      .Property("Visible", &TCustomAction::Visible, &TCustomAction::SetVisible).Default(true)
      .Property("OnExecute", &TCustomAction::OnExecute)
      .Property("OnUpdate", &TCustomAction::OnUpdate);
}

KV_PUBLISHED(TCustomActionList) {
  Published.Unit("Vcl.ActnList")
      .Property("Images", &TCustomActionList::Images, &TCustomActionList::SetImages);
}

namespace {

std::vector<TCustomActionList*>& Lists() {
  static std::vector<TCustomActionList*> lists;
  return lists;
}

// Stays 0 until the first list is constructed. That one handler then serves every list through
// Lists(), and does nothing while the vector is empty.
int32_t GIdleHandler = 0;

// Whether the list's form (if any) shows.
bool ListShowing(TCustomActionList* AList) {
  // Walks up the owners, so a list nested in another component still finds its form; the nearest
  // form decides.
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

// Clears FAction directly, because SetAction(nullptr) would erase from FClients while this loop
// iterates over it.
TBasicAction::~TBasicAction() {
  // The clients keep their links, without an action.
  for (TBasicActionLink* link : FClients) link->FAction = nullptr;
  FClients.clear();
}

void TBasicAction::Change() {
  if (OnChange) OnChange(this);
}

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
  // Setting the same list again keeps the action's position and avoids a second entry; moving to
  // another list appends at its end.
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

// Each setter hands the new value to the clients first: a link compares the
// client's value with the action's old one.
void TCustomAction::SetCaption(const String& AValue) {
  if (AValue == FCaption) return;
  ForEachClient([&](TBasicActionLink* L) { L->SetCaption(AValue); });
  FCaption = AValue;
  Change();
}

void TCustomAction::SetHint(const String& AValue) {
  if (AValue == FHint) return;
  ForEachClient([&](TBasicActionLink* L) { L->SetHint(AValue); });
  FHint = AValue;
  Change();
}

void TCustomAction::SetShortCut(TShortCut AValue) {
  if (AValue == FShortCut) return;
  ForEachClient([&](TBasicActionLink* L) { L->SetShortCut(AValue); });
  FShortCut = AValue;
  Change();
}

void TCustomAction::SetImageIndex(int32_t AValue) {
  if (AValue == FImageIndex) return;
  ForEachClient([&](TBasicActionLink* L) { L->SetImageIndex(AValue); });
  FImageIndex = AValue;
  Change();
}

void TCustomAction::SetEnabled(bool AValue) {
  if (AValue == FEnabled) return;
  ForEachClient([&](TBasicActionLink* L) { L->SetEnabled(AValue); });
  FEnabled = AValue;
  Change();
}

void TCustomAction::SetVisible(bool AValue) {
  if (AValue == FVisible) return;
  ForEachClient([&](TBasicActionLink* L) { L->SetVisible(AValue); });
  FVisible = AValue;
  Change();
}

void TCustomAction::SetGroupIndex(int32_t AValue) {
  if (AValue == FGroupIndex) return;
  ForEachClient([&](TBasicActionLink* L) { L->SetGroupIndex(AValue); });
  FGroupIndex = AValue;
  Change();
}

void TCustomAction::SetChecked(bool AValue) {
  if (AValue == FChecked) return;
  ForEachClient([&](TBasicActionLink* L) { L->SetChecked(AValue); });
  FChecked = AValue;
  // FChecked is already stored here, and the nested calls pass false, so they skip this block and
  // the recursion ends one level down. With A and B in group 1 and B checked, checking A stores A,
  // unchecks B and raises B's Change, then raises A's Change once the group has settled.
  if (AValue && FGroupIndex > 0 && ActionList())
    for (int32_t i = 0; i < ActionList()->ActionCount(); ++i)
      if (auto* other = dynamic_cast<TCustomAction*>(ActionList()->Actions(i));
          other && other != this && other->FGroupIndex == FGroupIndex)
        other->SetChecked(false);
  Change();
}

bool TCustomAction::Execute() {
  // Comes first because OnUpdate may change FEnabled, which the next line tests.
  Update();
  if (!FEnabled) return false;
  // A checked action in a group stays checked when executed again, like a radio button; with group
  // index 0 it toggles off.
  if (FAutoCheck && !(FGroupIndex > 0 && FChecked)) SetChecked(!FChecked);
  // Without an OnExecute the result is false, even though the check state may just have changed.
  return TBasicAction::Execute();
}

TCustomActionList::TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {
  Lists().push_back(this);
  if (GIdleHandler == 0) GIdleHandler = Application->AddIdleHandler(UpdateOnIdle);
  VCLDetail::RegisterShortCutHandler(this, [this](TShortCut S) { return IsShortCut(S); });
}

// The short-cut handler captures this and the idle handler reads Lists(), so both entries must go
// before the list does. The actions outlive the list: each SetActionList(nullptr) erases its own
// entry from FActions, which is what ends the loop.
TCustomActionList::~TCustomActionList() {
  SetImages(nullptr);
  VCLDetail::UnregisterShortCutHandler(this);
  std::erase(Lists(), this);
  while (!FActions.empty()) FActions.back()->SetActionList(nullptr);
}

bool TCustomActionList::IsShortCut(TShortCut AShortCut) {
  // 0 is the value of an action with no short-cut; without this test such an action would match.
  if (AShortCut == 0) return false;
  for (TContainedAction* a : std::vector<TContainedAction*>(FActions)) {
    auto* action = dynamic_cast<TCustomAction*>(a);
    if (!action || action->ShortCut() != AShortCut) continue;
    // Refreshes Enabled and Visible before they are tested, since the last idle pass may be out of
    // date. Execute then runs OnUpdate a second time.
    action->Update();
    // A hidden or disabled action leaves the short-cut to a later one.
    if (!action->Enabled() || !action->Visible()) continue;
    action->Execute();
    return true;
  }
  return false;
}

void TCustomActionList::UpdateActions() {
  for (TContainedAction* a : std::vector<TContainedAction*>(FActions)) a->Update();
}

void TCustomActionList::SetImages(TCustomImageList* AValue) {
  if (AValue == FImages) return;
  // Drops the request on the old image list before asking the new one, whose removal reaches
  // Notification and clears FImages.
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = AValue;
  if (FImages) FImages->FreeNotification(this);
}

void TCustomActionList::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == FImages) FImages = nullptr;
}

// ---------------------------------------------------------------------------
// Action links.

void TBasicActionLink::SetAction(TBasicAction* AValue) {
  // Only moves the registration between the two actions' client vectors; no property value is
  // copied to the client here.
  if (AValue == FAction) return;
  if (FAction) std::erase(FAction->FClients, this);
  FAction = AValue;
  if (FAction) FAction->FClients.push_back(this);
}

bool TBasicActionLink::Execute(TComponent*) { return FAction && FAction->Execute(); }

// Null both when there is no action and when it is not a TCustomAction, so the linked tests need
// just one check.
TCustomAction* TActionLink::CustomAction() const { return dynamic_cast<TCustomAction*>(Action()); }

TControlActionLink::TControlActionLink(TControl* AClient) : TActionLink(AClient), FControl(AClient) {}

bool TControlActionLink::IsCaptionLinked() {
  TCustomAction* a = CustomAction();
  return a && FControl->Caption() == a->Caption();
}

bool TControlActionLink::IsEnabledLinked() {
  TCustomAction* a = CustomAction();
  return a && FControl->Enabled() == a->Enabled();
}

bool TControlActionLink::IsHintLinked() {
  TCustomAction* a = CustomAction();
  return a && FControl->Hint() == a->Hint();
}

bool TControlActionLink::IsVisibleLinked() {
  TCustomAction* a = CustomAction();
  return a && FControl->Visible() == a->Visible();
}

void TControlActionLink::SetCaption(const String& AValue) {
  // The action still holds its old caption here. If both say Open and the action changes to Save,
  // the test compares Open with Open and the control follows; had the action stored Save first,
  // the test would fail.
  if (IsCaptionLinked()) FControl->SetCaption(AValue);
}

void TControlActionLink::SetEnabled(bool AValue) {
  // A boolean link can restore itself. If the control is disabled while the action is enabled,
  // disabling the action skips the control but makes the two equal again, so the next enabling
  // reaches it.
  if (IsEnabledLinked()) FControl->SetEnabled(AValue);
}

void TControlActionLink::SetHint(const String& AValue) {
  if (IsHintLinked()) FControl->SetHint(AValue);
}

void TControlActionLink::SetVisible(bool AValue) {
  if (IsVisibleLinked()) FControl->SetVisible(AValue);
}

} // namespace Korvane
