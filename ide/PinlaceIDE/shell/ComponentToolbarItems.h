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
// pass down to its level; a level passes them to every item.
//
// Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "Korvane.Types.h"
#include "System.Types.h"

namespace Korvane {

struct IBasicComponentItem;

// Rows of cells; nil marks a free cell. Width is the cells of every row.
struct TPositionGrid {
  std::vector<std::vector<IBasicComponentItem*>> Grid;
  int32_t Width = 0;
};

inline constexpr int32_t ComponentToolbarCellSize = 44;

struct IBasicComponentItem : IInterface {
  KV_GUID(IBasicComponentItem, "{029B2BD0-9027-40E8-A4A5-A1F28A079744}")
  virtual String GetCaption() = 0;
  virtual String GetName() = 0;
  virtual TSize GetSize(TPositionGrid& AGrid, const TPoint& AGridPos) = 0;
  virtual TSize GetCurrentSize() = 0;
  virtual TSize GetGridSize() = 0;
  virtual int32_t GetMinSize() = 0;
  virtual void SetPos(int32_t AX, int32_t AY) = 0;
  virtual void SetGridPos(int32_t AX, int32_t AY) = 0;
  virtual TPoint GetPosition() = 0;
  virtual TPoint GetGridPosition() = 0;
  virtual void Expand() = 0;
  virtual void Collapse() = 0;
};

// A level of items (see above).
class TFilteredComponentItems {
public:
  void Add(const Ref<IBasicComponentItem>& AItem);
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  const Ref<IBasicComponentItem>& GetItem(int32_t AIndex) const { return FItems.at(static_cast<size_t>(AIndex)); }
  // The items the level shows, in order.
  const std::vector<Ref<IBasicComponentItem>>& GetFilteredItems() const { return FItems; }
  void UpdatePositions(const TPoint& AOffset, int32_t AWidth, bool ACanReorder);
  TPositionGrid& GetItemsGrid() { return FItemsGrid; }
  void Expand();
  void Collapse();

private:
  std::vector<Ref<IBasicComponentItem>> FItems;
  TPositionGrid FItemsGrid;
};

class TBasicComponentItem : public TInterfacedObject, public IBasicComponentItem {
  KV_CLASS(TBasicComponentItem, TInterfacedObject, IBasicComponentItem)
public:
  TBasicComponentItem(String ACaption, String AName);
  String GetCaption() override { return FCaption; }
  String GetName() override { return FName; }
  TSize GetSize(TPositionGrid& AGrid, const TPoint& AGridPos) override;
  TSize GetCurrentSize() override { return TSize{40, 40}; }
  TSize GetGridSize() override;
  int32_t GetMinSize() override { return 40; }
  void SetPos(int32_t AX, int32_t AY) override { FPosition = TPoint{AX, AY}; }
  void SetGridPos(int32_t AX, int32_t AY) override { FGridPosition = TPoint{AX, AY}; }
  TPoint GetPosition() override { return FPosition; }
  TPoint GetGridPosition() override { return FGridPosition; }
  void Expand() override {}
  void Collapse() override {}

protected:
  String FCaption;
  String FName;
  TPoint FPosition;
  TPoint FGridPosition;
};

// A component's tile: its short name, and its caption as above.
class TComponentItem : public TBasicComponentItem {
  KV_CLASS(TComponentItem, TBasicComponentItem)
public:
  explicit TComponentItem(TClass AClass);
  TClass GetComponentClass() const { return FClass; }

private:
  TClass FClass;
};

class TComponentCategoryItem : public TBasicComponentItem {
  KV_CLASS(TComponentCategoryItem, TBasicComponentItem)
public:
  // ACanReorder: the host's reorder flag, used for the level below.
  TComponentCategoryItem(String ACaption, bool ACanReorder = false);
  TFilteredComponentItems& GetItems() { return FItems; }
  bool GetIsExpanded() const { return FExpanded; }
  TSize GetSize(TPositionGrid& AGrid, const TPoint& AGridPos) override;
  TSize GetCurrentSize() override { return FExpanded ? FExpandedSize : TSize{40, 40}; }
  int32_t GetMinSize() override;
  void Expand() override;
  void Collapse() override;
  // The size that covers the laid-out children, at least AWidth by 84.
  TSize GetExpandedSizeForWidth(int32_t AWidth);

private:
  bool FExpanded = false;
  bool FCanReorder;
  TSize FExpandedSize{40, 40};
  TFilteredComponentItems FItems;
};

// The short name of a class name (see above).
String ComponentShortName(const String& AClassName);

} // namespace Korvane
