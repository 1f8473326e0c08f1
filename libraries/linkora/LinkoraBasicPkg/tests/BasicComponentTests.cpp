// The communication base: the Enabled and start-up rules, the Send forms,
// Received on the pin and event, and the error and warning reports on the
// main thread.
#include <gtest/gtest.h>

#include "Korvane.Categories.LinkoraBasic.h"
#include "Korvane.MainThread.h"
#include "LinkoraTestSupport.h"
#include "MZBasicComponent.h"
#include "ReportTestSupport.h"

namespace Korvane::LinkoraTest {
namespace {

// Drives the base of the communication components through a descendant that opens no link: its
// start and stop hooks count their calls, its raw send keeps the bytes, and its event handlers add
// text lines to one shared list. Each test creates such a component, calls setters or the base's
// protected methods made public here, and compares what was recorded. The component state in force
// at creation decides whether enabling may start it. Errors and warnings are queued, so a test has
// to run the main-thread queue itself before it looks at the recorded lines.
class TRecordingComponent : public TMZBasicComponent {
  KV_CLASS_INLINE(TRecordingComponent, TMZBasicComponent)
public:
  using TMZBasicComponent::TMZBasicComponent;
  using TMZBasicComponent::Error;
  using TMZBasicComponent::Received;
  using TMZBasicComponent::Send;
  using TMZBasicComponent::Warning;
  void Send(const void* AData, int64_t ACount) override {
    const uint8_t* p = static_cast<const uint8_t*>(AData);
    // Copies the bytes, as the caller's buffer may be gone by the time a test compares. A count of
    // 0 still adds an empty entry, so empty sends stay visible.
    Sent.emplace_back(p, p + ACount);
  }
  int32_t Starts = 0;
  int32_t Stops = 0;
  std::vector<std::vector<uint8_t>> Sent;
  std::vector<String> Events;
  void OnErr(TObject*, const String& AText, int32_t ACode, bool& AHandled) {
    Events.push_back("error " + AText + " " + IntToStr(ACode));
    // The answer decides what follows the event: false leaves the error unhandled, and it is then
    // raised on the main thread.
    AHandled = HandleErrors;
  }
  void OnWarn(TObject*, const String& AText, int32_t ACode) { Events.push_back("warning " + AText + " " + IntToStr(ACode)); }
  void OnData(TObject*, const Ref<IWYBlockBuffer>& AData) { Events.push_back("data " + IntToStr(int32_t(AData->GetSize()))); }
  bool HandleErrors = false;

protected:
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override {
    (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AOperation, (void)AState;
    return false;
  }
  void TryStart() override { ++Starts; }
  void IntStop() override { ++Stops; }
};

TEST(BasicComponent, EnabledFollowsTheStartUpAndLoadingRules) {
  TOwned<TRecordingComponent> made(TRecordingComponent::Create(nullptr));
  EXPECT_FALSE(made->Enabled()) << "made in code it starts disabled";
  EXPECT_EQ(made->Starts, 0);
  made->SetEnabled(true);
  made->SetEnabled(true);
  EXPECT_EQ(made->Starts, 1) << "an unchanged value does nothing";
  made->SetEnabled(false);
  made->SetEnabled(false);
  EXPECT_EQ(made->Stops, 1);

  TOwned<TRecordingComponent> loaded;
  {
    // The scope covers the creation alone. The component keeps the loading state after it, until
    // Loaded() is called.
    TComponentCreationScope loading(TComponentState{csLoading});
    loaded.reset(TRecordingComponent::Create(nullptr));
  }
  EXPECT_TRUE(loaded->Enabled());
  // It is already enabled here, so setting true at once would be an unchanged value and prove
  // nothing. Going through false makes the next call a real change that loading has to hold back.
  loaded->SetEnabled(false);
  EXPECT_EQ(loaded->Stops, 1) << "clearing while loading still stops";
  loaded->SetEnabled(true);
  EXPECT_EQ(loaded->Starts, 0) << "no start while loading";
  loaded->Loaded();
  EXPECT_EQ(loaded->Starts, 1) << "a loaded, enabled component starts once";

  TOwned<TRecordingComponent> designed;
  {
    TComponentCreationScope designing(TComponentState{csDesigning});
    designed.reset(TRecordingComponent::Create(nullptr));
  }
  designed->SetEnabled(true);
  EXPECT_EQ(designed->Starts, 0) << "no start at design time";
  // The stop counted next also shows that Enabled was true at design time although nothing
  // started, since an unchanged false does not stop.
  designed->SetEnabled(false);
  EXPECT_EQ(designed->Stops, 1);
}

TEST(BasicComponent, SendFormsEndInTheRawSend) {
  TOwned<TRecordingComponent> c(TRecordingComponent::Create(nullptr));
  c->Send(String());
  c->Send(TBytes{});
  // One character in UTF-8, two bytes: text goes out byte for byte, without conversion.
  c->Send(String("\xC3\xA9"));
  c->Send(TBytes{1, 2, 3});
  c->Send(TWYBlockBuffer::CreateArray({9, 8})->GetDataIntf().As<IWYDataBuffer>());
  // One entry per call, in call order. The two empty ones show that empty text and empty bytes
  // still reach the raw send.
  const std::vector<std::vector<uint8_t>> expected{{}, {}, {0xC3, 0xA9}, {1, 2, 3}, {9, 8}};
  EXPECT_EQ(c->Sent, expected);
}

TEST(BasicComponent, ReceivedGoesToThePinThenTheEvent) {
  TOwned<TRecordingComponent> c(TRecordingComponent::Create(nullptr));
  TByteSink sink;
  ASSERT_TRUE(c->OutputPin()->Connect(sink.In.Get()));
  c->SetOnDataReceived(TMZOnReceiveData(c.get(), &TRecordingComponent::OnData));
  c->Received(TWYBlockBuffer::CreateArray({0x41, 0x42}));
  EXPECT_EQ(sink.Bytes(), (std::vector<uint8_t>{0x41, 0x42}));
  EXPECT_EQ(c->Events, std::vector<String>{"data 2"});
}

TEST(BasicComponent, ErrorsAndWarningsReachTheMainThread) {
  const struct {
    const char* Name;
    bool Handler, Handles, Designing;
    std::vector<std::string> Raised;
  } cases[] = {
      {"no handler", false, false, false, {"Open - 1450 - 5AA"}},
      {"handler leaves it", true, false, false, {"Open - 1450 - 5AA"}},
      {"handler takes it", true, true, false, {}},
      {"designing", false, false, true, {}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.Name);
    // Runs what earlier tests or cases left queued before the report scope opens, so that their
    // reports do not count in this case.
    ProcessMainThreadExecuteQueueAll();
    TReportScope reports;
    TOwned<TRecordingComponent> c;
    {
      TComponentCreationScope state(tc.Designing ? TComponentState{csDesigning} : TComponentState{});
      c.reset(TRecordingComponent::Create(nullptr));
    }
    c->HandleErrors = tc.Handles;
    if (tc.Handler) c->SetOnError(TWYErrorEvent(c.get(), &TRecordingComponent::OnErr));
    c->SetOnWarning(TWYWarningEvent(c.get(), &TRecordingComponent::OnWarn));
    c->Error("Open", 1450);
    c->Warning("Careful", 7);
    EXPECT_TRUE(reports.Messages().empty()) << "nothing is raised before the main thread runs";
    ProcessMainThreadExecuteQueueAll();
    // The raised text ends with the code in decimal and in hexadecimal: 1450 is 5AA.
    EXPECT_EQ(reports.Messages(), tc.Raised);
    std::vector<String> events;
    if (tc.Handler) events.push_back("error Open 1450");
    // The warning is expected in every case, at design time too, and after the error because it
    // was queued second.
    events.push_back("warning Careful 7");
    EXPECT_EQ(c->Events, events);
  }
}

TEST(BasicComponent, CategoryAndDefaults) {
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
  TOwned<TRecordingComponent> c(TRecordingComponent::Create(nullptr));
  c->SetPumpPriority(20000);
  // Priorities are capped at 10000, so 20000 reads back as the cap.
  EXPECT_EQ(c->PumpPriority(), 10000u);
}

} // namespace
} // namespace Korvane::LinkoraTest
