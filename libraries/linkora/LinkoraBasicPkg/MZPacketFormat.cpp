#include "MZPacketFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_set>

#include "System.PackageInfo.h"

namespace Korvane {

int32_t MZPacketSize(const std::vector<TMZPacketItemSize>& AItems) {
  uint64_t bits = 0;
  for (const TMZPacketItemSize& item : AItems) {
    bits += item.Bits;
    if (item.Aligned) bits = (bits + 7) / 8 * 8;
  }
  return int32_t((bits + 7) / 8);
}

namespace {
bool MarkerAt(const uint8_t* AData, const std::vector<uint8_t>& AMarker) {
  return std::memcmp(AData, AMarker.data(), AMarker.size()) == 0;
}
} // namespace

std::vector<uint8_t> MZStuffPacket(const uint8_t* APacket, size_t ACount, const std::vector<uint8_t>& AMarker) {
  const size_t L = AMarker.size();
  if (L == 0 || ACount < 2 * L) return std::vector<uint8_t>(APacket, APacket + ACount);
  std::vector<uint8_t> out(APacket, APacket + 2 * L);
  out.reserve(ACount);
  size_t p = 2 * L;
  while (p + 2 * L <= ACount) {
    if (MarkerAt(APacket + p, AMarker) && MarkerAt(APacket + p + L, AMarker)) {
      out.insert(out.end(), AMarker.begin(), AMarker.end());
      p += 2 * L;
      uint32_t count = 0;
      while (count < 255 && p + L <= ACount && MarkerAt(APacket + p, AMarker)) {
        p += L;
        ++count;
      }
      if (count != 0 && count == AMarker[0]) {
        p -= L;
        --count;
      }
      out.push_back(uint8_t(count));
    } else {
      out.push_back(APacket[p++]);
    }
  }
  out.insert(out.end(), APacket + p, APacket + ACount);
  return out;
}

namespace {
// One depth-first search over the readings of the markers after the head
// marker. Two readings are ruled out at once: a single marker followed by
// another marker inside the packet (the writer would have folded them) and
// a count byte equal to the marker's first byte (the writer never writes
// one). Positions (read, restored, running exclusive-or) known to lead
// nowhere are remembered, so the search stays linear in practice.
struct TRestorer {
  const uint8_t* Data;
  size_t Available;
  const std::vector<uint8_t>& Marker;
  size_t Size;
  const std::function<bool(const uint8_t*)>& Accept;
  std::vector<uint8_t> Restored;
  // Steps: once the packet's size is there, the base and a few walks over
  // it, so a large packet's reading is found within a cost linear in its
  // size (the base alone was spent by a walk or two over a packet of about
  // 30 KB, and the packet taken for corrupted). With fewer bytes a search
  // cut short waits, so each look while pieces arrive keeps to the base.
  int64_t Budget = Available < Size ? kMZRestoreBudget : MZRestoreBudget(Size);
  bool NeedsMore = false;
  // A reading refused by AAccept with its checksum right (a marker element's
  // bytes did not fit): the refusal depends on the bytes restored, not only
  // on (read, restored, exclusive-or), so the positions on its way are not
  // remembered as leading nowhere. Remembered, the packet itself, reaching
  // one of them with other bytes before (two "M 00" read the other way
  // round: a single marker and a run of two), was taken for corrupted.
  bool Tainted = false;
  bool Exhausted = false;
  size_t Consumed = 0;
  std::unordered_set<uint64_t> Dead{};
  // Positions that led nowhere for want of bytes: passed over as such (the
  // search still waits), else a packet with many single markers cost a
  // search of every combination while its bytes arrived, ran out of budget
  // and was taken for corrupted.
  std::unordered_set<uint64_t> Waiting{};

  // Passes, each taking the first fitting reading (literal readings first):
  // 0 followed by the whole next doubled head marker, 1 by a start of it,
  // 2 by nothing yet, 3 by anything. A reading that swallowed the start of
  // the next packet so loses against one that did not. Pass kWaits takes
  // none: it only tells whether some reading runs past the bytes there.
  static constexpr int32_t kWaits = 4;
  int32_t Pass = 0;

  // Where a reading may end. A literal byte adds one restored byte per byte
  // read and a fold (L + 1 bytes) adds (c + 2) L, so from (q, p) a reading
  // ends at q + Size - p less the gains of the folds it still takes. Ends[]
  // holds the ends a pass takes, Gain[q] the gains of every marker from q
  // on. A branch that can end at none of its pass's ends is given up at
  // once: the passes before the last search only for their ends, and a
  // branch that cannot end inside the bytes there waits. Searched in full,
  // a packet of random data (a single marker every 256 bytes or so, each
  // read both ways) ran out of budget from about 2 KB on while no next
  // packet followed, and was taken for corrupted.
  std::vector<size_t> Ends[3]{};
  std::vector<uint64_t> Gain{};

  // Only the first Size bytes can be read (a byte read restores at least
  // one), so the ends and gains go no further: many packets in one buffer
  // cost each look their own bytes, not the whole buffer's.
  void PrepareEnds() {
    const size_t L = Marker.size();
    const size_t reach = std::min(Available, Size);
    Gain.assign(reach + 1, 0);
    for (size_t q = reach; q-- > 0;) {
      uint64_t g = 0;
      if (q + L < Available && MarkerAt(Data + q, Marker)) g = (uint64_t(Data[q + L]) + 1) * L - 1;
      Gain[q] = Gain[q + 1] + g;
    }
    for (size_t e = 2 * L; e <= reach; ++e) {
      const size_t rest = std::min(Available - e, 2 * L);
      bool prefix = true;
      for (size_t i = 0; i < rest && prefix; ++i) prefix = Data[e + i] == Marker[i % L];
      if (prefix && rest == 2 * L) Ends[0].push_back(e);
      if (prefix && rest > 0) Ends[1].push_back(e);
    }
    if (Available <= Size) Ends[2].push_back(Available);
  }
  // False when no reading from (q, p) can fit this pass; AWaits when every
  // one runs past the bytes there.
  bool CanEnd(size_t q, size_t p, bool& AWaits) const {
    AWaits = false;
    const uint64_t hi = uint64_t(q) + (Size - p);
    const uint64_t gain = Gain[std::min(q, Gain.size() - 1)];
    const uint64_t lo = std::max<uint64_t>(q, hi > gain ? hi - gain : 0);
    if (lo > Available) {
      AWaits = true;
      return false;
    }
    if (Pass == 3) return true;
    if (Pass == kWaits) return hi > Available;
    const std::vector<size_t>& ends = Ends[Pass];
    const auto at = std::lower_bound(ends.begin(), ends.end(), size_t(lo));
    return at != ends.end() && *at <= hi;
  }

  bool Verify(size_t AConsumed) {
    if (Pass == kWaits) return false;
    const size_t L = Marker.size();
    const size_t rest = std::min(Available - AConsumed, 2 * L);
    bool prefix = true;
    for (size_t i = 0; i < rest; ++i)
      if (Data[AConsumed + i] != Marker[i % L]) prefix = false;
    if ((Pass == 0 && !(prefix && rest == 2 * L)) || (Pass == 1 && !(prefix && rest > 0)) ||
        (Pass == 2 && rest != 0))
      return false;
    const std::vector<uint8_t> again = MZStuffPacket(Restored.data(), Restored.size(), Marker);
    if (again.size() != AConsumed || std::memcmp(again.data(), Data, AConsumed) != 0) return false;
    if (Accept(Restored.data())) return true;
    uint8_t x = 0;
    for (uint8_t b : Restored) x = uint8_t(x ^ b);
    if (x == 0) Tainted = true;
    return false;
  }
  static uint64_t Key(size_t q, size_t p, uint8_t x) { return (uint64_t(q) << 28) ^ (uint64_t(p) << 8) ^ x; }

  // Restored holds the packet so far, taken from Data[0, q); AXor is its exclusive-or.
  bool Walk(size_t q, uint8_t AXor) {
    const size_t L = Marker.size();
    const size_t start = q, startSize = Restored.size();
    const uint8_t startXor = AXor;
    const bool moreBefore = NeedsMore, taintedBefore = Tainted;
    NeedsMore = false;
    Tainted = false;
    bool waits = false;
    const bool ok = CanEnd(q, startSize, waits) && Step(q, AXor);
    if (waits) NeedsMore = true;
    if (!ok && !Exhausted && !Tainted) (NeedsMore ? Waiting : Dead).insert(Key(start, startSize, startXor));
    NeedsMore = NeedsMore || moreBefore;
    Tainted = Tainted || taintedBefore;
    (void)L;
    return ok;
  }

  bool Step(size_t q, uint8_t AXor) {
    const size_t L = Marker.size();
    while (Restored.size() < Size) {
      if (--Budget < 0 || (Pass == kWaits && NeedsMore)) {
        Exhausted = Budget < 0;
        return false;
      }
      if (q >= Available) {
        NeedsMore = true;
        return false;
      }
      if (q + L <= Available && MarkerAt(Data + q, Marker)) {
        if (q + L >= Available) {
          // Whether a count byte follows is not known yet; the literal
          // reading goes on, the folded one (when it fits) waits.
          if (Pass != kWaits || Restored.size() + 2 * L <= Size) NeedsMore = true;
        } else {
          const size_t keep = Restored.size();
          const bool inTail = keep + 2 * L > Size;
          const bool markerFollows = q + 2 * L <= Available && MarkerAt(Data + q + L, Marker);
          const uint8_t count = Data[q + L];
          const bool foldPossible = !(count != 0 && count == Marker[0]) && keep + (size_t(count) + 2) * L <= Size;
          const bool literalPossible = inTail || !markerFollows;
          if (literalPossible && foldPossible) {
            Restored.push_back(Data[q]);
            const uint8_t x = uint8_t(AXor ^ Data[q]);
            const uint64_t key = Key(q + 1, keep + 1, x);
            if (Waiting.count(key)) NeedsMore = true;
            else if (!Dead.count(key) && Walk(q + 1, x)) return true;
            Restored.resize(keep);
            if (Exhausted) return false;
          } else if (!literalPossible && !foldPossible) {
            return false;
          }
          if (foldPossible) {
            for (size_t i = 0; i < size_t(count) + 2; ++i) {
              Restored.insert(Restored.end(), Marker.begin(), Marker.end());
              if (((count + 2) & 1) == 1 || i == 0)
                for (uint8_t m : Marker) AXor = uint8_t(AXor ^ m);
            }
            // The exclusive-or of an even number of copies is 0: recompute plainly.
            AXor = 0;
            for (uint8_t b : Restored) AXor = uint8_t(AXor ^ b);
            q += L + 1;
            bool waits = false;
            if (!CanEnd(q, Restored.size(), waits)) {
              NeedsMore = NeedsMore || waits;
              return false;
            }
            continue;
          }
        }
      }
      AXor = uint8_t(AXor ^ Data[q]);
      Restored.push_back(Data[q++]);
    }
    if (Restored.size() != Size || !Verify(q)) return false;
    Consumed = q;
    return true;
  }
};
} // namespace

TMZRestoreResult MZRestorePacket(const uint8_t* AData, size_t AAvailable, const std::vector<uint8_t>& AMarker,
                                 size_t ASize, const std::function<bool(const uint8_t*)>& AAccept,
                                 std::vector<uint8_t>& APacket, size_t& AConsumed, bool AArrivedWhole) {
  const size_t L = AMarker.size();
  if (L == 0) {
    if (AAvailable < ASize) return rrMoreData;
    if (!AAccept(AData)) return rrCorrupted;
    APacket.assign(AData, AData + ASize);
    AConsumed = ASize;
    return rrPacket;
  }
  if (AAvailable < 2 * L) return rrMoreData;
  // No marker after the head marker: the bytes are the packet as they stand.
  if (AAvailable >= ASize) {
    bool plain = true;
    for (size_t p = 2 * L; p + L <= ASize && plain; ++p) plain = !MarkerAt(AData + p, AMarker);
    if (plain) {
      if (!AAccept(AData)) return rrCorrupted;
      APacket.assign(AData, AData + ASize);
      AConsumed = ASize;
      return rrPacket;
    }
  } else {
    // Fewer bytes than the packet and no marker among them: the one reading
    // is literal and short. Searched, a packet beyond the budget's reach
    // (about 16 KiB) was taken for corrupted while its bytes arrived.
    bool plain = true;
    for (size_t p = 2 * L; p + L <= AAvailable && plain; ++p) plain = !MarkerAt(AData + p, AMarker);
    if (plain) return rrMoreData;
  }
  TRestorer r{AData, AAvailable, AMarker, ASize, AAccept, {}};
  r.Restored.assign(AData, AData + 2 * L);
  r.Restored.reserve(ASize);
  uint8_t x = 0;
  for (uint8_t b : r.Restored) x = uint8_t(x ^ b);
  r.PrepareEnds();
  // A reading followed by other bytes than a head marker is taken only once
  // every reading can be complete: while fewer than ASize bytes are there,
  // one that only happens to fit (its count bytes read as folds) would be
  // delivered in place of the packet still arriving.
  const int32_t passes = AAvailable < ASize ? 3 : 4;
  for (int32_t pass = 0; pass < passes; ++pass) {
    r.Pass = pass;
    r.Dead.clear();
    r.Waiting.clear();
    r.Restored.resize(2 * L);
    if (r.Walk(2 * L, x)) {
      if (pass == 2 && !AArrivedWhole && AAvailable < ASize) {
        // Ends where the bytes end for now, in pieces: taken only when no
        // other reading still waits for bytes. The packet still arriving is
        // such a reading, and one that only happens to fit (its count bytes
        // read as folds, the checksum right by chance) was delivered in its
        // place at the end of a piece.
        std::vector<uint8_t> found = std::move(r.Restored);
        const size_t consumed = r.Consumed;
        r.Pass = TRestorer::kWaits;
        r.Dead.clear();
        r.Waiting.clear();
        r.NeedsMore = false;
        r.Budget = kMZRestoreBudget;
        r.Restored.assign(AData, AData + 2 * L);
        r.Walk(2 * L, x);
        if (r.NeedsMore || r.Exhausted) return rrMoreData;
        APacket = std::move(found);
        AConsumed = consumed;
        return rrPacket;
      }
      APacket = std::move(r.Restored);
      AConsumed = r.Consumed;
      return rrPacket;
    }
    if (r.Exhausted) break;
  }
  // Every reading ends within ASize bytes (a byte read restores at least
  // one): with fewer there, a search cut short waits for the rest, and is
  // made again on them. Taken for corrupted, a packet of random data (a
  // single marker every 256 bytes or so, each read two ways) was lost while
  // its bytes arrived in pieces.
  if (r.Exhausted) return AAvailable < ASize ? rrMoreData : rrCorrupted;
  return r.NeedsMore ? rrMoreData : rrCorrupted;
}

bool MZBitWriter::WriteBytes(const void* AData, size_t ACount) {
  Align();
  if (FPos + ACount > FCapacity) return false;
  if (ACount) std::memcpy(FBegin + FPos, AData, ACount);
  FPos += ACount;
  return true;
}

bool MZBitWriter::WriteBit(bool AValue) {
  if (FPos >= FCapacity) return false;
  uint8_t& b = FBegin[FPos];
  b = uint8_t(b & ((1u << FBit) - 1u));
  if (AValue) b = uint8_t(b | (1u << FBit));
  if (++FBit == 8) {
    FBit = 0;
    ++FPos;
  }
  return true;
}

bool MZBitReader::ReadBytes(void* AData, size_t ACount) {
  Align();
  if (!Has(ACount)) return false;
  if (ACount) std::memcpy(AData, FBegin + FPos, ACount);
  FPos += ACount;
  return true;
}

bool MZBitReader::ReadBit(bool& AValue) {
  if (!Has(1)) return false;
  AValue = (FBegin[FPos] >> FBit) & 1u;
  if (++FBit == 8) {
    FBit = 0;
    ++FPos;
  }
  return true;
}

KV_REGISTER_PKG(MZPacketFormat::RegisterPkg)
void MZPacketFormat::RegisterPkg() {}

} // namespace Korvane
