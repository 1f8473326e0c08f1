/*
 * Sizes, centres and draws an element on its host, and passes an element's invalidation to the
 * owner of its list.
 */
#include "KRElementForms.h"

#include <algorithm>

namespace Korvane {

void KRDrawElement(const CXGraphics& AGraphics, TJQElement2DSize* ASize, TJQElementOffsets* APosition, float rx,
                   float ry, float AHostWidth, float AHostHeight, bool AKeepSquare, const TProc<float, float>& ADraw) {
  // Sizes are fractions of the host: with rx 100 a width of 0.1 gives 20 pixels.
  float w = ASize->Width() * 2 * rx, h = ASize->Height() * 2 * ry;
  if (AKeepSquare) w = h = std::min(w, h);
  const TCXGraphicsState state = AGraphics->Save();
  try {
    // Offset 0 centres the element; with ry 100 a Y of 0.5 moves it 50 down.
    AGraphics->TranslateTransform((AHostWidth - 1) / 2 - w / 2 + APosition->X() * rx,
                                  (AHostHeight - 1) / 2 - h / 2 + APosition->Y() * ry);
    ADraw(w, h);
  } catch (...) {
    AGraphics->Restore(state);
    throw;
  }
  AGraphics->Restore(state);
}

void KRInvalidateElement(TJQBasicControl* AElement, TWYComponentItems* AList) {
  AElement->TWYCustomControlItem::Invalidate();
  // A list of another kind, or none, is passed over.
  if (auto* list = dynamic_cast<TKVComponentElements*>(AList)) list->InvalidateOwner();
}

TKRElementPlacement::TKRElementPlacement(TJQBasicControl* AControl, float AWidth, float AHeight, float AX, float AY)
    : FSize{AControl, AControl}, FPosition{AControl, AControl} {
  FSize->SetWidth(AWidth);
  FSize->SetHeight(AHeight);
  FPosition->SetX(AX);
  FPosition->SetY(AY);
}

} // namespace Korvane
