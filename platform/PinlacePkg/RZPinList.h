// Pin lists: ordered, named lists of pins that a component publishes
// (TRZPinList), lists that make and free their own pins within count limits
// (TRZPinListOwner), and the field attributes that make the runtime create the
// pins of a component's lists.
//
// Rules kept here:
// - A list keeps its pins in the order of the edits; every edit is reported to
//   the pin notifiers (PinListPinAdded / PinListPinRemoved with the index,
//   PinListPinsSwapped), outside the list's own mutex.
// - A list that owns its pins disconnects a pin it lets go; a list that only
//   refers to pins (another list owns them) leaves their wires alone.
// - A pin-list owner keeps its count within [minimum, maximum]: SetCount is
//   clamped, Add and Insert beyond the maximum and Delete below the minimum are
//   refused. New pins come from the create callback (or the pin class), the
//   destroy callback hears of a pin before the list lets it go, and the
//   change callback hears of every edit once it is made (adding, inserting,
//   deleting, removing, swapping; a new count or limits once, when the count
//   is reached), never while the list closes with its component.
// - Letting the last pins go for a smaller count (SetCount, SetLimits) is one
//   edit to the property-change observers, as a property write is
//   (a TPropertyChangeScope: BeginModify before the first pin goes, EndModify
//   after the last), so the wires of every pin it lets go part within it.
// - Pins added without a name are named "Pin" and their index at that moment.
// - A list published as a property stores the wires of its pins itself
//   (ISerializable, see SerializationWrite), so a component's stored form
//   carries them as it carries those of its pin properties.
#pragma once

#include <climits>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "RZBasicPins.h"

namespace Korvane {

enum TRZPinCategory : uint8_t { pcSource, pcSink, pcState };
using TRZPinCategories = TSet<TRZPinCategory, 3>;

// The category a pin class falls in (sources, sinks and multi-sinks, state pins).
TRZPinCategories RZPinCategoriesOf(TClass APinClass);

class TRZBasicPinList : public TInterfacedObject, public ISerializable {
  KV_CLASS(TRZBasicPinList, TInterfacedObject, ISerializable)
public:
  // AOwnsPins: the list disconnects the pins it lets go (false: it only refers to them).
  TRZBasicPinList(TComponent* AOwner, const Ref<IBasicLock>& ALock, TRZPinCategories ACategories = {},
                  bool AOwnsPins = true);
  ~TRZBasicPinList() override;
  // Enters the global registry and reports AddPinList.
  void AfterConstruction() override;
  void BeforeDestruction() override;

  // Identity
  TComponent* GetPinListOwner() const { return FOwner; }
  const Ref<IBasicLock>& GetLock() const { return FLock; }
  TRZPinCategories GetCategories() const { return FCategories; }
  // The name of the property that holds the list.
  const String& GetListName() const { return FName; }
  void SetListName(const String& AName);
  String GetShortName() const;
  // The holding property, as a path from the owner component (AFull) or its
  // name; lists are held by the component itself, so both are the list's name.
  String GetPinPropertyName(bool AFull = false) const;
  bool IsPreviewPinList() const { return FPreview; }
  void SetPreviewPinList(bool AValue) { FPreview = AValue; }
  bool GetOwnsPins() const { return FOwnsPins; }

  // Pins
  int32_t GetCount() const;
  // EListError outside 0..GetCount-1.
  TRZBasicPin* GetPin(int32_t AIndex) const;
  // A snapshot of the pins in order (the list's enumeration).
  std::vector<Ref<TRZBasicPin>> GetPins() const;
  int32_t IndexOf(const TRZBasicPin* APin) const;
  // The index of the pin named AName (any case), or -1.
  int32_t IndexOfName(const String& AName) const;
  // Whether a pin of the list is named AName (any case): one hashed look-up,
  // not a walk through the list, so searching a free name stays cheap.
  bool ContainsName(const String& AName) const;
  // The group class a field attribute gave the pin, or nullptr.
  TClass GetPinGroup(int32_t AIndex) const;
  void SetPinGroup(int32_t AIndex, TClass AGroup);

  // Appends; the index, or -1 when refused (full, nil, or already listed).
  int32_t Add(TRZBasicPin* APin);
  int32_t AddNamed(const String& AName, TRZBasicPin* APin);
  // Inserts at AIndex (0..GetCount); false when refused.
  bool Insert(int32_t AIndex, TRZBasicPin* APin, const String& AName = "");
  // Lets the pin at AIndex go; false when refused (below the minimum).
  bool Delete(int32_t AIndex);
  bool Remove(TRZBasicPin* APin);
  void Swap(int32_t AIndex1, int32_t AIndex2);
  void Rename(int32_t AIndex, const String& AName);
  // Disconnects every pin of the list.
  void DisconnectAll();
  // Notify on every pin in order; true when any receiver answered true.
  TRZNotifyResult NotifyAll(const Ref<IRZNotifyOperation>& AOperation);

  // The stored form (the list property's member of a component's one-object
  // form): "Pins", an object with one member per pin of the list that stores
  // wires, named by the pin's name and holding the pin's own stored form
  // (TRZBasicPin::SerializationWrite, the selection rules included); written
  // only when such a pin exists, and only for pins this list owns and holds
  // (a list that refers to another's pins stores nothing). Reading gives each
  // member to the pin of that name; a name the list does not hold is passed
  // over.
  void SerializationRead(IReader* AReader) override;
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;

protected:
  // The count limits of the list (none here).
  virtual int32_t GetMinCount() const { return 0; }
  virtual int32_t GetMaxCount() const { return INT32_MAX; }
  // Heard before the pin at AIndex leaves the list (by Delete, Remove or a smaller count).
  virtual void PinLeaving(TRZBasicPin* APin, int32_t AIndex);
  // Lets the last pins go until ACount are left, ignoring the minimum, as one
  // edit to the property-change observers.
  void Shrink(int32_t ACount);
  // Heard after each edit of the pins (nothing here).
  virtual void ListChanged() {}

private:
  struct TEntry {
    Ref<TRZBasicPin> Pin;
    TClass Group = nullptr;
  };
  void CheckIndex(int32_t AIndex, int32_t ALimit) const;
  // Inserts at AIndex (-1: the end); the index, or -1 when refused.
  int32_t DoInsert(int32_t AIndex, TRZBasicPin* APin, const String& AName);
  bool Holds(const TRZBasicPin* APin) const;
  void Release(TRZBasicPin* APin);
  bool DeleteAt(int32_t AIndex, bool ACheckMinimum);
  // Under FMutex: brings FNames up to the pins' names (rebuilt after any
  // pin's rename), and adds ADelta to a name's count while it is up to date.
  void SyncNames() const;
  // Names a listed pin, keeping the index up to date.
  void NamePin(TRZBasicPin* APin, const String& AName);
  void IndexName(const String& AName, int32_t ADelta) const;

  TComponent* FOwner;
  Ref<IBasicLock> FLock;
  TRZPinCategories FCategories;
  bool FOwnsPins;
  bool FPreview = false;
  bool FRegistered = false;
  String FName;
  mutable std::recursive_mutex FMutex;
  std::vector<TEntry> FPins;
  // How many listed pins hold each name (folded to lower case), as of the
  // pin-name count FNamesEpoch.
  mutable std::unordered_map<String, int32_t> FNames;
  mutable uint64_t FNamesEpoch = UINT64_MAX;
};

class TRZPinList : public TRZBasicPinList {
  KV_CLASS(TRZPinList, TRZBasicPinList)
public:
  using TRZBasicPinList::TRZBasicPinList;
};

// Makes a new pin for the list (nil: none could be made).
using TRZPinCreateFunc = TFunc<TRZBasicPinList*, Ref<TRZBasicPin>>;
// Hears of a pin the list is about to let go.
using TRZPinDestroyProc = TProc<TRZBasicPinList*, TRZBasicPin*>;
// Hears that the list's pins changed.
using TRZPinListChangeProc = TProc<TRZBasicPinList*>;

class TRZPinListOwner : public TRZPinList {
  KV_CLASS(TRZPinListOwner, TRZPinList)
public:
  // AInitialCount pins are made once the list is whole; the limits are
  // normalised (negative to 0, a maximum below the minimum to the minimum).
  TRZPinListOwner(TComponent* AOwner, const Ref<IBasicLock>& ALock, int32_t AInitialCount, int32_t AMinCount,
                  int32_t AMaxCount, TRZPinCategories ACategories, const TRZPinCreateFunc& ACreate,
                  const TRZPinDestroyProc& ADestroy = nullptr, const TRZPinListChangeProc& AChange = nullptr);
  void AfterConstruction() override;
  void BeforeDestruction() override;

  int32_t GetInitialCount() const { return FInitialCount; }
  int32_t GetMinCount() const override { return FMinCount; }
  int32_t GetMaxCount() const override { return FMaxCount; }
  // New limits; the count follows them.
  void SetLimits(int32_t AMinCount, int32_t AMaxCount);
  // Makes or lets go pins at the end until the count (clamped to the limits) is reached.
  void SetCount(int32_t ACount);
  void SetCreate(const TRZPinCreateFunc& ACreate) { FCreate = ACreate; }
  void SetDestroy(const TRZPinDestroyProc& ADestroy) { FDestroy = ADestroy; }
  void SetChange(const TRZPinListChangeProc& AChange) { FChange = AChange; }

  // The stored form adds "Count", the number of pins, before the pins'
  // wires, when it differs from the initial count (always with the Defaults
  // option); reading sets the count (within the limits) before the pins
  // read their wires, so the wires of pins beyond the initial count return.
  void SerializationRead(IReader* AReader) override;
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;

protected:
  void PinLeaving(TRZBasicPin* APin, int32_t AIndex) override;
  void ListChanged() override;

private:
  void ReportChange();
  int32_t FInitialCount;
  int32_t FMinCount;
  int32_t FMaxCount;
  TRZPinCreateFunc FCreate;
  TRZPinDestroyProc FDestroy;
  TRZPinListChangeProc FChange;
  bool FClosing = false;
  // Inside SetCount: the edits are reported once, at its end.
  int32_t FHeld = 0;
  bool FChangedWhileHeld = false;
};

// ---------------------------------------------------------------------------
// Attributes

// On a pin-list property: one pin of APinClass named AName. Descendants make
// their pins in their own way (CreatePin).
class RZAddPinAttribute : public TCustomAttribute {
  KV_CLASS(RZAddPinAttribute, TCustomAttribute)
public:
  RZAddPinAttribute(const String& AName, TClass APinClass) : FName(AName), FPinClass(APinClass) {}
  const String& GetName() const { return FName; }
  TClass GetPinClass() const { return FPinClass; }
  // A new pin owned by AComponent under ALock; false when none was made.
  virtual bool CreatePin(TComponent* AComponent, const Ref<IBasicLock>& ALock, Ref<TRZBasicPin>& APin);

private:
  String FName;
  TClass FPinClass;
};
using RZAddPin = RZAddPinAttribute;

// On a pin-list property: ACount pins of APinClass named APrefix + index, from AFirstIndex.
class RZAddPinsAttribute : public TCustomAttribute {
  KV_CLASS(RZAddPinsAttribute, TCustomAttribute)
public:
  RZAddPinsAttribute(const String& APrefix, int32_t AFirstIndex, int32_t ACount, TClass APinClass)
      : Prefix(APrefix), FirstIndex(AFirstIndex), Count(ACount), PinClass(APinClass) {}
  String Prefix;
  int32_t FirstIndex;
  int32_t Count;
  TClass PinClass;
};
using RZAddPins = RZAddPinsAttribute;

// On a pin-list-owner property: the list makes pins of APinClass, AInitialCount
// at first, within [AMinCount, AMaxCount].
class RZAutoManagePinListOwnerAttribute : public TCustomAttribute {
  KV_CLASS(RZAutoManagePinListOwnerAttribute, TCustomAttribute)
public:
  RZAutoManagePinListOwnerAttribute(TClass APinClass, int32_t AInitialCount, int32_t AMinCount, int32_t AMaxCount)
      : PinClass(APinClass), InitialCount(AInitialCount), MinCount(AMinCount), MaxCount(AMaxCount) {}
  TClass PinClass;
  int32_t InitialCount;
  int32_t MinCount;
  int32_t MaxCount;
};
using RZAutoManagePinListOwner = RZAutoManagePinListOwnerAttribute;

// On a pin property: the pin belongs to the group the class names (pins the
// editor joins together). Among a list's attributes: the pins made after it
// belong to that group.
class RZPinGroupAttribute : public TCustomAttribute {
  KV_CLASS(RZPinGroupAttribute, TCustomAttribute)
public:
  explicit RZPinGroupAttribute(TClass AGroup = nullptr) : Group(AGroup) {}
  TClass Group;
};
using RZPinGroup = RZPinGroupAttribute;

// On a pin-list property: a pin class whose pins the list holds (repeatable).
class RZPinListPrimaryPinTypeAttribute : public TCustomAttribute {
  KV_CLASS(RZPinListPrimaryPinTypeAttribute, TCustomAttribute)
public:
  explicit RZPinListPrimaryPinTypeAttribute(TClass APinClass) : PinClass(APinClass) {}
  TClass PinClass;
};
using RZPinListPrimaryPinType = RZPinListPrimaryPinTypeAttribute;

// On a pin-list property: the property (by name) that sets the list's length.
class TRZResizePropertyAttribute : public TCustomAttribute {
  KV_CLASS(TRZResizePropertyAttribute, TCustomAttribute)
public:
  explicit TRZResizePropertyAttribute(const String& APropertyName) : PropertyName(APropertyName) {}
  String PropertyName;
};

using RZPrimaryPin = RZPrimaryPinAttribute;
using RZSecondaryPin = RZSecondaryPinAttribute;
using RZRequiredPin = RZRequiredPinAttribute;

// Creates the pins the pin attributes of AInstance's published properties and
// fields declare, member by member in published order and, within a member,
// in attribute order. A nil list member is made (a TRZPinListOwner for
// RZAutoManagePinListOwner, else a TRZPinList) and written when writable.
// Lists are named after their member ("FOutputPins" gives "OutputPins").
// Components call it once, when whole (from AfterConstruction, before start-up).
void RZCreateAttributedPins(TObject* AInstance, TComponent* AOwner, const Ref<IBasicLock>& ALock);

} // namespace Korvane
