// Standard controls drawn by the layer.
//
// TButton: a push button painted in the platform's 3D look (face, light top
// and left edges, dark bottom and right ones, the caption centred with its
// accelerator drawn as the label draws it, "&X" as X underlined and "&&" as
// one "&"; pressed while the left button is held over it). A click sets the
// form's ModalResult to the button's own when that is not mrNone (closing a
// modal form), then runs OnClick; a double click is two clicks (OnClick,
// OnDblClick at the second press, OnClick at its release). Space pressed
// while it has the focus shows it pressed and its release clicks it (not
// when the focus left between).
// Enter pressed anywhere in its form clicks the button with the focus, or a
// Default button while the focus is on no button, and Esc a Cancel button
// (the key goes no further); a button that can take the focus is clicked by
// its accelerator (the character after the caption's first single "&",
// compared without case:
// Alt and it anywhere in the form, or it alone while a button, a check box
// or a radio button has the focus; the first such control in the form's Tab order takes
// it, Vcl.Controls.h). TCustomButton is the base of owner-drawn buttons.
//
// Hosted controls (TQtHostedControl): a Qt widget is the control's window
// (no window of the layer's own around it: a plain child widget of the
// parent's) and keeps the control's font, colour and enabled state;
// the control keeps
// its values while it has no window and hands them over when one is made; the
// widget's input goes through the control's message path first
// (Vcl.Controls.h). TLabel is drawn by its parent (transparent unless told
// otherwise; with ShowAccelChar, enabled and shown, its accelerator focuses
// its FocusControl). TEdit [QLineEdit]: OnChange on every change of the
// text, with a window or without (a text set as it stands is no change);
// what the user pastes (keys or the middle button) is the clipboard's text
// up to its first line break or NUL, one step to undo; its text has no
// length limit. TMemo
// [QPlainTextEdit] keeps Enter and Esc (DLGC_WANTALLKEYS) while WantReturns: Lines
// (BeginUpdate/EndUpdate hold the changes back until the last EndUpdate),
// ReadOnly, the first visible line read and set without a repaint, ScrollBy
// lines. TCheckBox [QCheckBox]: OnClick when the user or Checked changes it
// (not for the mouse alone), the arrows kept from Qt; its accelerator focuses
// and toggles it (the radio button's focuses and checks it; Qt's own
// shortcut for the "&" mark is never made). TListBox's OnClick
// comes when the selection moves (mouse or keys), once, with the selection
// the move made (SelCount, Selected), and in a multi-select list also when
// the user changes the selection without a move (Ctrl+Space), OnDblClick with a double click on an
// item; a move key (arrows, Home, End, Page Up, Page Down; in a
// multi-select list without Shift or Ctrl) chooses the row it lands on.
// A single-select list's ItemIndex is its selected item, -1 while none is (the row Qt makes current,
// unselected, as the list takes the focus is no choice and tells nothing); a press beside the items
// (below the last) is no choice either and keeps it.
// The choice and a multi-select list's selection stay with their items
// when the program inserts or deletes items (Insert, Delete: the chosen
// item deleted leaves none chosen) and by position through other changes
// of the items; none of it is told (OnClick). TComboBox [QComboBox]: Items, ItemIndex and, by its
// Style, a typed Text or owner-drawn items (TComboBoxStyle); an editable
// one takes a paste and a text of any length as an edit does, and runs
// OnChange on each change of its text by the user, at once for a
// text that is an item's (ItemIndex that item), after the event in hand for
// one that is no item's (ItemIndex -1), and not at all for such a text that
// an item's replaced meanwhile (the typed prefix the completer completes):
// one keystroke that completes an item tells that item alone. TListBox [QListWidget]: Items, ItemIndex, multi-select with
// SelCount, and lbOwnerDrawVariable: every item's height is asked
// (OnMeasureItem) when the item is added or the style set, before any layout,
// so item rectangles follow the measured heights at once; items are drawn by
// OnDrawItem on the control's canvas. TGroupBox draws a captioned frame
// (the caption's accelerator drawn as the label draws it) and holds
// controls; its accelerator focuses the first control inside, in Tab order,
// that can take the focus.
#pragma once

#include <vector>

#include "Vcl.Forms.h"

class QWidget;
class QListWidget;
class QPlainTextEdit;

namespace Korvane {

// ACaption as a control draws it: "&X" is X (the first so marked is the
// accelerator, its byte offset in the result at *AAccel, npos for none) and
// "&&" a single "&".
String WithoutAccelMark(const String& ACaption, size_t* AAccel = nullptr);
// Whether AKey is ACaption's accelerator (the character WithoutAccelMark
// underlines), compared without case.
bool IsAccel(char16_t AKey, const String& ACaption);

class TCustomButton : public TCustomControl {
  KV_CLASS(TCustomButton, TCustomControl)
public:
  explicit TCustomButton(TComponent* AOwner = nullptr);
  ~TCustomButton() override;
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult AValue) { FModalResult = AValue; }
  bool Default() const { return FDefault; }
  void SetDefault(bool AValue) { FDefault = AValue; }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool AValue) { FCancel = AValue; }
  // Whether the button shows pressed.
  bool Pressed() const { return FPressed; }
  void Click() override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void KeyDown(uint16_t& AKey, TShiftState AShift) override;
  void KeyUp(uint16_t& AKey, TShiftState AShift) override;
  void DoExit() override;
  void CMTextChanged(TMessage& M) override;
  // OnDblClick, then the press of the second click (its release clicks).
  void WMLButtonDblClk(TMessage& M) override;
  // CM_DIALOGKEY: Enter clicks the active button (IsActive), Esc a Cancel
  // one.
  // CM_DIALOGCHAR: its accelerator clicks it while it can take the focus.
  void Dispatch(TMessage& M) override;
  // A button (DLGC_BUTTON): a character typed while it has the focus is its
  // form's accelerator.
  void WMGetDlgCode(TMessage& M) override;

private:
  void SetPressed(bool AValue);
  // The button Enter clicks: the one with the focus, or a Default one while
  // the focus is on no button.
  bool IsActive() const;
  TModalResult FModalResult = mrNone;
  bool FDefault = false, FCancel = false, FPressed = false, FTracking = false, FSpaceDown = false;
};

class TButton : public TCustomButton {
  KV_CLASS(TButton, TCustomButton)
public:
  using TCustomButton::TCustomButton;
};

class TQtHostedControl : public TWinControl {
  KV_CLASS(TQtHostedControl, TWinControl)
public:
  explicit TQtHostedControl(TComponent* AOwner = nullptr);
  // Layer use: the hosted widget (nil without a window).
  QWidget* Inner() const { return FInner; }

protected:
  // Makes the hosted widget inside AParent and gives it the control's values.
  virtual QWidget* CreateInner(QWidget* AParent) = 0;
  // Reads the values back before the widget goes.
  virtual void InnerGoing() {}
  // The hosted widget is the control's window (CreateInner's).
  QWidget* CreateWidget(QWidget* AParentWidget) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void CMFontChanged(TMessage& M) override;
  void CMColorChanged(TMessage& M) override;
  void CMCursorChanged(TMessage& M) override;
  // Arrows and characters (the hosted widgets use them).
  void WMGetDlgCode(TMessage& M) override;
  // Whether the widget acts on a mouse event inside the control's WndProc,
  // before the message's handlers (item views select first); otherwise after
  // them. Either way a message WindowProc keeps never reaches the widget.
  virtual bool InnerTakesMouseFirst() const { return false; }
  void ApplyLook();
  void ApplyCursor();
  // The hosted widget takes the control's bounds as a layout would give them
  // (within its size limits, centred where its policy keeps it smaller); done
  // whenever the bounds, the parent, the font or the widget's size hint
  // change. Its input is told in the control's client coordinates.
  void SyncLayout() const;
  void BoundsChanged(const TRect& AOld) override;
  void ParentChanged(TWinControl* AOld) override;
  void WidgetLayoutRequested() override { SyncLayout(); }

private:
  QWidget* FInner = nullptr;
};

enum TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };
enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
// Scoped: ssHorizontal is also a shift state; the other names stand alone too.
enum class TScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };
inline constexpr TScrollStyle ssNone = TScrollStyle::ssNone;
inline constexpr TScrollStyle ssVertical = TScrollStyle::ssVertical;
inline constexpr TScrollStyle ssBoth = TScrollStyle::ssBoth;

class TLabel : public TGraphicControl {
  KV_CLASS(TLabel, TGraphicControl)
public:
  explicit TLabel(TComponent* AOwner = nullptr);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool AValue) { FTransparent = AValue; Invalidate(); }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment AValue) { FAlignment = AValue; Invalidate(); }
  // The control the label's accelerator focuses (nil when none; a freed
  // one leaves it nil).
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* AValue);
  // With AutoSize the label takes its text's size (with WordWrap: its
  // width stays and the height takes the wrapped lines) whenever the
  // caption, the font or the width changes.
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool AValue);
  // Breaks the caption into lines at spaces to fit the width (and at line breaks).
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool AValue);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout AValue) { FLayout = AValue; Invalidate(); }
  // With ShowAccelChar "&X" draws X underlined and "&&" a single "&";
  // without it the caption is drawn as it stands.
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool AValue);
  // The lines the caption is drawn in.
  std::vector<String> TextLines() const;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;

protected:
  void Paint() override;
  void CMTextChanged(TMessage& M) override;
  void CMFontChanged(TMessage& M) override;
  // CM_DIALOGCHAR: with ShowAccelChar, its accelerator focuses FocusControl.
  void Dispatch(TMessage& M) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  void AdjustBounds();
  // The caption as drawn; AAccel gets the underlined character's index (or npos).
  String DrawnText(size_t* AAccel = nullptr) const;
  bool FShowAccelChar = true;
  bool FAutoSize = true;
  bool FWordWrap = false;
  bool FAdjusting = false;
  TTextLayout FLayout = tlTop;
  bool FTransparent = true;
  TAlignment FAlignment = taLeftJustify;
  TWinControl* FFocusControl = nullptr;
};

class TEdit : public TQtHostedControl {
  KV_CLASS(TEdit, TQtHostedControl)
public:
  explicit TEdit(TComponent* AOwner = nullptr);
  String Text() const;
  void SetText(const String& AValue);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue);
  TNotifyEvent OnChange;

protected:
  QWidget* CreateInner(QWidget* AParent) override;
  void InnerGoing() override;

private:
  String FValue;
  bool FReadOnly = false;
};

// A multi-line edit: what the user types reaches Lines with every character
// as typed (no-break spaces and line separators too), one line per break.
class TMemo : public TQtHostedControl {
  KV_CLASS(TMemo, TQtHostedControl)
public:
  explicit TMemo(TComponent* AOwner = nullptr);
  ~TMemo() override;
  TStrings* Lines() const { return FLines; }
  void SetLines(TStrings* AValue) { FLines->Assign(AValue); }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool AValue);
  // The scroll bars shown (always, while the style names them); without a
  // horizontal one and with WordWrap, long lines wrap at the width.
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle AValue);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool AValue);
  // The first visible line (0-based); setting it scrolls without a repaint
  // of its own (the next paint shows it).
  int32_t TopLine() const;
  void SetTopLine(int32_t AValue);
  void ScrollBy(int32_t ALines) { SetTopLine(TopLine() + ALines); }
  // Whether Enter types a new line (default). Without it Enter and Esc are
  // left to the form (its default and cancel buttons) and Enter types
  // nothing.
  bool WantReturns() const { return FWantReturns; }
  void SetWantReturns(bool AValue) { FWantReturns = AValue; }
  // Enter and Esc too while WantReturns (a multi-line editor keeps its Enter).
  void WMGetDlgCode(TMessage& M) override;
  // Layer use: the lines changed (TMemoLines).
  void LinesChanged();
  TNotifyEvent OnChange;

protected:
  QWidget* CreateInner(QWidget* AParent) override;
  // The editor CreateInner sets up: a derived memo may make one of its own
  // class (a QPlainTextEdit or derived).
  virtual QPlainTextEdit* NewEdit(QWidget* AParent);
  void InnerGoing() override;
  void CreateWnd() override;
  void KeyPress(char16_t& AKey) override;

private:
  void ApplyScrolling();
  TStrings* FLines;
  bool FReadOnly = false;
  bool FWantReturns = true;
  TScrollStyle FScrollBars = ssNone;
  bool FWordWrap = true;
  int32_t FTopLine = 0;
};

class TCheckBox : public TQtHostedControl {
  KV_CLASS(TCheckBox, TQtHostedControl)
public:
  explicit TCheckBox(TComponent* AOwner = nullptr);
  bool Checked() const { return FChecked; }
  void SetChecked(bool AValue);

protected:
  QWidget* CreateInner(QWidget* AParent) override;
  void CMTextChanged(TMessage& M) override;
  // A button: the arrows move the focus among its siblings (the form's
  // doing, never Qt's).
  void WMGetDlgCode(TMessage& M) override;
  // CM_DIALOGCHAR: its accelerator focuses and toggles it.
  void Dispatch(TMessage& M) override;

private:
  bool FChecked = false;
};

// TRadioButton [QRadioButton]: checking one unchecks the radio buttons
// of the same parent; OnClick when it becomes checked. The arrows (without
// Ctrl or Alt) move the focus to the previous (Up, Left) or next (Down,
// Right) radio button of the same parent in Tab order that can take the
// focus, wrapping, and check it.
class TRadioButton : public TQtHostedControl {
  KV_CLASS(TRadioButton, TQtHostedControl)
public:
  explicit TRadioButton(TComponent* AOwner = nullptr);
  bool Checked() const { return FChecked; }
  void SetChecked(bool AValue);

protected:
  QWidget* CreateInner(QWidget* AParent) override;
  void CMTextChanged(TMessage& M) override;
  // The arrows move within the group (Qt's would move the focus on).
  void KeyDown(uint16_t& AKey, TShiftState AShift) override;
  // A radio button (DLGC_RADIOBUTTON, DLGC_BUTTON) that keeps the arrows: a
  // character typed while it has the focus is its form's accelerator.
  void WMGetDlgCode(TMessage& M) override;
  // CM_DIALOGCHAR: its accelerator focuses and checks it.
  void Dispatch(TMessage& M) override;

private:
  bool FChecked = false;
};

enum TListBoxStyle : uint8_t { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual, lbVirtualOwnerDraw };
enum TOwnerDrawStateItem : uint8_t { odSelected, odGrayed, odDisabled, odChecked, odFocused, odDefault,
                                     odComboBoxEdit };
using TOwnerDrawState = TSet<TOwnerDrawStateItem, 16>;
using TMeasureItemEvent = TMethodPointer<void(TWinControl*, int32_t, int32_t&)>;
using TDrawItemEvent = TMethodPointer<void(TWinControl*, int32_t, const TRect&, TOwnerDrawState)>;

// csDropDown: an edit with a drop-down list (Text is typed or picked);
// csSimple: the same, the list always open; csDropDownList: a list alone
// (Text is the picked item's); csOwnerDrawFixed / csOwnerDrawVariable: a
// list whose items OnDrawItem draws, ItemHeight high or as OnMeasureItem
// says (asked when the items or the style change, before any layout).
enum TComboBoxStyle : uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TComboBox : public TQtHostedControl {
  KV_CLASS(TComboBox, TQtHostedControl)
public:
  explicit TComboBox(TComponent* AOwner = nullptr);
  ~TComboBox() override;
  TStrings* Items() const { return FItems; }
  void SetItems(TStrings* AValue) { FItems->Assign(AValue); }
  int32_t ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int32_t AValue);
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle AValue);
  // Whether the text is typed (csDropDown, csSimple).
  bool Editable() const { return FStyle == csDropDown || FStyle == csSimple; }
  // The typed text, or the picked item's (in a list style the text of the
  // item at ItemIndex as the items stand, empty for none); setting it in a
  // list style picks the item of that text (none when no item has it).
  String Text() const;
  void SetText(const String& AValue);
  int32_t ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int32_t AValue);
  // The measured height of an item (ItemHeight unless variable).
  int32_t ItemHeightOf(int32_t AIndex) const;
  // The canvas OnDrawItem draws on (nil outside it).
  TCanvas* Canvas() const { return FCanvas; }
  // Layer use: hands Items to the widget again.
  void ItemsChanged();
  // Layer use: draws one item through OnDrawItem into the painter's image.
  void DrawItemInto(void* APainter, int32_t AIndex, const TRect& ARect, TOwnerDrawState AState);
  TNotifyEvent OnChange;
  TMeasureItemEvent OnMeasureItem;
  TDrawItemEvent OnDrawItem;

protected:
  QWidget* CreateInner(QWidget* AParent) override;
  void InnerGoing() override;

private:
  void Measure();
  void ApplyStyle();
  TStrings* FItems;
  int32_t FItemIndex = -1;
  TComboBoxStyle FStyle = csDropDown;
  String FText;
  int32_t FItemHeight = 16;
  std::vector<int32_t> FHeights;
  TCanvas* FCanvas = nullptr;
  // A typed text of no item waits to be told (OnChange) after the event in hand.
  bool FNoItemChangePending = false;
};

class TListBox : public TQtHostedControl {
  KV_CLASS(TListBox, TQtHostedControl)
public:
  explicit TListBox(TComponent* AOwner = nullptr);
  ~TListBox() override;
  TStrings* Items() const { return FItems; }
  void SetItems(TStrings* AValue) { FItems->Assign(AValue); }
  TListBoxStyle Style() const { return FStyle; }
  void SetStyle(TListBoxStyle AValue);
  int32_t ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int32_t AValue);
  int32_t ItemIndex() const;
  void SetItemIndex(int32_t AValue);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool AValue);
  int32_t SelCount() const;
  bool Selected(int32_t AIndex) const;
  void SetSelected(int32_t AIndex, bool AValue);
  // The item's rectangle in client coordinates (empty when not laid out).
  TRect ItemRect(int32_t AIndex) const;
  // The measured height of an item (ItemHeight unless variable).
  int32_t ItemHeightOf(int32_t AIndex) const;
  // The canvas OnDrawItem draws on (nil outside it).
  TCanvas* Canvas() const { return FCanvas; }
  TMeasureItemEvent OnMeasureItem;
  TDrawItemEvent OnDrawItem;

  // Layer use: the items changed; measures and hands them to the widget.
  void ItemsChanged();
  // Layer use: draws one item through OnDrawItem into the painter's image.
  void DrawItemInto(void* APainter, int32_t AIndex, const TRect& ARect, TOwnerDrawState AState);

protected:
  QWidget* CreateInner(QWidget* AParent) override;
  void InnerGoing() override;
  // The widget shows the items anew (after they changed or it was made).
  virtual void ItemsShown(QListWidget*) {}
  // An item is about to be inserted or deleted at AIndex by the program:
  // the choice and the selection move with their items (a deleted chosen
  // item leaves none chosen).
  virtual void ItemShifting(int32_t AIndex, bool AInserted);

private:
  // Rows the program selects or clears one by one go to the window at once
  // while it holds a few ranges; past that the marks are the selection and
  // the window is given them whole, before its next input or at the next
  // turn of the loop (Qt's selection model spends the count of its ranges on
  // every change: row by row, rows apart cost their square).
  static constexpr int32_t KDirectSelectionRanges = 32;
  void PushSelection();
  void Measure();
  // OnClick when the item index the list shows is not the one last told.
  void TellMove(QListWidget* AList);
  // Set while the program changes the window's selection (no user's change).
  struct TProgramSelects {
    explicit TProgramSelects(bool& AFlag) : Flag(AFlag), Was(AFlag) { AFlag = true; }
    ~TProgramSelects() { Flag = Was; }
    bool& Flag;
    const bool Was;
  };
  bool FProgramSelects = false;
  bool FSelectionPending = false;
  int32_t FViewRanges = 0;
  TStrings* FItems;
  TListBoxStyle FStyle = lbStandard;
  int32_t FItemHeight = 16;
  bool FMultiSelect = false;
  int32_t FItemIndex = -1;
  std::vector<int32_t> FHeights;
  std::vector<bool> FSelected;
  TCanvas* FCanvas;
};

class TGroupBox : public TCustomControl {
  KV_CLASS(TGroupBox, TCustomControl)
public:
  explicit TGroupBox(TComponent* AOwner = nullptr);

protected:
  void Paint() override;
  void AdjustClientRect(TRect& ARect) const override;
  void CMTextChanged(TMessage& M) override;
  // CM_DIALOGCHAR: its accelerator focuses the first control inside.
  void Dispatch(TMessage& M) override;
};

} // namespace Korvane
