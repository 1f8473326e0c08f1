// Dialogs: file, picture, colour, font, print and printer set-up dialogs,
// message boxes, a folder picker and a list choice, all through one dialog
// service.
//
// The service. Every dialog becomes a TDialogRequest (its kind, caption,
// text, buttons, filter and settings) handed to the installed back end, which
// answers with a TDialogAnswer. Without one installed the Qt back end shows
// Qt's dialogs; on a platform no user can answer (Qt's offscreen platform)
// it raises EDialogError instead of waiting for ever. Its file dialogs take
// a filter's mask "*.*" as every file, names without a dot too, as the
// platform does. Tests install a
// TScriptedDialogs: it answers from a queue the test fills, records every
// request, and raises EDialogScriptError at once, showing nothing, on a
// request it has no answer for or whose kind differs from the next answer's.
//
// Threads. A dialog asked for on another thread (a clock arriving on a
// worker) runs on the GUI thread through the main-thread queue while the
// asking thread waits (MainThreadSynchronize); Qt is never touched off the
// GUI thread, and an exception of the back end reaches the asking thread.
//
// Message boxes answer modal results (mrYes, mrNo, ...). MessageBox takes
// the platform's MB_* flags and answers ID* numbers (the same values as the
// modal results). The application's ShowException shows its message in an
// error box through this service (standard error when the box cannot show).
//
// The print and printer set-up dialogs start from the settings of the
// process's printer (Printer(), Vcl.Printers.h), and an accepted one hands it
// what was chosen, which every later job then uses: the print dialog the
// printer or a file to print to, the copies, the pages, and (in the
// printer's properties) the paper, orientation and margins; the printer
// set-up dialog the same but the pages.
//
// TFileOpenDialog and TFileSaveDialog (the item dialogs) ask the same open
// and save requests: the filter made from FileTypes ("name|mask" pairs),
// FileTypeIndex, DefaultExtension, DefaultFolder as the initial folder,
// Title, the two labels and the options mapped to the open options. OnExecute
// runs before the request; an accepted choice passes OnFileOkClick, and a
// handler that refuses sends the request again (the dialog stays open), so
// only a choice it accepts or a cancel ends Execute. After an accepted
// choice OnTypeChange runs when the file type changed and OnFolderChange
// when the folder did, then OnSelectionChange. OnFolderChanging, OnOverwrite
// and OnShareViolation are kept for their owners; the back end's own
// prompts stand for them.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "Vcl.Forms.h"
#include "Vcl.Printers.h"

namespace Korvane {

KV_EXCEPTION(EDialogError, Exception, "The dialog cannot be shown")
KV_EXCEPTION(EDialogScriptError, EDialogError, "Unexpected dialog")

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : uint8_t {
  mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose
};
using TMsgDlgButtons = TSet<TMsgDlgBtn, 16>;
inline const TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};

// The platform's message-box flags and answers.
enum : UINT {
  MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5, MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40
};
enum : int32_t { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

enum TDialogKind : uint8_t {
  dkMessage, dkOpen, dkSave, dkOpenPicture, dkSavePicture, dkColor, dkFont, dkPrint, dkPrinterSetup, dkFolder,
  dkListChoice
};
// "message", "open", ... (messages of the scripted back end).
String DialogKindName(TDialogKind AKind);

// File dialog options (TOpenDialog::Options).
enum TOpenOption : uint8_t {
  ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate, ofAllowMultiSelect,
  ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, ofShareAware, ofNoReadOnlyReturn,
  ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify,
  ofEnableSizing, ofDontAddToRecent, ofForceShowHidden
};
using TOpenOptions = TSet<TOpenOption, 32>;
enum TFontDialogOption : uint8_t {
  fdAnsiOnly, fdTrueTypeOnly, fdEffects, fdFixedPitchOnly, fdForceFontExist, fdNoFaceSel, fdNoOEMFonts,
  fdNoSimulations, fdNoSizeSel, fdNoStyleSel, fdNoVectorFonts, fdShowHelp, fdWysiwyg, fdLimitSize,
  fdScalableOnly, fdApplyButton
};
using TFontDialogOptions = TSet<TFontDialogOption, 16>;
enum TPrintRange : uint8_t { prAllPages, prSelection, prPageNums };
enum TPrintDialogOption : uint8_t { poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile };
using TPrintDialogOptions = TSet<TPrintDialogOption, 8>;

// One dialog as the back end sees it; the fields a kind does not use stay
// at their defaults.
struct TDialogRequest {
  TDialogKind Kind = dkMessage;
  String Caption;
  // Message text, or the prompt of a folder or list choice.
  String Text;
  // Message boxes.
  TMsgDlgType DlgType = mtCustom;
  TMsgDlgButtons Buttons;
  // The button Enter presses; HasDefaultButton false: the back end's choice.
  bool HasDefaultButton = false;
  TMsgDlgBtn DefaultButton = mbOK;
  // File dialogs: "Text files|*.txt|All files|*.*", 1-based filter index.
  // The item dialogs give their file types as name and mask pairs too (a
  // name may hold a '|'); the back end shows those when there are any.
  String Filter;
  std::vector<std::pair<String, String>> FileTypes;
  int32_t FilterIndex = 1;
  String DefaultExt, FileName, InitialDir;
  TOpenOptions OpenOptions;
  // The item dialogs' own labels (empty: the back end's).
  String OkButtonLabel, FileNameLabel;
  // Colour and font dialogs: the current choice.
  TColor Color = clBlack;
  String FontName;
  int32_t FontSize = 0;
  TFontStyles FontStyle;
  TFontDialogOptions FontOptions;
  // Print dialogs: the pages, and the printer's settings to start from.
  int32_t MinPage = 0, MaxPage = 0, FromPage = 0, ToPage = 0;
  TPrintRange PrintRange = prAllPages;
  TPrintDialogOptions PrintOptions;
  TPrinterSettings Printer;
  // Folder picker: the folder to start in. List choice: the items and the
  // current index (-1: none).
  String Folder;
  std::vector<String> Items;
  int32_t ItemIndex = -1;
};

// The back end's answer: Result is the button of a message box, mrOk or
// mrCancel for the other kinds; the rest is the choice of an accepted dialog.
struct TDialogAnswer {
  TModalResult Result = mrCancel;
  std::vector<String> FileNames;
  int32_t FilterIndex = 0; // 0: unchanged
  TColor Color = clBlack;
  String FontName;
  int32_t FontSize = 0;
  TFontStyles FontStyle;
  TColor FontColor = clBlack;
  int32_t FromPage = 0, ToPage = 0;
  TPrintRange PrintRange = prAllPages;
  // The printer's settings chosen in a print or printer set-up dialog (none:
  // the printer keeps its own).
  std::optional<TPrinterSettings> Printer;
  String Folder;
  int32_t ItemIndex = -1;

  bool Accepted() const { return Result != mrCancel && Result != mrNone && Result != mrAbort; }
  static TDialogAnswer Button(TModalResult AResult);
  static TDialogAnswer Cancel() { return Button(mrCancel); }
  static TDialogAnswer File(const String& AFileName);
  static TDialogAnswer Files(std::vector<String> AFileNames);
  static TDialogAnswer ColorChoice(TColor AColor);
  static TDialogAnswer FontChoice(const String& AName, int32_t ASize, TFontStyles AStyle, TColor AColor);
  static TDialogAnswer PageRange(int32_t AFrom, int32_t ATo);
  static TDialogAnswer PrinterChoice(const TPrinterSettings& ASettings);
  static TDialogAnswer FolderChoice(const String& AFolder);
  static TDialogAnswer ListChoice(int32_t AIndex);
};

class TDialogBackEnd {
public:
  virtual ~TDialogBackEnd() = default;
  // GUI thread. Shows the dialog and waits for its answer.
  virtual TDialogAnswer Run(const TDialogRequest& ARequest) = 0;
};

// Any thread: runs the request on the GUI thread through the back end.
TDialogAnswer RunDialog(const TDialogRequest& ARequest);
// Installs a back end (nil: the Qt back end); answers the previous one. The
// caller keeps ownership.
TDialogBackEnd* SetDialogBackEnd(TDialogBackEnd* ABackEnd);

// The test back end; installs itself for its lifetime.
class TScriptedDialogs : public TDialogBackEnd {
public:
  TScriptedDialogs();
  ~TScriptedDialogs() override;
  TScriptedDialogs(const TScriptedDialogs&) = delete;
  TScriptedDialogs& operator=(const TScriptedDialogs&) = delete;

  // Queues the answer to the next request, which must be of AKind.
  void Answer(TDialogKind AKind, const TDialogAnswer& AAnswer);
  // Every request so far, answered or refused, in order.
  std::vector<TDialogRequest> Requests() const;
  // The threads the requests ran on, in the same order.
  std::vector<std::thread::id> Threads() const;
  // Answers queued and not yet asked for.
  size_t Pending() const;

  TDialogAnswer Run(const TDialogRequest& ARequest) override;

private:
  mutable std::mutex FLock;
  std::deque<std::pair<TDialogKind, TDialogAnswer>> FAnswers;
  std::vector<TDialogRequest> FRequests;
  std::vector<std::thread::id> FThreads;
  TDialogBackEnd* FPrevious;
};

// ---------------------------------------------------------------------------
// Message boxes (any thread).

TModalResult MessageDlg(const String& AMessage, TMsgDlgType AType, TMsgDlgButtons AButtons, int32_t AHelpCtx = 0);
// The same with ADefaultButton as the button Enter presses.
TModalResult MessageDlg(const String& AMessage, TMsgDlgType AType, TMsgDlgButtons AButtons, int32_t AHelpCtx,
                        TMsgDlgBtn ADefaultButton);
void ShowMessage(const String& AMessage);
// Caption empty: the application's title.
int32_t MessageBox(HWND AWnd, const String& AText, const String& ACaption, UINT AType);

// The folder picker: true with AFolder set when the user chose one.
bool SelectFolder(const String& ACaption, String& AFolder);
// The list choice: true with AIndex set when the user chose an item.
bool ChooseFromList(const String& ACaption, const String& APrompt, const std::vector<String>& AItems,
                    int32_t& AIndex);

// ---------------------------------------------------------------------------
// Dialog components. Execute runs the dialog (any thread) and answers
// whether the user accepted; the choice is then in the properties.

class TCommonDialog : public TComponent {
  KV_CLASS(TCommonDialog, TComponent)
public:
  using TComponent::TComponent;
  String Title() const { return FTitle; }
  void SetTitle(const String& AValue) { FTitle = AValue; }
  virtual bool Execute() = 0;
  TNotifyEvent OnShow, OnClose;

protected:
  // Runs the request between OnShow and OnClose.
  TDialogAnswer Run(const TDialogRequest& ARequest);
  String FTitle;
};

class TOpenDialog : public TCommonDialog {
  KV_CLASS(TOpenDialog, TCommonDialog)
public:
  explicit TOpenDialog(TComponent* AOwner = nullptr);
  ~TOpenDialog() override;
  String FileName() const { return FFileName; }
  void SetFileName(const String& AValue) { FFileName = AValue; }
  // Every chosen file (one without ofAllowMultiSelect).
  TStrings* Files() const { return FFiles; }
  String Filter() const { return FFilter; }
  void SetFilter(const String& AValue) { FFilter = AValue; }
  int32_t FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int32_t AValue) { FFilterIndex = AValue; }
  String DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const String& AValue) { FDefaultExt = AValue; }
  String InitialDir() const { return FInitialDir; }
  void SetInitialDir(const String& AValue) { FInitialDir = AValue; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions AValue) { FOptions = AValue; }
  bool Execute() override;

protected:
  virtual TDialogKind Kind() const { return dkOpen; }

private:
  String FFileName, FFilter, FDefaultExt, FInitialDir;
  int32_t FFilterIndex = 1;
  TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
  TStringList* FFiles;
};

class TSaveDialog : public TOpenDialog {
  KV_CLASS(TSaveDialog, TOpenDialog)
public:
  using TOpenDialog::TOpenDialog;

protected:
  TDialogKind Kind() const override { return dkSave; }
};

// The picture dialogs: the filter defaults to the picture formats the layer reads.
class TOpenPictureDialog : public TOpenDialog {
  KV_CLASS(TOpenPictureDialog, TOpenDialog)
public:
  explicit TOpenPictureDialog(TComponent* AOwner = nullptr);
  // The picture formats' filter is not stored.
  bool IsFilterStored() const;

protected:
  TDialogKind Kind() const override { return dkOpenPicture; }
};

class TSavePictureDialog : public TOpenPictureDialog {
  KV_CLASS(TSavePictureDialog, TOpenPictureDialog)
public:
  using TOpenPictureDialog::TOpenPictureDialog;

protected:
  TDialogKind Kind() const override { return dkSavePicture; }
};

class TColorDialog : public TCommonDialog {
  KV_CLASS(TColorDialog, TCommonDialog)
public:
  using TCommonDialog::TCommonDialog;
  TColor Color() const { return FColor; }
  void SetColor(TColor AValue) { FColor = AValue; }
  bool Execute() override;

private:
  TColor FColor = clBlack;
};

class TFontDialog : public TCommonDialog {
  KV_CLASS(TFontDialog, TCommonDialog)
public:
  explicit TFontDialog(TComponent* AOwner = nullptr);
  ~TFontDialog() override;
  TFont* Font() const { return FFont; }
  void SetFont(TFont* AValue) { FFont->Assign(AValue); }
  TFontDialogOptions Options() const { return FOptions; }
  void SetOptions(TFontDialogOptions AValue) { FOptions = AValue; }
  bool Execute() override;

private:
  TFont* FFont;
  TFontDialogOptions FOptions{fdEffects};
};

class TPrintDialog : public TCommonDialog {
  KV_CLASS(TPrintDialog, TCommonDialog)
public:
  using TCommonDialog::TCommonDialog;
  int32_t MinPage() const { return FMinPage; }
  void SetMinPage(int32_t AValue) { FMinPage = AValue; }
  int32_t MaxPage() const { return FMaxPage; }
  void SetMaxPage(int32_t AValue) { FMaxPage = AValue; }
  int32_t FromPage() const { return FFromPage; }
  void SetFromPage(int32_t AValue) { FFromPage = AValue; }
  int32_t ToPage() const { return FToPage; }
  void SetToPage(int32_t AValue) { FToPage = AValue; }
  TPrintRange PrintRange() const { return FPrintRange; }
  void SetPrintRange(TPrintRange AValue) { FPrintRange = AValue; }
  TPrintDialogOptions Options() const { return FOptions; }
  void SetOptions(TPrintDialogOptions AValue) { FOptions = AValue; }
  bool Execute() override;

private:
  int32_t FMinPage = 0, FMaxPage = 0, FFromPage = 0, FToPage = 0;
  TPrintRange FPrintRange = prAllPages;
  TPrintDialogOptions FOptions;
};

class TPrinterSetupDialog : public TCommonDialog {
  KV_CLASS(TPrinterSetupDialog, TCommonDialog)
public:
  using TCommonDialog::TCommonDialog;
  bool Execute() override;
};

// ---------------------------------------------------------------------------
// The item dialogs

enum TFileDialogOption : uint8_t {
  fdoOverWritePrompt, fdoStrictFileTypes, fdoNoChangeDir, fdoPickFolders, fdoForceFileSystem, fdoAllNonStorageItems,
  fdoNoValidate, fdoAllowMultiSelect, fdoPathMustExist, fdoFileMustExist, fdoCreatePrompt, fdoShareAware,
  fdoNoReadOnlyReturn, fdoNoTestFileCreate, fdoHideMRUPlaces, fdoHidePinnedPlaces, fdoNoDereferenceLinks,
  fdoDontAddToRecent, fdoForceShowHidden, fdoDefaultNoMiniMode, fdoForcePreviewPaneOn
};
using TFileDialogOptions = TSet<TFileDialogOption, 32>;
enum TFileDialogOverwriteResponse : uint8_t { forDefault, forAccept, forRefuse };
enum TFileDialogShareViolationResponse : uint8_t { fsrDefault, fsrAccept, fsrRefuse };
using TFileDialogCloseEvent = TMethodPointer<void(TObject*, bool&)>;
using TFileDialogFolderChangingEvent = TMethodPointer<void(TObject*, bool&)>;
using TFileDialogOverwriteEvent = TMethodPointer<void(TObject*, TFileDialogOverwriteResponse&)>;
using TFileDialogShareViolationEvent = TMethodPointer<void(TObject*, TFileDialogShareViolationResponse&)>;

class TFileTypeItem : public TCollectionItem {
  KV_CLASS(TFileTypeItem, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  String DisplayName() const { return FDisplayName; }
  void SetDisplayName(const String& AValue) override { FDisplayName = AValue; }
  String FileMask() const { return FFileMask; }
  void SetFileMask(const String& AValue) { FFileMask = AValue; }
  void Assign(TPersistent* ASource) override;

private:
  String FDisplayName, FFileMask;
};

class TFileTypeItems : public TCollection {
  KV_CLASS(TFileTypeItems, TCollection)
public:
  TFileTypeItems() : TCollection(TFileTypeItem::ClassInfo()) {}
  TFileTypeItem* Add() { return static_cast<TFileTypeItem*>(TCollection::Add()); }
  TFileTypeItem* Items(int32_t AIndex) const { return static_cast<TFileTypeItem*>(TCollection::Items(AIndex)); }
  // "name|mask|name|mask".
  String FilterString() const;
  // Each item's name and mask.
  std::vector<std::pair<String, String>> Pairs() const;
};

class TFavoriteLinkItem : public TCollectionItem {
  KV_CLASS(TFavoriteLinkItem, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  String Location() const { return FLocation; }
  void SetLocation(const String& AValue) { FLocation = AValue; }
  void Assign(TPersistent* ASource) override;

private:
  String FLocation;
};

class TFavoriteLinkItems : public TCollection {
  KV_CLASS(TFavoriteLinkItems, TCollection)
public:
  TFavoriteLinkItems() : TCollection(TFavoriteLinkItem::ClassInfo()) {}
  TFavoriteLinkItem* Add() { return static_cast<TFavoriteLinkItem*>(TCollection::Add()); }
  TFavoriteLinkItem* Items(int32_t AIndex) const { return static_cast<TFavoriteLinkItem*>(TCollection::Items(AIndex)); }
};

class TCustomFileDialog : public TComponent {
  KV_CLASS(TCustomFileDialog, TComponent)
public:
  explicit TCustomFileDialog(TComponent* AOwner = nullptr);
  ~TCustomFileDialog() override;
  String ClientGuid() const { return FClientGuid; }
  void SetClientGuid(const String& AValue) { FClientGuid = AValue; }
  String DefaultExtension() const { return FDefaultExtension; }
  void SetDefaultExtension(const String& AValue) { FDefaultExtension = AValue; }
  String DefaultFolder() const { return FDefaultFolder; }
  void SetDefaultFolder(const String& AValue) { FDefaultFolder = AValue; }
  TFavoriteLinkItems* FavoriteLinks() const { return FFavoriteLinks; }
  void SetFavoriteLinks(TFavoriteLinkItems* AValue) { FFavoriteLinks->Assign(AValue); }
  String FileName() const { return FFileName; }
  void SetFileName(const String& AValue) { FFileName = AValue; }
  String FileNameLabel() const { return FFileNameLabel; }
  void SetFileNameLabel(const String& AValue) { FFileNameLabel = AValue; }
  // Every chosen file (one without fdoAllowMultiSelect).
  TStrings* Files() const { return FFiles; }
  TFileTypeItems* FileTypes() const { return FFileTypes; }
  void SetFileTypes(TFileTypeItems* AValue) { FFileTypes->Assign(AValue); }
  uint32_t FileTypeIndex() const { return FFileTypeIndex; }
  void SetFileTypeIndex(uint32_t AValue) { FFileTypeIndex = AValue; }
  String OkButtonLabel() const { return FOkButtonLabel; }
  void SetOkButtonLabel(const String& AValue) { FOkButtonLabel = AValue; }
  TFileDialogOptions Options() const { return FOptions; }
  void SetOptions(TFileDialogOptions AValue) { FOptions = AValue; }
  String Title() const { return FTitle; }
  void SetTitle(const String& AValue) { FTitle = AValue; }
  // Any thread: shows the dialog; true when the user chose.
  virtual bool Execute();

  TNotifyEvent OnExecute, OnFolderChange, OnSelectionChange, OnTypeChange;
  TFileDialogCloseEvent OnFileOkClick;
  TFileDialogFolderChangingEvent OnFolderChanging;
  TFileDialogOverwriteEvent OnOverwrite;
  TFileDialogShareViolationEvent OnShareViolation;

protected:
  virtual TDialogKind Kind() const = 0;

private:
  String FClientGuid, FDefaultExtension, FDefaultFolder, FFileName, FFileNameLabel, FOkButtonLabel, FTitle;
  TFavoriteLinkItems* FFavoriteLinks;
  TFileTypeItems* FFileTypes;
  uint32_t FFileTypeIndex = 1;
  TFileDialogOptions FOptions;
  TStringList* FFiles;
};

class TFileOpenDialog : public TCustomFileDialog {
  KV_CLASS(TFileOpenDialog, TCustomFileDialog)
public:
  using TCustomFileDialog::TCustomFileDialog;

protected:
  TDialogKind Kind() const override { return dkOpen; }
};

class TFileSaveDialog : public TCustomFileDialog {
  KV_CLASS(TFileSaveDialog, TCustomFileDialog)
public:
  using TCustomFileDialog::TCustomFileDialog;

protected:
  TDialogKind Kind() const override { return dkSave; }
};

namespace VCLDetail {
// The application's exception box (ShowException without a hook).
void ShowExceptionBox(const String& AMessage);
} // namespace VCLDetail

} // namespace Korvane
