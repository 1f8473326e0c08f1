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
// the executable again as "xvfb-run -a -s '-screen 0 <screen>' <command line>"
// (the command line as given, GoogleTest's flags included),
// and when xvfb-run cannot be started the process ends with 127.
//
// KVRunServing runs a shell command on a thread and, meanwhile, calls
// AServeUntil(done) on the calling (GUI) thread, which serves the event loop
// until done() holds or its own bound passes and answers whether it held:
// the clipboard's owner has to answer the command's selection requests. It
// answers the command's standard output; a command that did not finish
// within the bound fails the test.
#pragma once

#include <unistd.h>

#include <atomic>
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
  std::string screen = std::string("-screen 0 ") + AScreen;
  std::string program = "xvfb-run", all = "-a", server = "-s";
  std::vector<char*> args{program.data(), all.data(), server.data(), screen.data()};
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
  std::atomic<bool> done{false};
  std::string out;
  std::thread t([&] {
    if (FILE* p = popen(ACommand.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      pclose(p);
    }
    done = true;
  });
  const bool finished = AServeUntil([&] { return done.load(); });
  t.join();
  EXPECT_TRUE(finished) << ACommand;
  return out;
}

} // namespace Korvane
