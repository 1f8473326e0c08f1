/*
 * Keeps the state behind hosted controls: the enabled flag, the caption, and a string list whose
 * selected index is mirrored on an integer pin. An index changed in TJQItems runs the box's change
 * procedure, which puts it on StatePin; a value arriving on the pin goes into the items and then
 * raises the box's notification. The items guard their index with a lock separate from the box's.
 * Both ways of loading lines, the serialization reader and the classic stream, end in SetLines.
 */
#include "JQHostedControl.h"

#include "Korvane.Categories.FormixaBasic.h"
#include "Korvane.Filer.h"
#include "RZTypes.h"

namespace Korvane {

KV_CLASS_IMPL(TJQHostedControl)
KV_CLASS_IMPL(TJQHostedCaptionControl)
KV_CLASS_IMPL(TJQStrings)
KV_CLASS_IMPL(TJQItems)
KV_CLASS_IMPL(TJQSingleSelectItemsBox)

KV_PUBLISHED(TJQHostedControl) {
  Published.Unit("JQHostedControl")
      .Property("Enabled", &TJQHostedControl::Enabled, &TJQHostedControl::SetEnabled)
      .Default(true);
}
KV_PUBLISHED(TJQHostedCaptionControl) {
  Published.Unit("JQHostedControl")
      .Property("Caption", &TJQHostedCaptionControl::Caption, &TJQHostedCaptionControl::SetCaption)
      .Default(String());
}
KV_PUBLISHED(TJQItems) {
  Published.Unit("JQHostedControl")
      .Property("ItemIndex", &TJQItems::ItemIndex, &TJQItems::SetItemIndexs)
      .Default(int32_t(0));
}
KV_PUBLISHED(TJQSingleSelectItemsBox) {
  Published.Unit("JQHostedControl")
      .Property("StatePin", &TJQSingleSelectItemsBox::StatePin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("Items", &TJQSingleSelectItemsBox::Items, &TJQSingleSelectItemsBox::SetItems);
}

void TJQHostedControl::SetEnabled(bool AValue) { FLock->GetAccess()->Setter(FEnabled, AValue); }

TJQHostedCaptionControl::TJQHostedCaptionControl(TComponent* AOwner, const String& ACaption)
    : TJQHostedControl(AOwner), FCaption(ACaption) {}

void TJQHostedCaptionControl::SetCaption(const String& AValue) { FLock->GetAccess()->Setter(FCaption, AValue); }

// ---------------------------------------------------------------------------

std::vector<String> TJQStrings::Lines() const {
  // One hold covers the whole copy, so the count and the strings belong to the same state of the
  // list. A list without a guard is copied unlocked.
  const Ref<ILockSection> section = FGuard ? FGuard->ReadLock() : Ref<ILockSection>();
  std::vector<String> lines;
  lines.reserve(size_t(Count()));
  for (int32_t i = 0; i < Count(); ++i) lines.push_back(Strings(i));
  return lines;
}

void TJQStrings::SetLines(const std::vector<String>& ALines) {
  const Ref<ILockSection> section = FGuard ? FGuard->WriteLock() : Ref<ILockSection>();
  BeginUpdate();
  // ALines is a separate vector, so clearing the list cannot empty the source, even for
  // SetLines(Lines()).
  Clear();
  for (const String& line : ALines) Add(line);
  EndUpdate();
}

// The lines are read completely before SetLines starts, so a read that throws leaves the old list
// untouched and no guard is held while reading.
void TJQStrings::SerializationRead(IReader* AReader) { SetLines(ReadStringLines(AReader)); }

void TJQStrings::SerializationWrite(IWriter* AWriter, TSerializeOptions, IObjectArrayList*) {
  WriteStringLines(AWriter, Lines());
}

// The classic stream writes no lines of its own for a string list.
void TJQStrings::DefineProperties(TFiler* AFiler) {
  TStringList::DefineProperties(AFiler);
  // This one copy decides whether the property is stored and is also what the writer emits, so the
  // two agree even if the list changes in between. An empty list stores no property.
  const std::vector<String> stored = Lines();
  AFiler->DefineProperty(
      "Strings",
      [this](TReader* AReader) {
        // Collected up to the end of the list first; the current lines are replaced only when the
        // whole list was read.
        std::vector<String> lines;
        AReader->ReadListBegin();
        while (!AReader->EndOfList()) lines.push_back(AReader->ReadString());
        AReader->ReadListEnd();
        SetLines(lines);
      },
      [stored](TWriter* AWriter) {
        AWriter->WriteListBegin();
        for (const String& line : stored) AWriter->WriteString(line);
        AWriter->WriteListEnd();
      },
      !stored.empty());
}

TJQItems::TJQItems(const TProc<>& AOnChange) : FLock(TChangeNotifyLock::Create()), FOnChange(AOnChange) {}

void TJQItems::SetItemIndexs(int32_t AValue) {
  // The change procedure (the owner's send) runs once the lock is left: an
  // answer to it coming back on another thread sets the index too.
  if (FLock->GetAccess()->Setter(FItemIndex, AValue) && FOnChange) FOnChange();
}

void TJQItems::SerializationRead(IReader* AReader) {
  TJQStrings::SerializationRead(AReader);
  if (int64_t index = 0; AReader->ReadInteger("ItemIndex", index)) {
    // Checked in 64 bits before narrowing: 4294967296 would otherwise turn into index 0 in the
    // cast.
    if (index < INT32_MIN || index > INT32_MAX) throw EReadError("ItemIndex out of range");
    // Goes through the setter, so a loaded index that differs also runs the change procedure.
    SetItemIndexs(int32_t(index));
  }
}

void TJQItems::SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) {
  TJQStrings::SerializationWrite(AWriter, AOptions, ASelectedObjects);
  // Index 0 is left out unless the Defaults option is given; SerializationRead then keeps the
  // index it has.
  if (const int32_t index = ItemIndex(); index != 0 || AOptions.Contains(Defaults))
    AWriter->WriteInteger("ItemIndex", index);
}

// ---------------------------------------------------------------------------

TJQSingleSelectItemsBox::TJQSingleSelectItemsBox(TComponent* AOwner)
    : TJQHostedControl(AOwner), FItems([this] { FStatePin->SetValue(FItems->ItemIndex()); }) {
  Ref<ILockSection> hold = FLock->WriteLock();
  // The change procedure handed to FItems uses FStatePin, so no index may be set before this pin
  // exists.
  FStatePin = TRZIntegerStatePin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                         [this](TRZBasicPin*, const int32_t& AValue, bool) {
                                           // With index 0, an arriving 3 is stored and runs the
                                           // change procedure, which gives the pin 3 again; a
                                           // second 3 is no change and stops at the setter.
                                           FItems->SetItemIndexs(AValue);
                                           // A shown control follows the index (the items' own lock
                                           // notifies only the box).
                                           FLock->ChangeNotify();
                                         });
  FStatePin->SetName("StatePin");
}

void TJQSingleSelectItemsBox::SetItems(TJQItems* AValue) {
  if (AValue != FItems.Get()) FItems->Assign(AValue);
  // The pin gets the index as it stands after the assignment, even when the box was handed its own
  // items.
  FStatePin->SetValue(FItems->ItemIndex());
}

} // namespace Korvane
