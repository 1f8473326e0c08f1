#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "System.SysUtils.h"
#include "Korvane.SafeFile.h"
#include "System.Win.Registry.h"

using namespace Korvane;

namespace {

String ReadFile(const String& AName) {
  std::ifstream in(AName, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Points the per-user settings at a fresh folder for each test.
class RegistryTest : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() /
           ("kv-settings-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(FDir);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    FOld = old ? old : "";
    FHadOld = old != nullptr;
    ::setenv("XDG_CONFIG_HOME", FDir.c_str(), 1);
  }
  void TearDown() override {
    detail::SetAtomicWriteFault(nullptr);
    if (FHadOld) ::setenv("XDG_CONFIG_HOME", FOld.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(FDir);
  }
  std::filesystem::path FDir;
  String FOld;
  bool FHadOld = false;
};

TEST_F(RegistryTest, ValuesSurviveARestartInTheUsersConfigFolder) {
  {
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\Korvane\\PinlaceStudio\\MRU", false));
    ASSERT_TRUE(reg.OpenKey("Software\\Korvane\\PinlaceStudio\\MRU", true));
    reg.WriteString("MRU1", "/home/me/a \"quoted\" \\ file\nname.pdia");
    reg.WriteString("MRU2", "");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane\\PinlaceStudio\\Hint", true));
    reg.WriteBool("AutoHide", true);
    reg.WriteBool("LargeFont", false);
    reg.WriteInteger("AutoHideInterval", 3000);
    reg.WriteInteger("Negative", -7);
    EXPECT_EQ(reg.FileName(), String(FDir / "Korvane" / "PinlaceStudio.conf"));
    struct stat info {};
    ASSERT_EQ(::stat(reg.FileName().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the settings are the user's own";
  }
  // A new object reads only what the file holds.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("software\\KORVANE\\pinlacestudio\\mru")); // names ignore case
  EXPECT_EQ(reg.ReadString("MRU1"), "/home/me/a \"quoted\" \\ file\nname.pdia");
  EXPECT_TRUE(reg.ValueExists("MRU2"));
  EXPECT_EQ(reg.ReadString("MRU2"), "");
  EXPECT_EQ(reg.ReadString("MRU3"), "");
  EXPECT_FALSE(reg.ValueExists("MRU3"));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane\\PinlaceStudio\\Hint", false));
  EXPECT_TRUE(reg.ReadBool("AutoHide"));
  EXPECT_FALSE(reg.ReadBool("LargeFont"));
  EXPECT_EQ(reg.ReadInteger("AutoHideInterval"), 3000);
  EXPECT_EQ(reg.ReadInteger("Negative"), -7);
  EXPECT_EQ(reg.GetDataType("AutoHide"), rdInteger);
  EXPECT_EQ(reg.GetValueNames(), (std::vector<String>{"AutoHide", "LargeFont", "AutoHideInterval", "Negative"}));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane\\PinlaceStudio", false));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<String>{"Hint", "MRU"}));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Korvane\\PinlaceStudio");
}

// A settings file kept elsewhere (a folder of dot files) and linked into
// the config folder stays linked: a change is written to the file the link
// names (relative to the link's folder or absolute), never over the link.
TEST_F(RegistryTest, ASettingsFileThatIsASymbolicLinkIsWrittenThroughTheLink) {
  namespace fs = std::filesystem;
  fs::create_directories(FDir / "Korvane");
  fs::create_directories(FDir / "dots");
  const fs::path link = FDir / "Korvane" / "PinlaceStudio.conf";
  const fs::path target = FDir / "dots" / "pinlace.conf";
  for (const fs::path& to : {fs::path("../dots/pinlace.conf"), target}) {
    SCOPED_TRACE(to.string());
    fs::remove(link);
    fs::remove(target);
    { std::ofstream(target) << "[Software\\Korvane\\PinlaceStudio\\MRU]\n\"MRU1\"=\"/d/kept.rzx\"\n"; }
    fs::create_symlink(to, link);
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("Software\\Korvane\\PinlaceStudio\\MRU", true));
      reg.WriteString("MRU2", "/d/new.rzx");
    }
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), to);
    const String text = ReadFile(target.string());
    EXPECT_NE(text.find("\"MRU1\"=\"/d/kept.rzx\""), String::npos) << text;
    EXPECT_NE(text.find("\"MRU2\"=\"/d/new.rzx\""), String::npos) << text;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Korvane\\PinlaceStudio\\MRU"));
    EXPECT_EQ(reg.ReadString("MRU2"), "/d/new.rzx");
  }
}

TEST_F(RegistryTest, ErrorsAsTheRegistryGivesThem) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Korvane\\PinlaceStudio", true));
  reg.WriteString("Version", "1.0");
  EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
  EXPECT_THROW(reg.ReadBool("Version"), ERegistryException); // a string is no Boolean
  reg.WriteInteger("Count", 3);
  EXPECT_THROW(reg.ReadString("Count"), ERegistryException);
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Korvane\\PinlaceStudio"));
  EXPECT_THROW(reg.WriteString("Version", "2.0"), ERegistryException);
  EXPECT_FALSE(reg.DeleteValue("Version"));
  reg.CloseKey();
  EXPECT_THROW(reg.WriteInteger("X", 1), ERegistryException);
}

TEST_F(RegistryTest, DeletingValuesAndKeys) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Korvane\\PinlaceStudio\\MRU", true));
  for (int i = 1; i <= 4; ++i) reg.WriteString("MRU" + IntToStr(i), "f" + IntToStr(i));
  // Saving the list: delete MRU1, MRU2... until the first missing one.
  int n = 1;
  while (reg.DeleteValue("MRU" + IntToStr(n))) ++n;
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(reg.GetValueNames().empty());
  reg.WriteString("MRU1", "again");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane\\PinlaceStudio\\MRU\\Deeper", true));
  reg.CloseKey();
  EXPECT_TRUE(reg.DeleteKey("\\Software\\Korvane\\PinlaceStudio\\MRU"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\Korvane\\PinlaceStudio\\MRU\\Deeper"));
  EXPECT_FALSE(reg.KeyExists("\\Software\\Korvane\\PinlaceStudio\\MRU"));
  EXPECT_TRUE(reg.KeyExists("\\Software\\Korvane\\PinlaceStudio"));
  EXPECT_FALSE(reg.DeleteKey("\\Software\\Korvane\\PinlaceStudio\\MRU"));
}

// Several values replaced at once (a list stored one value per entry): the
// chosen names go, the others stay in their places, the new strings follow
// (a name still there is written in its place), and it is one change of the
// file, so a crash in it leaves every value as it was.
TEST_F(RegistryTest, ReplacingStringsIsOneChangeOfTheFile) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Korvane\\PinlaceStudio\\List", true));
  reg.WriteString("Item1", "a");
  reg.WriteInteger("Count", 3);
  reg.WriteString("Item2", "b");
  reg.WriteString("Item3", "c");
  reg.WriteString("Kept", "k");
  const String before = ReadFile(reg.FileName());
  auto items = [](const String& AName) { return AName.starts_with("Item"); };
  int writes = 0;
  detail::SetAtomicWriteFault([&] {
    ++writes;
    throw EWriteError("crash");
  });
  EXPECT_THROW(reg.ReplaceStrings(items, {{"Item1", "x"}, {"Kept", "k2"}}), EWriteError);
  detail::SetAtomicWriteFault(nullptr);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(ReadFile(reg.FileName()), before);
  reg.ReplaceStrings(items, {{"Item1", "x"}, {"Kept", "k2"}});
  EXPECT_EQ(reg.GetValueNames(), (std::vector<String>{"Count", "Kept", "Item1"}));
  EXPECT_EQ(reg.ReadString("Item1"), "x");
  EXPECT_EQ(reg.ReadString("Kept"), "k2");
  EXPECT_EQ(reg.ReadInteger("Count"), 3);
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Korvane\\PinlaceStudio\\List"));
  EXPECT_THROW(reg.ReplaceStrings(items, {}), ERegistryException);
  EXPECT_EQ(reg.GetValueNames().size(), 3u);
}

TEST_F(RegistryTest, ACrashInTheMiddleOfAWriteLeavesTheOldFile) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Korvane\\PinlaceStudio", true));
  reg.WriteString("Version", "1.0");
  String before = ReadFile(reg.FileName());

  detail::SetAtomicWriteFault([] { throw EWriteError("crash"); });
  EXPECT_THROW(reg.WriteString("Version", "2.0 with a much longer text than before"), EWriteError);
  detail::SetAtomicWriteFault(nullptr);

  EXPECT_EQ(ReadFile(reg.FileName()), before);
  EXPECT_EQ(reg.ReadString("Version"), "1.0");
  // A temporary file a real crash left behind does not disturb later writes.
  {
    std::ofstream junk(reg.FileName() + ".tmp999999");
    junk << "[Software\\Half";
  }
  reg.WriteString("Version", "3.0");
  TRegistry other;
  ASSERT_TRUE(other.OpenKeyReadOnly("Software\\Korvane\\PinlaceStudio"));
  EXPECT_EQ(other.ReadString("Version"), "3.0");
}

// A store that cannot be written (here a folder where the file goes; a full
// disk alike) creates no key: OpenKey answers false instead of raising.
TEST_F(RegistryTest, AKeyThatCannotBeCreatedIsNotOpened) {
  TRegistry reg;
  std::filesystem::create_directories(std::string(reg.FileName()));
  EXPECT_FALSE(reg.OpenKey("Software\\Korvane\\PinlaceStudio\\Inspector", true));
  EXPECT_TRUE(std::filesystem::is_directory(std::string(reg.FileName())));
  std::filesystem::remove_all(std::string(reg.FileName()));
  detail::SetAtomicWriteFault([] { throw EWriteError("disk full"); });
  EXPECT_FALSE(reg.OpenKey("Software\\Korvane\\PinlaceStudio\\Inspector", true));
  detail::SetAtomicWriteFault(nullptr);
  EXPECT_FALSE(reg.KeyExists("\\Software\\Korvane\\PinlaceStudio\\Inspector"));
}

// A settings file the program may not read (another user's, put there with
// sudo) reads as holding nothing, and a change fails instead of replacing it:
// the change was written over it with only itself, and every other setting
// was gone. The changes run as a user other than the file's: in a child that
// drops root's rights, as root reads every file.
TEST_F(RegistryTest, AFileThatCannotBeReadIsNotReplaced) {
  TRegistry reg;
  std::filesystem::create_directories(FDir / "Korvane");
  const String held = "[Software\\Korvane]\n\"Keep\"=\"every setting\"\n";
  std::ofstream(reg.FileName(), std::ios::binary) << held;
  ::chmod(reg.FileName().c_str(), 0);
  // Which changes were refused, as bits: creating a key, writing a value, deleting a key.
  auto changes = [] {
    int refused = 0;
    TRegistry other;
    if (!other.OpenKey("\\Software\\Korvane\\New", true)) refused |= 1;
    other.OpenKey("\\", false);
    try {
      other.WriteString("Top", "x");
    } catch (const ERegistryException& e) {
      if (e.Message().starts_with("Cannot read '" + other.FileName() + "': ")) refused |= 2;
    }
    try {
      other.DeleteKey("\\Software\\Korvane");
    } catch (const ERegistryException&) {
      refused |= 4;
    }
    return refused;
  };
  int refused = 0;
  if (::geteuid() != 0) {
    refused = changes();
  } else {
    const uid_t nobody = 65534;
    ASSERT_EQ(::chown(FDir.c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chown((FDir / "Korvane").c_str(), nobody, nobody), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(100);
      ::_exit(changes());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    refused = WEXITSTATUS(status);
  }
  EXPECT_EQ(refused, 7);
  ::chmod(reg.FileName().c_str(), 0600);
  EXPECT_EQ(ReadFile(reg.FileName()), held);
}

// A settings file that is a pipe, or a link to a device that never ends
// (/dev/zero), reads as holding nothing and refuses changes, at once: the
// IDE hung at start opening the pipe (waiting for a writer) and read the
// device until memory ran out. The reads run in a child that an alarm ends.
TEST_F(RegistryTest, APipeOrADeviceInTheFilesPlaceIsNotRead) {
  namespace fs = std::filesystem;
  const String file = TRegistry().FileName();
  fs::create_directories(FDir / "Korvane");
  struct TCase {
    const char* What;
    std::function<void()> Make;
  };
  const std::vector<TCase> cases = {
      {"pipe", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", std::string(file)); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove(std::string(file));
    c.Make();
    const auto type = fs::symlink_status(std::string(file)).type();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Bounds for a read that does not end: time, and memory where no
      // sanitizer has reserved its shadow.
      ::alarm(10);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
      const rlimit memory{size_t(1) << 30, size_t(1) << 30};
      ::setrlimit(RLIMIT_AS, &memory);
#endif
      int wrong = 0;
      try {
        TRegistry reg;
        if (reg.KeyExists("\\Software") || !reg.OpenKeyReadOnly("\\") || !reg.GetKeyNames().empty()) wrong |= 1;
        if (reg.OpenKey("\\Software\\Korvane", true)) wrong |= 2;
        reg.OpenKey("\\", false);
        try {
          reg.WriteString("Top", "x");
          wrong |= 4;
        } catch (const ERegistryException& e) {
          if (!e.Message().starts_with("Cannot read '")) wrong |= 4;
        }
      } catch (...) {
        wrong |= 8; // memory ran out
      }
      ::_exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(fs::symlink_status(std::string(file)).type(), type);
  }
}

TEST_F(RegistryTest, DamagedLinesCostOnlyThemselves) {
  TRegistry reg;
  std::filesystem::create_directories(FDir / "Korvane");
  {
    std::ofstream out(reg.FileName());
    out << "[Software\\K]\r\n\"A\"=\"ok\"\r\n\"B\"=dword:zz\n\"C\"=\"unclosed\n\"D\"=dword:0000000a\ngarbage\n[\n\"E\"=\"x\"\n";
  }
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\K"));
  EXPECT_EQ(reg.GetValueNames(), (std::vector<String>{"A", "D"}));
  EXPECT_EQ(reg.ReadString("A"), "ok");
  EXPECT_EQ(reg.ReadInteger("D"), 10);
}

// Names and texts with the characters of the file's own form (quotes, "=",
// "[", "]", line breaks, UTF-8, a long text) come back as written. A key
// whose name holds a line break cannot be stored and is not created: its
// header ended at the break, and its values were written into the key the
// rest of its name named (here the recent files), with no error.
TEST_F(RegistryTest, OddCharactersComeBackOrAreRefused) {
  const String mru = "Software\\Korvane\\PinlaceStudio\\MRU";
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(mru, true));
    reg.WriteString("MRU1", "/d/mine.rzx");
    reg.WriteString("MRU2", "/d/other.rzx");
  }
  const String before = ReadFile(TRegistry().FileName());
  for (const String& key : std::vector<String>{"\\Software\\A\n[" + mru, "\\Software\\A\r\n[" + mru, "\\Software\\Line\nBreak"}) {
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(key, true));
    EXPECT_THROW(reg.WriteString("MRU1", "/d/planted.rzx"), ERegistryException);
    EXPECT_FALSE(reg.OpenKeyReadOnly(key));
  }
  EXPECT_EQ(ReadFile(TRegistry().FileName()), before);
  const String key = "\\Software\\\xC3\x9C" "ber=[x] \"q\"\r";
  const String name = "n=[\"\\\n\xC3\xA4]";
  const String text = String(100000, 'v') + "\n[Software]\r\n\"MRU1\"=\"x\"\\";
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString(name, text);
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(key));
  EXPECT_EQ(reg.GetValueNames(), std::vector<String>{name});
  EXPECT_EQ(reg.ReadString(name), text);
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + mru));
  EXPECT_EQ(reg.ReadStrings(), (std::vector<std::pair<String, String>>{{"MRU1", "/d/mine.rzx"}, {"MRU2", "/d/other.rzx"}}));
}

// A file a newer version wrote holds values of kinds this one does not read
// (a binary text over several lines, a 64-bit number) beside damaged lines:
// they are no values to a read, and a change of another setting writes them
// back line for line instead of dropping them; a value written, deleted or
// replaced under one of their names takes their place.
TEST_F(RegistryTest, LinesOfANewerVersionOutliveAChangeOfAnotherSetting) {
  TRegistry reg;
  std::filesystem::create_directories(FDir / "Korvane");
  const std::vector<String> foreign = {
      "\"Layout\"=hex:01,02,03,\\", "  04,05,\\", "  06", "\"Big\"=qword:0000000100000000",
      "\"MRU9\"=hex(2):2f,00", "\"Half\"=\"unclosed", "loose text"};
  {
    std::ofstream out(reg.FileName(), std::ios::binary);
    out << "[Software\\Korvane\\PinlaceStudio\\MRU]\r\n\"MRU1\"=\"/d/a.rzx\"\r\n";
    for (const String& line : foreign) out << line << "\r\n";
    out << "\"MRU2\"=\"/d/b.rzx\"\r\n[Software\\Korvane\\PinlaceStudio\\Hint]\r\n\"AutoHide\"=dword:00000001\r\n";
  }
  auto lines = [&] {
    std::vector<String> all;
    std::istringstream in(ReadFile(reg.FileName()));
    for (String line; std::getline(in, line);) all.push_back(line);
    return all;
  };
  auto holds = [&](const std::vector<String>& AWanted) {
    const std::vector<String> all = lines();
    return std::search(all.begin(), all.end(), AWanted.begin(), AWanted.end()) != all.end();
  };
  ASSERT_TRUE(reg.OpenKey("Software\\Korvane\\PinlaceStudio\\MRU", false));
  EXPECT_EQ(reg.GetValueNames(), (std::vector<String>{"MRU1", "MRU2"}));
  EXPECT_EQ(reg.GetDataType("Big"), rdUnknown);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane\\PinlaceStudio\\Hint", false));
  reg.WriteBool("LargeFont", true);
  EXPECT_TRUE(holds(foreign)) << ReadFile(reg.FileName());
  ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane\\PinlaceStudio\\MRU", false));
  EXPECT_EQ(reg.ReadString("MRU2"), "/d/b.rzx");
  // Their names: each change takes away the lines of the name it writes.
  struct TCase {
    const char* What;
    std::function<void()> Change;
    std::vector<String> Gone;
  };
  const std::vector<TCase> cases = {
      {"written", [&] { reg.WriteInteger("Big", 7); }, {"\"Big\"=qword:0000000100000000"}},
      {"deleted", [&] { EXPECT_FALSE(reg.DeleteValue("layout")); }, {"\"Layout\"=hex:01,02,03,\\", "  04,05,\\", "  06"}},
      {"replaced", [&] { reg.ReplaceStrings([](const String& AName) { return AName.starts_with("MRU"); }, {{"MRU1", "/d/c.rzx"}}); },
       {"\"MRU9\"=hex(2):2f,00"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    c.Change();
    const std::vector<String> all = lines();
    for (const String& line : c.Gone) EXPECT_EQ(std::count(all.begin(), all.end(), line), 0) << line;
  }
  EXPECT_TRUE(holds({"\"Half\"=\"unclosed", "loose text"})) << ReadFile(reg.FileName());
  EXPECT_EQ(reg.ReadInteger("Big"), 7);
  EXPECT_EQ(reg.GetValueNames(), (std::vector<String>{"Big", "MRU1"}));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane\\PinlaceStudio\\Hint", false));
  EXPECT_TRUE(reg.ReadBool("AutoHide"));
}

// A file a text editor saved with a byte order mark: its first key is read,
// and a change keeps its values. The mark hid the first key's header, and the
// next change dropped every value under it.
TEST_F(RegistryTest, AByteOrderMarkHidesNoKey) {
  TRegistry reg;
  std::filesystem::create_directories(FDir / "Korvane");
  std::ofstream(reg.FileName(), std::ios::binary)
      << "\xEF\xBB\xBF[Software\\Korvane\\PinlaceStudio\\MRU]\r\n\"MRU1\"=\"/home/me/a.pdia\"\r\n";
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Korvane\\PinlaceStudio\\MRU"));
  EXPECT_EQ(reg.ReadString("MRU1"), "/home/me/a.pdia");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane\\PinlaceStudio\\MRU", true));
  reg.WriteString("MRU2", "/home/me/b.pdia");
  EXPECT_EQ(reg.GetValueNames(), (std::vector<String>{"MRU1", "MRU2"}));
  EXPECT_FALSE(ReadFile(reg.FileName()).starts_with("\xEF\xBB\xBF"));
}

TEST_F(RegistryTest, WritersOnSeveralThreadsLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      TRegistry reg;
      reg.OpenKey("Software\\Korvane\\Threads", true);
      for (int i = 0; i < 5; ++i) reg.WriteInteger("T" + IntToStr(t) + "_" + IntToStr(i), i);
    });
  for (auto& th : threads) th.join();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Korvane\\Threads"));
  EXPECT_EQ(reg.GetValueNames().size(), 20u);
}

TEST_F(RegistryTest, MachineKeysAreReadOnly) {
  std::filesystem::create_directories(FDir);
  String machine = (FDir / "machine.conf").string();
  {
    std::ofstream out(machine);
    out << "[Software\\ASIO\\Dummy Driver]\n\"clsid\"=\"{00000000-0000-0000-0000-000000000001}\"\n";
  }
  ::setenv("KV_MACHINE_SETTINGS", machine.c_str(), 1);
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Software\\ASIO", false));
  EXPECT_EQ(reg.GetKeyNames(), std::vector<String>{"Dummy Driver"});
  ASSERT_TRUE(reg.OpenKey("Dummy Driver", false));
  EXPECT_EQ(reg.ReadString("clsid"), "{00000000-0000-0000-0000-000000000001}");
  EXPECT_THROW(reg.WriteString("clsid", "x"), ERegistryException);
  EXPECT_FALSE(reg.OpenKey("\\Software\\New", true));
  ::unsetenv("KV_MACHINE_SETTINGS");
}

} // namespace
