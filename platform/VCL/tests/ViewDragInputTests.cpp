// Rows of a list view dragged by xdotool onto the nodes of a tree view in
// another form, in the virtual X server of InputTests.cpp's main: the list
// starts the drag itself (automatic drag mode) with a drag object of its own
// that carries the chosen drag image.
#include <QWidget>
#include <QWindow>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DragInputTestSupport.h"
#include "VCLTestSupport.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Controls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// Drag objects now alive: the constructor adds one and the destructor takes one away. The test
// never frees such an object itself, so zero after a drag shows that it was freed elsewhere.
int GLiveRowDrags = 0;

// The list's drag object: the dragged row's caption and the list's images,
// freed by the layer when the drag ends.
class TRowDragObject : public TDragControlObjectEx {
  KV_CLASS_INLINE(TRowDragObject, TDragControlObjectEx)
public:
  TRowDragObject(TControl* AControl, TDragImageList* AImages) : TDragControlObjectEx(AControl), FImages(AImages) {
    ++GLiveRowDrags;
  }
  ~TRowDragObject() override { --GLiveRowDrags; }
  TDragImageList* GetDragImages() override { return FImages; }
  String Row;

private:
  // Borrowed: the destructor leaves the list alone, and the test frees it after the last drag.
  TDragImageList* FImages;
};

// Only nodes without children take a row.
struct TRowLog {
  std::vector<String> Lines;
  TTreeView* Tree = nullptr;
  TDragImageList* Images = nullptr;
  // Hands the new object back through AObject. The caption is copied into Row here, so the later
  // log lines name the row that was selected when the drag began.
  void Start(TObject* ASender, TDragObject*& AObject) {
    auto* lv = static_cast<TListView*>(ASender);
    auto* o = TRowDragObject::Create(lv, Images);
    o->Row = lv->Selected() ? lv->Selected()->Caption() : String("none");
    AObject = o;
  }
  // A source of another class casts to null and is refused, as is a point with no node. With Beta
  // dragged, Cat gives "over Cat from Beta yes", while Animals, which has a child, gives "over
  // Animals from Beta no". Leaving adds no line, so the last entry still names the last node
  // tried.
  void Over(TObject*, TObject* ASource, int32_t X, int32_t Y, TDragState AState, bool& AAccept) {
    TTreeNode* n = Tree->GetNodeAt(X, Y);
    auto* row = dynamic_cast<TRowDragObject*>(ASource);
    AAccept = row && n && !n->HasChildren();
    if (AState != dsDragLeave)
      Lines.push_back("over " + (n ? n->Text() : String("nil")) + " from " + (row ? row->Row : String("?")) +
                      (AAccept ? " yes" : " no"));
  }
  // The unchecked cast relies on Over having accepted nothing but a TRowDragObject.
  void Drop(TObject*, TObject* ASource, int32_t X, int32_t Y) {
    TTreeNode* n = Tree->GetNodeAt(X, Y);
    Lines.push_back("drop " + static_cast<TRowDragObject*>(ASource)->Row + " on " + (n ? n->Text() : String("nil")));
  }
  void End(TObject*, TObject* ATarget, int32_t, int32_t) {
    Lines.push_back(String("end ") + (ATarget == Tree ? "tree" : ATarget ? "other" : "nil"));
  }
};

// Returns the form still hidden, so the caller can fill it first and must call Show itself.
TForm* ShownForm(TRect ABounds) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBoundsRect(ABounds);
  return form;
}

TPoint Inside(TControl* AControl, const TRect& R) { return AControl->ClientToScreen({R.Left + 3, R.Top + 3}); }

TEST(RealViewDrag, ARowDraggedFromAListViewDropsOnlyOnTheTreeNodeThatAccepts) {
  TRowLog log;
  TForm* left = ShownForm({40, 300, 240, 520});
  TListView* lv = TListView::Create(left);
  lv->SetAlign(alClient);
  lv->SetViewStyle(vsReport);
  lv->SetParent(left);
  lv->Columns()->Add()->SetCaption("Name");
  for (const char* name : {"alpha", "Beta", "gamma"}) lv->Items()->Add()->SetCaption(name);
  lv->SetDragMode(dmAutomatic);
  lv->OnStartDrag = TStartDragEvent(&log, &TRowLog::Start);
  lv->OnEndDrag = TEndDragEvent(&log, &TRowLog::End);

  TForm* right = ShownForm({400, 300, 640, 520});
  TTreeView* tv = TTreeView::Create(right);
  tv->SetAlign(alClient);
  tv->SetParent(right);
  TTreeNode* animals = tv->Items()->Add(nullptr, "Animals");
  TTreeNode* cat = tv->Items()->AddChild(animals, "Cat");
  // Cat has to be visible under its parent to have a place on screen that the pointer can reach.
  tv->FullExpand();
  log.Tree = tv;
  tv->OnDragOver = TDragOverEvent(&log, &TRowLog::Over);
  tv->OnDragDrop = TDragDropEvent(&log, &TRowLog::Drop);

  for (TForm* f : {left, right}) {
    f->Show();
    ASSERT_TRUE(PumpUntil([&] { return f->Widget()->windowHandle()->isExposed(); }));
  }
  Application->DrainMessages();

  TImageList* images = TImageList::Create();
  TBitmap* plain = TBitmap::Create();
  plain->SetPixelFormat(pf24bit);
  plain->SetSize(16, 16);
  plain->Canvas()->Brush()->SetColor(clGray);
  plain->Canvas()->FillRect({0, 0, 16, 16});
  TBitmap* magenta = TBitmap::Create();
  magenta->SetPixelFormat(pf24bit);
  magenta->SetSize(16, 16);
  magenta->Canvas()->Brush()->SetColor(clFuchsia);
  magenta->Canvas()->FillRect({0, 0, 16, 16});
  images->Add(plain, nullptr);
  images->Add(magenta, nullptr);
  // The hot spot (5, 2) puts the image's corner 5 pixels left of the pointer and 2 above it. The
  // first image is gray, so showing the wrong one would leave no magenta to find.
  images->SetDragImage(1, 5, 2); // the second image is the one dragged
  log.Images = images;
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(left->Widget()->winId())));

  const TPoint from = Inside(lv, lv->Items()->Item(1)->DisplayRect(drLabel));
  const TPoint onAnimals = Inside(tv, animals->DisplayRect(true));
  const TPoint onCat = Inside(tv, cat->DisplayRect(true));
  struct TCase {
    const char* Name;
    TPoint Release;
    std::vector<String> Tail; // the last entries of the log
  };
  const TCase cases[] = {
      {"released on the accepting leaf", onCat, {"drop Beta on Cat", "end tree"}},
      {"released on the refusing parent", onAnimals, {"over Animals from Beta no", "end nil"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Lines left from the previous case would satisfy the waits below before this drag had got
    // anywhere.
    log.Lines.clear();
    // The button stays down when this command ends. The 10 pixel step gives the list movement over
    // itself before the pointer crosses to the other form.
    ASSERT_TRUE(Xdotool("mousemove --sync " + At(from) + " mousedown 1 mousemove --sync " + At({from.X + 10, from.Y}) +
                        " mousemove --sync " + At(onAnimals)));
    ASSERT_TRUE(PumpUntil([&] { return Seen(log.Lines, "over Animals from Beta no"); }))
        << ::testing::PrintToString(log.Lines);
    EXPECT_EQ(lv->Selected(), lv->Items()->Item(1)) << "the press selected the row it started on";
    QRect box;
    // The lambda stores each reading in box, so a failure prints the last rectangle seen. With the
    // pointer at (410, 320) the image must be at (405, 318).
    EXPECT_TRUE(PumpUntil([&] { return (box = MagentaOnScreen()) == QRect(onAnimals.X - 5, onAnimals.Y - 2, 16, 16); }))
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    ASSERT_TRUE(Xdotool("mousemove --sync " + At(onCat)));
    ASSERT_TRUE(PumpUntil([&] { return Seen(log.Lines, "over Cat from Beta yes"); }))
        << ::testing::PrintToString(log.Lines);
    EXPECT_TRUE(PumpUntil([&] { return (box = MagentaOnScreen()) == QRect(onCat.X - 5, onCat.Y - 2, 16, 16); }))
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    if (c.Release.X != onCat.X || c.Release.Y != onCat.Y) {
      ASSERT_TRUE(Xdotool("mousemove --sync " + At(c.Release)));
      // Looks at the last entry, since the first crossing already logged this same line and a
      // search of the whole log would succeed at once.
      ASSERT_TRUE(PumpUntil([&] { return log.Lines.back() == "over Animals from Beta no"; }))
          << ::testing::PrintToString(log.Lines);
    }
    ASSERT_TRUE(Xdotool("mouseup 1"));
    // The release is handled some time after xdotool returns; rfind at position 0 tests whether
    // the last line starts with "end ".
    ASSERT_TRUE(PumpUntil([&] { return log.Lines.back().rfind("end ", 0) == 0; })) << ::testing::PrintToString(log.Lines);
    // Keeps the iterator arithmetic below inside the log. In the refused case the tail also shows
    // that no drop line came between the last "over" and "end nil".
    ASSERT_GE(log.Lines.size(), c.Tail.size());
    EXPECT_EQ(std::vector<String>(log.Lines.end() - c.Tail.size(), log.Lines.end()), c.Tail)
        << ::testing::PrintToString(log.Lines);
    EXPECT_FALSE(lv->Dragging());
    EXPECT_EQ(GLiveRowDrags, 0);
    EXPECT_TRUE(PumpUntil([] { return MagentaOnScreen().isEmpty(); })) << "the drag image goes with the drag";
  }

  // The views go with the forms that own them, while log, which their handlers point to, still
  // exists. The bitmaps and the image list have no owner, so each is freed by hand.
  left->Free();
  right->Free();
  plain->Free();
  magenta->Free();
  images->Free();
}

} // namespace
} // namespace Korvane
