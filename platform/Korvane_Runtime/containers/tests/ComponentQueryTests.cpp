// Component walks: flat and recursive, both directions, filtered by class.
#include <gtest/gtest.h>

#include "Korvane.Utils.h"

namespace Korvane::Testing {
namespace {

// A sibling of TQueryTestB with no inheritance between them, so a query for one class must leave
// out instances of the other.
class TQueryTestA : public TComponent {
  KV_CLASS(TQueryTestA, TComponent)
public:
  using TComponent::TComponent;
};
KV_CLASS_IMPL(TQueryTestA)

class TQueryTestB : public TComponent {
  KV_CLASS(TQueryTestB, TComponent)
public:
  using TComponent::TComponent;
};
KV_CLASS_IMPL(TQueryTestB)

template <class T> String Walk(TComponent* ARoot, bool AReverse, bool ARecursive) {
  String res;
  // Joining the names with blanks records both which components were yielded and in what order; a
  // walk without items gives an empty string.
  TComponentHelper::Query<T>(ARoot, AReverse, ARecursive)->ForEach([&](T* const& AItem) {
    res += (res.empty() ? "" : " ") + AItem->Name();
  });
  return res;
}

// Creates the component from a class known only at run time. AOwner takes it over, so the tests
// free just the root.
TComponent* Make(TClass AClass, TComponent* AOwner, const char* AName) {
  auto* c = static_cast<TComponent*>(AClass->CreateInstance<TComponent*>(AOwner));
  c->SetName(AName);
  return c;
}

TEST(ComponentQuery, WalkOrders) {
  struct TCase {
    TClass AClass; // class of A
    bool Reverse, Recursive;
    const char* Expected;
  };
  // Recursive walks yield children before their owner in both directions. The reverse is therefore
  // not a mirror image: forward gives A1 A2 A B, backward gives B A2 A1 A, with A still after its
  // children.
  const TCase cases[] = {
      {TQueryTestA::ClassInfo(), false, false, "A B"},
      {TQueryTestA::ClassInfo(), true, false, "B A"},
      {TQueryTestA::ClassInfo(), false, true, "A1 A2 A B"},
      {TQueryTestA::ClassInfo(), true, true, "B A2 A1 A"},
      // A of another class is descended into but not yielded.
      {TQueryTestB::ClassInfo(), false, true, "A1 A2 B"},
      {TQueryTestB::ClassInfo(), true, true, "B A2 A1"},
      {TQueryTestB::ClassInfo(), false, false, "B"},
  };
  for (const TCase& c : cases) {
    // Each case builds its own tree: the root owns A and B, and A owns A1 and A2. Only the class
    // of A varies.
    TQueryTestA* root = TQueryTestA::Create(nullptr);
    TComponent* a = Make(c.AClass, root, "A");
    Make(TQueryTestA::ClassInfo(), a, "A1");
    Make(TQueryTestA::ClassInfo(), a, "A2");
    Make(TQueryTestA::ClassInfo(), root, "B");
    EXPECT_EQ(Walk<TQueryTestA>(root, c.Reverse, c.Recursive), c.Expected)
        << c.AClass->ClassName() << c.Reverse << c.Recursive;
    // Every component is a TComponent; the root is never yielded.
    EXPECT_EQ(TComponentHelper::Query<TComponent>(root, false, true)->Skip(0)->GetCount(), 4);
    root->Free();
  }
}

TEST(ComponentQuery, EmptyOwnerAndChildrenAddedDuringWalks) {
  TQueryTestA* root = TQueryTestA::Create(nullptr);
  for (bool reverse : {false, true})
    for (bool recursive : {false, true}) EXPECT_EQ(Walk<TComponent>(root, reverse, recursive), "");

  Make(TQueryTestA::ClassInfo(), root, "A");
  int added = 0;
  // B is appended at index 1 while A at index 0 is current, and the walk still reaches it, so the
  // end cannot be fixed when the walk starts.
  Ref<IEnumerator<TComponent*>> forward = CreateTreeEnumerator<TComponent*>(
      root, false, false, [](TComponent* N) { return N->ComponentCount(); },
      [](TComponent* N, int32_t I) { return N->Components(I); });
  while (forward->MoveNext())
    if (added++ == 0) Make(TQueryTestA::ClassInfo(), root, "B");
  EXPECT_EQ(added, 2); // the child added at the level being walked is visited

  int visited = 0;
  // A and B exist by now. The walk visits B first, C is appended behind that position, and only A
  // remains, which makes 2 visits.
  Ref<IEnumerator<TComponent*>> backward = CreateTreeEnumerator<TComponent*>(
      root, true, false, [](TComponent* N) { return N->ComponentCount(); },
      [](TComponent* N, int32_t I) { return N->Components(I); });
  while (backward->MoveNext())
    if (visited++ == 0) Make(TQueryTestA::ClassInfo(), root, "C");
  EXPECT_EQ(visited, 2); // not during a backward walk
  root->Free();
}

} // namespace
} // namespace Korvane::Testing
