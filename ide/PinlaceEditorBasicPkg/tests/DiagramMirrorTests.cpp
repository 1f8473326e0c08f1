// Random edits of a design (fixed seeds) against the graph that mirrors it:
// after every step the graph must hold one box per component, one pin point
// per pin, one link per connection and one label per pin of the other unit
// that is joined to this one.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "DiagramTestSupport.h"

namespace Korvane {
namespace diagramtest {
namespace {

// One run per seed. Step makes a single random edit, and Check works out anew from the runtime
// what the graph should show, so no record of the edits is kept that could itself go wrong.
class MirrorRun : public TDiagramFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
  void SetUp() override {
    TDiagramFixture::SetUp();
    Other = TDataModule::Create(nullptr);
    Other->SetName("UnitB");
    for (int32_t i = 0; i < 2; ++i) Dispatchers.push_back(Ref<TRZBasicStateDispatcher>(TRZBasicStateDispatcher::Create()));
  }
  // The order matters: the dispatchers leave their pins while these still exist, and the graph
  // goes before the unit whose pins its labels stand for.
  void TearDown() override {
    for (auto& d : Dispatchers) d->DisconnectAll();
    Dispatchers.clear();
    Graph = nullptr;
    FreeObject(Other);
    TDiagramFixture::TearDown();
  }

  // Gives null for an empty list, which callers must expect. Without that test size() - 1 would
  // wrap round to a huge upper bound.
  template <class T> T* Pick(const std::vector<T*>& AList) {
    if (AList.empty()) return nullptr;
    return AList[std::uniform_int_distribution<size_t>(0, AList.size() - 1)(Rng)];
  }
  // Both ends can come up: Roll(0, 3) == 0 is one chance in four.
  int32_t Roll(int32_t AFrom, int32_t ATo) { return std::uniform_int_distribution<int32_t>(AFrom, ATo)(Rng); }

  // A copy of the list, so that an edit made from it cannot upset the loop that walks it.
  std::vector<TComponent*> Components(TComponent* ARoot) {
    std::vector<TComponent*> list;
    for (int32_t i = 0; i < ARoot->ComponentCount(); ++i) list.push_back(ARoot->Components(i));
    return list;
  }
  std::vector<TRZBasicPin*> Pins(TComponent* ARoot) {
    std::vector<TRZBasicPin*> list;
    for (int32_t i = 0; i < RZGetPinCount(); ++i)
      if (RZGetPin(i)->GetRoot() == ARoot) list.push_back(RZGetPin(i));
    return list;
  }

  // Thirteen equally likely draws; 8 and 9 share the joining of pins, which is so twice as likely
  // as another edit. A case that finds nothing suitable does nothing, and the step is checked all
  // the same.
  void Step() {
    switch (Roll(0, 12)) {
    case 0:
      Designer->Add([this](TComponent* R) { return TPinComp::Create(R, Roll(0, 3) == 0); }, "Comp");
      break;
    case 1: Designer->Add([this](TComponent* R) { return TListComp::Create(R, Roll(0, 5)); }, "List"); break;
    case 2: Designer->Add([](TComponent* R) { return TNestComp::Create(R, 2); }, "Nest"); break;
    case 3: {
      TPinComp* c = TPinComp::Create(Other);
      c->SetName(GRZEGetUniqueName(Other, "Far"));
      break;
    }
    case 4: {
      TComponent* c = Pick(Components(Root));
      if (!c) break;
      // After this c serves as an address to compare with and is not read again.
      Designer->Delete(c);
      // Sub-components of a deleted host are top-level now.
      for (TComponent* s : Components(Root))
        if (auto* sub = dynamic_cast<TSubComp*>(s); sub && sub->GetParentComponent() == c) sub->SetNesting(nullptr, nullptr);
      break;
    }
    case 5:
      if (TComponent* c = Pick(Components(Other))) c->Free();
      break;
    case 6: {
      std::vector<TNestComp*> hosts;
      std::vector<TSubComp*> subs;
      for (TComponent* c : Components(Root)) {
        if (auto* h = dynamic_cast<TNestComp*>(c)) hosts.push_back(h);
        if (auto* s = dynamic_cast<TSubComp*>(c)) subs.push_back(s);
      }
      TNestComp* host = Pick(hosts);
      // With no sub-component yet the draw must create one; otherwise creating and moving are
      // equally likely. A null host creates nothing, but moves a sub-component to the top level.
      if (subs.empty() || Roll(0, 1) == 0) {
        if (host)
          Designer->Add([&](TComponent* R) { return TSubComp::Create(R, host, host->GetSettings(), Roll(0, 3)); }, "Sub");
      } else {
        TSubComp* sub = Pick(subs);
        sub->SetNesting(host, host ? host->GetSettings() : nullptr);
        // The test reports the change itself, once the new parent is in place.
        Graph->GetUpdater()->ComponentOwnerChanged(sub);
      }
      break;
    }
    case 7:
      if (TComponent* c = Pick(Components(Root))) c->SetName(GRZEGetUniqueName(Root, "Renamed"));
      break;
    case 8:
    case 9: {
      std::vector<TRZBasicPin*> all = Pins(Root), far = Pins(Other);
      TRZBasicPin* a = Pick(all);
      // One time in four the partner comes from the other unit, which is what gives the graph
      // labels. The first pin is always one of this unit.
      TRZBasicPin* b = Roll(0, 3) == 0 ? Pick(far) : Pick(all);
      if (a && b && a != b) {
        if (Roll(0, 1)) std::swap(a, b);
        // The result is ignored on purpose of the comparison: a refused pair leaves the runtime
        // without a connection, and Check expects no link for it.
        a->Connect(b);
      }
      break;
    }
    case 10:
      if (TRZBasicPin* p = Pick(Roll(0, 3) ? Pins(Root) : Pins(Other))) p->Disconnect();
      break;
    case 11: {
      std::vector<TListComp*> lists;
      for (TComponent* c : Components(Root))
        if (auto* l = dynamic_cast<TListComp*>(c)) lists.push_back(l);
      // Shrinking may take away pins that are wired, so links and labels can go with them.
      if (TListComp* l = Pick(lists)) l->Inputs()->SetCount(Roll(0, 6));
      break;
    }
    case 12: {
      std::vector<TRZBasicPin*> states;
      for (TRZBasicPin* p : Pins(Root))
        if (p->GetPinType() == ptState) states.push_back(p);
      TRZBasicPin* p = Pick(states);
      if (!p) break;
      TRZBasicStateDispatcher* d = Dispatchers[static_cast<size_t>(Roll(0, 1))].Get();
      // Toggles, so the same pin is joined to and released from a dispatcher many times in a run.
      if (p->IsConnectedToState(d)) p->DisconnectFromState(d);
      else p->ConnectToState(d);
      break;
    }
    }
  }

  // What the runtime holds, against what the graph shows.
  void Check(int32_t AStep) {
    SCOPED_TRACE("step " + IntToStr(AStep));
    // One box per component of the unit.
    std::vector<TComponent*> mine = Components(Root);
    ASSERT_EQ(Graph->FProxiesList.GetCountComponents(), static_cast<int32_t>(mine.size()));
    for (TComponent* c : mine) {
      int32_t boxes = 0;
      for (int32_t i = 0; i < Graph->FProxiesList.GetCountComponents(); ++i)
        boxes += Graph->FProxiesList.GetComponent(i)->GetComponent() == c ? 1 : 0;
      ASSERT_EQ(boxes, 1) << c->Name();
    }
    // One pin point per pin of the unit, on its owner's box.
    std::vector<TRZBasicPin*> pins = Pins(Root);
    std::map<TRZBasicPin*, int32_t> points;
    for (TRZEPinProxyPoint* p : Graph->FMainAllPins)
      if (p->GetPin()) ++points[p->GetPin()];
    // A pin without a point is not in the map; the index operator then adds it with 0, and the
    // comparison with 1 fails as it should.
    for (TRZBasicPin* pin : pins) {
      ASSERT_EQ(points[pin], 1) << pin->GetFullName(true);
      TRZEPinProxyPoint* point = Point(pin);
      ASSERT_NE(point, nullptr);
      ASSERT_EQ(point->GetOwner(), Box(pin->GetOwnerComponent())) << pin->GetFullName(true);
      ASSERT_TRUE(point->GetOwner()->GetAllPins()->ContainsItem(point));
    }
    // One link per connection (pins of the unit with each other, with the other unit and with dispatchers).
    std::set<std::pair<TObject*, TObject*>> pairs;
    std::set<TRZBasicPin*> remotes;
    // Puts the two ends in a fixed order, so a wire met once from each of its pins enters the set
    // a single time.
    auto pair = [](TObject* A, TObject* B) { return A < B ? std::make_pair(A, B) : std::make_pair(B, A); };
    for (TRZBasicPin* pin : pins) {
      for (int32_t i = 0; i < pin->GetConnectedCount(); ++i) {
        TRZBasicPin* other = pin->GetConnectedPin(i);
        pairs.insert(pair(pin, other));
        if (other->GetRoot() == Other) remotes.insert(other);
      }
      for (int32_t i = 0; i < pin->GetStateDispatcherCount(); ++i) pairs.insert(pair(pin, pin->GetStateDispatcher(i)));
    }
    auto describe = [](TObject* O) {
      if (auto* p = dynamic_cast<TRZBasicPin*>(O)) return p->GetFullName(true);
      if (auto* d = dynamic_cast<TRZBasicStateDispatcher*>(O)) return d->GetName();
      return String("?");
    };
    for (const auto& [a, b] : pairs) {
      TRZEPinProxyPoint* pa = Graph->GetPinPointFromObject(a);
      TRZEPinProxyPoint* pb = Graph->GetPinPointFromObject(b);
      ASSERT_NE(pa, nullptr);
      ASSERT_NE(pb, nullptr);
      int32_t n = 0;
      for (int32_t i = 0; i < Graph->FLinksList->GetCount(); ++i) {
        TRZELink* link = Graph->FLinksList->GetItem(i);
        n += link->GetPoints().Contains(pa) && link->GetPoints().Contains(pb) ? 1 : 0;
      }
      ASSERT_EQ(n, 1) << describe(a) << " - " << describe(b);
    }
    // The loop above finds missing and doubled links; this total finds links that stand for no
    // connection.
    ASSERT_EQ(Graph->FLinksList->GetCount(), static_cast<int32_t>(pairs.size()));
    // One label per pin of the other unit joined to this one.
    ASSERT_EQ(Graph->FProxiesList.GetCountLabels(), static_cast<int32_t>(remotes.size()));
    for (TRZBasicPin* r : remotes) {
      int32_t n = 0;
      for (int32_t i = 0; i < Graph->FProxiesList.GetCountLabels(); ++i)
        n += Graph->FProxiesList.GetLabel(i)->GetRemotePin()->GetPin() == r ? 1 : 0;
      ASSERT_EQ(n, 1) << r->GetFullName(true);
    }
    // One box per dispatcher.
    ASSERT_EQ(Graph->FProxiesList.GetCountDispatchers(), static_cast<int32_t>(Dispatchers.size()));
    // Boxes compute their sizes without error.
    for (int32_t i = 0; i < Graph->FProxiesList.GetCount(); ++i) Graph->FProxiesList.GetItem(i)->TestCalculateSize();
  }

  std::mt19937 Rng;
  TDataModule* Other = nullptr;
  std::vector<Ref<TRZBasicStateDispatcher>> Dispatchers;
};

TEST_P(MirrorRun, RandomEditsKeepTheGraphInStepWithTheDesign) {
  // The seed alone decides the edits, so a failing run repeats. The standard leaves the
  // distributions to the library, so another standard library may draw other edits from the same
  // seed.
  Rng.seed(GetParam());
  for (int32_t step = 0; step < 400; ++step) {
    Step();
    Check(step);
    // An ASSERT inside Check leaves only Check. Without this line the loop would go on editing and
    // report later steps as well.
    if (HasFatalFailure()) return;
  }
  // A graph made now from the design sees the same.
  Graph = nullptr;
  // The new graph saw none of the edits and has to fill itself from the design as it stands; -1
  // marks this check in the trace.
  MakeGraph();
  Check(-1);
}

INSTANTIATE_TEST_SUITE_P(Seeds, MirrorRun, ::testing::Values(1u, 2u, 3u, 17u, 2024u));

} // namespace
} // namespace diagramtest
} // namespace Korvane
