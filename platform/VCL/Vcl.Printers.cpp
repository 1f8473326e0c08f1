#include "Vcl.Printers.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>

#include "System.SysUtils.h"
#include "Vcl.Controls.h"

#include "System.Published.h"

namespace Korvane {

// The exceptions of Vcl.Printers.h.
KV_EXCEPTION_IMPL(EPrinter)

KV_CLASS_IMPL(TPrinter)

struct TPrinter::TJob {
  QPrinter Device{QPrinter::HighResolution};
  QPainter Painter;
};

TPrinter::TPrinter() = default;

TPrinter::~TPrinter() {
  if (FPrinting) Abort();
  delete FJob;
  if (FPage) FPage->Free();
}

TPrinter* Printer() {
  static TPrinter* printer = TPrinter::Create();
  return printer;
}

void TPrinter::SetOrientation(TPrinterOrientation AValue) {
  if (FPrinting) throw EPrinter("Cannot change the orientation while printing");
  FOrientation = AValue;
}

void TPrinter::SetResolution(int32_t AValue) {
  if (FPrinting) throw EPrinter("Cannot change the resolution while printing");
  if (AValue < 72 || AValue > 1200) throw EPrinter("Printer resolution " + IntToStr(AValue) + " is out of range");
  FResolution = AValue;
}

void TPrinter::BeginDoc() {
  VCLDetail::CheckGUIThread("Printer.BeginDoc");
  if (FPrinting) throw EPrinter("Printing in progress");
  delete FJob;
  FJob = new TJob;
  QPrinter& d = FJob->Device;
  d.setResolution(FResolution);
  d.setDocName(QString::fromStdString(FTitle));
  d.setPageOrientation(FOrientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  if (!FOutputFileName.empty()) {
    d.setOutputFormat(QPrinter::PdfFormat);
    d.setOutputFileName(QString::fromStdString(FOutputFileName));
  }
  if (!FJob->Painter.begin(&d)) {
    delete FJob;
    FJob = nullptr;
    throw EPrinter("The printer could not start the job \"" + FTitle + "\"");
  }
  FPrinting = true;
  FAborted = false;
  FPageNumber = 1;
  StartPage();
}

int32_t TPrinter::PageWidth() const {
  if (FJob) return FJob->Device.pageLayout().paintRectPixels(FResolution).width();
  QPageLayout l(QPageSize(QPageSize::A4), FOrientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                QMarginsF());
  return l.paintRectPixels(FResolution).width();
}

int32_t TPrinter::PageHeight() const {
  if (FJob) return FJob->Device.pageLayout().paintRectPixels(FResolution).height();
  QPageLayout l(QPageSize(QPageSize::A4), FOrientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                QMarginsF());
  return l.paintRectPixels(FResolution).height();
}

void TPrinter::StartPage() {
  if (!FPage) FPage = TBitmap::Create();
  FPage->SetPixelFormat(pf24bit);
  FPage->SetSize(0, 0);
  FPage->SetSize(PageWidth(), PageHeight());
  FPage->Canvas()->Brush()->SetColor(clWhite);
  FPage->Canvas()->Brush()->SetStyle(bsSolid);
  FPage->Canvas()->FillRect({0, 0, FPage->Width(), FPage->Height()});
}

void TPrinter::FlushPage() {
  const QImage page(FPage->ScanLine(0), FPage->Width(), FPage->Height(), FPage->RowBytes(), QImage::Format_BGR888);
  FJob->Painter.drawImage(QRect(0, 0, FPage->Width(), FPage->Height()), page);
}

void TPrinter::NewPage() {
  if (!FPrinting) throw EPrinter("Printer is not currently printing");
  FlushPage();
  FJob->Device.newPage();
  ++FPageNumber;
  StartPage();
}

void TPrinter::EndDoc() {
  if (!FPrinting) throw EPrinter("Printer is not currently printing");
  FlushPage();
  FJob->Painter.end();
  FPrinting = false;
  FPageNumber = 0;
  delete FJob;
  FJob = nullptr;
}

void TPrinter::Abort() {
  if (!FPrinting) return;
  FJob->Device.abort();
  FJob->Painter.end();
  FPrinting = false;
  FAborted = true;
  FPageNumber = 0;
  delete FJob;
  FJob = nullptr;
}

TCanvas* TPrinter::Canvas() const {
  if (!FPrinting) throw EPrinter("Printer is not currently printing");
  return FPage->Canvas();
}

HDC TPrinter::Handle() const { return Canvas()->Handle(); }

int32_t GetDeviceCaps(HDC ADC, int32_t AIndex) {
  TPrinter* p = Printer();
  const bool printer = p->Printing() && ADC != 0 && ADC == p->Handle();
  switch (AIndex) {
  case LOGPIXELSX:
  case LOGPIXELSY: return printer ? p->Resolution() : 96;
  case HORZRES:
  case PHYSICALWIDTH: return printer ? p->PageWidth() : 0;
  case VERTRES:
  case PHYSICALHEIGHT: return printer ? p->PageHeight() : 0;
  default: return 0;
  }
}

} // namespace Korvane
