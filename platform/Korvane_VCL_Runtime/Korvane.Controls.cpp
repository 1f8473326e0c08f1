/*
 * Two control bases, one windowed and one graphic, tie their painting and lifetime to a lock that
 * each takes from its own lock protocol object while being constructed. The protocol decides
 * whether start-up work runs after construction or once loading ends; destruction first stops it,
 * then closes it. Painting happens only while a read section on that lock is held. A separate
 * function paints a windowed control into a bitmap through an off-screen Cairo surface.
 */
#include "Korvane.Controls.h"

#include <cairo.h>

namespace Korvane {

KV_CLASS_IMPL(TKVCustomControl)
KV_PUBLISHED(TKVCustomControl) {
  Published.Unit("Korvane.Controls")
      .Property("AutoSize", &TKVCustomControl::AutoSize, &TKVCustomControl::SetAutoSize)
      .Default(false);
}

TKVCustomControl::TKVCustomControl(TComponent* AOwner)
    : TCustomControl(AOwner), FLockProtocol([this] { NotifyProp(); }) {
  FLock = FLockProtocol.Lock();
}

void TKVCustomControl::AfterConstruction() {
  inherited::AfterConstruction();
  if (FLockProtocol.StartsAfterConstruction(*this)) CreateStart(true);
}

void TKVCustomControl::Loaded() {
  inherited::Loaded();
  if (FLockProtocol.StartsOnLoaded(*this)) CreateStart(false);
}

void TKVCustomControl::BeginDestruction() {
  inherited::BeginDestruction();
  FLockProtocol.Stop(FLock);
}

void TKVCustomControl::BeforeDestruction() {
  FLockProtocol.Close(this, FLock);
  inherited::BeforeDestruction();
}

void TKVCustomControl::SetAutoSize(bool AValue) {
  if (FAutoSize == AValue) return;
  FAutoSize = AValue;
  // Reapplies the current bounds so CanAutoSize can adjust them at once. The flag must already be
  // set, because SetBounds tests it. Switching off leaves the size as it is.
  if (AValue) SetBounds(FLeft, FTop, FWidth, FHeight);
}

bool TKVCustomControl::CanAutoSize(int32_t&, int32_t&) { return false; }

void TKVCustomControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  if (FAutoSize) {
    // CanAutoSize works on copies, so whatever it writes is dropped when it returns false.
    int32_t w = AWidth, h = AHeight;
    if (CanAutoSize(w, h)) {
      AWidth = w;
      AHeight = h;
    }
  }
  inherited::SetBounds(ALeft, ATop, AWidth, AHeight);
}

bool TKVCustomControl::ShowHint() const {
  if (!ParentShowHint()) return TControl::ShowHint();
  // The nearest TKVCustomControl ancestor decides, and may pass the question further up; other
  // parents are skipped. With no such ancestor the answer is false.
  for (TWinControl* p = Parent(); p; p = p->Parent())
    if (p->InheritsFrom(TKVCustomControl::ClassInfo())) return static_cast<TKVCustomControl*>(p)->ShowHint();
  return false;
}

void TKVCustomControl::CMMouseEnter(TMessage& M) {
  inherited::CMMouseEnter(M);
  DoMouseEnter();
}

void TKVCustomControl::CMMouseLeave(TMessage& M) {
  inherited::CMMouseLeave(M);
  DoMouseLeave();
}

void TKVCustomControl::PaintWindow() {
  // Held until the method returns, so it covers the whole inherited paint. A null section means
  // nothing is painted.
  Ref<ILockSection> section = FLock->ReadLock();
  if (section) inherited::PaintWindow();
}

// ---------------------------------------------------------------------------

KV_CLASS_IMPL(TKVLockGraphicControl)

TKVLockGraphicControl::TKVLockGraphicControl(TComponent* AOwner)
    : TGraphicControl(AOwner), FLockProtocol([this] { NotifyProp(); }) {
  FLock = FLockProtocol.Lock();
}

void TKVLockGraphicControl::AfterConstruction() {
  inherited::AfterConstruction();
  if (FLockProtocol.StartsAfterConstruction(*this)) CreateStart(true);
}

void TKVLockGraphicControl::Loaded() {
  inherited::Loaded();
  if (FLockProtocol.StartsOnLoaded(*this)) CreateStart(false);
}

void TKVLockGraphicControl::BeginDestruction() {
  inherited::BeginDestruction();
  FLockProtocol.Stop(FLock);
}

void TKVLockGraphicControl::BeforeDestruction() {
  FLockProtocol.Close(this, FLock);
  inherited::BeforeDestruction();
}

void TKVLockGraphicControl::WMPaint(TMessage& M) {
  Ref<ILockSection> section = FLock->ReadLock();
  if (section) inherited::WMPaint(M);
}

} // namespace Korvane

namespace Korvane {

CXBitmap KVPaintControlToImage(TWinControl* AControl, int32_t AWidth, int32_t AHeight) {
  // Each side falls back separately: asking for 0 by 50 on a 200 by 80 control gives 200 by 50.
  const int32_t w = AWidth > 0 ? AWidth : AControl->Width(), h = AHeight > 0 ? AHeight : AControl->Height();
  CXBitmap image(TCXBitmap::Create(std::max(w, 1), std::max(h, 1)));
  if (w <= 0 || h <= 0) return image;
  // The canvas binds to a Cairo surface (premultiplied) as a window's paint does.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  TCanvas* canvas = TCanvas::Create();
  try {
    canvas->Bind(surface, {0, 0}, {0, 0, w, h});
    AControl->PaintTo(canvas, 0, 0);
    canvas->Unbind();
  } catch (...) {
    canvas->Free();
    cairo_surface_destroy(surface);
    throw;
  }
  canvas->Free();
  // Cairo must finish pending drawing before the pixels are read directly.
  cairo_surface_flush(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* src = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    uint8_t* dst = image->Scan0() + size_t(y) * size_t(image->Stride());
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = src[x];
      const uint32_t a = p >> 24;
      // Undoes the premultiplied alpha, with a / 2 added to round to nearest: alpha 128 and colour
      // 64 give (16320 + 64) / 128 = 128. Alpha 0 would divide by zero, so it yields 0.
      auto straight = [a](uint32_t c) { return uint8_t(a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
      dst[x * 4] = straight(p & 0xFF);
      dst[x * 4 + 1] = straight((p >> 8) & 0xFF);
      dst[x * 4 + 2] = straight((p >> 16) & 0xFF);
      dst[x * 4 + 3] = uint8_t(a);
    }
  }
  cairo_surface_destroy(surface);
  return image;
}

} // namespace Korvane
