// Under a real X server: a window painted before the message loop runs
// (a splash showing its progress while packages load) is on the screen at
// once, and the application's hints show under the resting pointer.
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

std::filesystem::path OutputDir() {
  const char* dir = std::getenv("KV_VCL_OUTPUT");
  return dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

// The screen as the X server holds it now (ImageMagick's import).
QImage Screenshot(const std::string& AName) {
  const std::filesystem::path file = OutputDir() / AName;
  std::filesystem::remove(file);
  if (std::system(("import -window root '" + file.string() + "'").c_str()) != 0) return {};
  return QImage(QString::fromStdString(file.string()));
}

// A splash form: OnPaint draws its progress as a green bar over white.
struct TSplash : TObject {
  TForm* Form = nullptr;
  int32_t Progress = 0; // of 4
  int32_t Paints = 0;
  void Paint(TObject*) {
    ++Paints;
    TCanvas* c = Form->Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(Form->ClientRect());
    c->Brush()->SetColor(clLime);
    c->FillRect({10, 20, 10 + Progress * 45, 40});
  }
};

TEST(PaintBeforeTheLoop, ASplashShownAndRepaintedIsOnTheScreenAtOnce) {
  TSplash splash;
  splash.Form = TForm::Create(nullptr);
  splash.Form->SetBorderStyle(bsNone);
  splash.Form->SetBounds(300, 200, 200, 60);
  splash.Form->OnPaint = TNotifyEvent(&splash, &TSplash::Paint);
  const uint64_t passes = Application->PassCount();
  // No pass of the message loop from here to the end.
  for (int32_t step = 1; step <= 4; ++step) {
    SCOPED_TRACE(step);
    splash.Progress = step;
    const int32_t paints = splash.Paints;
    if (step == 1) splash.Form->Show();
    if (step % 2) splash.Form->Repaint();
    else {
      splash.Form->Invalidate();
      splash.Form->Update();
    }
    EXPECT_GT(splash.Paints, paints) << "painted within the call";
    const QImage screen = Screenshot("splash-" + std::to_string(step) + ".png");
    ASSERT_FALSE(screen.isNull());
    const TPoint o = splash.Form->ClientOrigin();
    // The bar reaches as far as the progress, the white ground beyond it.
    EXPECT_EQ(QColor(screen.pixel(o.X + 10 + step * 45 - 3, o.Y + 30)), QColor(Qt::green));
    EXPECT_EQ(QColor(screen.pixel(o.X + 10 + step * 45 + 3, o.Y + 30)), QColor(Qt::white));
  }
  EXPECT_EQ(Application->PassCount(), passes);
  splash.Form->Free();
  Application->DrainMessages();
}

} // namespace
} // namespace Korvane
