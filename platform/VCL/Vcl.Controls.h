// Controls of the visual class library, over Qt 6 Widgets.
//
// Threads. Everything here runs on the GUI thread (the thread that called
// Application->Initialize) except what says otherwise: Invalidate,
// PostMessage, PostMessageUnlessWaiting, IsMessageWaiting, SendMessage and
// IsWindow may be called from any thread. No Qt call is made off the GUI
// thread (every Qt entry of the layer checks, and stops the program with a
// message when called elsewhere); the one exception
// is the thread-safe wake-up posted to the GUI thread's event loop.
//
// Handles. A TWinControl owns one QWidget while its handle is allocated; the
// handle (HWND) is an opaque number never reused, FindControl maps it back.
// DestroyHandle / RecreateWnd run DestroyWnd / CreateWnd and renew the
// handle; the control keeps its bounds, texts, colours and children. The
// children's handles go first; the widgets inside the control's own go with
// it in one deletion, once none of them reaches a control.
//
// Messages. Every message a control handles - fed from Qt events, sent or
// posted - first passes the control's replaceable WindowProc as a TMessage
// with the platform's number; the default WndProc then dispatches it to the
// named virtual (WMLButtonDown, CMTextChanged, ...). Posted messages are
// delivered in order on the GUI thread; a count per (handle, number) answers
// "is one waiting"; a message for a handle that is gone is dropped.
//
// Geometry. Left and Top take any 32-bit value, Width and Height any but a
// negative one (typed or stored at the range's ends too): BoundsRect, the
// anchors, alignment, client sizes, scrolling and the conversions between
// client, parent and screen points sum them held at the range's ends
// (VCLDetail::SaturatedAdd). A windowed control's widget lies where Qt can
// hold it: its size at most QWIDGETSIZE_MAX (2^24 - 1) a side, its position
// within as much of the parent's origin (further out it is out of sight).
//
// Painting. Invalidate sets an atomic dirty mark; only the call that sets it
// queues the control for the GUI thread, so at most one request per control
// waits until it paints (the mark is cleared when its paint starts). A
// windowed control paints into a Cairo image of its own that QPainter blits
// without a copy: erase (WM_ERASEBKGND), its Paint, then its graphic controls
// in z-order, each clipped to its bounds (a window larger than Cairo's
// largest image, 32767 pixels a side, gets no picture). Repaint paints at once. A control
// freed meanwhile gets nothing.
//
// Input follows the platform's order: a double click gives down, up, then
// for the second press DblClick and MouseDown with ssDouble, then up, and one
// Click for the pair. Graphic controls get the mouse by hit test in their
// parent (the topmost visible, enabled one under the point). A control with
// csCaptureMouse holds the mouse from a button press to its release; losing
// the capture any other way sends it CM_CANCELMODE. Keys arrive as virtual-key
// codes with a TShiftState; a form with KeyPreview sees them first; a key set
// to 0 by KeyDown is swallowed (no KeyPress follows). A control that hosts a
// Qt widget gets the widget's input the same way, and the widget acts only
// on what reached the control's own WndProc unhandled (VCLDetail::
// HostWidgetInput). Tab (after KeyDown) moves the focus to the next control
// in the form's Tab order (TabOrder among siblings, a container's children
// after it) unless the control answers WM_GETDLGCODE with DLGC_WANTTAB or
// DLGC_WANTALLKEYS; the arrow keys move it among the control's siblings
// (Right and Down forward, TabStop or not) unless it answers
// DLGC_WANTARROWS or DLGC_WANTALLKEYS (the hosted widgets want them, the
// check box does not); Enter and Esc the control's key-down left (after
// KeyPreview and KeyDown) go to its form as CM_DIALOGKEY unless it answers
// DLGC_WANTALLKEYS (asked with the key in WParam): a windowed control offers the message to the controls
// inside until one takes it (for Enter the button with the focus, else the
// default button; the cancel button for Esc), and so do Ctrl+Tab and
// Ctrl+Shift+Tab (the page or tab control holding the focus, Vcl.ComCtrls).
// Accelerators: Alt and a character key (no Ctrl) the control's key-down
// left (typing nothing, taken or not), and a character
// typed on a control that answers DLGC_BUTTON without DLGC_WANTCHARS (a
// button, a check box, a radio button) that its
// KeyPress left, go to its form as CM_DIALOGCHAR with the character; a
// windowed control offers it to its graphic controls in z-order, then to
// its windowed ones in Tab order, each offering it to its own first, until
// one takes it (the first visible, enabled control whose caption marks the
// character, compared without case: Vcl.StdCtrls, Vcl.Buttons). A form's
// main menu takes the accelerators of its top items, and a page or tab
// control those of its tabs (Alt and the letter), before any control sees
// the key. A right click (after the control's mouse
// messages) or the menu key sends WM_CONTEXTMENU, which pops up PopupMenu
// (or the nearest parent's); Qt's own context menus never show.
//
// Freeing a windowed control destroys its handle, then frees every child
// control it still holds, owned or not (an owner later finds them gone); the
// others are not laid out again while they go.
//
// Drag and drop within the process (the drag block below the controls): one
// drag at a time, run by the layer over Qt's mouse and key events.
// BeginDrag(immediate) starts it at once; otherwise it starts when the
// pointer moves further than the threshold (Mouse->DragThreshold when -1)
// from where BeginDrag was called on either axis, and a button released
// before that ends it unstarted (the release goes on to the control as
// usual). DoStartDrag (OnStartDrag) runs at BeginDrag and may supply the drag
// object; without one the layer makes its own control drag object. The
// Source every drag-over and drop is given is the supplied drag object, or
// the dragged control when none was supplied. While the drag runs, the
// control under the pointer in any form of the program (a graphic control by
// hit test in its parent; a hosted Qt widget counts as its control) gets
// DragOver with dsDragEnter, dsDragMove on every move and dsDragLeave when
// the pointer leaves it or the drag ends elsewhere, in its client
// coordinates; Accept starts true when OnDragOver is set, false otherwise,
// and the last answer decides. Releasing the button drops: DragDrop
// (OnDragDrop) on the target when it accepted, else dsDragLeave; then the
// drag object's Finished, which for a control drag object calls the source's
// DoEndDrag (OnEndDrag) with the accepting target (nil when none) and the
// drop point in its client coordinates (0, 0 without a target). Esc, EndDrag
// (false), CancelDrag, the source losing the mouse capture (the drag holds
// it), hiding or freeing the source cancel: dsDragLeave to the target, no
// drop, end with a nil target and Cancelling set. The layer frees its own
// drag object and every TDragObjectEx/TDragControlObjectEx when the drag has
// ended; the caller frees other drag objects (in its end-drag handler, say).
// While the drag runs the layer takes every mouse event (no MouseMove,
// MouseUp or Click reaches a control) and shows the drag object's drag image
// (GetDragImages: its chosen image) in a window of its own with the image's
// hot spot at the pointer; the cursor is GetDragCursor's. A control freed
// while it is the target is dropped from the drag. A control with
// DragMode dmAutomatic calls BeginDrag(false) on every left button press.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "System.Classes.h"
#include "System.Types.h"
#include "Vcl.Graphics.h"
#include "Vcl.ImgList.h"
#include "Winapi.Messages.h"

class QWidget;

namespace Korvane {

class TWinControl;
class TCustomForm;
class TControl;
class TCustomHint;
class TBasicAction;
class TControlActionLink;
class TPopupMenu;

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

// The edges of its parent a control keeps its distance to when the parent
// resizes (akLeft and akTop: it stays put; akRight alone: it moves with the
// right edge; akLeft and akRight: it stretches).
enum TAnchorKind : uint8_t { akLeft, akTop, akRight, akBottom };
using TAnchors = TSet<TAnchorKind, 4>;
KV_TYPE_ALIAS(TAnchors)
// A control's place in its parent's Tab order (-1 .. 32767).
using TTabOrder = int32_t;
KV_TYPE_ALIAS(TTabOrder)
enum THelpType : uint8_t { htKeyword, htContext };
using THelpContext = int32_t;
KV_TYPE_ALIAS(THelpContext)
// A size limit in pixels (0: none).
using TConstraintSize = int32_t;
KV_TYPE_ALIAS(TConstraintSize)

enum TControlStyleItem : uint8_t {
  csAcceptsControls, csCaptureMouse, csDesignInteractive, csClickEvents, csFramed, csSetCaption, csOpaque,
  csDoubleClicks, csFixedWidth, csFixedHeight, csNoDesignVisible, csReplicatable, csNoStdEvents,
  csDisplayDragImage, csReflector, csActionClient, csMenuEvents, csNeedsBorderPaint, csParentBackground,
  csPannable, csAlignWithMargins, csGestures, csPaintBlackOpaqueOnGlass, csOverrideStylePaint
};
using TControlStyle = TSet<TControlStyleItem, 32>;

enum TControlStateItem : uint8_t {
  csLButtonDown, csClicked, csPalette, csReadingState, csAlignmentNeeded, csFocusing, csCreating, csPaintCopy,
  csCustomPaint, csDestroyingHandle, csDocking
};
using TControlState = TSet<TControlStateItem, 16>;

using TCursor = int16_t;
KV_TYPE_ALIAS(TCursor)
// The name of an input method editor (a text with its own type information).
using TImeName = String;
KV_TYPE_ALIAS(TImeName)
enum : TCursor {
  crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6, crSizeNS = -7,
  crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crDrag = -12, crNoDrop = -13,
  crHSplit = -14, crVSplit = -15, crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19,
  crHelp = -20, crHandPoint = -21, crSizeAll = -22, crSize = -22
};

// Cursor identifiers, a stored contract ("crDefault", "crSizeNS", ...);
// other values as their number.
bool CursorToIdent(int32_t ACursor, String& AIdent);
bool IdentToCursor(const String& AIdent, int32_t& ACursor);
String CursorToString(TCursor ACursor);
TCursor StringToCursor(const String& AText);
void GetCursorValues(const std::function<void(const String&)>& AProc);

using TMouseEvent = TMethodPointer<void(TObject*, TMouseButton, TShiftState, int32_t, int32_t)>;
using TMouseMoveEvent = TMethodPointer<void(TObject*, TShiftState, int32_t, int32_t)>;
using TKeyEvent = TMethodPointer<void(TObject*, uint16_t&, TShiftState)>;
using TKeyPressEvent = TMethodPointer<void(TObject*, char16_t&)>;
using TMouseWheelEvent = TMethodPointer<void(TObject*, TShiftState, int32_t, TPoint, bool&)>;
using TMouseWheelUpDownEvent = TMethodPointer<void(TObject*, TShiftState, TPoint, bool&)>;
using TWndMethod = TMethodPointer<void(TMessage&)>;

enum TDragMode : uint8_t { dmManual, dmAutomatic };
enum TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
class TDragObject;
using TStartDragEvent = TMethodPointer<void(TObject*, TDragObject*&)>;
// Sender, Source, X, Y, State, var Accept.
using TDragOverEvent = TMethodPointer<void(TObject*, TObject*, int32_t, int32_t, TDragState, bool&)>;
// Sender, Source, X, Y.
using TDragDropEvent = TMethodPointer<void(TObject*, TObject*, int32_t, int32_t)>;
// Sender, Target, X, Y.
using TEndDragEvent = TMethodPointer<void(TObject*, TObject*, int32_t, int32_t)>;

// The shift state of a mouse message's key flags (MK_*).
TShiftState KeysToShiftState(WPARAM AKeys);
// The shift state of the modifier keys down now.
TShiftState KeyboardStateToShiftState();

namespace VCLDetail {
// Sums and differences held at the ends of the 32-bit range: a control's
// edges (Left + Width, an anchor's move, a parent's offset) for geometry
// typed or stored at the range's ends, where the plain sum would overflow.
constexpr int32_t Saturated(int64_t AValue) noexcept {
  return AValue > INT32_MAX ? INT32_MAX : AValue < INT32_MIN ? INT32_MIN : int32_t(AValue);
}
constexpr int32_t SaturatedAdd(int32_t A, int32_t B) noexcept { return Saturated(int64_t(A) + B); }
constexpr int32_t SaturatedSub(int32_t A, int32_t B) noexcept { return Saturated(int64_t(A) - B); }
} // namespace VCLDetail

// The smallest and largest size a control takes (0: no limit); SetBounds
// keeps within them, and a change applies them at once.
class TSizeConstraints : public TPersistent {
  KV_CLASS(TSizeConstraints, TPersistent)
public:
  explicit TSizeConstraints(TControl* AControl = nullptr) : FControl(AControl) {}
  TConstraintSize MaxHeight() const { return FMaxHeight; }
  void SetMaxHeight(TConstraintSize AValue) { Store(FMaxHeight, AValue); }
  TConstraintSize MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(TConstraintSize AValue) { Store(FMaxWidth, AValue); }
  TConstraintSize MinHeight() const { return FMinHeight; }
  void SetMinHeight(TConstraintSize AValue) { Store(FMinHeight, AValue); }
  TConstraintSize MinWidth() const { return FMinWidth; }
  void SetMinWidth(TConstraintSize AValue) { Store(FMinWidth, AValue); }
  void Assign(TPersistent* ASource) override;
  // AWidth and AHeight brought within the limits.
  void Apply(int32_t& AWidth, int32_t& AHeight) const;
  TNotifyEvent OnChange;

private:
  void Store(TConstraintSize& AField, TConstraintSize AValue);
  TControl* FControl;
  TConstraintSize FMaxHeight = 0, FMaxWidth = 0, FMinHeight = 0, FMinWidth = 0;
};

// The space an aligned control with AlignWithMargins keeps around itself.
class TMargins : public TPersistent {
  KV_CLASS(TMargins, TPersistent)
public:
  explicit TMargins(TControl* AControl = nullptr) : FControl(AControl) {}
  int32_t Left() const { return FLeft; }
  void SetLeft(int32_t AValue) { Store(FLeft, AValue); }
  int32_t Top() const { return FTop; }
  void SetTop(int32_t AValue) { Store(FTop, AValue); }
  int32_t Right() const { return FRight; }
  void SetRight(int32_t AValue) { Store(FRight, AValue); }
  int32_t Bottom() const { return FBottom; }
  void SetBottom(int32_t AValue) { Store(FBottom, AValue); }
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom);
  void Assign(TPersistent* ASource) override;

private:
  void Store(int32_t& AField, int32_t AValue);
  TControl* FControl;
  int32_t FLeft = 3, FTop = 3, FRight = 3, FBottom = 3;
};

class TControl : public TComponent {
  KV_CLASS(TControl, TComponent)
public:
  explicit TControl(TComponent* AOwner = nullptr);
  ~TControl() override;
  void BeforeDestruction() override;

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* AParent);
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  // A windowed control becomes the parent (what a reader of a stored form
  // gives the controls it holds); anything else is ignored.
  void SetParentComponent(TComponent* AValue) override;

  int32_t Left() const { return FLeft; }
  int32_t Top() const { return FTop; }
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  void SetLeft(int32_t V) { SetBounds(V, FTop, FWidth, FHeight); }
  void SetTop(int32_t V) { SetBounds(FLeft, V, FWidth, FHeight); }
  void SetWidth(int32_t V) { SetBounds(FLeft, FTop, V, FHeight); }
  void SetHeight(int32_t V) { SetBounds(FLeft, FTop, FWidth, V); }
  virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
  // Left + Width and Top + Height are held at the range's ends.
  TRect BoundsRect() const {
    return {FLeft, FTop, VCLDetail::SaturatedAdd(FLeft, FWidth), VCLDetail::SaturatedAdd(FTop, FHeight)};
  }
  void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }
  virtual TRect ClientRect() const { return {0, 0, FWidth, FHeight}; }
  int32_t ClientWidth() const { return ClientRect().Width(); }
  int32_t ClientHeight() const { return ClientRect().Height(); }
  virtual void SetClientSize(int32_t AWidth, int32_t AHeight);
  void SetClientWidth(int32_t V) { SetClientSize(V, ClientHeight()); }
  void SetClientHeight(int32_t V) { SetClientSize(ClientWidth(), V); }
  TPoint ClientOrigin() const;
  TPoint ClientToScreen(TPoint P) const;
  TPoint ScreenToClient(TPoint P) const;
  // A point of this control's client area in AParent's client coordinates
  // (AParent must contain this control).
  TPoint ClientToParent(TPoint P, TWinControl* AParent = nullptr) const;

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign AValue);
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible and every parent up to a shown form visible.
  virtual bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool AValue);

  TColor Color() const { return FColor; }
  void SetColor(TColor AValue);
  // ParentColor: set on, the control takes its parent's colour (when
  // parented and whenever the parent's changes); set off, it keeps what it
  // holds. A stored control leaves Color out at its declared default, and a
  // loading one is parented (and takes the parent's colour) before its
  // values are read, so while loading (csLoading), ParentColor set off
  // first sets Color to its declared default (a Color stored beside it is
  // applied as well): a layer of the default colour on a panel of another
  // keeps its own.
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool AValue);
  TFont* Font() const { return FFont; }
  void SetFont(TFont* AValue) { FFont->Assign(AValue); }
  String Caption() const { return FText; }
  void SetCaption(const String& AValue) { SetText(AValue); }
  String Text() const { return FText; }
  void SetText(const String& AValue);
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool AValue);
  String Hint() const { return FHint; }
  void SetHint(const String& AValue) { FHint = AValue; }
  // Whether the control shows its Hint when the mouse rests on it; with
  // ParentShowHint it follows its parent's ShowHint.
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool AValue);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool AValue);
  // The hint object that shows this control's hint instead of the
  // application's hint window (nil: none).
  TCustomHint* CustomHint() const { return FCustomHint; }
  void SetCustomHint(TCustomHint* AValue);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors AValue);
  TSizeConstraints* Constraints() const { return FConstraints; }
  void SetConstraints(TSizeConstraints* AValue) { FConstraints->Assign(AValue); }
  TMargins* Margins() const { return FMargins; }
  void SetMargins(TMargins* AValue) { FMargins->Assign(AValue); }
  bool AlignWithMargins() const { return FAlignWithMargins; }
  void SetAlignWithMargins(bool AValue);
  THelpType HelpType() const { return FHelpType; }
  void SetHelpType(THelpType AValue) { FHelpType = AValue; }
  THelpContext HelpContext() const { return FHelpContext; }
  void SetHelpContext(THelpContext AValue) { FHelpContext = AValue; }
  String HelpKeyword() const { return FHelpKeyword; }
  void SetHelpKeyword(const String& AValue) { FHelpKeyword = AValue; }
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor AValue);
  TControlStyle ControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle AValue) { FControlStyle = AValue; }
  TControlState ControlState() const { return FControlState; }
  void SetControlState(TControlState AValue) { FControlState = AValue; }

  // Any thread: marks the control for painting and queues one request.
  virtual void Invalidate();
  // Whether a paint is requested and has not started.
  bool Invalidated() const { return FDirty.load(std::memory_order_acquire); }
  // Paints now (invalidates, then paints what is pending).
  virtual void Repaint();
  virtual void Update();
  void Refresh() { Repaint(); }
  void BringToFront();
  void SendToBack();

  // The window procedure: WndProc unless replaced.
  const TWndMethod& WindowProc() const { return FWindowProc; }
  void SetWindowProc(const TWndMethod& AValue) { FWindowProc = AValue; }
  // Hands the message to WindowProc and answers its Result.
  LRESULT Perform(UINT AMsg, WPARAM AWParam, LPARAM ALParam);
  virtual void WndProc(TMessage& AMessage);
  // Dispatches by number to the message virtuals; DefaultHandler for the rest.
  virtual void Dispatch(TMessage& AMessage);
  virtual void DefaultHandler(TMessage& AMessage);

  bool MouseCapture() const;
  void SetMouseCapture(bool AValue);
  // The form this control is on (nil when none).
  TCustomForm* ParentForm() const;
  // Whether the mouse is over the control.
  bool MouseInClient() const { return FMouseInClient; }

  // Drag and drop (the rules: this header's opening comment).
  void BeginDrag(bool AImmediate, int32_t AThreshold = -1);
  // Ends this control's drag: drops at the pointer (ADrop) or cancels.
  void EndDrag(bool ADrop);
  // Whether a drag of this control runs (started or waiting for the threshold).
  bool Dragging() const;
  TDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TDragMode AValue) { FDragMode = AValue; }
  TCursor DragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor AValue) { FDragCursor = AValue; }
  virtual void DragDrop(TObject* ASource, int32_t X, int32_t Y);
  TStartDragEvent OnStartDrag;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;

  // The action the control follows (Vcl.ActnList: action links); nil for none.
  TBasicAction* Action() const;
  void SetAction(TBasicAction* AValue);
  TControlActionLink* ActionLink() const { return FActionLink; }

  // The menu a right click (or the context-menu key) pops up, through
  // WM_CONTEXTMENU; without one the parents' are asked (nil: none).
  TPopupMenu* PopupMenu() const;
  void SetPopupMenu(TPopupMenu* AValue);

  TNotifyEvent OnClick, OnDblClick, OnResize, OnMouseEnter, OnMouseLeave;
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;
  TMouseWheelUpDownEvent OnMouseWheelDown, OnMouseWheelUp;

  // Layer use: the serial number posted invalidations carry.
  uint64_t ControlID() const { return FControlID; }
  // Layer use: clears the dirty mark as the paint starts; answers whether it was set.
  bool TakeDirty() { return FDirty.exchange(false, std::memory_order_acq_rel); }
  // Layer use: hands a message from the window system to WindowProc, an
  // exception it raises to the application.
  void DeliverMessage(TMessage& AMessage);

protected:
  // Runs OnClick, or the action when the control has none of its own (or
  // has the action's OnExecute).
  virtual void Click();
  // The link SetAction makes (a descendant's own kind of link).
  virtual TControlActionLink* CreateActionLink();
  // Takes the action's properties; ACheckDefaults: only where the control's
  // own are still their defaults.
  virtual void ActionChange(TObject* ASender, bool ACheckDefaults);
  virtual void DblClick();
  virtual void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  virtual void MouseMove(TShiftState AShift, int32_t X, int32_t Y);
  virtual void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  virtual bool DoMouseWheel(TShiftState AShift, int32_t AWheelDelta, TPoint AMousePos);
  virtual bool DoMouseWheelDown(TShiftState AShift, TPoint AMousePos);
  virtual bool DoMouseWheelUp(TShiftState AShift, TPoint AMousePos);
  virtual void Resize();
  virtual bool CanResize(int32_t& ANewWidth, int32_t& ANewHeight);
  virtual void VisibleChanging() {}
  virtual void DoStartDrag(TDragObject*& ADragObject);
  virtual void DragOver(TObject* ASource, int32_t X, int32_t Y, TDragState AState, bool& AAccept);
  virtual void DoEndDrag(TObject* ATarget, int32_t X, int32_t Y);
  // The images a control drag object of this control shows (nil: none).
  virtual TDragImageList* GetDragImages() { return nullptr; }
  // Asks the parent to lay out its aligned controls again.
  void RequestAlign();
  // The stored rules of the published properties that follow the parent.
  bool IsColorStored() const { return !FParentColor; }
  bool IsFontStored() const { return !FParentFont; }
  bool IsShowHintStored() const { return !FParentShowHint; }
  virtual void CMParentShowHintChanged(TMessage& M);

  // Message handlers.
  virtual void WMLButtonDown(TMessage& M);
  virtual void WMLButtonUp(TMessage& M);
  virtual void WMLButtonDblClk(TMessage& M);
  virtual void WMRButtonDown(TMessage& M);
  virtual void WMRButtonUp(TMessage& M);
  virtual void WMRButtonDblClk(TMessage& M);
  virtual void WMMButtonDown(TMessage& M);
  virtual void WMMButtonUp(TMessage& M);
  virtual void WMMButtonDblClk(TMessage& M);
  virtual void WMMouseMove(TMessage& M);
  virtual void WMMouseWheel(TMessage& M);
  virtual void WMCancelMode(TMessage& M);
  virtual void WMNCHitTest(TMessage& M);
  // Pops up PopupMenu (or a parent's) at the message's screen point (-1, -1:
  // the control's top left corner); Result 1 when one showed.
  virtual void WMContextMenu(TMessage& M);
  virtual void CMTextChanged(TMessage& M);
  virtual void CMColorChanged(TMessage& M);
  virtual void CMFontChanged(TMessage& M);
  virtual void CMParentColorChanged(TMessage& M);
  virtual void CMParentFontChanged(TMessage& M);
  virtual void CMMouseEnter(TMessage& M);
  virtual void CMMouseLeave(TMessage& M);
  virtual void CMCancelMode(TMessage& M);
  virtual void CMVisibleChanged(TMessage& M);
  virtual void CMEnabledChanged(TMessage& M);
  virtual void CMCursorChanged(TMessage& M);
  virtual void CMHitTest(TMessage& M);
  virtual void WMPaint(TMessage& M) { (void)M; }

  // Applies the bounds to the window system (windowed controls move their
  // widget; graphic ones repaint the parent).
  virtual void BoundsChanged(const TRect& AOld);
  virtual void ParentChanged(TWinControl* AOld) { (void)AOld; }
  // The parent's size changed (its anchored and aligned controls have
  // followed): for a control that shows only what of it the parent holds.
  virtual void ParentResized() {}
  virtual void VisibilityApplied() {}
  void FontChanged(TObject* ASender);

  TWinControl* FParent = nullptr;
  // A TWinControl (told apart without a cast where children are walked).
  bool FWindowed = false;
  int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TControlStyle FControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  TControlState FControlState;
  bool FVisible = true;
  bool FEnabled = true;
  TControlActionLink* FActionLink = nullptr;
  TColor FColor = clWindow;
  bool FParentColor = false;
  TFont* FFont = nullptr;
  bool FParentFont = true;
  String FText;
  String FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TCustomHint* FCustomHint = nullptr;
  TAnchors FAnchors{akLeft, akTop};
  TSizeConstraints* FConstraints = nullptr;
  TMargins* FMargins = nullptr;
  bool FAlignWithMargins = false;
  THelpType FHelpType = htContext;
  THelpContext FHelpContext = 0;
  String FHelpKeyword;
  // The parent's client size when the anchors were last taken (-1: not yet).
  TPoint FAnchorOrigin{-1, -1};
  // Left, Top, Width and Height then (the size kept apart from the edges, so
  // that bounds at the range's ends move whole).
  struct TAnchorRules {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  } FAnchorRules;
  TCursor FCursor = crDefault;
  TAlign FAlign = alNone;
  TDragMode FDragMode = dmManual;
  TCursor FDragCursor = crDrag;

private:
  friend class TBaseDragControlObject;
  friend struct TVCLDrag;
  void DoMouseDown(TMessage& M, TMouseButton AButton, TShiftState AShift);
  void DoMouseUp(TMessage& M, TMouseButton AButton);

  friend class TWinControl;
  friend struct TVCLInput;
  // The anchors' distances taken from the bounds and the parent's client size now.
  void TakeAnchorRules();
  // Moves and sizes the control after its parent's client size changed.
  void ApplyAnchors();
  bool FAnchoring = false;
  TWndMethod FWindowProc;
  std::atomic<bool> FDirty{false};
  uint64_t FControlID = 0;
  bool FMouseInClient = false;
};

// A control painted into its parent's window.
class TGraphicControl : public TControl {
  KV_CLASS(TGraphicControl, TControl)
public:
  explicit TGraphicControl(TComponent* AOwner = nullptr);
  ~TGraphicControl() override;
  TCanvas* Canvas() const { return FCanvas; }
  // Layer use: paints the control through ACanvas's surface.
  void PaintOn(TCanvas* AParentCanvas);

protected:
  virtual void Paint() {}
  void WMPaint(TMessage& M) override;

private:
  TCanvas* FCanvas;
};

class TWinControl : public TControl {
  KV_CLASS(TWinControl, TControl)
public:
  explicit TWinControl(TComponent* AOwner = nullptr);
  ~TWinControl() override;
  void BeforeDestruction() override;

  // The window handle, made when first asked for (the parents' first).
  HWND Handle();
  bool HandleAllocated() const { return FHandle != 0; }
  void HandleNeeded();
  // Destroys the window (the children's first); the control keeps its state.
  void DestroyHandle();
  // Destroys the window and makes a new one at once when it had one.
  void RecreateWnd();
  // Layer use: the widget while the handle is allocated.
  QWidget* Widget() const { return FWidget; }

  int32_t ControlCount() const { return int32_t(FControls.size()); }
  // The children in z-order (bottom first).
  TControl* Controls(int32_t AIndex) const;
  // The children owned by ARoot, in z-order (the order a stored form keeps).
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  bool ContainsControl(TControl* AControl) const;
  // The topmost visible child at the point (client coordinates), or nil.
  TControl* ControlAtPos(TPoint APos, bool AAllowDisabled = false, bool AAllowWinControls = false) const;

  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool AValue) { FTabStop = AValue; }
  // The place among the windowed siblings in Tab order (0 first); a new
  // child goes last. Setting it moves the control there and the siblings
  // after it up by one (clamped to the last place); set before the control
  // has a parent, it applies when the control gets one.
  TTabOrder TabOrder() const;
  void SetTabOrder(TTabOrder AValue);
  // The windowed controls inside, in Tab order, each followed by its own.
  void GetTabOrderList(std::vector<TWinControl*>& AList) const;
  // The control after (or before) ACurControl in this one's Tab order that
  // can take the focus (with TabStop when ACheckTabStop; one of its own
  // children when ACheckParent), wrapping; nil when there is none.
  TWinControl* FindNextControl(TWinControl* ACurControl, bool AGoForward, bool ACheckTabStop,
                               bool ACheckParent = false) const;
  // Focuses FindNextControl's answer (nothing when none); without
  // ACheckTabStop (the arrow keys) only among its own children.
  void SelectNext(TWinControl* ACurControl, bool AGoForward, bool ACheckTabStop);
  virtual bool CanFocus() const;
  virtual void SetFocus();
  virtual bool Focused() const;

  // Draws the control and its children onto ACanvas at (X, Y).
  void PaintTo(TCanvas* ACanvas, int32_t X, int32_t Y);
  void Repaint() override;
  void Update() override;
  // Arranges the aligned children in the client area; while alignment is
  // held (DisableAlign) it only notes that it is wanted.
  void Realign();
  // Holds alignment while many children are added, moved or removed: each
  // DisableAlign is matched by one EnableAlign, and the last EnableAlign lays
  // the children out once when a Realign was asked for meanwhile (nothing
  // when none was). The children come out where one Realign per change puts them.
  void DisableAlign();
  void EnableAlign();
  bool AlignDisabled() const { return FAlignLevel > 0; }

  TKeyEvent OnKeyDown, OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnEnter, OnExit;

  // Layer use: paints into the window's image (erase, Paint, graphic children).
  void PaintWindowImage(const TRect& AArea);
  // Layer use: a widget inside the window asked to be laid out again (its
  // size hint or policy changed); nothing here.
  virtual void WidgetLayoutRequested() {}
  // Layer use: the graphic child that holds the mouse inside this window.
  TControl* MouseControl() const { return FMouseControl; }
  void SetMouseControl(TControl* AControl) { FMouseControl = AControl; }
  // Notes (for hosted widgets) that the message reached the control's own
  // window procedure, then dispatches it.
  void WndProc(TMessage& AMessage) override;

protected:
  virtual void CreateHandle();
  virtual void CreateWnd();
  virtual void DestroyWnd();
  // Makes the widget (a top-level window when AParentWidget is nil).
  virtual QWidget* CreateWidget(QWidget* AParentWidget);
  // The canvas the window paints on (TCustomControl's Canvas); nil here.
  virtual TCanvas* WindowCanvas() const { return FWindowCanvas; }
  virtual void PaintWindow();
  // Paints the graphic children in z-order.
  void PaintControls(TCanvas* ACanvas, TControl* AFirst = nullptr);
  virtual void AlignControls(TControl* AControl, TRect& ARect);
  virtual void AdjustClientRect(TRect& ARect) const { (void)ARect; }
  // A child's bounds changed (scrolling windows follow their children).
  virtual void ChildBoundsChanged(TControl* AChild) { (void)AChild; }
  void BoundsChanged(const TRect& AOld) override;
  void VisibilityApplied() override;
  void ParentChanged(TWinControl* AOld) override;

  virtual bool DoKeyDown(TMessage& M);
  virtual bool DoKeyPress(TMessage& M);
  virtual void KeyDown(uint16_t& AKey, TShiftState AShift);
  virtual void KeyUp(uint16_t& AKey, TShiftState AShift);
  virtual void KeyPress(char16_t& AKey);
  virtual void DoEnter();
  virtual void DoExit();

  void WMPaint(TMessage& M) override;
  virtual void WMEraseBkgnd(TMessage& M);
  virtual void WMSetFocus(TMessage& M);
  virtual void WMKillFocus(TMessage& M);
  virtual void WMSetCursor(TMessage& M);
  virtual void WMGetDlgCode(TMessage& M);
  virtual void WMMove(TMessage& M);
  virtual void WMSize(TMessage& M);
  virtual void WMHScroll(TMessage& M);
  virtual void WMVScroll(TMessage& M);
  virtual void WMKeyDown(TMessage& M);
  virtual void WMKeyUp(TMessage& M);
  virtual void WMChar(TMessage& M);
  virtual void CMRecreateWnd(TMessage& M);
  void CMColorChanged(TMessage& M) override;
  void CMTextChanged(TMessage& M) override;
  void CMEnabledChanged(TMessage& M) override;
  void CMCursorChanged(TMessage& M) override;
  void Dispatch(TMessage& AMessage) override;

  void SetWindowCanvas(TCanvas* ACanvas) { FWindowCanvas = ACanvas; }

private:
  friend class TControl;
  friend struct TVCLInput;
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  void ApplyWidgetState();
  // Tells each child that this control's size changed.
  void NotifyParentResized();

  std::vector<TControl*> FControls;
  // Children taken out so far (NotifyParentResized checks it).
  uint64_t FControlsRemoved = 0;
  std::vector<TWinControl*> FTabList;
  HWND FHandle = 0;
  QWidget* FWidget = nullptr;
  TCanvas* FWindowCanvas = nullptr;
  TCanvas* FPaintCanvas = nullptr; // for windows without a canvas of their own
  TControl* FMouseControl = nullptr;
  bool FTabStop = false;
  // The parent's widget, going next, takes this one's along (DestroyWnd leaves it).
  bool FWidgetGoesWithParent = false;
  // The children are being freed with this control: they are not laid out again.
  bool FFreeingChildren = false;
  TTabOrder FTabOrder = -1;
  int32_t FAligning = 0;
  // DisableAlign's depth, and whether a Realign was asked for while held.
  int32_t FAlignLevel = 0;
  bool FAlignPending = false;
};

// A windowed control with a canvas and Paint.
class TCustomControl : public TWinControl {
  KV_CLASS(TCustomControl, TWinControl)
public:
  explicit TCustomControl(TComponent* AOwner = nullptr);
  ~TCustomControl() override;
  TCanvas* Canvas() const { return FCanvas; }

protected:
  virtual void Paint() {}
  void PaintWindow() override;

private:
  TCanvas* FCanvas;
};

// A hint object a control can show its hint through (CustomHint) instead of
// the application's hint window: a title above the hint text, shown after
// Delay milliseconds and hidden after HideAfter (-1: when the mouse leaves).
class TCustomHint : public TComponent {
  KV_CLASS(TCustomHint, TComponent)
public:
  explicit TCustomHint(TComponent* AOwner = nullptr);
  ~TCustomHint() override;
  String Title() const { return FTitle; }
  void SetTitle(const String& AValue) { FTitle = AValue; }
  int32_t Delay() const { return FDelay; }
  void SetDelay(int32_t AValue) { FDelay = AValue; }
  int32_t HideAfter() const { return FHideAfter; }
  void SetHideAfter(int32_t AValue) { FHideAfter = AValue; }
  // Shows AControl's hint (its Hint, under the title) below the mouse.
  virtual void ShowHint(TControl* AControl);
  virtual void HideHint();
  // Whether the hint shows now.
  bool Showing() const;
  void BeforeDestruction() override;

private:
  friend class TControl;
  std::vector<TControl*> FClients; // the controls whose CustomHint this is
  String FTitle;
  int32_t FDelay = 500;
  int32_t FHideAfter = -1;
  TWinControl* FWindow = nullptr; // the hint window while one is made (Vcl.Forms)
};

// ---------------------------------------------------------------------------
// Drag objects.

// What travels with a drag. The layer sets the position fields as the drag
// runs.
class TDragObject : public TObject {
  KV_CLASS(TDragObject, TObject)
public:
  // The images shown under the pointer (nil: none).
  virtual TDragImageList* GetDragImages() { return nullptr; }
  virtual TCursor GetDragCursor(bool AAccepted, int32_t X, int32_t Y);
  // The drag has ended: ATarget is the accepting drop target (nil when
  // none or cancelled), (X, Y) the drop point in its client coordinates.
  virtual void Finished(TObject* ATarget, int32_t X, int32_t Y, bool AAccepted);
  // Whether the layer frees the object when its drag has ended.
  virtual bool AutoFree() const { return false; }
  // The pointer in screen coordinates; the control under it (nil: none) and
  // the pointer in its client coordinates.
  TPoint DragPos() const { return FDragPos; }
  TControl* DragTarget() const { return FDragTarget; }
  TPoint DragTargetPos() const { return FDragTargetPos; }
  bool Cancelling() const { return FCancelling; }
  bool Dropped() const { return FDropped; }

private:
  friend struct TVCLDrag;
  TPoint FDragPos{0, 0};
  TControl* FDragTarget = nullptr;
  TPoint FDragTargetPos{0, 0};
  bool FCancelling = false;
  bool FDropped = false;
};

// A drag object the layer frees when its drag has ended.
class TDragObjectEx : public TDragObject {
  KV_CLASS(TDragObjectEx, TDragObject)
public:
  bool AutoFree() const override { return true; }
};

// A drag object for a control: its images are the control's GetDragImages,
// its cursor over an accepting target the control's DragCursor, and
// Finished calls the control's DoEndDrag.
class TBaseDragControlObject : public TDragObject {
  KV_CLASS(TBaseDragControlObject, TDragObject)
public:
  explicit TBaseDragControlObject(TControl* AControl) : FControl(AControl) {}
  TControl* Control() const { return FControl; }
  TDragImageList* GetDragImages() override;
  TCursor GetDragCursor(bool AAccepted, int32_t X, int32_t Y) override;
  void Finished(TObject* ATarget, int32_t X, int32_t Y, bool AAccepted) override;

private:
  TControl* FControl;
};

class TDragControlObject : public TBaseDragControlObject {
  KV_CLASS(TDragControlObject, TBaseDragControlObject)
public:
  using TBaseDragControlObject::TBaseDragControlObject;
};

// A control drag object the layer frees when its drag has ended.
class TDragControlObjectEx : public TDragControlObject {
  KV_CLASS(TDragControlObjectEx, TDragControlObject)
public:
  using TDragControlObject::TDragControlObject;
  bool AutoFree() const override { return true; }
};

// Cancels the drag that runs (nothing when none does).
void CancelDrag();
// The drag object of the drag that runs (nil when none).
TDragObject* DragObjectInProgress();

// The control of a live handle, or nil.
TWinControl* FindControl(HWND AHandle);
// The control that holds the mouse, or nil.
TControl* GetCaptureControl();
void SetCaptureControl(TControl* AControl);

// Screen coordinates of the mouse and the drag threshold.
class TMouse {
public:
  TPoint CursorPos() const;
  int32_t DragThreshold() const { return FDragThreshold; }
  void SetDragThreshold(int32_t AValue) { FDragThreshold = AValue; }
  bool Capture() const;
  // The double-click interval in milliseconds.
  int32_t DoubleClickTime() const;

private:
  int32_t FDragThreshold = 5;
};
extern TMouse* Mouse;

// Layer use (the message layer, implemented in Vcl.Controls.cpp).
namespace VCLDetail {
// Whether the calling thread is the GUI thread.
bool IsGUIThread();
// Stops the program with a message when called off the GUI thread.
void CheckGUIThread(const char* AWhere);
// The GUI thread becomes the calling one and the wake-up is installed.
void StartMessageLayer();
void StopMessageLayer();
// One pass over the layer's queues: posted messages, invalidations and the
// main-thread queue, as they stand at the call. Answers how much ran.
size_t RunLayerQueues();
// One pass of the GUI loop: Qt's pending events, then the layer's queues
// once (as they stand after those events). Answers how much ran (0: nothing
// was waiting).
size_t RunPass();
// Whether posted messages, invalidations or main-thread jobs wait.
bool LayerWorkPending();
// Asks the event loop to run the layer's queues (any thread).
void WakeUp();
// Counts the messages, paint requests and jobs the queues have run.
uint64_t LayerWorkCount();
// Deletes the widgets whose deletion waited for their event handlers to end,
// when no widget event is being handled.
void FlushDeferredDeletes();
// Input of a Qt widget that is AControl's window (AInner and every
// widget inside it, also those added later) goes through the control's
// message path first: keys, characters, the mouse, the wheel, set-cursor
// and context menus become the control's messages (positions in its client
// coordinates), and the widget gets the Qt event only when the message
// reached the control's own WndProc unhandled (a key not zeroed, Result
// 0). AWidgetFirst: the widget acts on the mouse when the message reaches
// the control's own WndProc, before its handlers (item views select before
// the control's mouse-down; a WindowProc that keeps the message still keeps
// it from the widget). Tab, Enter and Esc go to
// the form unless WM_GETDLGCODE says the control wants them.
void HostWidgetInput(TWinControl* AControl, QWidget* AInner, bool AWidgetFirst = false);

} // namespace VCLDetail

} // namespace Korvane
