// The inspector in the IDE's main window over the signal chain demo, under
// xdotool's pointer and keys in a virtual X server, positions from the live
// boxes, rows and buttons: the inspector has the panel below the preview, a
// click on a box fills Properties, a click on a value, typed digits and Enter
// write it as one "Modified" step (typed without Enter, F9 and Ctrl+O write
// it first), a frequency typed past its limit is
// clamped and an infinity refused; a row's list button opens its values under
// the row, the arrow keys and Enter write the next one, and the main window
// keeps the keyboard focus throughout; the reset button puts the default
// back; the divider sizes the columns; the binding list binds a property to a
// pin and No to the question keeps a connected binding as it is; the large
// font is stored and read back by the next window; a caption typed, cut back
// and pasted to is one step to undo and redo, and Esc gives it back; two
// filters selected together take a typed number as one step and bad text not
// at all; a value typed and not written when Undo or Delete takes the
// component away is a step of its own before the command.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "DiagramInputSupport.h"
#include "InspectorInputSupport.h"
#include "JQPngButton.h"
#include "RZPinBindingManager.h"
#include "ShownErrorsTestSupport.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Dialogs.h"

namespace Korvane {
namespace {

using InspectorInput = TInspectorInputFixture;

TEST_F(InspectorInput, AClickedBoxFillsPropertiesAndATypedValueIsOneModifiedStep) {
  // The inspector takes the panel below the preview and its 3-pixel splitter.
  EXPECT_EQ(Form->PreviewSplitter->Height(), 3);
  EXPECT_EQ(Form->ObjectInspectorForm()->Height(), Form->ObjectInspectorPanel->ClientHeight() -
                                                       Form->PinlacePreviewPanel->Height() - 3);
  ASSERT_NO_FATAL_FAILURE(ClickBox("LowPass1", "Frequency"));
  std::vector<String> names;
  for (const Ref<IInspectorNode>& row : Host()->VisibleRows()) names.push_back(row->GetName());
  for (const char* shown : {"Enabled", "Frequency", "FilterType", "Threading"})
    EXPECT_NE(std::find(names.begin(), names.end(), shown), names.end()) << shown;
  for (const char* hidden : {"Tag", "InputPin", "OutputPin"})
    EXPECT_EQ(std::find(names.begin(), names.end(), hidden), names.end()) << hidden;
  ASSERT_TRUE(Row("Threading")->GetIsExpandable());

  TComponent* lowPass = Component("LowPass1");
  const int32_t steps = Form->Graph()->GetUndoList()->GetCount();
  Xdotool(MoveTo(ValuePoint("Frequency")) + " click 1");
  auto* line = static_cast<QLineEdit*>(Host()->InplaceEdit()->Inner());
  ASSERT_TRUE(PumpUntil([&] { return line && line->isVisible() && line->hasFocus(); })) << "the value's edit";
  Xdotool("xdotool key --clearmodifiers End shift+Home type 500");
  ASSERT_TRUE(PumpUntil([&] { return line->text() == "500"; })) << line->text().toStdString();
  Xdotool("xdotool key --clearmodifiers Return");
  ASSERT_TRUE(PumpUntil([&] {
    return FindPublishedProperty(lowPass->ClassType(), "Frequency")->GetValue(lowPass).AsExtended() == 500.0;
  })) << "Frequency not written";
  ASSERT_EQ(Form->Graph()->GetUndoList()->GetCount(), steps + 1);
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetItem(steps)->GetCaption(), "Modified");
  EXPECT_TRUE(Form->SaveAction->Enabled());
}

TEST_F(InspectorInput, ATypedFrequencyPastItsLimitIsClampedAndAnInfinityIsRefused) {
  ASSERT_NO_FATAL_FAILURE(ClickBox("LowPass1", "Frequency"));
  TComponent* lowPass = Component("LowPass1");
  const TPublishedProperty* frequency = FindPublishedProperty(lowPass->ClassType(), "Frequency");
  const double before = frequency->GetValue(lowPass).AsExtended();
  TShownErrors errors;
  Xdotool(MoveTo(ValuePoint("Frequency")) + " click 1");
  auto* line = static_cast<QLineEdit*>(Host()->InplaceEdit()->Inner());
  ASSERT_TRUE(PumpUntil([&] { return line && line->isVisible() && line->hasFocus(); })) << "the value's edit";
  auto typeAndEnter = [&](const char* AText) {
    Xdotool(std::string("xdotool key --clearmodifiers End shift+Home type ") + AText);
    ASSERT_TRUE(PumpUntil([&] { return line->text() == AText; })) << line->text().toStdString();
    Xdotool("xdotool key --clearmodifiers Return");
  };
  // The filter's Frequency is limited to 0 .. 500000000.
  ASSERT_NO_FATAL_FAILURE(typeAndEnter("inf"));
  ASSERT_TRUE(PumpUntil([&] { return !errors.Shown.empty(); })) << "no error shown";
  EXPECT_EQ(errors.Shown, (std::vector<String>{"'inf' is not a valid floating point value"}));
  EXPECT_EQ(frequency->GetValue(lowPass).AsExtended(), before);
  ASSERT_NO_FATAL_FAILURE(typeAndEnter("1e308"));
  ASSERT_TRUE(PumpUntil([&] { return frequency->GetValue(lowPass).AsExtended() == 500000000.0; }))
      << frequency->GetValue(lowPass).AsExtended();
  EXPECT_EQ(errors.Shown.size(), 1u);
}

// A value typed into the inspector and not yet written (no Enter, the field
// not left) is written before a key starts a run or asks whether to keep the
// diagram: F9 runs with it (and the stop keeps it), Ctrl+O asks the save
// question (Esc: Cancel keeps the diagram) instead of going to the open
// dialog as if nothing had changed.
TEST_F(InspectorInput, ATypedValueNotYetWrittenIsWrittenByF9AndAskedAboutByCtrlO) {
  struct TCase {
    const char* Keys;
    bool Runs;
  };
  for (const TCase& k : {TCase{"F9", true}, TCase{"ctrl+o", false}}) {
    SCOPED_TRACE(k.Keys);
    if (!k.Runs) {
      CloseWindow();
      ASSERT_NO_FATAL_FAILURE(OpenWindow());
    }
    ASSERT_NO_FATAL_FAILURE(ClickBox("LowPass1", "Frequency"));
    const TPublishedProperty* frequency = FindPublishedProperty(Component("LowPass1")->ClassType(), "Frequency");
    ASSERT_NE(frequency, nullptr);
    Xdotool(MoveTo(ValuePoint("Frequency")) + " click 1");
    auto* line = static_cast<QLineEdit*>(Host()->InplaceEdit()->Inner());
    ASSERT_TRUE(PumpUntil([&] { return line && line->isVisible() && line->hasFocus(); })) << "the value's edit";
    Xdotool("xdotool key --clearmodifiers End shift+Home type 777");
    ASSERT_TRUE(PumpUntil([&] { return line->text() == "777"; })) << line->text().toStdString();
    const int32_t steps = UndoSteps();
    if (k.Runs) {
      Xdotool("xdotool key --clearmodifiers F9");
      ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmExecute; })) << "no run";
      EXPECT_EQ(frequency->GetValue(Component("LowPass1")).AsExtended(), 777.0) << "the run lacks the typed value";
      Xdotool("xdotool key --clearmodifiers ctrl+F2");
      ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmDesign; })) << "no stop";
    } else {
      // The first window the keys bring up is answered by Esc (its name printed).
      const std::string asked = Xdotool(
          "xdotool key --clearmodifiers ctrl+o && d=$(timeout 30 xdotool search --sync --onlyvisible --name "
          "'^(Save the current file\\?|Open)$' | head -1) && [ -n \"$d\" ] && xdotool getwindowname \"$d\" && "
          "xdotool windowfocus --sync \"$d\" key Escape", nullptr, 60);
      EXPECT_EQ(asked, "Save the current file?\n") << "the typed value was not asked about";
      EXPECT_TRUE(Form->Graph()->IsModified());
    }
    EXPECT_EQ(frequency->GetValue(Component("LowPass1")).AsExtended(), 777.0) << "the typed value is lost";
    EXPECT_EQ(UndoSteps(), steps + 1);
  }
}

TEST_F(InspectorInput, TheSignalTypesListOpensUnderItsRowAndEnterWritesTheNextWithTheFocusKept) {
  ASSERT_NO_FATAL_FAILURE(ClickBox("SignalGen1", "SignalType"));
  TComponent* gen = Component("SignalGen1");
  const TPublishedProperty* type = FindPublishedProperty(gen->ClassType(), "SignalType");
  ASSERT_NE(type, nullptr);
  const int64_t before = type->GetValue(gen).AsOrdinal();
  Xdotool(MoveTo(ValuePoint("SignalType")) + " click 1");
  TPrpoertyInplaceListButton* button = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (TInplaceButton* b : Host()->EditorButtons())
      if (auto* l = dynamic_cast<TPrpoertyInplaceListButton*>(b); l && l->Visible()) button = l;
    return button != nullptr;
  })) << "SignalType has no list button";
  const unsigned long focus = FocusedWindow();
  EXPECT_EQ(focus, FormWindow()) << "the main window has the keyboard focus";
  Xdotool(MoveTo(button->ClientToScreen(TPoint{button->Width() / 2, button->Height() / 2})) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return button->ActiveList() && button->ActiveList()->Window()->Visible(); }))
      << "no list";
  TBasicInplacePopupList* list = button->ActiveList();
  EXPECT_EQ(list->Items()->Count(), 7) << "the seven signal types";
  EXPECT_LE(list->Window()->Height(), 8 * list->ItemHeight() + 2);
  EXPECT_GE(list->Window()->Top(), Host()->ClientToScreen(TPoint{0, Host()->GetNodeTop(Row("SignalType"))}).Y)
      << "under the row";
  EXPECT_EQ(FocusedWindow(), focus) << "the list took the focus";
  // The list and its button go once the value is written: neither is read after.
  Xdotool("xdotool key --clearmodifiers Down Return");
  EXPECT_TRUE(PumpUntil([&] { return type->GetValue(gen).AsOrdinal() == before + 1; })) << "the next signal type";
  EXPECT_TRUE(PumpUntil([&] { return !Host()->InPopup(); })) << "the list stays open";
  EXPECT_EQ(FocusedWindow(), focus);
}

TEST_F(InspectorInput, ABooleanRowTogglesByItsCheckBox) {
  ASSERT_NO_FATAL_FAILURE(ClickBox("LowPass1", "Enabled"));
  TComponent* lowPass = Component("LowPass1");
  const TPublishedProperty* enabled = FindPublishedProperty(lowPass->ClassType(), "Enabled");
  ASSERT_TRUE(enabled && enabled->GetValue(lowPass).AsBoolean());
  // Points of the value: its check box (its first 16 pixels) and its text.
  auto valueAt = [&](int32_t AX) {
    Ref<IInspectorNode> row = Row("Enabled");
    Reveal(row);
    const TCXRect value = row.Query<IPropertyInspectorNode>()->GetValueRectangle();
    return Host()->ClientToScreen(TPoint{int32_t(value.X) + AX, Host()->GetNodeTop(row) + row->GetHeight() / 2});
  };
  auto activeIs = [&](const char* AName) {
    return PumpUntil([&] { return Host()->GetCurrentView()->GetActiveNode()->GetName() == AName; });
  };
  // The active row's check box.
  Xdotool(MoveTo(valueAt(40)) + " click 1");
  ASSERT_TRUE(activeIs("Enabled"));
  Xdotool(MoveTo(valueAt(7)) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return !enabled->GetValue(lowPass).AsBoolean(); })) << "the check box did not toggle";
  Xdotool(MoveTo(valueAt(7)) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return enabled->GetValue(lowPass).AsBoolean(); })) << "not toggled back";
  EXPECT_EQ(Host()->InplaceEdit()->Text(), "True");
}

TEST_F(InspectorInput, TheResetButtonPutsTheDefaultBackAndGoes) {
  ASSERT_NO_FATAL_FAILURE(ClickBox("LowPass1", "Frequency"));
  TComponent* lowPass = Component("LowPass1");
  const TPublishedProperty* frequency = FindPublishedProperty(lowPass->ClassType(), "Frequency");
  ASSERT_NO_FATAL_FAILURE(ActivateValue("Frequency"));
  const int32_t steps = UndoSteps();
  // Frequency 1000 is not its default 5000: the row has its reset button.
  TInplaceButton* reset = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (reset = Host()->ResetButton()) && reset->Visible(); })) << "no reset button";
  Click(reset);
  ASSERT_TRUE(PumpUntil([&] { return frequency->GetValue(lowPass).AsExtended() == 5000.0; })) << "not reset";
  EXPECT_TRUE(PumpUntil([&] { return UndoSteps() == steps + 1; }));
  EXPECT_TRUE(PumpUntil([&] { return !Host()->ResetButton() || !Host()->ResetButton()->Visible(); }))
      << "the reset button stays at the default";
  // The edit shows the value put back.
  EXPECT_EQ(StrToFloat(Host()->InplaceEdit()->Text()), 5000.0) << Host()->InplaceEdit()->Text();
}

TEST_F(InspectorInput, DraggingTheDividerSizesTheNameColumn) {
  ASSERT_NO_FATAL_FAILURE(ClickBox("LowPass1", "Frequency"));
  ASSERT_NO_FATAL_FAILURE(ActivateValue("Frequency"));
  Ref<IInspectorNode> row = Row("Frequency");
  const int32_t valueX = int32_t(row.Query<IPropertyInspectorNode>()->GetValueRectangle().X);
  // The divider: the middle of the band the row reports as its hit.
  int32_t first = -1, last = -1;
  for (int32_t x = 0; x < Host()->Width(); ++x)
    if (row->VertLineHit(x, row->GetHeight() / 2)) {
      if (first < 0) first = x;
      last = x;
    }
  ASSERT_GE(first, 0) << "no divider";
  const int32_t y = Host()->GetNodeTop(row) + row->GetHeight() / 2;
  const TPoint from = Host()->ClientToScreen(TPoint{(first + last) / 2, y});
  Xdotool(MoveTo(from) + " mousedown 1");
  Xdotool(MoveTo(TPoint{from.X + 40, from.Y}));
  Xdotool(MoveTo(TPoint{from.X + 60, from.Y}) + " mouseup 1");
  // Within a pixel: the column is kept as a share of the grid's width.
  auto valueAt = [&](const char* ARow) {
    Ref<IInspectorNode> now = Row(ARow);
    return now ? int32_t(now.Query<IPropertyInspectorNode>()->GetValueRectangle().X) : -1;
  };
  ASSERT_TRUE(PumpUntil([&] { return std::abs(valueAt("Frequency") - (valueX + 60)) <= 1; }))
      << "the value column did not follow the divider: " << valueAt("Frequency") << " for " << valueX + 60;
  // Every row follows, and a press on the divider activates no other row.
  EXPECT_EQ(valueAt("Enabled"), valueAt("Frequency"));
  EXPECT_EQ(Host()->GetCurrentView()->GetActiveNode()->GetName(), "Frequency");
}

TEST_F(InspectorInput, TheBindingListBindsAndNoToTheQuestionKeepsAConnectedBindingAsItIs) {
  ASSERT_NO_FATAL_FAILURE(ClickBox("LowPass1", "Frequency"));
  TComponent* lowPass = Component("LowPass1");
  ASSERT_NO_FATAL_FAILURE(ActivateValue("Frequency"));
  Ref<IPaintObjects> paint = Inspector()->PaintObjects();
  auto binding = [&] { return dynamic_cast<TInplaceBindingButton*>(Host()->BindingButton()); };
  ASSERT_TRUE(binding());
  EXPECT_EQ(binding()->PinObjectSet(), paint->GetAddPinImageSet());
  // Opens the binding list with a click and clicks its row AText.
  auto choose = [&](const String& AText) {
    TInplaceBindingButton* button = binding();
    Click(button);
    ASSERT_TRUE(PumpUntil([&] { return button->ActiveList() && button->ActiveList()->Window()->Visible(); }))
        << "no binding list";
    TBasicInplacePopupList* list = button->ActiveList();
    EXPECT_EQ(list->Items()->Strings(0), "(None)");
    const int32_t at = IndexOf(list, AText);
    ASSERT_GE(at, 0) << AText;
    Xdotool(MoveTo(ItemPoint(list, at)) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return !Host()->InPopup(); })) << "the list stays open";
  };
  auto bindings = [&] { return GetBindings(lowPass, "Frequency"); };
  ASSERT_NO_FATAL_FAILURE(choose("Real Sink Pin"));
  ASSERT_EQ(bindings()->GetCount(), 1);
  TRZBasicPinBinding* sink = bindings()->GetItem(0);
  EXPECT_EQ(sink->ClassName(), "TRZRealSinkPinBinding");
  EXPECT_TRUE(PumpUntil([&] { return binding() && binding()->PinObjectSet() == paint->GetSinkPinImageSet(); }))
      << "the button does not show the sink pin";

  // A source on SignalGen1's frequency wired to the new pin.
  TComponent* gen = Component("SignalGen1");
  Ref<IRZRegisteredBinding> source;
  Ref<IRZRegisteredBindings> all = GetRegisteredPinBindings();
  for (int32_t i = 0; i < all->GetCount(); ++i)
    if (all->GetItem(i)->GetDisplayName() == "Real Source Pin") source = all->GetItem(i);
  ASSERT_TRUE(source);
  TRZBasicPinBinding* sent = nullptr;
  ASSERT_TRUE(AddBinding(gen, "Frequency", "Frequency", "", source, sent));
  ASSERT_TRUE(sent->GetPin()->Connect(sink->GetPin()));
  ASSERT_TRUE(sink->GetPin()->IsConnected());

  TScriptedDialogs dialogs;
  const int32_t steps = UndoSteps();
  for (const char* chosen : {"(None)", "Real State Pin"}) {
    SCOPED_TRACE(chosen);
    const size_t asked = dialogs.Requests().size();
    dialogs.Answer(dkMessage, TDialogAnswer::Button(mrNo));
    ASSERT_NO_FATAL_FAILURE(choose(chosen));
    ASSERT_EQ(dialogs.Requests().size(), asked + 1);
    EXPECT_EQ(dialogs.Requests().back().Text, "Do you want to delete the connected pin and lose the connections?");
    // No: the binding, its pin and its wire stay, and nothing is added beside it.
    ASSERT_EQ(bindings()->GetCount(), 1);
    EXPECT_EQ(bindings()->GetItem(0), sink);
    EXPECT_TRUE(sink->GetPin()->IsConnected());
    EXPECT_EQ(UndoSteps(), steps);
    EXPECT_EQ(binding()->PinObjectSet(), paint->GetSinkPinImageSet());
  }
  EXPECT_EQ(dialogs.Pending(), 0u);
  RemoveBinding(gen, "Frequency");
}

TEST_F(InspectorInput, LargeFontIsStoredUnderInspectorAndTheNextWindowOpensAtSixteenPoints) {
  TObjectInspectorSetupForm* options = nullptr;
  TObjectInspectorForm::SetupFormShown() = [&](TObjectInspectorSetupForm* AForm) { options = AForm; };
  // In the options' own loop: tick the box with a click, then close the form.
  TWhenShown tick([&] { return options && options->Visible() && options->LargeFontCheckBox->Width() > 0; }, [&] {
    Click(options->LargeFontCheckBox);
    EXPECT_TRUE(PumpUntil([&] { return options->LargeFontCheckBox->Checked(); })) << "not ticked";
    // The virtual server has no window manager, so no close box: closed as the box closes it.
    options->Close();
  });
  Click(Inspector()->SetupButton);
  ASSERT_TRUE(PumpUntil([&] { return tick.Ran() && Inspector()->LargeFont(); })) << "the options did not close";
  TObjectInspectorForm::SetupFormShown() = nullptr;
  const std::string settings = Home.Settings();
  const size_t key = settings.find("[Software\\Korvane\\PinlaceStudio\\Inspector]");
  ASSERT_NE(key, std::string::npos) << settings;
  EXPECT_NE(settings.find("\"LargeFont\"=dword:00000001", key), std::string::npos) << settings;
  EXPECT_EQ(Host()->InplaceEdit()->Font()->Size(), 16);
  // The IDE started again reads it back.
  CloseWindow();
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  EXPECT_TRUE(Inspector()->LargeFont());
  EXPECT_EQ(Host()->InplaceEdit()->Font()->Size(), 16);
  EXPECT_EQ(Inspector()->PaintObjects()->GetFont()->GetSize(), 16.0f);
}


// A text row that writes as it is typed (a button's Caption): the caption
// follows every key, and the whole edit, typed, cut back with Backspace and
// pasted to, is one "Modified" step once it ends (Enter, another row, another
// component, Ctrl+S, which saves it), which the Undo button takes back to
// the document before the edit and the Redo button forward to the typed one;
// Esc gives back the value before the edit and pushes no step.
struct InspectorTextEdit : TInspectorInputFixture {
  void SetUp() override {
    const std::filesystem::path file = Home.Path / "caption.rzx";
    std::ofstream(file) << R"({"Units":[{"Type":"Diagram","Name":"__PinlaceRootUnit__","*":[)"
                           R"({"Type":"Component","Name":"Button1","X":256,"Y":256,"Instance":{"TJQButton":{}},"*":[]},)"
                           R"({"Type":"Component","Name":"LowPass1","X":256,"Y":400,"Instance":{"TWYLowPass":{}},"*":[]}]}],)"
                           R"("Content":"Pinlace Diagram","Product":"Pinlace Studio","Version":"2"})";
    ASSERT_NO_FATAL_FAILURE(OpenFile(String(file.string())));
    ASSERT_NO_FATAL_FAILURE(ClickBox("Button1", "Caption"));
  }
  String Caption() {
    TComponent* button = Component("Button1");
    return FindPublishedProperty(button->ClassType(), "Caption")->GetValue(button).AsString();
  }
  // A click on the caption's value: its edit, once it has the focus
  // (nullptr, the failure reported, when it does not).
  QLineEdit* EditCaption() {
    Xdotool(MoveTo(ValuePoint("Caption")) + " click 1");
    auto* line = static_cast<QLineEdit*>(Host()->InplaceEdit()->Inner());
    if (PumpUntil([&] { return line && line->isVisible() && line->hasFocus(); })) return line;
    ADD_FAILURE() << "the value's edit";
    return nullptr;
  }
  // The diagram's document as jq -S prints it (keys sorted).
  std::string Document(const char* AName) {
    const std::filesystem::path file = Home.Path / AName;
    const String text = Form->Graph()->GetJsonStorage()->ToJson(false);
    std::ofstream(file) << std::string(text);
    return Xdotool("jq -S . '" + file.string() + "'");
  }
};

TEST_F(InspectorTextEdit, OneEditOfACaptionIsOneStepAndEscGivesTheValueBackWithNone) {
  struct TEnding {
    const char* Name;
    std::function<void(InspectorTextEdit&)> End;
    bool Step;
  };
  // First, while the diagram is as loaded: the edit marks it modified at once, so Save takes the edit.
  const TEnding endings[] = {
      {"Ctrl+S", [](InspectorTextEdit&) { Xdotool("xdotool key --clearmodifiers ctrl+s"); }, true},
      {"Enter", [](InspectorTextEdit&) { Xdotool("xdotool key --clearmodifiers Return"); }, true},
      {"another row", [](InspectorTextEdit& T) { ASSERT_NO_FATAL_FAILURE(T.ActivateValue("Name")); }, true},
      {"another component", [](InspectorTextEdit& T) { ASSERT_NO_FATAL_FAILURE(T.ClickBox("LowPass1", "Frequency")); },
       true},
      {"Esc", [](InspectorTextEdit&) { Xdotool("xdotool key --clearmodifiers Escape"); }, false},
  };
  for (const TEnding& ending : endings) {
    SCOPED_TRACE(ending.Name);
    const size_t index = size_t(&ending - endings);
    ASSERT_NO_FATAL_FAILURE(ClickBox("Button1", "Caption"));
    const String before = Caption();
    const std::string documentBefore = Document("before.json");
    const int32_t steps = UndoSteps();
    QLineEdit* line = EditCaption();
    ASSERT_NE(line, nullptr);
    // A word of its own each time (an edit back to the value before is no change).
    const std::string word = "Hello" + std::to_string(index) + "x";
    const String typed = word.substr(0, word.size() - 1) + " W";
    Xdotool("xdotool key --clearmodifiers End shift+Home type " + word);
    ASSERT_TRUE(PumpUntil([&] { return Caption() == word; })) << "not live: " << Caption();
    Xdotool("xdotool key --clearmodifiers BackSpace");
    ASSERT_TRUE(PumpUntil([&] { return Caption() == word.substr(0, word.size() - 1); })) << Caption();
    QGuiApplication::clipboard()->setText(" W");
    ASSERT_TRUE(PumpUntil([&] { return Xdotool("xclip -selection clipboard -o") == " W"; }));
    Xdotool("xdotool key --clearmodifiers ctrl+v");
    ASSERT_TRUE(PumpUntil([&] { return Caption() == typed; })) << Caption();
    EXPECT_EQ(UndoSteps(), steps) << "a step while typing";
    ASSERT_NO_FATAL_FAILURE(ending.End(*this));
    if (!ending.Step) {
      ASSERT_TRUE(PumpUntil([&] { return Caption() == before; })) << Caption();
      EXPECT_EQ(line->text().toStdString(), std::string(before));
      Application->DrainMessages();
      EXPECT_EQ(UndoSteps(), steps);
      EXPECT_EQ(Document("after.json"), documentBefore);
      continue;
    }
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() > steps; })) << "no step";
    Application->DrainMessages();
    ASSERT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(Form->Graph()->GetUndoList()->GetItem(steps)->GetCaption(), "Modified");
    EXPECT_EQ(Caption(), typed);
    if (std::string(ending.Name) == "Ctrl+S") {
      ASSERT_TRUE(PumpUntil([&] { return !Form->Graph()->IsModified(); })) << "not saved";
      EXPECT_EQ(Xdotool("jq -r '.Units[0][\"*\"][0].Instance.TJQButton.Caption' '" +
                        (Home.Path / "caption.rzx").string() + "'"),
                std::string(typed) + "\n");
    }
    const std::string documentAfter = Document("after.json");
    // The buttons follow their actions when the IDE is idle: a click before lands on a disabled one.
    ASSERT_TRUE(PumpUntil([&] { return Form->UndoAction->Enabled(); }));
    Click(Form->UndoButton);
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps; })) << "no undo";
    EXPECT_EQ(Caption(), before);
    EXPECT_EQ(Document("undone.json"), documentBefore);
    ASSERT_TRUE(PumpUntil([&] { return Form->RedoAction->Enabled(); }));
    Click(Form->RedoButton);
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps + 1; })) << "no redo";
    EXPECT_EQ(Caption(), typed);
    EXPECT_EQ(Document("redone.json"), documentAfter);
  }
}

// Ctrl+Z in the value's field takes the typing back, and the object with
// it: the caption written as it was typed is the one before again, and
// Enter then leaves it so, with no step. (The field showed the value before
// while the button kept the typed caption, which Enter then kept.)
TEST_F(InspectorTextEdit, CtrlZWhileTypingGivesTheObjectTheValueTheFieldShowsAgain) {
  const String before = Caption();
  const std::string documentBefore = Document("before.json");
  const int32_t steps = UndoSteps();
  QLineEdit* line = EditCaption();
  ASSERT_NE(line, nullptr);
  Xdotool("xdotool key --clearmodifiers End type Hello");
  ASSERT_TRUE(PumpUntil([&] { return Caption() == before + "Hello"; })) << "not live: " << Caption();
  Xdotool("xdotool key --clearmodifiers ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return line->text().toStdString() == before; })) << "the typing was not taken back";
  EXPECT_TRUE(PumpUntil([&] { return Caption() == before; }, 5)) << "the button kept " << Caption();
  Xdotool("xdotool key --clearmodifiers Return");
  ASSERT_TRUE(PumpUntil([&] { return !line->isModified(); }));
  Application->DrainMessages();
  EXPECT_EQ(Caption(), before);
  EXPECT_EQ(UndoSteps(), steps);
  EXPECT_EQ(Document("after.json"), documentBefore);
}

// Text in any script pasted (the clipboard as another X client reads it)
// after typed text into the caption: accents, Cyrillic, CJK, right-to-left,
// a combining mark and characters outside the basic plane arrive whole, and
// the saved file holds them as jq reads it. (Characters that are on no key
// of the layout are pasted: xdotool types them through a key it maps for the
// moment, which a slow client can read after the mapping is gone.)
TEST_F(InspectorTextEdit, TextOfAnyScriptPastedAfterTypedTextIsTheCaptionAndTheSavedFileHoldsIt) {
  QLineEdit* line = EditCaption();
  ASSERT_NE(line, nullptr);
  const std::string typed = "Caption:";
  Xdotool("xdotool key --clearmodifiers End shift+Home type --delay 30 -- '" + typed + "'");
  ASSERT_TRUE(PumpUntil([&] { return Caption() == typed; })) << "typed: " << Caption();
  const std::string pasted =
      " Gr\u00FC\u00DFe \u0416\u0443\u043A \u4E2D\u6587 \u05E9\u05DC\u05D5\u05DD \U0001F600 e\u0301\U0001F389\u0627\u0644";
  QGuiApplication::clipboard()->setText(QString::fromStdString(pasted));
  ASSERT_TRUE(PumpUntil([&] { return Xdotool("xclip -selection clipboard -o") == pasted; }));
  Xdotool("xdotool key --clearmodifiers End ctrl+v");
  ASSERT_TRUE(PumpUntil([&] { return Caption() == typed + pasted; })) << "pasted: " << Caption();
  EXPECT_EQ(line->text().toStdString(), typed + pasted);
  Xdotool("xdotool key --clearmodifiers Return ctrl+s");
  ASSERT_TRUE(PumpUntil([&] { return !Form->Graph()->IsModified(); })) << "not saved";
  EXPECT_EQ(Xdotool("jq -r '.Units[0][\"*\"][0].Instance.TJQButton.Caption' '" + (Home.Path / "caption.rzx").string() +
                    "'"),
            typed + pasted + "\n");
}

// A component name is an identifier of ASCII letters, digits and "_": one
// given in another script in the Name row is refused with a message that
// shows it whole, and the component keeps its name, the diagram unmodified.
TEST_F(InspectorTextEdit, ANameGivenInAnotherScriptIsRefusedWithTheNameShownWhole) {
  ASSERT_NO_FATAL_FAILURE(ClickBox("Button1", "Name"));
  const bool modified = Form->Graph()->IsModified();
  const int32_t steps = UndoSteps();
  TScriptedDialogs dialogs;
  dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
  Xdotool(MoveTo(ValuePoint("Name")) + " click 1");
  auto* line = static_cast<QLineEdit*>(Host()->InplaceEdit()->Inner());
  ASSERT_TRUE(PumpUntil([&] { return line && line->isVisible() && line->hasFocus(); })) << "the value's edit";
  // Pasted, as characters on no key of the layout are (see above).
  const std::string typed = "\u0416\u0443\u043A\u4E2D";
  QGuiApplication::clipboard()->setText(QString::fromStdString(typed));
  ASSERT_TRUE(PumpUntil([&] { return Xdotool("xclip -selection clipboard -o") == typed; }));
  Xdotool("xdotool key --clearmodifiers End shift+Home ctrl+v");
  ASSERT_TRUE(PumpUntil([&] { return line->text().toStdString() == typed; })) << line->text().toStdString();
  Xdotool("xdotool key --clearmodifiers Return");
  ASSERT_TRUE(PumpUntil([&] { return !dialogs.Requests().empty(); })) << "no message";
  EXPECT_NE(dialogs.Requests().front().Text.find(typed), String::npos) << dialogs.Requests().front().Text;
  EXPECT_TRUE(Component("Button1"));
  EXPECT_EQ(Form->Graph()->IsModified(), modified);
  EXPECT_EQ(UndoSteps(), steps);
}

// A component renamed in the Name row while its preview is shown keeps its
// box and its preview (one window on the canvas, of the box under the new
// name), and so does the rename taken back by the Undo button and given
// again by the Redo button.
TEST_F(InspectorTextEdit, ARenamedComponentKeepsItsPreviewThroughUndoAndRedo) {
  auto* graph = dynamic_cast<TRZEGraph*>(Form->Graph().Get());
  auto previewOf = [&](const char* AName) -> ::testing::AssertionResult {
    TComponent* c = Component(AName);
    TRZEComponent* box = c ? graph->GetProxiesList()->GetComponentProxy(c, false) : nullptr;
    if (!box) return ::testing::AssertionFailure() << "no box named " << AName;
    auto* lowPass = graph->GetProxiesList()->GetComponentProxy(Component("LowPass1"), false);
    return PreviewsShownAreTheBoxes(Form->DesignForm()->DrawForm, {box, lowPass->GetHostedWindow() ? lowPass : nullptr});
  };
  ASSERT_TRUE(previewOf("Button1"));
  ASSERT_NO_FATAL_FAILURE(ClickBox("Button1", "Name"));
  const int32_t steps = UndoSteps();
  Xdotool(MoveTo(ValuePoint("Name")) + " click 1");
  auto* line = static_cast<QLineEdit*>(Host()->InplaceEdit()->Inner());
  ASSERT_TRUE(PumpUntil([&] { return line && line->isVisible() && line->hasFocus(); })) << "the value's edit";
  Xdotool("xdotool key --clearmodifiers End shift+Home type Okay1");
  Xdotool("xdotool key --clearmodifiers Return");
  ASSERT_TRUE(PumpUntil([&] { return Component("Okay1") && UndoSteps() == steps + 1; })) << "not renamed";
  EXPECT_TRUE(PumpUntil([&] { return previewOf("Okay1"); })) << previewOf("Okay1").message();
  // The buttons follow their actions when the IDE is idle: a click before lands on a disabled one.
  ASSERT_TRUE(PumpUntil([&] { return Form->UndoAction->Enabled(); }));
  Click(Form->UndoButton);
  ASSERT_TRUE(PumpUntil([&] { return Component("Button1") && UndoSteps() == steps; })) << "not undone";
  EXPECT_TRUE(PumpUntil([&] { return previewOf("Button1"); })) << previewOf("Button1").message();
  ASSERT_TRUE(PumpUntil([&] { return Form->RedoAction->Enabled(); }));
  Click(Form->RedoButton);
  ASSERT_TRUE(PumpUntil([&] { return Component("Okay1"); })) << "not redone";
  EXPECT_TRUE(PumpUntil([&] { return previewOf("Okay1"); })) << previewOf("Okay1").message();
}

// A button whose caption holds text in several scripts, a combining mark,
// characters outside the basic plane and a NUL, copied on the canvas: the
// diagram's data as another X client reads it (UTF-16) holds the caption,
// and that data handed back by that client (xclip owning the clipboard) and
// pasted makes a second button with the same caption.
TEST_F(InspectorTextEdit, ABoxCopiedAndPastedThroughAnotherClientKeepsItsTextInAnyScript) {
  const String caption = String("Gr\u00FC\u00DFe \u0416 \u4E2D \u05E9\u05DC \U0001F600 e\u0301 ") + String("\0z", 2);
  TComponent* button = Component("Button1");
  FindPublishedProperty(button->ClassType(), "Caption")->SetValue(button, TValue::From(caption));
  ASSERT_NO_FATAL_FAILURE(ClickBox("Button1", "Caption"));
  Xdotool("xdotool windowfocus --sync " + std::to_string(uint64_t(Form->Widget()->winId())));
  Form->DesignForm()->DrawForm->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Form->CanvasHasFocus() && Form->CopyAction->ShortCut() != 0; }));
  Xdotool("xdotool key ctrl+c");
  const std::string format = "application/x-pinlace-ide-data-v2";
  ASSERT_TRUE(PumpUntil([&] {
    return Xdotool("xclip -selection clipboard -t TARGETS -o").find(format) != std::string::npos;
  })) << Xdotool("xclip -selection clipboard -t TARGETS -o");
  const std::filesystem::path data = Home.Path / "copied.bin";
  Xdotool("xclip -selection clipboard -t " + format + " -o > '" + data.string() + "'");
  EXPECT_EQ(Xdotool("iconv -f UTF-16LE -t UTF-8 '" + data.string() +
                    "' | tr -d '\\000' | jq -r '[.. | .TJQButton? // empty | .Caption] | .[0]'"),
            std::string(caption) + "\n");
  Xdotool("xclip -selection clipboard -t " + format + " -i < '" + data.string() + "' > /dev/null 2>&1");
  ASSERT_TRUE(PumpUntil([&] { return Form->PasteAction->Enabled(); })) << "the other client's data not seen";
  Form->DesignForm()->DrawForm->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Form->CanvasHasFocus(); }));
  Xdotool("xdotool key ctrl+v");
  ASSERT_TRUE(PumpUntil([&] { return Component("Button2") != nullptr; })) << "nothing pasted";
  TComponent* pasted = Component("Button2");
  EXPECT_EQ(FindPublishedProperty(pasted->ClassType(), "Caption")->GetValue(pasted).AsString(), caption);
  // The clipboard taken back: the other client lets go of it and ends.
  QGuiApplication::clipboard()->setText("done");
  ASSERT_TRUE(PumpUntil([&] { return Xdotool("xclip -selection clipboard -o") == "done"; }));
}

// Two filters selected together (a click, a Shift+click on the canvas): the
// inspector edits them as one. A text that is no number is refused with one
// message and neither changes; a number typed and Enter writes it to both as
// one step, which the Undo button takes back to the document before the edit.
struct InspectorMultiEdit : TInspectorInputFixture {
  void SetUp() override {
    const std::filesystem::path file = Home.Path / "two.rzx";
    std::ofstream(file) << R"({"Units":[{"Type":"Diagram","Name":"__PinlaceRootUnit__","*":[)"
                           R"({"Type":"Component","Name":"LowPass1","X":256,"Y":256,"Instance":{"TWYLowPass":{"Frequency":1000}},"*":[]},)"
                           R"({"Type":"Component","Name":"LowPass2","X":256,"Y":400,"Instance":{"TWYLowPass":{"Frequency":2000}},"*":[]}]}],)"
                           R"("Content":"Pinlace Diagram","Product":"Pinlace Studio","Version":"2"})";
    ASSERT_NO_FATAL_FAILURE(OpenFile(String(file.string())));
  }
  // A click on AFirst's box and a Shift+click on ASecond's: both selected, ARow shown.
  void SelectBoth(const char* AFirst, const char* ASecond, const char* ARow) {
    ASSERT_NO_FATAL_FAILURE(ClickBox(AFirst, ARow));
    auto* graph = dynamic_cast<TRZEGraph*>(Form->Graph().Get());
    TRZEComponent* first = graph->GetProxiesList()->GetComponentProxy(Component(AFirst), false);
    TRZEComponent* second = graph->GetProxiesList()->GetComponentProxy(Component(ASecond), false);
    ASSERT_TRUE(first && second);
    const float z = graph->GetZoom();
    const TPoint p = second->GetPosition();
    const TSize size = second->GetSize();
    const TPoint screen = Form->DesignForm()->DrawForm->ClientToScreen(
        TPoint{int32_t((p.X + size.cx / 2) * z), int32_t((p.Y + size.cy / 2) * z)});
    Xdotool(MoveTo(screen) + " keydown shift click 1 keyup shift");
    ASSERT_TRUE(PumpUntil([&] { return first->IsSelected() && second->IsSelected() && Row(ARow); }))
        << "not both selected";
  }
  double Frequency(const char* AName) {
    TComponent* c = Component(AName);
    return FindPublishedProperty(c->ClassType(), "Frequency")->GetValue(c).AsExtended();
  }
  std::string Document(const char* AName) {
    const std::filesystem::path file = Home.Path / AName;
    std::ofstream(file) << std::string(Form->Graph()->GetJsonStorage()->ToJson(false));
    return Xdotool("jq -S . '" + file.string() + "'");
  }
};

TEST_F(InspectorMultiEdit, AValueTypedForTwoSelectedIsWrittenToBothAsOneStepAndBadTextToNeither) {
  ASSERT_NO_FATAL_FAILURE(SelectBoth("LowPass1", "LowPass2", "Frequency"));
  const std::string documentBefore = Document("before.json");
  const int32_t steps = UndoSteps();
  TShownErrors errors;
  Xdotool(MoveTo(ValuePoint("Frequency")) + " click 1");
  auto* line = static_cast<QLineEdit*>(Host()->InplaceEdit()->Inner());
  ASSERT_TRUE(PumpUntil([&] { return line && line->isVisible() && line->hasFocus(); })) << "the value's edit";
  auto typeAndEnter = [&](const char* AText) {
    Xdotool(std::string("xdotool key --clearmodifiers End shift+Home BackSpace") +
            (*AText ? std::string(" type '") + AText + "'" : std::string()));
    ASSERT_TRUE(PumpUntil([&] { return line->text() == AText; })) << line->text().toStdString();
    Xdotool("xdotool key --clearmodifiers Return");
  };
  // Texts that are no number: one message each, both keep their values, no step.
  size_t shown = 0;
  for (const char* bad : {"12x", "1,5", "", "1e999"}) {
    SCOPED_TRACE(bad);
    ASSERT_NO_FATAL_FAILURE(typeAndEnter(bad));
    ASSERT_TRUE(PumpUntil([&] { return errors.Shown.size() > shown; })) << "no error shown";
    Application->DrainMessages();
    EXPECT_EQ(errors.Shown.size(), ++shown);
    EXPECT_EQ(Frequency("LowPass1"), 1000.0);
    EXPECT_EQ(Frequency("LowPass2"), 2000.0);
    EXPECT_EQ(UndoSteps(), steps);
  }
  EXPECT_FALSE(Form->Graph()->IsModified());

  ASSERT_NO_FATAL_FAILURE(typeAndEnter("1500"));
  ASSERT_TRUE(PumpUntil([&] { return Frequency("LowPass1") == 1500.0 && Frequency("LowPass2") == 1500.0; }))
      << Frequency("LowPass1") << " " << Frequency("LowPass2");
  ASSERT_TRUE(PumpUntil([&] { return UndoSteps() > steps; })) << "no step";
  Application->DrainMessages();
  EXPECT_EQ(UndoSteps(), steps + 1);
  // The same value typed again changes nothing: no second step.
  ASSERT_NO_FATAL_FAILURE(typeAndEnter("1500"));
  Application->DrainMessages();
  EXPECT_EQ(UndoSteps(), steps + 1);
  EXPECT_EQ(errors.Shown.size(), shown);
  ASSERT_TRUE(PumpUntil([&] { return Form->UndoAction->Enabled(); }));
  Click(Form->UndoButton);
  ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps; })) << "no undo";
  EXPECT_EQ(Frequency("LowPass1"), 1000.0);
  EXPECT_EQ(Frequency("LowPass2"), 2000.0);
  EXPECT_EQ(Document("undone.json"), documentBefore);
}


// A value typed into a row and not written (no Enter) when a toolbar button
// takes the component away: Undo reads the diagram anew, Delete frees it. The
// typed value is written first as its own step, which Undo takes back alone
// (Redo gives it again); Delete deletes the component with it; no other
// component changes and nothing is reported.
TEST_F(InspectorInput, AValueTypedWhenUndoOrDeleteTakesTheComponentAwayIsAStepOfItsOwn) {
  TShownErrors errors;
  auto frequency = [&](const char* AName) {
    TComponent* c = Component(AName);
    return c ? FindPublishedProperty(c->ClassType(), "Frequency")->GetValue(c).AsExtended() : -1.0;
  };
  auto typeUnwritten = [&](const char* AText, bool AEnter) {
    ASSERT_NO_FATAL_FAILURE(ClickBox("LowPass1", "Frequency"));
    Xdotool(MoveTo(ValuePoint("Frequency")) + " click 1");
    auto* line = static_cast<QLineEdit*>(Host()->InplaceEdit()->Inner());
    ASSERT_TRUE(PumpUntil([&] { return line && line->isVisible() && line->hasFocus(); })) << "the value's edit";
    Xdotool(std::string("xdotool key --clearmodifiers End shift+Home type ") + AText);
    ASSERT_TRUE(PumpUntil([&] { return line->text() == AText; })) << line->text().toStdString();
    if (AEnter) Xdotool("xdotool key --clearmodifiers Return");
  };
  const double gen = frequency("SignalGen1");
  {
    SCOPED_TRACE("Undo");
    const int32_t steps = UndoSteps();
    ASSERT_NO_FATAL_FAILURE(typeUnwritten("500", true));
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps + 1 && frequency("LowPass1") == 500.0; }));
    ASSERT_NO_FATAL_FAILURE(typeUnwritten("777", false));
    ASSERT_TRUE(PumpUntil([&] { return Form->UndoAction->Enabled(); }));
    Click(Form->UndoButton);
    // The typed value is written first, as leaving the field would: Undo takes back that step alone.
    ASSERT_TRUE(PumpUntil([&] { return frequency("LowPass1") == 500.0 && Form->Graph()->HasRedo(); }))
        << frequency("LowPass1");
    for (int i = 0; i < 5; ++i) Application->DrainMessages();
    EXPECT_EQ(UndoSteps(), steps + 1);
    EXPECT_EQ(frequency("SignalGen1"), gen);
    ASSERT_TRUE(PumpUntil([&] { return Form->RedoAction->Enabled(); }));
    Click(Form->RedoButton);
    ASSERT_TRUE(PumpUntil([&] { return frequency("LowPass1") == 777.0; })) << frequency("LowPass1");
    EXPECT_EQ(UndoSteps(), steps + 2);
  }
  {
    SCOPED_TRACE("Delete");
    const int32_t steps = UndoSteps();
    ASSERT_NO_FATAL_FAILURE(typeUnwritten("888", false));
    ASSERT_TRUE(PumpUntil([&] { return Form->DeleteAction->Enabled(); }));
    Click(Form->DeleteButton);
    ASSERT_TRUE(PumpUntil([&] { return Component("LowPass1") == nullptr; })) << "not deleted";
    for (int i = 0; i < 5; ++i) Application->DrainMessages();
    EXPECT_EQ(frequency("SignalGen1"), gen);
    EXPECT_EQ(UndoSteps(), steps + 2);
    EXPECT_FALSE(Host()->InplaceEdit()->Visible());
    ASSERT_TRUE(PumpUntil([&] { return Form->UndoAction->Enabled(); }));
    Click(Form->UndoButton);
    ASSERT_TRUE(PumpUntil([&] { return Component("LowPass1") != nullptr; })) << "not back";
    EXPECT_EQ(frequency("LowPass1"), 888.0);
    EXPECT_EQ(UndoSteps(), steps + 1);
  }
  EXPECT_TRUE(errors.Shown.empty()) << errors.Shown.front();
}


// A caption row writes as it is typed: with two buttons of different captions
// selected (Select All), the typing reaches both, and Esc gives
// each its own caption back with no step and the document as before.
struct InspectorMultiTextEdit : InspectorMultiEdit {
  void SetUp() override {
    const std::filesystem::path file = Home.Path / "buttons.rzx";
    std::ofstream(file) << R"({"Units":[{"Type":"Diagram","Name":"__PinlaceRootUnit__","*":[)"
                           R"({"Type":"Component","Name":"Button1","X":256,"Y":256,"Instance":{"TJQButton":{"Caption":"One"}},"*":[]},)"
                           R"({"Type":"Component","Name":"Button2","X":256,"Y":400,"Instance":{"TJQButton":{"Caption":"Two"}},"*":[]}]}],)"
                           R"("Content":"Pinlace Diagram","Product":"Pinlace Studio","Version":"2"})";
    ASSERT_NO_FATAL_FAILURE(OpenFile(String(file.string())));
    ASSERT_NO_FATAL_FAILURE(ClickBox("Button1", "Caption"));
    auto* graph = dynamic_cast<TRZEGraph*>(Form->Graph().Get());
    TRZEComponent* first = graph->GetProxiesList()->GetComponentProxy(Component("Button1"), false);
    TRZEComponent* second = graph->GetProxiesList()->GetComponentProxy(Component("Button2"), false);
    ASSERT_TRUE(first && second);
    // A button's box hands the canvas's clicks and keys to the control it
    // shows: both are selected as the Edit menu's Select All does.
    Form->Graph()->SelectAll();
    const bool both = PumpUntil([&] { return first->IsSelected() && second->IsSelected() && Row("Caption"); });
    std::string rows;
    for (const Ref<IInspectorNode>& row : Host()->VisibleRows()) rows += std::string(row->GetName()) + " ";
    ASSERT_TRUE(both) << "not both selected " << first->IsSelected() << second->IsSelected() << rows;
  }
  String Caption(const char* AName) {
    TComponent* c = Component(AName);
    return FindPublishedProperty(c->ClassType(), "Caption")->GetValue(c).AsString();
  }
};

TEST_F(InspectorMultiTextEdit, EscAfterTypingIntoTwoSelectedGivesEachItsOwnValueBack) {
  const std::string documentBefore = Document("before.json");
  const int32_t steps = UndoSteps();
  Xdotool(MoveTo(ValuePoint("Caption")) + " click 1");
  auto* line = static_cast<QLineEdit*>(Host()->InplaceEdit()->Inner());
  ASSERT_TRUE(PumpUntil([&] { return line && line->isVisible() && line->hasFocus(); })) << "the value's edit";
  Xdotool("xdotool key --clearmodifiers End shift+Home type Hello");
  ASSERT_TRUE(PumpUntil([&] { return Caption("Button1") == "Hello" && Caption("Button2") == "Hello"; }))
      << "not live: " << Caption("Button1") << ", " << Caption("Button2");
  Xdotool("xdotool key --clearmodifiers Escape");
  ASSERT_TRUE(PumpUntil([&] { return Caption("Button1") == "One"; })) << Caption("Button1");
  Application->DrainMessages();
  EXPECT_EQ(Caption("Button2"), "Two");
  EXPECT_EQ(UndoSteps(), steps);
  EXPECT_EQ(Document("after.json"), documentBefore);
}

} // namespace
} // namespace Korvane
