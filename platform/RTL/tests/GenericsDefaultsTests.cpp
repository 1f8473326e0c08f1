/*
 * Pins down how default comparison, equality and hashing treat records, floats, strings,
 * references, GUIDs, sets, arrays and TValue, and how the interface comparers follow the same
 * rules. The small types at the top take different routes: a walk over the fields, operators of
 * their own, or no route at all, and static_asserts fix some of these choices at compile time.
 * ExpectConsistent ties the three operations together for a pair of values, so several tests call
 * it beside the exact sign they expect.
 */
#include <gtest/gtest.h>

#include "System.Generics.Defaults.h"
#include "System.Rtti.h"
#include "System.SysUtils.h"
#include "System.Types.h"

#include <functional>
#include <limits>

using namespace Korvane;

namespace {

// Padding after C and after S; no operators, so the fields are walked.
struct TPadded {
  char C;
  int32_t I;
  int16_t S;
  double D;
};
// Fails the build on a layout without padding, where the padding test would have nothing to show.
// With 4-byte int32_t and 8-byte double alignment the fields take 15 bytes and the record 24.
static_assert(sizeof(TPadded) > sizeof(char) + sizeof(int32_t) + sizeof(int16_t) + sizeof(double));

// Same layout with defaulted operators.
struct TPaddedWithOperators {
  char C;
  int32_t I;
  int16_t S;
  double D;
  friend bool operator==(const TPaddedWithOperators&, const TPaddedWithOperators&) = default;
  friend auto operator<=>(const TPaddedWithOperators&, const TPaddedWithOperators&) = default;
};

// Fields of every kind the walk reaches, a nested record and bit-fields.
struct TNested {
  TPadded Inner;
  String Name;
  TValue Tag;
  std::vector<int32_t> Items;
  // Low holds 0 to 7 and High 0 to 31, so the values 5, 17 and 18 used below fit without being
  // cut.
  uint8_t Low : 3;
  uint8_t High : 5;
};

// A written (not member-wise) equality with a matching hash.
struct TCaseless {
  String Text;
  // Equality ignores case, so a hash over the raw text would break the rule that equal values hash
  // alike; the std::hash specialization below folds the case to match.
  friend bool operator==(const TCaseless& a, const TCaseless& b) { return SameText(a.Text, b.Text); }
};

// Ordered only by operator<.
class TLessOnly {
public:
  explicit TLessOnly(int32_t AValue = 0) : FValue(AValue) {}
  // The only relation offered: a three-way result has to come from asking it in both directions,
  // and equality from neither side being less.
  bool operator<(const TLessOnly& o) const { return FValue < o.FValue; }

private:
  int32_t FValue;
};

// Nothing to compare with: private fields, no operators.
class TDefaultsOpaque {
  int32_t FValue = 0;

public:
  int32_t Value() const { return FValue; }
};
static_assert(!detail::CanCompare<TDefaultsOpaque>() && !detail::CanEquate<TDefaultsOpaque>() && !detail::CanHash<TDefaultsOpaque>());
static_assert(detail::CanCompare<TPadded>() && detail::CanHash<TNested>() && !detail::CanCompare<std::function<void()>>());

// Aggregates the walk cannot take apart: a C-array field, a base class.
struct TNamed {
  char Name[8];
  int32_t Id;
};
struct TNamedWithOperators {
  char Name[8];
  int32_t Id;
  friend bool operator==(const TNamedWithOperators&, const TNamedWithOperators&) = default;
  friend auto operator<=>(const TNamedWithOperators&, const TNamedWithOperators&) = default;
};
struct TBase {
  int32_t X;
};
struct TDerived : TBase {
  int32_t Z;
};

// Overwrites the whole object, padding included, so it must run before the fields are assigned. It
// suits only plain data: a String or TValue member would be destroyed by it.
template <class T> void FillGarbage(T& AValue, unsigned char AByte) { std::memset(static_cast<void*>(&AValue), AByte, sizeof(T)); }

// Checks that Compare, Equals and Hash agree for a pair and that the order is antisymmetric.
template <class T> void ExpectConsistent(const T& a, const T& b) {
  const int32_t ab = DefaultCompare(a, b), ba = DefaultCompare(b, a);
  // Comparing with the negated reverse result also covers equality, since 0 is its own negative.
  EXPECT_EQ(ab, -ba);
  EXPECT_EQ(DefaultEquals(a, b), ab == 0);
  // The hash is checked for equal pairs only, because unequal values may collide.
  if (ab == 0) {
    EXPECT_EQ(DefaultHash(a), DefaultHash(b));
  }
}

struct IDefaultsShape : IInterface {
  KV_GUID(IDefaultsShape, "{0C6E2A9B-5D3F-4E21-8B7A-9F1D2C3B4A51}")
};

class TDefaultsShape : public TInterfacedObject, public IDefaultsShape {
  KV_CLASS_INLINE(TDefaultsShape, TInterfacedObject, IDefaultsShape)
};

// Two methods with the same signature let events differ in the member alone while the target stays
// the same.
class TReceiver : public TObject {
  KV_CLASS_INLINE(TReceiver, TObject)
public:
  void First(TObject*) {}
  void Second(TObject*) {}
};

enum TFlag : uint8_t { fA, fB, fC };

} // namespace

// Stands outside the unnamed namespace, as a std template cannot be specialized there, and ahead
// of the tests, since a specialization must be declared before its first use. "Abc" and "aBC" both
// hash as "ABC".
template <> struct std::hash<TCaseless> {
  size_t operator()(const TCaseless& v) const noexcept { return std::hash<String>{}(UpperCase(v.Text)); }
};

TEST(DefaultComparers, PaddingNeverDecides) {
  TPadded a, b;
  FillGarbage(a, 0xAA);
  FillGarbage(b, 0x55);
  a.C = b.C = 'x';
  a.I = b.I = 7;
  a.S = b.S = -3;
  a.D = b.D = 1.5;
  // Guards the test itself: had the assignments evened out the padding, the checks below would
  // pass without proving anything.
  ASSERT_NE(std::memcmp(&a, &b, sizeof a), 0); // the bytes differ, in the padding only
  EXPECT_TRUE(DefaultEquals(a, b));
  EXPECT_EQ(DefaultCompare(a, b), 0);
  EXPECT_EQ(DefaultHash(a), DefaultHash(b));
  EXPECT_TRUE(TValue::From(a).ToString() == TValue::From(b).ToString());

  // The same check for a type whose equality and order can come from its operators. These supply
  // no hash, so the hash needs its own check against padding.
  TPaddedWithOperators c, d;
  FillGarbage(c, 0xAA);
  FillGarbage(d, 0x55);
  c.C = d.C = 'x';
  c.I = d.I = 7;
  c.S = d.S = -3;
  c.D = d.D = 1.5;
  EXPECT_TRUE(DefaultEquals(c, d));
  EXPECT_EQ(DefaultCompare(c, d), 0);
  EXPECT_EQ(DefaultHash(c), DefaultHash(d));

  // Through TValue and the interface comparers as well.
  EXPECT_TRUE(DefaultEquals(TValue::From(a), TValue::From(b)));
  EXPECT_EQ(TEqualityComparer<TPadded>::Default()->GetHashCode(a), TEqualityComparer<TPadded>::Default()->GetHashCode(b));
}

TEST(DefaultComparers, RecordsCompareFieldByFieldInDeclarationOrder) {
  const TPadded base{'b', 5, 5, 5.0};
  const std::pair<TPadded, int32_t> rows[] = {
      {{'b', 5, 5, 5.0}, 0},   {{'a', 9, 9, 9.0}, 1}, // the first field decides
      {{'b', 4, 9, 9.0}, 1},   {{'b', 5, 6, 0.0}, -1},
      {{'b', 5, 5, 5.5}, -1},
  };
  for (const auto& [other, expected] : rows) {
    EXPECT_EQ(DefaultCompare(base, other), expected);
    ExpectConsistent(base, other);
  }

  TNested x{}, y{};
  x.Name = y.Name = "n";
  x.Tag = TValue::From(1);
  y.Tag = TValue::From(1);
  x.Items = y.Items = {1, 2};
  x.Low = y.Low = 5;
  x.High = y.High = 17;
  EXPECT_TRUE(DefaultEquals(x, y));
  EXPECT_EQ(DefaultHash(x), DefaultHash(y));
  y.High = 18; // the last (bit-)field decides
  EXPECT_EQ(DefaultCompare(x, y), -1);
  // High goes back to 17 so that Tag is the only difference left, 1 against 2.
  y.High = 17;
  y.Tag = TValue::From(2);
  EXPECT_EQ(DefaultCompare(x, y), -1);
  ExpectConsistent(x, y);

  // TPair and the platform records use their defaulted operators.
  EXPECT_EQ(DefaultCompare(TPair<String, int32_t>{"a", 2}, TPair<String, int32_t>{"b", 1}), -1);
  // The first three members are equal, so the fourth decides, 2 against 1.
  EXPECT_EQ(DefaultCompare(TRect{0, 0, 2, 2}, TRect{0, 0, 2, 1}), 1);
  // A pair holding a TValue has no operators: walked.
  EXPECT_EQ(DefaultCompare(TPair<String, TValue>{"k", TValue::From(1)}, TPair<String, TValue>{"k", TValue::From(1)}), 0);
}

TEST(DefaultComparers, RecordsWithTheirOwnOperators) {
  EXPECT_TRUE(DefaultEquals(TCaseless{"Abc"}, TCaseless{"aBC"}));
  EXPECT_EQ(DefaultHash(TCaseless{"Abc"}), DefaultHash(TCaseless{"aBC"})); // std::hash before the fields
  // 1 < 2 holds, giving -1; for the pair 2 and 2 neither direction holds, giving 0 and therefore
  // equality.
  EXPECT_EQ(DefaultCompare(TLessOnly(1), TLessOnly(2)), -1);
  EXPECT_EQ(DefaultCompare(TLessOnly(2), TLessOnly(2)), 0);
  EXPECT_TRUE(DefaultEquals(TLessOnly(2), TLessOnly(2)));
}

TEST(DefaultComparers, AggregatesThatCannotBeWalked) {
  // Operators open comparison and equality to TNamedWithOperators, but not hashing: that would
  // need a std::hash or a walk, and the array field stops the walk.
  static_assert(!detail::CanEquate<TNamed>() && !detail::CanCompare<TDerived>() && !detail::CanHash<TNamedWithOperators>());
  const TNamedWithOperators a{"abc", 2}, b{"abd", 1};
  // The name decides at its third character, 'c' before 'd', before Id is reached, where 2 against
  // 1 would give the opposite sign.
  EXPECT_EQ(DefaultCompare(a, b), -1);
  EXPECT_FALSE(DefaultEquals(a, b));

  // TValue holds them all, shows them by type name and refuses what they lack.
  const TValue named = TValue::From(TNamed{"x", 1});
  EXPECT_EQ(named.ToString(), "(TNamed)");
  EXPECT_EQ(TValue::From(TDerived{}).ToString(), "(TDerived)");
  EXPECT_EQ(named.AsType<TNamed>().Id, 1);
  // Even a value compared with itself raises: there is no shortcut for identical operands that
  // would hide the missing comparison.
  EXPECT_THROW(DefaultEquals(named, named), ENotSupportedException);
  EXPECT_TRUE(DefaultEquals(TValue::From(a), TValue::From(a)));
  EXPECT_THROW(DefaultHash(TValue::From(a)), ENotSupportedException);
}

TEST(DefaultComparers, FloatsTreatNaNConsistently) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(DefaultEquals(nan, nan));
  EXPECT_EQ(DefaultCompare(nan, nan), 0);
  // The two NaNs differ in their sign bit, yet they count as equal and so must share a hash.
  EXPECT_EQ(DefaultHash(nan), DefaultHash(-nan));
  // NaN sorts above everything, positive infinity included. This gives a total order, which
  // sorting and searching rely on and the built-in operators do not provide.
  EXPECT_EQ(DefaultCompare(inf, nan), -1);
  EXPECT_EQ(DefaultCompare(nan, -inf), 1);
  EXPECT_TRUE(DefaultEquals(-0.0, 0.0));
  // The zeros have different bit patterns, so a hash over the raw bytes would split two equal
  // keys.
  EXPECT_EQ(DefaultHash(-0.0), DefaultHash(0.0));
  EXPECT_EQ(DefaultCompare(1.0f, 2.0f), -1);

  // A record whose defaulted == says NaN != NaN still finds itself.
  const TPointF p{std::numeric_limits<float>::quiet_NaN(), 1};
  // Confirms the starting point: the record's own == really does reject itself, so the next checks
  // show that the default comparers do not take that answer.
  ASSERT_FALSE(p == p);
  EXPECT_TRUE(DefaultEquals(p, p));
  EXPECT_EQ(DefaultCompare(p, p), 0);
  EXPECT_EQ(DefaultCompare(p, TPointF{1e30f, 1}), 1);
  EXPECT_EQ(DefaultHash(p), DefaultHash(TPointF{-std::numeric_limits<float>::quiet_NaN(), 1}));
}

TEST(DefaultComparers, OrdinalsAndStrings) {
  EXPECT_EQ(DefaultCompare<int32_t>(-1, 1), -1);
  // Read as a signed 32-bit number, 4000000000 would be negative and the sign would flip.
  EXPECT_EQ(DefaultCompare<uint32_t>(4000000000u, 1), 1);
  EXPECT_EQ(DefaultCompare(fC, fA), 1);
  EXPECT_EQ(DefaultCompare(false, true), -1);
  // As an unsigned byte '\xE9' is 233 and sorts after 'a', which is 97; as a signed char it would
  // be -23 and sort before it.
  EXPECT_EQ(DefaultCompare<char>('\xE9', 'a'), 1); // AnsiChar is unsigned
  // Ordinal: byte-wise with unsigned bytes, shorter first on a common prefix.
  EXPECT_EQ(DefaultCompare<String>("B", "a"), -1);
  // The lead byte 0xC3 is 195, above 'z' at 122. Signed bytes would reverse the result.
  EXPECT_EQ(DefaultCompare<String>("\xC3\xA9", "z"), 1);
  EXPECT_EQ(DefaultCompare<String>("ab", "abc"), -1);
  EXPECT_EQ(DefaultCompare<String>("", ""), 0);
  EXPECT_FALSE(DefaultEquals<String>("a", "A"));
  EXPECT_EQ(DefaultHash<String>("same"), DefaultHash(String("same")));
}

TEST(DefaultComparers, ReferencesByAddress) {
  Ref<IDefaultsShape> a(TDefaultsShape::Create()), b(TDefaultsShape::Create());
  IDefaultsShape* pa = a.Get();
  IDefaultsShape* pb = b.Get();
  // The allocator may place the two objects either way round, so the expected sign is worked out
  // from the actual addresses.
  const int32_t order = reinterpret_cast<uintptr_t>(pa) < reinterpret_cast<uintptr_t>(pb) ? -1 : 1;
  EXPECT_EQ(DefaultCompare(a, b), order);
  EXPECT_EQ(DefaultCompare(pa, pb), order);
  // A second reference to the same object is equal to the first: the pointer held counts, not the
  // Ref around it.
  EXPECT_EQ(DefaultCompare(a, Ref<IDefaultsShape>(pa)), 0);
  EXPECT_EQ(DefaultHash(a), DefaultHash(Ref<IDefaultsShape>(pa)));
  EXPECT_FALSE(DefaultEquals(a, b));

  // The object pointer may differ from the interface pointer, as the interface is the second base
  // class. The order is therefore worked out anew from these addresses.
  TObject* oa = InterfaceToObject(pa);
  TObject* ob = InterfaceToObject(pb);
  EXPECT_EQ(DefaultCompare(oa, ob), reinterpret_cast<uintptr_t>(oa) < reinterpret_cast<uintptr_t>(ob) ? -1 : 1);
  EXPECT_TRUE(DefaultEquals(oa, oa));
  EXPECT_FALSE(DefaultEquals<TClass>(TDefaultsShape::ClassInfo(), TInterfacedObject::ClassInfo()));
  EXPECT_TRUE(DefaultEquals<TClass>(TDefaultsShape::ClassInfo(), oa->ClassType()));

  // Closures by identity; events by target and member.
  TProc<> f = [] {};
  TProc<> g = [] {};
  // A copy keeps the identity of its closure, while g has the same empty body and is still a
  // different one.
  EXPECT_TRUE(DefaultEquals(f, TProc<>(f)));
  EXPECT_FALSE(DefaultEquals(f, g));
  ExpectConsistent(f, g);

  TReceiver* r1 = TReceiver::Create();
  TReceiver* r2 = TReceiver::Create();
  const TNotifyEvent e1(r1, &TReceiver::First), e1again(r1, &TReceiver::First);
  const TNotifyEvent e2(r1, &TReceiver::Second), e3(r2, &TReceiver::First);
  EXPECT_TRUE(DefaultEquals(e1, e1again));
  EXPECT_EQ(DefaultCompare(e1, e1again), 0);
  EXPECT_EQ(DefaultHash(e1), DefaultHash(e1again));
  // In turn the other event differs in the member, in the target, and by being empty.
  for (const TNotifyEvent& other : {e2, e3, TNotifyEvent()}) {
    EXPECT_FALSE(DefaultEquals(e1, other));
    EXPECT_NE(DefaultCompare(e1, other), 0);
    ExpectConsistent(e1, other);
  }
  // The receivers are held by raw pointers and freed by hand, after the last comparison of events
  // that point to them.
  r1->Free();
  r2->Free();
}

TEST(DefaultComparers, GuidsByteWise) {
  // D1 is stored little-endian: byte-wise order differs from numeric order.
  const TGUID one("{00000001-0000-0000-0000-000000000000}");
  const TGUID big("{00000100-0000-0000-0000-000000000000}");
  // D1 is stored as 01 00 00 00 in one and as 00 01 00 00 in big, so the first byte already makes
  // one the greater, although 1 is less than 256 as a number.
  EXPECT_EQ(DefaultCompare(one, big), 1);
  EXPECT_EQ(DefaultCompare(big, one), -1);
  EXPECT_EQ(DefaultCompare(one, TGUID("{00000001-0000-0000-0000-000000000000}")), 0);
  EXPECT_EQ(DefaultHash(one), HashGUID(one));
  // Differs from one in the very last byte only, so a comparison that stopped early would miss it.
  const TGUID last("{00000001-0000-0000-0000-000000000001}");
  EXPECT_EQ(DefaultCompare(one, last), -1);
  EXPECT_FALSE(DefaultEquals(one, last));
}

TEST(DefaultComparers, SetsVectorsAndArrays) {
  using TFlags = TSet<TFlag, 8>;
  EXPECT_TRUE(DefaultEquals(TFlags{fA, fC}, TFlags{fC, fA}));
  // The signs match sets read as bit masks: {fA} is 1 and {fB} is 2. In the wide set below, {fC}
  // is 4 against 3 for {fA, fB}.
  EXPECT_EQ(DefaultCompare(TFlags{fA}, TFlags{fB}), -1);
  EXPECT_EQ(DefaultHash(TFlags{fA, fC}), DefaultHash(TFlags{fC, fA}));
  using TWide = TSet<TFlag, 130>;
  EXPECT_EQ(DefaultCompare(TWide{fC}, TWide{fA, fB}), 1);

  // With a common prefix the shorter vector comes first. In the next line the second item decides,
  // 3 against 2, before the length matters.
  EXPECT_EQ(DefaultCompare(std::vector<int32_t>{1, 2}, std::vector<int32_t>{1, 2, 0}), -1);
  EXPECT_EQ(DefaultCompare(std::vector<int32_t>{1, 3}, std::vector<int32_t>{1, 2, 0}), 1);
  EXPECT_TRUE(DefaultEquals(std::vector<TPadded>{{'a', 1, 1, 1}}, std::vector<TPadded>{{'a', 1, 1, 1}}));
  // A C array compares item by item when it is the value itself, even though as a field it stops
  // the walk of a record such as TNamed.
  const int32_t x[3] = {1, 2, 3}, y[3] = {1, 2, 4};
  EXPECT_EQ(DefaultCompare(x, y), -1);
}

TEST(DefaultComparers, ValuesByKindThenValue) {
  const TValue empty;
  // Kinds are compared before contents, with the integer types sharing one number line and the
  // float types another. The pair -1 and UINT64_MAX has the same 64 bits, so a plain cast to
  // either type would wrongly call them equal.
  const std::tuple<TValue, TValue, int32_t> rows[] = {
      {empty, TValue(), 0},
      {empty, TValue::From(0), -1},                                  // kind decides first
      {TValue::From<int8_t>(5), TValue::From<int32_t>(5), 0},        // integers across types
      {TValue::From<int32_t>(-1), TValue::From<uint32_t>(1), -1},
      {TValue::From<int64_t>(-1), TValue::From<uint64_t>(UINT64_MAX), -1},
      {TValue::From(0.5f), TValue::From(0.5), 0},                    // floats across types
      {TValue::From(std::nan("")), TValue::From(1.0), 1},
      {TValue::From("a"), TValue::From("b"), -1},
      {TValue::From(1), TValue::From("1"), -1},                      // tkInteger before tkUString
      {TValue::From(fB), TValue::From(fB), 0},
      {TValue::From(TPoint{1, 2}), TValue::From(TPoint{1, 3}), -1},
      {TValue::From(TPoint{1, 2}), TValue::From(TPoint{1, 2}), 0},
  };
  for (const auto& [a, b, expected] : rows) {
    SCOPED_TRACE(a.ToString() + " vs " + b.ToString());
    EXPECT_EQ(DefaultCompare(a, b), expected);
    // For the equal rows this also demands equal hashes across types, as for the int8_t and
    // int32_t 5 or the float and double 0.5.
    ExpectConsistent(a, b);
  }
  // Records of different types are never equal but still ordered.
  const TValue point = TValue::From(TPoint{}), size = TValue::From(TSize{});
  EXPECT_FALSE(DefaultEquals(point, size));
  EXPECT_NE(DefaultCompare(point, size), 0);
  ExpectConsistent(point, size);
  // Enumerations only equal within one type.
  EXPECT_FALSE(DefaultEquals(TValue::From(fB), TValue::From(true)));

  // Values of a type without comparison raise instead of guessing.
  struct TCallback {
    std::function<void()> F;
  };
  // Storing such a value works; the exception comes only when it is compared or hashed.
  const TValue callback = TValue::From(TCallback{});
  EXPECT_THROW(DefaultCompare(callback, callback), ENotSupportedException);
  EXPECT_THROW(DefaultEquals(callback, callback), ENotSupportedException);
  EXPECT_THROW(DefaultHash(callback), ENotSupportedException);
}

TEST(Comparers, DefaultAndConstructed) {
  Ref<IComparer<String>> byDefault = TComparer<String>::Default();
  EXPECT_EQ(byDefault->Compare("a", "b"), -1);
  EXPECT_EQ(byDefault.Get(), TComparer<String>::Default().Get()); // one per type

  Ref<IComparer<String>> byLength =
      TComparer<String>::Construct([](const String& a, const String& b) { return DefaultCompare(a.size(), b.size()); });
  // Length decides, 2 against 3; the default order would put "zz" after "aaa".
  EXPECT_EQ(byLength->Compare("zz", "aaa"), -1);

  // Both functions must ignore case: with a hash of the text as written, "Ab" and "aB" would be
  // equal but could hash differently.
  Ref<IEqualityComparer<String>> caseless = TEqualityComparer<String>::Construct(
      [](const String& a, const String& b) { return SameText(a, b); },
      [](const String& a) { return detail::FoldHash(DefaultHash(UpperCase(a))); });
  EXPECT_TRUE(caseless->Equals("Ab", "aB"));
  EXPECT_EQ(caseless->GetHashCode("Ab"), caseless->GetHashCode("aB"));

  Ref<IEqualityComparer<double>> eq = TEqualityComparer<double>::Default();
  EXPECT_TRUE(eq->Equals(std::nan(""), std::nan("")));
  EXPECT_EQ(eq->GetHashCode(-0.0), eq->GetHashCode(0.0));

  // A missing function is refused at construction rather than at the first call, and an equality
  // comparer needs both of its functions.
  EXPECT_THROW(TComparer<int32_t>::Construct(nullptr), EArgumentNilException);
  EXPECT_THROW(TEqualityComparer<int32_t>::Construct([](const int32_t&, const int32_t&) { return true; }, nullptr),
               EArgumentNilException);
}

TEST(Comparers, OneGuidForEveryItemType) {
  // The identifier depends on the interface template, not on the item type. A query by it tells an
  // order comparer from an equality comparer, but the caller has to know the item type.
  static_assert(IComparer<int32_t>::IID == IComparer<String>::IID);
  static_assert(IEqualityComparer<int32_t>::IID == IEqualityComparer<TPoint>::IID);
  static_assert(!(IComparer<int32_t>::IID == IEqualityComparer<int32_t>::IID));
  Ref<IComparer<int32_t>> c = TComparer<int32_t>::Construct([](const int32_t& a, const int32_t& b) { return a - b; });
  EXPECT_TRUE(c.Query<IComparer<int32_t>>());
  EXPECT_FALSE(c.Query<IEqualityComparer<int32_t>>());
}
