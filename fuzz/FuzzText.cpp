// The text form of the component stream: converted, then read as a component tree.
#include "FuzzClasses.h"
#include "Korvane.Filer.h"

using namespace Korvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  Fuzz::RegisterFuzzClasses();
  TBytesStream* stream = TBytesStream::Create();
  Fuzz::ReadGuarded([&] {
    ObjectTextToBinary(String(reinterpret_cast<const char*>(AData), ASize), stream);
    stream->SetPosition(0);
    TReader* reader = TReader::Create(stream);
    try {
      reader->ReadRootComponent(nullptr)->Free();
    } catch (...) {
      reader->Free();
      throw;
    }
    reader->Free();
  });
  stream->Free();
  return 0;
}
