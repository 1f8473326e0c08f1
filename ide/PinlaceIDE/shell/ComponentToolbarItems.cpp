#include "ComponentToolbarItems.h"

#include <algorithm>
#include <cctype>

#include "Korvane.Attributes.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TBasicComponentItem)
KV_CLASS_IMPL(TComponentItem)
KV_CLASS_IMPL(TComponentCategoryItem)

namespace {

constexpr int32_t Cell = ComponentToolbarCellSize;

int32_t Cells(int32_t APixels) { return (APixels + Cell - 1) / Cell; }
// Whole cells less the 4-pixel gap between neighbours.
int32_t RoundToCells(int32_t APixels) { return (APixels + 47) / Cell * Cell - 4; }

bool IsUpper(char C) { return C >= 'A' && C <= 'Z'; }

} // namespace

String ComponentShortName(const String& AClassName) {
  String s = AClassName;
  for (int removed = 0; removed < 3 && s.size() >= 3 && IsUpper(s[0]) && IsUpper(s[1]); ++removed) s.erase(0, 1);
  return s;
}

// ---------------------------------------------------------------------------
// A level

void TFilteredComponentItems::Add(const Ref<IBasicComponentItem>& AItem) {
  const std::u16string caption = ToUTF16(AItem->GetCaption());
  auto at = std::find_if(FItems.begin(), FItems.end(),
                         [&](const Ref<IBasicComponentItem>& I) { return ToUTF16(I->GetCaption()) >= caption; });
  FItems.insert(at, AItem);
}

void TFilteredComponentItems::UpdatePositions(const TPoint& AOffset, int32_t AWidth, bool ACanReorder) {
  const std::vector<Ref<IBasicComponentItem>>& items = GetFilteredItems();
  int32_t maxSize = AWidth;
  for (const Ref<IBasicComponentItem>& item : items) maxSize = std::max(maxSize, item->GetMinSize());
  TPositionGrid& grid = FItemsGrid;
  grid.Width = std::max(1, maxSize / Cell);
  grid.Grid.assign(21, std::vector<IBasicComponentItem*>(static_cast<size_t>(grid.Width), nullptr));
  const int32_t width = grid.Width;
  auto free = [&](int32_t AColumn, int32_t ARow) { return grid.Grid[size_t(ARow)][size_t(AColumn)] == nullptr; };
  int32_t next = 0;
  for (const Ref<IBasicComponentItem>& item : items) {
    const TSize size = item->GetSize(grid, TPoint{next % width, next / width});
    const int32_t cw = Cells(size.cx), ch = Cells(size.cy);
    int32_t search = next, column = 0, row = 0;
    for (;; ++search) {
      column = search % width;
      row = search / width;
      if (static_cast<int32_t>(grid.Grid.size()) < row + ch)
        grid.Grid.resize(size_t(row + ch + 1), std::vector<IBasicComponentItem*>(size_t(width), nullptr));
      if (column + cw > width) {
        if (column == 0 && free(0, row)) break;
        continue;
      }
      bool fits = true;
      for (int32_t r = row; fits && r < row + ch; ++r)
        for (int32_t c = column; fits && c < column + cw; ++c) fits = free(c, r);
      if (fits) break;
    }
    item->SetGridPos(column, row);
    item->SetPos(AOffset.X + column * Cell, AOffset.Y + row * Cell);
    for (int32_t r = row; r < row + ch; ++r)
      for (int32_t c = column; c < std::min(column + cw, width); ++c) grid.Grid[size_t(r)][size_t(c)] = item.Get();
    next = ACanReorder ? next + cw : search + cw;
  }
}

void TFilteredComponentItems::Expand() {
  for (const Ref<IBasicComponentItem>& item : FItems) item->Expand();
}

void TFilteredComponentItems::Collapse() {
  for (const Ref<IBasicComponentItem>& item : FItems) item->Collapse();
}

// ---------------------------------------------------------------------------
// Items

TBasicComponentItem::TBasicComponentItem(String ACaption, String AName)
    : FCaption(std::move(ACaption)), FName(std::move(AName)) {}

TSize TBasicComponentItem::GetSize(TPositionGrid&, const TPoint&) { return TSize{40, 40}; }

TSize TBasicComponentItem::GetGridSize() {
  const TSize s = GetCurrentSize();
  return TSize{Cells(s.cx), Cells(s.cy)};
}

namespace {

String ComponentCaption(TClass AClass, const String& AShortName) {
  if (auto* name = GetClassAttribute<NameAttribute>(AClass, true)) return name->Name();
  return AShortName;
}

} // namespace

TComponentItem::TComponentItem(TClass AClass)
    : TBasicComponentItem("", ComponentShortName(AClass->ClassName())), FClass(AClass) {
  FCaption = ComponentCaption(AClass, FName);
}

TComponentCategoryItem::TComponentCategoryItem(String ACaption, bool ACanReorder)
    : TBasicComponentItem(ACaption, ACaption), FCanReorder(ACanReorder) {}

int32_t TComponentCategoryItem::GetMinSize() {
  if (!FExpanded) return 40;
  int32_t m = 62;
  for (const Ref<IBasicComponentItem>& child : FItems.GetFilteredItems()) m = std::max(m, child->GetMinSize() + 22);
  return RoundToCells(m);
}

TSize TComponentCategoryItem::GetSize(TPositionGrid& AGrid, const TPoint& AGridPos) {
  if (!FExpanded) return TSize{40, 40};
  const int32_t minimum = GetMinSize();
  const int32_t rows = static_cast<int32_t>(AGrid.Grid.size());
  // The run of free cells from a cell (at column 0 after the occupied ones).
  auto available = [&](int32_t AColumn, int32_t ARow) {
    const std::vector<IBasicComponentItem*>& cells = AGrid.Grid[size_t(ARow)];
    int32_t c = AColumn;
    if (c == 0)
      while (c < AGrid.Width && cells[size_t(c)]) ++c;
    int32_t n = 0;
    while (c + n < AGrid.Width && !cells[size_t(c + n)]) ++n;
    return n;
  };
  int32_t column = AGridPos.X, row = AGridPos.Y;
  int32_t width = row < rows ? available(column, row) : AGrid.Width;
  // Past the last row a whole row is free: the search ends there even when
  // the row is narrower than the category.
  while (row < rows && width * Cell < minimum) {
    column = 0;
    ++row;
    width = row < rows ? available(column, row) : AGrid.Width;
  }
  FItems.UpdatePositions(TPoint{11, 31}, (std::max(minimum, width * Cell) - Cell) / Cell * Cell, FCanReorder);
  FExpandedSize = GetExpandedSizeForWidth(minimum);
  return FExpandedSize;
}

TSize TComponentCategoryItem::GetExpandedSizeForWidth(int32_t AWidth) {
  int32_t w = AWidth, h = 84;
  for (const Ref<IBasicComponentItem>& child : FItems.GetFilteredItems()) {
    const TPoint p = child->GetPosition();
    const TSize s = child->GetCurrentSize();
    w = std::max(w, p.X + s.cx + 11);
    h = std::max(h, p.Y + s.cy + 11);
  }
  return TSize{RoundToCells(w), RoundToCells(h)};
}

void TComponentCategoryItem::Expand() {
  FExpanded = true;
  FItems.Expand();
}

void TComponentCategoryItem::Collapse() {
  FExpanded = false;
  FItems.Collapse();
}

} // namespace Korvane
