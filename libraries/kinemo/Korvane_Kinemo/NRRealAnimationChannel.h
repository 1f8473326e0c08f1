// The interpolating periods, and the real channel.
//
// For each interpolable value type X (Real, Single, Integer, DateTime, Date,
// Time, Color, AlphaColor) a unit declares, through KV_NR_INTERPOLATED_TYPE:
// TNRTimeLine<X>Periods, TNRTimeLine<X>ValuePeriod, TNRTimeLine<X>LinearPeriod,
// TNRTimeLine<X>CubicSplinePoint(s), TNRTimeLine<X>CubicSplinePeriod and
// TNRTimeLine<X>Channel. A value is worked on as its components (one number;
// red, green, blue for a colour; and alpha for an alpha colour) with
// P the previous value, V the period's Value, f the fraction of the period:
//
// - Linear: P + (V - P) f per component, in extended precision; integers and
//   colour components are rounded to the nearest, ties to even (V - P never
//   overflows: it is formed wider than 32 bits).
// - Cubic spline: the knots are P, P, the points' values, V, V; point i sits
//   at the share Interval_i of what remains of the period after the earlier
//   points (Interval_i is held within 0..1; one that is no number is stored
//   as 0). The segment holding f is the cardinal spline of its four knots
//   (CalcCubicSpline with the period's Tension); the last segment runs from
//   the last point (or P) to V. Tension is at least 0 (a value below 0, or
//   one that is no number, is stored as 0); the curve takes one beyond the
//   single range as the largest single. A segment of length 0 gives its
//   end knot, so no fraction is ever divided by 0. Integers round (ties to
//   even) and are held within 32 bits; colour components round and clamp to
//   0..255.
// - GetMinMaxValue of a spline: per component, the least and greatest of P, V,
//   the points and 1000 samples of the curve (fractions 0, 0.001, ...).
// - Setting a spline's Points copies the points given; nil (a document whose
//   Points is null) raises EConvertError "Cannot assign a nil to a ..." and
//   keeps the points, as assigning nil to any owned collection does. A point
//   assigned from a point of its kind takes its Interval and Value, so
//   assigning a spline period (or a channel, or a time line's Channels)
//   copies its points.
//
// Colours (TColor) are 0x00BBGGRR; a system colour (high byte 0xFF) is first
// resolved through the RTL's one system-colour table (SysColorRGB), and the
// built colour has a high byte of 0. Alpha colours are 0xAARRGGBB, read with
// KVGetRed/Green/Blue/Alpha and built with the four-component KVMakeColor.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "Canvexa.Types.h"
#include "NRTimeLineChannels.h"
#include "System.UITypes.h"

namespace Korvane {

// The cardinal spline from B to C with end tangents E (C - A) and E (D - B), at
// s in 0..1; s squared and cubed are formed in single precision, the sum in
// extended precision.
long double CalcCubicSpline(double A, double B, double C, double D, float E, float s);

// ---------------------------------------------------------------------------
// Value kinds: T, its component count N, its components, and the value built
// from (unrounded) components.

namespace detail {
inline long double NRRoundHalfEven(long double AValue) { return std::nearbyintl(AValue); }
inline uint32_t NRByte(long double AValue) {
  const long double r = NRRoundHalfEven(AValue);
  return r != r ? 0 : r < 0 ? 0 : r > 255 ? 255 : static_cast<uint32_t>(r);
}
} // namespace detail

template <class TFloat> struct TNRFloatKind {
  using T = TFloat;
  static constexpr size_t N = 1;
  static std::array<double, 1> Parts(T AValue) { return {static_cast<double>(AValue)}; }
  static T Build(const std::array<long double, 1>& AParts) { return static_cast<T>(AParts[0]); }
};

struct TNRIntegerKind {
  using T = int32_t;
  static constexpr size_t N = 1;
  static std::array<double, 1> Parts(T AValue) { return {static_cast<double>(AValue)}; }
  static T Build(const std::array<long double, 1>& AParts) {
    const long double r = detail::NRRoundHalfEven(AParts[0]);
    if (r != r) return 0;
    if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<T>(r);
  }
};

struct TNRColorKind {
  using T = TColor;
  static constexpr size_t N = 3;
  static std::array<double, 3> Parts(T AValue) {
    const uint32_t c = (static_cast<uint32_t>(AValue) >> 24) == 0xFF ? static_cast<uint32_t>(SysColorRGB(AValue & 0xFF))
                                                                     : static_cast<uint32_t>(AValue);
    return {double(c & 0xFF), double(c >> 8 & 0xFF), double(c >> 16 & 0xFF)};
  }
  static T Build(const std::array<long double, 3>& AParts) {
    return static_cast<T>(detail::NRByte(AParts[0]) | detail::NRByte(AParts[1]) << 8 | detail::NRByte(AParts[2]) << 16);
  }
};

struct TNRAlphaColorKind {
  using T = TAlphaColor;
  static constexpr size_t N = 4;
  static std::array<double, 4> Parts(T AValue) {
    return {double(KVGetRed(AValue)), double(KVGetGreen(AValue)), double(KVGetBlue(AValue)), double(KVGetAlpha(AValue))};
  }
  static T Build(const std::array<long double, 4>& AParts) {
    return KVMakeColor(uint8_t(detail::NRByte(AParts[3])), uint8_t(detail::NRByte(AParts[0])),
                       uint8_t(detail::NRByte(AParts[1])), uint8_t(detail::NRByte(AParts[2])));
  }
};

// P + (V - P) f per component.
template <class K> typename K::T NRLinear(const typename K::T& APrevious, const typename K::T& AValue, double AFraction) {
  const auto p = K::Parts(APrevious), v = K::Parts(AValue);
  std::array<long double, K::N> r;
  for (size_t i = 0; i < K::N; ++i)
    r[i] = static_cast<long double>(p[i]) + (static_cast<long double>(v[i]) - p[i]) * AFraction;
  return K::Build(r);
}

// ---------------------------------------------------------------------------
// The period templates

template <class K> class TNRTimeLineLinearPeriodOf : public TNRTimeLineValueHoldingPeriod<typename K::T> {
  using T = typename K::T;
  KV_CLASS_INLINE(TNRTimeLineLinearPeriodOf, TNRTimeLineValueHoldingPeriod<T>)
public:
  using TNRTimeLineValueHoldingPeriod<T>::TNRTimeLineValueHoldingPeriod;
  T GetValueAt(double AFraction, const T& APrevious) override { return NRLinear<K>(APrevious, this->FValue, AFraction); }
};

template <class K> class TNRTimeLineSplinePointOf : public TLockCollectionItem {
  using T = typename K::T;
  KV_CLASS_INLINE(TNRTimeLineSplinePointOf, TLockCollectionItem)
public:
  using TLockCollectionItem::TLockCollectionItem;
  double Interval() const { return FLock->GetAccess()->Getter(FInterval); }
  // NaN would compare as neither end and be stored as 1, taking the whole rest of the period.
  void SetInterval(double AValue) {
    FLock->GetAccess()->SetterMinMax(FInterval, std::isnan(AValue) ? 0.0 : AValue, 0.0, 1.0);
  }
  T Value() const { return FLock->GetAccess()->Getter(FValue); }
  void SetValue(const T& AValue) { FLock->GetAccess()->Setter(FValue, AValue); }
  double IntervalNoLock() const noexcept { return FInterval; }
  const T& ValueNoLock() const noexcept { return FValue; }
  // A point of the same kind gives its Interval and Value.
  void Assign(TPersistent* Source) override {
    auto* other = dynamic_cast<TNRTimeLineSplinePointOf*>(Source);
    if (!other) return TLockCollectionItem::Assign(Source);
    SetInterval(other->Interval());
    SetValue(other->Value());
  }

protected:
  double FInterval = 0.5;
  T FValue{};
};

template <class K, class TPoints> class TNRTimeLineSplinePeriodOf : public TNRTimeLineValueHoldingPeriod<typename K::T> {
  using T = typename K::T;
  KV_CLASS_INLINE(TNRTimeLineSplinePeriodOf, TNRTimeLineValueHoldingPeriod<T>)
public:
  explicit TNRTimeLineSplinePeriodOf(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                                     const TProc<>& AOnChange = nullptr)
      : TNRTimeLineValueHoldingPeriod<T>(AOwnerProperty, ALock, AOnChange), FPoints(this, this->FLock) {}

  TPoints* Points() const { return FPoints.Get(); }
  // Copies the intervals and values of AValue's points; nothing given is
  // refused (EConvertError, as assigning nil to a collection) and the points stay.
  void SetPoints(TPoints* AValue) {
    if (!AValue) return FPoints->Assign(nullptr);
    Ref<ILockSection> hold = this->FLock->WriteLock();
    if (!hold || AValue == FPoints.Get()) return;
    FPoints->Clear();
    for (int32_t i = 0; i < AValue->Count(); ++i) {
      auto* point = FPoints->Add();
      point->SetInterval(AValue->GetItem(i)->Interval());
      point->SetValue(AValue->GetItem(i)->Value());
    }
  }
  double Tension() const { return this->FLock->GetAccess()->Getter(FTension); }
  void SetTension(double AValue) {
    this->FLock->GetAccess()->SetterMin(FTension, std::isnan(AValue) ? 0.0 : AValue, 0.0);
  }

  T GetValueAt(double AFraction, const T& APrevious) override {
    const int32_t n = FPoints->Count();
    // Knot k: P for k < 2, the points' values, then V twice.
    auto knot = [&](int32_t k) -> T {
      if (k < 2) return APrevious;
      if (k < n + 2) return FPoints->GetNoLockItem(k - 2)->ValueNoLock();
      return this->FValue;
    };
    double remaining = 1, t = AFraction;
    for (int32_t i = 0; i < n; ++i) {
      const double segment = FPoints->GetNoLockItem(i)->IntervalNoLock() * remaining;
      remaining -= segment;
      if (segment >= t) return segment > 0 ? Segment(knot(i), knot(i + 1), knot(i + 2), knot(i + 3), t / segment) : knot(i + 2);
      t -= segment;
    }
    return remaining > 0 ? Segment(knot(n), knot(n + 1), knot(n + 2), knot(n + 3), t / remaining) : knot(n + 2);
  }

  std::pair<T, T> GetMinMaxValue(const T& APrevious) override {
    Ref<ILockSection> hold = this->FLock->ReadLock();
    std::array<double, K::N> lo = K::Parts(this->FValue), hi = lo;
    auto include = [&](const T& AValue) {
      const auto parts = K::Parts(AValue);
      for (size_t i = 0; i < K::N; ++i) {
        lo[i] = std::min(lo[i], parts[i]);
        hi[i] = std::max(hi[i], parts[i]);
      }
    };
    include(APrevious);
    for (int32_t i = 0; i < FPoints->Count(); ++i) include(FPoints->GetNoLockItem(i)->ValueNoLock());
    for (double x = 0; x < 1; x = static_cast<double>(static_cast<long double>(x) + 0.001L))
      include(GetValueAt(x, APrevious));
    std::array<long double, K::N> low, high;
    for (size_t i = 0; i < K::N; ++i) {
      low[i] = lo[i];
      high[i] = hi[i];
    }
    return {K::Build(low), K::Build(high)};
  }

private:
  T Segment(const T& A, const T& B, const T& C, const T& D, double s) const {
    const auto a = K::Parts(A), b = K::Parts(B), c = K::Parts(C), d = K::Parts(D);
    // Beyond the single range the tension would be infinite there, and the
    // curve no number even at its knots.
    const float tension = static_cast<float>(std::min(FTension, double(std::numeric_limits<float>::max())));
    std::array<long double, K::N> r;
    for (size_t i = 0; i < K::N; ++i) r[i] = CalcCubicSpline(a[i], b[i], c[i], d[i], tension, static_cast<float>(s));
    return K::Build(r);
  }

  TOwnedMember<TPoints> FPoints;
  double FTension = 1;
};

// ---------------------------------------------------------------------------
// The classes of one interpolable type X (kind K, output pin Pin).

#define KV_NR_INTERPOLATED_TYPE(X, K, Pin)                                                                         \
  class TNRTimeLine##X##Periods : public TNRTimeLineTypedPeriods<K::T> {                                           \
    KV_CLASS(TNRTimeLine##X##Periods, TNRTimeLineTypedPeriods<K::T>)                                               \
  public:                                                                                                          \
    using TNRTimeLineTypedPeriods<K::T>::TNRTimeLineTypedPeriods;                                                  \
  };                                                                                                               \
  using TNRBasicTimeLine##X##Period = TNRTimeLineTypedPeriod<K::T>;                                                \
  using TNRTimeLine##X##Period = TNRTimeLineValueHoldingPeriod<K::T>;                                              \
  class TNRTimeLine##X##ValuePeriod : public TNRTimeLine##X##Period {                                              \
    KV_CLASS(TNRTimeLine##X##ValuePeriod, TNRTimeLine##X##Period)                                                  \
  public:                                                                                                          \
    explicit TNRTimeLine##X##ValuePeriod(TPersistent* AOwnerProperty = nullptr,                                    \
                                         const Ref<IChangeNotifyLock>& ALock = nullptr,                            \
                                         const TProc<>& AOnChange = nullptr)                                       \
        : TNRTimeLine##X##Period(AOwnerProperty, ALock, AOnChange) {                                               \
      FValue = X##StartValue;                                                                                      \
    }                                                                                                              \
  };                                                                                                               \
  using TNRTimeLine##X##LinearPeriodBase = TNRTimeLineLinearPeriodOf<K>;                                           \
  class TNRTimeLine##X##LinearPeriod : public TNRTimeLine##X##LinearPeriodBase {                                   \
    KV_CLASS(TNRTimeLine##X##LinearPeriod, TNRTimeLine##X##LinearPeriodBase)                                       \
  public:                                                                                                          \
    explicit TNRTimeLine##X##LinearPeriod(TPersistent* AOwnerProperty = nullptr,                                   \
                                          const Ref<IChangeNotifyLock>& ALock = nullptr,                           \
                                          const TProc<>& AOnChange = nullptr)                                      \
        : TNRTimeLine##X##LinearPeriodBase(AOwnerProperty, ALock, AOnChange) {                                     \
      FValue = X##StartValue;                                                                                      \
    }                                                                                                              \
  };                                                                                                               \
  using TNRTimeLine##X##CubicSplinePointBase = TNRTimeLineSplinePointOf<K>;                                        \
  class TNRTimeLine##X##CubicSplinePoint : public TNRTimeLine##X##CubicSplinePointBase {                           \
    KV_CLASS(TNRTimeLine##X##CubicSplinePoint, TNRTimeLine##X##CubicSplinePointBase)                               \
  public:                                                                                                          \
    explicit TNRTimeLine##X##CubicSplinePoint(TCollection* ACollection = nullptr)                                  \
        : TNRTimeLine##X##CubicSplinePointBase(ACollection) {                                                      \
      FValue = X##StartValue;                                                                                      \
    }                                                                                                              \
  };                                                                                                               \
  class TNRTimeLine##X##CubicSplinePoints : public TTypedCollection<TNRTimeLine##X##CubicSplinePoint> {            \
    KV_CLASS(TNRTimeLine##X##CubicSplinePoints, TTypedCollection<TNRTimeLine##X##CubicSplinePoint>)                \
  public:                                                                                                          \
    using TTypedCollection<TNRTimeLine##X##CubicSplinePoint>::TTypedCollection;                                    \
  };                                                                                                               \
  using TNRTimeLine##X##CubicSplinePeriodBase = TNRTimeLineSplinePeriodOf<K, TNRTimeLine##X##CubicSplinePoints>;   \
  class TNRTimeLine##X##CubicSplinePeriod : public TNRTimeLine##X##CubicSplinePeriodBase {                         \
    KV_CLASS(TNRTimeLine##X##CubicSplinePeriod, TNRTimeLine##X##CubicSplinePeriodBase)                             \
  public:                                                                                                          \
    explicit TNRTimeLine##X##CubicSplinePeriod(TPersistent* AOwnerProperty = nullptr,                              \
                                               const Ref<IChangeNotifyLock>& ALock = nullptr,                      \
                                               const TProc<>& AOnChange = nullptr)                                 \
        : TNRTimeLine##X##CubicSplinePeriodBase(AOwnerProperty, ALock, AOnChange) {                                \
      FValue = X##StartValue;                                                                                      \
    }                                                                                                              \
  };                                                                                                               \
  using TNRTimeLine##X##ChannelBase = TNRTimeLineTypedChannel<K::T, Pin, TNRTimeLine##X##Periods>;                 \
  class TNRTimeLine##X##Channel : public TNRTimeLine##X##ChannelBase {                                             \
    KV_CLASS(TNRTimeLine##X##Channel, TNRTimeLine##X##ChannelBase)                                                 \
  public:                                                                                                          \
    explicit TNRTimeLine##X##Channel(TPersistent* AOwnerProperty = nullptr,                                        \
                                     const Ref<IChangeNotifyLock>& ALock = nullptr,                                \
                                     const TProc<>& AOnChange = nullptr)                                           \
        : TNRTimeLine##X##ChannelBase(AOwnerProperty, ALock, AOnChange) {                                          \
      FValue = X##StartValue;                                                                                      \
    }                                                                                                              \
  };

// The published blocks of the classes of X: Display the channel's display
// name; ValueImage, LinearImage, SplineImage an attribute naming the class
// whose image the period reuses, or nothing; the rest is appended to every
// Value property (an .Alias<...>() or nothing). X##StartValue is the start
// value of the channel, the periods and the points.
#define KV_NR_INTERPOLATED_TYPE_IMPL(X, UnitName, Display, ValueImage, LinearImage, SplineImage, ...)                  \
  KV_CLASS_IMPL(TNRTimeLine##X##Periods)                                                                           \
  KV_PUBLISHED(TNRTimeLine##X##Periods) { Published.Unit(UnitName); }                                                  \
  KV_CLASS_IMPL(TNRTimeLine##X##ValuePeriod)                                                                       \
  KV_PUBLISHED(TNRTimeLine##X##ValuePeriod) {                                                                      \
    Published.Unit(UnitName)                                                                                           \
        .Attr<NameAttribute>("Value")                                                                              \
        .Attr<PersistentCollectionAttribute>(TNRTimeLine##X##Periods::ClassInfo())                                 \
        ValueImage                                                                    \
        .Property("Value", &TNRTimeLine##X##ValuePeriod::Value, &TNRTimeLine##X##ValuePeriod::SetValue)            \
        .Default(X##StartValue) __VA_ARGS__;                                                                       \
  }                                                                                                                \
  KV_CLASS_IMPL(TNRTimeLine##X##LinearPeriod)                                                                      \
  KV_PUBLISHED(TNRTimeLine##X##LinearPeriod) {                                                                     \
    Published.Unit(UnitName)                                                                                           \
        .Attr<NameAttribute>("Linear")                                                                             \
        .Attr<CategoryAttribute>(TInterpolationCollectionsItemCategory::ClassInfo())                               \
        .Attr<PersistentCollectionAttribute>(TNRTimeLine##X##Periods::ClassInfo())                                 \
        LinearImage                                                                   \
        .Property("Value", &TNRTimeLine##X##LinearPeriod::Value, &TNRTimeLine##X##LinearPeriod::SetValue)          \
        .Default(X##StartValue) __VA_ARGS__;                                                                       \
  }                                                                                                                \
  KV_CLASS_IMPL(TNRTimeLine##X##CubicSplinePoint)                                                                  \
  KV_PUBLISHED(TNRTimeLine##X##CubicSplinePoint) {                                                                 \
    Published.Unit(UnitName)                                                                                           \
        .Property("Interval", &TNRTimeLine##X##CubicSplinePoint::Interval,                                         \
                  &TNRTimeLine##X##CubicSplinePoint::SetInterval)                                                  \
        .Default(0.5)                                                                                              \
        .Attr<DesignRangeAttribute>(0.0, 1.0)                                                                      \
        .Property("Value", &TNRTimeLine##X##CubicSplinePoint::Value, &TNRTimeLine##X##CubicSplinePoint::SetValue)  \
        .Default(X##StartValue) __VA_ARGS__;                                                                       \
  }                                                                                                                \
  KV_CLASS_IMPL(TNRTimeLine##X##CubicSplinePoints)                                                                 \
  KV_PUBLISHED(TNRTimeLine##X##CubicSplinePoints) { Published.Unit(UnitName); }                                        \
  KV_CLASS_IMPL(TNRTimeLine##X##CubicSplinePeriod)                                                                 \
  KV_PUBLISHED(TNRTimeLine##X##CubicSplinePeriod) {                                                                \
    Published.Unit(UnitName)                                                                                           \
        .Attr<NameAttribute>("Cubic Spline")                                                                       \
        .Attr<CategoryAttribute>(TInterpolationCollectionsItemCategory::ClassInfo())                               \
        .Attr<PersistentCollectionAttribute>(TNRTimeLine##X##Periods::ClassInfo())                                 \
        SplineImage                                                                   \
        .Property("Value", &TNRTimeLine##X##CubicSplinePeriod::Value, &TNRTimeLine##X##CubicSplinePeriod::SetValue) \
        .Default(X##StartValue) __VA_ARGS__                                                                        \
        .Property("Points", &TNRTimeLine##X##CubicSplinePeriod::Points, &TNRTimeLine##X##CubicSplinePeriod::SetPoints) \
        .Property("Tension", &TNRTimeLine##X##CubicSplinePeriod::Tension,                                          \
                  &TNRTimeLine##X##CubicSplinePeriod::SetTension)                                                  \
        .Default(1.0)                                                                                              \
        .Attr<DesignRangeAttribute>(0.0, 2.0);                                                                     \
  }                                                                                                                \
  KV_NR_CHANNEL_IMPL(X, UnitName, Display, X##StartValue __VA_OPT__(, ) __VA_ARGS__)

inline constexpr double RealStartValue = 0;
KV_NR_INTERPOLATED_TYPE(Real, TNRFloatKind<double>, TRZRealSourcePin)

} // namespace Korvane
