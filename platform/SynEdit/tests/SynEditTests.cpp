// The plain-text editor and its C++ highlighter, on Qt's offscreen platform.
#include <QApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QWindow>

#include <gtest/gtest.h>

#include "GoldenImageTestSupport.h"
#include "SynEdit.h"
#include "SynHighlighterCpp.h"
#include "System.SysUtils.h"
#include "VCLTestSupport.h"

namespace Korvane {
namespace {

using VCLTest::PumpUntil;

void Type(QWidget* AWidget, int AKey, const QString& AText = QString(), Qt::KeyboardModifiers AMods = {}) {
  QKeyEvent press(QEvent::KeyPress, AKey, AMods, AText);
  QApplication::sendEvent(AWidget, &press);
  QKeyEvent release(QEvent::KeyRelease, AKey, AMods, AText);
  QApplication::sendEvent(AWidget, &release);
}

void TypeText(QWidget* AWidget, const QString& AText) {
  for (QChar c : AText) Type(AWidget, c.toUpper().unicode(), QString(c));
}

// The kinds of a line's tokens, "kind:text" each, blanks left out.
std::vector<std::string> Kinds(TSynCppSyn* AHighlighter, const std::u16string& ALine, int32_t& AState) {
  std::vector<TSynToken> tokens;
  AState = AHighlighter->ScanLine(ALine, AState, tokens);
  std::vector<std::string> out;
  for (const TSynToken& t : tokens) {
    if (t.Attributes == AHighlighter->SpaceAttri()) continue;
    out.push_back(t.Attributes->Name() + ":" + FromUTF16(ALine.substr(size_t(t.Start), size_t(t.Length))));
  }
  return out;
}

TEST(CppHighlighter, SplitsLinesIntoTheKindsItColours) {
  TSynCppSyn* h = TSynCppSyn::Create(nullptr);
  struct Case {
    std::u16string Line;
    int32_t StateIn;
    std::vector<std::string> Kinds;
    int32_t StateOut;
  } cases[] = {
      {u"#include <cstdio> // io", 0, {"Preprocessor:#include <cstdio> ", "Comment:// io"}, 0},
      {u"  #define N 4", 0, {"Preprocessor:#define N 4"}, 0},
      {u"#define URL \"http://host/*api\" // the server", 0,
       {"Preprocessor:#define URL \"http://host/*api\" ", "Comment:// the server"}, 0},
      {u"#define Q '\"' /* a quote */", 0, {"Preprocessor:#define Q '\"' ", "Comment:/* a quote */"}, 0},
      {u"#error don't // yet", 0, {"Preprocessor:#error don't ", "Comment:// yet"}, 0},
      {u"int x = 42; // answer", 0,
       {"Reserved word:int", "Identifier:x", "Symbol:=", "Number:42", "Symbol:;", "Comment:// answer"}, 0},
      {u"return 1.5 + 2e3 + 3.f + .5 + 0x1F + 10u;", 0,
       {"Reserved word:return", "Float:1.5", "Symbol:+", "Float:2e3", "Symbol:+", "Float:3.f", "Symbol:+",
        "Float:.5", "Symbol:+", "Number:0x1F", "Symbol:+", "Number:10u", "Symbol:;"},
       0},
      {u"s = \"a \\\" b\"; c = 'x';", 0,
       {"Identifier:s", "Symbol:=", "String:\"a \\\" b\"", "Symbol:;", "Identifier:c", "Symbol:=",
        "Character:'x'", "Symbol:;"},
       0},
      {u"a /* open", 0, {"Identifier:a", "Comment:/* open"}, 1},
      {u"still inside", 1, {"Comment:still inside"}, 1},
      {u"end */ b", 1, {"Comment:end */", "Identifier:b"}, 0},
      {u"x /* one */ y", 0, {"Identifier:x", "Comment:/* one */", "Identifier:y"}, 0},
      {u"classy class", 0, {"Identifier:classy", "Reserved word:class"}, 0},
      {u"\"unterminated", 0, {"String:\"unterminated"}, 0},
      {u"m = 0xFFFF'FFFFu; y", 0,
       {"Identifier:m", "Symbol:=", "Number:0xFFFF'FFFFu", "Symbol:;", "Identifier:y"}, 0},
      {u"b = 0b1010'0101 + 1'000'000 + 0X1'a;", 0,
       {"Identifier:b", "Symbol:=", "Number:0b1010'0101", "Symbol:+", "Number:1'000'000", "Symbol:+",
        "Number:0X1'a", "Symbol:;"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FromUTF16(c.Line));
    int32_t state = c.StateIn;
    EXPECT_EQ(Kinds(h, c.Line, state), c.Kinds);
    EXPECT_EQ(state, c.StateOut);
  }
  h->Free();
}

// Identifiers in any script are one identifier each: no key word, number or
// symbol inside them.
TEST(CppHighlighter, ALetterOfAnyScriptBelongsToItsIdentifier) {
  TSynCppSyn* h = TSynCppSyn::Create(nullptr);
  struct Case {
    std::u16string Line;
    std::vector<std::string> Kinds;
  } cases[] = {
      {u"float gr\u00F6\u00DFe = 1.5;",
       {"Reserved word:float", "Identifier:gr\xC3\xB6\xC3\x9F" "e", "Symbol:=", "Float:1.5", "Symbol:;"}},
      {u"int\u00E4 = for\u00E91e5;", {"Identifier:int\xC3\xA4", "Symbol:=", "Identifier:for\xC3\xA9" "1e5", "Symbol:;"}},
      {u"\u0394t = \u03B4\u2080;", {"Identifier:\xCE\x94t", "Symbol:=", "Identifier:\xCE\xB4", "Symbol:\xE2\x82\x80", "Symbol:;"}},
      {u"\U0001D465 + a\u0301", {"Identifier:\xF0\x9D\x91\xA5", "Symbol:+", "Identifier:a\xCC\x81"}},
      {u"x\u00A0y", {"Identifier:x", "Symbol:\xC2\xA0", "Identifier:y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FromUTF16(c.Line));
    int32_t state = 0;
    EXPECT_EQ(Kinds(h, c.Line, state), c.Kinds);
    EXPECT_EQ(state, 0);
  }
  h->Free();
}

// A backslash last on a line joins the next line to it: a macro's body is
// directive to its last line, a // comment and a string go on too.
TEST(CppHighlighter, ABackslashAtTheLineEndCarriesTheLineOn) {
  TSynCppSyn* h = TSynCppSyn::Create(nullptr);
  struct Line {
    std::u16string Text;
    std::vector<std::string> Kinds;
  } page[] = {
      {u"#define LOG(x) \\", {"Preprocessor:#define LOG(x) \\"}},
      {u"  Serial.print(x); /* c */ \\", {"Preprocessor:Serial.print(x); ", "Comment:/* c */", "Preprocessor: \\"}},
      {u"  Serial.println()", {"Preprocessor:Serial.println()"}},
      {u"int a; // note \\", {"Reserved word:int", "Identifier:a", "Symbol:;", "Comment:// note \\"}},
      {u"still the note", {"Comment:still the note"}},
      {u"s = \"one \\", {"Identifier:s", "Symbol:=", "String:\"one \\"}},
      {u"two\" + 1; t = \"\\\\\"; u = '\\\\';",
       {"String:two\"", "Symbol:+", "Number:1", "Symbol:;", "Identifier:t", "Symbol:=", "String:\"\\\\\"", "Symbol:;",
        "Identifier:u", "Symbol:=", "Character:'\\\\'", "Symbol:;"}},
      // An escaped backslash last carries nothing on; a directive without one ends with its line.
      {u"v = \"\\\\", {"Identifier:v", "Symbol:=", "String:\"\\\\"}},
      {u"#define N 4 /* four */", {"Preprocessor:#define N 4 ", "Comment:/* four */"}},
      {u"int n;", {"Reserved word:int", "Identifier:n", "Symbol:;"}},
  };
  int32_t state = 0;
  for (const Line& l : page) {
    SCOPED_TRACE(FromUTF16(l.Text));
    EXPECT_EQ(Kinds(h, l.Text, state), l.Kinds);
  }
  EXPECT_EQ(state, 0);
  h->Free();
}

// A raw string is one string whatever it holds (quotes, backslashes, comment
// marks), on one line or across many, up to the close of its own delimiter.
TEST(CppHighlighter, ARawStringRunsToTheCloseOfItsOwnDelimiter) {
  TSynCppSyn* h = TSynCppSyn::Create(nullptr);
  struct Case {
    std::u16string Line;
    int32_t StateIn;
    std::vector<std::string> Kinds;
    int32_t StateOut;
  } oneLine[] = {
      {u"s = R\"(say \"hi\" C:\\)\"; int y;", 0,
       {"Identifier:s", "Symbol:=", "String:R\"(say \"hi\" C:\\)\"", "Symbol:;", "Reserved word:int", "Identifier:y",
        "Symbol:;"},
       0},
      {u"u8R\"x(a)\" b)x\" + LR\"(/*)\" + uR\"(')\" + UR\"(//)\"", 0,
       {"String:u8R\"x(a)\" b)x\"", "Symbol:+", "String:LR\"(/*)\"", "Symbol:+", "String:uR\"(')\"", "Symbol:+",
        "String:UR\"(//)\""},
       0},
      // Not raw: another prefix, a blank before the quote, a delimiter too long.
      {u"XR\"(a)\" R \"b\"", 0, {"Identifier:XR", "String:\"(a)\"", "Identifier:R", "String:\"b\""}, 0},
      {u"R\"12345678901234567(a)12345678901234567\"", 0,
       {"Identifier:R", "String:\"12345678901234567(a)12345678901234567\""}, 0},
  };
  for (const Case& c : oneLine) {
    SCOPED_TRACE(FromUTF16(c.Line));
    int32_t state = c.StateIn;
    EXPECT_EQ(Kinds(h, c.Line, state), c.Kinds);
    EXPECT_EQ(state, c.StateOut);
  }

  // A page in a sketch, the lines scanned in turn as the editor does.
  struct Line {
    std::u16string Text;
    std::vector<std::string> Kinds;
  } page[] = {
      {u"const char* page = R\"html(<p class=\"a\">", {"Reserved word:const", "Reserved word:char", "Symbol:*",
                                                       "Identifier:page", "Symbol:=", "String:R\"html(<p class=\"a\">"}},
      {u"<a href=\"http://x\">/* it's */ R\"(", {"String:<a href=\"http://x\">/* it's */ R\"("}},
      {u"<style>/* open", {"String:<style>/* open"}},
      {u")\" )other\" int", {"String:)\" )other\" int"}},
      {u")html\"; int n = 1; /* c", {"String:)html\"", "Symbol:;", "Reserved word:int", "Identifier:n", "Symbol:=",
                                     "Number:1", "Symbol:;", "Comment:/* c"}},
      {u"*/ x = R\"(one", {"Comment:*/", "Identifier:x", "Symbol:=", "String:R\"(one"}},
      {u")\";", {"String:)\"", "Symbol:;"}},
  };
  int32_t state = 0;
  for (const Line& l : page) {
    SCOPED_TRACE(FromUTF16(l.Text));
    EXPECT_EQ(Kinds(h, l.Text, state), l.Kinds);
  }
  EXPECT_EQ(state, 0);
  h->Free();
}

class SynEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    Form = TForm::Create(nullptr);
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(0, 0, 360, 200);
    Edit = TSynEdit::Create(Form);
    Edit->SetAlign(alClient);
    Edit->SetParent(Form);
    Form->Show();
    ASSERT_TRUE(PumpUntil([this] { return Form->Widget()->windowHandle()->isExposed(); }));
    Application->DrainMessages();
    ASSERT_NE(Edit->Editor(), nullptr);
    Edit->Editor()->setFocus();
  }
  void TearDown() override {
    FreeAndNil(Form);
    Application->DrainMessages();
  }
  TForm* Form = nullptr;
  TSynEdit* Edit = nullptr;
};

TEST_F(SynEditTest, TheStringsEditorsSettingsHold) {
  EXPECT_EQ(Edit->Font()->Name(), "Courier New");
  EXPECT_EQ(Edit->Font()->Height(), -13);
  EXPECT_EQ(Edit->Gutter()->Font()->Name(), "Courier New");
  EXPECT_EQ(Edit->Gutter()->Font()->Height(), -11);
  Edit->SetFontSmoothing(fsmNone);
  EXPECT_EQ(Edit->Editor()->font().styleStrategy() & QFont::NoAntialias, QFont::NoAntialias);
  EXPECT_EQ(Edit->Editor()->font().pixelSize(), 13);
  Edit->SetOptions({eoDragDropEditing, eoEnhanceEndKey, eoGroupUndo, eoShowScrollHint});
  EXPECT_TRUE(Edit->Editor()->acceptDrops());
  EXPECT_FALSE(Edit->Editor()->document()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);
  Edit->SetOptions(Edit->Options().Include(eoShowSpecialChars));
  EXPECT_TRUE(Edit->Editor()->document()->defaultTextOption().flags() & QTextOption::ShowTabsAndSpaces);
}

TEST_F(SynEditTest, LinesAndTextAreOneDocument) {
  Edit->Lines()->SetText("alpha\nbeta\n");
  EXPECT_EQ(Edit->Lines()->Count(), 2);
  Edit->Lines()->Add("gamma");
  Edit->Lines()->Insert(0, "zero");
  Edit->Lines()->Delete(2);
  Edit->Lines()->SetStrings(0, "first");
  EXPECT_EQ(Edit->Text(), "first\nalpha\ngamma");
  EXPECT_EQ(Edit->Editor()->blockCount(), 3);
  EXPECT_THROW(Edit->Lines()->Strings(3), EStringListError);
  Edit->SelectAll();
  EXPECT_EQ(Edit->SelText().size(), Edit->Text().size());
}

TEST_F(SynEditTest, TheTextComesBackWithEveryCharacterItWasGiven) {
  // No-break spaces, line separators and the like are text, not layout.
  struct Case {
    const char* Name;
    String Text;
    int32_t Lines;
  } cases[] = {
      {"no-break space", "a\xC2\xA0" "b", 1},
      {"line separator", "a\xE2\x80\xA8" "b", 1},
      {"narrow no-break space and umlaut", "x\xE2\x80\xAF\xC3\xBC", 1},
      {"two lines", "one\xC2\xA0" "1\ntwo", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Edit->SetText(c.Text);
    EXPECT_EQ(Edit->Text(), c.Text);
    EXPECT_EQ(Edit->Lines()->Count(), c.Lines);
    EXPECT_EQ(Edit->Lines()->Text(), c.Text + "\n");
    // And through a new window.
    Edit->RecreateWnd();
    Application->DrainMessages();
    ASSERT_NE(Edit->Editor(), nullptr);
    EXPECT_EQ(Edit->Text(), c.Text);
  }
}

TEST_F(SynEditTest, EveryLineAddedIsKeptAnEmptyFirstOneToo) {
  // The strings dialog loads a list line by line: empty lines are lines.
  const std::vector<std::vector<String>> lists = {
      {}, {""}, {"", "a"}, {"", ""}, {"a", ""}, {"", "b", ""}, {"only"}};
  for (const std::vector<String>& list : lists) {
    SCOPED_TRACE(list.size() ? "[" + list[0] + "...] of " + IntToStr(int32_t(list.size())) : "no lines");
    Edit->Lines()->BeginUpdate();
    Edit->Lines()->Clear();
    for (const String& s : list) Edit->Lines()->Add(s);
    Edit->Lines()->EndUpdate();
    std::vector<String> back;
    for (int32_t i = 0; i < Edit->Lines()->Count(); ++i) back.push_back(Edit->Lines()->Strings(i));
    EXPECT_EQ(back, list);
    // And through the lines' text.
    const String text = Edit->Lines()->Text();
    Edit->Lines()->Clear();
    Edit->Lines()->SetText(text);
    EXPECT_EQ(Edit->Lines()->Count(), int32_t(list.size()));
  }
  // Once the user empties the document, it holds no lines.
  Edit->Lines()->Clear();
  Edit->Lines()->Add("");
  Type(Edit->Editor(), Qt::Key_X, "x");
  Type(Edit->Editor(), Qt::Key_Backspace, "\b");
  EXPECT_EQ(Edit->Lines()->Count(), 0);
}

TEST_F(SynEditTest, TheCaretSetByTheProgramIsNeverInsideACharacter) {
  // An emoji is two UTF-16 units: a column between them sets the emoji's
  // start, and a character typed there goes before the emoji, which stays.
  const String emoji = "\xF0\x9F\x98\x80";
  struct Case {
    const char* Name;
    String Line;
    int32_t Column, Caret;
    String Typed;
  } cases[] = {
      {"inside the emoji", "a" + emoji + "b", 3, 2, "ax" + emoji + "b"},
      {"before the emoji", "a" + emoji + "b", 2, 2, "ax" + emoji + "b"},
      {"after the emoji", "a" + emoji + "b", 4, 4, "a" + emoji + "xb"},
      {"inside the line's last emoji", emoji + emoji, 4, 3, emoji + "x" + emoji},
      {"past the end", "\xC3\xA4" + emoji, 9, 4, "\xC3\xA4" + emoji + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Edit->SetText("first\n" + c.Line);
    Edit->SetCaretXY({c.Column, 2});
    EXPECT_EQ(Edit->CaretXY(), (TPoint{c.Caret, 2}));
    Type(Edit->Editor(), Qt::Key_X, "x");
    EXPECT_EQ(Edit->Text(), "first\n" + c.Typed);
  }
}

TEST_F(SynEditTest, ACaretSetOutsideTheTextGoesToItsNearestPlace) {
  Edit->SetText("one\ntwo\nthree");
  struct Case {
    TPoint Asked, Caret;
  } cases[] = {
      {{2, 0}, {2, 1}}, {{9, -3}, {4, 1}}, {{2, 4}, {2, 3}}, {{9, 99}, {6, 3}}, {{0, 2}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Asked.X) + "," + std::to_string(c.Asked.Y));
    // From the middle of a selection, so a caret left in place shows.
    Edit->SetCaretXY({2, 2});
    Type(Edit->Editor(), Qt::Key_Right, "", Qt::ShiftModifier);
    Edit->SetCaretXY(c.Asked);
    EXPECT_EQ(Edit->CaretXY(), c.Caret);
    EXPECT_EQ(Edit->SelText(), "");
  }
}

TEST_F(SynEditTest, LinesChangedInOneUpdateReachTheDocumentOnce) {
  // A list loaded line by line (the strings dialog) sets the document once,
  // not once a line (each of which laid the whole text out again).
  struct TCount {
    int32_t Changes = 0;
    void Change(TObject*) { ++Changes; }
  } count;
  Edit->OnChange = TNotifyEvent(&count, &TCount::Change);
  Edit->Lines()->BeginUpdate();
  Edit->Lines()->Clear();
  for (int32_t i = 0; i < 3000; ++i) Edit->Lines()->Add("line " + IntToStr(i));
  Edit->Lines()->Delete(1);
  Edit->Lines()->SetStrings(0, "first");
  Edit->Lines()->Insert(1, "");
  // Read inside the update, the lines are what was written.
  EXPECT_EQ(Edit->Lines()->Count(), 3000);
  EXPECT_EQ(Edit->Lines()->Strings(2), "line 2");
  EXPECT_EQ(Edit->Text().substr(0, 20), "first\n\nline 2\nline 3");
  EXPECT_EQ(count.Changes, 0);
  Edit->Lines()->EndUpdate();
  EXPECT_EQ(count.Changes, 1);
  EXPECT_EQ(Edit->Editor()->blockCount(), 3000);
  EXPECT_EQ(Edit->Editor()->document()->findBlockByNumber(2999).text().toStdString(), "line 2999");
  EXPECT_EQ(Edit->Lines()->Strings(2), "line 2");
  // Outside an update, each change reaches the document at once.
  Edit->Lines()->Add("last");
  EXPECT_EQ(count.Changes, 2);
  EXPECT_EQ(Edit->Editor()->document()->lastBlock().text().toStdString(), "last");
  Edit->OnChange = nullptr;
}

// A line added, inserted, deleted or set by the program outside an update
// (written into the document where it lies) leaves the editor as the whole
// text set would: the lines and blocks, the caret at the start and the view
// at the top, no undo step (the user's before it gone too), not modified,
// one OnChange; at the first line, in the middle, at the last, in a document
// of one line or one empty line, and a line holding a break.
TEST_F(SynEditTest, ALineChangedOutsideAnUpdateLeavesTheEditorAsTheWholeTextSetWould) {
  enum TOp { opAdd, opInsert, opDelete, opPut };
  struct Case {
    const char* Name;
    std::vector<String> Start;
    TOp Op;
    int32_t Index;
    String Line;
  };
  std::vector<String> many;
  for (int32_t i = 0; i < 60; ++i) many.push_back("line " + IntToStr(i));
  const Case cases[] = {
      {"added after many", many, opAdd, 0, "added"},
      {"added to one line", {"one"}, opAdd, 0, "two"},
      {"added to one empty line", {""}, opAdd, 0, "two"},
      {"an empty line added", {"one"}, opAdd, 0, ""},
      {"added to no line", {}, opAdd, 0, "first"},
      {"inserted first", many, opInsert, 0, "new first"},
      {"inserted in the middle", many, opInsert, 30, "middle"},
      {"inserted before the last", many, opInsert, 59, "before last"},
      {"inserted holding a break", many, opInsert, 10, "b1\r\nb2"},
      {"deleted first", many, opDelete, 0, ""},
      {"deleted in the middle", many, opDelete, 30, ""},
      {"deleted last", many, opDelete, 59, ""},
      {"the only line deleted", {"only"}, opDelete, 0, ""},
      {"set first", many, opPut, 0, "set"},
      {"set last", many, opPut, 59, "set"},
      {"set to empty", many, opPut, 20, ""},
      {"set holding breaks", many, opPut, 59, "x\ny\rz"},
  };
  struct TCount {
    int32_t Changes = 0;
    void Change(TObject*) { ++Changes; }
  } count;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Edit->Lines()->BeginUpdate();
    Edit->Lines()->Clear();
    for (const String& l : c.Start) Edit->Lines()->Add(l);
    Edit->Lines()->EndUpdate();
    std::vector<String> want = c.Start;
    if (want.size() > 1) {
      // The user types at the end of the last line: an undo step, the document modified, the view scrolled.
      Edit->SetCaretXY({int32_t(want.back().size()) + 1, int32_t(want.size())});
      Type(Edit->Editor(), Qt::Key_Q, "q");
      want.back() += "q";
      ASSERT_TRUE(Edit->CanUndo());
      ASSERT_TRUE(Edit->Modified());
      ASSERT_GT(Edit->TopLine(), 1);
    }
    auto pieces = [](const String& S) {
      std::vector<String> out{String()};
      for (size_t i = 0; i < S.size(); ++i)
        if (S[i] == '\r' || S[i] == '\n') {
          if (S[i] == '\r' && i + 1 < S.size() && S[i + 1] == '\n') ++i;
          out.emplace_back();
        } else out.back() += S[i];
      return out;
    };
    const std::vector<String> p = pieces(c.Line);
    count.Changes = 0;
    Edit->OnChange = TNotifyEvent(&count, &TCount::Change);
    switch (c.Op) {
    case opAdd:
      Edit->Lines()->Add(c.Line);
      want.insert(want.end(), p.begin(), p.end());
      break;
    case opInsert:
      Edit->Lines()->Insert(c.Index, c.Line);
      want.insert(want.begin() + c.Index, p.begin(), p.end());
      break;
    case opDelete:
      Edit->Lines()->Delete(c.Index);
      want.erase(want.begin() + c.Index);
      break;
    case opPut:
      Edit->Lines()->SetStrings(c.Index, c.Line);
      want[size_t(c.Index)] = p[0];
      want.insert(want.begin() + c.Index + 1, p.begin() + 1, p.end());
      break;
    }
    Edit->OnChange = nullptr;
    Application->DrainMessages();
    std::vector<String> lines, blocks;
    for (int32_t i = 0; i < Edit->Lines()->Count(); ++i) lines.push_back(Edit->Lines()->Strings(i));
    for (QTextBlock b = Edit->Editor()->document()->begin(); b.isValid(); b = b.next())
      blocks.push_back(b.text().toStdString());
    EXPECT_EQ(lines, want);
    if (!want.empty()) {
      EXPECT_EQ(blocks, want);
    }
    String text;
    for (size_t i = 0; i < want.size(); ++i) text += (i ? "\n" : "") + want[i];
    EXPECT_EQ(Edit->Text(), text);
    EXPECT_EQ(count.Changes, 1);
    EXPECT_EQ(Edit->CaretXY(), (TPoint{1, 1}));
    EXPECT_EQ(Edit->TopLine(), 1);
    EXPECT_EQ(Edit->Editor()->horizontalScrollBar()->value(), 0);
    EXPECT_FALSE(Edit->CanUndo());
    EXPECT_FALSE(Edit->Modified());
    // Read back as a fresh editor reads it.
    const std::vector<String> split = want;
    Edit->RecreateWnd();
    Application->DrainMessages();
    ASSERT_NE(Edit->Editor(), nullptr);
    lines.clear();
    for (int32_t i = 0; i < Edit->Lines()->Count(); ++i) lines.push_back(Edit->Lines()->Strings(i));
    EXPECT_EQ(lines, split);
    Edit->Editor()->setFocus();
  }
}

TEST_F(SynEditTest, ALineSetHoldingALineBreakIsTheLinesTheDocumentShows) {
  // A line given with a break in it is two lines of the document: the lines
  // read back count and hold what the editor shows, inside an update or not.
  struct Case {
    const char* Name;
    String Line;
  } cases[] = {{"line feed", "b1\nb2"}, {"carriage return and line feed", "b1\r\nb2"},
               {"carriage return", "b1\rb2"}, {"paragraph separator", "b1\xE2\x80\xA9" "b2"},
               {"two line feeds", "b1\n\nb2"}};
  const std::vector<String> shown = {"a", "b1", "b2", "c"}, twice = {"a", "b1", "", "b2", "c"};
  for (const Case& c : cases)
    for (bool update : {false, true})
      for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(std::string(c.Name) + (update ? ", in an update" : "") +
                     (how == 0 ? ", set" : how == 1 ? ", inserted" : ", added"));
        Edit->Lines()->SetText(how == 2 ? "a\n" : how == 1 ? "a\nc\n" : "a\nx\nc\n");
        if (update) Edit->Lines()->BeginUpdate();
        if (how == 0) Edit->Lines()->SetStrings(1, c.Line);
        else if (how == 1) Edit->Lines()->Insert(1, c.Line);
        else Edit->Lines()->Add(c.Line);
        if (how == 2) Edit->Lines()->Add("c");
        // The line after the one set is the one that was there.
        EXPECT_EQ(Edit->Lines()->Strings(Edit->Lines()->Count() - 1), "c");
        if (update) Edit->Lines()->EndUpdate();
        const std::vector<String>& want = std::string(c.Name) == "two line feeds" ? twice : shown;
        std::vector<String> back, blocks;
        for (int32_t i = 0; i < Edit->Lines()->Count(); ++i) back.push_back(Edit->Lines()->Strings(i));
        for (QTextBlock b = Edit->Editor()->document()->begin(); b.isValid(); b = b.next())
          blocks.push_back(b.text().toStdString());
        EXPECT_EQ(back, want);
        EXPECT_EQ(blocks, want);
        EXPECT_EQ(Edit->Text(), Edit->Lines()->Text().substr(0, Edit->Lines()->Text().size() - 1));
      }
}

TEST_F(SynEditTest, TheGutterShowsEachSettingChangedWhileTheEditorIsShown) {
  Edit->SetText("one\ntwo");
  QPlainTextEdit* e = Edit->Editor();
  // The text starts right of the gutter.
  auto textLeft = [e] { return e->viewport()->geometry().left(); };
  // The colour is painted again: the whole gutter on the screen gets a
  // paint (not only the caret's line, as the caret blinks).
  QWidget* gutter = e->childAt(2, e->height() / 2);
  ASSERT_NE(gutter, nullptr);
  struct TPaints : QObject {
    QWidget* Gutter;
    int Count = 0;
    explicit TPaints(QWidget* AGutter) : Gutter(AGutter) {}
    bool eventFilter(QObject*, QEvent* AEvent) override {
      if (AEvent->type() == QEvent::Paint)
        Count += static_cast<QPaintEvent*>(AEvent)->rect().contains(Gutter->rect());
      return false;
    }
  } paints(gutter);
  gutter->installEventFilter(&paints);
  const int shown = textLeft();
  ASSERT_GT(shown, 0);
  Edit->Gutter()->SetVisible(false);
  EXPECT_EQ(textLeft(), 0);
  Edit->Gutter()->SetVisible(true);
  EXPECT_EQ(textLeft(), shown);
  Edit->Gutter()->Font()->SetHeight(-22);
  EXPECT_GT(textLeft(), shown);
  struct Colour {
    TColor Color;
    QRgb Rgb;
  } colours[] = {{clRed, qRgb(255, 0, 0)}, {clLime, qRgb(0, 255, 0)}};
  for (const Colour& c : colours) {
    Application->DrainMessages();
    paints.Count = 0;
    Edit->Gutter()->SetColor(c.Color);
    EXPECT_TRUE(PumpUntil([&] { return paints.Count > 0; }, 2.0));
    EXPECT_EQ(e->grab().toImage().pixel(2, e->height() - 4), c.Rgb);
  }
  gutter->removeEventFilter(&paints);
}

TEST_F(SynEditTest, ATabIsTypedIntoTheTextUnlessTabsMoveTheFocus) {
  Edit->SetText("ab");
  Edit->SetCaretXY({2, 1});
  Type(Edit->Editor(), Qt::Key_Tab, "\t");
  EXPECT_EQ(Edit->Text(), "a\tb");
  Edit->SetWantTabs(false);
  Type(Edit->Editor(), Qt::Key_Tab, "\t");
  EXPECT_EQ(Edit->Text(), "a\tb");
}

TEST_F(SynEditTest, GroupedUndoTakesATypedWordBackInOneStep) {
  struct Case {
    const char* Name;
    bool Grouped;
    const char* AfterOneUndo;
  } cases[] = {{"grouped", true, "x "}, {"one character a step", false, "x hell"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSynEditorOptions o = Edit->Options();
    if (c.Grouped) o.Include(eoGroupUndo);
    else o.Exclude(eoGroupUndo);
    Edit->SetOptions(o);
    Edit->SetText("x ");
    Edit->SetCaretXY({3, 1});
    TypeText(Edit->Editor(), "hello");
    EXPECT_EQ(Edit->Text(), "x hello");
    ASSERT_TRUE(Edit->CanUndo());
    Edit->Undo();
    EXPECT_EQ(Edit->Text(), c.AfterOneUndo);
  }
}

// Without grouped undo each typed character is a step, a tab among them.
TEST_F(SynEditTest, WithoutGroupedUndoATypedTabIsAStepOfItsOwn) {
  TSynEditorOptions o = Edit->Options();
  o.Exclude(eoGroupUndo);
  Edit->SetOptions(o);
  Edit->SetText("");
  TypeText(Edit->Editor(), "ab");
  Type(Edit->Editor(), Qt::Key_Tab, "\t");
  TypeText(Edit->Editor(), "c");
  ASSERT_EQ(Edit->Text(), "ab\tc");
  for (const char* step : {"ab\t", "ab", "a", ""}) {
    Edit->Undo();
    EXPECT_EQ(Edit->Text(), step);
  }
  for (const char* step : {"a", "ab", "ab\t", "ab\tc"}) {
    Edit->Redo();
    EXPECT_EQ(Edit->Text(), step);
  }
}

TEST_F(SynEditTest, TheEnhancedEndKeyStopsAfterTheLastCharacterFirst) {
  Edit->SetText("abc   \nnext");
  struct Case {
    bool Enhanced;
    int FirstEnd, SecondEnd;
  } cases[] = {{true, 4, 7}, {false, 7, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Enhanced);
    TSynEditorOptions o = Edit->Options();
    if (c.Enhanced) o.Include(eoEnhanceEndKey);
    else o.Exclude(eoEnhanceEndKey);
    Edit->SetOptions(o);
    Edit->SetCaretXY({1, 1});
    Type(Edit->Editor(), Qt::Key_End);
    EXPECT_EQ(Edit->CaretXY(), (TPoint{c.FirstEnd, 1}));
    Type(Edit->Editor(), Qt::Key_End);
    EXPECT_EQ(Edit->CaretXY(), (TPoint{c.SecondEnd, 1}));
  }
}

// The code editor of the in-place forms: its highlighter colours.
TSynCppSyn* CodeHighlighter(TComponent* AOwner) {
  TSynCppSyn* h = TSynCppSyn::Create(AOwner);
  h->CommentAttri()->SetForeground(clGreen);
  h->DirecAttri()->SetForeground(clMaroon);
  h->KeyAttri()->SetForeground(clNavy);
  h->FloatAttri()->SetForeground(clNavy);
  h->FloatAttri()->SetStyle({fsBold});
  h->StringAttri()->SetForeground(clBlue);
  return h;
}

TEST_F(SynEditTest, ACppFixtureShowsTheFiveColoursAndMatchesItsGolden) {
  Edit->SetFontSmoothing(fsmNone);
  Edit->SetOptions({eoDragDropEditing, eoEnhanceEndKey, eoGroupUndo, eoShowScrollHint});
  Edit->SetHighlighter(CodeHighlighter(Form));
  Edit->SetText("#include <cmath>\n"
                "// the pin's gain\n"
                "static const double Gain = 2.5;\n"
                "/* scaled\n"
                "   output */\n"
                "void Emit() { Send(\"gain\", Gain * 0.5f); }\n"
                "int Count = 12;");
  // No caret in the picture: it blinks.
  Edit->Editor()->setCursorWidth(0);
  Application->DrainMessages();
  const QImage shot = Form->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);

  // Every colour shows, exactly (no smoothing blends glyph pixels).
  struct Colour {
    const char* Name;
    QRgb Rgb;
  } colours[] = {{"comment green", qRgb(0, 128, 0)},
                 {"preprocessor maroon", qRgb(128, 0, 0)},
                 {"key word and float navy", qRgb(0, 0, 128)},
                 {"string blue", qRgb(0, 0, 255)}};
  for (const Colour& c : colours) {
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) count += shot.pixel(x, y) == c.Rgb;
    EXPECT_GT(count, 20) << c.Name;
  }
  // The float is bold: its characters are set in the bold face.
  const QTextBlock sendLine = Edit->Editor()->document()->findBlockByNumber(5);
  bool boldFloat = false;
  for (const QTextLayout::FormatRange& r : sendLine.layout()->formats())
    if (sendLine.text().mid(r.start, r.length) == "0.5f") boldFloat = r.format.fontWeight() == QFont::Bold;
  EXPECT_TRUE(boldFloat);

  EXPECT_TRUE(KVTest::MatchesGoldenPng(shot, KV_FIXTURES, "synedit-cpp.png"));
}


// Colouring the text is no change of it: attaching the highlighter, its
// first pass and a colour changed raise no OnChange, and lines changed in
// an update that a colour change falls into still reach the document.
TEST_F(SynEditTest, ColouringTheTextIsNoChangeOfIt) {
  struct TCount {
    int N = 0;
    void Changed(TObject*) { ++N; }
  } changes;
  Edit->OnChange = TNotifyEvent(&changes, &TCount::Changed);
  Edit->SetText("int x; /* note */");
  Application->DrainMessages();
  ASSERT_EQ(changes.N, 1);
  TSynCppSyn* h = CodeHighlighter(Form);
  Edit->SetHighlighter(h);
  Application->DrainMessages();
  EXPECT_EQ(changes.N, 1) << "attached";
  h->KeyAttri()->SetForeground(clRed);
  Application->DrainMessages();
  EXPECT_EQ(changes.N, 1) << "a colour changed";
  EXPECT_FALSE(Edit->Modified());

  Edit->Lines()->BeginUpdate();
  Edit->Lines()->Add("added");
  h->KeyAttri()->SetForeground(clNavy);
  Edit->Lines()->EndUpdate();
  EXPECT_EQ(Edit->Text(), "int x; /* note */\nadded");
  EXPECT_EQ(Edit->Lines()->Count(), 2);
  EXPECT_EQ(changes.N, 2);

  // Typed characters still tell each, one that recolours the lines after it too.
  Edit->SetCaretXY({1, 1});
  TypeText(Edit->Editor(), "/*");
  EXPECT_EQ(changes.N, 4);
  EXPECT_EQ(Edit->Lines()->Strings(0), "/*int x; /* note */");
}

} // namespace
} // namespace Korvane
