// Controls at sizes the layer's pictures cannot hold.
#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"

namespace Korvane {
namespace {

using namespace VCLTest;

using ExtremeGeometryTest = FormTest;

// A window wider or taller than Cairo's largest image shows nothing instead
// of raising out of Qt's paint event.
TEST_F(ExtremeGeometryTest, AWindowLargerThanAPictureCanBeIsNotPainted) {
  for (TSize size : {TSize{40000, 100}, TSize{100, 40000}}) {
    auto* big = TPanel::Create(Form);
    big->SetBounds(0, 0, size.cx, size.cy);
    big->SetParent(Form);
    EXPECT_NO_THROW(big->Repaint());
    EXPECT_NO_THROW(Form->Repaint());
    EXPECT_NO_THROW(Application->ProcessMessages());
    FreeAndNil(big);
  }
}

} // namespace
} // namespace Korvane
