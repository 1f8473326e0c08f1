// The dialog service: scripted answers, the requests it records, refusals
// that never wait, and dialogs asked for on a worker thread.
#include <QTimer>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.Dialogs.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// Drives message, file, colour, font, folder and list dialogs without a person, by queueing
// answers in a TScriptedDialogs and comparing what the call returned with what the script
// recorded. An answer has to be queued before its dialog is asked for and has to be of the same
// kind, or the request throws. The worker tests keep the GUI thread pumping until the worker sets
// a flag, because the dialog request runs on the GUI thread. The modal form test uses no script:
// it arranges input ahead of ShowModal and checks the result that comes back.
TEST(DialogService, MessageBoxesAnswerTheScriptedButtonAndRecordWhatTheyAsked) {
  TScriptedDialogs script;
  // Answer is both the button handed to the script and the value the call must return, so the
  // MessageBox rows can put an ID constant there and the MessageDlg rows an mr one.
  struct Case {
    const char* Name;
    std::function<int32_t()> Ask;
    TModalResult Answer;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    const char* Caption;
  } cases[] = {
      {"yes", [] { return MessageDlg("Save changes?", mtConfirmation, mbYesNoCancel); }, mrYes, mtConfirmation,
       mbYesNoCancel, "Confirm"},
      {"no", [] { return MessageDlg("Save changes?", mtConfirmation, mbYesNoCancel); }, mrNo, mtConfirmation,
       mbYesNoCancel, "Confirm"},
      {"cancel", [] { return MessageDlg("Save changes?", mtConfirmation, mbYesNoCancel); }, mrCancel,
       mtConfirmation, mbYesNoCancel, "Confirm"},
      {"plain yes/no/cancel box", [] { return MessageBox(0, "Save changes?", "Pinlace", MB_YESNOCANCEL); }, IDNO,
       mtCustom, mbYesNoCancel, "Pinlace"},
      {"warning yes/no box",
       [] { return MessageBox(0, "Save changes?", "Pinlace", MB_YESNO | MB_ICONWARNING); }, IDYES, mtWarning,
       mbYesNo, "Pinlace"},
      {"error box", [] { return MessageBox(0, "Save changes?", "Pinlace", MB_OK | MB_ICONERROR); }, IDOK, mtError,
       {mbOK}, "Pinlace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    script.Answer(dkMessage, TDialogAnswer::Button(c.Answer));
    EXPECT_EQ(c.Ask(), c.Answer);
    // One script serves the whole table and its records pile up, so the newest one belongs to this
    // row.
    const TDialogRequest r = script.Requests().back();
    EXPECT_EQ(r.Kind, dkMessage);
    EXPECT_EQ(r.Caption, c.Caption);
    EXPECT_EQ(r.Text, "Save changes?");
    EXPECT_EQ(r.DlgType, c.Type);
    EXPECT_TRUE(r.Buttons == c.Buttons);
  }
  // Six answers were queued, one a row; a nonzero count would mean that a box returned without
  // taking its answer.
  EXPECT_EQ(script.Pending(), 0u);
}

TEST(DialogService, FileColourAndFontDialogsTakeTheAnsweredChoiceAndKeepTheirsOnCancel) {
  TScriptedDialogs script;
  TOpenDialog* open = TOpenDialog::Create(nullptr);
  open->SetTitle("Open diagram");
  open->SetFilter("Diagrams (*.pinlace)|*.pinlace|All files|*.*");
  open->SetDefaultExt("pinlace");
  // This old name must show up in the first request, which proves that the dialog passes its
  // current value on before the answer replaces it.
  open->SetFileName("old.pinlace");
  script.Answer(dkOpen, TDialogAnswer::File("/home/u/new.pinlace"));
  EXPECT_TRUE(open->Execute());
  EXPECT_EQ(open->FileName(), "/home/u/new.pinlace");
  EXPECT_EQ(open->Files()->Count(), 1);
  // Cancel must leave FileName at the path accepted just before, not at old.pinlace and not empty.
  script.Answer(dkOpen, TDialogAnswer::Cancel());
  EXPECT_FALSE(open->Execute());
  EXPECT_EQ(open->FileName(), "/home/u/new.pinlace");
  const TDialogRequest asked = script.Requests().at(0);
  EXPECT_EQ(asked.Caption, "Open diagram");
  EXPECT_EQ(asked.Filter, "Diagrams (*.pinlace)|*.pinlace|All files|*.*");
  EXPECT_EQ(asked.DefaultExt, "pinlace");
  EXPECT_EQ(asked.FileName, "old.pinlace");
  // The second showing starts from the first one's choice.
  EXPECT_EQ(script.Requests().at(1).FileName, "/home/u/new.pinlace");
  open->Free();

  TColorDialog* colour = TColorDialog::Create(nullptr);
  colour->SetColor(clRed);
  script.Answer(dkColor, TDialogAnswer::ColorChoice(TColor(0x00336699)));
  EXPECT_TRUE(colour->Execute());
  EXPECT_EQ(colour->Color(), TColor(0x00336699));
  // The request holds the colour from before the answer: clRed here, although Color() already
  // gives the new one.
  EXPECT_EQ(script.Requests().back().Color, clRed);
  script.Answer(dkColor, TDialogAnswer::Cancel());
  EXPECT_FALSE(colour->Execute());
  EXPECT_EQ(colour->Color(), TColor(0x00336699));
  colour->Free();

  TFontDialog* font = TFontDialog::Create(nullptr);
  font->SetOptions({fdScalableOnly, fdForceFontExist, fdNoSizeSel});
  font->Font()->SetName("Courier New");
  // A negative height is a character height in pixels. By the VCL rule Size = -Height * 72 /
  // PixelsPerInch, 13 pixels at 96 per inch give 9.75, rounded to the 10 points expected in the
  // request below.
  font->Font()->SetHeight(-13);
  script.Answer(dkFont, TDialogAnswer::FontChoice("DejaVu Sans", 12, {fsBold}, clNavy));
  EXPECT_TRUE(font->Execute());
  EXPECT_EQ(font->Font()->Name(), "DejaVu Sans");
  EXPECT_EQ(font->Font()->Size(), 12);
  EXPECT_TRUE(font->Font()->Style() == TFontStyles{fsBold});
  EXPECT_EQ(font->Font()->Color(), clNavy);
  // Read after Execute, yet it must still describe the font as it was before the choice: Courier
  // New at 10, not DejaVu Sans at 12.
  const TDialogRequest f = script.Requests().back();
  EXPECT_EQ(f.FontName, "Courier New");
  EXPECT_EQ(f.FontSize, 10);
  EXPECT_TRUE(f.FontOptions.Contains(fdScalableOnly));
  font->Free();
}

TEST(DialogService, FolderAndListChoicesAnswerOrLeaveTheValue) {
  TScriptedDialogs script;
  // The variable goes in as the starting folder and comes back as the choice, so a cancel has to
  // leave it as it was.
  String folder = "/tmp";
  script.Answer(dkFolder, TDialogAnswer::FolderChoice("/home/u/captures"));
  EXPECT_TRUE(SelectFolder("Select a folder", folder));
  EXPECT_EQ(folder, "/home/u/captures");
  script.Answer(dkFolder, TDialogAnswer::Cancel());
  EXPECT_FALSE(SelectFolder("Select a folder", folder));
  EXPECT_EQ(folder, "/home/u/captures");

  int32_t index = 0;
  // Items count from zero: 2 is "Reverb", the last of the three, and so the highest index that
  // still counts as a choice.
  script.Answer(dkListChoice, TDialogAnswer::ListChoice(2));
  EXPECT_TRUE(ChooseFromList("DMO Filters", "Filter:", {"Echo", "Gargle", "Reverb"}, index));
  EXPECT_EQ(index, 2);
  // An index outside the items is no choice.
  script.Answer(dkListChoice, TDialogAnswer::ListChoice(3));
  // Index 3 is one past the end of three items, so the call reports no choice and index keeps the
  // 2 from before.
  EXPECT_FALSE(ChooseFromList("DMO Filters", "Filter:", {"Echo", "Gargle", "Reverb"}, index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(script.Requests().back().Items.size(), 3u);
  // The request carries the index the list was opened with, 2, and not the 3 that was refused.
  EXPECT_EQ(script.Requests().back().ItemIndex, 2);
}

TEST(DialogService, ARequestTheScriptDidNotExpectFailsAtOnce) {
  TScriptedDialogs script;
  EXPECT_THROW(MessageDlg("Unexpected", mtWarning, mbYesNo), EDialogScriptError);
  // The answer waiting is for a save dialog while the next request is for an open one: a mismatch
  // must be refused, not skipped or used anyway.
  script.Answer(dkSave, TDialogAnswer::File("x"));
  TOpenDialog* open = TOpenDialog::Create(nullptr);
  // A try block instead of EXPECT_THROW, because the message is looked at too: it has to name both
  // the kind that was scripted and the kind that was asked for.
  try {
    open->Execute();
    ADD_FAILURE() << "no refusal";
  } catch (EDialogScriptError& e) {
    EXPECT_NE(e.Message().find("save"), String::npos) << e.Message();
    EXPECT_NE(e.Message().find("open"), String::npos) << e.Message();
  }
  open->Free();
  // Both refused requests are on record, so a request is noted even when it ends in an exception.
  EXPECT_EQ(script.Requests().size(), 2u);
}

TEST(DialogService, WithoutAScriptTheOffscreenPlatformRefusesInsteadOfWaiting) {
  // With no TScriptedDialogs in scope the call must throw; a box really shown here would wait for
  // a click that cannot come and hang the run.
  EXPECT_THROW(MessageDlg("Nobody answers", mtInformation, {mbOK}), EDialogError);
}

TEST(DialogService, ARequestFromAWorkerThreadRunsOnTheGUIThreadWhileTheWorkerWaits) {
  TScriptedDialogs script;
  // The answers stand in the order in which the worker asks: first the message box, then the open
  // dialog.
  script.Answer(dkMessage, TDialogAnswer::Button(mrNo));
  script.Answer(dkOpen, TDialogAnswer::File("/data/in.wav"));
  std::atomic<bool> done{false};
  // The worker writes answer and chosen without a lock; that holds because this thread reads them
  // only after the join.
  TModalResult answer = mrNone;
  String chosen;
  std::thread worker([&] {
    answer = MessageDlg("From the clock", mtConfirmation, mbYesNo);
    TOpenDialog* open = TOpenDialog::Create(nullptr);
    if (open->Execute()) chosen = open->FileName();
    open->Free();
    done = true;
  });
  // Joining straight away would deadlock: the worker waits for a dialog that this thread has to
  // run, so events are pumped until the flag is set.
  const bool finished = PumpUntil([&] { return done.load(); });
  // The join comes before the ASSERT, which returns from the test on failure; destroying a
  // std::thread that is still joinable would end the process.
  worker.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(answer, mrNo);
  EXPECT_EQ(chosen, "/data/in.wav");
  for (std::thread::id id : script.Threads()) EXPECT_EQ(id, std::this_thread::get_id());
  // Without this count the loop above would also pass on an empty list.
  EXPECT_EQ(script.Threads().size(), 2u);
}

TEST(DialogService, AScriptErrorOnAWorkerReachesTheWorker) {
  TScriptedDialogs script;
  std::atomic<bool> done{false};
  bool refused = false;
  std::thread worker([&] {
    // The exception has to be caught inside the thread function, since one that leaves it calls
    // std::terminate. The flag is set after the handler, so the pump ends whether or not the call
    // threw.
    try {
      ShowMessage("Nobody scripted this");
    } catch (EDialogScriptError&) {
      refused = true;
    }
    done = true;
  });
  const bool finished = PumpUntil([&] { return done.load(); });
  worker.join();
  ASSERT_TRUE(finished);
  EXPECT_TRUE(refused);
}

TEST_F(FormTest, AnExceptionFromAHandlerShowsAnErrorBoxThroughTheService) {
  TScriptedDialogs script;
  script.Answer(dkMessage, TDialogAnswer::Button(mrOk));
  struct TThrower {
    void Throw(TObject*) { throw EConvertError("'x' is not a valid number"); }
  } thrower;
  Form->OnClick = TNotifyEvent(&thrower, &TThrower::Throw);
  Click(Form, 5, 5);
  Application->DrainMessages();
  // An ASSERT, since the next line indexes the first record and must not run on an empty list.
  ASSERT_EQ(script.Requests().size(), 1u);
  const TDialogRequest r = script.Requests()[0];
  EXPECT_EQ(r.DlgType, mtError);
  // The thrown text has no full stop at its end; the box is expected to add one.
  EXPECT_EQ(r.Text, "'x' is not a valid number.");
  EXPECT_TRUE(r.Buttons == TMsgDlgButtons{mbOK});
}

TEST(ModalForms, APostedClickOnTheOKButtonClosesTheFormWithItsResult) {
  struct Case {
    const char* Name;
    // Selects the button that gets the input and is also the result ShowModal must return.
    TModalResult Button;
    bool Keyboard;
  } cases[] = {{"OK clicked", mrOk, false}, {"Cancel clicked", mrCancel, false}, {"Enter", mrOk, true},
               {"Esc", mrCancel, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TForm* form = TForm::Create(nullptr);
    form->SetBounds(100, 100, 240, 120);
    form->SetPosition(poScreenCenter);
    TButton* ok = TButton::Create(form);
    ok->SetCaption("OK");
    ok->SetModalResult(mrOk);
    // Default makes Enter press this button and Cancel, set on the other one, makes Esc press
    // that; the keyboard rows depend on it.
    ok->SetDefault(true);
    ok->SetBounds(70, 80, 75, 25);
    ok->SetParent(form);
    TButton* cancel = TButton::Create(form);
    cancel->SetCaption("Cancel");
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);
    cancel->SetBounds(155, 80, 75, 25);
    cancel->SetParent(form);
    TButton* target = c.Button == mrOk ? ok : cancel;
    // The window must exist before ShowModal, because the messages are posted to its handle and
    // the timers hang on its widget.
    target->HandleNeeded();
    // Timers end with the button's window.
    QWidget* context = target->Widget();
    if (c.Keyboard) {
      // The key arrives once the form shows.
      const int key = c.Button == mrOk ? Qt::Key_Return : Qt::Key_Escape;
      // ShowModal blocks, so the key is left to a zero timer, which fires when the modal loop
      // handles events.
      QTimer::singleShot(0, context, [target, key] { SendKey(target, key); });
    } else {
      // The messages wait in the queue until the modal loop takes them. The point 10,10 is in the
      // button's own coordinates, inside its 75 by 25.
      ASSERT_TRUE(PostMessage(target->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(10, 10)));
      ASSERT_TRUE(PostMessage(target->Handle(), WM_LBUTTONUP, 0, PointToLParam(10, 10)));
    }
    // A bound: a click that never lands ends the wait with mrAbort.
    QTimer::singleShot(5000, context, [form] { form->SetModalResult(mrAbort); });
    EXPECT_EQ(form->ShowModal(), c.Button);
    form->Free();
    // Clears what this row left in the queue before the next form is made.
    Application->DrainMessages();
  }
}

} // namespace
} // namespace Korvane
