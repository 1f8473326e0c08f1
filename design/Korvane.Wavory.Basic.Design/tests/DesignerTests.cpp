// The designer, its listeners and the name filters.
#include <functional>

#include "DesignTestSupport.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class TDesignerTest : public TMiniInspector {};

// Order is part of the comparison: the same two objects swapped count as a change, while an
// identical list is silent.
TEST_F(TDesignerTest, SelectionChangesAreReportedOnlyWhenTheListDiffers) {
  struct TRow {
    const char* Case;
    TObjectList Next;
    int Reports;
  };
  const TRow rows[] = {
      {"same objects, same order", {FFirst, FSecond}, 0},
      {"same objects, other order", {FSecond, FFirst}, 1},
      {"one object less", {FFirst}, 1},
      {"empty", {}, 1},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Case);
    FDesigner->SetSelection({FFirst, FSecond});
    // Cleared after the starting selection is restored, because from the second row on that step
    // can send a report itself.
    FRecorder->Selection = 0;
    FDesigner->SetSelection(r.Next);
    EXPECT_EQ(FRecorder->Selection, r.Reports);
  }
}

// Brackets nest by counting. Two begins need two ends: the first end leaves the count at 1 and
// stays silent, the second reaches 0 and sends a single selection report. Modified and RefreshView
// calls made inside are dropped, not delivered late, which the last two zeros check.
TEST_F(TDesignerTest, UpdateBracketsSilenceListenersAndCloseWithOneReport) {
  FDesigner->BeginUpdate();
  FDesigner->BeginUpdate();
  FDesigner->SetSelection({FSecond});
  FDesigner->Modified();
  FDesigner->RefreshView();
  FDesigner->EndUpdate();
  EXPECT_EQ(FRecorder->Selection, 0);
  FDesigner->EndUpdate();
  EXPECT_EQ(FRecorder->Selection, 1);
  EXPECT_EQ(FRecorder->Modified, 0);
  EXPECT_EQ(FRecorder->Refresh, 0);
}

// The count must not fall below zero. At -1, the next BeginUpdate would only bring it back to 0
// and the brackets would no longer match.
TEST_F(TDesignerTest, EndUpdateWithoutBeginKeepsTheCountAtZeroAndSendsNothing) {
  FDesigner->EndUpdate();
  EXPECT_EQ(FDesigner->UpdateCount(), 0);
  EXPECT_EQ(FRecorder->Selection, 0);
  // The stray EndUpdate does not leave the designer silenced or misfiring.
  FDesigner->SetSelection({FSecond});
  FDesigner->Modified();
  EXPECT_EQ(FRecorder->Selection, 1);
  EXPECT_EQ(FRecorder->Modified, 1);
  // Even an empty bracket closes with a selection report, which takes the counter from 1 to 2.
  FDesigner->BeginUpdate();
  FDesigner->EndUpdate();
  EXPECT_EQ(FRecorder->Selection, 2);
}

// The listener answers each report with another Modified, which would recurse without end if it
// were delivered. The recorder counts before it runs the callback, so a delivered inner call would
// show up as a count above 1. The second outer call shows that the block ends with the delivery.
TEST_F(TDesignerTest, AModifiedCausedByAListenerIsDropped) {
  FRecorder->OnModified = [this] { FDesigner->Modified(); };
  FDesigner->Modified();
  EXPECT_EQ(FRecorder->Modified, 1);
  FDesigner->Modified();
  EXPECT_EQ(FRecorder->Modified, 2);
}

TEST_F(TDesignerTest, SelectionIsACopyAndANestedDesignerShowsItsObjectAlone) {
  TObjectList copy = FDesigner->GetSelection();
  copy.push_back(FRoot);
  EXPECT_EQ(FDesigner->GetSelection().size(), 2u);

  // Emptied so that the nested designer's answer cannot come from the outer selection.
  FDesigner->SetSelection(TObjectList{});
  Ref<IDesigner> nested(TNestedDesigner::Create(Ref<IDesigner>(FDesigner.Get()), FFirst->FSub));
  EXPECT_EQ(nested->GetSelection(), TObjectList{FFirst->FSub});
  // Setting a selection on the nested designer has no effect on what it answers: it stays on the
  // object it was created for.
  nested->SetSelection({FFirst});
  EXPECT_EQ(nested->GetRootSelection(), TObjectList{FFirst->FSub});
  nested->Modified(); // forwarded
  EXPECT_EQ(FRecorder->Modified, 1);
}

// The object list belongs to one delivery. The callback asks for it while the report is running
// and stores both the answer and the list; asking again after the report returns must give false.
TEST_F(TDesignerTest, AModifiedNamingItsObjectsAnswersThemOnlyWhileItsListenersHearIt) {
  std::vector<std::pair<bool, TObjectList>> heard;
  FRecorder->OnModified = [&] {
    TObjectList objects;
    const bool named = FDesigner->DeliveredObjects(objects);
    heard.emplace_back(named, objects);
  };
  struct TRow {
    const char* Case;
    std::function<void()> Report;
    bool Named;
    TObjectList Objects;
  };
  Ref<IDesigner> nested(TNestedDesigner::Create(Ref<IDesigner>(FDesigner.Get()), FFirst->FSub));
  const TRow rows[] = {
      {"named", [&] { FDesigner->ModifiedObjects({FSecond, FFirst}); }, true, {FSecond, FFirst}},
      {"plain", [&] { FDesigner->Modified(); }, false, {}},
      {"through a nested designer", [&] { nested->ModifiedObjects({FFirst->FSub}); }, true, {FFirst->FSub}},
      // The inspector's write names the objects it wrote to.
      {"a property row", [&] { Row("Count")->SetStringValue("4"); }, true, {FFirst, FSecond}},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Case);
    heard.clear();
    // Restored for each row because the property row writes to whatever is selected and expects
    // both components, in this order.
    FDesigner->SetSelection({FFirst, FSecond});
    r.Report();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, r.Named);
    EXPECT_EQ(heard[0].second, r.Objects);
    TObjectList after;
    EXPECT_FALSE(FDesigner->DeliveredObjects(after));
  }
  // Inside an update bracket nothing is heard, and nothing is answered afterwards.
  heard.clear();
  // The named report is dropped like a plain one, and closing the bracket neither replays it nor
  // leaves its objects behind.
  FDesigner->BeginUpdate();
  FDesigner->ModifiedObjects({FFirst});
  FDesigner->EndUpdate();
  EXPECT_TRUE(heard.empty());
  TObjectList after;
  EXPECT_FALSE(FDesigner->DeliveredObjects(after));
}

// Records its design state while its constructor runs.
class TDTProbe : public TComponent {
  KV_CLASS_INLINE(TDTProbe, TComponent)
public:
  // The state is read right after the TComponent base is built, so a flag shows here only if the
  // designer arranged it before construction; one set on the finished component would be missed.
  explicit TDTProbe(TComponent* AOwner) : TComponent(AOwner), StateInConstructor(ComponentState()) {}
  TComponentState StateInConstructor;
};

TEST_F(TDesignerTest, CreateComponentDesignsAndLoadsWhileTheConstructorRuns) {
  for (bool loading : {false, true}) {
    SCOPED_TRACE(loading ? "loading" : "not loading");
    auto* c = static_cast<TDTProbe*>(FDesigner->CreateComponent(GetClassTypeInfo(TDTProbe::ClassInfo()), loading));
    EXPECT_TRUE(c->StateInConstructor.Contains(csDesigning));
    EXPECT_EQ(c->StateInConstructor.Contains(csLoading), loading);
    EXPECT_EQ(c->Owner(), FRoot);
    EXPECT_EQ(c->Name(), GetClassNameBase(TDTProbe::ClassInfo()) + "1");
    // Removed before the next round, since the test designer's UniqueName gives the same name each
    // time and an owner refuses two components of one name.
    FDesigner->DeleteComponent(c);
  }
}

// A type that defines its instances itself: the class's information, plus a
// definition (a tag) each new instance takes in Populate.
class TDTDynamicType : public TInterfacedObject, public IClassTypeInfo, public IDynamicTypeInfo {
  KV_CLASS_INLINE(TDTDynamicType, TInterfacedObject, TVia<ITypeInfo, IClassTypeInfo>, IClassTypeInfo,
                  IDynamicTypeInfo)
public:
  TDTDynamicType(int64_t ATag, bool ARaise) : FTag(ATag), FRaise(ARaise) {}
  // IDynamicTypeInfo
  Ref<IClassTypeInfo> GetTypeInfo() override { return Ref<IClassTypeInfo>(this); }
  // The name is stored before the possible exception, so a test can tell that a refusing type was
  // really reached. The cast relies on GetClass answering TDTProbe, which is a component.
  void Populate(TObject* AInstance) override {
    auto* c = static_cast<TComponent*>(AInstance);
    NamesAtPopulate.push_back(c->Name());
    if (FRaise) throw Exception("definition refused");
    c->SetTag(FTag);
  }
  // ITypeInfo and IClassTypeInfo: those of TDTProbe.
  const TTypeInfo* GetHandle() override { return Base()->GetHandle(); }
  // This and the following queries are passed on to the probe class's information, so the designer
  // creates a real TDTProbe and only Populate makes the type differ from it.
  TTypeKind GetKind() override { return Base()->GetKind(); }
  String GetName() override { return Base()->GetName(); }
  bool InheritsFrom(const Ref<ITypeInfo>& AType, bool AOrSame) override { return Base()->InheritsFrom(AType, AOrSame); }
  bool IsSame(const Ref<ITypeInfo>& AType) override { return Base()->IsSame(AType); }
  HMODULE GetModule() override { return Base()->GetModule(); }
  std::vector<TCustomAttribute*> GetCustomAttributes(TClass A) override { return Base()->GetCustomAttributes(A); }
  TCustomAttribute* GetCustomAttribute(TClass A) override { return Base()->GetCustomAttribute(A); }
  TClass GetClass() override { return Base()->GetClass(); }
  int32_t GetInheritanceDistance(TClass A) override { return Base()->GetInheritanceDistance(A); }
  std::vector<TCustomAttribute*> GetClassAttributes(TClass A, bool I) override { return Base()->GetClassAttributes(A, I); }
  TCustomAttribute* GetClassAttribute(TClass A, bool I) override { return Base()->GetClassAttribute(A, I); }
  bool HasClassAttribute(TClass A, bool I) override { return Base()->HasClassAttribute(A, I); }
  std::vector<Ref<IMemberInfo>> GetMembers() override { return Base()->GetMembers(); }
  std::vector<Ref<IPropertyInfo>> GetProperties() override { return Base()->GetProperties(); }
  std::vector<Ref<IMethodInfo>> GetMethods() override { return Base()->GetMethods(); }
  std::vector<Ref<IFieldInfo>> GetFields() override { return Base()->GetFields(); }
  Ref<IPropertyInfo> GetProperty(const String& A) override { return Base()->GetProperty(A); }
  Ref<IMethodInfo> GetMethod(const String& A) override { return Base()->GetMethod(A); }
  std::vector<Ref<IPropertyInfo>> GetClassProperties(TClass A) override { return Base()->GetClassProperties(A); }
  std::vector<TGUID> GetInterfaces() override { return Base()->GetInterfaces(); }

  std::vector<String> NamesAtPopulate;

private:
  static Ref<IClassTypeInfo> Base() { return GetClassTypeInfo(TDTProbe::ClassInfo()); }
  int64_t FTag;
  bool FRaise;
};

// The stored list must equal a single entry with the component's final name, which proves two
// things at once: Populate ran once, and the name was already set when it ran.
TEST_F(TDesignerTest, ADynamicTypeDefinesEachNewInstanceAfterItIsNamed) {
  Ref<TDTDynamicType> type(TDTDynamicType::Create(int64_t{42}, false));
  auto* c = static_cast<TDTProbe*>(FDesigner->CreateComponent(Ref<IClassTypeInfo>(type.Get()), false));
  EXPECT_EQ(c->Tag(), 42);
  EXPECT_EQ(type->NamesAtPopulate, (std::vector<String>{c->Name()}));
  EXPECT_FALSE(c->Name().empty());
  FDesigner->DeleteComponent(c);
  // A definition that fails leaves no half-made component behind.
  const int32_t before = FRoot->ComponentCount();
  // The exception must reach the caller and the new component must be gone from the root, leaving
  // its component count as before. The single stored name shows that the failure came from
  // Populate and not from an earlier step.
  Ref<TDTDynamicType> refusing(TDTDynamicType::Create(int64_t{7}, true));
  EXPECT_THROW(FDesigner->CreateComponent(Ref<IClassTypeInfo>(refusing.Get()), false), Exception);
  EXPECT_EQ(refusing->NamesAtPopulate.size(), 1u);
  EXPECT_EQ(FRoot->ComponentCount(), before);
}

TEST(SelectionChangeNotifier, EventsReachTheirCallbacks) {
  int selection = 0, modified = 0, refresh = 0, reset = 0;
  Ref<TSelectionChangeNotifier> n(TSelectionChangeNotifier::Create([&] { ++selection; }, [&] { ++modified; }));
  // The setter replaces the selection callback given at creation instead of adding to it: one
  // SelectionChanged gives 10, where keeping both would give 11.
  n->SetOnRefreshView([&] { ++refresh; })->SetOnSelectionChanged([&] { selection += 10; });
  n->SetOnResetObjectInspector([&] { ++reset; });
  n->SelectionChanged();
  n->BeginModify();
  n->EndModify();
  n->ItemModified();
  n->BindingAdded(nullptr);
  n->RefreshView();
  n->ResetObjectInspector();
  n->DesignerClosing();
  EXPECT_EQ(selection, 10);
  // A total over all the calls above; it does not tell which of them reached the callback.
  EXPECT_EQ(modified, 3);
  EXPECT_EQ(refresh, 1);
  EXPECT_EQ(reset, 1);
}

// Case is ignored and the order of the words is free, but each word uses up the text it matches.
// "a a" fits "Data", which has two, and not "Dat", which has one. In "ABXCD" the X is taken out
// first and the rest closes up to "ABCD", so "X ABCD" matches. A pattern without words matches any
// text, even an empty one.
TEST(NameFilters, WordsMatchAnywhereEachAtAPlaceOfItsOwn) {
  struct TRow {
    const char* Pattern;
    const char* Text;
    bool Matches;
  };
  const TRow rows[] = {
      {"width border", "BorderWidth", true}, {"width border", "WidthBorder", true},
      {"width border", "Width", false},      {"a a", "Data", true},
      {"a a", "Dat", false},                 {"  width  ", "BorderWidth", true},
      {"X ABCD", "ABXCD", true},             {"width   border", "BorderWidth", true},
      {"", "Anything", true},                {"   ", "", true},
      {"Width", "", false},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(String(r.Pattern) + " / " + r.Text);
    EXPECT_EQ(Ref<IMatches>(TWordsMatch::Create(r.Pattern))->Matches(r.Text), r.Matches);
  }
  Ref<IMatches> mask(Design::TMask::Create("*.json"));
  EXPECT_TRUE(mask->Matches("diagram.json"));
  EXPECT_FALSE(mask->Matches("diagram.bin"));
}

} // namespace
