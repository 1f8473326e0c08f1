/*
 * Loads diagram files into the graph model and saves them again. Load reads and decodes the file,
 * then takes one of three ways: a JSON document with a checked envelope, the output of an optional
 * converter, or the older tag format, which TTagReader turns into a tree of storage items. A file
 * turned away before the model loads anything is reported through Refuse; the load itself runs
 * inside LoadCounted, which settles undo and the modified flag. Save wraps the model's JSON in the
 * same envelope that loading checks. Component items rebuild their component from stored text in
 * Restore.
 */
#include "RZEditorPersistence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "Korvane.Filer.h"
#include "Korvane.Json.h"
#include "Korvane.SafeFile.h"
#include "System.Published.h"
#include "RZEditorStorage.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TRZEGraphPersistance)
KV_CLASS_IMPL(TRZEStorageItem)
KV_PUBLISHED(TRZEStorageItem) { Published.Attr<NameAttribute>("UNKNOWN"); }
KV_CLASS_IMPL(TRZEUnitStorageItem)
KV_PUBLISHED(TRZEUnitStorageItem) { Published.Attr<NameAttribute>("UNIT"); }
KV_CLASS_IMPL(TRZEComponentStorageItem)
KV_PUBLISHED(TRZEComponentStorageItem) { Published.Attr<NameAttribute>("COMPONENT"); }
KV_CLASS_IMPL(TRZEDispatcherStorageItem)
KV_PUBLISHED(TRZEDispatcherStorageItem) { Published.Attr<NameAttribute>("STATE"); }
KV_CLASS_IMPL(TRZEProxiLabelStorageItem)
KV_PUBLISHED(TRZEProxiLabelStorageItem) { Published.Attr<NameAttribute>("REMOTE_LINK"); }

// SaveToText writes these two values and CheckEnvelope compares them exactly, so changing either
// one makes files saved earlier fail to load.
const char* const RZEDiagramContent = "Pinlace Diagram";
const char* const RZEDiagramVersion = "2";

namespace {

// Strict check that decides whether DecodeText keeps the bytes or converts them. Besides broken
// sequences it rejects overlong forms, surrogates and values above U+10FFFF.
bool ValidUtf8(const std::string& AText) {
  size_t i = 0, n = AText.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(AText[i]);
    // The lead byte gives the sequence length; 0 marks a byte that cannot start a character, such
    // as a lone continuation byte.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > n || (len == 2 && c < 0xC2) || (len == 4 && c > 0xF4)) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(AText[i + k]) & 0xC0) != 0x80) return false;
    if (len == 3) {
      auto c1 = static_cast<unsigned char>(AText[i + 1]);
      // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one from 0xA0 up
      // would encode a surrogate.
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return false;
    }
    if (len == 4) {
      auto c1 = static_cast<unsigned char>(AText[i + 1]);
      // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one from 0x90 up would
      // pass U+10FFFF.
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
    // Only 0x80 to 0x9F need the table; the other bytes equal their code point. 0x80 becomes
    // U+20AC, written as E2 82 AC, and 0xE9 becomes C3 A9. No table entry needs more than three
    // bytes.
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
  // O_NONBLOCK keeps the open from hanging on a named pipe, which the file type check then
  // rejects.
  int fd = ::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    AError = "it cannot be opened";
    return false;
  }
  struct stat st{};
  // Checks the opened descriptor, not the name, so the file examined is the file that is read.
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
    // Checked again for each block, because the file may grow after its size was taken.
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

// Where the document begins: past white space and UTF-8 byte-order marks.
size_t DocumentStart(const String& AText) {
  // Spaces and marks may come in any order and number. The result equals the text's size if
  // nothing else follows.
  size_t i = 0;
  while (i < AText.size()) {
    if (AText[i] == ' ' || AText[i] == '\t' || AText[i] == '\r' || AText[i] == '\n') ++i;
    else if (AText.compare(i, 3, "\xEF\xBB\xBF") == 0) i += 3;
    else break;
  }
  return i;
}

// Text that holds control characters other than tab, CR and LF is binary data.
bool IsBinaryText(const String& AText) {
  for (unsigned char c : AText)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
  return false;
}

// Lines as a string list reads them: CR, LF and CR LF end a line; no empty last line.
std::vector<String> SplitLines(const String& AText) {
  // For example "a\r\n\rb" gives "a", an empty line and "b".
  std::vector<String> lines;
  size_t start = 0, i = 0, n = AText.size();
  while (i < n) {
    if (AText[i] == '\r' || AText[i] == '\n') {
      lines.push_back(AText.substr(start, i - start));
      if (AText[i] == '\r' && i + 1 < n && AText[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < n) lines.push_back(AText.substr(start));
  return lines;
}

// The first ASeq at or after AFrom; with AEscaped a backslash hides the character after it.
size_t FindSeq(const String& AText, size_t AFrom, const char* ASeq, bool AEscaped) {
  // In escaped mode, searching "a\/>b/>" for "/>" skips the first one, whose slash is hidden, and
  // finds the second at index 5.
  if (!AEscaped) return AText.find(ASeq, AFrom);
  size_t len = std::strlen(ASeq);
  for (size_t i = AFrom; i < AText.size(); ++i) {
    if (AText[i] == '\\') {
      ++i;
      continue;
    }
    if (AText.compare(i, len, ASeq) == 0) return i;
  }
  return String::npos;
}

// Drops each backslash and keeps the character after it, so "a\/>b" becomes "a/>b". A backslash at
// the very end disappears.
String Unescape(const String& AText) {
  String out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    if (AText[i] == '\\') {
      if (++i < AText.size()) out += AText[i];
    } else {
      out += AText[i];
    }
  }
  return out;
}

// The tag-format reader over the lines of one file.
class TTagReader {
public:
  // Keeps a reference to ALines, and parsed lines point into it, so the list must stay alive and
  // unchanged while reading.
  TTagReader(const std::vector<String>& ALines, bool ACreateComponents)
      : FLines(ALines), FCreate(ACreateComponents) {}

  // Reads the root's own values and components until a UNIT or COMPONENTS tag or the end of the
  // lines.
  void ReadTop(const Ref<IRZEStorageItem>& ARoot) {
    // Every line is measured before an item is created, so an overlong line refuses the file at
    // once. FIndex is set to the 1-based number for the message.
    for (size_t i = 0; i < FLines.size(); ++i)
      if (FLines[i].size() > RZEMaxStringLength) {
        FIndex = i + 1;
        Fail("a line of more than " + IntToStr(static_cast<int64_t>(RZEMaxStringLength)) + " bytes");
      }
    // The first two lines are passed over without being parsed.
    FIndex = 2;
    while (FIndex < FLines.size()) {
      TLine line = Parse(FLines[FIndex]);
      if (line.HasTag && (line.Tag == "UNIT" || line.Tag == "COMPONENTS")) break;
      // Moves past the line before reading its value, since ReadValue and ReadContents expect
      // FIndex at the next line. It also makes FIndex the 1-based number of the current line for
      // Fail.
      ++FIndex;
      if (line.Close || !line.HasTag) continue;
      if (line.Tag == "COMPONENT") {
        ReadComponent(ARoot, line, 1);
      } else {
        AddValue(ARoot, line.Tag, ReadValue(line, false));
        // After a plain value the lines that follow are also read into the root, up to the next
        // closing tag.
        ReadContents(ARoot, 1);
      }
    }
  }

private:
  struct TLine {
    bool HasTag = false, Close = false;
    String Tag;
    size_t ValueStart = String::npos; // after the space that follows the tag's start
    const String* Text = nullptr;
  };

  // Splits one line without reading its value. "<NAME Box 1/>" gives the tag NAME with ValueStart
  // 6, at the B. A line that holds "</" anywhere counts as closing, and a line without "<" has no
  // tag.
  static TLine Parse(const String& AText) {
    TLine line;
    line.Text = &AText;
    size_t close = AText.find("</");
    line.Close = close != String::npos;
    size_t start = line.Close ? close + 2 : AText.find('<');
    if (start == String::npos) return line;
    if (!line.Close) ++start;
    line.HasTag = true;
    size_t space = AText.find(' ', start);
    size_t end = space;
    // Without a space the tag runs to "/>" or, failing that, to ">", and ValueStart stays npos,
    // meaning no value.
    if (end == String::npos) end = AText.find("/>", start);
    if (end == String::npos) end = AText.find('>', start);
    line.Tag = AText.substr(start, end == String::npos ? String::npos : end - start);
    if (space != String::npos) line.ValueStart = space + 1;
    return line;
  }

  [[noreturn]] void Fail(const String& AText) const {
    throw EReadError(Format("Line %d: %s", {static_cast<int32_t>(FIndex), AText}));
  }

  void Check(const String& AValue) const {
    if (AValue.size() > RZEMaxStringLength)
      Fail("a value of more than " + IntToStr(static_cast<int64_t>(RZEMaxStringLength)) + " bytes");
  }

  // The line's value and its continuation lines (FIndex is past the line already).
  String ReadValue(const TLine& ALine, bool AUnescapeFirst) {
    // A value ends at "/>", which may come lines later: "<T one" followed by "two/>" gives "one",
    // a CR and "two". AUnescapeFirst affects only the first line; continuation lines are always
    // unescaped.
    const String& text = *ALine.Text;
    bool closed = FindSeq(text, 0, "/>", AUnescapeFirst) != String::npos;
    String value;
    if (ALine.ValueStart != String::npos) {
      String rest = text.substr(ALine.ValueStart);
      size_t end = FindSeq(rest, 0, "/>", AUnescapeFirst);
      if (end == String::npos) end = FindSeq(rest, 0, ">", AUnescapeFirst);
      rest = rest.substr(0, end);
      value = AUnescapeFirst ? Unescape(rest) : rest;
    }
    while (!closed && FIndex < FLines.size()) {
      const String& next = FLines[FIndex++];
      size_t end = FindSeq(next, 0, "/>", true);
      closed = end != String::npos;
      value += '\r';
      value += Unescape(next.substr(0, end));
      // Checked after each added line, so a value that is never closed stops at the limit instead
      // of growing to the end of the file.
      Check(value);
    }
    Check(value);
    return value;
  }

  static void AddValue(const Ref<IRZEStorageItem>& AItem, const String& AName, const String& AValue) {
    AItem->GetValues()->Add(AName, AValue);
  }

  void ReadComponent(const Ref<IRZEStorageItem>& AParent, const TLine& ALine, int32_t ADepth) {
    // ReadComponent and ReadContents call each other, so this limit also bounds the recursion.
    // Top-level components have depth 1.
    if (ADepth > MaxStreamNesting) Fail("items nested deeper than " + IntToStr(MaxStreamNesting) + " levels");
    // Counts the components of the whole file, not those of one level.
    if (++FItems > RZEMaxItems) Fail("more than " + IntToStr(RZEMaxItems) + " items");
    String name;
    if (ALine.ValueStart != String::npos) {
      String rest = ALine.Text->substr(ALine.ValueStart);
      // A "/>" here ends only the name; the component's contents still run on to a closing tag.
      // The name is taken without unescaping.
      size_t end = rest.find("/>");
      if (end == String::npos) end = rest.find('>');
      name = rest.substr(0, end);
    }
    Check(name);
    Ref<IRZEStorageItem> child = CreateStorageItemClass("COMPONENT", name, FCreate);
    // Added to its parent before its contents are read, which keeps items in file order.
    AParent->GetItems()->Add(child);
    ReadContents(child, ADepth + 1);
  }

  // Fills one item until a closing tag or the end of the lines. The closing tag's name is not
  // compared with the opening one.
  void ReadContents(const Ref<IRZEStorageItem>& AItem, int32_t ADepth) {
    while (FIndex < FLines.size()) {
      TLine line = Parse(FLines[FIndex++]);
      if (line.Close) return;
      if (!line.HasTag) continue;
      if (line.Tag == "COMPONENT") ReadComponent(AItem, line, ADepth);
      else AddValue(AItem, line.Tag, ReadValue(line, true));
    }
  }

  const std::vector<String>& FLines;
  bool FCreate;
  size_t FIndex = 0;
  int32_t FItems = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// Storage items

String TRZEStorageItem::GetItemType() { return RZEItemTypeName(ClassType()); }

// An unknown tag falls back to the base item class, so the result is not null.
TClass GetStorageItemClass(const String& AID) {
  for (TClass cls : RegisteredStorageItemClasses())
    if (RZEItemTypeName(cls) == AID) return cls;
  return ClassOf<TRZEStorageItem>();
}

Ref<IRZEStorageItem> CreateStorageItemClass(const String& ATag, const String& AName, bool AAutoCreateComponents) {
  TClass cls = GetStorageItemClass(ATag);
  // The cast relies on registered classes descending from TRZEStorageItem and offering a
  // constructor that takes a name and a flag.
  return Ref<IRZEStorageItem>(static_cast<TRZEStorageItem*>(cls->CreateInstance<String, bool>(AName, AAutoCreateComponents)));
}

Ref<IRZEStorageItem> CreateUnitStorageItem(const String& AFileName, bool AAutoCreateComponents) {
  return Ref<IRZEStorageItem>(TRZEUnitStorageItem::Create(ExtractFileName(AFileName), AAutoCreateComponents));
}

namespace {

// The text after the last space of the first line (all of it without one).
String ClassNameOfText(const String& AText, String& ARest) {
  // "object Box1: TBox" gives TBox. ARest keeps the line break that ends the first line, so a new
  // header can be put directly in front of it.
  size_t eol = AText.find_first_of("\r\n");
  String first = AText.substr(0, eol);
  ARest = eol == String::npos ? String() : AText.substr(eol);
  String trimmed = TrimRight(first);
  size_t space = trimmed.rfind(' ');
  return space == String::npos ? Trim(trimmed) : trimmed.substr(space + 1);
}

} // namespace

// Reads a component's text form into an existing component. The first line is replaced by a header
// with the component's current name and class; the rest goes through a binary stream to a TReader.
// If reading fails, the exception passes on and the component, which stays with the caller, may be
// partly filled.
void RZEReadComponentText(const String& AText, TComponent* AComponent, TComponent* AParent) {
  String rest;
  ClassNameOfText(AText, rest);
  // The component keeps its own name; the class is checked by the reader.
  String text = "object " + AComponent->Name() + ": " + AComponent->ClassName() + rest;
  TBytesStream* stream = TBytesStream::Create();
  TReader* reader = nullptr;
  try {
    ObjectTextToBinary(text, stream);
    stream->SetPosition(0);
    reader = TReader::Create(stream);
    reader->SetParent(AParent);
    reader->ReadRootComponent(AComponent);
  } catch (...) {
    // The reader is still null if the conversion to binary failed. It is freed before the stream
    // it reads from.
    if (reader) reader->Free();
    stream->Free();
    throw;
  }
  reader->Free();
  stream->Free();
}

// Rebuilds the component kept in the INSTANCE value, with AMainRoot as its owner. FRestored stays
// null if component creation is off, the root is missing or the text is blank; an unknown or
// unsuitable class raises.
void TRZEComponentStorageItem::Restore(TComponent* AMainRoot, TComponent* ARootComponent, TDesignMode AMode) {
  FRestored = nullptr;
  if (!FCreateComponents || !AMainRoot) return;
  String text;
  if (!GetValues()->GetValue("INSTANCE", text) || Trim(text).empty()) return;
  String rest;
  String className = ClassNameOfText(text, rest);
  TClass cls = GetClass(className);
  if (!cls) throw EClassNotFound(Format("Class %s not found", {className}));
  if (!cls->InheritsFrom(ClassOf<TComponent>())) throw EReadError(Format("Class %s is not a component", {className}));
  TComponentState state;
  state.Include(csLoading);
  if (AMode == dmDesign) state.Include(csDesigning);
  TComponent* component = nullptr;
  {
    // The scope covers just the constructor, so the new component already has its loading and
    // design states while it is being constructed.
    TComponentCreationScope scope(state);
    component = static_cast<TComponent*>(cls->CreateInstance<TComponent*>(AMainRoot));
  }
  try {
    String name = GetName();
    // The stored name is kept if it is free in AMainRoot; an empty or taken one is replaced by a
    // unique name based on the class.
    if (name.empty() || AMainRoot->FindComponent(name)) name = GRZEGetUniqueName(AMainRoot, RZEComponentNameBase(cls));
    // The name must be set before the text is read, because RZEReadComponentText builds its header
    // from it.
    component->SetName(name);
    if (ARootComponent && ARootComponent != AMainRoot) component->SetParentComponent(ARootComponent);
    RZEReadComponentText(text, component, ARootComponent ? ARootComponent : AMainRoot);
  } catch (...) {
    // FRestored has not been set yet, so a failed restore leaves no pointer to the freed
    // component.
    component->Free();
    throw;
  }
  FRestored = component;
}

// ---------------------------------------------------------------------------
// The JSON file form

String TRZEJsonGraphPersistance::SaveToText(const String& AProduct, IJsonElement* AElement) {
  if (!AElement || AElement->Kind() != jkObject) throw EWriteError("The diagram has no document to save");
  // The members go into a new object, so the envelope is not added to the caller's document.
  Ref<IJsonElement> file = TJson::NewObject();
  for (int32_t i = 0; i < AElement->Count(); ++i) file->AddMember(AElement->MemberName(i), AElement->Item(i).Get());
  file->AddMember("Content", TJson::NewString(RZEDiagramContent).Get());
  file->AddMember("Product", TJson::NewString(AProduct).Get());
  file->AddMember("Version", TJson::NewString(RZEDiagramVersion).Get());
  return file->ToJson(true) + "\n";
}

// Turns file bytes into UTF-8 text with LF line ends. One leading byte-order mark is dropped,
// bytes that are not valid UTF-8 are read as Windows-1252, and a CR is removed only directly
// before an LF.
String TRZEJsonGraphPersistance::DecodeText(const std::string& ABytes) {
  std::string text = ABytes.size() >= 3 && ABytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? ABytes.substr(3) : ABytes;
  if (!ValidUtf8(text)) text = FromWindows1252(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// The brace must be the very first character, so Load cuts off leading white space first. Parse
// errors come back in AError, and AResult stays null on failure.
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

// Requires the right Content, the right Version and a Units array, which may be empty.
bool TRZEJsonGraphPersistance::CheckEnvelope(IJsonElement* ADocument, String& AError) {
  auto text = [&](const char* AName, String& AValue) {
    Ref<IJsonElement> e = ADocument->Find(AName);
    // A member of another kind counts as missing, so a Version written as the number 2 is refused
    // and shown as "" in the message.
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

// Runs one load inside an update bracket: a load that raises or reports
// anything leaves the diagram modified and answers false; undo starts afresh.
static bool LoadCounted(IRZEGraphModel* AModel, const String& AFileName, const std::function<void()>& ALoad,
                        const std::function<void()>& ARefreshSnapshot) {
  // Errors are counted as a difference: with 3 before the load and 4 after it, the load is
  // incomplete even though nothing was raised.
  int32_t errors = AModel->GetErrorCount();
  bool complete = true;
  AModel->BeginUpdate();
  try {
    ALoad();
  } catch (const Exception& e) {
    AModel->ReportError("The diagram '" + AFileName + "' was loaded only in part: " + e.Message());
    complete = false;
  }
  AModel->ClearUndoRedo();
  ARefreshSnapshot();
  // Compared after the snapshot refresh, so an error reported during that step counts too.
  complete = complete && AModel->GetErrorCount() == errors;
  // The modified flag is settled after all loading steps and before the update bracket closes.
  if (complete) AModel->ClearModified();
  else AModel->SetModified();
  AModel->EndUpdate();
  return complete;
}

bool TRZEGraphPersistance::Refuse(const String& AFileName, const String& AReason) {
  FModel->ReportError("The diagram '" + AFileName + "' was not loaded: " + AReason);
  return false;
}

// Picks the file format and loads it. A file that cannot be found only rearranges the filters and
// answers false without an error message; the other refusals are reported.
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
  // The format is decided by the first character after white space and byte-order marks.
  const size_t start = DocumentStart(text);
  if (start < text.size() && text[start] == '{') {
    if (!TRZEJsonGraphPersistance::LoadFromText(text.substr(start), doc, error)) return Refuse(AFileName, error);
    if (!TRZEJsonGraphPersistance::CheckEnvelope(doc.Get(), error)) return Refuse(AFileName, error);
    return LoadDocument(AFileName, doc, AMode);
  }
  // The converter is tried before the tag format. Its lines must join into a JSON object that
  // starts at the first character; that document skips the envelope check but not the bounds check
  // in LoadDocument. Otherwise the tag format follows.
  if (AConvertOldFormatFileFormat) {
    std::vector<String> lines;
    if (AConvertOldFormatFileFormat(AFileName, lines)) {
      String joined;
      for (const String& line : lines) joined += line + "\n";
      if (TRZEJsonGraphPersistance::LoadFromText(joined, doc, error)) return LoadDocument(AFileName, doc, AMode);
    }
  }
  if (text.empty()) return Refuse(AFileName, "it is empty");
  if (IsBinaryText(text)) return Refuse(AFileName, "it is not a diagram file (it holds binary data)");
  std::vector<String> lines = SplitLines(text);
  text.clear();
  FilterOldLines(lines);
  Ref<IRZEStorageItem> root = CreateUnitStorageItem(AFileName, FModel->GetAutoCreateComponents());
  try {
    // The whole tag tree is read before the model is touched, so a malformed file is refused with
    // the diagram unchanged.
    if (!LoadFromOldLines(root, lines)) return Refuse(AFileName, "it holds no lines");
  } catch (const Exception& e) {
    return Refuse(AFileName, e.Message());
  }
  // Text without a single tag is neither format: never loaded as an empty diagram.
  if (root->GetItems()->GetCount() == 0 && root->GetValues()->GetCount() == 0)
    return Refuse(AFileName, "it is not a diagram file (neither a diagram document nor the older tag format)");
  lines.clear();
  return LoadCounted(FModel.Get(), AFileName, [&] { FModel->LoadFromStorage(root, AMode); },
                     [this] { RefreshSnapshot(); });
}

void TRZEGraphPersistance::RefreshSnapshot() {
  // The next undo comparison starts from the diagram as loaded, not from the
  // file's document (its envelope, items that were skipped); a diagram that
  // cannot be written keeps the document as its base.
  try {
    // Called for its effect on the model; the returned document is not used.
    FModel->GetJsonStorage();
  } catch (const Exception&) {
  }
}

bool TRZEGraphPersistance::LoadDocument(const String& AFileName, const Ref<IJsonElement>& ADocument, TDesignMode AMode) {
  String error;
  // Checked outside LoadCounted, so a document over the bounds is refused before the model
  // changes.
  if (!RZECheckDocumentBounds(ADocument.Get(), error)) return Refuse(AFileName, error);
  return LoadCounted(FModel.Get(), AFileName, [&] { FModel->LoadFromJsonStorage(ADocument, AMode); },
                     [this] { RefreshSnapshot(); });
}

bool TRZEGraphPersistance::LoadFromOldLines(const Ref<IRZEStorageItem>& ARoot, const std::vector<String>& ALines) {
  if (ALines.empty() || !ARoot) return false;
  auto* item = dynamic_cast<TRZEStorageItem*>(ARoot.Get());
  // Whether items create components is taken from the root item and handed to each child. A root
  // of another class counts as yes.
  TTagReader reader(ALines, item ? item->GetCreateComponents() : true);
  reader.ReadTop(ARoot);
  return true;
}

// Builds the complete text before touching the disk, so a diagram that cannot be written out
// leaves the existing file alone. Failures are reported and answered with false.
bool TRZEGraphPersistance::Save(const String& AProduct, const String& AFileName) {
  try {
    String ext = ExtractFileExt(AFileName);
    while (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    // A diagram that runs without debugging is saved as designed.
    Ref<IRZEGraph> graph;
    const Ref<IJsonElement> document = Supports(FModel, graph) ? graph->GetDesignJsonStorage() : FModel->GetJsonStorage();
    String text = TRZEJsonGraphPersistance::SaveToText(AProduct, document.Get());
    if (!ext.empty()) {
      // For "plan.abc" this is "plan.~abc". A name without an extension skips the step.
      String stale = ChangeFileExt(AFileName, ".~" + ext);
      if (FileExists(stale)) ::unlink(stale.c_str());
    }
    WriteFileAtomically(AFileName, text);
    // Cleared only once the write has succeeded, so a failed save leaves the diagram marked as
    // modified.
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
