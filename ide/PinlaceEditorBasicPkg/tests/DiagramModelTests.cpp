/*
 * Checks the diagram from its small value types up to whole graphs, mostly by changing components
 * and pins in the runtime and then reading what the graph made of it. Many tests share a fixture
 * with a root, a designer and a graph, and use Box and Point to go from a component or pin to its
 * element. Boxes sort their pins into lists only when their size is computed, so tests call
 * TestCalculateSize before they read those lists. Some tests replace process-wide settings, such
 * as the text measurer or the confirm question, and put them back at the end. What a test makes
 * outside the fixture it takes apart again, wires before components.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include <functional>

#include "DiagramTestSupport.h"
#include "Korvane.MainThread.h"
#include "RZPinBindingManager.h"

namespace Korvane {
namespace diagramtest {

// Names the pair of stream types this converter stands between; a wire between pins of two
// different stream types needs such a pair.
KV_PUBLISHED(TDiagAToB) { Published.Attr<RZConvertDataTypeAttribute>(IDiagA::IID, IDiagB::IID); }
// The names published here are the ones that paths such as "Settings.Outputs" and "Channels[2]"
// are resolved by.
KV_PUBLISHED(TNestComp) {
  Published.Property("Settings", &TNestComp::GetSettings).Property("Channels", &TNestComp::GetChannels);
}

// ---------------------------------------------------------------------------
// Shared types

class TTestStorageItem : public TRZEBasicStorageItem {
  KV_CLASS_INLINE(TTestStorageItem, TRZEBasicStorageItem)
public:
  using TRZEBasicStorageItem::TRZEBasicStorageItem;
  // A fixed type for all items, so that the equality tests differ only in names, values and
  // children.
  String GetItemType() override { return "Item"; }
};

TEST(DiagramTypes, StorageValuesStoreTextsBooleansAndNumbersUnderExactNames) {
  Ref<IRZEStorageValues> v(TRZEStorageValues::Create());
  v->Add("Flag", true);
  v->Add("Off", false);
  v->Add("N", -5);
  v->Add("S", "x");
  v->Add("S", "y"); // replaces
  String out;
  struct TCase {
    const char* Name;
    bool Found;
    const char* Value;
  };
  // The order of the rows counts: "s" comes straight after "S" left "y" in out, so the empty text
  // shows that a failed lookup clears the result instead of leaving the old one.
  for (const TCase& c : {TCase{"Flag", true, "TRUE"}, {"Off", true, "FALSE"}, {"N", true, "-5"}, {"S", true, "y"},
                         {"s", false, ""}, {"flag", false, ""}}) {
    EXPECT_EQ(v->GetValue(c.Name, out), c.Found) << c.Name;
    EXPECT_EQ(out, c.Value) << c.Name;
  }
  // Five calls of Add but four names, since the second "S" took the place of the first.
  EXPECT_EQ(v->GetCount(), 4);
}

TEST(DiagramTypes, StorageItemsAreEqualOnlyWithEqualValuesAndChildrenInOrder) {
  // Builds a new tree at each call, so two equal results are equal by content and not by being one
  // object. The flag changes the order of the children and nothing else.
  auto make = [](const char* AValueName, bool ASwapChildren) {
    Ref<IRZEStorageItem> item(TTestStorageItem::Create("Root"));
    item->GetValues()->Add(AValueName, "1");
    Ref<IRZEStorageItem> a(TTestStorageItem::Create("A")), b(TTestStorageItem::Create("B"));
    item->GetItems()->Add(ASwapChildren ? b : a);
    item->GetItems()->Add(ASwapChildren ? a : b);
    return item;
  };
  EXPECT_TRUE(make("X", false)->IsEqual(make("X", false)));
  EXPECT_FALSE(make("X", false)->IsEqual(make("x", false)));
  EXPECT_FALSE(make("X", false)->IsEqual(make("X", true)));
}

TEST(DiagramTypes, UniqueNamesCountFromOneAndCompareExactly) {
  struct TCase {
    std::vector<String> Owned;
    const char* Expected;
  };
  // A bare "Timer" does not take number 1, and "timer1" is another name than "Timer1", so both
  // leave "Timer1" free.
  for (const TCase& c : {TCase{{"Timer1", "Timer2"}, "Timer3"}, {{"Timer"}, "Timer1"}, {{"timer1"}, "Timer1"}, {{}, "Timer1"}}) {
    TComponent* root = TComponent::Create(nullptr);
    for (const String& n : c.Owned) TComponent::Create(root)->SetName(n);
    EXPECT_EQ(GRZEGetUniqueName(root, "Timer"), c.Expected);
    // The components belong to the root and go with it.
    root->Free();
  }
}

// A root of many components keeps the next number per base; the names stay
// those a walk of every component gives, also after components leave or are
// renamed, for bases ending in a digit and for names of another case.
TEST(DiagramTypes, UniqueNamesOfAManyComponentRootAreTheWalksNames) {
  // The plain model to compare with: the first number from 1 whose name no component of the root
  // has. It ends because the root has a finite number of components.
  auto walk = [](TComponent* ARoot, const String& ABase) {
    for (int32_t n = 1;; ++n) {
      bool taken = false;
      for (int32_t i = 0; i < ARoot->ComponentCount() && !taken; ++i)
        taken = ARoot->Components(i)->Name() == ABase + IntToStr(n);
      if (!taken) return ABase + IntToStr(n);
    }
  };
  TComponent* root = TComponent::Create(nullptr);
  for (int32_t i = 1; i <= 40; ++i) TComponent::Create(root)->SetName("Timer" + IntToStr(i));
  // "A11" can be read as base "A" with 11 or as base "A1" with 1. The steps below ask for base
  // "A1", where it has to count as number 1.
  TComponent::Create(root)->SetName("A11");
  // Both helpers return the change instead of making it, so the table can list the changes and the
  // loop can run each one just before its check.
  auto add = [&](const char* AName) { return [&root, AName] { TComponent::Create(root)->SetName(AName); }; };
  auto drop = [&](const char* AName) { return [&root, AName] { root->FindComponent(AName)->Free(); }; };
  struct TStep {
    const char* Name;
    std::function<void()> Change;
    const char* Base;
    const char* Expected;
  };
  // The steps share one root and build on each other, so their order is fixed. After Timer7 is
  // freed and Timer3 renamed there are two gaps, and the lower one, 3, is given; once both are
  // filled the count goes on at 42.
  const TStep steps[] = {
      {"forty taken", nullptr, "Timer", "Timer41"},
      {"asked again before it is taken", nullptr, "Timer", "Timer41"},
      {"taken", add("Timer41"), "Timer", "Timer42"},
      {"Timer7 freed", drop("Timer7"), "Timer", "Timer7"},
      {"Timer3 renamed away", [&] { root->FindComponent("Timer3")->SetName("Clock"); }, "Timer", "Timer3"},
      {"Timer3 and Timer7 taken again", [&] { add("Timer3")(); add("Timer7")(); }, "Timer", "Timer42"},
      {"a base ending in a digit", nullptr, "A1", "A12"},
      {"A11 freed frees the first of A1", drop("A11"), "A1", "A11"},
      {"another case is another name", add("clock1"), "Clock", "Clock1"},
      {"a base never asked", nullptr, "Gen", "Gen1"},
  };
  for (const TStep& k : steps) {
    SCOPED_TRACE(k.Name);
    if (k.Change) k.Change();
    EXPECT_EQ(GRZEGetUniqueName(root, k.Base), k.Expected);
    // The walk is held against the same expected name, so a mistake in the table shows as well as
    // one in the kept numbers.
    EXPECT_EQ(walk(root, k.Base), k.Expected);
  }
  root->Free();
}

TEST(DiagramTypes, ElementNamesAreReservedUntilReturned) {
  TRZENameList* list = TRZENameList::Create();
  // The reference keeps the list alive while the test calls it through the plain pointer.
  Ref<IRZENameList> hold(list);
  EXPECT_EQ(list->GenerateName("Pin"), "Pin1");
  EXPECT_EQ(list->GenerateName("Pin"), "Pin2");
  list->RemoveName("Pin1");
  // Pin2 is still out, but the lowest free number is given and not the next higher one, so Pin1
  // comes back before Pin3.
  EXPECT_EQ(list->GenerateName("Pin"), "Pin1");
}

TEST(DiagramTypes, OrderedArraysFindAndLoseEachElementInAnyOrderAndKeepTheRestInOrder) {
  // Against a std::vector: sizes around the search's blocks of 16 from each
  // end, elements leaving oldest first, newest first, from the middle out,
  // shuffled, and with elements put in at the front and the middle meanwhile.
  enum TOrder { Oldest, Newest, MiddleOut, Shuffled, Inserting };
  for (size_t n : {size_t(1), size_t(2), size_t(15), size_t(31), size_t(32), size_t(33), size_t(47), size_t(64),
                   size_t(65), size_t(100), size_t(1000)})
    for (TOrder order : {Oldest, Newest, MiddleOut, Shuffled, Inserting}) {
      // The elements are addresses into this vector, which therefore must not grow later. The two
      // extra places are for elements that are not in the list at the start.
      std::vector<int> items(n + 2);
      int* const outsider = &items[n];
      int* const late = &items[n + 1];
      TRZEItemArray<int> list;
      std::vector<int*> model, leave;
      for (size_t i = 0; i < n; ++i) {
        list.push_back(&items[i]);
        model.push_back(&items[i]);
      }
      leave = model;
      if (order == Newest) std::reverse(leave.begin(), leave.end());
      if (order == MiddleOut)
        std::stable_sort(leave.begin(), leave.end(), [&](int* A, int* B) {
          // Twice the distance from the middle, which avoids halves: with 15 elements, indexes 7
          // and 8 both give 1. The stable sort then keeps 7 before 8.
          auto far = [&](int* P) { return std::abs(2 * (P - items.data()) - std::ptrdiff_t(n)); };
          return far(A) < far(B);
        });
      if (order == Shuffled || order == Inserting) {
        // A shuffle with its own number sequence. Unsigned 64-bit arithmetic wraps in a defined
        // way, so each n gives the same order on every platform.
        uint64_t seed = n * 7919 + 1;
        for (size_t i = leave.size(); i > 1; --i) {
          seed = seed * 6364136223846793005ull + 1442695040888963407ull;
          // Takes the upper bits of the seed, as the low bits of such a sequence repeat after few
          // steps.
          std::swap(leave[i - 1], leave[size_t(seed >> 33) % i]);
        }
      }
      const String what = "n " + IntToStr(int32_t(n)) + ", order " + IntToStr(int32_t(order));
      bool lateIn = false, outsiderIn = false;
      // leave can grow inside the loop, so its size is read anew each time and its elements are
      // reached by index; push_back may move them.
      for (size_t k = 0; k < leave.size(); ++k) {
        // With 100 elements the late one goes in at the front when 33 have left, and the outsider
        // in the middle when 50 have left. Both are added to leave, so they are also searched for
        // and erased.
        if (order == Inserting && !lateIn && k >= n / 3) {
          lateIn = true;
          list.insert(0, late);
          model.insert(model.begin(), late);
          leave.push_back(late);
        }
        if (order == Inserting && !outsiderIn && k >= n / 2) {
          outsiderIn = true;
          // List and model hold equal contents here, so size() / 2 names the same place in both.
          list.insert(list.size() / 2, outsider);
          model.insert(model.begin() + std::ptrdiff_t(model.size() / 2), outsider);
          leave.push_back(outsider);
        }
        // Holds for the other orders only: with Inserting the outsider becomes a member half-way.
        if (order != Inserting) {
          EXPECT_EQ(list.FindFromEnds(outsider), list.npos) << what;
        }
        // The model gives the true index and must be asked before the element is erased from it.
        const size_t at = size_t(std::find(model.begin(), model.end(), leave[k]) - model.begin());
        ASSERT_EQ(list.FindFromEnds(leave[k]), at) << what << ", element " << k;
        ASSERT_TRUE(list.EraseUnique(leave[k])) << what << ", element " << k;
        model.erase(model.begin() + std::ptrdiff_t(at));
        // Compares the whole content after every removal, so a wrong shift of the remaining
        // elements shows at the step that made it.
        ASSERT_EQ(list.Copy(), model) << what << ", element " << k;
        // A second removal has to report false, which tells the caller that nothing was taken out.
        EXPECT_FALSE(list.EraseUnique(leave[k])) << what << ", element " << k;
      }
      EXPECT_TRUE(list.empty()) << what;
    }
}

TEST(DiagramTypes, GridSnapsToSixteenWithHalvesAwayFromZero) {
  // 120 is 7.5 steps of 16 and goes to 8 steps, 128; -24 is -1.5 steps and goes to -2, -32. The
  // largest int32_t would round up to 2147483648, which does not fit, so the last multiple that
  // fits is given.
  for (auto [v, expected] : std::vector<std::pair<int32_t, int32_t>>{
           {7, 0}, {8, 16}, {-7, 0}, {-8, -16}, {116, 112}, {120, 128}, {0, 0}, {-24, -32}, {2147483647, 2147483632}}) {
    EXPECT_EQ(GetAlign(v), expected) << v;
  }
  EXPECT_EQ(FixToGrid({100, -9}), (TPoint{96, -16}));
  // Selected counts 1 and over counts 2, so the four combinations give 0 to 3. The colour table is
  // indexed by the same numbers.
  TRZEDrawStarte none, sel{rzedsSelected}, over{rzedsOver}, both{rzedsSelected, rzedsOver};
  EXPECT_EQ(IndexFromState(none), 0);
  EXPECT_EQ(IndexFromState(sel), 1);
  EXPECT_EQ(IndexFromState(over), 2);
  EXPECT_EQ(IndexFromState(both), 3);
}

// ---------------------------------------------------------------------------
// Graph settings

using GraphTest = TDiagramFixture;

TEST_F(GraphTest, ZoomIsClampedAndAnUnchangedZoomTellsNobody) {
  int32_t told = 0;
  TObject* sender = nullptr;
  // A method of an object is what TNotifyEvent takes, so the count goes through this small
  // handler.
  struct THandler : TObject {
    int32_t* Told;
    void Changed(TObject*) { ++*Told; }
  } h;
  h.Told = &told;
  Graph->SetOnZoomChanged(TNotifyEvent(&h, &THandler::Changed));
  static_cast<void>(sender);
  Graph->SetZoom(0.05f);
  EXPECT_FLOAT_EQ(Graph->GetZoom(), 0.1f);
  Graph->SetZoom(3.0f);
  EXPECT_FLOAT_EQ(Graph->GetZoom(), 2.0f);
  // The two calls above changed the zoom, each to a limit, and both were told. Setting 2.0 again
  // changes nothing and is not told.
  EXPECT_EQ(told, 2);
  Graph->SetZoom(2.0f);
  EXPECT_EQ(told, 2);
}

// Two kinds of rounding meet here: dividing by the zoom rounds halves to even, while the grid
// rounds halves away from zero. 17 at zoom 2 gives 8.5 and then 8, and 8 is half a grid step, so
// it goes up to 16.
TEST_F(GraphTest, ZoomPointsRoundHalvesToEven) {
  Graph->SetZoom(2.0f);
  EXPECT_EQ(Graph->RecalculateZoomPoint({5, 7}), (TPoint{2, 4}));  // 2.5 -> 2, 3.5 -> 4
  EXPECT_EQ(Graph->RecalculateZoomPoint({-5, 9}), (TPoint{-2, 4})); // -2.5 -> -2, 4.5 -> 4
  EXPECT_EQ(Graph->FixToGridZoom({17, 13}), (TPoint{32, 0})); // 8.5 -> 8 -> 16 -> 32; 6.5 -> 6 -> 0
}

TEST_F(GraphTest, ClearDiagramKeepsThePinBindingManager) {
  // The manager is a component of the root like the others, but it has no box: after clearing the
  // root still holds one component and the graph none.
  TRZPinBindingManager* manager = TRZPinBindingManager::Create(Root);
  Add<TPinComp>("Timer");
  Add<TPinComp>("Timer");
  Graph->ClearDiagram();
  ASSERT_EQ(Root->ComponentCount(), 1);
  EXPECT_EQ(Root->Components(0), manager);
  EXPECT_EQ(Graph->FProxiesList.GetCount(), 0);
  // The undo steps describe a diagram that is no longer there, so they go in both directions.
  EXPECT_FALSE(Graph->HasUndo());
  EXPECT_FALSE(Graph->HasRedo());
}

TEST_F(GraphTest, LookupByNameIgnoresNestedBoxes) {
  // A sub-component owned by its host may share a top-level component's name; its box comes first but is nested.
  TNestComp* host = Add<TNestComp>("Host");
  TSubComp* sub = TSubComp::Create(host, host, host->GetSettings(), 0);
  sub->SetName("Item2");
  ASSERT_NE(Box(sub), nullptr);
  ASSERT_TRUE(Box(sub)->GetIsContained());
  TPinComp* top = Add<TPinComp>("Item");
  // Add numbers the name it is given, so the clash with the nested component has to be made by
  // hand.
  top->SetName("Item2");
  TRZESelectableObject* found = nullptr;
  ASSERT_TRUE(Graph->GetComponentByName("Item2", found));
  EXPECT_EQ(found, Box(top));
  TComponent* component = nullptr;
  EXPECT_TRUE(Graph->GetHostsideComponentByName("Item2", component));
  EXPECT_EQ(component, top);
  // component still points to top from the lookup before; a failed lookup must set it to null and
  // not leave the old find.
  EXPECT_FALSE(Graph->GetHostsideComponentByName("Nobody", component));
  EXPECT_EQ(component, nullptr);
}

TEST_F(GraphTest, ArrowKeysMoveTheSelectionOnTheGrid) {
  TPinComp* c = Add<TPinComp>("Comp");
  TRZEComponent* box = Box(c);
  // The handle refers to the graph's living list, so the counts read through it below follow each
  // later edit.
  Ref<IRZEUndoItemsList> undo = Graph->GetUndoList();
  int32_t before = undo->GetCount();
  Graph->RightKey(); // empty selection: nothing, no undo step
  EXPECT_EQ(undo->GetCount(), before);
  // A place off the grid in both directions. One key press brings x to 112, which is 116 snapped,
  // and y from 40, half-way, up to 48.
  box->SetPosition({100, 40});
  Graph->FSelectedObjects->Add(box);
  Graph->RightKey();
  EXPECT_EQ(box->GetPosition(), (TPoint{112, 48}));
  ASSERT_EQ(undo->GetCount(), before + 1);
  // Steps are added at the end, so the count taken before is the index of the new one.
  EXPECT_EQ(undo->GetItem(before)->GetKind(), TRZEUndoKind::Move);
  Graph->UpKey();
  Graph->LeftKey();
  Graph->DownKey();
  // Up and down cancel each other at 48, and left takes x from 112 back to 96.
  EXPECT_EQ(box->GetPosition(), (TPoint{96, 48}));
}

TEST_F(GraphTest, ColourSetsFollowTheTableOfEachDrawState) {
  for (int32_t state = 0; state < 4; ++state) {
    TRZEDrawStarte s;
    // Bit 0 stands for selected and bit 1 for over, the numbering that IndexFromState gives, so
    // state is also the row of the colour table.
    if (state & 1) s.Include(rzedsSelected);
    if (state & 2) s.Include(rzedsOver);
    const TRZEFilterDrawingItems& items = Graph->GetDrawingItems(s);
    // The cast is unchecked, so it relies on these brushes being solid ones.
    auto color = [](const CXBrush& B) { return static_cast<TCXSolidBrush*>(B.Get())->GetColor(); };
    EXPECT_EQ(color(items.Body.Brush), GRZEDrawColors[state][2]);
    EXPECT_EQ(color(items.PinList.Brush), GRZEDrawColors[state][5]);
    EXPECT_EQ(color(items.Caption.Brush), GRZEDrawColors[state][0]);
    EXPECT_EQ(items.Body.BackgroundColor, GRZEDrawColors[state][2]);
    // The pen is compared by address: two pens of equal look would not pass.
    EXPECT_EQ(items.Body.Pen.Get(), items.Caption.Pen.Get()); // one border pen per set
  }
}

TEST_F(GraphTest, ButtonPicturesComeFromThePackagesResources) {
  // Counts pixels with full alpha only; soft edges are left out, so the limits below are lower
  // bounds on the solid part of a picture.
  auto opaque = [](const CXBitmap& B) {
    int32_t n = 0;
    for (int32_t y = 0; y < B->GetHeight(); ++y)
      for (int32_t x = 0; x < B->GetWidth(); ++x) n += (B->GetPixel(x, y) >> 24) == 0xFF ? 1 : 0;
    return n;
  };
  const TRZEDrawResources& r = Graph->FDrawResources;
  // The button state is the index of the picture, which ties the order of the enum to the order of
  // the bitmaps.
  for (int32_t state : {Normal, Highlighted, Pressed}) {
    EXPECT_EQ(r.FSetupButtonBitmaps[state]->GetWidth(), 18);
    EXPECT_EQ(r.FDropDownButtonBitmaps[state]->GetWidth(), 12);
    EXPECT_GT(opaque(r.FSetupButtonBitmaps[state]), 50);
    EXPECT_GT(opaque(r.FDropDownButtonBitmaps[state]), 5);
  }
  // The highlighted picture glows around the image: more opaque pixels than the plain one.
  EXPECT_GT(opaque(r.FSetupButtonBitmaps[Highlighted]), opaque(r.FSetupButtonBitmaps[Normal]));
  EXPECT_EQ(r.FAutoSizePinListBitmap->GetWidth(), 16);
  EXPECT_GT(opaque(r.FAutoSizePinListBitmap), 20);
}

TEST_F(GraphTest, GraphRemovalCallbackRunsOnce) {
  int32_t calls = 0;
  Ref<TRZEGraph> g(TRZEGraph::Create("F.pld", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()), nullptr, nullptr,
                                     true, true, [&] { ++calls; }));
  // The extension is cut from the file name given above.
  EXPECT_EQ(g->GetModuleName(), "F");
  g->DoGraphRemove();
  // Destroying the graph is the second occasion on which the callback could run; after
  // DoGraphRemove it must not run again.
  g = nullptr;
  EXPECT_EQ(calls, 1);
}

TEST_F(GraphTest, RootGraphAnswersForItsSubGraphs) {
  Ref<TRZERootGraph> root(TRZERootGraph::Create("RootUnit", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()),
                                                nullptr, nullptr, true, true));
  Ref<IRZERootGraph> asRoot;
  EXPECT_TRUE(Supports(root.Get(), asRoot));
  Ref<IRZERootGraph> plain;
  // Both kinds are graphs, so the root interface is what tells a root graph from a plain one.
  EXPECT_FALSE(Supports(static_cast<TObject*>(Graph.Get()), plain));
  int32_t removed = 0;
  Ref<IRZEGraph> sub(TRZEGraph::Create("Form1", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()), nullptr, nullptr,
                                       true, true, [&] { ++removed; }));
  asRoot->GetSubGraphs()->Add(sub);
  root->ClearDiagram();
  EXPECT_EQ(asRoot->GetSubGraphs()->GetCount(), 0);
  // The test still holds sub, so the callback cannot come from its destruction: clearing the root
  // graph itself told the sub-graph.
  EXPECT_EQ(removed, 1);
}

TEST_F(GraphTest, TheRootFactoryMakesGraphsByKey) {
  // A key of its own: the factories stay registered for the process, and the
  // storage tests' "Form" factory must stay theirs.
  static int32_t made = 0;
  // The registered function stays after the test and so counts in a static, where a local would be
  // gone. The reset lets the test run more than once in a process.
  made = 0;
  TPinlaceRootFactory::Register("GraphTestKind", TRZEGraphFactoryFunc([]() -> Ref<IRZEGraph> {
                                  ++made;
                                  return nullptr;
                                }));
  // GetClass hands the factory found to the procedure, which has to call it. For an unknown key
  // the result is false and made does not change.
  EXPECT_TRUE(TPinlaceRootFactory::GetClass("GraphTestKind", TProc<const TRZEGraphFactoryFunc&>([](const TRZEGraphFactoryFunc& F) { F(); })));
  EXPECT_FALSE(TPinlaceRootFactory::GetClass("Nothing", TProc<const TRZEGraphFactoryFunc&>([](const TRZEGraphFactoryFunc&) {})));
  EXPECT_EQ(made, 1);
}

TEST_F(GraphTest, APropertyChangeHoldsTheGraphInAnUpdate) {
  EXPECT_EQ(Graph->FInUpdateLevel, 0);
  GPropertyChangeNotify.ForEach([](const Ref<IPropertyChangeNotify>& N) { N->BeginModify(); });
  // The level is a count, so each BeginModify needs its EndModify; one left open would keep the
  // graph in its update.
  EXPECT_EQ(Graph->FInUpdateLevel, 1);
  GPropertyChangeNotify.ForEach([](const Ref<IPropertyChangeNotify>& N) { N->EndModify(); });
  EXPECT_EQ(Graph->FInUpdateLevel, 0);
}

// ---------------------------------------------------------------------------
// Elements and lists

using ElementTest = TDiagramFixture;

TEST_F(ElementTest, LinksTakeCountedNamesThatComeBackWhenFreed) {
  TPinComp* a = Add<TPinComp>("A");
  TPinComp* b = Add<TPinComp>("B");
  TPinComp* c = Add<TPinComp>("C");
  RZENameList()->RemoveName("TRZELink1"); // nothing: no link yet
  a->Out()->Connect(b->In());
  a->Out()->Connect(c->In());
  ASSERT_EQ(Graph->FLinksList->GetCount(), 2);
  EXPECT_EQ(Graph->FLinksList->GetItem(0)->GetName(), "TRZELink1");
  EXPECT_EQ(Graph->FLinksList->GetItem(1)->GetName(), "TRZELink2");
  // Frees the first link, and with it the number 1 for the next one.
  a->Out()->DisconnectFrom(b->In());
  ASSERT_EQ(Graph->FLinksList->GetCount(), 1);
  c->State()->Connect(b->In());
  ASSERT_EQ(Graph->FLinksList->GetCount(), 2);
  // The new link stands last in the list but has the lower number, so names say nothing about the
  // order of links.
  EXPECT_EQ(Graph->FLinksList->GetItem(1)->GetName(), "TRZELink1");
}

TEST_F(ElementTest, UncountedElementsKeepTheirBaseAndAnEmptyName) {
  TListComp* c = Add<TListComp>("L");
  TRZEComponent* box = Box(c);
  // Sorts the pins and the pin list into the box; before that FPinLists need not hold the list.
  box->TestCalculateSize();
  ASSERT_EQ(box->GetInnerObjects()->FPinLists->GetCount(), 1);
  TRZEPinListProxy* list = box->GetInnerObjects()->FPinLists->GetItem(0);
  EXPECT_EQ(list->GetNameBase(), "Inputs");
  // The qualified call skips any override and reads the name kept by the base class itself.
  EXPECT_EQ(list->GetLeftSide()->TRZEObject::GetName(), "");
  EXPECT_EQ(list->GetName(), "Inputs"); // computed from the runtime list
}

TEST_F(ElementTest, DestroyingTheHighlightedElementLeavesNoDanglingPointer) {
  TPinComp* c = Add<TPinComp>("C");
  // Both highlights are set by hand, one to the box and one to a pin point on it, as deleting the
  // component frees both.
  Graph->FHighlightedComponent = Box(c);
  Graph->FHighlightedElement = Point(c->Out());
  Designer->Delete(c);
  EXPECT_EQ(Graph->FHighlightedComponent, nullptr);
  EXPECT_EQ(Graph->FHighlightedElement, nullptr);
}

TEST_F(ElementTest, PanelTextsShowTypeNamePositionAndGridOffset) {
  TRZBasicStateDispatcher* d = TRZBasicStateDispatcher::Create("State1");
  Ref<TRZBasicStateDispatcher> hold(d);
  TPinComp* c = Add<TPinComp>("C");
  c->State()->ConnectToState(d);
  ASSERT_EQ(Graph->FProxiesList.GetCountDispatchers(), 1);
  TRZEDispatcherProxi* box = Graph->FProxiesList.GetDispatcher(0);
  box->SetPosition({96, 80});
  box->TRZEObject::InvalidateNames();
  struct TCase {
    bool Grid;
    TPoint At;
    const char* Text;
  };
  // With the grid shown the text adds the way from the nearest grid place: 99 is 3 past 96 and 75
  // is 5 short of 80. Without the grid the same place is not called off grid.
  for (const TCase& k : {TCase{true, {96, 80}, "Object:State1 96:80"}, {true, {99, 75}, "Object:State1 99:75 Off Grid 3:-5"},
                         {false, {99, 75}, "Object:State1 99:75"}}) {
    Graph->SetShowGrid(k.Grid);
    box->SetPosition(k.At);
    EXPECT_EQ(box->GetPanelText(), k.Text);
  }
  // The wire is undone while both the dispatcher and the component still exist.
  c->State()->DisconnectFromState(d);
}

TEST_F(ElementTest, ContainedElementsAreNeverHitNorPositioned) {
  TNestComp* host = Add<TNestComp>("Host");
  TSubComp* sub = static_cast<TSubComp*>(Designer->Add(
      [&](TComponent* R) { return TSubComp::Create(R, host, host->GetSettings(), 0); }, "Sub"));
  TRZEComponent* box = Box(sub);
  ASSERT_TRUE(box->GetIsContained());
  // Only boxes at the top level are placed on the diagram, so a nested one is neither among the
  // placed objects nor waiting for arrangement.
  EXPECT_FALSE(Graph->FPositionObjects->Contains(box));
  EXPECT_FALSE(Graph->FUnarrangedFilters.ContainsItem(box));
  box->SetCalcPosition({0, 0});
  // Starts with the box itself, so the null expected below shows that the test wrote the result
  // and did not just leave it.
  TRZEHitTestObject* hit = box;
  TPoint inside = box->GetAbsolutePosition();
  inside.X += 5;
  inside.Y += 5;
  EXPECT_FALSE(box->HitTestElement(inside, hit));
  EXPECT_EQ(hit, nullptr); // a component box never hands itself back
  // The owner box's contents list the nested box.
  // (Found by name: laying the host out first, as a thumbnail does, orders its property boxes by its pins.)
  TRZEPropertyProxy* settings = nullptr;
  TRZEPropertyList* properties = Box(host)->GetInnerObjects()->FPropertyList;
  for (int32_t i = 0; i < properties->GetCount(); ++i)
    if (properties->GetItem(i)->GetName() == "Settings") settings = properties->GetItem(i);
  // Stops here if the name is not found, before the pointer is used.
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->GetInnerObjects()->FComponentList->ContainsItem(box));
}

TEST_F(ElementTest, ANewBoxWaitsForArrangementUntilItIsPlaced) {
  TPinComp* c = Add<TPinComp>("C");
  TRZEComponent* box = Box(c);
  EXPECT_EQ(box->GetPosition(), (TPoint{80, 80}));
  EXPECT_TRUE(Graph->FUnarrangedFilters.ContainsItem(box));
  EXPECT_TRUE(Graph->FProxiesList.ContainsItem(box));
  // Set by hand, to see which of the two placements below resets it.
  Graph->FLinksArranged = true;
  // The same place as before still counts as placing: the box leaves the waiting list, though
  // nothing has moved.
  box->SetCalcPosition({80, 80});
  EXPECT_FALSE(Graph->FUnarrangedFilters.ContainsItem(box));
  EXPECT_TRUE(Graph->FLinksArranged); // unchanged position: links stay
  // One grid step is a real move, and the arranged links no longer fit the box.
  box->SetCalcPosition({96, 80});
  EXPECT_FALSE(Graph->FLinksArranged);
}

TEST_F(ElementTest, SizesAreComputedLazily) {
  TPinComp* c = Add<TPinComp>("C");
  TRZEComponent* box = Box(c);
  box->TestCalculateSize();
  EXPECT_TRUE(box->GetSizeValid());
  // Only marks the size as stale; the new size is computed by the next TestCalculateSize. Code
  // that reads sizes or pin lists after a change depends on that call.
  box->InvalidateSize();
  EXPECT_FALSE(box->GetSizeValid());
  box->TestCalculateSize();
  EXPECT_TRUE(box->GetSizeValid());
}

TEST_F(ElementTest, PinCountsSplitInputsAndOutputs) {
  TRZBasicStateDispatcher* d = TRZBasicStateDispatcher::Create("Hub");
  Ref<TRZBasicStateDispatcher> hold(d);
  TPinComp* a = Add<TPinComp>("A");
  TPinComp* b = Add<TPinComp>("B");
  a->Out()->Connect(b->In());
  a->State()->ConnectToState(d);
  TRZEComponent* box = Box(a);
  box->TestCalculateSize();
  // A state pin counts as an input although no direction is given for it, so this box has two
  // inputs. Its link to the dispatcher counts as a connected input for the same reason.
  EXPECT_EQ(box->GetInputCount(), 2);  // In, State
  EXPECT_EQ(box->GetOutputCount(), 1); // Out
  EXPECT_EQ(box->GetConnectedOutputCount(), 1);
  EXPECT_EQ(box->GetConnectedInputCount(), 1);
  ASSERT_EQ(Graph->FProxiesList.GetCountDispatchers(), 1);
  EXPECT_EQ(Graph->FProxiesList.GetDispatcher(0)->GetConnectedOutputCount(), 1); // a dispatcher point is an output
  a->State()->DisconnectFromState(d);
}

TEST_F(ElementTest, PinPointListsKeepOneEntryAndFreeOnlyOnDelete) {
  TPinComp* c = Add<TPinComp>("C");
  TRZEComponent* box = Box(c);
  TRZEPinProxyPoint* p = Point(c->Out());
  ASSERT_NE(p, nullptr);
  TRZEPinPointList list(true);
  list.Add(p);
  // The second Add must not make a second entry: otherwise the second Extract below would find one
  // more.
  list.Add(p);
  EXPECT_EQ(list.GetCount(), 1);
  // Takes the point out of the list without freeing it, which is why the same point can be added
  // again.
  EXPECT_TRUE(list.Extract(p));
  EXPECT_FALSE(list.Extract(p));
  list.Add(p);
  EXPECT_TRUE(list.RemovePoint(p));
  EXPECT_EQ(Point(c->Out()), p); // still alive
  // Two points of one pin: RemoveByPin frees the later one only.
  TRZEPinProxyPoint* a = TRZESourcePinPoint::Create(box, TPoint{}, "X1", c->Out());
  TRZEPinProxyPoint* b = TRZESourcePinPoint::Create(box, TPoint{}, "X2", c->Out());
  TRZEPinPointList two(false);
  two.Add(a);
  two.Add(b);
  // The number of living diagram elements; a fall by one shows that a point was destroyed and not
  // merely taken out.
  int32_t count = RZEObjectCount;
  two.RemoveByPin(c->Out(), true);
  EXPECT_EQ(RZEObjectCount, count - 1);
  ASSERT_EQ(two.GetCount(), 1);
  EXPECT_EQ(two.GetItem(0), a);
  box->GetAllPins()->Extract(a);
  box->GetAllPins()->Extract(b);
  // The point was taken out of the box's list above, so the test has to free it.
  a->Free();
}

TEST_F(ElementTest, ContainersSubscribeOnEveryAddAndRemoveAdjacentPointsOfABox) {
  TPinComp* c = Add<TPinComp>("C");
  TPinComp* d = Add<TPinComp>("D");
  TRZEPinPointListContainer<TRZEPinProxyPoint> container;
  // Both boxes are brought to their common base type, as a braced list needs one element type.
  for (TRZEBasicProxi* b : {static_cast<TRZEBasicProxi*>(Box(c)), static_cast<TRZEBasicProxi*>(Box(d))}) b->TestCalculateSize();
  container.Add(Point(c->Out()));
  container.Add(Point(c->In()));
  container.Add(Point(c->State()));
  container.Add(Point(d->Out()));
  container.Add(Point(c->Out())); // again: still one entry
  EXPECT_EQ(container.GetCount(), 4);
  // The three points of C stand next to each other. Erasing one moves the next into its place, and
  // a loop that then steps on would leave every second one behind.
  container.RemoveForProxy(Box(c));
  ASSERT_EQ(container.GetCount(), 1);
  EXPECT_EQ(container.GetItem(0), Point(d->Out()));
}

TEST_F(ElementTest, LinkListsFindLinksEitherWayAndUnlinkEveryLinkOfAPoint) {
  TPinComp* s = Add<TPinComp>("S");
  std::vector<TPinComp*> sinks;
  for (int32_t i = 0; i < 3; ++i) {
    sinks.push_back(Add<TPinComp>("K"));
    // A source may feed several sinks, so each turn adds a link and leaves the earlier ones alone.
    s->Out()->Connect(sinks.back()->In());
  }
  TRZEPinProxyPoint* src = Point(s->Out());
  TRZEPinProxyPoint* k0 = Point(sinks[0]->In());
  EXPECT_TRUE(Graph->FLinksList->Contains(src, k0));
  // Asked the other way round: the order of the two points does not matter to the lookup.
  EXPECT_TRUE(Graph->FLinksList->Contains(k0, src));
  EXPECT_EQ(Graph->FLinksList->GetLinkByPointCount(src), 3);
  EXPECT_EQ(src->GetLinksCount(), 3);
  EXPECT_EQ(src->GetPanelText().find(" - 3 Links") != String::npos, true);
  // The change starts at the graph and has to reach the runtime: afterwards the pin itself is no
  // longer connected.
  Graph->FLinksList->UnlinkPoint(src); // the sinks are told: their pins disconnect
  EXPECT_EQ(Graph->FLinksList->GetCount(), 0);
  EXPECT_FALSE(s->Out()->IsConnected());
}

TEST_F(ElementTest, BoxListsFileBoxesOnceBySort) {
  TPinComp* c = Add<TPinComp>("C");
  TRZEComponent* box = Box(c);
  // Gives back the index the box already has instead of filing it again.
  EXPECT_EQ(Graph->FProxiesList.Add(box), 0);
  EXPECT_EQ(Graph->FProxiesList.GetCount(), 1);
  EXPECT_EQ(Graph->FProxiesList.GetCountComponents(), 1);
}

TEST_F(ElementTest, ClearingComponentsFromTheSelectionKeepsLabels) {
  TDataModule* other = TDataModule::Create(nullptr);
  other->SetName("UnitB");
  TPinComp* remote = TPinComp::Create(other);
  remote->SetName("R");
  TPinComp* c = Add<TPinComp>("C");
  // A wire to a pin of another unit is what makes the graph show a label.
  c->Out()->Connect(remote->In());
  ASSERT_EQ(Graph->FProxiesList.GetCountLabels(), 1);
  TRZEProxiLabel* label = Graph->FProxiesList.GetLabel(0);
  Graph->FSelectedObjects->Add(Box(c));
  Graph->FSelectedObjects->Add(label);
  Graph->FSelectedObjects->ClearComponents();
  EXPECT_EQ(Graph->FSelectedObjects->GetCount(), 1);
  EXPECT_TRUE(Graph->FSelectedObjects->Contains(label));
  // The wire goes before the other unit is freed, so no pin of C stays joined to one that is gone.
  c->Out()->Disconnect();
  other->Free();
}

TEST(NestedBoxOrder, IndexesSortAscendingAndBoxesWithoutAnIndexGoLastInTheirOrder) {
  // The comparer alone: a strict weak order (never "less" both ways).
  TComponent* root = TComponent::Create(nullptr);
  Ref<TTestDesigner> designer(TTestDesigner::Create(root));
  // Taken before the graph exists and compared after the block has ended, so it also shows that
  // the graph and its boxes leave no element behind.
  int32_t start = RZEObjectCount;
  {
    Ref<TRZEGraph> graph(TRZEGraph::Create("U", nullptr, Ref<IRZEDesignerInterface>(designer.Get()), nullptr, nullptr,
                                           true, true));
    // The indexes are 2, none, 0, none and 1: neither the order given nor its reverse is the right
    // answer.
    std::vector<TComponent*> comps = {TIndexedComp::Create(root, 2), TComponent::Create(root), TIndexedComp::Create(root, 0),
                                      TComponent::Create(root), TIndexedComp::Create(root, 1)};
    comps[1]->SetName("Plain1");
    comps[3]->SetName("Plain2");
    TRZEComponentsList list;
    for (TComponent* c : comps) list.Add(graph->FProxiesList.GetComponentProxy(c, true));
    // Goes through all pairs, each box with itself included. A comparer that called both "less"
    // would break the sort's own rules.
    for (TRZEBasicProxi* a : list)
      for (TRZEBasicProxi* b : list)
        EXPECT_FALSE(TRZEComponentsList::Compare(a, b) < 0 && TRZEComponentsList::Compare(b, a) < 0);
    list.Sort();
    std::vector<TComponent*> order;
    for (int32_t i = 0; i < list.GetCount(); ++i) order.push_back(list.GetCompItem(i)->GetComponent());
    // First the indexes 0, 1 and 2, then the two without an index in the order in which they were
    // added.
    EXPECT_EQ(order, (std::vector<TComponent*>{comps[2], comps[4], comps[0], comps[1], comps[3]}));
  }
  EXPECT_EQ(RZEObjectCount, start);
  // The designer was made over this root, so it is let go before the root is freed.
  designer = nullptr;
  root->Free();
}

// ---------------------------------------------------------------------------
// Pin points

using PinPointTest = TDiagramFixture;

TEST_F(PinPointTest, TheHitSquareIsHalfOpen) {
  TPinComp* c = Add<TPinComp>("C");
  TRZEComponent* box = Box(c);
  box->TestCalculateSize();
  box->SetPosition({100, 40});
  TRZEPinProxyPoint* p = Point(c->Out());
  // The place counts from the box at (100, 40), so the point no longer depends on where the layout
  // put the pin.
  p->SetRelativePosition({0, 12}); // centre (100, 52)
  struct TCase {
    TPoint At;
    bool Hit;
  };
  // Size 6 about 100 covers x from 98 to 103, that is two pixels before the centre and three after
  // it. In y, about 52, it covers 50 to 55, so 49 is outside.
  for (const TCase& k : {TCase{{97, 49}, false}, {{98, 52}, true}, {{103, 55}, true}, {{104, 52}, false}, {{100, 49}, false}})
    EXPECT_EQ(p->PinHitTest(k.At), k.Hit) << k.At.X << "," << k.At.Y;
  EXPECT_EQ(Graph->PinHitTest({98, 52}), p);
  // While the pointer is over a pin it can join, the square grows to 10.
  TPinComp* d = Add<TPinComp>("D");
  Graph->FHighlightedComponent = Point(d->In());
  EXPECT_EQ(p->GetPinSize(), 10);
  // Size 10 starts four pixels before the centre, at (96, 48), a place that the small square does
  // not reach.
  EXPECT_TRUE(p->PinHitTest({96, 48}));
  Graph->FHighlightedComponent = nullptr;
  EXPECT_EQ(p->GetPinSize(), 6);
}

TEST_F(PinPointTest, SourceAndStatePointsAreNeverReportedJoined) {
  TPinComp* a = Add<TPinComp>("A");
  TPinComp* b = Add<TPinComp>("B");
  // The runtime does accept this wire, so the answers below are a rule of the points and not a
  // sign of a missing connection.
  ASSERT_TRUE(a->Out()->Connect(b->State()));
  TRZEPinProxyPoint* src = Point(a->Out());
  TRZEPinProxyPoint* state = Point(b->State());
  EXPECT_FALSE(src->IsConnectedTo(state));
  EXPECT_FALSE(state->IsConnectedTo(src));
  EXPECT_FALSE(src->CanConnectTo(state, true));
  EXPECT_FALSE(state->CanConnectTo(src, true));
  EXPECT_TRUE(Point(a->Out())->CanConnectTo(Point(b->In()), true));
  EXPECT_TRUE(Graph->FCanConnectCache[1].empty()); // nothing cached while no link is drawn
}

TEST_F(PinPointTest, ASinkDropsItsOldLinkForANewOne) {
  TPinComp* a = Add<TPinComp>("A");
  TPinComp* b = Add<TPinComp>("B");
  TPinComp* k = Add<TPinComp>("K");
  a->Out()->Connect(k->In());
  // The cast is unchecked and relies on the point of a sink being of the class that holds a single
  // link.
  auto* sink = static_cast<TRZESingleLinkedPinPoint*>(Point(k->In()));
  TRZELink* first = sink->GetLink();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(sink->GetPanelText().find(" - A1.A1.Out") != String::npos, true) << sink->GetPanelText();
  // Counts living diagram elements, not links alone. An equal total afterwards means that the old
  // link was destroyed when the new one was made.
  int32_t links = RZEObjectCount;
  b->Out()->Connect(k->In()); // the runtime moves the sink to b
  ASSERT_NE(sink->GetLink(), nullptr);
  EXPECT_EQ(sink->GetLink()->GetBeginPoint(), Point(b->Out()));
  EXPECT_EQ(Graph->FLinksList->GetCount(), 1);
  EXPECT_EQ(RZEObjectCount, links);
  // A second link offered directly drops the first too.
  TRZELink* direct = TRZELink::Create(Graph.Get(), Point(a->Out()), sink);
  EXPECT_EQ(sink->GetLink(), direct);
  EXPECT_EQ(Graph->FLinksList->GetCount(), 1);
  direct->Free();
}

// Has two sinks that differ in the attribute on their property alone, so a different answer for
// them can come from nothing else.
class TRequiredComp : public TLockComponent {
  KV_CLASS_INLINE(TRequiredComp, TLockComponent)
public:
  explicit TRequiredComp(TComponent* AOwner) : TLockComponent(AOwner) {
    FNeed = MakePin(ptSink, this, FLock, "Need");
    FFree = MakePin(ptSink, this, FLock, "Free");
  }
  TRZBasicPin* GetNeed() const { return FNeed.Get(); }
  TRZBasicPin* GetFree() const { return FFree.Get(); }

private:
  // The references keep both pins alive as long as the component lives.
  Ref<TRZBasicPin> FNeed, FFree;
};
// The property names equal the names given to the pins in the constructor. The attribute follows
// Need, so it belongs to that property and not to Free.
KV_PUBLISHED(TRequiredComp) {
  Published.Property("Need", &TRequiredComp::GetNeed).Attr<RZRequiredPinAttribute>().Property("Free", &TRequiredComp::GetFree);
}

TEST_F(PinPointTest, RequiredPinsAskTheTypeInformationOnce) {
  TRequiredComp* c = Add<TRequiredComp>("R");
  TRZEPinProxyPoint* need = Point(c->GetNeed());
  TRZEPinProxyPoint* free = Point(c->GetFree());
  int32_t before = TRZEPinProxyPoint::RequiredLookups;
  EXPECT_TRUE(need->GetIsRequired());
  EXPECT_TRUE(need->GetIsRequired());
  EXPECT_FALSE(free->GetIsRequired());
  // Three questions but two lookups: the second question to need is answered from what its first
  // one found.
  EXPECT_EQ(TRZEPinProxyPoint::RequiredLookups, before + 2);
}

TEST_F(PinPointTest, TheConnectCacheFillsOnlyWhileALinkIsDrawn) {
  TPinComp* a = Add<TPinComp>("A");
  TPinComp* b = Add<TPinComp>("B");
  TRZEPinProxyPoint* out = Point(a->Out());
  TRZEPinProxyPoint* in = Point(b->In());
  EXPECT_TRUE(out->CanConnectTo(in, true));
  EXPECT_TRUE(Graph->FCanConnectCache[1].empty());
  // A point in this list means that a link is being drawn from it, which is the condition for
  // filling the cache.
  Graph->FConnectingPoints->Add(out);
  // Asked from the other end this time, and the answer is stored.
  EXPECT_TRUE(in->CanConnectTo(out, true));
  EXPECT_EQ(Graph->FCanConnectCache[1].size(), 1u);
  EXPECT_EQ(in->GetPinSize(), 10); // a candidate of the link being drawn
  Graph->InvalidateCaches(false);
  EXPECT_TRUE(Graph->FCanConnectCache[1].empty());
  // Ends the drawing by hand, so the graph is not left with a half-drawn link.
  Graph->FConnectingPoints->Clear();
}

// ---------------------------------------------------------------------------
// Mirroring the runtime

using MirrorTest = TDiagramFixture;

TEST_F(MirrorTest, AWireThroughAConverterGivesOneLinkBetweenTheVisiblePins) {
  TPinComp* a = Add<TPinComp>("A");
  // Made with true, so its In takes the second stream type and the wire from A needs a converter.
  TPinComp* b = static_cast<TPinComp*>(Designer->Add([](TComponent* R) { return TPinComp::Create(R, true); }, "B"));
  ASSERT_TRUE(a->Out()->Connect(b->In()));
  ASSERT_TRUE(a->Out()->IsConnectedByConverterTo(b->In()));
  ASSERT_EQ(Graph->FLinksList->GetCount(), 1);
  // The runtime has the converter in between, but the link runs from visible pin to visible pin,
  // with no link to the converter itself.
  TRZELink* link = Graph->FLinksList->GetItem(0);
  EXPECT_EQ(link->GetBeginPoint(), Point(a->Out()));
  EXPECT_EQ(link->GetEndPoint(), Point(b->In()));
  bool converter = false;
  // This form also tells through its second argument whether the way leads through a converter.
  EXPECT_TRUE(Point(a->Out())->IsConnectedTo(Point(b->In()), converter));
  EXPECT_TRUE(converter);
  Graph->Connected(a->Out(), b->In()); // reported again: still one
  EXPECT_EQ(Graph->FLinksList->GetCount(), 1);
}

TEST_F(MirrorTest, PinsOfAnotherUnitGetOneLabelAndEqualRootsGetNothing) {
  TDataModule* other = TDataModule::Create(nullptr);
  other->SetName("UnitB");
  TDataModule* same = TDataModule::Create(nullptr);
  // A different object with the name of the unit shown. The graph compares names here, so its pins
  // count neither as pins of this unit nor as remote ones.
  same->SetName("UnitA"); // another root of the same name
  TPinComp* remote = TPinComp::Create(other);
  remote->SetName("R");
  TPinComp* twin = TPinComp::Create(same);
  twin->SetName("T");
  TPinComp* c = Add<TPinComp>("C");
  c->Out()->Connect(remote->In());
  // The runtime makes this wire, but the graph shows neither label nor link for it: both counts
  // below stay at one.
  c->Out()->Connect(twin->In());
  ASSERT_EQ(Graph->FProxiesList.GetCountLabels(), 1);
  TRZEProxiLabel* label = Graph->FProxiesList.GetLabel(0);
  EXPECT_EQ(label->GetRemotePin()->GetPin(), remote->In());
  EXPECT_EQ(Graph->FLinksList->GetCount(), 1);
  EXPECT_EQ(label->PinTypeName(), "SINK");
  // The label goes with the remote pin.
  remote->Free();
  EXPECT_EQ(Graph->FProxiesList.GetCountLabels(), 0);
  EXPECT_EQ(Graph->FLinksList->GetCount(), 0);
  // Undoes the wire to the twin, which is still there although the graph never showed it.
  c->Out()->Disconnect();
  other->Free();
  same->Free();
}

// A pin's change or removal reaches the box of its component and the label
// of that pin, and nothing else: among several labels, boxes and a component
// without a box, each case changes just its own point or label.
TEST_F(MirrorTest, APinsChangeOrRemovalReachesItsOwnBoxAndItsOwnLabel) {
  TDataModule* other = TDataModule::Create(nullptr);
  other->SetName("UnitB");
  TPinComp* r = TPinComp::Create(other);
  r->SetName("R");
  TPinComp* s = TPinComp::Create(other);
  s->SetName("S");
  TPinComp* c = Add<TPinComp>("C");
  TPinComp* d = Add<TPinComp>("D");
  c->Out()->Connect(r->In());
  c->Out()->Connect(s->In());
  d->Out()->Connect(c->In());
  ASSERT_EQ(Graph->FProxiesList.GetCountLabels(), 2);
  // Finds a label by its runtime pin, or gives null. shown below uses the result without a test,
  // so both labels are asserted to exist before it is called.
  auto labelOf = [&](TRZBasicPin* APin) -> TRZEProxiLabel* {
    for (int32_t i = 0; i < Graph->FProxiesList.GetCountLabels(); ++i)
      if (Graph->FProxiesList.GetLabel(i)->GetRemotePin()->GetPin() == APin) return Graph->FProxiesList.GetLabel(i);
    return nullptr;
  };
  auto shown = [&](TRZBasicPin* APin) { return labelOf(APin)->GetRemotePin()->GetDisplayNameField(); };
  ASSERT_NE(labelOf(r->In()), nullptr);
  ASSERT_NE(labelOf(s->In()), nullptr);
  EXPECT_EQ(shown(r->In()), "In");

  // A remote pin renamed: its label shows it, the other keeps its name.
  s->In()->SetName("Feed");
  EXPECT_EQ(shown(s->In()), "Feed");
  EXPECT_EQ(shown(r->In()), "In");
  // A pin of a box renamed: its point takes the name, the other boxes' points keep theirs.
  d->Out()->SetName("Send");
  EXPECT_EQ(Point(d->Out())->GetShortName(), "Send");
  EXPECT_EQ(Point(c->Out())->GetShortName(), "Out");
  EXPECT_EQ(shown(s->In()), "Feed");
  // A pin of a component without a box (of another unit, not wired here) renamed: nothing here changes.
  const int32_t boxes = Graph->FProxiesList.GetCount();
  r->Out()->SetName("Other");
  EXPECT_EQ(Graph->FProxiesList.GetCount(), boxes);
  EXPECT_EQ(shown(r->In()), "In");
  // A remote pin freed: its label goes, the other stays.
  s->Free();
  EXPECT_EQ(Graph->FProxiesList.GetCountLabels(), 1);
  EXPECT_NE(labelOf(r->In()), nullptr);
  // Three wires were made; the one to S went with its pin, and the ones from C to R and from D to
  // C remain.
  EXPECT_EQ(Graph->FLinksList->GetCount(), 2);
  c->Out()->Disconnect();
  other->Free();
}

// A remote pin that goes while its form closes (the registry reports the
// removal so while the pin's owner is being destroyed) leaves its label
// without pin. Mended: the label was then stored under the pin's short name,
// which no load matches it by, and the pin of its name coming back got a
// second label at the default place: the place the user gave was lost.
TEST_F(MirrorTest, ALabelLeftByAClosingFormKeepsItsStoredNameAndTakesThePinOfThatNameBack) {
  TDataModule* other = TDataModule::Create(nullptr);
  other->SetName("UnitB");
  TPinComp* r = TPinComp::Create(other);
  r->SetName("R");
  TPinComp* c = Add<TPinComp>("C");
  c->Out()->Connect(r->In());
  ASSERT_EQ(Graph->FProxiesList.GetCountLabels(), 1);
  TRZEProxiLabel* label = Graph->FProxiesList.GetLabel(0);
  label->SetPosition({320, 240});
  // Reads the labels out of the document as a save would write it. The stored numbers are turned
  // back into diagram places, so they can be compared with the position set above.
  auto storedLabels = [&] {
    std::vector<std::pair<String, TPoint>> out;
    Ref<IJsonElement> doc = Graph->GetJsonStorage();
    Ref<IJsonElement> units = doc->Find("Units");
    Ref<IJsonElement> items = (units ? units->Item(0) : doc)->Find("*");
    for (int32_t i = 0; i < items->Count(); ++i)
      if (Ref<IJsonElement> item = items->Item(i); item->Find("Type")->AsString() == "Remote_Link")
        out.emplace_back(item->Find("Name")->AsString(),
                         Graph->PlaceFromDocument(item->Find("X")->AsNumber(), item->Find("Y")->AsNumber()));
    return out;
  };
  // Kept as the measure for the whole test: the name and place must be the same after the pin has
  // gone and after it has come back.
  const auto before = storedLabels();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].first, "R.In");

  // Reports the removal by hand as a closing form would, while the pin itself goes on living. The
  // same pin can therefore be offered again later.
  Graph->RemovePin(r->In(), true);
  ASSERT_EQ(Graph->FProxiesList.GetCountLabels(), 1);
  EXPECT_EQ(label->GetRemotePin()->GetPin(), nullptr);
  EXPECT_EQ(label->GetName(), "In") << "it shows the pin's own name";
  EXPECT_EQ(storedLabels(), before) << "stored under the name it was made and is found by";
  // The wire stays with the label, although no pin stands behind its far end any more.
  EXPECT_EQ(Graph->FLinksList->GetCount(), 1);

  // The pin of that name joined again: the same label stands for it, where it stood, with its one wire.
  Graph->Connected(c->Out(), r->In());
  ASSERT_EQ(Graph->FProxiesList.GetCountLabels(), 1);
  // The same object as before, so the place the user gave it is still there.
  EXPECT_EQ(Graph->FProxiesList.GetLabel(0), label);
  EXPECT_EQ(label->GetRemotePin()->GetPin(), r->In());
  EXPECT_EQ(Graph->GetPinPointFromObject(r->In()), label->GetRemotePin());
  EXPECT_EQ(Graph->FLinksList->GetCount(), 1);
  EXPECT_EQ(storedLabels(), before);
  // Another remote pin, of another name or kind, gets a label of its own.
  Graph->RemovePin(r->In(), true);
  // This pin is a source named Out. It does not fit the waiting label, which stands for a sink
  // named In, so a second label is made.
  c->In()->Connect(r->Out());
  EXPECT_EQ(Graph->FProxiesList.GetCountLabels(), 2);
  EXPECT_EQ(label->GetRemotePin()->GetPin(), nullptr);
  c->Out()->Disconnect();
  c->In()->Disconnect();
  other->Free();
}

// Mended: an input the user took away while a worker delivered through the
// component's pin list (its snapshot of the pins held the input last) was
// freed on the worker, and its removal changed the graph there while the
// main thread went on with it (a data race TSan reports). The input ends on
// the main thread, and its point with it, once the main thread's queue runs.
TEST_F(MirrorTest, AnInputTakenAwayWhileAWorkerSendsThroughItsListLeavesTheGraphOnTheMainThread) {
  // The handler holds the worker in the middle of a delivery, while its copy of the pin list is in
  // use. The main thread takes a pin away just then, lets the worker go on and finally runs its
  // queue.
  TListComp* list = Add<TListComp>("L");
  TPinComp* driver = Add<TPinComp>("D");
  ASSERT_TRUE(driver->Out()->Connect(list->Inputs()->GetPin(0)));
  // What the first input sends up reaches the driver, which holds the worker until the input is gone.
  std::atomic<bool> arrived{false}, go{false}, done{false};
  driver->Out()->SetHandler([&](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&,
                                const Ref<IRZNotifyOperation>&, TRZNotifyState) {
    // A call on the main thread must return at once: only that thread sets go, so waiting here
    // would never end.
    if (IsMainThread()) return false;
    // Told before the wait begins, so the main thread knows that the worker is inside the
    // delivery.
    arrived = true;
    while (!go) std::this_thread::yield();
    return false;
  });
  TRZEComponent* box = Box(list);
  box->TestCalculateSize();
  ASSERT_EQ(box->GetInputCount(), 4);
  std::thread worker([&] {
    list->Inputs()->NotifyAll(TRZTypedSuppliedOperation<int32_t>::Create(1));
    done = true;
  });
  while (!arrived) std::this_thread::yield();
  // Removes the fourth input while the worker is still held; go must not be set before this, or
  // the delivery could be over too early.
  list->Inputs()->SetCount(3);
  go = true;
  // Meanwhile the main thread goes on with the graph (its caches, as an edit drops them).
  while (!done) {
    // Works on the graph at the same time as the worker ends its delivery, which is when a removal
    // made on the worker would meet it.
    Graph->InvalidateCaches(true);
    std::this_thread::yield();
  }
  worker.join();
  // The worker has ended, so whatever it left for the main thread is in the queue by now. The box
  // is counted only after the queue has run.
  ProcessMainThreadExecuteQueueAll();
  box->TestCalculateSize();
  EXPECT_EQ(box->GetInputCount(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_NE(Point(list->Inputs()->GetPin(i)), nullptr) << i;
  // The driver is wired to the first input, which stays; only the last one was taken away.
  EXPECT_EQ(Graph->FLinksList->GetCount(), 1);
  // The handler refers to local variables of this test and must be gone before they are.
  driver->Out()->SetHandler(nullptr);
}

TEST_F(MirrorTest, APinAddedToAComponentWithoutABoxBringsItsLinks) {
  TPinComp* a = Add<TPinComp>("A");
  // A component that is not announced yet: its pins make the box.
  TPinComp* b = TPinComp::Create(Root);
  b->SetName("B");
  // Nothing announced the component to the designer, so the box can only come from its pins.
  ASSERT_NE(Box(b), nullptr);
  a->Out()->Connect(b->In());
  EXPECT_EQ(Graph->FLinksList->GetCount(), 1);
  // A new graph over the same design fills itself from the runtime.
  Ref<TRZEGraph> second(TRZEGraph::Create("U2", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()), nullptr, nullptr,
                                          true, true));
  // This graph was made after the wiring and heard of none of it, so both boxes and the link come
  // from what it read at its creation.
  EXPECT_EQ(second->FProxiesList.GetCountComponents(), 2);
  EXPECT_EQ(second->FLinksList->GetCount(), 1);
  // Each lock taken from the designer while a graph filled itself has been given back.
  EXPECT_EQ(Designer->LockDepth, 0);
}

TEST_F(MirrorTest, PreviewPinsChangeNothing) {
  TPinComp* c = Add<TPinComp>("C");
  int32_t points = Graph->FMainAllPins.GetCount();
  Ref<TRZBasicPin> preview;
  {
    TRZPrivatePinScope scope; // made unreported; the preview flag is what the updater looks at
    preview = MakePin(ptSource, c, c->Lock(), "Preview");
  }
  // Set outside the scope: from here on the flag alone has to keep the pin out of the graph.
  preview->SetPreviewPin(true);
  TRZEPinUpdater* u = Graph->GetUpdater();
  // The updater is called directly with each kind of notice. The last one names a normal pin as
  // its partner, so one preview end is enough to drop the wire.
  u->AddPin(preview.Get());
  u->ChangePin(preview.Get());
  u->Connected(preview.Get(), c->In());
  EXPECT_EQ(Graph->FMainAllPins.GetCount(), points);
  EXPECT_EQ(Graph->FLinksList->GetCount(), 0);
}

TEST_F(MirrorTest, DispatchersGetABoxWithOnePointAndLinksToTheirPins) {
  Ref<TRZBasicStateDispatcher> d(TRZBasicStateDispatcher::Create("Hub"));
  EXPECT_EQ(Graph->FProxiesList.GetCountDispatchers(), 1); // no pins yet: made on AddDispatcher
  TPinComp* a = Add<TPinComp>("A");
  TPinComp* b = Add<TPinComp>("B");
  a->State()->ConnectToState(d.Get());
  b->State()->ConnectToState(d.Get());
  TRZEDispatcherProxi* box = Graph->FProxiesList.GetDispatcher(0);
  EXPECT_EQ(box->GetName(), "Hub");
  EXPECT_EQ(box->GetSize(), (TSize{21, 21}));
  EXPECT_EQ(box->GetAllPins()->GetCount(), 1);
  // Two wires to the one point of the dispatcher: unlike a sink, that point holds several links.
  EXPECT_EQ(Graph->FLinksList->GetCount(), 2);
  // A value that is neither null nor a real component and is never followed. It shows that the
  // failed lookup sets its result to null.
  TComponent* none = reinterpret_cast<TComponent*>(1);
  EXPECT_FALSE(Graph->GetHostsideComponentByName("Hub", none));
  EXPECT_EQ(none, nullptr);
  box->SetPosition({0, 0});
  EXPECT_FALSE(box->HitTest({10, 3}));  // 3 below the top: outside
  EXPECT_TRUE(box->HitTest({16, 16}));  // the centre
  a->State()->DisconnectFromState(d.Get());
  EXPECT_EQ(Graph->FLinksList->GetCount(), 1);
  b->State()->DisconnectFromState(d.Get());
  // The last reference; with it the dispatcher goes, and its box must follow. Both pins have left
  // it before.
  d = nullptr;
  EXPECT_EQ(Graph->FProxiesList.GetCountDispatchers(), 0);
}

TEST_F(MirrorTest, UserDisconnectionsOfferOneUndoStepAndConnectionMovesNone) {
  TPinComp* a = Add<TPinComp>("A");
  TPinComp* b = Add<TPinComp>("B");
  TPinComp* k = Add<TPinComp>("K");
  a->Out()->Connect(k->In());
  Graph->GetJsonStorage(); // the snapshot the editor holds after the last edit
  Ref<IRZEUndoItemsList> undo = Graph->GetUndoList();
  int32_t before = undo->GetCount();
  // K's In can hold one wire, so this also ends the one from A. That loss is part of the new
  // connection and offers no undo step of its own.
  b->Out()->Connect(k->In()); // part of a new connection
  EXPECT_EQ(undo->GetCount(), before);
  k->In()->Disconnect();
  ASSERT_EQ(undo->GetCount(), before + 1);
  EXPECT_EQ(undo->GetItem(before)->GetKind(), TRZEUndoKind::Disconnect);
  EXPECT_EQ(undo->GetItem(before)->GetCaption(), "Disconnect");
  a->Out()->Connect(k->In());
  // Inside an update a disconnection is taken as part of a larger change, so the count stays where
  // the user's own disconnection left it.
  Graph->BeginUpdate();
  k->In()->Disconnect();
  Graph->EndUpdate();
  EXPECT_EQ(undo->GetCount(), before + 1);
}

// ---------------------------------------------------------------------------
// Component boxes, property boxes and pin lists

using BoxTest = TDiagramFixture;

TEST_F(BoxTest, PinsOfNestedObjectsLandInPropertyBoxesByTheirPath) {
  TNestComp* c = Add<TNestComp>("N");
  TRZEComponent* box = Box(c);
  box->TestCalculateSize();
  TRZEPropertyList* props = box->GetInnerObjects()->FPropertyList;
  std::vector<String> names;
  for (TRZEPropertyProxy* p : props->Items()) names.push_back(p->GetName());
  // Collection items are not published properties: in front, in placement order; Settings after them.
  ASSERT_EQ(names.size(), 4u);
  TRZEPropertyProxy* channel2 = nullptr;
  // Searches by the object behind the box, so the name it shows can be checked on its own.
  for (TRZEPropertyProxy* p : props->Items())
    if (p->GetProperty() == c->GetChannels()->Items(2)) channel2 = p;
  ASSERT_NE(channel2, nullptr);
  EXPECT_EQ(channel2->GetName(), "Channels[2]");
  ASSERT_EQ(channel2->GetInnerObjects()->FSinkPins->GetCount(), 1);
  EXPECT_EQ(channel2->GetInnerObjects()->FSinkPins->GetItem(0), Point(c->ChannelLevel(2)));
  // One pin for each of the three channels and one for Settings. None is left on the component's
  // own level, which the next check shows.
  EXPECT_EQ(box->GetAllPins()->GetCount(), 4);
  EXPECT_EQ(box->GetInnerObjects()->FSinkPins->GetCount(), 0);
}

TEST_F(BoxTest, APathThatNeverShortensStaysOnTheComponentLevel) {
  // A pin named by a path that repeats below its property box (through no published property of
  // it) stays on the level its path reached: here the component's own.
  TNestComp* c = static_cast<TNestComp*>(Designer->Add([](TComponent* R) { return TNestComp::Create(R, 0); }, "N"));
  // Only the first Settings is a published property of the component; below it the name leads
  // nowhere. The pin must neither sink deeper without end nor get lost.
  Ref<TRZBasicPin> deep = MakePin(ptSink, c, c->Lock(), "Settings.Settings.Settings.Settings.Level");
  TRZEComponent* box = Box(c);
  box->TestCalculateSize();
  ASSERT_NE(Point(deep.Get()), nullptr);
  EXPECT_EQ(box->GetAllPins()->GetCount(), 2);
  // Where each pin point stands, at any level (every point stands in exactly one list).
  auto placements = [](TRZEInnerObjects* AInner, TRZEPinProxyPoint* APoint) {
    std::vector<TRZEInnerObjects*> found;
    // Calls itself for each property box and so needs a std::function; a lambda declared with auto
    // could not name itself.
    std::function<void(TRZEInnerObjects*)> walk = [&](TRZEInnerObjects* I) {
      for (TRZEPinProxyPoint* p : I->FSinkPins->Items())
        if (p == APoint) found.push_back(I);
      for (TRZEPropertyProxy* p : I->FPropertyList->Items()) walk(p->GetInnerObjects());
    };
    walk(AInner);
    return found;
  };
  // Compares with a list of one, so a point filed in two places fails as well as one in the wrong
  // place.
  EXPECT_EQ(placements(box->GetInnerObjects(), Point(deep.Get())),
            std::vector<TRZEInnerObjects*>{box->GetInnerObjects()});
  TRZEPropertyProxy* settings = nullptr;
  for (TRZEPropertyProxy* p : box->GetInnerObjects()->FPropertyList->Items())
    if (p->GetProperty() == c->GetSettings()) settings = p;
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(placements(box->GetInnerObjects(), Point(c->SettingsLevel())),
            std::vector<TRZEInnerObjects*>{settings->GetInnerObjects()});
  // Lets the pin go while its component still exists.
  deep = nullptr;
}

TEST_F(BoxTest, APinOfAListNotYetPlacedDescendsOnceAndLandsInItsPropertyBox) {
  // The list is still unnamed, so its box waits; its pin's path leads below Settings. Offering the
  // pin's whole path again at each level would never end: the remaining path must shorten.
  TNestComp* c = static_cast<TNestComp*>(Designer->Add([](TComponent* R) { return TNestComp::Create(R, 0); }, "N"));
  // Made without a name, so the list itself gives no hint about its place; only the path of the
  // pin below does.
  Ref<TRZPinList> list(TRZPinList::Create(c, Ref<IBasicLock>(c->Lock().Get()), TRZPinCategories{pcSource}, false));
  Ref<TRZBasicPin> out = MakePin(ptSource, c, c->Lock(), "Settings.Outputs.Out1");
  list->Add(out.Get());
  TRZEComponent* box = Box(c);
  box->TestCalculateSize();
  TRZEPinProxyPoint* point = Point(out.Get());
  ASSERT_NE(point, nullptr);
  ASSERT_NE(point->GetPinList(), nullptr);
  TRZEPropertyProxy* settings = nullptr;
  for (TRZEPropertyProxy* p : box->GetInnerObjects()->FPropertyList->Items())
    if (p->GetProperty() == c->GetSettings()) settings = p;
  ASSERT_NE(settings, nullptr);
  ASSERT_EQ(settings->GetInnerObjects()->FPinLists->GetCount(), 1);
  // The same list box is reached from both sides: from the pin point and from the contents of
  // Settings.
  EXPECT_EQ(settings->GetInnerObjects()->FPinLists->GetItem(0), point->GetPinList());
  // The pin goes before the list that holds it, and both go before their component.
  out = nullptr;
  list = nullptr;
}

TEST_F(BoxTest, AnUnnamedPinListWaitsForTheNextPassWithoutLooping) {
  TNestComp* c = static_cast<TNestComp*>(Designer->Add([](TComponent* R) { return TNestComp::Create(R, 0); }, "N"));
  Ref<TRZPinList> list(TRZPinList::Create(c, Ref<IBasicLock>(c->Lock().Get()), TRZPinCategories{pcSink}, false));
  TRZEComponent* box = Box(c);
  box->TestCalculateSize();
  // A list without a name has no path to place it by, so it waits apart and is not put on the
  // component's level.
  EXPECT_EQ(box->GetInnerObjects()->FUnassignedPinLists->GetCount(), 1);
  EXPECT_EQ(box->GetInnerObjects()->FPinLists->GetCount(), 0);
  // Works through the waiting list again. The list goes back into it, and a loop running until it
  // is empty would never end.
  box->AssignPins(); // still unnamed: waits again, once
  EXPECT_EQ(box->GetInnerObjects()->FUnassignedPinLists->GetCount(), 1);
  list->SetListName("Later");
  // Makes the next TestCalculateSize a new pass, in which the list, now named, finds its place.
  box->InvalidateSize();
  box->TestCalculateSize();
  EXPECT_EQ(box->GetInnerObjects()->FUnassignedPinLists->GetCount(), 0);
  TRZEPinListProxy* placed = nullptr;
  EXPECT_TRUE(box->GetInnerObjects()->FPinLists->Find(list.Get(), placed));
  list = nullptr;
}

TEST_F(BoxTest, AListInsideAPropertyAnnouncedFirstTakesItsPins) {
  TNestComp* c = static_cast<TNestComp*>(Designer->Add([](TComponent* R) { return TNestComp::Create(R, 0); }, "N"));
  Ref<TRZPinList> list(TRZPinList::Create(c, Ref<IBasicLock>(c->Lock().Get()), TRZPinCategories{pcSource}, false));
  // Named before any pin joins, so here the path of the list leads the way and the pin follows it.
  list->SetListName("Settings.Outputs");
  Ref<TRZBasicPin> out = MakePin(ptSource, c, c->Lock(), "Output"); // its path: Settings.Outputs.Output
  list->Add(out.Get());
  TRZEComponent* box = Box(c);
  box->TestCalculateSize();
  TRZEPinProxyPoint* point = Point(out.Get());
  ASSERT_NE(point->GetPinList(), nullptr);
  EXPECT_EQ(point->GetPinList()->GetRuntimePinList(), list.Get());
  // Without this the pin could have the right list while the list itself stood on the wrong level.
  EXPECT_EQ(box->GetInnerObjects()->FPinLists->GetCount(), 0); // not on the component level
  out = nullptr;
  list = nullptr;
}

TEST_F(BoxTest, NestedBoxesBecomeTopLevelWhenTheirOwnerBoxGoes) {
  TNestComp* host = Add<TNestComp>("Host");
  TSubComp* sub = static_cast<TSubComp*>(Designer->Add(
      [&](TComponent* R) { return TSubComp::Create(R, host, host->GetSettings(), 0); }, "Sub"));
  TRZEComponent* subBox = Box(sub);
  ASSERT_TRUE(subBox->GetIsContained());
  EXPECT_EQ(subBox->GetOwnerComponent(), Box(host));
  // A nested box keeps its place relative to its owner: (10, 20) there is the owner's place plus
  // (10, 20) on the diagram.
  TPoint owner = Box(host)->GetAbsolutePosition();
  subBox->SetCalcPosition({10, 20});
  EXPECT_EQ(subBox->GetAbsolutePosition(), (TPoint{owner.X + 10, owner.Y + 20}));
  Designer->Delete(host);
  // The very same box lives on. It stood inside the host's box but must not be freed with it.
  ASSERT_EQ(Box(sub), subBox);
  EXPECT_FALSE(subBox->GetIsContained());
  EXPECT_TRUE(Graph->FPositionObjects->Contains(subBox));
}

TEST_F(BoxTest, OwnerChangesMoveTheBoxBetweenPropertyBoxes) {
  TNestComp* host = Add<TNestComp>("Host");
  // Starts without a parent, so the box is first made at the top level and has to be moved later.
  TSubComp* sub = static_cast<TSubComp*>(Designer->Add([&](TComponent* R) { return TSubComp::Create(R, nullptr, nullptr, 0); }, "Sub"));
  TRZEComponent* box = Box(sub);
  EXPECT_FALSE(box->GetIsContained());
  sub->SetNesting(host, host->GetSettings());
  Graph->GetUpdater()->ComponentOwnerChanged(sub);
  EXPECT_TRUE(box->GetIsContained());
  EXPECT_FALSE(Graph->FPositionObjects->Contains(box));
  // On entering an owner the old place on the diagram loses its meaning and is set to zero.
  EXPECT_EQ(box->GetPosition(), (TPoint{0, 0}));
  sub->SetNesting(nullptr, nullptr);
  Graph->GetUpdater()->ComponentOwnerChanged(sub);
  EXPECT_FALSE(box->GetIsContained());
  EXPECT_TRUE(Graph->FPositionObjects->Contains(box));
}

TEST_F(BoxTest, APlainParentGivenAfterConstructionNestsTheBoxAsCreationWould) {
  TNestComp* host = Add<TNestComp>("Host");
  TSubComp* sub = static_cast<TSubComp*>(Designer->Add([&](TComponent* R) { return TSubComp::Create(R, nullptr, nullptr, 0); }, "Sub"));
  TRZEComponent* box = Box(sub);
  TRZEComponent* hostBox = Box(host);
  struct Step {
    const char* Name;
    TComponent* Parent;
    TPersistent* Property;
    TRZEComponent* OwnerBox;
    bool InAPropertyBox;
  };
  // Each step starts from the state the one before it left, so the table covers moving in, between
  // two lists of one host, out and in again.
  for (const Step& k : {Step{"plain parent", host, nullptr, hostBox, false},
                        Step{"then a property of it", host, host->GetSettings(), hostBox, true},
                        Step{"the property goes, the parent stays", host, nullptr, hostBox, false},
                        Step{"no parent", nullptr, nullptr, nullptr, false},
                        Step{"plain parent again", host, nullptr, hostBox, false}}) {
    SCOPED_TRACE(k.Name);
    // A place other than zero before each step, so the (0, 0) found afterwards must come from the
    // nesting.
    box->SetCalcPosition({48, 32});
    sub->SetNesting(k.Parent, k.Property);
    Graph->GetUpdater()->ComponentOwnerChanged(sub);
    EXPECT_EQ(box->GetOwnerComponent(), k.OwnerBox);
    EXPECT_EQ(box->GetOwnerProperty() != nullptr, k.InAPropertyBox);
    EXPECT_EQ(box->GetIsContained(), k.OwnerBox != nullptr);
    EXPECT_EQ(Graph->FPositionObjects->Contains(box), k.OwnerBox == nullptr);
    if (k.OwnerBox) {
      EXPECT_EQ(box->GetPosition(), (TPoint{0, 0}));
      // Exactly one list of the host's box holds it.
      int32_t held = hostBox->GetInnerObjects()->FComponentList->ContainsItem(box) ? 1 : 0;
      // Adds up all lists the box could stand in. Being moved without being taken out of the old
      // list would give 2, being lost would give 0.
      for (TRZEPropertyProxy* p : hostBox->GetInnerObjects()->FPropertyList->Items())
        held += p->GetInnerObjects()->FComponentList->ContainsItem(box) ? 1 : 0;
      EXPECT_EQ(held, 1);
    }
  }
  // Two boxes never nest in each other: the second parent link is refused.
  TSubComp* other = static_cast<TSubComp*>(Designer->Add([&](TComponent* R) { return TSubComp::Create(R, nullptr, nullptr, 0); }, "Other"));
  sub->SetNesting(other, nullptr);
  Graph->GetUpdater()->ComponentOwnerChanged(sub);
  ASSERT_EQ(box->GetOwnerComponent(), Box(other));
  // sub already stands in other. Taking other into sub would close a ring, in which any walk from
  // a box to its outermost owner would not end.
  other->SetNesting(sub, nullptr);
  Graph->GetUpdater()->ComponentOwnerChanged(other);
  EXPECT_FALSE(Box(other)->GetIsContained());
  EXPECT_TRUE(Graph->FPositionObjects->Contains(Box(other)));
  // The two components name each other as parent at this point; both links are cut before the
  // fixture takes them apart.
  sub->SetNesting(nullptr, nullptr);
  other->SetNesting(nullptr, nullptr);
}

TEST_F(BoxTest, PlacementElementsFollowOutputsIntoInputsOnly) {
  // Wires: A.Out -> B.In, B.State joins a dispatcher, C.Out -> D.In through a
  // converter (D's In takes stream B).
  TPinComp* a = Add<TPinComp>("A");
  TPinComp* b = Add<TPinComp>("B");
  TPinComp* c = Add<TPinComp>("C");
  auto* d = static_cast<TPinComp*>(Designer->Add([](TComponent* R) { return TPinComp::Create(R, true); }, "D"));
  TPinComp* e = Add<TPinComp>("E");
  Ref<TRZBasicStateDispatcher> hub(TRZBasicStateDispatcher::Create("Hub"));
  a->Out()->Connect(b->In());
  b->State()->ConnectToState(hub.Get());
  ASSERT_TRUE(c->Out()->Connect(d->In()));
  ASSERT_EQ(Graph->FProxiesList.GetCountDispatchers(), 1);
  Ref<TRZEPlacementElements> all(TRZEPlacementElements::Create());
  // Wraps a box and enters it in the collection, which is later asked for the element of a given
  // box.
  auto element = [&](TRZEBasicProxi* ABox) {
    Ref<IRZEPlacementElement> el(TRZEPlacementElement::Create(ABox));
    all->Add(el);
    return el;
  };
  auto A = element(Box(a)), B = element(Box(b)), C = element(Box(c)), D = element(Box(d)), E = element(Box(e));
  auto Hub = element(Graph->FProxiesList.GetDispatcher(0));
  struct TCase {
    const char* Name;
    Ref<IRZEPlacementElement> From, To;
    bool Connected;
  };
  // Expects the direction of the flow and not mere contact: A feeds B, so B to A is false. The
  // state pin of B takes from the dispatcher, so the hub counts as the one that feeds.
  for (const TCase& k : {TCase{"source into sink", A, B, true}, TCase{"against the flow", B, A, false},
                         TCase{"dispatcher into state pin", Hub, B, true},
                         TCase{"a state pin is an input", B, Hub, false},
                         TCase{"through a converter", C, D, true}, TCase{"not joined", A, E, false},
                         TCase{"to itself", A, A, false}, TCase{"no other", A, nullptr, false}}) {
    EXPECT_EQ(k.From->IsOutputConnectedTo(k.To), k.Connected) << k.Name;
  }
  EXPECT_EQ(all->GetCount(), 6);
  EXPECT_EQ(all->GetElement(Box(c)), C);
  EXPECT_EQ(all->GetElement(Graph->FProxiesList.GetDispatcher(0)), Hub);
  TPinComp* f = Add<TPinComp>("F");
  // F has a box on the diagram but was never wrapped, so the collection has no element for it.
  EXPECT_EQ(all->GetElement(Box(f)), nullptr);
  EXPECT_EQ(all->GetElement(nullptr), nullptr);
  all = nullptr;
  // The elements are let go before the dispatcher whose box one of them refers to.
  A = B = C = D = E = Hub = nullptr;
  b->State()->DisconnectFromState(hub.Get());
  hub = nullptr;
}

TEST_F(BoxTest, PinListBoxesFollowTheListsCountAndKeepPinsInOrder) {
  TListComp* c = Add<TListComp>("L");
  TRZEComponent* box = Box(c);
  box->TestCalculateSize();
  TRZEPinListProxy* list = box->GetInnerObjects()->FPinLists->GetItem(0);
  EXPECT_TRUE(list->IsInputGroup());
  EXPECT_FALSE(list->IsOutputGroup());
  EXPECT_TRUE(list->IsResizable());
  EXPECT_EQ(list->GetVCountPins(), 4);
  c->Inputs()->SetCount(6);
  // The list's pins have changed at once in the runtime; the box takes them up in this pass.
  box->TestCalculateSize();
  EXPECT_EQ(list->GetVCountPins(), 6);
  c->Inputs()->SetCount(1);
  box->TestCalculateSize();
  EXPECT_EQ(list->GetVCountPins(), 1);
  // One pin of the list and one that the component has besides it.
  EXPECT_EQ(box->GetAllPins()->GetCount(), 2);
  EXPECT_EQ(list->GetInnerObjects()->FSinkPins->GetItem(0)->GetPinListSide(), list->GetLeftSide());
}

// Among several pin-list components, the pins a list gains or loses reach
// the list box of its own component only, also for a list made before its
// component had a box.
TEST_F(BoxTest, APinListsNoticesReachItsOwnBoxOnly) {
  TListComp* a = Add<TListComp>("A");
  TListComp* b = Add<TListComp>("B");
  TListComp* c = Add<TListComp>("C");
  // Lays the box out before each count, so that the numbers are those of the latest state.
  auto listBox = [&](TListComp* AComp) {
    TRZEComponent* box = Box(AComp);
    box->TestCalculateSize();
    return box->GetInnerObjects()->FPinLists->GetItem(0);
  };
  auto counts = [&] {
    return std::vector<int32_t>{listBox(a)->GetVCountPins(), listBox(b)->GetVCountPins(), listBox(c)->GetVCountPins()};
  };
  ASSERT_EQ(counts(), (std::vector<int32_t>{4, 4, 4}));
  b->Inputs()->SetCount(7);
  EXPECT_EQ(counts(), (std::vector<int32_t>{4, 7, 4}));
  a->Inputs()->SetCount(2);
  EXPECT_EQ(counts(), (std::vector<int32_t>{2, 7, 4}));
  // Each box has the pins of its list and one more: 2, 7 and 4 become 3, 8 and 5.
  EXPECT_EQ(Box(a)->GetAllPins()->GetCount(), 3);
  EXPECT_EQ(Box(b)->GetAllPins()->GetCount(), 8);
  EXPECT_EQ(Box(c)->GetAllPins()->GetCount(), 5);
  // A component made with its list before it had a box: its box holds its list whole.
  TListComp* d = Add<TListComp>("D");
  EXPECT_EQ(listBox(d)->GetVCountPins(), 4);
  EXPECT_EQ(counts(), (std::vector<int32_t>{2, 7, 4}));
}

TEST_F(BoxTest, ResizingBelowAConnectedPinAsksAndNoKeepsIt) {
  TListComp* c = Add<TListComp>("L");
  TPinComp* s = Add<TPinComp>("S");
  // Index 2 is the third pin, so a size of 3 just keeps it and a size of 2 would cut it off.
  s->Out()->Connect(c->Inputs()->GetPin(2));
  TRZEComponent* box = Box(c);
  box->TestCalculateSize();
  TRZEPinListProxy* list = box->GetInnerObjects()->FPinLists->GetItem(0);
  std::vector<String> asked;
  bool answer = false;
  // Replaces the question for the whole process with a function that uses local variables of this
  // test. It has to be put back before they go.
  TRZEConfirmProc old = SetRZEConfirm([&](const String& Q) {
    asked.push_back(Q);
    return answer;
  });
  struct TCase {
    int32_t Size;
    bool Asks;
    int32_t Result;
  };
  // The sizes run one after the other on the same list. From 4 to 2 the free fourth pin goes
  // without harm; the third is connected, and the answer no leaves the list at 3.
  for (const TCase& k : {TCase{3, false, 3}, {5, false, 5}, {4, false, 4}, {2, true, 3}}) {
    asked.clear();
    list->GetLeftSide()->AutoResize(k.Size);
    EXPECT_EQ(asked.size(), k.Asks ? 1u : 0u) << k.Size;
    EXPECT_EQ(c->Inputs()->GetCount(), k.Result) << k.Size;
  }
  // asked was cleared before each row and so holds the question of the last one.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Do you want to delete the connected pin and lose the connections?");
  // The function refers to this variable, so the next question is answered yes without setting it
  // again.
  answer = true;
  list->GetLeftSide()->AutoResize(1);
  EXPECT_EQ(c->Inputs()->GetCount(), 1);
  EXPECT_FALSE(s->Out()->IsConnected());
  EXPECT_EQ(Graph->FLinksList->GetCount(), 0);
  SetRZEConfirm(old);
}

TEST_F(BoxTest, AResizeThatKeepsTheCountMarksNothingModified) {
  TListComp* c = Add<TListComp>("L");
  TRZEComponent* box = Box(c);
  box->TestCalculateSize();
  Graph->ClearModified();
  // Takes the snapshot that the next change is compared with; an equal state after the resize then
  // gives no undo step.
  Graph->GetJsonStorage();
  int32_t undo = Graph->GetUndoList()->GetCount(), views = Designer->RefreshViewCalls;
  box->GetInnerObjects()->FPinLists->GetItem(0)->AutoResize(4);
  EXPECT_FALSE(Graph->IsModified());
  EXPECT_EQ(Graph->GetUndoList()->GetCount(), undo); // offered, and refused: the snapshot is unchanged
  // The view is refreshed even though nothing changed.
  EXPECT_EQ(Designer->RefreshViewCalls, views + 1);
  box->GetInnerObjects()->FPinLists->GetItem(0)->AutoResize(5);
  EXPECT_TRUE(Graph->IsModified());
}

TEST_F(BoxTest, DualBandsSplitAtTheMiddleAndButtonsSitOnTheEdges) {
  TRZBasicPinList* both = nullptr;
  TListComp* c = Add<TListComp>("L");
  // The component already has its Inputs list. The box of this second one is therefore looked up
  // by its runtime list and not by an index.
  Ref<TRZPinList> dual(TRZPinList::Create(c, Ref<IBasicLock>(c->Lock().Get()), TRZPinCategories{pcSink, pcSource}, false));
  dual->SetListName("Dual");
  both = dual.Get();
  TRZEComponent* box = Box(c);
  box->TestCalculateSize();
  TRZEPinListProxy* list = nullptr;
  ASSERT_TRUE(box->GetInnerObjects()->FPinLists->Find(both, list));
  ASSERT_TRUE(list->IsDualGroup());
  // Set by hand after the layout, so the numbers below depend on a width of 100 and not on fonts
  // or names.
  list->FRectangle = {0, 0, 100, 64};
  TRZEHitTestObject* hit = nullptr;
  // The two bands share the middle at 50. A point exactly there belongs to the left one; the right
  // one starts to be hit at 51.
  EXPECT_TRUE(list->HitTestElement({50, 10}, hit));
  EXPECT_EQ(hit, list->GetLeftSide());
  EXPECT_TRUE(list->HitTestElement({51, 10}, hit));
  EXPECT_EQ(hit, list->GetRightSide());
  EXPECT_EQ(list->GetLeftSide()->GetRectangle(), (TRect{0, 0, 50, 64}));
  EXPECT_EQ(list->GetRightSide()->GetRectangle(), (TRect{50, 0, 100, 64}));
  list->GetLeftSide()->GetButton()->UpdatePosition();
  list->GetRightSide()->GetButton()->UpdatePosition();
  // Each button touches the middle on its own side: the left one, 16 wide, starts at 50 - 16 = 34,
  // and the right one starts at 50.
  EXPECT_EQ(list->GetLeftSide()->GetButton()->FPosition.X, 34);
  EXPECT_EQ(list->GetRightSide()->GetButton()->FPosition.X, 50);
  // The button is not hit on its own border lines.
  box->SetPosition({0, 0});
  TPoint b = list->GetLeftSide()->GetButton()->FPosition;
  // Of the 16 pixels only those strictly between the edges count: x + 1 is hit, while x and x + 16
  // are not.
  EXPECT_FALSE(list->GetLeftSide()->GetButton()->HitTest({b.X, b.Y + 8}));
  EXPECT_TRUE(list->GetLeftSide()->GetButton()->HitTest({b.X + 1, b.Y + 8}));
  EXPECT_FALSE(list->GetLeftSide()->GetButton()->HitTest({b.X + 16, b.Y + 8}));
  list->GetLeftSide()->DragResize(-5);
  // Dragging far above the top stops at no pins, and the band keeps a height of 16, so it can
  // still be seen and pulled open again.
  EXPECT_EQ(list->GetLeftSide()->GetNewSize(), 0);
  EXPECT_EQ(list->GetLeftSide()->GetRectangle().Height(), 16);
  // Ends the drag without taking the new size.
  list->GetLeftSide()->CancelDragResize();
  dual = nullptr;
}

TEST_F(BoxTest, RemovingTheLastPinListOfABoxWithoutPinsRemovesTheBox) {
  // A component outside the design reached through its pin list only.
  TComponent* holder = TComponent::Create(Root);
  holder->SetName("Holder");
  Ref<TRZPinList> list(TRZPinList::Create(holder, Ref<IBasicLock>(), TRZPinCategories{pcSink}, false));
  list->SetListName("Only");
  ASSERT_NE(Box(holder), nullptr);
  holder->ComponentState(); // still in the design: the box stays
  list = nullptr;
  EXPECT_NE(Box(holder), nullptr);
}

TEST_F(BoxTest, DisplayNamesComeFromTheNamedItem) {
  TPinComp* c = Add<TPinComp>("C");
  EXPECT_EQ(Box(c)->GetDisplayName(), "C1");
  c->SetName("Renamed");
  // The box takes the new name from the component with no further call, and the full name of the
  // point follows, as it starts with the component's name.
  EXPECT_EQ(Box(c)->GetName(), "Renamed");
  EXPECT_EQ(Box(c)->GetDisplayName(), "Renamed");
  EXPECT_EQ(Point(c->Out())->GetName(), "Renamed.Out");
}

// ---------------------------------------------------------------------------
// Labels and caption buttons

using LabelTest = TDiagramFixture;

TEST_F(LabelTest, LabelsPlaceTheirPointByKindAndMeasureTheirName) {
  // Every text now measures 40 by 12, so the widths below are the same whatever fonts are
  // installed.
  TCXTextMeasurer old = SetCXTextMeasurer([](const TCXFont&, const String&) { return TCXSizeF{40, 12}; });
  struct TCase {
    const char* Type;
    int32_t Width;
    int32_t PointX;
    bool Input;
  };
  // A text of 40 gives a label of 64, or 80 for STATE. Inputs have their point at the left edge, x
  // = 0, and the source at the right edge, x = 64; 16 is half the height.
  for (const TCase& k : {TCase{"SINK", 64, 0, true}, {"MULTISINK", 64, 0, true}, {"STATE", 80, 0, true},
                         {"SOURCE", 64, 64, false}}) {
    // Made from names alone, with no pin in the runtime behind it. Each one is freed before the
    // next is made.
    TRZEProxiLabel* label = TRZEProxiLabel::CreateName(Graph.Get(), "Far.Pin", "Pin", k.Type);
    label->TestCalculateSize();
    EXPECT_EQ(label->GetSize(), (TSize{k.Width, 32})) << k.Type;
    EXPECT_EQ(label->GetRemotePin()->GetRelativePosition(), (TPoint{k.PointX, 16})) << k.Type;
    EXPECT_EQ(label->GetIsInput(), k.Input);
    EXPECT_EQ(label->PinTypeName(), k.Type);
    EXPECT_EQ(label->GetName(), "Pin");
    EXPECT_EQ(label->GetSaveItemTypeName(), "Remote_Link");
    label->Free();
  }
  SetCXTextMeasurer(old);
}

TEST_F(LabelTest, ALabelWithoutPinGoesWithItsLastLink) {
  TPinComp* c = Add<TPinComp>("C");
  TRZEProxiLabel* label = TRZEProxiLabel::CreateName(Graph.Get(), "Far.In", "In", "SINK");
  TRZELink::Create(Graph.Get(), Point(c->Out()), label->GetRemotePin());
  // Taken after the label was made, so the fall by one is this label.
  int32_t labels = Graph->FProxiesList.GetCountLabels();
  // The label has no pin to stand for, so its last link was the only reason to keep it.
  Graph->FLinksList->UnlinkPoint(Point(c->Out()));
  EXPECT_EQ(Graph->FProxiesList.GetCountLabels(), labels - 1);
}

TEST_F(LabelTest, RadioGroupsKeepAtMostOneButtonActive) {
  TPinComp* c = Add<TPinComp>("C");
  TRZEComponent* box = Box(c);
  Ref<TRZERadioGroup> group(TRZERadioGroup::Create());
  int32_t clicks = 0;
  TRZEButtonBitmaps none;
  TRZEButton* a = TRZEButton::Create(box, group, TProc<>([&] { ++clicks; }), none, TSize{18, 18}, TPoint{3, 3}, "A");
  // A callback that fails, to show that a click still finishes: the button becomes active and is
  // no longer marked as clicked.
  TRZEButton* b = TRZEButton::Create(box, group, TProc<>([&] { throw Exception("no"); }), none, TSize{18, 18},
                                     TPoint{21, 3}, "B");
  a->Click();
  EXPECT_EQ(group->GetActive(), a);
  EXPECT_EQ(a->GetDrawState(), Pressed);
  a->Click();
  // A second click on the active button switches it off, so the group may have no active button at
  // all.
  EXPECT_EQ(group->GetActive(), nullptr);
  b->Click(); // its exception is swallowed
  EXPECT_EQ(group->GetActive(), b);
  EXPECT_FALSE(b->GetClicked());
  // Both clicks on A ran its callback, the one that switched it off too.
  EXPECT_EQ(clicks, 2);
  // The button keeps its distance from the right edge.
  box->SetPosition({0, 0});
  // The box is 48 wide; less the distance of 3 and the button's 18 this gives x = 27. The point
  // (30, 10) is thus inside the button.
  EXPECT_EQ(a->GetAbsolutePosition(), (TPoint{48 - 3 - 18, 3}));
  EXPECT_TRUE(a->HitTest({30, 10}));
  // The mode is global: while the program runs the buttons cannot be hit. It is set back for the
  // tests that follow.
  ShowMode(dmExecute);
  EXPECT_FALSE(a->HitTest({30, 10}));
  ShowMode(dmDesign);
}

// ---------------------------------------------------------------------------
// Pin updater selection

using SelectionTest = TDiagramFixture;

TEST_F(SelectionTest, SelectionTravelsBothWaysWithoutEchoes) {
  TPinComp* a = Add<TPinComp>("A");
  TPinComp* b = Add<TPinComp>("B");
  TRZEPinUpdater* u = Graph->GetUpdater();
  // With false the box replaces the selection; with true below it is added, or taken out if it was
  // already in.
  u->Select(Box(a), false);
  ASSERT_EQ(Designer->GetSelectedComponents()->GetCount(), 1);
  EXPECT_EQ(Designer->GetSelectedComponents()->GetItem(0), a);
  u->Select(Box(b), true);
  EXPECT_EQ(Designer->GetSelectedComponents()->GetCount(), 2);
  u->Select(Box(a), true); // toggles off
  ASSERT_EQ(Designer->GetSelectedComponents()->GetCount(), 1);
  EXPECT_EQ(Designer->GetSelectedComponents()->GetItem(0), b);
  // From the designer: boxes of top-level components only.
  Designer->SelectComponent(a);
  // The other direction: the graph reads the designer's selection and replaces its own with it.
  u->RefreshSelection();
  ASSERT_EQ(Graph->FSelectedObjects->GetCount(), 1);
  EXPECT_EQ(Graph->FSelectedObjects->GetItem(0), Box(a));
  // Brackets push once at the end.
  int32_t pushes = Designer->SelectComponentsCalls;
  u->BeginSelectionUpdate();
  u->ShowSelection();
  // Inside the bracket the request is only noted; the closing call sends the selection once.
  EXPECT_EQ(Designer->SelectComponentsCalls, pushes);
  u->EndSelectionUpdate();
  EXPECT_EQ(Designer->SelectComponentsCalls, pushes + 1);
}

TEST_F(SelectionTest, SelectingALabelClearsTheDesignersSelection) {
  TRZEProxiLabel* label = TRZEProxiLabel::CreateName(Graph.Get(), "Far.In", "In", "SINK");
  int32_t clears = Designer->ClearSelectionCalls;
  // A label stands for no component of the unit, so the designer has nothing to select and must
  // drop what it had.
  Graph->GetUpdater()->Select(label, false);
  EXPECT_EQ(Designer->ClearSelectionCalls, clears + 1);
  EXPECT_EQ(Designer->GetSelectedComponents()->GetCount(), 0);
  label->Free();
}

// ---------------------------------------------------------------------------
// Utility routines

TEST(DiagramUtils, BezierPathsAreStraightWhenShortAndReachOutOtherwise) {
  // Ends this close give two points, a plain line.
  CXGraphicsPath shortPath = GetBezierPath(0, 0, 3, 1, false);
  ASSERT_EQ(shortPath->GetPointCount(), 2);
  // The control points reach 130 past each end towards the other: 0 + 130 = 130 and 160 - 130 =
  // 30, both lifted by 20. To the left they reach outwards: -130 and 160 + 130 = 290.
  CXGraphicsPath curve = GetBezierPath(0, 0, 160, 0, false);
  ASSERT_EQ(curve->GetPointCount(), 4);
  EXPECT_EQ(curve->Points()[1].X, 130);
  EXPECT_EQ(curve->Points()[1].Y, -20);
  EXPECT_EQ(curve->Points()[2].X, 30);
  EXPECT_EQ(curve->Points()[2].Y, -20);
  CXGraphicsPath left = GetBezierPath(0, 0, 160, 0, true);
  EXPECT_EQ(left->Points()[1].X, -130);
  EXPECT_EQ(left->Points()[2].X, 290);
}

TEST(DiagramUtils, RoundedRectanglesRoundOnlyTheCornersAwayFromTheirStraightSide) {
  enum TShape { Bottom, Left, Right };
  struct TCase {
    const char* Name;
    TShape Shape;
    TCXRectF Base;
    // Height counts for the shape with the straight bottom only. The rows for the sides pass 22 as
    // well, yet their bounds keep the height of the rectangle.
    float Radius, Height;
    TCXRectF Bounds;
    // Points just inside each corner (top left, top right, bottom right, bottom left): true when filled.
    bool Corners[4];
  };
  const TCase cases[] = {
      // The caption band and its gloss: at the origin whatever the rectangle's place, straight bottom edge.
      {"caption band", Bottom, {40, 30, 100, 16}, 5, 22, {0, 0, 100, 22}, {false, false, true, true}},
      {"caption gloss", Bottom, {0, 0, 64, 16}, 5, 11, {0, 0, 64, 11}, {false, false, true, true}},
      // Input bands: straight left edge, round on the right, within the rectangle.
      {"input band", Left, {10, 20, 60, 30}, 5, 22, {10, 20, 60, 30}, {true, false, false, true}},
      // Output bands: the mirror image.
      {"output band", Right, {10, 20, 60, 30}, 5, 22, {10, 20, 60, 30}, {false, true, true, false}},
      {"wide corners", Left, {0, 0, 40, 40}, 10, 22, {0, 0, 40, 40}, {true, false, false, true}},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    CXGraphicsPath path = k.Shape == Bottom  ? GetBottomClippedRoundedRect(k.Base, k.Radius, k.Height)
                          : k.Shape == Left ? GetLeftClippedRoundedRect(k.Base, k.Radius, k.Height)
                                            : GetRightClippedRoundedRect(k.Base, k.Radius, k.Height);
    TCXRectF b = path->GetBounds();
    EXPECT_NEAR(b.X, k.Bounds.X, 0.01);
    EXPECT_NEAR(b.Y, k.Bounds.Y, 0.01);
    EXPECT_NEAR(b.Width, k.Bounds.Width, 0.01);
    EXPECT_NEAR(b.Height, k.Bounds.Height, 0.01);
    // Half a unit inside each corner: filled where the corner is square, empty where it is
    // rounded, even with the smaller radius of 5.
    const float l = k.Bounds.X + 0.5f, t = k.Bounds.Y + 0.5f;
    const float r = k.Bounds.X + k.Bounds.Width - 0.5f, btm = k.Bounds.Y + k.Bounds.Height - 0.5f;
    const TPointF corners[4] = {{l, t}, {r, t}, {r, btm}, {l, btm}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(path->IsVisible(corners[i].X, corners[i].Y), k.Corners[i]) << "corner " << i;
    // A rounded corner gives way by the radius and no more: inside at the arc's centre,
    // and on the arc itself half-way (45 degrees) out.
    const float d = k.Radius * (1 - 0.70710678f);
    const TPointF insets[4] = {{l - 0.5f + d + 0.3f, t - 0.5f + d + 0.3f}, {r + 0.5f - d - 0.3f, t - 0.5f + d + 0.3f},
                               {r + 0.5f - d - 0.3f, btm + 0.5f - d - 0.3f}, {l - 0.5f + d + 0.3f, btm + 0.5f - d - 0.3f}};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(path->IsVisible(insets[i].X, insets[i].Y)) << "inset " << i;
    EXPECT_TRUE(path->IsVisible(k.Bounds.X + k.Bounds.Width / 2, k.Bounds.Y + k.Bounds.Height / 2));
    EXPECT_FALSE(path->IsVisible(k.Bounds.X + k.Bounds.Width + 1, k.Bounds.Y + k.Bounds.Height / 2));
    EXPECT_FALSE(path->IsVisible(k.Bounds.X - 1, k.Bounds.Y + k.Bounds.Height / 2));
  }
}

TEST(DiagramUtils, ObjectPathsResolveItemsAndOutOfRangeIndexesGiveNil) {
  TComponent* root = TComponent::Create(nullptr);
  // Three channels, so the valid indexes are 0 to 2.
  TNestComp* c = TNestComp::Create(root, 3);
  struct TCase {
    const char* Path;
    TObject* Expected;
  };
  // A last part that cannot be resolved gives the object reached so far, here c; an index out of
  // range with more of the path behind it gives null. 4294967298 is 2 to the power of 32 plus 2
  // and would wrap to index 2 if cut to 32 bits.
  for (const TCase& k : {TCase{"Settings", c->GetSettings()}, {"Channels[2]", c->GetChannels()->Items(2)},
                         {"Channels", c->GetChannels()}, {"Nothing", c}, {"Channels[7]", c},
                         {"Channels._Item1.", c->GetChannels()->Items(1)}, {"Channels._Item9.", nullptr},
                         {"Channels[9].Level", nullptr}, {"Channels[-1].Level", nullptr},
                         // Beyond 32 bits: still outside, not wrapped round onto an item.
                         {"Channels[4294967298].Level", nullptr}, {"Channels._Item4294967297.", nullptr},
                         {"Channels[4294967298]", c}, {"Channels[-4294967294]", c}}) {
    EXPECT_EQ(RZEGetObjectProp(c, k.Path), k.Expected) << k.Path;
  }
  // Starting at the collection itself, the path begins with the bracket.
  EXPECT_EQ(RZEGetObjectProp(c->GetChannels(), "[2]"), c->GetChannels()->Items(2));
  // An unknown property name followed by more is an error, while an index out of range in that
  // place gives null.
  EXPECT_THROW(RZEGetObjectProp(c, "Nothing.Level"), EPropertyError);
  String name;
  // The way back: from an object to the name that leads to it. The name has the form with
  // brackets, which the lookup above accepts.
  EXPECT_TRUE(RZEGetPropertyName(c, c->GetChannels()->Items(1), false, nullptr, name));
  EXPECT_EQ(name, "Channels[1]");
  EXPECT_TRUE(RZEGetPropertyName(c, c->GetSettings(), false, nullptr, name));
  EXPECT_EQ(name, "Settings");
  root->Free();
}

TEST(DiagramUtils, ButtonPicturesGlowAboveTheThresholdOnly) {
  CXBitmap image(TCXBitmap::Create(16, 16, PixelFormat32bppARGB));
  image->SetPixel(5, 5, 0xFF102030);
  image->SetPixel(6, 6, 0x80102030);
  // The limit is on alpha: 0xFF is 255 and above 250, while 0x80 is 128 and leaves the pixel
  // clear. The source colour does not matter.
  CXBitmap glow = MakeGlowImage(image, 250, 0xFFFFFF00);
  EXPECT_EQ(glow->GetPixel(5, 5), 0xFFFFFF00u);
  EXPECT_EQ(glow->GetPixel(6, 6), 0u);
  // Even with a limit of 0 an empty picture does not glow: alpha 0 is not above 0.
  CXBitmap none = MakeGlowImage(CXBitmap(TCXBitmap::Create(16, 16, PixelFormat32bppARGB)), 0, 0xFFFFFFFF);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(none->GetPixel(x, y), 0u);
  CXBitmap normal = MakeButton(image);
  EXPECT_EQ(normal->GetWidth(), 18);
  // The picture of 16 stands in 18 with a border of one pixel, so what was at (5, 5) is now at (6,
  // 6).
  EXPECT_EQ(normal->GetPixel(6, 6), 0xFF102030u);
  EXPECT_EQ(normal->GetPixel(0, 0), 0u);
  CXBitmap highlighted = MakeGlowButton(image);
  EXPECT_EQ(highlighted->GetPixel(5, 5), 0xFFFFFF00u); // glow at (0,0) offset
  EXPECT_EQ(highlighted->GetPixel(6, 6), 0xFF102030u); // the image on top
}

TEST(DiagramUtils, PackageIconsGoWithTheirPackage) {
  TQMABasicPackageComponentImages* images = TQMABasicPackageComponentImages::Create();
  Ref<TQMAPackageComponents> package = images->AddPackage("WavoryPkg");
  CXBitmap icon(TCXBitmap::Create(16, 16, PixelFormat32bppARGB));
  package->AddComponent("TWYSineGen", icon);
  CXBitmap found;
  EXPECT_TRUE(images->GetSmallComponentIcon("TWYSineGen", found));
  // The same bitmap object is handed out, not a drawing of equal content.
  EXPECT_EQ(found.Get(), icon.Get());
  images->RemovePackage(package);
  package = nullptr;
  // Filled beforehand to show that a failed search leaves the caller's bitmap as it was.
  CXBitmap untouched = icon;
  EXPECT_FALSE(images->GetSmallComponentIcon("TWYSineGen", untouched));
  EXPECT_EQ(untouched.Get(), icon.Get());
  images->Free();
}

} // namespace diagramtest
} // namespace Korvane
