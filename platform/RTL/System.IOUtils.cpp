#include "System.IOUtils.h"

#include "System.SysUtils.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Korvane {

// The exceptions of System.IOUtils.h.
KV_EXCEPTION_IMPL(EMaskException)

// ---------------------------------------------------------------------------
// Files and folders

bool FileExists(const String& FileName) {
  struct stat st{};
  return !FileName.empty() && ::stat(FileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const String& Directory) {
  struct stat st{};
  return !Directory.empty() && ::stat(Directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const String& FileName) { return !FileName.empty() && ::unlink(FileName.c_str()) == 0; }

bool RenameFile(const String& OldName, const String& NewName) {
  return !OldName.empty() && !NewName.empty() && std::rename(OldName.c_str(), NewName.c_str()) == 0;
}

bool ForceDirectories(const String& Directory) {
  if (Directory.empty()) return false;
  // Each missing folder from the top down, along the name as written: a ".."
  // after a symbolic link climbs from where the link leads, as the system
  // will for every later use of the name.
  for (size_t p = Directory.find(PathDelim, 1);; p = Directory.find(PathDelim, p + 1)) {
    const String part = Directory.substr(0, p);
    if (::mkdir(part.c_str(), 0777) != 0 && !DirectoryExists(part)) return false;
    if (p == String::npos) break;
  }
  return DirectoryExists(Directory);
}

// ---------------------------------------------------------------------------
// Name parts

namespace {
// Position of the point that starts the extension of the name part, or npos.
size_t ExtensionStart(const String& FileName) {
  const size_t p = FileName.find_last_of("./");
  return p != String::npos && FileName[p] == '.' ? p : String::npos;
}
} // namespace

String ExtractFilePath(const String& FileName) {
  const size_t p = FileName.rfind(PathDelim);
  return p == String::npos ? String() : FileName.substr(0, p + 1);
}

String ExtractFileDir(const String& FileName) {
  const size_t p = FileName.rfind(PathDelim);
  if (p == String::npos) return String();
  return p == 0 ? String(1, PathDelim) : FileName.substr(0, p);
}

String ExtractFileName(const String& FileName) {
  const size_t p = FileName.rfind(PathDelim);
  return p == String::npos ? FileName : FileName.substr(p + 1);
}

String ExtractFileExt(const String& FileName) {
  const size_t p = ExtensionStart(FileName);
  return p == String::npos ? String() : FileName.substr(p);
}

String ChangeFileExt(const String& FileName, const String& Extension) {
  const size_t p = ExtensionStart(FileName);
  return (p == String::npos ? FileName : FileName.substr(0, p)) + Extension;
}

namespace {
void AppendParts(std::vector<String>& AParts, const String& AName) {
  for (size_t start = 0; start <= AName.size();) {
    size_t end = AName.find(PathDelim, start);
    if (end == String::npos) end = AName.size();
    if (end > start) AParts.push_back(AName.substr(start, end - start));
    start = end + 1;
  }
}

String JoinParts(const std::vector<String>& AParts) {
  String result;
  for (const String& part : AParts) result += PathDelim + part;
  return result.empty() ? String(1, PathDelim) : result;
}

// Goes up one folder as the system does: from a symbolic link's target, not
// from the folder holding the link. False where the system cannot go up (a
// link that leads nowhere or to a file, a file).
bool GoUp(std::vector<String>& AParts) {
  if (AParts.empty()) return true;
  const String folder = JoinParts(AParts);
  struct stat st{};
  if (::lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    char* target = S_ISLNK(st.st_mode) && DirectoryExists(folder) ? ::realpath(folder.c_str(), nullptr) : nullptr;
    if (!target) return false;
    AParts.clear();
    AppendParts(AParts, target);
    std::free(target);
  }
  // A missing folder is left by name, as if it were there.
  if (!AParts.empty()) AParts.pop_back();
  return true;
}
} // namespace

String ExpandFileName(const String& FileName) {
  if (FileName.empty()) return String();
  const String full = FileName[0] == PathDelim ? FileName : IncludeTrailingPathDelimiter(GetCurrentDir()) + FileName;
  std::vector<String> named;
  AppendParts(named, full);
  std::vector<String> parts;
  // Once the system could not go up, the rest is kept as written.
  bool asWritten = false;
  for (String& part : named) {
    if (part == ".") continue;
    if (part == ".." && !asWritten && GoUp(parts)) continue;
    asWritten = asWritten || part == "..";
    parts.push_back(std::move(part));
  }
  String result = JoinParts(parts);
  // A trailing delimiter names a folder; keep it.
  if (full.back() == PathDelim && result.size() > 1) result += PathDelim;
  return result;
}

String IncludeTrailingPathDelimiter(const String& S) {
  return !S.empty() && S.back() == PathDelim ? S : S + PathDelim;
}

String ExcludeTrailingPathDelimiter(const String& S) {
  return !S.empty() && S.back() == PathDelim ? S.substr(0, S.size() - 1) : S;
}

namespace {
// A folder without its trailing delimiter, the root excepted.
String FolderForm(const String& S) { return S.size() > 1 ? ExcludeTrailingPathDelimiter(S) : S; }
} // namespace

String GetCurrentDir() {
  std::vector<char> buf(256);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) throw EOSError(String("Cannot get the current folder. ") + std::strerror(errno), errno);
    buf.resize(buf.size() * 2);
  }
  return FolderForm(buf.data());
}

String ProgramDir() {
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return String();
    if (static_cast<size_t>(n) < buf.size()) return ExtractFileDir(String(buf.data(), static_cast<size_t>(n)));
    buf.resize(buf.size() * 2);
  }
}

String TempDir() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? FolderForm(dir) : String("/tmp");
}

// ---------------------------------------------------------------------------
// Masks

namespace {
// The characters of UTF-8 text; a byte that starts no valid sequence stands
// for itself (mapped above the Unicode range so it only matches itself).
std::u32string DecodeUtf8(const String& S) {
  std::u32string r;
  r.reserve(S.size());
  for (size_t i = 0; i < S.size();) {
    const size_t start = i;
    const char32_t c = NextUTF8(S, i);
    // An invalid byte comes back as a one-byte U+FFFD.
    r.push_back(c == 0xFFFD && i == start + 1 ? 0x110000 + static_cast<unsigned char>(S[start]) : c);
  }
  return r;
}

char32_t Fold(char32_t c) { return c >= U'a' && c <= U'z' ? c - 32 : c; }
} // namespace

TMask::TMask(const String& MaskValue) {
  const std::u32string mask = DecodeUtf8(MaskValue);
  for (size_t i = 0; i < mask.size(); ++i) {
    TToken t;
    switch (mask[i]) {
    case U'*':
      t.Kind = mkStar;
      break;
    case U'?':
      t.Kind = mkAny;
      break;
    case U'[': {
      t.Kind = mkSet;
      const size_t open = i++;
      if (i < mask.size() && mask[i] == U'!') {
        t.Negated = true;
        ++i;
      }
      while (i < mask.size() && mask[i] != U']') {
        char32_t low = Fold(mask[i]), high = low;
        if (i + 2 < mask.size() && mask[i + 1] == U'-' && mask[i + 2] != U']') {
          high = Fold(mask[i + 2]);
          i += 2;
        }
        t.Ranges.push_back({std::min(low, high), std::max(low, high)});
        ++i;
      }
      if (i >= mask.size())
        throw EMaskException("'" + MaskValue + "' is an invalid mask at (" + IntToStr(static_cast<int64_t>(open) + 1) +
                             ")");
      break;
    }
    default:
      t.Kind = mkChar;
      t.Char = Fold(mask[i]);
    }
    // Runs of stars are one star.
    if (t.Kind == mkStar && !FTokens.empty() && FTokens.back().Kind == mkStar) continue;
    FTokens.push_back(std::move(t));
  }
}

bool TMask::MatchToken(const TToken& AToken, char32_t C) const {
  switch (AToken.Kind) {
  case mkChar:
    return AToken.Char == C;
  case mkAny:
    return true;
  case mkSet: {
    const bool in = std::any_of(AToken.Ranges.begin(), AToken.Ranges.end(),
                                [C](const TRange& r) { return C >= r.Low && C <= r.High; });
    return in != AToken.Negated;
  }
  case mkStar:
    break;
  }
  return false;
}

bool TMask::Matches(const String& FileName) const {
  std::u32string name = DecodeUtf8(FileName);
  for (char32_t& c : name) c = Fold(c);
  // Greedy match; on a mismatch the last star takes one more character.
  size_t t = 0, n = 0, starToken = String::npos, starName = 0;
  while (n < name.size()) {
    if (t < FTokens.size() && FTokens[t].Kind == mkStar) {
      starToken = t++;
      starName = n;
    } else if (t < FTokens.size() && MatchToken(FTokens[t], name[n])) {
      ++t;
      ++n;
    } else if (starToken != String::npos) {
      t = starToken + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (t < FTokens.size() && FTokens[t].Kind == mkStar) ++t;
  return t == FTokens.size();
}

bool MatchesMask(const String& FileName, const String& Mask) { return TMask(Mask).Matches(FileName); }

std::vector<String> FindFiles(const String& Folder, const String& Mask) {
  const bool all = Mask == "*" || Mask == "*.*";
  const TMask mask(all ? String("*") : Mask);
  std::vector<String> names;
  DIR* dir = ::opendir(Folder.empty() ? "." : Folder.c_str());
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir)) {
    const String name = e->d_name;
    if (name != "." && name != ".." && mask.Matches(name)) names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace Korvane
