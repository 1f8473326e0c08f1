// Clipboard-format registration and global memory blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "Winapi.GlobalMemory.h"

namespace Korvane {
namespace {

TEST(ClipboardFormats, NamesGiveStableNumbersFromC000RegardlessOfCase) {
  // The numbers are not fixed in advance, so they are taken from a first registration, and the
  // table then checks that other spellings lead back to them.
  const UINT ide = RegisterClipboardFormat("Pinlace IDE Data Version 2");
  const UINT opc = RegisterClipboardFormat("OPCSTMFORMATDATATIME");
  struct Case {
    const char* Name;
    UINT Expected;
  } cases[] = {
      {"Pinlace IDE Data Version 2", ide},
      {"PINLACE IDE DATA VERSION 2", ide},
      {"pinlace ide data version 2", ide},
      {"OPCSTMFORMATDATATIME", opc},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RegisterClipboardFormat(c.Name), c.Expected) << c.Name;
  EXPECT_GE(ide, KFirstRegisteredClipboardFormat);
  EXPECT_GE(opc, KFirstRegisteredClipboardFormat);
  EXPECT_NE(ide, opc);
  String name;
  ASSERT_TRUE(GetClipboardFormatName(ide, name));
  // The spelling of the first registration is kept, although the table has since registered the
  // name in upper and lower case.
  EXPECT_EQ(name, "Pinlace IDE Data Version 2");
  EXPECT_FALSE(GetClipboardFormatName(CF_UNICODETEXT, name));
  // 0xBFFF lies just below 0xC000, where registered numbers start.
  EXPECT_FALSE(GetClipboardFormatName(0xBFFF, name));
}

TEST(ClipboardFormats, ThreadsRegisteringTheSameNamesAgreeOnTheirNumbers) {
  constexpr int KThreads = 4, KNames = 50;
  std::vector<std::vector<UINT>> seen(KThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < KThreads; ++t)
    threads.emplace_back([t, &seen] {
      // Each thread appends only to its own inner vector, and the outer one has its full size
      // before the threads start, so no lock is needed.
      for (int i = 0; i < KNames; ++i) seen[t].push_back(RegisterClipboardFormat("race format " + std::to_string(i)));
    });
  for (auto& th : threads) th.join();
  for (int t = 1; t < KThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
  EXPECT_EQ(std::set<UINT>(seen[0].begin(), seen[0].end()).size(), size_t(KNames));
}

TEST(GlobalMemory, BlocksKeepTheirSizeCountLocksAndEndInHiddenNullUnits) {
  for (size_t bytes : {size_t(0), size_t(1), size_t(7), size_t(4096)}) {
    SCOPED_TRACE(bytes);
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GlobalSize(h), bytes);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GlobalLock(h), p);
    for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(p[i], 0);
    // Fills exactly the requested bytes with a non-zero value, so the zeros checked next must lie
    // beyond the block's stated size.
    std::memset(p, 0x41, bytes);
    // The guard past the end: a null UTF-16 unit at either alignment.
    for (size_t i = bytes; i < bytes + 4; ++i) EXPECT_EQ(p[i], 0) << i;
    // Two locks are held: the first unlock leaves one and returns true, the second reaches zero
    // and returns false, as does one more on the unlocked block.
    EXPECT_TRUE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GlobalFree(h), 0u);
  }
}

TEST(GlobalMemory, StaleHandlesNameNothingAndAreNeverReused) {
  const HGLOBAL a = GlobalAlloc(GHND, 16);
  ASSERT_EQ(GlobalFree(a), 0u);
  const HGLOBAL b = GlobalAlloc(GHND, 16);
  EXPECT_NE(a, b);
  EXPECT_EQ(GlobalLock(a), nullptr);
  EXPECT_EQ(GlobalSize(a), 0u);
  EXPECT_FALSE(GlobalUnlock(a));
  // Failure is reported by handing the handle back, success by 0.
  EXPECT_EQ(GlobalFree(a), a);
  EXPECT_EQ(GlobalFree(b), 0u);
}

} // namespace
} // namespace Korvane
