// Device copies of data buffers on PoCL (the OpenCL CPU device).
#include "Korvane.OpenCL.DataBufferProxy.h"

#include <gtest/gtest.h>

using namespace Korvane;

namespace {

// The OpenCL context is shared by the whole suite, while SetUp gives each test a fresh block of 16
// doubles: 0, 0.5, 1 and so on up to 7.5. The helpers read the host side and the device side
// separately, so a test can tell which of the two has changed.
class OpenCLProxy : public ::testing::Test {
protected:
  // The platforms are tried in order and the first context obtained is kept. With no platform
  // installed Context stays null, and SetUp skips the test before anything uses it.
  static void SetUpTestSuite() {
    for (const Ref<IOCLPlatform>& p : TOpenCL::GetPlatforms())
      if (!Context) Context = p->CreateContext();
  }
  static void TearDownTestSuite() { Context = nullptr; }
  void SetUp() override {
    if (!Context) GTEST_SKIP() << "No OpenCL platform is installed (./pinlace setup installs PoCL)";
    Buffer = Ref<IWYRealBuffer>(static_cast<IWYRealBuffer*>(TWYRealBuffer::Create(16u)));
    double* p = Buffer->Write();
    for (int i = 0; i < 16; ++i) p[i] = 0.5 * i;
  }
  Ref<IWYGenericBuffer> Generic() { return Buffer.As<IWYGenericBuffer>(); }
  // The sample count comes from the device buffer's own byte size: 128 bytes give 16 doubles. The
  // vector is returned right after the read, so the transfer has to be complete when ReadBuffer
  // comes back.
  std::vector<double> Device(const Ref<IOCLBuffer>& ABuffer) {
    std::vector<double> v(ABuffer->GetSize() / sizeof(double));
    Context->CreateCommandQueue()->ReadBuffer(ABuffer, true, 0, ABuffer->GetSize(), v.data());
    return v;
  }
  // Returns a snapshot rather than a view, so a vector taken earlier can be compared with the
  // block after a proxy has gone.
  std::vector<double> Host() { return std::vector<double>(Buffer->Read(), Buffer->Read() + 16); }
  // Overwrites the device buffer with -1, -2, ...
  void Scribble(const Ref<IOCLBuffer>& ABuffer) {
    std::vector<double> v(16);
    for (int i = 0; i < 16; ++i) v[i] = -1.0 - i;
    Context->CreateCommandQueue()->WriteBuffer(ABuffer, true, 0, 16 * sizeof(double), v.data());
  }

  static inline Ref<IOCLContext> Context;
  Ref<IWYRealBuffer> Buffer;
};

} // namespace

TEST_F(OpenCLProxy, DeviceCopyHoldsTheBlockBytes) {
  Ref<TWYOpenCLBufferProxy> Proxy = TWYOpenCLBufferProxy::Create(Generic(), Context, TOCLMemFlags{omfReadWrite});
  EXPECT_EQ(Proxy->GetBuffer()->GetSize(), 16 * sizeof(double));
  EXPECT_EQ(Device(Proxy->GetBuffer()), Host());
}

TEST_F(OpenCLProxy, RequestsReuseAMatchingDeviceBuffer) {
  Ref<TWYOpenCLBufferProxy> First =
      TWYOpenCLBufferProxy::Create(Generic(), Context, TOCLMemFlags{omfReadWrite, omfCopyHostPtr});
  // A second context on a platform that already has one: a device buffer belongs to its context,
  // so equal flags alone must not lead to reuse.
  Ref<IOCLContext> Other = TOpenCL::GetPlatforms().front()->CreateContext();
  const struct {
    Ref<IOCLContext> Ctx;
    TOCLMemFlags Flags;
    bool Same;
  } Cases[] = {{Context, {omfReadWrite, omfCopyHostPtr}, true},
               {Context, {omfReadWrite}, true}, // a subset of the buffer's flags
               {Context, {}, true},
               {Context, {omfReadOnly}, false}, // a flag the buffer lacks
               {Other, {omfReadWrite, omfCopyHostPtr}, false}};
  // First stays alive through the loop, so its device buffer is there to be matched by each
  // request.
  for (const auto& c : Cases) {
    Ref<TWYOpenCLBufferProxy> Again = TWYOpenCLBufferProxy::Create(Generic(), c.Ctx, c.Flags);
    EXPECT_EQ(Again->GetBuffer().Get() == First->GetBuffer().Get(), c.Same) << c.Flags.ToInt();
    EXPECT_EQ(Again->SmartBuffer().Get() == First->SmartBuffer().Get(), c.Same);
  }
}

TEST_F(OpenCLProxy, OnlyAMarkedProxyWritesTheDeviceDataBack) {
  const std::vector<double> Before = Host();
  {
    Ref<TWYOpenCLBufferProxy> Proxy = TWYOpenCLBufferProxy::Create(Generic(), Context, TOCLMemFlags{omfReadWrite});
    Scribble(Proxy->GetBuffer());
  }
  EXPECT_EQ(Host(), Before);
  {
    Ref<TWYOpenCLBufferProxy> Proxy = TWYOpenCLBufferProxy::Create(Generic(), Context, TOCLMemFlags{omfReadWrite});
    Scribble(Proxy->GetBuffer());
    // Invalidate only marks the proxy. The device data reaches the host when the proxy is released
    // at the closing brace, which is why it lives in a block of its own.
    Proxy->Invalidate();
    EXPECT_EQ(Host(), Before); // not before the proxy goes
  }
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Buffer->Read()[i], -1.0 - i);
}

TEST_F(OpenCLProxy, AKernelsResultReachesTheHostBuffer) {
  Ref<IOCLKernel> Scale =
      Context->CreateProgram("__kernel void scale(__global double* v, double f) { v[get_global_id(0)] *= f; }")
          ->CreateKernel("scale");
  {
    Ref<TWYOpenCLBufferProxy> Proxy = TWYOpenCLBufferProxy::Create(Generic(), Context, TOCLMemFlags{omfReadWrite});
    Scale->SetArg("v", Proxy->GetBuffer());
    Scale->SetValue("f", 4.0);
    Ref<IOCLCommandQueue> Queue = Context->CreateCommandQueue();
    Queue->EnqueueKernel(Scale, {16});
    // The kernel must have finished before the proxy goes, because that is when the device data is
    // copied back.
    Queue->Finish();
    Proxy->Invalidate();
  }
  // The start value 0.5 * i times the factor 4 is 2 * i: sample 3 goes from 1.5 to 6.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Buffer->Read()[i], 2.0 * i);
}

TEST_F(OpenCLProxy, ProxyNeedsTwoParameters) {
  TWYGenericBuffer* g = TWYGenericBuffer::BufferOf(Generic());
  // The proxy takes a context and flags; a context alone trips the assertion.
  EXPECT_THROW(g->GetProxy(TWYOpenCLSmartBufferProxy::ClassInfo(), {TValue::From<Ref<IOCLContext>>(Context)}),
               EAssertionFailed);
}

// A device buffer the device refuses (an empty block: OpenCL has no buffer
// of 0 bytes; a size beyond the device's largest allocation) raises the
// wrapper's error and leaves no half-made proxy on the block: the next
// request raises again, and a block of bytes still gets its device copy.
TEST_F(OpenCLProxy, ADeviceBufferTheDeviceRefusesLeavesNoProxyBehind) {
  Ref<IWYRealBuffer> Empty(static_cast<IWYRealBuffer*>(TWYRealBuffer::Create(0u)));
  TWYGenericBuffer* EmptyBuffer = TWYGenericBuffer::BufferOf(Empty);
  // The second pass matters most: a proxy left over from the first failure would be found on the
  // block and returned instead of raising again.
  for (int Attempt = 0; Attempt < 2; ++Attempt) {
    EXPECT_THROW(TWYOpenCLBufferProxy::Create(Empty.As<IWYGenericBuffer>(), Context, TOCLMemFlags{omfReadWrite}),
                 EOCLException);
    EXPECT_EQ(EmptyBuffer->DataContainer()->CountProxies(), 0);
  }
  Ref<TWYOpenCLBufferProxy> Proxy = TWYOpenCLBufferProxy::Create(Generic(), Context, TOCLMemFlags{omfReadWrite});
  EXPECT_EQ(Device(Proxy->GetBuffer()), Host());
  EXPECT_EQ(TWYGenericBuffer::BufferOf(Generic())->DataContainer()->CountProxies(), 1);
}
