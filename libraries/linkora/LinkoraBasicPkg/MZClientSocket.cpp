#include "MZClientSocket.h"

#include "Korvane.Categories.LinkoraBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "System.PackageInfo.h"
#include "System.Published.h"

namespace Korvane {

KV_CLASS_IMPL(TMZSocketBonding)
KV_PUBLISHED(TMZSocketBonding) {
  Published.Unit("MZClientSocket")
      .Property("IP", &TMZSocketBonding::IP, &TMZSocketBonding::SetIP)
      .Default(String())
      .Property("Port", &TMZSocketBonding::Port, &TMZSocketBonding::SetPort)
      .Default(0)
      .Property("PortRange", &TMZSocketBonding::PortRange, &TMZSocketBonding::SetPortRange)
      .Default(0);
}

KV_CLASS_IMPL(TMZSocketBondings)
KV_PUBLISHED(TMZSocketBondings) { Published.Unit("MZClientSocket"); }

KV_CLASS_IMPL(TMZClientSocket)
KV_PUBLISHED(TMZClientSocket) {
  Published.Unit("MZClientSocket")
      .Attr<CategoryAttribute>(TLinkoraToolbarCategory::ClassInfo())
      .Property("Host", &TMZClientSocket::Host, &TMZClientSocket::SetHost)
      .Default(String())
      .Property("Port", &TMZClientSocket::Port, &TMZClientSocket::SetPort)
      .Default(80)
      .Property("Bondings", &TMZClientSocket::Bondings, &TMZClientSocket::SetBondings)
      .Property("UseTLS", &TMZClientSocket::UseTLS, &TMZClientSocket::SetUseTLS)
      .Default(false)
      .Property("CAFile", &TMZClientSocket::CAFile, &TMZClientSocket::SetCAFile)
      .Default(String());
}

TMZClientSocket::TMZClientSocket(TComponent* AOwner)
    : TMZBasicComponent(AOwner), FSocket(static_cast<IClientSocket*>(TClientSocket::Create())) {
  FSocket->SetPortProp(80);
  FSocket->SetOnReceive([this](const void* AData, int64_t& ACount) {
    Received(Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(AData, uint32_t(ACount))));
  });
  FSocket->SetOnSend([this](const void*, int64_t&) {
    FLock->GetAccess()->ExecuteRead([this] {
      if (TNotifyEvent event = FOnDataSent) event(this);
    });
  });
  FSocket->SetOnOpen([this](const Ref<IBasicSocket<Ref<IInterface>>>&) {
    if (TNotifyEvent event = FOnConnected) event(this);
  });
  FSocket->SetOnClose([link = FOwnerLink](const Ref<IBasicSocket<Ref<IInterface>>>&) {
    std::lock_guard guard(link->Mutex);
    TMZClientSocket* self = link->Owner;
    if (!self) return;
    // The server's close (or a failed link) ends the stream downstream as
    // IntStop does; a close of IntStop's own sends its end-stop there.
    if (!self->FStopping.load()) self->FOutputPin->EndStop();
    if (self->FOnDisconnected)
      MainThreadExecute(self, true, [self] {
        if (TNotifyEvent event = self->FOnDisconnected) event(self);
      });
  });
  FSocket->SetOnError([this](int32_t ACode, const String& AMessage) { Error(AMessage, uint32_t(ACode)); });
}

void TMZClientSocket::BeforeDestruction() {
  IntStop();
  {
    // A close the server's end is handling on the processing thread finishes first.
    std::lock_guard guard(FOwnerLink->Mutex);
    FOwnerLink->Owner = nullptr;
  }
  RemoveMainThreadExecute(this);
  inherited::BeforeDestruction();
}

void TMZClientSocket::TryStart() {
  if (FSocket->GetActive() || Host().empty()) return;
  FOutputPin->Notify(TRZPumpRequestOperation::Create(this, ptHardware, int32_t(PumpPriority()), 1.0));
  for (int32_t i = 0; i < FBondings->GetCount(); ++i) {
    TMZSocketBonding* b = FBondings->GetItem(i);
    FSocket->AddBonding(TSocketBonding(b->IP(), b->Port(), b->PortRange()));
  }
  FSocket->SetTLS(UseTLS(), CAFile());
  FSocket->Open();
  // A failed connect (reported) starts nothing downstream.
  if (!FSocket->GetActive()) return;
  FUnsentReported = false;
  FOutputPin->Notify(TRZStartSampleRateOperation::Create(1.0));
}

void TMZClientSocket::IntStop() {
  if (!FSocket->GetActive()) return;
  FStopping = true;
  FSocket->Close();
  FStopping = false;
  FOutputPin->EndStop();
}

// Into a link that is not open, the first write fails and is reported as
// the socket reports it; the later ones are dropped unreported until the
// next connect, or a poll into a link gone raised an error at every tick.
void TMZClientSocket::Send(const void* AData, int64_t ACount) {
  if (!FSocket->GetActive() && FUnsentReported.exchange(true)) return;
  FSocket->Send(AData, ACount);
}

TRZNotifyResult TMZClientSocket::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
  if (RZIsOperation<TRZStartSampleRateOperation>(AOperation)) {
    if (Enabled()) TryStart();
  } else if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
    if (Enabled())
      if (Ref<IWYDataBuffer> data = supplied->Value.Query<IWYDataBuffer>())
        Send(data->ByteRead(), int64_t(data->GetByteSize()));
  }
  return false;
}

KV_REGISTER_PKG(MZClientSocket::RegisterPkg)
void MZClientSocket::RegisterPkg() { RegisterComponents({TMZClientSocket::ClassInfo()}); }

namespace {
struct TMZClientSocketRegistration {
  TMZClientSocketRegistration() { RegisterCollectionItemClasses({TMZSocketBonding::ClassInfo()}); }
};
const TMZClientSocketRegistration GMZClientSocketRegistration;
} // namespace

} // namespace Korvane
