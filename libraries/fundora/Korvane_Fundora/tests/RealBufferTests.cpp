// The real buffer: every operation against numpy (fixtures/buffers.txt),
// the rules around special values and sizes, copy on write and storage.
#include "BufferTestSupport.h"
#include "TypedBufferTestSupport.h"
#include "FundoraTestSupport.h"

#include "Korvane.ClassManagement.h"
#include "Korvane.Json.h"

#include "JsonTestSupport.h"

#include <cstring>
#include <functional>
#include <limits>

namespace Korvane::FundoraTest {
namespace {

using Vec = std::vector<double>;
using RealRef = Ref<IWYRealBuffer>;

// The expected vectors and the inputs come from the same file, so a change of an input also needs
// new results.
const Vec& F(const char* AName) { return Fixture(AName, "buffers.txt"); }

// The static_cast picks the interface of the new object that the reference is to hold; it is used
// throughout the tests when a raw object is taken over.
RealRef Real(const Vec& AValues) {
  return RealRef(static_cast<IWYRealBuffer*>(TWYRealBuffer::CreateData(AValues.data(), uint32_t(AValues.size()))));
}

// The copy starts out on the same memory block as AOther, and the two part only when one of them
// is written. Tests detect this by comparing the pointers from Read.
RealRef ShareReal(const RealRef& AOther) { return RealRef(static_cast<IWYRealBuffer*>(TWYRealBuffer::CreateCopy(AOther))); }

// The values of AInput after AOperation.
Vec After(const char* AInput, const std::function<void(const RealRef&)>& AOperation) {
  // Each call builds a fresh buffer, so no case sees what an earlier one did.
  RealRef b = Real(F(AInput));
  AOperation(b);
  return Values(b);
}

// The largest double. With either sign it marks a missing sample for the restricted extremes.
constexpr double Max = std::numeric_limits<double>::max();

class RealBufferTest : public BufferTest {
protected:
  static void SetUpTestSuite() { TClassManagement::RegisterClasses({ClassOf<TTestTag>()}); }
};

TEST_F(RealBufferTest, OperationsAgainstNumpy) {
  // Operations that take their input from another buffer start from unrelated values, such as
  // SqrFrom on "y" with "x" as its source. A result equal to that of the in-place operation then
  // shows that nothing of the old contents got through.
  struct Case {
    const char* Name;
    const char* Input;
    std::function<void(const RealRef&)> Operation;
    const char* Expected;
  };
  const Case cases[] = {
      {"Add", "x", [](const RealRef& b) { b->Add(Real(F("y"))); }, "x_add_y"},
      {"Subtract", "x", [](const RealRef& b) { b->Subtract(Real(F("y"))); }, "x_sub_y"},
      {"Multiply", "x", [](const RealRef& b) { b->Multiply(Real(F("y"))); }, "x_mul_y"},
      {"Divide", "x", [](const RealRef& b) { b->Divide(Real(F("y"))); }, "x_div_y"},
      {"Add shorter", "x", [](const RealRef& b) { b->Add(Real(F("z"))); }, "x_add_z"},
      {"Multiply shorter", "x", [](const RealRef& b) { b->Multiply(Real(F("z"))); }, "x_mul_z"},
      {"Subtract longer", "z", [](const RealRef& b) { b->Subtract(Real(F("x"))); }, "z_sub_x"},
      {"AddValue", "x", [](const RealRef& b) { b->AddValue(2.5); }, "x_addc"},
      {"SubtractValue", "x", [](const RealRef& b) { b->SubtractValue(2.5); }, "x_subc"},
      {"MultiplyValue", "x", [](const RealRef& b) { b->MultiplyValue(-1.5); }, "x_mulc"},
      {"DivideValue", "x", [](const RealRef& b) { b->DivideValue(4.0); }, "x_divc"},
      {"Sqr", "x", [](const RealRef& b) { b->Sqr(); }, "x_sqr"},
      {"SqrFrom", "y", [](const RealRef& b) { b->SqrFrom(Real(F("x"))); }, "x_sqr"},
      {"Sqrt", "pos", [](const RealRef& b) { b->Sqrt(); }, "pos_sqrt"},
      {"SqrtFrom", "x", [](const RealRef& b) { b->SqrtFrom(Real(F("pos"))); }, "pos_sqrt"},
      {"Abs", "x", [](const RealRef& b) { b->Abs(); }, "x_abs"},
      {"AbsFrom", "y", [](const RealRef& b) { b->AbsFrom(Real(F("x"))); }, "x_abs"},
      {"Exp", "x", [](const RealRef& b) { b->Exp(); }, "x_exp"},
      {"ExpFrom", "y", [](const RealRef& b) { b->ExpFrom(Real(F("x"))); }, "x_exp"},
      {"Ln", "pos", [](const RealRef& b) { b->Ln(); }, "pos_ln"},
      {"LnFrom", "x", [](const RealRef& b) { b->LnFrom(Real(F("pos"))); }, "pos_ln"},
      {"Normalize", "x", [](const RealRef& b) { b->Normalize(0.5, 2.0); }, "x_normalize"},
      {"NormalizeFrom", "y", [](const RealRef& b) { b->NormalizeFrom(Real(F("x")), 0.5, 2.0); }, "x_normalize"},
      {"Threshold >", "x", [](const RealRef& b) { b->Threshold(1.0, ttGreaterThan); }, "x_thr_gt"},
      {"Threshold <", "x", [](const RealRef& b) { b->Threshold(-1.0, ttLessThan); }, "x_thr_lt"},
      {"ThresholdFrom", "y", [](const RealRef& b) { b->ThresholdFrom(Real(F("x")), 1.0, ttGreaterThan); }, "x_thr_gt"},
      {"AutoCorr", "y", [](const RealRef& b) { b->AutoCorr(Real(F("x")), actNormal); }, "x_autocorr"},
      {"AutoCorr biased", "y", [](const RealRef& b) { b->AutoCorr(Real(F("x")), actBiased); }, "x_autocorr_biased"},
      {"AutoCorr unbiased", "y", [](const RealRef& b) { b->AutoCorr(Real(F("x")), actUnbiased); }, "x_autocorr_unbiased"},
      {"AutoCorr of itself", "x", [](const RealRef& b) { b->AutoCorr(b, actNormal); }, "x_autocorr"},
      {"CrossCorr", "y", [](const RealRef& b) {
         // CrossCorr fills the buffer it is called on, so the size of that buffer decides how many
         // lags are computed. It has to be set beforehand.
         b->Resize(10, false);
         b->CrossCorr(Real(F("h")), Real(F("x")), -2);
       }, "h_xcorr_x"},
      {"Convolve", "y", [](const RealRef& b) { b->Convolve(Real(F("x")), Real(F("h"))); }, "x_conv_h"},
      {"Convolve itself", "x", [](const RealRef& b) { b->Convolve(b, Real(F("h"))); }, "x_conv_h"},
      {"VectorJaehne", "x", [](const RealRef& b) { b->VectorJaehne(2.0); }, "jaehne_13"},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(After(c.Input, c.Operation), F(c.Expected))) << c.Name;
}

// Scalar results are packed into vectors, so they can go through the same comparison with the
// fixtures as whole buffers do.
TEST_F(RealBufferTest, ReductionsAgainstNumpy) {
  struct Case {
    const char* Name;
    std::function<Vec()> Run;
    const char* Expected;
  };
  const Case cases[] = {
      {"Dot", [] { return Vec{Real(F("x"))->Dot(Real(F("y")))}; }, "dot_x_y"},
      {"Dot shorter", [] { return Vec{Real(F("x"))->Dot(Real(F("z")))}; }, "dot_x_z"},
      {"Mean, StdDev", [] {
         RealRef b = Real(F("x"));
         return Vec{b->Mean(), b->StdDev()};
       }, "x_mean_std"},
      {"Min, max with index", [] {
         RealRef b = Real(F("x"));
         // -1 is not a valid position, so an index that was never written would show up in the
         // comparison.
         int32_t lo = -1, hi = -1;
         const double mn = b->GetMinIndex(lo), mx = b->GetMaxIndex(hi);
         // The variants with and without an index have to agree exactly, not just within a
         // tolerance.
         EXPECT_EQ(mn, b->GetMinValue());
         EXPECT_EQ(mx, b->GetMaxValue());
         return Vec{mn, double(lo), mx, double(hi)};
       }, "x_min_max"},
      {"Norms", [] {
         RealRef b = Real(F("x"));
         RealRef y = Real(F("y"));
         return Vec{b->Norm(y, ntL1Norm), b->Norm(y, ntL2Norm), b->Norm(y, ntCNorm)};
       }, "norm_y_x"},
      {"Norms of a shorter source", [] {
         RealRef b = Real(F("x"));
         RealRef z = Real(F("z"));
         return Vec{b->Norm(z, ntL1Norm), b->Norm(z, ntL2Norm), b->Norm(z, ntCNorm)};
       }, "norm_z_x"},
      {"GetMin range", [] { return Vec{Real(F("x"))->GetMin(2, 7)}; }, "x_min_2_7"},
      {"GetMax range", [] { return Vec{Real(F("x"))->GetMax(2, 7)}; }, "x_max_2_7"},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(c.Run(), F(c.Expected))) << c.Name;
}

TEST_F(RealBufferTest, ConversionsAgainstNumpy) {
  RealRef b = Real(F("conv_in"));
  const size_t n = b->GetSize();
  // The conversions are given a bare pointer and write as many values as the buffer has samples,
  // so each array must have at least n elements.
  std::vector<int32_t> ints(n);
  std::vector<int16_t> shorts(n);
  std::vector<float> singles(n);
  const auto widen = [](const auto& AValues) { return Vec(AValues.begin(), AValues.end()); };
  // True rounds to the nearest integer and false cuts off toward zero.
  b->ToInt(ints.data(), true);
  EXPECT_TRUE(Near(widen(ints), F("conv_int_near")));
  // The truncated values stay in the array on purpose: FromInt reads them back further down, as
  // FromShort does with the truncated shorts.
  b->ToInt(ints.data(), false);
  EXPECT_TRUE(Near(widen(ints), F("conv_int_zero")));
  b->ToShort(shorts.data(), true);
  EXPECT_TRUE(Near(widen(shorts), F("conv_short_near")));
  b->ToShort(shorts.data(), false);
  EXPECT_TRUE(Near(widen(shorts), F("conv_short_zero")));
  b->ToSingle(singles.data());
  EXPECT_TRUE(Near(widen(singles), F("conv_single")));

  // And back: the buffer's size decides how many values are read.
  b->FromSingle(singles.data());
  EXPECT_TRUE(Near(Values(b), F("conv_single")));
  b->FromInt(ints.data());
  EXPECT_TRUE(Near(Values(b), F("conv_int_zero")));
  b->FromShort(shorts.data());
  EXPECT_TRUE(Near(Values(b), F("conv_short_zero")));

  // Rounding ties, wrap-around and saturation at the edges.
  RealRef s = Real({2.5, 3.5, 40000.0});
  int16_t out[3];
  s->ToShort(out, true);
  // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. A short out of range keeps its
  // low 16 bits: 40000 - 65536 = -25536.
  EXPECT_EQ(Vec(out, out + 3), (Vec{2, 4, -25536}));
  RealRef big = Real({3.0e9});
  int32_t i32 = 0;
  big->ToInt(&i32, true);
  // Conversion to 32 bits saturates where the conversion to short wraps around: 3.0e9 becomes the
  // largest int32_t.
  EXPECT_EQ(i32, 2147483647);
}

TEST_F(RealBufferTest, ConstructorsFromOtherTypes) {
  const uint8_t bytes[] = {0, 128, 255};
  const uint16_t words[] = {0, 1000, 65535};
  const int16_t smallints[] = {-32768, -1, 32767};
  // The upper two values have the top bit set and would come out negative if they were read as
  // signed numbers.
  const uint32_t cardinals[] = {0, 0x80000000u, 0xFFFFFFFFu};
  const int32_t integers[] = {INT32_MIN, 5, INT32_MAX};
  // 2^53 + 1 is the first positive integer a double cannot hold, so the middle value has to be
  // rounded, to 2^53.
  const int64_t int64s[] = {INT64_MIN, (int64_t(1) << 53) + 1, INT64_MAX};
  const uint64_t uint64s[] = {uint64_t(1) << 63, UINT64_MAX};
  const float singles[] = {0.1f, -2.5f};
  const double doubles[] = {1.0, 2.0, 3.0};
  const auto own = [](TWYRealBuffer* ABuffer) { return RealRef(static_cast<IWYRealBuffer*>(ABuffer)); };
  struct Case {
    const char* Name;
    RealRef Buffer;
    Vec Expected;
  };
  // The last argument of the integer constructors divides each value: the byte 128 with 255.0
  // gives about 0.502. A divisor of 1 must give back the plain numbers, including both ends of the
  // range, and a negative one must flip the signs.
  const Case cases[] = {
      {"bytes / 255", own(TWYRealBuffer::CreateByteData(bytes, 3, 255.0)), F("byte_255")},
      {"bytes / 1", own(TWYRealBuffer::CreateByteData(bytes, 3, 1.0)), {0, 128, 255}},
      {"words / 7", own(TWYRealBuffer::CreateWordData(words, 3, 7.0)), F("word_7")},
      {"smallints / 3", own(TWYRealBuffer::CreateSmallIntData(smallints, 3, 3.0)), F("smallint_3")},
      {"smallints / 1", own(TWYRealBuffer::CreateSmallIntData(smallints, 3, 1.0)), {-32768, -1, 32767}},
      {"cardinals / 10", own(TWYRealBuffer::CreateCardinalData(cardinals, 3, 10.0)), F("cardinal_10")},
      {"integers / -2", own(TWYRealBuffer::CreateIntegerData(integers, 3, -2.0)), F("integer_m2")},
      {"integers / 1", own(TWYRealBuffer::CreateIntegerData(integers, 3, 1.0)), {INT32_MIN, 5, INT32_MAX}},
      {"int64 / 1", own(TWYRealBuffer::CreateInt64Data(int64s, 3, 1.0)), F("int64_1")},
      {"uint64 / 2", own(TWYRealBuffer::CreateUInt64Data(uint64s, 2, 2.0)), F("uint64_2")},
      {"uint64 / 1", own(TWYRealBuffer::CreateUInt64Data(uint64s, 1, 1.0)), {9223372036854775808.0}},
      {"singles", own(TWYRealBuffer::CreateSingleData(singles, 2)), {double(0.1f), -2.5}},
      {"doubles", own(TWYRealBuffer::CreateData(doubles, 3)), {1, 2, 3}},
      {"value", own(TWYRealBuffer::CreateValue(7.5, 4)), {7.5, 7.5, 7.5, 7.5}},
      {"list", own(TWYRealBuffer::CreateArrayList(TArrayList<double>::Create()->Add(4.0)->Add(-1.0))), {4, -1}},
      {"empty", own(TWYRealBuffer::Create()), {}},
      {"zero samples", own(TWYRealBuffer::CreateSize(0)), {}},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(Values(c.Buffer), c.Expected, 1e-15)) << c.Name;
  // A buffer without samples has no block at all, so Read gives a null pointer and callers must
  // look at the size first.
  EXPECT_EQ(RealRef(static_cast<IWYRealBuffer*>(TWYRealBuffer::Create()))->Read(), nullptr);
  // The constructor counts samples, not bytes: 5 doubles take 40 bytes.
  EXPECT_EQ(RealRef(static_cast<IWYRealBuffer*>(TWYRealBuffer::CreateSize(5)))->GetByteSize(), 40u);
}

TEST_F(RealBufferTest, ZeroDivisorsGiveTheAgreedValues) {
  // Stored results and displays rely on these numbers, the asymmetric
  // negative one included.
  RealRef b = Real({1, -1, 0, 4});
  // Over a zero, a positive sample gives 1e15, a negative one -1e14 and a zero gives 0. The last
  // pair, 4 / 2, shows that ordinary divisions in the same call are not affected.
  b->Divide(Real({0, 0, 0, 2}));
  EXPECT_EQ(Values(b), (Vec{1e15, -1e14, 0.0, 2}));
  RealRef c = Real({1, -1});
  // The sign of the zero counts as well. 1 / -0.0 and -1 / 0.0 would both be minus infinity, and
  // so both give -1e14.
  c->Divide(Real({-0.0, 0.0}));
  EXPECT_EQ(Values(c), (Vec{-1e14, -1e14}));
}

TEST_F(RealBufferTest, NeutralValuesNeitherChangeNorCopy) {
  struct Case {
    const char* Name;
    std::function<void(const RealRef&)> Operation;
  };
  // DivideValue by 0 belongs here because it leaves the buffer alone, unlike Divide, which
  // replaces each sample that meets a zero.
  const Case cases[] = {
      {"AddValue 0", [](const RealRef& b) { b->AddValue(0.0); }},
      {"SubtractValue 0", [](const RealRef& b) { b->SubtractValue(0.0); }},
      {"MultiplyValue 1", [](const RealRef& b) { b->MultiplyValue(1.0); }},
      {"DivideValue 1", [](const RealRef& b) { b->DivideValue(1.0); }},
      {"DivideValue 0", [](const RealRef& b) { b->DivideValue(0.0); }},
  };
  for (const Case& c : cases) {
    RealRef a = Real({1, 2, 3});
    RealRef b = ShareReal(a);
    c.Operation(b);
    // Equal pointers show that b still sits on a's block. Merely getting the values right would
    // not prove that no copy was made.
    EXPECT_EQ(b->Read(), a->Read()) << c.Name;
    EXPECT_EQ(Values(b), (Vec{1, 2, 3})) << c.Name;
  }
}

// Arguments the primitives refuse (a zero divisor, a negative magnitude, an
// empty source, a nil pointer) change nothing: a shared block is neither
// replaced nor changed.
TEST_F(RealBufferTest, ArgumentsThePrimitivesRefuseKeepTheValues) {
  struct Case {
    const char* Name;
    std::function<void(const RealRef&)> Operation;
  };
  const Case cases[] = {
      {"Normalize by 0", [](const RealRef& b) { b->Normalize(1, 0); }},
      {"NormalizeFrom by 0", [](const RealRef& b) { b->NormalizeFrom(Real({4, 5, 6}), 0, 0); }},
      {"ThresholdFrom empty", [](const RealRef& b) { b->ThresholdFrom(Real({}), 1, ttGreaterThan); }},
      {"SqrFrom empty", [](const RealRef& b) { b->SqrFrom(Real({})); }},
      {"SqrtFrom empty", [](const RealRef& b) { b->SqrtFrom(Real({})); }},
      {"AbsFrom empty", [](const RealRef& b) { b->AbsFrom(Real({})); }},
      {"ExpFrom empty", [](const RealRef& b) { b->ExpFrom(Real({})); }},
      {"LnFrom empty", [](const RealRef& b) { b->LnFrom(Real({})); }},
      {"AutoCorr empty", [](const RealRef& b) { b->AutoCorr(Real({}), actBiased); }},
      {"VectorJaehne negative", [](const RealRef& b) { b->VectorJaehne(-1); }},
      {"FromInt nil", [](const RealRef& b) { b->FromInt(nullptr); }},
      {"FromShort nil", [](const RealRef& b) { b->FromShort(nullptr); }},
      {"FromSingle nil", [](const RealRef& b) { b->FromSingle(nullptr); }},
  };
  for (const Case& c : cases) {
    // Both kinds of block are tried. A shared one would be copied if the operation asked for write
    // access before checking its arguments; one held alone shows that the values themselves are
    // left as they were.
    for (bool sharedBlock : {false, true}) {
      RealRef b = Real({1, 2, 3});
      RealRef other = sharedBlock ? ShareReal(b) : nullptr;
      // Taken after the sharing and before the operation, so a block swapped for another with
      // equal contents is noticed too.
      const double* before = b->Read();
      c.Operation(b);
      EXPECT_EQ(Values(b), (Vec{1, 2, 3})) << c.Name << " " << sharedBlock;
      EXPECT_EQ(b->Read(), before) << c.Name << " " << sharedBlock;
      if (other) {
        EXPECT_EQ(Values(other), (Vec{1, 2, 3})) << c.Name;
      }
    }
  }
}

TEST_F(RealBufferTest, WritersGetTheirOwnStorageAndReadersNever) {
  struct Case {
    const char* Name;
    std::function<void(const RealRef&)> Operation;
    Vec Expected;
  };
  // Modify keeps the old samples, so changing the first one gives {8, 2, 3}. The Write case fills
  // all 24 bytes and relies on nothing that was there before. In "SqrFrom itself" source and
  // target are one buffer, so its samples must survive the separation from the shared block.
  const Case cases[] = {
      {"SetItem", [](const RealRef& b) { b->SetItem(1, 9); }, {1, 9, 3}},
      {"Add", [](const RealRef& b) { b->Add(Real({1, 1, 1})); }, {2, 3, 4}},
      {"SetValue", [](const RealRef& b) { b->SetValue(5); }, {5, 5, 5}},
      {"Zero", [](const RealRef& b) { b->Zero(); }, {0, 0, 0}},
      {"Normalize", [](const RealRef& b) { b->Normalize(1, 2); }, {0, 0.5, 1}},
      {"Sqr", [](const RealRef& b) { b->Sqr(); }, {1, 4, 9}},
      {"SqrFrom itself", [](const RealRef& b) { b->SqrFrom(b); }, {1, 4, 9}},
      {"Modify", [](const RealRef& b) { b->Modify()[0] = 8; }, {8, 2, 3}},
      {"Write", [](const RealRef& b) { std::memcpy(b->Write(), Vec{7, 7, 7}.data(), 24); }, {7, 7, 7}},
  };
  for (const Case& c : cases) {
    RealRef a = Real({1, 2, 3});
    RealRef b = ShareReal(a);
    const double* shared = a->Read();
    EXPECT_EQ(b->Read(), shared);
    EXPECT_EQ(b->GetItem(2), 3);
    // 1 + 4 + 9 = 14. Here both operands lie on the same block, and reading them must not separate
    // the two.
    EXPECT_EQ(b->Dot(a), 14);
    EXPECT_EQ(b->Read(), shared) << c.Name << ": reading copied";
    c.Operation(b);
    // The writer moves to a new block, while a keeps both the old one and its values. Pointers
    // taken from a earlier therefore stay good.
    EXPECT_NE(b->Read(), shared) << c.Name;
    EXPECT_EQ(Values(b), c.Expected) << c.Name;
    EXPECT_EQ(Values(a), (Vec{1, 2, 3})) << c.Name;
    EXPECT_EQ(a->Read(), shared) << c.Name;
  }
}

TEST_F(RealBufferTest, ItemAccessChecksTheIndex) {
  RealRef b = Real({1, 2, 3, 4, 5});
  EXPECT_EQ(b->GetItem(4), 5);
  struct Case {
    int32_t Index;
    const char* Message;
  };
  // The first index past the end and a negative one are both refused. The message prints the index
  // as an unsigned 32-bit number, so -1 reads 4294967295.
  for (const Case& c : {Case{5, "Index out of range = 5"}, Case{-1, "Index out of range = 4294967295"}}) {
    // The exception is caught by hand because its text is checked too; ADD_FAILURE covers the case
    // where nothing is thrown.
    try {
      b->GetItem(c.Index);
      ADD_FAILURE() << c.Index;
    } catch (const ERangeError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  // SetItem has made the buffer unique before it checks.
  RealRef shared = ShareReal(b);
  EXPECT_THROW(b->SetItem(5, 0), ERangeError);
  // The failed write has already given b a block of its own, with the values unchanged.
  EXPECT_NE(b->Read(), shared->Read());
  b->SetItem(0, 7);
  EXPECT_EQ(b->GetItem(0), 7);
  EXPECT_EQ(shared->GetItem(0), 1);
}

TEST_F(RealBufferTest, ExtremesOfEmptyBuffersAndRanges) {
  RealRef empty = Real({});
  // Starting from 7 shows that an empty buffer sets the index to 0 rather than leaving it as it
  // was.
  int32_t index = 7;
  EXPECT_EQ(empty->GetMinValue(), 0.0);
  EXPECT_EQ(empty->GetMaxValue(), 0.0);
  EXPECT_EQ(empty->GetMinIndex(index), 0.0);
  EXPECT_EQ(index, 0);
  index = 7;
  EXPECT_EQ(empty->GetMaxIndex(index), 0.0);
  EXPECT_EQ(index, 0);
  // With no sample to contradict it, an empty buffer equals whatever value is asked for.
  EXPECT_TRUE(empty->IsEqualToValue(3.0));
  EXPECT_EQ(empty->Mean(), 0.0);
  EXPECT_EQ(empty->StdDev(), 0.0);
  EXPECT_EQ(empty->Dot(Real({1})), 0.0);
  EXPECT_EQ(Real({4})->StdDev(), 0.0);

  RealRef m = Real({3, 1, 1});
  // The minimum 1 occurs at positions 1 and 2, and the first of them is reported.
  EXPECT_EQ(m->GetMinIndex(index), 1.0);
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(m->IsEqualToValue(1.0));
  EXPECT_TRUE(Real({2, 2})->IsEqualToValue(2.0));

  RealRef five = Real({5, 9, 2, 8, 4});
  struct Case {
    int32_t Begin, End;
    double Min, Max;
  };
  // [begin, end) after clamping; a begin past the end falls back to the last sample.
  const Case cases[] = {
      {2, 100, 2, 8}, {-3, 2, 5, 9}, {10, 100, 4, 4}, {0, 5, 2, 9},
      // Empty buffer ranges have no extreme (the clamped range would start before the buffer).
      {3, 3, 0, 0}, {4, 1, 0, 0}, {0, -1, 0, 0},
  };
  // Traced on {5, 9, 2, 8, 4}: 2..100 is cut to the samples 2, 8, 4 and gives 2 and 8; -3..2 is
  // cut to 5, 9; 10..100 starts past the end and leaves only the last sample, 4.
  for (const Case& c : cases) {
    EXPECT_EQ(five->GetMin(c.Begin, c.End), c.Min) << c.Begin << ".." << c.End;
    EXPECT_EQ(five->GetMax(c.Begin, c.End), c.Max) << c.Begin << ".." << c.End;
  }
  EXPECT_EQ(empty->GetMin(0, 10), 0.0);
  EXPECT_EQ(empty->GetMax(-1, 1), 0.0);
}

TEST_F(RealBufferTest, RestrictedExtremesPassOverMissingValues) {
  struct Case {
    Vec Values;
    int32_t Begin, End;
    double Min, Max;
  };
  // Unlike GetMin and GetMax, the end counts as part of the range here: 0..2 covers three samples.
  // Only plus and minus Max are passed over as missing; an infinity is a real value and can be the
  // minimum.
  const Case cases[] = {
      {{5, Max, 2}, 0, 2, 2, 5},
      // A missing first sample does not decide the result.
      {{Max, 5, 3}, 0, 2, 3, 5},
      {{-Max, 4, 6}, 0, 2, 4, 6},
      {{Max, -Max}, 0, 1, 0, 0}, // all missing
      {{1, 2, 3}, 2, 1, 0, 0},   // begin after end
      {{1, 2, 3}, -5, 99, 1, 3}, // clamped, end inclusive
      {{1, 2, 3}, 5, 9, 3, 3},   // begin past the end: the last sample
      {{}, 0, 0, 0, 0},
      {{-std::numeric_limits<double>::infinity(), 2}, 0, 1, -std::numeric_limits<double>::infinity(), 2},
  };
  for (const Case& c : cases) {
    RealRef b = Real(c.Values);
    EXPECT_EQ(b->GetMinRestricted(c.Begin, c.End), c.Min) << c.Values.size() << " " << c.Begin;
    EXPECT_EQ(b->GetMaxRestricted(c.Begin, c.End), c.Max) << c.Values.size() << " " << c.Begin;
  }
}

TEST_F(RealBufferTest, SizesOfOperandsAreHonoured) {
  // Sources shorter than this buffer: only their samples are read.
  RealRef b = Real(F("x"));
  // The threshold cuts 5 down to 1 and lets -5 through. The source ends there, so the third sample
  // keeps the value it had in x.
  b->ThresholdFrom(Real({5, -5}), 1.0, ttGreaterThan);
  EXPECT_EQ(b->GetItem(0), 1.0);
  EXPECT_EQ(b->GetItem(1), -5.0);
  EXPECT_EQ(b->GetItem(2), F("x")[2]);

  RealRef a = Real(F("x"));
  a->AutoCorr(Real(F("z")), actNormal);
  const Vec values = Values(a);
  // The nine samples of z fill the first nine places; from the tenth on the old contents remain.
  EXPECT_TRUE(Near(Vec(values.begin(), values.begin() + 9), F("z_autocorr")));
  EXPECT_EQ(values[9], F("x")[9]);

  // Convolution sizes; an empty operand gives an empty buffer.
  RealRef c = Real({1, 2});
  // A convolution sets its own size: 4 + 3 - 1 = 6 samples replace the two that were there. The
  // fourth of them is 2 + 3 + 4 = 9, and toward the ends fewer samples overlap.
  c->Convolve(Real({1, 2, 3, 4}), Real({1, 1, 1}));
  EXPECT_EQ(Values(c), (Vec{1, 3, 6, 9, 7, 4}));
  c->Convolve(Real({}), Real({1, 2}));
  EXPECT_EQ(c->GetSize(), 0u);
  // Filled again, so that an empty second operand also has something to clear.
  c = Real({1, 2});
  c->Convolve(Real({1, 2}), Real({}));
  EXPECT_EQ(c->GetSize(), 0u);

  // Cross-correlation with an empty source: every lag is 0.
  RealRef d = Real({9, 9, 9});
  // The size of d stays 3, and the nines must be overwritten rather than left in place.
  d->CrossCorr(Real({}), Real({1, 2}), 0);
  EXPECT_EQ(Values(d), (Vec{0, 0, 0}));
}

TEST_F(RealBufferTest, EqualityIsBitwiseAndTyped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN is not equal to itself as a number, but its bits are the same. In the next check the
  // zeros are equal as numbers and differ in the sign bit.
  EXPECT_TRUE(Real({1, nan})->IsEqual(Real({1, nan})));
  EXPECT_FALSE(Real({0.0})->IsEqual(Real({-0.0})));
  EXPECT_FALSE(Real({1, 2})->IsEqual(Real({1, 2, 3})));
  RealRef b = Real({1, 2});
  Ref<IWYDataBuffer> bytes(static_cast<IWYGenericBuffer*>(TWYMemoryBuffer::CreateSize(16)));
  // The same 16 bytes lie in both buffers, so only the type can make the two comparisons differ.
  std::memcpy(bytes->ByteWrite(), b->Read(), 16);
  EXPECT_FALSE(b->IsEqual(bytes));
  EXPECT_TRUE(bytes->IsEqual(b)); // the untyped buffer compares bytes only
}

TEST_F(RealBufferTest, CopyToCountsSamplesBetweenRealBuffers) {
  RealRef source = Real({0, 1, 2, 3, 4});
  RealRef target = Real({9, 9, 9, 9, 9, 9});
  // Shares the target's block, which forces CopyTo to separate the target before writing. The
  // holder has to keep its nines.
  RealRef holder = ShareReal(target);
  // The arguments are the source start, the target, the target start and the count: samples 1 to 3
  // land at positions 2 to 4.
  source->CopyTo(1, target, 2, 3);
  EXPECT_EQ(Values(target), (Vec{9, 9, 1, 2, 3, 9}));
  EXPECT_EQ(Values(holder), (Vec{9, 9, 9, 9, 9, 9}));
  EXPECT_THROW(source->CopyTo(3, target, 0, 3), ERangeError);
  EXPECT_THROW(source->CopyTo(0, target, 4, 3), ERangeError);

  // Into any other buffer the same numbers are bytes.
  Ref<IWYDataBuffer> bytes(static_cast<IWYGenericBuffer*>(TWYMemoryBuffer::CreateSize(8)));
  std::memset(bytes->ByteWrite(), 0, 8);
  source->CopyTo(1, bytes, 2, 3);
  // The pointers are offset in bytes, not samples: three bytes from offset 1 of the source are
  // expected at offset 2 of the target.
  EXPECT_EQ(std::memcmp(bytes->ByteRead() + 2, reinterpret_cast<const uint8_t*>(source->Read()) + 1, 3), 0);
}

TEST_F(RealBufferTest, SharingConstructorsAndCopies) {
  Ref<IWYDataBuffer> bytes(static_cast<IWYGenericBuffer*>(TWYMemoryBuffer::CreateSize(16)));
  // The real buffer is laid over the block of the untyped one without copying it, and 16 bytes
  // count as 2 samples.
  RealRef universal(static_cast<IWYRealBuffer*>(TWYRealBuffer::CreateUniversal(bytes)));
  EXPECT_EQ(universal->GetSize(), 2u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(universal->Read()), bytes->ByteRead());

  RealRef a = Real({1, 2, 3});
  a->AddCustom(Tag(3));
  RealRef copy(static_cast<IWYRealBuffer*>(static_cast<TWYRealBuffer*>(a->MakeCopy())));
  // A copy shares the samples but gets its own instance of the attached custom data, as the checks
  // below show.
  EXPECT_EQ(copy->Read(), a->Read());
  ASSERT_EQ(copy->GetCustomCount(), 1);
  EXPECT_NE(copy->GetCustom(0).Get(), a->GetCustom(0).Get());
  EXPECT_TRUE(copy->IsEqual(a));

  // The virtual constructor counts samples.
  TObject* made = ClassOf<TWYRealBuffer>()->CreateInstance<uint32_t>(4u);
  RealRef viaClass(static_cast<IWYRealBuffer*>(static_cast<TWYRealBuffer*>(made)));
  EXPECT_EQ(viaClass->GetByteSize(), 32u);
  EXPECT_EQ(GetClass("TWYRealBuffer"), ClassOf<TWYRealBuffer>());
}

TEST_F(RealBufferTest, AccessObjectsAndEnumerator) {
  using M = TBufferAccessMode;
  RealRef a = Real({1, 2, 3});
  Ref<IWYRealBufferAccess> read = a->Data({M::Read});
  EXPECT_EQ(read->GetSize(), 3u);
  EXPECT_EQ(read->GetByteSize(), 24u);
  RealRef other = ShareReal(a);
  // Read access leaves the block shared. Asking for write access as well moves a to its own block,
  // and the samples come along: own[2] is still 3.
  EXPECT_EQ(read->Data(), other->Read());
  Ref<IWYRealBufferAccess> modify = a->Data({M::Read, M::Write});
  double* own = modify->Data();
  EXPECT_NE(own, other->Read());
  EXPECT_EQ(own[2], 3);

  std::vector<double> seen;
  Ref<IEnumerator<double>> e = a->GetEnumerator();
  while (e->MoveNext()) seen.push_back(e->Current());
  EXPECT_EQ(seen, (Vec{1, 2, 3}));
  // The buffer can also be enumerated through the general interface, and each call gives a fresh
  // enumerator standing before the first sample.
  Ref<IEnumerable<double>> enumerable = a.As<IEnumerable<double>>();
  EXPECT_TRUE(enumerable->GetEnumerator()->MoveNext());
}

TEST_F(RealBufferTest, JsonRoundTripWithCustomData) {
  RealRef a = Real(F("x"));
  a->AddCustom(Tag(21));
  a->GetSequenceStamp()->SetBufferNumber(5);
  const String text = TJsonSerialize::ToJson(a->GetInstance())->ToJson();
  // Checks that the text is JSON to an outside reader too, and not just something our own parser
  // accepts.
  ExpectJqAccepts(text);
  RealRef b(static_cast<IWYRealBuffer*>(TWYRealBuffer::CreateSize(13)));
  TJsonSerialize::FromJson(TJson::Parse(text).Get(), b->GetInstance());
  // IsEqual compares bits, so the numbers in the text must carry enough digits to restore each
  // double exactly.
  EXPECT_TRUE(b->IsEqual(a));
  EXPECT_EQ(b->GetSequenceStamp()->GetBufferNumber(), 5);
  EXPECT_FALSE(b->GetSequenceStamp()->GetAvailable());
  ASSERT_EQ(b->GetCustomCount(), 1);
  EXPECT_EQ(TagValue(b->GetCustom(0)), 21);

  // As custom data of another object, a buffer is recreated by its class,
  // empty, and takes the stored item count: its samples come back.
  Ref<IWYData> holder = Tag(1);
  holder->AddCustom(RealRef(a));
  Ref<IWYComplexBuffer> complex =
      Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateValue(1.5, -2.5, 3));
  // A second buffer of another type follows the real one, which shows that each item comes back as
  // its own class and in the same order.
  holder->AddCustom(complex);
  const String nested = TJsonSerialize::ToJson(holder->GetInstance())->ToJson();
  ExpectJqAccepts(nested);
  // Starts without custom data, so the two items counted afterwards can only come from the text.
  Ref<IWYData> read = Tag(0);
  TJsonSerialize::FromJson(TJson::Parse(nested).Get(), read->GetInstance());
  ASSERT_EQ(read->GetCustomCount(), 2);
  // The cast proves that the reader created the stored class and not some common base.
  auto* readReal = dynamic_cast<TWYRealBuffer*>(read->GetCustom(0)->GetInstance());
  ASSERT_NE(readReal, nullptr);
  EXPECT_TRUE(Intf<IWYRealBuffer>(readReal)->IsEqual(a));
  auto* readComplex = dynamic_cast<TWYComplexBuffer*>(read->GetCustom(1)->GetInstance());
  ASSERT_NE(readComplex, nullptr);
  EXPECT_TRUE(Intf<IWYComplexBuffer>(readComplex)->IsEqual(complex));
}

} // namespace
} // namespace Korvane::FundoraTest
