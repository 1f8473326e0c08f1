/*
 * Keeps named texts in a plain vector that is searched from the front, and compares trees of
 * storage items built on it. A storage item creates its own value and child lists, and its
 * comparison runs from the cheap checks down to the values and then the children. Two free helpers
 * work on a component root's names and on a model's error callback.
 */
#include "RZEditorTypes.h"

#include <algorithm>

#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TRZEStorageValues)
KV_CLASS_IMPL(TRZEBasicStorageItem)

void TRZEStorageValues::Add(const String& AName, const String& AValue) {
  // Replacing in place keeps the pair's position and leaves each name in the list once, which
  // Equals relies on.
  for (auto& pair : FPairs)
    if (pair.first == AName) {
      pair.second = AValue;
      return;
    }
  FPairs.emplace_back(AName, AValue);
}

void TRZEStorageValues::Add(const String& AName, bool AValue) { Add(AName, String(AValue ? "TRUE" : "FALSE")); }

void TRZEStorageValues::Add(const String& AName, int32_t AValue) { Add(AName, IntToStr(AValue)); }

bool TRZEStorageValues::GetValue(const String& AName, String& AValue) {
  for (const auto& pair : FPairs)
    if (pair.first == AName) {
      AValue = pair.second;
      return true;
    }
  AValue.clear();
  return false;
}

bool TRZEStorageValues::ContainsKey(const String& AName) {
  return std::any_of(FPairs.begin(), FPairs.end(), [&](const auto& APair) { return APair.first == AName; });
}

bool TRZEStorageValues::Remove(const String& AName) {
  auto it = std::find_if(FPairs.begin(), FPairs.end(), [&](const auto& APair) { return APair.first == AName; });
  if (it == FPairs.end()) return false;
  FPairs.erase(it);
  return true;
}

bool TRZEStorageValues::Equals(const Ref<IRZEStorageValues>& AOther) {
  if (!AOther || AOther->GetCount() != GetCount()) return false;
  // With equal counts and unique names, looking up this side's pairs is enough: {A=1, B=2} equals
  // {B=2, A=1}, while {A=1, C=2} fails at B or C.
  for (const auto& pair : FPairs) {
    String value;
    if (!AOther->GetValue(pair.first, value) || value != pair.second) return false;
  }
  return true;
}

TRZEBasicStorageItem::TRZEBasicStorageItem(const String& AName)
    : FItems(TRZEStorageItemsList::Create()), FValues(TRZEStorageValues::Create()), FName(AName) {}

bool TRZEBasicStorageItem::IsEqual(const Ref<IRZEStorageItem>& AOther) {
  if (!AOther) return false;
  if (GetItemType() != AOther->GetItemType()) return false;
  if (GetName() != AOther->GetName()) return false;
  Ref<IRZEStorageValues> otherValues = AOther->GetValues();
  if (!otherValues || FValues->GetCount() != otherValues->GetCount()) return false;
  if (!FValues->Equals(otherValues)) return false;
  Ref<IRZEStorageItemsList> otherItems = AOther->GetItems();
  if (!otherItems || FItems->GetCount() != otherItems->GetCount()) return false;
  for (int32_t i = 0; i < FItems->GetCount(); ++i) {
    Ref<IRZEStorageItem> mine = FItems->GetItem(i);
    // A null child makes the items unequal, even when its counterpart is null too.
    if (!mine || !mine->IsEqual(otherItems->GetItem(i))) return false;
  }
  return true;
}

String GRZEGetUniqueName(TComponent* ARootComponent, const String& BaseName) {
  return ARootComponent ? ARootComponent->NextFreeName(BaseName) : BaseName + "1";
}

String GRZECollectReports(IRZEGraphModel* AModel, const TProc<>& AProc) {
  String report;
  // Declared after report, so the previous callback is back before the text that the temporary one
  // refers to goes away.
  struct TReset {
    IRZEGraphModel* Model;
    TProc<String> Previous;
    ~TReset() { Model->SetOnError(Previous); }
  } reset{AModel, AModel->GetOnError()};
  // Replaces the previous callback, which gets none of these messages meanwhile; "a" then "b"
  // gives "a\nb".
  AModel->SetOnError([&report](String AText) { report += (report.empty() ? "" : "\n") + AText; });
  AProc();
  return report;
}

} // namespace Korvane
