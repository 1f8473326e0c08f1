/*
 * Puts a VCL file dialog behind pins in two layers. The base constructor obtains the dialog from a
 * factory and binds ExecutePin to a queued call of Execute; a confirmed run goes on to the virtual
 * ExecutionSucceeded. The single-file layer implements that by passing the dialog's name through
 * SetFileName and so out on FileNamePin. Both layers work on one dialog pointer and guard it with
 * the component's lock, which the pins are given as well.
 */
#include "JQBasicFileDialog.h"

#include "Korvane.Attributes.h"
#include "Korvane.Categories.FormixaBasic.h"
#include "Korvane.MainThread.h"
#include "RZTypes.h"

namespace Korvane {

KV_CLASS_IMPL(TJQBasicFileDialog)
KV_CLASS_IMPL(TJQBasicSingleFileDialog)

KV_PUBLISHED(TJQBasicFileDialog) {
  using C = TJQBasicFileDialog;
  Published.Unit("JQBasicFileDialog")
      .Attr<CategoryAttribute>(TFormixaDialogsToolbarCategory::ClassInfo())
      .Attr<ComponentEditorEntriesDesignAttribute>(true)
      .Property("ExecutePin", &C::ExecutePin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("ClientGuid", &C::ClientGuid, &C::SetClientGuid)
      .Default(String())
      .Property("DefaultExtension", &C::DefaultExtension, &C::SetDefaultExtension)
      .Default(String())
      .Property("DefaultFolder", &C::DefaultFolder, &C::SetDefaultFolder)
      .Default(String())
      .Property("FavoriteLinks", &C::FavoriteLinks, &C::SetFavoriteLinks)
      .Property("FileNameLabel", &C::FileNameLabel, &C::SetFileNameLabel)
      .Default(String())
      .Property("FileTypes", &C::FileTypes, &C::SetFileTypes)
      .Property("FileTypeIndex", &C::FileTypeIndex, &C::SetFileTypeIndex)
      .Default(uint32_t(1))
      .Property("OkButtonLabel", &C::OkButtonLabel, &C::SetOkButtonLabel)
      .Default(String())
      .Property("Options", &C::Options, &C::SetOptions)
      .Property("Title", &C::Title, &C::SetTitle)
      .Default(String())
      .Property("OnExecute", &C::OnExecute, &C::SetOnExecute)
      .Default(nullptr)
      .Property("OnFileOkClick", &C::OnFileOkClick, &C::SetOnFileOkClick)
      .Default(nullptr)
      .Property("OnFolderChange", &C::OnFolderChange, &C::SetOnFolderChange)
      .Default(nullptr)
      .Property("OnFolderChanging", &C::OnFolderChanging, &C::SetOnFolderChanging)
      .Default(nullptr)
      .Property("OnOverwrite", &C::OnOverwrite, &C::SetOnOverwrite)
      .Default(nullptr)
      .Property("OnSelectionChange", &C::OnSelectionChange, &C::SetOnSelectionChange)
      .Default(nullptr)
      .Property("OnShareViolation", &C::OnShareViolation, &C::SetOnShareViolation)
      .Default(nullptr)
      .Property("OnTypeChange", &C::OnTypeChange, &C::SetOnTypeChange)
      .Default(nullptr)
      .Method("Execute", &C::Execute)
      .Attr<ComponentEditorEntryDesignAttribute>("Preview ...", false);
}
KV_PUBLISHED(TJQBasicSingleFileDialog) {
  Published.Unit("JQBasicFileDialog")
      .Property("FileNamePin", &TJQBasicSingleFileDialog::FileNamePin)
      .Property("FileName", &TJQBasicSingleFileDialog::FileName, &TJQBasicSingleFileDialog::SetFileName)
      .Default(String());
}

// The factory runs in the initializer list, when only the TLockComponent base is built: it can
// take the component as an owner, but must not call into the dialog component itself.
TJQBasicFileDialog::TJQBasicFileDialog(TComponent* AOwner, const TDialogFactory& ADialog)
    : TLockComponent(AOwner), FDialog(ADialog(this)) {
  Ref<ILockSection> hold = FLock->WriteLock();
  FExecutePin = TRZClockMultiSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()), [this](TRZBasicPin*) {
    MainThreadExecute(this, true, [this] { Execute(); });
  });
  FExecutePin->SetName("ExecutePin");
}

void TJQBasicFileDialog::SetFavoriteLinks(TFavoriteLinkItems* AValue) {
  Ref<ILockSection> hold = FLock->WriteLock();
  // Compares pointers, not contents: handing the dialog its own list back does nothing, while
  // another list with equal entries is still passed on. Without the write lock the assignment is
  // dropped.
  if (hold && AValue != FDialog->FavoriteLinks()) FDialog->SetFavoriteLinks(AValue);
}

void TJQBasicFileDialog::SetFileTypes(TFileTypeItems* AValue) {
  Ref<ILockSection> hold = FLock->WriteLock();
  if (hold && AValue != FDialog->FileTypes()) FDialog->SetFileTypes(AValue);
}

// The dialog runs without the lock held: its events and the user may take a
// while. A name from the pin meanwhile waits for the main thread's next turn.
bool TJQBasicFileDialog::Execute() {
  // A cancelled dialog ends here, so ExecutionSucceeded is not called and no name is sent.
  if (!FDialog->Execute()) return false;
  ExecutionSucceeded();
  return true;
}

TJQBasicSingleFileDialog::TJQBasicSingleFileDialog(TComponent* AOwner, const TDialogFactory& ADialog)
    : TJQBasicFileDialog(AOwner, ADialog) {
  // The base constructor's hold ended with its body, so the lock is taken again for the second
  // pin.
  Ref<ILockSection> hold = FLock->WriteLock();
  FFileNamePin = TRZStringStatePin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                           [this](TRZBasicPin*, const String& AValue, bool) {
                                             // The dialog is the main thread's: it may be showing now.
                                             MainThreadExecute(this, true, [this, AValue] {
                                               // Locked when the queued step runs, not when the
                                               // name arrives; the name is captured by value
                                               // because the handler's reference may be gone by
                                               // then. The dialog is set directly, since the
                                               // component's SetFileName would also send.
                                               if (Ref<ILockSection> section = FLock->WriteLock())
                                                 Dialog()->SetFileName(AValue);
                                             });
                                           });
  FFileNamePin->SetName("FileNamePin");
}

String TJQBasicSingleFileDialog::FileName() const {
  Ref<ILockSection> hold = FLock->ReadLock();
  return Dialog()->FileName();
}

void TJQBasicSingleFileDialog::SetFileName(const String& AValue) {
  {
    Ref<ILockSection> hold = FLock->WriteLock();
    // A refused lock means neither the dialog nor the pin gets the name.
    if (!hold) return;
    Dialog()->SetFileName(AValue);
  }
  // Sent after the block above has released its hold, so a receiver that answers from another
  // thread is not kept waiting on it.
  FFileNamePin->Send(AValue);
}

// Setting the dialog to its own name changes nothing there; the point is the send. Confirming the
// same file twice therefore sends its name twice.
void TJQBasicSingleFileDialog::ExecutionSucceeded() { SetFileName(Dialog()->FileName()); }

} // namespace Korvane
