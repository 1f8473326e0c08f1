// The time line's channels and periods.
//
// A channel (TNRTimeLineChannel, a named collection item of the time line's
// TNRTimeLineChannels) owns one output pin and its periods, played in order:
// each lasts Interval time units (at least 0: a value below 0, or one that is
// no number, is stored as 0) and sets the channel's value while it is
// current. A channel's pin carries the channel's Name, which the channels
// collection keeps unique within the time line (an unnamed channel gets
// "<Kind>Channel<n>" when it joins, the lowest n free), so a stored link
// finds the pin again after a reload. The channels collection keeps an
// index of its channels' names (each channel is listed from joining until it
// is freed, under the name it holds) and per kind the lowest n that may be
// free, so both the uniqueness check and a new channel's name cost a look-up,
// not a walk of the channels.
//
// Typed channel step at time t (DoAnimation): with no periods nothing is sent
// and the answer is false. Otherwise, from the start Value, each period whose
// Interval exceeds the remaining time gives the value at fraction
// remaining / Interval (GetValueAt, from the value the channel entered it
// with) and the answer is true; an elapsed period makes the running value its
// GetEndValue and takes its Interval off the remaining time. When every period
// has elapsed the running value is sent (for every kind the last period's
// Value: a finished channel holds it) and the answer is false. Sending is the
// pin's SetValue, which passes on changes only. Reset sends the start Value.
//
// Periods: the typed period answers GetEndValue (the value once it has
// elapsed), GetValueAt (by default the previous value until the fraction
// reaches 1, then the end value) and GetMinMaxValue (by default the end value
// twice). Value-holding periods end on their Value. The event period fires
// once per reset (SignalEvent).
//
// The step, Reset and the periods' value operations read fields as they stand:
// the time line calls them under its lock, which channels, periods and points
// share (their property setters take it).
#pragma once

#include <cmath>
#include <unordered_map>
#include <utility>

#include "Korvane.NamedItems.h"
#include "RZValuePins.h"
#include "System.SameTextHash.h"

namespace Korvane {

// ---------------------------------------------------------------------------
// Periods

class TNRBasicTimeLinePeriod : public TLockPersistent {
  KV_CLASS(TNRBasicTimeLinePeriod, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  double Interval() const { return FLock->GetAccess()->Getter(FInterval); }
  // NaN would pass every later period of the channel over at once.
  void SetInterval(double AValue) { FLock->GetAccess()->SetterMin(FInterval, std::isnan(AValue) ? 0.0 : AValue, 0.0); }
  double IntervalNoLock() const noexcept { return FInterval; }
  // The class's NameAttribute, else its class name.
  virtual String GetDisplayName() const;

protected:
  double FInterval = 1;
};

template <class T> class TNRTimeLineTypedPeriod : public TNRBasicTimeLinePeriod {
  KV_CLASS_INLINE(TNRTimeLineTypedPeriod, TNRBasicTimeLinePeriod)
public:
  using TValueType = T;
  using TNRBasicTimeLinePeriod::TNRBasicTimeLinePeriod;
  virtual std::pair<T, T> GetMinMaxValue(const T& APrevious) {
    const T last = GetEndValue(APrevious);
    return {last, last};
  }
  virtual T GetEndValue(const T&) { throw EAbstractError("Abstract Error"); }
  virtual T GetValueAt(double AFraction, const T& APrevious) {
    return AFraction < 1 ? APrevious : GetEndValue(APrevious);
  }
};

// A period that ends on its Value.
template <class T> class TNRTimeLineValueHoldingPeriod : public TNRTimeLineTypedPeriod<T> {
  KV_CLASS_INLINE(TNRTimeLineValueHoldingPeriod, TNRTimeLineTypedPeriod<T>)
public:
  using TNRTimeLineTypedPeriod<T>::TNRTimeLineTypedPeriod;
  T Value() const { return this->FLock->GetAccess()->Getter(FValue); }
  void SetValue(const T& AValue) { this->FLock->GetAccess()->Setter(FValue, AValue); }
  T GetEndValue(const T&) override { return FValue; }

protected:
  T FValue{};
};

// The periods of a channel, in playing order. A class is admitted when it
// names this collection class with PersistentCollectionAttribute.
template <class T> class TNRTimeLineTypedPeriods : public TTypedPersistentCollection<TNRTimeLineTypedPeriod<T>> {
  KV_CLASS_INLINE(TNRTimeLineTypedPeriods, TTypedPersistentCollection<TNRTimeLineTypedPeriod<T>>)
public:
  using TTypedPersistentCollection<TNRTimeLineTypedPeriod<T>>::TTypedPersistentCollection;
  bool CanAdd(TClass AType) override;
  void Assign(TPersistent* Source) override;
};

// Replaces ADest's items by copies of ASource's (same classes, same properties).
void NRCopyItems(TPersistentCollection* ADest, TPersistentCollection* ASource);
// Whether AType is admitted by the collection class ACollection (own attribute or inherited).
bool NRAdmits(TClass AType, TClass ACollection);

template <class T> bool TNRTimeLineTypedPeriods<T>::CanAdd(TClass AType) {
  return inherited::CanAdd(AType) && NRAdmits(AType, this->ClassType());
}
template <class T> void TNRTimeLineTypedPeriods<T>::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TPersistentCollection*>(Source)) NRCopyItems(this, other);
  else inherited::Assign(Source);
}

class TNRBasicTimeLineEventPeriod : public TNRBasicTimeLinePeriod {
  KV_CLASS(TNRBasicTimeLineEventPeriod, TNRBasicTimeLinePeriod)
public:
  using TNRBasicTimeLinePeriod::TNRBasicTimeLinePeriod;
};

class TNRTimeLineEventPeriod : public TNRBasicTimeLineEventPeriod {
  KV_CLASS(TNRTimeLineEventPeriod, TNRBasicTimeLineEventPeriod)
public:
  using TNRBasicTimeLineEventPeriod::TNRBasicTimeLineEventPeriod;
  // True, and marked, the first time since the last Reset.
  bool SignalEvent();
  void Reset() { FSignaled = false; }

private:
  bool FSignaled = false;
};

class TNRTimeLineEventPeriods : public TTypedPersistentCollection<TNRBasicTimeLineEventPeriod> {
  KV_CLASS(TNRTimeLineEventPeriods, TTypedPersistentCollection<TNRBasicTimeLineEventPeriod>)
public:
  using TTypedPersistentCollection<TNRBasicTimeLineEventPeriod>::TTypedPersistentCollection;
  void Assign(TPersistent* Source) override;
};

// ---------------------------------------------------------------------------
// Channels

class TNRTimeLineChannels;

class TNRTimeLineChannel : public TNamedPersistentItem {
  KV_CLASS(TNRTimeLineChannel, TNamedPersistentItem)
public:
  using TNamedPersistentItem::TNamedPersistentItem;
  ~TNRTimeLineChannel() override;
  virtual void Reset() {}
  // One step at time ATime; true while the channel is inside its periods.
  virtual bool DoAnimation(double ATime);
  virtual TPersistentCollection* GetAllPeriods();
  // The channel's output pin.
  virtual TRZBasicPin* GetOutputPin() { return nullptr; }

protected:
  void NameChanged() override;
  bool NameTakenInCollection(const String& AName) const override;

private:
  friend class TNRTimeLineChannels;
  // The collection whose name index lists this channel, and the name it is listed under.
  TNRTimeLineChannels* FListedIn = nullptr;
  String FListedName;
};

class TNRTimeLineChannels : public TTypedPersistentCollection<TNRTimeLineChannel> {
  KV_CLASS(TNRTimeLineChannels, TTypedPersistentCollection<TNRTimeLineChannel>)
public:
  using TTypedPersistentCollection<TNRTimeLineChannel>::TTypedPersistentCollection;
  ~TNRTimeLineChannels() override;
  void Assign(TPersistent* Source) override;
  // Whether a listed channel other than AExcept holds AName (without case).
  bool NameListed(const TNRTimeLineChannel* AExcept, const String& AName) const;

protected:
  // A channel joining without a name gets the first free "<Kind>Channel<n>";
  // every joining channel is listed in the name index.
  void DoNotify(TItem AItem1, TItem AItem2, TPeristentOperation AAction) override;

private:
  friend class TNRTimeLineChannel;
  void List(TNRTimeLineChannel* AChannel);
  void Unlist(TNRTimeLineChannel* AChannel);
  // How many listed channels hold each name.
  std::unordered_map<String, int32_t, TSameTextHash, TSameTextEqual> FNames;
  // Per "<Kind>Channel" base: every n below it is taken.
  std::unordered_map<String, int32_t, TSameTextHash, TSameTextEqual> FNextNumber;
};

template <class T> class TNRTimeLineBasicTypedChannel : public TNRTimeLineChannel {
  KV_CLASS_INLINE(TNRTimeLineBasicTypedChannel, TNRTimeLineChannel)
public:
  using TNRTimeLineChannel::TNRTimeLineChannel;
  T Value() const { return FLock->GetAccess()->Getter(FValue); }
  void SetValue(const T& AValue) { FLock->GetAccess()->Setter(FValue, AValue); }

protected:
  T FValue{};
};

template <class T, class TPin, class TPeriods>
class TNRTimeLineTypedChannel : public TNRTimeLineBasicTypedChannel<T> {
  KV_CLASS_INLINE(TNRTimeLineTypedChannel, TNRTimeLineBasicTypedChannel<T>)
public:
  explicit TNRTimeLineTypedChannel(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                                   const TProc<>& AOnChange = nullptr)
      : TNRTimeLineBasicTypedChannel<T>(AOwnerProperty, ALock, AOnChange),
        FOutputPin(TPin::Create(this->GetOwnerComponent(), Ref<IBasicLock>(this->FLock.Get()))),
        FPeriods(this, this->FLock) {}

  TPin* OutputPin() const { return FOutputPin.Get(); }
  void SetOutputPin(TPin*) {}
  TPeriods* Periods() const { return FPeriods.Get(); }
  void SetPeriods(TPeriods* AValue) { FPeriods->Assign(AValue); }
  TRZBasicPin* GetOutputPin() override { return FOutputPin.Get(); }
  TPersistentCollection* GetAllPeriods() override { return FPeriods.Get(); }

  void Reset() override { FOutputPin->SetValue(this->FValue); }

  bool DoAnimation(double ATime) override {
    const int32_t count = FPeriods->GetCount();
    if (count == 0) return false;
    T value = this->FValue;
    double remaining = ATime;
    for (int32_t i = 0; i < count; ++i) {
      auto* period = FPeriods->GetItem(i);
      const double interval = period->IntervalNoLock();
      if (interval > remaining) {
        FOutputPin->SetValue(period->GetValueAt(remaining / interval, value));
        return true;
      }
      value = period->GetEndValue(value);
      remaining -= interval;
    }
    FOutputPin->SetValue(value);
    return false;
  }

private:
  // Freed after the periods (members go in reverse order).
  Ref<TPin> FOutputPin;
  TOwnedMember<TPeriods> FPeriods;
};

// The published block of TNRTimeLine<X>Channel: Display its display name,
// StartValue the default of Value, then what is appended to the Value
// property (an .Alias<...>() or nothing).
#define KV_NR_CHANNEL_IMPL(X, UnitName, Display, StartValue, ...)                                                 \
  KV_CLASS_IMPL(TNRTimeLine##X##Channel)                                                                           \
  KV_PUBLISHED(TNRTimeLine##X##Channel) {                                                                          \
    Published.Unit(UnitName)                                                                                       \
        .Attr<NameAttribute>(Display)                                                                              \
        .Attr<CategoryAttribute>(TValuesCollectionsItemCategory::ClassInfo())                                      \
        .Attr<RZPinGroupAttribute>(TNRTimeLine##X##Channel::ClassInfo())                                           \
        .Property("OutputPin", &TNRTimeLine##X##Channel::OutputPin, &TNRTimeLine##X##Channel::SetOutputPin)        \
        .Property("Value", &TNRTimeLine##X##Channel::Value, &TNRTimeLine##X##Channel::SetValue)                    \
        .Default(StartValue) __VA_ARGS__                                                                           \
        .Property("Periods", &TNRTimeLine##X##Channel::Periods, &TNRTimeLine##X##Channel::SetPeriods);             \
  }

// The classes of a type X (T values, output pin Pin) whose channels hold
// value periods only: TNRTimeLine<X>Periods, TNRTimeLine<X>ValuePeriod,
// TNRTimeLine<X>Channel; KV_NR_VALUE_TYPE_IMPL publishes them (Display the
// channel's display name, StartValue the start value, then an attribute
// naming the class whose image the value period reuses, or nothing).
#define KV_NR_VALUE_TYPE(X, T, Pin)                                                                                \
  class TNRTimeLine##X##Periods : public TNRTimeLineTypedPeriods<T> {                                              \
    KV_CLASS(TNRTimeLine##X##Periods, TNRTimeLineTypedPeriods<T>)                                                  \
  public:                                                                                                          \
    using TNRTimeLineTypedPeriods<T>::TNRTimeLineTypedPeriods;                                                     \
  };                                                                                                               \
  using TNRBasicTimeLine##X##Period = TNRTimeLineTypedPeriod<T>;                                                   \
  using TNRTimeLine##X##Period = TNRTimeLineValueHoldingPeriod<T>;                                                 \
  class TNRTimeLine##X##ValuePeriod : public TNRTimeLine##X##Period {                                              \
    KV_CLASS(TNRTimeLine##X##ValuePeriod, TNRTimeLine##X##Period)                                                  \
  public:                                                                                                          \
    using TNRTimeLine##X##Period::TNRTimeLine##X##Period;                                                           \
  };                                                                                                               \
  using TNRTimeLine##X##ChannelBase = TNRTimeLineTypedChannel<T, Pin, TNRTimeLine##X##Periods>;                    \
  class TNRTimeLine##X##Channel : public TNRTimeLine##X##ChannelBase {                                             \
    KV_CLASS(TNRTimeLine##X##Channel, TNRTimeLine##X##ChannelBase)                                                 \
  public:                                                                                                          \
    using TNRTimeLine##X##ChannelBase::TNRTimeLine##X##ChannelBase;                                                 \
  };

#define KV_NR_VALUE_TYPE_IMPL(X, UnitName, Display, StartValue, ValueImage)                                       \
  KV_CLASS_IMPL(TNRTimeLine##X##Periods)                                                                           \
  KV_PUBLISHED(TNRTimeLine##X##Periods) { Published.Unit(UnitName); }                                              \
  KV_CLASS_IMPL(TNRTimeLine##X##ValuePeriod)                                                                       \
  KV_PUBLISHED(TNRTimeLine##X##ValuePeriod) {                                                                      \
    Published.Unit(UnitName)                                                                                       \
        .Attr<NameAttribute>("Value")                                                                              \
        .Attr<PersistentCollectionAttribute>(TNRTimeLine##X##Periods::ClassInfo())                                 \
        ValueImage                                                                                                 \
        .Property("Value", &TNRTimeLine##X##ValuePeriod::Value, &TNRTimeLine##X##ValuePeriod::SetValue)            \
        .Default(StartValue);                                                                                         \
  }                                                                                                                \
  KV_NR_CHANNEL_IMPL(X, UnitName, Display, StartValue)

KV_NR_VALUE_TYPE(Boolean, bool, TRZBoolSourcePin)

} // namespace Korvane
