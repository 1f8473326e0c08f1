// The published-member registry: what a class publishes to the object
// inspector, the diagram format, the design framework and code generation.
// One registry per process, its storage in RTL; nothing else keeps a list of
// properties.
//
// Each class declares its members once, in a registration block in its source
// file (no code generator):
//
//   KV_PUBLISHED(TTestComp) {
//     Published.Attr<CategoryAttribute>("Behavior")
//         .Property("Count", &TTestComp::GetCount, &TTestComp::SetCount).Default(5)
//         .Property("Caption", &TTestComp::FCaption).Stored(&TTestComp::IsCaptionStored)
//         .Property("Level", &TTestComp::FLevel, &TTestComp::SetLevel).Limits(0, 10)
//         .Property("Color", &TTestComp::FColor).Alias<TColorAlias>()
//         .Method("Start", &TTestComp::Start, {"ASpeed"})
//         .Field("FPins", &TTestComp::FPins).Visibility(mvPrivate);
//   }
//
// The block is a static member function of the class, so it may name private
// members. It runs when the module is loaded (static initialisation) and is
// withdrawn when the module is unloaded or the program ends.
//
// Members
// - Properties: name, type (the getter's), getter (field or member function,
//   optionally taking the index), setter (field or member function; none for a
//   read-only property), declared default, stored rule (always, never, or a
//   member function), index, visibility (published unless said), attributes.
//   Values go through TValue (GetValue/SetValue) or, typed, through Get<T>/Set<T>,
//   which skip the TValue when T is the property's own type. Writing converts
//   ordinals between integer and enumeration types within the target's range
//   (ERangeError outside it) and floats of any width; everything else follows
//   TValue's conversions.
// - Methods: name, kind (procedure or function), parameters (names as given,
//   types from the signature), result type, invocation by name with TValue
//   arguments. Member functions and static (class) functions.
// - Fields, where a caller reads them: name, type, access as for properties.
//
// Order: a class's properties are its ancestors' first, then its own, each in
// declaration order. A property a descendant declares again under the same name
// (to change its default, say) takes the place of the inherited one.
//
// Attributes are objects of TCustomAttribute descendants, so "X or derived" is
// an inheritance test. The lookups, implemented here once:
// - the class carries X: its own attributes only (HasClassAttribute(.., false));
// - the class or its ancestors carry X (AInherited = true);
// - for each X of the class: its own in declaration order, then the parent's,
//   the grandparent's...; the first X of the class is the first met so;
// - the property carries X: the property's own attributes;
// - the property or its type carries X: the property's, then, for a class type,
//   the class's and its ancestors', for any other type the attributes
//   registered for the type (KV_PUBLISHED_TYPE).
//
// Value limits: ValueRangeAttribute gives both bounds; otherwise
// MinValueAttribute and MaxValueAttribute each give theirs (a property carrying
// both is limited by both).
//
// Enumeration and set types register their member names (the enumeration-name
// registry of System.TypInfo) and attributes in a block of their own:
//
//   KV_PUBLISHED_TYPE(TCodeEntry) {
//     Published.Names({"ceInit", "ceStart"}).Attr<ArduinoScopedEnumAttribute>();
//   }
#pragma once

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>

#include "System.Rtti.h"
#include <tuple>

namespace Korvane {

KV_EXCEPTION(EPropertyError, Exception, "Property error")
KV_EXCEPTION(EInvocationError, Exception, "Invocation error")

enum TMemberVisibility : uint8_t { mvPrivate, mvProtected, mvPublic, mvPublished };
enum TMethodKind : uint8_t { mkProcedure, mkFunction };

// ---------------------------------------------------------------------------
// Attributes

// The root of every attribute class.
class TCustomAttribute : public TObject {
  KV_CLASS(TCustomAttribute, TObject)
public:
  TCustomAttribute() = default;
};

// An attribute carrying one value of any type.
class TValueAttribute : public TCustomAttribute {
  KV_CLASS(TValueAttribute, TCustomAttribute)
public:
  template <class T> explicit TValueAttribute(const T& AValue) : FValue(TValue::From(AValue)) {}
  const TValue& Value() const noexcept { return FValue; }

private:
  TValue FValue;
};

// The lowest value a property takes.
class MinValueAttribute : public TValueAttribute {
  KV_CLASS(MinValueAttribute, TValueAttribute)
public:
  using TValueAttribute::TValueAttribute;
};

// The highest value a property takes.
class MaxValueAttribute : public TValueAttribute {
  KV_CLASS(MaxValueAttribute, TValueAttribute)
public:
  using TValueAttribute::TValueAttribute;
};

// Both bounds of a property's values.
class ValueRangeAttribute : public TCustomAttribute {
  KV_CLASS(ValueRangeAttribute, TCustomAttribute)
public:
  template <class T, class U>
  ValueRangeAttribute(const T& AMin, const U& AMax) : FMin(TValue::From(AMin)), FMax(TValue::From(AMax)) {}
  const TValue& MinValue() const noexcept { return FMin; }
  const TValue& MaxValue() const noexcept { return FMax; }

private:
  TValue FMin;
  TValue FMax;
};

// The attributes of one class, member or type, in declaration order; owns them.
class TAttributeList {
public:
  TAttributeList() = default;
  TAttributeList(const TAttributeList&) = delete;
  TAttributeList& operator=(const TAttributeList&) = delete;
  ~TAttributeList();

  void Add(TCustomAttribute* AAttribute); // takes ownership
  std::span<TCustomAttribute* const> Items() const noexcept { return FItems; }
  bool IsEmpty() const noexcept { return FItems.empty(); }

  // The first attribute of class AClass or derived, or nullptr.
  TCustomAttribute* Find(TClass AClass) const noexcept;
  bool Has(TClass AClass) const noexcept { return Find(AClass) != nullptr; }
  template <class A> A* Find() const noexcept { return static_cast<A*>(Find(ClassOf<A>())); }
  template <class A> bool Has() const noexcept { return Find(ClassOf<A>()) != nullptr; }
  // Calls AProc(A*) for each attribute of class A or derived, in order, until
  // it answers false (a procedure answering nothing visits all).
  template <class A, class F> bool ForEach(F&& AProc) const;

private:
  std::vector<TCustomAttribute*> FItems;
};

// ---------------------------------------------------------------------------
// Members

struct TValueLimits {
  bool HasMin = false;
  bool HasMax = false;
  TValue MinValue;
  TValue MaxValue;
};

template <class Cls> class TPublisher;
template <class Cls, class Self> class TMemberPublisher;
template <class Cls, class T> class TPropertyPublisher;

namespace detail {

// Reads and writes one property or field of an instance; one per member,
// made from the member's C++ accessors.
class TValueAccessor {
public:
  virtual ~TValueAccessor() = default;
  virtual bool CanRead() const noexcept = 0;
  virtual bool CanWrite() const noexcept = 0;
  // Over the live value of the member's type at ADest / from ASource.
  virtual void Read(TObject* AInstance, int32_t AIndex, void* ADest) const = 0;
  virtual void Write(TObject* AInstance, int32_t AIndex, const void* ASource) const = 0;
  virtual TValue GetValue(TObject* AInstance, int32_t AIndex) const = 0;
  virtual void SetValue(TObject* AInstance, int32_t AIndex, const TValue& AValue) const = 0;
  // Whether the member holds AValue (converted to the member's type).
  virtual bool Holds(TObject* AInstance, int32_t AIndex, const TValue& AValue) const = 0;
};

class TMethodInvoker {
public:
  virtual ~TMethodInvoker() = default;
  virtual TValue Invoke(TObject* AInstance, std::span<const TValue> AArgs) const = 0;
  // An event (TMethodPointer of the method's own signature) calling the
  // method on ATarget; empty for a static method.
  virtual TValue MakeEvent(TObject*) const { return TValue(); }
  // Whether an event's member bytes (MethodCodeSize of them) name the method.
  virtual bool IsEventCode(const unsigned char*) const { return false; }
};

} // namespace detail

// What every registered member has: name, declaring class, visibility, attributes.
class TPublishedMember {
public:
  TPublishedMember(const TPublishedMember&) = delete;
  TPublishedMember& operator=(const TPublishedMember&) = delete;
  virtual ~TPublishedMember() = default;

  const String& Name() const noexcept { return FName; }
  // The class whose registration block declared the member.
  TClass DeclaringClass() const noexcept { return FDeclaringClass; }
  TMemberVisibility Visibility() const noexcept { return FVisibility; }
  const TAttributeList& Attributes() const noexcept { return FAttributes; }

  // The member carries X (its own attributes).
  TCustomAttribute* GetAttribute(TClass AAttribute) const noexcept { return FAttributes.Find(AAttribute); }
  bool HasAttribute(TClass AAttribute) const noexcept { return FAttributes.Has(AAttribute); }
  template <class A> A* GetAttribute() const noexcept { return FAttributes.Find<A>(); }
  template <class A> bool HasAttribute() const noexcept { return FAttributes.Has<A>(); }

protected:
  TPublishedMember(String AName, TClass ADeclaringClass, TMemberVisibility AVisibility)
      : FName(std::move(AName)), FDeclaringClass(ADeclaringClass), FVisibility(AVisibility) {}

private:
  template <class, class> friend class TMemberPublisher;
  String FName;
  TClass FDeclaringClass;
  TMemberVisibility FVisibility;
  TAttributeList FAttributes;
};

// A property or a field: a member with a type and a value on an instance.
class TPublishedValueMember : public TPublishedMember {
public:
  static constexpr int32_t NoIndex = std::numeric_limits<int32_t>::min();

  const TTypeInfo* MemberType() const noexcept { return FType; }
  bool IsReadable() const noexcept { return FAccess->CanRead(); }
  bool IsWritable() const noexcept { return FAccess->CanWrite(); }
  // The index handed to the accessors (properties sharing one getter).
  bool HasIndex() const noexcept { return FIndex != NoIndex; }
  int32_t Index() const noexcept { return FIndex; }

  // EPropertyError when the member cannot be read / written.
  TValue GetValue(TObject* AInstance) const;
  void SetValue(TObject* AInstance, const TValue& AValue) const;
  // Parses AText as a value of the member's type (TValueHelper::FromString) and writes it.
  void SetFromString(TObject* AInstance, const String& AText) const;
  // Typed access; without a TValue when T is the member's own type.
  template <class T> T Get(TObject* AInstance) const;
  template <class T> void Set(TObject* AInstance, const T& AValue) const;

  // The member or, with AOrType, its type carries X (see the header comment).
  TCustomAttribute* GetAttribute(TClass AAttribute, bool AOrType) const noexcept;
  bool HasAttribute(TClass AAttribute, bool AOrType) const noexcept { return GetAttribute(AAttribute, AOrType); }
  template <class A> A* GetAttribute(bool AOrType) const noexcept {
    return static_cast<A*>(GetAttribute(ClassOf<A>(), AOrType));
  }
  template <class A> bool HasAttribute(bool AOrType) const noexcept { return GetAttribute(ClassOf<A>(), AOrType); }
  using TPublishedMember::GetAttribute;
  using TPublishedMember::HasAttribute;

  // The bounds the member's attributes give.
  TValueLimits Limits() const;
  // AValue kept within Limits(): raised to the minimum, then lowered to the maximum.
  template <class T> T ApplyLimits(T AValue) const;

protected:
  TPublishedValueMember(String AName, TClass ADeclaringClass, TMemberVisibility AVisibility, const TTypeInfo* AType,
                        std::unique_ptr<detail::TValueAccessor> AAccess)
      : TPublishedMember(std::move(AName), ADeclaringClass, AVisibility), FType(AType), FAccess(std::move(AAccess)) {}
  void CheckReadable() const;
  void CheckWritable() const;

  const TTypeInfo* FType;
  std::unique_ptr<detail::TValueAccessor> FAccess;
  int32_t FIndex = NoIndex;

private:
  template <class, class> friend class TPropertyPublisher;
};

class TPublishedProperty : public TPublishedValueMember {
public:
  TPublishedProperty(String AName, TClass ADeclaringClass, const TTypeInfo* AType,
                     std::unique_ptr<detail::TValueAccessor> AAccess)
      : TPublishedValueMember(std::move(AName), ADeclaringClass, mvPublished, AType, std::move(AAccess)) {}

  const TTypeInfo* PropType() const noexcept { return FType; }

  bool HasDefault() const noexcept { return FHasDefault; }
  // The declared default, a value of the property's type (empty when none).
  const TValue& Default() const noexcept { return FDefault; }
  // Whether the instance holds the declared default (false without one).
  bool IsDefault(TObject* AInstance) const;

  // The stored rule: HasStored is false for "always stored".
  bool HasStored() const noexcept { return static_cast<bool>(FStored); }
  bool IsStored(TObject* AInstance) const { return !FStored || FStored(AInstance); }

private:
  template <class, class> friend class TPropertyPublisher;
  TValue FDefault;
  bool FHasDefault = false;
  std::function<bool(TObject*)> FStored;
};

class TPublishedField : public TPublishedValueMember {
public:
  TPublishedField(String AName, TClass ADeclaringClass, const TTypeInfo* AType,
                  std::unique_ptr<detail::TValueAccessor> AAccess)
      : TPublishedValueMember(std::move(AName), ADeclaringClass, mvPublic, AType, std::move(AAccess)) {}
  const TTypeInfo* FieldType() const noexcept { return FType; }
};

struct TPublishedParameter {
  String Name; // empty when the registration gave none
  const TTypeInfo* ParamType = nullptr;
};

class TPublishedMethod : public TPublishedMember {
public:
  TPublishedMethod(String AName, TClass ADeclaringClass, const TTypeInfo* AReturnType, bool AIsClassMethod,
                   std::vector<TPublishedParameter> AParameters, std::unique_ptr<detail::TMethodInvoker> AInvoker)
      : TPublishedMember(std::move(AName), ADeclaringClass, mvPublished), FReturnType(AReturnType),
        FIsClassMethod(AIsClassMethod), FParameters(std::move(AParameters)), FInvoker(std::move(AInvoker)) {}

  TMethodKind MethodKind() const noexcept { return FReturnType ? mkFunction : mkProcedure; }
  // The result's type; nullptr for a procedure.
  const TTypeInfo* ReturnType() const noexcept { return FReturnType; }
  // A static (class) function: it needs no instance.
  bool IsClassMethod() const noexcept { return FIsClassMethod; }
  std::span<const TPublishedParameter> Parameters() const noexcept { return FParameters; }
  // Every parameter has its name.
  bool HasParameterNames() const noexcept;

  // Calls the method on AInstance (ignored by a class method) with AArgs
  // converted to the parameter types; the result is empty for a procedure.
  // EInvocationError "Parameter count mismatch" for a wrong number of
  // arguments, EArgumentNilException for a missing instance.
  TValue Invoke(TObject* AInstance, std::span<const TValue> AArgs) const;
  TValue Invoke(TObject* AInstance, std::initializer_list<TValue> AArgs) const {
    return Invoke(AInstance, std::span<const TValue>(AArgs.begin(), AArgs.size()));
  }
  // Methods as event handlers (instance methods only): the event that calls
  // this method on ATarget, a TMethodPointer of the method's signature (empty
  // for a class method); and whether an event's member bytes
  // (TTypeOps::GetMethodCode) name this method. Documents store events by
  // these (Korvane.Serialization.h).
  TValue MakeEvent(TObject* ATarget) const { return FInvoker->MakeEvent(ATarget); }
  bool IsEventCode(const unsigned char* ACode) const { return ACode && FInvoker->IsEventCode(ACode); }

private:
  const TTypeInfo* FReturnType;
  bool FIsClassMethod;
  std::vector<TPublishedParameter> FParameters;
  std::unique_ptr<detail::TMethodInvoker> FInvoker;
};

// What one class itself publishes (its registration block).
class TPublishedClass {
public:
  explicit TPublishedClass(TClass AClass) : FClass(AClass) {}
  TPublishedClass(const TPublishedClass&) = delete;
  TPublishedClass& operator=(const TPublishedClass&) = delete;
  ~TPublishedClass();

  TClass ClassType() const noexcept { return FClass; }
  // The unit the class belongs to, when its block names one.
  const String& UnitName() const noexcept { return FUnitName; }
  const TAttributeList& Attributes() const noexcept { return FAttributes; }
  std::span<const TPublishedProperty* const> Properties() const noexcept { return FProperties; }
  std::span<const TPublishedMethod* const> Methods() const noexcept { return FMethods; }
  std::span<const TPublishedField* const> Fields() const noexcept { return FFields; }

private:
  template <class> friend class TPublisher;
  // Made and added out of line, one copy for every class and member type: a
  // publishing block instantiates only the accessor of each member.
  TPublishedProperty& AddProperty(String AName, const TTypeInfo* AType, std::unique_ptr<detail::TValueAccessor> AAccess);
  TPublishedField& AddField(String AName, const TTypeInfo* AType, std::unique_ptr<detail::TValueAccessor> AAccess);
  TClass FClass;
  String FUnitName;
  TAttributeList FAttributes;
  std::vector<const TPublishedProperty*> FProperties;
  std::vector<const TPublishedMethod*> FMethods;
  std::vector<const TPublishedField*> FFields;
};

// ---------------------------------------------------------------------------
// Lookups (the class and its ancestors)

// Properties in declaration order, inherited first (see the header comment).
std::vector<const TPublishedProperty*> GetPublishedProperties(TClass AClass);
// The property, method or field named AName (any case) that the class or its
// nearest ancestor declares, or nullptr.
const TPublishedProperty* FindPublishedProperty(TClass AClass, const String& AName);
std::vector<const TPublishedMethod*> GetPublishedMethods(TClass AClass);
const TPublishedMethod* FindPublishedMethod(TClass AClass, const String& AName);
std::vector<const TPublishedField*> GetPublishedFields(TClass AClass);
const TPublishedField* FindPublishedField(TClass AClass, const String& AName);
// The unit of the class or of its nearest ancestor that names one.
String GetClassUnitName(TClass AClass);

// Class attributes. AInherited false: the class's own only; true: the class,
// then its parent, grandparent... The first is the first met in that order.
TCustomAttribute* GetClassAttribute(TClass AClass, TClass AAttribute, bool AInherited);
inline bool HasClassAttribute(TClass AClass, TClass AAttribute, bool AInherited) {
  return GetClassAttribute(AClass, AAttribute, AInherited) != nullptr;
}
// Every attribute of class AAttribute or derived, own first, then the parent's...
std::vector<TCustomAttribute*> GetClassAttributes(TClass AClass, TClass AAttribute, bool AInherited);
template <class A> A* GetClassAttribute(TClass AClass, bool AInherited) {
  return static_cast<A*>(GetClassAttribute(AClass, ClassOf<A>(), AInherited));
}
template <class A> bool HasClassAttribute(TClass AClass, bool AInherited) {
  return GetClassAttribute(AClass, ClassOf<A>(), AInherited) != nullptr;
}
// Calls AProc(A*) for each A of the class, own first, then the parent's..., until it answers false.
template <class A, class F> void ForEachClassAttribute(TClass AClass, F&& AProc);

// Attributes of a type: for a class type, GetClassAttribute with ancestors;
// for any other type those of its KV_PUBLISHED_TYPE block.
TCustomAttribute* GetTypeAttribute(const TTypeInfo* AType, TClass AAttribute);
template <class A> A* GetTypeAttribute(const TTypeInfo* AType) {
  return static_cast<A*>(GetTypeAttribute(AType, ClassOf<A>()));
}
// Every attribute of class AAttribute or derived that the type carries, in that order.
std::vector<TCustomAttribute*> GetTypeAttributes(const TTypeInfo* AType, TClass AAttribute);

// Every class with a registration block, in the order they were registered.
std::vector<TClass> GetPublishedClasses();

// ---------------------------------------------------------------------------
// Implementation details of the registration blocks

namespace detail {

// A TValue converted to T for writing a member or passing an argument:
// ordinals within T's range, floats of any width, otherwise TValue's rules.
int64_t CheckedOrdinal(const TValue& AValue, const TTypeInfo* ATarget);
template <class T> T ValueAs(const TValue& AValue) {
  if constexpr (std::is_same_v<T, TValue>) {
    return AValue;
  } else {
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
      const TTypeInfo* held = AValue.TypeInfo();
      if (held && held->IsOrdinal() && !AValue.IsEmpty() && !SameType(held, TypeInfo<T>()))
        return static_cast<T>(CheckedOrdinal(AValue, TypeInfo<T>()));
    } else if constexpr (std::is_floating_point_v<T>) {
      if (AValue.Kind() == tkFloat) return static_cast<T>(AValue.TypeInfo()->ReadFloat(AValue.GetReferenceToRawData()));
    }
    return AValue.AsType<T>();
  }
}

template <class T> bool EqualForMember(const T& A, const T& B) {
  if constexpr (CanEquate<T>()) return EqualItems(A, B);
  else return false;
}

// Getter and setter shapes: a field, or a member function taking the index or not.
template <class G> struct TGetterTraits {
  static_assert(std::is_member_object_pointer_v<G>, "a getter is a field or a member function returning the value");
};
template <class C, class F> requires(!std::is_function_v<F>) struct TGetterTraits<F C::*> {
  using Type = F;
  static constexpr bool Indexed = false;
};
#define KV_GETTER_TRAITS_(Quals)                                                                                   \
  template <class C, class R> struct TGetterTraits<R (C::*)() Quals> {                                             \
    using Type = std::remove_cvref_t<R>;                                                                           \
    static constexpr bool Indexed = false;                                                                         \
  };                                                                                                               \
  template <class C, class R> struct TGetterTraits<R (C::*)(int32_t) Quals> {                                      \
    using Type = std::remove_cvref_t<R>;                                                                           \
    static constexpr bool Indexed = true;                                                                          \
  };
KV_GETTER_TRAITS_()
KV_GETTER_TRAITS_(const)
KV_GETTER_TRAITS_(noexcept)
KV_GETTER_TRAITS_(const noexcept)
#undef KV_GETTER_TRAITS_

template <class S> struct TSetterTraits {
  static constexpr bool Indexed = false;
};
#define KV_SETTER_TRAITS_(Quals)                                                                                   \
  template <class C, class A> struct TSetterTraits<void (C::*)(A) Quals> {                                         \
    using Arg = std::remove_cvref_t<A>;                                                                            \
    static constexpr bool Indexed = false;                                                                         \
  };                                                                                                               \
  template <class C, class A> struct TSetterTraits<void (C::*)(int32_t, A) Quals> {                                \
    using Arg = std::remove_cvref_t<A>;                                                                            \
    static constexpr bool Indexed = true;                                                                          \
  };
KV_SETTER_TRAITS_()
KV_SETTER_TRAITS_(noexcept)
#undef KV_SETTER_TRAITS_

// The member-type half of an accessor: the conversions from and to TValue
// and the comparison, made once per member type; the class half below only
// loads and stores.
template <class T> class TTypedAccess : public TValueAccessor {
public:
  void Read(TObject* AInstance, int32_t AIndex, void* ADest) const final {
    *static_cast<T*>(ADest) = Load(AInstance, AIndex);
  }
  void Write(TObject* AInstance, int32_t AIndex, const void* ASource) const final {
    Store(AInstance, AIndex, *static_cast<const T*>(ASource));
  }
  TValue GetValue(TObject* AInstance, int32_t AIndex) const final { return TValue::From<T>(Load(AInstance, AIndex)); }
  void SetValue(TObject* AInstance, int32_t AIndex, const TValue& AValue) const final {
    Store(AInstance, AIndex, ValueAs<T>(AValue));
  }
  bool Holds(TObject* AInstance, int32_t AIndex, const TValue& AValue) const final {
    return EqualForMember<T>(Load(AInstance, AIndex), ValueAs<T>(AValue));
  }

protected:
  virtual T Load(TObject* AInstance, int32_t AIndex) const = 0;
  virtual void Store(TObject* AInstance, int32_t AIndex, const T& AValue) const = 0;
};

template <class Cls, class T, class G, class S> class TMemberAccess final : public TTypedAccess<T> {
public:
  TMemberAccess(G AGet, S ASet) : FGet(AGet), FSet(ASet) {}

  bool CanRead() const noexcept override { return !std::is_null_pointer_v<G>; }
  bool CanWrite() const noexcept override { return !std::is_null_pointer_v<S>; }

private:
  static Cls* Self(TObject* AInstance) { return static_cast<Cls*>(AInstance); }
  T Load(TObject* AInstance, [[maybe_unused]] int32_t AIndex) const override {
    if constexpr (std::is_null_pointer_v<G>) throw EPropertyError("Property is write-only");
    else if constexpr (std::is_member_object_pointer_v<G>) return Self(AInstance)->*FGet;
    else if constexpr (TGetterTraits<G>::Indexed) return (Self(AInstance)->*FGet)(AIndex);
    else return (Self(AInstance)->*FGet)();
  }
  void Store(TObject* AInstance, [[maybe_unused]] int32_t AIndex, const T& AValue) const override {
    if constexpr (std::is_null_pointer_v<S>) throw EPropertyError("Property is read-only");
    else if constexpr (std::is_member_object_pointer_v<S>) Self(AInstance)->*FSet = AValue;
    else if constexpr (TSetterTraits<S>::Indexed) (Self(AInstance)->*FSet)(AIndex, AValue);
    else (Self(AInstance)->*FSet)(AValue);
  }
  G FGet;
  S FSet;
};

// Method shapes: member functions (const or not) and static functions.
template <class M> struct TMethodTraits;
#define KV_METHOD_TRAITS_(Quals)                                                                                   \
  template <class C, class R, class... A> struct TMethodTraits<R (C::*)(A...) Quals> {                             \
    using Result = R;                                                                                              \
    using Args = std::tuple<A...>;                                                                                 \
    static constexpr bool Static = false;                                                                          \
  };
KV_METHOD_TRAITS_()
KV_METHOD_TRAITS_(const)
KV_METHOD_TRAITS_(noexcept)
KV_METHOD_TRAITS_(const noexcept)
#undef KV_METHOD_TRAITS_
template <class R, class... A> struct TMethodTraits<R (*)(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
  static constexpr bool Static = true;
};
template <class R, class... A> struct TMethodTraits<R (*)(A...) noexcept> : TMethodTraits<R (*)(A...)> {};

// The event type of a method's signature.
template <class R, class Tuple> struct TEventOf;
template <class R, class... A> struct TEventOf<R, std::tuple<A...>> {
  using Type = TMethodPointer<R(A...)>;
};

template <class Cls, class M> class TMethodCall final : public TMethodInvoker {
  using Traits = TMethodTraits<M>;
  static constexpr size_t Arity = std::tuple_size_v<typename Traits::Args>;

public:
  explicit TMethodCall(M AMethod) : FMethod(AMethod) {}
  TValue Invoke(TObject* AInstance, std::span<const TValue> AArgs) const override {
    return Call(AInstance, AArgs, std::make_index_sequence<Arity>());
  }
  TValue MakeEvent(TObject* ATarget) const override {
    if constexpr (Traits::Static || sizeof(M) > MethodCodeSize) return TValue();
    else return TValue::From(typename TEventOf<typename Traits::Result, typename Traits::Args>::Type(static_cast<Cls*>(ATarget), FMethod));
  }
  bool IsEventCode(const unsigned char* ACode) const override {
    if constexpr (Traits::Static || sizeof(M) > MethodCodeSize) return false;
    else {
      unsigned char own[MethodCodeSize] = {};
      std::memcpy(own, &FMethod, sizeof(M));
      return std::memcmp(own, ACode, MethodCodeSize) == 0;
    }
  }

private:
  template <size_t I> using Arg = std::remove_cvref_t<std::tuple_element_t<I, typename Traits::Args>>;

  template <size_t... I>
  TValue Call(TObject* AInstance, [[maybe_unused]] std::span<const TValue> AArgs, std::index_sequence<I...>) const {
    // The arguments are converted first, in order, then the method is called.
    std::tuple<Arg<I>...> args{ValueAs<Arg<I>>(AArgs[I])...};
    if constexpr (std::is_void_v<typename Traits::Result>) {
      CallWith(AInstance, args, std::index_sequence<I...>());
      return TValue();
    } else {
      return TValue::From<std::remove_cvref_t<typename Traits::Result>>(
          CallWith(AInstance, args, std::index_sequence<I...>()));
    }
  }
  template <class Tuple, size_t... I>
  decltype(auto) CallWith([[maybe_unused]] TObject* AInstance, [[maybe_unused]] Tuple& AArgs, std::index_sequence<I...>) const {
    if constexpr (Traits::Static) return FMethod(std::get<I>(AArgs)...);
    else return (static_cast<Cls*>(AInstance)->*FMethod)(std::get<I>(AArgs)...);
  }
  M FMethod;
};

template <class A> void CheckParameter() {
  static_assert(!std::is_lvalue_reference_v<A> || std::is_const_v<std::remove_reference_t<A>>,
                "published methods take their arguments by value or constant reference");
}
template <class Tuple> struct TParameterTypes;
template <class... A> struct TParameterTypes<std::tuple<A...>> {
  static std::vector<const TTypeInfo*> Get() {
    (CheckParameter<A>(), ...);
    return {TypeInfo<std::remove_cvref_t<A>>()...};
  }
};

std::vector<TPublishedParameter> MakeParameters(std::vector<const TTypeInfo*> ATypes,
                                                std::initializer_list<const char*> ANames);

// Attaches a class's block at load time; it is withdrawn when its package is
// unloaded or, at the latest, when the module's static objects go.
class TPublishedRegistration {
public:
  TPublishedRegistration(TClass AClass, void (*APublish)(TPublishedClass&));
  ~TPublishedRegistration();
  TPublishedRegistration(const TPublishedRegistration&) = delete;
  TPublishedRegistration& operator=(const TPublishedRegistration&) = delete;
  static void Detach(TClass AClass);
};

template <class Cls> void PublishMembers(TPublishedClass& AInfo) {
  TPublisher<Cls> publisher(AInfo);
  Cls::KV_Publish(publisher);
}

// Type attributes: one list per type, registered by a KV_PUBLISHED_TYPE block.
class TTypeRegistration {
public:
  TTypeRegistration(const std::type_info& AType, void (*APublish)(TAttributeList&));
  ~TTypeRegistration();
  TTypeRegistration(const TTypeRegistration&) = delete;
  TTypeRegistration& operator=(const TTypeRegistration&) = delete;
};

template <class A, class... Args> TCustomAttribute* MakeAttribute(Args&&... AArgs) {
  static_assert(std::is_base_of_v<TCustomAttribute, A>, "attributes derive from TCustomAttribute");
  return Construct<A>(std::forward<Args>(AArgs)...);
}

} // namespace detail

// ---------------------------------------------------------------------------
// Registration blocks

template <class Cls, class Self> class TMemberPublisher {
public:
  TMemberPublisher(TPublisher<Cls>& AOwner, TPublishedMember& AMember) : FOwner(&AOwner), FMember(&AMember) {}

  // An attribute of the member: A constructed from AArgs.
  template <class A, class... Args> Self& Attr(Args&&... AArgs) {
    FMember->FAttributes.Add(detail::MakeAttribute<A>(std::forward<Args>(AArgs)...));
    return static_cast<Self&>(*this);
  }
  Self& Visibility(TMemberVisibility AVisibility) {
    FMember->FVisibility = AVisibility;
    return static_cast<Self&>(*this);
  }

  // The next member.
  template <class... X> auto Property(String AName, X... AAccessors) {
    return FOwner->Property(std::move(AName), AAccessors...);
  }
  template <class M> auto Method(String AName, M AMethod, std::initializer_list<const char*> AParams = {}) {
    return FOwner->Method(std::move(AName), AMethod, AParams);
  }
  template <class F> auto Field(String AName, F AField) { return FOwner->Field(std::move(AName), AField); }

protected:
  TPublisher<Cls>* FOwner;
  TPublishedMember* FMember;
};

template <class Cls, class T> class TPropertyPublisher : public TMemberPublisher<Cls, TPropertyPublisher<Cls, T>> {
  using Base = TMemberPublisher<Cls, TPropertyPublisher<Cls, T>>;

public:
  TPropertyPublisher(TPublisher<Cls>& AOwner, TPublishedProperty& AProperty) : Base(AOwner, AProperty), FProperty(&AProperty) {}

  // The declared default (it must agree with the field's initialiser).
  TPropertyPublisher& Default(const T& AValue) {
    FProperty->FDefault = TValue::From<T>(AValue);
    FProperty->FHasDefault = true;
    return *this;
  }
  TPropertyPublisher& Stored(bool AStored) {
    FProperty->FStored = [AStored](TObject*) { return AStored; };
    return *this;
  }
  TPropertyPublisher& Stored(bool (Cls::*AIsStored)() const) {
    FProperty->FStored = [AIsStored](TObject* AInstance) { return (static_cast<Cls*>(AInstance)->*AIsStored)(); };
    return *this;
  }
  TPropertyPublisher& Index(int32_t AIndex) {
    FProperty->FIndex = AIndex;
    return *this;
  }
  // The property's type is alias A of its C++ type (KV_TYPE_ALIAS): the
  // member reports A's type information; values are unchanged.
  template <class A> TPropertyPublisher& Alias() {
    static_assert(std::is_same_v<typename A::Type, T>, "the alias names the property's own type");
    FProperty->FType = A::Info();
    return *this;
  }
  // Both bounds (a ValueRangeAttribute).
  template <class L> TPropertyPublisher& Limits(const L& AMin, const L& AMax) {
    return this->template Attr<ValueRangeAttribute>(AMin, AMax);
  }

private:
  TPublishedProperty* FProperty;
};

template <class Cls> class TFieldPublisher : public TMemberPublisher<Cls, TFieldPublisher<Cls>> {
public:
  using TMemberPublisher<Cls, TFieldPublisher<Cls>>::TMemberPublisher;
};

template <class Cls> class TMethodPublisher : public TMemberPublisher<Cls, TMethodPublisher<Cls>> {
public:
  using TMemberPublisher<Cls, TMethodPublisher<Cls>>::TMemberPublisher;
};

// The object a KV_PUBLISHED block fills (named `Published` there).
template <class Cls> class TPublisher {
public:
  explicit TPublisher(TPublishedClass& AInfo) : FInfo(AInfo) {}

  TPublisher& Unit(String AUnitName) {
    FInfo.FUnitName = std::move(AUnitName);
    return *this;
  }
  // An attribute of the class.
  template <class A, class... Args> TPublisher& Attr(Args&&... AArgs) {
    FInfo.FAttributes.Add(detail::MakeAttribute<A>(std::forward<Args>(AArgs)...));
    return *this;
  }

  // A property read through G (a field or a getter) and written through S (a
  // field or a setter taking the value, after the index when indexed). A field
  // alone is read and written; a getter alone makes a read-only property.
  template <class G, class S = std::nullptr_t> auto Property(String AName, G AGetter, S ASetter = nullptr) {
    if constexpr (std::is_member_object_pointer_v<G> && std::is_null_pointer_v<S>)
      return Property(std::move(AName), AGetter, AGetter);
    else return MakeProperty(std::move(AName), AGetter, ASetter);
  }

  // A method; AParams names its parameters in order.
  template <class M> TMethodPublisher<Cls> Method(String AName, M AMethod, std::initializer_list<const char*> AParams = {}) {
    using Traits = detail::TMethodTraits<M>;
    using R = typename Traits::Result;
    const TTypeInfo* result = nullptr;
    if constexpr (!std::is_void_v<R>) result = TypeInfo<std::remove_cvref_t<R>>();
    auto* method = new TPublishedMethod(
        std::move(AName), ClassOf<Cls>(), result, Traits::Static,
        detail::MakeParameters(detail::TParameterTypes<typename Traits::Args>::Get(), AParams),
        std::unique_ptr<detail::TMethodInvoker>(new detail::TMethodCall<Cls, M>(AMethod)));
    FInfo.FMethods.push_back(method);
    return TMethodPublisher<Cls>(*this, *method);
  }

  // A field (registered with public visibility unless said).
  template <class F> TFieldPublisher<Cls> Field(String AName, F AField) {
    static_assert(std::is_member_object_pointer_v<F>, "a field is a pointer to a data member");
    using T = typename detail::TGetterTraits<F>::Type;
    return TFieldPublisher<Cls>(*this, FInfo.AddField(std::move(AName), TypeInfo<T>(),
                                                      std::unique_ptr<detail::TValueAccessor>(new detail::TMemberAccess<Cls, T, F, F>(AField, AField))));
  }

private:
  template <class G, class S> auto MakeProperty(String AName, G AGetter, S ASetter) {
    using T = typename detail::TGetterTraits<G>::Type;
    if constexpr (!std::is_null_pointer_v<S> && !std::is_member_object_pointer_v<S>)
      static_assert(std::is_same_v<typename detail::TSetterTraits<S>::Arg, T>, "the setter takes the getter's type");
    return TPropertyPublisher<Cls, T>(
        *this, FInfo.AddProperty(std::move(AName), TypeInfo<T>(),
                                 std::unique_ptr<detail::TValueAccessor>(new detail::TMemberAccess<Cls, T, G, S>(AGetter, ASetter))));
  }
  TPublishedClass& FInfo;
};

// The object a KV_PUBLISHED_TYPE block fills.
template <class T> class TTypePublisher {
public:
  explicit TTypePublisher(TAttributeList& AAttributes) : FAttributes(AAttributes) {}
  // The member names of an enumeration, in ordinal order.
  TTypePublisher& Names(std::initializer_list<String> ANames)
    requires std::is_enum_v<T>
  {
    RegisterEnumNames<T>(ANames);
    return *this;
  }
  template <class A, class... Args> TTypePublisher& Attr(Args&&... AArgs) {
    FAttributes.Add(detail::MakeAttribute<A>(std::forward<Args>(AArgs)...));
    return *this;
  }

private:
  TAttributeList& FAttributes;
};

#define KV_CONCAT2_(a, b) a##b
#define KV_CONCAT_(a, b) KV_CONCAT2_(a, b)

// The registration block of class Cls, in its source file (inside the class's namespace).
#define KV_PUBLISHED(Cls)                                                                                          \
  static const ::Korvane::detail::TPublishedRegistration KV_CONCAT_(KV_PublishedClass_, __COUNTER__)(             \
      Cls::ClassInfo(), &::Korvane::detail::PublishMembers<Cls>);                                                  \
  void Cls::KV_Publish([[maybe_unused]] ::Korvane::TPublisher<Cls>& Published)

#define KV_PUBLISHED_TYPE_(T, Fn, Reg)                                                                             \
  static void Fn(::Korvane::TTypePublisher<T>& Published);                                                         \
  static const ::Korvane::detail::TTypeRegistration Reg(typeid(T), [](::Korvane::TAttributeList& AList) {          \
    ::Korvane::TTypePublisher<T> publisher(AList);                                                                 \
    Fn(publisher);                                                                                                 \
  });                                                                                                              \
  static void Fn([[maybe_unused]] ::Korvane::TTypePublisher<T>& Published)
// The registration block of an enumeration, set or other non-class type.
#define KV_PUBLISHED_TYPE(T) KV_PUBLISHED_TYPE_N_(T, __COUNTER__)
#define KV_PUBLISHED_TYPE_N_(T, N)                                                                                 \
  KV_PUBLISHED_TYPE_(T, KV_CONCAT_(KV_PublishType_, N), KV_CONCAT_(KV_PublishedType_, N))

// ---------------------------------------------------------------------------

template <class A, class F> bool TAttributeList::ForEach(F&& AProc) const {
  const TClass cls = ClassOf<A>();
  for (TCustomAttribute* a : FItems) {
    if (!a->InheritsFrom(cls)) continue;
    if constexpr (std::is_void_v<std::invoke_result_t<F&, A*>>) AProc(static_cast<A*>(a));
    else if (!AProc(static_cast<A*>(a))) return false;
  }
  return true;
}

template <class A, class F> void ForEachClassAttribute(TClass AClass, F&& AProc) {
  for (TClass c = AClass; c; c = c->ClassParent())
    if (const TPublishedClass* p = c->OwnPublished())
      if (!p->Attributes().template ForEach<A>(AProc)) return;
}

template <class T> T TPublishedValueMember::Get(TObject* AInstance) const {
  if (SameType(TypeInfo<T>(), FType)) {
    CheckReadable();
    T value{};
    FAccess->Read(AInstance, FIndex, &value);
    return value;
  }
  return detail::ValueAs<T>(GetValue(AInstance));
}

template <class T> void TPublishedValueMember::Set(TObject* AInstance, const T& AValue) const {
  if (SameType(TypeInfo<T>(), FType)) {
    CheckWritable();
    FAccess->Write(AInstance, FIndex, &AValue);
  } else {
    SetValue(AInstance, TValue::From<T>(AValue));
  }
}

template <class T> T TPublishedValueMember::ApplyLimits(T AValue) const {
  const TValueLimits limits = Limits();
  if (limits.HasMin) {
    const T low = detail::ValueAs<T>(limits.MinValue);
    if (detail::CompareItems(AValue, low) < 0) AValue = low;
  }
  if (limits.HasMax) {
    const T high = detail::ValueAs<T>(limits.MaxValue);
    if (detail::CompareItems(AValue, high) > 0) AValue = high;
  }
  return AValue;
}

} // namespace Korvane
