#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <vector>

#include "Korvane.Filer.h"
#include "System.SysUtils.h"

using namespace Korvane;

namespace {

int gKindsAlive = 0; // TFilerKinds instances alive

enum TFilerMember : uint8_t { fm00, fm31 = 31, fm32 = 32, fm63 = 63 };
using TFilerWideSet = TSet<TFilerMember, 64>;

// A component with a property of each published kind at the widths that
// matter; its Loaded raises while Refuse is set.
class TFilerKinds : public TComponent {
  KV_CLASS(TFilerKinds, TComponent)
public:
  explicit TFilerKinds(TComponent* AOwner) : TComponent(AOwner) { ++gKindsAlive; }
  ~TFilerKinds() override { --gKindsAlive; }
  void Loaded() override {
    inherited::Loaded();
    if (FRefuse) throw EInvalidOperation("Loaded refused");
  }
  uint64_t FU64 = 0;
  int64_t FI64 = 0;
  uint32_t FU32 = 0;
  int8_t FI8 = 0;
  char FChar = 'a';
  char16_t FWide = u'a';
  double FDouble = 0;
  float FSingle = 0;
  long double FExtended = 0;
  String FText;
  TFilerWideSet FMembers{};
  bool FRefuse = false;
  TComponent* FPeer = nullptr;
  uint8_t FByte = 0;
  std::vector<String> FLines; // stored as a list of strings, as lines and items are

protected:
  void DefineProperties(TFiler* AFiler) override {
    inherited::DefineProperties(AFiler);
    AFiler->DefineProperty(
        "Lines",
        [this](TReader* R) {
          FLines.clear();
          R->ReadListBegin();
          while (!R->EndOfList()) FLines.push_back(R->ReadString());
          R->ReadListEnd();
        },
        [this](TWriter* W) {
          W->WriteListBegin();
          for (const String& line : FLines) W->WriteString(line);
          W->WriteListEnd();
        },
        !FLines.empty());
  }
};
KV_CLASS_IMPL(TFilerKinds)
KV_PUBLISHED(TFilerKinds) {
  Published.Property("U64", &TFilerKinds::FU64)
      .Default(uint64_t(0))
      .Property("I64", &TFilerKinds::FI64)
      .Default(int64_t(0))
      .Property("U32", &TFilerKinds::FU32)
      .Default(uint32_t(0))
      .Property("I8", &TFilerKinds::FI8)
      .Default(int8_t(0))
      .Property("Char", &TFilerKinds::FChar)
      .Default('a')
      .Property("Wide", &TFilerKinds::FWide)
      .Default(u'a')
      .Property("Double", &TFilerKinds::FDouble)
      .Default(0.0)
      .Property("Single", &TFilerKinds::FSingle)
      .Default(0.0f)
      .Property("Extended", &TFilerKinds::FExtended)
      .Default(0.0L)
      .Property("Text", &TFilerKinds::FText)
      .Property("Members", &TFilerKinds::FMembers)
      .Default(TFilerWideSet{})
      .Property("Refuse", &TFilerKinds::FRefuse)
      .Default(false)
      .Property("Peer", &TFilerKinds::FPeer)
      .Property("Byte", &TFilerKinds::FByte)
      .Default(uint8_t(0));
}

struct TRegisterKindsOnce {
  TRegisterKindsOnce() { RegisterClasses({ClassOf<TFilerKinds>()}); }
} gRegisterKindsOnce;

TBytes WriteKinds(TComponent* ARoot) {
  TBytesStream stream;
  TWriter(&stream).WriteRootComponent(ARoot);
  return stream.Bytes();
}

TFilerKinds* ReadKinds(const TBytes& ABytes) {
  TBytesStream stream(ABytes);
  TReader reader(&stream);
  return static_cast<TFilerKinds*>(reader.ReadRootComponent(nullptr));
}

TBytes KindsText(const String& AText) {
  TBytesStream stream;
  ObjectTextToBinary(AText, &stream);
  return stream.Bytes();
}

template <class T> uint64_t BitsOf(T AValue) {
  if constexpr (sizeof(T) == 4) return std::bit_cast<uint32_t>(AValue);
  else return std::bit_cast<uint64_t>(AValue);
}

// Every kind written and read back at its limits keeps its value, bit for
// bit: UInt64 values of 2^63 and above (stored as the Int64 of their bits),
// signed extremes, characters past 127, non-finite and denormal floats,
// strings of every byte and of any length, set members up to 63.
TEST(Filer, PublishedValuesAtTheirLimitsRoundTrip) {
  String everyByte;
  for (int i = 1; i < 256; ++i) everyByte += static_cast<char>(i);
  struct Case {
    const char* What;
    std::function<void(TFilerKinds*)> Set;
  } cases[] = {
      {"UInt64 2^63", [](TFilerKinds* K) { K->FU64 = uint64_t(1) << 63; }},
      {"UInt64 2^63 + 1", [](TFilerKinds* K) { K->FU64 = (uint64_t(1) << 63) + 1; }},
      {"UInt64 max", [](TFilerKinds* K) { K->FU64 = std::numeric_limits<uint64_t>::max(); }},
      {"UInt64 2^32", [](TFilerKinds* K) { K->FU64 = uint64_t(1) << 32; }},
      {"Int64 min", [](TFilerKinds* K) { K->FI64 = std::numeric_limits<int64_t>::min(); }},
      {"Int64 max", [](TFilerKinds* K) { K->FI64 = std::numeric_limits<int64_t>::max(); }},
      {"Cardinal max, ShortInt min", [](TFilerKinds* K) { K->FU32 = 0xFFFFFFFFu, K->FI8 = -128; }},
      {"characters past 127", [](TFilerKinds* K) { K->FChar = '\xFF', K->FWide = u'\xFFFF'; }},
      {"NaN", [](TFilerKinds* K) { K->FDouble = std::nan(""), K->FSingle = std::nanf(""); }},
      {"infinities", [](TFilerKinds* K) { K->FDouble = -HUGE_VAL, K->FSingle = HUGE_VALF; }},
      {"denormals", [](TFilerKinds* K) { K->FDouble = 4.9e-324, K->FSingle = 1e-45f; }},
      {"largest finite", [](TFilerKinds* K) {
         K->FDouble = std::numeric_limits<double>::max(), K->FSingle = std::numeric_limits<float>::max();
       }},
      {"a string of every byte", [&](TFilerKinds* K) { K->FText = everyByte; }},
      {"255 bytes", [](TFilerKinds* K) { K->FText = String(255, 'x'); }},
      {"256 bytes", [](TFilerKinds* K) { K->FText = String(256, 'y'); }},
      {"a NUL inside, bytes that are no UTF-8", [](TFilerKinds* K) { K->FText = String("a\0\xFF\xED\xA0\x80", 6); }},
      {"4 MB", [](TFilerKinds* K) { K->FText = String(4 << 20, 'z'); }},
      {"set members 0, 31, 32, 63", [](TFilerKinds* K) { K->FMembers = TFilerWideSet{fm00, fm31, fm32, fm63}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TFilerKinds* source = TFilerKinds::Create(nullptr);
    source->SetName("Root");
    c.Set(source);
    TBytes stream;
    ASSERT_NO_THROW(stream = WriteKinds(source));
    TFilerKinds* copy = nullptr;
    ASSERT_NO_THROW(copy = ReadKinds(stream));
    EXPECT_EQ(copy->FU64, source->FU64);
    EXPECT_EQ(copy->FI64, source->FI64);
    EXPECT_EQ(copy->FU32, source->FU32);
    EXPECT_EQ(copy->FI8, source->FI8);
    EXPECT_EQ(copy->FChar, source->FChar);
    EXPECT_EQ(copy->FWide, source->FWide);
    EXPECT_EQ(BitsOf(copy->FDouble), BitsOf(source->FDouble));
    EXPECT_EQ(BitsOf(copy->FSingle), BitsOf(source->FSingle));
    EXPECT_TRUE(copy->FText == source->FText);
    EXPECT_EQ(copy->FMembers, source->FMembers);
    copy->Free();
    source->Free();
  }
  // The text form of older files holds a UInt64 above Int64's range as the
  // Int64 of its bits, which reads back as the value.
  TFilerKinds* read = ReadKinds(KindsText("object R: TFilerKinds\n  U64 = -1\n  I64 = -9223372036854775808\nend"));
  EXPECT_EQ(read->FU64, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(read->FI64, std::numeric_limits<int64_t>::min());
  read->Free();
  EXPECT_EQ(gKindsAlive, 0);
}

// An Extended property is written as a double and reads back; the write
// raised "Invalid class typecast" for any value but its default, so no
// component with one away from its default could be stored.
TEST(Filer, ExtendedPropertiesAreStored) {
  for (long double value : {1.5L, -0.1L, 1e300L, -HUGE_VALL, 4.9e-324L}) {
    SCOPED_TRACE(static_cast<double>(value));
    TFilerKinds* source = TFilerKinds::Create(nullptr);
    source->FExtended = value;
    TBytes stream;
    ASSERT_NO_THROW(stream = WriteKinds(source));
    source->Free();
    // "Extended", the double tag and the value.
    const double narrowed = static_cast<double>(value);
    TBytes expect{8, 'E', 'x', 't', 'e', 'n', 'd', 'e', 'd', vaDouble};
    expect.insert(expect.end(), reinterpret_cast<const uint8_t*>(&narrowed),
                  reinterpret_cast<const uint8_t*>(&narrowed) + 8);
    EXPECT_NE(std::search(stream.begin(), stream.end(), expect.begin(), expect.end()), stream.end());
    TFilerKinds* copy = ReadKinds(stream);
    EXPECT_EQ(static_cast<double>(copy->FExtended), narrowed);
    copy->Free();
  }
  EXPECT_EQ(gKindsAlive, 0);
}

// A Loaded that raises fails the read, and what the read made goes with it;
// a root whose Loaded raised was left behind, with all it owned.
TEST(Filer, ALoadedThatRaisesLeavesNothing) {
  auto tree = [](bool ARootRefuses, bool AChildRefuses) {
    TFilerKinds* root = TFilerKinds::Create(nullptr);
    root->SetName("Root");
    root->FRefuse = ARootRefuses;
    TFilerKinds* child = TFilerKinds::Create(root);
    child->SetName("Child");
    child->FRefuse = AChildRefuses;
    TFilerKinds::Create(child)->SetName("Grandchild");
    TBytes stream = WriteKinds(root);
    root->Free();
    return stream;
  };
  for (auto [rootRefuses, childRefuses] : {std::pair{true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(testing::Message() << rootRefuses << childRefuses);
    const TBytes stream = tree(rootRefuses, childRefuses);
    EXPECT_THROW(ReadKinds(stream), EInvalidOperation);
    EXPECT_EQ(gKindsAlive, 0);
  }
  // Into a given root, the components it added go and the root stays.
  TFilerKinds* given = TFilerKinds::Create(nullptr);
  TBytesStream stream(tree(false, true));
  TReader reader(&stream);
  EXPECT_THROW(reader.ReadRootComponent(given), EInvalidOperation);
  EXPECT_EQ(given->ComponentCount(), 0);
  EXPECT_FALSE(given->ComponentState().Contains(csLoading));
  given->Free();
  EXPECT_EQ(gKindsAlive, 0);
}

String TextOf(const String& AValue) {
  TFilerKinds* read = ReadKinds(KindsText("object R: TFilerKinds\n  Text = " + AValue + "\nend"));
  String text = read->FText;
  read->Free();
  return text;
}

// Older files give characters past U+FFFF as two #codes, a UTF-16 surrogate
// pair (also cut over a "+"): they read as the one character. Each code
// became U+FFFD, so the character was lost.
TEST(Filer, TheTextFormJoinsSurrogatePairs) {
  const String face = "\xF0\x9F\x98\x80", fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* Text;
    String Read;
  } cases[] = {
      {"'a'#55357#56832'b'", "a" + face + "b"},
      {"#55357 +\n    #56832", face},
      {"#56319#57343", "\xF4\x8F\xBF\xBF"}, // U+10FFFF
      {"#55357'x'", fffd + "x"},            // a high surrogate alone
      {"#55357", fffd},
      {"#56832#55357", fffd + fffd},         // a low one first
      {"#55357#55357#56832", fffd + face},   // a high one, then a pair
      {"#233#65535", "\xC3\xA9\xEF\xBF\xBF"}, // no surrogates
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(c.Text), c.Read) << c.Text;
}

// Older files mark a float's type by a letter after it (0.5s, 45000.5d,
// 12345c, 1.5f); such a file was refused ("'=' expected").
TEST(Filer, TheTextFormTakesFloatsMarkedWithTheirType) {
  TFilerKinds* read = ReadKinds(KindsText("object R: TFilerKinds\n"
                                          "  Single = 0.25s\n"
                                          "  Double = 45000.5D\n"
                                          "  Extended = 1.5f\n"
                                          "  U32 = 7\n"
                                          "end"));
  EXPECT_EQ(read->FSingle, 0.25f);
  EXPECT_EQ(read->FDouble, 45000.5);
  EXPECT_EQ(static_cast<double>(read->FExtended), 1.5);
  EXPECT_EQ(read->FU32, 7u);
  read->Free();
  // The tags each letter gives: single, double (a date, a currency), extended;
  // a whole number with a letter is a float too.
  struct Case {
    const char* Value;
    uint8_t Tag;
    double Read;
  } cases[] = {
      {"2s", vaSingle, 2.0}, {"-1.5E2S", vaSingle, -150.0}, {"45000.25d", vaDouble, 45000.25},
      {"12345c", vaDouble, 1.2345}, {"-5C", vaDouble, -0.0005}, {"0.5f", vaExtended, 0.5}, {"3", vaInt8, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    const TBytes stream = KindsText(String("object R: TFilerKinds\n  Double = ") + c.Value + "\nend");
    // "TPF0", class and name, then the property's name and its value.
    const size_t at = 4 + 1 + std::strlen("TFilerKinds") + 1 + 1 + 1 + std::strlen("Double");
    ASSERT_GT(stream.size(), at);
    EXPECT_EQ(stream[at], c.Tag);
    TBytesStream value(TBytes(stream.begin() + static_cast<ptrdiff_t>(at), stream.end()));
    EXPECT_DOUBLE_EQ(TReader(&value).ReadFloat(), c.Read);
  }
  // A letter that starts a word is no type; a Single beyond its range is refused.
  for (auto [text, message] : {std::pair{"object R: TFilerKinds\n  Double = 5sec\nend", "'=' expected on line 3"},
                               {"object R: TFilerKinds\n  Single = 1E39s\nend",
                                "Number '1E39' is out of the range of Single on line 2"}}) {
    TBytesStream out;
    try {
      ObjectTextToBinary(text, &out);
      ADD_FAILURE() << text;
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

// Older files name a component of another owner by its path (a frame's
// button, another form's edit): such a reference resolves to that component.
// The text form refused the dot ("Identifier expected").
TEST(Filer, AReferenceByPathResolvesToThatComponent) {
  TFilerKinds* read = ReadKinds(KindsText("object Root: TFilerKinds\n"
                                          "  Peer = Frame.Inner\n"
                                          "  object Frame: TFilerKinds\n"
                                          "    object Inner: TFilerKinds\n"
                                          "      Peer = Frame.Inner.Deep\n"
                                          "      object Deep: TFilerKinds\n"
                                          "      end\n"
                                          "    end\n"
                                          "  end\n"
                                          "  object Inner: TFilerKinds\n"
                                          "    Peer = Frame.Missing\n"
                                          "  end\n"
                                          "end"));
  auto* frame = static_cast<TFilerKinds*>(read->FindComponent("Frame"));
  ASSERT_NE(frame, nullptr);
  auto* inner = static_cast<TFilerKinds*>(frame->FindComponent("Inner"));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(read->FPeer, inner); // not the root's own Inner
  EXPECT_EQ(inner->FPeer, inner->FindComponent("Deep"));
  EXPECT_EQ(static_cast<TFilerKinds*>(read->FindComponent("Inner"))->FPeer, nullptr); // no such component
  read->Free();

  // A form read into a given root names a component of another form that
  // the same owner holds.
  TFilerKinds* owner = TFilerKinds::Create(nullptr);
  TFilerKinds* form = TFilerKinds::Create(owner);
  form->SetName("Form");
  TFilerKinds* other = TFilerKinds::Create(owner);
  other->SetName("Other");
  TFilerKinds* edit = TFilerKinds::Create(other);
  edit->SetName("Edit");
  TBytesStream stream(KindsText("object Form: TFilerKinds\n  Peer = Other.Edit\nend"));
  TReader(&stream).ReadRootComponent(form);
  EXPECT_EQ(form->FPeer, edit);
  owner->Free();
  EXPECT_EQ(gKindsAlive, 0);
}

// Older files store a character (and a Byte that was one, a serial port's
// Xon character) as a string of it: it reads as its code. Such a file was
// refused ("kind 6 is no integer").
TEST(Filer, CharactersStoredAsStringsAreRead) {
  struct Case {
    const char* Text;
    char Char;
    char16_t Wide;
    uint8_t Byte;
  } cases[] = {
      {"Char = '*'\n  Wide = 'x'\n  Byte = #17", '*', u'x', 17},
      {"Char = #0\n  Wide = #8364\n  Byte = #255", '\0', u'\x20AC', 255},
      {"Char = #233\n  Wide = #65535\n  Byte = ''''", '\xE9', u'\xFFFF', '\''},
      {"Char = 66\n  Wide = 67\n  Byte = 68", 'B', u'C', 68}, // as the writer stores them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TFilerKinds* read = ReadKinds(KindsText(String("object R: TFilerKinds\n  ") + c.Text + "\nend"));
    EXPECT_EQ(read->FChar, c.Char);
    EXPECT_EQ(read->FWide, c.Wide);
    EXPECT_EQ(read->FByte, c.Byte);
    read->Free();
  }
  // A string of one byte as the classic stream holds it, UTF-8 or not.
  for (uint8_t code : {uint8_t(0x41), uint8_t(0xFF)}) {
    TBytes stream{'T', 'P', 'F', '0', 11, 'T', 'F', 'i', 'l', 'e', 'r', 'K', 'i', 'n', 'd', 's', 0,
                  4, 'C', 'h', 'a', 'r', vaString, 1, code, vaNull, vaNull};
    TFilerKinds* read = ReadKinds(stream);
    EXPECT_EQ(static_cast<uint8_t>(read->FChar), code);
    read->Free();
  }
  // More than one character, none, or a code beyond the type: refused naming the property.
  for (auto [text, message] : {std::pair{"Char = 'ab'", "Value 'ab' of Char at offset 23 is no one character"},
                               {"Wide = ''", "Value '' of Wide at offset 23 is no one character"},
                               {"Wide = #128512", "Value '\xF0\x9F\x98\x80' of Wide at offset 23 is no one character"},
                               {"Char = #256", "Value 256 of Char is out of range at offset 30"},
                               {"Byte = #8364", "Value 8364 of Byte is out of range at offset 31"}}) {
    SCOPED_TRACE(text);
    const TBytes stream = KindsText(String("object R: TFilerKinds\n  ") + text + "\nend");
    try {
      ReadKinds(stream)->Free();
      ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  EXPECT_EQ(gKindsAlive, 0);
}

// An extended value narrows to the double nearest it, as the x87 unit narrows
// it (the reference here), and a double widened and narrowed again keeps
// every bit. A NaN came back as the one quiet NaN, its payload and signalling
// bit lost, and a value in the double's subnormal range was rounded twice
// (to 53 bits, then to the subnormal's), which can land one unit off.
TEST(Filer, ExtendedFloatsNarrowToTheNearestDoubleAndNaNsKeepTheirBits) {
  for (uint64_t bits : {0x7FF0000000000001ull, 0x7FF4000000000000ull, 0xFFF8000000000123ull, 0x7FFFFFFFFFFFFFFFull,
                        0xFFF0000000000800ull, 0x7FF8000000000000ull}) {
    SCOPED_TRACE(testing::Message() << std::hex << bits);
    uint8_t ext[10];
    DoubleToExtended(std::bit_cast<double>(bits), ext);
    EXPECT_EQ(std::bit_cast<uint64_t>(ExtendedToDouble(ext)), bits);
    // Written and read through the stream's extended tag too.
    TBytesStream stream;
    TWriter(&stream).WriteFloat(std::bit_cast<double>(bits));
    stream.SetPosition(0);
    EXPECT_EQ(std::bit_cast<uint64_t>(TReader(&stream).ReadFloat()), bits);
  }
  // Extended patterns (significand, sign and exponent) around and inside the
  // double's subnormal range, where a first rounding to 53 bits makes a tie.
  auto pattern = [](uint64_t AMant, uint16_t ASignExp) {
    std::array<uint8_t, 10> e{};
    for (int i = 0; i < 8; ++i) e[i] = static_cast<uint8_t>(AMant >> (8 * i));
    e[8] = static_cast<uint8_t>(ASignExp), e[9] = static_cast<uint8_t>(ASignExp >> 8);
    return e;
  };
  // 2.5 units of 2^-1074 and a little more: the nearest double is 3 units.
  const uint64_t tieAndMore = (uint64_t(1) << 63) | (uint64_t(1) << 61) | 4;
  std::vector<std::array<uint8_t, 10>> cases = {
      pattern(tieAndMore, 16383 - 1073), pattern(tieAndMore, 0x8000 | (16383 - 1073)),
      pattern(uint64_t(1) << 63, 16383 - 1075), pattern((uint64_t(1) << 63) | 1, 16383 - 1075),
      pattern(uint64_t(1) << 63, 16383 - 1076), pattern(~uint64_t(0), 16383 - 1023),
      pattern(~uint64_t(0), 16383 - 1024), pattern(~uint64_t(0), 16383 + 1023), pattern(0x8000000000000400ull, 16383),
      pattern(0x8000000000000C00ull, 16383), pattern(0x8000000000000401ull, 16383), pattern(1, 0),
  };
  uint64_t state = 0x9E3779B97F4A7C15ull; // a fixed sweep over significands and exponents near the edges
  for (int i = 0; i < 20000; ++i) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    const uint16_t exponent = static_cast<uint16_t>(16383 - 1090 + (state >> 32) % 80 + (i % 2 ? 2100 : 0));
    cases.push_back(pattern(state | (uint64_t(1) << 63), static_cast<uint16_t>(exponent | (i % 4 < 2 ? 0 : 0x8000))));
  }
  if constexpr (std::numeric_limits<long double>::digits == 64) {
    int wrong = 0;
    for (const auto& e : cases) {
      long double wide = 0;
      std::memcpy(&wide, e.data(), 10);
      const double expected = static_cast<double>(wide);
      const double narrowed = ExtendedToDouble(e.data());
      if (std::bit_cast<uint64_t>(narrowed) != std::bit_cast<uint64_t>(expected) && ++wrong <= 5)
        ADD_FAILURE() << "exponent " << (e[8] | e[9] << 8) << ": " << narrowed << " where " << expected;
    }
    EXPECT_EQ(wrong, 0);
  } else {
    GTEST_SKIP() << "no 80-bit long double to compare with";
  }
}

// A list of strings in the text form holds one string per part set apart
// by blanks (the lines of a memo, the items of a list, one a line); parts join
// only where they touch ('a'#13'b') or across a "+". Parts apart were joined,
// so every line of such a list read as one.
TEST(Filer, TheTextFormKeepsTheStringsOfAListApart) {
  struct Case {
    const char* Value;
    std::vector<String> Lines;
  } cases[] = {
      {"(\n    'one'\n    'two')", {"one", "two"}},
      {"('a' 'b' #65 #66)", {"a", "b", "A", "B"}},
      {"('a'#13#10'b'\r\n  'c'#9)", {"a\r\nb", "c\t"}},
      {"('a' +\n    'b'\n    'c' + #33)", {"ab", "c!"}},
      {"('it''s' '' '''')", {"it's", "", "'"}},
      {"(#55357 #56832)", {"\xEF\xBF\xBD", "\xEF\xBF\xBD"}}, // two lines, a surrogate alone on each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    TFilerKinds* read = nullptr;
    ASSERT_NO_THROW(read = ReadKinds(KindsText(String("object R: TFilerKinds\n  Lines = ") + c.Value + "\nend")));
    EXPECT_EQ(read->FLines, c.Lines);
    // Written and read back, the lines stay as they are.
    TFilerKinds* copy = ReadKinds(WriteKinds(read));
    EXPECT_EQ(copy->FLines, c.Lines);
    copy->Free();
    read->Free();
  }
  // A string value is one value: a second part apart from it is no property.
  TBytesStream out;
  try {
    ObjectTextToBinary("object R: TFilerKinds\n  Text = 'a'\n  'b'\nend", &out);
    ADD_FAILURE() << "converted";
  } catch (const EParserError& e) {
    EXPECT_EQ(e.Message(), "Identifier expected on line 3");
  }
  EXPECT_EQ(TextOf("'a' +\n  'b'#33"), "ab!");
  EXPECT_EQ(gKindsAlive, 0);
}

// A name the stream cannot hold (its length is one byte) is refused as the
// text form's other faults are, naming the line; the conversion raised the
// writer's error instead, which names no line and is no parser error.
TEST(Filer, TheTextFormRefusesNamesLongerThanTheStreamHolds) {
  const String longest(255, 'n'), tooLong = "n" + longest, start(32, 'n');
  struct Case {
    const char* Where;
    String Text;
    String Start; // the name's first 32 bytes
    int Line;
  } cases[] = {
      {"a class", "object R: T" + longest + "\nend", "T" + start.substr(1), 1},
      {"a component's name", "object " + tooLong + ": TFilerKinds\nend", start, 1},
      {"a property", "object R: TFilerKinds\n  " + tooLong + " = 1\nend", start, 2},
      {"a property by path", "object R: TFilerKinds\n  " + longest + ".x = 1\nend", start, 2},
      {"a set member", "object R: TFilerKinds\n  Members = [a, " + tooLong + "]\nend", start, 2},
      {"a reference", "object R: TFilerKinds\n  Peer = " + tooLong + "\nend", start, 2},
      {"a reference by path", "object R: TFilerKinds\n  Peer = Frame." + longest + "\nend", "Frame." + start.substr(6), 2},
      {"an item's property", "object R: TFilerKinds\n  Items = <\n    item\n      " + tooLong + " = 1\n    end>\nend", start, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Where);
    TBytesStream out;
    try {
      ObjectTextToBinary(c.Text, &out);
      ADD_FAILURE() << "converted";
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Message(), Format("Name '%s...' is longer than 255 bytes on line %d", {c.Start, c.Line}));
    } catch (const Exception& e) {
      ADD_FAILURE() << e.Message();
    }
  }
  // 255 bytes fit.
  TBytesStream out;
  EXPECT_NO_THROW(ObjectTextToBinary("object " + longest + ": T" + String(254, 'n') + "\n  " + longest + " = 1\nend", &out));
}

// A reference stored as nil clears the property, as a document's null does;
// it was looked up as a component named "nil" and, none found, the property
// kept what it held. A component that bears that name is still the one named.
TEST(Filer, AReferenceStoredAsNilClearsIt) {
  for (const char* text : {"object R: TFilerKinds\n  Peer = nil\nend", "object R: TFilerKinds\n  Peer = NIL\nend"}) {
    SCOPED_TRACE(text);
    TFilerKinds* given = TFilerKinds::Create(nullptr);
    given->SetName("R");
    given->FPeer = given;
    TBytesStream stream(KindsText(text));
    TReader(&stream).ReadRootComponent(given);
    EXPECT_EQ(given->FPeer, nullptr);
    given->Free();
  }
  TFilerKinds* named = TFilerKinds::Create(nullptr);
  named->SetName("R");
  TFilerKinds* nil = TFilerKinds::Create(named);
  nil->SetName("nil");
  named->FPeer = nil;
  TFilerKinds* copy = ReadKinds(WriteKinds(named));
  named->Free();
  ASSERT_EQ(copy->ComponentCount(), 1);
  EXPECT_EQ(copy->FPeer, copy->Components(0));
  copy->Free();
  EXPECT_EQ(gKindsAlive, 0);
}

// A "+" continues a string with the next part; one that no part follows (a
// continuation line lost or cut) is refused naming its line. The string
// read as what came before it, and the loss went unnoticed.
TEST(Filer, TheTextFormRefusesAContinuationWithoutItsPart) {
  for (const char* text : {"  Text = 'x' +\nend", "  Text = 'x' +\n  U32 = 5\nend", "  Text = 'x' + 5\nend",
                           "  Lines = ('a' +)\nend", "  Text = 'x' +"}) {
    SCOPED_TRACE(text);
    TBytesStream out;
    try {
      ObjectTextToBinary(String("object R: TFilerKinds\n") + text, &out);
      ADD_FAILURE() << "converted";
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Message(), "String expected after '+' on line 2");
    }
  }
  EXPECT_EQ(TextOf("'x' +\n  #33 + 'y'"), "x!y");
}

} // namespace
