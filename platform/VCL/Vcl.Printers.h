// The printer, over QPrinter (GUI thread).
//
// BeginDoc starts a job titled Title; the canvas then draws page 1 at the
// printer's resolution (Resolution dots per inch, PageWidth x PageHeight
// pixels of the printable area); NewPage ends the page and starts the next
// (white) one; EndDoc sends the last page and ends the job, Abort drops it.
// Pages are drawn into a bitmap of the page's size and handed to Qt whole.
// SetOutputFileName names a PDF file for the job (tests and "print to
// file"); empty: the system's default printer. GetDeviceCaps of the
// printer canvas's Handle answers the resolution and the page size.
#pragma once

#include "Vcl.Graphics.h"
#include "Winapi.Windows.h"

namespace Korvane {

KV_EXCEPTION(EPrinter, Exception, "Printer error")

enum TPrinterOrientation : uint8_t { poPortrait, poLandscape };

class TPrinter : public TObject {
  KV_CLASS(TPrinter, TObject)
public:
  TPrinter();
  ~TPrinter() override;
  String Title() const { return FTitle; }
  void SetTitle(const String& AValue) { FTitle = AValue; }
  String OutputFileName() const { return FOutputFileName; }
  void SetOutputFileName(const String& AValue) { FOutputFileName = AValue; }
  TPrinterOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TPrinterOrientation AValue);
  // Dots per inch on both axes (300 unless set before BeginDoc).
  int32_t Resolution() const { return FResolution; }
  void SetResolution(int32_t AValue);

  void BeginDoc();
  void NewPage();
  void EndDoc();
  void Abort();
  bool Printing() const { return FPrinting; }
  bool Aborted() const { return FAborted; }
  int32_t PageNumber() const { return FPageNumber; }
  int32_t PageWidth() const;
  int32_t PageHeight() const;
  // The canvas of the page being drawn (EPrinter outside a job).
  TCanvas* Canvas() const;
  HDC Handle() const;

private:
  void StartPage();
  void FlushPage();
  struct TJob;
  TJob* FJob = nullptr;
  String FTitle, FOutputFileName;
  TPrinterOrientation FOrientation = poPortrait;
  int32_t FResolution = 300;
  bool FPrinting = false, FAborted = false;
  int32_t FPageNumber = 0;
  TBitmap* FPage = nullptr;
};

// The process's printer.
TPrinter* Printer();

enum : int32_t { HORZRES = 8, VERTRES = 10, LOGPIXELSX = 88, LOGPIXELSY = 90, PHYSICALWIDTH = 110,
                 PHYSICALHEIGHT = 111 };
// The printer canvas's figures; a screen canvas answers 96 dpi and 0 sizes.
int32_t GetDeviceCaps(HDC ADC, int32_t AIndex);

} // namespace Korvane
