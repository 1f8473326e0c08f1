#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "PinTestSupport.h"
#include "RZPinBindingManager.h"
#include "RZRegistry.h"
#include "System.Modules.h"
#include "Korvane.Filer.h"
#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "PackageTestSupport.h"

namespace Korvane {
namespace bindingtest {

// A component whose published properties pins can drive.
class TGen : public TLockComponent {
  KV_CLASS(TGen, TLockComponent)
public:
  using TLockComponent::TLockComponent;
  double GetLevel() const { return FLevel; }
  void SetLevel(double AValue) { FLevel = AValue; }
  double GetLimit() const { return FLimit; }
  void SetLimit(double AValue) { FLimit = AValue; }
  int32_t FCount = 0;
  String FCaption;

private:
  double FLevel = 0;
  double FLimit = 1;
};
KV_CLASS_IMPL(TGen)
KV_PUBLISHED(TGen) {
  Published.Property("Level", &TGen::GetLevel, &TGen::SetLevel)
      .Property("Limit", &TGen::GetLimit, &TGen::SetLimit)
      .Attr<RZExcludeBindings>()
      .Property("Shown", &TGen::GetLevel)
      .Property("Count", &TGen::FCount)
      .Attr<OldNameAttribute>("Amount")
      .Property("Caption", &TGen::FCaption);
}

class BindingTest : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterPinBindings({ClassOf<TRZRealSinkPinBinding>(), ClassOf<TRZIntegerSinkPinBinding>(),
                         ClassOf<TRZStringSinkPinBinding>(), ClassOf<TRZRealSinkPinBinding>()});
    Root = TComponent::Create(nullptr);
    Manager = TRZPinBindingManager::Create(Root);
    Gen = TGen::Create(Root);
    Gen->SetName("Gen");
    Source = TComponent::Create(Root);
    Out = TRZRealSourcePin::Create(Source, nullptr);
  }
  void TearDown() override {
    Out = nullptr;
    Root->Free();
  }
  Ref<IRZRegisteredBinding> Registration(const String& APropertyName, int32_t AIndex = 0) {
    return GetAvailableBindings(FindPublishedProperty(ClassOf<TGen>(), APropertyName), true, true, true)
        ->GetItem(AIndex);
  }
  TComponent* Root = nullptr;
  TRZPinBindingManager* Manager = nullptr;
  TGen* Gen = nullptr;
  TComponent* Source = nullptr;
  Ref<TRZRealSourcePin> Out;
};

TEST_F(BindingTest, AvailableBindingsFitThePropertyTypeAndAccess) {
  EXPECT_EQ(GetRegisteredPinBindings()->GetCount(), 3) << "registering again is harmless";
  struct TCase {
    const char* Property;
    bool Readable, Writable;
    std::vector<String> Names;
  };
  for (const TCase& k : std::vector<TCase>{{"Level", true, true, {"Real Sink Pin"}},
                                           {"Level", true, false, {}},
                                           {"Limit", true, true, {}},
                                           {"Shown", true, true, {}},
                                           {"Count", true, true, {"Integer Sink Pin"}},
                                           {"Caption", false, true, {"String Sink Pin"}}}) {
    const TPublishedProperty* p = FindPublishedProperty(ClassOf<TGen>(), k.Property);
    Ref<IRZRegisteredBindings> found = GetAvailableBindings(p, k.Readable, k.Writable, true);
    std::vector<String> names;
    for (int32_t i = 0; i < found->GetCount(); ++i) names.push_back(found->GetItem(i)->GetDisplayName());
    EXPECT_EQ(names, k.Names) << k.Property;
    EXPECT_EQ(HasAvailableBindings(p, k.Readable, k.Writable, true), !k.Names.empty()) << k.Property;
  }
  EXPECT_EQ(Registration("Level")->GetBindingClass(), ClassOf<TRZRealSinkPinBinding>());
  EXPECT_EQ(Registration("Level")->GetMode(), bmSink);
  EXPECT_THROW(RegisterPinBindings({ClassOf<TGen>()}), EArgumentException);
}

TEST_F(BindingTest, ABindingDrivesItsPropertyUntilItIsRemoved) {
  EXPECT_FALSE(IsConnectedByBinding(Gen, "Level"));
  TRZBasicPinBinding* binding = nullptr;
  ASSERT_TRUE(AddBinding(Gen, "Level", "", "Gen.Level", Registration("Level"), binding));
  ASSERT_NE(binding, nullptr);
  EXPECT_TRUE(IsConnectedByBinding(Gen, "Level"));
  EXPECT_FALSE(IsConnectedByBinding(Gen, "Count"));
  TRZBasicPin* pin = binding->GetPin();
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->GetOwner(), Gen);
  EXPECT_EQ(pin->GetName(), "Gen.Level");
  EXPECT_TRUE(pin->IsRegistered());

  // A stored diagram names the bound pin like any other.
  EXPECT_EQ(RZGetPinLinkName(pin, Root), "Gen.Gen.Level");
  EXPECT_EQ(RZFindPinByLinkName("gen.gen.level", Root), pin);
  ASSERT_TRUE(Out->Connect(pin));
  Out->SetValue(2.5);
  EXPECT_EQ(Gen->GetLevel(), 2.5);
  Out->SetValue(-7);
  EXPECT_EQ(Gen->GetLevel(), -7);

  // A second binding leaves the first and its wires alone; removing takes both.
  TRZBasicPinBinding* again = nullptr;
  ASSERT_TRUE(AddBinding(Gen, "Level", "", "", Registration("Level"), again));
  EXPECT_EQ(GetBindings(Gen, "Level")->GetCount(), 2);
  EXPECT_EQ(GetBindings(Gen, "Level")->GetItem(1), again);
  EXPECT_EQ(again->GetPin()->GetName(), "Level");
  EXPECT_TRUE(Out->IsConnectedTo(pin));

  ASSERT_TRUE(Out->Connect(again->GetPin()));
  RemoveBinding(Gen, "Level");
  EXPECT_FALSE(IsConnectedByBinding(Gen, "Level"));
  EXPECT_EQ(GetBindings(Gen, "Level")->GetCount(), 0);
  EXPECT_FALSE(Out->IsConnected());
  Out->SetValue(9);
  EXPECT_EQ(Gen->GetLevel(), -7);
}

TEST_F(BindingTest, WhatCannotBeBoundIsRefused) {
  TRZBasicPinBinding* b = nullptr;
  EXPECT_FALSE(AddBinding(Gen, "Limit", "", "", Registration("Level"), b)) << "excluded";
  EXPECT_FALSE(AddBinding(Gen, "Count", "", "", Registration("Level"), b)) << "another type";
  EXPECT_FALSE(AddBinding(Gen, "Missing", "", "", Registration("Level"), b));
  EXPECT_FALSE(AddBinding(Gen, "Level", "", "", nullptr, b));
  EXPECT_EQ(b, nullptr);
  // A root without a manager binds nothing.
  std::unique_ptr<TComponent, void (*)(TComponent*)> other(TComponent::Create(nullptr), [](TComponent* c) { c->Free(); });
  TGen* lone = TGen::Create(other.get());
  EXPECT_FALSE(AddBinding(lone, "Level", "", "", Registration("Level"), b));
  EXPECT_EQ(RZGetManager(other.get()), nullptr);
  EXPECT_EQ(RZGetManager(Root), Manager);
  EXPECT_EQ(RZGetManager(Gen), Manager) << "one level up";
}

TEST_F(BindingTest, AComponentThatGoesTakesItsBindingsAlong) {
  TRZBasicPinBinding* b = nullptr;
  ASSERT_TRUE(AddBinding(Gen, "Level", "", "", Registration("Level"), b));
  ASSERT_TRUE(AddBinding(Gen, "Count", "", "", Registration("Count"), b));
  ASSERT_TRUE(Out->Connect(GetBindings(Gen, "Level")->GetItem(0)->GetPin()));
  EXPECT_EQ(Manager->GetBindingCount(), 2);
  const int32_t pins = RZGetPinCount();
  Gen->Free();
  EXPECT_EQ(Manager->GetBindingCount(), 0);
  EXPECT_EQ(RZGetPinCount(), pins - 2);
  EXPECT_FALSE(Out->IsConnected());
  Out->SetValue(3); // reaches nobody
}

// Counts the pins it hears of.
class TCountingNotifier : public pintest::TTestPinNotifier {
  KV_CLASS(TCountingNotifier, pintest::TTestPinNotifier)
public:
  std::atomic<int32_t> Connections{0};
  void Connected(TObject*, TObject*) override { ++Connections; }
};
KV_CLASS_IMPL(TCountingNotifier)

TEST_F(BindingTest, SilencedNotificationsAreThoseOfTheSilencingThreadOnly) {
  Ref<TCountingNotifier> counter = TCountingNotifier::Create();
  RZAddPinNotifier(counter);
  TRZBasicPinBinding* b = nullptr;
  ASSERT_TRUE(AddBinding(Gen, "Level", "", "", Registration("Level"), b));
  RZSetIgnorePinChangeNotifications(true);
  ASSERT_TRUE(Out->Connect(b->GetPin())); // private: not reported
  std::thread other([&] {
    EXPECT_FALSE(RZGetIgnorePinChangeNotifications());
    Out->Disconnect();
    Out->Connect(b->GetPin()); // reported: another thread's change
  });
  other.join();
  RZSetIgnorePinChangeNotifications(false);
  EXPECT_EQ(counter->Connections, 1);
  RZRemovePinNotifier(counter);
}

TEST(BindingPackages, APackageThatGoesTakesItsBindingsAndNotifiersAlong) {
  const String path = TestPackagePath("PinlaceTestPackage.so");
  const int32_t before = GetRegisteredPinBindings()->GetCount();
  // Loaded, unloaded and loaded again: the second load registers as the first.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("load " + std::to_string(round));
    HMODULE h = LoadPackage(path);
    reinterpret_cast<void (*)()>(GetProcAddress(h, "PinlaceTestPackage_Register"))();
    auto added = reinterpret_cast<int (*)()>(GetProcAddress(h, "PinlaceTestPackage_PinsAdded"));
    EXPECT_EQ(GetRegisteredPinBindings()->GetCount(), before + 1);
    Ref<TRZBasicPin> pin = TRZSinkPin::Create(nullptr, nullptr);
    EXPECT_EQ(added(), 1);
    UnloadPackage(h);
    EXPECT_FALSE(IsPackageMapped(path)) << "the unloaded package stays mapped";
    EXPECT_EQ(GetRegisteredPinBindings()->GetCount(), before);
    // Nothing calls into the unloaded package any more.
    pin = TRZSinkPin::Create(nullptr, nullptr);
    pin = nullptr;
  }
}

// A property bound with a binding class of a package, the package then
// unloaded: the binding goes with it (its pin and wires), the property's other
// bindings stay and its stored item stays; the component goes and values
// arrive afterwards as ever. The binding stayed, its code unmapped, and the
// next value or the component's going called into it.
TEST_F(BindingTest, ABindingOfAnUnloadedPackagesClassGoesWithThePackage) {
  const String path = TestPackagePath("PinlaceTestPackage.so");
  HMODULE h = LoadPackage(path);
  reinterpret_cast<void (*)()>(GetProcAddress(h, "PinlaceTestPackage_Register"))();
  Ref<IRZRegisteredBinding> moduleReal;
  Ref<IRZRegisteredBindings> found =
      GetAvailableBindings(FindPublishedProperty(ClassOf<TGen>(), "Level"), true, true, true);
  for (int32_t i = 0; i < found->GetCount(); ++i)
    if (found->GetItem(i)->GetDisplayName() == "Module Real") moduleReal = found->GetItem(i);
  ASSERT_TRUE(moduleReal);
  TRZBasicPinBinding* own = nullptr;
  ASSERT_TRUE(AddBinding(Gen, "Level", "", "Gen.Level", Registration("Level"), own));
  TRZBasicPinBinding* b = nullptr;
  ASSERT_TRUE(AddBinding(Gen, "Level", "", "Gen.Module", moduleReal, b));
  ASSERT_TRUE(Out->Connect(b->GetPin()));
  Out->SetValue(2);
  EXPECT_EQ(Gen->GetLevel(), 2);
  const int32_t pins = RZGetPinCount();
  moduleReal = nullptr;
  found = nullptr;
  UnloadPackage(h);
  ASSERT_FALSE(IsPackageMapped(path)) << "the unloaded package stays mapped";
  EXPECT_EQ(Manager->GetBindingCount(), 1);
  EXPECT_EQ(Manager->GetBinding(0), own);
  EXPECT_EQ(RZGetPinCount(), pins - 1);
  EXPECT_FALSE(Out->IsConnected());
  Out->SetValue(3); // reaches nobody
  EXPECT_EQ(Gen->GetLevel(), 2);
  EXPECT_EQ(Manager->GetBindingItems()->Count(), 2) << "stored as it was";
  Gen->Free();
  Gen = nullptr;
  EXPECT_EQ(Manager->GetBindingCount(), 0);
}

TEST_F(BindingTest, BindingsAreStoredWithTheManagerAndRestoredFromItsText) {
  Manager->SetName("Manager");
  // What the diagram keeps as the manager's textual form.
  const String text = "object Manager: TRZPinBindingManager\n"
                      "  Bindings = <\n"
                      "    item\n"
                      "      ComponentName = 'Gen'\n"
                      "      PropertyPath = 'Level'\n"
                      "      BindingClassName = 'TRZRealSinkPinBinding'\n"
                      "      PinName = 'Gen.Level'\n"
                      "    end\n"
                      "    item\n"
                      "      ComponentName = 'Missing'\n"
                      "      PropertyPath = 'Level'\n"
                      "      BindingClassName = 'TRZRealSinkPinBinding'\n"
                      "    end>\n"
                      "end\n";
  auto read = [](const String& AText, TComponent* AInto) {
    TBytesStream* s = TBytesStream::Create();
    ObjectTextToBinary(AText, s);
    s->SetPosition(0);
    TReader* r = TReader::Create(s);
    r->ReadRootComponent(AInto);
    r->Free();
    s->Free();
  };
  read(text, Manager);
  EXPECT_TRUE(IsConnectedByBinding(Gen, "Level"));
  ASSERT_EQ(GetBindings(Gen, "Level")->GetCount(), 1);
  TRZBasicPin* pin = GetBindings(Gen, "Level")->GetItem(0)->GetPin();
  EXPECT_EQ(pin->GetName(), "Gen.Level");
  ASSERT_TRUE(Out->Connect(pin));
  Out->SetValue(4);
  EXPECT_EQ(Gen->GetLevel(), 4);
  EXPECT_EQ(Manager->GetBindingItems()->Count(), 2) << "a binding whose component is missing stays stored";

  // What the manager writes reads back into another root's manager.
  TRZBasicPinBinding* b = nullptr;
  ASSERT_TRUE(AddBinding(Gen, "Caption", "", "", Registration("Caption"), b));
  TBytesStream* s = TBytesStream::Create();
  TWriter* w = TWriter::Create(s);
  w->WriteRootComponent(Manager);
  w->Free();
  s->SetPosition(0);
  std::unique_ptr<TComponent, void (*)(TComponent*)> other(TComponent::Create(nullptr), [](TComponent* c) { c->Free(); });
  TRZPinBindingManager* copy = TRZPinBindingManager::Create(other.get());
  copy->SetName("Manager");
  TGen* gen2 = TGen::Create(other.get());
  gen2->SetName("Gen");
  TReader* r = TReader::Create(s);
  r->ReadRootComponent(copy);
  r->Free();
  s->Free();
  EXPECT_EQ(copy->GetBindingItems()->Count(), 3);
  EXPECT_TRUE(IsConnectedByBinding(gen2, "Level"));
  EXPECT_TRUE(IsConnectedByBinding(gen2, "Caption"));
  EXPECT_EQ(copy->GetBindingCount(), 2);

  // Removing a binding, or deleting its component, forgets it in the store too.
  RemoveBinding(Gen, "Caption");
  EXPECT_EQ(Manager->GetBindingItems()->Count(), 2);
  gen2->Free();
  EXPECT_EQ(copy->GetBindingItems()->Count(), 1);
}

// A component renamed after it was bound keeps its stored items: a
// component made later under its old name is not bound when the items are
// restored (as each diagram read ends), nor takes them along when deleted;
// the renamed one deleted takes them. They stayed under the old name: the
// new component was bound (a binding the user never made, stored with it at
// the next save), and took the renamed one's items along.
TEST_F(BindingTest, AComponentRenamedAfterItWasBoundKeepsItsStoredItems) {
  Gen->SetName("Gen1");
  TRZBasicPinBinding* b = nullptr;
  ASSERT_TRUE(AddBinding(Gen, "Level", "", "", Registration("Level"), b));
  Gen->SetName("Osc");
  TGen* other = TGen::Create(Root);
  other->SetName("Gen1");
  Manager->RestoreBindings();
  EXPECT_FALSE(IsConnectedByBinding(other, "Level"));
  EXPECT_EQ(Manager->GetObjectBindings(Gen), std::vector<TRZBasicPinBinding*>{b});
  other->Free();
  EXPECT_EQ(Manager->GetBindingItems()->Count(), 1);
  RemoveBinding(Gen, "Level");
  EXPECT_EQ(Manager->GetBindingItems()->Count(), 0);
  ASSERT_TRUE(AddBinding(Gen, "Level", "", "", Registration("Level"), b));
  Gen->SetName("Gen2");
  Gen->Free();
  Gen = nullptr;
  EXPECT_EQ(Manager->GetBindingItems()->Count(), 0);
}

// The stored items follow their components whatever the order they go in:
// a component deleted takes its own items (its name compared as names are,
// in any case) and no other's, as do the items read from the manager's text,
// those added since, and those of a component whose items were removed or
// deleted from the store meanwhile; the bindings go with their components.
TEST_F(BindingTest, ADeletedComponentTakesItsStoredItemsAndNoOthersInAnyOrder) {
  Manager->SetName("Manager");
  std::vector<TGen*> gens;
  for (int32_t i = 0; i < 6; ++i) {
    TGen* g = TGen::Create(Root);
    g->SetName("G" + IntToStr(i));
    TRZBasicPinBinding* b = nullptr;
    ASSERT_TRUE(AddBinding(g, "Level", "", "", Registration("Level"), b));
    ASSERT_TRUE(AddBinding(g, "Count", "", "", Registration("Count"), b));
    gens.push_back(g);
  }
  auto stored = [&] {
    std::vector<String> names;
    for (int32_t i = 0; i < Manager->GetBindingItems()->Count(); ++i) {
      auto* item = static_cast<TRZPinBindingItem*>(Manager->GetBindingItems()->Items(i));
      names.push_back(item->FComponentName + "." + item->FPropertyPath);
    }
    return names;
  };
  auto bound = [&] {
    std::vector<String> names;
    for (int32_t i = 0; i < Manager->GetBindingCount(); ++i)
      names.push_back(Manager->GetBinding(i)->GetComponent()->Name() + "." + Manager->GetBinding(i)->GetSavePath());
    return names;
  };
  using TNames = std::vector<String>;
  gens[2]->Free();
  EXPECT_EQ(stored(), (TNames{"G0.Level", "G0.Count", "G1.Level", "G1.Count", "G3.Level", "G3.Count", "G4.Level",
                              "G4.Count", "G5.Level", "G5.Count"}))
      << "from the middle";
  gens[5]->Free();
  gens[0]->Free();
  EXPECT_EQ(stored(), (TNames{"G1.Level", "G1.Count", "G3.Level", "G3.Count", "G4.Level", "G4.Count"}))
      << "the last and the first";
  RemoveBinding(gens[3], "Count");
  EXPECT_EQ(stored(), (TNames{"G1.Level", "G1.Count", "G3.Level", "G4.Level", "G4.Count"}));
  EXPECT_EQ(bound(), (TNames{"G1.Level", "G1.Count", "G3.Level", "G4.Level", "G4.Count"}));

  // The store read from the manager's text: its items name the components in another case.
  const String text = "object Manager: TRZPinBindingManager\n"
                      "  Bindings = <\n"
                      "    item\n"
                      "      ComponentName = 'g1'\n"
                      "      PropertyPath = 'Caption'\n"
                      "      BindingClassName = 'TRZStringSinkPinBinding'\n"
                      "    end\n"
                      "    item\n"
                      "      ComponentName = 'G3'\n"
                      "      PropertyPath = 'Level'\n"
                      "      BindingClassName = 'TRZRealSinkPinBinding'\n"
                      "    end\n"
                      "    item\n"
                      "      ComponentName = 'g4'\n"
                      "      PropertyPath = 'Count'\n"
                      "      BindingClassName = 'TRZIntegerSinkPinBinding'\n"
                      "    end>\n"
                      "end\n";
  TBytesStream* s = TBytesStream::Create();
  ObjectTextToBinary(text, s);
  s->SetPosition(0);
  TReader* r = TReader::Create(s);
  r->ReadRootComponent(Manager);
  r->Free();
  s->Free();
  EXPECT_EQ(stored(), (TNames{"g1.Caption", "G3.Level", "g4.Count"}));
  EXPECT_TRUE(IsConnectedByBinding(gens[1], "Caption"));
  gens[1]->Free();
  EXPECT_EQ(stored(), (TNames{"G3.Level", "g4.Count"})) << "a name in another case";
  EXPECT_EQ(bound(), (TNames{"G3.Level", "G4.Level", "G4.Count"}));

  // An item deleted from the store directly, then another component bound.
  Manager->GetBindingItems()->Delete(0);
  TGen* late = TGen::Create(Root);
  late->SetName("Late");
  TRZBasicPinBinding* b = nullptr;
  ASSERT_TRUE(AddBinding(late, "Level", "", "", Registration("Level"), b));
  EXPECT_EQ(stored(), (TNames{"g4.Count", "Late.Level"}));
  gens[3]->Free();
  EXPECT_EQ(stored(), (TNames{"g4.Count", "Late.Level"})) << "no item of its own left";
  late->Free();
  EXPECT_EQ(stored(), TNames{"g4.Count"});
  gens[4]->Free();
  EXPECT_EQ(stored(), TNames{});
  EXPECT_EQ(bound(), TNames{});
  EXPECT_EQ(Manager->GetBindingCount(), 0);
}

// A binding stored under a property's older name (files saved before the
// rename) binds the property, as the property's value is read under it: in
// the manager's stored form and in a component's document. It used to be
// dropped, with its pin and wires. Read again, it makes no second binding;
// removed by the present name, its stored item goes too.
TEST_F(BindingTest, ABindingStoredUnderAnOlderPropertyNameBindsTheProperty) {
  Manager->SetName("Manager");
  const String text = "object Manager: TRZPinBindingManager\n"
                      "  Bindings = <\n"
                      "    item\n"
                      "      ComponentName = 'Gen'\n"
                      "      PropertyPath = 'Amount'\n"
                      "      BindingClassName = 'TRZIntegerSinkPinBinding'\n"
                      "      PinName = 'Gen.Amount'\n"
                      "    end>\n"
                      "end\n";
  const String json = R"({"TGen":{"PinBindings":[{"PropertyPath":"Amount",)"
                      R"("BindingClassName":"TRZIntegerSinkPinBinding","PinName":"Gen.Amount"}]}})";
  auto readText = [&] {
    TBytesStream* s = TBytesStream::Create();
    ObjectTextToBinary(text, s);
    s->SetPosition(0);
    TReader* r = TReader::Create(s);
    r->ReadRootComponent(Manager);
    r->Free();
    s->Free();
  };
  auto readJson = [&] { TJsonSerialize::FromJson(TJson::Parse(json).Get(), Gen); };
  struct TCase {
    const char* Form;
    std::function<void()> Read;
  };
  for (const TCase& c : std::vector<TCase>{{"the manager's text", readText}, {"the component's document", readJson}}) {
    SCOPED_TRACE(c.Form);
    c.Read();
    ASSERT_EQ(GetBindings(Gen, "Count")->GetCount(), 1);
    TRZBasicPinBinding* binding = GetBindings(Gen, "Count")->GetItem(0);
    EXPECT_EQ(binding->GetSavePath(), "Count");
    EXPECT_EQ(binding->GetPin()->GetName(), "Gen.Amount");
    Ref<TRZIntegerSourcePin> out = TRZIntegerSourcePin::Create(Source, nullptr);
    ASSERT_TRUE(out->Connect(binding->GetPin()));
    out->SetValue(12);
    EXPECT_EQ(Gen->FCount, 12);
    c.Read();
    EXPECT_EQ(Manager->GetBindingCount(), 1) << "read again";
    RemoveBinding(Gen, "Count");
    EXPECT_EQ(Manager->GetBindingCount(), 0);
    EXPECT_EQ(Manager->GetBindingItems()->Count(), 0);
    out = nullptr;
  }
}

// A property bound twice by one binding class (two sinks, each wired to its
// own source) reads back bound twice, each binding with its pin's name, from
// the component's document and from the manager's text; read again, it makes
// no third. The second of the two was taken for the first and dropped, with
// its pin and wires.
TEST_F(BindingTest, APropertyBoundTwiceByOneClassReadsBackBoundTwice) {
  Manager->SetName("Manager");
  TRZBasicPinBinding* b = nullptr;
  ASSERT_TRUE(AddBinding(Gen, "Level", "", "Gen.Level", Registration("Level"), b));
  ASSERT_TRUE(AddBinding(Gen, "Level", "", "Gen.Level2", Registration("Level"), b));
  const String json = TJsonSerialize::ToJson(Gen, {Bindings})->ToJson(false);
  TBytesStream* stream = TBytesStream::Create();
  TWriter* w = TWriter::Create(stream);
  w->WriteRootComponent(Manager);
  w->Free();
  auto pinNames = [](TGen* AGen) {
    std::vector<String> names;
    Ref<IArrayList<TRZBasicPinBinding*>> found = GetBindings(AGen, "Level");
    for (int32_t i = 0; i < found->GetCount(); ++i) names.push_back(found->GetItem(i)->GetPin()->GetName());
    return names;
  };
  struct TCase {
    const char* Form;
    std::function<void(TComponent* ARoot, TRZPinBindingManager* AManager, TGen* AGen)> Read;
  };
  for (const TCase& c : std::vector<TCase>{
           {"the component's document",
            [&](TComponent*, TRZPinBindingManager*, TGen* AGen) {
              TJsonSerialize::FromJson(TJson::Parse(json).Get(), AGen);
            }},
           {"the manager's text", [&](TComponent*, TRZPinBindingManager* AManager, TGen*) {
              stream->SetPosition(0);
              TReader* r = TReader::Create(stream);
              r->ReadRootComponent(AManager);
              r->Free();
            }}}) {
    SCOPED_TRACE(c.Form);
    std::unique_ptr<TComponent, void (*)(TComponent*)> other(TComponent::Create(nullptr), [](TComponent* r) { r->Free(); });
    TRZPinBindingManager* copy = TRZPinBindingManager::Create(other.get());
    copy->SetName("Manager");
    TGen* gen2 = TGen::Create(other.get());
    gen2->SetName("Gen");
    c.Read(other.get(), copy, gen2);
    EXPECT_EQ(pinNames(gen2), (std::vector<String>{"Gen.Level", "Gen.Level2"}));
    c.Read(other.get(), copy, gen2);
    EXPECT_EQ(copy->GetBindingCount(), 2) << "read again";
    Ref<TRZRealSourcePin> first = TRZRealSourcePin::Create(Source, nullptr);
    ASSERT_TRUE(first->Connect(GetBindings(gen2, "Level")->GetItem(0)->GetPin()));
    ASSERT_TRUE(Out->Connect(GetBindings(gen2, "Level")->GetItem(1)->GetPin()));
    first->SetValue(5);
    EXPECT_EQ(gen2->GetLevel(), 5);
    Out->SetValue(6);
    EXPECT_EQ(gen2->GetLevel(), 6);
    Out->SetValue(0);
    Out->Disconnect();
  }
  stream->Free();
}

// An item of a component's collection: a persistent that goes before its component.
class TGenItem : public TCollectionItem {
  KV_CLASS(TGenItem, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  double FGain = 1;
};
KV_CLASS_IMPL(TGenItem)
KV_PUBLISHED(TGenItem) { Published.Property("Gain", &TGenItem::FGain).Default(1.0); }

// A binding of a persistent (a collection item) goes when the persistent is
// freed, however it goes, while its component stays: its pin and wires with
// it, the component's other bindings kept. It used to stay, and the next value
// set the property of the freed item.
TEST_F(BindingTest, ABindingOfAFreedPersistentGoesWithIt) {
  std::unique_ptr<TOwnedCollection, void (*)(TOwnedCollection*)> items(
      TOwnedCollection::Create(Gen, ClassOf<TGenItem>()), [](TOwnedCollection* c) { c->Free(); });
  TRZBasicPinBinding* level = nullptr;
  ASSERT_TRUE(AddBinding(Gen, "Level", "", "", Registration("Level"), level));
  struct TCase {
    const char* How;
    std::function<void(TGenItem*)> Free;
  };
  for (const TCase& c : std::vector<TCase>{{"deleted", [&](TGenItem* I) { items->Delete(I->Index()); }},
                                           {"cleared", [&](TGenItem*) { items->Clear(); }},
                                           {"freed", [](TGenItem* I) { I->Free(); }}}) {
    SCOPED_TRACE(c.How);
    auto* item = static_cast<TGenItem*>(items->Add());
    auto* other = static_cast<TGenItem*>(items->Add());
    TRZBasicPinBinding* b = nullptr;
    ASSERT_TRUE(AddBinding(item, "Gain", "", "", Registration("Level"), b));
    ASSERT_TRUE(Out->Connect(b->GetPin()));
    Out->SetValue(2);
    EXPECT_EQ(item->FGain, 2);
    const int32_t pins = RZGetPinCount();
    c.Free(item);
    EXPECT_EQ(Manager->GetBindingCount(), 1);
    EXPECT_EQ(Manager->GetBinding(0), level);
    EXPECT_EQ(RZGetPinCount(), pins - 1);
    EXPECT_FALSE(Out->IsConnected());
    Out->SetValue(3); // reaches nobody
    if (items->Count() > 0) {
      EXPECT_EQ(other->FGain, 1);
      items->Clear();
    }
  }
}

// A component that refers to another: the inspector offers the other's
// properties below the reference ("Peer.Level").
class TRefGen : public TGen {
  KV_CLASS(TRefGen, TGen)
public:
  using TGen::TGen;
  TGen* FPeer = nullptr;
};
KV_CLASS_IMPL(TRefGen)
KV_PUBLISHED(TRefGen) { Published.Property("Peer", &TRefGen::FPeer); }

// A binding through a reference sets the referred component's property; when
// that component goes, the binding goes with its pin and wires, the binding
// component's own bindings kept. It used to stay, and the next value set the
// property of the freed component.
TEST_F(BindingTest, ABindingThroughAReferenceGoesWithTheReferredComponent) {
  TRefGen* holder = TRefGen::Create(Root);
  holder->FPeer = Gen;
  TRZBasicPinBinding* own = nullptr;
  ASSERT_TRUE(AddBinding(holder, "Level", "", "", Registration("Level"), own));
  TRZBasicPinBinding* through = nullptr;
  ASSERT_TRUE(AddBinding(holder, "Peer.Level", "", "", Registration("Level"), through));
  EXPECT_EQ(through->GetPin()->GetOwner(), holder);
  ASSERT_TRUE(Out->Connect(through->GetPin()));
  Out->SetValue(2);
  EXPECT_EQ(Gen->GetLevel(), 2);
  const int32_t pins = RZGetPinCount();
  Gen->Free();
  Gen = nullptr;
  holder->FPeer = nullptr;
  EXPECT_EQ(Manager->GetBindingCount(), 1);
  EXPECT_EQ(Manager->GetBinding(0), own);
  EXPECT_EQ(RZGetPinCount(), pins - 1);
  EXPECT_FALSE(Out->IsConnected());
  Out->SetValue(3); // reaches nobody
}

// A binding through a reference follows it: re-pointed, the reference feeds
// the new peer (as the stored path names it, so a save and a reopen bind
// the same), the old peer going does not take the binding along, the new
// one does. It used to keep feeding the peer found when bound, and went when
// that one went, its pin and wires with it, so the next save lost it.
TEST_F(BindingTest, ABindingThroughAReferenceFollowsItWhenRePointed) {
  struct TCase {
    const char* How;
    std::function<void()> Use; // what reaches the binding between re-pointing and the old peer going
    double PeerLevel;
  };
  for (const TCase& c : std::vector<TCase>{{"a value sent here", [&] { Out->SetValue(3); }, 3},
                                           {"a value sent from another thread",
                                            [&] { std::thread([&] { Out->SetValue(3); }).join(); }, 3},
                                           {"nothing", [] {}, 0}}) {
    SCOPED_TRACE(c.How);
    TGen* old = TGen::Create(Root);
    TGen* peer = TGen::Create(Root);
    TRefGen* holder = TRefGen::Create(Root);
    holder->FPeer = old;
    TRZBasicPinBinding* through = nullptr;
    ASSERT_TRUE(AddBinding(holder, "Peer.Level", "", "", Registration("Level"), through));
    ASSERT_TRUE(Out->Connect(through->GetPin()));
    Out->SetValue(2);
    EXPECT_EQ(old->GetLevel(), 2);
    holder->FPeer = peer;
    c.Use();
    EXPECT_EQ(peer->GetLevel(), c.PeerLevel);
    EXPECT_EQ(old->GetLevel(), 2) << "the old peer is fed no more";
    old->Free();
    ASSERT_EQ(Manager->GetObjectBindings(holder), std::vector<TRZBasicPinBinding*>{through})
        << "the old peer took the binding along";
    EXPECT_EQ(through->GetTarget(), peer);
    EXPECT_TRUE(Out->IsConnected());
    Out->SetValue(4);
    EXPECT_EQ(peer->GetLevel(), 4);
    EXPECT_EQ(Manager->GetBindingItems()->Count(), 1);
    const int32_t pins = RZGetPinCount();
    peer->Free();
    holder->FPeer = nullptr;
    EXPECT_EQ(Manager->GetBindingCount(), 0) << "the new peer takes it along";
    EXPECT_EQ(RZGetPinCount(), pins - 1);
    EXPECT_FALSE(Out->IsConnected());
    Out->SetValue(5); // reaches nobody
    holder->Free();
    EXPECT_EQ(Manager->GetBindingItems()->Count(), 0);
  }
}

// A component deleted after its bindings went (with the component one set a
// property of through a reference) takes their stored items along too: a
// component made later under its name is not bound when the items are
// restored (as a diagram read does). The items stayed, and the new component
// was bound, a binding the user never made.
TEST_F(BindingTest, AComponentDeletedAfterItsBindingsWentTakesTheirStoredItems) {
  TRefGen* holder = TRefGen::Create(Root);
  holder->SetName("Holder");
  holder->FPeer = Gen;
  TRZBasicPinBinding* through = nullptr;
  ASSERT_TRUE(AddBinding(holder, "Peer.Level", "", "", Registration("Level"), through));
  ASSERT_EQ(Manager->GetBindingItems()->Count(), 1);
  Gen->Free();
  Gen = nullptr;
  holder->FPeer = nullptr;
  EXPECT_EQ(Manager->GetBindingCount(), 0);
  EXPECT_EQ(Manager->GetBindingItems()->Count(), 1) << "the holder stays: so does what it stores";
  holder->Free();
  EXPECT_EQ(Manager->GetBindingItems()->Count(), 0);
  TGen* peer = TGen::Create(Root);
  TRefGen* again = TRefGen::Create(Root);
  again->SetName("Holder");
  again->FPeer = peer;
  Manager->RestoreBindings();
  EXPECT_FALSE(IsConnectedByBinding(again, "Peer.Level"));
  EXPECT_EQ(Manager->GetBindingCount(), 0);
}

// A component that refers to an item of a collection (another's channel, say):
// the inspector offers the item's properties below the reference ("Item.Gain").
class TItemRefGen : public TGen {
  KV_CLASS(TItemRefGen, TGen)
public:
  using TGen::TGen;
  TGenItem* FItem = nullptr;
};
KV_CLASS_IMPL(TItemRefGen)
KV_PUBLISHED(TItemRefGen) { Published.Property("Item", &TItemRefGen::FItem); }

// A binding whose path leads to a persistent goes when that persistent is
// freed while the binding's component stays, its pin and wires with it, the
// component's own bindings kept. It used to stay, and the next value set the
// property of the freed item.
TEST_F(BindingTest, ABindingThroughAReferenceToAFreedPersistentGoesWithIt) {
  std::unique_ptr<TOwnedCollection, void (*)(TOwnedCollection*)> items(
      TOwnedCollection::Create(Gen, ClassOf<TGenItem>()), [](TOwnedCollection* c) { c->Free(); });
  TItemRefGen* holder = TItemRefGen::Create(Root);
  TRZBasicPinBinding* own = nullptr;
  ASSERT_TRUE(AddBinding(holder, "Level", "", "", Registration("Level"), own));
  for (const bool viaCollection : {true, false}) {
    SCOPED_TRACE(viaCollection ? "deleted from its collection" : "freed");
    auto* item = static_cast<TGenItem*>(items->Add());
    holder->FItem = item;
    TRZBasicPinBinding* through = nullptr;
    ASSERT_TRUE(AddBinding(holder, "Item.Gain", "", "", Registration("Level"), through));
    EXPECT_EQ(through->GetTarget(), item);
    ASSERT_TRUE(Out->Connect(through->GetPin()));
    Out->SetValue(2);
    EXPECT_EQ(item->FGain, 2);
    const int32_t pins = RZGetPinCount();
    if (viaCollection) items->Delete(item->Index());
    else item->Free();
    holder->FItem = nullptr;
    EXPECT_EQ(Manager->GetBindingCount(), 1);
    EXPECT_EQ(Manager->GetBinding(0), own);
    EXPECT_EQ(RZGetPinCount(), pins - 1);
    EXPECT_FALSE(Out->IsConnected());
    Out->SetValue(3); // reaches nobody
  }
}

// A binding through a reference to a collection item follows it as well:
// re-pointed to another item, the old item deleted leaves the binding bound
// to the new one (which takes it along when it goes). The old item took it.
TEST_F(BindingTest, ABindingThroughAReferenceToAnItemFollowsItWhenRePointed) {
  std::unique_ptr<TOwnedCollection, void (*)(TOwnedCollection*)> items(
      TOwnedCollection::Create(Gen, ClassOf<TGenItem>()), [](TOwnedCollection* c) { c->Free(); });
  auto* old = static_cast<TGenItem*>(items->Add());
  auto* item = static_cast<TGenItem*>(items->Add());
  TItemRefGen* holder = TItemRefGen::Create(Root);
  holder->FItem = old;
  TRZBasicPinBinding* through = nullptr;
  ASSERT_TRUE(AddBinding(holder, "Item.Gain", "", "", Registration("Level"), through));
  ASSERT_TRUE(Out->Connect(through->GetPin()));
  holder->FItem = item;
  items->Delete(old->Index());
  ASSERT_EQ(Manager->GetBindingCount(), 1) << "the old item took the binding along";
  EXPECT_EQ(through->GetTarget(), item);
  Out->SetValue(2);
  EXPECT_EQ(item->FGain, 2);
  items->Delete(item->Index());
  holder->FItem = nullptr;
  EXPECT_EQ(Manager->GetBindingCount(), 0);
  EXPECT_FALSE(Out->IsConnected());
}

// A property group its component replaces (the old one freed).
class TGenGroup : public TPersistent {
  KV_CLASS(TGenGroup, TPersistent)
public:
  double FGain = 0;
};
KV_CLASS_IMPL(TGenGroup)
KV_PUBLISHED(TGenGroup) { Published.Property("Gain", &TGenGroup::FGain); }

class TGroupGen : public TGen {
  KV_CLASS(TGroupGen, TGen)
public:
  using TGen::TGen;
  ~TGroupGen() override { delete FGroup; }
  TGenGroup* GetGroup() const { return FGroup; }
  void Replace() {
    TGenGroup* old = FGroup;
    FGroup = new TGenGroup;
    delete old;
  }

private:
  TGenGroup* FGroup = new TGenGroup;
};
KV_CLASS_IMPL(TGroupGen)
KV_PUBLISHED(TGroupGen) { Published.Property("Group", &TGroupGen::GetGroup); }

// A binding of a property in a group ("Group.Gain") follows the group its
// component replaced: the binding stays, with its pin and wires, and sets the
// new group. It went with the old group.
TEST_F(BindingTest, ABindingInAPropertyGroupFollowsTheGroupItsComponentReplaced) {
  TGroupGen* holder = TGroupGen::Create(Root);
  TRZBasicPinBinding* b = nullptr;
  ASSERT_TRUE(AddBinding(holder, "Group.Gain", "", "", Registration("Level"), b));
  ASSERT_TRUE(Out->Connect(b->GetPin()));
  holder->Replace();
  ASSERT_EQ(Manager->GetBindingCount(), 1) << "the old group took the binding along";
  EXPECT_EQ(b->GetTarget(), holder->GetGroup());
  Out->SetValue(2);
  EXPECT_EQ(holder->GetGroup()->FGain, 2);
  holder->Replace();
  Out->SetValue(3);
  EXPECT_EQ(holder->GetGroup()->FGain, 3);
  holder->Free();
  EXPECT_EQ(Manager->GetBindingCount(), 0);
}

TEST(BindingDefaults, PublishedDefaultsMatchTheFields) { EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{}); }

} // namespace bindingtest
} // namespace Korvane
