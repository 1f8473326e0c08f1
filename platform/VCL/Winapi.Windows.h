// The window-system names the visual class library and its callers use:
// window handles, virtual-key codes, mouse-key flags, hit-test and dialog
// codes, and the message calls PostMessage / SendMessage (implemented by the
// control layer, Vcl.Controls).
//
// A window handle (HWND) is an opaque number naming one live window of a
// windowed control. Numbers are never reused, so a handle kept after its
// window went names nothing: messages for it are dropped and FindControl
// answers nil.
//
// GDI regions: one table of region handles (HRGN), shared by canvas clipping
// (SelectClipRgn), window regions and whoever else builds shapes. A region is
// a set of whole pixels; rectangles exclude their right and bottom edges. The
// calls are safe from any thread. A device context (HDC) names a canvas
// (TCanvas::Handle, FindCanvas); its clip calls work in canvas coordinates.
// Handles of regions and device contexts are never reused, so a stale one is
// an error (RGN_ERROR, false), never another object.
#pragma once

#include <cstdint>

#include "System.Types.h"

namespace Korvane {

using HWND = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT = uint32_t;

// Virtual-key codes.
enum : uint16_t {
  VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04,
  VK_BACK = 0x08, VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D,
  VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24,
  VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
  VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_HELP = 0x2F,
  VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D,
  VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
  VK_F1 = 0x70, VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12,
  VK_NUMLOCK = 0x90, VK_SCROLL = 0x91,
  VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE,
  VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE
};

// Mouse-key flags in the WParam of mouse messages.
enum : uint32_t { MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10 };

// Non-client hit-test answers.
enum : int32_t {
  HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3, HTGROWBOX = 4, HTMENU = 5,
  HTHSCROLL = 6, HTVSCROLL = 7, HTMINBUTTON = 8, HTMAXBUTTON = 9, HTLEFT = 10, HTRIGHT = 11, HTTOP = 12,
  HTTOPLEFT = 13, HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17, HTBORDER = 18,
  HTCLOSE = 20, HTHELP = 21
};

// Dialog codes (answers of WM_GETDLGCODE).
enum : uint32_t {
  DLGC_WANTARROWS = 0x0001, DLGC_WANTTAB = 0x0002, DLGC_WANTALLKEYS = 0x0004, DLGC_WANTMESSAGE = 0x0004,
  DLGC_HASSETSEL = 0x0008, DLGC_DEFPUSHBUTTON = 0x0010, DLGC_UNDEFPUSHBUTTON = 0x0020,
  DLGC_RADIOBUTTON = 0x0040, DLGC_WANTCHARS = 0x0080, DLGC_STATIC = 0x0100, DLGC_BUTTON = 0x2000
};

// Scroll codes (low word of the WParam of WM_HSCROLL / WM_VSCROLL).
enum : uint16_t {
  SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2, SB_PAGELEFT = 2,
  SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6, SB_LEFT = 6,
  SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8
};

constexpr uint16_t LOWORD(uintptr_t V) { return uint16_t(V & 0xFFFF); }
constexpr uint16_t HIWORD(uintptr_t V) { return uint16_t((V >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(uint16_t ALow, uint16_t AHigh) {
  return LPARAM(int32_t(uint32_t(ALow) | (uint32_t(AHigh) << 16)));
}
// The signed coordinates packed in a mouse message's LParam.
constexpr int32_t GET_X_LPARAM(LPARAM L) { return int16_t(LOWORD(uintptr_t(L))); }
constexpr int32_t GET_Y_LPARAM(LPARAM L) { return int16_t(HIWORD(uintptr_t(L))); }
constexpr LPARAM PointToLParam(int32_t X, int32_t Y) { return MAKELPARAM(uint16_t(int16_t(X)), uint16_t(int16_t(Y))); }

// Queues the message for the window's control, from any thread; it is
// delivered on the GUI thread through the control's WindowProc. False when
// the handle names no live window (nothing is queued).
bool PostMessage(HWND AWnd, UINT AMsg, WPARAM AWParam, LPARAM ALParam);
// Sends the message to the window's control and answers its Result: at once
// on the GUI thread, else through the main-thread queue, waiting. 0 for a
// handle that names no live window.
LRESULT SendMessage(HWND AWnd, UINT AMsg, WPARAM AWParam, LPARAM ALParam);
// Whether a posted AMsg for AWnd waits in the queue (the "peek without
// removing" test of the coalescing callers).
bool IsMessageWaiting(HWND AWnd, UINT AMsg);
// Posts unless a message AMsg for AWnd is already waiting, atomically with
// respect to other posters. True when it posted.
bool PostMessageUnlessWaiting(HWND AWnd, UINT AMsg, WPARAM AWParam, LPARAM ALParam);
// Whether the handle names a live window.
bool IsWindow(HWND AWnd);

// ---------------------------------------------------------------------------
// Regions and device contexts.

using HGDIOBJ = uintptr_t;
using HRGN = uintptr_t;
using HDC = uintptr_t;

// Region types (answers of CombineRgn, GetRgnBox, SelectClipRgn, ...).
enum : int32_t { RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };
// CombineRgn modes.
enum : int32_t { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
// Polygon fill modes.
enum : int32_t { ALTERNATE = 1, WINDING = 2 };

HRGN CreateRectRgn(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
HRGN CreateRectRgnIndirect(const TRect& ARect);
// The ellipse inscribed in the rectangle.
HRGN CreateEllipticRgn(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
// The rectangle with corners rounded by ellipses of AW x AH.
HRGN CreateRoundRectRgn(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t AW, int32_t AH);
// The polygon through the points, filled by AFillMode (ALTERNATE, WINDING).
HRGN CreatePolygonRgn(const TPoint* APoints, int32_t ACount, int32_t AFillMode);
// The same three shapes cut to AClip: only the rows within it are worked
// out, so a shape far larger than any window costs what AClip holds.
HRGN KVCreateEllipticRgnIn(const TRect& AClip, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
HRGN KVCreateRoundRectRgnIn(const TRect& AClip, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t AW,
                            int32_t AH);
HRGN KVCreatePolygonRgnIn(const TRect& AClip, const TPoint* APoints, int32_t ACount, int32_t AFillMode);
// ADest := ASrc1 combined with ASrc2 (ASrc2 unused by RGN_COPY); ADest may
// be one of the sources. Answers the type of the result.
int32_t CombineRgn(HRGN ADest, HRGN ASrc1, HRGN ASrc2, int32_t AMode);
int32_t OffsetRgn(HRGN ARegion, int32_t DX, int32_t DY);
bool PtInRegion(HRGN ARegion, int32_t X, int32_t Y);
bool EqualRgn(HRGN ARegion1, HRGN ARegion2);
// The bounding box (empty rectangle for an empty region) and the type.
int32_t GetRgnBox(HRGN ARegion, TRect* ARect);
// Frees a region; false for a handle that names none.
bool DeleteObject(HGDIOBJ AObject);

// The device context's clip becomes a copy of the region (0: no clip beyond
// what the canvas's surface allows); answers the type of the clip.
int32_t SelectClipRgn(HDC ADC, HRGN ARegion);
// The clip without / intersected with a rectangle.
int32_t ExcludeClipRect(HDC ADC, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
int32_t IntersectClipRect(HDC ADC, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
// The bounding box of what the device context may draw on.
int32_t GetClipBox(HDC ADC, TRect* ARect);

// ARegion becomes the visible part of the window, in screen coordinates (the
// system region of its device context): its rectangle and window shape,
// clipped by every parent's client area and shape and by the screen, less
// the parents' siblings stacked above them and, with AClipSiblings, less its
// own siblings above it. An empty region for a window not shown; RGN_ERROR
// for a handle naming no window or region. GUI thread.
int32_t GetVisibleRgn(HWND AWnd, HRGN ARegion, bool AClipSiblings = true);
// ARegion (screen coordinates) loses what covers the window AWnd: the
// visible siblings stacked above it and above each of its parents, and, on
// an X11 display, the mapped top-level windows the server stacks above its
// own (the application's layered windows, which show through, excepted).
// Answers the region's type; RGN_ERROR for a handle naming no window or
// region. GUI thread.
int32_t ExcludeCoveringRgn(HWND AWnd, HRGN ARegion);

// ---------------------------------------------------------------------------
// The caret: one per application, owned by one window, drawn by the layer
// over what the window painted (inverting the pixels, never touching the
// control's own image), blinking every GetCaretBlinkTime ms. Created hidden;
// each HideCaret needs its ShowCaret. GUI thread only (false elsewhere).
// A window that goes takes its caret with it.

// ABitmap 0: a solid caret; AWidth / AHeight 0: one pixel / the font's
// height of 13 pixels. Replaces any caret.
bool CreateCaret(HWND AWnd, uintptr_t ABitmap, int32_t AWidth, int32_t AHeight);
bool DestroyCaret();
// In the owner's client coordinates; restarts the blink in its on phase.
bool SetCaretPos(int32_t X, int32_t Y);
bool GetCaretPos(TPoint* APoint);
// AWnd 0 or the caret's window.
bool ShowCaret(HWND AWnd);
bool HideCaret(HWND AWnd);
enum : uint32_t { INFINITE = 0xFFFFFFFFu };
// INFINITE: no blinking.
uint32_t GetCaretBlinkTime();
bool SetCaretBlinkTime(uint32_t AMilliseconds);

// The state of a key at the last input event: bit 15 (negative) when down.
int16_t GetKeyState(int32_t AVirtKey);
// Cursors and icons: the screen's cursors (Screen->Cursors) are images the
// layer draws (Vcl.Cursors.cpp), 32 x 32 as the system metrics say.
using HICON = uintptr_t;
using HCURSOR = HICON;
enum : int32_t { SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14 };
enum : uint32_t { DI_MASK = 1, DI_IMAGE = 2, DI_NORMAL = 3, DI_DEFAULTSIZE = 8 };
int32_t GetSystemMetrics(int32_t AIndex);
// Draws the cursor or icon at (X, Y) of the device context's canvas, at its
// own size or stretched to AWidth x AHeight (0: its own); false for a
// handle without an image or a context that names no canvas.
bool DrawIcon(HDC ADC, int32_t X, int32_t Y, HICON AIcon);
bool DrawIconEx(HDC ADC, int32_t X, int32_t Y, HICON AIcon, int32_t AWidth, int32_t AHeight, uint32_t AStep,
                uintptr_t ABrush, uint32_t AFlags);
// The cursor's hot spot within its image.
bool GetCursorHotSpot(HCURSOR ACursor, TPoint& AHotSpot);

// A top-level window's opacity (LWA_ALPHA: AAlpha, 0 clear .. 255 opaque);
// colour keys (LWA_COLORKEY) are not kept.
enum : uint32_t { LWA_COLORKEY = 1, LWA_ALPHA = 2 };
bool SetLayeredWindowAttributes(HWND AWnd, uint32_t AKey, uint8_t AAlpha, uint32_t AFlags);

// The time of the last input event the program took (milliseconds of the
// window system's clock, as its events carry it; 0 before the first).
int32_t GetMessageTime();

} // namespace Korvane
