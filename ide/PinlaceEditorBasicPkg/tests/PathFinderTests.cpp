#include <gtest/gtest.h>

#include "RZEPathFinder.h"

using namespace Korvane;

TEST(PathFinderBasics, DirectionsAndPins) {
  EXPECT_EQ(OpositeDirection(dLeft), dRight);
  EXPECT_EQ(OpositeDirection(dDown), dUp);
  EXPECT_TRUE(IsOpositeDirection(dUp, dDown));
  EXPECT_FALSE(IsOpositeDirection(dUp, dLeft));
  TObject a, b, c;
  EXPECT_TRUE(PinsMatch(MakeLinkPins(&a, nullptr), MakeLinkPins(&c, &a)));
  EXPECT_FALSE(PinsMatch(MakeLinkPins(nullptr, nullptr), MakeLinkPins(nullptr, &b)));
  EXPECT_FALSE(PinsMatch(MakeLinkPins(&a, &b), MakeLinkPins(&c, nullptr)));
}
