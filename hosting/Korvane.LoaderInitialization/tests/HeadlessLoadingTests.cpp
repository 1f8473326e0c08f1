// The headless-loading package linked into the tests: its designer's
// component creation, its graph model's JSON walk in each mode (renames,
// wires, skipped items, the loading state), and its descriptor entries.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Korvane.LoaderInitialization.Utils.h"
#include "Korvane.Threads.h"
#include "Korvane.Types.h"
#include "RZPinBindingManager.h"
#include "RZRegistry.h"
#include "System.Modules.h"
#include "System.Published.h"

namespace Korvane {
namespace {

// Both test pins add this one stream type, so an Out and an In have a type in common to connect
// on.
KV_RZ_STREAM(IHLStream, "{4C1D0A5E-7B2F-4E61-9A03-5D8E2F6B7C11}")

// What the parts saw: their state while constructed, and each Loaded.
struct TSeen {
  // Each THLPart constructor overwrites the two flags, so they describe the part constructed last.
  // Loaded grows by one name per call and keeps the call order.
  bool LoadingInConstructor = false;
  bool DesigningInConstructor = false;
  std::vector<String> Loaded;
};
// Shared by every part in the process. Tests that load more than once must reset it between loads,
// or names from the previous load stay in Loaded.
TSeen Seen;

// A source "Out", a sink "In" and a stored "Gain".
class THLPart : public TLockComponent {
  KV_CLASS_INLINE(THLPart, TLockComponent)
public:
  // The component state is read here, not later, because a creator that set the flags only after
  // construction would otherwise look the same. Both pins share the component's FLock.
  explicit THLPart(TComponent* AOwner) : TLockComponent(AOwner) {
    Seen.LoadingInConstructor = ComponentState().Contains(csLoading);
    Seen.DesigningInConstructor = ComponentState().Contains(csDesigning);
    FOut = TRZSourcePin::Create(this, FLock);
    FOut->AddType(IHLStream::IID);
    FOut->SetName("Out");
    FIn = TRZSinkPin::Create(this, FLock);
    FIn->AddType(IHLStream::IID);
    FIn->SetName("In");
  }
  void Loaded() override {
    TLockComponent::Loaded();
    // The name is recorded before the throw below, so a part whose Loaded fails still shows up in
    // Seen.
    Seen.Loaded.push_back(Name());
    if (FailLoaded) throw Exception("Loaded failed");
  }
  TRZSourcePin* Out() const { return FOut.Get(); }
  TRZSinkPin* In() const { return FIn.Get(); }
  int32_t Gain() const { return FGain; }
  void SetGain(int32_t AValue) { FGain = AValue; }
  // Static, so it acts on every part at once and outlives a test. SetUp switches it off again.
  static inline bool FailLoaded = false;

private:
  Ref<TRZSourcePin> FOut;
  Ref<TRZSinkPin> FIn;
  int32_t FGain = 0;
};
// These published names are what the documents refer to: "Gain":3 in an item sets the property,
// and a link "Dst.In" is the component name, a dot and the pin's name.
KV_PUBLISHED(THLPart) {
  Published.Property("Out", &THLPart::Out).Property("In", &THLPart::In).Property("Gain", &THLPart::Gain, &THLPart::SetGain).Default(0);
}

// Type names for the designer's naming rule.
class TAB : public TComponent {
  KV_CLASS_INLINE(TAB, TComponent)
public:
  using TComponent::TComponent;
};
class TX : public TComponent {
  KV_CLASS_INLINE(TX, TComponent)
public:
  using TComponent::TComponent;
};
// With the two classes above this gives the naming cases: TWYHLFourier becomes HLFourier, TAB
// becomes AB, while TX keeps its whole name.
class TWYHLFourier : public TComponent {
  KV_CLASS_INLINE(TWYHLFourier, TComponent)
public:
  using TComponent::TComponent;
};

// Records what a designer tells its listeners.
class TListener : public TInterfacedObject, public IRZEComponentNotifier {
  KV_CLASS_INLINE(TListener, TInterfacedObject, IRZEComponentNotifier)
public:
  // The log is borrowed, not owned. Several listeners can write to the same one, which makes the
  // order between listeners visible.
  TListener(std::vector<String>* ALog, String AName) : FLog(ALog), FName(std::move(AName)) {}
  void AddCreateUndo(const Ref<IClassTypeInfo>& AInfo) override { FLog->push_back(FName + " create " + AInfo->GetName()); }
  void AddDeleteUndo(TComponent*) override {}
  void AddComponent(TComponent* A, bool) override { FLog->push_back(FName + " add " + A->Name()); }
  void RemoveComponent(TComponent* A) override { FLog->push_back(FName + " remove " + A->Name()); }

private:
  std::vector<String>* FLog;
  String FName;
};

// Components are released through Free, so the unique_ptr needs this deleter instead of a plain
// delete.
struct TRootFree {
  void operator()(TComponent* C) const { C->Free(); }
};
using TRoot = std::unique_ptr<TComponent, TRootFree>;

// A root with the package's designer and graph model, created through the exports.
struct THost {
  // The order is fixed: the designer is made for the root and the graph for the designer. Attach
  // takes over the reference that the exports hand out as a raw pointer.
  THost() : Root(TDataModule::Create(nullptr)) {
    Root->SetName("Host");
    Designer = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(Root.get()));
    Graph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(Designer.Get()));
    // The callback writes into this object's Errors, so the graph must not outlive it. The
    // destructor sees to that.
    Graph->SetOnError([this](String A) { Errors.push_back(A); });
  }
  // Members are destroyed in reverse order of declaration, which would take Errors away before
  // Graph. Letting go of the graph and then the designer here happens while Errors and Root still
  // exist.
  ~THost() {
    Graph = nullptr;
    Designer = nullptr;
  }
  bool Load(const String& AFile, TDesignMode AMode) {
    return Pinlace_LoadGraph(AFile.c_str(), Designer.Get(), Graph.Get(), AMode);
  }
  // Null means either that no component has the name or that the one found is not a THLPart.
  THLPart* Part(const String& AName) {
    TComponent* c = nullptr;
    return Graph->GetHostsideComponentByName(AName, c) ? dynamic_cast<THLPart*>(c) : nullptr;
  }
  TRoot Root;
  Ref<IRZEDesignerInterface> Designer;
  Ref<IRZEGraphModel> Graph;
  std::vector<String> Errors;
};

// One component item of a diagram document.
String Item(const String& AName, const String& AClass, const String& AMembers) {
  return R"({"Type":"Component","Name":")" + AName + R"(","X":0,"Y":0,"Instance":{")" + AClass + R"(":{)" + AMembers +
         R"(}},"*":[]})";
}
String Diagram(const std::vector<String>& AItems) {
  String items;
  // The comma goes in only once something has been written, so no items give an empty array and
  // one item gets no separator.
  for (const String& i : AItems) items += (items.empty() ? "" : ",") + i;
  return R"({"Units":[{"Type":"Diagram","Name":"UnitA","*":[)" + items +
         R"(]}],"Content":"Pinlace Diagram","Product":"test","Version":"2"})";
}

class HeadlessLoading : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // The documents name their classes as text, and registration lets these be found by name.
    // TWYHLFourier is left out because the tests pass its class directly and store it in no
    // document.
    RegisterClasses({ClassOf<THLPart>(), ClassOf<TAB>(), ClassOf<TX>()});
    // The bindings test names this class in its BindingClassName text.
    RegisterPinBindings({ClassOf<TRZIntegerSinkPinBinding>()});
  }
  void SetUp() override {
    Seen = TSeen{};
    THLPart::FailLoaded = false;
    // The process id and the test's name keep parallel runs and different tests out of each
    // other's folders.
    Folder = std::filesystem::temp_directory_path() / ("headless-" + std::to_string(::getpid()) + "-" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Folder);
    // Collects the message of an exception passed to the hook, so a test can check that a skipped
    // item was reported without going through it.
    SetExceptionHook([this](std::exception_ptr E) {
      try {
        std::rethrow_exception(E);
      } catch (const std::exception& e) {
        Reported.push_back(e.what());
      }
    });
  }
  void TearDown() override {
    // The hook captures this fixture, so it has to be removed before the fixture is destroyed.
    SetExceptionHook(nullptr);
    // Pending links are not held by the fixture. Clearing them keeps a wire left by one test from
    // being joined in the next.
    RZClearPendingLinks();
    std::filesystem::remove_all(Folder);
  }
  // Binary mode on both reading and writing keeps the bytes as they are, which the document with a
  // byte-order mark needs.
  static String ReadFile(const String& APath) {
    std::ifstream in(APath, std::ios::binary);
    return String(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  String Write(const String& AName, const String& AText) {
    String path = (Folder / AName).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when its path is returned. Writing the same name again replaces the
    // content.
    std::ofstream(path, std::ios::binary) << AText;
    return path;
  }
  // Src -> Dst, Src with Gain 3.
  String Pair() {
    // Src is stored ahead of Dst, so its link names a pin of an item that comes later in the
    // document.
    return Write("pair.rzx", Diagram({Item("Src", "THLPart", R"("Out":{"Links":["Dst.In"]},"Gain":3)"),
                                      Item("Dst", "THLPart", "")}));
  }
  static bool Loading(TComponent* C) { return C->ComponentState().Contains(csLoading); }

  std::filesystem::path Folder;
  std::vector<String> Reported;
};

TEST_F(HeadlessLoading, TheDesignerNamesComponentsAfterTheirTypeUniquelyAndTellsItsListeners) {
  THost host;
  std::vector<String> log;
  // Registering first, second, first and then removing one first must leave two registrations. The
  // checks on the log below depend on exactly this sequence.
  Ref<IRZEComponentNotifier> first(TListener::Create(&log, "first")), second(TListener::Create(&log, "second"));
  host.Designer->AddComponentNotifier(first);
  host.Designer->AddComponentNotifier(second);
  host.Designer->AddComponentNotifier(first);
  host.Designer->RemoveComponentNotifier(first); // one occurrence goes
  struct TCase {
    TClass Class;
    const char* First;
    const char* Second;
  };
  // Each class is created twice under the same root, so the second one meets a name already taken
  // and gets a number: AB, then AB1.
  for (TCase c : {TCase{ClassOf<TWYHLFourier>(), "HLFourier", "HLFourier1"}, TCase{ClassOf<TAB>(), "AB", "AB1"},
                  TCase{ClassOf<TX>(), "TX", "TX1"}}) {
    SCOPED_TRACE(c.Class->ClassName());
    TComponent* a = host.Designer->CreateComponent(GetClassTypeInfo(c.Class), false);
    TComponent* b = host.Designer->CreateComponent(GetClassTypeInfo(c.Class), false);
    EXPECT_EQ(a->Name(), c.First);
    EXPECT_EQ(b->Name(), c.Second) << "a second one of a class gets a unique name";
    EXPECT_EQ(a->Owner(), host.Root.get());
  }
  // Six components were created and two registrations remain, giving 12 lines. Removing both
  // entries of first would give 6, removing none 18. The count also leaves no room for "add"
  // lines.
  EXPECT_EQ(log.size(), 6u * 2u);
  EXPECT_EQ(log[0], "second create TWYHLFourier");
  EXPECT_EQ(log[1], "first create TWYHLFourier");

  // The loading flag is set before the constructor runs; the root's designing state is passed on.
  THLPart* loading = static_cast<THLPart*>(host.Designer->CreateComponent(GetClassTypeInfo(ClassOf<THLPart>()), true));
  EXPECT_TRUE(Seen.LoadingInConstructor);
  EXPECT_FALSE(Seen.DesigningInConstructor);
  EXPECT_TRUE(Loading(loading));
  // Up to here the root is not designing, which is why the part above saw no csDesigning. The next
  // part is created without the loading flag, so both recorded values must flip.
  host.Root->SetDesigning(true, false);
  host.Designer->CreateComponent(GetClassTypeInfo(ClassOf<THLPart>()), false);
  EXPECT_FALSE(Seen.LoadingInConstructor);
  EXPECT_TRUE(Seen.DesigningInConstructor);

  EXPECT_EQ(host.Designer->GetSelectedComponents()->GetCount(), 0);
  EXPECT_EQ(host.Designer->GetSelectionStrings()->GetCount(), 0);
  EXPECT_EQ(host.Designer->GetEditRoot(), host.Root.get());
  // The odd starting value shows that a false answer leaves the output argument alone.
  TColor color = 7;
  float thickness = 2;
  EXPECT_FALSE(host.Designer->GetStreamThicknessColorFromID(IHLStream::IID, color, thickness));
  EXPECT_EQ(color, 7);
}

// The mode is honoured: designing components in dmDesign, running ones in
// dmDebug and dmExecute; properties and wires come back; nothing stays loading.
// Wherever the editor's storage keeps components they load: in the unit's
// items, in a form unit's sub-graph, nested in a component's item; and a
// document led by white space and a byte-order mark is a document.
TEST_F(HeadlessLoading, EachModeCreatesTheComponentsInItsStateWiredAndLoaded) {
  const String src = Item("Src", "THLPart", R"("Out":{"Links":["Dst.In"]},"Gain":3)");
  const String dst = Item("Dst", "THLPart", "");
  // The closing members for the layouts written out by hand, whose structure Diagram cannot
  // produce. It also closes the document's outer brace.
  const String envelope = R"("Content":"Pinlace Diagram","Product":"test","Version":"2"})";
  // The nested layout cuts the last seven characters from src, its empty "*" array and closing
  // brace, and writes a "*" array holding dst in their place. A change to the end of Item's text
  // must be matched there.
  const std::pair<const char*, String> files[] = {
      {"the unit's items", Pair()},
      {"white space and a BOM before the document", Write("led.rzx", "\n \xEF\xBB\xBF" + ReadFile(Pair()))},
      {"a form unit's sub-graph",
       Write("form.rzx", R"({"Units":[{"Type":"Diagram","Name":"__PinlaceRootUnit__","*":[],"Sub Graphs":[)"
                         R"({"Type":"Form","Name":"Form1","*":[)" + src + "," + dst + "]}]}]," + envelope)},
      {"nested in a component's item",
       Write("nested.rzx", R"({"Units":[{"Type":"Diagram","Name":"UnitA","*":[)" +
                               src.substr(0, src.size() - 7) + R"("*":[)" + dst + "]}]}]," + envelope)},
  };
  for (const auto& [layout, file] : files)
  for (TDesignMode mode : {dmDesign, dmDebug, dmExecute}) {
    SCOPED_TRACE(String(layout) + ", mode " + IntToStr(int(mode)));
    // Four layouts times three modes make twelve loads in one test, and without this reset the
    // Loaded list would carry over from one to the next.
    Seen = TSeen{};
    THost host;
    ASSERT_TRUE(host.Load(file, mode)) << (host.Errors.empty() ? String() : host.Errors[0]);
    THLPart* src = host.Part("Src");
    THLPart* dst = host.Part("Dst");
    ASSERT_TRUE(src && dst);
    EXPECT_TRUE(Seen.LoadingInConstructor) << "marked loading before the constructor";
    // THost does not put its root into the designing state, so the flag a part sees in dmDesign
    // has to come from the mode handed to the load.
    EXPECT_EQ(Seen.DesigningInConstructor, mode == dmDesign);
    EXPECT_EQ(src->ComponentState().Contains(csDesigning), mode == dmDesign);
    EXPECT_EQ(src->Gain(), 3);
    EXPECT_TRUE(src->Out()->IsConnectedTo(dst->In()));
    // A load tells the components in document order and each just once. A direct ComponentsLoaded
    // call on the graph goes the other way, as a later test shows.
    EXPECT_EQ(Seen.Loaded, (std::vector<String>{"Src", "Dst"}));
    EXPECT_FALSE(Loading(src) || Loading(dst) || Loading(host.Root.get()));
    EXPECT_TRUE(host.Errors.empty());
    // The form unit and the nesting add no components of their own: the root owns just the two
    // parts in each layout.
    EXPECT_EQ(host.Root->ComponentCount(), 2);
  }
}

TEST_F(HeadlessLoading, LoadingTwiceIntoOneRootGivesASecondRenamedSetWiredToItself) {
  const String file = Pair();
  THost host;
  ASSERT_TRUE(host.Load(file, dmExecute));
  ASSERT_TRUE(host.Load(file, dmExecute)) << (host.Errors.empty() ? String() : host.Errors[0]);
  ASSERT_EQ(host.Root->ComponentCount(), 4);
  THLPart* src = host.Part("Src");
  THLPart* dst = host.Part("Dst");
  // Src and Dst are taken by the first load, so the second set is named after its class, THLPart:
  // Src becomes Part1 and Dst becomes Part2.
  THLPart* src2 = host.Part("Part1");
  THLPart* dst2 = host.Part("Part2");
  ASSERT_TRUE(src && dst && src2 && dst2);
  EXPECT_EQ(src2->Gain(), 3);
  // The stored link still reads "Dst.In". It has to be followed to the Dst item of the same load,
  // now Part2, and not to the component that carries the name Dst.
  EXPECT_TRUE(src2->Out()->IsConnectedTo(dst2->In()));
  EXPECT_FALSE(src2->Out()->IsConnectedTo(dst->In()));
  // The first source keeps its single wire, so the second load connected nothing to the earlier
  // set.
  EXPECT_EQ(src->Out()->GetConnectedCount(), 1);
  EXPECT_FALSE(Loading(src2) || Loading(dst2));
}

// An unknown class, a non-component, a bad member and a wire to a pin that
// no component has are skipped and reported by item and reason, as one line
// on the standard error (a report, not an unhandled exception) and through
// the error callback; the rest loads and completes, and the load answers false.
TEST_F(HeadlessLoading, ASkippedItemIsReportedAndTheRestLoadsAndCompletes) {
  struct TCase {
    const char* Name;
    String Bad;
    const char* Reported;
    // Three only for the wire case: Lost itself is a valid part and stays, and just its wire is
    // dropped. In the other cases the bad item is not among the root's components.
    int32_t Components;
  };
  const TCase cases[] = {
      {"unknown class", Item("Ghost", "TNoSuchClass", ""),
       "The item 'Ghost' of class TNoSuchClass was skipped: Class TNoSuchClass not found", 2},
      {"not a component", Item("Plain", "TStringList", ""), "The item 'Plain' of class TStringList was skipped", 2},
      {"bad member", Item("Odd", "THLPart", R"("Gain":"many")"), "The item 'Odd' of class THLPart was skipped", 2},
      {"bad name", Item("not a name", "THLPart", ""), "The item 'not a name' of class THLPart was skipped", 2},
      {"a wire to a pin no component has", Item("Lost", "THLPart", R"("Out":{"Links":["Nowhere.In"]})"),
       "The wire from 'Lost.Out' to 'Nowhere.In' was dropped: no pin of that name was loaded", 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Reported.clear();
    // The bad item sits between the two good ones, so the checks cover both an item already read
    // before the failure and one still to come, as well as the wire across it.
    const String file = Write("skip.rzx", Diagram({Item("Src", "THLPart", R"("Out":{"Links":["Dst.In"]})"), c.Bad,
                                                   Item("Dst", "THLPart", "")}));
    THost host;
    ::testing::internal::CaptureStderr();
    const bool loaded = host.Load(file, dmExecute);
    // The captured text is fetched before any ASSERT can leave the test, since a capture left open
    // would disturb the next one.
    const String printed = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loaded);
    ASSERT_EQ(host.Root->ComponentCount(), c.Components);
    THLPart* src = host.Part("Src");
    THLPart* dst = host.Part("Dst");
    ASSERT_TRUE(src && dst);
    EXPECT_TRUE(src->Out()->IsConnectedTo(dst->In()));
    EXPECT_FALSE(Loading(src) || Loading(dst) || Loading(host.Root.get()));
    // A dropped wire must not stay pending, where a later load that brings a matching pin could
    // still join it.
    EXPECT_EQ(RZGetPendingLinkCount(), 0);
    // The message after << is evaluated only when the expectation fails, so Reported[0] is not
    // read from an empty vector.
    EXPECT_TRUE(Reported.empty()) << Reported[0];
    EXPECT_EQ(printed.find("Unhandled exception"), String::npos) << printed;
    // rfind with position 0 finds a match only at the very start, so this is a starts-with test.
    // It leaves the reason that follows "was skipped" free to differ.
    EXPECT_EQ(printed.rfind(c.Reported, 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    ASSERT_EQ(host.Errors.size(), 1u);
    EXPECT_EQ(host.Errors[0].rfind(c.Reported, 0), 0u) << host.Errors[0];
  }
}

// An item skipped as it is created leaves its name to nothing: a wire this
// load stores to it is dropped and reported, never joined to a component of
// that name the root already had (an earlier load's), nor to one of this
// load renamed to that name.
TEST_F(HeadlessLoading, AWireToASkippedItemNeverJoinsAnotherComponentOfItsName) {
  struct TCase {
    const char* Name;
    String Before;         // loaded first
    String After;          // the load under test
    const char* Untouched; // the component whose In must stay free
    const char* Feed;      // the component of the load under test whose Out it stores
    const char* Far;       // the dropped wire's far pin as stored
    // The expected starts of the skip reports in the order they arrive, ahead of the dropped
    // wire's report, which comes last.
    std::vector<const char*> Skipped;
  };
  // In the second case the root already has Src, so the stored Src is renamed to Part1, a name
  // that is free because the stored Part1 was skipped. Feed's link to "Part1.In" means the skipped
  // item and must not reach the renamed one. In the third case Dst goes down with Panel and gets a
  // report of its own.
  const TCase cases[] = {
      {"a name an earlier load has", Diagram({Item("Dst", "THLPart", "")}),
       Diagram({Item("Src", "THLPart", R"("Out":{"Links":["Dst.In"]})"), Item("Dst", "TNoSuchClass", "")}), "Dst",
       "Src", "Dst.In", {"The item 'Dst' of class TNoSuchClass was skipped"}},
      {"a name this load renames another item to", Diagram({Item("Src", "THLPart", "")}),
       Diagram({Item("Part1", "TNoSuchClass", ""), Item("Src", "THLPart", ""),
                Item("Feed", "THLPart", R"("Out":{"Links":["Part1.In"]})")}),
       "Part1", "Feed", "Part1.In", {"The item 'Part1' of class TNoSuchClass was skipped"}},
      {"an item stored inside a skipped one", Diagram({Item("Dst", "THLPart", "")}),
       Diagram({Item("Src", "THLPart", R"("Out":{"Links":["Dst.In"]})"),
                R"({"Type":"Component","Name":"Panel","Instance":{"TNoSuchClass":{}},"*":[)" + Item("Dst", "THLPart", "") +
                    "]}"}),
       "Dst", "Src", "Dst.In",
       {"The item 'Panel' of class TNoSuchClass was skipped", "The item 'Dst' was skipped: it is stored inside 'Panel'"}},
  };
  // A second item of one name that is skipped leaves the name to the first.
  {
    THost host;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(host.Load(Write("twice.rzx", Diagram({Item("Src", "THLPart", R"("Out":{"Links":["Dst.In"]})"),
                                                      Item("Dst", "THLPart", ""), Item("Dst", "TNoSuchClass", "")})),
                           dmExecute));
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(host.Part("Src") && host.Part("Dst"));
    EXPECT_TRUE(host.Part("Src")->Out()->IsConnectedTo(host.Part("Dst")->In()));
    // The one report is the skipped second Dst. A dropped wire would have added another.
    EXPECT_EQ(host.Errors.size(), 1u);
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    THost host;
    // This load must succeed, because it puts the component in the root that the second load's
    // wire could wrongly join.
    ASSERT_TRUE(host.Load(Write("before.rzx", c.Before), dmExecute));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(host.Load(Write("after.rzx", c.After), dmExecute));
    const String printed = ::testing::internal::GetCapturedStderr();
    THLPart* untouched = host.Part(c.Untouched);
    THLPart* feed = host.Part(c.Feed);
    if (!feed) feed = host.Part("Part1"); // the renamed source of the first case
    ASSERT_TRUE(untouched && feed);
    ASSERT_NE(untouched, feed);
    EXPECT_FALSE(untouched->In()->IsConnected()) << "a wire of the second load joined another component";
    EXPECT_EQ(feed->Out()->GetConnectedCount(), 0);
    EXPECT_EQ(RZGetPendingLinkCount(), 0);
    // One report for each skipped item and one for the wire: two in the first two cases, three in
    // the third.
    ASSERT_EQ(host.Errors.size(), c.Skipped.size() + 1) << printed;
    for (size_t i = 0; i < c.Skipped.size(); ++i) EXPECT_EQ(host.Errors[i].rfind(c.Skipped[i], 0), 0u) << host.Errors[i];
    EXPECT_NE(host.Errors.back().find("was dropped"), String::npos) << host.Errors.back();
    EXPECT_NE(host.Errors.back().find("to '" + String(c.Far) + "'"), String::npos) << host.Errors.back();
  }
}

// The older tag format: each component item restored in the load's mode, a
// failing one skipped and reported, the rest loaded and complete.
TEST_F(HeadlessLoading, TheOlderTagFormatRestoresItsItemsInTheLoadsMode) {
  // The INSTANCE text is a component in text form, with its name and class on the first line and
  // its properties up to "end". Ghost comes last and fails on its class, after Src has been
  // restored.
  const String file = Write("old.pld", "Pinlace diagram\n"
                                       "version 1\n"
                                       "<COMPONENT Src>\n"
                                       "<INSTANCE object Src: THLPart\n"
                                       "  Gain = 3\n"
                                       "end/>\n"
                                       "</COMPONENT>\n"
                                       "<COMPONENT Ghost>\n"
                                       "<INSTANCE object Ghost: TNoSuchClass\n"
                                       "end/>\n"
                                       "</COMPONENT>\n");
  for (TDesignMode mode : {dmDesign, dmExecute}) {
    SCOPED_TRACE(int(mode));
    THost host;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(host.Load(file, mode)) << "an item was skipped";
    const String printed = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(host.Root->ComponentCount(), 1);
    THLPart* src = host.Part("Src");
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->Gain(), 3);
    EXPECT_EQ(src->ComponentState().Contains(csDesigning), mode == dmDesign);
    EXPECT_FALSE(Loading(src));
    // In this format the report names the item without its class, unlike the JSON format's "of
    // class" wording.
    EXPECT_EQ(printed.rfind("The item 'Ghost' was skipped: Class TNoSuchClass not found", 0), 0u) << printed;
    ASSERT_EQ(host.Errors.size(), 1u);
    EXPECT_NE(host.Errors[0].find("Ghost"), String::npos) << host.Errors[0];
  }
}

// The older format's "BINDINGS" text is read into the pin-binding manager
// the root owns: after the load the stored binding exists under its pin name
// and what arrives on that pin sets the property, in design and in a run.
TEST_F(HeadlessLoading, TheOlderTagFormatsBindingsBindThroughTheRootsManager) {
  // The bindings text stands before the component it refers to, so Src does not exist yet when
  // that text comes up in the file.
  const String file = Write("bound.pld", "Pinlace diagram\n"
                                         "version 1\n"
                                         "<BINDINGS object PinBindingManager1: TRZPinBindingManager\n"
                                         "  Bindings = <\n"
                                         "    item\n"
                                         "      ComponentName = 'Src'\n"
                                         "      PropertyPath = 'Gain'\n"
                                         "      BindingClassName = 'TRZIntegerSinkPinBinding'\n"
                                         "      PinName = 'Src.Gain'\n"
                                         "    end>\n"
                                         "end/>\n"
                                         "<COMPONENT Src>\n"
                                         "<INSTANCE object Src: THLPart\n"
                                         "  Gain = 3\n"
                                         "end/>\n"
                                         "</COMPONENT>\n");
  for (TDesignMode mode : {dmDesign, dmExecute}) {
    SCOPED_TRACE(int(mode));
    THost host;
    // The manager must be in the root before the load. The end of this test shows that the same
    // file binds nothing without one.
    TRZPinBindingManager* manager = TRZPinBindingManager::Create(host.Root.get());
    manager->SetName("PinBindingManager1");
    ASSERT_TRUE(host.Load(file, mode)) << (host.Errors.empty() ? String() : host.Errors[0]);
    THLPart* src = host.Part("Src");
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->Gain(), 3);
    // The stored item and the live binding are counted separately: an item could be read without a
    // binding having been made from it.
    EXPECT_EQ(manager->GetBindingItems()->Count(), 1);
    ASSERT_EQ(manager->GetBindingCount(), 1);
    EXPECT_TRUE(IsConnectedByBinding(src, "Gain"));
    TRZBasicPin* pin = manager->GetBinding(0)->GetPin();
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(pin->GetName(), "Src.Gain");
    // The binding's pin belongs to the component whose property it sets, not to the manager.
    EXPECT_EQ(pin->GetOwnerComponent(), src);
    // A bare source pin without owner or lock is enough to send a value. Gain goes from the stored
    // 3 to 7 only if the binding passes on what its pin receives.
    Ref<TRZIntegerSourcePin> out(TRZIntegerSourcePin::Create(nullptr, nullptr));
    ASSERT_TRUE(out->Connect(pin));
    out->SetValue(7);
    EXPECT_EQ(src->Gain(), 7);
    out = nullptr;
  }
  // Without a manager in the root the text binds nothing and the rest loads.
  THost host;
  // A missing manager does not count as a failure, so the load still answers true.
  EXPECT_TRUE(host.Load(file, dmDesign));
  ASSERT_NE(host.Part("Src"), nullptr);
  EXPECT_FALSE(IsConnectedByBinding(host.Part("Src"), "Gain"));
}

TEST_F(HeadlessLoading, FilesThatAreNoDiagramAnswerFalseAndNoExceptionCrosses) {
  THost host;
  EXPECT_FALSE(host.Load((Folder / "missing.rzx").string(), dmExecute));
  // The length is given because the text contains a zero byte and would otherwise end after two
  // characters. The literal is split since "d" and "a" are hexadecimal digits and would be taken
  // into the \x00 escape.
  EXPECT_FALSE(host.Load(Write("binary.rzx", String("\x01\x02\x00" "data", 7)), dmExecute));
  EXPECT_FALSE(host.Load(Write("empty.rzx", ""), dmExecute));
  EXPECT_FALSE(host.Load(Write("broken.rzx", "{\"Units\": ["), dmExecute));
  EXPECT_FALSE(host.Load(Write("words.rzx", "neither\na document\nnor tags\n"), dmExecute));
  // Null arguments are answered with false by the load and with null by the two create functions,
  // so a caller needs no exception handling for them.
  EXPECT_FALSE(Pinlace_LoadGraph(nullptr, host.Designer.Get(), host.Graph.Get(), dmExecute));
  EXPECT_FALSE(Pinlace_LoadGraph(Pair().c_str(), host.Designer.Get(), nullptr, dmExecute));
  EXPECT_EQ(Pinlace_CreateEditorDesigner(nullptr), nullptr);
  EXPECT_EQ(Pinlace_CreateGraph(nullptr), nullptr);
  // A component's Loaded that raises: the load answers false, nothing is left loading.
  THLPart::FailLoaded = true;
  EXPECT_FALSE(host.Load(Pair(), dmExecute));
  // Two components are exactly those of this last load: the failed files above left nothing in the
  // root, and a raising Loaded does not remove what was created.
  ASSERT_EQ(host.Root->ComponentCount(), 2);
  EXPECT_FALSE(Loading(host.Part("Src")) || Loading(host.Part("Dst")) || Loading(host.Root.get()));
  EXPECT_EQ(host.Root->ComponentCount(), 2);
}

TEST_F(HeadlessLoading, TheModelFindsComponentsByExactNameAndTellsThemLoadedLastFirst) {
  THost host;
  ASSERT_TRUE(host.Load(Pair(), dmExecute));
  TComponent* found = nullptr;
  EXPECT_TRUE(host.Graph->GetHostsideComponentByName("Dst", found));
  EXPECT_EQ(found, host.Part("Dst"));
  // The lookup is case-sensitive, and a miss also clears the output, which still held Dst from the
  // call before.
  EXPECT_FALSE(host.Graph->GetHostsideComponentByName("dst", found));
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(host.Graph->GetJsonStorage().Get(), nullptr);
  // The load itself has already recorded Src and Dst, so the list is emptied to show only the
  // direct call.
  Seen.Loaded.clear();
  THLPart::FailLoaded = true; // ignored, the next one is still told
  host.Graph->ComponentsLoaded(host.Root.get());
  // Last first, and both names are present although each Loaded throws, because the part records
  // its name before throwing.
  EXPECT_EQ(Seen.Loaded, (std::vector<String>{"Dst", "Src"}));
}

// The exports are plain C symbols, and the descriptor lists them under their
// unit-qualified names; '@' names never become ELF symbols.
TEST(HeadlessPackage, TheThreeExportsArePlainSymbolsAndListedInTheDescriptor) {
  // The module is found from the address of one of its own functions, so the test needs no file
  // name or load handle.
  const HMODULE module = FindHInstance(reinterpret_cast<const void*>(&Pinlace_LoadGraph));
  // The unit name as the descriptor spells it: each dot becomes '@', and each part keeps only its
  // first letter in upper case.
  const String stem = "@Korvane@Loaderinitialization@Utils@";
  EXPECT_EQ(GetPackageRoutine(module, stem + "Pinlace_CreateEditorDesigner"),
            reinterpret_cast<TPackageRoutine>(&Pinlace_CreateEditorDesigner));
  EXPECT_EQ(GetPackageRoutine(module, stem + "Pinlace_CreateGraph"), reinterpret_cast<TPackageRoutine>(&Pinlace_CreateGraph));
  EXPECT_EQ(GetPackageRoutine(module, stem + "Pinlace_LoadGraph"), reinterpret_cast<TPackageRoutine>(&Pinlace_LoadGraph));
  std::vector<String> units;
  GetPackageInfo(module, [&](const String& AName, TNameType AType) {
    if (AType == ntContainsUnit) units.push_back(AName);
  });
  EXPECT_EQ(units, (std::vector<String>{"Korvane.LoaderInitialization.Utils"}));

  const String file = GetModuleFileName(module);
  // Lists the dynamic symbols that the module defines itself, leaving out those it imports. The
  // quotes keep a path with spaces in one piece.
  FILE* p = ::popen(("nm -D --defined-only '" + file + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<String> plain;
  int descriptors = 0, atSigns = 0;
  char line[4096];
  while (std::fgets(line, sizeof line, p)) {
    String l(line);
    // " T " marks a global function in the code section. The cut runs from "Pinlace_" to the last
    // character that is not the line end fgets keeps.
    if (l.find(" T Pinlace_") != String::npos) plain.push_back(l.substr(l.find("Pinlace_"), l.find_last_not_of("\n") - l.find("Pinlace_") + 1));
    if (l.find(" KVPackageInfo") != String::npos) ++descriptors;
    if (l.find('@') != String::npos) ++atSigns;
  }
  ::pclose(p);
  // Sorting makes the comparison independent of the order in which nm prints the symbols.
  std::sort(plain.begin(), plain.end());
  EXPECT_EQ(plain, (std::vector<String>{"Pinlace_CreateEditorDesigner", "Pinlace_CreateGraph", "Pinlace_LoadGraph"}));
  EXPECT_EQ(descriptors, 1);
  EXPECT_EQ(atSigns, 0);
}

} // namespace
} // namespace Korvane
