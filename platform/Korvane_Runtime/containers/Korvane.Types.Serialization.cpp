// Streaming of persistent collections: the classic stream's "Items" and the
// documents' "*" array.
#include "Korvane.Filer.h"
#include "Korvane.Types.h"

namespace Korvane {

namespace {

// True while the component owning APersistent is written by the classic stream.
bool OwnerBeingStreamed(TPersistent* APersistent) {
  // The nearest component up the owner chain decides: the search ends there, even if a component
  // further out is being written. Without an owning component the answer is false.
  for (TPersistent* p = APersistent->GetOwner(); p; p = p->GetOwner())
    if (auto* c = dynamic_cast<TComponent*>(p)) return c->ComponentState().Contains(csWriting);
  return false;
}

// The registered class AName, admitted by ACollection; raises naming AWhere.
TClass ItemClass(TPersistentCollection* ACollection, const String& AName, const String& AWhere) {
  // The name comes from the stored data, so both checks run before an item is made from it: the
  // class has to be registered, and this collection has to admit it.
  TClass cls = GetClass(AName);
  if (!cls) throw EClassNotFound(Format("Class %s not found (%s)", {AName, AWhere}));
  if (!ACollection->CanAdd(cls))
    throw EReadError(Format("Class %s at %s is not admitted by %s", {AName, AWhere, ACollection->ClassName()}));
  return cls;
}

// A fixed collection keeps its items when read: stored elements fill them by position, where other
// collections are cleared and rebuilt.
bool IsFixed(TPersistentCollection* ACollection) {
  return HasClassAttribute(ACollection->ClassType(), ClassOf<FixedCollectionAttribute>(), true);
}
// Matters only for a fixed collection: stored elements beyond the items it already holds are then
// added as new items.
bool MayExpand(TPersistentCollection* ACollection) {
  return HasClassAttribute(ACollection->ClassType(), ClassOf<AllowCollectionExpantionAttribute>(), true);
}

// The item of a fixed collection that a stored element of class AName is read into.
void CheckFixedItem(TPersistent* AItem, const String& AName, const String& AWhere) {
  TClass stored = GetClass(AName);
  // A stored ancestor class is accepted too: an element saved as the base class may fill an item
  // of a derived class, but not the reverse. For an unregistered name only the name comparison
  // counts.
  if (!SameText(AItem->ClassName(), AName) && !(stored && AItem->InheritsFrom(stored)))
    throw EReadError(Format("Class %s at %s does not match %s", {AName, AWhere, AItem->ClassName()}));
}

// Skips one stored item (a list of named values).
void SkipItem(TReader* AReader) {
  // The class entry "_" is a name and value like the others, so it is skipped without a class
  // lookup; an unknown class in a skipped item raises nothing.
  AReader->ReadListBegin();
  while (!AReader->EndOfList()) {
    AReader->ReadStr();
    AReader->SkipValue();
  }
  AReader->ReadListEnd();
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
  // The items' properties are written with an empty path, not under the path of the collection's
  // owner; the saved path is put back on success and on failure.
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
  if (IsFixed(this)) {
    // With 3 items and 5 stored elements this fills the 3 and leaves 2 to the code below; with 2
    // stored elements the third item keeps its values.
    for (int32_t i = 0; i < GetCount() && !AReader->EndOfList(); ++i) {
      AReader->ReadListBegin();
      int64_t at = AReader->Offset();
      if (AReader->ReadStr() != "_") throw EReadError(Format("Item class expected at offset %d", {at}));
      CheckFixedItem(GetItem(i), AReader->ReadIdent(), "offset " + IntToStr(at));
      AReader->ReadProperties(GetItem(i));
      AReader->ReadListEnd();
    }
    // The surplus has to be consumed, or the loop below would add it as new items.
    if (!MayExpand(this))
      while (!AReader->EndOfList()) SkipItem(AReader);
  } else {
    Clear();
  }
  while (!AReader->EndOfList()) {
    AReader->ReadListBegin();
    int64_t at = AReader->Offset();
    if (AReader->ReadStr() != "_") throw EReadError(Format("Item class expected at offset %d", {at}));
    TClass cls = ItemClass(this, AReader->ReadIdent(), "offset " + IntToStr(at));
    TItem item = NewItem(cls);
    // The item's end marker is read inside the callback as well, so an item joins the collection
    // only after its whole list was read, and a failure at either step frees it.
    AddRead(item, [&] {
      AReader->ReadProperties(item);
      AReader->ReadListEnd();
    });
  }
  AReader->ReadListEnd();
}

void TPersistentCollection::SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions,
                                               IObjectArrayList* ASelectedObjects) {
  // The classic stream already stores the items through "Items"; writing the array too would store
  // them twice.
  if (OwnerBeingStreamed(this)) return;
  // An empty collection is written only when defaults are asked for, then as an empty array, which
  // clears a collection that is not fixed on reading.
  if (GetCount() == 0 && !AOptions.Contains(Defaults)) return;
  AWriter->WriteArray("*", [&](IArrayWriter* A) {
    for (int32_t i = 0; i < GetCount(); ++i)
      A->AddObject([&](IWriter* W) { TSerialize::Serialize(GetItem(i), W, ASelectedObjects, AOptions); });
  });
}

void TPersistentCollection::SerializationRead(IReader* AReader) {
  AReader->ReadArray({"*", "Items"}, [&](IArrayReader* A) {
    if (IsFixed(this)) {
      for (int32_t i = 0; i < GetCount() && A->HasMore(); ++i)
        A->ReadObject([&](IReader* R) {
          TItem item = GetItem(i);
          CheckFixedItem(item, R->ReadClassName(), R->Path());
          TSerialize::Deserialize(R, item->ClassType(), item);
        });
      if (!MayExpand(this)) return;
    } else {
      Clear();
    }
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
