// The printer writing a PDF: pages, a stretched bitmap, what pdfinfo reads;
// its settings reaching the job, and the jobs it refuses.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "System.SysUtils.h"
#include "VCLTestSupport.h"
#include "Vcl.Printers.h"

namespace Korvane {
namespace {

// Puts the process's printer back as the test found it.
struct TKeptPrinter {
  TPrinterSettings Kept = Printer()->Settings();
  ~TKeptPrinter() { Printer()->SetSettings(Kept); }
};

// A file of this process in the test's temporary folder, gone with it: test
// programs of two trees run at once print beside each other.
struct TTempPdf {
  explicit TTempPdf(const std::string& AName)
      : Path((std::filesystem::path(::testing::TempDir()) / ("printer-" + std::to_string(::getpid()) + "-" + AName))
                 .string()) {
    std::filesystem::remove(Path);
  }
  ~TTempPdf() { std::filesystem::remove(Path); }
  const std::string Path;
};

TEST(Printer, ItsSettingsReachTheJobAndItsPageIsKnownBeforeTheJob) {
  TKeptPrinter kept;
  struct Case {
    const char* Name;
    const char* Paper;
    double Width, Height;
    TPrinterOrientation Orientation;
    double Margin;
    double PdfWidth, PdfHeight; // points, as pdfinfo reads the page
  } cases[] = {
      {"the defaults", "A4", 595, 842, poPortrait, 10, 595.3, 841.9},
      {"Letter, landscape", "Letter", 612, 792, poLandscape, 10, 792, 612},
      {"A5 with wide margins", "A5", 420, 595, poPortrait, 72, 419.5, 595.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TTempPdf file("settings-" + std::string(c.Paper) + ".pdf");
    const std::string& pdf = file.Path;
    TPrinterSettings s;
    if (std::string(c.Name) != "the defaults") {
      s.PaperName = c.Paper;
      s.PaperWidth = c.Width;
      s.PaperHeight = c.Height;
      s.Orientation = c.Orientation;
      s.MarginLeft = s.MarginTop = s.MarginRight = s.MarginBottom = c.Margin;
    }
    s.OutputFileName = pdf;
    Printer()->SetSettings(s);
    // The printable area in dots at 300 dpi: what the page count is made of
    // before the job, and the page the job then draws on.
    const int32_t w = Printer()->PageWidth(), h = Printer()->PageHeight();
    const bool landscape = c.Orientation == poLandscape;
    EXPECT_NEAR(w, ((landscape ? c.Height : c.Width) - 2 * c.Margin) * 300 / 72, 3);
    EXPECT_NEAR(h, ((landscape ? c.Width : c.Height) - 2 * c.Margin) * 300 / 72, 3);
    Printer()->SetTitle(c.Name);
    Printer()->BeginDoc();
    EXPECT_EQ(Printer()->PageWidth(), w);
    EXPECT_EQ(Printer()->PageHeight(), h);
    Printer()->Canvas()->TextOut(10, 10, c.Name);
    Printer()->EndDoc();
    double pw = 0, ph = 0;
    ASSERT_EQ(std::sscanf(KVPdfInfo(pdf, "Page size").c_str(), "%lf x %lf", &pw, &ph), 2) << KVPdfInfo(pdf, "Page size");
    EXPECT_NEAR(pw, c.PdfWidth, 1);
    EXPECT_NEAR(ph, c.PdfHeight, 1);
    EXPECT_EQ(KVPdfInfo(pdf, "Title"), c.Name);
  }
}

TEST(Printer, RefusesAGonePrinterAndSettingsNoJobCanTakeAndKeepsItsOwn) {
  TKeptPrinter kept;
  const TTempPdf file("refused.pdf");
  const std::string& pdf = file.Path;
  TPrinterSettings gone;
  gone.PrinterName = "No Such Printer 7";
  Printer()->SetSettings(gone);
  EXPECT_THROW(Printer()->BeginDoc(), EPrinter) << "a printer that is not there is not swapped for another";
  EXPECT_FALSE(Printer()->Printing());
  EXPECT_THROW(Printer()->Canvas(), EPrinter);

  TPrinterSettings good;
  good.OutputFileName = pdf;
  Printer()->SetSettings(good);
  struct Bad {
    const char* Name;
    void (*Spoil)(TPrinterSettings&);
  } bad[] = {
      {"no copies", [](TPrinterSettings& S) { S.Copies = 0; }},
      {"no paper", [](TPrinterSettings& S) { S.PaperWidth = 0; }},
      {"margins over the paper", [](TPrinterSettings& S) { S.MarginLeft = S.MarginRight = 300; }},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.Name);
    TPrinterSettings s = good;
    b.Spoil(s);
    EXPECT_THROW(Printer()->SetSettings(s), EPrinter);
    EXPECT_TRUE(Printer()->Settings() == good);
  }
  Printer()->BeginDoc();
  EXPECT_THROW(Printer()->SetSettings(TPrinterSettings{}), EPrinter) << "not while printing";
  Printer()->EndDoc();
  EXPECT_EQ(KVPdfInfo(pdf, "Pages"), "1");
}

// Margins that fit the upright paper can leave none of it turned: turning it
// is refused as the same settings are, and the printer keeps its page. The
// turn was taken, the page came out -437 dots high, a diagram counted 976
// pages of it, and the job raised on its page and stayed printing for good.
TEST(Printer, TurningThePaperIsRefusedWhenItsMarginsLeaveNoRoomAndTheNextJobPrints) {
  TKeptPrinter kept;
  const TTempPdf file("turned.pdf");
  const std::string& pdf = file.Path;
  TPrinterSettings s;
  s.OutputFileName = pdf;
  s.MarginTop = s.MarginBottom = 350; // 142 of A4's 842 points left upright, none of its 595 turned
  Printer()->SetSettings(s);
  const int32_t w = Printer()->PageWidth(), h = Printer()->PageHeight();
  ASSERT_GT(h, 0);
  EXPECT_THROW(Printer()->SetOrientation(poLandscape), EPrinter);
  EXPECT_EQ(Printer()->Orientation(), poPortrait);
  EXPECT_EQ(Printer()->PageWidth(), w);
  EXPECT_EQ(Printer()->PageHeight(), h);
  EXPECT_FALSE(Printer()->Printing());
  Printer()->BeginDoc();
  Printer()->Canvas()->TextOut(10, 10, "upright");
  Printer()->EndDoc();
  EXPECT_EQ(KVPdfInfo(pdf, "Pages"), "1");
  double pw = 0, ph = 0;
  ASSERT_EQ(std::sscanf(KVPdfInfo(pdf, "Page size").c_str(), "%lf x %lf", &pw, &ph), 2);
  EXPECT_LT(pw, ph) << "printed turned";
  // Margins the turned paper holds: the turn is taken.
  s.MarginTop = s.MarginBottom = 100;
  Printer()->SetSettings(s);
  Printer()->SetOrientation(poLandscape);
  EXPECT_EQ(Printer()->Orientation(), poLandscape);
  EXPECT_GT(Printer()->PageWidth(), Printer()->PageHeight());
}

// A job dropped part way prints nothing: to a file, no file is left. Qt's PDF
// writer cannot abort and wrote the pages so far as a finished document.
TEST(Printer, AJobAbortedPartWayLeavesNoFileAndTheNextJobPrints) {
  TKeptPrinter kept;
  const TTempPdf file("aborted.pdf");
  const std::string& pdf = file.Path;
  Printer()->SetOutputFileName(pdf);
  Printer()->BeginDoc();
  Printer()->Canvas()->TextOut(10, 10, "one");
  Printer()->NewPage();
  Printer()->Canvas()->TextOut(10, 10, "two");
  Printer()->Abort();
  EXPECT_TRUE(Printer()->Aborted());
  EXPECT_FALSE(Printer()->Printing());
  EXPECT_FALSE(std::filesystem::exists(pdf)) << "pages: " << KVPdfInfo(pdf, "Pages");
  Printer()->BeginDoc();
  EXPECT_FALSE(Printer()->Aborted());
  Printer()->Canvas()->TextOut(10, 10, "one");
  Printer()->EndDoc();
  EXPECT_EQ(KVPdfInfo(pdf, "Pages"), "1");
}

// A file the disk cannot hold (here: the process's file size limit, as a
// full disk or a quota cuts it) is reported and not left behind cut short;
// Qt reports no failed write, and the job ended as printed.
TEST(Printer, AFileTheDiskCannotHoldIsReportedAndNotLeftCutShort) {
  TKeptPrinter kept;
  const TTempPdf file("full.pdf");
  const std::string& pdf = file.Path;
  Printer()->SetOutputFileName(pdf);
  auto print = [] {
    Printer()->BeginDoc();
    for (int page = 1; page <= 3; ++page) {
      if (page > 1) Printer()->NewPage();
      Printer()->Canvas()->Font()->SetHeight(-100);
      Printer()->Canvas()->TextOut(200, 200, "Page " + IntToStr(page));
    }
    Printer()->EndDoc();
  };
  String error = "none";
  {
    // Nothing but the job writes while the limit holds (a failed check
    // would write to a log that is over it): the outcome is looked at after.
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
    rlimit small = was;
    small.rlim_cur = 2000;
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
      print();
    } catch (const EPrinter& e) {
      error = e.Message();
    }
    setrlimit(RLIMIT_FSIZE, &was);
    std::signal(SIGXFSZ, previous);
  }
  EXPECT_NE(error.find("could not be written"), String::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(pdf)) << "a cut file was left";
  EXPECT_FALSE(Printer()->Printing());
  // With room, the same job prints whole.
  print();
  EXPECT_EQ(KVPdfInfo(pdf, "Pages"), "3");
}

TEST(Printer, ThreePagesOfTextAndAStretchedBitmapMakeAThreePagePdf) {
  // Kept where KV_VCL_OUTPUT names a folder, to be looked at; else the process's own.
  const char* output = std::getenv("KV_VCL_OUTPUT");
  const TTempPdf temp("three-pages.pdf");
  const std::string pdf = output ? (std::filesystem::path(output) / "printer-three-pages.pdf").string() : temp.Path;
  if (output) std::filesystem::remove(pdf);
  TBitmap* tile = TBitmap::Create(4, 4);
  tile->SetPixelFormat(pf24bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) tile->Canvas()->SetPixel(x, y, (x + y) % 2 ? clRed : clNavy);

  TKeptPrinter kept;
  TPrinter* printer = Printer();
  printer->SetOutputFileName(pdf);
  printer->SetTitle("Diagram");
  printer->BeginDoc();
  EXPECT_TRUE(printer->Printing());
  EXPECT_EQ(GetDeviceCaps(printer->Handle(), LOGPIXELSX), 300);
  EXPECT_EQ(GetDeviceCaps(printer->Handle(), HORZRES), printer->PageWidth());
  // A4 at 300 dpi less the margins.
  EXPECT_GT(printer->PageWidth(), 2200);
  EXPECT_LT(printer->PageWidth(), 2481);
  EXPECT_GT(printer->PageHeight(), printer->PageWidth());
  for (int page = 1; page <= 3; ++page) {
    if (page > 1) printer->NewPage();
    EXPECT_EQ(printer->PageNumber(), page);
    TCanvas* c = printer->Canvas();
    c->Font()->SetHeight(-100);
    c->TextOut(200, 200, "Page " + IntToStr(page));
    if (page == 1) c->StretchDraw({200, 400, 200 + printer->PageWidth() / 2, 400 + printer->PageWidth() / 2}, tile);
  }
  printer->EndDoc();
  EXPECT_FALSE(printer->Printing());
  EXPECT_THROW(printer->NewPage(), EPrinter);
  tile->Free();

  EXPECT_EQ(KVPdfInfo(pdf, "Pages"), "3");
  EXPECT_EQ(KVPdfInfo(pdf, "Title"), "Diagram");
  // Page 1 as a picture: the stretched bitmap's colours in its square.
  const std::string png = pdf.substr(0, pdf.size() - 4) + "-page1";
  KVShell("pdftoppm -png -r 50 -f 1 -l 1 -singlefile '" + pdf + "' '" + png + "'");
  QImage page(QString::fromStdString(png + ".png"));
  if (!output) std::filesystem::remove(png + ".png");
  ASSERT_FALSE(page.isNull());
  int red = 0, navy = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
      navy += c.red() < 40 && c.green() < 40 && c.blue() > 90 && c.blue() < 160;
    }
  EXPECT_GT(red, 1000);
  EXPECT_GT(navy, 1000);
}

} // namespace
} // namespace Korvane
