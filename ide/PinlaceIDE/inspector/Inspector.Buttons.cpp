/*
 * Implements the small buttons shown beside an inspector row: reset, dialog, drop-down list, pin
 * binding and hosted drop-down editor. Mouse input runs from TBasicButton's press tracking into
 * ButtonDown and ButtonClick, while keys reach the focused button and are passed on to the open
 * list or hosted control. Opening a drop-down sets the inspector's InPopup state and CloseUp
 * clears it again. Property choices are written back by driving the inspector's in-place edit with
 * Escape, new text and Enter, whereas binding choices change the node directly. The buttons of one
 * inspector share its AllButtons list, through which a press on one closes the drop-downs of the
 * others.
 */
#include "Inspector.Buttons.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "RZBasicPins.h"
#include "Vcl.Dialogs.h"
#include "Winapi.Windows.h"

namespace Korvane {

KV_CLASS_IMPL(TBasicButton)
KV_CLASS_IMPL(TInplaceButton)
KV_CLASS_IMPL(TResetButton)
KV_CLASS_IMPL(TInplaceDialogButton)
KV_CLASS_IMPL(TBasicInplaceDropDownButton)
KV_CLASS_IMPL(TBasicInplacePopupList)
KV_CLASS_IMPL(TPrpoertyInplacePopupList)
KV_CLASS_IMPL(TBasicInplaceListButton)
KV_CLASS_IMPL(TPrpoertyInplaceListButton)
KV_CLASS_IMPL(TPrpoertyInplaceCategorizedListButton)
KV_CLASS_IMPL(TInplaceBindingButton)
KV_CLASS_IMPL(TInplaceDropDownPropertyEditorHost)
KV_CLASS_IMPL(TInplaceDropDownDialogButton)

namespace {

// #191970, midnight blue: behind the name-column buttons.
constexpr TColor MidnightBlue = TColor(0x00701919);
// Upper limit on the rows ShowList makes room for. The row count is clamped to 1..8, so an empty
// list still gets the height of one row.
constexpr int32_t MaxListRows = 8;

// Accepts a null editor and gives null back, so callers need a single check that covers both "no
// editor" and "editor lacks this interface".
template <class I> Ref<I> Ask(const Ref<IMemberEditor>& AEditor) { return AEditor ? AEditor.Query<I>() : nullptr; }

// The value column of a property row (the node rectangle for others), host co-ordinates.
TCXRect ValueRect(const Ref<IInspectorNode>& ANode) {
  if (Ref<IPropertyInspectorNode> p = ANode.Query<IPropertyInspectorNode>()) return p->GetValueRectangle();
  return ANode->GetNodeRect();
}

// The registry's button classes, in the order the grid asks for them.
const bool GButtonTypesRegistered = [] {
  // These calls run while static objects are initialised; the bool exists just to give them an
  // initialiser to run in. Each pairs an editor interface with the button class that serves it.
  AddEditorButtonType(IPropertyEditorDropDownStringList::IID, TPrpoertyInplaceListButton::ClassInfo());
  AddEditorButtonType(IPropertyEditorDropDownCategorizedStringList::IID,
                      TPrpoertyInplaceCategorizedListButton::ClassInfo());
  AddEditorButtonType(IPropertyEditorDialog::IID, TInplaceDialogButton::ClassInfo());
  AddEditorButtonType(IPropertyEditorHosted::IID, TInplaceDropDownDialogButton::ClassInfo());
  return true;
}();

} // namespace

// ---------------------------------------------------------------------------
// TBasicButton

TBasicButton::TBasicButton(TWinControl* AOwner) : TCustomControl(AOwner) {
  SetParent(AOwner);
  TControlStyle style = ControlStyle();
  style.Include(csCaptureMouse);
  SetControlStyle(style);
}

// Repaints on a real change alone. MouseMove calls this for each move while tracking, so without
// the early return a held button would repaint continuously.
void TBasicButton::SetPressed(bool AValue) {
  if (FPressed == AValue) return;
  FPressed = AValue;
  Invalidate();
}

void TBasicButton::IntMouseDown(TMouseButton, TShiftState, int32_t X, int32_t Y) { ButtonDown({X, Y}); }

// Starts tracking and presses the button if the point lies inside. The bounds are half-open: in a
// 16 pixel wide button X = 15 is inside and X = 16 is outside. Drop-down buttons override this to
// open or close instead.
void TBasicButton::ButtonDown(TPoint APoint) {
  FTracking = true;
  SetPressed(APoint.X >= 0 && APoint.Y >= 0 && APoint.X < Width() && APoint.Y < Height());
}

void TBasicButton::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TCustomControl::MouseDown(AButton, AShift, X, Y);
  if (AButton == mbLeft) IntMouseDown(AButton, AShift, X, Y);
}

void TBasicButton::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  TCustomControl::MouseMove(AShift, X, Y);
  // FTracking is set by a left press, so plain hovering stops here. While it is set, dragging off
  // the button releases its look and dragging back presses it again.
  if (!FTracking) return;
  SetPressed(X >= 0 && Y >= 0 && X < Width() && Y < Height());
  IntMouseMove({X, Y});
}

void TBasicButton::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  // SetPressed(false) below clears the flag, so it is saved first. It is true here only if the
  // pointer was last seen inside the button, which is how dragging off before releasing cancels
  // the click.
  const bool wasPressed = FPressed;
  FTracking = false;
  SetPressed(false);
  TCustomControl::MouseUp(AButton, AShift, X, Y);
  // The click comes last, after the pressed state is reset and the inherited handler has run, so
  // nothing in this method reads the button once ButtonClick returns.
  if (AButton == mbLeft && wasPressed) ButtonClick();
}

void TBasicButton::CMCancelMode(TMessage& M) {
  TCustomControl::CMCancelMode(M);
  // A cancelled press ends tracking without a click: a later MouseUp finds FPressed false.
  FTracking = false;
  SetPressed(false);
}

void TBasicButton::CMMouseEnter(TMessage& M) {
  TCustomControl::CMMouseEnter(M);
  FMouseIn = true;
  Invalidate();
}

void TBasicButton::CMMouseLeave(TMessage& M) {
  TCustomControl::CMMouseLeave(M);
  FMouseIn = false;
  Invalidate();
}

// ---------------------------------------------------------------------------
// TInplaceButton

TInplaceButton::TInplaceButton(TInspectorNodesHost* AOwner, Ref<IInspectorNode> ANode, Ref<IMemberEditor>)
    : TBasicButton(AOwner), FInspector(AOwner), FNode(std::move(ANode)) {
  SetBounds(0, 0, 16, 16);
  // AllButtons holds plain pointers that own nothing. The destructor must take this one out again,
  // or IntMouseDown on another button would call into a destroyed object.
  FInspector->AllButtons().push_back(this);
}

TInplaceButton::~TInplaceButton() { std::erase(FInspector->AllButtons(), this); }

void TInplaceButton::IntMouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  // Other buttons close their drop-downs before this one reacts to the press, so their pending
  // edits are settled before a new drop-down opens. The loop walks a copy because a button that
  // comes or goes during OtherButtonClick changes AllButtons and would invalidate its iterators.
  for (TInplaceButton* other : std::vector<TInplaceButton*>(FInspector->AllButtons()))
    if (other != this) other->OtherButtonClick();
  TBasicButton::IntMouseDown(AButton, AShift, X, Y);
}

// A key passes through three stages: the closing keys, then the open drop-down, then the inherited
// handler. A stage that uses the key sets AKey to 0, and the later ones are skipped.
void TInplaceButton::KeyDown(uint16_t& AKey, TShiftState AShift) {
  DoDropDownKeys(AKey, AShift);
  if (AKey) DispatchKeyDown(AKey, AShift);
  if (AKey) TBasicButton::KeyDown(AKey, AShift);
}

void TInplaceButton::KeyPress(char16_t& AKey) {
  DispatchChar(AKey);
  if (AKey) TBasicButton::KeyPress(AKey);
}

void TInplaceButton::WMGetDlgCode(TMessage& M) {
  TBasicButton::WMGetDlgCode(M);
  // Asks for the arrow keys as ordinary key-down messages. Without this bit, dialog navigation
  // could use them to move the focus and an open list would not see them.
  M.Result |= DLGC_WANTARROWS;
}

void TInplaceButton::PaintPicture(const CXBitmap& APicture, TColor ABackground) {
  TCXGraphics* g = Canvas()->Graphics();
  if (!g) return;
  // The background is filled first, over the whole button, so transparent parts of the picture
  // show this colour and a null picture leaves a plain square.
  Ref<TCXBrush> brush = TCXSolidBrush::Create(ColorToAlphaColor(ABackground));
  g->FillRectangle(*brush, 0.0f, 0.0f, float(Width()), float(Height()));
  if (APicture) g->DrawImage(*APicture, 0.0f, 0.0f);
}

// ---------------------------------------------------------------------------
// TResetButton

TResetButton::TResetButton(TInspectorNodesHost* AOwner, Ref<IInspectorNode> ANode, Ref<IMemberEditor> AEditor)
    : TInplaceButton(AOwner, std::move(ANode), std::move(AEditor)) {
  if (Ref<IPaintObjects> paint = FInspector->GetPaintObjects()) FPinObjectSet = paint->GetResetButtonImageSet();
}

void TResetButton::Paint() {
  if (!FPinObjectSet) return PaintPicture(nullptr, MidnightBlue);
  PaintPicture(FPressed   ? FPinObjectSet->GetImageDown()
               : FMouseIn ? FPinObjectSet->GetImageHighlight()
                          : FPinObjectSet->GetImage(),
               MidnightBlue);
}

void TResetButton::ButtonClick() {
  if (Ref<IInspectorMember> member = FNode->GetMember()) member->ResetValue();
  // The in-place edit still holds the text from before the reset, so it is filled again from the
  // member before the inspector repaints.
  if (Inspector::TInplaceEdit* edit = FInspector->InplaceEdit()) edit->PopulateEditor(true, true);
  FInspector->Invalidate();
}

// ---------------------------------------------------------------------------
// TInplaceDialogButton

TInplaceDialogButton::TInplaceDialogButton(TInspectorNodesHost* AOwner, Ref<IInspectorNode> ANode,
                                           Ref<IMemberEditor> AEditor)
    : TInplaceButton(AOwner, std::move(ANode), AEditor), FEditor(Ask<IPropertyEditorDialog>(AEditor)) {}

bool TInplaceDialogButton::GetVisible() {
  // The optional interface lets an editor hide its dialog button. An editor that does not
  // implement it keeps the button visible.
  Ref<IOptionalPropertyEditorDialog> optional = FEditor ? FEditor.Query<IOptionalPropertyEditorDialog>() : nullptr;
  return !optional || optional->GetDialogAvailable();
}

void TInplaceDialogButton::Paint() {
  Ref<IPaintObjects> paint = FInspector->GetPaintObjects();
  if (!paint) return;
  PaintPicture(FPressed   ? paint->GetDialogPressedImage()
               : FMouseIn ? paint->GetDialogHighlightImage()
                          : paint->GetDialogImage(),
               clWhite);
}

void TInplaceDialogButton::ButtonClick() {
  if (!FEditor) return;
  // The local reference keeps the node alive while the dialog runs, so it can be refreshed
  // afterwards without going through the button's own field.
  Ref<IInspectorNode> node = FNode;
  FEditor->Execute(nullptr);
  node->InvalidateValue(true);
}

// ---------------------------------------------------------------------------
// TBasicInplaceDropDownButton

void TBasicInplaceDropDownButton::ButtonDown(TPoint APoint) {
  // A press on an open drop-down closes it and stops. Tracking has not started, so the following
  // MouseUp sees an unpressed button and makes no click.
  if (GetDropDownVisible()) {
    CloseUp(false);
    return;
  }
  FTracking = true;
  SetPressed(true);
  (void)APoint;
  // Opens on the press rather than on the release, so the list is already up while the mouse
  // button is still held.
  DropDown(false);
}

void TBasicInplaceDropDownButton::OtherButtonClick() {
  if (GetDropDownVisible()) CloseUp(false);
}

void TBasicInplaceDropDownButton::WMKillFocus(TMessage& M) {
  TInplaceButton::WMKillFocus(M);
  // The open list gets its keys through this button, so losing the focus cancels it.
  if (GetDropDownVisible()) CloseUp(false);
}

// Returns the screen position of a drop-down whose right edge lines up with that of AUnder and
// which hangs below it. If it would pass the bottom of the screen it goes above instead. With a
// screen height of 1080, a corner at Y = 1000, a 16 pixel button and a height of 130, 1130 exceeds
// 1080, so Y becomes 1000 - 146 = 854 and the drop-down ends at 984, the top of a 16 pixel row.
TPoint TBasicInplaceDropDownButton::DropDownPlace(const TCXRect& AUnder, int32_t AWidth, int32_t AHeight) {
  const TPoint corner = FInspector->ClientToScreen(TPoint{AUnder.X + AUnder.Width, AUnder.Y + AUnder.Height});
  TPoint at{corner.X - AWidth, corner.Y};
  if (at.Y + AHeight > Screen->Height()) at.Y -= Height() + AHeight;
  return at;
}

void TBasicInplaceDropDownButton::PaintDropDown() {
  Ref<IPaintObjects> paint = FInspector->GetPaintObjects();
  if (!paint) return;
  PaintPicture(FPressed   ? paint->GetDropDownPressedImage()
               : FMouseIn ? paint->GetDropDownHighlightImage()
                          : paint->GetDropDownImage(),
               clWhite);
}

// ---------------------------------------------------------------------------
// Popup lists

TBasicInplacePopupList::TBasicInplacePopupList(TBasicInplaceListButton* AOwner, TForm* AWindow)
    : TListBox(AWindow), FButton(AOwner), FWindow(AWindow) {
  // The window is both owner and parent of the list box, so freeing the window disposes of the
  // list as well. The list takes no tab stop because the button holds the focus and forwards keys
  // to it.
  SetParent(AWindow);
  SetAlign(alClient);
  SetTabStop(false);
}

// Moves the selection for a key forwarded by the button and sets AKey to 0 if it was used. Results
// are held within 0..count - 1, also when nothing is selected: from -1, Down gives 0 and Up gives
// max(0, -2) = 0.
void TBasicInplacePopupList::ListKeyDown(uint16_t& AKey, TShiftState AShift) {
  const int32_t count = Items()->Count();
  if (count == 0) return;
  // Whole rows that fit in the list: a client height of 130 with rows of 16 gives 8. Both max
  // calls matter, the inner one against dividing by zero and the outer one so that Page Up and
  // Page Down move at least one row.
  const int32_t page = std::max(1, ClientHeight() / std::max(1, ItemHeight()));
  int32_t at = ItemIndex();
  switch (AKey) {
  case VK_UP: at = std::max(0, at - 1); break;
  case VK_DOWN: at = std::min(count - 1, at + 1); break;
  case VK_PRIOR: at = std::max(0, at - page); break;
  case VK_NEXT: at = std::min(count - 1, at + page); break;
  case VK_HOME: at = 0; break;
  case VK_END: at = count - 1; break;
  default: return;
  }
  (void)AShift;
  SetItemIndex(at);
  AKey = 0;
}

// The millisecond clock used by type-ahead. It is returned by reference, so assigning to it
// replaces the clock for all lists. The default is a steady clock, which changes to the system
// time do not affect.
std::function<int64_t()>& TPrpoertyInplacePopupList::Ticks() {
  static std::function<int64_t()> ticks = [] {
    return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count());
  };
  return ticks;
}

void TPrpoertyInplacePopupList::ListKeyDown(uint16_t& AKey, TShiftState AShift) {
  // Alt+Up closes without accepting. It has to be tested before the base class, which ignores Alt
  // and would treat the key as a plain Up.
  if (AKey == VK_UP && AShift.Contains(ssAlt)) {
    AKey = 0;
    FButton->CloseUp(false);
    return;
  }
  // Alt+Down leaves the open list as it is.
  if (AKey == VK_DOWN && AShift.Contains(ssAlt)) {
    AKey = 0;
    return;
  }
  TBasicInplacePopupList::ListKeyDown(AKey, AShift);
}

// Type-ahead: characters typed in quick succession build up a prefix, and the first item that
// starts with it is selected. With no match the selection stays, but the character still counts as
// used.
void TPrpoertyInplacePopupList::ListChar(char16_t& AKey) {
  // Backspace and Escape start the search over. AKey is left as it is, so the inherited handler
  // still gets them.
  if (AKey == 8 || AKey == 27) {
    FSearchText.clear();
    return;
  }
  if (AKey < 32 || AKey > 255) return;
  const int64_t now = Ticks()();
  // The pause is measured from the previous character, not from the first. "b" at 0 ms and "l" at
  // 1900 ms search for "bl", and "u" at 3800 ms still extends it; a gap of more than 2000 ms
  // starts a new search.
  if (now - FLastTick > 2000) FSearchText.clear();
  FLastTick = now;
  // The search text is UTF-8: a letter above 127 (an umlaut, an accent) is
  // one character of it, and letters compare ignoring their case.
  QString search = QString::fromUtf8(FSearchText.data(), qsizetype(FSearchText.size()));
  // At 32 characters the prefix stops growing. Further characters are still taken and still renew
  // the time, but search for the same text.
  if (search.size() < 32) {
    search += QChar(AKey);
    AppendUTF8(FSearchText, AKey);
  }
  for (int32_t i = 0; i < Items()->Count(); ++i) {
    const String item = Items()->Strings(i);
    if (QString::fromUtf8(item.data(), qsizetype(item.size())).startsWith(search, Qt::CaseInsensitive)) {
      SetItemIndex(i);
      break;
    }
  }
  AKey = 0;
}

// ---------------------------------------------------------------------------
// TBasicInplaceListButton

TBasicInplaceListButton::TBasicInplaceListButton(TInspectorNodesHost* AOwner, Ref<IInspectorNode> ANode,
                                                 Ref<IMemberEditor> AEditor)
    : TBasicInplaceDropDownButton(AOwner, std::move(ANode), std::move(AEditor)) {
  NewList();
}

TBasicInplaceListButton::~TBasicInplaceListButton() {
  // A button destroyed with its list open must clear the inspector's popup state here, because
  // CloseUp does not run on this path.
  if (FListVisible) {
    FListVisible = false;
    FInspector->SetInPopup(false);
  }
  // The window goes rather than the list, since the window owns the list.
  if (FActiveList) FActiveList->Window()->Free();
  FActiveList = nullptr;
}

// Replaces the list and its window with fresh, hidden ones. Items, draw handlers and selection do
// not carry over, so DropDown sets them all each time, and a pointer taken from FActiveList
// earlier must not be used after this call.
void TBasicInplaceListButton::NewList(bool APlain) {
  if (FActiveList) FActiveList->Window()->Free();
  auto* window = TForm::Create(this);
  // The popup must not be activated when shown: the button would lose the focus, and WMKillFocus
  // would close the list again.
  window->SetNoActivate(true);
  window->SetBorderStyle(bsNone);
  window->SetFormStyle(fsStayOnTop);
  window->OnPressOutside = TNotifyEvent(this, &TBasicInplaceListButton::PressOutside);
  FActiveList = APlain ? TBasicInplacePopupList::Create(this, window) : TPrpoertyInplacePopupList::Create(this, window);
  FActiveList->OnMouseUp = TMouseEvent(this, &TBasicInplaceListButton::ListMouseUp);
}

// Sizes, places and shows the filled list. Items, style, OnMeasureItem and the selection have to
// be set beforehand, because the height is worked out from them.
void TBasicInplaceListButton::ShowList(const TCXRect& AUnder) {
  TBasicInplacePopupList* list = FActiveList;
  TForm* window = list->Window();
  // In the fixed-height case, 12 items of 16 pixels give 8 rows and a height of 2 + 128 = 130,
  // while an empty list gets 2 + 16 = 18.
  const int32_t rows = std::clamp(list->Items()->Count(), 1, MaxListRows);
  int32_t height = 2;
  if (list->Style() == lbOwnerDrawVariable) {
    // Rows may differ in height, so the first ones, up to eight, are measured one by one. Without
    // a measure handler each counts as ItemHeight.
    for (int32_t i = 0; i < rows && i < list->Items()->Count(); ++i) {
      int32_t h = list->ItemHeight();
      if (list->OnMeasureItem) list->OnMeasureItem(list, i, h);
      height += h;
    }
    if (list->Items()->Count() == 0) height += list->ItemHeight();
  } else {
    height += rows * list->ItemHeight();
  }
  // The list is at least one pixel wider than the value column and grows to fit its longest text:
  // a text 150.3 pixels wide needs ceil(154.3) = 155. The limit to the inspector's client width is
  // applied last, so it wins over both.
  int32_t width = AUnder.Width + 1;
  if (Ref<IPaintObjects> paint = FInspector->GetPaintObjects())
    if (Ref<TCXFont> font = paint->GetFont())
      for (int32_t i = 0; i < list->Items()->Count(); ++i)
        width = std::max(width, int32_t(std::ceil(CXMeasureText(*font, list->Items()->Strings(i)).Width + 4)));
  width = std::min(width, FInspector->ClientWidth());
  const TPoint at = DropDownPlace(AUnder, width, height);
  window->SetBounds(at.X, at.Y, width, height);
  window->Show();
  FListVisible = true;
  FInspector->SetInPopup(true);
  // With the focus on the button, keys arrive at its KeyDown and KeyPress and are forwarded to the
  // list, and a later loss of focus closes it.
  if (CanFocus()) SetFocus();
}

// If the list were closed here, a ButtonDown that follows would find nothing open and drop the
// list again, so a press on the button could not close it.
void TBasicInplaceListButton::PressOutside(TObject*) {
  // A press on the button itself closes the list through the button.
  if (FMouseIn) return;
  if (FListVisible) CloseUp(false);
}

void TBasicInplaceListButton::ListMouseUp(TObject*, TMouseButton AButton, TShiftState, int32_t X, int32_t Y) {
  if (AButton != mbLeft || !FListVisible) return;
  // Releasing over the list accepts the selected row, and releasing elsewhere cancels, so a press
  // can be dragged off the list to back out.
  const bool inside = X >= 0 && Y >= 0 && X < FActiveList->ClientWidth() && Y < FActiveList->ClientHeight();
  CloseUp(inside);
}

void TBasicInplaceListButton::DoDropDownKeys(uint16_t& AKey, TShiftState AShift) {
  // Alt combinations are left to ListKeyDown, where Alt+Up and Alt+Down have their own meaning.
  if (!FListVisible || AShift.Contains(ssAlt)) return;
  if (AKey == VK_RETURN || AKey == VK_ESCAPE) {
    const bool accept = AKey == VK_RETURN;
    // The key is marked as used before CloseUp, so Enter or Escape goes no further than closing
    // the list.
    AKey = 0;
    CloseUp(accept);
  }
}

void TBasicInplaceListButton::DispatchKeyDown(uint16_t& AKey, TShiftState AShift) {
  if (FListVisible && AKey) FActiveList->ListKeyDown(AKey, AShift);
}

void TBasicInplaceListButton::DispatchChar(char16_t& AKey) {
  if (FListVisible && AKey) FActiveList->ListChar(AKey);
}

// Copies the selected row's text and returns whether there was one. AText is untouched if nothing
// is selected.
bool TBasicInplaceListButton::TakeSelection(String& AText, TObject*& ATag) {
  (void)ATag;
  const int32_t index = FActiveList->ItemIndex();
  const bool selected = index >= 0 && index < FActiveList->Items()->Count();
  if (selected) AText = FActiveList->Items()->Strings(index);
  return selected;
}

// Enters a chosen value as if it had been typed. The edit gets Escape in both cases; only an
// accepted choice then sets the text, marks it modified and sends Enter. Without an in-place edit
// nothing is written.
void TBasicInplaceListButton::WriteThroughEdit(bool AAccept, const String& AText) {
  Inspector::TInplaceEdit* edit = FInspector->InplaceEdit();
  if (!edit) return;
  edit->InnerKeyPress(VK_ESCAPE, TShiftState(), 27);
  if (AAccept) {
    edit->SetText(AText);
    edit->SetModified(true);
    edit->InnerKeyPress(VK_RETURN, TShiftState(), u'\r');
  }
}

// ---------------------------------------------------------------------------
// TPrpoertyInplaceListButton

TPrpoertyInplaceListButton::TPrpoertyInplaceListButton(TInspectorNodesHost* AOwner, Ref<IInspectorNode> ANode,
                                                       Ref<IMemberEditor> AEditor)
    : TBasicInplaceListButton(AOwner, std::move(ANode), AEditor), FMemberEditor(AEditor) {}

// An editor without the optional interface keeps its button; one that has it decides by
// GetDropDownListAvailable.
bool TPrpoertyInplaceListButton::GetVisible() {
  Ref<IOptionalPropertyEditorDropDownList> optional = Ask<IOptionalPropertyEditorDropDownList>(FMemberEditor);
  return !optional || optional->GetDropDownListAvailable();
}

std::vector<String> TPrpoertyInplaceListButton::Values() {
  Ref<IPropertyEditorDropDownStringList> list = Ask<IPropertyEditorDropDownStringList>(FMemberEditor);
  return list ? list->GetStringListValues() : std::vector<String>();
}

std::vector<String> TPrpoertyInplaceCategorizedListButton::Values() {
  std::vector<String> values;
  Ref<IPropertyEditorDropDownCategorizedStringList> list =
      Ask<IPropertyEditorDropDownCategorizedStringList>(FMemberEditor);
  // Takes the value of each item and leaves its category out, so the result is a flat list in the
  // editor's order.
  if (Ref<ICategorizedValueList> items = list ? list->GetStringListValues() : nullptr)
    for (int32_t i = 0; i < items->GetCount(); ++i) values.push_back(items->GetItem(i).Value);
  return values;
}

bool TPrpoertyInplaceListButton::DropDown(bool) {
  if (FListVisible) return true;
  TBasicInplacePopupList* list = FActiveList;
  list->Items()->Clear();
  // The editor may draw its own rows, in which case it also measures them. Otherwise rows have a
  // fixed height and DefaultDrawItem paints them.
  if (Ask<IPropertyEditorListDraw>(FMemberEditor)) {
    list->SetStyle(lbOwnerDrawVariable);
    list->OnMeasureItem = TMeasureItemEvent(this, &TPrpoertyInplaceListButton::MeasureHeight);
    list->OnDrawItem = TDrawItemEvent(this, &TPrpoertyInplaceListButton::DrawItem);
  } else {
    list->SetStyle(lbOwnerDrawFixed);
    list->OnDrawItem = TDrawItemEvent(this, &TPrpoertyInplaceListButton::DefaultDrawItem);
  }
  Ref<IPropertyEditor> editor = Ask<IPropertyEditor>(FMemberEditor);
  const String defaultValue = editor ? editor->GetDefaultStringValue() : String();
  FDefaultIndex = -1;
  const std::vector<String> values = Values();
  for (size_t i = 0; i < values.size(); ++i) {
    list->Items()->Add(values[i]);
    // Remembers the row to draw in bold. The comparison is exact, and if a value occurs twice the
    // last row wins; -1 means no row is the default.
    if (values[i] == defaultValue) FDefaultIndex = int32_t(i);
  }
  if (editor) {
    const std::vector<String> current = editor->GetStringValues(nullptr);
    if (!current.empty())
      for (int32_t i = 0; i < list->Items()->Count(); ++i)
        if (SameText(list->Items()->Strings(i), current.front())) {
          list->SetItemIndex(i);
          break;
        }
  }
  ShowList(ValueRect(FNode));
  return true;
}

void TPrpoertyInplaceListButton::CloseUp(bool AAccept) {
  if (!FListVisible) return;
  String text;
  TObject* tag = nullptr;
  // The text must be read before NewList below, which frees the list it comes from.
  const bool accept = AAccept && TakeSelection(text, tag);
  FActiveList->Window()->Hide();
  // From here on a nested call returns at the top. Moving the focus to the edit further down
  // triggers WMKillFocus on this button, which could otherwise close a second time.
  FListVisible = false;
  FInspector->SetInPopup(false);
  NewList();
  WriteThroughEdit(accept, text);
  // The focus returns to the edit only if the button still has it, so a list that closed because
  // the user moved elsewhere does not pull the focus back.
  if (Focused())
    if (Inspector::TInplaceEdit* edit = FInspector->InplaceEdit(); edit && edit->Visible()) edit->SetFocus();
}

// AHeight comes in as the default row height and goes out as the editor's answer; without a
// drawing editor or paint objects it stays as it was. The selected row is measured with the
// selected look, so the selection has to be set before ShowList.
void TPrpoertyInplaceListButton::MeasureHeight(TWinControl*, int32_t AIndex, int32_t& AHeight) {
  Ref<IPropertyEditorListDraw> draw = Ask<IPropertyEditorListDraw>(FMemberEditor);
  Ref<IPaintObjects> paint = FInspector->GetPaintObjects();
  if (!draw || !paint) return;
  TCXSize size{10, AHeight};
  Ref<IItemObjectSet> set = paint->GetListSet();
  Ref<IPaintObjectSet> look = AIndex == FActiveList->ItemIndex() ? set->GetSelected() : set->GetNone();
  draw->ListGetSize(TValue::From(FActiveList->Items()->Strings(AIndex)), FInspector->MeasuringGraphics(), paint, look, size);
  AHeight = size.Height;
}

void TPrpoertyInplaceListButton::DrawItem(TWinControl*, int32_t AIndex, const TRect& ARect, TOwnerDrawState AState) {
  Ref<IPropertyEditorListDraw> draw = Ask<IPropertyEditorListDraw>(FMemberEditor);
  Ref<IPaintObjects> paint = FInspector->GetPaintObjects();
  TCanvas* canvas = FActiveList->Canvas();
  if (!draw || !paint || !canvas || !canvas->Graphics()) return;
  const bool selected = AState.Contains(odSelected);
  Ref<IItemObjectSet> set = paint->GetListSet();
  draw->ListDrawValue(TValue::From(FActiveList->Items()->Strings(AIndex)), *canvas->Graphics(), paint,
                      selected ? set->GetSelected() : set->GetNone(),
                      TCXRect{ARect.Left, ARect.Top, ARect.Width(), ARect.Height()}, selected);
}

void TPrpoertyInplaceListButton::DefaultDrawItem(TWinControl*, int32_t AIndex, const TRect& ARect,
                                                 TOwnerDrawState AState) {
  TCanvas* canvas = FActiveList->Canvas();
  if (!canvas) return;
  const bool selected = AState.Contains(odSelected);
  canvas->Brush()->SetColor(selected ? clHighlight : clWindow);
  canvas->Font()->SetColor(selected ? clHighlightText : clWindowText);
  TFontStyles style;
  if (AIndex == FDefaultIndex) style.Include(fsBold);
  // The canvas font is reused from row to row, so the style is set for each one. Setting it for
  // the default row alone would leave the rows painted after it in bold.
  canvas->Font()->SetStyle(style);
  canvas->FillRect(ARect);
  canvas->TextOut(ARect.Left, ARect.Top, FActiveList->Items()->Strings(AIndex));
}

// ---------------------------------------------------------------------------
// TInplaceBindingButton

TInplaceBindingButton::TInplaceBindingButton(TInspectorNodesHost* AOwner, Ref<IInspectorNode> ANode,
                                             Ref<IMemberEditor> AEditor)
    : TBasicInplaceListButton(AOwner, std::move(ANode), std::move(AEditor)) {
  UpdateButtonImageSet();
  NewList(true);
}

// Chooses the picture from the pin type of the first binding, or the add-pin picture if there is
// none. A first binding without a pin, or with a type not listed, keeps the picture already
// chosen.
void TInplaceBindingButton::UpdateButtonImageSet() {
  Ref<IPaintObjects> paint = FInspector->GetPaintObjects();
  if (!paint) return;
  Ref<IArrayList<TRZBasicPinBinding*>> bindings = FNode->GetBindings();
  if (!bindings || bindings->GetCount() == 0) {
    FPinObjectSet = paint->GetAddPinImageSet();
    return;
  }
  TRZBasicPin* pin = bindings->GetItem(0) ? bindings->GetItem(0)->GetPin() : nullptr;
  if (!pin) return;
  switch (pin->GetPinType()) {
  case ptSource: FPinObjectSet = paint->GetSourcePinImageSet(); break;
  case ptSink: FPinObjectSet = paint->GetSinkPinImageSet(); break;
  case ptMultiSink: FPinObjectSet = paint->GetMultiSinkPinImageSet(); break;
  case ptState: FPinObjectSet = paint->GetStatePinImageSet(); break;
  default:
    if (!FPinObjectSet) FPinObjectSet = paint->GetAddPinImageSet();
    break;
  }
}

void TInplaceBindingButton::Paint() {
  if (!FPinObjectSet) return PaintPicture(nullptr, MidnightBlue);
  PaintPicture(FPressed   ? FPinObjectSet->GetImageDown()
               : FMouseIn ? FPinObjectSet->GetImageHighlight()
                          : FPinObjectSet->GetImage(),
               MidnightBlue);
}

bool TInplaceBindingButton::DropDown(bool AFromDownKey) {
  // This list is opened with the mouse only; returning false tells the caller that the key opened
  // nothing.
  if (AFromDownKey) return false;
  if (FListVisible) return true;
  TBasicInplacePopupList* list = FActiveList;
  list->Items()->Clear();
  list->SetStyle(lbOwnerDrawVariable);
  list->OnDrawItem = TDrawItemEvent(this, &TInplaceBindingButton::DrawItem);
  // FRows runs parallel to the list items: row i of the list stands for FRows[i]. Row 0 is
  // "(None)" with a null entry, so each Add needs a matching push_back.
  FRows.clear();
  list->Items()->Add("(None)");
  FRows.push_back(nullptr);
  String select = "(None)";
  Ref<IRZRegisteredBindings> available = FNode->GetAvailableBindings();
  Ref<IArrayList<TRZBasicPinBinding*>> bindings = FNode->GetBindings();
  const bool bound = bindings && bindings->GetCount() > 0 && bindings->GetItem(0);
  for (int32_t i = 0; available && i < available->GetCount(); ++i) {
    Ref<IRZRegisteredBinding> r = available->GetItem(i);
    list->Items()->Add(r->GetDisplayName());
    FRows.push_back(r);
    // The current binding is recognised by its class name. If no available binding matches,
    // "(None)" stays selected.
    if (bound && r->GetBindingClass() && bindings->GetItem(0)->ClassName() == r->GetBindingClass()->ClassName())
      select = r->GetDisplayName();
  }
  for (int32_t i = 0; i < list->Items()->Count(); ++i)
    if (list->Items()->Strings(i) == select) {
      list->SetItemIndex(i);
      break;
    }
  ShowList(FNode->GetNodeRect());
  return true;
}

void TInplaceBindingButton::CloseUp(bool AAccept) {
  if (!FListVisible) return;
  const int32_t index = FActiveList->ItemIndex();
  const bool accept = AAccept && index >= 0 && index < FActiveList->Items()->Count();
  // A null choice together with accept means "(None)", which removes the binding, so accept has to
  // be tested separately from the chosen entry.
  Ref<IRZRegisteredBinding> chosen = accept && size_t(index) < FRows.size() ? FRows[size_t(index)] : nullptr;
  FActiveList->Window()->Hide();
  FListVisible = false;
  FInspector->SetInPopup(false);
  NewList();
  if (accept) {
    Ref<IInspectorNode> node = FNode;
    ChangeBinding(chosen);
    UpdateButtonImageSet();
    node->InvalidateMember();
    Invalidate();
  }
  if (Focused())
    if (Inspector::TInplaceEdit* edit = FInspector->InplaceEdit(); edit && edit->Visible()) edit->SetFocus();
}

// Puts ABinding in place of the node's current binding, null meaning none. Nothing happens if
// there is neither an old nor a new one, or if the new one has the class already bound. Otherwise
// the old binding is removed before the new one is added.
void TInplaceBindingButton::ChangeBinding(const Ref<IRZRegisteredBinding>& ABinding) {
  Ref<IArrayList<TRZBasicPinBinding*>> bindings = FNode->GetBindings();
  const bool bound = bindings && bindings->GetCount() > 0;
  if (!bound && !ABinding) return;
  if (bound && ABinding && bindings->GetItem(0) && ABinding->GetBindingClass() &&
      bindings->GetItem(0)->ClassName() == ABinding->GetBindingClass()->ClassName())
    return;
  if (bound) {
    // The question is asked if at least one bound pin is connected. Closing the box without
    // choosing Yes counts as No.
    bool connected = false;
    for (int32_t i = 0; i < bindings->GetCount(); ++i)
      if (TRZBasicPinBinding* b = bindings->GetItem(i); b && b->GetPin() && b->GetPin()->IsConnected()) connected = true;
    // No keeps everything as it was: the old binding stays and the new one is not added.
    if (connected && MessageDlg("Do you want to delete the connected pin and lose the connections?", mtWarning,
                                {mbYes, mbNo}) != mrYes)
      return;
    FNode->RemoveBinding();
  }
  if (ABinding) FNode->AddBinding(ABinding);
}

void TInplaceBindingButton::DrawItem(TWinControl*, int32_t AIndex, const TRect& ARect, TOwnerDrawState AState) {
  Ref<IPaintObjects> paint = FInspector->GetPaintObjects();
  TCanvas* canvas = FActiveList->Canvas();
  if (!paint || !canvas || !canvas->Graphics()) return;
  TCXGraphics& g = *canvas->Graphics();
  const bool selected = AState.Contains(odSelected);
  Ref<IPaintObjectSet> look = selected ? paint->GetListSet()->GetSelected() : paint->GetListSet()->GetNone();
  g.FillRectangle(*look->GetBackgroundBrush(), float(ARect.Left), float(ARect.Top), float(ARect.Width()),
                  float(ARect.Height()));
  // Looks up the registered binding for this row. The null entry of row 0 gets the clear picture
  // instead of a pin.
  Ref<IRZRegisteredBinding> r = size_t(AIndex) < FRows.size() ? FRows[size_t(AIndex)] : nullptr;
  CXBitmap picture;
  if (!r) {
    picture = paint->GetClearImage();
  } else {
    Ref<IPinButtonObjectSet> set;
    switch (int(r->GetMode())) {
    case 0:
    case 5: set = paint->GetSourcePinImageSet(); break;
    case 2: set = paint->GetMultiSinkPinImageSet(); break;
    case 3: set = paint->GetStatePinImageSet(); break;
    case 1:
    case 4: set = paint->GetSinkPinImageSet(); break;
    default: break;
    }
    // A mode not handled above leaves set null: the row then has no picture, but its text stays
    // aligned with the others.
    if (set) picture = set->GetImageGrayed();
  }
  if (picture) g.DrawImage(*picture, float(ARect.Left), float(ARect.Top));
  // The text starts 16 pixels in, to the right of the picture: in a row 120 pixels wide it gets
  // 104.
  const TCXRectF text{float(ARect.Left + 16), float(ARect.Top), float(ARect.Width() - 16), float(ARect.Height())};
  if (paint->GetFont() && look->GetFontBrush())
    g.DrawString(FActiveList->Items()->Strings(AIndex), *paint->GetFont(), text, paint->GetStringFormat().Get(),
                 *look->GetFontBrush());
}

// ---------------------------------------------------------------------------
// Hosted drop-down

TInplaceDropDownPropertyEditorHost::TInplaceDropDownPropertyEditorHost(TInplaceDropDownDialogButton* AOwner)
    : TForm(AOwner), FButton(AOwner) {
  SetNoActivate(true);
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
}

void TInplaceDropDownPropertyEditorHost::DropDownControl(TControl* AControl) {
  if (!AControl) return;
  FControl = AControl;
  // The right edge is noted before resizing and then kept. A host at Left 300 and 121 wide ends at
  // 421; a control 200 wide moves Left to 221, so the drop-down grows to the left and stays
  // aligned with the value column.
  const int32_t right = Left() + Width();
  AControl->SetParent(this);
  AControl->SetBounds(0, 0, AControl->Width(), AControl->Height());
  SetBounds(right - AControl->Width(), Top(), AControl->Width(), AControl->Height());
  Show();
  if (auto* win = dynamic_cast<TWinControl*>(AControl); win && win->CanFocus()) win->SetFocus();
  // Tells DropDown that the editor really supplied a control. A host still unactivated when
  // ShowHosted returns is closed at once.
  FActivated = true;
}

void TInplaceDropDownPropertyEditorHost::CloseDropDown(bool AAccept) { FButton->CloseUp(AAccept); }

TInplaceDropDownDialogButton::TInplaceDropDownDialogButton(TInspectorNodesHost* AOwner, Ref<IInspectorNode> ANode,
                                                           Ref<IMemberEditor> AEditor)
    : TBasicInplaceDropDownButton(AOwner, std::move(ANode), AEditor), FEditor(Ask<IPropertyEditorHosted>(AEditor)) {}

TInplaceDropDownDialogButton::~TInplaceDropDownDialogButton() {
  if (FDropDownHost) CloseUp(false);
}

bool TInplaceDropDownDialogButton::DropDown(bool) {
  if (FDropDownHost || !FEditor) return true;
  FDropDownHost = TInplaceDropDownPropertyEditorHost::Create(this);
  FDropDownHost->OnPressOutside = TNotifyEvent(this, &TInplaceDropDownDialogButton::PressOutside);
  const TCXRect value = ValueRect(FNode);
  const int32_t width = value.Width + 1;
  // The height of 100 is provisional: DropDownControl resizes the host to the control it is given.
  const TPoint at = DropDownPlace(value, width, 100);
  FDropDownHost->SetBounds(at.X, at.Y, width, 100);
  FEditor->ShowHosted(Ref<IPropertyEditorHost>(static_cast<IPropertyEditorHost*>(FDropDownHost)));
  // The editor may already have called CloseDropDown inside ShowHosted. CloseUp has then set
  // FDropDownHost to null, so the pointer is tested again here.
  if (FDropDownHost && FDropDownHost->Activated()) {
    // The button keeps the focus (the host never takes it) and hands the keys on.
    if (CanFocus()) SetFocus();
    FInspector->SetInPopup(true);
  } else if (FDropDownHost) {
    CloseUp(false);
  }
  return true;
}

void TInplaceDropDownDialogButton::PressOutside(TObject*) {
  if (FMouseIn) return;
  if (FDropDownHost) CloseUp(false);
}

void TInplaceDropDownDialogButton::CloseUp(bool AAccept) {
  if (!FDropDownHost) return;
  TInplaceDropDownPropertyEditorHost* host = FDropDownHost;
  // Cleared first, so that a further CloseUp caused by hiding the host or moving the focus returns
  // at once instead of freeing it twice.
  FDropDownHost = nullptr;
  // The control is taken out of the host before the host is freed; a window destroys the child
  // controls it still contains.
  if (TControl* control = host->HostedControl()) control->SetParent(nullptr);
  host->Hide();
  host->Free();
  FInspector->SetInPopup(false);
  Inspector::TInplaceEdit* edit = FInspector->InplaceEdit();
  if (!edit) return;
  edit->InnerKeyPress(VK_ESCAPE, TShiftState(), 27);
  if (AAccept) {
    // There is no list row to copy here, so the edit is filled by PopulateEditor and then marked
    // modified and confirmed with Enter.
    edit->PopulateEditor(false, false);
    edit->SetModified(true);
    edit->InnerKeyPress(VK_RETURN, TShiftState(), u'\r');
  }
  if (Focused() && edit->Visible()) edit->SetFocus();
}

namespace {
// The Qt key of a virtual key the hosted controls act on (0: none).
int QtKeyOf(uint16_t AKey) {
  // Letters, digits and function keys are consecutive in both numberings, so the offset carries
  // over: 'C' is 'A' + 2 and becomes Qt::Key_A + 2, which is Qt::Key_C.
  if (AKey >= 'A' && AKey <= 'Z') return Qt::Key_A + (AKey - 'A');
  if (AKey >= '0' && AKey <= '9') return Qt::Key_0 + (AKey - '0');
  if (AKey >= VK_F1 && AKey <= VK_F12) return Qt::Key_F1 + (AKey - VK_F1);
  switch (AKey) {
  case VK_LEFT: return Qt::Key_Left;
  case VK_RIGHT: return Qt::Key_Right;
  case VK_UP: return Qt::Key_Up;
  case VK_DOWN: return Qt::Key_Down;
  case VK_PRIOR: return Qt::Key_PageUp;
  case VK_NEXT: return Qt::Key_PageDown;
  case VK_HOME: return Qt::Key_Home;
  case VK_END: return Qt::Key_End;
  case VK_SPACE: return Qt::Key_Space;
  case VK_BACK: return Qt::Key_Backspace;
  case VK_DELETE: return Qt::Key_Delete;
  case VK_INSERT: return Qt::Key_Insert;
  case VK_TAB: return Qt::Key_Tab;
  default: return 0;
  }
}

// Hands a key to a hosted Qt widget as Qt's own key press: the layer's key
// path gives the control its key-down and character messages, then the
// widget acts on it (a calendar moves its date).
bool SendQtKey(QWidget* AInner, uint16_t AKey, TShiftState AShift) {
  // Keys without a Qt counterpart are reported as not sent, and DispatchKeyDown falls back to the
  // layer's messages.
  const int key = QtKeyOf(AKey);
  if (!key) return false;
  // A compound widget may pass its focus to an inner one. The event is sent directly rather than
  // through the focus, so the chain of proxies has to be followed by hand to reach the widget that
  // handles keys.
  QWidget* to = AInner;
  while (to->focusProxy()) to = to->focusProxy();
  Qt::KeyboardModifiers mods;
  if (AShift.Contains(ssShift)) mods |= Qt::ShiftModifier;
  if (AShift.Contains(ssCtrl)) mods |= Qt::ControlModifier;
  if (AShift.Contains(ssAlt)) mods |= Qt::AltModifier;
  QString text;
  // With Ctrl or Alt held the event carries no text, so a shortcut does not also type a character.
  // Otherwise letters follow Shift: 'Q' is 0x51, and without Shift 0x51 - 0x41 + 0x61 = 0x71 gives
  // 'q'.
  if (!(mods & (Qt::ControlModifier | Qt::AltModifier))) {
    if (AKey >= 'A' && AKey <= 'Z') text = QChar(AShift.Contains(ssShift) ? AKey : AKey - 'A' + 'a');
    else if ((AKey >= '0' && AKey <= '9') || AKey == VK_SPACE) text = QChar(AKey);
  }
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  // sendEvent delivers before it returns, so the event can live on the stack.
  QCoreApplication::sendEvent(to, &press);
  return true;
}
} // namespace

void TInplaceDropDownDialogButton::DispatchKeyDown(uint16_t& AKey, TShiftState AShift) {
  if (!FDropDownHost || !AKey) return;
  const uint16_t key = AKey;
  // While the drop-down is open it takes each key, whether or not the hosted control reacts, so
  // none goes on to the inherited handler.
  AKey = 0;
  TWinControl* target = dynamic_cast<TWinControl*>(FDropDownHost->HostedControl());
  // A hosted control that is not a windowed one cannot take key messages, so the host form gets
  // them in its place.
  if (!target) target = FDropDownHost;
  const bool closing = key == VK_RETURN || key == VK_ESCAPE;
  // A Qt widget ignores the layer's messages: it gets the key as Qt's. Enter
  // and Esc take the messages alone, as their answer may close the drop-down
  // (which a widget in the midst of its own event must not see).
  if (auto* hosted = dynamic_cast<TQtHostedControl*>(target); hosted && hosted->Inner() && !closing)
    if (SendQtKey(hosted->Inner(), key, AShift)) return;
  // The key, then its character: the button is kept focused, so the
  // character never reaches the control on its own.
  const QPointer<QWidget> alive(Widget());
  target->Perform(WM_KEYDOWN, key, 0);
  // The key-down may have closed the drop-down or destroyed the button. The guarded pointer is
  // tested before FDropDownHost, since that field can be read only while the button exists, and
  // target is not touched again if either test fails.
  if (!closing || !alive || !FDropDownHost) return;
  target->Perform(WM_CHAR, key == VK_RETURN ? 13 : 27, 0);
}

} // namespace Korvane
