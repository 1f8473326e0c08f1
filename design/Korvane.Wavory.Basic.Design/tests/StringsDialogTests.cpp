// The multi-line strings dialog on the offscreen platform: typed keys into
// its editor, OK and Cancel, the context menu's enabled states, the shared
// instance, and the multi-line string editor that opens it.
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include "Canvexa.h"
#include "DesignTestSupport.h"
#include "Korvane.AdvancedStringsEditorFormUnit.h"
#include "SynEdit.h"
#include "Vcl.Clipbrd.h"
#include "Winapi.GlobalMemory.h"

namespace Korvane::DesignTest {
namespace {

void TypeText(QWidget* AWidget, const QString& AText) {
  for (QChar c : AText) {
    const int key = c == '\n' ? int(Qt::Key_Return) : int(c.toUpper().unicode());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, c == '\n' ? QString("\r") : QString(c));
    QApplication::sendEvent(AWidget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(AWidget, &release);
  }
}

// Runs AScript on the shown dialog from inside its modal loop; a dialog still
// open after five seconds is cancelled and the test fails.
int gShows = 0;
void WhileShown(TAdvancedStringsEditorForm* AForm, std::function<void()> AScript) {
  const int show = ++gShows;
  QTimer::singleShot(0, [AScript] { AScript(); });
  QTimer::singleShot(5000, [AForm, show] {
    if (show == gShows && TAdvancedStringsEditorForm::Existing() == AForm && AForm->Visible() &&
        AForm->ModalResult() == mrNone) {
      ADD_FAILURE() << "the dialog did not close";
      AForm->SetModalResult(mrAbort);
    }
  });
}

std::vector<String> Items(const Ref<IStringArrayList>& AList) { return AList->ToArray(); }

TEST(StringsDialog, OkWritesTheEditedLinesAndCancelChangesNothing) {
  TAdvancedStringsEditorForm* form = TAdvancedStringsEditorForm::Instance();
  struct TCase {
    const char* Name;
    std::vector<String> Lines;
    const char* Typed;
    bool Ok;
    std::vector<String> Expected;
  };
  const TCase cases[] = {
      {"typed, OK", {"alpha", "beta"}, "\ngamma", true, {"alpha", "beta", "gamma"}},
      {"typed, Cancel", {"alpha", "beta"}, "\ngamma", false, {"alpha", "beta"}},
      {"no edit, OK", {"one"}, "", true, {"one"}},
      {"empty, OK", {}, "", true, {}},
      {"one empty line, OK", {""}, "", true, {""}},
      {"one empty line, typed", {""}, "x", true, {"x"}},
      {"one empty line, a line added", {""}, "\n", true, {"", ""}},
      {"ending in an empty line, OK", {"a", ""}, "", true, {"a", ""}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Ref<IStringArrayList> list(TStringArrayList::CreateArray(c.Lines));
    WhileShown(form, [&] {
      EXPECT_EQ(form->Caption(), "Lines");
      QPlainTextEdit* edit = form->Editor->Editor();
      ASSERT_NE(edit, nullptr);
      edit->moveCursor(QTextCursor::End);
      TypeText(edit, QString::fromStdString(c.Typed));
      (c.Ok ? form->OKButton : form->CancelButton)->Click();
    });
    EXPECT_EQ(TAdvancedStringsEditorForm::Execute("Lines", list), c.Ok);
    EXPECT_EQ(Items(list), c.Expected);
  }
  // One form serves every run.
  EXPECT_EQ(TAdvancedStringsEditorForm::Instance(), form);
}

// One empty line comes back as one from the dialog's first run too, whose
// editor gets its window only as it is shown.
TEST(StringsDialog, OneEmptyLineComesBackFromANewForm) {
  if (TAdvancedStringsEditorForm* made = TAdvancedStringsEditorForm::Existing()) FreeObject(made);
  TAdvancedStringsEditorForm* form = TAdvancedStringsEditorForm::Instance();
  Ref<IStringArrayList> list(TStringArrayList::CreateArray(std::vector<String>{""}));
  WhileShown(form, [form] { form->OKButton->Click(); });
  EXPECT_TRUE(TAdvancedStringsEditorForm::Execute("Lines", list));
  EXPECT_EQ(Items(list), std::vector<String>{""});
}

TEST(StringsDialog, TheStringsFormCopiesBackOnlyOnOk) {
  TOwnedObject<TStringList> lines(TStringList::Create());
  lines->Add("kept");
  TAdvancedStringsEditorForm* form = TAdvancedStringsEditorForm::Instance();
  for (bool ok : {false, true}) {
    WhileShown(form, [form, ok] {
      form->Editor->Lines()->Add("more");
      (ok ? form->OKButton : form->CancelButton)->Click();
    });
    EXPECT_EQ(TAdvancedStringsEditorForm::Execute("Lines", lines.get()), ok);
    EXPECT_EQ(lines->Count(), ok ? 2 : 1);
  }
}

TEST(StringsDialog, CopyNeedsASelectionAndPasteClipboardText) {
  TAdvancedStringsEditorForm* form = TAdvancedStringsEditorForm::Instance();
  form->HandleNeeded(); // the menu pops up over a shown form
  form->Editor->HandleNeeded();
  form->Editor->SetText("some text");
  struct TCase {
    bool Select;
    const char* Clipboard; // nil: empty clipboard
    bool Copy, Paste;
  };
  const TCase cases[] = {{false, nullptr, false, false}, {true, nullptr, true, false}, {false, "x", false, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Select << " " << (c.Clipboard ? c.Clipboard : "-"));
    QPlainTextEdit* edit = form->Editor->Editor();
    ASSERT_NE(edit, nullptr);
    if (c.Select)
      form->Editor->SelectAll();
    else
      edit->moveCursor(QTextCursor::End);
    if (c.Clipboard)
      Clipboard()->SetAsText(c.Clipboard);
    else
      Clipboard()->Clear();
    form->PopupMenuPopup(form->PopupMenu);
    EXPECT_EQ(form->CopyAction->Enabled(), c.Copy);
    EXPECT_EQ(form->PasteAction->Enabled(), c.Paste);
  }
  Clipboard()->Clear();
  // The special-characters switch follows the check box.
  form->SpecialCharactersCheckBox->SetChecked(true);
  form->SpecialCharactersCheckBoxClick(form->SpecialCharactersCheckBox);
  EXPECT_TRUE(form->Editor->Options().Contains(eoShowSpecialChars));
  form->SpecialCharactersCheckBox->SetChecked(false);
  form->SpecialCharactersCheckBoxClick(form->SpecialCharactersCheckBox);
  EXPECT_FALSE(form->Editor->Options().Contains(eoShowSpecialChars));
}

// "Special Characters" and the buttons in the font's widths (a fixed measurer):
// where the text fits its place the bar is as designed; where it does not the
// box takes its text's width and the window grows, so OK and Cancel (anchored
// right) stay right of it inside the window, also at the window's minimum width.
TEST(StringsDialog, TheSpecialCharactersBoxKeepsItsTextClearOfTheButtons) {
  const int32_t text = int32_t(String("Special Characters").size());
  for (float perChar : {4.0f, 9.0f}) {
    SCOPED_TRACE(perChar);
    TCXTextMeasurer old = SetCXTextMeasurer(
        [perChar](const TCXFont&, const String& AText) { return TCXSizeF{perChar * float(AText.size()), 13.0f}; });
    TOwnedObject<TAdvancedStringsEditorForm> form(TAdvancedStringsEditorForm::Create(nullptr));
    SetCXTextMeasurer(old);
    TCheckBox* box = form->SpecialCharactersCheckBox;
    TButton* ok = form->OKButton;
    TButton* cancel = form->CancelButton;
    const int32_t margin = form->Panel1->ClientWidth() - (cancel->Left() + cancel->Width());
    if (perChar == 4.0f) {
      EXPECT_EQ(box->BoundsRect(), (TRect{13, 10, 13 + 116, 10 + 17}));
      EXPECT_EQ(ok->Left(), 128);
    }
    EXPECT_GE(box->Width(), 20 + int32_t(perChar) * text);
    for (int32_t width : {form->Width(), 0}) {
      form->SetWidth(width);
      EXPECT_LE(box->Left() + 20 + int32_t(perChar) * text, ok->Left());
      EXPECT_LE(ok->Left() + ok->Width(), cancel->Left());
      EXPECT_EQ(form->Panel1->ClientWidth() - (cancel->Left() + cancel->Width()), margin);
      EXPECT_LE(form->Panel1->Width(), form->ClientWidth());
    }
  }
}

TEST(StringsDialog, ADestroyedFormIsMadeAgainOnTheNextUse) {
  // Made here, in widths where "Special Characters" fits its place.
  if (TAdvancedStringsEditorForm* made = TAdvancedStringsEditorForm::Existing()) FreeObject(made);
  TCXTextMeasurer old =
      SetCXTextMeasurer([](const TCXFont&, const String& AText) { return TCXSizeF{4.0f * float(AText.size()), 13.0f}; });
  TAdvancedStringsEditorForm* first = TAdvancedStringsEditorForm::Instance();
  SetCXTextMeasurer(old);
  EXPECT_EQ(first->Owner(), Application);
  // 294 wide as designed, held at the minimum width (the layer draws no frame).
  EXPECT_EQ(first->ClientWidth(), 310);
  EXPECT_EQ(first->ClientHeight(), 352);
  FreeObject(first);
  EXPECT_EQ(TAdvancedStringsEditorForm::Existing(), nullptr);
  EXPECT_NE(TAdvancedStringsEditorForm::Instance(), nullptr);
}

class TMultiLineEditorTest : public TMiniInspector {};

TEST_F(TMultiLineEditorTest, TheMultiLineEditorOpensTheDialogOnItsLines) {
  FFirst->FNote = "first\nsecond";
  FSecond->FNote = "other";
  Ref<IPropertyEditorDialog> dialog = Row("Note").Query<IPropertyEditorDialog>();
  ASSERT_TRUE(dialog);
  TAdvancedStringsEditorForm* form = TAdvancedStringsEditorForm::Instance();
  for (bool ok : {false, true}) {
    WhileShown(form, [form, ok] {
      EXPECT_EQ(form->Caption(), "Note");
      EXPECT_EQ(form->Editor->Lines()->Count(), 2);
      form->Editor->Lines()->Add("third");
      (ok ? form->OKButton : form->CancelButton)->Click();
    });
    const int before = FRecorder->Modified;
    dialog->Execute(nullptr);
    // Cancelled: nothing written, nothing reported.
    EXPECT_EQ(FRecorder->Modified > before, ok);
    EXPECT_EQ(FFirst->FNote, ok ? "first\nsecond\nthird" : "first\nsecond");
    EXPECT_EQ(FSecond->FNote, ok ? "first\nsecond\nthird" : "other");
  }
}

} // namespace
} // namespace Korvane::DesignTest
