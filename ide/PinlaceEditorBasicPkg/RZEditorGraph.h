// The diagram model of one design unit: the element chain every diagram object
// derives from, the element lists, pin points, links, the box base and the
// graph (TRZEGraph, and TRZERootGraph with the sub-graphs of the form units),
// with the grid routines the graph and its elements share.
//
// Rules kept here:
// - Elements are plain objects, never reference counted (their interface
//   queries answer without counting, _AddRef/_Release answer 1). The graph owns
//   its boxes and frees them from the last to the first; a component box owns
//   its contents; a link frees itself when one of its points lets it go; every
//   other element list holds pointers without owning them.
// - Every element is counted in RZEObjectCount from its constructor to its
//   destructor. A counted element takes the next free name NameBase1,
//   NameBase2, ... from the process-wide RZENameList; an uncounted one keeps
//   its base and an empty name. A pin point reserves its own name in the list
//   (unless already there). An element's destructor returns a non-empty name.
// - AfterConstruction is the post-construction step, run once the most
//   derived constructor is done: a selectable element that is not contained
//   joins the graph's positioning list; a box joins the box list and, when not
//   contained, the arrangement queue.
// - The graph mirrors what its pin updater reports (components, pins, pin
//   lists, state dispatchers, connections): one box per component of the edit
//   root, one pin point per pin, one link per connection (whatever end reports
//   it, and through format converters, which stay invisible), one label per
//   pin of another unit joined to a pin of this one. A pin's change or
//   removal is offered to its component's box, then to the labels (first
//   taker wins), and a pin list's notices to its owner's box alone, so each
//   costs the same however many boxes the diagram has.
// - Run and debug (StartExecution, StopExecution) go through a snapshot of
//   the design: a start takes the document (GetJsonStorage) as the design
//   snapshot and loads it again in dmExecute or dmDebug, so the components
//   are made anew without the design flag (a root's form units, read with
//   it, take its mode first, so theirs too); a stop loads the design snapshot
//   again in dmDesign, and from dmDebug first takes a fresh snapshot, so that
//   what was changed while debugging stays. Starting in the mode the graph is
//   in, stopping in dmDesign, and either on a graph told Destroying do
//   nothing; dmDebug and dmExecute switch into each other by a start, the
//   snapshot then taken from the debugged state. A start whose reloading
//   fails (raises, or skips an item) loads the design snapshot again in
//   dmDesign and reports through the error callback, so nothing of the
//   design is lost and a later stop has no broken state to snapshot. Start
//   and stop leave the undo and redo lists alone; the modified flag is kept
//   across a start, a stop from dmDebug and a failed start, and a stop from
//   dmExecute gives back the flag of the start (of a start from dmDebug, the
//   flag of the debugged state it took as the design). A save in dmExecute writes
//   the design snapshot (GetDesignJsonStorage), not what the run changed,
//   and its ClearModified clears the flag the stop gives back as well.
// - Pointer gestures (RZEditorInput.cpp): the canvas passes canvas pixels,
//   the graph converts them to diagram units (divided by the zoom, halves to
//   even). A press never ends a wire being drawn (the release does), so a
//   wire is drawn by a drag from pin to pin or by two clicks; there is no
//   drag threshold (any move of one diagram unit after rounding is a move).
//   Each finished gesture records its undo step: a drag or an arrow key
//   "Move" before moving, a connection "Connect" (or "Connect - N") after it;
//   while the diagram runs without debugging none is recorded (RZEditorUndo.h).
//   An undo or redo, or a start or stop of execution, while the button is
//   held (Ctrl+Z or F9 in a drag) ends the press: the release moves, resizes
//   and selects nothing, so the diagram read stays as read (an undo's redo
//   step too), and a pin list's resize drag drops its preview (a list the
//   step kept shows its own pins).
// - Not built yet, so these operations of the graph do nothing (or answer
//   empty): printing. Storage, paste and the tag format:
//   RZEditorStorage.h and RZEditorPersistence.h; undo and redo:
//   RZEditorUndo.h.
// - Wire routing runs on the graph's own worker thread (RZEditorRouting.h
//   holds its rules); everything else here is main-thread only.
// - Arrangement works on top-level boxes only. A box that is not contained
//   waits in the arrangement queue from its creation until it is given a
//   position (SetCalcPosition); the drawing-size calculation places every
//   waiting box in free room first, right of and below the others.
// - Drawing: Draw paints the background (the grid as a 16 x 16 texture, none
//   in dmExecute), every top-level box in list order (an exception of one box
//   is swallowed), the links, then (AFromSnapshot) the drag shadows, the wires
//   being drawn, the rubber band and the due thumbnail (the thumbnail leaves
//   out text and details that would be smaller than a pixel in it: pin
//   points, caption bands, wire outlines). It first runs a
//   pending drawing-size calculation and answers False, without drawing, when
//   the size changed or a modification was due (the caller paints again).
//   DoCalculateDrawingRect snaps the boxes' outer bounds to the grid, keeps
//   zones of at least 256 around them (more where routed wires reach out),
//   shifts every box so that the top-left one stands at the zones, and keeps
//   the size at 320 x 320 at least. The shift is added to FDocumentShift
//   (reset when no box stands), which documents leave out of the places they
//   hold: the shift is the view's, not an edit, and a save writes the places
//   read.
// - Views: Link appends a view once; a primary view with a surface gets the
//   resize grip (parented to its surface) and the resize overlay window, and
//   GetPrimarySurface answers that surface. Unlink removes the view; the
//   primary view's grip loses its parent and its overlay is let go. A resize
//   drag of a box's hosted preview shows the overlay on every move (hidden at
//   the release) instead of repainting. The grip shows only at the corner of
//   the box under the pointer, but a drag begun on it keeps it shown until
//   the release (hidden, the window that holds the pointer would be gone and
//   the drag's moves and release with it). Views are asked to repaint only through RequestInvalidate (the
//   routing worker asks too): the list of views is guarded for that.
// - Main thread only (but routing); RZEObjectCount and RZENameList are not guarded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <algorithm>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Canvexa.h"
#include "Korvane.Attributes.h"
#include "Korvane.ClassManagement.h"
#include "Korvane.Elements.h"
#include "Korvane.Serialization.h"
#include "Vcl.Controls.h"
#include "RZEditorPointerMap.h"
#include "RZEditorTypes.h"
#include "System.Types.h"

namespace Korvane {

class TRZEGraph;
class TRZEBasicProxi;
class TRZEComponent;
class TRZEDispatcherProxi;
class TRZEProxiLabel;
class TRZEPinProxyPoint;
class TPFGrid;
class TPFRouter;
class TRZELinkRoutWrapper;
class TRZERoutingThread;
class TRZEResizePoint;
class TRZEMultiLinkedPinPoint;
class TRZELink;
class TRZEPinListProxy;
class TRZEPinListProxySide;
class TRZEPinListResizeButton;
class TRZEButton;
class TRZEPinUpdater;
class TRZEInnerObjects;
struct IRZELinkList;
struct IRZESelectablesList;

// ---------------------------------------------------------------------------
// Small types

enum class TRZEHitInfo : uint8_t { None, Size, VSize, HSize };
enum TRZEDrawStateItem : uint8_t { rzedsSelected, rzedsOver };
using TRZEDrawStarte = TSet<TRZEDrawStateItem, 2>;
// Bit 0 selected, bit 1 over: the index 0..3 of the graph's four colour sets.
int32_t IndexFromState(TRZEDrawStarte AState);

enum class TRZEUndoKind : uint8_t {
  Create, Move, Resize, Delete, Cut, Paste, Arrange, Connect, Disconnect, Modified, BindingAdded, BindingRemoved
};

enum class TRZEDrawStateColorItem : uint8_t { Default, Selected, MouseOver, SelectedMouseOverr };
enum class TRZEDrawColorItem : uint8_t { Caption, CaptionText, Body, BodyText, Border, Nested, NestedText, DisabledNested };
// The process-wide colour table: [draw state][colour item], ARGB.
extern uint32_t GRZEDrawColors[4][8];

constexpr int32_t GRID_SIZE = 16;
// The arrangement's gaps between columns and between the boxes of a column,
// and the margin kept around a new box while a free place is sought.
constexpr int32_t AUTO_ARRANGE_X_GAP = 80;
constexpr int32_t AUTO_ARRANGE_Y_GAP = 80;
constexpr int32_t PLACE_NEW_DISTANCE = 80;
// Nearest multiple of 16, halves away from zero (7 -> 0, 8 -> 16, -8 -> -16).
int32_t GetAlign(int32_t AValue);
TPoint FixToGrid(const TPoint& APoint);
// To the nearest integer, halves to even (the rounding of every zoom conversion).
int32_t RoundHalfEven(double AValue);

// One undo step: a snapshot of the whole diagram (its JSON document) with its
// thumbnail, kind, caption and icon (RZEditorUndo.h).
struct IRZEUndoStorageItem : IInterface {
  KV_GUID(IRZEUndoStorageItem, "{2EE4E79A-9E54-4837-8D05-D700EB2D1562}")
  virtual TObject* GetInstance() = 0;
  virtual String GetCaption() = 0;
  virtual Ref<IJsonElement> GetStorage() = 0;
  virtual CXBitmap GetIconBitmap() = 0;
  virtual CXBitmap GetSnapshotBitmap() = 0;
  virtual TRZEUndoKind GetKind() = 0;
};
// The undo or the redo steps of a graph, the newest last. Its own interface:
// its Add answers whether the step was taken, which IArrayList's cannot.
struct IRZEUndoItemsList : IInterface {
  KV_GUID(IRZEUndoItemsList, "{1997EABC-81CC-49B5-B7BA-4346C466F44E}")
  virtual int32_t GetCount() = 0;
  virtual Ref<IRZEUndoStorageItem> GetItem(int32_t AIndex) = 0;
  // Appends AValue unless its snapshot equals the last step's; true when appended.
  virtual bool Add(const Ref<IRZEUndoStorageItem>& AValue) = 0;
  // The newest step, removed from the list (nil when empty).
  virtual Ref<IRZEUndoStorageItem> PopLast() = 0;
  virtual void Clear() = 0;
};

// A window that shows a graph (the canvas and the overview pane; views come later).
struct IDefignerForm : IInterface {
  KV_GUID(IDefignerForm, "{A8B39F59-8A64-474A-B226-BBFBF527D791}")
  virtual void CalculateDrawingSize() = 0;
  virtual void ComponentEditor(TRZEComponent* AComponent) = 0;
  virtual void ComponentMenu(TRZEComponent* AComponent, const TPoint& APoint) = 0;
  virtual void Invalidate() = 0;
  virtual void RequestInvalidate() = 0;
  virtual TObject* GetSurface() = 0;
  virtual void UnlinkFromGraph() = 0;
};

// The rectangle that shows a hosted preview's new size during a resize drag
// (RZEResizeOverlayWindow.h); screen pixels.
struct IRZEResizeOverlayWindow : IInterface {
  KV_GUID(IRZEResizeOverlayWindow, "{6D2B1E84-3C7A-4F59-9E21-B8A40C5D7F13}")
  virtual void Show(int32_t X, int32_t Y, int32_t AWidth, int32_t AHeight) = 0;
  virtual void Hide() = 0;
};

// One wire being drawn: the pin point it starts from, where its band ends
// (diagram units; the pin's own position at first) and whether a release
// there connects (false at first).
struct IRZEConnectingPinPoint : IInterface {
  KV_GUID(IRZEConnectingPinPoint, "{5C0E7F43-2B9D-4E61-A8C4-1D7F3E9B6A02}")
  virtual TRZEPinProxyPoint* GetPoint() = 0;
  virtual TPoint GetEndPos() = 0;
  virtual void SetEndPos(int32_t AX, int32_t AY) = 0;
  virtual bool GetCanConnect() = 0;
  virtual void SetCanConnect(bool AValue) = 0;
};

// The wires being drawn, in order; the first one's pin is the main point (no
// GUID: held, never queried).
struct IRZConnectingPoints : IInterface {
  virtual int32_t GetCount() = 0;
  virtual TRZEPinProxyPoint* GetPoint(int32_t AIndex) = 0;
  virtual Ref<IRZEConnectingPinPoint> GetItem(int32_t AIndex) = 0;
  virtual TRZEPinProxyPoint* GetMainPoint() = 0;
  virtual void Add(TRZEPinProxyPoint* APoint) = 0;
  virtual void Clear() = 0;
  // Forgets every connecting point that starts at APoint.
  virtual void RemovePoint(TRZEPinProxyPoint* APoint) = 0;
  // The bands' ends and connect flags for the pointer at AMousePoint (canvas
  // pixels); nothing when its diagram position did not change.
  virtual void UpdatePos(const TPoint& AMousePoint, TRZEGraph* AGraph) = 0;
};

class TRZEConnectingPinPoint : public TInterfacedObject, public IRZEConnectingPinPoint {
  KV_CLASS(TRZEConnectingPinPoint, TInterfacedObject, IRZEConnectingPinPoint)
public:
  explicit TRZEConnectingPinPoint(TRZEPinProxyPoint* APoint);
  TRZEPinProxyPoint* GetPoint() override { return FPoint; }
  TPoint GetEndPos() override { return FEndPos; }
  void SetEndPos(int32_t AX, int32_t AY) override { FEndPos = {AX, AY}; }
  bool GetCanConnect() override { return FCanConnect; }
  void SetCanConnect(bool AValue) override { FCanConnect = AValue; }

private:
  TRZEPinProxyPoint* FPoint;
  TPoint FEndPos;
  bool FCanConnect = false;
};

// UpdatePos: each band ends at the pointer shifted by its pin's height below
// the main pin, and may connect to the pin found there. Over a pin-list side
// the bands share the list's pins (each taken by one band at most; over its
// resize button every band may connect). Over a pin of a pin group (the
// pin-group attribute on its property) the bands are fanned out over that
// group's pins of the box from that pin downward, each on the next pin that
// accepts it.
class TRZConnectingPoints : public TInterfacedObject, public IRZConnectingPoints {
  KV_CLASS(TRZConnectingPoints, TInterfacedObject)
public:
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return TInterfacedObject::QueryInterface(IID, Obj); }
  int32_t _AddRef() override { return TInterfacedObject::_AddRef(); }
  int32_t _Release() override { return TInterfacedObject::_Release(); }
  int32_t GetCount() override { return static_cast<int32_t>(FItems.size()); }
  TRZEPinProxyPoint* GetPoint(int32_t AIndex) override { return FItems.at(static_cast<size_t>(AIndex))->GetPoint(); }
  Ref<IRZEConnectingPinPoint> GetItem(int32_t AIndex) override { return FItems.at(static_cast<size_t>(AIndex)); }
  TRZEPinProxyPoint* GetMainPoint() override { return FItems.empty() ? nullptr : FItems.front()->GetPoint(); }
  void Add(TRZEPinProxyPoint* APoint) override;
  void Clear() override;
  void RemovePoint(TRZEPinProxyPoint* APoint) override;
  void UpdatePos(const TPoint& AMousePoint, TRZEGraph* AGraph) override;
  TPoint GetMousePos() const { return FMousePos; }

private:
  std::vector<Ref<IRZEConnectingPinPoint>> FItems;
  TPoint FMousePos{-100000, -100000};
};

using TDrawMouseEvent = TProc<TObject*, int32_t, int32_t, int32_t, int32_t, bool&>;
using TRZEMouseOverEvent = TProc<TObject*, class TRZEObject*, class TRZEObject*, int32_t, int32_t>;

// ---------------------------------------------------------------------------
// Element names and count

struct IRZENameList : IInterface {
  KV_GUID(IRZENameList, "{7912C528-AE79-46F3-AE86-A3A96EF5016D}")
  virtual String GenerateName(const String& ANameBase) = 0;
};

class TRZENameList : public TInterfacedObject, public IRZENameList {
  KV_CLASS(TRZENameList, TInterfacedObject, IRZENameList)
public:
  // ANameBase1, ANameBase2, ...: the first the list does not hold, added before it is returned.
  String GenerateName(const String& ANameBase) override;
  bool Contains(const String& AName) const;
  void AddUnique(const String& AName);
  // One more reservation of AName (pin points: each returns its own).
  void AddName(const String& AName);
  // Removes one occurrence.
  void RemoveName(const String& AName);
  int32_t GetCount() const { return FCount; }

private:
  // Each name with its number of reservations; FCount sums them.
  std::unordered_map<String, int32_t> FNames;
  int32_t FCount = 0;
  // Per base, a number below which every Base<n> is taken (so counting starts there).
  std::unordered_map<String, int32_t> FNextFree;
};

// The process-wide element name list and live element count.
TRZENameList* RZENameList();
extern int32_t RZEObjectCount;

// ---------------------------------------------------------------------------
// An ordered array of element pointers that an element leaves by moving the
// shorter side of the rest: the part before it moves up one place (the array
// then starts a place later) or the part after it moves down one. So elements
// leaving from near either end cost a constant each, as they do when a graph
// is cleared (its elements go oldest first); the slots left free at the start
// are given back once they are the greater part. A search for an element
// looks first around where the last one left (elements of one box stand
// together and leave together), then from both ends. Reading by index and
// walking see the elements in their order, as with a plain array.

template <class T> class TRZEItemArray {
public:
  size_t size() const { return FSlots.size() - FFirst; }
  bool empty() const { return FSlots.size() == FFirst; }
  T* const* begin() const { return FSlots.data() + FFirst; }
  T* const* end() const { return FSlots.data() + FSlots.size(); }
  T** begin() { return FSlots.data() + FFirst; }
  T** end() { return FSlots.data() + FSlots.size(); }
  T* operator[](size_t AIndex) const { return FSlots[FFirst + AIndex]; }
  T*& operator[](size_t AIndex) { return FSlots[FFirst + AIndex]; }
  T* at(size_t AIndex) const { return FSlots.at(Checked(AIndex)); }
  T*& at(size_t AIndex) { return FSlots.at(Checked(AIndex)); }
  std::span<T* const> View() const { return {begin(), size()}; }
  std::span<T*> View() { return {begin(), size()}; }
  std::vector<T*> Copy() const { return {begin(), end()}; }

  void push_back(T* AItem) { FSlots.push_back(AItem); }
  void insert(size_t AIndex, T* AItem) {
    if (AIndex == 0 && FFirst > 0) FSlots[--FFirst] = AItem;
    else FSlots.insert(FSlots.begin() + static_cast<std::ptrdiff_t>(FFirst + AIndex), AItem);
  }
  void erase(size_t AIndex) {
    FLastErased = AIndex;
    if (AIndex < size() / 2) {
      std::move_backward(begin(), begin() + AIndex, begin() + AIndex + 1);
      ++FFirst;
      if (FFirst > size()) GiveBackFreeStart();
    } else {
      FSlots.erase(FSlots.begin() + static_cast<std::ptrdiff_t>(FFirst + AIndex));
    }
    if (empty()) clear();
  }
  void clear() {
    FSlots.clear();
    FFirst = 0;
  }
  void swap(TRZEItemArray& AOther) noexcept {
    FSlots.swap(AOther.FSlots);
    std::swap(FFirst, AOther.FFirst);
  }
  static constexpr size_t npos = static_cast<size_t>(-1);
  // The index of the first occurrence of AItem, or npos.
  size_t find(const T* AItem) const {
    for (size_t i = FFirst; i < FSlots.size(); ++i)
      if (FSlots[i] == AItem) return i - FFirst;
    return npos;
  }
  // The index of an element APred accepts, searched from both ends at once
  // (for arrays whose elements are unique), or npos.
  template <class P> size_t FindFromEndsIf(P APred) const {
    for (size_t lo = FFirst, hi = FSlots.size(); lo < hi; ++lo, --hi) {
      if (APred(FSlots[hi - 1])) return hi - 1 - FFirst;
      if (APred(FSlots[lo])) return lo - FFirst;
    }
    return npos;
  }
  // The index of AItem (unique here), or npos: around the last erased place first, then from both ends.
  size_t FindFromEnds(const T* AItem) const {
    const size_t n = size();
    for (size_t d = 0, at = std::min(FLastErased, n); d < NearLastErased; ++d) {
      if (at + d < n && FSlots[FFirst + at + d] == AItem) return at + d;
      if (d < at && FSlots[FFirst + at - d - 1] == AItem) return at - d - 1;
    }
    return FindFromEndsIf([&](const T* A) { return A == AItem; });
  }
  // Takes out the element AItem (unique here) if held; whether it was.
  bool EraseUnique(const T* AItem) {
    const size_t i = FindFromEnds(AItem);
    if (i == npos) return false;
    erase(i);
    return true;
  }

private:
  size_t Checked(size_t AIndex) const { return AIndex < size() ? FFirst + AIndex : FSlots.size(); }
  void GiveBackFreeStart() {
    FSlots.erase(FSlots.begin(), FSlots.begin() + static_cast<std::ptrdiff_t>(FFirst));
    FFirst = 0;
  }
  static constexpr size_t NearLastErased = 16;
  std::vector<T*> FSlots;
  size_t FFirst = 0;      // slots before it are free
  size_t FLastErased = 0; // the index the last element left from
};

// ---------------------------------------------------------------------------
// A typed object list: ordered, duplicates allowed unless an operation says
// otherwise, freeing its items when it owns them.

template <class T> class TRZEObjectList {
public:
  explicit TRZEObjectList(bool AOwnsObjects = false) : FOwnsObjects(AOwnsObjects) {}
  virtual ~TRZEObjectList() { ClearItems(); }
  TRZEObjectList(const TRZEObjectList&) = delete;
  TRZEObjectList& operator=(const TRZEObjectList&) = delete;

  bool GetOwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool AValue) { FOwnsObjects = AValue; }
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  T* GetItem(int32_t AIndex) const { return FItems.at(static_cast<size_t>(AIndex)); }
  virtual void SetItem(int32_t AIndex, T* AItem) { FItems.at(static_cast<size_t>(AIndex)) = AItem; }
  virtual int32_t Add(T* AItem) {
    FItems.push_back(AItem);
    return GetCount() - 1;
  }
  virtual void Insert(int32_t AIndex, T* AItem) { FItems.insert(static_cast<size_t>(AIndex), AItem); }
  // Frees the item when the list owns it.
  virtual void Delete(int32_t AIndex) {
    T* item = FItems.at(static_cast<size_t>(AIndex));
    FItems.erase(static_cast<size_t>(AIndex));
    if (FOwnsObjects) FreeObject(item);
  }
  // Deletes the first occurrence; its former index or -1.
  virtual int32_t Remove(T* AItem) {
    int32_t i = IndexOf(AItem);
    if (i >= 0) Delete(i);
    return i;
  }
  // Takes the item out without freeing it.
  T* ExtractItem(T* AItem) {
    int32_t i = IndexOf(AItem);
    if (i < 0) return nullptr;
    FItems.erase(static_cast<size_t>(i));
    return AItem;
  }
  int32_t IndexOf(const T* AItem) const {
    const size_t i = FItems.find(AItem);
    return i == FItems.npos ? -1 : static_cast<int32_t>(i);
  }
  bool ContainsItem(const T* AItem) const { return IndexOf(AItem) >= 0; }
  void Exchange(int32_t A, int32_t B) { std::swap(FItems.at(static_cast<size_t>(A)), FItems.at(static_cast<size_t>(B))); }
  void Move(int32_t AFrom, int32_t ATo) {
    T* item = FItems.at(static_cast<size_t>(AFrom));
    FItems.erase(static_cast<size_t>(AFrom));
    FItems.insert(static_cast<size_t>(std::clamp(ATo, 0, GetCount())), item);
  }
  virtual void Clear() { ClearItems(); }
  // The items in order (valid until the list next changes).
  std::span<T* const> Items() const { return FItems.View(); }
  std::span<T*> MutableItems() { return FItems.View(); }
  // A copy of the items, for walks during which the list may change.
  std::vector<T*> CopyItems() const { return FItems.Copy(); }
  T* const* begin() const { return FItems.begin(); }
  T* const* end() const { return FItems.end(); }

protected:
  void ClearItems() {
    TRZEItemArray<T> items;
    items.swap(FItems);
    if (FOwnsObjects)
      for (T* item : items) FreeObject(item);
  }
  // Takes out the item (unique in this list), searched from both ends; whether it was held.
  bool EraseUniqueItem(const T* AItem) { return FItems.EraseUnique(AItem); }
  // The index of the item (unique in this list), searched from both ends, or -1.
  int32_t IndexOfUnique(const T* AItem) const {
    const size_t i = FItems.FindFromEnds(AItem);
    return i == FItems.npos ? -1 : static_cast<int32_t>(i);
  }
  const TRZEItemArray<T>& ItemArray() const { return FItems; }
  void EraseAt(int32_t AIndex) { FItems.erase(static_cast<size_t>(AIndex)); }

private:
  bool FOwnsObjects;
  TRZEItemArray<T> FItems;
};

// ---------------------------------------------------------------------------
// Elements in the order they joined, each once, not owned: membership is
// looked up in one step, so a paste of thousands of boxes (each box read is
// asked for before it joins the pasted boxes) and those boxes going later
// cost the same per box however many there are.

template <class T> class TRZEUniqueList {
public:
  // Appends AItem unless held; whether it was appended.
  bool Add(T* AItem) {
    if (!FMembers.insert(AItem).second) return false;
    FItems.push_back(AItem);
    return true;
  }
  bool ContainsItem(const T* AItem) const { return FMembers.count(AItem) > 0; }
  // Takes AItem out if held.
  void ExtractItem(const T* AItem) {
    if (FMembers.erase(AItem)) FItems.EraseUnique(AItem);
  }
  void Clear() {
    FMembers.clear();
    FItems.clear();
  }
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  T* const* begin() const { return FItems.begin(); }
  T* const* end() const { return FItems.end(); }

private:
  TRZEItemArray<T> FItems;
  TRZEPointerSet<const T*> FMembers;
};

// ---------------------------------------------------------------------------
// The element chain

// Every element of one graph, in no order (not owning): each element keeps
// its own place in the list, so joining and leaving cost one step each and
// touch no table that grows with the diagram.
class TRZEElementSet {
public:
  void insert(class TRZEObject* AElement);
  void erase(class TRZEObject* AElement);
  bool empty() const { return FElements.empty(); }
  size_t size() const { return FElements.size(); }

private:
  std::vector<class TRZEObject*> FElements;
};

class TRZEObject : public TObject {
  KV_CLASS(TRZEObject, TObject)
  friend class TRZEElementSet;
public:
  TRZEObject(TRZEGraph* AContainer, const String& NameBase, bool AIsCounted);
  ~TRZEObject() override;

  virtual String GetName() { return FName; }
  virtual String GetDisplayName() { return GetName(); }
  virtual void InvalidateCaches(bool AIncludePins) { static_cast<void>(AIncludePins); }
  // Empties the name so that elements that compute it build it again.
  virtual void InvalidateNames() { FName.clear(); }
  int32_t _AddRef() override { return 1; }
  int32_t _Release() override { return 1; }
  virtual int32_t GetClassCount() { return RZEObjectCount; }
  virtual String GetPanelText() { return "Object"; }
  virtual TCursor SetCursor(const TPoint& APos) {
    static_cast<void>(APos);
    return 0;
  }

  void InvalidateForm();
  Ref<IClassTypeInfo> ClassTypeInfo() const { return GetClassTypeInfo(ClassType()); }
  TRZEGraph* GetGraph() const { return FGraph; }
  const String& GetNameBase() const { return FNameBase; }

protected:
  TRZEGraph* FGraph;
  String FName;
  String FNameBase;

private:
  size_t FElementSlot = 0; // its place in its graph's TRZEElementSet
};

class TRZEHitTestObject : public TRZEObject {
  KV_CLASS(TRZEHitTestObject, TRZEObject)
public:
  using TRZEObject::TRZEObject;
  virtual bool HitTest(const TPoint& Point) {
    static_cast<void>(Point);
    return false;
  }
  // False (AHitProxy kept) when the element cannot be hit; else HitTest, with
  // AHitProxy set to the element on a hit. Containers hand back an inner element.
  virtual bool HitTestElement(const TPoint& Point, TRZEHitTestObject*& AHitProxy);
  virtual TRZEHitInfo GetHitTestInfo(const TPoint& Point) {
    static_cast<void>(Point);
    return TRZEHitInfo::None;
  }
  virtual bool GetCanHit() { return !GetIsContained(); }
  virtual bool GetIsContained() { return false; }
};

class TRZEVisibleObject : public TRZEHitTestObject {
  KV_CLASS(TRZEVisibleObject, TRZEHitTestObject)
public:
  using TRZEHitTestObject::TRZEHitTestObject;
  // Drawing comes with the views; the chain's defaults draw nothing.
  virtual void BeginDraw(TRZEDrawStarte ADrawState, bool AMainView, bool AIgnorePainted) {
    static_cast<void>(ADrawState), static_cast<void>(AMainView), static_cast<void>(AIgnorePainted);
  }
  virtual void Draw(const CXGraphics& AGraphics, bool AIncludeText, const TRect& ADrawRect, TRZEDrawStarte ADrawState,
                    bool AMainView, bool AForHint) {
    static_cast<void>(AGraphics), static_cast<void>(AIncludeText), static_cast<void>(ADrawRect);
    static_cast<void>(ADrawState), static_cast<void>(AMainView), static_cast<void>(AForHint);
  }
  virtual void RefreshSize(TRZEDrawStarte ADrawState) { static_cast<void>(ADrawState); }
};

class TRZESelectableObject : public TRZEVisibleObject, public ISerializable {
  KV_CLASS_CUSTOM_IINTERFACE(TRZESelectableObject, TRZEVisibleObject, ISerializable)
public:
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return TObject::QueryInterface(IID, Obj); }
  int32_t _AddRef() override { return 1; }
  int32_t _Release() override { return 1; }
  // Counted.
  TRZESelectableObject(TRZEGraph* AContainer, const String& NameBase);
  ~TRZESelectableObject() override;
  // Joins the positioning list when not contained; asks for a new drawing size.
  void AfterConstruction() override;

  virtual bool IsSelected();
  // Members in a diagram come with storage: reading and writing do nothing yet.
  void SerializationRead(IReader* AReader) override { static_cast<void>(AReader); }
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override {
    static_cast<void>(AWriter), static_cast<void>(AOptions), static_cast<void>(ASelectedObjects);
  }
  // The text of the class's NameAttribute, or the class name.
  String GetSaveItemTypeName() const;
  virtual String GetSaveName() { return "Unknown;"; }
  virtual int32_t GetOutsideWidth() { return GetSize().cx; }
  virtual int32_t GetOutsideHeight() { return GetSize().cy; }
  virtual TPoint GetPosition() = 0;
  // SetCalcPosition, a new drawing size and a repaint.
  virtual void SetPosition(const TPoint& Pos);
  virtual TSize GetSize() { return {}; }
  virtual TPoint GetOffset() { return {}; }
  virtual void SetCalcPosition(const TPoint& Pos) = 0;
  virtual void LoadState(const Ref<IRZEStorageItem>& AItem) { static_cast<void>(AItem); }
  virtual TPoint GetAbsolutePosition() { return GetPosition(); }
  virtual bool CanCopy() { return true; }
  virtual void DrawShadow(const CXGraphics& AGraphics, const TRect& ADrawRect, const TPoint& AOffset) {
    static_cast<void>(AGraphics), static_cast<void>(ADrawRect), static_cast<void>(AOffset);
  }
  virtual String GetTypeName() { return "Object"; }
  // "" without the grid or on a grid point, else " Off Grid dx:dy".
  virtual String GetGridInfo();
  // Type:Name X:Y + grid information.
  String GetPanelText() override;
  TCXRectF GetBoundRectangle();
};

class TRZEBasicPoint : public TRZESelectableObject {
  KV_CLASS(TRZEBasicPoint, TRZESelectableObject)
public:
  TRZEBasicPoint(TRZEGraph* AContainer, const String& NameBase);
  String GetTypeName() override { return "Point"; }
  virtual int32_t GetLinksCount() { return 0; }
  virtual TRZELink* GetLinks(int32_t Index) = 0;
};

// ---------------------------------------------------------------------------
// Pin-point lists

class TRZEPinPointList : public TRZEObjectList<TRZEPinProxyPoint> {
public:
  using TRZEObjectList::TRZEObjectList;
  // Appends unless held (no duplicates); the index.
  int32_t Add(TRZEPinProxyPoint* APinPoint) override;
  // Take the point out without freeing it, even when owning; true when held.
  virtual bool Extract(TRZEPinProxyPoint* APinPoint);
  int32_t Remove(TRZEPinProxyPoint* APinPoint) override;
  bool RemovePoint(TRZEPinProxyPoint* APinPoint) { return Remove(APinPoint) >= 0; }
  // Adds a clone owned by AOwner of each point from FromIndex on that no point here equals.
  virtual void Append(TRZEBasicProxi* AOwner, TRZEPinPointList* APinPointList, int32_t FromIndex);
  bool Find(TRZBasicPin* APin, TRZEPinProxyPoint*& AResult) const;
  bool Contains(TRZBasicPin* APin) const;
  // A point of the same owner box with an equal name.
  bool Contains(TRZEPinProxyPoint* APinPoint);
  // The last point of APin goes (freed when ADeleteInstance or the list owns; once).
  void RemoveByPin(TRZBasicPin* APin, bool ADeleteInstance);
};

// One of the graph's pin containers: Add also tells the point to subscribe its owner.
// It keeps an index of its points and of the first point of each runtime pin,
// kept up as points come and go, so large graphs look up quickly (a point's
// pin is set when it is made and may only be cleared afterwards; PinSet tells
// of any other change).
template <class T> class TRZEPinPointListContainer : public TRZEPinPointList {
public:
  TRZEPinPointListContainer() : TRZEPinPointList(false) {}
  T* GetTyped(int32_t AIndex) const { return static_cast<T*>(GetItem(AIndex)); }
  int32_t Add(TRZEPinProxyPoint* APinPoint) override;
  // Add without SubscribeOwner (for a point whose kind is not made yet).
  int32_t Enter(TRZEPinProxyPoint* APinPoint);
  void Delete(int32_t Index) override;
  bool Extract(TRZEPinProxyPoint* APinPoint) override;
  int32_t Remove(TRZEPinProxyPoint* APinPoint) override;
  void Clear() override;
  // Every point whose owner box is AProxiItem goes (none skipped).
  void RemoveForProxy(TRZEBasicProxi* AProxiItem);
  // The first point (in list order) whose runtime pin is APin, or nil.
  TRZEPinProxyPoint* FindPin(TRZBasicPin* APin);
  // Records a point whose runtime pin was set after it entered the list.
  void PinSet(TRZEPinProxyPoint* APinPoint) { FByPinValid = false; static_cast<void>(APinPoint); }

private:
  void Forget(TRZEPinProxyPoint* APinPoint);
  void Reindex();
  // Each point with the pin it was indexed under.
  TRZEPointerMap<TRZEPinProxyPoint*, TRZBasicPin*> FMembers;
  // Per pin: its first point in list order and how many points were indexed under it.
  struct TFirstPoint {
    TRZEPinProxyPoint* Point;
    int32_t Count;
  };
  TRZEPointerMap<TRZBasicPin*, TFirstPoint> FByPin;
  bool FByPinValid = true;
};

// ---------------------------------------------------------------------------
// Links

class TRZELinkPointList {
public:
  TRZELinkPointList(TRZELink* AOwner, TRZEPinProxyPoint* ABegin, TRZEPinProxyPoint* AEnd)
      : FOwner(AOwner), FBeginPoint(ABegin), FEndPoint(AEnd) {}
  void SetBeginPoint(TRZEPinProxyPoint* APoint) { FBeginPoint = APoint; }
  void SetEndPoint(TRZEPinProxyPoint* APoint) { FEndPoint = APoint; }
  TRZEPinProxyPoint* GetBeginPoint() const { return FBeginPoint; }
  TRZEPinProxyPoint* GetEndPoint() const { return FEndPoint; }
  bool Contains(const TRZEPinProxyPoint* APoint) const { return APoint && (APoint == FBeginPoint || APoint == FEndPoint); }
  // The point whose runtime pin supplies the link's data.
  TRZEPinProxyPoint* GetDataSource();

private:
  TRZELink* FOwner;
  TRZEPinProxyPoint* FBeginPoint;
  TRZEPinProxyPoint* FEndPoint;
};

// A wire between two pin points (begin: the source side). It adds itself to
// both points and frees itself as soon as either lets it go. Its path is the
// temporary curve until routing delivers a routed one (DoPathFound, on the
// routing thread: path, bounds, last pin positions and the updated flag are
// kept under the link's own section). It draws in the colour and width of its
// stream type (grey $FF808080, width 2 without one), blue when it belongs to
// the pin being connected or hovered, red under the pointer; an unrouted
// curve is drawn faded and is not hit while auto-routing is on.
class TRZELink : public TRZEObject {
  KV_CLASS(TRZELink, TRZEObject)
public:
  TRZELink(TRZEGraph* AGraph, TRZEPinProxyPoint* ABegin, TRZEPinProxyPoint* AEnd);
  ~TRZELink() override;
  // "Link: " + name + "(" + data type + ") from Box.Pin to Box.Pin".
  String GetPanelText() override;
  String GetFromPanelText();
  CXGraphicsPath GetPath();
  bool GetPathUpdated();
  // The bounds of the path's points (a curve's control points included); empty without a path.
  TCXRectF GetPathBounds();
  // A rectangle holding the path (the bounds of its points, control points
  // included; the routed bounds once routed), found without measuring the
  // path: what lies wholly in or out of it lies so of the path's bounds too.
  TCXRectF GetPathHull();
  // Drops a path whose pins moved (AForceNew); an empty path becomes the curve; not updated any more.
  void ResetPath(bool AForceNew);
  // The routed corner points (pixels, with the zones): grows the graph's wire
  // bounds, stores the rounded path and the pin positions the run was made for
  // (copied on the user-interface thread: the routing thread reads no live geometry).
  // The routing worker passes the zones it was given; without them the graph's are read.
  void DoPathFound(std::span<const TPoint> APoints, const TPoint& ABeginPos, const TPoint& AEndPos);
  void DoPathFound(std::span<const TPoint> APoints, const TPoint& ABeginPos, const TPoint& AEndPos,
                   const TPoint& AZones);
  void Draw(const CXGraphics& AGraphics, TRZEDrawStarte ADrawState);
  // Blue (Colored) when AOtherPin is one of the link's points, else black.
  TAlphaColor ColorFromPin(TRZEPinProxyPoint* AOtherPin, bool& Colored);
  TGUID GetBeginConnectionID();
  TGUID GetEndConnectionID();
  String GetDataType();
  bool IsTemporaryRemote();
  // Asks the runtime to separate the two pins (the link goes when that is reported).
  void Disconnect();
  // Within the bounds grown by 3 and on the path stroked FWidth + 2 wide; an
  // unrouted curve only while auto-routing is off.
  bool HitTest(const TPoint& APoint);
  float GetWidth() const { return FWidth; }
  TRZELinkPointList& GetPoints() { return FPoints; }
  TRZEPinProxyPoint* GetBeginPoint() const { return FPoints.GetBeginPoint(); }
  TRZEPinProxyPoint* GetEndPoint() const { return FPoints.GetEndPoint(); }
  // The point lets the link go: the link frees itself (nothing when it no longer holds APoint).
  void Disconnect(TRZEPinProxyPoint* APoint);
  TRZEPinProxyPoint* GetOtherPoint(const TRZEPinProxyPoint* APoint) const {
    return APoint == GetBeginPoint() ? GetEndPoint() : GetBeginPoint();
  }
  // The graph's count of links made when this one was (1 for its first; 0 without a graph).
  uint64_t GetSerial() const { return FSerial; }

private:
  uint64_t FSerial = 0;
  TRZELinkPointList FPoints;
  bool FDestroying = false;
  std::mutex FPathCriticalSection;
  CXGraphicsPath FPath;
  TCXRectF FBoundingRect;
  bool FPathUpdated = false;
  float FWidth = 1.0f;
  TPoint FLastBeginPoint, FLastEndPoint;
};

struct IRZELinkList : IInterface {
  KV_GUID(IRZELinkList, "{73EA9C54-E1BA-4CB1-A94D-1FD9478C2F36}")
  virtual void Add(TRZELink* ALink) = 0;
  virtual void Clear() = 0;
  virtual void RemoveForce(TRZELink* ALink) = 0;
  virtual void RemoveInt(TRZELink* ALink) = 0;
  virtual bool Contains(TRZEPinProxyPoint* SourcePinPoint, TRZEPinProxyPoint* SinkPinPoint) = 0;
  virtual bool ContainsLink(TRZELink* ALink) = 0;
  virtual void Unlink(TRZEPinProxyPoint* PinPoint1, TRZEPinProxyPoint* PinPoint2) = 0;
  virtual void UnlinkPoint(TRZEPinProxyPoint* APinPoint) = 0;
  virtual TRZELink* GetLink(TRZEPinProxyPoint* PinPoint1, TRZEPinProxyPoint* PinPoint2) = 0;
  virtual TRZELink* GetLinkByEnd(TRZEPinProxyPoint* EndPinPoint) = 0;
  virtual TRZELink* GetLinkByPoint(TRZEPinProxyPoint* APinPoint) = 0;
  virtual int32_t GetLinkByPointCount(TRZEPinProxyPoint* APinPoint) = 0;
  // The array-list reading the editor uses.
  virtual int32_t GetCount() = 0;
  virtual TRZELink* GetItem(int32_t AIndex) = 0;
};

class TRZELinkList : public TInterfacedObject, public IRZELinkList {
  KV_CLASS(TRZELinkList, TInterfacedObject, IRZELinkList)
public:
  TRZELinkList() = default;
  // The list of a multi-linked pin point: Clear and RemoveForce let that point go.
  explicit TRZELinkList(TRZEPinProxyPoint* AOwner) : FOwner(AOwner) {}
  ~TRZELinkList() override;
  void Add(TRZELink* ALink) override;
  void Clear() override;
  void RemoveForce(TRZELink* ALink) override;
  void RemoveInt(TRZELink* ALink) override;
  bool Contains(TRZEPinProxyPoint* SourcePinPoint, TRZEPinProxyPoint* SinkPinPoint) override {
    return GetLink(SourcePinPoint, SinkPinPoint) != nullptr;
  }
  bool ContainsLink(TRZELink* ALink) override;
  void Unlink(TRZEPinProxyPoint* PinPoint1, TRZEPinProxyPoint* PinPoint2) override;
  void UnlinkPoint(TRZEPinProxyPoint* APinPoint) override;
  TRZELink* GetLink(TRZEPinProxyPoint* PinPoint1, TRZEPinProxyPoint* PinPoint2) override;
  TRZELink* GetLinkByEnd(TRZEPinProxyPoint* EndPinPoint) override;
  TRZELink* GetLinkByPoint(TRZEPinProxyPoint* APinPoint) override;
  int32_t GetLinkByPointCount(TRZEPinProxyPoint* APinPoint) override;
  int32_t GetCount() override { return static_cast<int32_t>(FItems.size()); }
  TRZELink* GetItem(int32_t AIndex) override { return FItems.at(static_cast<size_t>(AIndex)); }
  // The same links in the order of AOrder (which holds each of them once).
  void ReorderAs(const std::vector<TRZELink*>& AOrder);
  void ForgetOwner() { FOwner = nullptr; }

private:
  TRZEPinProxyPoint* FOwner = nullptr;
  TRZEItemArray<TRZELink> FItems;
  // The links of FItems, for the look-ups of Add, ContainsLink and the removals.
  std::unordered_set<TRZELink*> FMembers;
};

// ---------------------------------------------------------------------------
// Pin points

class TRZEPinProxyPoint : public TRZEBasicPoint, public IRZEPinProxyPoint {
  KV_CLASS_CUSTOM_IINTERFACE(TRZEPinProxyPoint, TRZEBasicPoint, IRZEPinProxyPoint)
public:
  TRZEPinProxyPoint(TRZEBasicProxi* AOwner, const TPoint& APosition, const String& AName);
  ~TRZEPinProxyPoint() override;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return TObject::QueryInterface(IID, Obj); }
  int32_t _AddRef() override { return 1; }
  int32_t _Release() override { return 1; }

  // With a runtime pin its full identifying name, else the constructor's name.
  String GetName() override;
  void InvalidateCaches(bool AIncludePins) override;
  bool IsSelected() override;
  TPoint GetPosition() override;
  void SetCalcPosition(const TPoint& Pos) override;
  // Owner box name + "." + name.
  String GetTypeName() override;
  String GetPanelText() override;

  virtual bool IsTemporaryRemote();
  virtual TRZEPinProxyPoint* Clone(TRZEBasicProxi* AOwner) = 0;
  virtual void SetPinList(TRZEPinListProxy* APinList);
  virtual TRZPinType GetPinType();
  virtual bool IsConnectedTo(TRZEPinProxyPoint* AOtherPin, bool& AUsesConverter);
  virtual bool Connect(TRZEPinProxyPoint* AOtherPin);
  virtual bool CanConnectTo(TRZEPinProxyPoint* AOtherPin, bool AUseConverters);
  virtual bool IsConnected();
  virtual TGUID GetConnectionID(TRZEPinProxyPoint* AOtherPin);
  virtual uint32_t GetConnectionsCount();
  // Every wire of the pin, as one undo step (TRZEGraph::DisconnectAsOne).
  virtual void Disconnect();
  virtual void DisconnectFrom(TRZEPinProxyPoint* AOtherPin) { static_cast<void>(AOtherPin); }
  virtual bool IsLeftSide() { return false; }
  virtual bool GetIsRequired();
  virtual void SubscribeOwner() = 0;
  // The pin hit test: the half-open square of GetPinSize around the centre.
  virtual bool PinHitTest(const TPoint& Point);
  // The shape in the brush the interaction state chooses, then (AIncludeText) the texts.
  void Draw(const CXGraphics& AGraphics, bool AIncludeText, const TRect& ADrawRect, TRZEDrawStarte ADrawState,
            bool AMainView, bool AForHint) override;
  // A square (sinks, sources) or a circle (state and dispatcher pins) of ASize around the
  // pin, with a red ring when a required pin is not connected (not for hints).
  virtual void ShapeDraw(const CXGraphics& AGraphics, const CXPen& APen, const CXBrush& ABrush, int32_t ASize,
                         bool AForHint);
  // The image, short name and connection count.
  virtual void TextDraw(const CXGraphics& AGraphics, const CXBrush& ATextBrush);
  // The fill that shows how this pin relates to APoint (joined, joinable directly or through a converter).
  CXBrush BrushFromPin(TRZEPinProxyPoint* APoint);
  TRZBasicPin* GetPin() override { return nullptr; }
  virtual void SetPin(TRZBasicPin* APin) { static_cast<void>(APin); }
  virtual void RemoveLink(TRZELink* ALink) = 0;
  virtual void AddLink(TRZELink* ALink) = 0;

  bool IsConnectedTo(TRZEPinProxyPoint* AOtherPin) {
    bool converter = false;
    return IsConnectedTo(AOtherPin, converter);
  }
  TPersistent* GetOwnerComponent() override;
  String GetShortName();
  String GetViewName();
  bool GetPropertyInfo(Ref<IPropertyInfo>& APropertyInfo);
  // 10 for a candidate of the gesture in progress, else 6.
  int32_t GetPinSize();
  int32_t GetAbsoluteX();
  int32_t GetAbsoluteY();
  void PopulateNames();
  TRZEBasicProxi* GetOwner() const { return FOwner; }
  TRZEPinListProxy* GetPinList() const { return FPinList; }
  TRZEPinListProxySide* GetPinListSide() const { return FPinListSide; }
  TPoint GetRelativePosition() const { return FRelativePosition; }
  void SetRelativePosition(const TPoint& APoint) { FRelativePosition = APoint; }
  const String& GetDisplayNameField() const { return FDisplayName; }
  void SetDisplayNameField(const String& AName) { FDisplayName = AName; }
  TPoint FTextRelativePosition;

  // Counts the type information look-ups of GetIsRequired (tests).
  static int32_t RequiredLookups;

protected:
  TRZEBasicProxi* FOwner;
  TRZEPinListProxy* FPinList = nullptr;
  TRZEPinListProxySide* FPinListSide = nullptr;
  TPoint FRelativePosition;
  String FDisplayName;
  String FShortName;
  Ref<IPropertyInfo> FPropertyInfo;
  bool FPropertyInfoLooked = false;
  String FOldName;
  String FOldShortName;
  bool FRequirdPinCached = false;
  bool FRequirdPin = false;
  uint64_t FCacheGeneration = 0;
  // Drops the caches when the graph invalidated them since they were filled.
  void CheckCaches();
};

class TRZESingleLinkedPinPoint : public TRZEPinProxyPoint {
  KV_CLASS(TRZESingleLinkedPinPoint, TRZEPinProxyPoint)
public:
  using TRZEPinProxyPoint::TRZEPinProxyPoint;
  ~TRZESingleLinkedPinPoint() override;
  int32_t GetLinksCount() override { return FLink ? 1 : 0; }
  TRZELink* GetLinks(int32_t) override { return FLink; }
  // A previous link is dropped (it frees itself).
  void AddLink(TRZELink* ALink) override;
  void RemoveLink(TRZELink* ALink) override;
  void SetLink(TRZELink* ALink);
  TRZEMultiLinkedPinPoint* GetMultiLinkedPin();
  TRZELink* GetLink() const { return FLink; }

protected:
  TRZELink* FLink = nullptr;
};

class TRZEMultiLinkedPinPoint : public TRZEPinProxyPoint {
  KV_CLASS(TRZEMultiLinkedPinPoint, TRZEPinProxyPoint)
public:
  TRZEMultiLinkedPinPoint(TRZEBasicProxi* AOwner, const TPoint& APosition, const String& AName);
  ~TRZEMultiLinkedPinPoint() override;
  int32_t GetLinksCount() override { return FLinks->GetCount(); }
  TRZELink* GetLinks(int32_t Index) override { return FLinks->GetItem(Index); }
  void AddLink(TRZELink* ALink) override { FLinks->Add(ALink); }
  void RemoveLink(TRZELink* ALink) override { FLinks->RemoveForce(ALink); }

protected:
  Ref<TRZELinkList> FLinks;
};

class TRZESinkPinPoint : public TRZESingleLinkedPinPoint {
  KV_CLASS(TRZESinkPinPoint, TRZESingleLinkedPinPoint)
public:
  TRZESinkPinPoint(TRZEBasicProxi* AOwner, const TPoint& APosition, const String& AName, TRZBasicPin* ASinkPin);
  ~TRZESinkPinPoint() override;
  TRZEPinProxyPoint* Clone(TRZEBasicProxi* AOwner) override;
  void SetPinList(TRZEPinListProxy* APinList) override;
  bool IsLeftSide() override { return true; }
  void SubscribeOwner() override;
  TRZBasicPin* GetPin() override { return FSinkPin; }
  void SetPin(TRZBasicPin* APin) override { FSinkPin = APin; }
  void DisconnectFrom(TRZEPinProxyPoint* AOtherPin) override;

private:
  TRZBasicPin* FSinkPin;
};

class TRZEMultiSinkPinPoint : public TRZEMultiLinkedPinPoint {
  KV_CLASS(TRZEMultiSinkPinPoint, TRZEMultiLinkedPinPoint)
public:
  TRZEMultiSinkPinPoint(TRZEBasicProxi* AOwner, const TPoint& APosition, const String& AName, TRZBasicPin* ASinkPin);
  ~TRZEMultiSinkPinPoint() override;
  TRZEPinProxyPoint* Clone(TRZEBasicProxi* AOwner) override;
  void SetPinList(TRZEPinListProxy* APinList) override;
  bool IsLeftSide() override { return true; }
  void SubscribeOwner() override;
  TRZBasicPin* GetPin() override { return FSinkPin; }
  void SetPin(TRZBasicPin* APin) override { FSinkPin = APin; }
  void DisconnectFrom(TRZEPinProxyPoint* AOtherPin) override;

private:
  TRZBasicPin* FSinkPin;
};

// A state pin joins several pins and dispatchers in the runtime, so its point
// keeps one link per connection (multi-linked, unlike a sink's).
class TRZEStatePinPoint : public TRZEMultiLinkedPinPoint {
  KV_CLASS(TRZEStatePinPoint, TRZEMultiLinkedPinPoint)
public:
  TRZEStatePinPoint(TRZEBasicProxi* AOwner, const TPoint& APosition, const String& AName, TRZBasicPin* AStatePin);
  ~TRZEStatePinPoint() override;
  TRZEPinProxyPoint* Clone(TRZEBasicProxi* AOwner) override;
  void SetPinList(TRZEPinListProxy* APinList) override;
  bool IsLeftSide() override { return true; }
  void SubscribeOwner() override;
  TRZBasicPin* GetPin() override { return FStatePin; }
  void SetPin(TRZBasicPin* APin) override { FStatePin = APin; }
  using TRZEPinProxyPoint::IsConnectedTo;
  bool IsConnectedTo(TRZEPinProxyPoint* AOtherPin, bool& AUsesConverter) override;
  bool CanConnectTo(TRZEPinProxyPoint* AOtherPin, bool AUseConverters) override;
  bool Connect(TRZEPinProxyPoint* AOtherPin) override;
  void DisconnectFrom(TRZEPinProxyPoint* AOtherPin) override;

private:
  TRZBasicPin* FStatePin;
};

class TRZESourcePinPoint : public TRZEMultiLinkedPinPoint {
  KV_CLASS(TRZESourcePinPoint, TRZEMultiLinkedPinPoint)
public:
  TRZESourcePinPoint(TRZEBasicProxi* AOwner, const TPoint& APosition, const String& AName, TRZBasicPin* ASourcePin);
  ~TRZESourcePinPoint() override;
  TRZEPinProxyPoint* Clone(TRZEBasicProxi* AOwner) override;
  void SetPinList(TRZEPinListProxy* APinList) override;
  void SubscribeOwner() override;
  TRZBasicPin* GetPin() override { return FSourcePin; }
  void SetPin(TRZBasicPin* APin) override { FSourcePin = APin; }
  using TRZEPinProxyPoint::IsConnectedTo;
  bool IsConnectedTo(TRZEPinProxyPoint* AOtherPin, bool& AUsesConverter) override;
  bool CanConnectTo(TRZEPinProxyPoint* AOtherPin, bool AUseConverters) override;
  void DisconnectFrom(TRZEPinProxyPoint* AOtherPin) override;

private:
  TRZBasicPin* FSourcePin;
};

class TRZEDispatcherPinPoint : public TRZEMultiLinkedPinPoint {
  KV_CLASS(TRZEDispatcherPinPoint, TRZEMultiLinkedPinPoint)
public:
  TRZEDispatcherPinPoint(TRZEBasicProxi* AOwner, const TPoint& APosition, const String& AName,
                         TRZBasicStateDispatcher* AStateDispatcher);
  ~TRZEDispatcherPinPoint() override;
  TRZEPinProxyPoint* Clone(TRZEBasicProxi* AOwner) override;
  void SetPinList(TRZEPinListProxy* APinList) override { FPinList = APinList; }
  bool IsTemporaryRemote() override { return false; }
  void SubscribeOwner() override;
  using TRZEPinProxyPoint::IsConnectedTo;
  bool IsConnectedTo(TRZEPinProxyPoint* AOtherPin, bool& AUsesConverter) override;
  bool Connect(TRZEPinProxyPoint* AOtherPin) override;
  bool CanConnectTo(TRZEPinProxyPoint* AOtherPin, bool AUseConverters) override;
  TGUID GetConnectionID(TRZEPinProxyPoint* AOtherPin) override;
  bool IsConnected() override { return true; }
  void Disconnect() override;
  void DisconnectFrom(TRZEPinProxyPoint* AOtherPin) override;
  TRZBasicStateDispatcher* GetStateDispatcher() const { return FStateDispatcher; }

private:
  TRZBasicStateDispatcher* FStateDispatcher;
};

// ---------------------------------------------------------------------------
// The box base

class TRZEBasicProxi : public TRZESelectableObject {
  KV_CLASS(TRZEBasicProxi, TRZESelectableObject)
public:
  TRZEBasicProxi(TRZEGraph* AContainer, const String& NameBase);
  ~TRZEBasicProxi() override;
  // Box list, arrangement queue when not contained, positioning list, drawing size.
  void AfterConstruction() override;

  TPoint GetPosition() override { return FIntPosition; }
  // Leaves the arrangement queue; a changed position re-routes the links and calls PositionChanged.
  void SetCalcPosition(const TPoint& Pos) override;
  String GetSaveName() override { return GetName(); }
  // "Type", "Name", "X", "Y"; reading takes "X" and "Y" (0 when absent,
  // clamped to RZEMaxCoordinate) and moves there. A top-level box's place
  // goes through the graph's document shift both ways.
  void SerializationRead(IReader* AReader) override;
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;
  // A tag-format item's "X" and "Y" (0 when absent, clamped; not decimal:
  // EConvertError), applied with SetPosition.
  void LoadState(const Ref<IRZEStorageItem>& AItem) override;
  // The place for a document's AX, AY (clamped; the graph's document shift added when top-level).
  TPoint PlaceFromDocument(int64_t AX, int64_t AY);

  virtual void CalculateSize() = 0;
  virtual void Resize(const TPoint& Point) { static_cast<void>(Point); }
  virtual TCXRect GetHostedRect() { return {}; }
  virtual void ReleaseHosting() {}
  // Notification handlers: true when the notification was this box's and it handled it. A pin's change or
  // removal (PinChanged, PinRemoved) is offered to the box of the pin's component and then to the labels only,
  // a pin list's notices (PinList*) to the box of the list's owner only: no other box is asked.
  virtual bool PinsSwapped(TRZPin*, TRZPin*) { return false; }
  virtual bool PinChanged(TRZBasicPin*) { return false; }
  virtual bool PinRemoved(TRZBasicPin*, bool) { return false; }
  virtual bool PinAdded(TRZBasicPin*) { return false; }
  virtual bool PinListAdded(TRZBasicPinList*) { return false; }
  virtual bool PinListRemoved(TRZBasicPinList*) { return false; }
  virtual bool PinListChanged(TRZBasicPinList*) { return false; }
  virtual bool PinListPinAdded(TRZBasicPinList*, TRZBasicPin*, int32_t) { return false; }
  virtual bool PinListPinRemoved(TRZBasicPinList*, TRZBasicPin*, int32_t) { return false; }
  virtual bool PinListPinsSwapped(TRZBasicPinList*, TRZBasicPin*, int32_t, TRZBasicPin*, int32_t) { return false; }
  virtual bool ComponentOwnerChanged(TComponent*) { return false; }
  virtual bool ComponentIndexChanged(TComponent*, int32_t) { return false; }
  virtual bool CollectionItemAdded(TPersistent*, TPersistent*) { return false; }
  virtual bool CollectionItemRemoved(TPersistent*, TPersistent*) { return false; }
  virtual bool CollectionOrderChanged(TPersistent*, TPersistent*, TPersistent*) { return false; }
  virtual bool CollectionItemMoved(TPersistent*, TPersistent*, int32_t, int32_t) { return false; }
  virtual bool PersistentCollectionItemAdded(TPersistent*, TPersistent*) { return false; }
  virtual bool PersistentCollectionItemRemoved(TPersistent*, TPersistent*) { return false; }
  virtual bool PersistentCollectionOrderChanged(TPersistent*, TPersistent*, TPersistent*) { return false; }
  virtual bool PersistentCollectionItemMoved(TPersistent*, TPersistent*, int32_t, int32_t) { return false; }
  virtual TRZEPinPointList* GetAllPins() { return &FAllPins; }
  virtual void PositionChanged() {}
  virtual void RemovePin(TRZEPinProxyPoint* APin) { static_cast<void>(APin); }
  virtual void AddSinkPin(TRZEPinProxyPoint*) {}
  virtual void AddMultiSinkPin(TRZEPinProxyPoint*) {}
  virtual void AddSourcePin(TRZEPinProxyPoint*) {}
  virtual void AddStatePin(TRZEPinProxyPoint*) {}
  virtual void AddDispatcherPin(TRZEPinProxyPoint*) {}

  void InvalidateSize();
  void TestCalculateSize();
  // The box drawn as selected into a bitmap 40 larger each way, shown at 0.3 opacity at its place + AOffset.
  void DrawShadow(const CXGraphics& AGraphics, const TRect& ADrawRect, const TPoint& AOffset) override;
  bool GetSizeValid() const { return FSizeValid; }
  int32_t GetInputCount();
  int32_t GetOutputCount();
  int32_t GetConnectedInputCount();
  int32_t GetConnectedOutputCount();

protected:
  TRZEPinPointList FAllPins{false};
  TPoint FIntPosition{80, 80};
  bool FSizeValid = false;
};

// ---------------------------------------------------------------------------
// Box lists and selectable lists

class TRZEProxiesList : public TRZEObjectList<TRZEBasicProxi> {
public:
  explicit TRZEProxiesList(TRZEGraph* AGraph) : TRZEObjectList(false), FGraph(AGraph) {}
  // Nothing for nil or a box already held; files it in its sub-list.
  int32_t Add(TRZEBasicProxi* Item) override;
  int32_t Remove(TRZEBasicProxi* Item) override;
  // Removes the box that is AItem, by identity (safe from the element's destructor).
  void RemoveObject(TObject* AItem);
  void SetItem(int32_t Index, TRZEBasicProxi* Item) override;
  void DeleteItem(int32_t Index);
  TRZEComponent* GetComponent(int32_t Index) const { return FListComponents.at(static_cast<size_t>(Index)); }
  TRZEProxiLabel* GetLabel(int32_t Index) const { return FListLabels.at(static_cast<size_t>(Index)); }
  TRZEDispatcherProxi* GetDispatcher(int32_t Index) const { return FListDispatchers.at(static_cast<size_t>(Index)); }
  // The index of the box (by identity), or -1.
  int32_t IndexOfBox(const TObject* AItem) const;
  // Whether the box is held (without a walk).
  bool ContainsItem(const TRZEBasicProxi* AItem) const { return FMembers.count(AItem) > 0; }
  int32_t GetCountComponents() const { return static_cast<int32_t>(FListComponents.size()); }
  int32_t GetCountLabels() const { return static_cast<int32_t>(FListLabels.size()); }
  int32_t GetCountDispatchers() const { return static_cast<int32_t>(FListDispatchers.size()); }
  void Clear() override;
  // Component boxes leave the list; labels and dispatcher boxes stay.
  void ClearComponents();
  // The first component box of AComponent; a new one when ACreate.
  TRZEComponent* GetComponentProxy(TComponent* AComponent, bool ACreate);
  // The same boxes in the order AOrder gives (a permutation of the list).
  void ReorderAs(const std::vector<TRZEBasicProxi*>& AOrder);

private:
  TRZEGraph* FGraph;
  TRZEItemArray<TRZEComponent> FListComponents;
  // The first component box of each component, and each box's component, for lookups.
  TRZEPointerMap<TComponent*, TRZEComponent*> FByComponent;
  TRZEPointerMap<const TObject*, TComponent*> FComponentOf;
  // Every box held, by identity.
  TRZEPointerSet<const TObject*> FMembers;
  TRZEItemArray<TRZEProxiLabel> FListLabels;
  TRZEItemArray<TRZEDispatcherProxi> FListDispatchers;
};

struct IRZESelectablesList : IInterface {
  KV_GUID(IRZESelectablesList, "{118822C0-CFD8-490B-9C6A-682EFDC63FA6}")
  virtual TRZESelectableObject* GetItem(int32_t Index) = 0;
  virtual int32_t GetCount() = 0;
  virtual TRZEComponent* GetComponent(int32_t Index) = 0;
  virtual int32_t GetComponentCount() = 0;
  virtual void Clear() = 0;
  virtual void ClearComponents() = 0;
  virtual void Add(TRZESelectableObject* Item) = 0;
  virtual void Remove(TRZESelectableObject* Item) = 0;
  virtual bool Contains(TRZESelectableObject* Item) = 0;
};

class TRZESelectablesList : public TInterfacedObject, public IRZESelectablesList {
  KV_CLASS(TRZESelectablesList, TInterfacedObject, IRZESelectablesList)
public:
  explicit TRZESelectablesList(TRZEGraph* AGraph) : FComponentsList(AGraph) {}
  TRZESelectableObject* GetItem(int32_t Index) override { return FList.at(static_cast<size_t>(Index)); }
  int32_t GetCount() override { return static_cast<int32_t>(FList.size()); }
  TRZEComponent* GetComponent(int32_t Index) override { return FComponentsList.GetComponent(Index); }
  int32_t GetComponentCount() override { return FComponentsList.GetCountComponents(); }
  void Clear() override;
  void ClearComponents() override;
  void Add(TRZESelectableObject* Item) override;
  void Remove(TRZESelectableObject* Item) override;
  bool Contains(TRZESelectableObject* Item) override;

private:
  TRZEItemArray<TRZESelectableObject> FList;
  // Each member, and whether it is a box (then also in FComponentsList).
  TRZEPointerMap<TRZESelectableObject*, bool> FMembers;
  TRZEProxiesList FComponentsList;
};

// ---------------------------------------------------------------------------
// The graph interfaces

struct IRZEGraph : IRZEGraphModel {
  KV_GUID(IRZEGraph, "{9B262472-2B1A-4B39-AF04-8E911976CED7}")
  // View settings
  virtual bool GetMouseInForm() = 0;
  virtual void SetMouseInForm(bool AValue) = 0;
  virtual void SetShowGrid(bool AValue) = 0;
  virtual bool GetShowGrid() = 0;
  virtual TRZEPinUpdater* GetUpdater() = 0;
  virtual void SetZoom(float AValue) = 0;
  virtual float GetZoom() = 0;
  virtual bool GetAutoRoute() = 0;
  virtual void SetAutoRoute(bool AValue) = 0;
  virtual TAlphaColor GetBackgroundColor() = 0;
  virtual void SetBackgroundColor(TAlphaColor AValue) = 0;
  virtual TDesignMode GetMode() = 0;
  // The document a save writes: while the diagram runs without debugging,
  // the design snapshot the run started from (what the stop loads again; the
  // run's own changes go then), otherwise GetJsonStorage.
  virtual Ref<IJsonElement> GetDesignJsonStorage() = 0;
  virtual TRZEProxiesList* GetProxiesList() = 0;
  virtual Ref<IRZEUndoItemsList> GetUndoList() = 0;
  virtual Ref<IRZEUndoItemsList> GetRedoList() = 0;
  // Events
  virtual void SetOnZoomChanged(const TNotifyEvent& AValue) = 0;
  virtual void SetOnMouseDown(const TDrawMouseEvent& AValue) = 0;
  virtual void SetOnMouseUp(const TDrawMouseEvent& AValue) = 0;
  virtual void SetOnMouseOver(const TRZEMouseOverEvent& AValue) = 0;
  virtual void SetOnMouseLeave(const TNotifyEvent& AValue) = 0;
  virtual void SetOnModified(const TProc<>& AValue) = 0;
  virtual TMultiProc<TComponent*>& GetOnAddComponent() = 0;
  virtual TMultiProc<TComponent*>& GetOnRemoveComponent() = 0;
  // Geometry and pointer state
  virtual TSize GetDrawingSize() = 0;
  virtual Ref<IRZConnectingPoints> GetConnectingPoints() = 0;
  // The cursor for a canvas point: 0 the default, -7, -8, -9 the vertical,
  // diagonal and horizontal sizing cursors.
  virtual TCursor SetCursor(const TPoint& APoint) = 0;
  virtual void SetMouseDownPoint(const TPoint& APoint) = 0;
  virtual TPoint GetMouseDownPoint() = 0;
  virtual void RefreshSizes() = 0;
  // Prints the drawing across pages (RZEditorPrint.h): every page, or with
  // SomePages the pages FromPage to ToPage (from 1); the job is titled with
  // the module name. Printer errors propagate once the job has ended.
  virtual void Print(bool SomePages, int32_t FromPage, int32_t ToPage) = 0;
  virtual void Invalidate() = 0;
  virtual void InvalidateSize() = 0;
  virtual void ColorsChanged() = 0;
  // IsModified; the second ClearModified is IRZEGraphModel's.
  virtual bool IsModified() = 0;
  virtual TRZEPinProxyPoint* PinHitTest(const TPoint& APoint) = 0;
  virtual TPoint RecalculateZoomPoint(const TPoint& APoint) = 0;
  virtual void MoveComponent(TComponent* AComponent, int32_t X, int32_t Y) = 0;
  virtual TComponent* CreateComponentAt(const Ref<IClassTypeInfo>& AComponentTypeInfo, int32_t X, int32_t Y,
                                        bool ALoading) = 0;
  virtual TRect GetOverRectObjectRect() = 0;
  virtual bool GetOverRectObject() = 0;
  virtual int32_t GetPrinterPagesCount() = 0;
  // Selection storage comes with the JSON storage.
  virtual Ref<IJsonElement> GetSelectionStorage() = 0;
  virtual void AppendFromStorage(const Ref<IJsonElement>& AStorage) = 0;
  virtual void AppendFromStorageAt(const Ref<IJsonElement>& AStorage, const TPoint& APastePoint) = 0;
  virtual void RefreshSelection() = 0;
  // A view once; with APrimarySurface it is the primary view (the resize grip sits on its surface).
  virtual void Link(const Ref<IDefignerForm>& AForm, bool APrimarySurface = false) = 0;
  virtual void Unlink(const Ref<IDefignerForm>& AForm) = 0;
  virtual void BeginDraw(bool AMainView, bool AShowSelection) = 0;
  // False when the pass had to change the drawing size or report a modification first.
  virtual bool Draw(const CXGraphics& AGraphics, const TRect& ADrawRect, bool AApplyZoom, bool AShowGrid,
                    bool AFromSnapshot, bool AMainView, bool AShowSelection) = 0;
  // On a canvas point; the others on diagram units.
  virtual bool HitTest(const TPoint& APoint, TRZEObject*& AComponent, TRZEObject*& AElement) = 0;
  virtual bool ProxiHitTest(const TPoint& APoint, TRZEBasicProxi*& AMainObject, TRZEHitTestObject*& ASubItem) = 0;
  virtual TRZELink* LinkHitTest(const TPoint& APoint) = 0;
  virtual TRZEButton* ButtonHitTest(const TPoint& APoint) = 0;
  // The left button on the canvas (canvas pixels); Continues: Shift held;
  // AAllowMove false for a press a running hosted preview forwards.
  virtual void MouseDown(int32_t X, int32_t Y, bool Continues, bool AAllowMove) = 0;
  // The status text of what lies under the pointer.
  virtual String MouseMove(int32_t X, int32_t Y) = 0;
  virtual void MouseUp(int32_t X, int32_t Y, bool Continues) = 0;
  virtual void MouseLeave() = 0;
  virtual void Unselect() = 0;
  // Ends the drawing of wires (the selection stays).
  virtual void ClearSelection() = 0;
  virtual void AddSelectionUndo(TRZEUndoKind AKind, const String& AType) = 0;
  // A Delete or a Cut of the selection: ADelete (the designer's
  // DeleteSelection) run as one step of AKind (AddSelectionUndo with AType),
  // the modified flag set and the update level raised meanwhile, so the
  // deletions push no steps of their own; the diagram without the selection
  // is then the base of the next step (RefreshSnapshot). A deletion that raises part way
  // (a component whose freeing raises) leaves the diagram as it was read
  // before, the undo and redo lists and the modified flag as they were; the
  // reason goes to the error callback and the answer is false. When the
  // diagram cannot be read again, the step stays (Undo gives the diagram
  // back) and the diagram is modified.
  virtual bool DeleteSelectionAsStep(TRZEUndoKind AKind, const String& AType, const TProc<>& ADelete) = 0;
  virtual void SetModified() = 0;
  virtual void SelectAll() = 0;
  virtual void BeginUndo() = 0;
  virtual void EndUndo() = 0;
  virtual void UpKey() = 0;
  virtual void DownKey() = 0;
  virtual void LeftKey() = 0;
  virtual void RightKey() = 0;
  virtual void Escape() = 0;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual bool HasUndo() = 0;
  virtual bool HasRedo() = 0;
  virtual void UndoTo(const Ref<IRZEUndoStorageItem>& AItem) = 0;
  virtual void RedoTo(const Ref<IRZEUndoStorageItem>& AItem) = 0;
  virtual void TryAddUndo(TRZEUndoKind AKind, const String& AType) = 0;
  virtual void ItemModified() = 0;
  virtual void DoGraphRemove() = 0;
  virtual bool InConnecting() = 0;
};

struct IRZERootGraph : IRZEGraph {
  KV_GUID(IRZERootGraph, "{4F990067-56B0-4588-8785-A3BF82311557}")
  virtual Ref<IArrayList<Ref<IRZEGraph>>> GetSubGraphs() = 0;
};

// ---------------------------------------------------------------------------
// The graph

// The list of sub-graphs every graph holds, instantiated once (RZEditorGraph.cpp).
KV_CONTAINERS_ITEM_INSTANCES_(extern, Ref<IRZEGraph>)
KV_CONTAINERS_ARRAY_LIST_INSTANCES_(extern, Ref<IRZEGraph>)

class TQMABasicComponentImages;
class TCustomImageList;

// A box colour set of one draw state.
struct TRZEDrawingItems {
  CXPen Pen;
  CXBrush Brush;
  TAlphaColor BackgroundColor = 0;
};
struct TRZEFilterDrawingItems {
  TRZEDrawingItems Body, PinList, PinListDisabled, Caption;
  CXBrush CaptionBrush, TextBrush, NestedTextBrush;
};
enum TRZEButtonState : uint8_t { Normal, Highlighted, Pressed };
using TRZEButtonBitmaps = std::array<CXBitmap, 3>;
struct TRZEDrawResources {
  TRZEButtonBitmaps FSetupButtonBitmaps, FDropDownButtonBitmaps;
  CXBitmap FConnectBitmap, FDisconnectBitmap, FArrangeBitmap, FMultiSelectBitmap, FDispatcherBitmap, FResizeBitmap;
  CXBitmap FAutoSizePinListBitmap;
  CXBrush FPinBrush, FCanConnectDirectPinBrush, FCanConnectConverterPinBrush, FHighlightedPinBrush,
      FHighlightedByOwnerPinBrush, FCanConnectDirectToOwnerPinBrush, FCanConnectConverterToOwnerPinBrush,
      FOwnedByLinkPinBrush, FHighlightedByLinkPinBrush, FSelectedLinkBrush;
};

// A component whose properties are read once every component of its items
// array exists: its "Instance" member and the component.
struct TRZEDeferredReader {
  Ref<IJsonElement> Instance;
  TComponent* Component;
};
using TRZEDeferredReaders = std::vector<TRZEDeferredReader>;

// Implements IRZERootGraph's operations for the root's sake; only TRZERootGraph answers queries for it.
class TRZEGraph : public TInterfacedObject, public IRZERootGraph {
  KV_CLASS(TRZEGraph, TInterfacedObject, IRZEGraph, IRZEGraphModel)
public:
  // The undo icons come from AUndoImages at the indexes 3 (connect), 0
  // (arrange), 1 (multi-select), 2 (dispatcher), 4 (disconnect), 5 (resize),
  // as 16 x 16 pictures; empty ones without a list (RZECreateUndoImageList
  // makes the package's list).
  TRZEGraph(const String& AModuleName, TComponent* ARootComponent, const Ref<IRZEDesignerInterface>& ADesigner,
            TQMABasicComponentImages* AComponentImages, TCustomImageList* AUndoImages, bool AAutoCreateComponents,
            bool AGenerateUndo, const TProc<>& AOnDestroy = nullptr,
            const TProc<TComponent*>& AOnComponentCreate = nullptr);
  ~TRZEGraph() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  // IRZEGraphModel
  String GetModuleName() override { return FModuleName; }
  void SetModuleName(const String& AValue) override { FModuleName = AValue; }
  bool GetAutoCreateComponents() override { return FAutoCreateComponents; }
  void ComponentsLoaded(TComponent* ARootComponent) override;
  // Run and debug through the design snapshot (rules in the opening comment).
  void StartExecution(bool AInDebug) override;
  void StopExecution() override;
  void ClearDiagram() override;
  void Destroying() override { FDestroying = true; }
  void BeginUpdate() override { ++FInUpdateLevel; }
  void EndUpdate() override { --FInUpdateLevel; }
  void ClearUndoRedo() override;
  void ClearModified() override;
  void LoadFromJsonStorage(const Ref<IJsonElement>& AStorage, TDesignMode ANewMode) override;
  // LoadFromJsonStorage told AWrittenNow, the document the diagram writes as
  // it stands (an undo step's load): items equal to theirs there keep their
  // components without asking the boxes.
  void LoadFromJsonStorageBeside(const Ref<IJsonElement>& AStorage, TDesignMode ANewMode,
                                 const Ref<IJsonElement>& AWrittenNow);
  Ref<IJsonElement> GetJsonStorage() override;
  // Replaces the diagram by a tag-format tree: its components, their boxes'
  // state, the bindings ("BINDINGS" into each pin-binding manager) and the
  // selection ("SELECTION"); an item that fails is reported and skipped.
  void LoadFromStorage(const Ref<IRZEStorageItem>& ARoot, TDesignMode ANewMode) override;
  // Restores the children of ARootItrem, AOwnerComp their owner component.
  void LoadItems(TComponent* AOwnerComp, const Ref<IRZEStorageItem>& ARootItrem);
  // Lays the top-level boxes out in columns by their depth in the data flow
  // (with ADoModify an "Arrange" undo step first; without it the graph is not
  // marked modified). A failure leaves the boxes placed so far where they are.
  void ArrangeFilters(bool ADoModify) override;
  // Finds a free place for each box of the arrangement queue, in queue order;
  // the first box of an otherwise empty diagram stays where it is.
  void ArrangeTheNewFilters();
  bool GetHostsideComponentByName(const String& AName, TComponent*& AComponent) override;
  // The first listener set also hears why the first snapshot, taken while
  // the graph was made and nobody listened, was not taken.
  void SetOnError(const TProc<String>& AValue) override;
  TProc<String> GetOnError() override { return FOnError; }
  void ReportError(const String& AMessage) override;
  int32_t GetErrorCount() override { return FErrorCount; }
  // The component-created callback, for the item readers.
  void ComponentCreated(TComponent* AComponent) {
    if (FOnComponentCreate) FOnComponentCreate(AComponent);
  }

  // The graph's document (see RZEditorStorage.h for its members).
  virtual void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects);
  virtual void SerializationRead(IReader* AReader);
  // Reads every items array of AReader ("Items" or "*", each repeat in order)
  // into boxes and components owned by ARoot, AOwnerComp their parent.
  void LoadSerializationItems(TComponent* ARoot, TComponent* AOwnerComp, IReader* AReader);
  // One item object per box of the list; contained boxes only when asked.
  // With ASelections, only the boxes named there that may be copied.
  void WriteComponentListState(IArrayWriter* AArrayWriter, std::span<TRZEBasicProxi* const> AComponentsList,
                               bool AIncludeContained, IObjectArrayList* ASelectedObjects,
                               const std::vector<String>* ASelections = nullptr);
  // The document of the last GetJsonStorage or LoadFromJsonStorage (the base of undo comparisons).
  Ref<IJsonElement> GetCurrentSnapshot() const { return FCurrentSnapshot; }

  // IRZEGraph
  bool GetMouseInForm() override { return FMouseInForm; }
  void SetMouseInForm(bool AValue) override { FMouseInForm = AValue; }
  void SetShowGrid(bool AValue) override;
  bool GetShowGrid() override { return FShowGrid; }
  TRZEPinUpdater* GetUpdater() override { return FUpdater; }
  // Clamped to 0.1..2.0; an unchanged zoom does nothing.
  void SetZoom(float AValue) override;
  float GetZoom() override { return FZoom; }
  bool GetAutoRoute() override { return FAutoRoute; }
  // Turning it on wakes the routing worker when links wait to be routed.
  void SetAutoRoute(bool AValue) override;
  TAlphaColor GetBackgroundColor() override { return FBackgroundColor; }
  void SetBackgroundColor(TAlphaColor AValue) override;
  TDesignMode GetMode() override { return FMode; }
  Ref<IJsonElement> GetDesignJsonStorage() override;
  TRZEProxiesList* GetProxiesList() override { return &FProxiesList; }
  Ref<IRZEUndoItemsList> GetUndoList() override { return FUndoList; }
  Ref<IRZEUndoItemsList> GetRedoList() override { return FRedoList; }
  void SetOnZoomChanged(const TNotifyEvent& AValue) override { FOnZoomChanged = AValue; }
  void SetOnMouseDown(const TDrawMouseEvent& AValue) override { FOnMouseDown = AValue; }
  void SetOnMouseUp(const TDrawMouseEvent& AValue) override { FOnMouseUp = AValue; }
  void SetOnMouseOver(const TRZEMouseOverEvent& AValue) override { FOnMouseOver = AValue; }
  void SetOnMouseLeave(const TNotifyEvent& AValue) override { FOnMouseLeave = AValue; }
  void SetOnModified(const TProc<>& AValue) override { FOnModified = AValue; }
  TMultiProc<TComponent*>& GetOnAddComponent() override { return FOnAddComponent; }
  TMultiProc<TComponent*>& GetOnRemoveComponent() override { return FOnRemoveComponent; }
  // Runs a pending drawing-size calculation first.
  TSize GetDrawingSize() override {
    if (FWeNeedCalculateDrawingRect) DoCalculateDrawingRect();
    return FDrawingSize;
  }
  Ref<IRZConnectingPoints> GetConnectingPoints() override { return FConnectingPoints; }
  TCursor SetCursor(const TPoint& APoint) override;
  void SetMouseDownPoint(const TPoint& APoint) override { FMouseDownPoint = APoint; }
  TPoint GetMouseDownPoint() override { return FMouseDownPoint; }
  // Every box refreshes its size for its state (an exception of one is swallowed).
  void RefreshSizes() override;
  void Print(bool SomePages, int32_t FromPage, int32_t ToPage) override;
  void Invalidate() override;
  // Every component box drops its size; the views repaint.
  void InvalidateSize() override;
  void ColorsChanged() override;
  bool IsModified() override { return FModified; }
  // The first pin point of the graph hit at APoint (diagram units).
  TRZEPinProxyPoint* PinHitTest(const TPoint& APoint) override;
  // Divided by the zoom, rounded halves to even.
  TPoint RecalculateZoomPoint(const TPoint& APoint) override;
  void MoveComponent(TComponent* AComponent, int32_t X, int32_t Y) override;
  // Through the designer, placed with MoveComponent, selected.
  TComponent* CreateComponentAt(const Ref<IClassTypeInfo>& AComponentTypeInfo, int32_t X, int32_t Y,
                                bool ALoading) override;
  TRect GetOverRectObjectRect() override;
  bool GetOverRectObject() override;
  // The pages the print walk makes on the process's printer.
  int32_t GetPrinterPagesCount() override;
  // { "*": [ the selected top-level boxes that may be copied ] }.
  Ref<IJsonElement> GetSelectionStorage() override;
  // At the last pointer position (beside the drawing once the pointer left it).
  void AppendFromStorage(const Ref<IJsonElement>& AStorage) override;
  // The items of a selection document, new names where names are taken,
  // moved as a group to APastePoint snapped to the grid (a negative X: 16
  // to the right of the existing drawing, at the top zone) and selected.
  void AppendFromStorageAt(const Ref<IJsonElement>& AStorage, const TPoint& APastePoint) override;
  void RefreshSelection() override;
  void Link(const Ref<IDefignerForm>& AForm, bool APrimarySurface = false) override;
  void Unlink(const Ref<IDefignerForm>& AForm) override;
  void BeginDraw(bool AMainView, bool AShowSelection) override;
  bool Draw(const CXGraphics& AGraphics, const TRect& ADrawRect, bool AApplyZoom, bool AShowGrid, bool AFromSnapshot,
            bool AMainView, bool AShowSelection) override;
  TRZEDrawStarte GetItemState(TRZESelectableObject* AItem, bool AShowSelection);
  // True when the drawing size changed.
  bool DoCalculateDrawingRect();
  // The caption buttons' clicks: the views run the component editor / show the component menu.
  void SetupButtonClick(TRZEComponent* ABox);
  void DropDownButtonClick(TRZEButton* AButton);
  bool HitTest(const TPoint& APoint, TRZEObject*& AComponent, TRZEObject*& AElement) override;
  // The top-most top-level box hit (the last in list order) with its sub-element (nil: the box itself).
  bool ProxiHitTest(const TPoint& APoint, TRZEBasicProxi*& AMainObject, TRZEHitTestObject*& ASubItem) override;
  TRZEBasicProxi* ProxiHitTest(const TPoint& APoint) {
    TRZEBasicProxi* box = nullptr;
    TRZEHitTestObject* sub = nullptr;
    ProxiHitTest(APoint, box, sub);
    return box;
  }
  TRZEButton* ButtonHitTest(const TPoint& APoint) override;
  // The last link (of the list's order) hit at APoint, or nil.
  TRZELink* LinkHitTest(const TPoint& APoint) override;
  // The designer's appearance of a stream type (false, both unchanged, without one).
  bool GetStreamThicknessColorFromID(const TGUID& AStreamTypeID, TColor& AColor, float& AThickness);
  // Pointer gestures (RZEditorInput.cpp).
  void MouseDown(int32_t X, int32_t Y, bool Continues, bool AAllowMove) override;
  String MouseMove(int32_t X, int32_t Y) override;
  void MouseUp(int32_t X, int32_t Y, bool Continues) override;
  // A release AInView false fell where the view does not show the canvas
  // (past its edge, over a panel beside it): the wires being drawn join
  // nothing there and stay on the pointer.
  void MouseUp(int32_t X, int32_t Y, bool Continues, bool AInView);
  void MouseLeave() override;
  // Undo and redo (RZEditorUndo.cpp). Every push does nothing while the update
  // level is above 0 or on a graph made without undo generation, and empties
  // the redo list only when the undo list took the step.
  // AddUndo with the selection's icon; the caption AType, or with more or
  // fewer boxes than one selected "AType N Items".
  void AddSelectionUndo(TRZEUndoKind AKind, const String& AType) override;
  bool DeleteSelectionAsStep(TRZEUndoKind AKind, const String& AType, const TProc<>& ADelete) override;
  void SetModified() override;
  void SelectAll() override;
  // While raised, TryAddUndo does nothing.
  void BeginUndo() override { ++FInModified; }
  void EndUndo() override { --FInModified; }
  // One grid step with a "Move" step, as a drag would.
  void UpKey() override { MoveSelected({0, -GRID_SIZE}, {}); }
  void DownKey() override { MoveSelected({0, GRID_SIZE}, {}); }
  void LeftKey() override { MoveSelected({-GRID_SIZE, 0}, {}); }
  void RightKey() override { MoveSelected({GRID_SIZE, 0}, {}); }
  // Ends the drawing of wires (nothing when none is drawn).
  void Escape() override;
  // Selection: each passes the selection on to the designer.
  void AddSelection(TRZESelectableObject* AItem);
  void AddRemoveSelection(TRZESelectableObject* AItem);
  void Unselect() override;
  // The top-level boxes wholly inside ARect (diagram units) join the
  // selection, which the designer is shown once; RectSelection replaces it.
  void RectSelection(const TRect& ARect);
  void AddRectSelection(const TRect& ARect);
  // Connecting: a wire from APinPoint; PinClick starts one or ends it.
  void BeginLink(TRZEPinProxyPoint* APinPoint);
  void PinClick(TRZEPinProxyPoint* APinPoint, bool AContinue);
  bool InConnectingSink();
  void ClearSelection() override;
  // The shadows of the selection drawn at AOffset (diagram units).
  void DrawShadow(const TPoint& AOffset);
  // The highlight for the pointer at APos (canvas pixels); the resize button
  // under it is tested when the highlight stayed, or always with AAlwaysTestButton.
  void UpdateHighlight(const TPoint& APos, bool AAlwaysTestButton);
  // The pin count a resize button dragged from the press to APoint (diagram units) shows.
  int32_t DraggedPinCount(TRZEPinListProxySide* ASide, const TPoint& APoint);
  // The release (diagram units) of wires being drawn: onto a pin-list side,
  // the bands' own targets, a pin or a link.
  void ShowResizeOverlay();
  void EndConnecting(const TPoint& APoint, bool AContinue);
  // The newest undo step is loaded; the state it replaces becomes a redo step (and the reverse).
  void Undo() override;
  void Redo() override;
  bool HasUndo() override { return FUndoList->GetCount() > 0; }
  bool HasRedo() override { return FRedoList->GetCount() > 0; }
  // As many single undos (redos) as it takes to load AItem; the oldest step when AItem is not in the list.
  void UndoTo(const Ref<IRZEUndoStorageItem>& AItem) override;
  void RedoTo(const Ref<IRZEUndoStorageItem>& AItem) override;
  // Compares the last snapshot with a fresh one and pushes the last one when
  // they differ (nothing while BeginUndo is raised).
  void TryAddUndo(TRZEUndoKind AKind, const String& AType) override;
  // TryAddUndo for a change report: AObjects (nil: unknown) are the objects
  // the change was made to. When each falls in a top-level box's item and the
  // last snapshot's boxes stand as it holds them, only those items are
  // compared and written again; otherwise the whole diagram is walked.
  void TryAddUndoFor(TRZEUndoKind AKind, const String& AType, const std::vector<TObject*>* AObjects);
  // Something that may change an item other than those a change report names
  // (a box made, freed or moved; a pin, wire, dispatcher or collection
  // reported): the next comparison walks the whole diagram.
  void ItemsMayHaveChanged() noexcept { ++FItemChanges; }
  // Outside dmExecute a "Modified" step is tried (TryAddUndoFor, with the
  // objects the designer's report names, GetModifiedObjects) and the graph
  // marked modified; the views repaint in every mode.
  void ItemModified() override;
  // Pushes a fresh snapshot (the state before a change about to happen).
  void AddUndo(TRZEUndoKind AKind, const CXBitmap& ABitmap, const String& AType);
  // Pushes the last snapshot and its thumbnail (the state before a change already made).
  void AddCurrentUndo(TRZEUndoKind AKind, const CXBitmap& ABitmap, const String& AType);
  // Draws the 150-pixel-wide thumbnail of the whole drawing, which becomes
  // the current one. Its height is drawing height x 150 / width, at most
  // RZEMaxThumbnailHeight (a taller drawing is scaled down to fit). While the
  // graph is destroyed: an empty picture, nothing drawn.
  CXBitmap GetSnapshotBitmap();
  // The thumbnail of the last snapshot (drawn now when one is due).
  CXBitmap GetCurrentSnapshotBitmap();
  // The icon of a step about the selection: the one selected box's picture, else the multi-select icon.
  CXBitmap GetSelectionIcon();
  // The selection moved by AOffset (each object snapped on its own) after a
  // "Move" step; the snapshot is refreshed when anything moved.
  void MoveSelected(const TPoint& AOffset, const TPoint& AMousePoint);
  // The end of a connection gesture that made ACount connections: a
  // "Connect" step from the last snapshot ("Connect - N" for two or more),
  // a fresh snapshot, the connecting points cleared, the graph modified.
  void EndConnectMultiple(int32_t ACount);
  // The first connecting point joined to APinPoint: a "Connect" step as
  // above, the connecting points kept when AContinue. False, nothing
  // recorded, when the connection is refused.
  bool TestEndLink(TRZEPinProxyPoint* APinPoint, bool AContinue);
  // Calls the removal callback once.
  void DoGraphRemove() override;
  bool InConnecting() override { return FConnectingPoints->GetCount() > 0; }
  // IRZERootGraph (answered by TRZERootGraph only): no sub-graphs here.
  Ref<IArrayList<Ref<IRZEGraph>>> GetSubGraphs() override { return nullptr; }

  // Grid routines shared by the gestures and the elements.
  TPoint FixToGridZoom(const TPoint& APoint);

  // Lookup
  // The first box of that exact name that is not contained in another box.
  bool GetComponentByName(const String& AName, TRZESelectableObject*& AComponent);
  TComponent* GetEditRoot();
  bool GetSmallComponentBitmap(const String& AComponentName, CXBitmap& AIcon);
  CXBitmap GetComponentClassBitmap(const Ref<IClassTypeInfo>& AComponentTypeInfo);

  // Reactions to the pin updater's notifications.
  void AddComponent(TComponent* AComponent, bool AFromLoad);
  // Frees the boxes of AComponent and of every component it owns, with their wires.
  void RemoveComponent(TComponent* AComponent);
  // Frees one component box with its wires and tells OnRemoveComponent.
  void FreeComponentBox(TRZEComponent* ABox);
  void AddCreateUndo(const Ref<IClassTypeInfo>& AComponentTypeInfo);
  void AddDeleteUndo(TComponent* AComponent);
  // The component AddDeleteUndo was last told of, until the next report or
  // step: its own disconnections while it is freed (a BeforeDestruction that
  // parts its pins before the component is marked destroying) refresh no
  // snapshot, so the deletion stays one step. Compared, never used.
  TComponent* FDeletePending = nullptr;
  void AddPin(TRZBasicPin* APin);
  void RemovePin(TRZBasicPin* APin, bool DesignFormClosing);
  void ChangePin(TRZBasicPin* APin);
  void AddPinList(TRZBasicPinList* APinList);
  void RemovePinList(TRZBasicPinList* APinList);
  void ChangePinList(TRZBasicPinList* APinList);
  void PinListPinAdded(TRZBasicPinList* APinList, TRZBasicPin* APin, int32_t AIndex);
  void PinListPinRemoved(TRZBasicPinList* APinList, TRZBasicPin* APin, int32_t AIndex);
  void PinListPinsSwapped(TRZBasicPinList* APinList, TRZBasicPin* APin1, int32_t AIndex1, TRZBasicPin* APin2,
                          int32_t AIndex2);
  void ComponentOwnerChanged(TComponent* AComponent);
  void ComponentIndexChanged(TComponent* AComponent, int32_t AIndex);
  void CollectionItemAdded(TPersistent* ACollection, TPersistent* AItem);
  void CollectionItemRemoved(TPersistent* ACollection, TPersistent* AItem);
  void CollectionOrderChanged(TPersistent* ACollection, TPersistent* AItem1, TPersistent* AItem2);
  void CollectionItemMoved(TPersistent* ACollection, TPersistent* AItem, int32_t AFromIndex, int32_t AToIndex);
  void PersistentCollectionItemAdded(TPersistent* ACollection, TPersistent* AItem);
  void PersistentCollectionItemRemoved(TPersistent* ACollection, TPersistent* AItem);
  void PersistentCollectionOrderChanged(TPersistent* ACollection, TPersistent* AItem1, TPersistent* AItem2);
  void PersistentCollectionItemMoved(TPersistent* ACollection, TPersistent* AItem, int32_t AFromIndex,
                                     int32_t AToIndex);
  void AddDispatcher(TRZBasicStateDispatcher* ADispatcher);
  void ChangeDispatcher(TRZBasicStateDispatcher* ADispatcher);
  // The box of the dispatcher in this graph (nullptr: none).
  TRZEDispatcherProxi* FindDispatcherBox(TRZBasicStateDispatcher* ADispatcher);
  // By identity: the runtime reports a dispatcher while it is destroyed.
  void RemoveDispatcher(TObject* ADispatcher, bool DesignFormClosing);
  void Connected(TObject* AObject1, TObject* AObject2);
  void Disconnecting(TObject* AObject1, TObject* AObject2, bool AFromConnect);
  void Disconnected(TObject* AObject1, bool AFromConnect, bool ADontUndo);
  // Runs ADisconnect as one user's disconnection (a pin's, a pin list's):
  // however many wires go, one "Disconnect" step, the diagram as it stood
  // before the first (written whole when the disconnection begins).
  void DisconnectAsOne(const TProc<>& ADisconnect);
  // The pin point that shows a runtime pin or dispatcher (through converters), or nil.
  TRZEPinProxyPoint* GetPinPointFromObject(TObject* AObject);
  void InvalidateCaches(bool AIncludePins);
  void InvalidateForm();
  void InvalidateLinks() { FLinksArranged = false; }
  // Routing (RZEditorRouting.h). ArrangeLinks and CancelRouting run on the
  // user-interface thread, ThreadArrangeLinks on the worker only.
  void ArrangeLinks();
  void CancelRouting();
  void ThreadArrangeLinks();
  // Waits until no routing run is pending or under way (AMilliseconds < 0: no
  // limit); true when none is.
  bool WaitForRouting(int32_t AMilliseconds = -1);
  // Tells the graph of every connection the runtime already has between its pins.
  void FillLinks();
  // The primary view's drawing window, or nil.
  TWinControl* GetPrimarySurface();
  TRZEResizePoint* GetResizePoint() const { return FResizePoint; }
  // The pen of a hosted preview's resize edges.
  const CXPen& GetBodyResizerPen() const { return FBodyResizerPen; }
  // The resize overlay while a primary view with a surface is linked (nil otherwise).
  IRZEResizeOverlayWindow* GetResizeOverlayWindow() const { return FResizeOverlayWindow.Get(); }
  int32_t GetViewCount() { return FDefignerForms->GetCount(); }
  void RequestCalculateDrawingRect() {
    if (!FInsideCalculateSize) FWeNeedCalculateDrawingRect = true;
  }
  // Clears both selections, then every box.
  void Clear();
  void ClearComponentList();
  void RemovePinEx(TRZEPinProxyPoint* APinPoint);
  // Removes the pin points of ABox from the graph's six pin point lists and frees their links.
  void RemoveRelatedPins(TRZEBasicProxi* ABox);
  // A label of a remote pin goes once no link joins it any more.
  void PurgeUnlinkedLabels();
  void SetUnitName(const String& AFileName);
  // Marked modified and the designer told, inside BeginUndo/EndUndo so that
  // the designer's echo records no second step.
  void GraphModified();
  // An element going away leaves the gesture state (its press, highlight, dragged button).
  void ForgetElement(TRZEObject* AObject);
  // Ends the press in progress (a drag of the selection, a rubber band, a
  // resize, a pin list's resize drag with its preview): its release then
  // moves, selects and resizes nothing.
  void EndPress();

  // Members the elements reach.
  // Every element of the diagram (not owning).
  TRZEElementSet FAllObjects;
  // Raised by InvalidateCaches(true): pin points drop their cached names and property on their next use.
  uint64_t FPinCacheGeneration = 0;
  std::map<TRZEPinProxyPoint*, std::map<TRZEPinProxyPoint*, bool>> FCanConnectCache[2];
  TRZEDrawResources FDrawResources;
  TRZEPinPointListContainer<TRZEPinProxyPoint> FMainAllPins;
  TRZEPinPointListContainer<TRZESourcePinPoint> FMainSourcePins;
  TRZEPinPointListContainer<TRZESinkPinPoint> FMainSinkPins;
  TRZEPinPointListContainer<TRZEMultiSinkPinPoint> FMainMultiSinkPins;
  TRZEPinPointListContainer<TRZEStatePinPoint> FMainStatePins;
  TRZEPinPointListContainer<TRZEDispatcherPinPoint> FMainDispatcherPins;
  Ref<IRZESelectablesList> FPositionObjects;
  Ref<IRZESelectablesList> FSelectedObjects;
  Ref<IRZELinkList> FLinksList;
  TRZEProxiesList FProxiesList{this};
  TRZEObjectList<TRZEBasicProxi> FUnarrangedFilters{false};
  TRZEUniqueList<TRZEBasicProxi> FPastedFilters;
  TRZEObjectList<TRZEObject> FButtonList{false};
  Ref<IRZConnectingPoints> FConnectingPoints;
  TRZEObject* FHighlightedComponent = nullptr;
  TRZEObject* FHighlightedElement = nullptr;
  TRZEPinListResizeButton* FHighlightedResizeButton = nullptr;
  TRZEButton* FButtonClicked = nullptr;
  TPoint FRealMousePos{-100, -100};
  std::atomic<bool> FWeNeedCalculateDrawingRect = true;
  bool FLinksArranged = false;
  bool FNeedsModify = false;
  // The gesture in progress (RZEditorInput.cpp): a left press on a box or
  // on empty canvas, what it hit, the pointer's displacement since it (canvas
  // pixels; FMouseOffset snapped while moving), a dragged pin-list resize button.
  bool FMainMouseDown = false;
  TPoint FMouseOffset;
  TRZEBasicProxi* FMouseDownHitItem = nullptr;
  TRZEHitTestObject* FMouseDownHitSubItem = nullptr;
  TRZEHitInfo FMouseDownHitInfo = TRZEHitInfo::None;
  TRZEPinListResizeButton* FMovedResizeButton = nullptr;
  int32_t FInUpdateLevel = 0;
  int32_t FInLoadingLevel = 0;
  // Raised while AppendFromStorageAt reads: the boxes read join FPastedFilters.
  int32_t FInPaste = 0;
  // The first box a paste may find by name (boxes made since it began).
  int32_t FPasteFirstBox = 0;
  // The count of boxes when the last top-level read of items had made every
  // item's own, before their properties were read.
  int32_t FItemBoxesEnd = 0;
  // The shift the drawing-size calculation gave the top-level boxes since
  // their places were read, summed (none again once no top-level box stands).
  // A document holds a top-level box's place less it, so that a diagram read
  // and written again keeps the places it holds.
  TPoint FDocumentShift{0, 0};
  // A top-level box's place for a document's AX, AY (each clamped to
  // +-RZEMaxCoordinate first), and the document's place for one here.
  TPoint PlaceFromDocument(int64_t AX, int64_t AY) const;
  TPoint PlaceInDocument(const TPoint& APlace) const;
  // Positions of remote labels read before their wires exist, by label name.
  std::map<String, TPoint> FStoredLabelPositions;
  // A new label takes the position stored for its name.
  void PlaceStoredLabel(TRZEProxiLabel* ALabel);
  // Positions of state-dispatcher boxes read before their group exists (its
  // pins join it only when their properties are read), by stored name.
  std::vector<std::pair<String, TPoint>> FStoredStatePositions;
  // Each box of a group made since (its name mapped through ARenames' "State:"
  // entries) takes the position stored for it; while pasting it joins the pasted boxes.
  void PlaceStoredStates(const TRenameMap& ARenames);
  TRZEFilterDrawingItems FFilterDrawingItems[4];
  Ref<TCXFont> FFilterCaptionFont, FFilterTextFont;
  // The routed wires' bounds (diagram units), written by routing under FLinkRectSection.
  TRect FLinksBoundingRect;
  std::mutex FLinkRectSection;
  // A routing run is pending or under way (only with auto-routing): the drawing size waits.
  std::atomic<bool> FInRouting = false;
  // Links were arranged but not routed yet.
  std::atomic<bool> FNeedsRouting = false;
  // A thumbnail is due (after a run, a load, a write): the next drawing pass, or
  // the next step that needs one, draws it.
  std::atomic<bool> FNeedsSnapshot = false;
  // Guards the routing grid and records; the worker holds it for a whole run.
  std::mutex FRoutingGridSection;
  // Set and freed under both FRoutingGridSection and FRoutingGridPointerSection;
  // CancelRouting cancels it under the second only (the worker holds the first).
  // The grid of the run under way (the router's), nil between runs.
  TPFGrid* FRoutingGrid = nullptr;
  std::mutex FRoutingGridPointerSection;
  // Keeps the grid and the last completed run between runs (under FRoutingGridSection).
  std::shared_ptr<TPFRouter> FRouter;
  std::vector<TRZELinkRoutWrapper*> FRoutingLinks;
  // The zones the run's grid was built with (under FRoutingGridSection).
  TPoint FRoutingZones;
  // Called on the worker before each wire is routed, with its index in the run (tests).
  TProc<int32_t> FOnBeforeRoute;
  // Runs the worker started and ended (tests, benchmarks).
  std::atomic<int32_t> FRoutingRuns = 0, FRoutingRunsEnded = 0;
  bool FInsideCalculateSize = false;
  // Above 0 while the thumbnail is drawn: no drawing-size calculation runs (it would move boxes).
  int32_t FInThumbnail = 0;
  // The scale the thumbnail is drawn at, while it is drawn.
  float FThumbnailScale = 1.0f;
  TSize FThumbnailSize; // the thumbnail's pixels while it is drawn
  // Whether text in AFont is drawn: the thumbnail leaves out text whose em
  // would be smaller than a pixel there (it could show nothing but a smudge).
  bool DrawsText(const TCXFont& AFont) const { return DrawsDetail(AFont.GetEmPixels()); }
  // Whether a detail AExtent units across is drawn: the thumbnail leaves out
  // what would be smaller than a pixel there (pin points, a box's caption
  // band with its icon and buttons, a wire's outline); a box keeps its body
  // and outline, a wire its inner line.
  bool DrawsDetail(float AExtent) const { return FInThumbnail == 0 || AExtent * FThumbnailScale >= 1.0f; }
  // While the thumbnail is drawn, the component boxes smaller than two pixels
  // both ways there: their bodies and pin-list bands gathered by brush and pen
  // and drawn after the boxes, each rectangle filled and outlined by the area
  // it covers of each pixel of a picture at the thumbnail's own size, put on
  // it in one draw (a fill or stroke costs about the same at any size, and
  // there each part is a dot). A brush or pen other than one plain colour,
  // or a turned view, fills and outlines each batch as one path instead.
  struct TTinyBoxBatch {
    CXBrush Brush;
    CXPen Pen;
    std::vector<TCXRectF> Rects;
  };
  std::vector<TTinyBoxBatch> FTinyBoxes[2]; // bodies, then bands
  bool FBatchTinyBoxes = true; // off: every box drawn whole (tests compare the two)
  // Links made in this graph so far (TRZELink::GetSerial).
  uint64_t FLinksMade = 0;
  bool IsTinyInThumbnail(float AWidth, float AHeight) const {
    return FInThumbnail > 0 && FBatchTinyBoxes && AWidth * FThumbnailScale < 2.0f && AHeight * FThumbnailScale < 2.0f;
  }
  void AddTinyBoxPart(int32_t ALayer, const TRZEDrawingItems& AItems, const CXBrush& ABrush, const TCXRectF& ARect);
  void DrawTinyBoxes(const CXGraphics& AGraphics);
  // The same for wires below two pixels both ways: gathered by colour and
  // width, drawn after the wires as one polyline each (a curve in eight
  // pieces) on such a picture, each pixel inked by the length of the line
  // within it times its width there.
  struct TTinyLinkBatch {
    TAlphaColor Color;
    float Width;
    std::vector<CXGraphicsPath> Paths;
  };
  std::vector<TTinyLinkBatch> FTinyLinks;
  void AddTinyLinkStroke(TAlphaColor AColor, float AWidth, const CXGraphicsPath& APath);
  void DrawTinyLinks(const CXGraphics& AGraphics);
  // The pointer interaction the overlays show: the drag offset of the selection,
  // the rubber band (from FMouseDownPoint by FMouseOffsetNoGrid).
  TPoint FOffset;
  bool FInRectSelection = false;
  TPoint FMouseOffsetNoGrid;
  // The due thumbnail: a pass that draws the overlays ends by calling this
  // hook while FNeedsSnapshot is set (a routing run sets it when it ends; a
  // load too: the thumbnail no longer shows the last snapshot). A graph that
  // generates undo sets the hook to GetSnapshotBitmap (renewing the picture
  // clears the flag); without it nothing is drawn.
  TProc<> FOnSnapshotDue;
  // The top-level boxes whose halo a pass draws (each answers ComponentOverlaps),
  // found once per pass by a sweep (in the thumbnail only those not drawn as
  // dots); FOverlapsKnown while the pass draws its boxes.
  std::unordered_set<TRZEBasicProxi*> FOverlappingBoxes;
  bool FOverlapsKnown = false;
  void FindOverlappingBoxes();
  int32_t GetLeftZone() const { return FLeftZone; }
  int32_t GetTopZone() const { return FTopZone; }
  int32_t GetRightZone() const { return FRightZone; }
  int32_t GetBottomZone() const { return FBottomZone; }

  const TRZEFilterDrawingItems& GetDrawingItems(TRZEDrawStarte AState);
  void InitColors();

protected:
  // Releases the hosted windows, frees the edit root's components (pin-binding
  // managers excepted) and clears the selections and boxes.
  void ClearForLoading();
  // A document read into the diagram as it stands (RZEditorStorage.h, "Reading
  // into the components there"): false, nothing touched, when the whole
  // diagram is to be freed and made again instead.
  bool ReadKeeping(IReader* AReader);
  // After a fresh read of AUnit (a graph object): the top-level boxes in the
  // order of its items, each box's nested boxes behind it. A state
  // dispatcher's box is made when a pin's read joins its group, after every
  // component's box, and would otherwise stand (and be written) after them
  // though its item came before one.
  void OrderBoxesAsStored(IJsonElement* AUnit, const TRenameMap& ARenames);
  // After a keeping read: the wires, each sending pin's wires and the sources
  // of inputs with several, in the order a fresh read of the same document
  // joins them. False when
  // nothing was (or needed to be) put in another order.
  bool OrderWiresAsRead(TComponent* ARoot);
  // The same after a keeping read that found the wires as read and kept the
  // components that stay in their order: only the links made since
  // ALinksBefore (a serial) are placed among the others, and only the inputs
  // among ATouched or at the far end of their wires get their sources put in
  // order, only the sending pins among ATouched or of those links their wires. AOrdered as OrderWiresAsRead's result; false, nothing touched,
  // where a link or pin is not as that walk expects (the whole walk then).
  bool OrderNewWiresAsRead(TComponent* ARoot, uint64_t ALinksBefore, const std::vector<TRZBasicPin*>& ATouched,
                           bool& AOrdered);
  // The document the diagram writes now, while a load is told it (an undo
  // step: the state being left was just written); nil otherwise.
  Ref<IJsonElement> FLoadBeside;
  // The document the diagram is known to write as it stands: the last whole
  // write, or whole walk that met the snapshot, while no box, pin or wire
  // changed (FItemChanges is FWrittenAt) and no edit was reported
  // (FEditReports is FWrittenEdits: ItemModified, GraphModified,
  // SetModified). A load not told otherwise compares its items with this
  // document's instead of asking each box. Nil when not known.
  Ref<IJsonElement> KnownWritten() const {
    return FItemChanges == FWrittenAt && FEditReports == FWrittenEdits ? FWrittenDocument : nullptr;
  }
  void DocumentWritten(const Ref<IJsonElement>& ADocument) {
    FWrittenDocument = ADocument;
    FWrittenAt = FItemChanges;
    FWrittenEdits = FEditReports;
  }
  Ref<IJsonElement> FWrittenDocument;
  uint64_t FWrittenAt = 0, FWrittenEdits = 0, FEditReports = 0;
  // Set by a keeping read that kept every item as it stood, moving nothing
  // (FItemChanges was FKeptAt when it ended).
  bool FKeptEveryItem = false;
  uint64_t FKeptAt = 0;
  // FItemChanges when a keeping read last ordered the wires as read
  // (FWiresOrderedAt, during a load) and when the load that did so ended
  // (FWiresAsReadAt); UINT64_MAX for none.
  uint64_t FWiresOrderedAt = UINT64_MAX, FWiresAsReadAt = UINT64_MAX;
  // Set by a keeping read that put a sending pin's wires in another order than
  // the document stores them: the diagram then writes another document.
  bool FSendersArranged = false;
  // The document of the graph, made the current snapshot; no thumbnail. It is
  // written beside the last snapshot: a top-level box whose item would be
  // written exactly as there is copied from it.
  // AOnly (sorted; nil: every box): the top-level boxes whose items are
  // written, each other item copied from the last snapshot as it stands
  // there (ReportedBoxes found that they are the same boxes).
  Ref<IJsonElement> WriteJsonStorage(const std::vector<TRZEBasicProxi*>* AOnly = nullptr);
  // Whether the document the graph would write now equals the current
  // snapshot (JSON element equality), found without writing it; with AOnly,
  // only those top-level boxes' items are compared (the rest taken as equal).
  bool SnapshotIsCurrent(const std::vector<TRZEBasicProxi*>* AOnly = nullptr);
  // The top-level boxes whose items hold AObjects (a component's box; a
  // persistent's owning component's; the edit root needs none, the graph's
  // own members are always written), sorted. False when one has no such box
  // or is renamed, or when the boxes are not known to stand as the last
  // snapshot holds them (another change since the last whole walk).
  bool ReportedBoxes(const std::vector<TObject*>& AObjects, std::vector<TRZEBasicProxi*>& ABoxes);
  // The top-level items of the graph's document ("*").
  void WriteTopLevelItems(IArrayWriter* AArrayWriter, IObjectArrayList* ASelectedObjects);
  // A whole walk from AChangesBefore (FItemChanges then) that wrote or met the
  // current snapshot: its boxes are known unless something changed meanwhile.
  void SnapshotBoxesWalked(uint64_t AChangesBefore);
  // ABitmap, the thumbnail just drawn, to the step waiting for one.
  void GiveDueThumbnail(const CXBitmap& ABitmap);
  // The waiting step gets an empty picture of the thumbnail's size (the graph goes).
  void DropDueThumbnail();
  // Adds a step to the undo list; the redo list is emptied when it was taken.
  void PushStep(const Ref<IRZEUndoStorageItem>& AStep);
  // No step while running without debugging: the stop loads the design
  // again, so a step would hold the running state and empty the redo list.
  bool CanPushUndo() const { return FGenerateUndo && FInUpdateLevel == 0 && FMode != dmExecute; }
  // A form unit read into the root takes the root's mode before its items.
  static void TakeMode(TRZEGraph* AUnit, TDesignMode AMode) { AUnit->FMode = AMode; }
  void ConnectionsMade(int32_t ACount, bool AContinue);
  // A "Disconnect" step from the last snapshot and thumbnail (inside
  // DisconnectAsOne, only the first).
  void PushDisconnectStep();
  int32_t FInDisconnection = 0;
  bool FDisconnectionPushed = false;
  // A fresh snapshot on a graph that generates undo (a failure is reported, not raised).
  void RefreshSnapshot();
  // Undo and redo alike: from AFrom to ATo, down to AItem (nil: one step).
  void StepTo(IRZEUndoItemsList* AFrom, IRZEUndoItemsList* ATo, IRZEUndoStorageItem* AItem);
  // A step's load that raised: both lists back as they were, the state left
  // (ALeft) read again, the modified flag kept, AFailure reported.
  void StepFailed(IRZEUndoItemsList* AFrom, const std::vector<Ref<IRZEUndoStorageItem>>& AFromItems,
                  IRZEUndoItemsList* ATo, const std::vector<Ref<IRZEUndoStorageItem>>& AToItems,
                  const Ref<IJsonElement>& ALeft, const String& AFailure);
  // Loads AStorage in AMode; false, with the reason, when it raised or reported a skipped item.
  bool ReloadForExecution(const Ref<IJsonElement>& AStorage, TDesignMode AMode, String& AFailure);
  TRZEPinUpdater* FUpdater = nullptr;
  Ref<IRZEDesignerInterface> FDesigner;
  TComponent* FRootComponent;
  TQMABasicComponentImages* FComponentImages;
  TCustomImageList* FUndoImages;
  int32_t FLeftZone = 256, FTopZone = 256, FRightZone = 256, FBottomZone = 256;
  bool FAutoCreateComponents;
  bool FGenerateUndo;
  String FModuleName;
  TProc<> FOnDestroy;
  TProc<TComponent*> FOnComponentCreate;
  Ref<IPropertyChangeNotify> FPropertyChangeNotifier;
  bool FMouseInForm = false;
  float FZoom = 1.0f;
  TDesignMode FMode = dmDesign;
  bool FAutoRoute = true;
  TAlphaColor FBackgroundColor = 0xFFFFFFFF;
  bool FModified = false;
  TSize FDrawingSize;
  bool FShowGrid = true;
  TPoint FMouseDownPoint;
  Ref<IRZEUndoItemsList> FUndoList, FRedoList;
  bool FColorsValid = false;
  bool FDestroying = false;
  Ref<IArrayList<Ref<IDefignerForm>>> FDefignerForms;
  // Guards FDefignerForms for the worker's repaint requests (the main thread writes under it).
  std::mutex FViewsSection;
  Ref<IDefignerForm> FPrimaryDesignerForm;
  TRZEResizePoint* FResizePoint = nullptr;
  Ref<IRZEResizeOverlayWindow> FResizeOverlayWindow;
  Ref<TRZERoutingThread> FRoutingThread;
  std::mutex FRoutingIdleSection;
  std::condition_variable FRoutingIdle;
  void RoutingEnded();
  // Every linked view's RequestInvalidate, from any thread.
  void RequestViewsInvalidate();
  TNotifyEvent FOnZoomChanged, FOnMouseLeave;
  TDrawMouseEvent FOnMouseDown, FOnMouseUp;
  TRZEMouseOverEvent FOnMouseOver;
  TProc<> FOnModified;
  TProc<String> FOnError;
  // Why the first snapshot was not taken, kept for the first listener.
  String FUnheardReport;
  int32_t FErrorCount = 0;
  Ref<IJsonElement> FCurrentSnapshot;
  // The top-level boxes (and their names) in the order of the current
  // snapshot's items, as the last whole walk wrote or met them; known while
  // FItemChanges is still FSnapshotBoxesAt and FSnapshotBoxesKnown holds.
  std::vector<TRZEBasicProxi*> FSnapshotBoxes;
  std::vector<String> FSnapshotBoxNames;
  uint64_t FItemChanges = 0, FSnapshotBoxesAt = 0;
  bool FSnapshotBoxesKnown = false;
  // While a snapshot is written or compared: the boxes whose items are
  // walked (nil: all), and whether the walk records the boxes it writes.
  const std::vector<TRZEBasicProxi*>* FOnlyBoxes = nullptr;
  bool FRecordBoxes = false;
  CXBitmap FCurrentSnapshotBitmap;
  // The step waiting for the next thumbnail (at most one; RZEditorUndo.h).
  Ref<IRZEUndoStorageItem> FThumbnailDueStep;
  int32_t FInModified = 0;
  // The snapshot a run or debug session started from, reloaded when it stops,
  // and the modified flag it was taken with.
  Ref<IJsonElement> FDesignStorage;
  bool FDesignModified = false;
  TMultiProc<TComponent*> FOnAddComponent, FOnRemoveComponent;
  CXPen FBodyResizerPen;
  bool FGraphRemoved = false;
};

class TRZERootGraph : public TRZEGraph {
  KV_CLASS(TRZERootGraph, TRZEGraph, IRZERootGraph)
public:
  using TRZEGraph::TRZEGraph;
  Ref<IArrayList<Ref<IRZEGraph>>> GetSubGraphs() override { return FSubGraphs; }
  // The graph's clearing, then every sub-graph is cleared and removed.
  void ClearDiagram() override;
  // "Units" with the root's own graph object and its "Sub Graphs".
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;
  void SerializationRead(IReader* AReader) override;
  // Whether a sub-graph kept as read carries AName (case ignored): a unit
  // added later must not take it.
  bool KeepsUnitNamed(const String& AName) const;

private:
  Ref<IArrayList<Ref<IRZEGraph>>> FSubGraphs{TArrayList<Ref<IRZEGraph>>::Create()};
  // Sub-graphs whose "Type" has no registered factory, kept as read.
  std::vector<Ref<IJsonElement>> FUnreadSubGraphs;
};

// The keyed factory of graphs (key: the "Type" of a sub-graph, "Form" in the IDE).
using TRZEGraphFactoryFunc = TFunc<Ref<IRZEGraph>>;
class TPinlaceRootFactory : public TTypedKeyClassFactory<String, TRZEGraphFactoryFunc> {};

} // namespace Korvane
