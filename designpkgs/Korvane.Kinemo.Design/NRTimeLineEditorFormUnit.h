// The time-line editor (unit NRTimeLineEditorFormUnit): one dockable window
// that draws every channel of one TNRTimeLine as a row below a seconds
// ruler, each period as a block with its curve, and turns mouse, keys and
// palette drags into selections and edits through the designer.
//
// Geometry (TNRTimeLineEditorSizes, taken afresh for every paint and hit
// test): h = the ruler font's line height (the injectable text measurer's);
// StepHeight = round(2h), TickHeight = round(0.8h) (halves to even);
// TimeUnitSize = (paint box width - 1 - L) / FMaxTime with L the name
// column's width (time 0 lies at x = L); ChannelHight = (height - 1 -
// StepHeight) div channel count (the whole height without channels). Row i
// starts at StepHeight + i * ChannelHight; a value v of a row with top Y lies
// at Y + ChannelHight - Coefficient * (v + Offset).
//
// CacheInfo rebuilds the visual editors (one per channel, one per period,
// looked up by the exact class in the two registries, first pair wins; an
// unregistered class raises EAssertionFailed "Register editor for <class>",
// the time line and the editors built before it staying shown and watched)
// and the scale: L from "Time Sec" + "00" or the widest channel name (+1),
// FMaxTime the longest channel (2.0 when 0), the paint box width
// round(L + 200 * FMaxTime) + 1. FMaxTime is counted only up to what a paint
// box of at most 1,000,000 px shows, and every time-to-pixel step is formed
// in double and clamped before it becomes a coordinate, so an Interval up to
// 1e308 still paints and scrolls.
//
// Paint modes (TEditorPaintMode) index the four-entry pens and brushes:
// selected when FSelectedObject is one of an editor's objects (a channel;
// a period and its channel; a spline point), highlighted when the object
// under the pointer is one of them and the pointer is not over a value
// handle.
//
// The toolbar's six flat buttons (Unselect, Delete, Move Up, Down, Left and
// Right) show their actions' pictures from ImageList1, which the popup menu
// shares.
//
// The window follows the designer's selection (exactly one object: its time
// line, found through at most six owners; else nothing) and rebuilds after
// every modification. When the shown time line, channel, period or point is
// deleted (also by a reload: Run, Stop, Undo) or the designer closes, the
// window is emptied before anything can read it; Delete moves the selection
// off the item before freeing it.
//
// A palette's insert index (where Insert puts an item, what the points'
// Delete removes) is the selected item's place in that palette's collection
// when asked, so it follows the item moved by Move Left or Right; -1 on a
// page the selection is not in.
//
// A drag of an item from the drawing area (onto a row to move it, onto its
// palette to delete it) starts only from a left press on that item: a press
// on nothing (the ruler, say) drags nothing, whatever is selected. Dropped
// on an item of its own collection, it goes before that item (the left or
// upper half) or after it (the right or lower half), forward as backward;
// dropped where it lies, it changes nothing and reports no modification.
//
// A period-edge drag is one modification bracket (BeginModify at the press,
// EndModify at the release): one undo step per drag, Modified after every
// move that changed the length (none before the pointer first moves
// sideways from the press); the edge lies at the pointer, measured from the period's start as
// the channel's periods then lie (also once Move Left or Right moved it
// during the drag). A press grabs the right edge nearest the pointer within 3 px; where
// edges fall on one place (a zero-length period's and the period's before
// it), a press left of the place grabs the earlier period and a press on or
// right of it the later one, so a zero-length period can be selected and
// widened. The window docks through the dock managers of
// Korvane.DesignDockableForm, else floats (and can be maximised).
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "Canvexa.h"
#include "Korvane.Design.h"
#include "Korvane.DesignDockableForm.h"
#include "Korvane.PersistentDestruction.h"
#include "NRTimeLine.h"
#include "System.Rtti.h"
#include "Vcl.ActnList.h"
#include "Vcl.Buttons.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.ImgList.h"
#include "Vcl.Menus.h"

namespace Korvane {

class TKVPersistentCollectionEditorSourceFrame;
class TNRTimeLineEditorForm;
class TNRTimeLinePeriodVisualEditor;

struct TNRTimeLineEditorSizes {
  int32_t StepHeight = 0;
  int32_t TickHeight = 0;
  int32_t ChannelHight = 0;
  float TimeUnitSize = 0;
};

enum class TEditorPaintMode : uint8_t { None, Selected, Highlighted, SelectedHighlighted };

// The widest paint box the editor makes, in pixels.
inline constexpr int32_t NRMaxPaintBoxWidth = 1000000;
// A time-to-pixel position formed in double, clamped to what a coordinate holds.
float NRClampPixel(double AValue);

// ---------------------------------------------------------------------------
// Visual editors

class TNRTimeLineChannelVisualEditor : public std::enable_shared_from_this<TNRTimeLineChannelVisualEditor> {
public:
  TNRTimeLineChannelVisualEditor(TNRTimeLineEditorForm* AForm, TNRTimeLineChannel* AChannel, int32_t AIndex);
  virtual ~TNRTimeLineChannelVisualEditor();
  // Builds the period editors (after construction: they keep a pointer to this editor).
  void CreatePeriodEditors();

  virtual void Render(TCXGraphics& AGraphics, const TNRTimeLineEditorSizes& ASizes, int32_t YPos, bool AOverlay) = 0;
  virtual bool StartChannelValueHitPoint(TPoint APoint, const TNRTimeLineEditorSizes& ASizes, double AOffset,
                                         double ACoefficient, int32_t YPos);
  virtual bool HitTest(TCXGraphics* AGraphics, bool AForHighlight, TPoint APoint, const TNRTimeLineEditorSizes& ASizes,
                       int32_t YPos, TObject*& AHitObject, bool& AHitOverEndValue);
  virtual bool EndPeriodTimeHitTest(TCXGraphics* AGraphics, TPoint APoint, const TNRTimeLineEditorSizes& ASizes,
                                    int32_t YPos, TNRBasicTimeLinePeriod*& AOutPeriod);
  virtual bool IsOverTest(TCXGraphics* AGraphics, TPoint APoint, const TNRTimeLineEditorSizes& ASizes, int32_t YPos,
                          TObject* AHitObject, bool& AAfterObject);
  virtual void GetOffsetCoefficient(const TNRTimeLineEditorSizes& ASizes, double& AOffset, double& ACoefficient);
  virtual bool KeyDown(const TNRTimeLineEditorSizes& ASizes, uint16_t& Key, TShiftState Shift);
  void MoveToPeriodAt(const TNRTimeLineEditorSizes& ASizes, double ALeft);
  TEditorPaintMode GetPaintMode() const;

  int32_t Index() const noexcept { return FIndex; }
  TNRTimeLineChannel* Channel() const noexcept { return FChannel; }
  TPersistentCollection* OwnerCollection() const noexcept { return FOwnerCollection; }
  const std::vector<std::shared_ptr<TNRTimeLinePeriodVisualEditor>>& Periods() const noexcept { return FPeriods; }
  // The rectangle of period editor k in a row at YPos.
  TCXRectF PeriodRect(int32_t AK, const TNRTimeLineEditorSizes& ASizes, int32_t YPos) const;

protected:
  // The values the channel runs through: the start value, then the value
  // after each period, as handed to the period editors.
  virtual std::vector<TValue> ValueChain() = 0;
  // Draws the start handle (typed and boolean editors).
  void RenderStartHandle(TCXGraphics& AGraphics, const TNRTimeLineEditorSizes& ASizes, int32_t YPos, double AValue,
                         double AOffset, double ACoefficient);
  // The shared walk of Render: blocks from L, then the end area by AEndArea.
  using TRenderBlockFunc = void (*)(TNRTimeLineEditorForm*, TCXGraphics&, const TCXRectF&, TNRBasicTimeLinePeriod*,
                                    const TValue&, const TValue&, double, double, bool, bool);
  void RenderPeriods(TCXGraphics& AGraphics, const TNRTimeLineEditorSizes& ASizes, int32_t YPos, bool AOverlay,
                     TRenderBlockFunc AEndArea);
  void Select(TObject* AObject) const;

  int32_t FIndex;
  TNRTimeLineEditorForm* FForm;
  TNRTimeLineChannel* FChannel;
  TPersistentCollection* FOwnerCollection = nullptr;
  std::vector<std::shared_ptr<TNRTimeLinePeriodVisualEditor>> FPeriods;
};

class TNRTimeLinePeriodVisualEditor {
public:
  TNRTimeLinePeriodVisualEditor(TNRTimeLineEditorForm* AForm, TNRTimeLineChannelVisualEditor* AChannelEditor,
                                TNRBasicTimeLinePeriod* APeriod, int32_t AIndex, int32_t AChannelIndex);
  virtual ~TNRTimeLinePeriodVisualEditor() = default;

  virtual void Render(TCXGraphics& AGraphics, const TCXRectF& ARect, TNRBasicTimeLinePeriod* APeriod,
                      const TValue& APrevValue, const TValue& AValue, double AOffset, double ACoefficient,
                      bool AOverlay);
  virtual bool HitTest(TCXGraphics* AGraphics, bool AForHighlight, TPoint APoint, const TCXRectF& ARect,
                       double AOffset, double ACoefficient, TObject*& AHitObject, bool& AHitOverEndValue);
  virtual bool IsOverTest(TCXGraphics* AGraphics, TPoint APoint, const TCXRectF& ARect, double AOffset,
                          double ACoefficient, TObject* AHitObject, bool& AAfterObject);
  virtual bool KeyDown(const TNRTimeLineEditorSizes& ASizes, float ALeft, uint16_t& Key, TShiftState Shift);
  // The class's block renderer (what the end area of a channel reuses).
  virtual void RenderBlock(TCXGraphics& AGraphics, const TCXRectF& ARect, TNRBasicTimeLinePeriod* APeriod,
                           const TValue& APrevValue, const TValue& AValue, double AOffset, double ACoefficient,
                           bool AOverlay, bool AEndArea) = 0;
  TEditorPaintMode GetPaintMode() const;

  int32_t Index() const noexcept { return FIndex; }
  int32_t ChannelIndex() const noexcept { return FChannelIndex; }
  TNRBasicTimeLinePeriod* Period() const noexcept { return FPeriod; }
  TPersistentCollection* OwnerCollection() const noexcept { return FOwnerCollection; }

protected:
  void Select(TObject* AObject) const;
  int32_t FIndex;
  int32_t FChannelIndex;
  TNRTimeLineEditorForm* FForm;
  TNRTimeLineChannelVisualEditor* FChannelEditor;
  TNRBasicTimeLinePeriod* FPeriod;
  TPersistentCollection* FOwnerCollection = nullptr;
};

// y of value v in the rectangle: Y + Height - Coefficient * (v + Offset).
float NRValueY(const TCXRectF& ARect, double AValue, double AOffset, double ACoefficient);
// Spline point positions: each Interval is the share of what remains.
std::vector<double> NRSplinePositions(const std::vector<double>& AIntervals);

using TNRTimeLineChannelVisualEditorClass = std::shared_ptr<TNRTimeLineChannelVisualEditor> (*)(
    TNRTimeLineEditorForm*, TNRTimeLineChannel*, int32_t);
using TNRTimeLinePeriodVisualEditorClass = std::shared_ptr<TNRTimeLinePeriodVisualEditor> (*)(
    TNRTimeLineEditorForm*, TNRTimeLineChannelVisualEditor*, TNRBasicTimeLinePeriod*, int32_t, int32_t);

template <class T>
std::shared_ptr<TNRTimeLineChannelVisualEditor> NRMakeChannelEditor(TNRTimeLineEditorForm* AForm,
                                                                    TNRTimeLineChannel* AChannel, int32_t AIndex) {
  auto editor = std::make_shared<T>(AForm, AChannel, AIndex);
  editor->CreatePeriodEditors();
  return editor;
}
template <class T>
std::shared_ptr<TNRTimeLinePeriodVisualEditor> NRMakePeriodEditor(TNRTimeLineEditorForm* AForm,
                                                                  TNRTimeLineChannelVisualEditor* AChannelEditor,
                                                                  TNRBasicTimeLinePeriod* APeriod, int32_t AIndex,
                                                                  int32_t AChannelIndex) {
  return std::make_shared<T>(AForm, AChannelEditor, APeriod, AIndex, AChannelIndex);
}

// Appends (class, editor class); lookups take the first pair of the exact class.
void RegisterTimeLineChannelVisualEditor(TClass AChannelClass, TNRTimeLineChannelVisualEditorClass AEditorClass);
void RegisterTimeLinePeriodVisualEditor(TClass APeriodClass, TNRTimeLinePeriodVisualEditorClass AEditorClass);
// The registered pairs' classes, in registration order.
std::vector<TClass> RegisteredTimeLineChannelClasses();
std::vector<TClass> RegisteredTimeLinePeriodClasses();
// Drops the pairs registered after the first ACount (tests restore the tables).
void TruncateTimeLineVisualEditors(size_t AChannelCount, size_t APeriodCount);

// The time line of an object: itself or one of at most six owners above it.
TNRTimeLine* NRFindTimeLine(TObject* AObject);

// ---------------------------------------------------------------------------
// The window

// The drag of an item of the drawing area.
class TKVDragAnimationObject : public TDragControlObjectEx {
  KV_CLASS(TKVDragAnimationObject, TDragControlObjectEx)
public:
  TKVDragAnimationObject(TControl* AControl, TObject* ADragObject)
      : TDragControlObjectEx(AControl), FDragObject(ADragObject) {}
  TObject* DragObject() const noexcept { return FDragObject; }

private:
  TObject* FDragObject;
};

// The window's scroll box: it takes arrows, all keys and characters while
// focused.
class TNRTimeLineScrollBox : public TScrollBox {
  KV_CLASS(TNRTimeLineScrollBox, TScrollBox)
public:
  using TScrollBox::TScrollBox;

protected:
  void WMGetDlgCode(TMessage& M) override;
};

class TNRTimeLineEditorForm : public TKorvaneDesignDockableForm, public ISelectionChange {
  KV_CLASS(TNRTimeLineEditorForm, TKorvaneDesignDockableForm, ISelectionChange)
public:
  explicit TNRTimeLineEditorForm(TComponent* AOwner = nullptr);
  ~TNRTimeLineEditorForm() override;
  void BeforeDestruction() override;

  // The package's one window: CreateDockForm makes it (with the designer's
  // selection) when there is none; with AVisible it also shows an existing
  // one again on the designer's selection (closed since, say).
  static void CreateDockForm(const Ref<IDesigner>& ADesigner, bool AVisible);
  static void ShowDockForm(TNRTimeLine* ATimeLine, const Ref<IDesigner>& ADesigner);
  static void RemoveDockForm();
  static void UpdateDesigner(const Ref<IDesigner>& ADesigner);
  static TNRTimeLineEditorForm* Instance();

  void SetSelection(TNRTimeLine* ATimeLine, TObject* ASelectedObject, const Ref<IDesigner>& ADesigner);
  void SetHasView(bool AValue) override;
  TNRTimeLineChannel* GetSelectedChannel() const;
  void SelectCollectionItemIndex(TCollection* ACollection, int32_t AIndex);

  // ISelectionChange
  void SelectionChanged() override;
  void BeginModify() override {}
  void EndModify() override;
  void ItemModified() override;
  void ItemAdded(TPersistent*) override {}
  void ItemDeleted(TPersistent* AItem) override;
  void RefreshView() override {}
  void ResetObjectInspector() override {}
  void BindingAdded(TObject*) override {}
  void BindingRemoved(TObject*) override {}
  void DesignerClosing() override;

  // Geometry and caches.
  TNRTimeLineEditorSizes GetSizes() const;
  void CacheInfo();
  // A measuring surface (hit tests outside painting).
  TCXGraphics& MeasureGraphics();

  // Paint and input (the paint box's handlers).
  void PaintTimeLine(TCXGraphics& AGraphics);
  bool HitTest(bool AForHighlight, TPoint APoint, TObject*& AHitObject, bool& AHitOverEndValue);
  bool EndPeriodTimeHitTest(TPoint APoint, TNRBasicTimeLinePeriod*& APeriod);
  bool IsOverTest(TPoint APoint, TObject* AHitObject, bool& AAfterObject);
  TCursor GetCursorAtPos(TPoint APoint);
  void MoveToPeriodAt(int32_t AChannelIndex, double ALeft);
  void PaintBoxMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void PaintBoxMouseMove(TObject*, TShiftState Shift, int32_t X, int32_t Y);
  void PaintBoxMouseUp(TObject*, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void PaintBoxMouseLeave(TObject*);
  void PaintBoxStartDrag(TObject*, TDragObject*& ADragObject);
  void PaintBoxDragOver(TObject*, TObject* ASource, int32_t X, int32_t Y, TDragState AState, bool& AAccept);
  void PaintBoxDragDrop(TObject*, TObject* ASource, int32_t X, int32_t Y);
  void FormKeyPanelDown(TObject*, uint16_t& Key, TShiftState Shift);

  // Commands.
  void UnselectActionExecute(TObject*);
  void UnselectActionUpdate(TObject*);
  void DeleteActionExecute(TObject*);
  void MoveUpActionExecute(TObject*);
  void MoveUpActionUpdate(TObject*);
  void MoveDownActionExecute(TObject*);
  void MoveDownActionUpdate(TObject*);
  void MoveLeftActionExecute(TObject*);
  void MoveLeftActionUpdate(TObject*);
  void MoveRightActionExecute(TObject*);
  void MoveRightActionUpdate(TObject*);

  // Palettes.
  void PopulateSource();
  void AddPersistentCollectionPage(TPersistentCollection* ACollection, int32_t AIndex, bool ARecursive);
  void AddCollectionPage(TCollection* ACollection, int32_t AIndex, bool ARecursive);

  // Selecting means the designer's SetSelection with the one object.
  void SelectObject(TObject* AObject);
  void Modified();

  // State read by the visual editors.
  TNRTimeLine* TimeLine() const noexcept { return FTimeLine; }
  const Ref<IDesigner>& Designer() const noexcept { return FDesigner; }
  TObject* SelectedObject() const noexcept { return FSelectedObject; }
  TObject* HighlightedObject() const noexcept { return FHighlightedObject; }
  bool HighlightedValuePoint() const noexcept { return FHighlightedValuePoint; }
  void SetHighlight(TObject* AObject, bool AValuePoint) {
    FHighlightedObject = AObject;
    FHighlightedValuePoint = AValuePoint;
  }
  double MaxTime() const noexcept { return FMaxTime; }
  int32_t MaxTextLen() const noexcept { return FMaxTextLen; }
  const std::vector<std::shared_ptr<TNRTimeLineChannelVisualEditor>>& Channels() const noexcept { return FChannels; }
  TNRBasicTimeLinePeriod* TimeDragPeriod() const noexcept { return FTimeDragPeriod; }
  TKVPersistentCollectionEditorSourceFrame* ChannelsSource() const noexcept { return FChannelsSource; }
  // Paint mode of a list of objects.
  TEditorPaintMode PaintModeOf(std::initializer_list<const TObject*> AObjects) const;

  const CXFont& Font() const noexcept { return FFont; }
  const CXFont& TicksFont() const noexcept { return FTicksFont; }
  const CXStringFormat& TicksFormat() const noexcept { return FTicksFormat; }
  const CXBrush& TickBrush() const noexcept { return FTickBrush; }
  const CXBrush& FontBrush() const noexcept { return FFontBrush; }
  const CXPen& FramePen() const noexcept { return FFramePen; }
  const CXPen& LinesPen(TEditorPaintMode AMode) const noexcept { return FLinesPen[size_t(AMode)]; }
  const CXBrush& LinesBrush(TEditorPaintMode AMode) const noexcept { return FLinesBrush[size_t(AMode)]; }
  const CXBrush& ChannelBrush(TEditorPaintMode AMode) const noexcept { return FChannelBrush[size_t(AMode)]; }
  const CXBrush& ChannelEndBrush(TEditorPaintMode AMode) const noexcept { return FChannelEndBrush[size_t(AMode)]; }

  TPanel* Panel1;
  TSpeedButton *UnselectButton, *DeleteButton, *UpButton, *DownButton, *SpeedButton1, *SpeedButton2;
  TNRTimeLineScrollBox* ScrollBox;
  TPaintBox* PaintBox;
  TSplitter* SourceSplitter;
  TPanel* SourcePanel;
  TPageControl* PageControl;
  TTabSheet* ChannelsTabSheet;
  TPopupMenu* PopupMenu1;
  TActionList* ActionList1;
  TAction *UnselectAction, *DeleteAction, *MoveUpAction, *MoveDownAction, *MoveLeftAction, *MoveRightAction;
  TImageList* ImageList1;

private:
  void PaintBoxPaint(TObject*);
  void ScrollBoxMouseDown(TObject*, TMouseButton, TShiftState, int32_t, int32_t);
  void ClassesTreeViewDragOver(TObject*, TObject* ASource, int32_t, int32_t, TDragState, bool& AAccept);
  void ClassesTreeViewDragDrop(TObject*, TObject* ASource, int32_t, int32_t);
  void Listen(const Ref<IDesigner>& ADesigner);
  void Unlisten();
  Ref<ISelectionChange> Self() { return Ref<ISelectionChange>(static_cast<ISelectionChange*>(this)); }
  // An object freed or deleted elsewhere (compared, never read): the window
  // empties when it is the time line or the selection (or holds them), and
  // drops its visual editors when it is a drawn channel or period.
  void Forget(const void* AItem);
  // Notes the objects shown, while they are alive.
  void NoteShown();
  void DeferredModified();
  void EndTimeDrag();
  // Whether a drag from ASource may drop here: one of the drawing area's, or
  // a palette's bound to the collection and class the window's palette
  // reported at its start (both forgotten after a drop and when the
  // collection goes).
  bool DropsHere(TObject* ASource) const;
  void ForgetDrop();
  std::shared_ptr<TNRTimeLineChannelVisualEditor> EditorOfPeriod(TObject* APeriod) const;

  TNRTimeLine* FTimeLine = nullptr;
  Ref<IDesigner> FDesigner;
  TObject* FSelectedObject = nullptr;
  TObject* FHighlightedObject = nullptr;
  bool FHighlightedValuePoint = false;
  TNRBasicTimeLinePeriod* FTimeDragPeriod = nullptr;
  // Whether the edge drag's pointer has left the press's column.
  bool FTimeDragMoved = false;
  std::shared_ptr<TNRTimeLineChannelVisualEditor> FDragPeriodChannel;
  TObject* FDragValueObject = nullptr;
  bool FDragEndValue = false;
  CXFont FTicksFont, FFont;
  CXStringFormat FTicksFormat;
  CXBrush FTickBrush, FFontBrush;
  CXPen FFramePen;
  CXPen FLinesPen[4];
  CXBrush FLinesBrush[4], FChannelBrush[4], FChannelEndBrush[4];
  double FMaxTime = 2.0;
  int32_t FMaxTextLen = 0;
  std::vector<std::shared_ptr<TNRTimeLineChannelVisualEditor>> FChannels;
  TKVPersistentCollectionEditorSourceFrame* FChannelsSource = nullptr;
  TPersistentCollection* FDropCollection = nullptr;
  TClass FDropClass = nullptr;
  bool FPrepareForDragFlag = false;
  TPoint FMouseDownPoint{0, 0};
  bool FInModifyBracket = false;
  bool FListening = false;
  CXGraphics FMeasureGraphics;
  // The time line and the selection with its owners; the drawn channels and periods.
  std::unordered_set<const void*> FSelectionChain, FDrawn;
  Ref<IPersistentDestructionNotify> FDestructionAdapter;
  bool FOwnDelete = false;
  // Pages taken out of the page control, freed on the next turn (a palette's
  // own command may be what rebuilt them).
  std::vector<TTabSheet*> FDroppedPages;
  void DropPages();
};

// The component editor: creating it brings the window up with the designer's selection.
class TNRTimeLineComponentEditor : public TComponentEditor {
  KV_CLASS(TNRTimeLineComponentEditor, TComponentEditor)
public:
  TNRTimeLineComponentEditor(TComponent* AComponent, Ref<IDesigner> ADesigner);
};

namespace NRTimeLineEditors {
void Register();
}

} // namespace Korvane
