// Shared by the buffer tests: a fixture that checks every storage block and
// buffer object made by a test is gone when it ends, a small data object that
// carries a number (used as attached custom data), and the values of a real buffer.
#pragma once

#include "WYSimpleDataBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace Korvane::FundoraTest {

class BufferTest : public ::testing::Test {
protected:
  void SetUp() override {
    FStores = _WYCountStores.load();
    FBuffers = _WYCountPasBuffers.load();
  }
  void TearDown() override {
    EXPECT_EQ(_WYCountStores.load(), FStores) << "storage blocks left alive";
    EXPECT_EQ(_WYCountPasBuffers.load(), FBuffers) << "buffer objects left alive";
  }

private:
  int32_t FStores = 0;
  int32_t FBuffers = 0;
};

// A data object holding one number; its copies and stored form keep it.
class TTestTag : public TWYData {
  KV_CLASS_INLINE(TTestTag, TWYData)
public:
  TTestTag() = default;
  explicit TTestTag(int64_t AValue) : Value(AValue) {}
  TWYData* MakeCopy() override {
    auto* copy = Create(Value);
    copy->AssignData(static_cast<IWYData*>(this));
    return copy;
  }
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelected) override {
    AWriter->WriteInteger("Tag", Value);
    inherited::SerializationWrite(AWriter, AOptions, ASelected);
  }
  void SerializationRead(IReader* AReader) override {
    AReader->ReadInteger("Tag", Value);
    inherited::SerializationRead(AReader);
  }
  int64_t Value = 0;
};

inline Ref<IWYData> Tag(int64_t AValue) { return Ref<IWYData>(static_cast<IWYData*>(TTestTag::Create(AValue))); }

inline int64_t TagValue(const Ref<IWYData>& AData) {
  auto* tag = dynamic_cast<TTestTag*>(AData->GetInstance());
  return tag ? tag->Value : -1;
}

// The values a real buffer holds (none when it holds no data).
inline std::vector<double> Values(const Ref<IWYRealBuffer>& ABuffer) {
  const double* p = ABuffer->Read();
  return p ? std::vector<double>(p, p + ABuffer->GetSize()) : std::vector<double>();
}

} // namespace Korvane::FundoraTest
