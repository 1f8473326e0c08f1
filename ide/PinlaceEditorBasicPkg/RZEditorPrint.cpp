// Printing a diagram: the tile walk and the graph's page count and print job.
#include "RZEditorPrint.h"

#include <algorithm>
#include <cstdint>

#include "RZEditorComponent.h"
#include "System.SysUtils.h"
#include "Vcl.Graphics.h"
#include "Vcl.Printers.h"

namespace Korvane {

namespace {

// One axis of the walk: the start, length and printer offset of each tile
// along a drawing of ADrawing units on a page of APage units (APageDots
// printer dots at ADpi).
struct TSpan {
  int32_t From, Length, Offset;
};

std::vector<TSpan> Spans(int32_t ADrawing, int32_t APageDots, int32_t ADpi) {
  const int32_t page = std::max(1, int32_t(int64_t(APageDots) * 96 / std::max(1, ADpi)));
  const int32_t later = std::max(1, page - MULTI_PRINT_PAGE_OFFSET);
  const int32_t offset = int32_t(int64_t(MULTI_PRINT_PAGE_OFFSET) * ADpi / 96);
  std::vector<TSpan> out;
  const int64_t end = std::max(1, ADrawing);
  for (int64_t at = 0; at < end;) {
    const bool first = out.empty();
    const int32_t length = first ? page : later;
    out.push_back({int32_t(at), length, first ? 0 : offset});
    at += length;
  }
  return out;
}

} // namespace

std::vector<TRZEPrintTile> RZEPrintTiles(const TSize& ADrawing, const TSize& APage, int32_t ADpiX, int32_t ADpiY) {
  const std::vector<TSpan> rows = Spans(ADrawing.cy, APage.cy, ADpiY);
  const std::vector<TSpan> columns = Spans(ADrawing.cx, APage.cx, ADpiX);
  std::vector<TRZEPrintTile> out;
  out.reserve(rows.size() * columns.size());
  for (const TSpan& r : rows)
    for (const TSpan& c : columns)
      out.push_back({int32_t(out.size()) + 1,
                     {c.From, r.From, c.From + c.Length, r.From + r.Length},
                     {c.Offset, r.Offset, APage.cx, APage.cy}});
  return out;
}

int32_t RZEPrintPageCount(const TSize& ADrawing, const TSize& APage, int32_t ADpiX, int32_t ADpiY) {
  const int64_t rows = int64_t(Spans(ADrawing.cy, APage.cy, ADpiY).size());
  const int64_t count = rows * int64_t(Spans(ADrawing.cx, APage.cx, ADpiX).size());
  return int32_t(std::min<int64_t>(count, INT32_MAX));
}

void StretchBltBitmap(TCanvas* ACanvas, int32_t iX, int32_t iY, TBitmap* ABitmap, int32_t iHeight, int32_t iWidth) {
  ACanvas->StretchDraw({iX, iY, iX + iWidth, iY + iHeight}, ABitmap);
}

namespace {

// The printer's page and resolution (its settings' before a job, the job's during one).
std::vector<TRZEPrintTile> PrinterTiles(const TSize& ADrawing) {
  TPrinter* p = Printer();
  return RZEPrintTiles(ADrawing, {p->PageWidth(), p->PageHeight()}, p->Resolution(), p->Resolution());
}

// Whether the walk can lay the drawing out on the page: a page of no more
// than the offset's units leaves a later tile nothing of its own (a 1-unit
// strip stretched past the page, one page per unit) on an axis the drawing
// needs more than one page along.
bool PageHoldsTheWalk(const TSize& ADrawing, const TSize& APage, int32_t ADpiX, int32_t ADpiY) {
  auto axis = [](int32_t ADrawingUnits, int32_t APageDots, int32_t ADpi) {
    const int64_t page = int64_t(APageDots) * 96 / std::max(1, ADpi);
    return page > MULTI_PRINT_PAGE_OFFSET || ADrawingUnits <= page;
  };
  return axis(ADrawing.cx, APage.cx, ADpiX) && axis(ADrawing.cy, APage.cy, ADpiY);
}

void CheckPageHoldsTheWalk(const TSize& ADrawing) {
  TPrinter* p = Printer();
  if (!PageHoldsTheWalk(ADrawing, {p->PageWidth(), p->PageHeight()}, p->Resolution(), p->Resolution()))
    throw EPrinter("The page's printable area is too small to print the diagram across pages");
}

} // namespace

int32_t TRZEGraph::GetPrinterPagesCount() {
  TPrinter* p = Printer();
  return RZEPrintPageCount(GetDrawingSize(), {p->PageWidth(), p->PageHeight()}, p->Resolution(), p->Resolution());
}

void TRZEGraph::Print(bool SomePages, int32_t FromPage, int32_t ToPage) {
  const TSize drawing = GetDrawingSize();
  InitColors();
  TPrinter* printer = Printer();
  // A range chosen for other pages (the paper turned or changed in the print
  // dialog after it counted them) may hold none: no job is started, as a job
  // of no page prints one blank sheet, and the range is reported.
  if (SomePages) {
    const int32_t count = GetPrinterPagesCount();
    if (FromPage > ToPage || FromPage > count || ToPage < 1)
      throw EPrinter("There are no pages " + IntToStr(FromPage) + " to " + IntToStr(ToPage) +
                     " to print: the diagram prints on " + IntToStr(count) + (count == 1 ? " page" : " pages"));
  }
  CheckPageHoldsTheWalk(drawing);
  printer->SetTitle(GetModuleName());
  TBitmap* bmp = TBitmap::Create();
  bmp->SetPixelFormat(pf24bit);
  try {
    printer->BeginDoc();
    // The tiles of the page the job has: the printer may not give the
    // printable area its settings asked for.
    try {
      CheckPageHoldsTheWalk(drawing);
    } catch (...) {
      printer->Abort();
      throw;
    }
    const std::vector<TRZEPrintTile> tiles = PrinterTiles(drawing);
    BeginDraw(false, true);
    bool printed = false;
    for (const TRZEPrintTile& t : tiles) {
      if (SomePages && t.Number > ToPage) break;
      if (SomePages && t.Number < FromPage) continue;
      if (printed) printer->NewPage();
      printed = true;
      bmp->SetSize(t.Drawing.Width(), t.Drawing.Height());
      CXGraphics g(bmp->Canvas()->Graphics());
      g->ResetTransform();
      TCXSolidBrush background(FBackgroundColor);
      g->FillRectangle(background, 0.0f, 0.0f, float(t.Drawing.Width()), float(t.Drawing.Height()));
      g->TranslateTransform(float(-t.Drawing.Left), float(-t.Drawing.Top));
      // A pass that had to settle the drawing first draws nothing: once more.
      if (!Draw(g, t.Drawing, false, true, true, false, true)) Draw(g, t.Drawing, false, true, true, false, true);
      g->ResetTransform();
      g->Flush();
      StretchBltBitmap(printer->Canvas(), t.Printer.Left, t.Printer.Top, bmp, t.Printer.Height(), t.Printer.Width());
    }
    printer->EndDoc();
  } catch (...) {
    if (printer->Printing()) {
      try {
        printer->EndDoc();
      } catch (...) {
      }
    }
    bmp->Free();
    throw;
  }
  bmp->Free();
}

} // namespace Korvane
