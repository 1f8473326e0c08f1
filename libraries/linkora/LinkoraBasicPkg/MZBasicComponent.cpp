/*
 * Wires two binary pins to virtual dispatch methods and builds the shared enabling, sending,
 * receiving and reporting on top of them. Received bytes go from a subclass through Received to
 * the output pin and then to the event handler, on the calling thread. Errors and warnings take
 * another path: they are queued, and their handlers are looked up only when the job runs on the
 * main thread. The pins are created with the same lock that guards the properties.
 */
#include "MZBasicComponent.h"

#include <cerrno>

#include "Korvane.Categories.LinkoraBasic.h"
#include "Korvane.MainThread.h"
#include "System.KeepAlive.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TMZBasicBinaryInOutComponent)
KV_PUBLISHED(TMZBasicBinaryInOutComponent) {
  Published.Unit("MZBasicComponent")
      .Property("InputPin", &TMZBasicBinaryInOutComponent::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TMZBasicBinaryInOutComponent::OutputPin)
      .Attr<RZPrimaryPinAttribute>();
}

KV_CLASS_IMPL(TMZBasicComponent)
KV_PUBLISHED(TMZBasicComponent) {
  Published.Unit("MZBasicComponent")
      .Property("Enabled", &TMZBasicComponent::Enabled, &TMZBasicComponent::SetEnabled)
      .Default(true)
      .Property("PumpPriority", &TMZBasicComponent::PumpPriority, &TMZBasicComponent::SetPumpPriority)
      .Default(0u)
      .Limits(0u, 10000u)
      .Property("OnConnected", &TMZBasicComponent::OnConnected, &TMZBasicComponent::SetOnConnected)
      .Property("OnDisconnected", &TMZBasicComponent::OnDisconnected, &TMZBasicComponent::SetOnDisconnected)
      .Property("OnDataReceived", &TMZBasicComponent::OnDataReceived, &TMZBasicComponent::SetOnDataReceived)
      .Property("OnDataSent", &TMZBasicComponent::OnDataSent, &TMZBasicComponent::SetOnDataSent)
      .Property("OnError", &TMZBasicComponent::OnError, &TMZBasicComponent::SetOnError)
      .Property("OnWarning", &TMZBasicComponent::OnWarning, &TMZBasicComponent::SetOnWarning);
}

TMZBasicBinaryInOutComponent::TMZBasicBinaryInOutComponent(TComponent* AOwner) : TLockComponent(AOwner) {
  const Ref<IBasicLock> lock(FLock.Get());
  FOutputPin = TWYRZBinarySourcePin::Create(this, lock, Ref<IBasicLock>(),
                                            TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                              return SourceDispatch(APin, AOtherPin, AHandler, ADataType, AOperation,
                                                                    AState);
                                            }));
  FOutputPin->SetName("OutputPin");
  // SinkDispatch is pure virtual in this class, so the handler must not fire before the subclass's
  // constructor has taken over.
  FInputPin = TWYRZBinarySinkPin::Create(this, lock, TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                           return SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation,
                                                               AState);
                                         }));
  FInputPin->SetName("InputPin");
  FInputPin->SetIgnoreUpstream(true);
}

TRZNotifyResult TMZBasicBinaryInOutComponent::SourceDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AOperation, (void)AState;
  return false;
}

TMZBasicComponent::TMZBasicComponent(TComponent* AOwner) : TMZBasicBinaryInOutComponent(AOwner) {}

void TMZBasicComponent::CreateStart(bool AFromConstructor) {
  // FEnabled is initialised to true, so it has to be cleared before the test below, or a component
  // made in code would start at once.
  if (AFromConstructor) FEnabled = false;
  inherited::CreateStart(AFromConstructor);
  if (Enabled()) TryStart();
}

void MZSetEnabled(TLockComponent* AComponent, bool& AEnabled, bool AValue, const TProc<>& AStart,
                  const TProc<>& AStop) {
  // A stop's handler may free the component: its memory (and its lock's)
  // stays until the setter has left it.
  const TKeepAlive alive(AComponent);
  // Disabling passes AStop into the setter, enabling passes an empty procedure. A second
  // SetEnabled(true) ends here, so AStart does not run twice.
  if (!AComponent->Lock()->GetAccess()->Setter(AEnabled, AValue, AValue ? TProc<>() : AStop, !AValue)) return;
  // While designing or loading the flag stays true although nothing starts; for a loaded component
  // CreateStart acts on it later.
  if (AValue && !AComponent->ComponentState().Contains(csDesigning) && !AComponent->IsLoadingInChain()) AStart();
}

void TMZBasicComponent::SetEnabled(bool AValue) {
  MZSetEnabled(this, FEnabled, AValue, [this] { TryStart(); }, [this] { IntStop(); });
}

void TMZBasicComponent::ClearEnabled() { FLock->GetAccess()->Setter(FEnabled, false); }

void TMZBasicComponent::BeforeDestruction() {
  // The pin handlers capture this and call virtual methods, so the pins are parted before the
  // inherited teardown begins.
  FInputPin->Disconnect();
  FOutputPin->Disconnect();
  inherited::BeforeDestruction();
}

void TMZBasicComponent::Send(const Ref<IWYDataBuffer>& ABuffer) { Send(ABuffer->ByteRead(), ABuffer->GetByteSize()); }

// The count is in bytes: "é" in UTF-8 gives 2. The pointer is borrowed from AText, so an override
// that sends later has to copy the data first.
void TMZBasicComponent::Send(const String& AText) { Send(AText.data(), int64_t(AText.size())); }

void TMZBasicComponent::Send(const TBytes& ABytes) { Send(ABytes.data(), int64_t(ABytes.size())); }

void TMZBasicComponent::Received(const Ref<IWYBlockBuffer>& ABuffer) {
  // A receiver of the bytes may free the component: its memory stays until
  // this has left it, and no handler follows.
  const TKeepAlive alive(this);
  FOutputPin->SubmitBuffer(ABuffer.As<IWYData>());
  // Has to come before any further use of this, since the next line already reads a member through
  // FLock.
  if (alive.Freed()) return;
  // The handler is called from a local copy, so another thread changing the event cannot empty it
  // between the test and the call.
  if (TMZOnReceiveData event = OnDataReceived()) event(this, ABuffer);
}

String TMZBasicComponent::ErrorText(const String& AMessage, uint32_t ACode) {
  // ErrorText("Open failed", 13) gives "Open failed - 13 - D".
  return Format("%s - %u - %X", {AMessage, ACode, ACode});
}

void MZQueueError(TComponent* AComponent, const TClosure<TWYErrorEvent()>& AHandler, const String& AMessage,
                  uint32_t ACode) {
  // The message and code are captured by value, because the caller's arguments may be gone when
  // the job runs.
  MainThreadExecute(AComponent, true, [AComponent, AHandler, AMessage, ACode] {
    // Read before the handler, which may free the component.
    const bool designing = AComponent->ComponentState().Contains(csDesigning);
    bool handled = false;
    // The handler gets the code as signed: 0xFFFFFFFF arrives as -1, while the exception text
    // shows 4294967295 and FFFFFFFF.
    if (TWYErrorEvent event = AHandler()) event(AComponent, AMessage, int32_t(ACode), handled);
    // Without a handler, handled stays false and the exception is raised. AComponent must not be
    // touched from here on.
    if (!handled && !designing)
      throw EWYException(TMZBasicComponent::ErrorText(AMessage, ACode));
  });
}

void TMZBasicComponent::Error(const String& AMessage, uint32_t ACode) {
  MZQueueError(this, [this] { return OnError(); }, AMessage, ACode);
}

void TMZBasicComponent::Warning(const String& AMessage, uint32_t ACode) {
  // A warning with no handler assigned is dropped, whereas an unhandled error raises an exception.
  MainThreadExecute(this, true, [this, AMessage, ACode] {
    if (TWYWarningEvent event = OnWarning()) event(this, AMessage, int32_t(ACode));
  });
}

bool TMZBasicComponent::ErrorCheck(bool AFailed, const String& AMessage) {
  // errno keeps the failed call's code only until another call changes it, so the check belongs
  // directly after that call, with no library calls in between to build AMessage.
  if (AFailed) Error(AMessage, uint32_t(errno));
  return AFailed;
}

bool TMZBasicComponent::WarningCheck(bool AFailed, const String& AMessage) {
  if (AFailed) Warning(AMessage, uint32_t(errno));
  return AFailed;
}

KV_REGISTER_PKG(MZBasicComponent::RegisterPkg)
void MZBasicComponent::RegisterPkg() {}

} // namespace Korvane
