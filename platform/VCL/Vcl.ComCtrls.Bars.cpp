// Vcl.ComCtrls: the status bar and the up-down.
#include "System.Published.h"
#include <algorithm>

#include "System.SysUtils.h"
#include "Vcl.ComCtrls.h"

namespace Korvane {

KV_CLASS_IMPL(TStatusPanel)
KV_CLASS_IMPL(TStatusPanels)
KV_CLASS_IMPL(TStatusBar)
KV_CLASS_IMPL(TUpDown)

KV_PUBLISHED(TStatusPanel) {
  Published.Unit("Vcl.ComCtrls")
      .Property("Alignment", &TStatusPanel::Alignment, &TStatusPanel::SetAlignment).Default(taLeftJustify)
      .Property("Text", &TStatusPanel::Text, &TStatusPanel::SetText).Default(String())
      .Property("Width", &TStatusPanel::Width, &TStatusPanel::SetWidth).Default(50);
}

KV_PUBLISHED(TStatusBar) {
  Published.Unit("Vcl.ComCtrls")
      .Property("Panels", &TStatusBar::Panels, &TStatusBar::SetPanels)
      .Property("Align", &TStatusBar::Align, &TStatusBar::SetAlign).Default(alBottom)
      .Property("SimplePanel", &TStatusBar::SimplePanel, &TStatusBar::SetSimplePanel).Default(false)
      .Property("SimpleText", &TStatusBar::SimpleText, &TStatusBar::SetSimpleText).Default(String());
}

KV_PUBLISHED_TYPE(TUDOrientation) { Published.Names({"udHorizontal", "udVertical"}); }

// Min and Max before Position (it is kept between them).
KV_PUBLISHED(TUpDown) {
  Published.Unit("Vcl.ComCtrls")
      .Property("Associate", &TUpDown::Associate, &TUpDown::SetAssociate)
      .Property("Min", &TUpDown::Min, &TUpDown::SetMin).Default(0)
      .Property("Max", &TUpDown::Max, &TUpDown::SetMax).Default(100)
      .Property("Position", &TUpDown::Position, &TUpDown::SetPosition).Default(0)
      .Property("Increment", &TUpDown::Increment, &TUpDown::SetIncrement).Default(1)
      .Property("Wrap", &TUpDown::Wrap, &TUpDown::SetWrap).Default(false)
      .Property("Orientation", &TUpDown::Orientation, &TUpDown::SetOrientation).Default(udVertical);
}

namespace {

// A 1-pixel lowered (or raised) 3D frame just inside ARect.
void Bevel(TCanvas* C, const TRect& R, bool ARaised) {
  C->Pen()->SetStyle(psSolid);
  C->Pen()->SetWidth(1);
  C->Pen()->SetColor(ARaised ? clBtnHighlight : clBtnShadow);
  C->MoveTo(R.Left, R.Bottom - 1);
  C->LineTo(R.Left, R.Top);
  C->LineTo(R.Right - 1, R.Top);
  C->Pen()->SetColor(ARaised ? clBtnShadow : clBtnHighlight);
  C->LineTo(R.Right - 1, R.Bottom - 1);
  C->LineTo(R.Left, R.Bottom - 1);
}

} // namespace

// ---------------------------------------------------------------------------
// Status bar.

void TStatusPanel::SetText(const String& AValue) {
  FText = AValue;
  Changed(false);
}

void TStatusPanel::SetWidth(int32_t AValue) {
  FWidth = std::max(AValue, 0);
  Changed(false);
}

void TStatusPanel::SetAlignment(TAlignment AValue) {
  FAlignment = AValue;
  Changed(false);
}

String TStatusPanel::GetDisplayName() const { return FText.empty() ? TCollectionItem::GetDisplayName() : FText; }

void TStatusPanel::Assign(TPersistent* ASource) {
  if (auto* s = dynamic_cast<TStatusPanel*>(ASource)) {
    FText = s->FText;
    FWidth = s->FWidth;
    FAlignment = s->FAlignment;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(ASource);
}

TStatusPanels::TStatusPanels(TStatusBar* AOwner) : TOwnedCollection(AOwner, TStatusPanel::ClassInfo()), FBar(AOwner) {}

void TStatusPanels::Update(TCollectionItem*) { FBar->Invalidate(); }

TStatusBar::TStatusBar(TComponent* AOwner) : TCustomControl(AOwner), FPanels(TStatusPanels::Create(this)) {
  FColor = clBtnFace;
  SetBounds(0, 0, 185, 19);
  SetAlign(alBottom);
}

TStatusBar::~TStatusBar() { FreeAndNil(FPanels); }

void TStatusBar::SetPanels(TStatusPanels* AValue) { FPanels->Assign(AValue); }

TRect TStatusBar::PanelRect(int32_t AIndex) const {
  int32_t x = 0;
  for (int32_t i = 0; i < FPanels->Count(); ++i) {
    const int32_t right = i == FPanels->Count() - 1 ? std::max(x, ClientWidth()) : x + FPanels->Items(i)->Width();
    if (i == AIndex) return {x, 0, right, ClientHeight()};
    x = right;
  }
  return {0, 0, 0, 0};
}

void TStatusBar::Paint() {
  TCanvas* c = Canvas();
  const TRect all = ClientRect();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(all);
  c->Font()->Assign(Font());
  auto text = [&](const TRect& R, const String& S, TAlignment A) {
    const TRect inner{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
    const TSize e = c->TextExtent(S);
    int32_t x = inner.Left + 2;
    if (A == taRightJustify) x = inner.Right - 2 - e.cx;
    if (A == taCenter) x = inner.Left + (inner.Width() - e.cx) / 2;
    c->Brush()->SetStyle(bsClear);
    c->TextRect(inner, x, inner.Top + (inner.Height() - e.cy) / 2, S);
    c->Brush()->SetStyle(bsSolid);
  };
  if (FSimplePanel) {
    const TRect r{all.Left, all.Top + 2, all.Right, all.Bottom};
    Bevel(c, r, false);
    text(r, FSimpleText, taLeftJustify);
    return;
  }
  for (int32_t i = 0; i < FPanels->Count(); ++i) {
    TRect r = PanelRect(i);
    r.Top += 2;
    r.Right -= 2;
    if (r.Right <= r.Left) continue;
    Bevel(c, r, false);
    text(r, FPanels->Items(i)->Text(), FPanels->Items(i)->Alignment());
  }
}

// ---------------------------------------------------------------------------
// Up-down.

TUpDown::TUpDown(TComponent* AOwner) : TCustomControl(AOwner) {
  FColor = clBtnFace;
  SetBounds(0, 0, 17, 21);
}

TUpDown::~TUpDown() {
  if (FAssociate) FAssociate->RemoveFreeNotification(this);
}

void TUpDown::SetPosition(int32_t AValue) {
  FPosition = std::clamp(AValue, std::min(FMin, FMax), std::max(FMin, FMax));
  ShowInAssociate();
}

void TUpDown::SetAssociate(TWinControl* AValue) {
  if (AValue == FAssociate) return;
  if (FAssociate) FAssociate->RemoveFreeNotification(this);
  FAssociate = AValue;
  if (FAssociate) {
    FAssociate->FreeNotification(this);
    PlaceAtAssociate();
    ShowInAssociate();
  }
}

void TUpDown::Notification(TComponent* AComponent, TOperation AOperation) {
  TCustomControl::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == FAssociate) FAssociate = nullptr;
}

void TUpDown::PlaceAtAssociate() {
  if (!FAssociate) return;
  if (FAssociate->Parent() && FAssociate->Parent() != Parent()) SetParent(FAssociate->Parent());
  // The edit gives up the up-down's width on its right.
  FAssociate->SetWidth(std::max(0, FAssociate->Width() - Width()));
  SetBounds(FAssociate->Left() + FAssociate->Width(), FAssociate->Top(), Width(), FAssociate->Height());
}

void TUpDown::ShowInAssociate() {
  if (auto* e = dynamic_cast<TEdit*>(FAssociate)) e->SetText(IntToStr(FPosition));
}

void TUpDown::Step(TUDBtnType AButton) {
  if (auto* e = dynamic_cast<TEdit*>(FAssociate)) {
    int32_t v = 0;
    if (TryStrToInt(Trim(e->Text()), v)) FPosition = std::clamp(v, std::min(FMin, FMax), std::max(FMin, FMax));
  }
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (allow) {
    const int64_t lo = std::min(FMin, FMax), hi = std::max(FMin, FMax);
    int64_t next = int64_t(FPosition) + (AButton == btNext ? FIncrement : -int64_t(FIncrement));
    if (next > hi) next = FWrap ? lo : hi;
    if (next < lo) next = FWrap ? hi : lo;
    FPosition = int32_t(next);
    ShowInAssociate();
  }
  if (OnClick) OnClick(this, AButton);
}

void TUpDown::Paint() {
  TCanvas* c = Canvas();
  const TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  const bool vertical = FOrientation == udVertical;
  const TRect next = vertical ? TRect{0, 0, r.Right, r.Bottom / 2} : TRect{r.Right / 2, 0, r.Right, r.Bottom};
  const TRect prev = vertical ? TRect{0, r.Bottom / 2, r.Right, r.Bottom} : TRect{0, 0, r.Right / 2, r.Bottom};
  for (int b = 0; b < 2; ++b) {
    const TRect& br = b == btNext ? next : prev;
    Bevel(c, br, FPressed != b);
    // The arrow: a small filled triangle in the middle.
    const int32_t cx = (br.Left + br.Right) / 2, cy = (br.Top + br.Bottom) / 2;
    TPoint tri[3];
    if (vertical) {
      const int32_t d = b == btNext ? -1 : 1;
      tri[0] = {cx - 3, cy - d * 1};
      tri[1] = {cx + 3, cy - d * 1};
      tri[2] = {cx, cy + d * 2};
      if (b == btNext) std::swap(tri[0], tri[1]);
    } else {
      const int32_t d = b == btNext ? 1 : -1;
      tri[0] = {cx - d * 1, cy - 3};
      tri[1] = {cx - d * 1, cy + 3};
      tri[2] = {cx + d * 2, cy};
    }
    c->Brush()->SetColor(Enabled() ? clBtnText : clGrayText);
    c->Pen()->SetColor(Enabled() ? clBtnText : clGrayText);
    c->Polygon(tri);
  }
}

void TUpDown::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TCustomControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  const bool vertical = FOrientation == udVertical;
  const TUDBtnType b = vertical ? (Y < Height() / 2 ? btNext : btPrev) : (X >= Width() / 2 ? btNext : btPrev);
  FPressed = b;
  Invalidate();
  Step(b);
}

void TUpDown::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  FPressed = -1;
  Invalidate();
  TCustomControl::MouseUp(AButton, AShift, X, Y);
}

} // namespace Korvane
