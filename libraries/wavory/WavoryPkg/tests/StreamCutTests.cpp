// The filters as a running diagram feeds them: one long signal cut into
// blocks of any size (single samples, empty blocks, odd sizes, blocks longer
// than the filter's state or delay), on the delivering thread or the
// filter's worker, gives the output of the whole signal in one block; and a
// stream stopped and started again starts from a cleared state where the
// filter's state does not outlive a stop.
#include "WavoryTestSupport.h"

#include "WYBandPass.h"
#include "WYBandStop.h"
#include "WYBiQuadIir.h"
#include "WYCombFilter.h"
#include "WYDelayLine.h"
#include "WYFir.h"
#include "WYHighPass.h"
#include "WYIir.h"
#include "WYLowPass.h"
#include "WYRemoveDC.h"

#include <functional>

namespace Korvane::WavoryTest {
namespace {

// One filter kind with its settings, run on a stream cut as given; AStreams
// streams one after another on the same filter, each output on its own.
struct TStreamSetUp {
  std::string Name;
  std::function<std::vector<std::vector<double>>(const std::vector<double>&, const std::vector<size_t>&, bool, int)>
      Run;
};

template <class F> TStreamSetUp StreamSetUp(std::string AName, std::function<void(F*)> ASet) {
  return {std::move(AName), [ASet](const std::vector<double>& ASignal, const std::vector<size_t>& ASizes,
                                   bool AThreaded, int AStreams) {
            TChain<F> c;
            ASet(c.Filter.get());
            c.Filter->Threading()->SetEnabled(AThreaded);
            std::vector<std::vector<double>> outputs;
            for (int i = 0; i < AStreams; ++i) outputs.push_back(c.RunCut(ASignal, ASizes));
            return outputs;
          }};
}

template <class F>
void AddFrequencyFilter(std::vector<TStreamSetUp>& AList, const char* AName, std::function<void(F*)> ASet) {
  for (TWYFilterType type : {ftFIR, ftIIR, ftBiquadIIR})
    AList.push_back(StreamSetUp<F>(std::string(AName) + " " + std::to_string(int(type)), [=](F* f) {
      ASet(f);
      f->SetFilterType(type);
      f->SetOrder(type == ftFIR ? 41 : 6);
    }));
}

// Every filter of the family, with a state or delay longer than some blocks.
std::vector<TStreamSetUp> StreamFilters() {
  std::vector<TStreamSetUp> list;
  list.push_back(StreamSetUp<TWYFir>("FIR taps", [](TWYFir* f) {
    for (double t : Fx("fir_taps")) f->Taps()->Add(t);
  }));
  list.push_back(StreamSetUp<TWYIir>("IIR taps", [](TWYIir* f) {
    const std::vector<double>&b = Fx("iir_b"), &a = Fx("iir_a");
    for (size_t i = 0; i < b.size(); ++i) f->Taps()->Add(a[i], b[i]);
  }));
  list.push_back(StreamSetUp<TWYBiQuadIir>("biquad sections", [](TWYBiQuadIir* f) {
    const std::vector<double>& s = Fx("sos");
    for (size_t q = 0; q < s.size(); q += 6) f->BiQuads()->Add(s[q], s[q + 1], s[q + 2], s[q + 3], s[q + 4], s[q + 5]);
  }));
  AddFrequencyFilter<TWYLowPass>(list, "low pass", [](TWYLowPass*) {});
  AddFrequencyFilter<TWYHighPass>(list, "high pass", [](TWYHighPass* f) { f->SetFrequency(20000); });
  AddFrequencyFilter<TWYBandPass>(list, "band pass", [](TWYBandPass* f) {
    f->SetFreqLow(6000);
    f->SetFreqHigh(20000);
  });
  AddFrequencyFilter<TWYBandStop>(list, "band stop", [](TWYBandStop* f) {
    f->SetFreqLow(6000);
    f->SetFreqHigh(20000);
  });
  list.push_back(StreamSetUp<TWYRemoveDC>("DC removal", [](TWYRemoveDC*) {}));
  for (uint32_t delay : {0u, 1u, 7u, 700u, 5000u})
    for (TWYCombFeed feed : {cfForward, cfBack})
      list.push_back(StreamSetUp<TWYCombFilter>(
          "comb " + std::to_string(delay) + (feed == cfBack ? " back" : " forward"), [=](TWYCombFilter* f) {
            f->SetDelay(delay);
            f->SetFeed(feed);
            f->SetCoefficient(0.5);
          }));
  for (int64_t delay : {0, 1, 7, 700, 5000})
    list.push_back(StreamSetUp<TWYDelayLine>("delay line " + std::to_string(delay), [=](TWYDelayLine* f) {
      f->DelayValue()->SetMode(dmSamples);
      f->DelayValue()->SetValue(delay);
    }));
  return list;
}

const std::vector<size_t> StreamCut = {1, 0, 3, 7, 1, 513, 0, 2, 1500, 1, 1, 64, 0, 5000, 11};

TEST(FiltersOnAStream, AnyCutOfTheStreamGivesTheOutputOfOneBlock) {
  const std::vector<double>& x = Fx("filter_in");
  for (const TStreamSetUp& f : StreamFilters()) {
    SCOPED_TRACE(f.Name);
    const std::vector<double> whole = f.Run(x, {x.size()}, false, 1)[0];
    ASSERT_EQ(whole.size(), x.size());
    for (bool threaded : {false, true}) {
      SCOPED_TRACE(threaded ? "on the worker" : "on the delivering thread");
      EXPECT_EQ(f.Run(x, StreamCut, threaded, 1)[0], whole);
    }
  }
}

// The comb's and delay line's lines, the DC remover's state and a frequency
// filter's state and history go at a stop or are cleared at the next start;
// the filters from coefficients keep their history, with which a start primes
// the rebuilt state (their restart is tested with it).
TEST(FiltersOnAStream, AStreamStartedAgainStartsFromAClearedState) {
  const std::vector<double>& x = Fx("filter_in");
  for (const TStreamSetUp& f : StreamFilters()) {
    if (f.Name.find("taps") != std::string::npos || f.Name.find("sections") != std::string::npos) continue;
    SCOPED_TRACE(f.Name);
    const std::vector<std::vector<double>> streams = f.Run(x, StreamCut, false, 2);
    EXPECT_EQ(streams[1], streams[0]);
  }
}

} // namespace
} // namespace Korvane::WavoryTest
