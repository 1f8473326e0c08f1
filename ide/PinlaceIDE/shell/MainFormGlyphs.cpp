/*
 * Produces one small tool button picture per glyph value and copies it into the caller's bitmap.
 * MainFormDrawGlyph asks Picture for an image; Picture takes the widget style's icon for glyphs
 * that map to one, and otherwise falls through to Drawn, which paints the shape by hand. Both
 * routes end in a 32-bit ARGB image, which the final copy depends on. No state is kept between
 * calls, so each call renders afresh.
 */
#include "MainFormGlyphs.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <cstring>

#include "Vcl.Graphics.h"

namespace Korvane {

namespace {

// The shapes use fixed coordinates laid out for a 16-pixel square, so a different ASize changes
// the canvas but not the drawing.
QImage Drawn(TMainFormGlyph AGlyph, int ASize) {
  QImage img(ASize, ASize, QImage::Format_ARGB32);
  // A new QImage has undefined pixels; whatever the shape does not cover must be cleared to stay
  // see-through.
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 60, 110);
  QPen pen(ink, 1.6);
  p.setPen(pen);
  switch (AGlyph) {
  case TMainFormGlyph::Rulers:
    p.drawLine(QPointF(2.5, 3.5), QPointF(13.5, 3.5));
    p.drawLine(QPointF(3.5, 3.5), QPointF(3.5, 13.5));
    // Ticks fall at 6.5, 9.5 and 12.5 along both rulers.
    for (int i = 6; i <= 13; i += 3) {
      p.drawLine(QPointF(i + 0.5, 3.5), QPointF(i + 0.5, 6));
      p.drawLine(QPointF(3.5, i + 0.5), QPointF(6, i + 0.5));
    }
    break;
  case TMainFormGlyph::Grid:
    p.setPen(QPen(ink, 1.0));
    // Lines at 2.5, 6.5, 10.5 and 14.5. The half offset centres a pen of width 1 on one pixel row
    // or column; on a whole coordinate antialiasing would smear it over two.
    for (int i = 2; i <= 14; i += 4) {
      p.drawLine(QPointF(i + 0.5, 2), QPointF(i + 0.5, 14.5));
      p.drawLine(QPointF(2, i + 0.5), QPointF(14.5, i + 0.5));
    }
    break;
  // Must stay within x 0 to 7, because MainFormDrawGlyph copies just the seven leftmost columns of
  // this glyph. It is filled without an outline, so no pen width widens it.
  case TMainFormGlyph::ListArrow: {
    QPainterPath t;
    t.moveTo(0.5, 6.5);
    t.lineTo(6.5, 6.5);
    t.lineTo(3.5, 10);
    t.closeSubpath();
    p.fillPath(t, ink);
    break;
  }
  case TMainFormGlyph::ZoomIn:
  case TMainFormGlyph::ZoomOut:
  case TMainFormGlyph::ZoomOff:
    p.drawEllipse(QRectF(2, 2, 9, 9));
    p.setPen(QPen(ink, 2.2));
    // The lens has centre 6.5 and radius 4.5, so its rim crosses the diagonal near 9.7, where the
    // handle takes over.
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    p.setPen(QPen(ink, 1.4));
    // The bar alone reads as minus; ZoomIn adds the upright to make a plus.
    if (AGlyph != TMainFormGlyph::ZoomOff) p.drawLine(QPointF(4, 6.5), QPointF(9, 6.5));
    if (AGlyph == TMainFormGlyph::ZoomIn) p.drawLine(QPointF(6.5, 4), QPointF(6.5, 9));
    if (AGlyph == TMainFormGlyph::ZoomOff) p.drawText(QRectF(2, 2, 9, 9), Qt::AlignCenter, "1");
    break;
  case TMainFormGlyph::Arrange:
    p.setBrush(QColor(200, 215, 240));
    p.drawRect(QRectF(1.5, 2.5, 5, 4));
    p.drawRect(QRectF(9.5, 9.5, 5, 4));
    p.drawLine(QPointF(6.5, 4.5), QPointF(8, 4.5));
    p.drawLine(QPointF(8, 4.5), QPointF(8, 11.5));
    p.drawLine(QPointF(8, 11.5), QPointF(9.5, 11.5));
    break;
  case TMainFormGlyph::Debug:
    p.setBrush(QColor(90, 160, 90));
    p.drawEllipse(QRectF(4.5, 4.5, 7, 8));
    p.drawLine(QPointF(2, 6), QPointF(4.5, 7.5));
    p.drawLine(QPointF(14, 6), QPointF(11.5, 7.5));
    p.drawLine(QPointF(2, 12), QPointF(4.5, 10.5));
    p.drawLine(QPointF(14, 12), QPointF(11.5, 10.5));
    break;
  case TMainFormGlyph::Filter: {
    QPainterPath funnel;
    funnel.moveTo(2, 3);
    funnel.lineTo(14, 3);
    funnel.lineTo(9.5, 8.5);
    funnel.lineTo(9.5, 13.5);
    funnel.lineTo(6.5, 12);
    funnel.lineTo(6.5, 8.5);
    funnel.closeSubpath();
    p.setBrush(QColor(200, 215, 240));
    p.drawPath(funnel);
    break;
  }
  case TMainFormGlyph::Recommend: {
    // Two pins joined: what can be wired to the selection.
    p.setBrush(QColor(200, 215, 240));
    p.drawRect(QRectF(1.5, 5.5, 4, 5));
    p.drawRect(QRectF(10.5, 5.5, 4, 5));
    p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
    break;
  }
  case TMainFormGlyph::AutoHide:
    // One category open, the others folded.
    p.setPen(QPen(ink, 1.0));
    p.setBrush(QColor(200, 215, 240));
    p.drawRect(QRectF(2.5, 2.5, 11, 6));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(2.5, 10.5), QPointF(13.5, 10.5));
    p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 13.5));
    break;
  case TMainFormGlyph::ExpandAll:
  case TMainFormGlyph::CollapseAll:
    p.setPen(QPen(ink, 1.0));
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    p.setPen(QPen(ink, 1.6));
    p.drawLine(QPointF(5, 8), QPointF(11, 8));
    if (AGlyph == TMainFormGlyph::ExpandAll) p.drawLine(QPointF(8, 5), QPointF(8, 11));
    break;
  case TMainFormGlyph::Options:
    // A cog.
    p.setPen(QPen(ink, 2.4));
    // Four full-length strokes at 0, 45, 90 and 135 degrees give eight teeth. Save and restore
    // keep each turn from adding to the one before.
    for (int i = 0; i < 4; ++i) {
      p.save();
      p.translate(8, 8);
      p.rotate(45.0 * i);
      p.drawLine(QPointF(-6.5, 0), QPointF(6.5, 0));
      p.restore();
    }
    p.setPen(QPen(ink, 1.4));
    p.setBrush(QColor(200, 215, 240));
    // Painted after the strokes to hide their crossing: the disc's radius is 4.5, so the teeth
    // show from there outwards.
    p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(6, 6, 4, 4));
    break;
  // A glyph without a case here yields a fully transparent image.
  default: break;
  }
  return img;
}

QImage Picture(TMainFormGlyph AGlyph) {
  const int size = 16;
  // SP_CustomBase serves as the mark for "no standard icon".
  QStyle::StandardPixmap standard = QStyle::SP_CustomBase;
  switch (AGlyph) {
  case TMainFormGlyph::New: standard = QStyle::SP_FileIcon; break;
  case TMainFormGlyph::Open: standard = QStyle::SP_DirOpenIcon; break;
  case TMainFormGlyph::Save: standard = QStyle::SP_DialogSaveButton; break;
  case TMainFormGlyph::Undo: standard = QStyle::SP_ArrowBack; break;
  case TMainFormGlyph::Redo: standard = QStyle::SP_ArrowForward; break;
  case TMainFormGlyph::Delete: standard = QStyle::SP_DialogDiscardButton; break;
  case TMainFormGlyph::Run: standard = QStyle::SP_MediaPlay; break;
  case TMainFormGlyph::Stop: standard = QStyle::SP_MediaStop; break;
  default: break;
  }
  if (standard != QStyle::SP_CustomBase && QApplication::style()) {
    const QIcon icon = QApplication::style()->standardIcon(standard);
    // An icon may supply a pixmap of another size than requested, hence the scaling to exactly 16
    // x 16. The conversion gives the straight-alpha layout the caller reads as QRgb.
    if (!icon.isNull()) return icon.pixmap(size, size).toImage().scaled(size, size).convertToFormat(QImage::Format_ARGB32);
  }
  return Drawn(AGlyph, size);
}

} // namespace

void MainFormDrawGlyph(TBitmap* ABitmap, TMainFormGlyph AGlyph) {
  const QImage img = Picture(AGlyph);
  const int width = AGlyph == TMainFormGlyph::ListArrow ? 7 : img.width();
  ABitmap->SetPixelFormat(pf32bit);
  ABitmap->SetSize(width, img.height());
  for (int y = 0; y < img.height(); ++y) {
    uint8_t* row = ABitmap->ScanLine(y);
    // The cast holds only while every image from Picture is Format_ARGB32, one QRgb per pixel.
    const auto* src = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      const QRgb c = src[x];
      // Bytes go out as blue, green, red, alpha: the opaque ink (40, 60, 110) is stored as 110,
      // 60, 40, 255.
      row[x * 4 + 0] = uint8_t(qBlue(c));
      row[x * 4 + 1] = uint8_t(qGreen(c));
      row[x * 4 + 2] = uint8_t(qRed(c));
      row[x * 4 + 3] = uint8_t(qAlpha(c));
    }
  }
}

} // namespace Korvane
