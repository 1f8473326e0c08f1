// Common controls hosted on Qt widgets: the track bar [QSlider] and the
// progress bar [QProgressBar].
//
// TTrackBar: Min, Max up to 2147483647, Position, Frequency of ticks,
// TickMarks on either or both sides, ThumbLength; ChannelRect and ThumbRect
// answer the groove's and the thumb's rectangles in client coordinates as
// the style lays them out. OnChange when the position changes.
#pragma once

#include <algorithm>

#include "Vcl.StdCtrls.h"

namespace Korvane {

enum TTrackBarOrientation : uint8_t { trHorizontal, trVertical };
enum TTickMark : uint8_t { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle : uint8_t { tsNone, tsAuto, tsManual };

class TTrackBar : public TQtHostedControl {
  KV_CLASS(TTrackBar, TQtHostedControl)
public:
  explicit TTrackBar(TComponent* AOwner = nullptr);
  int32_t Min() const { return FMin; }
  void SetMin(int32_t AValue);
  int32_t Max() const { return FMax; }
  void SetMax(int32_t AValue);
  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t AValue);
  int32_t Frequency() const { return FFrequency; }
  void SetFrequency(int32_t AValue);
  TTickMark TickMarks() const { return FTickMarks; }
  void SetTickMarks(TTickMark AValue);
  TTickStyle TickStyle() const { return FTickStyle; }
  void SetTickStyle(TTickStyle AValue);
  TTrackBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TTrackBarOrientation AValue);
  int32_t ThumbLength() const { return FThumbLength; }
  void SetThumbLength(int32_t AValue) { FThumbLength = AValue; }
  TRect ChannelRect() const;
  TRect ThumbRect() const;
  TNotifyEvent OnChange;

protected:
  QWidget* CreateInner(QWidget* AParent) override;

private:
  void Apply();
  int32_t FMin = 0, FMax = 10, FPosition = 0, FFrequency = 1, FThumbLength = 20;
  TTickMark FTickMarks = tmBottomRight;
  TTickStyle FTickStyle = tsAuto;
  TTrackBarOrientation FOrientation = trHorizontal;
};

class TProgressBar : public TQtHostedControl {
  KV_CLASS(TProgressBar, TQtHostedControl)
public:
  explicit TProgressBar(TComponent* AOwner = nullptr);
  int32_t Min() const { return FMin; }
  void SetMin(int32_t AValue) { FMin = AValue; Apply(); }
  int32_t Max() const { return FMax; }
  void SetMax(int32_t AValue) { FMax = AValue; Apply(); }
  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t AValue) { FPosition = std::clamp(AValue, FMin, FMax); Apply(); }

protected:
  QWidget* CreateInner(QWidget* AParent) override;

private:
  void Apply();
  int32_t FMin = 0, FMax = 100, FPosition = 0;
};

} // namespace Korvane
