/*
 * Checks the run-time type descriptors that TypeInfo<T>() hands out, from their kinds, names and
 * ranges to the operations that work on a raw slot of memory. The first two tests walk tables with
 * one row per type, so covering another type means adding a row. The later ones take single
 * descriptors through object references, identity, enumeration names and ordinal access. Names for
 * TAlign are registered inside the tests that depend on them, so those tests pass alone and in
 * whatever order they run.
 */
#include <gtest/gtest.h>

#include "System.Rtti.h"
#include "System.SysUtils.h"
#include "System.Types.h"

#include <cstdio>
#include <cstdlib>
#include <random>

using namespace Korvane;

// The kind codes are a contract with the design framework's editor table.
static_assert(tkUnknown == 0 && tkInteger == 1 && tkEnumeration == 3 && tkFloat == 4 && tkSet == 6 && tkClass == 7 &&
              tkMethod == 8 && tkRecord == 14 && tkInterface == 15 && tkInt64 == 16 && tkUString == 18 &&
              tkClassRef == 19 && tkPointer == 20 && tkProcedure == 21);

namespace {

struct ITypInfoShape : IInterface {
  KV_GUID(ITypInfoShape, "{6E2A51C4-7F0B-4D1E-9A35-2C8B7D40E101}")
  virtual int32_t Corners() = 0;
};

class TTypInfoSquare : public TInterfacedObject, public ITypInfoShape {
  KV_CLASS_INLINE(TTypInfoSquare, TInterfacedObject, ITypInfoShape)
public:
  int32_t Corners() override { return 4; }
};

// The order matters: the tests use the numeric values, alBottom as 2 and alClient as 3.
enum TAlign : uint8_t { alNone, alTop, alBottom, alClient };
// Must stay without registered names, since the tests use it for the nameless case. Its signed
// 16-bit base gives a range that starts below zero.
enum class TUnnamed : int16_t { A, B };
using TAligns = TSet<TAlign, 8>;

struct TRow {
  const TTypeInfo* Type;
  TTypeKind Kind;
  const char* Name;
  int64_t Min;
  // Held as int64_t, so 4294967295 for Cardinal fits as it is, while the top of UInt64 can only
  // appear as -1. Unsigned tells such a -1 from a real negative bound.
  int64_t Max;
  bool Unsigned;
};

} // namespace

TEST(TypInfo, KindsNamesAndRangesOfOrdinals) {
  // Four names give TAlign the range 0 to 3; the table below relies on this call for that upper
  // bound.
  RegisterEnumNames<TAlign>({"alNone", "alTop", "alBottom", "alClient"});
  const TRow rows[] = {
      {TypeInfo<int8_t>(), tkInteger, "ShortInt", -128, 127, false},
      {TypeInfo<uint8_t>(), tkInteger, "Byte", 0, 255, true},
      {TypeInfo<int16_t>(), tkInteger, "SmallInt", -32768, 32767, false},
      {TypeInfo<uint16_t>(), tkInteger, "Word", 0, 65535, true},
      {TypeInfo<int32_t>(), tkInteger, "Integer", INT32_MIN, INT32_MAX, false},
      {TypeInfo<uint32_t>(), tkInteger, "Cardinal", 0, UINT32_MAX, true},
      {TypeInfo<int64_t>(), tkInt64, "Int64", INT64_MIN, INT64_MAX, false},
      {TypeInfo<uint64_t>(), tkInt64, "UInt64", 0, -1, true}, // all bits, as the platform stores it
      {TypeInfo<char>(), tkChar, "AnsiChar", 0, 255, true},
      {TypeInfo<char16_t>(), tkWChar, "Char", 0, 65535, true},
      {TypeInfo<bool>(), tkEnumeration, "Boolean", 0, 1, true},
      {TypeInfo<TAlign>(), tkEnumeration, "TAlign", 0, 3, true},          // from the registered names
      {TypeInfo<TUnnamed>(), tkEnumeration, "TUnnamed", -32768, 32767, false}, // no names: the underlying range
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(r.Type->Kind(), r.Kind);
    EXPECT_EQ(r.Type->Name(), r.Name);
    EXPECT_TRUE(r.Type->IsOrdinal());
    EXPECT_EQ(r.Type->MinValue(), r.Min);
    EXPECT_EQ(r.Type->MaxValue(), r.Max);
    EXPECT_EQ(r.Type->IsUnsigned(), r.Unsigned);
  }
}

TEST(TypInfo, KindsOfTheOtherTypes) {
  struct TOther {
    const TTypeInfo* Type;
    TTypeKind Kind;
    // Null where the row leaves the name unchecked.
    const char* Name;
  };
  const TOther rows[] = {
      {TypeInfo<float>(), tkFloat, "Single"},
      {TypeInfo<double>(), tkFloat, "Double"},
      {TypeInfo<String>(), tkUString, "string"},
      {TypeInfo<TClass>(), tkClassRef, "TClass"},
      {TypeInfo<TTypInfoSquare*>(), tkClass, "TTypInfoSquare"},
      {TypeInfo<Ref<ITypInfoShape>>(), tkInterface, "ITypInfoShape"},
      {TypeInfo<TAligns>(), tkSet, nullptr},
      {TypeInfo<TNotifyEvent>(), tkMethod, nullptr},
      {TypeInfo<TProc<>>(), tkProcedure, nullptr},
      {TypeInfo<void (*)(int)>(), tkProcedure, nullptr},
      {TypeInfo<void*>(), tkPointer, "Pointer"},
      {TypeInfo<TPoint>(), tkRecord, "TPoint"},
      {TypeInfo<TGUID>(), tkRecord, "TGUID"},
      {TypeInfo<TValue>(), tkRecord, "TValue"},
  };
  for (const TOther& r : rows) {
    // The trace takes the descriptor's own name because the row's may be null.
    SCOPED_TRACE(r.Type->Name());
    EXPECT_EQ(r.Type->Kind(), r.Kind);
    if (r.Name) {
      EXPECT_EQ(r.Type->Name(), r.Name);
    }
    EXPECT_FALSE(r.Type->IsOrdinal());
  }
  EXPECT_EQ(TypeInfo<float>()->FloatType(), ftSingle);
  EXPECT_EQ(TypeInfo<double>()->FloatType(), ftDouble);
  EXPECT_EQ(TypeInfo<TTypInfoSquare*>()->ClassType(), TTypInfoSquare::ClassInfo());
  EXPECT_TRUE(TypeInfo<Ref<ITypInfoShape>>()->HasGuid());
  EXPECT_EQ(TypeInfo<Ref<ITypInfoShape>>()->Guid(), ITypInfoShape::IID);
  // Compares descriptor addresses, so the set must point at the very object TypeInfo<TAlign>()
  // returns.
  EXPECT_EQ(TypeInfo<TAligns>()->ElementType(), TypeInfo<TAlign>());
}

// An object reference's value operations: made, copied, compared, hashed and
// tested for nil as the address it holds, and read and written as the object.
TEST(TypInfo, AnObjectReferenceIsHandledAsTheAddressOfItsObject) {
  const TTypeInfo* t = TypeInfo<TTypInfoSquare*>();
  const TTypeOps& o = t->Ops();
  EXPECT_EQ(t->StdType(), typeid(TTypInfoSquare*));
  EXPECT_EQ(t->Size(), sizeof(void*));
  EXPECT_TRUE(t->IsTrivial());
  EXPECT_TRUE(t->IsInline());
  // A fatal check, because the lines below call through these pointers and a null one would crash
  // the whole test program.
  ASSERT_TRUE(o.Construct && o.Copy && o.Move && o.Assign && o.Destroy && o.Compare && o.Equals && o.Hash &&
              o.IsNil && o.GetObject && o.SetObject);

  // These two references keep the objects alive for the whole test; the raw pointers and the slot
  // below hold no count of their own.
  const Ref<TTypInfoSquare> first(TTypInfoSquare::Create()), second(TTypInfoSquare::Create());
  TTypInfoSquare* a = first.Get();
  TTypInfoSquare* b = second.Get();
  // Starts non-nil, so the nil seen after Construct can only have been written by it.
  TTypInfoSquare* slot = a;
  o.Construct(&slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_TRUE(o.IsNil(&slot));
  EXPECT_EQ(t->ValueToString(&slot), "(nil)");

  o.Copy(&slot, &a);
  EXPECT_EQ(slot, a);
  EXPECT_FALSE(o.IsNil(&slot));
  EXPECT_TRUE(o.Equals(&slot, &a));
  EXPECT_FALSE(o.Equals(&a, &b));
  EXPECT_EQ(o.Compare(&slot, &a), 0);
  EXPECT_NE(o.Compare(&a, &b), 0);
  // The order must follow the addresses. std::less is used because a plain < between pointers to
  // unrelated objects has no specified result.
  EXPECT_EQ(o.Compare(&a, &b) < 0, std::less<const void*>{}(a, b));
  // Stricter than opposite signs: swapping the operands must give exactly the negated number.
  EXPECT_EQ(o.Compare(&a, &b), -o.Compare(&b, &a));
  EXPECT_EQ(o.Hash(&slot), o.Hash(&a));
  // rfind with position 0 tests for a prefix only, as the address that follows differs from run to
  // run.
  EXPECT_EQ(t->ValueToString(&slot).rfind("(TTypInfoSquare @ ", 0), 0u) << t->ValueToString(&slot);

  EXPECT_EQ(o.GetObject(&slot), static_cast<TObject*>(a));
  o.SetObject(&slot, b);
  EXPECT_EQ(slot, b);
  o.Assign(&slot, &a);
  EXPECT_EQ(slot, a);
}

TEST(TypInfo, OneObjectPerTypeAndSameTypeAcrossCopies) {
  // Qualifiers and the raw forms of references share the canonical type's information.
  EXPECT_EQ(TypeInfo<const int32_t>(), TypeInfo<int32_t>());
  EXPECT_EQ(TypeInfo<ITypInfoShape*>(), TypeInfo<Ref<ITypInfoShape>>());
  EXPECT_EQ(TypeInfo<const TTypInfoSquare*>(), TypeInfo<TTypInfoSquare*>());
  EXPECT_NE(TypeInfo<int32_t>(), TypeInfo<uint32_t>());

  // A second library makes its own object for the same type: SameType still holds.
  const TTypeInfo copy(detail::MakeTypeInit<int32_t>());
  // Makes sure the two descriptors are distinct objects, so the SameType check below cannot pass
  // on equal addresses alone.
  EXPECT_NE(&copy, TypeInfo<int32_t>());
  EXPECT_TRUE(SameType(&copy, TypeInfo<int32_t>()));
  EXPECT_FALSE(SameType(&copy, TypeInfo<uint32_t>()));
  // Nil matches only nil, and passing it is allowed on either side.
  EXPECT_FALSE(SameType(nullptr, TypeInfo<int32_t>()));
  EXPECT_TRUE(SameType(nullptr, nullptr));
}

TEST(TypInfo, EnumerationNames) {
  RegisterEnumNames<TAlign>({"alNone", "alTop", "alBottom", "alClient"});
  const TTypeInfo* t = TypeInfo<TAlign>();
  EXPECT_EQ(GetEnumName(t, 2), "alBottom");
  // Valid ordinals are 0 to 3, so 4 and -1 lie just outside each end and give an empty name
  // instead of an exception.
  EXPECT_EQ(GetEnumName(t, 4), "");
  EXPECT_EQ(GetEnumName(t, -1), "");
  // Lookup by name ignores case; a name that is not found gives -1.
  EXPECT_EQ(GetEnumValue(t, "ALCLIENT"), 3);
  EXPECT_EQ(GetEnumValue(t, "alLeft"), -1);
  EXPECT_EQ(GetEnumNames(t), (std::vector<String>{"alNone", "alTop", "alBottom", "alClient"}));

  EXPECT_EQ(GetEnumName(TypeInfo<bool>(), 1), "True");
  EXPECT_EQ(GetEnumValue(TypeInfo<bool>(), "false"), 0);

  EXPECT_EQ(GetEnumName(TypeInfo<TUnnamed>(), 0), "");
  EXPECT_EQ(GetEnumValue(TypeInfo<TUnnamed>(), "A"), -1);
  // A type that is no enumeration, or a nil descriptor, gets the same not-found answers as an
  // unknown name.
  EXPECT_EQ(GetEnumValue(TypeInfo<int32_t>(), "alTop"), -1);
  EXPECT_EQ(GetEnumName(nullptr, 0), "");
}

TEST(TypInfo, OrdinalsReadAndWriteThroughTheirSize) {
  // Each variable has exactly the width of its type, since the descriptor is handed only an
  // address and must touch no more bytes than its own size.
  int8_t i8 = 0;
  uint16_t u16 = 0;
  int32_t i32 = 0;
  uint64_t u64 = 0;
  TAlign al = alNone;
  TypeInfo<int8_t>()->WriteOrdinal(&i8, -100);
  // 65000 is above the signed 16-bit maximum: read back with sign extension it would be 65000 -
  // 65536 = -536, so the read below proves the value is widened as unsigned.
  TypeInfo<uint16_t>()->WriteOrdinal(&u16, 65000);
  TypeInfo<int32_t>()->WriteOrdinal(&i32, -2000000000);
  TypeInfo<uint64_t>()->WriteOrdinal(&u64, -1);
  TypeInfo<TAlign>()->WriteOrdinal(&al, 3);
  EXPECT_EQ(i8, -100);
  EXPECT_EQ(u16, 65000);
  EXPECT_EQ(i32, -2000000000);
  EXPECT_EQ(u64, UINT64_MAX);
  EXPECT_EQ(al, alClient);
  EXPECT_EQ(TypeInfo<int8_t>()->ReadOrdinal(&i8), -100);
  EXPECT_EQ(TypeInfo<uint16_t>()->ReadOrdinal(&u16), 65000);
  // The value travels as a signed 64-bit number, so UINT64_MAX comes back as -1 with the same
  // bits.
  EXPECT_EQ(TypeInfo<uint64_t>()->ReadOrdinal(&u64), -1);
  EXPECT_EQ(TypeInfo<TAlign>()->ReadOrdinal(&al), 3);

  double d = 0;
  // Reading through the wrong accessor raises EInvalidCast in both directions; the bytes are not
  // reinterpreted.
  EXPECT_THROW(TypeInfo<double>()->ReadOrdinal(&d), EInvalidCast);
  EXPECT_THROW(TypeInfo<int32_t>()->ReadFloat(&i32), EInvalidCast);
}

