/*
 * Implements Winsock-shaped socket calls on POSIX descriptors, so callers see Winsock families,
 * flags and error numbers in place of native ones. A call turns its handle into a descriptor,
 * makes the system call, and on failure passes errno through one table into a per-thread
 * last-error slot. Calls that may wait poll the socket together with an optional wake-up
 * descriptor, so another thread can end the wait. Name resolution with a wake-up runs on a
 * detached thread that shares ownership of the lookup state with the asker. The error slot is only
 * meaningful right after a failure, as success does not clear it.
 */
#include "Korvane.SocketAPI.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace Korvane {

// The exceptions of Korvane.SocketAPI.h.
KV_EXCEPTION_IMPL(ESocketError)

namespace {

// One slot per thread, so a failure on one thread cannot overwrite the number another is about to
// read. For the same reason a helper thread has to hand its error code back as data: setting the
// slot there would be invisible to the asker.
thread_local int32_t GLastSocketError = 0;

// errno and the Winsock number of the same failure.
const struct {
  int Errno;
  int32_t Code;
} kErrorMap[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAEBADF},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEWOULDBLOCK}, // a non-blocking connect under way, as Winsock reports it
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETOOMANYREFS, WSAETOOMANYREFS},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, WSAELOOP},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

// An errno without a row, such as EIO, becomes WSASYSCALLFAILURE, so a failure is not reported as
// 0.
int32_t CodeOfErrno(int AErrno) {
  for (const auto& e : kErrorMap)
    if (e.Errno == AErrno) return e.Code;
  return WSASYSCALLFAILURE;
}

// Used in both directions: resolver error to Winsock number here, and number back to text in
// SocketErrorMessage, which takes only the rows from WSAHOST_NOT_FOUND upwards.
const struct {
  int Error;
  int32_t Code;
} kResolverMap[] = {
    {EAI_NONAME, WSAHOST_NOT_FOUND}, {EAI_AGAIN, WSATRY_AGAIN},       {EAI_FAIL, WSANO_RECOVERY},
    {EAI_NODATA, WSANO_DATA},        {EAI_FAMILY, WSAEAFNOSUPPORT},   {EAI_SOCKTYPE, WSAESOCKTNOSUPPORT},
    {EAI_SERVICE, WSATYPE_NOT_FOUND}, {EAI_MEMORY, WSA_NOT_ENOUGH_MEMORY}, {EAI_BADFLAGS, WSAEINVAL},
};

int32_t CodeOfResolverError(int AError) {
  // EAI_SYSTEM means the real reason is in errno, so this must run on the thread that called the
  // resolver and before another call can change errno.
  if (AError == EAI_SYSTEM) return CodeOfErrno(errno);
  for (const auto& e : kResolverMap)
    if (e.Error == AError) return e.Code;
  return WSANO_RECOVERY;
}

// Returns SOCKET_ERROR so a caller can record and return in one expression. Where the result type
// has another failure value, the comma form "Fail(errno), INVALID_SOCKET" records the error and
// yields the second operand.
int32_t Fail(int AErrno) {
  GLastSocketError = CodeOfErrno(AErrno);
  return SOCKET_ERROR;
}

// Translation is needed because the numbers differ: WS_AF_INET6 is 23, while Linux has 10. An
// unknown family gives -1, as 0 is already the valid AF_UNSPEC.
int NativeFamily(int32_t AFamily) {
  switch (AFamily) {
    case WS_AF_UNSPEC: return AF_UNSPEC;
    case WS_AF_INET: return AF_INET;
    case WS_AF_INET6: return AF_INET6;
    default: return -1;
  }
}

int32_t WinsockFamily(int AFamily) {
  switch (AFamily) {
    case AF_INET: return WS_AF_INET;
    case AF_INET6: return WS_AF_INET6;
    default: return WS_AF_UNSPEC;
  }
}

// A handle as a descriptor; -1 for one that cannot be.
int Fd(TSocketHandle ASocket) { return ASocket > TSocketHandle(INT32_MAX) ? -1 : int(ASocket); }

// A descriptor whose flags cannot be read counts as not blocking, so FailTransfer then reports the
// plain errno and no time-out.
bool IsBlocking(int AFd) {
  const int flags = ::fcntl(AFd, F_GETFL);
  return flags >= 0 && !(flags & O_NONBLOCK);
}

// A failed transfer: "would block" on a blocking socket is its time-out.
int64_t FailTransfer(int AFd, int AErrno) {
  // AErrno was taken by value before this point, so the fcntl inside IsBlocking may change errno
  // without harm. Example: EAGAIN from recv gives WSAETIMEDOUT on a blocking socket and
  // WSAEWOULDBLOCK on a non-blocking one.
  if ((AErrno == EAGAIN || AErrno == EWOULDBLOCK) && IsBlocking(AFd)) {
    GLastSocketError = WSAETIMEDOUT;
    return SOCKET_ERROR;
  }
  return Fail(AErrno);
}

} // namespace

TSocketHandle sock_socket(int32_t AFamily, int32_t AType, int32_t AProtocol) {
  const int family = NativeFamily(AFamily);
  // Resolving may leave the family open, but a socket needs a concrete one, so AF_UNSPEC is
  // refused together with unknown families.
  if (family < 0 || family == AF_UNSPEC) return Fail(EAFNOSUPPORT), INVALID_SOCKET;
  // SOCK_CLOEXEC sets the flag in the same step that makes the descriptor. A separate fcntl would
  // leave a gap in which another thread's fork and exec could inherit it.
  const int fd = ::socket(family, AType | SOCK_CLOEXEC, AProtocol);
  if (fd < 0) return Fail(errno), INVALID_SOCKET;
  return TSocketHandle(fd);
}

int32_t sock_bind(TSocketHandle ASocket, const sockaddr* AAddress, int32_t ALength) {
  return ::bind(Fd(ASocket), AAddress, socklen_t(ALength)) == 0 ? 0 : Fail(errno);
}

int32_t sock_listen(TSocketHandle ASocket, int32_t ABacklog) {
  return ::listen(Fd(ASocket), ABacklog) == 0 ? 0 : Fail(errno);
}

TSocketHandle sock_accept(TSocketHandle ASocket, sockaddr* AAddress, int32_t* ALength) {
  // The kernel reads this as the buffer size and overwrites it with the address size. Without
  // AAddress it is not passed on, and *ALength gets its own value back.
  socklen_t length = ALength ? socklen_t(*ALength) : 0;
  int fd;
  do fd = ::accept4(Fd(ASocket), AAddress, AAddress ? &length : nullptr, SOCK_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(errno), INVALID_SOCKET;
  if (ALength) *ALength = int32_t(length);
  return TSocketHandle(fd);
}

int32_t sock_connect(TSocketHandle ASocket, const sockaddr* AAddress, int32_t ALength) {
  int rc;
  do rc = ::connect(Fd(ASocket), AAddress, socklen_t(ALength));
  while (rc != 0 && errno == EINTR);
  return rc == 0 ? 0 : Fail(errno);
}

int32_t sock_connect_within(TSocketHandle ASocket, const sockaddr* AAddress, int32_t ALength,
                            const TSocketTimeVal& ATimeout, const TSocketWakeUp* AWakeUp) {
  // With neither a limit nor a wake-up there is nothing to watch besides the socket, so the plain
  // connect does and the block mode stays untouched.
  if (ATimeout.Infinite && !AWakeUp) return sock_connect(ASocket, AAddress, ALength);
  const int fd = Fd(ASocket);
  const int flags = ::fcntl(fd, F_GETFL);
  // Both early returns come before the mode has changed. From here on the code must reach the
  // restoring fcntl near the end, so failures are collected in error rather than returned.
  if (flags < 0) return Fail(errno);
  // Non-blocking for the connect only, so the wait for the answer is ours.
  if (!(flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return Fail(errno);
  int error = 0;
  if (::connect(fd, AAddress, socklen_t(ALength)) != 0) error = errno;
  // Both values mean the connect goes on in the background, so its outcome has to be awaited. Any
  // other error, or 0 for an immediate connection, skips the loop.
  if (error == EINPROGRESS || error == EINTR) {
    // A fixed end point lets a wait interrupted by a signal resume with only the time left. For an
    // infinite time-out Milliseconds() is -1 and the deadline is already past, but the wait below
    // then does not use it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeout.Milliseconds());
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p[2] = {{fd, POLLOUT, 0}, {AWakeUp ? AWakeUp->Handle() : -1, POLLIN, 0}};
      const int wait = ATimeout.Infinite ? -1 : int(std::max<int64_t>(left.count(), 0));
      // When no time is left poll is skipped and 0 stands for its time-out answer. Example: with a
      // 500 ms limit and a signal after 200 ms, the next round waits about 300 ms.
      const int rc = wait != 0 ? ::poll(p, AWakeUp ? 2 : 1, wait) : 0;
      if (rc < 0 && errno == EINTR) continue;
      if (rc < 0) {
        error = errno;
      } else if (rc == 0) {
        // Goes through Fail like a native error, so the caller sees WSAETIMEDOUT.
        error = ETIMEDOUT;
      } else if (!(p[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
        // The socket is tested first, so a connect that finished at the same moment as the wake-up
        // still counts as finished.
        error = EINTR; // woken: the connect is given up
      } else {
        socklen_t length = sizeof error;
        // Becoming writable only says that the connect has ended. SO_ERROR tells how: it stores 0
        // for success or the errno of the failure.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      }
      break;
    }
  }
  // Restores blocking mode on success and on failure. The outcome is already held in error, so an
  // errno set by this call does not matter.
  if (!(flags & O_NONBLOCK)) (void)::fcntl(fd, F_SETFL, flags);
  return error == 0 ? 0 : Fail(error);
}

int64_t sock_send(TSocketHandle ASocket, const void* AData, int64_t ALength) {
  if (ALength < 0) return Fail(EINVAL);
  ssize_t n;
  // MSG_NOSIGNAL turns a write to a closed peer into EPIPE, which the table reports as
  // WSAECONNRESET, where SIGPIPE would by default end the process.
  do n = ::send(Fd(ASocket), AData, size_t(ALength), MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  return n >= 0 ? int64_t(n) : FailTransfer(Fd(ASocket), errno);
}

int64_t sock_send_within(TSocketHandle ASocket, const void* AData, int64_t ALength, int32_t AWaitMs) {
  if (ALength < 0) return Fail(EINVAL);
  pollfd p{Fd(ASocket), POLLOUT, 0};
  int ready;
  // A negative wait would make poll wait without end, so it is raised to 0, which only checks.
  do ready = ::poll(&p, 1, std::max(AWaitMs, 0));
  while (ready < 0 && errno == EINTR);
  if (ready < 0) return Fail(errno);
  ssize_t n;
  // Also runs when poll timed out (ready is 0): MSG_DONTWAIT then fails with EAGAIN at once, which
  // is how "no room" comes out as WSAEWOULDBLOCK.
  do n = ::send(Fd(ASocket), AData, size_t(ALength), MSG_NOSIGNAL | MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  // Uses Fail and not FailTransfer, which would turn EAGAIN on a blocking handle into
  // WSAETIMEDOUT.
  return n >= 0 ? int64_t(n) : Fail(errno);
}

int64_t sock_recv(TSocketHandle ASocket, void* AData, int64_t ALength) {
  if (ALength < 0) return Fail(EINVAL);
  ssize_t n;
  do n = ::recv(Fd(ASocket), AData, size_t(ALength), 0);
  while (n < 0 && errno == EINTR);
  // On a stream socket 0 is the peer's orderly end and not an error, so the error slot is left
  // alone.
  return n >= 0 ? int64_t(n) : FailTransfer(Fd(ASocket), errno);
}

int32_t sock_shutdown(TSocketHandle ASocket, int32_t AHow) {
  // Any value other than receive or send closes both directions.
  const int how = AHow == WS_SD_RECEIVE ? SHUT_RD : AHow == WS_SD_SEND ? SHUT_WR : SHUT_RDWR;
  return ::shutdown(Fd(ASocket), how) == 0 ? 0 : Fail(errno);
}

int32_t sock_close(TSocketHandle ASocket) {
  // close releases the descriptor even when interrupted: never retried.
  return ::close(Fd(ASocket)) == 0 || errno == EINTR ? 0 : Fail(errno);
}

int32_t sock_forceclose(TSocketHandle ASocket) {
  const int rc = ::shutdown(Fd(ASocket), SHUT_RDWR);
  // A connection the peer already ended, or a listener, still wakes its reader.
  return rc == 0 || errno == ENOTCONN ? 0 : Fail(errno);
}

uint64_t sock_pending(TSocketHandle ASocket) {
  int count = 0;
  // The error is recorded as well, but 0 is also the answer for an empty queue, so the result
  // alone does not tell the two apart.
  if (::ioctl(Fd(ASocket), FIONREAD, &count) != 0) return Fail(errno), 0;
  return uint64_t(std::max(count, 0));
}

int32_t sock_reuseaddress(TSocketHandle ASocket) {
  const int on = 1;
  return ::setsockopt(Fd(ASocket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 ? 0 : Fail(errno);
}

int32_t sock_set_timeout(TSocketHandle ASocket, int32_t ATimeout, int32_t ADefault) {
  const TSocketTimeVal t = SocketTimeVal(ATimeout, ADefault);
  // An all-zero timeval is how SO_RCVTIMEO spells "no time-out", so an infinite value clears a
  // limit set earlier.
  timeval tv{};
  if (!t.Infinite) {
    tv.tv_sec = time_t(t.Seconds);
    tv.tv_usec = suseconds_t(t.Microseconds);
  }
  return ::setsockopt(Fd(ASocket), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 ? 0 : Fail(errno);
}

int32_t sock_getnameinfo(const sockaddr* AAddress, int32_t ALength, char* AHost, int32_t AHostLength, char* AService,
                         int32_t AServiceLength, int32_t AFlags) {
  // The flag bits differ between the systems, so they are mapped one by one. On Linux 0x02 is
  // NI_NUMERICSERV, so WS_NI_NUMERICHOST passed straight through would ask for a numeric service
  // instead.
  int flags = 0;
  if (AFlags & WS_NI_NOFQDN) flags |= NI_NOFQDN;
  if (AFlags & WS_NI_NUMERICHOST) flags |= NI_NUMERICHOST;
  if (AFlags & WS_NI_NAMEREQD) flags |= NI_NAMEREQD;
  if (AFlags & WS_NI_NUMERICSERV) flags |= NI_NUMERICSERV;
  if (AFlags & WS_NI_DGRAM) flags |= NI_DGRAM;
  const int rc = ::getnameinfo(AAddress, socklen_t(ALength), AHost, socklen_t(std::max(AHostLength, 0)), AService,
                               socklen_t(std::max(AServiceLength, 0)), flags);
  if (rc == 0) return 0;
  GLastSocketError = CodeOfResolverError(rc);
  // Unlike most calls here, a failure answers the Winsock number itself and not SOCKET_ERROR, so
  // callers should test for non-zero.
  return GLastSocketError;
}

int32_t sock_localaddress(TSocketHandle ASocket, String& AAddress, int32_t& APort) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // Returns before either output is written, so a failure leaves AAddress and APort as they were.
  if (::getsockname(Fd(ASocket), reinterpret_cast<sockaddr*>(&address), &length) != 0) return Fail(errno);
  AAddress = GetIPAddress(reinterpret_cast<sockaddr*>(&address), int32_t(length));
  APort = address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  return 0;
}

int32_t sock_socketerror() { return GLastSocketError; }

void sock_seterror(int32_t ACode) { GLastSocketError = ACode; }

int32_t GSetBlocking(TSocketHandle ASocket, bool ABlocking) {
  const int fd = Fd(ASocket);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return Fail(errno);
  // Only the O_NONBLOCK bit changes and the other status flags are carried over. When the mode is
  // already right, the second fcntl is skipped.
  const int wanted = ABlocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0 ? 0 : Fail(errno);
}

// Reading SO_ERROR also clears it, so a second call normally answers 0. If the query itself fails,
// its own error is returned as the number, and the thread's last error stays untouched.
int32_t SocketSpecificError(TSocketHandle ASocket) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(Fd(ASocket), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return CodeOfErrno(errno);
  return error ? CodeOfErrno(error) : 0;
}

String SocketErrorMessage(int32_t ACode) {
  // Below the resolver's numbers, so the loop below leaves it; here it is
  // the refusal of a port outside 0..65535 (see GetSocketAddresses).
  if (ACode == WSATYPE_NOT_FOUND) return "No such service: the port is outside 0..65535";
  // The lower bound keeps numbers shared with the socket table, such as WSAEINVAL from
  // EAI_BADFLAGS, for the errno texts below.
  for (const auto& e : kResolverMap)
    if (e.Code == ACode && ACode >= WSAHOST_NOT_FOUND) return ::gai_strerror(e.Error);
  // The first row with the number wins, so row order matters: WSAEACCES gets the text of EACCES
  // and not EPERM, and WSAECONNRESET that of ECONNRESET and not EPIPE.
  for (const auto& e : kErrorMap)
    if (e.Code == ACode) return std::strerror(e.Errno);
  if (ACode == 0) return "No error";
  return "Socket error " + std::to_string(ACode);
}

int32_t TSocketTimeVal::Milliseconds() const {
  if (Infinite) return -1;
  // Microseconds round up so that a short wait does not shrink to 0: 1500 us gives (1500 + 999) /
  // 1000 = 2 ms. The cap matters for long waits: 3,000,000 s would be 3,000,000,000 ms, beyond
  // int32_t, and becomes INT32_MAX.
  return int32_t(std::min<int64_t>(Seconds * 1000 + (Microseconds + 999) / 1000, INT32_MAX));
}

TSocketTimeVal SocketTimeVal(int32_t ATimeout, int32_t ADefault) {
  // Examples: (5, 30) gives 5 s, (-1, 30) gives 30 s, while (0, 30) and (-1, 0) give 0 and so stay
  // infinite. Zero means "no limit" and does not fall back to the default.
  const int32_t seconds = ATimeout > 0 ? ATimeout : ATimeout < 0 && ADefault > 0 ? ADefault : 0;
  TSocketTimeVal t;
  if (seconds > 0) {
    t.Infinite = false;
    t.Seconds = seconds;
  }
  return t;
}

TSocketTimeVal SocketTimeValMs(int32_t AMilliseconds) {
  TSocketTimeVal t;
  // Zero and negative values leave the time infinite, so 0 does not mean a mere check. Example:
  // 1500 gives 1 s and 500000 us, which Milliseconds() turns back into 1500.
  if (AMilliseconds > 0) {
    t.Infinite = false;
    t.Seconds = AMilliseconds / 1000;
    t.Microseconds = int64_t(AMilliseconds % 1000) * 1000;
  }
  return t;
}

namespace {

// A name's lookup on a thread of its own ("Lookup"), so that the one who
// asked can give it up: the resolver may wait its time-outs for a server
// that does not answer. Whichever of the two lets go last frees it, and the
// late result with it.
struct TLookup {
  // Host and service are copied, because the asker may return and free its strings while the
  // resolver still reads them.
  TLookup(const char* AHost, const char* AService, const addrinfo& AHints)
      : Host(AHost), Service(AService), Hints(AHints) {}
  ~TLookup() {
    // Found is still set here only when nobody took the result, as after a given-up wait. LookUp
    // empties it when it hands the list to the caller.
    if (Found) ::freeaddrinfo(Found);
    if (Done >= 0) ::close(Done);
  }
  TLookup(const TLookup&) = delete;
  TLookup& operator=(const TLookup&) = delete;
  const String Host, Service;
  const addrinfo Hints;
  const int Done = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); // readable once it has ended
  // Guards Ended, Code and Found, which the lookup thread writes and the asker reads. The members
  // above are const and need no lock.
  std::mutex Mutex;
  bool Ended = false;
  int32_t Code = 0; // the resolver's failure as a Winsock number, 0 for none
  addrinfo* Found = nullptr;
};

// Starts the lookup's thread; false when none can be had.
bool StartLookup(const std::shared_ptr<TLookup>& ALookup) {
  if (ALookup->Done < 0) return false;
  try {
    // The lambda holds its own shared_ptr, so the detached thread can finish and write its result
    // after the asker has gone.
    std::thread([ALookup] {
      pthread_setname_np(pthread_self(), "Lookup");
      addrinfo* found = nullptr;
      const int rc = ::getaddrinfo(ALookup->Host.c_str(), ALookup->Service.c_str(), &ALookup->Hints, &found);
      const int32_t code = rc ? CodeOfResolverError(rc) : 0;
      {
        // The result is complete before the descriptor is signalled, so an asker woken by Done
        // finds Ended set.
        std::lock_guard guard(ALookup->Mutex);
        ALookup->Found = found;
        ALookup->Code = code;
        ALookup->Ended = true;
      }
      const uint64_t one = 1;
      (void)!::write(ALookup->Done, &one, sizeof one);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    // Not a failure of the lookup: LookUp then runs the resolver on the calling thread, where the
    // wake-up cannot interrupt it.
    return false;
  }
}

// getaddrinfo, as a Winsock number. With AWakeUp, a host that is not a
// numeric address is looked up on a thread of its own and the wait ends at
// the wake-up's signal (WSAEINTR).
int32_t LookUp(const char* AHost, const char* AService, const addrinfo& AHints, addrinfo** AFound,
               const TSocketWakeUp* AWakeUp) {
  // A null host stands for the local interfaces and has no name to look up, so it needs no thread.
  if (AWakeUp && AHost) {
    addrinfo numeric = AHints;
    // Tries the text as a numeric address first, which asks no name server and so can run here
    // without a long wait.
    numeric.ai_flags |= AI_NUMERICHOST;
    const int rc = ::getaddrinfo(AHost, AService, &numeric, AFound);
    // Only EAI_NONAME says that the text is not a numeric address. Success and other errors are
    // final and are answered directly.
    if (rc != EAI_NONAME) return rc ? CodeOfResolverError(rc) : 0;
    pollfd given{AWakeUp->Handle(), POLLIN, 0};
    if (::poll(&given, 1, 0) == 1) return WSAEINTR; // given up already: nothing to ask
    const auto lookup = std::make_shared<TLookup>(AHost, AService, AHints);
    if (StartLookup(lookup)) {
      pollfd p[2] = {{lookup->Done, POLLIN, 0}, {AWakeUp->Handle(), POLLIN, 0}};
      while (::poll(p, 2, -1) < 0 && errno == EINTR) {
      }
      // Tested before the result, so a signalled wake-up wins even if the lookup has just ended.
      // The result is then freed with the last reference to lookup.
      if (p[1].revents & POLLIN) return WSAEINTR;
      std::lock_guard guard(lookup->Mutex);
      if (!lookup->Ended) return WSASYSCALLFAILURE; // the poll failed
      *AFound = std::exchange(lookup->Found, nullptr);
      return lookup->Code;
    }
  }
  // Without a wake-up (or a thread for the lookup) it runs here.
  const int rc = ::getaddrinfo(AHost, AService, &AHints, AFound);
  return rc ? CodeOfResolverError(rc) : 0;
}

} // namespace

TSocketAddressInfo* GetSocketAddresses(const String& AHost, int32_t APort, int32_t AFamily, int32_t ASocketType,
                                       bool APassive, const TSocketWakeUp* AWakeUp) {
  const int family = NativeFamily(AFamily);
  if (family < 0) {
    GLastSocketError = WSAEAFNOSUPPORT;
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = ASocketType;
  // "*" means every interface whether or not APassive is set, while an empty host does so only
  // with it. LookUp then gets a null host, which AI_PASSIVE turns into the wildcard address.
  const bool everywhere = AHost == "*" || (AHost.empty() && APassive);
  hints.ai_flags = AI_NUMERICSERV | (everywhere ? AI_PASSIVE : 0);
  // The resolver takes a numeric service modulo 65536 (70000 would be 4464):
  // a port beyond 0..65535 is refused as an unknown service, as a negative one is.
  if (APort < 0 || APort > 65535) {
    GLastSocketError = CodeOfResolverError(EAI_SERVICE);
    return nullptr;
  }
  const String service = std::to_string(APort);
  addrinfo* found = nullptr;
  const int32_t code = LookUp(everywhere ? nullptr : AHost.c_str(), service.c_str(), hints, &found, AWakeUp);
  if (code != 0) {
    GLastSocketError = code;
    return nullptr;
  }
  TSocketAddressInfo* head = nullptr;
  // Points at the link to fill next, first head and then the last entry's Next, so the list keeps
  // the resolver's order without a special case for the first entry.
  TSocketAddressInfo** tail = &head;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    // Families without a Winsock number here, and addresses too large for Storage, are passed
    // over, so the copy below stays within its 128 bytes.
    if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(TSocketAddressInfo::Storage))
      continue;
    auto* entry = new TSocketAddressInfo;
    entry->Family = WinsockFamily(a->ai_family);
    entry->SocketType = a->ai_socktype;
    entry->Protocol = a->ai_protocol;
    entry->AddressLength = int32_t(a->ai_addrlen);
    std::memcpy(entry->Storage, a->ai_addr, a->ai_addrlen);
    *tail = entry;
    tail = &entry->Next;
  }
  ::freeaddrinfo(found);
  // The resolver succeeded but no entry was usable. Setting an error keeps a null result from
  // being paired with an older number.
  if (!head) GLastSocketError = WSANO_DATA;
  return head;
}

void FreeAddressInfo(TSocketAddressInfo* AList) {
  while (AList) {
    // Next has to be read before its entry is deleted. A null list is accepted and does nothing.
    TSocketAddressInfo* next = AList->Next;
    delete AList;
    AList = next;
  }
}

String GetIPAddress(const sockaddr* AAddress, int32_t ALength) {
  char host[NI_MAXHOST];
  if (!AAddress || ::getnameinfo(AAddress, socklen_t(ALength), host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
    return {};
  return host;
}

// Non-blocking, so Reset on a wake-up that was not signalled returns at once instead of waiting
// for a signal.
TSocketWakeUp::TSocketWakeUp() : FHandle(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (FHandle < 0) throw ESocketError("Cannot make a wake-up descriptor: " + String(std::strerror(errno)));
}

// Waiters poll the raw descriptor, so the object must outlive each wait that was given it.
TSocketWakeUp::~TSocketWakeUp() { ::close(FHandle); }

// Adds 1 to the eventfd's counter. Waiting does not consume it, so the descriptor stays readable
// and later waits also end at once until Reset.
void TSocketWakeUp::Signal() {
  const uint64_t one = 1;
  (void)!::write(FHandle, &one, sizeof one);
}

// A single read takes the whole counter back to 0, so one Reset undoes several signals.
void TSocketWakeUp::Reset() {
  uint64_t count;
  (void)!::read(FHandle, &count, sizeof count);
}

int32_t sock_wait(const TSocketHandle* AHandles, bool* AReady, int32_t ACount, const TSocketWakeUp* AWakeUp,
                  const TSocketTimeVal& ATimeout, bool* AWoken) {
  // The wake-up takes the last slot, after the handles, so index i means the same in AHandles, fds
  // and AReady. A negative ACount is treated as no handles.
  std::vector<pollfd> fds(size_t(std::max(ACount, 0)) + (AWakeUp ? 1 : 0));
  for (int32_t i = 0; i < ACount; ++i) fds[size_t(i)] = {Fd(AHandles[i]), POLLIN, 0};
  if (AWakeUp) fds.back() = {AWakeUp->Handle(), POLLIN, 0};
  int rc;
  do rc = ::poll(fds.data(), nfds_t(fds.size()), ATimeout.Milliseconds());
  while (rc < 0 && errno == EINTR);
  if (rc < 0) return Fail(errno);
  int32_t ready = 0;
  for (int32_t i = 0; i < ACount; ++i) {
    // Any event counts, not just POLLIN: poll also reports errors and hang-ups unasked, and the
    // caller learns of them from its next read.
    const bool r = fds[size_t(i)].revents != 0;
    if (AReady) AReady[i] = r;
    ready += r;
  }
  // The && keeps back() from being read without a wake-up, when the last slot would be a socket or
  // the vector empty. Handles and wake-up can both be ready, so AWoken may be true with a result
  // above 0.
  if (AWoken) *AWoken = AWakeUp && fds.back().revents != 0;
  return ready;
}

} // namespace Korvane
