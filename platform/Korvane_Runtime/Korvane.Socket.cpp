#include "Korvane.Socket.h"

namespace Korvane {

KV_CLASS_IMPL(TClientSocket)

TClientSocket::TClientSocket(const Ref<IProcessingThread>& AProcessingThread) : TBase(AProcessingThread) {
  FBlockMode = Blocking;
}

std::vector<TSocketBonding> TClientSocket::GetBondings() {
  std::lock_guard guard(FBondingsMutex);
  return FBondings;
}

void TClientSocket::AddBonding(const TSocketBonding& ABonding) {
  std::lock_guard guard(FBondingsMutex);
  FBondings.push_back(ABonding);
}

void TClientSocket::ClearBondings() {
  std::lock_guard guard(FBondingsMutex);
  FBondings.clear();
}

TSocketHandle TClientSocket::Connect(const TSocketAddressInfo& AAddress, const std::vector<TSocketBonding>& ABondings) {
  const TSocketHandle handle = sock_socket(AAddress.Family, AAddress.SocketType, AAddress.Protocol);
  if (handle == INVALID_SOCKET) return INVALID_SOCKET;
  bool bound = ABondings.empty();
  for (const TSocketBonding& b : ABondings) {
    if (bound) break;
    for (int64_t port = b.Port; !bound && port <= int64_t(b.Port) + std::max(b.PortRange, 0) && port <= 65535; ++port) {
      TSocketAddressInfo* local = GetSocketAddresses(b.IP, int32_t(port), AAddress.Family, AAddress.SocketType, true);
      for (TSocketAddressInfo* l = local; l && !bound; l = l->Next)
        bound = sock_bind(handle, l->Address(), l->AddressLength) == 0;
      FreeAddressInfo(local);
    }
  }
  if (!bound || sock_connect(handle, AAddress.Address(), AAddress.AddressLength) != 0) {
    const int32_t code = sock_socketerror(); // the bind's or the connect's, kept over the close
    sock_close(handle);
    if (code) sock_seterror(code);
    return INVALID_SOCKET;
  }
  return handle;
}

void TClientSocket::IntOpen() {
  std::vector<TSocketBonding> bondings;
  {
    std::lock_guard guard(FBondingsMutex);
    bondings.swap(FBondings);
  }
  TSocketAddressInfo* list = GetSocketAddresses(GetHost(), GetPort(), GetFamily(), GetSocketType(), false);
  TSocketHandle handle = INVALID_SOCKET;
  int32_t code = sock_socketerror();
  for (TSocketAddressInfo* a = list; a && handle == INVALID_SOCKET; a = a->Next) {
    if (a->Family != WS_AF_INET && a->Family != WS_AF_INET6) continue;
    handle = Connect(*a, bondings);
    if (handle == INVALID_SOCKET) code = sock_socketerror();
    else SetIPAddress(Korvane::GetIPAddress(a->Address(), a->AddressLength));
  }
  FreeAddressInfo(list);
  if (handle == INVALID_SOCKET) {
    if (!GetOnError()) throw ESocketError("Could not connect to server: " + SocketErrorMessage(code));
    DoError("connect", code);
    return;
  }
  SetSocket(handle);
  StartListening();
}

void TClientSocket::Listen(int32_t) {
  const int64_t n = sock_recv(Handle(), FBuffer.data(), int64_t(FBuffer.size()));
  if (n > 0) {
    DoReceive(FBuffer.data(), n);
    return;
  }
  // Stopped: the shutdown of a stop ends the receive too.
  if (!StillListening()) return;
  const int32_t code = n < 0 ? GetErrorCode() : 0;
  if (n < 0 && code == WSAETIMEDOUT) return;
  if (n < 0) DoError("recv", code);
  // The server closed (or the link failed): the close runs on the processing thread.
  TakeListenThread(true);
  Ref<IBasicSocket<Ref<IInterface>>> self(static_cast<IBasicSocket<Ref<IInterface>>*>(this));
  FProcessingThread->Process([self] { self->Close(); });
}

} // namespace Korvane
