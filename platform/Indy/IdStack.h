// IdStack: the socket stack's set-up. Winsock needs WSAStartup before its
// first call and WSACleanup after the last; POSIX sockets need neither, so
// the usage count is kept and nothing else happens.
#pragma once

#include <cstdint>

namespace Korvane {

class TIdStack {
public:
  static void IncUsage();
  static void DecUsage();
  static int32_t Usage();
};

namespace IdStack {
void RegisterPkg();
}

} // namespace Korvane
