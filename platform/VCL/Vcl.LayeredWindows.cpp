#include "Vcl.LayeredWindows.h"

#include <vector>

#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <map>

#include "Vcl.Regions.h"

#include "System.Published.h"

namespace Korvane {

KV_CLASS_IMPL(TLayeredWindow)

using VCLDetail::CheckGUIThread;

bool SetWindowRgn(HWND AWnd, HRGN ARegion, bool) {
  CheckGUIThread("SetWindowRgn");
  TWinControl* control = FindControl(AWnd);
  if (!control) return false;
  QWidget* w = control->Widget();
  if (!ARegion) {
    w->clearMask();
    return true;
  }
  QRegion shape;
  if (!VCLDetail::LookupRegion(ARegion, shape)) return false;
  DeleteObject(ARegion);
  w->setMask(shape);
  return true;
}

namespace {

class TLayeredWidget : public QWidget {
public:
  TLayeredWidget()
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                             Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }
  QImage Image;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.drawImage(0, 0, Image);
  }
};

} // namespace

TLayeredWindow::TLayeredWindow() {
  CheckGUIThread("TLayeredWindow");
  FWidget = new TLayeredWidget;
}

TLayeredWindow::~TLayeredWindow() { delete FWidget; }

void TLayeredWindow::SetBitmap(TBitmap* ABitmap, TPoint APosition) {
  CheckGUIThread("TLayeredWindow.SetBitmap");
  auto* w = static_cast<TLayeredWidget*>(FWidget);
  const bool straight = ABitmap->PixelFormat() != pf24bit;
  QImage image(ABitmap->Width(), ABitmap->Height(), QImage::Format_ARGB32);
  for (int32_t y = 0; y < ABitmap->Height(); ++y) {
    const uint8_t* row = ABitmap->ScanLine(y);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int32_t x = 0; x < ABitmap->Width(); ++x) {
      const uint8_t* px = straight ? row + x * 4 : row + x * 3;
      out[x] = qRgba(px[2], px[1], px[0], straight ? px[3] : 255);
    }
  }
  w->Image = image;
  w->resize(image.size());
  // Fully transparent pixels are no part of the window, so what lies below
  // shows there also where no compositor blends the window in.
  std::vector<QRect> runs;
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width();) {
      if (qAlpha(row[x]) == 0) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < image.width() && qAlpha(row[x]) != 0) ++x;
      runs.emplace_back(start, y, x - start, 1);
    }
  }
  QRegion shape;
  shape.setRects(runs.data(), int(runs.size()));
  // An empty mask would mean none: one pixel stands for a picture showing nothing.
  w->setMask(shape.isEmpty() ? QRegion(0, 0, 1, 1) : shape);
  SetPosition(APosition);
  w->update();
}

void TLayeredWindow::SetPosition(TPoint APosition) {
  FPosition = APosition;
  FWidget->move(APosition.X, APosition.Y);
}

void TLayeredWindow::Show() {
  CheckGUIThread("TLayeredWindow.Show");
  FWidget->show();
}

void TLayeredWindow::Hide() { FWidget->hide(); }

bool TLayeredWindow::Visible() const { return FWidget->isVisible(); }

void SetFormAlpha(TCustomForm* AForm, uint8_t AAlpha) {
  CheckGUIThread("SetFormAlpha");
  AForm->HandleNeeded();
  AForm->Widget()->setWindowOpacity(AAlpha / 255.0);
}

// ---------------------------------------------------------------------------
// Docking

namespace {

struct TFloatState {
  TRect Bounds;
  TFormBorderStyle BorderStyle;
  TAlign Align;
  QWindow* Foreign = nullptr; // docked into a native window of another owner
};

std::map<const TCustomForm*, TFloatState>& Docked() {
  static std::map<const TCustomForm*, TFloatState> docked;
  return docked;
}

} // namespace

bool IsFormDocked(const TCustomForm* AForm) { return Docked().count(AForm) > 0; }

void DockForm(TCustomForm* AForm, TWinControl* AHost) {
  CheckGUIThread("DockForm");
  if (!IsFormDocked(AForm)) Docked()[AForm] = {AForm->BoundsRect(), AForm->BorderStyle(), AForm->Align()};
  AForm->SetBorderStyle(bsNone);
  AForm->SetParent(AHost);
  AForm->SetAlign(alClient);
  AForm->Show();
}

void FloatForm(TCustomForm* AForm) {
  CheckGUIThread("FloatForm");
  auto it = Docked().find(AForm);
  if (it == Docked().end()) return;
  const TFloatState state = it->second;
  Docked().erase(it);
  AForm->SetAlign(state.Align);
  AForm->Hide();
  if (state.Foreign) {
    // Out of the foreign window first; its wrapper goes (the window stays).
    if (AForm->Widget() && AForm->Widget()->windowHandle()) AForm->Widget()->windowHandle()->setParent(nullptr);
    AForm->DestroyHandle();
    delete state.Foreign;
  }
  AForm->SetParent(nullptr);
  AForm->SetBorderStyle(state.BorderStyle == bsSizeable || state.BorderStyle == bsNone ? bsSizeToolWin
                                                                                     : state.BorderStyle);
  // A new top-level window: the docked one was a child widget.
  if (AForm->Widget() && !AForm->Widget()->isWindow()) AForm->DestroyHandle();
  AForm->SetBoundsRect(state.Bounds);
  AForm->Show();
}

uintptr_t NativeWindowOf(TWinControl* AControl) {
  CheckGUIThread("NativeWindowOf");
  if (!AControl) return 0;
  AControl->HandleNeeded();
  return AControl->Widget() ? uintptr_t(AControl->Widget()->winId()) : 0;
}

void DockFormIntoNative(TCustomForm* AForm, uintptr_t ANativeWindow) {
  CheckGUIThread("DockFormIntoNative");
  if (!ANativeWindow) throw EInvalidOperation("No native window to dock into");
  if (IsFormDocked(AForm)) FloatForm(AForm);
  QWindow* foreign = QWindow::fromWinId(WId(ANativeWindow));
  if (!foreign) throw EInvalidOperation("The native window cannot hold a form");
  Docked()[AForm] = {AForm->BoundsRect(), AForm->BorderStyle(), AForm->Align(), foreign};
  AForm->SetParent(nullptr);
  AForm->SetBorderStyle(bsNone);
  AForm->HandleNeeded();
  QWidget* w = AForm->Widget();
  w->setAttribute(Qt::WA_NativeWindow);
  w->winId();
  w->windowHandle()->setParent(foreign);
  // The size of a window of this program is known; another owner's window
  // leaves the form its size.
  if (QWidget* own = QWidget::find(WId(ANativeWindow)))
    AForm->SetBounds(0, 0, own->width(), own->height());
  else
    AForm->SetBounds(0, 0, AForm->Width(), AForm->Height());
  AForm->Show();
}

bool SetLayeredWindowAttributes(HWND AWnd, uint32_t, uint8_t AAlpha, uint32_t AFlags) {
  VCLDetail::CheckGUIThread("SetLayeredWindowAttributes");
  TWinControl* c = FindControl(AWnd);
  if (!c || !c->Widget() || !c->Widget()->isWindow()) return false;
  if (AFlags & LWA_ALPHA) c->Widget()->setWindowOpacity(AAlpha / 255.0);
  return true;
}

} // namespace Korvane
