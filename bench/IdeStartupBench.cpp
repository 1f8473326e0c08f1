// The IDE's start: from starting PinlaceIDE to its main window mapped, beside
// GNU Radio Companion (Debian's gnuradio) started the same way, both under
// one virtual X server in the same run; the window is awaited with xdotool
// (search --onlyvisible, asked every 20 ms), then the program is ended.
// Without a display the program runs itself again under xvfb-run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

bool OnPath(const std::string& AName) {
  return std::system(("command -v " + AName + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts AArgs[0] with AArgs, waits for a mapped window whose name matches;
// answers false when none came within a minute. The program is ended after.
bool StartAndAwait(const std::vector<std::string>& AArgs, const std::string& APattern) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : AArgs) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execvp(argv[0], argv.data());
    std::_Exit(127);
  }
  // xdotool's own --sync looks only every half second; asked every 20 ms (more
  // often, the looks slow the starting program down), the time found is the
  // window's to within one look.
  const std::string look = "xdotool search --onlyvisible --name '" + APattern + "' >/dev/null 2>&1";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool mapped = false;
  while (!mapped && std::chrono::steady_clock::now() < deadline) {
    mapped = std::system(look.c_str()) == 0;
    if (!mapped) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return mapped;
}

void Run(benchmark::State& state, const std::vector<std::string>& AArgs, const std::string& APattern) {
  for (auto _ : state)
    if (!StartAndAwait(AArgs, APattern)) {
      state.SkipWithError("no window within 60 s");
      break;
    }
}

void BM_PinlaceIDEStartToMainWindow(benchmark::State& state) {
  Run(state, {ProgramFolder() + "/PinlaceIDE"}, "^Pinlace Studio - Graphical Programming$");
}

void BM_GnuRadioCompanionStartToMainWindow(benchmark::State& state) {
  if (!OnPath("gnuradio-companion")) {
    state.SkipWithError("gnuradio-companion is not installed (./pinlace bench installs it)");
    return;
  }
  Run(state, {"gnuradio-companion"}, "GNU Radio Companion");
}

BENCHMARK(BM_PinlaceIDEStartToMainWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GnuRadioCompanionStartToMainWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                            const_cast<char*>("-screen 0 1280x1024x24")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::perror("xvfb-run");
    return 127;
  }
  // Settings of the run's own, so no recent file or version of the user's counts.
  const fs::path home = fs::temp_directory_path() / ("ide-startup-bench-" + std::to_string(getpid()));
  fs::create_directories(home / "config");
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(home);
  return 0;
}
