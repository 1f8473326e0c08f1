// Small building blocks shared by the components of every library: the
// component base with separate input and output locks, ready-made property
// groups, named collection items, a language item, a read-only object list
// and three helper functions.
//
// Every setter goes through the owner lock's Setter: an unchanged value does
// nothing and reports nothing.
#pragma once

#include <vector>

#include "Korvane.Containers.List.h"
#include "Korvane.Containers.Utils.h"
#include "Korvane.Serialization.h"
#include "Korvane.Types.h"
#include "System.Types.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Component with an input and an output lock

// The base of the threaded filters: the lock the component base made is the
// input lock, a second lock is the output lock, and the component's main lock
// is the pair of both (whatever takes the main lock takes both). Input pins
// take the input lock; output pins and the delivery step the output lock.
class TKVInputOutputLockComponent : public TLockComponent {
  KV_CLASS(TKVInputOutputLockComponent, TLockComponent)
public:
  explicit TKVInputOutputLockComponent(TComponent* AOwner = nullptr);
  const Ref<IChangeNotifyLock>& InputLock() const noexcept { return FInputLock; }
  const Ref<IChangeNotifyLock>& OutputLock() const noexcept { return FOutputLock; }

protected:
  Ref<IChangeNotifyLock> FInputLock;
  Ref<IChangeNotifyLock> FOutputLock;
};

// ---------------------------------------------------------------------------
// Property groups

class TKVOptionalVisibilityProperty : public TLockPersistent {
  KV_CLASS(TKVOptionalVisibilityProperty, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  bool Visible() const { return FLock->GetAccess()->Getter(FVisible); }
  void SetVisible(bool AValue) { FLock->GetAccess()->Setter(FVisible, AValue); }

protected:
  bool FVisible = true;
};

// Always starts with UseCurrent set.
class TKVOptionalSettingProperty : public TLockPersistent {
  KV_CLASS(TKVOptionalSettingProperty, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  void AfterConstruction() override;
  bool UseCurrent() const { return FLock->GetAccess()->Getter(FUseCurrent); }
  void SetUseCurrent(bool AValue) { FLock->GetAccess()->Setter(FUseCurrent, AValue); }

protected:
  bool FUseCurrent = true;
};

class TKVIntegerPointProperty : public TLockPersistent {
  KV_CLASS(TKVIntegerPointProperty, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  int32_t X() const { return FLock->GetAccess()->Getter(FX); }
  int32_t Y() const { return FLock->GetAccess()->Getter(FY); }
  void SetX(int32_t AValue) { FLock->GetAccess()->Setter(FX, AValue); }
  void SetY(int32_t AValue) { FLock->GetAccess()->Setter(FY, AValue); }

protected:
  int32_t FX = 0;
  int32_t FY = 0;
};

class TKVFloatPointProperty : public TLockPersistent {
  KV_CLASS(TKVFloatPointProperty, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  float X() const { return FLock->GetAccess()->Getter(FX); }
  float Y() const { return FLock->GetAccess()->Getter(FY); }
  void SetX(float AValue) { FLock->GetAccess()->Setter(FX, AValue); }
  void SetY(float AValue) { FLock->GetAccess()->Setter(FY, AValue); }

protected:
  float FX = 0;
  float FY = 0;
};

// Whether (and with which priority) a component offers itself as the master pump.
class TKVMasterPumping : public TLockPersistent {
  KV_CLASS(TKVMasterPumping, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  uint32_t Priority() const { return FLock->GetAccess()->Getter(FPriority); }
  void SetEnabled(bool AValue) { FLock->GetAccess()->Setter(FEnabled, AValue); }
  void SetPriority(uint32_t AValue) { FLock->GetAccess()->Setter(FPriority, AValue); }

protected:
  bool FEnabled = false;
  uint32_t FPriority = 0;
};

// Master pumping that starts enabled with priority 10.
class TKVDefaultEnabledMasterPumping : public TKVMasterPumping {
  KV_CLASS(TKVDefaultEnabledMasterPumping, TKVMasterPumping)
public:
  explicit TKVDefaultEnabledMasterPumping(TPersistent* AOwnerProperty = nullptr,
                                          const Ref<IChangeNotifyLock>& ALock = nullptr,
                                          const TProc<>& AOnChange = nullptr);
};

// Credentials that media and camera components pass to network sources. The
// password is written to a stored diagram only in the protected form
// (Korvane.DataProtection), and only when it is not empty.
class TKVLogin : public TLockPersistent {
  KV_CLASS(TKVLogin, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  String UserName() const { return FLock->GetAccess()->Getter(FUserName); }
  String Password() const { return FLock->GetAccess()->Getter(FPassword); }
  void SetUserName(const String& AValue) { FLock->GetAccess()->Setter(FUserName, AValue); }
  void SetPassword(const String& AValue) { FLock->GetAccess()->Setter(FPassword, AValue); }

protected:
  bool IsPasswordStored() const { return !Password().empty(); }
  String FUserName;
  String FPassword;
};

// A byte array that serialises itself as one binary value "_Data".
class TKVBinaryPersistent : public TLockPersistent, public ISerializable {
  KV_CLASS(TKVBinaryPersistent, TLockPersistent, ISerializable)
public:
  using TLockPersistent::TLockPersistent;
  // False (nothing changed) when ABytes equals the stored bytes; else stores a
  // copy. Takes no lock and reports nothing: callers report the change.
  bool SetBytes(const TBytes& ABytes);
  const TBytes& GetBytes() const noexcept { return FBytes; }
  int32_t Count() const noexcept { return static_cast<int32_t>(FBytes.size()); }
  // One byte; callers keep AIndex below Count.
  uint8_t GetItem(int32_t AIndex) const { return FBytes[static_cast<size_t>(AIndex)]; }
  void SetItem(int32_t AIndex, uint8_t AValue) { FBytes[static_cast<size_t>(AIndex)] = AValue; }

  void SerializationRead(IReader* AReader) override;
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;

protected:
  TBytes FBytes;
};

// ---------------------------------------------------------------------------
// Collection items

class TKVCollectionPoint : public TLockCollectionItem {
  KV_CLASS(TKVCollectionPoint, TLockCollectionItem)
public:
  using TLockCollectionItem::TLockCollectionItem;
  float X() const { return FLock->GetAccess()->Getter(FX); }
  float Y() const { return FLock->GetAccess()->Getter(FY); }
  void SetX(float AValue) { FLock->GetAccess()->Setter(FX, AValue); }
  void SetY(float AValue) { FLock->GetAccess()->Setter(FY, AValue); }
  // "(X,Y)", each in the general form with the current decimal separator.
  String GetDisplayName() const override;

protected:
  float FX = 0;
  float FY = 0;
};

using TKVCollectionPoints = TTypedCollection<TKVCollectionPoint>;

class TKVNamedCollectionItem : public TLockCollectionItem {
  KV_CLASS(TKVNamedCollectionItem, TLockCollectionItem)
public:
  using TLockCollectionItem::TLockCollectionItem;
  String Name() const { return FLock->GetAccess()->Getter(FName); }
  void SetName(const String& AValue);
  // The name, or the collection item's default display name when it is empty.
  String GetDisplayName() const override;
  // Runs after every change of the name.
  virtual void InvalidateItem() {}

protected:
  String FName;
};

class TKVOptionalNamedCollectionItem : public TKVNamedCollectionItem {
  KV_CLASS(TKVOptionalNamedCollectionItem, TKVNamedCollectionItem)
public:
  using TKVNamedCollectionItem::TKVNamedCollectionItem;
  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  void SetEnabled(bool AValue) { FLock->GetAccess()->Setter(FEnabled, AValue); }

protected:
  bool FEnabled = true;
};

// ---------------------------------------------------------------------------
// Language item

class TKVLanguage : public TObject {
  KV_CLASS(TKVLanguage, TObject)
public:
  explicit TKVLanguage(const TFunc<uint32_t>& AIDGetter) : FIDGetter(AIDGetter) {}
  explicit TKVLanguage(uint32_t AID);
  uint32_t ID() const { return FIDGetter(); }
  // The language's own localized name; empty for an identifier not known here.
  String LocalizedName() const;
  virtual uint32_t GetIntID() const { return FID; }

protected:
  TFunc<uint32_t> FIDGetter;
  uint32_t FID = 0;
};

// ---------------------------------------------------------------------------
// Read-only object list

// A list that owns its objects and offers them read-only: forward and reverse
// walks and a query, all reading through the virtual GetItem.
template <class T> class TKVReadOnlyObjectList : public TObject {
  KV_CLASS_INLINE(TKVReadOnlyObjectList, TObject)
public:
  using TQueryType = IContainerQuery<TKVReadOnlyObjectList*, IArrayList<T*>, T*>;

  ~TKVReadOnlyObjectList() override {
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) FreeObject(*it);
  }
  int32_t Add(T* AItem) {
    FItems.push_back(AItem);
    return static_cast<int32_t>(FItems.size()) - 1;
  }
  int32_t GetCountProp() const { return static_cast<int32_t>(FItems.size()); }
  T* GetItemProp(int32_t AIndex) { return GetItem(AIndex); }
  virtual T* GetItem(int32_t AIndex) {
    if (AIndex < 0 || AIndex >= GetCountProp())
      throw EArgumentOutOfRangeException("Argument out of range");
    return FItems[static_cast<size_t>(AIndex)];
  }

  Ref<IEnumerator<T*>> GetEnumerator() { return TBasicListEnumerator<T*>::Create(CountFunc(), ItemFunc()); }
  Ref<IReverseEnumeratorHost<T*>> GetReverse() {
    return TAutoReverseEnumeratorHost<T*>::Create(CountFunc(), ItemFunc());
  }
  Ref<IEnumerator<T*>> GetReverseEnumerator() { return GetReverse()->GetEnumerator(); }
  Ref<TQueryType> Query(bool AReverse = false) {
    return TArrayList<T*>::template CreateQuery<TKVReadOnlyObjectList*>(
        this, [this, AReverse]() -> Ref<IEnumerator<T*>> {
          return AReverse ? GetReverseEnumerator() : GetEnumerator();
        });
  }

private:
  TCountFunc CountFunc() {
    return [this] { return GetCountProp(); };
  }
  TGetItemFunc<T*> ItemFunc() {
    return [this](int32_t AIndex) { return GetItem(AIndex); };
  }
  std::vector<T*> FItems;
};

// ---------------------------------------------------------------------------
// Reference-counted lists

// A reference-counted read-only list whose count and items come from the
// virtual GetCount and GetItem (items are values: a point list's TPointF, an
// object list's T*): forward and reverse walks, the reverse view and a query,
// all in index order through those two.
template <class T> class TKVVirtualInterfacedObjectList : public TInterfacedObject {
  KV_CLASS_INLINE(TKVVirtualInterfacedObjectList, TInterfacedObject)
public:
  using TQueryType = IContainerQuery<TKVVirtualInterfacedObjectList*, IArrayList<T>, T>;

  virtual int32_t GetCount() = 0;
  virtual T GetItem(int32_t AIndex) = 0;

  Ref<IEnumerator<T>> GetEnumerator() { return TBasicListEnumerator<T>::Create(CountFunc(), ItemFunc()); }
  Ref<IReverseEnumeratorHost<T>> GetReverse() { return TAutoReverseEnumeratorHost<T>::Create(CountFunc(), ItemFunc()); }
  Ref<IEnumerator<T>> GetReverseEnumerator() { return GetReverse()->GetEnumerator(); }
  Ref<TQueryType> Query(bool AReverse = false) {
    return TArrayList<T>::template CreateQuery<TKVVirtualInterfacedObjectList*>(
        this, [this, AReverse]() -> Ref<IEnumerator<T>> {
          return AReverse ? GetReverseEnumerator() : GetEnumerator();
        });
  }

private:
  TCountFunc CountFunc() {
    return [this] { return GetCount(); };
  }
  TGetItemFunc<T> ItemFunc() {
    return [this](int32_t AIndex) { return GetItem(AIndex); };
  }
};

// Holds its items through the interface I (an item lives as long as a list or
// anyone else holds it) and answers them as their class T. An index outside
// the list raises the list's range error.
template <class T, class I> class TKVInterfacedObjectList : public TKVVirtualInterfacedObjectList<T*> {
  KV_CLASS_INLINE(TKVInterfacedObjectList, TKVVirtualInterfacedObjectList<T*>)
public:
  TKVInterfacedObjectList() : FItems(TArrayList<Ref<I>>::Create()) {}

  int32_t GetCount() override { return FItems->GetCount(); }
  T* GetItem(int32_t AIndex) override { return dynamic_cast<T*>(FItems->GetItem(AIndex).Get()); }
  void Add(const Ref<I>& AItem) { FItems->Add(AItem); }

protected:
  Ref<IArrayList<Ref<I>>> FItems;
};

// The interfaced list the detection and classification results use; it can
// also swap two items.
template <class T, class I> class TKVObjectListThread : public TKVInterfacedObjectList<T, I> {
  using TBase = TKVInterfacedObjectList<T, I>;
  KV_CLASS_INLINE(TKVObjectListThread, TBase)
public:
  void Exchange(int32_t AIndex1, int32_t AIndex2) { this->FItems->Swap(AIndex1, AIndex2); }
};

// ---------------------------------------------------------------------------
// Helpers

// The rectangle whose edges are the arguments rounded to nearest, ties to even.
TRect KVMakeRect(float ALeft, float ATop, float ARight, float ABottom);
// A colour of 0 or above unchanged; a negative one is a system colour: the
// colour of the system colour index in its low byte.
int32_t KVColorToRGB(int32_t AColor);
// With ACondition: a value not at least AMin (a NaN too) becomes AMin, else one
// above AMax becomes AMax. Answers the value.
double KVMinMax(double& AValue, double AMin, double AMax, bool ACondition);

} // namespace Korvane
