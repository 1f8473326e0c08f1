// The platform's object model: GUIDs, interfaces with reference counting,
// the root object with class information and virtual constructors, the
// interface smart pointer, closures, method-pointer events, sets and the
// checked integer arithmetic. Every other unit builds on this one.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "System.GUID.h"
#include "System.SysUtils.Exceptions.h"

namespace Korvane {

using String = std::string;
using TBytes = std::vector<uint8_t>;
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);

// A loaded module (the program or a shared library), identified by its load
// address, like the platform's module handles.
using HMODULE = uintptr_t;

// ---------------------------------------------------------------------------
// GUID (the type in System.GUID.h)

String GUIDToString(const TGUID& AGUID);    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case
TGUID StringToGUID(const String& AText);     // raises EConvertError on a bad text
TGUID CreateGUID();                          // a new random (version 4) GUID
size_t HashGUID(const TGUID& AGUID) noexcept;

// ---------------------------------------------------------------------------
// Interfaces

class TObject;

// The COM-style root interface: query by GUID, add reference, release.
// Interfaces derive from it non-virtually; an interface declares its GUID with
// KV_GUID. An interface without one can be held but not queried.
struct IInterface {
  static constexpr TGUID IID{"{00000000-0000-0000-C000-000000000046}"};
  using KV_IIDOwner = IInterface;

  virtual HRESULT QueryInterface(const TGUID& IID, void** Obj) = 0;
  virtual int32_t _AddRef() = 0;
  virtual int32_t _Release() = 0;

protected:
  ~IInterface() = default;
};

// Inside an interface declaration: its GUID, as a registry-form text or a
// TGUID constant (one a light header defines for units that need only the
// identifier). In a template the GUID is the same for every instantiation.
#define KV_GUID(Intf, Text)                                                    \
  static constexpr ::Korvane::TGUID IID{Text};                                 \
  using KV_IIDOwner = Intf;

// True when I declared a GUID of its own (not just inherited its parent's).
template <class I>
concept HasGUID = requires { typename I::KV_IIDOwner; } && std::is_same_v<typename I::KV_IIDOwner, I>;

template <class I>
constexpr TGUID GUIDOf() {
  if constexpr (HasGUID<I>) return I::IID;
  else return TGUID();
}

// Asking QueryInterface for this GUID yields the implementing TObject (no
// reference is added): how an interface reaches its object.
inline constexpr TGUID ObjCastGUID{"{CEDF24DE-80A4-447D-8C75-EB871DC121FD}"};

// ---------------------------------------------------------------------------
// Class information

using TClass = const class TClassInfo*;
class TTypeInfo; // System.TypInfo.h

// Declares the type information of alias type Alias (a `using` of another
// type) as Alias##Alias::Info(); Alias##Alias::Type is the aliased type.
// System.TypInfo.h explains alias types.
#define KV_TYPE_ALIAS(AliasName)                                                                                     \
  struct AliasName##Alias {                                                                                          \
    using Type = AliasName;                                                                                          \
    static const ::Korvane::TTypeInfo* Info();                                                                       \
  };

struct TInterfaceEntry {
  TGUID IID;
  void* (*Cast)(TObject*); // the object as a pointer to that interface
};

// Virtual-constructor signature marker: TArgs<TComponent*> is "(AOwner)".
template <class... A> struct TArgs {};
// The virtual-constructor signatures a class family offers; a class that
// introduces one declares `using KV_Constructors = TConstructors<...>` with its
// parent's signatures and the new one.
template <class... Sigs> struct TConstructors {};

template <class T, class... A> T* Construct(A&&... AArgs);

// The published-member registry (System.Published.h) hangs on the class information.
class TPublishedClass;
template <class Cls> class TPublisher;
namespace detail {
class TPublishedRegistration;
} // namespace detail

class TClassInfo {
public:
  using TParentFunc = TClass (*)();

  TClassInfo(String AName, TParentFunc AParent, std::span<const TInterfaceEntry> AInterfaces);
  // The class information of Cls (used by the class macros).
  template <class Cls> TClassInfo(std::in_place_type_t<Cls>, String AName);
  TClassInfo(const TClassInfo&) = delete;
  TClassInfo& operator=(const TClassInfo&) = delete;
  ~TClassInfo(); // in System.cpp: every class's information is a static of its unit

  const String& ClassName() const { return FName; }
  TClass ClassParent() const { return FParent ? FParent() : nullptr; }
  // True for this class and every class derived from it.
  bool InheritsFrom(TClass AClass) const;
  // Steps from this class up to AClass: 0 for itself, -1 when unrelated.
  int32_t InheritanceDistance(TClass AClass) const;
  // The module the class was defined in (where its class information lives).
  HMODULE Module() const;

  // This class's own interface table (without its ancestors').
  std::span<const TInterfaceEntry> Interfaces() const { return FInterfaces; }
  // The entry for AIID in this class or its nearest ancestor that lists it.
  const TInterfaceEntry* FindInterface(const TGUID& AIID) const;

  // Virtual constructors: calls the constructor of signature (A...) of this
  // very class; raises EAbstractError when the class cannot be created that way.
  template <class... A> TObject* CreateInstance(A... AArgs) const {
    auto fn = reinterpret_cast<TObject* (*)(A...)>(FindFactory(typeid(TArgs<A...>)));
    if (!fn) RaiseAbstract();
    return fn(std::forward<A>(AArgs)...);
  }
  template <class... A> bool CanCreate() const { return FindFactory(typeid(TArgs<A...>)) != nullptr; }

  // The members this class itself publishes (its registration block), or
  // nullptr when it has none; System.Published.h walks the ancestors.
  const TPublishedClass* OwnPublished() const noexcept { return FPublished.load(std::memory_order_acquire); }

  // What the class's family records about this very class: a family's root
  // declares a nested KV_ClassTraits with `template <class Cls> static
  // constexpr uint32_t Of()`, and the class information of each class below
  // it keeps Of<Cls>() (TComponent: whether the class overrides
  // Notification). 0 when the family records nothing.
  uint32_t Traits() const noexcept { return FTraits; }
  // The C++ type this class information was made for; nullptr for one made by
  // name. A derived type without class macros of its own reports its parent's
  // class information, so a family compares this with typeid before trusting
  // Traits().
  const std::type_info* Type() const noexcept { return FType; }

private:
  friend class detail::TPublishedRegistration;
  struct TFactory {
    std::type_index Signature;
    void* Function;
  };
  template <class Cls, class... A> void AddFactory(TArgs<A...>*);
  void AddFactoryEntry(const std::type_info& ASignature, void* AFunction);
  template <class Cls, class... Sigs> void AddFactories(TConstructors<Sigs...>*);
  void* FindFactory(const std::type_index& ASignature) const;
  [[noreturn]] void RaiseAbstract() const;

  String FName;
  TParentFunc FParent;
  std::span<const TInterfaceEntry> FInterfaces;
  std::vector<TFactory> FFactories;
  mutable std::atomic<HMODULE> FModule{0};
  mutable std::atomic<const TPublishedClass*> FPublished{nullptr};
  uint32_t FTraits = 0;
  const std::type_info* FType = nullptr;
};

// In an interface list, TVia<I, Through> answers I through the Through base:
// for a parent interface reachable along several inherited interfaces.
template <class I, class Through> struct TVia {};

namespace detail {
template <class I> struct ListedInterface {
  using Type = I;
  template <class Cls> static void* Cast(Cls* AObject) { return static_cast<I*>(AObject); }
};
template <class I, class Through> struct ListedInterface<TVia<I, Through>> {
  using Type = I;
  template <class Cls> static void* Cast(Cls* AObject) { return static_cast<I*>(static_cast<Through*>(AObject)); }
};
template <class Cls, class L> void* CastTo(TObject* AObject) {
  return ListedInterface<L>::Cast(static_cast<Cls*>(AObject));
}
template <class Cls, class... Is> constexpr auto MakeInterfaceTable() {
  constexpr size_t N = (size_t{0} + ... + (HasGUID<typename ListedInterface<Is>::Type> ? 1 : 0));
  std::array<TInterfaceEntry, N> table{};
  [[maybe_unused]] size_t i = 0;
  ((HasGUID<typename ListedInterface<Is>::Type>
        ? (void)(table[i++] = TInterfaceEntry{GUIDOf<typename ListedInterface<Is>::Type>(), &CastTo<Cls, Is>})
        : (void)0),
   ...);
  return table;
}
template <class Cls, class... Is> struct InterfaceTable {
  static constexpr auto Entries = MakeInterfaceTable<Cls, Is...>();
};
String DemangledName(const std::type_info& AType);
} // namespace detail

// ---------------------------------------------------------------------------
// Class declaration macros
//
//   class TFoo : public TInterfacedObject, public IFoo, public IBar {
//     KV_CLASS(TFoo, TInterfacedObject, IFoo, IBar)
//   public: ...
//   };
//   // in TFoo's .cpp:
//   KV_CLASS_IMPL(TFoo)
//
// A class that publishes members adds a KV_PUBLISHED(TFoo) { ... } block in
// the same source file (System.Published.h).
//
// KV_CLASS lists the interfaces the class itself answers (the query table):
// an interface's parent is answered only when listed too, and may be listed
// without being a direct base (TVia picks the path when there are several). It
// binds IInterface's three slots of those new interfaces to the object's own
// QueryInterface/_AddRef/_Release. Templates and classes local to one file use
// KV_CLASS_INLINE, which needs no KV_CLASS_IMPL.

#define KV_CLASS_COMMON_(Cls, ParentCls, ...)                                  \
public:                                                                        \
  using inherited = ParentCls;                                                 \
  ::Korvane::TClass ClassType() const override { return ClassInfo(); }         \
  /* A template, so the table is built only where the class information is. */ \
  template <class KV_Self = Cls> static std::span<const ::Korvane::TInterfaceEntry> KV_InterfaceTable() { \
    return ::Korvane::detail::InterfaceTable<KV_Self __VA_OPT__(, ) __VA_ARGS__>::Entries; \
  }                                                                            \
  template <class... KV_A> static Cls* Create(KV_A&&... AArgs) {               \
    return ::Korvane::Construct<Cls>(std::forward<KV_A>(AArgs)...);            \
  }                                                                            \
  /* Defined by KV_PUBLISHED(Cls) when the class publishes members. */        \
  static void KV_Publish(::Korvane::TPublisher<Cls>& Published);

#define KV_FORWARD_IINTERFACE_()                                               \
  ::Korvane::HRESULT QueryInterface(const ::Korvane::TGUID& IID, void** Obj) override { \
    return inherited::QueryInterface(IID, Obj);                                \
  }                                                                            \
  int32_t _AddRef() override { return inherited::_AddRef(); }                  \
  int32_t _Release() override { return inherited::_Release(); }

// A class whose listed interfaces get the inherited QueryInterface/_AddRef/_Release.
#define KV_CLASS(Cls, ParentCls, ...)                                          \
  KV_CLASS_COMMON_(Cls, ParentCls __VA_OPT__(, ) __VA_ARGS__)                  \
  static ::Korvane::TClass ClassInfo();                                        \
  __VA_OPT__(KV_FORWARD_IINTERFACE_())                                         \
private:

// A class that writes QueryInterface, _AddRef and _Release itself.
#define KV_CLASS_CUSTOM_IINTERFACE(Cls, ParentCls, ...)                        \
  KV_CLASS_COMMON_(Cls, ParentCls __VA_OPT__(, ) __VA_ARGS__)                  \
  static ::Korvane::TClass ClassInfo();                                        \
private:

// In the class's source file. ClassInfo answers a pointer made once: the
// class information itself is built by a separate, cold function, so the
// common call is a test and a load.
#define KV_CLASS_IMPL(Cls)                                                     \
  namespace {                                                                  \
  [[gnu::noinline, gnu::cold]] ::Korvane::TClass KV_BuildClassInfo(std::in_place_type_t<Cls>) { \
    static const ::Korvane::TClassInfo KV_Info(std::in_place_type<Cls>, #Cls);   \
    return &KV_Info;                                                           \
  }                                                                            \
  }                                                                            \
  ::Korvane::TClass Cls::ClassInfo() {                                         \
    static const ::Korvane::TClass KV_Info = KV_BuildClassInfo(std::in_place_type<Cls>); \
    return KV_Info;                                                            \
  }

// Header-only form for templates and file-local classes; the class name is
// the compiler's ("TArrayList<int>").
#define KV_CLASS_INLINE(Cls, ParentCls, ...)                                   \
  KV_CLASS_COMMON_(Cls, ParentCls __VA_OPT__(, ) __VA_ARGS__)                  \
  __VA_OPT__(KV_FORWARD_IINTERFACE_())                                         \
  KV_CLASS_INLINE_INFO_(Cls)                                                   \
private:

#define KV_CLASS_INLINE_CUSTOM_IINTERFACE(Cls, ParentCls, ...)                 \
  KV_CLASS_COMMON_(Cls, ParentCls __VA_OPT__(, ) __VA_ARGS__)                  \
  KV_CLASS_INLINE_INFO_(Cls)                                                   \
private:

#define KV_CLASS_INLINE_INFO_(Cls)                                             \
public:                                                                        \
  static ::Korvane::TClass ClassInfo() {                                       \
    static const ::Korvane::TClass KV_Info = KV_MakeClassInfo();               \
    return KV_Info;                                                            \
  }                                                                            \
  [[gnu::noinline, gnu::cold]] static ::Korvane::TClass KV_MakeClassInfo() {   \
    static const ::Korvane::TClassInfo KV_Info(std::in_place_type<Cls>,        \
                                               ::Korvane::detail::DemangledName(typeid(Cls))); \
    return &KV_Info;                                                           \
  }

// ---------------------------------------------------------------------------
// TObject

// The root of every class. Objects are made with Construct<T>() (or T::Create)
// and freed with Free(): AfterConstruction runs after the whole constructor
// chain, BeginDestruction and then BeforeDestruction before the destructor
// chain. TObject answers queries for the interfaces its class and its
// ancestors list and counts no references (its _AddRef/_Release answer -1);
// TInterfacedObject counts.
class TObject {
public:
  using KV_Constructors = TConstructors<TArgs<>>;

  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;

  static TClass ClassInfo();
  virtual TClass ClassType() const { return ClassInfo(); }
  static std::span<const TInterfaceEntry> KV_InterfaceTable() { return {}; }

  String ClassName() const { return ClassType()->ClassName(); }
  TClass ClassParent() const { return ClassType()->ClassParent(); }
  bool InheritsFrom(TClass AClass) const { return ClassType()->InheritsFrom(AClass); }
  // Whether this object is a T (the platform's `is`).
  template <class T> bool Is() const { return dynamic_cast<const T*>(this) != nullptr; }

  // The trivial virtuals below are defined in System.cpp, so that the vtable
  // of every class that keeps them does not make them again in its unit.
  virtual void AfterConstruction();
  virtual void BeforeDestruction();
  // Runs before every class's BeforeDestruction: the step a base must take
  // before its descendants begin to tear down (an override calls the
  // inherited one first). Nothing in TObject.
  virtual void BeginDestruction();
  // BeginDestruction, BeforeDestruction, then the destructor chain.
  void Free();

  // Table lookup of AIID through the class and its ancestors.
  bool GetInterface(const TGUID& AIID, void** AObj);
  virtual HRESULT QueryInterface(const TGUID& IID, void** Obj);
  virtual int32_t _AddRef();
  virtual int32_t _Release();

  virtual String ToString() const; // the class name

  // Called by Construct after AfterConstruction; TInterfacedObject drops the
  // creator's reference here.
  virtual void KV_EndConstruction();
};

// Frees AObject when it is assigned (as Free).
inline void FreeObject(TObject* AObject) {
  if (AObject) AObject->Free();
}
template <class T> void FreeAndNil(T*& AObject) {
  T* p = AObject;
  AObject = nullptr;
  FreeObject(p);
}
// An owning pointer that frees with FreeObject, for objects local to a routine.
struct TFreeObject {
  void operator()(TObject* AObject) const { FreeObject(AObject); }
};
template <class T> using TOwnedObject = std::unique_ptr<T, TFreeObject>;

namespace detail {
// AfterConstruction and KV_EndConstruction of a new object, out of line so that
// each constructed class does not compile its own handler.
void FinishConstruction(TObject* AObject);
} // namespace detail
// Constructs a T, then runs AfterConstruction; a failing AfterConstruction
// frees the object and passes the exception on.
template <class T, class... A> T* Construct(A&&... AArgs) {
  T* obj = new T(std::forward<A>(AArgs)...);
  detail::FinishConstruction(obj);
  return obj;
}

template <class Cls, class... A> void TClassInfo::AddFactory(TArgs<A...>*) {
  if constexpr (!std::is_abstract_v<Cls> && std::is_constructible_v<Cls, A...>) {
    TObject* (*fn)(A...) = [](A... AArgs) -> TObject* { return Construct<Cls>(std::forward<A>(AArgs)...); };
    AddFactoryEntry(typeid(TArgs<A...>), reinterpret_cast<void*>(fn));
  }
}

template <class Cls, class... Sigs> void TClassInfo::AddFactories(TConstructors<Sigs...>*) {
  (AddFactory<Cls>(static_cast<Sigs*>(nullptr)), ...);
}

namespace detail {
template <class Cls> TClass ParentClassOf() { return Cls::inherited::ClassInfo(); }
template <class Cls> constexpr uint32_t ClassTraitsOf() {
  if constexpr (requires { typename Cls::KV_ClassTraits; }) return Cls::KV_ClassTraits::template Of<Cls>();
  else return 0;
}
} // namespace detail

template <class Cls>
TClassInfo::TClassInfo(std::in_place_type_t<Cls>, String AName)
    : TClassInfo(std::move(AName), &detail::ParentClassOf<Cls>, Cls::KV_InterfaceTable()) {
  FTraits = detail::ClassTraitsOf<Cls>();
  FType = &typeid(Cls);
  AddFactories<Cls>(static_cast<typename Cls::KV_Constructors*>(nullptr));
}

// The class information of a class type.
template <class T> TClass ClassOf() { return T::ClassInfo(); }

// The object that implements AIntf, or nullptr.
TObject* InterfaceToObject(IInterface* AIntf);

// ---------------------------------------------------------------------------
// TInterfacedObject

// A reference-counted object. The creator holds one reference from the
// constructor until construction is complete, so a constructor that hands
// out `this` as an interface does not free the object; the last release
// frees it.
class TInterfacedObject : public TObject, public IInterface {
  KV_CLASS_CUSTOM_IINTERFACE(TInterfacedObject, TObject, IInterface)
public:
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return TObject::QueryInterface(IID, Obj); }
  int32_t _AddRef() override { return FRefCount.fetch_add(1, std::memory_order_relaxed) + 1; }
  int32_t _Release() override;
  int32_t RefCount() const { return FRefCount.load(std::memory_order_relaxed); }
  void BeforeDestruction() override;
  void KV_EndConstruction() override;

protected:
  // The last reference went (the count stands at the destroying bias, so
  // references taken and dropped meanwhile free nothing): frees the object.
  // A class whose objects must end on one thread may hand the Free there.
  virtual void LastReleased() { Free(); }

private:
  std::atomic<int32_t> FRefCount{1};
};

// ---------------------------------------------------------------------------
// Ref<T>: the interface smart pointer (the platform's automatic reference
// counting). T is an interface or a class; releasing the last reference of a
// counted object frees it.

// An up-cast to I. Where U does not convert to I unambiguously (it reaches
// IInterface along several paths) QueryInterface answers, and its answer
// holds a reference of its own: ATaken tells the caller so.
template <class I, class U> I* UpCast(U* AObject, bool& ATaken) {
  ATaken = false;
  if (!AObject) return nullptr;
  if constexpr (std::is_convertible_v<U*, I*>) {
    return static_cast<I*>(AObject);
  } else {
    static_assert(std::is_same_v<I, IInterface>, "no unambiguous conversion to this interface");
    void* p = nullptr;
    AObject->QueryInterface(IInterface::IID, &p);
    ATaken = p != nullptr;
    return static_cast<I*>(p);
  }
}

namespace detail {
// Throw EAccessViolation(AMessage); out of line, so that the many inline
// members that raise it (nil references, unassigned closures and events) do
// not each make the exception in every unit that uses them.
[[noreturn]] void RaiseAccessViolation(const char* AMessage);
} // namespace detail

template <class T> class Ref {
public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  Ref(T* AObject) : FPtr(AObject) { AddRef(); }
  template <class U>
    requires(!std::is_same_v<U, T>)
  Ref(U* AObject) {
    bool taken = false;
    FPtr = UpCast<T>(AObject, taken);
    if (!taken) AddRef();
  }
  Ref(const Ref& o) : FPtr(o.FPtr) { AddRef(); }
  Ref(Ref&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
  template <class U>
    requires(!std::is_same_v<U, T>)
  Ref(const Ref<U>& o) {
    bool taken = false;
    FPtr = UpCast<T>(o.Get(), taken);
    if (!taken) AddRef();
  }
  ~Ref() { Release(); }

  Ref& operator=(const Ref& o) {
    Ref(o).Swap(*this);
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    Ref(std::move(o)).Swap(*this);
    return *this;
  }
  Ref& operator=(std::nullptr_t) {
    Release();
    return *this;
  }

  T* Get() const noexcept { return FPtr; }
  T* operator->() const {
    if (!FPtr) [[unlikely]] detail::RaiseAccessViolation("Access violation: nil reference");
    return FPtr;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const noexcept { return FPtr != nullptr; }
  bool Assigned() const noexcept { return FPtr != nullptr; }

  // Takes over a pointer whose reference the caller already holds.
  static Ref Attach(T* AObject) noexcept {
    Ref r;
    r.FPtr = AObject;
    return r;
  }
  // Gives up the pointer without releasing it.
  T* Detach() noexcept { return std::exchange(FPtr, nullptr); }
  void Swap(Ref& o) noexcept { std::swap(FPtr, o.FPtr); }

  // The same object through interface I, or an empty reference.
  template <class I> Ref<I> Query() const {
    static_assert(HasGUID<I>, "an interface without a GUID cannot be queried");
    void* p = nullptr;
    if (FPtr && FPtr->QueryInterface(I::IID, &p) == S_OK) return Ref<I>::Attach(static_cast<I*>(p));
    return nullptr;
  }
  // The same object through interface I; raises EIntfCastError when it does not
  // answer I. An empty reference stays empty.
  template <class I> Ref<I> As() const {
    if (!FPtr) return nullptr;
    Ref<I> r = Query<I>();
    if (!r) throw EIntfCastError();
    return r;
  }

  friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.FPtr == b.FPtr; }
  friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.FPtr == nullptr; }

private:
  void AddRef() {
    if (FPtr) FPtr->_AddRef();
  }
  void Release() {
    if (T* p = std::exchange(FPtr, nullptr)) p->_Release();
  }

  T* FPtr = nullptr;
};

// Queries AInstance for I; the platform's Supports.
template <class I, class U> bool Supports(U* AInstance, Ref<I>& AIntf) {
  static_assert(HasGUID<I>, "an interface without a GUID cannot be queried");
  AIntf = nullptr;
  void* p = nullptr;
  if (AInstance && AInstance->QueryInterface(I::IID, &p) == S_OK) AIntf = Ref<I>::Attach(static_cast<I*>(p));
  return AIntf.Assigned();
}
template <class I, class U> bool Supports(const Ref<U>& AInstance, Ref<I>& AIntf) {
  return Supports<I>(AInstance.Get(), AIntf);
}
template <class I, class U> bool Supports(U* AInstance) {
  Ref<I> tmp;
  return Supports<I>(AInstance, tmp);
}
template <class I, class U> bool Supports(const Ref<U>& AInstance) {
  return Supports<I>(AInstance.Get());
}

// Whether two references reach the same object (compared through IInterface).
template <class A, class B> bool SameInstance(A* a, B* b) {
  Ref<IInterface> ia, ib;
  Supports<IInterface>(a, ia);
  Supports<IInterface>(b, ib);
  return ia == ib;
}

// ---------------------------------------------------------------------------
// Closures: reference-counted callables shared by whoever stores them,
// compared and removed by identity (two copies of one closure are equal; two
// closures made from the same lambda separately are not).

template <class Sig> class TClosure;

template <class R, class... A> class TClosure<R(A...)> {
  struct TBody {
    std::atomic<int32_t> Refs{1};
    virtual ~TBody() = default;
    virtual R Invoke(A... AArgs) = 0;
  };
  template <class F> struct TImpl final : TBody {
    explicit TImpl(F&& f) : Fn(std::move(f)) {}
    explicit TImpl(const F& f) : Fn(f) {}
    R Invoke(A... AArgs) override { return Fn(std::forward<A>(AArgs)...); }
    F Fn;
  };

public:
  TClosure() noexcept = default;
  TClosure(std::nullptr_t) noexcept {}
  template <class F>
    requires(!std::is_same_v<std::decay_t<F>, TClosure> && std::is_invocable_r_v<R, std::decay_t<F>&, A...>)
  TClosure(F&& AFunc) : FBody(new TImpl<std::decay_t<F>>(std::forward<F>(AFunc))) {}
  TClosure(const TClosure& o) noexcept : FBody(o.FBody) {
    if (FBody) FBody->Refs.fetch_add(1, std::memory_order_relaxed);
  }
  TClosure(TClosure&& o) noexcept : FBody(std::exchange(o.FBody, nullptr)) {}
  ~TClosure() { Release(); }
  TClosure& operator=(TClosure o) noexcept {
    std::swap(FBody, o.FBody);
    return *this;
  }

  R operator()(A... AArgs) const {
    if (!FBody) [[unlikely]] detail::RaiseAccessViolation("Access violation: closure not assigned");
    return FBody->Invoke(std::forward<A>(AArgs)...);
  }
  explicit operator bool() const noexcept { return FBody != nullptr; }
  bool Assigned() const noexcept { return FBody != nullptr; }
  const void* Identity() const noexcept { return FBody; }

  friend bool operator==(const TClosure& a, const TClosure& b) noexcept { return a.FBody == b.FBody; }
  friend bool operator==(const TClosure& a, std::nullptr_t) noexcept { return a.FBody == nullptr; }

private:
  void Release() noexcept {
    if (FBody && FBody->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete FBody;
    FBody = nullptr;
  }
  TBody* FBody = nullptr;
};

// TProc<A...>: a closure taking A... and returning nothing.
template <class... A> using TProc = TClosure<void(A...)>;

namespace detail {
template <class... Ts> struct FuncSig;
template <class R> struct FuncSig<R> {
  template <class... A> using Type = R(A...);
};
template <class T, class... Rest> struct FuncSig<T, Rest...> {
  template <class... A> using Type = typename FuncSig<Rest...>::template Type<A..., T>;
};
} // namespace detail

// TFunc<A..., R>: a closure taking A... and returning R (the result type last,
// as the platform writes it: TFunc<Integer, T> maps an index to an item).
template <class... Ts> using TFunc = TClosure<typename detail::FuncSig<Ts...>::template Type<>>;

// ---------------------------------------------------------------------------
// Events: method pointers, equal when target object and member are equal.

template <class Sig> class TMethodPointer;

// The bytes of a member function pointer as TMethodPointer keeps them (the
// rest zero): what, with the target, identifies an event's handler.
inline constexpr size_t MethodCodeSize = 2 * sizeof(void*);

template <class R, class... A> class TMethodPointer<R(A...)> {
  using TCode = std::array<unsigned char, MethodCodeSize>;
  using TThunk = R (*)(void*, const TCode&, A...);

public:
  TMethodPointer() noexcept = default;
  TMethodPointer(std::nullptr_t) noexcept {}
  template <class C, class M>
    requires std::is_member_function_pointer_v<M>
  TMethodPointer(C* ATarget, M AMember) : FData(const_cast<void*>(static_cast<const void*>(ATarget))) {
    static_assert(sizeof(M) <= sizeof(TCode));
    std::memcpy(FCode.data(), &AMember, sizeof(M));
    FThunk = [](void* AData, const TCode& ACode, A... AArgs) -> R {
      M member;
      std::memcpy(&member, ACode.data(), sizeof(M));
      return (static_cast<C*>(AData)->*member)(std::forward<A>(AArgs)...);
    };
  }

  R operator()(A... AArgs) const {
    if (!FThunk) [[unlikely]] detail::RaiseAccessViolation("Access violation: event not assigned");
    return FThunk(FData, FCode, std::forward<A>(AArgs)...);
  }
  explicit operator bool() const noexcept { return FThunk != nullptr; }
  bool Assigned() const noexcept { return FThunk != nullptr; }
  // The target object (the platform's TMethod.Data).
  void* Data() const noexcept { return FData; }
  // The member's bytes: with Data, what identifies the event.
  const TCode& Code() const noexcept { return FCode; }

  friend bool operator==(const TMethodPointer& a, const TMethodPointer& b) noexcept {
    // The thunk is left out: each shared library may hold its own copy.
    return a.FData == b.FData && (a.FThunk == nullptr) == (b.FThunk == nullptr) && a.FCode == b.FCode;
  }
  friend bool operator==(const TMethodPointer& a, std::nullptr_t) noexcept { return !a.FThunk; }

private:
  void* FData = nullptr;
  TThunk FThunk = nullptr;
  TCode FCode{};
};

using TNotifyEvent = TMethodPointer<void(TObject* Sender)>;

// ---------------------------------------------------------------------------
// TSet<E, N>: a set of enumeration members; member i is bit i.

template <class E, size_t N = 64> class TSet {
  static constexpr size_t Words = (N + 63) / 64;

public:
  using Element = E;
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> AMembers) {
    for (E m : AMembers) Include(m);
  }

  constexpr bool Contains(E AMember) const {
    size_t i = Index(AMember);
    return i < N && (FBits[i / 64] >> (i % 64)) & 1u;
  }
  constexpr TSet& Include(E AMember) {
    size_t i = CheckedIndex(AMember);
    FBits[i / 64] |= uint64_t{1} << (i % 64);
    return *this;
  }
  constexpr TSet& Exclude(E AMember) {
    size_t i = CheckedIndex(AMember);
    FBits[i / 64] &= ~(uint64_t{1} << (i % 64));
    return *this;
  }
  constexpr bool IsEmpty() const {
    for (auto w : FBits)
      if (w) return false;
    return true;
  }
  constexpr size_t Count() const {
    size_t n = 0;
    for (auto w : FBits) n += static_cast<size_t>(std::popcount(w));
    return n;
  }

  constexpr TSet operator+(const TSet& o) const { return Combine(o, [](uint64_t a, uint64_t b) { return a | b; }); }
  constexpr TSet operator-(const TSet& o) const { return Combine(o, [](uint64_t a, uint64_t b) { return a & ~b; }); }
  constexpr TSet operator*(const TSet& o) const { return Combine(o, [](uint64_t a, uint64_t b) { return a & b; }); }
  constexpr TSet& operator+=(const TSet& o) { return *this = *this + o; }
  constexpr TSet& operator-=(const TSet& o) { return *this = *this - o; }
  constexpr TSet& operator*=(const TSet& o) { return *this = *this * o; }
  constexpr bool operator==(const TSet&) const = default;
  // Subset test (the platform's <=).
  constexpr bool operator<=(const TSet& o) const { return (*this - o).IsEmpty(); }

  // Every member as bits, 64 to a word (bit i = member i).
  constexpr const std::array<uint64_t, Words>& Bits() const { return FBits; }
  // The low 64 members as bits (bit i = member i).
  constexpr uint64_t ToInt() const { return FBits[0]; }
  static constexpr TSet FromInt(uint64_t ABits) {
    TSet s;
    s.FBits[0] = N >= 64 ? ABits : ABits & ((uint64_t{1} << N) - 1);
    return s;
  }

private:
  static constexpr size_t Index(E AMember) { return static_cast<size_t>(static_cast<std::make_unsigned_t<std::underlying_type_t<E>>>(AMember)); }
  static constexpr size_t CheckedIndex(E AMember) {
    size_t i = Index(AMember);
    if (i >= N) throw ERangeError();
    return i;
  }
  template <class F> constexpr TSet Combine(const TSet& o, F f) const {
    TSet r;
    for (size_t i = 0; i < Words; ++i) r.FBits[i] = f(FBits[i], o.FBits[i]);
    return r;
  }
  std::array<uint64_t, Words> FBits{};
};

// ---------------------------------------------------------------------------
// Integer arithmetic with the platform's failures: division by zero raises
// EDivByZero and the one overflowing quotient (MIN div -1) EIntOverflow,
// never a signal.

template <class T>
  requires std::is_integral_v<T>
constexpr T Div(T a, T b) {
  if (b == 0) throw EDivByZero();
  if constexpr (std::is_signed_v<T>)
    if (b == -1 && a == std::numeric_limits<T>::min()) throw EIntOverflow();
  return a / b;
}
template <class T>
  requires std::is_integral_v<T>
constexpr T Mod(T a, T b) {
  if (b == 0) throw EDivByZero();
  if constexpr (std::is_signed_v<T>)
    if (b == -1) return 0;
  return a % b;
}

// Banker's rounding (halves to even), as the platform rounds.
inline int64_t Round(double AValue) {
  if (!std::isfinite(AValue) || AValue >= 9223372036854775808.0 || AValue < -9223372036854775808.0)
    throw EInvalidOp();
  return static_cast<int64_t>(std::nearbyint(AValue));
}
inline int64_t Trunc(double AValue) {
  if (!std::isfinite(AValue) || AValue >= 9223372036854775808.0 || AValue < -9223372036854775808.0)
    throw EInvalidOp();
  return static_cast<int64_t>(AValue);
}

// The module that holds an address of code or data (0 when none does).
HMODULE FindHInstance(const void* AAddress);
// The running program's module.
HMODULE MainInstance();

} // namespace Korvane

template <> struct std::hash<Korvane::TGUID> {
  size_t operator()(const Korvane::TGUID& g) const noexcept { return Korvane::HashGUID(g); }
};
