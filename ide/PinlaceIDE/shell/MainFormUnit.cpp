#include "MainFormUnit.h"

#include "ComponentToolbarUnit.h"
#include "RZEPreviewHintGenerator.h"
#include "RZEFormDesignViewsFormUnit.h"
#include "RZEFormDesignerFormUnit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <memory>

#include "Korvane.MainThread.h"
#include "Korvane.TypeInfo.h"
#include "RZEditorDesigner.h"
#include "RZEditorNavigationForm.h"
#include "RZEditorPersistence.h"
#include "RZEditorToolForm.h"
#include "RZEditorUndo.h"
#include "RZPinBindingManager.h"
#include "RZRegistry.h"
#include "System.IOUtils.h"
#include "System.Modules.h"
#include "System.SysUtils.h"
#include "System.Win.Registry.h"
#include "Vcl.ImgList.h"
#include "Winapi.Windows.h"
#include "ImageHint.h"
#include "UndoListFormUnit.h"
#include "RZESplashFormUnit.h"
#include "RZEAboutFormUnit.h"
#include "MainFormGlyphs.h"
#include "adpMRU.h"
#include "ObjectInspectorFormUnit.h"
#include "Inspector.InplaceEdit.h"
#include "Inspector.NodesHost.h"
#include "CollectionEditorFormUnit.h"
#include "Korvane.PersistentCollectionEditorFormUnit.h"

namespace Korvane {

KV_CLASS_IMPL(TMainForm)

const char* const PinlaceProductText = "Pinlace Studio - Graphical Programming";
const char* const PinlaceSettingsKey = "Software\\Korvane\\PinlaceStudio";
const char* const PinlaceMRUSettingsKey = "Software\\Korvane\\PinlaceStudio\\MRU";

TMainForm* MainForm = nullptr;

TRZPinBindingManager* MainFormGetManager(TComponent* ARoot) {
  if (!ARoot) return nullptr;
  auto firstIn = [](TComponent* AOwner) -> TRZPinBindingManager* {
    for (int32_t i = 0; i < AOwner->ComponentCount(); ++i)
      if (auto* m = dynamic_cast<TRZPinBindingManager*>(AOwner->Components(i))) return m;
    return nullptr;
  };
  if (TRZPinBindingManager* m = firstIn(ARoot)) return m;
  return ARoot->Owner() ? firstIn(ARoot->Owner()) : nullptr;
}

namespace {

// The binding package asks the main window's rule for a root's manager.
struct TGetManagerInstaller {
  TGetManagerInstaller() : FPrevious(RZGetManager) { RZGetManager = &MainFormGetManager; }
  ~TGetManagerInstaller() { RZGetManager = FPrevious; }
  TRZGetManagerFunc FPrevious;
} gGetManagerInstaller;

const char* const DiagramFilter = "Diagram files|*.rzx|All files|*.*";
const char* const SaveQuestionText = "Do you want to save the current file ?";
const char* const SaveQuestionCaption = "Save the current file?";

// The tool bar's colour: ARGB $FFFAF0E6 as a platform colour (blue, green, red).
constexpr TColor ToolbarColor = TColor(0x00E6F0FA);

// Whether AFileName is a file that is there and may not be written: this
// process has no write permission, or nobody has (the owner's mark, kept for
// the administrator too). Saving renames a new file over the old one, which
// the file's own permissions would not stop.
bool IsReadOnlyFile(const String& AFileName) {
  struct stat st {};
  if (::stat(AFileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::access(AFileName.c_str(), W_OK) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool WrittenSince(const TDiagramFileStamp& AStamp, const String& AFileName) {
  const TDiagramFileStamp now = TDiagramFileStamp::Of(AFileName);
  // A file removed meanwhile holds nothing to lose.
  return AStamp.Name == AFileName && now.Size >= 0 && !(now == AStamp);
}

int32_t PlainBox(const String& AText, const String& ACaption, UINT AButtons) {
  return MessageBox(0, AText, ACaption, AButtons);
}

TAction* NewAction(TActionList* AList, const String& ACaption, const String& AHint, TShortCut AShortCut) {
  auto* a = TAction::Create(AList);
  a->SetActionList(AList);
  a->SetCaption(ACaption);
  a->SetHint(AHint);
  a->SetShortCut(AShortCut);
  return a;
}

TMenuItem* AddMenuItem(TMenuItem* AParent, const String& ACaption, TShortCut AShortCut = 0) {
  auto* item = TMenuItem::Create(AParent);
  item->SetCaption(ACaption);
  item->SetShortCut(AShortCut);
  AParent->Add(item);
  return item;
}

TMenuItem* NewActionItem(TMenuItem* AParent, TBasicAction* AAction, const String& ACaption = String()) {
  auto* item = TMenuItem::Create(AParent);
  item->SetAction(AAction);
  if (!ACaption.empty()) item->SetCaption(ACaption);
  AParent->Add(item);
  return item;
}

void ForEachControl(TWinControl* AParent, const std::function<void(TControl*)>& AProc) {
  for (int32_t i = 0; i < AParent->ControlCount(); ++i) {
    TControl* c = AParent->Controls(i);
    AProc(c);
    if (auto* w = dynamic_cast<TWinControl*>(c)) ForEachControl(w, AProc);
  }
}

} // namespace

TMainFormStartup TMainFormStartup::FromCommandLine() {
  TMainFormStartup s;
  s.LoadList.assign(PLLoadPackages.begin(), PLLoadPackages.end());
  for (int32_t i = 1; i <= ParamCount(); ++i) s.Arguments.push_back(ParamStr(i));
  return s;
}

TMainForm::TMainForm(TComponent* AOwner, const TMainFormStartup& AStartup) : TForm(AOwner) {
  MainForm = this;
  SetCaption(PinlaceProductText);
  SetBounds(0, 0, 918, 645);
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  BuildActions();
  BuildMenus();
  BuildLayout();
  OpenDialog = TOpenDialog::Create(this);
  OpenDialog->SetDefaultExt("rzx");
  OpenDialog->SetFilter(DiagramFilter);
  SaveDialog = TSaveDialog::Create(this);
  SaveDialog->SetDefaultExt("rzx");
  SaveDialog->SetFilter(DiagramFilter);
  PrintDialog = TPrintDialog::Create(this);
  PrintDialog->SetOptions({poPrintToFile, poPageNums});
  PrinterSetupDialog = TPrinterSetupDialog::Create(this);
  ReopenPopupMenu = TPopupMenu::Create(this);
  UndoImageList = RZECreateUndoImageList(this);
  ShowDebugInfoTimer = std::make_unique<THintTimer>(this);
  ShowDebugInfoTimer->SetInterval(500);
  ShowDebugInfoTimer->OnTimer = [this] { ShowDebugInfo(); };
  OnCloseQuery = TCloseQueryEvent(this, &TMainForm::FormCloseQuery);
  SetKeyPreview(true);
  FormCreate(AStartup);
}

void TMainForm::BuildActions() {
  ActionList = TActionList::Create(this);
  UndoAction = NewAction(ActionList, "&Undo", "Undo", ShortCut('Z', {ssCtrl}));
  RedoAction = NewAction(ActionList, "&Redo", "Redo", ShortCut('Z', {ssCtrl, ssShift}));
  RulersAction = NewAction(ActionList, "&Rullers", "Show/Hide Rulers", 0);
  GridAction = NewAction(ActionList, "&Grid", "Show/Hide Grid", ShortCut('G', {ssCtrl}));
  DeleteAction = NewAction(ActionList, "Delete", "Delete selection", ShortCut(VK_DELETE, {}));
  UndoListAction = NewAction(ActionList, "", "Show Undo List", 0);
  RedoListAction = NewAction(ActionList, "", "Show Redo List", 0);
  SaveAction = NewAction(ActionList, "&Save", "Save", ShortCut('S', {ssCtrl}));
  DebugAction = NewAction(ActionList, "", "Run in debug mode", 0);
  RunAction = NewAction(ActionList, "", "Run", ShortCut(VK_F9, {}));
  StopAction = NewAction(ActionList, "", "Stop execution", ShortCut(VK_F2, {ssCtrl}));
  CutAction = NewAction(ActionList, "Cu&t", "Cut", ShortCut('X', {ssCtrl}));
  CopyAction = NewAction(ActionList, "&Copy", "Copy", ShortCut('C', {ssCtrl}));
  PasteAction = NewAction(ActionList, "&Paste", "Paste", ShortCut('V', {ssCtrl}));
  ReopenListAction = NewAction(ActionList, "", "", 0);
  for (TAction* toggle : {RulersAction, GridAction}) {
    toggle->SetAutoCheck(true);
    toggle->SetChecked(true);
  }
  RulersAction->OnExecute = TNotifyEvent(this, &TMainForm::RulersExecute);
  GridAction->OnExecute = TNotifyEvent(this, &TMainForm::GridExecute);
  SaveAction->OnExecute = TNotifyEvent(this, &TMainForm::SaveCommand);
  SaveAction->OnUpdate = TNotifyEvent(this, &TMainForm::UpdateSaveEnabled);
  ReopenListAction->OnExecute = TNotifyEvent(this, &TMainForm::ReopenListCommand);
  RunAction->OnExecute = TNotifyEvent(this, &TMainForm::RunCommand);
  DebugAction->OnExecute = TNotifyEvent(this, &TMainForm::DebugCommand);
  StopAction->OnExecute = TNotifyEvent(this, &TMainForm::StopCommand);
  CopyAction->OnExecute = TNotifyEvent(this, &TMainForm::CopyCommand);
  CutAction->OnExecute = TNotifyEvent(this, &TMainForm::CutCommand);
  PasteAction->OnExecute = TNotifyEvent(this, &TMainForm::PasteCommand);
  DeleteAction->OnExecute = TNotifyEvent(this, &TMainForm::DeleteCommand);
  UndoAction->OnExecute = TNotifyEvent(this, &TMainForm::UndoCommand);
  RedoAction->OnExecute = TNotifyEvent(this, &TMainForm::RedoCommand);
  UndoListAction->OnExecute = TNotifyEvent(this, &TMainForm::UndoListCommand);
  RedoListAction->OnExecute = TNotifyEvent(this, &TMainForm::RedoListCommand);
  for (TAction* a : {RunAction, DebugAction, StopAction, GridAction, RulersAction, UndoAction, UndoListAction,
                     RedoAction, RedoListAction, CopyAction, CutAction, PasteAction, DeleteAction})
    a->OnUpdate = TNotifyEvent(this, &TMainForm::UpdateCommands);
}

void TMainForm::BuildMenus() {
  MainMenu = TMainMenu::Create(this);
  TMenuItem* top = MainMenu->Items();
  // Alt and a menu's underlined letter open it.
  FileMenu = AddMenuItem(top, "&File");
  NewItem = AddMenuItem(FileMenu, "&New");
  OpenItem = AddMenuItem(FileMenu, "&Open...", ShortCut('O', {ssCtrl}));
  OpenDemoItem = AddMenuItem(FileMenu, "&Open Demo...");
  SaveItem = NewActionItem(FileMenu, SaveAction);
  SaveAsItem = AddMenuItem(FileMenu, "Save &As...", ShortCut('S', {ssCtrl, ssShift}));
  AddMenuItem(FileMenu, "-");
  ReopenItem = AddMenuItem(FileMenu, "&Reopen");
  AddMenuItem(FileMenu, "-");
  PrintItem = AddMenuItem(FileMenu, "&Print...", ShortCut('P', {ssCtrl}));
  PrintSetupItem = AddMenuItem(FileMenu, "P&rint Setup...");
  AddMenuItem(FileMenu, "-");
  ExitItem = AddMenuItem(FileMenu, "E&xit");
  ProjectMenu = AddMenuItem(top, "&Project");
  AddFormItem = AddMenuItem(ProjectMenu, "Add Form");
  EditMenu = AddMenuItem(top, "&Edit");
  NewActionItem(EditMenu, UndoAction);
  NewActionItem(EditMenu, RedoAction);
  AddMenuItem(EditMenu, "-");
  NewActionItem(EditMenu, CutAction);
  NewActionItem(EditMenu, CopyAction);
  NewActionItem(EditMenu, PasteAction);
  AddMenuItem(EditMenu, "-");
  SelectAllItem = AddMenuItem(EditMenu, "Select &All", ShortCut('A', {ssCtrl}));
  NewActionItem(EditMenu, DeleteAction);
  AddMenuItem(EditMenu, "-");
  ArrangeItem = AddMenuItem(EditMenu, "Arrange Filters");
  ViewMenu = AddMenuItem(top, "&View");
  NewActionItem(ViewMenu, GridAction);
  NewActionItem(ViewMenu, RulersAction, "&Rulers");
  HelpMenu = AddMenuItem(top, "&Help");
  AboutItem = AddMenuItem(HelpMenu, "&About...");

  NewItem->OnClick = TNotifyEvent(this, &TMainForm::NewCommand);
  SelectAllItem->OnClick = TNotifyEvent(this, &TMainForm::SelectAllCommand);
  ArrangeItem->OnClick = TNotifyEvent(this, &TMainForm::ArrangeCommand);
  OpenItem->OnClick = TNotifyEvent(this, &TMainForm::OpenCommand);
  OpenDemoItem->OnClick = TNotifyEvent(this, &TMainForm::OpenDemoCommand);
  SaveAsItem->OnClick = TNotifyEvent(this, &TMainForm::SaveAsCommand);
  PrintItem->OnClick = TNotifyEvent(this, &TMainForm::PrintCommand);
  PrintSetupItem->OnClick = TNotifyEvent(this, &TMainForm::PrintSetupCommand);
  AddFormItem->OnClick = TNotifyEvent(this, &TMainForm::AddFormCommand);
  ExitItem->OnClick = TNotifyEvent(this, &TMainForm::ExitCommand);
  AboutItem->OnClick = TNotifyEvent(this, &TMainForm::AboutCommand);
  SetMenu(MainMenu);
}

void TMainForm::BuildLayout() {
  auto panel = [this](TWinControl* AParent, TAlign AAlign, int32_t ASize) {
    auto* p = TPanel::Create(this);
    p->SetParent(AParent);
    p->SetBevelOuter(bvNone);
    p->SetCaption("");
    if (AAlign == alTop || AAlign == alBottom)
      p->SetHeight(ASize);
    else if (AAlign == alLeft || AAlign == alRight)
      p->SetWidth(ASize);
    p->SetAlign(AAlign);
    return p;
  };
  auto splitter = [this](TWinControl* AParent, TAlign AAlign, int32_t ASize, int32_t AAt) {
    auto* s = TSplitter::Create(this);
    s->SetParent(AParent);
    s->SetResizeStyle(rsUpdate);
    // Aligned first: a splitter is made aligned left, which stretches it to
    // its parent's height, and a top splitter sized before its alignment
    // changed kept that height.
    s->SetAlign(AAlign);
    if (AAlign == alTop || AAlign == alBottom)
      s->SetBounds(0, AAt, 10, ASize);
    else
      s->SetBounds(AAt, 0, ASize, 10);
    return s;
  };
  ToolbarPanel = panel(this, alTop, 25);
  ObjectInspectorPanel = panel(this, alLeft, 241);
  PinlacePreviewPanel = panel(ObjectInspectorPanel, alTop, 225);
  PreviewSplitter = splitter(ObjectInspectorPanel, alTop, 3, 225);
  LeftSplitter = splitter(this, alLeft, 3, 241);
  TollboxPanel = panel(this, alRight, 262);
  RightSplitter = splitter(this, alRight, 3, Width() - 265);
  MainHostPanel = panel(this, alClient, 0);
  DockPanel = panel(MainHostPanel, alBottom, 188);
  DockSplitter = splitter(MainHostPanel, alBottom, 3, 0);
  DockPanel->SetVisible(false);
  DockSplitter->SetVisible(false);

  int32_t x = 0;
  auto button = [&](int32_t AWidth, TBasicAction* AAction, const String& AHint, bool AGap = false) {
    if (AGap) x += 6;
    auto* b = TSpeedButton::Create(this);
    b->SetParent(ToolbarPanel);
    b->SetBounds(x, 1, AWidth, 22);
    b->SetFlat(true);
    b->SetShowHint(true);
    if (AAction)
      b->SetAction(AAction);
    else
      b->SetHint(AHint);
    x += AWidth;
    return b;
  };
  NewButton = button(23, nullptr, "New Project");
  OpenButton = button(23, nullptr, "Open File");
  ReopenButton = button(8, ReopenListAction, "");
  SaveButton = button(23, SaveAction, "", true);
  RulersButton = button(23, RulersAction, "", true);
  GridButton = button(23, GridAction, "");
  UndoButton = button(23, UndoAction, "", true);
  UndoListButton = button(8, UndoListAction, "");
  RedoButton = button(23, RedoAction, "");
  RedoListButton = button(8, RedoListAction, "");
  for (TSpeedButton* toggle : {RulersButton, GridButton}) {
    toggle->SetGroupIndex(toggle == RulersButton ? 1 : 2);
    toggle->SetAllowAllUp(true);
    toggle->SetDown(true);
  }
  x += 8;
  ZoomLabel = TLabel::Create(this);
  ZoomLabel->SetParent(ToolbarPanel);
  ZoomLabel->SetCaption("Zoom:");
  ZoomLabel->SetBounds(x, 5, 38, 14);
  x += 40;
  ZoomComboBox = TComboBox::Create(this);
  ZoomComboBox->SetParent(ToolbarPanel);
  ZoomComboBox->SetBounds(x, 1, 72, 22);
  for (const char* z : {"200%", "175%", "150%", "125%", "100%", "75%", "66%", "50%", "33%", "25%", "10%"})
    ZoomComboBox->Items()->Add(z);
  ZoomComboBox->SetText("100%");
  x += 74;
  ZoomInButton = button(23, nullptr, "Zoom In");
  ZoomOutButton = button(23, nullptr, "Zoom Out");
  ZoomOffButton = button(23, nullptr, "Zoom Off");
  ZoomOffButton->SetEnabled(false);
  ArrangeButton = button(23, nullptr, "Auto Arrange", true);
  DeleteButton = button(23, DeleteAction, "");
  DebugButton = button(23, DebugAction, "", true);
  RunButton = button(23, RunAction, "");
  StopButton = button(23, StopAction, "");
  using G = TMainFormGlyph;
  const std::pair<TSpeedButton*, G> glyphs[] = {
      {NewButton, G::New},          {OpenButton, G::Open},       {ReopenButton, G::ListArrow},
      {SaveButton, G::Save},        {RulersButton, G::Rulers},   {GridButton, G::Grid},
      {UndoButton, G::Undo},        {UndoListButton, G::ListArrow}, {RedoButton, G::Redo},
      {RedoListButton, G::ListArrow}, {ZoomInButton, G::ZoomIn}, {ZoomOutButton, G::ZoomOut},
      {ZoomOffButton, G::ZoomOff},  {ArrangeButton, G::Arrange}, {DeleteButton, G::Delete},
      {DebugButton, G::Debug},      {RunButton, G::Run},         {StopButton, G::Stop}};
  for (const auto& [b, g] : glyphs) {
    TBitmap* glyph = TBitmap::Create();
    MainFormDrawGlyph(glyph, g);
    b->SetGlyph(glyph);
    glyph->Free();
  }
  NewButton->OnClick = TNotifyEvent(this, &TMainForm::NewCommand);
  OpenButton->OnClick = TNotifyEvent(this, &TMainForm::OpenCommand);
  ZoomInButton->OnClick = TNotifyEvent(this, &TMainForm::ZoomInCommand);
  ZoomOutButton->OnClick = TNotifyEvent(this, &TMainForm::ZoomOutCommand);
  ZoomOffButton->OnClick = TNotifyEvent(this, &TMainForm::ZoomOffCommand);
  ArrangeButton->OnClick = TNotifyEvent(this, &TMainForm::ArrangeCommand);
  ZoomComboBox->OnChange = TNotifyEvent(this, &TMainForm::ZoomBoxChange);
  ZoomComboBox->OnKeyPress = TKeyPressEvent(this, &TMainForm::ZoomBoxKeyPress);
  ZoomComboBox->OnExit = TNotifyEvent(this, &TMainForm::ZoomBoxExit);
  for (TSpeedButton* arrow : {UndoListButton, RedoListButton})
    arrow->OnMouseDown = TMouseEvent(this, &TMainForm::ListArrowMouseDown);
  for (TSpeedButton* b : {UndoButton, UndoListButton, RedoButton, RedoListButton, OpenButton, ReopenButton}) {
    b->OnMouseEnter = TNotifyEvent(this, &TMainForm::PairedMouseEnter);
    b->OnMouseLeave = TNotifyEvent(this, &TMainForm::PairedMouseLeave);
  }
}

std::vector<TControl*> TMainForm::ToolbarControls() const {
  return {NewButton,      OpenButton,  ReopenButton, SaveButton,   RulersButton,  GridButton,   UndoButton,
          UndoListButton, RedoButton,  RedoListButton, ZoomLabel, ZoomComboBox, ZoomInButton, ZoomOutButton,
          ZoomOffButton,  ArrangeButton, DeleteButton, DebugButton, RunButton,   StopButton};
}

void TMainForm::FormCreate(const TMainFormStartup& AStartup) {
  // 1.
  ProjectMenu->SetVisible(false);
  GReleaseContxtOnShutdown = true;
  SetWindowState(wsMaximized);
  // 2.
  FMRU = TadpMRU::Create(this);
  FMRU->SetMaxItems(10);
  FMRU->SetParentMenuItem(ReopenItem);
  FMRU->SetRegistryPath(PinlaceMRUSettingsKey);
  FMRU->OnClick = TMRUClickEvent(this, &TMainForm::ReopenCommand);
  // 3.
  {
    TRegistry reg;
    // A value of another kind (a number) is no version text: the caption goes without.
    if (reg.OpenKeyReadOnly(PinlaceSettingsKey) && reg.GetDataType("Version") == rdString)
      FVersion = " " + reg.ReadString("Version");
  }
  // 4., 5.
  SetDiagramFileName("");
  FShowRulers = true;
  // 6.
  ForEachControl(ToolbarPanel, [](TControl* AControl) {
    if (auto* b = dynamic_cast<TSpeedButton*>(AControl)) {
      b->SetCaption("");
      if (b->Glyph()->Width() == 32) b->SetNumGlyphs(2);
    }
  });
  // 7.
  FHintWindow = TImageHint::Create(this);
  FDebugHintWindow = TControlHint::Create(this);
  // 8.
  ToolbarPanel->SetParentColor(false);
  ToolbarPanel->SetColor(ToolbarColor);
  // 9., 10.
  FHooksToken = InstallComponentRegistrationHooks(PLComponentRegistrationHooks());
  FComponentImages = TQMAComponentImages::Create();
  PLSetComponentImages(FComponentImages);
  // 11., 12.
  FEditorDesigner = Ref<TEditorDesigner>(TEditorDesigner::Create(
      TFunc<bool>([this] { return !FGraph || FGraph->GetMode() == dmDesign; })));
  FDesigner = Ref<IDesigner>(static_cast<IDesigner*>(FEditorDesigner.Get()));
  // Unowned (freed at destruction): a diagram's components, pins and stored
  // wires find their diagram by the top of their owner chain, which must be
  // this root, not the window.
  FRootComponent = TRootDataModule::Create(nullptr, FEditorDesigner.Get());
  FRootComponent->SetName("__PinlaceRootUnit__");
  FEditorDesigner->SetRootComponent(FRootComponent);
  // 13.
  FHintGenerator = Ref<IRZEPreviewHintGenerator>(TRZEPreviewHintGenerator::Create(FComponentImages));
  // 14.
  FGraph = Ref<IRZERootGraph>(TRZERootGraph::Create("RootUnit", FRootComponent,
                                                    Ref<IRZEDesignerInterface>(FEditorDesigner.Get()),
                                                    FComponentImages, UndoImageList, true, true));
  FGraph->SetOnZoomChanged(TNotifyEvent(this, &TMainForm::ZoomChanged));
  FGraph->SetOnMouseOver(TRZEMouseOverEvent(
      [this](TObject* ASender, TRZEObject* AObject, TRZEObject* ASub, int32_t X, int32_t Y) {
        GraphMouseOver(ASender, AObject, ASub, X, Y);
      }));
  FGraph->SetOnMouseLeave(TNotifyEvent(this, &TMainForm::GraphMouseLeave));
  FGraph->SetOnModified([this] { UpdateSaveEnabled(); });
  FGraph->SetOnError([this](String AText) { QueueReport(AText); });
  // 15.
  FObjectInspectorForm = TObjectInspectorForm::Create(
      this, FDesigner, TBindingModes{TBindingMode::Read, TBindingMode::Write, TBindingMode::Methods}, false,
      TProc<>([] {}));
  FObjectInspectorForm->SetParent(ObjectInspectorPanel);
  FObjectInspectorForm->SetAlign(alClient);
  FObjectInspectorForm->Show();
  // 16., 17., 18.
  FProjectViewForm = TRZEProjectViewForm::Create(this, static_cast<IRZEGraphViews*>(this));
  FProjectViewForm->SetParent(MainHostPanel);
  FProjectViewForm->SetAlign(alClient);
  FProjectViewForm->Show();
  FNavigationForm = TRZEditorNavigationForm::Create(this);
  FNavigationForm->SetBorderStyle(bsNone);
  FNavigationForm->SetParent(PinlacePreviewPanel);
  FNavigationForm->SetAlign(alClient);
  FNavigationForm->Show();
  FDesignForm = TRZEditorToolForm::Create(this);
  // 19., 21., 22.
  FPackages = Ref<IPLPackages>(TPLPackages::Create([](const String& AText) { PlainBox(AText, "", MB_OK); }, false));
  // 20.
  FFormFactory = TRZEGraphFactoryFunc([this] { return AddForm(); });
  TPinlaceRootFactory::Register("Form", FFormFactory);
  // The binding package is linked into the program, not loaded (its
  // registration would not run): its bindings are registered here.
  RZPinBindingManager::RegisterPkg();
  PLLoadIDEPackages(
      FPackages.Get(),
      [](const String& AText, int32_t APos, int32_t AMax) {
        if (RZESplashForm) RZESplashForm->LoadProgress(AText, APos, AMax);
      },
      AStartup.LoadList, AStartup.UseManifest ? PLShippedPackages() : AStartup.Shipped);
  // 23.
  FComponentToolbarForm = TComponentToolbarForm::Create(this, FHintWindow, FHintGenerator, FDesigner, true, [] {});
  FComponentToolbarForm->SetParent(TollboxPanel);
  FComponentToolbarForm->SetAlign(alClient);
  FComponentToolbarForm->Show();
  FComponentToolbarForm->SetOnComponentDoubleClick(TNotifyEvent(this, &TMainForm::ComponentDoubleClick));
  // 24., 25.
  FDesignerHostForm = TRZEPinlaceDesignerHostForm::Create(FProjectViewForm, FRootComponent, Ref<IRZEGraph>(FGraph.Get()),
                                                          FEditorDesigner.Get(), FDesignForm,
                                                          static_cast<IRZEGraphViews*>(this), FComponentToolbarForm);
  FDesignerHostForm->SetCaption("Main");
  FProjectViewForm->AddTab(FDesignerHostForm, false);
  FDesignForm->SetAlign(alClient);
  FDesignForm->Show();
  // 26.
  FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(static_cast<ISelectionChange*>(this)));
  FSelectionListener = true;
  // 27.
  FDesignForm->SetGraphInfo(TRZEGraphViewInfo(Ref<IRZEGraph>(FGraph.Get()), nullptr));
  FNavigationForm->LinkToGraph(Ref<IRZEGraph>(FGraph.Get()));
  FNavigationForm->SetMainViewForm(Ref<IRZEditorDesignForm>(static_cast<IRZEditorDesignForm*>(FDesignForm)));
  // 28.
  if (!AStartup.Arguments.empty()) LoadFile(AStartup.Arguments.front());
  // 29.
  UpdateZoom();
  UpdateSaveEnabled();
  UpdateReopenEnabled();
  // 30.
  if (RZESplashForm) {
    TRZESplashForm* splash = RZESplashForm;
    RZESplashForm = nullptr;
    splash->Free();
  }
  // 31.
  ForEachControl(this, [](TControl* AControl) {
    TControlStyle style = AControl->ControlStyle();
    style.Include(csDisplayDragImage);
    AControl->SetControlStyle(style);
  });
  // 32.
  RegisterDockManager(Ref<IDockManager>(static_cast<IDockManager*>(this)));
  FDockManagerRegistered = true;
}

void TMainForm::ComponentDoubleClick(TObject*) {
  auto* tile = dynamic_cast<TComponentItem*>(FComponentToolbarForm ? FComponentToolbarForm->SelectedItem() : nullptr);
  if (!tile || !FEditorDesigner) return;
  const bool running = FGraph && FGraph->GetMode() != dmDesign;
  TComponent* component = FEditorDesigner->CreateComponent(tile->GetComponentTypeInfo(), running);
  if (!component) return;
  // A control made for a form unit goes on its form, as one made there by a
  // click with the pick does (else it has no parent: owned, stored, unseen).
  auto* form = dynamic_cast<TFormDesignerForm*>(FEditorDesigner->GetRootComponent());
  if (auto* control = dynamic_cast<TControl*>(component))
    if (form) {
      control->SetParent(form);
      form->AddComponentHook(control);
    }
  if (running) component->Loaded();
  FEditorDesigner->SelectComponent(component);
  if (!FGraph) return;
  FGraph->RefreshSelection();
  // The diagram with the new box is the base of the next step, as after a
  // drop: a paste's step would otherwise hold the state before the creation,
  // equal the creation's and be dropped, and one undo take both away. A box
  // on a form unit's diagram is given its place first: the views' next paint
  // of that diagram would place it, and that change, made after the
  // snapshot, be a step of its own. A diagram that cannot be written keeps
  // its last snapshot, and says so.
  try {
    if (form && form->Graph()) form->Graph()->GetDrawingSize();
    FGraph->GetJsonStorage();
  } catch (const Exception& e) {
    FGraph->ReportError("No undo snapshot was taken: " + e.Message());
  }
}

TMainForm::~TMainForm() {
  if (MainForm == this) MainForm = nullptr;
}

// Runs before the windows the main window holds go (they go with it).
void TMainForm::DoDestroy() {
  if (FFormFactory) TPinlaceRootFactory::UnRegister(FFormFactory);
  TForm::DoDestroy();
  FormDestroy();
}

void TMainForm::FormDestroy() {
  if (FDestroyed) return;
  FDestroyed = true;
  // Nothing the diagrams say while they go is shown.
  if (FGraph) {
    FGraph->SetOnError(nullptr);
    for (int32_t i = 0; i < FGraph->GetSubGraphs()->GetCount(); ++i) {
      FGraph->GetSubGraphs()->GetItem(i)->SetOnError(nullptr);
      FGraph->GetSubGraphs()->GetItem(i)->SetOnZoomChanged(nullptr);
    }
  }
  // An undo list still open goes first (it reports to this window).
  if (FUndoListForm) FUndoListForm->CloseSelection(false);
  if (FNavigationForm) {
    FNavigationForm->UnlinkFromGraph();
    FNavigationForm->SetMainViewForm(nullptr);
  }
  if (FGraph) FGraph->StopExecution();
  // The preview generator's hidden diagram goes before the packages.
  if (FComponentToolbarForm) FComponentToolbarForm->Host()->SetHintGenerator(nullptr);
  FHintGenerator = nullptr;
  CloseCollectionEditors();
  ClosePersistentCollectionEditors();
  ResetDebugHint();
  FDataDebugWindows.clear();
  if (FSelectionListener)
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(static_cast<ISelectionChange*>(this)));
  if (FGraph) {
    FGraph->RefreshSelection();
    FGraph->ClearDiagram();
    for (int32_t i = 0; i < FGraph->GetSubGraphs()->GetCount(); ++i) {
      Ref<IRZEGraph> sub = FGraph->GetSubGraphs()->GetItem(i);
      sub->RefreshSelection();
      sub->ClearDiagram();
    }
  }
  // Every docked window leaves its host.
  FDockedItems.clear();
  if (FDockManagerRegistered) {
    UnregisterDockManager(Ref<IDockManager>(static_cast<IDockManager*>(this)));
    FDockManagerRegistered = false;
  }
  if (FEditorDesigner) FEditorDesigner->ClearSelection();
  ProcessMainThreadExecuteQueueAll();
  FreeAndNil(FObjectInspectorForm);
  // The canvas leaves its host before the project view (and the host) go.
  if (FDesignForm) {
    FDesignForm->DrawForm->UnlinkFromGraph();
    FreeAndNil(FDesignForm);
  }
  FreeAndNil(FProjectViewForm);
  FDesignerHostForm = nullptr;
  if (FGraph) FGraph->GetSubGraphs()->Clear();
  FGraph = nullptr;
  if (FEditorDesigner) FEditorDesigner->SetRootComponent(nullptr);
  if (FRootComponent) {
    FRootComponent->ForgetDesigner();
    FreeAndNil(FRootComponent);
  }
  PLSetComponentImages(nullptr);
  FreeAndNil(FComponentImages);
  if (FHooksToken) RestoreComponentRegistrationHooks(FHooksToken);
  FDesigner = nullptr;
  FEditorDesigner = nullptr;
  // The recent files are written now, while the settings are still reachable.
  FreeAndNil(FMRU);
  ProcessMainThreadExecuteQueueAll();
  FPackages = nullptr;
}

void TMainForm::LinkToGraph(const Ref<IRZEGraph>& AGraph) {
  if (FNavigationForm) FNavigationForm->LinkToGraph(AGraph);
  // Another tab shown: the zoom controls show its diagram's zoom.
  if (!FDestroyed) UpdateZoom();
}

void TMainForm::BeginModify() {
  ++FInBeginModify;
  FWasModified = false;
}

void TMainForm::EndModify() {
  --FInBeginModify;
  if (FWasModified) ItemModified();
}

void TMainForm::ItemModified() {
  if (FInBeginModify <= 0) {
    if (FGraph) FGraph->ItemModified();
    UpdateSaveEnabled();
  } else {
    // Inside a modify bracket (one drag, one typed edit) the change is reported
    // once at its end; the diagram counts as modified at once, so Save takes it.
    FWasModified = true;
    if (FGraph && FGraph->GetMode() != dmExecute) FGraph->SetModified();
    UpdateSaveEnabled();
  }
}

void TMainForm::RefreshView() {
  if (FGraph) FGraph->Invalidate();
}

void TMainForm::ResetObjectInspector() {
  if (FGraph) FGraph->Invalidate();
}

void TMainForm::BindingAdded(TObject*) {
  FGraph->TryAddUndo(TRZEUndoKind::BindingAdded, "Binding Added");
  FGraph->SetModified();
  UpdateSaveEnabled();
}

void TMainForm::BindingRemoved(TObject*) {
  FGraph->TryAddUndo(TRZEUndoKind::BindingRemoved, "Binding Removed");
  FGraph->SetModified();
  UpdateSaveEnabled();
}

void TMainForm::SetDiagramFileName(const String& AValue) {
  FDiagramFileName = AValue;
  UpdateCaption();
}

void TMainForm::UpdateCaption() {
  String caption = String(PinlaceProductText) + FVersion;
  if (!FDiagramFileName.empty()) caption += " (" + ChangeFileExt(ExtractFileName(FDiagramFileName), "") + ")";
  SetCaption(caption);
}

void TMainForm::UpdateSaveEnabled(TObject*) { SaveAction->SetEnabled(FGraph && FGraph->IsModified()); }

void TMainForm::UpdateReopenEnabled() {
  const bool any = ReopenItem->Count() > 0;
  ReopenItem->SetEnabled(any);
  ReopenListAction->SetEnabled(any);
}

// The grid and the rulers are switched on every canvas: the Main page's and
// each form unit's Design page.
void TMainForm::RulersExecute(TObject*) {
  FShowRulers = RulersAction->Checked();
  if (!FGraph || FGraph->GetMode() == dmExecute) return;
  if (FDesignForm) FDesignForm->SetShowRulers(FShowRulers);
  for (TRZEFormDesignViewsForm* view : UnitViews()) view->GetDesignForm()->SetShowRulers(FShowRulers);
}

void TMainForm::GridExecute(TObject*) {
  if (FDesignForm) FDesignForm->SetShowGrid(GridAction->Checked());
  for (TRZEFormDesignViewsForm* view : UnitViews()) view->GetDesignForm()->SetShowGrid(GridAction->Checked());
}

// ---------------------------------------------------------------------------
// File commands

TDiagramFileStamp TDiagramFileStamp::Of(const String& AFileName) {
  TDiagramFileStamp stamp;
  stamp.Name = AFileName;
  struct stat st {};
  if (::stat(AFileName.c_str(), &st) != 0) return stamp;
  stamp.Device = st.st_dev;
  stamp.Node = st.st_ino;
  stamp.Size = st.st_size;
  stamp.Seconds = st.st_mtim.tv_sec;
  stamp.Nanoseconds = st.st_mtim.tv_nsec;
  return stamp;
}

bool TMainForm::StopCheck() {
  if (FGraph->GetMode() == dmDesign) return true;
  if (PlainBox("Do you want to stop the execution?", "Stop execution?", MB_YESNO) != IDYES) return false;
  // As Stop: a hint due and the item windows go with the running components
  // (the stop frees them), and the panels a run took away come back.
  StopCommand(nullptr);
  // A typed inspector value that could not be written keeps the run going.
  return FGraph->GetMode() == dmDesign;
}

bool TMainForm::WriteInspectorEdit() {
  TInspectorNodesHost* host = FObjectInspectorForm ? FObjectInspectorForm->NodesHost() : nullptr;
  Inspector::TInplaceEdit* edit = host ? host->InplaceEdit() : nullptr;
  // As when the field is left: a failed write keeps the typed text.
  return !edit || edit->SetEditorValue(true, true);
}

bool TMainForm::SaveQuestion() {
  if (!WriteInspectorEdit()) return false;
  if (!FGraph->IsModified()) return true;
  switch (PlainBox(SaveQuestionText, SaveQuestionCaption, MB_YESNOCANCEL)) {
  case IDYES: return TrySave();
  case IDNO: return true;
  default: return false;
  }
}

String TMainForm::Collecting(const std::function<void()>& AProc) { return GRZECollectReports(FGraph.Get(), AProc); }

void TMainForm::NewCommand(TObject*) {
  if (!StopCheck() || !SaveQuestion()) return;
  // An open undo or redo list closes without a choice, as for a file read:
  // its steps are the old diagram's, in neither of the new one's lists.
  if (FUndoListForm) FUndoListForm->CloseSelection(false);
  CloseCollectionEditors();
  ClosePersistentCollectionEditors();
  FGraph->ClearDiagram();
  // The new diagram is unchanged: Save stays off and closing asks nothing.
  FGraph->ClearModified();
  SaveDialog->SetFileName("");
  OpenDialog->SetFileName("");
  FPartialFileName.clear();
  FFileStamp = {};
  SetDiagramFileName("");
  FMRU->SetCurrentFile("");
  UpdateSaveEnabled();
  UpdateReopenEnabled();
}

void TMainForm::OpenCommand(TObject*) {
  if (!StopCheck() || !SaveQuestion()) return;
  if (OpenDialog->Execute()) LoadFile(OpenDialog->FileName());
}

String TMainForm::DemoFolder() { return IncludeTrailingPathDelimiter(TPLPackages::PackageFolder()) + "Demos"; }

void TMainForm::OpenDemoCommand(TObject*) {
  if (!StopCheck() || !SaveQuestion()) return;
  const String previous = OpenDialog->InitialDir();
  OpenDialog->SetInitialDir(DemoFolder());
  try {
    if (OpenDialog->Execute()) LoadFile(OpenDialog->FileName());
  } catch (...) {
    OpenDialog->SetInitialDir(previous);
    throw;
  }
  OpenDialog->SetInitialDir(previous);
}

void TMainForm::ReopenCommand(TObject*, const String& AFileName) {
  if (!StopCheck() || !SaveQuestion()) return;
  LoadFile(AFileName);
}

void TMainForm::ReopenListCommand(TObject*) {
  TMenuItem* items = ReopenPopupMenu->Items();
  items->Clear();
  FMRU->PopulateMenuItem(items);
  const TPoint at = ReopenButton->ClientToScreen(TPoint{0, ReopenButton->Height()});
  ReopenPopupMenu->Popup(at.X, at.Y);
}

void TMainForm::LoadFile(const String& AFileName) {
  if (!FileExists(AFileName)) {
    // A folder is there, but it is no diagram: not reported as missing.
    PlainBox(!AFileName.empty() && DirectoryExists(AFileName)
                 ? "\"" + AFileName + "\" is a folder, not a diagram file!"
                 : "File \"" + AFileName + "\" does not exist!",
             "", MB_OK);
    return;
  }
  // A name relative to the current folder (the command line's) is kept in
  // full: the recent files and later saves must not depend on that folder.
  const String name = ExpandFileName(AFileName);
  // An open undo or redo list closes without a choice (the file dialog,
  // answered by keys, leaves it open): a step of the old diagram chosen
  // afterwards is in neither of the new one's lists, and the walk to it
  // would take the new diagram's whole history.
  if (FUndoListForm) FUndoListForm->CloseSelection(false);
  // The items the collection windows show go with the old diagram.
  CloseCollectionEditors();
  ClosePersistentCollectionEditors();
  // Taken before the read: a write during it counts as another program's.
  const TDiagramFileStamp stamp = TDiagramFileStamp::Of(name);
  bool loaded = false;
  // Whether the load touched the diagram (a load that reads anything marks
  // it modified or clean; a refused file leaves it as it was).
  bool changed = false;
  String report;
  FGraph->SetOnModified([this, &changed] {
    changed = true;
    UpdateSaveEnabled();
  });
  try {
    report = Collecting([&] {
      Ref<IRZEGraphPersistance> reader(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(FGraph.Get())));
      loaded = reader->Load(name, dmDesign, nullptr);
    });
  } catch (const Exception& E) {
    report += (report.empty() ? "" : "\n") + E.Message();
  } catch (...) {
    loaded = false;
  }
  FGraph->SetOnModified([this] { UpdateSaveEnabled(); });
  // A diagram the failed load changed is that file's, in part: Save asks for
  // a file. A refused file changed nothing: the diagram keeps its own file.
  if (loaded)
    FPartialFileName.clear();
  else if (changed)
    FPartialFileName = FGraph->IsModified() ? name : String();
  if (loaded) {
    FFileStamp = stamp;
    SetDiagramFileName(name);
    // What a form unit reported while it was read (an item skipped there).
    ShowReport(report);
  } else {
    // The diagram read so far stays, modified, under the previous name.
    String text = "The file \"" + name + "\" was not loaded completely.";
    if (!report.empty()) text += "\n\n" + report;
    PlainBox(text, "", MB_OK);
  }
  if (!FDiagramFileName.empty()) {
    FMRU->AddItem(FDiagramFileName);
    FMRU->SetCurrentFile(FDiagramFileName);
  }
  RZClearPendingLinks();
  UpdateSaveEnabled();
  UpdateReopenEnabled();
}

bool TMainForm::TrySave() {
  if (!WriteInspectorEdit()) return false;
  if (!FGraph->IsModified()) return true;
  if (!FDiagramFileName.empty() && FPartialFileName.empty()) return SaveDiaram(FDiagramFileName, false);
  // What a failed load left is written over neither file unseen: the dialog
  // offers the file it came from, and an existing file is asked about.
  if (!FPartialFileName.empty()) SaveDialog->SetFileName(FPartialFileName);
  if (!SaveDialog->Execute()) return false;
  const String name = SaveDialog->FileName();
  if (!SaveDiaram(name, true)) return false;
  AdoptSavedName(name);
  return true;
}

void TMainForm::SaveCommand(TObject*) { TrySave(); }

void TMainForm::SaveAsCommand(TObject*) {
  if (!WriteInspectorEdit()) return;
  SaveDialog->SetFileName(FDiagramFileName);
  if (!SaveDialog->Execute()) return;
  const String name = SaveDialog->FileName();
  if (SaveDiaram(name, true)) AdoptSavedName(name);
}

void TMainForm::AdoptSavedName(const String& AFileName) {
  FPartialFileName.clear();
  SetDiagramFileName(AFileName);
  // The file now open is the current recent file: Reopen offers the one left
  // (and, when that was the only one, nothing: Reopen goes off).
  FMRU->SetCurrentFile(AFileName);
  UpdateReopenEnabled();
}

bool TMainForm::SaveDiaram(const String& AFileName, bool AAskOverride) {
  if (AFileName.empty()) return false;
  if (IsReadOnlyFile(AFileName)) {
    PlainBox("The file \"" + AFileName + "\" is read-only: it was not saved.", "", MB_OK);
    return false;
  }
  if (AAskOverride && FileExists(AFileName) &&
      PlainBox("Do you want to override " + AFileName + " ?", "Override file?", MB_YESNO) != IDYES)
    return false;
  // Another program's write to the diagram's own file is not lost unseen.
  if (!AAskOverride && WrittenSince(FFileStamp, AFileName) &&
      PlainBox("The file \"" + AFileName +
                   "\" was changed by another program since it was opened or saved here. Do you want to override it ?",
               "File changed", MB_YESNO) != IDYES)
    return false;
  bool saved = false;
  const String report = Collecting([&] {
    Ref<IRZEGraphPersistance> writer(TRZEGraphPersistance::Create(Ref<IRZEGraphModel>(FGraph.Get())));
    saved = writer->Save(PinlaceProductText, AFileName);
  });
  if (!saved) {
    String text = "The file \"" + AFileName + "\" was not saved.";
    if (!report.empty()) text += "\n\n" + report;
    PlainBox(text, "", MB_OK);
    return false;
  }
  FFileStamp = TDiagramFileStamp::Of(AFileName);
  ShowReport(report);
  FMRU->AddItem(AFileName);
  UpdateSaveEnabled();
  UpdateReopenEnabled();
  return true;
}

void TMainForm::PrintCommand(TObject*) {
  PrintDialog->SetMaxPage(FGraph->GetPrinterPagesCount());
  if (!PrintDialog->Execute()) return;
  if (PrintDialog->PrintRange() == prPageNums)
    FGraph->Print(true, PrintDialog->FromPage(), PrintDialog->ToPage());
  else
    FGraph->Print(false, 0, 0);
}

void TMainForm::PrintSetupCommand(TObject*) { PrinterSetupDialog->Execute(); }

Ref<IRZEGraph> TMainForm::AddForm() {
  // 5. When the sub-graph is removed: its diagram cleared, out of the overview, its tab gone.
  auto removed = std::make_shared<Ref<IRZEGraph>>();
  const TProc<> onDestroy([this, removed]() {
    Ref<IRZEGraph> graph = *removed;
    *removed = nullptr;
    if (graph) {
      graph->ClearDiagram();
      if (FNavigationForm) FNavigationForm->RemoveGraph(graph);
    }
    for (int32_t i = 0; FProjectViewForm && i < FProjectViewForm->PageControl->PageCount(); ++i) {
      TTabSheet* sheet = FProjectViewForm->PageControl->Pages(i);
      auto* v = sheet->ControlCount() > 0 ? dynamic_cast<TRZEFormDesignViewsForm*>(sheet->Controls(0)) : nullptr;
      if (v && v->Graph() == graph) {
        FProjectViewForm->RemoveTab(v);
        break;
      }
    }
  });
  // 1.
  auto* view = TRZEFormDesignViewsForm::Create(FProjectViewForm, FDesigner, FEditorDesigner.Get(),
                                         static_cast<IRZEGraphViews*>(this), FComponentImages, UndoImageList,
                                         FComponentToolbarForm, onDestroy);
  view->SetCaption("Form");
  // The unit's name in the diagram file: Form1, Form2, ... in the order
  // added, past the names the units have (one read under its stored name or
  // renamed may hold the next): the pins and stored wires of a unit's
  // components name their unit by it, so no two units may share one.
  const Ref<IArrayList<Ref<IRZEGraph>>> units = FGraph->GetSubGraphs();
  auto* root = dynamic_cast<TRZERootGraph*>(FGraph.Get());
  auto taken = [&](const String& AName) {
    // A unit kept as read (of a type no package makes) holds its name too.
    if (root && root->KeepsUnitNamed(AName)) return true;
    for (int32_t i = 0; i < units->GetCount(); ++i)
      if (auto* unit = dynamic_cast<TRZEGraph*>(units->GetItem(i).Get()))
        if (TComponent* root = unit->GetEditRoot(); root && SameText(root->Name(), AName)) return true;
    return false;
  };
  int32_t number = units->GetCount() + 1;
  while (taken("Form" + IntToStr(number))) ++number;
  view->DesignerForm()->SetName("Form" + IntToStr(number));
  Ref<IRZEGraph> graph = view->Graph();
  // The unit's reports go where the root diagram's go: into the box of the
  // command under way (a paste, an undo or a load that reads the unit), else
  // into the box of what the user does outside the commands.
  graph->SetOnError([this](String AText) {
    if (TProc<String> root = FGraph ? FGraph->GetOnError() : TProc<String>())
      root(AText);
    else
      QueueReport(AText);
  });
  graph->SetOnZoomChanged(TNotifyEvent(this, &TMainForm::ZoomChanged));
  *removed = graph;
  // 2., 3., 4.
  FGraph->GetSubGraphs()->Add(graph);
  FProjectViewForm->AddTab(view, true);
  view->GetDesignForm()->SetGraphInfo(TRZEGraphViewInfo(graph, nullptr));
  // Its canvas shows the grid and the rulers as chosen for every canvas.
  view->GetDesignForm()->SetShowGrid(GridAction->Checked());
  view->GetDesignForm()->SetShowRulers(FShowRulers && FGraph->GetMode() != dmExecute);
  // The unit's canvas menu edits the unit; its steps are the root diagram's.
  view->GetDesignForm()->DrawForm->SetStepGraph(Ref<IRZEGraph>(FGraph.Get()));
  return graph;
}

void TMainForm::AddFormCommand(TObject*) {
  AddForm();
  // The unit is an edit of the diagram: Save is offered and closing asks.
  FGraph->SetModified();
  // A step of its own (the diagram without the unit), and the snapshot the
  // next step is taken from holds the unit: undoing a later edit keeps it.
  FGraph->TryAddUndo(TRZEUndoKind::Create, "Add Form");
}

void TMainForm::ExitCommand(TObject*) { Close(); }

void TMainForm::AboutCommand(TObject*) {
  auto* about = TRZEAboutForm::Create(this);
  try {
    about->ShowModal();
  } catch (...) {
    about->Free();
    throw;
  }
  about->Free();
}

void TMainForm::FormCloseQuery(TObject*, bool& ACanClose) {
  if (FGraph->GetMode() != dmDesign) {
    ACanClose = false;
    StopCommand(nullptr);
    return;
  }
  if (!WriteInspectorEdit()) {
    ACanClose = false;
    return;
  }
  if (!FGraph->IsModified()) return;
  switch (PlainBox(SaveQuestionText, SaveQuestionCaption, MB_YESNOCANCEL)) {
  case IDYES: ACanClose = TrySave(); break;
  case IDNO: break;
  default: ACanClose = false; break;
  }
}

void TMainForm::DoClose(TCloseAction& AAction) {
  // A removed unit's tab, and with it the unit's form, is gone: the unit
  // leaves the diagram's list too, so that nothing later reaches it.
  if (FGraph) {
    const Ref<IArrayList<Ref<IRZEGraph>>> units = FGraph->GetSubGraphs();
    for (int32_t i = 0; i < units->GetCount(); ++i) units->GetItem(i)->DoGraphRemove();
    units->Clear();
  }
  TForm::DoClose(AAction);
}

} // namespace Korvane
