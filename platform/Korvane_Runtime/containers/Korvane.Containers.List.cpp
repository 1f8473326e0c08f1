/*
 * Keeps the change and destroy subscriptions of notifying objects and implements the string and
 * object array lists. A notifying object creates its subscription store on the first subscription
 * and forwards later calls to it; subscribing returns a handle, which is what unsubscribing takes.
 * Destroy subscribers are called from BeforeDestruction. The lists search FList directly but add
 * items through Add and Append, and their filling constructors hand the base a callback that does
 * the adding.
 */
#include "Korvane.Containers.List.h"

#include <algorithm>
#include <mutex>

#include "System.Classes.h"

namespace Korvane {

namespace {

// One mutex guards both subscription lists. It is held only while a list is read or changed, not
// while a subscriber runs, so a subscriber may itself subscribe or unsubscribe without deadlock.
class TChangeNotifySupport : public TInterfacedObject, public IChangeNotifySupport {
  KV_CLASS_INLINE(TChangeNotifySupport, TInterfacedObject, IChangeNotifySupport)
public:
  void ChangeNotify() override { Call(FChange); }
  void DestroyNotify() override { Call(FDestroy); }
  TProc<> AddChangeNotification(const TProc<>& AProc) override { return Add(FChange, AProc); }
  bool RemoveChangeNotification(const TProc<>& AProc) override { return Remove(FChange, AProc); }
  TProc<> AddDestroyNotification(const TProc<>& AProc) override { return Add(FDestroy, AProc); }
  bool RemoveDestroyNotification(const TProc<>& AProc) override { return Remove(FDestroy, AProc); }

private:
  using TList = std::vector<TProc<>>;

  TProc<> Add(TList& AList, const TProc<>& AProc) {
    // A wrapper of its own gives every subscription a distinct identity, even
    // when one procedure is subscribed twice.
    TProc<> handle = [AProc] { AProc(); };
    std::lock_guard guard(FMutex);
    AList.push_back(handle);
    return handle;
  }

  bool Remove(TList& AList, const TProc<>& AHandle) {
    std::lock_guard guard(FMutex);
    // Matches the wrapper that Add returned; the procedure originally passed in is a different
    // object and yields false.
    auto it = std::find(AList.begin(), AList.end(), AHandle);
    if (it == AList.end()) return false;
    AList.erase(it);
    return true;
  }

  void Call(TList& AList) {
    // Iterating over a copy keeps the loop valid when a subscriber changes the list. A procedure
    // added during the round is first called in the next one.
    TList snapshot;
    {
      std::lock_guard guard(FMutex);
      if (AList.empty()) return;
      snapshot = AList;
    }
    for (const TProc<>& proc : snapshot) {
      bool live;
      {
        // Checked again before each call: if A and B are subscribed and A removes B, B is still in
        // the snapshot but is skipped.
        std::lock_guard guard(FMutex);
        live = std::find(AList.begin(), AList.end(), proc) != AList.end();
      }
      if (live) proc();
    }
  }

  std::mutex FMutex;
  TList FChange;
  TList FDestroy;
};

} // namespace

Ref<IChangeNotifySupport> CreateChangeNotifySupport() { return TChangeNotifySupport::Create(); }

KV_CLASS_IMPL(TInterfacedChangeNotifyObject)

IChangeNotifySupport& TInterfacedChangeNotifyObject::Support() {
  if (!FChangeNotifySupport) FChangeNotifySupport = CreateChangeNotifySupport();
  return *FChangeNotifySupport;
}

void TInterfacedChangeNotifyObject::BeforeDestruction() {
  inherited::BeforeDestruction();
  // The local reference keeps the store alive while its subscribers run. An object nobody
  // subscribed to has no store, and none is created here.
  if (Ref<IChangeNotifySupport> support = FChangeNotifySupport) support->DestroyNotify();
}

TProc<> TInterfacedChangeNotifyObject::AddChangeNotification(const TProc<>& AProc) {
  return Support().AddChangeNotification(AProc);
}

void TInterfacedChangeNotifyObject::RemoveChangeNotification(const TProc<>& AProc) {
  // Without a store there is nothing to remove, so none is created; an unknown handle is ignored
  // silently.
  if (FChangeNotifySupport) FChangeNotifySupport->RemoveChangeNotification(AProc);
}

TProc<> TInterfacedChangeNotifyObject::AddDestroyNotification(const TProc<>& AProc) {
  return Support().AddDestroyNotification(AProc);
}

void TInterfacedChangeNotifyObject::RemoveDestroyNotification(const TProc<>& AProc) {
  if (FChangeNotifySupport) FChangeNotifySupport->RemoveDestroyNotification(AProc);
}

// ---------------------------------------------------------------------------
// TStringArrayList

KV_CLASS_IMPL(TStringArrayList)

TStringArrayList::TStringArrayList(TStrings* AStrings)
    : TBase(TFill([AStrings](TTypedInterfacedChangeNotifyObject<String>* ASelf) {
        auto* self = static_cast<TStringArrayList*>(ASelf);
        const int32_t count = AStrings->Count();
        for (int32_t i = 0; i < count; ++i) self->Add(AStrings->Strings(i));
      })) {}

TStringArrayList* TStringArrayList::CreateArray(const std::vector<String>& AItems) {
  // AItems is captured by reference, so the fill has to run before Create returns.
  return TStringArrayList::Create(TFill([&AItems](TTypedInterfacedChangeNotifyObject<String>* ASelf) {
    static_cast<TStringArrayList*>(ASelf)->Append(AItems);
  }));
}

// Linear search for the first equal string; -1 when there is none.
int32_t TStringArrayList::IndexOf(const String& AText) {
  auto it = std::find(FList.begin(), FList.end(), AText);
  return it == FList.end() ? -1 : static_cast<int32_t>(it - FList.begin());
}

Ref<IStringArrayList> TStringArrayList::AddUnique(const String& AText) {
  if (IndexOf(AText) < 0) Add(AText);
  return StringSelf();
}

// Joins without quoting: "a", "b", "c" with "-" give "a-b-c", a single item gets no delimiter, and
// an empty list gives an empty string.
String TStringArrayList::AsDelimiterText(const String& ADelimiter) {
  String res;
  for (size_t i = 0; i < FList.size(); ++i) {
    if (i > 0) res += ADelimiter;
    res += FList[i];
  }
  return res;
}

void TStringArrayList::ToStrings(TStrings* AStrings, bool AAppend) {
  // Every BeginUpdate needs its EndUpdate, hence the call on both the exception path and the
  // normal one. Clearing inside the bracket makes replacement a single update for the target.
  AStrings->BeginUpdate();
  try {
    if (!AAppend) AStrings->Clear();
    for (const String& s : FList) AStrings->Add(s);
  } catch (...) {
    AStrings->EndUpdate();
    throw;
  }
  AStrings->EndUpdate();
}

Ref<IStringArrayList> TStringArrayList::AddStrings(TStrings* AStrings) {
  // The count is read once, so strings appended to the source during the loop are not copied.
  const int32_t count = AStrings->Count();
  for (int32_t i = 0; i < count; ++i) Add(AStrings->Strings(i));
  return StringSelf();
}

// ---------------------------------------------------------------------------
// TObjectArrayList

KV_CLASS_IMPL(TObjectArrayList)

TObjectArrayList* TObjectArrayList::CreateArray(const std::vector<TObject*>& AItems) {
  return TObjectArrayList::Create(TFill([&AItems](TTypedInterfacedChangeNotifyObject<TObject*>* ASelf) {
    static_cast<TObjectArrayList*>(ASelf)->Append(AItems);
  }));
}

// The first half of the instantiations the header declares extern (the other
// half is in Korvane.Containers.List.Instances.cpp).
KV_CONTAINERS_NUMBER_INSTANCES_()

} // namespace Korvane
