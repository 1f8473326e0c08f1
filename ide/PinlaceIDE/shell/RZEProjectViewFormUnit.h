// The tabbed project view in the middle of the main window, and the tab that
// hosts a diagram's canvas window.
//
// Rules kept here:
// - AddTab makes a tab sheet captioned with the form's caption (image 1 for
//   a form unit, else 0), parents the form into it filling it, shows it,
//   makes the sheet active and runs PageControlChange. RemoveTab frees the
//   first sheet whose first control is the form (and the form with it), then
//   runs PageControlChange; a form on no sheet changes nothing.
// - PageControlChange: the active sheet's first control, when it answers
//   IRZETabControl, is activated with the project view as the views.
// - The designer host parents the canvas window into itself and installs
//   DoGraphMouseDown as the graph's press handler. ActivateGraph makes the
//   host's root the designer's root, then links the views to the host's
//   graph. Without a toolbox pick a press goes to the canvas unchanged.
// - Main thread only.
#pragma once

#include "RZEditorGraph.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Forms.h"

namespace Korvane {

class TRZEditorToolForm;
class TCustomImageList;
class TEditorDesigner;

// What shows the current graph in the overview.
struct IRZEGraphViews : IInterface {
  KV_GUID(IRZEGraphViews, "{CBFAE7E8-614B-4D59-AD06-53300F9A8AD9}")
  virtual void LinkToGraph(const Ref<IRZEGraph>& AGraph) = 0;
};

// Every tab of the project view.
struct IRZETabControl : IInterface {
  KV_GUID(IRZETabControl, "{6E0C71A4-2F9B-4C55-8B1D-93F4A6C2E7D0}")
  virtual void ActivateGraph(IRZEGraphViews* AViews) = 0;
};

class TRZEProjectViewForm : public TForm, public IRZEGraphViews {
  KV_CLASS(TRZEProjectViewForm, TForm, IRZEGraphViews)
public:
  TRZEProjectViewForm(TComponent* AOwner, IRZEGraphViews* AGraphViews);

  void AddTab(TForm* AForm, bool AIsForm);
  void RemoveTab(TForm* AForm);
  void LinkToGraph(const Ref<IRZEGraph>& AGraph) override;
  void PageControlChange(TObject* ASender);

  TPageControl* PageControl;
  TCustomImageList* ImageList1;

private:
  IRZEGraphViews* FGraphViews;
};

class TRZEPinlaceDesignerHostForm : public TForm, public IRZETabControl {
  KV_CLASS(TRZEPinlaceDesignerHostForm, TForm, IRZETabControl)
public:
  // AComponentToolbarForm: the toolbox whose pick a press creates (nil: none yet).
  TRZEPinlaceDesignerHostForm(TComponent* AOwner, TComponent* ARootComponent, const Ref<IRZEGraph>& AGraph,
                              TEditorDesigner* AEditorDesigner, TRZEditorToolForm* ADesignForm,
                              IRZEGraphViews* AGraphViews, TComponent* AComponentToolbarForm);
  ~TRZEPinlaceDesignerHostForm() override;

  void ActivateGraph(IRZEGraphViews* AViews) override;
  // The graph's press handler: true in AHandled when it took the press.
  void DoGraphMouseDown(TObject* ASender, int32_t AButton, int32_t AShift, int32_t X, int32_t Y, bool& AHandled);

  TRZEditorToolForm* DesignForm() const { return FDesignForm; }
  const Ref<IRZEGraph>& Graph() const { return FGraph; }

private:
  TRZEditorToolForm* FDesignForm;
  Ref<IRZEGraph> FGraph;
  IRZEGraphViews* FGraphViews;
  TComponent* FComponentToolbarForm;
  TEditorDesigner* FEditorDesigner;
  TComponent* FRootComponent;
};

} // namespace Korvane
