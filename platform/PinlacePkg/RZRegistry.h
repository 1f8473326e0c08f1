// The global registry of the pin-and-wire runtime: every live pin, pin list and
// state dispatcher in creation order, the process-wide global lock, the pin
// notifiers, the links a diagram read left pending, and the published-property
// walk the editor uses.
//
// Rules kept here:
// - A pin enters the registry when it is whole (AfterConstruction: owner and
//   name known) and leaves in BeforeDestruction after its disconnections were
//   reported. Pins made inside a TRZPrivatePinScope (a converter's pins) are
//   not registered and never reported.
// - RZGlobalLock is re-entrant; the registry changes only under it, so a walk
//   under the lock sees stable indexes and live objects. It is never held while
//   notifiers run.
// - Notifiers hear every change synchronously, on the thread that made it, in
//   the order of the changes: a connection as Connected(source, sink); a
//   disconnection as Disconnecting(pin, peer, from connect) then
//   Disconnected(pin, from connect), "from connect" set when it is part of a new
//   connection (a sink leaving its source for another). A pin a worker held
//   last after its list let it go is reported removed on the main thread (see
//   RZBasicPins.h).
// - RZFindPinByLinkName answers from an index of the registered pins by link
//   name that exists only while pins are looked up: the first look-up builds
//   it from the registered pins in creation order; from then on it is kept
//   exact by the pins (registered, unregistered, renamed, put in or taken from
//   a pin list), the pin lists (renamed) and the RTL's component-change hook (a
//   name or an owner up a pin's chain changed). Once more pins were filed or
//   unfiled since the last look-up than it holds it is dropped (the next
//   look-up builds it again), so pins made and freed while nothing looks them
//   up cost no filing. A pin whose owner component was freed is named by no
//   link. While another hook holds the RTL's one slot (or after this package's
//   end) look-ups walk every pin instead (RZFindPinByLinkNameByWalk), which
//   answers the same.
// - A link named while a diagram is read whose far pin does not exist yet stays
//   pending until RZCheckUnloadedLinks completes it or RZClearPendingLinks
//   drops it; a pending link of a pin that goes is dropped with it. Pending
//   links are kept in order and indexed by pin and name, so naming, finding
//   and dropping them cost the same however many wait.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "RZBasicPins.h"

namespace Korvane {

class TRZBasicPinList;
class TRZBasicStateDispatcher;

struct IRZPinNotifier : IInterface {
  KV_GUID(IRZPinNotifier, "{EEFCD8A1-9AD8-4326-97BF-F537E5EAF366}")
  virtual void AddPin(TRZBasicPin* APin) = 0;
  virtual void RemovePin(TRZBasicPin* APin, bool ADesignFormClosing) = 0;
  virtual void ChangePin(TRZBasicPin* APin) = 0;
  // The objects are pins or state dispatchers.
  virtual void Connected(TObject* AObject1, TObject* AObject2) = 0;
  virtual void Disconnecting(TObject* AObject1, TObject* AObject2, bool AFromConnect) = 0;
  virtual void Disconnected(TObject* AObject1, bool AFromConnect) = 0;
  virtual void AddPinList(TRZBasicPinList* APinList) = 0;
  virtual void RemovePinList(TRZBasicPinList* APinList) = 0;
  virtual void ChangePinList(TRZBasicPinList* APinList) = 0;
  virtual void PinListPinAdded(TRZBasicPinList* APinList, TRZBasicPin* APin, int32_t AIndex) = 0;
  virtual void PinListPinRemoved(TRZBasicPinList* APinList, TRZBasicPin* APin, int32_t AIndex) = 0;
  virtual void PinListPinsSwapped(TRZBasicPinList* APinList, TRZBasicPin* APin1, int32_t AIndex1, TRZBasicPin* APin2,
                                  int32_t AIndex2) = 0;
  virtual void AddDispatcher(TObject* ADispatcher) = 0;
  virtual void RemoveDispatcher(TObject* ADispatcher, bool ADesignFormClosing) = 0;
  virtual void ChangeDispatcher(TObject* ADispatcher) = 0;
  virtual void NestedComponentRegistered(TClass AClass) = 0;
  virtual void ComponentOwnerChanged(TComponent* AComponent) = 0;
  virtual void ComponentIndexChanged(TComponent* AComponent, int32_t AIndex) = 0;
  virtual void CollectionItemAdded(TCollection* ACollection, TCollectionItem* AItem) = 0;
  virtual void CollectionItemRemoved(TCollection* ACollection, TCollectionItem* AItem) = 0;
  virtual void CollectionOrderChanged(TCollection* ACollection, TCollectionItem* AItem1, TCollectionItem* AItem2) = 0;
  virtual void CollectionItemMoved(TCollection* ACollection, TCollectionItem* AItem, int32_t AFromIndex,
                                   int32_t AToIndex) = 0;
};

// ---------------------------------------------------------------------------
// Registry

// The process-wide re-entrant lock held while walking the registry.
void RZGlobalLock();
void RZGlobalUnlock();

// Live objects in creation order; an index out of range raises EArgumentOutOfRangeException.
int32_t RZGetPinCount();
TRZBasicPin* RZGetPin(int32_t AIndex);
int32_t RZGetPinListCount();
TRZBasicPinList* RZGetPinList(int32_t AIndex);
int32_t RZGetDispatcherCount();
TRZBasicStateDispatcher* RZGetDispatcher(int32_t AIndex);

// Called by the runtime's own objects (constructors and BeforeDestruction).
void RZRegisterPin(TRZBasicPin* APin);
void RZUnregisterPin(TRZBasicPin* APin);
// Whether APin is a registered pin, that is a live one.
bool RZPinRegistered(const TRZBasicPin* APin);
// Whether APin is registered and its owner component was freed while it lives on.
bool RZPinOwnerGone(const TRZBasicPin* APin);
// Frees now, on the calling thread, the pins of AOwner handed to the main
// thread (see RZBasicPins.h) and not freed yet: a component being freed
// takes them along, so none outlives it. One the main thread is freeing
// meanwhile is waited for.
void RZFreeHandedOverPins(TComponent* AOwner);
void RZRegisterPinList(TRZBasicPinList* APinList);
void RZUnregisterPinList(TRZBasicPinList* APinList);
// A pin's link name may have changed (its name or its owner pin list did), or
// a pin list's name did.
void RZPinLinkNameChanged(TRZBasicPin* APin);
void RZPinListNameChanged(TRZBasicPinList* APinList);
// State dispatchers enter here when whole and leave when freed (AddDispatcher /
// RemoveDispatcher). AUnderLock runs under the global lock just before it enters
// (a dispatcher chooses its name there).
void RZRegisterDispatcher(TRZBasicStateDispatcher* ADispatcher, const std::function<void()>& AUnderLock = nullptr);
void RZUnregisterDispatcher(TRZBasicStateDispatcher* ADispatcher, bool ADesignFormClosing = false);

// Pins made on this thread while a scope is alive are private: not registered, never reported.
class TRZPrivatePinScope {
public:
  TRZPrivatePinScope();
  ~TRZPrivatePinScope();
  TRZPrivatePinScope(const TRZPrivatePinScope&) = delete;
  TRZPrivatePinScope& operator=(const TRZPrivatePinScope&) = delete;
};
bool RZCreatingPrivatePins();

// ---------------------------------------------------------------------------
// Notifiers

// Adding one twice keeps one entry. A notifier whose class lives in a package
// is dropped when that package is unloaded.
void RZAddPinNotifier(const Ref<IRZPinNotifier>& ANotifier);
void RZRemovePinNotifier(const Ref<IRZPinNotifier>& ANotifier);
// Off: no notifier hears of the changes the calling thread makes (private
// connections); changes made by other threads are still reported.
void RZSetIgnorePinChangeNotifications(bool AValue);
bool RZGetIgnorePinChangeNotifications();
// The notifiers to tell now (none while notifications are ignored).
std::vector<Ref<IRZPinNotifier>> RZGetPinNotifiers();
template <class F> void RZNotifyPinNotifiers(F&& AProc) {
  for (const Ref<IRZPinNotifier>& n : RZGetPinNotifiers()) AProc(n.Get());
}

// ---------------------------------------------------------------------------
// Links by name (a stored diagram names each connection by its far pin)

// The name a stored diagram keeps for APin seen from a pin of AFromRoot:
// "Component.Pin" (or "Component.List.Pin") with the component names from
// below the root; "Root:Component.Pin" when the pin belongs to another root.
String RZGetPinLinkName(TRZBasicPin* APin, TComponent* AFromRoot);
// The names of the pins joined to a source or state pin, in connection order
// (sinks and multi-sinks store nothing: their sources name them); preview
// pins (a preview's or debug window's private pins) are left out.
std::vector<String> RZGetPinLinkNames(TRZBasicPin* APin);
// The registered pin that ALinkName names seen from AFromRoot, or nullptr:
// the first in creation order that is not a preview pin, whose link name seen
// from its root equals the name's local part (ignoring case), and whose root
// is AFromRoot or, for "Root:Local", a root of that name.
TRZBasicPin* RZFindPinByLinkName(const String& ALinkName, TComponent* AFromRoot);
// The same answer found by walking every registered pin and building its link
// name (the look-up's fallback; tests hold the index against it).
TRZBasicPin* RZFindPinByLinkNameByWalk(const String& ALinkName, TComponent* AFromRoot);
// Whether the index RZFindPinByLinkName answers from exists now (tests).
bool RZPinLinkIndexBuilt();
// Joins APin to the pin ALinkName names; when that pin does not exist yet the
// link stays pending. True when joined now.
bool RZLinkPinByName(TRZBasicPin* APin, const String& ALinkName);
// Completes the pending links whose far pin exists now (the others stay).
void RZCheckUnloadedLinks();
// While one lives on the calling thread, links named there (RZLinkPinByName,
// RZCheckUnloadedLinks, a pin reading its stored "Links") join only far pins
// AAccept answers true for; another far pin counts as not there. Scopes nest
// (the innermost decides). A paste so joins only the pins it pasted.
class TRZLinkPeerScope {
public:
  explicit TRZLinkPeerScope(std::function<bool(TRZBasicPin*)> AAccept);
  ~TRZLinkPeerScope();
  TRZLinkPeerScope(const TRZLinkPeerScope&) = delete;
  TRZLinkPeerScope& operator=(const TRZLinkPeerScope&) = delete;

private:
  friend bool RZLinkPeerAllowed(TRZBasicPin* APeer);
  std::function<bool(TRZBasicPin*)> FAccept;
  TRZLinkPeerScope* FOuter;
};
// False when a TRZLinkPeerScope of the calling thread refuses APeer.
bool RZLinkPeerAllowed(TRZBasicPin* APeer);
// Drops every pending link.
void RZClearPendingLinks();
// Drops every pending link and answers them (the pin, the name of its far
// pin), in the order they were named.
std::vector<std::pair<TRZBasicPin*, String>> RZTakePendingLinks();
int32_t RZGetPendingLinkCount();

// ---------------------------------------------------------------------------
// Published properties by class

// The published properties of AInstance whose class derives from ABaseClass, in
// published order, as (name, object) pairs (nil values included).
std::vector<std::pair<String, TObject*>> RZGetClassPropertiesOfType(TObject* AInstance, TClass ABaseClass);
// The same for a class: the objects are nil.
std::vector<std::pair<String, TObject*>> RZGetClassPropertiesOfType(TClass AClass, TClass ABaseClass);

// The top owner of a component (itself when it has none).
TComponent* RZGetRootComponent(TComponent* AComponent);

} // namespace Korvane
