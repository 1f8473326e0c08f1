// The design registries as the object inspector reads them: the editors and
// categories of the 100 members of a large component, against 1,000
// registered editor entries and 1,000 category filters; the editor classes
// of a button's members with every built-in row registered, beside the same
// look-up on the rows registered today; and one keystroke of the list
// selection dialog's filter over 10,000 names, beside a bare lower-case
// substring scan of the same names.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>

#include "BenchOffscreenMain.h"
#include "Korvane.Design.ListSelectDialog.h"
#include "Korvane.Design.h"
#include "System.UITypes.h"
#include "Vcl.Menus.h"

using namespace Korvane;

namespace {

// Measures editor and category look-ups over the published members of a class, and the filter of a
// list dialog over the strings of Names(). The order of the benchmarks matters, since rows
// registered by one are not taken back: a button's members are looked up first with the rows as
// they stand, then with nine more, and RegisterEntries adds its 2,000 only when the last benchmark
// starts. That one looks up the members of TBenchBig, whose indexed accessors serve 100 properties
// from four arrays.
class TBenchBig : public TComponent {
  KV_CLASS_INLINE(TBenchBig, TComponent)
public:
  using TComponent::TComponent;
  // One accessor pair serves 25 properties: the index given to each at publication arrives as
  // AIndex. It is not checked, so it must stay within 0 to 24.
  int32_t GetInt(int32_t AIndex) const { return FInts[size_t(AIndex)]; }
  void SetInt(int32_t AIndex, int32_t AValue) { FInts[size_t(AIndex)] = AValue; }
  double GetFloat(int32_t AIndex) const { return FFloats[size_t(AIndex)]; }
  void SetFloat(int32_t AIndex, double AValue) { FFloats[size_t(AIndex)] = AValue; }
  bool GetFlag(int32_t AIndex) const { return FFlags[size_t(AIndex)]; }
  void SetFlag(int32_t AIndex, bool AValue) { FFlags[size_t(AIndex)] = AValue; }
  String GetText(int32_t AIndex) const { return FTexts[size_t(AIndex)]; }
  void SetText(int32_t AIndex, String AValue) { FTexts[size_t(AIndex)] = AValue; }

private:
  std::array<int32_t, 25> FInts{};
  std::array<double, 25> FFloats{};
  std::array<bool, 25> FFlags{};
  std::array<String, 25> FTexts{};
};

// Each round publishes one property of every kind with the same index into its own array: i = 3
// gives Prop3 (int32_t), Prop28 (double), Prop53 (bool) and Prop78 (String), all with index 3.
KV_PUBLISHED(TBenchBig) {
  for (int32_t i = 0; i < 25; ++i) {
    Published.Property("Prop" + std::to_string(i), &TBenchBig::GetInt, &TBenchBig::SetInt).Index(i);
    Published.Property("Prop" + std::to_string(25 + i), &TBenchBig::GetFloat, &TBenchBig::SetFloat).Index(i);
    Published.Property("Prop" + std::to_string(50 + i), &TBenchBig::GetFlag, &TBenchBig::SetFlag).Index(i);
    Published.Property("Prop" + std::to_string(75 + i), &TBenchBig::GetText, &TBenchBig::SetText).Index(i);
  }
}

template <int N> class TBenchOwner : public TComponent {
  KV_CLASS_INLINE(TBenchOwner, TComponent)
public:
  using TComponent::TComponent;
};

// Every N is a class of its own with its own ClassInfo, which is all the registry needs here: the
// look-ups return the classes and no editor is created.
template <int N> class TBenchEditor : public TSinglePropertyEditor {
  KV_CLASS_INLINE(TBenchEditor, TSinglePropertyEditor)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
};

template <int N> class TBenchCategory : public TMemberCategory {
  KV_CLASS_INLINE(TBenchCategory, TMemberCategory)
};

// Expands the sequence into one entry per number, so element i of the result is the class of
// TBenchOwner<i>.
template <int... N> std::vector<TClass> Classes(std::integer_sequence<int, N...>) {
  return {TBenchOwner<N>::ClassInfo()...};
}
template <int... N> std::vector<TClass> Categories(std::integer_sequence<int, N...>) {
  return {TBenchCategory<N>::ClassInfo()...};
}

const Ref<ITypeInfo> kTypes[] = {GetTypeInfo<int32_t>(), GetTypeInfo<double>(), GetTypeInfo<bool>(),
                                 GetTypeInfo<String>(), GetTypeInfo(TColorAlias::Info())};

void RegisterEntries() {
  // The library may call a benchmark function several times while it settles the iteration count;
  // without this guard each call would add another 2,000 entries.
  static bool done = false;
  if (done) return;
  done = true;
  const std::vector<TClass> owners = Classes(std::make_integer_sequence<int, 9>());
  const std::vector<TClass> categories = Categories(std::make_integer_sequence<int, 10>());
  // 900 entries for other classes, 100 for the big one (by name), every type.
  for (int i = 0; i < 1000; ++i) {
    // i = 250 registers TBenchOwner<2>, Prop50 and int32_t; i = 926 registers TBenchBig, Prop26
    // and double, which is the type that property has.
    TClass owner = i < 900 ? owners[size_t(i / 100)] : TBenchBig::ClassInfo();
    RegisterPropertyEditor(kTypes[i % 5], owner, "Prop" + std::to_string(i % 100),
                           TBenchEditor<0>::ClassInfo());
  }
  for (int i = 0; i < 1000; ++i) {
    std::initializer_list<TMemberCategoryClass> one{categories[size_t(i % 10)]};
    TClass owner = i < 900 ? owners[size_t(i / 100)] : TBenchBig::ClassInfo();
    RegisterPropertyInCategories(one, owner, kTypes[i % 5], "Prop" + std::to_string(i));
  }
}

// ---------------------------------------------------------------------------
// The editor look-up, with the rows registered today and with every built-in row

// The editor classes of every published member of a button.
void LookUpButtonEditors(benchmark::State& AState) {
  TOwnedObject<TButton> button(TButton::Create(nullptr));
  // Fetched once before the loop, so listing the members stays out of the time.
  std::vector<Ref<IPropertyInfo>> members = GetClassTypeInfo(TButton::ClassInfo())->GetProperties();
  std::vector<TMemberEditorClass> editors;
  size_t found = 0;
  for (auto _ : AState)
    for (const Ref<IPropertyInfo>& m : members) {
      GetMemberEditorClasses(m, button.get(), editors);
      found += editors.size();
    }
  benchmark::DoNotOptimize(found);
  // One iteration covers all members, so the time divided by this counter is the cost of one
  // look-up.
  AState.counters["members"] = double(members.size());
}

void BM_EditorLookUpLandedRows(benchmark::State& AState) { LookUpButtonEditors(AState); }
BENCHMARK(BM_EditorLookUpLandedRows)->Unit(benchmark::kMicrosecond);

// The type rows whose editors come later, registered here with stand-ins (after the benchmark above).
void BM_EditorLookUpEveryBuiltInRow(benchmark::State& AState) {
  // Initialising a local static runs the lambda once per process, so repeated calls of this
  // function do not register the rows again.
  static const bool registered = [] {
    RegisterPropertyEditor(TColorAlias::Info(), TBenchEditor<1>::ClassInfo());
    RegisterPropertyEditor(TFontNameAlias::Info(), TBenchEditor<2>::ClassInfo());
    RegisterPropertyEditor(TypeInfo<TFont*>(), TBenchEditor<3>::ClassInfo());
    RegisterPropertyEditor(TFontCharsetAlias::Info(), TBenchEditor<4>::ClassInfo());
    RegisterPropertyEditor(TModalResultAlias::Info(), TBenchEditor<5>::ClassInfo());
    RegisterPropertyEditor(TShortCutAlias::Info(), TBenchEditor<6>::ClassInfo());
    RegisterPropertyEditor(TCursorAlias::Info(), TBenchEditor<7>::ClassInfo());
    RegisterPropertyEditor(TypeInfo<TBrushStyle>(), TBenchEditor<8>::ClassInfo());
    RegisterPropertyEditor(TypeInfo<TPenStyle>(), TBenchEditor<9>::ClassInfo());
    return true;
  }();
  benchmark::DoNotOptimize(registered);
  LookUpButtonEditors(AState);
}
BENCHMARK(BM_EditorLookUpEveryBuiltInRow)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------
// The list dialog's filter

// 10,000 names of the kind components carry; "ab" is in about one in three.
const std::vector<String>& Names() {
  // Built on the first call and shared by both filter benchmarks. i = 37 gives "AbsTab37": part 7,
  // part 3, then the number, which keeps every name different.
  static const std::vector<String> names = [] {
    const char* parts[] = {"Cabin", "Low", "Pass", "Tab", "Mix", "Bar", "Gen", "Abs", "Out", "Scope"};
    std::vector<String> out;
    for (int32_t i = 0; i < 10000; ++i)
      out.push_back(String(parts[i % 10]) + parts[(i / 10) % 10] + std::to_string(i));
    return out;
  }();
  return names;
}
// The keystrokes: a fourth character typed, then taken back.
const char* const kFilters[] = {"ab12", "ab1"};

void BM_ListDialogFilterKeystroke(benchmark::State& AState) {
  TOwnedObject<TKorvaneListSelectDialogForm> form(TKorvaneListSelectDialogForm::Create(nullptr));
  form->SetCaller(nullptr);
  // The pair brackets the 10,000 additions so that they count as one change of the list.
  form->FLPListBoxItems->BeginUpdate();
  for (const String& n : Names()) form->FLPListBoxItems->Add(n);
  form->FLPListBoxItems->EndUpdate();
  form->Show();
  // Puts the dialog in the state before the first keystroke; draining then keeps the work left
  // over from showing the form out of the timing.
  form->FilterEdit->SetText("ab");
  Application->DrainMessages();
  size_t shown = 0, i = 0;
  for (auto _ : AState) {
    // Alternating the two texts makes every iteration a real change. The row count is read
    // straight afterwards with no messages drained, so this relies on the filter running within
    // SetText.
    form->FilterEdit->SetText(kFilters[i++ % 2]);
    shown += size_t(form->ListBox->Items()->Count());
  }
  benchmark::DoNotOptimize(shown);
  AState.counters["shown"] = double(shown) / double(AState.iterations());
  // Pending messages are drained while the form still exists; it is freed on return.
  form->Hide();
  Application->DrainMessages();
}
BENCHMARK(BM_ListDialogFilterKeystroke)->Unit(benchmark::kMicrosecond);

void BM_LowerCaseSubstringScan(benchmark::State& AState) {
  const std::vector<String>& names = Names();
  std::vector<String> kept;
  size_t shown = 0, i = 0;
  for (auto _ : AState) {
    const String filter = LowerCase(kFilters[i++ % 2]);
    // Keeps the capacity, so after the first rounds the vector no longer grows, though copying the
    // kept names is still timed.
    kept.clear();
    for (const String& n : names)
      if (LowerCase(n).find(filter) != String::npos) kept.push_back(n);
    shown += kept.size();
  }
  benchmark::DoNotOptimize(shown);
  // Only names whose second part is "Tab" can match, by the digits that follow: "ab12" keeps 10
  // (1230 to 1239) and "ab1" keeps 110, so the mean is about 60. The dialog's counter can be
  // checked against it.
  AState.counters["shown"] = double(shown) / double(AState.iterations());
}
BENCHMARK(BM_LowerCaseSubstringScan)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------------------

void BM_EditorsAndCategoriesOf100Members(benchmark::State& AState) {
  RegisterEntries();
  TOwnedObject<TBenchBig> big(TBenchBig::Create(static_cast<TComponent*>(nullptr)));
  std::vector<Ref<IPropertyInfo>> members = GetClassTypeInfo(TBenchBig::ClassInfo())->GetProperties();
  std::vector<Ref<ITypeInfo>> types;
  // Read ahead so that the timed loop does not pay for it; types[i] belongs to members[i].
  for (const Ref<IPropertyInfo>& m : members) types.push_back(m->GetTypeInfo());
  std::vector<TMemberEditorClass> editors;
  size_t found = 0;
  for (auto _ : AState) {
    for (size_t i = 0; i < members.size(); ++i) {
      GetMemberEditorClasses(members[i], big.get(), editors);
      // The returned set is built anew for every member, so its construction is part of the
      // measured time.
      TMemberCategories c = GetMemberCategories(mkSingleProperty, TBenchBig::ClassInfo(), members[i]->GetName(), types[i]);
      found += editors.size() + c.size();
    }
  }
  benchmark::DoNotOptimize(found);
  AState.counters["members"] = double(members.size());
}
BENCHMARK(BM_EditorsAndCategoriesOf100Members)->Unit(benchmark::kMicrosecond);

} // namespace

// Passes no registration step to the runner: the extra rows are added inside the benchmarks that
// need them, which keeps them out of the first look-up.
int main(int argc, char** argv) { return Korvane::RunOffscreenBenchmarks(argc, argv); }
