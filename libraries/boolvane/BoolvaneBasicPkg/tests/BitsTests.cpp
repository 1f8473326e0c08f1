// The bit set: the operation table as one list of cases, the mended range
// checks and integer reading, and the binary pins and converters on real wires.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "BitsTestSupport.h"
#include "QBStreamTypes.h"
#include "System.SysUtils.h"
#include "WaitTestSupport.h"

namespace Korvane::Testing {
namespace {


struct TCase {
  const char* Name;
  std::function<Ref<IKVBits>()> Make;
  const char* Bits;  // expected bits, bit 0 first
  size_t Bytes;      // expected byte count
};

TEST(KVBits, OperationTable) {
  const std::vector<TCase> cases = {
      {"CreateSize(0)", [] { return TKVBits::CreateSize(0)->Intf(); }, "", 1},
      {"CreateSize(-5)", [] { return TKVBits::CreateSize(-5)->Intf(); }, "", 1},
      {"CreateSize(9)", [] { return TKVBits::CreateSize(9)->Intf(); }, "000000000", 2},
      {"CreateBit(true)", [] { return KVBit(true); }, "1", 1},
      {"Create pads too few bytes", [] { return TKVBits::Create(std::vector<uint8_t>{0x81}, 12)->Intf(); },
       "100000010000", 2},
      {"CreateData pads", [] { const uint8_t b = 0x05; return TKVBits::CreateData(&b, 1, 20)->Intf(); },
       "10100000000000000000", 3},
      {"CreateCopy", [] { return TKVBits::CreateCopy(Bits("0110"))->Intf(); }, "0110", 1},
      {"FromInteger(5, resize) on 1 bit", [] { return KVBit(false)->FromInteger(5, true)->GetCopy(); },
       "10100000000000000000000000000000", 4},
      {"FromInteger without resize keeps the width", [] { return Bits("111")->FromInteger(6, false)->GetCopy(); },
       "011", 1},
      {"OrBy 1 bit with 12 bits", [] { return KVBit(true)->OrBy(Bits("000000000011"))->GetCopy(); },
       "100000000011", 2},
      {"AndBy widens", [] { return Bits("11")->AndBy(Bits("1010"))->GetCopy(); }, "1000", 1},
      {"XorBy", [] { return Bits("1100")->XorBy(Bits("1010"))->GetCopy(); }, "0110", 1},
      {"OrBy(true)", [] { return Bits("010")->OrBy(true)->GetCopy(); }, "111", 1},
      {"AndBy(false)", [] { return Bits("111")->AndBy(false)->GetCopy(); }, "000", 1},
      {"Invert", [] { return Bits("0101")->Invert()->GetCopy(); }, "1010", 1},
      {"InvertBit", [] { return Bits("0000")->InvertBit(2)->GetCopy(); }, "0010", 1},
      {"Resize grows with zeros", [] { return Bits("11")->Resize(10)->GetCopy(); }, "1100000000", 2},
      {"Resize of an inverted value grows with zeros", [] { return Bits("01")->Invert()->Resize(10)->GetCopy(); },
       "1000000000", 2},
      {"Resize past bytes given beyond the count",
       [] { return TKVBits::Create(std::vector<uint8_t>{0xFF, 0xFF}, 4)->Intf()->Resize(12)->GetCopy(); },
       "111100000000", 2},
      {"OrBy of 12 bits with an inverted 1 bit",
       [] { return Bits("000000000000")->OrBy(KVBit(false)->Invert()->GetCopy())->GetCopy(); }, "100000000000", 2},
      {"AndBy of 12 bits with a 1 bit set by SetValue",
       [] { return Bits("111111111111")->AndBy(KVBit(false)->SetValue(true)->GetCopy())->GetCopy(); },
       "100000000000", 2},
      {"XorBy of an inverted 1 bit with 12 bits",
       [] { return KVBit(false)->Invert()->XorBy(Bits("000000000001"))->GetCopy(); }, "100000000001", 2},
      {"Resize(-1)", [] { return Bits("11")->Resize(-1)->GetCopy(); }, "", 1},
      {"GetCopySize spreads one bit", [] { return KVBit(true)->GetCopySize(8); }, "11111111", 1},
      {"GetCopySize pads wider values", [] { return Bits("101")->GetCopySize(8); }, "10100000", 1},
      {"GetBits", [] { return Bits("0011010")->GetBits(2, 3); }, "110", 1},
      {"SetBits", [] { return Bits("00000")->SetBits(1, Bits("11"))->GetCopy(); }, "01100", 1},
      {"SetValue(true)", [] { return Bits("000")->SetValue(true)->GetCopy(); }, "111", 1},
      {"Assign", [] { Ref<IKVBits> b = KVBit(false); b->Assign(Bits("0111").As<IWYData>()); return b; }, "0111", 1},
      {"MakeCopy is independent",
       [] {
         Ref<IKVBits> a = Bits("10");
         Ref<IKVBits> b = Ref<IWYData>(a->MakeCopy()).As<IKVBits>();
         a->SetBit(1, true);
         return b;
       },
       "10", 1},
  };
  for (const TCase& c : cases) {
    Ref<IKVBits> v = c.Make();
    EXPECT_EQ(Str(v), c.Bits) << c.Name;
    EXPECT_EQ(v->GetArray().size(), c.Bytes) << c.Name;
  }
}

TEST(KVBits, ReadingsIgnoreSpareBits) {
  struct TInt {
    const char* Name;
    std::function<Ref<IKVBits>()> Make;
    int32_t Value;
  };
  const std::vector<TInt> ints = {
      {"1-bit True made by SetValue", [] { return KVBit(false)->SetValue(true)->GetCopy(); }, 1},
      {"inverter output of a 1-bit zero", [] { return KVBit(false)->Invert()->GetCopy(); }, 1},
      {"3 bits all set by OrBy(true)", [] { return Bits("000")->OrBy(true)->GetCopy(); }, 7},
      {"FromInteger(5) then ToInteger", [] { return KVBit(false)->FromInteger(5, true)->GetCopy(); }, 5},
      {"bytes beyond the fourth fall out", [] { return Bits(String(40, '1')); }, -1},
      {"0 bits", [] { return TKVBits::CreateSize(0)->Intf()->OrBy(true)->GetCopy(); }, 0},
  };
  for (const TInt& c : ints) EXPECT_EQ(c.Make()->ToInteger(), c.Value) << c.Name;
  // Equal as values although their spare bits differ.
  EXPECT_TRUE(KVBit(false)->SetValue(true)->GetCopy()->EqualsBits(KVBit(true)));
  EXPECT_FALSE(Bits("10")->EqualsBits(Bits("100")));
  EXPECT_FALSE(Bits("10")->EqualsBits(nullptr));
}

TEST(KVBits, IndexedOperationsCheckTheirRange) {
  struct TRaise {
    const char* Name;
    std::function<void()> Call;
    const char* Message;
  };
  Ref<IKVBits> nine = TKVBits::CreateSize(9)->Intf();
  const std::vector<TRaise> raises = {
      {"SetBit(9)", [&] { nine->SetBit(9, true); }, "Index out of range = 9"},
      {"SetBit(-1)", [&] { nine->SetBit(-1, true); }, "Index out of range = -1"},
      {"GetBit(9) inside the byte array", [&] { nine->GetBit(9); }, "Index out of range = 9"},
      {"GetBit(-1)", [&] { nine->GetBit(-1); }, "Index out of range = -1"},
      {"InvertBit(12)", [&] { nine->InvertBit(12); }, "Index out of range = 12"},
      {"GetBits count 0", [&] { nine->GetBits(0, 0); }, "Count must be bigger than zero"},
      {"GetBits past the end", [&] { nine->GetBits(5, 5); }, "Index out of range = 5"},
      {"GetBits(-1, 2)", [&] { nine->GetBits(-1, 2); }, "Index out of range = -1"},
      {"SetBits past the end", [&] { nine->SetBits(8, Bits("11")); }, "Index out of range = 8"},
      {"SetBits(-2, ...)", [&] { nine->SetBits(-2, Bits("1")); }, "Index out of range = -2"},
  };
  for (const TRaise& r : raises) {
    try {
      r.Call();
      ADD_FAILURE() << r.Name << " did not raise";
    } catch (const ERangeError& e) {
      EXPECT_EQ(e.Message(), r.Message) << r.Name;
    }
  }
  EXPECT_EQ(Str(nine), "000000000");
}

// ---------------------------------------------------------------------------
// Pins and converters

TEST(BinaryPins, WireTypesLevelsAndPulses) {
  Ref<TQBRZBinarySourcePin> source = TQBRZBinarySourcePin::Create(nullptr, nullptr);
  std::vector<String> seen;
  Ref<TQBRZBinarySinkPin> binary = TQBRZBinarySinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, const Ref<IKVBits>& AValue) { seen.push_back(Str(AValue)); });
  std::vector<bool> levels;
  Ref<TRZBoolSinkPin> boolean =
      TRZBoolSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const bool& AValue, bool) { levels.push_back(AValue); });
  ASSERT_TRUE(source->Connect(binary.Get()));
  ASSERT_TRUE(source->Connect(boolean.Get()));
  EXPECT_EQ(source->GetConnectionID(binary.Get()), IRZQBBinaryStream::IID);
  EXPECT_EQ(source->GetConnectionID(boolean.Get()), IRZBoolStream::IID);

  Ref<IKVBits> value = Bits("101100000011");
  source->SendValue(value);
  value->SetBit(0, false); // the pin sent a copy
  EXPECT_EQ(seen, std::vector<String>{"101100000011"});
  EXPECT_EQ(Str(binary->Value()), "101100000011");
  EXPECT_EQ(levels, std::vector<bool>{true});
  source->SendValue(nullptr); // ignored
  EXPECT_EQ(seen.size(), 1u);

  // A binary input fed by a Boolean source holds a 1-bit value.
  Ref<TRZBoolSourcePin> level = TRZBoolSourcePin::Create(nullptr, nullptr);
  Ref<TQBRZBinarySinkPin> fromLevel = TQBRZBinarySinkPin::Create(nullptr, nullptr);
  ASSERT_TRUE(level->Connect(fromLevel.Get()));
  level->Send(true);
  EXPECT_EQ(Str(fromLevel->Value()), "1");

  // A tick on a binary clock input is a pulse: inverted, then restored.
  Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr, nullptr);
  std::vector<String> pulse;
  Ref<TQBRZBinaryClockSinkPin> clocked = TQBRZBinaryClockSinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, const Ref<IKVBits>& AValue) { pulse.push_back(Str(AValue)); });
  ASSERT_TRUE(clock->Connect(clocked.Get()));
  clock->Clock();
  EXPECT_EQ(pulse, (std::vector<String>{"1", "0"}));
}

// A value read from a binary input (a gate combining its inputs, on the
// thread of another input) stays as it was while later levels and ticks
// arrive: each arrival stores a new value instead of changing the one read.
TEST(BinaryPins, AValueReadBeforeStaysWhileLevelsAndTicksArrive) {
  Ref<TRZBoolSourcePin> level = TRZBoolSourcePin::Create(nullptr, nullptr);
  Ref<TQBRZBinarySinkPin> input = TQBRZBinarySinkPin::Create(nullptr, nullptr);
  ASSERT_TRUE(level->Connect(input.Get()));
  for (bool next : {true, false, true}) {
    const Ref<IKVBits> before = input->Value();
    const String was = Str(before);
    level->Send(next);
    EXPECT_EQ(Str(before), was) << "a level " << next << " arrived";
    EXPECT_EQ(Str(input->Value()), next ? "1" : "0");
  }

  Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr, nullptr);
  Ref<IKVBits> before;
  std::vector<String> heldDuringPulse;
  Ref<TQBRZBinaryClockSinkPin> clocked = TQBRZBinaryClockSinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, const Ref<IKVBits>&) { heldDuringPulse.push_back(Str(before)); });
  ASSERT_TRUE(clock->Connect(clocked.Get()));
  before = clocked->Value();
  clock->Clock();
  EXPECT_EQ(heldDuringPulse, (std::vector<String>{"0", "0"}));
}

// Ticks on two threads whose pulses overlap: the second starts while the
// first shows its inverted value and ends after the first restored. Each
// pulse shows the inverse of the input's own value, and the input ends
// holding that value, not an inverted one.
TEST(BinaryPins, OverlappingPulsesFromTwoThreadsRestoreTheValue) {
  Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr, nullptr);
  std::atomic<int32_t> calls{0};
  std::atomic<bool> secondInside{false}, firstDone{false};
  std::vector<String> seen(4);
  std::thread other;
  Ref<TQBRZBinaryClockSinkPin> clocked;
  // Calls in order: 0 first pulse inverted (here), 1 second pulse inverted
  // (other thread, held until the first pulse is over), 2 first pulse
  // restored, 3 second pulse restored.
  clocked = TQBRZBinaryClockSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const Ref<IKVBits>& AValue) {
    const int32_t call = calls++;
    if (call < 4) seen[size_t(call)] = Str(AValue);
    if (call == 0) {
      other = std::thread([&] { clock->Clock(); });
      EXPECT_TRUE(KVWaitUntil([&] { return secondInside.load(); }));
    } else if (call == 1) {
      secondInside = true;
      EXPECT_TRUE(KVWaitUntil([&] { return firstDone.load(); }));
    }
  });
  ASSERT_TRUE(clock->Connect(clocked.Get()));
  clock->Clock();
  firstDone = true;
  other.join();
  EXPECT_EQ(seen, (std::vector<String>{"1", "1", "0", "0"}));
  EXPECT_EQ(Str(clocked->Value()), "0");
  clock->Clock(); // a later pulse on one thread
  EXPECT_EQ(Str(clocked->Value()), "0");
}

// A binary output wired to a Boolean input, sent 0-bit and 1-bit values on
// two threads: each delivery reads bit 0 of one value, never of a 0-bit
// value sent between its looking at the width and at the bit.
TEST(BinaryPins, ABooleanWireTakesBitZeroOfOneValueWhileOtherThreadsSend) {
  Ref<TQBRZBinarySourcePin> source = TQBRZBinarySourcePin::Create(nullptr, nullptr);
  std::atomic<int32_t> levels{0};
  Ref<TRZBoolSinkPin> boolean =
      TRZBoolSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const bool&, bool) { ++levels; });
  ASSERT_TRUE(source->Connect(boolean.Get()));
  std::atomic<int32_t> failures{0};
  auto sender = [&](Ref<IKVBits> AValue) {
    for (int32_t i = 0; i < 20000; ++i) try {
        source->SendValue(AValue);
      } catch (const Exception&) {
        ++failures;
      }
  };
  std::thread empty(sender, TKVBits::CreateSize(0)->Intf());
  std::thread one(sender, KVBit(true));
  empty.join();
  one.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(levels.load(), 0);
}

TEST(BinaryPins, IntegerToBinaryToIntegerThroughTheRegisteredConverters) {
  Ref<TRZIntegerSourcePin> ints = TRZIntegerSourcePin::Create(nullptr, nullptr);
  Ref<TQBRZBinarySinkPin> bits = TQBRZBinarySinkPin::Create(nullptr, nullptr);
  Ref<TQBRZBinarySourcePin> back = TQBRZBinarySourcePin::Create(nullptr, nullptr);
  std::vector<int32_t> received;
  Ref<TRZIntegerSinkPin> result = TRZIntegerSinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, const int32_t& AValue, bool) { received.push_back(AValue); });
  ASSERT_TRUE(ints->Connect(bits.Get()));
  ASSERT_TRUE(ints->IsConnectedByConverterTo(bits.Get()));
  ASSERT_TRUE(back->Connect(result.Get()));
  ASSERT_TRUE(back->IsConnectedByConverterTo(result.Get()));

  ints->Send(5);
  EXPECT_EQ(bits->Value()->GetCount(), 32);
  EXPECT_EQ(bits->Value()->ToInteger(), 5);
  back->SendValue(bits->Value());
  // A 1-bit True (spare bits set by SetValue) is 1, not 255.
  back->SendValue(KVBit(false)->SetValue(true)->GetCopy());
  EXPECT_EQ(received, (std::vector<int32_t>{5, 1}));
}

} // namespace
} // namespace Korvane::Testing
