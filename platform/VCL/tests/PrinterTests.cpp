// The printer writing a PDF: pages, a stretched bitmap, what pdfinfo reads.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "System.SysUtils.h"
#include "VCLTestSupport.h"
#include "Vcl.Printers.h"

namespace Korvane {
namespace {

TEST(Printer, ThreePagesOfTextAndAStretchedBitmapMakeAThreePagePdf) {
  const auto dir = std::filesystem::path(std::getenv("KV_VCL_OUTPUT") ? std::getenv("KV_VCL_OUTPUT") : ".");
  const std::string pdf = (dir / "printer-three-pages.pdf").string();
  std::filesystem::remove(pdf);
  TBitmap* tile = TBitmap::Create(4, 4);
  tile->SetPixelFormat(pf24bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) tile->Canvas()->SetPixel(x, y, (x + y) % 2 ? clRed : clNavy);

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

  const std::string info = KVShell("pdfinfo '" + pdf + "' 2>&1");
  auto field = [&info](const std::string& AName) {
    const size_t at = info.find(AName + ":");
    if (at == std::string::npos) return std::string();
    const size_t from = info.find_first_not_of(' ', at + AName.size() + 1);
    return info.substr(from, info.find('\n', from) - from);
  };
  EXPECT_EQ(field("Pages"), "3") << info;
  EXPECT_EQ(field("Title"), "Diagram") << info;
  // Page 1 as a picture: the stretched bitmap's colours in its square.
  const std::string png = (dir / "printer-page1").string();
  KVShell("pdftoppm -png -r 50 -f 1 -l 1 -singlefile '" + pdf + "' '" + png + "'");
  QImage page(QString::fromStdString(png + ".png"));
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
