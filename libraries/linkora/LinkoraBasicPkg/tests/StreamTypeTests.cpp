// The transaction stream and its two pins: what joins what, and bytes pass.
#include <gtest/gtest.h>

#include "Korvane.Communication.StreamTypes.h"
#include "LinkoraTestSupport.h"

namespace Korvane::LinkoraTest {
namespace {

// Links two sources and two sinks in three pairs, reads back the stream identifier of two of those
// links, then sends two bytes through the source that feeds both sinks.
TEST(StreamTypes, TransactionOrBinaryPinsJoinBinaryPinsAndEachOther) {
  EXPECT_EQ(RZGetStreamTypeFromID(IRZKVTransactionStream::IID), "Transaction");
  EXPECT_EQ(RZGetStreamTypeNameFromID(IRZKVTransactionStream::IID), "IRZKVTransactionStream");
  const TRZNotifyEvent none([](WY_RZ_HANDLER_ARGS) { return TRZNotifyResult(false); });
  Ref<TKVRZTransactionOrBinarySourcePin> source(TKVRZTransactionOrBinarySourcePin::Create(nullptr, nullptr, nullptr, none));
  Ref<TKVRZTransactionOrBinarySinkPin> either(TKVRZTransactionOrBinarySinkPin::Create(nullptr, nullptr, none));
  Ref<TWYRZBinarySourcePin> binary(TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, none));
  TByteSink plain;
  // Fatal on failure, since the identifier and byte checks below mean nothing without this link.
  ASSERT_TRUE(source->Connect(plain.In.Get()));
  EXPECT_EQ(source->GetConnectionID(plain.In.Get()), IRZWYBinaryStream::IID);
  ASSERT_TRUE(source->Connect(either.Get()));
  // The sink still holds its link from the first source, so it must accept a second one.
  ASSERT_TRUE(binary->Connect(either.Get()));
  EXPECT_EQ(binary->GetConnectionID(either.Get()), IRZWYBinaryStream::IID);
  // With two sinks linked, plain must still get the block exactly once; a repeat would give {1, 2,
  // 1, 2}.
  source->SubmitBuffer(TWYBlockBuffer::CreateArray({1, 2})->GetDataIntf());
  EXPECT_EQ(plain.Bytes(), (std::vector<uint8_t>{1, 2}));
}

} // namespace
} // namespace Korvane::LinkoraTest
