/*
 * Fills a rectangle through a graphics object, releases that object, then reads one pixel back.
 */
#include <gtest/gtest.h>
#include "Canvexa.h"
using namespace Korvane;
TEST(CanvexaSmoke, FillsARectangle) {
  CXBitmap b = TCXBitmap::Create(20, 20);
  {
    CXGraphics g = TCXGraphics::Create(CXImage(b));
    g->FillRectangle(*TCXSolidBrush::Create(0xFFFF0000), 2, 2, 10, 10);
  }
  EXPECT_EQ(b->GetPixel(2, 2), 0xFFFF0000u);
}
