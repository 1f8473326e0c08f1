// Constant appliers, converters and per-sample filters on real wires against
// numpy (np.rint, np.trunc, np.clip, saturating integer arithmetic, shifts,
// np.angle, np.log10), with the edge rows of each table.
#include "ArithmeticTestSupport.h"

#include "WYAbs.h"
#include "WYApplyComplexConst.h"
#include "WYApplyIntConst.h"
#include "WYApplyRealConst.h"
#include "WYCartToPolar.h"
#include "WYComplexToReal.h"
#include "WYConjugate.h"
#include "WYIntToReal.h"
#include "WYPolarToCart.h"
#include "WYRealToComplex.h"
#include "WYRealToInt.h"
#include "WYRealTodB.h"
#include "WYToSquare.h"

namespace Korvane::WavoryTest {
namespace {

// A source of pins PSource -> filter F -> a collecting sink of pins PSink.
template <class F, class PSource, class PSink> struct TFilterRig {
  // Declared first and so destroyed last, after the members that refer to the pins joined to it.
  TOwned<F> Filter{F::Create(nullptr)};
  // Must stand before Out and In: members are initialized in the order of declaration, and both
  // pins are made from this collector.
  TCollector Ends;
  Ref<PSource> Out = Ends.Source<PSource>();
  Ref<PSink> In = Ends.Sink<PSink>();
  // Joins the source to the filter and, unless AJoinOutput is false, the filter to the sink. Every
  // rig is thus already started at 1000 samples/s when a test first uses it.
  explicit TFilterRig(bool AJoinOutput = true) {
    EXPECT_TRUE(Out->Connect(Filter->InputPin()));
    if (AJoinOutput) {
      EXPECT_TRUE(Filter->OutputPin()->Connect(In.Get()));
    }
    // Sent after the joins so that the start passes through the filter to the sink; it also leaves
    // an entry in the log of Ends.
    Out->Notify(TRZStartSampleRateOperation::Create(1000));
  }
  // Sends one buffer and returns the samples of the last block received, or an empty vector if
  // none came. The blocks are cleared first, so a result of an earlier run cannot be taken for
  // this one. The result is read as soon as SubmitBuffer returns, so the filter has to send within
  // that call.
  template <class T> std::vector<T> Run(const Ref<IWYData>& AData) {
    Ends.Blocks.clear();
    Out->SubmitBuffer(AData);
    return Ends.Last<T>();
  }
};

// Converts fixture values, read as doubles, by truncation. They must lie in the int32_t range,
// since converting a value outside it is undefined; within it a double holds every integer
// exactly.
std::vector<int32_t> Ints(const std::vector<double>& AValues) { return {AValues.begin(), AValues.end()}; }

TEST(Constants, RealTableAgainstNumpy) {
  const std::vector<double>& x = Ax("real_in");
  const std::vector<double>& e = Ax("real_ops");
  TFilterRig<TWYApplyRealConst, TWYRZComboRealSourcePin, TWYRZRealSinkPin> rig;
  rig.Filter->SetValue(2.5);
  // The value of the enumerator picks the row of the expected table: Slice takes samples op * n to
  // (op + 1) * n. The rows of real_ops must therefore follow the enumerators' values, and
  // renumbering these breaks the test.
  for (TWYRealApplyOperation op : {faoAdd, faoSubtract, faoSubtractConst, faoMultiply, faoDivide, faoDivideConst, faoSet}) {
    SCOPED_TRACE(int(op));
    rig.Filter->SetApplyOperation(op);
    EXPECT_TRUE(Near(rig.Run<double>(RealData(x)), Slice(e, op, x.size()), 1e-15));
  }
  rig.Filter->SetValue(0);
  rig.Filter->SetApplyOperation(faoDivide);
  // Dividing by a constant of 0 gives 0 for every sample, whatever its sign, rather than an
  // infinity or not a number.
  EXPECT_EQ(rig.Run<double>(RealData({1, -2, 0})), (std::vector<double>{0, 0, 0}));
  rig.Filter->SetValue(2);
  rig.Filter->SetApplyOperation(faoDivideConst);
  // The constant is the numerator here: 2 / 4 = 0.5 and 2 / -1 = -2, while a sample of 0 gives 0.
  EXPECT_EQ(rig.Run<double>(RealData({4, 0, -1})), (std::vector<double>{0.5, 0, -2}));
}

// An applier that notes whether its output ended on its input's memory.
class TNotingApply : public TWYApplyRealConst {
  KV_CLASS_INLINE(TNotingApply, TWYApplyRealConst)
public:
  using TWYApplyRealConst::TWYApplyRealConst;
  // The addresses are compared after the inherited call, because AOut is passed by reference and
  // that call may set it to another buffer. Equal read addresses mean the results lie in the
  // memory the samples came in.
  void FilterInternalOperation(const Ref<IWYRealBuffer>& AIn, Ref<IWYRealBuffer>& AOut, bool& ASend) override {
    TWYApplyRealConst::FilterInternalOperation(AIn, AOut, ASend);
    WroteOver = AOut->Read() == AIn->Read();
  }
  // Holds the outcome of the latest buffer only; the test resets it before each pass so that an
  // earlier true cannot stand in for a missing call.
  bool WroteOver = false;
};

// Behind another applier (adding 0, so it writes the samples unchanged into a
// block of its own and hands that over), each operation writes over its
// input and gives numpy's values; the sender's block keeps its own.
TEST(Constants, RealTableWrittenOverAHandedOverBlockAgainstNumpy) {
  const std::vector<double>& x = Ax("real_in");
  const std::vector<double>& e = Ax("real_ops");
  // The applier in front is needed because the test itself holds on to the block it sends. What
  // reaches the second applier is the first one's own block, which nobody else needs any more.
  TOwned<TWYApplyRealConst> first(TWYApplyRealConst::Create(nullptr));
  TOwned<TNotingApply> applier(TNotingApply::Create(nullptr));
  TCollector ends;
  Ref<TWYRZComboRealSourcePin> out = ends.Source<TWYRZComboRealSourcePin>();
  Ref<TWYRZRealSinkPin> in = ends.Sink<TWYRZRealSinkPin>();
  ASSERT_TRUE(out->Connect(first->InputPin()));
  ASSERT_TRUE(first->OutputPin()->Connect(applier->InputPin()));
  ASSERT_TRUE(applier->OutputPin()->Connect(in.Get()));
  out->Notify(TRZStartSampleRateOperation::Create(1000));
  applier->SetValue(2.5);
  for (TWYRealApplyOperation op : {faoAdd, faoSubtract, faoSubtractConst, faoMultiply, faoDivide, faoDivideConst, faoSet}) {
    SCOPED_TRACE(int(op));
    applier->SetApplyOperation(op);
    // The reference is kept through both passes, so the block can be read again after it was sent
    // and compared with x.
    const Ref<IWYData> sent = RealData(x);
    for (int pass = 0; pass < 2; ++pass) { // the second with the first applier's objects used again
      applier->WroteOver = false;
      ends.Blocks.clear();
      out->SubmitBuffer(sent);
      EXPECT_TRUE(applier->WroteOver) << "pass " << pass;
      EXPECT_TRUE(Near(ends.Last<double>(), Slice(e, op, x.size()), 1e-15)) << "pass " << pass;
      // Writing over memory is right for the handed-over block alone. If the first applier passed
      // the sender's block on, or wrote into it, x would no longer be found here, and the second
      // pass would start from changed samples.
      EXPECT_EQ(Items<double>(sent), x) << "the sender's block";
    }
  }
}

TEST(Constants, IntegerTableSaturatesAndShiftsAgainstNumpy) {
  const std::vector<int32_t> x = Ints(Ax("int_in"));
  const std::vector<int32_t> e = Ints(Ax("int_ops"));
  TFilterRig<TWYApplyIntConst, TWYRZIntegerSourcePin, TWYRZIntegerSinkPin> rig;
  // The order of this list is the order of the rows in int_ops: the loop finds a row by its
  // position here, not by the enumerator's value as the real table does. A new operation needs its
  // row at the same place.
  const TWYIntApplyOperation ops[] = {iaoAdd, iaoSubtract, iaoSubtractConst, iaoMultiply, iaoDivide, iaoDivideConst,
                                      iaoAnd, iaoOr,       iaoXor,           iaoLShift,   iaoRShift, iaoSet};
  for (size_t i = 0; i < std::size(ops); ++i) {
    SCOPED_TRACE(int(ops[i]));
    // The expected rows were made with 3 as the shift count and 7 as the constant of the other
    // operations.
    rig.Filter->SetValue(ops[i] == iaoLShift || ops[i] == iaoRShift ? 3 : 7);
    rig.Filter->SetApplyOperation(ops[i]);
    const std::vector<int32_t> expected(e.begin() + long(i * x.size()), e.begin() + long((i + 1) * x.size()));
    EXPECT_EQ(rig.Run<int32_t>(IntData(x)), expected);
  }
  struct Row {
    TWYIntApplyOperation Op;
    int32_t Value;
    std::vector<int32_t> In, Out;
  };
  // The quotient lo / -1 is 2147483648, one more than hi, so it is held at hi. Two rows reach it:
  // lo as the sample divided by -1, and lo as the constant over a sample of -1.
  const int32_t lo = INT32_MIN, hi = INT32_MAX;
  // Quotients drop their fraction toward zero: -7 / 2 is -3, and 7 / 2 is 3. A zero divisor,
  // constant or sample, gives 0. A right shift keeps the sign, so -4 becomes -2. A negative shift
  // count leaves the samples as they are. A count of 40, past the 32 bits, moves every bit out:
  // left gives 0, right gives 0 for 3 and -1 for -3.
  for (const Row& r : {Row{iaoDivide, 2, {-7}, {-3}}, Row{iaoDivideConst, 7, {2, 0}, {3, 0}},
                       Row{iaoRShift, 1, {-4}, {-2}}, Row{iaoDivide, -1, {lo, 5}, {hi, -5}},
                       Row{iaoDivideConst, lo, {-1, 0}, {hi, 0}}, Row{iaoDivide, 0, {9, -9}, {0, 0}},
                       Row{iaoLShift, -5, {3, -3}, {3, -3}}, Row{iaoRShift, -5, {3, -3}, {3, -3}},
                       Row{iaoLShift, 40, {3, -3}, {0, 0}}, Row{iaoRShift, 40, {3, -3}, {0, -1}}}) {
    SCOPED_TRACE(int(r.Op) * 1000 + r.Value);
    rig.Filter->SetValue(r.Value);
    rig.Filter->SetApplyOperation(r.Op);
    EXPECT_EQ(rig.Run<int32_t>(IntData(r.In)), r.Out);
  }
}

TEST(Constants, ComplexTableAgainstNumpy) {
  const std::vector<TCplx> x = Cplx(Ax("cplx_in"));
  const std::vector<TCplx> e = Cplx(Ax("cplx_ops"));
  TFilterRig<TWYApplyComplexConst, TWYRZComplexSourcePin, TWYRZComplexSinkPin> rig;
  rig.Filter->SetRealValue(1.5);
  rig.Filter->SetImagValue(-2);
  // As in the real table, the enumerator's value selects the row, here through the index op *
  // x.size() + i.
  for (TWYComplexApplyOperation op : {caoAdd, caoSubtract, caoSubtractConst, caoMultiply, caoDivide, caoDivideConst, caoSet}) {
    SCOPED_TRACE(int(op));
    rig.Filter->SetApplyOperation(op);
    const std::vector<TCplx> out = rig.Run<TCplx>(CplxData(x));
    // Stops the test at a wrong length, since the loop below reads out at every index of x.
    ASSERT_EQ(out.size(), x.size());
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(std::abs(out[i] - e[op * x.size() + i]), 0, 1e-14) << i;
  }
  rig.Filter->SetImagValue(0);
  rig.Filter->SetRealValue(2);
  rig.Filter->SetApplyOperation(caoDivide);
  EXPECT_EQ(rig.Run<TCplx>(CplxData({{4, -2}})), std::vector<TCplx>{TCplx(2, -1)});
  rig.Filter->SetRealValue(0);
  // A constant of 0 + 0j gives 0 for the sample, as the real applier does. Only the real part was
  // set anew: the imaginary part is still 0 and the operation still caoDivide.
  EXPECT_EQ(rig.Run<TCplx>(CplxData({{4, -2}})), std::vector<TCplx>{TCplx(0, 0)});
  // Part by part: (2 + 4j) "/" (1 + 2j) = 2 + 2j; a zero part passes the sample.
  rig.Filter->SetRealValue(2);
  rig.Filter->SetImagValue(4);
  rig.Filter->SetApplyOperation(caoDivideConst);
  // The sample 3 + 0j comes back whole: its zero imaginary part also keeps the real part from
  // becoming 2 / 3.
  EXPECT_EQ(rig.Run<TCplx>(CplxData({{1, 2}, {3, 0}})), (std::vector<TCplx>{{2, 2}, {3, 0}}));
}

TEST(Constants, AnUnconnectedOutputComputesNothing) {
  // The rig leaves its sink unjoined, so Run finds no block and returns its empty vector.
  TFilterRig<TWYApplyRealConst, TWYRZComboRealSourcePin, TWYRZRealSinkPin> rig(false);
  rig.Filter->SetApplyOperation(faoSet);
  EXPECT_TRUE(rig.Run<double>(RealData({1, 2})).empty());
}

TEST(Converters, RealToIntegerRoundsHalvesToEvenOrTruncatesAndSaturates) {
  const std::vector<double>& x = Ax("rtoi_in");
  TFilterRig<TWYRealToInt, TWYRZRealSourcePin, TWYRZIntegerSinkPin> rig;
  // Runs before SetRound is called, so this also fixes truncation as the default.
  EXPECT_EQ(rig.Run<int32_t>(RealData(x)), Ints(Ax("rtoi_trunc")));
  rig.Filter->SetRound(true);
  EXPECT_EQ(rig.Run<int32_t>(RealData(x)), Ints(Ax("rtoi_round")));
  // Halves go to the even neighbour, 2.5 to 2 and -2.5 to -2; other values go to the nearest, 3.7
  // to 4.
  EXPECT_EQ(rig.Run<int32_t>(RealData({2.5, -2.5, 3.7})), (std::vector<int32_t>{2, -2, 4}));

  TFilterRig<TWYIntToReal, TWYRZIntegerSourcePin, TWYRZRealSinkPin> back;
  // Every int32_t has an exact double, so the comparison needs no tolerance, not even at
  // INT32_MIN.
  EXPECT_EQ(back.Run<double>(IntData({INT32_MIN, -1, 0, 7})), (std::vector<double>{-2147483648.0, -1, 0, 7}));
}

TEST(Converters, ComplexToTwoRealStreams) {
  const std::vector<TCplx> z = Cplx(Ax("polar_in"));
  TCollector ends;
  Ref<TWYRZComplexSourcePin> out = ends.Source<TWYRZComplexSourcePin>();
  // One collector takes the first output of both converters (magnitude, real part), the other the
  // second output (phase, imaginary part).
  TCollector first, second;
  TOwned<TWYCartToPolar> polar(TWYCartToPolar::Create(nullptr));
  TOwned<TWYComplexToReal> parts(TWYComplexToReal::Create(nullptr));
  Ref<TWYRZRealSinkPin> magn = first.Sink<TWYRZRealSinkPin>(), phase = second.Sink<TWYRZRealSinkPin>();
  Ref<TWYRZRealSinkPin> re = first.Sink<TWYRZRealSinkPin>(), im = second.Sink<TWYRZRealSinkPin>();
  // The order of these two joins decides the order of the blocks: the polar converter is joined
  // first, so its results are Blocks[0] and those of the other converter Blocks[1].
  EXPECT_TRUE(out->Connect(polar->InputPin()));
  EXPECT_TRUE(out->Connect(parts->InputPin()));
  EXPECT_TRUE(polar->MagnOutputPin()->Connect(magn.Get()));
  EXPECT_TRUE(polar->PhaseOutputPin()->Connect(phase.Get()));
  EXPECT_TRUE(parts->RealOutputPin()->Connect(re.Get()));
  EXPECT_TRUE(parts->ImagOutputPin()->Connect(im.Get()));
  out->Notify(TRZStartSampleRateOperation::Create(1000));
  // Two entries, because two pins of this collector get the start, one from each converter.
  EXPECT_EQ(first.Log(), (std::vector<String>{"start 1000", "start 1000"}));
  out->SubmitBuffer(CplxData(z));
  // Guards the reads of Blocks[0] and Blocks[1] below.
  ASSERT_EQ(first.Blocks.size(), 2u);
  EXPECT_TRUE(Near(Items<double>(first.Blocks[0]), Ax("polar_magn"), 1e-15));
  EXPECT_TRUE(Near(Items<double>(second.Blocks[0]), Ax("polar_phase"), 1e-15)); // -1 - 0j: -pi
  std::vector<double> reals, imags;
  for (const TCplx& c : z) reals.push_back(c.real()), imags.push_back(c.imag());
  EXPECT_EQ(Items<double>(first.Blocks[1]), reals);
  EXPECT_EQ(Items<double>(second.Blocks[1]), imags);
  out->Notify(TRZStopOperation::Create());
  EXPECT_EQ(second.Log().back(), "stop");
}

// A converter of two outputs whose first output's receiver raises at the
// start and the stop: the second output still gets both, and the source gets
// each failure once.
TEST(Converters, AnOutputWhoseReceiverRaisesLeavesTheOtherOutputItsStartAndStop) {
  TCollector source;
  Ref<TWYRZComplexSourcePin> out = source.Source<TWYRZComplexSourcePin>();
  TOwned<TWYCartToPolar> polar(TWYCartToPolar::Create(nullptr));
  TOwned<TWYComplexToReal> parts(TWYComplexToReal::Create(nullptr));
  // Holds plain pointers to pins of the two converters above, which outlive the loop. Both
  // converters go through the same steps.
  const struct {
    const char* Name;
    TRZBasicPin* Input;
    TRZBasicPin* First;
    TRZBasicPin* Second;
  } converters[] = {{"polar", polar->InputPin(), polar->MagnOutputPin(), polar->PhaseOutputPin()},
                    {"parts", parts->InputPin(), parts->RealOutputPin(), parts->ImagOutputPin()}};
  for (const auto& c : converters) {
    SCOPED_TRACE(c.Name);
    // New collectors for each converter, so the log compared below holds the entries of one pass.
    TCollector failing, second;
    Ref<TWYRZRealSinkPin> first = failing.Sink<TWYRZRealSinkPin>(), other = second.Sink<TWYRZRealSinkPin>();
    ASSERT_TRUE(out->Connect(c.Input));
    ASSERT_TRUE(c.First->Connect(first.Get()));
    ASSERT_TRUE(c.Second->Connect(other.Get()));
    failing.C->Raise = true;
    // The start and the stop are separate calls, and each must raise the failure of the first
    // output's receiver to the caller.
    ExpectEachRaises({[&] { out->Notify(TRZStartSampleRateOperation::Create(1000)); }, [&] { out->Stop(); }},
                     "receiver failed");
    failing.C->Raise = false;
    // The log shows that the failure on the first output did not end the delivery: the second one
    // has both operations, in order and once each.
    EXPECT_EQ(second.Log(), (std::vector<String>{"start 1000", "stop"}));
    // The source pin is shared by both passes. Left joined, this converter would also get the next
    // pass's start and stop.
    out->DisconnectFrom(c.Input);
  }
}

TEST(Converters, TwoRealStreamsToComplexOnlyWithBothJoined) {
  for (bool polar : {false, true}) {
    SCOPED_TRACE(polar);
    // The casts give both branches of the conditional the common base type, without which the two
    // pointer types would not combine.
    TOwned<TWYRealPairToComplex> comp(polar ? static_cast<TWYRealPairToComplex*>(TWYPolarToCart::Create(nullptr))
                                            : static_cast<TWYRealPairToComplex*>(TWYRealToComplex::Create(nullptr)));
    TOwned<TComboSource> a(TComboSource::Create(nullptr)), b(TComboSource::Create(nullptr));
    TCollector ends;
    Ref<TWYRZComplexSinkPin> in = ends.Sink<TWYRZComplexSinkPin>();
    EXPECT_TRUE(comp->OutputPin()->Connect(in.Get()));
    // The second input stays unjoined for the first run, to show that the samples of one input are
    // not paired with zeros.
    EXPECT_TRUE(a->Out->Connect(comp->First()));
    const std::vector<double> m = Ax("cart_magn"), p = Ax("cart_phase");
    a->Out->Notify(TRZStartSampleRateOperation::Create(100));
    a->Out->SubmitBuffer(RealData(m));
    EXPECT_TRUE(ends.Blocks.empty()) << "one input alone sends nothing";
    // Ends the run of the lone input before the second one is joined; both are then started again.
    a->Out->Notify(TRZStopOperation::Create());
    EXPECT_TRUE(b->Out->Connect(comp->Second()));
    a->Out->Notify(TRZStartSampleRateOperation::Create(100));
    b->Out->Notify(TRZStartSampleRateOperation::Create(100));
    // This block has to wait for its partner: the output comes when the second input's block
    // arrives on the next line.
    a->Out->SubmitBuffer(RealData(m));
    b->Out->SubmitBuffer(RealData(p));
    const std::vector<TCplx> out = ends.Last<TCplx>();
    const std::vector<TCplx> cart = Cplx(Ax("cart_out"));
    ASSERT_EQ(out.size(), m.size());
    // The same two input streams serve both components. The polar one reads them as magnitude and
    // phase and must match cart_out; the other takes them as real and imaginary parts, m[i] + j
    // p[i].
    for (size_t i = 0; i < m.size(); ++i)
      EXPECT_NEAR(std::abs(out[i] - (polar ? cart[i] : TCplx(m[i], p[i]))), 0, 1e-14) << i;
  }
}

TEST(PerSample, DecibelsSquareConjugateAndAbs) {
  TFilterRig<TWYRealTodB, TWYRZComboRealSourcePin, TWYRZRealSinkPin> db;
  const std::vector<double>& d = Ax("db_in");
  // No mode has been set yet, so this also fixes power as the default.
  EXPECT_TRUE(Near(db.Run<double>(RealData(d)), Ax("db_power"), 1e-15));
  db.Filter->SetMode(dbmAmplitude);
  EXPECT_TRUE(Near(db.Run<double>(RealData(d)), Ax("db_amplitude"), 1e-15));
  // Amplitude gives 20 * log10(10) = 20. A sample of 0 gives the lowest finite double in place of
  // minus infinity, so the output stays finite.
  EXPECT_EQ(db.Run<double>(RealData({10, 0})), (std::vector<double>{20, -1.7976931348623157e308}));

  TFilterRig<TWYToSquare, TWYRZComboRealSourcePin, TWYRZRealSinkPin> square;
  // Samples above 0 give 1000 and the others -1000. Zero itself counts as low, while 0.001 is
  // already high: there is no dead band.
  EXPECT_EQ(square.Run<double>(RealData({0, 0.001, -5})), (std::vector<double>{-1000, 1000, -1000}));

  TFilterRig<TWYConjugate, TWYRZComplexSourcePin, TWYRZComplexSinkPin> conj;
  EXPECT_EQ(conj.Run<TCplx>(CplxData({{1, 1}, {2, 2}})), (std::vector<TCplx>{{1, -1}, {2, -2}}));
  // With Flip the block is also reversed: 1 + 1j, 2 + 2j becomes 2 - 2j, 1 - 1j. It stays on for
  // the fixture check below, whose expected values are flipped too.
  conj.Filter->SetFlip(true);
  EXPECT_EQ(conj.Run<TCplx>(CplxData({{1, 1}, {2, 2}})), (std::vector<TCplx>{{2, -2}, {1, -1}}));
  const std::vector<TCplx> z = Cplx(Ax("polar_in"));
  EXPECT_EQ(conj.Run<TCplx>(CplxData(z)), Cplx(Ax("conj_flip")));

  TFilterRig<TWYAbs, TWYRZComboRealSourcePin, TWYRZRealSinkPin> abs;
  EXPECT_EQ(abs.Run<double>(RealData({-2, 0, 3.5})), (std::vector<double>{2, 0, 3.5}));
  // A single value is processed as one sample and sent on as a single value.
  abs.Ends.C->Log.clear();
  // The log was cleared just before because it already held the rig's start; the entry of this
  // value is then the only one.
  abs.Out->SubmitReal(-4);
  EXPECT_EQ(abs.Ends.Log(), std::vector<String>{"float 4"});
}

} // namespace
} // namespace Korvane::WavoryTest
