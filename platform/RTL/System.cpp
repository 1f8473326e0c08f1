#include "System.h"
#include "System.KeepAlive.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace Korvane {

// The exceptions of System.SysUtils.Exceptions.h.
KV_EXCEPTION_IMPL(EAbort)
KV_EXCEPTION_IMPL(EAbstractError)
KV_EXCEPTION_IMPL(EInvalidCast)
KV_EXCEPTION_IMPL(EIntfCastError)
KV_EXCEPTION_IMPL(EConvertError)
KV_EXCEPTION_IMPL(EInvalidPointer)
KV_EXCEPTION_IMPL(EInvalidOperation)
KV_EXCEPTION_IMPL(EAccessViolation)
KV_EXCEPTION_IMPL(EOutOfMemory)
KV_EXCEPTION_IMPL(ENotSupportedException)
KV_EXCEPTION_IMPL(ENotImplemented)
KV_EXCEPTION_IMPL(EListError)
KV_EXCEPTION_IMPL(EPackageError)
KV_EXCEPTION_IMPL(EIntError)
KV_EXCEPTION_IMPL(EDivByZero)
KV_EXCEPTION_IMPL(ERangeError)
KV_EXCEPTION_IMPL(EIntOverflow)
KV_EXCEPTION_IMPL(EMathError)
KV_EXCEPTION_IMPL(EZeroDivide)
KV_EXCEPTION_IMPL(EInvalidOp)
KV_EXCEPTION_IMPL(EOverflow)
KV_EXCEPTION_IMPL(EArgumentException)
KV_EXCEPTION_IMPL(EArgumentOutOfRangeException)
KV_EXCEPTION_IMPL(EArgumentNilException)
KV_EXCEPTION_IMPL(EStreamError)
KV_EXCEPTION_IMPL(EReadError)
KV_EXCEPTION_IMPL(EWriteError)
KV_EXCEPTION_IMPL(EFileStreamError)
KV_EXCEPTION_IMPL(EFCreateError)
KV_EXCEPTION_IMPL(EFOpenError)
KV_EXCEPTION_IMPL(EFilerError)
KV_EXCEPTION_IMPL(EClassNotFound)

// ---------------------------------------------------------------------------
// GUID

String TGUID::ToString() const { return GUIDToString(*this); }
void detail::RaiseInvalidGUIDText() { throw EConvertError("Invalid GUID string"); }

String GUIDToString(const TGUID& g) {
  char buf[39];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2, g.D3, g.D4[0],
                g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
  return buf;
}

TGUID StringToGUID(const String& AText) {
  if (AText.size() != 38) throw EConvertError("'" + AText + "' is not a valid GUID value");
  try {
    return TGUID(AText.c_str());
  } catch (const EConvertError&) {
    throw EConvertError("'" + AText + "' is not a valid GUID value");
  }
}

TGUID CreateGUID() {
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  uint64_t a = engine(), b = engine();
  TGUID g;
  std::memcpy(static_cast<void*>(&g), &a, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(&g) + 8, &b, 8);
  g.D3 = static_cast<uint16_t>((g.D3 & 0x0FFF) | 0x4000);  // version 4
  g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80); // variant 1
  return g;
}

size_t HashGUID(const TGUID& g) noexcept {
  // FNV-1a over the 16 bytes.
  const auto* p = reinterpret_cast<const uint8_t*>(&g);
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < sizeof(TGUID); ++i) h = (h ^ p[i]) * 1099511628211ull;
  return static_cast<size_t>(h);
}

// ---------------------------------------------------------------------------
// Class information

TClassInfo::TClassInfo(String AName, TParentFunc AParent, std::span<const TInterfaceEntry> AInterfaces)
    : FName(std::move(AName)), FParent(AParent), FInterfaces(AInterfaces) {}

TClassInfo::~TClassInfo() = default;

void TClassInfo::AddFactoryEntry(const std::type_info& ASignature, void* AFunction) {
  FFactories.push_back({ASignature, AFunction});
}

bool TClassInfo::InheritsFrom(TClass AClass) const { return InheritanceDistance(AClass) >= 0; }

int32_t TClassInfo::InheritanceDistance(TClass AClass) const {
  int32_t distance = 0;
  for (TClass c = this; c; c = c->ClassParent(), ++distance)
    if (c == AClass) return distance;
  return -1;
}

HMODULE TClassInfo::Module() const {
  HMODULE m = FModule.load(std::memory_order_relaxed);
  if (!m) {
    m = FindHInstance(this);
    FModule.store(m, std::memory_order_relaxed);
  }
  return m;
}

const TInterfaceEntry* TClassInfo::FindInterface(const TGUID& AIID) const {
  for (TClass c = this; c; c = c->ClassParent())
    for (const TInterfaceEntry& e : c->FInterfaces)
      if (e.IID == AIID) return &e;
  return nullptr;
}

void* TClassInfo::FindFactory(const std::type_index& ASignature) const {
  for (const TFactory& f : FFactories)
    if (f.Signature == ASignature) return f.Function;
  return nullptr;
}

void TClassInfo::RaiseAbstract() const { throw EAbstractError("Abstract Error: " + FName + " cannot be created this way"); }

namespace detail {
void RaiseAccessViolation(const char* AMessage) { throw EAccessViolation(AMessage); }

void KeepImmortal(const void* AObject) {
  static std::mutex mutex;
  static auto* const kept = new std::vector<const void*>(); // never freed, as what it holds
  std::lock_guard guard(mutex);
  kept->push_back(AObject);
}

String DemangledName(const std::type_info& AType) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(AType.name(), nullptr, nullptr, &status), std::free);
  String s = status == 0 && name ? String(name.get()) : String(AType.name());
  // The namespace is ours everywhere; class names read as the platform writes them.
  for (const char* prefix : {"Korvane::", "(anonymous namespace)::"})
    for (size_t p; (p = s.find(prefix)) != String::npos;) s.erase(p, std::strlen(prefix));
  return s;
}
} // namespace detail

// ---------------------------------------------------------------------------
// TObject

TClass TObject::ClassInfo() {
  static const TClassInfo info("TObject", nullptr, {});
  return &info;
}

void TObject::AfterConstruction() {}
void TObject::BeforeDestruction() {}
void TObject::BeginDestruction() {}
int32_t TObject::_AddRef() { return -1; }
int32_t TObject::_Release() { return -1; }
void TObject::KV_EndConstruction() {}

void detail::FinishConstruction(TObject* AObject) {
  try {
    AObject->AfterConstruction();
  } catch (...) {
    delete AObject;
    throw;
  }
  AObject->KV_EndConstruction();
}

void TObject::Free() {
  BeginDestruction();
  BeforeDestruction();
  if (TKeepAlive::DeferFree(this)) return;
  delete this;
}

// ---------------------------------------------------------------------------
// TKeepAlive

constinit thread_local TKeepAlive* detail::GKeepAliveTop __attribute__((tls_model("initial-exec"))) = nullptr;

void TKeepAlive::Release() noexcept {
  for (TKeepAlive* s = FOuter; s; s = s->FOuter)
    if (s->FObject == FObject) return;
  delete FObject;
}

bool TKeepAlive::Keeps(const TObject* AObject) noexcept {
  for (TKeepAlive* s = detail::GKeepAliveTop; s; s = s->FOuter)
    if (s->FObject == AObject) return true;
  return false;
}

bool TKeepAlive::DeferFree(TObject* AObject) noexcept {
  bool kept = false;
  for (TKeepAlive* s = detail::GKeepAliveTop; s; s = s->FOuter)
    if (s->FObject == AObject) {
      s->FFreed = true;
      kept = true;
    }
  return kept;
}

bool TObject::GetInterface(const TGUID& AIID, void** AObj) {
  if (const TInterfaceEntry* e = ClassType()->FindInterface(AIID)) {
    *AObj = e->Cast(this);
    return true;
  }
  *AObj = nullptr;
  return false;
}

String TObject::ToString() const { return ClassName(); }

HRESULT TObject::QueryInterface(const TGUID& IID, void** Obj) {
  if (IID == ObjCastGUID) {
    *Obj = this;
    return S_OK;
  }
  if (GetInterface(IID, Obj)) {
    static_cast<IInterface*>(*Obj)->_AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

TObject* InterfaceToObject(IInterface* AIntf) {
  void* obj = nullptr;
  if (AIntf && AIntf->QueryInterface(ObjCastGUID, &obj) == S_OK) return static_cast<TObject*>(obj);
  return nullptr;
}

// ---------------------------------------------------------------------------
// TInterfacedObject

KV_CLASS_IMPL(TInterfacedObject)

namespace {
// While an object is being destroyed its count sits at this bias, so a
// reference taken and dropped by a destructor never frees it twice.
constexpr int32_t DestroyingBias = 0x40000000;
} // namespace

void TInterfacedObject::KV_EndConstruction() { FRefCount.fetch_sub(1, std::memory_order_release); }

int32_t TInterfacedObject::_Release() {
  int32_t r = FRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (r == 0) {
    FRefCount.store(DestroyingBias, std::memory_order_relaxed);
    LastReleased();
  }
  return r;
}

void TInterfacedObject::BeforeDestruction() {
  int32_t count = FRefCount.load(std::memory_order_relaxed);
  if (count != 0 && count < DestroyingBias / 2) throw EInvalidPointer();
}

// ---------------------------------------------------------------------------
// Exceptions

Exception::~Exception() = default;
EAssertionFailed::~EAssertionFailed() = default;

EAssertionFailed::EAssertionFailed(String AMessage, String AUnitName, int32_t ALine)
    : Exception(std::move(AMessage)), FUnitName(std::move(AUnitName)), FLine(ALine) {
  FFullText = Message() + " (" + FUnitName + ", line " + std::to_string(FLine) + ")";
}

} // namespace Korvane
