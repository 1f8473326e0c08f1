// The runtime's OpenCL wrapper over the system's OpenCL ICD loader:
// platforms, devices, contexts, buffers with host data, command queues with
// blocking reads and writes, programs, and kernels whose arguments are set by
// name. Every object is counted and keeps what it was made from alive (a
// buffer its context, a kernel its program), so callers hold only what they
// use. OpenCL failures raise EOCLException naming the call and the error; a
// command that fails in its run raises from the queue's next Finish or
// blocking read or write (its status as the error code).
#pragma once

#include "System.h"

#include <vector>

namespace Korvane {

class EOCLException : public Exception {
public:
  EOCLException(const String& AMessage, int32_t AErrorCode) : Exception(AMessage), FErrorCode(AErrorCode) {}
  int32_t ErrorCode() const noexcept { return FErrorCode; }

private:
  int32_t FErrorCode;
};

// The six memory flags; bit i of the set is flag i, and also bit i of the
// OpenCL flags (read-write, write-only, read-only, use, allocate and copy the
// host memory).
enum TOCLMemFlag : uint8_t {
  omfReadWrite,
  omfWriteOnly,
  omfReadOnly,
  omfUseHostPtr,
  omfAllocHostPtr,
  omfCopyHostPtr
};
using TOCLMemFlags = TSet<TOCLMemFlag, 6>;

enum TOCLDeviceType : uint8_t { odtOther, odtCPU, odtGPU, odtAccelerator };

struct IOCLContext;
struct IOCLPlatform;

struct IOCLDevice : IInterface {
  KV_GUID(IOCLDevice, "{A224BC8E-2EC8-4DCD-A013-E91E7DF4D8BC}")
  virtual String GetName() = 0;
  virtual TOCLDeviceType GetDeviceType() = 0;
  virtual uint32_t GetMaxComputeUnits() = 0;
  virtual uint64_t GetGlobalMemSize() = 0;
  virtual void* GetHandle() = 0; // cl_device_id
};

struct IOCLPlatform : IInterface {
  KV_GUID(IOCLPlatform, "{EB53CA36-275A-4CFF-8F1A-A3C5FAE51E39}")
  virtual String GetName() = 0;
  virtual String GetVendor() = 0;
  virtual String GetVersion() = 0;
  // The extensions of the platform: those it names itself and those every
  // one of its devices names (PoCL, for one, names cl_khr_fp64 only on its
  // device), less any hidden by TOpenCL::SetHiddenExtensions.
  virtual std::vector<String> GetExtensions() = 0;
  virtual std::vector<Ref<IOCLDevice>> GetDevices() = 0;
  // A context over all devices of the platform.
  virtual Ref<IOCLContext> CreateContext() = 0;
  virtual void* GetHandle() = 0; // cl_platform_id
};

struct IOCLBuffer : IInterface {
  KV_GUID(IOCLBuffer, "{6BEE67F7-4ED9-4959-AA3E-B3841F93302B}")
  virtual size_t GetSize() = 0;
  virtual TOCLMemFlags GetFlags() = 0;
  virtual Ref<IOCLContext> GetContext() = 0;
  virtual void* GetHandle() = 0; // cl_mem
};

struct IOCLKernel : IInterface {
  KV_GUID(IOCLKernel, "{DC4E442D-78A2-4CEF-B81D-6720EE39ACC9}")
  virtual String GetName() = 0;
  virtual uint32_t GetArgCount() = 0;
  // The position of the named argument; EOCLException when there is none.
  virtual uint32_t GetArgIndex(const String& AName) = 0;
  virtual bool HasArg(const String& AName) = 0;
  // A buffer argument, global or constant (the kernel keeps the buffer until
  // the argument changes); any other argument raises CL_INVALID_ARG_VALUE.
  virtual void SetArg(const String& AName, const Ref<IOCLBuffer>& ABuffer) = 0;
  // A value argument of ASize bytes; with AValue nullptr, local memory of
  // ASize bytes (or no buffer, for a buffer argument). A value for a buffer
  // argument raises CL_INVALID_ARG_VALUE.
  virtual void SetArg(const String& AName, const void* AValue, size_t ASize) = 0;
  template <class T>
    requires std::is_trivially_copyable_v<T>
  void SetValue(const String& AName, const T& AValue) {
    SetArg(AName, &AValue, sizeof(T));
  }
  virtual void* GetHandle() = 0; // cl_kernel
};

struct IOCLProgram : IInterface {
  KV_GUID(IOCLProgram, "{C28D5163-8F3C-464D-9FB1-E8EA210F2428}")
  // The build log of the context's devices.
  virtual String GetBuildLog() = 0;
  virtual Ref<IOCLKernel> CreateKernel(const String& AName) = 0;
  virtual void* GetHandle() = 0; // cl_program
};

struct IOCLCommandQueue : IInterface {
  KV_GUID(IOCLCommandQueue, "{C9E17F1B-D13A-4562-B287-671BC844B410}")
  // Reads ASize bytes from AOffset of the buffer into ADest; blocking waits
  // until the bytes are there.
  virtual void ReadBuffer(const Ref<IOCLBuffer>& ABuffer, bool ABlocking, size_t AOffset, size_t ASize,
                          void* ADest) = 0;
  virtual void WriteBuffer(const Ref<IOCLBuffer>& ABuffer, bool ABlocking, size_t AOffset, size_t ASize,
                           const void* ASource) = 0;
  // Runs the kernel over the global sizes (1 to 3 dimensions); empty local
  // sizes let the implementation choose. A kernel whose local memory (with
  // its local arguments) exceeds the queue's device's raises
  // CL_OUT_OF_RESOURCES here, and nothing runs.
  virtual void EnqueueKernel(const Ref<IOCLKernel>& AKernel, const std::vector<size_t>& AGlobalSize,
                             const std::vector<size_t>& ALocalSize = {}) = 0;
  // Waits for every command enqueued. A command that failed in its run since
  // the last Finish or blocking read or write raises here (once), as it does
  // from a blocking read or write, naming its enqueue call.
  virtual void Finish() = 0;
  virtual void* GetHandle() = 0; // cl_command_queue
};

struct IOCLContext : IInterface {
  KV_GUID(IOCLContext, "{4B4BBC6D-ECD2-4E74-8B09-DB26B6F267B1}")
  // A buffer of ABytes bytes. Host data given without omfUseHostPtr is copied
  // into the new buffer (as with omfCopyHostPtr); omfUseHostPtr and
  // omfCopyHostPtr without host data raise.
  virtual Ref<IOCLBuffer> CreateBuffer(TOCLMemFlags AFlags, size_t ABytes, void* AHostData = nullptr) = 0;
  // A queue on the given device of the context (the first when empty),
  // without properties.
  virtual Ref<IOCLCommandQueue> CreateCommandQueue(const Ref<IOCLDevice>& ADevice = nullptr) = 0;
  // The program of the source, built for every device of the context with
  // AOptions; a failed build raises with the build log in the message.
  virtual Ref<IOCLProgram> CreateProgram(const String& ASource, const String& AOptions = "") = 0;
  virtual std::vector<Ref<IOCLDevice>> GetDevices() = 0;
  virtual Ref<IOCLPlatform> GetPlatform() = 0;
  virtual void* GetHandle() = 0; // cl_context
};

class TOpenCL {
public:
  // Every platform the ICD loader knows; none (not an error) when no
  // implementation is installed.
  static std::vector<Ref<IOCLPlatform>> GetPlatforms();
  // The names of all platforms, in the order of GetPlatforms.
  static std::vector<String> GetPlatformNames();
  // A test hook: the named extensions are left out of every platform's
  // GetExtensions (so single precision can be tried on a double device).
  // Empty restores the real lists.
  static void SetHiddenExtensions(const std::vector<String>& ANames);
};

} // namespace Korvane
