// What each typed OPC point's unit defines (MZOPCGroup.Points.cpp and
// MZOPCGroup.ArrayPoints.cpp, never included elsewhere): for a kind of
// KV_OPC_KINDS, the class information, published members, constructors and
// value access of its write, read and read/write point and of its read
// points' common base.
#pragma once

#include "Korvane.Categories.Regulo.h"
#include "Korvane.Design.Components.h"
#include "MZOPCGroup.h"

// The access's category of the kind, and for array points the access's array category.
#define KV_OPC_POINT_CATEGORIES(Access, Cat, Array)                                                               \
  if constexpr (Array)                                                                                             \
    Published.Attr<CategoryAttribute>(std::initializer_list<TClassCategoryClass>{                                  \
        TOPC##Access##Cat##ControlToolbarCategory::ClassInfo(), TOPC##Access##ArrayControlToolbarCategory::ClassInfo()}); \
  else                                                                                                             \
    Published.Attr<CategoryAttribute>(TOPC##Access##Cat##ControlToolbarCategory::ClassInfo());
#define KV_OPC_POINT_IMPL(Kind, Value, Pin, Array, Fits, Shown, Cat, Event, ReadBase)                                              \
  KV_CLASS_IMPL(TMZOPCWrite##Kind##Point)                                                                          \
  KV_CLASS_IMPL(TMZOPCRead##Kind##Point)                                                                           \
  KV_CLASS_IMPL(TMZOPCReadWrite##Kind##Point)                                                                      \
  KV_PUBLISHED(TMZOPCWrite##Kind##Point) {                                                                         \
    Published.Unit("MZOPCGroup")                                                                                   \
        .Attr<NameAttribute>("Write " Shown " Point");                                                             \
    KV_OPC_POINT_CATEGORIES(Write, Cat, Array)                                                                     \
    Published.Property("InputPin", &TMZOPCWrite##Kind##Point::InputPin);                                           \
  }                                                                                                                \
  KV_PUBLISHED(TMZOPCRead##Kind##Point) {                                                                          \
    Published.Unit("MZOPCGroup")                                                                                   \
        .Attr<NameAttribute>("Read " Shown " Point");                                                              \
    KV_OPC_POINT_CATEGORIES(Read, Cat, Array)                                                                      \
    Published.Property("OutputPin", &TMZOPCRead##Kind##Point::OutputPin);                                          \
  }                                                                                                                \
  KV_PUBLISHED(TMZOPCReadWrite##Kind##Point) {                                                                     \
    Published.Unit("MZOPCGroup")                                                                                   \
        .Attr<NameAttribute>("Read/Write " Shown " Point");                                                        \
    KV_OPC_POINT_CATEGORIES(ReadWrite, Cat, Array)                                                                 \
    Published.Property("StatePin", &TMZOPCReadWrite##Kind##Point::StatePin);                                       \
  }                                                                                                                \
  TMZOPCWrite##Kind##Point::TMZOPCWrite##Kind##Point(TPersistent* AOwnerProperty,                                  \
                                                     const Ref<IChangeNotifyLock>& ALock, const TProc<>& AOnChange) \
      : TMZOPCPoint(AOwnerProperty, ALock, AOnChange),                                                             \
        FInputPin(TRZ##Pin##SinkPin::Create(GetOwnerComponent(), Ref<IBasicLock>(),                                \
                                            [this](TRZBasicPin*, const Value& AValue, bool) { Send(AValue); })) {  \
    FInputPin->SetName("InputPin");                                                                                \
  }                                                                                                                \
  TMZOPCRead##Kind##Point::TMZOPCRead##Kind##Point(TPersistent* AOwnerProperty,                                    \
                                                   const Ref<IChangeNotifyLock>& ALock, const TProc<>& AOnChange)  \
      : TMZOPCCommonRead##ReadBase##Point(AOwnerProperty, ALock, AOnChange),                                       \
        FOutputPin(TRZ##Pin##SourcePin::Create(GetOwnerComponent(), Ref<IBasicLock>())) {                          \
    FOutputPin->SetName("OutputPin");                                                                              \
  }                                                                                                                \
  TMZOPCReadWrite##Kind##Point::TMZOPCReadWrite##Kind##Point(                                                      \
      TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock, const TProc<>& AOnChange)                  \
      : TMZOPCCommonRead##Kind##Point(AOwnerProperty, ALock, AOnChange),                                           \
        FStatePin(TRZ##Pin##StatePin::Create(GetOwnerComponent(), Ref<IBasicLock>(),                               \
                                             [this](TRZBasicPin*, const Value& AValue, bool) {                     \
                                               WriteValue(OPCToVariant(AValue));                                   \
                                             })) {                                                                 \
    FStatePin->SetName("StatePin");                                                                                \
  }                                                                                                                \
  typename detail::TOPCForm<Value>::Type TMZOPCReadWrite##Kind##Point::GetValue() const {                          \
    return detail::OPCFormOf(FStatePin->GetValue());                                                               \
  }                                                                                                                \
  void TMZOPCReadWrite##Kind##Point::SetValue(const typename detail::TOPCForm<Value>::Type& AValue) {              \
    const Value v = detail::OPCPinValueOf<Value>(AValue);                                                          \
    FStatePin->SetValue(v);                                                                                        \
    WriteValue(OPCToVariant(v));                                                                                   \
  }                                                                                                                \
  KV_CLASS_IMPL(TMZOPCCommonRead##Kind##Point)                                                                     \
  KV_PUBLISHED(TMZOPCCommonRead##Kind##Point) {                                                                    \
    using C = TMZOPCCommonRead##Kind##Point;                                                                       \
    Published.Unit("MZOPCGroup").Property("OnDataChange", &C::OnDataChange, &C::SetOnDataChange).Default(nullptr); \
  }                                                                                                                \
  TMZOPC##Kind##DataEvent TMZOPCCommonRead##Kind##Point::OnDataChange() const {                                    \
    Ref<ILockSection> hold = FLock->ReadLock();                                                                    \
    return FOnDataChange;                                                                                          \
  }                                                                                                                \
  void TMZOPCCommonRead##Kind##Point::SetOnDataChange(const TMZOPC##Kind##DataEvent& AValue) {                     \
    Ref<ILockSection> hold = FLock->WriteLock();                                                                   \
    FOnDataChange = AValue;                                                                                        \
  }                                                                                                                \
  void TMZOPCCommonRead##Kind##Point::DataChanged(const OleVariant& AValue, TDateTime ATime, WORD AQuality) {       \
    const TMZOPC##Kind##DataEvent event = OnDataChange();                                                          \
    Value v{};                                                                                                     \
    if (event && OPCFromVariant(AValue, v)) event(this, detail::OPCFormOf(v), ATime, AQuality);                    \
  }
