// Printing a diagram across pages into a PDF: the tile walk against the page
// count, the pages pdfinfo counts, a page range, the job's title, and the
// pages rendered back by pdftoppm (offset strip, scale, the far edge, the
// whole tile on its page).
#include <filesystem>

#include <QImage>

#include "DiagramDrawSupport.h"
#include "RZEditorPrint.h"
#include "CommandTestSupport.h"
#include "Vcl.Printers.h"

namespace Korvane {
namespace diagramtest {
namespace {

namespace fs = std::filesystem;

class TPrintBox : public TComponent {
  KV_CLASS_INLINE(TPrintBox, TComponent)
public:
  using TComponent::TComponent;
};

// The walk alone, on an A4-like page of 2400 x 3400 dots at 300 dpi: pages of
// 768 x 1088 units, later ones 728 x 1048; the offset is 125 dots.
TEST(PrintTiles, TheWalkCountsWhatItPrintsAndPlacesLaterTilesAfterTheOffset) {
  struct TCase {
    TSize Drawing;
    size_t Columns, Rows;
  };
  const TCase cases[] = {
      {{0, 0}, 1, 1},       {{320, 320}, 1, 1},   {{768, 1088}, 1, 1}, // exactly one page: one
      {{769, 1088}, 2, 1},  {{1496, 100}, 2, 1},  {{1497, 100}, 3, 1},
      {{768, 1089}, 1, 2},  {{2000, 2200}, 3, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Drawing.cx << " x " << c.Drawing.cy);
    const std::vector<TRZEPrintTile> tiles = RZEPrintTiles(c.Drawing, {2400, 3400}, 300, 300);
    ASSERT_EQ(tiles.size(), c.Columns * c.Rows);
    EXPECT_EQ(RZEPrintPageCount(c.Drawing, {2400, 3400}, 300, 300), int32_t(tiles.size()));
    for (size_t i = 0; i < tiles.size(); ++i) {
      const TRZEPrintTile& t = tiles[i];
      const size_t col = i % c.Columns, row = i / c.Columns;
      EXPECT_EQ(t.Number, int32_t(i) + 1);
      EXPECT_EQ(t.Drawing.Left, col == 0 ? 0 : 768 + int32_t(col - 1) * 728);
      EXPECT_EQ(t.Drawing.Width(), col == 0 ? 768 : 728);
      EXPECT_EQ(t.Drawing.Top, row == 0 ? 0 : 1088 + int32_t(row - 1) * 1048);
      EXPECT_EQ(t.Drawing.Height(), row == 0 ? 1088 : 1048);
      // Later tiles start 40 units (125 dots) in and reach the page's far edges.
      EXPECT_EQ(t.Printer, (TRect{col == 0 ? 0 : 125, row == 0 ? 0 : 125, 2400, 3400}));
    }
  }
  // The count of a vast drawing comes without its tiles: 2,748 columns of 1,909 rows, and on pages of one unit
  // more tiles than an int32_t holds.
  EXPECT_EQ(RZEPrintPageCount({2'000'000, 2'000'000}, {2400, 3400}, 300, 300), 2748 * 1909);
  EXPECT_EQ(RZEPrintPageCount({2'000'000, 2'000'000}, {1, 1}, 300, 300), INT32_MAX);
}

struct DiagramPrint : DiagramLayout {
  void SetUp() override {
    DiagramLayout::SetUp();
    Measure.Widths[TPrintBox::ClassInfo()->ClassName()] = 100;
    Measure.Height = 25;
    Pdf = (fs::temp_directory_path() / ("diagram-print-" + std::to_string(::getpid()) + ".pdf")).string();
    Printer()->SetOutputFileName(Pdf);
    // Page units at the printer's resolution, as the walk takes them.
    PageW = Printer()->PageWidth() * 96 / Printer()->Resolution();
    PageH = Printer()->PageHeight() * 96 / Printer()->Resolution();
  }
  void TearDown() override {
    Printer()->SetOutputFileName("");
    std::error_code ec;
    if (std::getenv("KV_KEEP_PRINTS")) return DiagramLayout::TearDown();
    fs::remove(Pdf, ec);
    for (int i = 1; i <= 4; ++i) fs::remove(Pdf + "-" + std::to_string(i) + ".png", ec);
    DiagramLayout::TearDown();
  }
  // Boxes at the positions, then the drawing laid out.
  std::vector<TRZEComponent*> Boxes(const std::vector<TPoint>& AAt) {
    std::vector<TRZEComponent*> out;
    for (const TPoint& p : AAt) {
      out.push_back(Laid(Add<TPrintBox>("Box")));
      out.back()->SetCalcPosition(p);
    }
    Graph->DoCalculateDrawingRect();
    return out;
  }
  // Page APage rendered at 96 dpi: one pixel per drawing unit.
  QImage Page(int APage) {
    const std::string stem = Pdf + "-" + std::to_string(APage);
    KVShell("pdftoppm -png -r 96 -f " + std::to_string(APage) + " -l " + std::to_string(APage) + " -singlefile '" +
          Pdf + "' '" + stem + "'");
    return QImage(QString::fromStdString(stem + ".png"));
  }
  std::string Pdf;
  int32_t PageW = 0, PageH = 0;
};

TEST_F(DiagramPrint, PdfPagesEqualThePageCountForDiagramsOneTwoAndThreePagesWide) {
  for (int32_t wide = 1; wide <= 3; ++wide) {
    SCOPED_TRACE(wide);
    // A drawing 50 units short of the last page's far edge: boxes at 0 and
    // at the span that gives it (the drawing adds 608 to the span).
    const int32_t width = PageW + (wide - 1) * (PageW - MULTI_PRINT_PAGE_OFFSET) - 50;
    std::vector<TRZEComponent*> boxes = Boxes({{0, 0}, {width - 608, 0}});
    ASSERT_NEAR(Graph->GetDrawingSize().cx, width, 16);
    EXPECT_EQ(Graph->GetPrinterPagesCount(), wide);
    Graph->Print(false, 0, 0);
    EXPECT_EQ(KVPdfInfo(Pdf, "Pages"), std::to_string(wide));
    EXPECT_EQ(KVPdfInfo(Pdf, "Title"), "UnitA");
    for (TRZEComponent* b : boxes) Designer->Delete(b->GetComponent());
  }
}

// Where the drawing's background starts on a page (the printable area's
// corner, or the offset after it).
TPoint PictureCorner(const QImage& AImage) {
  TPoint c{AImage.width(), AImage.height()};
  for (int y = 0; y < AImage.height(); ++y)
    for (int x = 0; x < AImage.width(); ++x)
      if (const QColor p = AImage.pixelColor(x, y); p.blue() > p.red() + 30)
        c = {std::min(c.X, int32_t(x)), std::min(c.Y, int32_t(y))};
  return c;
}

TEST_F(DiagramPrint, ARangeOfTwoToTwoOnATwoByTwoDiagramPrintsTheSecondTileOfTheFirstRow) {
  Graph->SetBackgroundColor(0xFFC0D0FF);
  const int32_t width = 2 * PageW - 200, height = 2 * PageH - 200;
  std::vector<TRZEComponent*> boxes = Boxes({{0, 0}, {width - 608, height - 576}});
  ASSERT_EQ(Graph->GetPrinterPagesCount(), 4);
  Graph->Print(false, 0, 0);
  ASSERT_EQ(KVPdfInfo(Pdf, "Pages"), "4");
  const TPoint first = PictureCorner(Page(1));
  const QImage second = Page(2);
  Graph->Print(true, 2, 2);
  EXPECT_EQ(KVPdfInfo(Pdf, "Pages"), "1");
  const QImage page = Page(1);
  ASSERT_FALSE(page.isNull());
  EXPECT_TRUE(page == second) << "the range printed another tile than the second";
  // A later column, the first row: the offset is left free in x only.
  const TPoint corner = PictureCorner(page);
  EXPECT_NEAR(corner.X - first.X, MULTI_PRINT_PAGE_OFFSET, 1);
  EXPECT_NEAR(corner.Y, first.Y, 1);
}

// The print dialog counts the pages for the paper it starts with; turned in
// the dialog, the paper may hold the drawing on fewer, and the range chosen
// then holds none of them. Nothing is printed and the range is reported:
// the job of no page printed a blank sheet, reported as printed.
TEST_F(DiagramPrint, ARangePastThePagesOfTheTurnedPaperPrintsNothingAndSaysSo) {
  const TPrinterSettings portrait = Printer()->Settings();
  struct TRestore {
    const TPrinterSettings& Settings;
    ~TRestore() { Printer()->SetSettings(Settings); }
  } restore{portrait};
  const int32_t width = PageW + 100;
  Boxes({{0, 0}, {width - 608, 0}});
  ASSERT_EQ(Graph->GetPrinterPagesCount(), 2);
  TPrinterSettings landscape = portrait;
  landscape.Orientation = poLandscape;
  Printer()->SetSettings(landscape);
  ASSERT_EQ(Graph->GetPrinterPagesCount(), 1);
  std::error_code ec;
  fs::remove(Pdf, ec);
  EXPECT_THROW(Graph->Print(true, 2, 2), EPrinter);
  EXPECT_FALSE(fs::exists(Pdf)) << "a sheet was printed";
  EXPECT_FALSE(Printer()->Printing());
  // The pages it holds still print.
  Graph->Print(true, 1, 2);
  EXPECT_EQ(KVPdfInfo(Pdf, "Pages"), "1");
}

TEST_F(DiagramPrint, NeighbouringPagesLeaveTheOffsetFreeKeepTheScaleAndShowTheFarEdge) {
  Graph->SetBackgroundColor(0xFFC0D0FF);
  // Two pages wide, the drawing ending 100 units before the second page's far edge.
  const int32_t width = 2 * PageW - 100;
  std::vector<TRZEComponent*> boxes = Boxes({{0, 0}, {width - 608, 0}});
  ASSERT_EQ(Graph->GetPrinterPagesCount(), 2);
  const int32_t drawing = Graph->GetDrawingSize().cx;
  Graph->Print(false, 0, 0);
  ASSERT_EQ(KVPdfInfo(Pdf, "Pages"), "2");
  struct TSeen {
    int32_t Left = INT32_MAX, Right = -1, DarkRight = -1;
  };
  auto scan = [](const QImage& AImage) {
    TSeen s;
    for (int y = 0; y < AImage.height(); ++y)
      for (int x = 0; x < AImage.width(); ++x) {
        const QColor c = AImage.pixelColor(x, y);
        if (c.blue() > c.red() + 30) s.Left = std::min(s.Left, x), s.Right = std::max(s.Right, x);
        if (c.lightness() < 60) s.DarkRight = std::max(s.DarkRight, x);
      }
    return s;
  };
  const TSeen one = scan(Page(1)), two = scan(Page(2));
  // The first page holds its whole tile: the page the count was made of is
  // the page printed on, so no strip at its far edge is cut off.
  EXPECT_NEAR(one.Right - one.Left + 1, PageW, 2);
  // The second page's picture starts 40 units further in and reaches the same far edge.
  EXPECT_NEAR(two.Left - one.Left, MULTI_PRINT_PAGE_OFFSET, 1);
  EXPECT_NEAR(two.Right, one.Right, 1);
  // The same scale, nothing cut: the drawing's right frame line lies where the
  // drawing puts it on the second tile (which starts at PageW).
  EXPECT_NEAR(two.DarkRight, two.Left + (drawing + 1 - PageW), 2);
  EXPECT_GT(two.Right, two.DarkRight);
}

// Margins that leave a strip no taller than the 40 units a later page keeps
// free: a later row has nothing of its own to print. Nothing is printed and
// the page is reported; the walk made 1-unit rows stretched past the page,
// 1,902 nearly blank pages for a diagram of 1008 x 976 units.
TEST_F(DiagramPrint, APageNoTallerThanTheOffsetPrintsNothingAndSaysSo) {
  const TPrinterSettings kept = Printer()->Settings();
  struct TRestore {
    const TPrinterSettings& Settings;
    ~TRestore() { Printer()->SetSettings(Settings); }
  } restore{kept};
  Boxes({{0, 0}, {400, 400}});
  struct TCase {
    double Top, Bottom; // points of A4's 842
    bool Prints;
  } cases[] = {{400, 422, false}, {400, 412, false}, {405, 405, true}}; // 26, 39 and 42 units high
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "margins " << c.Top << ", " << c.Bottom);
    TPrinterSettings s = kept;
    s.MarginTop = c.Top;
    s.MarginBottom = c.Bottom;
    Printer()->SetSettings(s);
    std::error_code ec;
    fs::remove(Pdf, ec);
    if (c.Prints) {
      Graph->Print(true, 1, 2);
      EXPECT_EQ(KVPdfInfo(Pdf, "Pages"), "2");
      continue;
    }
    EXPECT_THROW(Graph->Print(false, 0, 0), EPrinter);
    EXPECT_THROW(Graph->Print(true, 1, 1), EPrinter);
    EXPECT_FALSE(fs::exists(Pdf)) << "printed";
    EXPECT_FALSE(Printer()->Printing());
  }
}

} // namespace
} // namespace diagramtest
} // namespace Korvane
