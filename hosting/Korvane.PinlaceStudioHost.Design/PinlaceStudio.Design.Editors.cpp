/*
 * Reads which channels a diagram file calls for and brings a host component's channel collection
 * in line with them at design time. A parse model stands in for a real graph model behind the
 * ordinary file reader: instead of creating components it gathers pairs of channel class and
 * component name in stored order. Those pairs are then compared with the host's channels, and the
 * user is asked before existing channels are changed. The work starts either from a changed
 * FileName property or from a menu item, and the designer is told only when a host has changed.
 */
#include "PinlaceStudio.Design.Editors.h"

#include <algorithm>
#include <memory>

#include "Korvane.PropertyAttributes.h"
#include "PinlaceStudioChannelsRefreshFormUnit.h"
#include "RZEditorPersistence.h"
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TRZEParseGraphModel)
KV_CLASS_IMPL(TPinlaceStudioFileNameEdit)
KV_CLASS_IMPL(TPinlaceStudioComponentEditor)

// ---------------------------------------------------------------------------
// The parse model

void TRZEParseGraphModel::Collect(const String& AClassName, const String& AComponentName) {
  // A component class without an associated channel class is passed over silently. The pair holds
  // the channel's class, not the diagram component's.
  TPinlaceStudioChannelClass channel = nullptr;
  if (GetPinlaceChannelAssociation(AClassName, channel)) FComponents.push_back({channel, AComponentName});
}

// The mode has no effect since nothing is created. A missing or non-object document raises, while
// items that are not components are just skipped.
void TRZEParseGraphModel::LoadFromJsonStorage(const Ref<IJsonElement>& AStorage, TDesignMode) {
  if (!AStorage || AStorage->Kind() != jkObject) throw EReadError("A diagram document must be a JSON object");
  Ref<IReader> reader = TJson::CreateReader(AStorage.Get());
  reader->ReadArray({"Units"}, [&](IArrayReader* AUnits) {
    while (AUnits->HasMore())
      AUnits->ReadObject([&](IReader* AUnit) {
        AUnit->ReadArray({"Items", "*"}, [&](IArrayReader* AItems) {
          while (AItems->HasMore())
            AItems->ReadObject([&](IReader* AItem) {
              String type, name;
              // This return leaves only the callback for the current item, and the loop goes on
              // with the next one.
              if (!AItem->ReadString("Type", type) || type != "Component") return;
              AItem->ReadString("Name", name);
              // The class is the member's name, not a value: {"TFoo":{...}} collects TFoo under
              // the item's name.
              AItem->ReadObject("Instance", [&](IReader* AInstance) {
                for (const String& className : AInstance->MemberNames()) Collect(className, name);
              });
            });
        });
      });
  });
}

void TRZEParseGraphModel::LoadFromStorage(const Ref<IRZEStorageItem>& ARoot, TDesignMode) {
  // Without a root there is no list, and the loop condition then ends the loop before its first
  // pass.
  Ref<IRZEStorageItemsList> items = ARoot ? ARoot->GetItems() : nullptr;
  for (int32_t i = 0; items && i < items->GetCount(); ++i) {
    Ref<IRZEStorageItem> item = items->GetItem(i);
    if (item->GetItemType() != "COMPONENT") continue;
    String text;
    if (!item->GetValues()->GetValue("INSTANCE", text) || text.empty()) continue;
    // The first line: "object Name: TClassName".
    const String first = text.substr(0, text.find_first_of("\r\n"));
    const size_t colon = first.find(':');
    if (colon == String::npos) continue;
    // Anything from a second colon on is cut off: "object A: TFoo: 2" gives TFoo. The component's
    // name comes from the item, not from this line.
    const size_t next = first.find(':', colon + 1);
    Collect(Trim(first.substr(colon + 1, next == String::npos ? String::npos : next - colon - 1)), item->GetName());
  }
}

void TRZEParseGraphModel::ReportError(const String& AMessage) {
  // Errors are counted even when no callback is set.
  ++FErrorCount;
  if (FOnError) FOnError(AMessage);
}

bool PinlaceStudioReadChannels(const String& AFileName, TPinlaceStudioChannelPairs& APairs) {
  Ref<TRZEParseGraphModel> model(TRZEParseGraphModel::Create());
  Ref<IRZEGraphPersistance> reader(
      TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(static_cast<IRZEGraphModel*>(model.Get()))));
  // A failed load leaves APairs as the caller passed it. True with an empty list means a readable
  // diagram that has no channels.
  if (!reader->Load(AFileName, dmDesign, nullptr)) return false;
  APairs = model->GetComponents();
  return true;
}

// ---------------------------------------------------------------------------
// Channels against pairs

namespace {

bool Matches(TPinlaceStudioChannel* AChannel, const TPinlaceStudioChannelPair& APair) {
  // The class must be exactly the same here, whereas Present below also accepts a derived one.
  return AChannel->ClassType() == APair.ChannelClass && AChannel->ComponentName() == APair.ComponentName;
}

// The index of the first pair AChannel matches, -1 when none.
int32_t FirstMatch(TPinlaceStudioChannel* AChannel, const TPinlaceStudioChannelPairs& APairs) {
  for (size_t i = 0; i < APairs.size(); ++i)
    if (Matches(AChannel, APairs[i])) return int32_t(i);
  return -1;
}

bool Duplicates(TPinlaceStudioChannel* A, TPinlaceStudioChannel* B) {
  return A->ClassType() == B->ClassType() && A->ComponentName() == B->ComponentName();
}

// Whether the host has a channel of APair's class, or of a class derived from it, with its name.
bool Present(TPinlaceStudioChannels* AChannels, const TPinlaceStudioChannelPair& APair) {
  // Because derived classes count, a channel of a derived class that the user chose to keep
  // prevents a second one from being added for the same component.
  for (int32_t i = 0; i < AChannels->Count(); ++i) {
    TPinlaceStudioChannel* c = AChannels->Items(i);
    if (c->ClassType()->InheritsFrom(APair.ChannelClass) && c->ComponentName() == APair.ComponentName) return true;
  }
  return false;
}

void AddChannel(TPinlaceStudioChannels* AChannels, const TPinlaceStudioChannelPair& APair) {
  AChannels->Add(APair.ChannelClass)->SetComponentName(APair.ComponentName);
}

struct TRefreshChoice {
  bool RemoveExtra = true;
  bool UpdateOrder = true;
};

// The "Channels Refresh" question; false unless answered Yes.
bool AskRefresh(TRefreshChoice& AChoice) {
  // The deleter calls Free on every way out, including an exception from ShowModal.
  std::unique_ptr<TPinlaceStudioChannelsRefreshForm, void (*)(TPinlaceStudioChannelsRefreshForm*)> form(
      TPinlaceStudioChannelsRefreshForm::Create(Application), [](TPinlaceStudioChannelsRefreshForm* f) { f->Free(); });
  if (form->ShowModal() != mrYes) return false;
  AChoice.RemoveExtra = form->RemoveExtraCheckBox->Checked();
  AChoice.UpdateOrder = form->UpdateOrderCheckBox->Checked();
  return true;
}

} // namespace

bool PinlaceStudioChannelsInLine(TPinlaceStudio* AHost, const TPinlaceStudioChannelPairs& APairs) {
  TPinlaceStudioChannels* channels = AHost->Channels();
  // Equal counts alone are not enough: each channel must also have its first match at its own
  // index. With pairs A, B and channels A, A the second channel matches index 0 instead of 1, so
  // the answer is false.
  if (size_t(channels->Count()) != APairs.size()) return false;
  for (int32_t i = 0; i < channels->Count(); ++i)
    if (FirstMatch(channels->Items(i), APairs) != i) return false;
  return true;
}

bool PinlaceStudioRefreshChannels(TPinlaceStudio* AHost, const TPinlaceStudioChannelPairs& APairs) {
  // Channels already in line are settled before the form is created, so the user is not asked for
  // nothing. True is returned only after a Yes.
  if (PinlaceStudioChannelsInLine(AHost, APairs)) return false;
  TRefreshChoice choice;
  if (!AskRefresh(choice)) return false;
  TPinlaceStudioChannels* channels = AHost->Channels();
  channels->BeginUpdate();
  try {
    if (choice.RemoveExtra) {
      // Runs from the end because a deletion moves the later channels down by one, which would
      // make an upward loop skip some.
      for (int32_t i = channels->Count() - 1; i >= 0; --i)
        if (FirstMatch(channels->Items(i), APairs) < 0) channels->Delete(i);
      // Of each group of duplicates the one with the lowest index stays.
      for (int32_t i = channels->Count() - 1; i >= 0; --i)
        for (int32_t j = 0; j < i; ++j)
          if (Duplicates(channels->Items(i), channels->Items(j))) {
            channels->Delete(i);
            // Index i now refers to another channel or to none, so the inner loop must stop after
            // the deletion.
            break;
          }
    }
    for (const TPinlaceStudioChannelPair& pair : APairs)
      if (!Present(channels, pair)) AddChannel(channels, pair);
    if (choice.UpdateOrder) {
      // The order is worked out in a separate list, since SetIndex rearranges the collection
      // itself. Channels without a pair get -1 and so go first, keeping their order among
      // themselves: pairs A, B with channels B, X, A give 1, -1, 0 and end as X, A, B.
      std::vector<std::pair<int32_t, TPinlaceStudioChannel*>> order;
      for (int32_t i = 0; i < channels->Count(); ++i)
        order.emplace_back(FirstMatch(channels->Items(i), APairs), channels->Items(i));
      std::stable_sort(order.begin(), order.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
      for (size_t i = 0; i < order.size(); ++i) order[i].second->SetIndex(int32_t(i));
    }
  } catch (...) {
    // BeginUpdate must be matched on the failing path too, or the collection would stay in its
    // updating state.
    channels->EndUpdate();
    throw;
  }
  channels->EndUpdate();
  return true;
}

// ---------------------------------------------------------------------------
// The editors

void TPinlaceStudioFileNameEdit::SetInstanceValues(const TValue& AValue) {
  auto first = [this] {
    const std::vector<String> values = GetStringValues();
    return values.empty() ? String() : values.front();
  };
  // The name is read before and after the inherited write, so a write that leaves the first value
  // as it was does not read the file or ask the user.
  const String before = first();
  TAttributedFileNameEdit::SetInstanceValues(AValue);
  const String after = first();
  if (after != before) UpdateChannels(after);
}

void TPinlaceStudioFileNameEdit::UpdateChannels(const String& AFileName) {
  TPinlaceStudioChannelPairs pairs;
  // An unreadable file leaves all the hosts' channels as they are.
  if (!PinlaceStudioReadChannels(AFileName, pairs)) return;
  TObjectList changed;
  for (TObject* o : GetOwnerObjects(nullptr)) {
    auto* host = dynamic_cast<TPinlaceStudio*>(o);
    if (!host) continue;
    // An empty host has nothing to lose, so it is filled without a question. It counts as changed
    // only if there was a pair to add.
    if (host->Channels()->Count() == 0) {
      for (const TPinlaceStudioChannelPair& pair : pairs) AddChannel(host->Channels(), pair);
      if (!pairs.empty()) changed.push_back(host);
    } else if (PinlaceStudioRefreshChannels(host, pairs)) {
      changed.push_back(host);
    }
  }
  // The name's write was reported before the channels changed: the designer
  // (the inspector, the undo) hears of the hosts again as they are now.
  if (Ref<IDesigner> designer = GetDesigner(); designer && !changed.empty()) designer->ModifiedObjects(changed);
}

void TPinlaceStudioComponentEditor::PopulateMenuItems(const Ref<IComponentEditorMenuItems>& AItems) {
  TComponentEditor::PopulateMenuItems(AItems);
  // The item may outlive the menu's showing and its host: it keeps this
  // editor, whose component is nil once the host is freed.
  Ref<IComponentEditor> self(this);
  AItems->Add(Ref<IComponentEditorMenuItem>(TComponentEditorMenuItem::Create(
      "Refresh the channels ...", TProc<>([self] {
        auto* editor = static_cast<TPinlaceStudioComponentEditor*>(self.Get());
        // A nil component stays nil through the cast, and RefreshChannels then returns at once.
        RefreshChannels(dynamic_cast<TPinlaceStudio*>(editor->FComponent), editor->FDesigner);
      }))));
}

void TPinlaceStudioComponentEditor::RefreshChannels(TPinlaceStudio* AHost, const Ref<IDesigner>& ADesigner) {
  if (!AHost) return;
  TPinlaceStudioChannelPairs pairs;
  // The order of the tests matters: the user is asked only if the file could be read, and the
  // designer is told only if the refresh was carried out.
  if (PinlaceStudioReadChannels(AHost->FileName(), pairs) && PinlaceStudioRefreshChannels(AHost, pairs) && ADesigner)
    ADesigner->Modified();
}

KV_REGISTER(PinlaceStudio::Design::Editors::Register)
void PinlaceStudio::Design::Editors::Register() {
  // Ties the file name editor to this one property of the host class, so other file name
  // properties are not affected by this registration.
  RegisterPropertyEditor(TAttributedFileNameAlias::Info(), TPinlaceStudio::ClassInfo(), "FileName",
                         TPinlaceStudioFileNameEdit::ClassInfo());
  RegisterComponentEditor(TPinlaceStudio::ClassInfo(), TPinlaceStudioComponentEditor::ClassInfo());
}

} // namespace Korvane
