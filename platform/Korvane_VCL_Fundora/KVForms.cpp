#include "KVForms.h"

#include <atomic>
#include <cstring>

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

KV_CLASS_IMPL(TKVDelayCreateNotify)

TKVDelayCreateNotify::TKVDelayCreateNotify(TWinControl* AWindow, const TProc<>& AProc)
    : TComponent(nullptr), FWindow(AWindow), FProc(AProc) {
  if (!FWindow) return;
  FWindow->FreeNotification(this);
  FPrevious = FWindow->WindowProc();
  FWindow->SetWindowProc(TWndMethod(this, &TKVDelayCreateNotify::WatchMessage));
  // A window showing already hears a message of its own soon.
  if (FWindow->HandleAllocated() && FWindow->Showing()) PostMessage(FWindow->Handle(), WM_NULL, 0, 0);
}

void TKVDelayCreateNotify::BeforeDestruction() {
  Unhook();
  inherited::BeforeDestruction();
}

void TKVDelayCreateNotify::Unhook() {
  if (!FWindow) return;
  TWinControl* window = FWindow;
  FWindow = nullptr;
  window->SetWindowProc(FPrevious);
  window->RemoveFreeNotification(this);
}

void TKVDelayCreateNotify::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == FWindow) FWindow = nullptr; // its window procedure goes with it
}

void TKVDelayCreateNotify::WatchMessage(TMessage& AMessage) {
  TWinControl* window = FWindow;
  const TWndMethod previous = FPrevious;
  previous(AMessage);
  if (FFired || !FWindow || FWindow != window || !window->HandleAllocated() || !window->Showing()) return;
  FFired = true;
  Unhook();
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

void TGZBasicBitmap::FromBuffer(const void* AData, int32_t ARowBytes) {
  const auto* src = static_cast<const uint8_t*>(AData);
  const size_t bytes = size_t(std::min(ARowBytes, RowBytes()));
  for (int32_t y = 0; y < Height(); ++y) std::memcpy(ScanLine(y), src + size_t(y) * size_t(ARowBytes), bytes);
}

void TGZBasicBitmap::ToBuffer(void* AData, int32_t ARowBytes) {
  auto* dst = static_cast<uint8_t*>(AData);
  const size_t bytes = size_t(std::min(ARowBytes, RowBytes()));
  for (int32_t y = 0; y < Height(); ++y) std::memcpy(dst + size_t(y) * size_t(ARowBytes), ScanLine(y), bytes);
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
