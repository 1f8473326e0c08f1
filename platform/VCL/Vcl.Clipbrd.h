// The clipboard, over QClipboard (GUI thread only).
//
// Formats travel as MIME types: CF_TEXT and CF_UNICODETEXT as text/plain; a
// registered format (Winapi.GlobalMemory's RegisterClipboardFormat) under
// "application/x-" and its name folded to lower case, runs of other
// characters than letters and digits becoming one "-", and "version-<n>"
// shortened to "v<n>" ("Pinlace IDE Data Version 2" travels as
// "application/x-pinlace-ide-data-v2"); an unnamed number as
// "application/x-pinlace-clipboard-format-<number>".
//
// Open / Close bracket a change: what Clear and the Set calls make between
// them goes to the system clipboard at the last Close, in one piece. A Set
// call outside Open/Close opens and closes around itself. SetAsHandle takes
// the global memory block over (it is freed once its bytes are copied);
// GetAsHandle answers a block the clipboard owns, valid until the next Open
// or Clear: exactly the bytes another program put, its GlobalSize their
// count (plus the hidden null unit every block ends in, so a reader that
// stops at a null unit stops there).
//
// Text of a UTF-16 format (GetFormatText: the private format's text, or
// CF_UNICODETEXT) ends at the first null unit or at the end of the bytes,
// whichever comes first; an odd byte count is not UTF-16 and raises
// EClipboardException naming the format and the count. Nothing reads past
// the bytes the clipboard holds.
#pragma once

#include "System.Classes.h"
#include "Winapi.GlobalMemory.h"

namespace Korvane {

KV_EXCEPTION(EClipboardException, Exception, "Clipboard error")

// The MIME type a clipboard format travels under.
String ClipboardFormatMimeType(UINT AFormat);

class TClipboard : public TPersistent {
  KV_CLASS(TClipboard, TPersistent)
public:
  TClipboard();
  ~TClipboard() override;
  void Open();
  void Close();
  // Empties the clipboard (committed at Close).
  void Clear();
  bool HasFormat(UINT AFormat) const;
  // The formats now on the clipboard that this process knows a number for.
  std::vector<UINT> Formats() const;

  void SetAsHandle(UINT AFormat, HGLOBAL AHandle);
  // 0 when the format is absent.
  HGLOBAL GetAsHandle(UINT AFormat);
  void SetAsBytes(UINT AFormat, const TBytes& ABytes);
  TBytes GetAsBytes(UINT AFormat) const;
  // The UTF-16LE text of a format, bounded as the header says.
  String GetFormatText(UINT AFormat) const;

  // text/plain; empty when there is none.
  String AsText() const;
  void SetAsText(const String& AValue);

private:
  struct TPending;
  TPending* Pending();
  void Commit();
  void FreeHandedOut();
  int32_t FOpenCount = 0;
  TPending* FPending = nullptr;
  std::vector<HGLOBAL> FHandedOut;
};

// The process's clipboard object.
TClipboard* Clipboard();

} // namespace Korvane
