#include "RZEProjectViewFormUnit.h"

#include "ComponentToolbarUnit.h"

#include "RZEditorDesigner.h"
#include "RZEditorToolForm.h"
#include "Vcl.ImgList.h"

namespace Korvane {

KV_CLASS_IMPL(TRZEProjectViewForm)
KV_CLASS_IMPL(TRZEPinlaceDesignerHostForm)

namespace {

// Makes a borderless form fill its new parent.
void FillParent(TForm* AForm, TWinControl* AParent) {
  AForm->SetBorderStyle(bsNone);
  AForm->SetParent(AParent);
  AForm->SetAlign(alClient);
}

} // namespace

TRZEProjectViewForm::TRZEProjectViewForm(TComponent* AOwner, IRZEGraphViews* AGraphViews)
    : TForm(AOwner), FGraphViews(AGraphViews) {
  SetBorderStyle(bsNone);
  ImageList1 = TCustomImageList::Create(this);
  PageControl = TPageControl::Create(this);
  PageControl->SetParent(this);
  PageControl->SetAlign(alClient);
  PageControl->SetImages(ImageList1);
  PageControl->OnChange = TNotifyEvent(this, &TRZEProjectViewForm::PageControlChange);
}

void TRZEProjectViewForm::AddTab(TForm* AForm, bool AIsForm) {
  auto* sheet = TTabSheet::Create(PageControl);
  sheet->SetPageControl(PageControl);
  sheet->SetCaption(AForm->Caption());
  sheet->SetImageIndex(AIsForm ? 1 : 0);
  FillParent(AForm, sheet);
  AForm->Show();
  PageControl->SetActivePage(sheet);
  PageControlChange(PageControl);
}

void TRZEProjectViewForm::RemoveTab(TForm* AForm) {
  for (int32_t i = 0; i < PageControl->PageCount(); ++i) {
    TTabSheet* sheet = PageControl->Pages(i);
    if (sheet->ControlCount() > 0 && sheet->Controls(0) == AForm) {
      sheet->Free();
      PageControlChange(PageControl);
      return;
    }
  }
}

void TRZEProjectViewForm::LinkToGraph(const Ref<IRZEGraph>& AGraph) {
  if (FGraphViews) FGraphViews->LinkToGraph(AGraph);
}

void TRZEProjectViewForm::PageControlChange(TObject*) {
  TTabSheet* sheet = PageControl->ActivePage();
  if (!sheet || sheet->ControlCount() == 0) return;
  if (auto* tab = dynamic_cast<IRZETabControl*>(sheet->Controls(0))) tab->ActivateGraph(this);
}

TRZEPinlaceDesignerHostForm::TRZEPinlaceDesignerHostForm(TComponent* AOwner, TComponent* ARootComponent,
                                                         const Ref<IRZEGraph>& AGraph,
                                                         TEditorDesigner* AEditorDesigner,
                                                         TRZEditorToolForm* ADesignForm,
                                                         IRZEGraphViews* AGraphViews,
                                                         TComponent* AComponentToolbarForm)
    : TForm(AOwner), FDesignForm(ADesignForm), FGraph(AGraph), FGraphViews(AGraphViews),
      FComponentToolbarForm(AComponentToolbarForm), FEditorDesigner(AEditorDesigner),
      FRootComponent(ARootComponent) {
  SetBorderStyle(bsNone);
  if (FDesignForm) FillParent(FDesignForm, this);
  if (FGraph)
    FGraph->SetOnMouseDown([this](TObject* ASender, int32_t AButton, int32_t AShift, int32_t X, int32_t Y,
                                  bool& AHandled) { DoGraphMouseDown(ASender, AButton, AShift, X, Y, AHandled); });
}

TRZEPinlaceDesignerHostForm::~TRZEPinlaceDesignerHostForm() {
  if (FGraph) FGraph->SetOnMouseDown(nullptr);
}

void TRZEPinlaceDesignerHostForm::ActivateGraph(IRZEGraphViews*) {
  // The unit first: the views linked then show what the tab edits (the zoom box its zoom).
  if (FEditorDesigner) FEditorDesigner->SetRootComponent(FRootComponent);
  if (FGraphViews) FGraphViews->LinkToGraph(FGraph);
}

void TRZEPinlaceDesignerHostForm::DoGraphMouseDown(TObject*, int32_t, int32_t AShift, int32_t X, int32_t Y,
                                                   bool& AHandled) {
  auto* toolbox = dynamic_cast<TComponentToolbarForm*>(FComponentToolbarForm);
  Ref<IClassTypeInfo> type;
  if (!toolbox || !FGraph || !toolbox->GetComponentClass(type)) return;
  AHandled = true;
  TEditorDesigner* designer = FEditorDesigner;
  if (!designer) return;
  const bool running = FGraph->GetMode() != dmDesign;
  TComponent* component = designer->CreateComponent(type, running);
  if (!component) return;
  if (running) component->Loaded();
  FGraph->MoveComponent(component, X, Y);
  designer->SelectComponent(component);
  FGraph->RefreshSelection();
  // The diagram with the new box is the base of the next step, as after a
  // drop: the creation's step holds the state before it, and a wire drawn
  // next would otherwise push that same state, be dropped as a repeat, and
  // one undo take the wire and the box away. A diagram that cannot be
  // written keeps its last snapshot, and says so.
  try {
    FGraph->GetJsonStorage();
  } catch (const Exception& e) {
    FGraph->ReportError("No undo snapshot was taken: " + e.Message());
  }
  // The canvas passes no shift state: the keyboard's tells whether Ctrl is held.
  if (!TShiftState::FromInt(uint64_t(AShift)).Contains(ssCtrl) && !KeyboardStateToShiftState().Contains(ssCtrl))
    toolbox->ClearSelection();
}

} // namespace Korvane
