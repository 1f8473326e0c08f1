#include "MZServerSocket.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <exception>

#include "Korvane.Categories.LinkoraBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "MZBasicComponent.h"
#include "System.PackageInfo.h"
#include "System.Published.h"

namespace Korvane {

namespace {

// A delivery's shared hold on the component's link, marked on its thread: a
// handler that frees the component from inside gives its own thread's hold
// up, so the free waits only for the deliveries of other threads. (A
// pointer, no destructor: see Korvane.ReentryMark.h.)
class TLinkHold {
public:
  explicit TLinkHold(std::shared_mutex& AMutex) : FLock(AMutex), FOuter(tInnermost) { tInnermost = this; }
  ~TLinkHold() { tInnermost = FOuter; }
  TLinkHold(const TLinkHold&) = delete;
  TLinkHold& operator=(const TLinkHold&) = delete;
  static void ReleaseOwn(std::shared_mutex& AMutex) {
    for (TLinkHold* h = tInnermost; h; h = h->FOuter)
      if (h->FLock.mutex() == &AMutex && h->FLock.owns_lock()) h->FLock.unlock();
  }

private:
  std::shared_lock<std::shared_mutex> FLock;
  TLinkHold* FOuter;
  static inline thread_local TLinkHold* tInnermost = nullptr;
};

} // namespace

KV_CLASS_IMPL(TMZSocketSession)
KV_CLASS_IMPL(TMZBasicSocketOperation)
KV_CLASS_IMPL(TMZSocketConnectOperation)
KV_CLASS_IMPL(TMZSocketDisconnectOperation)
KV_CLASS_IMPL(TMZSocketTransacionOperation)

void TMZServerSessionSocket::Send(const Ref<IWYDataBuffer>& ABuffer) const {
  FSocket->Send(ABuffer->ByteRead(), int64_t(ABuffer->GetByteSize()));
}

bool MZReceivedBytes(const Ref<IRZNotifyOperation>& AOperation, Ref<IWYDataBuffer>& AData) {
  if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
    AData = supplied->Value.Query<IWYDataBuffer>();
    return true;
  }
  auto* carrier = RZOperationAs<TMZSocketOperationCarrier>(AOperation);
  Ref<IMZSocketTransacionOperation> transaction;
  if (carrier) transaction = carrier->Value.Query<IMZSocketTransacionOperation>();
  if (!transaction) return false;
  AData = transaction->GetDataBuffer();
  return true;
}

TMZServerSessionSocket* MZSessionSocket(const Ref<IMZClientSocket>& ASocket) {
  TMZSessionRef session = ASocket->GetSession();
  return session ? &static_cast<TMZSocketSession*>(session.Get())->View : nullptr;
}

int32_t TMZServerSocketClients::Count() const { return int32_t(FServer->Socket()->GetClients().size()); }

TMZServerSessionSocket* TMZServerSocketClients::Items(int32_t AIndex) const {
  const TConnectionSockets<TMZSessionRef> clients = FServer->Socket()->GetClients();
  if (AIndex < 0 || size_t(AIndex) >= clients.size()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  return MZSessionSocket(Ref<IMZClientSocket>(static_cast<IMZClientSocket*>(clients[size_t(AIndex)].Get())));
}

// ---------------------------------------------------------------------------
// Peer matching

namespace {

// An address as 16 bytes (IPv4 in the IPv4-mapped IPv6 form) and the prefix
// length its family adds to a mask (96 for IPv4).
bool ParseAddress(const String& AText, std::array<uint8_t, 16>& AOut, int32_t& AOffset) {
  in_addr v4{};
  if (::inet_pton(AF_INET, AText.c_str(), &v4) == 1) {
    AOut = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    std::memcpy(AOut.data() + 12, &v4, 4);
    AOffset = 96;
    return true;
  }
  String text = AText;
  if (const size_t zone = text.find('%'); zone != String::npos) text.resize(zone);
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  std::memcpy(AOut.data(), &v6, 16);
  AOffset = 0;
  return true;
}

bool IsMapped(const std::array<uint8_t, 16>& A) {
  static const uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return std::memcmp(A.data(), prefix, 12) == 0;
}

bool EntryMatches(const std::array<uint8_t, 16>& APeer, const String& AEntry) {
  String address = AEntry;
  int32_t bits = -1;
  if (const size_t slash = AEntry.find('/'); slash != String::npos) {
    address = AEntry.substr(0, slash);
    const String length = AEntry.substr(slash + 1);
    if (length.empty() || length.size() > 3 || length.find_first_not_of("0123456789") != String::npos) return false;
    bits = std::stoi(length);
  }
  std::array<uint8_t, 16> net{};
  int32_t offset = 0;
  if (!ParseAddress(address, net, offset)) return false;
  if (bits < 0) bits = 128 - offset;
  if (bits > 128 - offset) return false;
  // An IPv4 range matches IPv4 (and IPv4-mapped) peers only.
  if (offset == 96 && !IsMapped(APeer)) return false;
  bits += offset;
  for (int32_t i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
    const uint8_t mask = bits >= 8 ? 0xFF : uint8_t(0xFF << (8 - bits));
    if ((APeer[size_t(i)] & mask) != (net[size_t(i)] & mask)) return false;
  }
  return true;
}

} // namespace

bool MZPeerAllowed(const String& APeer, const String& AAllowed) {
  std::vector<String> entries;
  String entry;
  for (const char c : AAllowed + " ") {
    if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!entry.empty()) entries.push_back(entry);
      entry.clear();
    } else {
      entry += c;
    }
  }
  if (entries.empty()) return true;
  std::array<uint8_t, 16> peer{};
  int32_t offset = 0;
  if (!ParseAddress(APeer, peer, offset)) return false;
  for (const String& e : entries)
    if (EntryMatches(peer, e)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// The component

KV_CLASS_IMPL(TMZServerSocket)
KV_PUBLISHED(TMZServerSocket) {
  Published.Unit("MZServerSocket")
      .Attr<CategoryAttribute>(TLinkoraToolbarCategory::ClassInfo())
      .Property("InputPin", &TMZServerSocket::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TMZServerSocket::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Enabled", &TMZServerSocket::Enabled, &TMZServerSocket::SetEnabled)
      .Default(true)
      .Property("PumpPriority", &TMZServerSocket::PumpPriority, &TMZServerSocket::SetPumpPriority)
      .Default(0u)
      .Property("Port", &TMZServerSocket::Port, &TMZServerSocket::SetPort)
      .Default(80)
      .Property("BindAddress", &TMZServerSocket::BindAddress, &TMZServerSocket::SetBindAddress)
      .Default(String("127.0.0.1"))
      .Property("MaxConnections", &TMZServerSocket::MaxConnections, &TMZServerSocket::SetMaxConnections)
      .Default(64)
      .Property("AllowedPeers", &TMZServerSocket::AllowedPeers, &TMZServerSocket::SetAllowedPeers)
      .Default(String())
      .Property("OnError", &TMZServerSocket::OnError, &TMZServerSocket::SetOnError)
      .Property("OnConnected", &TMZServerSocket::OnConnected, &TMZServerSocket::SetOnConnected)
      .Property("OnDataReceived", &TMZServerSocket::OnDataReceived, &TMZServerSocket::SetOnDataReceived)
      .Property("OnDisconnected", &TMZServerSocket::OnDisconnected, &TMZServerSocket::SetOnDisconnected);
}

TMZServerSocket::TMZServerSocket(TComponent* AOwner)
    : TLockComponent(AOwner),
      FSocket(static_cast<IServerSocket<TMZSessionRef>*>(TServerSocket<TMZSessionRef>::Create())) {
  FSocket->SetPortProp(80);
  FSocket->SetHost("127.0.0.1");
  FSocket->SetOnClientConnect([this](const Ref<IMZClientSocket>& AConnection) { Connected(AConnection); });
  FSocket->SetOnError([link = FOwnerLink](int32_t ACode, const String& AMessage) {
    std::lock_guard guard(link->ReportMutex);
    if (TMZServerSocket* self = link->Owner)
      MZQueueError(self, [self] { return self->OnError(); }, AMessage, uint32_t(ACode));
  });
  Server()->SetAcceptFilter(
      [this](const String& APeer, size_t ACount, String& ARefusal) { Refuse(APeer, ACount, ARefusal); });
  const Ref<IBasicLock> lock(FLock.Get());
  FOutputPin = TKVRZTransactionOrBinarySourcePin::Create(
      this, lock, Ref<IBasicLock>(), TRZNotifyEvent([](WY_RZ_HANDLER_ARGS) {
        (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AOperation, (void)AState;
        return TRZNotifyResult(false);
      }));
  FOutputPin->SetName("OutputPin");
  FInputPin = TWYRZBinarySinkPin::Create(this, lock, TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                           return SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation,
                                                               AState);
                                         }));
  FInputPin->SetName("InputPin");
  FInputPin->SetIgnoreUpstream(true);
}

void TMZServerSocket::CreateStart(bool AFromConstructor) {
  if (AFromConstructor) FEnabled = false;
  inherited::CreateStart(AFromConstructor);
  if (Enabled()) TryStart();
}

void TMZServerSocket::SetEnabled(bool AValue) {
  MZSetEnabled(this, FEnabled, AValue, [this] { TryStart(); }, [this] { IntStop(); });
}

void TMZServerSocket::BeforeDestruction() {
  IntStop();
  {
    // A connection closing on the processing thread meanwhile finishes first
    // (a delivery of this thread, whose handler frees the component, does not).
    TLinkHold::ReleaseOwn(FOwnerLink->Mutex);
    std::unique_lock guard(FOwnerLink->Mutex);
    std::lock_guard report(FOwnerLink->ReportMutex);
    FOwnerLink->Owner = nullptr;
  }
  FOutputPin->EndStop();
  FSocket->SetOnClientConnect(nullptr);
  Server()->SetAcceptFilter(nullptr);
  FSocket->SetOnError(nullptr);
  FInputPin->Disconnect();
  FOutputPin->Disconnect();
  FSocket = nullptr;
  RemoveMainThreadExecute(this);
  inherited::BeforeDestruction();
}

void TMZServerSocket::TryStart() {
  std::lock_guard start(FStartMutex);
  if (FSocket->GetActive()) return;
  FOutputPin->Notify(TRZPumpRequestOperation::Create(this, ptHardware, int32_t(PumpPriority()), 1.0));
  FSocket->Open();
  if (!FSocket->GetActive()) {
    // Given up by a stop elsewhere: nothing to report.
    if (Server()->OpenAborted()) return;
    // Nothing listens: downstream is not left started.
    const int32_t code = sock_socketerror();
    FOutputPin->EndStop();
    throw ESocketError("Could not connect to server: " + SocketErrorMessage(code));
  }
  FOutputPin->Notify(TRZStartSampleRateOperation::Create(1.0));
}

void TMZServerSocket::IntStop() {
  // A start on another thread may wait for the lookup of the bind address
  // (a name server that does not answer): it is given up and waited for.
  Server()->AbortOpen();
  {
    std::lock_guard start(FStartMutex);
    Server()->ResumeOpens();
  }
  if (!FSocket->GetActive()) return;
  FStopping = true;
  // The sessions stay until the connections go: the listen thread may be
  // announcing one right now.
  for (const auto& c : FSocket->GetClients()) {
    c->SetOnReceive(nullptr);
    c->SetOnError(nullptr);
    c->SetOnClose(nullptr);
  }
  FSocket->Close();
  FStopping = false;
  FOutputPin->EndStop();
}

void TMZServerSocket::Refuse(const String& APeer, size_t AConnections, String& ARefusal) {
  if (FStopping) {
    ARefusal = "Refused connection from " + APeer + ": the server is stopping";
  } else if (AConnections >= size_t(MaxConnections())) {
    ARefusal = "Refused connection from " + APeer + ": " + IntToStr(MaxConnections()) + " connections already";
  } else if (!MZPeerAllowed(APeer, AllowedPeers())) {
    ARefusal = "Refused connection from " + APeer + ": not an allowed peer";
  }
}

void TMZServerSocket::Connected(const Ref<IMZClientSocket>& AConnection) {
  IMZClientSocket* raw = AConnection.Get();
  AConnection->SetSession(TMZSessionRef(static_cast<IMZSocketSession*>(TMZSocketSession::Create(raw))));
  TMZServerSessionSocket* view = MZSessionSocket(AConnection);
  const std::shared_ptr<TOwnerLink> link = FOwnerLink;
  // A handler that raises is reported; the connection is joined all the
  // same (else it read on with nothing to take its bytes).
  try {
    if (TMZOnServerSocketSession event = OnConnected()) event(this, view);
  } catch (...) {
    ReportException(std::current_exception());
  }
  if (!link->Owner) return; // the handler freed the component
  // A handler that stopped the server (its end-stop has gone down) or closed
  // the connection has ended it already: a connect sent now would be one
  // downstream is never told has ended.
  if (FStopping || !AConnection->GetActive()) return;
  FOutputPin->Notify(TMZSocketOperationCarrier::Create(
      Ref<IInterface>(static_cast<IMZSocketConnectOperation*>(TMZSocketConnectOperation::Create(AConnection)))));
  // The connection's callbacks hold it weakly (it owns them), and reach the
  // component only while it lives (a connection may close on the processing
  // thread after the component went, or a handler free it).
  AConnection->SetOnReceive([link, raw](const void* AData, int64_t& ACount) {
    TLinkHold hold(link->Mutex);
    TMZServerSocket* self = link->Owner;
    if (!self) return;
    Ref<IMZClientSocket> connection(raw);
    TMZServerSessionSocket* session = MZSessionSocket(connection);
    if (!session) return;
    Ref<IWYBlockBuffer> buffer(TWYBlockBuffer::CreateData(AData, uint32_t(ACount)));
    // The block goes downstream also when OnDataReceived raises; the failure
    // then reaches the receive thread, which reports it.
    std::exception_ptr failure;
    try {
      if (TMZOnServerSocketReceiveData event = self->OnDataReceived()) event(self, session, buffer);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!link->Owner) return; // the handler freed the component
    self->FOutputPin->Notify(TMZSocketOperationCarrier::Create(Ref<IInterface>(static_cast<IMZSocketTransacionOperation*>(
        TMZSocketTransacionOperation::Create(connection, buffer.As<IWYDataBuffer>())))));
    if (failure) std::rethrow_exception(failure);
  });
  AConnection->SetOnClose([link](const Ref<IMZClientSocket>& AClosed) {
    TLinkHold hold(link->Mutex);
    TMZServerSocket* self = link->Owner;
    if (!self || self->FStopping) return;
    TMZServerSessionSocket* session = MZSessionSocket(AClosed);
    if (!session) return;
    if (TMZOnServerSocketSession event = self->OnDisconnected()) event(self, session);
    if (!link->Owner) return; // the handler freed the component
    self->FOutputPin->Notify(TMZSocketOperationCarrier::Create(
        Ref<IInterface>(static_cast<IMZSocketDisconnectOperation*>(TMZSocketDisconnectOperation::Create(AClosed)))));
  });
}

// Every connection takes the bytes as fast as it reads them: each is given
// what fits in turn, so one that reads nothing holds up no other (a send to
// each in turn waited on it for good, and every other client with it). One
// that takes nothing for kMZServerSendStallMs is closed and reported.
void TMZServerSocket::Send(const void* AData, int64_t ABufLen) {
  using TConnection = TConnectionSocket<TMZSessionRef>;
  using TClock = std::chrono::steady_clock;
  struct TPending {
    Ref<IConnectionSocket<TMZSessionRef>> Client;
    TConnection* Socket;
    int64_t Sent;
    TClock::time_point Moved;
  };
  const auto* bytes = static_cast<const uint8_t*>(AData);
  std::vector<TPending> pending;
  for (const auto& c : FSocket->GetClients()) {
    if (auto* socket = dynamic_cast<TConnection*>(c->GetInstance()))
      pending.push_back({c, socket, 0, TClock::now()});
    else
      c->Send(AData, ABufLen);
  }
  int32_t wait = 0;
  while (!pending.empty()) {
    bool moved = false;
    for (size_t i = 0; i < pending.size();) {
      TPending& p = pending[i];
      const int64_t n = p.Sent < ABufLen ? p.Socket->SendSome(bytes + p.Sent, ABufLen - p.Sent, wait) : 0;
      if (n > 0) {
        p.Sent += n;
        p.Moved = TClock::now();
        moved = true;
      }
      bool done = n < 0 || p.Sent >= ABufLen; // an error is reported by the send
      if (!done && TClock::now() - p.Moved >= std::chrono::milliseconds(kMZServerSendStallMs)) {
        if (TSocketErrorEvent report = FSocket->GetOnError())
          report(WSAETIMEDOUT, "send: " + p.Client->GetIPAddress() + " took no data for " +
                                   IntToStr(kMZServerSendStallMs / 1000) + " s and was closed");
        // Closed as a peer's close is, on the processing thread: a close here,
        // perhaps under the component's lock, would wait for a delivery that
        // waits for that lock.
        const Ref<IConnectionSocket<TMZSessionRef>> client = p.Client;
        p.Socket->ProcessingThread()->Process([client] { client->Close(); });
        done = true;
      }
      if (done) pending.erase(pending.begin() + ptrdiff_t(i));
      else ++i;
    }
    // Nobody took anything: the next round waits for room on each in turn.
    wait = moved ? 0 : std::max<int32_t>(1, 10 / int32_t(std::max<size_t>(pending.size(), 1)));
  }
}

void TMZServerSocket::Send(const Ref<IWYDataBuffer>& ABuffer) { Send(ABuffer->ByteRead(), int64_t(ABuffer->GetByteSize())); }

void TMZServerSocket::Send(const String& AText) { Send(AText.data(), int64_t(AText.size())); }

void TMZServerSocket::Send(const TBytes& ABytes) { Send(ABytes.data(), int64_t(ABytes.size())); }

TRZNotifyResult TMZServerSocket::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
  if (auto* carrier = RZOperationAs<TMZSocketOperationCarrier>(AOperation)) {
    if (Ref<IMZSocketTransacionOperation> t = carrier->Value.Query<IMZSocketTransacionOperation>()) {
      const Ref<IWYDataBuffer> data = t->GetDataBuffer();
      if (data) t->GetClientSocket()->Send(data->ByteRead(), int64_t(data->GetByteSize()));
    }
  } else if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
    if (Enabled())
      if (Ref<IWYDataBuffer> data = supplied->Value.Query<IWYDataBuffer>()) Send(data);
  }
  return false;
}

KV_REGISTER_PKG(MZServerSocket::RegisterPkg)
void MZServerSocket::RegisterPkg() { RegisterComponents({TMZServerSocket::ClassInfo()}); }

} // namespace Korvane
