#include "Vcl.Printers.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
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

namespace {

QPageSize PaperOf(const TPrinterSettings& S) {
  return QPageSize(QSizeF(S.PaperWidth, S.PaperHeight), QPageSize::Point, QString::fromStdString(S.PaperName),
                   QPageSize::FuzzyMatch);
}

QPageLayout LayoutOf(const TPrinterSettings& S) {
  return QPageLayout(PaperOf(S), S.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(S.MarginLeft, S.MarginTop, S.MarginRight, S.MarginBottom), QPageLayout::Point);
}

} // namespace

bool VCLDetail::ApplyPrinterSettings(QPrinter& ADevice, const TPrinterSettings& S) {
  if (!S.OutputFileName.empty()) {
    ADevice.setOutputFormat(QPrinter::PdfFormat);
    ADevice.setOutputFileName(QString::fromStdString(S.OutputFileName));
  } else if (!S.PrinterName.empty()) {
    ADevice.setPrinterName(QString::fromStdString(S.PrinterName));
    if (ADevice.printerName().toStdString() != S.PrinterName) return false;
  }
  // The paper first: a printer's own paper list decides what a size maps to,
  // and the margins are taken against the paper.
  ADevice.setPageSize(PaperOf(S));
  ADevice.setPageOrientation(S.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  ADevice.setPageMargins(QMarginsF(S.MarginLeft, S.MarginTop, S.MarginRight, S.MarginBottom), QPageLayout::Point);
  ADevice.setCopyCount(S.Copies);
  return true;
}

TPrinterSettings VCLDetail::PrinterSettingsOf(const QPrinter& ADevice) {
  TPrinterSettings s;
  if (ADevice.outputFormat() == QPrinter::PdfFormat) s.OutputFileName = ADevice.outputFileName().toStdString();
  else s.PrinterName = ADevice.printerName().toStdString();
  const QPageLayout l = ADevice.pageLayout();
  const QSizeF paper = l.pageSize().size(QPageSize::Point);
  s.PaperName = l.pageSize().key().toStdString();
  s.PaperWidth = paper.width();
  s.PaperHeight = paper.height();
  s.Orientation = l.orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
  const QMarginsF m = l.margins(QPageLayout::Point);
  s.MarginLeft = m.left();
  s.MarginTop = m.top();
  s.MarginRight = m.right();
  s.MarginBottom = m.bottom();
  s.Copies = ADevice.copyCount();
  return s;
}

void TPrinter::SetSettings(const TPrinterSettings& AValue) {
  if (FPrinting) throw EPrinter("Cannot change the printer's settings while printing");
  if (!(AValue.PaperWidth > 0 && AValue.PaperHeight > 0)) throw EPrinter("The paper has no size");
  if (AValue.Copies < 1) throw EPrinter("The number of copies must be at least 1");
  if (LayoutOf(AValue).paintRectPixels(FResolution).isEmpty())
    throw EPrinter("The margins leave no room to print on the paper");
  FSettings = AValue;
}

void TPrinter::SetOutputFileName(const String& AValue) {
  TPrinterSettings s = FSettings;
  s.OutputFileName = AValue;
  SetSettings(s);
}

void TPrinter::SetOrientation(TPrinterOrientation AValue) {
  if (FPrinting) throw EPrinter("Cannot change the orientation while printing");
  // Turned, margins that fit the upright paper may leave no room.
  TPrinterSettings s = FSettings;
  s.Orientation = AValue;
  SetSettings(s);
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
  if (!VCLDetail::ApplyPrinterSettings(d, FSettings)) {
    delete FJob;
    FJob = nullptr;
    throw EPrinter("The printer \"" + FSettings.PrinterName + "\" is not available");
  }
  // The device's own margins may leave no room where the settings did.
  if (d.pageLayout().paintRectPixels(FResolution).isEmpty()) {
    delete FJob;
    FJob = nullptr;
    throw EPrinter("The margins leave no room to print on the paper");
  }
  if (!FJob->Painter.begin(&d)) {
    delete FJob;
    FJob = nullptr;
    throw EPrinter("The printer could not start the job \"" + FTitle + "\"");
  }
  try {
    StartPage();
  } catch (...) {
    // No page to draw on: the job is dropped, and the printer is free again.
    DropJob();
    throw;
  }
  FPrinting = true;
  FAborted = false;
  FPageNumber = 1;
}

int32_t TPrinter::PageWidth() const {
  return (FJob ? FJob->Device.pageLayout() : LayoutOf(FSettings)).paintRectPixels(FResolution).width();
}

int32_t TPrinter::PageHeight() const {
  return (FJob ? FJob->Device.pageLayout() : LayoutOf(FSettings)).paintRectPixels(FResolution).height();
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

namespace {

// Whether a PDF file Qt ended is whole: Qt does not report a failed write (a
// full disk), and a file cut short lacks the trailer's end mark. A target
// that is not a plain file cannot be read back and is taken as written.
bool PdfWhole(const QString& AName) {
  if (!QFileInfo(AName).isFile()) return true;
  QFile f(AName);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const qint64 size = f.size();
  f.seek(std::max<qint64>(0, size - 32));
  return f.readAll().contains("%%EOF");
}

} // namespace

void TPrinter::EndDoc() {
  if (!FPrinting) throw EPrinter("Printer is not currently printing");
  FlushPage();
  FJob->Painter.end();
  const bool file = FJob->Device.outputFormat() == QPrinter::PdfFormat;
  const QString name = FJob->Device.outputFileName();
  FPrinting = false;
  FPageNumber = 0;
  delete FJob;
  FJob = nullptr;
  if (file && !PdfWhole(name)) {
    QFile::remove(name);
    throw EPrinter("The file \"" + name.toStdString() + "\" could not be written whole (is the disk full?)");
  }
}

void TPrinter::DropJob() {
  QPrinter& d = FJob->Device;
  // Qt's PDF writer cannot abort: it writes the pages so far as it ends, so
  // the file is removed, as a dropped job leaves nothing printed.
  const bool file = !d.abort() && d.outputFormat() == QPrinter::PdfFormat;
  FJob->Painter.end();
  if (file) QFile::remove(d.outputFileName());
  delete FJob;
  FJob = nullptr;
}

void TPrinter::Abort() {
  if (!FPrinting) return;
  DropJob();
  FPrinting = false;
  FAborted = true;
  FPageNumber = 0;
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
