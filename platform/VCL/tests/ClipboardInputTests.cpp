// The clipboard and short-cuts against another X client: xclip reads what a
// copy put and puts what the clipboard reads; xdotool types the short-cuts.
// Runs in the virtual X server of InputTests.cpp's main.
#include <QClipboard>
#include <QGuiApplication>
#include <QWindow>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "System.SysUtils.h"
#include "VCLTestSupport.h"
#include "XServerTestSupport.h"
#include "Vcl.ActnList.h"
#include "Vcl.Clipbrd.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// The command's standard output, run on a thread while the GUI loop serves
// the selection (bounded: fails after 10 s).
std::string RunServing(const std::string& ACommand) {
  return KVRunServing(ACommand, [](const std::function<bool()>& ADone) { return PumpUntil(ADone, 10.0); });
}

const UINT KIdeFormat = RegisterClipboardFormat("Pinlace IDE Data Version 2");

TEST(ClipboardWithXclip, ACopyGivesOtherProgramsTheExactBytesAndTheText) {
  // The X server refuses a selection owner whose time is older than the last
  // owner's (xclip, when another test ran first): a window shown first gives
  // the program a fresh server time through its property events.
  QWindow window;
  window.resize(10, 10);
  window.show();
  ASSERT_TRUE(PumpUntil([&] { return window.isExposed(); }));
  const String text = "{\"Content\": \"\xC3\xA9t\xC3\xA9\"}";
  const std::u16string units = ToUTF16(text);
  TBytes bytes;
  for (char16_t u : units) {
    bytes.push_back(uint8_t(u & 0xFF));
    bytes.push_back(uint8_t(u >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  const HGLOBAL block = GlobalAlloc(GHND, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  Clipboard()->Open();
  Clipboard()->Clear();
  Clipboard()->SetAsHandle(KIdeFormat, block);
  Clipboard()->SetAsText(text);
  Clipboard()->Close();

  const std::string raw = RunServing("xclip -selection clipboard -t application/x-pinlace-ide-data-v2 -o");
  EXPECT_EQ(TBytes(raw.begin(), raw.end()), bytes);
  EXPECT_EQ(RunServing("xclip -selection clipboard -t UTF8_STRING -o"), text);
  EXPECT_EQ(RunServing("xclip -selection clipboard -t text/plain -o"), text);
}

TEST(ClipboardWithXclip, WhatXclipPutsIsReadAndAnOddPrivateBlockIsRefused) {
  ASSERT_EQ(std::system("printf 'from xclip' | xclip -selection clipboard -i >/dev/null 2>&1"), 0);
  ASSERT_TRUE(PumpUntil([] { return Clipboard()->AsText() == "from xclip"; }, 5.0)) << Clipboard()->AsText();
  EXPECT_FALSE(Clipboard()->HasFormat(KIdeFormat));

  ASSERT_EQ(std::system("printf 'A\\000B' | xclip -selection clipboard -t application/x-pinlace-ide-data-v2 -i "
                        ">/dev/null 2>&1"),
            0);
  ASSERT_TRUE(PumpUntil([] { return Clipboard()->HasFormat(KIdeFormat); }, 5.0));
  EXPECT_EQ(Clipboard()->GetAsBytes(KIdeFormat), (TBytes{'A', 0, 'B'}));
  EXPECT_THROW(Clipboard()->GetFormatText(KIdeFormat), EClipboardException);

  ASSERT_EQ(std::system("printf 'A\\000B\\000' | xclip -selection clipboard -t application/x-pinlace-ide-data-v2 -i "
                        ">/dev/null 2>&1"),
            0);
  ASSERT_TRUE(PumpUntil([] { return Clipboard()->GetAsBytes(KIdeFormat).size() == 4; }, 5.0));
  EXPECT_EQ(Clipboard()->GetFormatText(KIdeFormat), "AB");
}

// Counts the F12 presses it sees: typed after a short-cut, one marks that
// the X server's events up to it have been handled.
class TKeyTarget : public TCustomControl {
  KV_CLASS_INLINE(TKeyTarget, TCustomControl)
public:
  using TCustomControl::TCustomControl;
  void KeyDown(uint16_t& K, TShiftState) override {
    if (K == VK_F12) ++Marks;
  }
  int32_t Marks = 0;
};

TEST(ShortCutsWithXdotool, AShortCutFiresOnlyWhilePresent) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(60, 60, 200, 150);
  auto* target = TKeyTarget::Create(form);
  target->SetBounds(10, 10, 100, 100);
  target->SetTabStop(true);
  target->SetParent(form);
  struct TCounter {
    int32_t N = 0;
    void Hit(TObject*) { ++N; }
  } hits;
  TActionList* list = TActionList::Create(form);
  TAction* action = TAction::Create(form);
  action->SetActionList(list);
  action->SetShortCut(TextToShortCut("Ctrl+Q"));
  action->OnExecute = TNotifyEvent(&hits, &TCounter::Hit);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(form->Widget()->winId())));
  target->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return target->Focused(); }));

  struct Step {
    const char* Name;
    TShortCut ShortCut;
    int32_t Hits;
  } steps[] = {{"present", 0x4051, 1}, {"removed", 0, 1}, {"restored", 0x4051, 2}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Name);
    action->SetShortCut(s.ShortCut);
    const int32_t marks = target->Marks;
    ASSERT_TRUE(Xdotool("key ctrl+q F12"));
    ASSERT_TRUE(PumpUntil([&] { return target->Marks == marks + 1; }));
    EXPECT_EQ(hits.N, s.Hits);
  }
  form->Free();
}

// A one-line edit takes what the user pastes up to its first line break or
// NUL, by the keys or the middle button, as one step to undo: another
// program's text of many lines (or with a NUL) never puts a break or a NUL
// into the one line.
TEST(ClipboardWithXclip, AnEditPastesAnotherProgramsTextUpToItsFirstLineBreakOrNul) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(60, 60, 300, 100);
  auto* edit = TEdit::Create(form);
  edit->SetBounds(10, 10, 250, 22);
  edit->SetParent(form);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(form->Widget()->winId())));
  edit->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
  // (The pointer comes from elsewhere: xdotool's --sync waits for a move.)
  const std::string middle = At(edit->ClientToScreen({5, 5})) + " mousemove --sync " +
                             At(edit->ClientToScreen({edit->Width() - 10, edit->Height() / 2}));
  struct TCase {
    const char* Name;
    const char* Printf; // printf's format of the bytes xclip puts
    const char* Selection;
    std::string Gesture;
    const char* Pasted;
  } cases[] = {
      {"lines by Ctrl+V", "first\\nsecond\\n", "clipboard", "key ctrl+v", "first"},
      {"CR LF lines by Shift+Insert", "first\\r\\nsecond", "clipboard", "key shift+Insert", "first"},
      {"a NUL by Ctrl+V", "a\\000b", "clipboard", "key ctrl+v", "a"},
      {"one line by Ctrl+V", "plain", "clipboard", "key ctrl+v", "plain"},
      {"lines by the middle button", "up\\ndown", "primary", "mousemove --sync " + middle + " click 2", "up"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    edit->SetText("xy");
    edit->SetFocus();
    ASSERT_TRUE(Xdotool("key End"));
    const std::string put = std::string("printf '") + c.Printf + "' | xclip -selection " + c.Selection + " -i";
    ASSERT_EQ(std::system(put.c_str()), 0);
    const QClipboard::Mode mode = std::strcmp(c.Selection, "primary") == 0 ? QClipboard::Selection : QClipboard::Clipboard;
    ASSERT_TRUE(PumpUntil([&] { return QGuiApplication::clipboard()->text(mode).startsWith(c.Pasted); }));
    ASSERT_TRUE(Xdotool(c.Gesture));
    const String expected = std::string("xy") + c.Pasted;
    EXPECT_TRUE(PumpUntil([&] { return edit->Text() == expected; })) << edit->Text().size() << " bytes";
    EXPECT_EQ(edit->Text(), expected);
    ASSERT_TRUE(Xdotool("key ctrl+z"));
    EXPECT_TRUE(PumpUntil([&] { return edit->Text() == "xy"; })) << "undone in one step: " << edit->Text();
  }
  form->Free();
  Application->DrainMessages();
}

// An edit holds a text of any length: one longer than Qt's own limit (32767
// characters) set before its window is made, or pasted by the user from
// another program, stays whole.
TEST(ClipboardWithXclip, AnEditKeepsATextLongerThanQtsLimitSetOrPasted) {
  constexpr size_t KLong = 40000;
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(60, 60, 300, 100);
  auto* edit = TEdit::Create(form);
  edit->SetBounds(10, 10, 250, 22);
  edit->SetText(String(KLong, 's'));
  edit->SetParent(form);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
  EXPECT_EQ(edit->Text().size(), KLong) << "set before the window";
  EXPECT_TRUE(edit->Text() == String(KLong, 's'));
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(form->Widget()->winId())));
  edit->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
  ASSERT_EQ(std::system(("head -c " + std::to_string(KLong) + " /dev/zero | tr '\\000' p | xclip -selection clipboard -i").c_str()), 0);
  ASSERT_TRUE(PumpUntil([&] { return size_t(QGuiApplication::clipboard()->text().size()) == KLong; }));
  ASSERT_TRUE(Xdotool("key ctrl+a ctrl+v"));
  EXPECT_TRUE(PumpUntil([&] { return edit->Text().size() != KLong || edit->Text()[0] == 'p'; }));
  EXPECT_EQ(edit->Text().size(), KLong) << "pasted";
  EXPECT_TRUE(edit->Text() == String(KLong, 'p'));
  form->Free();
  Application->DrainMessages();
}

// An editable combo box's text takes a paste as an edit does, up to the
// first line break, and keeps a text longer than Qt's limit whole.
TEST(ClipboardWithXclip, AnEditableComboBoxPastesUpToTheFirstLineBreakAndKeepsALongText) {
  TForm* form = TForm::Create(nullptr);
  form->SetBounds(60, 60, 300, 100);
  auto* combo = TComboBox::Create(form);
  combo->SetBounds(10, 10, 250, 22);
  combo->Items()->Add("alpha");
  combo->SetParent(form);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(form->Widget()->winId())));
  combo->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return combo->Focused(); }));
  ASSERT_EQ(std::system("printf 'first\\nsecond' | xclip -selection clipboard -i"), 0);
  ASSERT_TRUE(PumpUntil([&] { return QGuiApplication::clipboard()->text() == "first\nsecond"; }));
  ASSERT_TRUE(Xdotool("key ctrl+a ctrl+v"));
  EXPECT_TRUE(PumpUntil([&] { return combo->Text() != "alpha" && combo->Text() != ""; }));
  EXPECT_EQ(combo->Text(), "first");
  constexpr size_t KLong = 40000;
  combo->SetText(String(KLong, 'c'));
  EXPECT_EQ(combo->Text().size(), KLong);
  form->Free();
  Application->DrainMessages();
}

} // namespace
} // namespace Korvane
