// Owned component collections: attaching, moving and removing sub-components,
// the list's lifetime over them, their link to the list in both stored forms,
// the property look-ups, the registry of collection component classes (also
// across a package that is unloaded) and the persistent-collection look-ups by name.
#include <gtest/gtest.h>

#include <filesystem>

#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "System.Modules.h"
#include "WYComponentCollection.h"
#include "PackageTestSupport.h"

namespace Korvane::Testing {
namespace {

std::vector<String> GLog;

class TCollItem : public TWYComponentItem {
  KV_CLASS(TCollItem, TWYComponentItem)
public:
  using TWYComponentItem::TWYComponentItem;
  ~TCollItem() override { GLog.push_back("free " + Name()); }
  int32_t Level() const { return FLevel; }
  void SetLevel(int32_t AValue) { FLevel = AValue; }

private:
  int32_t FLevel = 0;
};
KV_CLASS_IMPL(TCollItem)
KV_PUBLISHED(TCollItem) { Published.Property("Level", &TCollItem::Level, &TCollItem::SetLevel).Default(0); }

// A control that owns two lists of sub-components.
class TCollHost : public TLockComponent {
  KV_CLASS(TCollHost, TLockComponent)
public:
  explicit TCollHost(TComponent* AOwner = nullptr)
      : TLockComponent(AOwner),
        FItems(TWYComponentItems::Create(this, FLock, [this](IWYComponentItem*) { ++FAdded; })),
        FSpare(TWYComponentItems::Create(this, FLock)) {}
  ~TCollHost() override {
    FreeObject(FItems);
    FreeObject(FSpare);
  }
  TWYComponentItems* Items() const { return FItems; }
  TWYComponentItems* Spare() const { return FSpare; }
  TCollHost* Self() const { return nullptr; }
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override { FItems->GetChildren(AProc, ARoot); }
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override { FItems->SetChildOrder(AChild, AOrder); }
  void NotifyProp() override { ++FChanges; }
  int FChanges = 0;
  int FAdded = 0;

private:
  TWYComponentItems* FItems;
  TWYComponentItems* FSpare;
};
KV_CLASS_IMPL(TCollHost)
KV_PUBLISHED(TCollHost) {
  Published.Property("Spare", &TCollHost::Spare).Property("Items", &TCollHost::Items).Property("Self", &TCollHost::Self);
}

const struct TRegister {
  TRegister() { RegisterClasses({TCollItem::ClassInfo(), TCollHost::ClassInfo()}); }
} GRegister;

TCollItem* NewItem(TCollHost* AHost, const String& AName, bool AAttach = true) {
  TCollItem* item = TCollItem::Create(AHost);
  item->SetName(AName);
  if (AAttach) item->SetParentComponent(AHost);
  return item;
}

String Order(TWYComponentItems* AList) {
  String text;
  for (int32_t i = 0; i < AList->GetCount(); ++i) text += AList->GetItem(i)->GetComponentInstance()->Name();
  return text;
}

TEST(ComponentCollection, ItemsAttachToTheirParentsList) {
  TCollHost* host = TCollHost::Create();
  const int changes = host->FChanges;
  TCollItem* a = NewItem(host, "a");
  // The first published property of the collection class, in name order ("Items" before "Spare").
  EXPECT_EQ(a->GetList(), host->Items());
  EXPECT_EQ(a->GetOwnerProperty(), host->Items());
  EXPECT_EQ(a->GetIndex(), 0);
  EXPECT_EQ(a->GetListOwner(), host);
  EXPECT_EQ(a->GetParentComponent(), host);
  EXPECT_TRUE(a->HasParent());
  EXPECT_EQ(host->FAdded, 1);
  EXPECT_GT(host->FChanges, changes); // the owner hears through its lock

  TCollItem* loose = NewItem(host, "loose", false);
  EXPECT_EQ(loose->GetIndex(), -1);
  EXPECT_FALSE(loose->HasParent());
  loose->SetIndex(3);
  EXPECT_EQ(loose->GetIndex(), -1);
  // Attaching directly through the list keeps one entry.
  host->Items()->AddItem(loose);
  host->Items()->AddItem(loose);
  EXPECT_EQ(Order(host->Items()), "aloose");
  EXPECT_EQ(loose->GetList(), host->Items());
  host->Free();
}

TEST(ComponentCollection, SetIndexSwapsWithinTheClampedRange) {
  struct Case {
    const char* Item;
    int32_t Index;
    const char* Order;
  } cases[] = {{"c", -5, "cba"}, {"c", 99, "abc"}, {"a", 1, "bac"}, {"b", 1, "abc"}};
  for (const Case& c : cases) {
    TCollHost* host = TCollHost::Create();
    for (const char* n : {"a", "b", "c"}) NewItem(host, n);
    static_cast<TCollItem*>(host->FindComponent(c.Item))->SetIndex(c.Index);
    EXPECT_EQ(Order(host->Items()), c.Order) << c.Item << " to " << c.Index;
    host->Free();
  }
  // The owner's child ordering moves items too; other components are ignored.
  TCollHost* host = TCollHost::Create();
  for (const char* n : {"a", "b", "c"}) NewItem(host, n);
  TComponent* stranger = TComponent::Create(host);
  host->SetChildOrder(host->FindComponent("a"), 2);
  host->SetChildOrder(stranger, 0);
  EXPECT_EQ(Order(host->Items()), "cba");
  host->Free();
}

TEST(ComponentCollection, TheListOwnsItsSubComponentsLifetimes) {
  GLog.clear();
  TCollHost* host = TCollHost::Create();
  for (const char* n : {"a", "b", "c"}) NewItem(host, n);
  // Destroying a sub-component removes it from its list.
  host->FindComponent("b")->Free();
  EXPECT_EQ(Order(host->Items()), "ac");
  // Clear without deletion detaches.
  TCollItem* a = static_cast<TCollItem*>(host->FindComponent("a"));
  host->Items()->Clear(false);
  EXPECT_EQ(host->Items()->GetCount(), 0);
  EXPECT_EQ(a->GetList(), nullptr);
  EXPECT_EQ(a->GetListOwner(), nullptr);
  EXPECT_EQ(GLog, std::vector<String>{"free b"});
  // With deletion: the last first, and the owner no longer holds them.
  for (const char* n : {"c", "a"}) static_cast<TCollItem*>(host->FindComponent(n))->SetParentComponent(host);
  std::vector<std::pair<TComponent*, TComponent*>> removed;
  GKVRemoveCollectionControlVCL = [&](TComponent* O, TComponent* R) { removed.push_back({O, R}); };
  TComponent* c = host->FindComponent("c");
  host->Items()->Clear(true);
  GKVRemoveCollectionControlVCL = nullptr;
  EXPECT_EQ(GLog, (std::vector<String>{"free b", "free a", "free c"}));
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[1], std::make_pair(static_cast<TComponent*>(host), c));
  EXPECT_EQ(host->ComponentCount(), 0);
  // Destroying the list (with its host) destroys what it holds.
  GLog.clear();
  NewItem(host, "d");
  host->Free();
  EXPECT_EQ(GLog, std::vector<String>{"free d"});
}

TEST(ComponentCollection, ChildWalksAndNotifications) {
  TCollHost* host = TCollHost::Create();
  TCollHost* other = TCollHost::Create();
  NewItem(host, "a");
  TCollItem* foreign = TCollItem::Create(other);
  foreign->SetName("f");
  host->Items()->AddItem(foreign);
  NewItem(host, "b");
  std::vector<String> children;
  host->GetChildren([&](TComponent* C) { children.push_back(C->Name()); }, host);
  EXPECT_EQ(children, (std::vector<String>{"a", "b"}));
  std::vector<String> walked;
  Ref<IEnumerator<TObject*>> walk = host->Items()->GetOWEnumerator();
  while (walk->MoveNext()) walked.push_back(static_cast<TComponent*>(walk->GetCurrent())->Name());
  EXPECT_EQ(walked, (std::vector<String>{"a", "f", "b"}));
  std::vector<String> reverse;
  host->Items()->Query(true)->ForEach([&](IWYComponentItem* const& I) { reverse.push_back(I->GetComponentInstance()->Name()); });
  EXPECT_EQ(reverse, (std::vector<String>{"b", "f", "a"}));
  // A removal notification takes the item out of its list only.
  host->Items()->Notification(foreign, opRemove);
  host->Spare()->Notification(host->FindComponent("a"), opRemove);
  EXPECT_EQ(Order(host->Items()), "ab");
  EXPECT_EQ(foreign->GetList(), nullptr);
  host->Free();
  other->Free();
}

TEST(ComponentCollection, PropertyLookUps) {
  TCollHost* host = TCollHost::Create();
  TObject* found = nullptr;
  String name;
  EXPECT_TRUE(KVGetPropertyByName(host, "Spare", found));
  EXPECT_EQ(found, host->Spare());
  EXPECT_FALSE(KVGetPropertyByName(host, "spare", found)); // case-sensitive
  EXPECT_TRUE(KVGetObjPropertyName(host, host->Spare(), name));
  EXPECT_EQ(name, "Spare");
  TWYComponentItems* lookalike = TWYComponentItems::Create(host);
  EXPECT_FALSE(KVGetObjPropertyName(host, lookalike, name)); // identity, not class
  lookalike->Free();
  EXPECT_TRUE(KVGetProperty(host, TWYComponentItems::ClassInfo(), found));
  EXPECT_EQ(found, host->Items());
  EXPECT_FALSE(KVGetProperty(host, TCollItem::ClassInfo(), found));
  EXPECT_FALSE(KVGetProperty(nullptr, TWYComponentItems::ClassInfo(), found));
  TValue value;
  EXPECT_TRUE(IntGetProperty(host, "Tag", value));
  EXPECT_FALSE(IntGetProperty(host, "Nothing", value));
  const TPropInfoList props(host);
  ASSERT_EQ(props.Count(), 3);
  EXPECT_EQ(props.Items(0)->Name(), "Items");
  EXPECT_TRUE(props.Contains(FindPublishedProperty(TCollHost::ClassInfo(), "Spare")));
  host->Free();
}

// The item's list is stored by the name of the property that holds it.
TEST(ComponentCollection, TheListLinkRoundTripsInBothStoredForms) {
  TCollHost* host = TCollHost::Create();
  host->SetName("Host");
  NewItem(host, "a");
  TCollItem* b = NewItem(host, "b", false);
  b->SetList(host->Spare());
  NewItem(host, "loose", false);

  TBytesStream* stream = TBytesStream::Create();
  TWriter* writer = TWriter::Create(stream);
  writer->WriteRootComponent(host);
  writer->Free();
  stream->SetPosition(0);
  TReader* reader = TReader::Create(stream);
  auto* copy = static_cast<TCollHost*>(reader->ReadRootComponent(nullptr));
  reader->Free();
  stream->Free();
  EXPECT_EQ(Order(copy->Items()), "a");
  EXPECT_EQ(Order(copy->Spare()), "b");
  EXPECT_EQ(static_cast<TCollItem*>(copy->FindComponent("loose"))->GetList(), nullptr);
  copy->Free();

  // The document form: only the name, read back among the owner's properties.
  Ref<IJsonElement> doc = TJson::NewObject();
  b->SerializationWrite(TJson::CreateWriter(doc.Get()).Get(), {}, nullptr);
  EXPECT_EQ(doc->ToJson(false), R"({"_OwnerCollection":"Spare"})");
  TCollItem* c = NewItem(host, "c", false);
  c->SetListOwner(host);
  c->SerializationRead(TJson::CreateReader(doc.Get()).Get());
  EXPECT_EQ(c->GetList(), host->Spare());
  // Names that are no list of the item's collection class attach to nothing.
  for (const char* json : {R"({"_OwnerCollection":"spare"})", R"({"_OwnerCollection":"Self"})",
                           R"({"_OwnerCollection":"Name"})"}) {
    TCollItem* d = NewItem(host, "d", false);
    d->SetListOwner(host);
    d->SerializationRead(TJson::CreateReader(TJson::Parse(json).Get()).Get());
    EXPECT_EQ(d->GetList(), nullptr) << json;
    d->Free();
  }
  host->Free();
}

// In the document form an item keeps its own properties beside its link,
// the link once; documents with only the link, or nothing, read as before.
TEST(ComponentCollection, AnItemsPropertiesAndListRoundTripInTheDocumentForm) {
  TCollHost* host = TCollHost::Create();
  host->SetName("Host");
  NewItem(host, "a")->SetLevel(7);
  TCollItem* b = NewItem(host, "b", false);
  b->SetList(host->Spare());
  b->SetLevel(3);
  NewItem(host, "c"); // all default: the link alone
  TSerializeOptions options;
  options.Include(Children);
  const String text = TJsonSerialize::ToJson(host, options)->ToJson(false);
  host->Free();
  EXPECT_EQ(text, R"({"TCollHost":{"Spare":{},"Items":{},"Children":[)"
                  R"({"TCollItem":{"Name":"a","Level":7,"_OwnerCollection":"Items"}},)"
                  R"({"TCollItem":{"Name":"b","Level":3,"_OwnerCollection":"Spare"}},)"
                  R"({"TCollItem":{"Name":"c","_OwnerCollection":"Items"}}]}})");

  auto* copy = static_cast<TCollHost*>(TSerialize::Deserialize(TJson::CreateReader(TJson::Parse(text).Get()).Get(),
                                                               TCollHost::ClassInfo()));
  EXPECT_EQ(Order(copy->Items()), "ac");
  EXPECT_EQ(Order(copy->Spare()), "b");
  EXPECT_EQ(static_cast<TCollItem*>(copy->FindComponent("a"))->Level(), 7);
  EXPECT_EQ(static_cast<TCollItem*>(copy->FindComponent("b"))->Level(), 3);
  copy->Free();

  const struct {
    const char* Json;
    int32_t Level;
    bool InSpare;
  } cases[] = {{"{}", 0, false}, {R"({"_OwnerCollection":"Spare"})", 0, true}, {R"({"Level":5})", 5, false}};
  TCollHost* other = TCollHost::Create();
  for (const auto& c : cases) {
    TCollItem* d = NewItem(other, "d", false);
    d->SetListOwner(other);
    d->SerializationRead(TJson::CreateReader(TJson::Parse(c.Json).Get()).Get());
    EXPECT_EQ(d->Level(), c.Level) << c.Json;
    EXPECT_EQ(d->GetList(), c.InSpare ? other->Spare() : nullptr) << c.Json;
    d->Free();
  }
  other->Free();
}

class TCollOtherItems : public TWYComponentItems {
  KV_CLASS(TCollOtherItems, TWYComponentItems)
public:
  using TWYComponentItems::TWYComponentItems;
};
KV_CLASS_IMPL(TCollOtherItems)
class TCollThirdItems : public TWYComponentItems {
  KV_CLASS(TCollThirdItems, TWYComponentItems)
public:
  using TWYComponentItems::TWYComponentItems;
};
KV_CLASS_IMPL(TCollThirdItems)
// A list class nothing registers for (registrations last as long as the process).
class TCollUnusedItems : public TWYComponentItems {
  KV_CLASS(TCollUnusedItems, TWYComponentItems)
public:
  using TWYComponentItems::TWYComponentItems;
};
KV_CLASS_IMPL(TCollUnusedItems)

std::vector<String> Registered(TClass ACollector) {
  std::vector<String> text;
  for (int32_t i = 0; i < WYGetRegisteredCollectionComponentCount(ACollector); ++i)
    text.push_back(WYGetRegisteredCollectionComponent(ACollector, i)->ClassName() + ":" +
                   WYGetRegisteredCollectionComponentGroupName(ACollector, i));
  return text;
}

// Registering again for several list classes visits every one of them.
// An item's state read on its own from the classic stream, for the parent the
// reader names: without a stored link it joins the parent's list of its
// collection class; a stored link wins; without a parent it stays outside.
// Inside a stored tree the stored links decide (see the round trip above).
TEST(ComponentCollection, AnItemReadOnItsOwnJoinsItsReaderParentsList) {
  struct TCase {
    const char* Text;
    bool GiveParent;
    const char* Items;
    const char* Spare;
  } cases[] = {
      {"object x: TCollItem\nend\n", true, "x", ""},
      {"object x: TCollItem\n  _OwnerCollection = Spare\nend\n", true, "", "x"},
      {"object x: TCollItem\n  _OwnerCollection = Self\nend\n", true, "x", ""},
      {"object x: TCollItem\nend\n", false, "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(String(c.Text) + (c.GiveParent ? " with a parent" : " alone"));
    TCollHost* host = TCollHost::Create();
    TCollItem* item = NewItem(host, "x", false);
    TBytesStream* stream = TBytesStream::Create();
    ObjectTextToBinary(c.Text, stream);
    stream->SetPosition(0);
    TReader* reader = TReader::Create(stream);
    if (c.GiveParent) reader->SetParent(host);
    reader->ReadRootComponent(item);
    EXPECT_EQ(reader->Parent(), c.GiveParent ? host : nullptr);
    EXPECT_EQ(reader->Root(), nullptr);
    reader->Free();
    stream->Free();
    EXPECT_EQ(Order(host->Items()), c.Items);
    EXPECT_EQ(Order(host->Spare()), c.Spare);
    host->Free();
  }

  // A stored tree: the item that names no list stays outside.
  TBytesStream* stream = TBytesStream::Create();
  ObjectTextToBinary("object Host: TCollHost\n  object x: TCollItem\n  end\nend\n", stream);
  stream->SetPosition(0);
  TReader* reader = TReader::Create(stream);
  auto* host = static_cast<TCollHost*>(reader->ReadRootComponent(nullptr));
  reader->Free();
  stream->Free();
  EXPECT_EQ(Order(host->Items()) + Order(host->Spare()), "");
  host->Free();
}

TEST(ComponentCollection, RegistrationReachesEveryListClass) {
  const TClass other = TCollOtherItems::ClassInfo(), third = TCollThirdItems::ClassInfo();
  EXPECT_EQ(WYGetRegisteredCollectionComponentCount(TCollUnusedItems::ClassInfo()), 0);
  WYRegisterCollectionComponent({other}, TCollItem::ClassInfo(), "Objects");
  WYRegisterCollectionComponent({other, third}, TCollItem::ClassInfo(), "Objects");
  EXPECT_EQ(Registered(other), std::vector<String>{"TCollItem:Objects"});
  EXPECT_EQ(Registered(third), std::vector<String>{"TCollItem:Objects"});
  EXPECT_EQ(GetClass("TCollThirdItems"), third); // list classes are registered by name too
  EXPECT_EQ(WYGetRegisteredCollectionComponentCountByName("TCollThirdItems"), 1);
  EXPECT_EQ(WYGetRegisteredCollectionComponentNameByName("TCollThirdItems", 0), "TCollItem");
  EXPECT_EQ(WYGetRegisteredCollectionComponentCountByName("TNoSuchItems"), 0);
  EXPECT_EQ(WYGetRegisteredCollectionComponentNameByName("TNoSuchItems", 0), "");
}

// A persistent collection whose item types sit in a category with classes of
// its own and a sub-category, and in the category of uncategorised items.
class TCollPersistentItems : public TPersistentCollection {
  KV_CLASS(TCollPersistentItems, TPersistentCollection)
};
KV_CLASS_IMPL(TCollPersistentItems)
class TCollEmptyItems : public TPersistentCollection {
  KV_CLASS(TCollEmptyItems, TPersistentCollection)
};
KV_CLASS_IMPL(TCollEmptyItems)
class TCollShapesCategory : public TClassCategory {
  KV_CLASS(TCollShapesCategory, TClassCategory)
};
KV_CLASS_IMPL(TCollShapesCategory)
class TCollRoundShapesCategory : public TCollShapesCategory {
  KV_CLASS(TCollRoundShapesCategory, TCollShapesCategory)
};
KV_CLASS_IMPL(TCollRoundShapesCategory)

class TCollShape : public TLockPersistent {
  KV_CLASS(TCollShape, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
};
KV_CLASS_IMPL(TCollShape)
KV_PUBLISHED(TCollShape) {
  Published.Attr<PersistentCollectionAttribute>(TCollPersistentItems::ClassInfo())
      .Attr<CategoryAttribute>(TCollShapesCategory::ClassInfo());
}
#define KV_COLL_SHAPE(Name, Parent)                                                                                  \
  class Name : public Parent {                                                                                       \
    KV_CLASS(Name, Parent)                                                                                           \
  public:                                                                                                            \
    using Parent::Parent;                                                                                            \
  };                                                                                                                 \
  KV_CLASS_IMPL(Name)
KV_COLL_SHAPE(TCollSquare, TCollShape)
KV_COLL_SHAPE(TCollTriangle, TCollShape)
KV_COLL_SHAPE(TCollRound, TCollShape)
KV_PUBLISHED(TCollRound) { Published.Attr<CategoryAttribute>(TCollRoundShapesCategory::ClassInfo()); }
KV_COLL_SHAPE(TCollCircle, TCollRound)
KV_COLL_SHAPE(TCollEllipse, TCollRound)
KV_COLL_SHAPE(TCollNote, TLockPersistent)
KV_PUBLISHED(TCollNote) { Published.Attr<PersistentCollectionAttribute>(TCollPersistentItems::ClassInfo()); }

// In each category its own classes come before those of its sub-categories,
// whatever order the classes were registered in.
TEST(ComponentCollection, PersistentItemTypesByNameInFlatCategoryOrder) {
  RegisterClasses({TCollPersistentItems::ClassInfo(), TCollEmptyItems::ClassInfo()});
  RegisterCollectionItemClasses({TCollCircle::ClassInfo(), TCollSquare::ClassInfo(), TCollNote::ClassInfo(),
                                 TCollEllipse::ClassInfo(), TCollTriangle::ClassInfo()});
  const std::vector<String> flat{"TCollSquare", "TCollTriangle", "TCollCircle", "TCollEllipse", "TCollNote"};
  ASSERT_EQ(KVGetRegisteredCollectionPersistentCountByName("TCollPersistentItems"), 5);
  std::vector<String> names;
  for (int32_t i = 0; i < 5; ++i)
    names.push_back(KVGetRegisteredCollectionPersistentNameByName("TCollPersistentItems", i));
  EXPECT_EQ(names, flat);

  const struct {
    const char* ClassName;
    int32_t Index;
    int32_t Count;
    const char* Name;
  } cases[] = {
      {"tcollpersistentitems", 2, 5, "TCollCircle"}, // names as the class registry finds them
      {"TCollPersistentItems", 5, 5, ""},             // past the end
      {"TCollPersistentItems", -1, 5, ""},
      {"TCollEmptyItems", 0, 0, ""}, // registered, no item types
      {"TCollNoSuchItems", 0, 0, ""},
      {"", 0, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KVGetRegisteredCollectionPersistentCountByName(c.ClassName), c.Count) << c.ClassName;
    EXPECT_EQ(KVGetRegisteredCollectionPersistentNameByName(c.ClassName, c.Index), c.Name)
        << c.ClassName << " " << c.Index;
  }
}

TEST(ComponentCollection, AnUnloadedPackagesClassesAreForgotten) {
  const TClass plain = TWYComponentItems::ClassInfo();
  WYRegisterCollectionComponent({plain}, TCollItem::ClassInfo(), "Before");
  const std::vector<String> before = Registered(plain);
  const String path = TestPackagePath("ComponentCollectionTestModule.so");
  // Loaded, unloaded and loaded again: the second load registers as the first.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("load " + std::to_string(round));
    HMODULE h = LoadPackage(path);
    reinterpret_cast<void (*)()>(GetProcAddress(h, "ComponentCollectionTestModule_Register"))();
    std::vector<String> loaded = before;
    loaded.push_back("TModuleListItem:Module");
    EXPECT_EQ(Registered(plain), loaded);
    ASSERT_NE(GetClass("TModuleItems"), nullptr);
    EXPECT_EQ(WYGetRegisteredCollectionComponentCountByName("TModuleItems"), 1);

    UnloadPackage(h);
    EXPECT_FALSE(IsPackageMapped(path)) << "the unloaded package stays mapped";
    EXPECT_EQ(Registered(plain), before); // classes and group names in step
    EXPECT_EQ(GetClass("TModuleItems"), nullptr);
    EXPECT_EQ(GetClass("TModuleListItem"), nullptr);
  }
  WYRegisterCollectionComponent({plain}, TCollItem::ClassInfo(), "After");
  EXPECT_EQ(Registered(plain), before);
}

} // namespace
} // namespace Korvane::Testing
