// Common controls hosted on Qt widgets: the track bar [QSlider] and the
// progress bar [QProgressBar].
//
// TTrackBar: Min, Max up to 2147483647, Position, Frequency of ticks,
// TickMarks on either or both sides, ThumbLength; ChannelRect and ThumbRect
// answer the groove's and the thumb's rectangles in client coordinates as
// the style lays them out. OnChange when the position changes.
//
// TStatusBar (drawn by the layer; bottom-aligned, 19 high): Panels side by
// side from the left, each Width pixels wide except the last, which reaches
// the right edge; each in a lowered bevel with its Text 3 pixels in, clipped
// to the panel. SimplePanel shows SimpleText across the whole bar instead.
// PanelRect answers a panel's rectangle. TUpDown (drawn by the layer): two
// arrow buttons, up (or right) and down; a click on one steps Position by
// Increment within Min..Max (Wrap: round to the other end), after
// OnChanging allowed it, then OnClick with the button. With an Associate
// (an edit), the up-down sits against its right edge and its text shows
// Position; a click first reads the edit's number back (text that is no
// number keeps Position).
#pragma once

#include <algorithm>

#include <vector>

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

// ---------------------------------------------------------------------------
// Status bar and up-down.

class TStatusBar;

class TStatusPanel : public TPersistent {
  KV_CLASS(TStatusPanel, TPersistent)
public:
  explicit TStatusPanel(TStatusBar* AOwner = nullptr) : FOwner(AOwner) {}
  String Text() const { return FText; }
  void SetText(const String& AValue);
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t AValue);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment AValue);

private:
  TStatusBar* FOwner;
  String FText;
  int32_t FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
};

class TStatusPanels {
public:
  explicit TStatusPanels(TStatusBar* AOwner) : FOwner(AOwner) {}
  ~TStatusPanels() { Clear(); }
  TStatusPanel* Add();
  int32_t Count() const { return int32_t(FItems.size()); }
  // EListError "List index out of bounds (%d)" outside 0 .. Count - 1.
  TStatusPanel* Items(int32_t AIndex) const;
  TStatusPanel* operator[](int32_t AIndex) const { return Items(AIndex); }
  void Delete(int32_t AIndex);
  void Clear();

private:
  TStatusBar* FOwner;
  std::vector<TStatusPanel*> FItems;
};

class TStatusBar : public TCustomControl {
  KV_CLASS(TStatusBar, TCustomControl)
public:
  explicit TStatusBar(TComponent* AOwner = nullptr);
  ~TStatusBar() override;
  TStatusPanels* Panels() const { return FPanels; }
  bool SimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool AValue) { FSimplePanel = AValue; Invalidate(); }
  String SimpleText() const { return FSimpleText; }
  void SetSimpleText(const String& AValue) { FSimpleText = AValue; Invalidate(); }
  TRect PanelRect(int32_t AIndex) const;

protected:
  void Paint() override;

private:
  TStatusPanels* FPanels;
  bool FSimplePanel = false;
  String FSimpleText;
};

enum TUDBtnType : uint8_t { btNext, btPrev };
enum TUDOrientation : uint8_t { udHorizontal, udVertical };
using TUDClickEvent = TMethodPointer<void(TObject*, TUDBtnType)>;
using TUDChangingEvent = TMethodPointer<void(TObject*, bool&)>;

class TUpDown : public TCustomControl {
  KV_CLASS(TUpDown, TCustomControl)
public:
  explicit TUpDown(TComponent* AOwner = nullptr);
  ~TUpDown() override;
  int32_t Min() const { return FMin; }
  void SetMin(int32_t AValue) { FMin = AValue; SetPosition(FPosition); }
  int32_t Max() const { return FMax; }
  void SetMax(int32_t AValue) { FMax = AValue; SetPosition(FPosition); }
  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t AValue);
  int32_t Increment() const { return FIncrement; }
  void SetIncrement(int32_t AValue) { FIncrement = AValue; }
  bool Wrap() const { return FWrap; }
  void SetWrap(bool AValue) { FWrap = AValue; }
  TUDOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TUDOrientation AValue) { FOrientation = AValue; Invalidate(); }
  TWinControl* Associate() const { return FAssociate; }
  void SetAssociate(TWinControl* AValue);
  // Steps as a click on the button does.
  void Step(TUDBtnType AButton);
  TUDClickEvent OnClick;
  TUDChangingEvent OnChanging;

protected:
  void Paint() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  void ShowInAssociate();
  void PlaceAtAssociate();
  int32_t FMin = 0, FMax = 100, FPosition = 0, FIncrement = 1;
  bool FWrap = false;
  TUDOrientation FOrientation = udVertical;
  TWinControl* FAssociate = nullptr;
  int32_t FPressed = -1; // the button held: btNext, btPrev, or -1
};

} // namespace Korvane
