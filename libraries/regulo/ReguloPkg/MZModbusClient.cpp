// The Modbus client's request base, remote device access and protocols, and the
// unit's registration. Its requests are compiled apart: the single ones in
// MZModbusClient.Requests.cpp, its items and multi-item ones in
// MZModbusClient.ReadItems.cpp and MZModbusClient.WriteItems.cpp.
#include "MZModbusClient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Korvane.Categories.Regulo.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "System.PackageInfo.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane {

// The package's texts (translatable as resource strings).
namespace MZModbusClientStrings {
// Error() gets a fixed code with each of these texts: size 1, function code 2, device 3, number of
// registers 4, exception code 5.
const char* const InvalidSize = "Invalid Size";
const char* const InvalidFunctionCode = "Invalid Function Code";
const char* const InvalidDeviceID = "Invalid Device ID";
const char* const InvalidNumberRegisters = "Invalid Number Registers";
const char* const InvalidExceptionCode = "Invalid Exception Code";
// Indexed directly by the exception code, so the order and the twelve places are fixed.
// Exception() turns away 0, 9 and codes above 11 before it looks here.
const char* const Exceptions[] = {"",
                                  "Illegal Function",
                                  "Illegal Data Address",
                                  "Illegal Data Value",
                                  "Slave Device Failure",
                                  "Acknowledge",
                                  "Slave Device Busy",
                                  "Negative Acknowledge",
                                  "Memory Parity Error",
                                  "",
                                  "Gateway Path Unavailable",
                                  "Gateway Target Device Failed to Respond"};
} // namespace MZModbusClientStrings
namespace S = MZModbusClientStrings;

// Joins registers into one number. The bytes of a register are high byte first in both modes, and
// only the order of the registers varies. Bytes 12 34 56 78 with a count of 2 give 0x12345678 with
// the most significant word first, else 0x56781234. ACount may be 4 at most, and AData must hold
// twice as many bytes.
uint64_t MZJoinRegisters(const uint8_t* AData, uint32_t ACount, bool AMSWFirst) {
  uint64_t value = 0;
  for (uint32_t j = 0; j < ACount; ++j) {
    // Widened before the shift, so the later shift by up to 48 bits has room.
    const uint64_t word = uint64_t(AData[2 * j]) << 8 | AData[2 * j + 1];
    // With a count of 2 and the most significant word first, j = 0 is shifted by 16 and j = 1 by
    // 0; otherwise the other way round.
    value |= word << (16 * (AMSWFirst ? ACount - 1 - j : j));
  }
  return value;
}

// The inverse of MZJoinRegisters for the same count and order. 0x12345678 in two registers becomes
// 12 34 56 78 with the most significant word first, else 56 78 12 34. It writes 2 * ACount bytes
// and leaves the pointer's advance to the caller.
void MZSplitRegisters(uint64_t AValue, uint32_t ACount, bool AMSWFirst, uint8_t* AOutput) {
  for (uint32_t j = 0; j < ACount; ++j) {
    // The narrowing keeps just the 16 bits that belong to this register.
    const uint16_t word = uint16_t(AValue >> (16 * (AMSWFirst ? ACount - 1 - j : j)));
    AOutput[2 * j] = uint8_t(word >> 8);
    AOutput[2 * j + 1] = uint8_t(word);
  }
}

namespace {
Ref<IWYDataBuffer> BufferOf(const uint8_t* AData, size_t ACount) {
  return Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(AData, uint32_t(ACount))).As<IWYDataBuffer>();
}

// While the device access builds its requests under its lock (a start, a
// tick), the transactions they make are kept here, on that thread, and sent
// once the lock is given back.
thread_local std::vector<Ref<IMZModbusTransacion>>* GHeldSends = nullptr;

// Redirects this thread's sends into its own list for as long as it lives. SendRequest looks at
// GHeldSends and appends there instead of sending.
struct THeldSends {
  // The former target is remembered and put back at the end, so one such scope may be opened
  // inside another on the same thread.
  THeldSends() : FOuter(std::exchange(GHeldSends, &Transactions)) {}
  ~THeldSends() { GHeldSends = FOuter; }
  // A copy would leave GHeldSends pointing at the wrong object's list, so copying is ruled out.
  THeldSends(const THeldSends&) = delete;
  THeldSends& operator=(const THeldSends&) = delete;
  std::vector<Ref<IMZModbusTransacion>> Transactions;

private:
  std::vector<Ref<IMZModbusTransacion>>* FOuter;
};
} // namespace

// ---------------------------------------------------------------------------
// The request base

KV_CLASS_IMPL(TMZModbusBasicRequest)
KV_PUBLISHED(TMZModbusBasicRequest) {
  using R = TMZModbusBasicRequest;
  Published.Unit("MZModbusClient")
      .Property("ClockInputPin", &R::ClockInputPin)
      .Property("ClockSource", &R::ClockSource, &R::SetClockSource)
      .Default(csAuto)
      .Property("Address", &R::Address, &R::SetAddress)
      .Default(uint16_t(0))
      .Property("OnError", &R::OnError, &R::SetOnError)
      .Property("OnException", &R::OnException, &R::SetOnException);
}

TMZModbusBasicRequest::TMZModbusBasicRequest(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                             const TProc<>& AOnChange)
    : TMZModbusPinNamedItem(AOwnerProperty, ALock, AOnChange) {
  // A clock calls MakeRequest directly, whatever ClockSource says; that property only decides
  // about the access's own rounds.
  FClockInputPin = TRZClockMultiSinkPin::Create(GetOwnerComponent(), Ref<IBasicLock>(FLock.Get()),
                                                TRZClockEvent([this](TRZBasicPin*) { MakeRequest(); }));
  FClockInputPin->SetName("ClockInputPin");
}

void TMZModbusBasicRequest::NamedPins(const String& AName, TNamedPins& APins) const {
  APins.emplace_back(FClockInputPin.Get(), AName + "Clock");
  // A request without a single value pin contributes its clock pin alone.
  if (TRZBasicPin* pin = ValuePin()) APins.emplace_back(pin, AName);
}

// Finds the owning access, or null when the owner is missing or of another type. Callers must test
// the result.
TMZModbusRemoteDeviceAccess* TMZModbusBasicRequest::Access() const {
  return dynamic_cast<TMZModbusRemoteDeviceAccess*>(const_cast<TMZModbusBasicRequest*>(this)->GetOwnerComponent());
}

bool TMZModbusBasicRequest::CanSend() const {
  TMZModbusRemoteDeviceAccess* access = Access();
  // A request with no access can't send, just as with a disabled one.
  return access && access->Enabled();
}

uint8_t TMZModbusBasicRequest::GetDeviceID() const {
  TMZModbusRemoteDeviceAccess* access = Access();
  // The fallback 1 equals the published default of the access's ID.
  return access ? access->ID() : 1;
}

// Decides whether a request joins a round of the access. The round at the start includes every
// request. In a timer round csInternal takes part, csAuto only while its clock pin is unconnected,
// and other sources not at all.
void TMZModbusBasicRequest::OwnerMakeRequest(bool AFromStart) {
  if (!AFromStart) switch (ClockSource()) {
    case csInternal: break;
    case csAuto:
      if (FClockInputPin->IsConnected()) return;
      break;
    default: return;
    }
  MakeRequest();
}

// Sends a changed value at once. It stays quiet while the access is loading, and when a clock is
// connected, as the clock then sets the time of sending.
void TMZModbusBasicRequest::NewValue() {
  TMZModbusRemoteDeviceAccess* access = Access();
  if (!access || access->IsLoadingInChain() || FClockInputPin->IsConnected()) return;
  MakeRequest();
}

// Wraps the bytes in a transaction, remembers it and sends it, or holds it for the round being
// built. The transaction object is the link by which the answer is later matched.
void TMZModbusBasicRequest::SendRequest(const std::vector<uint8_t>& ABuffer) {
  TMZModbusRemoteDeviceAccess* access = Access();
  if (!access) return;
  Ref<IMZModbusTransacion> transaction(TMZModbusTransacion::Create(BufferOf(ABuffer.data(), ABuffer.size())));
  {
    // Recorded before the send, because the answer may come back on this thread within
    // SendTransaction and would find no entry otherwise.
    std::lock_guard guard(FPendingMutex);
    // Keeps the list bounded when answers stay away. The oldest entry goes, and an answer to it
    // that still comes is no longer recognised.
    if (FPending.size() >= MaxPending) FPending.pop_front();
    FPending.push_back(transaction);
  }
  if (GHeldSends) GHeldSends->push_back(transaction);
  else access->SendTransaction(transaction);
}

// Takes a returned transaction if it is this request's own. False means it belongs to another one,
// and the access goes on searching.
bool TMZModbusBasicRequest::HandleResponse(const Ref<IMZModbusTransacion>& ATransaction) {
  {
    std::lock_guard guard(FPendingMutex);
    // Compared by object, not by content: two equal requests in a row are different transactions.
    auto found = std::find_if(FPending.begin(), FPending.end(),
                              [&](const Ref<IMZModbusTransacion>& AItem) { return AItem.Get() == ATransaction.Get(); });
    if (found == FPending.end()) return false;
    // Removed under the mutex, which is then given back before the answer is processed. Handlers
    // can thus send a new request without blocking on it.
    FPending.erase(found);
  }
  // No answer: the protocol dropped it.
  if (Ref<IWYDataBuffer> response = ATransaction->GetResponseBuffer()) ProcessResponseBuffer(response);
  // Also true when there was no answer or it was refused: the transaction has been found and is
  // finished.
  return true;
}

size_t TMZModbusBasicRequest::PendingCount() {
  std::lock_guard guard(FPendingMutex);
  return FPending.size();
}

// Reports an error to OnError first. If that doesn't mark it as handled, an EWYException is raised
// through the main thread, except at design time.
void TMZModbusBasicRequest::Error(const String& AMessage, uint32_t ACode) {
  // Read before the handler, which may delete this request or free the access.
  TMZModbusRemoteDeviceAccess* access = Access();
  // A request without an access counts as being designed, so nothing is raised for it.
  const bool designing = !access || access->ComponentState().Contains(csDesigning);
  bool handled = false;
  if (TWYErrorEvent event = OnError()) event(this, AMessage, int32_t(ACode), handled);
  if (handled || designing) return;
  // Raised where a main loop can take it, never on the thread that decodes.
  const String text = Format("%s - %u - %x", {AMessage, ACode, ACode});
  // The text is captured by value, so the raise needs nothing of the request, which may be gone by
  // then. The invalid size error reads "Invalid Size - 1 - 1".
  MainThreadExecute(access, true, [text] { throw EWYException(text); });
}

// Reports an exception answer of the device. It goes to OnException with its text, and without a
// handler it passes silently; only a code with no entry in the table becomes an Error.
void TMZModbusBasicRequest::Exception(uint8_t ACode) {
  if (ACode == 0 || ACode == 9 || ACode > 11) {
    Error(S::InvalidExceptionCode, 5);
    return;
  }
  if (TWYWarningEvent event = OnException()) event(this, S::Exceptions[ACode], ACode);
}

// Tests a count against a limit that is itself allowed. A false result has already been reported,
// so callers just return.
bool TMZModbusBasicRequest::CountFits(uint32_t ACount, uint32_t ALimit) {
  if (ACount <= ALimit) return true;
  Error(S::InvalidNumberRegisters, 4);
  return false;
}

// Checks a read answer: device, function, byte count, data. AExpected is the number of data bytes.
// True means the data can be read from offset 3; on false the reason has been reported.
bool TMZModbusBasicRequest::CheckReadAnswer(const Ref<IWYDataBuffer>& ABuffer, uint8_t AFunction,
                                             uint32_t AExpected) {
  const uint8_t* data = ABuffer->ByteRead();
  const uint32_t size = ABuffer->GetByteSize();
  // Three bytes are an exception answer: device, function with its top bit set, code. Function 3
  // comes back as 0x83.
  if (size == 3) {
    if (data[1] == (AFunction | 0x80)) Exception(data[2]);
    else Error(S::InvalidSize, 1);
    return false;
  }
  // The size is tested first because the later tests index the bytes; a shorter answer is refused
  // before that. Ten registers expect 20 data bytes, a size of 23 and a 20 in the third byte. A
  // count that doesn't fit that byte is refused too.
  if (size != 3 + AExpected) Error(S::InvalidSize, 1);
  else if (data[1] != AFunction) Error(S::InvalidFunctionCode, 2);
  else if (data[0] != GetDeviceID()) Error(S::InvalidDeviceID, 3);
  else if (data[2] != (AExpected & 0xFF) || AExpected > 0xFF) Error(S::InvalidNumberRegisters, 4);
  else return true;
  return false;
}

// Checks a write answer, which has six bytes for all the write functions used here. The exception
// form is tried first, since its three bytes would otherwise be reported as a wrong size.
bool TMZModbusBasicRequest::CheckWriteAnswer(const Ref<IWYDataBuffer>& ABuffer, uint8_t AFunction) {
  const uint8_t* data = ABuffer->ByteRead();
  const uint32_t size = ABuffer->GetByteSize();
  // The size is tested before the bytes, so nothing is read past a shorter answer.
  if (size == 3 && data[1] == (AFunction | 0x80)) {
    Exception(data[2]);
    return false;
  }
  if (size != 6) Error(S::InvalidSize, 1);
  else if (data[1] != AFunction) Error(S::InvalidFunctionCode, 2);
  else if (data[0] != GetDeviceID()) Error(S::InvalidDeviceID, 3);
  else return true;
  return false;
}

KV_CLASS_IMPL(TMZModbusRequests)

// ---------------------------------------------------------------------------
// The device access

// The polling timer's link to its component: a tick runs under Mutex and
// only while Owner is set, so clearing Owner waits for a tick under way.
struct TMZModbusRemoteDeviceAccess::TPoll {
  // Recursive because a tick may itself lead to IntStop, for example when a handler disables the
  // access, and that locks it again on the same thread.
  std::recursive_mutex Mutex;
  // A plain pointer that keeps nothing alive. It may be read or cleared only under Mutex.
  TMZModbusRemoteDeviceAccess* Owner = nullptr;
  Ref<TPeriodicTimer> Timer;
};

KV_CLASS_IMPL(TMZModbusRemoteDeviceAccess)
KV_PUBLISHED(TMZModbusRemoteDeviceAccess) {
  using D = TMZModbusRemoteDeviceAccess;
  Published.Unit("MZModbusClient")
      .Attr<CategoryAttribute>(TReguloModbusControlToolbarCategory::ClassInfo())
      .Attr<NameAttribute>("Modbus Remote Device Access(Master)")
      .Property("ModbusOutputPin", &D::ModbusOutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Enabled", &D::Enabled, &D::SetEnabled)
      .Default(true)
      .Property("ID", &D::ID, &D::SetID)
      .Default(uint8_t(1))
      .Property("Requests", &D::Requests, &D::SetRequests)
      .Property("ReadRate", &D::ReadRate, &D::SetReadRate)
      .Default(10.0f);
}

// Answers come back through the same pin the transactions leave by, so its handler leads to
// HandleResponse.
TMZModbusRemoteDeviceAccess::TMZModbusRemoteDeviceAccess(TComponent* AOwner) : TLockComponent(AOwner) {
  FModbusOutputPin = TKVRZModbusSourcePin::Create(this, Ref<IBasicLock>(FLock.Get()), Ref<IBasicLock>(),
                                                  TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                                    return SourceDispatch(APin, AOtherPin, AHandler, ADataType,
                                                                          AOperation, AState);
                                                  }));
  FModbusOutputPin->SetName("ModbusOutputPin");
}

// Polling ends first, so no tick sends through the pin while it is being disconnected or after the
// inherited part has begun.
void TMZModbusRemoteDeviceAccess::BeforeDestruction() {
  IntStop();
  FModbusOutputPin->Disconnect();
  inherited::BeforeDestruction();
}

// During construction the access is set to disabled before the inherited call, and Enabled is read
// after it to decide whether to start.
void TMZModbusRemoteDeviceAccess::CreateStart(bool AFromConstructor) {
  if (AFromConstructor) FEnabled = false;
  inherited::CreateStart(AFromConstructor);
  if (Enabled()) IntStart();
}

void TMZModbusRemoteDeviceAccess::Loaded() {
  inherited::Loaded();
  // In a diagram's read every item is read by now, also those read after this one.
  MZJoinBareListPinLinks(this);
}

void TMZModbusRemoteDeviceAccess::SetEnabled(bool AValue) {
  // Start and stop outside the lock: stopping waits for a tick, which may want
  // it. The write lock both ways: readers on the timer's and the answers'
  // threads are kept out while the value changes.
  if (!FLock->GetAccess()->Setter(FEnabled, AValue)) return;
  // Disabling stops the polling in every state. Enabling starts it only outside design time and
  // loading.
  if (!AValue) IntStop();
  else if (!ComponentState().Contains(csDesigning) && !IsLoadingInChain()) IntStart();
}

// Turns a rate per second into milliseconds between rounds: 10 gives 100, and 400 gives 2.5,
// rounded to 2. Zero, negative and non-finite rates give 0, which IntStart takes as no polling.
// Rates above 1000 give the shortest interval, 1.
uint32_t TMZModbusRemoteDeviceAccess::PollInterval(float AReadRate) {
  if (!std::isfinite(AReadRate) || AReadRate <= 0) return 0;
  if (AReadRate > 1000) return 1;
  // Round half to even (the default rounding mode); an interval past the
  // largest (a rate near 0, also one whose interval is no finite float) is the largest.
  const float interval = std::nearbyint(1000.0f / AReadRate);
  // Written as a negated less-than so that an infinite quotient also ends here. Converting a float
  // of 2^32 or more to uint32_t would be undefined.
  if (!(interval < 4294967296.0f)) return UINT32_MAX;
  return uint32_t(std::max(1.0f, interval));
}

// Starts afresh: any earlier polling ends, one round goes out at once on the calling thread, and
// then the timer is set up. With no usable rate that first round is the only one.
void TMZModbusRemoteDeviceAccess::IntStart() {
  IntStop();
  // False means that the lock was refused or the access was freed during the round. No member may
  // be used then.
  if (!SendAll(true)) return;
  const uint32_t interval = PollInterval(ReadRate());
  if (!interval) return;
  auto poll = std::make_shared<TPoll>();
  poll->Owner = this;
  // The timer's procedure holds only a weak link. TPoll owns the timer, so a shared one would make
  // a circle that is never released.
  std::weak_ptr<TPoll> link = poll;
  // The timer counts in nanoseconds: 100 ms become 100000000. The widening comes before the
  // multiplication, which would overflow 32 bits.
  poll->Timer = TPeriodicTimer::Create(int64_t(interval) * 1000000, [link] {
    if (std::shared_ptr<TPoll> p = link.lock()) {
      std::lock_guard guard(p->Mutex);
      // Owner is null once IntStop has been here, so a late tick does nothing.
      if (p->Owner) p->Owner->Tick();
    }
  }, DefaultTimeSource());
  std::lock_guard guard(FPollMutex);
  FPoll = poll;
}

// Ends the polling and waits until no tick is running, except when called from the tick itself.
// Calling it with no polling under way does nothing.
void TMZModbusRemoteDeviceAccess::IntStop() {
  std::shared_ptr<TPoll> poll;
  {
    std::lock_guard guard(FPollMutex);
    // Moved out under FPollMutex, so of two concurrent stops only one gets the poll. The waiting
    // below is done without that mutex.
    poll = std::move(FPoll);
  }
  if (!poll) return;
  {
    // Waits for a tick under way (unless this is that tick).
    std::lock_guard guard(poll->Mutex);
    poll->Owner = nullptr;
  }
  if (Ref<TPeriodicTimer> timer = poll->Timer) {
    timer->Terminate();
    // The timer's own thread can't wait for its own end, so there Terminate has to suffice.
    if (!timer->IsCurrentThread()) timer->WaitFor();
  }
}

bool TMZModbusRemoteDeviceAccess::Polling() {
  std::lock_guard guard(FPollMutex);
  return bool(FPoll);
}

void TMZModbusRemoteDeviceAccess::Tick() {
  // The access may have been disabled since the timer fired, so this is tested again for each
  // tick.
  if (Enabled()) SendAll(false);
}

// Runs one round in two steps: the requests build their transactions under the read lock, then
// these are sent without it. False means the lock was refused or the access was freed.
bool TMZModbusRemoteDeviceAccess::SendAll(bool AFromStart) {
  // A request's OnError, or a handler of an answer that comes back on this
  // thread, may free the access: its memory stays until this has left it,
  // and nothing after is built or sent.
  const TKeepAlive alive(this);
  std::vector<Ref<IMZModbusTransacion>> transactions;
  {
    // Declared before the lock section, so the lock is given back first and sends stay held as
    // long as it is.
    THeldSends held;
    // Built under the lock the edits of the requests and their items take, so
    // none goes and no count changes while a request is built from them.
    Ref<ILockSection> hold = FLock->ReadLock();
    if (!hold) return false;
    // The requests as they are now: a request's OnError that deletes one
    // takes that one's turn alone, and one it adds waits for the next round.
    std::vector<TMZModbusBasicRequest*> requests;
    // A list of its own, so that changes to the collection during the round don't shift the
    // indexes.
    for (int32_t i = 0; i < FRequests->GetCount(); ++i) requests.push_back(FRequests->GetItem(i));
    MZSetEachKept(this, requests, [&](size_t AIndex) { requests[AIndex]->OwnerMakeRequest(AFromStart); });
    // Moved to the outer list, because the held one ends with this block.
    transactions.swap(held.Transactions);
  }
  // Sent without it (an answer may come back on this very thread), and with
  // nothing held back any more: what an answer sets off goes out at once.
  for (size_t i = 0; !alive.Freed() && i < transactions.size(); ++i) SendTransaction(transactions[i]);
  return !alive.Freed();
}

// Passes a transaction to the connected protocol through the output pin. Requests come here
// directly when no round is being built.
void TMZModbusRemoteDeviceAccess::SendTransaction(const Ref<IMZModbusTransacion>& ATransaction) {
  // The answer may come back on this very thread, through the protocol's lock.
  Ref<ILockSection> outside = FLock->UnlockAll();
  FModbusOutputPin->Notify(TMZModbusTransactionOperation::Create(ATransaction));
}

// Asks the requests in turn until one knows the transaction. The loop ends right there, so changes
// a handler makes to the collection can't upset it. A transaction no request knows is ignored.
bool TMZModbusRemoteDeviceAccess::HandleResponse(const Ref<IMZModbusTransacion>& ATransaction) {
  for (int32_t i = 0; i < FRequests->GetCount(); ++i)
    if (FRequests->GetItem(i)->HandleResponse(ATransaction)) return true;
  return false;
}

TRZNotifyResult TMZModbusRemoteDeviceAccess::SourceDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
  // A query only asks about the operation and carries nothing out, so it must not consume an
  // answer.
  if (AState.Contains(nsQuery)) return false;
  if (auto* op = RZOperationAs<TMZModbusTransactionOperation>(AOperation))
    if (op->Value) HandleResponse(op->Value);
  return false;
}

// ---------------------------------------------------------------------------
// Protocols

KV_CLASS_IMPL(TMZModbusClientBasicProtocol)
KV_PUBLISHED(TMZModbusClientBasicProtocol) {
  Published.Unit("MZModbusClient")
      .Attr<CategoryAttribute>(TReguloModbusControlToolbarCategory::ClassInfo())
      .Property("ModbusInputPin", &TMZModbusClientBasicProtocol::ModbusInputPin)
      .Attr<RZPrimaryPinAttribute>();
}

TMZModbusClientBasicProtocol::TMZModbusClientBasicProtocol(TComponent* AOwner) : TMZBasicBinaryInOutComponent(AOwner) {
  FModbusInputPin = TKVRZModbusMultiSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                                    TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                                      return PacketSinkDispatch(APin, AOtherPin, AHandler, ADataType,
                                                                                AOperation, AState);
                                                    }));
  FModbusInputPin->SetName("ModbusInputPin");
}

// The pins are parted first to keep new deliveries from starting, and only then is the lock
// stopped for those already begun.
void TMZModbusClientBasicProtocol::BeforeDestruction() {
  FInputPin->Disconnect();
  FModbusInputPin->Disconnect();
  FOutputPin->Disconnect();
  // A delivery begun before the pins were parted may be under way or wait for
  // the lock: a stop section waits for the one and refuses the other, and is
  // held until the lock is closed, so none runs while the protocol goes.
  Ref<ILockSection> stop = FLock->StopLock();
  inherited::BeforeDestruction();
}

TRZNotifyResult TMZModbusClientBasicProtocol::PacketSinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
  // As in the access, a query must have no effect: here it would otherwise send a frame.
  if (AState.Contains(nsQuery)) return false;
  if (auto* op = RZOperationAs<TMZModbusTransactionOperation>(AOperation))
    if (op->Value) ProcessTransactionRequest(op->Value);
  return false;
}

// Sends a finished frame with the protocol's lock given back, because the answer may arrive on
// this thread before the call returns.
void TMZModbusClientBasicProtocol::Submit(const Ref<IWYDataBuffer>& AFrame) {
  Ref<ILockSection> outside = FLock->UnlockAll();
  FOutputPin->SubmitBuffer(AFrame.As<IWYData>());
}

// Hands transactions back to the access that sent them, answered or not. One without a response
// makes its request forget it, so dropped transactions must come through here as well.
void TMZModbusClientBasicProtocol::Return(const std::vector<Ref<IMZModbusTransacion>>& ATransactions) {
  // With nothing to return the lock isn't released needlessly.
  if (ATransactions.empty()) return;
  Ref<ILockSection> outside = FLock->UnlockAll();
  for (const auto& t : ATransactions) FModbusInputPin->Notify(TMZModbusTransactionOperation::Create(t));
}

KV_CLASS_IMPL(TMZModbusClientBasicTimetoutProtocol)
KV_PUBLISHED(TMZModbusClientBasicTimetoutProtocol) {
  using P = TMZModbusClientBasicTimetoutProtocol;
  // The serial protocol uses this default of 2000; the TCP protocol publishes the property again
  // with its own.
  Published.Unit("MZModbusClient")
      .Property("ResponseTimeout", &P::ResponseTimeout, &P::SetResponseTimeout)
      .Default(2000u)
      .Attr<NameAttribute>("Response Timeout(mS)");
}

// The TCP protocol

KV_CLASS_IMPL(TMZModbusClientTCPProtocol)
KV_PUBLISHED(TMZModbusClientTCPProtocol) {
  using P = TMZModbusClientTCPProtocol;
  Published.Unit("MZModbusClient")
      .Attr<NameAttribute>("Modbus Client(Master) TCP/IP Protocol")
      .Property("ResponseTimeout", &P::ResponseTimeout, &P::SetResponseTimeout)
      .Default(10000u)
      .Attr<NameAttribute>("Response Timeout(mS)")
      .Property("MaxTransactions", &P::MaxTransactions, &P::SetMaxTransactions)
      .Default(30u);
}

TMZModbusClientTCPProtocol::TMZModbusClientTCPProtocol(TComponent* AOwner)
    : TMZModbusClientBasicTimetoutProtocol(AOwner) {
  // Set here because the inherited value belongs to another default; it must agree with the 10000
  // published above.
  FResponseTimeout = 10000;
}

// Takes the pending transactions and the timer away under the lock, so neither a delivery nor a
// time-out finds them afterwards. The base does the rest.
void TMZModbusClientTCPProtocol::BeforeDestruction() {
  FInputPin->Disconnect();
  FModbusInputPin->Disconnect();
  Ref<IKVDelayTimer> timer;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    FPending.clear();
    // Exchanged for null under the lock, and cleared below without it.
    timer = std::exchange(FTimeoutTimer, nullptr);
  }
  // Outside the lock: waits for a time-out under way, which takes it.
  if (timer) timer->Clear();
  timer = nullptr;
  inherited::BeforeDestruction();
}

size_t TMZModbusClientTCPProtocol::PendingCount() {
  Ref<ILockSection> hold = FLock->ReadLock();
  return FPending.size();
}

size_t TMZModbusClientTCPProtocol::Accumulated() {
  Ref<ILockSection> hold = FLock->ReadLock();
  return FAccumulator.size();
}

// Wraps from 65535 to 0 by the 16 bit type. There is no lock here: the caller holds the write
// lock.
uint16_t TMZModbusClientTCPProtocol::GetNewTransactionID() { return ++FLastTransactionID; }

// Puts the six byte TCP header before the request and records it as pending under a new
// identifier. Several may be under way at once, since the identifier in the answer tells them
// apart. Bookkeeping is done under the lock, sending and returning after it.
void TMZModbusClientTCPProtocol::ProcessTransactionRequest(const Ref<IMZModbusTransacion>& ATransaction) {
  Ref<IWYDataBuffer> request = ATransaction->GetRequestBuffer();
  const uint32_t n = request->GetByteSize();
  std::vector<Ref<IMZModbusTransacion>> dropped;
  std::vector<uint8_t> frame(n + 6);
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold) return;
    // Nothing awaited: what the accumulator holds is the stale part of an answer
    // that timed out, which would put every later frame out of step.
    if (FPending.empty()) FAccumulator.clear();
    const uint16_t id = GetNewTransactionID();
    // Identifier, protocol 0 and length. The identifier goes low byte first, and SinkDispatch must
    // read it the same way; the server merely repeats it. The length counts the device byte too,
    // so a six byte read request has length 6 and a frame of 12.
    const uint8_t head[] = {uint8_t(id), uint8_t(id >> 8), 0, 0, uint8_t(n >> 8), uint8_t(n)};
    std::memcpy(frame.data(), head, sizeof head);
    std::memcpy(frame.data() + 6, request->ByteRead(), n);
    const size_t limit = FMaxTransactions;
    // Room is made before the new entry goes in, so that one is never the one dropped.
    while (FPending.size() > limit) {
      // The oldest sent, not the lowest identifier (after a wrap that is the newest).
      auto oldest = std::min_element(FPending.begin(), FPending.end(),
                                     [](const auto& A, const auto& B) { return A.second.Sent < B.second.Sent; });
      dropped.push_back(oldest->second.Transaction);
      FPending.erase(oldest);
    }
    // An identifier still pending after a wrap: the older one goes.
    if (auto old = FPending.find(id); old != FPending.end()) {
      dropped.push_back(old->second.Transaction);
      FPending.erase(old);
    }
    // The time source is chosen at the first request and kept, since deadlines of different clocks
    // can't be compared.
    if (!FSource) FSource = FTimeSource ? FTimeSource : DefaultTimeSource();
    const int32_t timeout = TimeoutMs();
    const int64_t deadline = FSource->Now() + int64_t(timeout) * 1000000;
    // The running number records the order of sending, which the identifiers no longer show after
    // a wrap.
    FPending[id] = {ATransaction, deadline, ++FSentCount};
    if (!FTimeoutTimer) FTimeoutTimer = TKVDelayTimer::Create([this] { DoTransactionTimeout(); }, FSource);
    // One timer serves all entries and stands at the earliest deadline. A later deadline leaves it
    // alone, as DoTransactionTimeout sets it again for what remains.
    if (deadline < FArmed) {
      FArmed = deadline;
      FTimeoutTimer->Reset(timeout);
    }
  }
  // Both calls are made without the lock, for they may lead back into this protocol.
  Return(dropped);
  Submit(BufferOf(frame.data(), frame.size()));
}

// Drops every transaction whose deadline has passed and sets the timer for the earliest one left.
// An answer doesn't move the timer, so it may fire with nothing overdue; then it is merely set
// again.
void TMZModbusClientTCPProtocol::DoTransactionTimeout() {
  std::vector<Ref<IMZModbusTransacion>> dropped;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold || !FSource) return;
    const int64_t now = FSource->Now();
    int64_t next = INT64_MAX;
    for (auto it = FPending.begin(); it != FPending.end();) {
      if (it->second.Deadline <= now) {
        dropped.push_back(it->second.Transaction);
        it = FPending.erase(it);
      } else {
        next = std::min(next, it->second.Deadline);
        ++it;
      }
    }
    // INT64_MAX stands for no timer set, so the next request is sure to arm it.
    FArmed = next;
    // Rounded up to whole milliseconds: 1500000 ns left give 2 ms. Rounding down would fire too
    // early and find the entry not yet due. The upper bound keeps the conversion within 32 bits.
    if (next != INT64_MAX && FTimeoutTimer)
      FTimeoutTimer->Reset(int32_t(std::min<int64_t>((next - now + 999999) / 1000000, INT32_MAX)));
  }
  // No answer and no error: the requests forget them.
  Return(dropped);
}

// Collects the bytes of the stream and cuts them into frames, whatever pieces they arrive in: one
// delivery may hold half a frame or several. Answers are gathered under the lock and returned
// after it.
TRZNotifyResult TMZModbusClientTCPProtocol::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
  if (AState.Contains(nsQuery)) return false;
  if (RZIsOperation<TRZEndStopOperation>(AOperation)) {
    // The link ended (the server closed it): the rest of a frame it cut short
    // never comes, and the next link's answers would be read after its head.
    Ref<ILockSection> hold = FLock->WriteLock();
    if (hold) FAccumulator.clear();
    return false;
  }
  auto* buffer = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
  if (!buffer) return false;
  Ref<IWYDataBuffer> data = buffer->Value.Query<IWYDataBuffer>();
  if (!data) return false;
  std::vector<Ref<IMZModbusTransacion>> answered;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold) return false;
    const uint8_t* bytes = data->ByteRead();
    FAccumulator.insert(FAccumulator.end(), bytes, bytes + data->GetByteSize());
    // Six bytes are the header, without which the length isn't known.
    while (FAccumulator.size() >= 6) {
      // Low byte first, as ProcessTransactionRequest wrote it. The length below is high byte
      // first.
      const uint16_t id = uint16_t(FAccumulator[0] | FAccumulator[1] << 8);
      const uint32_t protocol = uint32_t(FAccumulator[2] << 8 | FAccumulator[3]);
      const uint32_t length = uint32_t(FAccumulator[4] << 8 | FAccumulator[5]);
      if (protocol != 0 || length < 2 || length > 254) {
        // Not a Modbus frame: nothing after it can be read.
        FAccumulator.clear();
        break;
      }
      // The frame isn't complete yet: its bytes stay for the next delivery.
      if (FAccumulator.size() < length + 6) break;
      // An unknown identifier, such as one already timed out, is no error. The frame is still
      // removed below, so the next one is read from its start.
      if (auto found = FPending.find(id); found != FPending.end()) {
        Ref<IMZModbusTransacion> transaction = found->second.Transaction;
        // The header is left off, so the response starts with the device byte, as the requests'
        // checks expect. Ten registers make a length of 23 and a frame of 29 bytes.
        transaction->SetResponseBuffer(BufferOf(FAccumulator.data() + 6, length));
        answered.push_back(transaction);
        FPending.erase(found);
      }
      FAccumulator.erase(FAccumulator.begin(), FAccumulator.begin() + length + 6);
    }
    if (FAccumulator.size() > MaxFrame) FAccumulator.clear();
  }
  Return(answered);
  return false;
}

// The raw protocol

KV_CLASS_IMPL(TMZModbusClientRawProtocol)
KV_PUBLISHED(TMZModbusClientRawProtocol) {
  Published.Unit("MZModbusClient").Attr<NameAttribute>("Modbus Client(Master) Raw Protocol");
}

// Keeps one transaction at a time. A new one takes the place of one still unanswered, which goes
// back without a response, as nothing in a raw answer could tell the two apart.
void TMZModbusClientRawProtocol::ProcessTransactionRequest(const Ref<IMZModbusTransacion>& ATransaction) {
  Ref<IMZModbusTransacion> replaced;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold) return;
    replaced = std::exchange(FCurrentTransaction, ATransaction);
  }
  if (replaced) Return({replaced});
  Submit(ATransaction->GetRequestBuffer());
}

// Takes a whole delivery as the answer to the current transaction. There is no framing and no
// collecting here, so an answer that arrives in two pieces is judged by its first piece alone.
TRZNotifyResult TMZModbusClientRawProtocol::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
  if (AState.Contains(nsQuery)) return false;
  auto* buffer = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
  if (!buffer) return false;
  Ref<IWYDataBuffer> data = buffer->Value.Query<IWYDataBuffer>();
  if (!data) return false;
  Ref<IMZModbusTransacion> answered;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold) return false;
    // Taken out in one step under the lock, so a second delivery finds nothing to answer.
    answered = std::exchange(FCurrentTransaction, nullptr);
  }
  // Bytes nobody waits for are ignored.
  if (!answered) return false;
  answered->SetResponseBuffer(data);
  Return({answered});
  return false;
}

// The serial protocol

KV_CLASS_IMPL(TMZModbusClientSerialProtocol)
KV_PUBLISHED(TMZModbusClientSerialProtocol) {
  using P = TMZModbusClientSerialProtocol;
  Published.Unit("MZModbusClient")
      .Attr<NameAttribute>("Modbus Client(Master) Serial Protocol")
      .Property("PacketDetectInterval", &P::PacketDetectInterval, &P::SetPacketDetectInterval)
      .Default(100u)
      .Attr<NameAttribute>("Packet Detect Interval(mS)")
      .Property("Format", &P::Format, &P::SetFormat)
      .Default(TMZModbusSerialFormat::RTU);
}

// The timers are created here for the protocol's whole life and only reset later. They and the
// deadlines use the same time source, which a caller may supply.
TMZModbusClientSerialProtocol::TMZModbusClientSerialProtocol(TComponent* AOwner, const Ref<ITimeSource>& ASource)
    : TMZModbusClientBasicTimetoutProtocol(AOwner), FSource(ASource ? ASource : DefaultTimeSource()),
      FBufferAccumulator(TWYBlockBuffer::Create()) {
  FTimeSource = FSource;
  FReceivingTimer = TKVDelayTimer::Create([this] { TryProcessRTUAcumulattor(); }, FSource);
  FTimeoutTimer = TKVDelayTimer::Create([this] { DoTimeout(); }, FSource);
}

void TMZModbusClientSerialProtocol::BeforeDestruction() {
  // Bytes and transactions may still come on other threads. The timers are
  // taken under the lock those take and cleared outside it (their procedures
  // take the lock, and are waited for); the base then waits for a delivery
  // under way.
  FInputPin->Disconnect();
  FModbusInputPin->Disconnect();
  Ref<IKVDelayTimer> receiving, timeout;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    // From here on the other methods find null and skip their resets, so neither timer is set
    // again after it was cleared.
    receiving = std::exchange(FReceivingTimer, nullptr);
    timeout = std::exchange(FTimeoutTimer, nullptr);
  }
  if (receiving) receiving->Clear();
  if (timeout) timeout->Clear();
  receiving = timeout = nullptr;
  inherited::BeforeDestruction();
}

size_t TMZModbusClientSerialProtocol::WaitingCount() {
  Ref<ILockSection> hold = FLock->ReadLock();
  return FWaiting.size();
}

bool TMZModbusClientSerialProtocol::Busy() {
  Ref<ILockSection> hold = FLock->ReadLock();
  return bool(FCurrentTransaction);
}

// Queues the transaction and sends it if the line is free. Only one is on the line at a time,
// because serial answers carry no identifier.
void TMZModbusClientSerialProtocol::ProcessTransactionRequest(const Ref<IMZModbusTransacion>& ATransaction) {
  Ref<IMZModbusTransacion> dropped;
  Ref<IWYDataBuffer> frame;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold) return;
    // When the queue is full the longest waiting one is given up, not the one on the line.
    if (FWaiting.size() >= MaxWaiting) {
      dropped = FWaiting.front();
      FWaiting.pop_front();
    }
    FWaiting.push_back(ATransaction);
    // Null when another is awaiting its answer; this one is then sent when that one is answered or
    // times out.
    frame = TrySend();
  }
  if (dropped) Return({dropped});
  if (frame) Submit(frame);
}

// Makes the next waiting transaction the current one and returns its frame, or null if the line is
// busy or the queue empty. The caller must hold the write lock and submit the frame after
// releasing it.
Ref<IWYDataBuffer> TMZModbusClientSerialProtocol::TrySend() {
  if (FCurrentTransaction || FWaiting.empty()) return nullptr;
  FCurrentTransaction = FWaiting.front();
  FWaiting.pop_front();
  const uint32_t timeout = FResponseTimeout;
  // A time-out that fires before this deadline belongs to an earlier transaction.
  FDeadline = FSource->Now() + int64_t(timeout) * 1000000;
  // The timer is null once destruction has begun.
  if (FTimeoutTimer) FTimeoutTimer->Reset(Ms(timeout));
  return MakeOutputBuffer(FFormat, FCurrentTransaction->GetRequestBuffer()).As<IWYDataBuffer>();
}

// Collects received bytes. In ASCII mode complete frames are looked for at once; in RTU mode the
// end of a frame is a silence, so the bytes are only stored and the timer is set.
TRZNotifyResult TMZModbusClientSerialProtocol::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType;
  if (AState.Contains(nsQuery)) return false;
  auto* buffer = RZOperationAs<TRZSuppliedBufferOperation>(AOperation);
  if (!buffer) return false;
  Ref<IWYDataBuffer> data = buffer->Value.Query<IWYDataBuffer>();
  if (!data) return false;
  std::vector<Ref<IMZModbusTransacion>> answered;
  Ref<IWYDataBuffer> next;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold) return false;
    if (FFormat == TMZModbusSerialFormat::Ascii) {
      FBufferAccumulator->Append(data);
      TryProcessAsciiAcumulattor(answered, next);
    } else {
      // After an overflow the bytes are thrown away, but they still put off the silence below, so
      // the remainder isn't taken for a new frame.
      if (!FOverflow) {
        FBufferAccumulator->Append(data);
        if (FBufferAccumulator->GetSize() > MaxRTUFrame) {
          // Longer than any RTU frame: dropped whole, up to the next silence.
          FBufferAccumulator->Resize(0, false);
          FOverflow = true;
        }
      }
      // Each delivery moves the end of the silence. With an interval of 100 ms, pieces at 0 and 60
      // ms are read together at 160 ms.
      FSilenceEnd = FSource->Now() + int64_t(FPacketDetectInterval) * 1000000;
      if (FReceivingTimer) FReceivingTimer->Reset(Ms(FPacketDetectInterval));
    }
  }
  Return(answered);
  if (next) Submit(next);
  return false;
}

// Takes complete frames out of the accumulator and matches them to the current transaction. It
// runs under the caller's write lock, so answers and the next frame go out through the two
// references.
void TMZModbusClientSerialProtocol::TryProcessAsciiAcumulattor(std::vector<Ref<IMZModbusTransacion>>& AAnswered,
                                                               Ref<IWYDataBuffer>& ANext) {
  // With nothing asked the bytes can't be an answer, and keeping them would spoil the next one.
  if (!FCurrentTransaction) {
    FBufferAccumulator->Resize(0, false);
    return;
  }
  Ref<IWYBlockBuffer> frame;
  while (FCurrentTransaction && TryExtractBuffer(FBufferAccumulator, frame)) {
    // A frame from another unit is skipped and the search goes on, with the transaction still
    // waiting.
    if (!FromAskedUnit(frame)) continue;
    FCurrentTransaction->SetResponseBuffer(frame.As<IWYDataBuffer>());
    AAnswered.push_back(std::exchange(FCurrentTransaction, nullptr));
    ANext = TrySend();
  }
  // Also reached when the last frame was answered and nothing else was waiting.
  if (!FCurrentTransaction) {
    FBufferAccumulator->Resize(0, false);
    return;
  }
  const int32_t size = int32_t(FBufferAccumulator->GetSize());
  // An unfinished frame of permitted length stays for the next delivery; only beyond that is
  // something cut.
  if (size <= int32_t(MaxAsciiFrame)) return;
  // What lies before the last ':' can never end a frame.
  const uint8_t* chars = FBufferAccumulator->Read();
  int32_t last = size - 1;
  while (last >= 0 && chars[last] != ':') --last;
  // Nothing can be saved if there is no ':' (last is -1), if it is already the first byte, or if
  // the part from it on is too long as well. With the last ':' at index 5, the five bytes before
  // it go.
  if (last <= 0 || size - last > int32_t(MaxAsciiFrame))
    FBufferAccumulator->Resize(0, false);
  else
    FBufferAccumulator->Remove(0, last);
}

// Runs when the line has been silent and treats everything collected as one frame. If that holds
// the awaited answer, the next waiting transaction is sent.
void TMZModbusClientSerialProtocol::TryProcessRTUAcumulattor() {
  std::vector<Ref<IMZModbusTransacion>> answered;
  Ref<IWYDataBuffer> next;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold) return;
    // Bytes arrived while this waited for the lock: the silence is not over.
    if (FSource->Now() < FSilenceEnd) return;
    // The silence ends the overlong message, so the next bytes are collected again.
    const bool overflow = std::exchange(FOverflow, false);
    const int32_t size = int32_t(FBufferAccumulator->GetSize());
    Ref<IWYBlockBuffer> message;
    // Two bytes are the length of an RTU checksum alone, so anything shorter can't be a frame.
    if (!overflow && size >= 2) message = RTUFrameMessage(FBufferAccumulator->Read(), size);
    // Emptied whether or not the frame was good, for the next one begins after this silence.
    FBufferAccumulator->Resize(0, false);
    // In any other case the current transaction stays and waits until its time-out.
    if (message && FCurrentTransaction && FromAskedUnit(message)) {
      FCurrentTransaction->SetResponseBuffer(message.As<IWYDataBuffer>());
      answered.push_back(std::exchange(FCurrentTransaction, nullptr));
      next = TrySend();
    }
  }
  Return(answered);
  if (next) Submit(next);
}

bool TMZModbusClientSerialProtocol::FromAskedUnit(const Ref<IWYBlockBuffer>& AMessage) const {
  // Another unit's answer (one that came after its time-out) is none to the
  // current request, whose own answer may still come.
  const Ref<IWYDataBuffer> request = FCurrentTransaction->GetRequestBuffer();
  // The first byte on both sides is the unit. The sizes are tested first, so an empty message or
  // request simply doesn't match.
  return AMessage->GetSize() > 0 && request && request->GetByteSize() > 0 &&
         AMessage->Read()[0] == request->ByteRead()[0];
}

// Gives up the current transaction and goes on with the next, so a silent device doesn't block the
// queue.
void TMZModbusClientSerialProtocol::DoTimeout() {
  Ref<IMZModbusTransacion> dropped;
  Ref<IWYDataBuffer> next;
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    // The deadline is checked under the lock because an answer may have come first and TrySend may
    // have started another transaction meanwhile.
    if (!hold || !FCurrentTransaction || FSource->Now() < FDeadline) return;
    dropped = std::exchange(FCurrentTransaction, nullptr);
    // Part of a late answer would otherwise stand before the next one.
    FBufferAccumulator->Resize(0, false);
    FOverflow = false;
    next = TrySend();
  }
  // The request is told before the next frame goes out, both without the lock.
  Return({dropped});
  if (next) Submit(next);
}

// ---------------------------------------------------------------------------
// Registration

namespace {
// Its constructor does the registering, through the one static object below, while the library's
// static objects are set up.
struct TMZModbusClientRegistration {
  TMZModbusClientRegistration() {
    RZRegisterStreams({{IRZKVModbusStream::IID, "Modbus", "IRZKVModbusStream"}});
    // Lists the concrete requests and items, both single and array. The basic classes are left
    // out, since they only serve as bases.
    RegisterCollectionItemClasses({
        TMZModbusReadCoilRequest::ClassInfo(),
        TMZModbusWriteCoilRequest::ClassInfo(),
        TMZModbusReadDigitalInputRequest::ClassInfo(),
        TMZModbusReadHoldingRegister16BitUnsignedRequest::ClassInfo(),
        TMZModbusReadHoldingRegister16BitIntegerRequest::ClassInfo(),
        TMZModbusReadHoldingRegister32BitUnsignedRequest::ClassInfo(),
        TMZModbusReadHoldingRegister32BitIntegerRequest::ClassInfo(),
        TMZModbusReadHoldingRegister32BitFloatRequest::ClassInfo(),
        TMZModbusReadHoldingRegister64BitUnsignedRequest::ClassInfo(),
        TMZModbusReadHoldingRegister64BitIntegerRequest::ClassInfo(),
        TMZModbusReadHoldingRegister64BitFloatRequest::ClassInfo(),
        TMZModbusWriteHoldingRegister16BitUnsignedRequest::ClassInfo(),
        TMZModbusWriteHoldingRegister16BitIntegerRequest::ClassInfo(),
        TMZModbusWriteHoldingRegister32BitUnsignedRequest::ClassInfo(),
        TMZModbusWriteHoldingRegister32BitIntegerRequest::ClassInfo(),
        TMZModbusWriteHoldingRegister32BitFloatRequest::ClassInfo(),
        TMZModbusWriteHoldingRegister64BitUnsignedRequest::ClassInfo(),
        TMZModbusWriteHoldingRegister64BitIntegerRequest::ClassInfo(),
        TMZModbusWriteHoldingRegister64BitFloatRequest::ClassInfo(),
        TMZModbusReadHoldingRegistersRequest::ClassInfo(),
        TMZModbusReadInputRegistersRequest::ClassInfo(),
        TMZModbusWriteCoilsRequest::ClassInfo(),
        TMZModbusWriteHoldingRegistersRequest::ClassInfo(),
        TMZModbusReadCoilsRequest::ClassInfo(),
        TMZModbusReadDigitalInputsRequest::ClassInfo(),
        TMZModbusReadInputRegister16BitUnsignedRequest::ClassInfo(),
        TMZModbusReadInputRegister16BitIntegerRequest::ClassInfo(),
        TMZModbusReadInputRegister32BitUnsignedRequest::ClassInfo(),
        TMZModbusReadInputRegister32BitIntegerRequest::ClassInfo(),
        TMZModbusReadInputRegister32BitFloatRequest::ClassInfo(),
        TMZModbusReadInputRegister64BitUnsignedRequest::ClassInfo(),
        TMZModbusReadInputRegister64BitIntegerRequest::ClassInfo(),
        TMZModbusReadInputRegister64BitFloatRequest::ClassInfo(),
        TMZModbusReadRegister16BitUnsigned::ClassInfo(),
        TMZModbusReadRegister16BitUnsignedArray::ClassInfo(),
        TMZModbusReadRegister16BitInteger::ClassInfo(),
        TMZModbusReadRegister16BitIntegerArray::ClassInfo(),
        TMZModbusReadRegister32BitUnsigned::ClassInfo(),
        TMZModbusReadRegister32BitUnsignedArray::ClassInfo(),
        TMZModbusReadRegister32BitInteger::ClassInfo(),
        TMZModbusReadRegister32BitIntegerArray::ClassInfo(),
        TMZModbusReadRegister32BitFloat::ClassInfo(),
        TMZModbusReadRegister32BitFloatArray::ClassInfo(),
        TMZModbusReadRegister64BitUnsigned::ClassInfo(),
        TMZModbusReadRegister64BitUnsignedArray::ClassInfo(),
        TMZModbusReadRegister64BitInteger::ClassInfo(),
        TMZModbusReadRegister64BitIntegerArray::ClassInfo(),
        TMZModbusReadRegister64BitFloat::ClassInfo(),
        TMZModbusReadRegister64BitFloatArray::ClassInfo(),
        TMZModbusWriteRegister16BitUnsigned::ClassInfo(),
        TMZModbusWriteRegister16BitUnsignedArray::ClassInfo(),
        TMZModbusWriteRegister16BitInteger::ClassInfo(),
        TMZModbusWriteRegister16BitIntegerArray::ClassInfo(),
        TMZModbusWriteRegister32BitUnsigned::ClassInfo(),
        TMZModbusWriteRegister32BitUnsignedArray::ClassInfo(),
        TMZModbusWriteRegister32BitInteger::ClassInfo(),
        TMZModbusWriteRegister32BitIntegerArray::ClassInfo(),
        TMZModbusWriteRegister32BitFloat::ClassInfo(),
        TMZModbusWriteRegister32BitFloatArray::ClassInfo(),
        TMZModbusWriteRegister64BitUnsigned::ClassInfo(),
        TMZModbusWriteRegister64BitUnsignedArray::ClassInfo(),
        TMZModbusWriteRegister64BitInteger::ClassInfo(),
        TMZModbusWriteRegister64BitIntegerArray::ClassInfo(),
        TMZModbusWriteRegister64BitFloat::ClassInfo(),
        TMZModbusWriteRegister64BitFloatArray::ClassInfo(),
        TMZModbusReadDigital::ClassInfo(),
        TMZModbusReadDigitalsArray::ClassInfo(),
        TMZModbusWriteCoil::ClassInfo(),
        TMZModbusWriteCoilsArray::ClassInfo(),
    });
  }
} GMZModbusClientRegistration;
} // namespace

// The four components are registered apart from the collection items above. The basic protocol
// classes are not among them, as they are only bases of the raw, serial and TCP ones.
KV_REGISTER_PKG(MZModbusClient::RegisterPkg)
void MZModbusClient::RegisterPkg() {
  RegisterComponents({TMZModbusRemoteDeviceAccess::ClassInfo(), TMZModbusClientRawProtocol::ClassInfo(),
                      TMZModbusClientSerialProtocol::ClassInfo(), TMZModbusClientTCPProtocol::ClassInfo()});
}

} // namespace Korvane
