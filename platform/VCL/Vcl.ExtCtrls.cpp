#include "Vcl.ExtCtrls.h"

#include <QTimer>

#include "System.Published.h"

namespace Korvane {

KV_CLASS_IMPL(TPanel)
KV_CLASS_IMPL(TTimer)

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 185, 41);
  FColor = clBtnFace;
  FControlStyle.Include(csAcceptsControls);
}

void TPanel::CMTextChanged(TMessage& M) {
  TCustomControl::CMTextChanged(M);
  Invalidate();
}

void TPanel::Paint() {
  TCanvas* c = Canvas();
  const TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  if (FBevelOuter == bvRaised || FBevelOuter == bvLowered) {
    const TColor light = FBevelOuter == bvRaised ? clBtnHighlight : clBtnShadow;
    const TColor dark = FBevelOuter == bvRaised ? clBtnShadow : clBtnHighlight;
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(light);
    c->MoveTo(r.Left, r.Bottom - 1);
    c->LineTo(r.Left, r.Top);
    c->LineTo(r.Right - 1, r.Top);
    c->Pen()->SetColor(dark);
    c->LineTo(r.Right - 1, r.Bottom - 1);
    c->LineTo(r.Left, r.Bottom - 1);
  }
  const String text = Caption();
  if (text.empty()) return;
  c->Font()->Assign(Font());
  c->Brush()->SetStyle(bsClear);
  c->TextOut((r.Width() - c->TextWidth(text)) / 2, (r.Height() - c->TextHeight(text)) / 2, text);
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  if (VCLDetail::IsGUIThread()) Update();
}

TTimer::~TTimer() { delete FTimer; }

void TTimer::SetInterval(uint32_t AValue) {
  FInterval = AValue;
  Update();
}

void TTimer::SetEnabled(bool AValue) {
  FEnabled = AValue;
  Update();
}

void TTimer::SetOnTimer(const TNotifyEvent& AValue) {
  OnTimer = AValue;
  Update();
}

void TTimer::Update() {
  VCLDetail::CheckGUIThread("TTimer");
  const bool run = FEnabled && FInterval > 0;
  if (!run) {
    if (FTimer) FTimer->stop();
    return;
  }
  if (!FTimer) {
    FTimer = new QTimer;
    FTimer->setTimerType(FInterval < 20 ? Qt::PreciseTimer : Qt::CoarseTimer);
    QObject::connect(FTimer, &QTimer::timeout, FTimer, [this] {
      if (OnTimer) OnTimer(this);
    });
  }
  FTimer->setTimerType(FInterval < 20 ? Qt::PreciseTimer : Qt::CoarseTimer);
  FTimer->start(int(FInterval));
}

} // namespace Korvane
