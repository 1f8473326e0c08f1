// The IDE's main window: the tool bar, the menus, the panels of the overview,
// the inspector, the toolbox and the project view, the root diagram and its
// designer, the package start-up and the file commands.
//
// Rules kept here:
// - Caption: "Pinlace Studio - Graphical Programming", then " " and the
//   settings value "Version" (read only) of the user's key
//   "Software\Korvane\PinlaceStudio" when it exists, then " (<file name
//   without folder and extension>)" while a diagram file is set.
// - Start-up loads the load list in its order, leaving out without a word
//   every name the install does not ship (the manifest beside the program,
//   PLPackages.h); a shipped package that fails gives "Can't load %s" in a
//   plain message box and start-up goes on. The first argument, when there
//   is one, is opened; further arguments are ignored.
// - Every file command first makes sure nothing runs (the stop question) and
//   that a modified diagram may be saved (the save question, Yes/No/Cancel).
// - Loading: a missing file shows 'File "<name>" does not exist!' and
//   changes nothing. A load that fails or skips items shows what the reader
//   reported and keeps the previous file name (the partial diagram stays
//   modified); a complete load adopts the name. Either way the current name
//   goes on top of the recent files and becomes their current file. A
//   diagram is always opened in design mode: nothing runs until Run.
// - Saving: unchanged diagrams are not written. A save that fails shows
//   the writer's report and answers false; the name, the caption and the
//   recent files stay as they were. The open dialog's default extension is
//   "rzx", as the save dialog's.
// - Save is enabled exactly while the diagram is modified. Print offers the
//   root graph's page count as the dialog's highest page and prints every
//   page or the chosen range on the process's printer.
// - Closing while the diagram runs only stops it; otherwise a modified
//   diagram asks the save question (Cancel keeps the window).
// - Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "Korvane.Design.Base.h"
#include "PLComponentImages.h"
#include "PLPackages.h"
#include "RZEProjectViewFormUnit.h"
#include "Vcl.ActnList.h"
#include "Vcl.Buttons.h"
#include "Vcl.Dialogs.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.Menus.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

class TadpMRU;
class TComponentToolbarForm;
struct IRZEPreviewHintGenerator;
class TImageHint;
class TControlHint;
class TEditorDesigner;
class TRootDataModule;
class TRZEditorToolForm;
class TRZEditorNavigationForm;
class TRZPinBindingManager;
class TObjectInspectorForm;

extern const char* const PinlaceProductText;     // "Pinlace Studio - Graphical Programming"
extern const char* const PinlaceSettingsKey;     // "Software\Korvane\PinlaceStudio"
extern const char* const PinlaceMRUSettingsKey;  // "Software\Korvane\PinlaceStudio\MRU"

// What start-up takes from outside; tests give their own.
struct TMainFormStartup {
  // The packages to load, in order (the IDE's load list by default).
  std::vector<String> LoadList;
  // The names the install ships: the manifest beside the program, or
  // Shipped (nullopt: every name).
  bool UseManifest = true;
  std::optional<std::vector<String>> Shipped;
  // The command-line arguments after the program's name.
  std::vector<String> Arguments;
  // The IDE's own: its load list and the program's command line.
  static TMainFormStartup FromCommandLine();
};

class TMainForm : public TForm, public IRZEGraphViews, public ISelectionChange {
  KV_CLASS(TMainForm, TForm, IRZEGraphViews, ISelectionChange)
public:
  TMainForm(TComponent* AOwner, const TMainFormStartup& AStartup);
  ~TMainForm() override;

  // IRZEGraphViews
  void LinkToGraph(const Ref<IRZEGraph>& AGraph) override;
  // ISelectionChange
  void SelectionChanged() override {}
  void BeginModify() override;
  void EndModify() override;
  void ItemModified() override;
  void ItemAdded(TPersistent*) override {}
  void ItemDeleted(TPersistent*) override {}
  void RefreshView() override;
  void ResetObjectInspector() override;
  void BindingAdded(TObject* ABinding) override;
  void BindingRemoved(TObject* ABinding) override;
  void DesignerClosing() override {}

  // The file commands.
  void NewCommand(TObject* ASender);
  void OpenCommand(TObject* ASender);
  void OpenDemoCommand(TObject* ASender);
  void SaveCommand(TObject* ASender);
  void SaveAsCommand(TObject* ASender);
  void ReopenCommand(TObject* ASender, const String& AFileName);
  void ReopenListCommand(TObject* ASender);
  void PrintCommand(TObject* ASender);
  void PrintSetupCommand(TObject* ASender);
  // Adds a form unit (a sub-graph with a tab of its own) and answers its
  // graph; the factory of "Form" sub-graphs while a diagram is read.
  Ref<IRZEGraph> AddForm();
  void AddFormCommand(TObject* ASender);
  void ExitCommand(TObject* ASender);
  void AboutCommand(TObject* ASender);
  // Opens a file (the commands and the command line).
  void LoadFile(const String& AFileName);
  // Save: true when the diagram is saved (or had nothing to save).
  bool TrySave();
  bool SaveDiaram(const String& AFileName, bool AAskOverride);
  // The Save action's enabling.
  void UpdateSaveEnabled(TObject* ASender = nullptr);
  // The folder Open Demo starts in: "Demos" beside the program.
  static String DemoFolder();

  const String& DiagramFileName() const { return FDiagramFileName; }
  void SetDiagramFileName(const String& AValue);
  const Ref<IRZERootGraph>& Graph() const { return FGraph; }
  TEditorDesigner* EditorDesigner() const { return FEditorDesigner.Get(); }
  TRootDataModule* RootComponent() const { return FRootComponent; }
  TadpMRU* MRU() const { return FMRU; }
  TImageHint* HintWindow() const { return FHintWindow; }
  TControlHint* DebugHintWindow() const { return FDebugHintWindow; }
  IPLPackages* Packages() const { return FPackages.Get(); }
  TQMAComponentImages* ComponentImages() const { return FComponentImages; }
  TRZEditorToolForm* DesignForm() const { return FDesignForm; }
  TRZEditorNavigationForm* NavigationForm() const { return FNavigationForm; }
  TRZEProjectViewForm* ProjectViewForm() const { return FProjectViewForm; }
  TObjectInspectorForm* ObjectInspectorForm() const { return FObjectInspectorForm; }
  TRZEPinlaceDesignerHostForm* DesignerHostForm() const { return FDesignerHostForm; }
  TComponentToolbarForm* ComponentToolbarForm() const { return FComponentToolbarForm; }
  // The toolbox's double click: a component of the selected tile's class,
  // loaded at once while the diagram runs, selected.
  void ComponentDoubleClick(TObject* ASender);
  // The tool bar's buttons and the zoom box, left to right.
  std::vector<TControl*> ToolbarControls() const;

  // Layout.
  TPanel* ToolbarPanel;
  TPanel* ObjectInspectorPanel;
  TPanel* PinlacePreviewPanel;
  TSplitter* PreviewSplitter;
  TSplitter* LeftSplitter;
  TPanel* TollboxPanel;
  TSplitter* RightSplitter;
  TPanel* MainHostPanel;
  TPanel* DockPanel;
  TSplitter* DockSplitter;
  // Tool bar.
  TSpeedButton *NewButton, *OpenButton, *ReopenButton, *SaveButton, *RulersButton, *GridButton, *UndoButton,
      *UndoListButton, *RedoButton, *RedoListButton;
  TLabel* ZoomLabel;
  TComboBox* ZoomComboBox;
  TSpeedButton *ZoomInButton, *ZoomOutButton, *ZoomOffButton, *ArrangeButton, *DeleteButton, *DebugButton,
      *RunButton, *StopButton;
  // Actions.
  TActionList* ActionList;
  TAction *UndoAction, *RedoAction, *RulersAction, *GridAction, *DeleteAction, *UndoListAction, *RedoListAction,
      *SaveAction, *DebugAction, *RunAction, *StopAction, *CutAction, *CopyAction, *PasteAction, *ReopenListAction;
  // Menus.
  TMainMenu* MainMenu;
  TMenuItem *FileMenu, *NewItem, *OpenItem, *OpenDemoItem, *SaveItem, *SaveAsItem, *ReopenItem, *PrintItem,
      *PrintSetupItem, *ExitItem, *ProjectMenu, *AddFormItem, *EditMenu, *SelectAllItem, *ArrangeItem, *ViewMenu,
      *HelpMenu, *AboutItem;
  TPopupMenu* ReopenPopupMenu;
  TCustomImageList* UndoImageList;
  TOpenDialog* OpenDialog;
  TSaveDialog* SaveDialog;
  TPrintDialog* PrintDialog;
  TPrinterSetupDialog* PrinterSetupDialog;
  TTimer* ShowDebugInfoTimer;

protected:
  void DoClose(TCloseAction& AAction) override;
  void DoDestroy() override;

private:
  void BuildLayout();
  void BuildActions();
  void BuildMenus();
  void FormCreate(const TMainFormStartup& AStartup);
  void FormDestroy();
  void FormCloseQuery(TObject* ASender, bool& ACanClose);
  void UpdateCaption();
  void UpdateZoom();
  void ZoomChanged(TObject*) { UpdateZoom(); }
  void UpdateReopenEnabled();
  // The shared steps of the file commands: false ends the command.
  bool StopCheck();
  bool SaveQuestion();
  // Runs AProc collecting what the graph reports; answers the reports.
  String Collecting(const std::function<void()>& AProc);
  void RulersExecute(TObject* ASender);
  void GridExecute(TObject* ASender);

  Ref<IDesigner> FDesigner;
  TObjectInspectorForm* FObjectInspectorForm = nullptr;
  TRZEditorToolForm* FDesignForm = nullptr;
  TRZEPinlaceDesignerHostForm* FDesignerHostForm = nullptr;
  TRZEProjectViewForm* FProjectViewForm = nullptr;
  TComponentToolbarForm* FComponentToolbarForm = nullptr;
  Ref<IRZEPreviewHintGenerator> FHintGenerator;
  TRZEditorNavigationForm* FNavigationForm = nullptr;
  Ref<IRZERootGraph> FGraph;
  TRZEGraphFactoryFunc FFormFactory;
  TQMAComponentImages* FComponentImages = nullptr;
  String FDiagramFileName;
  int32_t FInBeginModify = 0;
  bool FWasModified = false;
  bool FShowRulers = true;
  TadpMRU* FMRU = nullptr;
  TImageHint* FHintWindow = nullptr;
  TControlHint* FDebugHintWindow = nullptr;
  String FVersion;
  TRootDataModule* FRootComponent = nullptr;
  Ref<TEditorDesigner> FEditorDesigner;
  Ref<IPLPackages> FPackages;
  uint64_t FHooksToken = 0;
  bool FSelectionListener = false;
  bool FDestroyed = false;
};

// The main window while it lives (the registration hooks reach the
// component images through it while packages load).
extern TMainForm* MainForm;

// The binding manager of a root: the first TRZPinBindingManager among its
// components, else among its owner's (one level up), else nil.
TRZPinBindingManager* MainFormGetManager(TComponent* ARoot);

} // namespace Korvane
