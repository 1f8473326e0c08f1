// TMZServerSocket: accepts TCP connections on BindAddress:Port and joins them
// to the graph. Every received block leaves OutputPin as a transaction
// operation (the bytes and the connection they came from), so a protocol
// behind it can answer on that connection by sending the transaction back
// into InputPin; plain binary buffers on InputPin go to every client.
//
// - Output: per connection, a connect operation (on the listen thread, after
//   OnConnected; none when that handler closed it or stopped the server), then per block OnDataReceived and a transaction operation
//   (on that connection's receive thread, several connections at once; an
//   OnConnected or OnDataReceived that raises is reported through
//   ReportException, and the connection and its block go on), and
//   at its close OnDisconnected and a disconnect operation (on the thread
//   that closes it: "Socket.ProcessingThread" after a peer's close, or
//   after a peer's reset, which OnError reports first). Each
//   operation is a TRZTypedSuppliedOperation<Ref<IInterface>> whose value
//   answers IMZSocketConnectOperation, IMZSocketTransacionOperation or
//   IMZSocketDisconnectOperation.
// - Input: a transaction is sent on its connection only, enabled or not; a
//   binary buffer is sent to every client, only while Enabled; anything else
//   is ignored. Send (and so a buffer) gives each client what fits in turn,
//   in list order, until every one has all of it: one that reads nothing
//   holds up no other, and one that takes nothing for kMZServerSendStallMs
//   is closed and reported ("send: <peer> took no data for 10 s and was
//   closed", 10060). A send on a connection closed
//   meanwhile is reported like any socket error.
// - Enabled (default true; a component made in code starts disabled, a
//   loaded one starts once): TryStart sends a pump request (hardware,
//   PumpPriority, rate 1), opens, then a start of rate 1; a failed open sends
//   an end-stop and raises ESocketError "Could not connect to server: %s".
//   Disabling (and destruction) closes every connection without
//   OnDisconnected or disconnect operations, then sends an end-stop. A Port
//   or BindAddress change closes the server (the next TryStart reopens).
//   OnConnected, OnDataReceived and OnDisconnected may disable the component
//   or free it, on the thread they run on; nothing reaches it after a free.
//   A start waits for the lookup of a BindAddress given as a name; a stop or
//   a free on another thread meanwhile gives that lookup up and waits for the
//   start to end, which then listens nowhere and reports nothing (no start
//   or end-stop follows its pump request).
// - Exposure: BindAddress (default "127.0.0.1"; "::1", a host name, an
//   address of this machine, or "*" for every interface), MaxConnections
//   (default 64; 0 = none accepted) and AllowedPeers (empty: any; otherwise
//   addresses and CIDR ranges, IPv4 or IPv6, separated by commas, semicolons
//   or blanks; an IPv4-mapped IPv6 peer is matched as IPv4). A refused peer
//   is closed at accept and reported through OnError.
// - Errors of the listeners and connections go to OnError on the main
//   thread; unhandled, EWYException "%s - %u - %X" is raised there. A report
//   is only queued where it arises, so a send failing under the component's
//   lock never waits for a connection's delivery (which may wait for that
//   lock).
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "Korvane.Communication.StreamTypes.h"
#include "Korvane.Socket.h"
#include "Korvane.Types.h"
#include "WYDataPins.h"
#include "WYStreamOperations.h"
#include "WYTypes.h"

namespace Korvane {

// How long Send waits on a client that takes nothing before it closes it.
inline constexpr int32_t kMZServerSendStallMs = 10000;

struct IMZSocketSession : IInterface {
  KV_GUID(IMZSocketSession, "{9D3B92E6-8100-488B-A8EE-8683A711368D}")
};

using TMZSessionRef = Ref<IMZSocketSession>;
using IMZClientSocket = IBasicSocket<TMZSessionRef>;

// The view of one accepted connection handed to events and to Clients.
class TMZServerSessionSocket {
public:
  explicit TMZServerSessionSocket(IMZClientSocket* ASocket) : FSocket(ASocket) {}
  void Send(const Ref<IWYDataBuffer>& ABuffer) const;
  void Send(const void* AData, int64_t ACount) const { FSocket->Send(AData, ACount); }
  String GetIPAddress() const { return FSocket->GetIPAddress(); }
  IMZClientSocket* Socket() const { return FSocket; }

private:
  IMZClientSocket* FSocket; // the connection owns its session, which owns this view
};

class TMZSocketSession : public TInterfacedObject, public IMZSocketSession {
  KV_CLASS(TMZSocketSession, TInterfacedObject, IMZSocketSession)
public:
  explicit TMZSocketSession(IMZClientSocket* ASocket) : View(ASocket) {}
  TMZServerSessionSocket View;
};

struct IMZSocketConnectOperation : IInterface {
  KV_GUID(IMZSocketConnectOperation, "{7DA21DE4-52E9-42F0-996F-76E351EF54E6}")
  virtual Ref<IMZClientSocket> GetClientSocket() = 0;
};

struct IMZSocketDisconnectOperation : IInterface {
  KV_GUID(IMZSocketDisconnectOperation, "{DBB66AEB-C368-4547-9798-440EBB01CC9F}")
  virtual Ref<IMZClientSocket> GetClientSocket() = 0;
};

struct IMZSocketTransacionOperation : IInterface {
  KV_GUID(IMZSocketTransacionOperation, "{8108A0B9-40FC-47DA-AF32-55464400DCD9}")
  virtual Ref<IMZClientSocket> GetClientSocket() = 0;
  virtual Ref<IWYDataBuffer> GetDataBuffer() = 0;
};

class TMZBasicSocketOperation : public TInterfacedObject {
  KV_CLASS(TMZBasicSocketOperation, TInterfacedObject)
public:
  explicit TMZBasicSocketOperation(const Ref<IMZClientSocket>& AClientSocket) : FClientSocket(AClientSocket) {}

protected:
  Ref<IMZClientSocket> FClientSocket;
};

class TMZSocketConnectOperation : public TMZBasicSocketOperation, public IMZSocketConnectOperation {
  KV_CLASS(TMZSocketConnectOperation, TMZBasicSocketOperation, IMZSocketConnectOperation)
public:
  using TMZBasicSocketOperation::TMZBasicSocketOperation;
  Ref<IMZClientSocket> GetClientSocket() override { return FClientSocket; }
};

class TMZSocketDisconnectOperation : public TMZBasicSocketOperation, public IMZSocketDisconnectOperation {
  KV_CLASS(TMZSocketDisconnectOperation, TMZBasicSocketOperation, IMZSocketDisconnectOperation)
public:
  using TMZBasicSocketOperation::TMZBasicSocketOperation;
  Ref<IMZClientSocket> GetClientSocket() override { return FClientSocket; }
};

class TMZSocketTransacionOperation : public TMZBasicSocketOperation, public IMZSocketTransacionOperation {
  KV_CLASS(TMZSocketTransacionOperation, TMZBasicSocketOperation, IMZSocketTransacionOperation)
public:
  TMZSocketTransacionOperation(const Ref<IMZClientSocket>& AClientSocket, const Ref<IWYDataBuffer>& ADataBuffer)
      : TMZBasicSocketOperation(AClientSocket), FDataBuffer(ADataBuffer) {}
  Ref<IMZClientSocket> GetClientSocket() override { return FClientSocket; }
  Ref<IWYDataBuffer> GetDataBuffer() override { return FDataBuffer; }

private:
  Ref<IWYDataBuffer> FDataBuffer;
};

// The operation that carries the socket operations on the pins.
using TMZSocketOperationCarrier = TRZTypedSuppliedOperation<Ref<IInterface>>;

// Whether AOperation brings received bytes to an input: a binary buffer, or
// a server socket's transaction (its block). AData is then their buffer (nil
// when the operation holds none).
bool MZReceivedBytes(const Ref<IRZNotifyOperation>& AOperation, Ref<IWYDataBuffer>& AData);

// The session view of a connection of a server socket (nil when detached).
TMZServerSessionSocket* MZSessionSocket(const Ref<IMZClientSocket>& ASocket);

class TMZServerSocket;

// The server's connections, read-only, in accept order.
class TMZServerSocketClients {
public:
  explicit TMZServerSocketClients(TMZServerSocket* AServer) : FServer(AServer) {}
  int32_t Count() const;
  TMZServerSessionSocket* Items(int32_t AIndex) const;

private:
  TMZServerSocket* FServer;
};

using TMZOnServerSocketSession = TMethodPointer<void(TObject* ASender, TMZServerSessionSocket* ASocket)>;
using TMZOnServerSocketReceiveData =
    TMethodPointer<void(TObject* ASender, TMZServerSessionSocket* ASocket, const Ref<IWYBlockBuffer>& AData)>;

// Whether APeer (numeric IPv4 or IPv6) is one of AAllowed's addresses or
// ranges; an empty list allows every peer, an entry that does not parse
// matches none.
bool MZPeerAllowed(const String& APeer, const String& AAllowed);

class TMZServerSocket : public TLockComponent {
  KV_CLASS(TMZServerSocket, TLockComponent)
public:
  explicit TMZServerSocket(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;

  TWYRZBinarySinkPin* InputPin() const { return FInputPin.Get(); }
  TKVRZTransactionOrBinarySourcePin* OutputPin() const { return FOutputPin.Get(); }
  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  void SetEnabled(bool AValue);
  uint32_t PumpPriority() const { return FLock->GetAccess()->Getter(FPumpPriority); }
  void SetPumpPriority(uint32_t AValue) { FLock->GetAccess()->Setter(FPumpPriority, AValue); }
  int32_t Port() const { return FSocket->GetPort(); }
  void SetPort(int32_t AValue) { FSocket->SetPortProp(AValue); }
  String BindAddress() const { return FSocket->GetHost(); }
  void SetBindAddress(const String& AValue) { FSocket->SetHost(AValue); }
  int32_t MaxConnections() const { return FLock->GetAccess()->Getter(FMaxConnections); }
  void SetMaxConnections(int32_t AValue) { FLock->GetAccess()->SetterMinMax(FMaxConnections, AValue, 0, 1000000); }
  String AllowedPeers() const { return FLock->GetAccess()->Getter(FAllowedPeers); }
  void SetAllowedPeers(const String& AValue) { FLock->GetAccess()->Setter(FAllowedPeers, AValue); }

  TWYErrorEvent OnError() const { return FLock->GetAccess()->Getter(FOnError); }
  void SetOnError(const TWYErrorEvent& AValue) { Store(FOnError, AValue); }
  TMZOnServerSocketSession OnConnected() const { return FLock->GetAccess()->Getter(FOnConnected); }
  void SetOnConnected(const TMZOnServerSocketSession& AValue) { Store(FOnConnected, AValue); }
  TMZOnServerSocketReceiveData OnDataReceived() const { return FLock->GetAccess()->Getter(FOnDataReceived); }
  void SetOnDataReceived(const TMZOnServerSocketReceiveData& AValue) { Store(FOnDataReceived, AValue); }
  TMZOnServerSocketSession OnDisconnected() const { return FLock->GetAccess()->Getter(FOnDisconnected); }
  void SetOnDisconnected(const TMZOnServerSocketSession& AValue) { Store(FOnDisconnected, AValue); }

  const TMZServerSocketClients& Clients() const { return FClients; }
  const Ref<IServerSocket<TMZSessionRef>>& Socket() const { return FSocket; }

  void Send(const void* AData, int64_t ABufLen);
  void Send(const Ref<IWYDataBuffer>& ABuffer);
  void Send(const String& AText);
  void Send(const TBytes& ABytes);

protected:
  void CreateStart(bool AFromConstructor) override;

private:
  template <class V> void Store(V& AField, const V& AValue) {
    FLock->GetAccess()->ExecuteWrite([&] { AField = AValue; });
  }
  TServerSocket<TMZSessionRef>* Server() const {
    return static_cast<TServerSocket<TMZSessionRef>*>(FSocket->GetInstance());
  }
  void TryStart();
  void IntStop();
  void Connected(const Ref<IMZClientSocket>& AConnection);
  void Refuse(const String& APeer, size_t AConnections, String& ARefusal);
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS);

  Ref<IServerSocket<TMZSessionRef>> FSocket;
  TMZServerSocketClients FClients{this};
  Ref<TKVRZTransactionOrBinarySourcePin> FOutputPin;
  Ref<TWYRZBinarySinkPin> FInputPin;
  bool FEnabled = true;
  uint32_t FPumpPriority = 0;
  int32_t FMaxConnections = 64;
  String FAllowedPeers;
  std::atomic<bool> FStopping{false};
  // Held by a start for its length, so a stop elsewhere that gives up its
  // open waits for it (recursive: a receiver of the start may stop).
  std::recursive_mutex FStartMutex;
  // The connections' way back to the component, cut at its destruction
  // (under both mutexes). A delivery (data, a close) holds Mutex shared while
  // it reaches the component and its lock, so the connections deliver side by
  // side (a handler that stops the server waits for the others' receive
  // threads); an error report holds ReportMutex only to queue itself, so a
  // send failing under the component's lock never waits for a delivery that
  // waits for that lock.
  struct TOwnerLink {
    std::shared_mutex Mutex;
    std::mutex ReportMutex;
    TMZServerSocket* Owner;
  };
  std::shared_ptr<TOwnerLink> FOwnerLink{new TOwnerLink{{}, {}, this}};
  TWYErrorEvent FOnError;
  TMZOnServerSocketSession FOnConnected;
  TMZOnServerSocketReceiveData FOnDataReceived;
  TMZOnServerSocketSession FOnDisconnected;
};

namespace MZServerSocket {
void RegisterPkg();
}

} // namespace Korvane
