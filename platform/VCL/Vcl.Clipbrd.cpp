#include "Vcl.Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "System.SysUtils.h"
#include "Vcl.Controls.h"

#include "System.Published.h"

namespace Korvane {

// The exceptions of Vcl.Clipbrd.h.
KV_EXCEPTION_IMPL(EClipboardException)

KV_CLASS_IMPL(TClipboard)

using VCLDetail::CheckGUIThread;

namespace {

// Lower case, runs of other characters one "-", "version-<n>" as "v<n>".
String Slug(const String& AName) {
  String out;
  for (unsigned char c : AName) {
    if (std::isalnum(c)) out += char(std::tolower(c));
    else if (!out.empty() && out.back() != '-') out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  for (size_t at = out.find("version-"); at != String::npos; at = out.find("version-", at + 1)) {
    const bool wordStart = at == 0 || out[at - 1] == '-';
    const size_t digits = at + 8;
    if (wordStart && digits < out.size() && std::isdigit(static_cast<unsigned char>(out[digits])))
      out.replace(at, 8, "v");
  }
  return out;
}

bool IsText(UINT AFormat) { return AFormat == CF_TEXT || AFormat == CF_UNICODETEXT; }

QString Mime(UINT AFormat) { return QString::fromStdString(ClipboardFormatMimeType(AFormat)); }

TBytes BytesOfBlock(HGLOBAL AHandle) {
  const size_t n = GlobalSize(AHandle);
  auto* p = static_cast<const uint8_t*>(GlobalLock(AHandle));
  if (!p) throw EClipboardException("The clipboard was given a stale memory handle");
  TBytes out(p, p + n);
  GlobalUnlock(AHandle);
  return out;
}

HGLOBAL BlockOfBytes(const TBytes& ABytes) {
  const HGLOBAL h = GlobalAlloc(GHND, ABytes.size());
  if (!h) throw EClipboardException("Out of memory for clipboard data");
  if (!ABytes.empty()) std::memcpy(GlobalLock(h), ABytes.data(), ABytes.size());
  GlobalUnlock(h);
  return h;
}

// UTF-16LE bytes up to the first null unit or the end.
String TextOfUTF16(const TBytes& ABytes, UINT AFormat) {
  if (ABytes.size() % 2 != 0)
    throw EClipboardException("The clipboard data of format \"" + ClipboardFormatMimeType(AFormat) + "\" has " +
                              IntToStr(int64_t(ABytes.size())) + " bytes, an odd count: it is not UTF-16 text");
  std::u16string units;
  for (size_t i = 0; i + 1 < ABytes.size(); i += 2) {
    const char16_t u = char16_t(ABytes[i] | (ABytes[i + 1] << 8));
    if (u == 0) break;
    units.push_back(u);
  }
  return FromUTF16(units);
}

TBytes UTF16OfText(const String& AText) {
  const std::u16string units = ToUTF16(AText);
  TBytes out;
  out.reserve(units.size() * 2 + 2);
  for (char16_t u : units) {
    out.push_back(uint8_t(u & 0xFF));
    out.push_back(uint8_t(u >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

const QMimeData* Current() {
  CheckGUIThread("Clipboard");
  return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

} // namespace

String ClipboardFormatMimeType(UINT AFormat) {
  if (IsText(AFormat)) return "text/plain";
  String name;
  if (GetClipboardFormatName(AFormat, name)) {
    const String slug = Slug(name);
    if (!slug.empty()) return "application/x-" + slug;
  }
  return "application/x-pinlace-clipboard-format-" + IntToStr(int64_t(AFormat));
}

struct TClipboard::TPending {
  QMimeData* Data = new QMimeData;
  ~TPending() { delete Data; }
};

TClipboard::TClipboard() = default;

TClipboard::~TClipboard() {
  delete FPending;
  FreeHandedOut();
}

void TClipboard::FreeHandedOut() {
  for (HGLOBAL h : FHandedOut) GlobalFree(h);
  FHandedOut.clear();
}

void TClipboard::Open() {
  CheckGUIThread("Clipboard.Open");
  if (FOpenCount++ == 0) FreeHandedOut();
}

void TClipboard::Close() {
  if (FOpenCount == 0) return;
  if (--FOpenCount == 0) Commit();
}

void TClipboard::Commit() {
  if (!FPending) return;
  QMimeData* data = FPending->Data;
  FPending->Data = nullptr;
  delete FPending;
  FPending = nullptr;
  CheckGUIThread("Clipboard.Close");
  QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

TClipboard::TPending* TClipboard::Pending() {
  if (!FPending) FPending = new TPending;
  return FPending;
}

void TClipboard::Clear() {
  Open();
  FreeHandedOut();
  delete FPending;
  FPending = new TPending;
  Close();
}

bool TClipboard::HasFormat(UINT AFormat) const {
  if (FPending) return FPending->Data->hasFormat(Mime(AFormat));
  const QMimeData* d = Current();
  return d && d->hasFormat(Mime(AFormat));
}

std::vector<UINT> TClipboard::Formats() const {
  std::vector<UINT> out;
  const QMimeData* d = FPending ? FPending->Data : Current();
  if (!d) return out;
  if (d->hasFormat("text/plain")) out.push_back(CF_UNICODETEXT);
  for (UINT f = KFirstRegisteredClipboardFormat; f < 0x10000; ++f) {
    String name;
    if (!GetClipboardFormatName(f, name)) break;
    if (d->hasFormat(Mime(f))) out.push_back(f);
  }
  return out;
}

void TClipboard::SetAsBytes(UINT AFormat, const TBytes& ABytes) {
  Open();
  QMimeData* d = Pending()->Data;
  if (AFormat == CF_UNICODETEXT) d->setText(QString::fromStdString(TextOfUTF16(ABytes, AFormat)));
  else if (AFormat == CF_TEXT) {
    const auto end = std::find(ABytes.begin(), ABytes.end(), uint8_t(0));
    d->setText(QString::fromUtf8(reinterpret_cast<const char*>(ABytes.data()), qsizetype(end - ABytes.begin())));
  } else {
    d->setData(Mime(AFormat), QByteArray(reinterpret_cast<const char*>(ABytes.data()), qsizetype(ABytes.size())));
  }
  Close();
}

TBytes TClipboard::GetAsBytes(UINT AFormat) const {
  const QMimeData* d = FPending ? FPending->Data : Current();
  if (!d || !d->hasFormat(Mime(AFormat))) return {};
  if (AFormat == CF_UNICODETEXT) return UTF16OfText(d->text().toStdString());
  if (AFormat == CF_TEXT) {
    const QByteArray utf8 = d->text().toUtf8();
    TBytes out(utf8.begin(), utf8.end());
    out.push_back(0);
    return out;
  }
  const QByteArray raw = d->data(Mime(AFormat));
  return TBytes(raw.begin(), raw.end());
}

void TClipboard::SetAsHandle(UINT AFormat, HGLOBAL AHandle) {
  TBytes bytes;
  try {
    bytes = BytesOfBlock(AHandle);
  } catch (...) {
    GlobalFree(AHandle);
    throw;
  }
  // The clipboard owns the block from here on; its bytes are copied.
  GlobalFree(AHandle);
  SetAsBytes(AFormat, bytes);
}

HGLOBAL TClipboard::GetAsHandle(UINT AFormat) {
  if (!HasFormat(AFormat)) return 0;
  const HGLOBAL h = BlockOfBytes(GetAsBytes(AFormat));
  FHandedOut.push_back(h);
  return h;
}

String TClipboard::GetFormatText(UINT AFormat) const {
  if (IsText(AFormat)) return AsText();
  return TextOfUTF16(GetAsBytes(AFormat), AFormat);
}

String TClipboard::AsText() const {
  const QMimeData* d = FPending ? FPending->Data : Current();
  return d && d->hasText() ? d->text().toStdString() : String();
}

void TClipboard::SetAsText(const String& AValue) {
  Open();
  Pending()->Data->setText(QString::fromStdString(AValue));
  Close();
}

TClipboard* Clipboard() {
  static TClipboard* clipboard = TClipboard::Create();
  return clipboard;
}

} // namespace Korvane
