// What the gates, the inverter, the generic logic and the T flip-flop send,
// step by step, against a model of the same components written in Python:
// every combination of 1-bit inputs (Gray code order, so one input changes a
// step) with none, some or all inputs wired (up to the last three of
// 10 000), values of widths at the byte edges, and random runs of clock
// levels, ticks, Set, Reset and T values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "CommandTestSupport.h"
#include "LogicTestSupport.h"
#include "QBBasicLogic.h"
#include "QBFlipFlops.h"
#include "QBGenericLogic.h"
#include "QBMultiInputLogic.h"

namespace Korvane::Testing {
namespace {

// Bit sets as the model writes them: bit 0 first, "-" for no bits.
Ref<IKVBits> FromModel(const std::string& AText) { return Bits(AText == "-" ? String() : String(AText)); }
// Turns bits into the word the model prints for them. A 0-bit value has no characters at all and
// would vanish when a line is split at spaces, so it is written as "-"; FromModel undoes this.
std::string ToModel(const Ref<IKVBits>& ABits) {
  const String text = Str(ABits);
  return text.empty() ? "-" : std::string(text);
}

// The model's lines (see the script below), one vector of words a line.
std::vector<std::vector<std::string>> ModelLines() {
  static const char* const Script = R"PY(
import functools, operator, random

def bits(v, w):
    return "".join("1" if v >> i & 1 else "0" for i in range(w)) or "-"

def signed32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v

# Gates: each input as wide as its value; the output as wide as the widest,
# a bit an input is too narrow for counting as 0. A block names the kind, the
# number of inputs, how many are wired and the first wired one; the others
# hold their first 1-bit 0. A step lists the wired inputs' values.
ops = {"or": operator.or_, "and": operator.and_, "xor": operator.xor}
rnd = random.Random(7)
widths = [0, 1, 2, 7, 8, 9, 16, 31, 32, 33, 64]
for kind, op in ops.items():
    for n, connected, first in [(2, 0, 0), (2, 1, 0), (2, 1, 1), (2, 2, 0), (3, 3, 0), (4, 4, 0), (6, 6, 0),
                                (10, 7, 3), (10000, 3, 9997)]:
        print("B", kind, n, connected, first)
        def step(vals):
            every = vals + [(0, 1)] * (n - connected)
            out = functools.reduce(op, [v for v, _ in every])
            print("S", " ".join(bits(v, w) for v, w in vals), bits(out, max(w for _, w in every)))
        for g in range(1 << connected):
            gray = g ^ (g >> 1)
            step([((gray >> i) & 1, 1) for i in range(connected)])
        vals = [(0, 1)] * connected
        for _ in range(60 if connected else 0):
            vals[rnd.randrange(connected)] = (lambda w: (rnd.getrandbits(w) if w else 0, w))(rnd.choice(widths))
            step(list(vals))

# Inverter: every bit inverted; as an integer the low 32 bits, signed.
for w in widths + [100]:
    for _ in range(3):
        v = rnd.getrandbits(w) if w else 0
        inv = ~v & ((1 << w) - 1)
        print("I", bits(v, w), bits(inv, w), signed32(inv))

# T flip-flop: edges of the chosen mode and ticks toggle where T has a 1
# (every bit while T is unconnected: never wired, or its wire parted), the
# output as wide as T (a 0-bit T keeps the width); Set and Reset are levels
# on every calculation, Reset over Set; the inverted output is the output's
# inverse.
for connected in (False, True):
    for mode in ("cmRising", "cmFalling"):
        print("F", mode, int(connected))
        q, old, s, r, t = [0], False, False, False, [0]
        def calc(clock):
            global q, wired
            w = list(q)
            if len(t) > 0:
                w = (w + [0] * len(t))[:len(t)]
            if clock:
                if not wired:
                    w = [1 - b for b in w]
                elif len(t) > 0:
                    w = [b ^ m for b, m in zip(w, t)]
            if s:
                w = [1] * len(w)
            if r:
                w = [0] * len(w)
            q = w
        wired = connected
        for _ in range(200):
            e = rnd.choice("LLLLLKSRTTD" if connected else "LLLLLKSR")
            if e == "L":
                level = rnd.random() < 0.5
                arg = str(int(level))
                if level != old:
                    old = level
                    if level == (mode == "cmRising"):
                        calc(True)
            elif e == "K":
                arg = "-"
                calc(True)
            elif e in "SR":
                level = rnd.random() < (0.3 if e == "R" else 0.4)
                arg = str(int(level))
                if e == "S":
                    s = level
                else:
                    r = level
                calc(False)
            elif e == "D":
                # The T wire parted or joined again: T keeps its value.
                wired = not wired
                arg = str(int(wired))
            else:
                w = rnd.choice([0, 1, 1, 3, 8, 12])
                sent = [rnd.getrandbits(1) for _ in range(w)]
                if wired:  # sent on a parted wire, it reaches nothing
                    t = sent
                arg = "".join(map(str, sent)) or "-"
            print("E", e, arg, "".join(map(str, q)) or "-", "".join(str(1 - b) for b in q) or "-")
)PY";
  // The process id keeps test programs that run at the same time from writing each other's script.
  const auto file = std::filesystem::temp_directory_path() / ("kv-logic-model-" + std::to_string(::getpid()) + ".py");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // python3 opens the file.
  std::ofstream(file) << Script;
  // The reply is copied into the stream, so the script file is no longer needed after this line.
  std::istringstream reply(KVShell("/usr/bin/python3 '" + file.string() + "'"));
  std::filesystem::remove(file);
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(reply, line);) {
    std::istringstream words(line);
    // The reference holds only until the next emplace_back, which may move the vectors; it is not
    // used beyond this pass of the loop.
    std::vector<std::string>& w = lines.emplace_back();
    // Reading with >> skips runs of spaces. A step of a gate with nothing wired is printed with
    // two spaces after the S and still gives just two words, the tag and the output.
    for (std::string word; words >> word;) w.push_back(word);
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& AWords) {
  std::string res;
  for (const std::string& w : AWords) res += (res.empty() ? "" : " ") + w;
  return res;
}

// What a probe got last, as the model writes it ("" before anything came).
std::string Last(const TProbe& AProbe) {
  // "" means that nothing has arrived, while "-" means that a 0-bit value has. The tests rely on
  // the difference to skip the receiver check until there is something to compare.
  if (AProbe.Seen.empty()) return "";
  return AProbe.Seen.back().empty() ? "-" : std::string(AProbe.Seen.back());
}

// Makes the gate for a kind named in a B line. Anything but "or" and "and" becomes an exclusive
// or, which fits the model's three kinds; a kind added to the script needs a branch here. The gate
// has no owner, so the caller has to hold and free it.
TQBMultiInputLogic* MakeGate(const std::string& AKind) {
  if (AKind == "or") return TQBOr::Create(nullptr);
  if (AKind == "and") return TQBAnd::Create(nullptr);
  return TQBXor::Create(nullptr);
}

// Replays the B and S lines. A B line builds a new gate with its probe and sources, and each S
// line then brings the wired inputs to the listed values and compares the stored output and the
// one received with the model's.
TEST(LogicModel, GatesSendTheModelsOutputForEveryCombination) {
  const std::vector<std::vector<std::string>> lines = ModelLines();
  // Without this check an empty reply would run no step at all, and only the counts at the end
  // would fail, without naming the cause.
  ASSERT_GT(lines.size(), 100u) << "the model (python3) answered nothing";
  TOwned<TQBMultiInputLogic> gate;
  std::vector<Ref<TQBRZBinarySourcePin>> sources;
  std::vector<std::string> held;
  std::unique_ptr<TProbe> seen;
  std::string block;
  int32_t blocks = 0, steps = 0;
  for (const std::vector<std::string>& w : lines) {
    if (w[0] == "B") {
      block = w[1] + " with " + w[2] + " inputs, " + w[3] + " wired from input " + w[4];
      // A new probe for each block starts with nothing seen, so a value from the gate before
      // cannot pass for this one's.
      seen = std::make_unique<TProbe>();
      gate.reset(MakeGate(w[1]));
      gate->SetInputCount(std::stoi(w[2]));
      // The input pins have to exist before the sources are wired to them below.
      ASSERT_EQ(gate->InputPins()->GetCount(), std::stoi(w[2]));
      ASSERT_TRUE(gate->OutputPin()->Connect(seen->Pin.Get()));
      sources.clear();
      for (int32_t i = 0; i < std::stoi(w[3]); ++i) {
        sources.push_back(TQBRZBinarySourcePin::Create(nullptr, nullptr));
        // Wires consecutive inputs from the block's first one on: "10 7 3" takes inputs 3 to 9,
        // and "10000 3 9997" the last three.
        ASSERT_TRUE(sources.back()->Connect(gate->Input(std::stoi(w[4]) + i)));
      }
      // Mirrors the 1-bit 0 each input holds before anything is sent, which is also where the
      // model starts.
      held.assign(sources.size(), "0");
      ++blocks;
      continue;
    }
    if (w[0] != "S") continue;
    // The tag, one value for each wired input, and the output: five words with three inputs wired.
    // This also keeps the reads of w[i + 1] below within the line.
    ASSERT_EQ(w.size(), held.size() + 2);
    // The first step of a block is the gate as made: nothing sent yet.
    for (size_t i = 0; i < sources.size(); ++i)
      if (w[i + 1] != held[i]) {
        // Only values that differ from the last ones sent go out, so a Gray code step sends one.
        // The first random step may send two: with three inputs the Gray code ends at 001, and the
        // model goes on from all zeros with one input replaced. The output is compared after all
        // of them are sent.
        sources[i]->SendValue(FromModel(w[i + 1]));
        held[i] = w[i + 1];
      }
    const std::string& expected = w.back();
    ASSERT_EQ(ToModel(gate->OutputPin()->Value()), expected) << block << ": " << Joined(w);
    // Skipped while the probe has received nothing; the stored output has been compared above in
    // any case.
    if (!Last(*seen).empty()) {
      ASSERT_EQ(Last(*seen), expected) << block << ": what reached the output's receiver";
    }
    ++steps;
  }
  // Three kinds of gate times nine arrangements of inputs.
  EXPECT_EQ(blocks, 27);
  // The script gives 2139 steps: for each kind 233 Gray code steps and 60 random ones for each of
  // the eight arrangements with a wired input.
  EXPECT_GT(steps, 1000);
}

// A value of each width goes through a generic logic without a handler (it
// passes unchanged), one whose handler inverts it, and an inverter; the
// inverse reaches an integer input as its low 32 bits.
TEST(LogicModel, InverterAndGenericLogicOverEveryWidth) {
  const std::vector<std::vector<std::string>> lines = ModelLines();
  // Declared before the component that keeps its address in a handler, so it is destroyed after
  // it.
  TInvertingHandler invert;
  auto pass = TOwned<TQBGenericLogic>(TQBGenericLogic::Create(nullptr));
  auto inverting = TOwned<TQBGenericLogic>(TQBGenericLogic::Create(nullptr));
  inverting->SetOnProcessData(TQBProcessBoolNotify(&invert, &TInvertingHandler::Process));
  auto inverter = TOwned<TQBInverter>(TQBInverter::Create(nullptr));
  Ref<TQBRZBinarySourcePin> source = TQBRZBinarySourcePin::Create(nullptr, nullptr);
  ASSERT_TRUE(source->Connect(pass->InputPin()));
  ASSERT_TRUE(source->Connect(inverting->InputPin()));
  // The inverter is fed by the passing component, not by the source, so its result also depends on
  // the value getting through there unchanged.
  ASSERT_TRUE(pass->OutputPin()->Connect(inverter->InputPin()));
  TProbe passed, inverted;
  ASSERT_TRUE(inverting->OutputPin()->Connect(inverted.Pin.Get()));
  ASSERT_TRUE(pass->OutputPin()->Connect(passed.Pin.Get()));
  std::vector<int32_t> ints;
  Ref<TRZIntegerSinkPin> integer = TRZIntegerSinkPin::Create(
      nullptr, nullptr, [&](TRZBasicPin*, const int32_t& AValue, bool) { ints.push_back(AValue); });
  ASSERT_TRUE(inverter->OutputPin()->Connect(integer.Get()));
  int32_t steps = 0;
  for (const std::vector<std::string>& w : lines) {
    if (w[0] != "I") continue;
    SCOPED_TRACE(Joined(w));
    // Emptied before each value, so the comparison below also proves that exactly one integer
    // arrived for it.
    ints.clear();
    source->SendValue(FromModel(w[1]));
    EXPECT_EQ(Last(passed), w[1]);
    EXPECT_EQ(Last(inverted), w[2]);
    EXPECT_EQ(ToModel(inverter->OutputPin()->Value()), w[2]);
    // For 33 zero bits the inverse is 33 ones, whose low 32 bits read as signed give -1; a 0-bit
    // value gives 0.
    EXPECT_EQ(ints, std::vector<int32_t>{std::stoi(w[3])});
    ++steps;
  }
  // Twelve widths, 100 included, with three values each.
  EXPECT_EQ(steps, 36);
}

// Random runs of clock levels, ticks, Set, Reset and T values (T unconnected,
// or wired and its wire parted and joined again; each clock mode): after
// every event both outputs are the model's, as stored and as their receivers
// got them.
TEST(LogicModel, TFlipFlopFollowsTheModelThroughRandomRuns) {
  // An F line starts a run with a new flip-flop, probes and wires; each E line after it is one
  // event, followed by the outputs the model expects.
  const std::vector<std::vector<std::string>> lines = ModelLines();
  TOwned<TQBTFlipFlop> flip;
  Ref<TQBRZBinarySourcePin> clock, t;
  Ref<TRZBoolSourcePin> set, reset;
  std::unique_ptr<TProbe> out, inverted;
  std::string run;
  int32_t runs = 0, events = 0;
  for (const std::vector<std::string>& w : lines) {
    if (w[0] == "F") {
      run = w[1] + (w[2] == "1" ? ", T connected" : ", T unconnected");
      out = std::make_unique<TProbe>();
      inverted = std::make_unique<TProbe>();
      flip.reset(TQBTFlipFlop::Create(nullptr));
      flip->SetClockMode(w[1] == "cmRising" ? cmRising : cmFalling);
      // One wire carries both the clock's levels and its ticks.
      clock = TQBRZBinarySourcePin::Create(nullptr, nullptr);
      set = TRZBoolSourcePin::Create(nullptr, nullptr);
      reset = TRZBoolSourcePin::Create(nullptr, nullptr);
      ASSERT_TRUE(clock->Connect(flip->ClockPin()));
      ASSERT_TRUE(set->Connect(flip->SetPin()));
      ASSERT_TRUE(reset->Connect(flip->ResetPin()));
      ASSERT_TRUE(flip->OutputPin()->Connect(out->Pin.Get()));
      ASSERT_TRUE(flip->InvertedOutputPin()->Connect(inverted->Pin.Get()));
      // Stays null in the runs without a T wire. The model draws no T or D events there, so the
      // branches below that use t are not reached.
      t = nullptr;
      if (w[2] == "1") {
        t = TQBRZBinarySourcePin::Create(nullptr, nullptr);
        ASSERT_TRUE(t->Connect(flip->TInputPin()));
      }
      ++runs;
      continue;
    }
    if (w[0] != "E") continue;
    // L is a clock level, K a tick, S and R the Set and Reset levels, D the T wire parted (0) or
    // joined (1), and T a value sent on that wire.
    const char what = w[1][0];
    // The level is sent even when it repeats the last one, which must not toggle anything. From
    // the initial 0 with cmRising, the levels 1, 1, 0, 1 are two edges.
    if (what == 'L') clock->SendValue(KVBit(w[2] == "1"));
    else if (what == 'K') clock->Notify(TRZClockOperation::Create(1));
    else if (what == 'S') set->Send(w[2] == "1");
    else if (what == 'R') reset->Send(w[2] == "1");
    else if (what == 'D' && w[2] == "0") t->DisconnectFrom(flip->TInputPin());
    else if (what == 'D') ASSERT_TRUE(t->Connect(flip->TInputPin()));
    else t->SendValue(FromModel(w[2]));
    ASSERT_EQ(ToModel(flip->OutputPin()->Value()), w[3]) << run << ", event " << events << ": " << Joined(w);
    ASSERT_EQ(ToModel(flip->InvertedOutputPin()->Value()), w[4]) << run << ", event " << events << ": " << Joined(w);
    // One test covers both probes: once the output has reached its receiver, the inverted output
    // must have reached its own as well.
    if (!Last(*out).empty()) {
      ASSERT_EQ(Last(*out), w[3]) << run << ": what reached the output's receiver";
      ASSERT_EQ(Last(*inverted), w[4]) << run << ": what reached the inverted output's receiver";
    }
    // Counts on through all runs, so event 250 in a message is the 51st of the second run.
    ++events;
  }
  EXPECT_EQ(runs, 4);
  // Four runs, from two clock modes with and without a T wire, of 200 events each.
  EXPECT_EQ(events, 800);
}

} // namespace
} // namespace Korvane::Testing
