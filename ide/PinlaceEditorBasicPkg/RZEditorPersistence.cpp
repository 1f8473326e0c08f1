#include "RZEditorPersistence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Korvane.Json.h"
#include "Korvane.SafeFile.h"
#include "RZEditorStorage.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TRZEGraphPersistance)

const char* const RZEDiagramContent = "Pinlace Diagram";
const char* const RZEDiagramVersion = "2";

namespace {

bool ValidUtf8(const std::string& AText) {
  size_t i = 0, n = AText.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(AText[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > n || (len == 2 && c < 0xC2) || (len == 4 && c > 0xF4)) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(AText[i + k]) & 0xC0) != 0x80) return false;
    if (len == 3) {
      auto c1 = static_cast<unsigned char>(AText[i + 1]);
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return false;
    }
    if (len == 4) {
      auto c1 = static_cast<unsigned char>(AText[i + 1]);
      if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) return false;
    }
    i += len;
  }
  return true;
}

// Windows-1252 to UTF-8 (the five unassigned codes become U+FFFD).
std::string FromWindows1252(const std::string& AText) {
  static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  out.reserve(AText.size() + AText.size() / 4);
  for (char ch : AText) {
    auto c = static_cast<unsigned char>(ch);
    char32_t u = c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c;
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// The bytes of a regular file of at most RZEMaxFileSize bytes.
bool ReadBoundedFile(const String& AFileName, std::string& ABytes, String& AError) {
  int fd = ::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    AError = "it cannot be opened";
    return false;
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    AError = "it is not a regular file";
    return false;
  }
  if (st.st_size > RZEMaxFileSize) {
    ::close(fd);
    AError = "it is larger than " + IntToStr(RZEMaxFileSize) + " bytes";
    return false;
  }
  ABytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      AError = "it cannot be read";
      return false;
    }
    if (n == 0) break;
    if (static_cast<int64_t>(ABytes.size()) + n > RZEMaxFileSize) {
      ::close(fd);
      AError = "it is larger than " + IntToStr(RZEMaxFileSize) + " bytes";
      return false;
    }
    ABytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

} // namespace

// ---------------------------------------------------------------------------
// The JSON file form

String TRZEJsonGraphPersistance::SaveToText(const String& AProduct, IJsonElement* AElement) {
  if (!AElement || AElement->Kind() != jkObject) throw EWriteError("The diagram has no document to save");
  Ref<IJsonElement> file = TJson::NewObject();
  for (int32_t i = 0; i < AElement->Count(); ++i) file->AddMember(AElement->MemberName(i), AElement->Item(i).Get());
  file->AddMember("Content", TJson::NewString(RZEDiagramContent).Get());
  file->AddMember("Product", TJson::NewString(AProduct).Get());
  file->AddMember("Version", TJson::NewString(RZEDiagramVersion).Get());
  return file->ToJson(true) + "\n";
}

String TRZEJsonGraphPersistance::DecodeText(const std::string& ABytes) {
  std::string text = ABytes.size() >= 3 && ABytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? ABytes.substr(3) : ABytes;
  if (!ValidUtf8(text)) text = FromWindows1252(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

bool TRZEJsonGraphPersistance::LoadFromText(const String& AText, Ref<IJsonElement>& AResult, String& AError) {
  AResult = nullptr;
  if (AText.empty() || AText[0] != '{') {
    AError = "it is not a diagram document";
    return false;
  }
  try {
    Ref<IJsonElement> doc = TJson::Parse(AText);
    if (!doc || doc->Kind() != jkObject) {
      AError = "it is not a diagram document";
      return false;
    }
    AResult = doc;
    return true;
  } catch (const Exception& e) {
    AError = e.Message();
    return false;
  }
}

bool TRZEJsonGraphPersistance::CheckEnvelope(IJsonElement* ADocument, String& AError) {
  auto text = [&](const char* AName, String& AValue) {
    Ref<IJsonElement> e = ADocument->Find(AName);
    if (!e || e->Kind() != jkString) return false;
    AValue = e->AsString();
    return true;
  };
  String content, version;
  if (!text("Content", content) || content != RZEDiagramContent) {
    AError = "it is not a Pinlace diagram (\"Content\" is missing or wrong)";
    return false;
  }
  if (!text("Version", version) || version != RZEDiagramVersion) {
    AError = "its version \"" + version + "\" is not supported";
    return false;
  }
  Ref<IJsonElement> units = ADocument->Find("Units");
  if (!units || units->Kind() != jkArray) {
    AError = "it holds no \"Units\" array";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Load and save

bool TRZEGraphPersistance::Refuse(const String& AFileName, const String& AReason) {
  FModel->ReportError("The diagram '" + AFileName + "' was not loaded: " + AReason);
  return false;
}

bool TRZEGraphPersistance::Load(const String& AFileName, TDesignMode AMode,
                                const TRZEConvertOldFormatFunc& AConvertOldFormatFileFormat) {
  struct stat st{};
  if (::stat(AFileName.c_str(), &st) != 0) {
    FModel->ArrangeFilters(false);
    return false;
  }
  std::string bytes;
  String error;
  if (!ReadBoundedFile(AFileName, bytes, error)) return Refuse(AFileName, error);
  String text = TRZEJsonGraphPersistance::DecodeText(bytes);
  bytes.clear();
  Ref<IJsonElement> doc;
  if (!text.empty() && text[0] == '{') {
    if (!TRZEJsonGraphPersistance::LoadFromText(text, doc, error)) return Refuse(AFileName, error);
    if (!TRZEJsonGraphPersistance::CheckEnvelope(doc.Get(), error)) return Refuse(AFileName, error);
  } else if (AConvertOldFormatFileFormat) {
    std::vector<String> lines;
    if (!AConvertOldFormatFileFormat(AFileName, lines))
      return Refuse(AFileName, "it is not a diagram document and could not be converted");
    String joined;
    for (const String& line : lines) joined += line + "\n";
    if (!TRZEJsonGraphPersistance::LoadFromText(joined, doc, error)) return Refuse(AFileName, error);
  } else {
    return Refuse(AFileName, "it is not a JSON diagram document (the older tag format is not read)");
  }
  if (!RZECheckDocumentBounds(doc.Get(), error)) return Refuse(AFileName, error);

  int32_t errors = FModel->GetErrorCount();
  bool complete = true;
  FModel->BeginUpdate();
  try {
    FModel->LoadFromJsonStorage(doc, AMode);
  } catch (const Exception& e) {
    FModel->ReportError("The diagram '" + AFileName + "' was loaded only in part: " + e.Message());
    complete = false;
  }
  FModel->ClearUndoRedo();
  complete = complete && FModel->GetErrorCount() == errors;
  if (complete) FModel->ClearModified();
  else FModel->SetModified();
  FModel->EndUpdate();
  return complete;
}

bool TRZEGraphPersistance::Save(const String& AProduct, const String& AFileName) {
  try {
    String ext = ExtractFileExt(AFileName);
    while (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    String text = TRZEJsonGraphPersistance::SaveToText(AProduct, FModel->GetJsonStorage().Get());
    if (!ext.empty()) {
      String stale = ChangeFileExt(AFileName, ".~" + ext);
      if (FileExists(stale)) ::unlink(stale.c_str());
    }
    WriteFileAtomically(AFileName, text);
    FModel->ClearModified();
    return true;
  } catch (const Exception& e) {
    FModel->ReportError("The diagram '" + AFileName + "' was not saved: " + e.Message());
  } catch (const std::exception& e) {
    FModel->ReportError("The diagram '" + AFileName + "' was not saved: " + String(e.what()));
  }
  return false;
}

} // namespace Korvane
