#include "KVIPPBinding.h"

namespace Korvane {

void KVBindIPPEntries(const TKVIPPEntry* AEntries, size_t ACount, TKVIPPLookup ALookup) {
  for (size_t i = 0; i < ACount; ++i) {
    void* Address = ALookup(AEntries[i].Name);
    *AEntries[i].Variable = Address ? Address : AEntries[i].Fallback;
  }
}

} // namespace Korvane
