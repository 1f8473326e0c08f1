// Vcl.Forms: scrolling windows and the scroll box, with Qt scroll bars.
#include <QApplication>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "System.Published.h"
#include "Vcl.Forms.h"

namespace Korvane {

KV_CLASS_IMPL(TControlScrollBar)
KV_CLASS_IMPL(TScrollingWinControl)
KV_CLASS_IMPL(TScrollBox)

KV_PUBLISHED(TControlScrollBar) {
  Published.Unit("Vcl.Forms")
      .Property("Increment", &TControlScrollBar::Increment, &TControlScrollBar::SetIncrement).Default(8)
      .Property("Range", &TControlScrollBar::Range, &TControlScrollBar::SetRange).Default(0).Stored(&TControlScrollBar::IsRangeStored)
      .Property("Tracking", &TControlScrollBar::Tracking, &TControlScrollBar::SetTracking).Default(false)
      .Property("Visible", &TControlScrollBar::Visible, &TControlScrollBar::SetVisible).Default(true);
}

KV_PUBLISHED(TScrollingWinControl) {
  Published.Unit("Vcl.Forms")
      .Property("AutoScroll", &TScrollingWinControl::AutoScroll, &TScrollingWinControl::SetAutoScroll).Default(true)
      .Property("HorzScrollBar", &TScrollingWinControl::HorzScrollBar, &TScrollingWinControl::SetHorzScrollBar)
      .Property("VertScrollBar", &TScrollingWinControl::VertScrollBar, &TScrollingWinControl::SetVertScrollBar);
}

namespace {

int32_t BarExtent() { return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent); }

} // namespace

// ---------------------------------------------------------------------------
// The scroll bar of a scrolling window.

int32_t TControlScrollBar::MaxPosition() const {
  // The client area already leaves out the bars. A range of 500 in a client height of 200 allows
  // positions 0 to 300.
  const TRect c = FControl->ClientRect();
  return std::max(0, FRange - (FKind == sbHorizontal ? c.Width() : c.Height()));
}

void TControlScrollBar::SetPosition(int32_t AValue) {
  const int32_t v = std::clamp(AValue, 0, MaxPosition());
  if (v == FPosition) {
    // The position is unchanged, but the Qt bar may show another one, so it is still refreshed.
    FControl->UpdateScrollBars();
    return;
  }
  // Children move against the position: going from 100 to 130 gives -30 and shifts them up or left
  // by 30.
  const int32_t delta = FPosition - v;
  FPosition = v;
  if (FKind == sbHorizontal)
    FControl->ScrollBy(delta, 0);
  else
    FControl->ScrollBy(0, delta);
  FControl->UpdateScrollBars();
}

void TControlScrollBar::SetRange(int32_t AValue) {
  FRange = std::max(0, AValue);
  // While AutoScroll is on the children decide; the range given holds once it is off.
  FGivenRange = FRange;
  FControl->UpdateScrollBars();
}

// With AutoScroll on, the range is recomputed from the children and need not be stored.
bool TControlScrollBar::IsRangeStored() const { return !FControl->AutoScroll(); }

void TControlScrollBar::SetVisible(bool AValue) {
  FVisible = AValue;
  FControl->UpdateScrollBars();
}

// ---------------------------------------------------------------------------
// The scrolling window.

void TControlScrollBar::Assign(TPersistent* ASource) {
  if (auto* s = dynamic_cast<TControlScrollBar*>(ASource)) {
    SetIncrement(s->FIncrement);
    // The position is not copied, only the settings.
    SetRange(s->FRange);
    SetTracking(s->FTracking);
    SetVisible(s->FVisible);
    return;
  }
  TPersistent::Assign(ASource);
}

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner)
    : TWinControl(AOwner), FHorz(TControlScrollBar::Create(this, sbHorizontal)),
      FVert(TControlScrollBar::Create(this, sbVertical)) {}

TScrollingWinControl::~TScrollingWinControl() {
  FreeAndNil(FHorz);
  FreeAndNil(FVert);
}

void TScrollingWinControl::SetAutoScroll(bool AValue) {
  // Turning AutoScroll off brings back the range set by SetRange. A negative FGivenRange is
  // skipped, and the computed range then stays.
  if (FAutoScroll && !AValue)
    for (TControlScrollBar* bar : {FHorz, FVert})
      if (bar->FGivenRange >= 0) bar->FRange = bar->FGivenRange;
  FAutoScroll = AValue;
  UpdateScrollBars();
}

TRect TScrollingWinControl::ClientRect() const {
  // Either bar may be missing while the window is being made or destroyed.
  if (!FHorz || !FVert) return {0, 0, FWidth, FHeight};
  const int32_t e = FHorz->FShown || FVert->FShown ? BarExtent() : 0;
  // Each bar takes space from the other direction: at 300 by 200 with an extent of 16, a vertical
  // bar alone leaves 284 by 200.
  return {0, 0, std::max(0, FWidth - (FVert->FShown ? e : 0)), std::max(0, FHeight - (FHorz->FShown ? e : 0))};
}

void TScrollingWinControl::ScrollBy(int32_t ADeltaX, int32_t ADeltaY) {
  if (ADeltaX == 0 && ADeltaY == 0) return;
  // Every moved child can call back into UpdateScrollBars, which would compute a range from
  // half-moved children. The counter holds those calls off, and it is lowered on an exception too,
  // or the bars would stay frozen.
  ++FUpdating;
  try {
    for (int32_t i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      c->SetBounds(VCLDetail::SaturatedAdd(c->Left(), ADeltaX), VCLDetail::SaturatedAdd(c->Top(), ADeltaY), c->Width(),
                   c->Height());
    }
  } catch (...) {
    --FUpdating;
    throw;
  }
  --FUpdating;
  Invalidate();
}

void TScrollingWinControl::ScrollInView(TControl* AControl) {
  if (!AControl || !ContainsControl(AControl)) return;
  // The control's rectangle in this window's client coordinates.
  TRect r = AControl->BoundsRect();
  // A deeper descendant's position is relative to its own parent, so it is first translated to
  // this window.
  if (AControl->Parent() != this) {
    const TPoint o = AControl->Parent()->ClientToParent({AControl->Left(), AControl->Top()}, this);
    r = {o.X, o.Y, VCLDetail::SaturatedAdd(o.X, AControl->Width()), VCLDetail::SaturatedAdd(o.Y, AControl->Height())};
  }
  const TRect c = ClientRect();
  // With an extent of 200, a control at 250 to 290 adds min(90, 250) = 90 and ends at 160 to 200.
  // One at 50 to 400 is too large to fit, so it adds min(200, 50) = 50 and shows its start.
  auto bring = [](TControlScrollBar* ABar, int32_t ALow, int32_t AHigh, int32_t AExtent) {
    int64_t pos = ABar->Position();
    if (AHigh > AExtent) pos += std::min(int64_t(AHigh) - AExtent, int64_t(ALow)); // the far edge in, not past the near one
    else if (ALow < 0) pos += ALow;
    ABar->SetPosition(VCLDetail::Saturated(pos));
  };
  bring(FHorz, r.Left, r.Right, c.Width());
  bring(FVert, r.Top, r.Bottom, c.Height());
}

void TScrollingWinControl::AutoScrollInView(TControl* AControl) { ScrollInView(AControl); }

void TScrollingWinControl::UpdateScrollBars() {
  // A nested call does nothing; the outermost one does the work once the counter is back at zero.
  if (FUpdating > 0 || !FHorz || !FVert) return;
  ++FUpdating;
  if (FAutoScroll) {
    int32_t right = 0, bottom = 0;
    for (int32_t i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      if (!c->Visible()) continue;
      // Adding the position undoes the scrolling, so the range does not shrink as the children
      // move. A child at Top 40, 20 high, at position 100 ends at 160.
      right = std::max(right, VCLDetail::Saturated(int64_t(c->Left()) + c->Width() + FHorz->FPosition));
      bottom = std::max(bottom, VCLDetail::Saturated(int64_t(c->Top()) + c->Height() + FVert->FPosition));
    }
    FHorz->FRange = right;
    FVert->FRange = bottom;
  }
  // Which bars show: each one's need depends on the other's space.
  const int32_t e = BarExtent();
  // The second pass catches a bar needed only because of the other. In a 200 by 200 window with an
  // extent of 16 and ranges of 190 and 300, the first pass shows only the vertical bar; the second
  // finds 190 > 184 and shows both.
  bool h = false, v = false;
  for (int pass = 0; pass < 2; ++pass) {
    h = FHorz->FVisible && FHorz->FRange > FWidth - (v ? e : 0);
    v = FVert->FVisible && FVert->FRange > FHeight - (h ? e : 0);
  }
  FHorz->FShown = h;
  FVert->FShown = v;
  // Lowered before the positions are corrected, because SetPosition calls this method again and
  // that call has to take effect.
  --FUpdating;
  // Positions within the new limits (moves the children back when needed).
  for (TControlScrollBar* b : {FHorz, FVert})
    if (b->FPosition > b->MaxPosition()) b->SetPosition(b->MaxPosition());
  // Without a window the ranges and positions are still kept up to date; there are just no Qt bars
  // to set.
  if (!Widget()) return;
  const TRect c = ClientRect();
  struct TBarWidget {
    TControlScrollBar* Bar;
    QWidget* Widget;
    int32_t Page;
    QRect Geometry;
  } bars[] = {{FHorz, FHorzWidget, c.Width(), QRect(0, FHeight - e, c.Width(), e)},
              {FVert, FVertWidget, c.Height(), QRect(FWidth - e, 0, e, c.Height())}};
  for (const TBarWidget& b : bars) {
    auto* s = static_cast<QScrollBar*>(b.Widget);
    if (!s) continue;
    const QSignalBlocker block(s);
    // The range goes first, since Qt holds the value within the range in force.
    s->setRange(0, b.Bar->MaxPosition());
    s->setPageStep(std::max(1, b.Page));
    s->setSingleStep(b.Bar->FIncrement);
    s->setValue(b.Bar->FPosition);
    s->setGeometry(b.Geometry);
    s->setVisible(b.Bar->FShown);
    // Keeps the bar above child controls added later.
    s->raise();
  }
}

void TScrollingWinControl::CreateWnd() {
  TWinControl::CreateWnd();
  for (TControlScrollBar* bar : {FHorz, FVert}) {
    auto* s = new QScrollBar(bar->FKind == sbHorizontal ? Qt::Horizontal : Qt::Vertical, Widget());
    s->hide();
    // The bar is the connection's context, so the connection ends with it.
    QObject::connect(s, &QAbstractSlider::actionTriggered, s, [this, bar](int A) { BarAction(bar, A); });
    QObject::connect(s, &QAbstractSlider::sliderReleased, s, [this, bar] { BarReleased(bar); });
    (bar->FKind == sbHorizontal ? FHorzWidget : FVertWidget) = s;
  }
  UpdateScrollBars();
}

void TScrollingWinControl::DestroyWnd() {
  // Cleared first, so an update during the destruction finds no bar to touch.
  FHorzWidget = FVertWidget = nullptr; // they go with the window
  TWinControl::DestroyWnd();
}

void TScrollingWinControl::AlignControls(TControl* AControl, TRect& ARect) {
  TWinControl::AlignControls(AControl, ARect);
  UpdateScrollBars();
}

void TScrollingWinControl::BoundsChanged(const TRect& AOld) {
  TWinControl::BoundsChanged(AOld);
  UpdateScrollBars();
}

void TScrollingWinControl::ChildBoundsChanged(TControl*) { UpdateScrollBars(); }

// A user's action on a Qt bar becomes the platform's scroll message; its
// handling decides the position, which the bar then shows.
void TScrollingWinControl::BarAction(TControlScrollBar* ABar, int AAction) {
  auto* s = static_cast<QScrollBar*>(ABar->FKind == sbHorizontal ? FHorzWidget : FVertWidget);
  if (!s) return;
  WPARAM code;
  switch (AAction) {
  case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
  case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
  case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
  case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
  case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
  case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
  case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
  default: return;
  }
  // Qt has already moved the slider position for this action but not yet the value.
  ABar->FTrackPos = s->sliderPosition();
  const UINT msg = ABar->FKind == sbHorizontal ? WM_HSCROLL : WM_VSCROLL;
  const HWND self = Handle();
  // The message carries the position in 16 bits, so it is capped at 65535; Scroll takes the full
  // one from FTrackPos.
  Perform(msg, WPARAM(code) | (WPARAM(std::clamp(ABar->FTrackPos, 0, 0xFFFF)) << 16), 0);
  // A handler may have destroyed the window. The saved handle is tested before any member is used
  // again.
  if (!IsWindow(self)) return;
  if (code != SB_THUMBTRACK) Perform(msg, SB_ENDSCROLL, 0);
  if (!IsWindow(self) || !FHorzWidget) return;
  // While the thumb is held without tracking it shows where it is dragged.
  if (code != SB_THUMBTRACK || ABar->FTracking) s->setSliderPosition(ABar->FPosition);
}

void TScrollingWinControl::BarReleased(TControlScrollBar* ABar) {
  auto* s = static_cast<QScrollBar*>(ABar->FKind == sbHorizontal ? FHorzWidget : FVertWidget);
  if (!s) return;
  ABar->FTrackPos = s->sliderPosition();
  const UINT msg = ABar->FKind == sbHorizontal ? WM_HSCROLL : WM_VSCROLL;
  const HWND self = Handle();
  // Sent on release even without tracking, which makes this the moment an untracked drag scrolls.
  Perform(msg, WPARAM(SB_THUMBPOSITION) | (WPARAM(std::clamp(ABar->FTrackPos, 0, 0xFFFF)) << 16), 0);
  if (!IsWindow(self)) return;
  Perform(msg, SB_ENDSCROLL, 0);
}

void TScrollingWinControl::Scroll(TControlScrollBar* ABar, TMessage& M) {
  const TRect c = ClientRect();
  const int32_t page = ABar->FKind == sbHorizontal ? c.Width() : c.Height();
  int64_t pos = ABar->FPosition; // a range at the 32-bit ends: no overflow on the way to SetPosition's limits
  switch (LOWORD(M.WParam)) {
  case SB_LINEUP: pos -= ABar->FIncrement; break;
  case SB_LINEDOWN: pos += ABar->FIncrement; break;
  case SB_PAGEUP: pos -= page; break;
  case SB_PAGEDOWN: pos += page; break;
  case SB_THUMBTRACK:
    // Without tracking the content waits for SB_THUMBPOSITION.
    if (!ABar->FTracking) return;
    pos = ABar->FTrackPos;
    break;
  case SB_THUMBPOSITION: pos = ABar->FTrackPos; break;
  case SB_TOP: pos = 0; break;
  case SB_BOTTOM: pos = ABar->MaxPosition(); break;
  // SB_ENDSCROLL ends up here and moves nothing.
  default: return;
  }
  ABar->SetPosition(VCLDetail::Saturated(pos));
}

void TScrollingWinControl::WMHScroll(TMessage& M) { Scroll(FHorz, M); }
void TScrollingWinControl::WMVScroll(TMessage& M) { Scroll(FVert, M); }

TScrollBox::TScrollBox(TComponent* AOwner) : TScrollingWinControl(AOwner) {
  SetBounds(0, 0, 185, 41);
  FControlStyle.Include(csAcceptsControls);
}

} // namespace Korvane
