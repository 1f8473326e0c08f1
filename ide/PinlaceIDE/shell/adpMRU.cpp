#include "adpMRU.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.Win.Registry.h"

namespace Korvane {

KV_CLASS_IMPL(TMRUMenuItem)
KV_CLASS_IMPL(TadpMRU)

namespace {

const String MRUValuePrefix = "MRU";

// Whether AName is "MRU" followed by a decimal number (any letter case).
bool IsMRUValueName(const String& AName) {
  if (AName.size() <= MRUValuePrefix.size()) return false;
  if (UpperCase(AName.substr(0, MRUValuePrefix.size())) != MRUValuePrefix) return false;
  for (size_t i = MRUValuePrefix.size(); i < AName.size(); ++i)
    if (AName[i] < '0' || AName[i] > '9') return false;
  return true;
}

} // namespace

TadpMRU::TadpMRU(TComponent* AOwner) : TComponent(AOwner), FItems(TStringList::Create()) {
  FItems->SetCaseSensitive(false);
  FItems->SetOnChange(TNotifyEvent(this, &TadpMRU::ItemsChange));
}

TadpMRU::~TadpMRU() {
  if (!ComponentState().Contains(csDesigning)) SaveToRegistry();
  FItems->SetOnChange(nullptr);
  if (FParentMenuItem) {
    ClearMenuItem(FParentMenuItem);
    FParentMenuItem->RemoveFreeNotification(this);
  }
  FreeAndNil(FItems);
}

void TadpMRU::AddItem(const String& AFileName) {
  if (AFileName.empty()) return;
  FItems->BeginUpdate();
  const int32_t at = FItems->IndexOf(AFileName);
  if (at >= 0) FItems->Delete(at);
  FItems->Insert(0, AFileName);
  while (uint32_t(FItems->Count()) > FMaxItems) FItems->Delete(int32_t(FMaxItems));
  FItems->EndUpdate();
}

bool TadpMRU::RemoveItem(const String& AFileName) {
  const int32_t at = FItems->IndexOf(AFileName);
  if (at < 0) return false;
  FItems->Delete(at);
  return true;
}

void TadpMRU::SetMaxItems(uint32_t AValue) {
  if (AValue == FMaxItems) return;
  if (AValue == 0)
    FMaxItems = 1;
  else if (AValue > uint32_t(INT32_MAX))
    FMaxItems = uint32_t(INT32_MAX) - 1;
  else
    FMaxItems = AValue;
  FItems->BeginUpdate();
  while (uint32_t(FItems->Count()) > FMaxItems) FItems->Delete(FItems->Count() - 1);
  FItems->EndUpdate();
}

void TadpMRU::SetShowFullPath(bool AValue) {
  if (AValue == FShowFullPath) return;
  FShowFullPath = AValue;
  PopulateMenuItem(FParentMenuItem);
}

void TadpMRU::SetRegistryPath(const String& AValue) {
  if (AValue == FRegistryPath) return;
  FRegistryPath = AValue;
  LoadFromRegistry();
}

void TadpMRU::SetParentMenuItem(TMenuItem* AValue) {
  if (AValue == FParentMenuItem) return;
  if (FParentMenuItem) {
    ClearMenuItem(FParentMenuItem);
    FParentMenuItem->RemoveFreeNotification(this);
  }
  FParentMenuItem = AValue;
  if (FParentMenuItem) FParentMenuItem->FreeNotification(this);
  PopulateMenuItem(FParentMenuItem);
}

void TadpMRU::SetCurrentFile(const String& AValue) {
  if (AValue == FCurrentFile) return;
  FCurrentFile = AValue;
  PopulateMenuItem(FParentMenuItem);
}

void TadpMRU::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == FParentMenuItem) FParentMenuItem = nullptr;
}

void TadpMRU::ItemsChange(TObject*) { PopulateMenuItem(FParentMenuItem); }

void TadpMRU::ClearMenuItem(TMenuItem* AMenuItem) {
  for (int32_t i = AMenuItem->Count() - 1; i >= 0; --i)
    if (AMenuItem->Items(i)->InheritsFrom(TMRUMenuItem::ClassInfo())) AMenuItem->Delete(i);
}

void TadpMRU::PopulateMenuItem(TMenuItem* AMenuItem) {
  if (!AMenuItem) return;
  ClearMenuItem(AMenuItem);
  const String current = UpperCase(FCurrentFile);
  for (int32_t i = 0; i < FItems->Count(); ++i) {
    const String entry = FItems->Strings(i);
    if (UpperCase(entry) == current) continue;
    const String name = FShowFullPath ? entry : ExtractFileName(entry);
    auto* item = TMRUMenuItem::Create(this);
    item->SetCaption(IntToHex(uint64_t(i), 1) + " " + StringReplace(name, "&", "&&", {rfReplaceAll}));
    item->SetTag(i);
    item->OnClick = TNotifyEvent(this, &TadpMRU::DoClick);
    AMenuItem->Add(item);
  }
}

void TadpMRU::DoClick(TObject* ASender) {
  auto* item = dynamic_cast<TMRUMenuItem*>(ASender);
  if (!OnClick || !item) return;
  const int64_t index = item->Tag();
  if (index >= 0 && index < FItems->Count()) OnClick(this, FItems->Strings(int32_t(index)));
}

void TadpMRU::LoadFromRegistry() {
  if (FRegistryPath.empty()) return;
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(FRegistryPath)) return;
  // The whole key in one read: another IDE saving its list meanwhile gives
  // its old list or its new one, never entries of both.
  const std::vector<std::pair<String, String>> stored = reg.ReadStrings();
  reg.CloseKey();
  // The entries numbered 1 to MaxItems, in their order. A value of another
  // kind (a number) is no text read; a number written otherwise ("MRU01")
  // is no entry.
  std::vector<std::pair<uint32_t, String>> entries;
  for (const auto& [name, file] : stored) {
    if (!IsMRUValueName(name) || name.size() - MRUValuePrefix.size() > 10) continue;
    const uint64_t n = std::stoull(name.substr(MRUValuePrefix.size()));
    if (n < 1 || n > FMaxItems || !SameText(name, MRUValuePrefix + IntToStr(int64_t(n)))) continue;
    entries.emplace_back(uint32_t(n), file);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& A, const auto& B) { return A.first < B.first; });
  FItems->BeginUpdate();
  FItems->Clear();
  // An empty text names no file, and a file listed again (ignoring case, as
  // AddItem) is shown once, where it came first.
  for (const auto& [n, file] : entries)
    if (!file.empty() && FItems->IndexOf(file) < 0) FItems->Add(file);
  FItems->EndUpdate();
}

void TadpMRU::SaveToRegistry() {
  if (FRegistryPath.empty()) return;
  TRegistry reg;
  try {
    if (!reg.OpenKey(FRegistryPath, true)) return;
    std::vector<std::pair<String, String>> entries;
    for (int32_t i = 0; i < FItems->Count(); ++i)
      entries.emplace_back(MRUValuePrefix + IntToStr(int64_t(i) + 1), FItems->Strings(i));
    // One change of the settings file: a write that fails part way (a full
    // disk, a crash) leaves the stored list whole, never some entries gone
    // or the old and the new mixed.
    reg.ReplaceStrings(IsMRUValueName, entries);
  } catch (const Exception&) {
    // A store that cannot be written (its errors, a failed write of the
    // file: a full disk) keeps what it held; this runs at destruction.
  }
  reg.CloseKey();
}

} // namespace Korvane
