// Trained-classifier files: LoadFromStream of each classifier class.
#include "FuzzTrainedFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  Korvane::Fuzz::FuzzTrainedFile(AData, ASize);
  return 0;
}
