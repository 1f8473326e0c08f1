// Short-cuts: a key code plus scShift 0x2000, scCtrl 0x4000 and scAlt 0x8000
// (Ctrl+Q = 0x4051), and their texts in the platform's form ("Ctrl+Q",
// "Shift+Del", "Alt+F4", "Enter"). TextToShortCut reads the modifiers in any
// order and case, "^" standing for "Ctrl+", and answers 0 for unknown text.
//
// Menus (GUI thread). A TMenuItem holds its sub-items ("-" as caption: a
// separator); an item linked to an action (SetAction) shows the action's
// caption (unless a caption is set on the item after the link: that one
// stays), hint, short-cut, checked and enabled state and runs the action
// when clicked. Click toggles an auto-check item (a radio item is only ever
// checked by it); checking a radio item unchecks the radio items of the same
// group index under the same parent. A key pressed in a form runs the first
// enabled, visible item (or action, Vcl.ActnList) of a menu or action list
// the form owns whose short-cut it is (an item hidden or disabled, itself
// or through a parent, passes it on to the next), and goes no further; short-cuts
// read as they stand at the key press, so one removed (set to 0) and set
// again works at once. TPopupMenu::Popup calls OnPopup, then shows the
// items at a screen point without waiting (a Qt menu); a control given a
// popup menu (SetPopupMenu) pops it up at the pointer on a right click
// (after the control's own mouse messages), with the control as the menu's
// PopupComponent. An item's click (and its action's execution) runs once Qt
// has left the menu, so its handler may free the menu, its control or its
// form, and only while the item is still enabled and visible with its
// parents (the program may disable or hide it while its menu is open); an
// exception raised by a click or by a short-cut's handler goes to
// the application's error display (Application->HandleException), as one
// of a control's message does, and the program goes on; a shown menu that is freed goes from the screen at once and is
// deleted when Qt has left it. A menu's Images give its items their icons by ImageIndex
// (an action-linked item: the action's), as the items stand when the menu
// is built; a freed image list leaves the menu without images.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "System.Classes.h"
#include "System.Types.h"

namespace Korvane {

using TShortCut = uint16_t;
KV_TYPE_ALIAS(TShortCut)
enum : TShortCut { scNone = 0, scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scCommand = 0x1000 };

TShortCut ShortCut(uint16_t AKey, TShiftState AShift);
void ShortCutToKey(TShortCut AShortCut, uint16_t& AKey, TShiftState& AShift);
String ShortCutToText(TShortCut AShortCut);
TShortCut TextToShortCut(const String& AText);

class TControl;
class TBasicAction;
class TMenu;
class TCustomImageList;

class TMenuItem : public TComponent {
  KV_CLASS(TMenuItem, TComponent)
public:
  explicit TMenuItem(TComponent* AOwner = nullptr);
  ~TMenuItem() override;

  String Caption() const;
  void SetCaption(const String& AValue);
  String Hint() const;
  void SetHint(const String& AValue) { FHint = AValue; }
  TShortCut ShortCut() const;
  void SetShortCut(TShortCut AValue) { FShortCut = AValue; }
  bool Checked() const;
  void SetChecked(bool AValue);
  bool Enabled() const;
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  bool Visible() const;
  void SetVisible(bool AValue) { FVisible = AValue; }
  int32_t ImageIndex() const;
  void SetImageIndex(int32_t AValue) { FImageIndex = AValue; }
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool AValue) { FAutoCheck = AValue; }
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool AValue) { FRadioItem = AValue; }
  uint8_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(uint8_t AValue) { FGroupIndex = AValue; }
  TBasicAction* Action() const { return FAction; }
  void SetAction(TBasicAction* AValue);
  bool IsLine() const { return FCaption == "-"; }

  int32_t Count() const { return int32_t(FItems.size()); }
  TMenuItem* Items(int32_t AIndex) const;
  TMenuItem* Parent() const { return FParent; }
  // The sub-items take AItem over (it leaves any other parent).
  void Add(TMenuItem* AItem);
  void Insert(int32_t AIndex, TMenuItem* AItem);
  // Removes and frees the sub-item at AIndex.
  void Delete(int32_t AIndex);
  // Removes without freeing.
  void Remove(TMenuItem* AItem);
  int32_t IndexOf(const TMenuItem* AItem) const;
  void Clear();
  // The sub-item with the caption ("&" ignored), or nil.
  TMenuItem* Find(const String& ACaption) const;
  // The menu the item is part of, or nil.
  TMenu* GetParentMenu() const;
  // The parent item, or the menu for one of its top items: a stored form
  // keeps items nested in their parent and gives them back through
  // SetParentComponent (a menu or an item; it adds the item at the end).
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* AValue) override;
  // The sub-items owned by ARoot, in menu order.
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;

  virtual void Click();
  TNotifyEvent OnClick;

  // Layer use: the number that names the live item.
  uint64_t ItemID() const { return FItemID; }

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  friend class TMenu;
  String FCaption, FHint;
  // A caption set while an action is linked: shown instead of the action's.
  bool FOwnCaption = false;
  TShortCut FShortCut = 0;
  bool FChecked = false, FEnabled = true, FVisible = true, FAutoCheck = false, FRadioItem = false;
  uint8_t FGroupIndex = 0;
  int32_t FImageIndex = -1;
  TBasicAction* FAction = nullptr;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;
  std::vector<TMenuItem*> FItems;
  uint64_t FItemID;
};

class TMenu : public TComponent {
  KV_CLASS(TMenu, TComponent)
public:
  explicit TMenu(TComponent* AOwner = nullptr);
  ~TMenu() override;
  TMenuItem* Items() const { return FItems; }
  // Runs the first enabled, visible item (its parents too) with the
  // short-cut, passing over the others; true when one ran.
  bool IsShortCut(TShortCut AShortCut);
  // The item with the short-cut, or nil.
  TMenuItem* FindItemByShortCut(TShortCut AShortCut) const;
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* AValue);
  // The top items owned by ARoot, in menu order.
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  TMenuItem* FItems;
  TCustomImageList* FImages = nullptr;
};

class TMainMenu : public TMenu {
  KV_CLASS(TMainMenu, TMenu)
public:
  using TMenu::TMenu;
};

class TPopupMenu : public TMenu {
  KV_CLASS(TPopupMenu, TMenu)
public:
  using TMenu::TMenu;
  ~TPopupMenu() override;
  // Shows the menu at the screen point; returns at once.
  virtual void Popup(int32_t X, int32_t Y);
  TPoint PopupPoint() const { return FPopupPoint; }
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* AValue) { FPopupComponent = AValue; }
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool AValue) { FAutoPopup = AValue; }
  TNotifyEvent OnPopup;
  // Layer use: the Qt menu shown now (a QMenu*), or nil.
  void* PopupWidget() const;

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  TPoint FPopupPoint;
  TComponent* FPopupComponent = nullptr;
  bool FAutoPopup = true;
  void* FShown = nullptr;
};

// The popup menu a control shows on a right click (nil: none).
void SetPopupMenu(TControl* AControl, TPopupMenu* AMenu);
TPopupMenu* GetPopupMenu(const TControl* AControl);

namespace VCLDetail {
// Menus and action lists hand their short-cut test to the key router; the
// router asks the handlers whose component belongs to the form a key is
// pressed in, in registration order.
void RegisterShortCutHandler(TComponent* AComponent, std::function<bool(TShortCut)> AHandler);
void UnregisterShortCutHandler(TComponent* AComponent);
} // namespace VCLDetail

} // namespace Korvane
