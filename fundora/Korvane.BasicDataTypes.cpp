/*
 * Keeps a list of custom data items that goes along when a data object is assigned or serialized.
 * Assignment fills the list with copies from each item's MakeCopy, while AddCustom stores the very
 * reference it is given. Writing and reading share the array name Custom, and reading replaces the
 * current items.
 */
#include "Korvane.BasicDataTypes.h"

namespace Korvane {

KV_CLASS_IMPL(TWYData)

TWYData::TWYData() : FCustom(TArrayList<Ref<IWYData>>::Create()) {}

TWYData::TWYData(IWYData* AOther) : TWYData() { AssignData(AOther); }

// Descendants must override this: MakeIntfCopy relies on it, and AssignData throws midway, with
// the old items already cleared, at an item that lacks an override.
TWYData* TWYData::MakeCopy() { throw EAbstractError(); }

Ref<IWYData> TWYData::MakeIntfCopy() {
  TWYData* copy = MakeCopy();
  return Ref<IWYData>(static_cast<IWYData*>(copy));
}

void TWYData::AssignData(IWYData* AOther) {
  // Clearing first would lose what is to be copied when the object assigns itself.
  if (AOther && AOther->GetInstance() == this) return;
  FCustom->Clear();
  // A null source thus leaves the list empty.
  if (!AOther) return;
  const int32_t count = AOther->GetCustomCount();
  for (int32_t i = 0; i < count; ++i) {
    Ref<IWYData> item = AOther->GetCustom(i);
    TWYData* copy = item->MakeCopy();
    FCustom->Add(Ref<IWYData>(static_cast<IWYData*>(copy)));
  }
}

void TWYData::AddCustom(const Ref<IWYData>& AData) { FCustom->Add(AData); }

int32_t TWYData::GetCustomCount() { return FCustom->GetCount(); }

Ref<IWYData> TWYData::GetCustom(int32_t AIndex) { return FCustom->GetItem(AIndex); }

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
    FCustom->Clear();
    while (AArray->HasMore()) {
      AArray->ReadObject([&](IReader* AItem) {
        // The stored class must be a data object before anything is made.
        TObject* read = TSerialize::Deserialize(AItem, ClassOf<TWYData>());
        // A null or an object of another class fails the cast and is skipped.
        if (auto* data = dynamic_cast<TWYData*>(read)) FCustom->Add(Ref<IWYData>(static_cast<IWYData*>(data)));
      });
    }
  });
}

} // namespace Korvane
