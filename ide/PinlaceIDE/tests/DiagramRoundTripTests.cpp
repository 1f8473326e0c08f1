// Every component class of the IDE's packages through the diagram's storage:
// the real main window over the real load list (and the component packages
// no design package brings in) makes one of each registered component class
// on one diagram and gives every published property a value other than the
// one it has, inside property groups and collections too (which get items
// of every kind they take): another value as a user types it, the declared
// default, or one at the edges (the highest number, an empty or full set,
// text with line breaks, backslashes, control characters and a NUL); pin
// lists get more pins, properties and methods every binding they offer. The
// diagram is then saved as the IDE saves it, checked by jq and opened again;
// copied and pasted (into a new diagram and beside the originals); or the
// change is undone and redone, in one step or several. Every property of
// every component must come back as it was set. A form unit's page is
// walked the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "JsonTestSupport.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "Korvane.Serialization.h"
#include "Korvane.TypeInfo.h"
#include "Korvane.Types.h"
#include "MainFormUnit.h"
#include "PLPackages.h"
#include "RZEditorDesigner.h"
#include "RZEditorGraph.h"
#include "RZEditorUndo.h"
#include "RZPinBindingManager.h"
#include "RZPinList.h"
#include "ShellTestSupport.h"
#include "WYComponentCollection.h"
#include "WYComponentCollectionEditorFormUnit.h"
#include "System.Published.h"
#include "Vcl.Clipbrd.h"
#include "Vcl.Controls.h"
#include "Vcl.Dialogs.h"

namespace Korvane {
namespace {

using TSnapshot = std::map<String, String>;

// A property naming another component (compared and set by name, not walked into).
bool IsComponentReference(TObject* AOwner, TObject* AValue) {
  auto* c = dynamic_cast<TComponent*>(AValue);
  return c && c->Owner() != AOwner;
}

String FloatText(double AValue) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", AValue);
  return buffer;
}

// The value of every readable property of AObject and what it holds, by path.
void Snap(TObject* AObject, const String& APath, TSnapshot& AOut, std::set<TObject*>& AVisited, int ADepth) {
  if (!AObject || ADepth > 6 || !AVisited.insert(AObject).second) return;
  if (auto* coll = dynamic_cast<TCollection*>(AObject)) {
    AOut[APath + "Count"] = IntToStr(coll->Count());
    for (int32_t i = 0; i < coll->Count(); ++i)
      Snap(coll->Items(i), APath + "Items[" + IntToStr(i) + "].", AOut, AVisited, ADepth + 1);
  }
  if (auto* list = dynamic_cast<TRZBasicPinList*>(AObject)) {
    AOut[APath + "Count"] = IntToStr(list->GetCount());
    for (int32_t i = 0; i < list->GetCount(); ++i)
      AOut[APath + "Pins[" + IntToStr(i) + "]"] = list->GetPin(i) ? list->GetPin(i)->GetName() : String("(nil)");
  }
  if (auto* coll = dynamic_cast<TPersistentCollection*>(AObject)) {
    AOut[APath + "Count"] = IntToStr(coll->GetCount());
    for (int32_t i = 0; i < coll->GetCount(); ++i) {
      const String item = APath + "Items[" + IntToStr(i) + "].";
      AOut[item + "Class"] = coll->GetItem(i)->ClassName();
      Snap(coll->GetItem(i), item, AOut, AVisited, ADepth + 1);
    }
  }
  for (const TPublishedProperty* p : GetPublishedProperties(AObject->ClassType())) {
    if (!p->IsReadable()) continue;
    const String path = APath + p->Name();
    TValue v;
    try {
      v = p->GetValue(AObject);
    } catch (const Exception& e) {
      AOut[path] = "<raised " + e.Message() + ">";
      continue;
    }
    switch (p->PropType()->Kind()) {
    case tkFloat:
      // A time a document holds in its UTC form keeps its milliseconds.
      AOut[path] = p->HasAttribute<SerializeUTCTimeAttribute>(false)
                       ? FloatText(std::nearbyint(v.AsExtended() * 86400000.0) / 86400000.0)
                       : FloatText(v.AsExtended());
      break;
    case tkClass: {
      TObject* o = v.AsObject();
      if (!o) AOut[path] = "(nil)";
      else if (IsComponentReference(AObject, o)) AOut[path] = static_cast<TComponent*>(o)->Name();
      else Snap(o, path + ".", AOut, AVisited, ADepth + 1);
      break;
    }
    case tkInterface: {
      Ref<IInterface> i = v.AsInterface();
      TObject* o = i ? dynamic_cast<TObject*>(i.Get()) : nullptr;
      if (!i) AOut[path] = "(nil)";
      else if (!o) AOut[path] = "<interface " + p->PropType()->Name() + ">";
      else if (IsComponentReference(AObject, o)) AOut[path] = static_cast<TComponent*>(o)->Name();
      else Snap(o, path + ".", AOut, AVisited, ADepth + 1);
      break;
    }
    case tkMethod:
      AOut[path] = v.IsEmpty() || !v.TypeInfo()->Ops().IsNil || v.TypeInfo()->Ops().IsNil(v.GetReferenceToRawData()) ? "(empty)" : "<method set>";
      break;
    case tkPointer:
    case tkProcedure:
    case tkClassRef:
    case tkRecord: AOut[path] = "<record " + p->PropType()->Name() + ">"; break;
    default: AOut[path] = v.ToString(); break;
    }
  }
}

TSnapshot Snapshot(TComponent* AComponent) {
  TSnapshot s;
  std::set<TObject*> visited;
  Snap(AComponent, "", s, visited, 0);
  s.erase("Name");
  return s;
}

// Another value for an ordinal within its limits.
bool OtherOrdinal(const TPublishedProperty* AProp, int64_t ACurrent, int64_t& AValue) {
  const TTypeInfo* t = AProp->PropType();
  int64_t lo = t->MinValue(), hi = t->MaxValue();
  if (t->IsUnsigned() && hi < 0) hi = std::numeric_limits<int64_t>::max();
  const TValueLimits l = AProp->Limits();
  if (l.HasMin) lo = std::max(lo, l.MinValue.AsInt64());
  if (l.HasMax) hi = std::min(hi, l.MaxValue.AsInt64());
  if (t->Kind() == tkEnumeration) {
    if (hi <= lo) return false;
    AValue = ACurrent + 1 > hi ? lo : ACurrent + 1;
    return true;
  }
  for (int64_t step : {3, -3, 1, -1})
    if ((step > 0 && ACurrent <= hi - step) || (step < 0 && ACurrent >= lo - step)) {
      AValue = ACurrent + step;
      return true;
    }
  return false;
}

// The set's text with the members it lacks and without those it has.
String OtherSet(const TPublishedProperty* AProp, const String& ACurrent) {
  const TTypeInfo* element = AProp->PropType()->ElementType();
  String members;
  for (const String& name : GetEnumNames(element)) {
    const bool has = ACurrent.find("[" + name + ",") != String::npos || ACurrent.find("," + name + ",") != String::npos ||
                     ACurrent.find("," + name + "]") != String::npos || ACurrent == "[" + name + "]";
    if (!has) members += (members.empty() ? "" : ",") + name;
  }
  return "[" + members + "]";
}

// A value at the edge of what the property takes: the highest ordinal, the
// last enumeration member, an empty or a full set, a float of many digits,
// text with line breaks, tabs, backslashes, control characters and a NUL.
void EdgeValue(TObject* AObject, const TPublishedProperty* AProp, const TValue& ACurrent) {
  const TTypeInfo* t = AProp->PropType();
  const TValueLimits l = AProp->Limits();
  switch (t->Kind()) {
  case tkInteger:
  case tkInt64:
  case tkEnumeration: {
    int64_t hi = t->MaxValue();
    if (t->IsUnsigned() && hi < 0) hi = std::numeric_limits<int64_t>::max();
    if (l.HasMax) hi = std::min(hi, l.MaxValue.AsInt64());
    if (hi == ACurrent.AsOrdinal()) hi = l.HasMin ? std::max(t->MinValue(), l.MinValue.AsInt64()) : t->MinValue();
    alignas(8) unsigned char data[8] = {};
    t->WriteOrdinal(data, hi);
    AProp->SetValue(AObject, TValue::Make(data, t));
    break;
  }
  case tkFloat: {
    for (const char* text : {"123.456789012345", "0.000123456789", "1e-7", "98765.4321"}) {
      const double d = std::strtod(text, nullptr);
      if ((l.HasMin && d < l.MinValue.AsExtended()) || (l.HasMax && d > l.MaxValue.AsExtended())) continue;
      AProp->SetFromString(AObject, text);
      break;
    }
    break;
  }
  case tkUString: {
    static const char text[] = "a\\b\nc\td\r\x01 \"e\" \u00e9\u20ac \x7f\u2028\U0001F600 \0z";
    AProp->SetValue(AObject, TValue::From(ACurrent.AsString().empty() ? String(text, sizeof text - 1) : String()));
    break;
  }
  case tkSet: {
    String all;
    for (const String& name : GetEnumNames(t->ElementType())) all += (all.empty() ? "" : ",") + name;
    AProp->SetFromString(AObject, ACurrent.ToString() == "[]" ? "[" + all + "]" : "[]");
    break;
  }
  default: break;
  }
}

// Gives every writable property of AObject another value; recurses into
// property groups and collections (which get two more items).
enum TChangeMode { cmOther, cmDefault, cmEdge };

// The value for a property in AMode: another one, the declared default, one at the edges.
void Change(TObject* AObject, int ADepth, std::set<TObject*>& AVisited, std::vector<String>& ALog, const String& APath,
            TChangeMode AMode) {
  if (!AObject || ADepth > 5 || !AVisited.insert(AObject).second) return;
  if (auto* coll = dynamic_cast<TCollection*>(AObject)) {
    try {
      coll->Add();
      coll->Add();
    } catch (const Exception& e) {
      ALog.push_back(APath + "Add: " + e.Message());
    }
    for (int32_t i = 0; i < coll->Count(); ++i)
      Change(coll->Items(i), ADepth + 1, AVisited, ALog, APath + "Items[" + IntToStr(i) + "].", AMode);
  }
  // A pin list that makes its own pins: two more (or, at its maximum, two fewer).
  if (auto* list = dynamic_cast<TRZPinListOwner*>(AObject)) {
    const int32_t n = list->GetCount();
    list->SetCount(n <= list->GetMaxCount() - 2 ? n + 2 : std::max(list->GetMinCount(), n - 2));
  }
  if (auto* coll = dynamic_cast<TPersistentCollection*>(AObject)) {
    // Two items of each class the collection admits, at most three classes.
    int32_t kinds = 0;
    for (TClass c : GetRegisteredCollectionItemClasses()) {
      if (kinds == 3 || !coll->CanAdd(c)) continue;
      try {
        if (coll->Add(c) && coll->Add(c)) ++kinds;
      } catch (const Exception& e) {
        ALog.push_back(APath + "Add " + c->ClassName() + ": " + e.Message());
      }
    }
    for (int32_t i = 0; i < coll->GetCount(); ++i)
      Change(coll->GetItem(i), ADepth + 1, AVisited, ALog, APath + "Items[" + IntToStr(i) + "].", AMode);
  }
  static int counter = 0;
  for (const TPublishedProperty* p : GetPublishedProperties(AObject->ClassType())) {
    if (!p->IsReadable() || p->Name() == "Name") continue;
    const TTypeInfo* t = p->PropType();
    // A control's ParentFont, ParentColor and the like: set by giving the
    // value itself; set back to true they take the parent's again, and the
    // value is not stored.
    if (p->Name().rfind("Parent", 0) == 0 && t->Kind() == tkEnumeration) continue;
    try {
      const TValue v = p->GetValue(AObject);
      if (t->Kind() == tkClass || t->Kind() == tkInterface) {
        TObject* o = nullptr;
        if (t->Kind() == tkClass) o = v.AsObject();
        else if (Ref<IInterface> i = v.AsInterface()) o = dynamic_cast<TObject*>(i.Get());
        if (o && !IsComponentReference(AObject, o)) Change(o, ADepth + 1, AVisited, ALog, APath + p->Name() + ".", AMode);
        continue;
      }
      if (!p->IsWritable()) continue;
      if (AMode == cmDefault) {
        if (p->HasDefault() && !p->IsDefault(AObject)) p->SetValue(AObject, p->Default());
        continue;
      }
      if (AMode == cmEdge) {
        EdgeValue(AObject, p, v);
        continue;
      }
      switch (t->Kind()) {
      case tkInteger:
      case tkInt64:
      case tkEnumeration: {
        int64_t value;
        if (OtherOrdinal(p, v.AsOrdinal(), value)) {
          alignas(8) unsigned char data[8] = {};
          t->WriteOrdinal(data, value);
          p->SetValue(AObject, TValue::Make(data, t));
        }
        break;
      }
      case tkFloat: {
        const double cur = v.AsExtended();
        const TValueLimits l = p->Limits();
        for (const char* text : {"0.7", "2.3", "13.1", "0.03", "-0.3"}) {
          const double d = std::strtod(text, nullptr);
          if (d == cur || (l.HasMin && d < l.MinValue.AsExtended()) || (l.HasMax && d > l.MaxValue.AsExtended()))
            continue;
          p->SetFromString(AObject, text);
          break;
        }
        break;
      }
      case tkUString: {
        ++counter;
        p->SetValue(AObject, TValue::From(String("Tèxt \"q\" ✓ ") + IntToStr(counter)));
        break;
      }
      case tkSet: p->SetFromString(AObject, OtherSet(p, v.ToString())); break;
      default: break;
      }
    } catch (const Exception& e) {
      ALog.push_back(APath + p->Name() + ": " + e.Message());
    }
  }
}

std::vector<String> Differences(const TSnapshot& AExpected, const TSnapshot& AActual) {
  std::vector<String> out;
  for (const auto& [path, value] : AExpected) {
    auto it = AActual.find(path);
    if (it == AActual.end()) out.push_back(path + ": " + value + " -> (missing)");
    else if (it->second != value) out.push_back(path + ": " + value + " -> " + it->second);
  }
  for (const auto& [path, value] : AActual)
    if (!AExpected.count(path)) out.push_back(path + ": (none) -> " + value);
  return out;
}

struct DiagramRoundTrip : ::testing::Test {
  TSettingsHome Home;
  TScriptedDialogs Dialogs;
  TMainForm* Form = nullptr;
  Ref<IPLPackages> Runtime;
  std::vector<String> LoadErrors;
  TWorkingFolder InHome{Home.Path}; // the working folder, back after the test

  void SetUp() override {
    TMainFormStartup s;
    s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
    Form = TMainForm::Create(nullptr, s);
    Form->SetWindowState(wsNormal);
    Form->SetBounds(0, 0, 918, 645);
    Form->Show();
    ASSERT_TRUE(Form->Packages()->GetCount() > 0);
    // The component packages no design package of this build brings in,
    // with their run-time registration.
    Runtime = Ref<IPLPackages>(TPLPackages::Create([this](const String& AText) { LoadErrors.push_back(AText); }, true));
    for (const char* name : {"FormixaBasicPkg.bpl", "FormixaPkg.bpl", "GaugeryDigitalPkg.bpl", "GaugeryPkg.bpl",
                             "MindrelBasicPkg.bpl", "MindrelPkg.bpl", "LinkoraBasicPkg.bpl", "LinkoraPkg.bpl",
                             "ReguloPkg.bpl", "GraphoraPkg.bpl", "HueblyPkg.bpl"})
      EXPECT_NE(Runtime->LoadPackage(name), HMODULE(0)) << name;
    for (const String& e : LoadErrors) ADD_FAILURE() << e;
    Application->DrainMessages();
  }
  void TearDown() override {
    if (Form) {
      Form->Graph()->StopExecution();
      Form->Graph()->ClearModified();
      Form->Free();
    }
    Application->DrainMessages();
    Runtime = nullptr;
  }
  IRZERootGraph* Graph() const { return Form->Graph().Get(); }
  TComponent* Root() const { return Form->EditorDesigner()->GetRootComponent(); }
  // Saves the diagram as AName (the file checked by jq), makes a new one and
  // opens the file.
  void SaveNewAndOpen(const char* AName) {
    const String file = Home.File(AName).string();
    Graph()->SetModified();
    ASSERT_TRUE(Form->SaveDiaram(file, false));
    ExpectJqAccepts(ReadText(file));
    Graph()->ClearModified();
    Form->NewCommand(nullptr);
    Application->DrainMessages();
    Form->LoadFile(file);
    Application->DrainMessages();
  }
  // Copies everything, makes a new diagram and pastes.
  void CopyAllNewAndPaste() {
    Form->SelectAllCommand(nullptr);
    Application->DrainMessages();
    Form->CopyAction->Execute();
    Graph()->ClearModified();
    Form->NewCommand(nullptr);
    Application->DrainMessages();
    Form->PasteAction->Execute();
    Application->DrainMessages();
  }
  static std::vector<TClass> Classes();
  std::map<String, TSnapshot> MakeEveryClass(int AMode);
  void ExpectAsSet(const std::map<String, TSnapshot>& AExpected, const char* AStep);
};

// The toolbox's classes, then every other component class registered by name
// (code components, the controls of the visual library), but for those
// excused: a tab sheet's Visible follows the page control it belongs to, and
// on a diagram it belongs to none.
std::vector<TClass> DiagramRoundTrip::Classes() {
  std::vector<TClass> classes = GetRegisteredComponents();
  for (TClass c : GetPublishedClasses())
    if (c->InheritsFrom(TComponent::ClassInfo()) && GetClass(c->ClassName()) == c && c->ClassName() != "TTabSheet" &&
        std::find(classes.begin(), classes.end(), c) == classes.end())
      classes.push_back(c);
  return classes;
}

// One of every class, each property given another value; the
// snapshots by component name.
std::map<String, TSnapshot> DiagramRoundTrip::MakeEveryClass(int AMode) {
  std::map<String, TSnapshot> made;
  std::vector<String> log;
  int32_t x = 20;
  const std::vector<TClass> classes = Classes();
  for (TClass c : classes) {
    TComponent* component = nullptr;
    try {
      component = Graph()->CreateComponentAt(GetClassTypeInfo(c), x, 40, false);
    } catch (const Exception& e) {
      log.push_back(String(c->ClassName()) + " made: " + e.Message());
    }
    x += 60;
    if (!component) {
      ADD_FAILURE() << c->ClassName() << " is not made";
      continue;
    }
    std::set<TObject*> visited;
    Change(component, 0, visited, log, component->Name() + ".", TChangeMode(AMode));
    ProcessMainThreadExecuteQueueAll();
    made[component->Name()] = Snapshot(component);
  }
  Application->DrainMessages();
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  return made;
}

// An instrument's Value outside its Min .. Max (a range set after the value)
// is clamped into the range when it is read: left out of the comparison.
void ExcuseValuesOutOfRange(TSnapshot& AExpected, TSnapshot& AActual) {
  std::vector<String> out;
  for (const auto& [path, value] : AExpected) {
    if (path.size() < 5 || path.compare(path.size() - 5, 5, "Value") != 0) continue;
    const String prefix = path.substr(0, path.size() - 5);
    auto lo = AExpected.find(prefix + "Min"), hi = AExpected.find(prefix + "Max");
    if (lo == AExpected.end() || hi == AExpected.end()) continue;
    const double v = std::strtod(value.c_str(), nullptr);
    if (v < std::strtod(lo->second.c_str(), nullptr) || v > std::strtod(hi->second.c_str(), nullptr)) out.push_back(path);
  }
  for (const String& path : out) {
    AExpected.erase(path);
    AActual.erase(path);
  }
}

// The components of the diagram now against the snapshots.
void DiagramRoundTrip::ExpectAsSet(const std::map<String, TSnapshot>& AExpected, const char* AStep) {
  for (const auto& [name, snap] : AExpected) {
    TComponent* c = Root()->FindComponent(name);
    if (!c) {
      ADD_FAILURE() << AStep << ": " << name << " is not there";
      continue;
    }
    TSnapshot expected = snap, actual = Snapshot(c);
    ExcuseValuesOutOfRange(expected, actual);
    for (const String& d : Differences(expected, actual)) ADD_FAILURE() << AStep << ": " << name << "." << d;
  }
}

struct DiagramRoundTripFile : DiagramRoundTrip, ::testing::WithParamInterface<int> {};

TEST_P(DiagramRoundTripFile, EveryPropertyOfEveryClassComesBackFromTheFile) {
  const std::map<String, TSnapshot> expected = MakeEveryClass(GetParam());
  ASSERT_FALSE(expected.empty());
  const String file = Home.File("all.rzx").string();
  ASSERT_TRUE(Form->SaveDiaram(file, false));
  const std::string saved = ReadText(file);
  ExpectJqAccepts(saved);
  if (GetParam() == cmOther) {
    EXPECT_EQ(Jq(saved, "[.Units[0][\"*\"][] | select(.Name == \"SignalGen1\") | .Instance.TWYSignalGen.Amplitude]"),
              "[0.7]")
        << "a number is stored as it was typed";
    ASSERT_TRUE(expected.count("Add1") && expected.at("Add1").count("InputPins.Count"));
    EXPECT_EQ(expected.at("Add1").at("InputPins.Count"), "4") << "a pin list of two more pins";
    EXPECT_EQ(Jq(saved, "[.Units[0][\"*\"][] | select(.Name == \"Add1\") | .Instance.TWYAdd.InputPins.Count]"), "[4]");
  }
  Graph()->ClearModified();
  Form->NewCommand(nullptr);
  Application->DrainMessages();
  ASSERT_EQ(Root()->FindComponent(expected.begin()->first), nullptr) << "a new diagram";
  Form->LoadFile(file);
  Application->DrainMessages();
  ExpectAsSet(expected, "opened");
  // Saved again unchanged, the file is the same (but for the instruments'
  // values out of their ranges, clamped when read).
  if (GetParam() == cmEdge) return;
  const String again = Home.File("again.rzx").string();
  Graph()->SetModified();
  ASSERT_TRUE(Form->SaveDiaram(again, false));
  EXPECT_EQ(Jq(ReadText(again), "."), Jq(saved, "."));
}


TEST_P(DiagramRoundTripFile, EveryPropertyOfEveryClassComesBackFromAPaste) {
  const std::map<String, TSnapshot> expected = MakeEveryClass(GetParam());
  ASSERT_FALSE(expected.empty());
  Form->SelectAllCommand(nullptr);
  Application->DrainMessages();
  Form->CopyAction->Execute();
  Graph()->ClearModified();
  Form->NewCommand(nullptr);
  Application->DrainMessages();
  ASSERT_EQ(Root()->FindComponent(expected.begin()->first), nullptr) << "a new diagram";
  Form->PasteAction->Execute();
  Application->DrainMessages();
  ExpectAsSet(expected, "pasted");
}

TEST_P(DiagramRoundTripFile, EveryPropertyOfEveryClassComesBackThroughUndoAndRedo) {
  std::map<String, TSnapshot> made;
  int32_t x = 20;
  for (TClass c : Classes()) {
    TComponent* component = Graph()->CreateComponentAt(GetClassTypeInfo(c), x, 40, false);
    x += 60;
    if (component) made[component->Name()] = Snapshot(component);
  }
  Application->DrainMessages();
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  const int32_t steps = Graph()->GetUndoList()->GetCount();
  std::map<String, TSnapshot> changed;
  std::vector<String> log;
  for (const auto& [name, snap] : made) {
    TComponent* component = Root()->FindComponent(name);
    ASSERT_NE(component, nullptr) << name;
    std::set<TObject*> visited;
    Change(component, 0, visited, log, name + ".", TChangeMode(GetParam()));
    ProcessMainThreadExecuteQueueAll();
    changed[name] = Snapshot(component);
  }
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  ASSERT_EQ(Graph()->GetUndoList()->GetCount(), steps + 1) << "the change is one step";
  Form->UndoAction->Execute();
  Application->DrainMessages();
  ExpectAsSet(made, "undone");
  Form->RedoAction->Execute();
  Application->DrainMessages();
  ExpectAsSet(changed, "redone");
}

// The same on a form unit's page: its components are stored in the unit's
// graph among the diagram's sub-graphs.
TEST_F(DiagramRoundTrip, EveryPropertyOfEveryClassOnAFormUnitComesBackFromTheFile) {
  Ref<IRZEGraph> unit = Form->AddForm();
  ASSERT_TRUE(unit);
  Application->DrainMessages();
  std::map<String, TSnapshot> expected;
  std::vector<String> log;
  int32_t x = 20;
  for (TClass c : Classes()) {
    TComponent* component = nullptr;
    try {
      component = unit->CreateComponentAt(GetClassTypeInfo(c), x, 40, false);
    } catch (const Exception& e) {
      log.push_back(String(c->ClassName()) + ": " + e.Message());
    }
    x += 60;
    if (!component) continue;
    // On the unit's form, as the form designer puts a control it makes.
    if (auto* control = dynamic_cast<TControl*>(component))
      control->SetParent(dynamic_cast<TWinControl*>(dynamic_cast<TRZEGraph*>(unit.Get())->GetEditRoot()));
    std::set<TObject*> visited;
    Change(component, 0, visited, log, component->Name() + ".", cmOther);
    expected[component->Name()];
  }
  ASSERT_GT(expected.size(), 100u);
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  // The controls of a page move one another (alignment, tab order): taken once all are there.
  auto* made = dynamic_cast<TRZEGraph*>(unit.Get());
  ASSERT_NE(made, nullptr);
  for (auto& [name, snap] : expected) snap = Snapshot(made->GetEditRoot()->FindComponent(name));
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  SaveNewAndOpen("unit.rzx");
  if (HasFatalFailure()) return;
  ASSERT_EQ(Graph()->GetSubGraphs()->GetCount(), 1);
  auto* graph = dynamic_cast<TRZEGraph*>(Graph()->GetSubGraphs()->GetItem(0).Get());
  ASSERT_NE(graph, nullptr);
  TComponent* root = graph->GetEditRoot();
  ASSERT_NE(root, nullptr);
  for (const auto& [name, snap] : expected) {
    TComponent* c = root->FindComponent(name);
    if (!c) {
      ADD_FAILURE() << name << " is not there";
      continue;
    }
    TSnapshot want = snap, actual = Snapshot(c);
    ExcuseValuesOutOfRange(want, actual);
    for (const String& d : Differences(want, actual)) ADD_FAILURE() << name << "." << d;
  }
}

// The elements of a glass panel of another colour, font and hint, each
// given its own colour, font and hint at their declared defaults (a layer of
// clBtnFace with the default font and no hint): ParentColor, ParentFont and
// ParentShowHint are off and the values themselves stay out of the file as
// defaults, as before (but for what a class is made with otherwise). Opened
// again, every element keeps its own and does not take the panel's (a layer
// read back with the panel's colour, which it took when it was parented).
TEST_F(DiagramRoundTrip, ElementsWithTheirOwnDefaultColourFontAndHintKeepThemOnAPanelOfOthers) {
  auto* panel = dynamic_cast<TControl*>(
      Graph()->CreateComponentAt(GetClassTypeInfo(GetClass("TKRGlassPanel")), 20, 40, false));
  ASSERT_NE(panel, nullptr);
  const String panelName = panel->Name();
  auto* list = dynamic_cast<TWYComponentItems*>(
      FindPublishedProperty(panel->ClassType(), "Elements")->GetValue(panel).AsObject());
  ASSERT_NE(list, nullptr);
  TWYComponentCollectionEditorForm* editor = ComponentCollectionEditor();
  editor->NameEdit->SetText("");
  editor->SetItems(Ref<IDesigner>(Form->EditorDesigner()), list);
  TTreeNodes* nodes = editor->TreeView->Items();
  for (int32_t k = 0; k < nodes->Count(); ++k) {
    if (!nodes->Item(k)->Parent()) continue;
    editor->TreeView->SetSelected(nodes->Item(k));
    editor->AddActionExecute(nullptr);
  }
  editor->SetItems(nullptr, nullptr);
  editor->Hide();
  ASSERT_GT(list->GetCount(), 5);
  panel->SetColor(clRed);
  panel->Font()->SetColor(clBlue);
  panel->Font()->SetStyle(TFontStyles{fsBold});
  panel->SetShowHint(true);
  ProcessMainThreadExecuteQueueAll();
  // Element name -> its colour as set (the text of its Color property),
  // empty for one that does not take its parent's colour.
  std::map<String, String> colours;
  TFont defaultFont;
  for (int32_t k = 0; k < list->GetCount(); ++k) {
    auto* c = dynamic_cast<TControl*>(list->GetItem(k)->GetComponentInstance());
    if (!c || c->Parent() != panel || !c->ParentFont() || !c->ParentShowHint()) continue;
    EXPECT_EQ(c->ShowHint(), true) << c->Name() << " takes the panel's hint";
    EXPECT_EQ(c->Font()->Color(), clBlue) << c->Name() << " takes the panel's font";
    c->Font()->Assign(&defaultFont);
    c->SetShowHint(false);
    String& colour = colours[c->Name()];
    const TPublishedProperty* color = FindPublishedProperty(c->ClassType(), "Color");
    if (c->ParentColor() && color && color->HasDefault()) {
      color->SetValue(c, color->Default());
      colour = color->GetValue(c).ToString();
    }
    ASSERT_FALSE(c->ParentColor() || c->ParentFont() || c->ParentShowHint()) << c->Name();
  }
  ASSERT_GT(colours.size(), 5u);
  ASSERT_TRUE(std::any_of(colours.begin(), colours.end(), [](const auto& A) { return !A.second.empty(); }))
      << "a layer that takes its parent's colour";
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  SaveNewAndOpen("elements.rzx");
  if (HasFatalFailure()) return;
  const std::string saved = ReadText(Home.File("elements.rzx").string());
  for (const auto& [name, colour] : colours) {
    const String at = "[.. | objects | select(.Name? == \"" + name + "\") | .Instance[] | ";
    EXPECT_EQ(Jq(saved, at + "[.ParentColor // false, .ParentShowHint, .ParentFont, has(\"ShowHint\")]]"),
              "[[false,false,false,false]]")
        << name << ": the values at their declared defaults stay out of the file, as before";
    if (!colour.empty()) {
      EXPECT_EQ(Jq(saved, at + "has(\"Color\")]"), "[false]") << name;
    }
    auto* c = dynamic_cast<TControl*>(Root()->FindComponent(name));
    if (!c) {
      ADD_FAILURE() << name << " is not there";
      continue;
    }
    EXPECT_EQ(c->Parent(), Root()->FindComponent(panelName)) << name;
    if (!colour.empty()) {
      EXPECT_EQ(FindPublishedProperty(c->ClassType(), "Color")->GetValue(c).ToString(), colour) << name;
    }
    EXPECT_FALSE(c->ParentColor()) << name;
    EXPECT_EQ(c->Font()->Color(), clWindowText) << name;
    EXPECT_EQ(c->Font()->Style(), TFontStyles{}) << name;
    EXPECT_FALSE(c->ParentFont()) << name;
    EXPECT_FALSE(c->ShowHint()) << name;
    EXPECT_FALSE(c->ParentShowHint()) << name;
  }
  // Set back to take the panel's, an element does so again.
  auto layer = std::find_if(colours.begin(), colours.end(), [](const auto& A) { return !A.second.empty(); });
  auto* c = dynamic_cast<TControl*>(Root()->FindComponent(layer->first));
  ASSERT_NE(c, nullptr);
  c->SetParentColor(true);
  c->SetParentShowHint(true);
  EXPECT_EQ(c->Color(), clRed);
  EXPECT_TRUE(c->ShowHint());
}

// Pasted beside the originals, every copy gets a name of its own and the
// values and bindings of the one it was copied from.
TEST_P(DiagramRoundTripFile, EveryPropertyOfEveryClassComesBackFromAPasteBesideTheOriginals) {
  const std::map<String, TSnapshot> expected = MakeEveryClass(GetParam());
  ASSERT_FALSE(expected.empty());
  std::map<TClass, String> original;
  for (const auto& [name, snap] : expected) original[Root()->FindComponent(name)->ClassType()] = name;
  Form->SelectAllCommand(nullptr);
  Application->DrainMessages();
  Form->CopyAction->Execute();
  Form->PasteAction->Execute();
  Application->DrainMessages();
  std::set<TClass> pasted;
  for (int32_t i = 0; i < Root()->ComponentCount(); ++i) {
    TComponent* c = Root()->Components(i);
    if (expected.count(c->Name()) || !original.count(c->ClassType())) continue;
    pasted.insert(c->ClassType());
    TSnapshot want = expected.at(original.at(c->ClassType())), actual = Snapshot(c);
    ExcuseValuesOutOfRange(want, actual);
    for (const String& d : Differences(want, actual)) ADD_FAILURE() << c->Name() << "." << d;
  }
  EXPECT_EQ(pasted.size(), original.size()) << "a copy of each";
}

// Three edits of every component, each one step: undone one by one, each
// state before comes back; redone, each state after.
TEST_F(DiagramRoundTrip, EveryPropertyOfEveryClassComesBackThroughSeveralUndoStepsAndTheirRedo) {
  std::vector<std::map<String, TSnapshot>> states(1);
  int32_t x = 20;
  for (TClass c : Classes()) {
    TComponent* component = Graph()->CreateComponentAt(GetClassTypeInfo(c), x, 40, false);
    x += 60;
    if (component) states[0][component->Name()];
  }
  Application->DrainMessages();
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  auto snapAll = [&] {
    std::map<String, TSnapshot> all;
    for (const auto& [name, snap] : states[0]) all[name] = Snapshot(Root()->FindComponent(name));
    return all;
  };
  states[0] = snapAll();
  const int32_t steps = Graph()->GetUndoList()->GetCount();
  std::vector<String> log;
  for (TChangeMode mode : {cmOther, cmEdge, cmOther}) {
    for (const auto& [name, snap] : states[0]) {
      std::set<TObject*> visited;
      Change(Root()->FindComponent(name), 0, visited, log, name + ".", mode);
    }
    ProcessMainThreadExecuteQueueAll();
    Form->EditorDesigner()->Modified();
    Application->DrainMessages();
    states.push_back(snapAll());
  }
  ASSERT_EQ(Graph()->GetUndoList()->GetCount(), steps + 3);
  for (size_t i = states.size() - 1; i-- > 0;) {
    Form->UndoAction->Execute();
    Application->DrainMessages();
    ExpectAsSet(states[i], ("undone to state " + std::to_string(i)).c_str());
  }
  for (size_t i = 1; i < states.size(); ++i) {
    Form->RedoAction->Execute();
    Application->DrainMessages();
    ExpectAsSet(states[i], ("redone to state " + std::to_string(i)).c_str());
  }
}

// Deleted and the delete undone, or cut and pasted back: every component
// comes back with its values.
TEST_P(DiagramRoundTripFile, EveryPropertyOfEveryClassComesBackFromAnUndoneDeleteAndACut) {
  const std::map<String, TSnapshot> expected = MakeEveryClass(GetParam());
  ASSERT_FALSE(expected.empty());
  Form->SelectAllCommand(nullptr);
  Application->DrainMessages();
  Form->DeleteAction->Execute();
  Application->DrainMessages();
  ASSERT_EQ(Root()->FindComponent(expected.begin()->first), nullptr) << "deleted";
  Form->UndoAction->Execute();
  Application->DrainMessages();
  ExpectAsSet(expected, "delete undone");
  Form->SelectAllCommand(nullptr);
  Application->DrainMessages();
  Form->CutAction->Execute();
  Application->DrainMessages();
  ASSERT_EQ(Root()->FindComponent(expected.begin()->first), nullptr) << "cut";
  Form->PasteAction->Execute();
  Application->DrainMessages();
  ExpectAsSet(expected, "cut and pasted");
}

// The component lists of the hosts (a glass panel's or a matrix display's
// elements, the layers of a display): one sub-component of every class each
// kind of list takes (in the first host with such a list), added through the list's editor window, each given other
// values. The additions undone and redone, saved and opened, pasted into a
// new diagram: every host has its elements in their order, each with its
// values; pasted again beside them, each host's copy lists copies of its own.
TEST_F(DiagramRoundTrip, EveryElementOfEveryComponentListComesBack) {
  int32_t x = 20;
  for (TClass c : Classes()) {
    Graph()->CreateComponentAt(GetClassTypeInfo(c), x, 40, false);
    x += 60;
  }
  Application->DrainMessages();
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  std::map<String, TSnapshot> before;
  for (int32_t i = 0; i < Root()->ComponentCount(); ++i)
    if (!Root()->Components(i)->Name().empty()) before[Root()->Components(i)->Name()] = Snapshot(Root()->Components(i));
  const int32_t steps = Graph()->GetUndoList()->GetCount();
  // Host name -> its lists' element names in order.
  std::map<String, std::vector<String>> hosts;
  std::vector<TComponent*> elements;
  std::vector<String> log;
  std::vector<TComponent*> made;
  for (int32_t i = 0; i < Root()->ComponentCount(); ++i) made.push_back(Root()->Components(i));
  // Each class once in each class of list (the first host that has one).
  std::set<std::pair<TClass, String>> placed;
  for (TComponent* host : made)
    for (const TPublishedProperty* p : GetPublishedProperties(host->ClassType())) {
      if (p->PropType()->Kind() != tkClass || !p->IsReadable()) continue;
      auto* list = dynamic_cast<TWYComponentItems*>(p->GetValue(host).AsObject());
      if (!list) continue;
      // Through the list's editor window: a class picked in its palette, Add.
      TWYComponentCollectionEditorForm* editor = ComponentCollectionEditor();
      editor->NameEdit->SetText("");
      editor->SetItems(Ref<IDesigner>(Form->EditorDesigner()), list);
      TTreeNodes* nodes = editor->TreeView->Items();
      for (int32_t k = 0; k < nodes->Count(); ++k) {
        if (!nodes->Item(k)->Parent() || !placed.insert({list->ClassType(), nodes->Item(k)->Text()}).second) continue;
        editor->TreeView->SetSelected(nodes->Item(k));
        const int32_t count = list->GetCount();
        editor->AddActionExecute(nullptr);
        ASSERT_EQ(list->GetCount(), count + 1) << nodes->Item(k)->Text();
        elements.push_back(list->GetItem(count)->GetComponentInstance());
      }
      editor->SetItems(nullptr, nullptr);
      editor->Hide();
      for (int32_t k = 0; k < list->GetCount(); ++k)
        hosts[host->Name() + "." + p->Name()].push_back(list->GetItem(k)->GetComponentInstance()->Name());
    }
  ASSERT_GT(elements.size(), 20u);
  for (TComponent* c : elements) {
    std::set<TObject*> visited;
    Change(c, 0, visited, log, c->Name() + ".", cmOther);
  }
  ProcessMainThreadExecuteQueueAll();
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  std::map<String, TSnapshot> expected;
  for (TComponent* c : elements) expected[c->Name()] = Snapshot(c);
  auto expectLists = [&](const char* AStep) {
    for (const auto& [path, names] : hosts) {
      const String host = path.substr(0, path.find('.')), prop = path.substr(path.find('.') + 1);
      TComponent* h = Root()->FindComponent(host);
      if (!h) {
        ADD_FAILURE() << AStep << ": " << host << " is not there";
        continue;
      }
      auto* list = dynamic_cast<TWYComponentItems*>(FindPublishedProperty(h->ClassType(), prop)->GetValue(h).AsObject());
      std::vector<String> now;
      for (int32_t k = 0; list && k < list->GetCount(); ++k) now.push_back(list->GetItem(k)->GetComponentInstance()->Name());
      EXPECT_EQ(now, names) << AStep << ": " << path;
    }
    ExpectAsSet(expected, AStep);
  };
  // Every addition and the change undone, then redone.
  const int32_t added = Graph()->GetUndoList()->GetCount() - steps;
  ASSERT_GT(added, 1);
  for (int32_t i = 0; i < added; ++i) Form->UndoAction->Execute();
  Application->DrainMessages();
  for (const auto& [name, snap] : expected) EXPECT_EQ(Root()->FindComponent(name), nullptr) << "undone: " << name;
  ExpectAsSet(before, "undone");
  for (int32_t i = 0; i < added; ++i) Form->RedoAction->Execute();
  Application->DrainMessages();
  expectLists("redone");
  SaveNewAndOpen("elements.rzx");
  if (HasFatalFailure()) return;
  expectLists("opened");
  CopyAllNewAndPaste();
  expectLists("pasted");
  // Pasted again beside them: each host's copy lists copies of its elements,
  // of the same classes in the same order, and the originals keep theirs.
  Form->PasteAction->Execute();
  Application->DrainMessages();
  expectLists("pasted beside");
  for (const auto& [path, names] : hosts) {
    const String host = path.substr(0, path.find('.')), prop = path.substr(path.find('.') + 1);
    TComponent* original = Root()->FindComponent(host);
    TComponent* copy = nullptr;
    for (int32_t i = 0; i < Root()->ComponentCount() && !copy; ++i)
      if (TComponent* c = Root()->Components(i); c != original && c->ClassType() == original->ClassType() &&
                                                 !expected.count(c->Name()) && !before.count(c->Name()))
        copy = c;
    ASSERT_NE(copy, nullptr) << host;
    auto* list = dynamic_cast<TWYComponentItems*>(FindPublishedProperty(copy->ClassType(), prop)->GetValue(copy).AsObject());
    ASSERT_NE(list, nullptr);
    std::vector<String> classes, copied;
    for (const String& n : names) classes.push_back(Root()->FindComponent(n)->ClassName());
    for (int32_t k = 0; k < list->GetCount(); ++k) {
      TComponent* e = list->GetItem(k)->GetComponentInstance();
      copied.push_back(e->ClassName());
      EXPECT_EQ(std::find(names.begin(), names.end(), e->Name()), names.end()) << path << ": a copy of its own";
    }
    EXPECT_EQ(copied, classes) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(Values, DiagramRoundTripFile, ::testing::Values(int(cmOther), int(cmDefault), int(cmEdge)),
                         [](const ::testing::TestParamInfo<int>& AInfo) {
                           return std::string(AInfo.param == cmOther ? "Other" : AInfo.param == cmDefault ? "Default" : "Edge");
                         });


// Every binding each published property (of the component and of its
// property groups) and method offers, by save path: the binding classes and
// their pins' names, in the order added.
using TBindingSnapshot = std::map<String, String>;

void BindAll(TObject* AObject, const String& APath, TComponent* AComponent, std::set<TObject*>& AVisited,
             std::vector<String>& APaths, int ADepth) {
  if (!AObject || ADepth > 3 || !AVisited.insert(AObject).second) return;
  for (const TPublishedProperty* p : GetPublishedProperties(AObject->ClassType())) {
    const String path = APath + p->Name();
    if (p->PropType()->Kind() == tkClass) {
      TObject* o = p->IsReadable() ? p->GetValue(AObject).AsObject() : nullptr;
      if (o && !dynamic_cast<TComponent*>(o)) BindAll(o, path + ".", AComponent, AVisited, APaths, ADepth + 1);
      continue;
    }
    Ref<IRZRegisteredBindings> found = GetAvailableBindings(p, p->IsReadable(), p->IsWritable(), true);
    for (int32_t i = 0; found && i < found->GetCount(); ++i) {
      TRZBasicPinBinding* binding = nullptr;
      if (AddBinding(AComponent, path, "", "", found->GetItem(i), binding)) APaths.push_back(path);
    }
  }
  if (ADepth == 0)
    for (const TPublishedMethod* m : GetPublishedMethods(AObject->ClassType())) {
      Ref<IRZRegisteredBindings> found = GetAvailableBindings(m, true, true, true);
      for (int32_t i = 0; found && i < found->GetCount(); ++i) {
        TRZBasicPinBinding* binding = nullptr;
        if (AddBinding(AComponent, m->Name(), "", "", found->GetItem(i), binding)) APaths.push_back(m->Name());
      }
    }
}

String BindingsText(TComponent* AComponent, const std::vector<String>& APaths) {
  String text;
  std::set<String> seen;
  for (const String& path : APaths) {
    if (!seen.insert(path).second) continue;
    Ref<IArrayList<TRZBasicPinBinding*>> list = GetBindings(AComponent, path);
    text += path + ":";
    for (int32_t i = 0; list && i < list->GetCount(); ++i) {
      TRZBasicPinBinding* b = list->GetItem(i);
      text += String(" ") + b->ClassName() + "/" + (b->GetPin() ? b->GetPin()->GetName() : String("(no pin)"));
    }
    text += "\n";
  }
  return text;
}

TEST_F(DiagramRoundTrip, EveryBindingOfEveryClassComesBackFromTheFileAPasteAndAnUndo) {
  std::map<String, std::vector<String>> paths;
  std::map<String, String> expected;
  int32_t x = 20;
  for (TClass c : Classes()) {
    TComponent* component = Graph()->CreateComponentAt(GetClassTypeInfo(c), x, 40, false);
    x += 60;
    if (!component) continue;
  }
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  std::map<String, String> unbound;
  for (int32_t i = 0; i < Root()->ComponentCount(); ++i) {
    TComponent* component = Root()->Components(i);
    if (dynamic_cast<TRZPinBindingManager*>(component)) continue;
    std::set<TObject*> visited;
    std::vector<String>& list = paths[component->Name()];
    BindAll(component, "", component, visited, list, 0);
    unbound[component->Name()] = BindingsText(component, {});
  }
  ProcessMainThreadExecuteQueueAll();
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  size_t bound = 0;
  for (const auto& [name, list] : paths) {
    expected[name] = BindingsText(Root()->FindComponent(name), list);
    bound += list.size();
  }
  ASSERT_GT(bound, 100u);
  auto expectAsBound = [&](const char* AStep) {
    for (const auto& [name, text] : expected) {
      TComponent* c = Root()->FindComponent(name);
      if (!c) {
        ADD_FAILURE() << AStep << ": " << name << " is not there";
        continue;
      }
      EXPECT_EQ(BindingsText(c, paths[name]), text) << AStep << ": " << name;
    }
  };
  // Undone, the bindings go; redone, they are back.
  Form->UndoAction->Execute();
  Application->DrainMessages();
  for (const auto& [name, list] : paths)
    if (TComponent* c = Root()->FindComponent(name)) {
      for (const String& path : list)
        EXPECT_EQ(GetBindings(c, path)->GetCount(), 0) << "undone: " << name << "." << path;
    }
  Form->RedoAction->Execute();
  Application->DrainMessages();
  expectAsBound("redone");
  SaveNewAndOpen("bound.rzx");
  if (HasFatalFailure()) return;
  expectAsBound("opened");
  CopyAllNewAndPaste();
  expectAsBound("pasted");
}

// Components renamed after properties of each were bound, two bindings'
// pins wired and two state bindings' pins joined in a group (a binding's pin
// is no published pin): saved and opened, copied and pasted, each binding is
// the renamed component's, the wire joins them still and the group holds
// both; none goes to another component given an old name since. The wire and
// the group were not stored at all.
TEST_F(DiagramRoundTrip, BindingsWiresAndGroupsFollowTheirComponentsRenameThroughASaveOpenAndPaste) {
  TClass cls = GetClass("TWYSignalGen");
  ASSERT_NE(cls, nullptr);
  const TPublishedProperty* amplitude = FindPublishedProperty(cls, "Amplitude");
  ASSERT_NE(amplitude, nullptr);
  Ref<IRZRegisteredBindings> found = GetAvailableBindings(amplitude, true, true, true);
  Ref<IRZRegisteredBinding> sink, source;
  for (int32_t i = 0; found && i < found->GetCount(); ++i) {
    if (found->GetItem(i)->GetMode() == bmSink && !sink) sink = found->GetItem(i);
    if (found->GetItem(i)->GetMode() == bmSource && !source) source = found->GetItem(i);
  }
  ASSERT_TRUE(sink && source);
  const TPublishedProperty* frequency = FindPublishedProperty(cls, "Frequency");
  ASSERT_NE(frequency, nullptr);
  Ref<IRZRegisteredBindings> stating = GetAvailableBindings(frequency, true, true, true);
  Ref<IRZRegisteredBinding> state;
  for (int32_t i = 0; stating && i < stating->GetCount() && !state; ++i)
    if (stating->GetItem(i)->GetMode() == bmState) state = stating->GetItem(i);
  ASSERT_TRUE(state);
  TComponent* from = Graph()->CreateComponentAt(GetClassTypeInfo(cls), 20, 40, false);
  TComponent* to = Graph()->CreateComponentAt(GetClassTypeInfo(cls), 120, 40, false);
  ASSERT_TRUE(from && to);
  TRZBasicPinBinding* sent = nullptr;
  TRZBasicPinBinding* set = nullptr;
  ASSERT_TRUE(AddBinding(from, "Amplitude", "", "", source, sent));
  ASSERT_TRUE(AddBinding(to, "Amplitude", "", "", sink, set));
  ASSERT_TRUE(sent->GetPin()->Connect(set->GetPin()));
  // And the two frequencies bound as states and joined in one group.
  Ref<TRZBasicStateDispatcher> group(TRZBasicStateDispatcher::Create("Pitch"));
  for (TComponent* c : {from, to}) {
    TRZBasicPinBinding* joined = nullptr;
    ASSERT_TRUE(AddBinding(c, "Frequency", "", "", state, joined));
    ASSERT_TRUE(joined->GetPin()->ConnectToState(group.Get()));
  }
  group = nullptr;
  const String oldFrom = from->Name(), oldTo = to->Name();
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  from->SetName("Sender");
  to->SetName("Receiver");
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  // Others take the names the two had.
  for (const String& name : {oldFrom, oldTo}) {
    TComponent* other = Graph()->CreateComponentAt(GetClassTypeInfo(cls), 220, 40, false);
    ASSERT_NE(other, nullptr);
    other->SetName(name);
  }
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  auto expectBoundAndWired = [&](const char* AStep) {
    SCOPED_TRACE(AStep);
    TComponent* sender = Root()->FindComponent("Sender");
    TComponent* receiver = Root()->FindComponent("Receiver");
    ASSERT_TRUE(sender && receiver);
    Ref<IArrayList<TRZBasicPinBinding*>> sends = GetBindings(sender, "Amplitude");
    Ref<IArrayList<TRZBasicPinBinding*>> sets = GetBindings(receiver, "Amplitude");
    ASSERT_EQ(sends->GetCount(), 1);
    ASSERT_EQ(sets->GetCount(), 1);
    EXPECT_EQ(sends->GetItem(0)->ClassType(), source->GetBindingClass());
    EXPECT_EQ(sets->GetItem(0)->ClassType(), sink->GetBindingClass());
    EXPECT_TRUE(sends->GetItem(0)->GetPin()->IsConnectedTo(sets->GetItem(0)->GetPin())) << "the wire joins them still";
    EXPECT_EQ(sets->GetItem(0)->GetPin()->GetConnectedCount(), 1);
    std::vector<TRZBasicStateDispatcher*> groups;
    for (TComponent* c : {sender, receiver}) {
      Ref<IArrayList<TRZBasicPinBinding*>> states = GetBindings(c, "Frequency");
      ASSERT_EQ(states->GetCount(), 1) << c->Name();
      TRZBasicPin* pin = states->GetItem(0)->GetPin();
      ASSERT_EQ(pin->GetStateDispatcherCount(), 1) << c->Name() << "'s state pin is in its group";
      groups.push_back(pin->GetStateDispatcher(0));
    }
    EXPECT_EQ(groups[0], groups[1]) << "one group";
    for (const String& name : {oldFrom, oldTo}) {
      TComponent* named = Root()->FindComponent(name);
      ASSERT_NE(named, nullptr) << name;
      EXPECT_EQ(GetBindings(named, "Amplitude")->GetCount(), 0) << name << ", now of an old name, has none";
      EXPECT_EQ(GetBindings(named, "Frequency")->GetCount(), 0) << name;
    }
  };
  SaveNewAndOpen("renamed.rzx");
  if (HasFatalFailure()) return;
  const std::string saved = ReadText(Home.File("renamed.rzx").string());
  // Stored with the components they bind, under their items; the wire with its source.
  EXPECT_EQ(Jq(saved, "[.Units[0][\"*\"][] | select(.. | objects | .PropertyPath? == \"Amplitude\") | .Name] | sort"),
            "[\"Receiver\",\"Sender\"]");
  EXPECT_EQ(Jq(saved, "[.Units[0][\"*\"][] | select(.Name == \"Sender\") | .. | objects | "
                      "select(.PropertyPath? == \"Amplitude\") | .Links]"),
            "[[\"Receiver.Amplitude\"]]");
  expectBoundAndWired("opened");
  if (HasFatalFailure()) return;
  CopyAllNewAndPaste();
  expectBoundAndWired("pasted");
  if (HasFatalFailure()) return;
  // Pasted beside them: the copies are wired to each other, the originals keep their wire.
  Form->SelectAllCommand(nullptr);
  Application->DrainMessages();
  Form->CopyAction->Execute();
  Form->PasteAction->Execute();
  Application->DrainMessages();
  expectBoundAndWired("pasted beside");
  std::vector<TRZBasicPinBinding*> copiedSends, copiedSets;
  for (int32_t i = 0; i < Root()->ComponentCount(); ++i) {
    TComponent* c = Root()->Components(i);
    if (c->ClassType() != cls || c->Name() == "Sender" || c->Name() == "Receiver") continue;
    Ref<IArrayList<TRZBasicPinBinding*>> list = GetBindings(c, "Amplitude");
    for (int32_t k = 0; list && k < list->GetCount(); ++k)
      (list->GetItem(k)->ClassType() == source->GetBindingClass() ? copiedSends : copiedSets).push_back(list->GetItem(k));
  }
  ASSERT_EQ(copiedSends.size(), 1u);
  ASSERT_EQ(copiedSets.size(), 1u);
  EXPECT_TRUE(copiedSends[0]->GetPin()->IsConnectedTo(copiedSets[0]->GetPin()));
  EXPECT_EQ(copiedSends[0]->GetPin()->GetConnectedCount(), 1);
  // The paste undone and redone: the originals keep their wire throughout.
  Form->UndoAction->Execute();
  Application->DrainMessages();
  expectBoundAndWired("paste undone");
  Form->RedoAction->Execute();
  Application->DrainMessages();
  expectBoundAndWired("paste redone");
}

// A copied selection's bound pins keep only their wires to what was copied,
// as a published pin's do. A source binding wired to a receiver left out of
// the selection named that receiver in the clipboard, and a paste after the
// receiver went wired the copy to whatever pasted copy was renamed to the
// receiver's old name: a wire the user never copied. Pasted beside the
// originals and again once the receiver went, the copy of the sender is
// wired to the copy of the receiver it was copied with, and to nothing else.
TEST_F(DiagramRoundTrip, ACopiedBindingKeepsOnlyItsWiresWithinTheSelectionThroughAPaste) {
  TClass cls = GetClass("TWYSignalGen");
  ASSERT_NE(cls, nullptr);
  const TPublishedProperty* amplitude = FindPublishedProperty(cls, "Amplitude");
  ASSERT_NE(amplitude, nullptr);
  Ref<IRZRegisteredBindings> found = GetAvailableBindings(amplitude, true, true, true);
  Ref<IRZRegisteredBinding> sink, source;
  for (int32_t i = 0; found && i < found->GetCount(); ++i) {
    if (found->GetItem(i)->GetMode() == bmSink && !sink) sink = found->GetItem(i);
    if (found->GetItem(i)->GetMode() == bmSource && !source) source = found->GetItem(i);
  }
  ASSERT_TRUE(sink && source);
  // Made in this order: the left-out receiver, the spare one, the copied one, the sender.
  std::vector<TComponent*> made;
  std::vector<TRZBasicPinBinding*> bound;
  for (int32_t i = 0; i < 4; ++i) {
    TComponent* c = Graph()->CreateComponentAt(GetClassTypeInfo(cls), 20 + 100 * i, 40, false);
    ASSERT_NE(c, nullptr);
    TRZBasicPinBinding* b = nullptr;
    ASSERT_TRUE(AddBinding(c, "Amplitude", "", "", i == 3 ? source : sink, b));
    made.push_back(c);
    bound.push_back(b);
  }
  TComponent* outside = made[0];
  TComponent* sender = made[3];
  sender->SetName("Sender");
  ASSERT_TRUE(bound[3]->GetPin()->Connect(bound[0]->GetPin()));
  ASSERT_TRUE(bound[3]->GetPin()->Connect(bound[2]->GetPin()));
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  const String outsideName = outside->Name(), copiedName = made[2]->Name();
  Form->EditorDesigner()->SetSelection(TObjectList{made[1], made[2], sender});
  Graph()->RefreshSelection();
  Form->CopyAction->Execute();
  Application->DrainMessages();
  // The clipboard names the copied receiver only.
  EXPECT_EQ(Jq(Clipboard()->AsText(), "[.[\"*\"][] | select(.Name == \"Sender\") | .. | objects | "
                                       "select(.PropertyPath? == \"Amplitude\") | .Links]"),
            "[[\"" + copiedName + ".Amplitude\"]]");
  // The pasted components: those whose names were not there before.
  auto paste = [&](const char* AStep) {
    std::set<String> before;
    for (int32_t i = 0; i < Root()->ComponentCount(); ++i) before.insert(Root()->Components(i)->Name());
    Form->PasteAction->Execute();
    Application->DrainMessages();
    std::vector<TComponent*> pasted;
    for (int32_t i = 0; i < Root()->ComponentCount(); ++i)
      if (TComponent* c = Root()->Components(i); c->ClassType() == cls && !before.count(c->Name())) pasted.push_back(c);
    EXPECT_EQ(pasted.size(), 3u) << AStep;
    return pasted;
  };
  auto pin = [](TComponent* AComponent) {
    Ref<IArrayList<TRZBasicPinBinding*>> list = GetBindings(AComponent, "Amplitude");
    return list && list->GetCount() == 1 ? list->GetItem(0)->GetPin() : nullptr;
  };
  auto expectCopyWired = [&](const std::vector<TComponent*>& APasted, const char* AStep) {
    SCOPED_TRACE(AStep);
    ASSERT_EQ(APasted.size(), 3u);
    TRZBasicPin* send = pin(APasted[2]);
    TRZBasicPin* copied = pin(APasted[1]);
    TRZBasicPin* spare = pin(APasted[0]);
    ASSERT_TRUE(send && copied && spare);
    EXPECT_TRUE(send->IsConnectedTo(copied)) << "the wire within the selection was lost";
    EXPECT_EQ(send->GetConnectedCount(), 1) << "the copy is wired to what was not copied with it";
    EXPECT_EQ(spare->GetConnectedCount(), 0) << APasted[0]->Name() << " took a wire it never had";
  };
  expectCopyWired(paste("pasted beside"), "pasted beside");
  // The originals keep their two wires.
  EXPECT_TRUE(bound[3]->GetPin()->IsConnectedTo(bound[0]->GetPin()));
  EXPECT_TRUE(bound[3]->GetPin()->IsConnectedTo(bound[2]->GetPin()));
  // The left-out receiver deleted: pasted again, a copy takes its name.
  Form->EditorDesigner()->SelectComponent(outside);
  Graph()->RefreshSelection();
  Form->DeleteCommand(nullptr);
  Application->DrainMessages();
  ASSERT_EQ(Root()->FindComponent(outsideName), nullptr);
  const std::vector<TComponent*> again = paste("pasted once the receiver went");
  ASSERT_EQ(again.size(), 3u);
  ASSERT_EQ(again[0]->Name(), outsideName) << "the spare's copy takes the name the receiver had";
  expectCopyWired(again, "pasted once the receiver went");
}

// Elements added, inserted and deleted through the components editor on a
// glass panel that holds two: each is one step, whose undo gives back the
// panel's list as it was (the names in their order, each element as it was)
// and whose redo gives back the list after it, the element added or
// inserted exactly as it was made.
TEST_F(DiagramRoundTrip, EachElementAddedInsertedOrDeletedInTheComponentsEditorIsOneStepUndoneAndRedoneExactly) {
  auto* made = dynamic_cast<TControl*>(Graph()->CreateComponentAt(GetClassTypeInfo(GetClass("TKRGlassPanel")), 20, 40, false));
  ASSERT_NE(made, nullptr);
  const String panelName = made->Name();
  auto elements = [&]() -> TWYComponentItems* {
    TComponent* panel = Root()->FindComponent(panelName);
    return panel ? dynamic_cast<TWYComponentItems*>(FindPublishedProperty(panel->ClassType(), "Elements")->GetValue(panel).AsObject())
                 : nullptr;
  };
  // The list's elements by name, each as a snapshot, in list order.
  using TListState = std::vector<std::pair<String, TSnapshot>>;
  auto state = [&] {
    TListState out;
    TWYComponentItems* list = elements();
    for (int32_t i = 0; list && i < list->GetCount(); ++i) {
      TComponent* c = list->GetItem(i)->GetComponentInstance();
      out.emplace_back(c->Name(), Snapshot(c));
    }
    return out;
  };
  auto expectState = [&](const TListState& AWant, const char* AStep) {
    const TListState now = state();
    std::vector<String> want, got;
    for (const auto& e : AWant) want.push_back(e.first);
    for (const auto& e : now) got.push_back(e.first);
    ASSERT_EQ(got, want) << AStep;
    for (size_t i = 0; i < now.size(); ++i)
      for (const String& d : Differences(AWant[i].second, now[i].second)) ADD_FAILURE() << AStep << ": " << now[i].first << "." << d;
  };
  auto settle = [] {
    ProcessMainThreadExecuteQueueAll();
    Application->DrainMessages();
  };
  TWYComponentCollectionEditorForm* editor = ComponentCollectionEditor();
  editor->NameEdit->SetText("");
  auto open = [&] {
    editor->SetItems(Ref<IDesigner>(Form->EditorDesigner()), elements());
    TTreeNodes* nodes = editor->TreeView->Items();
    for (int32_t k = 0; k < nodes->Count(); ++k)
      if (nodes->Item(k)->Parent()) {
        editor->TreeView->SetSelected(nodes->Item(k));
        break;
      }
    ASSERT_NE(editor->TreeView->Selected(), nullptr);
  };
  open();
  editor->AddActionExecute(nullptr);
  editor->AddActionExecute(nullptr);
  settle();
  ASSERT_EQ(elements()->GetCount(), 2);
  enum TEdit { edAdd, edInsert, edDelete };
  struct Case {
    const char* Name;
    TEdit Edit;
    int32_t Count; // elements after the edit, each one's redo kept
  } cases[] = {{"added", edAdd, 3}, {"inserted before the first", edInsert, 4}, {"the first deleted", edDelete, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    open();
    settle();
    const TListState before = state();
    const int32_t steps = Graph()->GetUndoList()->GetCount();
    if (c.Edit == edDelete) {
      editor->ListView->SetSelected(editor->ListView->Items()->Item(0));
      editor->DeleteActionExecute(nullptr);
    } else if (c.Edit == edAdd) {
      editor->AddActionExecute(nullptr);
    } else {
      editor->ListView->SetSelected(editor->ListView->Items()->Item(0));
      editor->InsertActionExecute(nullptr);
    }
    settle();
    const TListState after = state();
    ASSERT_EQ(int32_t(after.size()), c.Count);
    EXPECT_EQ(Graph()->GetUndoList()->GetCount(), steps + 1) << "one step";
    editor->SetItems(nullptr, nullptr);
    editor->Hide();
    Graph()->Undo();
    settle();
    expectState(before, "undone");
    EXPECT_EQ(Graph()->GetUndoList()->GetCount(), steps);
    Graph()->Redo();
    settle();
    expectState(after, "redone");
    EXPECT_EQ(Graph()->GetUndoList()->GetCount(), steps + 1);
  }
  editor->SetItems(nullptr, nullptr);
  editor->Hide();
}

} // namespace
} // namespace Korvane
