// The host component's design-time help: its channels follow the diagram file
// it names.
//
// TRZEParseGraphModel is a graph model that creates nothing: loaded through
// the diagram reader (TRZEGraphPersistance, with the reader's checks and
// bounds), it only collects, in the file's order, the pair (channel class,
// component name) of every component whose class name has a channel
// association (GetPinlaceChannelAssociation; a name the association does not
// know is passed over, whether or not such a class is loaded).
// - JSON: every unit of "Units"; in each, its item array (asked under "Items"
//   and "*"); every item of "Type" "Component" with its "Name"; every member
//   name of its "Instance" is a class name. The units' "Sub Graphs" (form
//   units) and items nested in items are not looked at.
// - The older tag format: every "COMPONENT" item directly under the root;
//   the first line of its "INSTANCE" text ("object Name: TClass"), split at
//   ":", gives the class name as its second part without surrounding blanks;
//   the item's name is the component name.
// - Every other model operation does nothing (no module name, no storage, no
//   component found); problems the reader reports are counted, so a load
//   that met one answers false.
//
// Channels and pairs: a channel matches a pair when its class is exactly the
// pair's class and its ComponentName equals the pair's name (exact case).
// PinlaceStudioChannelsInLine: as many channels as pairs, and the first pair
// matching channel i is pair i, for every i.
// PinlaceStudioRefreshChannels (false, asking nothing, when in line):
// asks through the "Channels Refresh" dialog (modal, owned by the
// application); anything but Yes answers false and changes nothing. Then,
// with "Remove the extra channels": every channel matching no pair goes, and
// of channels with equal class and name only the first stays; every pair
// without a channel of its class or a class derived from it with its name
// gets a new channel at the end, in pair order; with "Update the order": the
// channels are sorted, stably, by the index of their first matching pair (-1
// when none: those come first). Answers true.
//
// TPinlaceStudioFileNameEdit (FileName of TPinlaceStudio): writes the value
// as the string editor does; when the first edited component's value
// changed, reads the new file (dmDesign, no old-format converter) and, when
// the read succeeds, gives each edited host without channels one channel per
// pair without asking, and refreshes the others (above); when that changed
// channels, the designer is told ModifiedObjects with those hosts afterwards.
// The same name again reads nothing; a file that cannot be read changes
// nothing.
//
// TPinlaceStudioComponentEditor: the inherited menu, then "Refresh the
// channels ...": reads the host's FileName and refreshes its channels; when
// that answers true the designer is told Modified. The item keeps its editor;
// chosen after the host was freed, it does nothing.
//
// Register: the two editors for TPinlaceStudio. Main thread only.
#pragma once

#include <vector>

#include "Korvane.DesignEditors.h"
#include "PinlaceStudioHost.h"
#include "RZEditorTypes.h"

namespace Korvane {

struct TPinlaceStudioChannelPair {
  TPinlaceStudioChannelClass ChannelClass = nullptr;
  String ComponentName;
  bool operator==(const TPinlaceStudioChannelPair&) const = default;
};
using TPinlaceStudioChannelPairs = std::vector<TPinlaceStudioChannelPair>;

class TRZEParseGraphModel : public TInterfacedObject, public IRZEGraphModel {
  KV_CLASS(TRZEParseGraphModel, TInterfacedObject, IRZEGraphModel)
public:
  String GetModuleName() override { return String(); }
  void SetModuleName(const String&) override {}
  bool GetAutoCreateComponents() override { return false; }
  void ComponentsLoaded(TComponent*) override {}
  void StartExecution(bool) override {}
  void StopExecution() override {}
  void ClearDiagram() override {}
  void Destroying() override {}
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void ClearUndoRedo() override {}
  void ClearModified() override {}
  void LoadFromJsonStorage(const Ref<IJsonElement>& AStorage, TDesignMode ANewMode) override;
  Ref<IJsonElement> GetJsonStorage() override { return nullptr; }
  void LoadFromStorage(const Ref<IRZEStorageItem>& ARoot, TDesignMode ANewMode) override;
  void ArrangeFilters(bool) override {}
  bool GetHostsideComponentByName(const String&, TComponent*& AComponent) override {
    AComponent = nullptr;
    return false;
  }
  void SetModified() override {}
  void SetOnError(const TProc<String>& AValue) override { FOnError = AValue; }
  TProc<String> GetOnError() override { return FOnError; }
  void ReportError(const String& AMessage) override;
  int32_t GetErrorCount() override { return FErrorCount; }

  const TPinlaceStudioChannelPairs& GetComponents() const noexcept { return FComponents; }

private:
  void Collect(const String& AClassName, const String& AComponentName);
  TPinlaceStudioChannelPairs FComponents;
  TProc<String> FOnError;
  int32_t FErrorCount = 0;
};

// Reads AFileName into a parse model; false when the reader reports failure.
bool PinlaceStudioReadChannels(const String& AFileName, TPinlaceStudioChannelPairs& APairs);
bool PinlaceStudioChannelsInLine(TPinlaceStudio* AHost, const TPinlaceStudioChannelPairs& APairs);
bool PinlaceStudioRefreshChannels(TPinlaceStudio* AHost, const TPinlaceStudioChannelPairs& APairs);

class TPinlaceStudioFileNameEdit : public TAttributedFileNameEdit {
  KV_CLASS(TPinlaceStudioFileNameEdit, TAttributedFileNameEdit)
public:
  using TAttributedFileNameEdit::TAttributedFileNameEdit;
  void SetInstanceValues(const TValue& AValue) override;

private:
  void UpdateChannels(const String& AFileName);
};

class TPinlaceStudioComponentEditor : public TComponentEditor {
  KV_CLASS(TPinlaceStudioComponentEditor, TComponentEditor)
public:
  using TComponentEditor::TComponentEditor;
  void PopulateMenuItems(const Ref<IComponentEditorMenuItems>& AItems) override;

private:
  static void RefreshChannels(TPinlaceStudio* AHost, const Ref<IDesigner>& ADesigner);
};

namespace PinlaceStudio::Design::Editors {
void Register();
}

} // namespace Korvane
