/*
 * Checks how a TValue, which holds one value together with its type information, is filled,
 * converted, printed, copied and released, and how TValueHelper turns text and ordinals into
 * values. Most checks are tables: a row pairs an input with its expected text or with a marker for
 * failure, and one loop runs the rows. The tests share a small class family, two enumerations and
 * two pieces of process-wide state. The living-object counter has to be back at zero when the
 * ownership test begins, and the decimal separator is changed only through a scope guard that
 * restores it.
 */
#include <gtest/gtest.h>

#include "System.Rtti.h"
#include "System.SysUtils.h"
#include "System.Types.h"

#include <functional>
#include <optional>

using namespace Korvane;

namespace {

struct IAnimal : IInterface {
  // The ToString test spells this GUID out again as the expected text of IAnimal::IID, so the two
  // must change together.
  KV_GUID(IAnimal, "{8F1C2D3E-4B5A-4978-8C6D-1E2F3A4B5C01}")
  virtual String Sound() = 0;
};
struct IPet : IInterface {
  KV_GUID(IPet, "{8F1C2D3E-4B5A-4978-8C6D-1E2F3A4B5C02}")
  virtual String Name() = 0;
};
// No class here implements this interface. It has a GUID, so converting a TDog to it fails because
// the object does not answer, not because the query is impossible.
struct IWild : IInterface {
  KV_GUID(IWild, "{8F1C2D3E-4B5A-4978-8C6D-1E2F3A4B5C03}")
};
// TDog does implement it, yet the conversion table expects the conversion to fail: what counts is
// the missing GUID, not the missing base.
struct IUnnamed : IInterface {}; // no GUID: held, never queried

// Number of TAnimal objects alive, TDog included, because the base constructor and destructor do
// the counting. It counts objects, not references, so copying a reference leaves it unchanged.
int gLiving = 0;

// Answers IAnimal but not IPet, which makes it the failing counterpart of TDog in the cast rows.
class TAnimal : public TInterfacedObject, public IAnimal {
  KV_CLASS_INLINE(TAnimal, TInterfacedObject, IAnimal)
public:
  TAnimal() { ++gLiving; }
  ~TAnimal() override { --gLiving; }
  String Sound() override { return "..."; }
};

// Each interface base brings its own IInterface subobject, so an interface pointer need not equal
// the object's address. The tests therefore go back through InterfaceToObject before comparing
// identities.
class TDog : public TAnimal, public IPet, public IUnnamed {
  KV_CLASS_INLINE(TDog, TAnimal, IPet, IUnnamed)
public:
  String Sound() override { return "woof"; }
  String Name() override { return "Rex"; }
};

enum TColorName : uint8_t { clRed, clGreen, clBlue };
// Gets no registered names, so its values print as ordinals: opC gives "2" and the set of opA and
// opC gives "[0,2]".
enum TOpaque : uint8_t { opA, opB, opC };
using TColorNames = TSet<TColorName, 8>;

// Larger than the inline storage: kept on the heap.
struct TBigRecord {
  String A, B, C;
  int32_t N = 0;
};

// Registration happens in the constructor of a namespace-scope object, so the names exist before
// main starts a test. They are listed in ordinal order, so ordinal 1 is "Green"; reordering either
// the enumeration or this list breaks the rows that use names.
struct TRegisterNames {
  TRegisterNames() { RegisterEnumNames<TColorName>({"Red", "Green", "Blue"}); }
} const gRegisterNames;

// Changes the shared decimal separator for the life of a named local and puts back the whole
// settings record afterwards, also when a test leaves early. An unnamed temporary would restore it
// at the end of its own statement.
struct TSeparatorScope {
  // The copy is taken in the initializer list, before the body changes the separator; taking it
  // later would save the changed one.
  explicit TSeparatorScope(char ASeparator) : Saved(FormatSettings()) { FormatSettings().DecimalSeparator = ASeparator; }
  ~TSeparatorScope() { FormatSettings() = Saved; }
  TFormatSettings Saved;
};

// One row of the conversion table: a value, a target type and the text of the
// converted value, or Fails when the conversion must fail.
struct TConversion {
  String Name;
  TValue Value;
  std::function<String(const TValue&)> Convert; // throws EInvalidCast on failure
  std::function<bool(const TValue&)> Probe;     // TryAsType and IsType, which must agree
  // An empty string here is a successful result, as in "empty -> string"; only the absence of a
  // value means failure.
  std::optional<String> Expected;
};
constexpr std::nullopt_t Fails = std::nullopt;

// References by whether they are assigned; other values by their text.
template <class T> String ValueText(const T& AValue) {
  // Tested ahead of the pointer branch so that a class reference is compared by its full text,
  // with class name and address, and not as a bare "obj".
  if constexpr (std::is_same_v<T, TClass>) return TValue::From(AValue).ToString();
  else if constexpr (detail::TIsRef<T>::value || std::is_pointer_v<T>) {
    // A Ref or a raw pointer to an interface reads "intf", any other pointer "obj". So Ref<IPet>
    // and IPet* both give "intf", while TDog* gives "obj".
    const char* assigned = detail::TIsRef<T>::value || detail::InterfaceType<std::remove_pointer_t<T>> ? "intf" : "obj";
    return AValue ? String(assigned) : String("nil");
  } else return TValue::From(AValue).ToString();
}

// Builds a row for target type T. T survives only inside the two lambdas; std::function hides it,
// which lets rows with different targets share one array.
template <class T> TConversion To(String AName, TValue AValue, std::optional<String> AExpected) {
  return {std::move(AName), std::move(AValue), [](const TValue& v) { return ValueText(v.AsType<T>()); },
          [](const TValue& v) {
            // Value-initialized, so scalars and pointers have a defined value even if the
            // conversion fails.
            T out{};
            const bool ok = v.TryAsType(out);
            // Has to be an EXPECT: the fatal ASSERT macros return without a value and do not
            // compile in a lambda that returns bool.
            EXPECT_EQ(ok, v.IsType<T>());
            return ok;
          },
          AExpected};
}

} // namespace

TEST(TValue, ConversionTable) {
  // The holders own the objects for the whole test; the raw pointers taken from them below are
  // borrowed and must not outlive them.
  Ref<IAnimal> dogHolder(TDog::Create());
  TDog* dog = static_cast<TDog*>(InterfaceToObject(dogHolder.Get()));
  Ref<IAnimal> animalHolder(TAnimal::Create());
  TAnimal* animal = static_cast<TAnimal*>(InterfaceToObject(animalHolder.Get()));
  TAnimal* dogAsAnimal = dog;

  // The type pair decides, not the value: int8 5 to uint8 and uint64 1 to int64 fail although both
  // numbers would fit. Objects differ, as their actual class counts: a TAnimal pointer to a dog
  // converts to TDog, one to a plain TAnimal does not. Floating-point text has 15 significant
  // digits, so UINT64_MAX as a double reads 1.84467440737096E19.
  const TConversion rows[] = {
      // Integers widen; never narrow, never change signedness that loses values.
      To<int16_t>("int8 -> int16", TValue::From<int8_t>(-5), "-5"),
      To<int64_t>("int8 -> int64", TValue::From<int8_t>(-5), "-5"),
      To<uint8_t>("int8 -> uint8", TValue::From<int8_t>(5), Fails),
      To<int16_t>("uint8 -> int16", TValue::From<uint8_t>(200), "200"),
      To<int8_t>("uint8 -> int8", TValue::From<uint8_t>(1), Fails),
      To<int32_t>("int32 -> int32", TValue::From<int32_t>(7), "7"),
      To<int16_t>("int32 -> int16", TValue::From<int32_t>(7), Fails),
      To<uint32_t>("int32 -> uint32", TValue::From<int32_t>(7), Fails),
      To<int64_t>("uint32 -> int64", TValue::From<uint32_t>(4000000000u), "4000000000"),
      To<int32_t>("uint32 -> int32", TValue::From<uint32_t>(1), Fails),
      To<int32_t>("int64 -> int32", TValue::From<int64_t>(1), Fails),
      To<int64_t>("uint64 -> int64", TValue::From<uint64_t>(1), Fails),
      To<uint64_t>("uint16 -> uint64", TValue::From<uint16_t>(65535), "65535"),
      // Integers to floats, floats widen.
      To<double>("int32 -> double", TValue::From<int32_t>(-7), "-7"),
      To<float>("int64 -> float", TValue::From<int64_t>(1), "1"),
      To<double>("uint64 -> double", TValue::From<uint64_t>(UINT64_MAX), "1.84467440737096E19"),
      To<double>("float -> double", TValue::From(0.5f), "0.5"),
      To<float>("double -> float", TValue::From(0.5), Fails),
      To<int32_t>("double -> int32", TValue::From(1.0), Fails),
      // Characters widen; they are not integers.
      To<char16_t>("AnsiChar -> Char", TValue::From('A'), "A"),
      To<char>("Char -> AnsiChar", TValue::From(u'A'), Fails),
      To<int32_t>("AnsiChar -> int32", TValue::From('A'), Fails),
      // Enumerations and Booleans only as themselves.
      To<bool>("bool -> bool", TValue::From(true), "True"),
      To<int32_t>("bool -> int32", TValue::From(true), Fails),
      To<TColorName>("enum -> enum", TValue::From(clBlue), "Blue"),
      To<int32_t>("enum -> int32", TValue::From(clBlue), Fails),
      To<TColorName>("int32 -> enum", TValue::From<int32_t>(1), Fails),
      To<TOpaque>("enum -> other enum", TValue::From(clBlue), Fails),
      // Strings only as strings.
      To<String>("string -> string", TValue::From("abc"), "abc"),
      To<int32_t>("string -> int32", TValue::From("12"), Fails),
      To<String>("int32 -> string", TValue::From<int32_t>(12), Fails),
      // Objects: to any class they inherit from, by their actual class.
      To<TAnimal*>("TDog -> TAnimal", TValue::From(dog), "obj"),
      To<TObject*>("TDog -> TObject", TValue::From(dog), "obj"),
      To<TDog*>("TAnimal holding a TDog -> TDog", TValue::From(dogAsAnimal), "obj"),
      To<TDog*>("TAnimal -> TDog", TValue::From(animal), Fails),
      To<TClass>("object -> TClass", TValue::From(dog), Fails),
      // Objects and interfaces: to the interfaces the object answers.
      To<Ref<IPet>>("object -> answered interface", TValue::From(dog), "intf"),
      To<IPet*>("object -> answered raw interface", TValue::From(dog), "intf"),
      To<Ref<IWild>>("object -> unanswered interface", TValue::From(dog), Fails),
      To<Ref<IPet>>("interface -> answered interface", TValue::From(dogHolder), "intf"),
      To<Ref<IPet>>("interface -> unanswered interface", TValue::From(animalHolder), Fails),
      To<Ref<IInterface>>("interface -> IInterface", TValue::From(dogHolder), "intf"),
      To<Ref<IUnnamed>>("interface -> interface without GUID", TValue::From(dogHolder), Fails),
      To<TDog*>("interface -> object", TValue::From(dogHolder), Fails),
      // Class references and records as themselves.
      To<TClass>("TClass -> TClass", TValue::From<TClass>(TDog::ClassInfo()), "(class 'TDog' @ " +
                                                                                 detail::AddressText(TDog::ClassInfo()) + ")"),
      To<TPoint>("TPoint -> TPoint", TValue::From(TPoint{3, 4}), "(3, 4)"),
      To<TRect>("TPoint -> TRect", TValue::From(TPoint{3, 4}), Fails),
      To<TColorNames>("set -> set", TValue::From(TColorNames{clRed, clBlue}), "[Red,Blue]"),
      // Empty (also a nil reference) gives the default of any type.
      To<int32_t>("empty -> int32", TValue(), "0"),
      To<String>("empty -> string", TValue(), ""),
      To<TPoint>("empty -> TPoint", TValue(), "(0, 0)"),
      To<TDog*>("empty -> object", TValue(), "nil"),
      To<Ref<IPet>>("empty -> interface", TValue(), "nil"),
      To<double>("nil object -> double", TValue::From<TDog*>(nullptr), "0"),
  };
  for (const TConversion& row : rows) {
    SCOPED_TRACE(row.Name);
    // Both outcomes go through the throwing path and the probing path, so AsType, TryAsType and
    // IsType are held to the same answer for every row.
    if (row.Expected) {
      EXPECT_EQ(row.Convert(row.Value), *row.Expected);
      EXPECT_TRUE(row.Probe(row.Value));
    } else {
      // Written out instead of EXPECT_THROW because the message is checked too. ADD_FAILURE
      // records the failure without throwing, so the handler does not swallow it.
      try {
        row.Convert(row.Value);
        ADD_FAILURE() << "converted";
      } catch (const EInvalidCast& e) {
        EXPECT_STREQ(e.what(), "Invalid class typecast");
      }
      EXPECT_FALSE(row.Probe(row.Value));
    }
  }
}

TEST(TValue, NamedAccessors) {
  Ref<IAnimal> holder(TDog::Create());
  TObject* dog = InterfaceToObject(holder.Get());

  EXPECT_EQ(TValue::From<int16_t>(-3).AsInteger(), -3);
  // 4000000000 is above the int32 limit of 2147483647, hence the 64-bit accessor.
  EXPECT_EQ(TValue::From<uint32_t>(4000000000u).AsInt64(), 4000000000);
  EXPECT_EQ(TValue::From(2.5f).AsExtended(), 2.5);
  EXPECT_TRUE(TValue::From(true).AsBoolean());
  EXPECT_EQ(TValue::From("x").AsString(), "x");
  EXPECT_EQ(TValue::From(dog).AsObject(), dog);
  // Compares objects, not interface pointers: the trip through AsInterface has to lead back to the
  // same instance, whether it began with an object or an interface.
  EXPECT_EQ(InterfaceToObject(TValue::From(dog).AsInterface().Get()), dog);
  EXPECT_EQ(InterfaceToObject(TValue::From(holder).AsInterface().Get()), dog);
  EXPECT_EQ(TValue::From<TClass>(TDog::ClassInfo()).AsClass(), TDog::ClassInfo());

  // AsOrdinal reaches every ordinal kind; the named integer accessors do not.
  EXPECT_EQ(TValue::From(clBlue).AsOrdinal(), 2);
  EXPECT_EQ(TValue::From(true).AsOrdinal(), 1);
  EXPECT_EQ(TValue::From(u'\u00E9').AsOrdinal(), 0xE9);
  // The 64 bits are kept and read as signed, so all ones become -1 rather than an error.
  EXPECT_EQ(TValue::From<uint64_t>(UINT64_MAX).AsOrdinal(), -1);
  EXPECT_EQ(TValue().AsOrdinal(), 0);
  // The same value gave 2 through AsOrdinal; the named integer accessor refuses an enumeration,
  // just as the conversion table does.
  EXPECT_THROW(TValue::From(clBlue).AsInteger(), EInvalidCast);
  EXPECT_THROW(TValue::From("1").AsOrdinal(), EInvalidCast);
  EXPECT_THROW(TValue::From(1.0).AsOrdinal(), EInvalidCast);
  EXPECT_THROW(TValue::From(1).AsObject(), EInvalidCast);
  EXPECT_THROW(TValue::From(1).AsInterface(), EInvalidCast);
  EXPECT_THROW(TValue::From(dog).AsClass(), EInvalidCast);
  // An empty value yields nil from the reference accessors, whereas a value of the wrong kind,
  // such as the integer 1 above, throws.
  EXPECT_EQ(TValue().AsObject(), nullptr);
  EXPECT_EQ(TValue().AsClass(), nullptr);
  EXPECT_FALSE(TValue().AsInterface());
}

TEST(TValue, KindTypeAndEmptiness) {
  EXPECT_TRUE(TValue().IsEmpty());
  EXPECT_EQ(TValue::Empty().Kind(), tkUnknown);
  // A default-built value has no type at all, unlike the nil references below, so callers must
  // expect a null TypeInfo.
  EXPECT_EQ(TValue().TypeInfo(), nullptr);

  // Nil references count as empty but keep their type.
  const TValue nilObject = TValue::From<TDog*>(nullptr);
  EXPECT_TRUE(nilObject.IsEmpty());
  EXPECT_EQ(nilObject.Kind(), tkClass);
  EXPECT_TRUE(TValue::From(Ref<IPet>()).IsEmpty());
  EXPECT_TRUE(TValue::From(TProc<>()).IsEmpty());
  EXPECT_TRUE(TValue::From(TNotifyEvent()).IsEmpty());
  // Zero and the empty string are real values; emptiness is about having no value or a nil
  // reference, not about a default one.
  EXPECT_FALSE(TValue::From<int32_t>(0).IsEmpty());
  EXPECT_FALSE(TValue::From(String()).IsEmpty());

  EXPECT_EQ(TValue::From<uint8_t>(1).TypeInfo(), TypeInfo<uint8_t>());
  EXPECT_EQ(TValue::From("s").Kind(), tkUString);
  EXPECT_EQ(TValue::From(TPoint{}).Kind(), tkRecord);

  // A TValue never holds a TValue.
  const TValue inner = TValue::From(5);
  EXPECT_EQ(TValue::From(inner).TypeInfo(), TypeInfo<int32_t>());
  // Asking for a TValue returns the value itself, still holding the integer 5, not a wrapper
  // around it.
  EXPECT_EQ(inner.AsType<TValue>().AsInteger(), 5);
}

TEST(TValue, ToString) {
  Ref<IAnimal> holder(TDog::Create());
  TDog* dog = static_cast<TDog*>(InterfaceToObject(holder.Get()));
  // A single prints with the digits of its double value, so 0.3f shows as 0.300000011920929. An
  // object prints its actual class and the address of its TObject part; an interface prints the
  // interface's name and its own pointer.
  const std::pair<TValue, String> rows[] = {
      {TValue(), "(empty)"},
      {TValue::From<TDog*>(nullptr), "(empty)"},
      {TValue::From<int8_t>(-5), "-5"},
      {TValue::From<uint64_t>(UINT64_MAX), "18446744073709551615"},
      {TValue::From(2.5), "2.5"},
      {TValue::From(0.3f), "0.300000011920929"},
      {TValue::From(1e20), "1E20"},
      {TValue::From(false), "False"},
      {TValue::From(clGreen), "Green"},
      {TValue::From(opC), "2"},
      {TValue::From('x'), "x"},
      {TValue::From(u'\u00E9'), "\u00E9"},
      {TValue::From("text"), "text"},
      {TValue::From(TColorNames{clGreen, clBlue}), "[Green,Blue]"},
      {TValue::From(TSet<TOpaque, 8>{opA, opC}), "[0,2]"},
      {TValue::From(TPoint{3, -4}), "(3, -4)"},
      {TValue::From(TPair<String, double>{"k", 1.5}), "(k, 1.5)"},
      {TValue::From(IAnimal::IID), "{8F1C2D3E-4B5A-4978-8C6D-1E2F3A4B5C01}"},
      {TValue::From(dog), "(TDog @ " + detail::AddressText(static_cast<TObject*>(dog)) + ")"},
      {TValue::From(holder), "(IAnimal @ " + detail::AddressText(holder.Get()) + ")"},
      {TValue::From(TBigRecord{"a", "b", "c", 1}), "(a, b, c, 1)"},
  };
  for (const auto& [value, text] : rows) EXPECT_EQ(value.ToString(), text);

  // Set after the loop on purpose: the rows above expect a point, as in "2.5", and would print a
  // comma under this guard.
  TSeparatorScope comma(',');
  EXPECT_EQ(TValue::From(-0.25).ToString(), "-0,25");
}

TEST(TValue, MakeAndExtractRawData) {
  const String text = "raw";
  TValue v = TValue::Make(&text, TypeInfo<String>());
  EXPECT_EQ(v.AsString(), "raw");
  String out = "old";
  // The destination is an already constructed String with other content, which the extraction
  // replaces. Each destination in this test has the type the value holds.
  v.ExtractRawData(&out);
  EXPECT_EQ(out, "raw");

  const TBigRecord big{"a", "b", "c", 9};
  // Repeats the round trip with a record too large for the inline storage, so the heap path is
  // covered as well.
  TValue b = TValue::Make(&big, TypeInfo<TBigRecord>());
  TBigRecord back;
  b.ExtractRawData(&back);
  EXPECT_EQ(back.C, "c");
  EXPECT_EQ(back.N, 9);

  // No data: the type's default value; no type: the empty value.
  EXPECT_EQ(TValue::Make(nullptr, TypeInfo<String>()).AsString(), "");
  EXPECT_EQ(TValue::Make(nullptr, TypeInfo<TPoint>()).AsType<TPoint>(), TPoint{});
  EXPECT_EQ(TValue::Make(nullptr, TypeInfo<double>()).ToString(), "0");
  // Without type information the data pointer does not help, and the result is empty even though
  // text is valid.
  EXPECT_TRUE(TValue::Make(&text, nullptr).IsEmpty());
  // Type information of a TValue: the value itself, not a nested one.
  const TValue five = TValue::From(5);
  EXPECT_EQ(TValue::Make(&five, TypeInfo<TValue>()).AsInteger(), 5);

  int32_t untouched = 7;
  // An empty value writes nothing, so the destination keeps its 7 instead of being zeroed.
  TValue().ExtractRawData(&untouched);
  EXPECT_EQ(untouched, 7);
}

TEST(TValue, CopiesMovesAndReleasesWhatItHolds) {
  // An object left over from an earlier test would spoil the counts below, so the test stops here
  // if the counter is not zero.
  ASSERT_EQ(gLiving, 0);
  {
    // References to the one object run as follows: a holds 1, copying to b makes 2, moving a into
    // c keeps 2, assigning b back to a makes 3, and overwriting b drops to 2. The counter stays at
    // 1 throughout.
    TValue a = TValue::From(Ref<IAnimal>(TAnimal::Create()));
    EXPECT_EQ(gLiving, 1);
    TValue b = a;                 // counted copy
    TValue c = std::move(a);      // moved: a is empty now
    EXPECT_TRUE(a.IsEmpty());     // NOLINT(bugprone-use-after-move)
    a = b;                        // copy-assign over empty
    b = TValue::From(1);          // releases one reference
    TValue& same = c;
    // If assignment released the old content before taking the new, this could destroy the object
    // it is about to copy; the call to Sound below shows it is still usable.
    c = same;                     // self-assignment keeps it
    EXPECT_EQ(gLiving, 1);
    EXPECT_EQ(c.AsType<Ref<IAnimal>>()->Sound(), "...");
  }
  // Leaving the block destroys a and c, which hold the last two references, so the object must be
  // gone.
  EXPECT_EQ(gLiving, 0);

  // Heap-kept records: copies are deep and independent.
  TValue big = TValue::From(TBigRecord{"alpha", "beta", String(100, 'g'), 1});
  TValue copy = big;
  // Overwrites the source after the copy was made. If the two shared storage, the copy would now
  // read "z" instead of its hundred characters.
  big = TValue::From(TBigRecord{"x", "y", "z", 2});
  EXPECT_EQ(copy.AsType<TBigRecord>().C, String(100, 'g'));
  TValue moved = std::move(copy);
  EXPECT_EQ(moved.AsType<TBigRecord>().A, "alpha");
  EXPECT_EQ(big.AsType<TBigRecord>().N, 2);
}

TEST(TValueHelper, FromString) {
  struct TRow {
    // Null stands for a request without a type, which must fail like unreadable text.
    const TTypeInfo* Type;
    const char* Text;
    const char* Expected; // ToString of the result, nullptr: no value
  };
  // Limits are tested on both sides: int32 takes -2147483648 but refuses 2147483648, and uint8
  // takes 255 but refuses 256. Spaces around numbers are ignored, while a String keeps them.
  // Enumerations accept a name in any case or an ordinal, so "1" is Green and "3", past the last
  // value, fails. Hexadecimal may start with $ or 0x: $FF is 15 * 16 + 15 = 255.
  const TRow rows[] = {
      {TypeInfo<int32_t>(), "42", "42"},
      {TypeInfo<int32_t>(), "  -7 ", "-7"},
      {TypeInfo<int32_t>(), "+8", "8"},
      {TypeInfo<int32_t>(), "$FF", "255"},
      {TypeInfo<int32_t>(), "0x1f", "31"},
      {TypeInfo<int32_t>(), "-2147483648", "-2147483648"},
      {TypeInfo<int32_t>(), "2147483648", nullptr},
      {TypeInfo<int32_t>(), "12a", nullptr},
      {TypeInfo<int32_t>(), "", nullptr},
      {TypeInfo<int32_t>(), "-", nullptr},
      {TypeInfo<int32_t>(), "--1", nullptr},
      {TypeInfo<int32_t>(), "1.0", nullptr},
      {TypeInfo<uint8_t>(), "255", "255"},
      {TypeInfo<uint8_t>(), "256", nullptr},
      {TypeInfo<uint8_t>(), "-1", nullptr},
      {TypeInfo<int64_t>(), "-9223372036854775808", "-9223372036854775808"},
      {TypeInfo<int64_t>(), "9223372036854775808", nullptr},
      {TypeInfo<uint64_t>(), "18446744073709551615", "18446744073709551615"},
      {TypeInfo<uint64_t>(), "18446744073709551616", nullptr},
      {TypeInfo<double>(), "1.5", "1.5"},
      {TypeInfo<double>(), " -1e3 ", "-1000"},
      {TypeInfo<double>(), "1,5", nullptr},
      {TypeInfo<double>(), "abc", nullptr},
      {TypeInfo<double>(), "1e400", nullptr},
      {TypeInfo<float>(), "0.3", "0.300000011920929"},
      {TypeInfo<float>(), "1e39", nullptr},
      {TypeInfo<float>(), "3.40282346638529E38", "3.40282346638529E38"}, // the largest single's text
      {TypeInfo<float>(), "3.4028235677973366e38", nullptr},               // rounds to infinity
      {TypeInfo<bool>(), "true", "True"},
      {TypeInfo<bool>(), "FALSE", "False"},
      {TypeInfo<bool>(), "1", "True"},
      {TypeInfo<bool>(), "2", nullptr},
      {TypeInfo<bool>(), "yes", nullptr},
      {TypeInfo<TColorName>(), "blue", "Blue"},
      {TypeInfo<TColorName>(), "1", "Green"},
      {TypeInfo<TColorName>(), "3", nullptr},
      {TypeInfo<TColorName>(), "Purple", nullptr},
      {TypeInfo<char>(), "a", "a"},
      {TypeInfo<char>(), "ab", nullptr},
      {TypeInfo<char16_t>(), "\u00E9", "\u00E9"},
      {TypeInfo<char16_t>(), "\U0001F600", nullptr}, // outside the basic plane
      {TypeInfo<char16_t>(), "\xC3", nullptr},       // truncated sequence
      {TypeInfo<String>(), " kept as is ", " kept as is "},
      {TypeInfo<TColorNames>(), "[Red, blue]", "[Red,Blue]"},
      {TypeInfo<TColorNames>(), "Green", "[Green]"},
      {TypeInfo<TColorNames>(), "[]", "[]"},
      {TypeInfo<TColorNames>(), "[Red,]", nullptr},
      {TypeInfo<TColorNames>(), "[Purple]", nullptr},
      {TypeInfo<TGUID>(), "{8F1C2D3E-4B5A-4978-8C6D-1E2F3A4B5C01}", "{8F1C2D3E-4B5A-4978-8C6D-1E2F3A4B5C01}"},
      {TypeInfo<TGUID>(), "{8F1C2D3E}", nullptr},
      {TypeInfo<TDog*>(), "TDog", nullptr},
      {TypeInfo<TPoint>(), "(1, 2)", nullptr},
      {nullptr, "1", nullptr},
  };
  for (const TRow& r : rows) {
    // The type may be null in the last row, so its name is read only after a check.
    SCOPED_TRACE(String(r.Type ? r.Type->Name() : "no type") + " '" + r.Text + "'");
    // Starts from a recognizable integer so that a failed conversion that still touches the result
    // is noticed.
    TValue v = TValue::From(-99);
    const bool ok = TValueHelper::FromString(r.Text, r.Type, v);
    EXPECT_EQ(ok, r.Expected != nullptr);
    if (r.Expected) {
      // The text alone would not reveal a wrong type: 42 prints the same as int32 and as int64.
      EXPECT_TRUE(SameType(v.TypeInfo(), r.Type));
      EXPECT_EQ(v.ToString(), r.Expected);
      // The overload without an output argument returns the value and throws EConvertError on
      // failure; both forms must agree on every row.
      EXPECT_EQ(TValueHelper::FromString(r.Text, r.Type).ToString(), r.Expected);
    } else {
      EXPECT_EQ(v.AsInteger(), -99); // left alone
      EXPECT_THROW(TValueHelper::FromString(r.Text, r.Type), EConvertError);
    }
  }
}

TEST(TValueHelper, FromStringMessagesAndSeparator) {
  // Returns a fixed text when nothing is thrown, so a missing error shows up as a mismatch. The
  // explicit String return type is needed because the returns yield different types.
  auto message = [](const String& AText, const TTypeInfo* AType) -> String {
    try {
      TValueHelper::FromString(AText, AType);
    } catch (const EConvertError& e) {
      return e.Message();
    }
    return "no error";
  };
  EXPECT_EQ(message("x1", TypeInfo<int32_t>()), "'x1' is not a valid integer value");
  EXPECT_EQ(message("x1", TypeInfo<double>()), "'x1' is not a valid floating point value");
  EXPECT_EQ(message("x1", TypeInfo<bool>()), "'x1' is not a valid boolean value");
  // For an enumeration the message carries the type's name instead of a general word such as
  // "integer".
  EXPECT_EQ(message("x1", TypeInfo<TColorName>()), "'x1' is not a valid TColorName value");

  // From here the roles are swapped compared with the FromString table: "1,5" is read as 1.5 and
  // "1.5" is refused.
  TSeparatorScope comma(',');
  EXPECT_EQ(TValueHelper::FromString("1,5", TypeInfo<double>()).AsExtended(), 1.5);
  TValue v;
  EXPECT_FALSE(TValueHelper::FromString("1.5", TypeInfo<double>(), v));
}

TEST(TValueHelper, AnyToInt64) {
  // Accepts floats, which AsOrdinal refuses, and rounds ties to the even neighbour: 2.5 gives 2,
  // 3.5 gives 4 and -2.5 gives -2. Truncation would fail on 3.5, rounding away from zero on 2.5.
  const std::pair<TValue, int64_t> rows[] = {
      {TValue::From<int8_t>(-3), -3},  {TValue::From<uint32_t>(4000000000u), 4000000000},
      {TValue::From(clBlue), 2},       {TValue::From(true), 1},
      {TValue::From('A'), 65},         {TValue::From(2.5), 2}, // halves to even
      {TValue::From(3.5f), 4},         {TValue::From(-2.5), -2},
      {TValue(), 0},
  };
  for (const auto& [value, expected] : rows) EXPECT_EQ(TValueHelper::AnyToInt64(value), expected) << value.ToString();
  // Text is not parsed here, even when it looks like a number; that is the work of FromString.
  EXPECT_THROW(TValueHelper::AnyToInt64(TValue::From("1")), EInvalidCast);
  EXPECT_THROW(TValueHelper::AnyToInt64(TValue::From(TPoint{})), EInvalidCast);
  // A NaN is of an accepted kind but has no integer value, so the error is EInvalidOp and not the
  // cast error used for unsuitable kinds.
  EXPECT_THROW(TValueHelper::AnyToInt64(TValue::From(std::nan(""))), EInvalidOp);
}
