// The kept inputs of the Modbus fuzz targets (fuzz/corpus/modbus_*) replayed
// as a normal test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FuzzModbus.h"

namespace Korvane::ReguloTest {
namespace {

TEST(ModbusFuzzCorpus, EveryKeptInputReplays) {
  const std::pair<const char*, Fuzz::TModbusFuzzKind> targets[] = {
      {"modbus_tcp", Fuzz::TModbusFuzzKind::Tcp},
      {"modbus_rtu", Fuzz::TModbusFuzzKind::Rtu},
      {"modbus_ascii", Fuzz::TModbusFuzzKind::Ascii}};
  for (const auto& [name, kind] : targets) {
    size_t count = 0;
    // A missing directory makes the iterator throw, which fails the test. Files come in no fixed
    // order, so no input may rely on another.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KV_FUZZ_CORPUS) + "/" + name)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), {}};
      // No result is compared; the replay shows that the target gets through each input.
      Fuzz::FuzzModbus(kind, data.data(), data.size());
      ++count;
    }
    // The minimum keeps an emptied directory from passing as a successful replay of nothing.
    EXPECT_GE(count, 10u) << name;
  }
}

} // namespace
} // namespace Korvane::ReguloTest
