// The VCL tests run on Qt's offscreen platform, in the Fusion style, without
// high-DPI scaling and at 96 dpi, so pixels are the same on every machine.
// The thread running main is the GUI thread.
#include <QApplication>
#include <QStyleFactory>

#include <cstdlib>

#include <gtest/gtest.h>

#include "Vcl.Forms.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  setenv("QT_FONT_DPI", "96", 1);
  setenv("QT_SCALE_FACTOR", "1", 1);
  Korvane::Application->Initialize();
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  const int rc = RUN_ALL_TESTS();
  Korvane::Application->Finalize();
  return rc;
}
