// What the real-input tests of the main window's diagram share: a box's pin
// point, a diagram point on the screen (the graph's zoom, the canvas, the
// screen), a point of a routed wire that the graph answers with that wire
// alone, the first control of a class inside a control, pixels (the red of a
// trace, say) counted on the screen inside a control, a toolbox tile
// brought into view with the point a click on it takes, and the previews the
// canvas shows against its boxes.
#pragma once

#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ComponentToolbarItems.h"
#include "ComponentToolbarUnit.h"
#include "MainFormUnit.h"
#include "RZEditorComponent.h"
#include "RZEditorDesigner.h"
#include "RZEditorDrawForm.h"
#include "RZEditorGraph.h"
#include "RZEditorToolForm.h"
#include "ShellInputSupport.h"

namespace Korvane {

// The tile AName of the toolbox's category ACategory, the category opened and
// the tile scrolled into view (nullptr when there is none).
inline TComponentItem* ShowToolboxTile(TMainForm* AForm, const String& ACategory, const String& AName) {
  TComponentToolbarHost* host = AForm->ComponentToolbarForm()->Host();
  TComponentItem* tile = nullptr;
  for (const Ref<IBasicComponentItem>& item : host->Items().GetFilteredItems())
    if (auto* c = dynamic_cast<TComponentCategoryItem*>(item.Get()); c && c->GetCaption() == ACategory) {
      c->Expand();
      for (const Ref<IBasicComponentItem>& t : c->GetItems().GetFilteredItems())
        if (t->GetName() == AName) tile = dynamic_cast<TComponentItem*>(t.Get());
    }
  if (!tile) return nullptr;
  host->UpdatePositions();
  tile->ScrollToView();
  Application->DrainMessages();
  return tile;
}

// The screen point inside a tile's picture, where a click or a drag takes it.
inline TPoint ToolboxTilePoint(TMainForm* AForm, TComponentItem* ATile) {
  const TPoint p = ATile->GetAbsPosition();
  return AForm->ComponentToolbarForm()->Host()->ClientToScreen(TPoint{p.X + 20, p.Y + 20});
}

// The tile AName, in whichever category holds it, shown and picked by a
// click (nullptr when there is none or the click did not pick it).
inline TComponentItem* PickToolboxTile(TMainForm* AForm, const String& AName) {
  TComponentItem* tile = nullptr;
  for (const Ref<IBasicComponentItem>& item : AForm->ComponentToolbarForm()->Host()->Items().GetFilteredItems())
    if (auto* c = dynamic_cast<TComponentCategoryItem*>(item.Get()))
      for (const Ref<IBasicComponentItem>& t : c->GetItems().GetFilteredItems())
        if (t->GetName() == AName) tile = ShowToolboxTile(AForm, c->GetCaption(), AName);
  if (!tile) return nullptr;
  Xdotool(MoveTo(ToolboxTilePoint(AForm, tile)) + " click 1");
  return PumpUntil([&] { return AForm->ComponentToolbarForm()->SelectedItem() == tile; }) ? tile : nullptr;
}

inline TRZEGraph* DiagramGraph(TMainForm* AForm) { return dynamic_cast<TRZEGraph*>(AForm->Graph().Get()); }

// The pin point AShortName ("Input", "Output", ...) of the box of the component ABox.
inline TRZEPinProxyPoint* BoxPin(TMainForm* AForm, const String& ABox, const String& AShortName) {
  TComponent* c = AForm->RootComponent() ? AForm->RootComponent()->FindComponent(ABox) : nullptr;
  TRZEComponent* box = c ? DiagramGraph(AForm)->GetProxiesList()->GetComponentProxy(c, false) : nullptr;
  if (!box) return nullptr;
  for (TRZEPinProxyPoint* p : box->GetAllPins()->Items())
    if (p->GetShortName() == AShortName) return p;
  return nullptr;
}

// The editor buttons of a box (not its Setup and DropDown buttons), laid out first as drawing would.
inline std::vector<TRZEButton*> EditorButtons(TRZEComponent* ABox) {
  std::vector<TRZEButton*> out;
  if (!ABox) return out;
  ABox->TestCalculateSize();
  for (TRZEObject* o : ABox->GetInnerObjects()->FButtonList->Items())
    if (auto* b = dynamic_cast<TRZEButton*>(o); b && b->GetNameBase() != "Setup" && b->GetNameBase() != "DropDown")
      out.push_back(b);
  return out;
}

inline TPoint DiagramToScreen(TMainForm* AForm, const TPoint& ADiagram) {
  const float z = DiagramGraph(AForm)->GetZoom();
  return AForm->DesignForm()->DrawForm->ClientToScreen(
      {int32_t(std::lround(ADiagram.X * z)), int32_t(std::lround(ADiagram.Y * z))});
}

// A diagram point on the routed path of the wire into ASink (its first) that
// the graph answers with that wire alone: no box, no other wire there.
inline std::optional<TPoint> OnWire(TMainForm* AForm, TRZEPinProxyPoint* ASink) {
  TRZELink* link = ASink && ASink->GetLinksCount() ? ASink->GetLinks(0) : nullptr;
  if (!link || !link->GetPathUpdated()) return std::nullopt;
  TRZEGraph* graph = DiagramGraph(AForm);
  const TCXRectF r = link->GetPathBounds();
  const int32_t y = int32_t(std::lround(r.Y + r.Height / 2));
  for (int32_t x = int32_t(r.X + r.Width / 3); x < int32_t(r.X + r.Width); ++x)
    for (int32_t dy = -int32_t(r.Height / 2); dy <= int32_t(r.Height / 2); ++dy)
      if (const TPoint p{x, y + dy}; link->HitTest(p) && graph->LinkHitTest(p) == link && !graph->ProxiHitTest(p))
        return p;
  return std::nullopt;
}

// Whether the forms shown on the canvas are exactly the preview windows of
// the boxes of ABoxes (nil: no such box), each box with an editor showing
// one: no preview left of a box that went, none missing.
inline ::testing::AssertionResult PreviewsShownAreTheBoxes(TRZDrawForm* ACanvas,
                                                           const std::vector<TRZEComponent*>& ABoxes) {
  std::set<TControl*> expected, found;
  for (TRZEComponent* box : ABoxes) {
    if (!box) continue;
    TControl* window = box->GetHostedWindow() ? box->GetHostedWindow()->GetWindow(ACanvas) : nullptr;
    if (!window) return ::testing::AssertionFailure() << box->GetName() << " shows no preview";
    expected.insert(window);
  }
  for (int32_t i = 0; i < ACanvas->ControlCount(); ++i)
    if (auto* form = dynamic_cast<TCustomForm*>(ACanvas->Controls(i)); form && form->Visible()) found.insert(form);
  if (found == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << found.size() << " preview(s) on the canvas for " << expected.size()
                                       << " box(es) showing one";
}

// The first control of the class inside AControl (itself included).
inline TControl* FindControl(TControl* AControl, const String& AClass) {
  if (!AControl) return nullptr;
  if (AControl->ClassName() == AClass) return AControl;
  if (auto* w = dynamic_cast<TWinControl*>(AControl))
    for (int32_t i = 0; i < w->ControlCount(); ++i)
      if (TControl* c = FindControl(w->Controls(i), AClass)) return c;
  return nullptr;
}

// The screen's pixels inside the client rectangle AClient of AControl for
// which APixel(red, green, blue) holds, read by ImageMagick's import.
template <class F> int32_t ScreenPixels(TControl* AControl, const TRect& AClient, F&& APixel) {
  const TPoint at = AControl->ClientToScreen(TPoint{AClient.Left, AClient.Top});
  const std::string crop = std::to_string(AClient.Right - AClient.Left) + "x" +
                           std::to_string(AClient.Bottom - AClient.Top) + "+" + std::to_string(at.X) + "+" +
                           std::to_string(at.Y);
  const std::string pixels = Xdotool("import -window root -crop " + crop + " -depth 8 txt:- | tail -n +2");
  int32_t n = 0;
  std::istringstream lines(pixels);
  for (std::string line; std::getline(lines, line);) {
    int r = 0, g = 0, b = 0;
    const size_t open = line.find('(');
    if (open != std::string::npos && std::sscanf(line.c_str() + open, "(%d,%d,%d", &r, &g, &b) == 3)
      n += APixel(r, g, b) ? 1 : 0;
  }
  return n;
}

// The screen's pixels inside AControl that are a trace's red (no compositor
// blends a hint under the virtual server).
inline int32_t TracePixels(TControl* AControl) {
  return ScreenPixels(AControl, TRect{0, 0, AControl->Width(), AControl->Height()},
                      [](int r, int g, int b) { return r > 150 && g < 90 && b < 90; });
}

} // namespace Korvane
