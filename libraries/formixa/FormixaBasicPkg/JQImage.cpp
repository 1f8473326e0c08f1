/*
 * Shows a picture as a control, as an element drawn on a host's graphics and as a rectangle of a
 * pixel buffer. Setters and picture changes only invalidate; the drawing itself happens in
 * IntDraw, which holds the read lock while it uses the picture and picks unscaled, proportional or
 * stretched output. The element reaches IntDraw through its Draw with a size worked out from its
 * placement, while the matrix layer turns its placement into pixels and hands them to IntRender.
 */
#include "JQImage.h"

#include <cmath>

#include "KVGDIPlusBrushes.h"
#include "Korvane.Categories.FormixaBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "System.PackageInfo.h"
#include "Vcl.Forms.h"

namespace Korvane {

KV_CLASS_IMPL(TJQImage)
KV_PUBLISHED(TJQImage) {
  // The defaults given for AntiAlias and ParentColor are the values the constructor sets, so a
  // change to one needs the same change in the other.
  Published.Unit("JQImage")
      .Attr<ComponentEditorEntriesDesignAttribute>(false)
      .Attr<CategoryAttribute>(TFormixaToolbarCategory::ClassInfo())
      .Property("Picture", &TJQImage::Picture, &TJQImage::SetPicture)
      .Attr<ComponentEditorEntryDesignAttribute>("Edit P&icture ...")
      .Property("Stretched", &TJQImage::Stretched, &TJQImage::SetStretched)
      .Default(false)
      .Property("Proportional", &TJQImage::Proportional, &TJQImage::SetProportional)
      .Default(false)
      .Property("AutoSize", &TJQImage::AutoSize, &TJQImage::SetAutoSize)
      .Default(false)
      .Attr<HiddenDesignAttribute>()
      .Property("AntiAlias", &TJQImage::AntiAlias, &TJQImage::SetAntiAlias)
      .Default(false)
      .Property("ParentColor", &TJQImage::ParentColor, &TJQImage::SetParentColor)
      .Default(true);
}

// The picture gets the control's lock and a callback to PictureChanged, which ties its changes to
// the repaint. The position is left as it is and only the size is set, to 240 x 200.
TJQImage::TJQImage(TComponent* AOwner)
    : TJQBasicControl(AOwner), FPicture{this, FLock, [this] { PictureChanged(); }} {
  SetAntiAlias(false);
  SetParentColor(true);
  SetBounds(Left(), Top(), 240, 200);
}

// FPicture stays the same object for the control's life and takes the new content through Assign,
// so its callback remains in place. The repaint is left to PictureChanged.
void TJQImage::SetPicture(TKVGPImage* AValue) { FPicture->Assign(AValue); }

void TJQImage::PictureChanged() {
  // A new picture may fail to draw for its own reasons, so its first error is to be reported
  // again.
  FUndrawnReported = false;
  InvalidateRange();
  // With AutoSize the control takes the new picture's size (on the main
  // thread, where bounds change); else it kept the size of the picture it
  // had when AutoSize was set, an empty one's 0 x 0 when stored so.
  MainThreadExecute(this, false, [this] {
    // The present bounds are passed on purpose: the new size comes from CanAutoSize, not from
    // these arguments.
    if (AutoSize()) SetBounds(Left(), Top(), Width(), Height());
  });
}

void TJQImage::SetStretched(bool AValue) {
  FLock->GetAccess()->Setter(FStretched, AValue, [this] { InvalidateRange(); });
}

// Has an effect only while Stretched is on and AutoSize is off, as IntDraw tests those first.
void TJQImage::SetProportional(bool AValue) {
  FLock->GetAccess()->Setter(FProportional, AValue, [this] { InvalidateRange(); });
}

// Gives the picture's size for the directions that the alignment leaves free. With alTop a 300 x
// 100 picture sets the height to 100 and leaves the width; with alClient neither changes.
bool TJQImage::CanAutoSize(int32_t& ANewWidth, int32_t& ANewHeight) {
  const int32_t w = FPicture->Width(), h = FPicture->Height();
  // In the designer a control without a picture keeps its size, as at 0 x 0 it could not be seen
  // or picked.
  if (ComponentState().Contains(csDesigning) && (w <= 0 || h <= 0)) return true;
  const TAlign align = Align();
  if (align == alNone || align == alLeft || align == alRight) ANewWidth = w;
  if (align == alNone || align == alTop || align == alBottom) ANewHeight = h;
  return true;
}

void TJQImage::IntDraw(const CXGraphics& AGraphics, float AXCoef, float AYCoef, float AWidth, float AHeight,
                       float AHostWidth, float AHostHeight, bool AInPlace, bool AContoursOnly) {
  inherited::IntDraw(AGraphics, AXCoef, AYCoef, AWidth, AHeight, AHostWidth, AHostHeight, AInPlace, AContoursOnly);
  // Held until the method returns, so the picture and the settings are read under one lock.
  // Without a section only the inherited drawing is done.
  Ref<ILockSection> section = FLock->ReadLock();
  if (!section) return;
  const CXImage picture = FPicture->GPImage();
  auto drawEmpty = [&] {
    if (!ComponentState().Contains(csDesigning)) return;
    Ref<TCXPen> pen = New<TCXPen>(TAlphaColor(0xFF000000), 1.0f);
    pen->SetDashStyle(DashStyleDash);
    // A pen of width 1 reaches half a unit to each side of its line, so the right and bottom lines
    // end exactly at the edge of the area.
    AGraphics->DrawRectangle(*pen, 0, 0, AWidth - 0.5f, AHeight - 0.5f);
  };
  if (!picture) {
    drawEmpty();
    return;
  }
  // The settings, and the clip the unscaled drawing sets, go back afterwards.
  const TCXGraphicsState state = AGraphics->Save();
  try {
    if (AntiAlias()) AGraphics->SetInterpolationMode(InterpolationModeHighQuality);
    const float pw = float(picture->GetWidth()), ph = float(picture->GetHeight());
    // AutoSize wins over Stretched: the picture is then drawn at its own size.
    if (!FStretched || AutoSize()) {
      // Keeps a picture larger than the control from being drawn outside it. Intersecting can only
      // narrow the clip already in force.
      if (!AutoSize()) AGraphics->SetClip(TCXRectF{0, 0, AWidth, AHeight}, CombineModeIntersect);
      AGraphics->DrawImage(*picture, TCXRectF{0, 0, pw, ph});
    } else if (FProportional) {
      // The side that runs out first sets the scale. In a 200 x 100 area a 100 x 100 picture is
      // limited by the height and drawn 100 x 100, a 400 x 100 one by the width and drawn 200 x
      // 50. Both start at the top left corner.
      if (AWidth / AHeight > pw / ph)
        AGraphics->DrawImage(*picture, TCXRectF{0, 0, AHeight * pw / ph, AHeight});
      else
        AGraphics->DrawImage(*picture, TCXRectF{0, 0, AWidth, AWidth * ph / pw});
    } else {
      AGraphics->DrawImage(*picture, TCXRectF{0, 0, AWidth, AHeight});
    }
  } catch (const ECXException& e) {
    // A picture the drawing refuses (larger than a drawing surface holds):
    // drawn as none, and its error reported once, after the paint, instead
    // of raising out of every paint. The picture itself is kept.
    AGraphics->Restore(state);
    // Comes after Restore, so the frame is not cut by the clip set for the picture.
    drawEmpty();
    // The exchange returns the old value, so of several failing paints just the first one reports.
    if (!FUndrawnReported.exchange(true)) {
      // The message is copied because the exception is gone by the time the queued call runs.
      const String text = e.Message();
      MainThreadExecute(this, true, [text] {
        ECXException error(text);
        if (Application) Application->ShowException(error);
      });
    }
    return;
  } catch (...) {
    // Other exceptions are passed on, but the graphics belongs to the caller and must get its
    // state back first.
    AGraphics->Restore(state);
    throw;
  }
  AGraphics->Restore(state);
}

KV_CLASS_IMPL(TJQImageLayer)
KV_PUBLISHED(TJQImageLayer) { Published.Unit("JQImage"); }

KV_CLASS_IMPL(TJQImageElement)
KV_PUBLISHED(TJQImageElement) {
  Published.Unit("JQImage")
      .Property("Position", &TJQImageElement::Position, &TJQImageElement::SetPosition)
      .Property("Size", &TJQImageElement::Size, &TJQImageElement::SetSize);
}
TJQImageElement::TJQImageElement(TComponent* AOwner, float AWidth, float AHeight, float AX, float AY)
    : TJQImage(AOwner), FPlacement(this, AWidth, AHeight, AX, AY) {}

// KRDrawElement works out the element's place and size from the host's and calls back with the
// width and height, which IntDraw fills like a control's area.
void TJQImageElement::Draw(const CXGraphics& AGraphics, bool AContoursOnly, float AHalfWidth, float AHalfHeight,
                           float AHostWidth, float AHostHeight, float AXCoef, float AYCoef) {
  if (!Visible()) return;
  KRDrawElement(AGraphics, Size(), Position(), AHalfWidth, AHalfHeight, AHostWidth, AHostHeight, false,
                [&](float w, float h) {
                  IntDraw(AGraphics, AXCoef, AYCoef, w, h, AHostWidth, AHostHeight, true, AContoursOnly);
                });
}

KV_CLASS_IMPL(TJQImageMatrixLayer)
KV_PUBLISHED(TJQImageMatrixLayer) { Published.Unit("JQImage"); }
// Position and Size are fractions of the buffer: an X of 0.25 in a buffer 64 pixels wide is pixel
// 16. The position is rounded to the nearest whole pixel before conversion. A width or height that
// comes out as 0 or less renders nothing.
void TJQImageMatrixLayer::Render(uint32_t* ABuffer, uint32_t ABufferWidth, uint32_t ABufferHeight) {
  if (!Visible()) return;
  const int32_t x = KRMatrixPixels(std::nearbyint(Position()->X() * float(ABufferWidth)));
  const int32_t y = KRMatrixPixels(std::nearbyint(Position()->Y() * float(ABufferHeight)));
  const int32_t w = KRMatrixPixels(Size()->Width() * float(ABufferWidth));
  const int32_t h = KRMatrixPixels(Size()->Height() * float(ABufferHeight));
  if (w > 0 && h > 0) IntRender(x, y, w, h, ABuffer, ABufferWidth, ABufferHeight);
}

KV_CLASS_IMPL(TJQImageMatrixElement)
KV_PUBLISHED(TJQImageMatrixElement) { Published.Unit("JQImage"); }

KV_REGISTER_PKG(JQImage::RegisterPkg)
void JQImage::RegisterPkg() {
  KRRegisterDisplay(TJQImage::ClassInfo(), TJQImageLayer::ClassInfo(), TJQImageElement::ClassInfo(),
                    TJQImageMatrixLayer::ClassInfo(), TJQImageMatrixElement::ClassInfo(), "Objects", "Images");
}

} // namespace Korvane
