#include "System.Classes.h"
#include "System.KeepAlive.h"

#include "System.IOUtils.h"
#include "System.Modules.h"
#include "System.Published.h"
#include "System.SameTextHash.h"
#include "System.SysUtils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <unordered_map>
#include <atomic>
#include <exception>
#include <functional>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <mutex>

namespace Korvane {

// The exceptions of System.Classes.h.
KV_EXCEPTION_IMPL(EComponentError)
KV_EXCEPTION_IMPL(EStringListError)

KV_CLASS_IMPL(TPersistent)
KV_CLASS_IMPL(TStrings)
KV_CLASS_IMPL(TStringList)

// ---------------------------------------------------------------------------
// TPersistent

void TPersistent::Assign(TPersistent* Source) {
  if (Source) Source->AssignTo(this);
  else AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) { Dest->AssignError(this); }

void TPersistent::AssignError(TPersistent* Source) {
  throw EConvertError("Cannot assign a " + (Source ? Source->ClassName() : String("nil")) + " to a " + ClassName());
}

namespace {
std::atomic<TPersistentDestroyHook> GPersistentDestroyHook{nullptr};
} // namespace

void SetPersistentDestroyHook(TPersistentDestroyHook AHook) { GPersistentDestroyHook.store(AHook, std::memory_order_release); }

TPersistent::~TPersistent() {
  if (TPersistentDestroyHook hook = GPersistentDestroyHook.load(std::memory_order_acquire)) hook(this);
}

TPersistent* TPersistent::GetOwner() { return nullptr; }

void TPersistent::DefineProperties(TFiler*) {}

String TPersistent::GetNamePath() {
  String result = ClassName();
  if (TPersistent* owner = GetOwner()) {
    const String ownerPath = owner->GetNamePath();
    if (!ownerPath.empty()) result = ownerPath + "." + result;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Components

namespace {

thread_local TComponentState gCreationState;

std::atomic<TComponentChangeHook> gChangeHook{nullptr};

void TellChange(TComponent* AComponent, TComponentChange AChange) {
  if (TComponentChangeHook hook = gChangeHook.load(std::memory_order_acquire)) hook(AComponent, AChange);
}

[[noreturn]] void RaiseListIndex(int32_t AIndex) {
  throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
}

template <class T> T* ItemAt(const std::vector<T*>& AList, int32_t AIndex) {
  if (AIndex < 0 || static_cast<size_t>(AIndex) >= AList.size()) RaiseListIndex(AIndex);
  return AList[static_cast<size_t>(AIndex)];
}

template <class T> int32_t IndexIn(const std::vector<T*>& AList, const T* AItem) {
  auto it = std::find(AList.begin(), AList.end(), AItem);
  return it == AList.end() ? -1 : static_cast<int32_t>(it - AList.begin());
}

// Moves the item at ACurrent to ANew, as a list moves items.
template <class T> void MoveItem(std::vector<T*>& AList, int32_t ACurrent, int32_t ANew) {
  if (ANew < 0 || static_cast<size_t>(ANew) >= AList.size()) RaiseListIndex(ANew);
  T* item = AList[static_cast<size_t>(ACurrent)];
  AList.erase(AList.begin() + ACurrent);
  AList.insert(AList.begin() + ANew, item);
}

} // namespace

TComponentChangeHook SetComponentChangeHook(TComponentChangeHook AHook) { return gChangeHook.exchange(AHook); }
TComponentChangeHook GetComponentChangeHook() { return gChangeHook.load(std::memory_order_acquire); }

KV_CLASS_IMPL(TBasicObject)
KV_CLASS_IMPL(TComponent)
KV_CLASS_IMPL(TCollectionItem)
KV_CLASS_IMPL(TCollection)
KV_CLASS_IMPL(TOwnedCollection)

KV_TYPE_ALIAS_IMPL(TComponentName)

KV_PUBLISHED(TComponent) {
  Published.Unit("System.Classes")
      .Property("Name", &TComponent::FName, &TComponent::SetName).Alias<TComponentNameAlias>().Stored(false)
      .Property("Tag", &TComponent::FTag).Default(0);
}

TComponentCreationScope::TComponentCreationScope(TComponentState AState) : FSaved(gCreationState) {
  gCreationState = AState;
}
TComponentCreationScope::~TComponentCreationScope() { gCreationState = FSaved; }

// Owned components by name, compared as SameText does: an open-addressing
// table of (hash of the name, the component's slot in the owner's list, the
// component), linearly probed, kept at most half full. An entry counts only
// while the owner's list still holds that component in that slot, so a
// component that leaves is not looked for here at all: its entry is left
// behind and swept out when the table next grows or the list is closed up
// (a left entry is never dereferenced). A rename takes the old entry out at
// once. A look-up reads a component's name only where the whole hash
// matches. No allocation per component and one cache line per probe run keep
// the cost per component the same at 100,000 siblings as at 1,000.
struct TComponent::TNameIndex {
  struct TSlot {
    uint32_t Hash = 0;
    int32_t Place = -1;              // the owner's slot; -1: empty
    TComponent* Component = nullptr; // the component that stood there (may be gone)
  };
  std::vector<TSlot> Slots; // none while the index is to be made again (Built)
  size_t Count = 0;         // entries, left ones included

  static uint32_t HashOf(const String& AName) { return static_cast<uint32_t>(TSameTextHash()(AName)); }
  bool Built() const noexcept { return !Slots.empty(); }
  // Every named component of AList, in a table at most a quarter full.
  void Build(const std::vector<TComponent*>& AList) {
    size_t named = 0;
    for (const TComponent* c : AList) named += c && !c->FName.empty();
    size_t size = 64;
    while (named * 4 > size) size *= 2;
    Slots.assign(size, TSlot{});
    for (TComponent* c : AList)
      if (c && !c->FName.empty()) Place(TSlot{HashOf(c->FName), c->FSlot, c});
    Count = named;
  }
  // The owner's slots are renumbered: the entries go, made again by the next Build.
  void Drop() {
    std::vector<TSlot>().swap(Slots);
    Count = 0;
  }
  size_t Mask() const { return Slots.size() - 1; }
  // The entry's component while the owner's list AList still holds it there.
  static TComponent* Live(const TSlot& ASlot, const std::vector<TComponent*>& AList) {
    const auto place = static_cast<size_t>(ASlot.Place);
    return place < AList.size() && AList[place] == ASlot.Component ? ASlot.Component : nullptr;
  }
  void Add(TComponent* AComponent, const std::vector<TComponent*>& AList) {
    if ((Count + 1) * 2 > Slots.size()) Sweep(AList, Count + 1);
    const TSlot entry{HashOf(AComponent->FName), AComponent->FSlot, AComponent};
    if (Find(entry)) return; // a left entry of a component freed from this address, now this one's
    Place(entry);
    ++Count;
  }
  // The entry equal to AEntry (nullptr when none).
  TSlot* Find(const TSlot& AEntry) {
    const size_t mask = Mask();
    for (size_t i = AEntry.Hash & mask; Slots[i].Place >= 0; i = (i + 1) & mask)
      if (Slots[i].Component == AEntry.Component && Slots[i].Place == AEntry.Place && Slots[i].Hash == AEntry.Hash)
        return &Slots[i];
    return nullptr;
  }
  // The entry of AComponent under its name now, in slot APlace (nullptr when none).
  TSlot* Find(TComponent* AComponent, int32_t APlace) {
    return Find(TSlot{HashOf(AComponent->FName), APlace, AComponent});
  }
  // AComponent, still in its slot, under the name it was added with (its name now).
  void Erase(TComponent* AComponent) {
    TSlot* found = Find(AComponent, AComponent->FSlot);
    if (!found) return;
    const size_t mask = Mask();
    size_t i = static_cast<size_t>(found - Slots.data());
    // Backward shift: every entry after the hole that may move into it does.
    for (size_t j = (i + 1) & mask; Slots[j].Place >= 0; j = (j + 1) & mask) {
      const size_t home = Slots[j].Hash & mask;
      // The entry at j may fill the hole at i when its home is not in (i, j].
      if (((j - home) & mask) >= ((j - i) & mask)) {
        Slots[i] = Slots[j];
        i = j;
      }
    }
    Slots[i] = TSlot{};
    --Count;
  }
  // AComponent moved from slot AFrom to its slot now.
  void Moved(TComponent* AComponent, int32_t AFrom) {
    if (TSlot* found = Find(AComponent, AFrom)) found->Place = AComponent->FSlot;
  }
  // AProc for every component whose name equals AName as SameText compares,
  // until it answers true; true then.
  template <class F> bool Any(const String& AName, const std::vector<TComponent*>& AList, F&& AProc) const {
    const uint32_t hash = HashOf(AName);
    const size_t mask = Mask();
    for (size_t i = hash & mask; Slots[i].Place >= 0; i = (i + 1) & mask)
      if (Slots[i].Hash == hash)
        if (TComponent* c = Live(Slots[i], AList); c && SameText(c->FName, AName) && AProc(c)) return true;
    return false;
  }
  void Place(const TSlot& ASlot) {
    const size_t mask = Mask();
    size_t i = ASlot.Hash & mask;
    while (Slots[i].Place >= 0) i = (i + 1) & mask;
    Slots[i] = ASlot;
  }
  // Drops the entries of components gone from AList; then, with room for
  // ANeed entries (at most a quarter full, so the next sweep is far), places
  // the rest anew.
  void Sweep(const std::vector<TComponent*>& AList, size_t ANeed) {
    std::vector<TSlot> kept;
    kept.reserve(Count);
    for (const TSlot& s : Slots)
      if (s.Place >= 0 && Live(s, AList)) kept.push_back(s);
    size_t size = Slots.size();
    while (std::max(kept.size(), ANeed) * 4 > size) size *= 2;
    Slots.assign(size, TSlot{});
    for (const TSlot& s : kept) Place(s);
    Count = kept.size();
  }
  // Per name base (exact): the lowest number that may be free for NextFreeName;
  // every lower one was taken when it was set.
  std::unordered_map<String, int32_t> NextNumber;
  // A component of this name left: the bases it numbers may be free at its number
  // again ("A11" numbers base "A" with 11 and base "A1" with 1).
  void Freed(const String& AName) {
    if (NextNumber.empty()) return;
    size_t digits = AName.size();
    while (digits > 0 && AName[digits - 1] >= '0' && AName[digits - 1] <= '9') --digits;
    for (size_t at = digits; at < AName.size(); ++at) {
      if (AName[at] == '0' || AName.size() - at > 9) continue; // never a number NextFreeName gives
      auto it = NextNumber.find(AName.substr(0, at));
      if (it == NextNumber.end()) continue;
      const int32_t n = static_cast<int32_t>(std::stol(AName.substr(at)));
      if (n < it->second) it->second = n;
    }
  }
};

namespace {
// Owners with fewer components find names by walking them.
constexpr size_t NameIndexFrom = 32;
} // namespace

TComponent::TNameIndex* TComponent::NameIndex() const {
  if (!FNameIndex) {
    if (static_cast<size_t>(FComponentCount) < NameIndexFrom) return nullptr;
    FNameIndex = std::make_unique<TNameIndex>();
  }
  if (!FNameIndex->Built()) FNameIndex->Build(FComponents);
  return FNameIndex.get();
}

void TComponent::IndexName(TComponent* AComponent) {
  if (AComponent->FName.empty()) return;
  if (FNameIndex && FNameIndex->Built()) FNameIndex->Add(AComponent, FComponents);
  else NameIndex(); // made with every named component, this one included
}

void TComponent::UnindexName(TComponent* AComponent, bool ALeaving) {
  if (!FNameIndex || AComponent->FName.empty()) return;
  FNameIndex->Freed(AComponent->FName);
  // A leaving component's entry stays behind: its slot no longer holds it.
  if (!ALeaving && FNameIndex->Built()) FNameIndex->Erase(AComponent);
}

// How many components stand before each slot of an owner's list: a Fenwick
// tree over the slots (1 for a component, 0 for a hole), 1-based, so finding
// the slot of an index and the index of a slot take a few steps.
struct TComponent::TSlotCounts {
  std::vector<int32_t> Tree;
  explicit TSlotCounts(const std::vector<TComponent*>& ASlots) : Tree(ASlots.size() + 1, 0) {
    for (size_t i = 1; i < Tree.size(); ++i) {
      Tree[i] += ASlots[i - 1] ? 1 : 0;
      if (const size_t up = i + LowBit(i); up < Tree.size()) Tree[up] += Tree[i];
    }
  }
  static size_t LowBit(size_t AIndex) { return AIndex & (~AIndex + 1); }
  // Components in the first ASlots slots.
  int32_t Before(size_t ASlots) const {
    int32_t sum = 0;
    for (; ASlots > 0; ASlots &= ASlots - 1) sum += Tree[ASlots];
    return sum;
  }
  void Add(size_t ASlot, int32_t ADelta) {
    for (size_t i = ASlot + 1; i < Tree.size(); i += LowBit(i)) Tree[i] += ADelta;
  }
  // A new last slot holding a component.
  void Append() {
    const size_t i = Tree.size();
    Tree.push_back(1 + Before(i - 1) - Before(i - LowBit(i)));
  }
  // The last slot goes (the counts of the others do not depend on it).
  void DropLast() { Tree.pop_back(); }
  // The slot of the component at AIndex (0-based; AIndex below the count).
  size_t SlotOf(int32_t AIndex) const {
    size_t slot = 0; // slots before the answer
    int32_t rest = AIndex + 1;
    for (size_t step = std::bit_floor(Tree.size() - 1); step > 0; step >>= 1)
      if (slot + step < Tree.size() && Tree[slot + step] < rest) {
        slot += step;
        rest -= Tree[slot];
      }
    return slot;
  }
};

namespace {
// Owners with at most this many slots close a hole at once (outside a walk).
constexpr size_t SlotsClosedAtOnce = 64;

// Counts a walk of an owner's slots, during which no slot moves.
class TSlotWalk {
public:
  explicit TSlotWalk(int32_t& AWalks) : FWalks(AWalks) { ++FWalks; }
  ~TSlotWalk() { --FWalks; }
  TSlotWalk(const TSlotWalk&) = delete;
  TSlotWalk& operator=(const TSlotWalk&) = delete;

private:
  int32_t& FWalks;
};
} // namespace

int32_t TComponent::SlotOf(int32_t AIndex) const {
  if (!FSlotCounts) return FFirstSlot + AIndex;
  return static_cast<int32_t>(FSlotCounts->SlotOf(AIndex));
}

int32_t TComponent::IndexOfSlot(int32_t ASlot) const {
  if (!FSlotCounts) return ASlot - FFirstSlot;
  return FSlotCounts->Before(static_cast<size_t>(ASlot));
}

void TComponent::CloseUpSlots() {
  // The slots change: the name index is made again when a name is next looked up or added.
  if (FNameIndex) FNameIndex->Drop();
  size_t to = 0;
  for (TComponent* c : FComponents)
    if (c) {
      c->FSlot = static_cast<int32_t>(to);
      FComponents[to++] = c;
    }
  FComponents.resize(to);
  FFirstSlot = 0;
  FSlotCounts.reset();
  RebuildHearerSlots();
}

TComponent::TComponent(TComponent* AOwner) : FComponentState(gCreationState) {
  if (!AOwner) return;
  if (AOwner->ComponentState().Contains(csDesigning)) ChangeState(csDesigning, true);
  AOwner->Insert(this);
  FInsertPending = true;
}

namespace {

// The components waiting for Loaded, in the order they were handed: Loaded
// from Next on (nil where one was forgotten), each with its place in
// Waiting, so that handing one, taking the next and forgetting one each cost
// one step however many wait.
struct TGlobalLoadingState {
  std::mutex Mutex;
  int32_t Depth = 0;
  std::vector<TComponent*> Loaded;
  size_t Next = 0;
  std::unordered_map<TComponent*, size_t> Waiting;
  // Takes AComponent out (its place left nil); the list starts afresh once none waits.
  void Forget(std::unordered_map<TComponent*, size_t>::iterator AAt) {
    Loaded[AAt->second] = nullptr;
    Waiting.erase(AAt);
    if (Waiting.empty()) {
      Loaded.clear();
      Next = 0;
    }
  }
};
TGlobalLoadingState& GlobalLoading() {
  static auto* state = new TGlobalLoadingState; // kept: components may go at exit
  return *state;
}
// Whether any component waits for Loaded, read without the lock by destructors.
std::atomic<bool> gGlobalLoadedWaiting{false};

void ForgetGlobalLoaded(TComponent* AComponent) {
  TGlobalLoadingState& s = GlobalLoading();
  std::lock_guard guard(s.Mutex);
  if (auto it = s.Waiting.find(AComponent); it != s.Waiting.end()) s.Forget(it);
}

TComponentReadDataProc gReadData = nullptr;

} // namespace

void BeginGlobalLoading() {
  TGlobalLoadingState& s = GlobalLoading();
  std::lock_guard guard(s.Mutex);
  ++s.Depth;
}

bool InGlobalLoading() {
  TGlobalLoadingState& s = GlobalLoading();
  std::lock_guard guard(s.Mutex);
  return s.Depth > 0;
}

bool AddGlobalLoaded(TComponent* AComponent) {
  TGlobalLoadingState& s = GlobalLoading();
  std::lock_guard guard(s.Mutex);
  if (s.Depth == 0 || !AComponent) return false;
  if (s.Waiting.try_emplace(AComponent, s.Loaded.size()).second) s.Loaded.push_back(AComponent);
  gGlobalLoadedWaiting.store(true);
  return true;
}

void EndGlobalLoading() {
  TGlobalLoadingState& s = GlobalLoading();
  {
    std::lock_guard guard(s.Mutex);
    if (s.Depth == 0) return;
    if (--s.Depth > 0) return;
  }
  // One at a time: a Loaded may free components still waiting.
  std::exception_ptr first;
  for (;;) {
    TComponent* next = nullptr;
    {
      std::lock_guard guard(s.Mutex);
      if (s.Waiting.empty() || s.Depth > 0) {
        gGlobalLoadedWaiting.store(!s.Waiting.empty());
        break;
      }
      while (!s.Loaded[s.Next]) ++s.Next;
      next = s.Loaded[s.Next];
      s.Forget(s.Waiting.find(next));
    }
    try {
      next->Loaded();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

TGlobalLoadingScope::~TGlobalLoadingScope() noexcept(false) {
  if (std::uncaught_exceptions() > FExceptions) {
    try {
      EndGlobalLoading();
    } catch (...) {
    }
  } else {
    EndGlobalLoading();
  }
}

void SetComponentReadDataProc(TComponentReadDataProc AProc) { gReadData = AProc; }

void TComponent::ReadState(TReader* AReader) {
  if (!gReadData) throw EReadError("No component stream reader is loaded");
  gReadData(AReader, this);
}

TComponent::~TComponent() {
  if (gGlobalLoadedWaiting.load()) ForgetGlobalLoaded(this);
  if (!ComponentState().Contains(csDestroying)) { // deleted without Free
    Destroying();
    RemoveFreeNotifications();
  }
  DestroyComponents();
  if (FOwner) {
    if (FInsertPending) FOwner->Remove(this); // never announced
    else FOwner->RemoveComponent(this);
  }
  TellChange(this, ccDestroyed);
}

void TComponent::AfterConstruction() {
  inherited::AfterConstruction();
  // A type without class macros of its own reports its parent's class: it may override.
  const TClass cls = ClassType();
  const bool hearing = Hears();
  FHearsNotification = (cls->Traits() & KV_ClassTraits::OverridesNotification) || !cls->Type() ||
                       *cls->Type() != typeid(*this);
  HearingChanged(hearing);
  if (FInsertPending) {
    FInsertPending = false;
    if (FOwner) FOwner->Notification(this, opInsert);
  }
}

void TComponent::BeforeDestruction() {
  inherited::BeforeDestruction();
  Destroying();
  RemoveFreeNotifications();
  // Freed inside a keep-alive scope of its own on this thread (by a receiver
  // of its own send): its memory stays until the scope ends, but it leaves
  // its owner now, as a delete would, so the owner never finds it or frees it
  // a second time meanwhile.
  if (FOwner && TKeepAlive::Keeps(this)) {
    if (FInsertPending) FOwner->Remove(this);
    else FOwner->RemoveComponent(this);
  }
}

KV_CLASS_IMPL(TDataModule)

void TDataModule::AfterConstruction() {
  inherited::AfterConstruction();
  DoCreate();
}

void TDataModule::BeforeDestruction() {
  Destroying();
  DoDestroy();
  inherited::BeforeDestruction();
}

void TDataModule::DoCreate() {
  if (FOnCreate) FOnCreate(this);
}

void TDataModule::DoDestroy() {
  if (FOnDestroy) FOnDestroy(this);
}

void TComponent::Destroying() {
  if (ComponentState().Contains(csDestroying)) return;
  ChangeState(csDestroying, true);
  for (TComponent* c : FComponents)
    if (c) c->Destroying();
}

void TComponent::SetName(const String& NewName) {
  if (FName == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError("'" + NewName + "' is not a valid component name");
  if (FOwner) FOwner->ValidateRename(this, FName, NewName);
  else ValidateRename(nullptr, FName, NewName);
  if (FOwner) FOwner->UnindexName(this);
  FName = NewName;
  if (FOwner) FOwner->IndexName(this);
  TellChange(this, ccRenamed);
}

void TComponent::ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName) {
  if (AComponent && !SameText(CurName, NewName) && AComponent->FOwner == this && FindComponent(NewName))
    throw EComponentError("A component named " + NewName + " already exists");
  if (ComponentState().Contains(csDesigning) && FOwner) FOwner->ValidateRename(AComponent, CurName, NewName);
}

TComponent* TComponent::Components(int32_t Index) const {
  if (Index < 0 || Index >= FComponentCount) RaiseListIndex(Index);
  return FComponents[static_cast<size_t>(SlotOf(Index))];
}

int32_t TComponent::ComponentIndex() const { return FOwner ? FOwner->IndexOfSlot(FSlot) : -1; }

void TComponent::SetComponentIndex(int32_t Value) {
  if (!FOwner) return;
  TComponent* owner = FOwner;
  if (owner->FSlotCounts || owner->FFirstSlot > 0) owner->CloseUpSlots();
  const int32_t current = FSlot, target = std::clamp(Value, 0, owner->FComponentCount - 1);
  std::vector<TComponent*>& slots = owner->FComponents;
  if (current < target)
    std::rotate(slots.begin() + current, slots.begin() + current + 1, slots.begin() + target + 1);
  else
    std::rotate(slots.begin() + target, slots.begin() + current, slots.begin() + current + 1);
  for (int32_t i = std::min(current, target); i <= std::max(current, target); ++i) {
    TComponent* c = slots[static_cast<size_t>(i)];
    const int32_t from = c->FSlot;
    c->FSlot = i;
    if (owner->FNameIndex && owner->FNameIndex->Built() && !c->FName.empty()) owner->FNameIndex->Moved(c, from);
  }
  owner->RebuildHearerSlots();
}

bool TComponent::PlaceComponentsFirst(const std::vector<TComponent*>& AFirst) {
  if (FSlotCounts || FFirstSlot > 0) CloseUpSlots();
  std::vector<TComponent*> rest = FComponents; // each placed one taken out of it
  std::vector<TComponent*> order;
  order.reserve(FComponents.size());
  for (TComponent* c : AFirst)
    if (c && c->FOwner == this && rest[static_cast<size_t>(c->FSlot)] == c) {
      rest[static_cast<size_t>(c->FSlot)] = nullptr;
      order.push_back(c);
    }
  for (TComponent* c : rest)
    if (c) order.push_back(c);
  bool moved = false;
  const bool indexed = FNameIndex && FNameIndex->Built();
  for (size_t i = 0; i < order.size(); ++i) {
    TComponent* c = order[i];
    const int32_t from = c->FSlot;
    if (from == static_cast<int32_t>(i)) continue;
    moved = true;
    c->FSlot = static_cast<int32_t>(i);
    if (indexed && !c->FName.empty()) FNameIndex->Moved(c, from);
  }
  if (!moved) return false;
  FComponents = std::move(order);
  RebuildHearerSlots();
  return true;
}

TComponent* TComponent::FindComponent(const String& AName) const {
  if (AName.empty()) return nullptr;
  if (const TNameIndex* index = NameIndex()) {
    TComponent* found = nullptr;
    int32_t count = 0;
    index->Any(AName, FComponents, [&](TComponent* C) {
      found = C;
      return ++count > 1;
    });
    if (count <= 1) return found;
    // Several of one name (an owner whose ValidateRename allows it): the first in order, as a walk finds it.
  }
  for (TComponent* c : FComponents)
    if (c && SameText(c->FName, AName)) return c;
  return nullptr;
}

String TComponent::NextFreeName(const String& ABase) {
  auto taken = [&](const String& AName) {
    if (const TNameIndex* index = NameIndex())
      return index->Any(AName, FComponents, [&](TComponent* C) { return C->FName == AName; });
    for (TComponent* c : FComponents)
      if (c && c->FName == AName) return true;
    return false;
  };
  TNameIndex* index = NameIndex();
  int32_t* next = index ? &index->NextNumber.try_emplace(ABase, 1).first->second : nullptr;
  int32_t n = next ? *next : 1;
  while (taken(ABase + IntToStr(n))) ++n;
  if (next) *next = n;
  return ABase + IntToStr(n);
}

void TComponent::HearingChanged(bool ABefore) {
  // An owner hears while one of its components does: a change goes up as far as it changes an owner's hearing.
  for (TComponent* c = this; c->FOwner && ABefore != c->Hears(); c = c->FOwner) {
    TComponent* owner = c->FOwner;
    ABefore = owner->Hears();
    if (c->Hears()) owner->AddHearerSlot(c->FSlot);
    else owner->DropHearerSlot(c->FSlot);
  }
}

void TComponent::AddHearerSlot(int32_t ASlot) {
  if (FHearerSlots.empty() || FHearerSlots.back() < ASlot) FHearerSlots.push_back(ASlot);
  else FHearerSlots.insert(std::lower_bound(FHearerSlots.begin(), FHearerSlots.end(), ASlot), ASlot);
}

void TComponent::DropHearerSlot(int32_t ASlot) {
  if (!FHearerSlots.empty() && FHearerSlots.back() == ASlot) FHearerSlots.pop_back();
  else if (auto it = std::lower_bound(FHearerSlots.begin(), FHearerSlots.end(), ASlot);
           it != FHearerSlots.end() && *it == ASlot)
    FHearerSlots.erase(it);
}

void TComponent::RebuildHearerSlots() {
  FHearerSlots.clear();
  for (size_t i = 0; i < FComponents.size(); ++i)
    if (FComponents[i] && FComponents[i]->Hears()) FHearerSlots.push_back(static_cast<int32_t>(i));
}

void TComponent::Insert(TComponent* AComponent) {
  const bool hearing = Hears();
  AComponent->FSlot = static_cast<int32_t>(FComponents.size());
  FComponents.push_back(AComponent);
  ++FComponentCount;
  if (FSlotCounts) FSlotCounts->Append();
  AComponent->FOwner = this;
  if (AComponent->Hears()) FHearerSlots.push_back(AComponent->FSlot);
  HearingChanged(hearing);
  IndexName(AComponent);
  TellChange(AComponent, ccOwnerChanged);
}

void TComponent::Remove(TComponent* AComponent) {
  UnindexName(AComponent, true);
  AComponent->FOwner = nullptr;
  const bool hearing = Hears();
  const size_t slot = static_cast<size_t>(AComponent->FSlot);
  AComponent->FSlot = -1;
  if (slot < FComponents.size() && FComponents[slot] == AComponent) {
    FComponents[slot] = nullptr;
    --FComponentCount;
    if (AComponent->Hears()) DropHearerSlot(static_cast<int32_t>(slot));
    if (FComponentCount == 0) {
      FComponents.clear();
      FFirstSlot = 0;
      FSlotCounts.reset();
      FHearerSlots.clear();
    } else if (FSlotWalks == 0 && (FComponents.size() <= SlotsClosedAtOnce ||
                                   FComponents.size() - FComponentCount > static_cast<size_t>(FComponentCount))) {
      CloseUpSlots();
    } else {
      if (FSlotCounts) FSlotCounts->Add(slot, -1);
      while (!FComponents.back()) {
        FComponents.pop_back();
        if (FSlotCounts) FSlotCounts->DropLast();
      }
      while (!FComponents[static_cast<size_t>(FFirstSlot)]) ++FFirstSlot;
      // A hole between components: index and slot part from here on.
      if (!FSlotCounts && HasInnerHoles()) FSlotCounts = std::make_unique<TSlotCounts>(FComponents);
    }
  }
  if (FComponentCount == 0) FNameIndex.reset();
  HearingChanged(hearing);
  TellChange(AComponent, ccOwnerChanged);
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (AComponent->FOwner == this) return;
  // Names stay unique within an owner, also for a component arriving with one.
  if (FindComponent(AComponent->FName)) throw EComponentError("A component named " + AComponent->FName + " already exists");
  ValidateRename(AComponent, String(), AComponent->FName);
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  AComponent->FInsertPending = false;
  if (ComponentState().Contains(csDesigning)) AComponent->SetDesigning(true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (AComponent->FOwner != this) return;
  Notification(AComponent, opRemove);
  Remove(AComponent);
}

void TComponent::DestroyComponents() {
  // Every one goes: the name index with them (made again only if a name is looked up meanwhile).
  FNameIndex.reset();
  while (FComponentCount > 0) {
    TComponent* instance = FComponents.back(); // the last slot always holds one
    if (instance->ComponentState().Contains(csFreeNotification)) RemoveComponent(instance);
    else Remove(instance);
    instance->Free();
  }
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  ChangeState(csDesigning, Value);
  if (SetChildren)
    for (TComponent* c : FComponents)
      if (c) c->SetDesigning(Value, true);
}

namespace {
// Takes AComponent out of AList, where it is at most once; looked for from
// the end, where the newest subscriptions are.
void DropSubscriber(std::vector<TComponent*>& AList, TComponent* AComponent) {
  const auto at = std::find(AList.rbegin(), AList.rend(), AComponent);
  if (at != AList.rend()) AList.erase(std::next(at).base());
}
} // namespace

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (!FOwner || AComponent->FOwner != FOwner) {
    // The lists are symmetric, so the shorter one tells whether the two are
    // subscribed already: one window listening to thousands of components
    // asks each one's short list, not its own long one.
    const bool subscribed = FFreeNotifies.size() <= AComponent->FFreeNotifies.size()
                                ? IndexIn(FFreeNotifies, AComponent) >= 0
                                : IndexIn(AComponent->FFreeNotifies, this) >= 0;
    if (!subscribed) {
      FFreeNotifies.push_back(AComponent);
      AComponent->FFreeNotifies.push_back(this);
      AComponent->ChangeState(csFreeNotification, true);
    }
  }
  ChangeState(csFreeNotification, true);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  DropSubscriber(FFreeNotifies, AComponent);
  DropSubscriber(AComponent->FFreeNotifies, this);
}

void TComponent::RemoveFreeNotifications() {
  // Each subscriber is taken off both lists before it hears, so an override
  // that does not call the base still ends the walk.
  while (!FFreeNotifies.empty()) {
    TComponent* c = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    std::erase(c->FFreeNotifies, this);
    c->Notification(this, opRemove);
  }
}

void TComponent::DropFreeNotificationsBelow(TComponent* AComponent) {
  // The lists are symmetric: the components holding AComponent's free
  // notification are those it holds. Dropping one takes only it out of the
  // list (no one is called), so the walk goes on from the one before.
  std::vector<TComponent*>& holders = AComponent->FFreeNotifies;
  for (size_t i = holders.size(); i-- > 0;) {
    TComponent* c = holders[i];
    TComponent* up = c;
    while (up && up != this && !up->Hears()) up = up->FOwner;
    if (up == this && c != this) c->RemoveFreeNotification(AComponent);
  }
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent) {
    RemoveFreeNotification(AComponent);
    // What the base of each component below would do that the walk does not reach.
    DropFreeNotificationsBelow(AComponent);
  }
  // Backwards over the slots, which stay where they are while the walk lasts:
  // a component leaving meanwhile leaves a hole, one arriving comes after.
  // Only the slots of components that hear are visited: each step takes the
  // last such slot below the one visited before.
  if (FHearerSlots.empty()) return;
  TSlotWalk walk(FSlotWalks);
  for (int32_t below = static_cast<int32_t>(FComponents.size()); !FHearerSlots.empty();) {
    auto it = std::lower_bound(FHearerSlots.begin(), FHearerSlots.end(), below);
    if (it == FHearerSlots.begin()) break;
    below = *--it;
    TComponent* c = static_cast<size_t>(below) < FComponents.size() ? FComponents[static_cast<size_t>(below)] : nullptr;
    if (c && c->Hears()) c->Notification(AComponent, Operation);
  }
}

void TComponent::Loaded() { ChangeState(csLoading, false); }

void TComponent::ChangeState(TComponentStateItem AItem, bool AInclude) noexcept {
  static_assert(std::atomic_ref<TComponentState>::is_always_lock_free);
  std::atomic_ref<TComponentState> word = StateWord();
  TComponentState now = word.load(std::memory_order_relaxed), next;
  do {
    next = now;
    if (AInclude) next.Include(AItem);
    else next.Exclude(AItem);
  } while (!word.compare_exchange_weak(now, next, std::memory_order_acq_rel, std::memory_order_relaxed));
}

void TComponent::GetChildren(const TGetChildProc&, TComponent*) {}
void TComponent::SetChildOrder(TComponent*, int32_t) {}
bool TComponent::HasParent() const { return false; }
TComponent* TComponent::GetParentComponent() const { return nullptr; }
void TComponent::SetParentComponent(TComponent*) {}
TPersistent* TComponent::GetOwner() { return FOwner; }
String TComponent::GetNamePath() { return FName; }

// ---------------------------------------------------------------------------
// Collections

TCollectionItem::TCollectionItem(TCollection* ACollection) {
  if (!ACollection) return;
  ACollection->InsertItem(this, false);
  FAddPending = true;
}

TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

void TCollectionItem::AfterConstruction() {
  inherited::AfterConstruction();
  if (FAddPending) FCollection->Announce(this);
}

void TCollectionItem::BeforeDestruction() {
  inherited::BeforeDestruction();
  SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection* Value) {
  if (FCollection == Value) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) Value->InsertItem(this, true);
}

int32_t TCollectionItem::Index() const {
  const int32_t place = FCollection ? FCollection->PlaceOf(this) : -1;
  return place < 0 ? -1 : place - FCollection->FFirst;
}

void TCollectionItem::SetIndex(int32_t Value) {
  const int32_t current = Index();
  if (current < 0 || current == Value) return;
  FCollection->CloseUp();
  MoveItem(FCollection->FItems, current, Value);
  Changed(true);
}

String TCollectionItem::GetDisplayName() const { return ClassName(); }
void TCollectionItem::SetDisplayName(const String&) { Changed(false); }

void TCollectionItem::Changed(bool AllItems) {
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

TPersistent* TCollectionItem::GetOwner() { return FCollection; }

String TCollectionItem::GetNamePath() {
  if (!FCollection) return ClassName();
  return FCollection->GetNamePath() + "[" + IntToStr(Index()) + "]";
}

TCollection::TCollection(TClass AItemClass) : FItemClass(AItemClass) {
  if (!AItemClass || !AItemClass->InheritsFrom(ClassOf<TCollectionItem>()))
    throw EInvalidCast("A collection's item class derives from TCollectionItem");
}

TCollection::~TCollection() {
  FUpdateCount = 1;
  Clear();
}

TCollectionItem* TCollection::Add() {
  return static_cast<TCollectionItem*>(FItemClass->CreateInstance<TCollection*>(this));
}

TCollectionItem* TCollection::Insert(int32_t Index) {
  TCollectionItem* item = Add();
  item->SetIndex(Index);
  return item;
}

void TCollection::Delete(int32_t Index) {
  TCollectionItem* item = Items(Index);
  Notify(item, cnDeleting);
  item->Free();
}

void TCollection::Clear() {
  if (Count() == 0) return;
  BeginUpdate();
  try {
    while (Count() > 0) FItems.back()->Free();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TCollection*>(Source);
  if (!source) return inherited::Assign(Source);
  if (source == this) return;
  BeginUpdate();
  try {
    Clear();
    for (int32_t i = 0; i < source->Count(); ++i) Add()->Assign(source->Items(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::BeginUpdate() { ++FUpdateCount; }

void TCollection::EndUpdate() {
  --FUpdateCount;
  Changed();
}

TCollectionItem* TCollection::Items(int32_t Index) const {
  if (Index < 0 || Index >= Count()) RaiseListIndex(Index);
  return FItems[static_cast<size_t>(FFirst + Index)];
}

void TCollection::SetItem(int32_t Index, TCollectionItem* Value) { Items(Index)->Assign(Value); }

TCollectionItem* TCollection::FindItemID(int32_t ID) const {
  for (size_t i = static_cast<size_t>(FFirst); i < FItems.size(); ++i)
    if (FItems[i]->FID == ID) return FItems[i];
  return nullptr;
}

TPersistent* TCollection::GetOwner() { return nullptr; }

String TCollection::PropName() {
  TPersistent* owner = GetOwner();
  if (!owner) return String();
  for (const TPublishedProperty* p : GetPublishedProperties(owner->ClassType()))
    if (p->PropType()->Kind() == tkClass && p->IsReadable() && p->GetValue(owner).AsObject() == this) return p->Name();
  return String();
}

String TCollection::GetNamePath() {
  TPersistent* owner = GetOwner();
  if (!owner) return ClassName();
  const String ownerPath = owner->GetNamePath();
  const String prop = ownerPath.empty() ? String() : PropName();
  return prop.empty() ? ClassName() : ownerPath + "." + prop;
}

void TCollection::Update(TCollectionItem*) {}
void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}
void TCollection::SetItemName(TCollectionItem*) {}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

int32_t TCollection::PlaceOf(const TCollectionItem* AItem) const {
  // From both ends at once: an item near either (a collection cleared from
  // its end, items deleted in the order they were added) is found in a few steps.
  for (size_t front = static_cast<size_t>(FFirst), back = FItems.size(); front < back; ++front) {
    if (FItems[--back] == AItem) return static_cast<int32_t>(back);
    if (FItems[front] == AItem) return static_cast<int32_t>(front);
  }
  return -1;
}

void TCollection::CloseUp() {
  FItems.erase(FItems.begin(), FItems.begin() + FFirst);
  FFirst = 0;
}

void TCollection::InsertItem(TCollectionItem* Item, bool AAnnounce) {
  if (AAnnounce && !Item->InheritsFrom(FItemClass)) throw EListError("Invalid property value");
  FItems.push_back(Item);
  Item->FCollection = this;
  Item->FID = FNextID++;
  if (AAnnounce) Announce(Item);
}

void TCollection::Announce(TCollectionItem* Item) {
  // Checked here for items joining from their constructor, whose class is
  // only known once they are fully constructed.
  Item->FAddPending = false;
  if (!Item->InheritsFrom(FItemClass)) throw EListError("Invalid property value");
  SetItemName(Item);
  Notify(Item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  const bool announced = !Item->FAddPending;
  if (announced) Notify(Item, cnExtracting);
  if (const int32_t at = PlaceOf(Item); at >= 0) {
    // The nearer end moves up: the items before it one place on (the first
    // place left free) or the items after it one place back.
    if (at - FFirst < static_cast<int32_t>(FItems.size()) - at) {
      std::move_backward(FItems.begin() + FFirst, FItems.begin() + at, FItems.begin() + at + 1);
      FItems[static_cast<size_t>(FFirst++)] = nullptr;
      if (FFirst >= Count()) CloseUp();
    } else
      FItems.erase(FItems.begin() + at);
  }
  Item->FCollection = nullptr;
  Item->FAddPending = false;
  if (announced) Changed();
}

// ---------------------------------------------------------------------------
// Class registry

namespace {

struct TClassEntry {
  TClass Class;
  HMODULE Module;
  TAddressHome Home; // where the class lay when it was registered
};

struct TClassRegistry {
  std::mutex Lock;
  // Upper-case name -> entries, the visible one last.
  std::map<String, std::vector<TClassEntry>> Classes;
};

void WithdrawModuleClasses(HMODULE AModule);

TClassRegistry& ClassRegistry() {
  static TClassRegistry* registry = [] {
    AddModuleUnloadProc(&WithdrawModuleClasses);
    return new TClassRegistry; // kept to the end: unload procedures may still run at exit
  }();
  return *registry;
}

// A library can be unmapped with a package without being named to the unload
// procedures (the dynamic loader also counts references made by symbol
// binding): an entry whose class no longer lies in the object it lay in is
// gone, whether its range is unmapped or another library took it.
bool Unmapped(const TClassEntry& AEntry) { return AddressHome(AEntry.Class) != AEntry.Home; }

void WithdrawModuleClasses(HMODULE AModule) {
  TClassRegistry& r = ClassRegistry();
  std::lock_guard guard(r.Lock);
  for (auto it = r.Classes.begin(); it != r.Classes.end();) {
    std::erase_if(it->second, [AModule](const TClassEntry& e) { return e.Module == AModule || Unmapped(e); });
    it = it->second.empty() ? r.Classes.erase(it) : std::next(it);
  }
}

} // namespace

void RegisterClass(TClass AClass) {
  if (!AClass) return;
  const HMODULE module = AClass->Module();
  TClassRegistry& r = ClassRegistry();
  std::lock_guard guard(r.Lock);
  std::vector<TClassEntry>& entries = r.Classes[UpperCase(AClass->ClassName())];
  // One entry per module for a name: a module registering the name again replaces its own.
  std::erase_if(entries, [&](const TClassEntry& e) { return e.Class == AClass || e.Module == module; });
  entries.push_back({AClass, module, AddressHome(AClass)});
}

void RegisterClasses(std::initializer_list<TClass> AClasses) {
  for (TClass c : AClasses) RegisterClass(c);
}

void RegisterClassAlias(TClass AClass, const String& AAlias) {
  if (!AClass || AAlias.empty()) return;
  const HMODULE module = AClass->Module();
  TClassRegistry& r = ClassRegistry();
  std::lock_guard guard(r.Lock);
  std::vector<TClassEntry>& entries = r.Classes[UpperCase(AAlias)];
  std::erase_if(entries, [&](const TClassEntry& e) { return e.Class == AClass || e.Module == module; });
  entries.push_back({AClass, module, AddressHome(AClass)});
}

void UnRegisterClass(TClass AClass) {
  if (!AClass) return;
  TClassRegistry& r = ClassRegistry();
  std::lock_guard guard(r.Lock);
  // Its name and every alias.
  for (auto it = r.Classes.begin(); it != r.Classes.end();) {
    std::erase_if(it->second, [AClass](const TClassEntry& e) { return e.Class == AClass; });
    it = it->second.empty() ? r.Classes.erase(it) : std::next(it);
  }
}

TClass GetClass(const String& AClassName) {
  TClassRegistry& r = ClassRegistry();
  std::lock_guard guard(r.Lock);
  auto it = r.Classes.find(UpperCase(AClassName));
  if (it == r.Classes.end()) return nullptr;
  while (!it->second.empty() && Unmapped(it->second.back())) it->second.pop_back();
  if (it->second.empty()) {
    r.Classes.erase(it);
    return nullptr;
  }
  return it->second.back().Class;
}

TClass FindClass(const String& AClassName) {
  if (TClass c = GetClass(AClassName)) return c;
  throw EClassNotFound("Class " + AClassName + " not found");
}

namespace {
// Calls AFound for each published property of AObject that has a declared
// default it does not hold, with the path of AObject from where the walk
// began; with AGroups, the same for its property groups (not the components
// or collections it refers to), "Border.BevelInner." below "Border.".
void ForEachDefaultNotHeld(TObject* AObject, const String& APath, bool AGroups, int ADepth,
                           const std::function<void(TObject*, const String&, const TPublishedProperty*)>& AFound) {
  for (const TPublishedProperty* p : GetPublishedProperties(AObject->ClassType())) {
    if (!p->IsReadable()) continue;
    try {
      if (p->HasDefault() && !p->IsDefault(AObject)) AFound(AObject, APath, p);
      if (!AGroups || ADepth >= 8 || p->PropType()->Kind() != tkClass) continue;
      TObject* group = p->GetValue(AObject).AsObject();
      if (group && group != AObject && !dynamic_cast<TComponent*>(group) && !dynamic_cast<TCollection*>(group))
        ForEachDefaultNotHeld(group, APath + p->Name() + ".", true, ADepth + 1, AFound);
    } catch (...) {
      // On a component being made, a property it cannot read yet counts as
      // holding its default; the defaults check reports the failure.
      if (!AGroups) throw;
    }
  }
}
} // namespace

// Per component class: the paths at which each property is made other than its declared default.
struct TMadeValues {
  std::map<const TPublishedProperty*, std::set<String>> Paths;
};

namespace {

std::mutex& MadeValuesMutex() {
  static std::mutex m;
  return m;
}
std::map<TClass, TMadeValues>& MadeValues() {
  static auto* values = new std::map<TClass, TMadeValues>; // read by writes until the process ends
  return *values;
}
} // namespace

std::vector<String> FindDefaultMismatches(int32_t* ACount) {
  std::vector<String> mismatches;
  int32_t checked = 0;
  for (TClass cls : GetPublishedClasses()) {
    TObject* obj = nullptr;
    // A component is made as a reader makes it (loading): a declared default
    // is what a stored form leaves out, so it must be what a component being
    // read holds before its properties arrive, whatever code-made ones do.
    if (cls->CanCreate<TComponent*>()) {
      TComponentCreationScope loading(TComponentState{csLoading});
      obj = cls->CreateInstance<TComponent*>(nullptr);
    } else if (cls->CanCreate<>()) obj = cls->CreateInstance<>();
    else continue;
    for (const TPublishedProperty* p : GetPublishedProperties(cls))
      if (p->HasDefault()) ++checked;
    ForEachDefaultNotHeld(obj, "", false, 0, [&](TObject* AObject, const String&, const TPublishedProperty* p) {
      mismatches.push_back(cls->ClassName() + "." + p->Name() + " reads " + p->GetValue(AObject).ToString() +
                           ", declared " + p->Default().ToString());
    });
    obj->Free();
  }
  if (ACount) *ACount = checked;
  return mismatches;
}

void TComponent::KV_EndConstruction() {
  inherited::KV_EndConstruction();
  const TClass cls = ClassType();
  {
    std::lock_guard guard(MadeValuesMutex());
    if (MadeValues().count(cls)) return;
  }
  TMadeValues made;
  ForEachDefaultNotHeld(this, "", true, 0,
                        [&](TObject*, const String& APath, const TPublishedProperty* p) { made.Paths[p].insert(APath); });
  std::lock_guard guard(MadeValuesMutex());
  MadeValues().emplace(cls, std::move(made));
}

const TMadeValues* GetMadeValues(TClass AClass) {
  std::lock_guard guard(MadeValuesMutex());
  auto it = MadeValues().find(AClass);
  // A class's entry is made once and never changed: it is read without the lock.
  return it == MadeValues().end() || it->second.Paths.empty() ? nullptr : &it->second;
}

bool IsMadeOtherThanDefault(const TMadeValues* AValues, const String& APath, const TPublishedProperty* AProperty) {
  if (!AValues) return false;
  auto property = AValues->Paths.find(AProperty);
  return property != AValues->Paths.end() && property->second.count(APath) != 0;
}

String GetClassNameBase(TClass AClass) {
  String name = AClass->ClassName();
  // A class declared in a nested scope is named by its own name.
  if (const size_t scope = name.rfind(':'); scope != String::npos) name = name.substr(scope + 1);
  auto capital = [](char C) { return C >= 'A' && C <= 'Z'; };
  // The "T" and a library prefix go: "TWYSignalGen" -> "SignalGen", "TButton" -> "Button".
  for (int32_t dropped = 0; dropped < 3 && name.size() > 2 && capital(name[0]) && capital(name[1]); ++dropped)
    name.erase(0, 1);
  return name;
}

// ---------------------------------------------------------------------------
// TStrings

namespace {
// Runs AAction inside BeginUpdate/EndUpdate, ending the update also when it raises.
template <class F> void InUpdate(TStrings* AStrings, F&& AAction) {
  AStrings->BeginUpdate();
  try {
    AAction();
  } catch (...) {
    AStrings->EndUpdate();
    throw;
  }
  AStrings->EndUpdate();
}

bool IsSpace(char c) { return static_cast<unsigned char>(c) <= ' '; }

String JoinDelimited(const TStrings& AList, char ADelimiter, char AQuote, bool AStrict) {
  const int32_t count = AList.Count();
  if (count == 1 && AList.Strings(0).empty()) return String(2, AQuote);
  String result;
  for (int32_t i = 0; i < count; ++i) {
    const String s = AList.Strings(i);
    if (i > 0) result += ADelimiter;
    const bool quote = std::any_of(s.begin(), s.end(), [&](char c) {
      return c == AQuote || c == ADelimiter || (!AStrict && IsSpace(c));
    });
    result += quote ? AnsiQuotedStr(s, AQuote) : s;
  }
  return result;
}

void SplitDelimited(TStrings& AList, const String& AText, char ADelimiter, char AQuote, bool AStrict) {
  InUpdate(&AList, [&] {
    AList.Clear();
    const size_t n = AText.size();
    size_t p = 0;
    auto skipSpaces = [&] {
      if (!AStrict)
        while (p < n && IsSpace(AText[p])) ++p;
    };
    skipSpaces();
    while (p < n) {
      String item;
      if (AText[p] == AQuote) {
        // Quoted: a doubled quote stands for one; an unclosed quote runs to the end.
        for (++p; p < n; ++p) {
          if (AText[p] != AQuote) item += AText[p];
          else if (p + 1 < n && AText[p + 1] == AQuote) item += AText[++p];
          else {
            ++p;
            break;
          }
        }
      } else {
        const size_t start = p;
        while (p < n && AText[p] != ADelimiter && (AStrict || !IsSpace(AText[p]))) ++p;
        item = AText.substr(start, p - start);
      }
      AList.Add(item);
      skipSpaces();
      if (p < n && AText[p] == ADelimiter) {
        // A delimiter at the very end ends an empty last item.
        if (p + 1 == n) AList.Add(String());
        ++p;
        skipSpaces();
      }
    }
  });
}
} // namespace

int32_t TStrings::Add(const String& S) { return AddObject(S, nullptr); }

int32_t TStrings::AddObject(const String& S, TObject* AObject) {
  const int32_t index = GetCount();
  InsertObject(index, S, AObject);
  return index;
}

void TStrings::AddStrings(TStrings* AStrings) {
  if (!AStrings) return;
  InUpdate(this, [&] {
    const int32_t count = AStrings->GetCount();
    for (int32_t i = 0; i < count; ++i) AddObject(AStrings->Get(i), AStrings->GetObject(i));
  });
}

void TStrings::InsertObject(int32_t Index, const String& S, TObject* AObject) {
  InUpdate(this, [&] {
    Insert(Index, S);
    PutObject(Index, AObject);
  });
}

void TStrings::Exchange(int32_t Index1, int32_t Index2) {
  InUpdate(this, [&] {
    const String s = Get(Index1);
    TObject* o = GetObject(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, s);
    PutObject(Index2, o);
  });
}

void TStrings::Move(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  // Both indexes are checked before anything is removed.
  if (NewIndex < 0 || NewIndex >= GetCount()) IndexError(NewIndex);
  InUpdate(this, [&] {
    const String s = Get(CurIndex);
    TObject* o = GetObject(CurIndex);
    Delete(CurIndex);
    InsertObject(NewIndex, s, o);
  });
}

int32_t TStrings::IndexOf(const String& S) const {
  const int32_t count = GetCount();
  for (int32_t i = 0; i < count; ++i)
    if (CompareStrings(Get(i), S) == 0) return i;
  return -1;
}

int32_t TStrings::IndexOfName(const String& Name) const {
  const int32_t count = GetCount();
  for (int32_t i = 0; i < count; ++i) {
    const String s = Get(i);
    const size_t p = s.find(FNameValueSeparator);
    if (p != String::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
  }
  return -1;
}

String TStrings::CommaText() const { return JoinDelimited(*this, ',', '"', false); }
void TStrings::SetCommaText(const String& Value) { SplitDelimited(*this, Value, ',', '"', false); }
String TStrings::DelimitedText() const { return JoinDelimited(*this, FDelimiter, FQuoteChar, FStrictDelimiter); }
void TStrings::SetDelimitedText(const String& Value) {
  SplitDelimited(*this, Value, FDelimiter, FQuoteChar, FStrictDelimiter);
}

String TStrings::Names(int32_t Index) const {
  const String s = Get(Index);
  const size_t p = s.find(FNameValueSeparator);
  return p == String::npos ? String() : s.substr(0, p);
}

String TStrings::Values(const String& Name) const {
  const int32_t index = IndexOfName(Name);
  return index < 0 ? String() : ValueFromIndex(index);
}

void TStrings::SetValues(const String& Name, const String& Value) {
  const int32_t index = IndexOfName(Name);
  if (Value.empty()) {
    if (index >= 0) Delete(index);
  } else if (index < 0) {
    Add(Name + FNameValueSeparator + Value);
  } else {
    Put(index, Name + FNameValueSeparator + Value);
  }
}

String TStrings::ValueFromIndex(int32_t Index) const {
  const String s = Get(Index);
  const size_t p = s.find(FNameValueSeparator);
  return p == String::npos ? String() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int32_t Index, const String& Value) {
  if (Value.empty()) Delete(Index);
  else Put(Index, Names(Index) + FNameValueSeparator + Value);
}

void TStrings::BeginUpdate() {
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) SetUpdateState(false);
}

bool TStrings::Equals(TStrings* AStrings) const {
  if (!AStrings) return false;
  const int32_t count = GetCount();
  if (count != AStrings->GetCount()) return false;
  for (int32_t i = 0; i < count; ++i)
    if (Get(i) != AStrings->Get(i)) return false;
  return true;
}

void TStrings::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TStrings*>(Source);
  if (!source) {
    inherited::Assign(Source);
    return;
  }
  if (source == this) return;
  InUpdate(this, [&] {
    Clear();
    FDelimiter = source->FDelimiter;
    FQuoteChar = source->FQuoteChar;
    FStrictDelimiter = source->FStrictDelimiter;
    FNameValueSeparator = source->FNameValueSeparator;
    FLineBreak = source->FLineBreak;
    AddStrings(source);
  });
}

void TStrings::LoadFromStream(TStream* Stream) {
  if (!Stream) throw EArgumentNilException();
  String text;
  char buf[64 * 1024];
  for (int64_t n; (n = Stream->Read(buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  SetTextStr(text);
}

void TStrings::SaveToStream(TStream* Stream) const {
  if (!Stream) throw EArgumentNilException();
  const String text = GetTextStr();
  Stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TStrings::LoadFromFile(const String& FileName) {
  TOwnedObject<TFileStream> file(Construct<TFileStream>(FileName, fmOpenRead | fmShareDenyWrite));
  LoadFromStream(file.get());
}

void TStrings::SaveToFile(const String& FileName) const {
  TOwnedObject<TFileStream> file(Construct<TFileStream>(FileName, fmCreate));
  SaveToStream(file.get());
}

TObject* TStrings::GetObject(int32_t) const { return nullptr; }

void TStrings::Put(int32_t Index, const String& S) {
  TObject* o = GetObject(Index);
  InUpdate(this, [&] {
    Delete(Index);
    InsertObject(Index, S, o);
  });
}

void TStrings::PutObject(int32_t, TObject*) {}

String TStrings::GetTextStr() const {
  String result;
  const int32_t count = GetCount();
  for (int32_t i = 0; i < count; ++i) {
    result += Get(i);
    result += FLineBreak;
  }
  return result;
}

void TStrings::SetTextStr(const String& Value) {
  InUpdate(this, [&] {
    Clear();
    const size_t n = Value.size();
    for (size_t p = 0; p < n;) {
      size_t end = p;
      while (end < n && Value[end] != '\r' && Value[end] != '\n') ++end;
      Add(Value.substr(p, end - p));
      if (end < n && Value[end] == '\r') ++end;
      if (end < n && Value[end] == '\n') ++end;
      p = end;
    }
  });
}

void TStrings::SetUpdateState(bool) {}

int32_t TStrings::CompareStrings(const String& S1, const String& S2) const { return CompareText(S1, S2); }

void TStrings::IndexError(int32_t Index) {
  throw EStringListError("List index out of bounds (" + IntToStr(Index) + ")");
}

// ---------------------------------------------------------------------------
// TStringList

TStringList::~TStringList() {
  FOnChange = nullptr;
  FOnChanging = nullptr;
  if (FOwnsObjects)
    for (TStringItem& item : FList) FreeObject(std::exchange(item.FObject, nullptr));
}

void TStringList::CheckIndex(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) IndexError(Index);
}

void TStringList::CheckUnsorted() const {
  if (FSorted) throw EStringListError("Operation not allowed on sorted list");
}

void TStringList::NotifyChanging() {
  if (UpdateCount() == 0) Changing();
}

void TStringList::NotifyChanged() {
  if (UpdateCount() == 0) Changed();
}

void TStringList::Changing() {
  if (FOnChanging) FOnChanging(this);
}

void TStringList::Changed() {
  if (FOnChange) FOnChange(this);
}

void TStringList::SetUpdateState(bool Updating) {
  if (Updating) Changing();
  else Changed();
}

String TStringList::Get(int32_t Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].FString;
}

TObject* TStringList::GetObject(int32_t Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].FObject;
}

void TStringList::Put(int32_t Index, const String& S) {
  CheckUnsorted();
  CheckIndex(Index);
  NotifyChanging();
  FList[static_cast<size_t>(Index)].FString = S;
  NotifyChanged();
}

void TStringList::PutObject(int32_t Index, TObject* AObject) {
  CheckIndex(Index);
  NotifyChanging();
  FList[static_cast<size_t>(Index)].FObject = AObject;
  NotifyChanged();
}

void TStringList::InsertItem(int32_t Index, const String& S, TObject* AObject) {
  NotifyChanging();
  FList.insert(FList.begin() + Index, TStringItem{S, AObject});
  NotifyChanged();
}

int32_t TStringList::AddObject(const String& S, TObject* AObject) {
  int32_t index = GetCount();
  if (FSorted && Find(S, index)) {
    switch (FDuplicates) {
    case dupIgnore:
      return index;
    case dupError:
      throw EStringListError("String list does not allow duplicates");
    case dupAccept:
      // After the equal items, so equal strings keep the order they were added in.
      while (index < GetCount() && CompareStrings(FList[static_cast<size_t>(index)].FString, S) == 0) ++index;
      break;
    }
  }
  InsertItem(index, S, AObject);
  return index;
}

void TStringList::Insert(int32_t Index, const String& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int32_t Index, const String& S, TObject* AObject) {
  CheckUnsorted();
  if (Index < 0 || Index > GetCount()) IndexError(Index);
  InsertItem(Index, S, AObject);
}

void TStringList::Delete(int32_t Index) {
  CheckIndex(Index);
  NotifyChanging();
  TObject* o = FList[static_cast<size_t>(Index)].FObject;
  FList.erase(FList.begin() + Index);
  if (FOwnsObjects) FreeObject(o);
  NotifyChanged();
}

void TStringList::Clear() {
  if (FList.empty()) return;
  NotifyChanging();
  std::vector<TStringItem> old;
  old.swap(FList);
  if (FOwnsObjects)
    for (TStringItem& item : old) FreeObject(item.FObject);
  NotifyChanged();
}

void TStringList::Exchange(int32_t Index1, int32_t Index2) {
  CheckUnsorted();
  CheckIndex(Index1);
  CheckIndex(Index2);
  NotifyChanging();
  std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
  NotifyChanged();
}

void TStringList::Move(int32_t CurIndex, int32_t NewIndex) {
  CheckUnsorted();
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  if (CurIndex == NewIndex) return;
  NotifyChanging();
  const auto cur = FList.begin() + CurIndex, target = FList.begin() + NewIndex;
  if (CurIndex < NewIndex) std::rotate(cur, cur + 1, target + 1);
  else std::rotate(target, cur, cur + 1);
  NotifyChanged();
}

bool TStringList::Find(const String& S, int32_t& Index) const {
  // Lower bound: the first item not less than S.
  int32_t low = 0, high = GetCount();
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (CompareStrings(FList[static_cast<size_t>(mid)].FString, S) < 0) low = mid + 1;
    else high = mid;
  }
  Index = low;
  return low < GetCount() && CompareStrings(FList[static_cast<size_t>(low)].FString, S) == 0;
}

int32_t TStringList::IndexOf(const String& S) const {
  if (!FSorted) return inherited::IndexOf(S);
  int32_t index = -1;
  return Find(S, index) ? index : -1;
}

int32_t TStringList::CompareStrings(const String& S1, const String& S2) const {
  return FCaseSensitive ? CompareStr(S1, S2) : CompareText(S1, S2);
}

void TStringList::SortBy(const TStringListSortCompare& Compare) {
  // Stable merge sort of positions; the comparison sees the list unchanged and
  // a comparison that is not a consistent order cannot make it run out of bounds.
  const size_t n = FList.size();
  std::vector<int32_t> order(n), tmp(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<int32_t>(i);
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      size_t a = lo, b = mid, out = lo;
      while (a < mid && b < hi) tmp[out++] = Compare(this, order[b], order[a]) < 0 ? order[b++] : order[a++];
      while (a < mid) tmp[out++] = order[a++];
      while (b < hi) tmp[out++] = order[b++];
    }
    order.swap(tmp);
  }
  std::vector<TStringItem> sorted;
  sorted.reserve(n);
  for (int32_t i : order) sorted.push_back(std::move(FList[static_cast<size_t>(i)]));
  FList.swap(sorted);
}

int32_t TStringList::CompareItems(TStringList* List, int32_t Index1, int32_t Index2) {
  return List->CompareStrings(List->FList[static_cast<size_t>(Index1)].FString,
                              List->FList[static_cast<size_t>(Index2)].FString);
}

void TStringList::Sort() { CustomSort(&CompareItems); }

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  if (FSorted || FList.size() < 2) return;
  NotifyChanging();
  SortBy(Compare);
  NotifyChanged();
}

void TStringList::SetSorted(bool Value) {
  if (Value == FSorted) return;
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (Value == FCaseSensitive) return;
  FCaseSensitive = Value;
  if (FSorted && FList.size() > 1) {
    NotifyChanging();
    SortBy(&CompareItems);
    NotifyChanged();
  }
}

void TStringList::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TStringList*>(Source);
  if (!source || source == this) {
    inherited::Assign(Source);
    return;
  }
  // Take the source's order rules first, so its items arrive as they are.
  InUpdate(this, [&] {
    Clear();
    FSorted = source->FSorted;
    FDuplicates = source->FDuplicates;
    FCaseSensitive = source->FCaseSensitive;
    inherited::Assign(Source);
  });
}

} // namespace Korvane
