// The toolbox's items: component tiles and categories on a grid of 44-pixel
// cells, each level of them in caption order.
//
// Names: a component's short name is its class name less leading capitals
// (while it is 3 characters or longer and its first two characters are
// upper-case letters, the first goes; at most 3 go: TWYSignalGen gives
// SignalGen, TTimer Timer); its caption is its class's NameAttribute
// (inherited ones count), else the short name.
//
// Order: adding to a level inserts before the first item whose caption is
// greater than or equal to the new one, comparing UTF-16 code units
// (case-sensitive: "Z" before "a"); of equal captions the later comes first.
//
// Layout of a level (UpdatePositions(AOffset, AWidth, ACanReorder)): the row
// is max(AWidth, every item's GetMinSize) div 44 cells wide (at least 1); the
// grid starts with 21 free rows and grows as needed. Items take, in order,
// the first cell from the next position (reading order) where their cells
// (size + 43 div 44 per side) are free; an item wider than the row goes only
// to column 0 of a row whose first cell is free, and marks only the cells
// inside the row. Without reordering the next item starts right after the one
// placed; with it, it may fill a gap left in front of a large item.
//
// Sizes: a tile and a collapsed category are 40 x 40 (least width 40). An
// expanded category needs m = max(62, each child's least width + 22) rounded
// to whole cells less 4 ((m + 47) div 44 x 44 - 4); placed at a cell, it
// moves to column 0 of the next row while the free run of cells there is
// narrower than that, and past the grid's last row takes a whole row's width
// and stops there (also when even that is narrower, so a toolbox narrower
// than the category still lays out); its children lie at (11, 31) inside it,
// laid out at that width less one cell; its size covers them plus 11 pixels,
// at least the least width by 84, each side rounded as above.
//
// Expansion: Expand and Collapse set or clear the category's own state and
// pass down to its level; a level passes them to every item. While a filter
// text is set every category shows expanded and Expand, Collapse and
// ExpandCollapse change nothing. CollapseAllExcept(AItem) keeps the
// categories on the path to AItem expanded and collapses the others.
//
// Filtering (a level with the host's filter): with a filter text or
// "Recommend" on, a level shows the subset that passes: a tile whose caption
// the words match (TWordsMatch), a category whose own subset keeps an item;
// with "Recommend" and a selection that has pins or stream types, a tile not
// compatible with the selection is dimmed (left out with "Hide"), a category
// is dimmed when all its shown children are, secondary when one of them is;
// with "Sort" the subset goes undimmed, secondary, dimmed. The subset is
// built on first use and kept until InvalidateCaches.
//
// Icons: a tile's is the class's own module's PNG "<NAME>", else PNG
// "<NAME>32", else bitmap "<NAME>32" (NAME the class name in upper case),
// else the runtime package's PNG "DEFAULT_OBJECTS", else a picture of our
// own; drawn scaled into 32 x 32. A category's is the picture its package
// registered with it, else its first item's (caption order).
//
// Painting: a tile (and a collapsed category) is drawn once per state
// (highlighted and selected, highlighted, selected, neither) into a cached
// picture, and that drawn fully opaque, or with opacity 0.4 when dimmed and
// secondary, 0.18 when only dimmed.
//
// Main thread only.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "Canvexa.h"
#include "Korvane.Types.h"
#include "System.Classes.h"
#include "System.Types.h"
#include "System.UITypes.h"

namespace Korvane {

struct IBasicComponentItem;
struct IClassCategory;
struct IClassTypeInfo;
struct IMatches;
class TComponentToolbarHost;
class TFilteredComponentItems;
class TRZPin;

// Rows of cells; nil marks a free cell. Width is the cells of every row.
struct TPositionGrid {
  std::vector<std::vector<IBasicComponentItem*>> Grid;
  int32_t Width = 0;
};

inline constexpr int32_t ComponentToolbarCellSize = 44;

using TRZPinRefs = std::vector<TRZPin*>;

// What an item sees of the container it lies in (the host or a category).
struct IComponentHost : IInterface {
  KV_GUID(IComponentHost, "{B5485846-363F-4732-A2FA-A3A9B001CB74}")
  // The container's origin in host-control pixels.
  virtual TPoint GetAbsPosition() = 0;
  virtual int32_t GetMaxWidth() = 0;
  virtual bool TryFixExpantion() = 0;
  virtual TFilteredComponentItems* GetHostItems() = 0;
  virtual void Select() = 0;
};
// The container of an item (nil: none, an item on its own).
using TGetHost = std::function<IComponentHost*()>;

struct IBasicComponentItem : IInterface {
  KV_GUID(IBasicComponentItem, "{029B2BD0-9027-40E8-A4A5-A1F28A079744}")
  virtual String GetHelpTopicID() = 0;
  virtual String GetCaption() = 0;
  virtual String GetName() = 0;
  // Draws the item with its top left at the graphics' origin.
  virtual void Paint(TCXGraphics& AGraphics) = 0;
  virtual TSize GetSize(TPositionGrid& AGrid, const TPoint& AGridPos) = 0;
  virtual TSize GetCurrentSize() = 0;
  virtual TSize GetGridSize() = 0;
  virtual int32_t GetMinSize() = 0;
  virtual void SetPos(int32_t AX, int32_t AY) = 0;
  virtual void SetGridPos(int32_t AX, int32_t AY) = 0;
  // Points in host-control pixels.
  virtual bool HitTest(const TPoint& APoint) = 0;
  virtual bool CaptionHitTest(const TPoint& APoint, bool AHighlight) = 0;
  virtual TPoint GetPosition() = 0;
  virtual TPoint GetGridPosition() = 0;
  // True: the item handled the event.
  virtual bool MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) = 0;
  virtual bool MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) = 0;
  virtual bool MouseMove(TShiftState AShift, int32_t X, int32_t Y) = 0;
  virtual bool KeyDown(uint16_t& AKey, TShiftState AShift) = 0;
  virtual bool KeyUp(uint16_t& AKey, TShiftState AShift) = 0;
  virtual void Invalidate() = 0;
  virtual void InvalidateCaches() = 0;
  virtual bool CollapseAllExcept(IBasicComponentItem* AItem) = 0;
  virtual bool TryFixExpantion() = 0;
  virtual void Expand() = 0;
  virtual void Collapse() = 0;
  virtual void ExpandCollapse() = 0;
  virtual bool Matches(IMatches* AMask) = 0;
  virtual bool IsCompatibleToPins(const TRZPinRefs& AInputPins, const TRZPinRefs& AOutputPins,
                                  const std::vector<TGUID>& ASelectionInputDataTypes,
                                  const std::vector<TGUID>& ASelectionOutputDataTypes) = 0;
  virtual void MoveUpLevelNode() = 0;
  virtual void MoveDownLevelNode() = 0;
  virtual void ScrollToView() = 0;
  virtual bool GetIsDimmed() = 0;
  virtual bool GetIsSecondary() = 0;
};

// A level of items (see above). AHost nil: a level on its own (no filter).
class TFilteredComponentItems {
public:
  explicit TFilteredComponentItems(TComponentToolbarHost* AHost = nullptr) : FHost(AHost) {}
  void Add(const Ref<IBasicComponentItem>& AItem);
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  const Ref<IBasicComponentItem>& GetItem(int32_t AIndex) const { return FItems.at(static_cast<size_t>(AIndex)); }
  // Every item, in caption order.
  const std::vector<Ref<IBasicComponentItem>>& GetAllItems() const { return FItems; }
  // The items the level shows, in order (the filtered subset, built on first use).
  const std::vector<Ref<IBasicComponentItem>>& GetFilteredItems() const;
  void UpdatePositions(const TPoint& AOffset, int32_t AWidth, bool ACanReorder);
  TPositionGrid& GetItemsGrid() { return FItemsGrid; }
  void InvalidateCaches();
  bool CollapseAllExcept(IBasicComponentItem* AItem);
  void Expand();
  void Collapse();
  IBasicComponentItem* GetSelectedItem() const { return FSelectedItem.Get(); }
  void SetSelectedItem(IBasicComponentItem* AValue);
  TPoint GetSelectedItemPos() const { return FSelectedItemPos; }
  void SetSelectedItemPos(const TPoint& AValue) { FSelectedItemPos = AValue; }
  TComponentToolbarHost* GetHost() const { return FHost; }

private:
  void CreateFilteredList() const;
  std::vector<Ref<IBasicComponentItem>> FItems;
  mutable std::vector<Ref<IBasicComponentItem>> FFilteredItems;
  mutable bool FFiltered = false;
  TPositionGrid FItemsGrid;
  Ref<IBasicComponentItem> FSelectedItem;
  TPoint FSelectedItemPos;
  TComponentToolbarHost* FHost;
};

class TBasicComponentItem : public TInterfacedObject, public IBasicComponentItem {
  KV_CLASS(TBasicComponentItem, TInterfacedObject, IBasicComponentItem)
public:
  TBasicComponentItem(String ACaption, String AName);
  TBasicComponentItem(TComponentToolbarHost* AOwner, TGetHost AGetHost, CXBitmap ABitmap, String ACaption,
                      String AName);
  String GetHelpTopicID() override { return FCaption; }
  String GetCaption() override { return FCaption; }
  String GetName() override { return FName; }
  void Paint(TCXGraphics&) override {}
  TSize GetSize(TPositionGrid& AGrid, const TPoint& AGridPos) override;
  TSize GetCurrentSize() override { return TSize{40, 40}; }
  TSize GetGridSize() override;
  int32_t GetMinSize() override { return 40; }
  void SetPos(int32_t AX, int32_t AY) override { FPosition = TPoint{AX, AY}; }
  void SetGridPos(int32_t AX, int32_t AY) override;
  bool HitTest(const TPoint& APoint) override;
  bool CaptionHitTest(const TPoint& APoint, bool AHighlight) override;
  TPoint GetPosition() override { return FPosition; }
  TPoint GetGridPosition() override { return FGridPosition; }
  bool MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  bool MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  bool MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  bool KeyDown(uint16_t&, TShiftState) override { return false; }
  bool KeyUp(uint16_t&, TShiftState) override { return false; }
  void Invalidate() override;
  void InvalidateCaches() override { FIsDimmed = false; }
  bool CollapseAllExcept(IBasicComponentItem*) override { return true; }
  bool TryFixExpantion() override;
  void Expand() override {}
  void Collapse() override {}
  void ExpandCollapse() override {}
  bool Matches(IMatches* AMask) override;
  bool IsCompatibleToPins(const TRZPinRefs&, const TRZPinRefs&, const std::vector<TGUID>&,
                          const std::vector<TGUID>&) override { return false; }
  void MoveUpLevelNode() override;
  void MoveDownLevelNode() override {}
  void ScrollToView() override;
  bool GetIsDimmed() override { return FIsDimmed; }
  bool GetIsSecondary() override { return FIsSecondary; }
  // The item's top left in host-control pixels.
  TPoint GetAbsPosition();
  // Makes the item the selection of its container's level and of the host.
  void SelectSelf();
  IComponentHost* GetContainer() const { return FGetHost ? FGetHost() : nullptr; }
  TComponentToolbarHost* GetOwner() const { return FOwner; }
  const CXBitmap& GetBitmap() const { return FBitmap; }
  bool GetButtonDown() const { return FButtonDown; }

protected:
  // 0 highlighted and selected, 1 highlighted, 2 selected, 3 neither.
  int PaintState();
  TComponentToolbarHost* FOwner = nullptr;
  CXBitmap FBitmap;
  String FCaption;
  String FName;
  TPoint FPosition;
  TPoint FGridPosition;
  TGetHost FGetHost;
  bool FMouseDown = false;
  bool FButtonDown = false;
  bool FIsDimmed = false;
  bool FIsSecondary = false;
};

// A component's tile: its short name, and its caption as above.
class TComponentItem : public TBasicComponentItem {
  KV_CLASS(TComponentItem, TBasicComponentItem)
public:
  explicit TComponentItem(TClass AClass);
  TComponentItem(TComponentToolbarHost* AOwner, TGetHost AGetHost, TClass AClass);
  TClass GetComponentClass() const { return FClass; }
  Ref<IClassTypeInfo> GetComponentTypeInfo();
  void Paint(TCXGraphics& AGraphics) override;
  bool MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  bool MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  bool KeyDown(uint16_t& AKey, TShiftState AShift) override;
  bool KeyUp(uint16_t& AKey, TShiftState AShift) override;
  bool IsCompatibleToPins(const TRZPinRefs& AInputPins, const TRZPinRefs& AOutputPins,
                          const std::vector<TGUID>& ASelectionInputDataTypes,
                          const std::vector<TGUID>& ASelectionOutputDataTypes) override;
  // The tile's picture for a state (built on first use; see above).
  CXBitmap GetTileBitmap(int AState);
  // The picture a drag shows (the preview generator's; nil: none).
  CXBitmap GetDragBitmap();
  // The hint's caption: "Caption (ShortName)" when the host shows names and
  // the two differ (a caption with "(" stays as it is), else the caption.
  String GetDisplayName();
  // The hint's picture (made on first use; nil: none): a preview hint's, or
  // the generator's scaled into 88 pixels' width, never enlarged.
  CXImage GetHintBitmap();
  TPoint GetMouseDownPos() const { return FMouseDownPos; }

private:
  void PopulatePinInfo();
  TClass FClass;
  CXBitmap FDragBitmap;
  bool FDragBitmapMade = false;
  String FDisplayName;
  bool FDisplayNameMade = false;
  CXImage FHintBitmap;
  bool FInitialized = false;
  bool FPinInfo = false;
  std::vector<TGUID> FInputDataTypes, FOutputDataTypes, FSecondaryInputDataTypes, FSecondaryOutputDataTypes;
  TPoint FMouseDownPos;
  std::array<CXBitmap, 4> FBitmaps;
};

class TComponentCategoryItem : public TBasicComponentItem, public IComponentHost {
  KV_CLASS(TComponentCategoryItem, TBasicComponentItem, IComponentHost)
public:
  // ACanReorder: the host's reorder flag, used for the level below.
  TComponentCategoryItem(String ACaption, bool ACanReorder = false);
  // Fills the level from the registry (sub-categories, then the components
  // without CodeComponentAttribute).
  TComponentCategoryItem(TComponentToolbarHost* AOwner, TGetHost AGetHost, const Ref<IClassCategory>& ACategory);
  TFilteredComponentItems& GetItems() { return FItems; }
  // Expanded by the user, or a filter text is set.
  bool GetIsExpanded() const;
  String GetHelpTopicID() override { return FHelpTopicID; }
  void Paint(TCXGraphics& AGraphics) override;
  TSize GetSize(TPositionGrid& AGrid, const TPoint& AGridPos) override;
  TSize GetCurrentSize() override { return GetIsExpanded() ? FExpandedSize : TSize{40, 40}; }
  int32_t GetMinSize() override;
  bool CaptionHitTest(const TPoint& APoint, bool AHighlight) override;
  bool MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  bool MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  bool MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void InvalidateCaches() override;
  bool CollapseAllExcept(IBasicComponentItem* AItem) override;
  bool TryFixExpantion() override;
  void Expand() override;
  void Collapse() override;
  void ExpandCollapse() override;
  bool Matches(IMatches* AMask) override;
  bool IsCompatibleToPins(const TRZPinRefs& AInputPins, const TRZPinRefs& AOutputPins,
                          const std::vector<TGUID>& ASelectionInputDataTypes,
                          const std::vector<TGUID>& ASelectionOutputDataTypes) override;
  void MoveDownLevelNode() override;
  // The size that covers the laid-out children, at least AWidth by 84.
  TSize GetExpandedSizeForWidth(int32_t AWidth);
  // The collapsed category's hint picture: its contents at a third of their size.
  CXBitmap GetHintBitmap();
  // IComponentHost
  TPoint GetAbsPosition() override { return TBasicComponentItem::GetAbsPosition(); }
  int32_t GetMaxWidth() override;
  TFilteredComponentItems* GetHostItems() override { return &FItems; }
  void Select() override;

private:
  void PaintExpanded(TCXGraphics& AGraphics, int AState);
  CXBitmap GetButtonBitmap(int AState);
  bool FExpanded = false;
  bool FCanReorder;
  TSize FExpandedSize{40, 40};
  TFilteredComponentItems FItems;
  std::array<CXBitmap, 4> FBitmaps;
  String FHelpTopicID;
};

// The short name of a class name (see above).
String ComponentShortName(const String& AClassName);
// The help topic of a category class: "Category " and its short category names joined by "/".
String ComponentCategoryHelpTopic(TClass ACategoryClass);
// The toolbox icon of a component class (see above; never nil).
CXBitmap ComponentToolbarIcon(TClass AClass);
// A generated preview fitted into a hint picture 88 pixels wide (nil: none).
CXBitmap ComponentHintPicture(const CXImage& APreview);

} // namespace Korvane
