// A time line's channels in the IDE under xdotool's pointer and keys in a
// virtual X server, positions from the live rows, nodes and buttons: the
// inspector's "Channels" row counts the channels and its button opens the one
// window of the collection (asked again in other letter case, that window
// comes to the front); the palette lists the channel classes under their
// categories and its filter keeps the matching ones; Add, Insert, the moves,
// Rename and Delete are one undo step each; a class dragged onto a row goes in before it;
// Replace keeps the old channel when the new class refuses its values; Copy
// Type Name reaches another program's clipboard; Delete with every row
// selected empties the collection and leaves the collection selected; rows
// apart moved up go together, the others keeping their order; a box
// clicked on the canvas clears the rows' selection; each key is one edit that
// Undo takes back to the file as it was, a move past the end none; deleting
// the time line, Undo, and Run then Stop close the window.
#include <QWindow>

#include "InspectorInputSupport.h"
#include "JsonTestSupport.h"
#include "Korvane.Design.Components.h"
#include "Korvane.PersistentCollectionEditorFormUnit.h"
#include "NRIntegerAnimationChannel.h"
#include "NRRealAnimationChannel.h"
#include "NRSingleAnimationChannel.h"
#include "NRTimeLine.h"
#include "RZPinBindingManager.h"
#include "Vcl.Dialogs.h"

namespace Korvane {

// A real channel named "Test" whose Value takes nothing but 0: a class that
// cannot take over another channel's values.
class TPLTestChannel : public TNRTimeLineRealChannel {
  KV_CLASS(TPLTestChannel, TNRTimeLineRealChannel)
public:
  using TNRTimeLineRealChannel::TNRTimeLineRealChannel;
  double Refusing() const { return 0; }
  void SetRefusing(double AValue) {
    if (AValue != 0) throw EArgumentException("Test channels take no value but 0");
  }
};
KV_CLASS_IMPL(TPLTestChannel)
KV_PUBLISHED(TPLTestChannel) {
  Published.Attr<NameAttribute>("Test").Property("Value", &TPLTestChannel::Refusing, &TPLTestChannel::SetRefusing)
      .Default(0.0);
}

namespace {

class TimeLineChannelsInput : public TInspectorInputFixture {
protected:
  void SetUp() override {
    // The program's registry keeps the class (no other test of this program lists the time line's classes).
    static const bool registered = [] {
      RegisterCollectionItemClasses({TPLTestChannel::ClassInfo()});
      return true;
    }();
    (void)registered;
    // A message box nobody answers would hold the test: every one is recorded instead.
    FDialogs = std::make_unique<TScriptedDialogs>();
    ASSERT_NO_FATAL_FAILURE(TInspectorInputFixture::SetUp());
    FLine = dynamic_cast<TNRTimeLine*>(
        Form->Graph()->CreateComponentAt(GetClassTypeInfo(TNRTimeLine::ClassInfo()), 20, 20, false));
    ASSERT_TRUE(FLine);
    Application->DrainMessages();
    ASSERT_NO_FATAL_FAILURE(ClickBox(FLine, "Channels"));
  }
  void TearDown() override {
    ClosePersistentCollectionEditors();
    Application->DrainMessages();
    TInspectorInputFixture::TearDown();
    for (const TDialogRequest& r : FDialogs->Requests())
      // The time-line editor has no row for the test class and says so.
      if (r.Text != FExpectedMessage && r.Text != "Register editor for TPLTestChannel.")
        ADD_FAILURE() << "message: " << r.Text;
    FDialogs.reset();
  }
  TNRTimeLineChannels* Channels() { return FLine->Channels(); }
  String ChannelsText() {
    Ref<IInspectorNode> row = Row("Channels");
    return row ? row->GetMember()->GetEditor().Query<IPropertyEditor>()->GetDisplayValue(nullptr) : String("(no row)");
  }
  // The channels' classes' display initials and names, "Real:A Integer:B".
  String Order() {
    String text;
    for (int32_t i = 0; i < Channels()->GetCount(); ++i)
      text += (text.empty() ? "" : " ") + String(Channels()->GetItem(i)->ClassName()) + ":" + Channels()->GetName(i);
    return text;
  }
  // Opens the window from the row's dialog button, placed clear of the canvas's top left.
  TKVPersistentCollectionEditorForm* OpenWindow() {
    [&] { ASSERT_NO_FATAL_FAILURE(ActivateValue("Channels")); }();
    TInplaceDialogButton* button = WaitEditorButton<TInplaceDialogButton>();
    if (!button) return nullptr;
    Click(button);
    TKVPersistentCollectionEditorForm* form = nullptr;
    EXPECT_TRUE(PumpUntil([&] {
      form = OpenPersistentCollectionEditors().empty() ? nullptr : OpenPersistentCollectionEditors().front();
      return form && form->Visible();
    })) << "no collection window";
    if (!form) return nullptr;
    form->SetBounds(10, 430, 620, 330);
    EXPECT_TRUE(PumpUntil([&] {
      QWidget* w = static_cast<QWidget*>(form->ListView->Widget());
      return w && w->window()->windowHandle() && w->window()->windowHandle()->isExposed() &&
             form->ListView->ClientToScreen(TPoint{0, 0}).Y > 430 && form->SourceFrame->EnableDrag();
    })) << "the window does not show";
    return form;
  }
  // The middle of the rows of the control's client area that its own hit
  // test gives to AHit, on the screen.
  template <class F> static TPoint ScreenPointWhere(TControl* AControl, int32_t AX, F&& AHit) {
    int32_t first = -1, last = -1;
    for (int32_t y = 0; y < AControl->ClientHeight(); ++y)
      if (AHit(AX, y)) {
        if (first < 0) first = y;
        last = y;
      }
    EXPECT_GE(first, 0);
    return AControl->ClientToScreen(TPoint{AX, (first + last) / 2});
  }
  static TPoint RowPoint(TKVPersistentCollectionEditorForm* AForm, int32_t ARow) {
    TListItem* row = AForm->ListView->Items()->Item(ARow);
    const TRect r = row->DisplayRect(drLabel);
    return ScreenPointWhere(AForm->ListView, r.Left + 6,
                            [&](int32_t X, int32_t Y) { return AForm->ListView->GetItemAt(X, Y) == row; });
  }
  static TTreeNode* Node(TKVPersistentCollectionEditorForm* AForm, const String& AText) {
    TTreeView* tree = AForm->SourceFrame->ClassesTreeView;
    for (int32_t i = 0; i < tree->Items()->Count(); ++i)
      if (TTreeNode* n = tree->Items()->Item(i); n->Text() == AText) return n;
    return nullptr;
  }
  static TPoint NodePoint(TKVPersistentCollectionEditorForm* AForm, const String& AText) {
    TTreeView* tree = AForm->SourceFrame->ClassesTreeView;
    TTreeNode* n = Node(AForm, AText);
    EXPECT_TRUE(n) << "no node " << AText;
    if (!n) return {};
    n->MakeVisible();
    Application->DrainMessages();
    const TRect r = n->DisplayRect(true);
    return ScreenPointWhere(tree, r.Left + 4, [&](int32_t X, int32_t Y) { return tree->GetNodeAt(X, Y) == n; });
  }
  // Clicks the palette's class node and waits for it to be the chosen class.
  void PickClass(TKVPersistentCollectionEditorForm* AForm, const String& AText) {
    // After a drag the palette takes drags again only once its queued switch ran.
    ASSERT_TRUE(PumpUntil([&] { return AForm->SourceFrame->EnableDrag(); }));
    Xdotool(MoveTo(NodePoint(AForm, AText)) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return AForm->SourceFrame->ClassesTreeView->Selected() == Node(AForm, AText); }))
        << AText << " not chosen; chosen: "
        << (AForm->SourceFrame->ClassesTreeView->Selected() ? AForm->SourceFrame->ClassesTreeView->Selected()->Text()
                                                            : String("none"));
  }
  // Clicks the row and waits for its channel alone to be the designer's selection.
  void ClickRow(TKVPersistentCollectionEditorForm* AForm, int32_t ARow) {
    TObject* item = Channels()->GetItem(ARow);
    Xdotool(MoveTo(RowPoint(AForm, ARow)) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return Form->EditorDesigner()->GetSelection() == TObjectList{item}; }))
        << "row " << ARow << " is not the selection";
  }
  // Clicks a command button once its action's update, which runs when the
  // loop is idle, has enabled it: a click before that is lost under load.
  static void Press(TControl* AButton) {
    ASSERT_TRUE(PumpUntil([&] { return AButton->Enabled(); })) << AButton->Name() << " stays disabled";
    Click(AButton);
  }
  // Runs AStep (real input into the window) and expects one undo step more.
  template <class F> void OneStep(const char* AWhat, F&& AStep, std::function<bool()> ADone) {
    SCOPED_TRACE(AWhat);
    const int32_t steps = UndoSteps();
    AStep();
    ASSERT_TRUE(PumpUntil(ADone)) << AWhat << ": not done; " << Order();
    Application->DrainMessages();
    EXPECT_EQ(UndoSteps(), steps + 1) << AWhat;
  }
  // A press at AFrom, a move past the drag threshold, then, once the drag
  // runs, moves to ATo and, once ATarget is under the pointer, the release.
  static bool Drag(TPoint AFrom, TPoint ATo, TControl* ATarget) {
    Xdotool(MoveTo(AFrom) + " mousedown 1");
    Xdotool(MoveTo(TPoint{AFrom.X + 12, AFrom.Y}));
    const bool started = PumpUntil([] { return DragObjectInProgress() != nullptr; });
    if (started) {
      Xdotool(MoveTo(TPoint{ATo.X, ATo.Y + 2}));
      Xdotool(MoveTo(ATo));
      PumpUntil([&] { return !DragObjectInProgress() || DragObjectInProgress()->DragTarget() == ATarget; });
    }
    Xdotool("xdotool mouseup 1");
    return PumpUntil([] { return DragObjectInProgress() == nullptr; }) && started;
  }
  TNRTimeLine* FLine = nullptr;
  std::unique_ptr<TScriptedDialogs> FDialogs;
  String FExpectedMessage;
};

TEST_F(TimeLineChannelsInput, TheRowOpensOneWindowWhosePaletteFiltersAndWhoseCommandsAreOneStepEach) {
  EXPECT_EQ(ChannelsText(), "0 Items");
  TKVPersistentCollectionEditorForm* form = OpenWindow();
  ASSERT_TRUE(form);
  // Asked again in other letter case: the same window, in front.
  EXPECT_TRUE(ShowPersistentCollectionEditor(Form->EditorDesigner(), nullptr, FLine, Channels(), "CHANNELS"));
  EXPECT_EQ(OpenPersistentCollectionEditors().size(), 1u);
  EXPECT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == form->Widget()->window(); }))
      << "not in front";

  // The palette: the channel classes under their categories; "real" keeps the Real channel.
  TTreeView* tree = form->SourceFrame->ClassesTreeView;
  auto classes = [&] {
    std::vector<String> names;
    for (int32_t i = 0; i < tree->Items()->Count(); ++i)
      if (TTreeNode* n = tree->Items()->Item(i); !n->HasChildren()) names.push_back(n->Text());
    return names;
  };
  for (const char* name : {"Real", "Integer", "Boolean", "String", "Test"}) {
    TTreeNode* n = Node(form, name);
    ASSERT_TRUE(n) << name;
    ASSERT_TRUE(n->Parent()) << name << " stands under no category";
    EXPECT_FALSE(n->Parent()->Text().empty());
  }
  const size_t all = classes().size();
  Click(form->SourceFrame->FilterEdit);
  ASSERT_TRUE(PumpUntil([&] { return form->SourceFrame->FilterEdit->Focused(); }));
  Xdotool("xdotool type --delay 30 real");
  ASSERT_TRUE(PumpUntil([&] { return classes() == std::vector<String>{"Real"}; })) << classes().size() << " classes";
  Xdotool("xdotool key Escape");
  ASSERT_TRUE(PumpUntil([&] { return classes().size() == all; }));

  // Add, Add, Insert before the first row, the moves, a rename, Delete.
  ASSERT_NO_FATAL_FAILURE(PickClass(form, "Real"));
  OneStep("Add", [&] { Press(form->AddButton); }, [&] { return Channels()->GetCount() == 1; });
  ASSERT_NO_FATAL_FAILURE(PickClass(form, "Integer"));
  OneStep("Add", [&] { Press(form->AddButton); }, [&] { return Channels()->GetCount() == 2; });
  ASSERT_NO_FATAL_FAILURE(PickClass(form, "Boolean"));
  ASSERT_NO_FATAL_FAILURE(ClickRow(form, 0));
  OneStep("Insert", [&] { Press(form->InsertButton); }, [&] { return Channels()->GetCount() == 3; });
  ASSERT_EQ(Channels()->GetItem(0)->ClassType(), TNRTimeLineBooleanChannel::ClassInfo()) << Order();
  TObject* inserted = Channels()->GetItem(0);
  ASSERT_NO_FATAL_FAILURE(ClickRow(form, 0));
  OneStep("Move Down", [&] { Press(form->DownButton); }, [&] { return Channels()->GetItem(1) == inserted; });
  OneStep("Move Up", [&] { Press(form->UpButton); }, [&] { return Channels()->GetItem(0) == inserted; });
  ASSERT_NO_FATAL_FAILURE(ClickRow(form, 1));
  OneStep("Rename",
          [&] {
            Xdotool("xdotool key F2");
            ASSERT_TRUE(PumpUntil([&] { return form->ListView->IsEditing(); })) << "no name editor";
            Xdotool("xdotool key End shift+Home type --delay 30 Speed");
            Xdotool("xdotool key Return");
          },
          [&] { return Channels()->GetName(1) == "Speed"; });
  EXPECT_TRUE(PumpUntil([&] { return form->ListView->Items()->Item(1)->Caption() == "Speed"; }));
  ASSERT_NO_FATAL_FAILURE(ClickRow(form, 0));
  OneStep("Delete", [&] { Xdotool("xdotool key Delete"); }, [&] { return Channels()->GetCount() == 2; });

  // A channel chosen in the window, then the time line's own box: the time
  // line is inspected again.
  ASSERT_NO_FATAL_FAILURE(ClickRow(form, 0));
  ASSERT_NO_FATAL_FAILURE(ClickBox(FLine, "Channels"));
  EXPECT_EQ(Form->EditorDesigner()->GetSelection(), TObjectList{FLine});

  // Another box clicked on the canvas: the window's rows lose their selection;
  // back on the time line, the row counts two.
  ASSERT_NO_FATAL_FAILURE(ClickRow(form, 0));
  ASSERT_NO_FATAL_FAILURE(ClickBox("LowPass1", "Frequency"));
  EXPECT_TRUE(PumpUntil([&] { return form->ListView->SelCount() == 0; }));
  ASSERT_NO_FATAL_FAILURE(ClickBox(FLine, "Channels"));
  EXPECT_EQ(ChannelsText(), "2 Items");
}

TEST_F(TimeLineChannelsInput, DropsReplaceCopyTypeNameAndDeleteAll) {
  TKVPersistentCollectionEditorForm* form = OpenWindow();
  ASSERT_TRUE(form);
  for (const char* name : {"A", "B"}) Channels()->Add(TNRTimeLineRealChannel::ClassInfo())->SetName(name);
  static_cast<TNRTimeLineRealChannel*>(Channels()->GetItem(0))->SetValue(2.5);
  Form->EditorDesigner()->Modified();
  ASSERT_TRUE(PumpUntil([&] { return form->ListView->Items()->Count() == 2; }));
  Application->DrainMessages();

  // Replace: the Single channel takes A's name and value; Test then refuses that value of 2.5 ...
  TScriptedDialogs& dialogs = *FDialogs;
  ASSERT_NO_FATAL_FAILURE(PickClass(form, "Single"));
  ASSERT_NO_FATAL_FAILURE(ClickRow(form, 0));
  Press(form->ReplaceButton);
  ASSERT_TRUE(PumpUntil([&] { return Channels()->GetItem(0)->ClassType() == TNRTimeLineSingleChannel::ClassInfo(); }))
      << Order();
  auto* single = static_cast<TNRTimeLineSingleChannel*>(Channels()->GetItem(0));
  EXPECT_EQ(single->Value(), 2.5f);
  EXPECT_EQ(Channels()->GetName(0), "A");
  // ... and stays the channel it was, with one message saying why.
  dialogs.Answer(dkMessage, TDialogAnswer::Button(mrOk));
  ASSERT_NO_FATAL_FAILURE(PickClass(form, "Test"));
  ASSERT_NO_FATAL_FAILURE(ClickRow(form, 0));
  TObject* kept = Channels()->GetItem(0);
  Press(form->ReplaceButton);
  ASSERT_TRUE(PumpUntil([&] { return dialogs.Requests().size() == 1; })) << "no message";
  FExpectedMessage = dialogs.Requests()[0].Text;
  EXPECT_NE(FExpectedMessage.find("Test channels take no value but 0"), String::npos) << FExpectedMessage;
  EXPECT_EQ(Channels()->GetCount(), 2);
  EXPECT_EQ(Channels()->GetItem(0), kept);
  EXPECT_EQ(Channels()->GetName(0), "A");

  // A class dragged onto the second row goes in before it, as one step.
  const int32_t steps = UndoSteps();
  ASSERT_TRUE(PumpUntil([&] { return form->SourceFrame->EnableDrag(); }));
  const TPoint from = NodePoint(form, "Integer");
  ASSERT_TRUE(Drag(from, RowPoint(form, 1), form->ListView))
      << "no drag; at the press: "
      << [&] {
           TTreeView* tree = form->SourceFrame->ClassesTreeView;
           const TTreeNode* n = tree->GetNodeAt(tree->ScreenToClient(from).X, tree->ScreenToClient(from).Y);
           return n ? n->Text() : String("no node");
         }()
      << ", chosen: "
      << (form->SourceFrame->ClassesTreeView->Selected() ? form->SourceFrame->ClassesTreeView->Selected()->Text()
                                                          : String("none"));
  ASSERT_TRUE(PumpUntil([&] { return Channels()->GetCount() == 3; })) << Order();
  EXPECT_EQ(Channels()->GetItem(1)->ClassType(), TNRTimeLineIntegerChannel::ClassInfo()) << Order();
  EXPECT_EQ(UndoSteps(), steps + 1);
  // Right after the drag a click on another class chooses it.
  ASSERT_NO_FATAL_FAILURE(PickClass(form, "Real"));

  // Copy Type Name, read back by another program.
  ASSERT_NO_FATAL_FAILURE(ClickRow(form, 1));
  form->CopyTypeNameActionExecute(nullptr);
  EXPECT_EQ(Xdotool("timeout 5 xclip -selection clipboard -o"), "TNRTimeLineIntegerChannel");

  // Every row selected and Delete: empty, one step, the collection is the selection.
  ASSERT_NO_FATAL_FAILURE(ClickRow(form, 0));
  Xdotool("xdotool keydown shift key End keyup shift");
  ASSERT_TRUE(PumpUntil([&] { return Form->EditorDesigner()->GetSelection().size() == 3; }));
  const int32_t before = UndoSteps();
  Xdotool("xdotool key Delete");
  ASSERT_TRUE(PumpUntil([&] { return Channels()->GetCount() == 0; }));
  Application->DrainMessages();
  EXPECT_EQ(UndoSteps(), before + 1);
  EXPECT_TRUE(PumpUntil([&] { return Form->EditorDesigner()->GetSelection() == TObjectList{Channels()}; }));
}

// Rows apart, chosen with Ctrl and a click, go up together as one step: the
// channels between keep their order, and Undo puts every channel back.
TEST_F(TimeLineChannelsInput, RowsApartMovedUpKeepTheOthersInOrderAndUndoPutsThemBack) {
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    Channels()->Add(TNRTimeLineRealChannel::ClassInfo());
    Channels()->SetName(Channels()->GetCount() - 1, name);
  }
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  auto names = [&] {
    String text;
    for (int32_t i = 0; i < Channels()->GetCount(); ++i) text += Channels()->GetName(i);
    return text;
  };
  ASSERT_EQ(names(), "ABCDE");
  TKVPersistentCollectionEditorForm* form = OpenWindow();
  ASSERT_TRUE(form);
  TObject* b = Channels()->GetItem(1);
  TObject* d = Channels()->GetItem(3);
  ASSERT_NO_FATAL_FAILURE(ClickRow(form, 1));
  Xdotool(MoveTo(RowPoint(form, 3)) + " keydown ctrl click 1 keyup ctrl");
  ASSERT_TRUE(PumpUntil([&] { return Form->EditorDesigner()->GetSelection() == TObjectList{b, d}; }))
      << "B and D are not the selection";
  OneStep("Move Up", [&] { Press(form->UpButton); }, [&] { return names() != "ABCDE"; });
  EXPECT_EQ(names(), "BDACE");
  EXPECT_TRUE(PumpUntil([&] {
    String rows;
    for (int32_t i = 0; i < form->ListView->Items()->Count(); ++i) rows += form->ListView->Items()->Item(i)->Caption();
    return rows == "BDACE";
  })) << "the rows do not show the order";
  EXPECT_TRUE(PumpUntil([&] { return Form->EditorDesigner()->GetSelection() == TObjectList{b, d}; }))
      << "the moved channels are no longer the selection";

  Xdotool("xdotool windowfocus --sync " + std::to_string(uint64_t(Form->Widget()->winId())));
  Form->DesignForm()->DrawForm->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Form->CanvasHasFocus(); }));
  Form->ActionList->UpdateActions();
  const String name = FLine->Name();
  Xdotool("xdotool key ctrl+z");
  EXPECT_TRUE(PumpUntil([] { return OpenPersistentCollectionEditors().empty(); })) << "open after Undo";
  ASSERT_TRUE(PumpUntil([&] {
    FLine = dynamic_cast<TNRTimeLine*>(Form->RootComponent()->FindComponent(name));
    return FLine && names() == "ABCDE";
  })) << "not undone: " << (FLine ? names() : String("(no time line)"));
}

// A channel's Value bound from the inspector (the channel chosen in the
// collection window, then a kind from its row's binding list) is one
// "Binding Added" step, its pin named after the channel, that an undo takes
// away and a redo brings back, and the file holds it with the time line
// under the channel's place: opened again, that channel is bound, its pin
// named as it was, the other channel not. Such a binding was stored nowhere: no step was
// taken, and a save and open lost it without a word.
TEST_F(TimeLineChannelsInput, AChannelsBindingIsOneStepAndComesBackFromTheFile) {
  TKVPersistentCollectionEditorForm* form = OpenWindow();
  ASSERT_TRUE(form);
  ASSERT_NO_FATAL_FAILURE(PickClass(form, "Real"));
  OneStep("Add", [&] { Press(form->AddButton); }, [&] { return Channels()->GetCount() == 1; });
  OneStep("Add", [&] { Press(form->AddButton); }, [&] { return Channels()->GetCount() == 2; });
  ASSERT_NO_FATAL_FAILURE(ClickRow(form, 1));
  ASSERT_TRUE(PumpUntil([&] { return Row("Value") != nullptr; })) << "the channel's rows";
  ASSERT_NO_FATAL_FAILURE(ActivateValue("Value"));
  TInplaceBindingButton* button = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (button = dynamic_cast<TInplaceBindingButton*>(Host()->BindingButton())); }))
      << "no binding button";
  TObject* channel = Channels()->GetItem(1);
  OneStep(
      "Bind",
      [&] {
        Click(button);
        ASSERT_TRUE(PumpUntil([&] { return button->ActiveList() && button->ActiveList()->Window()->Visible(); }))
            << "no binding list";
        const int32_t at = IndexOf(button->ActiveList(), "Real Sink Pin");
        ASSERT_GE(at, 0);
        Xdotool(MoveTo(ItemPoint(button->ActiveList(), at)) + " click 1");
      },
      [&] { return GetBindings(channel, "Value")->GetCount() == 1; });
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetItem(UndoSteps() - 1)->GetCaption(), "Binding Added");
  // The pin names its channel: another channel's Value pin is told apart from it.
  const String pin = GetBindings(channel, "Value")->GetItem(0)->GetPin()->GetName();
  EXPECT_EQ(pin, "Channels[1].Value");

  // Undone, the channel is unbound; redone, bound again under its pin's name.
  const String name = FLine->Name();
  auto boundPins = [&] {
    std::vector<String> pins;
    auto* line = dynamic_cast<TNRTimeLine*>(Form->RootComponent()->FindComponent(name));
    for (int32_t i = 0; line && i < line->Channels()->GetCount(); ++i) {
      Ref<IArrayList<TRZBasicPinBinding*>> bound = GetBindings(line->Channels()->GetItem(i), "Value");
      pins.push_back(bound->GetCount() == 1 ? bound->GetItem(0)->GetPin()->GetName() : String());
    }
    return pins;
  };
  ClosePersistentCollectionEditors();
  Application->DrainMessages();
  Form->UndoAction->Execute();
  ASSERT_TRUE(PumpUntil([&] { return boundPins() == std::vector<String>{"", ""}; })) << "not undone";
  Form->RedoAction->Execute();
  ASSERT_TRUE(PumpUntil([&] { return boundPins() == std::vector<String>{"", pin}; })) << "not redone";
  FLine = dynamic_cast<TNRTimeLine*>(Form->RootComponent()->FindComponent(name));
  ASSERT_TRUE(FLine);

  const std::string file = Home.File("bound.rzx").string();
  ASSERT_TRUE(Form->SaveDiaram(file, false));
  const std::string saved = ReadText(file);
  ExpectJqAccepts(saved);
  EXPECT_EQ(Jq(saved, "[.. | objects | select(.PropertyPath? != null) | [.PropertyPath, .BindingClassName]]"),
            "[[\"Channels[1].Value\",\"TRZRealSinkPinBinding\"]]");
  FLine = nullptr;
  Form->LoadFile(file);
  Application->DrainMessages();
  FLine = dynamic_cast<TNRTimeLine*>(Form->RootComponent()->FindComponent(name));
  ASSERT_TRUE(FLine);
  ASSERT_EQ(Channels()->GetCount(), 2);
  EXPECT_EQ(GetBindings(Channels()->GetItem(0), "Value")->GetCount(), 0);
  ASSERT_EQ(GetBindings(Channels()->GetItem(1), "Value")->GetCount(), 1);
  EXPECT_EQ(GetBindings(Channels()->GetItem(1), "Value")->GetItem(0)->GetPin()->GetName(), pin);
  EXPECT_EQ(GetBindings(Channels()->GetItem(1), "Value")->GetItem(0)->GetComponent(), FLine);
}

// Each of the window's keys on a chosen row is one edit (Ctrl+Down, Ctrl+Up,
// Insert for an Add, Delete), and Undo takes back exactly it: the diagram
// saved after the undo is, read by jq, the one saved before the key. Ctrl+Up
// on the first row and Ctrl+Down on the last are no edit: no undo step, the
// diagram not modified (the plain arrow after them shows they were handled).
TEST_F(TimeLineChannelsInput, EachKeyIsOneEditThatUndoTakesBackAndAMovePastTheEndIsNone) {
  for (const char* name : {"A", "B", "C"}) {
    Channels()->Add(TNRTimeLineRealChannel::ClassInfo());
    Channels()->SetName(Channels()->GetCount() - 1, name);
  }
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  const String name = FLine->Name();
  auto names = [&] {
    String text;
    for (int32_t i = 0; i < Channels()->GetCount(); ++i) text += Channels()->GetName(i);
    return text;
  };
  auto save = [&](const char* AFile) {
    const std::string file = Home.File(AFile).string();
    EXPECT_TRUE(Form->SaveDiaram(file, false));
    const std::string text = ReadText(file);
    ExpectJqAccepts(text);
    return Jq(text, ".");
  };
  const struct {
    const char* Key;
    int32_t Row;
    const char* Names; // the first names after the key
    int32_t Count;
  } cases[] = {
      {"ctrl+Down", 0, "BAC", 3},
      {"ctrl+Up", 2, "ACB", 3},
      {"Insert", 1, "ABC", 4},
      {"Delete", 1, "AC", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key);
    FLine = dynamic_cast<TNRTimeLine*>(Form->RootComponent()->FindComponent(name));
    ASSERT_TRUE(FLine);
    ASSERT_EQ(names(), "ABC");
    ASSERT_NO_FATAL_FAILURE(ClickBox(FLine, "Channels"));
    const std::string before = save("before.rzx");
    TKVPersistentCollectionEditorForm* form = OpenWindow();
    ASSERT_TRUE(form);
    if (c.Count > 3) {
      ASSERT_NO_FATAL_FAILURE(PickClass(form, "Real"));
    }
    ASSERT_NO_FATAL_FAILURE(ClickRow(form, c.Row));
    const int32_t steps = UndoSteps();
    Xdotool(std::string("xdotool key --clearmodifiers ") + c.Key);
    ASSERT_TRUE(PumpUntil([&] { return names() != "ABC" || Channels()->GetCount() != 3; })) << "the key did nothing";
    Application->DrainMessages();
    EXPECT_EQ(Channels()->GetCount(), c.Count);
    EXPECT_EQ(names().substr(0, String(c.Names).size()), c.Names);
    EXPECT_EQ(UndoSteps(), steps + 1);
    ASSERT_TRUE(PumpUntil([&] { return Form->UndoAction->Enabled(); }));
    Click(Form->UndoButton);
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps; })) << "no undo";
    // The undo reads the diagram anew: the window closed with the old objects.
    EXPECT_TRUE(PumpUntil([] { return OpenPersistentCollectionEditors().empty(); })) << "open after Undo";
    Application->DrainMessages();
    EXPECT_EQ(save("after.rzx"), before);
  }

  FLine = dynamic_cast<TNRTimeLine*>(Form->RootComponent()->FindComponent(name));
  ASSERT_TRUE(FLine);
  ASSERT_NO_FATAL_FAILURE(ClickBox(FLine, "Channels"));
  TKVPersistentCollectionEditorForm* form = OpenWindow();
  ASSERT_TRUE(form);
  ExpectMovesPastTheEndsAreNoEdit(
      2, [&](int32_t ARow) { ASSERT_NO_FATAL_FAILURE(ClickRow(form, ARow)); },
      [&](int32_t ARow) { return Channels()->GetItem(ARow); }, names);
}

TEST_F(TimeLineChannelsInput, DeletingTheTimeLineUndoAndRunThenStopCloseTheWindow) {
  auto focusCanvas = [&] {
    Xdotool("xdotool windowfocus --sync " + std::to_string(uint64_t(Form->Widget()->winId())));
    Form->DesignForm()->DrawForm->SetFocus();
    const bool focused = PumpUntil([&] { return Form->CanvasHasFocus(); });
    // The idle pass that sets the commands' short-cuts.
    Form->ActionList->UpdateActions();
    return focused;
  };
  auto closed = [] { return PumpUntil([] { return OpenPersistentCollectionEditors().empty(); }); };
  TComponent* root = Form->RootComponent();
  const int32_t count = root->ComponentCount();
  const String name = FLine->Name();
  ASSERT_TRUE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(ClickBox(FLine, "Channels"));
  ASSERT_TRUE(focusCanvas());
  Xdotool("xdotool key Delete");
  ASSERT_TRUE(PumpUntil([&] { return root->ComponentCount() == count - 1; })) << "not deleted";
  EXPECT_TRUE(closed()) << "open after the delete";
  EXPECT_TRUE(Form->EditorDesigner()->GetSelection().empty());

  // The delete undone; a channel added in the window, and that undone: the diagram reloads.
  Xdotool("xdotool key ctrl+z");
  ASSERT_TRUE(PumpUntil([&] { return root->ComponentCount() == count; })) << "not undone";
  FLine = dynamic_cast<TNRTimeLine*>(root->FindComponent(name));
  ASSERT_TRUE(FLine);
  ASSERT_NO_FATAL_FAILURE(ClickBox(FLine, "Channels"));
  TKVPersistentCollectionEditorForm* form = OpenWindow();
  ASSERT_TRUE(form);
  ASSERT_NO_FATAL_FAILURE(PickClass(form, "Real"));
  Press(form->AddButton);
  ASSERT_TRUE(PumpUntil([&] { return Channels()->GetCount() == 1; }));
  ASSERT_TRUE(focusCanvas());
  Xdotool("xdotool key ctrl+z");
  EXPECT_TRUE(closed()) << "open after Undo";
  ASSERT_TRUE(PumpUntil([&] {
    FLine = dynamic_cast<TNRTimeLine*>(root->FindComponent(name));
    return FLine && FLine->Channels()->GetCount() == 0;
  })) << "the channel is not undone";

  ASSERT_NO_FATAL_FAILURE(ClickBox(FLine, "Channels"));
  ASSERT_TRUE(OpenWindow());
  ASSERT_TRUE(focusCanvas());
  Xdotool("xdotool key F9");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() == dmExecute; })) << "F9 did not run";
  Form->ActionList->UpdateActions();
  Xdotool("xdotool key ctrl+F2");
  ASSERT_TRUE(PumpUntil([&] { return Form->Graph()->GetMode() != dmExecute; })) << "not stopped";
  EXPECT_TRUE(closed()) << "open after Run and Stop";
}

} // namespace
} // namespace Korvane
