// The platform's pseudo-random generator: one process-wide 32-bit seed
// (RandSeed, 0 when the program starts), advanced by every draw as
// seed := seed * 134775813 + 1 under a lock; Random(ARange) answers the high
// 32 bits of seed * ARange, an integer from 0 to ARange - 1 (0 for a range
// below 1). Seedable, so a test can replay a sequence.
#pragma once

#include <cstdint>

namespace Korvane {

uint32_t RandSeed();
void SetRandSeed(uint32_t ASeed);
int32_t Random(int32_t ARange);

} // namespace Korvane
