// The value-type rows, the dialog buttons and the collection window in the
// IDE's main window, under xdotool's pointer and keys in a virtual X server,
// positions from the live rows, forms, trees and lists: a component with a
// property of each type is added to the signal chain demo the way the
// toolbox adds one and is clicked on the canvas. The Events and Methods tabs
// list their members; the colour row's wheel changes the colour while it is
// dragged; a cursor button writes its own cursor; the font row's dialog
// writes the chosen font and Cancel nothing; the categorised list's dialog
// shows its values under their groups; the date row's calendar takes the
// keys the focused row button hands on, Esc leaves and Enter stores the
// shown date; a quick second click steps a value; the collection row's button opens the
// one window of the collection, where a click and a Shift+click are one push
// of the selection and each of its keys (Ctrl+Up, Ctrl+Down, Ins, Del) is one
// edit that Undo takes back; its Delete button, clicked on a multi-state LED's wired
// states, is one undo step that the Undo button takes back, states and wires.
// A pen's compound array of one number, taken with OK in its form, paints
// its row without an error and is saved as set. A generator's preview closed
// by its box's button follows the amplitude typed afterwards no more.
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "CollectionEditorFormUnit.h"
#include "DiagramInputSupport.h"
#include "Inspector.Nodes.h"
#include "InspectorInputSupport.h"
#include "Korvane.TypeInfo.h"
#include "Korvane.Design.PropertyEditors.h"
#include "Korvane.Design.TreeSelectDialog.h"
#include "Korvane.Design.ValueEditors.h"
#include "Korvane.Json.h"
#include "Korvane.VCL.InplaceFormUnits.h"
#include "KRMultiLed.h"
#include "KVGDIPlusValues.h"
#include "MZHSVWheel.h"
#include "RZBasicPins.h"
#include "RZPinList.h"
#include "ShownErrorsTestSupport.h"
#include "System.DateUtils.h"
#include "Vcl.Buttons.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Dialogs.h"
#include "WYCustomDashStyleFormUnit.h"
#include "WYScope.h"

namespace Korvane {

class TIVItem : public TCollectionItem {
  KV_CLASS(TIVItem, TCollectionItem)
public:
  using TCollectionItem::TCollectionItem;
  int32_t FValue = 0;
};
KV_CLASS_IMPL(TIVItem)
KV_PUBLISHED(TIVItem) { Published.Property("Value", &TIVItem::FValue).Default(0); }

class TIVFruitsCategory : public TClassCategory {
  KV_CLASS(TIVFruitsCategory, TClassCategory)
};
KV_CLASS_IMPL(TIVFruitsCategory)
KV_PUBLISHED(TIVFruitsCategory) { Published.Attr<NameAttribute>("Fruits"); }
class TIVToolsCategory : public TClassCategory {
  KV_CLASS(TIVToolsCategory, TClassCategory)
};
KV_CLASS_IMPL(TIVToolsCategory)
KV_PUBLISHED(TIVToolsCategory) { Published.Attr<NameAttribute>("Tools"); }
class TIVPartKey : public TObject {
  KV_CLASS(TIVPartKey, TObject)
};
KV_CLASS_IMPL(TIVPartKey)

// A property of each type the rows of these tests edit.
class TIVValues : public TComponent {
  KV_CLASS(TIVValues, TComponent)
public:
  explicit TIVValues(TComponent* AOwner = nullptr)
      : TComponent(AOwner), FFont(TFont::Create()), FItems(TCollection::Create(TIVItem::ClassInfo())),
        FLines(TStringList::Create()) {}
  ~TIVValues() override {
    FreeObject(FFont);
    FreeObject(FItems);
    FreeObject(FLines);
  }
  Ref<ICategorizedValueList> Parts() {
    Ref<ICategorizedValueList> list(TCategorizedValueList::Create());
    list->Add({"Apple", {TIVFruitsCategory::ClassInfo()}});
    list->Add({"Hammer", {TIVToolsCategory::ClassInfo()}});
    list->Add({"Pear", {TIVFruitsCategory::ClassInfo()}});
    list->Add({"Lone", {}});
    return list;
  }
  void Reset() { FColor = clRed; }
  TNotifyEvent FOnChange;
  TColor FColor = clRed;
  TCursor FCursor = crDefault;
  TFont* FFont;
  TDateTime FDay = 0;
  String FPart = "Lone";
  TCollection* FItems;
  TStrings* FLines;
};
KV_CLASS_IMPL(TIVValues)
KV_PUBLISHED(TIVValues) {
  Published.Property("Color", &TIVValues::FColor).Alias<TColorAlias>().Default(int32_t(clBlack))
      .Property("Cursor", &TIVValues::FCursor).Alias<TCursorAlias>().Default(TCursor(crDefault))
      .Property("Font", &TIVValues::FFont)
      .Property("Day", &TIVValues::FDay).Alias<TDateAlias>()
      .Property("Part", &TIVValues::FPart).Attr<DesignAssociationAttribute>(TIVPartKey::ClassInfo())
      .Property("Items", &TIVValues::FItems)
      .Property("Lines", &TIVValues::FLines)
      .Property("OnChange", &TIVValues::FOnChange)
      .Method("Reset", &TIVValues::Reset)
      .Method("Parts", &TIVValues::Parts).Attr<PropertyListDesignAssociationAttribute>(TIVPartKey::ClassInfo());
}

// A pen's compound array, with a row below it.
class TIVPenValues : public TComponent {
  KV_CLASS(TIVPenValues, TComponent)
public:
  explicit TIVPenValues(TComponent* AOwner = nullptr) : TComponent(AOwner), FCompound(TKVGPPenCompound::Create()) {}
  ~TIVPenValues() override { FreeObject(FCompound); }
  TKVGPPenCompound* FCompound;
  int32_t FWidth = 1;
};
KV_CLASS_IMPL(TIVPenValues)
KV_PUBLISHED(TIVPenValues) {
  Published.Property("Compound", &TIVPenValues::FCompound).Property("Width", &TIVPenValues::FWidth).Default(1);
}

namespace {

class InspectorValueInput : public TInspectorInputFixture {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TInspectorInputFixture::SetUp());
    // As the toolbox drops one: the diagram with the new box is the base of the next step.
    TComponent* made = Form->Graph()->CreateComponentAt(GetClassTypeInfo(TIVValues::ClassInfo()), 20, 20, false);
    FValues = dynamic_cast<TIVValues*>(made);
    ASSERT_TRUE(FValues);
    Application->DrainMessages();
    ASSERT_NO_FATAL_FAILURE(ClickBox(FValues, "Color"));
  }
  // Activates the row and clicks its in-place toggle; answers the form it shows.
  template <class F> F* OpenForm(const String& AName) {
    [&] { ASSERT_NO_FATAL_FAILURE(ActivateValue(AName)); }();
    Ref<IInspectorNode> row = Row(AName);
    auto* node = row ? dynamic_cast<TInspectorPropertyNode*>(row.Get()) : nullptr;
    EXPECT_TRUE(node) << AName;
    if (!node) return nullptr;
    const TCXRect toggle = node->InplaceToggleRect();
    Xdotool(MoveTo(Host()->ClientToScreen(
                TPoint{toggle.X + toggle.Width / 2, Host()->GetNodeTop(row) + toggle.Height / 2})) +
            " click 1");
    const bool shown = PumpUntil([node] {
      return node->InplaceForm() && node->InplaceForm()->GetForm() && node->InplaceForm()->GetForm()->Visible();
    });
    EXPECT_TRUE(shown) << AName << ": no in-place form";
    return shown ? dynamic_cast<F*>(node->InplaceForm()->GetForm()) : nullptr;
  }
  TIVValues* FValues = nullptr;
};

TEST_F(InspectorValueInput, TheEventsAndMethodsTabsListTheirMembers) {
  TTabControl* tabs = Inspector()->TabControl;
  ASSERT_EQ(tabs->Tabs()->Count(), 3);
  auto clickTab = [&](int32_t AIndex) {
    const TRect r = tabs->TabRect(AIndex);
    Xdotool(MoveTo(tabs->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2})) + " click 1");
    ASSERT_TRUE(PumpUntil([&] { return Host()->ViewIndex() == AIndex; })) << "tab " << AIndex;
  };
  auto names = [&] {
    std::vector<String> shown;
    for (const Ref<IInspectorNode>& row : Host()->VisibleRows()) shown.push_back(row->GetName());
    return shown;
  };
  auto has = [](const std::vector<String>& ANames, const char* AName) {
    return std::find(ANames.begin(), ANames.end(), AName) != ANames.end();
  };
  ASSERT_NO_FATAL_FAILURE(clickTab(1));
  std::vector<String> events = names();
  EXPECT_TRUE(has(events, "OnChange"));
  EXPECT_FALSE(has(events, "Color"));
  EXPECT_FALSE(has(events, "Reset"));
  ASSERT_NO_FATAL_FAILURE(clickTab(2));
  std::vector<String> methods = names();
  EXPECT_TRUE(has(methods, "Reset"));
  EXPECT_FALSE(has(methods, "OnChange"));
  EXPECT_FALSE(has(methods, "Color"));
  ASSERT_NO_FATAL_FAILURE(clickTab(0));
  EXPECT_TRUE(Row("Color"));
}

TEST_F(InspectorValueInput, DraggingTheWheelChangesTheColourLive) {
  auto* form = OpenForm<TColorInplaceForm>("Color");
  ASSERT_TRUE(form);
  TMZHSVWheel* wheel = form->MZHSVWheel;
  ASSERT_TRUE(PumpUntil([wheel] { return wheel->Visible() && wheel->Width() > 0; }));
  // Along the hue ring, a quarter round from its right: red turns to another hue.
  const double w = wheel->Width() - 1;
  const double a = (1 - 2 * double(wheel->PointerSize())) * w;
  const double outer = a / 2, inner = a / 2 - a * double(wheel->Thickness()) / 2;
  const double ring = (outer + inner) / 2, cx = w / 2, cy = (wheel->Height() - 1) / 2.0;
  auto at = [&](double AAngle) {
    return wheel->ClientToScreen(
        TPoint{int32_t(std::lround(cx + ring * std::cos(AAngle))), int32_t(std::lround(cy - ring * std::sin(AAngle)))});
  };
  const int32_t steps = UndoSteps();
  Xdotool(MoveTo(at(0.1)) + " mousedown 1");
  Xdotool(MoveTo(at(0.8)));
  ASSERT_TRUE(PumpUntil([&] { return FValues->FColor != clRed && FValues->FColor != clBlack; })) << "not live";
  const TColor midway = FValues->FColor;
  Xdotool(MoveTo(at(1.6)) + " mouseup 1");
  ASSERT_TRUE(PumpUntil([&] { return FValues->FColor != midway; })) << "the drag's end not written";
  EXPECT_EQ(FValues->FColor, form->GetColor());
  // The red bar follows the wheel.
  EXPECT_EQ(form->TrackBarRed->Position(), GetRValue(FValues->FColor));
  ASSERT_EQ(UndoSteps(), steps + 1) << "one drag, one step";
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetItem(steps)->GetCaption(), "Modified");
}

TEST_F(InspectorValueInput, ACursorButtonWritesItsOwnCursorAndStaysDown) {
  auto* cursors = OpenForm<TEnumCanvasInplaceForm>("Cursor");
  ASSERT_TRUE(cursors);
  TSpeedButton *hand = nullptr, *sizeAll = nullptr;
  for (int32_t i = 0; i < cursors->ButtonCount(); ++i) {
    if (cursors->Buttons(i)->Tag() == crHandPoint) hand = cursors->Buttons(i);
    if (cursors->Buttons(i)->Tag() == crSizeAll) sizeAll = cursors->Buttons(i);
  }
  ASSERT_TRUE(hand && sizeAll);
  for (TSpeedButton* b : {hand, sizeAll}) {
    const int32_t steps = UndoSteps();
    Click(b);
    ASSERT_TRUE(PumpUntil([&] { return FValues->FCursor == TCursor(b->Tag()); })) << "wrote " << FValues->FCursor;
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(UndoSteps(), steps + 1) << "a click, one step";
  }
  EXPECT_FALSE(hand->Down());
}

TEST_F(InspectorValueInput, TheFontRowsDialogButtonWritesTheChosenFontAndCancelNothing) {
  FValues->FFont->SetName("DejaVu Sans");
  FValues->FFont->SetSize(9);
  ASSERT_NO_FATAL_FAILURE(ActivateValue("Font"));
  TInplaceDialogButton* button = WaitEditorButton<TInplaceDialogButton>();
  ASSERT_TRUE(button);
  TScriptedDialogs dialogs;
  const int32_t steps = UndoSteps();
  dialogs.Answer(dkFont, TDialogAnswer::Cancel());
  Click(button);
  ASSERT_TRUE(PumpUntil([&] { return dialogs.Requests().size() == 1; })) << "no font dialog";
  Application->DrainMessages();
  EXPECT_EQ(FValues->FFont->Name(), "DejaVu Sans");
  EXPECT_EQ(UndoSteps(), steps);
  EXPECT_EQ(dialogs.Requests()[0].FontName, "DejaVu Sans");
  dialogs.Answer(dkFont, TDialogAnswer::FontChoice("DejaVu Serif", 14, TFontStyles{fsBold}, clRed));
  button = WaitEditorButton<TInplaceDialogButton>();
  ASSERT_TRUE(button);
  Click(button);
  ASSERT_TRUE(PumpUntil([&] { return FValues->FFont->Name() == "DejaVu Serif"; })) << "not written";
  EXPECT_EQ(FValues->FFont->Size(), 14);
  EXPECT_EQ(UndoSteps(), steps + 1) << "the chosen font, one step";
  EXPECT_TRUE(FValues->FFont->Style().Contains(fsBold));
  EXPECT_EQ(dialogs.Pending(), 0u);
}

// The categorized list dialog by keys alone, each case from the value the
// one before left: typing filters and Enter chooses; Escape clears the
// filter first, then cancels; Tab reaches the tree, whose End and Enter
// choose; Enter on a group chooses nothing. The focus is back in the main
// window after each.
TEST_F(InspectorValueInput, TheCategorizedListsDialogIsDrivenByKeys) {
  const struct {
    const char* Keys;
    const char* Part;
  } cases[] = {{"p e Return", "Pear"},
               {"Escape", "Pear"},
               {"h Escape Escape", "Pear"},
               {"Tab Tab Tab End Return", "Lone"},
               {"Tab Tab Tab Home Return Escape", "Lone"}};
  ASSERT_EQ(FValues->FPart, "Lone");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Keys);
    ASSERT_NO_FATAL_FAILURE(ActivateValue("Part"));
    TInplaceDialogButton* button = WaitEditorButton<TInplaceDialogButton>();
    ASSERT_TRUE(button);
    TWhenShown keys(
        [] {
          auto* d = ShownForm<TKorvaneTreeSelectDialogForm>();
          return d && d->TreeView->Items()->GetFirstNode() && d->TreeView->Width() > 0;
        },
        [&] {
          TKorvaneTreeSelectDialogForm* dialog = ShownForm<TKorvaneTreeSelectDialogForm>();
          // The keys go to the dialog once it has the keyboard focus.
          const std::string window = std::to_string((unsigned long)dialog->Widget()->winId());
          Xdotool("xdotool windowfocus --sync " + window);
          if (!PumpUntil([&] { return dialog->Widget()->isActiveWindow(); }, 5))
            ADD_FAILURE() << "the dialog did not take the focus";
          Xdotool(std::string("xdotool key --delay 80 ") + c.Keys);
          if (!PumpUntil([&] { return dialog->ModalResult() != mrNone; }, 5)) {
            ADD_FAILURE() << "the keys did not end the dialog";
            dialog->SetModalResult(mrCancel);
          }
        });
    Click(button);
    ASSERT_TRUE(PumpUntil([&] { return keys.Ran() && !ShownForm<TKorvaneTreeSelectDialogForm>(); })) << "no dialog";
    EXPECT_EQ(FValues->FPart, c.Part);
    EXPECT_TRUE(PumpUntil([] { return QApplication::focusWidget() != nullptr; }, 5)) << "the focus went nowhere";
    EXPECT_EQ(FocusedWindow(), FormWindow());
  }
}

TEST_F(InspectorValueInput, TheCategorizedListsDialogShowsItsValuesUnderTheirGroups) {
  ASSERT_NO_FATAL_FAILURE(ActivateValue("Part"));
  TInplaceDialogButton* button = WaitEditorButton<TInplaceDialogButton>();
  ASSERT_TRUE(button);
  // In the dialog's own loop: read the tree, click "Pear" under "Fruits" and OK.
  String tree;
  auto choose = [&](TKorvaneTreeSelectDialogForm* dialog) {
    ASSERT_TRUE(PumpUntil([&] { return dialog->TreeView->Items()->GetFirstNode() && dialog->TreeView->Width() > 0; }));
    TTreeNode* pear = nullptr;
    for (TTreeNode* n = dialog->TreeView->Items()->GetFirstNode(); n; n = n->GetNextSibling()) {
      tree += (tree.empty() ? "" : ",") + n->Text();
      if (!n->HasChildren()) continue;
      n->Expand(false);
      tree += "(";
      for (TTreeNode* c = n->GetFirstChild(); c; c = c->GetNextSibling()) {
        tree += (c == n->GetFirstChild() ? "" : ",") + c->Text();
        if (c->Text() == "Pear") pear = c;
      }
      tree += ")";
    }
    ASSERT_TRUE(pear) << tree;
    Application->DrainMessages();
    const TRect r = pear->DisplayRect(true);
    Xdotool(MoveTo(dialog->TreeView->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2})) +
            " click 1");
    EXPECT_TRUE(PumpUntil([&] { return dialog->TreeView->Selected() == pear && dialog->OKButton->Enabled(); }))
        << "Pear not selected";
    Click(dialog->OKButton);
  };
  // The dialog's loop ends once the step returns; a step that fails cancels it.
  TWhenShown pick([] { return ShownForm<TKorvaneTreeSelectDialogForm>() != nullptr; }, [&] {
    TKorvaneTreeSelectDialogForm* dialog = ShownForm<TKorvaneTreeSelectDialogForm>();
    choose(dialog);
    if (!PumpUntil([&] { return dialog->ModalResult() != mrNone; }, 5)) {
      ADD_FAILURE() << "OK did not end the dialog";
      dialog->SetModalResult(mrCancel);
    }
  });
  Click(button);
  ASSERT_TRUE(PumpUntil([&] { return pick.Ran() && !ShownForm<TKorvaneTreeSelectDialogForm>(); })) << "no dialog";
  EXPECT_EQ(tree, "Fruits(Apple,Pear),Tools(Hammer),Lone");
  EXPECT_EQ(FValues->FPart, "Pear");
}

TEST_F(InspectorValueInput, TheDateRowsCalendarTakesTheKeysEscLeavesAndEnterStoresTheShownDate) {
  FValues->FDay = EncodeDate(2021, 3, 10);
  const unsigned long focus = FocusedWindow();
  const int32_t steps = UndoSteps();
  // Opens the calendar from the row's drop-down button.
  auto open = [&]() -> TMonthCalendar* {
    [&] { ASSERT_NO_FATAL_FAILURE(ActivateValue("Day")); }();
    TInplaceDropDownDialogButton* button = WaitEditorButton<TInplaceDropDownDialogButton>();
    if (!button) return nullptr;
    Click(button);
    TMonthCalendar* calendar = nullptr;
    EXPECT_TRUE(PumpUntil([&] {
      TInplaceDropDownPropertyEditorHost* host = button->DropDownHost();
      calendar = host && host->Visible() ? dynamic_cast<TMonthCalendar*>(host->HostedControl()) : nullptr;
      return calendar && calendar->Width() > 0;
    })) << "no calendar";
    return calendar;
  };
  TMonthCalendar* calendar = open();
  ASSERT_TRUE(calendar);
  EXPECT_EQ(calendar->Date(), EncodeDate(2021, 3, 10));
  EXPECT_EQ(FocusedWindow(), focus) << "the calendar took the focus";
  Xdotool("xdotool key --clearmodifiers Right");
  ASSERT_TRUE(PumpUntil([&] { return calendar->Date() == EncodeDate(2021, 3, 11); })) << "the calendar takes no keys";
  Xdotool("xdotool key --clearmodifiers Escape");
  ASSERT_TRUE(PumpUntil([&] { return !Host()->InPopup(); })) << "Esc left the calendar open";
  EXPECT_EQ(FValues->FDay, EncodeDate(2021, 3, 10));
  EXPECT_EQ(UndoSteps(), steps);

  calendar = open();
  ASSERT_TRUE(calendar);
  Xdotool("xdotool key --clearmodifiers Right Down");
  ASSERT_TRUE(PumpUntil([&] { return calendar->Date() == EncodeDate(2021, 3, 18); })) << "the calendar takes no keys";
  Xdotool("xdotool key --clearmodifiers Return");
  ASSERT_TRUE(PumpUntil([&] { return FValues->FDay == EncodeDate(2021, 3, 18) && !Host()->InPopup(); }))
      << "Enter did not store the shown date";
  EXPECT_EQ(FocusedWindow(), focus);
  ASSERT_EQ(UndoSteps(), steps + 1);
  EXPECT_EQ(Form->Graph()->GetUndoList()->GetItem(steps)->GetCaption(), "Modified");
}

TEST_F(InspectorValueInput, AQuickSecondClickOnAValueStepsToTheNextOne) {
  ASSERT_NO_FATAL_FAILURE(ClickBox("SignalGen1", "SignalType"));
  TComponent* gen = Component("SignalGen1");
  const TPublishedProperty* type = FindPublishedProperty(gen->ClassType(), "SignalType");
  ASSERT_NE(type, nullptr);
  const int64_t before = type->GetValue(gen).AsOrdinal();
  // The first click makes the row active and shows its edit; the second,
  // within the double-click time, lands on the edit.
  Xdotool(MoveTo(ValuePoint("SignalType")) + " click --repeat 2 --delay 80 1");
  EXPECT_TRUE(PumpUntil([&] { return type->GetValue(gen).AsOrdinal() == before + 1; }))
      << "the double click did not step the value";
}

// ---------------------------------------------------------------------------
// The collection window

class CollectionWindowInput : public InspectorValueInput {
protected:
  void SetUp() override {
    // An undo reads the diagram anew: the component's class and its items'
    // are looked up by their names.
    FRegistered = !GetClass("TIVValues");
    if (FRegistered) RegisterClasses({TIVValues::ClassInfo(), TIVItem::ClassInfo()});
    ASSERT_NO_FATAL_FAILURE(InspectorValueInput::SetUp());
    for (int32_t i = 0; i < 5; ++i) static_cast<TIVItem*>(FValues->FItems->Add())->FValue = i;
    FNotify = Ref<ISelectionChange>(TSelectionChangeNotifier::Create([this] { ++FPushes; }));
    Form->EditorDesigner()->AddSelectionChangeNotify(FNotify);
  }
  void TearDown() override {
    Form->EditorDesigner()->RemoveSelectionChangeNotify(FNotify);
    CloseCollectionEditors();
    Application->DrainMessages();
    InspectorValueInput::TearDown();
    if (FRegistered) {
      UnRegisterClass(TIVValues::ClassInfo());
      UnRegisterClass(TIVItem::ClassInfo());
    }
  }
  // Opens the window from the row's dialog button.
  TCollectionEditorForm* OpenWindow() {
    [&] { ASSERT_NO_FATAL_FAILURE(ActivateValue("Items")); }();
    TInplaceDialogButton* button = WaitEditorButton<TInplaceDialogButton>();
    if (!button) return nullptr;
    Click(button);
    TCollectionEditorForm* form = nullptr;
    EXPECT_TRUE(PumpUntil([&] {
      form = OpenCollectionEditors().empty() ? nullptr : OpenCollectionEditors().front();
      return form && form->Visible() && form->ListView->Items()->Count() == FValues->FItems->Count() &&
             form->ListView->Width() > 0;
    })) << "no collection window";
    return form;
  }
  TPoint RowPoint(TCollectionEditorForm* AForm, int32_t AIndex) {
    const TRect r = AForm->ListView->Items()->Item(AIndex)->DisplayRect(drBounds);
    return AForm->ListView->ClientToScreen(TPoint{r.Left + 20, (r.Top + r.Bottom) / 2});
  }
  // The items' values in collection order ("01234" as made).
  String Order() {
    String text;
    for (int32_t i = 0; i < FValues->FItems->Count(); ++i)
      text += IntToStr(static_cast<TIVItem*>(FValues->FItems->Items(i))->FValue);
    return text;
  }
  // Clicks the row and waits for its item alone to be the designer's selection.
  void ClickRow(TCollectionEditorForm* AForm, int32_t ARow) {
    Xdotool(MoveTo(RowPoint(AForm, ARow)) + " click 1");
    ASSERT_TRUE(PumpUntil([&] {
      return Form->EditorDesigner()->GetSelection() == TObjectList{FValues->FItems->Items(ARow)};
    })) << "the row's item is not selected";
    Application->DrainMessages();
  }
  Ref<ISelectionChange> FNotify;
  int FPushes = 0;
  bool FRegistered = false;
};

TEST_F(CollectionWindowInput, TheDialogButtonOpensTheWindowAndARangeOfClicksIsOnePush) {
  TCollectionEditorForm* form = OpenWindow();
  ASSERT_TRUE(form);
  EXPECT_EQ(Row("Items")->GetMember()->GetEditor().Query<IPropertyEditor>()->GetDisplayValue(nullptr), "5 Items");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->ListView->Items()->Item(2)->Caption(), "2 - " + FValues->FItems->Items(2)->DisplayName());
  // Again from the button: the same window.
  TCollectionEditorForm* again = OpenWindow();
  EXPECT_EQ(again, form);
  EXPECT_EQ(OpenCollectionEditors().size(), 1u);
  // A click and a Shift+click select four rows: the designer hears of it once.
  Xdotool(MoveTo(RowPoint(form, 1)) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Form->EditorDesigner()->GetSelection() == TObjectList{FValues->FItems->Items(1)}; }))
      << "the row's item is not selected";
  Application->DrainMessages();
  const int pushes = FPushes;
  Xdotool(MoveTo(RowPoint(form, 4)) + " keydown shift click 1 keyup shift");
  const TObjectList four{FValues->FItems->Items(1), FValues->FItems->Items(2), FValues->FItems->Items(3),
                         FValues->FItems->Items(4)};
  ASSERT_TRUE(PumpUntil([&] { return Form->EditorDesigner()->GetSelection() == four; })) << "not the four items";
  Application->DrainMessages();
  EXPECT_EQ(FPushes, pushes + 1) << "four row changes, one push";
  EXPECT_EQ(form->ListView->SelCount(), 4);
}

TEST_F(CollectionWindowInput, ARowDraggedOntoARowAboveMovesThereAsOneStep) {
  TCollectionEditorForm* form = OpenWindow();
  ASSERT_TRUE(form);
  Xdotool(MoveTo(RowPoint(form, 3)) + " click 1");
  ASSERT_TRUE(PumpUntil([&] { return Form->EditorDesigner()->GetSelection() == TObjectList{FValues->FItems->Items(3)}; }))
      << "the row's item is not selected";
  Application->DrainMessages();
  const int32_t steps = UndoSteps();
  // The pressed row is carried past the drag threshold and let go on row 1.
  const TPoint from = RowPoint(form, 3), to = RowPoint(form, 1);
  Xdotool(MoveTo(from) + " mousedown 1");
  Xdotool(MoveTo(TPoint{from.X + 12, from.Y}));
  ASSERT_TRUE(PumpUntil([] { return DragObjectInProgress() != nullptr; })) << "no drag started";
  Xdotool(MoveTo(TPoint{to.X, to.Y + 2}));
  Xdotool(MoveTo(to));
  EXPECT_TRUE(PumpUntil([&] { return DragObjectInProgress()->DragTarget() == form->ListView; }));
  Xdotool("xdotool mouseup 1");
  ASSERT_TRUE(PumpUntil([] { return DragObjectInProgress() == nullptr; }));
  String order;
  ASSERT_TRUE(PumpUntil([&] {
    order.clear();
    for (int32_t i = 0; i < FValues->FItems->Count(); ++i)
      order += IntToStr(static_cast<TIVItem*>(FValues->FItems->Items(i))->FValue);
    return order != "01234";
  })) << "nothing moved";
  EXPECT_EQ(order, "03124");
  EXPECT_EQ(UndoSteps(), steps + 1);
  // The rows follow, the moved one selected.
  EXPECT_EQ(form->ListView->Items()->Item(1)->Caption(), "1 - " + FValues->FItems->Items(1)->DisplayName());
  EXPECT_TRUE(form->ListView->Items()->Item(1)->Selected());
  EXPECT_EQ(form->ListView->SelCount(), 1);
}

// The window's keys, pressed on its list: Ctrl+Down and Ctrl+Up move the
// selected row one place, Ins adds an item, Del deletes the selected one;
// each is one undo step, and the Undo button gives back the diagram as it
// stood before it.
TEST_F(CollectionWindowInput, EachKeyOfTheListIsOneEditThatUndoTakesBack) {
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  TCollectionEditorForm* form = OpenWindow();
  ASSERT_TRUE(form);
  const String name = FValues->Name();
  const struct {
    const char* Key;
    int32_t Row;
    const char* Order;
  } cases[] = {
      {"ctrl+Down", 1, "02134"},
      {"ctrl+Up", 3, "01324"},
      {"Insert", 2, "012340"},
      {"Delete", 2, "0134"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key);
    if (!form) {
      FValues = dynamic_cast<TIVValues*>(Component(name.c_str()));
      ASSERT_TRUE(FValues);
      [&] { ASSERT_NO_FATAL_FAILURE(ClickBox(FValues, "Items")); }();
      form = OpenWindow();
      ASSERT_TRUE(form);
    }
    ASSERT_EQ(Order(), "01234");
    ASSERT_NO_FATAL_FAILURE(ClickRow(form, c.Row));
    const Ref<IJsonElement> before = Form->Graph()->GetJsonStorage();
    const int32_t steps = UndoSteps();
    Xdotool(std::string("xdotool key --clearmodifiers ") + c.Key);
    ASSERT_TRUE(PumpUntil([&] { return Order() != "01234"; })) << "the key did nothing";
    Application->DrainMessages();
    EXPECT_EQ(Order(), c.Order);
    EXPECT_EQ(UndoSteps(), steps + 1);
    ASSERT_TRUE(PumpUntil([&] { return Form->UndoAction->Enabled(); }));
    Click(Form->UndoButton);
    ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps; })) << "no undo";
    Application->DrainMessages();
    EXPECT_TRUE(Form->Graph()->GetJsonStorage()->Equals(before.Get()));
    // The undo reads the diagram anew: the window closed with the old objects.
    EXPECT_TRUE(OpenCollectionEditors().empty());
    form = nullptr;
  }
}

// Ctrl+Up on the first row and Ctrl+Down on the last move nothing: they
// leave the diagram as it is, unmodified and with no undo step (the plain
// arrow pressed after them shows they were handled).
TEST_F(CollectionWindowInput, AMoveKeyPastTheEndOfTheListIsNoEdit) {
  Form->EditorDesigner()->Modified();
  Application->DrainMessages();
  TCollectionEditorForm* form = OpenWindow();
  ASSERT_TRUE(form);
  ASSERT_EQ(Order(), "01234");
  ExpectMovesPastTheEndsAreNoEdit(
      4, [&](int32_t ARow) { ASSERT_NO_FATAL_FAILURE(ClickRow(form, ARow)); },
      [&](int32_t ARow) { return FValues->FItems->Items(ARow); }, [&] { return Order(); });
}

// ---------------------------------------------------------------------------
// The collection window's Delete button over items that own wired pins

// The signal chain demo with a T flip-flop and a multi-state LED beside it,
// as the toolbox adds them: three states, the flip-flop's output wired into
// the first and the third, its inverted output into the second. The IDE's
// load list has no gauge package: the test registers the LED's class.
class CollectionDeleteInput : public TInspectorInputFixture {
protected:
  void SetUp() override {
    static const bool registered = [] {
      RegisterClass(TKRMultiLed::ClassInfo());
      return true;
    }();
    (void)registered;
    FDialogs = std::make_unique<TWatchedDialogs>();
    ASSERT_NO_FATAL_FAILURE(TInspectorInputFixture::SetUp());
    TClass flipFlopClass = GetClass("TQBTFlipFlop");
    ASSERT_NE(flipFlopClass, nullptr);
    TComponent* flipFlop = Form->Graph()->CreateComponentAt(GetClassTypeInfo(flipFlopClass), 640, 48, false);
    FLed = Form->Graph()->CreateComponentAt(GetClassTypeInfo(TKRMultiLed::ClassInfo()), 840, 48, false);
    ASSERT_TRUE(flipFlop && FLed);
    FFlipFlop = flipFlop->Name();
    FStates = dynamic_cast<TCollection*>(Object(FLed, "States"));
    FPins = dynamic_cast<TRZPinList*>(Object(FLed, "InputPins"));
    FOut = dynamic_cast<TRZBasicPin*>(Object(flipFlop, "OutputPin"));
    FInverted = dynamic_cast<TRZBasicPin*>(Object(flipFlop, "InvertedOutputPin"));
    ASSERT_TRUE(FStates && FPins && FOut && FInverted);
    for (int32_t i = 0; i < 3; ++i) FStates->Add();
    Form->EditorDesigner()->Modified();
    ASSERT_EQ(FPins->GetCount(), 3);
    for (int32_t i = 0; i < 3; ++i) ASSERT_TRUE((i == 1 ? FInverted : FOut)->Connect(FPins->GetPin(i))) << i;
    Application->DrainMessages();
    ASSERT_NO_FATAL_FAILURE(ClickBox(FLed, "States"));
  }
  void TearDown() override {
    CloseCollectionEditors();
    Application->DrainMessages();
    TInspectorInputFixture::TearDown();
  }
  static TObject* Object(TObject* AOwner, const char* AName) {
    const TPublishedProperty* p = AOwner ? FindPublishedProperty(AOwner->ClassType(), AName) : nullptr;
    return p ? p->GetValue(AOwner).AsObject() : nullptr;
  }
  // The states' names and, for each, the flip-flop pin wired into it: "State0:Q State1:!Q".
  String Wiring() {
    String text;
    for (int32_t i = 0; i < FStates->Count(); ++i) {
      TRZBasicPin* pin = i < FPins->GetCount() ? FPins->GetPin(i) : nullptr;
      const String from = !pin ? "?" : pin->IsConnectedTo(FOut) ? "Q" : pin->IsConnectedTo(FInverted) ? "!Q" : "-";
      text += (text.empty() ? "" : " ") + FStates->Items(i)->DisplayName() + ":" + from;
    }
    return text;
  }
  std::unique_ptr<TWatchedDialogs> FDialogs;
  String FFlipFlop;
  TComponent* FLed = nullptr;
  TCollection* FStates = nullptr;
  TRZPinList* FPins = nullptr;
  TRZBasicPin *FOut = nullptr, *FInverted = nullptr;
};

// Two wired states selected in the window and its Delete button clicked: the
// states and their wires go in one undo step, and the Undo button gives back
// the diagram as it stood, every state on its wire.
TEST_F(CollectionDeleteInput, TheDeleteButtonIsOneUndoStepThatGivesBackTheStatesAndTheirWires) {
  const String wired = Wiring();
  ASSERT_EQ(wired, "State0:Q State1:!Q State2:Q");
  const String led = FLed->Name();
  const Ref<IJsonElement> before = Form->Graph()->GetJsonStorage();
  [&] { ASSERT_NO_FATAL_FAILURE(ActivateValue("States")); }();
  TInplaceDialogButton* button = WaitEditorButton<TInplaceDialogButton>();
  ASSERT_TRUE(button);
  Click(button);
  TCollectionEditorForm* form = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    form = OpenCollectionEditors().empty() ? nullptr : OpenCollectionEditors().front();
    return form && form->Visible() && form->ListView->Items()->Count() == 3 && form->ListView->Width() > 0;
  })) << "no collection window";
  auto rowPoint = [&](int32_t AIndex) {
    const TRect r = form->ListView->Items()->Item(AIndex)->DisplayRect(drBounds);
    return form->ListView->ClientToScreen(TPoint{r.Left + 20, (r.Top + r.Bottom) / 2});
  };
  Xdotool(MoveTo(rowPoint(0)) + " click 1");
  Xdotool(MoveTo(rowPoint(1)) + " keydown shift click 1 keyup shift");
  ASSERT_TRUE(PumpUntil([&] { return form->ListView->SelCount() == 2 && form->DeleteButton->Enabled(); }))
      << "two rows not selected";
  const int32_t steps = UndoSteps();
  Click(form->DeleteButton);
  ASSERT_TRUE(PumpUntil([&] { return FStates->Count() == 1; })) << "nothing deleted";
  Application->DrainMessages();
  EXPECT_EQ(Wiring(), "State2:Q");
  EXPECT_EQ(UndoSteps(), steps + 1) << "one step for the delete";
  // Undo from the tool bar's button, once it follows its action (when the IDE is idle).
  ASSERT_TRUE(PumpUntil([&] { return Form->UndoAction->Enabled(); }));
  Click(Form->UndoButton);
  ASSERT_TRUE(PumpUntil([&] { return UndoSteps() == steps; })) << "no undo";
  Application->DrainMessages();
  // The undo reads the diagram anew: the objects are looked up again.
  FLed = Component(led.c_str());
  FStates = dynamic_cast<TCollection*>(Object(FLed, "States"));
  FPins = dynamic_cast<TRZPinList*>(Object(FLed, "InputPins"));
  TComponent* flipFlop = Component(FFlipFlop.c_str());
  FOut = dynamic_cast<TRZBasicPin*>(Object(flipFlop, "OutputPin"));
  FInverted = dynamic_cast<TRZBasicPin*>(Object(flipFlop, "InvertedOutputPin"));
  ASSERT_TRUE(FStates && FPins && FOut && FInverted);
  EXPECT_EQ(Wiring(), wired);
  EXPECT_TRUE(Form->Graph()->GetJsonStorage()->Equals(before.Get()));
}

// A compound array of one number, made in its form and taken with OK: the
// pen refuses it, and its row's preview raised out of the inspector's paint
// on every repaint (an error shown each time, the rows below unpainted). The
// row now paints, no error shows, and the saved diagram keeps the number.
class InspectorPenInput : public TInspectorInputFixture {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TInspectorInputFixture::SetUp());
    TComponent* made = Form->Graph()->CreateComponentAt(GetClassTypeInfo(TIVPenValues::ClassInfo()), 20, 20, false);
    FPen = dynamic_cast<TIVPenValues*>(made);
    ASSERT_TRUE(FPen);
    Application->DrainMessages();
    ASSERT_NO_FATAL_FAILURE(ClickBox(FPen, "Compound"));
  }
  TIVPenValues* FPen = nullptr;
};

TEST_F(InspectorPenInput, ACompoundArrayThePenRefusesPaintsItsRowWithoutAnError) {
  TShownErrors errors;
  ASSERT_NO_FATAL_FAILURE(ActivateValue("Compound"));
  TInplaceDialogButton* button = WaitEditorButton<TInplaceDialogButton>();
  ASSERT_TRUE(button);
  TWhenShown edit([] { return ShownForm<TWYCustomDashStyleForm>() != nullptr; }, [&] {
    TWYCustomDashStyleForm* form = ShownForm<TWYCustomDashStyleForm>();
    [&] {
      ASSERT_TRUE(PumpUntil([&] { return form->AddButton->Width() > 0; }));
      Click(form->AddButton);
      ASSERT_TRUE(PumpUntil([&] { return form->ListView->IsEditing(); })) << "the new entry is not edited";
      Xdotool("xdotool type --delay 30 -- '1'");
      Xdotool("xdotool key Return");
      ASSERT_TRUE(PumpUntil([&] { return !form->ListView->IsEditing(); })) << "Return did not end the edit";
      Click(form->OKButton);
    }();
    if (!PumpUntil([&] { return form->ModalResult() != mrNone; }, 5)) {
      ADD_FAILURE() << "OK did not end the dialog";
      form->SetModalResult(mrCancel);
    }
  });
  Click(button);
  ASSERT_TRUE(PumpUntil([&] { return edit.Ran() && !ShownForm<TWYCustomDashStyleForm>(); })) << "no dialog";
  ASSERT_EQ(FPen->FCompound->Items(), std::vector<float>{1.0f});
  // Repaints, as moving over the inspector gives them.
  for (int i = 0; i < 3; ++i) {
    Host()->Invalidate();
    Application->DrainMessages();
  }
  ASSERT_TRUE(Row("Compound"));
  ASSERT_TRUE(Row("Width"));
  EXPECT_TRUE(errors.Shown.empty()) << errors.Shown.size() << " errors, the first " << errors.Shown[0];
  const std::filesystem::path file = Home.Path / "pen.json";
  std::ofstream(file) << std::string(Form->Graph()->GetJsonStorage()->ToJson(false));
  // The array is stored as its bytes: the one number, 1 as a single-precision float.
  EXPECT_EQ(Xdotool("jq -r '[.. | objects | .Compound?.Values? // empty] | .[]' '" + file.string() +
                    "' | base64 -d | od -An -tx1 | tr -d ' \\n'"),
            "0102010f0000803f00");
}

// A preview closed by its box's button follows the edits no more. Opened on
// the signal chain's generator, its trace shows the generator's amplitude;
// closed by a second click, the form the editor keeps for the next opening
// still took every edit, its own generator run again (on each edit of the
// diagram, of any component): its trace showed the 0.25 typed into the
// inspector afterwards.
class InspectorPreviewInput : public TInspectorInputFixture {
protected:
  TRZEComponent* Box() {
    auto* graph = dynamic_cast<TRZEGraph*>(Form->Graph().Get());
    return graph->GetProxiesList()->GetComponentProxy(Component("SignalGen1"), false);
  }
  // Clicks the box's preview button (the one of the trace).
  void ClickPreviewButton() {
    TRZEComponent* box = Box();
    ASSERT_NE(box, nullptr);
    TRZEButton* button = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      box->TestCalculateSize();
      for (TRZEObject* o : box->GetInnerObjects()->FButtonList->Items())
        if (auto* b = dynamic_cast<TRZEButton*>(o); b && !button && b->GetNameBase() != "Setup" &&
                                                    b->GetNameBase() != "DropDown")
          button = b;
      return button != nullptr;
    })) << "no preview button";
    const TPoint corner = button->GetAbsolutePosition();
    const TSize size = button->GetButtonSize();
    Xdotool(MoveTo(DiagramToScreen(Form, {corner.X + size.cx / 2, corner.Y + size.cy / 2})) + " click 1");
  }
  // Types AValue into the amplitude's row and ends the edit with Enter.
  void TypeAmplitude(const char* AValue) {
    Xdotool(MoveTo(ValuePoint("Amplitude")) + " click 1");
    auto* line = static_cast<QLineEdit*>(Host()->InplaceEdit()->Inner());
    ASSERT_TRUE(PumpUntil([&] { return line && line->isVisible() && line->hasFocus(); })) << "the value's edit";
    Xdotool(String("xdotool key --clearmodifiers End shift+Home type ") + AValue);
    Xdotool("xdotool key --clearmodifiers Return");
    ASSERT_TRUE(PumpUntil([&] { return Amplitude() == StrToFloat(AValue); })) << Amplitude();
  }
  double Amplitude() {
    TComponent* generator = Component("SignalGen1");
    return FindPublishedProperty(generator->ClassType(), "Amplitude")->GetValue(generator).AsExtended();
  }
  static TWYScope* ScopeIn(TWinControl* AParent) {
    for (int32_t i = 0; AParent && i < AParent->ControlCount(); ++i) {
      if (auto* scope = dynamic_cast<TWYScope*>(AParent->Controls(i))) return scope;
      if (auto* inner = dynamic_cast<TWinControl*>(AParent->Controls(i)))
        if (TWYScope* scope = ScopeIn(inner)) return scope;
    }
    return nullptr;
  }
  // The largest value of the trace's first channel (0 for none).
  static double Peak(TWYScope* AScope) {
    const std::vector<double> y = AScope->Channels()->GetItem(0)->YData();
    return y.empty() ? 0 : *std::max_element(y.begin(), y.end());
  }
};

TEST_F(InspectorPreviewInput, APreviewClosedByItsButtonFollowsTheEditsNoMore) {
  ASSERT_NO_FATAL_FAILURE(ClickBox("SignalGen1", "Amplitude"));
  // The box with its preview open, buttons and all, inside the canvas.
  auto* graph = dynamic_cast<TRZEGraph*>(Form->Graph().Get());
  graph->SetZoom(0.5f);
  Application->DrainMessages();
  ASSERT_NO_FATAL_FAILURE(ClickPreviewButton());
  ASSERT_TRUE(PumpUntil([&] { return Box()->GetHostedWindow(); })) << "the click opened no preview";
  TWinControl* canvas = Form->DesignForm()->DrawForm;
  auto* window = dynamic_cast<TWinControl*>(Box()->GetHostedWindow()->GetWindow(canvas));
  TWYScope* scope = ScopeIn(window);
  ASSERT_NE(scope, nullptr);
  const double amplitude = Amplitude();
  ASSERT_NE(amplitude, 0.25);
  ASSERT_TRUE(PumpUntil([&] { return std::abs(Peak(scope) - amplitude) < 1e-3; }))
      << "the open trace peaks at " << Peak(scope) << ", the amplitude is " << amplitude;

  // Off the box first, as a hand leaves it between two clicks.
  Xdotool(MoveTo(DiagramToScreen(Form, {Box()->GetPosition().X - 24, Box()->GetPosition().Y - 24})));
  ASSERT_TRUE(PumpUntil([&] { return !graph->FHighlightedComponent; }));
  ASSERT_NO_FATAL_FAILURE(ClickPreviewButton());
  ASSERT_TRUE(PumpUntil([&] { return !Box()->GetHostedWindow(); })) << "the second click closed nothing";
  // The closed preview's form stays on the canvas, hidden, for the next opening.
  auto onCanvas = [&] {
    for (int32_t i = 0; i < canvas->ControlCount(); ++i)
      if (canvas->Controls(i) == window) return true;
    return false;
  };
  ASSERT_TRUE(onCanvas());
  EXPECT_FALSE(window->Visible());
  ASSERT_NO_FATAL_FAILURE(ClickBox("SignalGen1", "Amplitude"));
  ASSERT_NO_FATAL_FAILURE(TypeAmplitude("0.25"));
  Application->DrainMessages();
  ASSERT_TRUE(onCanvas());
  EXPECT_NEAR(Peak(scope), amplitude, 1e-3) << "the closed preview redrew for the edit";
}

} // namespace
} // namespace Korvane
