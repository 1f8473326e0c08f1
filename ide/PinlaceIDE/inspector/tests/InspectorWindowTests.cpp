// The inspector window and its grid on Qt's offscreen platform, over the
// fixture's designer: the caption, the rows a selection gives, an edit typed
// into the grid, the state kept across a selection change, hover repaints,
// the keyboard, the name search, the editor choice, the grid's height and the
// large-font option in the settings file.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include "InspectorWindowFixture.h"
#include "Inspector.Nodes.h"
#include "JQPngButton.h"
#include "Korvane.MainThread.h"
#include "ObjectInspectorFormUnit.h"
#include "ShellTestSupport.h"
#include "VCLTestSupport.h"
#include "Winapi.Windows.h"

using namespace Korvane;
using namespace Korvane::InspectorTest;

// A subclass with a display name of its own.
class TITNamed : public TITFirst {
  KV_CLASS(TITNamed, TITFirst)
public:
  using TITFirst::TITFirst;
};
KV_CLASS_IMPL(TITNamed)
KV_PUBLISHED(TITNamed) { Published.Attr<NameAttribute>("Named Thing"); }

// A component that refers to another of its class (the class editor's rows).
class TITLinked : public TComponent {
  KV_CLASS(TITLinked, TComponent)
public:
  using TComponent::TComponent;
  TITLinked* FPartner = nullptr;
  int32_t FWeight = 0;
};
KV_CLASS_IMPL(TITLinked)
KV_PUBLISHED(TITLinked) {
  Published.Property("Partner", &TITLinked::FPartner).Property("Weight", &TITLinked::FWeight).Default(0);
}

namespace {

using InspectorWindow = TInspectorWindowFixture;

TEST_F(InspectorWindow, TabsTogglesAndThePaintObjectsOfTheFramework) {
  for (bool publishedOnly : {false, true}) {
    SCOPED_TRACE(publishedOnly);
    Open(publishedOnly);
    EXPECT_EQ(FForm->TabControl->Tabs()->Count(), publishedOnly ? 1 : 3);
    EXPECT_EQ(FForm->TabControl->Tabs()->Strings(0), "Properties");
    EXPECT_EQ(FForm->PublicSpeedButton->Visible(), !publishedOnly);
    EXPECT_TRUE(FForm->CategoriesSpeedButton->Down());
    EXPECT_FALSE(FForm->PublicSpeedButton->Down());
    EXPECT_FALSE(FForm->BindingsSpeedButton->Down());
    EXPECT_FALSE(FForm->FilterSpeedButton->Enabled());
    EXPECT_EQ(GetDesignPaintObjects(), FForm->PaintObjects());
  }
  Ref<IPaintObjects> mine = FForm->PaintObjects();
  FreeAndNil(FForm);
  EXPECT_NE(GetDesignPaintObjects(), mine);
}

TEST_F(InspectorWindow, TheCaptionNamesTheSelection) {
  TITFirst* another = TITFirst::Create(FRoot);
  TITNamed* named = TITNamed::Create(FRoot);
  TITNamed* named2 = TITNamed::Create(FRoot);
  const struct {
    TObjectList Selection;
    const char* Caption;
  } cases[] = {
      {{}, ""},
      {{FFirst}, "TITFirst"},
      {{named}, "Named Thing"},
      {{FFirst, another}, "2 - TITFirst"},
      {{named, named2}, "2 - Named Thing"},
      {{FFirst, FSecond}, "2 Items"},
      {{FFirst, another, named}, "3 Items"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption);
    Choose(c.Selection);
    EXPECT_EQ(FForm->SelectedComponentTypePanel->Caption(), c.Caption);
    EXPECT_EQ(FForm->SelectedComponentTypePanel->Hint(), c.Caption);
    EXPECT_EQ(FForm->SelectedComponentTypePanel->Visible(), *c.Caption != 0);
  }
}

TEST_F(InspectorWindow, ASelectionFillsTheGridAndActivatesItsFirstRow) {
  Choose({FFirst});
  const std::vector<String> names = Names();
  for (const char* shown : {"Frequency", "Tone", "Shared", "Group"})
    EXPECT_NE(std::find(names.begin(), names.end(), shown), names.end()) << shown;
  for (const char* hidden : {"Secretly", "Ghost"})
    EXPECT_EQ(std::find(names.begin(), names.end(), hidden), names.end()) << hidden;
  EXPECT_EQ(Active(), names.front());
  EXPECT_GT(FItemChanges, 0);
  // The grid is as tall as its rows whatever shows.
  EXPECT_EQ(Host()->Height(), RowsHeight());
  FForm->ExpandSpeedButtonClick(nullptr);
  EXPECT_EQ(Host()->Height(), RowsHeight());
  EXPECT_TRUE(Row("Zone")) << "Expand All opens the sub-rows";
  FForm->FilterEdit->SetText("Freq");
  EXPECT_TRUE(FForm->FilterSpeedButton->Enabled());
  EXPECT_EQ(Host()->Height(), RowsHeight());
  EXPECT_FALSE(Row("Tone"));
  uint16_t escape = VK_ESCAPE;
  FForm->FilterEditKeyDown(FForm->FilterEdit, escape, TShiftState());
  EXPECT_EQ(FForm->FilterEdit->Text(), "");
  EXPECT_FALSE(FForm->FilterSpeedButton->Enabled());
  for (int tab : {1, 2, 0}) {
    FForm->TabControl->SetTabIndex(tab);
    FForm->TabControlChange(FForm->TabControl);
    EXPECT_EQ(Host()->ViewIndex(), tab);
    EXPECT_EQ(Host()->Height(), RowsHeight()) << tab;
  }
  FForm->CollapseSpeedButtonClick(nullptr);
  EXPECT_FALSE(Row("Zone"));
  EXPECT_TRUE(Row("Frequency")) << "categories stay open";
  EXPECT_EQ(Host()->Height(), RowsHeight());
}

TEST_F(InspectorWindow, TypingAValueAndEnterWritesIt) {
  Choose({FFirst});
  Ref<IInspectorNode> row = Row("Frequency");
  ASSERT_TRUE(row);
  const TCXRect value = row.Query<IPropertyInspectorNode>()->GetValueRectangle();
  ClickRow(row, value.X + 10);
  EXPECT_EQ(Active(), "Frequency");
  auto* line = static_cast<QLineEdit*>(Host()->InplaceEdit()->Inner());
  ASSERT_TRUE(VCLTest::PumpUntil([&] { return Host()->InplaceEdit()->Visible() && line && line->hasFocus(); }));
  line->selectAll();
  for (char c : std::string("500")) Key(c, Qt::NoModifier, QString(QChar(c)));
  Key(Qt::Key_Return, Qt::NoModifier, "\r");
  EXPECT_DOUBLE_EQ(FFirst->FFrequency, 500.0);
  EXPECT_TRUE(FForm->GetIsActive());
  Ref<IMemberInfo> parent, member;
  ASSERT_TRUE(FForm->GetFocusedMemberAndParent(parent, member));
  EXPECT_EQ(member->GetName(), "Frequency");
}

TEST_F(InspectorWindow, ASelectionOfTheSameClassKeepsExpandedRowsAndTheActiveRow) {
  TITFirst* another = TITFirst::Create(FRoot);
  Choose({FFirst});
  Ref<IInspectorNode> group = Row("Group");
  ASSERT_TRUE(group);
  group->SetIsExpanded(true);
  Host()->UpdateHeight();
  Host()->MoveToNode(Row("Tone"));
  ASSERT_EQ(Active(), "Tone");
  Choose({another});
  ASSERT_TRUE(Row("Group"));
  EXPECT_TRUE(Row("Group")->GetIsExpanded());
  EXPECT_TRUE(Row("Zone"));
  EXPECT_EQ(Active(), "Tone");
  EXPECT_EQ(Host()->Height(), RowsHeight());
}

TEST_F(InspectorWindow, HoveringAMemberOfTwoCategoriesRepaintsBothRows) {
  Choose({FFirst});
  std::vector<int32_t> tops;
  for (const Ref<IInspectorNode>& row : Host()->VisibleRows())
    if (row->GetName() == "Shared") tops.push_back(Host()->GetNodeTop(row));
  ASSERT_EQ(tops.size(), 2u);
  Application->DrainMessages();
  VCLTest::SendMouse(Host(), QEvent::MouseMove, 60, tops[1] + 2);
  ASSERT_TRUE(Host()->GetHighlightedNode());
  EXPECT_EQ(Host()->GetHighlightedNode()->GetName(), "Shared");
  std::vector<int32_t> bands;
  for (const TRect& r : Host()->InvalidatedBands()) bands.push_back(r.Top);
  for (int32_t top : tops) EXPECT_NE(std::find(bands.begin(), bands.end(), top), bands.end()) << top;
}

TEST_F(InspectorWindow, KeysMoveTheActiveRow) {
  Choose({FFirst});
  const std::vector<Ref<IInspectorNode>> rows = Host()->VisibleRows();
  Host()->MoveToNode(Row("Name")); // a row without a list button (a date drops down its calendar)
  ASSERT_TRUE(VCLTest::PumpUntil([] { return QApplication::focusWidget() != nullptr; }));
  // Down and Up step one row; Alt+Down without a list button acts as Down.
  auto index = [&] {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == Host()->GetCurrentView()->GetActiveNode()) return int(i);
    return -1;
  };
  const int at = index();
  Key(Qt::Key_Down);
  EXPECT_EQ(index(), at + 1);
  Key(Qt::Key_Up);
  EXPECT_EQ(index(), at);
  Key(Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(index(), at + 1);
  // Ctrl+End: the last row of the last open category; Page Down there stays.
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(index(), int(rows.size()) - 1);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(index(), int(rows.size()) - 1);
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(index(), 0);
  Key(Qt::Key_PageDown);
  EXPECT_GT(index(), 0);
  EXPECT_EQ(Host()->Height(), RowsHeight());
}

TEST_F(InspectorWindow, TheNameSearchWrapsToRowsAboveAndDropsALetterMatchingNothing) {
  Choose({FFirst});
  // Under a category: the search crosses the categories, in shown order.
  Host()->MoveToNode(Row("Tone"));
  ASSERT_TRUE(VCLTest::PumpUntil([] { return QApplication::focusWidget() != nullptr; }));
  Key(Qt::Key_Tab, Qt::NoModifier, "\t");
  ASSERT_TRUE(Host()->GetInNameSearch());
  Key('F', Qt::NoModifier, "f");
  EXPECT_EQ(Active(), "Frequency") << "wraps to the row above";
  EXPECT_EQ(Host()->GetSearchString(), "F");
  Key('Q', Qt::NoModifier, "q");
  EXPECT_EQ(Active(), "Frequency");
  EXPECT_EQ(Host()->GetSearchString(), "F");
  Key('R', Qt::NoModifier, "r");
  EXPECT_EQ(Host()->GetSearchString(), "FR");
  Key(Qt::Key_Backspace, Qt::NoModifier, "\b");
  EXPECT_EQ(Host()->GetSearchString(), "F");
  Key(Qt::Key_Tab, Qt::NoModifier, "\t");
  EXPECT_FALSE(Host()->GetInNameSearch());
  EXPECT_EQ(Host()->GetSearchString(), "");
}

TEST_F(InspectorWindow, TheEditorChoiceChecksTheEditorInUse) {
  Choose({FFirst});
  Ref<IInspectorNode> multi = Row("Multi");
  ASSERT_TRUE(multi);
  Host()->MoveToNode(multi);
  Host()->DoSelectEditor(multi);
  TMenuItem* items = Host()->SelectEditorPopupMenu()->Items();
  ASSERT_EQ(items->Count(), 3);
  const int32_t inUse = multi->GetEditorIndex();
  for (int32_t i = 0; i < items->Count(); ++i) EXPECT_EQ(items->Items(i)->Checked(), i == inUse) << i;
  items->Items(inUse)->Click();
  EXPECT_EQ(multi->GetEditorIndex(), inUse);
  const int32_t other = (inUse + 1) % 3;
  items->Items(other)->Click();
  EXPECT_EQ(Row("Multi")->GetEditorIndex(), other);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QMenu")) w->close();
}

// A number's row with its in-place form open (the bar under the row) is as
// tall as the row and the form; the gutter beside the form is painted as the
// row's own, not left unpainted.
TEST_F(InspectorWindow, TheGutterBesideAnOpenInplaceFormIsPainted) {
  Choose({FFirst});
  Ref<IInspectorNode> row = Row("Shared");
  ASSERT_TRUE(row);
  auto* node = dynamic_cast<TInspectorPropertyNode*>(row.Get());
  ASSERT_NE(node, nullptr);
  const int32_t rowHeight = row->GetHeight();
  node->SetExpanded(true);
  node->InvalidateCaches();
  Application->DrainMessages();
  const int32_t formHeight = row->GetHeight() - rowHeight;
  ASSERT_GT(formHeight, 0);
  Host()->Invalidate();
  Application->ProcessMessages();
  const QImage shot = Host()->Widget()->grab().toImage();
  const int32_t top = Host()->GetNodeTop(row);
  const QRgb gutter = shot.pixel(2, top + rowHeight / 2);
  for (int32_t y = top + rowHeight; y < top + rowHeight + formHeight; ++y) EXPECT_EQ(shot.pixel(2, y), gutter) << y;
  node->SetExpanded(false);
  node->InvalidateCaches();
  Application->DrainMessages();
}

// Two components that refer to each other, and one that refers to itself:
// selecting one shows its rows, the reference summarises the other object
// once (the object shown above it is left empty), the other's reference back
// lists no rows of its own, and a filter (which opens every row) and Expand
// All end. The summary and the rows unfolded the cycle without end (a
// stack overflow).
TEST_F(InspectorWindow, ComponentsReferringToEachOtherUnfoldOnceInRowsFiltersAndExpandAll) {
  TITLinked* a = TITLinked::Create(FRoot);
  a->SetName("A");
  TITLinked* b = TITLinked::Create(FRoot);
  b->SetName("B");
  a->FPartner = b;
  b->FPartner = a;
  b->FWeight = 3;
  auto rows = [&] {
    String text;
    for (const Ref<IInspectorNode>& row : Host()->VisibleRows()) {
      Ref<IPropertyEditor> editor =
          row->GetMember() ? row->GetMember()->GetEditor().Query<IPropertyEditor>() : nullptr;
      text += (text.empty() ? "" : "; ") + row->GetName() + "/" + IntToStr(row->GetLevel()) +
              (editor ? "=" + editor->GetDisplayValue(nullptr) : String()) + (row->GetIsDefault() ? "" : " *");
    }
    return text;
  };
  Choose({a});
  ASSERT_TRUE(Row("Partner"));
  EXPECT_TRUE(Row("Partner")->GetCanExpand());
  Row("Partner")->SetIsExpanded(true);
  Host()->UpdateHeight();
  EXPECT_EQ(rows(), "Miscellaneous/0; Name/0=A; Partner/0=(Name=B,Partner=,Weight=3) *; Name/1=B; "
                    "Partner/1=(Name=A,Partner=,Weight=0); Weight/1=3 *; Weight/0=0");
  for (const Ref<IInspectorNode>& row : Host()->VisibleRows())
    if (row->GetLevel() == 1 && row->GetName() == "Partner") {
      EXPECT_FALSE(row->GetCanExpand()) << "back to A";
    }
  FForm->FilterEdit->SetText("Weight");
  EXPECT_EQ(Names(), (std::vector<String>{"Miscellaneous", "Partner", "Weight", "Weight"}));
  FForm->FilterEdit->SetText("");
  FForm->ExpandSpeedButtonClick(nullptr);
  EXPECT_EQ(Names().size(), 7u);
  EXPECT_EQ(Host()->Height(), RowsHeight());
  // A reference to itself: no summary, no rows.
  a->FPartner = a;
  Choose({b});
  Choose({a});
  ASSERT_TRUE(Row("Partner"));
  EXPECT_FALSE(Row("Partner")->GetCanExpand());
  EXPECT_EQ(rows(), "Miscellaneous/0; Name/0=A; Partner/0=; Weight/0=0");
}

TEST_F(InspectorWindow, LargeFontIsStoredHoweverTheOptionsAreClosed) {
  for (bool viaCloseBox : {false, true}) {
    SCOPED_TRACE(viaCloseBox);
    const bool want = !FForm->LargeFont();
    TPoint placed;
    TObjectInspectorForm::SetupFormShown() = [&](TObjectInspectorSetupForm* AForm) {
      placed = {AForm->Left() + AForm->Width(), AForm->Top()};
      QTimer::singleShot(0, [AForm, want, viaCloseBox] {
        AForm->LargeFontCheckBox->SetChecked(want);
        if (viaCloseBox)
          AForm->Close();
        else
          AForm->SetModalResult(mrOk);
      });
    };
    FForm->SetupButtonClick(nullptr);
    TObjectInspectorForm::SetupFormShown() = nullptr;
    EXPECT_EQ(placed, FForm->SetupButton->ClientToScreen(TPoint{FForm->SetupButton->Width(), 0}));
    EXPECT_EQ(FForm->LargeFont(), want);
    EXPECT_NE(FSettings->Settings().find("[Software\\Korvane\\PinlaceStudio\\Inspector]"), std::string::npos);
    EXPECT_NE(FSettings->Settings().find(want ? "\"LargeFont\"=dword:00000001" : "\"LargeFont\"=dword:00000000"),
              std::string::npos)
        << FSettings->Settings();
    EXPECT_EQ(FForm->SelectedComponentTypePanel->Height(), want ? 30 : 15);
    EXPECT_EQ(Host()->InplaceEdit()->Font()->Size(), want ? 16 : 8);
  }
  // Read back when the window is made again.
  TObjectInspectorForm::SetupFormShown() = nullptr;
  const bool stored = FForm->LargeFont();
  Open(false);
  EXPECT_EQ(FForm->LargeFont(), stored);
}

} // namespace
