// The settings store: the stand-in for the registry the IDE keeps its settings in.
//
// Keys are paths of names separated by "\" ("Software\Korvane\PinlaceStudio\MRU"),
// compared ignoring ASCII case, each holding named values of three kinds: strings,
// 32-bit integers and Booleans (stored as the integers 0 and 1, as the registry
// stores them). Value names keep the order they were first written in.
//
// Where the keys live:
//   HKEY_CURRENT_USER   one file per user, "Korvane/PinlaceStudio.conf" under
//                       $XDG_CONFIG_HOME (or ~/.config when that is not set).
//   HKEY_LOCAL_MACHINE  read only: the file named by $KV_MACHINE_SETTINGS, or
//                       /etc/xdg/Korvane/PinlaceStudio.conf.
// The file is text in the registry's export form:
//   [Software\Korvane\PinlaceStudio\MRU]
//   "MRU1"="/home/me/a.pdia"
//   "AutoHideInterval"=dword:00000bb8
// with "\\", "\"", "\n" and "\r" escapes inside quoted texts. Lines of a key
// that do not parse (a damaged line, a value of a kind a newer version
// writes, with the lines indented after it when it ends in "\\") are no value
// to a read, and a change writes them back as they were, after the key's
// values, so running this program does not drop them; writing or deleting a
// value of their name replaces them. Comments (";") and lines outside a key
// are dropped.
// A UTF-8 byte order mark at the start is skipped (none is written).
//
// Every operation reads the file afresh; every change is made under an
// exclusive lock of "<file>.lock" (flock), by reading the file, changing it and
// writing it whole to a temporary file in the same folder, which is flushed to
// disk (fsync) and renamed over the old file. A failure or a crash at any point
// leaves the old file as it was; two programs (or threads) changing settings at
// once never lose each other's changes. A file that is there but cannot be
// read (another user's, a folder, a pipe or a device such as /dev/zero, which
// is not read at all) reads as holding nothing, and a change to it fails
// (ERegistryException "Cannot read '<file>': ...", a key to create is not
// opened), leaving it as it was. A file that is a symbolic link is changed
// where the link points (the lock beside that file); the link stays.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "System.Classes.h"

namespace Korvane {

using HKEY = uint32_t;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

KV_EXCEPTION(ERegistryException, Exception, "Registry error")

// The folder of per-user settings: $XDG_CONFIG_HOME when it is an absolute
// path, otherwise ~/.config.
String UserConfigHome();

enum TRegDataType : uint8_t { rdUnknown, rdString, rdInteger };

class TRegistry : public TObject {
  KV_CLASS(TRegistry, TObject)
public:
  TRegistry() = default;

  HKEY RootKey() const noexcept { return FRootKey; }
  // Closes the current key and switches to ARootKey.
  void SetRootKey(HKEY ARootKey);
  // The file the root key's settings live in.
  String FileName() const;

  // Opens AKey: relative to the current key, or to the root when it starts with
  // "\". ACanCreate creates it (and its parents) when missing. False when the
  // key is missing and not created (also when the file cannot be written or
  // the path holds a line break), or the root is read only and it is missing.
  bool OpenKey(const String& AKey, bool ACanCreate);
  bool OpenKeyReadOnly(const String& AKey);
  void CloseKey();
  // The open key's path without a leading "\"; empty when none is open.
  const String& CurrentPath() const noexcept { return FCurrentPath; }
  bool KeyExists(const String& AKey) const;
  // Deletes the key with its sub-keys and values; false when it was missing.
  bool DeleteKey(const String& AKey);

  // Values of the open key. Reads of a missing string give ""; reads of a
  // missing or other-kind integer or Boolean raise ERegistryException
  // "Invalid data type for '<name>'", as the registry does. Writes without an
  // open writable key raise "Failed to set data for '<name>'".
  bool ValueExists(const String& AName) const;
  TRegDataType GetDataType(const String& AName) const;
  String ReadString(const String& AName) const;
  int32_t ReadInteger(const String& AName) const;
  bool ReadBool(const String& AName) const;
  void WriteString(const String& AName, const String& AValue);
  void WriteInteger(const String& AName, int32_t AValue);
  void WriteBool(const String& AName, bool AValue) { WriteInteger(AName, AValue ? 1 : 0); }
  // False when there was no such value.
  bool DeleteValue(const String& AName);
  // Deletes the open key's values whose names ADrop accepts, then writes the
  // strings AValues (name, text) as WriteString would, all in one change of
  // the file: a failure or a crash part way leaves every value as it was.
  // Raises as WriteString does.
  void ReplaceStrings(const std::function<bool(const String&)>& ADrop,
                      const std::vector<std::pair<String, String>>& AValues);
  // The open key's string values (name, text), in the order of their names,
  // from one read of the file: a change another program makes meanwhile is
  // seen whole or not at all, as it is written.
  std::vector<std::pair<String, String>> ReadStrings() const;
  // Names in the order they were first written; sub-key names sorted.
  std::vector<String> GetValueNames() const;
  std::vector<String> GetKeyNames() const;
  void GetValueNames(TStrings* AStrings) const;
  void GetKeyNames(TStrings* AStrings) const;

private:
  String Resolve(const String& AKey) const;
  bool IsReadOnlyRoot() const noexcept { return FRootKey != HKEY_CURRENT_USER; }
  void WriteValue(const String& AName, TRegDataType AType, const String& AText);

  HKEY FRootKey = HKEY_CURRENT_USER;
  String FCurrentPath;
  bool FOpen = false;
  bool FReadOnly = false;
};

} // namespace Korvane
