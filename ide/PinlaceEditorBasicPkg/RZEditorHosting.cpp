// A component box's hosted preview: the editors the designer registered for
// its component's class (asked again once the component, still being
// constructed when the box was made, has its own class), the active editor's
// window over the box (following its position and the zoom), the editor
// buttons and their toggle, the edge hit zones and resizing, and the
// notification object that hands the window's mouse back to the diagram.
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "RZEditorComponent.h"
#include "RZEditorDrawForm.h"
#include "RZEditorExtTypes.h"
#include "RZEditorStorage.h"

namespace Korvane {

namespace {

int32_t R32(double AValue) { return static_cast<int32_t>(std::lrint(AValue)); }

// The normal, glowing and pressed pictures of a hosted editor's button, made
// once per picture: every box of a kind shows the same ones (an editor hands
// out a new bitmap each call), and making them blends each pixel some twenty
// times, which made most of the time a large diagram took to open. The
// pictures are only drawn, never changed, so boxes share them.
TRZEButtonBitmaps ButtonBitmapsOf(const CXBitmap& AImage) {
  using TKey = std::tuple<int32_t, int32_t, std::vector<uint8_t>>;
  static std::mutex lock;
  static std::map<TKey, TRZEButtonBitmaps> made;
  const TCXBitmap& image = *AImage;
  const uint8_t* pixels = image.Scan0();
  TKey key{image.GetWidth(), image.GetHeight(),
           std::vector<uint8_t>(pixels, pixels + size_t(image.Stride()) * size_t(image.GetHeight()))};
  std::lock_guard guard(lock);
  auto found = made.find(key);
  if (found != made.end()) return found->second;
  if (made.size() >= 256) made.clear(); // pictures of editors since gone
  TRZEButtonBitmaps bitmaps{MakeButton(AImage), MakeGlowButton(AImage), MakePressedButton(AImage)};
  made.emplace(std::move(key), bitmaps);
  return bitmaps;
}

// The surface's own mouse-move handler (protected in the control).
struct TSurfaceAccess : TControl {
  static void MouseMove(TControl* ASurface, TShiftState AShift, int32_t X, int32_t Y) {
    void (TControl::*handler)(TShiftState, int32_t, int32_t) = &TSurfaceAccess::MouseMove;
    (ASurface->*handler)(AShift, X, Y);
  }
  using TControl::MouseMove;
};

// Runs AProc within a graph update.
template <class F> void InUpdate(TRZEGraph* AGraph, F&& AProc) {
  AGraph->BeginUpdate();
  try {
    AProc();
  } catch (...) {
    AGraph->EndUpdate();
    throw;
  }
  AGraph->EndUpdate();
}

} // namespace

// What the box hears of its window's mouse, window-local positions turned
// into surface pixels: X' = (box X + hosted X) * zoom + X, likewise Y.
class TRZEComponent::THostedNotify : public TInterfacedObject, public IHostedWindowNotify {
  KV_CLASS_INLINE(THostedNotify, TInterfacedObject, IHostedWindowNotify)
public:
  explicit THostedNotify(TRZEComponent* AOwner) : FOwner(AOwner) {}
  void MouseEnter() override {
    TRZEGraph* graph = FOwner->GetGraph();
    graph->FHighlightedComponent = FOwner;
    graph->Invalidate();
  }
  void MouseLeave() override {}
  void MouseDown(TMouseButton, TShiftState AShift, int32_t X, int32_t Y) override {
    Press(AShift, X, Y, true);
    if (TWinControl* surface = FOwner->GetGraph()->GetPrimarySurface()) surface->SetMouseCapture(true);
  }
  void MouseDownNoMove(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override {
    if (FOwner->GetGraph()->GetMode() == dmDesign) return MouseDown(AButton, AShift, X, Y);
    Press(AShift, X, Y, false);
  }
  void MouseDownNoCapture(TMouseButton, TShiftState AShift, int32_t X, int32_t Y) override {
    Press(AShift, X, Y, true);
  }
  void MouseUp(TMouseButton, TShiftState AShift, int32_t X, int32_t Y) override {
    const TPoint p = At(X, Y);
    FOwner->GetGraph()->MouseUp(p.X, p.Y, AShift.Contains(ssShift));
  }
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override {
    TWinControl* surface = FOwner->GetGraph()->GetPrimarySurface();
    if (!surface) return;
    const TPoint p = At(X, Y);
    TSurfaceAccess::MouseMove(surface, AShift, p.X, p.Y);
  }

private:
  // A press on the window as one on the canvas: Shift adds to the selection
  // or takes the box out of it, and while the diagram is edited the canvas
  // takes the keys (the window's control holds no focus then).
  void Press(TShiftState AShift, int32_t X, int32_t Y, bool AAllowMove) {
    TRZEGraph* graph = FOwner->GetGraph();
    if (graph->GetMode() == dmDesign)
      if (auto* canvas = dynamic_cast<TRZDrawForm*>(graph->GetPrimarySurface())) canvas->FocusMainFrame();
    const TPoint p = At(X, Y);
    graph->MouseDown(p.X, p.Y, AShift.Contains(ssShift), AAllowMove);
  }
  TPoint At(int32_t X, int32_t Y) {
    const double z = FOwner->GetGraph()->GetZoom();
    const TPoint pos = FOwner->GetPosition(), h = FOwner->GetHostedPosition();
    return {R32((pos.X + h.X) * z + X), R32((pos.Y + h.Y) * z + Y)};
  }
  TRZEComponent* FOwner;
};

void TRZEComponent::GetHostedEditorsFromDesigner() {
  TRZEPinUpdater* updater = FGraph->GetUpdater();
  Ref<IRZEDesignerInterface> designer = updater ? updater->GetDesigner() : nullptr;
  if (!designer) return;
  FHostedEditorsFor = FComponent->ClassType();
  FHostedEditors = designer->GetHostedComponentEditors(FComponent, GetIsNestedComponent(FComponent->ClassType()));
  if (FHostedEditors && FHostedEditors->GetCount() > 0) {
    Ref<IHostedComponentEditor> first = FHostedEditors->GetItem(0);
    if (first && first.Query<IPrimaryHostedComponentEditor>()) FCurrentHostedEditor = first;
  }
}

void TRZEComponent::UpdateHostedEditors() {
  if (!FHostedEditorsFor || !FComponent || FHostedEditorsFor == FComponent->ClassType()) return;
  if (FHostedWindow) CloseHostedWindow();
  FHostedEditors = nullptr;
  FCurrentHostedEditor = nullptr;
  try {
    GetHostedEditorsFromDesigner();
  } catch (...) {
    FHostedEditors = nullptr;
    FCurrentHostedEditor = nullptr;
  }
}

void TRZEComponent::CreateHostedWindow() {
  UpdateHostedEditors();
  if (!FCurrentHostedEditor || FHostedWindow) return;
  FHostedWindow = FCurrentHostedEditor->GetWindow(FGraph->GetPrimarySurface(), FGraph->GetMode());
  if (FHostedWindow && FHostedSize.cx == 0) FHostedSize = FHostedWindow->GetDesignSize();
}

void TRZEComponent::CloseHostedWindow() {
  Ref<IHostedWindow> window = std::move(FHostedWindow);
  if (window && FHostedNotify) window->RemoveNotify(FHostedNotify);
  FHostedNotify = nullptr;
  window = nullptr;
  Ref<IHostedComponentEditor> editor = std::move(FCurrentHostedEditor);
  if (editor) editor->ReleaseWindow();
}

void TRZEComponent::CreateHostedEditorButtons(int32_t AButtonOffset) {
  UpdateHostedEditors();
  if (!FHostedEditors || FHostedEditors->GetCount() == 0) return;
  if (FHostedEditors->GetCount() == 1 && FHostedEditors->GetItem(0).Query<IPrimaryHostedComponentEditor>()) return;
  Ref<TRZERadioGroup> group(TRZERadioGroup::Create());
  for (int32_t i = 0; i < FHostedEditors->GetCount(); ++i) {
    Ref<IHostedComponentEditor> editor = FHostedEditors->GetItem(i);
    if (!editor) continue;
    if (auto optional = editor.Query<IOptionalHostedComponentEditor>())
      if (!optional->GetAvailable(FGraph->GetMode())) continue;
    const CXBitmap image = editor->GetButtonImage();
    TRZEButtonBitmaps bitmaps;
    if (image) bitmaps = ButtonBitmapsOf(image);
    TRZEComponent* box = this;
    TRZEButton* button = TRZEButton::Create(this, group, TProc<>([box, editor] { box->ToggleHostedEditor(editor); }),
                                            bitmaps, TSize{18, 18}, TPoint{AButtonOffset, 3}, editor->GetName());
    AButtonOffset += 18;
    if (editor.Get() == FCurrentHostedEditor.Get()) group->Activate(button);
  }
}

void TRZEComponent::ToggleHostedEditor(const Ref<IHostedComponentEditor>& AEditor) {
  if (AEditor.Get() == FCurrentHostedEditor.Get()) {
    CloseHostedWindow();
  } else {
    if (FCurrentHostedEditor) CloseHostedWindow();
    FCurrentHostedEditor = AEditor;
  }
  // The size first: the step's document is written with the new editor's window.
  InvalidateSize();
  if (FGraph->GetMode() != dmExecute) {
    // A step of its own; the designer is told too, as for a resize.
    FGraph->TryAddUndo(TRZEUndoKind::Modified, "Modified");
    FGraph->GraphModified();
  }
  FGraph->Invalidate();
}

void TRZEComponent::RefreshSize(TRZEDrawStarte ADrawState) {
  InUpdate(FGraph, [&] {
    CreateHostedWindow();
    if (!FHostedWindow) return;
    const double z = FGraph->GetZoom();
    const TPoint pos = GetPosition();
    const int32_t left = R32((pos.X + FHostedPosition.X) * z), top = R32((pos.Y + FHostedPosition.Y) * z);
    FHostedWindow->SetRect(
        TRect{left, top, left + R32(FHostedSize.cx * z), top + R32(FHostedSize.cy * z)});
    FHostedWindow->SetColor(FGraph->GetDrawingItems(ADrawState).Body.BackgroundColor);
    if (!FHostedNotify) {
      FHostedNotify = Ref<IHostedWindowNotify>(THostedNotify::Create(this));
      FHostedWindow->AddNotify(FHostedNotify);
      FHostedWindow->GetWindow(FGraph->GetPrimarySurface());
    }
    if (ADrawState.Contains(rzedsOver))
      if (TRZEResizePoint* grip = FGraph->GetResizePoint()) {
        if (!FHostedWindow->CanResize()) {
          grip->Hide();
        } else if (grip->Parent()) {
          // Moved and shown only when it is not there already: hiding the grip
          // under a press drops the window system's hold on the pointer, and
          // the drag's moves and release reach no window.
          const TPoint corner{R32((pos.X + FHostedPosition.X + FHostedSize.cx) * z),
                              R32((pos.Y + FHostedPosition.Y + FHostedSize.cy) * z)};
          if (grip->Left() != corner.X - 3 || grip->Top() != corner.Y - 3) grip->MoveTo(corner.X, corner.Y);
          if (!grip->Visible()) grip->Show();
          grip->BringToFront();
        }
      }
  });
}

void TRZEComponent::BeginDraw(TRZEDrawStarte ADrawState, bool AMainView, bool AIgnorePainted) {
  if (!FHostedWindow) return;
  if (AMainView && FHostedWindow->GetWindow(FGraph->GetPrimarySurface())) return;
  FHostedWindow->BeginRender(FGraph->GetDrawingItems(ADrawState).Body.BackgroundColor, AIgnorePainted);
}

void TRZEComponent::PositionChanged() {
  TRZEBasicProxi::PositionChanged();
  if (!FHostedWindow) return;
  const double z = FGraph->GetZoom();
  const TPoint pos = GetPosition();
  FHostedWindow->SetPosition(R32((pos.X + FHostedPosition.X) * z), R32((pos.Y + FHostedPosition.Y) * z));
}

TCXRect TRZEComponent::GetHostedRect() {
  if (!FHostedWindow) return TRZEBasicProxi::GetHostedRect();
  const TSize s = FHostedWindow->GetDesignSize();
  return {FHostedPosition.X, FHostedPosition.Y, s.cx, s.cy};
}

TRZEHitInfo TRZEComponent::GetHitTestInfo(const TPoint& Point) {
  if (!FHostedWindow) return TRZEHitInfo::None;
  if (TRZEResizePoint* grip = FGraph->GetResizePoint(); grip && grip->Visible()) {
    const TRect b = grip->BoundsRect();
    if (Point.X >= b.Left && Point.X < b.Right && Point.Y >= b.Top && Point.Y < b.Bottom) return TRZEHitInfo::Size;
  }
  const double z = FGraph->GetZoom();
  const TPoint pos = GetPosition();
  const TPoint p{R32(Point.X / z) - pos.X, R32(Point.Y / z) - pos.Y};
  const int32_t bottom = FHostedPosition.Y + FHostedSize.cy, right = FHostedPosition.X + FHostedSize.cx;
  auto in = [&p](int32_t L, int32_t T, int32_t R, int32_t B) { return p.X >= L && p.X < R && p.Y >= T && p.Y < B; };
  if (in(FHostedPosition.X, bottom - 2, right, bottom + 2)) return TRZEHitInfo::VSize;
  if (in(right - 2, FHostedPosition.Y, right + 2, bottom)) return TRZEHitInfo::HSize;
  return TRZEHitInfo::None;
}

TCursor TRZEComponent::SetCursor(const TPoint& APos) {
  switch (GetHitTestInfo(APos)) {
  case TRZEHitInfo::Size: return crSizeNWSE;
  case TRZEHitInfo::VSize: return crSizeNS;
  case TRZEHitInfo::HSize: return crSizeWE;
  case TRZEHitInfo::None: break;
  }
  return crDefault;
}

void TRZEComponent::Resize(const TPoint& Point) {
  if (!FHostedWindow) return;
  const TSize old = FHostedWindow->GetDesignSize(), least = FHostedWindow->MinSize();
  // At most the largest size a document reads back, so that a saved size reopens as it was.
  auto edge = [](int32_t AOld, int32_t ADelta, int32_t ALeast) {
    return std::min(std::max(AOld + ADelta, ALeast), std::max(RZEMaxWindowSize, ALeast));
  };
  const TSize s{edge(old.cx, Point.X, least.cx), edge(old.cy, Point.Y, least.cy)};
  if (s.cx == old.cx && s.cy == old.cy) return;
  FHostedWindow->SetDesignSize(s);
  FGraph->AddCurrentUndo(TRZEUndoKind::Resize, FGraph->FDrawResources.FResizeBitmap, "Resize");
  FGraph->RequestCalculateDrawingRect();
  FGraph->InvalidateLinks();
  InvalidateSize();
  // The designer is told too: a form unit's edit is the root diagram's step and marks it modified.
  FGraph->GraphModified();
}

void TRZEComponent::ReleaseHosting() {
  InUpdate(FGraph, [&] {
    if (FHostedNotify && FHostedWindow) FHostedWindow->RemoveNotify(FHostedNotify);
    FHostedNotify = nullptr;
    FHostedWindow = nullptr;
    FHostedEditors = nullptr;
    FCurrentHostedEditor = nullptr;
  });
}

void TRZEComponent::RestoreHostedWindow(const TStoredWindow& AWindow) {
  InUpdate(FGraph, [&] {
    UpdateHostedEditors();
    CreateHostedWindow();
    TSize s = FHostedWindow ? FHostedWindow->GetDesignSize() : TSize{10, 10};
    if (AWindow.HasEditor && FHostedEditors)
      for (int32_t i = 0; i < FHostedEditors->GetCount(); ++i) {
        Ref<IHostedComponentEditor> editor = FHostedEditors->GetItem(i);
        if (!editor || editor->GetName() != AWindow.Editor) continue;
        if (editor.Get() != FCurrentHostedEditor.Get()) {
          if (FCurrentHostedEditor) CloseHostedWindow();
          FCurrentHostedEditor = editor;
        }
        CreateHostedWindow();
        if (FHostedWindow) s = FHostedWindow->GetDesignSize();
        break;
      }
    if (AWindow.HasWidth) s.cx = AWindow.Width;
    if (AWindow.HasHeight) s.cy = AWindow.Height;
    if (FHostedWindow) {
      FHostedWindow->SetDesignSize(s);
      FHostedSize = s;
    }
  });
  InvalidateSize();
}

} // namespace Korvane
