// Change-notifying containers: the runtime base every container derives from.
#pragma once

#include "Korvane.Containers.Common.h"

namespace Korvane {

// The subscription store behind a change-notifying object.
struct IChangeNotifySupport : IInterface {
  KV_GUID(IChangeNotifySupport, "{3F0C9E11-6A52-4B8E-9D1A-52C7F4B0E6A1}")
  // Calls every change subscription.
  virtual void ChangeNotify() = 0;
  virtual TProc<> AddChangeNotification(const TProc<>& AProc) = 0;
  virtual bool RemoveChangeNotification(const TProc<>& AProc) = 0;
  virtual TProc<> AddDestroyNotification(const TProc<>& AProc) = 0;
  virtual bool RemoveDestroyNotification(const TProc<>& AProc) = 0;
  // Calls every destroy subscription (the owner is being destroyed).
  virtual void DestroyNotify() = 0;
};

// The subscription store: each Add is a subscription of its own, identified by
// the value it returns. Subscriptions are called in the order they were made;
// a procedure may add or remove subscriptions while it runs (it sees the list
// as it was when the notification began, less those removed meanwhile). Safe
// to use from several threads.
Ref<IChangeNotifySupport> CreateChangeNotifySupport();

// One subscription of a container to one of its items.
struct TInterfacedChangeNotifyItem {
  TObject* ObjectItem = nullptr;
  TProc<> OnChangeProc;
  TProc<> OnDestroyProc;

  TInterfacedChangeNotifyItem() = default;
  TInterfacedChangeNotifyItem(TObject* AObjectItem, TProc<> AOnChangeProc, TProc<> AOnDestroyProc)
      : ObjectItem(AObjectItem), OnChangeProc(std::move(AOnChangeProc)), OnDestroyProc(std::move(AOnDestroyProc)) {}
  static TInterfacedChangeNotifyItem Create(TObject* AObjectItem, TProc<> AOnChangeProc, TProc<> AOnDestroyProc) {
    return {AObjectItem, std::move(AOnChangeProc), std::move(AOnDestroyProc)};
  }
  bool operator==(const TInterfacedChangeNotifyItem&) const = default;
};

// Reference-counted object with change and destroy subscriptions. The
// subscription store is made on the first subscription; ChangeNotify does
// nothing while there is none. Destroy subscriptions run in BeforeDestruction,
// while the object is still whole.
class TInterfacedChangeNotifyObject : public TInterfacedObject, public IChangeNotification {
  KV_CLASS(TInterfacedChangeNotifyObject, TInterfacedObject, IChangeNotification)
public:
  void BeforeDestruction() override;

protected:
  void ChangeNotify();
  Ref<IChangeNotifySupport> FChangeNotifySupport;

private:
  TProc<> AddChangeNotification(const TProc<>& AProc) override;
  void RemoveChangeNotification(const TProc<>& AProc) override;
  TProc<> AddDestroyNotification(const TProc<>& AProc) override;
  void RemoveDestroyNotification(const TProc<>& AProc) override;
  IChangeNotifySupport& Support();
};

} // namespace Korvane
