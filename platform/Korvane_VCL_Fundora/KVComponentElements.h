// Elements of layered instruments: the element interfaces, the element lists
// an instrument owns, the drawn and the matrix element bases, the element
// class registries, and the angle helpers instruments share.
//
// Lists. An element list is the runtime's typed sub-component list
// (WYComponentCollection.h) over IKVComponentElement; its order is the
// drawing order, so the last element is on top. Draw runs the draw elements
// first to last; the mouse goes to elements from the top of the list down,
// each call with the host's geometry (TKVHitTestGeometry): a move reaches
// every element down to the first one hit, which gets MouseEnter (those
// above it MouseLeave); a press goes to the topmost element hit and every
// other element is unselected; release, leave and wheel reach every element.
// An element a handler frees (or takes out of the list) during a walk is
// called no more and the walk goes on with the others; a press whose element
// went so answers nil. InvalidateOwner runs the list's owner closure (the
// host repaints).
//
// A draw element (TKVDrawComponentElement) is drawn by its host centred on
// the host's centre: w = Size.Width x 2 x half width, h = Size.Height x 2 x
// half height, moved by Position (fractions of the half sizes); the transform
// is given back; a size that is no number or a place past the float range
// draws nothing. Its HitTest answers whether the point (host coordinates)
// lies in the rectangle it was last drawn in (none after such a draw); the geometry is for elements
// that draw on the host's dial. A matrix element
// (TKVBasicMatrixElement) renders into pixels at Position and Size resolved
// against the buffer's size (IntRender, JQBasicControls.h): the place
// rounded, the size cut to whole pixels, each kept inside the 32-bit range
// (KRMatrixPixels: a huge value gives the nearer end, no number gives 0).
//
// Registries. KVRegister...ComponentElement(class, category) enters the class
// in the list class of its kind (the runtime's collection registry, which
// forgets a package's classes when it is unloaded);
// KVGetRegisteredComponentElements lists a kind's classes of one category in
// registration order.
//
// Angles: KVNormalizeAngle into [0, 360), KVNormalizeSmallAngle into
// (-180, 180], in degrees.
#pragma once

#include <utility>
#include <vector>

#include "JQBasicControls.h"
#include "System.DateUtils.h"

namespace Korvane {

double KVNormalizeAngle(double AAngle);
double KVNormalizeSmallAngle(double AAngle);
inline double KVGetDegree(double ARadian) { return ARadian * 180.0 / 3.14159265358979323846; }
inline double KVGetRadian(double ADegree) { return ADegree * 3.14159265358979323846 / 180.0; }

struct IKVComponentElement : IWYComponentItem {
  KV_GUID(IKVComponentElement, "{03BE236C-39CC-428A-BE90-133A91E2936B}")
  virtual void InvalidateSize() = 0;
};

struct IKVDrawComponentElement : IKVComponentElement {
  KV_GUID(IKVDrawComponentElement, "{3129386A-337C-4210-B5D3-41E96E15F37E}")
  virtual void Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight,
                    float AHostWidth, float AHostHeight, float AXCoef, float AYCoef) = 0;
};

struct IKVAnalogValueElement : IKVDrawComponentElement {
  KV_GUID(IKVAnalogValueElement, "{82517752-88AF-4EF9-9F85-F2AF056DDA17}")
  virtual void SetMinMaxValue(double AMin, double AMax, double AValue) = 0;
};

struct IKVAnalogComponentElement : IKVDrawComponentElement {
  KV_GUID(IKVAnalogComponentElement, "{D2957651-A96D-4261-BD66-3D45A62DF320}")
  virtual void AnalogDraw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight,
                          float AHostWidth, float AHostHeight, float AXCoef, float AYCoef) = 0;
};

struct IKVClockComponentElement : IKVDrawComponentElement {
  KV_GUID(IKVClockComponentElement, "{A2DCD6DB-A5C0-46F4-92F1-E51B8DA865F2}")
  // As Draw, with the clock's geometry: the centre's offsets, the half
  // sizes (radii), the host's size, its outer size and the coefficients.
  virtual void TimeDraw(const CXGraphics& AGraphics, bool AContoursOnly, float ACenterX, float ACenterY,
                        float AHalfWidth, float AHalfHeight, float AHostWidth, float AHostHeight, float AOuterWidth,
                        float AOuterHeight, float AXCoef, float AYCoef) = 0;
  virtual void SetTime(TDateTime ATime) = 0;
};

struct IKVMatrixComponentElement : IKVComponentElement {
  KV_GUID(IKVMatrixComponentElement, "{34294853-3091-47BF-AE18-A8E22920D768}")
  // Renders into straight-alpha 0xAARRGGBB words, row after row.
  virtual void Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) = 0;
};

// The host's geometry, given with every mouse call: where the hands turn
// (the centre's offsets from the box's middle), the radii, the box, the
// coefficients, the scale's start and end angles (degrees on the screen),
// Reversed, and the host's Min, Max and Value.
struct TKVHitTestGeometry {
  float CenterX = 0, CenterY = 0, RadiusX = 0, RadiusY = 0, Width = 0, Height = 0, XCoef = 1, YCoef = 1;
  float StartAngle = 0, EndAngle = 0;
  bool Reversed = false;
  double Min = 0, Max = 1, Value = 0;
};

// The element's mouse, in host coordinates, with the host's geometry.
struct IKVHitTestComponentElement : IInterface {
  KV_GUID(IKVHitTestComponentElement, "{6C1E9A52-7D3B-4F08-B2E4-91A5C3D70F21}")
  virtual bool HitTest(float X, float Y, const TKVHitTestGeometry& AGeometry) = 0;
  virtual void MouseMove(TShiftState AShift, float X, float Y, const TKVHitTestGeometry& AGeometry) = 0;
  virtual void MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y,
                         const TKVHitTestGeometry& AGeometry) = 0;
  virtual void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y,
                       const TKVHitTestGeometry& AGeometry) = 0;
  virtual void MouseEnter(float X, float Y) = 0;
  virtual void MouseLeave() = 0;
  virtual bool MouseWheel(TShiftState AShift, int32_t AWheelDelta, float X, float Y,
                          const TKVHitTestGeometry& AGeometry) = 0;
  virtual void Unselect() = 0;
};

class TKVComponentElements : public TWYTypedComponentItems<IKVComponentElement> {
  KV_CLASS(TKVComponentElements, TWYTypedComponentItems<IKVComponentElement>)
public:
  // AOnInvalidate: the host repaints; AOnChildValues: the host updates its embedded values.
  TKVComponentElements(TComponent* AOwner = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                       const TProc<>& AOnInvalidate = nullptr, const TProc<>& AOnChildValues = nullptr);
  ~TKVComponentElements() override;

  void InvalidateOwner();
  void UpdateChildValues();
  void Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight, float AHostWidth,
            float AHostHeight, float AXCoef, float AYCoef);
  // The topmost element whose HitTest holds, or nil.
  IWYComponentItem* HitTest(float X, float Y, const TKVHitTestGeometry& AGeometry);
  // A press: the topmost element hit takes it (and the answer); every other
  // element is unselected.
  IWYComponentItem* MouseDown(TMouseButton AButton, TShiftState AShift, float X, float Y,
                              const TKVHitTestGeometry& AGeometry);
  // From the top down, each element gets the move; the first one hit gets
  // MouseEnter and ends the walk, those above it get MouseLeave.
  void MouseMove(TShiftState AShift, float X, float Y, const TKVHitTestGeometry& AGeometry);
  // Release, leave and wheel go to every element.
  void MouseUp(TMouseButton AButton, TShiftState AShift, float X, float Y, const TKVHitTestGeometry& AGeometry);
  void MouseLeave();
  // Whether an element took the wheel.
  bool MouseWheel(TShiftState AShift, int32_t AWheelDelta, float X, float Y, const TKVHitTestGeometry& AGeometry);
  void NotifyProp() override;

private:
  // The elements that take the mouse, topmost first, by address as the list
  // holds them (one freed during a walk is not touched again).
  std::vector<std::pair<IWYComponentItem*, IKVHitTestComponentElement*>> MouseElements();

  TProc<> FOnInvalidate, FOnChildValues;
};

class TKVAngularAnalogComponentElements : public TKVComponentElements {
  KV_CLASS(TKVAngularAnalogComponentElements, TKVComponentElements)
public:
  using TKVComponentElements::TKVComponentElements;
};
class TKVLinearAnalogComponentElements : public TKVComponentElements {
  KV_CLASS(TKVLinearAnalogComponentElements, TKVComponentElements)
public:
  using TKVComponentElements::TKVComponentElements;
};
class TKVGaugeComponentElements : public TKVComponentElements {
  KV_CLASS(TKVGaugeComponentElements, TKVComponentElements)
public:
  using TKVComponentElements::TKVComponentElements;
};
class TKVClockComponentElements : public TKVComponentElements {
  KV_CLASS(TKVClockComponentElements, TKVComponentElements)
public:
  using TKVComponentElements::TKVComponentElements;
};
class TKVMatrixComponentElements : public TKVComponentElements {
  KV_CLASS(TKVMatrixComponentElements, TKVComponentElements)
public:
  using TKVComponentElements::TKVComponentElements;
  // Every matrix element, first to last.
  void Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight);
};

// Size and position of an element, shared by the element bases.
class TKVElementPlacement {
public:
  explicit TKVElementPlacement(TJQBasicControl* AControl);
  TJQElement2DSize* Size() const { return FSize; }
  TJQElementOffsets* Position() const { return FPosition; }

private:
  TOwnedMember<TJQElement2DSize> FSize;
  TOwnedMember<TJQElementOffsets> FPosition;
};

class TKVDrawComponentElement : public TJQBasicColorControl,
                                public IKVDrawComponentElement,
                                public IKVHitTestComponentElement {
  KV_CLASS(TKVDrawComponentElement, TJQBasicColorControl, IKVComponentElement, IKVDrawComponentElement,
           IKVHitTestComponentElement)
public:
  explicit TKVDrawComponentElement(TComponent* AOwner = nullptr);

  TJQElement2DSize* Size() const { return FPlacement.Size(); }
  void SetSize(TJQElement2DSize* AValue) { Size()->Assign(AValue); }
  TJQElementOffsets* Position() const { return FPlacement.Position(); }
  void SetPosition(TJQElementOffsets* AValue) { Position()->Assign(AValue); }

  TClass GetCollectionClass() const override { return TKVComponentElements::ClassInfo(); }
  void Invalidate() override;
  void InvalidateSize() override { InvalidateRange(); }
  void Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight, float AHostWidth,
            float AHostHeight, float AXCoef, float AYCoef) override;

  // Whether the point lies in the rectangle it was last drawn in.
  bool HitTest(float X, float Y, const TKVHitTestGeometry& AGeometry) override;
  // The element's mouse in host coordinates (IKVHitTestComponentElement); the
  // control's own handlers (whole pixels) stay beside them, under their access.
  void MouseMove(TShiftState, float, float, const TKVHitTestGeometry&) override {}
  void MouseDown(TMouseButton, TShiftState, float, float, const TKVHitTestGeometry&) override {}
  void MouseUp(TMouseButton, TShiftState, float, float, const TKVHitTestGeometry&) override {}
  void MouseEnter(float, float) override {}
  void MouseLeave() override {}
  bool MouseWheel(TShiftState, int32_t, float, float, const TKVHitTestGeometry&) override { return false; }
  void Unselect() override {}

  // The list-item interface, for every path that reaches it.
  TPersistent* GetOwnerProperty() override { return TWYCustomControlItem::GetOwnerProperty(); }
  int32_t GetIndex() override { return TWYCustomControlItem::GetIndex(); }
  void SetList(TWYComponentItems* AList) override { TWYCustomControlItem::SetList(AList); }
  TWYComponentItems* GetList() override { return TWYCustomControlItem::GetList(); }
  void SetListOwner(TComponent* AComponent) override { TWYCustomControlItem::SetListOwner(AComponent); }
  TComponent* GetListOwner() override { return TWYCustomControlItem::GetListOwner(); }
  TComponent* GetComponentInstance() override { return this; }
  void SetIndex(int32_t AIndex) override { TWYCustomControlItem::SetIndex(AIndex); }

protected:
  using TJQBasicColorControl::MouseDown;
  using TJQBasicColorControl::MouseMove;
  using TJQBasicColorControl::MouseUp;
  // The rectangle (host coordinates) the element was last drawn in.
  TCXRectF FDrawnRect{};

private:
  TKVElementPlacement FPlacement{this};
};

class TKVBasicMatrixElement : public TJQBasicColorControl, public IKVMatrixComponentElement {
  KV_CLASS(TKVBasicMatrixElement, TJQBasicColorControl, IKVComponentElement, IKVMatrixComponentElement)
public:
  explicit TKVBasicMatrixElement(TComponent* AOwner = nullptr);

  TJQElement2DSize* Size() const { return FPlacement.Size(); }
  void SetSize(TJQElement2DSize* AValue) { Size()->Assign(AValue); }
  TJQElementOffsets* Position() const { return FPlacement.Position(); }
  void SetPosition(TJQElementOffsets* AValue) { Position()->Assign(AValue); }

  TClass GetCollectionClass() const override { return TKVMatrixComponentElements::ClassInfo(); }
  void InvalidateSize() override { InvalidateRange(); }
  void Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) override;

  TPersistent* GetOwnerProperty() override { return TWYCustomControlItem::GetOwnerProperty(); }
  int32_t GetIndex() override { return TWYCustomControlItem::GetIndex(); }
  void SetList(TWYComponentItems* AList) override { TWYCustomControlItem::SetList(AList); }
  TWYComponentItems* GetList() override { return TWYCustomControlItem::GetList(); }
  void SetListOwner(TComponent* AComponent) override { TWYCustomControlItem::SetListOwner(AComponent); }
  TComponent* GetListOwner() override { return TWYCustomControlItem::GetListOwner(); }
  TComponent* GetComponentInstance() override { return this; }
  void SetIndex(int32_t AIndex) override { TWYCustomControlItem::SetIndex(AIndex); }

private:
  TKVElementPlacement FPlacement{this};
};

void KVRegisterComponentElement(TClass AClass, const String& ACategory);
void KVRegisterAngularAnalogComponentElement(TClass AClass, const String& ACategory);
void KVRegisterLinearAnalogComponentElement(TClass AClass, const String& ACategory);
void KVRegisterGaugeComponentElement(TClass AClass, const String& ACategory);
void KVRegisterClockComponentElement(TClass AClass, const String& ACategory);
void KVRegisterMatrixComponentElement(TClass AClass, const String& ACategory);
// The classes registered for the list class AListClass under ACategory, in registration order.
std::vector<TClass> KVGetRegisteredComponentElements(TClass AListClass, const String& ACategory);

} // namespace Korvane
