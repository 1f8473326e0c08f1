// The clipboard tests' unit: a root with a designer that keeps selection
// strings and deletes its selection, a graph that records the undo pushes it
// is asked for, and a registered timer component.
#pragma once

#include <gtest/gtest.h>

#include "DiagramTestSupport.h"
#include "Korvane.Pinlace.Clipboard.h"
#include "Vcl.Clipbrd.h"

namespace Korvane {
namespace diagramtest {

// Builds a small live diagram for each clipboard test: a root data module, a designer over it and
// a root graph over the designer. Tests add components through the designer, find their boxes
// through the graph, and choose the selection by assigning names to the designer's string list.
// Undo requests and error messages are recorded in lists the tests read. The objects go down in
// the reverse order of their creation, and an object count taken before the first one must then
// match again.
class TClipTimer : public TLockComponent {
  KV_CLASS_INLINE(TClipTimer, TLockComponent)
public:
  explicit TClipTimer(TComponent* AOwner) : TLockComponent(AOwner) { FOut = MakePin(ptSource, this, FLock, "Out"); }

private:
  Ref<TRZBasicPin> FOut;
};

class TClipDesigner : public TTestDesigner {
  KV_CLASS_INLINE(TClipDesigner, TTestDesigner)
public:
  using TTestDesigner::TTestDesigner;
  Ref<IStringArrayList> GetSelectionStrings() override {
    Ref<IStringArrayList> list(TStringArrayList::Create());
    for (const String& s : Strings) list->Add(s);
    return list;
  }
  // A null list empties the selection, since the loop condition tests AList before asking its
  // count.
  void SetSelectionStrings(const Ref<IStringArrayList>& AList) override {
    Strings.clear();
    for (int32_t i = 0; AList && i < AList->GetCount(); ++i) Strings.push_back(AList->GetItem(i));
  }
  void DeleteSelection() override {
    // The loop walks a copy, so it stays valid if a deletion changes Strings. Names no longer
    // found under the root are skipped.
    for (const String& s : std::vector<String>(Strings))
      if (TComponent* c = GetEditRoot()->FindComponent(s)) Delete(c);
    Strings.clear();
  }
  std::vector<String> Strings;
};

struct TUndoPush {
  TRZEUndoKind Kind;
  String Caption;
};

class TClipGraph : public TRZERootGraph {
  KV_CLASS_INLINE(TClipGraph, TRZERootGraph)
public:
  using TRZERootGraph::TRZERootGraph;
  void TryAddUndo(TRZEUndoKind AKind, const String& AType) override {
    // Recorded before the base call, so Pushes counts requests, whether or not the base adds a
    // step.
    Pushes.push_back({AKind, AType});
    TRZERootGraph::TryAddUndo(AKind, AType);
  }
  void AddSelectionUndo(TRZEUndoKind AKind, const String& AType) override {
    Pushes.push_back({AKind, AType});
    TRZERootGraph::AddSelectionUndo(AKind, AType);
  }
  std::vector<TUndoPush> Pushes;
};

inline const char* const Product = "Pinlace Studio - Graphical Programming";

// UTF-16LE units of AText, with a null unit when asked.
inline TBytes Utf16(const String& AText, bool ATerminated) {
  TBytes out;
  for (char16_t u : ToUTF16(AText)) {
    // Low byte first: U+20AC gives AC 20. A character beyond U+FFFF arrives as two units and so
    // takes four bytes.
    out.push_back(uint8_t(u & 0xFF));
    out.push_back(uint8_t(u >> 8));
  }
  if (ATerminated) {
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

struct DiagramClipboard : ::testing::Test {
  static void SetUpTestSuite() {
    // The static local limits the registration to once per process, even if the suite is set up
    // again.
    static bool once = [] {
      RegisterClasses({ClassOf<TClipTimer>()});
      return true;
    }();
    static_cast<void>(once);
  }
  void SetUp() override {
    StartCount = RZEObjectCount;
    Root = TDataModule::Create(nullptr);
    Root->SetName("UnitA");
    Designer = Ref<TClipDesigner>(TClipDesigner::Create(Root));
    Graph = Ref<TClipGraph>(TClipGraph::Create("UnitA.pld", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()), nullptr,
                                               nullptr, true, true));
    Graph->SetOnError([this](String AMessage) { Errors.push_back(AMessage); });
    // The clipboard outlives a test, so what an earlier one left is dropped here.
    Clipboard()->Clear();
  }
  void TearDown() override {
    Graph = nullptr;
    Designer = nullptr;
    FreeObject(Root);
    EXPECT_EQ(RZEObjectCount, StartCount);
  }
  template <class T> T* Add(const String& ABase) {
    // The base name gets a number: two calls with "Timer" give Timer1 and Timer2.
    return static_cast<T*>(Designer->Add([](TComponent* R) { return T::Create(R); }, ABase));
  }
  TRZEComponent* Box(TComponent* C) { return Graph->FProxiesList.GetComponentProxy(C, false); }
  String AllErrors() const {
    String all;
    for (const String& e : Errors) all += e + "\n";
    return all;
  }

  int32_t StartCount = 0;
  TDataModule* Root = nullptr;
  Ref<TClipDesigner> Designer;
  Ref<TClipGraph> Graph;
  std::vector<String> Errors;
};

} // namespace diagramtest
} // namespace Korvane
