// The inspector's scroll box: focusing a child far down keeps the position
// the user scrolled to, where a plain scroll box brings the child into view.
#include <gtest/gtest.h>

#include "Inspector.ScrollBox.h"
#include "VCLTestSupport.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// Holds the focus first, so that moving to the edit is a real focus change inside the same box.
class TFocusTarget : public TCustomControl {
  KV_CLASS_INLINE(TFocusTarget, TCustomControl)
public:
  explicit TFocusTarget(TComponent* AOwner) : TCustomControl(AOwner) { SetTabStop(true); }
};

class InspectorScrollBox : public FormTest {};

TEST_F(InspectorScrollBox, FocusingAChildKeepsTheScrollPosition) {
  struct TCase {
    const char* Name;
    bool Inspector;
  };
  for (const TCase& c : {TCase{"plain scroll box", false}, TCase{"inspector scroll box", true}}) {
    SCOPED_TRACE(c.Name);
    TScrollBox* box = c.Inspector ? TInspectorScrollBox::Create(Form) : TScrollBox::Create(Form);
    box->SetParent(Form);
    // The inspector box aligns itself to the form, which the second test checks; the plain one
    // needs it set here so that both cases fill the form.
    if (!c.Inspector) box->SetAlign(alClient);
    auto* grid = TPanel::Create(Form);
    grid->SetParent(box);
    grid->SetBounds(0, 0, 100, 2000);
    auto* top = TFocusTarget::Create(Form);
    top->SetBounds(5, 5, 60, 21);
    top->SetParent(grid);
    auto* edit = TEdit::Create(Form);
    edit->SetBounds(5, 1500, 60, 21);
    edit->SetParent(grid);
    Application->DrainMessages();
    top->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return top->Focused(); }));
    box->VertScrollBar()->SetPosition(300);
    edit->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); }));
    Application->DrainMessages();
    // The edit spans 1500 to 1521 in the panel. The plain box scrolls just until its bottom edge,
    // 1521, meets the lower edge of the client area, while the inspector box stays at 300.
    if (c.Inspector)
      EXPECT_EQ(box->VertScrollBar()->Position(), 300);
    else
      EXPECT_EQ(box->VertScrollBar()->Position(), 1521 - box->ClientRect().Height());
    // The control's top is at 5, above the current view, so an explicit request moves the position
    // to 5 in both cases.
    box->ScrollInView(top);
    EXPECT_EQ(box->VertScrollBar()->Position(), 5) << "scrolling on request still works";
    // Removes the first case's box before the second one is placed on the same form.
    FreeAndNil(box);
  }
}

TEST_F(InspectorScrollBox, IsClientAlignedAndScrolls16PixelsALineWhileTracking) {
  auto* box = TInspectorScrollBox::Create(Form);
  EXPECT_EQ(box->Align(), alClient);
  EXPECT_EQ(box->VertScrollBar()->Increment(), 16);
  EXPECT_TRUE(box->VertScrollBar()->Tracking());
}

} // namespace
} // namespace Korvane
