// Shared by the tests that check a file with an outside tool (identify, pdfinfo):
// KVShell runs a command through the shell and answers what it wrote to its
// standard output ("" when it could not be started).
#pragma once

#include <cstdio>
#include <string>

namespace Korvane {

inline std::string KVShell(const std::string& ACommand) {
  std::string out;
  if (FILE* p = popen(ACommand.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

} // namespace Korvane
