// TWYNoiseStats measures the dynamic performance of a sampled signal as a
// converter test does. It is a forward FFT (framing, window, pins and outputs
// of TWYFourier) that, for every transform block:
// - takes the data width from MinDataVal .. MaxDataVal (floor(log2(range)), a
//   range past the largest double or infinite counting as the largest double);
//   unsigned data (MinDataVal >= 0) is moved down by (MaxDataVal + 1)/2;
// - transforms all N bins (a real block through a complex transform divided
//   by N, whatever Normalization says) and scales the spectrum to the full
//   scale h = (MaxDataVal - MinDataVal)/2: a full-scale sine has level 0 dB;
// - finds the fundamental (largest bin above DCBinWidth; with a window beyond
//   xwtRect refined to a fraction of a bin against the window's interpolated
//   spectrum, when the window's footprint x 4 x NumHarmonics points are at
//   most MaxRefinementPoints, else the whole bin), NumHarmonics harmonics (1 .. MaxNumHarmonics, 1,000; beyond,
//   clamped, typed or stored) folded into 0 .. N/2, and the largest
//   spur outside the fundamental's exclusion width;
// - selections of bins are widened by the window's spectral footprint (bins
//   where the window spectrum exceeds WindowThreshold), and the mirror of bin
//   i is bin (N - i) mod N; levels are norms over all N bins divided by the
//   window gain, in dB (20·log10; 55555 for a level of 0, NaN for a level
//   that is no number: a NaN or infinite sample gives NaN figures);
// - Fundamental, THD (harmonics), SINAD (all but DC and fundamental), ENOB =
//   (SINAD - 1.76)/6.02, SNR (all but DC, fundamental and harmonics),
//   IntNoiseFloor = -SNR, AvgNoise = the noise per bin, SFDR, DataMean and
//   the DC offset corrected for the fundamental's leakage (the phase by the
//   four-quadrant angle);
// - BinMask (when enabled) replaces its bins below N/2, unless guarded as DC,
//   fundamental or harmonic, by the RMS of the other noise bins; the
//   processing thread reads the mask under the output lock it computes in
//   (every write takes both locks), never taking the input lock after it.
// OnBinMaskOpportunity fires inside every computation (processing thread,
// component locked, the lock taken as a setter takes it: the worker gives up
// the output side it holds first; it may switch the mask on or off and set
// properties, also while a setter runs on another thread). OnStatsAvailable
// delivers the figures: stNone at once on the processing thread; stSingleBuffer
// the newest figures when the main thread gets to them; stQueue every block's
// figures on the main thread, oldest first. Main-thread deliveries copy the
// figures under the lock and fire the event after releasing it, and every
// handler may set properties of this component. A handler on the processing
// thread (the mask's, or stNone's) may free it: nothing more of the block is
// computed, reported, sent or transformed then. After a switch to stNone,
// figures still queued are delivered on the main thread as before, and new
// figures queue behind them until none is left (then stNone fires at once
// again): no figures overtake older ones. A start or stop drops what is still
// queued.
#pragma once

#include "WYFourier.h"

#include <atomic>
#include <deque>
#include <memory>

namespace Korvane {

class TWYNoiseStats;

class TWYHarmonicBinResults : public TObject {
  KV_CLASS(TWYHarmonicBinResults, TObject)
public:
  explicit TWYHarmonicBinResults(uint32_t ANumHarmonics = 1) : FHarmonicBins(ANumHarmonics, 0) {}
  uint32_t FundBin() const { return FFundBin; }
  double FundBinFractional() const { return FFundBinFractional; }
  uint32_t NumHarmonics() const { return static_cast<uint32_t>(FHarmonicBins.size()); }
  uint32_t GetHarmonicBin(uint32_t AIndex) const { return FHarmonicBins.at(AIndex); }
  void CopyFrom(const TWYHarmonicBinResults& ASource) {
    FFundBin = ASource.FFundBin;
    FFundBinFractional = ASource.FFundBinFractional;
    FHarmonicBins = ASource.FHarmonicBins;
  }

  uint32_t FFundBin = 0;
  double FFundBinFractional = 0;
  std::vector<uint32_t> FHarmonicBins;
};

class TWYNoiseStatResults : public TWYHarmonicBinResults {
  KV_CLASS(TWYNoiseStatResults, TWYHarmonicBinResults)
public:
  explicit TWYNoiseStatResults(uint32_t ANumHarmonics = 1)
      : TWYHarmonicBinResults(ANumHarmonics), FHarmonics(ANumHarmonics, 0.0) {}
  double Fundamental() const { return FFundamental; }
  double GetHarmonic(uint32_t AIndex) const { return FHarmonics.at(AIndex); }
  double SFDR() const { return FSfdr; }
  uint32_t SFDRBin() const { return FSfdrBin; }
  double SNR() const { return Fsnr; }
  double THD() const { return Fthd; }
  double SINAD() const { return Fsinad; }
  double ENOB() const { return Fenob; }
  double IntNoiseFloor() const { return FIntNoiseFloor; }
  double AvgNoise() const { return FAvgNoise; }
  double DCDataOffset() const { return FDCDataOffset; }
  double DataMean() const { return FDataMean; }
  // Every figure of ASource (the copies queued and handed to the main thread).
  void CopyFrom(const TWYNoiseStatResults& ASource) {
    TWYHarmonicBinResults::CopyFrom(ASource);
    FFundamental = ASource.FFundamental;
    FHarmonics = ASource.FHarmonics;
    Fsinad = ASource.Fsinad, Fsnr = ASource.Fsnr, Fthd = ASource.Fthd, Fenob = ASource.Fenob;
    FIntNoiseFloor = ASource.FIntNoiseFloor, FAvgNoise = ASource.FAvgNoise, FSfdr = ASource.FSfdr;
    FSfdrBin = ASource.FSfdrBin;
    FDataMean = ASource.FDataMean, FDCDataOffset = ASource.FDCDataOffset;
  }

  double FFundamental = 0;
  std::vector<double> FHarmonics;
  double Fsinad = 0, Fsnr = 0, Fthd = 0, Fenob = 0, FIntNoiseFloor = 0, FAvgNoise = 0, FSfdr = 0;
  uint32_t FSfdrBin = 0;
  double FDataMean = 0, FDCDataOffset = 0;
};

// Frees a result object (made by Create, freed by Free).
struct TWYFreeResult {
  void operator()(TObject* AObject) const {
    if (AObject) AObject->Free();
  }
};
using TWYNoiseStatResultsPtr = std::unique_ptr<TWYNoiseStatResults, TWYFreeResult>;

using TWYBinMaskOpportunityEvent =
    TMethodPointer<void(TObject* Sender, TWYHarmonicBinResults* Harmonics, bool& EnableBinMask)>;
using TWYNoiseStatsNotifyEvent = TMethodPointer<void(TObject* Sender, TWYNoiseStatResults* Stats)>;

// Bin numbers left out of the noise (when Enabled, off by default); stored as
// "Values" (a list of integers) when not empty.
class TWYBinMask : public TDisabledPersistent {
  KV_CLASS(TWYBinMask, TDisabledPersistent)
public:
  using TDisabledPersistent::TDisabledPersistent;
  int32_t Count() const;
  void Add(int32_t ABin);
  void Clear();
  int32_t GetValue(int32_t AIndex) const;
  void SetValue(int32_t AIndex, int32_t ABin);
  std::vector<int32_t> Values() const { return FLock->GetAccess()->Getter(FValues); }
  // For the processing thread, which holds the component's output lock while
  // it computes (every write takes both of the component's locks): the switch
  // and the bins as they stand, without taking the input lock after the
  // output lock.
  bool EnabledHeld() const { return FEnabled; }
  const std::vector<int32_t>& ValuesHeld() const { return FValues; }
  void Assign(TPersistent* ASource) override;
  void BeginUpdate();
  void EndUpdate();

protected:
  void DefineProperties(TFiler* Filer) override;
  void Changed();

  std::vector<int32_t> FValues;
  bool FChanged = false;
  int32_t FUpdateCounter = 0;
};

class TWYNoiseStats : public TWYFourierBase {
  KV_CLASS(TWYNoiseStats, TWYFourierBase)
public:
  explicit TWYNoiseStats(TComponent* AOwner = nullptr);
  ~TWYNoiseStats() override;
  void BeforeDestruction() override;

  TWYBinMask* BinMask() const { return FBinMask; }
  void SetBinMask(TWYBinMask* AValue) { FBinMask->Assign(AValue); }
  double MinDataVal() const { return FLock->GetAccess()->Getter(FMinDataVal); }
  void SetMinDataVal(double AValue) { FLock->GetAccess()->Setter(FMinDataVal, AValue, [this] { CalcNumDataBits(); }); }
  double MaxDataVal() const { return FLock->GetAccess()->Getter(FMaxDataVal); }
  void SetMaxDataVal(double AValue) { FLock->GetAccess()->Setter(FMaxDataVal, AValue, [this] { CalcNumDataBits(); }); }
  double WindowThreshold() const { return FLock->GetAccess()->Getter(FWindowThresh); }
  void SetWindowThreshold(double AValue) { FLock->GetAccess()->Setter(FWindowThresh, AValue); }
  // The largest NumHarmonics: every block's figures hold one bin and one
  // level per harmonic, and the fundamental's refinement oversamples the
  // window by 4 × NumHarmonics, so 2147483647 asked for 24 GiB per block.
  static constexpr uint32_t MaxNumHarmonics = 1000;
  // The most points of the fundamental's refinement (the window's footprint
  // x 4 x NumHarmonics), as many as the longest transform's: a footprint of
  // more than about a million bins overflowed the 32-bit count, and the
  // buffers made for the wrapped count were written past their end.
  static constexpr uint64_t MaxRefinementPoints = uint64_t(1) << MaxOrder;
  // Kept within 1 .. MaxNumHarmonics.
  uint32_t NumHarmonics() const { return FLock->GetAccess()->Getter(FNumHarmonics); }
  void SetNumHarmonics(uint32_t AValue) {
    FLock->GetAccess()->SetterMinMax(FNumHarmonics, AValue, 1u, MaxNumHarmonics);
  }
  uint32_t DCBinWidth() const { return FLock->GetAccess()->Getter(FDCBinWidth); }
  void SetDCBinWidth(uint32_t AValue) { FLock->GetAccess()->Setter(FDCBinWidth, AValue); }
  uint32_t HarmonicBinWidth() const { return FLock->GetAccess()->Getter(FHarmonicBinWidth); }
  void SetHarmonicBinWidth(uint32_t AValue) { FLock->GetAccess()->Setter(FHarmonicBinWidth, AValue); }
  TWYSynchronizeType SynchronizeType() const { return FLock->GetAccess()->Getter(FSynchronizeType); }
  void SetSynchronizeType(TWYSynchronizeType AValue) { FLock->GetAccess()->Setter(FSynchronizeType, AValue); }
  TWYBinMaskOpportunityEvent OnBinMaskOpportunity() const { return FLock->GetAccess()->Getter(FOnBinMaskOpportunity); }
  void SetOnBinMaskOpportunity(const TWYBinMaskOpportunityEvent& AValue) {
    FLock->GetAccess()->Setter(FOnBinMaskOpportunity, AValue);
  }
  TWYNoiseStatsNotifyEvent OnStatsAvailable() const { return FLock->GetAccess()->Getter(FOnStatsAvailable); }
  void SetOnStatsAvailable(const TWYNoiseStatsNotifyEvent& AValue) {
    FLock->GetAccess()->Setter(FOnStatsAvailable, AValue);
  }
  uint32_t NumDataBits() const { return FLock->GetAccess()->Getter(FNumDataBits); }
  // The scaled spectrum of the block analysed last and its number of bins.
  std::vector<Ipp64fc> CompexData() const { return FLock->GetAccess()->Getter(FCompexData); }
  uint32_t DataSize() const { return FLock->GetAccess()->Getter(FDataSize); }

protected:
  void StartKind(bool AIsComplex) override;
  void IntInit() override;
  void IntUnInit() override;
  void StopFFT() override;
  void SingleFFT(const double* ABlock, Ipp64fc* AOut, uint32_t N) override;
  void ProcessSpectrum(const Ref<IWYComplexBuffer>& ASpectrum, uint32_t N) override;
  void WindowTypeChanged() override;
  void CalcNumDataBits();
  void CalcStatistics(Ipp64fc* X, uint32_t N, TWYNoiseStatResults& R);
  double FindFundBin(bool AFractional, uint32_t N);
  void Deliver(bool ANewest);

  TOwnedMember<TWYBinMask> FBinMask{this, FLock};
  double FMinDataVal = -32767;
  double FMaxDataVal = 32767;
  double FWindowThresh = 0;
  uint32_t FNumHarmonics = 5;
  uint32_t FDCBinWidth = 3;
  uint32_t FHarmonicBinWidth = 3;
  TWYSynchronizeType FSynchronizeType = stNone;
  TWYBinMaskOpportunityEvent FOnBinMaskOpportunity;
  TWYNoiseStatsNotifyEvent FOnStatsAvailable;
  uint32_t FNumDataBits = 15;
  bool FSignedData = true;
  double lc_corr = 0, lc_mean = 0;
  std::vector<double> lcw_mask, lcx_mask;
  std::vector<Ipp64fc> ucX, ucW_mask, ucX_mask, ucX_guard;
  std::vector<double> FPrepared;
  std::vector<Ipp64fc> FCompexData;
  uint32_t FDataSize = 0;
  TWYNoiseStatResultsPtr FRes;
  std::deque<TWYNoiseStatResultsPtr> FResultQueue;
  // Figures taken from FResultQueue whose event has not ended (held by the
  // delivery too: its handler may free the component).
  std::shared_ptr<std::atomic<int32_t>> FTaken{std::make_shared<std::atomic<int32_t>>(0)};
  uint32_t FSecondBiggestBin = 0;
  IppsFFTSpec_R_64f* FIntState2 = nullptr;
  IppsFFTSpec_C_64fc* FIntStateCplx = nullptr;
  static constexpr double Eps = 2.220446049250313e-16;

private:
  void Spread(uint32_t N, double AIn, double AOut);
  double Level(uint32_t N) const;
  void Mark(std::vector<Ipp64fc>& AArray, int64_t ABin, int64_t AWidth, uint32_t N);
};

namespace WYNoiseStats {
void RegisterPkg();
}

} // namespace Korvane
