// Shared by the tests that check a file with an outside tool (identify, pdfinfo):
// KVShell runs a command through the shell and answers what it wrote to its
// standard output ("" when it could not be started); KVPdfInfo answers one
// field of what pdfinfo reads of a PDF ("Pages", "Title", "Page size"), or
// pdfinfo's whole output in brackets when it has no such field.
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

inline std::string KVPdfInfo(const std::string& APdf, const std::string& AName) {
  const std::string info = "\n" + KVShell("pdfinfo '" + APdf + "' 2>&1");
  const size_t at = info.find("\n" + AName + ":");
  if (at == std::string::npos) return "(" + info.substr(1) + ")";
  const size_t from = info.find_first_not_of(' ', at + AName.size() + 2);
  return info.substr(from, info.find('\n', from) - from);
}

} // namespace Korvane
