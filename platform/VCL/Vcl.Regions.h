// The GDI object tables behind Winapi.Windows' region and device-context
// calls (layer use only): regions are QRegions (whole pixels), looked up by
// handle under one lock, so window regions (QWidget::setMask) and canvas
// clipping read the same shapes.
#pragma once

#include <QRegion>

#include <vector>

#include "Winapi.Windows.h"

namespace Korvane {
class TCanvas;
}

namespace Korvane::VCLDetail {

// A copy of the region AHandle names (false: it names none).
bool LookupRegion(HRGN AHandle, QRegion& ARegion);
// A new handle for a copy of ARegion.
HRGN AddRegion(const QRegion& ARegion);
// The region type of a shape.
int32_t RegionType(const QRegion& ARegion);
QRegion RegionOfRects(const std::vector<TRect>& ARects);
std::vector<TRect> RectsOfRegion(const QRegion& ARegion);

// Device contexts: a new number naming ACanvas, and its release.
HDC RegisterDC(TCanvas* ACanvas);
void UnregisterDC(HDC ADC);

} // namespace Korvane::VCLDetail
