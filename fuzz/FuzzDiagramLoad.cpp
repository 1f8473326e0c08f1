// Diagram files: the bytes are a file handed to Load (size, encoding,
// envelope and bounds checks, then the graph's reading of every item); what
// was loaded, fully or in part, must save again.
#include <unistd.h>

#include <cstdlib>

#include "FuzzDiagram.h"

using namespace Korvane;

namespace {

// One file per fuzzing process, in the fast temporary folder when there is one.
const String& InputFile() {
  static const String name = [] {
    const char* dir = std::getenv("TMPDIR");
    String folder = ::access("/dev/shm", W_OK) == 0 ? String("/dev/shm") : String(dir && *dir ? dir : "/tmp");
    return folder + "/kv_fuzz_diagram_load_" + IntToStr(static_cast<int64_t>(::getpid())) + ".rzx";
  }();
  return name;
}

// Removes the process's file when the fuzzer ends normally.
struct TInputFileRemover {
  ~TInputFileRemover() { ::unlink(InputFile().c_str()); }
} gRemover;

} // namespace

// With KV_FUZZ_WRITE_SEEDS set, writes the seed diagrams into that folder and ends.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("KV_FUZZ_WRITE_SEEDS")) {
    Fuzz::WriteDiagramSeeds(dir, false);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  Fuzz::LoadDiagramFile(AData, ASize, InputFile());
  return 0;
}
