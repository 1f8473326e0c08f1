// The terminal under real input in a virtual X server: the wheel and keys
// while data arrives from a worker, AutoScroll bringing the last line into
// view (long lines wrapped), a mouse selection copied out to xclip, and keys
// and a paste leaving its text alone. Run on its own, the executable starts
// itself again under xvfb-run.
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QWindow>

#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Korvane.MainThread.h"
#include "MZTerminal.h"
#include "RealInputTestMain.h"
#include "VCLTestSupport.h"
#include "WYStreamOperations.h"
#include "XServerTestSupport.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// A form of one terminal fed by a source pin; Keys types through the X
// server and comes back once F12, typed last, reached the form.
class TerminalInput : public ::testing::Test {
protected:
  void SetUp() override {
    Form = TForm::Create(nullptr);
    Form->SetBorderStyle(bsNone);
    Form->SetBounds(40, 40, 360, 200);
    Form->SetKeyPreview(true);
    Form->OnKeyDown = TKeyEvent(this, &TerminalInput::FormKeyDown);
    Terminal = TMZTerminal::Create(Form);
    Terminal->Font()->SetName("DejaVu Sans Mono");
    Terminal->SetAlign(alClient);
    Terminal->SetParent(Form);
    ASSERT_TRUE(Source->Connect(Terminal->InputPin()));
    ShowFocused(Form);
    Terminal->SetFocus();
    ASSERT_TRUE(PumpUntil([this] { return Edit()->hasFocus(); }));
  }
  void TearDown() override {
    Source->Disconnect();
    FreeAndNil(Form);
    Application->DrainMessages();
  }
  QPlainTextEdit* Edit() const { return static_cast<QPlainTextEdit*>(Terminal->Inner()); }
  void Feed(const String& AText) {
    Source->SubmitBuffer(TWYBlockBuffer::CreateArray(TBytes(AText.begin(), AText.end()))->GetDataIntf());
  }
  // Waits until the timer's refresh showed AText's last line.
  void WaitShown(const String& ALast) {
    ASSERT_TRUE(PumpUntil([&] { return Edit()->document()->lastBlock().text().toStdString() == ALast; })) << ALast;
    Application->DrainMessages();
  }
  void Keys(const std::string& AKeys) {
    FDone = false;
    ASSERT_TRUE(Xdotool("key --delay 20 " + AKeys + " F12"));
    ASSERT_TRUE(PumpUntil([this] { return FDone; })) << AKeys;
  }
  // The screen point of the inner editor's viewport at (X, Y).
  TPoint ViewportAt(int X, int Y) const {
    const QPoint p = Edit()->viewport()->mapToGlobal(QPoint(X, Y));
    return {p.x(), p.y()};
  }
  TForm* Form = nullptr;
  TMZTerminal* Terminal = nullptr;
  Ref<TWYRZBinarySourcePin> Source{TWYRZBinarySourcePin::Create(nullptr, nullptr, nullptr, nullptr)};

private:
  void FormKeyDown(TObject*, uint16_t& K, TShiftState) {
    if (K == VK_F12) FDone = true;
  }
  bool FDone = false;
};

// The last line of the document lies inside the viewport.
bool LastLineInView(QPlainTextEdit* AEdit) {
  QTextCursor end(AEdit->document());
  end.movePosition(QTextCursor::End);
  const QRect r = AEdit->cursorRect(end);
  return r.top() >= 0 && r.bottom() <= AEdit->viewport()->height();
}

TEST_F(TerminalInput, AutoScrollShowsTheLastLineShortAndWrapped) {
  const struct {
    const char* Name;
    size_t Width;
  } cases[] = {{"short lines", 10}, {"lines wrapped over several rows", 200}};
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.Name);
    Terminal->Clear();
    String all;
    for (int i = 0; i < 60; ++i) all += std::to_string(i) + String(tc.Width, 'x') + "\n";
    std::thread worker([&] { Feed(all + "end"); });
    worker.join();
    WaitShown("end");
    EXPECT_TRUE(PumpUntil([&] { return LastLineInView(Edit()); }, 2.0)) << "the last line in view";
    EXPECT_EQ(Edit()->verticalScrollBar()->value(), Edit()->verticalScrollBar()->maximum());
  }
}

TEST_F(TerminalInput, WithoutAutoScrollTheWheelReadsBackWhileDataArrives) {
  const struct {
    const char* Name;
    size_t Width;
  } cases[] = {{"short lines", 4}, {"lines wrapped over several rows", 200}};
  Terminal->SetAutoScroll(false);
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.Name);
    Terminal->Clear();
    String all;
    for (int i = 0; i < 80; ++i) all += "line " + std::to_string(i) + String(tc.Width, 'x') + "\n";
    Feed(all + "tail");
    WaitShown("tail");
    // Down to the end by the keyboard, back up by the wheel; more data
    // arrives while the user reads.
    Keys("ctrl+End");
    const TPoint mid = ViewportAt(100, 60);
    // (A move to where the pointer is already would wait for ever on --sync.)
    ASSERT_TRUE(Xdotool("mousemove --sync 0 0 mousemove --sync " + At(mid) + " click --repeat 3 --delay 30 4"));
    ASSERT_TRUE(PumpUntil([&] {
      return Edit()->verticalScrollBar()->value() < Edit()->verticalScrollBar()->maximum() - 5;
    }));
    Application->DrainMessages();
    const int read = Edit()->verticalScrollBar()->value();
    const QString top = Edit()->cursorForPosition(QPoint(4, 4)).block().text();
    std::thread worker([&] {
      for (int i = 0; i < 20; ++i) Feed("more " + std::to_string(i) + "\n");
      Feed("fresh");
    });
    worker.join();
    WaitShown("fresh");
    EXPECT_EQ(Edit()->verticalScrollBar()->value(), read);
    EXPECT_EQ(Edit()->cursorForPosition(QPoint(4, 4)).block().text(), top) << "the view stays where the user reads";
  }
}

TEST_F(TerminalInput, KeysAndAPasteLeaveTheShownTextAlone) {
  Feed("shown\r\n\x1B[0m");
  WaitShown("#27[0m");
  const String before = Terminal->Lines()->Text();
  ASSERT_EQ(std::system("printf 'pasted \\303\\244' | xclip -selection clipboard -i"), 0);
  ASSERT_TRUE(PumpUntil([] { return QGuiApplication::clipboard()->text() == QString::fromUtf8("pasted \xC3\xA4"); }));
  Keys("a adiaeresis Return BackSpace Delete ctrl+v ctrl+x ctrl+z");
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(ViewportAt(20, 8)) + " click 2"));
  Keys("b");
  EXPECT_EQ(Terminal->Lines()->Text(), before);
  EXPECT_EQ(Edit()->toPlainText().toStdString(), "shown\n#27[0m");
}

TEST_F(TerminalInput, AMouseSelectionCopiesWhatArrived) {
  Feed("first line\r\nsecond \x09 \x7F end\nthird");
  WaitShown("third");
  // Dragged from the start of the first line to the end of the last.
  const QRect first = Edit()->cursorRect(QTextCursor(Edit()->document()));
  QTextCursor endCursor(Edit()->document());
  endCursor.movePosition(QTextCursor::End);
  const QRect last = Edit()->cursorRect(endCursor);
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(ViewportAt(first.left() + 1, first.center().y())) +
                      " mousedown 1 mousemove --sync " + At(ViewportAt(last.right() + 20, last.center().y())) +
                      " mouseup 1"));
  ASSERT_TRUE(PumpUntil([&] { return Edit()->textCursor().hasSelection(); }));
  Keys("ctrl+c");
  EXPECT_EQ(KVRunServing("xclip -selection clipboard -o",
                         [](const std::function<bool()>& ADone) { return PumpUntil(ADone, 10.0); }),
            "first line\nsecond #9 \x7F end\nthird");
}

// Mended: a line longer than kMaxLineText characters is shown as lines of
// kMaxLineText, and a copy of it held a line break at each cut, which never
// arrived (a long JSON message copied out came broken); the copy, the X
// selection and the text of a drag hold the line as it arrived.
TEST_F(TerminalInput, ACopyOfALongLineHoldsOnlyTheBreaksThatArrived) {
  const size_t K = TMZTerminal::kMaxLineText;
  Form->SetBounds(40, 40, 900, 500);
  String line;
  for (size_t i = 0; i < 2 * K + 100; ++i) line += char('a' + i % 26);
  Feed("head\n" + line + "\r\n\x1B[0m\n\ntail");
  WaitShown("tail");
  ASSERT_EQ(Edit()->document()->blockCount(), 7) << "head, the long line in three, #27[0m, an empty line, tail";
  auto selection = [](const std::string& AName) {
    return KVRunServing("xclip -o -selection " + AName,
                        [](const std::function<bool()>& ADone) { return PumpUntil(ADone, 10.0); });
  };
  Keys("ctrl+a ctrl+c");
  const String all = "head\n" + line + "\n#27[0m\n\ntail";
  EXPECT_EQ(selection("clipboard"), all);
  EXPECT_EQ(selection("primary"), all);
  // (A press inside the selection would drag it away: a click on "head" first.)
  const QRect head = Edit()->cursorRect(QTextCursor(Edit()->document()));
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(ViewportAt(head.left() + 1, head.center().y())) + " click 1"));
  ASSERT_TRUE(PumpUntil([&] { return !Edit()->textCursor().hasSelection(); }));
  // Dragged across the first cut, from 6 characters before it to 4 after.
  const QTextBlock first = Edit()->document()->findBlockByNumber(1);
  QTextCursor from(first), to(first.next());
  from.setPosition(first.position() + int(K) - 6);
  to.setPosition(first.next().position() + 4);
  const QRect a = Edit()->cursorRect(from), b = Edit()->cursorRect(to);
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(ViewportAt(a.left() + 1, a.center().y())) +
                      " mousedown 1 mousemove --sync " + At(ViewportAt(b.left() + 1, b.center().y())) +
                      " mouseup 1"));
  ASSERT_TRUE(PumpUntil([&] { return Edit()->textCursor().selectionEnd() == to.position(); }))
      << Edit()->textCursor().selectionStart() << " " << Edit()->textCursor().selectionEnd();
  EXPECT_EQ(selection("primary"), line.substr(K - 6, 10));
  Keys("ctrl+c");
  EXPECT_EQ(selection("clipboard"), line.substr(K - 6, 10));
  // Its window made again (out of the form and back): the new editor joins them too.
  const QPlainTextEdit* before = Edit();
  Terminal->SetParent(nullptr);
  Terminal->SetParent(Form);
  Terminal->SetFocus();
  ASSERT_TRUE(PumpUntil([this] { return Edit() && Edit()->hasFocus(); }));
  ASSERT_NE(Edit(), before);
  Keys("ctrl+a ctrl+c");
  EXPECT_EQ(selection("clipboard"), all);
  // Lines a program set since, then the window made again: all their breaks stay.
  Terminal->Lines()->SetText("a\nb\nc\nd");
  Terminal->SetParent(nullptr);
  Terminal->SetParent(Form);
  Terminal->SetFocus();
  ASSERT_TRUE(PumpUntil([this] { return Edit() && Edit()->hasFocus(); }));
  Keys("ctrl+a ctrl+c");
  EXPECT_EQ(selection("clipboard"), "a\nb\nc\nd");
}

// Mended: a mouse selection made while data flows stays on the same
// characters through the refreshes, while lines arrive after it and while
// the oldest lines are let go in front of it, and ctrl+c copies it; each
// refresh replaced the text and the selection was lost.
TEST_F(TerminalInput, AMouseSelectionOutlivesTheRefreshesWhileDataArrives) {
  Terminal->SetMaxLines(10);
  for (const bool autoScroll : {false, true}) {
    SCOPED_TRACE(autoScroll ? "AutoScroll" : "no AutoScroll");
    Terminal->Clear();
    Terminal->SetAutoScroll(autoScroll);
    Feed("zero\none\ntwo\nthree\n");
    WaitShown("three");
    // Dragged from the start of "two" to the end of "three".
    const QTextBlock two = Edit()->document()->findBlockByNumber(2);
    QTextCursor from(two), to(two.next());
    to.movePosition(QTextCursor::EndOfBlock);
    const QRect a = Edit()->cursorRect(from), b = Edit()->cursorRect(to);
    ASSERT_TRUE(Xdotool("mousemove --sync " + At(ViewportAt(a.left() + 1, a.center().y())) +
                        " mousedown 1 mousemove --sync " + At(ViewportAt(b.right() + 1, b.center().y())) +
                        " mouseup 1"));
    ASSERT_TRUE(PumpUntil([&] { return Edit()->textCursor().hasSelection(); }));
    ASSERT_EQ(Edit()->textCursor().selectedText().toStdString(), "two\u2029three");
    const struct {
      const char* Name;
      String More, Last;
      int32_t FirstBlock;
    } steps[] = {
        {"lines after it", "four\nfive\n", "five", 2},
        {"the oldest let go in front of it", "six\nseven\neight\nnine\nten\n", "ten", 0},
        {"a line not ended yet", "ele", "ele", 0},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.Name);
      Feed(step.More);
      WaitShown(step.Last);
      const QTextCursor kept = Edit()->textCursor();
      EXPECT_EQ(kept.selectedText().toStdString(), "two\u2029three");
      EXPECT_EQ(Edit()->document()->findBlock(kept.selectionStart()).blockNumber(), step.FirstBlock);
    }
    Keys("ctrl+c");
    EXPECT_EQ(KVRunServing("xclip -selection clipboard -o",
                           [](const std::function<bool()>& ADone) { return PumpUntil(ADone, 10.0); }),
              "two\nthree");
    // Once its characters are let go, no selection is left on others.
    Feed("ven\n12\n13\n");
    WaitShown("13");
    EXPECT_EQ(Edit()->document()->firstBlock().text().toStdString(), "five");
    EXPECT_FALSE(Edit()->textCursor().hasSelection());
  }
}

// A drag under way while a refresh comes keeps its start: the button goes
// down on "two", lines arrive and are shown, the pointer moves on to the end
// of "three" and the button comes up.
TEST_F(TerminalInput, ADragUnderWayKeepsItsStartThroughARefresh) {
  Terminal->SetMaxLines(10);
  Feed("zero\none\ntwo\nthree\n");
  WaitShown("three");
  const QTextBlock two = Edit()->document()->findBlockByNumber(2);
  QTextCursor from(two), to(two.next());
  to.movePosition(QTextCursor::EndOfBlock);
  const QRect a = Edit()->cursorRect(from), b = Edit()->cursorRect(to);
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(ViewportAt(a.left() + 1, a.center().y())) + " mousedown 1"));
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(ViewportAt(a.left() + 20, a.center().y()))));
  ASSERT_TRUE(PumpUntil([&] { return Edit()->textCursor().hasSelection(); }));
  Feed("four\nfive\nsix\nseven\neight\nnine\n");
  WaitShown("nine");
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(ViewportAt(b.right() + 1, b.center().y())) + " mouseup 1"));
  ASSERT_TRUE(PumpUntil([&] { return Edit()->textCursor().selectedText().toStdString() == "two\u2029three"; }))
      << Edit()->textCursor().selectedText().toStdString();
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
