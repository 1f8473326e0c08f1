// What the diagram targets read into: registered components with source,
// sink and state pins, two property groups with a pin each, children nested
// in a property box or directly in their parent's box, a state pin joined to
// a dispatcher of its own (with the classes of FuzzClasses.h besides), and
// one edited unit: a root data module "UnitA", a designer that reports to the
// graph as the IDE's does, and a root graph with undo on, whose errors are
// counted and dropped; beside it a second unit "UnitB" holding one host,
// "Remote", whose pins the edited unit's wires may reach.
#pragma once

#include "FuzzClasses.h"
#include "RZEditorGraph.h"

namespace Korvane::Fuzz {

// Registers the diagram classes, the format converter and the pin bindings
// of the plain value types (once).
void RegisterDiagramClasses();

// Writes the seed diagrams of the corpus into ADir (which exists): files as
// Save writes them (empty; nested and property boxes with links through the
// converter, a dispatcher and a selection; "remote" with wires to another
// unit's host besides), and with APaste the same items as
// the "*" of a pasted selection inside the envelope. Run by a target when
// KV_FUZZ_WRITE_SEEDS names a folder.
void WriteDiagramSeeds(const String& ADir, bool APaste);

// One input of each diagram target, shared with the test that replays the
// corpus: AData written to AFileName and loaded with Load (the file removed
// once read), then what was
// loaded saved to text; AData pasted as clipboard text into a unit holding
// the seed diagram, then the selection copied and the diagram written; both
// units bind pins to properties as the IDE's do. A
// failure to write AFileName aborts.
void LoadDiagramFile(const uint8_t* AData, size_t ASize, const String& AFileName);
void PasteDiagramText(const uint8_t* AData, size_t ASize);

// One edited unit; freeing it frees the graph first, then the root. With
// ABindings its root holds a pin-binding manager, as the IDE's roots do, so
// the bindings a diagram stores are made again (the targets' units).
class TFuzzUnit {
public:
  explicit TFuzzUnit(bool ABindings = false);
  ~TFuzzUnit();
  TFuzzUnit(const TFuzzUnit&) = delete;
  TFuzzUnit& operator=(const TFuzzUnit&) = delete;

  // Adds a component of the host class (two property groups) under a fresh name.
  TComponent* AddHost();
  // The diagram of the seeds: two hosts joined through the converter, a child
  // in the first host's property box, a plain child in its box, a dispatcher,
  // and with ARemoteWires wires to and from UnitB's host (remote-link labels).
  void BuildSample(bool ARemoteWires = true);
  TDataModule* Root() const { return FRoot; }
  TRZERootGraph* Graph() const { return FGraph.Get(); }

private:
  TDataModule* FRoot = nullptr;
  TDataModule* FOther = nullptr;
  Ref<IRZEDesignerInterface> FDesigner;
  Ref<TRZERootGraph> FGraph;
};

} // namespace Korvane::Fuzz
