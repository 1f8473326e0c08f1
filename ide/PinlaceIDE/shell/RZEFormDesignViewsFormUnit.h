// The tab of a form unit in the project view: two pages, "Form" (the form
// designer in its host, image 1, shown first) and "Design" (the unit's
// diagram on a canvas window in a designer host, image 0).
//
// Rules kept here:
// - Activating the tab activates the designer host (the views show the
//   unit's graph, the editor designer's root becomes the form), then links
//   the views to the form designer's graph. Switching between the two pages
//   activates nothing.
// - The view owns everything in it; the project view's tab owns the view.
//   Main thread only.
#pragma once

#include "RZEProjectViewFormUnit.h"

namespace Korvane {

class TRZEFormDesignerHostForm;
class TFormDesignerForm;
class TComponentToolbarForm;
class TQMABasicComponentImages;
struct IDesigner;

class TRZEFormDesignViewsForm : public TForm, public IRZETabControl {
  KV_CLASS(TRZEFormDesignViewsForm, TForm, IRZETabControl)
public:
  TRZEFormDesignViewsForm(TComponent* AOwner, const Ref<IDesigner>& ADesigner, TEditorDesigner* AEditorDesigner,
                          IRZEGraphViews* AGraphViews, TQMABasicComponentImages* AComponentImages,
                          TCustomImageList* AUndoImageList, TComponentToolbarForm* AComponentToolbarForm,
                          const TProc<>& AOnDestroy);

  void ActivateGraph(IRZEGraphViews* AViews) override;
  const Ref<IRZEGraph>& Graph() const;
  TFormDesignerForm* DesignerForm() const;
  TRZEditorToolForm* GetDesignForm() const { return FDesignForm; }
  TRZEFormDesignerHostForm* FormDesignerHost() const { return FFormDesignerForm; }
  TRZEPinlaceDesignerHostForm* DesignFormHost() const { return FDesignFormHost; }

  TPageControl* PageControl;
  TTabSheet* FormTabSheet;
  TTabSheet* DesignTabSheet;
  TCustomImageList* ImageList1;

private:
  TRZEFormDesignerHostForm* FFormDesignerForm = nullptr;
  TRZEPinlaceDesignerHostForm* FDesignFormHost = nullptr;
  TRZEditorToolForm* FDesignForm = nullptr;
  IRZEGraphViews* FGraphViews;
};

} // namespace Korvane
