/*
 * Checks change and destroy notifications through a small object that makes its change
 * notification callable from outside. Each test owns the object through an interface reference and
 * also keeps a raw pointer to it, which is good only while that reference lives. A subscription
 * ends with the procedure that the Add call returned, not with the one passed in.
 */
#include <gtest/gtest.h>

#include "Korvane.Containers.List.h"

using namespace Korvane;

namespace {

class TNotifier : public TInterfacedChangeNotifyObject {
  KV_CLASS_INLINE(TNotifier, TInterfacedChangeNotifyObject)
public:
  void Changed() { ChangeNotify(); }
  bool HasSupport() const { return FChangeNotifySupport.Assigned(); }
};

} // namespace

TEST(ChangeNotification, SubscriptionsAreCalledAndEndedByTheirOwnHandle) {
  Ref<IChangeNotification> n = TNotifier::Create();
  auto* obj = static_cast<TNotifier*>(InterfaceToObject(n.Get()));
  EXPECT_FALSE(obj->HasSupport());
  obj->Changed(); // nobody listens: nothing happens

  int calls = 0;
  TProc<> proc = [&calls] { ++calls; };
  TProc<> first = n->AddChangeNotification(proc);
  TProc<> second = n->AddChangeNotification(proc); // a subscription of its own
  EXPECT_TRUE(obj->HasSupport());
  EXPECT_NE(first, second);
  obj->Changed();
  EXPECT_EQ(calls, 2);

  n->RemoveChangeNotification(first);
  obj->Changed();
  EXPECT_EQ(calls, 3);
  n->RemoveChangeNotification(proc); // never returned: nothing ends
  obj->Changed();
  EXPECT_EQ(calls, 4);
  n->RemoveChangeNotification(second);
  obj->Changed();
  EXPECT_EQ(calls, 4);
}

TEST(ChangeNotification, DestroySubscriptionsRunWhileTheObjectIsWhole) {
  std::vector<String> seen;
  Ref<IChangeNotification> n = TNotifier::Create();
  auto* obj = static_cast<TNotifier*>(InterfaceToObject(n.Get()));
  // The procedure captures the raw pointer; a counted reference held here would keep the object
  // alive, and clearing n would not destroy it.
  n->AddDestroyNotification([&seen, obj] { seen.push_back(obj->ClassName()); });
  TProc<> removed = n->AddDestroyNotification([&seen] { seen.push_back("removed"); });
  n->RemoveDestroyNotification(removed);
  n = nullptr;
  EXPECT_EQ(seen, (std::vector<String>{"TNotifier"}));
}

TEST(ChangeNotification, ASubscriptionMayRemoveAnotherWhileNotified) {
  Ref<IChangeNotification> n = TNotifier::Create();
  auto* obj = static_cast<TNotifier*>(InterfaceToObject(n.Get()));
  int later = 0;
  TProc<> second;
  // Runs before the second subscriber and removes it within the same notification, so later stays
  // 0. The capture by reference matters, because second gets its value only in the next statement.
  n->AddChangeNotification([&] { n->RemoveChangeNotification(second); });
  second = n->AddChangeNotification([&later] { ++later; });
  obj->Changed();
  EXPECT_EQ(later, 0);
}
