#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "PinTestSupport.h"

namespace Korvane {
namespace pintest {

KV_RZ_STREAM(IHookCStream, "{A0000000-0000-4000-8000-0000000000C4}")
KV_RZ_STREAM(IHookDStream, "{A0000000-0000-4000-8000-0000000000D5}")

// Passes everything on from stream C to stream D.
class THookConverter : public TRZBasicFormatConverter {
  KV_CLASS(THookConverter, TRZBasicFormatConverter)
};
KV_CLASS_IMPL(THookConverter)
KV_PUBLISHED(THookConverter) { Published.Attr<RZConvertDataTypeAttribute>(IHookCStream::IID, IHookDStream::IID); }

// Records the connection hooks the runtime runs on it. A source may send a
// stop to the pin it is leaving, as data sources do.
template <class Base> class THookPin : public Base {
  KV_CLASS_INLINE(THookPin, Base)
public:
  THookPin(const String& ATag, std::vector<String>& ALog, TComponent* AOwner = nullptr)
      : Base(AOwner, nullptr), FTag(ATag), FLog(ALog) {}
  bool StopOnDisconnect = false;

protected:
  void IntConnect(TRZBasicPin* AOtherPin, const TGUID& ADataType) override {
    Base::IntConnect(AOtherPin, ADataType);
    FLog.push_back(FTag + " connect");
  }
  void IntConnectAfter(TRZBasicPin* AOtherPin, TRZBasicPin* ANotifyAfter, const TGUID&) override {
    FLog.push_back(FTag + " after" + (ANotifyAfter == AOtherPin ? "" : " via converter"));
  }
  void BeforeDisconnect(TRZBasicPin*) override { FLog.push_back(FTag + " before"); }
  void IntDisconnect(TRZBasicPin* AOtherPin, bool ADesignFormClosing) override {
    FLog.push_back(FTag + " disconnect" + (ADesignFormClosing ? " closing" : "") +
                   (this->IsConnectedTo(AOtherPin) ? " joined" : ""));
    if (StopOnDisconnect) this->NotifyPin(TRZStopOperation::Create(), AOtherPin);
    Base::IntDisconnect(AOtherPin, ADesignFormClosing);
  }

private:
  String FTag;
  std::vector<String>& FLog;
};
using THookSource = THookPin<TRZDispatchSourcePin>;
using THookSink = THookPin<TRZDispatchSinkPin>;

// A sink that takes any stream while the runtime connects or re-types it, as
// universal data sinks do.
class TAcceptAllSink : public TRZDispatchSinkPin {
  KV_CLASS_INLINE(TAcceptAllSink, TRZDispatchSinkPin)
public:
  using TRZDispatchSinkPin::TRZDispatchSinkPin;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override {
    if (TRZDispatchSinkPin::QueryInterface(IID, Obj) == S_OK) return S_OK;
    if (FAcceptAll == 0) return E_NOINTERFACE;
    *Obj = static_cast<IRZDataStream*>(this);
    _AddRef();
    return S_OK;
  }
  bool SetDataTypeFor(TRZBasicPin* AOtherPin, const TGUID& ADataType) override {
    return Accepting([&] { return TRZDispatchSinkPin::SetDataTypeFor(AOtherPin, ADataType); });
  }
  bool ChainReconnect() override {
    return Accepting([&] { return TRZDispatchSinkPin::ChainReconnect(); });
  }

protected:
  bool IntConnectSourcePin(TRZBasicPin* ASourcePin, const TGUID& ADataType) override {
    return Accepting([&] { return TRZDispatchSinkPin::IntConnectSourcePin(ASourcePin, ADataType); });
  }

private:
  template <class F> bool Accepting(F&& AStep) {
    ++FAcceptAll;
    const bool r = AStep();
    --FAcceptAll;
    return r;
  }
  int32_t FAcceptAll = 0;
};

class THolder : public TLockComponent {
  KV_CLASS_INLINE(THolder, TLockComponent)
public:
  using TLockComponent::TLockComponent;
  Ref<TRZBasicPin> Pin;
};
using TOwnedHolder = std::unique_ptr<THolder, TFree>;

class TTestImage : public TInterfacedObject, public IRZPinImage {
  KV_CLASS_INLINE(TTestImage, TInterfacedObject, IRZPinImage)
};

struct PinHookTest : ::testing::Test {
  static void SetUpTestSuite() {
    RZRegisterStream<IHookCStream>("Hook C");
    RZRegisterStream<IHookDStream>("Hook D");
    RZRegisterTypeConverter(THookConverter::ClassInfo());
  }
};

TEST_F(PinHookTest, HooksRunAroundConnectingAndDisconnecting) {
  std::vector<String> log;
  Ref<THookSource> src = THookSource::Create("src", log);
  Ref<THookSink> snk = THookSink::Create("snk", log);
  src->AddType(IRZRealStream::IID);
  snk->AddType(IRZRealStream::IID);
  snk->SetHandler(Handler([&](TRZBasicPin*, const TOp& AOp, TRZNotifyState) {
    log.push_back("snk got " + Describe(AOp));
    return true;
  }));
  ASSERT_TRUE(snk->Connect(src.Get()));
  EXPECT_EQ(log, (std::vector<String>{"src connect", "snk connect", "src after", "snk after"}));

  log.clear();
  src->StopOnDisconnect = true;
  ASSERT_TRUE(src->DisconnectFrom(snk.Get()));
  EXPECT_EQ(log, (std::vector<String>{"src before", "snk before", "src disconnect joined", "snk got stop",
                                      "snk disconnect joined"}))
      << "the wire still stands while the disconnect hooks run";

  // On a converted wire the pins are told which pin their deliveries reach first.
  log.clear();
  src->ClearTypes();
  src->AddType(IHookCStream::IID);
  snk->ClearTypes();
  snk->AddType(IHookDStream::IID);
  ASSERT_TRUE(src->Connect(snk.Get()));
  EXPECT_EQ(log, (std::vector<String>{"src connect", "snk connect", "src after via converter",
                                      "snk after via converter"}));
  src->StopOnDisconnect = false;

  // A designed component that is destroyed takes its pins with it: the form closes.
  for (bool designing : {false, true}) {
    log.clear();
    TOwnedHolder holder(THolder::Create(nullptr));
    if (designing) holder->SetDesigning(true);
    holder->Pin = THookSink::Create("held", log, holder.get());
    holder->Pin->AddType(IHookCStream::IID);
    ASSERT_TRUE(src->Connect(holder->Pin.Get()));
    log.clear();
    holder.reset();
    const String flag = designing ? " closing" : "";
    EXPECT_EQ(log, (std::vector<String>{"held before", "src before", "held disconnect" + flag + " joined",
                                        "src disconnect" + flag + " joined"}));
    EXPECT_EQ(src->GetConnectedCount(), 1) << "only the converted wire is left";
  }
}

TEST_F(PinHookTest, ASinkThatAcceptsAllWhileConnectingTakesTheSourceType) {
  Ref<TRZDispatchSourcePin> src = TRZDispatchSourcePin::Create(nullptr, nullptr);
  src->AddType(IRZIntegerStream::IID);
  src->AddType(IRZWYUniversalStream::IID);
  Ref<TAcceptAllSink> snk = TAcceptAllSink::Create(nullptr, nullptr);
  snk->AddType(IRZWYUniversalStream::IID);
  ASSERT_TRUE(src->Connect(snk.Get()));
  EXPECT_EQ(snk->GetConnectionID(src.Get()), IRZIntegerStream::IID) << "the source's own type, not the universal";
  EXPECT_FALSE(snk->SupportsType(IRZRealStream::IID)) << "outside the connection steps it answers as declared";

  // The source's types change: re-planning gives the wire the new first type.
  src->ClearTypes();
  src->AddType(IRZRealStream::IID);
  src->AddType(IRZWYUniversalStream::IID);
  EXPECT_TRUE(snk->ChainReconnect());
  EXPECT_EQ(src->GetConnectionID(snk.Get()), IRZRealStream::IID);
  EXPECT_EQ(snk->GetConnectionID(src.Get()), IRZRealStream::IID);

  struct Case {
    const char* Name;
    TGUID Type;
    bool Taken;
  };
  const Case cases[] = {
      {"a type the source has", IRZWYUniversalStream::IID, true},
      {"a type the source lacks", IRZStringStream::IID, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(snk->SetDataTypeFor(src.Get(), c.Type), c.Taken) << c.Name;
    EXPECT_EQ(src->GetConnectionID(snk.Get()), c.Taken ? c.Type : IRZWYUniversalStream::IID) << c.Name;
  }

  // A plain sink keeps a wire it cannot re-type, and says so.
  Ref<TRZDispatchSourcePin> typed = TRZDispatchSourcePin::Create(nullptr, nullptr);
  typed->AddType(IRZRealStream::IID);
  Ref<TRZBasicPin> plain = TRZDispatchSinkPin::Create(nullptr, nullptr);
  plain->AddType(IRZRealStream::IID);
  ASSERT_TRUE(typed->Connect(plain.Get()));
  typed->ClearTypes();
  typed->AddType(IRZStringStream::IID);
  EXPECT_FALSE(typed->ChainReconnect());
  EXPECT_EQ(typed->GetConnectionID(plain.Get()), IRZRealStream::IID);
  EXPECT_FALSE(plain->SetDataTypeFor(typed.Get(), IRZStringStream::IID));
}

TEST_F(PinHookTest, PinsKnowTheirRootAndImage) {
  TOwnedHolder root(THolder::Create(nullptr));
  root->SetName("Main");
  THolder* child = THolder::Create(root.get());
  child->SetName("Child");
  Ref<TRZBoolSourcePin> pin = TRZBoolSourcePin::Create(child);
  EXPECT_EQ(pin->GetRoot(), root.get());
  EXPECT_EQ(pin->GetRootName(), "Main");
  Ref<TRZBoolSourcePin> loose = TRZBoolSourcePin::Create(nullptr);
  EXPECT_EQ(loose->GetRoot(), nullptr);
  EXPECT_EQ(loose->GetRootName(), "");

  // Images are registered by the stream's type name and asked for in upper case.
  std::vector<String> asked;
  Ref<IRZPinImage> boolImage = Ref<IRZPinImage>(TTestImage::Create());
  RZRegisterPinImageGetter("IRZBoolStream", [&](const String& AName) -> Ref<IRZPinImage> {
    asked.push_back(AName);
    return boolImage;
  });
  RZRegisterPinImageGetter("IRZIntegerStream", [&](const String& AName) -> Ref<IRZPinImage> {
    asked.push_back(AName);
    return nullptr;
  });
  Ref<TRZBasicPin> both = TRZDispatchSinkPin::Create(nullptr, nullptr);
  both->AddType(IRZWYUniversalStream::IID);
  both->AddType(IRZIntegerStream::IID);
  both->AddType(IRZBoolStream::IID);
  EXPECT_EQ(both->GetImage(), nullptr);
  EXPECT_EQ(asked, std::vector<String>{"IRZINTEGERSTREAM"}) << "unconnected: its first type, universal left out";
  ASSERT_TRUE(loose->Connect(both.Get()));
  asked.clear();
  EXPECT_EQ(both->GetImage(), boolImage) << "connected: the connection's type";
  EXPECT_EQ(pin->GetImage(), boolImage);
  EXPECT_EQ(asked, (std::vector<String>{"IRZBOOLSTREAM", "IRZBOOLSTREAM"}));
  RZRegisterPinImageGetter("IRZBoolStream", nullptr);
  RZRegisterPinImageGetter("IRZIntegerStream", nullptr);
}

TEST_F(PinHookTest, StreamRowsHaveDisplayAndTypeNames) {
  struct Case {
    TGUID ID;
    String Display, TypeName;
  };
  const Case cases[] = {
      {IRZBoolStream::IID, "Boolean", "IRZBoolStream"},
      {TGUID("{6A8D79B4-6799-4FB7-A0AB-43C327B7382A}"), "String List", "IRZStringListStream"},
      {TGUID("{836EE1EA-B8BD-4E04-8225-6AB547D1A3C4}"), "Small Integer", "IRZSmallIntStream"},
      {TGUID("{B201C2F8-CA4D-4CF3-8E6D-E620D2B9D7EF}"), "Short Integer", "IRZShortIntStream"},
      {TGUID("{648AC95D-2772-427C-AD9D-2B7F1EDDE1A7}"), "Extended", "IRZExtendedStream"},
      {TGUID("{92419B6E-F281-455A-852F-8253D761E30B}"), "Time Span", "IRZTimeSpanStream"},
      {TGUID("{FB0AD5A2-9033-48B3-87F5-E8FCF69EF47B}"), "Int64 List", "IRZInt64ListStream"},
      {TGUID("{0B59821C-2927-41DD-BC4B-1AB541FF9B28}"), "Float List", "IRZFloatListStream"},
      {TGUID("{846DC44A-1EB7-4BDD-BB93-04E9BC5E4BBD}"), "Stream", "IRZStreamPersistStream"},
      {IHookCStream::IID, "Hook C", "IHookCStream"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RZGetStreamTypeFromID(c.ID), c.Display) << c.TypeName;
    EXPECT_EQ(RZGetStreamTypeNameFromID(c.ID), c.TypeName);
  }
  EXPECT_EQ(RZGetStreamTypeNameFromID(RZNULLID), "");
}

TEST_F(PinHookTest, ManagedAndStreamPersistSources) {
  for (bool one : {false, true}) {
    Ref<TRZManagedDispatchSourcePin> src = TRZManagedDispatchSourcePin::Create(nullptr, nullptr, nullptr, one);
    src->AddType(IRZRealStream::IID);
    std::vector<Ref<TRZBasicPin>> sinks;
    int32_t joined = 0;
    for (int32_t i = 0; i < 3; ++i) {
      sinks.push_back(TRZDispatchSinkPin::Create(nullptr, nullptr));
      sinks.back()->AddType(IRZRealStream::IID);
      if (src->Connect(sinks.back().Get())) ++joined;
    }
    EXPECT_EQ(joined, one ? 1 : 3) << "one connection: " << one;
  }

  std::vector<String> got;
  Ref<TRZStreamPersistSourcePin> src = TRZStreamPersistSourcePin::Create(nullptr);
  Ref<TRZBasicPin> snk = TRZDispatchSinkPin::Create(
      nullptr, nullptr, Handler([&](TRZBasicPin*, const TOp& AOp, TRZNotifyState) {
        auto* op = RZOperationAs<TRZSuppliedStreamPersistOperation>(AOp);
        if (!op) return false;
        String text(static_cast<size_t>(op->Stream->Size()), '\0');
        op->Stream->SetPosition(0);
        op->Stream->ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
        got.push_back(text);
        return true;
      }));
  snk->AddType(IRZStreamPersistStream::IID);
  ASSERT_TRUE(src->Connect(snk.Get()));
  std::unique_ptr<TMemoryStream, TFree> mine(TMemoryStream::Create());
  mine->WriteBuffer("BM", 2);
  EXPECT_TRUE(src->SubmitStream(mine.get()));
  // Made without a stream, the operation writes into one of its own, which goes with it.
  Ref<TRZSuppliedStreamPersistOperation> own = TRZSuppliedStreamPersistOperation::Create();
  own->Stream->WriteBuffer("own", 3);
  EXPECT_TRUE(src->Notify(own));
  EXPECT_EQ(got, (std::vector<String>{"BM", "own"}));
  EXPECT_EQ(mine->Size(), 2) << "the caller's stream stays the caller's";
}

TEST_F(PinHookTest, AStateDispatcherSharesTheGroupValue) {
  Ref<TRZBasicStateDispatcher> d = TRZBasicStateDispatcher::Create();
  std::vector<String> log;
  auto record = [&](const char* ATag) {
    return [&log, ATag](TRZBasicPin*, const int32_t& AValue, bool AOnConnect) {
      log.push_back(String(ATag) + " " + IntToStr(AValue) + (AOnConnect ? " on connect" : ""));
    };
  };
  Ref<TRZIntegerStatePin> a = TRZIntegerStatePin::Create(nullptr, nullptr, record("a"));
  Ref<TRZIntegerStatePin> b = TRZIntegerStatePin::Create(nullptr, nullptr, record("b"));
  Ref<TRZIntegerStatePin> c = TRZIntegerStatePin::Create(nullptr, nullptr, record("c"));
  Ref<TRZIntegerSinkPin> s = TRZIntegerSinkPin::Create(nullptr, nullptr, record("s"));
  a->SetValue(5);
  c->SetValue(9);
  ASSERT_TRUE(a->ConnectToState(d.Get())) << "the first pin seeds the group with its value";
  EXPECT_EQ(d->GetDataType(), IRZIntegerStream::IID);
  ASSERT_TRUE(b->ConnectToState(d.Get()));
  ASSERT_TRUE(s->ConnectToState(d.Get()));
  b->SetValue(7);
  ASSERT_TRUE(c->ConnectToState(d.Get())) << "a later pin takes the group's value, not its own";
  EXPECT_EQ(log, (std::vector<String>{"b 5 on connect", "s 5 on connect", "a 7", "s 7", "c 7 on connect"}));
  EXPECT_EQ(a->GetValue(), 7);

  ASSERT_EQ(d->GetPinCount(), 4);
  EXPECT_EQ(d->GetPin(2), s.Get());
  EXPECT_TRUE(d->IsConnected(s.Get()));
  EXPECT_TRUE(s->IsConnected());
  EXPECT_EQ(s->GetConnectedCount(), 0) << "a dispatcher is not a connected pin";
  ASSERT_EQ(s->GetStateDispatcherCount(), 1);
  EXPECT_EQ(s->GetStateDispatcher(0), d.Get());
  EXPECT_EQ(s->GetConnectionID(d.Get()), IRZIntegerStream::IID);
  EXPECT_FALSE(s->ConnectToState(d.Get())) << "already a member";

  struct Case {
    const char* Name;
    Ref<TRZBasicPin> Pin;
    bool Joins;
  };
  const Case cases[] = {
      {"a sink of another type", TRZRealSinkPin::Create(nullptr), false},
      {"a source of the group's type", TRZIntegerSourcePin::Create(nullptr), true},
      {"a state pin of another type", TRZStringStatePin::Create(nullptr), false},
  };
  for (const Case& k : cases) EXPECT_EQ(k.Pin->CanConnectToState(d.Get()), k.Joins) << k.Name;

  // A sink has one upstream: joining a source directly takes it out of the group, and back.
  Ref<TRZIntegerSourcePin> direct = TRZIntegerSourcePin::Create(nullptr);
  ASSERT_TRUE(direct->Connect(s.Get()));
  EXPECT_FALSE(s->IsConnectedToState(d.Get()));
  ASSERT_TRUE(s->ConnectToState(d.Get()));
  EXPECT_FALSE(direct->IsConnected());
  EXPECT_EQ(s->GetValue(), 7);

  ASSERT_TRUE(a->DisconnectFromState(d.Get()));
  EXPECT_EQ(d->GetPinCount(), 3);
  EXPECT_EQ(a->GetConnectionID(d.Get()), RZNULLID);
  d->DisconnectAll();
  EXPECT_EQ(d->GetPinCount(), 0);
  EXPECT_FALSE(b->IsConnected());
  EXPECT_EQ(d->GetDataType(), RZNULLID);
}

TEST_F(PinHookTest, DispatchersAreNamedListedAndLiveWhileJoined) {
  const int32_t before = RZStateDispatcherCount();
  Ref<TRZBasicStateDispatcher> first = TRZBasicStateDispatcher::Create();
  Ref<TRZBasicStateDispatcher> second = TRZBasicStateDispatcher::Create();
  Ref<TRZBasicStateDispatcher> named = TRZBasicStateDispatcher::Create("Levels");
  EXPECT_NE(first->GetName(), second->GetName());
  EXPECT_EQ(first->GetName().rfind("State", 0), 0u);
  EXPECT_EQ(named->GetName(), "Levels");
  ASSERT_EQ(RZStateDispatcherCount(), before + 3);
  EXPECT_EQ(RZStateDispatcherAt(before + 1), second.Get());
  EXPECT_EQ(RZStateDispatcherAt(before + 3), nullptr);

  // Joined pins hold it: it goes with its last pin.
  TOwnedHolder root(THolder::Create(nullptr));
  root->SetName("Form");
  Ref<TRZBoolStatePin> pin = TRZBoolStatePin::Create(root.get());
  ASSERT_TRUE(pin->ConnectToState(second.Get()));
  EXPECT_EQ(second->GetRoot(), root.get());
  second = nullptr;
  EXPECT_EQ(RZStateDispatcherCount(), before + 3);
  pin->Disconnect();
  EXPECT_EQ(RZStateDispatcherCount(), before + 2);
  EXPECT_EQ(RZStateDispatcherAt(before + 1), named.Get());

  // What a sink of the group sends upstream reaches its sources.
  std::vector<String> upstream;
  Ref<TRZIntegerSourcePin> source = TRZIntegerSourcePin::Create(
      nullptr, nullptr, Handler([&](TRZBasicPin*, const TOp& AOp, TRZNotifyState) {
        upstream.push_back(Describe(AOp));
        return true;
      }));
  Ref<TRZIntegerSinkPin> sink = TRZIntegerSinkPin::Create(nullptr);
  ASSERT_TRUE(source->ConnectToState(named.Get()));
  ASSERT_TRUE(sink->ConnectToState(named.Get()));
  EXPECT_TRUE(sink->Notify(TRZQueryStreamOperation::Create()));
  EXPECT_EQ(upstream, std::vector<String>{"TRZQueryStreamOperation"});
  source->SetValue(3);
  EXPECT_EQ(sink->GetValue(), 3);
}

TEST_F(PinHookTest, APinFreedByItsOwnHandlerKeepsItsLockUntilTheDeliveryEnds) {
  // Each pin holds the only reference to its lock and frees itself inside its
  // handler, reached through a wire or called directly.
  for (bool direct : {false, true}) {
    bool lockGone = false, aliveInside = false;
    Ref<TRZBasicPin> sink;
    {
      Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
      lock->AddDestroyNotification([&] { lockGone = true; });
      sink = TRZDispatchSinkPin::Create(nullptr, lock, Handler([&](TRZBasicPin*, const TOp&, TRZNotifyState) {
                                          sink = nullptr;
                                          aliveInside = !lockGone;
                                          return true;
                                        }));
    }
    sink->AddType(IRZRealStream::IID);
    Ref<TRZDispatchSourcePin> src = TRZDispatchSourcePin::Create(nullptr, nullptr);
    src->AddType(IRZRealStream::IID);
    ASSERT_TRUE(src->Connect(sink.Get()));
    TRZBasicPin* raw = sink.Get();
    const bool answer = direct ? raw->DispatchData(src.Get(), IRZRealStream::IID, TRZStartOperation::Create(), {})
                               : src->Notify(TRZStartOperation::Create());
    EXPECT_TRUE(answer) << direct;
    EXPECT_TRUE(aliveInside) << direct;
    EXPECT_TRUE(lockGone) << "released once the delivery ended, direct: " << direct;
    EXPECT_FALSE(src->IsConnected());
  }
}

TEST_F(PinHookTest, SourcesOfAGroupSendFromSeveralThreads) {
  Ref<TRZBasicStateDispatcher> d = TRZBasicStateDispatcher::Create();
  Ref<IChangeNotifyLock> lock = TChangeNotifyLock::Create();
  int64_t total = 0; // guarded by the sink's owner lock
  Ref<TRZIntegerSinkPin> sink =
      TRZIntegerSinkPin::Create(nullptr, lock, [&](TRZBasicPin*, const int32_t& AValue, bool) { total += AValue; });
  constexpr int32_t Threads = 4, Sends = 500;
  std::vector<Ref<TRZIntegerSourcePin>> sources;
  for (int32_t i = 0; i < Threads; ++i) {
    sources.push_back(TRZIntegerSourcePin::Create(nullptr));
    ASSERT_TRUE(sources.back()->ConnectToState(d.Get()));
  }
  ASSERT_TRUE(sink->ConnectToState(d.Get()));
  std::vector<std::thread> threads;
  for (int32_t i = 0; i < Threads; ++i)
    threads.emplace_back([&, i] {
      for (int32_t n = 0; n < Sends; ++n) sources[i]->Send(1);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(total, int64_t{Threads} * Sends);
}

} // namespace pintest
} // namespace Korvane
