/*
 * Tests the small building blocks used beside the containers: tuples, shared cells, owning and
 * weak object holders, argument capture, set conversion and multicast events. Helper classes make
 * lifetimes visible by counting destructor runs and play the part of an event's owner. In the
 * event tests, Add returns the handle that ends a subscription, and Create makes a second
 * TMultiProc that works on the same list as the first.
 */
#include <gtest/gtest.h>

#include "Korvane.Containers.Dictionary.h"
#include "Korvane.Elements.h"
#include "System.Generics.Defaults.h"

using namespace Korvane;

namespace {

class TTracked : public TObject {
  KV_CLASS_INLINE(TTracked, TObject)
public:
  // The counter belongs to the test and must outlive the object, because the destructor writes to
  // it.
  explicit TTracked(int32_t* ADestroyed) : FDestroyed(ADestroyed) {}
  ~TTracked() override { ++*FDestroyed; }

private:
  int32_t* FDestroyed;
};

class TSelfNamed : public TInstanceInterface<TSelfNamed*> {
  KV_CLASS_INLINE(TSelfNamed, TInstanceInterface<TSelfNamed*>)
public:
  int32_t Value = 7;
};

// The values 0 to 3 are also the bit positions in the set's integer form.
enum TColour : uint8_t { clRed, clGreen, clBlue, clBlack };
using TColours = TSet<TColour, 4>;

// Members lie on both sides of bit 31, so a conversion to 32 bits keeps the first four and loses
// w40.
enum TWide : uint8_t { w0, w9 = 9, w20 = 20, w31 = 31, w40 = 40 };
using TWideSet = TSet<TWide, 64>;

} // namespace

TEST(Elements, TupleHandsOutItsItemsAndChains) {
  Ref<ITuple<int32_t, String>> tuple = MakeTuple<int32_t, String>(5, "five");
  EXPECT_EQ(tuple->GetItem1(), 5);
  EXPECT_EQ(tuple->GetItem2(), "five");
  int32_t first = 0;
  String second;
  // Both getters write into their argument and return the tuple itself, so the chain ends with the
  // same reference and not a copy.
  Ref<ITuple<int32_t, String>> same = tuple->Get1(first)->Get2(second);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(second, "five");
  EXPECT_EQ(same, tuple);
}

TEST(Elements, RecordTuplesAreValuesComparedFieldByField) {
  auto a = TRecTuple<int32_t, String>::Create(1, "a");
  auto b = TRecTuple<int32_t, String>::Create(1, "b");
  EXPECT_EQ(a.Item1, 1);
  EXPECT_EQ(a.Item2, "a");
  // Item1 is 1 in both, so the comparison falls through to Item2, where "a" comes before "b".
  EXPECT_LT(DefaultCompare(a, b), 0);
  EXPECT_EQ(DefaultHash(a), DefaultHash(TRecTuple<int32_t, String>::Create(1, "a")));
  auto c = TRecTuple<int32_t, String, double>::Create(1, "a", 2.5);
  EXPECT_EQ(c.Item3, 2.5);
  EXPECT_GT(DefaultCompare(c, TRecTuple<int32_t, String, double>::Create(1, "a", 2.0)), 0);
  EXPECT_TRUE(c == (TRecTuple<int32_t, String, double>{1, "a", 2.5}));

  // As a key: hashed and compared by its fields.
  Ref<IDictionary<TRecTuple<int32_t, String>, int32_t>> byTuple = MakeDictionary<TRecTuple<int32_t, String>, int32_t>();
  // The third key is a separate tuple with the fields of a, so it replaces the value 1 with 3 and
  // the count stays at 2.
  byTuple->Add(a, 1)->Add(b, 2)->Add(TRecTuple<int32_t, String>::Create(1, "a"), 3);
  EXPECT_EQ(byTuple->GetCount(), 2);
  EXPECT_EQ(byTuple->GetItem(a), 3);
}

TEST(Elements, ReferenceCellIsSharedByEveryHolder) {
  Ref<IReferenceInterface<String>> cell = TReferenceInterface<String>::Create("old");
  Ref<IReferenceInterface<String>> other = cell;
  // Copying the reference copied no value; both names lead to one cell.
  other->SetValue("new");
  EXPECT_EQ(cell->GetValue(), "new");
}

TEST(Elements, SmartPointerDestroysItsObjectWithTheLastReference) {
  int32_t destroyed = 0;
  TTracked* obj = TTracked::Create(&destroyed);
  Ref<ISmartPointer<TTracked*>> ptr = MakeSmartPointer(obj);
  Ref<ISmartPointer<TTracked*>> copy = ptr;
  EXPECT_EQ((*ptr)(), obj);
  EXPECT_EQ(ptr->GetValue(), obj);
  // The other reference still holds the object, so nothing is destroyed until copy is cleared too.
  ptr = nullptr;
  EXPECT_EQ(destroyed, 0);
  copy = nullptr;
  EXPECT_EQ(destroyed, 1);
}

TEST(Elements, InstanceInterfaceLeadsBackToTheObject) {
  Ref<IInstanceInterface<TSelfNamed*>> intf = TSelfNamed::Create();
  TSelfNamed* obj = intf->GetInstance();
  EXPECT_EQ(obj->Value, 7);
  EXPECT_EQ(static_cast<TObject*>(obj), InterfaceToObject(intf.Get()));
}

TEST(Elements, WeakHolderComparesWithTheHeldObject) {
  int32_t destroyed = 0;
  TTracked* a = TTracked::Create(&destroyed);
  TTracked* b = TTracked::Create(&destroyed);
  TWeakHolder<TTracked*> holder = a;
  TTracked* back = holder;
  EXPECT_EQ(back, a);
  EXPECT_TRUE(holder == a);
  EXPECT_TRUE(holder != b);
  EXPECT_TRUE(TWeakHolder<TTracked*>::Create(b) == b);
  // A list of holders finds an entry by its object.
  Ref<IArrayList<TWeakHolder<TTracked*>>> list = TArrayList<TWeakHolder<TTracked*>>::Create();
  list->Add(a)->Add(b);
  int32_t index = -1;
  EXPECT_TRUE(list->Query()->IndexOf(TWeakHolder<TTracked*>(b), index));
  EXPECT_EQ(index, 1);
  list = nullptr;
  holder = nullptr;
  EXPECT_EQ(destroyed, 0) << "holders own nothing";
  // The test has to free both objects itself. List and holder are dropped first, so no holder is
  // left with a pointer to a freed object.
  a->Free();
  b->Free();
}

TEST(Elements, CaptureBindsCopiesOfItsArguments) {
  std::vector<String> calls;
  String word = "one";
  // The current value of word is stored with the procedure, which turns a procedure with a
  // parameter into one without.
  TProc<> one = TDelegate::Capture(word, TProc<String>([&](String s) { calls.push_back(s); }));
  int32_t n = 2;
  TProc<> two = TDelegate::Capture(n, word, TProc<int32_t, String>([&](int32_t i, String s) {
                                     calls.push_back(std::to_string(i) + s);
                                   }));
  TProc<> three = TDelegate::Capture(1, 2.5, String("x"), TProc<int32_t, double, String>([&](int32_t i, double d, String s) {
                                       calls.push_back(std::to_string(i) + std::to_string(d) + s);
                                     }));
  // These changes come after the captures and must not show: the calls below still report "one"
  // and "2one".
  word = "changed";
  n = 9;
  one();
  one();
  two();
  three();
  // The last entry is "1", then 2.5 written by std::to_string as "2.500000", then "x".
  EXPECT_EQ(calls, (std::vector<String>{"one", "one", "2one", "12.500000x"}));
}

TEST(Elements, SetsConvertToIntegersAndBack) {
  TColours colours{clGreen, clBlack};
  // clGreen is bit 1 and clBlack is bit 3, so the result is 2 + 8 = 10.
  EXPECT_EQ(TDelegate::SetToInt(colours), 0b1010);
  EXPECT_EQ(TDelegate::IntToSet<TColours>(TDelegate::SetToInt(colours)), colours);
  // A four-member set occupies one byte: higher bytes of the Integer are ignored.
  EXPECT_EQ(TDelegate::IntToSet<TColours>(0x0105), (TColours{clRed, clBlue}));

  // Bits 0, 9 and 31 give 0x1 + 0x200 + 0x80000000, while w40 does not fit. The cast to unsigned
  // is there because bit 31 makes the signed result negative.
  TWideSet wide{w0, w9, w31, w40};
  EXPECT_EQ(static_cast<uint32_t>(TDelegate::SetToInt(wide)), 0x80000201u) << "only the low four bytes";
  TWideSet low{w0, w9, w20, w31};
  EXPECT_EQ(TDelegate::IntToSet<TWideSet>(TDelegate::SetToInt(low)), low);
}

namespace {

// An owner handing out its event the way owners do: Create on its field.
class TEventOwner {
public:
  // The returned object shares the list of the field, so a subscriber added through it is reached
  // by Fire.
  TMultiProc<int32_t> OnValue() { return TMultiProc<int32_t>::Create(FOnValue); }
  void Fire(int32_t AValue) const { FOnValue.Notify(AValue); }

private:
  TMultiProc<int32_t> FOnValue;
};

} // namespace

TEST(MultiProc, AnUnusedEventIsUnassignedAndCallsNothing) {
  TMultiProc<int32_t> event;
  EXPECT_FALSE(event.Assigned());
  event.Notify(1);
  EXPECT_EQ(event.Add(nullptr), nullptr);
  event.Remove([](int32_t) {});
  EXPECT_FALSE(event.Assigned()) << "a nil procedure and an unknown removal change nothing";
}

TEST(MultiProc, HandlesSubscribeAndUnsubscribeInOrder) {
  TMultiProc<int32_t> event;
  std::vector<String> calls;
  TProc<int32_t> first = event.Add([&calls](int32_t v) { calls.push_back("first " + std::to_string(v)); });
  TProc<int32_t> second = event.Add([&calls](int32_t v) { calls.push_back("second " + std::to_string(v)); });
  event.Add(first); // the same procedure twice is called twice
  event.Notify(1);
  EXPECT_EQ(calls, (std::vector<String>{"first 1", "second 1", "first 1"}));

  calls.clear();
  // The list was first, second, first. The result second, first shows that the earlier occurrence
  // went and the later one kept its place.
  event.Remove(first); // one occurrence
  event.Remove([](int32_t) {}); // never added: nothing
  event.Notify(2);
  EXPECT_EQ(calls, (std::vector<String>{"second 2", "first 2"}));

  calls.clear();
  event.Remove(first);
  event.Remove(second);
  event.Notify(3);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(event.Assigned()) << "the cell stays when the list goes";
  event.Add(second);
  event.Notify(4);
  EXPECT_EQ(calls, (std::vector<String>{"second 4"}));
}

TEST(MultiProc, CopiesMadeByCreateShareTheOwnersList) {
  TEventOwner owner;
  TMultiProc<int32_t> a = owner.OnValue();
  TMultiProc<int32_t> b = owner.OnValue();
  std::vector<int32_t> seen;
  TProc<int32_t> handle = a.Add([&seen](int32_t v) { seen.push_back(v); });
  owner.Fire(1);
  b.Notify(2);
  // Detaches a alone. The shared list keeps its subscriber, so b still delivers 3, and the
  // subscription ends only when b removes the handle; 4 then reaches nobody.
  a.Clear();
  EXPECT_FALSE(a.Assigned());
  b.Notify(3);
  b.Remove(handle);
  owner.Fire(4);
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
}

TEST(MultiProc, SubscribersMayChangeTheListWhileNotifiedAndErrorsEndTheNotification) {
  TMultiProc<> event;
  std::vector<String> calls;
  TProc<> once;
  // The procedure needs its own handle, which exists only after Add returns, so once is declared
  // before and captured by reference.
  once = event.Add([&] {
    calls.push_back("once");
    event.Remove(once);
    event.Add([&calls] { calls.push_back("late"); });
  });
  event.Add([&calls] { calls.push_back("always"); });
  // A subscriber added during a notification is not called in that round. The first round gives
  // once and always; the second gives always and late, since once has removed itself.
  event.Notify();
  event.Notify();
  EXPECT_EQ(calls, (std::vector<String>{"once", "always", "always", "late"}));
  once = nullptr;

  TMultiProc<String, int32_t> failing;
  int after = 0;
  // The exception leaves Notify at once, so the subscriber added after this one is not called and
  // after stays 0.
  failing.Add([](String, int32_t) { throw EAbort(); });
  failing.Add([&after](String, int32_t) { ++after; });
  EXPECT_THROW(failing.Notify("x", 1), EAbort);
  EXPECT_EQ(after, 0);
}
