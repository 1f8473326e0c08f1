// Real input into the GDI+ value, list and byte-block editors: xdotool's
// pointer and keys in a virtual X server of the program's own, positions
// taken from the live controls, every wait a bounded wait on a condition.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

#include <gtest/gtest.h>

#include "DesignTestSupport.h"
#include "FormInputSupport.h"
#include "KVComponent.h"
#include "KVGDIPlusValues.h"
#include "Korvane.Design.Inplace.h"
#include "Korvane.VCL.InplaceFormUnits.h"
#include "RealInputTestMain.h"
#include "Vcl.Buttons.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.StdCtrls.h"
#include "WYAlphaColorEditFormUnit.h"
#include "WYBlendsEditFormUnit.h"
#include "WYBytesEditFormUnit.h"
#include "WYCustomDashStyleFormUnit.h"
#include "WYDualTapsStringGrid.h"
#include "WYGDIPlusPropertyEditors.h"
#include "WYInterpolationColorsEditFormUnit.h"

namespace Korvane {
namespace {

using namespace DesignTest;

// What has the keyboard, for failure messages.
std::string FocusName() {
  QWidget* w = QApplication::focusWidget();
  return w ? std::string(w->metaObject()->className()) + " of " + w->window()->windowTitle().toStdString() : "nothing";
}

// Runs AScript on the form of class F once it is shown and exposed, from
// inside the form's own modal loop (a timer looks every 20 ms, for ten seconds).
template <class F> void WhenExposed(std::function<void(F*)> AScript) {
  // The timer and the clock live on the heap because this function returns at once, before the
  // dialog exists. The lambda holds copies of both pointers, so it can still reach them from a
  // later event loop.
  auto* timer = new QTimer();
  auto* clock = new QElapsedTimer();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [=] {
    F* form = ShownDialog<F>();
    const bool expired = clock->elapsed() > 10000;
    // At expiry the lambda goes on even without an exposed form. A missing form is then reported
    // as a failure, while one that exists but was never exposed still gets its script, whose own
    // waits report what is wrong.
    if (!(form && Exposed(form)) && !expired) return;
    // Stopping comes before anything else, since AScript serves the event loop itself: a timer
    // still running would tick again inside it, read the deleted clock and start the script a
    // second time.
    timer->stop();
    timer->deleteLater();
    delete clock;
    if (!form) {
      ADD_FAILURE() << "no dialog shown";
      return;
    }
    // Made before the script runs, so a script that returns early on a failed step still ends the
    // modal loop with mrCancel and the test does not hang.
    TCloseLeftOpen close{form};
    AScript(form);
  });
  timer->start(20);
}

// Selects a cell by a click, opens it with F2, types AKeys and waits until the
// cell's editor shows AShown, then ends the edit with Return.
void TypeIntoCell(TWYDualTapsStringGrid* AGrid, int32_t ACol, int32_t ARow, const char* AKeys, const String& AShown) {
  // The failed ASSERT returns from this helper alone. Callers therefore test HasFatalFailure
  // afterwards before they go on with the form.
  ASSERT_TRUE(ClickCell(AGrid, ACol, ARow));
  // F2 goes to whatever has the keyboard, so the click must have taken effect first: the right
  // cell is current and the grid itself is focused.
  ASSERT_TRUE(Pump([&] { return AGrid->Col() == ACol && AGrid->Row() == ARow && AGrid->Focused(); }))
      << "the current cell is (" << AGrid->Col() << ", " << AGrid->Row() << "), focus on " << FocusName();
  ASSERT_TRUE(Shell("xdotool key F2"));
  ASSERT_TRUE(Pump([&] { return AGrid->EditorMode() && AGrid->InplaceEditor()->Focused(); }));
  // The "--" ends xdotool's options, so keys such as -0.3 are not read as one. AKeys stands
  // between single quotes in a shell command and must not contain a single quote.
  ASSERT_TRUE(Shell(std::string("xdotool type --delay 30 -- '") + AKeys + "'"));
  // AShown may differ from AKeys: for -0.3 the editor is expected to show 0.3, as the minus sign
  // is refused. Waiting for the text also keeps Return from overtaking the last digit.
  ASSERT_TRUE(Pump([&] { return AGrid->InplaceEditor()->Text() == AShown; }))
      << "typed " << AKeys << ", the editor shows " << AGrid->InplaceEditor()->Text();
  ASSERT_TRUE(Shell("xdotool key Return"));
  ASSERT_TRUE(Pump([&] { return !AGrid->EditorMode(); }))
      << "Return did not end the edit; the dialog's result " << GetParentForm(AGrid)->ModalResult() << ", focus on "
      << FocusName();
}

// The component whose published members the editors change. The tests reach its members through
// property rows and then read the fields directly, which shows what a dialog really wrote.
class TInputComp : public TComponent {
  KV_CLASS(TInputComp, TComponent)
public:
  explicit TInputComp(TComponent* AOwner = nullptr)
      : TComponent(AOwner), FBytes(TKVBinaryPersistent::Create()), FBlends(TKVGPBlends::Create()),
        FDash(TKVGPCustomDash::Create()), FCompound(TKVGPPenCompound::Create()),
        FColors(TKVGPInterpolationColors::Create()) {}
  // The five value objects belong to the component, which creates them in its constructor and
  // frees them here. A further member of this kind needs an entry in both places.
  ~TInputComp() override {
    for (TObject* o : std::initializer_list<TObject*>{FBytes, FBlends, FDash, FCompound, FColors}) FreeObject(o);
  }
  TCXLineJoin FJoin = LineJoinMiter;
  TKVBinaryPersistent* FBytes;
  TKVGPBlends* FBlends;
  TKVGPCustomDash* FDash;
  TKVGPPenCompound* FCompound;
  TKVGPInterpolationColors* FColors;
};
KV_CLASS_IMPL(TInputComp)
KV_PUBLISHED(TInputComp) {
  // These names are the ones passed to TEditorInput::Row. Join starts at its declared default,
  // LineJoinMiter, so a click on another join must change the field.
  Published.Property("Join", &TInputComp::FJoin)
      .Default(LineJoinMiter)
      .Property("Bytes", &TInputComp::FBytes)
      .Property("Blends", &TInputComp::FBlends)
      .Property("Dash", &TInputComp::FDash)
      .Property("Compound", &TInputComp::FCompound)
      .Property("Colors", &TInputComp::FColors);
}

class TEditorInput : public ::testing::Test {
protected:
  // The package's routines, once, as its loader runs them.
  static void SetUpTestSuite() {
    // A local static is initialised once per process, so the routines do not run again when the
    // suite is repeated in the same run. The comma expression merely gives the variable a value.
    static const bool registered = (WYGDIPlusPropertyEditors::Register(), WYBytesEditFormUnit::Register(), true);
    (void)registered;
  }
  // Builds a root with one component, selects that component in a designer and attaches a
  // recorder. The tests read FRecorder->Modified, which starts anew with each test's recorder, to
  // count the writes reported to the designer.
  void SetUp() override {
    FRoot = TComponent::Create(static_cast<TComponent*>(nullptr));
    FComp = TInputComp::Create(FRoot);
    FComp->SetName("Comp");
    FDesigner = Ref<TDTDesigner>(TDTDesigner::Create(FRoot));
    FDesigner->SetSelection({FComp});
    FRecorder = Ref<TDTRecorder>(TDTRecorder::Create());
    FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
  }
  // Takes things down in reverse: the recorder leaves the designer while that is still held, then
  // the designer is released, and the root goes last. FComp is not freed here by name because
  // FRoot was made its owner.
  void TearDown() override {
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
    FDesigner = nullptr;
    FreeObject(FRoot);
  }
  // Makes the row for property AName with the given editor class, so the choice of an editor by
  // registration plays no part here. The component is not passed: the row finds it through the
  // designer's selection set in SetUp.
  Ref<IPropertyEditor> Row(TClass AEditor, const String& AName) {
    return CreateMemberEditor(AEditor, nullptr, nullptr, Ref<IDesigner>(FDesigner.Get()), nullptr, AName)
        .Query<IPropertyEditor>();
  }
  TComponent* FRoot = nullptr;
  TInputComp* FComp = nullptr;
  Ref<TDTDesigner> FDesigner;
  Ref<TDTRecorder> FRecorder;
};

TEST_F(TEditorInput, AStripClickWritesItsValueAndTheStripFollowsATypedOne) {
  TForm* host = TForm::Create(static_cast<TComponent*>(nullptr));
  host->SetBounds(60, 60, 420, 120);
  host->Show();
  // The pointer acts on what is really on the screen, so the host must be exposed before any
  // position is worked out and clicked.
  ASSERT_TRUE(Pump([&] { return Exposed(host); }));
  Ref<IPropertyEditor> row = Row(TWYLineJoinPropertyEditor::ClassInfo(), "Join");
  Ref<TDTUIUpdate> ui(TDTUIUpdate::Create());
  Ref<IInplaceForm> shown = row.Query<IPropertyEditorInplace>()->ShowInplace(host, nullptr, TCXRect{0, 0, 400, 17},
                                                                             Ref<IMemberUIUpdate>(ui.Get()));
  auto* strip = dynamic_cast<TEnumCanvasInplaceForm*>(shown->GetForm());
  ASSERT_TRUE(strip);
  ASSERT_EQ(strip->ButtonCount(), 4);
  ASSERT_TRUE(Pump([&] { return strip->Widget()->isVisible(); }));
  // Buttons follow the order of the enumeration: 0 miter, 1 bevel, 2 round, 3 clipped miter.
  TSpeedButton* round = strip->Buttons(2);
  // Left and Top of the button count from the strip's corner, so the strip, not the button,
  // converts the button's middle to screen coordinates.
  const TPoint at = strip->ClientToScreen({round->Left() + round->Width() / 2, round->Top() + round->Height() / 2});
  ASSERT_TRUE(ClickAt(at));
  ASSERT_TRUE(Pump([&] { return FComp->FJoin == LineJoinRound; })) << "the click did not write LineJoinRound";
  EXPECT_TRUE(round->Down());
  EXPECT_GE(ui->Invalidated, 1);
  // This goes through the row and not through the strip, so the strip has to learn of the new
  // value: button 1 goes down and button 2 comes up.
  row->SetStringValue("LineJoinBevel"); // typed into the row
  EXPECT_TRUE(strip->Buttons(1)->Down());
  EXPECT_FALSE(round->Down());
  // Gives up the strip's reference while the host it was shown in still exists; the host is freed
  // after it.
  shown = nullptr;
  FreeObject(host);
}

TEST_F(TEditorInput, TypedHexDigitsStoreBytesAndOkWritesOnce) {
  // A failed ASSERT inside the timer's lambda leaves the lambda but not the test. The flag stays
  // false in that case, and the check after Execute catches it.
  bool scripted = false;
  // Queued before Execute, which does not return until the dialog ends. The dialog's modal loop is
  // what fires the timer, and the lambda then drives the form from inside that loop.
  QTimer::singleShot(0, [&] {
    TCloseLeftOpen close;
    TBytesEditForm* form = nullptr;
    ASSERT_TRUE(Pump([&] { return (form = ShownDialog<TBytesEditForm>()) != nullptr && Exposed(form); }));
    close.Form = form;
    TDrawGrid* grid = form->DrawGrid;
    const TRect cell = grid->CellRect(1, 1);
    ASSERT_TRUE(ClickAt(grid->ClientToScreen({(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2})));
    ASSERT_TRUE(Pump([&] { return grid->Focused(); }));
    ASSERT_TRUE(Shell("xdotool type --delay 30 41ab"));
    // Two digits make one byte: 4 and 1 give 0x41, a and b give 0xAB. The check reads the form's
    // own copy, before OK has written anything to the component.
    ASSERT_TRUE(Pump([&] { return form->Storage() == TBytes({0x41, 0xAB}); }))
        << "typed 41ab, the copy holds " << form->Storage().size() << " bytes";
    // The bytes fill columns 1 and 2, so the cursor now stands in column 3, one place after the
    // last byte. Ctrl+End brings it back to the last byte, in column 2.
    EXPECT_EQ(grid->Col(), 3);
    ASSERT_TRUE(Shell("xdotool key ctrl+End"));
    ASSERT_TRUE(Pump([&] { return grid->Col() == 2 && grid->Row() == 1; }));
    const TPoint ok = form->OKButton->ClientToScreen({form->OKButton->Width() / 2, form->OKButton->Height() / 2});
    ASSERT_TRUE(ClickAt(ok));
    ASSERT_TRUE(Pump([&] { return form->ModalResult() == mrOk; }));
    scripted = true;
  });
  Row(TBytesEditor::ClassInfo(), "Bytes").Query<IPropertyEditorDialog>()->Execute(nullptr);
  EXPECT_TRUE(scripted);
  EXPECT_EQ(FComp->FBytes->GetBytes(), TBytes({0x41, 0xAB}));
  // Four digits changed the copy, yet the designer is told of one modification, the one made by
  // OK.
  EXPECT_EQ(FRecorder->Modified, 1);
}

// Delete or Insert after a single typed digit: the next two digits make the
// byte now under the cursor, and the bytes after it stay. The digit left
// behind carried on into the byte that moved under the cursor (a, Delete, b
// over 22 stored 2B and went on; after Insert the b alone made 0B).
TEST_F(TEditorInput, DigitsTypedAfterDeleteOrInsertBeginANewByte) {
  // Key is the name xdotool presses after the first digit, Kept the bytes expected at the end.
  struct TCase {
    const char* Key;
    TBytes Kept;
  };
  // Worked through from 11 22 33: typing a gives 0A 22 33. Delete removes 0A, and b, c turn 22
  // into BC, leaving BC 33. Insert instead puts a byte in front of 0A, and b, c make it BC,
  // leaving BC 0A 22 33.
  for (const TCase& c : {TCase{"Delete", {0xBC, 0x33}}, TCase{"Insert", {0xBC, 0x0A, 0x22, 0x33}}}) {
    SCOPED_TRACE(c.Key);
    // Both rounds use the same component, so the bytes the previous round stored are replaced
    // first.
    FComp->FBytes->SetBytes({0x11, 0x22, 0x33});
    bool scripted = false;
    QTimer::singleShot(0, [&] {
      TCloseLeftOpen close;
      TBytesEditForm* form = nullptr;
      ASSERT_TRUE(Pump([&] { return (form = ShownDialog<TBytesEditForm>()) != nullptr && Exposed(form); }));
      close.Form = form;
      TDrawGrid* grid = form->DrawGrid;
      const TRect cell = grid->CellRect(1, 1);
      ASSERT_TRUE(ClickAt(grid->ClientToScreen({(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2})));
      ASSERT_TRUE(Pump([&] { return grid->Focused() && grid->Col() == 1 && grid->Row() == 1; }));
      ASSERT_TRUE(Shell("xdotool type a"));
      ASSERT_TRUE(Pump([&] { return form->Storage() == TBytes({0x0A, 0x22, 0x33}); }));
      const size_t size = form->Storage().size();
      ASSERT_TRUE(Shell(std::string("xdotool key ") + c.Key));
      // Comparing with the old size serves both keys: Delete goes from three bytes to two, Insert
      // from three to four.
      ASSERT_TRUE(Pump([&] { return form->Storage().size() != size; }));
      for (const char* digit : {"b", "c"}) { // each one changes a byte
        const TBytes before = form->Storage();
        ASSERT_TRUE(Shell(std::string("xdotool type ") + digit));
        ASSERT_TRUE(Pump([&] { return form->Storage() != before; })) << digit;
      }
      EXPECT_EQ(form->Storage(), c.Kept);
      // Two digits complete a byte and move the cursor one column on, from 1 to 2. A digit left
      // pending from before the key would have moved it at another moment.
      EXPECT_EQ(grid->Col(), 2);
      const TPoint ok = form->OKButton->ClientToScreen({form->OKButton->Width() / 2, form->OKButton->Height() / 2});
      ASSERT_TRUE(ClickAt(ok));
      ASSERT_TRUE(Pump([&] { return form->ModalResult() == mrOk; }));
      scripted = true;
    });
    Row(TBytesEditor::ClassInfo(), "Bytes").Query<IPropertyEditorDialog>()->Execute(nullptr);
    EXPECT_TRUE(scripted);
    EXPECT_EQ(FComp->FBytes->GetBytes(), c.Kept);
  }
}

// The two-column form's number rules under the keyboard: "-" cannot be typed,
// 0.3 is kept as its single-precision value, 5 is lowered to 1; OK writes
// once, Cancel nothing.
TEST_F(TEditorInput, TypedNumbersFollowTheRulesAndOnlyOkWrites) {
  Ref<IPropertyEditor> row = Row(TWYBlendsPropertyEditor::ClassInfo(), "Blends");
  ASSERT_TRUE(RunShown<TWYBlendsEditForm>(row, [](TWYBlendsEditForm* AForm) {
    TWYDualTapsStringGrid* g = AForm->DataListEditor;
    // Column 0 holds the position and column 1 the value, as the checks on GetItem(0) below show.
    // Row 1 is the first entry.
    TypeIntoCell(g, 1, 1, "-0.3", "0.3");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The single nearest to 0.3 is 0.3000000119209289..., which is 0.300000011920929 at fifteen
    // digits.
    EXPECT_EQ(g->Cells(1, 1), "0.300000011920929");
    // The editor still shows 5 while typing; the limit of 1 is applied when the edit ends, so the
    // cell is read after TypeIntoCell has returned.
    TypeIntoCell(g, 0, 1, "5", "5");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(g->Cells(0, 1), "1");
    EXPECT_EQ(AForm->ModalResult(), mrNone) << "Return in a cell closed the dialog";
    ASSERT_TRUE(ClickOn(AForm->OKButton));
    ASSERT_TRUE(Pump([&] { return AForm->ModalResult() == mrOk; }));
  }));
  ASSERT_EQ(FComp->FBlends->Count(), 1);
  EXPECT_EQ(FComp->FBlends->GetItem(0).Position, 1.0f);
  EXPECT_EQ(FComp->FBlends->GetItem(0).Value, 0.3f);
  EXPECT_EQ(FRecorder->Modified, 1);
  // Opens the same row again, now with a stored entry. The typed 1 differs from the stored 0.3, so
  // a Cancel that wrote would show both in the value and in the count of modifications.
  ASSERT_TRUE(RunShown<TWYBlendsEditForm>(row, [](TWYBlendsEditForm* AForm) {
    TypeIntoCell(AForm->DataListEditor, 1, 1, "1", "1");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(ClickOn(AForm->CancelButton));
    ASSERT_TRUE(Pump([&] { return AForm->ModalResult() == mrCancel; }));
  }));
  EXPECT_EQ(FComp->FBlends->GetItem(0).Value, 0.3f);
  EXPECT_EQ(FRecorder->Modified, 1);
}

// "&Add" then 1.5 typed over "1.0": kept for a dash, lowered to 1 for a compound array.
TEST_F(TEditorInput, OnePointFiveStaysInADashAndBecomesOneInACompoundArray) {
  struct TCase {
    TClass Editor;
    const char* Member;
    const char* Kept;
  };
  // Both editors open the same form class, so the different outcome for the same keys comes from
  // the editor that opened it.
  for (const TCase& c : {TCase{TWYCustomDashPropertyEditor::ClassInfo(), "Dash", "1.5"},
                         TCase{TWYPenCompoundPropertyEditor::ClassInfo(), "Compound", "1"}}) {
    SCOPED_TRACE(c.Member);
    String caption;
    ASSERT_TRUE(RunShown<TWYCustomDashStyleForm>(Row(c.Editor, c.Member), [&](TWYCustomDashStyleForm* AForm) {
      ASSERT_TRUE(ClickOn(AForm->AddButton));
      ASSERT_TRUE(Pump([&] { return AForm->ListView->IsEditing(); })) << "the new entry is not edited";
      // The minus sign is typed on purpose: the kept texts 1.5 and 1 show that it was dropped
      // before the number was read.
      ASSERT_TRUE(Shell("xdotool type --delay 30 -- '-1.5'"));
      ASSERT_TRUE(Shell("xdotool key Return"));
      ASSERT_TRUE(Pump([&] { return !AForm->ListView->IsEditing(); }))
          << "Return did not end the edit; the dialog's result " << AForm->ModalResult() << ", focus on "
          << FocusName();
      ASSERT_EQ(AForm->ListView->Items()->Count(), 1);
      // Copied out here because RunShown frees the form before the caption is compared.
      caption = AForm->ListView->Items()->Item(0)->Caption();
      ASSERT_TRUE(ClickOn(AForm->OKButton));
      ASSERT_TRUE(Pump([&] { return AForm->ModalResult() == mrOk; }));
    }));
    EXPECT_EQ(caption, c.Kept);
  }
  EXPECT_EQ(FComp->FDash->Items(), std::vector<float>{1.5f});
  EXPECT_EQ(FComp->FCompound->Items(), std::vector<float>{1.0f});
  // One modification for each of the two dialogs closed with OK.
  EXPECT_EQ(FRecorder->Modified, 2);
}

// The "..." button of the colour cell opens the colour dialog, whose OK
// writes the cell and the preview; Escape in the colour list puts back the
// text the cell had when the list opened.
TEST_F(TEditorInput, TheDotsButtonWritesTheCellAndEscapeInTheListRestoresIt) {
  FComp->FColors->Add(0xFFFF0000, 0);
  FComp->FColors->Add(0xFF0000FF, 1);
  Ref<IPropertyEditor> row = Row(TWYInterpolationColorPropertyEditor::ClassInfo(), "Colors");
  ASSERT_TRUE(RunShown<TWYInterpolationColorsEditForm>(row, [](TWYInterpolationColorsEditForm* AForm) {
    TWYDualTapsStringGrid* g = AForm->DataListEditor;
    ASSERT_TRUE(ClickCell(g, 0, 1));
    ASSERT_TRUE(Pump([&] { return g->Row() == 1 && g->Col() == 0 && AForm->SpeedButton->Visible(); }));
    bool picked = false;
    // Armed before the click, because the colour dialog runs its own modal loop inside the Pump
    // that handles the click. Code after that Pump would come too late to drive it.
    WhenExposed<TWYAlphaColorEditForm>([&](TWYAlphaColorEditForm* dialog) {
      dialog->SetColor(0x4000FF00);
      ASSERT_TRUE(ClickOn(dialog->OKButton));
      ASSERT_TRUE(Pump([&] { return dialog->ModalResult() == mrOk; }));
      picked = true;
    });
    ASSERT_TRUE(ClickOn(AForm->SpeedButton));
    // Waiting for picked as well as the text makes sure the inner script ran to its end, not
    // merely that the cell changed.
    ASSERT_TRUE(Pump([&] { return picked && g->Cells(0, 1) == "$4000FF00"; }))
        << "the cell shows " << g->Cells(0, 1);
    EXPECT_EQ(AForm->ColorArray().at(0).Color, 0x4000FF00u);
    // The list over the cell: its "$" text first; Down picks the next name, Escape restores.
    ASSERT_TRUE(ClickCell(g, 0, 1)); // on the current cell: opens it
    ASSERT_TRUE(Pump([&] { return AForm->ColorComboBox->Visible() && AForm->ColorComboBox->Focused(); }))
        << "the list is " << (AForm->ColorComboBox->Visible() ? "shown" : "hidden") << ", focus on " << FocusName();
    EXPECT_EQ(AForm->ColorComboBox->Items()->Strings(0), "$4000FF00");
    ASSERT_TRUE(Shell("xdotool key Down"));
    // Proves that the list really changed the cell; without it, the check after Escape would pass
    // even if nothing had needed restoring.
    ASSERT_TRUE(Pump([&] { return g->Cells(0, 1) != "$4000FF00"; })) << "Down did not pick a colour";
    ASSERT_TRUE(Shell("xdotool key Escape"));
    ASSERT_TRUE(Pump([&] { return !AForm->ColorComboBox->Visible(); })) << "Escape did not close the list";
    EXPECT_EQ(g->Cells(0, 1), "$4000FF00");
    EXPECT_EQ(AForm->ModalResult(), mrNone) << "Escape in the list closed the dialog";
    ASSERT_TRUE(ClickOn(AForm->OKButton));
    ASSERT_TRUE(Pump([&] { return AForm->ModalResult() == mrOk; }));
  }));
  ASSERT_EQ(FComp->FColors->Count(), 2);
  EXPECT_EQ(FComp->FColors->GetItem(0).Color, 0x4000FF00u);
  // The cell changed through the dialog, the list and Escape, but those changes stayed in the
  // form. OK alone reports a modification.
  EXPECT_EQ(FRecorder->Modified, 1);
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
