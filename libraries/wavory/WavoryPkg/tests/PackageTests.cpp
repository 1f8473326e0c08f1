// The package as the toolbox sees it: each unit's RegisterPkg files its
// classes under their category, every class starts at its declared defaults,
// and each carries its three icons (checked with ImageMagick's identify).
#include "WavoryTestSupport.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"
#include "IconTestSupport.h"
#include "WYApplyWindow.h"
#include "WYBandPass.h"
#include "WYBandStop.h"
#include "WYBiQuadIir.h"
#include "WYCombFilter.h"
#include "WYComplexMath.h"
#include "WYDct.h"
#include "WYDft.h"
#include "WYFourier.h"
#include "WYGoertzOne.h"
#include "WYHaar.h"
#include "WYHilbert.h"
#include "WYLogger.h"
#include "WYNoiseStats.h"
#include "WYPlayer.h"
#include "WYPowerSpectrum.h"
#include "WYFir.h"
#include "WYGaussGen.h"
#include "WYHighPass.h"
#include "WYIir.h"
#include "WYLowPass.h"
#include "WYMedian.h"
#include "WYRandomGen.h"
#include "WYRemoveDC.h"
#include "WYSignalGen.h"
#include "WYMinMax.h"
#include "WYMean.h"
#include "WYRMSMeter.h"
#include "WYAdd.h"
#include "WYSubtract.h"
#include "WYMultiply.h"
#include "WYDivide.h"
#include "WYAddComplex.h"
#include "WYSubtractComplex.h"
#include "WYMultiplyComplex.h"
#include "WYDivideComplex.h"
#include "WYApplyRealConst.h"
#include "WYApplyIntConst.h"
#include "WYApplyComplexConst.h"
#include "WYAbs.h"
#include "WYRealToInt.h"
#include "WYIntToReal.h"
#include "WYRealToComplex.h"
#include "WYComplexToReal.h"
#include "WYCartToPolar.h"
#include "WYPolarToCart.h"
#include "WYToSquare.h"
#include "WYConjugate.h"
#include "WYRealTodB.h"
#include "WYDelayLine.h"
#include "WYRepack.h"
#include "WYSwitch.h"
#include "WYSnapshot.h"
#include "WYSnippetTrigger.h"
#include "WYPatternDetector.h"
#include "PinTestSupport.h"

#include <cstdio>
#include <filesystem>

namespace Korvane::WavoryTest {
namespace {

// One row ties a registration routine to one class it must file and the category expected for it.
// A unit that files several classes takes one row per class with the same routine: WYFourier and
// WYDft have three rows each, WYDct and WYHaar two.
struct TPackageUnit {
  // Called once per row, so a unit with three rows is registered three times in one pass.
  // Registering again must therefore leave the class under the same category.
  void (*RegisterPkg)();
  TClass Class;
  TClassCategoryClass Category;
};

// Both tests walk this one table, so a new class gets its registry and icon checks by adding a row
// here. A class without a row is not looked up by either loop.
const std::vector<TPackageUnit>& PackageUnits() {
  // A function-local static is built on the first call, when a test is already running. The
  // ClassInfo() calls in it therefore don't depend on the order in which other units' globals are
  // initialised.
  static const std::vector<TPackageUnit> units = {
      {&WYSignalGen::RegisterPkg, TWYSignalGen::ClassInfo(), TWavoryGeneratorsToolbarCategory::ClassInfo()},
      {&WYRandomGen::RegisterPkg, TWYRandomGen::ClassInfo(), TWavoryGeneratorsToolbarCategory::ClassInfo()},
      {&WYGaussGen::RegisterPkg, TWYGaussGen::ClassInfo(), TWavoryGeneratorsToolbarCategory::ClassInfo()},
      {&WYLowPass::RegisterPkg, TWYLowPass::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYHighPass::RegisterPkg, TWYHighPass::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYBandPass::RegisterPkg, TWYBandPass::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYBandStop::RegisterPkg, TWYBandStop::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYFir::RegisterPkg, TWYFir::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYIir::RegisterPkg, TWYIir::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYBiQuadIir::RegisterPkg, TWYBiQuadIir::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYCombFilter::RegisterPkg, TWYCombFilter::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYMedian::RegisterPkg, TWYMedian::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYRemoveDC::RegisterPkg, TWYRemoveDC::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYApplyWindow::RegisterPkg, TWYApplyWindow::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYFourier::RegisterPkg, TWYFourier::ClassInfo(), TWavoryTransformsToolbarCategory::ClassInfo()},
      {&WYFourier::RegisterPkg, TWYInverseFourier::ClassInfo(), TWavoryTransformsToolbarCategory::ClassInfo()},
      {&WYFourier::RegisterPkg, TWYInverseComplexFourier::ClassInfo(), TWavoryTransformsToolbarCategory::ClassInfo()},
      {&WYDft::RegisterPkg, TWYDft::ClassInfo(), TWavoryTransformsToolbarCategory::ClassInfo()},
      {&WYDft::RegisterPkg, TWYInverseDft::ClassInfo(), TWavoryTransformsToolbarCategory::ClassInfo()},
      {&WYDft::RegisterPkg, TWYInverseComplexDft::ClassInfo(), TWavoryTransformsToolbarCategory::ClassInfo()},
      {&WYDct::RegisterPkg, TWYDct::ClassInfo(), TWavoryTransformsToolbarCategory::ClassInfo()},
      {&WYDct::RegisterPkg, TWYInverseDct::ClassInfo(), TWavoryTransformsToolbarCategory::ClassInfo()},
      {&WYHaar::RegisterPkg, TWYHaar::ClassInfo(), TWavoryTransformsToolbarCategory::ClassInfo()},
      {&WYHaar::RegisterPkg, TWYInverseHaar::ClassInfo(), TWavoryTransformsToolbarCategory::ClassInfo()},
      {&WYGoertzOne::RegisterPkg, TWYGoertzOne::ClassInfo(), TWavoryTransformsToolbarCategory::ClassInfo()},
      {&WYPowerSpectrum::RegisterPkg, TWYPowerSpectrum::ClassInfo(), TWavoryTransformsToolbarCategory::ClassInfo()},
      {&WYHilbert::RegisterPkg, TWYHilbert::ClassInfo(), TWavoryTransformsToolbarCategory::ClassInfo()},
      {&WYNoiseStats::RegisterPkg, TWYNoiseStats::ClassInfo(), TWavoryAnalysisToolbarCategory::ClassInfo()},
      {&WYLogger::RegisterPkg, TWYLogger::ClassInfo(), TWavoryLoggersToolbarCategory::ClassInfo()},
      {&WYPlayer::RegisterPkg, TWYPlayer::ClassInfo(), TWavoryPlayersToolbarCategory::ClassInfo()},
      {&WYMinMax::RegisterPkg, TWYMinMax::ClassInfo(), TWavoryMathToolbarCategory::ClassInfo()},
      {&WYMean::RegisterPkg, TWYMean::ClassInfo(), TWavoryMathToolbarCategory::ClassInfo()},
      {&WYRMSMeter::RegisterPkg, TWYRMSMeter::ClassInfo(), TWavoryMeasurementToolbarCategory::ClassInfo()},
      {&WYAdd::RegisterPkg, TWYAdd::ClassInfo(), TWavoryMathToolbarCategory::ClassInfo()},
      {&WYSubtract::RegisterPkg, TWYSubtract::ClassInfo(), TWavoryMathToolbarCategory::ClassInfo()},
      {&WYMultiply::RegisterPkg, TWYMultiply::ClassInfo(), TWavoryMathToolbarCategory::ClassInfo()},
      {&WYDivide::RegisterPkg, TWYDivide::ClassInfo(), TWavoryMathToolbarCategory::ClassInfo()},
      {&WYAddComplex::RegisterPkg, TWYAddComplex::ClassInfo(), TWavoryMathToolbarCategory::ClassInfo()},
      {&WYSubtractComplex::RegisterPkg, TWYSubtractComplex::ClassInfo(), TWavoryMathToolbarCategory::ClassInfo()},
      {&WYMultiplyComplex::RegisterPkg, TWYMultiplyComplex::ClassInfo(), TWavoryMathToolbarCategory::ClassInfo()},
      {&WYDivideComplex::RegisterPkg, TWYDivideComplex::ClassInfo(), TWavoryMathToolbarCategory::ClassInfo()},
      {&WYApplyRealConst::RegisterPkg, TWYApplyRealConst::ClassInfo(), TWavoryMathToolbarCategory::ClassInfo()},
      {&WYApplyIntConst::RegisterPkg, TWYApplyIntConst::ClassInfo(), TWavoryMathToolbarCategory::ClassInfo()},
      {&WYApplyComplexConst::RegisterPkg, TWYApplyComplexConst::ClassInfo(), TWavoryMathToolbarCategory::ClassInfo()},
      {&WYAbs::RegisterPkg, TWYAbs::ClassInfo(), TWavoryMathToolbarCategory::ClassInfo()},
      {&WYRealToInt::RegisterPkg, TWYRealToInt::ClassInfo(), TWavoryConvertersToolbarCategory::ClassInfo()},
      {&WYIntToReal::RegisterPkg, TWYIntToReal::ClassInfo(), TWavoryConvertersToolbarCategory::ClassInfo()},
      {&WYRealToComplex::RegisterPkg, TWYRealToComplex::ClassInfo(), TWavoryConvertersToolbarCategory::ClassInfo()},
      {&WYComplexToReal::RegisterPkg, TWYComplexToReal::ClassInfo(), TWavoryConvertersToolbarCategory::ClassInfo()},
      {&WYCartToPolar::RegisterPkg, TWYCartToPolar::ClassInfo(), TWavoryConvertersToolbarCategory::ClassInfo()},
      {&WYPolarToCart::RegisterPkg, TWYPolarToCart::ClassInfo(), TWavoryConvertersToolbarCategory::ClassInfo()},
      {&WYToSquare::RegisterPkg, TWYToSquare::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYConjugate::RegisterPkg, TWYConjugate::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYRealTodB::RegisterPkg, TWYRealTodB::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYDelayLine::RegisterPkg, TWYDelayLine::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYRepack::RegisterPkg, TWYRepack::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYSwitch::RegisterPkg, TWYSwitch::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYSnapshot::RegisterPkg, TWYSnapshot::ClassInfo(), TWavoryFiltersToolbarCategory::ClassInfo()},
      {&WYSnippetTrigger::RegisterPkg, TWYSnippetTrigger::ClassInfo(), TWavoryMeasurementToolbarCategory::ClassInfo()},
      {&WYPatternDetector::RegisterPkg, TWYPatternDetector::ClassInfo(), TWavoryMeasurementToolbarCategory::ClassInfo()}};
  return units;
}

// Checks the registry from both sides, class to category and category to class, and then as a
// whole for what must not be in it and for defaults and pins.
TEST(Package, EachUnitRegistersItsClassUnderItsCategoryWithItsDeclaredDefaults) {
  // Registration runs to the end for the whole table before the first check, because the checks
  // after the second loop look at the complete registry and not at one class.
  for (const TPackageUnit& u : PackageUnits()) u.RegisterPkg();
  for (const TPackageUnit& u : PackageUnits()) {
    // The expectations below show only class and category references, so the trace puts the class
    // name into a failure message.
    SCOPED_TRACE(u.Class->ClassName());
    EXPECT_EQ(GetComponentCategory(u.Class), u.Category);
    // Kept in a local so that begin() and end() in the search below belong to the same vector;
    // iterators taken from two separate results could not be compared.
    const std::vector<TClass> listed = GetComponents(u.Category);
    EXPECT_NE(std::find(listed.begin(), listed.end(), u.Class), listed.end());
  }
  // Taken after all rows have been registered, so a class filed as a side effect of any of these
  // routines would show up here.
  const std::vector<TClass> all = GetRegisteredComponents();
  // TComplexMath has no row in the table. The search must run to the end of the list, which is why
  // this expects equality with end() where the check in the loop expects the opposite.
  EXPECT_EQ(std::find(all.begin(), all.end(), TComplexMath::ClassInfo()), all.end()) << "not for the toolbox";
  // Comparing with an empty list, not just testing for emptiness, makes a failure print the
  // entries that were found.
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
  EXPECT_EQ(pintest::FindUnnameablePins(), std::vector<String>{}) << "a stored wire names a pin by its name";
}

// identify's "width height colours" of a file.
String Identify(const std::filesystem::path& APath) {
  // The single quotes keep the format and a path with spaces as one shell word each. Sending
  // stderr into the pipe makes an error message from identify the returned text, so it fails the
  // number parsing in the caller and isn't lost.
  const String command = "identify -format '%w %h %k' '" + APath.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  // The text holds no leading number, so the caller's sscanf converts nothing and its assertion on
  // three values fails.
  if (!pipe) return "no identify";
  char line[256] = {};
  // Just the first line is read, up to 255 characters. With no output fgets returns null and the
  // result is an empty string, for which sscanf reports EOF and not 3.
  const String text = fgets(line, sizeof line, pipe) ? String(line) : String();
  // Waits for the child process and releases the pipe. The exit status is dropped; success is
  // judged from the text alone.
  pclose(pipe);
  return text;
}

// Builds the three file names from each class name and measures the bitmaps on disk, then checks
// the icons embedded in the package.
TEST(Package, EveryRegisteredClassHasItsThreeSixteenColourIcons) {
  for (const TPackageUnit& u : PackageUnits()) u.RegisterPkg();
  for (const TPackageUnit& u : PackageUnits()) {
    // A copy, because the next line changes it in place: a class named TWYLowPass becomes
    // TWYLOWPASS, the form the file names use.
    String name = u.Class->ClassName();
    // toupper is undefined for negative values other than EOF, which a plain char can hold, hence
    // the cast to unsigned char first.
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The 24 pixel icon carries no size in its name. TWYLOWPASS.bmp must be 24 by 24,
    // TWYLOWPASS16.bmp 16 by 16 and TWYLOWPASS32.bmp 32 by 32.
    for (int size : {24, 16, 32}) {
      const std::filesystem::path file =
          std::filesystem::path(KV_WAVORY_RESOURCES) / (name + (size == 24 ? "" : std::to_string(size)) + ".bmp");
      SCOPED_TRACE(file.string());
      int w = 0, h = 0, colours = 0;
      // An assertion, not an expectation: without three parsed numbers the size checks below would
      // compare zeros. It ends the whole test, so classes further down the table are not examined
      // after such a failure.
      ASSERT_EQ(std::sscanf(Identify(file).c_str(), "%d %d %d", &w, &h, &colours), 3);
      EXPECT_EQ(w, size);
      EXPECT_EQ(h, size);
      // %k is the number of distinct colours in use, so 16 is the most that a four-bit palette can
      // give.
      EXPECT_LE(colours, 16);
      // A single colour would mean a blank picture, which the upper limit alone would let through.
      EXPECT_GE(colours, 2);
    }
  }
  // The same bitmaps are embedded in the package and found by name.
  ExpectPackageIcons(TWYLowPass::ClassInfo()->Module());
}

} // namespace
} // namespace Korvane::WavoryTest
