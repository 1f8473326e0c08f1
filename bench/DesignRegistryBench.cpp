// The design registries as the object inspector reads them: the editors and
// categories of the 100 members of a large component, against 1,000
// registered editor entries and 1,000 category filters.
#include <benchmark/benchmark.h>

#include <array>

#include "Korvane.Design.h"
#include "System.UITypes.h"

using namespace Korvane;

namespace {

class TBenchBig : public TComponent {
  KV_CLASS_INLINE(TBenchBig, TComponent)
public:
  using TComponent::TComponent;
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

template <int N> class TBenchEditor : public TSinglePropertyEditor {
  KV_CLASS_INLINE(TBenchEditor, TSinglePropertyEditor)
public:
  using TSinglePropertyEditor::TSinglePropertyEditor;
};

template <int N> class TBenchCategory : public TMemberCategory {
  KV_CLASS_INLINE(TBenchCategory, TMemberCategory)
};

template <int... N> std::vector<TClass> Classes(std::integer_sequence<int, N...>) {
  return {TBenchOwner<N>::ClassInfo()...};
}
template <int... N> std::vector<TClass> Categories(std::integer_sequence<int, N...>) {
  return {TBenchCategory<N>::ClassInfo()...};
}

const Ref<ITypeInfo> kTypes[] = {GetTypeInfo<int32_t>(), GetTypeInfo<double>(), GetTypeInfo<bool>(),
                                 GetTypeInfo<String>(), GetTypeInfo(TColorAlias::Info())};

void RegisterEntries() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::vector<TClass> owners = Classes(std::make_integer_sequence<int, 9>());
  const std::vector<TClass> categories = Categories(std::make_integer_sequence<int, 10>());
  // 900 entries for other classes, 100 for the big one (by name), every type.
  for (int i = 0; i < 1000; ++i) {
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

void BM_EditorsAndCategoriesOf100Members(benchmark::State& AState) {
  RegisterEntries();
  TOwnedObject<TBenchBig> big(TBenchBig::Create(static_cast<TComponent*>(nullptr)));
  std::vector<Ref<IPropertyInfo>> members = GetClassTypeInfo(TBenchBig::ClassInfo())->GetProperties();
  std::vector<Ref<ITypeInfo>> types;
  for (const Ref<IPropertyInfo>& m : members) types.push_back(m->GetTypeInfo());
  std::vector<TMemberEditorClass> editors;
  size_t found = 0;
  for (auto _ : AState) {
    for (size_t i = 0; i < members.size(); ++i) {
      GetMemberEditorClasses(members[i], big.get(), editors);
      TMemberCategories c = GetMemberCategories(mkSingleProperty, TBenchBig::ClassInfo(), members[i]->GetName(), types[i]);
      found += editors.size() + c.size();
    }
  }
  benchmark::DoNotOptimize(found);
  AState.counters["members"] = double(members.size());
}
BENCHMARK(BM_EditorsAndCategoriesOf100Members)->Unit(benchmark::kMicrosecond);

} // namespace
