// Python's socket module as the peer of the socket tests: a script run with
// python3 -c, its output answered once it ends.
#pragma once

#include <array>
#include <cstdio>

#include "Korvane.SocketAPI.h"
#include "System.SysUtils.h"

namespace Korvane::SocketTest {

inline String RunPython(const String& AScript, const String& AArgs) {
  const String command = "/usr/bin/python3 -c '" + AScript + "' " + AArgs + " 2>&1";
  String out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buffer;
  while (size_t n = std::fread(buffer.data(), 1, buffer.size(), p)) out.append(buffer.data(), n);
  ::pclose(p);
  return out;
}

// A port nothing listens on now, on 127.0.0.1 (and, as high ports go, on ::1).
inline int32_t FreeTcpPort() {
  TSocketAddressInfo* a = GetSocketAddresses("127.0.0.1", 0, WS_AF_INET, WS_SOCK_STREAM, true);
  if (!a) return 0;
  const TSocketHandle s = sock_socket(a->Family, a->SocketType, a->Protocol);
  String address;
  int32_t port = 0;
  if (sock_bind(s, a->Address(), a->AddressLength) == 0) sock_localaddress(s, address, port);
  sock_close(s);
  FreeAddressInfo(a);
  return port;
}

} // namespace Korvane::SocketTest
