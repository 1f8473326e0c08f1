// TKRTerminationCriteria: when an iterative computation stops. With
// ttIteration in TerminationTypes a loop stops after MaxIteration iterations;
// with ttEpsilon when the change of its error between two iterations falls
// below Epsilon. The set is one byte, bit 0 ttIteration, bit 1 ttEpsilon, so
// as a number it is 0 to 3 (numeric libraries take it as their type flags:
// 1 the count, 2 the epsilon). Defaults: both, 20, 0.03. Each setter stores a
// changed value only, then notifies; no bounds.
#pragma once

#include "Korvane.Types.h"

namespace Korvane {

enum TKRTerminationType : uint8_t { ttIteration, ttEpsilon };
using TKRTerminationTypes = TSet<TKRTerminationType, 8>;

class TKRTerminationCriteria : public TLockPersistent {
  KV_CLASS(TKRTerminationCriteria, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;

  TKRTerminationTypes TerminationTypes() const { return FLock->GetAccess()->Getter(FTerminationTypes); }
  void SetTerminationTypes(const TKRTerminationTypes& AValue) { FLock->GetAccess()->Setter(FTerminationTypes, AValue); }
  // The set as its byte (1, 2 or 3 with members).
  uint8_t TerminationTypesValue() const { return static_cast<uint8_t>(TerminationTypes().ToInt()); }
  int32_t MaxIteration() const { return FLock->GetAccess()->Getter(FMaxIteration); }
  void SetMaxIteration(int32_t AValue) { FLock->GetAccess()->Setter(FMaxIteration, AValue); }
  double Epsilon() const { return FLock->GetAccess()->Getter(FEpsilon); }
  void SetEpsilon(double AValue) { FLock->GetAccess()->Setter(FEpsilon, AValue); }

private:
  TKRTerminationTypes FTerminationTypes{ttIteration, ttEpsilon};
  int32_t FMaxIteration = 20;
  double FEpsilon = 0.03;
};

} // namespace Korvane
