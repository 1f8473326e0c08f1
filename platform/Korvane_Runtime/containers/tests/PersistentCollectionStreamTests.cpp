// Persistent collections in documents ("*", read also as "Items") and in the
// classic stream (the defined property "Items").
#include <gtest/gtest.h>

#include <functional>

#include "Korvane.Filer.h"
#include "Korvane.Json.h"
#include "JsonTestSupport.h"
#include "Korvane.Types.h"

namespace Korvane::Testing {
namespace {

// The item class the collections below hold. FLevel starts at 0, the same value its property
// declares as default. The two must agree, because a stored item without "Level" leaves the field
// as constructed.
class TStreamEntry : public TLockPersistent {
  KV_CLASS(TStreamEntry, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  String FName;
  int32_t FLevel = 0;
};
KV_CLASS_IMPL(TStreamEntry)
KV_PUBLISHED(TStreamEntry) {
  // Default(0) keeps a level of 0 out of the stored form: item "b" of MakeEntries is written
  // without "Level" and reads back as 0.
  Published.Property("Name", &TStreamEntry::FName).Property("Level", &TStreamEntry::FLevel).Default(0);
}

class TStreamEntryLoud : public TStreamEntry {
  KV_CLASS(TStreamEntryLoud, TStreamEntry)
public:
  using TStreamEntry::TStreamEntry;
  bool FLoud = false;
};
KV_CLASS_IMPL(TStreamEntryLoud)
KV_PUBLISHED(TStreamEntryLoud) { Published.Property("Loud", &TStreamEntryLoud::FLoud).Default(false); }

// Registered but not admitted by the collection below.
class TStreamOther : public TLockPersistent {
  // Being registered, the class is found by name, so its refusal comes from the collection's item
  // class and not from a failed lookup.
  KV_CLASS(TStreamOther, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
};
KV_CLASS_IMPL(TStreamOther)

using TEntries = TTypedPersistentCollection<TStreamEntry>;

// The constructor of the global object registers the classes before any test body runs. Stored
// items carry only a class name, so a read of an unregistered class fails with "not found".
struct TRegister {
  TRegister() { RegisterClasses({ClassOf<TStreamEntry>(), ClassOf<TStreamEntryLoud>(), ClassOf<TStreamOther>()}); }
} gRegister;

// One plain item with a level and one loud item left at level 0, so a test sees both a written and
// an omitted default. The caller frees the collection.
TEntries* MakeEntries() {
  TEntries* c = TEntries::Create();
  TStreamEntry* a = c->Add();
  a->FName = "a";
  a->FLevel = 3;
  auto* b = static_cast<TStreamEntryLoud*>(c->Add(ClassOf<TStreamEntryLoud>()));
  b->FName = "b";
  b->FLoud = true;
  return c;
}

// Flattens a collection to one comparable string, such as
// "TStreamEntry:a:3;TStreamEntryLoud:b:0:loud;". The class name is part of it, so an item read
// back as the wrong class shows as a difference even when its values match.
String Describe(TEntries* AEntries) {
  String text;
  for (int32_t i = 0; i < AEntries->GetCount(); ++i) {
    TStreamEntry* e = AEntries->GetItem(i);
    text += e->ClassName() + ":" + e->FName + ":" + IntToStr(e->FLevel);
    if (auto* loud = dynamic_cast<TStreamEntryLoud*>(e)) text += loud->FLoud ? ":loud" : ":quiet";
    text += ";";
  }
  return text;
}

TEST(PersistentCollectionStream, DocumentsHoldTheItemsAsStar) {
  TEntries* source = MakeEntries();
  Ref<IJsonElement> doc = TJsonSerialize::ToJson(source);
  ExpectJqAccepts(doc->ToJson(true));
  // "b" has no "Level" because 0 is its default, while "Loud" is written because true differs from
  // false.
  EXPECT_EQ(doc->ToJson(false), R"({"*":[{"TStreamEntry":{"Name":"a","Level":3}},)"
                                R"({"TStreamEntryLoud":{"Name":"b","Loud":true}}]})");
  TEntries* copy = TEntries::Create();
  // An item already present shows that reading replaces the contents of an ordinary collection:
  // "old" must be gone afterwards.
  copy->Add()->FName = "old";
  // The parsed document is a temporary reference that lives to the end of the statement, so the
  // raw pointer from Get() is valid for the whole read. Storing that pointer for later use would
  // leave it dangling.
  TJsonSerialize::FromJson(TJson::Parse(doc->ToJson()).Get(), copy);
  EXPECT_EQ(Describe(copy), "TStreamEntry:a:3;TStreamEntryLoud:b:0:loud;");
  EXPECT_TRUE(TJsonSerialize::ToJson(copy)->Equals(doc.Get()));

  // The older member name "Items" is read too.
  TJsonSerialize::FromJson(TJson::Parse(R"({"Items":[{"TStreamEntry":{"Name":"x"}}]})").Get(), copy);
  EXPECT_EQ(Describe(copy), "TStreamEntry:x:0;");

  // Empty: nothing, unless defaults are asked for.
  copy->Clear();
  EXPECT_EQ(TJsonSerialize::ToJson(copy)->ToJson(false), "{}");
  EXPECT_EQ(TJsonSerialize::ToJson(copy, {Defaults})->ToJson(false), R"({"*":[]})");
  copy->Free();
  source->Free();
}

TEST(PersistentCollectionStream, UnknownOrUnadmittedClassesAreRefused) {
  struct Case {
    const char* Json;
    const char* Message;
  } cases[] = {
      {R"({"*":[{"TStreamEntry":{}},{"TNoSuch":{}}]})", "Class TNoSuch not found ($.*[1])"},
      {R"({"*":[{"TStreamOther":{}}]})", "Class TStreamOther at $.*[0] is not admitted"},
      {R"({"*":[{"TStreamEntry":{"Level":"high"}}]})", "JSON member $.*[0].TStreamEntry.Level is a string"},
  };
  // Only the start of the message is compared. The first case reads one good element before
  // "TNoSuch" fails, so one item remains; the other two fail at element 0 and leave none, hence
  // the limit of one below.
  for (const Case& c : cases) {
    TEntries* entries = TEntries::Create();
    try {
      TJsonSerialize::FromJson(TJson::Parse(c.Json).Get(), entries);
      // Reached only when the read did not throw. It records the failure without leaving the loop,
      // so the collection is still freed and the later cases still run.
      ADD_FAILURE() << c.Json;
    } catch (const EStreamError& e) {
      EXPECT_EQ(e.Message().substr(0, std::strlen(c.Message)), c.Message);
    }
    // The failing element's item is not left behind.
    for (int32_t i = 0; i < entries->GetCount(); ++i) EXPECT_EQ(entries->GetItem(i)->ClassType(), ClassOf<TStreamEntry>());
    EXPECT_LE(entries->GetCount(), 1);
    entries->Free();
  }
}

TEST(PersistentCollectionStream, TheClassicStreamHoldsTheItemsAsADefinedProperty) {
  TEntries* source = MakeEntries();
  TBytesStream* stream = TBytesStream::Create();
  TWriter* writer = TWriter::Create(stream);
  writer->WriteProperties(source);
  // WriteProperties leaves the property list open. This end mark closes it and is what ReadListEnd
  // consumes after ReadProperties below.
  writer->WriteListEnd();
  writer->Free();
  const TBytes& bytes = stream->Bytes();
  // "Items", then the collection marker, then the first item's list naming its class under "_".
  ASSERT_GE(bytes.size(), 12u);
  // One byte precedes each name, so "Items" occupies bytes 1 to 5, the two markers bytes 6 and 7,
  // and "_" byte 9. The size check above keeps these accesses in range.
  EXPECT_EQ(String(bytes.begin() + 1, bytes.begin() + 6), "Items");
  EXPECT_EQ(bytes[6], vaCollection);
  EXPECT_EQ(bytes[7], vaList);
  EXPECT_EQ(String(bytes.begin() + 9, bytes.begin() + 10), "_");

  // Writing left the position at the end, so the stream is rewound before the reader starts.
  stream->SetPosition(0);
  TEntries* copy = TEntries::Create();
  TReader* reader = TReader::Create(stream);
  reader->ReadProperties(copy);
  reader->ReadListEnd();
  reader->Free();
  EXPECT_EQ(Describe(copy), Describe(source));
  copy->Free();
  source->Free();
  stream->Free();
}

// Subscribers see each item read whole: its properties are read before it
// joins, and an item that fails to read never joins (nothing reports it).
TEST(PersistentCollectionStream, ItemsJoinOnceTheirPropertiesAreRead) {
  // Both readers get the same input: a good item "a" with level 3, then an item "b" whose level is
  // a string. The expectations can therefore be shared between the two stored forms.
  const struct {
    const char* Name;
    std::function<void(TEntries*)> Read;
  } cases[] = {
      {"document",
       [](TEntries* AEntries) {
         TJsonSerialize::FromJson(TJson::Parse(R"({"*":[{"TStreamEntry":{"Name":"a","Level":3}},)"
                                               R"({"TStreamEntry":{"Name":"b","Level":"high"}}]})")
                                      .Get(),
                                  AEntries);
       }},
      {"classic stream",
       [](TEntries* AEntries) {
         TBytesStream* stream = TBytesStream::Create();
         TWriter* writer = TWriter::Create(stream);
         // Written by hand because a real TStreamEntry cannot hold a string in its integer level.
         // The order must match what the reader expects: property name, collection marker, then
         // one list per item that names its class under "_" first.
         writer->WritePropName("Items");
         writer->WriteCollection();
         const struct {
           const char* Name;
           std::function<void(TWriter*)> Level;
         } items[] = {{"a", [](TWriter* W) { W->WriteInteger(3); }}, {"b", [](TWriter* W) { W->WriteString("high"); }}};
         for (const auto& item : items) {
           writer->WriteListBegin();
           writer->WritePropName("_");
           writer->WriteIdent("TStreamEntry");
           writer->WritePropName("Name");
           writer->WriteString(item.Name);
           writer->WritePropName("Level");
           item.Level(writer);
           writer->WriteListEnd();
         }
         // Two end marks are needed: the first closes the collection, the second the property list
         // that holds "Items".
         writer->WriteListEnd();
         writer->WriteListEnd();
         writer->Free();
         stream->SetPosition(0);
         TReader* reader = TReader::Create(stream);
         // The read is expected to throw, so reader and stream are freed here and the exception is
         // passed on to the EXPECT_THROW that waits for it.
         try {
           reader->ReadProperties(AEntries);
         } catch (...) {
           reader->Free();
           stream->Free();
           throw;
         }
         reader->Free();
         stream->Free();
       }},
  };
  for (const auto& c : cases) {
    TEntries* entries = TEntries::Create();
    entries->Add()->FName = "old";
    std::vector<String> log;
    // Subscribed after "old" was added, so the log starts with its removal. The operation indexes
    // the names directly and must stay within 0 to 3 in this order. For poRemoved the item is not
    // touched, only the word is logged.
    entries->AddChangeNotify([&](TPersistentCollection*, TLockPersistent* AItem, TLockPersistent*, TPeristentOperation AOp) {
      static const char* names[] = {"added", "removing", "removed", "swapped"};
      String text = names[AOp];
      if (AOp != poRemoved) text += " " + static_cast<TStreamEntry*>(AItem)->FName + " " + IntToStr(static_cast<TStreamEntry*>(AItem)->FLevel);
      log.push_back(text);
    });
    EXPECT_THROW(c.Read(entries), EStreamError) << c.Name;
    // "added a 3" shows that name and level were already set when the item joined; joining first
    // would log an empty name and level 0. No entry mentions "b", as it never joined.
    EXPECT_EQ(log, (std::vector<String>{"removing old 0", "removed", "added a 3"})) << c.Name;
    EXPECT_EQ(Describe(entries), "TStreamEntry:a:3;") << c.Name;
    entries->Free();
  }
}

} // namespace
} // namespace Korvane::Testing

namespace Korvane::Testing {
namespace {

// Collections whose items their owner makes.
class TFixedEntries : public TEntries {
  // The attribute is what makes reading go into the existing items; the class adds no code of its
  // own.
  KV_CLASS(TFixedEntries, TEntries)
public:
  using TEntries::TEntries;
};
KV_CLASS_IMPL(TFixedEntries)
KV_PUBLISHED(TFixedEntries) { Published.Attr<FixedCollectionAttribute>(); }

// Publishes nothing itself, so the FixedChild case passes only if the attribute is also found on
// the ancestor.
class TFixedEntriesChild : public TFixedEntries {
  KV_CLASS(TFixedEntriesChild, TFixedEntries)
public:
  using TFixedEntries::TFixedEntries;
};
KV_CLASS_IMPL(TFixedEntriesChild)

class TExpandingEntries : public TEntries {
  KV_CLASS(TExpandingEntries, TEntries)
public:
  using TEntries::TEntries;
};
KV_CLASS_IMPL(TExpandingEntries)
KV_PUBLISHED(TExpandingEntries) { Published.Attr<FixedCollectionAttribute>().Attr<AllowCollectionExpantionAttribute>(); }

// Stored items: x (plain, level 7), y (loud, level 8), z (plain, level 9), the first ACount of them.
TEntries* StoredEntries(int32_t ACount) {
  // ACount must lie between 0 and 3, the size of the table. The loud item "y" keeps FLoud false,
  // its default, so no "Loud" is stored for it. The caller frees the collection.
  TEntries* c = TEntries::Create();
  const struct {
    TClass Class;
    const char* Name;
    int32_t Level;
  } items[] = {{ClassOf<TStreamEntry>(), "x", 7}, {ClassOf<TStreamEntryLoud>(), "y", 8}, {ClassOf<TStreamEntry>(), "z", 9}};
  for (int32_t i = 0; i < ACount; ++i) {
    TStreamEntry* e = c->Add(items[i].Class);
    e->FName = items[i].Name;
    e->FLevel = items[i].Level;
  }
  return c;
}

// AStored read into ATarget through a document or the classic stream.
void ReadStored(TEntries* AStored, TEntries* ATarget, bool AClassic) {
  // The document way goes through text and parses it again, so the written form is tested along
  // with the reading.
  if (!AClassic) {
    TJsonSerialize::FromJson(TJson::Parse(TJsonSerialize::ToJson(AStored)->ToJson()).Get(), ATarget);
    return;
  }
  TBytesStream* stream = TBytesStream::Create();
  TWriter* writer = TWriter::Create(stream);
  writer->WriteProperties(AStored);
  writer->WriteListEnd();
  writer->Free();
  stream->SetPosition(0);
  TReader* reader = TReader::Create(stream);
  // A failing read must still release reader and stream before the exception reaches the caller,
  // which owns both collections and frees them itself.
  try {
    reader->ReadProperties(ATarget);
    reader->ReadListEnd();
  } catch (...) {
    reader->Free();
    stream->Free();
    throw;
  }
  reader->Free();
  stream->Free();
}

// A fixed collection reads stored items into the items it has, in order, in
// both stored forms; more stored items are skipped, or appended when the
// collection may expand; an ordinary collection is replaced.
TEST(PersistentCollectionStream, FixedCollectionsAreReadInPlace) {
  enum TKind { Plain, Fixed, FixedChild, Expanding };
  struct TCase {
    TKind Kind;
    int32_t Stored;
    const char* Expected;
    int32_t Kept; // existing items still there, the same objects
  } cases[] = {
      {Fixed, 1, "TStreamEntry:x:7;TStreamEntryLoud:b:0:loud;", 2},
      {Fixed, 2, "TStreamEntry:x:7;TStreamEntryLoud:y:8:loud;", 2},
      {Fixed, 3, "TStreamEntry:x:7;TStreamEntryLoud:y:8:loud;", 2},
      {FixedChild, 3, "TStreamEntry:x:7;TStreamEntryLoud:y:8:loud;", 2},
      {Fixed, 0, "TStreamEntry:a:3;TStreamEntryLoud:b:0:loud;", 2},
      {Expanding, 3, "TStreamEntry:x:7;TStreamEntryLoud:y:8:loud;TStreamEntry:z:9;", 2},
      {Expanding, 1, "TStreamEntry:x:7;TStreamEntryLoud:b:0:loud;", 2},
      {Plain, 1, "TStreamEntry:x:7;", 0},
  };
  // Each case runs in both stored forms. With two stored items the second place reads "y:8:loud":
  // name and level come from the store, but "Loud" was omitted as a default, so the true of the
  // existing item survives. An item created anew would be quiet.
  for (bool classic : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(String(classic ? "classic " : "document ") + IntToStr(c.Kind) + " " + IntToStr(c.Stored));
      // The chain ends in a TEntries pointer, to which the derived pointers convert. The sibling
      // classes have no common pointer type without it.
      TEntries* target = c.Kind == Fixed        ? TFixedEntries::Create()
                         : c.Kind == FixedChild ? TFixedEntriesChild::Create()
                         : c.Kind == Expanding  ? TExpandingEntries::Create()
                                                : TEntries::Create();
      TStreamEntry* a = target->Add();
      a->FName = "a";
      a->FLevel = 3;
      auto* b = static_cast<TStreamEntryLoud*>(target->Add(ClassOf<TStreamEntryLoud>()));
      b->FName = "b";
      b->FLoud = true;
      TEntries* stored = StoredEntries(c.Stored);
      ReadStored(stored, target, classic);
      EXPECT_EQ(Describe(target), c.Expected);
      // Equal text would not prove reuse, so the addresses are compared too. For the Plain case
      // the old items were replaced, and a and b must not be used after the read.
      if (c.Kept == 2) {
        EXPECT_EQ(target->GetItem(0), a);
        EXPECT_EQ(target->GetItem(1), b);
      }
      stored->Free();
      target->Free();
    }
  }
}

// A stored item whose class is not that of the item in place (nor an
// ancestor of it) fails the read and leaves the items.
TEST(PersistentCollectionStream, AFixedItemOfAnotherClassIsRefused) {
  for (bool classic : {false, true}) {
    SCOPED_TRACE(classic ? "classic" : "document");
    TFixedEntries* target = TFixedEntries::Create();
    target->Add(ClassOf<TStreamEntry>())->FName = "a";
    TEntries* stored = TEntries::Create();
    stored->Add(ClassOf<TStreamEntryLoud>())->FName = "loud";
    // The stored class is a descendant of the plain item in place, so it cannot be read into it.
    // The name stays "a", which shows that the refusal comes before any property is read.
    EXPECT_THROW(ReadStored(stored, target, classic), EReadError);
    EXPECT_EQ(Describe(target), "TStreamEntry:a:0;");
    stored->Free();
    target->Free();
  }
}

// An item holding a collection of its own (a table of registers, a group of points).
class TStreamShelf : public TStreamEntry {
  KV_CLASS(TStreamShelf, TStreamEntry)
public:
  using TStreamEntry::TStreamEntry;
  TEntries* Entries() const { return FEntries.Get(); }
  // Created with the item as its owner. The property is published through the getter alone, so a
  // read has to fill this collection and cannot put another in its place.
  TOwnedMember<TEntries> FEntries{this};
};
KV_CLASS_IMPL(TStreamShelf)
KV_PUBLISHED(TStreamShelf) { Published.Property("Entries", &TStreamShelf::Entries); }

// A second registration object, since the class is declared after the first one. Without it the
// stored shelves could not be found by name.
struct TRegisterShelf {
  TRegisterShelf() { RegisterClasses({ClassOf<TStreamShelf>()}); }
} gRegisterShelf;

// Collections in items of a collection read back in both stored forms; the
// classic stream's inner "Items" used to clear the mark of the outer one, so
// the read failed with "Property Items does not exist" once the outer items
// were read.
TEST(PersistentCollectionStream, CollectionsInItemsReadBackInBothForms) {
  TEntries* source = TEntries::Create();
  for (const char* name : {"first", "second"}) {
    auto* shelf = static_cast<TStreamShelf*>(source->Add(ClassOf<TStreamShelf>()));
    shelf->FName = name;
    shelf->Entries()->Add()->FName = String(name) + ".a";
    shelf->Entries()->Add(ClassOf<TStreamEntryLoud>())->FName = String(name) + ".b";
  }
  // A plain item behind the two shelves: it is reached only if the outer collection is still being
  // read correctly after both inner ones have ended.
  source->Add()->FName = "after";
  for (bool classic : {false, true}) {
    SCOPED_TRACE(classic ? "classic" : "document");
    TEntries* copy = TEntries::Create();
    // ASSERT rather than EXPECT, because the comparisons below would have nothing useful to look
    // at after a failed read.
    ASSERT_NO_THROW(ReadStored(source, copy, classic));
    // Describe does not descend into shelves, so this covers the outer items only and the loop
    // compares the inner collections. The loop stops at 2 because the third item is no shelf and
    // must not be cast to one.
    EXPECT_EQ(Describe(copy), Describe(source));
    ASSERT_EQ(copy->GetCount(), 3);
    for (int32_t i = 0; i < 2; ++i)
      EXPECT_EQ(Describe(static_cast<TStreamShelf*>(copy->GetItem(i))->Entries()),
                Describe(static_cast<TStreamShelf*>(source->GetItem(i))->Entries()));
    copy->Free();
  }
  source->Free();
}

} // namespace
} // namespace Korvane::Testing
