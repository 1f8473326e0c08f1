// Text and colours between the class library's types and Qt's (layer use
// only: the library's own sources include it, no public header does).
#pragma once

#include <QColor>
#include <QString>

#include "System.h"
#include "Vcl.Graphics.h"

namespace Korvane::VclQt {

inline QString Q(const String& S) { return QString::fromUtf8(S.data(), qsizetype(S.size())); }

inline String S(const QString& AText) {
  const QByteArray b = AText.toUtf8();
  return String(b.constData(), size_t(b.size()));
}

inline QColor ToQColor(TColor C) {
  const uint32_t rgb = uint32_t(ColorToRGB(C));
  return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

} // namespace Korvane::VclQt
