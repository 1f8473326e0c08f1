// Walks over the controls a windowed control contains, as a container query:
// the same walks as the component query of Korvane.Utils (flat or recursive,
// forwards or backwards, items of one class), over TWinControl's Controls.
// A child that is not windowed has no children, so a recursive walk yields it
// without descending. Header-only: only packages that link the control layer
// (VCL) include it.
#pragma once

#include "Korvane.Utils.h"
#include "Vcl.Controls.h"

namespace Korvane {

struct TWinControlHelper {
  template <class T> using TQueryType = IContainerQuery<TWinControl*, IArrayList<T*>, T*>;

  // The controls AControl contains (ARecursive: every control below it) that
  // are of class T. The query holds AControl as a plain pointer: the control
  // must outlive the query and its walks.
  template <class T> static Ref<TQueryType<T>> QueryControls(TWinControl* AControl, bool AReverse, bool ARecursive) {
    return TArrayList<T*>::template CreateQuery<TWinControl*>(
        AControl, [AControl, AReverse, ARecursive]() -> Ref<IEnumerator<T*>> {
          TNodeCountFunc<TControl*> count = [](TControl* ANode) {
            auto* win = dynamic_cast<TWinControl*>(ANode);
            return win ? win->ControlCount() : 0;
          };
          TNodeItemFunc<TControl*> item = [](TControl* ANode, int32_t AIndex) -> TControl* {
            auto* win = dynamic_cast<TWinControl*>(ANode);
            return win ? win->Controls(AIndex) : nullptr;
          };
          return TClassFilterEnumerator<T, TControl>::Create(
              CreateTreeEnumerator<TControl*>(AControl, AReverse, ARecursive, count, item));
        });
  }
};

} // namespace Korvane
