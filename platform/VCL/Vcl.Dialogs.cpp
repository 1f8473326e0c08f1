/*
 * Runs the program's modal dialogs by turning each one into plain data. A caller fills a
 * TDialogRequest, RunDialog passes it on the GUI thread to the installed back end, and a
 * TDialogAnswer comes back. The back end is Qt's unless SetDialogBackEnd has put another in place,
 * such as TScriptedDialogs, which answers from a queue prepared beforehand. The message box
 * functions and the dialog components are thin layers over this path: they copy their properties
 * into the request and take values back only from an accepted answer. The back end pointer is the
 * state they all share, so replacing it redirects every dialog started afterwards.
 */
#include "Vcl.Dialogs.h"

#include "System.Published.h"
#include "Vcl.QtText.h"

#include <QApplication>
#include <QColorDialog>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include <atomic>

#include "Korvane.MainThread.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

#include "System.Published.h"

namespace Korvane {

// The exceptions of Vcl.Dialogs.h.
KV_EXCEPTION_IMPL(EDialogError)
KV_EXCEPTION_IMPL(EDialogScriptError)

KV_CLASS_IMPL(TCommonDialog)
KV_CLASS_IMPL(TOpenDialog)
KV_CLASS_IMPL(TSaveDialog)
KV_CLASS_IMPL(TOpenPictureDialog)
KV_CLASS_IMPL(TSavePictureDialog)
KV_CLASS_IMPL(TColorDialog)
KV_CLASS_IMPL(TFontDialog)
KV_CLASS_IMPL(TPrintDialog)
KV_CLASS_IMPL(TPrinterSetupDialog)

KV_PUBLISHED_TYPE(TOpenOption) {
  // The names are given without their enumerators, so only their position can pair them: a new
  // option must be entered here at the same place as in the enumeration. The same goes for the
  // other name lists.
  Published.Names({"ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp", "ofNoValidate",
                   "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist", "ofFileMustExist", "ofCreatePrompt",
                   "ofShareAware", "ofNoReadOnlyReturn", "ofNoTestFileCreate", "ofNoNetworkButton", "ofNoLongNames",
                   "ofOldStyleDialog", "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing",
                   "ofDontAddToRecent", "ofForceShowHidden"});
}
KV_PUBLISHED_TYPE(TFontDialogOption) {
  Published.Names({"fdAnsiOnly", "fdTrueTypeOnly", "fdEffects", "fdFixedPitchOnly", "fdForceFontExist", "fdNoFaceSel",
                   "fdNoOEMFonts", "fdNoSimulations", "fdNoSizeSel", "fdNoStyleSel", "fdNoVectorFonts", "fdShowHelp",
                   "fdWysiwyg", "fdLimitSize", "fdScalableOnly", "fdApplyButton"});
}
KV_PUBLISHED_TYPE(TPrintRange) { Published.Names({"prAllPages", "prSelection", "prPageNums"}); }
KV_PUBLISHED_TYPE(TPrintDialogOption) {
  Published.Names({"poPrintToFile", "poPageNums", "poSelection", "poWarning", "poHelp", "poDisablePrintToFile"});
}

KV_PUBLISHED(TCommonDialog) {
  Published.Unit("Vcl.Dialogs")
      .Property("Title", &TCommonDialog::Title, &TCommonDialog::SetTitle).Default(String())
      .Property("OnShow", &TCommonDialog::OnShow)
      .Property("OnClose", &TCommonDialog::OnClose);
}

KV_PUBLISHED(TOpenDialog) {
  Published.Unit("Vcl.Dialogs")
      .Property("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt).Default(String())
      .Property("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName).Default(String())
      .Property("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter).Default(String())
      .Property("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex).Default(1)
      .Property("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir).Default(String())
      .Property("Options", &TOpenDialog::Options, &TOpenDialog::SetOptions).Default(TOpenOptions{ofHideReadOnly, ofEnableSizing});
}

KV_PUBLISHED(TOpenPictureDialog) {
  // Filter is published again because this class starts with a preset filter: IsFilterStored
  // decides about storing it, where TOpenDialog compares with an empty string.
  Published.Unit("Vcl.Dialogs")
      .Property("Filter", &TOpenPictureDialog::Filter, &TOpenPictureDialog::SetFilter).Stored(&TOpenPictureDialog::IsFilterStored);
}

KV_PUBLISHED(TColorDialog) {
  Published.Unit("Vcl.Dialogs")
      .Property("Color", &TColorDialog::Color, &TColorDialog::SetColor).Alias<TColorAlias>().Default(clBlack);
}

KV_PUBLISHED(TFontDialog) {
  Published.Unit("Vcl.Dialogs")
      .Property("Font", &TFontDialog::Font, &TFontDialog::SetFont)
      .Property("Options", &TFontDialog::Options, &TFontDialog::SetOptions).Default(TFontDialogOptions{fdEffects});
}

KV_PUBLISHED(TPrintDialog) {
  Published.Unit("Vcl.Dialogs")
      .Property("FromPage", &TPrintDialog::FromPage, &TPrintDialog::SetFromPage).Default(0)
      .Property("MinPage", &TPrintDialog::MinPage, &TPrintDialog::SetMinPage).Default(0)
      .Property("MaxPage", &TPrintDialog::MaxPage, &TPrintDialog::SetMaxPage).Default(0)
      .Property("Options", &TPrintDialog::Options, &TPrintDialog::SetOptions).Default(TPrintDialogOptions{})
      .Property("PrintRange", &TPrintDialog::PrintRange, &TPrintDialog::SetPrintRange).Default(prAllPages)
      .Property("ToPage", &TPrintDialog::ToPage, &TPrintDialog::SetToPage).Default(0);
}

// Names a kind for the error texts. The table is indexed by the kind's number, so its entries must
// follow the order of TDialogKind and end with dkListChoice. A number past the end, say 40, gives
// "dialog 40" instead of reading outside the table.
String DialogKindName(TDialogKind AKind) {
  static const char* const names[] = {"message", "open",  "save",          "open picture", "save picture", "colour",
                                      "font",    "print", "printer set-up", "folder",       "list choice"};
  return AKind <= dkListChoice ? names[AKind] : "dialog " + IntToStr(int32_t(AKind));
}

// ---------------------------------------------------------------------------
// Answers

TDialogAnswer TDialogAnswer::Button(TModalResult AResult) {
  // An answer with a result and nothing else. The other makers start from this one with mrOk and
  // add the fields of their kind, leaving the rest at their defaults.
  TDialogAnswer a;
  a.Result = AResult;
  return a;
}

// One file is a list of one, so the receivers read FileNames in both cases.
TDialogAnswer TDialogAnswer::File(const String& AFileName) { return Files({AFileName}); }

TDialogAnswer TDialogAnswer::Files(std::vector<String> AFileNames) {
  TDialogAnswer a = Button(mrOk);
  a.FileNames = std::move(AFileNames);
  return a;
}

TDialogAnswer TDialogAnswer::ColorChoice(TColor AColor) {
  TDialogAnswer a = Button(mrOk);
  a.Color = AColor;
  return a;
}

// A size of zero or less means no size was chosen: TFontDialog::Execute then keeps the font's
// present size.
TDialogAnswer TDialogAnswer::FontChoice(const String& AName, int32_t ASize, TFontStyles AStyle, TColor AColor) {
  TDialogAnswer a = Button(mrOk);
  a.FontName = AName;
  a.FontSize = ASize;
  a.FontStyle = AStyle;
  a.FontColor = AColor;
  return a;
}

TDialogAnswer TDialogAnswer::PageRange(int32_t AFrom, int32_t ATo) {
  TDialogAnswer a = Button(mrOk);
  a.FromPage = AFrom;
  a.ToPage = ATo;
  // Without this the page numbers would be lost, as TPrintDialog::Execute copies them only when
  // the range is prPageNums.
  a.PrintRange = prPageNums;
  return a;
}

TDialogAnswer TDialogAnswer::PrinterChoice(const TPrinterSettings& ASettings) {
  TDialogAnswer a = Button(mrOk);
  // Printer stays empty in answers from the other makers, and the print dialogs then leave the
  // printer's settings as they are.
  a.Printer = ASettings;
  return a;
}

TDialogAnswer TDialogAnswer::FolderChoice(const String& AFolder) {
  TDialogAnswer a = Button(mrOk);
  a.Folder = AFolder;
  return a;
}

// The index counts from 0; ChooseFromList rejects one outside its list.
TDialogAnswer TDialogAnswer::ListChoice(int32_t AIndex) {
  TDialogAnswer a = Button(mrOk);
  a.ItemIndex = AIndex;
  return a;
}

// ---------------------------------------------------------------------------
// The Qt back end

namespace {

using VclQt::Q;
using VclQt::S;
using VclQt::ToQColor;

// A TColor holds red in the lowest byte, then green, then blue. Red 255, green 128, blue 0 becomes
// 0x0080FF. The alpha value is dropped.
TColor FromQColor(const QColor& C) { return TColor(C.red() | (C.green() << 8) | (C.blue() << 16)); }

// Name and mask pairs as Qt's name filters ("Text (*.txt)", "All (*)").
// The mask "*.*" is every file, as on the platform; to Qt it would be the
// names with a dot only.
QStringList NameFilters(const std::vector<std::pair<String, String>>& ATypes) {
  // Gives exactly one filter for each pair, in the same order. FileDialog depends on that when it
  // turns a filter's position into a filter index and back.
  QStringList out;
  for (const auto& [name, mask] : ATypes) {
    // Masks are parted by semicolons here and by spaces in Qt: "Pictures" with "*.png;*.bmp"
    // becomes "Pictures (*.png *.bmp)".
    QStringList masks = Q(mask).split(';');
    for (QString& m : masks)
      if (m.trimmed() == "*.*") m = "*";
    out << Q(name) + " (" + masks.join(' ') + ")";
  }
  return out;
}

// "Text|*.txt|All|*.*" as its name and mask pairs.
std::vector<std::pair<String, String>> FilterPairs(const String& AFilter) {
  const QStringList parts = Q(AFilter).split('|');
  std::vector<std::pair<String, String>> out;
  // The step of two with the test on i + 1 drops a last name that has no mask: "Text|*.txt|All"
  // has three parts and gives one pair. An empty filter splits into a single part and so gives no
  // pairs.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) out.emplace_back(S(parts[i]), S(parts[i + 1]));
  return out;
}

// One row ties a button of the request to Qt's button and to the modal result it stands for, so
// the same table serves to build a box and to read its answer.
struct TButtonMap {
  TMsgDlgBtn Button;
  QMessageBox::StandardButton Qt;
  TModalResult Result;
};
// Message searches the rows from the top and stops at the first that fits when it reads the
// pressed button, so the order of the rows counts.
constexpr TButtonMap KButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},          {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},             {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore}, {mbAll, QMessageBox::YesToAll, mrAll},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {mbHelp, QMessageBox::Help, mrHelp},       {mbClose, QMessageBox::Close, mrClose},
};

// The back end used while none is installed. It keeps no state between dialogs. Qt widgets may be
// used on the GUI thread only, which RunDialog sees to, so Run should not be called directly from
// another thread.
class TQtDialogs : public TDialogBackEnd {
public:
  TDialogAnswer Run(const TDialogRequest& R) override {
    // On Qt's offscreen platform a modal dialog would wait for ever, since nobody can press a
    // button. The exception names the dialog and its text, so the log shows what was asked.
    if (QGuiApplication::platformName() == "offscreen")
      throw EDialogError("No user can answer the " + DialogKindName(R.Kind) + " dialog \"" + R.Caption +
                         "\" on a platform without a display" + (R.Text.empty() ? "" : ": " + R.Text));
    // The parent keeps the dialog above the window the user is working in. It is null when no
    // window of the program is active, and the dialog then stands on its own.
    QWidget* parent = QApplication::activeWindow();
    switch (R.Kind) {
    case dkMessage: return Message(R, parent);
    case dkOpen:
    case dkSave:
    case dkOpenPicture:
    case dkSavePicture: return FileDialog(R, parent);
    case dkColor: {
      const QColor c = QColorDialog::getColor(ToQColor(R.Color), parent, Q(R.Caption));
      // Qt reports a cancelled colour dialog through an invalid colour, so black remains a proper
      // choice.
      return c.isValid() ? TDialogAnswer::ColorChoice(FromQColor(c)) : TDialogAnswer::Cancel();
    }
    case dkFont: return FontDialog(R, parent);
    case dkPrint:
    case dkPrinterSetup: return PrintDialog(R, parent);
    case dkFolder: {
      const QString dir = QFileDialog::getExistingDirectory(parent, Q(R.Caption), Q(R.Folder));
      // An empty path is how Qt reports that the user cancelled.
      return dir.isEmpty() ? TDialogAnswer::Cancel() : TDialogAnswer::FolderChoice(S(dir));
    }
    case dkListChoice: {
      QStringList items;
      for (const String& i : R.Items) items << Q(i);
      bool ok = false;
      // An index of -1, nothing selected, is raised to 0, so the list starts on its first entry.
      // The false argument forbids typing, so the text that comes back is one of the items.
      const QString item =
          QInputDialog::getItem(parent, Q(R.Caption), Q(R.Text), items, std::max(R.ItemIndex, 0), false, &ok);
      // Qt returns the text rather than the position, so the position is looked up; among equal
      // texts the first one is found. The ok flag is needed because an item may itself be an empty
      // text.
      return ok ? TDialogAnswer::ListChoice(int32_t(items.indexOf(item))) : TDialogAnswer::Cancel();
    }
    }
    // Reached only for a kind that has no case above; the caller sees it as cancelled.
    return TDialogAnswer::Cancel();
  }

private:
  static TDialogAnswer Message(const TDialogRequest& R, QWidget* AParent) {
    QMessageBox box(AParent);
    box.setWindowTitle(Q(R.Caption));
    box.setText(Q(R.Text));
    switch (R.DlgType) {
    case mtWarning: box.setIcon(QMessageBox::Warning); break;
    case mtError: box.setIcon(QMessageBox::Critical); break;
    case mtInformation: box.setIcon(QMessageBox::Information); break;
    case mtConfirmation: box.setIcon(QMessageBox::Question); break;
    // The remaining types, such as mtCustom, show no icon.
    default: break;
    }
    QMessageBox::StandardButtons buttons;
    for (const TButtonMap& b : KButtons)
      if (R.Buttons.Contains(b.Button)) buttons |= b.Qt;
    // A request without buttons gets OK, so that the box can be answered.
    box.setStandardButtons(buttons ? buttons : QMessageBox::Ok);
    // The default button counts only if it is also among the requested ones; otherwise Qt chooses.
    if (R.HasDefaultButton)
      for (const TButtonMap& b : KButtons)
        if (b.Button == R.DefaultButton && R.Buttons.Contains(b.Button)) box.setDefaultButton(b.Qt);
    const int pressed = box.exec();
    // Only requested buttons are compared, since exec returns the Qt button and a row outside the
    // request must not supply the result.
    for (const TButtonMap& b : KButtons)
      if (R.Buttons.Contains(b.Button) && pressed == b.Qt) return TDialogAnswer::Button(b.Result);
    // No row fits when the request had no buttons and the added OK was pressed; that gives mrOk.
    return TDialogAnswer::Button(R.Buttons.Contains(mbCancel) ? mrCancel : mrOk);
  }

  // Serves the open and save kinds and their picture variants; the picture kinds differ only in
  // the filter they bring along.
  static TDialogAnswer FileDialog(const TDialogRequest& R, QWidget* AParent) {
    const bool save = R.Kind == dkSave || R.Kind == dkSavePicture;
    QFileDialog d(AParent, Q(R.Caption), Q(R.InitialDir));
    d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving must accept a name that does not exist yet. For opening, choosing several files
    // always asks for existing ones, whatever ofFileMustExist says; with a single file that option
    // decides whether a new name may be typed.
    if (save) d.setFileMode(QFileDialog::AnyFile);
    else if (R.OpenOptions.Contains(ofAllowMultiSelect)) d.setFileMode(QFileDialog::ExistingFiles);
    else d.setFileMode(R.OpenOptions.Contains(ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so the option has to be set when the request does not
    // want the question.
    if (!R.OpenOptions.Contains(ofOverwritePrompt)) d.setOption(QFileDialog::DontConfirmOverwrite);
    // The pairs take precedence over the filter string. TCustomFileDialog sends both, and pairs
    // need no splitting, so a "|" within a display name does no harm.
    const QStringList filters = NameFilters(R.FileTypes.empty() ? FilterPairs(R.Filter) : R.FileTypes);
    if (!filters.isEmpty()) {
      d.setNameFilters(filters);
      // Filter indexes count from 1. With three filters, index 2 selects filters[1], while 0 or 4
      // is out of range and leaves Qt's own choice.
      if (R.FilterIndex >= 1 && R.FilterIndex <= filters.size()) d.selectNameFilter(filters[R.FilterIndex - 1]);
    }
    if (!R.DefaultExt.empty()) d.setDefaultSuffix(Q(R.DefaultExt));
    if (!R.FileName.empty()) d.selectFile(Q(R.FileName));
    if (!R.OkButtonLabel.empty()) d.setLabelText(QFileDialog::Accept, Q(R.OkButtonLabel));
    if (!R.FileNameLabel.empty()) d.setLabelText(QFileDialog::FileName, Q(R.FileNameLabel));
    if (d.exec() != QDialog::Accepted) return TDialogAnswer::Cancel();
    std::vector<String> names;
    for (const QString& f : d.selectedFiles()) names.push_back(S(f));
    TDialogAnswer a = TDialogAnswer::Files(std::move(names));
    // Back to counting from 1. If the selected filter is not in the list, indexOf gives -1 and the
    // index becomes 0, which the components read as "leave the index alone".
    a.FilterIndex = int32_t(filters.indexOf(d.selectedNameFilter())) + 1;
    return a;
  }

  static TDialogAnswer FontDialog(const TDialogRequest& R, QWidget* AParent) {
    QFont initial(Q(R.FontName));
    // Qt accepts only point sizes above zero; without one the font keeps Qt's default size.
    if (R.FontSize > 0) initial.setPointSize(R.FontSize);
    initial.setBold(R.FontStyle.Contains(fsBold));
    initial.setItalic(R.FontStyle.Contains(fsItalic));
    initial.setUnderline(R.FontStyle.Contains(fsUnderline));
    initial.setStrikeOut(R.FontStyle.Contains(fsStrikeOut));
    // Only these two options have an effect on Qt's dialog; the others in FontOptions are not
    // passed on.
    QFontDialog::FontDialogOptions options;
    if (R.FontOptions.Contains(fdScalableOnly)) options |= QFontDialog::ScalableFonts;
    if (R.FontOptions.Contains(fdFixedPitchOnly)) options |= QFontDialog::MonospacedFonts;
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, AParent, Q(R.Caption), options);
    if (!ok) return TDialogAnswer::Cancel();
    TFontStyles style;
    if (f.bold()) style.Include(fsBold);
    if (f.italic()) style.Include(fsItalic);
    if (f.underline()) style.Include(fsUnderline);
    if (f.strikeOut()) style.Include(fsStrikeOut);
    // Qt's font dialog offers no colour, so the requested one is returned unchanged and the
    // caller's font keeps it. The point size is -1 for a font measured in pixels, which
    // TFontDialog::Execute skips.
    return TDialogAnswer::FontChoice(S(f.family()), f.pointSize(), style, R.Color);
  }

  // Qt's print dialog on a printer that holds the printer's settings; what
  // the user chose comes back as the answer's settings. The printer set-up is
  // the same dialog without pages, accepted by OK (Qt's page set-up dialog
  // refuses the PDF printer, the only one a machine without printers has);
  // its printer properties hold the paper, orientation and margins.
  static TDialogAnswer PrintDialog(const TDialogRequest& R, QWidget* AParent) {
    QPrinter printer(QPrinter::HighResolution);
    // A printer gone since it was chosen: the dialog starts on the default one.
    VCLDetail::ApplyPrinterSettings(printer, R.Printer);
    // The dialog works directly on the printer, which must therefore outlive it; the order of the
    // two declarations ensures that.
    QPrintDialog d(&printer, AParent);
    d.setWindowTitle(Q(R.Caption));
    if (R.Kind == dkPrinterSetup) {
      // The page size option is what shows the printer's properties.
      d.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
      if (auto* buttons = d.findChild<QDialogButtonBox*>())
        for (QAbstractButton* b : buttons->buttons())
          if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) b->setText("OK");
    } else {
      d.setMinMax(R.MinPage, R.MaxPage);
      // poDisablePrintToFile wins when both options are set.
      d.setOption(QAbstractPrintDialog::PrintToFile, R.PrintOptions.Contains(poPrintToFile) &&
                                                         !R.PrintOptions.Contains(poDisablePrintToFile));
      d.setOption(QAbstractPrintDialog::PrintPageRange, R.PrintOptions.Contains(poPageNums));
      // The page numbers mean something only when the request starts with a page range.
      if (R.PrintRange == prPageNums) d.setFromTo(R.FromPage, R.ToPage);
    }
    if (d.exec() != QDialog::Accepted) return TDialogAnswer::Cancel();
    TDialogAnswer a = TDialogAnswer::Button(mrOk);
    if (R.Kind == dkPrint && d.printRange() == QAbstractPrintDialog::PageRange)
      a = TDialogAnswer::PageRange(d.fromPage(), d.toPage());
    // Must come after the page range, because PageRange builds a new answer and would discard
    // settings stored before. The printer is read only now, when the dialog has written the user's
    // choices into it.
    a.Printer = VCLDetail::PrinterSettingsOf(printer);
    return a;
  }
};

// Made at the first dialog that needs it; the language guarantees a single construction even if
// two threads arrive together.
TQtDialogs& QtDialogs() {
  static TQtDialogs backEnd;
  return backEnd;
}

// Null stands for the Qt back end. It is atomic because one thread may replace the back end while
// another starts a dialog.
std::atomic<TDialogBackEnd*> GBackEnd{nullptr};

} // namespace

// Returns the back end that was in place, null for Qt's, so the caller can put it back later. No
// ownership is taken: a back end must live until it has been replaced and its last dialog has
// ended.
TDialogBackEnd* SetDialogBackEnd(TDialogBackEnd* ABackEnd) { return GBackEnd.exchange(ABackEnd); }

TDialogAnswer RunDialog(const TDialogRequest& ARequest) {
  TDialogAnswer answer;
  auto run = [&] {
    // Read inside the lambda, so the back end that counts is the one installed when the dialog
    // starts, not when a waiting thread asked for it.
    TDialogBackEnd* b = GBackEnd.load();
    answer = (b ? b : &QtDialogs())->Run(ARequest);
  };
  // The lambda writes into a local variable through a reference, so the other thread has to wait
  // here until the dialog is over. Calling directly on the GUI thread avoids waiting for itself.
  if (VCLDetail::IsGUIThread()) run();
  else MainThreadSynchronize(run);
  return answer;
}

// ---------------------------------------------------------------------------
// The scripted back end

TScriptedDialogs::TScriptedDialogs() : FPrevious(SetDialogBackEnd(this)) {}

// Puts back what the constructor replaced. Nested scripts must therefore end in reverse order, or
// a back end that no longer exists would be installed again.
TScriptedDialogs::~TScriptedDialogs() { SetDialogBackEnd(FPrevious); }

// Answers are used in the order they were added, each for one dialog. The lock allows adding them
// from a thread other than the one that runs the dialogs.
void TScriptedDialogs::Answer(TDialogKind AKind, const TDialogAnswer& AAnswer) {
  std::lock_guard lock(FLock);
  FAnswers.emplace_back(AKind, AAnswer);
}

std::vector<TDialogRequest> TScriptedDialogs::Requests() const {
  // Returns a copy made under the lock, so the caller can go through it while further dialogs are
  // recorded.
  std::lock_guard lock(FLock);
  return FRequests;
}

std::vector<std::thread::id> TScriptedDialogs::Threads() const {
  std::lock_guard lock(FLock);
  return FThreads;
}

size_t TScriptedDialogs::Pending() const {
  std::lock_guard lock(FLock);
  return FAnswers.size();
}

TDialogAnswer TScriptedDialogs::Run(const TDialogRequest& ARequest) {
  std::lock_guard lock(FLock);
  // Recorded before the script is checked, so a dialog that ends in an exception also appears in
  // Requests and Threads.
  FRequests.push_back(ARequest);
  // This is the thread that runs the dialog, which through RunDialog is the GUI thread, not
  // necessarily the one that asked.
  FThreads.push_back(std::this_thread::get_id());
  const String what = DialogKindName(ARequest.Kind) + " dialog \"" + ARequest.Caption + "\"" +
                      (ARequest.Text.empty() ? "" : " (" + ARequest.Text + ")");
  if (FAnswers.empty()) throw EDialogScriptError("No answer scripted for the " + what);
  // The script is strict about order: the next answer must be of the requested kind. On a mismatch
  // it stays in the queue, so Pending still counts it and the next dialog meets it again.
  if (FAnswers.front().first != ARequest.Kind)
    throw EDialogScriptError("The script answers a " + DialogKindName(FAnswers.front().first) +
                             " dialog next, not the " + what);
  TDialogAnswer a = FAnswers.front().second;
  FAnswers.pop_front();
  return a;
}

// ---------------------------------------------------------------------------
// Message boxes

namespace {

// Used when the caller gives no caption; types without a title of their own show the program's.
String DefaultCaption(TMsgDlgType AType) {
  switch (AType) {
  case mtWarning: return "Warning";
  case mtError: return "Error";
  case mtInformation: return "Information";
  case mtConfirmation: return "Confirm";
  default: return Application->Title();
  }
}

// The common way of all message boxes into RunDialog. A null ADefaultButton means the caller named
// none; the value is copied into the request, so the pointer is not needed after that.
TModalResult Box(const String& ACaption, const String& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                 const TMsgDlgBtn* ADefaultButton = nullptr) {
  TDialogRequest r;
  r.Kind = dkMessage;
  r.Caption = ACaption;
  r.Text = AText;
  r.DlgType = AType;
  r.Buttons = AButtons;
  if (ADefaultButton) {
    r.HasDefaultButton = true;
    r.DefaultButton = *ADefaultButton;
  }
  return RunDialog(r).Result;
}

} // namespace

// The unnamed last number is accepted for the callers' sake and has no effect here.
TModalResult MessageDlg(const String& AMessage, TMsgDlgType AType, TMsgDlgButtons AButtons, int32_t) {
  return Box(DefaultCaption(AType), AMessage, AType, AButtons);
}

TModalResult MessageDlg(const String& AMessage, TMsgDlgType AType, TMsgDlgButtons AButtons, int32_t,
                        TMsgDlgBtn ADefaultButton) {
  return Box(DefaultCaption(AType), AMessage, AType, AButtons, &ADefaultButton);
}

void ShowMessage(const String& AMessage) { Box(Application->Title(), AMessage, mtCustom, {mbOK}); }

int32_t MessageBox(HWND, const String& AText, const String& ACaption, UINT AType) {
  // The position in this table is the button set's number in AType, so the order must not change.
  static const TMsgDlgButtons buttons[] = {{mbOK}, mbOKCancel, {mbAbort, mbRetry, mbIgnore}, mbYesNoCancel,
                                           mbYesNo, {mbRetry, mbCancel}};
  // The lowest four bits choose the buttons and the next four the icon: 0x24 is set 4, yes and no,
  // with icon bits 0x20. Sets from 6 upwards fall back to OK alone, and bits above these eight are
  // ignored.
  const UINT set = AType & 0x0F;
  TMsgDlgType type = mtCustom;
  switch (AType & 0xF0) {
  case MB_ICONERROR: type = mtError; break;
  case MB_ICONQUESTION: type = mtConfirmation; break;
  case MB_ICONWARNING: type = mtWarning; break;
  case MB_ICONINFORMATION: type = mtInformation; break;
  default: break;
  }
  // Modal results and ID* answers share their numbers.
  return Box(ACaption.empty() ? Application->Title() : ACaption, AText, type, set < 6 ? buttons[set] : buttons[0]);
}

// AFolder is both the starting folder and the result; it is left untouched when the user cancels.
bool SelectFolder(const String& ACaption, String& AFolder) {
  TDialogRequest r;
  r.Kind = dkFolder;
  r.Caption = ACaption;
  r.Folder = AFolder;
  const TDialogAnswer a = RunDialog(r);
  if (!a.Accepted()) return false;
  AFolder = a.Folder;
  return true;
}

bool ChooseFromList(const String& ACaption, const String& APrompt, const std::vector<String>& AItems,
                    int32_t& AIndex) {
  TDialogRequest r;
  r.Kind = dkListChoice;
  r.Caption = ACaption;
  r.Text = APrompt;
  r.Items = AItems;
  r.ItemIndex = AIndex;
  const TDialogAnswer a = RunDialog(r);
  // The index is checked because a back end can answer with any number. Callers may thus use
  // AIndex on their list without a further test, and an empty list always gives false.
  if (!a.Accepted() || a.ItemIndex < 0 || a.ItemIndex >= int32_t(AItems.size())) return false;
  AIndex = a.ItemIndex;
  return true;
}

void VCLDetail::ShowExceptionBox(const String& AMessage) {
  // A program without a title still gets a caption on its error box.
  Box(Application->Title().empty() ? "Error" : Application->Title(), AMessage, mtError, {mbOK});
}

// ---------------------------------------------------------------------------
// Components

TDialogAnswer TCommonDialog::Run(const TDialogRequest& ARequest) {
  // The events run on the calling thread, even when the dialog itself is shown on another. OnClose
  // follows a cancelled dialog too, but not one whose back end threw an exception.
  if (OnShow) OnShow(this);
  TDialogAnswer a = RunDialog(ARequest);
  if (OnClose) OnClose(this);
  return a;
}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFiles(TStringList::Create()) {}

TOpenDialog::~TOpenDialog() { FreeAndNil(FFiles); }

bool TOpenDialog::Execute() {
  TDialogRequest r;
  r.Kind = Kind();
  r.Caption = FTitle;
  r.Filter = FFilter;
  r.FilterIndex = FFilterIndex;
  r.DefaultExt = FDefaultExt;
  r.FileName = FFileName;
  r.InitialDir = FInitialDir;
  r.OpenOptions = FOptions;
  const TDialogAnswer a = Run(r);
  // An accepted answer without names counts as cancelled, which makes front() below valid. Up to
  // this point nothing in the component has changed.
  if (!a.Accepted() || a.FileNames.empty()) return false;
  FFiles->Clear();
  for (const String& f : a.FileNames) FFiles->Add(f);
  FFileName = a.FileNames.front();
  // An index of 0 says the back end knew no filter, so the previous one stays.
  if (a.FilterIndex > 0) FFilterIndex = a.FilterIndex;
  return true;
}

namespace {
// Name and mask pairs in the form FilterPairs splits. The names must not contain a "|", as it
// would shift every following pair.
const char* const PictureFilter = "All pictures (*.png;*.bmp;*.jpg;*.jpeg)|*.png;*.bmp;*.jpg;*.jpeg|PNG images (*.png)|*.png|"
                                  "Bitmaps (*.bmp)|*.bmp|JPEG images (*.jpg;*.jpeg)|*.jpg;*.jpeg";
} // namespace

TOpenPictureDialog::TOpenPictureDialog(TComponent* AOwner) : TOpenDialog(AOwner) { SetFilter(PictureFilter); }

// True only when the filter was changed from the preset the constructor sets.
bool TOpenPictureDialog::IsFilterStored() const { return Filter() != PictureFilter; }

bool TColorDialog::Execute() {
  TDialogRequest r;
  r.Kind = dkColor;
  r.Caption = FTitle;
  r.Color = FColor;
  const TDialogAnswer a = Run(r);
  if (!a.Accepted()) return false;
  FColor = a.Color;
  return true;
}

TFontDialog::TFontDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFont(TFont::Create()) {}

TFontDialog::~TFontDialog() { FreeAndNil(FFont); }

bool TFontDialog::Execute() {
  TDialogRequest r;
  r.Kind = dkFont;
  r.Caption = FTitle;
  r.FontName = FFont->Name();
  r.FontSize = FFont->Size();
  r.FontStyle = FFont->Style();
  r.Color = FFont->Color();
  r.FontOptions = FOptions;
  const TDialogAnswer a = Run(r);
  if (!a.Accepted()) return false;
  FFont->SetName(a.FontName);
  // A size of zero or less means none in points was given; the font then keeps its own.
  if (a.FontSize > 0) FFont->SetSize(a.FontSize);
  FFont->SetStyle(a.FontStyle);
  FFont->SetColor(a.FontColor);
  return true;
}

bool TPrintDialog::Execute() {
  TDialogRequest r;
  r.Kind = dkPrint;
  r.Caption = FTitle;
  r.MinPage = FMinPage;
  r.MaxPage = FMaxPage;
  r.FromPage = FFromPage;
  r.ToPage = FToPage;
  r.PrintRange = FPrintRange;
  r.PrintOptions = FOptions;
  r.Printer = Printer()->Settings();
  const TDialogAnswer a = Run(r);
  if (!a.Accepted()) return false;
  // An answer need not carry settings, as with one made by PageRange alone; the printer is then
  // left as it was.
  if (a.Printer) Printer()->SetSettings(*a.Printer);
  FPrintRange = a.PrintRange;
  // The numbers of an earlier page range survive when the user now prints all pages, so they can
  // be offered again.
  if (a.PrintRange == prPageNums) {
    FFromPage = a.FromPage;
    FToPage = a.ToPage;
  }
  return true;
}

// Changes nothing in the component itself: the accepted settings go to the shared printer and hold
// for later printing.
bool TPrinterSetupDialog::Execute() {
  TDialogRequest r;
  r.Kind = dkPrinterSetup;
  r.Caption = FTitle;
  r.Printer = Printer()->Settings();
  const TDialogAnswer a = Run(r);
  if (!a.Accepted()) return false;
  if (a.Printer) Printer()->SetSettings(*a.Printer);
  return true;
}

} // namespace Korvane

// ---------------------------------------------------------------------------
// The item dialogs

namespace Korvane {

KV_CLASS_IMPL(TFileTypeItem)
KV_PUBLISHED(TFileTypeItem) {
  Published.Unit("Vcl.Dialogs")
      .Property("DisplayName", &TFileTypeItem::DisplayName, &TFileTypeItem::SetDisplayName)
      .Property("FileMask", &TFileTypeItem::FileMask, &TFileTypeItem::SetFileMask);
}
KV_CLASS_IMPL(TFileTypeItems)
KV_CLASS_IMPL(TFavoriteLinkItem)
KV_PUBLISHED(TFavoriteLinkItem) {
  Published.Unit("Vcl.Dialogs").Property("Location", &TFavoriteLinkItem::Location, &TFavoriteLinkItem::SetLocation);
}
KV_CLASS_IMPL(TFavoriteLinkItems)
KV_CLASS_IMPL(TCustomFileDialog)
KV_CLASS_IMPL(TFileOpenDialog)
KV_CLASS_IMPL(TFileSaveDialog)

KV_PUBLISHED_TYPE(TFileDialogOption) {
  Published.Names({"fdoOverWritePrompt", "fdoStrictFileTypes", "fdoNoChangeDir", "fdoPickFolders",
                   "fdoForceFileSystem", "fdoAllNonStorageItems", "fdoNoValidate", "fdoAllowMultiSelect",
                   "fdoPathMustExist", "fdoFileMustExist", "fdoCreatePrompt", "fdoShareAware", "fdoNoReadOnlyReturn",
                   "fdoNoTestFileCreate", "fdoHideMRUPlaces", "fdoHidePinnedPlaces", "fdoNoDereferenceLinks",
                   "fdoDontAddToRecent", "fdoForceShowHidden", "fdoDefaultNoMiniMode", "fdoForcePreviewPaneOn"});
}

KV_PUBLISHED(TCustomFileDialog) {
  Published.Unit("Vcl.Dialogs")
      .Property("ClientGuid", &TCustomFileDialog::ClientGuid, &TCustomFileDialog::SetClientGuid).Default(String())
      .Property("DefaultExtension", &TCustomFileDialog::DefaultExtension, &TCustomFileDialog::SetDefaultExtension).Default(String())
      .Property("DefaultFolder", &TCustomFileDialog::DefaultFolder, &TCustomFileDialog::SetDefaultFolder).Default(String())
      .Property("FavoriteLinks", &TCustomFileDialog::FavoriteLinks, &TCustomFileDialog::SetFavoriteLinks)
      .Property("FileName", &TCustomFileDialog::FileName, &TCustomFileDialog::SetFileName).Default(String())
      .Property("FileNameLabel", &TCustomFileDialog::FileNameLabel, &TCustomFileDialog::SetFileNameLabel).Default(String())
      .Property("FileTypes", &TCustomFileDialog::FileTypes, &TCustomFileDialog::SetFileTypes)
      .Property("FileTypeIndex", &TCustomFileDialog::FileTypeIndex, &TCustomFileDialog::SetFileTypeIndex).Default(uint32_t(1))
      .Property("OkButtonLabel", &TCustomFileDialog::OkButtonLabel, &TCustomFileDialog::SetOkButtonLabel).Default(String())
      .Property("Options", &TCustomFileDialog::Options, &TCustomFileDialog::SetOptions).Default(TFileDialogOptions{})
      .Property("Title", &TCustomFileDialog::Title, &TCustomFileDialog::SetTitle).Default(String())
      .Property("OnExecute", &TCustomFileDialog::OnExecute)
      .Property("OnFileOkClick", &TCustomFileDialog::OnFileOkClick)
      .Property("OnFolderChange", &TCustomFileDialog::OnFolderChange)
      .Property("OnFolderChanging", &TCustomFileDialog::OnFolderChanging)
      .Property("OnOverwrite", &TCustomFileDialog::OnOverwrite)
      .Property("OnSelectionChange", &TCustomFileDialog::OnSelectionChange)
      .Property("OnShareViolation", &TCustomFileDialog::OnShareViolation)
      .Property("OnTypeChange", &TCustomFileDialog::OnTypeChange);
}

void TFileTypeItem::Assign(TPersistent* ASource) {
  // The cast fails for null and for other classes; both are left to the base class.
  if (auto* s = dynamic_cast<TFileTypeItem*>(ASource)) {
    FDisplayName = s->FDisplayName;
    FFileMask = s->FFileMask;
    return;
  }
  TCollectionItem::Assign(ASource);
}

void TFavoriteLinkItem::Assign(TPersistent* ASource) {
  if (auto* s = dynamic_cast<TFavoriteLinkItem*>(ASource)) {
    FLocation = s->FLocation;
    return;
  }
  TCollectionItem::Assign(ASource);
}

// The order of the items is kept, as FileTypeIndex counts them from 1.
std::vector<std::pair<String, String>> TFileTypeItems::Pairs() const {
  std::vector<std::pair<String, String>> r;
  for (int32_t i = 0; i < Count(); ++i) r.emplace_back(Items(i)->DisplayName(), Items(i)->FileMask());
  return r;
}

// The reverse of FilterPairs: ("Text", "*.txt") and ("All", "*.*") become "Text|*.txt|All|*.*".
// The bar is put before each pair but the first.
String TFileTypeItems::FilterString() const {
  String r;
  for (const auto& [name, mask] : Pairs()) {
    if (!r.empty()) r += "|";
    r += name + "|" + mask;
  }
  return r;
}

TCustomFileDialog::TCustomFileDialog(TComponent* AOwner)
    : TComponent(AOwner), FFavoriteLinks(TFavoriteLinkItems::Create()), FFileTypes(TFileTypeItems::Create()),
      FFiles(TStringList::Create()) {}

TCustomFileDialog::~TCustomFileDialog() {
  // The three lists were created by the constructor and belong to the dialog.
  FFavoriteLinks->Free();
  FFileTypes->Free();
  FFiles->Free();
}

bool TCustomFileDialog::Execute() {
  struct TMap {
    TFileDialogOption From;
    TOpenOption To;
  };
  // Translates these options into those of the older dialogs, so the back ends need to know only
  // one set. An option without a row does not reach the request.
  static constexpr TMap KOptions[] = {
      {fdoOverWritePrompt, ofOverwritePrompt}, {fdoNoChangeDir, ofNoChangeDir},       {fdoNoValidate, ofNoValidate},
      {fdoAllowMultiSelect, ofAllowMultiSelect}, {fdoPathMustExist, ofPathMustExist}, {fdoFileMustExist, ofFileMustExist},
      {fdoCreatePrompt, ofCreatePrompt},       {fdoShareAware, ofShareAware},         {fdoNoReadOnlyReturn, ofNoReadOnlyReturn},
      {fdoNoTestFileCreate, ofNoTestFileCreate}, {fdoNoDereferenceLinks, ofNoDereferenceLinks},
      {fdoDontAddToRecent, ofDontAddToRecent}, {fdoForceShowHidden, ofForceShowHidden},
  };
  // Comes before the request is filled, so a handler can still change the title, file types or
  // folder for this run.
  if (OnExecute) OnExecute(this);
  TDialogRequest r;
  r.Kind = Kind();
  r.Caption = FTitle;
  r.Filter = FFileTypes->FilterString();
  r.FileTypes = FFileTypes->Pairs();
  r.FilterIndex = int32_t(FFileTypeIndex);
  r.DefaultExt = FDefaultExtension;
  r.FileName = FFileName;
  r.InitialDir = FDefaultFolder;
  r.OkButtonLabel = FOkButtonLabel;
  r.FileNameLabel = FFileNameLabel;
  for (const TMap& m : KOptions)
    if (FOptions.Contains(m.From)) r.OpenOptions.Include(m.To);
  for (;;) {
    const TDialogAnswer a = RunDialog(r);
    if (!a.Accepted() || a.FileNames.empty()) return false;
    // Taken before the fields are overwritten, as the events below compare with it. The added
    // delimiter makes ExtractFileDir return the whole folder: "/data/docs/" gives "/data/docs",
    // while without it the result would be "/data".
    const String oldFolder = ExtractFileDir(FFileName.empty() ? IncludeTrailingPathDelimiter(FDefaultFolder) : FFileName);
    const uint32_t oldType = FFileTypeIndex;
    // The fields are set before OnFileOkClick, so that its handler can read the new choice from
    // the dialog.
    FFiles->Clear();
    for (const String& f : a.FileNames) FFiles->Add(f);
    FFileName = a.FileNames.front();
    if (a.FilterIndex > 0) FFileTypeIndex = uint32_t(a.FilterIndex);
    // Without a handler the choice stands.
    bool canClose = true;
    if (OnFileOkClick) OnFileOkClick(this, canClose);
    if (!canClose) {
      // The dialog stays open: the same request again, as the user left it.
      r.FileName = FFileName;
      r.FilterIndex = int32_t(FFileTypeIndex);
      continue;
    }
    // Reached only once the choice is final, so a refused one raises none of these events. They
    // come in a fixed order: type, folder, selection, the last one even if the same file was
    // chosen again.
    if (FFileTypeIndex != oldType && OnTypeChange) OnTypeChange(this);
    if (ExtractFileDir(FFileName) != oldFolder && OnFolderChange) OnFolderChange(this);
    if (OnSelectionChange) OnSelectionChange(this);
    return true;
  }
}

} // namespace Korvane
