// What a load costs as a diagram grows, counted in heap allocations made on
// the loading thread (the program's operator new counts them while a load
// runs): a count, not a time, so the result is the same on every machine and
// in every build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>

#include "DiagramStorageSupport.h"

namespace {

thread_local bool gCounting = false;
thread_local int64_t gAllocations = 0;

void* Allocate(std::size_t ASize) {
  if (gCounting) ++gAllocations;
  return std::malloc(ASize ? ASize : 1);
}

} // namespace

void* operator new(std::size_t ASize) {
  if (void* p = Allocate(ASize)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t ASize) {
  if (void* p = Allocate(ASize)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t ASize, const std::nothrow_t&) noexcept { return Allocate(ASize); }
void* operator new[](std::size_t ASize, const std::nothrow_t&) noexcept { return Allocate(ASize); }
void operator delete(void* APointer) noexcept { std::free(APointer); }
void operator delete[](void* APointer) noexcept { std::free(APointer); }
void operator delete(void* APointer, std::size_t) noexcept { std::free(APointer); }
void operator delete[](void* APointer, std::size_t) noexcept { std::free(APointer); }
void operator delete(void* APointer, const std::nothrow_t&) noexcept { std::free(APointer); }
void operator delete[](void* APointer, const std::nothrow_t&) noexcept { std::free(APointer); }

namespace Korvane {
namespace diagramtest {
namespace {

// A component with nothing of its own to store.
class TCostItem : public TComponent {
  KV_CLASS_INLINE(TCostItem, TComponent)
public:
  using TComponent::TComponent;
};

// A diagram of ACount items that all carry one name (longer than a string
// keeps inline): every item after the first is renamed as it is read.
std::string SameNamedItems(int32_t ACount) {
  const std::string item = R"({"Type":"Component","Name":"AnItemWhoseNameIsTakenAlready","X":0,"Y":0,"Instance":{")" +
                           ClassOf<TCostItem>()->ClassName() + R"(":{}},"*":[]})";
  std::string items;
  for (int32_t i = 0; i < ACount; ++i) items += (i ? "," : "") + item;
  return R"({"Units":[{"Type":"Diagram","Name":"UnitA","*":[)" + items +
         R"(]}],"Content":"Pinlace Diagram","Product":"P","Version":"2"})";
}

class DiagramLoadCost : public ::testing::Test {
protected:
  static void SetUpTestSuite() { RegisterClasses({ClassOf<TCostItem>()}); }
  void SetUp() override {
    Dir = (std::filesystem::temp_directory_path() / ("diagram-load-cost-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  // The allocations the load of ACount same-named items makes.
  int64_t LoadAllocations(int32_t ACount) {
    const String file = Dir + "/items.rzx";
    WriteAll(file, SameNamedItems(ACount));
    TUnit unit;
    gAllocations = 0;
    gCounting = true;
    const bool loaded = unit.Load(file);
    gCounting = false;
    EXPECT_TRUE(loaded) << unit.AllErrors();
    EXPECT_EQ(unit.Root->ComponentCount(), ACount);
    return gAllocations;
  }

  String Dir;
};

// Renamed items read in a time that grows with their number: four times the
// items, at most five times the allocations (the renames met so far were
// copied for each item's properties and back, so that four times the items
// made sixteen times the copies).
TEST_F(DiagramLoadCost, RenamedItemsLoadInLinearCost) {
  const int64_t small = LoadAllocations(200);
  const int64_t large = LoadAllocations(800);
  ASSERT_GT(small, 0);
  EXPECT_LE(large, small * 5) << small << " allocations for 200 items, " << large << " for 800";
}

} // namespace
} // namespace diagramtest
} // namespace Korvane
