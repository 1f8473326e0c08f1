// The IDE's designer over a root data module with a diagram graph on it, as
// the shell sets them up: names, the invisible binding manager, the queued
// insertion reports, deletion, selection paths, editors and freed persistents.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "Korvane.Attributes.h"
#include "Korvane.MainThread.h"
#include "QBMultiInputLogic.h"
#include "RZEditorComponent.h"
#include "RZEditorDesigner.h"
#include "RZPinBindingManager.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

// Defined in EditorDesignerClasses.cpp. The tests here hold only the class reference, so they
// create this component through the designer and use it as a plain TComponent.
TClass SignalGenClass();

// A class whose name base keeps its one capital after the "T".
class TTest : public TComponent {
  KV_CLASS_INLINE(TTest, TComponent)
public:
  using TComponent::TComponent;
  using KV_Constructors = TConstructors<TArgs<TComponent*>>;
};

// A component the designer's DeleteSelection leaves alone.
class TKeepMe : public TComponent {
  KV_CLASS_INLINE(TKeepMe, TComponent)
public:
  using TComponent::TComponent;
  using KV_Constructors = TConstructors<TArgs<TComponent*>>;
};
// This attribute is what sets the class apart from TTest: DeleteSelection is expected to skip a
// component whose class carries it.
KV_PUBLISHED(TKeepMe) { Published.Attr<PermanentComponentAttribute>(); }

namespace {

// Records what the designer tells a graph's pin updater.
class TRecordingNotifier : public TInterfacedObject, public IRZEComponentNotifier {
  KV_CLASS_INLINE(TRecordingNotifier, TInterfacedObject, IRZEComponentNotifier)
public:
  // Only counts the call. No undo step is built, so a test can tell that the designer asked for
  // one without needing a graph.
  void AddCreateUndo(const Ref<IClassTypeInfo>&) override { ++CreateUndos; }
  void AddDeleteUndo(TComponent*) override { ++DeleteUndos; }
  void AddComponent(TComponent* AComponent, bool) override { Added.push_back(AComponent); }
  // Pointers are kept raw and may outlive their components, as after a DeleteComponent. Compare
  // them, never dereference them.
  void RemoveComponent(TComponent* AComponent) override { Removed.push_back(AComponent); }
  int32_t CreateUndos = 0, DeleteUndos = 0;
  std::vector<TComponent*> Added, Removed;
};

// Records the items a selection listener hears of.
class TRecordingListener : public TInterfacedObject, public ISelectionChange {
  KV_CLASS_INLINE(TRecordingListener, TInterfacedObject, ISelectionChange)
public:
  void SelectionChanged() override { ++Changes; }
  void BeginModify() override {}
  void EndModify() override {}
  // The hook runs inside the delivery, which lets a test question the designer at that very
  // moment. While it is unset the report is ignored.
  void ItemModified() override {
    if (OnModified) OnModified();
  }
  void ItemAdded(TPersistent* AItem) override { Added.push_back(AItem); }
  void ItemDeleted(TPersistent* AItem) override { Deleted.push_back(AItem); }
  void RefreshView() override {}
  void ResetObjectInspector() override {}
  void BindingAdded(TObject*) override {}
  void BindingRemoved(TObject*) override {}
  void DesignerClosing() override {}
  int32_t Changes = 0;
  std::vector<TPersistent*> Added, Deleted;
  TProc<> OnModified;
};

// It has no owner, so a test that creates one must free it itself.
class TLoosePersistent : public TPersistent {
  KV_CLASS_INLINE(TLoosePersistent, TPersistent)
};

// Each test gets its own designer, root, notifier and listener. Root is a raw pointer freed in
// TearDown, so a test that frees it or changes the designer's root has to put a valid one back
// before it ends.
struct EditorDesigner : ::testing::Test {
  void SetUp() override {
    // Runs whatever an earlier test left queued, so that it cannot be counted in this one.
    ProcessMainThreadExecuteQueueAll();
    // The lambda reads the field at each call, so a test can flip Designing halfway through and
    // affect the components it creates afterwards.
    Designer = Ref<TEditorDesigner>(TEditorDesigner::Create(TFunc<bool>([this] { return Designing; })));
    Root = TRootDataModule::Create(nullptr, Designer.Get());
    Root->SetName("__PinlaceRootUnit__");
    Designer->SetRootComponent(Root);
    // Drained before the recorders are attached. Reports queued while the root was set up would
    // otherwise show up in Added and upset the exact lists and counts the tests compare.
    ProcessMainThreadExecuteQueueAll();
    Notifier = Ref<TRecordingNotifier>(TRecordingNotifier::Create());
    Designer->AddComponentNotifier(Ref<IRZEComponentNotifier>(Notifier.Get()));
    Listener = Ref<TRecordingListener>(TRecordingListener::Create());
    Designer->AddSelectionChangeNotify(Ref<ISelectionChange>(Listener.Get()));
  }
  void TearDown() override {
    // The recorders are detached first, so freeing the root is no longer reported to them. The
    // designer is released after the root, and the last drain leaves nothing queued for the next
    // test.
    Designer->RemoveSelectionChangeNotify(Ref<ISelectionChange>(Listener.Get()));
    Designer->RemoveComponentNotifier(Ref<IRZEComponentNotifier>(Notifier.Get()));
    FreeObject(Root);
    Designer->SetRootComponent(nullptr);
    Designer = nullptr;
    ProcessMainThreadExecuteQueueAll();
  }
  template <class T> TComponent* Create(bool ALoading = false) { return Create(T::ClassInfo(), ALoading); }
  // Goes through the designer and not the class's own Create, because naming, the undo request and
  // the queued insertion report all come from CreateComponent.
  TComponent* Create(TClass AClass, bool ALoading = false) {
    return Designer->CreateComponent(GetClassTypeInfo(AClass), ALoading);
  }

  bool Designing = true;
  Ref<TEditorDesigner> Designer;
  TRootDataModule* Root = nullptr;
  Ref<TRecordingNotifier> Notifier;
  Ref<TRecordingListener> Listener;
};

TEST_F(EditorDesigner, NewComponentsAreNamedAfterTheirClassWithoutTheTAndTheLibraryPrefix) {
  // TWYSignalGen loses the "T" and the "WY", then gets the first free number. TQBAnd likewise
  // becomes And1, while TTest loses only its "T" since a single capital is no prefix.
  EXPECT_EQ(Create(SignalGenClass())->Name(), "SignalGen1");
  EXPECT_EQ(Create(SignalGenClass())->Name(), "SignalGen2");
  EXPECT_EQ(Create<TQBAnd>()->Name(), "And1");
  EXPECT_EQ(Create<TTimer>()->Name(), "Timer1");
  EXPECT_EQ(Create<TTest>()->Name(), "Test1");
  EXPECT_EQ(Designer->UniqueName("Test"), "Test2"); // the base as given
  // One request for each of the five Create calls. UniqueName only works out a name, so it adds
  // none.
  EXPECT_EQ(Notifier->CreateUndos, 5);
  // Names and look-ups leave the binding manager out.
  EXPECT_EQ(Designer->GetComponentNames(), (std::vector<String>{"SignalGen1", "SignalGen2", "And1", "Timer1", "Test1"}));
  EXPECT_EQ(Designer->GetComponent("And1"), Root->FindComponent("And1"));
  EXPECT_EQ(Designer->GetComponent(Root->GetBindingManager()->Name()), nullptr);
  // Look-up is case-sensitive: "And1" exists, "and1" finds nothing.
  EXPECT_EQ(Designer->GetComponent("and1"), nullptr);
}

TEST_F(EditorDesigner, AGraphHearingAModifiedLearnsTheObjectsItNames) {
  TComponent* a = Create<TTest>();
  TComponent* b = Create<TTest>();
  // What a graph asks its designer while the report is delivered.
  std::vector<std::pair<bool, std::vector<TObject*>>> heard;
  Listener->OnModified = [&] {
    std::vector<TObject*> objects;
    const bool named = static_cast<IRZEDesignerInterface*>(Designer.Get())->GetModifiedObjects(objects);
    heard.emplace_back(named, objects);
  };
  // Wraps the designer for the one component a. Its reports must still arrive at the listener
  // registered with the wrapped designer.
  Ref<IDesigner> single(TSingleComponentDesigner::Create(Ref<IDesigner>(Designer.Get()), a));
  struct TRow {
    const char* Case;
    std::function<void()> Report;
    bool Named;
    std::vector<TObject*> Objects;
  };
  // The first row names b before a, against creation order, so it also shows that the list is
  // passed on in the order given.
  const TRow rows[] = {
      {"named", [&] { Designer->ModifiedObjects({b, a}); }, true, {b, a}},
      {"plain", [&] { Designer->Modified(); }, false, {}},
      {"through a component editor's designer", [&] { single->ModifiedObjects({a}); }, true, {a}},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Case);
    heard.clear();
    r.Report();
    // Exactly one delivery per report. It has to be an ASSERT because the next lines index
    // heard[0].
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, r.Named);
    EXPECT_EQ(heard[0].second, r.Objects);
  }
  // The hook captures locals by reference, so it is dropped before they go out of scope.
  Listener->OnModified = nullptr;
  std::vector<TObject*> after;
  // The objects are known only while a report is being delivered; afterwards the query fails
  // again.
  EXPECT_FALSE(static_cast<IRZEDesignerInterface*>(Designer.Get())->GetModifiedObjects(after));
}

TEST_F(EditorDesigner, InsertionsAreReportedThroughTheQueueAndRemovalsAtOnce) {
  TComponent* c = Create<TTest>();
  EXPECT_TRUE(Notifier->Added.empty());
  // The result is the number of queued calls run: one insertion, one call.
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 1u);
  EXPECT_EQ(Notifier->Added, (std::vector<TComponent*>{c}));
  EXPECT_EQ(Listener->Added, (std::vector<TPersistent*>{c}));
  // Selected first, so that the deletion also has to take it out of the selection.
  Designer->SelectComponent(c);
  Designer->DeleteComponent(c);
  EXPECT_EQ(Notifier->DeleteUndos, 1);
  EXPECT_EQ(Notifier->Removed, (std::vector<TComponent*>{c}));
  EXPECT_TRUE(Designer->GetSelection().empty());
  ASSERT_FALSE(Listener->Deleted.empty());
  EXPECT_EQ(Listener->Deleted.front(), c);
  // Made while the diagram runs: not designing.
  Designing = false;
  TComponent* running = Create<TTest>();
  EXPECT_FALSE(running->ComponentState().Contains(csDesigning));
}

TEST_F(EditorDesigner, AComponentFreedBeforeItsQueuedReportIsNeverTouched) {
  TComponent* a = Create<TTest>();
  TComponent* b = Create<TTest>();
  FreeObject(a); // e.g. an undo right after the drop
  TComponent* moved = Create<TTest>();
  TDataModule* other = TDataModule::Create(nullptr);
  // Changing the owner has the same effect as freeing: the report queued for this component is
  // dropped. Of the three created, only b is reported.
  Root->RemoveComponent(moved);
  other->InsertComponent(moved);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(Notifier->Added, (std::vector<TComponent*>{b}));
  FreeObject(other);
  // The root runs what it still has queued when it goes.
  Create<TTest>();
  // The count is 1 here, for b. Freeing the root must run the pending report of the component just
  // created and bring it to 2, with no drain in between.
  const size_t before = Notifier->Added.size();
  FreeObject(Root);
  EXPECT_EQ(Notifier->Added.size(), before + 1);
  // TearDown frees Root, so a new one takes the place of the freed one.
  Root = TRootDataModule::Create(nullptr, Designer.Get());
  Designer->SetRootComponent(Root);
}

TEST_F(EditorDesigner, TheBindingManagerIsInvisibleToTheGraph) {
  Ref<TRZEGraph> graph(TRZEGraph::Create("Unit.pld", Root, Ref<IRZEDesignerInterface>(Designer.Get()), nullptr,
                                         nullptr, true, true));
  ProcessMainThreadExecuteQueueAll();
  // The baseline is taken after the drain, so steps from setting up the graph are not mistaken for
  // steps caused by the second manager.
  const int32_t steps = graph->GetUndoList()->GetCount();
  TComponent* second = Designer->CreateComponent(GetClassTypeInfo(TRZPinBindingManager::ClassInfo()), false);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(graph->GetUndoList()->GetCount(), steps);
  EXPECT_EQ(graph->FProxiesList.GetComponentProxy(second, false), nullptr);
  EXPECT_EQ(graph->FProxiesList.GetComponentProxy(Root->GetBindingManager(), false), nullptr);
  // An ordinary component gets its step and its box.
  TComponent* gen = Create(SignalGenClass());
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(graph->GetUndoList()->GetCount(), steps + 1);
  EXPECT_NE(graph->FProxiesList.GetComponentProxy(gen, false), nullptr);
  // The graph is shut down while the root and designer it was given still exist, ahead of
  // TearDown.
  graph->Destroying();
  graph = nullptr;
}

TEST_F(EditorDesigner, DeleteSelectionLeavesPermanentComponentsAndClearsTheSelection) {
  TComponent* a = Create<TTest>();
  TComponent* keep = Create<TKeepMe>();
  TComponent* b = Create<TTest>();
  ProcessMainThreadExecuteQueueAll();
  Designer->SetSelection({a, keep, b});
  Designer->DeleteSelection();
  EXPECT_EQ(Root->FindComponent("Test1"), nullptr);
  EXPECT_EQ(Root->FindComponent("Test2"), nullptr);
  EXPECT_EQ(Root->FindComponent("KeepMe1"), keep);
  // The selection ends up empty even though keep was in it and survives.
  EXPECT_TRUE(Designer->GetSelection().empty());
  EXPECT_EQ(Notifier->DeleteUndos, 0); // no snapshot here
}

TEST_F(EditorDesigner, SelectionStringsNameTheParentsUpToTheForm) {
  TForm* form = TForm::Create(nullptr);
  form->SetName("Form1");
  Designer->SetRootComponent(form);
  TPanel* panel = TPanel::Create(form);
  panel->SetName("P");
  panel->SetParent(form);
  TButton* button = TButton::Create(form);
  button->SetName("Go");
  button->SetParent(panel);
  // Three items give two strings, since the loose persistent has no component name to offer.
  Designer->SetSelection({button, panel, TLoosePersistent::Create()});
  Ref<IStringArrayList> strings = Designer->GetSelectionStrings();
  ASSERT_EQ(strings->GetCount(), 2);
  // The path runs from the outermost parent below the form to the component: the button sits on P,
  // so it reads "P.Go", without "Form1".
  EXPECT_EQ(strings->GetItem(0), "P.Go");
  EXPECT_EQ(strings->GetItem(1), "P");
  // Nothing owns the loose persistent, and the selection holds the only pointer to it.
  FreeObject(Designer->GetSelection()[2]);
  // Set back: whole names of the root's components only.
  Ref<IStringArrayList> names(TStringArrayList::Create());
  names->Add("Go");
  names->Add("P.Go");
  names->Add("P");
  Designer->SetSelectionStrings(names);
  // "Go" and "P" match component names; "P.Go" matches none and is skipped. The strings read from
  // a selection therefore do not always restore it.
  EXPECT_EQ(Designer->GetSelection(), (TObjectList{button, panel}));
  // The selection is emptied and the old root put back before the form goes, because freeing the
  // form also frees the selected button and panel.
  Designer->ClearSelection();
  Designer->SetRootComponent(Root);
  FreeObject(form);
}

TEST_F(EditorDesigner, AComponentWithoutAnEditorHasAnEmptyMenu) {
  TComponent* c = Create<TTest>();
  Ref<IComponentEditorMenuItems> items = Designer->ComponentEditorGetMenuItems(c);
  // The list itself is present even without an editor, so callers get a count of zero and not a
  // null reference.
  ASSERT_TRUE(items);
  EXPECT_EQ(items->GetCount(), 0);
  EXPECT_FALSE(Designer->ComponentEditorExecute(c));
}

TEST_F(EditorDesigner, AFreedPersistentReachesTheListenersOnTheMainThreadOnly) {
  auto* mine = TLoosePersistent::Create();
  Designer->SetSelection({mine});
  // The listener hears of it within this call; no queue has to be run first.
  FreeObject(mine);
  ASSERT_FALSE(Listener->Deleted.empty());
  EXPECT_EQ(Listener->Deleted.back(), mine);
  const size_t heard = Listener->Deleted.size();
  // Joining ends the other thread's work before the count is compared, so an unwanted report could
  // not arrive late and go unnoticed.
  std::thread([] { FreeObject(TLoosePersistent::Create()); }).join();
  EXPECT_EQ(Listener->Deleted.size(), heard);
  Designer->ClearSelection();
}

} // namespace
} // namespace Korvane
