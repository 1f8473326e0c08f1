// The form designer: the application form of a form unit, edited with the
// mouse beside the unit's diagram. It is the unit's root: the controls on it
// are real controls it owns and parents, and it makes the unit's graph with
// itself as root, so the form and its controls are boxes of that diagram too.
//
// Rules kept here:
// - GetTypeName answers "Form" (the "Type" of the unit in the diagram file
//   and the key of the factory that re-creates it). The graph's module name
//   is "Form1"; the form owns a pin binding manager of its own. The graph is
//   made without undo generation: the unit's edits are steps of the root
//   diagram, which stores the units and whose lists Undo and Redo walk.
// - Painting fills the client area with an 8 x 8 tile (GridStep) that is
//   transparent but for one black pixel at (0, 0). Nothing snaps to it:
//   CalcOnGrid answers its argument. The first paint marks the form and its
//   controls designing only while its graph is in dmDesign: a unit read for
//   a run keeps its components running.
// - Every control put on the form (by the graph while reading, or by the
//   user) gets one hook (TComponentMsgHookObject) that replaces its window
//   procedure: the control never takes the focus; its mouse moves, presses
//   and releases go to the form in the form's client coordinates, as does
//   set-cursor; double clicks are swallowed; a move refreshes the selection;
//   the rest is the control's own. A hook freed while its control lives
//   gives the control its procedure back; a control freed first drops its
//   hook untouched.
// - The selection is the designer's. Every change rebuilds the frames: one
//   control (not the form) gets a single frame with eight handles, several
//   get a multi frame each (the form too when selected), none or only the
//   form nothing. A frame is the control's size plus 7 at -3, shown by a
//   glow window over the form's window that covers only the part of it on
//   the visible part of the form (so a control far larger than the form
//   costs no more than the form), drawn from the frame's own corner:
//   fill $640000FF, dotted opaque red outline, and on a single frame eight
//   opaque red 7 x 7 discs on the corners and edge midpoints.
//   The form's own frame is around its client area (wherever the form sits
//   in its parent, the scrolled page too) and never follows a move.
// - Handle boxes are 7 x 7 (the table in the source); the cursor test and
//   the resize test each take the first box of their own order. A resize
//   never makes a control narrower or lower than 1 pixel, and the edge jumps
//   to the pointer.
// - Gestures (left button): with a toolbox pick, a release creates the
//   component (at most 2 pixels of movement keep its default size, else
//   |delta| + 1 from the smaller corner; its design position is the release
//   point, x low word, y high word) and clears the pick unless Ctrl is held.
//   A release past the client area counts as the point where the band
//   stopped (clamped to the client area), so the control is the band's
//   rectangle and lies on the form.
//   On a control: select (Shift toggles) and move, or resize by a handle; a
//   Shift-press that takes the control out of the selection does neither. On
//   nothing: a handle (boxes reach outside their control) or a rubber band
//   that selects the direct children strictly inside it (the form when
//   none). The band's capture is held by the form, the band clamped to its
//   client area. Any capture loss before the release ends a band, creation,
//   move or resize as if never made (a resize's bounds go back).
// - A move or a resize tells the designer Modified exactly when a control's
//   bounds changed: a plain click reports nothing.
// - Insertions and removals of owned components are reported to the editor
//   designer (ComponentAdded with whether the form is loading,
//   ComponentRemoved).
// - Only the form's right and bottom edges size it: the last 4 pixels of the
//   client area there are its sizing border (the hit test answers right,
//   bottom or bottom-right, and turns caption, left, top, top-left and
//   bottom-left into nowhere); a drag there sets the client size to the
//   pointer plus one. GetShowMousePos is false on a sizing edge.
// - Main thread only. The frames' deferred redraws go through the
//   main-thread queue and are dropped with their frame.
#pragma once

#include "Korvane.Design.Base.h"
#include "RZEditorGraph.h"
#include "Vcl.Forms.h"

namespace Korvane {

class TEditorDesigner;
class TComponentToolbarForm;
class TQMABasicComponentImages;
class TCustomImageList;
class TFormDesignerForm;
class TBitmap;
struct IKVGlowWindow;

struct IComponentMsgHook : IInterface {
  KV_GUID(IComponentMsgHook, "{8E7DB83C-C917-4F21-A38C-F963F3E487E6}")
};

class TComponentMsgHookObject : public TInterfacedObject, public IComponentMsgHook {
  KV_CLASS(TComponentMsgHookObject, TInterfacedObject, IComponentMsgHook)
public:
  TComponentMsgHookObject(TControl* AComponent, TFormDesignerForm* AForm);
  ~TComponentMsgHookObject() override;
  TControl* Component() const { return FComponent; }
  // The control is going: the hook lets it be.
  void Forget() { FComponent = nullptr; }

private:
  void ComponentHookWndProc(TMessage& AMessage);
  TWndMethod FComponentMsgProc;
  TControl* FComponent;
  TFormDesignerForm* FForm;
};

struct IFormDesignerControlFrame : IInterface {
  KV_GUID(IFormDesignerControlFrame, "{E1DA2F4B-71B1-4BDC-AF1D-C09597F42612}")
  virtual TControl* GetControl() = 0;
  // AMousePoint in the form's client coordinates; true on a handle.
  virtual bool GetMouseCursor(const TPoint& AMousePoint, TCursor& ACursor) = 0;
  virtual bool GetStartMove(const TPoint& AMousePoint, TProc<TPoint>& AMoveProc) = 0;
  virtual void UpdateGlow() = 0;
};

class TFormDesignerControlFrame : public TInterfacedObject, public IFormDesignerControlFrame {
  KV_CLASS(TFormDesignerControlFrame, TInterfacedObject, IFormDesignerControlFrame)
public:
  TFormDesignerControlFrame(TControl* AControl, TFormDesignerForm* AForm);
  ~TFormDesignerControlFrame() override;
  void AfterConstruction() override;
  TControl* GetControl() override { return FControl; }
  bool GetMouseCursor(const TPoint&, TCursor&) override { return false; }
  bool GetStartMove(const TPoint&, TProc<TPoint>&) override { return false; }
  void UpdateGlow() override;
  // Tests: the glow window and its picture.
  IKVGlowWindow* GlowWindow() const { return FGlowWindow.Get(); }
  TBitmap* GlowBitmap() const { return FGlowBitmap; }

protected:
  virtual void RenderOverlay(const CXGraphics&) {}
  void UpdateGlowShape();
  bool Destroying() const;
  TControl* FControl;
  Ref<IKVGlowWindow> FGlowWindow;
  TBitmap* FGlowBitmap;
  TFormDesignerForm* FForm;
};

class TFormDesignerControlSingleFrame : public TFormDesignerControlFrame {
  KV_CLASS(TFormDesignerControlSingleFrame, TFormDesignerControlFrame)
public:
  using TFormDesignerControlFrame::TFormDesignerControlFrame;
  bool GetMouseCursor(const TPoint& AMousePoint, TCursor& ACursor) override;
  bool GetStartMove(const TPoint& AMousePoint, TProc<TPoint>& AMoveProc) override;

protected:
  void RenderOverlay(const CXGraphics& AGraphics) override;
};

class TFormDesignerControlMultiFrame : public TFormDesignerControlFrame {
  KV_CLASS(TFormDesignerControlMultiFrame, TFormDesignerControlFrame)
public:
  using TFormDesignerControlFrame::TFormDesignerControlFrame;

protected:
  void RenderOverlay(const CXGraphics& AGraphics) override;
};

class TFormDesignerForm : public TForm, public IRZETypeName, public ISelectionChange {
  KV_CLASS(TFormDesignerForm, TForm, IRZETypeName, ISelectionChange)
public:
  // AComponent: the owner (the form designer host); AOnDestroy goes to the
  // graph, which calls it when the sub-graph is removed.
  TFormDesignerForm(TComponent* AComponent, const Ref<IDesigner>& ADesigner, TEditorDesigner* AEditorDesigner,
                    TQMABasicComponentImages* AComponentImages, TCustomImageList* AUndoImageList,
                    TComponentToolbarForm* AComponentToolbarForm, const TProc<>& AOnDestroy);
  ~TFormDesignerForm() override;
  void BeforeDestruction() override;

  // IRZETypeName
  String GetTypeName() override { return "Form"; }
  // ISelectionChange
  void SelectionChanged() override { UpdateSelection(); }
  void BeginModify() override {}
  void EndModify() override {}
  void ItemModified() override {}
  void ItemAdded(TPersistent*) override {}
  void ItemDeleted(TPersistent*) override {}
  void RefreshView() override {}
  void ResetObjectInspector() override {}
  void BindingAdded(TObject*) override {}
  void BindingRemoved(TObject*) override {}
  void DesignerClosing() override {}

  // The rectangles the rulers mark: the form's bounds in its parent.
  Ref<IArrayList<TRect>> GetObjectRectangles();
  bool GetShowMousePos();
  TPoint CalcOnGrid(const TPoint& APoint) const { return APoint; }
  void UpdateSelection();
  const Ref<IRZEGraph>& Graph() const { return FGraph; }
  // Adds a hook to a control put on the form.
  void AddComponentHook(TControl* AControl);
  // Tests: the hooks and frames.
  const std::vector<Ref<TComponentMsgHookObject>>& ComponentHooks() const { return FComponentHooks; }
  const std::vector<Ref<IFormDesignerControlFrame>>& ControlFrames() const { return FControlFrames; }
  IRZEResizeOverlayWindow* SelectOverlayWindow() const { return FSelectOverlayWindow.Get(); }
  bool InComponentMove() const { return FInComponentMove; }
  TPoint LastMoveOffset() const { return FLastMoveOffset; }

  int32_t GridStep = 8;
  TProc<> OnDesignResize;
  TProc<> OnUpdateMouse;

protected:
  void Paint() override;
  void Resize() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  void WndProc(TMessage& AMessage) override;

private:
  friend class TComponentMsgHookObject;
  void SelectCursor(const TPoint& APoint);
  // HTRIGHT, HTBOTTOM or HTBOTTOMRIGHT on the sizing border, else HTCLIENT.
  LRESULT EdgeHitTest(const TPoint& APoint) const;
  void MoveSelectedComponents(const TPoint& AOffset);
  void EndCapture();
  void CancelGesture();
  void ShowBand();
  TObjectList Selection() const;
  void Select(const TObjectList& AList);

  CXBitmap FGridBmp;
  std::vector<Ref<TComponentMsgHookObject>> FComponentHooks;
  std::vector<Ref<IFormDesignerControlFrame>> FControlFrames;
  TComponentToolbarForm* FComponentToolbarForm;
  TRect FMouseRect;
  TPoint FLastMouseDownPoint;
  TPoint FLastMoveOffset;
  bool FFormIsSelected = false;
  bool FInComponentsSelect = false;
  bool FInComponentCreationSelect = false;
  bool FInComponentMove = false;
  bool FInHitTest = false;
  bool FPainted = false;
  // The bounds of the controls a resize started with (what decides Modified).
  TRect FResizeStartBounds;
  TControl* FResizeControl = nullptr;
  Ref<IRZEResizeOverlayWindow> FSelectOverlayWindow;
  TProc<TPoint> FMoveProc;
  Ref<IDesigner> FDesigner;
  Ref<IRZEGraph> FGraph;
  TEditorDesigner* FEditorDesigner;
};

} // namespace Korvane
