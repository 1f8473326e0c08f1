#include "Korvane.Serialization.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "Korvane.DataProtection.h"
#include "Korvane.Filer.h"
#include "Korvane.Containers.List.h"
#include "Korvane.Json.h"
#include "Korvane.JsonMembers.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(OldNameAttribute)
KV_CLASS_IMPL(FixedCollectionAttribute)
KV_CLASS_IMPL(RemovedPropertyAttribute)
KV_CLASS_IMPL(AllowCollectionExpantionAttribute)
KV_CLASS_IMPL(SerializeUTCTimeAttribute)

namespace {

const char* const ChildrenMember = "Children";
const String ChildrenName = ChildrenMember;

// The classes one outermost Deserialize looked up by stored name (a diagram
// names few classes many times); the registry is not asked again while it reads.
using TClassCache = std::vector<std::pair<String, TClass>>;
TClass CachedClass(TClassCache& ACache, std::string_view AName) {
  for (const auto& [name, cls] : ACache)
    if (name == AName) return cls;
  TClass cls = GetClass(String(AName));
  if (cls) ACache.emplace_back(String(AName), cls);
  return cls;
}

// What one outermost Deserialize collects: components to tell Loaded, and
// component references resolved once every component of the tree exists.
struct TFixup {
  TObject* Instance;
  const TPublishedProperty* Property;
  String Name;
  String Path; // of the member, for the error when the value cannot be assigned
  bool Event = false; // Name is an event's handler ("Method" or "Component.Method")
};
struct TClassPlan; // below
struct TClassPlanDelete {
  void operator()(TClassPlan* APlan) const noexcept;
};
struct TReadContext {
  int32_t Depth = 0;
  TObject* Root = nullptr;
  std::vector<TComponent*> Loading;
  std::vector<TFixup> Fixups;
  std::vector<std::function<void()>> Completions; // of the bindings read
  TClassCache Classes;
  std::vector<std::pair<TClass, std::unique_ptr<TClassPlan, TClassPlanDelete>>> Plans; // see ClassPlan
};
thread_local TReadContext gContext;

// Where the write is: the made values of the component being written (a read
// makes it anew) and the path of the property group being written below it.
struct TWritePlace {
  const TMadeValues* Made = nullptr; // of the component's class; nil: none to keep
  String Path;
};
thread_local TWritePlace gWritePlace;

// Enters a property group for the writes inside it, and leaves it again; the
// path is kept only where a component's made values ask for it.
class TWriteGroup {
public:
  explicit TWriteGroup(const String& AName) : FKept(gWritePlace.Made != nullptr) {
    if (!FKept) return;
    FSaved = gWritePlace.Path;
    gWritePlace.Path += AName + ".";
  }
  ~TWriteGroup() {
    if (FKept) gWritePlace.Path = std::move(FSaved);
  }

private:
  bool FKept;
  String FSaved;
};

// Starts at an object a read makes anew, and goes back to the outer one.
class TWriteRoot {
public:
  explicit TWriteRoot(TClass ARoot) : FSaved(std::move(gWritePlace)) {
    gWritePlace = {ARoot ? GetMadeValues(ARoot) : nullptr, String()};
  }
  ~TWriteRoot() { gWritePlace = std::move(FSaved); }

private:
  TWritePlace FSaved;
};


std::mutex gBindingHooksMutex;
// Kept to the end: a package may install or clear its hooks while statics go.
TSerializeBindingHooks& InstalledBindingHooks() {
  static auto* hooks = new TSerializeBindingHooks;
  return *hooks;
}
// Whether any hook is installed: most reads and writes have none, and need
// neither the lock nor copies of the hooks per component.
std::atomic<bool> gBindingHooksInstalled{false};
TSerializeBindingHooks BindingHooks() {
  if (!gBindingHooksInstalled.load(std::memory_order_acquire)) return {};
  std::lock_guard guard(gBindingHooksMutex);
  return InstalledBindingHooks();
}

bool IsText(TTypeKind AKind) { return AKind == tkUString || AKind == tkString || AKind == tkLString || AKind == tkWString; }
bool IsInteger(TTypeKind AKind) {
  return AKind == tkInteger || AKind == tkInt64 || AKind == tkChar || AKind == tkWChar;
}
bool IsBoolean(const TTypeInfo* AType) { return AType->Kind() == tkEnumeration && AType->Name() == "Boolean"; }

// SameText over ASCII letters, as the registry compares member names.
bool SameAsciiText(const String& A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < B.size(); ++i) {
    char a = A[i], b = B[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

[[noreturn]] void RaiseAt(const String& APath, const String& AText) {
  throw EReadError("JSON member " + APath + ": " + AText);
}

void WriteValue(IWriter* AWriter, const String& AName, const TValue& AValue) {
  const TTypeInfo* type = AValue.TypeInfo();
  TTypeKind kind = AValue.Kind();
  if (IsInteger(kind)) {
    AWriter->WriteInteger(AName, AValue.AsOrdinal());
  } else if (kind == tkEnumeration) {
    if (IsBoolean(type)) {
      AWriter->WriteBoolean(AName, AValue.AsOrdinal() != 0);
    } else {
      String name = GetEnumName(type, AValue.AsOrdinal());
      if (name.empty()) AWriter->WriteInteger(AName, AValue.AsOrdinal());
      else AWriter->WriteString(AName, name);
    }
  } else if (kind == tkFloat) {
    AWriter->WriteNumber(AName, AValue.AsExtended());
  } else if (IsText(kind)) {
    AWriter->WriteString(AName, AValue.AsString());
  } else {
    AWriter->WriteString(AName, AValue.ToString());
  }
}

// Reads the member as a value of AType; the value is checked here, so that
// assigning it later cannot fail on the value itself.
TValue ReadValue(IReader* AReader, const String& AName, TJsonKind AJson, const TTypeInfo* AType) {
  auto path = [&] { return AReader->Path() + "." + AName; }; // for errors only
  TTypeKind kind = AType->Kind();
  if (IsInteger(kind) || (kind == tkEnumeration && AJson == jkNumber && !IsBoolean(AType))) {
    int64_t v = 0;
    AReader->ReadInteger(AName, v);
    bool outside = AType->Size() < 8 ? v < AType->MinValue() || v > AType->MaxValue() : AType->IsUnsigned() && v < 0;
    if (outside) RaiseAt(path(), IntToStr(v) + " is out of the range of " + AType->Name());
    alignas(16) unsigned char buffer[16] = {};
    AType->WriteOrdinal(buffer, v);
    return TValue::Make(buffer, AType);
  }
  if (IsBoolean(AType)) {
    bool b = false;
    AReader->ReadBoolean(AName, b);
    return TValue::From(b);
  }
  if (kind == tkFloat) {
    double d = 0;
    AReader->ReadNumber(AName, d);
    // A finite value beyond Single's range has no Single (the conversion is undefined).
    if (AType->FloatType() == ftSingle && !SingleInRange(d))
      RaiseAt(path(), FloatToStr(d) + " is out of the range of Single");
    TValue r = TValue::From(d);
    return r;
  }
  String text;
  AReader->ReadString(AName, text);
  if (IsText(kind)) return TValue::From(text);
  TValue r;
  if (kind == tkEnumeration && GetEnumValue(AType, text) < 0) RaiseAt(path(), "'" + text + "' is not a member of " + AType->Name());
  if (!TValueHelper::FromString(text, AType, r)) RaiseAt(path(), "'" + text + "' is not a value of " + AType->Name());
  return r;
}

template <class T> bool IsType(const TTypeInfo* AType);

// Writes the property's value as WriteValue would, read through its typed
// getter without a TValue, when its type is one of the common C++ types (an
// integer type, Boolean, Double, Single, String); false for any other.
bool WriteTyped(IWriter* AWriter, const String& AName, const TPublishedProperty* AProperty, TObject* AObject) {
  const TTypeInfo* type = AProperty->PropType();
  auto integer = [&]<class T>(T*) {
    if (!IsType<T>(type)) return false;
    AWriter->WriteInteger(AName, static_cast<int64_t>(AProperty->Get<T>(AObject)));
    return true;
  };
  switch (type->Kind()) {
  case tkInteger:
  case tkInt64: {
    const bool u = type->IsUnsigned();
    switch (type->Size()) {
    case 1: return u ? integer(static_cast<uint8_t*>(nullptr)) : integer(static_cast<int8_t*>(nullptr));
    case 2: return u ? integer(static_cast<uint16_t*>(nullptr)) : integer(static_cast<int16_t*>(nullptr));
    case 4: return u ? integer(static_cast<uint32_t*>(nullptr)) : integer(static_cast<int32_t*>(nullptr));
    case 8: return u ? integer(static_cast<uint64_t*>(nullptr)) : integer(static_cast<int64_t*>(nullptr));
    default: return false;
    }
  }
  case tkEnumeration:
    if (!IsBoolean(type) || !IsType<bool>(type)) return false;
    AWriter->WriteBoolean(AName, AProperty->Get<bool>(AObject));
    return true;
  case tkFloat:
    if (IsType<double>(type)) AWriter->WriteNumber(AName, AProperty->Get<double>(AObject));
    else if (IsType<float>(type)) AWriter->WriteNumber(AName, AProperty->Get<float>(AObject));
    else return false;
    return true;
  case tkUString:
    if (!IsType<String>(type)) return false;
    AWriter->WriteString(AName, AProperty->Get<String>(AObject));
    return true;
  default: return false;
  }
}

// Whether AObject is to be written with a selection ASelected (none or empty: everything).
bool IsSelected(IObjectArrayList* ASelected, TObject* AObject) {
  if (!ASelected || ASelected->GetCount() == 0) return true;
  for (int32_t i = 0; i < ASelected->GetCount(); ++i)
    if (ASelected->GetItem(i) == AObject) return true;
  return false;
}

// A float property stored in the converted UTC form.
bool IsUTCTime(const TPublishedProperty* AProperty) {
  if (AProperty->PropType()->Kind() != tkFloat) return false;
  const auto* a = AProperty->GetAttribute<SerializeUTCTimeAttribute>();
  return a && a->Convert();
}

// A value read and checked, waiting to be assigned: a TValue (Value, its
// index among the TValues read), a JSON string for a String property (Text),
// or else a value of a C++ type in Raw that Assign writes through the
// property's typed setter.
struct TStagedValue {
  const TPublishedProperty* Property;
  int32_t Value = -1;
  const rapidjson::Value* Text = nullptr;
  void (*Assign)(const TPublishedProperty*, TObject*, const void*) = nullptr;
  alignas(8) unsigned char Raw[8] = {};
};

template <class T> void AssignTyped(const TPublishedProperty* AProperty, TObject* AObject, const void* ARaw) {
  T value;
  std::memcpy(&value, ARaw, sizeof value);
  AProperty->Set<T>(AObject, value);
}

// Whether AType is T (or a type that is an alias of it).
template <class T> bool IsType(const TTypeInfo* AType) {
  static const TTypeInfo* const own = TypeInfo<T>();
  return AType == own || SameType(AType, own);
}

// How a property's value is taken straight from its JSON value, decided once
// per class and read: when the property is writable and of one of the common
// C++ types (an integer type, Boolean, Double, Single, a String not stored
// protected). skNone leaves it to ReadValue, which reads the rest
// (enumerations and other types, other forms) or raises.
enum TStageKind : uint8_t { skNone, skBoolean, skInteger, skFloat, skString };
struct TPropertyPlan {
  TStageKind Kind = skNone;
  uint8_t Size = 0;        // of an integer or float type
  bool Unsigned = false;   // an integer type
  bool UTC = false;        // a float stored in the converted UTC form
  int64_t Min = 0, Max = 0; // the range of an integer type under 8 bytes
  void (*Assign)(const TPublishedProperty*, TObject*, const void*) = nullptr;
};

template <class T> bool PlanAs(const TTypeInfo* AType, TStageKind AKind, TPropertyPlan& APlan) {
  if (!IsType<T>(AType)) return false;
  APlan.Kind = AKind;
  APlan.Size = sizeof(T);
  APlan.Assign = &AssignTyped<T>;
  return true;
}

TPropertyPlan PlanOf(const TPublishedProperty* AProperty) {
  TPropertyPlan plan;
  const TTypeInfo* type = AProperty->PropType();
  const TTypeKind kind = type->Kind();
  if (kind == tkClass || !AProperty->IsWritable()) return plan;
  if (IsBoolean(type)) {
    PlanAs<bool>(type, skBoolean, plan);
  } else if (kind == tkInteger || kind == tkInt64) {
    plan.Unsigned = type->IsUnsigned();
    if (type->Size() < 8) plan.Min = type->MinValue(), plan.Max = type->MaxValue();
    switch (type->Size()) {
    case 1: plan.Unsigned ? PlanAs<uint8_t>(type, skInteger, plan) : PlanAs<int8_t>(type, skInteger, plan); break;
    case 2: plan.Unsigned ? PlanAs<uint16_t>(type, skInteger, plan) : PlanAs<int16_t>(type, skInteger, plan); break;
    case 4: plan.Unsigned ? PlanAs<uint32_t>(type, skInteger, plan) : PlanAs<int32_t>(type, skInteger, plan); break;
    case 8: plan.Unsigned ? PlanAs<uint64_t>(type, skInteger, plan) : PlanAs<int64_t>(type, skInteger, plan); break;
    default: break;
    }
  } else if (kind == tkFloat) {
    if (PlanAs<double>(type, skFloat, plan) || PlanAs<float>(type, skFloat, plan)) plan.UTC = IsUTCTime(AProperty);
  } else if (kind == tkUString && IsType<String>(type) && !IsStoredProtected(AProperty)) {
    plan.Kind = skString;
  }
  return plan;
}

template <class T> void StageRaw(T AValue, TStagedValue& AStaged) { std::memcpy(AStaged.Raw, &AValue, sizeof AValue); }

// Stages AJson by APlan when its JSON kind is the property's own (an integer
// within the range of the property's type); false leaves it to ReadValue.
bool StageInPlace(const TPropertyPlan& APlan, const rapidjson::Value& AJson, TStagedValue& AStaged) {
  switch (APlan.Kind) {
  case skBoolean:
    if (!AJson.IsBool()) return false;
    StageRaw(AJson.GetBool(), AStaged);
    break;
  case skInteger: {
    if (!AJson.IsInt64()) return false;
    const int64_t v = AJson.GetInt64();
    if (APlan.Size < 8 ? v < APlan.Min || v > APlan.Max : APlan.Unsigned && v < 0) return false;
    switch (APlan.Size) {
    case 1: StageRaw(uint8_t(v), AStaged); break;
    case 2: StageRaw(uint16_t(v), AStaged); break;
    case 4: StageRaw(uint32_t(v), AStaged); break;
    default: StageRaw(v, AStaged); break;
    }
    break;
  }
  case skFloat: {
    if (!AJson.IsNumber()) return false;
    double d = AJson.GetDouble();
    if (APlan.Size == sizeof(float) && !SingleInRange(d)) return false; // refused by ReadValue
    if (APlan.UTC) d = UTCToLocal(d);
    if (APlan.Size == sizeof(float)) StageRaw(static_cast<float>(d), AStaged);
    else StageRaw(d, AStaged);
    break;
  }
  case skString:
    if (!AJson.IsString()) return false;
    AStaged.Text = &AJson;
    return true;
  default: return false;
  }
  AStaged.Assign = APlan.Assign;
  return true;
}

// A class's published properties and the plan of each, for DeserializeProperties.
struct TClassPlan {
  std::vector<const TPublishedProperty*> Properties;
  std::vector<String> Names; // of Properties, side by side for the look-up
  std::vector<TPropertyPlan> Plans;
  void Make(TClass AClass) {
    Properties = GetPublishedProperties(AClass);
    Names.clear();
    Plans.clear();
    for (const TPublishedProperty* p : Properties) {
      Names.push_back(p->Name());
      Plans.push_back(PlanOf(p));
    }
  }
};

void TClassPlanDelete::operator()(TClassPlan* APlan) const noexcept { delete APlan; }

// The plan of AClass: made once per read while one is read (no registration
// comes or goes meanwhile), else made into AOwn.
const TClassPlan& ClassPlan(TClass AClass, TClassPlan& AOwn) {
  if (gContext.Depth == 0) {
    AOwn.Make(AClass);
    return AOwn;
  }
  for (const auto& [cls, plan] : gContext.Plans)
    if (cls == AClass) return *plan;
  auto& made = gContext.Plans.emplace_back(AClass, std::unique_ptr<TClassPlan, TClassPlanDelete>(new TClassPlan)).second;
  made->Make(AClass);
  return *made;
}

TComponent* FindInTree(TComponent* ARoot, const String& AName) {
  if (TComponent* c = ARoot->FindComponent(AName)) return c;
  for (int32_t i = 0; i < ARoot->ComponentCount(); ++i)
    if (TComponent* c = FindInTree(ARoot->Components(i), AName)) return c;
  return nullptr;
}

// The topmost owner of the component AObject is or belongs to; nullptr when none.
TComponent* TreeRoot(TObject* AObject) {
  TComponent* c = dynamic_cast<TComponent*>(AObject);
  if (!c)
    if (auto* p = dynamic_cast<TPersistent*>(AObject))
      for (TPersistent* o = p->GetOwner(); o && !c; o = o->GetOwner()) c = dynamic_cast<TComponent*>(o);
  while (c && c->Owner()) c = c->Owner();
  return c;
}

TComponent* FindByAddress(TComponent* ARoot, const void* AAddress) {
  if (static_cast<const void*>(ARoot) == AAddress) return ARoot;
  for (int32_t i = 0; i < ARoot->ComponentCount(); ++i)
    if (TComponent* c = FindByAddress(ARoot->Components(i), AAddress)) return c;
  return nullptr;
}

// The stored form of an event property's value (see the header); empty when
// it has none.
String EventText(TObject* AObject, const TPublishedProperty* AProperty) {
  const TTypeOps& ops = AProperty->PropType()->Ops();
  if (!ops.GetMethodTarget || !ops.GetMethodCode) return String();
  TValue value = AProperty->GetValue(AObject);
  const void* raw = value.GetReferenceToRawData();
  if (!raw || (ops.IsNil && ops.IsNil(raw))) return String();
  TComponent* root = TreeRoot(AObject);
  TComponent* handler = root ? FindByAddress(root, ops.GetMethodTarget(raw)) : nullptr;
  if (!handler) return String();
  for (const TPublishedMethod* m : GetPublishedMethods(handler->ClassType()))
    if (m->IsEventCode(ops.GetMethodCode(raw)))
      return handler == root || handler->Name().empty() ? m->Name() : handler->Name() + "." + m->Name();
  return String();
}

} // namespace

TRenameMap& TRenameMap::operator=(const TRenameMap& AOther) {
  if (this != &AOther) {
    clear();
    FEntries = AOther.FEntries;
  }
  return *this;
}

TRenameMap& TRenameMap::operator=(TRenameMap&& AOther) noexcept {
  if (this != &AOther) {
    TRenameMap taken(std::move(AOther));
    swap(taken);
  }
  return *this;
}

void TRenameMap::resize(size_t ASize) {
  if (ASize < FIndexed) {
    FIndex.clear();
    FIndexed = 0;
  }
  FEntries.resize(ASize);
}

void TRenameMap::swap(TRenameMap& AOther) noexcept {
  FEntries.swap(AOther.FEntries);
  FIndex.swap(AOther.FIndex);
  std::swap(FIndexed, AOther.FIndexed);
}

void TRenameMap::Index() const {
  for (; FIndexed < FEntries.size(); ++FIndexed) FIndex[UpperCase(FEntries[FIndexed].first)].push_back(FIndexed);
}

const std::vector<size_t>* TRenameMap::Places(const String& AName) const {
  Index();
  auto at = FIndex.find(UpperCase(AName));
  return at == FIndex.end() ? nullptr : &at->second;
}

size_t TRenameMap::Find(const String& AName, bool AAnyCase, size_t AFrom) const {
  const std::vector<size_t>* places = Places(AName);
  if (!places) return npos;
  for (auto at = std::lower_bound(places->begin(), places->end(), AFrom); at != places->end(); ++at)
    if (AAnyCase || FEntries[*at].first == AName) return *at;
  return npos;
}

size_t TRenameMap::FindLast(const String& AName) const {
  const std::vector<size_t>* places = Places(AName);
  if (!places) return npos;
  for (auto at = places->rbegin(); at != places->rend(); ++at)
    if (FEntries[*at].first == AName) return *at;
  return npos;
}

namespace {

// The name the read gave the component stored as AName: the first rename of
// that name met (ignoring case, as component names compare). A later rename
// of another component, stored under the name this one took, is not applied.
String RenamedReference(const String& AName, const TRenameMap& ARenames) {
  const size_t at = ARenames.Find(AName, true);
  return at == TRenameMap::npos ? AName : ARenames[at].second;
}

void ResolveEvent(TComponent* ARoot, const TFixup& AFixup, const TRenameMap& ARenames) {
  const size_t dot = AFixup.Name.rfind('.');
  TComponent* top = TreeRoot(ARoot);
  TComponent* handler = top;
  if (dot != String::npos) {
    String name = RenamedReference(AFixup.Name.substr(0, dot), ARenames);
    handler = FindReferencedComponent(ARoot, name);
    if (!handler && top != ARoot) handler = FindReferencedComponent(top, name);
  }
  if (!handler) return;
  const TPublishedMethod* method =
      FindPublishedMethod(handler->ClassType(), dot == String::npos ? AFixup.Name : AFixup.Name.substr(dot + 1));
  if (!method) return;
  TValue event = method->MakeEvent(handler);
  if (event.IsEmpty() || !SameType(event.TypeInfo(), AFixup.Property->PropType())) return;
  try {
    AFixup.Property->SetValue(AFixup.Instance, event);
  } catch (const Exception& e) {
    RaiseAt(AFixup.Path, "the handler '" + AFixup.Name + "' cannot be set: " + e.Message());
  }
}

void ResolveFixups(TReadContext& AContext, const TRenameMap& ARenames) {
  auto* root = dynamic_cast<TComponent*>(AContext.Root);
  for (const TFixup& f : AContext.Fixups) {
    if (f.Event) {
      if (root) ResolveEvent(root, f, ARenames);
      continue;
    }
    const String name = RenamedReference(f.Name, ARenames);
    TComponent* target = FindReferencedComponent(root, name);
    if (!target || !target->InheritsFrom(f.Property->PropType()->ClassType())) continue;
    try {
      f.Property->SetValue(f.Instance, TValue::Make(&target, f.Property->PropType()));
    } catch (const Exception& e) {
      RaiseAt(f.Path, "the reference to '" + name + "' cannot be set: " + e.Message());
    }
  }
}

void CheckItemClass(IReader* AReader, TClass ABase, TClass& AClass) {
  String name = AReader->ReadClassName();
  AClass = gContext.Depth > 0 ? CachedClass(gContext.Classes, name) : GetClass(name);
  if (!AClass) throw EClassNotFound(Format("Class %s not found (%s)", {name, AReader->Path()}));
  if (ABase && !AClass->InheritsFrom(ABase))
    throw EReadError(Format("Class %s at %s is not a %s", {name, AReader->Path(), ABase->ClassName()}));
}

// Every class the "Children" arrays of the one-object form name, checked before anything is made.
void CheckChildClasses(IReader* AReader, const String& AClassName) {
  AReader->ReadObject(AClassName, [](IReader* ABody) {
    ABody->ReadArray({ChildrenMember}, [](IArrayReader* AArray) {
      while (AArray->HasMore())
        AArray->ReadObject([](IReader* AChild) {
          TClass cls = nullptr;
          CheckItemClass(AChild, ClassOf<TComponent>(), cls);
          CheckChildClasses(AChild, cls->ClassName());
        });
    });
  });
}

// The same walk as CheckChildClasses over a JSON reader's object in place:
// whether every class its "Children" arrays name is known and a component.
// On false, CheckChildClasses walks it again and raises what it finds.
bool ChildClassesFit(const rapidjson::Value& AObject, const String& AClassName, TClassCache& AClasses) {
  auto first = [](const rapidjson::Value& AIn, std::string_view AName) -> const rapidjson::Value* {
    for (auto m = AIn.MemberBegin(); m != AIn.MemberEnd(); ++m)
      if (std::string_view(m->name.GetString(), m->name.GetStringLength()) == AName) return &m->value;
    return nullptr;
  };
  const rapidjson::Value* body = first(AObject, AClassName);
  if (!body) return true;
  if (!body->IsObject()) return false;
  const rapidjson::Value* children = first(*body, ChildrenMember);
  if (!children) return true;
  if (!children->IsArray()) return false;
  for (const rapidjson::Value& child : children->GetArray()) {
    if (!child.IsObject() || child.MemberCount() == 0) return false;
    const rapidjson::Value& name = child.MemberBegin()->name;
    TClass cls = CachedClass(AClasses, std::string_view(name.GetString(), name.GetStringLength()));
    if (!cls || !cls->InheritsFrom(ClassOf<TComponent>()) || !ChildClassesFit(child, cls->ClassName(), AClasses))
      return false;
  }
  return true;
}

void ReadCollection(TCollection* ACollection, IArrayReader* AArray) {
  ACollection->BeginUpdate();
  try {
    ACollection->Clear();
    while (AArray->HasMore()) {
      AArray->ReadObject([&](IReader* AItem) {
        TClass cls = nullptr;
        CheckItemClass(AItem, ACollection->ItemClass(), cls);
        auto* item = static_cast<TCollectionItem*>(cls->CreateInstance<TCollection*>(ACollection));
        try {
          AItem->ReadObject(AItem->ReadClassName(), [&](IReader* ABody) { TSerialize::DeserializeProperties(item, ABody); });
        } catch (...) {
          item->Free();
          throw;
        }
      });
    }
  } catch (...) {
    ACollection->EndUpdate();
    throw;
  }
  ACollection->EndUpdate();
}

} // namespace

void WriteStringLines(IWriter* AWriter, const std::vector<String>& ALines) {
  if (ALines.empty()) return;
  AWriter->WriteArray("Strings", [&ALines](IArrayWriter* A) {
    for (const String& line : ALines) A->AddString(line);
  });
}

std::vector<String> ReadStringLines(IReader* AReader) {
  std::vector<String> lines;
  AReader->ReadArray({"Strings"}, [&](IArrayReader* A) {
    while (A->HasMore()) lines.push_back(A->ReadString());
  });
  return lines;
}

namespace {
// A string list whose lines the serialiser stores, or nil: one that stores
// them itself as a defined property keeps its own form.
TStrings* StoresItsLines(TObject* AObject) {
  auto* strings = dynamic_cast<TStrings*>(AObject);
  return strings && !DefinesProperty(strings, "Strings") ? strings : nullptr;
}

std::vector<String> LinesOf(const TStrings* AStrings) {
  std::vector<String> lines;
  lines.reserve(size_t(AStrings->Count()));
  for (int32_t i = 0; i < AStrings->Count(); ++i) lines.push_back(AStrings->Strings(i));
  return lines;
}

// Replaces the lines in one update.
void SetLinesOf(TStrings* AStrings, const std::vector<String>& ALines) {
  AStrings->BeginUpdate();
  try {
    AStrings->Clear();
    for (const String& line : ALines) AStrings->Add(line);
  } catch (...) {
    AStrings->EndUpdate();
    throw;
  }
  AStrings->EndUpdate();
}
} // namespace

ISerializable* GetSerializable(TObject* AObject) {
  void* p = nullptr;
  return AObject && AObject->GetInterface(ISerializable::IID, &p) ? static_cast<ISerializable*>(p) : nullptr;
}

TComponent* FindReferencedComponent(TComponent* ARoot, const String& AName) {
  if (!ARoot || AName.empty()) return nullptr;
  if (SameText(ARoot->Name(), AName)) return ARoot;
  TComponent* found = FindInTree(ARoot, AName);
  if (!found && ARoot->Owner()) found = ARoot->Owner()->FindComponent(AName);
  return found;
}

bool IsRemovedProperty(TClass AClass, const String& AName) {
  for (TCustomAttribute* a : GetClassAttributes(AClass, ClassOf<RemovedPropertyAttribute>(), true))
    if (SameText(static_cast<RemovedPropertyAttribute*>(a)->Name(), AName)) return true;
  return false;
}

const TPublishedProperty* FindStoredProperty(TClass AClass, const String& AName) {
  if (const TPublishedProperty* p = FindPublishedProperty(AClass, AName)) return p;
  for (const TPublishedProperty* p : GetPublishedProperties(AClass)) {
    bool found = false;
    p->Attributes().ForEach<OldNameAttribute>([&](OldNameAttribute* A) {
      found = SameText(A->Name(), AName);
      return !found;
    });
    if (found) return p;
  }
  return nullptr;
}

void SetSerializeBindingHooks(const TSerializeBindingHooks& AHooks) {
  std::lock_guard guard(gBindingHooksMutex);
  InstalledBindingHooks() = AHooks;
  gBindingHooksInstalled.store(AHooks.Write || AHooks.Read, std::memory_order_release);
}

void TSerialize::SerializeProperties(TObject* AObject, IWriter* AWriter, TSerializeOptions AOptions,
                                     IObjectArrayList* ASelectedObjects) {
  bool all = AOptions.Contains(Defaults);
  // A component's properties are written against what its class is made with.
  std::optional<TWriteRoot> root;
  if (dynamic_cast<TComponent*>(AObject)) root.emplace(AObject->ClassType());
  if (TStrings* strings = StoresItsLines(AObject)) WriteStringLines(AWriter, LinesOf(strings));
  for (const TPublishedProperty* prop : GetPublishedProperties(AObject->ClassType())) {
    if (!prop->IsReadable()) continue;
    TTypeKind kind = prop->PropType()->Kind();
    if (kind == tkMethod) {
      if (AOptions.Contains(Events) && prop->IsStored(AObject))
        if (String text = EventText(AObject, prop); !text.empty()) AWriter->WriteString(prop->Name(), text);
      continue;
    }
    if (kind == tkProcedure) continue; // closures have no stored form
    if (!prop->IsStored(AObject)) continue;
    const String& name = prop->Name();
    if (kind == tkClass) {
      TObject* value = prop->GetValue(AObject).AsObject();
      if (!value) {
        if (all) AWriter->WriteNull(name);
      } else if (auto* component = dynamic_cast<TComponent*>(value)) {
        AWriter->WriteString(name, component->Name());
      } else if (ISerializable* self = GetSerializable(value)) {
        TWriteGroup group(name);
        AWriter->WriteObject(name, [&](IWriter* W) { self->SerializationWrite(W, AOptions, ASelectedObjects); });
      } else if (auto* collection = dynamic_cast<TCollection*>(value)) {
        if (collection->Count() == 0 && !all) continue;
        AWriter->WriteArray(name, [&](IArrayWriter* A) {
          for (int32_t i = 0; i < collection->Count(); ++i)
            A->AddObject([&](IWriter* W) { Serialize(collection->Items(i), W, ASelectedObjects, AOptions); });
        });
      } else {
        TWriteGroup group(name);
        AWriter->WriteObject(name, [&](IWriter* W) { SerializeProperties(value, W, AOptions, ASelectedObjects); });
      }
      continue;
    }
    // A declared default is left out, unless the object a read makes holds
    // another value there.
    if (!all && prop->IsDefault(AObject) && !IsMadeOtherThanDefault(gWritePlace.Made, gWritePlace.Path, prop))
      continue;
    if (IsStoredProtected(prop)) AWriter->WriteString(name, ProtectData(prop->GetValue(AObject).AsString()));
    else if (IsUTCTime(prop)) AWriter->WriteNumber(name, LocalToUTC(prop->GetValue(AObject).AsExtended()));
    else if (!WriteTyped(AWriter, name, prop, AObject)) WriteValue(AWriter, name, prop->GetValue(AObject));
  }
  if (auto* persistent = dynamic_cast<TPersistent*>(AObject)) WriteDefinedProperties(persistent, AWriter);
}

void TSerialize::Serialize(TObject* AObject, IWriter* AWriter, IObjectArrayList* ASelectedObjects,
                           TSerializeOptions AOptions) {
  if (!AObject) throw EArgumentNilException();
  // An item or another object a read makes anew: no component's values (a
  // component's own write below starts its own).
  TWriteRoot root(nullptr);
  AWriter->WriteObject(AObject->ClassName(), [&](IWriter* W) {
    auto* component = dynamic_cast<TComponent*>(AObject);
    if (component && AOptions.Contains(ComponentName)) W->WriteString("Name", component->Name());
    // An object that serialises itself fills its member alone.
    if (ISerializable* self = GetSerializable(AObject)) self->SerializationWrite(W, AOptions, ASelectedObjects);
    else SerializeProperties(AObject, W, AOptions, ASelectedObjects);
    if (component && AOptions.Contains(Bindings))
      if (TSerializeBindingHooks hooks = BindingHooks(); hooks.Write) hooks.Write(component, W, ASelectedObjects);
    if (component && AOptions.Contains(Children)) {
      std::vector<TComponent*> children;
      for (int32_t i = 0; i < component->ComponentCount(); ++i)
        if (IsSelected(ASelectedObjects, component->Components(i))) children.push_back(component->Components(i));
      if (!children.empty()) {
        TSerializeOptions childOptions = AOptions;
        childOptions.Include(ComponentName);
        // What a selected child owns goes with it.
        W->WriteArray(ChildrenMember, [&](IArrayWriter* A) {
          for (TComponent* child : children)
            A->AddObject([&](IWriter* C) { Serialize(child, C, nullptr, childOptions); });
        });
      }
    }
  });
}

void TSerialize::DeserializeProperties(TObject* AObject, IReader* AReader) {
  TClass cls = AObject->ClassType();
  // A string list's lines, taken before its members and set after them.
  TStrings* strings = StoresItsLines(AObject);
  std::vector<String> lines;
  if (strings) lines = ReadStringLines(AReader);
  // The members in document order: in place for a JSON reader of this
  // library (names, kinds and values), else from the reader's names and element.
  const rapidjson::Value* object = detail::JsonReaderObject(AReader);
  std::vector<String> names;
  Ref<IJsonElement> element;
  if (!object) {
    names = AReader->MemberNames();
    element = AReader->Element();
  }
  const size_t count = object ? object->MemberCount() : names.size();
  // Members are mostly stored in registration order: the search for the next
  // one starts after the last found.
  TClassPlan ownPlan;
  const TClassPlan& plan = ClassPlan(cls, ownPlan);
  const std::vector<const TPublishedProperty*>& properties = plan.Properties;
  size_t cursor = 0;
  // The property and its index in properties (npos for one found otherwise).
  auto find = [&](std::string_view AName, size_t& AIndex) -> const TPublishedProperty* {
    for (size_t k = 0, n = properties.size(); k < n; ++k) {
      const size_t j = cursor + k < n ? cursor + k : cursor + k - n;
      if (SameAsciiText(plan.Names[j], AName)) {
        cursor = j + 1;
        AIndex = j;
        return properties[j];
      }
    }
    const TPublishedProperty* p = FindStoredProperty(cls, String(AName));
    auto at = std::find(properties.begin(), properties.end(), p);
    AIndex = at == properties.end() ? String::npos : size_t(at - properties.begin());
    return p;
  };
  // Which properties were read: bits by index, a list for the rest.
  uint64_t seenInline = 0;
  std::vector<bool> seenMore;
  std::vector<const TPublishedProperty*> seenOther;
  auto seenBefore = [&](const TPublishedProperty* AProperty, size_t AIndex) -> bool {
    if (AIndex < 64) return (std::exchange(seenInline, seenInline | uint64_t(1) << AIndex) >> AIndex) & 1;
    if (AIndex != String::npos) {
      if (seenMore.empty()) seenMore.assign(properties.size(), false);
      const bool was = seenMore[AIndex];
      seenMore[AIndex] = true;
      return was;
    }
    if (std::find(seenOther.begin(), seenOther.end(), AProperty) != seenOther.end()) return true;
    seenOther.push_back(AProperty);
    return false;
  };
  std::vector<TStagedValue> pending;
  pending.reserve(count);
  std::vector<TValue> values; // of the pending entries that hold a TValue
  std::vector<String> unknown;
  TPropertyPlan otherPlan; // of a property found under an older name
  for (size_t index = 0; index < count; ++index) {
    const rapidjson::Value* inPlace = nullptr;
    std::string_view memberName;
    if (object) {
      const auto& m = object->MemberBegin()[index];
      memberName = std::string_view(m.name.GetString(), m.name.GetStringLength());
      inPlace = &m.value;
    } else {
      memberName = names[index];
    }
    size_t propIndex = 0;
    const TPublishedProperty* prop = find(memberName, propIndex);
    if (!prop) {
      if (memberName != ChildrenMember && memberName != SerializeBindingsMember) unknown.emplace_back(memberName);
      continue;
    }
    auto path = [&, &name = memberName] { return AReader->Path() + "." + String(name); };
    // A property stored twice (also under its older name) is refused: reading a
    // collection again would free items whose references are still pending.
    if (seenBefore(prop, propIndex)) throw EReadError("JSON member " + path() + " is stored twice");
    const TTypeInfo* type = prop->PropType();
    const TTypeKind kind = type->Kind();
    if (inPlace) {
      const TPropertyPlan& stage = propIndex < plan.Plans.size() ? plan.Plans[propIndex] : (otherPlan = PlanOf(prop));
      if (stage.Kind != skNone) {
        TStagedValue& staged = pending.emplace_back(); // made in place: a copy of a fresh one stalls
        staged.Property = prop;
        if (StageInPlace(stage, *inPlace, staged)) {
          detail::JsonReaderTake(AReader, static_cast<rapidjson::SizeType>(index));
          continue;
        }
        pending.pop_back();
      }
    }
    const TJsonKind json = inPlace ? detail::JsonKindOf(*inPlace) : element->Item(static_cast<int32_t>(index))->Kind();
    const String name(memberName);
    if (kind == tkClass) {
      TObject* value = prop->IsReadable() ? prop->GetValue(AObject).AsObject() : nullptr;
      if (json == jkNull) {
        if (!prop->IsWritable()) RaiseAt(path(), "cannot be set to null");
        pending.push_back({prop, static_cast<int32_t>(values.size())});
        values.push_back(TValue::Make(nullptr, type));
      } else if (json == jkString && type->ClassType()->InheritsFrom(ClassOf<TComponent>())) {
        String target;
        AReader->ReadString(name, target);
        // A read-only reference is skipped like any read-only value.
        if (prop->IsWritable()) gContext.Fixups.push_back({AObject, prop, target, path()});
      } else if (auto* collection = dynamic_cast<TCollection*>(value)) {
        if (!AReader->ReadArray({name}, [&](IArrayReader* A) { ReadCollection(collection, A); }))
          RaiseAt(path(), "an array was expected");
      } else if (value) {
        AReader->ReadObject(name, [&](IReader* R) {
          if (ISerializable* self = GetSerializable(value)) self->SerializationRead(R);
          else DeserializeProperties(value, R);
        });
      } else {
        RaiseAt(path(), "no object to read into");
      }
      continue;
    }
    if (!prop->IsWritable()) continue;
    if (kind == tkMethod) {
      // Set once the whole tree is read, as references are.
      String handler;
      if (json == jkString && AReader->ReadString(name, handler) && !handler.empty())
        gContext.Fixups.push_back({AObject, prop, handler, path(), true});
      continue;
    }
    if (kind == tkProcedure) continue;
    TValue value = ReadValue(AReader, name, json, type);
    if (IsStoredProtected(prop)) value = TValue::From(ReadStoredProtected(value.AsString(), "JSON member " + path()));
    else if (IsUTCTime(prop)) value = TValue::From(UTCToLocal(value.AsExtended()));
    pending.push_back({prop, static_cast<int32_t>(values.size())});
    values.push_back(std::move(value));
  }
  if (auto* persistent = dynamic_cast<TPersistent*>(AObject); persistent && !unknown.empty())
    ReadDefinedProperties(persistent, AReader, unknown);
  for (const TStagedValue& staged : pending) {
    try {
      if (staged.Value >= 0) {
        staged.Property->SetValue(AObject, values[static_cast<size_t>(staged.Value)]);
      } else if (staged.Text) {
        staged.Property->Set<String>(AObject, String(staged.Text->GetString(), staged.Text->GetStringLength()));
      } else {
        staged.Assign(staged.Property, AObject, staged.Raw);
      }
    } catch (const EReadError&) {
      throw;
    } catch (const Exception& e) {
      RaiseAt(AReader->Path() + "." + staged.Property->Name(), e.Message());
    }
  }
  if (strings) SetLinesOf(strings, lines);
}

TObject* TSerialize::Deserialize(IReader* AReader, TClass ABase, TObject* AExisting, TComponent* AOwner) {
  String className = AReader->ReadClassName();
  TClass cls = nullptr;
  if (AExisting) {
    TClass stored = GetClass(className);
    if (!SameText(AExisting->ClassName(), className) && !(stored && AExisting->InheritsFrom(stored)))
      throw EReadError(Format("Class %s at %s does not match %s", {className, AReader->Path(), AExisting->ClassName()}));
    cls = AExisting->ClassType();
  } else {
    CheckItemClass(AReader, ABase, cls);
  }
  bool outermost = gContext.Depth == 0;
  if (outermost) {
    // Every class of the tree is known and fits before anything is made.
    TClassCache classes;
    Ref<IReader> top = TJson::CreateReader(AReader->Element().Get());
    const rapidjson::Value* object = detail::JsonReaderObject(top.Get());
    if (!object || !ChildClassesFit(*object, className, classes)) CheckChildClasses(top.Get(), className);
    gContext = TReadContext{};
    gContext.Classes = std::move(classes);
  }
  ++gContext.Depth;
  TObject* created = nullptr;
  bool counted = true; // gContext.Depth still counts this read
  try {
    TObject* target = AExisting;
    if (!target) {
      if (cls->InheritsFrom(ClassOf<TComponent>())) {
        TComponentCreationScope loading(TComponentState{csLoading, csReading});
        created = cls->CreateInstance<TComponent*>(AOwner);
      } else {
        created = cls->CreateInstance<>();
      }
      target = created;
    }
    if (outermost) gContext.Root = target;
    auto* component = dynamic_cast<TComponent*>(target);
    if (component) {
      component->IncludeState(csLoading);
      gContext.Loading.push_back(component);
    }
    // The members are read without making closures (for a reader of this library).
    auto readChild = [&](IReader* C) { Deserialize(C, ClassOf<TComponent>(), nullptr, component); };
    auto readChildren = [&](IArrayReader* A) {
      while (A->HasMore()) detail::JsonArrayReadObject(A, detail::ReadCallOf<IReader>(readChild));
    };
    auto readBody = [&](IReader* ABody) {
      detail::JsonReaderReadArray(ABody, ChildrenName, detail::ReadCallOf<IArrayReader>(readChildren));
      if (component)
        if (TSerializeBindingHooks hooks = BindingHooks(); hooks.Read)
          if (std::function<void()> complete = hooks.Read(component, ABody))
            gContext.Completions.push_back(std::move(complete));
      if (ISerializable* self = GetSerializable(target)) self->SerializationRead(ABody);
      else DeserializeProperties(target, ABody);
    };
    detail::JsonReaderReadObject(AReader, className, detail::ReadCallOf<IReader>(readBody));
    --gContext.Depth;
    counted = false;
    if (outermost) {
      TReadContext context = std::move(gContext);
      gContext = TReadContext{};
      // A reference that cannot be set fails the read; the handler below frees
      // what was created, once.
      ResolveFixups(context, AReader->RenameMap());
      for (TComponent* c : context.Loading)
        if (!AddGlobalLoaded(c)) c->Loaded();
      for (const std::function<void()>& complete : context.Completions) complete();
    }
    return target;
  } catch (...) {
    if (counted) --gContext.Depth;
    if (created) {
      // Components it owned and that were read with it go with it.
      auto& loading = gContext.Loading;
      if (auto* c = dynamic_cast<TComponent*>(created)) {
        std::erase_if(loading, [&](TComponent* x) {
          for (TComponent* p = x; p; p = p->Owner())
            if (p == c) return true;
          return false;
        });
      }
      created->Free();
    }
    if (outermost) gContext = TReadContext{};
    throw;
  }
}

} // namespace Korvane
