#include "MZClientSocket.h"

#include <pthread.h>

#include <chrono>
#include <exception>
#include <utility>

#include "Korvane.Categories.LinkoraBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "Korvane.Threads.h"
#include "MZServerSocket.h"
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
    // A handler that raises is reported and the open goes on to its receive
    // thread (else the link stayed open with nothing reading it).
    try {
      if (TNotifyEvent event = FOnConnected) event(this);
    } catch (...) {
      ReportException(std::current_exception());
    }
  });
  FSocket->SetOnClose([link = FOwnerLink](const Ref<IBasicSocket<Ref<IInterface>>>&) {
    std::lock_guard guard(link->Mutex);
    TMZClientSocket* self = link->Owner;
    if (!self) return;
    // The server's close (or a failed link) ends the stream downstream as
    // IntStop does; a close of IntStop's own sends its end-stop there.
    if (self->FStopping.load() == 0) self->EndStopAfterStart();
    // A receiver of that end-stop may have freed the component (its free,
    // on this thread, takes the link's lock again and clears Owner).
    if (!link->Owner) return;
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
    // A start still waiting for the connect leaves first (the stop has woken it).
    std::unique_lock lock(FConnectMutex);
    FConnectDone.wait(lock, [this] { return FStartWaiters == 0; });
  }
  if (FConnectThread.joinable() && FConnectThread.get_id() == std::this_thread::get_id()) {
    // Freed from a handler on the connect thread (OnConnected, or a receiver
    // of the start): that thread ends without touching the component again,
    // so the end-stop a stop inside the start left owed goes now.
    FConnectThread.detach();
    bool owed = false;
    {
      std::lock_guard guard(FConnectMutex);
      owed = std::exchange(FEndStopOwed, false);
    }
    if (owed) FOutputPin->EndStop();
  } else {
    JoinConnectThread();
  }
  {
    // A close the server's end is handling on the processing thread finishes first.
    std::lock_guard guard(FOwnerLink->Mutex);
    FOwnerLink->Owner = nullptr;
  }
  // A holder of Socket() (or the connect's own thread) reaches no handler of
  // the freed component.
  FSocket->SetOnReceive(nullptr);
  FSocket->SetOnSend(nullptr);
  FSocket->SetOnOpen(nullptr);
  FSocket->SetOnError([](int32_t, const String&) {});
  RemoveMainThreadExecute(this);
  inherited::BeforeDestruction();
}

void TMZClientSocket::JoinConnectThread() {
  if (FConnectThread.joinable() && FConnectThread.get_id() != std::this_thread::get_id()) FConnectThread.join();
}

void TMZClientSocket::TryStart() {
  if (FSocket->GetActive() || Host().empty()) return;
  const bool onConnectThread = FConnectThreadId.load() == std::this_thread::get_id();
  uint64_t start = 0;
  {
    std::lock_guard guard(FConnectMutex);
    // A connect under way for a start not stopped since brings its own start.
    if (FConnecting && !onConnectThread) return;
    start = ++FStart;
    FConnecting = true;
    if (!onConnectThread) ++FStartWaiters;
  }
  // Counted from before the connect thread exists: a handler there that
  // frees the component waits until this start has left it.
  struct TWaiter {
    TMZClientSocket* Self;
    bool Counted;
    ~TWaiter() {
      if (!Counted) return;
      std::lock_guard guard(Self->FConnectMutex);
      if (--Self->FStartWaiters == 0) Self->FConnectDone.notify_all();
    }
  } waiter{this, !onConnectThread};
  // A connect given up by a stop ends at once; it must not take the
  // bindings handed on below.
  if (!onConnectThread) JoinConnectThread();
  FOutputPin->Notify(TRZPumpRequestOperation::Create(this, ptHardware, int32_t(PumpPriority()), 1.0));
  for (int32_t i = 0; i < FBondings->GetCount(); ++i) {
    TMZSocketBonding* b = FBondings->GetItem(i);
    FSocket->AddBonding(TSocketBonding(b->IP(), b->Port(), b->PortRange()));
  }
  FSocket->SetTLS(UseTLS(), CAFile());
  if (onConnectThread) {
    FSocket->ResumeOpens();
    Connect(start);
    return;
  }
  FSocket->ResumeOpens();
  FConnectThread = std::thread([this, start] {
    FConnectThreadId = std::this_thread::get_id();
    pthread_setname_np(pthread_self(), "Connect");
    Connect(start);
  });
  std::unique_lock lock(FConnectMutex);
  FConnectDone.wait_for(lock, std::chrono::milliseconds(kStartWaitMs), [&] { return FStart != start || !FConnecting; });
}

bool TMZClientSocket::Gone(const std::shared_ptr<TOwnerLink>& ALink) {
  std::lock_guard guard(ALink->Mutex);
  return !ALink->Owner;
}

void TMZClientSocket::Connect(uint64_t AStart) {
  // A handler may free the component: the socket and the link to it outlive it here.
  const Ref<IClientSocket> socket = FSocket;
  const std::shared_ptr<TOwnerLink> link = FOwnerLink;
  try {
    socket->Open(); // OnConnected, on this thread
  } catch (const std::exception& e) {
    if (Gone(link)) return;
    Error(e.what(), 0); // the socket has a handler: only what it could not report
  }
  if (Gone(link)) return;
  std::unique_lock lock(FConnectMutex);
  if (FStart != AStart) {
    // Stopped while it connected: the link made meanwhile is given up,
    // unless a later start (an OnConnected handler's) made it.
    const bool later = FConnectedStart > AStart;
    lock.unlock();
    if (!later && FSocket->GetActive()) {
      ++FStopping;
      FSocket->Close();
      --FStopping;
    }
    return;
  }
  if (!FSocket->GetActive()) {
    // A failed connect (reported) starts nothing downstream.
    FConnecting = false;
    FConnectDone.notify_all();
    return;
  }
  FStarting = true;
  FConnectedStart = AStart;
  lock.unlock();
  FUnsentReported = false;
  FOutputPin->Notify(TRZStartSampleRateOperation::Create(1.0));
  if (Gone(link)) return;
  lock.lock();
  FStarting = false;
  const bool owed = std::exchange(FEndStopOwed, false);
  if (FStart == AStart) FConnecting = false;
  FConnectDone.notify_all();
  lock.unlock();
  if (owed) FOutputPin->EndStop();
}

void TMZClientSocket::EndStopAfterStart() {
  {
    std::lock_guard guard(FConnectMutex);
    if (FStarting) {
      FEndStopOwed = true;
      return;
    }
  }
  FOutputPin->EndStop();
}

void TMZClientSocket::IntStop() {
  FSocket->AbortOpen();
  {
    std::lock_guard guard(FConnectMutex);
    ++FStart;
    FConnecting = false;
    FConnectDone.notify_all();
  }
  if (!FSocket->GetActive()) return;
  ++FStopping;
  FSocket->Close();
  --FStopping;
  EndStopAfterStart();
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
  } else if (Ref<IWYDataBuffer> data; MZReceivedBytes(AOperation, data)) {
    if (Enabled() && data) Send(data->ByteRead(), int64_t(data->GetByteSize()));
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
