// The complex buffer, the real matrix buffer, the real buffer list and the
// real matrix: operations against numpy results (fixtures/typed_buffers.txt),
// copy on write, element checks and the stored form.
#include "FundoraTestSupport.h"
#include "TypedBufferTestSupport.h"
#include "WYVariantStorages.h"

#include <numbers>

namespace Korvane::FundoraTest {
namespace {

// ---------------------------------------------------------------------------
// Complex buffer

Ref<IWYComplexBuffer> Cplx(const std::vector<double>& AInterleaved) {
  // Takes doubles laid out as re, im, re, im and pairs them into complex values. With {1, -2, 3,
  // 4} the loop makes (1, -2) and (3, 4). The test i + 1 < size drops an unpaired last number, and
  // because it adds rather than subtracts it also holds for an empty list, where size - 1 would
  // wrap.
  std::vector<TComplex> values;
  for (size_t i = 0; i + 1 < AInterleaved.size(); i += 2) values.push_back({AInterleaved[i], AInterleaved[i + 1]});
  return Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateData(values.data(), uint32_t(values.size())));
}

Ref<IWYComplexBuffer> CplxFixture(const char* AName) { return Cplx(TypedFixture<double>(AName)); }

// Flattens the buffer back to the interleaved form that Cplx takes, so results compare directly
// with fixture vectors. The cast relies on TComplex being exactly two doubles, Re first, without
// padding; the count is therefore doubled.
std::vector<double> ValuesOf(const Ref<IWYComplexBuffer>& ABuffer) {
  return Items(reinterpret_cast<const double*>(ABuffer->Read()), 2 * ABuffer->GetSize());
}

Ref<IWYRealBuffer> Reals(const std::vector<double>& AValues) {
  return Intf<IWYRealBuffer>(TWYRealBuffer::CreateData(AValues.data(), uint32_t(AValues.size())));
}

std::vector<double> ValuesOf(const Ref<IWYRealBuffer>& ABuffer) { return Items(ABuffer->Read(), ABuffer->GetSize()); }

class ComplexBufferTest : public BufferTest {};

TEST_F(ComplexBufferTest, BufferOperationsAgainstNumpy) {
  using TOp = void (IWYComplexBuffer::*)(const Ref<IWYComplexBuffer>&);
  // Each name is both the key of the expected result in the fixtures and the label printed on
  // failure, so renaming a case means renaming its fixture.
  const std::pair<const char*, TOp> cases[] = {
      {"c_add", &IWYComplexBuffer::Add},
      {"c_sub", &IWYComplexBuffer::Subtract},
      {"c_mul", &IWYComplexBuffer::Multiply},
      {"c_div", &IWYComplexBuffer::Divide},
  };
  for (const auto& [name, op] : cases) {
    Ref<IWYComplexBuffer> a = CplxFixture("c");
    // This copy has to be made before the operation: it puts a second holder on the block, so the
    // operation must separate its own values before writing.
    Ref<IWYComplexBuffer> shared = Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateCopy(a));
    ((*a).*op)(CplxFixture("d"));
    EXPECT_TRUE(Near(ValuesOf(a), TypedFixture<double>(name))) << name;
    // The untouched copy is compared exactly, while computed results go through Near; a copy that
    // was only read has no rounding to forgive.
    EXPECT_EQ(ValuesOf(shared), TypedFixture<double>("c")) << name;
  }
}

TEST_F(ComplexBufferTest, ValueAndElementOperationsAgainstNumpy) {
  // The expected results belong to these constants. Changing v, the 2.5 or the 1.5 below calls for
  // new fixtures as well.
  const TComplex v{0.75, -1.25};
  struct Case {
    const char* Name;
    std::function<void(IWYComplexBuffer*)> Op;
  };
  const Case cases[] = {
      {"c_addvalue", [&](IWYComplexBuffer* b) { b->AddValue(v.Re, v.Im); }},
      {"c_subvalue", [&](IWYComplexBuffer* b) { b->SubtractValue(v.Re, v.Im); }},
      {"c_mulvalue", [&](IWYComplexBuffer* b) { b->MultiplyValue(v.Re, v.Im); }},
      {"c_divvalue", [&](IWYComplexBuffer* b) { b->DivideValue(v.Re, v.Im); }},
      {"c_normalize", [&](IWYComplexBuffer* b) { b->Normalize(v, 2.5); }},
      {"c_sqr", [](IWYComplexBuffer* b) { b->Sqr(); }},
      {"c_sqrt", [](IWYComplexBuffer* b) { b->Sqrt(); }},
      {"c_threshold_gt", [](IWYComplexBuffer* b) { b->Threshold(1.5, ttGreaterThan); }},
      {"c_threshold_lt", [](IWYComplexBuffer* b) { b->Threshold(1.5, ttLessThan); }},
  };
  // Every operation runs once with the buffer alone on its block and once with a copy sharing it,
  // since writing in place and separating first are different paths to the same values.
  for (bool sharedBlock : {false, true}) {
    for (const Case& c : cases) {
      Ref<IWYComplexBuffer> a = CplxFixture("c");
      Ref<IWYComplexBuffer> other = sharedBlock ? Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateCopy(a)) : nullptr;
      c.Op(a.Get());
      EXPECT_TRUE(Near(ValuesOf(a), TypedFixture<double>(c.Name))) << c.Name;
      // The copy exists only in the shared round; in the other round the reference is null and
      // there is nothing to compare.
      if (other) {
        EXPECT_EQ(ValuesOf(other), TypedFixture<double>("c")) << c.Name;
      }
    }
  }
  // The "from" forms write into this buffer from another one.
  const std::pair<const char*, std::function<void(IWYComplexBuffer*, const Ref<IWYComplexBuffer>&)>> from[] = {
      {"c_normalize", [&](IWYComplexBuffer* b, const Ref<IWYComplexBuffer>& s) { b->NormalizeFrom(s, v, 2.5); }},
      {"c_sqr", [](IWYComplexBuffer* b, const Ref<IWYComplexBuffer>& s) { b->SqrFrom(s); }},
      {"c_sqrt", [](IWYComplexBuffer* b, const Ref<IWYComplexBuffer>& s) { b->SqrtFrom(s); }},
      {"c_threshold_gt", [](IWYComplexBuffer* b, const Ref<IWYComplexBuffer>& s) { b->ThresholdFrom(s, 1.5, ttGreaterThan); }},
  };
  for (const auto& [name, op] : from) {
    // The target gets its size up front because these forms fill the values it already has; they
    // do not grow or shrink it to fit the source, as the test of shorter sources shows.
    Ref<IWYComplexBuffer> target = Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateSize(9));
    op(target.Get(), CplxFixture("c"));
    EXPECT_TRUE(Near(ValuesOf(target), TypedFixture<double>(name))) << name;
  }
}

TEST_F(ComplexBufferTest, ShorterSourcesAreReadOnlyAsFarAsTheyGo) {
  // A source shorter than this buffer: only its values are read and written.
  Ref<IWYComplexBuffer> target = Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateValue(9.0, 9.0, 9));
  // The one source value (3, 4) has magnitude 5, above the limit 1, so it is scaled back to
  // magnitude 1: 3/5 = 0.6 and 4/5 = 0.8. The other eight values of the target stay (9, 9).
  target->ThresholdFrom(Cplx({3, 4}), 1.0, ttGreaterThan);
  EXPECT_TRUE(Near(ValuesOf(target), {0.6, 0.8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}));
  Ref<IWYComplexBuffer> corr = Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateSize(9));
  // The target has more values than the source here, so the correlation also has to fill positions
  // for lags that the shorter source cannot reach.
  corr->AutoCorr(CplxFixture("d"), actBiased);
  EXPECT_TRUE(Near(ValuesOf(corr), TypedFixture<double>("c_autocorr_short_biased")));
  // An empty source is not a no-op for AutoCorr: the target still holds the biased result from the
  // step above, and all of it must become zero. This differs from ThresholdFrom, which leaves what
  // it has no source for.
  corr->AutoCorr(Intf<IWYComplexBuffer>(TWYComplexBuffer::Create()), actNormal);
  EXPECT_TRUE(corr->IsEqualToValue(TComplex{}));
}

TEST_F(ComplexBufferTest, ArgumentsThePrimitivesRefuseKeepTheValues) {
  Ref<IWYComplexBuffer> a = CplxFixture("c");
  Ref<IWYComplexBuffer> other = Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateCopy(a));
  // A scale of zero would mean dividing by zero, so the call changes nothing.
  a->Normalize(TComplex{1, 1}, 0.0);
  EXPECT_EQ(ValuesOf(a), TypedFixture<double>("c"));
  // Equal pointers prove more than equal values: the refused call did not even separate the buffer
  // from the block it shares with the copy.
  EXPECT_EQ(a->Read(), other->Read());
  Ref<IWYComplexBuffer> target = Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateValue(2.0, 3.0, 4));
  // In the "from" form a refusal must leave the target's old values, neither zeros nor the
  // source's values. That is why the target starts at (2, 3), which neither outcome would produce
  // by chance.
  target->NormalizeFrom(a, TComplex{}, 0.0);
  EXPECT_TRUE(target->IsEqualToValue(TComplex{2, 3}));
  // A negative limit cannot bound a magnitude, which is never below zero, so this call is refused
  // too.
  target->ThresholdFrom(a, -1.0, ttLessThan);
  EXPECT_TRUE(target->IsEqualToValue(TComplex{2, 3}));
}

TEST_F(ComplexBufferTest, ABufferMayBeItsOwnOperand) {
  for (bool sharedBlock : {false, true}) {
    Ref<IWYComplexBuffer> a = CplxFixture("c");
    Ref<IWYComplexBuffer> other = sharedBlock ? Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateCopy(a)) : nullptr;
    // Each autocorrelation value is built from many source values. Writing results straight over
    // the source would spoil the input of the later ones, so the result must match the one
    // computed into a separate target.
    a->AutoCorr(a, actNormal);
    EXPECT_TRUE(Near(ValuesOf(a), TypedFixture<double>("c_autocorr_normal"))) << sharedBlock;
    a = CplxFixture("c");
    // The copy is renewed along with the buffer; the previous one shares the block of the buffer
    // just replaced and would leave the new one unshared.
    other = sharedBlock ? Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateCopy(a)) : nullptr;
    a->SqrFrom(a);
    EXPECT_TRUE(Near(ValuesOf(a), TypedFixture<double>("c_sqr"))) << sharedBlock;
    a = CplxFixture("c");
    other = sharedBlock ? Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateCopy(a)) : nullptr;
    // Subtracting a finite value from itself gives exactly zero, so no tolerance is needed. A
    // right operand that was read after being overwritten would show up here in the shared round
    // as well.
    a->Subtract(a);
    EXPECT_TRUE(a->IsEqualToValue(TComplex{})) << sharedBlock;
    if (other) {
      EXPECT_EQ(ValuesOf(other), TypedFixture<double>("c"));
    }
  }
}

TEST_F(ComplexBufferTest, ReductionsAndRealPartsAgainstNumpy) {
  Ref<IWYComplexBuffer> c = CplxFixture("c");
  const TComplex dot = c->Dot(CplxFixture("d"));
  EXPECT_TRUE(Near({dot.Re, dot.Im}, TypedFixture<double>("c_dot")));
  const TComplex mean = c->Mean();
  EXPECT_TRUE(Near({mean.Re, mean.Im}, TypedFixture<double>("c_mean")));
  // These methods return a new real buffer with one number per complex value and take no
  // arguments, so one table of member pointers can drive them all from the same source.
  const std::pair<const char*, Ref<IWYRealBuffer> (IWYComplexBuffer::*)()> parts[] = {
      {"c_phase", &IWYComplexBuffer::Phase},     {"c_magnitude", &IWYComplexBuffer::Magnitude},
      {"c_power", &IWYComplexBuffer::PowerSpectrum}, {"c_real", &IWYComplexBuffer::GetReal},
      {"c_imag", &IWYComplexBuffer::GetImaginary},
  };
  for (const auto& [name, op] : parts) EXPECT_TRUE(Near(ValuesOf(((*c).*op)()), TypedFixture<double>(name))) << name;

  const std::pair<const char*, TWYAutoCorrType> corr[] = {
      {"c_autocorr_normal", actNormal}, {"c_autocorr_biased", actBiased}, {"c_autocorr_unbiased", actUnbiased}};
  for (const auto& [name, type] : corr) {
    // A fresh target for each type keeps the result of one normalization from hiding a missing
    // write in the next.
    Ref<IWYComplexBuffer> r = Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateSize(9));
    r->AutoCorr(c, type);
    EXPECT_TRUE(Near(ValuesOf(r), TypedFixture<double>(name))) << name;
  }
  Ref<IWYComplexBuffer> cross = Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateSize(6));
  cross->CrossCorr(CplxFixture("d"), c, -2);
  EXPECT_TRUE(Near(ValuesOf(cross), TypedFixture<double>("c_crosscorr_m2")));
}

// Near the ends of the double range the buffer's magnitude and quotients
// stay accurate where squaring the parts would overflow or underflow.
TEST_F(ComplexBufferTest, MagnitudeAndQuotientsOfExtremeValuesAgainstNumpy) {
  // Compares with a tolerance relative to each expected value, because a fixed one would be
  // meaningless at such magnitudes: far too strict for 1e200 and satisfied by anything near
  // 1e-200. The factor 1e-15 is about four and a half times the double epsilon. An expected zero
  // must be met exactly.
  const auto Relative = [](const std::vector<double>& AActual, const std::vector<double>& AExpected) {
    // The sizes are compared first, since the loop indexes both vectors by the length of the
    // expected one. In the loop, the negated <= makes a NaN fail; a plain > would let it pass.
    if (AActual.size() != AExpected.size()) return ::testing::AssertionFailure() << "size " << AActual.size();
    for (size_t i = 0; i < AExpected.size(); ++i)
      if (!(std::fabs(AActual[i] - AExpected[i]) <= 1e-15 * std::fabs(AExpected[i])))
        return ::testing::AssertionFailure() << "at " << i << ": " << AActual[i] << " != " << AExpected[i];
    return ::testing::AssertionSuccess();
  };
  const Ref<IWYComplexBuffer> a = Cplx(Fixture("ext_a"));
  EXPECT_TRUE(Relative(ValuesOf(a->Magnitude()), Fixture("ext_a_magnitude")));
  // Divide works in place, so the quotient gets a buffer of its own, loaded again from the
  // fixture.
  Ref<IWYComplexBuffer> q = Cplx(Fixture("ext_a"));
  q->Divide(Cplx(Fixture("ext_b")));
  EXPECT_TRUE(Relative(ValuesOf(q), Fixture("ext_a_div_b")));
  // Two equal values of magnitude about 1e200 divide to exactly one.
  Ref<IWYComplexBuffer> one = Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateValue(3e200, -4e200, 2));
  // The textbook quotient divides by re² + im², here 9e400 + 16e400. That is beyond the largest
  // double, about 1.8e308, and would turn the result into NaN. Scaling before multiplying avoids
  // this.
  one->DivideValue(3e200, -4e200);
  EXPECT_EQ(ValuesOf(one), (std::vector<double>{1.0, 0.0, 1.0, 0.0}));
}

TEST_F(ComplexBufferTest, EdgeCases) {
  // The mean is the signed mean of both parts; (0, 0) when there are no values.
  EXPECT_EQ(Cplx({1, -2, -3, 4})->Mean(), (TComplex{-1, 1}));
  EXPECT_EQ(Intf<IWYComplexBuffer>(TWYComplexBuffer::Create())->Mean(), TComplex{});

  EXPECT_EQ(ValuesOf(Cplx({3, 4})->Magnitude()), std::vector<double>{5});
  EXPECT_EQ(ValuesOf(Cplx({3, 4})->PowerSpectrum()), std::vector<double>{25});
  EXPECT_DOUBLE_EQ(Cplx({0, 1})->Phase()->GetItem(0), std::numbers::pi / 2);
  // Shows that Dot does not conjugate either side: i * i = -1, whereas a conjugating product would
  // give 1.
  EXPECT_EQ(Cplx({0, 1})->Dot(Cplx({0, 1})), (TComplex{-1, 0}));

  // The constructor takes its size from the longer part and fills the shorter one with zeros:
  // three reals and one imaginary give (1, 4), (2, 0), (3, 0). The next case does the same with
  // the real part as the shorter one.
  Ref<IWYComplexBuffer> made = Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateBuffers(Reals({1, 2, 3}), Reals({4})));
  EXPECT_EQ(ValuesOf(made), (std::vector<double>{1, 4, 2, 0, 3, 0}));
  made = Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateBuffers(Reals({1}), Reals({4, 5})));
  EXPECT_EQ(ValuesOf(made), (std::vector<double>{1, 4, 0, 5}));
  // SetBuffer goes the other way from the constructor and sizes by the shorter part: three reals
  // and one imaginary leave the single value (1, 4). The buffer had two values before, so the old
  // size is not kept either.
  made->SetBuffer(Reals({1, 2, 3}), Reals({4}));
  EXPECT_EQ(ValuesOf(made), (std::vector<double>{1, 4}));

  // CopyTo counts bytes: 16 bytes are one value.
  Ref<IWYComplexBuffer> target = Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateValue(TComplex{0, 0}, 2));
  // The first argument is an offset into the source, also in bytes. Skipping 16 passes over (1,
  // 2), so (3, 4) lands in the target's first value and its second stays zero.
  Cplx({1, 2, 3, 4})->CopyTo(16, target, 0, 16);
  EXPECT_EQ(ValuesOf(target), (std::vector<double>{3, 4, 0, 0}));

  Ref<IWYComplexBuffer> a = Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateValue(1.0, 2.0, 3));
  EXPECT_TRUE(a->IsEqualToValue(TComplex{1, 2}));
  // Both parts must match; an equal real part is not enough.
  EXPECT_FALSE(a->IsEqualToValue(TComplex{1, 0}));
  // The real buffer holds the same six doubles in the same order, yet the two are unequal: the
  // kind of buffer counts, not only the bytes.
  EXPECT_FALSE(a->IsEqual(Reals({1, 2, 1, 2, 1, 2})));
  a->Zero();
  EXPECT_TRUE(a->IsEqualToValue(TComplex{}));
  std::vector<TComplex> list{{1, 2}, {3, 4}};
  Ref<IWYComplexBuffer> fromList =
      Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateArrayList(TArrayList<TComplex>::CreateArray(list)));
  std::vector<TComplex> walked;
  // The enumerator starts in front of the first value, so MoveNext has to succeed before each
  // value is fetched.
  for (Ref<IEnumerator<TComplex>> e = fromList->GetEnumerator(); e->MoveNext();) walked.push_back(e->GenericGetCurrent());
  EXPECT_EQ(walked, list);
}

TEST_F(ComplexBufferTest, ItemsAreChecked) {
  Ref<IWYComplexBuffer> a = Cplx({1, 2, 3, 4});
  EXPECT_EQ(a->GetItem(1), (TComplex{3, 4}));
  TComplex item;
  a->GetItemProc(0, item);
  EXPECT_EQ(item, (TComplex{1, 2}));
  ExpectRangeError([&] { a->GetItem(2); }, "Index out of range = 2");
  // The index is reported as an unsigned 32-bit number, so -1 appears as 2^32 - 1 = 4294967295.
  ExpectRangeError([&] { a->GetItemProc(-1, item); }, "Index out of range = 4294967295");
  ExpectRangeError([&] { a->SetItem(2, TComplex{}); }, "Index out of range = 2");
  Ref<IWYComplexBuffer> other = Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateCopy(a));
  // Writing one item of a shared block must separate it first; the copy keeps (1, 2) in that
  // place.
  a->SetItem(0, TComplex{9, 9});
  EXPECT_EQ(ValuesOf(a), (std::vector<double>{9, 9, 3, 4}));
  EXPECT_EQ(ValuesOf(other), (std::vector<double>{1, 2, 3, 4}));
}

// ---------------------------------------------------------------------------
// Real matrix buffer, buffer list, real matrix

Ref<IWYRealMatrixBuffer> Matrix(const std::vector<double>& AValues, uint32_t ARows, uint32_t ACols) {
  // Values are taken row by row. The vector's length is not passed on, so the caller must supply
  // at least ARows * ACols values.
  return Intf<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateData(AValues.data(), ARows, ACols));
}

std::vector<double> ValuesOf(const Ref<IWYRealMatrixBuffer>& ABuffer) {
  return Items(ABuffer->Read(), uint32_t(ABuffer->GetRows() * ABuffer->GetCols()));
}

// Rows may differ in length, which a matrix buffer cannot represent; the tests use this to feed
// ragged data into matrix operations.
Ref<IWYRealBufferArray> List(const std::vector<std::vector<double>>& ARows) {
  Ref<IWYRealBufferDynamicArray> list = Intf<IWYRealBufferDynamicArray>(TWYRealBufferList::Create());
  for (const auto& row : ARows) list->Append(Reals(row));
  return list;
}

// Views a more derived array interface as the plain row-array interface. It refers to the same
// object, so writes through the result reach the original.
template <class I> Ref<IWYRealBufferArray> AsArray(const Ref<I>& AValue) { return Ref<IWYRealBufferArray>(AValue.Get()); }

class MatrixBufferTest : public BufferTest {};

TEST_F(MatrixBufferTest, ShapeAndCellChecks) {
  Ref<IWYRealMatrixBuffer> m = Intf<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateSize(2, 3));
  EXPECT_EQ(m->GetRows(), 2);
  EXPECT_EQ(m->GetCols(), 3);
  // Seen as an array, the matrix counts its rows, and the longest row is simply the column count.
  // Seen as a data buffer, it counts all 2 * 3 = 6 cells.
  EXPECT_EQ(m->GetCount(), 2);
  EXPECT_EQ(m->GetMaxSize(), 3);
  EXPECT_EQ(m->GetColCount(1), 3);
  EXPECT_EQ(Ref<IWYDataBuffer>(m.Query<IWYDataBuffer>())->GetSize(), 6u);
  // The column is checked first.
  ExpectRangeError([&] { m->GetCell(1, 3); }, "Column out of range = 3");
  ExpectRangeError([&] { m->GetCell(2, 0); }, "Row out of range = 2");
  // Row 5 is out of range too, but the column is the one reported, again as an unsigned number.
  ExpectRangeError([&] { m->SetCell(5, -1, 0); }, "Column out of range = 4294967295");
  ExpectRangeError([&] { m->GetRow(2); }, "Row out of range = 2");
  ExpectRangeError([&] { m->SetRow(-1, Reals({1})); }, "Row out of range = 4294967295");

  m = Intf<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateValue(7, 2, 3));
  EXPECT_EQ(ValuesOf(m), std::vector<double>(6, 7.0));
  Ref<IWYRealMatrixBuffer> other = Intf<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateCopy(m));
  m->SetCell(1, 2, 5);
  EXPECT_EQ(m->GetCell(1, 2), 5);
  EXPECT_EQ(other->GetCell(1, 2), 7);
  EXPECT_EQ(other->GetRows(), 2);

  // A row is a copy; setting a row copies as many values as fit.
  Ref<IWYRealBuffer> row = m->GetRow(1);
  EXPECT_EQ(ValuesOf(row), (std::vector<double>{7, 7, 5}));
  // Writing to the fetched row must not reach the matrix: cell (1, 0) stays 7.
  row->SetItem(0, 1);
  EXPECT_EQ(m->GetCell(1, 0), 7);
  // Three columns take 1, 2, 3 and drop the 4. In the next call the single 9 replaces only the
  // first cell, so the second row becomes 9, 7, 5.
  m->SetRow(0, Reals({1, 2, 3, 4}));
  m->SetRow(1, Reals({9}));
  EXPECT_EQ(ValuesOf(m), (std::vector<double>{1, 2, 3, 9, 7, 5}));
  std::vector<std::vector<double>> rows;
  for (Ref<IEnumerator<Ref<IWYRealBuffer>>> e = m->GetEnumerator(); e->MoveNext();) rows.push_back(ValuesOf(e->GenericGetCurrent()));
  EXPECT_EQ(rows, (std::vector<std::vector<double>>{{1, 2, 3}, {9, 7, 5}}));

  Ref<IWYRealMatrixBufferAccess> access = m->Data(TBufferAccessModes{TBufferAccessMode::Read});
  EXPECT_EQ(access->GetRows(), 2);
  EXPECT_EQ(access->GetCols(), 3);
  // Access for reading hands out the block itself, without making a copy.
  EXPECT_EQ(access->Data(), m->Read());
}

TEST_F(MatrixBufferTest, ConstructionFromOtherData) {
  // The longest row sets the column count and shorter rows are filled with zeros, so {4} becomes
  // 4, 0, 0.
  Ref<IWYRealMatrixBuffer> m = Intf<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateUniversal(List({{1, 2, 3}, {4}})));
  EXPECT_EQ(m->GetRows(), 2);
  EXPECT_EQ(m->GetCols(), 3);
  EXPECT_EQ(ValuesOf(m), (std::vector<double>{1, 2, 3, 4, 0, 0}));

  m->AddCustom(Tag(8));
  // Built from another matrix, the new one shares its block instead of copying cells, and custom
  // data comes along.
  Ref<IWYRealMatrixBuffer> shared = Intf<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateUniversal(m));
  EXPECT_EQ(shared->Read(), m->Read());
  EXPECT_EQ(TagValue(shared->GetCustom(0)), 8);

  Ref<IWYRealBuffer> samples = Reals({1, 2, 3, 4});
  // A real buffer becomes a matrix of one row over the same block, so the conversion copies no
  // values.
  Ref<IWYRealMatrixBuffer> row = Intf<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateUniversal(samples));
  EXPECT_EQ(row->GetRows(), 1);
  EXPECT_EQ(row->GetCols(), 4);
  EXPECT_EQ(row->Read(), samples->Read());
}

TEST_F(MatrixBufferTest, RowOperationsAgainstNumpy) {
  const std::vector<double> a = TypedFixture<double>("mat_a");
  // Rows of 5, 2 and 4 values, and a fourth row the 3-row matrix ignores.
  Ref<IWYRealBufferArray> right = List({TypedFixture<double>("mat_row0"), TypedFixture<double>("mat_row1"),
                                        TypedFixture<double>("mat_row2"), {1, 1, 1, 1}});
  using TOp = void (IWYRealBufferArray::*)(const Ref<IWYRealBufferArray>&);
  const std::pair<const char*, TOp> cases[] = {{"mat_add", &IWYRealBufferArray::Add},
                                               {"mat_sub", &IWYRealBufferArray::Subtract},
                                               {"mat_mul", &IWYRealBufferArray::Multiply},
                                               {"mat_div", &IWYRealBufferArray::Divide}};
  for (const auto& [name, op] : cases) {
    Ref<IWYRealMatrixBuffer> m = Matrix(a, 3, 4);
    // Holding a copy during each operation checks separation of the shared block together with the
    // arithmetic.
    Ref<IWYRealMatrixBuffer> other = Intf<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateCopy(m));
    ((*m).*op)(right);
    EXPECT_TRUE(Near(ValuesOf(m), TypedFixture<double>(name))) << name;
    EXPECT_EQ(ValuesOf(other), a) << name;
  }
  using TValueOp = void (IWYRealBufferArray::*)(double);
  const std::tuple<const char*, TValueOp, double> values[] = {{"mat_addvalue", &IWYRealBufferArray::AddValue, 1.5},
                                                              {"mat_mulvalue", &IWYRealBufferArray::MultiplyValue, -2.0},
                                                              {"mat_divvalue", &IWYRealBufferArray::DivideValue, 4.0}};
  for (const auto& [name, op, value] : values) {
    Ref<IWYRealMatrixBuffer> m = Matrix(a, 3, 4);
    ((*m).*op)(value);
    EXPECT_TRUE(Near(ValuesOf(m), TypedFixture<double>(name))) << name;
  }
  // Neutral values leave a shared block alone; zero divisors get the real buffer's replacement.
  Ref<IWYRealMatrixBuffer> m = Matrix(a, 3, 4);
  // The copy keeps the block shared, so any call below that wrote, even the same values, would
  // move m to a block of its own and fail the pointer comparison.
  Ref<IWYRealMatrixBuffer> other = Intf<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateCopy(m));
  m->AddValue(0);
  m->SubtractValue(0);
  m->MultiplyValue(1);
  // As a single value, a zero divisor is ignored altogether. Divide, which works cell by cell,
  // substitutes results instead.
  m->DivideValue(0);
  m->DivideValue(1);
  EXPECT_EQ(m->Read(), other->Read());
  m = Matrix({1, -1, 0, 4}, 2, 2);
  // Cell by cell: 1/0 gives 1e15, -1/0 gives -1e14, 0/0 gives 0, and 4/2 is an ordinary 2.
  m->Divide(List({{0, 0}, {0, 2}}));
  EXPECT_EQ(ValuesOf(m), (std::vector<double>{1e15, -1e14, 0.0, 2}));
}

TEST_F(MatrixBufferTest, AssignCompareAndResize) {
  Ref<IWYRealMatrixBuffer> m = Intf<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateValue(9, 5, 5));
  Ref<IWYRealBufferArray> list = List({{1, 2, 3}, {4, 5, 6}});
  list->AddCustom(Tag(4));
  // Assign takes over shape, values and custom data; nothing of the former 5 by 5 matrix remains.
  m->Assign(list);
  EXPECT_EQ(m->GetRows(), 2);
  EXPECT_EQ(m->GetCols(), 3);
  EXPECT_EQ(ValuesOf(m), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(TagValue(m->GetCustom(0)), 4);

  m = Intf<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateValue(0, 2, 3));
  // Only the first three of the six values fit the row. The rest do not run on into the second
  // row, which has no counterpart in the list and stays zero. A matrix accepts such a missing row,
  // while a buffer list raises.
  m->Add(List({{1, 1, 1, 1, 1, 1}}));
  EXPECT_EQ(ValuesOf(m), (std::vector<double>{1, 1, 1, 0, 0, 0}));

  Ref<IWYRealMatrixBuffer> same = Matrix({1, 2, 3, 4, 5, 6}, 2, 3);
  EXPECT_TRUE(same->IsEqualArray(List({{1, 2, 3}, {4, 5, 6}})));
  EXPECT_FALSE(same->IsEqualArray(List({{1, 2, 3}, {4, 5, 7}})));
  // Fewer rows make the arrays unequal even though the shared first row matches.
  EXPECT_FALSE(same->IsEqualArray(List({{1, 2, 3}})));
  EXPECT_TRUE(List({{1, 2, 3}, {4, 5, 6}})->IsEqualArray(AsArray(same)));
  // Equal bytes are equal whatever the shape.
  EXPECT_TRUE(same.Query<IWYDataBuffer>()->IsEqual(Matrix({1, 2, 3, 4, 5, 6}, 3, 2).Query<IWYDataBuffer>()));
  EXPECT_FALSE(same.Query<IWYDataBuffer>()->IsEqual(Reals({1, 2, 3, 4, 5, 6})));

  // Preserving resize keeps the storage order and, alone on the block, the block.
  const double* block = same->Read();
  // Six cells before and after, so only the shape changes: 1 2 3 / 4 5 6 is read as 1 2 / 3 4 / 5
  // 6. The result tells whether anything changed, hence false when the same shape is asked for
  // again below.
  EXPECT_TRUE(same->Resize(3, 2, true));
  EXPECT_EQ(same->Read(), block);
  EXPECT_TRUE(same->IsEqualArray(List({{1, 2}, {3, 4}, {5, 6}})));
  EXPECT_FALSE(same->Resize(3, 2, true));
  // No rows is a valid shape that still remembers its column count, whereas a negative dimension
  // raises.
  EXPECT_TRUE(same->Resize(0, 4, true));
  EXPECT_EQ(same->GetCols(), 4);
  EXPECT_EQ(Ref<IWYDataBuffer>(same.Query<IWYDataBuffer>())->GetByteSize(), 0u);
  EXPECT_THROW(same->Resize(-1, 2, false), ERangeError);
}

// A resize the heap refuses (a shape whose bytes fit 32 bits but exceed the
// largest block) raises and leaves the matrix as it was: the old shape over
// the old values, so cell access is still checked against what is there.
TEST_F(MatrixBufferTest, AResizeTheHeapRefusesKeepsTheShapeAndTheValues) {
  for (bool preserve : {true, false}) {
    SCOPED_TRACE(preserve);
    Ref<IWYRealMatrixBuffer> m = Matrix({1, 2, 3, 4, 5, 6}, 2, 3);
    EXPECT_THROW(m->Resize(20000, 20000, preserve), EOutOfMemory); // 3.2e9 bytes
    EXPECT_EQ(m->GetRows(), 2);
    EXPECT_EQ(m->GetCols(), 3);
    EXPECT_EQ(ValuesOf(m), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // Had the new shape been stored before the allocation failed, this cell would pass the check
    // and the write would land far beyond the six values.
    ExpectRangeError([&] { m->SetCell(19999, 19999, 1); }, "Column out of range = 19999");
    ExpectRangeError([&] { m->GetRow(2); }, "Row out of range = 2");
    // Beyond 32 bits of bytes the size itself is refused, as before.
    EXPECT_THROW(m->Resize(70000, 70000, preserve), ERangeError);
    // 70000 * 70000 * 8 is 3.92e10 bytes, over the 32-bit limit of about 4.29e9. After both kinds
    // of refusal the matrix must still accept an ordinary resize.
    EXPECT_EQ(m->GetRows(), 2);
    EXPECT_TRUE(m->Resize(3, 2, preserve));
    EXPECT_EQ(m->GetRows(), 3);
  }
}

TEST_F(MatrixBufferTest, BufferList) {
  Ref<IWYRealBuffer> first = Reals({1, 2});
  Ref<IWYRealBufferDynamicArray> list = Intf<IWYRealBufferDynamicArray>(TWYRealBufferList::Create());
  EXPECT_EQ(list->GetMaxSize(), 0);
  list->Append(first);
  // Append stores the given buffer itself, not a copy.
  EXPECT_EQ(list->GetItem(0).Get(), first.Get());
  // Resizing works on two levels: the list grows from one row to three and the existing row from
  // two values to four, keeping the 2 it had at index 1.
  EXPECT_TRUE(list->Resize(3, 4, true));
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetColCount(0), 4);
  EXPECT_EQ(list->GetCell(0, 1), 2);
  EXPECT_EQ(list->GetColCount(2), 4);
  EXPECT_FALSE(list->Resize(3, 4, true));
  EXPECT_TRUE(list->Resize(1, 4, true));
  EXPECT_EQ(list->GetCount(), 1);

  // A copy holds row buffers of its own over the same blocks (see
  // ACopyOfAListIsIndependentOfIt).
  Ref<IWYRealBufferArray> two = List({{1, 2, 3}, {4}});
  two->AddCustom(Tag(6));
  // The cast names the class that List creates; it must change if List ever builds something else.
  Ref<IWYRealBufferArray> copy(static_cast<TWYRealBufferList*>(two->MakeCopy()));
  ASSERT_EQ(copy->GetCount(), 2);
  EXPECT_NE(copy->GetItem(1).Get(), two->GetItem(1).Get());
  EXPECT_EQ(copy->GetItem(1)->Read(), two->GetItem(1)->Read());
  EXPECT_EQ(TagValue(copy->GetCustom(0)), 6);
  EXPECT_EQ(copy->GetMaxSize(), 3);
  // CreateData makes row buffers of its own over the same blocks.
  Ref<IWYRealBufferArray> data = Intf<IWYRealBufferArray>(TWYRealBufferList::CreateData({first}));
  EXPECT_NE(data->GetItem(0).Get(), first.Get());
  EXPECT_EQ(data->GetItem(0)->Read(), first->Read());

  // Row by row; Right must have at least as many rows.
  Ref<IWYRealBufferArray> rows = List({{1, 2}, {3}});
  rows->MultiplyValue(2);
  // After doubling, the rows are {2, 4} and {6}. Adding gives {3, 5} and 6 + 1 = {7}; the second
  // value of the right row and the whole third row have no counterpart and are ignored.
  rows->Add(List({{1, 1}, {1, 1}, {5}}));
  EXPECT_EQ(ValuesOf(rows->GetItem(0)), (std::vector<double>{3, 5}));
  EXPECT_EQ(ValuesOf(rows->GetItem(1)), (std::vector<double>{7}));
  EXPECT_THROW(rows->Subtract(List({{1, 1}})), Exception);
  // The failed Subtract is not rolled back: row 0 was already reduced from {3, 5} to {2, 4} when
  // the missing second row raised.
  EXPECT_EQ(ValuesOf(rows->GetItem(0)), (std::vector<double>{2, 4}));
  EXPECT_THROW(rows->GetItem(2), Exception);
  // A list leaves the column check to the row buffer, so the message speaks of an index where a
  // matrix would say column.
  ExpectRangeError([&] { rows->GetCell(0, 2); }, "Index out of range = 2");

  // A real buffer sized for all cells of an array (all 0), custom data copied.
  Ref<IWYRealBuffer> cells = Intf<IWYRealBuffer>(TWYRealBuffer::CreateBufferArray(two));
  // Two rows times the longest row of three make six cells, although the list itself holds only
  // four values.
  EXPECT_EQ(ValuesOf(cells), std::vector<double>(6, 0.0));
  EXPECT_EQ(TagValue(cells->GetCustom(0)), 6);

  // Assigning a list to itself must not clear the rows before they are read.
  rows->Assign(rows);
  EXPECT_EQ(rows->GetCount(), 2);
  rows->Assign(two);
  // Assign takes the source's row objects themselves, unlike MakeCopy. A value written into such a
  // row is therefore seen through both lists.
  EXPECT_EQ(rows->GetItem(0).Get(), two->GetItem(0).Get());
  EXPECT_EQ(TagValue(rows->GetCustom(0)), 6);
}

// A copy of a row list (MakeCopy: what the main-thread queue and every
// custom-data copy keep) is a list of its own: a write through either list,
// row-wise or by cell, never shows in the other. No values are copied until
// one is written.
TEST_F(MatrixBufferTest, ACopyOfAListIsIndependentOfIt) {
  const struct {
    const char* Name;
    std::function<void(const Ref<IWYRealBufferArray>&)> Write;
  } Writes[] = {
      {"AddValue", [](const Ref<IWYRealBufferArray>& a) { a->AddValue(10); }},
      {"Zero", [](const Ref<IWYRealBufferArray>& a) { a->Zero(); }},
      {"SetCell", [](const Ref<IWYRealBufferArray>& a) { a->SetCell(1, 0, -1); a->SetCell(0, 2, -1); }},
      {"Add", [](const Ref<IWYRealBufferArray>& a) { a->Add(List({{1, 1, 1}, {1}})); }},
      {"row written", [](const Ref<IWYRealBufferArray>& a) { a->GetItem(0)->Write()[0] = 99; }},
  };
  // The ragged shape makes sure that each write in the table has to cope with rows of different
  // length.
  const std::vector<std::vector<double>> Rows = {{1, 2, 3}, {4}};
  // Takes the values out as plain vectors, so the comparison does not depend on which blocks or
  // row objects the lists hold.
  const auto RowsOf = [](const Ref<IWYRealBufferArray>& a) {
    std::vector<std::vector<double>> rows;
    for (int32_t r = 0; r < a->GetCount(); ++r) rows.push_back(ValuesOf(a->GetItem(r)));
    return rows;
  };
  for (const auto& w : Writes)
    for (bool throughCopy : {true, false}) {
      SCOPED_TRACE(testing::Message() << w.Name << (throughCopy ? " through the copy" : " through the original"));
      Ref<IWYRealBufferArray> original = List(Rows);
      Ref<IWYRealBufferArray> copy(static_cast<TWYRealBufferList*>(original->MakeCopy()));
      const Ref<IWYRealBufferArray>& written = throughCopy ? copy : original;
      const Ref<IWYRealBufferArray>& other = throughCopy ? original : copy;
      w.Write(written);
      EXPECT_EQ(RowsOf(other), Rows);
      // Guards against an empty success: if the write had done nothing, the other list would be
      // unchanged for the wrong reason.
      EXPECT_NE(RowsOf(written), Rows);
    }
  // The main-thread queue's copy keeps the values the list had when it was queued.
  Ref<TWYBufferList<IWYData>> queue = TWYBufferList<IWYData>::Create();
  Ref<IWYRealBufferArray> sent = List(Rows);
  queue->Add(Ref<IWYData>(static_cast<IWYData*>(sent.Get())), true);
  // The sent list becomes {3, 6, 9} and {12} while its copy waits; the popped one must still read
  // {1, 2, 3} and {4}.
  sent->MultiplyValue(3);
  Ref<IWYData> queued;
  // A fatal check, because the next line uses the reference that PopFirst fills in.
  ASSERT_TRUE(queue->PopFirst(queued));
  EXPECT_EQ(RowsOf(queued.Query<IWYRealBufferArray>()), Rows);
}

TEST_F(MatrixBufferTest, RealMatrixForwards) {
  Ref<IWYRealBufferArray> inner = AsArray(Matrix({1, 2, 3, 4}, 2, 2));
  // Despite its name, CreateCopy wraps the given array and does not duplicate it: adding 1 through
  // the wrapper turns the inner 4 into 5.
  Ref<IWYRealBufferArray> matrix = Intf<IWYRealBufferArray>(TWYRealMatrix::CreateCopy(inner));
  matrix->AddValue(1);
  EXPECT_EQ(inner->GetCell(1, 1), 5);
  EXPECT_EQ(matrix->GetCount(), 2);
  EXPECT_TRUE(matrix->IsEqualArray(inner));

  // CreateEx forwards to a new matrix that forwards to the given one.
  Ref<IWYRealBufferArray> chained =
      Intf<IWYRealBufferArray>(TWYRealMatrix::CreateEx(static_cast<TWYRealMatrix*>(matrix->GetInstance())));
  // The write passes through two wrappers, from chained to matrix to inner, and must arrive in the
  // innermost array.
  chained->SetCell(0, 0, -1);
  EXPECT_EQ(inner->GetCell(0, 0), -1);

  Ref<IWYRealBufferArray> sized = Intf<IWYRealBufferArray>(TWYRealMatrix::CreateAsArraySize(2, 3));
  sized->Assign(List({{1, 5}, {2, 3}}));
  // Assign replaces the shape given at creation, so the longest row goes from 3 to 2.
  EXPECT_EQ(sized->GetMaxSize(), 2);
  EXPECT_TRUE(sized->IsEqualArray(List({{1, 5}, {2, 3}})));
  const double values[] = {1, 2, 3};
  EXPECT_TRUE(Intf<IWYRealBufferArray>(TWYRealMatrix::CreateAsArrayData(values, 1, 3))->IsEqualArray(List({{1, 2, 3}})));
}

// ---------------------------------------------------------------------------
// Stored forms

TEST_F(MatrixBufferTest, StoredFormRoundTrip) {
  RegisterTypedTestClasses();
  // The value 1e-300 is far below the single-precision range, and the result is compared exactly,
  // so the stored form has to keep full double precision and range.
  Ref<IWYComplexBuffer> c = Cplx({1, -2, 3.5, 1e-300});
  c->AddCustom(Tag(51));
  Ref<IWYComplexBuffer> cRead = Intf<IWYComplexBuffer>(TWYComplexBuffer::CreateSize(2));
  RoundTrip(c, cRead);
  EXPECT_EQ(ValuesOf(cRead), (std::vector<double>{1, -2, 3.5, 1e-300}));
  EXPECT_EQ(TagValue(cRead->GetCustom(0)), 51);

  Ref<IWYRealMatrixBuffer> m = Matrix({1, 2, 3, 4, 5, 6}, 2, 3);
  m->AddCustom(Tag(52));
  Ref<IWYRealMatrixBuffer> mRead = Intf<IWYRealMatrixBuffer>(TWYRealMatrixBuffer::CreateSize(2, 3));
  // RoundTrip also returns the stored text, which lets the test check that the cells are written
  // under the name "Data".
  const String text = RoundTrip(m, mRead);
  EXPECT_NE(text.find("\"Data\""), String::npos) << text;
  EXPECT_TRUE(mRead->IsEqualArray(AsArray(m)));
  EXPECT_EQ(TagValue(mRead->GetCustom(0)), 52);

  // The list stores its custom data.
  Ref<IWYRealBufferArray> list = List({{1}});
  list->AddCustom(Tag(53));
  Ref<IWYRealBufferArray> listRead = Intf<IWYRealBufferArray>(TWYRealBufferList::Create());
  RoundTrip(list, listRead);
  // The count must be one before item 0 may be fetched. The list being read starts without custom
  // data, so the tag can only have come from the stored form.
  ASSERT_EQ(listRead->GetCustomCount(), 1);
  EXPECT_EQ(TagValue(listRead->GetCustom(0)), 53);
}

} // namespace
} // namespace Korvane::FundoraTest
