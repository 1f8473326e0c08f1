#include "System.Random.h"

#include <mutex>

namespace Korvane {

namespace {
std::mutex GRandMutex;
uint32_t GRandSeed = 0;
} // namespace

uint32_t RandSeed() {
  std::lock_guard guard(GRandMutex);
  return GRandSeed;
}

void SetRandSeed(uint32_t ASeed) {
  std::lock_guard guard(GRandMutex);
  GRandSeed = ASeed;
}

int32_t Random(int32_t ARange) {
  std::lock_guard guard(GRandMutex);
  GRandSeed = GRandSeed * 134775813u + 1u;
  if (ARange < 1) return 0;
  return int32_t((uint64_t(GRandSeed) * uint64_t(ARange)) >> 32);
}

} // namespace Korvane
