// The pointer gestures of the diagram graph: the hit tests, the selection, the
// wires being drawn and the press, move and release a canvas forwards (rules
// in RZEditorGraph.h's opening comment).
#include <algorithm>
#include <cmath>

#include "RZEditorComponent.h"
#include "RZEditorGraph.h"
#include "RZPinList.h"

namespace Korvane {

KV_CLASS_IMPL(TRZEConnectingPinPoint)
KV_CLASS_IMPL(TRZConnectingPoints)

namespace {
// The pin points of a runtime pin list in list order (found again through
// the pins, since resizing a list makes its points anew).
std::vector<TRZEPinProxyPoint*> PinListPoints(TRZEGraph* AGraph, TRZBasicPinList* AList) {
  std::vector<TRZEPinProxyPoint*> points;
  if (!AList) return points;
  for (int32_t i = 0; i < AList->GetCount(); ++i)
    if (TRZEPinProxyPoint* point = AGraph->GetPinPointFromObject(AList->GetPin(i))) points.push_back(point);
  return points;
}

// The group class the pin's property names through the pin-group attribute, or nil.
TClass PinGroupOf(TRZEPinProxyPoint* APoint) {
  Ref<IPropertyInfo> info;
  if (!APoint->GetPropertyInfo(info)) return nullptr;
  auto* group = info->GetAttribute<RZPinGroupAttribute>();
  return group ? group->Group : nullptr;
}

// The rectangle between two corners, left <= right and top <= bottom.
TRect PosRect(const TPoint& A, const TPoint& B) {
  return {std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
}

TPoint Offset(const TPoint& AFrom, const TPoint& ATo) { return {ATo.X - AFrom.X, ATo.Y - AFrom.Y}; }
} // namespace

// ---------------------------------------------------------------------------
// The wires being drawn

TRZEConnectingPinPoint::TRZEConnectingPinPoint(TRZEPinProxyPoint* APoint) : FPoint(APoint) {
  if (APoint) FEndPos = {APoint->GetAbsoluteX(), APoint->GetAbsoluteY()};
}

void TRZConnectingPoints::Add(TRZEPinProxyPoint* APoint) {
  FItems.push_back(
      Ref<IRZEConnectingPinPoint>(static_cast<IRZEConnectingPinPoint*>(TRZEConnectingPinPoint::Create(APoint))));
  // The next update places every band, the new one too.
  FMousePos = {-100000, -100000};
}

void TRZConnectingPoints::Clear() {
  FItems.clear();
  FMousePos = {-100000, -100000};
}

void TRZConnectingPoints::RemovePoint(TRZEPinProxyPoint* APoint) {
  std::erase_if(FItems, [APoint](const Ref<IRZEConnectingPinPoint>& AItem) { return AItem->GetPoint() == APoint; });
}

void TRZConnectingPoints::UpdatePos(const TPoint& AMousePoint, TRZEGraph* AGraph) {
  const TPoint p = AGraph->RecalculateZoomPoint(AMousePoint);
  if (p == FMousePos) return;
  FMousePos = p;
  if (FItems.empty()) return;
  TRZEPinProxyPoint* main = GetMainPoint();
  auto* side = dynamic_cast<TRZEPinListProxySide*>(AGraph->FHighlightedElement);
  const bool overButton = side && side->GetButton()->HitTest(p);
  std::vector<TRZEPinProxyPoint*> accepting;
  int32_t offset = 0;
  if (!side) {
    TRZEPinProxyPoint* under = AGraph->PinHitTest(p);
    if (under && under->CanConnectTo(main, true)) {
      offset = under->GetAbsoluteY() - main->GetAbsoluteY();
      if (TClass group = PinGroupOf(under); group && under->GetOwner()) {
        std::vector<TRZEPinProxyPoint*> pins = under->GetOwner()->GetAllPins()->CopyItems();
        std::stable_sort(pins.begin(), pins.end(), [](TRZEPinProxyPoint* A, TRZEPinProxyPoint* B) {
          return A->GetAbsoluteY() < B->GetAbsoluteY();
        });
        auto at = std::find(pins.begin(), pins.end(), under);
        for (; at != pins.end(); ++at)
          if (PinGroupOf(*at) == group) accepting.push_back(*at);
      }
    }
  }
  const int32_t mainY = main->GetAbsoluteY();
  if (accepting.empty()) {
    const std::vector<TRZEPinProxyPoint*> listPins =
        side && !overButton ? PinListPoints(AGraph, side->GetPinList()->GetRuntimePinList())
                            : std::vector<TRZEPinProxyPoint*>();
    size_t cursor = 0;
    for (const Ref<IRZEConnectingPinPoint>& d : FItems) {
      TRZEPinProxyPoint* g = d->GetPoint();
      const int32_t dy = g->GetAbsoluteY() - mainY;
      d->SetCanConnect(false);
      d->SetEndPos(p.X, p.Y + dy);
      if (!side) {
        d->SetCanConnect(g->CanConnectTo(AGraph->PinHitTest({p.X, p.Y + dy}), true));
      } else if (overButton) {
        d->SetCanConnect(true);
      } else {
        while (cursor < listPins.size())
          if (g->CanConnectTo(listPins[cursor++], true)) {
            d->SetCanConnect(true);
            break;
          }
      }
    }
    return;
  }
  for (size_t i = 0; i < FItems.size(); ++i) {
    const Ref<IRZEConnectingPinPoint>& d = FItems[i];
    TRZEPinProxyPoint* g = d->GetPoint();
    const int32_t gy = g->GetAbsoluteY();
    while (accepting.size() > i && !accepting[i]->CanConnectTo(g, true))
      accepting.erase(accepting.begin() + static_cast<std::ptrdiff_t>(i));
    if (accepting.size() > i) {
      offset = accepting[i]->GetAbsoluteY() - gy;
      d->SetCanConnect(true);
      d->SetEndPos(p.X, accepting[i]->GetAbsoluteY());
    } else {
      d->SetCanConnect(false);
      d->SetEndPos(p.X, gy + offset);
    }
  }
}

// ---------------------------------------------------------------------------
// Hit tests

bool TRZEGraph::ProxiHitTest(const TPoint& APoint, TRZEBasicProxi*& AMainObject, TRZEHitTestObject*& ASubItem) {
  AMainObject = nullptr;
  ASubItem = nullptr;
  for (int32_t i = FProxiesList.GetCount() - 1; i >= 0; --i) {
    TRZEBasicProxi* box = FProxiesList.GetItem(i);
    TRZEHitTestObject* sub = nullptr;
    if (!box->GetIsContained() && box->HitTestElement(APoint, sub)) {
      AMainObject = box;
      ASubItem = sub;
      return true;
    }
  }
  return false;
}

TRZEButton* TRZEGraph::ButtonHitTest(const TPoint& APoint) {
  for (TRZEObject* o : FButtonList) {
    auto* button = static_cast<TRZEButton*>(o);
    if (button->HitTest(APoint)) return button;
  }
  return nullptr;
}

bool TRZEGraph::HitTest(const TPoint& APoint, TRZEObject*& AComponent, TRZEObject*& AElement) {
  const TPoint p = RecalculateZoomPoint(APoint);
  AComponent = AElement = nullptr;
  TRZEBasicProxi* box = nullptr;
  TRZEHitTestObject* sub = nullptr;
  if (!InConnecting()) {
    if (TRZEPinProxyPoint* pin = PinHitTest(p)) {
      AComponent = AElement = pin;
    } else if (TRZELink* link = LinkHitTest(p)) {
      AComponent = AElement = link;
    } else if (TRZEButton* button = ButtonHitTest(p)) {
      AComponent = button;
    } else if (ProxiHitTest(p, box, sub)) {
      AComponent = box;
      AElement = sub;
    }
    return AComponent != nullptr;
  }
  // While wires are drawn only what the main point can be joined to counts.
  TRZEPinProxyPoint* main = FConnectingPoints->GetMainPoint();
  if (TRZEPinProxyPoint* pin = PinHitTest(p); pin && main->CanConnectTo(pin, true)) {
    AComponent = pin;
    return true;
  }
  if (TRZELink* link = LinkHitTest(p);
      link && (main->CanConnectTo(link->GetBeginPoint(), true) || main->CanConnectTo(link->GetEndPoint(), true))) {
    AComponent = AElement = link;
    return true;
  }
  if (ProxiHitTest(p, box, sub) && sub && sub != box) {
    AElement = sub;
    return true;
  }
  return false;
}

TCursor TRZEGraph::SetCursor(const TPoint& APoint) {
  if (auto* side = dynamic_cast<TRZEPinListProxySide*>(FHighlightedElement))
    if (!InConnecting() && side->GetButton()->HitTest(RecalculateZoomPoint(FRealMousePos))) return crSizeNS;
  return FHighlightedComponent ? FHighlightedComponent->SetCursor(APoint) : TCursor(crDefault);
}

void TRZEGraph::ForgetElement(TRZEObject* AObject) {
  if (FHighlightedComponent == AObject) FHighlightedComponent = nullptr;
  if (FHighlightedElement == AObject) FHighlightedElement = nullptr;
  if (FMouseDownHitItem == AObject) FMouseDownHitItem = nullptr;
  if (FMouseDownHitSubItem == AObject) FMouseDownHitSubItem = nullptr;
  if (FMovedResizeButton == AObject) FMovedResizeButton = nullptr;
  if (FHighlightedResizeButton == AObject) FHighlightedResizeButton = nullptr;
}

// ---------------------------------------------------------------------------
// Selection

void TRZEGraph::AddSelection(TRZESelectableObject* AItem) {
  if (!AItem) return;
  FSelectedObjects->Add(AItem);
  if (FUpdater) FUpdater->ShowSelection();
}

void TRZEGraph::AddRemoveSelection(TRZESelectableObject* AItem) {
  if (!AItem) return;
  if (FSelectedObjects->Contains(AItem)) FSelectedObjects->Remove(AItem);
  else FSelectedObjects->Add(AItem);
  if (FUpdater) FUpdater->ShowSelection();
}

void TRZEGraph::Unselect() {
  if (FSelectedObjects->GetCount() == 0) return;
  FSelectedObjects->Clear();
  if (FUpdater) FUpdater->ShowSelection();
  Invalidate();
}

void TRZEGraph::SelectAll() {
  FSelectedObjects->Clear();
  for (TRZEBasicProxi* box : FProxiesList)
    if (!box->GetIsContained()) FSelectedObjects->Add(box);
  if (FUpdater) FUpdater->ShowSelection();
  Invalidate();
}

void TRZEGraph::AddRectSelection(const TRect& ARect) {
  if (FUpdater) FUpdater->BeginSelectionUpdate();
  for (TRZEBasicProxi* box : FProxiesList) {
    if (box->GetIsContained()) continue;
    const TPoint p = box->GetPosition();
    const TSize s = box->GetSize();
    if (p.X >= ARect.Left && p.Y >= ARect.Top && p.X + s.cx <= ARect.Right && p.Y + s.cy <= ARect.Bottom)
      FSelectedObjects->Add(box);
  }
  if (FUpdater) FUpdater->EndSelectionUpdate();
  Invalidate();
}

void TRZEGraph::RectSelection(const TRect& ARect) {
  FSelectedObjects->Clear();
  AddRectSelection(ARect);
}

// ---------------------------------------------------------------------------
// Wires

void TRZEGraph::BeginLink(TRZEPinProxyPoint* APinPoint) {
  if (APinPoint) FConnectingPoints->Add(APinPoint);
}

void TRZEGraph::PinClick(TRZEPinProxyPoint* APinPoint, bool AContinue) {
  if (!InConnecting()) BeginLink(APinPoint);
  else TestEndLink(APinPoint, AContinue);
}

bool TRZEGraph::InConnectingSink() {
  TRZEPinProxyPoint* main = FConnectingPoints->GetMainPoint();
  return dynamic_cast<TRZESinkPinPoint*>(main) || dynamic_cast<TRZEMultiSinkPinPoint*>(main);
}

void TRZEGraph::ClearSelection() {
  FConnectingPoints->Clear();
  FCanConnectCache[0].clear();
  FCanConnectCache[1].clear();
}

void TRZEGraph::Escape() {
  if (!InConnecting()) return;
  ClearSelection();
  Invalidate();
}

// ---------------------------------------------------------------------------
// Moving and creating

void TRZEGraph::DrawShadow(const TPoint& AOffset) {
  if (FSelectedObjects->GetCount() > 0) FOffset = AOffset;
}

TComponent* TRZEGraph::CreateComponentAt(const Ref<IClassTypeInfo>& AComponentTypeInfo, int32_t X, int32_t Y,
                                         bool ALoading) {
  if (!FDesigner) return nullptr;
  TComponent* c = FDesigner->CreateComponent(AComponentTypeInfo, ALoading);
  if (!c) return nullptr;
  MoveComponent(c, X, Y);
  FDesigner->SelectComponent(c);
  RefreshSelection();
  // The diagram with the new box is the base of the next step (a connection's
  // step would otherwise equal the creation's and be dropped).
  RefreshSnapshot();
  return c;
}

// ---------------------------------------------------------------------------
// Press, move, release

void TRZEGraph::UpdateHighlight(const TPoint& APos, bool AAlwaysTestButton) {
  TRZEObject* component = nullptr;
  TRZEObject* element = nullptr;
  HitTest(APos, component, element);
  const bool changed = component != FHighlightedComponent || element != FHighlightedElement;
  if (changed) {
    FHighlightedComponent = component;
    FHighlightedElement = element;
    Invalidate();
    if (FOnMouseOver) FOnMouseOver(this, component, element, APos.X, APos.Y);
  }
  TRZEPinListResizeButton* candidate = nullptr;
  if (!changed || AAlwaysTestButton)
    if (auto* side = dynamic_cast<TRZEPinListProxySide*>(FHighlightedElement);
        side && side->GetButton()->HitTest(RecalculateZoomPoint(APos)))
      candidate = side->GetButton();
  if (candidate != FHighlightedResizeButton) {
    FHighlightedResizeButton = candidate;
    Invalidate();
  }
}

void TRZEGraph::EndPress() {
  if (FResizeOverlayWindow && FMainMouseDown) FResizeOverlayWindow->Hide();
  // A pin list's resize drag ends with its preview: the band shows the list's own pins again.
  if (auto* side = dynamic_cast<TRZEPinListProxySide*>(FMouseDownHitSubItem); side && FMovedResizeButton) {
    side->CancelDragResize();
    Invalidate();
  }
  FMainMouseDown = false;
  FInRectSelection = false;
  FMouseDownHitInfo = TRZEHitInfo::None;
  FMouseDownHitItem = nullptr;
  FMouseDownHitSubItem = nullptr;
  FMovedResizeButton = nullptr;
  FOffset = {0, 0};
}

int32_t TRZEGraph::DraggedPinCount(TRZEPinListProxySide* ASide, const TPoint& APoint) {
  TRZBasicPinList* list = ASide->GetPinList()->GetRuntimePinList();
  const int32_t pressY = RecalculateZoomPoint(FMouseDownPoint).Y;
  return (list ? list->GetCount() : 0) + RoundHalfEven((APoint.Y - pressY) / double(GRID_SIZE));
}

void TRZEGraph::MouseDown(int32_t X, int32_t Y, bool Continues, bool AAllowMove) {
  FMouseDownPoint = {X, Y};
  const TPoint p = RecalculateZoomPoint(FMouseDownPoint);
  FMainMouseDown = false;
  FMouseDownHitInfo = TRZEHitInfo::None;
  FMouseDownHitItem = nullptr;
  FMouseDownHitSubItem = nullptr;
  FMovedResizeButton = nullptr;
  TRZEButton::LeftButtonDown = true;
  TRZEPinProxyPoint* pin = PinHitTest(p);
  TRZELink* link = pin ? nullptr : LinkHitTest(p);
  // A press never ends the wires being drawn: the release does.
  if (!InConnecting()) {
    if (pin) {
      PinClick(pin, Continues);
    } else if (link) {
      // A dispatcher point carries no runtime pin: the wire starts at the other end.
      TRZEPinProxyPoint* end = link->GetEndPoint();
      BeginLink(end && end->GetPinType() == ptDispatcher ? end : link->GetBeginPoint());
    } else if (TRZEButton* button = ButtonHitTest(p)) {
      FButtonClicked = button;
      button->Click();
    } else {
      ProxiHitTest(p, FMouseDownHitItem, FMouseDownHitSubItem);
      bool allowMove = AAllowMove;
      if (FMouseDownHitItem) {
        FMouseDownHitInfo = FMouseDownHitItem->GetHitTestInfo(FMouseDownPoint);
        if (auto* side = dynamic_cast<TRZEPinListProxySide*>(FMouseDownHitSubItem)) {
          if (side->GetButton()->HitTest(p)) FMovedResizeButton = side->GetButton();
          else
            for (TRZEPinProxyPoint* point : PinListPoints(this, side->GetPinList()->GetRuntimePinList()))
              BeginLink(point);
          allowMove = false;
        }
      }
      FMainMouseDown = allowMove;
      TRZEBasicProxi* pressed = FMouseDownHitItem;
      if (FUpdater) FUpdater->Select(pressed, Continues);
      if (!pressed) {
        bool handled = false;
        if (FOnMouseDown) FOnMouseDown(this, 0, 0, p.X, p.Y, handled);
        if (!handled && FMainMouseDown) FInRectSelection = true;
      }
    }
  }
  FMouseOffset = FMouseOffsetNoGrid = {0, 0};
  Invalidate();
}

String TRZEGraph::MouseMove(int32_t X, int32_t Y) {
  FRealMousePos = {X, Y};
  const TPoint p = RecalculateZoomPoint(FRealMousePos);
  auto* pressedSide = dynamic_cast<TRZEPinListProxySide*>(FMouseDownHitSubItem);
  if (FMovedResizeButton && pressedSide) {
    pressedSide->DragResize(DraggedPinCount(pressedSide, p));
    return FHighlightedComponent ? FHighlightedComponent->GetPanelText() : String();
  }
  UpdateHighlight(FRealMousePos, false);
  if (InConnecting()) {
    FConnectingPoints->UpdatePos(FRealMousePos, this);
    Invalidate();
  }
  const String text = FHighlightedComponent ? FHighlightedComponent->GetPanelText() : String();
  if (FMainMouseDown) {
    FMouseOffsetNoGrid = Offset(FMouseDownPoint, FRealMousePos);
    FMouseOffset = FixToGridZoom(FMouseOffsetNoGrid);
    if (!FInRectSelection && FMouseDownHitInfo == TRZEHitInfo::None)
      DrawShadow(FixToGrid(RecalculateZoomPoint(FMouseOffsetNoGrid)));
    else if (!FInRectSelection && FResizeOverlayWindow && FMouseDownHitItem) {
      ShowResizeOverlay();
      return text;
    }
    Invalidate();
  }
  return text;
}

// The hosted preview's rectangle on the screen, grown by the unsnapped
// displacement along the dragged edges.
void TRZEGraph::ShowResizeOverlay() {
  TWinControl* surface = GetPrimarySurface();
  if (!surface) return;
  const TCXRect h = FMouseDownHitItem->GetHostedRect();
  const TPoint pos = FMouseDownHitItem->GetPosition();
  const TPoint screen = surface->ClientToScreen({int32_t(std::lround(pos.X * FZoom)), int32_t(std::lround(pos.Y * FZoom))});
  int32_t w = int32_t(std::lround(h.Width * FZoom)), hh = int32_t(std::lround(h.Height * FZoom));
  if (FMouseDownHitInfo == TRZEHitInfo::Size || FMouseDownHitInfo == TRZEHitInfo::HSize) w += FMouseOffsetNoGrid.X;
  if (FMouseDownHitInfo == TRZEHitInfo::Size || FMouseDownHitInfo == TRZEHitInfo::VSize) hh += FMouseOffsetNoGrid.Y;
  FResizeOverlayWindow->Show(screen.X + int32_t(std::lround(h.X * FZoom)), screen.Y + int32_t(std::lround(h.Y * FZoom)),
                             std::max(w, 0), std::max(hh, 0));
}

void TRZEGraph::EndConnecting(const TPoint& APoint, bool AContinue) {
  if (auto* side = dynamic_cast<TRZEPinListProxySide*>(FHighlightedElement)) {
    TRZEPinListProxy* list = side->GetPinList();
    TRZBasicPinList* runtime = list->GetRuntimePinList();
    // The list takes as many pins as wires are drawn; its points are made anew.
    if (side->GetButton()->HitTest(APoint)) list->AutoResize(FConnectingPoints->GetCount());
    std::vector<TRZEPinProxyPoint*> sources;
    for (int32_t i = 0; i < FConnectingPoints->GetCount(); ++i) sources.push_back(FConnectingPoints->GetPoint(i));
    int32_t made = 0;
    size_t current = 0;
    for (TRZEPinProxyPoint* target : PinListPoints(this, runtime)) {
      if (current >= sources.size()) break;
      if (!target->CanConnectTo(sources[current], true)) continue;
      if (sources[current]->Connect(target)) ++made;
      ++current;
    }
    if (made > 0) EndConnectMultiple(made);
    return;
  }
  TRZEPinProxyPoint* main = FConnectingPoints->GetMainPoint();
  TRZEPinProxyPoint* pin = PinHitTest(APoint);
  TRZELink* link = pin ? nullptr : LinkHitTest(APoint);
  if (link && link->GetPoints().Contains(main)) link = nullptr;
  if (FConnectingPoints->GetCount() > 1) {
    FConnectingPoints->UpdatePos(FRealMousePos, this);
    std::vector<Ref<IRZEConnectingPinPoint>> items;
    for (int32_t i = 0; i < FConnectingPoints->GetCount(); ++i) items.push_back(FConnectingPoints->GetItem(i));
    int32_t made = 0;
    for (const Ref<IRZEConnectingPinPoint>& d : items) {
      if (!d->GetCanConnect()) continue;
      TRZEPinProxyPoint* target = PinHitTest(d->GetEndPos());
      if (target && d->GetPoint()->CanConnectTo(target, true) && d->GetPoint()->Connect(target)) ++made;
    }
    if (made > 0) {
      EndConnectMultiple(made);
      return;
    }
  }
  if (pin) PinClick(pin, AContinue);
  else if (link) TestEndLink(InConnectingSink() ? link->GetBeginPoint() : link->GetEndPoint(), AContinue);
}

void TRZEGraph::MouseUp(int32_t X, int32_t Y, bool Continues) { MouseUp(X, Y, Continues, true); }

void TRZEGraph::MouseUp(int32_t X, int32_t Y, bool Continues, bool AInView) {
  FRealMousePos = {X, Y};
  TRZEButton::LeftButtonDown = false;
  if (FOnMouseUp) {
    bool handled = false;
    FOnMouseUp(this, 0, 0, X, Y, handled);
    if (handled) return;
  }
  const TPoint p = RecalculateZoomPoint(FRealMousePos);
  if (TRZEButton* button = FButtonClicked) {
    FButtonClicked = nullptr;
    button->Release();
  }
  auto* pressedSide = dynamic_cast<TRZEPinListProxySide*>(FMouseDownHitSubItem);
  if (FMovedResizeButton && pressedSide) {
    FMovedResizeButton = nullptr;
    pressedSide->AutoResize(DraggedPinCount(pressedSide, p));
    UpdateHighlight(FRealMousePos, true);
  } else if (InConnecting() && AInView) {
    EndConnecting(p, Continues);
  }
  FMovedResizeButton = nullptr;
  if (FMainMouseDown) {
    FMouseOffset = Offset(FMouseDownPoint, FRealMousePos);
    const TPoint o = RecalculateZoomPoint(FMouseOffset);
    if (FResizeOverlayWindow) FResizeOverlayWindow->Hide();
    if (FMouseDownHitInfo == TRZEHitInfo::None) {
      if (FInRectSelection) {
        const TPoint a = RecalculateZoomPoint(FMouseDownPoint);
        const TRect r = PosRect(a, {a.X + o.X, a.Y + o.Y});
        if (Continues) AddRectSelection(r);
        else RectSelection(r);
      } else {
        MoveSelected(o, p);
      }
    } else if (FMouseDownHitItem) {
      switch (FMouseDownHitInfo) {
      case TRZEHitInfo::Size: FMouseDownHitItem->Resize(o); break;
      case TRZEHitInfo::VSize: FMouseDownHitItem->Resize({0, o.Y}); break;
      case TRZEHitInfo::HSize: FMouseDownHitItem->Resize({o.X, 0}); break;
      case TRZEHitInfo::None: break;
      }
      // The diagram at the new size is the base of the next step (a second
      // resize's step would otherwise hold the size before the first, equal
      // the first's and be dropped).
      RefreshSnapshot();
    }
    FOffset = {0, 0};
    Invalidate();
    FMainMouseDown = false;
    FInRectSelection = false;
  }
}

void TRZEGraph::MouseLeave() {
  FRealMousePos = {-100, -100};
  if (auto* button = dynamic_cast<TRZEButton*>(FHighlightedComponent)) button->Release();
  FHighlightedComponent = nullptr;
  FHighlightedElement = nullptr;
  FHighlightedResizeButton = nullptr;
  Invalidate();
  if (FOnMouseLeave) FOnMouseLeave(this);
}

} // namespace Korvane
