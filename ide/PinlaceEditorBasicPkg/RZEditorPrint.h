// Printing a diagram across pages: the tiles of the drawing and where each
// lands on a printer page, and the bitmap copy onto the printer canvas.
//
// Rules kept here:
// - A page holds W x H units of the drawing, W = page width x 96 / the
//   printer's horizontal resolution, H likewise (whole-number division).
// - Tiles run row by row from the top, left to right within a row, numbered
//   from 1. The first row's tiles are H high at printer y 0, later rows
//   H - 40 high at printer y 40 units (converted to printer dots); columns
//   the same with W along x. Each tile begins where the previous one ended,
//   a row starts while its top is inside the drawing, a tile while its left
//   is (a drawing of no width or height still gives one tile). So a later
//   page leaves 40 units free at its leading edge for the previous sheet
//   to lie over.
// - A tile is stretched onto its page from its printer offset to the page's
//   far edges: a later tile fills the page less the offset, at the same
//   scale as the first, so nothing is cut at the far edge.
// - The page count is the number of tiles of that same walk, counted per
//   axis (RZEPrintPageCount): asking it of a vast drawing makes no tiles.
// - A page of no more than 40 units on an axis the drawing needs more than
//   one page along leaves later tiles nothing: TRZEGraph::Print starts no
//   job (or drops the one started) and raises EPrinter.
// - A page range (TRZEGraph::Print) that holds none of the page count's
//   pages, as one chosen before the paper was turned, starts no job (a job
//   of no page would print one blank sheet) and raises EPrinter.
#pragma once

#include <vector>

#include "System.Types.h"

namespace Korvane {

class TCanvas;
class TBitmap;

// The units a later page leaves for its neighbour (MULTI_PRINT_PAGE_OFFSET).
inline constexpr int32_t MULTI_PRINT_PAGE_OFFSET = 40;

struct TRZEPrintTile {
  int32_t Number = 0;
  TRect Drawing;  // drawing units
  TRect Printer;  // printer dots on its page
};

// The tiles of a drawing of ADrawing units on pages of APage printer dots
// at ADpiX x ADpiY dots per inch.
std::vector<TRZEPrintTile> RZEPrintTiles(const TSize& ADrawing, const TSize& APage, int32_t ADpiX, int32_t ADpiY);
// The number of those tiles (at most the largest int32_t).
int32_t RZEPrintPageCount(const TSize& ADrawing, const TSize& APage, int32_t ADpiX, int32_t ADpiY);

// Copies ABitmap onto ACanvas stretched to iWidth x iHeight at (iX, iY).
void StretchBltBitmap(TCanvas* ACanvas, int32_t iX, int32_t iY, TBitmap* ABitmap, int32_t iHeight, int32_t iWidth);

} // namespace Korvane
