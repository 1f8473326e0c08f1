// The strings dialog against the clipboard of another X client: xclip puts
// text, or only a picture, on the clipboard; a real right click (xdotool, at
// the editor's place on the screen) opens the editor's menu, whose Paste is
// enabled exactly while the clipboard holds text. The executable runs in a
// virtual X server of its own.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <gtest/gtest.h>

#include "QtWaitTestSupport.h"
#include "Korvane.AdvancedStringsEditorFormUnit.h"
#include "RealInputTestMain.h"
#include "SynEdit.h"
#include "Vcl.Clipbrd.h"
#include "Winapi.GlobalMemory.h"

namespace Korvane {
namespace {

// Serves the event loop until ADone answers true; false after five seconds.
template <class F> bool Pump(F&& ADone) { return KVPumpUntil(static_cast<F&&>(ADone), std::chrono::milliseconds(5000)); }

bool Shell(const std::string& ACommand) { return std::system((ACommand + " >/dev/null 2>&1").c_str()) == 0; }

TEST(StringsDialogInput, PasteIsEnabledExactlyWhileAnotherProgramPutTextOnTheClipboard) {
  const std::string picture = ::testing::TempDir() + "kv_strings_clip_" + std::to_string(::getpid()) + ".png";
  QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(picture));
  struct TCase {
    const char* Name;
    std::string Command;
    bool Text;
  };
  const TCase cases[] = {
      {"text", "printf 'pasted' | xclip -selection clipboard -i", true},
      {"a picture only", "xclip -selection clipboard -t image/png -i '" + picture + "'", false},
      {"text again", "printf 'again' | xclip -selection clipboard -i", true},
  };
  TAdvancedStringsEditorForm* form = TAdvancedStringsEditorForm::Instance();
  form->SetBounds(40, 40, 320, 360);
  Ref<IStringArrayList> lines(TStringArrayList::CreateArray(std::vector<String>{"kept"}));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Shell(c.Command));
    ASSERT_TRUE(Pump([&] { return Clipboard()->HasFormat(CF_TEXT) == c.Text; }));
    bool checked = false;
    QTimer::singleShot(0, [&] {
      // However the script ends, the dialog is cancelled.
      struct TCancel {
        TAdvancedStringsEditorForm* Form;
        ~TCancel() { Form->CancelButton->Click(); }
      } cancel{form};
      // The editor shown on the screen, then a right click in its middle.
      QWidget* edit = form->Editor->Widget();
      ASSERT_TRUE(Pump([&] { return edit->window()->windowHandle() && edit->window()->windowHandle()->isExposed(); }));
      const TPoint at = form->Editor->ClientToScreen({form->Editor->Width() / 2, form->Editor->Height() / 2});
      ASSERT_TRUE(Shell("xdotool mousemove " + std::to_string(at.X) + " " + std::to_string(at.Y) + " click 3"));
      QWidget* popup = nullptr;
      ASSERT_TRUE(Pump([&] { return (popup = QApplication::activePopupWidget()) != nullptr; }));
      QAction* paste = nullptr;
      for (QAction* a : popup->actions())
        if (a->text().startsWith("Paste")) paste = a;
      ASSERT_NE(paste, nullptr);
      EXPECT_EQ(paste->isEnabled(), c.Text);
      checked = true;
      ASSERT_TRUE(Shell("xdotool key Escape"));
      ASSERT_TRUE(Pump([] { return QApplication::activePopupWidget() == nullptr; }));
    });
    EXPECT_FALSE(TAdvancedStringsEditorForm::Execute("Lines", lines));
    EXPECT_TRUE(checked);
    EXPECT_EQ(lines->ToArray(), std::vector<String>{"kept"});
  }
  std::remove(picture.c_str());
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
