/*
 * Checks that the dispatcher's ippsAdd_64f entry is not null at run time.
 */
#include "KVIPPILoader.h"
#include "KVIPPSLoader.h"
#include "KVPrimitives.h"
#include "WYBasicDispatcher.h"

#include <gtest/gtest.h>

using namespace Korvane;

TEST(FundoraBinding, Smoke) { EXPECT_NE(WYBasicDispatcher::ippsAdd_64f, nullptr); }
