// Finding pins by link name: the index against the walk of every pin, over a
// table of the changes that move a pin to another name or out of reach.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "Korvane.Types.h"
#include "RZPinList.h"
#include "RZRegistry.h"

namespace Korvane {
namespace linknametest {

KV_RZ_STREAM(ILinkStream, "{C0000000-0000-4000-8000-0000000000A1}")

// A source "Out", a sink "In" and an owned list "Ins" of two sinks.
class TLinkComp : public TLockComponent {
  KV_CLASS_INLINE(TLinkComp, TLockComponent)
public:
  explicit TLinkComp(TComponent* AOwner) : TLockComponent(AOwner) {
    FOut = TRZSourcePin::Create(this, FLock);
    FOut->AddType(ILinkStream::IID);
    FOut->SetName("Out");
    FIn = TRZSinkPin::Create(this, FLock);
    FIn->AddType(ILinkStream::IID);
    FIn->SetName("In");
    FIns = TRZPinListOwner::Create(this, FLock, 2, 0, 8, TRZPinCategories{pcSink}, [this](TRZBasicPinList*) {
      Ref<TRZBasicPin> pin(TRZSinkPin::Create(this, FLock));
      pin->AddType(ILinkStream::IID);
      return pin;
    });
    FIns->SetListName("Ins");
  }
  Ref<TRZSourcePin> FOut;
  Ref<TRZSinkPin> FIn;
  Ref<TRZPinListOwner> FIns;
};

TComponent* NewRoot(const String& AName) {
  TComponent* root = TComponent::Create(nullptr);
  root->SetName(AName);
  return root;
}

TLinkComp* NewComp(TComponent* AOwner, const String& AName) {
  TLinkComp* c = TLinkComp::Create(AOwner);
  c->SetName(AName);
  return c;
}

// Form1 { A { Sub }, B }, Form2 { E }; the pins the table names.
struct TScene {
  TScene() {
    Form1 = NewRoot("Form1");
    Form2 = NewRoot("Form2");
    A = NewComp(Form1, "A");
    Sub = NewComp(A, "Sub");
    B = NewComp(Form1, "B");
    E = NewComp(Form2, "E");
    AOut = A->FOut.Get();
    AIns1 = A->FIns->GetPin(1);
    SubOut = Sub->FOut.Get();
    BOut = B->FOut.Get();
    EOut = E->FOut.Get();
  }
  ~TScene() {
    Lists.clear();
    Held.clear(); // before their owners go
    for (TComponent* c : Extra) c->Free();
    Form1->Free();
    Form2->Free();
  }
  // Every root that holds a registered pin, the scene's own and nil.
  std::set<TComponent*> Roots() const {
    std::set<TComponent*> roots{Form1, Form2, nullptr};
    RZGlobalLock();
    for (int32_t i = 0; i < RZGetPinCount(); ++i)
      if (TComponent* owner = RZGetPin(i)->GetOwner()) roots.insert(RZGetRootComponent(owner));
    RZGlobalUnlock();
    return roots;
  }
  // Every name a pin has now, seen from each root, in the case written and in others.
  std::set<String> Names() const {
    std::set<String> names;
    const std::set<TComponent*> roots = Roots();
    RZGlobalLock();
    for (int32_t i = 0; i < RZGetPinCount(); ++i)
      for (TComponent* root : roots) {
        const String name = RZGetPinLinkName(RZGetPin(i), root);
        names.insert({name, UpperCase(name), LowerCase(name)});
      }
    RZGlobalUnlock();
    return names;
  }

  TComponent *Form1, *Form2;
  TLinkComp *A, *Sub, *B, *E;
  TRZBasicPin *AOut, *AIns1, *SubOut, *BOut, *EOut;
  TComponent* Other = nullptr;     // a root a row makes
  std::vector<TComponent*> Extra; // further roots a row makes, freed before the scene's
  std::vector<Ref<TRZBasicPin>> Held;
  std::vector<Ref<TRZBasicPinList>> Lists;
};

using TPinOf = TRZBasicPin* TScene::*;
struct TExpect {
  String Name;
  TComponent* TScene::*From;
  TPinOf Pin; // nullptr: no pin
};
struct TRow {
  const char* Change;
  std::function<void(TScene&)> Apply;
  std::vector<TExpect> Expect;
};

// Looks every name up from every root, through the index and by the walk; the pins found.
int32_t LookUpAll(const TScene& AScene, const std::set<String>& ANames) {
  int32_t found = 0;
  for (TComponent* root : AScene.Roots())
    for (const String& name : ANames) {
      TRZBasicPin* pin = RZFindPinByLinkName(name, root);
      EXPECT_EQ(pin, RZFindPinByLinkNameByWalk(name, root)) << name << " from " << (root ? root->Name() : "nil");
      found += pin != nullptr;
    }
  EXPECT_TRUE(RZPinLinkIndexBuilt());
  return found;
}

// Pins made and freed while nothing looks pins up, until the index is dropped.
void DropIndexByChurn() {
  TComponent* churn = NewRoot("Churn");
  for (int32_t i = 0; i < 1000 && RZPinLinkIndexBuilt(); ++i) NewComp(churn, "C")->Free();
  churn->Free();
  EXPECT_FALSE(RZPinLinkIndexBuilt());
}

TEST(PinLinkNames, TheIndexAnswersWhatTheWalkAnswersAfterEveryChangeOfAName) {
  const std::vector<TRow> rows = {
      {"nothing changed", [](TScene&) {},
       {{"A.Out", &TScene::Form1, &TScene::AOut}, {"a.ins.PIN1", &TScene::Form1, &TScene::AIns1},
        {"A.Sub.Out", &TScene::Form1, &TScene::SubOut}, {"Form2:E.Out", &TScene::Form1, &TScene::EOut},
        {"E.Out", &TScene::Form2, &TScene::EOut}, {"E.Out", &TScene::Form1, nullptr},
        {"Form1:A.Out", &TScene::Form1, &TScene::AOut}, {"Form3:E.Out", &TScene::Form1, nullptr}}},
      {"a pin registered", [](TScene& S) { S.BOut = NewComp(S.Form1, "C")->FOut.Get(); },
       {{"C.Out", &TScene::Form1, &TScene::BOut}}},
      {"a pin unregistered", [](TScene& S) { S.B->FOut = nullptr; }, {{"B.Out", &TScene::Form1, nullptr}}},
      {"a pin renamed", [](TScene& S) { S.AOut->SetName("Signal"); },
       {{"A.Signal", &TScene::Form1, &TScene::AOut}, {"A.Out", &TScene::Form1, nullptr}}},
      {"a pin renamed to a name with a point", [](TScene& S) { S.AOut->SetName("Sub.In"); },
       {{"A.Sub.In", &TScene::Form1, &TScene::AOut}}},
      {"a pin made a preview", [](TScene& S) { S.AOut->SetPreviewPin(true); }, {{"A.Out", &TScene::Form1, nullptr}}},
      {"its owner renamed", [](TScene& S) { S.A->SetName("A2"); },
       {{"A2.Out", &TScene::Form1, &TScene::AOut}, {"A.Out", &TScene::Form1, nullptr}}},
      {"an owner further up renamed", [](TScene& S) { S.A->SetName("Host"); },
       {{"Host.Sub.Out", &TScene::Form1, &TScene::SubOut}, {"A.Sub.Out", &TScene::Form1, nullptr}}},
      {"its owner re-parented", [](TScene& S) { S.B->InsertComponent(S.Sub); },
       {{"B.Sub.Out", &TScene::Form1, &TScene::SubOut}, {"A.Sub.Out", &TScene::Form1, nullptr}}},
      {"an owner further up moved to another root", [](TScene& S) { S.E->InsertComponent(S.A); },
       {{"Form2:E.A.Sub.Out", &TScene::Form1, &TScene::SubOut}, {"E.A.Out", &TScene::Form2, &TScene::AOut},
        {"A.Out", &TScene::Form1, nullptr}}},
      {"an owner let go, a root of its own",
       [](TScene& S) {
         S.Form1->RemoveComponent(S.A);
         S.Extra.push_back(S.A);
         S.Other = S.A;
       },
       {{"A:Sub.Out", &TScene::Form1, &TScene::SubOut}, {"Out", &TScene::Other, &TScene::AOut},
        {"A.Out", &TScene::Form1, nullptr}}},
      {"a root renamed", [](TScene& S) { S.Form2->SetName("Form3"); },
       {{"Form3:E.Out", &TScene::Form1, &TScene::EOut}, {"Form2:E.Out", &TScene::Form1, nullptr},
        {"E.Out", &TScene::Form2, &TScene::EOut}}},
      {"a component freed with what it owns", [](TScene& S) { S.A->Free(); },
       {{"A.Out", &TScene::Form1, nullptr}, {"A.Sub.Out", &TScene::Form1, nullptr},
        {"B.Out", &TScene::Form1, &TScene::BOut}}},
      {"a pin held past its list's end, the list renamed first",
       [](TScene& S) {
         S.A->FIns->SetListName("Inputs");
         S.Held.push_back(Ref<TRZBasicPin>(S.AIns1));
         S.A->FIns = nullptr;
       },
       {{"A.Pin1", &TScene::Form1, &TScene::AIns1}, {"A.Inputs.Pin1", &TScene::Form1, nullptr},
        {"A.Ins.Pin1", &TScene::Form1, nullptr}}},
      {"pins in a list renamed, added, let go and renamed by index",
       [](TScene& S) {
         S.A->FIns->SetListName("Inputs");
         S.A->FIns->SetCount(4);
         S.A->FIns->Rename(3, "Last");
         S.AIns1 = S.A->FIns->GetPin(3);
         S.A->FIns->Delete(0);
       },
       {{"A.Inputs.Last", &TScene::Form1, &TScene::AIns1}, {"A.Ins.Pin1", &TScene::Form1, nullptr},
        {"A.Inputs.Pin3", &TScene::Form1, nullptr}}},
      {"a free pin taken into a list that only refers to pins, and out again",
       [](TScene& S) {
         Ref<TRZBasicPinList> list(TRZPinList::Create(S.B, nullptr, TRZPinCategories{pcSource, pcSink}, false));
         S.Lists.push_back(list);
         list->SetListName("Refs");
         list->Add(S.BOut);
         list->Add(S.AIns1); // still named by the list that owns it
         list->Add(S.B->FIn.Get());
         list->Remove(S.B->FIn.Get());
         S.SubOut = S.B->FIn.Get();
       },
       {{"B.Refs.Out", &TScene::Form1, &TScene::BOut}, {"B.Out", &TScene::Form1, nullptr},
        {"A.Ins.Pin1", &TScene::Form1, &TScene::AIns1}, {"B.In", &TScene::Form1, &TScene::SubOut}}},
      {"while loading: unnamed components named after their pins exist",
       [](TScene& S) {
         TComponentCreationScope loading(TComponentState{csLoading});
         TLinkComp* first = TLinkComp::Create(S.Form1);
         TLinkComp* second = TLinkComp::Create(S.Form1);
         S.AOut = first->FOut.Get();
         S.BOut = second->FOut.Get();
         S.SubOut = first->FIn.Get();
         // Unnamed, both are "Out" seen from the root: the first made answers.
         EXPECT_EQ(RZFindPinByLinkName("Out", S.Form1), S.AOut);
         first->SetName("L1");
         second->SetName("L2");
       },
       {{"L1.Out", &TScene::Form1, &TScene::AOut}, {"L2.Out", &TScene::Form1, &TScene::BOut},
        {"Out", &TScene::Form1, nullptr}}},
      {"two pins of one name: the first made answers, then the other",
       [](TScene& S) {
         // A component named like A's list holds a pin named like the list's.
         TLinkComp* twin = NewComp(S.A, "Ins");
         twin->FIns = nullptr;
         twin->FIn->SetName("Pin1");
         S.SubOut = twin->FIn.Get();
         EXPECT_EQ(RZFindPinByLinkName("A.Ins.Pin1", S.Form1), S.AIns1);
         S.A->FIns->SetListName("Inputs");
       },
       {{"A.Ins.Pin1", &TScene::Form1, &TScene::SubOut}, {"A.Inputs.Pin1", &TScene::Form1, &TScene::AIns1}}},
      {"two roots of one name: the first made answers",
       [](TScene& S) {
         TComponent* again = NewRoot("FORM2");
         S.Extra.push_back(again);
         S.BOut = NewComp(again, "E")->FOut.Get();
       },
       {{"form2:E.Out", &TScene::Form1, &TScene::EOut}, {"E.Out", &TScene::Form2, &TScene::EOut}}},
  };
  // The index is kept up through the change, or built only at the look-ups
  // after it, or dropped (pins made and freed while nothing looked) and built
  // again before the change or after it.
  enum TRun { KeptUp, BuiltAfter, RebuiltBefore, RebuiltAfter };
  const char* const runs[] = {"kept up through the change", "built after the change", "rebuilt before the change",
                              "rebuilt after the change"};
  for (TRun run : {KeptUp, BuiltAfter, RebuiltBefore, RebuiltAfter})
    for (const TRow& row : rows) {
      SCOPED_TRACE(row.Change);
      SCOPED_TRACE(runs[run]);
      TScene scene;
      const std::set<String> before = scene.Names();
      if (run == BuiltAfter) DropIndexByChurn();
      if (run != BuiltAfter) LookUpAll(scene, before);
      if (run == RebuiltBefore) {
        DropIndexByChurn();
        EXPECT_EQ(RZFindPinByLinkName("A.Out", scene.Form1), scene.AOut);
        EXPECT_TRUE(RZPinLinkIndexBuilt());
      }
      row.Apply(scene);
      if (run == RebuiltAfter) DropIndexByChurn();
      std::set<String> names = scene.Names();
      names.insert(before.begin(), before.end());
      names.insert({"", "Out", ":A.Out", "Form2:", "A.", ".Out", "Nobody.Out"});
      for (const TExpect& e : row.Expect) names.insert(e.Name);
      EXPECT_GT(LookUpAll(scene, names), 0);
      for (const TExpect& e : row.Expect)
        EXPECT_EQ(RZFindPinByLinkName(e.Name, scene.*e.From), e.Pin ? scene.*e.Pin : nullptr) << e.Name;
    }
}

} // namespace linknametest
} // namespace Korvane
