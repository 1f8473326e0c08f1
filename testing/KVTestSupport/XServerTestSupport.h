// For the tests that drive real input and the clipboard against other X
// clients (xdotool, xclip): a test executable that finds no display starts
// itself again inside a virtual X server of its own, and a command that talks
// to the X server runs while the test's own loop keeps serving it.
//
//   int main(int argc, char** argv) {
//     ::testing::InitGoogleTest(&argc, argv);
//     KVUseVirtualXServer(argc, argv, "1024x768x24");
//     ...
//
// KVUseVirtualXServer comes back only when there is a display (DISPLAY set,
// as inside xvfb-run) or when the tests are only listed; otherwise it runs
// the executable again as "xvfb-run -n <n> -a -s '-screen 0 <screen> -noreset' <command
// line>" (the command line as given, GoogleTest's flags included; -noreset:
// the server would otherwise reset as its last client goes, and a client
// that connects meanwhile, as a program a test starts after another ended
// does, is refused),
// and when xvfb-run cannot be started the process ends with 127. The search
// for a free display starts at a number drawn from the process id: test
// programs started side by side would otherwise all try :99 first and race
// for the same displays.
//
// KVRunServing runs a shell command (/bin/sh -c, in a process group of its
// own) and, meanwhile, calls AServeUntil(done) on the calling (GUI) thread,
// which serves the event loop until done() holds or its own bound passes and
// answers whether it held: the clipboard's owner has to answer the command's
// selection requests. It answers the command's standard output. A command
// still running when AServeUntil gives up is killed with its whole process
// group (what it started, an xdotool --sync that waits for an event that
// never comes) and fails the test with a message naming it; the call then
// answers what the command printed until then.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Korvane {

inline void KVUseVirtualXServer(int argc, char** argv, const char* AScreen) {
  if (::testing::GTEST_FLAG(list_tests) || std::getenv("DISPLAY")) return;
  std::string screen = std::string("-screen 0 ") + AScreen + " -noreset";
  std::string program = "xvfb-run", number = "-n", first = std::to_string(100 + ::getpid() % 5000), all = "-a",
              server = "-s";
  std::vector<char*> args{program.data(), number.data(), first.data(), all.data(), server.data(), screen.data()};
  // The command line as given, GoogleTest's flags included (InitGoogleTest
  // has taken them out of argv): the filter, repeat and shuffle hold inside.
  static std::vector<std::string> given = ::testing::internal::GetArgvs();
  if (given.empty())
    for (int i = 0; i < argc; ++i) given.emplace_back(argv[i]);
  for (std::string& a : given) args.push_back(a.data());
  args.push_back(nullptr);
  execvp("xvfb-run", args.data());
  std::perror("xvfb-run");
  std::_Exit(127);
}

inline std::string KVRunServing(const std::string& ACommand,
                                const std::function<bool(const std::function<bool()>&)>& AServeUntil) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe for: " << ACommand;
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::string shell = "sh", dashC = "-c", command = ACommand;
  char* argv[] = {shell.data(), dashC.data(), command.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    ADD_FAILURE() << "cannot start: " << ACommand;
    return {};
  }
  // The reader takes the output up to its end (or until it is told to
  // stop), then reaps the shell.
  std::atomic<bool> done{false}, stop{false};
  std::string text;
  std::thread reader([&] {
    char buf[4096];
    pollfd ready{out[0], POLLIN, 0};
    while (!stop) {
      const int r = poll(&ready, 1, 50);
      if (r < 0 && errno != EINTR) break;
      if (r <= 0) continue;
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n > 0) text.append(buf, size_t(n));
      else if (n == 0 || errno != EINTR) break;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    done = true;
  });
  auto finish = [&](bool AKill) {
    if (AKill) kill(-pid, SIGKILL);
    stop = AKill;
    reader.join();
    close(out[0]);
  };
  bool finished = false;
  try {
    finished = AServeUntil([&] { return done.load(); }) || done;
  } catch (...) {
    finish(true);
    throw;
  }
  finish(!finished);
  if (!finished) ADD_FAILURE() << "still running past its bound, killed with its process group: " << ACommand;
  return text;
}

} // namespace Korvane
