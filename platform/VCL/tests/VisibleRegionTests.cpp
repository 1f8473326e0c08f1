// The visible region of a window: clipped by its parents, its shape and the
// siblings stacked above.
#include <QWidget>

#include <gtest/gtest.h>

#include "VCLTestSupport.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.LayeredWindows.h"

namespace Korvane {
namespace {

using namespace VCLTest;

TEST_F(FormTest, TheVisibleRegionLeavesOutWhatParentsCutAndSiblingsCover) {
  auto* outer = TPanel::Create(Form);
  outer->SetBounds(10, 10, 200, 150);
  outer->SetParent(Form);
  auto* inner = TPanel::Create(Form);
  inner->SetBounds(150, 100, 100, 100); // reaches past the outer panel
  inner->SetParent(outer);
  auto* cover = TPanel::Create(Form);
  cover->SetBounds(160, 110, 20, 20); // above the inner panel
  cover->SetParent(outer);
  auto* below = TPanel::Create(Form);
  below->SetBounds(140, 90, 30, 30); // beneath it: covers nothing
  below->SetParent(outer);
  below->SendToBack();
  Application->DrainMessages();
  const TPoint o = outer->ClientToScreen({0, 0});
  HRGN r = CreateRectRgn(0, 0, 0, 0);

  struct Probe {
    int X, Y; // in the outer panel
    bool Clipped, Unclipped;
  } probes[] = {
      {151, 101, true, true},  {199, 149, true, true},   {200, 120, false, false}, {170, 150, false, false},
      {165, 115, false, true}, {179, 129, false, true},  {181, 115, true, true},   {149, 120, false, false},
  };
  for (bool clip : {true, false}) {
    ASSERT_EQ(GetVisibleRgn(inner->Handle(), r, clip), clip ? COMPLEXREGION : SIMPLEREGION);
    for (const Probe& p : probes)
      EXPECT_EQ(PtInRegion(r, o.X + p.X, o.Y + p.Y), clip ? p.Clipped : p.Unclipped)
          << p.X << "," << p.Y << (clip ? " clipping siblings" : "");
  }
  TRect box;
  GetVisibleRgn(inner->Handle(), r, false);
  GetRgnBox(r, &box);
  EXPECT_EQ(box, (TRect{o.X + 150, o.Y + 100, o.X + 200, o.Y + 150}));

  // The window's own shape, and a hidden window.
  SetWindowRgn(inner->Handle(), CreateEllipticRgn(0, 0, 100, 100), true);
  GetVisibleRgn(inner->Handle(), r, false);
  EXPECT_FALSE(PtInRegion(r, o.X + 151, o.Y + 101)) << "outside the ellipse";
  EXPECT_TRUE(PtInRegion(r, o.X + 190, o.Y + 140));
  inner->Hide();
  EXPECT_EQ(GetVisibleRgn(inner->Handle(), r, true), NULLREGION);
  EXPECT_EQ(GetVisibleRgn(HWND(999999), r, true), RGN_ERROR);
  DeleteObject(r);
}

} // namespace
} // namespace Korvane
