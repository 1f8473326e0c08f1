// The window-system names the visual class library and its callers use:
// window handles, virtual-key codes, mouse-key flags, hit-test and dialog
// codes, and the message calls PostMessage / SendMessage (implemented by the
// control layer, Vcl.Controls).
//
// A window handle (HWND) is an opaque number naming one live window of a
// windowed control. Numbers are never reused, so a handle kept after its
// window went names nothing: messages for it are dropped and FindControl
// answers nil.
#pragma once

#include <cstdint>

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
enum : int32_t { HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2 };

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

// The state of a key at the last input event: bit 15 (negative) when down.
int16_t GetKeyState(int32_t AVirtKey);

} // namespace Korvane
