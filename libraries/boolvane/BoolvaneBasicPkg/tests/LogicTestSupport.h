// Shared by the logic package's component tests: a component without owner
// freed when its holder goes (TOwned, made by Make), and a binary input that
// records every value reaching it (TProbe), and a generic logic handler that
// sends the inverse of each value (TInvertingHandler).
#pragma once

#include <memory>
#include <vector>

#include "BitsTestSupport.h"
#include "System.Classes.h"

namespace Korvane::Testing {

struct TFree {
  void operator()(TObject* AObject) const { AObject->Free(); }
};
template <class T> using TOwned = std::unique_ptr<T, TFree>;
template <class T> TOwned<T> Make() { return TOwned<T>(T::Create(nullptr)); }

// Records every value reaching a binary input.
struct TProbe {
  TProbe() {
    Pin = TQBRZBinarySinkPin::Create(nullptr, nullptr, [this](TRZBasicPin*, const Ref<IKVBits>& AValue) {
      Seen.push_back(Str(AValue));
    });
  }
  std::vector<String> Seen;
  Ref<TQBRZBinarySinkPin> Pin; // goes first: its parting stop still reports
};

struct TInvertingHandler {
  void Process(TObject*, const Ref<IKVBits>& AIn, Ref<IKVBits>& AOut, bool&) {
    AOut = AIn->GetCopy();
    AOut->Invert();
  }
};

} // namespace Korvane::Testing
