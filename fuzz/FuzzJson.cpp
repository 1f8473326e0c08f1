// JSON documents: parsed, then read as a component tree (and its copy written
// back, which must not fail on what was read).
#include "FuzzClasses.h"
#include "Korvane.Json.h"

using namespace Korvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  Fuzz::RegisterFuzzClasses();
  Fuzz::ReadGuarded([&] {
    Ref<IJsonElement> doc = TJson::Parse(String(reinterpret_cast<const char*>(AData), ASize));
    if (doc->Kind() != jkObject) return;
    TComponent* root = TSerialize::Deserialize<TComponent>(TJson::CreateReader(doc.Get()).Get());
    try {
      TJsonSerialize::ToJson(root, {Children, ComponentName})->ToJson();
    } catch (...) {
      root->Free();
      throw;
    }
    root->Free();
  });
  return 0;
}
