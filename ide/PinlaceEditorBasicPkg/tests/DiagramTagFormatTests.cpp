// The older tag format: lines read into a tree of storage items, the item
// registry, and a tree restored into a diagram (components from the textual
// component form, nesting, box state, bindings and selection).
#include "DiagramStorageSupport.h"
#include "RZPinBindingManager.h"

#include <unistd.h>

namespace Korvane {

// Components the textual form can name (class names without a scope).
class TTagGen : public TLockComponent {
  KV_CLASS_INLINE(TTagGen, TLockComponent)
public:
  // The pin is made under the FLock that TLockComponent brings, so the constructor body can use it
  // at once: the base is complete before the body runs.
  explicit TTagGen(TComponent* AOwner) : TLockComponent(AOwner) {
    FOut = diagramtest::MakePin(ptSource, this, FLock, "Out");
  }
  double GetLevel() const { return FLevel; }
  void SetLevel(double AValue) { FLevel = AValue; }
  String GetCaption() const { return FCaption; }
  void SetCaption(const String& AValue) { FCaption = AValue; }

private:
  double FLevel = 0;
  String FCaption;
  Ref<TRZBasicPin> FOut;
};

// The parent is a bare pointer that this class neither owns nor clears by itself. HasParent turns
// true only once SetParentComponent has stored a non-null parent, which is what the nesting checks
// of the old-file test rest on.
class TTagPlain : public TLockComponent {
  KV_CLASS_INLINE(TTagPlain, TLockComponent)
public:
  explicit TTagPlain(TComponent* AOwner) : TLockComponent(AOwner) {
    FIn = diagramtest::MakePin(ptSink, this, FLock, "In");
  }
  bool HasParent() const override { return FParent != nullptr; }
  TComponent* GetParentComponent() const override { return FParent; }
  void SetParentComponent(TComponent* AValue) override { FParent = AValue; }

private:
  TComponent* FParent = nullptr;
  Ref<TRZBasicPin> FIn;
};

// An edit root shown as a box of its own.
class TTagPinnedUnit : public TDataModule {
  KV_CLASS_INLINE(TTagPinnedUnit, TDataModule)
public:
  explicit TTagPinnedUnit(TComponent* AOwner) : TDataModule(AOwner) {
    // The root is a data module, not a TLockComponent, so there is no FLock to share and the pin
    // gets an empty lock reference.
    FOut = diagramtest::MakePin(ptSource, this, Ref<IBasicLock>(), "Out");
  }

private:
  Ref<TRZBasicPin> FOut;
};
KV_PUBLISHED(TTagPinnedUnit) { Published.Attr<MakePinlaceInstanceAttribute>(); }

// Level and Caption are published so that a stored form can set them by name, as "Level = 2" in
// the textual form or "Level":7 in JSON. The pin is not published.
KV_PUBLISHED(TTagGen) {
  Published.Property("Level", &TTagGen::GetLevel, &TTagGen::SetLevel)
      .Property("Caption", &TTagGen::GetCaption, &TTagGen::SetCaption);
}

namespace diagramtest {
namespace {

// Each test is bracketed by a count of live objects: SetUp notes it and TearDown expects the same
// number. A test must therefore drop every reference it takes before its body ends; one kept in a
// static would fail here, not where it was taken.
struct DiagramTagFormat : ::testing::Test {
  static void SetUpTestSuite() {
    // The static's initializer runs once per process, so the classes are not registered a second
    // time when the suite is set up again, as with a repeated run.
    static bool once = [] {
      RegisterClasses({ClassOf<TTagGen>(), ClassOf<TTagPlain>()});
      RegisterPinBindings({ClassOf<TRZRealSinkPinBinding>()});
      return true;
    }();
    static_cast<void>(once);
  }
  void SetUp() override { StartCount = RZEObjectCount; }
  void TearDown() override { EXPECT_EQ(RZEObjectCount, StartCount); }
  int32_t StartCount = 0;
};

// The tree as text: each item "TYPE name{VALUE=text;...}[children]", CR shown as "|".
String Describe(const Ref<IRZEStorageItem>& AItem) {
  String out = AItem->GetItemType() + " " + AItem->GetName() + "{";
  for (auto& [name, value] : AItem->GetValues()->GetPairs()) {
    // The text is copied before its CRs are replaced, so describing an item leaves the stored
    // value as it was.
    String v = value;
    for (char& c : v)
      if (c == '\r') c = '|';
    out += name + "=" + v + ";";
  }
  out += "}";
  // Children follow the item's own values, whatever their order in the lines: component A with
  // value Z=4 read after child B still gives "COMPONENT A{Z=4;}[COMPONENT B{Y=3;}]". An item
  // without children gets no brackets at all.
  Ref<IRZEStorageItemsList> items = AItem->GetItems();
  if (items->GetCount() > 0) {
    out += "[";
    for (int32_t i = 0; i < items->GetCount(); ++i) out += (i ? "," : "") + Describe(items->GetItem(i));
    out += "]";
  }
  return out;
}

// The reader needs no graph for this, so it is made over nullptr. The check inside is an EXPECT
// because an ASSERT cannot be used in a function that returns a value; after a failed read the
// root comes back with whatever it holds.
Ref<IRZEStorageItem> ReadLines(const std::vector<String>& ALines) {
  Ref<IRZEStorageItem> root = CreateUnitStorageItem("/some/folder/Old.pld", true);
  Ref<TRZEGraphPersistance> files(TRZEGraphPersistance::Create(nullptr));
  EXPECT_TRUE(files->LoadFromOldLines(root, ALines));
  return root;
}

TEST_F(DiagramTagFormat, LinesBecomeATreeOfItemsAndValues) {
  // The first two lines of a text are skipped as its header, hence the two "h" fillers. The case
  // that puts a COMPONENT tag and an X value there keeps only the CAPTION of the third line.
  struct TCase {
    const char* Name;
    std::vector<String> Lines;
    const char* Tree;
  };
  // In the escapes case the caption's first line keeps both backslashes of a\\b, while its
  // continuation c\\d\/>/> becomes c\d/>. The escaped slash there does not close the value; the
  // second "/>" does.
  const TCase cases[] = {
      {"a top-level value continued over a line",
       {"h", "h", "<CAPTION Hello", "World/>"}, "UNIT Old.pld{CAPTION=Hello|World;}"},
      {"an escape inside a component", {"h", "h", "<COMPONENT C1>", "<X a\\/b/>", "</COMPONENT>"},
       "UNIT Old.pld{}[COMPONENT C1{X=a/b;}]"},
      {"a UNIT line ends the reading", {"h", "h", "<UNIT>", "<CAPTION x/>"}, "UNIT Old.pld{}"},
      {"COMPONENTS ends it too", {"h", "h", "<COMPONENTS>", "<COMPONENT C1>"}, "UNIT Old.pld{}"},
      {"the header lines are not looked at", {"<COMPONENT A>", "<X 1/>", "<CAPTION x/>"}, "UNIT Old.pld{CAPTION=x;}"},
      {"a value that never closes ends with the text", {"h", "h", "<COMPONENT C1>", "<INSTANCE object C1: TTagGen", "  Level = 1"},
       "UNIT Old.pld{}[COMPONENT C1{INSTANCE=object C1: TTagGen|  Level = 1;}]"},
      {"escapes: not in a top-level first line nor a component name, else everywhere",
       {"h", "h", "<CAPTION a\\\\b", "c\\\\d\\/>/>", "<COMPONENT x\\y>", "<V e\\\\f/>", "</COMPONENT>"},
       "UNIT Old.pld{CAPTION=a\\\\b|c\\d/>;}[COMPONENT x\\y{V=e\\f;}]"},
      {"a later value replaces the earlier", {"h", "h", "<COMPONENT C1>", "<X 1/>", "<X 2/>", "</COMPONENT>"},
       "UNIT Old.pld{}[COMPONENT C1{X=2;}]"},
      {"nested components and lines without a tag",
       {"h", "h", "<COMPONENT A>", "stray text", "<COMPONENT B>", "<Y 3/>", "</COMPONENT>", "<Z 4/>", "</COMPONENT>"},
       "UNIT Old.pld{}[COMPONENT A{Z=4;}[COMPONENT B{Y=3;}]]"},
      {"a tag without a space has an empty value", {"h", "h", "<COMPONENT C1>", "<FLAG/>", "</COMPONENT>"},
       "UNIT Old.pld{}[COMPONENT C1{FLAG=;}]"},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    EXPECT_EQ(Describe(ReadLines(k.Lines)), k.Tree);
  }
  Ref<TRZEGraphPersistance> files(TRZEGraphPersistance::Create(nullptr));
  // A text with no lines is refused through the return value, unlike the oversized trees of the
  // next test, which throw.
  EXPECT_FALSE(files->LoadFromOldLines(CreateUnitStorageItem("x", true), {}));
}

TEST_F(DiagramTagFormat, TreesPastTheBoundsAreRefusedNamingTheLine) {
  Ref<TRZEGraphPersistance> files(TRZEGraphPersistance::Create(nullptr));
  // Three texts, each going too far in one way. This one opens 600 components inside each other
  // and closes none, so only the depth grows.
  std::vector<String> deep{"h", "h"};
  for (int i = 0; i < 600; ++i) deep.push_back("<COMPONENT C" + IntToStr(i) + ">");
  std::vector<String> big{"h", "h", "<COMPONENT C1>", "<INSTANCE x"};
  // Nine lines of 1,048,576 characters each go into one INSTANCE value that is never closed, about
  // 9.4 million characters in all.
  for (int i = 0; i < 9; ++i) big.push_back(String(1 << 20, 'a'));
  std::vector<String> many{"h", "h"};
  // The loop includes its upper bound, so it writes RZEMaxItems + 1 components. Each is closed at
  // once, which keeps the nesting flat and lets only the number of items pass the limit.
  for (int i = 0; i <= RZEMaxItems; ++i) {
    many.push_back("<COMPONENT C>");
    many.push_back("</COMPONENT>");
  }
  for (const auto* lines : {&deep, &big, &many}) {
    try {
      files->LoadFromOldLines(CreateUnitStorageItem("x", true), *lines);
      // Reached only when the call returns instead of throwing. An exception of another type is
      // not caught below and fails the test as well.
      ADD_FAILURE() << "not refused";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message().substr(0, 5), "Line ") << e.Message();
    }
  }
}

TEST_F(DiagramTagFormat, ItemKindsComeOnlyFromTheRegistry) {
  EXPECT_EQ(GetStorageItemClass("COMPONENT"), ClassOf<TRZEComponentStorageItem>());
  EXPECT_EQ(GetStorageItemClass("STATE"), ClassOf<TRZEDispatcherStorageItem>());
  EXPECT_EQ(GetStorageItemClass("REMOTE_LINK"), ClassOf<TRZEProxiLabelStorageItem>());
  // The registry is keyed by the tag's kind, not by class name, so even a real class name falls
  // back to the plain storage item.
  EXPECT_EQ(GetStorageItemClass("TRZEComponentStorageItem"), ClassOf<TRZEStorageItem>());
  EXPECT_EQ(GetStorageItemClass("UNIT"), ClassOf<TRZEStorageItem>()) << "a unit is no registered kind";
  EXPECT_EQ(CreateStorageItemClass("SOMETHING", "N", true)->GetItemType(), "UNKNOWN");
  Ref<IRZEStorageItem> unit = CreateUnitStorageItem("/a/b/Old.pld", false);
  EXPECT_EQ(unit->GetItemType(), "UNIT");
  EXPECT_EQ(unit->GetName(), "Old.pld");
  TClass box = nullptr;
  // The box registry has its own spelling, "Remote_Link", beside the storage kind "REMOTE_LINK";
  // the two lookups do not share their keys.
  ASSERT_TRUE(GetBasicProxyItemClass("Remote_Link", box));
  EXPECT_EQ(box, ClassOf<TRZEProxiLabel>());
  EXPECT_FALSE(GetBasicProxyItemClass("remote_link", box)) << "names compare exactly";
  // A component item made without auto-create makes nothing.
  TDataModule* root = TDataModule::Create(nullptr);
  Ref<IRZEStorageItem> item = CreateStorageItemClass("COMPONENT", "G1", false);
  // The lines of a multi-line value are joined by a CR, as the reader leaves them, so this is the
  // form Restore would get from a file.
  item->GetValues()->Add("INSTANCE", "object G1: TTagGen\rend");
  item->Restore(root, root, dmDesign);
  EXPECT_EQ(root->ComponentCount(), 0);
  FreeObject(root);
}

TEST_F(DiagramTagFormat, AnOldFileRestoresItsComponentsStateBindingsAndSelectionAndReportsWhatItSkips) {
  TUnit unit;
  // The binding manager is in the root before the load starts; the binding on TagGen1's Level is
  // checked afterwards.
  TRZPinBindingManager::Create(unit.Root)->SetName("PinBindingManager1");
  // A component from before the load. It is looked for as "Before1" further down and must be gone:
  // a load replaces the diagram's contents and does not add to them.
  unit.Add<TTagGen>("Before");
  // False does not mean that nothing was loaded. The unreadable item is reported once, with its
  // name and class, and the other components are still restored.
  EXPECT_FALSE(unit.Load(KV_FIXTURES "/tag-diagram.pld")) << "an item was skipped";
  ASSERT_EQ(unit.Errors.size(), 1u) << unit.AllErrors();
  EXPECT_NE(unit.Errors[0].find("Ghost1"), String::npos) << unit.Errors[0];
  EXPECT_NE(unit.Errors[0].find("TNoSuchClass"), String::npos) << unit.Errors[0];
  // A load that skipped something leaves the diagram modified, whereas the error-free loads of the
  // hook test leave it unmodified.
  EXPECT_TRUE(unit.Graph->IsModified());
  EXPECT_EQ(unit.Root->FindComponent("Before1"), nullptr);

  auto* gen1 = dynamic_cast<TTagGen*>(unit.Root->FindComponent("TagGen1"));
  auto* gen2 = dynamic_cast<TTagGen*>(unit.Root->FindComponent("TagGen2"));
  auto* plain = dynamic_cast<TTagPlain*>(unit.Root->FindComponent("TagPlain1"));
  // Each cast gives null for a missing component and for one of another class, so the test stops
  // here before the pointers are used.
  ASSERT_TRUE(gen1 && gen2 && plain);
  EXPECT_EQ(gen1->GetLevel(), 5);
  EXPECT_EQ(gen1->GetCaption(), "a/b \\ c");
  EXPECT_TRUE(gen1->ComponentState().Contains(csDesigning));
  // The loading state has to be over by the time Load returns, while the design state stays.
  EXPECT_FALSE(gen1->ComponentState().Contains(csLoading));
  EXPECT_EQ(unit.Box(gen1)->GetPosition(), (TPoint{32, 48}));
  EXPECT_EQ(unit.Box(gen2)->GetPosition(), (TPoint{160, RZEMaxCoordinate}));
  // Nesting is kept in two places, the component's parent and the box's contained flag, and the
  // restore has to set both.
  EXPECT_EQ(plain->GetParentComponent(), gen2);
  EXPECT_TRUE(unit.Box(plain)->GetIsContained());
  EXPECT_TRUE(IsConnectedByBinding(gen1, "Level"));
  EXPECT_EQ(unit.Designer->Strings, (std::vector<String>{"TagGen1", "TagGen2"}));
  // The load itself is no undo step, so undo cannot lead back to the diagram that held Before1.
  EXPECT_FALSE(unit.Graph->HasUndo());

  // The box state the JSON document keeps: the preview's editor and size.
  Ref<IJsonElement> item = unit.Graph->GetJsonStorage()->Find("Units")->Item(0)->Find("*")->Item(0);
  ASSERT_TRUE(item->Find("Window"));
  EXPECT_EQ(item->Find("Window")->ToJson(false), "{\"Editor\":\"Scope\",\"Width\":200,\"Height\":120}");
}

// An edit root shown as a box of its own gets its box from an old file as
// from a document: where the root's item stands (at its stored place), or
// after the items when the file has none; a JSON save of it round-trips.
TEST_F(DiagramTagFormat, AnEditRootShownAsABoxGetsItsBoxWhereItsItemStands) {
  // A unit whose root is the pinned class. The error handler captures this, so an object of this
  // type must not be copied or moved.
  struct TPinnedUnit {
    TPinnedUnit() {
      Root = TTagPinnedUnit::Create(nullptr);
      Root->SetName("UnitA");
      Designer = Ref<TSelectionDesigner>(TSelectionDesigner::Create(Root));
      Graph = Ref<TRZERootGraph>(TRZERootGraph::Create("UnitA.pld", nullptr,
                                                       Ref<IRZEDesignerInterface>(Designer.Get()), nullptr, nullptr,
                                                       true, true));
      Graph->SetOnError([this](String AMessage) { Errors.push_back(AMessage); });
    }
    ~TPinnedUnit() {
      // The order matters: the graph goes first, then the designer, then the root they work on.
      // Left to their own destructors, both references would be released only after this body,
      // when Root is already freed. Errors is still alive here should the graph report something
      // while it goes.
      Graph = nullptr;
      Designer = nullptr;
      FreeObject(Root);
    }
    Ref<IRZEGraphPersistance> Files() {
      return Ref<IRZEGraphPersistance>(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(Graph.Get())));
    }
    // The top-level boxes' names in list order.
    std::vector<String> Boxes() {
      std::vector<String> names;
      for (TRZEBasicProxi* box : Graph->FProxiesList)
        if (!box->GetIsContained()) names.push_back(box->GetName());
      return names;
    }
    TTagPinnedUnit* Root = nullptr;
    Ref<TSelectionDesigner> Designer;
    Ref<TRZERootGraph> Graph;
    std::vector<String> Errors;
  };
  // The process id in the name keeps test runs going on at the same time out of each other's
  // files.
  const String dir = ::testing::TempDir() + "kv_tag_root_" + IntToStr(int64_t(::getpid()));
  std::filesystem::create_directories(dir);
  // The INSTANCE value runs over two lines and is closed by the "/>" after "end". No item here is
  // named UnitA, so the root's box has to come from somewhere other than the file.
  WriteAll(dir + "/no-root-item.pld",
           "h\nh\n<COMPONENT TagGen1>\n<X 160/>\n<INSTANCE object TagGen1: TTagGen\nend/>\n</COMPONENT>\n");
  struct TCase {
    const char* Name;
    String File;
    std::vector<String> Boxes;
    bool Placed; // the root's box at the stored 48, 96
  };
  const TCase cases[] = {
      {"the root's item first", KV_FIXTURES "/tag-root-box.pld", {"UnitA", "TagGen1"}, true},
      {"no item of the root", dir + "/no-root-item.pld", {"TagGen1", "UnitA"}, false},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    String saved;
    TPoint place;
    {
      // This scope destroys the first unit before the second one is made; only the saved file's
      // name and the box's position are carried over.
      TPinnedUnit unit;
      ASSERT_TRUE(unit.Files()->Load(k.File, dmDesign, nullptr));
      // The message is evaluated only when the check fails, so front() is not called on an empty
      // list.
      EXPECT_TRUE(unit.Errors.empty()) << unit.Errors.front();
      EXPECT_EQ(unit.Root->ComponentCount(), 1) << "no second root made from its item";
      EXPECT_EQ(unit.Boxes(), k.Boxes);
      TRZEComponent* box = unit.Graph->FProxiesList.GetComponentProxy(unit.Root, false);
      ASSERT_NE(box, nullptr);
      // Taken in both cases: even a position the old file did not give has to survive the save and
      // the reload.
      place = box->GetPosition();
      if (k.Placed) {
        EXPECT_EQ(place, (TPoint{48, 96}));
      }
      saved = dir + "/saved.rzx";
      ASSERT_TRUE(unit.Files()->Save(Product, saved));
    }
    TPinnedUnit again;
    // Here Load could fail without an error text, so the message tests for an empty list before it
    // calls front().
    EXPECT_TRUE(again.Files()->Load(saved, dmDesign, nullptr)) << (again.Errors.empty() ? "" : again.Errors.front());
    EXPECT_TRUE(again.Errors.empty());
    EXPECT_EQ(again.Boxes(), k.Boxes);
    EXPECT_EQ(again.Graph->FProxiesList.GetComponentProxy(again.Root, false)->GetPosition(), place);
    const String resaved = dir + "/resaved.rzx";
    ASSERT_TRUE(again.Files()->Save(Product, resaved));
    // Saving what was just loaded must give the same text again, so nothing is lost or reordered
    // between the two saves.
    EXPECT_EQ(ReadAll(saved), ReadAll(resaved));
  }
  std::filesystem::remove_all(dir);
}

TEST_F(DiagramTagFormat, ALoadWithoutSelectionClearsItAndABadNumberSkipsOnlyItsItem) {
  String file = ::testing::TempDir() + "kv_tag_" + IntToStr(int64_t(::getpid())) + ".pld";
  // Two items that differ in their X: "twelve" cannot be read as a number, 16 can. The first must
  // be dropped without taking the second with it.
  WriteAll(file, "h\nh\n<COMPONENT TagGen1>\n<X twelve/>\n<INSTANCE object TagGen1: TTagGen\nend/>\n</COMPONENT>\n"
                 "<COMPONENT TagGen2>\n<X 16/>\n<INSTANCE object TagGen2: TTagGen\nend/>\n</COMPONENT>\n");
  TUnit unit;
  // Making the unit may already have cleared the selection, so the test compares against this
  // count and not against zero.
  int32_t clears = unit.Designer->ClearSelectionCalls;
  EXPECT_FALSE(unit.Load(file));
  // Removed right after the load, so that a failing ASSERT below does not leave the file behind.
  std::remove(file.c_str());
  ASSERT_EQ(unit.Errors.size(), 1u) << unit.AllErrors();
  EXPECT_NE(unit.Errors[0].find("twelve"), String::npos) << unit.Errors[0];
  EXPECT_EQ(unit.Root->FindComponent("TagGen1"), nullptr) << "a skipped item is not created";
  EXPECT_EQ(unit.Root->ComponentCount(), 1);
  ASSERT_NE(unit.Root->FindComponent("TagGen2"), nullptr);
  EXPECT_EQ(unit.Box(unit.Root->FindComponent("TagGen2"))->GetPosition().X, 16);
  EXPECT_GT(unit.Designer->ClearSelectionCalls, clears);
}

TEST_F(DiagramTagFormat, TextNotBeginningWithABraceGoesToTheHookThenToTheTagReader) {
  String file = ::testing::TempDir() + "kv_hook_" + IntToStr(int64_t(::getpid())) + ".pld";
  const std::string tagText = "h\nh\n<COMPONENT TagGen1>\n<INSTANCE object TagGen1: TTagGen\n  Level = 2\nend/>\n</COMPONENT>\n";
  struct TCase {
    const char* Name;
    std::string Text;
    TRZEConvertOldFormatFunc Hook;
    std::vector<String> Components;
  };
  // Declared before the cases because their hooks capture it by reference.
  std::vector<String> hookCalls;
  const TCase cases[] = {
      {"a hook that cannot convert", tagText,
       [&](const String& AFile, std::vector<String>&) {
         hookCalls.push_back(AFile);
         return false;
       },
       {"TagGen1"}},
      {"a hook that converts to JSON", tagText,
       [&](const String& AFile, std::vector<String>& ALines) {
         hookCalls.push_back(AFile);
         // The hook's lines take the place of the file's text: the diagram ends up with Made1, and
         // the TagGen1 of the tag text does not appear.
         ALines = {"{\"Units\":[{\"Type\":\"Diagram\",\"Name\":\"UnitA\",\"*\":[",
                   "{\"Type\":\"Component\",\"Name\":\"Made1\",\"X\":0,\"Y\":0,",
                   "\"Instance\":{\"TTagGen\":{\"Level\":7}}}]}]}"};
         return true;
       },
       {"Made1"}},
      {"a hook whose lines are no JSON", tagText,
       [&](const String& AFile, std::vector<String>& ALines) {
         hookCalls.push_back(AFile);
         // The hook claims success, but its lines cannot be parsed. The reader then goes back to
         // the file's own text, so TagGen1 is loaded and no error is reported.
         ALines = {"not json"};
         return true;
       },
       {"TagGen1"}},
      {"a hook that cannot convert text without tags: refused, the diagram stays", "h\nh\nno tags here\n",
       [&](const String& AFile, std::vector<String>&) {
         hookCalls.push_back(AFile);
         return false;
       },
       {"Before1"}},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    hookCalls.clear();
    WriteAll(file, k.Text);
    TUnit unit;
    unit.Add<TTagGen>("Before");
    // Adding a component may mark the graph modified; clearing that here makes the last check of
    // the loop speak for the load alone.
    unit.Graph->ClearModified();
    // The expected names tell the outcome: only a refused load keeps Before1. Such a case must
    // return false with exactly one error, the others true with none.
    const bool refused = k.Components == std::vector<String>{"Before1"};
    EXPECT_EQ(unit.Files()->Load(file, dmDesign, k.Hook), !refused) << unit.AllErrors();
    EXPECT_EQ(unit.Errors.size(), refused ? 1u : 0u) << unit.AllErrors();
    std::vector<String> names;
    for (int32_t i = 0; i < unit.Root->ComponentCount(); ++i) names.push_back(unit.Root->Components(i)->Name());
    EXPECT_EQ(names, k.Components);
    // The hook is called exactly once per load and gets the full file name, also when the text
    // turns out to hold no tags.
    EXPECT_EQ(hookCalls, k.Hook ? std::vector<String>{file} : std::vector<String>{});
    EXPECT_FALSE(unit.Graph->IsModified());
  }
  std::remove(file.c_str());
}

} // namespace
} // namespace diagramtest
} // namespace Korvane
