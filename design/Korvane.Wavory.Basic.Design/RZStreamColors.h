// The colour and line thickness the diagram editor draws the wires of a stream
// type with, declared alone so that a design package registering the colours
// of its own stream types needs only the types' GUIDs (defined with the rest
// of the wire appearance in RZDesignTypes.cpp).
//
// - RZRegisterStreamColorThickness attaches a new TRZStreamInfoRZEditorExtention
//   (RZDesignTypes.h; identifier IRZStreamInfoRZEditorExtention's GUID) to the
//   stream type; the runtime keeps one extension per stream type, so a later
//   registration for the same stream type replaces the earlier. Colours are in
//   the $00BBGGRR layout.
// - RZGetStreamThicknessColorFromID copies the registered colour and thickness
//   exactly as registered (1.2 stays 1.2; scaling is the caller's) and answers
//   true. For a stream type without such an extension (none, or another kind)
//   it answers false and leaves both outputs as they were.
// - Registrations live as long as the runtime's stream-type information. When
//   the design package that defines them is unloaded, the extensions it made
//   that are still attached are taken off and freed while their code is still
//   mapped, so the runtime never frees one through unmapped code later.
//
// Threads: main thread (the runtime's registry takes its own lock).
#pragma once

#include <cstddef>

#include "System.GUID.h"
#include "System.UITypes.Color.h"

namespace Korvane {

void RZRegisterStreamColorThickness(const TGUID& AStreamTypeID, TColor AColor, float AThickness);
// One row of a package's wire-colour table, registered in order.
struct TRZStreamColorThicknessRow {
  TGUID Stream;
  TColor Color;
  float Thickness;
};
template <size_t N> void RZRegisterStreamColorThicknesses(const TRZStreamColorThicknessRow (&ARows)[N]) {
  for (const TRZStreamColorThicknessRow& r : ARows) RZRegisterStreamColorThickness(r.Stream, r.Color, r.Thickness);
}
bool RZGetStreamThicknessColorFromID(const TGUID& AStreamTypeID, TColor& Color, float& Thickness);

} // namespace Korvane
