// The IDE program as a user starts it, in a virtual X server of the test's own,
// driven by xdotool's keys: the window appears with its caption, File > Exit
// by the menu keys ends it with status 0, Save As through Qt's save dialog
// writes the diagram and the recent files; without a display it says so in
// one line and ends with status 1. Every wait is bounded.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>
#include <vector>

#include "ShellTestSupport.h"
#include "WaitTestSupport.h"
#include "XServerTestSupport.h"

namespace Korvane {
namespace {

const std::string Program = "./PinlaceIDE";
const std::string CaptionPattern = "^Pinlace Studio - Graphical Programming";

// A shell command's standard output (and its status in AStatus).
std::string Shell(const std::string& ACommand, int* AStatus = nullptr) {
  std::string out;
  if (FILE* p = popen(ACommand.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    if (AStatus) *AStatus = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The program running with the arguments, its settings in the test's home.
struct TIde {
  pid_t Pid = -1;
  int Status = -1;
  explicit TIde(const std::vector<std::string>& AArguments, bool AWithDisplay = true) {
    Pid = fork();
    if (Pid == 0) {
      if (!AWithDisplay) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
      } else {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
      }
      std::vector<char*> args{const_cast<char*>(Program.c_str())};
      for (const std::string& a : AArguments) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(Program.c_str(), args.data());
      std::_Exit(126);
    }
  }
  // Waits (bounded) for the program to end; false when it did not.
  bool Ended(std::chrono::milliseconds ABound = std::chrono::seconds(30)) {
    return KVWaitUntil(
        [&] {
          int st = 0;
          if (waitpid(Pid, &st, WNOHANG) != Pid) return false;
          Status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
          Pid = -1;
          return true;
        },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }, ABound);
  }
  ~TIde() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  }
};

// The window whose name matches, waited for at most 60 s (empty: none). A
// search that meets a window going away (a dialog closing) fails with
// BadWindow: it is asked again until the bound.
std::string FindWindow(const std::string& APattern) {
  std::string found;
  KVWaitUntil(
      [&] {
        found = Shell("xdotool search --onlyvisible --name '" + APattern + "' 2>/dev/null | head -1");
        return !found.empty();
      },
      [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }, std::chrono::seconds(60));
  return found;
}

void Keys(const std::string& AWindow, const std::string& AKeys) {
  Shell("xdotool windowfocus --sync " + AWindow + " 2>/dev/null; xdotool key --delay 50 " + AKeys);
}

struct IdeProgram : ::testing::Test {
  TSettingsHome Home;
  fs::path Copy(const std::string& AName) {
    const fs::path to = Home.File(AName);
    fs::copy_file(fs::path(KV_DEMOS) / "Empty.rzx", to);
    return to;
  }
};

TEST_F(IdeProgram, StartsWithTheFilesCaptionAndFileExitByItsMenuKeysEndsWithStatusZero) {
  const fs::path file = Copy("SignalChain.rzx");
  TIde ide({file.string(), Home.File("Second.rzx").string()});
  const std::string w = FindWindow(CaptionPattern + " \\(SignalChain\\)$");
  ASSERT_FALSE(w.empty()) << "no main window within 60 s";
  // Alt takes the menu bar, Down opens "File", x is "E&xit".
  Keys(w, "alt Down x");
  ASSERT_TRUE(ide.Ended()) << "the program did not end";
  EXPECT_EQ(ide.Status, 0);
}

TEST_F(IdeProgram, SaveAsThroughTheSaveDialogWritesTheDiagramTheCaptionAndTheRecentFile) {
  TIde ide({});
  const std::string w = FindWindow(CaptionPattern + "$");
  ASSERT_FALSE(w.empty()) << "no main window within 60 s";
  // File > "Save &As...".
  Keys(w, "alt Down a");
  const std::string dialog = FindWindow("^Save");
  ASSERT_FALSE(dialog.empty()) << "no save dialog";
  const fs::path target = Home.File("Typed.rzx");
  Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool type --delay 10 '" + target.string() +
        "'; xdotool key Return");
  ASSERT_FALSE(FindWindow(CaptionPattern + " \\(Typed\\)$").empty()) << "the caption did not follow";
  int rc = -1;
  Shell("jq -e '.Content==\"Pinlace Diagram\" and .Version==\"2\" and .Product==\"Pinlace Studio - Graphical "
        "Programming\"' '" + target.string() + "'",
        &rc);
  EXPECT_EQ(rc, 0) << ReadText(target);
  Keys(w, "alt Down x");
  ASSERT_TRUE(ide.Ended());
  EXPECT_EQ(ide.Status, 0);
  EXPECT_NE(Home.Settings().find("\"MRU1\"=\"" + target.string() + "\""), std::string::npos) << Home.Settings();
}

// Each demo that loads whole, opened from the command line, run and stopped by
// its keys (F9, Ctrl+F2), saved under a new name through the save dialog to
// the same document (jq, keys sorted, the product aside), then File > Exit:
// status 0, nothing asked (the form unit's demo crashed on the way out).
TEST_F(IdeProgram, EachWholeDemoRunsStopsSavesAsTheSameDocumentAndExitsWithStatusZero) {
  for (const char* name : {"Empty", "FormUnit"}) {
    SCOPED_TRACE(name);
    const fs::path demo = fs::path(KV_DEMOS) / (std::string(name) + ".rzx");
    TIde ide({demo.string()});
    const std::string w = FindWindow(CaptionPattern + " \\(" + name + "\\)$");
    ASSERT_FALSE(w.empty()) << "no main window within 60 s";
    Keys(w, "F9 ctrl+F2 alt Down a");
    const std::string dialog = FindWindow("^Save");
    ASSERT_FALSE(dialog.empty()) << "no save dialog";
    const fs::path target = Home.File(std::string("Copy of ") + name + ".rzx");
    Shell("xdotool windowfocus --sync " + dialog + " 2>/dev/null; xdotool key ctrl+a; xdotool type --delay 10 '" +
          target.string() + "'; xdotool key Return");
    ASSERT_FALSE(FindWindow(CaptionPattern + " \\(Copy of " + name + "\\)$").empty()) << "not saved";
    const std::string sorted = "jq -S 'del(.Product)' '";
    EXPECT_EQ(Shell(sorted + target.string() + "'"), Shell(sorted + demo.string() + "'"));
    Keys(w, "alt Down x");
    ASSERT_TRUE(ide.Ended()) << "the program did not end (a question asked?)";
    EXPECT_EQ(ide.Status, 0);
  }
}

// The names of a saved diagram's items and its wires and state groups, one
// text: "Name ... | From.Pin>To.Pin ... From.Pin~State ..." (jq).
std::string ComponentsAndWires(const fs::path& AFile) {
  return Shell("jq -r '[.Units[0][\"*\"][].Name] | join(\" \")' '" + AFile.string() + "'") + " | " +
         Shell("jq -r '[.Units[0][\"*\"][] | .Name as $n | (.Instance // {})[] | to_entries[] | .key as $p | "
               ".value | objects | ((.Links // [])[] | \"\\($n).\\($p)>\\(.)\"), ((.States // [])[] | "
               "\"\\($n).\\($p)~\\(.)\")] | join(\" \")' '" + AFile.string() + "'");
}

// Components copied in one IDE and pasted in a second one through the X
// clipboard, by the Edit menu's keys: the second diagram, saved, holds them
// with the wires between them (jq), a second paste adds them again under new
// names wired among themselves (a state group of its own), and once the
// first IDE has ended, with the clipboard it owned, Paste in the second is
// off and the second ends with status 0, asking nothing.
TEST_F(IdeProgram, ComponentsCopiedInOneIdeArePastedInAnotherWithTheirWires) {
  const fs::path source = Home.File("Source.rzx");
  fs::copy_file(fs::path(KV_DEMOS) / "SignalChain.rzx", source);
  const fs::path target = Copy("Target.rzx");
  TIde first({source.string()});
  const std::string a = FindWindow(CaptionPattern + " \\(Source\\)$");
  ASSERT_FALSE(a.empty()) << "no first window";
  TIde second({target.string()});
  const std::string b = FindWindow(CaptionPattern + " \\(Target\\)$");
  ASSERT_FALSE(b.empty()) << "no second window";
  // Alt+E opens the Edit menu: Select All, then Copy.
  Keys(a, "alt+e a");
  Keys(a, "alt+e c");
  ASSERT_TRUE(KVWaitUntil(
      [] { return Shell("xclip -selection clipboard -t TARGETS -o 2>/dev/null").find(
                      "application/x-pinlace-ide-data-v2") != std::string::npos; },
      [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }, std::chrono::seconds(20)))
      << "nothing copied";
  const std::string whole = "SignalGen1 LowPass1 Logger1 Progress | SignalGen1.OutputPin>LowPass1.InputPin "
                            "LowPass1.OutputPin>Logger1.InputPin Logger1.ProgressPin~Progress";
  ASSERT_EQ(ComponentsAndWires(source), whole);
  auto pasteAndSave = [&](const std::string& AExpected) {
    const auto before = fs::last_write_time(target);
    Keys(b, "alt+e p");
    Keys(b, "ctrl+s");
    return KVWaitUntil([&] { return fs::last_write_time(target) != before && ComponentsAndWires(target) == AExpected; },
                       [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }, std::chrono::seconds(20));
  };
  ASSERT_TRUE(pasteAndSave(whole)) << ComponentsAndWires(target);
  // The second copy's state group is a group of its own.
  const std::string twice = "SignalGen1 LowPass1 Logger1 Progress SignalGen2 LowPass2 Logger2 State1 | "
                            "SignalGen1.OutputPin>LowPass1.InputPin LowPass1.OutputPin>Logger1.InputPin "
                            "Logger1.ProgressPin~Progress SignalGen2.OutputPin>LowPass2.InputPin "
                            "LowPass2.OutputPin>Logger2.InputPin Logger2.ProgressPin~State1";
  ASSERT_TRUE(pasteAndSave(twice)) << ComponentsAndWires(target);
  // The first IDE ends: the clipboard it owned goes with it.
  Keys(a, "alt Down x");
  ASSERT_TRUE(first.Ended()) << "the first IDE did not end";
  EXPECT_EQ(first.Status, 0);
  // Paste is off: the letter leaves the menu open, Esc closes it.
  Keys(b, "alt+e p Escape");
  Keys(b, "alt+f x");
  ASSERT_TRUE(second.Ended()) << "the second IDE did not end (a question asked?)";
  EXPECT_EQ(second.Status, 0);
  EXPECT_EQ(ComponentsAndWires(target), twice);
}

TEST_F(IdeProgram, WithoutADisplayItSaysSoInOneLineAndEndsWithStatusOne) {
  int rc = -1;
  const std::string out = Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + Program + " 2>&1", &rc);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(out.find('\n'), std::string::npos) << out;
  EXPECT_NE(out.find("display"), std::string::npos) << out;
  // The script says so as well, before it sets anything up.
  const std::string script =
      Shell("env -u DISPLAY -u WAYLAND_DISPLAY '" + std::string(KV_SOURCE_DIR) + "/pinlace' ide 2>&1", &rc);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(script.find('\n'), std::string::npos) << script;
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  Korvane::KVUseVirtualXServer(argc, argv, "1280x1024x24");
  return RUN_ALL_TESTS();
}
