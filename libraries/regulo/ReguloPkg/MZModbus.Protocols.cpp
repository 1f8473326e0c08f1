// The Modbus server protocols (MZModbus.h): the shared base, the raw protocol, the
// serial protocol (RTU and ASCII framing by the packet detect interval) and the TCP
// protocol with its connections. The device, the pins, transactions and delay timer
// are in MZModbus.cpp, the tables and items in MZModbus.Tables.cpp.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <utility>

#include "Korvane.Categories.Regulo.h"
#include "MZModbus.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Server protocols

KV_CLASS_IMPL(TMZModbusServerBasicProtocol)
KV_PUBLISHED(TMZModbusServerBasicProtocol) {
  Published.Unit("MZModbus")
      .Attr<CategoryAttribute>(TReguloModbusControlToolbarCategory::ClassInfo())
      .Property("ModbusOutputPin", &TMZModbusServerBasicProtocol::ModbusOutputPin)
      .Attr<RZPrimaryPinAttribute>();
}

TMZModbusServerBasicProtocol::TMZModbusServerBasicProtocol(TComponent* AOwner) : TMZBasicBinaryInOutComponent(AOwner) {
  FModbusOutputPin = TKVRZModbusSourcePin::Create(
      this, Ref<IBasicLock>(FLock.Get()), Ref<IBasicLock>(), TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
        (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
        if (AState.Contains(nsQuery)) return TRZNotifyResult(false);
        if (auto* op = RZOperationAs<TMZModbusTransactionOperation>(AOperation))
          if (op->Value)
            if (Ref<IWYDataBuffer> response = op->Value->GetResponseBuffer()) SendResponse(response);
        return TRZNotifyResult(false);
      }));
  FModbusOutputPin->SetName("ModbusOutputPin");
}

void TMZModbusServerBasicProtocol::BeforeDestruction() {
  FInputPin->Disconnect();
  FModbusOutputPin->Disconnect();
  FOutputPin->Disconnect();
  // A delivery begun before the pins were parted may be under way or wait for
  // the lock: a stop section waits for the one and refuses the other, and is
  // held until the lock is closed, so none runs while the protocol goes.
  Ref<ILockSection> stop = FLock->StopLock();
  inherited::BeforeDestruction();
}

void TMZModbusServerBasicProtocol::SendRequest(const Ref<IMZModbusTransacion>& ATransaction) {
  FModbusOutputPin->Notify(TMZModbusTransactionOperation::Create(ATransaction));
}

KV_CLASS_IMPL(TMZModbusServerRawProtocol)
KV_PUBLISHED(TMZModbusServerRawProtocol) {
  Published.Unit("MZModbus").Attr<NameAttribute>("Modbus Server(Slave) Raw Protocol");
}

TRZNotifyResult TMZModbusServerRawProtocol::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
  if (AState.Contains(nsQuery)) return false;
  if (auto* buffer = RZOperationAs<TRZSuppliedBufferOperation>(AOperation))
    if (Ref<IWYDataBuffer> data = buffer->Value.Query<IWYDataBuffer>())
      SendRequest(Ref<IMZModbusTransacion>(TMZModbusTransacion::Create(data)));
  return false;
}

void TMZModbusServerRawProtocol::SendResponse(const Ref<IWYDataBuffer>& AResponse) {
  FOutputPin->SubmitBuffer(AResponse.As<IWYData>());
}

KV_CLASS_IMPL(TMZModbusServerSerialProtocol)
KV_PUBLISHED(TMZModbusServerSerialProtocol) {
  using P = TMZModbusServerSerialProtocol;
  Published.Unit("MZModbus")
      .Attr<NameAttribute>("Modbus Server(Slave) Serial Protocol")
      .Property("PacketDetectInterval", &P::PacketDetectInterval, &P::SetPacketDetectInterval)
      .Default(100u)
      .Attr<NameAttribute>("Packet Detect Interval(mS)")
      .Property("Format", &P::Format, &P::SetFormat)
      .Default(TMZModbusSerialFormat::RTU);
}

TMZModbusServerSerialProtocol::TMZModbusServerSerialProtocol(TComponent* AOwner, const Ref<ITimeSource>& ASource)
    : TMZModbusServerBasicProtocol(AOwner), FBufferAccumulator(TWYBlockBuffer::Create()) {
  FReceivingTimer = TKVDelayTimer::Create([this] { TryProcessAcumulattor(); }, ASource);
}

void TMZModbusServerSerialProtocol::BeforeDestruction() {
  // Bytes may still come on the port's thread. The timer is taken under the
  // lock they take and cleared outside it (its procedure takes the lock, and
  // is waited for); the base then waits for a delivery under way.
  FInputPin->Disconnect();
  Ref<IKVDelayTimer> timer;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    timer = std::exchange(FReceivingTimer, nullptr);
  }
  if (timer) timer->Clear();
  timer = nullptr;
  inherited::BeforeDestruction();
}

TRZNotifyResult TMZModbusServerSerialProtocol::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
  if (AState.Contains(nsQuery)) return false;
  auto* buffer = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
  if (!buffer) return false;
  Ref<IWYDataBuffer> data = buffer->Value.Query<IWYDataBuffer>();
  if (!data) return false;
  Ref<ILockSection> hold = FLock->WriteLock();
  if (Format() == TMZModbusSerialFormat::Ascii) {
    FBufferAccumulator->Append(data);
    TryProcessAsciiAcumulattor();
    return false;
  }
  if (!FOverflow) {
    FBufferAccumulator->Append(data);
    if (FBufferAccumulator->GetSize() > MaxRTUFrame) {
      // Longer than any RTU frame: dropped whole, up to the next silence.
      FBufferAccumulator->Resize(0, false);
      FOverflow = true;
    }
  }
  if (FReceivingTimer) FReceivingTimer->Reset(int32_t(std::min<uint32_t>(PacketDetectInterval(), INT32_MAX)));
  return false;
}

void TMZModbusServerSerialProtocol::TryProcessAsciiAcumulattor() {
  Ref<IWYBlockBuffer> frame;
  while (TryExtractBuffer(FBufferAccumulator, frame)) {
    FCurrentTransaction = TMZModbusTransacion::Create(frame.As<IWYDataBuffer>());
    SendRequest(FCurrentTransaction);
  }
  const int32_t size = int32_t(FBufferAccumulator->GetSize());
  if (size <= int32_t(MaxAsciiFrame)) return;
  // What lies before the last ':' can never end a frame.
  const uint8_t* chars = FBufferAccumulator->Read();
  int32_t last = size - 1;
  while (last >= 0 && chars[last] != ':') --last;
  if (last <= 0 || size - last > int32_t(MaxAsciiFrame))
    FBufferAccumulator->Resize(0, false);
  else
    FBufferAccumulator->Remove(0, last);
}

void TMZModbusServerSerialProtocol::TryProcessAcumulattor() {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (!hold) return;
  if (!FOverflow)
    if (Ref<IWYBlockBuffer> message =
            RTUFrameMessage(FBufferAccumulator->Read(), int32_t(FBufferAccumulator->GetSize()))) {
      FCurrentTransaction = TMZModbusTransacion::Create(message.As<IWYDataBuffer>());
      SendRequest(FCurrentTransaction);
    }
  FOverflow = false;
  FBufferAccumulator->Resize(0, false);
}

void TMZModbusServerSerialProtocol::SendResponse(const Ref<IWYDataBuffer>& AResponse) {
  FOutputPin->SubmitBuffer(MakeOutputBuffer(Format(), AResponse).As<IWYData>());
}

// The TCP protocol

// The answers of a connection leave on its own sender thread, one after
// another, so a send that waits for a peer that does not read holds no lock
// of the protocol, of the device or of the server socket delivering into it.
struct TMZModbusServerTCPProtocol::TOutgoing {
  std::atomic<size_t> Bytes{0};     // handed to the sender and not yet sent
  std::atomic<bool> Dropped{false}; // the connection is closed or closing: nothing more is sent
};

struct TMZModbusServerTCPProtocol::TConnection {
  ~TConnection() {
    if (!Sender) return;
    // Never waited for: its send may wait on the peer until the connection closes.
    if (Outgoing->Dropped) {
      Sender->Terminate();
    } else {
      // Answers already queued still go out, then the thread ends.
      Ref<IProcessingThread> sender = Sender;
      if (!Sender->Process([sender] { sender->Terminate(); })) Sender->Terminate();
    }
  }
  Ref<IMZClientSocket> Socket; // nil: the plain-byte record
  std::vector<uint8_t> Accumulator;
  std::deque<std::pair<Ref<IMZModbusTransacion>, uint16_t>> Pending;
  std::shared_ptr<TOutgoing> Outgoing = std::make_shared<TOutgoing>();
  Ref<IProcessingThread> Sender; // made with the first answer
};

KV_CLASS_IMPL(TMZModbusServerTCPProtocol)
KV_PUBLISHED(TMZModbusServerTCPProtocol) {
  using P = TMZModbusServerTCPProtocol;
  Published.Unit("MZModbus")
      .Attr<CategoryAttribute>(TReguloModbusControlToolbarCategory::ClassInfo())
      .Attr<NameAttribute>("Modbus Server(Slave) TCP/IP Protocol")
      .Property("InputPin", &P::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &P::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ModbusOutputPin", &P::ModbusOutputPin)
      .Attr<RZPrimaryPinAttribute>();
}

TMZModbusServerTCPProtocol::TMZModbusServerTCPProtocol(TComponent* AOwner) : TLockComponent(AOwner) {
  const Ref<IBasicLock> lock(FLock.Get());
  FInputPin = TKVRZTransactionOrBinarySinkPin::Create(this, lock, TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                                        return SinkDispatch(APin, AOtherPin, AHandler, ADataType,
                                                                            AOperation, AState);
                                                      }));
  FInputPin->SetName("InputPin");
  FOutputPin = TWYRZBinarySourcePin::Create(this, lock, Ref<IBasicLock>(),
                                            TRZNotifyEvent([](WY_RZ_HANDLER_ARGS) {
                                              (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType,
                                                  (void)AOperation, (void)AState;
                                              return TRZNotifyResult(false);
                                            }));
  FOutputPin->SetName("OutputPin");
  FModbusOutputPin = TKVRZModbusSourcePin::Create(this, lock, Ref<IBasicLock>(), TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                                    return PacketSourceDispatch(APin, AOtherPin, AHandler, ADataType,
                                                                                AOperation, AState);
                                                  }));
  FModbusOutputPin->SetName("ModbusOutputPin");
}

TMZModbusServerTCPProtocol::~TMZModbusServerTCPProtocol() = default;

void TMZModbusServerTCPProtocol::BeforeDestruction() {
  // Bytes may still come on the connections' threads, also in a delivery
  // begun before the pins were parted. After the pins, the closes under way
  // are waited for; then a stop section waits for a delivery under way and is
  // held until the lock is closed, and the records go inside it.
  FInputPin->Disconnect();
  FModbusOutputPin->Disconnect();
  FOutputPin->Disconnect();
  const auto waitCloses = [this](bool ALast) {
    Ref<IProcessingThread> closer;
    {
      std::lock_guard guard(FMutex);
      closer = ALast ? std::exchange(FCloser, nullptr) : FCloser;
      if (ALast) FConnections.clear();
    }
    if (closer) closer->ProcessBlocking([] {});
  };
  waitCloses(false);
  Ref<ILockSection> stop = FLock->StopLock();
  waitCloses(true); // one a delivery queued meanwhile
  inherited::BeforeDestruction();
}

size_t TMZModbusServerTCPProtocol::ConnectionCount() {
  std::lock_guard guard(FMutex);
  return FConnections.size();
}

TRZNotifyResult TMZModbusServerTCPProtocol::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
  if (AState.Contains(nsQuery)) return false;
  if (auto* carrier = RZOperationAs<TMZSocketOperationCarrier>(AOperation)) {
    if (Ref<IMZSocketConnectOperation> connect = carrier->Value.Query<IMZSocketConnectOperation>()) {
      Ref<IMZClientSocket> socket = connect->GetClientSocket();
      if (!socket) return false;
      auto record = std::make_shared<TConnection>();
      record->Socket = socket;
      std::lock_guard guard(FMutex);
      FConnections[socket.Get()] = record;
    } else if (Ref<IMZSocketDisconnectOperation> disconnect = carrier->Value.Query<IMZSocketDisconnectOperation>()) {
      std::lock_guard guard(FMutex);
      Drop(disconnect->GetClientSocket().Get());
    } else if (Ref<IMZSocketTransacionOperation> data = carrier->Value.Query<IMZSocketTransacionOperation>()) {
      if (Ref<IMZClientSocket> socket = data->GetClientSocket()) AddBuffer(socket, data->GetDataBuffer());
    }
  } else if (auto* buffer = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
    if (Ref<IWYDataBuffer> data = buffer->Value.Query<IWYDataBuffer>()) AddBuffer(nullptr, data);
  } else if (RZIsOperation<TRZEndStopOperation>(AOperation)) {
    // The plain bytes' link ended (a client socket's server closed it): the
    // rest of a request it cut short never comes, and the next link's
    // requests would be read after its head. A server socket's end-stop
    // (disabled) closed every connection without their disconnects: their
    // records, and the connections they held, went on for good.
    std::lock_guard guard(FMutex);
    std::vector<IMZClientSocket*> ended;
    for (const auto& [socket, record] : FConnections)
      if (socket) ended.push_back(socket);
    for (IMZClientSocket* socket : ended) Drop(socket);
    if (auto found = FConnections.find(nullptr); found != FConnections.end()) {
      found->second->Accumulator.clear();
      found->second->Pending.clear();
    }
  }
  return false;
}

void TMZModbusServerTCPProtocol::AddBuffer(const Ref<IMZClientSocket>& ASocket, const Ref<IWYDataBuffer>& AData) {
  if (!AData) return;
  {
    std::unique_lock guard(FMutex);
    auto found = FConnections.find(ASocket.Get());
    if (found == FConnections.end()) {
      if (ASocket) return; // no connect seen: dropped
      found = FConnections.emplace(nullptr, std::make_shared<TConnection>()).first;
    }
    std::shared_ptr<TConnection> record = found->second;
    const uint8_t* bytes = AData->ByteRead();
    record->Accumulator.insert(record->Accumulator.end(), bytes, bytes + AData->GetByteSize());
    while (record->Accumulator.size() >= sizeof(TModBusHeader)) {
      TModBusHeader header;
      std::memcpy(&header, record->Accumulator.data(), sizeof header);
      const uint32_t length = Swap16(header.RecLength);
      if (header.ProtocolID != 0 || length < 2 || length > 254) {
        // Not a Modbus frame: the connection can never resynchronise.
        if (ASocket) {
          Drop(ASocket.Get());
          CloseLater(ASocket);
        } else {
          record->Accumulator.clear();
          record->Pending.clear();
        }
        break;
      }
      if (record->Accumulator.size() < length + sizeof header) break;
      Ref<IWYBlockBuffer> message(TWYBlockBuffer::CreateData(record->Accumulator.data() + sizeof header, length));
      Ref<IMZModbusTransacion> transaction(TMZModbusTransacion::Create(message.As<IWYDataBuffer>()));
      if (record->Pending.size() >= MaxPending) record->Pending.pop_front();
      record->Pending.emplace_back(transaction, header.TransactionID);
      record->Accumulator.erase(record->Accumulator.begin(), record->Accumulator.begin() + length + sizeof header);
      // The devices answer during the send (PacketSourceDispatch, on this thread).
      FModbusOutputPin->Notify(TMZModbusTransactionOperation::Create(transaction));
      // An answer may have closed the connection (its peer does not read).
      if (ASocket && FConnections.find(ASocket.Get()) == FConnections.end()) break;
    }
  }
}

void TMZModbusServerTCPProtocol::Drop(IMZClientSocket* ASocket) {
  auto found = FConnections.find(ASocket);
  if (found == FConnections.end()) return;
  found->second->Outgoing->Dropped = true;
  FConnections.erase(found);
}

void TMZModbusServerTCPProtocol::CloseLater(const Ref<IMZClientSocket>& ASocket) {
  if (!FCloser) FCloser = TProcessingThread::Create("TMZModbusServerTCPProtocol.Close");
  FCloser->Process([ASocket] { ASocket->Close(); });
}

TRZNotifyResult TMZModbusServerTCPProtocol::PacketSourceDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
  if (AState.Contains(nsQuery)) return false;
  auto* op = RZOperationAs<TMZModbusTransactionOperation>(AOperation);
  if (!op || !op->Value) return false;
  Ref<IWYDataBuffer> response = op->Value->GetResponseBuffer();
  if (!response) return false;
  std::lock_guard guard(FMutex);
  for (auto& [key, record] : FConnections) {
    auto pending = std::find_if(record->Pending.begin(), record->Pending.end(),
                                [&](const auto& AEntry) { return AEntry.first.Get() == op->Value.Get(); });
    if (pending == record->Pending.end()) continue;
    const uint16_t id = pending->second;
    record->Pending.erase(pending);
    std::vector<uint8_t> frame(sizeof(TModBusHeader) + response->GetByteSize());
    const TModBusHeader header{id, 0, Swap16(uint16_t(response->GetByteSize()))};
    std::memcpy(frame.data(), &header, sizeof header);
    std::memcpy(frame.data() + sizeof header, response->ByteRead(), response->GetByteSize());
    if (!record->Socket) {
      FOutputPin->SubmitBuffer(Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(frame.data(), uint32_t(frame.size())))
                                   .As<IWYData>());
      break;
    }
    const std::shared_ptr<TOutgoing> outgoing = record->Outgoing;
    if (outgoing->Bytes + frame.size() > MaxOutgoing) {
      // The peer does not read what it asked for: closed, as a bad header.
      const Ref<IMZClientSocket> socket = record->Socket;
      Drop(socket.Get());
      CloseLater(socket);
      break;
    }
    if (!record->Sender) {
      TProcessingThread* sender = TProcessingThread::Create("TMZModbusServerTCPProtocol.Send");
      record->Sender = sender;
      sender->SetFreeOnTerminate(true);
    }
    outgoing->Bytes += frame.size();
    record->Sender->Process([socket = record->Socket, outgoing, frame = std::move(frame)] {
      if (!outgoing->Dropped) socket->Send(frame.data(), int64_t(frame.size()));
      outgoing->Bytes -= frame.size();
    });
    break;
  }
  return false;
}

} // namespace Korvane
