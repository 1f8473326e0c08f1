// The demo diagrams of Demos/: each is what the diagram editor's own save
// code writes for a small diagram built here (KV_UPDATE_DEMOS=1 writes them
// again); each committed file loads into a fresh graph and saves to the same
// bytes, and jq reads it. The demos are built by their groups' test files
// (DemoDiagramSupport.h).
#include <cstdlib>
#include <functional>
#include <vector>

#include "DemoDiagramSupport.h"
#include "JsonTestSupport.h"
#include "KRLed.h"
#include "Korvane.MainThread.h"
#include "Korvane.LoaderInitialization.Utils.h"
#include "WYLogger.h"
#include "WYLowPass.h"
#include "WYSignalGen.h"

namespace Korvane::demotest {
namespace {


TEST_F(DemoDiagrams, EachLoadsIntoAFreshGraphAndSavesToTheSameBytes) {
  const bool update = std::getenv("KV_UPDATE_DEMOS") && String(std::getenv("KV_UPDATE_DEMOS")) == "1";
  for (const TDemo& demo : AllDemos()) {
    SCOPED_TRACE(demo.File);
    const String committed = String(KV_DEMOS) + "/" + demo.File;
    if (update) {
      TDemoUnit unit;
      demo.Build(unit);
      ASSERT_TRUE(unit.Files()->Save(DemoProduct, committed)) << unit.Errors;
    }
    const String again = (Folder / demo.File).string();
    {
      TDemoUnit unit;
      ASSERT_TRUE(unit.Files()->Load(committed, dmDesign, nullptr)) << unit.Errors;
      ASSERT_TRUE(unit.Files()->Save(DemoProduct, again)) << unit.Errors;
    }
    const std::string bytes = ReadAll(committed);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(ReadAll(again), bytes);
    const int status = std::system(("jq -e '.Content == \"Pinlace Diagram\" and .Version == \"2\"' '" + committed +
                                    "' > /dev/null")
                                       .c_str());
    EXPECT_EQ(status, 0);
  }
}

// Each demo opened for editing, run and stopped: saved, it is still the file
// it was opened from. Then debugged and stopped: the same but for the values
// its components took from the data flowing meanwhile, which a stop from
// debugging keeps (a segment indicator's Value, once a tick came through).
TEST_F(DemoDiagrams, EachRunAndDebugStoppedLeavesTheDiagramAsOpened) {
  const std::string withoutValues = "del(.Units[].\"*\"[]?.Instance[]?.Value)";
  for (const TDemo& demo : AllDemos()) {
    SCOPED_TRACE(demo.File);
    const String committed = String(KV_DEMOS) + "/" + demo.File;
    const String again = (Folder / demo.File).string();
    TDemoUnit unit;
    ASSERT_TRUE(unit.Files()->Load(committed, dmDesign, nullptr)) << unit.Errors;
    for (bool debug : {false, true}) {
      SCOPED_TRACE(debug ? "debugged" : "run");
      unit.Graph->StartExecution(debug);
      ProcessMainThreadExecuteQueueAll();
      unit.Graph->StopExecution();
      ProcessMainThreadExecuteQueueAll();
      ASSERT_TRUE(unit.Files()->Save(DemoProduct, again)) << unit.Errors;
      if (debug)
        EXPECT_EQ(Jq(ReadAll(again), withoutValues), Jq(ReadAll(committed), withoutValues));
      else
        EXPECT_EQ(ReadAll(again), ReadAll(committed));
    }
  }
}

// An LED whose colour and glow the user changed keeps them through the
// diagram file: stored in its instance, the list link at most once, read back.
TEST_F(DemoDiagrams, AnLedsChangedColourSurvivesSaveAndLoad) {
  const String file = (Folder / "ColouredLed.rzx").string();
  {
    TDemoUnit unit;
    auto* led = unit.Add<TKRLed>("Led", {48, 48});
    led->SetColor(TAlphaColor(0xFF0000FF));
    led->SetShowGlow(false);
    ASSERT_TRUE(unit.Files()->Save(DemoProduct, file)) << unit.Errors;
  }
  EXPECT_EQ(std::system(("jq -e '[.. | objects | .TKRLed? // empty] | length == 1 and (.[0] | has(\"Color\") and "
                         ".ShowGlow == false)' '" + file + "' > /dev/null")
                            .c_str()),
            0)
      << ReadAll(file);
  // Every occurrence, also a repeated member of one object.
  EXPECT_EQ(std::system(("jq -n -e --stream '[inputs | select(length == 2 and .[0][-1] == \"_OwnerCollection\")] "
                         "| length <= 1' '" + file + "' > /dev/null")
                            .c_str()),
            0)
      << ReadAll(file);
  TDemoUnit unit;
  ASSERT_TRUE(unit.Files()->Load(file, dmDesign, nullptr)) << unit.Errors;
  auto* led = dynamic_cast<TKRLed*>(unit.Root->FindComponent("Led1"));
  ASSERT_NE(led, nullptr);
  EXPECT_EQ(led->Color(), TAlphaColor(0xFF0000FF));
  EXPECT_FALSE(led->ShowGlow());
}

// Every component class of every package, made as a reader makes it: each
// property it (or the owner of a property group) is made with other than its
// declared default, set back to that default, reads back so from the
// document form, where a read starts from the made value.
TEST_F(DemoDiagrams, EveryPropertySetBackToItsDeclaredDefaultReadsBack) {
  struct TPlace {
    String Path; // "Border.BevelInner."
    const TPublishedProperty* Property;
  };
  // The object a path leads to from a component, nil where it leads nowhere.
  auto resolve = [](TObject* AObject, const String& APath) -> TObject* {
    for (size_t at = 0, dot; AObject && (dot = APath.find('.', at)) != String::npos; at = dot + 1) {
      const TPublishedProperty* p = FindPublishedProperty(AObject->ClassType(), APath.substr(at, dot - at));
      AObject = p ? p->GetValue(AObject).AsObject() : nullptr;
    }
    return AObject;
  };
  int32_t checked = 0;
  for (TClass cls : GetPublishedClasses()) {
    if (!cls->CanCreate<TComponent*>()) continue;
    auto make = [&] {
      TComponentCreationScope loading(TComponentState{csLoading});
      return static_cast<TComponent*>(cls->CreateInstance<TComponent*>(nullptr));
    };
    TComponent* made = make();
    std::vector<TPlace> places;
    std::function<void(TObject*, const String&)> walk = [&](TObject* AObject, const String& APath) {
      for (const TPublishedProperty* p : GetPublishedProperties(AObject->ClassType())) {
        if (p->HasDefault() && !p->IsDefault(AObject)) places.push_back({APath, p});
        if (p->PropType()->Kind() != tkClass || APath.size() > 200) continue;
        TObject* group = p->GetValue(AObject).AsObject();
        if (group && !dynamic_cast<TComponent*>(group) && !dynamic_cast<TCollection*>(group))
          walk(group, APath + p->Name() + ".");
      }
    };
    walk(made, "");
    if (places.empty()) {
      made->Free();
      continue;
    }
    for (const TPlace& place : places) place.Property->SetValue(resolve(made, place.Path), place.Property->Default());
    const Ref<IJsonElement> json = TJsonSerialize::ToJson(made);
    TComponent* copy = make();
    TJsonSerialize::FromJson(json.Get(), copy);
    for (const TPlace& place : places) {
      SCOPED_TRACE(cls->ClassName() + "." + place.Path + place.Property->Name());
      const String set = place.Property->GetValue(resolve(made, place.Path)).ToString();
      EXPECT_EQ(place.Property->GetValue(resolve(copy, place.Path)).ToString(), set);
      ++checked;
    }
    copy->Free();
    made->Free();
  }
  EXPECT_GT(checked, 300);
}

// The chain demo as the headless package reads it: three components wired in
// order, the logger's progress on a dispatcher of its own, nothing running in
// dmDesign.
TEST_F(DemoDiagrams, TheChainLoadsHeadlessInDesignWiredAndIdle) {
  std::unique_ptr<TComponent, void (*)(TComponent*)> root(TDataModule::Create(nullptr), [](TComponent* c) { c->Free(); });
  root->SetName("Host");
  Ref<IRZEDesignerInterface> designer = Ref<IRZEDesignerInterface>::Attach(Pinlace_CreateEditorDesigner(root.get()));
  Ref<IRZEGraphModel> graph = Ref<IRZEGraphModel>::Attach(Pinlace_CreateGraph(designer.Get()));
  ASSERT_TRUE(Pinlace_LoadGraph((String(KV_DEMOS) + "/SignalChain.rzx").c_str(), designer.Get(), graph.Get(), dmDesign));
  TComponent *g = nullptr, *l = nullptr, *o = nullptr;
  ASSERT_TRUE(graph->GetHostsideComponentByName("SignalGen1", g));
  ASSERT_TRUE(graph->GetHostsideComponentByName("LowPass1", l));
  ASSERT_TRUE(graph->GetHostsideComponentByName("Logger1", o));
  auto* gen = dynamic_cast<TWYSignalGen*>(g);
  auto* lp = dynamic_cast<TWYLowPass*>(l);
  auto* logger = dynamic_cast<TWYLogger*>(o);
  ASSERT_TRUE(gen && lp && logger);
  EXPECT_TRUE(gen->OutputPin()->IsConnectedTo(lp->InputPin()));
  EXPECT_TRUE(lp->OutputPin()->IsConnectedTo(logger->InputPin()));
  ASSERT_EQ(logger->ProgressPin()->GetStateDispatcherCount(), 1);
  EXPECT_EQ(logger->ProgressPin()->GetStateDispatcher(0)->GetName(), "Progress");
  EXPECT_TRUE(gen->ComponentState().Contains(csDesigning));
  EXPECT_FALSE(gen->IsRunning());
  EXPECT_FALSE(logger->IsOpen());
  EXPECT_EQ(gen->SampleRate(), 8000);
  EXPECT_EQ(logger->Ceiling(), 8 * 256 * 8);
}

} // namespace
} // namespace Korvane::demotest
