// Bindings between pins and published properties (PinlaceBindingPkg): a
// binding gives a property of a component (or of a persistent a component
// owns) a pin, so that what arrives on the pin sets the property.
//
// Rules kept here:
// - Binding classes are registered (RegisterPinBindings) with the attribute
//   RZPinBindingAttribute (display name, mode, value type); a registration fits
//   a property of exactly that value type that is not RZExcludeBindings and
//   offers the access the mode needs (sinks write, sources read, state pins both).
//   A package unloaded takes its registrations and the bindings of its
//   classes along (their pins with them; their stored items stay).
// - Bindings belong to the binding manager of the object's root (RZGetManager);
//   without a manager nothing can be bound. A binding goes when its object's
//   component goes, when the component whose property it sets through a
//   reference (a path such as "Peer.Level") goes, when its object (a
//   persistent, such as a collection item) or the persistent its path leads
//   to (as "Channel.Gain" through a reference to an item) is freed, when it
//   is removed, or with the manager; its pin goes with it.
// - A binding through a reference (or a property group) follows it: each
//   value it sets, sends or calls with goes to the object the path leads to
//   then (nothing while it leads nowhere or to an object without a fitting
//   member), so a reference re-pointed, or a group its owner replaced, feeds
//   the new object, as the stored path names it. The
//   component (or persistent) it now leads to is the one the binding goes
//   with: noticed on the main thread, at the binding's next use there, or at
//   the latest when the one it was bound to goes (a persistent freed on
//   another thread takes it along).
// - Adding a binding never touches the present ones (their pins keep their
//   wires); RemoveBinding removes every binding of the property.
// - A component's bindings are stored with it (the serialiser's Bindings
//   option), each with its pin's wires as a pin stores its own (a source or
//   state pin's far pins by link name, the state groups it is in): no
//   published pin stores those. A read joins them once the binding is made.
//   So are those of its collection items (of its own collections and theirs),
//   the path naming the item by collection and place ("Channels[1].Gain").
// - A save path names each property by its name or, as stored forms may, by
//   an older name (OldNameAttribute); a binding keeps the path by the present
//   names (GetSavePath), its pin the name it is given (the path as given when none).
// - A manager's bindings may be asked for, updated (UpdateBindings) and made
//   or removed on any thread: a binding that goes while another thread
//   updates it is freed once that update is done (the thread that removes it
//   waits for it, unless it removes it from within that update itself).
#pragma once

#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Korvane.Containers.List.h"
#include "Korvane.PersistentDestruction.h"
#include "Korvane.Types.h"
#include "RZPinList.h"
#include "RZValuePins.h"

namespace Korvane {

class TRZPinBindingManager;

// What a binding does with its property: a source pin sends it, a sink or
// multi-sink pin sets it, a state pin does both; methods are called by a pin
// (clock) or take their parameter from one.
enum TRZBindingMode : uint8_t { bmSource, bmSink, bmMultiSink, bmState, bmMethod, bmMethodParameter };

// On a property: it offers no binding.
class RZExcludeBindings : public TCustomAttribute {
  KV_CLASS(RZExcludeBindings, TCustomAttribute)
};

// On a binding class: its display name, mode and the value type it binds.
class RZPinBindingAttribute : public TCustomAttribute {
  KV_CLASS(RZPinBindingAttribute, TCustomAttribute)
public:
  RZPinBindingAttribute(const String& ADisplayName, TRZBindingMode AMode, const TTypeInfo* AValueType)
      : DisplayName(ADisplayName), Mode(AMode), ValueType(AValueType) {}
  String DisplayName;
  TRZBindingMode Mode;
  const TTypeInfo* ValueType;
};

// One bound property: the object, the property's save path and the pin.
class TRZBasicPinBinding : public TObject {
  KV_CLASS(TRZBasicPinBinding, TObject)
public:
  ~TRZBasicPinBinding() override;
  TObject* GetObject() const { return FObject; }
  const String& GetSavePath() const { return FSavePath; }
  // The object that has the property (the object, or a group the path leads
  // to), as last followed on the main thread.
  TObject* GetTarget() const { return FTarget; }
  // The property (or method, below) as bound.
  const TPublishedProperty* GetProperty() const { return FProperty; }
  TRZBasicPin* GetPin() const { return FPin.Get(); }
  // The component that owns the pin (the object, or the component that owns it).
  TComponent* GetComponent() const { return FComponent; }
  // The published method a method binding calls (nullptr for a property binding).
  const TPublishedMethod* GetMethod() const { return FMethod; }
  // Sends the property's value out of the pin when it changed since last sent
  // (source and state bindings); other bindings do nothing.
  virtual void Update() {}
  // Called once by the manager: makes the pin (CreatePin) named APinName.
  void Bind(TObject* AObject, const String& ASavePath, TObject* ATarget, const TPublishedProperty* AProperty,
            TComponent* AComponent, const String& APinName);
  // Called once by the manager for a method binding.
  void BindMethod(TObject* AObject, const String& ASavePath, TObject* ATarget, const TPublishedMethod* AMethod,
                  TComponent* AComponent, const String& APinName);

protected:
  // The object the path leads to now and its property (or method) to use:
  // the bound ones for a path without a reference; nullptr when it leads
  // nowhere or to an object whose member does not fit the binding.
  TObject* Follow(const TPublishedProperty*& AProperty);
  TObject* FollowMethod(const TPublishedMethod*& AMethod);
  // The pin of the binding, owned by AComponent under ALock.
  virtual Ref<TRZBasicPin> CreatePin(TComponent* AComponent, const Ref<IBasicLock>& ALock) = 0;

private:
  TObject* FObject = nullptr;
  String FSavePath;
  TObject* FTarget = nullptr;
  const TPublishedProperty* FProperty = nullptr;
  const TPublishedMethod* FMethod = nullptr;
  TComponent* FComponent = nullptr;
  Ref<TRZBasicPin> FPin;
  // Set when bound: whether the path goes through a reference, what the
  // member it leads to must offer, and the manager that follows it.
  bool FThrough = false;
  const TTypeInfo* FValueType = nullptr;
  bool FReadable = false, FWritable = false;
  TRZPinBindingManager* FManager = nullptr;
  TObject* FollowPath(const TPublishedProperty*& AProperty, const TPublishedMethod*& AMethod);
  // Whether the member a path leads to now fits this binding.
  bool FitsFollowed(const TPublishedProperty* AProperty, const TPublishedMethod* AMethod) const;
  // Under the manager's lock: updates under way, and whether the binding is
  // removed and waits for them to end.
  friend class TRZPinBindingManager;
  int32_t FUses = 0;
  bool FRetired = false;
  size_t FSlot = 0; // its place in the manager's list
};

// A binding whose sink pin of class TPin sets the property to each value that arrives.
template <class T, class TPin> class TRZTypedSinkPinBinding : public TRZBasicPinBinding {
  KV_CLASS_INLINE(TRZTypedSinkPinBinding, TRZBasicPinBinding)
protected:
  Ref<TRZBasicPin> CreatePin(TComponent* AComponent, const Ref<IBasicLock>& ALock) override {
    return TPin::Create(AComponent, ALock, [this](TRZBasicPin*, const T& AValue, bool) {
      const TPublishedProperty* property;
      if (TObject* target = this->Follow(property)) property->template Set<T>(target, AValue);
    });
  }
};

// Sink bindings for the plain value types.
#define KV_RZ_SINK_BINDING(Name, Type)                                                                             \
  using TRZ##Name##SinkPinBindingBase = TRZTypedSinkPinBinding<Type, TRZ##Name##SinkPin>;                        \
  class TRZ##Name##SinkPinBinding : public TRZ##Name##SinkPinBindingBase {                                         \
    KV_CLASS(TRZ##Name##SinkPinBinding, TRZ##Name##SinkPinBindingBase)                                             \
  };
KV_RZ_SINK_BINDING(Bool, bool)
KV_RZ_SINK_BINDING(Integer, int32_t)
KV_RZ_SINK_BINDING(Cardinal, uint32_t)
KV_RZ_SINK_BINDING(Int64, int64_t)
KV_RZ_SINK_BINDING(Float, float)
KV_RZ_SINK_BINDING(Real, double)
KV_RZ_SINK_BINDING(String, String)
#undef KV_RZ_SINK_BINDING

// A binding whose source pin of class TPin sends the property's value: at once
// when bound and on each Update that finds it changed.
template <class T, class TPin> class TRZTypedSourcePinBinding : public TRZBasicPinBinding {
  KV_CLASS_INLINE(TRZTypedSourcePinBinding, TRZBasicPinBinding)
public:
  void Update() override {
    auto* pin = static_cast<TPin*>(GetPin());
    const TPublishedProperty* property;
    TObject* target = pin ? this->Follow(property) : nullptr;
    if (target) pin->SetValue(property->template Get<T>(target));
  }

protected:
  Ref<TRZBasicPin> CreatePin(TComponent* AComponent, const Ref<IBasicLock>& ALock) override {
    Ref<TPin> pin = TPin::Create(AComponent, ALock);
    pin->SetValue(GetProperty()->template Get<T>(GetTarget()));
    return pin;
  }
};

// Marks, for its scope on this thread, a state binding that sends the value
// its property took; Entered is false when the binding sends one already.
class TRZSendingTakenScope {
public:
  explicit TRZSendingTakenScope(const void* ABinding);
  ~TRZSendingTakenScope();
  TRZSendingTakenScope(const TRZSendingTakenScope&) = delete;
  TRZSendingTakenScope& operator=(const TRZSendingTakenScope&) = delete;
  bool Entered() const { return FBinding != nullptr; }

private:
  const void* FBinding;
};

// A binding whose state pin of class TPin holds the property's value: it sets
// the property to what joined pins send (when the property takes another value,
// its setter limiting it, the pin holds and sends the value taken, except to
// a value that arrives while it sends one on that thread: joined pins whose
// properties take no common value end there), sends the property's changes
// (Update) and replays the value to each pin that joins. The property is set
// and read inside the component's lock (a value arriving while the component
// goes is refused); the value taken is sent after the lock is left, so two
// joined state bindings taking values on two threads never wait on each
// other's component.
template <class T, class TPin> class TRZTypedStatePinBinding : public TRZTypedSourcePinBinding<T, TPin> {
  using TSourceBase = TRZTypedSourcePinBinding<T, TPin>;
  KV_CLASS_INLINE(TRZTypedStatePinBinding, TSourceBase)
protected:
  Ref<TRZBasicPin> CreatePin(TComponent* AComponent, const Ref<IBasicLock>& ALock) override {
    Ref<TPin> pin = TPin::Create(AComponent, nullptr, [this, lock = ALock](TRZBasicPin* APin, const T& AValue, bool) {
      T taken{};
      bool took = false;
      auto take = [&] {
        const TPublishedProperty* property;
        TObject* target = this->Follow(property);
        if (!target) return;
        property->template Set<T>(target, AValue);
        taken = property->template Get<T>(target);
        took = true;
      };
      if (!lock) take();
      else {
        TWriteHold hold(lock);
        if (!hold.Granted()) return;
        take();
      }
      if (!took) return;
      const TRZSendingTakenScope sending(this);
      if (sending.Entered()) static_cast<TPin*>(APin)->SetValue(taken);
    });
    pin->SetValue(this->GetProperty()->template Get<T>(this->GetTarget()));
    return pin;
  }
};

// Source and state bindings for the plain value types.
#define KV_RZ_SOURCE_STATE_BINDING(Name, Type)                                                                     \
  using TRZ##Name##SourcePinBindingBase = TRZTypedSourcePinBinding<Type, TRZ##Name##SourcePin>;                  \
  class TRZ##Name##SourcePinBinding : public TRZ##Name##SourcePinBindingBase {                                     \
    KV_CLASS(TRZ##Name##SourcePinBinding, TRZ##Name##SourcePinBindingBase)                                         \
  };                                                                                                               \
  using TRZ##Name##StatePinBindingBase = TRZTypedStatePinBinding<Type, TRZ##Name##StatePin>;                     \
  class TRZ##Name##StatePinBinding : public TRZ##Name##StatePinBindingBase {                                       \
    KV_CLASS(TRZ##Name##StatePinBinding, TRZ##Name##StatePinBindingBase)                                           \
  };
KV_RZ_SOURCE_STATE_BINDING(Bool, bool)
KV_RZ_SOURCE_STATE_BINDING(Integer, int32_t)
KV_RZ_SOURCE_STATE_BINDING(Cardinal, uint32_t)
KV_RZ_SOURCE_STATE_BINDING(Int64, int64_t)
KV_RZ_SOURCE_STATE_BINDING(Float, float)
KV_RZ_SOURCE_STATE_BINDING(Real, double)
KV_RZ_SOURCE_STATE_BINDING(String, String)
#undef KV_RZ_SOURCE_STATE_BINDING

// A method binding: each clock that arrives on its pin calls the published
// procedure (no parameters) inside the component's lock.
class TRZClockMethodPinBinding : public TRZBasicPinBinding {
  KV_CLASS(TRZClockMethodPinBinding, TRZBasicPinBinding)
protected:
  Ref<TRZBasicPin> CreatePin(TComponent* AComponent, const Ref<IBasicLock>& ALock) override;
};

// A method binding: each value that arrives on its sink pin of class TPin calls
// the published procedure with it as its one parameter.
template <class T, class TPin> class TRZTypedMethodParameterPinBinding : public TRZBasicPinBinding {
  KV_CLASS_INLINE(TRZTypedMethodParameterPinBinding, TRZBasicPinBinding)
protected:
  Ref<TRZBasicPin> CreatePin(TComponent* AComponent, const Ref<IBasicLock>& ALock) override {
    return TPin::Create(AComponent, ALock, [this](TRZBasicPin*, const T& AValue, bool) {
      const TPublishedMethod* method;
      if (TObject* target = this->FollowMethod(method)) method->Invoke(target, {TValue::From<T>(AValue)});
    });
  }
};

#define KV_RZ_METHOD_BINDING(Name, Type)                                                                           \
  using TRZ##Name##MethodParameterPinBindingBase = TRZTypedMethodParameterPinBinding<Type, TRZ##Name##SinkPin>;  \
  class TRZ##Name##MethodParameterPinBinding : public TRZ##Name##MethodParameterPinBindingBase {                   \
    KV_CLASS(TRZ##Name##MethodParameterPinBinding, TRZ##Name##MethodParameterPinBindingBase)                       \
  };
KV_RZ_METHOD_BINDING(Bool, bool)
KV_RZ_METHOD_BINDING(Integer, int32_t)
KV_RZ_METHOD_BINDING(Cardinal, uint32_t)
KV_RZ_METHOD_BINDING(Int64, int64_t)
KV_RZ_METHOD_BINDING(Float, float)
KV_RZ_METHOD_BINDING(Real, double)
KV_RZ_METHOD_BINDING(String, String)
#undef KV_RZ_METHOD_BINDING

// A registered binding class.
struct IRZRegisteredBinding : IInterface {
  KV_GUID(IRZRegisteredBinding, "{5D7E0A61-3B2C-4F18-9C0D-7A1E2B3C4D01}")
  virtual String GetDisplayName() = 0;
  virtual TClass GetBindingClass() = 0;
  virtual TRZBindingMode GetMode() = 0;
  virtual const TTypeInfo* GetValueType() = 0;
};

struct IRZRegisteredBindings : IInterface {
  KV_GUID(IRZRegisteredBindings, "{5D7E0A61-3B2C-4F18-9C0D-7A1E2B3C4D02}")
  virtual int32_t GetCount() = 0;
  virtual Ref<IRZRegisteredBinding> GetItem(int32_t AIndex) = 0;
};

class TRZRegisteredBindings : public TInterfacedObject, public IRZRegisteredBindings {
  KV_CLASS(TRZRegisteredBindings, TInterfacedObject, IRZRegisteredBindings)
public:
  int32_t GetCount() override { return static_cast<int32_t>(FItems.size()); }
  // EListError outside 0..GetCount-1.
  Ref<IRZRegisteredBinding> GetItem(int32_t AIndex) override;
  void Add(const Ref<IRZRegisteredBinding>& AItem) { FItems.push_back(AItem); }

private:
  std::vector<Ref<IRZRegisteredBinding>> FItems;
};

// Registers binding classes (each with its RZPinBindingAttribute), in order;
// again is harmless. A class without the attribute raises EArgumentException.
// The classes of a package are withdrawn when it is unloaded.
void RegisterPinBindings(std::initializer_list<TClass> AClasses);
// Every registration, in registration order.
Ref<IRZRegisteredBindings> GetRegisteredPinBindings();

// The package's registration: the binding classes above (sinks, sources,
// state pins and method parameters of the plain value types, the clock), so
// that every loaded diagram and the inspector can bind such properties.
namespace RZPinBindingManager {
void RegisterPkg();
}

// The registrations that fit a property (or a value type), given whether it
// may be read and written. The third flag is accepted and not used.
bool HasAvailableBindings(const TPublishedProperty* AProperty, bool AReadable, bool AWritable, bool AFlag);
Ref<IRZRegisteredBindings> GetAvailableBindings(const TPublishedProperty* AProperty, bool AReadable, bool AWritable,
                                                bool AFlag);
bool HasAvailableBindings(const TTypeInfo* AType, bool AReadable, bool AWritable, bool AFlag);
Ref<IRZRegisteredBindings> GetAvailableBindings(const TTypeInfo* AType, bool AReadable, bool AWritable, bool AFlag);
// The method bindings that fit a published procedure: clock bindings for one
// without parameters, parameter bindings of its type for one with one parameter.
bool HasAvailableBindings(const TPublishedMethod* AMethod, bool AReadable, bool AWritable, bool AFlag);
Ref<IRZRegisteredBindings> GetAvailableBindings(const TPublishedMethod* AMethod, bool AReadable, bool AWritable,
                                                bool AFlag);

// The manager of the root's bindings, or nullptr. The IDE may install its own
// look-up; the one given: the first TRZPinBindingManager among the root's own
// components, else among the components of the root's owner.
using TRZGetManagerFunc = TRZPinBindingManager* (*)(TComponent* ARoot);
extern TRZGetManagerFunc RZGetManager;

// Lists of bindings are compiled once, in this package.
KV_ARRAY_LIST_INSTANCES(extern, TRZBasicPinBinding*)

// The bindings of the property at ASavePath of AObject (a component, or a
// persistent owned by one), in the order added.
Ref<IArrayList<TRZBasicPinBinding*>> GetBindings(TObject* AObject, const String& ASavePath);
// Binds the property at ASavePath of AObject with the registered binding; the
// pin is named AFullName (ASavePath when empty), after the item's path for a
// collection item ("Channels[1].Value"). False when the property does not
// exist, offers no such binding, or the object's root has no manager.
bool AddBinding(TObject* AObject, const String& ASavePath, const String& AName, const String& AFullName,
                const Ref<IRZRegisteredBinding>& ARegistration, TRZBasicPinBinding*& AResult);
// Sends the property's value out of its source and state bindings' pins when it
// changed; a component calls it when it changes a bound property itself.
void UpdateBindings(TObject* AObject, const String& ASavePath);
// Removes every binding of the property (their pins go).
void RemoveBinding(TObject* AObject, const String& ASavePath);
// Whether a binding is attached to the property.
bool IsConnectedByBinding(TObject* AObject, const String& APropertyName);

// How a stored binding names what it binds: the component (names below the
// root), the property's save path, the binding class and the pin's name.
class TRZPinBindingItem : public TCollectionItem {
  KV_CLASS(TRZPinBindingItem, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  String FComponentName;
  String FPropertyPath;
  String FBindingClassName;
  String FPinName;
  // The component it was bound to, whatever its name now (set by the manager).
  TComponent* FComponent = nullptr;
};

// Holds the bindings of one root. Component of its own class so that the
// designer can recognise (and hide) it. Its published "Bindings" collection
// names every binding of a component, so the manager is stored and read as any
// component (the textual form included); reading ends in RestoreBindings.
class TRZPinBindingManager : public TLockComponent {
  KV_CLASS(TRZPinBindingManager, TLockComponent)
public:
  explicit TRZPinBindingManager(TComponent* AOwner = nullptr);
  ~TRZPinBindingManager() override;
  void Loaded() override;
  TOwnedCollection* GetBindingItems() const { return FItems; }
  // Makes the bindings the stored items name that do not exist yet (the
  // component and the binding class must be there; others wait for a later call).
  void RestoreBindings();

  bool AddBinding(TObject* AObject, const String& ASavePath, const String& AFullName,
                  const Ref<IRZRegisteredBinding>& ARegistration, TRZBasicPinBinding*& AResult);
  void RemoveBinding(TObject* AObject, const String& ASavePath);
  std::vector<TRZBasicPinBinding*> GetBindings(TObject* AObject, const String& ASavePath) const;
  // Every binding of AObject, in the order added.
  std::vector<TRZBasicPinBinding*> GetObjectBindings(TObject* AObject) const;
  // Every binding whose pin AComponent owns (its own and those of its
  // persistents, such as its collection items), in the order added.
  std::vector<TRZBasicPinBinding*> GetComponentBindings(const TComponent* AComponent) const;
  // Update on every binding of the property (see UpdateBindings).
  void UpdateBindings(TObject* AObject, const String& ASavePath);
  int32_t GetBindingCount() const;
  TRZBasicPinBinding* GetBinding(int32_t AIndex) const;
  // Frees the bindings whose class lies in AModule (a package that goes:
  // called as it is unloaded, while its code is there); their stored items stay.
  void FreeModuleBindings(HMODULE AModule);

protected:
  // A component that goes takes its bindings with it.
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  bool Bind(TObject* AObject, const String& ASavePath, const String& AFullName,
            const Ref<IRZRegisteredBinding>& ARegistration, TRZBasicPinBinding*& AResult);
  // AOf: only bindings of that component or setting its properties; AObjectOf:
  // only bindings of that object or whose path leads to it (all when both nullptr).
  void FreeBindings(const std::function<bool(TRZBasicPinBinding*)>& AWhich, TComponent* AOf = nullptr,
                    const TObject* AObjectOf = nullptr);
  // The bindings of AObject, in the order added, or nullptr (under the lock).
  const std::vector<TRZBasicPinBinding*>* BindingsOf(const TObject* AObject) const;
  // Closes up the empty places of FBindings (under the lock).
  void Compact() const;
  // Deletes the stored items of AComponent that AWhich accepts: those bound
  // to it and (AByName) those stored under its name bound to none known.
  void DropItems(TComponent* AComponent, bool AByName, const std::function<bool(TRZPinBindingItem*)>& AWhich);
  // Hears of APersistent being freed (the watch made with the first one).
  void WatchPersistent(TPersistent* APersistent);
  // On the main thread: a binding through a reference now leads to ATarget;
  // it goes with that one (or its component) from now on.
  friend class TRZBasicPinBinding;
  void Retarget(TRZBasicPinBinding* ABinding, TObject* ATarget);
  // AGoing (a component when AComponent, else a persistent) goes: the bindings
  // bound through a reference to it whose path leads elsewhere now follow it.
  void Refollow(const TObject* AGoing, bool AComponent);
  // Guards the bindings list, its indexes below and the bindings' uses;
  // never held while a binding is made, updated or freed.
  mutable std::mutex FBindingsLock;
  std::condition_variable FUsesEnded;
  // In the order added; a binding that goes leaves an empty place (FHoles
  // of them), closed up when they are half the list or an index is asked for.
  mutable std::vector<TRZBasicPinBinding*> FBindings;
  mutable size_t FHoles = 0;
  TOwnedCollection* FItems;
  // The component a binding sets a property of, where that is another than its
  // pin's (a path through a reference).
  std::unordered_map<TRZBasicPinBinding*, TComponent*> FTargetComponents;
  // The bindings by the component that owns their pin, by the component a
  // binding through a reference sets a property of, by their object and by
  // the persistent their path leads to: a look-up, an update and a component
  // or persistent that goes read only their own.
  std::unordered_map<const TComponent*, std::vector<TRZBasicPinBinding*>> FByComponent;
  std::unordered_map<const TComponent*, std::vector<TRZBasicPinBinding*>> FByTarget;
  std::unordered_map<const TObject*, std::vector<TRZBasicPinBinding*>> FByObject;
  std::unordered_map<const TObject*, std::vector<TRZBasicPinBinding*>> FByTargetObject;
  // Hears of the persistents with bindings that are freed (made with the first such binding).
  Ref<IPersistentDestructionNotify> FPersistentWatch;
};

} // namespace Korvane
