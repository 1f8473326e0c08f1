// Drag and drop from xdotool in the virtual X server of InputTests.cpp's
// main: from a box in one form to a box in another, with a drag object of
// the source's own and its drag image under the pointer.
#include <QWidget>
#include <QWindow>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DragInputTestSupport.h"
#include "VCLTestSupport.h"
#include "Vcl.Controls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// Drags a box's image from one form to another with real pointer input and checks three things:
// the log of drag events, where the magenta image stands on the screen, and how many drag objects
// are alive. A press on the source box begins a drag, DoStartDrag supplies a TBoxDragObject, and
// the target's handlers write to a log that both boxes share. Input comes from outside the
// process, so the test pumps events until the expected entry or picture appears before it sends
// the next step. This counter goes up and down with the drag objects and must be back at 0 after a
// drag.
int GLive = 0;

// The source's drag object: carries the source's images, freed by the layer.
class TBoxDragObject : public TDragControlObjectEx {
  KV_CLASS_INLINE(TBoxDragObject, TDragControlObjectEx)
public:
  TBoxDragObject(TControl* AControl, TDragImageList* AImages) : TDragControlObjectEx(AControl), FImages(AImages) {
    ++GLive;
  }
  ~TBoxDragObject() override { --GLive; }
  TDragImageList* GetDragImages() override { return FImages; }

private:
  // Borrowed: the destructor leaves the list alone, so it must outlive the drag. The test frees it
  // last.
  TDragImageList* FImages;
};

class TDragBox : public TCustomControl {
  KV_CLASS_INLINE(TDragBox, TCustomControl)
public:
  using TCustomControl::TCustomControl;
  // Used without a null check by the drag handlers, so it must be set before the box can take part
  // in a drag.
  std::vector<std::string>* Log = nullptr;
  bool Accept = true;
  // Also the switch that makes a box a source: where it is null, a press starts no drag.
  TDragImageList* Images = nullptr;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clWhite);
    Canvas()->FillRect(ClientRect());
  }
  void MouseDown(TMouseButton, TShiftState, int32_t, int32_t) override {
    // Not immediate: the drag becomes active once the pointer has gone more than 4 pixels, which
    // the test's first move of 10 does.
    if (Images) BeginDrag(false, 4);
  }
  void DoStartDrag(TDragObject*& AObject) override { AObject = TBoxDragObject::Create(this, Images); }
  void DragOver(TObject* ASource, int32_t X, int32_t Y, TDragState AState, bool& AAccept) override {
    AAccept = Accept;
    // Enter and move give the same "over" entry and leave gives none. The cast shows that the
    // handler receives the supplied object and not the control.
    if (AState != dsDragLeave && dynamic_cast<TBoxDragObject*>(ASource))
      Log->push_back("over " + Name() + " " + std::to_string(X) + "," + std::to_string(Y));
  }
  void DoEndDrag(TObject* ATarget, int32_t X, int32_t Y) override {
    // A null target means that nothing was dropped. The static_cast relies on a target being a
    // component, as the boxes here are.
    Log->push_back("end " + (ATarget ? static_cast<TComponent*>(ATarget)->Name() : std::string("nil")) + " " +
                   std::to_string(X) + "," + std::to_string(Y));
  }

public:
  void DragDrop(TObject* ASource, int32_t X, int32_t Y) override {
    if (dynamic_cast<TBoxDragObject*>(ASource)) Log->push_back("drop " + std::to_string(X) + "," + std::to_string(Y));
  }
};

// The form owns the box, which comes back through ABox. Without a border the client area starts at
// the form's corner, and alClient lets the box fill it.
TForm* BoxForm(TRect ABounds, const char* AName, TDragBox*& ABox, std::vector<std::string>* ALog) {
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBoundsRect(ABounds);
  ABox = TDragBox::Create(form);
  ABox->SetName(AName);
  ABox->SetAlign(alClient);
  ABox->SetParent(form);
  ABox->Log = ALog;
  form->Show();
  // Waits for the window to be really on the screen, as input would miss it before. EXPECT and not
  // ASSERT, which cannot be used in a function that returns a value.
  EXPECT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle()->isExposed(); }));
  return form;
}

TEST(RealDrag, FromOneFormToAnotherTheImageFollowsTheAcceptDecidesAndEscCancels) {
  std::vector<std::string> log;
  TDragBox* source = nullptr;
  TDragBox* target = nullptr;
  TForm* left = BoxForm({40, 40, 240, 240}, "Source", source, &log);
  TForm* right = BoxForm({400, 40, 640, 240}, "Target", target, &log);
  Application->DrainMessages();

  TImageList* images = TImageList::Create();
  TBitmap* magenta = TBitmap::Create();
  magenta->SetPixelFormat(pf24bit);
  magenta->SetSize(16, 16);
  // clFuchsia is full red and blue without green, the exact colour MagentaOnScreen searches for.
  magenta->Canvas()->Brush()->SetColor(clFuchsia);
  magenta->Canvas()->FillRect({0, 0, 16, 16});
  images->Add(magenta, nullptr);
  // Picks image 0 with its hot spot at 3,4, so the picture's corner lies 3 left of the pointer and
  // 4 above it.
  images->SetDragImage(0, 3, 4);
  source->Images = images;
  // The Escape sent near the end goes to the window with the focus, so the source's form must have
  // it.
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(left->Widget()->winId())));

  // The points are taken in the boxes' client coordinates, so that p1 is the 30,40 and p2 the
  // 90,110 that the target logs.
  const TPoint from = source->ClientToScreen({20, 20});
  const TPoint p1 = target->ClientToScreen({30, 40});
  const TPoint p2 = target->ClientToScreen({90, 110});
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accepted" : "refused");
    log.clear();
    target->Accept = accept;
    ASSERT_TRUE(Xdotool("mousemove --sync " + At(from) + " mousedown 1 mousemove --sync " + At({from.X + 10, from.Y}) +
                        " mousemove --sync " + At(p1)));
    ASSERT_TRUE(PumpUntil([&] { return Seen(log, "over Target 30,40"); })) << ::testing::PrintToString(log);
    QRect box;
    // Polled, because the image may reach the screen after the log entry. Equality of the whole
    // box also rules out a second or leftover image: with p1 at 430,80 it must be 16 by 16 at
    // 427,76.
    EXPECT_TRUE(PumpUntil([&] { return (box = MagentaOnScreen()) == QRect(p1.X - 3, p1.Y - 4, 16, 16); }))
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    ASSERT_TRUE(Xdotool("mousemove --sync " + At(p2)));
    ASSERT_TRUE(PumpUntil([&] { return Seen(log, "over Target 90,110"); })) << ::testing::PrintToString(log);
    EXPECT_TRUE(PumpUntil([&] { return (box = MagentaOnScreen()) == QRect(p2.X - 3, p2.Y - 4, 16, 16); }))
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    ASSERT_TRUE(Xdotool("mouseup 1"));
    // rfind with position 0 tests whether the entry starts with "end ". The release is handled
    // some time after xdotool sends it, hence the wait.
    ASSERT_TRUE(PumpUntil([&] { return !log.empty() && log.back().rfind("end ", 0) == 0; })) << ::testing::PrintToString(log);
    if (accept) {
      EXPECT_TRUE(Seen(log, "drop 90,110"));
      EXPECT_EQ(log.back(), "end Target 90,110");
    } else {
      EXPECT_FALSE(Seen(log, "drop 90,110"));
      // A refused drop reports no target and 0,0, not the point of the release.
      EXPECT_EQ(log.back(), "end nil 0,0");
    }
    EXPECT_EQ(GLive, 0);
    EXPECT_TRUE(PumpUntil([] { return MagentaOnScreen().isEmpty(); })) << "the drag image goes with the drag";
  }

  // Esc cancels: no drop, and the release afterwards drops nothing either.
  log.clear();
  target->Accept = true;
  ASSERT_TRUE(Xdotool("mousemove --sync " + At(from) + " mousedown 1 mousemove --sync " + At({from.X + 10, from.Y}) +
                      " mousemove --sync " + At(p1)));
  ASSERT_TRUE(PumpUntil([&] { return Seen(log, "over Target 30,40"); })) << ::testing::PrintToString(log);
  ASSERT_TRUE(Xdotool("key Escape"));
  // The cancel must have been handled before the button goes up, or the release could still count
  // as a drop.
  ASSERT_TRUE(PumpUntil([&] { return !log.empty() && log.back() == "end nil 0,0"; })) << ::testing::PrintToString(log);
  ASSERT_TRUE(Xdotool("mouseup 1"));
  Application->DrainMessages();
  EXPECT_FALSE(Seen(log, "drop 30,40"));
  EXPECT_FALSE(source->Dragging());
  EXPECT_EQ(GLive, 0);

  // The forms go first, since the source box still points at the image list.
  left->Free();
  right->Free();
  magenta->Free();
  images->Free();
}

} // namespace
} // namespace Korvane
