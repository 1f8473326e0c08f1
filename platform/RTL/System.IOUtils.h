// File and folder helpers and file-name masks. Paths are UTF-8 and use '/'.
//
// - Name parts: the extension is the text from the last point of the file
//   name, point included ("" when the name has none, so "Name" never becomes
//   "Name."); a name that starts with a point (".profile") is all extension.
// - Folder functions (GetCurrentDir, ProgramDir, TempDir, ExtractFileDir)
//   answer folders without a trailing '/', except the root "/".
// - Existence tests follow symbolic links: a link to a file is a file, a
//   dangling link is nothing.
// - Masks (TMask) match whole names, ignoring the case of ASCII letters:
//   '*' any run of characters, '?' one character, "[abc]", "[a-z]" one of a
//   set, "[!a-z]" one character outside it; other characters stand for themselves.
#pragma once

#include "System.h"

namespace Korvane {

constexpr char PathDelim = '/';

// True for an existing non-folder (links followed).
bool FileExists(const String& FileName);
// True for an existing folder (links followed).
bool DirectoryExists(const String& Directory);
// Deletes a file (not a folder); false when it could not.
bool DeleteFile(const String& FileName);
// Renames or moves a file or folder, replacing an existing target file; false
// when it could not.
bool RenameFile(const String& OldName, const String& NewName);
// Creates a folder and every missing folder above it, along the name as
// written (as `mkdir -p`); true when it exists afterwards.
bool ForceDirectories(const String& Directory);

// "/a/b/c.txt": path "/a/b/", dir "/a/b", name "c.txt", extension ".txt".
String ExtractFilePath(const String& FileName);
String ExtractFileDir(const String& FileName);
String ExtractFileName(const String& FileName);
String ExtractFileExt(const String& FileName);
// Replaces the extension (Extension includes its point; "" removes it).
String ChangeFileExt(const String& FileName, const String& Extension);
// The absolute form: relative to the current folder, with "." and ".." parts
// and repeated '/' resolved; "" stays "". Links are kept, but a ".." after a
// symbolic link goes up from where the link leads, as the system does, so the
// answer names the file the given name does; after a link that leads nowhere
// or to a file, or after a file, the rest stays as written.
String ExpandFileName(const String& FileName);
String IncludeTrailingPathDelimiter(const String& S);
String ExcludeTrailingPathDelimiter(const String& S);

String GetCurrentDir();
// The folder of the running executable.
String ProgramDir();
// The folder for temporary files: $TMPDIR when set, otherwise "/tmp".
String TempDir();

// A compiled file-name mask. An unterminated set raises EMaskException.
KV_EXCEPTION(EMaskException, Exception, "Invalid mask")

class TMask {
public:
  explicit TMask(const String& MaskValue);
  bool Matches(const String& FileName) const;

private:
  enum TKind : uint8_t { mkChar, mkAny, mkStar, mkSet };
  struct TRange {
    char32_t Low, High;
  };
  struct TToken {
    TKind Kind;
    bool Negated = false;
    char32_t Char = 0;
    std::vector<TRange> Ranges;
  };
  bool MatchToken(const TToken& AToken, char32_t C) const;
  std::vector<TToken> FTokens;
};

bool MatchesMask(const String& FileName, const String& Mask);

// The bare names of the entries of one folder (files and folders, "." and ".."
// left out) that match Mask, in byte order. "*" and "*.*" match every name,
// as the platform's folder search does. A missing folder gives no names.
std::vector<String> FindFiles(const String& Folder, const String& Mask);

} // namespace Korvane
