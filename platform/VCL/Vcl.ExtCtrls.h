// Panels and timers.
//
// TPanel draws a raised (or lowered, or no) bevel and its caption centred
// and holds controls. TTimer calls OnTimer every Interval milliseconds on
// the GUI thread while Enabled (a Qt timer of the GUI loop, made with the
// component on the GUI thread; an Interval past 2^31 - 1 waits that long);
// changing Interval or Enabled restarts the count. An exception of OnTimer
// goes to the application's error display and the timer goes on.
//
// TPaintBox: a graphic control that paints through OnPaint on its Canvas.
// TImage: shows its Picture: unscaled at the top left, centred (Center),
// scaled into the client area (Stretch), or keeping its aspect ratio
// (Proportional: scaled to fit, never enlarged unless Stretch); DestRect
// answers where it goes. TSplitter resizes the control next to it on its
// aligned side (alLeft: the alLeft control whose right edge meets the
// splitter; alRight, alTop, alBottom likewise) while the left button drags
// it: live with ResizeStyle rsUpdate, else on release. The size leaves at
// least MinSize to the parent's alClient control and stays at least
// MinSize, except that with AutoSnap (the default) a drag below half of
// MinSize snaps the control to size 0 (it stays visible, and a drag back
// gives it its size again); OnMoved follows each change of size.
#pragma once

#include "Vcl.Forms.h"

class QTimer;

namespace Korvane {

enum TPanelBevel : uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public TCustomControl {
  KV_CLASS(TPanel, TCustomControl)
public:
  explicit TPanel(TComponent* AOwner = nullptr);
  TPanelBevel BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TPanelBevel AValue) { FBevelOuter = AValue; Invalidate(); }

protected:
  void Paint() override;
  void CMTextChanged(TMessage& M) override;

private:
  TPanelBevel FBevelOuter = bvRaised;
};

class TTimer : public TComponent {
  KV_CLASS(TTimer, TComponent)
public:
  explicit TTimer(TComponent* AOwner = nullptr);
  ~TTimer() override;
  uint32_t Interval() const { return FInterval; }
  void SetInterval(uint32_t AValue);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);
  TNotifyEvent OnTimer;
  void SetOnTimer(const TNotifyEvent& AValue);

private:
  void Update();
  QTimer* FTimer = nullptr;
  uint32_t FInterval = 1000;
  bool FEnabled = true;
};

// ---------------------------------------------------------------------------
// Paint box, image, splitter.

class TPaintBox : public TGraphicControl {
  KV_CLASS(TPaintBox, TGraphicControl)
public:
  explicit TPaintBox(TComponent* AOwner = nullptr);
  TNotifyEvent OnPaint;

protected:
  void Paint() override;
};

class TImage : public TGraphicControl {
  KV_CLASS(TImage, TGraphicControl)
public:
  explicit TImage(TComponent* AOwner = nullptr);
  ~TImage() override;
  TPicture* Picture() const { return FPicture; }
  void SetPicture(TPicture* AValue) { FPicture->Assign(AValue); }
  bool Stretch() const { return FStretch; }
  void SetStretch(bool AValue) { FStretch = AValue; Invalidate(); }
  bool Proportional() const { return FProportional; }
  void SetProportional(bool AValue) { FProportional = AValue; Invalidate(); }
  bool Center() const { return FCenter; }
  void SetCenter(bool AValue) { FCenter = AValue; Invalidate(); }
  // Where the picture is drawn, in client coordinates.
  TRect DestRect() const;

protected:
  void Paint() override;

private:
  void PictureChanged(TObject* ASender);
  TPicture* FPicture;
  bool FStretch = false, FProportional = false, FCenter = false;
};

// A shape drawn with its pen and brush; the square and circle kinds take
// the largest square centred in the bounds.
enum TShapeType : uint8_t { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TShape : public TGraphicControl {
  KV_CLASS(TShape, TGraphicControl)
public:
  explicit TShape(TComponent* AOwner = nullptr);
  ~TShape() override;
  TBrush* Brush() const { return FBrush; }
  void SetBrush(TBrush* AValue) { FBrush->Assign(AValue); }
  TPen* Pen() const { return FPen; }
  void SetPen(TPen* AValue) { FPen->Assign(AValue); }
  TShapeType Shape() const { return FShape; }
  void SetShape(TShapeType AValue);

protected:
  void Paint() override;

private:
  void StyleChanged(TObject*) { Invalidate(); }
  TBrush* FBrush;
  TPen* FPen;
  TShapeType FShape = stRectangle;
};

enum TResizeStyle : uint8_t { rsNone, rsLine, rsUpdate, rsPattern };

class TSplitter : public TGraphicControl {
  KV_CLASS(TSplitter, TGraphicControl)
public:
  explicit TSplitter(TComponent* AOwner = nullptr);
  bool Beveled() const { return FBeveled; }
  void SetBeveled(bool AValue) { FBeveled = AValue; Invalidate(); }
  int32_t MinSize() const { return FMinSize; }
  void SetMinSize(int32_t AValue) { FMinSize = AValue < 1 ? 1 : AValue; }
  bool AutoSnap() const { return FAutoSnap; }
  void SetAutoSnap(bool AValue) { FAutoSnap = AValue; }
  TResizeStyle ResizeStyle() const { return FResizeStyle; }
  void SetResizeStyle(TResizeStyle AValue) { FResizeStyle = AValue; }
  // The control it resizes now (nil: none).
  TControl* ResizeControl() const;
  TNotifyEvent OnMoved;

protected:
  void Paint() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void CMCancelMode(TMessage& M) override;

private:
  int32_t NewSize(TPoint AScreen) const;
  void ApplySize(int32_t ASize);
  bool FBeveled = false, FAutoSnap = true;
  int32_t FMinSize = 30;
  TResizeStyle FResizeStyle = rsPattern;
  TControl* FControl = nullptr;
  TPoint FDownPos{0, 0};
  int32_t FStartSize = 0;
  int32_t FMaxSize = 0;
};

} // namespace Korvane
