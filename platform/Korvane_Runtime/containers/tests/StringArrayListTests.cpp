/*
 * Checks the contents and order of a string list and an object list after each call. The string
 * test changes one list step by step, so its later expectations depend on the earlier calls. The
 * object test reads a reference count to show that the list adds none.
 */
#include "ListTestSupport.h"
#include "System.Classes.h"

using namespace Korvane;
using namespace Korvane::Testing;

TEST(StringArrayList, CopiesLinesInAndOutOfPlatformStringLists) {
  TStringList lines;
  lines.Add("b");
  lines.Add("a");
  lines.Add("B");
  Ref<IStringArrayList> list = TStringArrayList::Create(&lines);
  EXPECT_EQ(list->ToArray(), (std::vector<String>{"b", "a", "B"}));

  const struct {
    String Text;
    int32_t Index;
  } lookups[] = {{"b", 0}, {"B", 2}, {"a", 1}, {"A", -1}, {"", -1}};
  for (const auto& l : lookups) EXPECT_EQ(list->IndexOf(l.Text), l.Index) << l.Text; // case-sensitive

  // "a" is already held at index 1 and is skipped, while "c" is appended, which gives the four
  // items counted below.
  list->AddUnique("a")->AddUnique("c");
  EXPECT_EQ(list->AsDelimiterText(", "), "b, a, B, c");
  EXPECT_EQ(Ref<IStringArrayList>(TStringArrayList::CreateArray({}))->AsDelimiterText(","), "");

  TStringList out;
  out.Add("old");
  list->ToStrings(&out); // in place of the lines
  EXPECT_EQ(out.Count(), 4);
  EXPECT_EQ(out[0], "b");
  list->ToStrings(&out, true); // after them
  EXPECT_EQ(out.Count(), 8);
  EXPECT_EQ(out[4], "b");

  list->Sort(); // ordinal
  EXPECT_EQ(list->AsDelimiterText(""), "Babc");
  // AddStrings does not look for duplicates: 4 + 3 = 7, and "b" is now held twice, as the filter
  // below finds.
  EXPECT_EQ(list->AddStrings(&lines)->GetCount(), 7);

  // The string list is an array list: it answers both interfaces and queries like one.
  EXPECT_TRUE(Supports<IArrayList<String>>(list));
  EXPECT_TRUE(list->Query()->Contains([](const String& s) { return s == "c"; }));
  Ref<IArrayList<String>> filtered = list->Query()->Filter([](const String& s) { return s == "b"; });
  EXPECT_EQ(filtered->GetCount(), 2);
}

TEST(ObjectArrayList, HoldsObjectsUncounted) {
  Ref<ITestThing> thing = Thing(1);
  TObject* obj = InterfaceToObject(thing.Get());
  Ref<IObjectArrayList> list = TObjectArrayList::CreateArray({obj, nullptr});
  EXPECT_EQ(static_cast<TTestThing*>(obj)->RefCount(), 1);
  EXPECT_EQ(list->RemoveOne(obj), 0);
  EXPECT_TRUE(Supports<IArrayList<TObject*>>(list));
  EXPECT_EQ(list->GetItem(0), nullptr);
}
