// The boxes of a diagram and what they hold: the component box with its
// contents sets (pin points by kind, pin-list boxes, property boxes, caption
// buttons, nested component boxes), property boxes placed by the pins' name
// paths, pin-list boxes with their sides and resize buttons, the state
// dispatcher box, the remote-pin label, and the pin updater that keeps a
// graph in step with the designer and the pin-and-wire runtime.
//
// Rules kept here:
// - A component box owns its pin points (its own level's kind lists own them;
//   property and pin-list levels only refer to them); every pin point of any
//   level is also in the box's all-pins list, in the order it was placed.
// - New pin points and pin-list boxes wait in the unassigned lists until
//   AssignPins places them; AssignPins walks a detached copy, and an entry
//   whose pin list is still unnamed waits for the next pass.
// - A component box is nested when the designer reports an owner property for
//   its component (the parent's box is made first) or when the component's
//   parent component is not its owner (controls, forms and data modules stay
//   top-level). A box freed with nested boxes leaves them top-level.
// - A component box never outlives its component: it watches the component
//   (free notification) and, when the component goes, the graph frees the
//   box and its wires while the component's pins still stand.
// - Nested component boxes are sorted by the index their components report
//   (IRZOwnedComponent); boxes without it go after the others; equal keys
//   keep their order (a stable sort under a strict weak order).
// - A pin's name path is followed down the property boxes only while the
//   remaining path gets shorter, at most RZEMaxPropertyDepth levels; beyond
//   that, or where the path names no published property, the pin stays on
//   the level reached.
// - Text widths come from Canvexa's replaceable measurer (CXMeasureText).
// - Hosted previews: the box asks the designer for its component's hosted
//   editors when it is made, and again before it next uses them once the
//   component's class is no longer the one asked for (a box made while its
//   component is being constructed sees a base class); a primary first
//   editor is active from the start.
//   The active editor's window is made lazily (size calculation, RefreshSize,
//   reading), placed over the box at FHostedPosition scaled by the zoom, and
//   released by the editor toggle, by ReleaseHosting and before a document is
//   read. Every step checks for the window first (an editor may make none).
//   Resizing by the grip or an edge stops at the window's MinSize and at
//   RZEMaxWindowSize, the largest size a document reads back; each resize is
//   one "Resize" step, and the diagram at the new size is read again as the
//   base of the next step. The designer is told of it as of a connection
//   (TRZEGraph::GraphModified), and so of an editor toggled: a form unit's
//   resize or toggle is a step of the root diagram and marks it modified.
// - Main thread only.
#pragma once

#include "RZEditorGraph.h"

namespace Korvane {

class TRZEPropertyProxy;
class TRZEBasicPinsInnerObjects;
class TRZEComponentInnerObjects;

constexpr int32_t RZEMaxPropertyDepth = 16;

// ---------------------------------------------------------------------------
// Level lists

// A kind list of one level: mirrors its membership into an all-pins list and
// (when given) the level's all-visible-objects list.
class TRZEPinPointListEx : public TRZEPinPointList {
public:
  TRZEPinPointListEx(std::vector<TRZEVisibleObject*>* AAllVisibleObjects, TRZEPinPointList* AAllPinsList,
                     bool AOwnsPins);
  ~TRZEPinPointListEx() override;
  int32_t Add(TRZEPinProxyPoint* APinPoint) override;
  void Delete(int32_t Index) override;
  bool Extract(TRZEPinProxyPoint* APinPoint) override;
  int32_t Remove(TRZEPinProxyPoint* APinPoint) override;
  void Clear() override;

private:
  std::vector<TRZEVisibleObject*>* FAllVisibleObjects;
  TRZEPinPointList* FAllPinsList;
};

// An owning (or not) list of one level that mirrors its membership into the level's all-objects list.
template <class T> class TRZEBasicInnerList : public TRZEObjectList<T> {
public:
  TRZEBasicInnerList(TRZEBasicPinsInnerObjects* AInnerObjects, bool AOwnsPins)
      : TRZEObjectList<T>(AOwnsPins), FInnerObjects(AInnerObjects) {}
  ~TRZEBasicInnerList() override { Clear(); }
  int32_t Add(T* AItem) override;
  void Insert(int32_t Index, T* AItem) override;
  void Delete(int32_t Index) override;
  int32_t Remove(T* AItem) override;
  void Clear() override;

protected:
  TRZEBasicPinsInnerObjects* FInnerObjects;
};

class TRZEPinListList : public TRZEBasicInnerList<TRZEPinListProxy> {
public:
  using TRZEBasicInnerList::TRZEBasicInnerList;
  bool Find(TRZBasicPinList* APinList, TRZEPinListProxy*& AResult) const;
  TRZEPinListProxy* GetAdd(TRZEComponent* AComponent, TRZBasicPinList* APinList);
};

class TRZEPropertyList : public TRZEBasicInnerList<TRZEPropertyProxy> {
public:
  TRZEPropertyList(TRZEComponent* AComponent, TRZEBasicPinsInnerObjects* AInnerObjects);
  int32_t Add(TRZEPropertyProxy* AItem) override;
  void Insert(int32_t Index, TRZEPropertyProxy* AItem) override;
  TRZEPropertyProxy* GetPropertyProxy(TPersistent* AProperty);
  TRZEPropertyProxy* AddGetProperty(TComponent* AComponent, TPersistent* AComponentPersistent,
                                    const String& ASavePropertyName, const String& APropertyName);
  // Places APinPoint by its name path; false when it stays on the caller's level.
  bool TryAddPin(TComponent* AComponent, TPersistent* APersistent, const String& APinSubSaveName,
                 const String& APinSubName, TRZEPinProxyPoint* APinPoint, int32_t ADepth = 0);
  bool RemovePin(TRZEPinProxyPoint* APinPoint);
  bool RemovePinList(TRZBasicPinList* APinList);
  bool PinListPinRemoved(TRZBasicPinList* APinList, TRZBasicPin* APin);
  bool CollectionOrderChanged(TPersistent* ACollection, TPersistent* AItem1, TPersistent* AItem2);
  bool CollectionItemMoved(TPersistent* ACollection, TPersistent* APersistent, int32_t AToIndex, int32_t AFromIndex);
  void InvalidateNames();

private:
  // The first box whose ARemove answers true loses it; an emptied box goes and
  // the boxes after it rename their pins.
  template <typename F> bool RemoveFromFirstBox(F ARemove);

  TRZEComponent* FComponent;
};

// Nested component boxes of one level (not owning).
class TRZEComponentsList : public TRZEObjectList<TRZEBasicProxi> {
public:
  TRZEComponentsList() : TRZEObjectList(false) {}
  // Stable, by IRZOwnedComponent's index; boxes without it after the others.
  void Sort();
  TRZEComponent* GetCompItem(int32_t Index) const;
  // The ordering: negative, zero or positive (a strict weak order).
  static int32_t Compare(TRZEBasicProxi* AItem1, TRZEBasicProxi* AItem2);
};

// ---------------------------------------------------------------------------
// Contents sets

class TRZEBasicPinsInnerObjects : public TObject {
  KV_CLASS(TRZEBasicPinsInnerObjects, TObject)
public:
  TRZEBasicPinsInnerObjects(TRZEPinPointList* AComponentAllPins, bool ObjectOwner);
  ~TRZEBasicPinsInnerObjects() override;
  // Every element of the level in drawing and hit-test order.
  std::vector<TRZEVisibleObject*> FAllInnerObjects;
  TRZEPinPointListEx* FAllPins;
  TRZEPinPointListEx* FSourcePins;
  TRZEPinPointListEx* FSinkPins;
  TRZEPinPointListEx* FMultiSinkPins;
  TRZEPinPointListEx* FStatePins;
  // The kind list of a pin type (nil for a dispatcher).
  TRZEPinPointListEx* KindList(TRZPinType AType);
  void RemoveInner(TRZEVisibleObject* AObject);
};

class TRZEBasicInnerObjects : public TRZEBasicPinsInnerObjects {
  KV_CLASS(TRZEBasicInnerObjects, TRZEBasicPinsInnerObjects)
public:
  TRZEBasicInnerObjects(TRZEPinPointList* AComponentAllPins, bool ObjectOwner)
      : TRZEBasicPinsInnerObjects(AComponentAllPins, ObjectOwner), FAllComponentPins(AComponentAllPins) {}
  TRZEPinPointList* FAllComponentPins;
};

class TRZEInnerObjects : public TRZEBasicInnerObjects {
  KV_CLASS(TRZEInnerObjects, TRZEBasicInnerObjects)
public:
  TRZEInnerObjects(TRZEComponent* AComponent, TRZEPinPointList* AComponentAllPins, bool ObjectOwner);
  ~TRZEInnerObjects() override;
  TRZEPinListList* FPinLists;
  TRZEPropertyList* FPropertyList;
  TRZEObjectList<TRZEObject>* FButtonList;
  TRZEComponentsList* FComponentList;
};

class TRZEComponentInnerObjects : public TRZEInnerObjects {
  KV_CLASS(TRZEComponentInnerObjects, TRZEInnerObjects)
public:
  TRZEComponentInnerObjects(TRZEComponent* AComponent, TRZEPinPointList* AComponentAllPins, bool ObjectOwner);
  ~TRZEComponentInnerObjects() override;
  TRZEPinPointList* FUnassignedPins;
  TRZEObjectList<TRZEPinListProxy>* FUnassignedPinLists;
};

// ---------------------------------------------------------------------------
// The component box

class TRZEComponent : public TRZEBasicProxi {
  KV_CLASS(TRZEComponent, TRZEBasicProxi)
public:
  TRZEComponent(TRZEGraph* AGraph, TComponent* AComponent);
  ~TRZEComponent() override;

  // The component's name; a change invalidates the size.
  String GetName() override;
  // The component's INamedItem display name, else GetName.
  String GetDisplayName() override;
  int32_t GetClassCount() override { return ClassCount; }
  String GetPanelText() override;
  bool HitTest(const TPoint& Point) override;
  bool HitTestElement(const TPoint& Point, TRZEHitTestObject*& AHitProxy) override;
  bool GetIsContained() override { return FOwnerProperty || FOwnerComponent; }
  TSize GetSize() override { return FSize; }
  TPoint GetAbsolutePosition() override;
  bool CanCopy() override;
  String GetTypeName() override { return GetName(); }
  // The layout: icon and caption buttons on the first run, then every row,
  // pin point, pin-list box, property box and nested box is placed and the
  // size and outer size set (multiples of 16). Nothing while destroying.
  void CalculateSize() override;
  int32_t GetOutsideWidth() override { return FOuterSize.cx; }
  int32_t GetOutsideHeight() override { return FOuterSize.cy; }
  // Body, caption band, icon, buttons (none in dmExecute), contents and the
  // pin-list resize previews, in the colour set of ADrawState.
  void Draw(const CXGraphics& AGraphics, bool AIncludeText, const TRect& ADrawRect, TRZEDrawStarte ADrawState,
            bool AMainView, bool AForHint) override;
  // The bound rectangle, shrunk by 1 at top and bottom, meets another top-level box's.
  bool ComponentOverlaps();
  // The width the box is drawn with: its own, or its owner property's or owner box's.
  int32_t GetDrawWidth();
  TSize GetOuterSize() const { return FOuterSize; }
  TPoint GetHostedPosition() const { return FHostedPosition; }
  TSize GetHostedSize() const { return FHostedSize; }

  // Hosted preview.
  // Creates the active editor's window when there is none, places it over
  // the box, sets its colour, registers the box's notification object once
  // and, under the pointer, shows the graph's resize grip at its corner (moved
  // or shown only when it is not there already: never hidden in passing).
  void RefreshSize(TRZEDrawStarte ADrawState) override;
  // The window's BeginRender, unless the live window shows on the main canvas.
  void BeginDraw(TRZEDrawStarte ADrawState, bool AMainView, bool AIgnorePainted) override;
  // The window follows the box (surface pixels at the graph's zoom).
  void PositionChanged() override;
  // With a window: FHostedPosition at the window's design size.
  TCXRect GetHostedRect() override;
  // Point in surface pixels: the grip gives Size; 4-pixel zones (zoom 1) on
  // the bottom and right edges give VSize and HSize; else None.
  TRZEHitInfo GetHitTestInfo(const TPoint& Point) override;
  TCursor SetCursor(const TPoint& APos) override;
  // Point: the drag at zoom 1. The design size grows by it (at least the
  // window's MinSize, at most RZEMaxWindowSize, the most a document reads
  // back); a change records one "Resize" step.
  void Resize(const TPoint& Point) override;
  // Within a graph update: the notification object leaves the window, then
  // notify, window, editors and current editor are cleared.
  void ReleaseHosting() override;
  // The click of an editor's button: the active one closes its window;
  // another becomes active (its window comes with the next size calculation).
  // Records "Modified" and tells the designer, as a resize does (neither in
  // dmExecute), and invalidates the size.
  void ToggleHostedEditor(const Ref<IHostedComponentEditor>& AEditor);
  const Ref<IHostedComponentEditors>& GetHostedEditors() const { return FHostedEditors; }
  const Ref<IHostedComponentEditor>& GetCurrentHostedEditor() const { return FCurrentHostedEditor; }
  const Ref<IHostedWindow>& GetHostedWindow() const { return FHostedWindow; }
  class THostedNotify;
  const CXBitmap& GetIconBitmap() const { return FIconBitmap; }

  bool PinsSwapped(TRZPin* APin1, TRZPin* APin2) override;
  bool PinChanged(TRZBasicPin* APin) override;
  bool PinRemoved(TRZBasicPin* APin, bool DesignFormClosing) override;
  bool PinAdded(TRZBasicPin* APin) override;
  bool PinListAdded(TRZBasicPinList* APinList) override;
  bool PinListRemoved(TRZBasicPinList* APinList) override;
  bool PinListChanged(TRZBasicPinList* APinList) override;
  bool PinListPinAdded(TRZBasicPinList* APinList, TRZBasicPin* APin, int32_t Index) override;
  bool PinListPinRemoved(TRZBasicPinList* APinList, TRZBasicPin* APin, int32_t Index) override;
  bool PinListPinsSwapped(TRZBasicPinList* APinList, TRZBasicPin*, int32_t, TRZBasicPin*, int32_t) override;
  bool ComponentOwnerChanged(TComponent* AComponent) override;
  bool ComponentIndexChanged(TComponent* AComponent, int32_t AIndex) override;
  bool CollectionOrderChanged(TPersistent* ACollection, TPersistent* AItem1, TPersistent* AItem2) override;
  bool CollectionItemMoved(TPersistent* ACollection, TPersistent* AItem, int32_t AFrom, int32_t ATo) override;
  bool PersistentCollectionOrderChanged(TPersistent* ACollection, TPersistent* AItem1, TPersistent* AItem2) override;
  bool PersistentCollectionItemMoved(TPersistent* ACollection, TPersistent* AItem, int32_t AFrom, int32_t ATo) override;

  void AssignPins();
  void UpdatePinOrder();
  String GetFullCaptopn() { return GetDisplayName(); }
  String GetClassName() const { return FComponent ? FComponent->ClassName() : String(); }
  TComponent* GetComponent() const { return FComponent; }
  TRZEComponentInnerObjects* GetInnerObjects() const { return FInnerObjects; }
  TRZEPropertyProxy* GetOwnerProperty() const { return FOwnerProperty; }
  TRZEComponent* GetOwnerComponent() const { return FOwnerComponent; }
  // The pin point of APin on any level, or nil.
  TRZEPinProxyPoint* FindPinPoint(TRZBasicPin* APin);
  // Frees the box when it holds no pin point and no pin-list box; true when it did.
  bool FreeWhenEmpty();
  // Leaves the box it is nested in and becomes a top-level box (its owner goes).
  void Promote();
  // The base's members, "Window" (as it was read), "Instance", then the "*"
  // arrays of the nested boxes and of each property box, depth first.
  void SerializationRead(IReader* AReader) override;
  void SerializationWrite(IWriter* AWriter, TSerializeOptions AOptions, IObjectArrayList* ASelectedObjects) override;
  // The base's "X" and "Y", then "EDITOR", "WIDTH", "HEIGHT" of a tag-format
  // item, kept as the "Window" member is (sizes not decimal raise EConvertError).
  void LoadState(const Ref<IRZEStorageItem>& AItem) override;
  // Creates the component an item describes (see RZEditorStorage.h).
  static bool CreateLoadInstance(TRZEGraph* AGraph, TComponent* AMainRoot, TRZESelectableObject*& AResult,
                                 TRZEDeferredReaders& AInstanceReaders, bool ACreateComponents, const String& AName,
                                 IReader* AReader, TComponent* AOwner);

  static int32_t ClassCount;
  // The "Window" member read from a document (sizes clamped to
  // 0..RZEMaxWindowSize): it restores the preview; written back from the live
  // window, and as it was read while the box has no window (its editors missing).
  struct TStoredWindow {
    bool Present = false, HasEditor = false, HasWidth = false, HasHeight = false;
    String Editor;
    int32_t Width = 0, Height = 0;
  } FStoredWindow;

private:
  friend class TRZEComponentWatch;
  void ClearNamedItem();
  TRZEPinListProxy* FindPinListBox(TRZBasicPinList* APinList);
  void Nest(TRZEPropertyProxy* AProperty, TRZEComponent* AOwner);
  void Unnest();
  void GetHostedEditorsFromDesigner();
  // The editors asked again when the component's class is no longer the one
  // they were asked for (see FHostedEditorsFor).
  void UpdateHostedEditors();
  // Window creation: the current editor's window when none exists.
  void CreateHostedWindow();
  void CloseHostedWindow();
  // The editor buttons (first size calculation), from AButtonOffset on.
  void CreateHostedEditorButtons(int32_t AButtonOffset);
  // Restore steps 1-4 from a stored "Window".
  void RestoreHostedWindow(const TStoredWindow& AWindow);
  TPoint HostedScreenCorner();

  TRZEComponentInnerObjects* FInnerObjects = nullptr;
  TComponent* FComponent;
  // Hears FComponent go (RZEditorComponent.cpp).
  TComponent* FWatch = nullptr;
  TRZEPropertyProxy* FOwnerProperty = nullptr;
  TRZEComponent* FOwnerComponent = nullptr;
  TSize FSize{48, 48};
  TSize FOuterSize{48, 48};
  TNameChangeToken FNameChangeHandle;
  Ref<INamedItem> FNamedItem;
  bool FNamedItemCached = false;
  bool FFreeing = false;
  bool FIconPopulated = false;
  bool FDynamicIcon = false;
  CXBitmap FIconBitmap;
  TPoint FHostedPosition;
  TSize FHostedSize;
  Ref<IHostedComponentEditors> FHostedEditors;
  // The class FHostedEditors were asked for: a box made while its component
  // is still being constructed (a pin registers it from a base class's
  // constructor) sees that base class (nil: never asked).
  TClass FHostedEditorsFor = nullptr;
  Ref<IHostedComponentEditor> FCurrentHostedEditor;
  Ref<IHostedWindow> FHostedWindow;
  Ref<IHostedWindowNotify> FHostedNotify;
  friend struct TRZEComponentLayout;
};

// ---------------------------------------------------------------------------
// Property boxes

class TRZEBasicPropertyProxy : public TRZEVisibleObject {
  KV_CLASS(TRZEBasicPropertyProxy, TRZEVisibleObject)
public:
  TRZEBasicPropertyProxy(TRZEComponent* AComponent, const String& NameBase);
  ~TRZEBasicPropertyProxy() override;
  void OrderContainedItems();
  bool RemovePin(TRZEPinProxyPoint* APinPoint);
  bool RemovePinList(TRZBasicPinList* APinList);
  bool PinListPinRemoved(TRZBasicPinList* APinList, TRZBasicPin* APin);
  bool IsInputSide();
  bool IsOutputSide();
  bool IsDualSide() { return IsOutputSide() == IsInputSide(); }
  bool HasPins() { return IsInputSide() || IsOutputSide(); }
  // The band in the pin-list colours (disabled ones when not enabled), the name, the contents.
  void Draw(const CXGraphics& AGraphics, bool AIncludeText, const TRect& ADrawRect, TRZEDrawStarte ADrawState,
            bool AMainView, bool AForHint) override;
  virtual bool GetIsEnabled() { return true; }
  TRZEInnerObjects* GetInnerObjects() const { return FInnerObjects; }
  TRZEComponent* GetComponentBox() const { return FComponent; }
  TPoint FTextRelativePosition;
  TRect FRectangle;

protected:
  TRZEComponent* FComponent;
  TRZEInnerObjects* FInnerObjects;
};

class TRZEPropertyProxy : public TRZEBasicPropertyProxy {
  KV_CLASS(TRZEPropertyProxy, TRZEBasicPropertyProxy)
public:
  TRZEPropertyProxy(TRZEComponent* AComponent, TPersistent* AProperty, const String& NameBase);
  ~TRZEPropertyProxy() override;
  String GetName() override;
  String GetDisplayName() override;
  void InvalidateCaches(bool AIncludePins) override;
  void InvalidateNames() override;
  bool HitTest(const TPoint& Point) override;
  bool HitTestElement(const TPoint& Point, TRZEHitTestObject*& AHitProxy) override;
  bool GetIsEnabled() override;
  TPersistent* GetProperty() const { return FProperty; }
  void SetProperty(TPersistent* AProperty) { FProperty = AProperty; }

private:
  TPersistent* FProperty;
  String FDisplayName;
  String FOldDisplayName;
  TNameChangeToken FOnNameChange;
  Ref<INamedItem> FNamedItem;
  Ref<IEnabledItem> FEnabledItem;
};

// ---------------------------------------------------------------------------
// Pin-list boxes

class TRZEPinListProxySide;

class TRZEPinListResizeButton : public TRZEObject {
  KV_CLASS(TRZEPinListResizeButton, TRZEObject)
public:
  explicit TRZEPinListResizeButton(TRZEPinListProxySide* AOwner);
  // Places the button at its side's corner (the picture is drawn with the views).
  void UpdatePosition();
  // Exclusive on all four edges.
  bool HitTest(const TPoint& Point);
  // Places the button and draws its picture, opaque under the pointer or while resizing, else half.
  void Draw(const CXGraphics& AGraphics);
  TPoint FPosition;

private:
  TRZEPinListProxySide* FPinListSide;
};

class TRZEPinListProxySide : public TRZEHitTestObject {
  KV_CLASS(TRZEPinListProxySide, TRZEHitTestObject)
public:
  TRZEPinListProxySide(TRZEPinListProxy* APinList, bool ALeft);
  ~TRZEPinListProxySide() override;
  void AutoResize(int32_t ASize);
  void DragResize(int32_t ASize);
  void CancelDragResize() { FInResizing = false; }
  TRect GetRectangle();
  TRZEPinListProxy* GetPinList() const { return FPinList; }
  TRZEPinListResizeButton* GetButton() const { return FButton; }
  bool IsLeft() const { return FLeft; }
  bool GetInResizing() const { return FInResizing; }
  int32_t GetNewSize() const { return FNewSize; }

private:
  TRZEPinListProxy* FPinList;
  bool FLeft;
  TRZEPinListResizeButton* FButton;
  bool FInResizing = false;
  int32_t FNewSize = 0;
};

class TRZEPinListProxy : public TRZEVisibleObject {
  KV_CLASS(TRZEPinListProxy, TRZEVisibleObject)
public:
  TRZEPinListProxy(TRZEComponent* AComponnet, const String& NameBase, TRZBasicPinList* APinList);
  ~TRZEPinListProxy() override;
  String GetName() override;
  String GetDisplayName() override;
  void InvalidateNames() override;
  bool HitTest(const TPoint& Point) override;
  bool HitTestElement(const TPoint& Point, TRZEHitTestObject*& AHitProxy) override;

  bool IsInputGroup();
  bool IsOutputGroup();
  bool IsDualGroup() { return IsInputGroup() == IsOutputGroup(); }
  int32_t GetVCountPins();
  bool IsResizable();
  // Resizes the list (asking before connected pins would be lost), reassigns
  // the box; the write (the resize property's, or the list's count) is one
  // property change in progress, so however many wires part it is one step.
  void AutoResize(int32_t ASize);
  bool CanAutoResize();
  // The band, the caption, the pins and the button of the highlighted side.
  void Draw(const CXGraphics& AGraphics, bool AIncludeText, const TRect& ADrawRect, TRZEDrawStarte ADrawState,
            bool AMainView, bool AForHint) override;
  // The half-opaque preview of a side being drag-resized.
  void DrawResize(const CXGraphics& AGraphics, bool AIncludeText, const TRect& ADrawRect, TRZEDrawStarte ADrawState,
                  bool AMainView);
  void AddPin(TRZEPinProxyPoint* APinPoint);
  bool RemovePin(TRZEInnerObjects* AOwnerInnerObjects, TRZBasicPin* APin);
  bool GetPropertyInfo(Ref<IPropertyInfo>& APropertyInfo);
  TRZBasicPinList* GetRuntimePinList() const { return FPinList; }
  TRZEBasicInnerObjects* GetInnerObjects() const { return FInnerObjects; }
  TRZEPinListProxySide* GetLeftSide() const { return FLeftSide; }
  TRZEPinListProxySide* GetRightSide() const { return FRightSide; }
  TRZEComponent* GetComponentBox() const { return FComponent; }
  const String& GetResizeProperty() const { return FResizeProperty; }
  TPoint FTextRelativePosition;
  TRect FRectangle;
  bool FPublished = false;

private:
  TRZEComponent* FComponent;
  TRZEBasicInnerObjects* FInnerObjects;
  TRZEPinListProxySide* FLeftSide;
  TRZEPinListProxySide* FRightSide;
  TRZBasicPinList* FPinList;
  String FResizeProperty;
  TComponent* PResizePropertyOwner = nullptr;
  bool FResizePropertyPopulated = false;
  std::vector<TRZBasicPinList*> FResizeRelatedPinLists;
  String FShortName;
  Ref<IPropertyInfo> FPropertyInfo;
  bool FPropertyInfoLooked = false;
};

// The question asked before a resize loses connected pins (true: go on). The
// default asks through the VCL message box; tests replace it.
using TRZEConfirmProc = std::function<bool(const String& AQuestion)>;
TRZEConfirmProc SetRZEConfirm(TRZEConfirmProc AProc);
extern const char* const RZEDeleteConnectedPinQuestion;

// ---------------------------------------------------------------------------
// Caption buttons

struct IRZERadioGroup : IInterface {
  virtual void Activate(TRZEButton* AButton) = 0;
  virtual TRZEButton* GetActive() = 0;
};

class TRZERadioGroup : public TInterfacedObject, public IRZERadioGroup {
  KV_CLASS(TRZERadioGroup, TInterfacedObject, IRZERadioGroup)
public:
  // Activating the active button leaves none active.
  void Activate(TRZEButton* AButton) override { FActiveButton = AButton == FActiveButton ? nullptr : AButton; }
  TRZEButton* GetActive() override { return FActiveButton; }
  void Forget(TRZEButton* AButton) {
    if (FActiveButton == AButton) FActiveButton = nullptr;
  }

private:
  TRZEButton* FActiveButton = nullptr;
};

class TRZEButton : public TRZEObject {
  KV_CLASS(TRZEButton, TRZEObject)
public:
  TRZEButton(TRZEComponent* AOwner, const Ref<TRZERadioGroup>& ARadioGroup, const TProc<>& AOnClick,
             const TRZEButtonBitmaps& ABitmaps, const TSize& ASize, const TPoint& AOffset, const String& NameBase);
  ~TRZEButton() override;
  TPoint GetAbsolutePosition();
  // False in dmExecute; exclusive on all four edges.
  bool HitTest(const TPoint& Point);
  void Click();
  void Release();
  TRZEButtonState GetDrawState();
  // The picture of the draw state (an active radio button pressed) at its place in the owner box.
  void Draw(const CXGraphics& AGraphics);
  TSize GetButtonSize() const { return FSize; }
  TPoint GetButtonOffset() const { return FOffset; }
  TRZEComponent* GetOwnerBox() const { return FOwner; }
  bool GetClicked() const { return FClicked; }
  // Whether the left mouse button is still down after a click (the pointer handling sets it).
  static bool LeftButtonDown;

private:
  TRZEComponent* FOwner;
  TPoint FOffset;
  TSize FSize;
  TRZEButtonBitmaps FBitmaps;
  TProc<> FOnClick;
  bool FClicked = false;
  bool FInEvent = false;
  Ref<TRZERadioGroup> FRadioGroup;
};

// ---------------------------------------------------------------------------
// Dispatcher and label boxes

class TRZEDispatcherProxi : public TRZEBasicProxi {
  KV_CLASS(TRZEDispatcherProxi, TRZEBasicProxi)
public:
  TRZEDispatcherProxi(TRZEGraph* AGraph, TRZBasicStateDispatcher* AStateDispatcher);
  ~TRZEDispatcherProxi() override;
  String GetName() override;
  String GetSaveName() override { return GetName(); }
  bool HitTest(const TPoint& Point) override;
  TSize GetSize() override { return {21, 21}; }
  TPoint GetOffset() override { return {5, 5}; }
  int32_t GetOutsideWidth() override { return FOuterSize.cx; }
  int32_t GetOutsideHeight() override { return FOuterSize.cy; }
  void CalculateSize() override;
  void Draw(const CXGraphics& AGraphics, bool AIncludeText, const TRect& ADrawRect, TRZEDrawStarte ADrawState,
            bool AMainView, bool AForHint) override;
  void DrawShape(const CXGraphics& AGraphics, const TRZEDrawingItems& AItems);
  TRZEDispatcherPinPoint* GetDispatcherPin() const { return FDispatcherPin; }

private:
  TRZEDispatcherPinPoint* FDispatcherPin;
  TSize FOuterSize{21, 21};
};

class TRZEProxiLabel : public TRZEBasicProxi {
  KV_CLASS(TRZEProxiLabel, TRZEBasicProxi)
public:
  TRZEProxiLabel(TRZEGraph* AGraph, TRZBasicPin* ARemotePin);
  // A label whose remote pin is not available (read from a file).
  TRZEProxiLabel(TRZEGraph* AGraph, const String& AName, const String& ARemotePinName, const String& APinTypeName);
  static TRZEProxiLabel* CreateName(TRZEGraph* AGraph, const String& AName, const String& ARemotePinName,
                                    const String& APinTypeName) {
    return Create(AGraph, AName, ARemotePinName, APinTypeName);
  }
  ~TRZEProxiLabel() override;
  String GetName() override;
  bool HitTest(const TPoint& Point) override;
  TSize GetSize() override { return FSize; }
  void CalculateSize() override;
  void Draw(const CXGraphics& AGraphics, bool AIncludeText, const TRect& ADrawRect, TRZEDrawStarte ADrawState,
            bool AMainView, bool AForHint) override;
  // An arrow, or a hexagon for a state pin; dashed for a temporary remote pin.
  void DrawShape(const CXGraphics& AGraphics, const TRZEDrawingItems& AItems);
  bool PinChanged(TRZBasicPin* APin) override;
  bool PinRemoved(TRZBasicPin* APin, bool DesignFormClosing) override;
  // Stored under the remote pin's full name, the name a load matches it by,
  // also after the pin went with a closing form (the name it had then).
  String GetSaveName() override;
  // A label that lost its pin stands for APin again when it was made for a
  // pin of that full name and kind: the pin point takes it, the label keeps
  // its place and wires.
  bool TakeBackPin(TRZBasicPin* APin);
  String PinTypeName();
  TRZEPinProxyPoint* GetRemotePin() const { return FRemotePin; }
  bool GetIsInput() const { return FIsInput; }

private:
  TSize FSize;
  TRZEPinProxyPoint* FRemotePin = nullptr;
  bool FIsInput = false;
  // The full name of the pin a closing form took away.
  String FLostPinName;
};

// ---------------------------------------------------------------------------
// The pin updater

class TRZEPinUpdater : public TObject,
                       public IPersistentCollectionNotifier,
                       public IRZEComponentNotifier,
                       public IRZPinNotifier {
  KV_CLASS_CUSTOM_IINTERFACE(TRZEPinUpdater, TObject, IPersistentCollectionNotifier, IRZEComponentNotifier,
                             IRZPinNotifier)
public:
  TRZEPinUpdater(TRZEGraph* AContainer, TComponent* ARootComponent, const Ref<IRZEDesignerInterface>& ADesigner);
  ~TRZEPinUpdater() override;
  HRESULT QueryInterface(const TGUID& IID, void** Obj) override { return TObject::QueryInterface(IID, Obj); }
  int32_t _AddRef() override { return 1; }
  int32_t _Release() override { return 1; }

  TComponent* GetEditRoot();
  void SetRootComponent(TComponent* AComponent) { FRootComponent = AComponent; }
  const Ref<IRZEDesignerInterface>& GetDesigner() const { return FDesignerIntf; }
  void Modified();
  void Select(TRZEBasicProxi* Component, bool AModifyAppend);
  void ShowSelection();
  void RefreshSelection();
  void BeginSelectionUpdate() { ++FInSelectionUpdate; }
  void EndSelectionUpdate();
  void FillComponents();
  void FillComponentsInList();
  void Invalidate();
  // Unregisters the three notifiers from the designer (the graph does it before freeing the updater).
  void RemoveNotifiers();

  // IRZEComponentNotifier
  void AddCreateUndo(const Ref<IClassTypeInfo>& AComponentTypeInfo) override;
  void AddDeleteUndo(TComponent* AComponent) override;
  void AddComponent(TComponent* AComponent, bool AFromLoad) override;
  void RemoveComponent(TComponent* AComponent) override;
  // IRZPinNotifier
  void AddPin(TRZBasicPin* APin) override;
  void RemovePin(TRZBasicPin* APin, bool ADesignFormClosing) override;
  void ChangePin(TRZBasicPin* APin) override;
  void Connected(TObject* AObject1, TObject* AObject2) override;
  void Disconnecting(TObject* AObject1, TObject* AObject2, bool AFromConnect) override;
  void Disconnected(TObject* AObject1, bool AFromConnect) override;
  void AddPinList(TRZBasicPinList* APinList) override;
  void RemovePinList(TRZBasicPinList* APinList) override;
  void ChangePinList(TRZBasicPinList* APinList) override;
  void PinListPinAdded(TRZBasicPinList* APinList, TRZBasicPin* APin, int32_t AIndex) override;
  void PinListPinRemoved(TRZBasicPinList* APinList, TRZBasicPin* APin, int32_t AIndex) override;
  void PinListPinsSwapped(TRZBasicPinList* APinList, TRZBasicPin* APin1, int32_t AIndex1, TRZBasicPin* APin2,
                          int32_t AIndex2) override;
  void AddDispatcher(TObject* ADispatcher) override;
  void RemoveDispatcher(TObject* ADispatcher, bool ADesignFormClosing) override;
  void ChangeDispatcher(TObject* ADispatcher) override;
  void NestedComponentRegistered(TClass) override {}
  void ComponentOwnerChanged(TComponent* AComponent) override;
  void ComponentIndexChanged(TComponent* AComponent, int32_t AIndex) override;
  void CollectionItemAdded(TCollection* ACollection, TCollectionItem* AItem) override;
  void CollectionItemRemoved(TCollection* ACollection, TCollectionItem* AItem) override;
  void CollectionOrderChanged(TCollection* ACollection, TCollectionItem* AItem1, TCollectionItem* AItem2) override;
  void CollectionItemMoved(TCollection* ACollection, TCollectionItem* AItem, int32_t AFromIndex,
                           int32_t AToIndex) override;
  // IPersistentCollectionNotifier
  void NestedComponentRegistered(TComponent*) override {}
  void ComponentIndexChanged(TComponent* AComponent) override;
  void PersistentCollectionItemAdded(TPersistentCollection* ACollection, TLockPersistent* AItem) override;
  void PersistentCollectionItemRemoved(TPersistentCollection* ACollection, TLockPersistent* AItem) override;
  void PersistentCollectionOrderChanged(TPersistentCollection* ACollection, TLockPersistent* AItem1,
                                        TLockPersistent* AItem2) override;
  void PersistentCollectionItemMoved(TPersistentCollection* ACollection, TLockPersistent* AItem, int32_t AOldIndex,
                                     int32_t ANewIndex) override;

private:
  Ref<IObjectArrayList> SelectionForDesigner();
  TRZEGraph* FGraph;
  int32_t FInSelection = 0;
  Ref<IRZEDesignerInterface> FDesignerIntf;
  int32_t FInSelectionUpdate = 0;
  TComponent* FRootComponent;
  bool FRegistered = false;
};

} // namespace Korvane
