// The in-place edit on Qt's offscreen platform, with real key and mouse
// events sent to its line edit: completion, Esc, Enter, Ctrl+Enter, a number
// row refusing infinities, read-only rows, fonts, the quick second click,
// auto-update and a failing write on a focus loss.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include "FakeHost.h"
#include "Inspector.InplaceEdit.h"
#include "ShownErrorsTestSupport.h"
#include "VCLTestSupport.h"

using namespace Korvane;
using namespace Korvane::InspectorTest;

namespace {

class TFakeEditHost : public TInspectorEditHost {
public:
  void EditKeyDown(uint16_t& AKey, TShiftState) override { Keys.push_back(AKey); }
  int32_t GetVisibleEditorButtonsWidth() override { return 0; }
  void SetResetButtonVisible(bool AVisible) override { ResetVisible = AVisible; }
  bool GetFocusOnGridOrButtons() override { return false; }
  void StopNameSearch() override {}
  std::vector<uint16_t> Keys;
  bool ResetVisible = false;
};

class InplaceEdit : public TInspectorFixture {
protected:
  void SetUp() override {
    TInspectorFixture::SetUp();
    FForm = TForm::Create(nullptr);
    FForm->SetBounds(10, 10, 320, 240);
    FForm->Show();
    ASSERT_TRUE(VCLTest::PumpUntil([this] {
      return FForm->Widget() && FForm->Widget()->windowHandle() && FForm->Widget()->windowHandle()->isExposed();
    }));
    FOther = TEdit::Create(FForm);
    FOther->SetParent(FForm);
    FOther->SetBounds(0, 200, 100, 20);
    FHost = std::make_unique<TFakeHost>(FInspector.get());
    FEdit = Inspector::TInplaceEdit::Create(FForm, FHost.get(), &FEditHost, false);
    Select({FFirst});
    FHost->Rebuild();
  }
  void TearDown() override {
    FEdit = nullptr;
    FreeAndNil(FForm);
    Application->DrainMessages();
    FHost.reset();
    TInspectorFixture::TearDown();
  }
  // Activates the edit on the row of APath, focused.
  void Edit(const String& APath) {
    Ref<IInspectorNode> row = FHost->Row(APath);
    ASSERT_TRUE(row) << APath;
    FEdit->Activate(row.Query<IPropertyInspectorNode>(), row->GetMember()->GetEditor().Query<IPropertyEditor>(), true);
    ASSERT_TRUE(VCLTest::PumpUntil([this] { return Line()->hasFocus(); }));
  }
  QLineEdit* Line() { return static_cast<QLineEdit*>(FEdit->Inner()); }
  void Key(int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier, const QString& AText = QString()) {
    QKeyEvent press(QEvent::KeyPress, AKey, AMods, AText);
    QApplication::sendEvent(Line(), &press);
    QKeyEvent release(QEvent::KeyRelease, AKey, AMods, AText);
    QApplication::sendEvent(Line(), &release);
  }
  void Type(const char* AText) {
    for (const char* c = AText; *c; ++c) {
      const QChar ch = QChar::fromLatin1(*c);
      Key(ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
    }
  }
  // Where the selection is: "text [selected]".
  String Shown() {
    const String text = FEdit->Text();
    const int32_t start = FEdit->SelStart(), length = FEdit->SelLength();
    if (!length) return text;
    return text.substr(0, size_t(start)) + "[" + text.substr(size_t(start), size_t(length)) + "]" +
           text.substr(size_t(start + length));
  }
  void Press(int32_t ATime) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(40, 5), QPointF(40, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    press.setTimestamp(ulong(ATime));
    QApplication::sendEvent(Line(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 5), QPointF(40, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    release.setTimestamp(ulong(ATime + 1));
    QApplication::sendEvent(Line(), &release);
  }

  TForm* FForm = nullptr;
  TEdit* FOther = nullptr;
  std::unique_ptr<TFakeHost> FHost;
  TFakeEditHost FEditHost;
  Inspector::TInplaceEdit* FEdit = nullptr;
  TShownErrors FShownErrors;
  std::vector<String>& Errors = FShownErrors.Shown;
  std::function<void(Exception&)>& OnErrorExtra = FShownErrors.Also;
};

TEST_F(InplaceEdit, TypingCompletesFromTheValueListButNotOverASelectionNorOnDeletion) {
  Edit("Tone");
  EXPECT_EQ(Shown(), "[itRed]");
  // The first letter replaces the selected value; the second completes.
  Type("i");
  EXPECT_EQ(Shown(), "i");
  Type("t");
  EXPECT_EQ(Shown(), "it[Red]");
  Type("G"); // over the selection: no completion
  EXPECT_EQ(Shown(), "itG");
  Type("r");
  EXPECT_EQ(Shown(), "itGr[een]");
  Key(Qt::Key_Delete);
  EXPECT_EQ(Shown(), "itGr");
  Key(Qt::Key_Backspace, Qt::NoModifier, "\b");
  EXPECT_EQ(Shown(), "itG");
  // Esc: the stored value again, the focus kept.
  Key(Qt::Key_Escape, Qt::NoModifier, "\x1b");
  EXPECT_EQ(Shown(), "[itRed]");
  EXPECT_TRUE(Line()->hasFocus());
  EXPECT_EQ(FFirst->FTone, itRed);
  // Every key went to the grid first.
  EXPECT_FALSE(FEditHost.Keys.empty());
}

// Completion ignores the case of letters of any script, as of ASCII ones
// ("\u00E4p" completed nothing where "Ap" completes "Apple"), and the
// completed part is selected whole, a character outside the basic plane too.
TEST_F(InplaceEdit, CompletionIgnoresTheCaseOfLettersOfAnyScript) {
  TITWords* words = TITWords::Create(FRoot);
  Select({words});
  FHost->Rebuild();
  const auto type = [&](const char* AText) {
    const QString text = QString::fromUtf8(AText);
    Key(0, Qt::NoModifier, text);
  };
  const struct {
    const char* First;
    const char* Second;
    const char* Whole;
    const char* Selected;
  } cases[] = {{"\u00E4", "P", "\u00C4pfel", "fel"},
               {"\u00FC", "b", "\u00DCber", "er"},
               {"\u0436", "\u0423", "\u0416\u0443\u043A", "\u043A"},
               {"\U0001F600", " ", "\U0001F600 smile", "smile"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Whole);
    ASSERT_NO_FATAL_FAILURE(Edit("Word"));
    type(c.First); // over the selected value: no completion
    type(c.Second);
    EXPECT_EQ(Line()->text().toStdString(), c.Whole);
    EXPECT_EQ(Line()->selectedText().toStdString(), c.Selected);
    Key(Qt::Key_Escape, Qt::NoModifier, "\x1b");
  }
  EXPECT_EQ(words->FWord, "apple");
}

TEST_F(InplaceEdit, EnterWritesAndCtrlEnterStepsToTheNextValueWrapping) {
  Edit("Tone");
  Type("itbl");
  EXPECT_EQ(Shown(), "itBl[ue]");
  Key(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(FFirst->FTone, itBlue);
  EXPECT_EQ(Shown(), "[itBlue]");
  EXPECT_TRUE(Line()->font().bold()); // no longer the default
  EXPECT_TRUE(FEditHost.ResetVisible);
  Key(Qt::Key_Return, Qt::ControlModifier, "\n");
  EXPECT_EQ(FFirst->FTone, itRed); // wrapped
  EXPECT_FALSE(Line()->font().bold());
  EXPECT_FALSE(FEditHost.ResetVisible);
  Key(Qt::Key_Return, Qt::ControlModifier, "\n");
  EXPECT_EQ(FFirst->FTone, itGreen);
  // Up and Page Down reach the grid and are swallowed.
  FEditHost.Keys.clear();
  Key(Qt::Key_Up);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(FEditHost.Keys, (std::vector<uint16_t>{VK_UP, VK_NEXT}));
  EXPECT_EQ(Shown(), "[itGreen]");
}

TEST_F(InplaceEdit, ATypedInfinityOrNotANumberIsRefusedAndTheStoredNumberShowsAgain) {
  Edit("Frequency");
  for (const char* typed : {"inf", "NAN", "-Inf"}) {
    SCOPED_TRACE(typed);
    Errors.clear();
    Line()->selectAll();
    Type(typed);
    Key(Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_EQ(Errors, (std::vector<String>{"'" + String(typed) + "' is not a valid floating point value"}));
    EXPECT_EQ(FFirst->FFrequency, 0.0);
    EXPECT_EQ(Shown(), "[0]");
  }
  Errors.clear();
  Line()->selectAll();
  Type("1e308");
  Key(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_TRUE(Errors.empty());
  EXPECT_EQ(FFirst->FFrequency, 1e308);
}

TEST_F(InplaceEdit, AReadOnlyRowIsGreyAndEnterSelectsAll) {
  FHost->Filter->ShowPublic = true; // RunTime of the second class is public: read-only
  Select({FSecond});
  FHost->Rebuild();
  Edit("RunTime");
  EXPECT_TRUE(FEdit->IsReadOnly());
  EXPECT_EQ(FEdit->Font()->Color(), clGrayText);
  Type("5");
  EXPECT_EQ(FEdit->Text(), "0");
  Line()->setCursorPosition(1);
  Key(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_EQ(Shown(), "[0]");
  Edit("Shared");
  EXPECT_FALSE(FEdit->IsReadOnly());
  EXPECT_EQ(FEdit->Font()->Color(), clWindowText);
  EXPECT_EQ(FEdit->Font()->Name(), "Microsoft Sans Serif");
  EXPECT_EQ(FEdit->Font()->Size(), 8);
  EXPECT_FALSE(FEdit->Font()->Style().Contains(fsBold));
  FFirst->FShared = 3;
  Select({FFirst});
  FHost->Rebuild();
  Edit("Shared");
  EXPECT_TRUE(FEdit->Font()->Style().Contains(fsBold));
  FEdit->UpdateFont(true);
  EXPECT_EQ(FEdit->Font()->Size(), 16);
}

TEST_F(InplaceEdit, AQuickSecondPressCyclesTheValueASlowOnePlacesTheCaret) {
  Edit("Tone");
  const int32_t slow = Mouse->DoubleClickTime() + 50;
  FEdit->FClickTime = 1000;
  Press(1000 + slow);
  EXPECT_EQ(FFirst->FTone, itRed);
  EXPECT_EQ(FEdit->FClickTime, 0);
  FEdit->FClickTime = 5000;
  Press(5100);
  EXPECT_EQ(FFirst->FTone, itGreen);
  EXPECT_EQ(FEdit->FClickTime, 0);
  // Without a press on the row first, a press is a press.
  Press(5150);
  EXPECT_EQ(FFirst->FTone, itGreen);
}

TEST_F(InplaceEdit, AnAutoUpdatingEditorIsWrittenOnEveryKeystroke) {
  Edit("Caption");
  Type("a");
  EXPECT_EQ(FFirst->FCaption, "a");
  Type("b");
  EXPECT_EQ(FFirst->FCaption, "ab");
  Key(Qt::Key_Backspace, Qt::NoModifier, "\b");
  EXPECT_EQ(FFirst->FCaption, "a");
}

TEST_F(InplaceEdit, AFailingWriteOnAFocusLossShowsOneMessageAndTakesTheFocusBack) {
  Edit("Shared");
  Type("x1");
  // The error display takes the focus, as a message box does, and gives it back.
  OnErrorExtra = [this](Exception&) {
    FOther->SetFocus();
    VCLTest::PumpUntil([this] { return FOther->Focused(); });
    Line()->setFocus();
    VCLTest::PumpUntil([this] { return Line()->hasFocus(); });
    FOther->SetFocus();
    VCLTest::PumpUntil([this] { return FOther->Focused(); });
  };
  FOther->SetFocus();
  ASSERT_TRUE(VCLTest::PumpUntil([this] { return Line()->hasFocus() && !Errors.empty(); }));
  Application->DrainMessages();
  EXPECT_EQ(Errors.size(), 1u);
  EXPECT_EQ(FFirst->FShared, 0);
  EXPECT_TRUE(Line()->hasFocus());
  EXPECT_EQ(FEdit->Text(), "x1"); // kept for correcting
  // Corrected, the next focus loss writes it.
  OnErrorExtra = nullptr;
  Line()->selectAll();
  Type("7");
  FOther->SetFocus();
  ASSERT_TRUE(VCLTest::PumpUntil([this] { return FFirst->FShared == 7; }));
  EXPECT_EQ(Errors.size(), 1u);
}

} // namespace
