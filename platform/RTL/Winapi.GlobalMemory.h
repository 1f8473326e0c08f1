// Global memory blocks and clipboard-format registration: the process-wide
// tables that clipboard data (the visual class library's TClipboard) and
// packages without a user interface (OPC formats by number) share.
//
// Clipboard formats. RegisterClipboardFormat gives a name a number of at
// least 0xC000, the same number for the same name (names compare without
// regard to ASCII case) for the life of the process; an empty name gives 0.
// GetClipboardFormatName answers the name of a registered number. The
// predefined numbers (CF_TEXT, CF_UNICODETEXT, ...) have no registered name.
//
// Global memory blocks. GlobalAlloc makes a block of ABytes (zeroed with
// GMEM_ZEROINIT, else of unspecified content) named by a handle that is
// never reused, so a stale handle is an error (nil, 0), never another block.
// Every block carries four hidden zero bytes past its end: a reader that
// stops at a null UTF-16 unit cannot run off a block that lacks one, even
// one of an odd size.
// GlobalLock answers the block's first byte and counts the lock;
// GlobalUnlock answers whether the block is still locked after the call.
// GlobalFree answers 0 on success and the handle when it names no block.
// All calls are safe from any thread; the bytes themselves belong to whoever
// holds the handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "System.h"

namespace Korvane {

using HGLOBAL = uintptr_t;
using UINT = uint32_t;

// Predefined clipboard formats.
enum : UINT { CF_TEXT = 1, CF_BITMAP = 2, CF_DIB = 8, CF_UNICODETEXT = 13 };
// The first number RegisterClipboardFormat gives.
constexpr UINT KFirstRegisteredClipboardFormat = 0xC000;

UINT RegisterClipboardFormat(const String& AName);
// False (AName untouched) for a number nobody registered.
bool GetClipboardFormatName(UINT AFormat, String& AName);

enum : UINT { GMEM_FIXED = 0x0000, GMEM_MOVEABLE = 0x0002, GMEM_ZEROINIT = 0x0040, GHND = 0x0042, GPTR = 0x0040 };

HGLOBAL GlobalAlloc(UINT AFlags, size_t ABytes);
void* GlobalLock(HGLOBAL AMem);
bool GlobalUnlock(HGLOBAL AMem);
// The block's size in bytes (0 for a stale handle).
size_t GlobalSize(HGLOBAL AMem);
HGLOBAL GlobalFree(HGLOBAL AMem);

} // namespace Korvane
