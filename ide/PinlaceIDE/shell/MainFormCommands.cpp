// The main window's commands around the diagram: run, debug and stop with
// the debug hints, the edit commands, the zoom controls, undo and redo with
// their lists, and the dock area (the rules are MainFormUnit.h's).
#include "MainFormUnit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>

#include <cmath>

#include "ImageHint.h"
#include "Korvane.Inplace.h"
#include "Korvane.Pinlace.Clipboard.h"
#include "ObjectInspectorFormUnit.h"
#include "CollectionEditorFormUnit.h"
#include "Korvane.PersistentCollectionEditorFormUnit.h"
#include "RZBasicPins.h"
#include "RZEditorDesigner.h"
#include "RZEditorDrawForm.h"
#include "RZEditorGraph.h"
#include "RZEditorToolForm.h"
#include "RZRegistry.h"
#include "RZEFormDesignViewsFormUnit.h"
#include "RZTypes.h"
#include "UndoListFormUnit.h"
#include "Vcl.Buttons.h"
#include "Winapi.Messages.h"

namespace Korvane {

KV_CLASS_IMPL(TRZEDockHost)

namespace {
// Ends an open undo or redo list: every list button released.
constexpr UINT WMU_UndoListClosed = 0x8078;
// Shows the reports the diagrams gave outside a command.
constexpr UINT WMU_ShowReports = 0x8079;
// Group numbers of the list buttons while a list is open.
constexpr int32_t OpenListArrowGroup = 111;
constexpr int32_t OpenListButtonGroup = 112;
// The diagram is reloaded: the windows editing its items close.
void CloseItemEditors() {
  CloseCollectionEditors();
  ClosePersistentCollectionEditors();
}
} // namespace

// ---------------------------------------------------------------------------
// Run and debug

void TMainForm::RunCommand(TObject*) { StartExecute(false); }

void TMainForm::DebugCommand(TObject*) { StartExecute(true); }

void TMainForm::StartExecute(bool ADebug) {
  if (!FGraph || !WriteInspectorEdit()) return;
  // An open undo or redo list closes without a choice: a step it still
  // offered would be undone into the running diagram.
  if (FUndoListForm) FUndoListForm->CloseSelection(false);
  // The items the collection windows show go with the design components.
  CloseItemEditors();
  // A plain run strips the editing panels; a start the graph turned back
  // (a component that failed to start) leaves the diagram in design, where
  // the panels stay: nothing would bring them back until another run.
  auto layout = [this, ADebug] {
    if (FGraph->GetMode() == dmDesign) {
      ShowEditingPanels();
      return;
    }
    if (ADebug) return;
    LeftSplitter->SetVisible(false);
    ObjectInspectorPanel->SetVisible(false);
    TollboxPanel->SetVisible(false);
    RightSplitter->SetVisible(false);
    ArrangeButton->SetEnabled(false);
    if (FDesignForm) FDesignForm->SetShowRulers(false);
  };
  String report;
  try {
    report = Collecting([&] { KeepingUnitTab([&] { FGraph->StartExecution(ADebug); }); });
  } catch (...) {
    layout();
    throw;
  }
  layout();
  // What the graph reported (why the start was turned back) is shown.
  ShowReport(report);
}

void TMainForm::ShowEditingPanels() {
  ObjectInspectorPanel->SetVisible(true);
  LeftSplitter->SetVisible(true);
  TollboxPanel->SetVisible(true);
  RightSplitter->SetVisible(true);
  ArrangeButton->SetEnabled(true);
  if (FDesignForm) FDesignForm->SetShowRulers(FShowRulers);
}

void TMainForm::StopCommand(TObject*) {
  // A value typed into the inspector while debugging is an edit the stop
  // keeps, written as leaving the field would; a write that fails ends it.
  if (!FGraph || !WriteInspectorEdit()) return;
  ResetDebugHint();
  FDataDebugWindows.clear();
  FDataDebugWindow = nullptr;
  FDebugPin = nullptr;
  CloseItemEditors();
  String report;
  try {
    report = Collecting([&] { KeepingUnitTab([&] { FGraph->StopExecution(); }); });
  } catch (...) {
    ShowEditingPanels();
    throw;
  }
  ShowEditingPanels();
  ShowReport(report);
}

void TMainForm::ShowReport(const String& AReport) {
  if (!AReport.empty()) MessageBox(0, AReport, "", MB_OK);
}

void TMainForm::QueueReport(const String& AText) {
  FQueuedReports += (FQueuedReports.empty() ? "" : "\n") + AText;
  if (!FDestroyed) PostMessageUnlessWaiting(Handle(), WMU_ShowReports, 0, 0);
}

void TMainForm::ShowQueuedReports() {
  const String report = std::move(FQueuedReports);
  FQueuedReports.clear();
  ShowReport(report);
}

namespace {

// Whether the keyboard focus is in ACanvas (or a control in it).
bool FocusIn(TRZEditorToolForm* ACanvas) {
  QWidget* focus = QApplication::focusWidget();
  QWidget* w = ACanvas ? ACanvas->Widget() : nullptr;
  return w && focus && (focus == w || w->isAncestorOf(focus));
}

// Whether the keyboard focus is on a form unit's Design page canvas.
bool UnitCanvasHasFocus(TRZEProjectViewForm* AProjectView) {
  TPageControl* tabs = AProjectView ? AProjectView->PageControl : nullptr;
  for (int32_t i = 0; tabs && i < tabs->PageCount(); ++i) {
    TTabSheet* sheet = tabs->Pages(i);
    auto* unit = sheet->ControlCount() > 0 ? dynamic_cast<TRZEFormDesignViewsForm*>(sheet->Controls(0)) : nullptr;
    if (unit && FocusIn(unit->GetDesignForm())) return true;
  }
  return false;
}

// Whether the text field with the keyboard focus (an edit, a spin box, an
// editable combo box, a text editor) holds typing it can take back (AUndo)
// or give again: Ctrl+Z or Ctrl+Shift+Z are then the field's.
bool FocusedFieldCanStep(bool AUndo) {
  QWidget* focus = QApplication::focusWidget();
  if (auto* combo = qobject_cast<QComboBox*>(focus)) focus = combo->lineEdit();
  else if (qobject_cast<QAbstractSpinBox*>(focus)) focus = focus->findChild<QLineEdit*>();
  if (auto* line = qobject_cast<QLineEdit*>(focus))
    return !line->isReadOnly() && (AUndo ? line->isUndoAvailable() : line->isRedoAvailable());
  QTextDocument* text = nullptr;
  if (auto* edit = qobject_cast<QTextEdit*>(focus); edit && !edit->isReadOnly()) text = edit->document();
  if (auto* edit = qobject_cast<QPlainTextEdit*>(focus); edit && !edit->isReadOnly()) text = edit->document();
  return text && (AUndo ? text->isUndoAvailable() : text->isRedoAvailable());
}

} // namespace

void TMainForm::UpdateCommands(TObject* ASender) {
  const TDesignMode mode = FGraph ? FGraph->GetMode() : dmDesign;
  const bool design = mode == dmDesign, execute = mode == dmExecute;
  auto is = [ASender](TObject* AAction) { return !ASender || ASender == AAction; };
  if (is(RunAction)) RunAction->SetEnabled(FGraph && design);
  if (is(DebugAction)) DebugAction->SetEnabled(FGraph && design);
  if (is(StopAction)) StopAction->SetEnabled(FGraph && !design);
  if (is(GridAction)) GridAction->SetEnabled(!execute);
  if (is(RulersAction)) RulersAction->SetEnabled(!execute);
  const bool undo = FGraph && !execute && FGraph->HasUndo();
  const bool redo = FGraph && !execute && FGraph->HasRedo();
  // Ctrl+Z and Ctrl+Shift+Z take back and give again the typing in a text
  // field first; a step of the diagram only when the field has none.
  if (is(UndoAction)) {
    UndoAction->SetEnabled(undo);
    UndoAction->SetShortCut(FocusedFieldCanStep(true) ? 0 : ShortCut('Z', {ssCtrl}));
  }
  if (is(UndoListAction)) UndoListAction->SetEnabled(undo);
  if (is(RedoAction)) {
    RedoAction->SetEnabled(redo);
    RedoAction->SetShortCut(FocusedFieldCanStep(false) ? 0 : ShortCut('Z', {ssCtrl, ssShift}));
  }
  if (is(RedoListAction)) RedoListAction->SetEnabled(redo);
  const bool canvas = CanvasHasFocus();
  // Copy, Cut, Paste and Delete act on the unit being edited: their keys work
  // on a form unit's Design page too (Select All takes the root diagram's boxes).
  const bool anyCanvas = canvas || UnitCanvasHasFocus(FProjectViewForm);
  if (is(CopyAction) || is(CutAction)) {
    Ref<IObjectArrayList> selected = FEditorDesigner ? FEditorDesigner->GetSelectedComponents() : nullptr;
    const bool any = selected && selected->GetCount() > 0;
    CopyAction->SetEnabled(any);
    CopyAction->SetShortCut(anyCanvas ? ShortCut('C', {ssCtrl}) : 0);
    // A cut deletes: never while the diagram runs without debugging.
    CutAction->SetEnabled(any && !execute);
    CutAction->SetShortCut(anyCanvas ? ShortCut('X', {ssCtrl}) : 0);
    // Ctrl+A selects the text of an edit field, the boxes only on the canvas.
    SelectAllItem->SetShortCut(canvas ? ShortCut('A', {ssCtrl}) : 0);
  }
  if (is(PasteAction)) {
    // A paste never creates components in a diagram that runs without debugging.
    PasteAction->SetEnabled(FGraph && !execute && TPinlaceClipboatd::CanPaste());
    PasteAction->SetShortCut(anyCanvas ? ShortCut('V', {ssCtrl}) : 0);
  }
  if (is(DeleteAction)) {
    bool deletable = false;
    if (!execute && FEditorDesigner) {
      TComponent* root = FEditorDesigner->GetEditRoot();
      Ref<IObjectArrayList> selected = FEditorDesigner->GetSelectedComponents();
      for (int32_t i = 0; selected && !deletable && i < selected->GetCount(); ++i) {
        auto* c = dynamic_cast<TComponent*>(selected->GetItem(i));
        deletable = c && root && c->Owner() == root;
      }
    }
    DeleteAction->SetEnabled(deletable);
    DeleteAction->SetShortCut(deletable && anyCanvas ? ShortCut(VK_DELETE, {}) : 0);
  }
}

// ---------------------------------------------------------------------------
// Debug hints

void TMainForm::ResetDebugHint() {
  if (ShowDebugInfoTimer) ShowDebugInfoTimer->SetEnabled(false);
  if (FDebugHintWindow) FDebugHintWindow->HideHint();
  if (FHintWindow) FHintWindow->HideHint();
  FDataDebugWindow = nullptr;
  FDebugPin = nullptr;
}

Ref<IDataDebugWindow> TMainForm::CachedDataDebugWindow(const TGUID& AType) {
  for (const auto& [type, window] : FDataDebugWindows)
    if (type == AType) return window;
  FDataDebugWindows.emplace_back(AType, GetDataDebugWindow(AType));
  return FDataDebugWindows.back().second;
}

std::vector<TGUID> TMainForm::DebugWindowCacheTypes() const {
  std::vector<TGUID> out;
  for (const auto& entry : FDataDebugWindows) out.push_back(entry.first);
  return out;
}

void TMainForm::GraphMouseOver(TObject*, TRZEObject* AObject, TRZEObject*, int32_t, int32_t) {
  if (FGraph && FGraph->GetMode() == dmDebug && AObject) {
    auto note = [this](const TGUID& AType, const TGUID& AUpstream, TRZBasicPin* APin) {
      FDebugDataTypeID = AType;
      FDebugUpstreamDataTypeID = AUpstream;
      FDebugTextInfo = RZGetStreamTypeFromID(AType);
      FDataDebugWindow = CachedDataDebugWindow(AType);
      if (FDataDebugWindow) FDebugPin = APin;
      ShowDebugInfoTimer->SetEnabled(true);
    };
    if (auto* link = dynamic_cast<TRZELink*>(AObject)) {
      TRZEPinProxyPoint* source = link->GetPoints().GetDataSource();
      note(link->GetBeginConnectionID(), link->GetEndConnectionID(), source ? source->GetPin() : nullptr);
      return;
    }
    if (auto* point = dynamic_cast<TRZEPinProxyPoint*>(AObject); point && point->GetPinType() == ptSource) {
      TRZBasicPin* pin = point->GetPin();
      if (pin && pin->GetDataTypesCount() > 0) {
        const TGUID type = pin->GetDataType(pin->GetDataTypesCount() - 1);
        note(type, type, pin);
        return;
      }
    }
  }
  ResetDebugHint();
}

void TMainForm::GraphMouseLeave(TObject*) { ResetDebugHint(); }

void TMainForm::ShowDebugInfo() {
  ShowDebugInfoTimer->SetEnabled(false);
  // The pin noted when the wire was reached can have gone since without a
  // command that lets the hint go (an inspector edit that removes pins, a
  // component changing its own pins): its wire went with it, nothing shows.
  if (FDebugPin && !RZPinRegistered(FDebugPin)) {
    ResetDebugHint();
    return;
  }
  const TPoint at = Mouse->CursorPos();
  if (FDataDebugWindow) {
    TControlHint* hint = FDebugHintWindow;
    TControl* control = FDataDebugWindow->CreateDebugWindow(
        FDebugPin, FDebugDataTypeID,
        TDataDebugResizeProc([hint](int32_t AWidth, int32_t AHeight) { hint->FitControl(AWidth, AHeight); }),
        FDebugUpstreamDataTypeID);
    FDebugHintWindow->ShowHint(at, FDebugTextInfo, control);
  } else {
    FHintWindow->ShowHint(at, FDebugTextInfo, CXImage());
  }
  FDataDebugWindow = nullptr;
  FDebugPin = nullptr;
}

// ---------------------------------------------------------------------------
// Edit commands

bool TMainForm::CanvasHasFocus() const { return FocusIn(FDesignForm); }

std::vector<TRZEFormDesignViewsForm*> TMainForm::UnitViews() const {
  std::vector<TRZEFormDesignViewsForm*> views;
  TPageControl* tabs = FProjectViewForm ? FProjectViewForm->PageControl : nullptr;
  for (int32_t i = 0; tabs && i < tabs->PageCount(); ++i) {
    TTabSheet* sheet = tabs->Pages(i);
    if (auto* view = sheet->ControlCount() > 0 ? dynamic_cast<TRZEFormDesignViewsForm*>(sheet->Controls(0)) : nullptr)
      views.push_back(view);
  }
  return views;
}

TRZEFormDesignViewsForm* TMainForm::EditedUnitView() const {
  IRZEGraph* unit = EditedUnitGraph();
  for (TRZEFormDesignViewsForm* view : unit ? UnitViews() : std::vector<TRZEFormDesignViewsForm*>())
    if (view->Graph().Get() == unit) return view;
  return nullptr;
}

IRZEGraph* TMainForm::ShownGraph() const {
  IRZEGraph* unit = EditedUnitGraph();
  return unit ? unit : static_cast<IRZEGraph*>(FGraph.Get());
}

IRZEGraph* TMainForm::EditedUnitGraph() const {
  TComponent* root = FEditorDesigner ? FEditorDesigner->GetRootComponent() : nullptr;
  if (!FGraph || !root || root == FRootComponent) return nullptr;
  const Ref<IArrayList<Ref<IRZEGraph>>> units = FGraph->GetSubGraphs();
  for (int32_t i = 0; units && i < units->GetCount(); ++i)
    if (auto* unit = dynamic_cast<TRZEGraph*>(units->GetItem(i).Get()); unit && unit->GetEditRoot() == root)
      return unit;
  return nullptr;
}

// Copy and Cut take the selection from the diagram it is in: the designer's
// selection on a form unit's form is that unit's (the root diagram holds none
// of it, and a Cut there deleted the controls and copied nothing).
void TMainForm::CopyCommand(TObject*) {
  if (!FGraph) return;
  IRZEGraph* unit = EditedUnitGraph();
  IRZEGraph* graph = unit ? unit : static_cast<IRZEGraph*>(FGraph.Get());
  TPinlaceClipboatd::Copy(PinlaceProductText, graph->GetSelectionStorage());
}

void TMainForm::CutCommand(TObject*) {
  // A hint due over a wire would reach a pin the edit frees.
  ResetDebugHint();
  if (!FGraph) return;
  IRZEGraph* unit = EditedUnitGraph();
  // The step is the root diagram's, whose lists Undo and Redo walk, as Delete's.
  ShowReport(Collecting([&] {
    TPinlaceClipboatd::Cut(PinlaceProductText, unit ? unit : static_cast<IRZEGraph*>(FGraph.Get()),
                           FEditorDesigner.Get(), FGraph.Get());
  }));
}

void TMainForm::PasteCommand(TObject*) {
  if (!FGraph) return;
  IRZEGraph* unit = EditedUnitGraph();
  // What the graph reports (items skipped, a paste cut short, no undo step) is shown.
  // Into the form unit being edited (its controls onto its form), else the
  // root diagram; the step and the modification are the root diagram's.
  ShowReport(Collecting([&] { TPinlaceClipboatd::Paste(unit ? unit : FGraph.Get(), FGraph.Get()); }));
}

void TMainForm::DeleteCommand(TObject*) {
  if (!FGraph || !FEditorDesigner) return;
  ResetDebugHint();
  ShowReport(Collecting([&] {
    FGraph->DeleteSelectionAsStep(TRZEUndoKind::Delete, "Delete", [this] { FEditorDesigner->DeleteSelection(); });
  }));
  // The update held back the repaint the freed boxes asked for: the canvas
  // and the overview would go on showing them.
  FGraph->Invalidate();
}

// Select All and Arrange act on the diagram shown (ShownGraph).
void TMainForm::SelectAllCommand(TObject*) {
  try {
    if (IRZEGraph* graph = ShownGraph()) graph->SelectAll();
  } catch (...) {
  }
}

void TMainForm::ArrangeCommand(TObject*) {
  if (!FGraph) return;
  // A unit's as its Design page menu does it: the step is the root diagram's.
  if (TRZEFormDesignViewsForm* unit = EditedUnitView())
    unit->GetDesignForm()->DrawForm->ArrangeFilters();
  else
    FGraph->ArrangeFilters(true);
}

// ---------------------------------------------------------------------------
// Zoom

// The zoom controls show and set the zoom of the diagram shown (ShownGraph).
void TMainForm::ZoomInCommand(TObject*) {
  if (IRZEGraph* graph = ShownGraph()) graph->SetZoom(graph->GetZoom() + 0.1f);
}

void TMainForm::ZoomOutCommand(TObject*) {
  if (IRZEGraph* graph = ShownGraph()) graph->SetZoom(graph->GetZoom() - 0.1f);
}

void TMainForm::ZoomOffCommand(TObject*) {
  if (IRZEGraph* graph = ShownGraph()) graph->SetZoom(1.0f);
}

void TMainForm::ZoomBoxChange(TObject*) {
  if (FInEdit || FSettingZoomText || !FGraph) return;
  ApplyZoomText();
}

void TMainForm::ApplyZoomText() {
  if (!FGraph) return;
  String text = Trim(ZoomComboBox->Text());
  if (text.empty()) return;
  while (text.size() > 1 && !(text.back() >= '0' && text.back() <= '9')) text.pop_back();
  int32_t percent = 100;
  if (!TryStrToInt(text, percent)) percent = 100;
  ShownGraph()->SetZoom(float(percent) / 100.0f);
  UpdateZoom();
}

void TMainForm::ZoomBoxKeyPress(TObject*, char16_t& AKey) {
  if (AKey >= u'0' && AKey <= u'9') {
    FInEdit = true;
  } else if (AKey == u'\r') {
    FInEdit = false;
    ApplyZoomText();
  } else if (AKey >= 0x20) {
    AKey = 0;
  }
}

void TMainForm::ZoomBoxExit(TObject*) {
  FInEdit = false;
  ApplyZoomText();
}

void TMainForm::UpdateZoom() {
  if (!FGraph) {
    for (TControl* c : std::initializer_list<TControl*>{ZoomInButton, ZoomOutButton, ZoomOffButton, ZoomComboBox})
      c->SetEnabled(false);
    return;
  }
  const float zoom = ShownGraph()->GetZoom();
  ZoomInButton->SetEnabled(zoom <= 1.995f);
  ZoomOutButton->SetEnabled(zoom >= 0.105f);
  ZoomOffButton->SetEnabled(zoom < 0.995f || zoom > 1.005f);
  ZoomComboBox->SetEnabled(true);
  FSettingZoomText = true;
  ZoomComboBox->SetText(IntToStr(int64_t(RoundHalfEven(double(zoom) * 100.0))) + "%");
  FSettingZoomText = false;
}

// ---------------------------------------------------------------------------
// Undo and redo

void TMainForm::UndoCommand(TObject*) {
  if (!FGraph) return;
  // The step an open list shows on top is the one taken now: chosen
  // afterwards it would be in no list, and the walk to it would take all.
  if (FUndoListForm) FUndoListForm->CloseSelection(false);
  ResetDebugHint(); // the load frees every pin, the one a due hint holds too
  CloseItemEditors();
  // What the reload reports (items skipped, no snapshot of the state left) is shown.
  ShowReport(Collecting([&] { KeepingUnitTab([&] { FGraph->Undo(); }); }));
}

void TMainForm::RedoCommand(TObject*) {
  if (!FGraph) return;
  if (FUndoListForm) FUndoListForm->CloseSelection(false);
  ResetDebugHint();
  CloseItemEditors();
  ShowReport(Collecting([&] { KeepingUnitTab([&] { FGraph->Redo(); }); }));
}

void TMainForm::UndoListCommand(TObject*) { ShowUndoList(false); }

void TMainForm::RedoListCommand(TObject*) { ShowUndoList(true); }

void TMainForm::ShowUndoList(bool ARedo) {
  TSpeedButton* arrow = ARedo ? RedoListButton : UndoListButton;
  TSpeedButton* button = ARedo ? RedoButton : UndoButton;
  if (!FGraph || arrow->GroupIndex() == OpenListArrowGroup || FIgnoreEvent) return;
  arrow->SetGroupIndex(OpenListArrowGroup);
  arrow->SetAllowAllUp(true);
  arrow->SetDown(true);
  button->SetGroupIndex(OpenListButtonGroup);
  button->SetAllowAllUp(true);
  button->SetDown(true);
  FUndoListForm = TUndoListForm::CreateEx(this, ARedo ? FGraph->GetRedoList() : FGraph->GetUndoList(), FHintWindow,
                                          [this, ARedo](bool APicked) { UndoListClosed(ARedo, APicked); });
  const TPoint at = arrow->ClientToScreen(TPoint{0, arrow->Height()});
  FUndoListForm->SetBounds(at.X, at.Y, FUndoListForm->Width(), FUndoListForm->Height());
  FUndoListForm->Show();
}

void TMainForm::UndoListClosed(bool ARedo, bool APicked) {
  TUndoListForm* list = FUndoListForm;
  FUndoListForm = nullptr;
  if (APicked && list && FGraph) {
    Ref<IRZEUndoStorageItem> item = list->GetSelectedItem();
    if (item) {
      CloseItemEditors();
      ShowReport(Collecting([&] {
        KeepingUnitTab([&] {
          if (ARedo)
            FGraph->RedoTo(item);
          else
            FGraph->UndoTo(item);
        });
      }));
    }
  }
  PostMessage(Handle(), WMU_UndoListClosed, 0, 0);
}

void TMainForm::KeepingUnitTab(const std::function<void()>& AProc) {
  TPageControl* tabs = FProjectViewForm ? FProjectViewForm->PageControl : nullptr;
  auto unitPages = [tabs](int32_t ATab) -> TPageControl* {
    if (!tabs || ATab < 0 || ATab >= tabs->PageCount() || tabs->Pages(ATab)->ControlCount() == 0) return nullptr;
    auto* view = dynamic_cast<TRZEFormDesignViewsForm*>(tabs->Pages(ATab)->Controls(0));
    return view ? view->PageControl : nullptr;
  };
  const int32_t tab = tabs ? tabs->ActivePageIndex() : -1;
  TPageControl* pages = unitPages(tab);
  const int32_t page = pages ? pages->ActivePageIndex() : -1;
  // Each form unit read gets a new tab, made the active one.
  auto restore = [&] {
    if (tab < 0 || tab >= tabs->PageCount()) return;
    if (tabs->ActivePageIndex() != tab) {
      tabs->SetActivePageIndex(tab);
      FProjectViewForm->PageControlChange(tabs);
    }
    if (TPageControl* now = unitPages(tab); now && page >= 0 && page < now->PageCount()) now->SetActivePageIndex(page);
  };
  try {
    AProc();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TMainForm::ReleaseListButtons() {
  for (TSpeedButton* b : {UndoButton, UndoListButton, RedoButton, RedoListButton}) {
    b->SetDown(false);
    b->SetGroupIndex(0);
  }
}

void TMainForm::WndProc(TMessage& AMessage) {
  if (AMessage.Msg == WMU_UndoListClosed) {
    ReleaseListButtons();
    return;
  }
  if (AMessage.Msg == WMU_ShowReports) {
    ShowQueuedReports();
    return;
  }
  TForm::WndProc(AMessage);
}

void TMainForm::KeyDown(uint16_t& AKey, TShiftState AShift) {
  if (FUndoListForm) FUndoListForm->ListKeyDown(AKey);
  if (AKey) TForm::KeyDown(AKey, AShift);
}

void TMainForm::ListArrowMouseDown(TObject* ASender, TMouseButton, TShiftState, int32_t, int32_t) {
  if (auto* arrow = dynamic_cast<TSpeedButton*>(ASender)) FIgnoreEvent = arrow->GroupIndex() == OpenListArrowGroup;
}

TSpeedButton* TMainForm::HoverPartner(TObject* ASender) const {
  const std::pair<TSpeedButton*, TSpeedButton*> pairs[] = {
      {UndoButton, UndoListButton}, {RedoButton, RedoListButton}, {OpenButton, ReopenButton}};
  for (const auto& [a, b] : pairs) {
    if (ASender == a) return b;
    if (ASender == b) return a;
  }
  return nullptr;
}

namespace {
// Sends APartner the platform's notification AMsg with its own handler of
// it (AHandler) detached meanwhile, so nothing bounces back.
void ForwardHover(TSpeedButton* APartner, UINT AMsg, TNotifyEvent TControl::*AHandler) {
  if (!APartner) return;
  const TNotifyEvent own = APartner->*AHandler;
  APartner->*AHandler = nullptr;
  try {
    APartner->Perform(AMsg, 0, 0);
  } catch (...) {
    APartner->*AHandler = own;
    throw;
  }
  APartner->*AHandler = own;
}
} // namespace

void TMainForm::PairedMouseEnter(TObject* ASender) {
  ForwardHover(HoverPartner(ASender), CM_MOUSEENTER, &TControl::OnMouseEnter);
}

void TMainForm::PairedMouseLeave(TObject* ASender) {
  ForwardHover(HoverPartner(ASender), CM_MOUSELEAVE, &TControl::OnMouseLeave);
}

// ---------------------------------------------------------------------------
// Docking

TRZEDockHost::TRZEDockHost(TWinControl* ADockPanel, const Ref<IDockable>& ADockable) : FDockable(ADockable) {
  FPanel = TPanel::Create(nullptr);
  FPanel->SetParent(ADockPanel);
  FPanel->SetBevelOuter(bvNone);
  FPanel->SetCaption("");
  FPanel->SetAlign(alClient);
  FSplitter = TSplitter::Create(nullptr);
  FSplitter->SetParent(ADockPanel);
  FSplitter->SetAlign(alBottom);
  // Made upright (alLeft), it took the dock area's height, which it would
  // keep lying along the bottom and leave the docked window none.
  FSplitter->SetHeight(3);
  FDockable->DockIn(FPanel);
}

TRZEDockHost::~TRZEDockHost() {
  if (FDockable) FDockable->Undock();
  FDockable = nullptr;
  FreeAndNil(FSplitter);
  FreeAndNil(FPanel);
}

void TMainForm::DockItemAdded(const Ref<IDockable>& AItem) {
  if (!AItem) return;
  FDockedItems.push_back(Ref<IRZEDockHost>(TRZEDockHost::Create(DockPanel, AItem)));
  UpdateDockArea();
}

void TMainForm::DockItemRemoved(const Ref<IDockable>& AItem) {
  std::vector<Ref<IRZEDockHost>> removed;
  std::erase_if(FDockedItems, [&](const Ref<IRZEDockHost>& AHost) {
    auto* host = static_cast<TRZEDockHost*>(AHost->GetInstance());
    if (host->Dockable().Get() != AItem.Get()) return false;
    removed.push_back(AHost);
    return true;
  });
  removed.clear();
  UpdateDockArea();
}

void TMainForm::DockItemSetHasView(const Ref<IDockable>&, bool) { UpdateDockArea(); }

void TMainForm::UpdateDockArea() {
  bool view = false;
  for (const Ref<IRZEDockHost>& h : FDockedItems)
    view = view || static_cast<TRZEDockHost*>(h->GetInstance())->Dockable()->GetHasView();
  if (DockPanel) DockPanel->SetVisible(view);
  if (DockSplitter) DockSplitter->SetVisible(view);
}

} // namespace Korvane
