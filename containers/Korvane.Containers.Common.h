// Root interfaces of the container library.
#pragma once

#include "System.h"

namespace Korvane {

// Subscription interface of every change-notifying object. The value an Add
// returns, passed back to the matching Remove, ends that one subscription.
struct IChangeNotification : IInterface {
  KV_GUID(IChangeNotification, "{A926EB37-2FB2-4ADC-9B5C-FB9B9DB19894}")
  virtual TProc<> AddChangeNotification(const TProc<>& AProc) = 0;
  virtual void RemoveChangeNotification(const TProc<>& AProc) = 0;
  virtual TProc<> AddDestroyNotification(const TProc<>& AProc) = 0;
  virtual void RemoveDestroyNotification(const TProc<>& AProc) = 0;
};

} // namespace Korvane
