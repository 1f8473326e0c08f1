// The OpenCL wrapper on a real platform: PoCL, the CPU device that
// ./pinlace setup installs. Without any platform the tests skip with a message.
#include "Korvane.OpenCL.h"

#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
#include <gtest/gtest.h>

#include <numeric>

using namespace Korvane;

namespace {

const char* KernelSource = R"CL(
__kernel void saxpy(float alpha, __global const float* x, __global float* y, uint count) {
  size_t i = get_global_id(0);
  if (i < count) y[i] = alpha * x[i] + y[i];
}
__kernel void fill(__global int* dest, int value, __local int* scratch) {
  size_t i = get_global_id(0);
  scratch[get_local_id(0)] = value + (int)i;
  barrier(CLK_LOCAL_MEM_FENCE);
  dest[i] = scratch[get_local_id(0)];
}
)CL";

class OpenCL : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    for (const Ref<IOCLPlatform>& p : TOpenCL::GetPlatforms())
      if (p->GetName().find("Portable Computing Language") != String::npos) Platform = p;
    if (!Platform) {
      const std::vector<Ref<IOCLPlatform>> All = TOpenCL::GetPlatforms();
      if (!All.empty()) Platform = All.front();
    }
    if (!Platform) return;
    Context = Platform->CreateContext();
    Program = Context->CreateProgram(KernelSource);
  }
  static void TearDownTestSuite() {
    Program = nullptr;
    Context = nullptr;
    Platform = nullptr;
  }
  void SetUp() override {
    if (!Platform) GTEST_SKIP() << "No OpenCL platform is installed (./pinlace setup installs PoCL)";
  }

  static inline Ref<IOCLPlatform> Platform;
  static inline Ref<IOCLContext> Context;
  static inline Ref<IOCLProgram> Program;
};

} // namespace

TEST_F(OpenCL, PlatformsAndDevices) {
  EXPECT_NE(Platform->GetName().find("Portable Computing Language"), String::npos) << Platform->GetName();
  EXPECT_FALSE(Platform->GetVersion().empty());
  const std::vector<String> Names = TOpenCL::GetPlatformNames();
  EXPECT_NE(std::find(Names.begin(), Names.end(), Platform->GetName()), Names.end());
  const std::vector<Ref<IOCLDevice>> Devices = Platform->GetDevices();
  ASSERT_FALSE(Devices.empty());
  EXPECT_EQ(Devices[0]->GetDeviceType(), odtCPU);
  EXPECT_GT(Devices[0]->GetMaxComputeUnits(), 0u);
  EXPECT_GT(Devices[0]->GetGlobalMemSize(), 0u);
  EXPECT_EQ(Context->GetDevices().size(), Devices.size());
  EXPECT_EQ(Context->GetPlatform()->GetHandle(), Platform->GetHandle());
}

TEST_F(OpenCL, BuffersWithHostDataRoundTrip) {
  std::vector<int32_t> Host(1000);
  std::iota(Host.begin(), Host.end(), -500);
  Ref<IOCLCommandQueue> Queue = Context->CreateCommandQueue();
  const struct {
    TOCLMemFlags Flags;
  } Cases[] = {{TOCLMemFlags{omfReadWrite, omfCopyHostPtr}},
               {TOCLMemFlags{omfReadOnly}}, // host data alone is copied in
               {TOCLMemFlags{omfReadWrite, omfUseHostPtr}},
               {TOCLMemFlags{omfReadWrite, omfAllocHostPtr, omfCopyHostPtr}}};
  for (const auto& c : Cases) {
    Ref<IOCLBuffer> Buffer = Context->CreateBuffer(c.Flags, Host.size() * 4, Host.data());
    EXPECT_EQ(Buffer->GetFlags(), c.Flags);
    EXPECT_EQ(Buffer->GetSize(), 4000u);
    std::vector<int32_t> Back(Host.size(), 0);
    Queue->ReadBuffer(Buffer, true, 0, Buffer->GetSize(), Back.data());
    EXPECT_EQ(Back, Host) << c.Flags.ToInt();
  }
  // Writes and reads at offsets.
  Ref<IOCLBuffer> Buffer = Context->CreateBuffer({omfReadWrite}, 16);
  const uint8_t Bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  Queue->WriteBuffer(Buffer, true, 4, 8, Bytes);
  uint8_t Back[4] = {};
  Queue->ReadBuffer(Buffer, true, 6, 4, Back);
  EXPECT_EQ(std::vector<uint8_t>(Back, Back + 4), (std::vector<uint8_t>{3, 4, 5, 6}));
}

TEST_F(OpenCL, KernelArgumentsByName) {
  constexpr uint32_t Count = 4099; // not a multiple of any work-group size
  std::vector<float> x(Count), y(Count), Expected(Count);
  for (uint32_t i = 0; i < Count; ++i) {
    x[i] = 0.5f * i;
    y[i] = 3.0f - i;
    Expected[i] = 2.5f * x[i] + y[i];
  }
  Ref<IOCLBuffer> X = Context->CreateBuffer({omfReadOnly, omfCopyHostPtr}, Count * 4, x.data());
  Ref<IOCLBuffer> Y = Context->CreateBuffer({omfReadWrite, omfCopyHostPtr}, Count * 4, y.data());
  Ref<IOCLKernel> Saxpy = Program->CreateKernel("saxpy");
  EXPECT_EQ(Saxpy->GetName(), "saxpy");
  EXPECT_EQ(Saxpy->GetArgCount(), 4u);
  EXPECT_EQ(Saxpy->GetArgIndex("count"), 3u);
  EXPECT_TRUE(Saxpy->HasArg("alpha"));
  EXPECT_FALSE(Saxpy->HasArg("Alpha")) << "names compare exactly";
  // Any order: each argument goes to its own position.
  Saxpy->SetValue("count", Count);
  Saxpy->SetArg("y", Y);
  Saxpy->SetValue("alpha", 2.5f);
  Saxpy->SetArg("x", X);
  Ref<IOCLCommandQueue> Queue = Context->CreateCommandQueue(Context->GetDevices()[0]);
  Queue->EnqueueKernel(Saxpy, {Count + 61});
  std::vector<float> Result(Count);
  Queue->ReadBuffer(Y, true, 0, Count * 4, Result.data());
  EXPECT_EQ(Result, Expected);

  // Local memory and explicit work-group sizes.
  Ref<IOCLKernel> Fill = Program->CreateKernel("fill");
  Ref<IOCLBuffer> Dest = Context->CreateBuffer({omfWriteOnly}, 64 * 4);
  Fill->SetArg("dest", Dest);
  Fill->SetValue("value", int32_t(100));
  Fill->SetArg("scratch", nullptr, 16 * 4);
  Queue->EnqueueKernel(Fill, {64}, {16});
  Queue->Finish();
  std::vector<int32_t> Filled(64);
  Queue->ReadBuffer(Dest, true, 0, 64 * 4, Filled.data());
  for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(Filled[i], 100 + i);
}

// PoCL names cl_khr_fp64 on its device only; the platform's list carries
// what all its devices name, and the hook hides a name until it is reset.
TEST_F(OpenCL, ExtensionsOfThePlatformAndItsDevicesWithHiddenNames) {
  const std::vector<String> Real = Platform->GetExtensions();
  auto Has = [](const std::vector<String>& AList, const char* AName) {
    return std::find(AList.begin(), AList.end(), String(AName)) != AList.end();
  };
  EXPECT_TRUE(Has(Real, "cl_khr_icd"));
  EXPECT_TRUE(Has(Real, "cl_khr_fp64"));
  EXPECT_FALSE(Has(Real, "")) << "no empty names from doubled spaces";
  TOpenCL::SetHiddenExtensions({"cl_khr_fp64"});
  const std::vector<String> Hidden = Platform->GetExtensions();
  TOpenCL::SetHiddenExtensions({});
  EXPECT_FALSE(Has(Hidden, "cl_khr_fp64"));
  EXPECT_EQ(Hidden.size() + 1, Real.size());
  EXPECT_EQ(Platform->GetExtensions(), Real);
}

TEST_F(OpenCL, FailuresRaiseWithTheCallAndTheError) {
  Ref<IOCLKernel> Saxpy = Program->CreateKernel("saxpy");
  try {
    Saxpy->SetValue("beta", 1.0f);
    FAIL() << "no exception";
  } catch (const EOCLException& e) {
    EXPECT_STREQ(e.what(), "OpenCL kernel saxpy has no argument beta");
  }
  try {
    Saxpy->SetValue("alpha", 1.0); // a double for a float
    FAIL() << "no exception";
  } catch (const EOCLException& e) {
    EXPECT_EQ(e.ErrorCode(), -51); // CL_INVALID_ARG_SIZE
    EXPECT_NE(String(e.what()).find("clSetKernelArg"), String::npos) << e.what();
  }
  EXPECT_THROW(Program->CreateKernel("nothing"), EOCLException);
  EXPECT_THROW(Context->CreateBuffer({omfReadWrite}, 0), EOCLException);
  EXPECT_THROW(Context->CreateBuffer({omfReadWrite, omfCopyHostPtr}, 16), EOCLException);
  Ref<IOCLCommandQueue> Queue = Context->CreateCommandQueue();
  EXPECT_THROW(Queue->EnqueueKernel(Saxpy, {}), EOCLException);
  // A failed build carries the compiler's log.
  try {
    Context->CreateProgram("__kernel void broken(__global float* p) { p[0] = undeclared; }");
    FAIL() << "no exception";
  } catch (const EOCLException& e) {
    EXPECT_NE(String(e.what()).find("undeclared"), String::npos) << e.what();
  }
}

TEST_F(OpenCL, ObjectsKeepWhatTheyWereMadeFrom) {
  // Only the buffer and the kernel are held: the context and program they
  // came from stay alive until they go.
  Ref<IOCLBuffer> Buffer;
  Ref<IOCLKernel> Kernel;
  {
    Ref<IOCLContext> Own = Platform->CreateContext();
    std::vector<float> Data(8, 1.0f);
    Buffer = Own->CreateBuffer({omfReadWrite, omfCopyHostPtr}, 32, Data.data());
    Kernel = Own->CreateProgram(KernelSource)->CreateKernel("saxpy");
  }
  Kernel->SetValue("alpha", 3.0f);
  Kernel->SetArg("x", Buffer);
  Kernel->SetArg("y", Buffer);
  Kernel->SetValue("count", 8u);
  Ref<IOCLCommandQueue> Queue = Buffer->GetContext()->CreateCommandQueue();
  Queue->EnqueueKernel(Kernel, {8});
  std::vector<float> Result(8);
  Queue->ReadBuffer(Buffer, true, 0, 32, Result.data());
  EXPECT_EQ(Result, std::vector<float>(8, 4.0f));
}

// An argument takes what its kind takes: a buffer handed to a value argument
// went in as the handle's bits, and a value of pointer size handed to a buffer
// argument was followed as a handle (a crash in the implementation). Each
// raises, and leaves the argument as it was.
TEST_F(OpenCL, ArgumentsRefuseWhatTheirKindDoesNotTake) {
  Ref<IOCLKernel> Kernel = Context
                               ->CreateProgram(R"CL(
__kernel void pick(__global long* dest, __constant long* from, ulong add, __local long* scratch) {
  scratch[0] = from[0] + (long)add;
  dest[0] = scratch[0];
}
)CL")
                               ->CreateKernel("pick");
  const int64_t Seven = 7;
  Ref<IOCLBuffer> Dest = Context->CreateBuffer({omfReadWrite}, 8);
  Ref<IOCLBuffer> From = Context->CreateBuffer({omfReadOnly}, 8, const_cast<int64_t*>(&Seven));
  Kernel->SetArg("dest", Dest);
  Kernel->SetArg("from", From);
  Kernel->SetValue("add", uint64_t(5));
  Kernel->SetArg("scratch", nullptr, 8);
  const uint64_t Bits = 0x1234;
  const struct {
    const char* Arg;
    bool Buffer; // a buffer, else a value of pointer size
  } Refused[] = {{"add", true}, {"scratch", true}, {"dest", false}, {"from", false}};
  for (const auto& c : Refused) {
    SCOPED_TRACE(c.Arg);
    try {
      if (c.Buffer)
        Kernel->SetArg(c.Arg, Dest);
      else
        Kernel->SetValue(c.Arg, Bits);
      ADD_FAILURE() << "no exception";
    } catch (const EOCLException& e) {
      EXPECT_EQ(e.ErrorCode(), -50); // CL_INVALID_ARG_VALUE
      EXPECT_NE(String(e.what()).find(c.Arg), String::npos) << e.what();
    }
  }
  Ref<IOCLCommandQueue> Queue = Context->CreateCommandQueue();
  Queue->EnqueueKernel(Kernel, {1});
  int64_t Result = 0;
  Queue->ReadBuffer(Dest, true, 0, 8, &Result);
  EXPECT_EQ(Result, 12);
}

// A failure names its error, not only its number: a build with an option the
// compiler does not know read "error (-43)".
TEST_F(OpenCL, AFailedBuildNamesItsError) {
  try {
    Context->CreateProgram("__kernel void k() {}", "-no-such-option");
    FAIL() << "no exception";
  } catch (const EOCLException& e) {
    EXPECT_EQ(e.ErrorCode(), -43);
    EXPECT_STREQ(e.what(), "OpenCL clBuildProgram failed: CL_INVALID_BUILD_OPTIONS (-43)");
  }
}

// A command that fails in its run is not a success: the enqueue call has only
// taken it, and clFinish and a blocking read answer success after it (the
// read hands over what the buffer held before). A failure is made by a
// marker waiting on a user event that is then set failed; the implementation
// fails the commands queued behind it. Finish and a blocking read or write
// raise, once (an enqueue does not); the queue then runs on.
TEST_F(OpenCL, ACommandThatFailsInItsRunRaises) {
  Ref<IOCLKernel> Kernel = Program->CreateKernel("saxpy");
  std::vector<float> X(16, 1.0f), Y(16, 2.0f);
  Ref<IOCLBuffer> XBuffer = Context->CreateBuffer({omfReadOnly}, 64, X.data());
  Ref<IOCLBuffer> YBuffer = Context->CreateBuffer({omfReadWrite}, 64, Y.data());
  Kernel->SetValue("alpha", 3.0f);
  Kernel->SetArg("x", XBuffer);
  Kernel->SetArg("y", YBuffer);
  Kernel->SetValue("count", 16u);
  enum TEnd { eFinish, eRead, eWrite };
  for (TEnd End : {eFinish, eRead, eWrite}) {
    SCOPED_TRACE(int(End));
    Ref<IOCLCommandQueue> Queue = Context->CreateCommandQueue();
    cl_int e = CL_SUCCESS;
    cl_event Gate = clCreateUserEvent(static_cast<cl_context>(Context->GetHandle()), &e);
    ASSERT_EQ(e, CL_SUCCESS);
    // The marker's event is kept: PoCL aborts failing a marker nobody holds.
    cl_event Marker = nullptr;
    ASSERT_EQ(clEnqueueMarkerWithWaitList(static_cast<cl_command_queue>(Queue->GetHandle()), 1, &Gate, &Marker),
              CL_SUCCESS);
    Queue->EnqueueKernel(Kernel, {16});
    clSetUserEventStatus(Gate, -5);
    // An enqueue takes its command; the failure before it is not its own.
    EXPECT_NO_THROW(Queue->EnqueueKernel(Kernel, {16}));
    std::vector<float> Back(16, 0.0f);
    try {
      if (End == eFinish) Queue->Finish();
      else if (End == eRead) Queue->ReadBuffer(YBuffer, true, 0, 64, Back.data());
      else Queue->WriteBuffer(YBuffer, true, 0, 64, Y.data());
      ADD_FAILURE() << "no exception";
    } catch (const EOCLException& e) {
      EXPECT_LT(e.ErrorCode(), 0);
      EXPECT_NE(String(e.what()).find("clEnqueueNDRangeKernel failed in its run"), String::npos) << e.what();
    }
    // Reported once: the queue runs what comes next.
    Queue->WriteBuffer(YBuffer, true, 0, 64, Y.data());
    Queue->EnqueueKernel(Kernel, {16});
    Queue->Finish();
    Queue->ReadBuffer(YBuffer, true, 0, 64, Back.data());
    EXPECT_EQ(Back, std::vector<float>(16, 5.0f));
    clReleaseEvent(Marker);
    clReleaseEvent(Gate);
  }
}

// Local memory beyond the device's: PoCL took the kernel and aborted the
// process in its run (an assertion in its thread device), so a kernel given
// more local memory than the device has brought the whole program down. The
// enqueue raises, naming the kernel and both sizes; nothing runs, and the
// queue goes on with a size that fits.
TEST_F(OpenCL, LocalMemoryBeyondTheDevicesRaisesAtTheEnqueue) {
  const Ref<IOCLDevice> Device = Context->GetDevices()[0];
  cl_ulong Available = 0;
  ASSERT_EQ(clGetDeviceInfo(static_cast<cl_device_id>(Device->GetHandle()), CL_DEVICE_LOCAL_MEM_SIZE,
                            sizeof(Available), &Available, nullptr),
            CL_SUCCESS);
  Ref<IOCLKernel> Fill = Program->CreateKernel("fill");
  std::vector<int32_t> Before(64, -1);
  Ref<IOCLBuffer> Dest = Context->CreateBuffer({omfReadWrite}, 64 * 4, Before.data());
  Fill->SetArg("dest", Dest);
  Fill->SetValue("value", int32_t(7));
  Ref<IOCLCommandQueue> Queue = Context->CreateCommandQueue(Device);
  for (const size_t Bytes : {size_t(Available) + 1, size_t(Available) * 64, size_t(1) << 40}) {
    SCOPED_TRACE(Bytes);
    Fill->SetArg("scratch", nullptr, Bytes);
    try {
      Queue->EnqueueKernel(Fill, {64}, {16});
      Queue->Finish();
      ADD_FAILURE() << "no exception";
    } catch (const EOCLException& e) {
      EXPECT_EQ(e.ErrorCode(), CL_OUT_OF_RESOURCES);
      EXPECT_EQ(String(e.what()),
                "OpenCL clEnqueueNDRangeKernel failed: CL_OUT_OF_RESOURCES (-5): kernel fill needs " +
                    std::to_string(Bytes) + " bytes of local memory, the device has " + std::to_string(Available));
    }
  }
  std::vector<int32_t> Back(64, 0);
  Queue->ReadBuffer(Dest, true, 0, 64 * 4, Back.data());
  EXPECT_EQ(Back, Before) << "nothing ran";
  Fill->SetArg("scratch", nullptr, 16 * 4);
  Queue->EnqueueKernel(Fill, {64}, {16});
  Queue->ReadBuffer(Dest, true, 0, 64 * 4, Back.data());
  for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(Back[i], 7 + i);
}
