/*
 * Draws a picture of a component class by creating one instance in a private diagram and painting
 * the box the diagram makes for it. The constructor builds the root, the designer and the graph
 * once, and each GetBitmap call reuses them. The graph rests in update mode: GetBitmap leaves that
 * mode for its own run, then takes it up again before it empties the diagram.
 */
#include "RZEPreviewHintGenerator.h"

#include "ComponentToolbarItems.h"
#include "RZEditorComponent.h"
#include "RZEditorGraph.h"
#include "RZEditorRuntimeDesigner.h"

namespace Korvane {

// The hidden diagram's designer: the runtime pass-throughs, the generator as
// edit root, nothing created through it and no dispatchers.
class TRZEPreviewDesigner : public TRZERuntimeDesigner {
  KV_CLASS_INLINE(TRZEPreviewDesigner, TRZERuntimeDesigner)
public:
  using TRZERuntimeDesigner::TRZERuntimeDesigner;
  TComponent* CreateComponent(const Ref<IClassTypeInfo>&, bool) override { return nullptr; }
  int32_t GetDispatcherCount() override { return 0; }
  TRZBasicStateDispatcher* GetDispatcher(int32_t) override { return nullptr; }
};

KV_CLASS_IMPL(TRZEPreviewHintGenerator)

TRZEPreviewHintGenerator::TRZEPreviewHintGenerator(TQMABasicComponentImages* AComponentImages)
    : FRoot(TComponent::Create(nullptr)) {
  FRoot->SetName("HintGenUnit");
  FDesigner = Ref<TRZEPreviewDesigner>(TRZEPreviewDesigner::Create(FRoot));
  FGraph = Ref<TRZEGraph>(TRZEGraph::Create("HintGenUnit", FRoot,
                                            Ref<IRZEDesignerInterface>(static_cast<IRZEDesignerInterface*>(FDesigner.Get())),
                                            AComponentImages, nullptr, true, false));
  FGraph->BeginUpdate();
}

TRZEPreviewHintGenerator::~TRZEPreviewHintGenerator() {
  // EndUpdate pairs with the BeginUpdate left open by the constructor or the last GetBitmap. The
  // graph is released before the designer and the root it was built on.
  if (FGraph) {
    FGraph->EndUpdate();
    FGraph->StopExecution();
    FGraph->ClearDiagram();
  }
  FGraph = nullptr;
  FDesigner = nullptr;
  FRoot->Free();
}

int32_t TRZEPreviewHintGenerator::UpdateLevel() const { return FGraph ? FGraph->FInUpdateLevel : 0; }

CXBitmap TRZEPreviewHintGenerator::GetBitmap(const Ref<IClassTypeInfo>& AComponentTypeInfo) {
  CXBitmap result;
  if (!AComponentTypeInfo || !AComponentTypeInfo->GetClass()) return result;
  // Failures below are caught as Exception, so the matching BeginUpdate is still reached.
  FGraph->EndUpdate();
  TComponent* component = nullptr;
  try {
    TComponentState state;
    state.Include(csDesigning);
    {
      // The design state covers the construction alone; the scope has ended when the name is set.
      TComponentCreationScope scope(state);
      component = static_cast<TComponent*>(AComponentTypeInfo->GetClass()->CreateInstance<TComponent*>(FRoot));
    }
    component->SetName(ComponentShortName(AComponentTypeInfo->GetClass()->ClassName()));
    if (FGraph->GetProxiesList()->GetCountComponents() > 0) {
      TRZEComponent* box = FGraph->GetProxiesList()->GetComponent(0);
      try {
        box->CalculateSize();
        box->BeginDraw(TRZEDrawStarte(), false, false);
        const TSize size = box->GetSize();
        const TPoint at = box->GetPosition();
        // A 100 x 40 box at (20, 10) gives a 107 x 42 bitmap, and the shift by (-17, -10) puts its
        // corner at (3, 0).
        result = CXBitmap(TCXBitmap::Create(std::max(1, size.cx + 7), std::max(1, size.cy + 2)));
        CXGraphics g(TCXGraphics::Create(CXImage(result.Get())));
        g->TranslateTransform(float(3 - at.X), float(-at.Y));
        g->SetSmoothingMode(SmoothingModeHighQuality);
        box->Draw(g, true, TRect{at.X - 3, at.Y, at.X + size.cx + 7, at.Y + size.cy}, TRZEDrawStarte(), false, true);
      } catch (const Exception&) {
      }
    }
  } catch (const Exception&) {
  }
  FGraph->BeginUpdate();
  // Still null when the constructor threw.
  if (component) {
    try {
      component->Free();
    } catch (const Exception&) {
    }
  }
  FGraph->StopExecution();
  FGraph->ClearDiagram();
  return result;
}

} // namespace Korvane
