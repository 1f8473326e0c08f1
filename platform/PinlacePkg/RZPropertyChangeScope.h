// One edit to the property-change observers (GPropertyChangeNotify) for a
// scope's lifetime: every observer registered when the scope opens hears
// BeginModify then, and EndModify when it closes (also when it is left by an
// exception), so a change made of many smaller ones, such as the wires a pin
// list's shrink or a property setter parts one by one, is heard as one (a
// diagram takes it as one undo step). Main thread, as the edits it brackets.
#pragma once

#include <vector>

#include "Korvane.Threading.h"

namespace Korvane {

class TPropertyChangeScope {
public:
  TPropertyChangeScope() {
    if (!GPropertyChangeNotify.IsEmpty()) FObservers = GPropertyChangeNotify.Snapshot();
    for (const auto& o : FObservers) o->BeginModify();
  }
  ~TPropertyChangeScope() {
    for (const auto& o : FObservers) o->EndModify();
  }
  TPropertyChangeScope(const TPropertyChangeScope&) = delete;
  TPropertyChangeScope& operator=(const TPropertyChangeScope&) = delete;

private:
  std::vector<Ref<IPropertyChangeNotify>> FObservers;
};

} // namespace Korvane
