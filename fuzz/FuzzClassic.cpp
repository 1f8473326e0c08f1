// The classic component stream: read as a component tree, then written back.
#include "FuzzClasses.h"
#include "Korvane.Filer.h"

using namespace Korvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  Fuzz::RegisterFuzzClasses();
  TBytesStream* stream = TBytesStream::Create(TBytes(AData, AData + ASize));
  TReader* reader = TReader::Create(stream);
  Fuzz::ReadGuarded([&] {
    TComponent* root = reader->ReadRootComponent(nullptr);
    TBytesStream* out = TBytesStream::Create();
    TWriter* writer = TWriter::Create(out);
    // The pointers are raw, so on a failed write all three are freed here before the error goes on
    // to ReadGuarded.
    try {
      writer->WriteRootComponent(root);
    } catch (...) {
      writer->Free();
      out->Free();
      root->Free();
      throw;
    }
    writer->Free();
    out->Free();
    root->Free();
  });
  // Reached after a rejected input too, because ReadGuarded swallows the error; the reader goes
  // before its stream.
  reader->Free();
  stream->Free();
  return 0;
}
