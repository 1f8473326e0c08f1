// The combo box's styles, the label's sizing and layout, the memo's scroll
// bars, and the canvas's arcs and copies.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <array>

#include <gtest/gtest.h>

#include "Canvexa.h"
#include "VCLTestSupport.h"
#include "Vcl.Buttons.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// Collects event calls as text lines, so a test can compare what came and in which order. Box must
// be set before an event can fire, as Change and Draw read it.
struct TLog : TObject {
  std::vector<String> Lines;
  TComboBox* Box = nullptr;
  void Change(TObject*) { Lines.push_back("change " + Box->Text() + " " + std::to_string(Box->ItemIndex())); }
  void Measure(TWinControl*, int32_t AIndex, int32_t& AHeight) {
    Lines.push_back("measure " + std::to_string(AIndex));
    // Gives items 0, 1 and 2 the heights 10, 15 and 20, so a mixed-up index shows as a wrong
    // height.
    AHeight = 10 + 5 * AIndex;
  }
  void Draw(TWinControl*, int32_t AIndex, const TRect& ARect, TOwnerDrawState) {
    Lines.push_back("draw " + std::to_string(AIndex) + " " + std::to_string(ARect.Height()));
    Box->Canvas()->TextOut(2, 0, Box->Items()->Strings(AIndex));
  }
};

// For each style the test goes through changes by the program, which must stay silent, then
// changes by the user, which must be told, and at last a change of style and back.
TEST_F(FormTest, AComboBoxsStyleDecidesWhatItsTextIs) {
  const struct {
    TComboBoxStyle Style;
    bool Editable;
  } rows[] = {{csDropDown, true}, {csSimple, true}, {csDropDownList, false}, {csOwnerDrawFixed, false},
              {csOwnerDrawVariable, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.Style));
    TComboBox* box = TComboBox::Create(Form);
    TLog log;
    log.Box = box;
    // The style is set and the items are added before the box has a parent, so both must carry
    // over into the Qt widget.
    box->SetStyle(row.Style);
    box->Items()->Add("One");
    box->Items()->Add("Other");
    box->SetParent(Form);
    box->OnChange = TNotifyEvent(&log, &TLog::Change);
    auto* widget = static_cast<QComboBox*>(box->Inner());
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->isEditable(), row.Editable);

    box->SetText("Other");
    EXPECT_EQ(box->ItemIndex(), 1) << "the text of an item picks it";
    EXPECT_EQ(box->Text(), "Other");
    box->SetText("Typed");
    EXPECT_EQ(box->ItemIndex(), -1);
    // In the editable styles the text may match no item; in the others an unmatched text just
    // clears the selection.
    EXPECT_EQ(box->Text(), row.Editable ? "Typed" : "") << "a list style has no text of its own";
    box->SetItemIndex(0);
    EXPECT_EQ(box->Text(), "One");
    EXPECT_TRUE(log.Lines.empty()) << "the program's own changes are not the user's";

    // The user's changes: a pick, and (editable) a character typed.
    widget->setCurrentIndex(1);
    // Must be an assertion, as back() on an empty vector is undefined.
    ASSERT_FALSE(log.Lines.empty());
    EXPECT_EQ(log.Lines.back(), "change Other 1");
    if (row.Editable) {
      // The pick above left "Other" in the line edit, so typing s makes "Others", which is no
      // item: the index falls to -1.
      QKeyEvent key(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
      QApplication::sendEvent(widget->lineEdit(), &key);
      // A text of no item is told once the key's event is done.
      QCoreApplication::sendPostedEvents();
      EXPECT_EQ(log.Lines.back(), "change Others -1");
      EXPECT_EQ(box->Text(), "Others");
    }
    // The style is kept when the window is made anew.
    box->SetStyle(row.Style == csDropDown ? csDropDownList : csDropDown);
    box->SetStyle(row.Style);
    // Inner is asked again because the change of style may have replaced the widget; the earlier
    // pointer must not be used from here on.
    EXPECT_EQ(static_cast<QComboBox*>(box->Inner())->isEditable(), row.Editable);
    // Freed before the log it reports to goes out of scope at the end of the pass.
    box->Free();
  }
}

TEST_F(FormTest, AnOwnerDrawnComboBoxMeasuresEachItemFirstAndDrawsItsItems) {
  TComboBox* box = TComboBox::Create(Form);
  TLog log;
  log.Box = box;
  // The handlers and the style are in place before the items are added, so each item can be
  // measured as it comes.
  box->OnMeasureItem = TMeasureItemEvent(&log, &TLog::Measure);
  box->OnDrawItem = TDrawItemEvent(&log, &TLog::Draw);
  box->SetStyle(csOwnerDrawVariable);
  box->Items()->Add("A");
  box->Items()->Add("B");
  box->Items()->Add("C");
  // 10 + 5 * 2 = 20, known before the box has a parent or a window.
  EXPECT_EQ(box->ItemHeightOf(2), 20) << "measured as the items came";
  box->SetParent(Form);
  box->SetBounds(10, 10, 100, 22);
  auto* widget = static_cast<QComboBox*>(box->Inner());
  widget->showPopup();
  // Drops the lines from measuring and from opening the popup, so the draws searched for below
  // come from the grab.
  log.Lines.clear();
  QAbstractItemView* view = widget->view();
  // grab renders the list at once, without waiting for a paint event, and so runs the draw
  // handler.
  view->grab();
  EXPECT_EQ(view->visualRect(view->model()->index(1, 0)).height(), 15);
  EXPECT_EQ(view->visualRect(view->model()->index(2, 0)).height(), 20);
  const std::vector<String> drawn(log.Lines.begin(), log.Lines.end());
  // Searched for instead of compared as a whole list, so other lines and repeated draws do no
  // harm. The second number is the row height passed to the handler.
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "draw 0 10"), drawn.end());
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "draw 2 20"), drawn.end());
  widget->hidePopup();
  box->SetStyle(csOwnerDrawFixed);
  // The measured 20 no longer counts once the style is fixed.
  EXPECT_EQ(box->ItemHeightOf(2), 16) << "a fixed style takes ItemHeight";
}

// Every character 7 pixels wide, lines 12 high.
class MeasuredForm : public FormTest {
protected:
  // The fixed measurer is installed before the form is made and taken out after the form is gone,
  // so nothing in a test is laid out with real font widths. It is global, so the old one must be
  // put back for later tests.
  void SetUp() override {
    FOld = SetCXTextMeasurer(
        [](const TCXFont&, const String& AText) { return TCXSizeF{7.0f * float(AText.size()), 12.0f}; });
    FormTest::SetUp();
  }
  void TearDown() override {
    FormTest::TearDown();
    SetCXTextMeasurer(FOld);
  }
  // The dark pixels inside the edges of a 75 x 25 button at the form's
  // top left with caption ACaption.
  std::vector<std::pair<int32_t, int32_t>> InkedCaption(TControl* AButton, const String& ACaption) {
    AButton->SetCaption(ACaption);
    TBitmap* b = TBitmap::Create(75, 25);
    b->SetPixelFormat(pf24bit);
    // Paints the form with its controls into the bitmap, so no screen is needed.
    Form->PaintTo(b->Canvas(), 0, 0);
    std::vector<std::pair<int32_t, int32_t>> pixels;
    // Leaves out three pixels on each side, so the button's frame doesn't count as ink. The pixels
    // are gathered row by row, so two results can be compared directly.
    for (int32_t y = 3; y < 22; ++y)
      for (int32_t x = 3; x < 72; ++x)
        if (GetRValue(ColorToRGB(b->Canvas()->Pixel(x, y))) < 128) pixels.push_back({x, y});
    b->Free();
    return pixels;
  }

private:
  TCXTextMeasurer FOld;
};

TEST_F(MeasuredForm, ALabelSizesItselfToItsTextAndWrapsAtItsWidth) {
  TLabel* label = TLabel::Create(Form);
  label->SetParent(Form);
  label->SetBounds(5, 5, 100, 40);
  label->SetCaption("abc");
  // 3 characters of 7 pixels are 21, on one line of 12.
  EXPECT_EQ(label->Width(), 21);
  EXPECT_EQ(label->Height(), 12);
  label->SetCaption("two\nlines");
  // The widest line counts: "lines" has 5 characters, so 35, and two lines make 24.
  EXPECT_EQ(label->Width(), 35);
  EXPECT_EQ(label->Height(), 24);

  label->SetWordWrap(true);
  label->SetWidth(50);
  label->SetCaption("aaa bbb ccc averyverylongword");
  // 50 pixels hold 7 characters, and "aaa bbb" fits with its 49. The long word needs 119 but is
  // not broken; it gets a line to itself.
  EXPECT_EQ(label->TextLines(), (std::vector<String>{"aaa bbb", "ccc", "averyverylongword"}));
  EXPECT_EQ(label->Width(), 50) << "a wrapped label keeps its width";
  EXPECT_EQ(label->Height(), 36);
  label->SetWidth(100);
  // 100 pixels hold 14 characters, so the three short words (11 characters, 77 pixels) now share a
  // line.
  EXPECT_EQ(label->TextLines(), (std::vector<String>{"aaa bbb ccc", "averyverylongword"}));
  EXPECT_EQ(label->Height(), 24) << "its height follows its width";

  label->SetAutoSize(false);
  label->SetBounds(5, 5, 100, 60);
  label->SetCaption("x");
  // With AutoSize off the height set by hand stays; sizing to the text would have made it 12.
  EXPECT_EQ(label->Height(), 60);
}

TEST_F(MeasuredForm, ALabelsLayoutPlacesItsTextVertically) {
  TLabel* label = TLabel::Create(Form);
  label->SetParent(Form);
  label->SetAutoSize(false);
  label->SetBounds(0, 0, 60, 60);
  label->SetCaption("MMMM");
  label->Font()->SetColor(clBlack);
  // Black text on white, so that a red value below 128 marks ink.
  Form->SetColor(clWhite);
  // The rows with ink.
  auto inkRows = [&] {
    // A fresh bitmap for each call, so no ink from an earlier layout is left in it.
    TBitmap* b = TBitmap::Create(60, 60);
    b->SetPixelFormat(pf24bit);
    Form->PaintTo(b->Canvas(), 0, 0);
    int32_t first = -1, last = -1;
    for (int32_t y = 0; y < 60; ++y)
      for (int32_t x = 0; x < 60; ++x)
        if (GetRValue(ColorToRGB(b->Canvas()->Pixel(x, y))) < 128) {
          // first is set once and last moves on with each inked row; the break leaves the row at
          // its first dark pixel. Both stay -1 when nothing is drawn.
          if (first < 0) first = y;
          last = y;
          break;
        }
    b->Free();
    return std::pair<int32_t, int32_t>{first, last};
  };
  // Taken before any layout is set, as the place the other two are measured from.
  const auto top = inkRows();
  label->SetLayout(tlCenter);
  const auto centre = inkRows();
  label->SetLayout(tlBottom);
  const auto bottom = inkRows();
  // Without ink all results would be -1 and their differences meaningless.
  ASSERT_GE(top.first, 0);
  EXPECT_LT(top.second, 12);
  EXPECT_EQ(centre.first - top.first, 24) << "(60 - 12) / 2 lower";
  // 60 - 12 = 48, the whole free height above the line.
  EXPECT_EQ(bottom.first - top.first, 48);
}

// "&X" draws X underlined and "&&" one "&" (sizes and lines follow the drawn
// text); without ShowAccelChar the caption is drawn as it stands.
TEST_F(MeasuredForm, ALabelDrawsItsAcceleratorUnderlined) {
  TLabel* label = TLabel::Create(Form);
  label->SetParent(Form);
  label->SetBounds(0, 0, 60, 20);
  label->Font()->SetColor(clBlack);
  Form->SetColor(clWhite);
  // Rows of the label's first 7 columns with ink, top to bottom.
  auto inkRows = [&](const String& ACaption, bool AShow) {
    label->SetShowAccelChar(AShow);
    label->SetCaption(ACaption);
    TBitmap* b = TBitmap::Create(60, 20);
    b->SetPixelFormat(pf24bit);
    Form->PaintTo(b->Canvas(), 0, 0);
    std::vector<int32_t> rows;
    // Seven columns are one character under this measurer, so only the first letter and a line
    // under it are looked at.
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 7; ++x)
        if (GetRValue(ColorToRGB(b->Canvas()->Pixel(x, y))) < 128) {
          rows.push_back(y);
          break;
        }
    b->Free();
    return rows;
  };
  const struct {
    const char* Caption;
    bool Show;
    std::vector<String> Lines;
  } cases[] = {{"&Filter:", true, {"Filter:"}}, {"a&&b", true, {"a&b"}}, {"&Filter:", false, {"&Filter:"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption);
    label->SetShowAccelChar(c.Show);
    label->SetCaption(c.Caption);
    EXPECT_EQ(label->TextLines(), c.Lines);
    // The width follows the drawn characters: "&Filter:" takes 7 * 7 = 49 with the accelerator
    // shown and 8 * 7 = 56 without, and "a&&b" takes 21.
    EXPECT_EQ(label->Width(), 7 * int32_t(c.Lines[0].size()));
  }
  const std::vector<int32_t> plain = inkRows("F", false), marked = inkRows("&F", true);
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(marked.empty());
  // The underline adds ink below the letter's last row; comparing the last rows is enough to find
  // it.
  EXPECT_GT(marked.back(), plain.back()) << "a line under the F";
  // If the pair were taken for an accelerator mark, a line under the & would add rows and the two
  // would differ.
  EXPECT_EQ(inkRows("&&", true), inkRows("&", false)) << "one & drawn, not underlined";
  EXPECT_NE(inkRows("&F", false), marked) << "drawn as it stands";
}

// A button draws its caption's accelerator as the label does: "&Add" as
// "Add" in the same place (centred by the drawn text's width) with a line
// under the A, "&&" as one "&".
TEST_F(MeasuredForm, AButtonDrawsItsCaptionsAcceleratorAsTheLabelDoes) {
  TButton* button = TButton::Create(Form);
  button->SetParent(Form);
  button->SetBounds(0, 0, 75, 25);
  auto ink = [&](const String& ACaption) { return InkedCaption(button, ACaption); };
  const auto plain = ink("Add"), marked = ink("&Add");
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(marked.empty());
  // Pairs compare by x first, so the smallest one holds the leftmost column. The list must not be
  // empty, which the assertions above see to.
  auto leftmost = [](const auto& APixels) {
    return std::min_element(APixels.begin(), APixels.end())->first;
  };
  // The pixels are sought through for the largest y, as the ordering of pairs would put x first.
  auto lowest = [](const auto& APixels) {
    int32_t y = 0;
    for (const auto& p : APixels) y = std::max(y, p.second);
    return y;
  };
  EXPECT_EQ(leftmost(marked), leftmost(plain)) << "no & drawn before the A";
  // Same left edge and deeper ink together mean that the text kept its place and only gained the
  // line.
  EXPECT_GT(lowest(marked), lowest(plain)) << "a line under the A";
  EXPECT_EQ(ink("&&"), ink("&")) << "one & drawn, not underlined";
}

// A group box draws its caption's accelerator as the label does: "&Add" as
// "Add" in the same place with a line under the A, "&&" as one "&" (in the
// font's own widths: the caption's runs are placed by them).
TEST_F(FormTest, AGroupBoxDrawsItsCaptionsAcceleratorAsTheLabelDoes) {
  TGroupBox* box = TGroupBox::Create(Form);
  box->SetParent(Form);
  box->SetBounds(0, 0, 100, 40);
  box->Font()->SetColor(clBlack);
  // The dark pixels of the caption's band.
  auto ink = [&](const String& ACaption) {
    box->SetCaption(ACaption);
    // Only 20 of the box's 40 rows are painted, enough for the caption and clear of the lower
    // frame.
    TBitmap* b = TBitmap::Create(100, 20);
    b->SetPixelFormat(pf24bit);
    Form->PaintTo(b->Canvas(), 0, 0);
    std::vector<std::pair<int32_t, int32_t>> pixels;
    // The outer three columns are skipped, which keeps the side lines of the frame out.
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 3; x < 97; ++x)
        if (GetRValue(ColorToRGB(b->Canvas()->Pixel(x, y))) < 100) pixels.push_back({x, y});
    b->Free();
    return pixels;
  };
  const auto plain = ink("Add"), marked = ink("&Add");
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(marked.empty());
  auto lowest = [](const auto& APixels) {
    int32_t y = 0;
    for (const auto& p : APixels) y = std::max(y, p.second);
    return y;
  };
  // Pairs order by x first, so this compares the leftmost inked columns of the two captions.
  EXPECT_EQ(std::min_element(marked.begin(), marked.end())->first, std::min_element(plain.begin(), plain.end())->first)
      << "no & drawn before the A";
  EXPECT_GT(lowest(marked), lowest(plain)) << "a line under the A";
  EXPECT_EQ(ink("&&"), ink("&")) << "one & drawn, not underlined";
}

// A speed button draws its caption without the accelerator mark: "&Add" as
// "Add", "&&" as one "&".
TEST_F(MeasuredForm, ASpeedButtonDrawsItsCaptionWithoutTheAcceleratorMark) {
  TSpeedButton* button = TSpeedButton::Create(Form);
  button->SetParent(Form);
  button->SetBounds(0, 0, 75, 25);
  auto ink = [&](const String& ACaption) { return InkedCaption(button, ACaption); };
  // Guards the comparisons below, which would also hold between two captions that draw nothing.
  ASSERT_FALSE(ink("Add").empty());
  // Every inked pixel agrees, so unlike TButton this control draws no line under the A.
  EXPECT_EQ(ink("&Add"), ink("Add"));
  EXPECT_EQ(ink("&&"), ink("&"));
}

// A doubled & is a drawn character and is skipped, so "Salt && &Pepper" answers to p, while
// "&&Add" has no accelerator. Only the first single & counts: "&Add &Bold" doesn't answer to b. An
// & at the very end marks nothing.
TEST(Accelerators, ACaptionsAcceleratorIsTheCharacterAfterItsFirstSingleAmpersandInAnyCase) {
  struct TCase {
    const char* Caption;
    // One UTF-16 unit, while the caption is UTF-8. The umlaut takes two bytes there, so the
    // caption must be decoded, and its case folded beyond ASCII, before the two can match.
    char16_t Key;
    bool Accel;
  } cases[] = {
      {"&Add", u'a', true},      {"&Add", u'A', true},          {"&Add", u'd', false},
      {"A&dd", u'D', true},      {"&&Add", u'a', false},        {"Salt && &Pepper", u'p', true},
      {"&Add &Bold", u'b', false}, {"Add&", u'&', false},       {"&\xc3\x84rger", u'\u00e4', true},
      {"&\xc3\x84rger", u'r', false}, {"Add", u'a', false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsAccel(c.Key, c.Caption), c.Accel) << c.Caption << " " << int(c.Key);
}

TEST_F(FormTest, ALabelsFocusControlFreedLeavesItWithout) {
  TLabel* label = TLabel::Create(Form);
  label->SetParent(Form);
  TEdit* edit = TEdit::Create(Form);
  edit->SetParent(Form);
  // The label only refers to the edit and doesn't own it; the form is the owner of both.
  label->SetFocusControl(edit);
  ASSERT_EQ(label->FocusControl(), edit);
  edit->Free();
  // The reference must be cleared when the edit goes, or the label would keep a dangling pointer.
  EXPECT_EQ(label->FocusControl(), nullptr);
}

// An edit tells each change of its text once, with a window or before it
// has one (as a form's stored text is set): a text set as it stands is no
// change.
TEST_F(FormTest, AnEditTellsEachChangeOfItsTextOnceWithAWindowOrWithout) {
  struct TEditChanges {
    int Count = 0;
    void On(TObject*) { ++Count; }
  };
  for (const bool windowed : {false, true}) {
    SCOPED_TRACE(windowed ? "with a window" : "without a window");
    TEdit* edit = TEdit::Create(Form);
    if (windowed) {
      edit->SetParent(Form);
      // Makes sure that this pass really tests the edit with a window.
      ASSERT_TRUE(edit->HandleAllocated());
    }
    TEditChanges changes;
    // Attached after the parent is set, so anything told while the window is made isn't counted.
    edit->OnChange = TNotifyEvent(&changes, &TEditChanges::On);
    // The first "a", the first "b" and the empty text are changes; the two repeats are not. That
    // makes 3.
    for (const char* text : {"a", "a", "b", "b", ""}) edit->SetText(text);
    EXPECT_EQ(changes.Count, 3);
    EXPECT_EQ(edit->Text(), "");
    edit->Free();
  }
}

// What is typed into a memo reaches Lines character for character: a no-break
// space stays one, a line separator stays inside its line, the breaks
// (CR LF too) make the lines.
TEST_F(FormTest, AMemosEditReachesLinesWithEveryCharacter) {
  TMemo* memo = TMemo::Create(Form);
  memo->SetParent(Form);
  auto* e = static_cast<QPlainTextEdit*>(memo->Inner());
  // Typed through the Qt widget, as a user's edit would arrive. The literal is split after some
  // escapes because a hex escape takes in all hex digits that follow: unsplit, the b after \xA0
  // would become part of the number.
  e->insertPlainText(QString::fromUtf8("a\xC2\xA0" "b\xE2\x80\xAF" "c\r\nd\xE2\x80\xA8" "e\xC3\xA4\nlast"));
  // One break is CR LF and one is LF, giving three lines; the line separator U+2028 makes none.
  ASSERT_EQ(memo->Lines()->Count(), 3);
  // QTextDocument::toPlainText turns U+00A0 into a plain space and U+2028 into a line feed, so
  // lines taken straight from it would fail here.
  EXPECT_EQ(memo->Lines()->Strings(0), "a\xC2\xA0" "b\xE2\x80\xAF" "c");
  EXPECT_EQ(memo->Lines()->Strings(1), "d\xE2\x80\xA8" "e\xC3\xA4");
  EXPECT_EQ(memo->Lines()->Strings(2), "last");
  // Set back into the memo, the lines show as they are and read back the same.
  TStringList* copy = TStringList::Create();
  // The lines are copied into a separate list first, so the memo isn't set from its own Lines
  // object.
  copy->Assign(memo->Lines());
  memo->SetLines(copy);
  e->insertPlainText("!");
  // The ! lands at the very start, where the cursor stands after the lines are set; the rest must
  // have come through the round trip unchanged.
  EXPECT_EQ(memo->Lines()->Strings(0), "!a\xC2\xA0" "b\xE2\x80\xAF" "c");
  EXPECT_EQ(memo->Lines()->Strings(1), "d\xE2\x80\xA8" "e\xC3\xA4");
  copy->Free();
}

TEST_F(FormTest, AMemosScrollBarsShowAsItsStyleSays) {
  TMemo* memo = TMemo::Create(Form);
  memo->SetParent(Form);
  auto* e = static_cast<QPlainTextEdit*>(memo->Inner());
  const struct {
    TScrollStyle Style;
    bool WordWrap;
    Qt::ScrollBarPolicy Vertical, Horizontal;
    QPlainTextEdit::LineWrapMode Wrap;
  } rows[] = {
      {ssNone, true, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff, QPlainTextEdit::WidgetWidth},
      {ssVertical, true, Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOff, QPlainTextEdit::WidgetWidth},
      {TScrollStyle::ssHorizontal, true, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOn, QPlainTextEdit::NoWrap},
      {ssBoth, true, Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOn, QPlainTextEdit::NoWrap},
      {ssVertical, false, Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOff, QPlainTextEdit::NoWrap},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.Style));
    memo->SetScrollBars(row.Style);
    memo->SetWordWrap(row.WordWrap);
    EXPECT_EQ(e->verticalScrollBarPolicy(), row.Vertical);
    EXPECT_EQ(e->horizontalScrollBarPolicy(), row.Horizontal);
    EXPECT_EQ(e->lineWrapMode(), row.Wrap);
  }
  memo->RecreateWnd();
  // The widget has been made anew, so the pointer must be fetched again before it is used. The
  // last row left the style at ssVertical, hence the vertical bar.
  e = static_cast<QPlainTextEdit*>(memo->Inner());
  EXPECT_EQ(e->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << "kept when the window is made anew";
}

// The pen-coloured pixels of a 40 x 40 bitmap in each quarter (top-right,
// top-left, bottom-left, bottom-right), the two rows and columns along the
// axes left out.
std::array<int, 4> Quarters(TBitmap* ABitmap, TColor AInk) {
  // The index runs counter-clockwise from the top right, the direction in which arcs are drawn.
  // The strips 19 and 20 are skipped because the pen's width around the start and end points could
  // spill over an axis there.
  std::array<int, 4> q{};
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x)
      if (x != 19 && x != 20 && y != 19 && y != 20 && ABitmap->Canvas()->Pixel(x, y) == AInk)
        ++q[y < 20 ? (x >= 20 ? 0 : 1) : (x < 20 ? 2 : 3)];
  return q;
}

TEST(CanvasShapes, ArcsPiesAndChordsRunCounterClockwiseBetweenTheirRays) {
  // From the ray to the right (40, 20) to the ray upwards (20, 0): the top-right quarter.
  for (int shape = 0; shape < 3; ++shape) {
    SCOPED_TRACE(shape);
    TBitmap* b = TBitmap::Create(40, 40);
    b->SetPixelFormat(pf24bit);
    TCanvas* c = b->Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect({0, 0, 40, 40});
    c->Pen()->SetColor(clBlue);
    // The brush has the pen's colour, so filled areas count as ink too, and an arc that wrongly
    // filled its inside would be seen.
    c->Brush()->SetColor(clBlue);
    // The first four numbers are the ellipse's box, the next two a point on the start ray and the
    // last two a point on the end ray.
    if (shape == 0) c->Arc(0, 0, 40, 40, 40, 20, 20, 0);
    if (shape == 1) c->Pie(0, 0, 40, 40, 40, 20, 20, 0);
    if (shape == 2) c->Chord(0, 0, 40, 40, 40, 20, 20, 0);
    const auto q = Quarters(b, clBlue);
    EXPECT_GT(q[0], 20);
    EXPECT_EQ(q[1] + q[2] + q[3], 0) << "nothing outside the top-right quarter";
    if (shape == 0) {
      // (30,10) is about 14 from the centre (20,20), well inside the radius of 20, so only a fill
      // could reach it.
      EXPECT_EQ(c->Pixel(30, 10), clWhite) << "an arc is a curve only";
    }
    if (shape == 1) {
      // Just off the centre towards the top right: a pie, closed by lines to the centre, covers
      // it.
      EXPECT_EQ(c->Pixel(24, 16), clBlue) << "a pie reaches the centre";
    }
    if (shape == 2) {
      // The chord runs from (40,20) to (20,0), where x - y = 20. At (34,6) the difference is 28,
      // on the curve's side and filled; at (24,16) it is 8, on the centre's side and left white.
      EXPECT_EQ(c->Pixel(34, 6), clBlue);
      EXPECT_EQ(c->Pixel(24, 16), clWhite) << "a chord stops at the line between its ends";
    }
    b->Free();
  }
  // Rays that agree: the whole ellipse.
  TBitmap* b = TBitmap::Create(40, 40);
  b->SetPixelFormat(pf24bit);
  b->Canvas()->Brush()->SetColor(clWhite);
  b->Canvas()->FillRect({0, 0, 40, 40});
  b->Canvas()->Pen()->SetColor(clBlue);
  b->Canvas()->Arc(0, 0, 40, 40, 40, 20, 40, 20);
  // Start and end point are the same here, so each quarter must hold part of the curve; an empty
  // arc would give zeros.
  for (int n : Quarters(b, clBlue)) EXPECT_GT(n, 20);
  b->Free();
}

TEST(CanvasShapes, CopyRectStretchesTheSourcesPixels) {
  TBitmap* src = TBitmap::Create(20, 20);
  src->SetPixelFormat(pf24bit);
  src->Canvas()->Brush()->SetColor(clWhite);
  src->Canvas()->FillRect({0, 0, 20, 20});
  src->Canvas()->Brush()->SetColor(clRed);
  src->Canvas()->FillRect({5, 5, 10, 10});
  src->Canvas()->Brush()->SetColor(clBlue);
  src->Canvas()->FillRect({10, 10, 15, 15});
  TBitmap* dst = TBitmap::Create(30, 30);
  dst->SetPixelFormat(pf24bit);
  dst->Canvas()->Brush()->SetColor(clBlack);
  dst->Canvas()->FillRect({0, 0, 30, 30});
  // Ten source pixels go to twenty, so each becomes a 2 x 2 block. Source 5..9 lands on 0..9 and
  // source 10..14 on 10..19.
  dst->Canvas()->CopyRect({0, 0, 20, 20}, src->Canvas(), {5, 5, 15, 15});
  TCanvas* c = dst->Canvas();
  EXPECT_EQ(c->Pixel(0, 0), clRed);
  // The last red pixel before the blue square is still pure red, so the stretch repeats pixels and
  // doesn't blend them.
  EXPECT_EQ(c->Pixel(9, 9), clRed);
  // Comes from source (10,5), right of the red square and above the blue one.
  EXPECT_EQ(c->Pixel(10, 0), clWhite);
  EXPECT_EQ(c->Pixel(19, 19), clBlue);
  EXPECT_EQ(c->Pixel(20, 20), clBlack) << "nothing beyond the destination";
  // Within one canvas.
  c->CopyRect({20, 0, 30, 10}, c, {0, 0, 10, 10});
  // The target was still black after the first copy, so red here comes from the canvas's own top
  // left square.
  EXPECT_EQ(c->Pixel(25, 5), clRed);
  src->Free();
  dst->Free();
}

} // namespace
} // namespace Korvane
