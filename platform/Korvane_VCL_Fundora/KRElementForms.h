// The element and matrix forms of the displays (LEDs, indicators, gauges,
// labels, images), written once for every display that comes as a window
// control, a layer, an element drawn by a host and a matrix layer.
//
// KRDrawElement: an element is centred on its host's centre, moved by
// APosition (fractions of the host's half sizes) and sized by ASize
// (fractions of the host's sizes): it translates the surface (prepended) by
// ((host W - 1) / 2 - w / 2 + ox, (host H - 1) / 2 - h / 2 + oy), has ADraw
// draw at w x h, and gives the transform back. AKeepSquare draws at the
// square of the smaller side. A size or place that is not finite draws nothing.
//
// The host side: KRInvalidateElementSizes, KRAdoptElements, KRDrawElements.
// KR_ELEMENT_ITEM_FORWARDS: the list-item face of an element form for every
// path that reaches it; InvalidateSize runs InvalidateRange.
// KR_ELEMENT_FORM(ABase): the element form of a display derived from ABase:
// Position and Size (kept in its TKRElementPlacement FPlacement), the host's
// Draw (written by the form), Invalidate (the element and its host) and the
// list item's face. KR_MATRIX_FORM(ABase): the matrix form derived from an
// element form: Render (written by the form) and the list item's face.
// KR_PUBLISH_PLACEMENT(Cls), inside an element form's published block: its
// Position and Size.
// TKRElementPlacement: an element's Size and Position with their defaults.
#pragma once

#include "JQBasicControls.h"
#include "KVComponentElements.h"

namespace Korvane {

void KRDrawElement(const CXGraphics& AGraphics, TJQElement2DSize* ASize, TJQElementOffsets* APosition,
                   float AHalfWidth, float AHalfHeight, float AHostWidth, float AHostHeight, bool AKeepSquare,
                   const TProc<float, float>& ADraw);

// Pixels of a matrix layer's place or size, within the 32-bit range (a huge
// value gives the nearer end, not a number 0), so no value converts out of range.
int32_t KRMatrixPixels(double AValue);

// A matrix layer's picture: nothing while AControl is not Visible; else
// drawn (IntRender) at APosition with ASize, fractions of the buffer's
// sides (with ASmallerSide both sizes of the smaller side), each rounded
// half to even.
void KRRenderMatrixLayer(TJQBasicControl* AControl, TJQElement2DSize* ASize, TJQElementOffsets* APosition,
                         uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight, bool ASmallerSide = false);

// Invalidates an element and, when it is in an element list, its host.
void KRInvalidateElement(TJQBasicControl* AElement, TWYComponentItems* AList);

// A host's elements: each told its size changed (InvalidateSize).
void KRInvalidateElementSizes(TKVComponentElements* AElements);
// A host going: its elements' components become its own (so they go with
// it) and the list is emptied without deleting them.
void KRAdoptElements(TComponent* AHost, TKVComponentElements* AElements);
// Each element drawn (IKVDrawComponentElement) at the host's size
// AWidth x AHeight, the smoothing set before each when AAntiAlias.
void KRDrawElements(const CXGraphics& AGraphics, TKVComponentElements* AElements, bool AAntiAlias,
                    bool AContoursOnly, float AWidth, float AHeight, float AXCoef, float AYCoef);

// A control's registration: inside the control class group (the previous
// group back also on failure) the component; then the layer under
// ALayerCategory.
void KRRegisterControl(TClass AComponent, TClass ALayer, const String& ALayerCategory);
// A display's registration: the component and the layer as
// KRRegisterControl; the element and the matrix layer under
// AElementCategory, and the matrix element for streaming.
void KRRegisterDisplay(TClass AComponent, TClass ALayer, TClass AElement, TClass AMatrixLayer, TClass AMatrixElement,
                       const String& ALayerCategory = "Indicators", const String& AElementCategory = "Indicators");

#define KR_ELEMENT_ITEM_FORWARDS(AListClass)                                                                 \
  TPersistent* GetOwnerProperty() override { return TWYCustomControlItem::GetOwnerProperty(); }            \
  int32_t GetIndex() override { return TWYCustomControlItem::GetIndex(); }                                 \
  void SetList(TWYComponentItems* AList) override { TWYCustomControlItem::SetList(AList); }                \
  TWYComponentItems* GetList() override { return TWYCustomControlItem::GetList(); }                        \
  TComponent* GetListOwner() override { return TWYCustomControlItem::GetListOwner(); }                     \
  TComponent* GetComponentInstance() override { return this; }                                             \
  void SetIndex(int32_t AIndex) override { TWYCustomControlItem::SetIndex(AIndex); }                       \
  TClass GetCollectionClass() const override { return AListClass::ClassInfo(); }                           \
  void InvalidateSize() override { InvalidateRange(); }

#define KR_ELEMENT_FORM(ABase)                                                                               \
  TJQElementOffsets* Position() const { return FPlacement.Position(); }                                    \
  void SetPosition(TJQElementOffsets* AValue) { Position()->Assign(AValue); }                              \
  TJQElement2DSize* Size() const { return FPlacement.Size(); }                                             \
  void SetSize(TJQElement2DSize* AValue) { Size()->Assign(AValue); }                                       \
  void Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight,          \
            float AHostWidth, float AHostHeight, float AXCoef, float AYCoef) override;                     \
  void Invalidate() override { KRInvalidateElement(this, GetList()); }                                     \
  void SetListOwner(TComponent* AOwner) override { ABase::SetListOwner(AOwner); }                          \
  KR_ELEMENT_ITEM_FORWARDS(TKVComponentElements)

#define KR_MATRIX_FORM(ABase)                                                                                \
  void Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) override;                  \
  void SetListOwner(TComponent* AOwner) override { ABase::SetListOwner(AOwner); }                          \
  KR_ELEMENT_ITEM_FORWARDS(TKVMatrixComponentElements)

#define KR_PUBLISH_PLACEMENT(Cls)                                                                            \
  .Property("Position", &Cls::Position, &Cls::SetPosition).Property("Size", &Cls::Size, &Cls::SetSize)

// Size (AWidth x AHeight of the host) and position (AX, AY of its half sizes).
class TKRElementPlacement {
public:
  TKRElementPlacement(TJQBasicControl* AControl, float AWidth, float AHeight, float AX, float AY);
  TJQElement2DSize* Size() const { return FSize; }
  TJQElementOffsets* Position() const { return FPosition; }

private:
  TOwnedMember<TJQElement2DSize> FSize;
  TOwnedMember<TJQElementOffsets> FPosition;
};

} // namespace Korvane
