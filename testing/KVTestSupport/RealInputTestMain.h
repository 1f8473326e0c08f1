// The main of a test program driven by real input (xdotool, xclip) on the
// layer's xcb windows: inside a virtual X server of its own
// (KVUseVirtualXServer), without high-DPI scaling, at 96 DPI and in Qt's Fusion
// style, so positions and pixels are the same on every machine.
//
//   int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
//
// AScreen is the virtual server's screen ("<width>x<height>x<depth>").
#pragma once

#include <QApplication>
#include <QStyleFactory>

#include <cstdlib>

#include <gtest/gtest.h>

#include "Vcl.Forms.h"
#include "XServerTestSupport.h"

namespace Korvane {

inline int KVRunRealInputTests(int argc, char** argv, const char* AScreen = "1024x768x24") {
  ::testing::InitGoogleTest(&argc, argv);
  KVUseVirtualXServer(argc, argv, AScreen);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  setenv("QT_FONT_DPI", "96", 1);
  Application->Initialize();
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  const int rc = RUN_ALL_TESTS();
  Application->Finalize();
  return rc;
}

} // namespace Korvane
