// Pasted text: the text a paste reads is parsed as a document (text that
// begins with "{" and parses to an object), checked against the bounds, and
// read into a unit that already holds components of the same names; what
// was read must copy again.
#include <cstdlib>

#include "FuzzDiagram.h"
#include "RZEditorPersistence.h"
#include "RZEditorStorage.h"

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
  Fuzz::TFuzzUnit unit;
  unit.AddHost();
  unit.AddHost();
  String text(reinterpret_cast<const char*>(AData), ASize);
  Ref<IJsonElement> doc;
  String error;
  if (!TRZEJsonGraphPersistance::LoadFromText(text, doc, error)) return 0;
  if (!RZECheckDocumentBounds(doc.Get(), error)) return 0;
  Fuzz::ReadGuarded([&] { unit.Graph()->LoadFromJsonStorage(doc, dmDesign); });
  TRZEJsonGraphPersistance::SaveToText("Fuzz", unit.Graph()->GetJsonStorage().Get());
  return 0;
}
