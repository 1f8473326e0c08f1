// TMZComPort: a serial port joined to the graph. Bytes read from the port
// leave OutputPin, one one-byte buffer per byte, in order, on the "Receive"
// thread (a receiver or OnDataReceived that raises is reported through
// ReportException, and the bytes after it still go); buffers arriving on
// InputPin (and the blocks of a server socket's transactions, and Send) are
// written by the "Send" thread in the order queued; opening and closing run
// on the "Control" thread, which TryStart and IntStop wait for.
//
// - Port names: "COMn" (1..256) is /dev/ttyS(n-1); otherwise a name under
//   /dev made of letters, digits, ".", "_", "-" and "/" ("ttyUSB0",
//   "pts/3", "serial/by-id/..."), with or without "/dev/", with no "." or
//   ".." component. Links are resolved first and the result must still lie
//   under /dev/; it is opened with O_RDWR|O_NOCTTY|O_NOFOLLOW|O_CLOEXEC and
//   must be a character device and a terminal. Anything else is "Onpen
//   Failed" (EACCES) and opens nothing.
// - TryStart sends a pump request (hardware, PumpPriority, rate 1) and a
//   start of rate 1 downstream, then opens. A failed open reports "Onpen
//   Failed" with errno, clears Enabled (a reported change), starts no thread
//   and sends an end-stop after the start already sent. A TryStart while
//   another opens (the start come back through a wire to InputPin, or
//   another thread) does nothing. IntStop closes, fires
//   OnDisconnected on the calling thread and sends an end-stop (also when
//   the handler freed the port: then before its pins part).
// - A device that hangs up (a USB adapter unplugged, the far end of a
//   pseudo-terminal closed) is reported once ("ReadFile Failed", EIO) and
//   the port closes as IntStop does, from the main-thread queue (Enabled
//   stays set; a later start opens again). Other read errors warn and are
//   tried again after 100 ms.
// - The device control block is built from the settings by BuildDCB (a pure
//   function) and mapped to termios by MZDCBToTermios: speed, CS5..CS8,
//   PARENB/PARODD/CMSPAR, CSTOPB (one and a half stop bits as two), CRTSCTS
//   from OutCTSFlow or RTS Handshake, IXON/IXOFF with VSTART/VSTOP, INPCK;
//   raw otherwise. A Speed termios has no code for (the codes run from 50
//   to 4000000, not every rate between) fails the open ("Onpen Failed",
//   EINVAL) rather than leave the line at the speed it had. DTR and RTS
//   Enable raise the lines (TIOCMBIS, else TIOCMBIC); a device without
//   modem lines (a pseudo-terminal) ignores them. Parity and DataFormat changes apply at once (a closed port warns
//   "SetState Failed"); Speed, Port and FlowControl at the next open.
// - Windows-only settings are stored and have no effect: Buffer sizes,
//   DSRSensitivity, OutDSRFlow, TxContinueOnXoff, XonLimt/XoffLimit,
//   ReplaceChar (with Replace), RTS Toggle, DTR Handshake.
// - Reports: "Onpen Failed" (error), "SetState Failed", "ReadFile Failed",
//   "Write Failed", "Close Failed" (warnings), errno as the code.
// - The Send thread's queue holds at most MaxQueuedBytes not yet written
//   (the write under way counts until it is done; a buffer that arrives at
//   an empty queue is always taken). A buffer that would go beyond is not
//   sent: the first of a run of such buffers warns "Write Failed" with
//   ENOBUFS, the next buffer taken ends the run. So a peer that reads
//   nothing (or a line held by flow control) costs bounded memory, and
//   senders never wait. Closing drops what is queued.
// - The threads wait in poll with a wake-up descriptor, so a stop never waits
//   for a byte. A handler on the Receive or Send thread (OnDataReceived,
//   OnDataSent) may disable the port or free it; that thread then ends.
// - GetComPortInfos lists the ports that exist under <root>/sys/class/tty
//   (ttySn only with a UART, type not 0; others with a device), with udev's
//   data from <root>/run/udev/data/c<major>:<minor> (ID_VENDOR as
//   Manufacturer, ID_MODEL as Description); ttySn is named "COMn+1", others
//   by device name, in name order. SetComPortRoot redirects <root> ("/").
#pragma once

#include <atomic>

#include "Korvane.Threads.h"
#include "MZBasicComponent.h"

// termios.h stays out of this header (its speed macros B0, B50, ... would leak).
struct termios;

namespace Korvane {

enum TMZComPortParityBits : uint8_t { cpbNone, cpbOdd, cpbEven, cpbMark, cpbSpace };
enum TMZComPortStopBits : uint8_t { cpsOneStopBit, cpsOneAndHalfStopBits, cpsTwoStopBits };
enum TMZComPortDTRFlowControl : uint8_t { cpdDisable, cpdEnable, cpdHandshake };
enum TMZComPortRTSFlowControl : uint8_t { cprDisable, cprEnable, cprHandshake, cprToggle };

// The Windows device control block, 28 bytes.
#pragma pack(push, 1)
struct TMZComPortDCB {
  uint32_t DCBlength = 28;
  uint32_t BaudRate = 0;
  uint32_t Flags = 0;
  uint16_t wReserved = 0;
  uint16_t XonLim = 0;
  uint16_t XoffLim = 0;
  uint8_t ByteSize = 0;
  uint8_t Parity = 0;
  uint8_t StopBits = 0;
  uint8_t XonChar = 0;
  uint8_t XoffChar = 0;
  uint8_t ErrorChar = 0;
  uint8_t EofChar = 0;
  uint8_t EvtChar = 0;
  uint16_t wReserved1 = 0;
  bool operator==(const TMZComPortDCB&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TMZComPortDCB) == 28);

// Flag bits of TMZComPortDCB::Flags.
enum : uint32_t {
  MZ_fBinary = 0x1,
  MZ_fParity = 0x2,
  MZ_fOutxCtsFlow = 0x4,
  MZ_fOutxDsrFlow = 0x8,
  MZ_fDtrControlMask = 0x30,
  MZ_fDsrSensitivity = 0x40,
  MZ_fTXContinueOnXoff = 0x80,
  MZ_fOutX = 0x100,
  MZ_fInX = 0x200,
  MZ_fErrorChar = 0x400,
  MZ_fRtsControlMask = 0x3000,
};

// Maps the control block onto ATermios (raw mode); false for a speed termios has no code for.
bool MZDCBToTermios(const TMZComPortDCB& ADCB, ::termios& ATermios);
// The device path of a port name under the rules above, or false.
bool MZComPortPath(const String& APort, String& APath);

class TMZComPort;

class TMZComPortBuffer : public TDisabledPersistent {
  KV_CLASS(TMZComPortBuffer, TDisabledPersistent)
public:
  using TDisabledPersistent::TDisabledPersistent;
  uint32_t InputSize() const { return FLock->GetAccess()->Getter(FInputSize); }
  void SetInputSize(uint32_t AValue) { FLock->GetAccess()->Setter(FInputSize, AValue); }
  uint32_t OutputSize() const { return FLock->GetAccess()->Getter(FOutputSize); }
  void SetOutputSize(uint32_t AValue) { FLock->GetAccess()->Setter(FOutputSize, AValue); }

private:
  uint32_t FInputSize = 1024;
  uint32_t FOutputSize = 1024;
};

// A settings group whose changes apply the control block at once.
class TMZComPortBasicBCDProperty : public TLockPersistent {
  KV_CLASS(TMZComPortBasicBCDProperty, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;

protected:
  template <class T> void Set(T& AField, const T& AValue);
};

class TMZComPortParity : public TMZComPortBasicBCDProperty {
  KV_CLASS(TMZComPortParity, TMZComPortBasicBCDProperty)
public:
  using TMZComPortBasicBCDProperty::TMZComPortBasicBCDProperty;
  TMZComPortParityBits Bits() const { return FLock->GetAccess()->Getter(FBits); }
  void SetBits(TMZComPortParityBits AValue) { Set(FBits, AValue); }
  bool Check() const { return FLock->GetAccess()->Getter(FCheck); }
  void SetCheck(bool AValue) { Set(FCheck, AValue); }
  bool Replace() const { return FLock->GetAccess()->Getter(FReplace); }
  void SetReplace(bool AValue) { Set(FReplace, AValue); }
  uint8_t ReplaceChar() const { return FLock->GetAccess()->Getter(FReplaceChar); }
  void SetReplaceChar(uint8_t AValue) { Set(FReplaceChar, AValue); }

private:
  TMZComPortParityBits FBits = cpbNone;
  bool FCheck = false;
  bool FReplace = false;
  uint8_t FReplaceChar = 0;
};

class TMZComPortDataFormat : public TMZComPortBasicBCDProperty {
  KV_CLASS(TMZComPortDataFormat, TMZComPortBasicBCDProperty)
public:
  using TMZComPortBasicBCDProperty::TMZComPortBasicBCDProperty;
  TMZComPortStopBits StopBits() const { return FLock->GetAccess()->Getter(FStopBits); }
  void SetStopBits(TMZComPortStopBits AValue) { Set(FStopBits, AValue); }
  uint32_t DataBits() const { return FLock->GetAccess()->Getter(FDataBits); }
  void SetDataBits(uint32_t AValue) { Set(FDataBits, std::min(std::max(AValue, 5u), 8u)); }

private:
  TMZComPortStopBits FStopBits = cpsOneStopBit;
  uint32_t FDataBits = 8;
};

class TMZComPortXonXoffControl : public TLockPersistent {
  KV_CLASS(TMZComPortXonXoffControl, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  bool ControlOutput() const { return FLock->GetAccess()->Getter(FControlOutput); }
  void SetControlOutput(bool AValue) { FLock->GetAccess()->Setter(FControlOutput, AValue); }
  bool ControlInput() const { return FLock->GetAccess()->Getter(FControlInput); }
  void SetControlInput(bool AValue) { FLock->GetAccess()->Setter(FControlInput, AValue); }
  bool TxContinueOnXoff() const { return FLock->GetAccess()->Getter(FTxContinueOnXoff); }
  void SetTxContinueOnXoff(bool AValue) { FLock->GetAccess()->Setter(FTxContinueOnXoff, AValue); }
  uint8_t XonChar() const { return FLock->GetAccess()->Getter(FXonChar); }
  void SetXonChar(uint8_t AValue) { FLock->GetAccess()->Setter(FXonChar, AValue); }
  uint8_t XoffChar() const { return FLock->GetAccess()->Getter(FXoffChar); }
  void SetXoffChar(uint8_t AValue) { FLock->GetAccess()->Setter(FXoffChar, AValue); }
  int32_t XonLimt() const { return FLock->GetAccess()->Getter(FXonLimt); }
  void SetXonLimt(int32_t AValue) { FLock->GetAccess()->SetterMinMax(FXonLimt, AValue, 1, 65535); }
  int32_t XoffLimit() const { return FLock->GetAccess()->Getter(FXoffLimit); }
  void SetXoffLimit(int32_t AValue) { FLock->GetAccess()->SetterMinMax(FXoffLimit, AValue, 1, 65535); }

private:
  bool FControlOutput = false;
  bool FControlInput = false;
  bool FTxContinueOnXoff = false;
  uint8_t FXonChar = 17;
  uint8_t FXoffChar = 19;
  int32_t FXonLimt = 1;
  int32_t FXoffLimit = 1;
};

class TMZComPortFlowControl : public TLockPersistent {
  KV_CLASS(TMZComPortFlowControl, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  TMZComPortXonXoffControl* XonXoff() const { return FXonXoff.Get(); }
  void SetXonXoff(TMZComPortXonXoffControl* AValue) { FXonXoff->Assign(AValue); }
  bool OutCTSFlow() const { return FLock->GetAccess()->Getter(FOutCTSFlow); }
  void SetOutCTSFlow(bool AValue) { FLock->GetAccess()->Setter(FOutCTSFlow, AValue); }
  bool OutDSRFlow() const { return FLock->GetAccess()->Getter(FOutDSRFlow); }
  void SetOutDSRFlow(bool AValue) { FLock->GetAccess()->Setter(FOutDSRFlow, AValue); }
  TMZComPortDTRFlowControl ControlDTR() const { return FLock->GetAccess()->Getter(FControlDTR); }
  void SetControlDTR(TMZComPortDTRFlowControl AValue) { FLock->GetAccess()->Setter(FControlDTR, AValue); }
  TMZComPortRTSFlowControl ControlRTS() const { return FLock->GetAccess()->Getter(FControlRTS); }
  void SetControlRTS(TMZComPortRTSFlowControl AValue) { FLock->GetAccess()->Setter(FControlRTS, AValue); }
  bool DSRSensitivity() const { return FLock->GetAccess()->Getter(FDSRSensitivity); }
  void SetDSRSensitivity(bool AValue) { FLock->GetAccess()->Setter(FDSRSensitivity, AValue); }

private:
  TOwnedMember<TMZComPortXonXoffControl> FXonXoff{this, FLock, [this] { NotifyProp(); }};
  bool FOutCTSFlow = false;
  bool FOutDSRFlow = false;
  TMZComPortDTRFlowControl FControlDTR = cpdDisable;
  TMZComPortRTSFlowControl FControlRTS = cprDisable;
  bool FDSRSensitivity = false;
};

struct TMZComPortInfo {
  String Name, Description, Manufacturer, FriendlyName, DeviceClass, DeviceClassID;
  std::vector<String> CompatibleIDs;
  String SoftwareKey, EnumeratorName;
  std::vector<String> HardwareIDs;
  String HardwareLocation;
  std::vector<String> LocationPaths, LowerFilterDrivers, UpperFilterDrivers;
  String PhysicalDeviceObjectName, ServiceName;
};

class TMZComPort : public TMZBasicComponent {
  KV_CLASS(TMZComPort, TMZBasicComponent)
public:
  explicit TMZComPort(TComponent* AOwner = nullptr);
  ~TMZComPort() override;
  void BeforeDestruction() override;

  String Port() const { return FLock->GetAccess()->Getter(FPort); }
  void SetPort(const String& AValue) { FLock->GetAccess()->Setter(FPort, AValue); }
  uint32_t Speed() const { return FLock->GetAccess()->Getter(FSpeed); }
  void SetSpeed(uint32_t AValue) { FLock->GetAccess()->Setter(FSpeed, AValue); }
  TMZComPortBuffer* Buffer() const { return FBuffer.Get(); }
  void SetBuffer(TMZComPortBuffer* AValue) { FBuffer->Assign(AValue); }
  TMZComPortParity* Parity() const { return FParity.Get(); }
  void SetParity(TMZComPortParity* AValue) { FParity->Assign(AValue); }
  TMZComPortFlowControl* FlowControl() const { return FFlowControl.Get(); }
  void SetFlowControl(TMZComPortFlowControl* AValue) { FFlowControl->Assign(AValue); }
  TMZComPortDataFormat* DataFormat() const { return FDataFormat.Get(); }
  void SetDataFormat(TMZComPortDataFormat* AValue) { FDataFormat->Assign(AValue); }

  // What the Send thread may hold not yet written: about 90 s of output at
  // 115200 bit/s.
  static constexpr int64_t MaxQueuedBytes = int64_t(1) << 20;

  using TMZBasicComponent::Send;
  void Send(const void* AData, int64_t ACount) override;
  // Bytes queued for the Send thread and not yet written.
  int64_t QueuedBytes() const { return FQueued.load(); }

  // The control block of the current settings.
  TMZComPortDCB BuildDCB() const;
  void ApplyDCB();
  // Whether the port is open.
  bool IsOpen() const { return FFd.load() >= 0; }
  // Whether the receive or send thread exists.
  bool HasThreads() const;

  static std::vector<TMZComPortInfo> GetComPortInfos();
  static std::vector<String> GetComPortNames();
  // The folder the listing reads sys/ and run/ under ("/" unless redirected).
  static void SetComPortRoot(const String& ARoot);
  static String ComPortRoot();

protected:
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;
  void TryStart() override;
  void IntStop() override;

private:
  struct TOpenSettings {
    String Port;
    TMZComPortDCB DCB;
    TMZComPortDTRFlowControl DTR;
    TMZComPortRTSFlowControl RTS;
    TNotifyEvent OnConnected;
  };
  int32_t OpenStep(const TOpenSettings& ASettings);
  // ACaller: the thread the stop came from; the close does not wait for it
  // when it is the port's own "Receive" or "Send" thread (a handler there
  // stopped it).
  void CloseStep(std::thread::id ACaller);
  void ReceiveStep();
  void WriteStep(const TBytes& ABytes);
  void Wake();

  String FPort = "COM1";
  uint32_t FSpeed = 9600;
  TOwnedMember<TMZComPortBuffer> FBuffer{this, FLock, [this] { NotifyProp(); }};
  TOwnedMember<TMZComPortParity> FParity{this, FLock, [this] { NotifyProp(); }};
  TOwnedMember<TMZComPortFlowControl> FFlowControl{this, FLock, [this] { NotifyProp(); }};
  TOwnedMember<TMZComPortDataFormat> FDataFormat{this, FLock, [this] { NotifyProp(); }};

  std::atomic<int32_t> FFd{-1};
  // Counts the opens, so a close meant for a hung-up link never closes a later one.
  std::atomic<uint64_t> FLink{0};
  // Set by the Receive thread when the device hung up.
  std::atomic<bool> FHungUp{false};
  // While TryStart opens: another TryStart meanwhile (the start coming back
  // through the port's own input, or another thread) does nothing.
  std::atomic<bool> FOpening{false};
  // From a close to its end-stop: an OnDisconnected between them that frees
  // the port has the end-stop sent by the destruction, before the pins part.
  std::atomic<bool> FEndStopOwed{false};
  int32_t FWake[2] = {-1, -1};
  Ref<IProcessingThread> FControlThread;
  std::mutex FThreadsMutex;
  Ref<TRepeatThread> FListenThread;
  Ref<IProcessingThread> FSendThread;
  std::atomic<int64_t> FQueued{0};
  bool FSendOverflow = false; // under FThreadsMutex: the last buffer was not taken
};

template <class T> void TMZComPortBasicBCDProperty::Set(T& AField, const T& AValue) {
  if (FLock->GetAccess()->Setter(AField, AValue))
    if (auto* port = dynamic_cast<TMZComPort*>(GetOwnerComponent())) port->ApplyDCB();
}

namespace MZComPort {
void RegisterPkg();
}

} // namespace Korvane
