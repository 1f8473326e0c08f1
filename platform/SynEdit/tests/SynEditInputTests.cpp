// The code editor under real input: xdotool types into it and xclip puts
// text on the clipboard as another X client, in the virtual X server the
// executable starts itself again under.
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

#include <cstdlib>
#include <vector>
#include <string>

#include <gtest/gtest.h>

#include "RealInputTestMain.h"
#include "XServerTestSupport.h"
#include "SynEdit.h"
#include "SynHighlighterCpp.h"
#include "VCLTestSupport.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// A form of one editor; Keys types through the X server and comes back once
// F12, typed last, reached the form (so every key before it was handled).
class SynEditInput : public ::testing::Test {
protected:
  void SetUp() override {
    Form = TForm::Create(nullptr);
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(40, 40, 420, 260);
    Form->SetKeyPreview(true);
    Form->OnKeyDown = TKeyEvent(this, &SynEditInput::FormKeyDown);
    Edit = TSynEdit::Create(Form);
    Edit->SetAlign(alClient);
    Edit->SetParent(Form);
    Form->Show();
    ASSERT_TRUE(PumpUntil([this] { return Form->Widget()->windowHandle()->isExposed(); }));
    Application->DrainMessages();
    ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(Form->Widget()->winId())));
    ASSERT_TRUE(PumpUntil([this] { return Form->Widget()->isActiveWindow(); }));
    Edit->SetFocus();
    ASSERT_TRUE(PumpUntil([this] { return Edit->Editor()->hasFocus(); }));
  }
  void TearDown() override {
    FreeAndNil(Form);
    Application->DrainMessages();
  }
  void Keys(const std::string& AKeys) {
    FDone = false;
    ASSERT_TRUE(Xdotool("key --delay 20 " + AKeys + " F12"));
    ASSERT_TRUE(PumpUntil([this] { return FDone; })) << AKeys;
  }
  // Puts the text on the clipboard from xclip and waits until it is seen.
  void ClipboardFromXclip(const std::string& AText) {
    ASSERT_EQ(std::system(("printf '%s' '" + AText + "' | xclip -selection clipboard -i").c_str()), 0);
    ASSERT_TRUE(PumpUntil([&] { return QGuiApplication::clipboard()->text().toStdString() == AText; }));
  }
  TForm* Form = nullptr;
  TSynEdit* Edit = nullptr;

private:
  void FormKeyDown(TObject*, uint16_t& K, TShiftState) {
    if (K == VK_F12) FDone = true;
  }
  bool FDone = false;
};

TEST_F(SynEditInput, AReadOnlyTextIsChangedByNoKeyPasteOrUndo) {
  ClipboardFromXclip("pasted");
  struct Case {
    const char* Name;
    bool Grouped;
    std::string Keys;
  } cases[] = {
      {"typed, grouped undo", true, "x y"},
      {"typed, one character a step", false, "x y"},
      {"Enter, Tab, Backspace and Delete", false, "Return Tab BackSpace Delete"},
      {"paste and cut", false, "ctrl+v shift+Left ctrl+x"},
      {"undo and redo keys", false, "ctrl+z ctrl+shift+z ctrl+y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Edit->SetReadOnly(false);
    TSynEditorOptions o = Edit->Options();
    if (c.Grouped) o.Include(eoGroupUndo);
    else o.Exclude(eoGroupUndo);
    Edit->SetOptions(o);
    Edit->SetText("abc");
    Edit->SetCaretXY({4, 1});
    Keys("d");
    ASSERT_EQ(Edit->Text(), "abcd");
    Edit->SetReadOnly(true);
    Keys(c.Keys);
    EXPECT_EQ(Edit->Text(), "abcd");
    // The program's undo keeps the text too, and says there is none.
    EXPECT_FALSE(Edit->CanUndo());
    Edit->Undo();
    Edit->Redo();
    EXPECT_EQ(Edit->Text(), "abcd");
    // Editable again, the edit before is undone.
    Edit->SetReadOnly(false);
    ASSERT_TRUE(Edit->CanUndo());
    Edit->Undo();
    EXPECT_EQ(Edit->Text(), "abc");
  }
}

TEST_F(SynEditInput, CopyCutAndPasteCarryEveryCharacterOfTheSelection) {
  // No-break spaces (plain and narrow), a line separator, umlauts, an emoji.
  const String text = "a\xC2\xA0" "b\xE2\x80\xAF" "c\xE2\x80\xA8\xC3\xA4\xF0\x9F\x98\x80\nnext\xC2\xA0line";
  Edit->SetText(text);
  Keys("ctrl+a ctrl+c");
  // Another program gets the very bytes.
  EXPECT_EQ(KVRunServing("xclip -selection clipboard -o",
                         [](const std::function<bool()>& ADone) { return PumpUntil(ADone, 10.0); }),
            text);
  // A cut pasted back gives the text back.
  Keys("ctrl+a ctrl+x");
  EXPECT_EQ(Edit->Text(), "");
  Keys("ctrl+v");
  EXPECT_EQ(Edit->Text(), text);
}

// A selection made with Shift+End is what a middle click pastes in another
// program, at each of the enhanced End key's two stops, as one made with
// Shift+arrows is.
TEST_F(SynEditInput, AShiftEndSelectionIsWhatAMiddleClickPastesElsewhere) {
  auto primary = [] {
    return KVRunServing("xclip -selection primary -o",
                        [](const std::function<bool()>& ADone) { return PumpUntil(ADone, 10.0); });
  };
  Edit->SetText("alpha beta  \nsecond \xC3\xA4");
  Edit->SetCaretXY({1, 1});
  Keys("shift+Right shift+Right");
  ASSERT_EQ(primary(), "al");
  struct Case {
    TPoint From;
    std::string Keys;
    String Selected;
  } cases[] = {
      {{1, 1}, "shift+End", "alpha beta"},
      {{1, 1}, "shift+End shift+End", "alpha beta  "},
      {{3, 2}, "shift+End", "cond \xC3\xA4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Keys);
    Edit->SetCaretXY(c.From);
    Keys(c.Keys);
    EXPECT_EQ(Edit->SelText(), c.Selected);
    EXPECT_EQ(primary(), c.Selected);
  }
}

// 10,000 lines pasted with Ctrl+V after a word: every line is there, read
// back as the lines; Ctrl+Z takes the whole paste back in one step and
// Ctrl+Shift+Z puts it back; a line the program adds then goes after them.
TEST_F(SynEditInput, TenThousandPastedLinesAreOneStepUndoneAndRedone) {
  ASSERT_EQ(std::system("seq -f 'pasted line %g' 1 10000 | xclip -selection clipboard -i"), 0);
  ASSERT_TRUE(PumpUntil([] { return QGuiApplication::clipboard()->text().count(u'\n') == 10000; }));
  const String pasted = QGuiApplication::clipboard()->text().toStdString();
  Edit->SetText("start ");
  Edit->SetCaretXY({7, 1});
  Keys("ctrl+v");
  EXPECT_TRUE(Edit->Text() == "start " + pasted) << "pasted";
  ASSERT_EQ(Edit->Lines()->Count(), 10001);
  EXPECT_EQ(Edit->Lines()->Strings(0), "start pasted line 1");
  EXPECT_EQ(Edit->Lines()->Strings(9999), "pasted line 10000");
  EXPECT_EQ(Edit->Lines()->Strings(10000), "");
  Keys("ctrl+z");
  EXPECT_EQ(Edit->Text(), "start ");
  EXPECT_EQ(Edit->Lines()->Count(), 1);
  Keys("ctrl+shift+z");
  EXPECT_TRUE(Edit->Text() == "start " + pasted) << "redone";
  Edit->Lines()->Add("added");
  EXPECT_EQ(Edit->Lines()->Count(), 10002);
  EXPECT_EQ(Edit->Lines()->Strings(10001), "added");
  EXPECT_TRUE(Edit->Text() == "start " + pasted + "\nadded") << "added";
  EXPECT_EQ(Edit->Editor()->document()->blockCount(), 10002);
}


// The screen point of the character position (1-based column, line) of the
// editor, in the middle of the caret's height there.
TPoint ScreenAt(TSynEdit* AEdit, int AColumn, int ALine) {
  QPlainTextEdit* e = AEdit->Editor();
  QTextCursor c(e->document()->findBlockByNumber(ALine - 1));
  c.setPosition(c.block().position() + AColumn - 1);
  const QRect r = e->cursorRect(c);
  const QPoint g = e->viewport()->mapToGlobal(QPoint(r.left() + 1, r.center().y()));
  return {g.x(), g.y()};
}

// Whether the caret is inside the editor's visible area.
bool CaretShown(TSynEdit* AEdit) {
  QPlainTextEdit* e = AEdit->Editor();
  return e->viewport()->rect().contains(e->cursorRect().center());
}

// Home, End, PageUp, PageDown, Ctrl+Home and Ctrl+End where the caret already
// stands at an end of the text, in an empty text and on an empty last line.
TEST_F(SynEditInput, TheMovingKeysStopAtTheEndsOfTheText) {
  struct Case {
    const char* Text;
    TPoint From;
    std::string Keys;
    TPoint To;
  } cases[] = {
      {"", {1, 1}, "Home", {1, 1}},
      {"", {1, 1}, "End", {1, 1}},
      {"", {1, 1}, "Prior", {1, 1}},
      {"", {1, 1}, "Next", {1, 1}},
      {"", {1, 1}, "ctrl+Home", {1, 1}},
      {"", {1, 1}, "ctrl+End", {1, 1}},
      {"one\ntwo", {1, 1}, "Home", {1, 1}},
      {"one\ntwo", {1, 1}, "Prior", {1, 1}},
      {"one\ntwo", {1, 1}, "Up", {1, 1}},
      {"one\ntwo", {3, 1}, "ctrl+Home", {1, 1}},
      {"one\ntwo", {2, 1}, "Next", {2, 2}},
      {"one\ntwo", {4, 2}, "Next", {4, 2}},
      {"one\ntwo", {4, 2}, "End", {4, 2}},
      {"one\ntwo", {4, 2}, "Down", {4, 2}},
      {"one\ntwo", {1, 1}, "ctrl+End", {4, 2}},
      {"one\ntwo\n", {1, 1}, "ctrl+End", {1, 3}},
      {"one\ntwo\n", {1, 3}, "End", {1, 3}},
      {"one\ntwo\n", {1, 3}, "Next", {1, 3}},
      {"one\ntwo\n", {1, 3}, "Prior", {1, 1}},
      {"one\ntwo", {3, 2}, "shift+ctrl+Home", {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " " + c.Keys);
    Edit->SetText(c.Text);
    Edit->SetCaretXY(c.From);
    Keys(c.Keys);
    EXPECT_EQ(Edit->CaretXY(), c.To);
    EXPECT_EQ(Edit->Text(), c.Text);
  }
}

// A line far wider than the editor and a text far taller than it: every
// key that moves the caret there scrolls it into view.
TEST_F(SynEditInput, TheCaretStaysInViewOnLongLinesAndManyLines) {
  String wide(3000, 'w');
  String many;
  for (int i = 1; i <= 3000; ++i) many += (i > 1 ? "\n" : "") + String("line ") + IntToStr(i);
  struct Case {
    String Text;
    TPoint From;
    std::string Keys;
    TPoint To;
  } cases[] = {
      {wide + "  \nx", {1, 1}, "End", {3001, 1}},
      {wide + "  \nx", {1, 1}, "End End", {3003, 1}},
      {wide + "  \nx", {1, 1}, "ctrl+End", {2, 2}},
      {wide + "  \nx", {1, 2}, "Up End", {3001, 1}},
      {wide + "  \nx", {3001, 1}, "Home", {1, 1}},
      {wide, {1, 1}, "End shift+Home", {1, 1}},
      {many, {1, 1}, "ctrl+End", {10, 3000}},
      {many, {10, 3000}, "ctrl+Home", {1, 1}},
      {many, {1, 1}, "Next Next Next", {0, 0}},
      {many, {1, 3000}, "Prior Prior", {0, 0}},
      {many, {1, 1500}, "Down Down Down", {1, 1503}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Keys + " from " + std::to_string(c.From.X) + "," + std::to_string(c.From.Y));
    Edit->SetText(c.Text);
    Edit->SetCaretXY(c.From);
    Keys(c.Keys);
    if (c.To.X) {
      EXPECT_EQ(Edit->CaretXY(), c.To);
    }
    EXPECT_TRUE(CaretShown(Edit)) << Edit->CaretXY().X << "," << Edit->CaretXY().Y;
  }
  // Paging moves by what the editor shows.
  Edit->SetText(many);
  Edit->SetCaretXY({1, 1});
  Keys("Next");
  const int paged = Edit->CaretXY().Y - 1;
  EXPECT_GT(paged, 3);
  Keys("Prior");
  EXPECT_EQ(Edit->CaretXY().Y, 1);
}

// Tabs, blanks at the ends of lines and an empty last line are kept as they
// were typed, and so are lines typed after Enter at the end.
TEST_F(SynEditInput, TabsTrailingBlanksAndAnEmptyLastLineAreKeptAsTyped) {
  Edit->SetText("");
  Keys("a Tab b space space Return Tab Return space Return");
  EXPECT_EQ(Edit->Text(), "a\tb  \n\t\n \n");
  ASSERT_EQ(Edit->Lines()->Count(), 4);
  EXPECT_EQ(Edit->Lines()->Strings(0), "a\tb  ");
  EXPECT_EQ(Edit->Lines()->Strings(1), "\t");
  EXPECT_EQ(Edit->Lines()->Strings(2), " ");
  EXPECT_EQ(Edit->Lines()->Strings(3), "");
}

// Text another program put on the clipboard with Windows line ends (and an
// old Mac's lone CR) is pasted as its lines, no CR left in them.
TEST_F(SynEditInput, LinesPastedWithWindowsLineEndsKeepNoCarriageReturn) {
  ClipboardFromXclip("one\r\ntwo\r\n\r\nthree\rfour");
  Edit->SetText("");
  Keys("ctrl+v");
  EXPECT_EQ(Edit->Text(), "one\ntwo\n\nthree\nfour");
  ASSERT_EQ(Edit->Lines()->Count(), 5);
  EXPECT_EQ(Edit->Lines()->Strings(1), "two");
  EXPECT_EQ(Edit->Lines()->Strings(2), "");
  // Loaded by the program with Windows line ends, the same lines.
  Edit->SetText("one\r\ntwo\r\n");
  EXPECT_EQ(Edit->Text(), "one\ntwo\n");
  Edit->Lines()->SetText("one\r\ntwo\r\n");
  EXPECT_EQ(Edit->Lines()->Count(), 2);
  EXPECT_EQ(Edit->Text(), "one\ntwo");
}

// Shift with the arrows selects across lines; each edit of a mixed run
// (several lines cut, pasted elsewhere, typed after, a selection deleted, a
// paste after typing, a tab, lines typed over with a tab) is one step of
// Ctrl+Z and of Ctrl+Shift+Z, a paste never joined to the typing before or
// after it.
TEST_F(SynEditInput, MixedEditsAcrossLinesAreUndoneAndRedoneStepByStep) {
  struct Step {
    const char* Clipboard; // put there by another program first, if any
    std::string Keys;
    String After;
  } steps[] = {
      {nullptr, "shift+Down shift+Right ctrl+x", "oo\nthree"},
      {nullptr, "ctrl+End ctrl+v", "oo\nthreene\ntw"},
      {nullptr, "x y", "oo\nthreene\ntwxy"},
      {"one line", "ctrl+v", "oo\nthreene\ntwxyone line"},
      {nullptr, "space a", "oo\nthreene\ntwxyone line a"},
      {nullptr, "ctrl+Home shift+Down shift+End Delete", "\ntwxyone line a"},
      {"p\nq", "ctrl+v", "p\nq\ntwxyone line a"},
      {nullptr, "Tab z", "p\nq\t" "z\ntwxyone line a"},
      {nullptr, "ctrl+Home shift+Down Tab", "\tq\t" "z\ntwxyone line a"},
  };
  for (bool grouped : {true, false}) {
    SCOPED_TRACE(grouped ? "grouped undo" : "one character a step");
    TSynEditorOptions o = Edit->Options();
    if (grouped) o.Include(eoGroupUndo);
    else o.Exclude(eoGroupUndo);
    Edit->SetOptions(o);
    Edit->SetText("one\ntwo\nthree");
    Edit->SetCaretXY({2, 1});
    std::vector<String> states{Edit->Text()};
    for (const Step& s : steps) {
      SCOPED_TRACE(s.Keys);
      if (s.Clipboard) ClipboardFromXclip(s.Clipboard);
      Keys(s.Keys);
      ASSERT_EQ(Edit->Text(), s.After);
      // Typed characters without grouping are a step each.
      if (!grouped && s.Keys == "x y") states.push_back("oo\nthreene\ntwx");
      if (!grouped && s.Keys == "space a") states.push_back("oo\nthreene\ntwxyone line ");
      if (!grouped && s.Keys == "Tab z") states.push_back("p\nq\t\ntwxyone line a");
      states.push_back(s.After);
    }
    for (size_t i = states.size() - 1; i > 0; --i) {
      Keys("ctrl+z");
      EXPECT_EQ(Edit->Text(), states[i - 1]) << "undone to step " << i - 1;
    }
    EXPECT_FALSE(Edit->CanUndo());
    for (size_t i = 1; i < states.size(); ++i) {
      Keys("ctrl+shift+z");
      EXPECT_EQ(Edit->Text(), states[i]) << "redone to step " << i;
    }
  }
}

// The mouse drags a selection across lines; a Shift+click extends it.
TEST_F(SynEditInput, AMouseDragSelectsAcrossLines) {
  Edit->SetText("alpha\nbeta\ngamma");
  const TPoint from = ScreenAt(Edit, 3, 1), to = ScreenAt(Edit, 3, 3);
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(from) + " mousedown 1 mousemove --sync " + At(to) + " mouseup 1"));
  ASSERT_TRUE(PumpUntil([this] { return Edit->SelText() == "pha\nbeta\nga"; })) << Edit->SelText();
  const TPoint further = ScreenAt(Edit, 5, 3);
  ASSERT_TRUE(Xdotool("keydown shift mousemove --sync " + At(further) + " click 1 keyup shift"));
  ASSERT_TRUE(PumpUntil([this] { return Edit->SelText() == "pha\nbeta\ngamm"; })) << Edit->SelText();
}

// A selection dragged with the mouse to another line moves there; Ctrl+Z
// takes the move back in one step and Ctrl+Shift+Z makes it again.
TEST_F(SynEditInput, ADraggedSelectionMovesAndIsOneUndoStep) {
  Edit->SetText("alpha\nbeta\ngamma");
  Edit->SetCaretXY({1, 2});
  Keys("shift+End");
  ASSERT_EQ(Edit->SelText(), "beta");
  const TPoint from = ScreenAt(Edit, 2, 2), to = ScreenAt(Edit, 1, 1);
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(from) + " mousedown 1 mousemove --sync " +
                      At({from.X + 6, from.Y - 3}) + " mousemove --sync " + At({to.X + 3, to.Y}) +
                      " mousemove --sync " + At(to) + " mouseup 1"));
  ASSERT_TRUE(PumpUntil([this] { return Edit->Text() == "betaalpha\n\ngamma"; })) << Edit->Text();
  Keys("ctrl+z");
  EXPECT_EQ(Edit->Text(), "alpha\nbeta\ngamma");
  Keys("ctrl+shift+z");
  EXPECT_EQ(Edit->Text(), "betaalpha\n\ngamma");
}

// The colour the highlighter gave the character at (1-based column, line);
// clNone where it gave none.
TColor ColourAt(TSynEdit* AEdit, int AColumn, int ALine) {
  const QTextBlock b = AEdit->Editor()->document()->findBlockByNumber(ALine - 1);
  for (const QTextLayout::FormatRange& r : b.layout()->formats())
    if (AColumn - 1 >= r.start && AColumn - 1 < r.start + r.length && r.format.hasProperty(QTextFormat::ForegroundBrush)) {
      const QColor c = r.format.foreground().color();
      return TColor(c.red() | (c.green() << 8) | (c.blue() << 16));
    }
  return clNone;
}

// What is typed recolours the lines after it: a comment opened and not
// closed runs to the end of the text and is gone with its Backspace; a string
// or character left open ends with its line; a text that is no C++ keeps its
// colours to the lines they stand on.
TEST_F(SynEditInput, TheColoursFollowWhatIsTypedAndAnOpenStringEndsWithItsLine) {
  TSynCppSyn* h = TSynCppSyn::Create(Form);
  h->CommentAttri()->SetForeground(clGreen);
  h->KeyAttri()->SetForeground(clNavy);
  h->StringAttri()->SetForeground(clBlue);
  h->CharAttri()->SetForeground(clPurple);
  h->DirecAttri()->SetForeground(clMaroon);
  Edit->SetHighlighter(h);
  Edit->SetText("int a;\nint b;\nint c;");
  auto coloured = [this](std::vector<TColor> AFirstOfEachLine) {
    return PumpUntil([&] {
      for (size_t i = 0; i < AFirstOfEachLine.size(); ++i)
        if (ColourAt(Edit, 1, int(i) + 1) != AFirstOfEachLine[i]) return false;
      return true;
    });
  };
  ASSERT_TRUE(coloured({clNavy, clNavy, clNavy}));
  Edit->SetCaretXY({1, 1});
  Keys("slash asterisk");
  EXPECT_TRUE(coloured({clGreen, clGreen, clGreen}));
  Keys("ctrl+End asterisk slash space i n t");
  EXPECT_TRUE(coloured({clGreen, clGreen, clGreen}));
  EXPECT_EQ(ColourAt(Edit, 10, 3), clNavy);
  Keys("ctrl+Home Delete Delete");
  EXPECT_TRUE(coloured({clNavy, clNavy, clNavy}));
  Keys("quotedbl");
  EXPECT_TRUE(coloured({clBlue, clNavy, clNavy}));
  Keys("Down Home apostrophe");
  EXPECT_TRUE(coloured({clBlue, clPurple, clNavy}));
  EXPECT_EQ(Edit->Text(), "\"int a;\n'int b;\nint c;*/ int");

  // A shell script: its comments, an apostrophe and a quote left open stay on their lines.
  Edit->SetText("# don't stop\necho \"it's\nint x\nls 'a\nint y");
  EXPECT_TRUE(coloured({clMaroon, clNone, clNavy, clNone, clNavy}));
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
