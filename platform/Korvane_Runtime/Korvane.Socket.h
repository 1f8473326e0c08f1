// Korvane.Socket: the socket objects the communication components stand on,
// generic over T, the session a user attaches to each socket (an interface
// reference). Built on Korvane.SocketAPI.
//
// - TBasicSocket<T>: one handle. Property writes take the socket's lock;
//   SetActive(True) opens (IntOpen), False closes; SetSocket applies the
//   block mode and receive time-out to a new handle, clears the buffers and
//   reports OnOpen. Send loops until every byte is out or a real error
//   (without room it waits and sends the rest; a peer that takes nothing
//   for kSendStallMs, 10 s, ends it with WSAETIMEDOUT and shuts the link
//   down, which then closes as a peer's close), and OnSend reports the
//   count sent; lengths are 64-bit throughout. Text is sent as its UTF-8
//   bytes; an empty text sends nothing.
// - Errors go to OnError (code, operation text: "GSetBlocking", "set_timeout",
//   "recv", "forceclose", "sock_shutdown", "sock_socket", "sock_bind",
//   "sock_listen", "select", "Listen", "AcceptClient", "Accepting connection
//   exception", "ConnectionSocket.Listen"); without a handler they are
//   dropped. 10038 (not a socket) is not reported while closing; a
//   connection's receive time-out (10060) is no error.
// - TServerSocket<T> binds one listener per address of Host (empty: every
//   interface, "*" likewise) and Port, each with SO_REUSEADDR, and reports
//   "Listening on port %d" for each that listens. One "ListenThread" waits
//   on all listeners and a wake-up descriptor (poll), accepts, announces the
//   connection (OnClientConnect) and starts its own "ListenThread", which
//   delivers each received block (at most 65,537 bytes) through OnReceive in
//   order (a handler that raises on a listen thread, here or in
//   OnClientConnect, is reported through ReportException and the thread
//   goes on); a receive error other than its time-out is reported and ends
//   that thread (a connection made non-blocking waits for input instead).
//   A peer's close, and a connection whose receive so failed (a reset), is
//   handed to the server's "Socket.ProcessingThread": OnClientDisconnect,
//   removal from the clients, OnClose. With no address,
//   the server stays inactive and, without an OnError handler, raises
//   ESocketError "Could not connect to server: %s". A host that is a name is
//   looked up so that AbortOpen (from another thread) gives the lookup up:
//   the open then ends at once, inactive and unreported, as do later ones
//   until ResumeOpens.
// - An accept filter (SetAcceptFilter) may refuse a peer: its handle is
//   closed at once, before any connection object or event, and the refusal
//   goes to OnError with 10061 (connection refused).
// - Stopping: StopListening ends the wait by the wake-up (listeners) or a
//   shutdown of the handle (connections), joins the thread, and only then
//   closes the handle, so a descriptor is never reused under its reader.
//   The server's StopListening force-closes every connection (OnClose, then
//   OnClientDisconnect) and empties both lists. A connection closes once; a
//   second close waits while one under way on another thread reports to the
//   server (OnClientDisconnect), so a stop returns with none still reaching
//   the server.
// - A close takes the handle out and shuts it down, then waits until no
//   send or other call still uses it before OnClose and the close. A send
//   keeps to the link it began on: one cut short by a close ends there
//   (reported as a send error) and sends none of its rest on a link opened
//   afterwards.
// - Callbacks run without the socket's lock held, on the thread that raises
//   them; an accepted socket copies the server's OnClose, OnOpen, OnError,
//   OnSend and OnReceive when it is made (later changes on the server do not
//   reach it). An accepted socket's reference to its server is weak: the
//   server's lists hold the sockets, and the server's destruction stops them.
// - A handler may close its own socket (on the listen thread): the socket is
//   then held by the processing thread until that listen thread has ended,
//   so a handler's release of the last reference never frees it under the
//   thread's step. A server's OnClientDisconnect may release the server's
//   last reference: the server is held until the report has ended.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Korvane.SocketAPI.h"
#include "Korvane.Threads.h"
#include "Korvane.Types.h"

namespace Korvane {

enum TSocketBlockMode : uint8_t { Blocking = 0, NonBlocking = 1, ThreadBlocking = 2 };

template <class T> struct IBasicSocket;

using TSocketErrorEvent = TProc<int32_t, const String&>;
using TSocketDataEvent = TProc<const void*, int64_t&>;
template <class T> using TSocketConnectEvent = TProc<const Ref<IBasicSocket<T>>&>;
using TSocketStatusEvent = TProc<const String&>;
// Asked at accept with the peer's numeric address and the number of
// connections held; a non-empty ARefusal refuses the connection.
using TSocketAcceptFilter = TProc<const String& /*APeer*/, size_t /*AConnections*/, String& /*ARefusal*/>;

// The receive and send buffers of the buffered-stream counters.
struct TSocketBuffer {
  std::vector<uint8_t> Data;
  int64_t Position = 0;
  int64_t Size() const { return int64_t(Data.size()); }
};

template <class T> struct IBasicSocket : IInterface {
  KV_GUID(IBasicSocket, "{131C7166-55D7-4C34-852C-55246609C9EE}")
  virtual TObject* GetInstance() = 0;
  virtual bool GetActive() = 0;
  virtual void SetActive(bool AValue) = 0;
  virtual void Send(const void* AData, int64_t ABufLen) = 0;
  virtual void Send(const String& AText) = 0;
  virtual String GetIPAddress() = 0;
  virtual void SetIPAddress(const String& AValue) = 0;
  virtual TSocketBlockMode GetBlockMode() = 0;
  virtual void SetBlockMode(TSocketBlockMode AValue) = 0;
  virtual int16_t GetFamily() = 0;
  virtual void SetFamily(int16_t AValue) = 0;
  virtual int16_t GetProtocol() = 0;
  virtual void SetProtocol(int16_t AValue) = 0;
  virtual void SetSocket(TSocketHandle AValue) = 0;
  virtual int16_t GetSocketType() = 0;
  virtual void SetSocketType(int16_t AValue) = 0;
  virtual int64_t GetBytesReceived() = 0;
  virtual int64_t GetBytesSent() = 0;
  virtual int64_t GetBytesTotal() = 0;
  virtual int64_t GetBytesToSend() = 0;
  virtual int64_t GetReadBufferSize() = 0;
  virtual bool GetPending() = 0;
  virtual int32_t GetTimeout() = 0;
  virtual void SetTimeout(int32_t AValue) = 0;
  virtual TSocketErrorEvent GetOnError() = 0;
  virtual void SetOnError(const TSocketErrorEvent& AValue) = 0;
  virtual TSocketDataEvent GetOnReceive() = 0;
  virtual void SetOnReceive(const TSocketDataEvent& AValue) = 0;
  virtual TSocketDataEvent GetOnSend() = 0;
  virtual void SetOnSend(const TSocketDataEvent& AValue) = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void ClearBuffers() = 0;
  virtual void Listen(int32_t ATimeout) = 0;
  virtual int64_t ErrorCheck(int64_t AResult, const String& AOperation) = 0;
  virtual int64_t BytesPending() = 0;
  virtual int64_t ReceiveBuf(std::vector<uint8_t>& ABuffer, uint32_t ABufLen, int32_t AFlags) = 0;
  virtual T GetSession() = 0;
  virtual void SetSession(const T& AValue) = 0;
  virtual TSocketConnectEvent<T> GetOnOpen() = 0;
  virtual void SetOnOpen(const TSocketConnectEvent<T>& AValue) = 0;
  virtual TSocketConnectEvent<T> GetOnClose() = 0;
  virtual void SetOnClose(const TSocketConnectEvent<T>& AValue) = 0;
};

template <class T> struct ISocket : IBasicSocket<T> {
  KV_GUID(ISocket, "{51AB3444-991B-40E3-A23A-46D199204B09}")
  virtual String GetHost() = 0;
  virtual void SetHost(const String& AValue) = 0;
  virtual int32_t GetPort() = 0;
  virtual void SetPortProp(int32_t AValue) = 0;
  virtual TSocketHandle GetHandle() = 0;
};

template <class T> struct IAcceptSocket : IBasicSocket<T> {
  KV_GUID(IAcceptSocket, "{F5EB30B6-F59F-4CD4-AB2E-F37305E40AE3}")
};

template <class T> struct IConnectionSocket : IAcceptSocket<T> {
  KV_GUID(IConnectionSocket, "{F07692CD-2217-4DBF-920C-C0E064577DB5}")
};

template <class T> using TConnectionSockets = std::vector<Ref<IConnectionSocket<T>>>;

template <class T> struct IServerSocket : ISocket<T> {
  KV_GUID(IServerSocket, "{6AEFBB4C-823C-4C53-A5C4-CDDAF9C91FD2}")
  virtual int32_t GetBacklogSize() = 0;
  virtual void SetBacklogSize(int32_t AValue) = 0;
  // A snapshot of the connections; SetClients replaces the list.
  virtual TConnectionSockets<T> GetClients() = 0;
  virtual void SetClients(const TConnectionSockets<T>& AValue) = 0;
  virtual TSocketConnectEvent<T> GetOnClientConnect() = 0;
  virtual void SetOnClientConnect(const TSocketConnectEvent<T>& AValue) = 0;
  virtual TSocketStatusEvent GetOnStatus() = 0;
  virtual void SetOnStatus(const TSocketStatusEvent& AValue) = 0;
  virtual TSocketConnectEvent<T> GetOnClientDisconnect() = 0;
  virtual void SetOnClientDisconnect(const TSocketConnectEvent<T>& AValue) = 0;
};

// ---------------------------------------------------------------------------
// The basic socket

// TIntf: the interface the final class answers (IBasicSocket<T> or one derived
// from it), so that each class has one path to IBasicSocket<T>.
template <class T, class TIntf = IBasicSocket<T>>
class TBasicSocketOf : public TLockInterfacedObject, public TIntf {
  KV_CLASS_INLINE(TBasicSocketOf, TLockInterfacedObject, IBasicSocket<T>)
public:
  explicit TBasicSocketOf(const Ref<IProcessingThread>& AProcessingThread = nullptr)
      : FProcessingThread(AProcessingThread) {
    if (!FProcessingThread)
      FProcessingThread = Ref<IProcessingThread>(static_cast<IProcessingThread*>(TProcessingThread::Create("Socket.ProcessingThread")));
  }
  void BeforeDestruction() override {
    Close();
    FProcessingThread = nullptr;
    inherited::BeforeDestruction();
  }

  TObject* GetInstance() override { return this; }
  bool GetActive() override { return Get(FActive); }
  void SetActive(bool AValue) override {
    if (AValue == GetActive()) return;
    if (AValue) IntOpen();
    else Close();
  }
  void Send(const void* AData, int64_t ABufLen) override { DoSendAll(AData, ABufLen); }
  void Send(const String& AText) override {
    if (!AText.empty()) DoSendAll(AText.data(), int64_t(AText.size()));
  }
  // One step of a send shared with other links: waits up to AWaitMs for
  // room, then sends what fits without waiting. The count sent (0 when no
  // room came; OnSend reports a count above 0), or -1 after a real error,
  // reported as Send's are.
  int64_t SendSome(const void* AData, int64_t ABufLen, int32_t AWaitMs) {
    int64_t n = 0;
    int32_t code = 0;
    {
      THandleUse use(*this);
      n = sock_send_within(use.Handle(), AData, ABufLen, AWaitMs);
      if (n < 0) code = ErrorCodeOf(use.Handle());
    }
    if (n > 0) DoSend(AData, n);
    if (n >= 0 || code == WSAEWOULDBLOCK) return std::max<int64_t>(n, 0);
    DoError("send", code);
    return -1;
  }
  String GetIPAddress() override { return Get(FIPAddress); }
  void SetIPAddress(const String& AValue) override { Set(FIPAddress, AValue); }
  TSocketBlockMode GetBlockMode() override { return Get(FBlockMode); }
  void SetBlockMode(TSocketBlockMode AValue) override {
    if (!Set(FBlockMode, AValue)) return;
    int32_t rc = 0;
    {
      THandleUse use(*this);
      if (use.Handle() != INVALID_SOCKET) rc = GSetBlocking(use.Handle(), AValue != NonBlocking);
    }
    ErrorCheck(rc, "GSetBlocking"); // once the use has ended: a handler may close
  }
  int16_t GetFamily() override { return Get(FFamily); }
  void SetFamily(int16_t AValue) override { Set(FFamily, AValue); }
  int16_t GetProtocol() override { return Get(FProtocol); }
  void SetProtocol(int16_t AValue) override { Set(FProtocol, AValue); }
  void SetSocket(TSocketHandle AValue) override {
    if (!Set(FSocket, AValue)) return;
    Store(FActive, AValue != INVALID_SOCKET);
    if (AValue == INVALID_SOCKET) return;
    BlockSock(AValue);
    SetSocketTimeout(AValue);
    ClearBuffers();
    DoOpenSocket();
  }
  int16_t GetSocketType() override { return Get(FSocketType); }
  void SetSocketType(int16_t AValue) override { Set(FSocketType, AValue); }
  int64_t GetBytesReceived() override { return Read([&] { return FReader.Size() - FReader.Position; }); }
  int64_t GetBytesSent() override { return Read([&] { return FWriter.Position; }); }
  int64_t GetBytesTotal() override { return Read([&] { return FWriter.Size(); }); }
  int64_t GetBytesToSend() override { return Read([&] { return FWriter.Size() - FWriter.Position; }); }
  int64_t GetReadBufferSize() override { return Read([&] { return FReader.Size(); }); }
  bool GetPending() override { return Read([&] { return FWriter.Size() > 0 && FWriter.Position < FWriter.Size(); }); }
  int32_t GetTimeout() override { return Get(FTimeout); }
  void SetTimeout(int32_t AValue) override { Set(FTimeout, AValue); }
  TSocketErrorEvent GetOnError() override { return Get(FOnError); }
  void SetOnError(const TSocketErrorEvent& AValue) override { Store(FOnError, AValue); }
  TSocketDataEvent GetOnReceive() override { return Get(FOnReceive); }
  void SetOnReceive(const TSocketDataEvent& AValue) override { Store(FOnReceive, AValue); }
  TSocketDataEvent GetOnSend() override { return Get(FOnSend); }
  void SetOnSend(const TSocketDataEvent& AValue) override { Store(FOnSend, AValue); }
  void Open() override {
    if (!GetActive()) IntOpen();
  }
  void Close() override {
    FClosing = true;
    try {
      if (StillListening()) StopListening();
      if (Ref<IThread> thread = TakeListenThread()) JoinAndRelease(thread);
      ShutdownHandle(false);
      if (GetActive()) DoCloseSocket();
      this->FLock->GetAccess()->ExecuteWrite([this] { ClearBuffersUnlocked(); });
    } catch (...) {
      FClosing = false;
      throw;
    }
    FClosing = false;
  }
  void ClearBuffers() override { this->FLock->GetAccess()->ExecuteWrite([this] { ClearBuffersUnlocked(); }); }
  void Listen(int32_t) override { TakeListenThread(); }
  int64_t ErrorCheck(int64_t AResult, const String& AOperation) override {
    if (AResult == SOCKET_ERROR) DoError(AOperation, -1);
    return AResult;
  }
  int64_t BytesPending() override {
    THandleUse use(*this);
    return GetActive() && use.Handle() != INVALID_SOCKET ? int64_t(sock_pending(use.Handle())) : 0;
  }
  int64_t ReceiveBuf(std::vector<uint8_t>& ABuffer, uint32_t ABufLen, int32_t) override {
    if (ABuffer.size() != ABufLen) ABuffer.resize(ABufLen);
    int64_t n = 0;
    int32_t code = 0;
    {
      THandleUse use(*this);
      n = sock_recv(use.Handle(), ABuffer.data(), ABufLen);
      if (n < 0) code = ErrorCodeOf(use.Handle());
    }
    if (n < 0) {
      DoError("recv", code);
      ABuffer.clear();
    } else {
      ABuffer.resize(size_t(n));
      DoReceive(ABuffer.data(), n);
    }
    return n;
  }
  T GetSession() override { return Get(FSession); }
  void SetSession(const T& AValue) override { Store(FSession, AValue); }
  TSocketConnectEvent<T> GetOnOpen() override { return Get(FOnOpen); }
  void SetOnOpen(const TSocketConnectEvent<T>& AValue) override { Store(FOnOpen, AValue); }
  TSocketConnectEvent<T> GetOnClose() override { return Get(FOnClose); }
  void SetOnClose(const TSocketConnectEvent<T>& AValue) override { Store(FOnClose, AValue); }

  // The Winsock-style error of the handle: its pending error, else the last
  // one of this thread (also without a handle, as for a server's failed bind).
  int32_t GetErrorCode() {
    THandleUse use(*this);
    return ErrorCodeOf(use.Handle());
  }
  static int32_t ErrorCodeOf(TSocketHandle AHandle) {
    if (AHandle == INVALID_SOCKET) return sock_socketerror();
    const int32_t specific = SocketSpecificError(AHandle);
    return specific ? specific : sock_socketerror();
  }
  // The socket's handle held for a call or a whole send: a close takes the
  // handle out of the socket and shuts it down (which ends such a call),
  // then waits for every use to end before it closes it. So a call never
  // reaches a descriptor that another open has been given meanwhile, and a
  // send cut short never goes on on the socket's next link. INVALID_SOCKET
  // when the socket has none. Report errors only once the use has ended (a
  // handler may close the socket).
  class THandleUse {
  public:
    explicit THandleUse(TBasicSocketOf& AOwner) : FOwner(AOwner) {
      Ref<ILockSection> section = AOwner.FLock->GetAccess()->ReadLock();
      FHandle = AOwner.FSocket;
      if (FHandle != INVALID_SOCKET) AOwner.FHandleUsers.fetch_add(1);
    }
    ~THandleUse() {
      if (FHandle == INVALID_SOCKET || FOwner.FHandleUsers.fetch_sub(1) != 1) return;
      std::lock_guard guard(FOwner.FUseMutex);
      FOwner.FUseEnded.notify_all();
    }
    THandleUse(const THandleUse&) = delete;
    THandleUse& operator=(const THandleUse&) = delete;
    TSocketHandle Handle() const noexcept { return FHandle; }

  private:
    TBasicSocketOf& FOwner;
    TSocketHandle FHandle = INVALID_SOCKET;
  };
  TSocketHandle Handle() { return Get(FSocket); }
  const Ref<IProcessingThread>& ProcessingThread() const { return FProcessingThread; }
  // Whether a listen thread runs.
  bool HasListenThread() {
    std::lock_guard guard(FThreadMutex);
    return bool(FSocketThread);
  }

  virtual bool StillListening() {
    std::lock_guard guard(FThreadMutex);
    return GetActive() && FSocketThread && !FSocketThread->IsTerminated();
  }
  virtual void DoSend(const void* AData, int64_t ABufLen) {
    if (TSocketDataEvent e = GetOnSend()) e(AData, ABufLen);
  }
  virtual void DoError(const String& AMessage, int32_t AError) {
    TSocketErrorEvent e = GetOnError();
    if (!e) return;
    if (AError == -1) AError = GetErrorCode();
    if (AError == WSAENOTSOCK && FClosing) return;
    e(AError, AMessage);
  }
  virtual void DoReceive(const void* AData, int64_t ABufLen) {
    if (TSocketDataEvent e = GetOnReceive()) e(AData, ABufLen);
  }
  virtual void DoOpenSocket() {
    if (!GetActive()) return;
    if (TSocketConnectEvent<T> e = GetOnOpen()) e(Ref<IBasicSocket<T>>(static_cast<IBasicSocket<T>*>(this)));
  }
  // The handle is taken out of the socket (once, whichever thread comes
  // first) and shut down; once no call or send uses it any more, OnClose is
  // reported for it and it is closed.
  virtual void DoCloseSocket() {
    TSocketHandle handle = INVALID_SOCKET;
    this->FLock->GetAccess()->ExecuteWrite([&] {
      handle = FSocket;
      FSocket = INVALID_SOCKET;
      FActive = false;
    });
    if (handle == INVALID_SOCKET) return;
    const int32_t error = sock_socketerror();
    sock_forceclose(handle); // a listener, or a link already ended, has nothing to shut
    sock_seterror(error);
    {
      std::unique_lock guard(FUseMutex);
      FUseEnded.wait(guard, [this] { return FHandleUsers.load() == 0; });
    }
    if (TSocketConnectEvent<T> e = GetOnClose()) e(Ref<IBasicSocket<T>>(static_cast<IBasicSocket<T>*>(this)));
    sock_close(handle);
  }
  virtual void StartListening() {
    Ref<IThread> thread(static_cast<IThread*>(TRepeatThread::Create("ListenThread", [this] {
      // The step loops while listening; a terminated thread ends after it.
      // A handler that raises (OnReceive, OnClientConnect) is reported and
      // the thread goes on: else it ended, and the link (or the server's
      // accepting) with it, though the socket still read open.
      while (StillListening()) try {
          Listen(-1);
        } catch (...) {
          ReportException(std::current_exception());
        }
      std::this_thread::yield();
    })));
    std::lock_guard guard(FThreadMutex);
    FSocketThread = thread;
  }
  // Ends the listen thread: a shutdown of the handle wakes its receive, the
  // thread is joined, then the handle is closed (OnClose).
  virtual void StopListening() {
    Ref<IThread> thread = TakeListenThread(true);
    if (!thread) return;
    thread->Terminate();
    ShutdownHandle(true);
    JoinAndRelease(thread);
    DoCloseSocket();
  }
  virtual void IntOpen() {}

protected:
  template <class V> V Get(const V& AField) { return this->FLock->GetAccess()->Getter(AField); }
  template <class V> bool Set(V& AField, const V& AValue) { return this->FLock->GetAccess()->Setter(AField, AValue); }
  // Stores without the change test (callbacks have no equality).
  template <class V> void Store(V& AField, const V& AValue) {
    this->FLock->GetAccess()->ExecuteWrite([&] { AField = AValue; });
  }
  template <class F> auto Read(F AFunc) {
    Ref<ILockSection> section = this->FLock->GetAccess()->ReadLock();
    return AFunc();
  }
  // Ends both directions of the handle under the lock, so that it is never
  // one another thread has closed meanwhile (AForce: the force-close's report).
  void ShutdownHandle(bool AForce) {
    int32_t rc = 0;
    this->FLock->GetAccess()->ExecuteWrite([&] {
      if (FSocket != INVALID_SOCKET) rc = AForce ? sock_forceclose(FSocket) : sock_shutdown(FSocket, WS_SD_BOTH);
    });
    // A link the peer already ended has nothing left to shut down.
    if (rc == SOCKET_ERROR && sock_socketerror() == WSAENOTCONN) return;
    ErrorCheck(rc, AForce ? "forceclose" : "sock_shutdown");
  }
  void BlockSock(TSocketHandle AHandle) {
    if (AHandle != INVALID_SOCKET) ErrorCheck(GSetBlocking(AHandle, GetBlockMode() != NonBlocking), "GSetBlocking");
  }
  void SetSocketTimeout(TSocketHandle AHandle) {
    const int32_t timeout = GetTimeout();
    if (timeout > 0 && AHandle != INVALID_SOCKET) ErrorCheck(sock_set_timeout(AHandle, timeout, timeout), "set_timeout");
  }
  void ClearBuffersUnlocked() {
    FReader = {};
    FWriter = {};
  }
  // The listen thread taken out of the socket (AKeep: left in place, for a
  // stop that still needs StillListening false only once it is joined).
  Ref<IThread> TakeListenThread(bool AKeep = false) {
    std::lock_guard guard(FThreadMutex);
    Ref<IThread> thread = FSocketThread;
    if (!AKeep) FSocketThread = nullptr;
    else if (thread) thread->Terminate();
    return thread;
  }
  void JoinAndRelease(Ref<IThread>& AThread) {
    AThread->Terminate();
    if (static_cast<TBasicThread*>(AThread->GetInstance())->IsCurrentThread() && FProcessingThread) {
      // A close from one of the socket's own handlers, on its listen thread:
      // that thread still runs its step on the socket once the close returns,
      // so the processing thread holds the socket until the thread has ended
      // (else the handler's release of the last reference frees it under it).
      Ref<IBasicSocket<T>> self(static_cast<IBasicSocket<T>*>(this));
      FProcessingThread->Process([self, thread = AThread] { thread->WaitFor(); });
    } else {
      AThread->WaitFor();
    }
    {
      std::lock_guard guard(FThreadMutex);
      if (FSocketThread == AThread) FSocketThread = nullptr;
    }
    AThread = nullptr;
  }
  // Every byte on the link the send began on, or up to a real error (also
  // the link's close); without room it waits and sends the rest. OnSend
  // reports what went out. A peer that takes nothing for kSendStallMs ends
  // the send (WSAETIMEDOUT) and the link, which is shut down and so closes
  // as a peer's close does: its sender waited for good, under the lock of
  // the component it sent for, and a stop of that component with it.
  void DoSendAll(const void* AData, int64_t ABufLen) {
    const auto* p = static_cast<const uint8_t*>(AData);
    int64_t sent = 0;
    int32_t error = 0;
    {
      THandleUse use(*this);
      auto moved = std::chrono::steady_clock::now();
      while (sent < ABufLen) {
        const int64_t n = sock_send_within(use.Handle(), p + sent, ABufLen - sent, 100);
        const int32_t code = n < 0 ? ErrorCodeOf(use.Handle()) : 0;
        if (n > 0) {
          sent += n;
          moved = std::chrono::steady_clock::now();
        } else if (n == 0 || code == WSAEWOULDBLOCK) {
          if (std::chrono::steady_clock::now() - moved >= std::chrono::milliseconds(kSendStallMs)) {
            error = WSAETIMEDOUT;
            sock_shutdown(use.Handle(), WS_SD_BOTH);
            break;
          }
        } else {
          error = code;
          break;
        }
      }
    }
    if (error) DoError("send", error);
    if (sent > 0 || ABufLen == 0) DoSend(AData, sent);
  }

public:
  static constexpr int32_t kSendStallMs = 10000;

protected:
  TSocketBuffer FReader;
  TSocketBuffer FWriter;
  bool FActive = false;
  TSocketBlockMode FBlockMode = NonBlocking;
  int16_t FFamily = 0;
  int16_t FProtocol = 0;
  int16_t FSocketType = WS_SOCK_STREAM;
  String FIPAddress;
  TSocketErrorEvent FOnError;
  TSocketDataEvent FOnReceive;
  TSocketConnectEvent<T> FOnOpen;
  TSocketConnectEvent<T> FOnClose;
  TSocketDataEvent FOnSend;
  int32_t FTimeout = 0;
  T FSession{};
  std::mutex FThreadMutex;
  Ref<IThread> FSocketThread;
  Ref<IProcessingThread> FProcessingThread;
  TSocketHandle FSocket = INVALID_SOCKET;
  std::atomic<bool> FClosing{false};
  // The uses of the handle (THandleUse); a close waits on FUseEnded for none.
  std::atomic<int32_t> FHandleUsers{0};
  std::mutex FUseMutex;
  std::condition_variable FUseEnded;
};

template <class T> class TBasicSocket : public TBasicSocketOf<T> {
  KV_CLASS_INLINE(TBasicSocket, TBasicSocketOf<T>, IBasicSocket<T>)
public:
  using TBasicSocketOf<T>::TBasicSocketOf;
};

// ---------------------------------------------------------------------------
// The named socket

template <class T, class TIntf = ISocket<T>> class TSocketOf : public TBasicSocketOf<T, TIntf> {
  using TBase = TBasicSocketOf<T, TIntf>;
  KV_CLASS_INLINE(TSocketOf, TBase, ISocket<T>, IBasicSocket<T>)
public:
  using TBase::TBase;
  String GetHost() override { return this->Get(FHost); }
  void SetHost(const String& AValue) override {
    if (this->Set(FHost, AValue)) this->Close();
  }
  int32_t GetPort() override { return this->Get(FPort); }
  void SetPortProp(int32_t AValue) override {
    if (this->Set(FPort, AValue)) this->Close();
  }
  TSocketHandle GetHandle() override { return this->Handle(); }
  void IntOpen() override {
    this->SetSocket(TSocketHandle(
        this->ErrorCheck(int64_t(sock_socket(this->GetFamily(), this->GetSocketType(), this->GetProtocol())), "sock_socket")));
  }

protected:
  int32_t FPort = 80;
  String FHost;
};

template <class T> class TSocket : public TSocketOf<T> {
  KV_CLASS_INLINE(TSocket, TSocketOf<T>, ISocket<T>, IBasicSocket<T>)
public:
  using TSocketOf<T>::TSocketOf;
};

template <class T> class TServerSocket;

// An open's give-up, for a stop on another thread: Abort ends the waits of an
// open under way (its lookup, its connect), which poll WakeUp, and marks it
// and every later open given up until Resume.
struct TSocketOpenAbort {
  void Abort() {
    Aborted = true;
    WakeUp.Signal();
  }
  void Resume() {
    Aborted = false;
    WakeUp.Reset();
  }
  std::atomic<bool> Aborted{false};
  TSocketWakeUp WakeUp;
};

// ---------------------------------------------------------------------------
// Server-side sockets

template <class T, class TIntf = IAcceptSocket<T>> class TAcceptSocketOf : public TBasicSocketOf<T, TIntf> {
  using TBase = TBasicSocketOf<T, TIntf>;
  KV_CLASS_INLINE(TAcceptSocketOf, TBase, IAcceptSocket<T>, IBasicSocket<T>)
public:
  using TBase::TBase;
  virtual int32_t DefaultTimeout() { return 0; }
  // The order of the steps is the one callers see: time-out, handle, mode,
  // addressing, then the server's callbacks.
  void InitClient(TServerSocket<T>* AServer, const String& AIPAddress, int16_t ASocketType, int16_t AProtocol,
                  int16_t AFamily, TSocketBlockMode ABlockMode, TSocketHandle AHandle) {
    this->SetTimeout(DefaultTimeout());
    this->SetSocket(AHandle);
    if (AHandle != INVALID_SOCKET) this->Store(this->FActive, true);
    this->SetBlockMode(ABlockMode);
    this->SetFamily(AFamily);
    this->SetProtocol(AProtocol);
    this->SetSocketType(ASocketType);
    this->SetIPAddress(AIPAddress);
    FServer = AServer;
    this->SetOnClose(AServer->GetOnClose());
    this->SetOnOpen(AServer->GetOnOpen());
    this->SetOnError(AServer->GetOnError());
    this->SetOnSend(AServer->GetOnSend());
    this->SetOnReceive(AServer->GetOnReceive());
  }
  void Close() override {
    Ref<IBasicSocket<T>> self(static_cast<IBasicSocket<T>*>(this));
    {
      // A close under way on another thread (a peer's close, on the
      // processing thread) is waited for while it reports to the server: a
      // server's stop that found it begun returned meanwhile, and the server
      // could be freed under it. The lock is not held on into the close of
      // the handle, whose OnClose may take locks of the socket's owner.
      std::lock_guard guard(FCloseMutex);
      if (FClosed.exchange(true)) return;
      if (TServerSocket<T>* server = FServer.load()) server->DoClientDisconnect(self);
    }
    TBase::Close();
  }
  // The server is going: no disconnect reaches it any more (a close under
  // way ends first).
  void DetachServer() {
    std::lock_guard guard(FCloseMutex);
    FServer = nullptr;
  }

protected:
  std::atomic<TServerSocket<T>*> FServer{nullptr};
  std::atomic<bool> FClosed{false};
  // Held while a close reports to the server; recursive, as a handler may
  // close its own socket or stop its server from inside.
  std::recursive_mutex FCloseMutex;
};

template <class T> class TAcceptSocket : public TAcceptSocketOf<T> {
  KV_CLASS_INLINE(TAcceptSocket, TAcceptSocketOf<T>, IAcceptSocket<T>, IBasicSocket<T>)
public:
  using TAcceptSocketOf<T>::TAcceptSocketOf;
};

template <class T> class TConnectionSocket : public TAcceptSocketOf<T, IConnectionSocket<T>> {
  using TBase = TAcceptSocketOf<T, IConnectionSocket<T>>;
  KV_CLASS_INLINE(TConnectionSocket, TBase, IConnectionSocket<T>, IAcceptSocket<T>, IBasicSocket<T>)
public:
  using TBase::TBase;
  int32_t DefaultTimeout() override { return 3; }
  void InitConnection(TServerSocket<T>* AServer, const String& AIPAddress, int16_t ASocketType, int16_t AProtocol,
                      int16_t AFamily, TSocketBlockMode ABlockMode, TSocketHandle AHandle) {
    this->InitClient(AServer, AIPAddress, ASocketType, AProtocol, AFamily, ABlockMode, AHandle);
    this->SetBlockMode(Blocking);
  }
  void Listen(int32_t ATimeout) override {
    if (ATimeout > 0) {
      this->SetTimeout(ATimeout);
      this->SetSocketTimeout(this->Handle());
    }
    const int64_t n = sock_recv(this->Handle(), FBuffer.data(), int64_t(FBuffer.size()));
    if (n == 0) {
      // Stopped: the shutdown of a stop ends the receive too.
      if (!this->StillListening()) return;
      CloseElsewhere();
    } else if (n < 0) {
      const int32_t code = this->GetErrorCode();
      if (code == WSAEWOULDBLOCK) {
        // A connection made non-blocking: wait for input instead of spinning.
        const TSocketHandle handle = this->Handle();
        sock_wait(&handle, nullptr, 1, nullptr, SocketTimeValMs(100));
      } else if (code != WSAETIMEDOUT) {
        this->DoError("ConnectionSocket.Listen", code);
        // A link that failed (a reset) reads nothing more: it closes as a
        // peer's close does, unless a stop is closing it already.
        if (this->StillListening()) CloseElsewhere();
        else this->TakeListenThread(true);
      }
    } else {
      this->DoReceive(FBuffer.data(), n);
    }
  }

private:
  // Once the thread is told, the close runs on the processing thread.
  void CloseElsewhere() {
    this->TakeListenThread(true);
    Ref<IBasicSocket<T>> self(static_cast<IBasicSocket<T>*>(this));
    this->FProcessingThread->Process([self] { self->Close(); });
  }
  std::vector<uint8_t> FBuffer = std::vector<uint8_t>(65537);
};

template <class T> class TServerSocket : public TSocketOf<T, IServerSocket<T>> {
  using TBase = TSocketOf<T, IServerSocket<T>>;
  KV_CLASS_INLINE(TServerSocket, TBase, IServerSocket<T>, ISocket<T>, IBasicSocket<T>)
public:
  TServerSocket() : TBase(nullptr) { this->FBlockMode = NonBlocking; }
  void BeforeDestruction() override {
    StopListening();
    TBase::BeforeDestruction();
  }

  int32_t GetBacklogSize() override { return this->Get(FBacklogSize); }
  void SetBacklogSize(int32_t AValue) override { this->Set(FBacklogSize, AValue); }
  TConnectionSockets<T> GetClients() override {
    std::lock_guard guard(FListMutex);
    return FClients;
  }
  void SetClients(const TConnectionSockets<T>& AValue) override {
    std::lock_guard guard(FListMutex);
    FClients = AValue;
  }
  TSocketConnectEvent<T> GetOnClientConnect() override { return this->Get(FOnClientConnect); }
  void SetOnClientConnect(const TSocketConnectEvent<T>& AValue) override { this->Store(FOnClientConnect, AValue); }
  TSocketStatusEvent GetOnStatus() override { return this->Get(FOnStatus); }
  void SetOnStatus(const TSocketStatusEvent& AValue) override { this->Store(FOnStatus, AValue); }
  TSocketConnectEvent<T> GetOnClientDisconnect() override { return this->Get(FOnClientDisconnect); }
  void SetOnClientDisconnect(const TSocketConnectEvent<T>& AValue) override {
    this->Store(FOnClientDisconnect, AValue);
  }
  void SetAcceptFilter(const TSocketAcceptFilter& AValue) { this->Store(FAcceptFilter, AValue); }
  // The addresses that listen (numeric text), in the order bound.
  std::vector<String> ListeningAddresses() {
    std::lock_guard guard(FListMutex);
    std::vector<String> out;
    for (const auto& l : FListeners) out.push_back(l->GetIPAddress());
    return out;
  }

  bool StillListening() override {
    if (!TBase::StillListening()) return false;
    std::lock_guard guard(FListMutex);
    return !FListeners.empty();
  }
  void StopListening() override {
    if (Ref<IThread> thread = this->TakeListenThread(true)) {
      thread->Terminate();
      FWakeUp.Signal();
      this->JoinAndRelease(thread);
      FWakeUp.Reset();
    }
    std::vector<Ref<IAcceptSocket<T>>> listeners;
    TConnectionSockets<T> clients;
    {
      std::lock_guard guard(FListMutex);
      listeners.swap(FListeners);
      clients = FClients;
    }
    for (const auto& l : listeners) {
      auto* socket = static_cast<TAcceptSocket<T>*>(l->GetInstance());
      socket->DetachServer();
      socket->DoCloseSocket();
    }
    for (const auto& c : clients) {
      auto* socket = static_cast<TConnectionSocket<T>*>(c->GetInstance());
      socket->StopListening(); // force-close: OnClose
      socket->Close();         // OnClientDisconnect, once
      socket->DetachServer();
    }
    std::lock_guard guard(FListMutex);
    FListeners.clear();
    FClients.clear();
  }
  void DoClientConnect(const Ref<IBasicSocket<T>>& AClient) {
    if (TSocketConnectEvent<T> e = GetOnClientConnect()) e(AClient);
  }
  void DoClientDisconnect(const Ref<IBasicSocket<T>>& AClient) {
    // Held to the end: the handler may release the server's last reference.
    const Ref<IServerSocket<T>> self(static_cast<IServerSocket<T>*>(this));
    if (TSocketConnectEvent<T> e = GetOnClientDisconnect()) e(AClient);
    std::lock_guard guard(FListMutex);
    if (Ref<IConnectionSocket<T>> c = AClient.template Query<IConnectionSocket<T>>()) {
      std::erase_if(FClients, [&](const auto& x) { return x.Get() == c.Get(); });
    } else if (Ref<IAcceptSocket<T>> a = AClient.template Query<IAcceptSocket<T>>()) {
      std::erase_if(FListeners, [&](const auto& x) { return x.Get() == a.Get(); });
    }
  }
  void Status(const Ref<IBasicSocket<T>>&, const String& AMessage) {
    if (TSocketStatusEvent e = GetOnStatus()) e(AMessage);
  }

  // Gives up an open under way on another thread (its lookup of Host ends at
  // once; nothing listens, nothing is reported) and every later one, until
  // ResumeOpens.
  void AbortOpen() { FOpenAbort.Abort(); }
  void ResumeOpens() { FOpenAbort.Resume(); }
  bool OpenAborted() const { return FOpenAbort.Aborted; }

  void IntOpen() override {
    if (StillListening()) StopListening();
    if (Ref<IThread> thread = this->TakeListenThread()) this->JoinAndRelease(thread);
    // A name server that does not answer is waited for its time-outs (5 s a
    // try): a stop elsewhere gives the lookup up.
    TSocketAddressInfo* list = GetSocketAddresses(this->GetHost(), this->GetPort(), this->GetFamily(),
                                                  this->GetSocketType(), true, &FOpenAbort.WakeUp);
    if (!list || FOpenAbort.Aborted) {
      FreeAddressInfo(list);
      this->Store(this->FActive, false);
      if (FOpenAbort.Aborted) return;
      if (!this->GetOnError())
        throw ESocketError("Could not connect to server: " + SocketErrorMessage(sock_socketerror()));
      return;
    }
    try {
      for (TSocketAddressInfo* a = list; a; a = a->Next) {
        if (a->Family != WS_AF_INET && a->Family != WS_AF_INET6) continue;
        const TSocketHandle handle = sock_socket(a->Family, a->SocketType, a->Protocol);
        this->ErrorCheck(int64_t(handle), "sock_socket");
        if (handle == INVALID_SOCKET) continue;
        this->BlockSock(handle);
        sock_reuseaddress(handle);
        if (this->ErrorCheck(sock_bind(handle, a->Address(), a->AddressLength), "sock_bind") == SOCKET_ERROR) {
          sock_close(handle);
          continue;
        }
        Ref<TAcceptSocket<T>> listener(TAcceptSocket<T>::Create(this->FProcessingThread));
        listener->InitClient(this, Korvane::GetIPAddress(a->Address(), a->AddressLength), int16_t(a->SocketType),
                             int16_t(a->Protocol), int16_t(a->Family), this->GetBlockMode(), handle);
        if (this->GetSocketType() == WS_SOCK_STREAM) {
          if (this->ErrorCheck(sock_listen(handle, GetBacklogSize()), "sock_listen") == SOCKET_ERROR) {
            listener->DetachServer();
            listener->DoCloseSocket();
            continue;
          }
          Status(Ref<IBasicSocket<T>>(static_cast<IBasicSocket<T>*>(listener.Get())),
                 "Listening on port " + std::to_string(this->GetPort()));
          this->Store(this->FActive, true);
        }
        std::lock_guard guard(FListMutex);
        FListeners.push_back(Ref<IAcceptSocket<T>>(static_cast<IAcceptSocket<T>*>(listener.Get())));
      }
    } catch (...) {
      FreeAddressInfo(list);
      throw;
    }
    FreeAddressInfo(list);
    this->ClearBuffers();
    if (this->GetActive()) this->StartListening();
  }

  void Listen(int32_t ATimeout) override {
    if (!StillListening()) return;
    std::vector<Ref<IAcceptSocket<T>>> listeners;
    {
      std::lock_guard guard(FListMutex);
      listeners = FListeners;
    }
    std::vector<TSocketHandle> handles;
    for (const auto& l : listeners) handles.push_back(static_cast<TAcceptSocket<T>*>(l->GetInstance())->Handle());
    std::unique_ptr<bool[]> ready(new bool[handles.size()]());
    bool woken = false;
    const int32_t rc = sock_wait(handles.data(), ready.get(), int32_t(handles.size()), &FWakeUp,
                                 SocketTimeVal(ATimeout, this->GetTimeout()), &woken);
    if (woken || !StillListening() || rc == 0) return;
    if (rc == SOCKET_ERROR) {
      this->DoError("Listen", -1);
      Ref<IBasicSocket<T>> self(static_cast<IBasicSocket<T>*>(this));
      this->TakeListenThread(true);
      this->FProcessingThread->Process([self] { self->Close(); });
      return;
    }
    for (size_t i = 0; i < listeners.size(); ++i)
      if (ready[i]) ClientAccept(static_cast<TAcceptSocket<T>*>(listeners[i]->GetInstance()));
  }

private:
  void ClientAccept(TAcceptSocket<T>* AListener) {
    alignas(8) uint8_t address[128] = {};
    int32_t length = sizeof address;
    const TSocketHandle handle = sock_accept(AListener->Handle(), reinterpret_cast<sockaddr*>(address), &length);
    if (handle == INVALID_SOCKET) {
      if (sock_socketerror() != WSAEWOULDBLOCK) AListener->DoError("AcceptClient", -1);
      return;
    }
    this->BlockSock(handle);
    char host[1025] = {0};
    const String text = sock_getnameinfo(reinterpret_cast<sockaddr*>(address), length, host, sizeof host, nullptr, 0,
                                         WS_NI_NUMERICHOST) == 0
                            ? String(host)
                            : String("<unknown>");
    if (TSocketAcceptFilter filter = this->Get(FAcceptFilter)) {
      size_t count = 0;
      {
        std::lock_guard guard(FListMutex);
        count = FClients.size();
      }
      String refusal;
      filter(text, count, refusal);
      if (!refusal.empty()) {
        sock_close(handle);
        if (TSocketErrorEvent e = this->GetOnError()) e(WSAECONNREFUSED, refusal);
        return;
      }
    }
    Ref<TConnectionSocket<T>> connection(TConnectionSocket<T>::Create(this->FProcessingThread));
    connection->InitConnection(this, text, AListener->GetSocketType(), AListener->GetProtocol(),
                               AListener->GetFamily(), AListener->GetBlockMode(), handle);
    Ref<IConnectionSocket<T>> c(static_cast<IConnectionSocket<T>*>(connection.Get()));
    {
      std::lock_guard guard(FListMutex);
      FClients.push_back(c);
    }
    DoClientConnect(Ref<IBasicSocket<T>>(static_cast<IBasicSocket<T>*>(connection.Get())));
    // A handler that stopped the server (or closed the connection) has
    // closed it already: a receive thread would spin on it while it lived.
    if (connection->GetActive()) connection->StartListening();
  }

  int32_t FBacklogSize = 64;
  TSocketConnectEvent<T> FOnClientConnect;
  TSocketStatusEvent FOnStatus;
  std::mutex FListMutex;
  std::vector<Ref<IAcceptSocket<T>>> FListeners;
  TConnectionSockets<T> FClients;
  TSocketConnectEvent<T> FOnClientDisconnect;
  TSocketAcceptFilter FAcceptFilter;
  TSocketWakeUp FWakeUp;
  TSocketOpenAbort FOpenAbort;
};

// ---------------------------------------------------------------------------
// The client socket

// A local binding: the address IP (numeric, IPv4 or IPv6) and the first of
// the ports Port .. Port + PortRange that is free (Port 0: any).
struct TSocketBonding {
  TSocketBonding() = default;
  TSocketBonding(const String& AIP, int32_t APort, int32_t APortRange) : IP(AIP), Port(APort), PortRange(APortRange) {}
  String IP;
  int32_t Port = 0;
  int32_t PortRange = 0;
  bool operator==(const TSocketBonding&) const = default;
};

struct IClientSocket : ISocket<Ref<IInterface>> {
  KV_GUID(IClientSocket, "{3C0D6F52-8B1E-4A7D-9E25-61A4C7B0D3E8}")
  virtual std::vector<TSocketBonding> GetBondings() = 0;
  virtual void AddBonding(const TSocketBonding& ABonding) = 0;
  virtual void ClearBondings() = 0;
  // TLS for the next opens: the server's certificate checked against ACAFile
  // (PEM) or, when it is empty, the system's store, and its name against Host.
  virtual void SetTLS(bool AUse, const String& ACAFile) = 0;
  virtual bool GetUseTLS() = 0;
  // Gives up an open under way (its lookup, connect or handshake ends at once,
  // unreported, the socket left closed) and every later one, until
  // ResumeOpens: a stop on one thread ends an open on another.
  virtual void AbortOpen() = 0;
  virtual void ResumeOpens() = 0;
};

// Connects to Host:Port (each address in turn, IPv4 and IPv6): with
// bindings, the socket is first bound by the first binding of the address's
// family whose address and one of its ports take it, in list order; without
// a binding of that family the address is skipped. Each connect is bounded
// by Timeout (seconds; 0: kConnectTimeoutS, 10 s, where the system would
// try for about two minutes on the thread that opens), a passed one failing
// with 10060. Open connects (OnOpen),
// then one receive thread ("ListenThread") delivers every block through
// OnReceive in arrival order (a link made non-blocking waits for input, as a
// connection does); the server's close is handed to the processing
// thread (OnClose), which closes only while that link is still the socket's
// (an open meanwhile keeps its new link). Opens from several threads at once
// make one link: the others wait for it and leave it as it is. AbortOpen
// gives up an open under way and later ones (no error, no raise) until
// ResumeOpens. A failed connect goes to OnError ("connect") or, without
// a handler, raises ESocketError "Could not connect to server: %s". The
// bindings serve one open: each open uses and then forgets them. The socket
// blocks (its receive thread waits in recv, woken by a stop's shutdown).
// With TLS (SetTLS), the open also completes a TLS handshake (SNI and the
// name check for Host) before OnOpen, bounded by Timeout (seconds; 30 when 0);
// a failed or timed-out one goes to OnError ("TLS: " and the reason, 10053)
// or raises, and leaves the socket closed. Then the
// bytes pass through the TLS session, which serialises the receive thread
// and the senders; a send keeps the plain link's bound on a peer that takes
// nothing. A close tells the peer (close_notify) before the link
// is shut down, so the peer sees the end, not a cut link. A TLS link's
// handle stays non-blocking (the session waits on it itself, never while
// holding it): a block mode set meanwhile is kept for the next plain link.
class TClientSocket : public TSocketOf<Ref<IInterface>, IClientSocket> {
  using TBase = TSocketOf<Ref<IInterface>, IClientSocket>;
  KV_CLASS(TClientSocket, TBase, IClientSocket, ISocket<Ref<IInterface>>, IBasicSocket<Ref<IInterface>>)
public:
  explicit TClientSocket(const Ref<IProcessingThread>& AProcessingThread = nullptr);
  std::vector<TSocketBonding> GetBondings() override;
  void AddBonding(const TSocketBonding& ABonding) override;
  void ClearBondings() override;
  void IntOpen() override;
  void Listen(int32_t ATimeout) override;
  void SetTLS(bool AUse, const String& ACAFile) override;
  bool GetUseTLS() override;
  void AbortOpen() override;
  void ResumeOpens() override;
  void Send(const void* AData, int64_t ABufLen) override;
  void Send(const String& AText) override;
  void DoCloseSocket() override;
  void StopListening() override;
  void SetBlockMode(TSocketBlockMode AValue) override;

  static constexpr int32_t kConnectTimeoutS = 10;

private:
  // A connected handle for one resolved address, or INVALID_SOCKET.
  TSocketHandle Connect(const TSocketAddressInfo& AAddress, const std::vector<TSocketBonding>& ABondings);
  // The handshake on a connected handle; the reason when it fails.
  String StartTLS(TSocketHandle AHandle);
  void EndTLS();
  // Tells the peer the TLS link ends (close_notify), once, while it still takes it.
  void SendCloseNotify();
  void CloseLater();

  // One open at a time: a second one waits, then finds the socket open.
  std::recursive_mutex FOpenMutex; // recursive: an error handler may open again
  std::atomic<uint64_t> FLink{0}; // counts the opens
  // Held by an open from its count on and by a deferred close from its check
  // on, so a close meant for an ended link never closes the next one.
  std::recursive_mutex FLinkMutex; // recursive: a close handler may open again
  // Set by AbortOpen: the open's waits poll its wake-up besides the handle.
  TSocketOpenAbort FOpenAbort;

  std::mutex FTLSMutex;
  bool FUseTLS = false;
  String FCAFile;
  void* FTLSContext = nullptr; // SSL_CTX
  void* FTLS = nullptr;        // SSL

  std::mutex FBondingsMutex;
  std::vector<TSocketBonding> FBondings;
  std::vector<uint8_t> FBuffer = std::vector<uint8_t>(65537);
};

} // namespace Korvane
