/*
 * Creates an OpenCL buffer from a storage block's bytes and, if it was marked invalid, copies the
 * device data back on destruction. TWYOpenCLBufferProxy asks the data buffer for such a proxy,
 * passing the context and flags as a parameter list that the constructor and MatchesParameters
 * decode by position.
 */
#include "Korvane.OpenCL.DataBufferProxy.h"

#include "Korvane.Threads.h"

#include <algorithm>

namespace Korvane {

KV_CLASS_IMPL(TWYOpenCLSmartBufferProxy)
KV_CLASS_IMPL(TWYOpenCLBufferProxy)

namespace {
// Undoes the integer packing done in Parameters; only the low 8 bits count.
TOCLMemFlags FlagsOf(const TValue& AValue) {
  return TOCLMemFlags::FromInt(static_cast<uint8_t>(AValue.AsType<int32_t>() & 0xFF));
}
} // namespace

TWYProxyParameters TWYOpenCLSmartBufferProxy::Parameters(const Ref<IOCLContext>& AContext, TOCLMemFlags AFlags) {
  return {TValue::From<Ref<IOCLContext>>(AContext), TValue::From<int32_t>(static_cast<int32_t>(AFlags.ToInt()))};
}

TWYOpenCLSmartBufferProxy::TWYOpenCLSmartBufferProxy(TWYSmartBuffer* AOwner, TWYProxyParameters AParameters)
    : TWYSmartBufferProxy(AOwner, AParameters) {
  Assert(AParameters.size() >= 2, "Korvane.OpenCL.DataBufferProxy", __LINE__);
  FContext = AParameters[0].AsInterface().As<IOCLContext>();
  FBuffer = FContext->CreateBuffer(FlagsOf(AParameters[1]), AOwner->GetSize(), AOwner->GetData());
}

TWYOpenCLSmartBufferProxy::~TWYOpenCLSmartBufferProxy() {
  if (!FInvalid || !FOwner || !FBuffer) return;
  try {
    // The smaller size keeps the read inside both the device buffer and the block.
    const size_t Size = std::min<size_t>(FBuffer->GetSize(), FOwner->GetSize());
    FContext->CreateCommandQueue()->ReadBuffer(FBuffer, true, 0, Size, FOwner->GetData());
  } catch (...) {
    // An exception leaving a destructor would end the program, so it is reported instead.
    ReportException(std::current_exception());
  }
}

bool TWYOpenCLSmartBufferProxy::MatchesParameters(const TWYProxyParameters& AParameters) {
  if (AParameters.size() < 2) return false;
  const Ref<IOCLContext> Context = AParameters[0].AsInterface().Query<IOCLContext>();
  // With bits 0 and 2 set on the buffer, a request for bit 2 alone matches, while one for bit 1
  // does not.
  return Context.Get() == FContext.Get() && FlagsOf(AParameters[1]) <= FBuffer->GetFlags();
}

TWYOpenCLBufferProxy::TWYOpenCLBufferProxy(const Ref<IWYGenericBuffer>& ABuffer, const Ref<IOCLContext>& AContext,
                                           TOCLMemFlags AFlags) {
  FBuffer = Ref<IWYGenericBuffer>(
      static_cast<IWYGenericBuffer*>(static_cast<TWYGenericBuffer*>(ABuffer->MakeCopy())));
  FSmartBuffer = ABuffer
                     ->GetProxy(TWYOpenCLSmartBufferProxy::ClassInfo(),
                                TWYOpenCLSmartBufferProxy::Parameters(AContext, AFlags))
                     .As<IWYOpenCLSmartBufferProxy>();
}

} // namespace Korvane
