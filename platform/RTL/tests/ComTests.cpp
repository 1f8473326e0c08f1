// The in-process COM: class registries and categories, creation here and on
// a hooked computer, connection points and cookies, VARIANT and SAFEARRAY,
// FILETIME.
#include <gtest/gtest.h>

#include <cstring>

#include "RtlTestSupport.h"
#include "System.DateUtils.h"
#include "System.Win.ComObj.h"
#include "Winapi.ActiveX.h"

namespace Korvane {
namespace {

// Exercises the in-process COM layer through its public calls and checks result codes,
// out-parameters and reference counts. Two small interfaces give the cases their shape: a TSink
// answers ISink, while a TOther serves wherever a request for ISink must be refused. The
// ComRegistry fixture fills the process-wide registry and a second one reached through a hook, and
// both must be undone after each test because they outlive it. The remaining tests stand alone and
// build their own connection points, enumerators, variants and file times.
struct ISink : IUnknown {
  KV_GUID(ISink, "{5B0B7C3E-2A55-4D0C-9D3A-6C1E0E8E1A01}")
  virtual HRESULT Ping(int32_t AValue) = 0;
};
struct IOther : IUnknown {
  KV_GUID(IOther, "{5B0B7C3E-2A55-4D0C-9D3A-6C1E0E8E1A02}")
};

class TSink : public TInterfacedObject, public ISink {
  KV_CLASS_INLINE(TSink, TInterfacedObject, ISink)
public:
  HRESULT Ping(int32_t AValue) override {
    Last = AValue;
    return S_OK;
  }
  // Keeps the last value received, so a test can tell whether a sink was reached.
  int32_t Last = 0;
};

class TOther : public TInterfacedObject, public IOther {
  KV_CLASS_INLINE(TOther, TInterfacedObject, IOther)
};

constexpr CLSID KClassA{"{5B0B7C3E-2A55-4D0C-9D3A-6C1E0E8E1A10}"};
constexpr CLSID KClassB{"{5B0B7C3E-2A55-4D0C-9D3A-6C1E0E8E1A11}"};
constexpr CLSID KClassC{"{5B0B7C3E-2A55-4D0C-9D3A-6C1E0E8E1A12}"};
constexpr CATID KCat1{"{5B0B7C3E-2A55-4D0C-9D3A-6C1E0E8E1A21}"};
constexpr CATID KCat2{"{5B0B7C3E-2A55-4D0C-9D3A-6C1E0E8E1A22}"};

// Each call of the returned factory makes a fresh TSink. The cast to ISink picks the interface
// part of the object that becomes its IUnknown.
TComClassFactory SinkFactory() {
  return [] { return Ref<IUnknown>(static_cast<ISink*>(TSink::Create())); };
}

// Registers three classes here and one on computer "PLANT7"; removes them after.
class ComRegistry : public ::testing::Test {
protected:
  // The categories overlap on purpose: A is in KCat1, B in both, C in KCat2. A query for either
  // one therefore finds two classes, and only B satisfies both.
  void SetUp() override {
    ComClassRegistry().RegisterClass(KClassA, "Test.Alpha.1", SinkFactory(), {KCat1});
    ComClassRegistry().RegisterClass(KClassB, "Test.Beta.1", [] { return Ref<IUnknown>(static_cast<IOther*>(TOther::Create())); },
                                     {KCat1, KCat2});
    // An empty ProgID registers the class by its CLSID alone, so it can be created but has no name
    // to look up.
    ComClassRegistry().RegisterClass(KClassC, "", SinkFactory(), {KCat2});
    FPlant.RegisterClass(KClassA, "Plant.Only.1", SinkFactory(), {KCat2});
    // The hook captures this fixture and hands out the address of FPlant, so it must not stay
    // installed once the fixture is gone. For a name other than PLANT7, in whatever case, it
    // returns null, which stands for a computer that can't be reached.
    FOldHook = SetComRemoteComputerHook(
        [this](const String& AName) { return SameText(AName, "PLANT7") ? &FPlant : nullptr; });
  }
  void TearDown() override {
    SetComRemoteComputerHook(FOldHook);
    // These entries sit in the registry of the whole process and would show up in later tests.
    // FPlant needs no such step, as it goes with the fixture.
    for (const CLSID& c : {KClassA, KClassB, KClassC}) ComClassRegistry().UnregisterClass(c);
  }
  TComClassRegistry FPlant;
  TComRemoteComputerHook FOldHook;
};

TEST_F(ComRegistry, ProgIDsClassesAndCategories) {
  struct {
    const char* ProgID;
    HRESULT Result;
    // Compared only where Result is S_OK; the failing rows leave it empty.
    CLSID Class;
  } const cases[] = {
      {"Test.Alpha.1", S_OK, KClassA},
      {"TEST.ALPHA.1", S_OK, KClassA}, // registry keys ignore case
      {"Test.Beta.1", S_OK, KClassB},
      {"Plant.Only.1", CO_E_CLASSSTRING, {}},
      {"", CO_E_CLASSSTRING, {}},
  };
  for (const auto& c : cases) {
    CLSID got{};
    // A named string keeps the UTF-16 buffer alive for as long as c_str() is used.
    const std::u16string w = ToUTF16(c.ProgID);
    EXPECT_EQ(CLSIDFromProgID(w.c_str(), &got), c.Result) << c.ProgID;
    if (c.Result == S_OK) {
      EXPECT_EQ(got, c.Class) << c.ProgID;
    }
  }
  LPOLESTR name = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(KClassB, &name), S_OK);
  EXPECT_EQ(BSTRToString(name), "Test.Beta.1");
  // The name was allocated for the caller, who has to give it back to the COM task allocator.
  CoTaskMemFree(name);
  // C is registered, but without a ProgID, and the reverse look-up reports that with the same code
  // as an unknown class.
  EXPECT_EQ(ProgIDFromCLSID(KClassC, &name), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(ClassIDToProgID(KClassA), "Test.Alpha.1");
  EXPECT_THROW(ProgIDToClassID("No.Such.1"), EOleSysError);

  // Categories, among whatever else the process registered.
  auto ours = [](std::vector<CLSID> AList) {
    // Erasing keeps the order of what is left, so the comparisons below also check the order in
    // which the registry lists the classes.
    std::erase_if(AList, [](const CLSID& c) { return c != KClassA && c != KClassB && c != KClassC; });
    return AList;
  };
  EXPECT_EQ(ours(ComClassRegistry().ClassesOfCategories({KCat1})), (std::vector<CLSID>{KClassA, KClassB}));
  EXPECT_EQ(ours(ComClassRegistry().ClassesOfCategories({KCat2})), (std::vector<CLSID>{KClassB, KClassC}));
  // The second list narrows the first: KCat1 alone gives A and B, and of these only B is in KCat2
  // as well.
  EXPECT_EQ(ours(ComClassRegistry().ClassesOfCategories({KCat1}, {KCat2})), (std::vector<CLSID>{KClassB}));
  EXPECT_EQ(ComClassRegistry().CategoriesOf(KClassB), (std::vector<CATID>{KCat1, KCat2}));

  // A GUID in braces takes 38 characters (32 digits, 4 hyphens, 2 braces), and the terminating
  // null makes 39. The returned count includes that null.
  OLECHAR buf[39];
  EXPECT_EQ(StringFromGUID2(KClassA, buf, 39), 39);
  EXPECT_EQ(BSTRToString(buf), "{5B0B7C3E-2A55-4D0C-9D3A-6C1E0E8E1A10}");
  // One character short gives 0. The parse two lines on still reads buf, so it also relies on this
  // refused call leaving the earlier text alone.
  EXPECT_EQ(StringFromGUID2(KClassA, buf, 38), 0);
  CLSID back{};
  EXPECT_EQ(CLSIDFromString(buf, &back), S_OK);
  EXPECT_EQ(back, KClassA);
}

TEST_F(ComRegistry, CreationHereAndOnTheHookedComputer) {
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(KClassA, nullptr, CLSCTX_INPROC_SERVER, ISink::IID, &p), S_OK);
  ASSERT_NE(p, nullptr);
  // Attach takes over the reference that the creation returned, and the temporary Ref releases it
  // at the end of the statement. From here p holds a stale address until the next call overwrites
  // it.
  Ref<ISink>::Attach(static_cast<ISink*>(p));
  // B is found and made, but its object has no ISink. The null check that follows shows that a
  // failed call clears p, which still held the old address.
  EXPECT_EQ(CoCreateInstance(KClassB, nullptr, CLSCTX_LOCAL_SERVER, ISink::IID, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  // A category's GUID is well formed but was not registered as a class.
  EXPECT_EQ(CoCreateInstance(KCat1, nullptr, CLSCTX_INPROC_SERVER, IUnknown::IID, &p), REGDB_E_CLASSNOTREG);

  // Remote activation: the hooked computer's registry, else unavailable.
  struct {
    const char* Computer;
    CLSID Class;
    // Expected for the ISink entry, and for the whole call too except where only that one
    // interface is missing. B on PLANT7 shows that a class registered here does not stand in for
    // one the other computer lacks.
    HRESULT Result;
  } const cases[] = {
      {"", KClassB, E_NOINTERFACE},     // here: B answers no ISink
      {"plant7", KClassA, S_OK},        // there
      {"PLANT7", KClassB, REGDB_E_CLASSNOTREG},
      {"OTHER", KClassA, RPC_S_SERVER_UNAVAILABLE},
  };
  for (const auto& c : cases) {
    const std::u16string name = ToUTF16(c.Computer);
    COSERVERINFO info;
    info.pwszName = name.c_str();
    MULTI_QI qi[2];
    qi[0].pIID = &ISink::IID;
    qi[1].pIID = &IUnknown::IID;
    // Two interfaces are asked for at once. B answers IUnknown but not ISink, so its first entry
    // fails while the call as a whole reports a partial success.
    const HRESULT hr = CoCreateInstanceEx(c.Class, nullptr, CLSCTX_REMOTE_SERVER, &info, 2, qi);
    EXPECT_EQ(qi[0].hr, c.Result) << c.Computer;
    if (c.Result == E_NOINTERFACE) EXPECT_EQ(hr, CO_S_NOTALLINTERFACES);
    else EXPECT_EQ(hr, c.Result) << c.Computer;
    // Each pointer filled in carries its own reference, also after a partial success: B's IUnknown
    // has to be released although its ISink failed.
    for (MULTI_QI& q : qi)
      if (q.pItf) q.pItf->_Release();
  }
  try {
    CreateRemoteComObject("FARAWAY", KClassA);
    ADD_FAILURE() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), RPC_S_SERVER_UNAVAILABLE);
    EXPECT_NE(e.Message().find("FARAWAY"), String::npos) << e.Message();
  }
  // Without a hook even PLANT7 is out of reach. TearDown puts the earlier hook back, so clearing
  // it here does not leak into other tests.
  SetComRemoteComputerHook(nullptr);
  EXPECT_THROW(CreateRemoteComObject("PLANT7", KClassA), EOleSysError);
}

TEST(ComInit, CountsPerThread) {
  // Something may have initialised COM on this thread already, so the test measures from the
  // present count. Only a count of 0 makes the first call answer S_OK.
  const int32_t before = CoInitializeCount();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), before == 0 ? S_OK : S_FALSE);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeCount(), before + 2);
  // S_FALSE counts as a success too, so both calls above need their own CoUninitialize.
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitializeCount(), before);
}

class TContainer : public TInterfacedObject, public IConnectionPointContainer {
  KV_CLASS_INLINE(TContainer, TInterfacedObject, IConnectionPointContainer)
public:
  // The limit of 3 is what makes the fourth Advise in the test fail.
  TContainer() { Point = TConnectionPoint::Create(this, ISink::IID, 3); }
  // Clients hold references to the point and may keep it longer than its container, so the
  // container detaches itself before it goes.
  ~TContainer() override { Point->DetachContainer(); }
  HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  // The out-parameter is cleared first, so a refusal leaves null. On success a copied Ref adds a
  // reference and Detach passes it on to the caller.
  HRESULT FindConnectionPoint(const TIID& AIID, IConnectionPoint** APoint) override {
    *APoint = nullptr;
    if (AIID != ISink::IID) return CONNECT_E_NOCONNECTION;
    *APoint = Ref<IConnectionPoint>(Point).Detach();
    return S_OK;
  }
  Ref<TConnectionPoint> Point;
};

TEST(ComConnectionPoints, CookiesLimitsAndSinks) {
  Ref<TContainer> server = TContainer::Create();
  Ref<IConnectionPoint> cp;
  ASSERT_EQ(server->FindConnectionPoint(ISink::IID, reinterpret_cast<IConnectionPoint**>(&cp)), S_OK);
  cp = Ref<IConnectionPoint>::Attach(cp.Detach());
  IConnectionPoint* raw = nullptr;
  EXPECT_EQ(server->FindConnectionPoint(IOther::IID, &raw), CONNECT_E_NOCONNECTION);

  Ref<TSink> a = TSink::Create(), b = TSink::Create(), c = TSink::Create(), d = TSink::Create();
  Ref<TOther> wrong = TOther::Create();
  // cw starts at 7 so that the zero checked below must have been written by the refused Advise.
  DWORD ca = 0, cb = 0, cc = 0, cd = 0, cw = 7;
  EXPECT_EQ(cp->Advise(static_cast<IOther*>(wrong.Get()), &cw), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cw, 0u);
  // A baseline for b: Advise must add exactly one reference, and after Unadvise the count must be
  // back here, with nothing left over from the walk.
  const int32_t before = b->RefCount();
  EXPECT_EQ(cp->Advise(static_cast<ISink*>(a.Get()), &ca), S_OK);
  EXPECT_EQ(cp->Advise(static_cast<ISink*>(b.Get()), &cb), S_OK);
  EXPECT_EQ(cp->Advise(static_cast<ISink*>(c.Get()), &cc), S_OK);
  EXPECT_EQ((std::vector<DWORD>{ca, cb, cc}), (std::vector<DWORD>{1, 2, 3}));
  EXPECT_EQ(b->RefCount(), before + 1);
  EXPECT_EQ(cp->Advise(static_cast<ISink*>(d.Get()), &cd), CONNECT_E_ADVISELIMIT);

  // A callback that unadvises itself while the server walks its sinks.
  for (const Ref<IUnknown>& s : server->Point->Sinks()) {
    Ref<ISink> sink = s.Query<ISink>();
    sink->Ping(5);
    if (sink.Get() == static_cast<ISink*>(b.Get())) {
      // Removing b in the middle of the walk must not disturb it: c comes after b and still has to
      // receive its 5.
      EXPECT_EQ(cp->Unadvise(cb), S_OK);
    }
  }
  EXPECT_EQ((std::vector<int32_t>{a->Last, b->Last, c->Last}), (std::vector<int32_t>{5, 5, 5}));
  EXPECT_EQ(b->RefCount(), before);
  EXPECT_EQ(cp->Unadvise(cb), CONNECT_E_NOCONNECTION);
  // The place b gave up brings the point back under its limit, so d is now accepted.
  EXPECT_EQ(cp->Advise(static_cast<ISink*>(d.Get()), &cd), S_OK);
  EXPECT_EQ(cd, 4u); // cookies are never reused
  TIID iid{};
  EXPECT_EQ(cp->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, ISink::IID);
  IConnectionPointContainer* back = nullptr;
  EXPECT_EQ(cp->GetConnectionPointContainer(&back), S_OK);
  EXPECT_EQ(back, static_cast<IConnectionPointContainer*>(server.Get()));
  // The container came back with a reference for the caller.
  back->_Release();
  // cb is left out, since its cookie was already given up during the walk.
  for (DWORD k : {ca, cc, cd}) EXPECT_EQ(cp->Unadvise(k), S_OK);
  EXPECT_EQ(server->Point->SinkCount(), 0u);
}

TEST(ComEnumerators, NextSkipResetClone) {
  Ref<IEnumString> e = TEnumString::Create(std::vector<String>{"a", "bé", "c"});
  LPOLESTR got[3] = {};
  ULONG n = 0;
  EXPECT_EQ(e->Next(2, got, &n), S_OK);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(BSTRToString(got[1]), "bé");
  for (ULONG i = 0; i < n; ++i) CoTaskMemFree(got[i]);
  IEnumString* clone = nullptr;
  // Cloned after two of the three strings, so both enumerators now stand before "c".
  ASSERT_EQ(e->Clone(&clone), S_OK);
  Ref<IEnumString> c = Ref<IEnumString>::Attach(clone);
  // Three are asked for and one is left, hence S_FALSE with a count of 1. Only got[0] is new;
  // got[1] still holds an address freed above.
  EXPECT_EQ(e->Next(3, got, &n), S_FALSE);
  EXPECT_EQ(n, 1u);
  CoTaskMemFree(got[0]);
  EXPECT_EQ(c->Next(1, got, nullptr), S_OK); // the clone kept its place
  EXPECT_EQ(BSTRToString(got[0]), "c");
  CoTaskMemFree(got[0]);
  // Without a count the caller could not tell how many arrived, so null is accepted only when one
  // element is asked for.
  EXPECT_EQ(e->Next(2, got, nullptr), E_INVALIDARG);

  Ref<IEnumGUID> g = TEnumGUID::Create(std::vector<TGUID>{KClassA, KClassB});
  TGUID one{};
  EXPECT_EQ(g->Skip(1), S_OK);
  EXPECT_EQ(g->Next(1, &one, &n), S_OK);
  EXPECT_EQ(one, KClassB);
  EXPECT_EQ(g->Next(1, &one, &n), S_FALSE);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(g->Reset(), S_OK);
  // Only two elements exist, so skipping three runs past the end.
  EXPECT_EQ(g->Skip(3), S_FALSE);
}

TEST(ComVariants, SafeArrayBoundsAndElements) {
  struct {
    // Pairs of low and high bound, one pair for each dimension: {0, 1, 0, 1, 5, 7} is three
    // dimensions, the last running from 5 to 7. A high bound one below the low one, as in {0, -1},
    // makes an empty dimension.
    std::initializer_list<LONG> Bounds;
    int32_t Dims;
    LONG Low1, High1, LowLast, HighLast;
  } const cases[] = {
      {{0, -1}, 1, 0, -1, 0, -1},
      {{-2, 2}, 1, -2, 2, -2, 2},
      {{1, 2, 0, 2}, 2, 1, 2, 0, 2},
      {{0, 1, 0, 1, 5, 7}, 3, 0, 1, 5, 7},
  };
  for (const auto& c : cases) {
    OleVariant a = VarArrayCreate(c.Bounds, VT_VARIANT);
    EXPECT_EQ(a.VarType(), VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(VarArrayDimCount(a), c.Dims);
    EXPECT_EQ(a.LowBound(1), c.Low1);
    EXPECT_EQ(a.HighBound(1), c.High1);
    EXPECT_EQ(a.LowBound(c.Dims), c.LowLast);
    EXPECT_EQ(a.HighBound(c.Dims), c.HighLast);
    // Dimensions are numbered from 1, so the count itself is the last valid number.
    EXPECT_THROW(a.HighBound(c.Dims + 1), EVariantError);
  }
  EXPECT_THROW(VarArrayCreate({0, 1, 0, 1, 0, 1, 0, 1}, VT_VARIANT), EVariantError);
  // High may be at most one below low; here it is two below.
  EXPECT_THROW(VarArrayCreate({0, -2}, VT_R8), EVariantError);
  EXPECT_EQ(SafeArrayCreateVector(VARTYPE(36), 0, 1), nullptr);

  // 2 x 3 of doubles: every element lands in its own place, the first index
  // varies fastest, and out-of-range indices are refused.
  OleVariant m = VarArrayCreate({1, 2, 0, 2}, VT_R8);
  for (LONG i = 1; i <= 2; ++i)
    for (LONG j = 0; j <= 2; ++j) m.PutElement({i, j}, OleVariant(double(i * 10 + j)));
  const double* data = static_cast<const double*>(m.Raw().parray->pvData);
  // Element (i, j) lies at (i - 1) + 2 * j. For (2, 1) that is 1 + 2 = 3, where the value 21
  // stands.
  EXPECT_EQ((std::vector<double>(data, data + 6)), (std::vector<double>{10, 20, 11, 21, 12, 22}));
  EXPECT_EQ(m.GetElement({2, 1}).AsDouble(), 21.0);
  EXPECT_THROW(m.GetElement({3, 0}), EVariantError);
  // The number of indices has to match the number of dimensions.
  EXPECT_THROW(m.GetElement({1}), EVariantError);
  m.PutElement({1, 0}, OleVariant("7.5")); // converted to the element type
  EXPECT_EQ(m.GetElement({1, 0}).VarType(), VT_R8);

  // Copies are deep: strings and nested arrays are the copy's own.
  OleVariant s = VarArrayCreate({0, 1}, VT_BSTR);
  s.PutElement({0}, OleVariant("eins"));
  OleVariant v = VarArrayCreate({0, 1}, VT_VARIANT);
  v.PutElement({0}, s);
  v.PutElement({1}, OleVariant("zwei"));
  OleVariant copy = v;
  // Changing s afterwards must reach neither v, which took its own copy in PutElement, nor the
  // copy made from v.
  s.PutElement({0}, OleVariant("changed"));
  EXPECT_EQ(copy.GetElement({0}).GetElement({0}).ToString(), "eins");
  EXPECT_EQ(v.GetElement({0}).GetElement({0}).ToString(), "eins");
  EXPECT_NE(copy.GetElement({1}).Raw().bstrVal, v.GetElement({1}).Raw().bstrVal);
  EXPECT_EQ(SysStringLen(copy.GetElement({1}).Raw().bstrVal), 4u);
}

TEST(ComVariants, ScalarConversions) {
  // A currency is a whole number of ten-thousandths, so 123456 units read as 12.3456.
  auto cy = [](int64_t AUnits = 123456) { // 12.3456
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_CY;
    r.cyVal = AUnits;
    return OleVariant::Take(r);
  };
  // The by-reference variant stores only this variable's address, so it has to outlive the cases
  // that read -5 through it.
  int16_t small = -5;
  auto byRef = [&] {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BYREF | VT_I2;
    r.byref = &small;
    return OleVariant::Take(r);
  };
  struct {
    OleVariant Value;
    const char* Text;
    // True reads as -1, the variant form of a true Boolean. UINT64_MAX has no exact double and
    // rounds up to 2 to the 64th, while its text keeps every digit.
    double Double;
  } const cases[] = {
      {OleVariant(int32_t(42)), "42", 42},
      {OleVariant(2.5), "2.5", 2.5},
      {OleVariant(true), "True", -1},
      {OleVariant("17"), "17", 17},
      {cy(), "12.3456", 12.3456},
      {byRef(), "-5", -5},
      {OleVariant(Variant(uint8_t(200))), "200", 200},
      {OleVariant(Variant(uint64_t(UINT64_MAX))), "18446744073709551615", 18446744073709551615.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Value.ToString(), c.Text);
    EXPECT_DOUBLE_EQ(c.Value.AsDouble(), c.Double) << c.Text;
  }
  EXPECT_EQ(OleVariant(2.5).AsInteger(), 2); // half to even
  EXPECT_EQ(OleVariant("12").AsType(VT_I4).VarType(), VT_I4);
  // 2 to the 40th does not fit in 32 bits, so the wide type must survive.
  EXPECT_EQ(OleVariant(Variant(int64_t(1) << 40)).VarType(), VT_I8);
  // A currency passes through a Variant unchanged, to its last ten-thousandth.
  for (const int64_t units : {INT64_MAX, INT64_MIN, int64_t{1234567890123456789}}) {
    // These amounts need more digits than a double holds, so a detour through floating point would
    // show in the comparison. Detach hands over the raw VARIANT, and a currency owns nothing that
    // needs freeing.
    VARIANT back = OleVariant(cy(units).ToVariant()).Detach();
    EXPECT_EQ(back.vt, VT_CY);
    EXPECT_EQ(back.cyVal, units);
  }
  // The whole unsigned 64-bit range goes to VT_UI8 and back.
  const OleVariant top(Variant(uint64_t(UINT64_MAX)));
  EXPECT_EQ(top.VarType(), VT_UI8);
  EXPECT_EQ(top.AsType(VT_UI8).ToVariant(), Variant(uint64_t(UINT64_MAX)));
  EXPECT_THROW(OleVariant("x1").AsDouble(), EVariantTypeCastError);
  EXPECT_THROW(OleVariant::Error(5).AsDouble(), EVariantTypeCastError);
  EXPECT_THROW(VarArrayCreate({0, 1}, VT_I4).AsDouble(), EVariantTypeCastError);
  EXPECT_TRUE(OleVariant::Null().ToVariant().IsNull());
}

class ComFileTime : public TFixedZoneTest {};

TEST_F(ComFileTime, LocalTimesAcrossTheClockChanges) {
  // UTC ticks from Python's datetime; local times in Central European Time.
  struct {
    uint64_t Ticks; // 100 ns since 1601 (UTC)
    TDateTime Local;
    // False only for the second 02:30 in October: its local time equals the first one's, so
    // converting back yields the tick count an hour earlier.
    bool RoundTrips;
  } const cases[] = {
      {133563186000000000ull, EncodeDateTime(2024, 3, 31, 1, 30, 0, 0), true},   // 00:30 UTC, winter time
      {133563222000000000ull, EncodeDateTime(2024, 3, 31, 3, 30, 0, 0), true},   // 01:30 UTC, summer time
      {133744626000000000ull, EncodeDateTime(2024, 10, 27, 2, 30, 0, 0), true},  // 00:30 UTC, first 02:30
      {133744662000000000ull, EncodeDateTime(2024, 10, 27, 2, 30, 0, 0), false}, // 01:30 UTC, second 02:30
  };
  for (const auto& c : cases) {
    // The cast to DWORD keeps the low 32 bits, and the shift supplies the high ones.
    const FILETIME ft{static_cast<DWORD>(c.Ticks), static_cast<DWORD>(c.Ticks >> 32)};
    // The tolerance is in days: 1e-9 of a day is about 0.09 ms.
    EXPECT_NEAR(FileTimeToDateTime(ft), c.Local, 1e-9) << c.Ticks;
    const FILETIME back = DateTimeToFileTime(c.Local);
    // The high half is widened before the shift, because a 32-bit value can't be shifted by 32.
    const uint64_t ticks = (uint64_t(back.dwHighDateTime) << 32) | back.dwLowDateTime;
    // A repeated local hour takes the offset in force before the change.
    EXPECT_EQ(ticks == c.Ticks, c.RoundTrips) << c.Ticks << " " << ticks;
  }
  // A skipped local time (02:30 on the spring day) lands one hour on.
  const FILETIME skipped = DateTimeToFileTime(EncodeDateTime(2024, 3, 31, 2, 30, 0, 0));
  EXPECT_EQ((uint64_t(skipped.dwHighDateTime) << 32) | skipped.dwLowDateTime, 133563222000000000ull);
  // FILETIME counts from the start of 1601 and can't express the day before.
  EXPECT_THROW(DateTimeToFileTime(EncodeDate(1600, 12, 31)), EConvertError);
}

} // namespace
} // namespace Korvane
