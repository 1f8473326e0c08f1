// The gauges and displays that fill gradients over shapes a user sizes,
// painted with each of their published sizes (borders, indents, corners,
// widths, every float property down their property objects) set in turn far
// out (FarSizeTestSupport.h): each paint ends in time and raises nothing.
#include <gtest/gtest.h>

#include "FarSizeTestSupport.h"
#include "KRAnalogClock.h"
#include "KRAngularGauge.h"
#include "KRGlassPanel.h"
#include "KRLevelLed.h"
#include "KRLinearGauge.h"
#include "KRMatrixDisplay.h"
#include "KRProgressBar.h"
#include "KRSpectrumDisplay.h"
#include "KRThermometer.h"

namespace Korvane::Testing {
namespace {

TEST(FarSizes, AngularGauge) { PaintsWithEverySizeFarOut<TKRAngularGauge>("AngularGauge"); }
TEST(FarSizes, LinearGauge) { PaintsWithEverySizeFarOut<TKRLinearGauge>("LinearGauge"); }
TEST(FarSizes, Thermometer) { PaintsWithEverySizeFarOut<TKRThermometer>("Thermometer"); }
TEST(FarSizes, GlassPanel) { PaintsWithEverySizeFarOut<TKRGlassPanel>("GlassPanel"); }
TEST(FarSizes, AnalogClock) { PaintsWithEverySizeFarOut<TKRAnalogClock>("AnalogClock"); }
TEST(FarSizes, ProgressBar) { PaintsWithEverySizeFarOut<TKRProgressBar>("ProgressBar"); }
TEST(FarSizes, LevelLed) { PaintsWithEverySizeFarOut<TKRLevelLed>("LevelLed"); }
TEST(FarSizes, MatrixDisplay) { PaintsWithEverySizeFarOut<TKRMatrixDisplay>("MatrixDisplay"); }
TEST(FarSizes, SpectrumDisplay) { PaintsWithEverySizeFarOut<TKRSpectrumDisplay>("SpectrumDisplay"); }

} // namespace
} // namespace Korvane::Testing
