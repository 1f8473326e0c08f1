// Saved diagrams of the component libraries' own components: every wire comes
// back on the pin it left, whichever kind of pin it joins (a flip-flop's
// reset, a meter's external clock, an adder's output, a processing group's
// pin). A stored wire names its far pin by the pin's name; a name without its
// pin part, as older files hold, joins the component's first pin that can
// take the wire. The test executable stands for the IDE, which loads the
// component packages beside the editor package.
#include <gtest/gtest.h>

#include "DiagramStorageSupport.h"
#include "KVProcessingManager.h"
#include "PXClockGen.h"
#include "PXMeasurement.h"
#include "QBBasicLogic.h"
#include "QBFlipFlops.h"
#include "WYAdd.h"
#include "WYLogger.h"
#include "WYSignalGen.h"

namespace Korvane {
namespace diagramtest {
namespace {

// Registers the component classes once and gives each test a directory of its own, removed with
// the saved files afterwards.
struct DiagramLibraryStorage : ::testing::Test {
  static void SetUpTestSuite() {
    // The initializer of a function-local static runs once per process, so the classes are not
    // registered again if the suite is set up repeatedly. It has to happen before the first Load,
    // which creates components from their stored classes.
    static bool once = [] {
      RegisterClasses({ClassOf<TQBSource>(), ClassOf<TQBSink>(), ClassOf<TQBTFlipFlop>(), ClassOf<TPXClockGen>(),
                       ClassOf<TPXFrequencyMeter>(), ClassOf<TWYSignalGen>(), ClassOf<TWYAdd>(), ClassOf<TWYLogger>(),
                       ClassOf<TKVProcessingManager>(), ClassOf<TFormUnit>()});
      RegisterFormFactory();
      return true;
    }();
    // Uses the variable, which otherwise exists only for its initializer, so that no unused
    // warning appears.
    static_cast<void>(once);
  }
  void SetUp() override {
    String templ = ::testing::TempDir() + "kv_diagram_library_XXXXXX";
    // mkdtemp writes the final name over the trailing X characters in place, so it needs the
    // string's own writable buffer, and templ holds the real path only after the call.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    Dir = templ;
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }
  String Path(const String& AName) const { return Dir + "/" + AName; }

  String Dir;
};

// Finds a component by name and type. A wrong name and a wrong class both give null and a recorded
// failure but do not stop the test, so callers assert the pointers before using them.
template <class T> T* Named(TComponent* ARoot, const char* AName) {
  auto* c = dynamic_cast<T*>(ARoot->FindComponent(AName));
  EXPECT_NE(c, nullptr) << AName;
  return c;
}

// Build fills an empty unit and Check looks at another unit loaded from the file. Both are plain
// function pointers, so the lambdas cannot capture anything and have to find components by name.
struct TLibraryCase {
  const char* Name;
  void (*Build)(TUnit&);
  // Each wire on its own pin again, checked on the loaded diagram.
  void (*Check)(TUnit&);
};

TEST_F(DiagramLibraryStorage, EveryWireComesBackOnItsOwnPin) {
  const TLibraryCase cases[] = {
      {"logic: wires into a flip-flop's reset and clock, and from its inverted output",
       [](TUnit& U) {
         // Names are numbered in the order of creation: this becomes Source1 and the next Source2,
         // which is how Check tells them apart.
         auto* reset = U.Add<TQBSource>("Source");
         auto* clock = U.Add<TQBSource>("Source");
         auto* ff = U.Add<TQBTFlipFlop>("TFlipFlop");
         auto* sink = U.Add<TQBSink>("Sink");
         // The reset pin is a telling choice: a wire that lost its pin name would land on the set
         // pin instead, as the test of the older file shows.
         ASSERT_TRUE(reset->OutputPin()->Connect(ff->ResetPin()));
         ASSERT_TRUE(clock->OutputPin()->Connect(ff->ClockPin()));
         ASSERT_TRUE(ff->InvertedOutputPin()->Connect(sink->InputPin()));
       },
       [](TUnit& U) {
         auto* reset = Named<TQBSource>(U.Root, "Source1");
         auto* clock = Named<TQBSource>(U.Root, "Source2");
         auto* ff = Named<TQBTFlipFlop>(U.Root, "TFlipFlop1");
         auto* sink = Named<TQBSink>(U.Root, "Sink1");
         ASSERT_TRUE(reset && clock && ff && sink);
         EXPECT_TRUE(reset->OutputPin()->IsConnectedTo(ff->ResetPin()));
         EXPECT_TRUE(clock->OutputPin()->IsConnectedTo(ff->ClockPin()));
         // The unused inputs stay open, which shows that no wire slipped to a neighbouring pin.
         EXPECT_FALSE(ff->SetPin()->IsConnected());
         EXPECT_FALSE(ff->TInputPin()->IsConnected());
         EXPECT_TRUE(ff->InvertedOutputPin()->IsConnectedTo(sink->InputPin()));
         // The plain output is open, so the wire to the sink did leave from the inverted one.
         EXPECT_FALSE(ff->OutputPin()->IsConnected());
       }},
      {"timing: clocks into a meter's external clock and its clock input",
       [](TUnit& U) {
         auto* external = U.Add<TPXClockGen>("ClockGen");
         auto* own = U.Add<TPXClockGen>("ClockGen");
         auto* meter = U.Add<TPXFrequencyMeter>("FrequencyMeter");
         // Two equal sources go into two clock pins of one meter, so a swap on loading would show
         // in the link names.
         ASSERT_TRUE(external->OutputPin()->Connect(meter->ExternalClockPin()));
         ASSERT_TRUE(own->OutputPin()->Connect(meter->ClockInputPin()));
       },
       [](TUnit& U) {
         auto* external = Named<TPXClockGen>(U.Root, "ClockGen1");
         auto* own = Named<TPXClockGen>(U.Root, "ClockGen2");
         auto* meter = Named<TPXFrequencyMeter>(U.Root, "FrequencyMeter1");
         ASSERT_TRUE(external && own && meter);
         EXPECT_EQ(RZGetPinLinkNames(external->OutputPin()), (std::vector<String>{"FrequencyMeter1.ExternalClockPin"}));
         EXPECT_EQ(RZGetPinLinkNames(own->OutputPin()), (std::vector<String>{"FrequencyMeter1.ClockInputPin"}));
         // Counted from the meter's side as well: one wire on each pin, none doubled by being
         // restored from both ends.
         EXPECT_EQ(meter->ExternalClockPin()->GetConnectedCount(), 1);
         EXPECT_EQ(meter->ClockInputPin()->GetConnectedCount(), 1);
       }},
      {"signal: generators into an adder's inputs, its output into a logger of a form unit",
       [](TUnit& U) {
         auto* a = U.Add<TWYSignalGen>("SignalGen");
         auto* b = U.Add<TWYSignalGen>("SignalGen");
         auto* add = U.Add<TWYAdd>("Add");
         U.AddForm();
         // Index 0 is the form made on the line before, so AddForm has to come first.
         auto* logger = U.AddToForm<TWYLogger>(0, "Logger");
         // The count is set before the wiring, since pin 2 is needed below.
         add->InputPins()->SetCount(3);
         // The first generator goes to the last pin and the second to the first, with pin 1 left
         // open. Refilling the pins in order would put them on 0 and 1 and fail the check.
         ASSERT_TRUE(a->OutputPin()->Connect(add->InputPins()->GetPin(2)));
         ASSERT_TRUE(b->OutputPin()->Connect(add->InputPins()->GetPin(0)));
         ASSERT_TRUE(add->OutputPin()->Connect(logger->InputPin()));
       },
       [](TUnit& U) {
         auto* a = Named<TWYSignalGen>(U.Root, "SignalGen1");
         auto* b = Named<TWYSignalGen>(U.Root, "SignalGen2");
         auto* add = Named<TWYAdd>(U.Root, "Add1");
         // Asserted before Forms[0] is used, as the logger lives in the form's root and not in the
         // unit's.
         ASSERT_EQ(U.Forms.size(), 1u);
         auto* logger = Named<TWYLogger>(U.Forms[0].Root, "Logger1");
         ASSERT_TRUE(a && b && add && logger);
         ASSERT_EQ(add->InputPins()->GetCount(), 3);
         EXPECT_TRUE(a->OutputPin()->IsConnectedTo(add->InputPins()->GetPin(2)));
         EXPECT_TRUE(b->OutputPin()->IsConnectedTo(add->InputPins()->GetPin(0)));
         EXPECT_FALSE(add->InputPins()->GetPin(1)->IsConnected());
         EXPECT_TRUE(add->OutputPin()->IsConnectedTo(logger->InputPin()));
         // The form unit's label for the far pin shows that pin's name.
         ASSERT_EQ(U.Forms[0].Graph->FProxiesList.GetCountLabels(), 1);
         const String label = U.Forms[0].Graph->FProxiesList.GetLabel(0)->GetName();
         // Takes the part after the last dot, so a label ending in "Add1.OutputPin" gives
         // "OutputPin". A label without a dot would be compared whole.
         EXPECT_EQ(label.substr(label.rfind('.') + 1), "OutputPin") << label;
       }},
      {"processing: a manager's pin into another manager's processing group",
       [](TUnit& U) {
         auto* upstream = U.Add<TKVProcessingManager>("KVProcessingManager");
         auto* downstream = U.Add<TKVProcessingManager>("KVProcessingManager");
         // The target pin belongs to the Processing group inside the manager, while the manager
         // has a pin of the same name itself.
         ASSERT_TRUE(upstream->ProcessingPin()->Connect(downstream->Processing()->ProcessingPin()));
       },
       [](TUnit& U) {
         auto* upstream = Named<TKVProcessingManager>(U.Root, "KVProcessingManager1");
         auto* downstream = Named<TKVProcessingManager>(U.Root, "KVProcessingManager2");
         ASSERT_TRUE(upstream && downstream);
         EXPECT_TRUE(upstream->ProcessingPin()->IsConnectedTo(downstream->Processing()->ProcessingPin()));
         // The link name carries the group as a middle part; without it the name would mean the
         // manager's own pin, which is checked to be open below.
         EXPECT_EQ(RZGetPinLinkNames(upstream->ProcessingPin()),
                   (std::vector<String>{"KVProcessingManager2.Processing.ProcessingPin"}));
         EXPECT_FALSE(downstream->ProcessingPin()->IsConnected());
         EXPECT_FALSE(upstream->Processing()->ProcessingPin()->IsConnected());
       }},
  };
  for (const TLibraryCase& k : cases) {
    SCOPED_TRACE(k.Name);
    const String first = Path("first.rzx"), second = Path("second.rzx");
    {
      // The building unit ends with this block, so the loaded one cannot lean on anything still in
      // memory.
      TUnit unit;
      k.Build(unit);
      ASSERT_TRUE(unit.Save(first)) << unit.AllErrors();
    }
    {
      TUnit unit;
      ASSERT_TRUE(unit.Load(first)) << unit.AllErrors();
      EXPECT_TRUE(unit.Errors.empty()) << unit.AllErrors();
      // No link is left waiting for its far pin: each stored name has been resolved, the form's
      // included.
      EXPECT_EQ(RZGetPendingLinkCount(), 0);
      k.Check(unit);
      ASSERT_TRUE(unit.Save(second)) << unit.AllErrors();
    }
    // Saving what was loaded gives the same text, so a round trip neither loses nor reorders
    // anything.
    EXPECT_EQ(ReadAll(first), ReadAll(second));
    int status = 0;
    // "jq empty" parses the file and prints nothing; its exit status is 0 only for valid JSON, so
    // jq has to be installed where the tests run.
    RunCommand("jq empty '" + first + "' 2>&1", status);
    EXPECT_EQ(status, 0);
  }
}

// Files written before the pins had names hold "TFlipFlop1." for a wire into
// any of its pins: it joins the first pin that can take it (the set pin), as
// it always did, and is saved with that pin's name from then on.
TEST_F(DiagramLibraryStorage, AnOlderNamelessWireJoinsTheFirstFittingPinAndIsSavedWithItsName) {
  const String file = Path("older.rzx"), again = Path("again.rzx");
  {
    TUnit unit;
    auto* source = unit.Add<TQBSource>("Source");
    auto* ff = unit.Add<TQBTFlipFlop>("TFlipFlop");
    // Wired to the reset pin on purpose: after the name is cut, arriving at the set pin proves
    // that the first fitting pin was chosen.
    ASSERT_TRUE(source->OutputPin()->Connect(ff->ResetPin()));
    ASSERT_TRUE(unit.Save(file)) << unit.AllErrors();
  }
  std::string text = ReadAll(file);
  // The quotes are part of the search, so only the complete stored string is matched.
  const std::string named = "\"TFlipFlop1.ResetPin\"";
  const size_t at = text.find(named);
  // Has to stop here when nothing is found, because replace throws for a position past the end.
  ASSERT_NE(at, std::string::npos) << text;
  // The dot stays: the older form is the component's name, a dot and nothing after it.
  text.replace(at, named.size(), "\"TFlipFlop1.\"");
  WriteAll(file, text);
  TUnit unit;
  ASSERT_TRUE(unit.Load(file)) << unit.AllErrors();
  auto* source = Named<TQBSource>(unit.Root, "Source1");
  auto* ff = Named<TQBTFlipFlop>(unit.Root, "TFlipFlop1");
  ASSERT_TRUE(source && ff);
  EXPECT_TRUE(source->OutputPin()->IsConnectedTo(ff->SetPin()));
  EXPECT_FALSE(ff->ResetPin()->IsConnected());
  EXPECT_EQ(RZGetPendingLinkCount(), 0);
  ASSERT_TRUE(unit.Save(again)) << unit.AllErrors();
  // The new file names the pin actually joined, so the next load no longer depends on the order of
  // the pins.
  EXPECT_NE(ReadAll(again).find("\"TFlipFlop1.SetPin\""), std::string::npos);
}

} // namespace
} // namespace diagramtest
} // namespace Korvane
