/*
 * Exercises the runtime's object model: GUIDs, interface queries, reference counting, class
 * metadata, keep-alive scopes, exceptions, closures, events, sets and arithmetic. Several fixture
 * classes report steps of their life through Log, and a LogScope inside a test collects them, so
 * the order of construction and teardown can be compared as a list of strings. Interface tests
 * hold objects through Ref, where the last release destroys the object, while tests of plain
 * objects end them with Free. The log pointer is a global without a lock, so one LogScope may be
 * active at a time and logging has to stay on one thread at a time.
 */
#include <gtest/gtest.h>

#include "System.h"
#include "System.KeepAlive.h"

#include <thread>

using namespace Korvane;

namespace {

struct IModelAnimal : IInterface {
  KV_GUID(IModelAnimal, "{1B0E6C0A-2F4D-4E57-9C3B-7A1D5E2F0A11}")
  virtual String Sound() = 0;
};
// Derives from IModelAnimal but a class must list it itself to answer it.
struct IDog : IModelAnimal {
  KV_GUID(IDog, "{1B0E6C0A-2F4D-4E57-9C3B-7A1D5E2F0A12}")
  virtual int32_t Legs() = 0;
};
struct IModelPet : IInterface {
  KV_GUID(IModelPet, "{1B0E6C0A-2F4D-4E57-9C3B-7A1D5E2F0A13}")
  virtual String Name() = 0;
};
// No GUID: can be held, never queried.
struct IPlain : IInterface {
  virtual int32_t Value() = 0;
};
// The GUID stands in the template body, so it does not depend on T and cannot by itself tell
// IBox<int> from IBox<String>.
template <class T> struct IBox : IInterface {
  KV_GUID(IBox, "{1B0E6C0A-2F4D-4E57-9C3B-7A1D5E2F0A14}")
  virtual T Get() = 0;
};

// Null outside a LogScope, which turns Log into a no-op. The vector belongs to the LogScope.
std::vector<String>* gObjectLog = nullptr;
void Log(const String& s) {
  if (gObjectLog) gObjectLog->push_back(s);
}

// A complete life logs ctor, after, before, dtor. IModelAnimal is left out of the macro's list on
// purpose for the query tests, although Sound implements it.
class TModelDog : public TInterfacedObject, public IDog, public IModelPet {
  KV_CLASS_INLINE(TModelDog, TInterfacedObject, IDog, IModelPet)
public:
  TModelDog() { Log("ctor"); }
  ~TModelDog() override { Log("dtor"); }
  void AfterConstruction() override { Log("after"); }
  // The entry is written before the inherited step runs, so it is recorded even if that step
  // throws.
  void BeforeDestruction() override {
    Log("before");
    inherited::BeforeDestruction();
  }
  String Sound() override { return "woof"; }
  int32_t Legs() override { return 4; }
  String Name() override { return "Rex"; }
};

// Lists IModelAnimal explicitly beside IDog, so both are answered.
class TPuppy : public TModelDog, public IPlain {
  // IPlain is the sole interface listed here and has no GUID, so this class adds nothing that a
  // query can find. IDog and IModelPet are answered through the list of TModelDog.
  KV_CLASS_INLINE(TPuppy, TModelDog, IPlain)
public:
  int32_t Value() override { return 7; }
};

// In C++ it derives from IDog alone. Naming IModelAnimal in the macro is what makes a query for
// the parent interface succeed.
class TWolf : public TInterfacedObject, public IDog {
  KV_CLASS_INLINE(TWolf, TInterfacedObject, IDog, IModelAnimal)
public:
  String Sound() override { return "howl"; }
  int32_t Legs() override { return 4; }
};

template <class T> class TBox : public TInterfacedObject, public IBox<T> {
  KV_CLASS_INLINE(TBox, TInterfacedObject, IBox<T>)
public:
  explicit TBox(T v) : FValue(v) {}
  T Get() override { return FValue; }

private:
  T FValue;
};

// Hands itself out as an interface from its constructor.
class TSelfRegistering : public TInterfacedObject, public IModelPet {
  KV_CLASS_INLINE(TSelfRegistering, TInterfacedObject, IModelPet)
public:
  // The locals are released in reverse order, temporary first and then me, both before the
  // constructor has returned. The copy in ARegistry is the reference that stays.
  explicit TSelfRegistering(std::vector<Ref<IModelPet>>& ARegistry) {
    Ref<IModelPet> me(this);
    ARegistry.push_back(me);
    Ref<IModelPet> temporary(this); // taken and dropped during construction
  }
  ~TSelfRegistering() override { Log("self dtor"); }
  String Name() override { return "self"; }
};

// A component-like family with a virtual constructor (owner).
class TThing : public TObject {
  KV_CLASS_INLINE(TThing, TObject)
public:
  using KV_Constructors = TConstructors<TArgs<>, TArgs<TThing*>>;
  // Both signatures appear in KV_Constructors, the set from which CreateInstance can pick by
  // argument types at run time.
  TThing() = default;
  explicit TThing(TThing* AOwner) : Owner(AOwner) {}
  virtual String Kind() const { return "thing"; }
  // A plain back pointer: nothing here frees the owner or the owned object through it.
  TThing* Owner = nullptr;
};
class TGadget : public TThing {
  KV_CLASS_INLINE(TGadget, TThing)
public:
  using TThing::TThing;
  String Kind() const override { return "gadget"; }
};
// Kind is made pure again, so the class has metadata and constructors but no instance can exist.
class TAbstractThing : public TThing {
  KV_CLASS_INLINE(TAbstractThing, TThing)
public:
  using TThing::TThing;
  String Kind() const override = 0;
};

// The throw comes after the constructor has finished, when C++ no longer destroys the object by
// itself. The destructor's entry shows whether Create did so.
class TFragile : public TInterfacedObject {
  KV_CLASS_INLINE(TFragile, TInterfacedObject)
public:
  ~TFragile() override { Log("fragile dtor"); }
  void AfterConstruction() override { throw EInvalidOperation("no"); }
};

// Logs the steps of its end.
class TLoggedEnd : public TObject {
  KV_CLASS_INLINE(TLoggedEnd, TObject)
public:
  void BeforeDestruction() override { Log("before destruction"); }
  ~TLoggedEnd() override { Log("dtor"); }
  // Read after Free to show that the memory is still there while a keep-alive holds it.
  int Value = 7;
};

// Declare it before the objects whose end should be logged, so that it outlives them. The
// destructor resets the pointer to null instead of to an earlier scope, so these scopes must not
// be nested.
struct LogScope {
  std::vector<String> Entries;
  LogScope() { gObjectLog = &Entries; }
  ~LogScope() { gObjectLog = nullptr; }
};

} // namespace

TEST(GUID, ParsesFormatsComparesAndHashes) {
  constexpr TGUID g{"{CAFEC3AE-090E-4135-849E-B39A213C7231}"};
  // Parsing works at compile time. The last two groups go byte by byte into D4, from 0x84 in D4[0]
  // to 0x31 in D4[7].
  static_assert(g.D1 == 0xCAFEC3AE && g.D2 == 0x090E && g.D3 == 0x4135 && g.D4[0] == 0x84 && g.D4[7] == 0x31);
  EXPECT_EQ(GUIDToString(g), "{CAFEC3AE-090E-4135-849E-B39A213C7231}");
  EXPECT_EQ(StringToGUID("{cafec3ae-090e-4135-849e-b39a213c7231}"), g);
  EXPECT_EQ(std::hash<TGUID>()(g), std::hash<TGUID>()(StringToGUID(g.ToString())));
  EXPECT_TRUE(TGUID().IsEmpty());
  // Among the rejected forms are a last group one digit short, missing braces, a character that is
  // not hexadecimal and a plus where the first dash belongs.
  for (const char* bad : {"", "{CAFEC3AE-090E-4135-849E-B39A213C723}", "CAFEC3AE-090E-4135-849E-B39A213C7231",
                          "{CAFEC3AE-090E-4135-849E-B39A213C723X}", "{CAFEC3AE+090E-4135-849E-B39A213C7231}"})
    EXPECT_THROW(StringToGUID(bad), EConvertError) << bad;
  TGUID a = CreateGUID(), b = CreateGUID();
  EXPECT_NE(a, b);
  // The top four bits of D3 hold the GUID version, and 4 marks a randomly generated one.
  EXPECT_EQ(a.D3 >> 12, 4);
}

TEST(Interfaces, QueryAnswersExactlyTheListedInterfaces) {
  Ref<IDog> dog = TModelDog::Create();
  EXPECT_EQ(dog->Legs(), 4);
  EXPECT_TRUE(Supports<IModelPet>(dog));
  EXPECT_TRUE(Supports<IInterface>(dog));
  // IModelAnimal is IDog's parent but TModelDog does not list it.
  EXPECT_FALSE(Supports<IModelAnimal>(dog));
  // The same miss shows up in two ways: Query returns an empty reference, As throws.
  EXPECT_FALSE(dog.Query<IModelAnimal>());
  EXPECT_THROW(dog.As<IModelAnimal>(), EIntfCastError);

  Ref<IDog> wolf = TWolf::Create();
  Ref<IModelAnimal> animal;
  // On success the second argument receives the queried interface. ASSERT is needed because the
  // next line dereferences it.
  ASSERT_TRUE(Supports(wolf, animal));
  EXPECT_EQ(animal->Sound(), "howl");
  EXPECT_FALSE(Supports<IModelPet>(wolf));

  // Ancestors' lists are searched too; an interface without GUID is not in the table.
  Ref<IPlain> puppy = TPuppy::Create();
  EXPECT_EQ(puppy->Value(), 7);
  EXPECT_TRUE(Supports<IDog>(puppy));
  EXPECT_TRUE(Supports<IModelPet>(puppy));
  // Interfaces() reports the class's own entries without those of its ancestors, hence zero
  // despite the two answers above.
  EXPECT_EQ(TPuppy::ClassInfo()->Interfaces().size(), 0u);
}

TEST(Interfaces, GenericInterfaceHasOneGUIDForEveryInstantiation) {
  static_assert(IBox<int>::IID == IBox<String>::IID);
  Ref<IBox<int>> box = TBox<int>::Create(42);
  Ref<IBox<int>> again;
  ASSERT_TRUE(Supports(box, again));
  EXPECT_EQ(again->Get(), 42);
  EXPECT_EQ(TBox<int>::ClassInfo()->ClassName(), "TBox<int>");
  // Unlike the GUID, the class metadata is separate for each instantiation.
  EXPECT_NE(TBox<int>::ClassInfo(), TBox<double>::ClassInfo());
}

TEST(Interfaces, ReferenceCountingAndLastReleaseFrees) {
  LogScope log;
  {
    Ref<IDog> dog = TModelDog::Create();
    auto* obj = static_cast<TModelDog*>(InterfaceToObject(dog.Get()));
    ASSERT_NE(obj, nullptr);
    // obj is a raw pointer and adds no count, so the 1 is the reference held by dog.
    EXPECT_EQ(obj->RefCount(), 1);
    Ref<IModelPet> pet = dog.As<IModelPet>();
    EXPECT_EQ(obj->RefCount(), 2);
    EXPECT_TRUE(SameInstance(dog.Get(), pet.Get()));
    // pet keeps the object alive here, so the log must still end with "after".
    dog = nullptr;
    EXPECT_EQ(pet->Name(), "Rex");
    EXPECT_EQ(log.Entries.back(), "after");
  }
  EXPECT_EQ(log.Entries, (std::vector<String>{"ctor", "after", "before", "dtor"}));
}

// An object that reaches IInterface along several paths is asked for it;
// the answer's reference is the one the smart pointer holds, never one more.
TEST(Interfaces, AnObjectReachingIInterfaceSeveralWaysIsCountedOnce) {
  // IDog and IModelPet each bring their own IInterface base, so the implicit upcast is ambiguous
  // and does not compile.
  static_assert(!std::is_convertible_v<TModelDog*, IInterface*>);
  LogScope log;
  {
    Ref<IDog> dog = TModelDog::Create();
    auto* obj = static_cast<TModelDog*>(InterfaceToObject(dog.Get()));
    {
      Ref<IInterface> fromObject(obj);
      EXPECT_EQ(obj->RefCount(), 2);
      Ref<TModelDog> asClass(obj);
      Ref<IInterface> fromRef(asClass);
      // dog, fromObject, asClass and fromRef make four. A Ref to the class counts just like a Ref
      // to an interface.
      EXPECT_EQ(obj->RefCount(), 4);
      EXPECT_TRUE(SameInstance(fromObject.Get(), dog.Get()));
    }
    EXPECT_EQ(obj->RefCount(), 1);
  }
  EXPECT_EQ(log.Entries, (std::vector<String>{"ctor", "after", "before", "dtor"}));
}

TEST(Interfaces, ConstructionTimeSelfReferenceSurvives) {
  LogScope log;
  std::vector<Ref<IModelPet>> registry;
  TSelfRegistering* obj = TSelfRegistering::Create(registry);
  ASSERT_EQ(registry.size(), 1u);
  // The two locals of the constructor have released theirs, which leaves the registry's reference.
  // obj itself is uncounted.
  EXPECT_EQ(obj->RefCount(), 1);
  EXPECT_EQ(registry[0]->Name(), "self");
  EXPECT_TRUE(log.Entries.empty());
  // Drops the last reference and deletes the object, so obj dangles from here on.
  registry.clear();
  EXPECT_EQ(log.Entries, (std::vector<String>{"self dtor"}));
}

TEST(Interfaces, FreeWhileReferencedIsRefused) {
  Ref<IModelPet> pet = TModelDog::Create();
  auto* obj = static_cast<TModelDog*>(InterfaceToObject(pet.Get()));
  // pet still holds a reference, and a successful Free would leave it dangling.
  EXPECT_THROW(obj->Free(), EInvalidPointer);
}

TEST(Interfaces, CountsAcrossThreads) {
  Ref<IModelPet> pet = TModelDog::Create();
  std::vector<std::thread> threads;
  // Each thread captures its own copy of pet and then copies and releases it 10000 times, 40000
  // pairs in all. A count that lost updates would end at something other than 1 or delete the
  // object early.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([pet] {
      for (int i = 0; i < 10000; ++i) {
        Ref<IModelPet> copy = pet;
        (void)copy;
      }
    });
  // The count may be read only after the joins, when the captured copies are gone too.
  for (auto& t : threads) t.join();
  EXPECT_EQ(static_cast<TModelDog*>(InterfaceToObject(pet.Get()))->RefCount(), 1);
}

TEST(ClassInfo, NamesParentsAndInheritance) {
  TClass gadget = TGadget::ClassInfo();
  EXPECT_EQ(gadget->ClassName(), "TGadget");
  EXPECT_EQ(gadget->ClassParent(), TThing::ClassInfo());
  EXPECT_EQ(TObject::ClassInfo()->ClassParent(), nullptr);
  EXPECT_TRUE(gadget->InheritsFrom(TObject::ClassInfo()));
  EXPECT_FALSE(TThing::ClassInfo()->InheritsFrom(gadget));
  EXPECT_EQ(gadget->InheritanceDistance(gadget), 0);
  // TGadget to TThing to TObject is two steps. An unrelated class gives -1, as the next check
  // shows.
  EXPECT_EQ(gadget->InheritanceDistance(TObject::ClassInfo()), 2);
  EXPECT_EQ(gadget->InheritanceDistance(TModelDog::ClassInfo()), -1);
  EXPECT_EQ(TModelDog::ClassInfo()->ClassParent(), TInterfacedObject::ClassInfo());
  EXPECT_EQ(gadget->Module(), TThing::ClassInfo()->Module());
  EXPECT_NE(TInterfacedObject::ClassInfo()->Module(), 0u);
}

TEST(ClassInfo, VirtualConstructorsCreateTheReferencedClass) {
  TThing owner;
  TClass cls = TGadget::ClassInfo();
  // The template argument picks the constructor signature, while cls decides at run time which
  // class is built.
  TObject* made = cls->CreateInstance<TThing*>(&owner);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ClassType(), cls);
  EXPECT_EQ(static_cast<TThing*>(made)->Kind(), "gadget");
  EXPECT_EQ(static_cast<TThing*>(made)->Owner, &owner);
  // The owner merely gets recorded, so the caller has to free what CreateInstance returned.
  made->Free();

  TObject* plain = TThing::ClassInfo()->CreateInstance();
  EXPECT_EQ(plain->ClassName(), "TThing");
  plain->Free();

  EXPECT_FALSE(TAbstractThing::ClassInfo()->CanCreate<TThing*>());
  EXPECT_THROW(TAbstractThing::ClassInfo()->CreateInstance<TThing*>(&owner), EAbstractError);
  // TModelDog has no (owner) constructor.
  EXPECT_THROW(TModelDog::ClassInfo()->CreateInstance<TThing*>(&owner), EAbstractError);
}

TEST(ClassInfo, FailingAfterConstructionFreesTheObject) {
  LogScope log;
  EXPECT_THROW(TFragile::Create(), EInvalidOperation);
  // A single entry proves that the object was destroyed exactly once before the exception reached
  // the caller.
  EXPECT_EQ(log.Entries, (std::vector<String>{"fragile dtor"}));
}

// A free inside a keep-alive of the object on the same thread tears it down
// at once and deletes it when the outermost keep-alive ends (its memory read
// meanwhile, ASan); a free elsewhere or of another object is not deferred.
TEST(KeepAlive, AFreeInsideTheScopeTearsDownAtOnceAndDeletesAtTheOutermostEnd) {
  LogScope log;
  auto* obj = Construct<TLoggedEnd>();
  {
    const TKeepAlive outer(obj);
    {
      const TKeepAlive inner(obj);
      auto* other = Construct<TLoggedEnd>();
      const TKeepAlive unrelated(other);
      // Runs BeforeDestruction now. The destructor waits for outer, the first keep-alive made and
      // the last to end.
      obj->Free();
      EXPECT_TRUE(inner.Freed());
      EXPECT_TRUE(outer.Freed());
      EXPECT_FALSE(unrelated.Freed());
      EXPECT_EQ(log.Entries, std::vector<String>{"before destruction"});
      EXPECT_EQ(obj->Value, 7) << "still readable";
      std::thread([other] { other->Free(); }).join(); // another thread's free is not deferred
      EXPECT_EQ(log.Entries, (std::vector<String>{"before destruction", "before destruction", "dtor"}));
    }
    // Two "before destruction" entries and the "dtor" of other make three; obj's own "dtor" is
    // still due.
    EXPECT_EQ(log.Entries.size(), 3u) << "the inner scope leaves it to the outer";
  }
  EXPECT_EQ(log.Entries.back(), "dtor");
  EXPECT_EQ(log.Entries.size(), 4u);
  // Not freed inside the scope: nothing happens at its end.
  auto* kept = Construct<TLoggedEnd>();
  {
    const TKeepAlive alive(kept);
    EXPECT_FALSE(alive.Freed());
  }
  EXPECT_EQ(log.Entries.size(), 4u);
  kept->Free();
  // Freeing kept without a keep-alive adds both steps at once: 4 + 2 = 6.
  EXPECT_EQ(log.Entries.size(), 6u);
}

TEST(Exceptions, AssertionCarriesUnitAndLine) {
  try {
    // This form takes no text, so the message is the default one. FAIL() reports the case where
    // nothing was thrown.
    Assert(false, "Korvane.Containers.Utils", 173);
    FAIL();
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), "Assertion failure");
    EXPECT_EQ(e.UnitName(), "Korvane.Containers.Utils");
    EXPECT_EQ(e.Line(), 173);
    // what() adds unit and line to the text, whereas Message() stays bare.
    EXPECT_STREQ(e.what(), "Assertion failure (Korvane.Containers.Utils, line 173)");
  }
  try {
    Assert(false, "Unkonwn filter type", "WYFilterTypes", 12);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unkonwn filter type");
  }
  EXPECT_NO_THROW(Assert(true, "X", 1));
}

TEST(Closures, ComparedByIdentity) {
  int calls = 0;
  auto body = [&calls](int32_t x) { calls += x; };
  TProc<int32_t> a = body;
  TProc<int32_t> b = a;
  // Wrapping the same lambda a second time creates a new identity, while b, copied from a, shares
  // that of a.
  TProc<int32_t> c = body;
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  a(2);
  b(3);
  EXPECT_EQ(calls, 5);
  TFunc<int32_t, String> toText = [](int32_t i) { return std::to_string(i); };
  EXPECT_EQ(toText(12), "12");
  TFunc<int32_t> count = [] { return 3; };
  EXPECT_EQ(count(), 3);
  TProc<> empty;
  EXPECT_FALSE(empty);
  // An empty closure has to raise a catchable exception instead of crashing the process.
  EXPECT_THROW(empty(), EAccessViolation);
}

TEST(Events, EqualByTargetAndMember) {
  struct TListener : TObject {
    void OnA(TObject*) { ++A; }
    void OnB(TObject*) { ++B; }
    int A = 0, B = 0;
  };
  TListener x, y;
  // Equality needs both parts to match: xa and xb differ in the method, xa and ya in the target.
  TNotifyEvent xa(&x, &TListener::OnA), xa2(&x, &TListener::OnA), xb(&x, &TListener::OnB), ya(&y, &TListener::OnA);
  EXPECT_EQ(xa, xa2);
  EXPECT_NE(xa, xb);
  EXPECT_NE(xa, ya);
  xa(nullptr);
  ya(nullptr);
  EXPECT_EQ(x.A, 1);
  EXPECT_EQ(y.A, 1);
  EXPECT_EQ(xa.Data(), &x);
  EXPECT_EQ(TNotifyEvent(), nullptr);
}

TEST(Sets, MembersAreBits) {
  enum TColor : uint8_t { clRed, clGreen, clBlue, clAlpha };
  using TColors = TSet<TColor, 4>;
  TColors s{clRed, clBlue};
  EXPECT_TRUE(s.Contains(clBlue));
  EXPECT_FALSE(s.Contains(clGreen));
  // Bit n stands for ordinal n, so clRed (0) and clBlue (2) give binary 101.
  EXPECT_EQ(s.ToInt(), 0b101u);
  EXPECT_EQ(TColors::FromInt(0b1111u), (TColors{clRed, clGreen, clBlue, clAlpha}));
  // Bits beyond the four members are dropped: 0xFF is cut to 0xF, which counts 4.
  EXPECT_EQ(TColors::FromInt(0xFFu).Count(), 4u);
  // The operators are union (+), difference (-), intersection (*) and subset (<=).
  EXPECT_EQ((s + TColors{clGreen}).ToInt(), 0b111u);
  EXPECT_EQ((s - TColors{clRed}).ToInt(), 0b100u);
  EXPECT_EQ((s * TColors{clRed, clGreen}).ToInt(), 0b001u);
  EXPECT_TRUE(TColors{clRed} <= s);
  EXPECT_FALSE(TColors{clGreen} <= s);
  EXPECT_TRUE(TColors().IsEmpty());
  enum TBig : uint16_t { b0 = 0, b100 = 100, b200 = 200 };
  // Ordinals 100 and 200 lie past the 64 bits of one integer, so this covers sets with wider
  // storage.
  TSet<TBig, 256> big{b100, b200};
  EXPECT_TRUE(big.Contains(b200));
  EXPECT_EQ(big.Count(), 2u);
}

TEST(Arithmetic, DivisionFailuresRaiseInsteadOfSignals) {
  // Division truncates toward zero and the remainder takes the dividend's sign: -3 * 2 + -1 = -7.
  EXPECT_EQ(Div(-7, 2), -3);
  EXPECT_EQ(Mod(-7, 2), -1);
  EXPECT_THROW(Div(1, 0), EDivByZero);
  EXPECT_THROW(Mod(int64_t{1}, int64_t{0}), EDivByZero);
  // The quotient 2147483648 does not fit in int32_t. The remainder is 0, so Mod has to return it,
  // although the built-in % is undefined for this pair.
  EXPECT_THROW(Div(std::numeric_limits<int32_t>::min(), -1), EIntOverflow);
  EXPECT_EQ(Mod(std::numeric_limits<int32_t>::min(), -1), 0);
  struct Case { double In; int64_t Out; };
  // Ties go to the even neighbour: 1.5 and 2.5 both give 2, and -3.5 gives -4.
  for (Case c : {Case{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {-3.5, -4}, {2.6, 3}, {-0.4, 0}})
    EXPECT_EQ(Round(c.In), c.Out) << c.In;
  EXPECT_EQ(Trunc(-2.7), -2);
  EXPECT_THROW(Round(std::nan("")), EInvalidOp);
}
