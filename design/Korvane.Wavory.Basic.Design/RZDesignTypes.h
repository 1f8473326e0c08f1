// Wire appearance per stream type (unit RZDesignTypes): the colour and line
// thickness the diagram editor draws a wire of a stream type with. They are
// kept as an editor extension of the pin-and-wire runtime's stream-type
// information (RZRegisterStreamExtention), not in a table of their own; the
// registration and look-up (RZRegisterStreamColorThickness,
// RZGetStreamThicknessColorFromID) are declared in RZStreamColors.h.
//
// - Register attaches the colours of the pin-and-wire runtime's own stream
//   types (25 rows); WYStreamDesignTypes::Register those of the processing
//   runtime's data streams. The design packages of the component libraries call
//   RZRegisterStreamColorThickness for theirs.
//
// TRZEPinEntry, TRZEPinsList and TRZModulesColection belong to the unit and
// are used nowhere yet.
//
// Threads: main thread (the runtime's registry takes its own lock).
#pragma once

#include "RZBasicPins.h"
#include "RZStateDispatchers.h"
#include "RZStreamColors.h"
#include "RZTypes.h"
#include "System.Classes.h"
#include "System.UITypes.h"

namespace Korvane {

class TRZStreamInfoRZEditorExtention;

struct IRZStreamInfoRZEditorExtention : IInterface {
  KV_GUID(IRZStreamInfoRZEditorExtention, "{21C15026-CF32-4579-AE17-4EA6A065A7C5}")
  virtual TRZStreamInfoRZEditorExtention* GetInstance() = 0;
};

// Owned by the runtime's stream-type information once attached.
class TRZStreamInfoRZEditorExtention : public TRZStreamInfoExtention, public IRZStreamInfoRZEditorExtention {
  KV_CLASS(TRZStreamInfoRZEditorExtention, TRZStreamInfoExtention, IRZStreamInfoRZEditorExtention)
public:
  TRZStreamInfoRZEditorExtention(const TGUID& AExtentionId, TColor AColor, float AThickness)
      : FExtentionId(AExtentionId), FColor(AColor), FThickness(AThickness) {}
  TRZStreamInfoRZEditorExtention* GetInstance() override { return this; }
  const TGUID& ExtentionId() const noexcept { return FExtentionId; }
  TColor Color() const noexcept { return FColor; }
  float Thickness() const noexcept { return FThickness; }

private:
  TGUID FExtentionId;
  TColor FColor = 0;
  float FThickness = 0;
};

// A pin as a pin-selection list shows it.
class TRZEPinEntry : public TObject {
  KV_CLASS(TRZEPinEntry, TObject)
public:
  TRZBasicPin* Pin = nullptr;
  String PinName;
  String OwnerName;
  bool SavedChecked = false;
  bool Checked = false;
  TRZBasicStateDispatcher* Dispatcher = nullptr;
};

// Owns its entries.
class TRZEPinsList : public TObject {
  KV_CLASS(TRZEPinsList, TObject)
public:
  ~TRZEPinsList() override;
  void Add(TRZEPinEntry* AEntry) { FItems.push_back(AEntry); }
  int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
  // EListError outside 0..Count-1.
  TRZEPinEntry* GetItem(int32_t AIndex) const;

private:
  std::vector<TRZEPinEntry*> FItems;
};

// Collects the names of the forms of a module's units.
class TRZModulesColection : public TStringList {
  KV_CLASS(TRZModulesColection, TStringList)
public:
  using TStringList::TStringList;
  // Adds AFormName when it is not empty; the other arguments are not used.
  void GetModules(const String& AFileName, const String& AUnitName, const String& AFormName,
                  const String& ADesignClass, TStrings* ACoClasses);
};

namespace RZDesignTypes {
void Register();
}

} // namespace Korvane
