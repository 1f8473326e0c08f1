// The toolbox's preview pictures: a component of the class is made for a
// moment inside a hidden diagram of the generator's own ("HintGenUnit", no
// undo, boxes made for new components), its box drawn as the diagram draws
// it with 3 pixels to its left and 4 to its right, and the component freed.
// Between calls the hidden diagram is empty and in update mode; a component
// that fails while being made or drawn gives no picture (or what was drawn so
// far) and leaves the diagram so. A class whose component has no pins gives
// no box and no picture.
//
// Main thread only.
#pragma once

#include "ComponentToolbarUnit.h"

namespace Korvane {

class TQMABasicComponentImages;
class TRZEGraph;
class TRZEPreviewDesigner;

// Counted by its references (the main window's and the toolbox's); the
// components it makes belong to a root of its own while they live.
class TRZEPreviewHintGenerator : public TInterfacedObject, public IRZEPreviewHintGenerator {
  KV_CLASS(TRZEPreviewHintGenerator, TInterfacedObject, IRZEPreviewHintGenerator)
public:
  explicit TRZEPreviewHintGenerator(TQMABasicComponentImages* AComponentImages);
  ~TRZEPreviewHintGenerator() override;
  CXBitmap GetBitmap(const Ref<IClassTypeInfo>& AComponentTypeInfo) override;
  // The hidden diagram (tests look at its state between calls).
  TRZEGraph* Graph() const { return FGraph.Get(); }
  int32_t UpdateLevel() const;

private:
  TComponent* FRoot;
  Ref<TRZEPreviewDesigner> FDesigner;
  Ref<TRZEGraph> FGraph;
};

} // namespace Korvane
