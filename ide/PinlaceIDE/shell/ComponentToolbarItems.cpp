/*
 * Builds, filters, lays out and draws a tree of component tiles inside expandable categories. A
 * category constructs its whole subtree, and a filtered list per level, built on demand and kept
 * until caches are invalidated, decides what is shown. Layout places those items on a cell grid,
 * asking an expanded category for its size, which lays out its children first. Mouse and keyboard
 * handling changes the selection, expansion and highlight through the shared toolbar host.
 * Painting then uses the positions and sizes of the last layout, so a change of expansion has to
 * be followed by a new layout.
 */
#include "ComponentToolbarItems.h"

#include <algorithm>
#include <cctype>

#include "ComponentToolbarUnit.h"
#include "Korvane.Attributes.h"
#include "Korvane.Design.Base.h"
#include "Korvane.Design.Components.h"
#include "Korvane.Design.h"
#include "Korvane.Resources.h"
#include "Korvane.TypeInfo.h"
#include "RZBasicPins.h"
#include "RZPinList.h"
#include "RZTypes.h"
#include "System.SysUtils.h"
#include "Winapi.Windows.h"

namespace Korvane {

KV_CLASS_IMPL(TBasicComponentItem)
KV_CLASS_IMPL(TComponentItem)
KV_CLASS_IMPL(TComponentCategoryItem)

namespace {

constexpr int32_t Cell = ComponentToolbarCellSize;

// Rounds up, so a single pixel past a whole cell takes another cell, and zero pixels take none.
int32_t Cells(int32_t APixels) { return (APixels + Cell - 1) / Cell; }
// Whole cells less the 4-pixel gap between neighbours.
int32_t RoundToCells(int32_t APixels) { return (APixels + 47) / Cell * Cell - 4; }

bool IsUpper(char C) { return C >= 'A' && C <= 'Z'; }

} // namespace

// Strips leading capitals while the next letter is a capital too, so the first letter of the word
// itself stays: "TRZPin" becomes "Pin" and "TButton" becomes "Button". At most three go, so
// "TRZXMLFile" gives "XMLFile" and not "File". A name already down to two characters is left
// alone.
String ComponentShortName(const String& AClassName) {
  String s = AClassName;
  for (int removed = 0; removed < 3 && s.size() >= 3 && IsUpper(s[0]) && IsUpper(s[1]); ++removed) s.erase(0, 1);
  return s;
}

// ---------------------------------------------------------------------------
// A level

void TFilteredComponentItems::Add(const Ref<IBasicComponentItem>& AItem) {
  // Keeps the list ordered by the UTF-16 code units of the caption, so capitals sort before small
  // letters. An item whose caption equals an existing one goes in front of it.
  const std::u16string caption = ToUTF16(AItem->GetCaption());
  auto at = std::find_if(FItems.begin(), FItems.end(),
                         [&](const Ref<IBasicComponentItem>& I) { return ToUTF16(I->GetCaption()) >= caption; });
  FItems.insert(at, AItem);
}

const std::vector<Ref<IBasicComponentItem>>& TFilteredComponentItems::GetFilteredItems() const {
  IComponentToolbarFilter* filter = FHost ? FHost->Filter() : nullptr;
  // With neither a text nor suggestions wanted the full list is returned as it is and the cached
  // one is left alone. Otherwise the cache is trusted, so a change of filter or of the designer's
  // selection shows up after InvalidateCaches has run.
  if (!filter || (filter->GetFilter().empty() && !filter->GetSuggestComponents())) return FItems;
  if (!FFiltered) CreateFilteredList();
  return FFilteredItems;
}

void TFilteredComponentItems::InvalidateCaches() {
  FFiltered = false;
  FFilteredItems.clear();
  // A category decides by its children whether it matches, so the nested lists must be dropped
  // together with this one.
  for (const Ref<IBasicComponentItem>& item : FItems) item->InvalidateCaches();
}

bool TFilteredComponentItems::CollapseAllExcept(IBasicComponentItem* AItem) {
  bool all = true;
  // The call stands left of && so that it runs for the remaining items even after one has returned
  // false.
  for (const Ref<IBasicComponentItem>& item : FItems) all = item->CollapseAllExcept(AItem) && all;
  return all;
}

void TFilteredComponentItems::SetSelectedItem(IBasicComponentItem* AValue) {
  // Selecting the same item again must not count as a change: it would discard the double-click
  // state and notify the host for nothing.
  if (AValue == FSelectedItem.Get()) return;
  if (FHost) FHost->ClearWasDblClick();
  FSelectedItem = Ref<IBasicComponentItem>(AValue);
  if (FHost) FHost->DoSelectionChanged();
}

namespace {

// Adds an id unless it is a core stream interface or is already listed. Core interfaces are left
// out because a match on one of them would say nothing about the data that two pins exchange.
bool AddOnce(std::vector<TGUID>& AList, const TGUID& AID) {
  if (RZGetStreamIsCoreInterface(AID)) return false;
  if (std::find(AList.begin(), AList.end(), AID) != AList.end()) return false;
  AList.push_back(AID);
  return true;
}

// The stream types of a pin class: its interfaces into AInputDataTypes when it
// derives from ASourcePinType, else its data-type attributes into AOutputDataTypes.
void ExtractPinInterfaceInfo(TClass ASourcePinType, TClass ASubType, std::vector<TGUID>& AInputDataTypes,
                             std::vector<TGUID>& AOutputDataTypes) {
  if (!ASubType) return;
  if (ASubType->InheritsFrom(ASourcePinType)) {
    for (const TGUID& id : GetClassTypeInfo(ASubType)->GetInterfaces()) AddOnce(AInputDataTypes, id);
  } else {
    for (TCustomAttribute* a : GetClassAttributes(ASubType, ClassOf<RZDataTypeAttribute>(), true))
      AddOnce(AOutputDataTypes, static_cast<RZDataTypeAttribute*>(a)->DataType());
  }
}

// Returns null for a property whose type is not a class, which the callers use to skip it.
TClass PropertyClass(const Ref<IPropertyInfo>& AProperty) {
  Ref<ITypeInfo> type = AProperty->GetTypeInfo();
  auto* cls = dynamic_cast<IClassTypeInfo*>(type.Get());
  return cls ? cls->GetClass() : nullptr;
}

TObject* PropertyObject(const Ref<IPropertyInfo>& AProperty, TObject* AInstance) {
  auto* value = dynamic_cast<IValueMemberInfo*>(AProperty.Get());
  return value ? value->GetValue(AInstance).AsObject() : nullptr;
}

// The pins and stream types of one selected object (its primary pins, its
// primary pin lists' pin classes, the pins of its other pin lists).
void FindPins(TObject* AObject, TRZPinRefs& AInputPins, TRZPinRefs& AOutputPins,
              std::vector<TGUID>& AInputDataTypes, std::vector<TGUID>& AOutputDataTypes) {
  if (!AObject) return;
  Ref<IClassTypeInfo> info = GetClassTypeInfo(AObject->ClassType());
  for (const Ref<IPropertyInfo>& p : info->GetClassProperties(ClassOf<TObject>())) {
    TClass cls = PropertyClass(p);
    if (!cls) continue;
    if (cls->InheritsFrom(ClassOf<TRZPin>())) {
      // A single pin counts just when it is marked primary, whereas a pin list is used either way,
      // but differently.
      if (!p->HasAttribute<RZPrimaryPinAttribute>()) continue;
      auto* pin = dynamic_cast<TRZPin*>(PropertyObject(p, AObject));
      if (!pin) continue;
      (dynamic_cast<TRZSourcePin*>(pin) ? AOutputPins : AInputPins).push_back(pin);
    } else if (cls->InheritsFrom(ClassOf<TRZPinList>())) {
      // A primary list contributes the stream types of its declared pin classes, whether or not it
      // holds pins yet. Other lists contribute the pins they hold at the moment.
      if (p->HasAttribute<RZPrimaryPinAttribute>()) {
        for (TCustomAttribute* a : p->GetCustomAttributes(ClassOf<RZPinListPrimaryPinTypeAttribute>()))
          ExtractPinInterfaceInfo(ClassOf<TRZSourcePin>(), static_cast<RZPinListPrimaryPinTypeAttribute*>(a)->PinClass,
                                  AInputDataTypes, AOutputDataTypes);
      } else if (auto* list = dynamic_cast<TRZPinList*>(PropertyObject(p, AObject))) {
        for (int32_t i = 0; i < list->GetCount(); ++i) {
          auto* pin = dynamic_cast<TRZPin*>(list->GetPin(i));
          if (pin) (dynamic_cast<TRZSourcePin*>(pin) ? AOutputPins : AInputPins).push_back(pin);
        }
      }
    }
  }
}

} // namespace

// Runs in three steps: the text mask, the match against the pins of the designer's selection, then
// the sort. It uses FHost and its filter without a check, so it may be called only after
// GetFilteredItems has found both.
void TFilteredComponentItems::CreateFilteredList() const {
  IComponentToolbarFilter* filter = FHost->Filter();
  const String text = filter->GetFilter();
  Ref<IMatches> mask;
  if (!text.empty()) {
    // A text that cannot be turned into a mask leaves the mask empty, and the list is then not
    // narrowed by text.
    try {
      mask = Ref<IMatches>(TWordsMatch::Create(text));
    } catch (const Exception&) {
    }
  }
  TRZPinRefs inputPins, outputPins;
  std::vector<TGUID> inputTypes, outputTypes;
  const bool suggest = filter->GetSuggestComponents();
  if (suggest)
    if (IDesigner* designer = filter->GetDesigner())
      for (TObject* o : designer->GetSelection()) FindPins(o, inputPins, outputPins, inputTypes, outputTypes);
  // A selection without pins or stream types gives nothing to compare with, so the items are then
  // listed as if suggestions were off instead of all being dimmed.
  const bool nothing = inputPins.empty() && outputPins.empty() && inputTypes.empty() && outputTypes.empty();
  const bool hide = filter->GetFilterSuggested();
  FFilteredItems.clear();
  for (const Ref<IBasicComponentItem>& item : FItems) {
    if (mask && !item->Matches(mask.Get())) continue;
    if (!suggest || nothing) {
      FFilteredItems.push_back(item);
      continue;
    }
    // IsCompatibleToPins must come first in the condition, because it also sets the dimmed and
    // secondary flags. These are needed for drawing and sorting even when unsuitable items are not
    // hidden.
    if (!item->IsCompatibleToPins(inputPins, outputPins, inputTypes, outputTypes) && hide) continue;
    FFilteredItems.push_back(item);
  }
  if (filter->GetSortSuggested()) {
    // Fully suitable items come first, then secondary ones, then the rest. The sort is stable, so
    // the caption order from Add survives within each of the three groups.
    auto rank = [](const Ref<IBasicComponentItem>& I) { return !I->GetIsDimmed() ? 0 : I->GetIsSecondary() ? 1 : 2; };
    std::stable_sort(FFilteredItems.begin(), FFilteredItems.end(),
                     [&](const Ref<IBasicComponentItem>& A, const Ref<IBasicComponentItem>& B) { return rank(A) < rank(B); });
  }
  FFiltered = true;
}

// Places the visible items on a grid of cells by a linear search, where index n stands for column
// n % width and row n / width. Positions in pixels are relative to the container, starting at
// AOffset. The loop holds a reference to the cached list, so nothing it calls may rebuild that
// list.
void TFilteredComponentItems::UpdatePositions(const TPoint& AOffset, int32_t AWidth, bool ACanReorder) {
  const std::vector<Ref<IBasicComponentItem>>& items = GetFilteredItems();
  int32_t maxSize = AWidth;
  // The grid is made wide enough for the widest minimum size, even if that is more than the width
  // asked for.
  for (const Ref<IBasicComponentItem>& item : items) maxSize = std::max(maxSize, item->GetMinSize());
  TPositionGrid& grid = FItemsGrid;
  grid.Width = std::max(1, maxSize / Cell);
  grid.Grid.assign(21, std::vector<IBasicComponentItem*>(static_cast<size_t>(grid.Width), nullptr));
  const int32_t width = grid.Width;
  auto free = [&](int32_t AColumn, int32_t ARow) { return grid.Grid[size_t(ARow)][size_t(AColumn)] == nullptr; };
  int32_t next = 0;
  for (const Ref<IBasicComponentItem>& item : items) {
    // An expanded category lays out its own children in this call, using the cells still free from
    // the starting position. Its size is therefore known before its final place is.
    const TSize size = item->GetSize(grid, TPoint{next % width, next / width});
    const int32_t cw = Cells(size.cx), ch = Cells(size.cy);
    int32_t search = next, column = 0, row = 0;
    for (;; ++search) {
      column = search % width;
      row = search / width;
      // Rows are added before any cell of them is looked at, so the tests and the marking below
      // stay inside the grid.
      if (static_cast<int32_t>(grid.Grid.size()) < row + ch)
        grid.Grid.resize(size_t(row + ch + 1), std::vector<IBasicComponentItem*>(size_t(width), nullptr));
      if (column + cw > width) {
        // An item wider than the grid can never pass the width test. Without this exit at column 0
        // the search would not end.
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
    // Columns are clipped to the grid because an item accepted by the exit above can reach past
    // the right edge.
    for (int32_t r = row; r < row + ch; ++r)
      for (int32_t c = column; c < std::min(column + cw, width); ++c) grid.Grid[size_t(r)][size_t(c)] = item.Get();
    // Without reordering the next search begins behind this item, so the order on screen follows
    // the list. With it the start moves on from the previous start, and a later item may fill a
    // cell that was passed over. In a grid of width 10 with next = 3, an item 8 cells wide lands
    // at index 10; next becomes 11 with reordering and 18 without.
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

namespace {

// Fill and outline per paint state.
constexpr TAlphaColor StateFill[4] = {0xFFFF4500, 0xFFADD8E6, 0xFF90EE90, 0xFF808080};
// Both tables are indexed by the result of PaintState: 0 highlighted and selected, 1 highlighted,
// 2 selected, 3 neither.
constexpr TAlphaColor StateOutline[4] = {0xFFFF0000, 0xFF0000FF, 0xFF008000, 0xFF000000};

// Replaces the top byte and keeps the colour: 0xFF000000 with alpha 35 becomes 0x23000000.
TAlphaColor WithAlpha(TAlphaColor AColor, uint8_t AAlpha) { return (AColor & 0x00FFFFFF) | (TAlphaColor(AAlpha) << 24); }

// AW and AH are the full width and height of the corner ellipse, so 10 gives a radius of 5. The
// arcs run clockwise from the top left corner, each starting on the side where the one before it
// ended.
void AddRoundRect(TCXGraphicsPath& APath, float X, float Y, float W, float H, float AW, float AH) {
  APath.AddArc(X, Y, AW, AH, 180, 90);
  APath.AddArc(X + W - AW, Y, AW, AH, 270, 90);
  APath.AddArc(X + W - AW, Y + H - AH, AW, AH, 0, 90);
  APath.AddArc(X, Y + H - AH, AW, AH, 90, 90);
  APath.CloseFigure();
}

// A button picture: shadow unless pressed, fill, icon, gloss, outline.
CXBitmap ButtonPicture(int32_t ASide, float ACorner, float AShadowCorner, float AOutlineWidth, int AState,
                       bool APressed, const CXBitmap& AIcon) {
  CXBitmap bitmap(TCXBitmap::Create(ASide, ASide));
  CXGraphics g(TCXGraphics::Create(CXImage(bitmap.Get())));
  g->SetSmoothingMode(SmoothingModeHighQuality);
  // Leaves a pixel at the top and left for the outline, which is drawn centred on the edge of the
  // shape. DrawCached draws at -1, -1 to undo the shift.
  g->TranslateTransform(1, 1);
  const float side = 36;
  if (!APressed) {
    TCXGraphicsPath shadow;
    AddRoundRect(shadow, 2, 2, side, side, AShadowCorner, AShadowCorner);
    TCXSolidBrush shade(0x23000000);
    g->FillPath(shade, shadow);
    TCXPen pen(0x23000000, 3);
    g->DrawPath(pen, shadow);
  }
  TCXGraphicsPath shape;
  AddRoundRect(shape, 0, 0, side, side, ACorner, ACorner);
  TCXSolidBrush fill(StateFill[AState]);
  g->FillPath(fill, shape);
  if (AIcon) g->DrawImage(*AIcon, TCXRectF{2, 2, 32, 32});
  // Limits the gloss to the upper 18 of the 36 pixels. The clip has to be reset before the outline
  // is drawn, or its lower half would be missing.
  g->SetClip(TCXRectF{0, 0, side + 1, side / 2});
  TCXLinearGradientBrush gloss(TPointF{0, 0}, TPointF{0, side / 2}, 0x32FFFFFF, 0x96FFFFFF);
  g->FillPath(gloss, shape);
  g->ResetClip();
  TCXPen outline(StateOutline[AState], AOutlineWidth);
  g->DrawPath(outline, shape);
  // Lets go of the graphics object first, so that drawing on the bitmap has ended before the
  // caller uses it.
  g = CXGraphics();
  return bitmap;
}

// The cached picture is the same for bright and dimmed items; dimming is applied here as opacity,
// 0.4 for secondary matches and 0.18 for items that do not fit.
void DrawCached(TCXGraphics& AGraphics, const CXBitmap& ABitmap, bool ADimmed, bool ASecondary) {
  const TCXRectF dest{-1, -1, float(ABitmap->GetWidth()), float(ABitmap->GetHeight())};
  if (!ADimmed) AGraphics.DrawImage(*ABitmap, dest);
  else AGraphics.DrawImageWithOpacity(*ABitmap, dest, ASecondary ? 0.4f : 0.18f);
}

// A picture of our own for components without one: a grey box with a pin each side.
CXBitmap OwnDefaultIcon() {
  CXBitmap bitmap(TCXBitmap::Create(32, 32));
  CXGraphics g(TCXGraphics::Create(CXImage(bitmap.Get())));
  g->SetSmoothingMode(SmoothingModeHighQuality);
  TCXSolidBrush body(0xFFE8E8E8);
  g->FillRectangle(body, 6, 6, 20, 20);
  TCXPen frame(0xFF404040, 2);
  g->DrawRectangle(frame, 6, 6, 20, 20);
  TCXSolidBrush pin(0xFF2060C0);
  g->FillRectangle(pin, 1, 14, 5, 4);
  g->FillRectangle(pin, 26, 14, 5, 4);
  g = CXGraphics();
  return bitmap;
}

} // namespace

// Looks in the module of the class for a PNG under the upper-case class name, then for a PNG and a
// BMP with "32" appended, and then for the general default icon. For a class TFoo the names are
// TFOO and TFOO32. If none is found or a lookup throws, the picture drawn here is used.
CXBitmap ComponentToolbarIcon(TClass AClass) {
  CXBitmap icon;
  const String name = UpperCase(AClass->ClassName());
  const HMODULE module = AClass->Module();
  try {
    if (GetPNGResImageByName(module, name, icon) || GetPNGResImageByName(module, name + "32", icon) ||
        GetBMPResImageByName(module, name + "32", icon) ||
        GetPNGResImageByName(ClassOf<CategoryAttribute>()->Module(), "DEFAULT_OBJECTS", icon))
      return icon;
  } catch (const Exception&) {
  }
  // Made once and shared by all classes without an icon, so callers must not draw on the result.
  static const CXBitmap own = OwnDefaultIcon();
  return own;
}

// Joins the display names of the category and its parents, outermost first: a category Mixers
// whose parent is Audio gives "Category Audio/Mixers".
String ComponentCategoryHelpTopic(TClass ACategoryClass) {
  std::function<String(TClass, int)> shortName = [&](TClass AClass, int ADepth) -> String {
    String s = AClass->ClassName();
    if (auto* name = GetClassAttribute<NameAttribute>(AClass, true)) s = name->Name();
    // The depth limit ends the recursion if categories name each other as parents; the test below
    // handles a category that names itself.
    if (ADepth < 16)
      if (auto* parent = GetClassAttribute<CategoryAttribute>(AClass, true))
        if (!parent->Categories().empty() && parent->Categories().front() &&
            parent->Categories().front() != AClass)
          s = shortName(parent->Categories().front(), ADepth + 1) + "/" + s;
    return s;
  };
  return "Category " + shortName(ACategoryClass, 0);
}

TBasicComponentItem::TBasicComponentItem(String ACaption, String AName)
    : FCaption(std::move(ACaption)), FName(std::move(AName)) {}

TBasicComponentItem::TBasicComponentItem(TComponentToolbarHost* AOwner, TGetHost AGetHost, CXBitmap ABitmap,
                                         String ACaption, String AName)
    : FOwner(AOwner), FBitmap(std::move(ABitmap)), FCaption(std::move(ACaption)), FName(std::move(AName)),
      FGetHost(std::move(AGetHost)) {}

TSize TBasicComponentItem::GetSize(TPositionGrid&, const TPoint&) { return TSize{40, 40}; }

TSize TBasicComponentItem::GetGridSize() {
  const TSize s = GetCurrentSize();
  return TSize{Cells(s.cx), Cells(s.cy)};
}

void TBasicComponentItem::SetGridPos(int32_t AX, int32_t AY) {
  FGridPosition = TPoint{AX, AY};
  // The level keeps its own copy of the selected item's grid position, so it must follow when a
  // layout moves that item.
  if (IComponentHost* host = GetContainer())
    if (host->GetHostItems()->GetSelectedItem() == static_cast<IBasicComponentItem*>(this))
      host->GetHostItems()->SetSelectedItemPos(FGridPosition);
}

// Positions are relative to the container, so the offsets are added up through the hosts. A tile
// at 11, 31 in a category whose absolute position is 100, 50 is at 111, 81.
TPoint TBasicComponentItem::GetAbsPosition() {
  TPoint origin{0, 0};
  if (IComponentHost* host = GetContainer()) origin = host->GetAbsPosition();
  return TPoint{origin.X + FPosition.X, origin.Y + FPosition.Y};
}

bool TBasicComponentItem::HitTest(const TPoint& APoint) {
  const TPoint p = GetAbsPosition();
  const TSize s = GetCurrentSize();
  // The area starts one pixel to the left and above because the pictures are drawn from -1, -1.
  // The right and bottom edges are exclusive.
  return APoint.X >= p.X - 1 && APoint.Y >= p.Y - 1 && APoint.X < p.X + s.cx && APoint.Y < p.Y + s.cy;
}

// For a plain item the caption is the whole item; categories override this with a smaller area.
// With AHighlight a hit also reports the item to the toolbar as the one to highlight.
bool TBasicComponentItem::CaptionHitTest(const TPoint& APoint, bool AHighlight) {
  if (!HitTest(APoint)) return false;
  if (AHighlight && FOwner) FOwner->SetNewHighlightedItem(this);
  return true;
}

void TBasicComponentItem::Invalidate() {
  if (FOwner) FOwner->Invalidate();
}

// Passes the request up to the nearest expanded category; an item without a container has nothing
// to fix and reports success.
bool TBasicComponentItem::TryFixExpantion() {
  IComponentHost* host = GetContainer();
  return host ? host->TryFixExpantion() : true;
}

bool TBasicComponentItem::Matches(IMatches* AMask) { return !AMask || AMask->Matches(FCaption); }

void TBasicComponentItem::MoveUpLevelNode() {
  if (IComponentHost* host = GetContainer()) host->Select();
}

// Gives the index into the colour tables and the picture caches. An item without a toolbar is
// drawn as neither highlighted nor selected.
int TBasicComponentItem::PaintState() {
  if (!FOwner) return 3;
  const bool highlighted = FOwner->HighlightedItem() == static_cast<IBasicComponentItem*>(this);
  TFilteredComponentItems* level = FOwner->SelectedItemsLevel();
  const bool selected = level && level->GetSelectedItem() == static_cast<IBasicComponentItem*>(this);
  return highlighted && selected ? 0 : highlighted ? 1 : selected ? 2 : 3;
}

bool TBasicComponentItem::MouseDown(TMouseButton, TShiftState, int32_t X, int32_t Y) {
  if (!CaptionHitTest(TPoint{X, Y}, false)) return false;
  // FMouseDown records that the press began here, while FButtonDown is the pressed look. They
  // differ while the mouse is dragged off the item with the button held.
  FMouseDown = true;
  FButtonDown = true;
  Invalidate();
  return true;
}

bool TBasicComponentItem::MouseUp(TMouseButton, TShiftState, int32_t X, int32_t Y) {
  // The flags are cleared before anything else, so a release outside ends the press too. A click
  // counts when both the press and the release hit the item.
  const bool was = FMouseDown;
  FMouseDown = false;
  FButtonDown = false;
  if (was && CaptionHitTest(TPoint{X, Y}, false)) {
    if (FOwner)
      if (IBasicComponentItem* old = FOwner->GetSelectedItem()) old->Invalidate();
    SelectSelf();
    if (FOwner) FOwner->UpdatePositions();
    Invalidate();
    return true;
  }
  Invalidate();
  return false;
}

bool TBasicComponentItem::MouseMove(TShiftState, int32_t X, int32_t Y) {
  if (FMouseDown) {
    const bool over = HitTest(TPoint{X, Y});
    // Repaints only when the pointer crosses the edge: leaving the item releases its look, coming
    // back presses it again, and the click stays pending in between.
    if (over != FButtonDown) {
      FButtonDown = over;
      Invalidate();
    }
  }
  return false;
}

void TBasicComponentItem::SelectSelf() {
  if (!FOwner) return;
  IComponentHost* host = GetContainer();
  if (!host) return;
  TFilteredComponentItems* oldLevel = FOwner->SelectedItemsLevel();
  TFilteredComponentItems* level = host->GetHostItems();
  // The toolbar's level is switched before the item is selected, so that the notification sent by
  // SetSelectedItem already finds the new level.
  FOwner->SetSelectedItemsLevel(level);
  level->SetSelectedItem(this);
  level->SetSelectedItemPos(FGridPosition);
  ScrollToView();
  // SetSelectedItem stays silent when this item was already selected in its level, so a change of
  // level has to be announced separately.
  if (oldLevel != level) FOwner->DoSelectionChanged();
}

void TBasicComponentItem::ScrollToView() {
  // The height is capped at 74, so for a tall expanded category it is enough that its upper part
  // comes into view.
  if (FOwner) FOwner->ScrollItemToView(GetAbsPosition().Y, std::min<int32_t>(GetCurrentSize().cy, 74));
}

// ---------------------------------------------------------------------------
// Tiles

namespace {

String ComponentCaption(TClass AClass, const String& AShortName) {
  if (auto* name = GetClassAttribute<NameAttribute>(AClass, true)) return name->Name();
  return AShortName;
}

} // namespace

TComponentItem::TComponentItem(TClass AClass)
    : TBasicComponentItem("", ComponentShortName(AClass->ClassName())), FClass(AClass) {
  // Set in the body because the fallback is FName, which the base constructor has filled by now.
  FCaption = ComponentCaption(AClass, FName);
}

TComponentItem::TComponentItem(TComponentToolbarHost* AOwner, TGetHost AGetHost, TClass AClass)
    : TBasicComponentItem(AOwner, std::move(AGetHost), ComponentToolbarIcon(AClass), "",
                          ComponentShortName(AClass->ClassName())),
      FClass(AClass) {
  FCaption = ComponentCaption(AClass, FName);
}

Ref<IClassTypeInfo> TComponentItem::GetComponentTypeInfo() { return GetClassTypeInfo(FClass); }

CXBitmap TComponentItem::GetTileBitmap(int AState) {
  // Items made by the constructor without a toolbar have no bitmap, so their icon is looked up at
  // this point.
  const CXBitmap& icon = FBitmap ? FBitmap : ComponentToolbarIcon(FClass);
  // Pressed (no shadow) is drawn as it is needed; the four states are kept.
  if (FButtonDown) return ButtonPicture(40, 2, 2, 1, AState, true, icon);
  CXBitmap& cached = FBitmaps[size_t(AState)];
  if (!cached) cached = ButtonPicture(40, 2, 2, 1, AState, false, icon);
  return cached;
}

void TComponentItem::Paint(TCXGraphics& AGraphics) { DrawCached(AGraphics, GetTileBitmap(PaintState()), FIsDimmed, FIsSecondary); }

bool TComponentItem::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  if (!TBasicComponentItem::MouseDown(AButton, AShift, X, Y)) return false;
  FMouseDownPos = TPoint{X, Y};
  // A double click counts only on a tile that is already selected. The release of the first click
  // selects it, and the second press then arrives with ssDouble.
  if (FOwner && FOwner->GetSelectedItem() == static_cast<IBasicComponentItem*>(this)) {
    if (AShift.Contains(ssDouble)) FOwner->DoubleClick();
    else FOwner->ClearWasDblClick();
  }
  return true;
}

bool TComponentItem::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  TBasicComponentItem::MouseMove(AShift, X, Y);
  if (FMouseDown && FOwner && !FOwner->DragItem() &&
      (std::abs(X - FMouseDownPos.X) > 5 || std::abs(Y - FMouseDownPos.Y) > 5)) {
    // Clearing the press before the drag starts keeps a later release from selecting the tile. A
    // move of 5 pixels is still a click, 6 in either direction start the drag.
    FMouseDown = false;
    FButtonDown = false;
    Invalidate();
    FOwner->StartItemDrag(this);
    return false;
  }
  const TPoint p{X, Y};
  if (FOwner && HitTest(p)) {
    // The hint is requested again only when the pointer has really moved, but it is marked as
    // processed on every move over the tile.
    if (p != FOwner->LastHintPos()) {
      FOwner->SetLastHintPos(p);
      FOwner->ShowItemHint(p, GetDisplayName(), GetHintBitmap());
    }
    FOwner->SetHintProcessed();
  }
  return false;
}

String TComponentItem::GetDisplayName() {
  if (!FDisplayNameMade) {
    FDisplayNameMade = true;
    FDisplayName = FCaption;
    // Adds the class's short name when it tells something new, as in "Video Mixer (VideoMixer)". A
    // caption that already has a bracket is left as it is.
    if (FOwner && FOwner->DisplayComponentName() && FCaption != FName && FCaption.find('(') == String::npos)
      FDisplayName = FCaption + " (" + FName + ")";
  }
  return FDisplayName;
}

// Fits a preview into 88 by 88 pixels without enlarging it; an empty preview gives an empty
// bitmap. 320 by 240 is scaled by 0.275 to 88 by 66. For 40 by 20 the scale would be 2.2, so it is
// set to 1 and the height to 20, while the picture stays 88 wide.
CXBitmap ComponentHintPicture(const CXImage& APreview) {
  if (!APreview || APreview->GetWidth() <= 0 || APreview->GetHeight() <= 0) return CXBitmap();
  const int32_t w = APreview->GetWidth(), h = APreview->GetHeight();
  int32_t width = 88, height = 88;
  if (h < w) height = h * 88 / w;
  double scale = std::min(double(width) / w, double(height) / h);
  if (scale > 1) {
    scale = 1;
    height = h;
  }
  CXBitmap picture(TCXBitmap::Create(width, std::max(1, height)));
  CXGraphics g(TCXGraphics::Create(CXImage(picture.Get())));
  g->ScaleTransform(float(scale), float(scale));
  g->DrawImage(*APreview, 0, 0);
  g = CXGraphics();
  return picture;
}

CXImage TComponentItem::GetHintBitmap() {
  if (!FInitialized) {
    // Set before the attempt, so a component whose preview fails is not asked again on each mouse
    // move.
    FInitialized = true;
    try {
      // A component's own preview hint takes precedence over the toolbar's general generator,
      // whose picture is scaled down first.
      if (Ref<IComponentPreviewHint> hint = GetComponentPreviewHint(GetComponentTypeInfo())) {
        int32_t width = 88, height = 88;
        hint->GetSize(width, height);
        FHintBitmap = hint->GetBitmap(width, height);
      } else if (FOwner && FOwner->HintGenerator()) {
        FHintBitmap = CXImage(ComponentHintPicture(CXImage(FOwner->HintGenerator()->GetBitmap(GetComponentTypeInfo()).Get())).Get());
      }
    } catch (const Exception&) {
      FHintBitmap = CXImage();
    }
  }
  return FHintBitmap;
}

bool TComponentItem::KeyDown(uint16_t& AKey, TShiftState) {
  // Return and Space work like a button: the key press shows the tile pressed, and the release in
  // KeyUp acts as a double click. KeyUp ignores a release when the tile is not pressed.
  if (AKey != VK_RETURN && AKey != VK_SPACE) return false;
  FButtonDown = true;
  Invalidate();
  return true;
}

bool TComponentItem::KeyUp(uint16_t& AKey, TShiftState) {
  if (!FButtonDown || (AKey != VK_RETURN && AKey != VK_SPACE)) return false;
  FButtonDown = false;
  Invalidate();
  if (FOwner) FOwner->DoubleClick();
  return true;
}

CXBitmap TComponentItem::GetDragBitmap() {
  if (!FDragBitmapMade) {
    // A separate flag is used because an empty bitmap is a valid result, which would otherwise be
    // requested again each time.
    FDragBitmapMade = true;
    if (FOwner && FOwner->HintGenerator()) FDragBitmap = FOwner->HintGenerator()->GetBitmap(GetComponentTypeInfo());
  }
  return FDragBitmap;
}

// Collects the stream types a component can exchange by walking its class-typed properties,
// including those of nested objects and collection items. It works on type information alone and
// creates no component.
void TComponentItem::PopulatePinInfo() {
  std::vector<TClass> visited;
  std::function<void(TClass)> collect = [&](TClass AClass) {
    // Classes that refer to themselves or to each other would otherwise recurse without end.
    if (!AClass || std::find(visited.begin(), visited.end(), AClass) != visited.end()) return;
    visited.push_back(AClass);
    Ref<IClassTypeInfo> info = GetClassTypeInfo(AClass);
    for (const Ref<IPropertyInfo>& p : info->GetClassProperties(ClassOf<TObject>())) {
      TClass cls = PropertyClass(p);
      if (!cls) continue;
      const bool primary = p->HasAttribute<RZPrimaryPinAttribute>();
      // For a source pin class the interfaces go to the output list and the data-type attributes
      // to the input list; for a sink pin class it is the other way round. Passing the same list
      // twice makes the choice inside ExtractPinInterfaceInfo irrelevant to where the ids end up.
      auto both = [&](TClass APin) {
        std::vector<TGUID>& out = primary ? FOutputDataTypes : FSecondaryOutputDataTypes;
        std::vector<TGUID>& in = primary ? FInputDataTypes : FSecondaryInputDataTypes;
        ExtractPinInterfaceInfo(ClassOf<TRZSourcePin>(), APin, out, out);
        ExtractPinInterfaceInfo(ClassOf<TRZSinkPin>(), APin, in, in);
      };
      if (cls->InheritsFrom(ClassOf<TRZPin>())) {
        both(cls);
      } else if (cls->InheritsFrom(ClassOf<TRZPinList>())) {
        for (TCustomAttribute* a : p->GetCustomAttributes(ClassOf<RZPinListPrimaryPinTypeAttribute>()))
          both(static_cast<RZPinListPrimaryPinTypeAttribute*>(a)->PinClass);
      } else if (cls->InheritsFrom(ClassOf<TCollection>())) {
        // The class of the elements is taken from the type of the collection's Items property; a
        // collection without one is skipped.
        if (Ref<IPropertyInfo> items = GetClassTypeInfo(cls)->GetProperty("Items")) collect(PropertyClass(items));
      } else if (cls->InheritsFrom(ClassOf<TPersistent>())) {
        collect(cls);
      }
    }
  };
  collect(FClass);
  // The secondary lists also take in the primary types, because only they are tried with
  // converters. A primary pin that needs a converter is then still found as a secondary match.
  FSecondaryInputDataTypes.insert(FSecondaryInputDataTypes.end(), FInputDataTypes.begin(), FInputDataTypes.end());
  FSecondaryOutputDataTypes.insert(FSecondaryOutputDataTypes.end(), FOutputDataTypes.begin(), FOutputDataTypes.end());
}

bool TComponentItem::IsCompatibleToPins(const TRZPinRefs& AInputPins, const TRZPinRefs& AOutputPins,
                                        const std::vector<TGUID>& ASelectionInputDataTypes,
                                        const std::vector<TGUID>& ASelectionOutputDataTypes) {
  // Walking the type information is put off until suggestions are first needed, and its result
  // does not depend on the selection.
  if (!FPinInfo) {
    FPinInfo = true;
    PopulatePinInfo();
  }
  // Starts from the worst result, as the flags still hold the answer for the previous selection.
  FIsDimmed = true;
  FIsSecondary = false;
  auto anyEqual = [](const std::vector<TGUID>& A, const std::vector<TGUID>& B) {
    for (const TGUID& a : A)
      for (const TGUID& b : B)
        if (a == b) return true;
    return false;
  };
  auto anyConnects = [](const TRZPinRefs& APins, const std::vector<TGUID>& ATypes, bool AConverters) {
    for (TRZPin* p : APins)
      for (const TGUID& t : ATypes)
        if (p->CanConnectByType(t, AConverters)) return true;
    return false;
  };
  // A direct match on primary pins, by equal stream types or by a connection without converters,
  // makes the tile fully bright.
  if (anyEqual(ASelectionInputDataTypes, FOutputDataTypes) || anyEqual(ASelectionOutputDataTypes, FInputDataTypes) ||
      anyConnects(AInputPins, FOutputDataTypes, false) || anyConnects(AOutputPins, FInputDataTypes, false)) {
    FIsDimmed = false;
    return true;
  }
  if (anyConnects(AInputPins, FSecondaryOutputDataTypes, true) ||
      anyConnects(AOutputPins, FSecondaryInputDataTypes, true)) {
    // FIsDimmed stays true here; the two flags together mean the middle state, drawn fainter than
    // a match but stronger than the rest.
    FIsSecondary = true;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Categories

TComponentCategoryItem::TComponentCategoryItem(String ACaption, bool ACanReorder)
    : TBasicComponentItem(ACaption, ACaption), FCanReorder(ACanReorder) {}

TComponentCategoryItem::TComponentCategoryItem(TComponentToolbarHost* AOwner, TGetHost AGetHost,
                                               const Ref<IClassCategory>& ACategory)
    : TBasicComponentItem(AOwner, std::move(AGetHost), CXBitmap(), ACategory->GetName(), ACategory->GetName()),
      FCanReorder(false), FItems(AOwner) {
  if (Ref<TCXImage> image = ACategory->GetImage()) {
    FBitmap = CXBitmap(TCXBitmap::Create(image->GetWidth(), image->GetHeight()));
    CXGraphics g(TCXGraphics::Create(CXImage(FBitmap.Get())));
    g->DrawImage(*image, 0, 0);
  }
  FHelpTopicID = ComponentCategoryHelpTopic(ACategory->GetCategoryClass());
  // The children find their container through this function, which holds a bare pointer to the
  // category, so they must not call it after the category is gone.
  TGetHost self = [this]() -> IComponentHost* { return this; };
  // Sub-categories and components go into one list, so they appear mixed by caption. Each
  // sub-category builds its own subtree in its constructor.
  for (const Ref<IClassCategory>& sub : GetSubCategories(ACategory->GetCategoryClass()))
    FItems.Add(Ref<IBasicComponentItem>(TComponentCategoryItem::Create(AOwner, self, sub)));
  for (TClass cls : Korvane::GetComponents(ACategory->GetCategoryClass())) {
    if (GetClassAttribute<CodeComponent>(cls, true)) continue;
    FItems.Add(Ref<IBasicComponentItem>(TComponentItem::Create(AOwner, self, cls)));
  }
  // A category its package gives no picture shows its first item's, so that
  // collapsed categories can be told apart.
  if (!FBitmap)
    for (const Ref<IBasicComponentItem>& item : FItems.GetAllItems())
      if (auto* first = dynamic_cast<TBasicComponentItem*>(item.Get()); first && first->GetBitmap()) {
        // Sub-categories are complete at this point, so the borrowed picture may itself come from
        // a deeper level.
        FBitmap = first->GetBitmap();
        break;
      }
}

// A text filter opens all categories without touching FExpanded, so the earlier state is back once
// the text is cleared.
bool TComponentCategoryItem::GetIsExpanded() const {
  if (FExpanded) return true;
  IComponentToolbarFilter* filter = FOwner ? FOwner->Filter() : nullptr;
  return filter && !filter->GetFilter().empty();
}

int32_t TComponentCategoryItem::GetMinSize() {
  if (!GetIsExpanded()) return 40;
  // 62 is a 40-pixel tile plus a margin of 11 on either side; the same 22 pixels are added to the
  // children's own minimum width.
  int32_t m = 62;
  for (const Ref<IBasicComponentItem>& child : FItems.GetFilteredItems()) m = std::max(m, child->GetMinSize() + 22);
  return RoundToCells(m);
}

// Finds a row where the free run is wide enough, starting at the given cell, and lays out the
// children for that width. The call thus changes the children's positions as well as
// FExpandedSize.
TSize TComponentCategoryItem::GetSize(TPositionGrid& AGrid, const TPoint& AGridPos) {
  if (!GetIsExpanded()) return TSize{40, 40};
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
  // Children start 11 pixels from the left and 31 from the top, which is the 20-pixel header plus
  // the same margin. One cell is taken off the width to leave room for the margins.
  FItems.UpdatePositions(TPoint{11, 31}, (std::max(minimum, width * Cell) - Cell) / Cell * Cell, FCanReorder);
  FExpandedSize = GetExpandedSizeForWidth(minimum);
  return FExpandedSize;
}

// Measures the box around the children as they are placed now, so they must have been laid out.
// With AWidth 62 and one 40-pixel tile at 11, 31 the width is 62 and the height stays at the
// minimum of 84, as 31 + 40 + 11 is 82. Both are then rounded to cells.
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

bool TComponentCategoryItem::CaptionHitTest(const TPoint& APoint, bool AHighlight) {
  const TPoint p = GetAbsPosition();
  const bool expanded = GetIsExpanded();
  // An expanded category answers on the small square around its icon, not along the whole header.
  const int32_t side = expanded ? 23 : 40;
  if (APoint.X >= p.X - 1 && APoint.Y >= p.Y - 1 && APoint.X < p.X + side - 2 && APoint.Y < p.Y + side - 2) {
    if (AHighlight && FOwner) FOwner->SetNewHighlightedItem(this);
    return true;
  }
  // The children are searched just for highlighting, so with AHighlight false a hit means the
  // category's own caption. MouseUp relies on this to decide whether to toggle.
  if (!expanded || !AHighlight || !FOwner) return false;
  IBasicComponentItem* found = nullptr;
  for (const Ref<IBasicComponentItem>& child : FItems.GetFilteredItems())
    if (child->CaptionHitTest(APoint, true)) {
      found = child.Get();
      break;
    }
  // Repaints the old and the new item only when the highlight moves; with no child under the
  // pointer the highlight is cleared.
  if (found != FOwner->HighlightedItem()) {
    if (FOwner->HighlightedItem()) FOwner->HighlightedItem()->Invalidate();
    if (found) found->Invalidate();
    FOwner->SetHighlightedItem(found);
  }
  return found != nullptr;
}

bool TComponentCategoryItem::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  // The caption comes first, then the children, and what is left is the empty part of the panel.
  if (TBasicComponentItem::MouseDown(AButton, AShift, X, Y)) return true;
  if (GetIsExpanded())
    for (const Ref<IBasicComponentItem>& child : FItems.GetFilteredItems())
      if (child->MouseDown(AButton, AShift, X, Y)) return true;
  // A press on the empty panel arms the category too. Released there, it selects the category
  // without opening or closing it.
  if (HitTest(TPoint{X, Y})) {
    FMouseDown = true;
    Invalidate();
    return true;
  }
  return false;
}

bool TComponentCategoryItem::MouseUp(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  if (FMouseDown && CaptionHitTest(TPoint{X, Y}, false)) {
    if (FOwner)
      if (IBasicComponentItem* old = FOwner->GetSelectedItem()) old->Invalidate();
    if (IComponentHost* host = GetContainer()) {
      TFilteredComponentItems* level = host->GetHostItems();
      level->SetSelectedItem(this);
      level->SetSelectedItemPos(FGridPosition);
      if (FOwner) FOwner->SetSelectedItemsLevel(level);
    }
    ScrollToView();
    IComponentToolbarFilter* filter = FOwner ? FOwner->Filter() : nullptr;
    // With a filter text the category is shown open anyway, so a click just selects it and the
    // stored state is kept.
    if (!filter || filter->GetFilter().empty()) {
      FExpanded = !FExpanded;
      if (FExpanded && filter && filter->GetAutoCollapse() && FOwner) FOwner->CollapseAllExcept(this);
    }
    // The layout has to follow the toggle, since the size of this category and the places of the
    // items behind it depend on it.
    if (FOwner) FOwner->UpdatePositions();
    Invalidate();
    FMouseDown = FButtonDown = false;
    return true;
  }
  if (GetIsExpanded())
    for (const Ref<IBasicComponentItem>& child : FItems.GetFilteredItems())
      if (child->MouseUp(AButton, AShift, X, Y)) {
        Invalidate();
        FMouseDown = FButtonDown = false;
        return true;
      }
  // Reached when neither the caption nor a child took the release. The flag is saved because it
  // must be cleared on every way out.
  const bool was = FMouseDown;
  FMouseDown = FButtonDown = false;
  if (was && HitTest(TPoint{X, Y})) {
    SelectSelf();
    Invalidate();
    return true;
  }
  if (was) Invalidate();
  return false;
}

bool TComponentCategoryItem::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  TBasicComponentItem::MouseMove(AShift, X, Y);
  // An open category leaves the hint to the child under the pointer; a closed one shows a small
  // picture of its contents.
  if (GetIsExpanded()) {
    for (const Ref<IBasicComponentItem>& child : FItems.GetFilteredItems())
      if (child->MouseMove(AShift, X, Y)) return true;
    return false;
  }
  const TPoint p{X, Y};
  if (FOwner && HitTest(p)) {
    if (p != FOwner->LastHintPos()) {
      FOwner->SetLastHintPos(p);
      FOwner->ShowItemHint(p, FCaption, CXImage(GetHintBitmap().Get()));
    }
    FOwner->SetHintProcessed();
  }
  return false;
}

CXBitmap TComponentCategoryItem::GetHintBitmap() {
  const TSize size = GetExpandedSizeForWidth(260);
  // The picture is a third as high as the panel, up to 88 pixels, to go with the drawing scale of
  // 0.33.
  CXBitmap picture(TCXBitmap::Create(88, std::max(1, std::min(88, (size.cy + 4) / 3))));
  CXGraphics g(TCXGraphics::Create(CXImage(picture.Get())));
  g->ScaleTransform(0.33f, 0.33f);
  g->SetSmoothingMode(SmoothingModeHighQuality);
  // Drawn expanded at the hint size in the highlighted colours, the children
  // laid out for the drawing; the category's own layout is restored after.
  const TSize oldSize = FExpandedSize;
  std::vector<std::pair<TPoint, TPoint>> places;
  // Both kinds of position are saved because the layout for the drawing overwrites them, and hit
  // testing depends on them afterwards.
  for (const Ref<IBasicComponentItem>& child : FItems.GetFilteredItems())
    places.push_back({child->GetPosition(), child->GetGridPosition()});
  FItems.UpdatePositions(TPoint{11, 31}, 220, FCanReorder);
  FExpandedSize = size;
  PaintExpanded(*g, 1);
  FExpandedSize = oldSize;
  size_t i = 0;
  for (const Ref<IBasicComponentItem>& child : FItems.GetFilteredItems()) {
    if (i >= places.size()) break;
    child->SetPos(places[i].first.X, places[i].first.Y);
    child->SetGridPos(places[i].second.X, places[i].second.Y);
    ++i;
  }
  g = CXGraphics();
  return picture;
}

void TComponentCategoryItem::InvalidateCaches() {
  TBasicComponentItem::InvalidateCaches();
  FItems.InvalidateCaches();
}

bool TComponentCategoryItem::CollapseAllExcept(IBasicComponentItem* AItem) {
  // False tells the category that directly holds this item to stay open, and the item keeps its
  // own state.
  if (AItem == static_cast<IBasicComponentItem*>(this)) return false;
  if (FItems.CollapseAllExcept(AItem)) Collapse();
  return true;
}

bool TComponentCategoryItem::TryFixExpantion() {
  // A closed category passes the request to its container. The first open one on the way up closes
  // the others and its own sub-categories but stays open itself.
  if (!FExpanded) return TBasicComponentItem::TryFixExpantion();
  if (FOwner) FOwner->CollapseAllExcept(this);
  FItems.Collapse();
  return true;
}

namespace {
bool Filtering(TComponentToolbarHost* AOwner) {
  return AOwner && AOwner->Filter() && !AOwner->Filter()->GetFilter().empty();
}
} // namespace

void TComponentCategoryItem::Expand() {
  // While a text filter holds the categories open, FExpanded must stay as the user left it. Expand
  // and Collapse go through the whole subtree but do no layout, which is left to the caller;
  // ExpandCollapse does its own.
  if (Filtering(FOwner)) return;
  FExpanded = true;
  FItems.Expand();
}

void TComponentCategoryItem::Collapse() {
  if (Filtering(FOwner)) return;
  FExpanded = false;
  FItems.Collapse();
}

void TComponentCategoryItem::ExpandCollapse() {
  if (Filtering(FOwner)) return;
  FExpanded = !FExpanded;
  if (FExpanded && FOwner && FOwner->Filter() && FOwner->Filter()->GetAutoCollapse()) FOwner->CollapseAllExcept(this);
  if (FOwner) FOwner->UpdatePositions();
}

// The mask is ignored: a category is shown when something inside it passes the filter, so its own
// caption plays no part.
bool TComponentCategoryItem::Matches(IMatches*) { return !FItems.GetFilteredItems().empty(); }

bool TComponentCategoryItem::IsCompatibleToPins(const TRZPinRefs&, const TRZPinRefs&, const std::vector<TGUID>&,
                                                const std::vector<TGUID>&) {
  FIsDimmed = true;
  FIsSecondary = false;
  // Fetching the list builds it if needed, and that sets the flags of the children against the
  // selection. The category then takes the best state found among them, so the pin arguments are
  // not used.
  const std::vector<Ref<IBasicComponentItem>>& items = FItems.GetFilteredItems();
  for (const Ref<IBasicComponentItem>& item : items)
    if (!item->GetIsDimmed()) {
      FIsDimmed = false;
      break;
    }
  if (FIsDimmed)
    for (const Ref<IBasicComponentItem>& item : items)
      if (item->GetIsSecondary()) {
        FIsSecondary = true;
        break;
      }
  // Even a dimmed category is kept as long as it still has something to show.
  return !items.empty();
}

void TComponentCategoryItem::MoveDownLevelNode() {
  FExpanded = true;
  if (FOwner && FOwner->Filter() && FOwner->Filter()->GetAutoCollapse()) FOwner->CollapseAllExcept(this);
  const std::vector<Ref<IBasicComponentItem>>& items = FItems.GetFilteredItems();
  IBasicComponentItem* first = items.empty() ? nullptr : items.front().Get();
  // An empty category is opened, but the selection stays where it was.
  if (first) {
    FItems.SetSelectedItem(first);
    FItems.SetSelectedItemPos(first->GetGridPosition());
    if (FOwner) FOwner->SetSelectedItemsLevel(&FItems);
  }
  if (FOwner) FOwner->UpdatePositions();
  if (first) {
    first->Invalidate();
    // Scrolling reads the absolute position, so it comes after the layout, which also corrects the
    // stored grid position through SetGridPos.
    first->ScrollToView();
  }
}

int32_t TComponentCategoryItem::GetMaxWidth() {
  IComponentHost* host = GetContainer();
  // The width left to the right of this category's own offset; for nested categories the offsets
  // add up.
  return (host ? host->GetMaxWidth() : 0) - FPosition.X;
}

void TComponentCategoryItem::Select() {
  IComponentHost* host = GetContainer();
  if (!host) return;
  TFilteredComponentItems* level = host->GetHostItems();
  if (level->GetSelectedItem() != static_cast<IBasicComponentItem*>(this)) SelectSelf();
  // Needed when coming up from a child: this category is often still the selected item of its
  // level, so SelectSelf is skipped and just the level has to change back.
  if (FOwner) FOwner->SetSelectedItemsLevel(level);
  Invalidate();
  ScrollToView();
}

CXBitmap TComponentCategoryItem::GetButtonBitmap(int AState) {
  CXBitmap& cached = FBitmaps[size_t(AState)];
  // The pressed look is drawn afresh and not stored, so it never replaces the normal picture for
  // the state.
  if (FButtonDown) return ButtonPicture(41, 10, 5, 2, AState, true, FBitmap);
  if (!cached) cached = ButtonPicture(41, 10, 5, 2, AState, false, FBitmap);
  return cached;
}

// Draws the panel at the current origin from FExpandedSize, so the size must be set beforehand.
// Shadow and background come first, then the header with icon, caption and gloss, the outline, and
// last the children.
void TComponentCategoryItem::PaintExpanded(TCXGraphics& AGraphics, int AState) {
  const int state = AState;
  const TSize size = FExpandedSize;
  const float w = float(size.cx), h = float(size.cy);
  // The panel is not drawn from a cached picture, so the dimming is worked into the separate
  // colours: full, secondary, and not suitable.
  const uint8_t shadowAlpha = !FIsDimmed ? 35 : FIsSecondary ? 15 : 8;
  const uint8_t alpha = !FIsDimmed ? 255 : FIsSecondary ? 120 : 50;
  AGraphics.SetSmoothingMode(SmoothingModeHighQuality);
  TCXGraphicsPath shadow;
  AddRoundRect(shadow, 2, 2, w - 4, h - 4, 5, 5);
  TCXSolidBrush shade(WithAlpha(0xFF000000, shadowAlpha));
  AGraphics.FillPath(shade, shadow);
  TCXGraphicsPath panel;
  AddRoundRect(panel, 0, 0, w - 4, h - 4, 5, 5);
  TCXSolidBrush white(0xFFFFFFFF);
  AGraphics.FillPath(white, panel);
  TCXGraphicsPath header;
  header.AddArc(0, 0, 10, 10, 180, 90);
  header.AddArc(w - 4 - 10, 0, 10, 10, 270, 90);
  header.AddLine(w - 4, 20, 0, 20);
  header.CloseFigure();
  TCXSolidBrush band(WithAlpha(StateFill[state], alpha));
  AGraphics.FillPath(band, header);
  if (FBitmap) {
    const TCXRectF icon{3, 3, 16, 16};
    if (!FIsDimmed) AGraphics.DrawImage(*FBitmap, icon);
    else AGraphics.DrawImageWithOpacity(*FBitmap, icon, FIsSecondary ? 0.6f : 0.4f);
  }
  TCXFont font("Microsoft Sans Serif", 8);
  TCXStringFormat format;
  format.SetTrimming(StringTrimmingEllipsisCharacter);
  format.SetFormatFlags(StringFormatFlagsNoWrap);
  TCXSolidBrush text(0xFFFFFFFF);
  AGraphics.DrawString(FCaption, font, TCXRectF{22, 4, std::max(0.f, w - 4 - 22), 16}, &format, text);
  TCXGraphicsPath top;
  top.AddRectangle(TCXRectF{0, 0, w - 4, 11});
  TCXLinearGradientBrush gloss(TPointF{0, 0}, TPointF{0, 11}, 0x32FFFFFF, 0x96FFFFFF);
  // Clipping to the header keeps the gloss inside its rounded corners.
  AGraphics.SetClip(header);
  AGraphics.FillRectangle(gloss, 0, 0, w - 4, 11);
  AGraphics.ResetClip();
  TCXPen outline(WithAlpha(StateOutline[state], alpha), 2);
  AGraphics.DrawPath(outline, panel);
  TCXPen line(WithAlpha(StateOutline[state], alpha), 0.1f);
  AGraphics.DrawLine(line, 0, 20, w - 4, 20);
  const TCXMatrix base = AGraphics.GetTransform();
  for (const Ref<IBasicComponentItem>& child : FItems.GetFilteredItems()) {
    // Each child starts from the saved transform, so offsets do not add up between neighbours. The
    // scale set by GetHintBitmap is part of it, which shrinks the children along with the panel.
    TCXMatrix m = base;
    const TPoint p = child->GetPosition();
    m.Translate(float(p.X), float(p.Y));
    AGraphics.SetTransform(m);
    child->Paint(AGraphics);
  }
  AGraphics.SetTransform(base);
}

void TComponentCategoryItem::Paint(TCXGraphics& AGraphics) {
  if (GetIsExpanded()) PaintExpanded(AGraphics, PaintState());
  else DrawCached(AGraphics, GetButtonBitmap(PaintState()), FIsDimmed, FIsSecondary);
}

} // namespace Korvane
