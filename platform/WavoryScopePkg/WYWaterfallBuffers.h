// The row store of one waterfall channel and the queue of per-row extremes.
//
// Rows travel through four lists, each bounded by the history length (the
// oldest entry goes first):
//   incoming     appended by the pin side (any thread) under the input lock;
//   hold         rows taken over while the display is held;
//   replacement  per hold row, a replacement written while held (empty: none);
//   draw         the rows that are painted, oldest first.
// The painting side moves rows incoming -> hold or draw; the caller holds the
// plot's critical section around every call below except AddIncoming, and
// takes the locks in the order channel (or plot) lock, plot critical section,
// input lock.
//
// Rows are addressed in one index space by SetRow and Rows: the draw rows
// first, then the hold rows, so SetRow(i) changes the row that Rows()[i]
// answers, held or not. A replacement is keyed by its hold row and applied to
// that row only (when the hold ends, or at once in Rows). While a clear is
// pending the draw rows are gone for both.
//
// The running Maximum and Minimum cover the draw list: per row in constant
// time, rescanned from the queues only when the row leaving the draw list held
// the extreme, or when SetRow replaces a draw row. They cover the finite
// samples only (not-a-number and infinite ones are left out); a row without
// any, an empty one too, counts as 0 for both.
#pragma once

#include <deque>
#include <vector>

#include "Korvane.Threading.h"
#include "WYSimpleDataBuffer.h"

namespace Korvane {

// A first-in first-out queue of values with the extremes of all but the first.
// In a namespace of its unit: the analysis components' package has a queue of
// this name too (one unit may include both, and one process loads both).
namespace WYWaterfallBuffers {
template <class T> class TWYTypedDataQueue {
public:
  void Push(T AValue) { FItems.push_back(AValue); }
  T First() const { return FItems.front(); }
  void PopFirst() {
    if (!FItems.empty()) FItems.pop_front();
  }
  uint32_t Count() const noexcept { return static_cast<uint32_t>(FItems.size()); }
  bool Empty() const noexcept { return FItems.empty(); }
  void Clear() { FItems.clear(); }
  T operator[](uint32_t AIndex) const { return FItems[AIndex]; }
  void Set(uint32_t AIndex, T AValue) { FItems[AIndex] = AValue; }
  // The largest and smallest entry after the first (the queue holds two or more).
  T MaxAfterFirst() const;
  T MinAfterFirst() const;

private:
  std::deque<T> FItems;
};

extern template class TWYTypedDataQueue<double>;
} // namespace WYWaterfallBuffers

class TWYWaterfallBuffers {
public:
  using TRows = std::vector<Ref<IWYRealBuffer>>;

  // Pin side: a copy of ABuffer (sharing its block) joins the incoming list.
  void AddIncoming(const Ref<IWYRealBuffer>& ABuffer, uint32_t AHistory);
  // The incoming list, emptied, under the input lock.
  TRows TakeIncoming();
  uint32_t IncomingCount();

  // A row taken over while held.
  void AddHold(const Ref<IWYRealBuffer>& ABuffer, uint32_t AHistory);
  // A row joins the draw list (the oldest leaves beyond AHistory); the
  // running extremes follow. True when the level range changed (the level
  // view then scrolls).
  bool AddDraw(const Ref<IWYRealBuffer>& ABuffer, uint32_t AHistory);
  // The end of a hold: a pending clear empties the draw list, every
  // replacement goes into its hold row, every hold row is added with AAdd,
  // then the hold and replacement lists are emptied. True when a row was
  // replaced or added.
  // A shorter history: the oldest hold and draw rows beyond AHistory leave
  // (the running extremes follow). True when the level range changed.
  bool Trim(uint32_t AHistory);
  bool ReleaseHold(const TProc<const Ref<IWYRealBuffer>&>& AAdd);

  // Index space: draw rows, then hold rows. A hold row while AHeld gets a
  // replacement; raises ERangeError "Index out of range = %u" past the end.
  // True when a draw row's new values changed the level range.
  bool SetRow(uint32_t AIndex, const Ref<IWYRealBuffer>& ABuffer, bool AHeld);
  // Copies of every row in that index space, replacements applied.
  TRows Rows() const;
  // Copies of the draw rows.
  TRows DrawRows() const;
  // Empties the store; while AHeld the draw rows stay until the hold ends.
  void Clear(bool AHeld);

  uint32_t DrawCount() const noexcept { return ClearPending ? 0 : static_cast<uint32_t>(FDraw.size()); }
  uint32_t HoldCount() const noexcept { return static_cast<uint32_t>(FHold.size()); }
  const std::deque<Ref<IWYRealBuffer>>& Draw() const noexcept { return FDraw; }
  const std::deque<Ref<IWYRealBuffer>>& Hold() const noexcept { return FHold; }

  WYWaterfallBuffers::TWYTypedDataQueue<double> MaxQueue;
  WYWaterfallBuffers::TWYTypedDataQueue<double> MinQueue;
  // Rows added to the draw list since the engine last reset it.
  int32_t NewRowCount = 0;
  double Maximum = 0;
  double Minimum = 0;
  bool ClearPending = false;
  // The level range and scale of the last full repaint.
  double LastMaximum = 0;
  double LastMinimum = 0;
  bool LastLogarithmic = false;
  uint8_t LastScaleMode = 0;

private:
  void EmptyDraw();
  bool TrimDraw(uint32_t AHistory);
  Ref<ICriticalSection> FInputLock{TCriticalSection::Create()};
  std::deque<Ref<IWYRealBuffer>> FIncoming;
  std::deque<Ref<IWYRealBuffer>> FHold;
  std::vector<Ref<IWYRealBuffer>> FReplacement;
  std::deque<Ref<IWYRealBuffer>> FDraw;
};

// The largest and smallest finite sample of a row (0 for a row without any).
void WYRowExtremes(const Ref<IWYRealBuffer>& ABuffer, double& AMax, double& AMin);

} // namespace Korvane
