#include "System.Win.Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "Korvane.SafeFile.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace Korvane {

// The exceptions of System.Win.Registry.h.
KV_EXCEPTION_IMPL(ERegistryException)

KV_CLASS_IMPL(TRegistry)

namespace {

String Fold(const String& AText) {
  String r = AText;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// "a\\b\\" -> "a\b": empty parts dropped.
String NormalisePath(const String& APath) {
  String r;
  size_t i = 0;
  while (i <= APath.size()) {
    size_t j = APath.find('\\', i);
    if (j == String::npos) j = APath.size();
    if (j > i) {
      if (!r.empty()) r += '\\';
      r.append(APath, i, j - i);
    }
    i = j + 1;
  }
  return r;
}

struct TRegValue {
  String Name;
  TRegDataType Type = rdString;
  String Text; // the string, or the integer's decimal text
};

// A line of a key that is no value this program reads (a kind a newer
// version writes, a damaged line), with the lines that go on from it (after
// a line ending in "\\", each starting with white space). A change writes it
// back as it was; a value written or deleted under its name replaces it.
struct TKeptLine {
  String Name;
  bool Named = false;
  String Text; // its lines joined by "\n"
};

struct TRegKey {
  String Path; // as first written
  std::vector<TRegValue> Values;
  std::vector<TKeptLine> Kept;

  TRegValue* Find(const String& AName) {
    for (auto& v : Values)
      if (SameText(v.Name, AName)) return &v;
    return nullptr;
  }
  // Drops the kept lines whose names ADrop accepts.
  template <class F> bool DropKept(F&& ADrop) {
    return std::erase_if(Kept, [&](const TKeptLine& ALine) { return ALine.Named && ADrop(ALine.Name); }) > 0;
  }
  bool DropKeptNamed(const String& AName) {
    return DropKept([&](const String& AKept) { return SameText(AKept, AName); });
  }
};

// One settings file in memory: keys sorted by their folded path, so writing is deterministic.
struct TRegFile {
  std::map<String, TRegKey> Keys;

  TRegKey* Find(const String& APath) {
    auto it = Keys.find(Fold(APath));
    return it == Keys.end() ? nullptr : &it->second;
  }
  // Creates the key and every missing parent.
  TRegKey& Ensure(const String& APath) {
    size_t pos = 0;
    for (;;) {
      size_t next = APath.find('\\', pos);
      String part = APath.substr(0, next);
      if (!part.empty()) {
        auto [it, added] = Keys.try_emplace(Fold(part));
        if (added) it->second.Path = part;
      }
      if (next == String::npos) break;
      pos = next + 1;
    }
    return Keys[Fold(APath)];
  }
};

String Quote(const String& AText) {
  String r = "\"";
  for (char c : AText) {
    switch (c) {
    case '\\': r += "\\\\"; break;
    case '"': r += "\\\""; break;
    case '\n': r += "\\n"; break;
    case '\r': r += "\\r"; break;
    default: r += c;
    }
  }
  return r + "\"";
}

// Reads a quoted text at APos (at the opening quote); false when it is not closed.
bool Unquote(const String& ALine, size_t& APos, String& AResult) {
  if (APos >= ALine.size() || ALine[APos] != '"') return false;
  AResult.clear();
  for (size_t i = APos + 1; i < ALine.size(); ++i) {
    char c = ALine[i];
    if (c == '"') {
      APos = i + 1;
      return true;
    }
    if (c == '\\' && i + 1 < ALine.size()) {
      char e = ALine[++i];
      AResult += e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else {
      AResult += c;
    }
  }
  return false;
}

String Serialise(const TRegFile& AFile) {
  String out = "; Pinlace Studio settings\n";
  for (const auto& [folded, key] : AFile.Keys) {
    out += "\n[" + key.Path + "]\n";
    for (const auto& v : key.Values) {
      out += Quote(v.Name) + "=";
      if (v.Type == rdInteger)
        out += "dword:" + LowerCase(IntToHex(static_cast<int64_t>(static_cast<uint32_t>(StrToInt(v.Text))), 8));
      else
        out += Quote(v.Text);
      out += "\n";
    }
    for (const auto& kept : key.Kept) out += kept.Text + "\n";
  }
  return out;
}

TRegFile Parse(const String& AText) {
  TRegFile file;
  TRegKey* current = nullptr;
  // A byte order mark (a text editor's save) is no part of the first line.
  std::istringstream in(AText.starts_with("\xEF\xBB\xBF") ? AText.substr(3) : AText);
  String line;
  bool continued = false; // the last line was kept and ends in "\\"
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A value of several lines (a newer version's hex: text) goes on in
    // lines that start with white space.
    if (continued && current && (line.starts_with(' ') || line.starts_with('\t'))) {
      current->Kept.back().Text += "\n" + line;
      continued = line.ends_with('\\');
      continue;
    }
    continued = false;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.rfind(']');
      String path = close == String::npos ? String() : NormalisePath(line.substr(1, close - 1));
      current = path.empty() ? nullptr : &file.Ensure(path);
      continue;
    }
    if (!current) continue;
    size_t pos = 0;
    TRegValue v;
    const bool named = Unquote(line, pos, v.Name) && pos < line.size() && line[pos] == '=';
    bool read = false;
    if (named) {
      ++pos;
      if (line.compare(pos, 6, "dword:") == 0) {
        String hex = line.substr(pos + 6);
        char* end = nullptr;
        errno = 0;
        unsigned long n = std::strtoul(hex.c_str(), &end, 16);
        read = !hex.empty() && *end == '\0' && errno == 0 && n <= 0xFFFFFFFFul;
        v.Type = rdInteger;
        v.Text = IntToStr(static_cast<int32_t>(static_cast<uint32_t>(n)));
      } else {
        read = Unquote(line, pos, v.Text) && pos == line.size();
      }
    }
    if (!read) {
      current->Kept.push_back(TKeptLine{named ? v.Name : String(), named, line});
      continued = line.ends_with('\\');
      continue;
    }
    if (TRegValue* old = current->Find(v.Name)) *old = std::move(v);
    else current->Values.push_back(std::move(v));
  }
  return file;
}

String RootFileName(HKEY ARoot) {
  if (ARoot == HKEY_CURRENT_USER) return UserConfigHome() + "/Korvane/PinlaceStudio.conf";
  const char* machine = std::getenv("KV_MACHINE_SETTINGS");
  if (machine && *machine) return machine;
  return "/etc/xdg/Korvane/PinlaceStudio.conf";
}

[[noreturn]] void RaiseOS(const String& AWhat, const String& AFileName) {
  int err = errno;
  throw ERegistryException(AWhat + " '" + AFileName + "': " + std::strerror(err));
}

// The settings AFileName holds; none when it is missing. A file that is there
// but cannot be read holds none either, unless AForChange: a change written
// over it would drop everything it holds, so that raises. A name that is no
// regular file (a pipe, a device such as /dev/zero) is not read: opening a
// pipe waited for a writer and a device's reading never ended.
TRegFile Load(const String& AFileName, bool AForChange = false) {
  const int fd = ::open(AFileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (AForChange && errno != ENOENT) RaiseOS("Cannot read", AFileName);
    return {};
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    if (AForChange) throw ERegistryException("Cannot read '" + AFileName + "': it is not a regular file");
    return {};
  }
  String text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int err = errno;
      ::close(fd);
      errno = err;
      if (AForChange) RaiseOS("Cannot read", AFileName);
      return {};
    }
  }
  ::close(fd);
  return Parse(text);
}

// Runs AChange on the file's content under the exclusive lock and saves the
// result; AChange answers whether it changed anything. A settings file that
// is a symbolic link (kept with other dot files) is written where it points,
// so the link stays.
template <class F> bool Modify(const String& AFileName, F&& AChange) {
  const String file = SymbolicLinkTarget(AFileName);
  if (!ForceDirectories(ExtractFileDir(file))) RaiseOS("Cannot create the folder of", file);
  String lockName = file + ".lock";
  int lockFd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) RaiseOS("Cannot open", lockName);
  while (::flock(lockFd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(lockFd);
      RaiseOS("Cannot lock", lockName);
    }
  }
  try {
    TRegFile content = Load(file, true);
    bool changed = AChange(content);
    if (changed) WriteFileAtomically(file, Serialise(content), 0600);
    ::close(lockFd); // drops the lock
    return changed;
  } catch (...) {
    ::close(lockFd);
    throw;
  }
}

} // namespace

String UserConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  return String(home ? home : "") + "/.config";
}

void TRegistry::SetRootKey(HKEY ARootKey) {
  CloseKey();
  FRootKey = ARootKey;
}

String TRegistry::FileName() const { return RootFileName(FRootKey); }

String TRegistry::Resolve(const String& AKey) const {
  if (!AKey.empty() && AKey[0] == '\\') return NormalisePath(AKey);
  return NormalisePath(FCurrentPath + "\\" + AKey);
}

bool TRegistry::OpenKey(const String& AKey, bool ACanCreate) {
  String path = Resolve(AKey);
  bool exists = path.empty() || KeyExists("\\" + path);
  if (!exists) {
    if (!ACanCreate || IsReadOnlyRoot()) return false;
    // A name holding a line break cannot be stored: its header line would
    // end there and its values land in the key the rest names.
    if (path.find('\n') != String::npos) return false;
    // A store that cannot be written (a full disk, a folder in the file's
    // place) creates nothing: the key stays missing.
    try {
      Modify(FileName(), [&](TRegFile& AFile) {
        AFile.Ensure(path);
        return true;
      });
    } catch (const Exception&) {
      return false;
    }
  }
  FCurrentPath = path;
  FOpen = true;
  FReadOnly = IsReadOnlyRoot();
  return true;
}

bool TRegistry::OpenKeyReadOnly(const String& AKey) {
  String path = Resolve(AKey);
  if (!path.empty() && !KeyExists("\\" + path)) return false;
  FCurrentPath = path;
  FOpen = true;
  FReadOnly = true;
  return true;
}

void TRegistry::CloseKey() {
  FCurrentPath.clear();
  FOpen = false;
  FReadOnly = false;
}

bool TRegistry::KeyExists(const String& AKey) const {
  String path = Resolve(AKey);
  if (path.empty()) return true;
  TRegFile file = Load(FileName());
  return file.Find(path) != nullptr;
}

bool TRegistry::DeleteKey(const String& AKey) {
  String path = Resolve(AKey);
  if (path.empty() || IsReadOnlyRoot()) return false;
  String folded = Fold(path);
  bool deleted = Modify(FileName(), [&](TRegFile& AFile) {
    bool any = false;
    for (auto it = AFile.Keys.begin(); it != AFile.Keys.end();) {
      if (it->first == folded || it->first.starts_with(folded + "\\")) {
        it = AFile.Keys.erase(it);
        any = true;
      } else {
        ++it;
      }
    }
    return any;
  });
  if (deleted && (Fold(FCurrentPath) == folded || Fold(FCurrentPath).starts_with(folded + "\\"))) CloseKey();
  return deleted;
}

bool TRegistry::ValueExists(const String& AName) const { return GetDataType(AName) != rdUnknown; }

TRegDataType TRegistry::GetDataType(const String& AName) const {
  if (!FOpen) return rdUnknown;
  TRegFile file = Load(FileName());
  TRegKey* key = file.Find(FCurrentPath);
  TRegValue* v = key ? key->Find(AName) : nullptr;
  return v ? v->Type : rdUnknown;
}

String TRegistry::ReadString(const String& AName) const {
  if (!FOpen) return {};
  TRegFile file = Load(FileName());
  TRegKey* key = file.Find(FCurrentPath);
  TRegValue* v = key ? key->Find(AName) : nullptr;
  if (!v) return {};
  if (v->Type != rdString) throw ERegistryException("Invalid data type for '" + AName + "'");
  return v->Text;
}

int32_t TRegistry::ReadInteger(const String& AName) const {
  TRegFile file = FOpen ? Load(FileName()) : TRegFile{};
  TRegKey* key = file.Find(FCurrentPath);
  TRegValue* v = key ? key->Find(AName) : nullptr;
  if (!v || v->Type != rdInteger) throw ERegistryException("Invalid data type for '" + AName + "'");
  return StrToInt(v->Text);
}

bool TRegistry::ReadBool(const String& AName) const { return ReadInteger(AName) != 0; }

void TRegistry::WriteValue(const String& AName, TRegDataType AType, const String& AText) {
  if (!FOpen || FReadOnly) throw ERegistryException("Failed to set data for '" + AName + "'");
  Modify(FileName(), [&](TRegFile& AFile) {
    TRegKey& key = AFile.Ensure(FCurrentPath);
    key.DropKeptNamed(AName);
    TRegValue* v = key.Find(AName);
    if (!v) v = &key.Values.emplace_back(TRegValue{AName, AType, AText});
    v->Type = AType;
    v->Text = AText;
    return true;
  });
}

void TRegistry::WriteString(const String& AName, const String& AValue) { WriteValue(AName, rdString, AValue); }

void TRegistry::WriteInteger(const String& AName, int32_t AValue) { WriteValue(AName, rdInteger, IntToStr(AValue)); }

bool TRegistry::DeleteValue(const String& AName) {
  if (!FOpen || FReadOnly) return false;
  bool deleted = false;
  Modify(FileName(), [&](TRegFile& AFile) {
    TRegKey* key = AFile.Find(FCurrentPath);
    if (!key) return false;
    const bool kept = key->DropKeptNamed(AName);
    for (auto it = key->Values.begin(); it != key->Values.end(); ++it) {
      if (SameText(it->Name, AName)) {
        key->Values.erase(it);
        deleted = true;
        break;
      }
    }
    return deleted || kept;
  });
  return deleted;
}

void TRegistry::ReplaceStrings(const std::function<bool(const String&)>& ADrop,
                               const std::vector<std::pair<String, String>>& AValues) {
  if (!FOpen || FReadOnly)
    throw ERegistryException("Failed to set data for '" + (AValues.empty() ? String() : AValues.front().first) + "'");
  Modify(FileName(), [&](TRegFile& AFile) {
    TRegKey& key = AFile.Ensure(FCurrentPath);
    std::erase_if(key.Values, [&](const TRegValue& AValue) { return ADrop && ADrop(AValue.Name); });
    if (ADrop) key.DropKept(ADrop);
    for (const auto& [name, text] : AValues) {
      key.DropKeptNamed(name);
      TRegValue* v = key.Find(name);
      if (!v) v = &key.Values.emplace_back(TRegValue{name, rdString, text});
      v->Type = rdString;
      v->Text = text;
    }
    return true;
  });
}

std::vector<std::pair<String, String>> TRegistry::ReadStrings() const {
  std::vector<std::pair<String, String>> values;
  if (!FOpen) return values;
  TRegFile file = Load(FileName());
  if (TRegKey* key = file.Find(FCurrentPath))
    for (const auto& v : key->Values)
      if (v.Type == rdString) values.emplace_back(v.Name, v.Text);
  return values;
}

std::vector<String> TRegistry::GetValueNames() const {
  std::vector<String> names;
  if (!FOpen) return names;
  TRegFile file = Load(FileName());
  if (TRegKey* key = file.Find(FCurrentPath))
    for (const auto& v : key->Values) names.push_back(v.Name);
  return names;
}

std::vector<String> TRegistry::GetKeyNames() const {
  std::vector<String> names;
  if (!FOpen) return names;
  TRegFile file = Load(FileName());
  String prefix = FCurrentPath.empty() ? String() : Fold(FCurrentPath) + "\\";
  for (const auto& [folded, key] : file.Keys) {
    if (!folded.starts_with(prefix)) continue;
    if (folded.find('\\', prefix.size()) != String::npos) continue;
    names.push_back(key.Path.substr(prefix.size()));
  }
  return names;
}

void TRegistry::GetValueNames(TStrings* AStrings) const {
  AStrings->Clear();
  for (const auto& n : GetValueNames()) AStrings->Add(n);
}

void TRegistry::GetKeyNames(TStrings* AStrings) const {
  AStrings->Clear();
  for (const auto& n : GetKeyNames()) AStrings->Add(n);
}

} // namespace Korvane
