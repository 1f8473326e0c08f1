/*
 * Implements simple visual controls and a timer, and publishes their properties with defaults. The
 * visual ones draw themselves in Paint from their current state, and changes to a shape's style, a
 * panel's text or an image's picture lead to a repaint. The timer wraps a QTimer that each of its
 * setters reconfigures through one Update method. The splitter works as a small state machine: a
 * left press picks a sibling and its size limit, moves and the release turn the pointer position
 * into a new size, and a release or cancel ends it.
 */
#include "Vcl.ExtCtrls.h"

#include <QTimer>

#include <algorithm>
#include <limits>

#include "System.Published.h"
#include "Vcl.Widget.h"

namespace Korvane {

KV_CLASS_IMPL(TPanel)
KV_CLASS_IMPL(TTimer)
KV_CLASS_IMPL(TPaintBox)
KV_CLASS_IMPL(TImage)
KV_CLASS_IMPL(TSplitter)
KV_CLASS_IMPL(TShape)

KV_PUBLISHED_TYPE(TPanelBevel) { Published.Names({"bvNone", "bvLowered", "bvRaised", "bvSpace"}); }
KV_PUBLISHED_TYPE(TResizeStyle) { Published.Names({"rsNone", "rsLine", "rsUpdate", "rsPattern"}); }
KV_PUBLISHED_TYPE(TShapeType) {
  Published.Names({"stRectangle", "stSquare", "stRoundRect", "stRoundSquare", "stEllipse", "stCircle"});
}

KV_PUBLISHED(TPanel) {
  Published.Unit("Vcl.ExtCtrls")
      .Property("BevelOuter", &TPanel::BevelOuter, &TPanel::SetBevelOuter).Default(bvRaised)
      .Property("Caption", &TPanel::Caption, &TPanel::SetCaption).Default(String());
}

KV_PUBLISHED(TTimer) {
  Published.Unit("Vcl.ExtCtrls")
      .Property("Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(true)
      .Property("Interval", &TTimer::Interval, &TTimer::SetInterval).Default(1000u)
      .Property("OnTimer", &TTimer::OnTimer, &TTimer::SetOnTimer);
}

KV_PUBLISHED(TPaintBox) { Published.Unit("Vcl.ExtCtrls").Property("OnPaint", &TPaintBox::OnPaint); }

KV_PUBLISHED(TImage) {
  Published.Unit("Vcl.ExtCtrls")
      .Property("Center", &TImage::Center, &TImage::SetCenter).Default(false)
      .Property("Proportional", &TImage::Proportional, &TImage::SetProportional).Default(false)
      .Property("Stretch", &TImage::Stretch, &TImage::SetStretch).Default(false);
}

// The defaults for Align and Cursor repeat what the constructor sets; change them together.
KV_PUBLISHED(TSplitter) {
  Published.Unit("Vcl.ExtCtrls")
      .Property("Align", &TSplitter::Align, &TSplitter::SetAlign).Default(alLeft)
      .Property("Cursor", &TSplitter::Cursor, &TSplitter::SetCursor).Alias<TCursorAlias>().Default(crHSplit)
      .Property("AutoSnap", &TSplitter::AutoSnap, &TSplitter::SetAutoSnap).Default(true)
      .Property("Beveled", &TSplitter::Beveled, &TSplitter::SetBeveled).Default(false)
      .Property("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize).Default(30)
      .Property("ResizeStyle", &TSplitter::ResizeStyle, &TSplitter::SetResizeStyle).Default(rsPattern)
      .Property("OnMoved", &TSplitter::OnMoved);
}

KV_PUBLISHED(TShape) {
  Published.Unit("Vcl.ExtCtrls")
      .Property("Brush", &TShape::Brush, &TShape::SetBrush)
      .Property("Pen", &TShape::Pen, &TShape::SetPen)
      .Property("Shape", &TShape::Shape, &TShape::SetShape).Default(stRectangle);
}

// The shape owns its brush and pen. Both report changes to StyleChanged, so editing one in place
// is noticed without assigning it anew.
TShape::TShape(TComponent* AOwner) : TGraphicControl(AOwner), FBrush(TBrush::Create()), FPen(TPen::Create()) {
  SetBounds(0, 0, 65, 65);
  FBrush->SetOnChange(TNotifyEvent(this, &TShape::StyleChanged));
  FPen->SetOnChange(TNotifyEvent(this, &TShape::StyleChanged));
}

TShape::~TShape() {
  FreeAndNil(FBrush);
  FreeAndNil(FPen);
}

void TShape::SetShape(TShapeType AValue) {
  if (FShape == AValue) return;
  FShape = AValue;
  Invalidate();
}

void TShape::Paint() {
  TCanvas* c = Canvas();
  // The canvas gets copies, so drawing leaves the shape's own pen and brush alone.
  c->Pen()->Assign(FPen);
  c->Brush()->Assign(FBrush);
  int32_t x = 0, y = 0, w = Width(), h = Height();
  if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
    // The square kinds use the shorter side and are centred: 65 by 41 gives a side of 41 at x =
    // 12, y = 0.
    const int32_t side = std::min(w, h);
    x = (w - side) / 2;
    y = (h - side) / 2;
    w = h = side;
  }
  switch (FShape) {
  case stRectangle:
  case stSquare: c->Rectangle(x, y, x + w, y + h); break;
  case stRoundRect:
  // The corner size is a quarter of the shorter side, so 65 by 65 gives 16.
  case stRoundSquare: c->RoundRect(x, y, x + w, y + h, std::min(w, h) / 4, std::min(w, h) / 4); break;
  case stEllipse:
  case stCircle: c->Ellipse(x, y, x + w, y + h); break;
  }
}

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 185, 41);
  FColor = clBtnFace;
  // Lets other controls be placed inside the panel.
  FControlStyle.Include(csAcceptsControls);
}

void TPanel::CMTextChanged(TMessage& M) {
  TCustomControl::CMTextChanged(M);
  // The caption is painted by the panel itself, so new text needs a repaint.
  Invalidate();
}

void TPanel::Paint() {
  TCanvas* c = Canvas();
  const TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  // Only these two bevels draw an edge; bvNone and bvSpace leave the plain fill. Lowered is raised
  // with its two colours swapped.
  if (FBevelOuter == bvRaised || FBevelOuter == bvLowered) {
    const TColor light = FBevelOuter == bvRaised ? clBtnHighlight : clBtnShadow;
    const TColor dark = FBevelOuter == bvRaised ? clBtnShadow : clBtnHighlight;
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(1);
    c->Pen()->SetColor(light);
    // One continuous line: up the left side and along the top in the first colour, then down the
    // right side and back along the bottom in the second. Right and Bottom lie just outside the
    // area, hence the -1.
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
  // A clear brush keeps the text from painting a box over the background.
  c->Brush()->SetStyle(bsClear);
  // Centred both ways: text 60 wide in a panel of 185 starts at 62. Text wider than the panel gets
  // a negative start and loses both ends.
  c->TextOut((r.Width() - c->TextWidth(text)) / 2, (r.Height() - c->TextHeight(text)) / 2, text);
}

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
  // Update requires the GUI thread, so a timer constructed elsewhere skips it and stays idle until
  // a setter runs on that thread.
  if (VCLDetail::IsGUIThread()) Update();
}

// Deleting the QTimer also drops its connection, whose lambda holds a pointer to this object.
TTimer::~TTimer() { delete FTimer; }

void TTimer::SetInterval(uint32_t AValue) {
  FInterval = AValue;
  // Each setter ends in Update, which calls start again, so even setting the same value begins the
  // wait anew.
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
  // An interval of 0 means off, unlike in Qt, where a zero timer fires continually. A missing
  // handler does not stop the timer.
  const bool run = FEnabled && FInterval > 0;
  if (!run) {
    // The QTimer is kept for the next start, and is created only when first needed.
    if (FTimer) FTimer->stop();
    return;
  }
  if (!FTimer) {
    FTimer = new QTimer;
    FTimer->setTimerType(FInterval < 20 ? Qt::PreciseTimer : Qt::CoarseTimer);
    QObject::connect(FTimer, &QTimer::timeout, FTimer, [this] {
      // Raised through Qt's event loop it would end the program: the
      // application's error display shows it, and the timer goes on.
      try {
        if (OnTimer) OnTimer(this);
      } catch (...) {
        VCLDetail::HandleLayerException(nullptr); // the handler may have freed the timer
      }
    });
  }
  // Repeated for an existing timer, since the interval may have crossed 20 ms: below that Qt's
  // coarse timing would be too rough.
  FTimer->setTimerType(FInterval < 20 ? Qt::PreciseTimer : Qt::CoarseTimer);
  // Qt takes an int: a longer interval waits the longest one it can.
  FTimer->start(int(std::min<uint32_t>(FInterval, std::numeric_limits<int32_t>::max())));
}

// ---------------------------------------------------------------------------
// Paint box, image, splitter.

TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle.Include(csReplicatable);
  SetBounds(0, 0, 105, 105);
}

void TPaintBox::Paint() {
  // The box draws nothing of its own; without a handler it stays as its background is.
  if (OnPaint) OnPaint(this);
}

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(TPicture::Create()) {
  FControlStyle.Include(csReplicatable);
  // Any change inside the picture comes back through PictureChanged and repaints the control.
  FPicture->SetOnChange(TNotifyEvent(this, &TImage::PictureChanged));
  SetBounds(0, 0, 105, 105);
}

TImage::~TImage() { FreeAndNil(FPicture); }

void TImage::PictureChanged(TObject*) { Invalidate(); }

// Computes where the picture goes, in client coordinates, from its size and the three layout
// flags.
TRect TImage::DestRect() const {
  int32_t w = FPicture->Width(), h = FPicture->Height();
  const int32_t cw = ClientWidth(), ch = ClientHeight();
  // No picture or an empty one gives an empty rectangle, which also keeps the divisions below from
  // dividing by zero.
  if (w <= 0 || h <= 0) return {0, 0, 0, 0};
  // Proportional alone only shrinks a picture that is too large; together with Stretch it also
  // enlarges a small one.
  if (FStretch || (FProportional && (w > cw || h > ch))) {
    if (FProportional) {
      // Scaled to fit, keeping the aspect ratio.
      if (int64_t(cw) * h > int64_t(ch) * w) {
        // The client is wider in proportion, so the height decides: 100 by 200 in 105 by 105
        // becomes 52 by 105. The products are 64-bit because two int32 sizes can overflow.
        w = int32_t(int64_t(w) * ch / h);
        h = ch;
      } else {
        // Here the width decides: 200 by 100 in 105 by 105 becomes 105 by 52.
        h = int32_t(int64_t(h) * cw / w);
        w = cw;
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  TRect r{0, 0, w, h};
  if (FCenter) {
    // An unscaled picture larger than the control gets a negative start: 205 wide in 105 gives
    // -50, so its middle shows.
    r.Left = (cw - w) / 2;
    r.Top = (ch - h) / 2;
    r.Right = r.Left + w;
    r.Bottom = r.Top + h;
  }
  return r;
}

void TImage::Paint() {
  TGraphic* g = FPicture->Graphic();
  if (!g || g->Empty()) return;
  const TRect r = DestRect();
  // At natural size it is drawn without any scaling.
  if (r.Width() == g->Width() && r.Height() == g->Height())
    Canvas()->Draw(r.Left, r.Top, g);
  else
    Canvas()->StretchDraw(r, g);
}

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 3, 100);
  SetAlign(alLeft);
  FCursor = crHSplit;
}

// Finds the sibling with the same alignment that lies nearest on the splitter's docked side. For
// alLeft at 150, with siblings ending at 100 and 150, it takes the second; one that ends beyond
// 150 is passed over. Null means there is nothing to resize.
TControl* TSplitter::ResizeControl() const {
  if (!FParent) return nullptr;
  TControl* best = nullptr;
  for (int32_t i = 0; i < FParent->ControlCount(); ++i) {
    TControl* c = FParent->Controls(i);
    if (c == this || !c->Visible() || c->Align() != FAlign) continue;
    switch (FAlign) {
    case alLeft:
      if (c->Left() + c->Width() <= FLeft && (!best || c->Left() + c->Width() > best->Left() + best->Width())) best = c;
      break;
    case alRight:
      if (c->Left() >= FLeft + FWidth && (!best || c->Left() < best->Left())) best = c;
      break;
    case alTop:
      if (c->Top() + c->Height() <= FTop && (!best || c->Top() + c->Height() > best->Top() + best->Height())) best = c;
      break;
    case alBottom:
      if (c->Top() >= FTop + FHeight && (!best || c->Top() < best->Top())) best = c;
      break;
    default: break;
    }
  }
  return best;
}

void TSplitter::Paint() {
  TCanvas* c = Canvas();
  const TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  if (!FBeveled) return;
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetWidth(1);
  // True for a vertical bar, which changes widths; otherwise heights change.
  const bool across = FAlign == alLeft || FAlign == alRight;
  c->Pen()->SetColor(clBtnHighlight);
  if (across) {
    c->MoveTo(r.Left, r.Top);
    c->LineTo(r.Left, r.Bottom);
  } else {
    c->MoveTo(r.Left, r.Top);
    c->LineTo(r.Right, r.Top);
  }
  c->Pen()->SetColor(clBtnShadow);
  if (across) {
    c->MoveTo(r.Right - 1, r.Top);
    c->LineTo(r.Right - 1, r.Bottom);
  } else {
    c->MoveTo(r.Left, r.Bottom - 1);
    c->LineTo(r.Right, r.Bottom - 1);
  }
}

void TSplitter::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TGraphicControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft) return;
  FControl = ResizeControl();
  // A non-null FControl is what marks a drag as running for the other mouse methods.
  if (!FControl) return;
  // Kept in screen coordinates, because the splitter itself moves as its neighbour is resized and
  // client coordinates would shift with it.
  FDownPos = ClientToScreen({X, Y});
  const bool across = FAlign == alLeft || FAlign == alRight;
  FStartSize = across ? FControl->Width() : FControl->Height();
  // What the client-aligned sibling (or else the parent) can give up.
  TControl* client = nullptr;
  for (int32_t i = 0; i < FParent->ControlCount(); ++i)
    if (FParent->Controls(i)->Align() == alClient && FParent->Controls(i)->Visible()) client = FParent->Controls(i);
  // A size of 100 beside a client control 300 wide, with MinSize 30, may grow to 370, leaving that
  // control 30. Without one, a parent 400 wide and a splitter of 3 give 367.
  if (client)
    FMaxSize = FStartSize + (across ? client->Width() : client->Height()) - FMinSize;
  else
    FMaxSize = (across ? FParent->ClientWidth() - FWidth : FParent->ClientHeight() - FHeight) - FMinSize;
}

int32_t TSplitter::NewSize(TPoint AScreen) const {
  int32_t delta = 0;
  switch (FAlign) {
  // On the left and top, moving away from the edge grows the control; on the right and bottom the
  // sign is reversed.
  case alLeft: delta = AScreen.X - FDownPos.X; break;
  case alRight: delta = FDownPos.X - AScreen.X; break;
  case alTop: delta = AScreen.Y - FDownPos.Y; break;
  case alBottom: delta = FDownPos.Y - AScreen.Y; break;
  default: break;
  }
  // The limit is never taken below MinSize, even when the parent is too small to leave that much
  // room.
  const int32_t size = std::min(FStartSize + delta, std::max(FMinSize, FMaxSize));
  if (size >= FMinSize) return size;
  // With MinSize 30, a size of 25 or 15 becomes 30, and 10 snaps shut to 0 if AutoSnap is on.
  return FAutoSnap && size < FMinSize / 2 ? 0 : FMinSize;
}

void TSplitter::ApplySize(int32_t ASize) {
  if (!FControl) return;
  const bool across = FAlign == alLeft || FAlign == alRight;
  // An unchanged size raises no OnMoved, so a release after live resizing does not report the last
  // size twice.
  if ((across ? FControl->Width() : FControl->Height()) == ASize) return;
  if (across)
    FControl->SetWidth(ASize);
  else
    FControl->SetHeight(ASize);
  if (OnMoved) OnMoved(this);
}

void TSplitter::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  TGraphicControl::MouseMove(AShift, X, Y);
  if (!FControl) {
    // With no drag running, a move just sets the cursor that fits the current alignment.
    SetCursor(FAlign == alTop || FAlign == alBottom ? crVSplit : crHSplit);
    return;
  }
  // Only rsUpdate resizes during the move; the other styles apply the size once, in MouseUp.
  if (FResizeStyle == rsUpdate) ApplySize(NewSize(ClientToScreen({X, Y})));
}

void TSplitter::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  if (FControl && AButton == mbLeft) {
    ApplySize(NewSize(ClientToScreen({X, Y})));
    FControl = nullptr;
  }
  TGraphicControl::MouseUp(AButton, AShift, X, Y);
}

void TSplitter::CMCancelMode(TMessage& M) {
  // Ends the drag without a further resize. A size already applied by rsUpdate stays.
  FControl = nullptr;
  TGraphicControl::CMCancelMode(M);
}

} // namespace Korvane
