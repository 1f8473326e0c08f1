// The bases of the hosted user-interface components: small components that
// keep a control's state and join it to the wires through one pin, while a
// hosted preview draws the control and calls the setters when the user acts.
//
// - TJQHostedControl: Enabled (true), TJQHostedCaptionControl adds Caption;
//   both set through the change lock and send nothing.
// - TJQStrings: a string list stored as its lines ("Strings": [...]; in
//   the classic stream the defined property Strings, a list of strings,
//   written while there are lines). Given the lock of the component that
//   keeps it (SetGuard), Lines, SetLines and both stored forms take its
//   sections, so lines a pin sets on its thread and a save or a read of
//   them do not meet (a save sees all of one value).
// - TJQItems: the items of a list or combo box and the selected ItemIndex
//   (default 0); SetItemIndexs stores a different index under the items' own
//   change lock, then runs the change procedure (the owner's) once the lock
//   is left.
// - TJQSingleSelectItemsBox: the index on an integer state pin: a new index
//   set by the user is sent; one that arrives on the pin becomes ItemIndex
//   (the pin then holds it, so nothing goes back) and raises the box's change
//   notification (a shown control follows it). Assigning Items copies the
//   strings (not the index) and sets the pin to the index.
#pragma once

#include "Korvane.Serialization.h"
#include "Korvane.Types.h"
#include "RZValuePins.h"
#include "System.Classes.h"

namespace Korvane {

class TJQHostedControl : public TLockComponent {
  KV_CLASS(TJQHostedControl, TLockComponent)
public:
  using TLockComponent::TLockComponent;
  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  virtual void SetEnabled(bool AValue);

private:
  bool FEnabled = true;
};

class TJQHostedCaptionControl : public TJQHostedControl {
  KV_CLASS(TJQHostedCaptionControl, TJQHostedControl)
public:
  explicit TJQHostedCaptionControl(TComponent* AOwner = nullptr, const String& ACaption = String());
  String Caption() const { return FLock->GetAccess()->Getter(FCaption); }
  virtual void SetCaption(const String& AValue);

private:
  String FCaption;
};

class TJQStrings : public TStringList, public ISerializable {
  KV_CLASS(TJQStrings, TStringList, ISerializable)
public:
  using TStringList::TStringList;
  std::vector<String> Lines() const;
  void SetLines(const std::vector<String>& ALines);
  // The keeping component's lock (it outlives the list), or nil.
  void SetGuard(IBasicLock* ALock) { FGuard = ALock; }
  void SerializationRead(IReader* AReader) override;
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;
  void DefineProperties(TFiler* AFiler) override;

private:
  IBasicLock* FGuard = nullptr;
};

class TJQItems : public TJQStrings {
  KV_CLASS(TJQItems, TJQStrings)
public:
  explicit TJQItems(const TProc<>& AOnChange = nullptr);
  int32_t ItemIndex() const { return FLock->GetAccess()->Getter(FItemIndex); }
  // The writer of ItemIndex: a different index is stored, then the change procedure runs.
  void SetItemIndexs(int32_t AValue);
  const Ref<IChangeNotifyLock>& Lock() const noexcept { return FLock; }
  void SerializationRead(IReader* AReader) override;
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;

private:
  Ref<IChangeNotifyLock> FLock;
  TProc<> FOnChange;
  int32_t FItemIndex = 0;
};

class TJQSingleSelectItemsBox : public TJQHostedControl {
  KV_CLASS(TJQSingleSelectItemsBox, TJQHostedControl)
public:
  explicit TJQSingleSelectItemsBox(TComponent* AOwner = nullptr);
  TRZIntegerStatePin* StatePin() const { return FStatePin.Get(); }
  TJQItems* Items() const { return FItems; }
  void SetItems(TJQItems* AValue);

private:
  TOwnedMember<TJQItems> FItems;
  Ref<TRZIntegerStatePin> FStatePin;
};

} // namespace Korvane
