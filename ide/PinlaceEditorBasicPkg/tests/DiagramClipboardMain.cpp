// The clipboard tests run on Qt's offscreen platform; the thread running main
// is the GUI thread.
#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

#include "Vcl.Forms.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Korvane::Application->Initialize();
  const int rc = RUN_ALL_TESTS();
  Korvane::Application->Finalize();
  return rc;
}
