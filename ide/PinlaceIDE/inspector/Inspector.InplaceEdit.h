// The inspector's one in-place text box, shown over the value column of the
// active property row.
//
// - Activate places it in the row's edit rectangle (less the visible editor
//   buttons), takes the editor's auto-update answer, is read-only (grey
//   text) exactly when the row is, bold unless the row's value is the
//   default, and shows the value: the editor's text for the first selected
//   object, all selected. A secret's edit (IsSecretMemberEditor) starts
//   empty and echoes the typing as a password; Enter with nothing typed
//   keeps the secret.
// - Keys go to the host first; Tab, Page Up/Down, Up, Down, Ctrl+Home and
//   Ctrl+End are then swallowed. Enter writes a changed text (else selects
//   all), Esc shows the stored value again (the typing goes, the focus
//   stays), Ctrl+Enter is the double-click action.
// - Typing completes the text from the editor's value list: the first value
//   that starts with the text, ignoring case (of letters of any script),
//   with the completed part selected. Backspace, Delete and typing over a
//   selection do not complete.
//   An auto-updating editor is written on every change, the writes of one
//   edit inside one modify bracket of the editor's designer (opened by the
//   first write, closed by Enter, by leaving the edit, by another row or
//   selection), so that the edit is one modification (one undo step in the
//   diagram) however many keys it took; Esc there writes back the value the
//   row had before the edit and closes the bracket, so nothing is left to
//   undo (objects selected with differing values get each its own back).
//   Typing taken back by Ctrl+Z is written too, also back to the text the
//   edit started from.
// - Double click (also a press within the double-click time of the row's
//   press, FClickTime): the editor's own dialog when it has one, else the
//   next value of its list, wrapping, written at once (the framework's dialog
//   that only picks from that list does not count as the editor's own).
// - Losing the focus (not to the host or its buttons) writes the text. A
//   write that fails shows the error once through the application's
//   exception display; while that runs no second write starts (the display
//   taking the focus is no new focus loss), and afterwards the focus comes
//   back to the edit with the typed text kept for correcting.
// - A modification reported elsewhere (another window, undo, a running
//   diagram) shows the row's new value, unless the user has typed or a write
//   of the edit's own runs. The refresh is queued behind the rows' rebuild
//   (which the same modification may start), so it never reads objects that
//   modification freed; a deactivated edit or one on another row drops it.
// - The font is "Microsoft Sans Serif" 8 pt, 16 pt with the large-font option.
//
// Main thread only.
#pragma once

#include "Inspector.Nodes.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

// What the in-place edit asks of the grid besides what the rows ask.
class TInspectorEditHost {
public:
  virtual ~TInspectorEditHost() = default;
  // The grid's key-down handling (it may change or clear AKey).
  virtual void EditKeyDown(uint16_t& AKey, TShiftState AShift) = 0;
  // The width the visible editor buttons take from the edit rectangle.
  virtual int32_t GetVisibleEditorButtonsWidth() = 0;
  // The grid's reset button, shown or hidden (nothing without one).
  virtual void SetResetButtonVisible(bool AVisible) = 0;
  // Whether the focus is now on the grid or one of its in-place buttons.
  virtual bool GetFocusOnGridOrButtons() = 0;
  virtual void StopNameSearch() = 0;
};

namespace Inspector {

class TInplaceEdit : public TQtHostedControl {
  KV_CLASS(TInplaceEdit, TQtHostedControl)
public:
  TInplaceEdit(TWinControl* AParent, TInspectorNodesHostBase* AInspector, TInspectorEditHost* AEditHost,
               bool ALargeFont);

  void Activate(const Ref<IPropertyInspectorNode>& ANode, const Ref<IPropertyEditor>& AEditor, bool ASetFocus);
  void Deactivate();
  void Move(const TCXRect& ALoc);
  void UpdateLoc();
  void UpdateFont(bool ALargeFont);
  void SetFocus() override;
  void SetCaretFocus();
  void PopulateEditor(bool ASetFocus, bool AFromResetButton);
  // The text the edit starts from: the editor's for the first object.
  String ShownValue();
  bool SetEditorValue(bool AExiting, bool AFromKill);
  void DblClick() override;
  // The row's value may have changed elsewhere: queues showing it again.
  void ValueChangedElsewhere();

  String Text() const;
  void SetText(const String& AValue);
  int32_t SelStart() const;
  int32_t SelLength() const;
  bool Modified() const;
  void SetModified(bool AValue);
  bool IsReadOnly() const { return FReadOnly; }
  const Ref<IPropertyEditor>& Editor() const noexcept { return FEditor; }

  // The message time of the last press on a row (the grid sets it); 0 after
  // the edit's own next press.
  int32_t FClickTime = 0;

  // Layer use: the hosted widget's input.
  bool InnerKeyPress(uint16_t AKey, TShiftState AShift, char16_t AChar);
  void InnerTextEdited();
  void InnerFocusIn();
  void InnerFocusOut();
  void InnerMousePress(int32_t ATime);

protected:
  QWidget* CreateInner(QWidget* AParent) override;
  void InnerGoing() override;
  // Tab too: the grid takes it (the name search).
  void WMGetDlgCode(TMessage& M) override;
  void KeyDown(uint16_t& AKey, TShiftState AShift) override;

private:
  void AutoComplete(const String& AText);
  void SetBold(bool ABold);
  void SelectAll();
  // The modify bracket of an auto-updating edit (see the opening comment).
  void BeginAutoEdit();
  void EndAutoEdit();

  TInspectorNodesHostBase* FInspector;
  TInspectorEditHost* FEditHost;
  bool FAutoUpdate = false;
  Ref<IPropertyEditor> FEditor;
  Ref<IPropertyInspectorNode> FNode;
  bool FIgnoreChange = false;
  bool FReadOnly = false;
  String FValue;
  // While a write (and its error display) runs: no second write starts.
  bool FInWrite = false;
  // While the focus is taken back after a failed write: the typed text stays.
  bool FRegainingFocus = false;
  // The designer whose modify bracket an auto-updating edit holds open (nil
  // when none), and the row's values before that edit's first write: as
  // texts, and per selected object (the selection then, each one's value).
  Ref<IDesigner> FAutoEditDesigner;
  std::vector<String> FValuesBeforeEdit;
  TObjectList FRootsBeforeEdit;
  std::vector<TValue> FInstanceValuesBeforeEdit;
  // The queued refresh of ValueChangedElsewhere (dropped with the edit).
  Ref<TMainThreadExecute> FRefresh;
};

} // namespace Inspector
} // namespace Korvane
