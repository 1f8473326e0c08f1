#include "KVGlowWindow.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <vector>

namespace Korvane {

KV_CLASS_IMPL(TKVGlowWindow)

// Watches the parent's widget, its ancestors and its top-level window. The
// owner's callback runs queued, after the event that caused it, once for a
// burst of events; a detached watcher (its glow gone) does nothing more and
// is deleted by the event loop.
class TKVGlowWatcher : public QObject {
public:
  explicit TKVGlowWatcher(TKVGlowWindow* AOwner) : FOwner(AOwner) {}

  void Watch(QWidget* AWidget) {
    Unwatch();
    FWidget = AWidget;
    for (QWidget* w = AWidget; w; w = w->parentWidget()) {
      w->installEventFilter(this);
      FChain.emplace_back(w);
      if (w->isWindow()) break;
    }
    if (AWidget) connect(AWidget, &QObject::destroyed, this, [this] { Gone(); });
  }

  void Detach() {
    Unwatch();
    FOwner = nullptr;
  }
  TKVGlowWindow* Owner() const { return FOwner; }

protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    if (!FOwner || FChain.empty()) return false;
    switch (AEvent->type()) {
    case QEvent::Move:
    case QEvent::Resize: Changed(false); break;
    case QEvent::Show:
    case QEvent::Hide:
      // The form, or the parent or an ancestor inside it (a page left for
      // another), showed or hid.
      Changed(AEvent->type() == QEvent::Show);
      break;
    case QEvent::WindowStateChange:
      // Minimized and restored: the form leaves the screen and comes back
      // while it stays visible to the toolkit.
      if (AObject == FChain.back()) Changed(!FChain.back()->isMinimized());
      break;
    case QEvent::ParentChange:
      // The chain of ancestors changed: watch the new one.
      QTimer::singleShot(0, this, [this] {
        if (FOwner && FWidget) {
          Watch(FWidget);
          Changed(false);
        }
      });
      break;
    default: break;
    }
    return false;
  }

private:
  void Unwatch() {
    for (QPointer<QWidget>& w : FChain)
      if (w) w->removeEventFilter(this);
    FChain.clear();
    if (FWidget) disconnect(FWidget, &QObject::destroyed, this, nullptr);
  }

  void Changed(bool AFormShown) {
    if (!FOwner) return;
    FOwner->ParentChanged(AFormShown);
  }

  void Gone() {
    Unwatch();
    if (FOwner) FOwner->ParentGone();
  }

  TKVGlowWindow* FOwner;
  QPointer<QWidget> FWidget;
  std::vector<QPointer<QWidget>> FChain;
};

namespace {
// The parent window shows: it, its ancestors and its form are visible, the
// form not minimized (the glow is a window of its own, which the window
// system leaves on the screen).
bool FormShown(HWND AParent) {
  TWinControl* parent = FindControl(AParent);
  if (!parent || !parent->Widget()) return false;
  return parent->Widget()->isVisible() && !parent->Widget()->window()->isMinimized();
}
} // namespace

TKVGlowWindow::TKVGlowWindow(HWND AParent, TPoint APosition, TSize ASize, const TKVGlowWindowChange& AOnChange)
    : FParent(AParent), FPosition(APosition), FSize{std::max(ASize.cx, 0), std::max(ASize.cy, 0)},
      FOnChange(AOnChange), FLayer(TLayeredWindow::Create()), FWatcher(new TKVGlowWatcher(this)),
      FPicture(TBitmap::Create(std::max(FSize.cx, 1), std::max(FSize.cy, 1))) {
  FPicture->SetPixelFormat(pf32bit);
  std::memset(FPicture->ScanLine(0), 0, size_t(FPicture->Height()) * size_t(FPicture->Width()) * 4);
  TWinControl* parent = FindControl(AParent);
  if (parent && parent->HandleAllocated() && parent->Widget()) FWatcher->Watch(parent->Widget());
  else FGone = true;
  Apply();
}

TKVGlowWindow::~TKVGlowWindow() {
  FWatcher->Detach();
  FWatcher->deleteLater();
  FreeObject(FLayer);
  FreeObject(FPicture);
}

TRect TKVGlowWindow::ScreenRect() const {
  const TPoint p = FLayer->Position();
  return {p.X, p.Y, p.X + FSize.cx, p.Y + FSize.cy};
}

void TKVGlowWindow::Place() {
  TWinControl* parent = FindControl(FParent);
  if (!parent) return;
  FLayer->SetPosition(parent->ClientToScreen(FPosition));
}

void TKVGlowWindow::Apply() {
  Place();
  FLayer->SetBitmap(FPicture, FLayer->Position());
  if (FWanted && !FGone && FormShown(FParent) && FSize.cx > 0 && FSize.cy > 0) FLayer->Show();
  else FLayer->Hide();
}

void TKVGlowWindow::SetBounds(int32_t X, int32_t Y, int32_t AWidth, int32_t AHeight) {
  FPosition = {X, Y};
  const TSize size{std::max(AWidth, 0), std::max(AHeight, 0)};
  if (size.cx != FSize.cx || size.cy != FSize.cy) {
    // A new size: the picture is cut or padded to it.
    FSize = size;
    TBitmap* picture = TBitmap::Create(std::max(FSize.cx, 1), std::max(FSize.cy, 1));
    picture->SetPixelFormat(pf32bit);
    for (int32_t y = 0; y < picture->Height(); ++y) {
      uint8_t* row = picture->ScanLine(y);
      std::memset(row, 0, size_t(picture->Width()) * 4);
      if (y < FPicture->Height())
        std::memcpy(row, FPicture->ScanLine(y), size_t(std::min(picture->Width(), FPicture->Width())) * 4);
    }
    FreeObject(FPicture);
    FPicture = picture;
  }
  Apply();
}

void TKVGlowWindow::SetBitmap(TBitmap* ABitmap, TPoint APosition, TSize ASize) {
  FPosition = APosition;
  FSize = {std::max(ASize.cx, 0), std::max(ASize.cy, 0)};
  TBitmap* picture = TBitmap::Create(std::max(FSize.cx, 1), std::max(FSize.cy, 1));
  picture->SetPixelFormat(pf32bit);
  const bool straight = ABitmap && ABitmap->PixelFormat() != pf24bit;
  const int32_t w = ABitmap ? std::min(ABitmap->Width(), picture->Width()) : 0;
  const int32_t h = ABitmap ? std::min(ABitmap->Height(), picture->Height()) : 0;
  for (int32_t y = 0; y < picture->Height(); ++y) {
    uint8_t* row = picture->ScanLine(y);
    std::memset(row, 0, size_t(picture->Width()) * 4);
    if (y >= h) continue;
    const uint8_t* src = ABitmap->ScanLine(y);
    if (straight) std::memcpy(row, src, size_t(w) * 4);
    else
      for (int32_t x = 0; x < w; ++x) {
        row[x * 4] = src[x * 3];
        row[x * 4 + 1] = src[x * 3 + 1];
        row[x * 4 + 2] = src[x * 3 + 2];
        row[x * 4 + 3] = 255;
      }
  }
  FreeObject(FPicture);
  FPicture = picture;
  Apply();
}

void TKVGlowWindow::Show() {
  FWanted = true;
  Apply();
}

void TKVGlowWindow::Hide() {
  FWanted = false;
  FLayer->Hide();
}

void TKVGlowWindow::ParentChanged(bool) {
  if (FGone) return;
  Place();
  if (FWanted && FormShown(FParent) && FSize.cx > 0 && FSize.cy > 0) FLayer->Show();
  else FLayer->Hide();
  if (FOnChange) {
    // Queued, so the owner may free this glow in the call; one call for a burst of events.
    if (FChangePending) return;
    FChangePending = true;
    QTimer::singleShot(0, FWatcher, [watcher = FWatcher] {
      if (TKVGlowWindow* glow = watcher->Owner()) glow->FireChange();
    });
  }
}

void TKVGlowWindow::FireChange() {
  FChangePending = false;
  if (FGone) return;
  TKVGlowWindowChange proc = FOnChange; // the call may free this glow
  if (proc) proc(FParent);
}

void TKVGlowWindow::ParentGone() {
  FGone = true;
  FLayer->Hide();
}

} // namespace Korvane
