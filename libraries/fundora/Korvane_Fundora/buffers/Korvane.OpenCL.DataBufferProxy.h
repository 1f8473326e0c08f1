// Lets OpenCL components work on a data buffer's bytes in device memory: a
// proxy on the buffer's storage block holds an OpenCL buffer made from the
// block's bytes. The first request for a context and memory flags makes it;
// later requests with the same context and flags it already has reuse it. A
// proxy marked invalid (the device holds newer data) reads the device data
// back into the block when it goes.
#pragma once

#include "Korvane.OpenCL.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane {

struct IWYOpenCLSmartBufferProxy : IWYSmartBufferProxy {
  KV_GUID(IWYOpenCLSmartBufferProxy, "{E8FEF445-6AA0-471D-A475-508C40E4FC92}")
  virtual Ref<IOCLBuffer> GetBuffer() = 0;
};

struct IWYOpenCLBufferProxy : IInterface {
  KV_GUID(IWYOpenCLBufferProxy, "{624146B6-D4E2-4E56-9D79-07053638CD6B}")
};

// Parameters: [0] the OpenCL context (an interface), [1] the memory flags as
// an integer (bit i = flag i of TOCLMemFlags).
class TWYOpenCLSmartBufferProxy : public TWYSmartBufferProxy, public IWYOpenCLSmartBufferProxy {
  KV_CLASS(TWYOpenCLSmartBufferProxy, TWYSmartBufferProxy, IWYOpenCLSmartBufferProxy)
public:
  // Fewer than 2 parameters: assertion failure. OpenCL errors come from the
  // wrapper unchanged.
  TWYOpenCLSmartBufferProxy(TWYSmartBuffer* AOwner, TWYProxyParameters AParameters);
  // Marked invalid: a blocking read of the whole device buffer into the block
  // (while the block lives). A failing read is reported to the exception hook.
  ~TWYOpenCLSmartBufferProxy() override;

  TWYSmartBufferProxy* GetInstance() override { return this; }
  void Invalidate() override { FInvalid = true; }
  // The same context, and every flag asked for is one the buffer has.
  bool MatchesParameters(const TWYProxyParameters& AParameters) override;
  Ref<IOCLBuffer> GetBuffer() override { return FBuffer; }

  static TWYProxyParameters Parameters(const Ref<IOCLContext>& AContext, TOCLMemFlags AFlags);

private:
  Ref<IOCLContext> FContext;
  Ref<IOCLBuffer> FBuffer;
  bool FInvalid = false;
};

// A buffer's device copy: holds a copy of the buffer (which keeps the block
// alive) and the block's OpenCL proxy.
class TWYOpenCLBufferProxy : public TInterfacedObject, public IWYOpenCLBufferProxy {
  KV_CLASS(TWYOpenCLBufferProxy, TInterfacedObject, IWYOpenCLBufferProxy)
public:
  TWYOpenCLBufferProxy(const Ref<IWYGenericBuffer>& ABuffer, const Ref<IOCLContext>& AContext, TOCLMemFlags AFlags);

  const Ref<IWYOpenCLSmartBufferProxy>& SmartBuffer() const { return FSmartBuffer; }
  Ref<IOCLBuffer> GetBuffer() const { return FSmartBuffer->GetBuffer(); }
  // Marks the device data as newer than the host block.
  void Invalidate() { FSmartBuffer->Invalidate(); }

private:
  Ref<IWYOpenCLSmartBufferProxy> FSmartBuffer;
  Ref<IWYGenericBuffer> FBuffer;
};

} // namespace Korvane
