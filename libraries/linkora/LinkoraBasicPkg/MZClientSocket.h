// TMZClientSocket: a TCP connection to Host:Port joined to the graph. Bytes
// from the server leave OutputPin as binary buffers (a copy of each received
// block, on the socket's receive thread); buffers arriving on InputPin while
// Enabled are written to the connection, whatever its state. While no link
// is open (it ended, or the connect failed), the first write fails and is
// reported (socket error "send"); later ones are dropped without a report
// until a connect succeeds, so a peer that polls reports a lost link once.
//
// - TryStart (nothing while connected or with an empty Host): a pump request
//   (hardware, PumpPriority, rate 1), the Bondings handed to the socket in
//   collection order, the connect, then a start of rate 1. IntStop, only
//   while connected: close and an end-stop. A link the server closes (or
//   that fails) sends the end-stop too, once, so a protocol component behind
//   the socket learns that its link is gone. A free of the component while
//   that close is handled waits for the handler. A stop operation on InputPin is
//   ignored (the connection stays); a start while Enabled starts.
// - Events: OnConnected on the thread that connects; OnDataSent after each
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
#include <memory>
#include <mutex>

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

protected:
  void TryStart() override;
  void IntStop() override;
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;

private:
  Ref<IClientSocket> FSocket;
  // While IntStop closes: its own end-stop follows the close.
  std::atomic<bool> FStopping{false};
  // A failed write into a link not open has been reported since the last connect.
  std::atomic<bool> FUnsentReported{false};
  // The close handler runs on the socket's processing thread when the server
  // ends the link: it holds Mutex while it reaches the component, and the
  // component's destruction clears Owner under Mutex, so a free meanwhile
  // waits for the handler instead of freeing the component under it.
  struct TOwnerLink {
    std::mutex Mutex;
    TMZClientSocket* Owner;
  };
  std::shared_ptr<TOwnerLink> FOwnerLink{new TOwnerLink{{}, this}};
  bool FUseTLS = false;
  String FCAFile;
  TOwnedMember<TMZSocketBondings> FBondings{this, FLock, [this] { NotifyProp(); }};
};

namespace MZClientSocket {
void RegisterPkg();
}

} // namespace Korvane
