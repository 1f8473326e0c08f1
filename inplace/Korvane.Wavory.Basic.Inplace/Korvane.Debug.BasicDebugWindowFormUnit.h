// The base of every data debug window: a borderless managed form of 269 x 173
// that owns a private sink pin (or chain) joined to the watched pin.
//
// Before it goes, with the calling thread's pin-change notifications off (a
// scope that gives back the setting it found, also on an error), the form's
// owned components are freed from the last to the first, before the form's
// own teardown (its OnDestroy, its controls' handles): the window has left
// the watched stream by then. Errors are swallowed. A derived window whose
// own pins are not components' leaves the stream before it calls this. DebugConnect joins a private pin to the watched one the same
// way: no notifier hears of it, an error leaves the window empty, and other
// threads' connections meanwhile are still reported. The private pin is made
// a preview pin first, so no document of the diagram (a save, an undo step,
// the design a stop brings back) names it among the watched pin's wires.
//
// TRZIgnorePinChangeNotificationsScope: the calling thread's pin-change
// notifications off while it exists; it gives back the setting it found when
// it goes, also when a connection made meanwhile raises.
#pragma once

#include "KVForms.h"
#include "RZRegistry.h"

namespace Korvane {

class TRZBasicPin;

class TRZIgnorePinChangeNotificationsScope {
public:
  TRZIgnorePinChangeNotificationsScope() : FPrevious(RZGetIgnorePinChangeNotifications()) {
    RZSetIgnorePinChangeNotifications(true);
  }
  ~TRZIgnorePinChangeNotificationsScope() { RZSetIgnorePinChangeNotifications(FPrevious); }
  TRZIgnorePinChangeNotificationsScope(const TRZIgnorePinChangeNotificationsScope&) = delete;
  TRZIgnorePinChangeNotificationsScope& operator=(const TRZIgnorePinChangeNotificationsScope&) = delete;

private:
  bool FPrevious;
};

class TBasicDebugWindowForm : public TManagedForm {
  KV_CLASS(TBasicDebugWindowForm, TManagedForm)
public:
  explicit TBasicDebugWindowForm(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;

  // APrivate joined to AWatched with notifications off; false (swallowed) when refused or raising.
  static bool DebugConnect(TRZBasicPin* APrivate, TRZBasicPin* AWatched);
  static bool DebugConnectByType(TRZBasicPin* APrivate, TRZBasicPin* AWatched, const TGUID& AType);
  static void DebugDisconnect(TRZBasicPin* APin);
};

} // namespace Korvane
