// What the filters built from coefficients share: the coefficient lists of
// TWYFir (TWYReals), TWYIir (TWYDualReals) and TWYBiQuadIir (TWYBiQuads),
// the input history with which a rebuilt filter state is primed, and the
// attribute naming a component-editor entry of a property.
//
// Coefficient lists (lock persistents on their component's lock):
// - Clear, Add, Assign, reading from a diagram and every single-element
//   write report a change, which makes the component rebuild its filter;
//   between BeginUpdate and the EndUpdate that closes the outermost update the
//   changes are only remembered and reported once at that EndUpdate.
// - Setting Count resizes (new elements 0) and reports nothing; a count is
//   kept within 0 .. MaxCount (10,000 pairs or sections; the published Count
//   says so too), so a slip of the keyboard cannot ask for gigabytes.
// - Stored as "Values": TWYReals t0 .. t(n−1); TWYDualReals the pairs A_i, B_i;
//   TWYBiQuads one nested list of B0, B1, B2, A0, A1, A2 per section; written
//   as doubles, only when there is at least one element. Reading takes
//   singles, doubles and extended values (a TWYDualReals pair is read as two
//   singles when its first value is stored as one).
//
// Input history (TWYInputHistory): a ring of H samples with a write position
// w; a block longer than H replaces the ring with its last H samples (w := H),
// a shorter one is written from w on, wrapping at the end. Oldest() gives the
// ring oldest first, the order in which a new state is primed; a sample of it
// that is no number primes as 0.
#pragma once

#include "IPPPTypes.h"
#include "Korvane.Filer.h"
#include "Korvane.Types.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace Korvane {

struct TWYInputHistory {
  std::vector<double> Ring;
  std::vector<double> Scratch; // the priming pass's discarded output
  size_t Pos = 0;

  bool Exists() const { return !Ring.empty(); }
  // A zeroed ring of AH samples unless it has that length already (0: none).
  void Ensure(size_t AH);
  void Clear();
  void Push(const double* AData, size_t ACount);
  std::vector<double> Oldest() const;

  // Runs a new state over the ring, oldest first, so that it goes on from the
  // input already seen. APass(source, destination, count) is the filter step.
  // A sample that is no number (NaN, ±Inf) goes in as 0: in a recursive state
  // it would stay for ever, and a rebuild or restart would not clear it.
  template <class TPass> void Prime(TPass APass) {
    if (!Exists()) return;
    std::vector<double> past = Oldest();
    for (double& v : past)
      if (!std::isfinite(v)) v = 0;
    APass(past.data(), Scratch.data(), static_cast<int>(past.size()));
  }
  // One block: recorded, then filtered into the output when there is a state
  // (AHasState); a step that fails passes the block on unchanged.
  template <class TIn, class TOut, class TPass> void Filter(const TIn& AIn, TOut& AOut, bool AHasState, TPass APass) {
    const size_t n = AIn->GetSize();
    if (n == 0) return;
    const double* in = AIn->Read();
    Push(in, n);
    if (!AHasState) return;
    double* out = AOut->Write();
    if (APass(in, out, static_cast<int>(n)) != ippStsNoErr) std::copy(in, in + n, out);
  }
};

// The common part of the three lists: the array, its lock and the change report.
class TWYCoefficientList : public TLockPersistent {
  KV_CLASS(TWYCoefficientList, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  void Clear();
  void Assign(TPersistent* Source) override;
  // The whole array as stored (read under the lock).
  std::vector<double> Values() const { return FLock->GetAccess()->Getter(FValues); }

protected:
  // Writes one element under the write lock and reports the change.
  void SetElement(size_t AIndex, double AValue);
  double GetElement(size_t AIndex) const;
  void Changed() { NotifyProp(); }
  // The stored "Values" list, written when AStored: AReadItem reads one item
  // of the list into the array being built, AArrange (if any) turns what was
  // read into the held layout, AWrite writes the array's items; a read
  // replaces the array and reports the change once.
  void DefineValues(TFiler* Filer, bool AStored, std::function<void(TReader*, std::vector<double>&)> AReadItem,
                    std::function<void(TWriter*, const std::vector<double>&)> AWrite,
                    std::function<void(std::vector<double>&)> AArrange = nullptr);

  std::vector<double> FValues;
};

class TWYReals : public TWYCoefficientList {
  KV_CLASS(TWYReals, TWYCoefficientList)
public:
  using TWYCoefficientList::TWYCoefficientList;
  int32_t Count() const;
  double Value(int32_t AIndex) const { return GetElement(static_cast<size_t>(AIndex)); }
  void SetValue(int32_t AIndex, double AValue) { SetElement(static_cast<size_t>(AIndex), AValue); }
  void Add(double AValue);

protected:
  void DefineProperties(TFiler* Filer) override;
};

class TWYDualReals : public TWYCoefficientList {
  KV_CLASS(TWYDualReals, TWYCoefficientList)
public:
  using TWYCoefficientList::TWYCoefficientList;
  static constexpr int32_t MaxCount = 10000;
  // Pairs; the array holds B0 .. B(n−1), then A0 .. A(n−1).
  int32_t Count() const;
  void SetCount(int32_t AValue);
  double A(int32_t AIndex) const;
  double B(int32_t AIndex) const { return GetElement(static_cast<size_t>(AIndex)); }
  void SetA(int32_t AIndex, double AValue);
  void SetB(int32_t AIndex, double AValue) { SetElement(static_cast<size_t>(AIndex), AValue); }
  void Add(double AA, double AB);

protected:
  void DefineProperties(TFiler* Filer) override;
};

class TWYBiQuads : public TWYCoefficientList {
  KV_CLASS(TWYBiQuads, TWYCoefficientList)
public:
  using TWYCoefficientList::TWYCoefficientList;
  static constexpr int32_t MaxCount = 10000;
  // Sections of six: B0, B1, B2, A0, A1, A2.
  int32_t Count() const;
  void SetCount(int32_t AValue);
  double A(int32_t ASection, int32_t ATap) const { return GetElement(6 * size_t(ASection) + 3 + size_t(ATap)); }
  double B(int32_t ASection, int32_t ATap) const { return GetElement(6 * size_t(ASection) + size_t(ATap)); }
  void SetA(int32_t ASection, int32_t ATap, double AValue) { SetElement(6 * size_t(ASection) + 3 + size_t(ATap), AValue); }
  void SetB(int32_t ASection, int32_t ATap, double AValue) { SetElement(6 * size_t(ASection) + size_t(ATap), AValue); }
  void Add(double B0, double B1, double B2, double A0, double A1, double A2);

protected:
  void DefineProperties(TFiler* Filer) override;
};

} // namespace Korvane
