/*
 * Tests the small building blocks of Korvane.Elements: tuples, shared cells, smart pointers, weak
 * holders, bound procedures and set conversions. Ownership is checked by counting destructor runs
 * through TTracked, the rest by comparing values. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "Korvane.Elements.h"
#include "System.Generics.Defaults.h"

using namespace Korvane;

namespace {

// Adds one to the caller's counter when it is destroyed; the counter must outlive the object.
class TTracked : public TObject {
  KV_CLASS_INLINE(TTracked, TObject)
public:
  explicit TTracked(int32_t* ADestroyed) : FDestroyed(ADestroyed) {}
  ~TTracked() override { ++*FDestroyed; }

private:
  int32_t* FDestroyed;
};

// Made to be reached through its interface; Value tells that the pointer handed back leads to the
// real object.
class TSelfNamed : public TInstanceInterface<TSelfNamed*> {
  KV_CLASS_INLINE(TSelfNamed, TInstanceInterface<TSelfNamed*>)
public:
  int32_t Value = 7;
};

enum TColour : uint8_t { clRed, clGreen, clBlue, clBlack };
using TColours = TSet<TColour, 4>;

// The gaps place members in different bytes of the set: w9 in the second, w20 in the third, w31 at
// the top bit of the fourth and w40 beyond 32 bits.
enum TWide : uint8_t { w0, w9 = 9, w20 = 20, w31 = 31, w40 = 40 };
using TWideSet = TSet<TWide, 64>;

} // namespace

TEST(Elements, TupleHandsOutItsItemsAndChains) {
  Ref<ITuple<int32_t, String>> tuple = MakeTuple<int32_t, String>(5, "five");
  EXPECT_EQ(tuple->GetItem1(), 5);
  EXPECT_EQ(tuple->GetItem2(), "five");
  int32_t first = 0;
  String second;
  // Get1 and Get2 write to their arguments and return the tuple, so the end of the chain must be
  // the same reference as its start.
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
  // The first items tie at 1, so the order is decided by "a" against "b".
  EXPECT_LT(DefaultCompare(a, b), 0);
  EXPECT_EQ(DefaultHash(a), DefaultHash(TRecTuple<int32_t, String>::Create(1, "a")));
  auto c = TRecTuple<int32_t, String, double>::Create(1, "a", 2.5);
  EXPECT_EQ(c.Item3, 2.5);
  // With two equal items the third decides, 2.5 against 2.0.
  EXPECT_GT(DefaultCompare(c, TRecTuple<int32_t, String, double>::Create(1, "a", 2.0)), 0);
  EXPECT_TRUE(c == (TRecTuple<int32_t, String, double>{1, "a", 2.5}));
}

TEST(Elements, ReferenceCellIsSharedByEveryHolder) {
  Ref<IReferenceInterface<String>> cell = TReferenceInterface<String>::Create("old");
  Ref<IReferenceInterface<String>> other = cell;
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
  // The copy still holds a reference here, so the count must stay 0 until that one goes too.
  ptr = nullptr;
  EXPECT_EQ(destroyed, 0);
  copy = nullptr;
  EXPECT_EQ(destroyed, 1);
}

TEST(Elements, InstanceInterfaceLeadsBackToTheObject) {
  Ref<IInstanceInterface<TSelfNamed*>> intf = TSelfNamed::Create();
  TSelfNamed* obj = intf->GetInstance();
  EXPECT_EQ(obj->Value, 7);
  // The instance pointer and the RTL's way from an interface to its object must agree.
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
  holder = nullptr;
  EXPECT_EQ(destroyed, 0) << "the holder owns nothing";
  // The holder has let go without destroying anything, so both objects are still the test's to
  // free.
  a->Free();
  b->Free();
}

TEST(Elements, CaptureBindsCopiesOfItsArguments) {
  std::vector<String> calls;
  String word = "one";
  TProc<> one = TDelegate::Capture(word, TProc<String>([&](String s) { calls.push_back(s); }));
  int32_t n = 2;
  TProc<> two = TDelegate::Capture(n, word, TProc<int32_t, String>([&](int32_t i, String s) {
                                     calls.push_back(std::to_string(i) + s);
                                   }));
  TProc<> three = TDelegate::Capture(1, 2.5, String("x"), TProc<int32_t, double, String>([&](int32_t i, double d, String s) {
                                       calls.push_back(std::to_string(i) + std::to_string(d) + s);
                                     }));
  // The arguments were bound when Capture ran, so changing the variables now must not show in the
  // calls below.
  word = "changed";
  n = 9;
  one();
  one();
  two();
  three();
  // A bound procedure can be called repeatedly, hence "one" twice. In the last string 1 is
  // followed by 2.5 as std::to_string writes it, with six decimals, and then by x.
  EXPECT_EQ(calls, (std::vector<String>{"one", "one", "2one", "12.500000x"}));
}

TEST(Elements, SetsConvertToIntegersAndBack) {
  TColours colours{clGreen, clBlack};
  // Member n is bit n: clGreen is bit 1 and clBlack bit 3, so 2 + 8 = 10.
  EXPECT_EQ(TDelegate::SetToInt(colours), 0b1010);
  EXPECT_EQ(TDelegate::IntToSet<TColours>(TDelegate::SetToInt(colours)), colours);
  // A four-member set occupies one byte: higher bytes of the Integer are ignored.
  EXPECT_EQ(TDelegate::IntToSet<TColours>(0x0105), (TColours{clRed, clBlue}));

  TWideSet wide{w0, w9, w31, w40};
  // Bits 0, 9 and 31 give 0x1 + 0x200 + 0x80000000; w40 would be bit 40 and is lost. The cast is
  // needed because bit 31 makes the Integer negative.
  EXPECT_EQ(static_cast<uint32_t>(TDelegate::SetToInt(wide)), 0x80000201u) << "only the low four bytes";
  TWideSet low{w0, w9, w20, w31};
  // With no member above 31 nothing is cut off, and the set survives the round trip.
  EXPECT_EQ(TDelegate::IntToSet<TWideSet>(TDelegate::SetToInt(low)), low);
}
