// Pasted text: the text of the private clipboard format handed to the paste
// (bounds, envelope and items checked, then appended under new names where
// the names are taken, beside the drawing) into a unit that already holds the
// seed diagram; the pasted boxes are selected and must copy again, and the
// whole diagram must still write.
#include <cstdlib>

#include "FuzzDiagram.h"

using namespace Korvane;

// With KV_FUZZ_WRITE_SEEDS set, writes the seed diagrams into that folder and ends.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("KV_FUZZ_WRITE_SEEDS")) {
    Fuzz::WriteDiagramSeeds(dir, true);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  Fuzz::PasteDiagramText(AData, ASize);
  return 0;
}
