// Under a real X server: a window painted before the message loop runs
// (a splash showing its progress while packages load) is on the screen at
// once, and the application's hints show under the resting pointer.
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <chrono>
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

// A shown form with a focused edit, for the hint tests.
struct THintScene {
  TForm* Form = TForm::Create(nullptr);
  TEdit* Edit = TEdit::Create(Form);
  TButton* Button = TButton::Create(Form);
  THintScene() {
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(60, 60, 300, 160);
    Edit->SetBounds(10, 10, 150, 22);
    Edit->SetParent(Form);
    Button->SetBounds(10, 60, 100, 30);
    Button->SetCaption("Save");
    Button->SetParent(Form);
    Form->Show();
  }
  bool Focus() {
    if (!PumpUntil([&] { return Form->Widget()->windowHandle()->isExposed(); })) return false;
    if (!Xdotool("windowfocus --sync " + std::to_string(Form->Widget()->winId()))) return false;
    Edit->SetFocus();
    return PumpUntil([&] { return Edit->Focused(); });
  }
  ~THintScene() {
    Form->Free();
    Application->DrainMessages();
  }
};

TEST(HintInput, AHintWindowWithAControlShowsWithoutTakingTheFocusFromTheEdit) {
  THintScene scene;
  ASSERT_TRUE(scene.Focus());
  ASSERT_TRUE(Xdotool("type --delay 20 ab"));
  ASSERT_TRUE(PumpUntil([&] { return scene.Edit->Text() == "ab"; }));

  THintWindow* hint = THintWindow::Create(nullptr);
  TButton* inside = TButton::Create(hint);
  inside->SetCaption("Inside");
  inside->SetBounds(4, 20, 80, 24);
  inside->SetParent(hint);
  const TPoint at = scene.Form->ClientToScreen({20, 100});
  hint->ActivateHint({at.X, at.Y, at.X + 120, at.Y + 50}, "A hint");
  ASSERT_TRUE(PumpUntil([&] { return hint->Active() && hint->Widget()->windowHandle()->isExposed(); }));
  EXPECT_EQ(hint->ClientOrigin(), at);
  EXPECT_TRUE(inside->Showing());
  // The focus stays where it was: typing goes on into the edit.
  ASSERT_TRUE(Xdotool("type --delay 20 cd"));
  ASSERT_TRUE(PumpUntil([&] { return scene.Edit->Text() == "abcd"; }));
  EXPECT_TRUE(scene.Edit->Focused());
  EXPECT_FALSE(hint->Widget()->isActiveWindow());
  const QImage screen = Screenshot("hint-window.png");
  ASSERT_FALSE(screen.isNull());
  EXPECT_EQ(QColor(screen.pixel(at.X + 100, at.Y + 45)), QColor(0xFF, 0xFF, 0xE1)) << "the hint's ground (clInfoBk)";

  hint->ReleaseHandle();
  ASSERT_TRUE(PumpUntil([&] { return !hint->Widget()->isVisible(); }));
  ASSERT_TRUE(Xdotool("type --delay 20 e"));
  ASSERT_TRUE(PumpUntil([&] { return scene.Edit->Text() == "abcde"; }));
  hint->Free();
}

TEST(HintInput, AButtonsHintShowsWhenThePointerHasRestedOnItForTheHintPause) {
  THintScene scene;
  ASSERT_TRUE(scene.Focus());
  scene.Button->SetHint("Saves the file");
  scene.Button->SetShowHint(true);
  const int32_t pause = Application->HintPause();
  Application->SetHintPause(300);
  // The pointer onto the button's middle, where the live button is.
  const TPoint p = scene.Button->ClientToScreen({50, 15});
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(p.X) + " " + std::to_string(p.Y)));
  ASSERT_TRUE(PumpUntil([] { return Application->HintShowing(); }));
  const auto waited = std::chrono::steady_clock::now() - start;
  // Qt's coarse timers may fire up to 5 % early.
  EXPECT_GE(waited, std::chrono::milliseconds(285)) << "not before the pause";
  EXPECT_EQ(Application->HintWindow()->Caption(), "Saves the file");
  EXPECT_GE(Application->HintWindow()->Top(), p.Y) << "below the pointer";
  EXPECT_TRUE(scene.Edit->Focused()) << "a hint takes no focus";
  // Leaving the button takes the hint away.
  const TPoint away = scene.Form->ClientToScreen({250, 140});
  ASSERT_TRUE(Xdotool("mousemove --sync " + std::to_string(away.X) + " " + std::to_string(away.Y)));
  ASSERT_TRUE(PumpUntil([] { return !Application->HintShowing(); }));
  Application->SetHintPause(pause);
}

} // namespace
} // namespace Korvane
