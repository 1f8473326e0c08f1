/*
 * Assembles two pages from windows made elsewhere: a host around the form designer on one, a host
 * around a tool window on the other. The graph is not stored here; it is always fetched through
 * the form designer's host, which makes that host the first thing to build. Activation runs
 * through the second host and then links the views to the same graph.
 */
#include "RZEFormDesignViewsFormUnit.h"

#include "ComponentToolbarUnit.h"
#include "RZEFormDesignerFormUnit.h"
#include "RZEFormDesignerHostFormUnit.h"
#include "RZEditorToolForm.h"
#include "Vcl.ImgList.h"

namespace Korvane {

KV_CLASS_IMPL(TRZEFormDesignViewsForm)

namespace {

// Turns a top-level window into the content of a page: no border, parented, filling the client
// area, and shown last so that it appears in its final place.
void Fill(TForm* AForm, TWinControl* AParent) {
  AForm->SetBorderStyle(bsNone);
  AForm->SetParent(AParent);
  AForm->SetAlign(alClient);
  AForm->Show();
}

} // namespace

TRZEFormDesignViewsForm::TRZEFormDesignViewsForm(TComponent* AOwner, const Ref<IDesigner>& ADesigner,
                                                 TEditorDesigner* AEditorDesigner, IRZEGraphViews* AGraphViews,
                                                 TQMABasicComponentImages* AComponentImages,
                                                 TCustomImageList* AUndoImageList,
                                                 TComponentToolbarForm* AComponentToolbarForm,
                                                 const TProc<>& AOnDestroy)
    : TForm(AOwner), FGraphViews(AGraphViews) {
  SetBorderStyle(bsNone);
  ImageList1 = TCustomImageList::Create(this);
  PageControl = TPageControl::Create(this);
  PageControl->SetParent(this);
  PageControl->SetAlign(alClient);
  PageControl->SetMultiLine(true);
  PageControl->SetImages(ImageList1);
  FormTabSheet = TTabSheet::Create(PageControl);
  FormTabSheet->SetPageControl(PageControl);
  FormTabSheet->SetCaption("Form");
  FormTabSheet->SetImageIndex(1);
  DesignTabSheet = TTabSheet::Create(PageControl);
  DesignTabSheet->SetPageControl(PageControl);
  DesignTabSheet->SetCaption("Design");
  DesignTabSheet->SetImageIndex(0);
  PageControl->SetActivePage(FormTabSheet);

  // Must come before the design host: Graph() and DesignerForm() both go through FFormDesignerForm
  // and would dereference null until it is set.
  FFormDesignerForm = TRZEFormDesignerHostForm::Create(this, ADesigner, AEditorDesigner, AComponentImages,
                                                       AUndoImageList, AComponentToolbarForm, AOnDestroy);
  Fill(FFormDesignerForm, FormTabSheet);
  FDesignForm = TRZEditorToolForm::Create(this);
  FDesignFormHost = TRZEPinlaceDesignerHostForm::Create(this, FFormDesignerForm->DesignerForm(), Graph(),
                                                        AEditorDesigner, FDesignForm, FGraphViews,
                                                        AComponentToolbarForm);
  Fill(FDesignFormHost, DesignTabSheet);
  FDesignForm->SetAlign(alClient);
  FDesignForm->Show();
}

const Ref<IRZEGraph>& TRZEFormDesignViewsForm::Graph() const { return DesignerForm()->Graph(); }

TFormDesignerForm* TRZEFormDesignViewsForm::DesignerForm() const { return FFormDesignerForm->DesignerForm(); }

// The views passed in go to the host, while the link is made on the views kept from construction
// and is skipped when those are null.
void TRZEFormDesignViewsForm::ActivateGraph(IRZEGraphViews* AViews) {
  FDesignFormHost->ActivateGraph(AViews);
  if (FGraphViews) FGraphViews->LinkToGraph(Graph());
}

} // namespace Korvane
