// IdWinsock2: the Winsock calls under their own names, on Korvane.SocketAPI
// (errors as Winsock numbers, read with WSAGetLastError). The names live in
// namespace Korvane::IdWinsock2, apart from the POSIX calls of the same names.
#pragma once

#include "Korvane.SocketAPI.h"

namespace Korvane::IdWinsock2 {

using TSocket = TSocketHandle;

inline TSocket socket(int32_t AFamily, int32_t AType, int32_t AProtocol) {
  return sock_socket(AFamily, AType, AProtocol);
}
inline int32_t recv(TSocket ASocket, void* ABuffer, int32_t ALength, int32_t /*AFlags*/) {
  return int32_t(sock_recv(ASocket, ABuffer, ALength));
}
inline int32_t send(TSocket ASocket, const void* ABuffer, int32_t ALength, int32_t /*AFlags*/) {
  return int32_t(sock_send(ASocket, ABuffer, ALength));
}
inline int32_t shutdown(TSocket ASocket, int32_t AHow) { return sock_shutdown(ASocket, AHow); }
inline int32_t closesocket(TSocket ASocket) { return sock_close(ASocket); }
inline int32_t WSAGetLastError() { return sock_socketerror(); }
inline void WSASetLastError(int32_t ACode) { sock_seterror(ACode); }

} // namespace Korvane::IdWinsock2

namespace Korvane::IdWinsock2Unit {
void RegisterPkg();
}
