// The platform's small value records: points, rectangles and sizes (integer
// and float), complex numbers and key/value pairs. All are aggregates with
// defaulted comparisons (field by field in declaration order), so the default
// comparers and TValue treat them by their fields.
#pragma once

#include <compare>

#include "System.h"

namespace Korvane {

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
  friend constexpr auto operator<=>(const TPoint&, const TPoint&) = default;
};

namespace detail {
// Right - Left with the platform's 32-bit wrap-around instead of overflow.
constexpr int32_t Extent(int32_t AFrom, int32_t ATo) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(ATo) - static_cast<uint32_t>(AFrom));
}
} // namespace detail

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  constexpr int32_t Width() const noexcept { return detail::Extent(Left, Right); }
  constexpr int32_t Height() const noexcept { return detail::Extent(Top, Bottom); }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
  friend constexpr auto operator<=>(const TRect&, const TRect&) = default;
};

struct TSize {
  int32_t cx = 0;
  int32_t cy = 0;
  constexpr int32_t Width() const noexcept { return cx; }
  constexpr int32_t Height() const noexcept { return cy; }
  friend constexpr bool operator==(const TSize&, const TSize&) = default;
  friend constexpr auto operator<=>(const TSize&, const TSize&) = default;
};

struct TPointF {
  float X = 0;
  float Y = 0;
  friend constexpr bool operator==(const TPointF&, const TPointF&) = default;
  friend constexpr auto operator<=>(const TPointF&, const TPointF&) = default;
};

struct TRectF {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
  constexpr float Width() const noexcept { return Right - Left; }
  constexpr float Height() const noexcept { return Bottom - Top; }
  friend constexpr bool operator==(const TRectF&, const TRectF&) = default;
  friend constexpr auto operator<=>(const TRectF&, const TRectF&) = default;
};

// Real part, then imaginary part.
struct TComplex {
  double Re = 0;
  double Im = 0;
  friend constexpr bool operator==(const TComplex&, const TComplex&) = default;
  friend constexpr auto operator<=>(const TComplex&, const TComplex&) = default;
};

// A key and its value (the dictionaries' item). The comparisons exist when
// both field types have them; otherwise the default comparers walk the fields.
// (Not declared constexpr: they are whenever the fields' comparisons are, and
// fields such as Ref<I> have no constexpr comparison.)
template <class K, class V> struct TPair {
  K Key{};
  V Value{};
  friend bool operator==(const TPair&, const TPair&) = default;
  friend auto operator<=>(const TPair&, const TPair&) = default;
};

} // namespace Korvane
