#include "Korvane.Socket.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <climits>

namespace Korvane {

namespace {

// OpenSSL's socket writes (a record, an alert, close_notify) go out without
// MSG_NOSIGNAL, so a peer that has gone would end the program with SIGPIPE:
// while one runs, this thread holds SIGPIPE back and takes away one it raised.
class TNoSigPipe {
public:
  TNoSigPipe() {
    sigemptyset(&FPipe);
    sigaddset(&FPipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    FWasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &FPipe, &FOld);
  }
  ~TNoSigPipe() {
    if (!FWasPending) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        const timespec none{0, 0};
        sigtimedwait(&FPipe, nullptr, &none);
      }
    }
    pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
  }
  TNoSigPipe(const TNoSigPipe&) = delete;
  TNoSigPipe& operator=(const TNoSigPipe&) = delete;

private:
  sigset_t FPipe, FOld;
  bool FWasPending = false;
};

} // namespace

KV_CLASS_IMPL(TClientSocket)

TClientSocket::TClientSocket(const Ref<IProcessingThread>& AProcessingThread) : TBase(AProcessingThread) {
  FBlockMode = Blocking;
}

std::vector<TSocketBonding> TClientSocket::GetBondings() {
  std::lock_guard guard(FBondingsMutex);
  return FBondings;
}

void TClientSocket::AddBonding(const TSocketBonding& ABonding) {
  std::lock_guard guard(FBondingsMutex);
  FBondings.push_back(ABonding);
}

void TClientSocket::ClearBondings() {
  std::lock_guard guard(FBondingsMutex);
  FBondings.clear();
}

TSocketHandle TClientSocket::Connect(const TSocketAddressInfo& AAddress, const std::vector<TSocketBonding>& ABondings) {
  const TSocketHandle handle = sock_socket(AAddress.Family, AAddress.SocketType, AAddress.Protocol);
  if (handle == INVALID_SOCKET) return INVALID_SOCKET;
  bool bound = ABondings.empty();
  for (const TSocketBonding& b : ABondings) {
    if (bound) break;
    for (int64_t port = b.Port; !bound && port <= int64_t(b.Port) + std::max(b.PortRange, 0) && port <= 65535; ++port) {
      TSocketAddressInfo* local = GetSocketAddresses(b.IP, int32_t(port), AAddress.Family, AAddress.SocketType, true);
      for (TSocketAddressInfo* l = local; l && !bound; l = l->Next)
        bound = sock_bind(handle, l->Address(), l->AddressLength) == 0;
      FreeAddressInfo(local);
    }
  }
  // Timeout (seconds) bounds each address's connect; without one the
  // system's limit (about two minutes) held the opening thread, the IDE's too.
  const int32_t timeout = GetTimeout();
  if (!bound || FOpenAbort.Aborted ||
      sock_connect_within(handle, AAddress.Address(), AAddress.AddressLength,
                          SocketTimeVal(timeout > 0 ? timeout : kConnectTimeoutS, 0), &FOpenAbort.WakeUp) != 0) {
    const int32_t code = sock_socketerror(); // the bind's or the connect's, kept over the close
    sock_close(handle);
    if (code) sock_seterror(code);
    return INVALID_SOCKET;
  }
  return handle;
}

void TClientSocket::IntOpen() {
  // A second link would replace the first one's handle and receive thread,
  // and the release of that thread waits for it to leave its receive.
  std::lock_guard open(FOpenMutex);
  if (GetActive()) return;
  std::vector<TSocketBonding> bondings;
  {
    std::lock_guard guard(FBondingsMutex);
    bondings.swap(FBondings);
  }
  // A stop gives up the lookup too (a name server that does not answer is
  // waited for its time-outs, 5 s a try).
  TSocketAddressInfo* list =
      GetSocketAddresses(GetHost(), GetPort(), GetFamily(), GetSocketType(), false, &FOpenAbort.WakeUp);
  TSocketHandle handle = INVALID_SOCKET;
  int32_t code = sock_socketerror();
  for (TSocketAddressInfo* a = list; a && handle == INVALID_SOCKET && !FOpenAbort.Aborted; a = a->Next) {
    if (a->Family != WS_AF_INET && a->Family != WS_AF_INET6) continue;
    handle = Connect(*a, bondings);
    if (handle == INVALID_SOCKET) code = sock_socketerror();
    else SetIPAddress(Korvane::GetIPAddress(a->Address(), a->AddressLength));
  }
  FreeAddressInfo(list);
  // Given up (a stop elsewhere): no link, and nothing to report.
  if (FOpenAbort.Aborted) {
    if (handle != INVALID_SOCKET) sock_close(handle);
    return;
  }
  if (handle == INVALID_SOCKET) {
    if (!GetOnError()) throw ESocketError("Could not connect to server: " + SocketErrorMessage(code));
    DoError("connect", code);
    return;
  }
  if (GetUseTLS()) {
    const String reason = StartTLS(handle);
    if (!reason.empty()) {
      sock_close(handle);
      EndTLS();
      if (FOpenAbort.Aborted) return;
      if (!GetOnError()) throw ESocketError("Could not connect to server: TLS: " + reason);
      DoError("TLS: " + reason, WSAECONNABORTED);
      return;
    }
  }
  std::lock_guard link(FLinkMutex);
  const uint64_t opened = ++FLink;
  SetSocket(handle);
  // An OnOpen handler may have closed the link (and its handle) already: a
  // receive thread would spin on the closed socket until the next open. One
  // that opened again has started the new link's receive thread itself: a
  // second one read the same link, and the release of the first under the
  // thread lock waited for it while it waited for that lock.
  if (!GetActive() || FLink.load() != opened) return;
  // The TLS session waits for the handle itself (poll), never inside OpenSSL.
  if (GetUseTLS()) GSetBlocking(handle, false);
  StartListening();
}

void TClientSocket::AbortOpen() { FOpenAbort.Abort(); }

void TClientSocket::ResumeOpens() { FOpenAbort.Resume(); }

void TClientSocket::SetTLS(bool AUse, const String& ACAFile) {
  std::lock_guard guard(FTLSMutex);
  FUseTLS = AUse;
  FCAFile = ACAFile;
}

bool TClientSocket::GetUseTLS() {
  std::lock_guard guard(FTLSMutex);
  return FUseTLS;
}

namespace {
String TLSErrorText() {
  const unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (!e) return "handshake failed";
  char text[256];
  ERR_error_string_n(e, text, sizeof text);
  return text;
}

// Waits up to 100 ms for the handle to become readable or writable.
void WaitHandle(TSocketHandle AHandle, bool AWrite) {
  pollfd p{int(AHandle), short(AWrite ? POLLOUT : POLLIN), 0};
  ::poll(&p, 1, 100);
}
} // namespace

String TClientSocket::StartTLS(TSocketHandle AHandle) {
  std::lock_guard guard(FTLSMutex);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) return TLSErrorText();
  FTLSContext = ctx;
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  const int loaded = FCAFile.empty() ? SSL_CTX_set_default_verify_paths(ctx)
                                     : SSL_CTX_load_verify_locations(ctx, FCAFile.c_str(), nullptr);
  if (loaded != 1) return "cannot read the certificates of " + (FCAFile.empty() ? String("the system") : FCAFile);
  SSL* ssl = SSL_new(ctx);
  if (!ssl) return TLSErrorText();
  FTLS = ssl;
  const String host = GetHost();
  in6_addr numeric{};
  const bool isAddress = ::inet_pton(AF_INET, host.c_str(), &numeric) == 1 || ::inet_pton(AF_INET6, host.c_str(), &numeric) == 1;
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  if (isAddress) {
    X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, host.c_str());
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
  }
  SSL_set_fd(ssl, int(AHandle));
  // The handshake waits on the handle, never inside OpenSSL, so a peer that
  // accepts and then says nothing cannot hold the open (and the TLS lock).
  GSetBlocking(AHandle, false);
  const int32_t timeout = GetTimeout();
  // Timeout is in seconds, as for the receive time-out it also sets.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout > 0 ? timeout : 30);
  for (;;) {
    int rc = 0;
    {
      TNoSigPipe noPipe;
      rc = SSL_connect(ssl);
    }
    if (rc == 1) return String();
    const int error = SSL_get_error(ssl, rc);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) break;
    if (FOpenAbort.Aborted) {
      ERR_clear_error();
      return "given up";
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      ERR_clear_error();
      return "handshake timed out";
    }
    WaitHandle(AHandle, error == SSL_ERROR_WANT_WRITE);
  }
  const long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) {
    ERR_clear_error();
    return X509_verify_cert_error_string(verify);
  }
  return TLSErrorText();
}

// A plain link never touches OpenSSL: its error queue is per thread and made
// on first use, so a clear here would leave one on every closing thread.
void TClientSocket::EndTLS() {
  std::lock_guard guard(FTLSMutex);
  if (!FTLS && !FTLSContext) return;
  if (FTLS) SSL_free(static_cast<SSL*>(FTLS));
  if (FTLSContext) SSL_CTX_free(static_cast<SSL_CTX*>(FTLSContext));
  FTLS = nullptr;
  FTLSContext = nullptr;
  ERR_clear_error();
}

void TClientSocket::SetBlockMode(TSocketBlockMode AValue) {
  bool tls = false;
  {
    std::lock_guard guard(FTLSMutex);
    tls = FTLS != nullptr;
  }
  // A blocking handle would hold the receive thread inside the session, and
  // with it the session's lock, which senders and the close need.
  if (tls) Set(FBlockMode, AValue);
  else TBase::SetBlockMode(AValue);
}

void TClientSocket::SendCloseNotify() {
  std::lock_guard guard(FTLSMutex);
  auto* ssl = static_cast<SSL*>(FTLS);
  if (!ssl || (SSL_get_shutdown(ssl) & SSL_SENT_SHUTDOWN)) return;
  TNoSigPipe noPipe;
  SSL_shutdown(ssl); // never waits: the handle is non-blocking
  ERR_clear_error();
}

// The stop shuts the handle down: the listen thread is told to end first (so
// the peer's answer is no close of the server's), then close_notify goes out
// while the link still takes it.
void TClientSocket::StopListening() {
  TakeListenThread(true);
  SendCloseNotify();
  TBase::StopListening();
}

void TClientSocket::DoCloseSocket() {
  SendCloseNotify(); // a close without a listen thread
  TBase::DoCloseSocket();
  EndTLS();
}

void TClientSocket::Send(const String& AText) {
  if (!AText.empty()) Send(AText.data(), int64_t(AText.size()));
}

void TClientSocket::Send(const void* AData, int64_t ABufLen) {
  bool tls = false;
  {
    std::lock_guard guard(FTLSMutex);
    tls = FTLS != nullptr;
  }
  if (!tls) {
    TBase::Send(AData, ABufLen);
    return;
  }
  // The send keeps to the link and session it began on: the handle's use
  // holds the close until it ends, and a session that is no longer the
  // socket's (a close, a new open) ends it.
  // A peer that takes nothing for kSendStallMs ends the send and the link,
  // as a plain link's send does.
  const auto* p = static_cast<const uint8_t*>(AData);
  int64_t sent = 0;
  bool failed = false, stalled = false;
  {
    THandleUse use(*this);
    auto moved = std::chrono::steady_clock::now();
    void* session = nullptr;
    {
      std::lock_guard guard(FTLSMutex);
      session = FTLS;
    }
    while (sent < ABufLen) {
      int n = 0, error = SSL_ERROR_SSL;
      {
        std::lock_guard guard(FTLSMutex);
        if (!session || FTLS != session || use.Handle() == INVALID_SOCKET) {
          failed = true;
          break;
        }
        auto* ssl = static_cast<SSL*>(session);
        {
          TNoSigPipe noPipe;
          n = SSL_write(ssl, p + sent, int(std::min<int64_t>(ABufLen - sent, INT_MAX)));
        }
        error = n > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl, n);
        if (n <= 0 && error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) ERR_clear_error();
      }
      if (n > 0) {
        sent += n;
        moved = std::chrono::steady_clock::now();
      } else if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) {
        if (std::chrono::steady_clock::now() - moved >= std::chrono::milliseconds(kSendStallMs)) {
          stalled = true;
          sock_shutdown(use.Handle(), WS_SD_BOTH);
          break;
        }
        WaitHandle(use.Handle(), error == SSL_ERROR_WANT_WRITE);
      } else {
        failed = true;
        break;
      }
    }
  }
  if (failed || stalled) DoError("send", stalled ? WSAETIMEDOUT : WSAECONNRESET);
  if (sent > 0 || ABufLen == 0) DoSend(AData, sent);
}


// The link ended: the close runs on the processing thread, and only while
// the socket still holds that link (a new open meanwhile keeps its own; the
// check and the close hold the link lock, so an open cannot begin its link
// between them).
void TClientSocket::CloseLater() {
  TakeListenThread(true);
  Ref<IBasicSocket<Ref<IInterface>>> self(static_cast<IBasicSocket<Ref<IInterface>>*>(this));
  const uint64_t link = FLink.load();
  FProcessingThread->Process([self, link] {
    auto* socket = static_cast<TClientSocket*>(self->GetInstance());
    std::lock_guard guard(socket->FLinkMutex);
    if (socket->FLink.load() == link) self->Close();
  });
}

void TClientSocket::Listen(int32_t) {
  int64_t n = 0;
  bool tls = false;
  {
    std::lock_guard guard(FTLSMutex);
    if (auto* ssl = static_cast<SSL*>(FTLS)) {
      tls = true;
      int r = 0;
      {
        TNoSigPipe noPipe; // a read can answer the peer (an alert, a key update)
        r = SSL_read(ssl, FBuffer.data(), int(FBuffer.size()));
      }
      const int error = r > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl, r);
      if (r > 0) {
        n = r;
      } else if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
        n = -2; // nothing yet
      } else {
        ERR_clear_error();
        n = error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
      }
    }
  }
  if (tls && n == -2) {
    WaitHandle(Handle(), false);
    return;
  }
  if (tls && n > 0) {
    DoReceive(FBuffer.data(), n);
    return;
  }
  if (tls) {
    if (!StillListening()) return;
    if (n < 0) DoError("recv", WSAECONNRESET);
    CloseLater();
    return;
  }
  n = sock_recv(Handle(), FBuffer.data(), int64_t(FBuffer.size()));
  if (n > 0) {
    DoReceive(FBuffer.data(), n);
    return;
  }
  // Stopped: the shutdown of a stop ends the receive too.
  if (!StillListening()) return;
  const int32_t code = n < 0 ? GetErrorCode() : 0;
  if (n < 0 && code == WSAETIMEDOUT) return;
  // A link made non-blocking: wait for input instead of ending the link.
  if (n < 0 && code == WSAEWOULDBLOCK) {
    WaitHandle(Handle(), false);
    return;
  }
  if (n < 0) DoError("recv", code);
  // The server closed (or the link failed): the close runs on the processing thread.
  CloseLater();
}

} // namespace Korvane
