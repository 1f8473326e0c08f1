// Actions and action lists (GUI thread).
//
// Execute updates the action (OnUpdate), then, when it is enabled, toggles
// an auto-check action and runs OnExecute; it answers whether OnExecute ran.
// Checking an action of a group index above 0 unchecks the other actions of
// its list with that group index. While the application is idle (its idle
// handlers, Vcl.Forms) every action of a list owned by a showing form, or by
// no form, gets its OnUpdate. A key pressed in a form executes the enabled,
// visible action of a list the form owns whose short-cut it is (Vcl.Menus).
#pragma once

#include <vector>

#include "Vcl.Menus.h"

namespace Korvane {

class TCustomActionList;

class TBasicAction : public TComponent {
  KV_CLASS(TBasicAction, TComponent)
public:
  using TComponent::TComponent;
  virtual bool Execute();
  // Runs OnUpdate; true when there was one.
  virtual bool Update();
  TNotifyEvent OnExecute, OnUpdate;
};

class TContainedAction : public TBasicAction {
  KV_CLASS(TContainedAction, TBasicAction)
public:
  using TBasicAction::TBasicAction;
  ~TContainedAction() override;
  TCustomActionList* ActionList() const { return FActionList; }
  void SetActionList(TCustomActionList* AValue);
  String Category() const { return FCategory; }
  void SetCategory(const String& AValue) { FCategory = AValue; }
  int32_t Index() const;

private:
  TCustomActionList* FActionList = nullptr;
  String FCategory;
};

class TCustomAction : public TContainedAction {
  KV_CLASS(TCustomAction, TContainedAction)
public:
  using TContainedAction::TContainedAction;
  String Caption() const { return FCaption; }
  void SetCaption(const String& AValue) { FCaption = AValue; }
  String Hint() const { return FHint; }
  void SetHint(const String& AValue) { FHint = AValue; }
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut AValue) { FShortCut = AValue; }
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t AValue) { FImageIndex = AValue; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool AValue);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue) { FVisible = AValue; }
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool AValue) { FAutoCheck = AValue; }
  int32_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t AValue) { FGroupIndex = AValue; }
  bool Execute() override;

private:
  String FCaption, FHint;
  TShortCut FShortCut = 0;
  int32_t FImageIndex = -1, FGroupIndex = 0;
  bool FChecked = false, FEnabled = true, FVisible = true, FAutoCheck = false;
};

class TAction : public TCustomAction {
  KV_CLASS(TAction, TCustomAction)
public:
  using TCustomAction::TCustomAction;
};

class TCustomActionList : public TComponent {
  KV_CLASS(TCustomActionList, TComponent)
public:
  explicit TCustomActionList(TComponent* AOwner = nullptr);
  ~TCustomActionList() override;
  int32_t ActionCount() const { return int32_t(FActions.size()); }
  TContainedAction* Actions(int32_t AIndex) const { return FActions.at(size_t(AIndex)); }
  // Executes the enabled, visible action with the short-cut; true when one ran.
  bool IsShortCut(TShortCut AShortCut);
  // OnUpdate of every action.
  void UpdateActions();

private:
  friend class TContainedAction;
  std::vector<TContainedAction*> FActions;
};

class TActionList : public TCustomActionList {
  KV_CLASS(TActionList, TCustomActionList)
public:
  using TCustomActionList::TCustomActionList;
};

} // namespace Korvane
