// The printer, over QPrinter (GUI thread).
//
// BeginDoc starts a job titled Title; the canvas then draws page 1 at the
// printer's resolution (Resolution dots per inch, PageWidth x PageHeight
// pixels of the printable area); NewPage ends the page and starts the next
// (white) one; EndDoc sends the last page and ends the job, Abort drops it
// (a job to a file leaves no file). A file the job could not write whole (a
// full disk) is removed and EndDoc raises EPrinter.
// Pages are drawn into a bitmap of the page's size and handed to Qt whole.
// GetDeviceCaps of the printer canvas's Handle answers the resolution and
// the page size.
//
// The printer keeps the choices of the print and printer set-up dialogs
// (TPrinterSettings) for every later job of the process: the printer, or a
// PDF file ("print to file"; SetOutputFileName), the paper, the orientation,
// the margins and the copies. PageWidth and PageHeight answer the printable
// area of those settings before a job as well as during one. A job on a
// printer that is no longer there raises EPrinter and prints nowhere else;
// a job that cannot start leaves the printer free for the next.
#pragma once

#include "Vcl.Graphics.h"
#include "Winapi.Windows.h"

class QPrinter;

namespace Korvane {

KV_EXCEPTION(EPrinter, Exception, "Printer error")

enum TPrinterOrientation : uint8_t { poPortrait, poLandscape };

// What the dialogs choose. Sizes in points (1/72 inch); the paper is given
// upright, the orientation turns it. The defaults: the system's default
// printer, A4, portrait, 10-point margins, one copy.
struct TPrinterSettings {
  // Empty: the system's default printer.
  String PrinterName;
  // Not empty: the job goes to this PDF file, not to a printer.
  String OutputFileName;
  // The paper's name as the system lists it ("A4", "Letter", ...).
  String PaperName = "A4";
  double PaperWidth = 595, PaperHeight = 842;
  TPrinterOrientation Orientation = poPortrait;
  double MarginLeft = 10, MarginTop = 10, MarginRight = 10, MarginBottom = 10;
  int32_t Copies = 1;
  bool operator==(const TPrinterSettings&) const = default;
};

class TPrinter : public TObject {
  KV_CLASS(TPrinter, TObject)
public:
  TPrinter();
  ~TPrinter() override;
  String Title() const { return FTitle; }
  void SetTitle(const String& AValue) { FTitle = AValue; }
  const TPrinterSettings& Settings() const { return FSettings; }
  // EPrinter while printing, or for settings no job can take (no paper, no
  // copy, margins that leave no printable area).
  void SetSettings(const TPrinterSettings& AValue);
  String OutputFileName() const { return FSettings.OutputFileName; }
  void SetOutputFileName(const String& AValue);
  TPrinterOrientation Orientation() const { return FSettings.Orientation; }
  // Refused as SetSettings refuses (the margins may leave no room turned).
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
  void DropJob();
  struct TJob;
  TJob* FJob = nullptr;
  String FTitle;
  TPrinterSettings FSettings;
  int32_t FResolution = 300;
  bool FPrinting = false, FAborted = false;
  int32_t FPageNumber = 0;
  TBitmap* FPage = nullptr;
};

// The process's printer.
TPrinter* Printer();

namespace VCLDetail {
// The settings put on a Qt printer (the job's, a dialog's) and read back from
// one; ApplyPrinterSettings answers false when the named printer is not there.
bool ApplyPrinterSettings(QPrinter& ADevice, const TPrinterSettings& ASettings);
TPrinterSettings PrinterSettingsOf(const QPrinter& ADevice);
} // namespace VCLDetail

enum : int32_t { HORZRES = 8, VERTRES = 10, LOGPIXELSX = 88, LOGPIXELSY = 90, PHYSICALWIDTH = 110,
                 PHYSICALHEIGHT = 111 };
// The printer canvas's figures; a screen canvas answers 96 dpi and 0 sizes.
int32_t GetDeviceCaps(HDC ADC, int32_t AIndex);

} // namespace Korvane
