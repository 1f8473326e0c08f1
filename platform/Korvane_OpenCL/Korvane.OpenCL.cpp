// Wraps the OpenCL C API in reference-counted objects: TOpenCL lists platforms, a platform gives
// devices and a context, and the context makes buffers, queues and programs, from which kernels
// come. Each object made from a context or a program holds a reference to it, so a parent outlives
// its children. Error codes go through Check, which turns them into EOCLException. Commands that
// fail while running are found later through their events, which the queue keeps. The version
// macro has to stand before CL/cl.h is included, since that header reads it to choose the API
// level, here 1.2.
#define CL_TARGET_OPENCL_VERSION 120
#include "Korvane.OpenCL.h"

#include "System.SysUtils.h"

#include <CL/cl.h>

#include <algorithm>
#include <mutex>


namespace Korvane {

namespace {

// Gives the constant's name for the exception text. A code without a case comes out as "error",
// and Check prints the number beside it, so it can still be told.
const char* ErrorName(cl_int AError) {
  switch (AError) {
  case CL_DEVICE_NOT_FOUND: return "CL_DEVICE_NOT_FOUND";
  case CL_DEVICE_NOT_AVAILABLE: return "CL_DEVICE_NOT_AVAILABLE";
  case CL_COMPILER_NOT_AVAILABLE: return "CL_COMPILER_NOT_AVAILABLE";
  case CL_MEM_OBJECT_ALLOCATION_FAILURE: return "CL_MEM_OBJECT_ALLOCATION_FAILURE";
  case CL_OUT_OF_RESOURCES: return "CL_OUT_OF_RESOURCES";
  case CL_OUT_OF_HOST_MEMORY: return "CL_OUT_OF_HOST_MEMORY";
  case CL_PROFILING_INFO_NOT_AVAILABLE: return "CL_PROFILING_INFO_NOT_AVAILABLE";
  case CL_MEM_COPY_OVERLAP: return "CL_MEM_COPY_OVERLAP";
  case CL_IMAGE_FORMAT_MISMATCH: return "CL_IMAGE_FORMAT_MISMATCH";
  case CL_IMAGE_FORMAT_NOT_SUPPORTED: return "CL_IMAGE_FORMAT_NOT_SUPPORTED";
  case CL_BUILD_PROGRAM_FAILURE: return "CL_BUILD_PROGRAM_FAILURE";
  case CL_MAP_FAILURE: return "CL_MAP_FAILURE";
  case CL_MISALIGNED_SUB_BUFFER_OFFSET: return "CL_MISALIGNED_SUB_BUFFER_OFFSET";
  case CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST: return "CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST";
  case CL_COMPILE_PROGRAM_FAILURE: return "CL_COMPILE_PROGRAM_FAILURE";
  case CL_LINKER_NOT_AVAILABLE: return "CL_LINKER_NOT_AVAILABLE";
  case CL_LINK_PROGRAM_FAILURE: return "CL_LINK_PROGRAM_FAILURE";
  case CL_DEVICE_PARTITION_FAILED: return "CL_DEVICE_PARTITION_FAILED";
  case CL_KERNEL_ARG_INFO_NOT_AVAILABLE: return "CL_KERNEL_ARG_INFO_NOT_AVAILABLE";
  case CL_INVALID_VALUE: return "CL_INVALID_VALUE";
  case CL_INVALID_DEVICE_TYPE: return "CL_INVALID_DEVICE_TYPE";
  case CL_INVALID_PLATFORM: return "CL_INVALID_PLATFORM";
  case CL_INVALID_DEVICE: return "CL_INVALID_DEVICE";
  case CL_INVALID_CONTEXT: return "CL_INVALID_CONTEXT";
  case CL_INVALID_QUEUE_PROPERTIES: return "CL_INVALID_QUEUE_PROPERTIES";
  case CL_INVALID_COMMAND_QUEUE: return "CL_INVALID_COMMAND_QUEUE";
  case CL_INVALID_HOST_PTR: return "CL_INVALID_HOST_PTR";
  case CL_INVALID_MEM_OBJECT: return "CL_INVALID_MEM_OBJECT";
  case CL_INVALID_IMAGE_FORMAT_DESCRIPTOR: return "CL_INVALID_IMAGE_FORMAT_DESCRIPTOR";
  case CL_INVALID_IMAGE_SIZE: return "CL_INVALID_IMAGE_SIZE";
  case CL_INVALID_SAMPLER: return "CL_INVALID_SAMPLER";
  case CL_INVALID_BINARY: return "CL_INVALID_BINARY";
  case CL_INVALID_BUILD_OPTIONS: return "CL_INVALID_BUILD_OPTIONS";
  case CL_INVALID_PROGRAM: return "CL_INVALID_PROGRAM";
  case CL_INVALID_PROGRAM_EXECUTABLE: return "CL_INVALID_PROGRAM_EXECUTABLE";
  case CL_INVALID_KERNEL_NAME: return "CL_INVALID_KERNEL_NAME";
  case CL_INVALID_KERNEL_DEFINITION: return "CL_INVALID_KERNEL_DEFINITION";
  case CL_INVALID_KERNEL: return "CL_INVALID_KERNEL";
  case CL_INVALID_ARG_INDEX: return "CL_INVALID_ARG_INDEX";
  case CL_INVALID_ARG_VALUE: return "CL_INVALID_ARG_VALUE";
  case CL_INVALID_ARG_SIZE: return "CL_INVALID_ARG_SIZE";
  case CL_INVALID_KERNEL_ARGS: return "CL_INVALID_KERNEL_ARGS";
  case CL_INVALID_WORK_DIMENSION: return "CL_INVALID_WORK_DIMENSION";
  case CL_INVALID_WORK_GROUP_SIZE: return "CL_INVALID_WORK_GROUP_SIZE";
  case CL_INVALID_WORK_ITEM_SIZE: return "CL_INVALID_WORK_ITEM_SIZE";
  case CL_INVALID_GLOBAL_OFFSET: return "CL_INVALID_GLOBAL_OFFSET";
  case CL_INVALID_EVENT_WAIT_LIST: return "CL_INVALID_EVENT_WAIT_LIST";
  case CL_INVALID_EVENT: return "CL_INVALID_EVENT";
  case CL_INVALID_OPERATION: return "CL_INVALID_OPERATION";
  case CL_INVALID_GL_OBJECT: return "CL_INVALID_GL_OBJECT";
  case CL_INVALID_BUFFER_SIZE: return "CL_INVALID_BUFFER_SIZE";
  case CL_INVALID_MIP_LEVEL: return "CL_INVALID_MIP_LEVEL";
  case CL_INVALID_GLOBAL_WORK_SIZE: return "CL_INVALID_GLOBAL_WORK_SIZE";
  case CL_INVALID_PROPERTY: return "CL_INVALID_PROPERTY";
  case CL_INVALID_IMAGE_DESCRIPTOR: return "CL_INVALID_IMAGE_DESCRIPTOR";
  case CL_INVALID_COMPILER_OPTIONS: return "CL_INVALID_COMPILER_OPTIONS";
  case CL_INVALID_LINKER_OPTIONS: return "CL_INVALID_LINKER_OPTIONS";
  case CL_INVALID_DEVICE_PARTITION_COUNT: return "CL_INVALID_DEVICE_PARTITION_COUNT";
  // Written as a number because the constant belongs to the extension header cl_ext.h, which is
  // not included here.
  case -1001: return "CL_PLATFORM_NOT_FOUND_KHR";
  default: return "error";
  }
}

// Does nothing on CL_SUCCESS. ACall only names the call in the text: error -46 from clCreateKernel
// reads "OpenCL clCreateKernel failed: CL_INVALID_KERNEL_NAME (-46)". The exception carries the
// code as well, so callers can test it without reading the text.
void Check(cl_int AError, const char* ACall) {
  if (AError != CL_SUCCESS)
    throw EOCLException(Format("OpenCL %s failed: %s (%d)", {ACall, ErrorName(AError), AError}), AError);
}

// A text query of the clGet...Info family.
template <class FInfo, class H, class P> String InfoText(FInfo AGetInfo, H AHandle, P AParam, const char* ACall) {
  // The first call asks only for the length, the second fills the text. The length counts the
  // closing zero, so a device named "CPU" answers 4; the loop below cuts the zero off, as
  // otherwise comparisons with ordinary strings would fail.
  size_t Size = 0;
  Check(AGetInfo(AHandle, AParam, 0, nullptr, &Size), ACall);
  String Text(Size, '\0');
  Check(AGetInfo(AHandle, AParam, Size, Text.data(), nullptr), ACall);
  while (!Text.empty() && Text.back() == '\0') Text.pop_back();
  return Text;
}

// Holds a bare device id. Ids from clGetDeviceIDs are root devices, which OpenCL does not
// reference count, so nothing is released here.
class TOCLDevice : public TInterfacedObject, public IOCLDevice {
  KV_CLASS_INLINE(TOCLDevice, TInterfacedObject, IOCLDevice)
public:
  explicit TOCLDevice(cl_device_id AId) : FId(AId) {}
  String GetName() override { return InfoText(clGetDeviceInfo, FId, CL_DEVICE_NAME, "clGetDeviceInfo"); }
  TOCLDeviceType GetDeviceType() override {
    // The type is a set of bits, and a device may also carry CL_DEVICE_TYPE_DEFAULT, so each bit
    // is tested instead of comparing the whole value. The first match wins, GPU before CPU.
    const cl_device_type t = Value<cl_device_type>(CL_DEVICE_TYPE);
    if (t & CL_DEVICE_TYPE_GPU) return odtGPU;
    if (t & CL_DEVICE_TYPE_CPU) return odtCPU;
    if (t & CL_DEVICE_TYPE_ACCELERATOR) return odtAccelerator;
    return odtOther;
  }
  uint32_t GetMaxComputeUnits() override { return Value<cl_uint>(CL_DEVICE_MAX_COMPUTE_UNITS); }
  uint64_t GetGlobalMemSize() override { return Value<cl_ulong>(CL_DEVICE_GLOBAL_MEM_SIZE); }
  void* GetHandle() override { return FId; }

private:
  // For answers of a fixed size. T must be the exact C type OpenCL documents for AParam: a smaller
  // one makes the query fail, and a larger one would be filled only in part.
  template <class T> T Value(cl_device_info AParam) {
    T v{};
    Check(clGetDeviceInfo(FId, AParam, sizeof(T), &v, nullptr), "clGetDeviceInfo");
    return v;
  }
  cl_device_id FId;
};

// Lists the devices of every type. A platform without devices gives an empty list, while other
// errors raise.
std::vector<Ref<IOCLDevice>> DevicesOf(cl_platform_id APlatform) {
  cl_uint Count = 0;
  // The code is kept instead of going straight to Check, because "no device" is an ordinary answer
  // here and not a failure.
  const cl_int e = clGetDeviceIDs(APlatform, CL_DEVICE_TYPE_ALL, 0, nullptr, &Count);
  if (e == CL_DEVICE_NOT_FOUND) return {};
  Check(e, "clGetDeviceIDs");
  std::vector<cl_device_id> Ids(Count);
  Check(clGetDeviceIDs(APlatform, CL_DEVICE_TYPE_ALL, Count, Ids.data(), nullptr), "clGetDeviceIDs");
  std::vector<Ref<IOCLDevice>> Result;
  for (cl_device_id Id : Ids) Result.push_back(TOCLDevice::Create(Id));
  return Result;
}

// Holds a platform id, which OpenCL does not reference count. GetExtensions and CreateContext are
// defined further down, after the classes and helpers they use.
class TOCLPlatform : public TInterfacedObject, public IOCLPlatform {
  KV_CLASS_INLINE(TOCLPlatform, TInterfacedObject, IOCLPlatform)
public:
  explicit TOCLPlatform(cl_platform_id AId) : FId(AId) {}
  String GetName() override { return InfoText(clGetPlatformInfo, FId, CL_PLATFORM_NAME, "clGetPlatformInfo"); }
  String GetVendor() override { return InfoText(clGetPlatformInfo, FId, CL_PLATFORM_VENDOR, "clGetPlatformInfo"); }
  String GetVersion() override { return InfoText(clGetPlatformInfo, FId, CL_PLATFORM_VERSION, "clGetPlatformInfo"); }
  std::vector<String> GetExtensions() override;
  std::vector<Ref<IOCLDevice>> GetDevices() override { return DevicesOf(FId); }
  Ref<IOCLContext> CreateContext() override;
  void* GetHandle() override { return FId; }

private:
  cl_platform_id FId;
};

// One OpenCL context over all the devices it is given. It keeps the platform and the device
// wrappers, so GetDevices answers in the order in which they were passed to OpenCL.
class TOCLContext : public TInterfacedObject, public IOCLContext {
  KV_CLASS_INLINE(TOCLContext, TInterfacedObject, IOCLContext)
public:
  TOCLContext(const Ref<IOCLPlatform>& APlatform, std::vector<Ref<IOCLDevice>> ADevices)
      : FPlatform(APlatform), FDevices(std::move(ADevices)) {
    std::vector<cl_device_id> Ids;
    for (const Ref<IOCLDevice>& d : FDevices) Ids.push_back(static_cast<cl_device_id>(d->GetHandle()));
    // A list of name and value pairs ended by 0; it ties the context to the platform the devices
    // come from.
    const cl_context_properties Props[] = {CL_CONTEXT_PLATFORM,
                                           reinterpret_cast<cl_context_properties>(APlatform->GetHandle()), 0};
    cl_int e = CL_SUCCESS;
    FContext = clCreateContext(Props, static_cast<cl_uint>(Ids.size()), Ids.data(), nullptr, nullptr, &e);
    // If this raises, FContext is null and there is nothing to release, though the destructor will
    // not run.
    Check(e, "clCreateContext");
  }
  ~TOCLContext() override {
    if (FContext) clReleaseContext(FContext);
  }
  Ref<IOCLBuffer> CreateBuffer(TOCLMemFlags AFlags, size_t ABytes, void* AHostData) override;
  Ref<IOCLCommandQueue> CreateCommandQueue(const Ref<IOCLDevice>& ADevice) override;
  Ref<IOCLProgram> CreateProgram(const String& ASource, const String& AOptions) override;
  std::vector<Ref<IOCLDevice>> GetDevices() override { return FDevices; }
  Ref<IOCLPlatform> GetPlatform() override { return FPlatform; }
  void* GetHandle() override { return FContext; }

private:
  Ref<IOCLPlatform> FPlatform;
  std::vector<Ref<IOCLDevice>> FDevices;
  cl_context FContext = nullptr;
};

// A memory object and the flags and size it was asked for. FFlags keeps the caller's flags,
// without the copy flag the constructor may add.
class TOCLBuffer : public TInterfacedObject, public IOCLBuffer {
  KV_CLASS_INLINE(TOCLBuffer, TInterfacedObject, IOCLBuffer)
public:
  TOCLBuffer(const Ref<IOCLContext>& AContext, TOCLMemFlags AFlags, size_t ABytes, void* AHostData)
      : FContext(AContext), FFlags(AFlags), FSize(ABytes) {
    // The set's bits go to OpenCL as they are, so the members of TOCLMemFlags must keep the bit
    // positions of the CL_MEM_ constants.
    cl_mem_flags Flags = AFlags.ToInt();
    // Host data is copied into the new buffer unless the caller asked for omfUseHostPtr. In that
    // case OpenCL works on the caller's memory, which must then stay valid as long as the buffer
    // does.
    if (AHostData && !AFlags.Contains(omfUseHostPtr)) Flags |= CL_MEM_COPY_HOST_PTR;
    // OpenCL refuses a host pointer that comes without one of these two flags, with
    // CL_INVALID_HOST_PTR.
    if (!(Flags & (CL_MEM_USE_HOST_PTR | CL_MEM_COPY_HOST_PTR))) AHostData = nullptr;
    cl_int e = CL_SUCCESS;
    FMem = clCreateBuffer(static_cast<cl_context>(AContext->GetHandle()), Flags, ABytes, AHostData, &e);
    Check(e, "clCreateBuffer");
  }
  ~TOCLBuffer() override {
    if (FMem) clReleaseMemObject(FMem);
  }
  size_t GetSize() override { return FSize; }
  TOCLMemFlags GetFlags() override { return FFlags; }
  Ref<IOCLContext> GetContext() override { return FContext; }
  void* GetHandle() override { return FMem; }

private:
  Ref<IOCLContext> FContext;
  TOCLMemFlags FFlags;
  size_t FSize;
  cl_mem FMem = nullptr;
};

// A program built from source in its constructor, so an object that exists has been built and can
// make kernels.
class TOCLProgram : public TInterfacedObject, public IOCLProgram {
  KV_CLASS_INLINE(TOCLProgram, TInterfacedObject, IOCLProgram)
public:
  TOCLProgram(const Ref<IOCLContext>& AContext, const String& ASource, const String& AOptions) : FContext(AContext) {
    const char* Text = ASource.c_str();
    // With the length given, OpenCL does not look for a closing zero in the source.
    const size_t Length = ASource.size();
    cl_int e = CL_SUCCESS;
    FProgram = clCreateProgramWithSource(static_cast<cl_context>(AContext->GetHandle()), 1, &Text, &Length, &e);
    Check(e, "clCreateProgramWithSource");
    // A failed build releases the program here: the destructor does not run
    // for an object whose constructor throws.
    try {
      // The argument names are kept so kernels can set arguments by name.
      const String Options = "-cl-kernel-arg-info " + AOptions;
      // No device list means a build for every device of the context, and no callback means the
      // call returns only when the build has ended, so its result can be judged at once.
      e = clBuildProgram(FProgram, 0, nullptr, Options.c_str(), nullptr, nullptr);
      // The log has to be read here, before the handler below releases the program it belongs to.
      // It goes into the exception, as the caller gets no program object to ask.
      if (e == CL_BUILD_PROGRAM_FAILURE)
        throw EOCLException("OpenCL clBuildProgram failed: " + GetBuildLog(), e);
      Check(e, "clBuildProgram");
    } catch (...) {
      clReleaseProgram(FProgram);
      throw;
    }
  }
  ~TOCLProgram() override {
    if (FProgram) clReleaseProgram(FProgram);
  }
  // Joins the logs of all the context's devices in their order, with nothing between them. The
  // constructor calls it too, so it may use only FContext and FProgram, which are set by then.
  String GetBuildLog() override {
    String Log;
    for (const Ref<IOCLDevice>& d : FContext->GetDevices())
      Log += InfoText(
          [this](cl_device_id ADevice, cl_program_build_info AParam, size_t ASize, void* AValue, size_t* ARet) {
            // Binds the program, which leaves the device as the handle and gives the call the
            // shape InfoText expects.
            return clGetProgramBuildInfo(FProgram, ADevice, AParam, ASize, AValue, ARet);
          },
          static_cast<cl_device_id>(d->GetHandle()), CL_PROGRAM_BUILD_LOG, "clGetProgramBuildInfo");
    return Log;
  }
  Ref<IOCLKernel> CreateKernel(const String& AName) override;
  void* GetHandle() override { return FProgram; }

private:
  Ref<IOCLContext> FContext;
  cl_program FProgram = nullptr;
};

// A kernel whose arguments are set by name. FArgNames, FTakesBuffer and FBuffers run in parallel:
// entry i of each describes argument i, and their length is fixed by the constructor.
class TOCLKernel : public TInterfacedObject, public IOCLKernel {
  KV_CLASS_INLINE(TOCLKernel, TInterfacedObject, IOCLKernel)
public:
  TOCLKernel(const Ref<IOCLProgram>& AProgram, const String& AName) : FProgram(AProgram), FName(AName) {
    cl_int e = CL_SUCCESS;
    FKernel = clCreateKernel(static_cast<cl_program>(AProgram->GetHandle()), AName.c_str(), &e);
    Check(e, "clCreateKernel");
    // As in TOCLProgram, a failure from here on must release the kernel by hand, since the
    // destructor will not run.
    try {
      cl_uint Count = 0;
      Check(clGetKernelInfo(FKernel, CL_KERNEL_NUM_ARGS, sizeof(Count), &Count, nullptr), "clGetKernelInfo");
      for (cl_uint i = 0; i < Count; ++i) {
        // Names are available only because the program was built with -cl-kernel-arg-info; without
        // it this query fails and no kernel could be made.
        FArgNames.push_back(InfoText(
            [this](cl_uint AIndex, cl_kernel_arg_info AParam, size_t ASize, void* AValue, size_t* ARet) {
              return clGetKernelArgInfo(FKernel, AIndex, AParam, ASize, AValue, ARet);
            },
            i, CL_KERNEL_ARG_NAME, "clGetKernelArgInfo"));
        // Global and constant arguments take memory objects; the others values
        // (or local memory).
        cl_kernel_arg_address_qualifier Address = 0;
        Check(clGetKernelArgInfo(FKernel, i, CL_KERNEL_ARG_ADDRESS_QUALIFIER, sizeof(Address), &Address, nullptr),
              "clGetKernelArgInfo");
        FTakesBuffer.push_back(Address == CL_KERNEL_ARG_ADDRESS_GLOBAL || Address == CL_KERNEL_ARG_ADDRESS_CONSTANT);
      }
      // One empty place for each argument, so SetArg can store by index.
      FBuffers.resize(Count);
    } catch (...) {
      clReleaseKernel(FKernel);
      throw;
    }
  }
  ~TOCLKernel() override {
    if (FKernel) clReleaseKernel(FKernel);
  }
  String GetName() override { return FName; }
  uint32_t GetArgCount() override { return static_cast<uint32_t>(FArgNames.size()); }
  // Lets a caller test for an optional argument; GetArgIndex and both SetArg methods raise for an
  // unknown name.
  bool HasArg(const String& AName) override {
    return std::find(FArgNames.begin(), FArgNames.end(), AName) != FArgNames.end();
  }
  uint32_t GetArgIndex(const String& AName) override {
    for (size_t i = 0; i < FArgNames.size(); ++i)
      if (FArgNames[i] == AName) return static_cast<uint32_t>(i);
    throw EOCLException("OpenCL kernel " + FName + " has no argument " + AName, CL_INVALID_ARG_INDEX);
  }
  // Sets a buffer argument. An empty ABuffer passes a null memory object, which the kernel sees as
  // a null pointer.
  void SetArg(const String& AName, const Ref<IOCLBuffer>& ABuffer) override {
    const uint32_t i = GetArgIndex(AName);
    // A handle in a value argument would reach the kernel as a number.
    if (!FTakesBuffer[i])
      throw EOCLException("OpenCL kernel " + FName + " argument " + AName + " takes a value, not a buffer",
                          CL_INVALID_ARG_VALUE);
    cl_mem Mem = ABuffer ? static_cast<cl_mem>(ABuffer->GetHandle()) : nullptr;
    Check(clSetKernelArg(FKernel, i, sizeof(cl_mem), &Mem), "clSetKernelArg");
    // OpenCL does not count a kernel's hold on its arguments, so this reference keeps the buffer
    // alive until the argument is set again or the kernel goes. It is stored after the call
    // succeeded, so a failed call leaves the former buffer held.
    FBuffers[i] = ABuffer;
  }
  // Sets an argument from ASize raw bytes, which OpenCL copies during the call. For a local
  // argument AValue is null and ASize is the number of bytes to reserve for each work-group.
  void SetArg(const String& AName, const void* AValue, size_t ASize) override {
    const uint32_t i = GetArgIndex(AName);
    // The implementation takes the bytes of a buffer argument for a memory
    // object's handle and follows them.
    if (FTakesBuffer[i] && AValue)
      throw EOCLException("OpenCL kernel " + FName + " argument " + AName + " takes a buffer, not a value",
                          CL_INVALID_ARG_VALUE);
    Check(clSetKernelArg(FKernel, i, ASize, AValue), "clSetKernelArg");
    // Drops the buffer held for this argument, if there was one.
    FBuffers[i] = nullptr;
  }
  void* GetHandle() override { return FKernel; }

private:
  Ref<IOCLProgram> FProgram;
  String FName;
  cl_kernel FKernel = nullptr;
  std::vector<String> FArgNames;
  std::vector<bool> FTakesBuffer;
  // Buffers set at present, held so that they outlive the kernel's use of them; empty for value
  // arguments.
  std::vector<Ref<IOCLBuffer>> FBuffers;
};

// A queue remembers the events of the commands it has enqueued and not yet
// seen end: the enqueue calls answer only whether a command was taken, and
// clFinish and a blocking read or write succeed even after an earlier command
// failed in its run (its event's status is then negative). Finish and every
// blocking read or write raise for such a failure, once.
class TOCLCommandQueue : public TInterfacedObject, public IOCLCommandQueue {
  KV_CLASS_INLINE(TOCLCommandQueue, TInterfacedObject, IOCLCommandQueue)
public:
  TOCLCommandQueue(const Ref<IOCLContext>& AContext, const Ref<IOCLDevice>& ADevice)
      : FContext(AContext), FDevice(static_cast<cl_device_id>(ADevice->GetHandle())) {
    cl_int e = CL_SUCCESS;
    // Properties of 0 give a queue that runs its commands in order. Track and RaiseFailed rely on
    // that: once a blocking command has ended, the ones before it have ended too.
    FQueue = clCreateCommandQueue(static_cast<cl_context>(AContext->GetHandle()), FDevice, 0, &e);
    Check(e, "clCreateCommandQueue");
  }
  // Waits for the commands still under way, then gives back their events. Their status is not read
  // and nothing is raised, so call Finish first to learn of a failure.
  ~TOCLCommandQueue() override {
    if (FQueue) {
      clFinish(FQueue);
      for (const TPending& p : FPending) clReleaseEvent(p.Event);
      clReleaseCommandQueue(FQueue);
    }
  }
  // Offset and size are in bytes. Without ABlocking the data arrives later, so ADest must stay
  // valid until a Finish or a blocking command has returned. A blocking read can also raise for an
  // earlier command that failed, even if the read itself went well.
  void ReadBuffer(const Ref<IOCLBuffer>& ABuffer, bool ABlocking, size_t AOffset, size_t ASize, void* ADest) override {
    cl_event Event = nullptr;
    Check(clEnqueueReadBuffer(FQueue, static_cast<cl_mem>(ABuffer->GetHandle()), ABlocking ? CL_TRUE : CL_FALSE,
                              AOffset, ASize, ADest, 0, nullptr, &Event),
          "clEnqueueReadBuffer");
    // Reached only when the command was taken; if Check raises, there is no event to keep.
    Track(Event, "clEnqueueReadBuffer", ABlocking);
  }
  // Without ABlocking, ASource must stay valid and unchanged until the command has ended, since
  // OpenCL may read it at any time before.
  void WriteBuffer(const Ref<IOCLBuffer>& ABuffer, bool ABlocking, size_t AOffset, size_t ASize,
                   const void* ASource) override {
    cl_event Event = nullptr;
    Check(clEnqueueWriteBuffer(FQueue, static_cast<cl_mem>(ABuffer->GetHandle()), ABlocking ? CL_TRUE : CL_FALSE,
                               AOffset, ASize, ASource, 0, nullptr, &Event),
          "clEnqueueWriteBuffer");
    Track(Event, "clEnqueueWriteBuffer", ABlocking);
  }
  void EnqueueKernel(const Ref<IOCLKernel>& AKernel, const std::vector<size_t>& AGlobalSize,
                     const std::vector<size_t>& ALocalSize) override {
    // OpenCL takes one dimension count for both arrays, so a shorter ALocalSize would be read past
    // its end: global {64, 64} with local {8} is refused here. An empty ALocalSize is allowed.
    if (AGlobalSize.empty() || AGlobalSize.size() > 3 || (!ALocalSize.empty() && ALocalSize.size() != AGlobalSize.size()))
      Check(CL_INVALID_WORK_DIMENSION, "clEnqueueNDRangeKernel");
    CheckLocalMemory(AKernel);
    cl_event Event = nullptr;
    // A null offset starts the global ids at 0, and a null local size leaves the work-group size
    // to the implementation.
    Check(clEnqueueNDRangeKernel(FQueue, static_cast<cl_kernel>(AKernel->GetHandle()),
                                 static_cast<cl_uint>(AGlobalSize.size()), nullptr, AGlobalSize.data(),
                                 ALocalSize.empty() ? nullptr : ALocalSize.data(), 0, nullptr, &Event),
          "clEnqueueNDRangeKernel");
    Track(Event, "clEnqueueNDRangeKernel", false);
  }
  void Finish() override {
    // Waits first, since RaiseFailed judges the commands by their final status.
    Check(clFinish(FQueue), "clFinish");
    // Every command enqueued before has ended now.
    RaiseFailed();
  }
  void* GetHandle() override { return FQueue; }

private:
  struct TPending {
    cl_event Event;
    // The name of the enqueue call, for the exception text. Track gets string literals, so the
    // pointer stays valid.
    const char* Call;
  };

  // The kernel's local memory (its own and that of its local arguments) within
  // the device's. PoCL takes a kernel beyond it and aborts the process.
  void CheckLocalMemory(const Ref<IOCLKernel>& AKernel) {
    cl_ulong Needed = 0, Available = 0;
    // Local arguments count with the sizes set so far, so arguments have to be set before the
    // kernel is enqueued.
    Check(clGetKernelWorkGroupInfo(static_cast<cl_kernel>(AKernel->GetHandle()), FDevice, CL_KERNEL_LOCAL_MEM_SIZE,
                                   sizeof(Needed), &Needed, nullptr),
          "clGetKernelWorkGroupInfo");
    Check(clGetDeviceInfo(FDevice, CL_DEVICE_LOCAL_MEM_SIZE, sizeof(Available), &Available, nullptr),
          "clGetDeviceInfo");
    // Using exactly all of it is fine: with 32768 bytes available, a need of 32768 passes and
    // 32769 raises.
    if (Needed > Available)
      throw EOCLException(Format("OpenCL clEnqueueNDRangeKernel failed: CL_OUT_OF_RESOURCES (%d): kernel %s needs "
                                 "%s bytes of local memory, the device has %s",
                                 {CL_OUT_OF_RESOURCES, AKernel->GetName(), std::to_string(Needed),
                                  std::to_string(Available)}),
                          CL_OUT_OF_RESOURCES);
  }

  // Keeps the command's event; a blocking command has ended, and with it (the
  // queue runs in order) every command before it.
  void Track(cl_event AEvent, const char* ACall, bool AEnded) {
    {
      // The inner block gives the mutex back before the calls below, which lock it themselves;
      // std::mutex is not recursive, so holding it on would hang.
      std::lock_guard Guard(FMutex);
      if (AEvent) FPending.push_back({AEvent, ACall});
    }
    // Non-blocking commands only tidy up, which keeps FPending from growing through a long run
    // without a Finish.
    if (AEnded) RaiseFailed();
    else LetGoOfSucceeded();
  }

  // Lets go of the commands that have ended well; the failed ones stay for
  // the next Finish or blocking command to report.
  void LetGoOfSucceeded() {
    std::lock_guard Guard(FMutex);
    // The predicate also releases the event. It runs once for each entry, so each reference is
    // given back once.
    std::erase_if(FPending, [](const TPending& p) {
      // Keeps the commands still queued or running (above 0) as well as the failed ones (below 0).
      if (StatusOf(p.Event) != CL_COMPLETE) return false;
      clReleaseEvent(p.Event);
      return true;
    });
  }

  // Every command tracked has ended: lets go of them all and raises for the
  // first that failed in its run.
  void RaiseFailed() {
    cl_int Failure = CL_SUCCESS;
    const char* FailedCall = nullptr;
    {
      std::lock_guard Guard(FMutex);
      for (const TPending& p : FPending) {
        cl_int Status = StatusOf(p.Event);
        // Status 3, 2 or 1 means queued, submitted or running. Another thread may have added such
        // a command since the wait, so it is waited for here; its status is final afterwards.
        if (Status > CL_COMPLETE) {
          clWaitForEvents(1, &p.Event);
          Status = StatusOf(p.Event);
        }
        // Only the first failure in the order of tracking is kept. With statuses 0, -5, -14 the
        // exception carries -5.
        if (Status < 0 && !FailedCall) {
          Failure = Status;
          FailedCall = p.Call;
        }
        clReleaseEvent(p.Event);
      }
      // An empty list is what makes a failure raise only once: the next Finish starts afresh.
      FPending.clear();
    }
    // Thrown after the loop, so all the events have been released and the mutex is free again.
    if (FailedCall)
      throw EOCLException(Format("OpenCL %s failed in its run (status %d)", {FailedCall, Failure}), Failure);
  }

  // Answers 0 for a command that ended well, a positive number for one under way and a negative
  // error code for one that failed. An event that cannot be queried counts as complete, so it is
  // let go instead of staying in the list.
  static cl_int StatusOf(cl_event AEvent) {
    cl_int Status = CL_COMPLETE;
    if (clGetEventInfo(AEvent, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof(Status), &Status, nullptr) != CL_SUCCESS)
      return CL_COMPLETE;
    return Status;
  }

  Ref<IOCLContext> FContext;
  cl_device_id FDevice;
  cl_command_queue FQueue = nullptr;
  // Guards FPending, so that several threads may enqueue on one queue.
  std::mutex FMutex;
  // Holds one reference to each event, in the order of tracking; whoever removes an entry releases
  // its event.
  std::vector<TPending> FPending;
};

// Guards GHidden, which is shared by the whole process.
std::mutex GHiddenMutex;
// Extension names that GetExtensions leaves out, as set by SetHiddenExtensions.
std::vector<String> GHidden;

// Splits at spaces and yields no empty words, as extension lists may end in a space: "a  b " gives
// "a" and "b".
std::vector<String> Words(const String& AText) {
  std::vector<String> Result;
  size_t i = 0;
  while (i < AText.size()) {
    const size_t j = AText.find(' ', i);
    const size_t end = j == String::npos ? AText.size() : j;
    if (end > i) Result.push_back(AText.substr(i, end - i));
    i = end + 1;
  }
  return Result;
}

// Answers the platform's own extensions, then those that all its devices share, less the hidden
// ones. With platform {A} and devices {A, B, C} and {B, D}, only B is common, so the result is A,
// B.
std::vector<String> TOCLPlatform::GetExtensions() {
  std::vector<String> Result = Words(InfoText(clGetPlatformInfo, FId, CL_PLATFORM_EXTENSIONS, "clGetPlatformInfo"));
  const std::vector<Ref<IOCLDevice>> Devices = GetDevices();
  if (!Devices.empty()) {
    // What every device names.
    std::vector<String> Common = Words(InfoText(clGetDeviceInfo, static_cast<cl_device_id>(Devices[0]->GetHandle()),
                                                CL_DEVICE_EXTENSIONS, "clGetDeviceInfo"));
    // Starts from the first device's list and strikes what each further device lacks, so the order
    // stays that of the first device.
    for (size_t d = 1; d < Devices.size(); ++d) {
      const std::vector<String> Own = Words(InfoText(clGetDeviceInfo, static_cast<cl_device_id>(Devices[d]->GetHandle()),
                                                     CL_DEVICE_EXTENSIONS, "clGetDeviceInfo"));
      std::erase_if(Common, [&](const String& E) { return std::find(Own.begin(), Own.end(), E) == Own.end(); });
    }
    for (const String& E : Common)
      if (std::find(Result.begin(), Result.end(), E) == Result.end()) Result.push_back(E);
  }
  // Locked only now, so no OpenCL query runs while the mutex is held. The filter works on the
  // joined list and hides platform and device extensions alike.
  std::lock_guard Guard(GHiddenMutex);
  std::erase_if(Result, [](const String& E) { return std::find(GHidden.begin(), GHidden.end(), E) != GHidden.end(); });
  return Result;
}

Ref<IOCLContext> TOCLPlatform::CreateContext() {
  std::vector<Ref<IOCLDevice>> Devices = GetDevices();
  // Check is given an error code and so raises here; a context therefore has at least one device.
  if (Devices.empty()) Check(CL_DEVICE_NOT_FOUND, "clCreateContext");
  // The context gets a reference to this platform and keeps it alive.
  return TOCLContext::Create(Ref<IOCLPlatform>(this), std::move(Devices));
}

Ref<IOCLBuffer> TOCLContext::CreateBuffer(TOCLMemFlags AFlags, size_t ABytes, void* AHostData) {
  return TOCLBuffer::Create(Ref<IOCLContext>(this), AFlags, ABytes, AHostData);
}

Ref<IOCLCommandQueue> TOCLContext::CreateCommandQueue(const Ref<IOCLDevice>& ADevice) {
  // An empty ADevice picks the context's first device, which exists because CreateContext refuses
  // an empty list. A device from outside the context makes clCreateCommandQueue fail, and the
  // constructor raises.
  return TOCLCommandQueue::Create(Ref<IOCLContext>(this), ADevice ? ADevice : FDevices.front());
}

Ref<IOCLProgram> TOCLContext::CreateProgram(const String& ASource, const String& AOptions) {
  return TOCLProgram::Create(Ref<IOCLContext>(this), ASource, AOptions);
}

Ref<IOCLKernel> TOCLProgram::CreateKernel(const String& AName) {
  return TOCLKernel::Create(Ref<IOCLProgram>(this), AName);
}

} // namespace

// Makes new wrappers at each call, so compare platforms by GetHandle and not by object.
std::vector<Ref<IOCLPlatform>> TOpenCL::GetPlatforms() {
  cl_uint Count = 0;
  // Without an installed implementation the loader answers "platform not
  // found" (-1001): that is an empty list.
  if (clGetPlatformIDs(0, nullptr, &Count) != CL_SUCCESS || Count == 0) return {};
  std::vector<cl_platform_id> Ids(Count);
  // Platforms were counted just before, so a failure at this point is a real error and raises.
  Check(clGetPlatformIDs(Count, Ids.data(), nullptr), "clGetPlatformIDs");
  std::vector<Ref<IOCLPlatform>> Result;
  for (cl_platform_id Id : Ids) Result.push_back(TOCLPlatform::Create(Id));
  return Result;
}

// Replaces the whole list instead of adding to it; an empty one hides nothing. It takes effect at
// the next GetExtensions call, and lists already handed out stay as they are.
void TOpenCL::SetHiddenExtensions(const std::vector<String>& ANames) {
  std::lock_guard Guard(GHiddenMutex);
  GHidden = ANames;
}

// Names come in the order of GetPlatforms, and the list is empty when there is no platform. A name
// query that fails raises, so no partial list is returned.
std::vector<String> TOpenCL::GetPlatformNames() {
  std::vector<String> Names;
  for (const Ref<IOCLPlatform>& p : GetPlatforms()) Names.push_back(p->GetName());
  return Names;
}

} // namespace Korvane
