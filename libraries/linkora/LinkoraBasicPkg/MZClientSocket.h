// TMZClientSocket: a TCP connection to Host:Port joined to the graph. Bytes
// from the server leave OutputPin as binary buffers (a copy of each received
// block, on the socket's receive thread); buffers arriving on InputPin (and
// the blocks of a server socket's transactions) while Enabled are written to
// the connection, whatever its state. While no link is open (it ended, or
// the connect failed), the first write fails and is reported (socket error
// "send"); later ones are dropped without a report until a connect
// succeeds, so a peer that polls reports a lost link once.
//
// - TryStart (nothing while connected or connecting, or with an empty Host):
//   a pump request (hardware, PumpPriority, rate 1), the Bondings handed to
//   the socket in collection order, then the connect and, once it is made, a
//   start of rate 1. The connect runs on the component's own thread
//   ("Connect"): the starting thread waits for it up to kStartWaitMs (1 s),
//   so a peer that answers is connected (and started) when Enabled returns,
//   while an unroutable one holds no caller for the connect's time-out;
//   OnConnected and the start then follow on that thread. (A start from that
//   thread, an OnConnected handler's, connects there.) IntStop gives up a
//   connect under way, its host's lookup too (nothing reported, nothing sent
//   downstream; a later start or the free does not wait for it) and, while
//   connected, closes and sends an end-stop, after a start still on its way.
//   A link the server closes (or that fails) sends the end-stop too, once,
//   so a protocol component behind the socket learns that its link is gone.
//   A free of the component while that close is handled waits for the
//   handler (a receiver of its end-stop may free it). A handler on the connect thread (OnConnected, a receiver of the
//   start) may free the component: the free waits for a start still waiting
//   for that connect, and the thread then ends without touching it. A stop operation on InputPin is ignored (the connection stays);
//   a start while Enabled starts.
// - Events: OnConnected on the thread that connects (one that raises is
//   reported through ReportException and the link goes on); OnDataSent after each
//   send, on the sending thread; OnDisconnected queued to the main thread;
//   socket errors through Error (main thread: OnError, else the raised
//   "%s - %u - %X").
// - Bondings: local bindings (IP, Port, PortRange) tried in order; the
//   collection's items are streamed (registered collection item class).
// - UseTLS (default false) and CAFile: the connection runs TLS, the server's
//   certificate checked against CAFile (PEM; empty: the system's store) and
//   its name against Host; a failed handshake is an error ("TLS: ...") and
//   leaves the socket closed. Taken at the next connect.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "Korvane.NamedItems.h"
#include "Korvane.Socket.h"
#include "MZBasicComponent.h"

namespace Korvane {

class TMZSocketBonding : public TNamedPersistentItem {
  KV_CLASS(TMZSocketBonding, TNamedPersistentItem)
public:
  using TNamedPersistentItem::TNamedPersistentItem;
  String IP() const { return FLock->GetAccess()->Getter(FIP); }
  void SetIP(const String& AValue) { FLock->GetAccess()->Setter(FIP, AValue); }
  int32_t Port() const { return FLock->GetAccess()->Getter(FPort); }
  void SetPort(int32_t AValue) { FLock->GetAccess()->Setter(FPort, AValue); }
  int32_t PortRange() const { return FLock->GetAccess()->Getter(FPortRange); }
  void SetPortRange(int32_t AValue) { FLock->GetAccess()->Setter(FPortRange, AValue); }

private:
  String FIP;
  int32_t FPort = 0;
  int32_t FPortRange = 0;
};

class TMZSocketBondings : public TTypedPersistentCollection<TMZSocketBonding> {
  KV_CLASS(TMZSocketBondings, TTypedPersistentCollection<TMZSocketBonding>)
public:
  using TTypedPersistentCollection<TMZSocketBonding>::TTypedPersistentCollection;
};

class TMZClientSocket : public TMZBasicComponent {
  KV_CLASS(TMZClientSocket, TMZBasicComponent)
public:
  explicit TMZClientSocket(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;

  String Host() const { return FSocket->GetHost(); }
  void SetHost(const String& AValue) { FSocket->SetHost(AValue); }
  int32_t Port() const { return FSocket->GetPort(); }
  void SetPort(int32_t AValue) { FSocket->SetPortProp(AValue); }
  bool UseTLS() const { return FLock->GetAccess()->Getter(FUseTLS); }
  void SetUseTLS(bool AValue) { FLock->GetAccess()->Setter(FUseTLS, AValue); }
  String CAFile() const { return FLock->GetAccess()->Getter(FCAFile); }
  void SetCAFile(const String& AValue) { FLock->GetAccess()->Setter(FCAFile, AValue); }
  TMZSocketBondings* Bondings() const { return FBondings.Get(); }
  void SetBondings(TMZSocketBondings* AValue) { FBondings->Assign(AValue); }
  const Ref<IClientSocket>& Socket() const { return FSocket; }

  using TMZBasicComponent::Send;
  void Send(const void* AData, int64_t ACount) override;

  static constexpr int32_t kStartWaitMs = 1000;

protected:
  void TryStart() override;
  void IntStop() override;
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;

private:
  // The connect of start AStart, on the connect thread (or inline).
  void Connect(uint64_t AStart);
  // The end-stop of a link: now, or after the start still going down.
  void EndStopAfterStart();
  void JoinConnectThread();

  Ref<IClientSocket> FSocket;
  // Closes whose end-stop is IntStop's own, or none (a link given up).
  std::atomic<int32_t> FStopping{0};
  std::mutex FConnectMutex;
  std::condition_variable FConnectDone;
  std::thread FConnectThread;
  std::atomic<std::thread::id> FConnectThreadId{};
  uint64_t FStart = 0;          // counts the starts and the stops
  uint64_t FConnectedStart = 0; // the last start whose connect made its link
  bool FConnecting = false;     // a connect (and its start) is under way
  bool FStarting = false;       // its start is going down the output pin
  bool FEndStopOwed = false;    // a stop came meanwhile: its end-stop follows
  int32_t FStartWaiters = 0;    // starts waiting for the connect thread's connect
  // A failed write into a link not open has been reported since the last connect.
  std::atomic<bool> FUnsentReported{false};
  // The close handler runs on the socket's processing thread when the server
  // ends the link: it holds Mutex while it reaches the component, and the
  // component's destruction clears Owner under Mutex, so a free meanwhile
  // waits for the handler instead of freeing the component under it.
  // Recursive: a receiver of the handler's end-stop may free the component
  // on that thread.
  struct TOwnerLink {
    std::recursive_mutex Mutex;
    TMZClientSocket* Owner;
  };
  std::shared_ptr<TOwnerLink> FOwnerLink{new TOwnerLink{{}, this}};
  // The component was freed (by a handler on the connect thread).
  static bool Gone(const std::shared_ptr<TOwnerLink>& ALink);
  bool FUseTLS = false;
  String FCAFile;
  TOwnedMember<TMZSocketBondings> FBondings{this, FLock, [this] { NotifyProp(); }};
};

namespace MZClientSocket {
void RegisterPkg();
}

} // namespace Korvane
