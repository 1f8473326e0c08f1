// The multi-state LED: named states, each with its colour and its Boolean
// input pin; lit in the colour of the last state that is on, else unlit in
// InactiveColor.
//
// TKRLedState: its own lock is paired with the LED's (a section takes the
// LED's lock, then its own), so a value from a pin is stored while no paint
// reads. A change is reported to the collection (Changed) at once on the
// main thread; one made on another thread is queued to the main thread (a
// newer one replacing it), and dropped when the state goes. A new state is named "State" + the number of pins the LED lists
// then, or, when a deletion left that name taken, the next free number
// (the pin list stores wires by pin name); its pin is listed under that
// name and keeps it when the state is renamed, and leaves the list with the
// state: it goes before the state leaves its collection, once a delivery
// into it on another thread has ended. PinName is stored when it is not "State" + the state's index (what
// a load would give it), and read before the pin's wires resolve; a name
// another pin of the list holds, or an empty one, is passed over. A change
// of Color or Value flushes and rebuilds the glow.
// TKRLedStates: a new state takes the palette colour (red, green, blue,
// yellow) fewest states have, the earlier on a tie.
// TKRExternalMultiLed: States stored only when there are any; Elements
// drawn inside the body as for the LED; InputPins lists the states' pins.
// Forms as the LED's (TKRMultiLed, TKRMultiLedLayer, TKRExternalMultiLed-
// Element, TKRExternalMultiLedMatrixLayer, TKRExternalMultiLedMatrixElement);
// the matrix layer renders also when not Visible, Size's sides read at the
// buffer's shorter side (places and sizes in pixels saturate at the 32-bit
// range, not a number 0).
#pragma once

#include <mutex>
#include <unordered_map>

#include "KRLed.h"

namespace Korvane {

class TRZPinList;
class TKRExternalMultiLed;

class TKRLedState : public TLockCollectionItem {
  KV_CLASS(TKRLedState, TLockCollectionItem)
public:
  explicit TKRLedState(TCollection* ACollection = nullptr);
  ~TKRLedState() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  TRZBoolSinkPin* InputPin() const { return FInputPin.Get(); }
  // The name the LED's pin list holds the state's pin under (wires are stored by it).
  String PinName() const;
  void SetPinName(const String& AValue);
  String Name() const { return FStateLock->GetAccess()->Getter(FName); }
  void SetName(const String& AValue) { FStateLock->GetAccess()->Setter(FName, AValue); }
  TAlphaColor Color() const { return FStateLock->GetAccess()->Getter(FColor); }
  void SetColor(TAlphaColor AValue);
  bool Value() const { return FStateLock->GetAccess()->Getter(FValue); }
  void SetValue(bool AValue);
  String GetDisplayName() const override { return Name(); }
  // Name, Color, Value and PinName of another state.
  void Assign(TPersistent* ASource) override;
  const Ref<IChangeNotifyLock>& StateLock() const { return FStateLock; }

private:
  friend class TKRLedStates;
  TKRExternalMultiLed* Led() const;
  bool IsValueStored() const;
  bool IsPinNameStored() const;
  Ref<IChangeNotifyLock> FStateLock;
  Ref<TRZBoolSinkPin> FInputPin;
  String FName;
  TAlphaColor FColor = 0xFF000000;
  bool FValue = false;
  // The colour the collection counts it under (under its counts' lock).
  TAlphaColor FCountedColor = 0;
  bool FCounted = false;
};

class TKRLedStates : public TTypedCollection<TKRLedState> {
  KV_CLASS(TKRLedStates, TTypedCollection<TKRLedState>)
public:
  TKRLedStates(TKRExternalMultiLed* AOwner, const Ref<IChangeNotifyLock>& ALock);
  TKRExternalMultiLed* Led() const { return FLed; }
  // The colour of AColors fewest states have (the earlier on a tie).
  TAlphaColor GetNewColor(std::span<const TAlphaColor> AColors) const;
  int32_t GetCountOfColor(TAlphaColor AColor) const;

protected:
  void Update(TCollectionItem* AItem) override;
  void Notify(TCollectionItem* AItem, TCollectionNotification AAction) override;

private:
  friend class TKRLedState;
  // ACounts[k]: the states of colour AColors[k].
  void CountColors(std::span<const TAlphaColor> AColors, int32_t* ACounts) const;
  // The state counted under its colour (AIn) or no longer; counted again under its new colour.
  void Tally(TKRLedState* AState, bool AIn);
  void Recount(TKRLedState* AState);
  void Uncount(TKRLedState* AState); // under FCountsLock
  TKRExternalMultiLed* FLed;
  // The states of each colour, kept as states join, leave and change colour,
  // so that a new state's colour takes no pass over the states.
  mutable std::mutex FCountsLock;
  std::unordered_map<TAlphaColor, int32_t> FColorCounts;
};

class TKRExternalMultiLed : public TKRBasicInactiveColorLed {
  KV_CLASS(TKRExternalMultiLed, TKRBasicInactiveColorLed)
public:
  explicit TKRExternalMultiLed(TComponent* AOwner = nullptr);
  ~TKRExternalMultiLed() override;
  void BeforeDestruction() override;

  TRZPinList* InputPins() const { return FInputPins.Get(); }
  TKRLedStates* States() const { return FStates; }
  void SetStates(TKRLedStates* AValue) { FStates->Assign(AValue); }
  TKVComponentElements* Elements() const { return FElements; }
  void SetElements(TKVComponentElements* AValue) { FElements->Assign(AValue); }

  // The last state that is on, or nil.
  TKRLedState* GetActiveState();
  bool GetIsOn() override { return GetActiveState() != nullptr; }
  TAlphaColor GetCurrentColor() override;
  void ColorChanged() { InvalidateClearGlow(); }

  void SetListOwner(TComponent* AOwner) override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void InvalidateRange() override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override;

protected:
  void IntElementsDraw(const CXGraphics& AGraphics, float AThickness, float AWidth, float AHeight,
                       bool AContoursOnly, float AXCoef, float AYCoef) override;

private:
  bool AreStatesStored() const { return FStates->Count() > 0; }
  Ref<TRZPinList> FInputPins;
  TKRLedStates* FStates;
  TKVComponentElements* FElements;
};

class TKRMultiLed : public TKRExternalMultiLed {
  KV_CLASS(TKRMultiLed, TKRExternalMultiLed)
public:
  explicit TKRMultiLed(TComponent* AOwner = nullptr);
  TJQControlBackground* Background() const { return FBackground; }
  void SetBackground(TJQControlBackground* AValue) { FBackground->Assign(AValue); }

private:
  TOwnedMember<TJQControlBackground> FBackground;
};

class TKRMultiLedLayer : public TKRExternalMultiLed {
  KV_CLASS(TKRMultiLedLayer, TKRExternalMultiLed)
public:
  using TKRExternalMultiLed::TKRExternalMultiLed;
};

class TKRExternalMultiLedElement : public TKRExternalMultiLed, public IKVDrawComponentElement {
  KV_CLASS(TKRExternalMultiLedElement, TKRExternalMultiLed, IKVComponentElement, IKVDrawComponentElement)
public:
  explicit TKRExternalMultiLedElement(TComponent* AOwner = nullptr, float ASize = 0.1f, float AY = 0.5f);
  KR_ELEMENT_FORM(TKRExternalMultiLed)

private:
  TKRElementPlacement FPlacement;
};

class TKRExternalMultiLedMatrixLayer : public TKRExternalMultiLedElement, public IKVMatrixComponentElement {
  KV_CLASS(TKRExternalMultiLedMatrixLayer, TKRExternalMultiLedElement, IKVMatrixComponentElement)
public:
  explicit TKRExternalMultiLedMatrixLayer(TComponent* AOwner = nullptr) : TKRExternalMultiLedElement(AOwner, 0.3f, 0) {}
  KR_MATRIX_FORM(TKRExternalMultiLed)
};

class TKRExternalMultiLedMatrixElement : public TKRExternalMultiLedMatrixLayer {
  KV_CLASS(TKRExternalMultiLedMatrixElement, TKRExternalMultiLedMatrixLayer)
public:
  using TKRExternalMultiLedMatrixLayer::TKRExternalMultiLedMatrixLayer;
};

namespace KRMultiLed {
void RegisterPkg();
}

} // namespace Korvane
