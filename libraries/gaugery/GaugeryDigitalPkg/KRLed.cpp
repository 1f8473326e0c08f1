/*
 * Draws an LED as border, body, reflection and glow, and offers it as a control, a layer and an
 * element of other instruments. IntDraw paints the LED itself; the glow reaches past the control,
 * so UpdateGlow renders it into a bitmap for a separate window that is a child of the LED's
 * parent. Setters that affect the glow go through InvalidateGlow, which brings that work to the
 * main thread. IntDraw leaves the corner radius in FCorner, and the glow painting reads it there.
 * The detector elements compare a value or a time with a threshold and then draw as the same LED
 * in place.
 */
#include "KRLed.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "KVDrawLayers.h"
#include "KVForms.h"
#include "KVGDIPlus3D.h"
#include "KVGlowWindow.h"
#include "Korvane.Categories.Gaugery.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Design.Interfaces.h"
#include "Korvane.MainThread.h"
#include "System.PackageInfo.h"
#include "Vcl.Forms.h"

#include <QGuiApplication>

namespace Korvane {

namespace {

// The cast does not saturate as KRRoundInt does, so callers pass bounded values only; UpdateGlow
// checks its sizes against MaxSide first.
int32_t RoundEven(double AValue) { return int32_t(KRRoundHalfEven(AValue)); }

// The body's path of a border shape in R with the corner ACorner.
CXGraphicsPath BodyPath(TJQBorderShape AShape, const TCXRectF& R, float ACorner) {
  // A plain shape is its round form with corner 0, so ACorner counts only for the two round
  // shapes. A value outside the enumeration gives a plain rectangle.
  switch (AShape) {
  case bshEllipse: {
    CXGraphicsPath p = New<TCXGraphicsPath>();
    p->AddEllipse(R.X, R.Y, R.Width, R.Height);
    return p;
  }
  case bshRoundRectangle: return KRRoundRectPath(R, ACorner);
  case bshDiamond: return KVCreateRoundDiamondPathF(R, {0, 0});
  case bshRoundDiamond: return KVCreateRoundDiamondPathF(R, {ACorner, ACorner});
  case bshRectangle:
  default: return KRRoundRectPath(R, 0);
  }
}

// Whether a shape's bounds fit a bitmap: a gradient over a larger one (a
// round diamond's corner far beyond its body) is not drawn, where Cairo's
// gradient mesh over it took without end.
bool FitsABitmap(const TCXRectF& R) {
  // A width or height that is not a number fails the comparisons and so does not fit.
  return R.Width >= 0 && R.Height >= 0 && R.Width < float(TCXImage::MaxSide) && R.Height < float(TCXImage::MaxSide);
}

// Fills and outlines APath with ABrush (a pen of width 1 made from it).
void FillAndOutline(const CXGraphics& AGraphics, const CXBrush& ABrush, const CXGraphicsPath& APath) {
  AGraphics->FillPath(*ABrush, *APath);
  AGraphics->DrawPath(*New<TCXPen>(ABrush, 1.0f), *APath);
}
} // namespace

// ---------------------------------------------------------------------------
// TKRBasicLed

void TKRBasicLed::FillBodyShape(const CXGraphics& AGraphics, const TCXRectF& ARect, TAlphaColor AColor) {
  // Uses the corner that the last IntDraw stored. That value can be below 0 when the border is
  // wider than the corner size, hence the lower limit.
  FillAndOutline(AGraphics, CXBrush(New<TCXSolidBrush>(AColor)),
                 BodyPath(FBorder->Shape(), ARect, std::max(FCorner.load(), 0.0f)));
}

KV_CLASS_IMPL(TKRBasicLed)
KV_PUBLISHED(TKRBasicLed) {
  Published.Unit("KRLed")
      .Property("Border", &TKRBasicLed::Border, &TKRBasicLed::SetBorder)
      .Property("ShowReflection", &TKRBasicLed::ShowReflection, &TKRBasicLed::SetShowReflection).Default(true)
      .Attr<TMemberCategoryAttribute>(TVisualMemberCategory::ClassInfo())
      .Property("ShowGlow", &TKRBasicLed::ShowGlow, &TKRBasicLed::SetShowGlow).Default(true)
      .Attr<TMemberCategoryAttribute>(TVisualMemberCategory::ClassInfo());
}

TKRBasicLed::TKRBasicLed(TComponent* AOwner) : TJQBasicControl(AOwner), FBorder{this, this} {
  FBorder->BevelOuter()->Width()->SetValueDefault(0.1f);
  FBorder->BevelInner()->Width()->SetValueDefault(0.1f);
  FBorder->CornerSize()->SetValueDefault(0.3f);
  // In a constructor this call reaches the SetBounds of this class, not an override. The one in
  // TKRExternalLed uses FElements, which is not built yet at this point.
  SetBounds(Left(), Top(), 20, 20);
}

void TKRBasicLed::BeforeDestruction() {
  // Queued glow steps go with the LED.
  RemoveMainThreadExecute(this);
  inherited::BeforeDestruction();
}

TKRBasicLed::~TKRBasicLed() {
  // Removed a second time because InvalidateClearGlow on a worker queues its step without looking
  // at csDestroying, and the queued steps hold a bare pointer to this LED.
  RemoveMainThreadExecute(this);
  // The window goes before the bitmap it was last given.
  ReleaseGlowWindow();
  FDelayNotify = nullptr;
  ClearBitmap();
}

void TKRBasicLed::SetShowReflection(bool AValue) {
  // The reflection is painted by IntDraw inside the body, so a repaint is enough; the glow window
  // is not concerned.
  FLock->GetAccess()->Setter(FShowReflection, AValue, [this] { Invalidate(); });
}
void TKRBasicLed::SetShowGlow(bool AValue) {
  // The glow may live in its own window, which a repaint of the LED alone need not reach, so the
  // glow step is queued as well.
  FLock->GetAccess()->Setter(FShowGlow, AValue, [this] { InvalidateGlow(); });
}

IKVGlowWindow* TKRBasicLed::GlowWindow() const { return FGlowWindow.Get(); }

void TKRBasicLed::ReleaseGlowWindow() { FGlowWindow = nullptr; }
void TKRBasicLed::ClearBitmap() {
  delete FGlowBitmap;
  FGlowBitmap = nullptr;
}

// Reads the control state, which belongs to the main thread; a worker in InvalidateGlow therefore
// tests only the component state and leaves this call to the queued step.
bool TKRBasicLed::GlowBlocked() const {
  return ComponentState().Contains(csDesigning) || ComponentState().Contains(csDestroying) ||
         ControlState().Contains(csDestroyingHandle);
}

// Repaints the LED, marks the glow stale by clearing FGlowValid and queues UpdateGlow for the main
// thread. While FDelayNotify is set the step leaves the glow alone, since the notification runs
// UpdateGlow itself.
void TKRBasicLed::InvalidateGlow() {
  Invalidate();
  if (!IsMainThread()) {
    // The control's state (its parent, its handle's state) is the main
    // thread's: a worker reads none of it and queues the step, which decides
    // there. The component state is atomic.
    if (ComponentState().Contains(csDesigning) || ComponentState().Contains(csDestroying)) return;
    MainThreadExecute(this, true, [this] {
      // Tested again here, because the LED can have begun its destruction, or the loss of its
      // handle, since the step was queued.
      if (GlowBlocked()) return;
      FGlowValid = false;
      if (Parent() && !FDelayNotify) UpdateGlow();
    }, /*ACoalesce*/ true);
    return;
  }
  if (GlowBlocked()) return;
  FGlowValid = false;
  // Without a parent there is no window to hold the glow; SetParent deals with it once there is
  // one.
  if (!Parent()) return;
  MainThreadExecute(this, true, [this] {
    // A Paint between the queueing and this step may have run UpdateGlow and set the flag.
    // Clearing it again makes the step rebuild the glow from the state of this moment.
    FGlowValid = false;
    if (!FDelayNotify) UpdateGlow();
  }, /*ACoalesce*/ true);
}

// Like InvalidateGlow, but the glow bitmap is also dropped and made anew, for changes of size or
// colour. A worker does not touch the flag or the bitmap: it repaints the LED and queues the whole
// call, which then runs the main thread branch.
void TKRBasicLed::InvalidateClearGlow() {
  if (IsMainThread()) {
    FFlushGlowBitmap = true;
    InvalidateGlow();
    return;
  }
  Invalidate();
  MainThreadExecute(this, true, [this] {
    FFlushGlowBitmap = true;
    InvalidateGlow();
  }, true);
}

void TKRBasicLed::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  // The glow window does not follow the LED by itself, being a child of the parent, so each change
  // of bounds has to renew its place and its picture.
  InvalidateClearGlow();
}

// The glow window is the parent's child, not the LED's: hiding the LED
// leaves it shown unless the glow step hides it.
void TKRBasicLed::CMVisibleChanged(TMessage& M) {
  inherited::CMVisibleChanged(M);
  InvalidateGlow();
}

void TKRBasicLed::Loaded() {
  inherited::Loaded();
  // SetParent leaves out the glow window while csLoading is set. The inherited call has ended that
  // state, so setting the same parent again now makes the window or the notification.
  SetParent(Parent());
}

// Drops the window of the former parent and prepares one for the new parent: at once when the form
// is already showing, else through a notification that runs UpdateGlow later. While csLoading is
// set neither is made, and Loaded calls again.
void TKRBasicLed::SetParent(TWinControl* AParent) {
  inherited::SetParent(AParent);
  if (ComponentState().Contains(csDesigning)) return;
  // A contained LED is drawn onto its host's surface and has its glow painted there, so it needs
  // neither a window nor a notification.
  if (IsContained()) {
    FDelayNotify = nullptr;
    return;
  }
  ReleaseGlowWindow();
  if (!AParent || ComponentState().Contains(csLoading)) return;
  TCustomForm* form = GetParentForm(this);
  if (form && form->Visible() && form->HandleAllocated() && form->Showing()) {
    // The bounds are provisional, 10 pixels beyond the LED on each side: a 20 x 20 LED at (50, 50)
    // gets a 40 x 40 window at (40, 40). UpdateGlow sets the exact ones.
    FGlowWindow = Ref<IKVGlowWindow>(TKVGlowWindow::Create(AParent->Handle(), TPoint{Left() - 10, Top() - 10},
                                                           TSize{Width() + 20, Height() + 20},
                                                           [this](HWND) { InvalidateGlow(); }));
    FGlowCreatedDirectly = true;
  } else if (!FDelayNotify) {
    FDelayNotify = Ref<IKVDelayCreateNotify>(TKVDelayCreateNotify::Create(AParent, [this] {
      FDelayNotify = nullptr;
      UpdateGlow();
    }));
  }
}

void TKRBasicLed::Paint() {
  // The glow comes before the LED's own painting because IntDraw looks at FGlowWindow to decide
  // whether it has to draw the glow itself. While FGlowValid is set and no flush is pending the
  // call returns early, so ordinary repaints cost little.
  if (!FDelayNotify && IsMainThread()) UpdateGlow();
  inherited::Paint();
}

// Brings the glow window in line with the LED: makes it if needed, places it, renders the glow
// into the bitmap, and shows or hides it by the LED's state. Runs on the main thread. The early
// exits for a hidden form or control leave FGlowValid false, so a later Paint tries again.
void TKRBasicLed::UpdateGlow() {
  // Handled before the test of FGlowValid, so that a pending flush forces a new picture even when
  // the present one still counts as valid.
  if (FFlushGlowBitmap) {
    FFlushGlowBitmap = false;
    ClearBitmap();
    FGlowValid = false;
  }
  if (FGlowValid || GlowBlocked() || IsContained()) return;
  if (!ShowGlow()) {
    // No glow is a finished state too: marked valid, it costs nothing until SetShowGlow clears the
    // flag through InvalidateGlow.
    FGlowValid = true;
    ReleaseGlowWindow();
    return;
  }
  TCustomForm* form = GetParentForm(this);
  TWinControl* parent = Parent();
  if (!FGlowWindow) {
    // FGlowValid stays false here, so the window is made by a later call, when the form shows.
    if (!form || !parent || !form->Visible() || !form->Showing()) return;
    FGlowWindow = Ref<IKVGlowWindow>(TKVGlowWindow::Create(parent->Handle(), TPoint{Left() - 10, Top() - 10},
                                                           TSize{Width() + 20, Height() + 20},
                                                           [this](HWND) { InvalidateGlow(); }));
  }
  if (!form || !parent) {
    FGlowWindow->Hide();
    FGlowValid = false;
    return;
  }
  if (!form->Showing() || !Showing()) {
    FGlowWindow->Hide();
    FGlowValid = false;
    return;
  }
  if (!parent->Visible()) {
    FGlowWindow->Hide();
    return;
  }
  // Set before the geometry is checked: a border that leaves no room for a glow is then not
  // measured again at every Paint, only after the next invalidation.
  FGlowValid = true;

  // Geometry.
  float w = float(Width() - 1), h = float(Height() - 1);
  const float m = std::min(w, h);
  if (FBorder->KeepSquare()) w = h = m;
  // T is the border of both sides together. The glow reaches beyond the body by half the body's
  // shorter side: a 20 x 20 LED has w = h = m = 19, and with T = 4 its body is 15 and its glow 15
  // + 15 = 30, which is 19 + 19 - 8.
  const float T = FBorder->Thickness(m);
  // A border that leaves the glow no area (or one larger than a bitmap) shows none.
  const float gwf = w + m - 2 * T, ghf = h + m - 2 * T;
  // Written as a negated condition so that a size that is not a number also ends here, before the
  // unsaturated rounding below.
  if (!(gwf >= 1 && ghf >= 1 && gwf < float(TCXImage::MaxSide) && ghf < float(TCXImage::MaxSide))) {
    FGlowWindow->Hide();
    return;
  }
  const int32_t gw = RoundEven(gwf), gh = RoundEven(ghf);
  int32_t x, y;
  if (FBorder->KeepSquare()) {
    // The square lies in the middle of the control, so half the spare length is added. A 40 x 20
    // LED has k = 20 and its glow starts 10 pixels further right than that of a 20 x 20 one.
    const int32_t k = std::min(Width(), Height());
    x = (Width() - k) / 2 + RoundEven(-gw / 4.0 + T / 2);
    y = (Height() - k) / 2 + RoundEven(-gh / 4.0 + T / 2);
  } else {
    // Half the body's shorter side to the left of and above the body: with gw = gh = 30 and T = 4
    // this is -7.5 + 2 = -5.5, rounded to the even -6.
    x = y = RoundEven(-std::min(gw, gh) / 4.0 + T / 2);
  }
  // The window is placed in the parent's client coordinates, while x and y are the LED's own; both
  // corners therefore go by way of the screen.
  const TPoint topLeft = parent->ScreenToClient(ClientToScreen(TPoint{x, y}));
  const TPoint bottomRight = parent->ScreenToClient(ClientToScreen(TPoint{x + gw, y + gh}));
  const TSize size{bottomRight.X - topLeft.X + 2, bottomRight.Y - topLeft.Y + 2};
  FGlowWindow->SetBounds(topLeft.X, topLeft.Y, size.cx, size.cy);

  if (!FGlowBitmap) FGlowBitmap = new TBitmap();
  FGlowBitmap->SetPixelFormat(pf32bit);
  // The two extra pixels hold the half pixel added in the PaintGlow call below and the whole one
  // PaintGlow adds to most shapes: for gw = 30 that is 31.5 of 32.
  FGlowBitmap->SetSize(gw + 2, gh + 2);
  {
    CXGraphics graphics(FGlowBitmap->Canvas()->Graphics());
    graphics->Clear(0x00000000);
    // The clip has to be set before the glow is painted, and after SetSize, since the bitmap's
    // canvas is used to work it out.
    ClipGlowToVisible(graphics, parent->ClientToScreen(topLeft), size);
    // Held while the colour and the shape are read. If no section is given the bitmap stays
    // transparent, so the window shows no glow.
    Ref<ILockSection> section = FLock->ReadLock();
    if (section) {
      if (AntiAlias()) graphics->SetSmoothingMode(SmoothingModeAntiAlias);
      PaintGlow(graphics, 0, 0, gw + 0.5f, gh + 0.5f);
    }
    // Finishes the drawing before the bitmap is handed to the window.
    graphics->Flush();
  }
  FGlowWindow->SetBitmap(FGlowBitmap, topLeft, size);
  // The picture is renewed for an unlit LED too; only the window's visibility depends on the
  // state.
  if (GetIsOn())
    FGlowWindow->Show();
  else
    FGlowWindow->Hide();
  if (FGlowCreatedDirectly) FDelayNotify = nullptr;
}

// The glow shows only where its window would not cover what covers the LED:
// start at the parent's window, go up while the next window is shown and
// holds the glow's rectangle, take that window's visible part, less every
// window stacked above the LED (its siblings above it, those of its parents,
// top-level windows above its form).
void TKRBasicLed::ClipGlowToVisible(const CXGraphics& AGraphics, TPoint AScreenPos, TSize ASize) {
  KRClipGlowToVisible(this, FGlowBitmap, AGraphics, AScreenPos, ASize);
}

// Needs a control with a parent, as the climb starts there. When a region call fails, the graphics
// keeps the clip it had and the whole glow is drawn.
void KRClipGlowToVisible(TWinControl* AControl, TBitmap* ABitmap, const CXGraphics& AGraphics, TPoint AScreenPos,
                         TSize ASize) {
  const TRect glow{AScreenPos.X, AScreenPos.Y, AScreenPos.X + ASize.cx, AScreenPos.Y + ASize.cy};
  auto screenRect = [](TWinControl* AControl) {
    const TPoint p = AControl->ClientToScreen(TPoint{0, 0});
    return TRect{p.X, p.Y, p.X + AControl->Width(), p.Y + AControl->Height()};
  };
  auto holds = [](const TRect& AOuter, const TRect& AInner) {
    return AOuter.Left <= AInner.Left && AOuter.Top <= AInner.Top && AOuter.Right >= AInner.Right &&
           AOuter.Bottom >= AInner.Bottom;
  };
  TWinControl* window = AControl->Parent();
  // A window that does not hold the whole glow ends the climb, so the glow is not cut at the edge
  // of that window or of those above it.
  while (TWinControl* next = window->Parent()) {
    if (!next->Showing() || !holds(screenRect(next), glow)) break;
    window = next;
  }
  // The region belongs to this function and is deleted below, before the early return for a failed
  // call.
  const HRGN region = CreateRectRgn(0, 0, 0, 0);
  bool clipped = GetVisibleRgn(window->Handle(), region, true) != RGN_ERROR &&
                 ExcludeCoveringRgn(AControl->Handle(), region) != RGN_ERROR;
  std::vector<TRect> rects;
  if (clipped) {
    // The region is in screen coordinates and the bitmap starts at the glow's corner: with the
    // glow at 94, a visible part beginning at 110 begins at 16 in the bitmap.
    OffsetRgn(region, -glow.Left, -glow.Top);
    TCanvas* canvas = ABitmap->Canvas();
    // The canvas serves only to turn the region into rectangles; its own clip is reset right
    // after, so that later drawing on the bitmap is not limited by it.
    clipped = SelectClipRgn(canvas->Handle(), region) != RGN_ERROR && canvas->ClipRegion(rects);
    canvas->ResetClipRegion();
  }
  DeleteObject(region);
  if (!clipped) return;
  Ref<TCXRegion> visible = New<TCXRegion>();
  // Emptied first so that the union holds the visible rectangles alone. If there are none, the
  // clip is empty and nothing of the glow is drawn.
  visible->MakeEmpty();
  for (const TRect& r : rects) visible->Union(TCXRectF{float(r.Left), float(r.Top), float(r.Width()), float(r.Height())});
  AGraphics->SetClip(*visible, CombineModeReplace);
}

// Fills the glow as one gradient running from the outline of the glow to its centre. The body is
// not cut out: the blend falls back to transparent towards the middle. The corner comes from the
// last IntDraw.
void TKRBasicLed::PaintGlow(const CXGraphics& AGraphics, float X, float Y, float AWidth, float AHeight) {
  // As in the glow window: a border that leaves the glow no area, or makes it
  // larger than a bitmap, shows none (its path would have no inside for the
  // gradient).
  if (!(AWidth >= 1 && AHeight >= 1 && AWidth < float(TCXImage::MaxSide) && AHeight < float(TCXImage::MaxSide)))
    return;
  const TJQBorderShape shape = FBorder->Shape();
  // The quarter rounds the glow's corners more than the body's, so even a plain rectangle has a
  // soft glow: with a shorter side of 30.5 it is 7.625, to which the round shapes add their own
  // corner.
  const float quarter = std::min(AWidth, AHeight) / 4, corner = FCorner.load();
  const TCXRectF wide{X, Y, AWidth + 1, AHeight + 1}, exact{X, Y, AWidth, AHeight};
  CXGraphicsPath path;
  switch (shape) {
  case bshEllipse: path = BodyPath(bshEllipse, wide, 0); break;
  case bshRectangle: path = KRRoundRectPath(wide, quarter); break;
  case bshRoundRectangle: path = KRRoundRectPath(wide, quarter + corner); break;
  case bshDiamond: path = BodyPath(bshDiamond, exact, 0); break;
  case bshRoundDiamond:
  default: path = BodyPath(bshRoundDiamond, wide, quarter + corner); break;
  }
  if (!FitsABitmap(path->GetBounds())) return;
  Ref<TCXPathGradientBrush> brush;
  // Nor over a shape a corner not finite left without an inside.
  try {
    brush = New<TCXPathGradientBrush>(*path);
  } catch (const ECXException&) {
    return;
  }
  const TAlphaColor surround[] = {0x0000FFFF};
  brush->SetSurroundColors(surround);
  // Position 0 is the outline and 1 the centre; the factor is the share of the centre colour. The
  // glow rises to its full strength at 0.4 and is gone at 0.7. On a round LED with a 30 pixel glow
  // and a 15 pixel body the peak lies at radius 9, just outside the body's 7.5.
  const float factors[] = {0, 0.32f, 1, 0, 0}, positions[] = {0, 0.2f, 0.4f, 0.7f, 1};
  brush->SetBlend(factors, positions);
  const TAlphaColor active = GetActiveColor();
  // Full strength is 0.3 of the colour's own opacity: an opaque colour gives 76.
  const uint32_t alpha = uint32_t(std::min(255, RoundEven(KVGetAlpha(active) * 0.3)));
  brush->SetCenterColor((alpha << 24) | (active & 0x00FFFFFF));
  AGraphics->FillPath(*brush, *path);
}

// The glow's gradient is what costs most in a repaint, and it changes only
// with its rectangle, shape, colour and place: it is kept as a picture of the
// whole surface it is drawn on, filled there as it would be (the same pixels),
// and laid over the surface again while nothing of that changes. Drawn
// through a rotation or a scale, or onto part of a surface, it is filled as
// it is.
void TKRBasicLed::PaintGlowCached(const CXGraphics& AGraphics, float X, float Y, float AWidth, float AHeight) {
  const TCXMatrix m = AGraphics->GetTransform();
  TCXRectF surface{};
  // Only a pure translation qualifies. Otherwise surface stays zero, fails the size test below and
  // the glow is painted directly.
  if (m.M11 == 1 && m.M12 == 0 && m.M21 == 0 && m.M22 == 1) {
    const TCXGraphicsState state = AGraphics->Save();
    // Without the transform the clip bounds come in the surface's own pixels, which is what the
    // picture has to cover. Restore brings the translation back for the drawing.
    AGraphics->ResetTransform();
    surface = AGraphics->GetClipBounds();
    AGraphics->Restore(state);
  }
  // The clip has to start at the origin and have whole sizes from 1 to 4096, because the picture
  // is laid down at (0, 0) pixel for pixel and its memory grows with the surface.
  if (surface.X != 0 || surface.Y != 0 || !(surface.Width >= 1 && surface.Height >= 1 && surface.Width <= 4096 &&
                                            surface.Height <= 4096) ||
      surface.Width != std::floor(surface.Width) || surface.Height != std::floor(surface.Height)) {
    PaintGlow(AGraphics, X, Y, AWidth, AHeight);
    return;
  }
  TGlowCache key;
  // Whatever PaintGlow's result depends on has to be in the key, or an old picture would be shown
  // after a change. A new input to PaintGlow needs a field here and in SameAs.
  key.Rect = {X, Y, AWidth, AHeight};
  key.Offset = {m.DX, m.DY};
  key.Width = int32_t(surface.Width);
  key.Height = int32_t(surface.Height);
  key.Shape = FBorder->Shape();
  key.Corner = FCorner.load();
  key.Color = GetActiveColor();
  key.Smoothing = AGraphics->GetSmoothingMode();
  key.PixelOffset = AGraphics->GetPixelOffsetMode();
  // Held from the comparison to the end of the drawing, so that another thread cannot replace the
  // picture in use. The mutex is not recursive: PaintGlow must not lead back here.
  std::lock_guard<std::mutex> hold(FGlowCacheLock);
  if (!FGlowCache.Image || !FGlowCache.SameAs(key)) {
    // The new picture is made beside the old one and takes its place only when complete; an
    // exception on the way leaves the cache as it was.
    CXBitmap image = New<TCXBitmap>(key.Width, key.Height);
    {
      CXGraphics graphics = New<TCXGraphics>(CXImage(image));
      graphics->Clear(0);
      graphics->SetSmoothingMode(key.Smoothing);
      graphics->SetPixelOffsetMode(key.PixelOffset);
      graphics->SetTransform(m);
      PaintGlow(graphics, X, Y, AWidth, AHeight);
    }
    key.Image = image;
    FGlowCache = std::move(key);
  }
  const TCXGraphicsState state = AGraphics->Save();
  // The picture already contains the translation and covers the surface from its origin, so
  // drawing it under the transform would shift the glow twice.
  AGraphics->ResetTransform();
  AGraphics->SetInterpolationMode(InterpolationModeNearestNeighbor);
  AGraphics->DrawImage(*FGlowCache.Image, 0.0f, 0.0f);
  AGraphics->Restore(state);
}

// Paints from the back to the front: elements, border, back colour, body, reflection, glow.
// Without a read section nothing beyond the inherited drawing appears. Elements of other
// instruments come here through DrawAsElement with AInPlace set.
void TKRBasicLed::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
                          float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) {
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section) return;
  // One pixel less, so that outlines one pixel wide stay on the surface at the right and the
  // bottom.
  float width = AWidth - 1, height = AHeight - 1;
  const TCXGraphicsState state = AGraphics->Save();
  try {
    if (FBorder->KeepSquare()) {
      const float side = std::min(width, height);
      // Centres the square: a 40 x 20 area has width 39, height 19 and side 19, and moves by 19.5
      // - 9.5 = 10 to the right.
      AGraphics->TranslateTransform(width / 2 - side / 2, height / 2 - side / 2);
      width = height = side;
    }
    TCXRectF R{0, 0, width, height};
    const float m = std::min(width, height);
    TJQControlBevel* outer = FBorder->BevelOuter();
    TJQControlBevel* inner = FBorder->BevelInner();
    const float A = outer->Width()->Get(m), B = inner->Width()->Get(m), C = FBorder->Width()->Get(m);
    const float O = outer->Enabled() ? A : 0;
    const float T = FBorder->Thickness(m);
    if (AntiAlias()) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
    IntElementsDraw(AGraphics, T, width, height, AContoursOnly, AXCoef, AYCoef);
    TPointF offsets{0, 0}, scales{1, 1};
    // From here on R is the area of the body within the border, and offsets and scales serve to
    // place the glow.
    FBorder->Draw(AGraphics, R, offsets, scales);
    const TJQBorderShape shape = FBorder->Shape();
    // The body's corner is the outer one less the border parts around it, which count more along a
    // diamond. With a corner size of 6, B = 2, O = 2 and C = 0 a round rectangle gets 6 - 1 - 2 =
    // 3 and a round diamond 6 - 4 - 2 = 0.
    float corner = shape == bshRoundDiamond ? FBorder->CornerSize()->Get(m) - 2 * B - O - 2 * C
                                            : FBorder->CornerSize()->Get(m) - B / 2 - O - C;
    // Sizes that are not numbers give square corners.
    if (std::isnan(corner)) corner = 0;
    // Stored before the back colour is drawn, as FillBodyShape reads it. It is kept unlimited,
    // possibly below 0; the body's own path uses the value limited to 0 below.
    FCorner.store(corner);
    DrawLedBackColor(AGraphics, R);
    const float bodyCorner = std::max(corner, 0.0f);
    const CXGraphicsPath body = BodyPath(shape, R, bodyCorner);
    FillAndOutline(AGraphics, CXBrush(New<TCXSolidBrush>(GetCurrentColor())), body);
    // A body without area (a tiny LED, a border as wide as it), or larger
    // than a bitmap (a bevel far below 0), has no reflection.
    if (FShowReflection && R.Width > 0 && R.Height > 0 && R.Width < float(TCXImage::MaxSide) &&
        R.Height < float(TCXImage::MaxSide) && FitsABitmap(body->GetBounds())) {
      CXGraphicsPath ellipse = New<TCXGraphicsPath>();
      // The ellipse is moved up and left and is smaller than the body, which puts the light off
      // centre: for a body 22 wide at 0 it starts at -1 and is about 17.85 wide, so its centre is
      // near 7.9 instead of 11.
      ellipse->AddEllipse(R.X - R.Width / 22, R.Y - R.Height / 22, R.Width - R.Width / 5.3f,
                          R.Height - R.Height / 5.3f);
      Ref<TCXPathGradientBrush> shine = New<TCXPathGradientBrush>(*ellipse);
      const TAlphaColor surround[] = {0x00000000};
      shine->SetSurroundColors(surround);
      // Mostly opaque white in the ellipse's centre, fading to nothing at its edge, so the body's
      // colour stays visible around it.
      shine->SetCenterColor(0xD7FFFFFF);
      FillAndOutline(AGraphics, CXBrush(shine), body);
    }
    // In place, or where no glow window can be had: the glow drawn here.
    const bool glowHere = AInPlace || (!FGlowWindow && !ComponentState().Contains(csDesigning) &&
                                       QGuiApplication::platformName() != QLatin1String("xcb"));
    if (glowHere && !AContoursOnly && FShowGlow && GetIsOn()) {
      const float n = std::min(R.Width, R.Height);
      // Half the body's shorter side is added on each side, as in UpdateGlow: with a body of 15 x
      // 15 and zero offsets the glow starts at -7.5 and is 30 wide.
      PaintGlowCached(AGraphics, -n / 2 + offsets.X * scales.X, -n / 2 + offsets.Y * scales.Y,
                      n + R.Width + 2 * offsets.X * scales.X, n + R.Height + 2 * offsets.Y * scales.Y);
    }
  } catch (...) {
    AGraphics->Restore(state);
    throw;
  }
  AGraphics->Restore(state);
}

// ---------------------------------------------------------------------------
// The colour bases

KV_CLASS_IMPL(TKRBasicInactiveColorLed)
KV_PUBLISHED(TKRBasicInactiveColorLed) {
  Published.Unit("KRLed")
      .Property("InactiveColor", &TKRBasicInactiveColorLed::InactiveColor, &TKRBasicInactiveColorLed::SetInactiveColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF808080))
      .Attr<TMemberCategoryAttribute>(TVisualMemberCategory::ClassInfo());
}
void TKRBasicInactiveColorLed::SetInactiveColor(TAlphaColor AValue) {
  // This colour belongs to the unlit state, in which no glow is shown, so a repaint is enough.
  FLock->GetAccess()->Setter(FInactiveColor, AValue, [this] { Invalidate(); });
}

KV_CLASS_IMPL(TKRColorLed)
KV_PUBLISHED(TKRColorLed) {
  Published.Unit("KRLed")
      .Property("Color", &TKRColorLed::Color, &TKRColorLed::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFF00FF00))
      .Attr<TMemberCategoryAttribute>(TVisualMemberCategory::ClassInfo())
      .Property("InactiveColor", &TKRColorLed::InactiveColor, &TKRColorLed::SetInactiveColor)
      .Attr<TMemberCategoryAttribute>(TVisualMemberCategory::ClassInfo());
}
TKRColorLed::TKRColorLed(TComponent* AOwner) : TKRBasicLed(AOwner), FInactiveColor{this, this} {}
void TKRColorLed::SetColor(TAlphaColor AValue) {
  // The glow is painted in the LED's colour, so its picture has to be made anew along with the
  // body.
  FLock->GetAccess()->Setter(FColor, AValue, [this] { InvalidateClearGlow(); });
}
TAlphaColor TKRColorLed::GetCurrentColor() {
  // Read once, so that the channels below come from the same colour even if it is changed
  // meanwhile.
  const TAlphaColor color = Color();
  if (GetIsOn()) return color;
  if (!FInactiveColor->AutoColor()) return FInactiveColor->Color();
  // The unlit colour keeps the opacity and takes a third of each channel: 0xFF00FF00 becomes
  // 0xFF005500.
  return KVMakeColor(KVGetAlpha(color), KVGetRed(color) / 3, KVGetGreen(color) / 3, KVGetBlue(color) / 3);
}

// ---------------------------------------------------------------------------
// The pin-driven LED and its forms

KV_CLASS_IMPL(TKRExternalLed)
KV_PUBLISHED(TKRExternalLed) {
  // InputPin has no setter: the pin belongs to the LED, and only its connection can change.
  Published.Unit("KRLed")
      .Property("Value", &TKRExternalLed::Value, &TKRExternalLed::SetValue).Stored(&TKRExternalLed::IsValueStored)
      .Property("Elements", &TKRExternalLed::Elements, &TKRExternalLed::SetElements)
      .Property("OnChange", &TKRExternalLed::OnChange, &TKRExternalLed::SetOnChange).Default(nullptr)
      .Property("InputPin", &TKRExternalLed::InputPin)
      .Attr<RZPrimaryPinAttribute>();
}

// The element list and the pin are given the LED's own lock, so elements, incoming values and
// drawing share one. A value arriving at the pin takes the same way as one set by code, through
// SetValue.
TKRExternalLed::TKRExternalLed(TComponent* AOwner)
    : TKRColorLed(AOwner),
      FElements(TKVComponentElements::Create(this, FLock, [this] { Invalidate(); }, [] {})) {
  FInputPin = TRZBoolSinkPin::Create(this, Ref<IBasicLock>(FLock.Get()),
                                     [this](TRZBasicPin*, const bool& AValue, bool) { SetValue(AValue); });
  FInputPin->SetName("InputPin");
}

void TKRExternalLed::BeforeDestruction() {
  KRAdoptElements(this, FElements);
  inherited::BeforeDestruction();
}

TKRExternalLed::~TKRExternalLed() { FreeObject(FElements); }

// Read under the lock: a diagram is saved (and its undo steps taken) while values arrive.
bool TKRExternalLed::IsValueStored() const { return Value() && !FInputPin->IsConnected(); }

// The flag lifts the news of a change out of the setter: the temporary access ends with its
// statement, so the repaint and OnChange run after it. Setting the same value again raises no
// event. The handler runs on the caller's thread.
void TKRExternalLed::SetValue(bool AValue) {
  bool changed = false;
  FLock->GetAccess()->Setter(FValue, AValue, [&changed] { changed = true; });
  if (!changed) return;
  InvalidateGlow();
  if (TNotifyEvent event = OnChange()) event(this);
}

void TKRExternalLed::SetListOwner(TComponent* AOwner) {
  // An LED taken out of its list gives up its connection first, so that no more values reach it
  // through the pin.
  if (!AOwner) FInputPin->Disconnect();
  inherited::SetListOwner(AOwner);
}

void TKRExternalLed::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
  // The elements are sized as fractions of the LED, so what they derived from the old bounds no
  // longer holds.
  KRInvalidateElementSizes(FElements);
}

void TKRExternalLed::InvalidateRange() {
  inherited::InvalidateRange();
  // Left out during destruction, when the elements are being taken down.
  if (!ComponentState().Contains(csDestroying)) KRInvalidateElementSizes(FElements);
}

void TKRExternalLed::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  inherited::GetChildren(AProc, ARoot);
  // Streaming finds the elements through this call; without it they would not be saved with the
  // LED.
  FElements->GetChildren(AProc, ARoot);
}

void TKRExternalLed::SetChildOrder(TComponent* AChild, int32_t AOrder) {
  inherited::SetChildOrder(AChild, AOrder);
  FElements->SetChildOrder(AChild, AOrder);
}

void TKRExternalLed::IntElementsDraw(const CXGraphics& AGraphics, float T, float W, float H, bool AContoursOnly,
                                     float AXCoef, float AYCoef) {
  DrawBodyElements(AGraphics, FElements, T, W, H, AContoursOnly, AXCoef, AYCoef);
}

// Draws the elements clipped to the ellipse inside the border, whatever the border's shape: with T
// = 4 and W = 19 it starts at 2 and is 15 wide. The existing clip is narrowed, not replaced, so a
// host's clip still holds.
void TKRBasicLed::DrawBodyElements(const CXGraphics& AGraphics, TKVComponentElements* AElements, float T, float W,
                                   float H, bool AContoursOnly, float AXCoef, float AYCoef) {
  if (AElements->Count() == 0) return;
  // The clip goes back with the state.
  const TCXGraphicsState state = AGraphics->Save();
  CXGraphicsPath inside = New<TCXGraphicsPath>();
  inside->AddEllipse(T / 2, T / 2, W - T, H - T);
  AGraphics->SetClip(*inside, CombineModeIntersect);
  try {
    KRDrawElements(AGraphics, AElements, AntiAlias(), AContoursOnly, W, H, AXCoef, AYCoef);
  } catch (...) {
    AGraphics->Restore(state);
    throw;
  }
  AGraphics->Restore(state);
  if (AntiAlias()) AGraphics->SetSmoothingMode(SmoothingModeAntiAlias);
}

KV_CLASS_IMPL(TKRLed)
KV_PUBLISHED(TKRLed) {
  Published.Unit("KRLed")
      .Attr<CategoryAttribute>(TGaugeryDisplaysToolbarCategory::ClassInfo())
      .Property("Background", &TKRLed::Background, &TKRLed::SetBackground);
}
TKRLed::TKRLed(TComponent* AOwner) : TKRExternalLed(AOwner), FBackground{this, this} {}

KV_CLASS_IMPL(TKRLedLayer)
KV_PUBLISHED(TKRLedLayer) { Published.Unit("KRLed"); }

// ---------------------------------------------------------------------------
// The element forms

void TKRBasicLed::DrawAsElement(const CXGraphics& AGraphics, TJQElement2DSize* ASize, TJQElementOffsets* APosition,
                                bool AContoursOnly, float rx, float ry, float AHostWidth, float AHostHeight,
                                float AXCoef, float AYCoef) {
  // A hidden element draws nothing. KRDrawElement has already squared and centred the size, so
  // IntDraw gets equal sides when KeepSquare is set. AInPlace is passed as true, so the glow goes
  // onto the host's surface.
  if (!Visible()) return;
  KRDrawElement(AGraphics, ASize, APosition, rx, ry, AHostWidth, AHostHeight, FBorder->KeepSquare(),
                [&](float w, float h) {
                  IntDraw(AGraphics, AXCoef, AYCoef, w, h, AHostWidth, AHostHeight, true, AContoursOnly);
                });
}

namespace {
// The modes differ only at the threshold itself: 5 against 5 is lit for the two Equal modes alone.
// A value that is not a number is unlit in each mode.
bool Detects(TWYLevelDetectMode AMode, double ACurrent, double AThreshold) {
  switch (AMode) {
  case dmAbove: return ACurrent > AThreshold;
  case dmAboveEqual: return ACurrent >= AThreshold;
  case dmBelow: return ACurrent < AThreshold;
  case dmBelowEqual: return ACurrent <= AThreshold;
  }
  return false;
}

// The time-of-day part of a date-time.
double TimeOfDay(TDateTime ATime) { return std::fabs(double(ATime) - std::trunc(double(ATime))); }

} // namespace

KV_CLASS_IMPL(TKRExternalLedElement)
KV_PUBLISHED(TKRExternalLedElement) {
  Published.Unit("KRLed")
      KR_PUBLISH_PLACEMENT(TKRExternalLedElement);
}
TKRExternalLedElement::TKRExternalLedElement(TComponent* AOwner, float ASize, float AY)
    : TKRExternalLed(AOwner), FPlacement(this, ASize, ASize, 0, AY) {}
void TKRExternalLedElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight,
                                 float AHostWidth, float AHostHeight, float AXCoef, float AYCoef) {
  DrawAsElement(AGraphics, Size(), Position(), AContoursOnly, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef,
                AYCoef);
}

KV_CLASS_IMPL(TKRExternalLedMatrixLayer)
KV_PUBLISHED(TKRExternalLedMatrixLayer) { Published.Unit("KRLed"); }
void TKRExternalLedMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  if (!Visible()) return;
  // The side is a fraction of the buffer's shorter side, the place a fraction of the full width
  // and height: in a 64 x 32 buffer a size of 0.5 gives 16, and an X of 0.25 gives 16.
  const float m = float(std::min(ABufferWidth, ABufferHeight));
  // Saturated: a huge size or place stored for the layer gives the nearer end of the range, not a number 0.
  const int32_t side = KRRoundInt(std::min(Size()->Width() * m, Size()->Height() * m));
  const int32_t x = KRRoundInt(Position()->X() * float(ABufferWidth)), y = KRRoundInt(Position()->Y() * float(ABufferHeight));
  // A size of 0, below 0 or not a number renders nothing.
  if (side > 0) IntRender(x, y, side, side, ABuffer, ABufferWidth, ABufferHeight);
}

KV_CLASS_IMPL(TKRExternalLedMatrixElement)
KV_PUBLISHED(TKRExternalLedMatrixElement) { Published.Unit("KRLed"); }

KV_CLASS_IMPL(TKRBasicLevelDetectLedElement)
KV_PUBLISHED(TKRBasicLevelDetectLedElement) {
  // The default colour named here must stay equal to the one the constructor sets: a property that
  // has its default value is left out when saving.
  Published.Unit("KRLed")
      KR_PUBLISH_PLACEMENT(TKRBasicLevelDetectLedElement)
      .Property("Mode", &TKRBasicLevelDetectLedElement::Mode, &TKRBasicLevelDetectLedElement::SetMode).Default(dmAbove)
      .Property("Color", &TKRBasicLevelDetectLedElement::Color, &TKRBasicLevelDetectLedElement::SetColor)
      .Alias<TAlphaColorAlias>().Default(TAlphaColor(0xFFFF0000));
}
TKRBasicLevelDetectLedElement::TKRBasicLevelDetectLedElement(TComponent* AOwner)
    : TKRColorLed(AOwner), FPlacement(this, 0.1f, 0.1f, 0, 0.5f) {
  // The inherited colour starts as green; a detector starts as red, in agreement with its
  // published default.
  SetColor(0xFFFF0000);
}
// The element is drawn by its host, so a change has to reach the owner of the list it is in.
void TKRBasicLevelDetectLedElement::Invalidate() { KRInvalidateElement(this, GetList()); }
void TKRBasicLevelDetectLedElement::SetMode(TWYLevelDetectMode AValue) {
  FLock->GetAccess()->Setter(FMode, AValue, [this] { Invalidate(); });
}
void TKRBasicLevelDetectLedElement::DrawDetector(const CXGraphics& AGraphics, double ACurrent, double AThreshold,
                                                 float AHalfWidth, float AHalfHeight, float AHostWidth,
                                                 float AHostHeight, float AXCoef, float AYCoef) {
  if (!Visible()) return;
  {
    // The section ends with this block, before the drawing, because IntDraw takes a read section
    // of its own.
    Ref<ILockSection> section = FLock->ReadLock();
    if (!section) return;
    FLit = Detects(FMode, ACurrent, AThreshold);
  }
  DrawAsElement(AGraphics, Size(), Position(), false, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef,
                AYCoef);
}

KV_CLASS_IMPL(TKRLevelDetectLedElement)
KV_PUBLISHED(TKRLevelDetectLedElement) {
  Published.Unit("KRLed").Property("Level", &TKRLevelDetectLedElement::Level, &TKRLevelDetectLedElement::SetLevel)
      .Default(0.0);
}
void TKRLevelDetectLedElement::SetLevel(double AValue) {
  FLock->GetAccess()->Setter(FLevel, AValue, [this] { Invalidate(); });
}
// The range is ignored: Level is compared with the value in the gauge's own units, not as a part
// of its range. The value is only kept here, and the next AnalogDraw uses it.
void TKRLevelDetectLedElement::SetMinMaxValue(double, double, double AValue) {
  Ref<ILockSection> section = FLock->WriteLock();
  if (section) FValue = AValue;
}
void TKRLevelDetectLedElement::AnalogDraw(const CXGraphics& AGraphics, bool, float AHalfWidth, float AHalfHeight,
                                          float AHostWidth, float AHostHeight, float AXCoef, float AYCoef) {
  double value, level;
  {
    // Value and level are copied in one section, so that the comparison sees a matching pair.
    Ref<ILockSection> section = FLock->ReadLock();
    if (!section) return;
    value = FValue;
    level = FLevel;
  }
  DrawDetector(AGraphics, value, level, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef, AYCoef);
}

KV_CLASS_IMPL(TKRBasicTimeDetectLedElement)
KV_PUBLISHED(TKRBasicTimeDetectLedElement) { Published.Unit("KRLed"); }

KV_CLASS_IMPL(TKRTimeDetectLedElement)
KV_PUBLISHED(TKRTimeDetectLedElement) {
  Published.Unit("KRLed")
      .Property("Time", &TKRTimeDetectLedElement::Time, &TKRTimeDetectLedElement::SetThresholdTime)
      .Default(TDateTime(0));
}
void TKRTimeDetectLedElement::SetThresholdTime(TDateTime AValue) {
  FLock->GetAccess()->Setter(FTime, AValue, [this] { Invalidate(); });
}
void TKRTimeDetectLedElement::SetTime(TDateTime ATime) {
  Ref<ILockSection> section = FLock->WriteLock();
  // Only the time of day is kept, so the comparison repeats daily. At midnight the current time
  // drops back to 0, and with dmAbove the LED goes out.
  if (section) FCurrent = TDateTime(TimeOfDay(ATime));
}
void TKRTimeDetectLedElement::TimeDraw(const CXGraphics& AGraphics, bool, float, float, float AHalfWidth,
                                       float AHalfHeight, float AHostWidth, float AHostHeight, float, float,
                                       float AXCoef, float AYCoef) {
  double current, threshold;
  {
    Ref<ILockSection> section = FLock->ReadLock();
    if (!section) return;
    current = double(FCurrent);
    // FTime keeps the value as it was set, including a date, and only the comparison drops it: a
    // threshold of 45000.5 is noon, and a current time of 0.75, 18 o'clock, is above it.
    threshold = TimeOfDay(FTime);
  }
  DrawDetector(AGraphics, current, threshold, AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, AXCoef, AYCoef);
}

// ---------------------------------------------------------------------------

KV_REGISTER_PKG(KRLed::RegisterPkg)
void KRLed::RegisterPkg() {
  // The LED's forms are registered together, while the two detectors go to the hosts that feed
  // them: the level one to gauges, the time one to clocks.
  KRRegisterDisplay(TKRLed::ClassInfo(), TKRLedLayer::ClassInfo(), TKRExternalLedElement::ClassInfo(),
                    TKRExternalLedMatrixLayer::ClassInfo(), TKRExternalLedMatrixElement::ClassInfo());
  KVRegisterGaugeComponentElement(TKRLevelDetectLedElement::ClassInfo(), "Indicators");
  KVRegisterClockComponentElement(TKRTimeDetectLedElement::ClassInfo(), "Indicators");
}

} // namespace Korvane
