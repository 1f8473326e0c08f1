// Streaming of persistent collections: the classic stream's "Items" and the
// documents' "*" array.
#include "Korvane.Filer.h"
#include "Korvane.Types.h"

namespace Korvane {

namespace {

// True while the component owning APersistent is written by the classic stream.
bool OwnerBeingStreamed(TPersistent* APersistent) {
  for (TPersistent* p = APersistent->GetOwner(); p; p = p->GetOwner())
    if (auto* c = dynamic_cast<TComponent*>(p)) return c->ComponentState().Contains(csWriting);
  return false;
}

// The registered class AName, admitted by ACollection; raises naming AWhere.
TClass ItemClass(TPersistentCollection* ACollection, const String& AName, const String& AWhere) {
  TClass cls = GetClass(AName);
  if (!cls) throw EClassNotFound(Format("Class %s not found (%s)", {AName, AWhere}));
  if (!ACollection->CanAdd(cls))
    throw EReadError(Format("Class %s at %s is not admitted by %s", {AName, AWhere, ACollection->ClassName()}));
  return cls;
}

} // namespace

void TPersistentCollection::DefineProperties(TFiler* AFiler) {
  inherited::DefineProperties(AFiler);
  AFiler->DefineProperty(
      "Items", [this](TReader* R) { ReadData(R); }, [this](TWriter* W) { WriteData(W); }, GetCount() != 0);
}

void TPersistentCollection::WriteData(TWriter* AWriter) {
  AWriter->WriteCollection();
  String saved = AWriter->PropPath();
  AWriter->SetPropPath("");
  try {
    for (int32_t i = 0; i < GetCount(); ++i) {
      AWriter->WriteListBegin();
      AWriter->WritePropName("_");
      AWriter->WriteIdent(GetItem(i)->ClassName());
      AWriter->WriteProperties(GetItem(i));
      AWriter->WriteListEnd();
    }
  } catch (...) {
    AWriter->SetPropPath(saved);
    throw;
  }
  AWriter->SetPropPath(saved);
  AWriter->WriteListEnd();
}

void TPersistentCollection::ReadData(TReader* AReader) {
  if (AReader->ReadValue() != vaCollection) throw EReadError(Format("Collection expected at offset %d", {AReader->Offset() - 1}));
  Clear();
  while (!AReader->EndOfList()) {
    AReader->ReadListBegin();
    int64_t at = AReader->Offset();
    if (AReader->ReadStr() != "_") throw EReadError(Format("Item class expected at offset %d", {at}));
    TClass cls = ItemClass(this, AReader->ReadIdent(), "offset " + IntToStr(at));
    TItem item = NewItem(cls);
    AddRead(item, [&] {
      AReader->ReadProperties(item);
      AReader->ReadListEnd();
    });
  }
  AReader->ReadListEnd();
}

void TPersistentCollection::SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions,
                                               IObjectArrayList* ASelectedObjects) {
  if (OwnerBeingStreamed(this)) return;
  if (GetCount() == 0 && !AOptions.Contains(Defaults)) return;
  AWriter->WriteArray("*", [&](IArrayWriter* A) {
    for (int32_t i = 0; i < GetCount(); ++i)
      A->AddObject([&](IWriter* W) { TSerialize::Serialize(GetItem(i), W, ASelectedObjects, AOptions); });
  });
}

void TPersistentCollection::SerializationRead(IReader* AReader) {
  AReader->ReadArray({"*", "Items"}, [&](IArrayReader* A) {
    Clear();
    while (A->HasMore()) {
      A->ReadObject([&](IReader* R) {
        TClass cls = ItemClass(this, R->ReadClassName(), R->Path());
        TItem item = NewItem(cls);
        AddRead(item, [&] { TSerialize::Deserialize(R, cls, item); });
      });
    }
  });
}

} // namespace Korvane
