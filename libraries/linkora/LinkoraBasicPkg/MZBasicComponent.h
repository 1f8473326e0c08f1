// The bases of the byte-stream communication components (COM port, sockets,
// the protocol components built on them).
//
// TMZBasicBinaryInOutComponent: one binary input pin (bytes to send, handled
// by SinkDispatch) and one clockable binary output pin (bytes received;
// SourceDispatch answers false to everything coming back).
//
// TMZBasicComponent adds:
// - Enabled (default true): a component made in code starts disabled (the
//   constructor's CreateStart clears it); a loaded one with Enabled calls
//   TryStart once. Setting true calls TryStart unless designing or loading;
//   setting false calls IntStop always; an unchanged value does nothing. The
//   write lock is taken to enable, the stop lock to disable; TryStart runs
//   after the lock (MZSetEnabled); a handler IntStop fires may free the
//   component (its memory stays until the setter has left it). A subclass that
//   has to drop Enabled itself (a failed open) calls ClearEnabled, which
//   reports the change like any setter but does not call IntStop.
// - PumpPriority (0..10000), the priority claimed in the pump request a
//   subclass sends before its start.
// - The Send forms: a data buffer, a text (its UTF-8 bytes, no terminator)
//   and a byte array all end in the raw Send(pointer, count), also for 0
//   bytes. (Text is UTF-8 throughout, so the 8-bit and the wide string forms
//   are one.)
// - Received (subclasses, on their receiving thread): submits the buffer on
//   OutputPin, then calls OnDataReceived, both on that thread (not when a
//   receiver of the buffer freed the component).
// - Error and Warning, from any thread, hand the report to the main-thread
//   queue and return at once. There OnError runs (it may set Handled); when
//   not handled and not designing, an EWYException "%s - %u - %X"
//   (message, code, code in upper-case hexadecimal) is raised inside that
//   queued job, so it reaches the main-thread queue's exception hook (also
//   when OnError freed the component: its state is read before). Warning
//   only calls OnWarning. ErrorCheck/WarningCheck report with errno as the
//   code when their flag is set and answer the flag.
// - BeforeDestruction parts the input pin, then the output pin.
#pragma once

#include "Korvane.Types.h"
#include "WYDataPins.h"
#include "WYStreamOperations.h"
#include "WYTypes.h"

namespace Korvane {

using TMZOnReceiveData = TMethodPointer<void(TObject* Sender, const Ref<IWYBlockBuffer>& AData)>;

class TMZBasicBinaryInOutComponent : public TLockComponent {
  KV_CLASS(TMZBasicBinaryInOutComponent, TLockComponent)
public:
  explicit TMZBasicBinaryInOutComponent(TComponent* AOwner = nullptr);

  TWYRZBinarySinkPin* InputPin() const { return FInputPin.Get(); }
  TWYRZBinarySourcePin* OutputPin() const { return FOutputPin.Get(); }

protected:
  virtual TRZNotifyResult SourceDispatch(WY_RZ_HANDLER_ARGS);
  virtual TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) = 0;

  Ref<TWYRZBinarySourcePin> FOutputPin;
  Ref<TWYRZBinarySinkPin> FInputPin;
};

class TMZBasicComponent : public TMZBasicBinaryInOutComponent {
  KV_CLASS(TMZBasicComponent, TMZBasicBinaryInOutComponent)
public:
  explicit TMZBasicComponent(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;

  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  void SetEnabled(bool AValue);
  uint32_t PumpPriority() const { return FLock->GetAccess()->Getter(FPumpPriority); }
  void SetPumpPriority(uint32_t AValue) { FLock->GetAccess()->SetterMinMax(FPumpPriority, AValue, 0u, 10000u); }

  // The events are read and written under the lock: the port's threads call
  // them while the main thread may set them.
  TNotifyEvent OnConnected() const { return FLock->GetAccess()->Getter(FOnConnected); }
  void SetOnConnected(const TNotifyEvent& AValue) { Store(FOnConnected, AValue); }
  TNotifyEvent OnDisconnected() const { return FLock->GetAccess()->Getter(FOnDisconnected); }
  void SetOnDisconnected(const TNotifyEvent& AValue) { Store(FOnDisconnected, AValue); }
  TMZOnReceiveData OnDataReceived() const { return FLock->GetAccess()->Getter(FOnDataReceived); }
  void SetOnDataReceived(const TMZOnReceiveData& AValue) { Store(FOnDataReceived, AValue); }
  TNotifyEvent OnDataSent() const { return FLock->GetAccess()->Getter(FOnDataSent); }
  void SetOnDataSent(const TNotifyEvent& AValue) { Store(FOnDataSent, AValue); }
  TWYErrorEvent OnError() const { return FLock->GetAccess()->Getter(FOnError); }
  void SetOnError(const TWYErrorEvent& AValue) { Store(FOnError, AValue); }
  TWYWarningEvent OnWarning() const { return FLock->GetAccess()->Getter(FOnWarning); }
  void SetOnWarning(const TWYWarningEvent& AValue) { Store(FOnWarning, AValue); }

  void Send(const Ref<IWYDataBuffer>& ABuffer);
  void Send(const String& AText);
  void Send(const TBytes& ABytes);
  // The raw send every other form ends in.
  virtual void Send(const void* AData, int64_t ACount) = 0;

  // The report text of Error: "message - code - CODE-IN-HEX".
  static String ErrorText(const String& AMessage, uint32_t ACode);

protected:
  void CreateStart(bool AFromConstructor) override;
  virtual void TryStart() = 0;
  virtual void IntStop() = 0;

  void Received(const Ref<IWYBlockBuffer>& ABuffer);
  void Error(const String& AMessage, uint32_t ACode);
  void Warning(const String& AMessage, uint32_t ACode);
  bool ErrorCheck(bool AFailed, const String& AMessage);
  bool WarningCheck(bool AFailed, const String& AMessage);
  // Drops Enabled without IntStop, reporting the change.
  void ClearEnabled();
  template <class V> void Store(V& AField, const V& AValue) {
    FLock->GetAccess()->ExecuteWrite([&] { AField = AValue; });
  }

  bool FEnabled = true;
  uint32_t FPumpPriority = 0;
  TNotifyEvent FOnConnected;
  TNotifyEvent FOnDisconnected;
  TMZOnReceiveData FOnDataReceived;
  TNotifyEvent FOnDataSent;
  TWYErrorEvent FOnError;
  TWYWarningEvent FOnWarning;
};

// The queued report of Error, shared by the components that are not
// TMZBasicComponent: AHandler is asked for the OnError handler on the main
// thread, when the job runs.
void MZQueueError(TComponent* AComponent, const TClosure<TWYErrorEvent()>& AHandler, const String& AMessage,
                  uint32_t ACode);

// The Enabled setter of the link components (TMZBasicComponent and the
// server socket): AEnabled changes under AComponent's write lock to enable
// and under its stop lock to disable, AStop running inside that; AStart runs
// once the lock is left (not while designing or loading): it tells the pins
// downstream, and an answer coming back up a loop of wires on the link's
// own thread (a protocol answering over the same link) takes the lock on its
// way in. An unchanged value does nothing.
void MZSetEnabled(TLockComponent* AComponent, bool& AEnabled, bool AValue, const TProc<>& AStart,
                  const TProc<>& AStop);

namespace MZBasicComponent {
void RegisterPkg();
}

} // namespace Korvane
