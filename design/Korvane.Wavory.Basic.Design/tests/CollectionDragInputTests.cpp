// The persistent collection editor under a real pointer (xdotool) in a
// virtual X server of its own: a palette class dragged onto a row is inserted
// before it, a row dragged onto another row moves before it, a row dragged onto
// the palette is deleted, Copy Type Name reaches another program's
// clipboard (xclip), and a row's name edited with F2 and Enter. Positions
// come from the live rows and nodes. Rows dropped where they stand and the
// Delete key in the palette's filter box change nothing.
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "CollectionTestClasses.h"
#include "DesignTestSupport.h"
#include "Korvane.MainThread.h"
#include "Korvane.PersistentCollectionEditorFormUnit.h"
#include "RealInputTestMain.h"

namespace Korvane::DesignTest {
namespace {

// Serves the event loop until ADone answers true; false after ten seconds.
template <class F> bool Pump(F&& ADone) {
  QElapsedTimer t;
  t.start();
  while (!ADone()) {
    if (t.elapsed() > 10000) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    ProcessMainThreadExecuteQueueAll();
  }
  return true;
}

bool Shell(const std::string& ACommand) { return std::system((ACommand + " >/dev/null 2>&1").c_str()) == 0; }

std::string Output(const std::string& ACommand) {
  std::string text;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(ACommand.c_str(), "r"), pclose);
  if (!pipe) return text;
  std::array<char, 256> buffer{};
  while (fgets(buffer.data(), int(buffer.size()), pipe.get())) text += buffer.data();
  return text;
}

// A press at AFrom, a move past the drag threshold, then, once the drag
// runs, moves to ATo and, once a target is under the pointer, the release.
bool Drag(const TPoint& AFrom, const TPoint& ATo, TControl* ATarget) {
  auto at = [](const TPoint& P) { return std::to_string(P.X) + " " + std::to_string(P.Y); };
  if (!Shell("xdotool mousemove " + at(AFrom) + " mousedown 1")) return false;
  // Along the row, so the pressed row stays the one under the pointer.
  if (!Shell("xdotool mousemove " + at(TPoint{AFrom.X + 12, AFrom.Y}))) return false;
  bool started = Pump([] { return DragObjectInProgress() != nullptr; });
  if (started) {
    Shell("xdotool mousemove " + at(TPoint{ATo.X, ATo.Y + 2}));
    Shell("xdotool mousemove " + at(ATo));
    started = Pump([&] { return !DragObjectInProgress() || DragObjectInProgress()->DragTarget() == ATarget; });
  }
  Shell("xdotool mouseup 1");
  return Pump([] { return DragObjectInProgress() == nullptr; }) && started;
}

bool Click(const TPoint& AAt) {
  return Shell("xdotool mousemove " + std::to_string(AAt.X) + " " + std::to_string(AAt.Y) + " click 1");
}

class TCollectionDragInput : public ::testing::Test {
protected:
  void SetUp() override {
    RegisterCollectionTestClasses();
    FRoot = TComponent::Create(static_cast<TComponent*>(nullptr));
    FOwner = TPCOwner::Create(FRoot);
    FDesigner = Ref<IDesigner>(TDesigner::Create());
    // Counts what the designer is told (a modification: a change it records).
    FRecorder = Ref<TDTRecorder>(TDTRecorder::Create());
    FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
    for (const char* name : {"A", "B", "C", "D"}) FOwner->Items()->Add(TPCRealItem::ClassInfo())->SetName(name);
    ShowPersistentCollectionEditor(FDesigner, nullptr, FOwner, FOwner->Items(), "Items");
    ASSERT_EQ(OpenPersistentCollectionEditors().size(), 1u);
    FForm = OpenPersistentCollectionEditors().front();
    FForm->SetBounds(60, 60, 600, 400);
    ASSERT_TRUE(Pump([&] {
      QWidget* w = static_cast<QWidget*>(FForm->ListView->Widget());
      return w && w->window()->windowHandle() && w->window()->windowHandle()->isExposed() &&
             FForm->SourceFrame->EnableDrag();
    }));
  }
  void TearDown() override {
    ClosePersistentCollectionEditors();
    Pump([] { return OpenPersistentCollectionEditors().empty(); });
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
    FreeObject(FRoot);
  }
  String Names() {
    String text;
    for (int32_t i = 0; i < FOwner->Items()->GetCount(); ++i) text += FOwner->Items()->GetName(i);
    return text;
  }
  // The middle of the rows of the client area that the control's own hit
  // test gives to AHit, in screen coordinates.
  template <class F> TPoint ScreenPointWhere(TControl* AControl, int32_t AX, F&& AHit) {
    int32_t first = -1, last = -1;
    for (int32_t y = 0; y < AControl->ClientHeight(); ++y)
      if (AHit(AX, y)) {
        if (first < 0) first = y;
        last = y;
      }
    EXPECT_GE(first, 0);
    return AControl->ClientToScreen(TPoint{AX, (first + last) / 2});
  }
  TPoint RowPoint(int32_t ARow) {
    TListItem* row = FForm->ListView->Items()->Item(ARow);
    const TRect r = row->DisplayRect(drLabel);
    return ScreenPointWhere(FForm->ListView, r.Left + 6, [&](int32_t X, int32_t Y) {
      return FForm->ListView->GetItemAt(X, Y) == row;
    });
  }
  TPoint NodePoint(const String& AText) {
    TTreeView* tree = FForm->SourceFrame->ClassesTreeView;
    for (int32_t i = 0; i < tree->Items()->Count(); ++i)
      if (TTreeNode* n = tree->Items()->Item(i); n->Text() == AText) {
        n->MakeVisible();
        const TRect r = n->DisplayRect(true);
        return ScreenPointWhere(tree, r.Left + 4, [&](int32_t X, int32_t Y) { return tree->GetNodeAt(X, Y) == n; });
      }
    ADD_FAILURE() << "no node " << AText;
    return TPoint{0, 0};
  }

  TComponent* FRoot = nullptr;
  TPCOwner* FOwner = nullptr;
  Ref<IDesigner> FDesigner;
  Ref<TDTRecorder> FRecorder;
  TKVPersistentCollectionEditorForm* FForm = nullptr;
};

TEST_F(TCollectionDragInput, APaletteClassDroppedOnARowIsInsertedBeforeIt) {
  const TPoint from = NodePoint("Integer"), to = RowPoint(1);
  ASSERT_TRUE(Drag(from, to, FForm->ListView));
  ASSERT_TRUE(Pump([&] { return FOwner->Items()->GetCount() == 5; })) << Names();
  EXPECT_EQ(FOwner->Items()->GetItem(1)->ClassType(), TPCIntItem::ClassInfo());
  EXPECT_EQ(FForm->ListView->Items()->Count(), 5);
  // Right after the drop a click on another class chooses it (the drag had
  // the release of the press the palette saw).
  TTreeView* tree = FForm->SourceFrame->ClassesTreeView;
  Click(NodePoint("Switch"));
  EXPECT_TRUE(Pump([&] { return tree->Selected() && tree->Selected()->Text() == "Switch"; }))
      << "chosen: " << (tree->Selected() ? tree->Selected()->Text() : String("none"));
}

TEST_F(TCollectionDragInput, ARowDroppedOnAnotherRowMovesThereAndOnThePaletteIsDeleted) {
  const TPoint from = RowPoint(0), to = RowPoint(2);
  ASSERT_TRUE(Drag(from, to, FForm->ListView));
  ASSERT_TRUE(Pump([&] { return Names() != "ABCD"; })) << Names();
  EXPECT_EQ(Names(), "BACD"); // before the row it was dropped on
  // The moved row is selected: dragged onto the palette it goes.
  ASSERT_TRUE(Pump([&] { return FForm->ListView->Selected() && FForm->SourceFrame->EnableDrag(); }));
  const int32_t selected = FForm->ListView->Selected()->Index();
  const String gone = FOwner->Items()->GetName(selected);
  ASSERT_TRUE(Drag(RowPoint(selected), NodePoint("Switch"), FForm->SourceFrame->ClassesTreeView));
  ASSERT_TRUE(Pump([&] { return FOwner->Items()->GetCount() == 3; })) << Names();
  EXPECT_EQ(Names().find(gone), String::npos);
}

TEST_F(TCollectionDragInput, CopyTypeNameReachesAnotherProgramsClipboard) {
  FOwner->Items()->Add(TPCSwitchItem::ClassInfo())->SetName("E");
  FForm->ItemModified();
  FForm->ListView->SetSelected(FForm->ListView->Items()->Item(4));
  FForm->CopyTypeNameActionExecute(nullptr);
  // xclip asks this program for the text: the event loop must serve it meanwhile.
  const std::string file = ::testing::TempDir() + "kv_copy_type_" + std::to_string(::getpid()) + ".txt";
  ASSERT_TRUE(Shell("(timeout 5 xclip -selection clipboard -o > '" + file + "' 2>/dev/null; echo >> '" + file + ".done') &"));
  ASSERT_TRUE(Pump([&] { return Output("cat '" + file + ".done' 2>/dev/null") != ""; }));
  EXPECT_EQ(Output("cat '" + file + "'"), "TPCSwitchItem");
  std::remove(file.c_str());
  std::remove((file + ".done").c_str());
}

// F2 on a chosen row and Enter with its name as it was is no rename: the
// designer hears nothing (the diagram is not marked modified and gets no
// undo step that changes nothing); a name typed in its place is one change.
TEST_F(TCollectionDragInput, F2AndEnterWithTheNameAsItWasTellsTheDesignerNothing) {
  TListView* list = FForm->ListView;
  ASSERT_TRUE(Click(RowPoint(1)));
  ASSERT_TRUE(Pump([&] { return list->Selected() == list->Items()->Item(1) && list->Focused(); }));
  const struct {
    const char* Typed; // over the name, which the open editor shows chosen
    const char* Names;
    int Told;
  } cases[] = {
      {"", "ABCD", 0},
      {"Z", "AZCD", 1},
      {"", "AZCD", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    const int before = FRecorder->Modified;
    ASSERT_TRUE(Shell("xdotool key F2"));
    ASSERT_TRUE(Pump([&] { return list->IsEditing(); }));
    if (*c.Typed) {
      ASSERT_TRUE(Shell(std::string("xdotool type ") + c.Typed));
    }
    ASSERT_TRUE(Shell("xdotool key Return"));
    ASSERT_TRUE(Pump([&] { return !list->IsEditing() && FForm->SourceFrame->EnableDrag(); }));
    EXPECT_EQ(Names(), c.Names);
    EXPECT_EQ(list->Items()->Item(1)->Caption(), String(c.Names).substr(1, 1));
    EXPECT_EQ(FRecorder->Modified - before, c.Told);
  }
}

// Rows dropped where they stand (a row on itself, a lone row on the one below
// it, a block on its own first row) move nothing: the designer hears nothing,
// so the diagram is not marked modified and gets no undo step that changes
// nothing. A row dropped above is one change.
TEST_F(TCollectionDragInput, RowsDroppedWhereTheyStandTellTheDesignerNothing) {
  TListView* list = FForm->ListView;
  const struct {
    std::vector<int32_t> Rows; // chosen with clicks (Ctrl for the others), the drag from the first
    int32_t Onto;
    const char* Names;
    int Told;
  } cases[] = {
      {{1}, 1, "ABCD", 0},
      {{1}, 2, "ABCD", 0},
      {{3}, 3, "ABCD", 0},
      {{1, 2}, 1, "ABCD", 0},
      {{2}, 0, "CABD", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rows from " << c.Rows.front() << " onto " << c.Onto);
    ASSERT_TRUE(Pump([&] { return FForm->SourceFrame->EnableDrag(); }));
    ASSERT_TRUE(Click(RowPoint(c.Rows.front())));
    for (size_t i = 1; i < c.Rows.size(); ++i) {
      const TPoint at = RowPoint(c.Rows[i]);
      ASSERT_TRUE(Shell("xdotool mousemove " + std::to_string(at.X) + " " + std::to_string(at.Y) +
                        " keydown ctrl click 1 keyup ctrl"));
    }
    ASSERT_TRUE(Pump([&] {
      if (list->SelCount() != int32_t(c.Rows.size())) return false;
      for (int32_t r : c.Rows)
        if (!list->Items()->Item(r)->Selected()) return false;
      return FForm->SourceFrame->EnableDrag();
    })) << "the rows are not chosen";
    Application->DrainMessages();
    const int before = FRecorder->Modified;
    ASSERT_TRUE(Drag(RowPoint(c.Rows.front()), RowPoint(c.Onto), list));
    Application->DrainMessages();
    EXPECT_EQ(Names(), c.Names);
    EXPECT_EQ(FRecorder->Modified - before, c.Told);
  }
}

// The Delete key in the palette's filter box deletes the character after the
// cursor, with a row chosen: the rows stay and the designer hears nothing
// (the window's Delete took the key and deleted the chosen row).
TEST_F(TCollectionDragInput, DeleteInTheFilterBoxEditsItsTextAndLeavesTheRows) {
  TListView* list = FForm->ListView;
  ASSERT_TRUE(Click(RowPoint(1)));
  ASSERT_TRUE(Pump([&] { return list->Selected() == list->Items()->Item(1); }));
  TEdit* filter = FForm->SourceFrame->FilterEdit;
  ASSERT_TRUE(Click(filter->ClientToScreen(TPoint{filter->ClientWidth() / 2, filter->ClientHeight() / 2})));
  ASSERT_TRUE(Pump([&] { return filter->Focused(); }));
  ASSERT_TRUE(Shell("xdotool type --delay 30 Reall"));
  ASSERT_TRUE(Pump([&] { return filter->Text() == "Reall"; })) << filter->Text();
  Application->DrainMessages();
  const int before = FRecorder->Modified;
  ASSERT_TRUE(Shell("xdotool key Left Delete"));
  EXPECT_TRUE(Pump([&] { return filter->Text() == "Real"; })) << filter->Text();
  Application->DrainMessages();
  EXPECT_EQ(Names(), "ABCD");
  EXPECT_EQ(FRecorder->Modified, before);
}

} // namespace
} // namespace Korvane::DesignTest

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
