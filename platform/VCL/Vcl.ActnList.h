// Actions and action lists (GUI thread).
//
// Execute updates the action (OnUpdate), then, when it is enabled, toggles
// an auto-check action and runs OnExecute; it answers whether OnExecute ran.
// Checking an action of a group index above 0 unchecks the other actions of
// its list with that group index. While the application is idle (its idle
// handlers, Vcl.Forms) every action of a list owned by a showing form, or by
// no form, gets its OnUpdate. A key pressed in a form executes the enabled,
// visible action of a list the form owns whose short-cut it is (Vcl.Menus);
// a hidden or disabled one with that short-cut leaves it to the next.
//
// Action links: a control given an action (TControl::SetAction) takes the
// action's caption, enabled state, hint and visibility at once, and its click
// runs the action (unless it has an OnClick of its own other than the
// action's OnExecute). Afterwards each change of one of the action's
// properties goes to every linked client before the action stores it, and a
// client takes it only while that property is still linked: while the
// client's value equals the action's (so a caption cleared on the client
// stays cleared when the action's caption changes, while its enabled state
// follows OnUpdate). Speed buttons also follow the checked state and group
// index, and show the action list's image of the action's image index
// (Vcl.Buttons). A freed action leaves its clients unlinked; a freed client
// leaves its action.
#pragma once

#include <algorithm>
#include <vector>

#include "Vcl.Menus.h"

namespace Korvane {

class TCustomActionList;
class TCustomAction;
class TBasicActionLink;
class TControl;
class TCustomImageList;

class TBasicAction : public TComponent {
  KV_CLASS(TBasicAction, TComponent)
public:
  using TComponent::TComponent;
  ~TBasicAction() override;
  virtual bool Execute();
  // Runs OnUpdate; true when there was one.
  virtual bool Update();
  TNotifyEvent OnExecute, OnUpdate;
  // After any change of the action's properties.
  TNotifyEvent OnChange;

  // The links of the action's clients (TBasicActionLink::SetAction keeps them).
  int32_t ClientCount() const { return int32_t(FClients.size()); }
  TBasicActionLink* Clients(int32_t AIndex) const { return FClients.at(size_t(AIndex)); }

protected:
  virtual void Change();
  // AProc for each client link as the list stands (a client may go meanwhile).
  template <class F> void ForEachClient(F&& AProc);

private:
  friend class TBasicActionLink;
  std::vector<TBasicActionLink*> FClients;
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
  void SetCaption(const String& AValue);
  String Hint() const { return FHint; }
  void SetHint(const String& AValue);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut AValue);
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t AValue);
  bool Checked() const { return FChecked; }
  void SetChecked(bool AValue);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue);
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool AValue) { FAutoCheck = AValue; }
  int32_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t AValue);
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
  // Executes the first enabled, visible action with the short-cut, passing
  // over the others; true when one ran.
  bool IsShortCut(TShortCut AShortCut);
  // OnUpdate of every action.
  void UpdateActions();
  // The images of the actions' image indexes (a freed list leaves none).
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* AValue);

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  friend class TContainedAction;
  std::vector<TContainedAction*> FActions;
  TCustomImageList* FImages = nullptr;
};

class TActionList : public TCustomActionList {
  KV_CLASS(TActionList, TCustomActionList)
public:
  using TCustomActionList::TCustomActionList;
};

// The tie between an action and one client (a control, say). Each change of
// the action's properties calls the matching setter before the action stores
// the new value; the setters of the derived links apply it to the client
// while the property is linked.
class TBasicActionLink : public TObject {
  KV_CLASS(TBasicActionLink, TObject)
public:
  explicit TBasicActionLink(TObject* AClient) : FClient(AClient) {}
  ~TBasicActionLink() override { SetAction(nullptr); }
  TObject* Client() const { return FClient; }
  TBasicAction* Action() const { return FAction; }
  void SetAction(TBasicAction* AValue);
  // Runs the action; false without one, or when it did not run.
  virtual bool Execute(TComponent* AComponent = nullptr);

  virtual bool IsCaptionLinked() { return false; }
  virtual bool IsCheckedLinked() { return false; }
  virtual bool IsEnabledLinked() { return false; }
  virtual bool IsGroupIndexLinked() { return false; }
  virtual bool IsHintLinked() { return false; }
  virtual bool IsImageIndexLinked() { return false; }
  virtual bool IsVisibleLinked() { return false; }
  virtual void SetCaption(const String&) {}
  virtual void SetChecked(bool) {}
  virtual void SetEnabled(bool) {}
  virtual void SetGroupIndex(int32_t) {}
  virtual void SetHint(const String&) {}
  virtual void SetImageIndex(int32_t) {}
  virtual void SetShortCut(TShortCut) {}
  virtual void SetVisible(bool) {}

private:
  friend class TBasicAction;
  TObject* FClient;
  TBasicAction* FAction = nullptr;
};

// A link to a TCustomAction: its properties can be linked at all.
class TActionLink : public TBasicActionLink {
  KV_CLASS(TActionLink, TBasicActionLink)
public:
  using TBasicActionLink::TBasicActionLink;
  bool IsCaptionLinked() override { return CustomAction(); }
  bool IsCheckedLinked() override { return CustomAction(); }
  bool IsEnabledLinked() override { return CustomAction(); }
  bool IsGroupIndexLinked() override { return CustomAction(); }
  bool IsHintLinked() override { return CustomAction(); }
  bool IsImageIndexLinked() override { return CustomAction(); }
  bool IsVisibleLinked() override { return CustomAction(); }

protected:
  // The action as a TCustomAction, or nil.
  TCustomAction* CustomAction() const;
};

// A control's link: caption, enabled state, hint and visibility, each while
// the control's value still equals the action's.
class TControlActionLink : public TActionLink {
  KV_CLASS(TControlActionLink, TActionLink)
public:
  explicit TControlActionLink(TControl* AClient);
  bool IsCaptionLinked() override;
  bool IsEnabledLinked() override;
  bool IsHintLinked() override;
  bool IsVisibleLinked() override;
  void SetCaption(const String& AValue) override;
  void SetEnabled(bool AValue) override;
  void SetHint(const String& AValue) override;
  void SetVisible(bool AValue) override;

protected:
  TControl* FControl;
};

template <class F> void TBasicAction::ForEachClient(F&& AProc) {
  for (TBasicActionLink* link : std::vector<TBasicActionLink*>(FClients))
    if (std::find(FClients.begin(), FClients.end(), link) != FClients.end()) AProc(link);
}

} // namespace Korvane
