/*
 * Gives the scroll box its defaults and overrides focus-driven scrolling with an empty body,
 * leaving requested scrolling alone.
 */
#include "Inspector.ScrollBox.h"

namespace Korvane {

KV_CLASS_IMPL(TInspectorScrollBox)

TInspectorScrollBox::TInspectorScrollBox(TComponent* AOwner) : TScrollBox(AOwner) {
  VertScrollBar()->SetIncrement(16);
  VertScrollBar()->SetTracking(true);
  SetAlign(alClient);
}

void TInspectorScrollBox::AutoScrollInView(TControl*) {}

} // namespace Korvane
