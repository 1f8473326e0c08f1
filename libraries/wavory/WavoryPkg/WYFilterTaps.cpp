#include "WYFilterTaps.h"

#include <algorithm>

namespace Korvane {

KV_CLASS_IMPL(TWYCoefficientList)
KV_CLASS_IMPL(TWYReals)
KV_CLASS_IMPL(TWYDualReals)
KV_CLASS_IMPL(TWYBiQuads)

KV_PUBLISHED(TWYCoefficientList) { Published.Unit("WYFilterTaps"); }
KV_PUBLISHED(TWYReals) { Published.Unit("WYFilterTaps"); }
KV_PUBLISHED(TWYDualReals) {
  Published.Unit("WYFilterTaps")
      .Property("Count", &TWYDualReals::Count, &TWYDualReals::SetCount)
      .Stored(false)
      .Limits(0, MaxCount);
}
KV_PUBLISHED(TWYBiQuads) {
  Published.Unit("WYFilterTaps")
      .Property("Count", &TWYBiQuads::Count, &TWYBiQuads::SetCount)
      .Stored(false)
      .Limits(0, MaxCount);
}

// ---------------------------------------------------------------------------
// Input history

void TWYInputHistory::Ensure(size_t AH) {
  if (AH == 0) return Clear();
  if (Ring.size() == AH) return;
  Ring.assign(AH, 0.0);
  Scratch.assign(AH, 0.0);
  Pos = std::min(Pos, AH);
}

void TWYInputHistory::Clear() {
  Ring.clear();
  Scratch.clear();
  Pos = 0;
}

void TWYInputHistory::Push(const double* AData, size_t ACount) {
  const size_t H = Ring.size();
  if (H == 0) return;
  if (ACount > H) {
    std::copy(AData + (ACount - H), AData + ACount, Ring.begin());
    Pos = H;
    return;
  }
  size_t w = Pos % H;
  for (size_t i = 0; i < ACount; ++i) {
    Ring[w] = AData[i];
    w = (w + 1) % H;
  }
  Pos = Pos + ACount > H ? Pos + ACount - H : Pos + ACount;
}

std::vector<double> TWYInputHistory::Oldest() const {
  const size_t H = Ring.size();
  std::vector<double> r;
  r.reserve(H);
  for (size_t i = 0; i < H; ++i) r.push_back(Ring[(Pos + i) % H]);
  return r;
}

// ---------------------------------------------------------------------------
// Lists

void TWYCoefficientList::Clear() {
  FLock->ExecuteWrite([this] { FValues.clear(); });
  Changed();
}

void TWYCoefficientList::Assign(TPersistent* Source) {
  if (auto* other = dynamic_cast<TWYCoefficientList*>(Source); other && other->ClassType() == ClassType()) {
    const std::vector<double> values = other->Values();
    FLock->ExecuteWrite([&] { FValues = values; });
    Changed();
    return;
  }
  inherited::Assign(Source);
}

void TWYCoefficientList::DefineValues(TFiler* Filer, bool AStored,
                                      std::function<void(TReader*, std::vector<double>&)> AReadItem,
                                      std::function<void(TWriter*, const std::vector<double>&)> AWrite,
                                      std::function<void(std::vector<double>&)> AArrange) {
  Filer->DefineProperty(
      "Values",
      [this, AReadItem, AArrange](TReader* R) {
        std::vector<double> values;
        R->ReadListBegin();
        while (!R->EndOfList()) AReadItem(R, values);
        R->ReadListEnd();
        if (AArrange) AArrange(values);
        FLock->ExecuteWrite([&] { FValues = std::move(values); });
        Changed();
      },
      [this, AWrite](TWriter* W) {
        W->WriteListBegin();
        AWrite(W, Values());
        W->WriteListEnd();
      },
      AStored);
}

void TWYCoefficientList::SetElement(size_t AIndex, double AValue) {
  bool inRange = false;
  FLock->ExecuteWrite([&] {
    inRange = AIndex < FValues.size();
    if (inRange) FValues[AIndex] = AValue;
  });
  if (!inRange) throw ERangeError("List index out of bounds (" + IntToStr(int64_t(AIndex)) + ")");
  Changed();
}

double TWYCoefficientList::GetElement(size_t AIndex) const {
  double v = 0;
  bool inRange = false;
  FLock->ExecuteRead([&] {
    inRange = AIndex < FValues.size();
    if (inRange) v = FValues[AIndex];
  });
  if (!inRange) throw ERangeError("List index out of bounds (" + IntToStr(int64_t(AIndex)) + ")");
  return v;
}

int32_t TWYReals::Count() const {
  int32_t n = 0;
  FLock->ExecuteRead([&] { n = static_cast<int32_t>(FValues.size()); });
  return n;
}

void TWYReals::Add(double AValue) {
  FLock->ExecuteWrite([&] { FValues.push_back(AValue); });
  Changed();
}

void TWYReals::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  DefineValues(
      Filer, Count() > 0, [](TReader* R, std::vector<double>& AValues) { AValues.push_back(R->ReadFloat()); },
      [](TWriter* W, const std::vector<double>& AValues) {
        for (double v : AValues) W->WriteDouble(v);
      });
}

int32_t TWYDualReals::Count() const {
  int32_t n = 0;
  FLock->ExecuteRead([&] { n = static_cast<int32_t>(FValues.size() / 2); });
  return n;
}

void TWYDualReals::SetCount(int32_t AValue) {
  const size_t n = static_cast<size_t>(std::clamp(AValue, 0, MaxCount));
  FLock->ExecuteWrite([&] {
    const size_t old = FValues.size() / 2;
    std::vector<double> values(2 * n, 0.0);
    for (size_t i = 0; i < std::min(n, old); ++i) {
      values[i] = FValues[i];
      values[n + i] = FValues[old + i];
    }
    FValues = std::move(values);
  });
}

double TWYDualReals::A(int32_t AIndex) const {
  size_t n = 0;
  FLock->ExecuteRead([&] { n = FValues.size() / 2; });
  if (AIndex < 0 || size_t(AIndex) >= n) throw ERangeError("List index out of bounds (" + IntToStr(AIndex) + ")");
  return GetElement(n + size_t(AIndex));
}

void TWYDualReals::SetA(int32_t AIndex, double AValue) {
  if (AIndex < 0) throw ERangeError("List index out of bounds (" + IntToStr(AIndex) + ")");
  size_t n = 0;
  FLock->ExecuteRead([&] { n = FValues.size() / 2; });
  if (size_t(AIndex) >= n) throw ERangeError("List index out of bounds (" + IntToStr(AIndex) + ")");
  SetElement(n + size_t(AIndex), AValue);
}

void TWYDualReals::Add(double AA, double AB) {
  FLock->ExecuteWrite([&] {
    const size_t n = FValues.size() / 2;
    FValues.insert(FValues.begin() + static_cast<ptrdiff_t>(n), AB);
    FValues.push_back(AA);
  });
  Changed();
}

void TWYDualReals::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  // Stored as pairs (a, b); held as all b's, then all a's. Older files store
  // single-precision pairs.
  DefineValues(
      Filer, Count() > 0,
      [](TReader* R, std::vector<double>& AValues) {
        const bool single = R->NextValue() == vaSingle;
        AValues.push_back(single ? R->ReadSingle() : R->ReadFloat());
        AValues.push_back(single ? R->ReadSingle() : R->ReadFloat());
      },
      [](TWriter* W, const std::vector<double>& AValues) {
        const size_t n = AValues.size() / 2;
        for (size_t i = 0; i < n; ++i) {
          W->WriteDouble(AValues[n + i]);
          W->WriteDouble(AValues[i]);
        }
      },
      [](std::vector<double>& AValues) {
        const size_t n = AValues.size() / 2;
        std::vector<double> held(2 * n);
        for (size_t i = 0; i < n; ++i) {
          held[n + i] = AValues[2 * i];
          held[i] = AValues[2 * i + 1];
        }
        AValues = std::move(held);
      });
}

int32_t TWYBiQuads::Count() const {
  int32_t n = 0;
  FLock->ExecuteRead([&] { n = static_cast<int32_t>(FValues.size() / 6); });
  return n;
}

void TWYBiQuads::SetCount(int32_t AValue) {
  FLock->ExecuteWrite([&] { FValues.resize(6 * static_cast<size_t>(std::clamp(AValue, 0, MaxCount)), 0.0); });
}

void TWYBiQuads::Add(double B0, double B1, double B2, double A0, double A1, double A2) {
  FLock->ExecuteWrite([&] { FValues.insert(FValues.end(), {B0, B1, B2, A0, A1, A2}); });
  Changed();
}

void TWYBiQuads::DefineProperties(TFiler* Filer) {
  inherited::DefineProperties(Filer);
  // One list of six per section; extra items of a section are skipped.
  DefineValues(
      Filer, Count() > 0,
      [](TReader* R, std::vector<double>& AValues) {
        R->ReadListBegin();
        for (int k = 0; k < 6; ++k) AValues.push_back(R->ReadFloat());
        while (!R->EndOfList()) R->SkipValue();
        R->ReadListEnd();
      },
      [](TWriter* W, const std::vector<double>& AValues) {
        for (size_t q = 0; q + 6 <= AValues.size(); q += 6) {
          W->WriteListBegin();
          for (size_t k = 0; k < 6; ++k) W->WriteDouble(AValues[q + k]);
          W->WriteListEnd();
        }
      });
}

} // namespace Korvane
