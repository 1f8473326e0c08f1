// The LED, the multi-state LED and the segment indicator, lit, painted with
// each of their published sizes set in turn far out (FarSizeTestSupport.h):
// each paint ends in time and raises nothing.
#include <gtest/gtest.h>

#include "FarSizeTestSupport.h"
#include "KRLed.h"
#include "KRMultiLed.h"
#include "KRSegmentIndicator.h"

namespace Korvane::Testing {
namespace {

TEST(FarSizes, Led) {
  PaintsWithEverySizeFarOut<TKRLed>("Led", [](TKRLed* L) { L->SetValue(true); });
}

TEST(FarSizes, MultiLed) { PaintsWithEverySizeFarOut<TKRMultiLed>("MultiLed"); }

TEST(FarSizes, SegmentIndicator) {
  PaintsWithEverySizeFarOut<TKRSegmentIndicator>("SegmentIndicator", [](TKRSegmentIndicator* I) {
    I->DecimalPoint()->SetVisible(true);
    I->SetIntValue(0xFFFFFFFF);
  });
}

} // namespace
} // namespace Korvane::Testing
