// The spectrum display: a row of LED-style bars, one per value of the last
// real buffer on its input pin, each with a falling peak marker, drawn in
// blocks and coloured by colour groups.
//
// Input pin (real buffers and ranges, under the display's lock): a start
// drops the buffer and makes the next buffer show at once; a range's Max
// scales the bars (Bars.Max.AutoSize) until a stop forgets it (Max -1); a
// buffer becomes the display's private copy and is mapped onto the bars.
//
// Bars: Bars.Count.Count (63), or with Count.AutoSize one per input value,
// at most KMaxBars (a longer buffer is mapped onto KMaxBars bars). Mapping
// of N values onto M bars, nearest sample: bar i shows value
// Min(N - 1, Round(i x N / M)), halves to even; an empty buffer shows empty
// bars. A bar that reaches its peak restarts it with a countdown of
// LiveInterval + DroppingInterval ms; once the countdown has run out the
// peak falls by DroppingStep every DroppingInterval ms (with Dropping set)
// until it meets its bar, never below 0; a peak with no finite height (an
// infinite sample, a DroppingStep that is no number) falls to its bar (not
// below 0) at its step. The peak timer ticks at the
// greatest common divisor of the two intervals (at least 1 ms).
//
// Repaint: a buffer or a peak step only marks the display updated; the
// refresh timer (RefreshInterval ms) repaints when it takes the mark (one
// atomic exchange, so a pin thread's mark between the read and the clear is
// kept). Both timers are relaxed timers (ticks on the main thread); in
// design mode there is no peak timer and every bar and peak shows at half
// height.
//
// Values: the input buffer by index under the lock; an index from Count on
// raises ERangeError "Index out of range = %u" and changes nothing. Count
// written resizes the buffer (a missing one becomes zeros).
//
// Drawing (IntDraw, under the lock): the mirror, the rotation's transform,
// the background colour, the elements, then per shown bar (with ExcludeDC
// the first value is left out) the background strip, the bar strip and the
// peak strip as texture fills anchored at (offX, offY). The strips (one
// pixel wide, Round(H + 1) tall, one per bar) hold the colour groups'
// gradient sampled per bar and the blocks; they are rebuilt only after a
// change (or a new bar height). A bar stands at most its full height (a
// sample above the scale, an infinite one too, fills it; one that is no
// number leaves it empty). A bar count of 0 or a scale maximum of 0 or
// less draws no bars; nor do bars taller than a bitmap (TCXImage::MaxSide),
// whose strips are refused.
//
// Colour groups: see KRSpectrumStrips below.
//
// Forms: TKRSpectrumDisplayLayer (draw layer),
// TKRExternalSpectrumDisplayElement (0.3 x 0.15 of its host at (0, 0.5)),
// TKRExternalSpectrumDisplayMatrixLayer (0.6 x 0.6 at (0, 0)) and the
// stored-only TKRExternalSpectrumDisplayMatrixElement, all under "Displays".
#pragma once

#include <atomic>
#include <vector>

#include "KRBasicInstrument.h"
#include "KRElementForms.h"

namespace Korvane {

class TWYRZRealRangedSinkPin;
struct IRelaxedTimer;
struct IRZNotifyOperation;
class TKRSpectrumDisplay;

class TKRSpectrumBarsMax : public TJQBasicControlProperty {
  KV_CLASS(TKRSpectrumBarsMax, TJQBasicControlProperty)
public:
  using TJQBasicControlProperty::TJQBasicControlProperty;
  double Value() const { return Load(FValue); }
  void SetValue(double AValue) { Store(FValue, AValue); }
  bool AutoSize() const { return Load(FAutoSize); }
  void SetAutoSize(bool AValue) { Store(FAutoSize, AValue); }

private:
  double FValue = 1000;
  bool FAutoSize = true;
};

class TKRSpectrumBarCount : public TJQBasicControlProperty {
  KV_CLASS(TKRSpectrumBarCount, TJQBasicControlProperty)
public:
  using TJQBasicControlProperty::TJQBasicControlProperty;
  uint32_t Count() const { return Load(FCount); }
  void SetCount(uint32_t AValue);
  bool AutoSize() const { return Load(FAutoSize); }
  void SetAutoSize(bool AValue) { Store(FAutoSize, AValue); }

private:
  uint32_t FCount = 63;
  bool FAutoSize = true;
};

class TKRSpectrumBarBlocks : public TJQBasicControlProperty {
  KV_CLASS(TKRSpectrumBarBlocks, TJQBasicControlProperty)
public:
  TKRSpectrumBarBlocks(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  bool Enabled() const { return Load(FEnabled); }
  void SetEnabled(bool AValue) { Store(FEnabled, AValue); }
  bool Discrete() const { return Load(FDiscrete); }
  void SetDiscrete(bool AValue) { Store(FDiscrete, AValue); }
  TJQElementSize* Size() const { return FSize; }
  void SetSize(TJQElementSize* AValue) { FSize->Assign(AValue); }
  TJQElementSize* Gap() const { return FGap; }
  void SetGap(TJQElementSize* AValue) { FGap->Assign(AValue); }

private:
  bool FEnabled = true, FDiscrete = true;
  TOwnedMember<TJQElementSize> FSize, FGap;
};

class TKRSpectrumBarPeaks : public TJQBasicControlProperty {
  KV_CLASS(TKRSpectrumBarPeaks, TJQBasicControlProperty)
public:
  TKRSpectrumBarPeaks(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  bool Dropping() const { return Load(FDropping); }
  void SetDropping(bool AValue) { Store(FDropping, AValue); }
  uint32_t LiveInterval() const { return Load(FLiveInterval); }
  void SetLiveInterval(uint32_t AValue) { Store(FLiveInterval, AValue); }
  uint32_t DroppingInterval() const { return Load(FDroppingInterval); }
  void SetDroppingInterval(uint32_t AValue) { Store(FDroppingInterval, AValue); }
  double DroppingStep() const { return Load(FDroppingStep); }
  void SetDroppingStep(double AValue) { Store(FDroppingStep, AValue); }
  TAlphaColor Color() const { return Load(FColor); }
  void SetColor(TAlphaColor AValue) { Store(FColor, AValue); }
  TAlphaColor DroppingColor() const { return Load(FDroppingColor); }
  void SetDroppingColor(TAlphaColor AValue) { Store(FDroppingColor, AValue); }
  TJQElementSize* Height() const { return FHeight; }
  void SetHeight(TJQElementSize* AValue) { FHeight->Assign(AValue); }
  TKRSpectrumBarBlocks* Blocks() const { return FBlocks; }
  void SetBlocks(TKRSpectrumBarBlocks* AValue) { FBlocks->Assign(AValue); }
  // Every peak falls to its bar (a bar that is no number: to 0).
  void Reset();

private:
  bool FDropping = true;
  uint32_t FLiveInterval = 500, FDroppingInterval = 20;
  double FDroppingStep = 1;
  TAlphaColor FColor = 0xFFFFFFFF, FDroppingColor = 0xFFFFFF00;
  TOwnedMember<TJQElementSize> FHeight;
  TOwnedMember<TKRSpectrumBarBlocks> FBlocks;
};

// A colour group: Color (used when it has no Colors), Discrete (the next
// group starts sharply) and its Colors from the bottom of a bar to the top.
class TKRSpectrumBarColorGroup : public TJQColorItem {
  KV_CLASS(TKRSpectrumBarColorGroup, TJQColorItem)
public:
  explicit TKRSpectrumBarColorGroup(TCollection* ACollection = nullptr);
  TJQColorItems* Colors() const { return FColors; }
  void SetColors(TJQColorItems* AValue) { FColors->Assign(AValue); }
  void Assign(TPersistent* ASource) override;

private:
  void GroupChanged();
  TOwnedMember<TJQColorItems> FColors;
};

class TKRSpectrumBarColorGroups : public TKVGPBasicColorItems<TKRSpectrumBarColorGroup> {
  KV_CLASS(TKRSpectrumBarColorGroups, TKVGPBasicColorItems<TKRSpectrumBarColorGroup>)
public:
  using TKVGPBasicColorItems::TKVGPBasicColorItems;
};

class TKRSpectrumBars : public TJQBasicControlProperty {
  KV_CLASS(TKRSpectrumBars, TJQBasicControlProperty)
public:
  TKRSpectrumBars(TPersistent* AOwnerProperty, IJQBasicControl* AControl, const TProc<>& AOnChange = nullptr);
  TJQElementSize* Width() const { return FWidth; }
  void SetWidth(TJQElementSize* AValue) { FWidth->Assign(AValue); }
  TJQElementSize* Height() const { return FHeight; }
  void SetHeight(TJQElementSize* AValue) { FHeight->Assign(AValue); }
  TJQElementOffsets* Offset() const { return FOffset; }
  void SetOffset(TJQElementOffsets* AValue) { FOffset->Assign(AValue); }
  TKRSpectrumBarsMax* Max() const { return FMax; }
  void SetMax(TKRSpectrumBarsMax* AValue) { FMax->Assign(AValue); }
  TKRSpectrumBarPeaks* Peaks() const { return FPeaks; }
  void SetPeaks(TKRSpectrumBarPeaks* AValue) { FPeaks->Assign(AValue); }
  TKRSpectrumBarBlocks* Blocks() const { return FBlocks; }
  void SetBlocks(TKRSpectrumBarBlocks* AValue) { FBlocks->Assign(AValue); }
  TKRSpectrumBarCount* Count() const { return FCount; }
  void SetCount(TKRSpectrumBarCount* AValue) { FCount->Assign(AValue); }
  TAlphaColor Color() const { return Load(FColor); }
  void SetColor(TAlphaColor AValue) { Store(FColor, AValue); }
  TAlphaColor BackColor() const { return Load(FBackColor); }
  void SetBackColor(TAlphaColor AValue) { Store(FBackColor, AValue); }
  TKRSpectrumBarColorGroups* ColorGroups() const { return FColorGroups; }
  void SetColorGroups(TKRSpectrumBarColorGroups* AValue) { FColorGroups->Assign(AValue); }

private:
  bool IsColorGroupsStored() const { return FColorGroups->Count() > 0; }
  TOwnedMember<TJQElementSize> FWidth, FHeight;
  TOwnedMember<TJQElementOffsets> FOffset;
  TOwnedMember<TKRSpectrumBarsMax> FMax;
  TOwnedMember<TKRSpectrumBarPeaks> FPeaks;
  TOwnedMember<TKRSpectrumBarBlocks> FBlocks;
  TOwnedMember<TKRSpectrumBarCount> FCount;
  TAlphaColor FColor = 0xFF00FF00, FBackColor = 0xFF696969;
  TOwnedMember<TKRSpectrumBarColorGroups> FColorGroups;
};

// The display's input values by index (see the opening comment).
class TKRSpectrumValues : public TJQBasicControlProperty {
  KV_CLASS(TKRSpectrumValues, TJQBasicControlProperty)
public:
  TKRSpectrumValues(TKRSpectrumDisplay* ADisplay, IJQBasicControl* AControl);
  uint32_t Count() const;
  void SetCount(uint32_t AValue);
  double Item(int32_t AIndex) const;
  void SetItem(int32_t AIndex, double AValue);
  Ref<ILockSection> ReadLock() const { return FLock->ReadLock(); }
  Ref<ILockSection> WriteLock() const { return FLock->WriteLock(); }

private:
  TKRSpectrumDisplay* FDisplay;
};

// The colours of the strips, from the colour groups (see KRSpectrumStrips).
struct TKRSpectrumColor {
  TAlphaColor Color;
  bool Discrete;
  float Range;
};
struct TKRSpectrumGroup {
  TAlphaColor Color;
  bool Discrete;
  std::vector<TKRSpectrumColor> Colors;
};

// The strips of ABars bars for a bar height AHeight (1 x Round(AHeight + 1)
// each): with two groups or more, or one of two colours or more, every bar's
// gradient is the groups' ramp sampled at the stops (the band edges of the
// colours) and blended across the groups, bar b of group g = (K x b) div N
// taking the fraction K x b / N - g from the group before it (from nothing
// after a Discrete group); otherwise each bar is APlainColor (no groups) or
// the group's Color. With blocks, only the block rows (ABlockSize tall every
// ABlockStep from the top) are painted; a step below a sixteenth of a pixel
// (or none) paints the whole strip. Colours whose Ranges sum to 0 share the
// bar equally.
std::vector<CXBitmap> KRSpectrumStrips(const std::vector<TKRSpectrumGroup>& AGroups, TAlphaColor APlainColor,
                                       uint32_t ABars, float AHeight, bool ABlocks, float ABlockSize,
                                       float ABlockStep, bool AAntiAlias);
// One plain strip of AColor (blocks only when ABlocks).
CXBitmap KRSpectrumPlainStrip(TAlphaColor AColor, float AHeight, bool ABlocks, float ABlockSize, float ABlockStep,
                              bool AAntiAlias);

class TKRSpectrumDisplay : public TKRBasicRotatableControl {
  KV_CLASS(TKRSpectrumDisplay, TKRBasicRotatableControl)
public:
  static constexpr uint32_t KMaxBars = 4096;
  explicit TKRSpectrumDisplay(TComponent* AOwner = nullptr);
  ~TKRSpectrumDisplay() override;
  void BeforeDestruction() override;

  TWYRZRealRangedSinkPin* InputPin() const { return FInputPin.Get(); }
  TKRSpectrumBars* Bars() const { return FBars; }
  void SetBars(TKRSpectrumBars* AValue) { FBars->Assign(AValue); }
  bool ExcludeDC() const { return FLock->GetAccess()->Getter(FExcludeDC); }
  void SetExcludeDC(bool AValue) { FLock->GetAccess()->Setter(FExcludeDC, AValue); }
  bool Mirror() const { return FLock->GetAccess()->Getter(FMirror); }
  void SetMirror(bool AValue) { FLock->GetAccess()->Setter(FMirror, AValue); }
  uint32_t RefreshInterval() const { return FLock->GetAccess()->Getter(FRefreshInterval); }
  void SetRefreshInterval(uint32_t AValue);
  TKVComponentElements* Elements() const { return FElements; }
  void SetElements(TKVComponentElements* AValue) { FElements->Assign(AValue); }
  TKRSpectrumValues* Values() const { return FValues; }

  // What the bars show now: one value and one peak per bar, the peak
  // countdowns, the number of bars, the received range maximum (-1: none),
  // the peak timer's interval (0 without one).
  std::vector<double> BarValues() const;
  std::vector<double> PeakValues() const;
  std::vector<int32_t> PeakCountdowns() const;
  uint32_t BarCount() const;
  double RangeMax() const;
  uint32_t PeakTimerInterval() const;

  void InvalidateRange() override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void SetListOwner(TComponent* AOwner) override;
  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override;

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
               float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  void ClearCache() override;

private:
  friend class TKRSpectrumValues;
  friend class TKRSpectrumBarPeaks;
  // Under the lock.
  void ResetBuffers();
  void MapValues();
  void ResetPeaks();
  void PeakTick();
  void RefreshTick();
  uint32_t PeakInterval() const;
  void BuildStrips(float AHeight);
  bool InputOperation(const Ref<IRZNotifyOperation>& AOperation);

  Ref<TWYRZRealRangedSinkPin> FInputPin;
  TKRSpectrumValues* FValues = nullptr;
  TKRSpectrumBars* FBars = nullptr;
  TKVComponentElements* FElements = nullptr;
  bool FExcludeDC = true, FMirror = false;
  uint32_t FRefreshInterval = 100;

  uint32_t FCountBars = 63;
  bool FHasBuffer = false;
  std::vector<double> FBuffer, FScaled, FPeaks;
  std::vector<int32_t> FCountdowns;
  double FMax = -1;
  bool FFirstBuffer = false;
  std::atomic<bool> FUpdated{false};
  Ref<IRelaxedTimer> FTimer, FRefreshTimer;

  // The strips, for FStripHeight (rebuilt when FColorsValid is clear).
  bool FColorsValid = false;
  float FStripHeight = -1;
  std::vector<CXBrush> FBarBrushes;
  CXBrush FBkgBrush, FPeakBrush, FPeakDropBrush;
  float FBrushX = 0, FBrushY = 0;
};

class TKRSpectrumDisplayLayer : public TKRSpectrumDisplay {
  KV_CLASS(TKRSpectrumDisplayLayer, TKRSpectrumDisplay)
public:
  using TKRSpectrumDisplay::TKRSpectrumDisplay;
};

class TKRExternalSpectrumDisplayElement : public TKRSpectrumDisplay, public IKVDrawComponentElement {
  KV_CLASS(TKRExternalSpectrumDisplayElement, TKRSpectrumDisplay, IKVComponentElement, IKVDrawComponentElement)
public:
  explicit TKRExternalSpectrumDisplayElement(TComponent* AOwner = nullptr, float AWidth = 0.3f,
                                             float AHeight = 0.15f, float AY = 0.5f);
  KR_ELEMENT_FORM(TKRSpectrumDisplay)

private:
  TKRElementPlacement FPlacement;
};

class TKRExternalSpectrumDisplayMatrixLayer : public TKRExternalSpectrumDisplayElement,
                                              public IKVMatrixComponentElement {
  KV_CLASS(TKRExternalSpectrumDisplayMatrixLayer, TKRExternalSpectrumDisplayElement, IKVMatrixComponentElement)
public:
  explicit TKRExternalSpectrumDisplayMatrixLayer(TComponent* AOwner = nullptr)
      : TKRExternalSpectrumDisplayElement(AOwner, 0.6f, 0.6f, 0) {}
  KR_MATRIX_FORM(TKRSpectrumDisplay)
};

class TKRExternalSpectrumDisplayMatrixElement : public TKRExternalSpectrumDisplayMatrixLayer {
  KV_CLASS(TKRExternalSpectrumDisplayMatrixElement, TKRExternalSpectrumDisplayMatrixLayer)
public:
  using TKRExternalSpectrumDisplayMatrixLayer::TKRExternalSpectrumDisplayMatrixLayer;
};

namespace KRSpectrumDisplay {
void RegisterPkg();
}

} // namespace Korvane
