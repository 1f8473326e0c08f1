/*
 * Places, draws and registers instruments that serve as elements of a host or as layers of a
 * matrix. Sizes and places are stored as factors, and each drawing path turns them into pixels:
 * KRDrawElement around the host's centre under a shifted transform, KRRenderMatrixLayer from the
 * buffer's top left corner before IntRender. The remaining functions pass repaints on to an
 * element list, hand its components to a host and register the classes with the designer.
 */
#include "KRElementForms.h"

#include <algorithm>
#include <cmath>

#include "KVDrawLayers.h"
#include "Korvane.Design.Components.h"
#include "System.PackageInfo.h"
#include "Vcl.Controls.h"

namespace Korvane {

// Sizes count in diameters and offsets in radii from the host's centre. With a host width of 201,
// rx 100, Width 0.5 and X 0.2, w is 100 and x is 100 - 50 + 20 = 70. ADraw then draws from (0, 0).
void KRDrawElement(const CXGraphics& AGraphics, TJQElement2DSize* ASize, TJQElementOffsets* APosition, float rx,
                   float ry, float AHostWidth, float AHostHeight, bool AKeepSquare, const TProc<float, float>& ADraw) {
  float w = ASize->Width() * 2 * rx, h = ASize->Height() * 2 * ry;
  if (AKeepSquare) w = h = std::min(w, h);
  // A size or place that is not finite (as a stored file may give) has
  // nothing to draw: the surface refuses such a shift, and the element would
  // draw at the host's corner.
  const float x = (AHostWidth - 1) / 2 - w / 2 + APosition->X() * rx;
  const float y = (AHostHeight - 1) / 2 - h / 2 + APosition->Y() * ry;
  if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(x) || !std::isfinite(y)) return;
  const TCXGraphicsState state = AGraphics->Save();
  try {
    AGraphics->TranslateTransform(x, y);
    ADraw(w, h);
  } catch (...) {
    AGraphics->Restore(state);
    throw;
  }
  AGraphics->Restore(state);
}

void KRInvalidateElement(TJQBasicControl* AElement, TWYComponentItems* AList) {
  // The qualified call skips virtual dispatch, so an Invalidate override that calls this function
  // does not recurse.
  AElement->TWYCustomControlItem::Invalidate();
  if (auto* list = dynamic_cast<TKVComponentElements*>(AList)) list->InvalidateOwner();
}

void KRInvalidateElementSizes(TKVComponentElements* AElements) {
  if (!AElements) return;
  for (int32_t i = 0; i < AElements->Count(); ++i)
    if (Ref<IKVComponentElement> element = AElements->GetItem(i)) element->InvalidateSize();
}

void KRAdoptElements(TComponent* AHost, TKVComponentElements* AElements) {
  // Runs backwards, so an item that drops out during the transfer would not shift those still to
  // be visited.
  for (int32_t i = AElements->Count() - 1; i >= 0; --i) {
    Ref<IKVComponentElement> element = AElements->GetItem(i);
    TComponent* component = element ? element->GetComponentInstance() : nullptr;
    if (component && component->Owner() != AHost) {
      if (component->Owner()) component->Owner()->RemoveComponent(component);
      AHost->InsertComponent(component);
    }
  }
  // Emptied only after the host has become the owner of the components.
  AElements->Clear(false);
}

int32_t KRMatrixPixels(double AValue) {
  // Tested first because clamp lets NaN through; converting NaN or an out-of-range value to
  // int32_t is undefined. 3e9 gives 2147483647.
  if (std::isnan(AValue)) return 0;
  return int32_t(std::clamp(AValue, double(INT32_MIN), double(INT32_MAX)));
}

void KRRenderMatrixLayer(TJQBasicControl* AControl, TJQElement2DSize* ASize, TJQElementOffsets* APosition,
                         uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight, bool ASmallerSide) {
  if (!AControl->Visible()) return;
  auto rounded = [](float AValue) { return KRMatrixPixels(std::nearbyint(AValue)); };
  const float m = float(std::min(ABufferWidth, ABufferHeight));
  // ASmallerSide affects the size only. In a 64 x 32 buffer Width 0.5 gives 16 pixels with it and
  // 32 without, while X 0.25 is 16 either way.
  const float sw = ASmallerSide ? m : float(ABufferWidth), sh = ASmallerSide ? m : float(ABufferHeight);
  const int32_t w = rounded(ASize->Width() * sw), h = rounded(ASize->Height() * sh);
  const int32_t x = rounded(APosition->X() * float(ABufferWidth)), y = rounded(APosition->Y() * float(ABufferHeight));
  if (w > 0 && h > 0) AControl->IntRender(x, y, w, h, ABuffer, ABufferWidth, ABufferHeight);
}

void KRDrawElements(const CXGraphics& AGraphics, TKVComponentElements* AElements, bool AAntiAlias,
                    bool AContoursOnly, float AWidth, float AHeight, float AXCoef, float AYCoef) {
  for (int32_t i = 0; i < AElements->Count(); ++i) {
    // Set anew for each element, since the one before may have left another smoothing mode.
    if (AAntiAlias) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    Ref<IKVDrawComponentElement> element;
    if (Supports<IKVDrawComponentElement>(AElements->TWYComponentItems::GetItem(i), element))
      element->Draw(AGraphics, AContoursOnly, AWidth / 2, AHeight / 2, AWidth, AHeight, AXCoef, AYCoef);
  }
}

void KRRegisterControl(TClass AComponent, TClass ALayer, const String& ALayerCategory) {
  StartClassGroup(TControl::ClassInfo());
  // The previous group comes back on both paths, so a failed registration does not leave the
  // TControl group active.
  const TClass previous = ActivateClassGroup(TControl::ClassInfo());
  try {
    RegisterComponents({AComponent});
  } catch (...) {
    ActivateClassGroup(previous);
    throw;
  }
  ActivateClassGroup(previous);
  KVRegisterLayerComponent(ALayer, ALayerCategory);
}

void KRRegisterDisplay(TClass AComponent, TClass ALayer, TClass AElement, TClass AMatrixLayer, TClass AMatrixElement,
                       const String& ALayerCategory, const String& AElementCategory) {
  KRRegisterControl(AComponent, ALayer, ALayerCategory);
  KVRegisterComponentElement(AElement, AElementCategory);
  KVRegisterMatrixComponentElement(AMatrixLayer, AElementCategory);
  TClassManagement::RegisterClasses({AMatrixElement});
}

TKRElementPlacement::TKRElementPlacement(TJQBasicControl* AControl, float AWidth, float AHeight, float AX, float AY)
    : FSize{AControl, AControl}, FPosition{AControl, AControl} {
  // Unlike SetDefault, these setters notify, so AControl's InvalidateRange can run during this
  // constructor.
  FSize->SetWidth(AWidth);
  FSize->SetHeight(AHeight);
  // The place is the form's default: a place moved off it is stored, also onto the centre line.
  FPosition->SetDefault(AX, AY);
}

} // namespace Korvane
