// Shared by the drag tests with real input: where the drag image (magenta) is
// on the screen, and whether a log holds an entry.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>

#include <string>
#include <vector>

namespace Korvane::VCLTest {

// The bounding box of the magenta pixels on the screen (empty: none).
inline QRect MagentaOnScreen() {
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
  QRect box;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if ((shot.pixel(x, y) & 0xFFFFFF) == 0xFF00FF) box |= QRect(x, y, 1, 1);
  return box;
}

inline bool Seen(const std::vector<std::string>& ALog, const std::string& AEntry) {
  for (const std::string& s : ALog)
    if (s == AEntry) return true;
  return false;
}

} // namespace Korvane::VCLTest
