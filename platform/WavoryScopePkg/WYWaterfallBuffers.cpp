/*
 * Moves waterfall rows through an incoming queue, a drawn queue and a hold queue, and tracks the
 * highest and lowest sample of the drawn rows. AddIncoming copies a row in under FInputLock and
 * TakeIncoming empties that queue in one go; AddDraw and AddHold then keep the references they are
 * given. ReleaseHold passes the hold rows, with their replacements applied, to a callback. Only
 * the incoming queue is locked, so callers have to serialise access to everything else.
 */
#include "WYWaterfallBuffers.h"

#include <algorithm>
#include <cmath>

#include "System.SysUtils.h"

namespace Korvane {

namespace WYWaterfallBuffers {
// Needs at least two items: with one the range is empty and the end iterator would be
// dereferenced, so callers test the count first.
template <class T> T TWYTypedDataQueue<T>::MaxAfterFirst() const {
  return *std::max_element(FItems.begin() + 1, FItems.end());
}
template <class T> T TWYTypedDataQueue<T>::MinAfterFirst() const {
  return *std::min_element(FItems.begin() + 1, FItems.end());
}
template class TWYTypedDataQueue<double>;
} // namespace WYWaterfallBuffers

namespace {

Ref<IWYRealBuffer> CopyOf(const Ref<IWYRealBuffer>& ABuffer) {
  return ABuffer ? Ref<IWYRealBuffer>(TWYRealBuffer::CreateCopy(ABuffer)) : Ref<IWYRealBuffer>();
}

} // namespace

void WYRowExtremes(const Ref<IWYRealBuffer>& ABuffer, double& AMax, double& AMin) {
  const uint32_t size = ABuffer ? ABuffer->GetSize() : 0;
  // Stays null for a missing or empty buffer, which is harmless because the loop then never runs.
  const double* data = size ? ABuffer->Read() : nullptr;
  // Only finite samples count: a not-a-number one never compares and an
  // infinite one would make the level range infinite (drawn as its low end).
  double high = -HUGE_VAL, low = HUGE_VAL;
  for (uint32_t i = 0; i < size; ++i)
    if (std::isfinite(data[i])) {
      high = std::max(high, data[i]);
      low = std::min(low, data[i]);
    }
  // Still crossed when no sample was finite (or there was none), so such a row counts as 0 to 0. A
  // row of NaN, 3, -2 gives 3 and -2.
  if (high < low) high = low = 0;
  AMax = high;
  AMin = low;
}

void TWYWaterfallBuffers::AddIncoming(const Ref<IWYRealBuffer>& ABuffer, uint32_t AHistory) {
  // Copied before the lock is taken, so other threads don't wait while samples are copied.
  Ref<IWYRealBuffer> copy = CopyOf(ABuffer);
  TCriticalSectionLock lock(FInputLock);
  FIncoming.push_back(std::move(copy));
  while (FIncoming.size() > AHistory && !FIncoming.empty()) FIncoming.pop_front();
}

TWYWaterfallBuffers::TRows TWYWaterfallBuffers::TakeIncoming() {
  TCriticalSectionLock lock(FInputLock);
  TRows rows(std::make_move_iterator(FIncoming.begin()), std::make_move_iterator(FIncoming.end()));
  FIncoming.clear();
  return rows;
}

uint32_t TWYWaterfallBuffers::IncomingCount() {
  TCriticalSectionLock lock(FInputLock);
  return static_cast<uint32_t>(FIncoming.size());
}

void TWYWaterfallBuffers::AddHold(const Ref<IWYRealBuffer>& ABuffer, uint32_t AHistory) {
  FHold.push_back(ABuffer);
  while (FHold.size() > AHistory && !FHold.empty()) {
    FHold.pop_front();
    // Replacements are keyed by hold row: they move with their rows.
    if (!FReplacement.empty()) FReplacement.erase(FReplacement.begin());
  }
}

void TWYWaterfallBuffers::EmptyDraw() {
  FDraw.clear();
  MaxQueue.Clear();
  MinQueue.Clear();
  Maximum = Minimum = 0;
  ClearPending = false;
}

bool TWYWaterfallBuffers::AddDraw(const Ref<IWYRealBuffer>& ABuffer, uint32_t AHistory) {
  // A postponed clear happens here, so the old rows make way just as the first new one arrives.
  if (ClearPending) EmptyDraw();
  double high, low;
  WYRowExtremes(ABuffer, high, low);
  FDraw.push_back(ABuffer);
  MaxQueue.Push(high);
  MinQueue.Push(low);
  bool changed = false;
  // The first row sets both extremes outright: compared with the 0 left by EmptyDraw, a row from
  // -90 to -40 would keep a maximum of 0.
  if (FDraw.size() == 1) {
    changed = Maximum != high || Minimum != low;
    Maximum = high;
    Minimum = low;
  } else {
    if (low < Minimum) {
      Minimum = low;
      changed = true;
    }
    if (high > Maximum) {
      Maximum = high;
      changed = true;
    }
  }
  // TrimDraw stands first so that it runs even when changed is already true.
  changed = TrimDraw(AHistory) || changed;
  ++NewRowCount;
  return changed;
}

bool TWYWaterfallBuffers::TrimDraw(uint32_t AHistory) {
  // At least one row stays, even with a history of 0.
  const size_t keep = std::max<uint32_t>(AHistory, 1);
  if (ClearPending || FDraw.size() <= keep) return false;
  // The oldest rows leave together; the queues are scanned once, and only
  // when a leaving row held an extreme.
  bool maxLeft = false, minLeft = false;
  while (FDraw.size() > keep) {
    FDraw.pop_front();
    maxLeft = maxLeft || MaxQueue.First() == Maximum;
    minLeft = minLeft || MinQueue.First() == Minimum;
    MaxQueue.PopFirst();
    MinQueue.PopFirst();
  }
  bool changed = false;
  // With row maxima 9, 4, 6 and two rows kept, the 9 leaves and the maximum becomes 6.
  if (maxLeft && !MaxQueue.Empty()) {
    const double next = std::max(MaxQueue.First(), MaxQueue.Count() > 1 ? MaxQueue.MaxAfterFirst() : MaxQueue.First());
    changed = next != Maximum;
    Maximum = next;
  }
  if (minLeft && !MinQueue.Empty()) {
    const double next = std::min(MinQueue.First(), MinQueue.Count() > 1 ? MinQueue.MinAfterFirst() : MinQueue.First());
    changed = changed || next != Minimum;
    Minimum = next;
  }
  return changed;
}

// The result speaks for the drawn rows only, as hold rows don't count towards the extremes.
bool TWYWaterfallBuffers::Trim(uint32_t AHistory) {
  while (FHold.size() > std::max<uint32_t>(AHistory, 1)) {
    FHold.pop_front();
    if (!FReplacement.empty()) FReplacement.erase(FReplacement.begin());
  }
  return TrimDraw(AHistory);
}

bool TWYWaterfallBuffers::ReleaseHold(const TProc<const Ref<IWYRealBuffer>&>& AAdd) {
  if (ClearPending) EmptyDraw();
  bool any = false;
  for (size_t i = 0; i < FReplacement.size() && i < FHold.size(); ++i)
    if (FReplacement[i]) {
      FHold[i] = FReplacement[i];
      any = true;
    }
  std::deque<Ref<IWYRealBuffer>> hold;
  // Taken out first, so the callback may add to the hold queue without disturbing this loop.
  hold.swap(FHold);
  FReplacement.clear();
  for (const Ref<IWYRealBuffer>& row : hold) {
    AAdd(row);
    any = true;
  }
  return any;
}

// Indexes run through the drawn rows, then the hold rows: with 3 drawn, index 4 is hold row 1.
bool TWYWaterfallBuffers::SetRow(uint32_t AIndex, const Ref<IWYRealBuffer>& ABuffer, bool AHeld) {
  const uint32_t draw = DrawCount();
  if (AIndex < draw) {
    FDraw[AIndex] = CopyOf(ABuffer);
    // The row's extremes change: the running ones are taken again from the queues.
    double high, low;
    WYRowExtremes(ABuffer, high, low);
    MaxQueue.Set(AIndex, high);
    MinQueue.Set(AIndex, low);
    const bool one = MaxQueue.Count() == 1;
    const double maximum = one ? high : std::max(MaxQueue.First(), MaxQueue.MaxAfterFirst());
    const double minimum = one ? low : std::min(MinQueue.First(), MinQueue.MinAfterFirst());
    const bool changed = maximum != Maximum || minimum != Minimum;
    Maximum = maximum;
    Minimum = minimum;
    return changed;
  }
  const uint32_t hold = AIndex - draw;
  if (hold >= FHold.size()) throw ERangeError(Format("Index out of range = %u", {AIndex}));
  if (AHeld) {
    // The gaps filled by resizing are null, which means no replacement for that row.
    if (FReplacement.size() <= hold) FReplacement.resize(hold + 1);
    FReplacement[hold] = CopyOf(ABuffer);
  } else {
    FHold[hold] = CopyOf(ABuffer);
  }
  return false;
}

TWYWaterfallBuffers::TRows TWYWaterfallBuffers::Rows() const {
  TRows rows;
  rows.reserve(DrawCount() + FHold.size());
  if (!ClearPending)
    for (const Ref<IWYRealBuffer>& row : FDraw) rows.push_back(CopyOf(row));
  for (size_t i = 0; i < FHold.size(); ++i)
    rows.push_back(CopyOf(i < FReplacement.size() && FReplacement[i] ? FReplacement[i] : FHold[i]));
  return rows;
}

TWYWaterfallBuffers::TRows TWYWaterfallBuffers::DrawRows() const {
  TRows rows;
  if (ClearPending) return rows;
  rows.reserve(FDraw.size());
  for (const Ref<IWYRealBuffer>& row : FDraw) rows.push_back(CopyOf(row));
  return rows;
}

// With AHeld the drawn rows and their extremes stay until the next AddDraw or ReleaseHold;
// otherwise they go at once.
void TWYWaterfallBuffers::Clear(bool AHeld) {
  {
    TCriticalSectionLock lock(FInputLock);
    FIncoming.clear();
  }
  FHold.clear();
  FReplacement.clear();
  if (AHeld)
    ClearPending = true;
  else
    EmptyDraw();
  NewRowCount = 0;
}

} // namespace Korvane
