// The signal previews: the filter preview's pages against scipy's response
// of the same taps, its decibel floor, its redraw on an edit and its modes;
// the generator preview's one block against the generator's own, its re-pump
// on an edit, and the diagram's generator never started.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#include "CanvexaTestSupport.h"
#include "FundoraTestSupport.h"
#include "Korvane.Design.Base.h"
#include "Korvane.Inplace.Wavory.FilterPreview.h"
#include "Korvane.Inplace.Wavory.GeneratorPreview.h"
#include "Korvane.MainThread.h"
#include "RZPinList.h"
#include "Korvane.Debug.BasicDebugWindowFormUnit.h"
#include "RZRegistry.h"
#include "Vcl.StdCtrls.h"
#include "WYDataPins.h"
#include "Korvane.Inplace.Wavory.DetectPatternTriggerPreview.h"
#include "Korvane.Inplace.Wavory.SnippetTriggerPreview.h"
#include "Korvane.Inplace.Wavory.PreviewRate.h"
#include "Korvane.Inplace.BasicInplacePreviewFormUnit.h"
#include "Vcl.Controls.h"
#include "WYBandPass.h"
#include "WYBandStop.h"
#include "WYHighPass.h"
#include "WYLowPass.h"
#include "WYPatternDetector.h"
#include "WYSnippetTrigger.h"
#include "WYScope.h"
#include "WYSignalGen.h"

namespace Korvane::Testing {
namespace {

struct TFreeObject {
  void operator()(TObject* AObject) const { AObject->Free(); }
};
template <class T> using TOwned = std::unique_ptr<T, TFreeObject>;

std::vector<double> Data(TWYScope* AScope) { return AScope->Channels()->GetItem(0)->YData(); }

// The response's display frequencies: i·π/(n - 1), the ends moved in by 0.0001π.
std::vector<double> DisplayFrequencies(size_t ACount) {
  std::vector<double> w(ACount);
  for (size_t i = 0; i < ACount; ++i) w[i] = double(i) * std::numbers::pi / double(ACount - 1);
  w.front() = 0.0001 * std::numbers::pi;
  w.back() = std::numbers::pi - 0.0001 * std::numbers::pi;
  return w;
}

void WriteLines(const std::string& APath, const std::vector<double>& AValues) {
  std::ofstream out(APath);
  out.precision(17);
  for (double v : AValues) out << v << '\n';
}

// |H| and angle(H) of the coefficients at the frequencies, from scipy.signal's
// freqz (AKind "fir": taps; "iir": numerator and y coefficients; "sos":
// sections of six).
struct TScipyResponse {
  std::vector<double> Amplitudes, Phases;
};
TScipyResponse ScipyResponse(const std::vector<double>& ACoefficients, const std::vector<double>& AFrequencies,
                             const char* AKind = "fir") {
  const std::string dir = ::testing::TempDir();
  // Per process: ctest runs the tests of this program side by side.
  const std::string id = std::to_string(getpid());
  const std::string taps = dir + "/w14_taps" + id + ".txt", freqs = dir + "/w14_freqs" + id + ".txt";
  WriteLines(taps, ACoefficients);
  WriteLines(freqs, AFrequencies);
  const std::string command =
      "/usr/bin/python3 " KV_FIXTURES "/freqz_reference.py " + taps + " " + freqs + " " + AKind;
  TScipyResponse result;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[128];
    while (fgets(line, sizeof line, pipe)) {
      char* rest = nullptr;
      result.Amplitudes.push_back(std::strtod(line, &rest));
      result.Phases.push_back(std::strtod(rest, nullptr));
    }
    pclose(pipe);
  }
  std::remove(taps.c_str());
  std::remove(freqs.c_str());
  return result;
}

std::vector<double> ScipyAmplitudes(const std::vector<double>& ATaps, const std::vector<double>& AFrequencies) {
  return ScipyResponse(ATaps, AFrequencies).Amplitudes;
}

TOwned<TWYLowPass> NewLowPass(double AFrequency) {
  TOwned<TWYLowPass> filter(TWYLowPass::Create(nullptr));
  filter->SetOrder(63);
  filter->SetFrequency(AFrequency);
  return filter;
}

TOwned<TWYFilterHostedPreviewForm> NewFilterForm(TWYSimpleFilter* AFilter, TDesignMode AMode) {
  return TOwned<TWYFilterHostedPreviewForm>(TWYFilterHostedPreviewForm::Create(AFilter, nullptr, nullptr, AMode));
}

void ExpectResponseOf(TWYFilterHostedPreviewForm* AForm, TWYSimpleFilter* AFilter) {
  const std::vector<double> taps = AFilter->Taps();
  ASSERT_FALSE(taps.empty());
  EXPECT_EQ(Data(AForm->CoefficientsScope), taps);
  const std::vector<double> shown = Data(AForm->MagnitudeScope);
  // 512 points for up to 512 taps: 257 from 0 to the Nyquist frequency.
  ASSERT_EQ(shown.size(), 257u);
  const std::vector<double> reference = ScipyAmplitudes(taps, DisplayFrequencies(shown.size()));
  ASSERT_EQ(reference.size(), shown.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    const double expected = AForm->Decibels() ? std::max(20 * std::log10(reference[i]), -200.0) : reference[i];
    ASSERT_NEAR(shown[i], expected, 1e-9) << "point " << i;
  }
  EXPECT_EQ(Data(AForm->PhaseScope).size(), shown.size());
}

TEST(FilterPreview, DesignPagesShowTheTapsAndScipysResponseAndFollowAnEdit) {
  TOwned<TWYLowPass> filter = NewLowPass(1000);
  TOwned<TWYFilterHostedPreviewForm> form = NewFilterForm(filter.get(), dmDesign);
  // The live page goes outside a debug run; the others are found by name.
  EXPECT_EQ(form->PreviewTabSheet, nullptr);
  EXPECT_EQ(form->FindComponent("PreviewScope"), nullptr);
  EXPECT_EQ(form->FindComponent("MagnitudeScope"), form->MagnitudeScope);
  EXPECT_NE(form->FindComponent("TabSheet2"), nullptr);
  EXPECT_EQ(form->FindComponent("PreviewTabSheet"), nullptr);
  // The design follows the frequency: four times it for the rate.
  EXPECT_EQ(filter->SampleRate(), 4000);
  EXPECT_EQ(form->MagnitudeScope->SampleRate(), 4000);
  ExpectResponseOf(form.get(), filter.get());

  // An edit redraws all three pages, with no run: a new frequency moves the
  // rate with it (the same taps), a new order changes the taps.
  const std::vector<double> before = Data(form->CoefficientsScope);
  const uint32_t refreshes = form->PhaseScope->RefreshCount();
  filter->SetFrequency(1500);
  EXPECT_GT(form->PhaseScope->RefreshCount(), refreshes);
  EXPECT_EQ(form->MagnitudeScope->SampleRate(), 6000);
  EXPECT_EQ(form->PhaseScope->SampleRate(), 6000);
  ExpectResponseOf(form.get(), filter.get());
  filter->SetOrder(31);
  EXPECT_NE(Data(form->CoefficientsScope), before);
  EXPECT_EQ(Data(form->CoefficientsScope).size(), 31u);
  ExpectResponseOf(form.get(), filter.get());
  ProcessMainThreadExecuteQueueAll();
}

TEST(FilterPreview, DecibelsAreTwentyLogTenOfTheAmplitudeFlooredAt200) {
  EXPECT_NEAR(WYAmplitudeDecibels(0.5), -6.0206, 1e-4);
  EXPECT_NEAR(WYAmplitudeDecibels(1), 0, 1e-15);
  EXPECT_EQ(WYAmplitudeDecibels(0), -200);
  EXPECT_EQ(WYAmplitudeDecibels(1e-12), -200);
  EXPECT_EQ(WYAmplitudeDecibels(-1), -200);

  TOwned<TWYLowPass> filter = NewLowPass(1000);
  TOwned<TWYFilterHostedPreviewForm> form = NewFilterForm(filter.get(), dmDesign);
  form->DecibelCheckBox->SetChecked(true);
  ASSERT_TRUE(form->Decibels());
  ExpectResponseOf(form.get(), filter.get());
  form->DecibelCheckBox->SetChecked(false);
  ExpectResponseOf(form.get(), filter.get());
  ProcessMainThreadExecuteQueueAll();
}

TEST(FilterPreview, ADebugRunKeepsTheLivePageAndShowsTheRunningDesignAsItIs) {
  TOwned<TWYLowPass> filter = NewLowPass(1000);
  filter->SetSampleRate(8000);
  const std::vector<double> running = filter->Taps();
  ASSERT_FALSE(running.empty());
  TOwned<TWYFilterHostedPreviewForm> form = NewFilterForm(filter.get(), dmDebug);
  ASSERT_NE(form->PreviewScope, nullptr);
  EXPECT_NE(form->PreviewTabSheet, nullptr);
  EXPECT_NE(form->FindComponent("PreviewTabSheet"), nullptr);
  EXPECT_TRUE(filter->OutputPin()->IsConnectedTo(form->PreviewScope->InputPins()->GetPin(0)));
  // No redesign for the rate of the frequency: the running taps stay.
  EXPECT_EQ(filter->SampleRate(), 8000);
  EXPECT_EQ(Data(form->CoefficientsScope), running);
  form.reset();

  // A filter with no design shows empty pages.
  TOwned<TWYLowPass> idle = NewLowPass(1000);
  idle->SetSampleRate(0);
  TOwned<TWYFilterHostedPreviewForm> empty = NewFilterForm(idle.get(), dmDebug);
  EXPECT_TRUE(idle->Taps().empty());
  EXPECT_TRUE(Data(empty->CoefficientsScope).empty());
  EXPECT_TRUE(Data(empty->MagnitudeScope).empty());
  EXPECT_TRUE(Data(empty->PhaseScope).empty());
  ProcessMainThreadExecuteQueueAll();
}

// A run (re)started with the preview open: the start reaches the filter on
// the stream's thread and redesigns it for the stream's rate there. The
// pages are the main thread's: they are redrawn there, for the new design.
TEST(FilterPreview, ARunStartedOnAWorkerRedrawsThePagesOnTheMainThread) {
  TOwned<TWYLowPass> filter = NewLowPass(1000);
  filter->SetSampleRate(8000);
  TOwned<TWYFilterHostedPreviewForm> form = NewFilterForm(filter.get(), dmDebug);
  ProcessMainThreadExecuteQueueAll();
  const std::vector<double> before = Data(form->CoefficientsScope);
  ASSERT_EQ(before, filter->Taps());
  auto owner = FundoraTest::MakeComponent();
  auto source = FundoraTest::MakeSource<TWYRZRealSourcePin>(owner.get());
  ASSERT_TRUE(source->Connect(filter->InputPin()));
  const uint32_t refreshes = form->MagnitudeScope->RefreshCount();
  std::thread stream([&] { source->Notify(TRZStartSampleRateOperation::Create(16000)); });
  stream.join();
  EXPECT_EQ(filter->SampleRate(), 16000);
  EXPECT_EQ(form->MagnitudeScope->RefreshCount(), refreshes) << "a page redrawn on the stream's thread";
  ProcessMainThreadExecuteQueueAll();
  EXPECT_GT(form->MagnitudeScope->RefreshCount(), refreshes);
  EXPECT_NE(filter->Taps(), before);
  EXPECT_EQ(Data(form->CoefficientsScope), filter->Taps());
  EXPECT_EQ(form->MagnitudeScope->SampleRate(), 16000);
  source->Disconnect();
  form.reset();
  ProcessMainThreadExecuteQueueAll();
}

// A run stops: the filter's rate goes back to 0 and the taps it ran with
// stay. A redraw then (the dB box changed) showed the response of a design at
// rate 0, all NaN: a flat -200 dB line and no phase beside the coefficients
// still shown. The pages show the response of those taps, as in the run.
TEST(FilterPreview, AfterARunStopsThePagesShowTheResponseOfTheTapsItRanWith) {
  for (TWYFilterType type : {ftFIR, ftIIR, ftBiquadIIR}) {
    SCOPED_TRACE(int(type));
    TOwned<TWYLowPass> filter = NewLowPass(1000);
    filter->SetFilterType(type);
    filter->SetOrder(type == ftFIR ? 63 : 6);
    TOwned<TWYFilterHostedPreviewForm> form = NewFilterForm(filter.get(), dmDebug);
    auto owner = FundoraTest::MakeComponent();
    auto source = FundoraTest::MakeSource<TWYRZRealSourcePin>(owner.get());
    ASSERT_TRUE(source->Connect(filter->InputPin()));
    source->Notify(TRZStartSampleRateOperation::Create(16000));
    ProcessMainThreadExecuteQueueAll();
    const std::vector<double> taps = filter->Taps(), magnitudes = Data(form->MagnitudeScope),
                              phases = Data(form->PhaseScope);
    ASSERT_FALSE(magnitudes.empty());
    source->Notify(TRZStopOperation::Create());
    ProcessMainThreadExecuteQueueAll();
    ASSERT_EQ(filter->SampleRate(), 0);
    for (bool decibels : {true, false}) {
      form->DecibelCheckBox->SetChecked(decibels);
      EXPECT_EQ(Data(form->CoefficientsScope), taps);
      const std::vector<double> shown = Data(form->MagnitudeScope);
      ASSERT_EQ(shown.size(), magnitudes.size());
      for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_NEAR(shown[i], decibels ? WYAmplitudeDecibels(magnitudes[i]) : magnitudes[i], 1e-12) << "point " << i;
      EXPECT_EQ(Data(form->PhaseScope), phases);
    }
    if (type == ftFIR) ExpectResponseOf(form.get(), filter.get());
    source->Disconnect();
    form.reset();
    ProcessMainThreadExecuteQueueAll();
  }
}

TEST(FilterPreview, PagesGolden) {
  TOwned<TWYLowPass> filter = NewLowPass(1000);
  TOwned<TWYFilterHostedPreviewForm> form = NewFilterForm(filter.get(), dmDesign);
  form->DecibelCheckBox->SetChecked(true);
  for (auto [scope, name] : {std::pair{form->CoefficientsScope, "filter_coefficients"},
                             std::pair{form->MagnitudeScope, "filter_magnitude_db"},
                             std::pair{form->PhaseScope, "filter_phase"}}) {
    scope->RefreshView();
    std::vector<uint32_t> pixels(300 * 190);
    scope->IntRender(0, 0, 300, 190, pixels.data(), 300, 190);
    EXPECT_TRUE(CanvexaTest::MatchesGolden(*TCXBitmap::FromARGB(300, 190, pixels), name));
  }
  ProcessMainThreadExecuteQueueAll();
}

// Each kind of designed filter in each type shows on its pages the amplitude
// and the phase that scipy.signal's freqz gives for the taps on its
// coefficients page. The phase page showed arctan(D / (1 - C)) of the cosine
// and sine sums (for the biquads a sum of such ratios taken as angles), not
// the response's phase: a low pass of 63 taps read 1.38 where its phase is
// -0.38.
TOwned<TWYSimpleFilter> NewFilterOfKind(int AKind) {
  TWYSimpleFilter* filter = nullptr;
  if (AKind < 2) {
    TWYFrequencyFilter* one = AKind == 0 ? static_cast<TWYFrequencyFilter*>(TWYLowPass::Create(nullptr))
                                         : static_cast<TWYFrequencyFilter*>(TWYHighPass::Create(nullptr));
    one->SetFrequency(1000);
    filter = one;
  } else {
    TWYBandFilter* band = AKind == 2 ? static_cast<TWYBandFilter*>(TWYBandPass::Create(nullptr))
                                     : static_cast<TWYBandFilter*>(TWYBandStop::Create(nullptr));
    band->SetFreqLow(500);
    band->SetFreqHigh(1500);
    filter = band;
  }
  return TOwned<TWYSimpleFilter>(filter);
}

// The amplitude page (not in decibels) and the phase page against scipy's
// response of the coefficients page; phases compared round the circle where
// the amplitude is not lost in rounding.
void ExpectScipysResponse(TWYFilterHostedPreviewForm* AForm, TWYFilterType AType) {
  const std::vector<double> taps = Data(AForm->CoefficientsScope);
  const std::vector<double> amplitudes = Data(AForm->MagnitudeScope), phases = Data(AForm->PhaseScope);
  ASSERT_FALSE(taps.empty());
  ASSERT_FALSE(AForm->Decibels());
  ASSERT_EQ(phases.size(), amplitudes.size());
  const TScipyResponse reference = ScipyResponse(taps, DisplayFrequencies(amplitudes.size()),
                                                 AType == ftFIR ? "fir" : AType == ftIIR ? "iir" : "sos");
  ASSERT_EQ(reference.Amplitudes.size(), amplitudes.size());
  ASSERT_EQ(reference.Phases.size(), amplitudes.size());
  double peak = 0;
  for (double a : reference.Amplitudes) peak = std::max(peak, a);
  for (size_t i = 0; i < amplitudes.size(); ++i) {
    ASSERT_NEAR(amplitudes[i], reference.Amplitudes[i], 1e-9 * std::max(peak, 1.0)) << "point " << i;
    if (reference.Amplitudes[i] > 1e-6 * peak) {
      ASSERT_NEAR(std::remainder(phases[i] - reference.Phases[i], 2 * std::numbers::pi), 0, 1e-7)
          << "point " << i << ": " << phases[i] << " for " << reference.Phases[i];
    }
  }
}

TEST(FilterPreview, EveryKindAndTypeShowsScipysAmplitudeAndPhase) {
  const char* const kinds[] = {"low pass", "high pass", "band pass", "band stop"};
  for (int kind = 0; kind < 4; ++kind)
    for (TWYFilterType type : {ftFIR, ftIIR, ftBiquadIIR}) {
      SCOPED_TRACE(std::string(kinds[kind]) + ", type " + std::to_string(int(type)));
      TOwned<TWYSimpleFilter> filter = NewFilterOfKind(kind);
      filter->SetFilterType(type);
      filter->SetOrder(type == ftFIR ? 63 : 6);
      TOwned<TWYFilterHostedPreviewForm> form = NewFilterForm(filter.get(), dmDesign);
      EXPECT_EQ(Data(form->CoefficientsScope), filter->Taps());
      ExpectScipysResponse(form.get(), type);
      // A prototype changed with the preview open redraws it.
      filter->SetIIRFilterType(iirChebyshev);
      EXPECT_EQ(Data(form->CoefficientsScope), filter->Taps());
      ExpectScipysResponse(form.get(), type);
    }
  ProcessMainThreadExecuteQueueAll();
}

// The orders at the ends of their range and cutoffs far below and far above
// any rate: a single tap, the 1,001 taps of the largest order (513 points), a
// first-order IIR and the biquads' largest cascade (16 sections), each page
// as scipy gives it.
TEST(FilterPreview, ExtremeOrdersAndFrequenciesShowScipysResponse) {
  const struct {
    TWYFilterType Type;
    int32_t Order;
    double Frequency;
    size_t Taps, BandTaps, Points; // a band's IIR designs are of twice the order (at least 4)
  } cases[] = {
      {ftFIR, 1, 1000, 1, 1, 257},
      {ftFIR, 2, 1000, 3, 3, 257},
      {ftFIR, 1001, 1000, 1001, 1001, 513},
      {ftFIR, 1001, 1e-300, 1001, 1001, 513},
      {ftFIR, 63, 1e300, 63, 63, 257},
      {ftIIR, 1, 1000, 4, 10, 129},
      {ftIIR, 2, 1000, 6, 10, 129},
      {ftBiquadIIR, 1, 1000, 6, 12, 129},
      {ftBiquadIIR, 1001, 1000, 48, 96, 129},
  };
  for (int kind = 0; kind < 4; ++kind)
    for (const auto& c : cases) {
      if (c.Type == ftFIR && c.Order == 1 && kind % 2) continue; // the single tap 1, passing on (tested by itself)
      SCOPED_TRACE("kind " + std::to_string(kind) + ", type " + std::to_string(int(c.Type)) + ", order " +
                   std::to_string(c.Order) + ", at " + std::to_string(c.Frequency));
      TOwned<TWYSimpleFilter> filter = NewFilterOfKind(kind);
      filter->SetFilterType(c.Type);
      filter->SetOrder(c.Order);
      if (auto* one = dynamic_cast<TWYFrequencyFilter*>(filter.get())) {
        one->SetFrequency(c.Frequency);
      } else if (auto* band = dynamic_cast<TWYBandFilter*>(filter.get())) {
        band->SetFreqLow(c.Frequency / 2);
        band->SetFreqHigh(c.Frequency);
      }
      TOwned<TWYFilterHostedPreviewForm> form = NewFilterForm(filter.get(), dmDesign);
      EXPECT_EQ(Data(form->CoefficientsScope).size(), kind < 2 ? c.Taps : c.BandTaps);
      EXPECT_EQ(Data(form->MagnitudeScope).size(), c.Points);
      ExpectScipysResponse(form.get(), c.Type);
    }
  ProcessMainThreadExecuteQueueAll();
}

// A design that fails (a band of IIRs or biquads whose high edge is 0 Hz:
// its coefficients are no numbers) leaves the filter passing its input on. The
// amplitude page showed nothing for it, but in decibels a flat line at the
// -200 dB floor, as if the filter stopped every frequency. A response that is
// no number shows as nothing in decibels too; a zero amplitude is still -200.
TEST(FilterPreview, AFailedDesignShowsNoResponseInDecibelsEither) {
  EXPECT_TRUE(std::isnan(WYAmplitudeDecibels(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(WYAmplitudeDecibels(0), -200);
  for (TWYFilterType type : {ftIIR, ftBiquadIIR}) {
    SCOPED_TRACE(int(type));
    TOwned<TWYBandPass> filter(TWYBandPass::Create(nullptr));
    filter->SetFilterType(type);
    filter->SetOrder(4);
    filter->SetFreqLow(0);
    filter->SetFreqHigh(0);
    TOwned<TWYFilterHostedPreviewForm> form = NewFilterForm(filter.get(), dmDesign);
    EXPECT_FALSE(filter->HasState()) << "the design failed";
    for (bool decibels : {false, true}) {
      form->DecibelCheckBox->SetChecked(decibels);
      const std::vector<double> shown = Data(form->MagnitudeScope);
      ASSERT_FALSE(shown.empty());
      for (double v : shown) ASSERT_FALSE(std::isfinite(v)) << (decibels ? "in dB: " : "") << v;
    }
  }
  ProcessMainThreadExecuteQueueAll();
}

// The filter deleted while its preview is open (in a debug run, its output
// wired to the live page): the preview lets go of it and a redraw after, the
// dB box clicked, draws nothing from the filter that went.
TEST(FilterPreview, AFilterDeletedWithItsPreviewOpenIsLetGo) {
  TOwned<TWYLowPass> filter = NewLowPass(1000);
  filter->SetSampleRate(8000);
  TOwned<TWYFilterHostedPreviewForm> form = NewFilterForm(filter.get(), dmDebug);
  ASSERT_TRUE(filter->OutputPin()->IsConnectedTo(form->PreviewScope->InputPins()->GetPin(0)));
  const std::vector<double> taps = Data(form->CoefficientsScope);
  ASSERT_FALSE(taps.empty());
  filter.reset();
  EXPECT_EQ(form->Component(), nullptr);
  form->DecibelCheckBox->SetChecked(true);
  EXPECT_EQ(Data(form->CoefficientsScope), taps) << "the pages stay as they were";
  std::vector<uint32_t> pixels(300 * 190);
  form->MagnitudeScope->IntRender(0, 0, 300, 190, pixels.data(), 300, 190);
  form.reset();
  ProcessMainThreadExecuteQueueAll();
}

// A generator's first block, as the generator makes it clocked from outside.
std::vector<double> OwnFirstBlock(TWYSignalGen* ASettings) {
  TOwned<TWYSignalGen> own(TWYSignalGen::Create(nullptr));
  WYAssignPublishedProperties(own.get(), ASettings);
  TOwned<TWYScope> sink(TWYScope::Create(nullptr));
  sink->Channels()->Add();
  {
    TRZIgnorePinChangeNotificationsScope quiet;
    own->OutputPin()->Connect(sink->InputPins()->GetPin(0));
  }
  own->SetClockSource(csExternal);
  own->Start();
  own->Pump();
  own->Stop();
  return Data(sink.get());
}

TEST(GeneratorPreview, DesignShowsExactlyTheGeneratorsFirstBlockAndRepumpsOnAnEdit) {
  TOwned<TWYSignalGen> generator(TWYSignalGen::Create(nullptr));
  generator->SetBufferSize(256);
  generator->SetFrequency(50);
  generator->SetAmplitude(0.75);
  // The diagram's generator output goes elsewhere: nothing may reach it.
  TOwned<TWYScope> diagram(TWYScope::Create(nullptr));
  diagram->Channels()->Add();
  {
    TRZIgnorePinChangeNotificationsScope quiet;
    generator->OutputPin()->Connect(diagram->InputPins()->GetPin(0));
  }
  TOwned<TWYGenerarotHostedPreviewForm> form(
      TWYGenerarotHostedPreviewForm::Create(generator.get(), nullptr, nullptr, dmDesign));
  ASSERT_NE(form->PreviewGen(), nullptr);
  EXPECT_EQ(form->PreviewGen()->ClassType(), TWYSignalGen::ClassInfo());
  EXPECT_EQ(form->PreviewGen()->Owner(), form.get());
  EXPECT_EQ(form->Scope->Width(), 300);
  const std::vector<double> block = Data(form->Scope);
  ASSERT_EQ(block.size(), 256u);
  EXPECT_EQ(block, OwnFirstBlock(generator.get()));

  generator->SetFrequency(120);
  form->UpdateView();
  const std::vector<double> again = Data(form->Scope);
  ASSERT_EQ(again.size(), 256u);
  EXPECT_NE(again, block);
  EXPECT_EQ(again, OwnFirstBlock(generator.get()));
  EXPECT_FALSE(generator->Enabled());
  EXPECT_TRUE(Data(diagram.get()).empty());
  form.reset();
  ProcessMainThreadExecuteQueueAll();
}

TEST(GeneratorPreview, ADebugRunWatchesTheRunningOutputAndARedrawDoesNothing) {
  TOwned<TWYSignalGen> generator(TWYSignalGen::Create(nullptr));
  TOwned<TWYGenerarotHostedPreviewForm> form(
      TWYGenerarotHostedPreviewForm::Create(generator.get(), nullptr, nullptr, dmDebug));
  EXPECT_EQ(form->PreviewGen(), nullptr);
  EXPECT_TRUE(generator->OutputPin()->IsConnectedTo(form->Scope->InputPins()->GetPin(0)));
  form->UpdateView();
  EXPECT_TRUE(Data(form->Scope).empty());
  EXPECT_FALSE(generator->Enabled());
  ProcessMainThreadExecuteQueueAll();
}

// A detector with check points at samples 10 and 30 (max at / 10, min -at / 10).
TWYPatternDetector* DetectorWithTwoCheckPoints() {
  TWYPatternDetector* detector = TWYPatternDetector::Create(nullptr);
  for (double at : {10.0, 30.0}) {
    TWYPatternItem* item = detector->Patterns()->Add();
    item->SetSample(at);
    item->SetMax(at / 10);
    item->SetMin(-at / 10);
  }
  return detector;
}

TEST(DebugPreviews, TheTriggerCursorShowsTheSettingsAndADetectorsCheckPointsShowAsPairs) {
  TOwned<TWYSnippetTrigger> trigger(TWYSnippetTrigger::Create(nullptr));
  trigger->Snippet()->SetSamplesBefore(100);
  trigger->Trigger()->SetLevel(-0.5);
  TOwned<TWYSnippetTriggerHostedPreviewForm> snippets(
      TWYSnippetTriggerHostedPreviewForm::Create(trigger.get(), nullptr, nullptr, dmDebug));
  EXPECT_EQ(snippets->ClientWidth(), 286);
  EXPECT_TRUE(trigger->OutputPin()->IsConnectedTo(snippets->Scope->InputPins()->GetPin(0)));
  TWYDisplayCursor* cursor = snippets->Scope->Cursors()->GetItem(0);
  EXPECT_EQ(cursor->X(), 100);
  EXPECT_EQ(cursor->Y(), -0.5);
  // A release with no drag writes the values held back and marks nothing without a designer.
  cursor->SetX(42.4);
  snippets->ScopeCursors0MouseUp(cursor);
  EXPECT_EQ(trigger->Snippet()->SamplesBefore(), 42);
  EXPECT_EQ(cursor->X(), 42);
  cursor->SetX(-7);
  snippets->ScopeCursors0MouseUp(cursor);
  EXPECT_EQ(trigger->Snippet()->SamplesBefore(), 0);
  EXPECT_EQ(cursor->X(), 0);

  TOwned<TWYPatternDetector> detector(DetectorWithTwoCheckPoints());
  TOwned<TWYDetectPatternHostedPreviewForm> patterns(
      TWYDetectPatternHostedPreviewForm::Create(detector.get(), nullptr, nullptr, dmDebug));
  EXPECT_TRUE(detector->RejectedOutputPin()->IsConnectedTo(patterns->Scope->InputPins()->GetPin(0)));
  EXPECT_TRUE(detector->OutputPin()->IsConnectedTo(patterns->Scope->InputPins()->GetPin(1)));
  TWYScopeMarkerGroup* max = patterns->Scope->MarkerGroups()->GetItem(0);
  TWYScopeMarkerGroup* min = patterns->Scope->MarkerGroups()->GetItem(1);
  EXPECT_EQ(max->Name(), "Max");
  EXPECT_EQ(max->Shape(), msTriangleDown);
  EXPECT_EQ(min->Shape(), msTriangleUp);
  ASSERT_EQ(max->Count(), 2);
  ASSERT_EQ(min->Count(), 2);
  EXPECT_EQ(max->Marker(1).X, 30);
  EXPECT_EQ(max->Marker(1).Y, 3);
  EXPECT_EQ(min->Marker(1).Y, -3);
  // A drag of "Max" 1 moves "Min" 1 and writes item 1 only.
  patterns->MaxMarkerDrag(max, 1, 35, 2);
  EXPECT_EQ(min->Marker(1).X, 35);
  EXPECT_EQ(detector->Patterns()->GetItem(1)->Sample(), 35);
  EXPECT_EQ(detector->Patterns()->GetItem(1)->Max(), 2);
  EXPECT_EQ(detector->Patterns()->GetItem(1)->Min(), -3);
  EXPECT_EQ(detector->Patterns()->GetItem(0)->Sample(), 10);
  ProcessMainThreadExecuteQueueAll();
}

// The run started (again) with the previews open: the start brings the
// stream's rate on its thread, and the trigger's cursor and the detector's
// marker pairs stay on their samples of the snippet and the block, at each
// new rate.
TEST(DebugPreviews, TheCursorAndTheMarkerPairsStayOnTheirSamplesAtEachStartsRate) {
  TOwned<TWYSnippetTrigger> trigger(TWYSnippetTrigger::Create(nullptr));
  trigger->Snippet()->SetSamplesBefore(100);
  TOwned<TWYSnippetTriggerHostedPreviewForm> snippets(
      TWYSnippetTriggerHostedPreviewForm::Create(trigger.get(), nullptr, nullptr, dmDebug));
  TOwned<TWYPatternDetector> detector(DetectorWithTwoCheckPoints());
  TOwned<TWYDetectPatternHostedPreviewForm> patterns(
      TWYDetectPatternHostedPreviewForm::Create(detector.get(), nullptr, nullptr, dmDebug));
  auto owner = FundoraTest::MakeComponent();
  auto toTrigger = FundoraTest::MakeSource<TWYRZRealSourcePin>(owner.get());
  auto toDetector = FundoraTest::MakeSource<TWYRZRealSourcePin>(owner.get());
  ASSERT_TRUE(toTrigger->Connect(trigger->InputPin()));
  ASSERT_TRUE(toDetector->Connect(detector->InputPin()));
  TWYDisplayCursor* cursor = snippets->Scope->Cursors()->GetItem(0);
  TWYScopeMarkerGroup* max = patterns->Scope->MarkerGroup("Max");
  TWYScopeMarkerGroup* min = patterns->Scope->MarkerGroup("Min");
  for (double rate : {1000.0, 250.0}) {
    SCOPED_TRACE(rate);
    std::thread stream([&] {
      for (TWYRZRealSourcePin* source : {toTrigger.Get(), toDetector.Get()}) {
        source->Notify(TRZStopOperation::Create());
        source->Notify(TRZStartSampleRateOperation::Create(rate));
      }
    });
    stream.join();
    ProcessMainThreadExecuteQueueAll();
    EXPECT_EQ(snippets->Scope->SampleRate(), rate);
    EXPECT_DOUBLE_EQ(cursor->X(), 100 / rate);
    ASSERT_EQ(max->Count(), 2);
    ASSERT_EQ(min->Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_DOUBLE_EQ(max->Marker(i).X, detector->Patterns()->GetItem(i)->Sample() / rate);
      EXPECT_DOUBLE_EQ(min->Marker(i).X, max->Marker(i).X);
    }
  }
  // A release writes the samples under the cursor at the rate shown.
  cursor->SetX(0.2);
  snippets->ScopeCursors0MouseUp(cursor);
  EXPECT_EQ(trigger->Snippet()->SamplesBefore(), 50);
  toTrigger->Disconnect();
  toDetector->Disconnect();
  snippets.reset();
  patterns.reset();
  ProcessMainThreadExecuteQueueAll();
}

// Check points edited elsewhere (the inspector, an undo) while the preview is
// shown: on the designer's report the marker pairs follow them index for
// index, so a drag afterwards writes the check point under the pointer.
TEST(DebugPreviews, MarkerPairsFollowCheckPointsEditedElsewhere) {
  TOwned<TWYPatternDetector> detector(DetectorWithTwoCheckPoints());
  Ref<TDesigner> designer(TDesigner::Create());
  TOwned<TWYDetectPatternHostedPreviewForm> patterns(TWYDetectPatternHostedPreviewForm::Create(
      detector.get(), Ref<IDesigner>(designer.Get()), nullptr, dmDebug));
  TWYScopeMarkerGroup* max = patterns->Scope->MarkerGroup("Max");
  TWYScopeMarkerGroup* min = patterns->Scope->MarkerGroup("Min");
  auto pairs = [&] {
    std::vector<std::array<double, 3>> r;
    for (int32_t i = 0; i < std::max(max->Count(), min->Count()); ++i)
      r.push_back({i < max->Count() ? max->Marker(i).X : -1, i < max->Count() ? max->Marker(i).Y : -1,
                   i < min->Count() ? min->Marker(i).Y : -1});
    return r;
  };
  auto checkPoints = [&] {
    std::vector<std::array<double, 3>> r;
    for (int32_t i = 0; i < detector->Patterns()->Count(); ++i) {
      TWYPatternItem* item = detector->Patterns()->GetItem(i);
      r.push_back({item->Sample(), item->Max(), item->Min()});
    }
    return r;
  };
  const struct {
    const char* Name;
    std::function<void()> Edit;
  } edits[] = {
      {"a bound changed", [&] { detector->Patterns()->GetItem(1)->SetMax(7); }},
      {"the first removed", [&] { detector->Patterns()->Delete(0); }},
      {"two added", [&] {
         for (double at : {50.0, 60.0}) {
           TWYPatternItem* item = detector->Patterns()->Add();
           item->SetSample(at);
           item->SetMax(1);
           item->SetMin(-1);
         }
       }},
      {"all cleared", [&] { detector->Patterns()->Clear(); }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.Name);
    e.Edit();
    designer->Modified();
    EXPECT_EQ(pairs(), checkPoints());
  }
  detector->Patterns()->Add()->SetSample(20);
  designer->Modified();
  patterns->MinMarkerDrag(min, 0, 25, -4);
  EXPECT_EQ(checkPoints(), (std::vector<std::array<double, 3>>{{25, 0, -4}}));
  EXPECT_EQ(pairs(), checkPoints());
  ProcessMainThreadExecuteQueueAll();
}

// While a stop of the stream waits for the detector's lock, the lock refuses
// the preview's write: "Clear All" then leaves the markers with the check
// points, which stay, instead of clearing the markers alone.
TEST(DebugPreviews, ClearingWhileTheDetectorsLockRefusesKeepsMarkersAndCheckPointsTogether) {
  TOwned<TWYPatternDetector> detector(DetectorWithTwoCheckPoints());
  TOwned<TWYDetectPatternHostedPreviewForm> patterns(
      TWYDetectPatternHostedPreviewForm::Create(detector.get(), nullptr, nullptr, dmDebug));
  auto* lock = dynamic_cast<TBasicLockChangeNotifyLock*>(detector->GetLock()->GetInstance());
  ASSERT_NE(lock, nullptr);
  // A reader holds the lock; a stop waits for it, and refuses newcomers meanwhile.
  std::atomic<bool> reading{false}, release{false};
  std::thread reader([&] {
    detector->GetLock()->ExecuteRead([&] {
      reading = true;
      while (!release) std::this_thread::yield();
    });
  });
  while (!reading) std::this_thread::yield();
  std::thread stopper([&] { detector->GetLock()->ExecuteStop([] {}); });
  while (!lock->IsStopPending()) std::this_thread::yield();
  patterns->ClearAllMarkersClick(nullptr);
  EXPECT_EQ(detector->Patterns()->Count(), 2);
  EXPECT_EQ(patterns->Scope->MarkerGroup("Max")->Count(), 2);
  EXPECT_EQ(patterns->Scope->MarkerGroup("Min")->Count(), 2);
  release = true;
  reader.join();
  stopper.join();
  patterns->ClearAllMarkersClick(nullptr);
  EXPECT_EQ(detector->Patterns()->Count(), 0);
  EXPECT_EQ(patterns->Scope->MarkerGroup("Max")->Count(), 0);
  ProcessMainThreadExecuteQueueAll();
}

// A debug run: two threads send blocks through the trigger and the detector
// into both previews while the main thread edits the cursor and the marker
// pairs and serves the scopes' refreshes; bounded by a deadline.
TEST(DebugPreviews, BothReceiveOnWorkersWhileTheirEditsRunOnTheMainThread) {
  TOwned<TWYSnippetTrigger> trigger(TWYSnippetTrigger::Create(nullptr));
  trigger->Snippet()->SetSamplesBefore(16);
  TOwned<TWYPatternDetector> detector(TWYPatternDetector::Create(nullptr));
  TOwned<TWYSnippetTriggerHostedPreviewForm> snippets(
      TWYSnippetTriggerHostedPreviewForm::Create(trigger.get(), nullptr, nullptr, dmDebug));
  TOwned<TWYDetectPatternHostedPreviewForm> patterns(
      TWYDetectPatternHostedPreviewForm::Create(detector.get(), nullptr, nullptr, dmDebug));
  auto owner = FundoraTest::MakeComponent();
  std::atomic<bool> stop{false};
  std::atomic<int32_t> sent{0};
  std::vector<std::thread> feeders;
  for (TRZBasicPin* input : {static_cast<TRZBasicPin*>(trigger->InputPin()), static_cast<TRZBasicPin*>(detector->InputPin())})
    feeders.emplace_back([&, input] {
      Ref<TWYRZRealSourcePin> source(
          TWYRZRealSourcePin::Create(owner.get(), owner->BasicLock(), nullptr, owner->Event(), false));
      source->Connect(input);
      std::vector<double> block(256);
      for (int32_t i = 0; !stop.load() && i < 200; ++i) {
        for (size_t k = 0; k < block.size(); ++k) block[k] = std::sin(double(k + size_t(i) * 256) / 9);
        source->SubmitBuffer(FundoraTest::RealData(block));
        ++sent;
      }
      source->Disconnect();
    });
  struct TJoin {
    std::atomic<bool>& Stop;
    std::vector<std::thread>& Threads;
    ~TJoin() {
      Stop = true;
      for (std::thread& t : Threads)
        if (t.joinable()) t.join();
    }
  } join{stop, feeders};
  TWYDisplayCursor* cursor = snippets->Scope->Cursors()->GetItem(0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (int32_t step = 0; std::chrono::steady_clock::now() < deadline && sent.load() < 400; ++step) {
    ProcessMainThreadExecuteQueueAll();
    cursor->SetX(double(step % 40));
    cursor->SetY(double(step % 5) / 10);
    snippets->ScopeCursors0MouseUp(cursor);
    if (step % 3 == 0) patterns->AddMarkerPairClick(nullptr);
    if (step % 7 == 0) patterns->ClearAllMarkersClick(nullptr);
  }
  stop = true;
  for (std::thread& t : feeders) t.join();
  ProcessMainThreadExecuteQueueAll();
  EXPECT_GT(sent.load(), 0);
  EXPECT_EQ(patterns->Scope->MarkerGroup("Max")->Count(), detector->Patterns()->Count());
}

// Counts its redraws.
class TRedrawCountingForm : public TBasicInplacePreviewForm {
  KV_CLASS(TRedrawCountingForm, TBasicInplacePreviewForm)
public:
  using TBasicInplacePreviewForm::TBasicInplacePreviewForm;
  void UpdateView() override { ++Updates; }
  std::atomic<int32_t> Updates{0};
};
KV_CLASS_IMPL(TRedrawCountingForm)

// A run's start still being delivered to a preview's rate follower on the
// stream's thread while the follower goes (the preview closed, or its
// component deleted, as the run starts): the follower dropped its queued
// redraws and only then did the start ask for one, so the main thread later
// redrew a form that had gone. The start is held inside the follower (at the
// scope's hand-over to the main thread) until the follower has dropped its
// queued jobs; it then asks for none.
TEST(DebugPreviews, AStartStillDeliveredWhileTheRateFollowerGoesAsksForNoRedraw) {
  TOwned<TRedrawCountingForm> form(TRedrawCountingForm::Create(nullptr, nullptr, nullptr, dmDebug));
  TWYScope* scope = TWYScope::Create(form.get());
  auto* follower = new TWYPreviewRateFollower(form.get(), scope);
  auto owner = FundoraTest::MakeComponent();
  auto source = FundoraTest::MakeSource<TWYRZRealSourcePin>(owner.get());
  ASSERT_TRUE(follower->Follow(source.Get()));
  ProcessMainThreadExecuteQueueAll();
  // A job of the follower's own: its drop tells the held start that the follower let go.
  MainThreadExecute(follower, true, [] {});
  std::atomic<std::thread::id> streamThread{};
  std::atomic<bool> held{false}, done{false};
  auto until = [](auto&& ACondition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ACondition())
      if (std::chrono::steady_clock::now() > deadline) return false;
      else std::this_thread::yield();
    return true;
  };
  SetMainThreadWakeUp([&] {
    if (std::this_thread::get_id() != streamThread.load() || held.exchange(true)) return;
    const size_t pending = MainThreadExecutePending();
    until([&] { return MainThreadExecutePending() < pending; });
  });
  std::thread stream([&] {
    streamThread = std::this_thread::get_id();
    source->Notify(TRZStartSampleRateOperation::Create(8000));
    done = true;
  });
  const bool reached = until([&] { return held.load(); });
  delete follower; // with the start held inside it
  const bool ended = until([&] { return done.load(); });
  stream.join();
  VCLDetail::StartMessageLayer(); // the application's wake-up again
  ASSERT_TRUE(reached) << "the start never reached the follower";
  ASSERT_TRUE(ended);
  EXPECT_EQ(scope->SampleRate(), 8000) << "the start was delivered";
  form->Updates = 0;
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(form->Updates.load(), 0) << "a redraw asked for after the follower went";
  source->Disconnect();
}

} // namespace
} // namespace Korvane::Testing
