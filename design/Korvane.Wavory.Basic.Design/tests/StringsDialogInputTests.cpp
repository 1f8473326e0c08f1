// The strings dialog against the clipboard of another X client: xclip puts
// text, or only a picture, on the clipboard; a real right click (xdotool, at
// the editor's place on the screen) opens the editor's menu, whose Paste is
// enabled exactly while the clipboard holds text. Keys typed into the editor
// and a click on OK or Cancel decide what the dialog gives back. The
// executable runs in a virtual X server of its own.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QtWaitTestSupport.h"
#include "Korvane.AdvancedStringsEditorFormUnit.h"
#include "Korvane.Json.h"
#include "RealInputTestMain.h"
#include "SynEdit.h"
#include "Vcl.Clipbrd.h"
#include "Vcl.StdCtrls.h"
#include "Winapi.GlobalMemory.h"

namespace Korvane {
namespace {

// Serves the event loop until ADone answers true; false after five seconds.
template <class F> bool Pump(F&& ADone) { return KVPumpUntil(static_cast<F&&>(ADone), std::chrono::milliseconds(5000)); }

bool Shell(const std::string& ACommand) { return std::system((ACommand + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<String> LinesOf(TStrings* AStrings) {
  std::vector<String> out;
  for (int32_t i = 0; i < AStrings->Count(); ++i) out.push_back(AStrings->Strings(i));
  return out;
}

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

// The dialog as a user fills it: keys typed into its editor (a tab, blanks
// at a line's end, Enter for a new line and an empty last one, text another
// program put on the clipboard pasted with Ctrl+V) and OK clicked give back
// exactly those lines; Enter types a line break and never closes the dialog.
// Typing then Cancel clicked leaves the lines as they were. A memo's lines
// edited so are saved and read back as typed.
TEST(StringsDialogInput, OkGivesBackExactlyWhatWasTypedAndCancelTheOldLines) {
  TAdvancedStringsEditorForm* form = TAdvancedStringsEditorForm::Instance();
  form->SetBounds(40, 40, 320, 360);
  struct TCase {
    const char* Name;
    std::vector<String> Before;
    std::string Keys;        // typed after the text was selected whole
    const char* Clipboard;   // pasted last, when given
    String Typed;            // the editor's text then
    std::string Close;       // the button clicked: "OK" or "Cancel"
    std::vector<String> After;
    bool Memo = false;       // a memo's lines, saved and read back after
  };
  const char* const paste = "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC" "5\n";
  const TCase cases[] = {
      {"typed and OK", {"old"}, "a Tab b space space Return", paste, "a\tb  \n" + String(paste), "OK",
       {"a\tb  ", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC" "5", ""}},
      {"all deleted and OK", {"one", "two"}, "Delete", nullptr, "", "OK", {}},
      {"typed and Cancel", {"kept", ""}, "x Return y", nullptr, "x\ny", "Cancel", {"kept", ""}},
      {"a memo's lines typed, OK, saved and read", {"old"}, "a Tab b space space Return", paste,
       "a\tb  \n" + String(paste), "OK", {"a\tb  ", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC" "5", ""}, true},
      {"a memo's lines typed and Cancel", {"kept", ""}, "x", nullptr, "x", "Cancel", {"kept", ""}, true},
      {"CR LF, CR and LF breaks pasted", {"old"}, "Delete", "a\r\nb\rc\nd", "a\nb\nc\nd", "OK", {"a", "b", "c", "d"}},
  };
  // The window the dialog is opened from, as the IDE's main window: the
  // keyboard goes back to it when the dialog closes.
  TOwnedObject<TForm> main(TForm::Create(nullptr));
  main->SetBounds(400, 40, 200, 100);
  main->Show();
  ASSERT_TRUE(Pump([&] { return main->Widget()->windowHandle()->isExposed(); }));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Shell("xdotool windowfocus --sync " + std::to_string(main->Widget()->winId())));
    ASSERT_TRUE(Pump([&] { return main->Widget()->isActiveWindow(); }));
    if (c.Clipboard) {
      ASSERT_TRUE(Shell("printf '%s' '" + std::string(c.Clipboard) + "' | xclip -selection clipboard -i"));
      ASSERT_TRUE(Pump([&] { return Clipboard()->AsText() == c.Clipboard; }));
    }
    Ref<IStringArrayList> lines(TStringArrayList::CreateArray(c.Before));
    TOwnedObject<TMemo> memo(TMemo::Create(nullptr));
    for (const String& l : c.Before) memo->Lines()->Add(l);
    bool typed = false;
    QTimer::singleShot(0, [&] {
      struct TCancel {
        TAdvancedStringsEditorForm* Form;
        ~TCancel() {
          if (Form->Visible() && Form->ModalResult() == mrNone) Form->SetModalResult(mrCancel);
        }
      } cancel{form};
      QWidget* window = form->Widget();
      ASSERT_TRUE(Pump([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
      ASSERT_TRUE(Shell("xdotool windowfocus --sync " + std::to_string(window->winId())));
      ASSERT_TRUE(Pump([&] { return window->isActiveWindow(); }));
      ASSERT_TRUE(Pump([&] { return form->Editor->Editor()->hasFocus(); }));
      ASSERT_TRUE(Shell("xdotool key --delay 20 ctrl+a " + c.Keys + (c.Clipboard ? " ctrl+v" : "")));
      ASSERT_TRUE(Pump([&] { return form->Editor->Text() == c.Typed; })) << form->Editor->Text();
      // Enter went into the text: the dialog is still up.
      EXPECT_EQ(form->ModalResult(), mrNone);
      typed = true;
      TButton* b = c.Close == "OK" ? form->OKButton : form->CancelButton;
      const TPoint at = b->ClientToScreen({b->Width() / 2, b->Height() / 2});
      ASSERT_TRUE(Shell("xdotool mousemove --sync " + std::to_string(at.X) + " " + std::to_string(at.Y) + " click 1"));
      ASSERT_TRUE(Pump([&] { return form->ModalResult() != mrNone; })) << c.Close << " did not close the dialog";
    });
    EXPECT_EQ(c.Memo ? TAdvancedStringsEditorForm::Execute("Lines", memo->Lines())
                     : TAdvancedStringsEditorForm::Execute("Lines", lines),
              c.Close == "OK");
    EXPECT_TRUE(typed);
    if (!c.Memo) {
      EXPECT_EQ(lines->ToArray(), c.After);
      continue;
    }
    EXPECT_EQ(LinesOf(memo->Lines()), c.After);
    // Saved as the designer saves a control, checked by jq, read into another memo.
    const std::string file = ::testing::TempDir() + "kv_strings_memo_" + std::to_string(::getpid()) + ".json";
    {
      std::ofstream out(file, std::ios::binary);
      out << std::string(TJsonSerialize::ToJsonText(memo.get()));
    }
    ASSERT_TRUE(Shell("jq -e '.TMemo.Lines.Strings | length > 0' '" + file + "'"));
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TOwnedObject<TMemo> read(TMemo::Create(nullptr));
    TJsonSerialize::FromJson(TJson::Parse(text).Get(), read.get());
    EXPECT_EQ(LinesOf(read->Lines()), c.After);
    std::remove(file.c_str());
  }
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
