// The 16 x 16 buttons of the grid's active row and the drop-downs they open.
//
// - Value-column buttons come from the button registry (one per interface
//   the row's editor answers): the list button (priority 100; shown unless
//   the editor says no list is available), the categorized list button (the
//   values' texts, flat), the dialog button (200; unless the editor says no
//   dialog is available) and the hosted drop-down button (0). The binding
//   button stands on every bindable row, the reset button on a row whose
//   editor has a default (shown while the value differs from it).
// - A press on any button first closes every other button's drop-down. A
//   press on a drop-down button with its drop-down open closes it unchanged.
// - A list is a window of its own that never takes the focus: the button
//   keeps it and hands the keys on (Up, Down, Page Up/Down, Home, End, the
//   letters). Enter accepts, Esc and Alt+Up close it unchanged, Alt+Down
//   does nothing while it is open. A release inside the list accepts, a
//   press anywhere outside closes it unchanged. Lists are 1 to 8 rows plus 2
//   pixels high, as wide as the value column plus 1 (widened to the widest
//   text plus 4, cut to the grid's width) and open under the row, above it
//   when they would pass the screen's bottom. Typed letters select the first
//   value starting with them; after 2000 ms the typing starts afresh. Every
//   list window is used once and replaced when it closes.
// - A hosted drop-down (an editor's own control, a calendar) is a window
//   that never takes the focus either: the button keeps it and hands every
//   key on to the control (a hosted Qt widget gets them as Qt's own keys);
//   the editor's control answers Enter and Esc by closing it.
// - A list writes through the in-place edit (its text and Enter), so a
//   failure is reported as for typing. The default value is drawn bold
//   unless the editor draws its items.
// - Binding list: "(None)" and the available bindings, each with its pin
//   kind's picture; choosing the kind already bound changes nothing. When a
//   binding to replace has a connected pin, "Do you want to delete the
//   connected pin and lose the connections?" is asked; No cancels the whole
//   change (the old binding stays, the new one is not added).
//
// Main thread only.
#pragma once

#include "Inspector.NodesHost.h"
#include "Vcl.Forms.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

class TBasicButton : public TCustomControl {
  KV_CLASS(TBasicButton, TCustomControl)
public:
  explicit TBasicButton(TWinControl* AOwner);
  bool Pressed() const noexcept { return FPressed; }
  bool MouseIn() const noexcept { return FMouseIn; }

protected:
  virtual void IntMouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  virtual void ButtonDown(TPoint APoint);
  virtual void IntMouseMove(TPoint) {}
  virtual void ButtonClick() {}
  void Paint() override {}
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void CMCancelMode(TMessage& M) override;
  void CMMouseEnter(TMessage& M) override;
  void CMMouseLeave(TMessage& M) override;
  void WMEraseBkgnd(TMessage&) override {}
  void SetPressed(bool AValue);

  bool FPressed = false;
  bool FTracking = false;
  bool FMouseIn = false;
};

class TInplaceButton : public TBasicButton {
  KV_CLASS(TInplaceButton, TBasicButton)
public:
  using KV_Constructors = TConstructors<TArgs<TInspectorNodesHost*, Ref<IInspectorNode>, Ref<IMemberEditor>>>;
  TInplaceButton(TInspectorNodesHost* AOwner, Ref<IInspectorNode> ANode, Ref<IMemberEditor> AEditor);
  ~TInplaceButton() override;

  virtual void DoDropDownKeys(uint16_t& AKey, TShiftState AShift) { (void)AKey, (void)AShift; }
  virtual void OtherButtonClick() {}
  // Opens the drop-down (AFromDownKey: asked by Alt+Down); true when it did.
  virtual bool DropDown(bool AFromDownKey) { (void)AFromDownKey; return false; }
  virtual void DispatchKeyDown(uint16_t& AKey, TShiftState AShift) { (void)AKey, (void)AShift; }
  virtual void DispatchChar(char16_t& AKey) { (void)AKey; }
  virtual int32_t GetPriority() { return 0; }
  virtual bool GetVisible() { return true; }
  const Ref<IInspectorNode>& Node() const noexcept { return FNode; }

  void KeyDown(uint16_t& AKey, TShiftState AShift) override;
  void KeyPress(char16_t& AKey) override;

protected:
  void IntMouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void WMGetDlgCode(TMessage& M) override;
  // Clears the button in the table's colour and draws the picture at (0, 0).
  void PaintPicture(const CXBitmap& APicture, TColor ABackground);

  TInspectorNodesHost* FInspector;
  Ref<IInspectorNode> FNode;
};

class TResetButton : public TInplaceButton {
  KV_CLASS(TResetButton, TInplaceButton)
public:
  TResetButton(TInspectorNodesHost* AOwner, Ref<IInspectorNode> ANode, Ref<IMemberEditor> AEditor);

protected:
  void Paint() override;
  void ButtonClick() override;

private:
  Ref<IPinButtonObjectSet> FPinObjectSet;
};

class TInplaceDialogButton : public TInplaceButton {
  KV_CLASS(TInplaceDialogButton, TInplaceButton)
public:
  TInplaceDialogButton(TInspectorNodesHost* AOwner, Ref<IInspectorNode> ANode, Ref<IMemberEditor> AEditor);
  int32_t GetPriority() override { return 200; }
  bool GetVisible() override;

protected:
  void Paint() override;
  void ButtonClick() override;

private:
  Ref<IPropertyEditorDialog> FEditor;
};

class TBasicInplaceDropDownButton : public TInplaceButton {
  KV_CLASS(TBasicInplaceDropDownButton, TInplaceButton)
public:
  using TInplaceButton::TInplaceButton;
  virtual void CloseUp(bool AAccept) { (void)AAccept; }
  virtual bool GetDropDownVisible() { return false; }
  void OtherButtonClick() override;

protected:
  void ButtonDown(TPoint APoint) override;
  void WMKillFocus(TMessage& M) override;
  // Puts the drop-down's top right at the value rectangle's bottom right (above the row near the screen's bottom).
  TPoint DropDownPlace(const TCXRect& AUnder, int32_t AWidth, int32_t AHeight);
  void PaintDropDown();
};

class TBasicInplaceListButton;

// A value list: a list box in a window of its own that never takes the focus.
class TBasicInplacePopupList : public TListBox {
  KV_CLASS(TBasicInplacePopupList, TListBox)
public:
  TBasicInplacePopupList(TBasicInplaceListButton* AOwner, TForm* AWindow);
  TForm* Window() const noexcept { return FWindow; }
  // The keys the button hands on.
  virtual void ListKeyDown(uint16_t& AKey, TShiftState AShift);
  virtual void ListChar(char16_t& AKey) { (void)AKey; }

protected:
  TBasicInplaceListButton* FButton;
  TForm* FWindow;
};

class TPrpoertyInplacePopupList : public TBasicInplacePopupList {
  KV_CLASS(TPrpoertyInplacePopupList, TBasicInplacePopupList)
public:
  using TBasicInplacePopupList::TBasicInplacePopupList;
  void ListKeyDown(uint16_t& AKey, TShiftState AShift) override;
  // Type-ahead: a character from 32 to 255 joins the search text (UTF-8, at
  // most 32 characters; a new one after two seconds), and the first value
  // that starts with it, ignoring case, is selected.
  void ListChar(char16_t& AKey) override;
  const String& SearchText() const noexcept { return FSearchText; }
  // The clock of the type-ahead (milliseconds); tests set their own.
  static std::function<int64_t()>& Ticks();

private:
  String FSearchText;
  int64_t FLastTick = 0;
};

class TBasicInplaceListButton : public TBasicInplaceDropDownButton {
  KV_CLASS(TBasicInplaceListButton, TBasicInplaceDropDownButton)
public:
  TBasicInplaceListButton(TInspectorNodesHost* AOwner, Ref<IInspectorNode> ANode, Ref<IMemberEditor> AEditor);
  ~TBasicInplaceListButton() override;
  void DoDropDownKeys(uint16_t& AKey, TShiftState AShift) override;
  void DispatchKeyDown(uint16_t& AKey, TShiftState AShift) override;
  void DispatchChar(char16_t& AKey) override;
  bool GetDropDownVisible() override { return FListVisible; }
  TBasicInplacePopupList* ActiveList() const noexcept { return FActiveList; }
  void ListMouseUp(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);

protected:
  // Replaces the list by a fresh one (a type-ahead list unless APlain).
  void NewList(bool APlain = false);
  // Sizes, places and shows the list under (or above) AUnder, AUnder.Width + 1 wide at least.
  void ShowList(const TCXRect& AUnder);
  // Closes the list window; the selected text and tag (nil when none is selected).
  bool TakeSelection(String& AText, TObject*& ATag);
  // The edit: Escape, and when accepting the text and Enter.
  void WriteThroughEdit(bool AAccept, const String& AText);
  void PressOutside(TObject* ASender);

  TBasicInplacePopupList* FActiveList = nullptr;
  bool FListVisible = false;
};

class TPrpoertyInplaceListButton : public TBasicInplaceListButton {
  KV_CLASS(TPrpoertyInplaceListButton, TBasicInplaceListButton)
public:
  TPrpoertyInplaceListButton(TInspectorNodesHost* AOwner, Ref<IInspectorNode> ANode, Ref<IMemberEditor> AEditor);
  bool DropDown(bool AFromDownKey) override;
  void CloseUp(bool AAccept) override;
  int32_t GetPriority() override { return 100; }
  bool GetVisible() override;
  int32_t DefaultIndex() const noexcept { return FDefaultIndex; }

protected:
  void Paint() override { PaintDropDown(); }
  virtual std::vector<String> Values();
  void MeasureHeight(TWinControl* AControl, int32_t AIndex, int32_t& AHeight);
  void DrawItem(TWinControl* AControl, int32_t AIndex, const TRect& ARect, TOwnerDrawState AState);
  void DefaultDrawItem(TWinControl* AControl, int32_t AIndex, const TRect& ARect, TOwnerDrawState AState);

  Ref<IMemberEditor> FMemberEditor;
  int32_t FDefaultIndex = -1;
};

class TPrpoertyInplaceCategorizedListButton : public TPrpoertyInplaceListButton {
  KV_CLASS(TPrpoertyInplaceCategorizedListButton, TPrpoertyInplaceListButton)
public:
  using TPrpoertyInplaceListButton::TPrpoertyInplaceListButton;

protected:
  std::vector<String> Values() override;
};

class TInplaceBindingButton : public TBasicInplaceListButton {
  KV_CLASS(TInplaceBindingButton, TBasicInplaceListButton)
public:
  TInplaceBindingButton(TInspectorNodesHost* AOwner, Ref<IInspectorNode> ANode, Ref<IMemberEditor> AEditor);
  bool DropDown(bool AFromDownKey) override;
  void CloseUp(bool AAccept) override;
  void UpdateButtonImageSet();
  const Ref<IPinButtonObjectSet>& PinObjectSet() const noexcept { return FPinObjectSet; }
  // Changes the row's binding to ABinding (nil: none).
  void ChangeBinding(const Ref<IRZRegisteredBinding>& ABinding);

protected:
  void Paint() override;
  void DrawItem(TWinControl* AControl, int32_t AIndex, const TRect& ARect, TOwnerDrawState AState);

private:
  Ref<IPinButtonObjectSet> FPinObjectSet;
  std::vector<Ref<IRZRegisteredBinding>> FRows; // by list row; nil for "(None)"
};

class TInplaceDropDownDialogButton;

// The window an editor's own control drops down in.
class TInplaceDropDownPropertyEditorHost : public TForm, public IPropertyEditorHost {
  KV_CLASS(TInplaceDropDownPropertyEditorHost, TForm, IPropertyEditorHost)
public:
  explicit TInplaceDropDownPropertyEditorHost(TInplaceDropDownDialogButton* AOwner);
  void DropDownControl(TControl* AControl) override;
  void CloseDropDown(bool AAccept) override;
  int32_t GetDropDownWidth() override { return Width(); }
  bool Activated() const noexcept { return FActivated; }
  TControl* HostedControl() const noexcept { return FControl; }

private:
  TInplaceDropDownDialogButton* FButton;
  bool FActivated = false;
  TControl* FControl = nullptr;
};

class TInplaceDropDownDialogButton : public TBasicInplaceDropDownButton {
  KV_CLASS(TInplaceDropDownDialogButton, TBasicInplaceDropDownButton)
public:
  TInplaceDropDownDialogButton(TInspectorNodesHost* AOwner, Ref<IInspectorNode> ANode, Ref<IMemberEditor> AEditor);
  ~TInplaceDropDownDialogButton() override;
  bool DropDown(bool AFromDownKey) override;
  void CloseUp(bool AAccept) override;
  bool GetDropDownVisible() override { return FDropDownHost != nullptr; }
  void DispatchKeyDown(uint16_t& AKey, TShiftState AShift) override;
  TInplaceDropDownPropertyEditorHost* DropDownHost() const noexcept { return FDropDownHost; }

protected:
  void Paint() override { PaintDropDown(); }

private:
  void PressOutside(TObject* ASender);
  TInplaceDropDownPropertyEditorHost* FDropDownHost = nullptr;
  Ref<IPropertyEditorHosted> FEditor;
};

} // namespace Korvane
