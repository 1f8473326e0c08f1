#include "KVForms.h"

#include <atomic>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "Korvane.MainThread.h"

#include "System.SysUtils.h"
#include "Vcl.Dialogs.h"

namespace Korvane {

KV_CLASS_IMPL(TManagedForm)
TManagedForm::TManagedForm(TComponent* AOwner) : TForm(AOwner) { SetBorderStyle(bsNone); }

void TManagedForm::Resize() {
  inherited::Resize();
  ManagedFormResize();
}

KV_CLASS_IMPL(TWYHiddenForm)
TWYHiddenForm::TWYHiddenForm(TComponent* AOwner, const TWYHiddenFormMessage& AOnMessage)
    : TForm(AOwner), OnMessage(AOnMessage) {
  SetBorderStyle(bsNone);
}

void TWYHiddenForm::WndProc(TMessage& AMessage) {
  bool handled = false;
  if (OnMessage) OnMessage(AMessage, handled);
  if (!handled) inherited::WndProc(AMessage);
}

namespace {
std::atomic<HWND> GApplicationHandle{0};
} // namespace

TKVSetApplicationHandle::TKVSetApplicationHandle(HWND AHandle) : FPrevious(GApplicationHandle.exchange(AHandle)) {}
TKVSetApplicationHandle::~TKVSetApplicationHandle() { GApplicationHandle = FPrevious; }
HWND KVApplicationHandle() { return GApplicationHandle; }

TFunc<HWND, HWND> GKVFindTopmost = [](HWND AHandle) -> HWND {
  TWinControl* control = FindControl(AHandle);
  if (!control) return 0;
  while (control->Parent()) control = control->Parent();
  return control->Handle();
};

// One hook of a window's procedure, shared by every notify waiting on the
// window. GUI thread only.
class TDelayCreateHook : public TComponent {
  KV_CLASS_INLINE(TDelayCreateHook, TComponent)
public:
  explicit TDelayCreateHook(TWinControl* AWindow);
  static TDelayCreateHook* For(TWinControl* AWindow);
  void Add(TKVDelayCreateNotify* ANotify) { FNotifies.push_back(ANotify); }
  void Remove(TKVDelayCreateNotify* ANotify);
  ~TDelayCreateHook() override { RemoveMainThreadExecute(this); }

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  void Message(TMessage& AMessage);
  // Leaves the window's chain and goes when nobody waits; outside a message
  // of the window at once, else from the main-thread queue.
  void Tidy();
  void Leave();
  static std::map<TWinControl*, TDelayCreateHook*>& Hooks();

  TWinControl* FWindow;
  TWndMethod FPrevious;
  std::vector<TKVDelayCreateNotify*> FNotifies;
  int32_t FDepth = 0;
};

std::map<TWinControl*, TDelayCreateHook*>& TDelayCreateHook::Hooks() {
  static std::map<TWinControl*, TDelayCreateHook*> hooks;
  return hooks;
}

TDelayCreateHook* TDelayCreateHook::For(TWinControl* AWindow) {
  auto& hooks = Hooks();
  if (auto it = hooks.find(AWindow); it != hooks.end()) return it->second;
  auto* hook = TDelayCreateHook::Create(AWindow);
  hooks[AWindow] = hook;
  return hook;
}

TDelayCreateHook::TDelayCreateHook(TWinControl* AWindow) : TComponent(nullptr), FWindow(AWindow) {
  FWindow->FreeNotification(this);
  FPrevious = FWindow->WindowProc();
  FWindow->SetWindowProc(TWndMethod(this, &TDelayCreateHook::Message));
}

void TDelayCreateHook::Message(TMessage& AMessage) {
  ++FDepth;
  try {
    FPrevious(AMessage);
    // Each waiting notify once, while it still waits and the window stays.
    const std::vector<TKVDelayCreateNotify*> waiting = FNotifies;
    for (TKVDelayCreateNotify* n : waiting) {
      if (!FWindow || !FWindow->HandleAllocated() || !FWindow->Showing()) break;
      if (std::find(FNotifies.begin(), FNotifies.end(), n) != FNotifies.end()) n->WindowShows();
    }
  } catch (...) {
    --FDepth;
    Tidy();
    throw;
  }
  --FDepth;
  Tidy();
}

void TDelayCreateHook::Remove(TKVDelayCreateNotify* ANotify) {
  std::erase(FNotifies, ANotify);
  Tidy();
}

void TDelayCreateHook::Tidy() {
  if (!FNotifies.empty()) return;
  if (FDepth > 0) {
    MainThreadExecute(this, true, [this] { Tidy(); }, true);
    return;
  }
  Leave();
}

void TDelayCreateHook::Leave() {
  if (FWindow) {
    // Only the top of the chain can leave it; under a later hook it stays, passing messages on.
    if (!(FWindow->WindowProc() == TWndMethod(this, &TDelayCreateHook::Message))) return;
    FWindow->SetWindowProc(FPrevious);
    FWindow->RemoveFreeNotification(this);
    Hooks().erase(FWindow);
    FWindow = nullptr;
  }
  // Not inside the window's going (its notification list) nor a message: from the queue.
  MainThreadExecute(this, true, [this] { Free(); }, true);
}

void TDelayCreateHook::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  if (AOperation != opRemove || AComponent != FWindow) return;
  // The window and its procedure go: every notify is cancelled.
  Hooks().erase(FWindow);
  FWindow = nullptr;
  for (TKVDelayCreateNotify* n : FNotifies) n->WindowGone();
  FNotifies.clear();
  MainThreadExecute(this, true, [this] { Free(); }, true);
}

KV_CLASS_IMPL(TKVDelayCreateNotify)

TKVDelayCreateNotify::TKVDelayCreateNotify(TWinControl* AWindow, const TProc<>& AProc) : FProc(AProc) {
  if (!AWindow) return;
  FHook = TDelayCreateHook::For(AWindow);
  FHook->Add(this);
  // A window showing already hears a message of its own soon.
  if (AWindow->HandleAllocated() && AWindow->Showing()) PostMessage(AWindow->Handle(), WM_NULL, 0, 0);
}

void TKVDelayCreateNotify::BeforeDestruction() {
  if (TDelayCreateHook* hook = FHook) {
    FHook = nullptr;
    hook->Remove(this);
  }
  inherited::BeforeDestruction();
}

void TKVDelayCreateNotify::WindowShows() {
  if (FFired) return;
  FFired = true;
  if (TDelayCreateHook* hook = FHook) {
    FHook = nullptr;
    hook->Remove(this);
  }
  const TProc<> proc = FProc; // the notify may be freed inside
  if (proc) proc();
}

KV_CLASS_IMPL(TGZBasicBitmap)

TGZBasicBitmap::TGZBasicBitmap(int32_t AWidth, int32_t AHeight) : TBitmap(AWidth, AHeight) {}

TGZBasicBitmap::TGZBasicBitmap(int32_t AWidth, int32_t AHeight, TColor AColor, uint8_t AAlpha)
    : TBitmap(AWidth, AHeight) {
  SetPixelFormat(pf32bit);
  const TColor rgb = ColorToRGB(AColor);
  for (int32_t y = 0; y < AHeight; ++y) {
    uint8_t* row = ScanLine(y);
    for (int32_t x = 0; x < AWidth; ++x) {
      row[x * 4] = GetBValue(rgb);
      row[x * 4 + 1] = GetGValue(rgb);
      row[x * 4 + 2] = GetRValue(rgb);
      row[x * 4 + 3] = AAlpha;
    }
  }
}

TGZBasicBitmap::TGZBasicBitmap(TBitmap* ASource) { Assign(ASource); }

namespace {
// Bytes of a row a buffer's row step leaves room for (a negative step: its size).
size_t RowCopy(int32_t ARowBytes, int32_t ABitmapRowBytes) {
  return size_t(std::min<int64_t>(std::abs(int64_t(ARowBytes)), ABitmapRowBytes));
}
} // namespace

void TGZBasicBitmap::FromBuffer(const void* AData, int32_t ARowBytes) {
  const auto* src = static_cast<const uint8_t*>(AData);
  const size_t bytes = RowCopy(ARowBytes, RowBytes());
  for (int32_t y = 0; y < Height(); ++y) std::memcpy(ScanLine(y), src + ptrdiff_t(y) * ARowBytes, bytes);
}

void TGZBasicBitmap::ToBuffer(void* AData, int32_t ARowBytes) {
  auto* dst = static_cast<uint8_t*>(AData);
  const size_t bytes = RowCopy(ARowBytes, RowBytes());
  for (int32_t y = 0; y < Height(); ++y) std::memcpy(dst + ptrdiff_t(y) * ARowBytes, ScanLine(y), bytes);
}

// ---------------------------------------------------------------------------
// Device list and folder picker

KV_CLASS_IMPL(TKVDeviceListForm)
TKVDeviceListForm::TKVDeviceListForm(TComponent* AOwner) : TForm(AOwner), FList(TStringList::Create()) {
  SetCaption("Select Device");
}

TKVDeviceListForm::~TKVDeviceListForm() { FreeObject(FList); }

bool TKVDeviceListForm::Execute(const String& ACaption, const String& ACurrent) {
  std::vector<String> items;
  for (int32_t i = 0; i < FList->Count(); ++i) items.push_back(FList->Strings(i));
  int32_t index = -1;
  for (int32_t i = 0; i < int32_t(items.size()) && index < 0; ++i)
    if (items[i] == ACurrent) index = i;
  for (int32_t i = 0; i < int32_t(items.size()) && index < 0; ++i)
    if (SameText(items[i], ACurrent)) index = i;
  SetCaption(ACaption);
  if (!ChooseFromList(ACaption, String(), items, index)) return false;
  FSelectionIndex = index;
  FSelection = items[size_t(index)];
  return true;
}

bool KVBrowseForFolder(const String& ACaption, String& AFolder) { return SelectFolder(ACaption, AFolder); }

} // namespace Korvane
