// The file dialog components: a clock on ExecutePin shows the wrapped VCL
// item dialog and, when the user confirms, the chosen name goes out on
// FileNamePin.
//
// A clock, from whatever thread drives the wire, only queues the dialog on
// the main thread and returns at once: no pin thread waits on a modal
// dialog, and the name is sent from the main thread. The queued step goes
// with the component.
//
// Every setting is the wrapped dialog's property, forwarded one to one: the
// strings, FileTypeIndex and Options are set when different, then the
// component's lock reports the change; FavoriteLinks and FileTypes are
// assigned without a report. ClientGuid, OnShareViolation and the options
// without meaning here are kept and stored.
//
// FileName reads the dialog's name; SetFileName presets the dialog and sends
// the name (no comparison). A name that arrives on the pin presets the
// dialog for the next execution, in a main-thread step, and is not sent back.
#pragma once

#include <functional>

#include "Korvane.Types.h"
#include "RZValuePins.h"
#include "Vcl.Dialogs.h"

namespace Korvane {

class TJQBasicFileDialog : public TLockComponent {
  KV_CLASS(TJQBasicFileDialog, TLockComponent)
public:
  using TDialogFactory = std::function<TCustomFileDialog*(TComponent*)>;
  TJQBasicFileDialog(TComponent* AOwner, const TDialogFactory& ADialog);
  TRZClockMultiSinkPin* ExecutePin() const { return FExecutePin.Get(); }
  TCustomFileDialog* Dialog() const { return FDialog; }

  String ClientGuid() const { return Read(&TCustomFileDialog::ClientGuid); }
  void SetClientGuid(const String& AValue) { Write(&TCustomFileDialog::ClientGuid, &TCustomFileDialog::SetClientGuid, AValue); }
  String DefaultExtension() const { return Read(&TCustomFileDialog::DefaultExtension); }
  void SetDefaultExtension(const String& AValue) {
    Write(&TCustomFileDialog::DefaultExtension, &TCustomFileDialog::SetDefaultExtension, AValue);
  }
  String DefaultFolder() const { return Read(&TCustomFileDialog::DefaultFolder); }
  void SetDefaultFolder(const String& AValue) {
    Write(&TCustomFileDialog::DefaultFolder, &TCustomFileDialog::SetDefaultFolder, AValue);
  }
  TFavoriteLinkItems* FavoriteLinks() const { return FDialog->FavoriteLinks(); }
  void SetFavoriteLinks(TFavoriteLinkItems* AValue);
  String FileNameLabel() const { return Read(&TCustomFileDialog::FileNameLabel); }
  void SetFileNameLabel(const String& AValue) {
    Write(&TCustomFileDialog::FileNameLabel, &TCustomFileDialog::SetFileNameLabel, AValue);
  }
  TFileTypeItems* FileTypes() const { return FDialog->FileTypes(); }
  void SetFileTypes(TFileTypeItems* AValue);
  uint32_t FileTypeIndex() const { return Read(&TCustomFileDialog::FileTypeIndex); }
  void SetFileTypeIndex(uint32_t AValue) {
    Write(&TCustomFileDialog::FileTypeIndex, &TCustomFileDialog::SetFileTypeIndex, AValue);
  }
  String OkButtonLabel() const { return Read(&TCustomFileDialog::OkButtonLabel); }
  void SetOkButtonLabel(const String& AValue) {
    Write(&TCustomFileDialog::OkButtonLabel, &TCustomFileDialog::SetOkButtonLabel, AValue);
  }
  TFileDialogOptions Options() const { return Read(&TCustomFileDialog::Options); }
  void SetOptions(TFileDialogOptions AValue) { Write(&TCustomFileDialog::Options, &TCustomFileDialog::SetOptions, AValue); }
  String Title() const { return Read(&TCustomFileDialog::Title); }
  void SetTitle(const String& AValue) { Write(&TCustomFileDialog::Title, &TCustomFileDialog::SetTitle, AValue); }

  TNotifyEvent OnExecute() const { return Event(&TCustomFileDialog::OnExecute); }
  void SetOnExecute(const TNotifyEvent& AValue) { SetEvent(&TCustomFileDialog::OnExecute, AValue); }
  TFileDialogCloseEvent OnFileOkClick() const { return Event(&TCustomFileDialog::OnFileOkClick); }
  void SetOnFileOkClick(const TFileDialogCloseEvent& AValue) { SetEvent(&TCustomFileDialog::OnFileOkClick, AValue); }
  TNotifyEvent OnFolderChange() const { return Event(&TCustomFileDialog::OnFolderChange); }
  void SetOnFolderChange(const TNotifyEvent& AValue) { SetEvent(&TCustomFileDialog::OnFolderChange, AValue); }
  TFileDialogFolderChangingEvent OnFolderChanging() const { return Event(&TCustomFileDialog::OnFolderChanging); }
  void SetOnFolderChanging(const TFileDialogFolderChangingEvent& AValue) {
    SetEvent(&TCustomFileDialog::OnFolderChanging, AValue);
  }
  TFileDialogOverwriteEvent OnOverwrite() const { return Event(&TCustomFileDialog::OnOverwrite); }
  void SetOnOverwrite(const TFileDialogOverwriteEvent& AValue) { SetEvent(&TCustomFileDialog::OnOverwrite, AValue); }
  TNotifyEvent OnSelectionChange() const { return Event(&TCustomFileDialog::OnSelectionChange); }
  void SetOnSelectionChange(const TNotifyEvent& AValue) { SetEvent(&TCustomFileDialog::OnSelectionChange, AValue); }
  TFileDialogShareViolationEvent OnShareViolation() const { return Event(&TCustomFileDialog::OnShareViolation); }
  void SetOnShareViolation(const TFileDialogShareViolationEvent& AValue) {
    SetEvent(&TCustomFileDialog::OnShareViolation, AValue);
  }
  TNotifyEvent OnTypeChange() const { return Event(&TCustomFileDialog::OnTypeChange); }
  void SetOnTypeChange(const TNotifyEvent& AValue) { SetEvent(&TCustomFileDialog::OnTypeChange, AValue); }

  // Main thread: shows the dialog; true when the user confirmed it.
  bool Execute();

protected:
  // After a confirmed dialog, on the main thread.
  virtual void ExecutionSucceeded() = 0;

private:
  template <class T> T Read(T (TCustomFileDialog::*AGet)() const) const {
    Ref<ILockSection> hold = FLock->ReadLock();
    return (FDialog->*AGet)();
  }
  template <class T>
  void Write(T (TCustomFileDialog::*AGet)() const, void (TCustomFileDialog::*ASet)(T), const T& AValue) {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold) return;
    T current = (FDialog->*AGet)();
    FLock->GetAccess()->Setter(current, AValue, [Dialog = FDialog, ASet, AValue] { (Dialog->*ASet)(AValue); });
  }
  template <class T>
  void Write(T (TCustomFileDialog::*AGet)() const, void (TCustomFileDialog::*ASet)(const T&), const T& AValue) {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (!hold) return;
    T current = (FDialog->*AGet)();
    FLock->GetAccess()->Setter(current, AValue, [Dialog = FDialog, ASet, AValue] { (Dialog->*ASet)(AValue); });
  }
  template <class T> T Event(T TCustomFileDialog::*AField) const {
    Ref<ILockSection> hold = FLock->ReadLock();
    return FDialog->*AField;
  }
  template <class T> void SetEvent(T TCustomFileDialog::*AField, const T& AValue) {
    Ref<ILockSection> hold = FLock->WriteLock();
    if (hold) FDialog->*AField = AValue;
  }

  TCustomFileDialog* FDialog;
  Ref<TRZClockMultiSinkPin> FExecutePin;
};

class TJQBasicSingleFileDialog : public TJQBasicFileDialog {
  KV_CLASS(TJQBasicSingleFileDialog, TJQBasicFileDialog)
public:
  TJQBasicSingleFileDialog(TComponent* AOwner, const TDialogFactory& ADialog);
  TRZStringStatePin* FileNamePin() const { return FFileNamePin.Get(); }
  String FileName() const;
  void SetFileName(const String& AValue);

protected:
  void ExecutionSucceeded() override;

private:
  Ref<TRZStringStatePin> FFileNamePin;
};

} // namespace Korvane
