/*
 * Exercises TStringList together with the TStrings and TPersistent behaviour beneath it: editing,
 * lookup, text forms, sorting, events, object ownership and files. Items turns a list into a plain
 * vector, so whole contents can be compared before and after a step, and ExpectListError pins the
 * exact error text. Settings such as sorting, duplicates and delimiters stay on a list and change
 * what later calls accept, so the order of calls within a test matters. TVectorStrings runs the
 * shared operations without TStringList's own versions.
 */
#include <gtest/gtest.h>

#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "RtlTestSupport.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace Korvane;

namespace {

using Freer = TFreeObject;
using ListPtr = std::unique_ptr<TStringList, Freer>;
ListPtr NewList(std::initializer_list<const char*> AItems = {}) {
  ListPtr list(Construct<TStringList>());
  // New lists are unsorted, so the items keep the order in which they are given.
  for (const char* s : AItems) list->Add(s);
  return list;
}

// Takes the base class, so it serves every TStrings descendant, and returns copies that later
// edits to the list do not change.
std::vector<String> Items(const TStrings& AList) {
  std::vector<String> r;
  for (int32_t i = 0; i < AList.Count(); ++i) r.push_back(AList[i]);
  return r;
}
using Lines = std::vector<String>;

// Raises EStringListError with exactly AMessage.
template <class F> void ExpectListError(F&& AAction, const String& AMessage) {
  // Only the string list error is handled here. An exception of another class leaves the helper
  // and fails the calling test.
  try {
    AAction();
    ADD_FAILURE() << "no error, expected: " << AMessage;
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), AMessage);
  }
}

// Counts its instances, to see which objects a list frees.
int gAlive = 0;
class TTracked : public TObject {
  KV_CLASS_INLINE(TTracked, TObject)
public:
  explicit TTracked(int AId = 0) : Id(AId) { ++gAlive; }
  ~TTracked() override { --gAlive; }
  int Id;
};
// The cast is unchecked, so only TTracked objects may be passed. Null gives -1, which keeps a
// missing object apart from one with Id 0.
int IdOf(TObject* AObject) { return AObject ? static_cast<TTracked*>(AObject)->Id : -1; }

// ---------------------------------------------------------------------------
// TPersistent

class TListedThing : public TPersistent {
  KV_CLASS_INLINE(TListedThing, TPersistent)
protected:
  // A thing knows how to put itself into string lists.
  void AssignTo(TPersistent* Dest) override {
    // Assign on a list falls back on the source, so this class can fill lists that know nothing
    // about it. Clearing first makes it a replacement and not an addition. Other destinations go
    // to the inherited version, which reports the failed conversion.
    if (auto* list = dynamic_cast<TStrings*>(Dest)) {
      list->Clear();
      list->Add("thing");
    } else {
      inherited::AssignTo(Dest);
    }
  }
};

// Forms owner chains for the name path. The owner is only referred to and not freed here, so it
// must live as long as the part is asked for its path. Null means there is no owner.
class TPart : public TPersistent {
  KV_CLASS_INLINE(TPart, TPersistent)
public:
  explicit TPart(TPersistent* AOwner) : FOwner(AOwner) {}
  TPersistent* GetOwner() override { return FOwner; }

private:
  TPersistent* FOwner;
};

TEST(Persistent, AssignDispatchesAndReportsWhatCannotBeAssigned) {
  auto list = NewList({"x", "y"});
  std::unique_ptr<TListedThing, Freer> thing(Construct<TListedThing>());
  list->Assign(thing.get()); // the source's AssignTo does it
  EXPECT_EQ(Items(*list), Lines{"thing"});

  auto expectConvertError = [](auto&& AAction, const char* AMessage) {
    try {
      AAction();
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), AMessage);
    }
  };
  // The message names the source class first and the destination second. A null source appears as
  // "nil".
  expectConvertError([&] { thing->Assign(list.get()); }, "Cannot assign a TStringList to a TListedThing");
  expectConvertError([&] { list->Assign(nullptr); }, "Cannot assign a nil to a TStringList");
  std::unique_ptr<TPart, Freer> other(Construct<TPart>(nullptr));
  expectConvertError([&] { thing->Assign(other.get()); }, "Cannot assign a TPart to a TListedThing");

  EXPECT_EQ(thing->GetNamePath(), "TListedThing");
  std::unique_ptr<TPart, Freer> part(Construct<TPart>(thing.get()));
  std::unique_ptr<TPart, Freer> sub(Construct<TPart>(part.get()));
  // The path is built by following GetOwner upwards and is written from the outermost owner down,
  // with class names as its steps.
  EXPECT_EQ(sub->GetNamePath(), "TListedThing.TPart.TPart");
}

// ---------------------------------------------------------------------------
// Items and indexes

TEST(StringList, EditingAndIndexErrors) {
  auto list = NewList({"a", "b"});
  list->Insert(0, "first");
  // The list has three items at this point, so index 3 equals the count and appends.
  list->Insert(3, "last");
  EXPECT_EQ(list->Add("end"), 4);
  list->Delete(1);
  list->SetStrings(0, "First");
  EXPECT_EQ(Items(*list), (Lines{"First", "b", "last", "end"}));

  ExpectListError([&] { list->Strings(4); }, "List index out of bounds (4)");
  ExpectListError([&] { list->Strings(-1); }, "List index out of bounds (-1)");
  ExpectListError([&] { list->Delete(4); }, "List index out of bounds (4)");
  // With four items, 4 would still be accepted as an append position; 5 is the first index
  // refused.
  ExpectListError([&] { list->Insert(5, "x"); }, "List index out of bounds (5)");
  ExpectListError([&] { list->SetObjects(7, nullptr); }, "List index out of bounds (7)");
  // Both indexes are checked, and the message names the one that is out of range.
  ExpectListError([&] { list->Exchange(0, 9); }, "List index out of bounds (9)");
  // Unlike Insert, Move needs the index of an existing item as its target, so the count itself is
  // refused.
  ExpectListError([&] { list->Move(0, 4); }, "List index out of bounds (4)");
  ExpectListError([&] { list->Names(4); }, "List index out of bounds (4)");
  EXPECT_EQ(Items(*list), (Lines{"First", "b", "last", "end"})); // nothing lost by a refused edit
  // The string list error can also be caught as the more general EListError.
  EXPECT_THROW(list->Strings(4), EListError);
}

TEST(StringList, ExchangeMoveAndObjectsTravelTogether) {
  // These objects live on the stack, so they may only go into lists that do not own their objects.
  TTracked o0(0), o1(1), o2(2), o3(3);
  auto list = NewList();
  list->AddObject("a", &o0);
  list->AddObject("b", &o1);
  list->AddObject("c", &o2);
  list->AddObject("d", &o3);
  list->Exchange(0, 3);
  EXPECT_EQ(Items(*list), (Lines{"d", "b", "c", "a"}));
  list->Move(0, 2); // d ends up at index 2
  EXPECT_EQ(Items(*list), (Lines{"b", "c", "d", "a"}));
  list->Move(3, 0);
  EXPECT_EQ(Items(*list), (Lines{"a", "b", "c", "d"}));
  // The strings are back in their first order, so each Id must equal its index again. An object
  // left behind by a move would break this.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(IdOf(list->Objects(i)), i);
  list->SetStrings(1, "B"); // keeps the object
  EXPECT_EQ(IdOf(list->Objects(1)), 1);
}

TEST(StringList, IndexOfIgnoresCaseUnlessCaseSensitive) {
  auto list = NewList({"Alpha", "beta", "ALPHA", "key=Value", "Key2=x"});
  EXPECT_EQ(list->IndexOf("alpha"), 0);
  EXPECT_EQ(list->IndexOf("BETA"), 1);
  EXPECT_EQ(list->IndexOf("gamma"), -1);
  EXPECT_EQ(list->IndexOfName("KEY"), 3);
  list->SetCaseSensitive(true);
  // "Alpha" at 0 no longer matches, so the answer moves from the first match without case to the
  // exact one.
  EXPECT_EQ(list->IndexOf("ALPHA"), 2);
  EXPECT_EQ(list->IndexOf("alpha"), -1);
  // The setting covers the lookup of names as well as that of whole strings.
  EXPECT_EQ(list->IndexOfName("KEY"), -1);
  EXPECT_EQ(list->IndexOfName("key"), 3);
}

// ---------------------------------------------------------------------------
// Text forms

TEST(StringList, TextSplitsOnAnyLineBreak) {
  struct Case {
    const char* Text;
    Lines Expected;
  };
  // A break ends a line and does not start another, so a break at the very end adds no empty item.
  // "\r\n" counts as one break but "\n\r" as two: "a\n\r" is "a" followed by an empty line, and
  // "a\r\r\nb" has one empty line in the middle.
  const Case cases[] = {
      {"a\nb", {"a", "b"}},         {"a\r\nb\r\n", {"a", "b"}}, {"a\rb", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},   {"", {}},                   {"\n", {""}},
      {"a\n\r", {"a", ""}},         {"a\r\r\nb", {"a", "", "b"}}, {" x \t", {" x \t"}},
  };
  auto list = NewList();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    list->SetText(c.Text);
    EXPECT_EQ(Items(*list), c.Expected);
  }
  list->SetText("a\r\nb");
  // Writing puts the list's own LineBreak after each line, the last one included, whatever breaks
  // the text had when it was set.
  EXPECT_EQ(list->Text(), "a\nb\n");
  list->SetLineBreak("\r\n");
  EXPECT_EQ(list->Text(), "a\r\nb\r\n");
  list->Clear();
  EXPECT_EQ(list->Text(), "");
}

TEST(StringList, CommaTextQuotesWhatNeedsItAndRoundTrips) {
  struct Case {
    Lines Items;
    const char* Text;
  };
  // Spaces, tabs, commas and quotes inside an item make it quoted, and inner quotes are doubled.
  // The UTF-8 bytes of accented letters do not count as special and stay bare.
  const Case cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "b"}, "a,b"},
      {{"a b", "c"}, "\"a b\",c"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"x,y"}, "\"x,y\""},
      {{"", "a", ""}, ",a,"},
      {{"", ""}, ","},
      {{"tab\there", "\xC3\xA9t\xC3\xA9"}, "\"tab\there\",\xC3\xA9t\xC3\xA9"},
      {{" lead", "trail "}, "\" lead\",\"trail \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    auto list = NewList();
    for (const String& s : c.Items) list->Add(s);
    EXPECT_EQ(list->CommaText(), c.Text);
    // The old item shows that setting the text replaces the contents and does not add to them.
    auto back = NewList({"old"});
    back->SetCommaText(c.Text);
    EXPECT_EQ(Items(*back), c.Items);
  }
}

TEST(StringList, DelimitedTextParsing) {
  struct Case {
    const char* Text;
    bool Strict;
    Lines Expected;
  };
  // Doubled quotes inside a quoted item stand for one quote character. A quote that is never
  // closed takes the rest of the text as its item, without an error.
  const Case cases[] = {
      // Unquoted spaces delimit, runs of spaces around delimiters are skipped.
      {"a b , c", false, {"a", "b", "c"}},
      {"  a,b  ", false, {"a", "b"}},
      {"\"a\"\"b\" x", false, {"a\"b", "x"}},
      {"\"unterminated", false, {"unterminated"}},
      {"a,,b", false, {"a", "", "b"}},
      // Strictly only the delimiter separates.
      {"a b , c", true, {"a b ", " c"}},
      {"  a,b  ", true, {"  a", "b  "}},
      {"\"x,y\",z", true, {"x,y", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    auto list = NewList();
    list->SetStrictDelimiter(c.Strict);
    list->SetDelimitedText(c.Text);
    EXPECT_EQ(Items(*list), c.Expected);
  }

  // Own delimiter and quote character.
  auto list = NewList({"a b", " c", "d;e", "it's", ""});
  list->SetDelimiter(';');
  list->SetQuoteChar('\'');
  list->SetStrictDelimiter(true);
  // In strict mode spaces are ordinary characters and stay unquoted. Only the delimiter and the
  // quote character force quoting, so "d;e" and "it's" are wrapped, the latter with its quote
  // doubled.
  EXPECT_EQ(list->DelimitedText(), "a b; c;'d;e';'it''s';");
  auto back = NewList();
  back->SetDelimiter(';');
  back->SetQuoteChar('\'');
  back->SetStrictDelimiter(true);
  // The text is parsed during this call, so delimiter, quote character and strictness must be set
  // beforehand and match the writer's. Without strict mode "a b" would be cut in two.
  back->SetDelimitedText(list->DelimitedText());
  EXPECT_EQ(Items(*back), Items(*list));
  list->SetStrictDelimiter(false);
  // Without strict mode a space would separate items on reading, so items containing one are now
  // quoted as well.
  EXPECT_EQ(list->DelimitedText(), "'a b';' c';'d;e';'it''s';");
  // CommaText keeps its own rules whatever the list's settings.
  EXPECT_EQ(list->CommaText(), "\"a b\",\" c\",d;e,it's,");
}

TEST(StringList, NamesAndValues) {
  // Only the first separator splits a line: "c=x=y" has the name "c" and the value "x=y". A line
  // without a separator counts as having neither name nor value.
  auto list = NewList({"a=1", "B=2", "noval", "c=x=y", "=empty"});
  EXPECT_EQ(list->Names(0), "a");
  EXPECT_EQ(list->Names(2), "");
  EXPECT_EQ(list->Names(3), "c");
  // Names are matched without regard to case, so "b" finds the line "B=2".
  EXPECT_EQ(list->Values("b"), "2");
  EXPECT_EQ(list->Values("c"), "x=y");
  EXPECT_EQ(list->Values("noval"), "");
  EXPECT_EQ(list->Values("missing"), "");
  EXPECT_EQ(list->Values(""), "empty");
  EXPECT_EQ(list->ValueFromIndex(2), "");
  EXPECT_EQ(list->ValueFromIndex(3), "x=y");

  list->SetValues("A", "9"); // replaces in place, keeping the new spelling
  list->SetValues("new", "v");
  list->SetValues("B", ""); // an empty value removes the line
  list->SetValues("gone", "");
  // Removing the B line moved the later ones up, so index 2 is now "c=x=y". Its name is kept and
  // everything after the first separator is replaced.
  list->SetValueFromIndex(2, "z");
  EXPECT_EQ(Items(*list), (Lines{"A=9", "noval", "c=z", "=empty", "new=v"}));
  list->SetValueFromIndex(1, "");
  EXPECT_EQ(Items(*list), (Lines{"A=9", "c=z", "=empty", "new=v"}));

  // The separator is applied when names and values are looked up, so this setting governs the
  // lines loaded next.
  list->SetNameValueSeparator(':');
  list->SetText("host:example.org\nport:80\n");
  EXPECT_EQ(list->Values("PORT"), "80");
  EXPECT_EQ(list->Names(0), "host");
}

// ---------------------------------------------------------------------------
// Sorting and duplicates

TEST(StringList, SortedListsKeepOrderAndFindByBinarySearch) {
  auto list = NewList({"pear", "Apple", "fig", "banana"});
  // Turning sorting on also sorts the items that are already there.
  list->SetSorted(true);
  EXPECT_EQ(Items(*list), (Lines{"Apple", "banana", "fig", "pear"}));

  // Many additions in scrambled order stay sorted.
  for (int i = 0; i < 300; ++i) list->Add("k" + IntToStr((i * 7919) % 1000));
  bool ordered = true;
  for (int32_t i = 1; i < list->Count(); ++i) ordered = ordered && CompareText((*list)[i - 1], (*list)[i]) <= 0;
  EXPECT_TRUE(ordered);

  int32_t index = -1;
  EXPECT_TRUE(list->Find("FIG", index));
  EXPECT_EQ((*list)[index], "fig");
  // The added strings all start with "k" and sort behind "fig", so "banana" keeps index 1.
  EXPECT_EQ(list->IndexOf("BANANA"), 1);
  // A failed search still sets the index, to the place where the string would be inserted: 2,
  // between "banana" and "fig".
  EXPECT_FALSE(list->Find("cherry", index));
  EXPECT_EQ((*list)[index - 1], "banana"); // where it would go
  EXPECT_EQ(list->IndexOf("cherry"), -1);

  // This snapshot is compared after the refused edits and again after a value has been added and
  // removed, so both must leave the list exactly as it was.
  const Lines before = Items(*list);
  const String sortedError = "Operation not allowed on sorted list";
  ExpectListError([&] { list->Insert(0, "zzz"); }, sortedError);
  ExpectListError([&] { list->Exchange(0, 1); }, sortedError);
  ExpectListError([&] { list->Move(0, 1); }, sortedError);
  ExpectListError([&] { list->SetStrings(0, "x"); }, sortedError);
  EXPECT_EQ(Items(*list), before);

  // Values: adding and removing work, replacing is refused like SetStrings.
  list->SetValues("size", "1");
  EXPECT_EQ(list->Values("SIZE"), "1");
  ExpectListError([&] { list->SetValues("size", "2"); }, sortedError);
  list->SetValues("size", "");
  EXPECT_EQ(Items(*list), before);

  // Unsorting keeps the order; inserting is allowed again.
  list->SetSorted(false);
  // "zzz" at the front breaks the sort order, which is allowed only once the sorted flag is off.
  list->Insert(0, "zzz");
  EXPECT_EQ((*list)[0], "zzz");
}

TEST(StringList, DuplicatesRules) {
  TTracked first(1), second(2);
  auto list = NewList({"b", "a"});
  list->SetSorted(true);
  EXPECT_EQ(list->Duplicates(), dupIgnore);
  // Equality follows the list's case setting, so "B" counts as the "b" at index 1.
  EXPECT_EQ(list->Add("B"), 1); // ignored: answers the existing index
  EXPECT_EQ(Items(*list), (Lines{"a", "b"}));

  list->SetDuplicates(dupError);
  // The check comes before the insertion, so the refused string leaves no trace in the list.
  ExpectListError([&] { list->Add("A"); }, "String list does not allow duplicates");
  EXPECT_EQ(Items(*list), (Lines{"a", "b"}));

  // Accepted duplicates go after their equals, in the order they came.
  list->SetDuplicates(dupAccept);
  // The list holds "a" and "b", so "A" goes behind its equal at index 1, and the next "a" behind
  // both at 2.
  EXPECT_EQ(list->AddObject("A", &first), 1);
  EXPECT_EQ(list->AddObject("a", &second), 2);
  EXPECT_EQ(Items(*list), (Lines{"a", "A", "a", "b"}));
  EXPECT_EQ(IdOf(list->Objects(1)), 1);
  EXPECT_EQ(IdOf(list->Objects(2)), 2);
  int32_t index = -1;
  EXPECT_TRUE(list->Find("a", index));
  EXPECT_EQ(index, 0); // the first of the equals

  // Unsorted lists take anything.
  auto plain = NewList({"x"});
  // The duplicates rule takes effect only while a list is sorted, so the second "x" is accepted
  // here even with dupError.
  plain->SetDuplicates(dupError);
  plain->Add("x");
  EXPECT_EQ(plain->Count(), 2);
}

TEST(StringList, CaseSensitivityAndCustomSort) {
  auto list = NewList({"b", "B", "a", "A"});
  list->SetSorted(true); // stable: equal strings keep their order
  EXPECT_EQ(Items(*list), (Lines{"a", "A", "b", "B"}));
  list->SetCaseSensitive(true); // sorted again, byte order
  EXPECT_EQ(Items(*list), (Lines{"A", "B", "a", "b"}));
  // The binary search must use the same comparison as the new order. In byte order the capitals
  // come first, which puts "b" at 3.
  EXPECT_EQ(list->IndexOf("b"), 3);

  auto byLength = NewList({"ccc", "a", "bb", "dd", "e"});
  TTracked tag(5);
  byLength->SetObjects(2, &tag);
  // The callback gets indexes and reads the strings through the list, so the items must stay in
  // place while they are being compared. A negative result puts the first one earlier; second
  // length minus first length therefore sorts the longest to the front. Equal lengths keep their
  // order: "bb" before "dd", "a" before "e".
  byLength->CustomSort([](TStringList* List, int32_t I1, int32_t I2) {
    return static_cast<int32_t>(List->Strings(I2).size()) - static_cast<int32_t>(List->Strings(I1).size());
  });
  EXPECT_EQ(Items(*byLength), (Lines{"ccc", "bb", "dd", "a", "e"}));
  EXPECT_EQ(IdOf(byLength->Objects(1)), 5);
  // A custom order is not the list's own sort order, so the flag stays off and searches must not
  // assume binary order.
  EXPECT_FALSE(byLength->Sorted());

  // A comparison that is no order at all neither crashes nor loses items.
  byLength->CustomSort([](TStringList*, int32_t, int32_t) { return -1; });
  Lines items = Items(*byLength);
  // The order left by such a comparison is not defined, so the copy is sorted and only the set of
  // items is checked. A comparison like this would be undefined behaviour for std::sort, so the
  // list's sort must not pass it on unguarded.
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (Lines{"a", "bb", "ccc", "dd", "e"}));
}

// ---------------------------------------------------------------------------
// Change events

class TWatcher {
public:
  void Changing(TObject* Sender) {
    Log += "<";
    LastSender = Sender;
  }
  void Changed(TObject*) { Log += ">"; }
  // Records events in order, "<" for the start of a change and ">" for its end, so "<><>" means
  // two complete changes and "<" alone one still open.
  String Log;
  TObject* LastSender = nullptr;
};

TEST(StringList, ChangeEventsOncePerOutermostUpdate) {
  // Declared before the list so that it outlives it, since the list's handlers point to this
  // object.
  TWatcher w;
  auto list = NewList();
  list->SetOnChanging(TNotifyEvent(&w, &TWatcher::Changing));
  list->SetOnChange(TNotifyEvent(&w, &TWatcher::Changed));

  list->Add("a");
  list->Add("b");
  EXPECT_EQ(w.Log, "<><>");
  EXPECT_EQ(w.LastSender, list.get());

  w.Log.clear();
  // The outermost BeginUpdate reports the start at once and the matching EndUpdate reports the
  // end. The three edits and the inner pair in between add nothing to the log.
  list->BeginUpdate();
  list->Add("c");
  list->BeginUpdate();
  list->Delete(0);
  list->EndUpdate();
  list->Exchange(0, 1);
  EXPECT_EQ(w.Log, "<");
  list->EndUpdate();
  EXPECT_EQ(w.Log, "<>");
  list->EndUpdate(); // unbalanced: ignored
  EXPECT_EQ(w.Log, "<>");

  struct Case {
    const char* What;
    std::function<void()> Action;
    const char* Log;
  };
  // The rows share one list and must run in this order. The comma text leaves "p" and "q", sorting
  // makes the later "p" and "P" duplicates and the insert illegal, and the first clear empties the
  // list for the second. Refused or ignored edits must log nothing, so their checks have to come
  // before the first event.
  const Case cases[] = {
      {"text", [&] { list->SetText("x\ny\nz"); }, "<>"},
      {"comma text", [&] { list->SetCommaText("p,q"); }, "<>"},
      {"sort", [&] { list->SetSorted(true); }, "<>"},
      {"refused duplicate", [&] { list->SetDuplicates(dupError); EXPECT_THROW(list->Add("p"), EStringListError); }, ""},
      {"ignored duplicate", [&] { list->SetDuplicates(dupIgnore); list->Add("P"); }, ""},
      {"refused insert", [&] { EXPECT_THROW(list->Insert(0, "x"), EStringListError); }, ""},
      {"clear", [&] { list->Clear(); }, "<>"},
      {"clear of an empty list", [&] { list->Clear(); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    w.Log.clear();
    c.Action();
    EXPECT_EQ(w.Log, c.Log);
  }
}

// The smallest descendant: only the five abstract operations. Everything
// else comes from TStrings' own implementations.
class TVectorStrings : public TStrings {
  KV_CLASS_INLINE(TVectorStrings, TStrings)
public:
  void Insert(int32_t Index, const String& S) override {
    // An index equal to the count is valid here and appends. The insertion below relies on
    // IndexError raising, because it would otherwise run with a bad position.
    if (Index < 0 || Index > Count()) IndexError(Index);
    FItems.insert(FItems.begin() + Index, S);
  }
  void Delete(int32_t Index) override {
    Check(Index);
    FItems.erase(FItems.begin() + Index);
  }
  void Clear() override { FItems.clear(); }

protected:
  String Get(int32_t Index) const override {
    Check(Index);
    return FItems[static_cast<size_t>(Index)];
  }
  int32_t GetCount() const override { return static_cast<int32_t>(FItems.size()); }

private:
  void Check(int32_t Index) const {
    // Stricter than Insert: the index must belong to an existing item, so the count itself is
    // refused.
    if (Index < 0 || Index >= Count()) IndexError(Index);
  }
  std::vector<String> FItems;
};

TEST(Strings, BaseOperationsOverTheAbstractOnes) {
  std::unique_ptr<TVectorStrings, Freer> list(Construct<TVectorStrings>());
  list->SetCommaText("a,b,c,d");
  list->SetStrings(1, "B");
  list->Exchange(0, 3);
  EXPECT_EQ(Items(*list), (Lines{"d", "B", "c", "a"}));
  // Takes "d" out and puts it back at index 3, which gives B, c, a, d. The second Move then brings
  // "a" from 2 to the front.
  list->Move(0, 3);
  list->Move(2, 0);
  EXPECT_EQ(Items(*list), (Lines{"a", "B", "c", "d"}));
  ExpectListError([&] { list->Move(1, 4); }, "List index out of bounds (4)");
  EXPECT_EQ(list->Count(), 4); // the item was not removed first
  EXPECT_EQ(list->IndexOf("b"), 1);
  list->SetValues("k", "v");
  // The second call finds the line "k=v" and replaces it, so the text below has a single line for
  // "k".
  list->SetValues("k", "w");
  EXPECT_EQ(list->Text(), "a\nB\nc\nd\nk=w\n");

  TTracked o(1);
  // Five lines are already there, so the new one gets index 5. A list that stores no objects
  // accepts the call and drops the object without an error.
  EXPECT_EQ(list->AddObject("o", &o), 5);
  EXPECT_EQ(list->Objects(5), nullptr); // this list keeps no objects

  auto other = NewList({"x", "y"});
  list->Assign(other.get());
  // Equality is decided by contents and not by class, so two different descendants can be equal.
  // Assignment likewise works in both directions.
  EXPECT_TRUE(list->Equals(other.get()));
  other->Assign(list.get());
  EXPECT_EQ(Items(*other), (Lines{"x", "y"}));
}

// ---------------------------------------------------------------------------
// Owned objects, assignment

TEST(StringList, OwnsObjectsFreesWhatItDrops) {
  // The counter is shared by all tests in this program, so it starts from a known value here.
  gAlive = 0;
  {
    // The constructor argument makes the list own its objects. Each one added must then come from
    // Construct, since the list will free it.
    ListPtr list(Construct<TStringList>(true));
    for (int i = 0; i < 5; ++i) list->AddObject(IntToStr(i), Construct<TTracked>(i));
    EXPECT_EQ(gAlive, 5);
    list->Delete(0);
    EXPECT_EQ(gAlive, 4);
    // Setting new text drops all the old lines, and the four remaining objects are freed with
    // them.
    list->SetText("a\nb");
    EXPECT_EQ(gAlive, 0);
    list->AddObject("x", Construct<TTracked>(9));
    list->AddObject("y", Construct<TTracked>(10));
  }
  // The last two objects were still in the list when the block ended, so its destruction must have
  // freed them.
  EXPECT_EQ(gAlive, 0);

  TTracked kept(1);
  {
    auto list = NewList();
    list->AddObject("k", &kept);
    list->Clear();
  }
  // A list without ownership leaves objects alone both in Clear and in its destructor. Here the
  // object is on the stack and must not be freed by the list.
  EXPECT_EQ(gAlive, 1);
}

TEST(StringList, AssignAddStringsAndEquals) {
  TTracked o(3);
  auto source = NewList({"b", "a", "b"});
  source->SetObjects(1, &o);
  source->SetDelimiter(';');
  source->SetLineBreak("\r\n");

  // A sorted target that ignores duplicates still ends up equal to the source.
  auto target = NewList({"old"});
  // Adding the source's lines to a list in this state would reorder them and drop the second "b".
  // Assign must therefore take over the unsorted state before it copies the lines.
  target->SetSorted(true);
  target->Assign(source.get());
  EXPECT_EQ(Items(*target), (Lines{"b", "a", "b"}));
  EXPECT_FALSE(target->Sorted());
  EXPECT_EQ(IdOf(target->Objects(1)), 3);
  EXPECT_EQ(target->Delimiter(), ';');
  // The line break travels with the assignment, just like the delimiter, so the text forms of both
  // lists agree.
  EXPECT_EQ(target->Text(), "b\r\na\r\nb\r\n");
  EXPECT_TRUE(target->Equals(source.get()));
  // Assigning a list to itself must not clear it first, because that would destroy the lines about
  // to be copied.
  target->Assign(target.get());
  EXPECT_TRUE(target->Equals(source.get()));

  target->SetStrings(0, "B");
  // Equals tells "B" from "b" although lookups in the same list would treat them as the same.
  EXPECT_FALSE(target->Equals(source.get())); // exact comparison
  EXPECT_FALSE(target->Equals(nullptr));

  // The source grows while it is being read, so the number of lines to copy has to be fixed at the
  // start. Three lines become six and the loop ends.
  target->AddStrings(target.get());
  EXPECT_EQ(Items(*target), (Lines{"B", "a", "b", "B", "a", "b"}));
  // Index 4 is the copy of index 1 and refers to the same object, which is not duplicated.
  EXPECT_EQ(IdOf(target->Objects(4)), 3);
}

// ---------------------------------------------------------------------------
// Files and streams

using StringListFileTest = TTempDirTest;

TEST_F(StringListFileTest, SaveToFileWritesWhatPrintfWrites) {
  auto list = NewList({"first", "", "gr\xC3\xBC\xC3\x9F" "e", "last"});
  list->SaveToFile(Path("out.txt"));
  // The shell's printf writes the expected bytes from octal escapes, and cmp compares them with
  // the saved file byte by byte. This pins single line feeds, a break after the last line and no
  // byte order mark. The paths are put in single quotes, so the folder name must not contain one.
  const String command = "printf 'first\\n\\ngr\\303\\274\\303\\237e\\nlast\\n' > '" + Path("expected.txt") +
                         "' && cmp -s '" + Path("expected.txt") + "' '" + Path("out.txt") + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);

  // Saving again replaces the whole file.
  list->SetText("x");
  list->SaveToFile(Path("out.txt"));
  auto back = NewList();
  back->LoadFromFile(Path("out.txt"));
  EXPECT_EQ(Items(*back), Lines{"x"});
}

TEST_F(StringListFileTest, LoadSkipsTheByteOrderMarkAndReadsAnyLineBreak) {
  // All three kinds of line break occur in one file, so the reader has to recognise them line by
  // line and cannot settle on the first one it meets. The second mark begins a later line and must
  // stay part of the text.
  std::ofstream(Path("in.txt"), std::ios::binary) << "\xEF\xBB\xBFone\r\ntwo\rthree\n\xEF\xBB\xBFx";
  auto list = NewList({"old"});
  list->LoadFromFile(Path("in.txt"));
  // Only a leading mark is skipped.
  EXPECT_EQ(Items(*list), (Lines{"one", "two", "three", "\xEF\xBB\xBFx"}));

  EXPECT_THROW(list->LoadFromFile(Path("missing.txt")), EFOpenError);
  // The failed load left the four lines in place, so the file must be opened before the list is
  // cleared.
  EXPECT_EQ(list->Count(), 4);
  EXPECT_THROW(list->SaveToFile(Path("no/folder/x.txt")), EFCreateError);
}

TEST(StringListStreams, LoadReadsFromThePositionAndSaveWritesText) {
  std::unique_ptr<TStringStream, Freer> stream(Construct<TStringStream>("skip|a\nb"));
  // "skip|" is five bytes long, so loading starts at the "a" and runs to the end of the stream.
  stream->SetPosition(5);
  auto list = NewList();
  list->LoadFromStream(stream.get());
  EXPECT_EQ(Items(*list), (Lines{"a", "b"}));

  std::unique_ptr<TStringStream, Freer> out(Construct<TStringStream>());
  list->SaveToStream(out.get());
  // The saved text ends in a line break although the loaded one did not, so loading and saving
  // again can add one.
  EXPECT_EQ(out->DataString(), "a\nb\n");
}

} // namespace
