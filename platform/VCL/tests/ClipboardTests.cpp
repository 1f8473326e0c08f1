// The clipboard over QClipboard: format names as MIME types, the diagram
// copy's two formats, and bounded reads of blocks other programs put.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstring>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "System.SysUtils.h"
#include "Vcl.Clipbrd.h"

namespace Korvane {
namespace {

// Registered during static initialisation, before a test body runs, and shared by the tests below.
const UINT KIdeFormat = RegisterClipboardFormat("Pinlace IDE Data Version 2");

// Writes each unit low byte first and ends with a null unit: "AB" becomes 41 00 42 00 00 00, six
// bytes.
TBytes UTF16WithNull(const std::u16string& AText) {
  TBytes out;
  for (char16_t u : AText) {
    out.push_back(uint8_t(u & 0xFF));
    out.push_back(uint8_t(u >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// What another program puts: raw bytes under a MIME type.
void PutForeign(const char* AMime, const TBytes& ABytes) {
  // QClipboard takes ownership of the data, so it is not deleted here. Setting it replaces
  // everything the clipboard held.
  auto* data = new QMimeData;
  // The size is passed explicitly so that zero bytes inside the block survive.
  data->setData(AMime, QByteArray(reinterpret_cast<const char*>(ABytes.data()), qsizetype(ABytes.size())));
  QGuiApplication::clipboard()->setMimeData(data);
}

// The cases show the naming rules: letters go to lower case, "Version 10" shrinks to "v10" but
// "Versioned" stays whole, a run of spaces gives one hyphen and brackets vanish. Both text formats
// share text/plain, and 0xBFFE, which has no registered name here, gets its number in decimal.
TEST(Clipboard, FormatsTravelUnderMimeTypesMadeFromTheirNames) {
  struct Case {
    UINT Format;
    const char* Mime;
  } cases[] = {
      {KIdeFormat, "application/x-pinlace-ide-data-v2"},
      {RegisterClipboardFormat("OPC Data Version 10"), "application/x-opc-data-v10"},
      {RegisterClipboardFormat("Versioned  thing (beta)"), "application/x-versioned-thing-beta"},
      {RegisterClipboardFormat("Version 3 data"), "application/x-v3-data"},
      {CF_TEXT, "text/plain"},
      {CF_UNICODETEXT, "text/plain"},
      {0xBFFE, "application/x-pinlace-clipboard-format-49150"},
  };
  for (const Case& c : cases) EXPECT_EQ(ClipboardFormatMimeType(c.Format), c.Mime) << c.Format;
}

// Both formats are set between one Open and Close, then read back through Qt, as text and as a
// memory block.
TEST(Clipboard, ADiagramCopyPutsItsBlockAndItsTextInOnePiece) {
  const std::u16string text = u"{\"Content\": \"\u00e9t\u00e9\"}";
  const TBytes bytes = UTF16WithNull(text);
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);

  TClipboard* clip = Clipboard();
  clip->Open();
  clip->Clear();
  clip->SetAsHandle(KIdeFormat, block);
  clip->SetAsText(FromUTF16(text));
  clip->Close();
  // The clipboard took the block over.
  EXPECT_EQ(GlobalSize(block), 0u);

  const QMimeData* d = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(d, nullptr);
  const QByteArray raw = d->data("application/x-pinlace-ide-data-v2");
  EXPECT_EQ(TBytes(raw.begin(), raw.end()), bytes);
  EXPECT_EQ(d->text().toStdString(), FromUTF16(text));
  EXPECT_TRUE(clip->HasFormat(KIdeFormat));
  EXPECT_TRUE(clip->HasFormat(CF_UNICODETEXT));
  // The two terminating bytes are part of the raw block but not of the text.
  EXPECT_EQ(clip->GetFormatText(KIdeFormat), FromUTF16(text));
  EXPECT_EQ(clip->AsText(), FromUTF16(text));

  clip->Open();
  const HGLOBAL got = clip->GetAsHandle(KIdeFormat);
  EXPECT_EQ(GlobalSize(got), bytes.size());
  EXPECT_EQ(std::memcmp(GlobalLock(got), bytes.data(), bytes.size()), 0);
  GlobalUnlock(got);
  clip->Close();

  // Plain text alone leaves the private format absent.
  clip->SetAsText("just text");
  // Setting text outside Open and Close replaces the whole content, so the block from the earlier
  // copy is gone.
  EXPECT_FALSE(clip->HasFormat(KIdeFormat));
  EXPECT_EQ(clip->GetAsHandle(KIdeFormat), 0u);
  EXPECT_EQ(clip->AsText(), "just text");
}

TEST(Clipboard, ForeignBlocksAreReadWithinTheirBytes) {
  // Bytes pair up low byte first: 3D D8 00 DE is the surrogate pair D83D DE00, one character of
  // four UTF-8 bytes.
  struct Case {
    const char* Name;
    TBytes Bytes;
    const char* Text; // nullptr: refused
  } cases[] = {
      {"terminated", {'A', 0, 'B', 0, 0, 0}, "AB"},
      {"no terminator", {'A', 0, 'B', 0}, "AB"},
      {"null inside", {'A', 0, 0, 0, 'B', 0}, "A"},
      {"empty", {}, ""},
      {"surrogate pair", {0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},
      {"odd count", {'A', 0, 'B'}, nullptr},
      {"one byte", {'A'}, nullptr},
  };
  TClipboard* clip = Clipboard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PutForeign("application/x-pinlace-ide-data-v2", c.Bytes);
    // This holds for the empty block too: the MIME type alone makes the format present.
    EXPECT_TRUE(clip->HasFormat(KIdeFormat));
    EXPECT_EQ(clip->GetAsBytes(KIdeFormat), c.Bytes);
    if (c.Text) {
      EXPECT_EQ(clip->GetFormatText(KIdeFormat), c.Text);
    } else {
      // Caught by hand rather than with EXPECT_THROW, because the message must name both the odd
      // count and the MIME type.
      try {
        clip->GetFormatText(KIdeFormat);
        ADD_FAILURE() << "odd byte count read";
      } catch (EClipboardException& e) {
        EXPECT_NE(e.Message().find("odd"), String::npos) << e.Message();
        EXPECT_NE(e.Message().find("application/x-pinlace-ide-data-v2"), String::npos) << e.Message();
      }
    }
    // A reader that walks the handed-out block to a null unit stops inside
    // what was allocated (the sanitizer tree checks every byte touched).
    clip->Open();
    const HGLOBAL h = clip->GetAsHandle(KIdeFormat);
    EXPECT_EQ(GlobalSize(h), c.Bytes.size());
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    // The walk reads past the reported size, so zeros must follow it. For the three bytes 'A', 0,
    // 'B' it looks at offsets 0, 2 and 4 and stops on bytes 4 and 5, though GlobalSize says 3.
    for (size_t i = 0; (p[i] | p[i + 1]) != 0; i += 2) ASSERT_LT(i, c.Bytes.size() + 2);
    GlobalUnlock(h);
    clip->Close();
  }
}

} // namespace
} // namespace Korvane
