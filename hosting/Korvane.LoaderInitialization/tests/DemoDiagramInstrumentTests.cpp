// The instrument demos (signal chains, gauges, displays, waterfall, clocks,
// controls) and how each is built, and their runs on a master clock the
// test steps.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "DemoDiagramSupport.h"
#include "HKMultiWaterfall.h"
#include "JQCheckBox.h"
#include "JQLabel.h"
#include "JQSlider.h"
#include "JQTextBox.h"
#include "KRAnalogClock.h"
#include "KRAngularGauge.h"
#include "KRGlassPanel.h"
#include "KRLed.h"
#include "KRLevelLed.h"
#include "KRLinearGauge.h"
#include "KRMatrixDisplay.h"
#include "KRProgressBar.h"
#include "KRSegmentClock.h"
#include "KRSegmentGauge.h"
#include "KRSegmentIndicator.h"
#include "KRSpectrumDisplay.h"
#include "KRThermometer.h"
#include "Korvane.LoaderInitialization.Utils.h"
#include "Korvane.MainThread.h"
#include "Korvane.Timers.h"
#include "MZHSVWheel.h"
#include "PXClockGen.h"
#include "QBFlipFlops.h"
#include "WYDataPins.h"
#include "WYFourier.h"
#include "WYLogger.h"
#include "WYLowPass.h"
#include "WYMinMax.h"
#include "WYPowerSpectrum.h"
#include "WYRandomGen.h"
#include "WYSignalGen.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane::demotest {
namespace {

// A slow sine (2 Hz around 50, blocks of a tenth of a second) into a block
// meter, for the gauge demos.
TWYMinMax* AddSineMeter(TDemoUnit& U) {
  auto* gen = U.Add<TWYSignalGen>("SignalGen", {48, 48});
  gen->SetSampleRate(1000);
  gen->SetBufferSize(100);
  gen->SetFrequency(2);
  gen->SetAmplitude(40);
  gen->SetOffset(50);
  auto* meter = U.Add<TWYMinMax>("MinMax", {256, 48});
  EXPECT_TRUE(gen->OutputPin()->Connect(meter->InputPin()));
  return meter;
}

const TDemo Demos[] = {
    {"Empty.rzx", [](TDemoUnit&) {}},
    {"FormUnit.rzx", [](TDemoUnit& U) { U.AddForm(); }},
    // A tone through the low pass into a raw file of eight blocks; the
    // logger's progress goes to a state dispatcher.
    {"SignalChain.rzx",
     [](TDemoUnit& U) {
       auto* gen = U.Add<TWYSignalGen>("SignalGen", {48, 48});
       gen->SetSampleRate(8000);
       gen->SetBufferSize(256);
       gen->SetFrequency(440);
       auto* lp = U.Add<TWYLowPass>("LowPass", {256, 48});
       lp->SetFrequency(1000);
       auto* logger = U.Add<TWYLogger>("Logger", {464, 48});
       logger->SetFileName("SignalChain.bin");
       logger->SetCeiling(8 * 256 * 8);
       ASSERT_TRUE(gen->OutputPin()->Connect(lp->InputPin()));
       ASSERT_TRUE(lp->OutputPin()->Connect(logger->InputPin()));
       Ref<TRZBasicStateDispatcher> progress(TRZBasicStateDispatcher::Create("Progress"));
       ASSERT_TRUE(logger->ProgressPin()->ConnectToState(progress.Get()));
     }},
    // A 100 Hz clock toggling a flip-flop whose output lights an LED and
    // segment "a" of a segment indicator.
    {"LedBlink.rzx",
     [](TDemoUnit& U) {
       auto* clock = U.Add<TPXClockGen>("ClockGen", {48, 48});
       clock->SetRate(100);
       auto* flip = U.Add<TQBTFlipFlop>("TFlipFlop", {256, 48});
       auto* led = U.Add<TKRLed>("Led", {464, 48});
       auto* segments = U.Add<TKRSegmentIndicator>("SegmentIndicator", {464, 160});
       ASSERT_TRUE(clock->OutputPin()->Connect(flip->ClockPin()));
       ASSERT_TRUE(flip->OutputPin()->Connect(led->InputPin()));
       ASSERT_TRUE(flip->OutputPin()->Connect(segments->InputPins()->GetPin(0)));
     }},
    // A slow sine (2 Hz around 50, blocks of a tenth of a second) into a
    // block meter whose maximum drives an angular gauge; the gauge holds a
    // hand the user drags.
    {"AngularGauge.rzx",
     [](TDemoUnit& U) {
       TWYMinMax* meter = AddSineMeter(U);
       auto* gauge = U.Add<TKRAngularGauge>("AngularGauge", {464, 48});
       auto* hand = TKRExternalGaugeControlHandElement::Create(U.Root);
       hand->SetName("ControlHand1");
       hand->SetParentComponent(gauge); // as reading the diagram puts it into the list
       ASSERT_TRUE(meter->MaxOutputPin()->Connect(gauge->InputPin()));
     }},
    // The same sine into a block meter whose maximum drives a linear gauge;
    // the gauge holds a hand the user drags, whose value drives a second gauge.
    {"LinearGauge.rzx",
     [](TDemoUnit& U) {
       TWYMinMax* meter = AddSineMeter(U);
       auto* gauge = U.Add<TKRLinearGauge>("LinearGauge", {464, 48});
       auto* second = U.Add<TKRLinearGauge>("LinearGauge", {672, 48});
       auto* hand = TKRExternalLinearGaugeControlHandElement::Create(U.Root);
       hand->SetName("ControlHand1");
       hand->SetParentComponent(gauge); // as reading the diagram puts it into the list
       ASSERT_TRUE(meter->MaxOutputPin()->Connect(gauge->InputPin()));
       ASSERT_TRUE(hand->StatePin()->Connect(second->InputPin()));
     }},
    // A 37 Hz tone in blocks of 1024 through the Fourier transform and the power spectrum into
    // a spectrum display (one bar per value); a matrix display holding a
    // text layer.
    {"Displays.rzx",
     [](TDemoUnit& U) {
       auto* gen = U.Add<TWYSignalGen>("SignalGen", {48, 48});
       gen->SetSampleRate(1000);
       gen->SetBufferSize(1024);
       gen->SetFrequency(37);
       gen->SetAmplitude(10);
       auto* fourier = U.Add<TWYFourier>("Fourier", {256, 48});
       auto* power = U.Add<TWYPowerSpectrum>("PowerSpectrum", {464, 48});
       power->SetProcessHalf(true);
       auto* spectrum = U.Add<TKRSpectrumDisplay>("SpectrumDisplay", {672, 48});
       spectrum->Bars()->Max()->SetValue(20000);
       auto* matrix = U.Add<TKRMatrixDisplay>("MatrixDisplay", {672, 360});
       auto* text = U.Add<TKRTextMatrixLayer>("TextMatrixLayer", {0, 0});
       text->SetText("Pinlace");
       text->SetParentComponent(matrix); // as reading the diagram puts it into the list
       ASSERT_EQ(matrix->Layers()->Count(), 1);
       ASSERT_TRUE(gen->OutputPin()->Connect(fourier->InputPin()));
       ASSERT_TRUE(fourier->OutputPin()->Connect(power->InputPin()));
       ASSERT_TRUE(power->OutputPin()->Connect(spectrum->InputPin()));
     }},
    // A 37 Hz tone's power spectrum into the waterfall's first channel, noise
    // into the second; the cursor's X output of the first channel (the row
    // under it) goes to a logger.
    {"Waterfall.rzx",
     [](TDemoUnit& U) {
       auto* gen = U.Add<TWYSignalGen>("SignalGen", {48, 48});
       gen->SetSampleRate(1000);
       gen->SetBufferSize(256);
       gen->SetFrequency(37);
       gen->SetAmplitude(10);
       auto* fourier = U.Add<TWYFourier>("Fourier", {256, 48});
       auto* power = U.Add<TWYPowerSpectrum>("PowerSpectrum", {464, 48});
       power->SetProcessHalf(true);
       auto* noise = U.Add<TWYRandomGen>("RandomGen", {256, 160});
       noise->SetSampleRate(1000);
       noise->SetBufferSize(128);
       noise->SetLow(0);
       noise->SetHigh(1);
       auto* plot = U.Add<THKMultiWaterfall>("MultiWaterfall", {672, 48});
       plot->Channels()->Add();
       plot->Channels()->Add();
       THKMultiWaterfallCursor* cursor = plot->Cursors()->Add();
       cursor->SetXPosition(2);
       cursor->SetYPosition(20);
       auto* logger = U.Add<TWYLogger>("Logger", {880, 48});
       logger->SetFileName("Waterfall.bin");
       logger->SetCeiling(64 * 128 * 8);
       ASSERT_TRUE(gen->OutputPin()->Connect(fourier->InputPin()));
       ASSERT_TRUE(fourier->OutputPin()->Connect(power->InputPin()));
       ASSERT_TRUE(power->OutputPin()->Connect(plot->Channels()->GetItem(0)->InputPin()));
       ASSERT_TRUE(noise->OutputPin()->Connect(plot->Channels()->GetItem(1)->InputPin()));
       ASSERT_TRUE(cursor->XOutputPins()->GetPin(0)->Connect(logger->InputPin()));
     }},
    // The sine's block maxima on a segment readout, a thermometer, a level
    // LED and a progress bar, beside a segment clock.
    {"Instruments.rzx",
     [](TDemoUnit& U) {
       TWYMinMax* meter = AddSineMeter(U);
       auto* readout = U.Add<TKRSegmentGauge>("SegmentGauge", {464, 48});
       auto* thermometer = U.Add<TKRThermometer>("Thermometer", {672, 48});
       auto* led = U.Add<TKRLevelLed>("LevelLed", {464, 160});
       auto* bar = U.Add<TKRProgressBar>("ProgressBar", {672, 160});
       U.Add<TKRSegmentClock>("SegmentClock", {48, 160});
       ASSERT_TRUE(meter->MaxOutputPin()->Connect(readout->InputPin()));
       ASSERT_TRUE(meter->MaxOutputPin()->Connect(thermometer->InputPin()));
       ASSERT_TRUE(meter->MaxOutputPin()->Connect(led->InputPin()));
       ASSERT_TRUE(meter->MaxOutputPin()->Connect(bar->InputPin()));
     }},
    // A glass panel beside an analog clock on the system time holding a
    // pin-driven hand, and a second clock that shows its Value.
    {"ClockPanel.rzx",
     [](TDemoUnit& U) {
       U.Add<TKRGlassPanel>("GlassPanel", {48, 48});
       auto* clock = U.Add<TKRAnalogClock>("AnalogClock", {256, 48});
       auto* hand = TKRExternalClockHandElement::Create(U.Root);
       hand->SetName("ClockHand1");
       hand->SetParentComponent(clock); // as reading the diagram puts it into the list
       auto* fixed = U.Add<TKRAnalogClock>("AnalogClock", {464, 48});
       fixed->SetTimeSource(tsValue);
       fixed->SetValue(EncodeTime(10, 10, 0, 0));
     }},
    // User-interface components on wires: a text box into a label, a slider
    // into an HSV wheel's hue, a check box lighting an LED.
    {"Controls.rzx",
     [](TDemoUnit& U) {
       auto* box = U.Add<TJQTextBox>("TextBox", {48, 48});
       auto* label = U.Add<TJQLabel>("Label", {256, 48});
       auto* slider = U.Add<TJQSlider>("Slider", {48, 160});
       auto* wheel = U.Add<TMZHSVWheel>("HSVWheel", {256, 160});
       auto* check = U.Add<TJQCheckBox>("CheckBox", {48, 320});
       auto* led = U.Add<TKRLed>("Led", {256, 320});
       ASSERT_TRUE(box->StatePin()->Connect(label->InputPin()));
       ASSERT_TRUE(slider->StatePin()->Connect(wheel->HuePin()));
       ASSERT_TRUE(check->StatePin()->Connect(led->InputPin()));
     }},
};

} // namespace

std::span<const TDemo> InstrumentDemos() { return Demos; }

void RegisterInstrumentClasses() {
  RegisterClasses({ClassOf<TWYSignalGen>(), ClassOf<TWYLowPass>(), ClassOf<TWYLogger>(), ClassOf<TPXClockGen>(),
                   ClassOf<TQBTFlipFlop>(), ClassOf<TKRLed>(), ClassOf<TKRSegmentIndicator>(), ClassOf<TWYMinMax>(),
                   ClassOf<TKRAngularGauge>(), ClassOf<TKRExternalGaugeControlHandElement>(), ClassOf<TKRLinearGauge>(),
                   ClassOf<TKRExternalLinearGaugeControlHandElement>(), ClassOf<TJQTextBox>(), ClassOf<TJQLabel>(),
                   ClassOf<TJQSlider>(), ClassOf<TMZHSVWheel>(), ClassOf<TJQCheckBox>(), ClassOf<TKRSegmentGauge>(),
                   ClassOf<TKRThermometer>(), ClassOf<TKRLevelLed>(), ClassOf<TKRProgressBar>(),
                   ClassOf<TKRSegmentClock>(), ClassOf<TKRGlassPanel>(), ClassOf<TKRAnalogClock>(),
                   ClassOf<TKRExternalClockHandElement>()});
  RegisterClasses({ClassOf<TWYRandomGen>(), ClassOf<THKMultiWaterfall>()});
  RegisterClasses({ClassOf<TWYFourier>(), ClassOf<TWYPowerSpectrum>(), ClassOf<TKRSpectrumDisplay>(),
                   ClassOf<TKRMatrixDisplay>(), ClassOf<TKRTextMatrixLayer>()});
}

namespace {

// A gauge demo loaded through Pinlace_LoadGraph in dmExecute on a master
// clock the test steps, with a listener of its own on the block meter's
// maximum beside the gauge.
struct TGaugeDemoRun {
  Ref<TManualTimeSource> Time{TManualTimeSource::Create()};
  struct TRestore {
    TRestore(const Ref<TManualTimeSource>& ATime) { TSMediaMasterClock::SetTimeSource(Ref<ITimeSource>(ATime)); }
    ~TRestore() {
      ProcessMainThreadExecuteQueueAll();
      TSMediaMasterClock::SetTimeSource(nullptr);
    }
  } Restore{Time};
  THeadlessDiagram Diagram;
  TWYMinMax* Meter = nullptr;
  std::mutex Mutex;
  std::vector<double> Sent;
  Ref<TRZRealAndRangedSinkPin> Listener;

  bool Load(const String& AFile, bool AMeter = true) {
    if (!Diagram.Load(String(KV_DEMOS) + "/" + AFile)) return false;
    if (!AMeter) return true;
    Meter = Get<TWYMinMax>("MinMax1");
    if (!Meter) return false;
    Listener = Ref<TRZRealAndRangedSinkPin>(TRZRealAndRangedSinkPin::Create(
        nullptr, nullptr, [this](TRZBasicPin*, double AValue, double, double, bool, bool) {
          std::lock_guard guard(Mutex);
          Sent.push_back(AValue);
        }));
    return Meter->MaxOutputPin()->Connect(Listener.Get());
  }
  template <class T> T* Get(const String& AName) { return Diagram.Get<T>(AName); }
  // Steps the clock a block at a time until the meter has sent ACount values
  // and AShown answers the last of them (bounded: a failure, never a hang).
  bool StepUntil(size_t ACount, const std::function<double()>& AShown) {
    for (int32_t block = 0; block < 100; ++block) {
      for (int32_t ms = 0; ms < 100; ++ms) Time->AdvanceMs(1);
      const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      while (std::chrono::steady_clock::now() < settle) {
        ProcessMainThreadExecuteQueueAll();
        std::lock_guard guard(Mutex);
        if (Sent.size() >= ACount && AShown() == Sent.back()) return true;
        std::this_thread::yield();
      }
    }
    return false;
  }
  ~TGaugeDemoRun() {
    if (Listener) Listener->Disconnect();
  }
};

// The angular gauge demo: each block of the sine reaches the meter, and the
// gauge shows the meter's maximum.
TEST_F(DemoDiagrams, TheGaugeDemoFollowsTheMetersMaximumOnTheMasterClock) {
  TGaugeDemoRun run;
  ASSERT_TRUE(run.Load("AngularGauge.rzx"));
  auto* gauge = run.Get<TKRAngularGauge>("AngularGauge1");
  ASSERT_TRUE(gauge);
  ASSERT_EQ(gauge->Elements()->Count(), 1);
  EXPECT_NE(dynamic_cast<TKRExternalGaugeControlHandElement*>(gauge->Elements()->GetItem(0)->GetComponentInstance()),
            nullptr) << "the hand came with the gauge";
  EXPECT_TRUE(run.Meter->MaxOutputPin()->IsConnectedTo(gauge->InputPin()));
  for (size_t n = 1; n <= 5; ++n) ASSERT_TRUE(run.StepUntil(n, [&] { return gauge->Value(); })) << n;
  std::lock_guard guard(run.Mutex);
  // A 2 Hz sine of 40 around 50 in blocks of 0.1 s: the maxima differ and stay within 10 to 90.
  EXPECT_GT(*std::max_element(run.Sent.begin(), run.Sent.end()) - *std::min_element(run.Sent.begin(), run.Sent.end()), 5);
  for (double v : run.Sent) EXPECT_TRUE(v >= 10 - 1e-9 && v <= 90 + 1e-9) << v;
}

// A gauge whose stored state cannot be read is skipped, and the hand stored
// inside it goes with it (a control's parts go with the control): nothing
// read or completed afterwards reaches the freed hand, and the rest loads.
TEST_F(DemoDiagrams, AGaugeThatCannotBeReadIsSkippedWithTheHandInsideIt) {
  const String copy = (Folder / "AngularGaugeBad.rzx").string();
  const std::string command = "jq '(.. | objects | select(.Name? == \"AngularGauge1\") | .Instance.TKRAngularGauge.Width)"
                              " |= \"wide\"' '" + std::string(KV_DEMOS) + "/AngularGauge.rzx' > '" + copy + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_EQ(std::system(("jq -e '[.. | objects | select(.Name? == \"ControlHand1\")] | length == 1' '" + copy +
                         "' >/dev/null").c_str()),
            0);
  THeadlessDiagram diagram;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(diagram.Load(copy));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("The item 'AngularGauge1' of class TKRAngularGauge was skipped"), std::string::npos) << printed;
  EXPECT_NE(printed.find("The item 'ControlHand1' of class TKRExternalGaugeControlHandElement was skipped: it went "
                         "with 'AngularGauge1'"),
            std::string::npos)
      << printed;
  EXPECT_EQ(diagram.Get<TKRAngularGauge>("AngularGauge1"), nullptr);
  EXPECT_EQ(diagram.Get<TKRExternalGaugeControlHandElement>("ControlHand1"), nullptr);
  ASSERT_NE(diagram.Get<TWYMinMax>("MinMax1"), nullptr);
  for (int32_t i = 0; i < diagram.Root->ComponentCount(); ++i)
    EXPECT_FALSE(diagram.Root->Components(i)->ComponentState().Contains(csLoading)) << diagram.Root->Components(i)->Name();
  diagram.Close();
}

// The displays demo: block after block, the spectrum display's bars are the
// values of the power spectrum's last buffer; the matrix holds its text layer.
TEST_F(DemoDiagrams, TheDisplaysDemoShowsEachSpectrumOnTheBars) {
  TGaugeDemoRun run;
  ASSERT_TRUE(run.Load("Displays.rzx", false));
  auto* power = run.Get<TWYPowerSpectrum>("PowerSpectrum1");
  auto* spectrum = run.Get<TKRSpectrumDisplay>("SpectrumDisplay1");
  auto* matrix = run.Get<TKRMatrixDisplay>("MatrixDisplay1");
  ASSERT_TRUE(power && spectrum && matrix);
  ASSERT_EQ(matrix->Layers()->Count(), 1);
  auto* text = dynamic_cast<TKRTextMatrixLayer*>(matrix->Layers()->GetItem(0)->GetComponentInstance());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Text(), "Pinlace");
  std::mutex mutex;
  std::vector<std::vector<double>> buffers;
  Ref<TWYRZRealRangedSinkPin> listener(TWYRZRealRangedSinkPin::Create(
      nullptr, nullptr,
      [&](TRZBasicPin*, TRZBasicPin*, IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>& AOperation,
          TRZNotifyState) -> TRZNotifyResult {
        if (auto* supplied = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
          Ref<IWYRealBuffer> buffer(TWYRealBuffer::CreateUniversal(supplied->Value));
          std::lock_guard guard(mutex);
          buffers.emplace_back(buffer->Read(), buffer->Read() + buffer->GetSize());
        }
        return false;
      }));
  ASSERT_TRUE(power->OutputPin()->Connect(listener.Get()));
  size_t shown = 0;
  std::vector<std::vector<double>> seen;
  for (int32_t block = 0; block < 200 && shown < 4; ++block) {
    for (int32_t ms = 0; ms < 1024; ms += 4) run.Time->AdvanceMs(4);
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < settle) {
      ProcessMainThreadExecuteQueueAll();
      std::lock_guard guard(mutex);
      if (buffers.size() > shown && spectrum->BarValues() == buffers.back()) {
        seen.push_back(buffers.back());
        shown = buffers.size();
        break;
      }
      std::this_thread::yield();
    }
  }
  listener->Disconnect();
  ASSERT_GE(seen.size(), 3u) << "the bars followed " << seen.size() << " buffers";
  EXPECT_EQ(spectrum->BarCount(), seen.back().size()) << "one bar per value";
  EXPECT_NE(seen.front(), seen.back()) << "the tone's spectra differ from block to block";
}

// The waterfall demo in dmExecute on the stepped master clock: rows arrive
// in both channels' stores (the spectrum's half-length rows, the noise's
// rows), and the cursor's X output carries the spectrum row under it to the
// logger's file.
TEST_F(DemoDiagrams, TheWaterfallDemoGathersRowsInBothChannels) {
  TGaugeDemoRun run;
  ASSERT_TRUE(run.Load("Waterfall.rzx", false));
  auto* plot = run.Get<THKMultiWaterfall>("MultiWaterfall1");
  ASSERT_TRUE(plot && run.Get<TWYLogger>("Logger1"));
  ASSERT_EQ(plot->Channels()->Count(), 2);
  ASSERT_EQ(plot->Cursors()->Count(), 1);
  THKMultiWaterfallChannel* spectrum = plot->Channels()->GetItem(0);
  THKMultiWaterfallChannel* noise = plot->Channels()->GetItem(1);
  EXPECT_TRUE(spectrum->InputPin()->IsConnected() && noise->InputPin()->IsConnected());
  const std::filesystem::path logged = Folder / "Waterfall.bin";
  const auto rows = [&] { return std::min(spectrum->Store().DrawCount(), noise->Store().DrawCount()); };
  const auto loggedSize = [&] {
    std::error_code error;
    const auto size = std::filesystem::file_size(logged, error);
    return error ? uintmax_t(0) : size;
  };
  // The transform takes 4096 samples a spectrum: each step of the clock is
  // 4.096 s, then the main thread is pumped until the spectrum's row (or the
  // logger's bytes) arrived, at most 5 s a step.
  for (int32_t step = 0; step < 40 && (rows() < 8 || loggedSize() == 0); ++step) {
    const uintmax_t before = spectrum->Store().DrawCount() + loggedSize();
    for (int32_t ms = 0; ms < 4096; ms += 4) run.Time->AdvanceMs(4);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      ProcessMainThreadExecuteQueueAll();
      plot->RefreshView();
      std::this_thread::yield();
    } while (spectrum->Store().DrawCount() + loggedSize() == before && std::chrono::steady_clock::now() < bound);
  }
  ASSERT_GE(rows(), 8u) << "spectrum rows " << spectrum->Store().DrawCount() << ", noise rows "
                         << noise->Store().DrawCount();
  const std::vector<Ref<IWYRealBuffer>> noiseRows = noise->GetData(), spectrumRows = spectrum->GetData();
  ASSERT_FALSE(noiseRows.empty() || spectrumRows.empty());
  EXPECT_EQ(noiseRows.back()->GetSize(), 128u);
  for (uint32_t i = 0; i < noiseRows.back()->GetSize(); ++i)
    EXPECT_TRUE(noiseRows.back()->Read()[i] >= 0 && noiseRows.back()->Read()[i] <= 1);
  ASSERT_TRUE(std::filesystem::exists(logged));
  EXPECT_GT(std::filesystem::file_size(logged), 0u) << "the cursor's row reached the logger";
  EXPECT_EQ(std::filesystem::file_size(logged) % (spectrumRows.back()->GetSize() * sizeof(double)), 0u)
      << "whole spectrum rows";
}

// The clock panel demo in dmExecute: the hand came with its clock, and the
// second clock shows its Value, 10:10, with its timer off.
TEST_F(DemoDiagrams, TheClockPanelDemoShowsTheValueClocksTime) {
  TGaugeDemoRun run;
  ASSERT_TRUE(run.Load("ClockPanel.rzx", false));
  auto* clock = run.Get<TKRAnalogClock>("AnalogClock1");
  auto* fixed = run.Get<TKRAnalogClock>("AnalogClock2");
  ASSERT_TRUE(clock && fixed && run.Get<TKRGlassPanel>("GlassPanel1"));
  ASSERT_EQ(clock->Elements()->Count(), 1);
  EXPECT_NE(dynamic_cast<TKRExternalClockHandElement*>(clock->Elements()->GetItem(0)->GetComponentInstance()), nullptr);
  EXPECT_TRUE(clock->GetIsCurrentTime());
  EXPECT_EQ(fixed->TimeSource(), tsValue);
  EXPECT_FALSE(fixed->TimerEnabled());
  uint16_t h, m, s, ms;
  DecodeTime(fixed->GetCurrentValue(), h, m, s, ms);
  EXPECT_EQ(h * 100 + m, 1010);
  EXPECT_NEAR(fixed->Hands()->Minutes()->GetTargetAngle(), 330, 1e-3);
  EXPECT_NEAR(fixed->Hands()->Hours()->GetTargetAngle(), 215, 1e-3);
}

// The instruments demo: the readout, the thermometer, the level LED and the
// progress bar each show the meter's maximum; the segment clock is wired to
// nothing and shows the system time.
TEST_F(DemoDiagrams, TheInstrumentsDemoFollowsTheMetersMaximum) {
  TGaugeDemoRun run;
  ASSERT_TRUE(run.Load("Instruments.rzx"));
  auto* readout = run.Get<TKRSegmentGauge>("SegmentGauge1");
  auto* thermometer = run.Get<TKRThermometer>("Thermometer1");
  auto* led = run.Get<TKRLevelLed>("LevelLed1");
  auto* bar = run.Get<TKRProgressBar>("ProgressBar1");
  auto* clock = run.Get<TKRSegmentClock>("SegmentClock1");
  ASSERT_TRUE(readout && thermometer && led && bar && clock);
  EXPECT_TRUE(clock->GetIsCurrentTime());
  for (size_t n = 1; n <= 4; ++n)
    ASSERT_TRUE(run.StepUntil(n, [&] {
      const double v = readout->Value();
      return thermometer->Value() == v && led->Value() == v && bar->Value() == v ? v : -1;
    })) << n;
  std::lock_guard guard(run.Mutex);
  EXPECT_GT(*std::max_element(run.Sent.begin(), run.Sent.end()) - *std::min_element(run.Sent.begin(), run.Sent.end()), 5);
}

// The linear gauge demo: the gauge shows the meter's maximum, and a value the
// user gives the gauge's hand reaches the second gauge through its state pin.
TEST_F(DemoDiagrams, TheLinearGaugeDemoFollowsTheMeterAndItsHandDrivesTheSecond) {
  TGaugeDemoRun run;
  ASSERT_TRUE(run.Load("LinearGauge.rzx"));
  auto* gauge = run.Get<TKRLinearGauge>("LinearGauge1");
  auto* second = run.Get<TKRLinearGauge>("LinearGauge2");
  ASSERT_TRUE(gauge && second);
  ASSERT_EQ(gauge->Elements()->Count(), 1);
  auto* hand =
      dynamic_cast<TKRExternalLinearGaugeControlHandElement*>(gauge->Elements()->GetItem(0)->GetComponentInstance());
  ASSERT_NE(hand, nullptr) << "the hand came with the gauge";
  EXPECT_TRUE(run.Meter->MaxOutputPin()->IsConnectedTo(gauge->InputPin()));
  EXPECT_TRUE(hand->StatePin()->IsConnectedTo(second->InputPin()));
  for (size_t n = 1; n <= 3; ++n) ASSERT_TRUE(run.StepUntil(n, [&] { return gauge->Value(); })) << n;
  {
    std::lock_guard guard(run.Mutex);
    for (double v : run.Sent) EXPECT_TRUE(v >= 10 - 1e-9 && v <= 90 + 1e-9) << v;
  }
  // The user's value on the hand, on to the second gauge (bounded wait).
  hand->SetValue(70);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (second->Value() != 70 && std::chrono::steady_clock::now() < until) {
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::yield();
  }
  EXPECT_EQ(second->Value(), 70);
}

// The controls demo run: a text set on the text box shows on the label once
// the main-thread queue is drained.
TEST_F(DemoDiagrams, TheControlsDemoShowsTheTextBoxOnTheLabel) {
  THeadlessDiagram run;
  ASSERT_TRUE(run.Load(String(KV_DEMOS) + "/Controls.rzx"));
  auto* box = run.Get<TJQTextBox>("TextBox1");
  auto* label = run.Get<TJQLabel>("Label1");
  auto* slider = run.Get<TJQSlider>("Slider1");
  auto* wheel = run.Get<TMZHSVWheel>("HSVWheel1");
  ASSERT_TRUE(box && label && slider && wheel);
  box->SetText("Hello");
  EXPECT_NE(label->Caption(), "Hello") << "set on the main thread's turn";
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(label->Caption(), "Hello");
  slider->SetValue(25);
  ProcessMainThreadExecuteQueueAll();
  EXPECT_FLOAT_EQ(wheel->Hue(), 0.25f) << "a quarter of the slider's range";
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane::demotest
