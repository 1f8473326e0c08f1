// Alias types (their own name and handle, the aliased type's kind and
// values) and Variant as the property editors use it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "System.Classes.h"
#include "System.DateUtils.h"
#include "System.Published.h"
#include "System.UITypes.h"
#include "System.Variants.h"

using namespace Korvane;

namespace {

// ---------------------------------------------------------------------------
// Alias types

struct TAliasRow {
  // Each row pairs an alias with the plain type it must mirror; the checks compare against Base
  // instead of literals, so one loop serves integer, floating-point and string aliases.
  const TTypeInfo* Alias;
  const char* Name;
  const TTypeInfo* Base;
};

TEST(AliasTypes, CarryTheirNameAndTheAliasedKindAndRange) {
  const TAliasRow rows[] = {
      {TColorAlias::Info(), "TColor", TypeInfo<int32_t>()},
      {TDateTimeAlias::Info(), "TDateTime", TypeInfo<double>()},
      {TDateAlias::Info(), "TDate", TypeInfo<double>()},
      {TTimeAlias::Info(), "TTime", TypeInfo<double>()},
      {TComponentNameAlias::Info(), "TComponentName", TypeInfo<String>()},
  };
  for (const TAliasRow& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(r.Alias->Name(), r.Name);
    EXPECT_EQ(r.Alias->Kind(), r.Base->Kind());
    EXPECT_EQ(r.Alias->Size(), r.Base->Size());
    EXPECT_EQ(r.Alias->MinValue(), r.Base->MinValue());
    EXPECT_EQ(r.Alias->MaxValue(), r.Base->MaxValue());
    EXPECT_TRUE(SameType(r.Alias->AliasOf(), r.Base));
    // One object per process, whoever asks.
    EXPECT_EQ(r.Alias, r.Alias);
    // Values are the aliased type's: SameType holds, the handles differ.
    EXPECT_TRUE(SameType(r.Alias, r.Base));
    // Checked in both directions, because a comparison that resolves the alias on one side only
    // would pass one of these and fail the other.
    EXPECT_FALSE(SameTypeHandle(r.Alias, r.Base));
    EXPECT_FALSE(SameTypeHandle(r.Base, r.Alias));
    EXPECT_TRUE(SameTypeHandle(r.Alias, r.Alias));
  }
  // Aliases of one type are told apart from each other.
  EXPECT_FALSE(SameTypeHandle(TDateAlias::Info(), TTimeAlias::Info()));
  // These aliases all rest on double, so a handle comparison that fell back to the aliased type
  // would call them equal.
  EXPECT_FALSE(SameTypeHandle(TDateTimeAlias::Info(), TDateAlias::Info()));
  // Plain types keep comparing by type.
  EXPECT_TRUE(SameTypeHandle(TypeInfo<int32_t>(), TypeInfo<int32_t>()));
  // Same size, different signedness: still two types. A plain type also answers null from AliasOf,
  // which is how it differs from an alias.
  EXPECT_FALSE(SameTypeHandle(TypeInfo<int32_t>(), TypeInfo<uint32_t>()));
  EXPECT_EQ(TypeInfo<int32_t>()->AliasOf(), nullptr);
}

TEST(AliasTypes, ShowAndParseValuesAsTheAliasedType) {
  // The expected text comes from the plain integer's own formatter, so this pins that the alias
  // adds no color notation of its own, whatever the integer format is.
  const int32_t color = 0x00FF8040;
  EXPECT_EQ(TColorAlias::Info()->ValueToString(&color), TypeInfo<int32_t>()->ValueToString(&color));
  TValue parsed;
  // Parsing through the alias takes the integer syntax, including the $ prefix for hexadecimal:
  // "$10" is 16. The assertion is fatal because parsed holds nothing useful after a failed parse.
  ASSERT_TRUE(TValueHelper::FromString("$10", TColorAlias::Info(), parsed));
  EXPECT_EQ(parsed.AsInteger(), 16);
  // 45000.5 has an exact binary form, so the equality check below needs no tolerance.
  const double when = 45000.5;
  TValue v = TValue::Make(&when, TDateTimeAlias::Info());
  EXPECT_EQ(v.Kind(), tkFloat);
  EXPECT_EQ(v.AsType<double>(), when);
}

// A component with three aliased fields and one plain field, so the published table can be checked
// for both cases. The fields are public to let the tests compare them directly with what the
// property accessors read and write.
class TAliasHost : public TComponent {
  KV_CLASS(TAliasHost, TComponent)
public:
  using TComponent::TComponent;
  // Must equal the Default given in the published table below, or a new host would fail the
  // IsDefault check.
  TColor FColor = 0x0000FF;
  TDateTime FWhen = 0;
  TTime FTime = 0;
  int32_t FPlain = 0;
};
KV_CLASS_IMPL(TAliasHost)
KV_PUBLISHED(TAliasHost) {
  // Alias changes the type a property reports, while the member pointer still fixes how the value
  // is stored. Plain has no Alias call and so reports the ordinary integer type.
  Published.Property("Color", &TAliasHost::FColor).Alias<TColorAlias>().Default(0x0000FF)
      .Property("When", &TAliasHost::FWhen).Alias<TDateTimeAlias>()
      .Property("Time", &TAliasHost::FTime).Alias<TTimeAlias>()
      .Property("Plain", &TAliasHost::FPlain);
}

TEST(AliasTypes, PublishedPropertiesReportTheirAliasAndKeepTheirValues) {
  struct TRow {
    const char* Property;
    const char* TypeName;
    const TTypeInfo* Handle;
  };
  // Name is not declared by TAliasHost, so its row also shows that the lookup reaches properties
  // inherited from TComponent.
  const TRow rows[] = {
      {"Name", "TComponentName", TComponentNameAlias::Info()}, // the landed component name
      {"Color", "TColor", TColorAlias::Info()},
      {"When", "TDateTime", TDateTimeAlias::Info()},
      {"Time", "TTime", TTimeAlias::Info()},
      {"Plain", "Integer", TypeInfo<int32_t>()},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Property);
    const TPublishedProperty* p = FindPublishedProperty(TAliasHost::ClassInfo(), r.Property);
    // Fatal, since the lines below dereference the pointer.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->PropType()->Name(), r.TypeName);
    EXPECT_TRUE(SameTypeHandle(p->PropType(), r.Handle));
  }
  // Created without an owner, so the test has to free it at the end.
  TAliasHost* host = TAliasHost::Create(nullptr);
  const TPublishedProperty* color = FindPublishedProperty(TAliasHost::ClassInfo(), "Color");
  // Holds only before the first write: the field still has its initial 0x0000FF, which matches the
  // declared default.
  EXPECT_TRUE(color->IsDefault(host));
  color->Set<int32_t>(host, 0x123456); // the typed path takes the aliased type
  EXPECT_EQ(host->FColor, 0x123456);
  // The string path parses hexadecimal like the plain integer, so "$FF" reads back as 255.
  color->SetFromString(host, "$FF");
  EXPECT_EQ(color->GetValue(host).AsInteger(), 255);
  // Writes through the inherited property and reads through the component's own accessor, which
  // proves that both reach the same name.
  FindPublishedProperty(TAliasHost::ClassInfo(), "Name")->SetValue(host, TValue::From(String("Host1")));
  EXPECT_EQ(host->Name(), "Host1");
  host->Free();
}

// ---------------------------------------------------------------------------
// Variant

TEST(Variant, TypeInformationIsTheVariantKind) {
  const TTypeInfo* t = TypeInfo<Variant>();
  EXPECT_EQ(t->Kind(), tkVariant);
  EXPECT_EQ(t->Name(), "Variant");
  // The Variant stays wrapped: the TValue reports tkVariant and not the integer kind inside, yet
  // its text is that of the content, "12".
  TValue v = TValue::From(Variant(int32_t(12)));
  EXPECT_EQ(v.Kind(), tkVariant);
  EXPECT_EQ(v.ToString(), "12");
  EXPECT_EQ(v.AsType<Variant>(), Variant(int32_t(12)));
}

TEST(Variant, TypeCodesAreThePlatforms) {
  struct TRow {
    Variant Value;
    TVarType Code;
    const char* Text;
  };
  // The unsigned values lie above the signed range of their width, so a wrong sign shows at once:
  // 60000 read as 16 bits signed would be -5536. Currency keeps four decimals, so 1.23456 becomes
  // 12345.6 ten-thousandths, rounds to 12346 and shows as "1.2346".
  const TRow rows[] = {
      {Variant(), varEmpty, ""},
      {Variant::Null(), varNull, ""},
      {Variant(int16_t(-3)), varSmallint, "-3"},
      {Variant(int32_t(70000)), varInteger, "70000"},
      {Variant(1.5f), varSingle, "1.5"},
      {Variant(2.25), varDouble, "2.25"},
      {Variant::FromCurrency(1.23456), varCurrency, "1.2346"},
      {Variant(true), varBoolean, "True"},
      {Variant(int8_t(-1)), varShortInt, "-1"},
      {Variant(uint8_t(200)), varByte, "200"},
      {Variant(uint16_t(60000)), varWord, "60000"},
      {Variant(uint32_t(4000000000u)), varLongWord, "4000000000"},
      {Variant(int64_t(-5)), varInt64, "-5"},
      {Variant(uint64_t(18446744073709551615ull)), varUInt64, "18446744073709551615"},
      {Variant("abc"), varUString, "abc"},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Text);
    EXPECT_EQ(r.Value.VarType(), r.Code);
    EXPECT_EQ(VarToStr(r.Value), r.Text);
  }
  // Null and unassigned both give empty text, so the text column above cannot tell them apart;
  // these predicates can.
  EXPECT_TRUE(VarIsNull(Variant::Null()));
  EXPECT_TRUE(VarIsEmpty(Variant()));
}

// Each row is one conversion that must succeed. Case serves only as the trace label that
// identifies a failing row.
TEST(Variant, ConvertsAsTheVariantTypeEditorNeeds) {
  struct TRow {
    const char* Case;
    Variant From;
    TVarType To;
    Variant Expected;
  };
  // Two conventions run through the rows. True counts as -1 when it becomes a number, while a
  // nonzero number such as 5 becomes True. An unassigned value converts to 0 or empty text, unlike
  // Null, which the next test expects to be refused for an integer.
  const TRow rows[] = {
      {"text to integer", Variant("12"), varInteger, Variant(int32_t(12))},
      // Number text that is no integer reads as a float, rounded as Python's
      // round() does: round(1.5) == 2, round(2.5) == 2, round(0.4) == 0.
      {"float text to integer", Variant("1.5"), varInteger, Variant(int32_t(2))},
      {"float text rounds half to even", Variant("2.5"), varInt64, Variant(int64_t(2))},
      {"small float text to integer", Variant("0.4"), varInteger, Variant(int32_t(0))},
      {"exponent text to integer", Variant("1e3"), varInteger, Variant(int32_t(1000))},
      {"text with blanks to integer", Variant(" 123 "), varByte, Variant(uint8_t(123))},
      {"true text to integer", Variant("True"), varInteger, Variant(int32_t(-1))},
      {"largest unsigned text", Variant("18446744073709551615"), varUInt64, Variant(uint64_t(UINT64_MAX))},
      {"unsigned text above Int64", Variant(" 9223372036854775808 "), varUInt64,
       Variant(uint64_t(9223372036854775808ull))},
      {"integer to text", Variant(int32_t(12)), varUString, Variant("12")},
      {"double to integer rounds half to even", Variant(2.5), varInteger, Variant(int32_t(2))},
      {"integer to double", Variant(int32_t(7)), varDouble, Variant(7.0)},
      {"boolean to integer", Variant(true), varInteger, Variant(int32_t(-1))},
      {"number to boolean", Variant(int32_t(5)), varBoolean, Variant(true)},
      {"text to boolean", Variant("False"), varBoolean, Variant(false)},
      {"unassigned to integer", Variant(), varInteger, Variant(int32_t(0))},
      {"unassigned to text", Variant(), varUString, Variant("")},
      {"anything to empty", Variant(3.5), varEmpty, Variant()},
      {"anything to null", Variant("x"), varNull, Variant::Null()},
      {"double to currency", Variant(1.5), varCurrency, Variant::FromCurrency(1.5)},
      {"currency to double", Variant::FromCurrency(2.75), varDouble, Variant(2.75)},
      {"integer to byte in range", Variant(int32_t(255)), varByte, Variant(uint8_t(255))},
      {"flag bits are dropped", Variant(int32_t(3)), TVarType(varDouble | varByRef), Variant(3.0)},
      // The largest single's text and a double that numpy.float32 rounds to it.
      {"text of the largest single", Variant(std::numeric_limits<float>::max()).AsType(varUString), varSingle,
       Variant(std::numeric_limits<float>::max())},
      {"double rounding to the largest single", Variant(3.402823567797336e38), varSingle,
       Variant(std::numeric_limits<float>::max())},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Case);
    EXPECT_EQ(VarAsType(r.From, r.To), r.Expected);
  }
}

// Two exception types divide the failures: EVariantTypeCastError where the source has no reading
// as the target type, EVariantOverflowError where it is a number the target cannot hold.
TEST(Variant, RefusesConversionsThatLoseTheValue) {
  EXPECT_THROW(VarAsType(Variant("12a"), varInteger), EVariantTypeCastError);
  EXPECT_THROW(VarAsType(Variant("maybe"), varBoolean), EVariantTypeCastError);
  EXPECT_THROW(VarAsType(Variant::Null(), varInteger), EVariantTypeCastError);
  // One past the largest byte; the previous test accepts 255.
  EXPECT_THROW(VarAsType(Variant(int32_t(256)), varByte), EVariantOverflowError);
  EXPECT_THROW(VarAsType(Variant(int32_t(-1)), varLongWord), EVariantOverflowError);
  // This text is 2 to the 63rd, one past the Int64 maximum. The same digits are accepted for
  // varUInt64 in the previous test, so the limit has to follow the requested type.
  EXPECT_THROW(VarAsType(Variant("9223372036854775808"), varInt64), EVariantOverflowError);
  EXPECT_THROW(VarAsType(Variant("18446744073709551616"), varUInt64), EVariantOverflowError);
  EXPECT_THROW(VarAsType(Variant("-1"), varUInt64), EVariantOverflowError);
  EXPECT_THROW(VarAsType(Variant(1e300), varSingle), EVariantOverflowError);
  // Halfway between the largest single and 2 to the 128th, where the tie goes to infinity. The
  // slightly smaller 3.402823567797336e38 in the previous test still rounds down to the largest
  // single.
  EXPECT_THROW(VarAsType(Variant(3.4028235677973366e38), varSingle), EVariantOverflowError); // rounds to infinity
  EXPECT_THROW(VarAsType(Variant(std::nan("")), varInteger), EVariantOverflowError);
  // The error names the type asked for, also where the text was first read as a number.
  const struct {
    // The row with varByRef expects plain "Byte": flag bits are dropped before the type is named.
    Variant From;
    TVarType To;
    const char* Message;
  } errors[] = {
      {Variant::Null(), varInteger, "Could not convert variant of type (Null) into type (Integer)"},
      {Variant(""), varInteger, "Could not convert variant of type (UnicodeString) into type (Integer)"},
      {Variant("abc"), varDate, "Could not convert variant of type (UnicodeString) into type (Date)"},
      {Variant("abc"), varCurrency, "Could not convert variant of type (UnicodeString) into type (Currency)"},
      {Variant("abc"), varSingle, "Could not convert variant of type (UnicodeString) into type (Single)"},
      {Variant("abc"), varUInt64, "Could not convert variant of type (UnicodeString) into type (UInt64)"},
      {Variant("abc"), TVarType(varByte | varByRef), "Could not convert variant of type (UnicodeString) into type (Byte)"},
      {Variant("abc"), varDouble, "Could not convert variant of type (UnicodeString) into type (Double)"},
  };
  for (const auto& e : errors) {
    // Written as try and catch because the message has to be compared. A conversion that succeeds
    // is recorded as a failure without ending the loop, so the remaining rows still run.
    try {
      VarAsType(e.From, e.To);
      ADD_FAILURE() << e.Message << ": converted";
    } catch (const EVariantTypeCastError& E) {
      EXPECT_STREQ(E.what(), e.Message);
    }
  }
}

// Decimal text at the ends of Int64 and Currency, where a double between text
// and value rounds the last digits away. Expected values from Python's
// Decimal(text).quantize(..., ROUND_HALF_EVEN), range checks from Python ints.
TEST(Variant, DecimalTextReadsExactlyToIntegersAndCurrency) {
  const struct {
    const char* Text;
    TVarType To;
    // Rounding comes before the range check. "-9223372036854775808.5" lies below the minimum but
    // ties to the even ...808 and fits, while "9223372036854775807.5" ties up to ...808 and
    // overflows. Currency does the same in its own units: "0.00015" is 1.5 units and gives 2,
    // "0.00005" is 0.5 and gives 0, and "0.000050001" is just over half and gives 1.
    std::optional<int64_t> Value; // as Int64, or Currency ten-thousandths; nothing: overflow
  } rows[] = {
      {"-9223372036854775808.5", varInt64, INT64_MIN},
      {"-9223372036854775808.4", varInt64, INT64_MIN},
      {" +9223372036854775807.4 ", varInt64, INT64_MAX},
      {"-9223372036854775809", varInt64, {}},
      {"-9223372036854775809.0", varInt64, {}},
      {"9223372036854775807.5", varInt64, {}},
      {"99999999999999999999999", varInt64, {}},
      {"-2147483649", varInteger, {}},
      {"922337203685477.5807", varCurrency, INT64_MAX},
      {"-922337203685477.5808", varCurrency, INT64_MIN},
      {"1234567890123.4567", varCurrency, 12345678901234567},
      {"0.00015", varCurrency, 2},
      {"0.00005", varCurrency, 0},
      {"0.000050001", varCurrency, 1},
      {"-2.5", varCurrency, -25000},
      {".5", varCurrency, 5000},
      {"922337203685477.58075", varCurrency, {}},
      {"-922337203685477.5809", varCurrency, {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Text);
    const Variant text(r.Text);
    if (!r.Value) {
      EXPECT_THROW(VarAsType(text, r.To), EVariantOverflowError);
    } else if (r.To == varCurrency) {
      // Compares the raw 64-bit units, so no double enters the check and a last digit that went
      // astray would show.
      EXPECT_EQ(text.CurrencyUnits(), *r.Value);
    } else {
      // Reached only by varInt64 rows, since the single varInteger row expects an overflow; that
      // is why the expected Variant can be built straight from the int64_t.
      EXPECT_EQ(VarAsType(text, r.To), Variant(*r.Value));
    }
  }
}

// Text converts to UInt64 over the type's whole range, also where it lies
// beyond Int64: plain decimals exactly (half to even, as Python's
// round(Decimal(text))), hexadecimal with all 64 bits, exponent text through
// its double as a Double converts (Python's round(float(text))).
TEST(Variant, TextReachesTheWholeUnsignedRange) {
  const struct {
    const char* Text;
    // The sign is judged after rounding: "-0.4" becomes 0 and is accepted, "-1.0" overflows, and
    // "True" overflows because it counts as -1. Near the top, doubles are 2048 apart:
    // "1.8446744073709550e19" lands on 18446744073709549568, the last one below 2 to the 64th, and
    // "1.8446744073709552e19" lands on that limit itself and overflows.
    std::optional<uint64_t> Value; // nothing: overflow
  } rows[] = {
      {"18446744073709551615.4", UINT64_MAX},
      {"18446744073709551614.5", 18446744073709551614ull},
      {"18446744073709551615.5", {}},
      {"9223372036854775808.0", 9223372036854775808ull},
      {" +12345678901234567890.49 ", 12345678901234567890ull},
      {"-0.4", 0},
      {"-1.0", {}},
      {"$FFFFFFFFFFFFFFFF", UINT64_MAX},
      {"0x8000000000000000", 9223372036854775808ull},
      {"1e19", 10000000000000000000ull},
      {"1.8446744073709550e19", 18446744073709549568ull},
      {"1.8446744073709552e19", {}},
      {"-1e-3", 0},
      {"nan", {}},
      {"False", 0},
      {"True", {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Text);
    if (r.Value) {
      Variant converted;
      // Wrapped so that an unexpected exception is reported against its row and the loop goes on.
      EXPECT_NO_THROW(converted = VarAsType(Variant(r.Text), varUInt64));
      EXPECT_EQ(converted, Variant(*r.Value));
    } else {
      EXPECT_THROW(VarAsType(Variant(r.Text), varUInt64), EVariantOverflowError);
    }
  }
  // Hexadecimal beyond 64 bits is no number, as for Int64.
  for (const char* text : {"1e19x", "$10000000000000000"}) {
    // Oversized hexadecimal is a cast error, whereas the oversized decimal "18446744073709551616"
    // is an overflow. Both integer targets must agree on this.
    EXPECT_THROW(VarAsType(Variant(text), varUInt64), EVariantTypeCastError) << text;
    EXPECT_THROW(VarAsType(Variant(text), varInt64), EVariantTypeCastError) << text;
  }
}

// A Currency is exact: its text has every digit, reads back to the same
// value, and converts to and from integers without a double's rounding.
TEST(Variant, CurrencyKeepsEveryDigit) {
  // Pairs of ten-thousandths and text, with trailing zeros dropped: 15000 shows as "1.5". Several
  // values need more digits than a double has; near 9000000000000002500 doubles are 1024 apart, so
  // a detour through one would change the result.
  const std::pair<int64_t, const char*> texts[] = {
      {INT64_MAX, "922337203685477.5807"}, {INT64_MIN, "-922337203685477.5808"},
      {12345678901234567, "1234567890123.4567"}, {15000, "1.5"}, {1, "0.0001"}, {-1, "-0.0001"}, {0, "0"},
      {9000000000000002500, "900000000000000.25"},
  };
  for (const auto& [units, text] : texts) {
    SCOPED_TRACE(text);
    const Variant c = Variant::FromCurrencyUnits(units);
    EXPECT_EQ(VarToStr(c), text);
    // Reading the produced text back must give the same units, which covers formatter and parser
    // together.
    EXPECT_EQ(Variant(VarToStr(c)).CurrencyUnits(), units);
  }
  {
    // FormatSettings is shared state, so it is copied and put back. Checks between here and the
    // restore must stay non-fatal: an early return would leave the comma in force for later tests.
    TFormatSettings saved = FormatSettings();
    FormatSettings().DecimalSeparator = ',';
    EXPECT_EQ(VarToStr(Variant::FromCurrencyUnits(-15000)), "-1,5");
    // The separator applies to reading as well as showing, so text written under one setting reads
    // back under the same one.
    EXPECT_EQ(Variant("-1,5").CurrencyUnits(), -15000);
    FormatSettings() = saved;
  }
  // The largest whole amount that fits: times 10000 it gives 9223372036854770000, below the Int64
  // maximum. One more would give 9223372036854780000, which the overflow check below covers.
  EXPECT_EQ(VarAsType(Variant(int64_t(922337203685477)), varCurrency).CurrencyUnits(), 9223372036854770000);
  EXPECT_EQ(VarAsType(Variant(int32_t(-7)), varCurrency).CurrencyUnits(), -70000);
  EXPECT_THROW(VarAsType(Variant(int64_t(922337203685478)), varCurrency), EVariantOverflowError);
  // To an integer, half to even as Python's round(): 922337203685477.5 gives ...478.
  const std::pair<int64_t, int64_t> rounded[] = {{9223372036854775000, 922337203685478}, {INT64_MAX, 922337203685478},
                                                 {INT64_MIN, -922337203685478}, {-25000, -2}, {35000, 4}, {15, 0}};
  for (const auto& [units, value] : rounded) {
    // Ties go to the even neighbour on both sides of zero: -25000 units are -2.5 and give -2,
    // 35000 are 3.5 and give 4. The 15 units are 0.0015 and give 0.
    EXPECT_EQ(VarAsType(Variant::FromCurrencyUnits(units), varInt64), Variant(value)) << units;
  }
}

TEST(Variant, DatesShowAsDateTimeText) {
  const Variant d = Variant::FromDate(EncodeDate(2024, 2, 29));
  EXPECT_EQ(d.VarType(), varDate);
  // Compared with DateTimeToStr and not with a literal, so the test holds under any date format in
  // force.
  EXPECT_EQ(d.ToString(), DateTimeToStr(EncodeDate(2024, 2, 29)));
  // Converting back to a double gives the same day number, so a date Variant carries its value
  // unchanged.
  EXPECT_EQ(VarAsType(d, varDouble), Variant(EncodeDate(2024, 2, 29)));
}

// A conversion gives only dates that have text: the first and last
// millisecond of the years 1 to 9999; beyond them, NaN and the infinities
// overflow, from numbers and from number text alike.
TEST(Variant, ConvertsOnlyToDatesThatHaveText) {
  const double first = EncodeDate(1, 1, 1);
  // The time is a fraction of a day, so adding it to the day number gives the last millisecond of
  // the year 9999.
  const double last = EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 999);
  // Covers both ends and both sources: -693593 is the day number of 1 January of the year 1, and
  // the text "2958465.5" is noon on the last day of 9999.
  for (const Variant& from : {Variant(first), Variant(last), Variant("2958465.5"), Variant(-693593.0)}) {
    SCOPED_TRACE(VarToStr(from));
    const Variant d = VarAsType(from, varDate);
    EXPECT_EQ(d.VarType(), varDate);
    // The reason for the range limit: a date that conversion lets through must be able to show its
    // text.
    EXPECT_NO_THROW(VarToStr(d));
  }
  // Just outside each end, by a day below and a millisecond above, then far outside. The integer
  // 3000000 shows that the limit also applies to whole numbers, as the last valid day is 2958465.
  const Variant beyond[] = {Variant(first - 1), Variant(last + 1.0 / MSecsPerDay), Variant("1e10"), Variant("-1e6"),
                            Variant(std::nan("")), Variant("inf"), Variant(-std::numeric_limits<double>::infinity()),
                            Variant(int64_t(3000000))};
  for (const Variant& from : beyond) {
    // Formats the source, which is still a number or text here and not a date, so the label is
    // available even for values that have no date text.
    SCOPED_TRACE(VarToStr(from));
    EXPECT_THROW(VarAsType(from, varDate), EVariantOverflowError);
  }
}

} // namespace
