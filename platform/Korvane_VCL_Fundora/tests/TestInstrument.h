// A test instrument on the colour control base: border, background, caption,
// a value needle drawn from a cached path, and an element list.
#pragma once

#include <atomic>
#include <functional>

#include "KVComponentElements.h"

namespace Korvane::Testing {

class TTestGauge : public TJQBasicColorControl {
  KV_CLASS(TTestGauge, TJQBasicColorControl)
public:
  explicit TTestGauge(TComponent* AOwner = nullptr);
  ~TTestGauge() override;
  void BeforeDestruction() override;

  TJQProportionalControlBorder* Border() const { return FBorder; }
  TJQControlBackground* Background() const { return FBackground; }
  TJQVerticalCaption* Caption() const { return FCaption; }
  TKVComponentElements* Elements() const { return FElements; }
  double Value() const { return FLock->GetAccess()->Getter(FValue); }
  void SetValue(double AValue) { FLock->GetAccess()->Setter(FValue, AValue); }
  std::atomic<int> Paints{0};
  std::atomic<int> Clears{0};

  void GetChildren(const TGetChildProc& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, int32_t AOrder) override;

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight, float AHostWidth,
               float AHostHeight, bool AInPlace, bool AContoursOnly) override;
  void ClearCache() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;

private:
  double FValue = 0.25;
  // Built by a paint, dropped by every change: freed under a paint unless the lock guards it.
  std::vector<TPointF>* FNeedle = nullptr;
  TOwnedMember<TJQProportionalControlBorder> FBorder;
  TOwnedMember<TJQControlBackground> FBackground;
  TOwnedMember<TJQVerticalCaption> FCaption;
  TKVComponentElements* FElements;
};

// An element: a filled ellipse of its colour; mouse calls go to a log.
class TTestDot : public TKVDrawComponentElement {
  KV_CLASS(TTestDot, TKVDrawComponentElement)
public:
  using TKVDrawComponentElement::TKVDrawComponentElement;
  TAlphaColor Fill = 0xFF2060C0;
  std::vector<String>* Log = nullptr;
  // Told as the element starts to go.
  std::function<void(TTestDot*)> OnDestroying;
  void BeforeDestruction() override {
    if (OnDestroying) OnDestroying(this);
    inherited::BeforeDestruction();
  }

  void MouseDown(TMouseButton, TShiftState, float, float, const TKVHitTestGeometry&) override { Note("down"); }
  void MouseUp(TMouseButton, TShiftState, float, float, const TKVHitTestGeometry&) override { Note("up"); }
  void MouseMove(TShiftState, float, float, const TKVHitTestGeometry&) override { Note("move"); }
  void MouseEnter(float, float) override { Note("enter"); }
  void MouseLeave() override { Note("leave"); }
  void Unselect() override { Note("unselect"); }
  bool MouseWheel(TShiftState, int32_t, float, float, const TKVHitTestGeometry& AGeometry) override {
    Note("wheel");
    return AGeometry.Max > AGeometry.Min;
  }

protected:
  void IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight, float AHostWidth,
               float AHostHeight, bool AInPlace, bool AContoursOnly) override;

private:
  void Note(const char* AWhat) {
    if (Log) Log->push_back(Name() + " " + AWhat);
  }
};

} // namespace Korvane::Testing
