#include "Korvane.BasicDataTypes.h"

namespace Korvane {

KV_CLASS_IMPL(TWYData)

// The custom list is made with the first attached object: most data objects
// (every buffer copy sent along a wire) never carry one.
TWYData::TWYData() = default;

IArrayList<Ref<IWYData>>* TWYData::Custom() {
  if (!FCustom) FCustom = TArrayList<Ref<IWYData>>::Create();
  return FCustom.Get();
}

TWYData::TWYData(IWYData* AOther) : TWYData() { AssignData(AOther); }

TWYData* TWYData::MakeCopy() { throw EAbstractError(); }

Ref<IWYData> TWYData::MakeIntfCopy() {
  TWYData* copy = MakeCopy();
  return Ref<IWYData>(static_cast<IWYData*>(copy));
}

void TWYData::AssignData(IWYData* AOther) {
  // Clearing first would lose what is to be copied when the object assigns itself.
  if (AOther && AOther->GetInstance() == this) return;
  if (FCustom) FCustom->Clear();
  if (!AOther) return;
  const int32_t count = AOther->GetCustomCount();
  for (int32_t i = 0; i < count; ++i) {
    Ref<IWYData> item = AOther->GetCustom(i);
    TWYData* copy = item->MakeCopy();
    Custom()->Add(Ref<IWYData>(static_cast<IWYData*>(copy)));
  }
}

void TWYData::AddCustom(const Ref<IWYData>& AData) { Custom()->Add(AData); }

int32_t TWYData::GetCustomCount() { return FCustom ? FCustom->GetCount() : 0; }

Ref<IWYData> TWYData::GetCustom(int32_t AIndex) {
  if (FCustom) return FCustom->GetItem(AIndex);
  // Nothing attached: the list's own range error, from a list nobody changes.
  static const Ref<IArrayList<Ref<IWYData>>> Empty = TArrayList<Ref<IWYData>>::Create();
  return Empty->GetItem(AIndex);
}

void TWYData::SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) {
  AWriter->WriteArray("Custom", [&](IArrayWriter* AArray) {
    const int32_t count = GetCustomCount();
    for (int32_t i = 0; i < count; ++i) {
      Ref<IWYData> item = GetCustom(i);
      AArray->AddObject([&](IWriter* AItem) {
        TSerialize::Serialize(item->GetInstance(), AItem, ASelectedObjects, AOptions);
      });
    }
  });
}

void TWYData::SerializationRead(IReader* AReader) {
  AReader->ReadArray({"Custom"}, [&](IArrayReader* AArray) {
    if (FCustom) FCustom->Clear();
    while (AArray->HasMore()) {
      AArray->ReadObject([&](IReader* AItem) {
        // The stored class must be a data object before anything is made.
        TObject* read = TSerialize::Deserialize(AItem, ClassOf<TWYData>());
        if (auto* data = dynamic_cast<TWYData*>(read)) Custom()->Add(Ref<IWYData>(static_cast<IWYData*>(data)));
      });
    }
  });
}

} // namespace Korvane
