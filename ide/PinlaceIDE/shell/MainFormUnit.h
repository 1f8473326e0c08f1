// The IDE's main window: the tool bar, the menus, the panels of the overview,
// the inspector, the toolbox and the project view, the root diagram and its
// designer, the package start-up and the file commands.
//
// Rules kept here:
// - Caption: "Pinlace Studio - Graphical Programming", then " " and the
//   settings value "Version" (read only) of the user's key
//   "Software\Korvane\PinlaceStudio" when it exists as a text (a value of
//   another kind is left out), then " (<file name
//   without folder and extension>)" while a diagram file is set.
// - Start-up loads the load list in its order, leaving out without a word
//   every name the install does not ship (the manifest beside the program,
//   PLPackages.h); a shipped package that fails gives "Can't load %s" in a
//   plain message box and start-up goes on. The first argument, when there
//   is one, is opened; further arguments are ignored.
// - Every file command first makes sure nothing runs (the stop question, whose
//   Yes stops as Stop does) and that a modified diagram may be saved (the
//   save question, Yes/No/Cancel).
// - Run, Debug, Stop, Save, Save As, the save question and closing first
//   write a value typed into the inspector and not yet written, as leaving
//   the field would; a write that fails (its error shown, the text kept)
//   ends them (a file command's stop question answered Yes then keeps the
//   run and ends the command).
// - Loading: a missing file shows 'File "<name>" does not exist!', a folder
//   '"<name>" is a folder, not a diagram file!'; either changes nothing. Any
//   other name is taken in full (a relative one from the current folder) for
//   the load, the diagram and the recent files. A load that fails or skips
//   items shows what the reader reported and keeps the previous file name
//   (the partial diagram stays modified); Save then goes through the save
//   dialog, offering the file that failed, with the override question, as a
//   first save does, so that neither file is written over unseen. A file the
//   reader refuses whole leaves the diagram as it was, and Save as before (an
//   edited diagram to its own file). A complete load adopts the name. Either
//   way the current name goes on top of the recent files and becomes their
//   current file. A diagram is always opened in design mode: nothing runs
//   until Run.
// - New leaves an empty, unmodified diagram without a file name. Project >
//   Add Form marks the diagram modified and is an undo step of its own.
// - Saving: unchanged diagrams are not written. A file that is read-only
//   (not writable by this process, or by nobody) is not written over: Save
//   and Save As show 'The file "<name>" is read-only: it was not saved.'
//   before any other question and answer false. A save that fails shows
//   the writer's report and answers false; the name, the caption and the
//   recent files stay as they were. Save to the diagram's own file that
//   another program wrote since this window read or wrote it (another IDE on
//   the same file, an editor) asks 'The file "<name>" was changed by another
//   program since it was opened or saved here. Do you want to override it ?'
//   first; No saves nothing (the edit stays, modified). A file removed
//   meanwhile is written anew without a question. A save under a new name
//   (Save As, the first save) adopts it and makes it the recent files'
//   current file. The open dialog's default extension is "rzx", as the save
//   dialog's.
// - Save is enabled exactly while the diagram is modified; a change inside
//   the designer's modify bracket marks it modified at once and is reported
//   to the diagram (its undo step) when the bracket closes. Print offers the
//   root graph's page count as the dialog's highest page and prints every
//   page or the chosen range on the process's printer.
// - Closing while the diagram runs only stops it (as Stop); otherwise a modified
//   diagram asks the save question (Cancel keeps the window).
// - A double-click on a toolbox tile makes its component (in a run as if
//   loaded) and selects it; the diagram with the new box then becomes the
//   graph's snapshot, as a drop's does, so the next edit is a step of its own.
// - Run, Debug, Undo, Redo, New and a file's load first close an open undo
//   or redo list without a choice. Run, Debug, Undo, Redo, Stop and a step
//   chosen from a list read the diagram anew (its form units get new tabs);
//   the project view stays on the tab, and on a form unit's tab on the page
//   ("Form" or "Design"), it showed.
//   Run strips the editing panels (left splitter, inspector, toolbox, right
//   splitter), the Auto Arrange button and the rulers, also when the start
//   raises; Debug leaves the window as it is. A start the graph turns back
//   to design (a component that failed to start) leaves all of it shown.
//   Stop hides any debug hint, empties the debug-window cache and brings
//   all of it back (the rulers as last chosen), also when the stop fails.
//   What the graph reports while starting or stopping (why a start was
//   turned back, a design that could not be loaded again) is shown in a
//   plain message box once the window is laid out; so is what it reports during
//   Paste, Cut, Delete, Undo, Redo and a step chosen from a list (items
//   skipped, a paste not completed, no undo snapshot taken), all of one
//   command's reports in one box (a form unit's among them: a unit reports
//   to whoever hears the root diagram then; a complete load and a save show
//   what was reported beside them), and so is what the diagrams (the root's
//   and each form unit's) report at any other time: during an inspector
//   edit, a binding added or removed, Add Form, a move or a connection on
//   a canvas, the toolbox's double click, or the first snapshot, gathered
//   until the message loop runs again. Commands are enabled by mode as
//   UpdateCommands says; Paste, Cut and Delete never while the diagram runs
//   without debugging. Delete has the canvas and the overview repainted once
//   the boxes are gone.
// - Debug hints (dmDebug only): resting on a wire or a source pin with data
//   types notes its stream type and starts the 500 ms timer (a running timer
//   is not restarted); at expiry the type's data debug window (asked once
//   per stream type per run, "none" cached too) gives a new control for the
//   control hint, which frees it when it hides or is replaced; without one
//   the image hint shows the type's name. Anything else hides the hints, and
//   so do Delete, Cut, Undo and Redo (they free pins, the one a due hint
//   holds too).
// - Copy, Cut and Paste act on the diagram being edited: on a form unit's
//   tab its diagram (a control pasted there goes on its form), else the
//   root diagram; the steps of Cut and Paste are the root diagram's, and a
//   paste into a unit marks it modified. So are the steps of the Cut, Paste,
//   Delete Selected and Arrange Filters of a unit's Design page menu (its
//   step graph). Select All and Arrange Filters (the menu item and the Auto
//   Arrange button) act on the diagram shown the same way; a unit's
//   arrangement is a step of the root diagram and marks it modified.
// - Copy, Cut, Paste, Delete and Select All have their short-cuts only while
//   the canvas has the keyboard focus, so the keys keep their meaning in edit
//   fields; a form unit's Design page canvas counts for all but Select All
//   (whose Ctrl+A the unit's canvas takes itself). Undo and Redo lose
//   Ctrl+Z and Ctrl+Shift+Z while the text field with the focus (an edit, a
//   spin box, an editable combo box, a text editor) has typing to take back
//   or give again: the keys are then the field's, not a step of the diagram.
// - The zoom box applies its text on Enter or when it is left: blanks
//   trimmed, trailing non-digits dropped, not a number is 100 %. The zoom
//   box and buttons show and set the zoom of the diagram shown (a form
//   unit's on its tab, else the root diagram's).
// - View > Grid and View > Rulers switch every canvas: the Main page's and
//   each form unit's Design page, which a unit added or read anew takes as
//   chosen (the rulers not while the diagram runs without debugging).
// - Dockable design windows dock at the bottom; the dock area shows exactly
//   while one of them has a view.
// - Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Korvane.Design.Base.h"
#include "Korvane.DesignDockableForm.h"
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
class TRZEFormDesignViewsForm;
class THintTimer;
class TRZEObject;
class TRZBasicPin;
struct IDataDebugWindow;
class TUndoListForm;

// A file as it stood when read or written: another program's write gives it
// another node, size or modification time. Size -1: the file is not there.
struct TDiagramFileStamp {
  String Name;
  uint64_t Device = 0, Node = 0;
  int64_t Size = -1, Seconds = 0, Nanoseconds = 0;
  static TDiagramFileStamp Of(const String& AFileName);
  bool operator==(const TDiagramFileStamp&) const = default;
};

// One docked window: its panel and splitter in the dock panel. Freeing the
// host undocks the window and frees the splitter and the panel.
struct IRZEDockHost : IInterface {
  KV_GUID(IRZEDockHost, "{5C0B7E31-8A4D-4F2E-B6A9-3D1E7C90F254}")
  virtual TObject* GetInstance() = 0;
};

class TRZEDockHost : public TInterfacedObject, public IRZEDockHost {
  KV_CLASS(TRZEDockHost, TInterfacedObject, IRZEDockHost)
public:
  TRZEDockHost(TWinControl* ADockPanel, const Ref<IDockable>& ADockable);
  ~TRZEDockHost() override;
  TObject* GetInstance() override { return this; }
  const Ref<IDockable>& Dockable() const { return FDockable; }
  TPanel* Panel() const { return FPanel; }

private:
  Ref<IDockable> FDockable;
  TPanel* FPanel = nullptr;
  TSplitter* FSplitter = nullptr;
};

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

class TMainForm : public TForm, public IRZEGraphViews, public IDockManager, public ISelectionChange {
  KV_CLASS(TMainForm, TForm, IRZEGraphViews, IDockManager, ISelectionChange)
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
  // IDockManager
  void DockItemAdded(const Ref<IDockable>& AItem) override;
  void DockItemRemoved(const Ref<IDockable>& AItem) override;
  void DockItemSetHasView(const Ref<IDockable>& AItem, bool AValue) override;
  const std::vector<Ref<IRZEDockHost>>& DockedItems() const { return FDockedItems; }

  // Run and debug.
  void RunCommand(TObject* ASender);
  void DebugCommand(TObject* ASender);
  void StopCommand(TObject* ASender);
  // The enabling of the commands by mode, selection and focus (every
  // action's OnUpdate; the application runs them when idle).
  void UpdateCommands(TObject* ASender = nullptr);
  // The debug hint: the graph's pointer-over and pointer-leave events and
  // the timer's expiry.
  void GraphMouseOver(TObject* ASender, TRZEObject* AObject, TRZEObject* ASubObject, int32_t X, int32_t Y);
  void GraphMouseLeave(TObject* ASender);
  void ShowDebugInfo();
  THintTimer* DebugInfoTimer() const { return ShowDebugInfoTimer.get(); }
  // The stream types the debug-window cache holds, in the order asked.
  std::vector<TGUID> DebugWindowCacheTypes() const;
  // Edit commands.
  void CopyCommand(TObject* ASender);
  void CutCommand(TObject* ASender);
  void PasteCommand(TObject* ASender);
  void DeleteCommand(TObject* ASender);
  void SelectAllCommand(TObject* ASender);
  void ArrangeCommand(TObject* ASender);
  // Whether the canvas window (or a control in it) has the keyboard focus.
  bool CanvasHasFocus() const;
  // Zoom.
  void ZoomInCommand(TObject* ASender);
  void ZoomOutCommand(TObject* ASender);
  void ZoomOffCommand(TObject* ASender);
  void ZoomBoxChange(TObject* ASender);
  void ZoomBoxKeyPress(TObject* ASender, char16_t& AKey);
  void ZoomBoxExit(TObject* ASender);
  // Undo and redo, and their lists.
  void UndoCommand(TObject* ASender);
  void RedoCommand(TObject* ASender);
  void UndoListCommand(TObject* ASender);
  void RedoListCommand(TObject* ASender);
  TUndoListForm* UndoListForm() const { return FUndoListForm; }
  // Hands Esc and Enter to an open undo list (it never has the focus).
  void KeyDown(uint16_t& AKey, TShiftState AShift) override;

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
  // The debug hint's delay: 500 ms, on the hint timers' clock.
  std::unique_ptr<THintTimer> ShowDebugInfoTimer;

protected:
  void DoClose(TCloseAction& AAction) override;
  void WndProc(TMessage& AMessage) override;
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
  // Writes the inspector's pending edit as leaving the field would; false
  // when the write failed (its error shown, the typed text kept).
  bool WriteInspectorEdit();
  // After a save under a new name: the diagram's name and the current recent file.
  void AdoptSavedName(const String& AFileName);
  // The graph of the form unit whose form is the designer's root, or nullptr
  // while the root diagram is edited.
  IRZEGraph* EditedUnitGraph() const;
  // The view of that form unit, or nullptr.
  TRZEFormDesignViewsForm* EditedUnitView() const;
  // The views of the form units, in tab order.
  std::vector<TRZEFormDesignViewsForm*> UnitViews() const;
  // That unit's graph, else the root diagram's (nullptr without one).
  IRZEGraph* ShownGraph() const;
  // Runs AProc collecting what the graph reports; answers the reports.
  String Collecting(const std::function<void()>& AProc);
  // Shows what a command's Collecting gathered, in one message box; nothing when empty.
  void ShowReport(const String& AReport);
  // The diagrams' listener outside a command: a report given inside a paint
  // or an input handler (an inspector edit, a move, a connection) waits for
  // the message loop, and all given meanwhile show in one ShowReport.
  void QueueReport(const String& AText);
  void ShowQueuedReports();
  void RulersExecute(TObject* ASender);
  void GridExecute(TObject* ASender);
  void StartExecute(bool ADebug);
  // The panels, the Auto Arrange button and the rulers a plain run takes away.
  void ShowEditingPanels();
  // The debug hint back to idle: timer stopped, both hints hidden, nothing pending.
  void ResetDebugHint();
  Ref<IDataDebugWindow> CachedDataDebugWindow(const TGUID& AType);
  void UpdateDockArea();
  void ApplyZoomText();
  void ShowUndoList(bool ARedo);
  void UndoListClosed(bool ARedo, bool APicked);
  // Runs AProc, which reads the diagram anew (an undo or redo step, a start
  // or stop of execution): the form units' tabs it makes again leave the
  // project view on the tab (and a form unit's page) it showed.
  void KeepingUnitTab(const std::function<void()>& AProc);
  void ReleaseListButtons();
  void ListArrowMouseDown(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  void PairedMouseEnter(TObject* ASender);
  void PairedMouseLeave(TObject* ASender);
  TSpeedButton* HoverPartner(TObject* ASender) const;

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
  // The file a failed load read the diagram from, in part (empty: none).
  String FPartialFileName;
  // The diagram's file as this window last read or wrote it.
  TDiagramFileStamp FFileStamp;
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
  bool FInEdit = false;
  bool FIgnoreEvent = false;
  bool FSettingZoomText = false;
  // The pending debug hint.
  Ref<IDataDebugWindow> FDataDebugWindow;
  TRZBasicPin* FDebugPin = nullptr;
  String FDebugTextInfo;
  TGUID FDebugDataTypeID{};
  TGUID FDebugUpstreamDataTypeID{};
  std::vector<std::pair<TGUID, Ref<IDataDebugWindow>>> FDataDebugWindows;
  std::vector<Ref<IRZEDockHost>> FDockedItems;
  bool FDockManagerRegistered = false;
  TUndoListForm* FUndoListForm = nullptr;
  // The reports QueueReport holds until its message arrives.
  String FQueuedReports;
};

// The main window while it lives (the registration hooks reach the
// component images through it while packages load).
extern TMainForm* MainForm;

// The binding manager of a root: the first TRZPinBindingManager among its
// components, else among its owner's (one level up), else nil.
TRZPinBindingManager* MainFormGetManager(TComponent* ARoot);

} // namespace Korvane
