// The settings file: the bytes are the user's settings file. Every key is
// walked and every value read; then one value is written into a key of its
// own, which rewrites the file, and a second walk must read everything the
// first one read, as it read it (a change loses nothing the file held).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

#include "System.SysUtils.h"
#include "System.Win.Registry.h"

using namespace Korvane;

namespace {

// The key the change writes into; left out of the comparison.
const String ProbeKey = "kv-fuzz-probe";

// One folder per fuzzing process, in the fast temporary folder when there is one.
const String& ConfigHome() {
  static const String name = [] {
    const char* dir = std::getenv("TMPDIR");
    String folder = ::access("/dev/shm", W_OK) == 0 ? String("/dev/shm") : String(dir && *dir ? dir : "/tmp");
    return folder + "/kv_fuzz_settings_" + IntToStr(static_cast<int64_t>(::getpid()));
  }();
  return name;
}

void RemoveFiles() {
  TRegistry reg;
  ::unlink(reg.FileName().c_str());
  ::unlink((reg.FileName() + ".lock").c_str());
  ::rmdir((ConfigHome() + "/Korvane").c_str());
  ::rmdir(ConfigHome().c_str());
}

// Path -> (value name, kind, text), every key below AReg's open key.
using TValues = std::map<String, std::vector<std::tuple<String, TRegDataType, String>>>;

void Walk(TRegistry& AReg, const String& APath, TValues& AValues) {
  if (!AReg.OpenKeyReadOnly("\\" + APath)) std::abort(); // a key its parent names is there
  auto& values = AValues[APath];
  for (const String& name : AReg.GetValueNames()) {
    const TRegDataType type = AReg.GetDataType(name);
    values.emplace_back(name, type, type == rdInteger ? IntToStr(AReg.ReadInteger(name)) : AReg.ReadString(name));
  }
  for (const String& sub : AReg.GetKeyNames()) {
    if (APath.empty() && SameText(sub, ProbeKey)) continue;
    Walk(AReg, APath.empty() ? sub : APath + "\\" + sub, AValues);
    AReg.OpenKeyReadOnly("\\" + APath);
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  TRegistry reg;
  ::mkdir(ConfigHome().c_str(), 0700);
  ::mkdir((ConfigHome() + "/Korvane").c_str(), 0700);
  if (FILE* f = std::fopen(reg.FileName().c_str(), "wb")) {
    if (ASize) std::fwrite(AData, 1, ASize, f);
    std::fclose(f);
  }
  TValues before, after;
  Walk(reg, String(), before);
  if (!reg.OpenKey("\\" + ProbeKey, true)) std::abort();
  reg.WriteString("Probe", "written");
  Walk(reg, String(), after);
  RemoveFiles();
  if (before != after) std::abort();
  return 0;
}
