/*
 * Keeps two process-wide tables, each behind its own mutex: clipboard-format names with their
 * numbers, and heap blocks with their handles. The public functions reach a table through a
 * function-local static, hold its lock and look the key up, so an unknown handle or number gives a
 * failure result. GlobalFree does not consult the lock count, so a pointer from GlobalLock ends
 * with its block even while locks remain.
 */
#include "Winapi.GlobalMemory.h"

#include <map>
#include <memory>
#include <mutex>

#include "System.SysUtils.h"

namespace Korvane {

namespace {

struct TFormatTable {
  std::mutex Lock;
  std::map<String, UINT> ByName; // upper-case name
  std::map<UINT, String> Names;  // as first registered
  UINT Next = KFirstRegisteredClipboardFormat;
};

TFormatTable& Formats() {
  static TFormatTable table;
  return table;
}

// The hidden terminator every block carries: a null UTF-16 unit whether the
// reader walks even or (for an odd size) odd offsets.
constexpr size_t KGuardBytes = 4;

struct TBlock {
  std::unique_ptr<uint8_t[]> Bytes;
  size_t Size = 0;
  int32_t Locks = 0;
};

struct TBlockTable {
  std::mutex Lock;
  std::map<HGLOBAL, TBlock> Blocks;
  // Starts at 1 because GlobalAlloc returns 0 for failure.
  HGLOBAL Next = 1;
};

TBlockTable& Blocks() {
  static TBlockTable table;
  return table;
}

} // namespace

UINT RegisterClipboardFormat(const String& AName) {
  if (AName.empty()) return 0;
  TFormatTable& t = Formats();
  const String key = UpperCase(AName);
  std::lock_guard lock(t.Lock);
  // emplace leaves an existing entry alone: if "Foo" got 0xC000, "FOO" finds the same key and gets
  // 0xC000 too, and Next stays put.
  auto [it, added] = t.ByName.emplace(key, t.Next);
  if (added) t.Names.emplace(t.Next++, AName);
  return it->second;
}

bool GetClipboardFormatName(UINT AFormat, String& AName) {
  TFormatTable& t = Formats();
  std::lock_guard lock(t.Lock);
  auto it = t.Names.find(AFormat);
  if (it == t.Names.end()) return false;
  AName = it->second;
  return true;
}

HGLOBAL GlobalAlloc(UINT AFlags, size_t ABytes) {
  TBlock block;
  // Zeroing always: the guard must be zero, and reading unspecified content
  // is never what a caller wants.
  (void)AFlags;
  // The guard is left out of Size: a request for 5 bytes allocates 9 and reports 5.
  block.Bytes.reset(new (std::nothrow) uint8_t[ABytes + KGuardBytes]());
  if (!block.Bytes) return 0;
  block.Size = ABytes;
  TBlockTable& t = Blocks();
  std::lock_guard lock(t.Lock);
  const HGLOBAL h = t.Next++;
  t.Blocks.emplace(h, std::move(block));
  return h;
}

void* GlobalLock(HGLOBAL AMem) {
  TBlockTable& t = Blocks();
  std::lock_guard lock(t.Lock);
  auto it = t.Blocks.find(AMem);
  if (it == t.Blocks.end()) return nullptr;
  ++it->second.Locks;
  return it->second.Bytes.get();
}

bool GlobalUnlock(HGLOBAL AMem) {
  TBlockTable& t = Blocks();
  std::lock_guard lock(t.Lock);
  auto it = t.Blocks.find(AMem);
  if (it == t.Blocks.end() || it->second.Locks == 0) return false;
  // After two locks the first unlock gives true and the second false.
  return --it->second.Locks > 0;
}

size_t GlobalSize(HGLOBAL AMem) {
  TBlockTable& t = Blocks();
  std::lock_guard lock(t.Lock);
  auto it = t.Blocks.find(AMem);
  return it == t.Blocks.end() ? 0 : it->second.Size;
}

HGLOBAL GlobalFree(HGLOBAL AMem) {
  // Declared outside the inner scope so the bytes are released after the mutex.
  TBlock gone;
  {
    TBlockTable& t = Blocks();
    std::lock_guard lock(t.Lock);
    auto it = t.Blocks.find(AMem);
    if (it == t.Blocks.end()) return AMem;
    gone = std::move(it->second);
    t.Blocks.erase(it);
  }
  return 0;
}

} // namespace Korvane
