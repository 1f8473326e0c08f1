// Korvane.SocketAPI: the Winsock-shaped socket calls the communication
// components use, on POSIX sockets.
//
// - Handles are native unsigned integers; INVALID_SOCKET (all bits set) marks
//   none. Calls answer SOCKET_ERROR (-1) or INVALID_SOCKET on failure and
//   leave the error, as a Winsock number (WSAEWOULDBLOCK 10035, WSAENOTSOCK
//   10038, WSAETIMEDOUT 10060, WSAECONNREFUSED 10061, ...), for
//   sock_socketerror on the calling thread. errno values never leave this
//   unit: the mapping is made here, at the one boundary.
// - Families and name flags are Winsock's: WS_AF_INET 2, WS_AF_INET6 23,
//   WS_NI_NUMERICHOST 2; socket types (1 stream, 2 datagram), protocols and
//   shutdown directions (0 receive, 1 send, 2 both) are the same numbers on
//   both systems.
// - Every handle is made close-on-exec. sock_send writes once with
//   MSG_NOSIGNAL (a closed peer is an error, never a signal) and answers the
//   count written; callers loop. sock_send_within waits up to AWaitMs for
//   room, then writes what fits without waiting: no room is WSAEWOULDBLOCK,
//   on a blocking handle too. A receive time-out on a blocking socket is
//   WSAETIMEDOUT; nothing to read on a non-blocking one is WSAEWOULDBLOCK.
// - sock_forceclose ends both directions at once (shutdown), which wakes a
//   thread blocked in recv or accept on the handle; the owner then joins that
//   thread and calls sock_close, so the descriptor is never reused under it.
// - sock_reuseaddress sets SO_REUSEADDR (for listeners only; SO_REUSEPORT is
//   never set).
// - Waiting: sock_wait polls handles for input together with a wake-up
//   descriptor (TSocketWakeUp), so a stop never waits for a peer.
// - Time-outs: SocketTimeVal turns (time-out, default time-out) in seconds
//   into a time value: the time-out when above 0, else the default when the
//   time-out is negative and the default above 0, else none (wait without
//   end). sock_set_timeout sets that value as the receive time-out (none
//   clears it). sock_connect_within bounds a connect by such a value (none:
//   as long as the system tries); when it passes the connect fails with
//   WSAETIMEDOUT (a signalled wake-up ends it with WSAEINTR), and the handle
//   keeps its block mode either way.
// - GetSocketAddresses resolves host and port (getaddrinfo) into a list the
//   caller frees with FreeAddressInfo; an empty host with APassive, or "*",
//   is every local interface; nil when nothing resolves (the resolver's error
//   as a Winsock number: WSAHOST_NOT_FOUND 11001, ...). A port outside
//   0..65535 resolves to nothing (WSATYPE_NOT_FOUND 10109, as a negative one
//   does), never to another port. SocketErrorMessage names that refusal
//   ("No such service: the port is outside 0..65535"). Given a wake-up, a
//   host that is not a numeric address is looked up on a thread of its own
//   and the wake-up's signal ends the wait at once (nil, WSAEINTR): a
//   resolver waiting out a server that does not answer holds no one; the
//   given-up lookup's result is dropped when it ends.
#pragma once

#include <cstdint>

#include "System.SysUtils.h"

struct sockaddr;

namespace Korvane {

using TSocketHandle = uintptr_t;
constexpr TSocketHandle INVALID_SOCKET = ~TSocketHandle(0);
constexpr int32_t SOCKET_ERROR = -1;

constexpr int32_t WS_AF_UNSPEC = 0;
constexpr int32_t WS_AF_INET = 2;
constexpr int32_t WS_AF_INET6 = 23;
constexpr int32_t WS_SOCK_STREAM = 1;
constexpr int32_t WS_SOCK_DGRAM = 2;
constexpr int32_t WS_SD_RECEIVE = 0;
constexpr int32_t WS_SD_SEND = 1;
constexpr int32_t WS_SD_BOTH = 2;
constexpr int32_t WS_NI_NOFQDN = 0x01;
constexpr int32_t WS_NI_NUMERICHOST = 0x02;
constexpr int32_t WS_NI_NAMEREQD = 0x04;
constexpr int32_t WS_NI_NUMERICSERV = 0x08;
constexpr int32_t WS_NI_DGRAM = 0x10;

// The Winsock error numbers this unit reports.
enum : int32_t {
  WSA_NOT_ENOUGH_MEMORY = 8,
  WSAEINTR = 10004,
  WSAEBADF = 10009,
  WSAEACCES = 10013,
  WSAEFAULT = 10014,
  WSAEINVAL = 10022,
  WSAEMFILE = 10024,
  WSAEWOULDBLOCK = 10035,
  WSAEINPROGRESS = 10036,
  WSAEALREADY = 10037,
  WSAENOTSOCK = 10038,
  WSAEDESTADDRREQ = 10039,
  WSAEMSGSIZE = 10040,
  WSAEPROTOTYPE = 10041,
  WSAENOPROTOOPT = 10042,
  WSAEPROTONOSUPPORT = 10043,
  WSAESOCKTNOSUPPORT = 10044,
  WSAEOPNOTSUPP = 10045,
  WSAEPFNOSUPPORT = 10046,
  WSAEAFNOSUPPORT = 10047,
  WSAEADDRINUSE = 10048,
  WSAEADDRNOTAVAIL = 10049,
  WSAENETDOWN = 10050,
  WSAENETUNREACH = 10051,
  WSAENETRESET = 10052,
  WSAECONNABORTED = 10053,
  WSAECONNRESET = 10054,
  WSAENOBUFS = 10055,
  WSAEISCONN = 10056,
  WSAENOTCONN = 10057,
  WSAESHUTDOWN = 10058,
  WSAETOOMANYREFS = 10059,
  WSAETIMEDOUT = 10060,
  WSAECONNREFUSED = 10061,
  WSAELOOP = 10062,
  WSAENAMETOOLONG = 10063,
  WSAEHOSTDOWN = 10064,
  WSAEHOSTUNREACH = 10065,
  WSASYSCALLFAILURE = 10107,
  WSATYPE_NOT_FOUND = 10109,
  WSAHOST_NOT_FOUND = 11001,
  WSATRY_AGAIN = 11002,
  WSANO_RECOVERY = 11003,
  WSANO_DATA = 11004,
};

KV_EXCEPTION(ESocketError, Exception, "Socket error")

TSocketHandle sock_socket(int32_t AFamily, int32_t AType, int32_t AProtocol);
int32_t sock_bind(TSocketHandle ASocket, const sockaddr* AAddress, int32_t ALength);
int32_t sock_listen(TSocketHandle ASocket, int32_t ABacklog);
// AAddress/ALength (in: buffer size, out: address size) may be nil.
TSocketHandle sock_accept(TSocketHandle ASocket, sockaddr* AAddress, int32_t* ALength);
int32_t sock_connect(TSocketHandle ASocket, const sockaddr* AAddress, int32_t ALength);
int64_t sock_send(TSocketHandle ASocket, const void* AData, int64_t ALength);
int64_t sock_send_within(TSocketHandle ASocket, const void* AData, int64_t ALength, int32_t AWaitMs);
int64_t sock_recv(TSocketHandle ASocket, void* AData, int64_t ALength);
int32_t sock_shutdown(TSocketHandle ASocket, int32_t AHow);
int32_t sock_close(TSocketHandle ASocket);
int32_t sock_forceclose(TSocketHandle ASocket);
// Bytes waiting to be read, 0 on failure.
uint64_t sock_pending(TSocketHandle ASocket);
int32_t sock_reuseaddress(TSocketHandle ASocket);
int32_t sock_set_timeout(TSocketHandle ASocket, int32_t ATimeout, int32_t ADefault);
int32_t sock_getnameinfo(const sockaddr* AAddress, int32_t ALength, char* AHost, int32_t AHostLength, char* AService,
                         int32_t AServiceLength, int32_t AFlags);
// The local address a handle is bound to (port and numeric address text).
int32_t sock_localaddress(TSocketHandle ASocket, String& AAddress, int32_t& APort);
// The last error of the calling thread (a Winsock number, 0 for none yet).
int32_t sock_socketerror();
void sock_seterror(int32_t ACode);

// Sets or clears blocking mode; 0 or SOCKET_ERROR.
int32_t GSetBlocking(TSocketHandle ASocket, bool ABlocking);
// The pending error of the handle (SO_ERROR, as a Winsock number), 0 for none.
int32_t SocketSpecificError(TSocketHandle ASocket);
// The text of a Winsock error number.
String SocketErrorMessage(int32_t ACode);

struct TSocketTimeVal {
  bool Infinite = true;
  int64_t Seconds = 0;
  int64_t Microseconds = 0;
  // Milliseconds for poll: -1 when infinite.
  int32_t Milliseconds() const;
};
TSocketTimeVal SocketTimeVal(int32_t ATimeout, int32_t ADefault);
// A time value of milliseconds (for bounded waits).
TSocketTimeVal SocketTimeValMs(int32_t AMilliseconds);
class TSocketWakeUp;
// AWakeUp (optional): its signal ends the wait as a failure with WSAEINTR.
int32_t sock_connect_within(TSocketHandle ASocket, const sockaddr* AAddress, int32_t ALength,
                            const TSocketTimeVal& ATimeout, const TSocketWakeUp* AWakeUp = nullptr);

// One resolved address (family in Winsock numbers).
struct TSocketAddressInfo {
  int32_t Family = 0;
  int32_t SocketType = 0;
  int32_t Protocol = 0;
  int32_t AddressLength = 0;
  alignas(8) uint8_t Storage[128] = {};
  TSocketAddressInfo* Next = nullptr;
  const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(Storage); }
};
TSocketAddressInfo* GetSocketAddresses(const String& AHost, int32_t APort, int32_t AFamily, int32_t ASocketType,
                                       bool APassive, const TSocketWakeUp* AWakeUp = nullptr);
void FreeAddressInfo(TSocketAddressInfo* AList);
// The numeric text of an address ("127.0.0.1", "::1"), empty when it has none.
String GetIPAddress(const sockaddr* AAddress, int32_t ALength);

// A descriptor a waiting thread polls besides its sockets; Signal wakes it
// until Reset.
class TSocketWakeUp {
public:
  TSocketWakeUp();
  ~TSocketWakeUp();
  TSocketWakeUp(const TSocketWakeUp&) = delete;
  TSocketWakeUp& operator=(const TSocketWakeUp&) = delete;
  void Signal();
  void Reset();
  int Handle() const { return FHandle; }

private:
  int FHandle = -1;
};

// Waits until one of the handles has input (or is closed or failed), the
// wake-up is signalled, or the time-out passes. AReady[i] tells which
// handles are ready. Answers the number of ready handles, 0 on time-out or
// wake-up (AWoken tells which), SOCKET_ERROR on failure.
int32_t sock_wait(const TSocketHandle* AHandles, bool* AReady, int32_t ACount, const TSocketWakeUp* AWakeUp,
                  const TSocketTimeVal& ATimeout, bool* AWoken = nullptr);

} // namespace Korvane
