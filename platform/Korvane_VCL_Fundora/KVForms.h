// Forms and bitmaps of the visual runtime: the managed form (base of every
// preview and debug form), the hidden message form, the application-handle
// scope, the topmost-window look-up, and the bitmap the video packages
// exchange frames with.
//
// TManagedForm: a borderless form made without owner; whoever made it frees
// it (a parent that goes first leaves it unparented, never freed twice).
// ManagedFormResize runs after each change of its size.
//
// TWYHiddenForm: never shown; every message it receives goes first to its
// OnMessage callback (a component's window procedure), which answers whether
// it handled it; an unhandled one goes on to the form.
//
// TKVSetApplicationHandle: while it exists, KVApplicationHandle() answers the
// window handle it was given (dialogs shown meanwhile take that window as
// their owner); scopes nest and give the previous handle back when they go.
// GKVFindTopmost(handle): the handle of the top-level window the handle's
// control is on (0 for a handle that names no control); replaceable.
//
// TKVDelayCreateNotify(window, proc): calls proc once, on the GUI thread,
// as soon as the window's handle exists and the window shows (watched
// through its window procedure; a window showing already is told after the
// message it is posted). It is counted: held through IKVDelayCreateNotify,
// dropping the last reference frees it; held as an object, Free does. It may
// be freed inside proc; freeing it earlier cancels the call; a window that goes first cancels it too. Any
// number of notifies may wait on one window and go in any order: they share
// one hook of the window's procedure, which leaves the chain when the last
// goes (unless a later hook was put over it; then it only passes messages on).
//
// TKVDeviceListForm: the device (and filter, format) selection dialog, run
// through the dialog service (Vcl.Dialogs.h) as a list choice. Its owner
// frees it as any component. Fill List, then Execute: the caption (default
// "Select Device"), the list, and the entry equal to ACurrent preselected
// (the first such, compared exactly, else ignoring case; none when no entry
// matches). True when the user chose an entry: GetSelection and
// GetSelectionIndex give it; otherwise false, and the selection stays as it
// was. An empty list still asks (the user can only cancel).
//
// KVBrowseForFolder(caption, folder): the folder picker of the dialog
// service, starting at AFolder; true with AFolder set to the chosen folder
// when the user confirms, else false with AFolder unchanged.
//
// TGZBasicBitmap: a bitmap that reads and writes its pixels as rows of a
// buffer with a given row step (pf24bit: B, G, R; pf32bit: B, G, R, A), rows
// top-down from AData; a negative step puts each row that far before the one
// above it (a bottom-up buffer, AData its top row). The bitmap's size and
// pixel format decide how much is read, at most the step's size per row.
#pragma once

#include "Vcl.Forms.h"

namespace Korvane {

class TManagedForm : public TForm {
  KV_CLASS(TManagedForm, TForm)
public:
  explicit TManagedForm(TComponent* AOwner = nullptr);

protected:
  virtual void ManagedFormResize() {}
  void Resize() override;
};

using TWYHiddenFormMessage = TProc<TMessage&, bool&>;

class TWYHiddenForm : public TForm {
  KV_CLASS(TWYHiddenForm, TForm)
public:
  explicit TWYHiddenForm(TComponent* AOwner = nullptr, const TWYHiddenFormMessage& AOnMessage = nullptr);
  TWYHiddenFormMessage OnMessage;

protected:
  void WndProc(TMessage& AMessage) override;
};

class TKVSetApplicationHandle {
public:
  explicit TKVSetApplicationHandle(HWND AHandle);
  ~TKVSetApplicationHandle();
  TKVSetApplicationHandle(const TKVSetApplicationHandle&) = delete;
  TKVSetApplicationHandle& operator=(const TKVSetApplicationHandle&) = delete;

private:
  HWND FPrevious;
};
// The handle the innermost live scope set (0: none).
HWND KVApplicationHandle();

extern TFunc<HWND, HWND> GKVFindTopmost;

struct IKVDelayCreateNotify : IInterface {
  KV_GUID(IKVDelayCreateNotify, "{8D2F6A13-4C7B-49E5-A0D8-5B1E3C9F7A24}")
  virtual bool GetFired() = 0;
};

class TKVDelayCreateNotify : public TInterfacedObject, public IKVDelayCreateNotify {
  KV_CLASS(TKVDelayCreateNotify, TInterfacedObject, IKVDelayCreateNotify)
public:
  TKVDelayCreateNotify(TWinControl* AWindow, const TProc<>& AProc);
  TKVDelayCreateNotify(HWND AWindow, const TProc<>& AProc) : TKVDelayCreateNotify(FindControl(AWindow), AProc) {}
  void BeforeDestruction() override;
  bool Fired() const { return FFired; }
  bool GetFired() override { return FFired; }

  // Layer use (the window's hook): the window exists and shows; the window goes.
  void WindowShows();
  void WindowGone() { FHook = nullptr; }

private:
  class TDelayCreateHook* FHook = nullptr;
  TProc<> FProc;
  bool FFired = false;
};

class TKVDeviceListForm : public TForm {
  KV_CLASS(TKVDeviceListForm, TForm)
public:
  explicit TKVDeviceListForm(TComponent* AOwner = nullptr);
  ~TKVDeviceListForm() override;
  TStringList* List() const { return FList; }
  bool Execute(const String& ACaption, const String& ACurrent);
  bool Execute(const String& ACurrent) { return Execute("Select Device", ACurrent); }
  bool Execute() { return Execute(String()); }
  String GetSelection() const { return FSelection; }
  int32_t GetSelectionIndex() const { return FSelectionIndex; }

private:
  TStringList* FList;
  String FSelection;
  int32_t FSelectionIndex = -1;
};

bool KVBrowseForFolder(const String& ACaption, String& AFolder);

class TGZBasicBitmap : public TBitmap {
  KV_CLASS(TGZBasicBitmap, TBitmap)
public:
  TGZBasicBitmap() = default;
  TGZBasicBitmap(int32_t AWidth, int32_t AHeight);
  // pf32bit, every pixel AColor with alpha AAlpha.
  TGZBasicBitmap(int32_t AWidth, int32_t AHeight, TColor AColor, uint8_t AAlpha);
  // A copy of a bitmap (a TGZBasicBitmap or the VCL's).
  explicit TGZBasicBitmap(TBitmap* ASource);

  void FromBuffer(const void* AData, int32_t ARowBytes);
  void ToBuffer(void* AData, int32_t ARowBytes);
};

} // namespace Korvane
