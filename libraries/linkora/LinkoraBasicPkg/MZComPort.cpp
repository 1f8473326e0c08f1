/*
 * Drives a serial line through termios as a graph component: bytes read from the device leave the
 * output pin, and buffers arriving at the input are queued and written. Opening and closing run as
 * steps on a control thread, so they never overlap, while a receive thread and a send thread exist
 * for as long as the line is open. A wake pipe gets those two out of their endless polls when the
 * port closes. The descriptor, the link number and the queued byte count are the state they share,
 * and the link number tells one opening from the next. The rest turns the published settings into
 * termios flags, port names into device paths, and the system's tty entries into a port list.
 */
#include "MZComPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "Korvane.Categories.LinkoraBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "MZServerSocket.h"
#include "System.KeepAlive.h"
#include "System.PackageInfo.h"

namespace Korvane {

// The enum's value picks the parity case in MZDCBToTermios; None falls to its default branch and
// leaves PARENB clear.
KV_PUBLISHED_TYPE(TMZComPortParityBits) { Published.Names({"None", "Odd", "Even", "Mark", "Space"}); }
KV_PUBLISHED_TYPE(TMZComPortStopBits) { Published.Names({"OneStopBit", "OneAndHalfStopBits", "TwoStopBits"}); }
// The value also indexes the three-entry dtr table in BuildDCB, so a new name needs an entry there
// too.
KV_PUBLISHED_TYPE(TMZComPortDTRFlowControl) { Published.Names({"Disable", "Enable", "Handshake"}); }
// The value indexes the four-entry rts table in BuildDCB in the same way.
KV_PUBLISHED_TYPE(TMZComPortRTSFlowControl) { Published.Names({"Disable", "Enable", "Handshake", "Toggle"}); }

KV_CLASS_IMPL(TMZComPortBuffer)
KV_PUBLISHED(TMZComPortBuffer) {
  Published.Unit("MZComPort")
      .Property("InputSize", &TMZComPortBuffer::InputSize, &TMZComPortBuffer::SetInputSize)
      .Default(1024u)
      .Property("OutputSize", &TMZComPortBuffer::OutputSize, &TMZComPortBuffer::SetOutputSize)
      .Default(1024u);
}
KV_CLASS_IMPL(TMZComPortBasicBCDProperty)
KV_PUBLISHED(TMZComPortBasicBCDProperty) { Published.Unit("MZComPort"); }
// Replace and ReplaceChar count only while Check is on: BuildDCB reads them inside its Check
// branch.
KV_CLASS_IMPL(TMZComPortParity)
KV_PUBLISHED(TMZComPortParity) {
  Published.Unit("MZComPort")
      .Property("Bits", &TMZComPortParity::Bits, &TMZComPortParity::SetBits)
      .Default(cpbNone)
      .Property("Check", &TMZComPortParity::Check, &TMZComPortParity::SetCheck)
      .Default(false)
      .Property("Replace", &TMZComPortParity::Replace, &TMZComPortParity::SetReplace)
      .Default(false)
      .Property("ReplaceChar", &TMZComPortParity::ReplaceChar, &TMZComPortParity::SetReplaceChar)
      .Default(uint8_t(0));
}
KV_CLASS_IMPL(TMZComPortDataFormat)
KV_PUBLISHED(TMZComPortDataFormat) {
  Published.Unit("MZComPort")
      .Property("StopBits", &TMZComPortDataFormat::StopBits, &TMZComPortDataFormat::SetStopBits)
      .Default(cpsOneStopBit)
      .Property("DataBits", &TMZComPortDataFormat::DataBits, &TMZComPortDataFormat::SetDataBits)
      .Default(8u);
}
// XonChar and XoffChar end up as the line's VSTART and VSTOP characters; ControlOutput and
// ControlInput become IXON and IXOFF.
KV_CLASS_IMPL(TMZComPortXonXoffControl)
KV_PUBLISHED(TMZComPortXonXoffControl) {
  using C = TMZComPortXonXoffControl;
  Published.Unit("MZComPort")
      .Property("ControlOutput", &C::ControlOutput, &C::SetControlOutput)
      .Default(false)
      .Property("ControlInput", &C::ControlInput, &C::SetControlInput)
      .Default(false)
      .Property("TxContinueOnXoff", &C::TxContinueOnXoff, &C::SetTxContinueOnXoff)
      .Default(false)
      .Property("XonChar", &C::XonChar, &C::SetXonChar)
      .Default(uint8_t(17))
      .Property("XoffChar", &C::XoffChar, &C::SetXoffChar)
      .Default(uint8_t(19))
      .Property("XonLimt", &C::XonLimt, &C::SetXonLimt)
      .Default(1)
      .Property("XoffLimit", &C::XoffLimit, &C::SetXoffLimit)
      .Default(1);
}
// OutCTSFlow and a ControlRTS of Handshake both lead to the same CRTSCTS flag, so either one turns
// on hardware flow control in both directions.
KV_CLASS_IMPL(TMZComPortFlowControl)
KV_PUBLISHED(TMZComPortFlowControl) {
  using C = TMZComPortFlowControl;
  Published.Unit("MZComPort")
      .Property("XonXoff", &C::XonXoff, &C::SetXonXoff)
      .Property("OutCTSFlow", &C::OutCTSFlow, &C::SetOutCTSFlow)
      .Default(false)
      .Property("OutDSRFlow", &C::OutDSRFlow, &C::SetOutDSRFlow)
      .Default(false)
      .Property("ControlDTR", &C::ControlDTR, &C::SetControlDTR)
      .Default(cpdDisable)
      .Property("ControlRTS", &C::ControlRTS, &C::SetControlRTS)
      .Default(cprDisable)
      .Property("DSRSensitivity", &C::DSRSensitivity, &C::SetDSRSensitivity)
      .Default(false);
}

KV_CLASS_IMPL(TMZComPort)
KV_PUBLISHED(TMZComPort) {
  Published.Unit("MZComPort")
      .Attr<CategoryAttribute>(TLinkoraToolbarCategory::ClassInfo())
      .Property("Port", &TMZComPort::Port, &TMZComPort::SetPort)
      .Default(String("COM1"))
      .Property("Speed", &TMZComPort::Speed, &TMZComPort::SetSpeed)
      .Default(9600u)
      .Property("Buffer", &TMZComPort::Buffer, &TMZComPort::SetBuffer)
      .Property("Parity", &TMZComPort::Parity, &TMZComPort::SetParity)
      .Property("FlowControl", &TMZComPort::FlowControl, &TMZComPort::SetFlowControl)
      .Property("DataFormat", &TMZComPort::DataFormat, &TMZComPort::SetDataFormat);
}

// ---------------------------------------------------------------------------
// Pure parts

bool MZDCBToTermios(const TMZComPortDCB& ADCB, ::termios& ATermios) {
  // termios takes speed codes instead of numbers, so a rate must match an entry exactly: 9600
  // finds B9600, while 9601 finds nothing and the conversion fails.
  static const struct {
    uint32_t Rate;
    speed_t Code;
  } speeds[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
                {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
                {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
                {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
                {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
                {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
                {3500000, B3500000}, {4000000, B4000000}};
  const auto* speed = std::find_if(std::begin(speeds), std::end(speeds),
                                   [&](const auto& S) { return S.Rate == ADCB.BaudRate; });
  // Leaves before anything is written, so on false the caller's ATermios is unchanged.
  if (speed == std::end(speeds)) return false;
  // Has to come first: it resets the character size, parity and several input flags, and would
  // undo the settings made below.
  cfmakeraw(&ATermios);
  cfsetispeed(&ATermios, speed->Code);
  cfsetospeed(&ATermios, speed->Code);
  // CLOCAL makes the line ignore the modem status lines, so a missing carrier does not hold it up;
  // CREAD turns the receiver on.
  ATermios.c_cflag |= CLOCAL | CREAD;
  // ATermios holds what the device was using before, so old size, parity, stop and flow bits are
  // cleared before the new ones are set.
  ATermios.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  // Sizes outside 5 to 8 are pulled to the nearest end: 7 gives sizes[2], CS7, while 9 is taken as
  // 8 and gives CS8.
  ATermios.c_cflag |= sizes[std::clamp<int>(ADCB.ByteSize, 5, 8) - 5];
  switch (ADCB.Parity) {
  case cpbOdd: ATermios.c_cflag |= PARENB | PARODD; break;
  case cpbEven: ATermios.c_cflag |= PARENB; break;
  // CMSPAR makes the parity bit constant: with PARODD it is always 1 (mark), without it always 0
  // (space).
  case cpbMark: ATermios.c_cflag |= PARENB | PARODD | CMSPAR; break;
  case cpbSpace: ATermios.c_cflag |= PARENB | CMSPAR; break;
  default: break;
  }
  // termios has one flag for more than one stop bit, so one and a half and two share it.
  if (ADCB.StopBits != cpsOneStopBit) ATermios.c_cflag |= CSTOPB;
  // 0x2000 is the Handshake entry of the rts table in BuildDCB. The field is compared under its
  // mask because Toggle, 0x3000, contains the same bit.
  if ((ADCB.Flags & MZ_fOutxCtsFlow) || (ADCB.Flags & MZ_fRtsControlMask) == 0x2000) ATermios.c_cflag |= CRTSCTS;
  ATermios.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK);
  if (ADCB.Flags & MZ_fOutX) ATermios.c_iflag |= IXON;
  if (ADCB.Flags & MZ_fInX) ATermios.c_iflag |= IXOFF;
  if (ADCB.Flags & MZ_fParity) ATermios.c_iflag |= INPCK;
  ATermios.c_cc[VSTART] = cc_t(ADCB.XonChar);
  ATermios.c_cc[VSTOP] = cc_t(ADCB.XoffChar);
  // With VMIN at 1, a read of the non-blocking descriptor that finds no data fails with EAGAIN and
  // does not return 0, which ReceiveStep treats as a far end gone.
  ATermios.c_cc[VMIN] = 1;
  ATermios.c_cc[VTIME] = 0;
  return true;
}

// Turns a port name into a device path and writes APath only on success. COM1 gives /dev/ttyS0 and
// COM256 gives /dev/ttyS255, while COM0 and COM257 are refused. Other names are taken relative to
// /dev, so ttyUSB0 and /dev/ttyUSB0 give the same path.
bool MZComPortPath(const String& APort, String& APath) {
  String name = APort;
  // The length limit keeps the number to three digits, so atoi cannot overflow; a longer one, such
  // as COM1234, is handled as a plain device name below.
  if (name.size() > 3 && name.compare(0, 3, "COM") == 0 &&
      std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; }) && name.size() <= 6) {
    const int32_t n = std::atoi(name.c_str() + 3);
    if (n < 1 || n > 256) return false;
    APath = "/dev/ttyS" + std::to_string(n - 1);
    return true;
  }
  if (name.compare(0, 5, "/dev/") == 0) name = name.substr(5);
  if (name.empty()) return false;
  for (char c : name)
    if (!(std::isalnum(uint8_t(c)) || c == '.' || c == '_' || c == '-' || c == '/')) return false;
  size_t start = 0;
  // Runs while start equals the size too, so that a trailing slash is seen: "pts/" yields "pts",
  // then an empty part at 4, and is refused. The same test stops doubled slashes and the "." and
  // ".." parts.
  while (start <= name.size()) {
    const size_t end = std::min(name.find('/', start), name.size());
    const String part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  APath = "/dev/" + name;
  return true;
}

// ---------------------------------------------------------------------------
// The component

TMZComPort::TMZComPort(TComponent* AOwner) : TMZBasicComponent(AOwner) {
  // OpenStep and CloseStep run on this thread, which puts openings and closes asked for by
  // different threads in one order.
  FControlThread = Ref<IProcessingThread>(TProcessingThread::Create(this, "Control"));
  // Non-blocking, so the loops that drain the pipe end when it is empty and Wake cannot hang on a
  // full one. After a failure both ends are -1, which the drains and Wake test for.
  if (::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) FWake[0] = FWake[1] = -1;
}

void TMZComPort::BeforeDestruction() {
  SetEnabled(false);
  // Covers a port that is still open after the property change.
  if (IsOpen()) IntStop();
  // Set here when an OnDisconnected handler inside IntStop frees the port. The exchange takes the
  // debt, so IntStop finds false on its return and the end-stop goes down once.
  if (FEndStopOwed.exchange(false)) FOutputPin->EndStop();
  inherited::BeforeDestruction();
}

TMZComPort::~TMZComPort() {
  // The control thread must have ended before the pipe is closed, since its steps drain and write
  // that pipe.
  if (FControlThread) {
    FControlThread->Terminate();
    FControlThread->WaitFor();
  }
  FControlThread = nullptr;
  for (int32_t fd : FWake)
    if (fd >= 0) ::close(fd);
}

bool TMZComPort::HasThreads() const {
  std::lock_guard guard(const_cast<std::mutex&>(FThreadsMutex));
  return FListenThread || FSendThread;
}

// Collects the settings of the sub-objects into one plain value, which OpenStep can use on the
// control thread without reading the properties there.
TMZComPortDCB TMZComPort::BuildDCB() const {
  TMZComPortDCB dcb;
  dcb.BaudRate = Speed();
  dcb.ByteSize = uint8_t(FDataFormat->DataBits());
  dcb.Parity = uint8_t(FParity->Bits());
  dcb.StopBits = uint8_t(FDataFormat->StopBits());
  TMZComPortXonXoffControl* x = FFlowControl->XonXoff();
  dcb.XonLim = uint16_t(x->XonLimt());
  dcb.XoffLim = uint16_t(x->XoffLimit());
  dcb.XonChar = x->XonChar();
  dcb.XoffChar = x->XoffChar();
  dcb.Flags = MZ_fBinary;
  if (FFlowControl->OutCTSFlow()) dcb.Flags |= MZ_fOutxCtsFlow;
  if (FFlowControl->OutDSRFlow()) dcb.Flags |= MZ_fOutxDsrFlow;
  // Indexed by the enum values: DTR and RTS both at Enable give 0x10 | 0x1000 = 0x1010.
  static const uint32_t dtr[] = {0x00, 0x10, 0x20};
  static const uint32_t rts[] = {0x0000, 0x1000, 0x2000, 0x3000};
  dcb.Flags |= dtr[FFlowControl->ControlDTR()] | rts[FFlowControl->ControlRTS()];
  if (x->ControlOutput()) dcb.Flags |= MZ_fOutX;
  if (x->ControlInput()) dcb.Flags |= MZ_fInX;
  if (FFlowControl->DSRSensitivity()) dcb.Flags |= MZ_fDsrSensitivity;
  if (x->TxContinueOnXoff()) dcb.Flags |= MZ_fTXContinueOnXoff;
  if (FParity->Check()) {
    dcb.Flags |= MZ_fParity;
    if (FParity->Replace()) {
      dcb.Flags |= MZ_fErrorChar;
      dcb.ErrorChar = FParity->ReplaceChar();
    }
  }
  return dcb;
}

// Puts the current settings on a line that is already open. The device's own termios is read
// first, so fields that MZDCBToTermios does not touch keep their values; a failure ends in a
// warning and the port stays open.
void TMZComPort::ApplyDCB() {
  const TMZComPortDCB dcb = BuildDCB();
  const int32_t fd = FFd.load();
  termios t{};
  bool ok = fd >= 0 && ::tcgetattr(fd, &t) == 0;
  // No system call has failed in this case, so the error code is set by hand.
  if (fd < 0) errno = EBADF;
  ok = ok && MZDCBToTermios(dcb, t);
  // TCSANOW applies the change at once, without waiting for output still in the driver.
  if (ok && ::tcsetattr(fd, TCSANOW, &t) != 0) ok = false;
  WarningCheck(!ok, "SetState Failed");
}

// The threads poll the pipe but do not read it, so one byte stays visible to both the receive and
// the send thread until CloseStep drains it.
void TMZComPort::Wake() {
  if (FWake[1] >= 0) {
    const uint8_t b = 1;
    (void)!::write(FWake[1], &b, 1);
  }
}

// Opens and sets up the device on the control thread, then starts the two worker threads. Returns
// 0, or an errno value that TryStart reports; on those failures nothing is left open and no thread
// has been made.
int32_t TMZComPort::OpenStep(const TOpenSettings& ASettings) {
  String path;
  if (!MZComPortPath(ASettings.Port, path)) return EACCES;
  char resolved[PATH_MAX];
  // Resolves symbolic links such as the stable names under /dev/serial, and the target must still
  // lie under /dev/.
  if (!::realpath(path.c_str(), resolved)) return errno;
  if (std::string_view(resolved).substr(0, 5) != "/dev/") return EACCES;
  // O_NOCTTY keeps the line from becoming the process's controlling terminal. O_NONBLOCK keeps the
  // open from waiting for a carrier, and the read and write steps rely on it to get EAGAIN instead
  // of blocking where Wake could not reach them.
  const int32_t fd = ::open(resolved, O_RDWR | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st {};
  // Anything that is not a terminal device is closed again before its settings are touched.
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(fd)) {
    ::close(fd);
    return EACCES;
  }
  termios t{};
  const bool read = ::tcgetattr(fd, &t) == 0;
  if (read && !MZDCBToTermios(ASettings.DCB, t)) {
    // A speed the line has no code for: opened, it would run at whatever speed it had.
    ::close(fd);
    return EINVAL;
  }
  // Refused settings only warn: the opening goes on with what the device has. EINVAL stands in
  // where errno is 0, so the warning carries a code.
  if (!read || ::tcsetattr(fd, TCSANOW, &t) != 0) Warning("SetState Failed", uint32_t(errno ? errno : EINVAL));
  // DTR and RTS: a device without modem lines answers an error, which is ignored.
  int dtr = TIOCM_DTR, rts = TIOCM_RTS;
  (void)::ioctl(fd, ASettings.DTR == cpdEnable ? TIOCMBIS : TIOCMBIC, &dtr);
  // Under Handshake the driver moves RTS itself through CRTSCTS, so the line is left alone.
  if (ASettings.RTS != cprHandshake) (void)::ioctl(fd, ASettings.RTS == cprEnable ? TIOCMBIS : TIOCMBIC, &rts);
  // Drain stale wake-ups.
  uint8_t drain[64];
  // A byte left in the pipe would make the receive thread's first poll look like a stop, again and
  // again.
  while (FWake[0] >= 0 && ::read(FWake[0], drain, sizeof drain) > 0) {
  }
  FHungUp = false;
  // The new number is in place before the descriptor is published, and both before the threads
  // start, because ReceiveStep does nothing while the descriptor is negative.
  ++FLink;
  FFd = fd;
  if (TNotifyEvent event = ASettings.OnConnected) MainThreadExecute(this, true, [this, event] { event(this); });
  // Send tests FSendThread under this lock, so it sees either no thread or one ready to take
  // buffers.
  std::lock_guard guard(FThreadsMutex);
  FSendThread = Ref<IProcessingThread>(TProcessingThread::Create(this, "Send"));
  FListenThread = TRepeatThread::Create(this, "Receive", [this] { ReceiveStep(); });
  return 0;
}

// One pass of the receive thread: it waits for the device or a wake-up, reads at most 4096 bytes
// and hands them on. The thread repeats it until it is terminated.
void TMZComPort::ReceiveStep() {
  const int32_t fd = FFd.load();
  if (fd < 0) return;
  if (FHungUp.load()) {
    // The device is gone and its close is on its way: wait for it.
    pollfd wake{FWake[0], POLLIN, 0};
    ::poll(&wake, 1, -1);
    return;
  }
  // There is no time-out: with a silent device, the pipe is what ends this wait.
  pollfd fds[2] = {{fd, POLLIN, 0}, {FWake[0], POLLIN, 0}};
  const int32_t n = ::poll(fds, 2, -1);
  if (n < 0) {
    if (errno != EINTR) Warning("ReadFile Failed", uint32_t(errno));
    return;
  }
  if (fds[1].revents) return; // woken to stop
  // Hung up (a USB adapter unplugged, the far end of a pseudo-terminal
  // closed): the bytes still there are read first; then it is reported once
  // and the port closes as a stop does.
  const bool hungUp = (fds[0].revents & POLLHUP) != 0;
  // The link number guards against a late close. If link 3 hangs up and the port is reopened as
  // link 4 before the queued call runs, 3 no longer matches and the new link stays open.
  const auto hangUp = [this] {
    FHungUp = true;
    Warning("ReadFile Failed", EIO);
    const uint64_t link = FLink.load();
    MainThreadExecute(this, true, [this, link] {
      if (FLink.load() == link) IntStop();
    });
  };
  // With POLLIN also set, the step goes on to the read, and later passes empty the buffer before
  // the hang-up is reported.
  if (hungUp && !(fds[0].revents & POLLIN)) return hangUp();
  // POLLERR can accompany a hang-up, which must not end here as a plain error.
  if ((fds[0].revents & (POLLERR | POLLNVAL)) && !hungUp) {
    Warning("ReadFile Failed", EIO);
    ::poll(fds + 1, 1, 100); // no busy loop on a broken device
    return;
  }
  uint8_t bytes[4096];
  const ssize_t got = ::read(fd, bytes, sizeof bytes);
  // After a hang-up, end of file or EIO means that the remaining bytes are used up.
  if (hungUp && (got == 0 || (got < 0 && errno == EIO))) return hangUp();
  if (got < 0) {
    // EAGAIN and EINTR just mean nothing was read this time; the next pass polls again.
    if (errno != EAGAIN && errno != EINTR) {
      Warning("ReadFile Failed", uint32_t(errno));
      ::poll(fds + 1, 1, 100);
    }
    return;
  }
  if (got == 0) {
    ::poll(fds + 1, 1, 10); // the far end went away: wait, but stay stoppable
    return;
  }
  // A receiver or OnDataReceived that raises is reported; the other bytes
  // still go and the thread reads on (it ended, the port still open).
  // A handler that stopped the port (it is closed, or open anew) ends the
  // read's delivery: its end-stop has gone down. One that freed it ends it
  // too (the port's memory stays until the step returns).
  const TKeepAlive alive(this);
  // Each byte travels as a buffer of its own, so a read of 3 bytes makes three Received calls. The
  // try sits inside the loop, so a raise costs no more than the byte it came from. Freed is tested
  // before the port's members are touched.
  for (ssize_t i = 0; i < got && !alive.Freed() && FFd.load() == fd; ++i) try {
      Received(Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(bytes + i, 1)));
    } catch (...) {
      ReportException(std::current_exception());
    }
}

// Writes one buffer to the end on the send thread, waiting whenever the driver's buffer is full.
void TMZComPort::WriteStep(const TBytes& ABytes) {
  const int32_t fd = FFd.load();
  size_t done = 0;
  while (fd >= 0 && done < ABytes.size()) {
    const ssize_t n = ::write(fd, ABytes.data() + done, ABytes.size() - done);
    if (n > 0) {
      // The driver may take just a part: of 10 bytes with 4 accepted, the next write starts at
      // offset 4 with 6 left.
      done += size_t(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd fds[2] = {{fd, POLLOUT, 0}, {FWake[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
      // The rest of the buffer is given up, and OnDataSent does not fire for it.
      if (fds[1].revents) return; // stopping
      continue;
    }
    Warning("Write Failed", uint32_t(n < 0 ? errno : EIO));
    return;
  }
  // Reached with everything written, or with an empty buffer, which skips the loop and still
  // raises the event.
  if (fd >= 0 && done == ABytes.size())
    if (TNotifyEvent event = OnDataSent()) event(this);
}

// Ends both threads and closes the device, on the control thread. ACaller is the thread that asked
// for the stop and is blocked until this returns, so waiting for it here would deadlock.
void TMZComPort::CloseStep(std::thread::id ACaller) {
  Ref<IProcessingThread> send;
  Ref<TRepeatThread> listen;
  {
    // The threads are taken out under the lock but waited for outside it: a receiver on the
    // receive thread may be calling Send, which needs this lock to finish.
    std::lock_guard guard(FThreadsMutex);
    send = FSendThread;
    listen = FListenThread;
    FSendThread = nullptr;
    FListenThread = nullptr;
  }
  // Terminate comes before Wake, so that a woken thread finds itself ended and does not start
  // another wait.
  if (send) send->Terminate();
  if (listen) listen->Terminate();
  Wake();
  // A receive or send thread that stopped the port from a handler waits for
  // this close: it ends once its step returns, which reads or writes the
  // port no more, and frees itself then (a release of it here would wait
  // for it).
  if (send) {
    auto* thread = static_cast<TBasicThread*>(send->GetInstance());
    if (thread->ThreadId() == ACaller) thread->SetFreeOnTerminate(true);
    else send->WaitFor();
  }
  if (listen && listen->ThreadId() == ACaller) listen->SetFreeOnTerminate(true);
  else if (listen) listen->WaitFor();
  {
    // What the send thread had not started is dropped with it.
    std::lock_guard guard(FThreadsMutex);
    // Dropped buffers never subtract their bytes, so the count starts again from zero for the next
    // link.
    FQueued = 0;
    FSendOverflow = false;
  }
  // Closed after the waits, so a thread still in its step cannot use a descriptor number the
  // system has handed out again.
  const int32_t fd = FFd.exchange(-1);
  if (fd >= 0) WarningCheck(::close(fd) != 0, "Close Failed");
  uint8_t drain[64];
  // Emptied last, because the threads waited for above needed the byte to leave their polls.
  while (FWake[0] >= 0 && ::read(FWake[0], drain, sizeof drain) > 0) {
  }
}

void TMZComPort::TryStart() {
  // One opening at a time: the start sent below comes back through a wire
  // from the output to the input and would open again from inside this one.
  if (IsOpen() || FOpening.exchange(true)) return;
  // Clears the flag on every way out, a raised exception included.
  struct TOpeningEnd {
    std::atomic<bool>& Flag;
    ~TOpeningEnd() { Flag = false; }
  } openingEnd{FOpening};
  // The pump request and the start go down before the device opens, so no received byte can run
  // ahead of the start. A failed opening therefore has to send an end-stop as well.
  FOutputPin->Notify(TRZPumpRequestOperation::Create(this, ptHardware, int32_t(PumpPriority()), 1.0));
  FOutputPin->Notify(TRZStartSampleRateOperation::Create(1.0));
  // The settings are read here: the caller may hold the lock the control thread would wait for.
  const TOpenSettings settings{Port(), BuildDCB(), FFlowControl->ControlDTR(), FFlowControl->ControlRTS(),
                               OnConnected()};
  int32_t failure = 0;
  // The call blocks, so capturing the local settings and result by reference is sound; a step that
  // could not be run counts as cancelled.
  if (!FControlThread->ProcessBlocking([&] { failure = OpenStep(settings); })) failure = ECANCELED;
  if (failure) {
    ClearEnabled();
    Error("Onpen Failed", uint32_t(failure));
    FOutputPin->EndStop();
  }
}

// Closes the port through the control thread, then raises OnDisconnected and sends the end-stop on
// the calling thread, in that order.
void TMZComPort::IntStop() {
  if (!IsOpen()) return;
  bool closed = false;
  // The caller's id is taken here, in the capture; inside the body it would be the control
  // thread's own.
  FControlThread->ProcessBlocking([this, &closed, caller = std::this_thread::get_id()] {
    closed = IsOpen(); // not when another stop closed it meanwhile
    CloseStep(caller);
  });
  // Of two stops at the same time, the one that finds the port closed leaves here, so the event
  // and the end-stop are not repeated.
  if (!closed) return;
  // OnDisconnected may free the port: its memory stays until the stop has
  // left it, and the destruction sends the end-stop owed.
  FEndStopOwed = true;
  const TKeepAlive alive(this);
  if (TNotifyEvent event = OnDisconnected()) event(this);
  if (FEndStopOwed.exchange(false)) FOutputPin->EndStop();
}

// Queues a copy of the data for the send thread and returns without waiting for the write. With no
// port open, or with a negative count, the data is dropped silently.
void TMZComPort::Send(const void* AData, int64_t ACount) {
  {
    std::lock_guard guard(FThreadsMutex);
    if (!FSendThread || ACount < 0) return;
    const int64_t queued = FQueued.load();
    // An empty queue takes a buffer of whatever size, so one larger than the limit can still be
    // sent; otherwise the total including the new buffer must fit.
    if (queued == 0 || queued + ACount <= MaxQueuedBytes) {
      FSendOverflow = false;
      const uint8_t* p = static_cast<const uint8_t*>(AData);
      // Copied because the write happens later, when the caller's memory may be gone.
      TBytes bytes(p, p + ACount);
      FQueued += ACount;
      FSendThread->Process([this, bytes = std::move(bytes), link = FLink.load()] {
        const TKeepAlive alive(this);
        WriteStep(bytes);
        // An OnDataSent that stopped the port has had the count cleared by
        // the close (and one that opened it again counts a new link); one
        // that freed it has left nothing to count.
        if (!alive.Freed() && IsOpen() && FLink.load() == link) FQueued -= int64_t(bytes.size());
      });
      return;
    }
    // The queue is full: this buffer is not sent.
    if (std::exchange(FSendOverflow, true)) return;
  }
  // Given once per overflow, until a buffer is accepted again, and outside the lock, so code run
  // by the warning can call Send itself.
  Warning("Write Failed", ENOBUFS);
}

// A start opens the port if it is enabled, and received bytes go to Send, which drops them while
// no send thread exists. Other operations, an end-stop among them, are ignored.
TRZNotifyResult TMZComPort::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
  if (RZIsOperation<TRZStartSampleRateOperation>(AOperation)) {
    if (FEnabled) TryStart();
  } else if (Ref<IWYDataBuffer> data; MZReceivedBytes(AOperation, data) && data) {
    Send(data->ByteRead(), data->GetByteSize());
  }
  return false;
}

// ---------------------------------------------------------------------------
// Listing

namespace {
// Guards Root, which the listing reads and SetComPortRoot may change from another thread.
std::mutex RootMutex;
String Root = "/";

// A missing or empty file gives an empty string, which the listing treats as an absent attribute.
String ReadLine(const std::filesystem::path& APath) {
  std::ifstream in(APath);
  std::string line;
  std::getline(in, line);
  return line;
}
} // namespace

void TMZComPort::SetComPortRoot(const String& ARoot) {
  std::lock_guard guard(RootMutex);
  Root = ARoot.empty() ? String("/") : ARoot;
}
String TMZComPort::ComPortRoot() {
  std::lock_guard guard(RootMutex);
  return Root;
}

// Builds the port list from sysfs and the udev database under the configured root, without opening
// a device.
std::vector<TMZComPortInfo> TMZComPort::GetComPortInfos() {
  namespace fs = std::filesystem;
  const fs::path root(ComPortRoot());
  std::vector<TMZComPortInfo> result;
  std::error_code ec;
  std::vector<String> names;
  // The error code overload turns a missing directory into an empty list instead of an exception.
  for (const fs::directory_entry& e : fs::directory_iterator(root / "sys/class/tty", ec)) names.push_back(e.path().filename());
  // Directory order is unspecified; this order is by text, so ttyS10 comes before ttyS2.
  std::sort(names.begin(), names.end());
  for (const String& name : names) {
    const fs::path dir = root / "sys/class/tty" / name;
    // The digit test keeps other drivers whose names begin the same way, such as ttySAC0, out of
    // the COM numbering.
    const bool uart = name.compare(0, 4, "ttyS") == 0 && std::isdigit(uint8_t(name.c_str()[4]));
    if (uart) {
      const String type = ReadLine(dir / "type");
      // The kernel keeps ttyS entries for slots without hardware; their type reads 0.
      if (type.empty() || type == "0") continue;
    } else if (!fs::exists(dir / "device", ec)) {
      continue;
    }
    TMZComPortInfo info;
    // The reverse of MZComPortPath: ttyS4 becomes COM5, while ttyUSB0 keeps its name, and both can
    // be given back as Port.
    info.Name = uart ? "COM" + std::to_string(std::atoi(name.c_str() + 4) + 1) : name;
    info.PhysicalDeviceObjectName = "/dev/" + name;
    const String dev = ReadLine(dir / "dev");
    if (!dev.empty()) {
      // The dev attribute holds major:minor, so 4:64 leads to the udev record c4:64.
      std::ifstream in(root / "run/udev/data" / ("c" + dev));
      std::string line;
      while (std::getline(in, line)) {
        // Each length covers the key with its equals sign, so E:ID_VENDOR_ID= is not mistaken for
        // the vendor, and E:ID_BUS=usb yields usb from position 9.
        if (line.compare(0, 12, "E:ID_VENDOR=") == 0) info.Manufacturer = line.substr(12);
        else if (line.compare(0, 11, "E:ID_MODEL=") == 0) info.Description = line.substr(11);
        else if (line.compare(0, 12, "E:ID_SERIAL=") == 0) info.HardwareIDs.push_back(line.substr(12));
        else if (line.compare(0, 9, "E:ID_BUS=") == 0) info.EnumeratorName = line.substr(9);
        else if (line.compare(0, 10, "E:ID_PATH=") == 0) info.LocationPaths.push_back(line.substr(10));
      }
    }
    info.DeviceClass = "Ports";
    // Without a model name, COM1 is shown as "Serial port (COM1)".
    info.FriendlyName = (info.Description.empty() ? String("Serial port") : info.Description) + " (" + info.Name + ")";
    result.push_back(std::move(info));
  }
  return result;
}

std::vector<String> TMZComPort::GetComPortNames() {
  std::vector<String> names;
  for (const TMZComPortInfo& info : GetComPortInfos()) names.push_back(info.Name);
  return names;
}

KV_REGISTER_PKG(MZComPort::RegisterPkg)
void MZComPort::RegisterPkg() { RegisterComponents({TMZComPort::ClassInfo()}); }

} // namespace Korvane
