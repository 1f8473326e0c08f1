// List view and tree view: Qt's QTreeView over models of ours; the items
// live in the control, the view asks for what it shows.
#include "Vcl.ComCtrls.h"
#include "Vcl.Widget.h"

#include "System.DateUtils.h"
#include "System.Published.h"
#include "Vcl.QtText.h"

#include <QAbstractItemModel>
#include <QCalendarWidget>
#include <QTableView>
#include <QToolButton>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>

#include <cairo.h>

#include "System.SysUtils.h"

namespace Korvane {

// Runs a list view, a tree view and a month calendar on top of Qt widgets. For the first two, a Qt
// model answers from the control's items or nodes, and a delegate hands painting back to PaintCell
// or PaintNode. Rows that come or go are announced to the model before and after the change, while
// larger changes reset it and push selection and expansion into the window again. Such pushes run
// with FSyncing raised, so the Qt signals they cause are not mistaken for the user's; other
// signals are written back to the items and raise the control's events. During an update the
// window is left alone and catches up when the update ends. The calendar copies its date to and
// from a QCalendarWidget.
KV_CLASS_IMPL(TListColumn)
KV_CLASS_IMPL(TListColumns)
KV_CLASS_IMPL(TListItem)
KV_CLASS_IMPL(TListItems)
KV_CLASS_IMPL(TListView)
KV_CLASS_IMPL(TTreeNode)
KV_CLASS_IMPL(TTreeNodes)
KV_CLASS_IMPL(TTreeView)
KV_CLASS_IMPL(TMonthCalendar)

KV_PUBLISHED_TYPE(TViewStyle) { Published.Names({"vsIcon", "vsSmallIcon", "vsList", "vsReport"}); }
KV_PUBLISHED_TYPE(TSortType) { Published.Names({"stNone", "stData", "stText", "stBoth"}); }

KV_PUBLISHED(TListColumn) {
  Published.Unit("Vcl.ComCtrls")
      .Property("Alignment", &TListColumn::Alignment, &TListColumn::SetAlignment).Default(taLeftJustify)
      .Property("AutoSize", &TListColumn::AutoSize, &TListColumn::SetAutoSize).Default(false)
      .Property("Caption", &TListColumn::Caption, &TListColumn::SetCaption).Default(String())
      .Property("ImageIndex", &TListColumn::ImageIndex, &TListColumn::SetImageIndex).Default(-1)
      .Property("Width", &TListColumn::Width, &TListColumn::SetWidth).Default(50);
}

// The default for Color is the same clWindow that the constructor puts into FColor, so the two
// have to change together. The image lists have no default because they refer to other components.
KV_PUBLISHED(TListView) {
  Published.Unit("Vcl.ComCtrls")
      .Property("Columns", &TListView::Columns, &TListView::SetColumns)
      .Property("Color", &TListView::Color, &TListView::SetColor).Alias<TColorAlias>().Default(clWindow).Stored(&TListView::IsColorStored)
      .Property("ViewStyle", &TListView::ViewStyle, &TListView::SetViewStyle).Default(vsIcon)
      .Property("ShowColumnHeaders", &TListView::ShowColumnHeaders, &TListView::SetShowColumnHeaders).Default(true)
      .Property("MultiSelect", &TListView::MultiSelect, &TListView::SetMultiSelect).Default(false)
      .Property("RowSelect", &TListView::RowSelect, &TListView::SetRowSelect).Default(false)
      .Property("ReadOnly", &TListView::ReadOnly, &TListView::SetReadOnly).Default(false)
      .Property("HideSelection", &TListView::HideSelection, &TListView::SetHideSelection).Default(true)
      .Property("GridLines", &TListView::GridLines, &TListView::SetGridLines).Default(false)
      .Property("ColumnClick", &TListView::ColumnClick, &TListView::SetColumnClick).Default(true)
      .Property("SortType", &TListView::SortType, &TListView::SetSortType).Default(stNone)
      .Property("SmallImages", &TListView::SmallImages, &TListView::SetSmallImages)
      .Property("LargeImages", &TListView::LargeImages, &TListView::SetLargeImages)
      .Property("StateImages", &TListView::StateImages, &TListView::SetStateImages);
}

// The date is stored as the day it holds (no default: a new calendar shows
// today); the limits before it, which keep it between them.
KV_PUBLISHED(TMonthCalendar) {
  Published.Unit("Vcl.ComCtrls")
      .Property("MinDate", &TMonthCalendar::MinDate, &TMonthCalendar::SetMinDate).Alias<TDateAlias>().Default(0.0)
      .Property("MaxDate", &TMonthCalendar::MaxDate, &TMonthCalendar::SetMaxDate).Alias<TDateAlias>().Default(0.0)
      .Property("Date", &TMonthCalendar::Date, &TMonthCalendar::SetDate).Alias<TDateAlias>();
}

KV_PUBLISHED(TTreeView) {
  Published.Unit("Vcl.ComCtrls")
      .Property("Color", &TTreeView::Color, &TTreeView::SetColor).Alias<TColorAlias>().Default(clWindow).Stored(&TTreeView::IsColorStored)
      .Property("Indent", &TTreeView::Indent, &TTreeView::SetIndent).Default(19)
      .Property("ReadOnly", &TTreeView::ReadOnly, &TTreeView::SetReadOnly).Default(false)
      .Property("HideSelection", &TTreeView::HideSelection, &TTreeView::SetHideSelection).Default(true)
      .Property("ShowRoot", &TTreeView::ShowRoot, &TTreeView::SetShowRoot).Default(true)
      .Property("RowSelect", &TTreeView::RowSelect, &TTreeView::SetRowSelect).Default(false)
      .Property("SortType", &TTreeView::SortType, &TTreeView::SetSortType).Default(stNone)
      .Property("Images", &TTreeView::Images, &TTreeView::SetImages);
}

namespace {

using VclQt::Q;
using VclQt::S;
using VclQt::ToQColor;

// The QImage wraps the bitmap's own pixels without copying them, so img has to stay in scope until
// drawImage has run. A null list, or no image for the index, draws nothing.
void DrawListImage(QPainter& APainter, TCustomImageList* AList, int32_t AIndex, int X, int Y) {
  if (!AList) return;
  CXImage img = AList->Image(AIndex);
  if (!img) return;
  const QImage q(img->Scan0(), img->GetWidth(), img->GetHeight(), img->Stride(), QImage::Format_ARGB32);
  APainter.drawImage(X, Y, q);
}

// A string list that reports its changes.
class TReportingStrings : public TStringList {
  KV_CLASS_INLINE(TReportingStrings, TStringList)
public:
  explicit TReportingStrings(std::function<void()> AChanged) : FChanged(std::move(AChanged)) {}

protected:
  // The base class goes first, so the string list has finished its own change handling before
  // FChanged leads on to the owner, here TListItem::SubItemsChanged.
  void Changed() override {
    TStringList::Changed();
    if (FChanged) FChanged();
  }

private:
  std::function<void()> FChanged;
};

// QRect's right() and bottom() name the last pixel inside, while TRect's edges lie one past it,
// hence the two additions. A QRect at (10, 5) of 20 by 8 has right 29 and bottom 12 and becomes
// {10, 5, 30, 13}.
TRect R(const QRect& r) { return {r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

} // namespace

// ===========================================================================
// List view

namespace VCLDetail {

// Maps rows to items, column 0 to the caption and column n to sub-item n-1. The Begin and End
// methods just open Qt's protected calls to the control, which is responsible for calling them in
// pairs around the change of FShownCount.
class TListViewModel : public QAbstractTableModel {
public:
  TListViewModel(TListView* AView, QObject* AParent) : QAbstractTableModel(AParent), FView(AView) {}
  // Answers with the count last announced to Qt, not the length of the item list. Qt expects the
  // old count until the matching End call, and the list itself changes a little earlier or, during
  // an update, much earlier. Rows have no children, so a valid parent gives 0.
  int rowCount(const QModelIndex& AParent) const override { return AParent.isValid() ? 0 : FView->ShownCount(); }
  int columnCount(const QModelIndex& AParent) const override {
    if (AParent.isValid()) return 0;
    // A report without columns still shows captions, so the count never drops below one. The other
    // view styles show the caption alone.
    return FView->ViewStyle() == vsReport ? std::max(1, FView->Columns()->Count()) : 1;
  }
  QVariant data(const QModelIndex& AIndex, int ARole) const override {
    if (ARole != Qt::DisplayRole && ARole != Qt::EditRole) return {};
    // The announced count may exceed the real one while items are being removed or an update is
    // open, so a row past the end yields no data instead of an exception from Item.
    if (AIndex.row() >= FView->Items()->Count()) return {};
    TListItem* item = FView->Items()->Item(AIndex.row());
    if (AIndex.column() == 0) return Q(item->Caption());
    const int sub = AIndex.column() - 1;
    // An item may have fewer sub-items than the view has columns. With two sub-items under four
    // columns, columns 1 and 2 show text and column 3 is empty.
    return sub < item->SubItems()->Count() ? Q(item->SubItems()->Strings(sub)) : QString();
  }
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override {
    if (AOrientation != Qt::Horizontal || ASection >= FView->Columns()->Count()) return {};
    TListColumn* c = FView->Columns()->Items(ASection);
    switch (ARole) {
    case Qt::DisplayRole: return Q(c->Caption());
    case Qt::DecorationRole:
      // copy() gives the returned image pixels of its own. The QImage built here merely points
      // into img, which goes out of scope before Qt draws the header.
      if (TCustomImageList* l = FView->SmallImages())
        if (CXImage img = l->Image(c->ImageIndex()))
          return QImage(img->Scan0(), img->GetWidth(), img->GetHeight(), img->Stride(), QImage::Format_ARGB32).copy();
      return {};
    case Qt::TextAlignmentRole:
      return int((c->Alignment() == taRightJustify ? Qt::AlignRight
                  : c->Alignment() == taCenter     ? Qt::AlignHCenter
                                                   : Qt::AlignLeft) |
                 Qt::AlignVCenter);
    default: return {};
    }
  }
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Editing covers the caption only; sub-item columns can be selected but not typed into.
    if (AIndex.column() == 0 && !FView->ReadOnly()) f |= Qt::ItemIsEditable;
    return f;
  }
  bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override {
    if (ARole != Qt::EditRole || AIndex.column() != 0 || AIndex.row() >= FView->Items()->Count()) return false;
    TListItem* item = FView->Items()->Item(AIndex.row());
    String text = S(AValue.toString());
    FEdited = item; // OnEdited may delete it (ItemGone forgets it then)
    if (FView->OnEdited) FView->OnEdited(FView, item, text);
    // Comparing with FEdited tells whether the item outlived the handler without touching freed
    // memory. SetCaption goes through ItemChanged, so under a text sort the rows may be reordered
    // and the model reset before this call returns.
    if (FEdited == item) item->SetCaption(text);
    FEdited = nullptr;
    return true;
  }
  // Called from TListView::ItemGoing as an item is destroyed. It compares addresses and never
  // looks into the item.
  void ItemGone(const TListItem* AItem) {
    if (FEdited == AItem) FEdited = nullptr;
  }
  void BeginInsert(int AFirst, int ALast) { beginInsertRows({}, AFirst, ALast); }
  void EndInsert() { endInsertRows(); }
  void BeginRemove(int AFirst, int ALast) { beginRemoveRows({}, AFirst, ALast); }
  void EndRemove() { endRemoveRows(); }
  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  // Covers all columns of the row, since a changed sub-item is reported in the same way as a
  // changed caption, without saying which column it was.
  void RowChanged(int ARow) { emit dataChanged(index(ARow, 0), index(ARow, columnCount({}) - 1)); }
  void HeaderChanged() { emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount({}) - 1)); }

private:
  TListView* FView;
  const TListItem* FEdited = nullptr; // the item whose edit is being applied
};

} // namespace VCLDetail

namespace {

class TListDelegate : public QStyledItemDelegate {
public:
  TListDelegate(TListView* AView, QAbstractItemView* AParent) : QStyledItemDelegate(AParent), FView(AView), FOwner(AParent) {}
  // A row is as high as the font plus 6 pixels, or the tallest image list plus 1 if that is more.
  // A font height of -11 gives 17; 16-pixel images leave it at 17, and 24-pixel ones raise it to
  // 25. The view asks for uniform row heights, so the result must not depend on the item.
  QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex&) const override {
    const int font = std::abs(FView->Font()->Height());
    int h = font + 6;
    if (TCustomImageList* l = FView->SmallImages()) h = std::max(h, l->Height() + 1);
    if (TCustomImageList* l = FView->StateImages()) h = std::max(h, l->Height() + 1);
    return QSize(AOption.rect.width(), h);
  }
  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
    FView->PaintCell(APainter, AIndex.row(), AIndex.column(), R(AOption.rect), FOwner->hasFocus());
  }
  // Asks OnEditing before an editor exists. Returning null leaves the view out of its editing
  // state, which is how TListItem::EditCaption learns that the edit was refused.
  QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
    if (AIndex.row() >= FView->Items()->Count()) return nullptr;
    TListItem* item = FView->Items()->Item(AIndex.row());
    bool allow = true;
    if (FView->OnEditing) FView->OnEditing(FView, item, allow);
    if (!allow) return nullptr;
    return QStyledItemDelegate::createEditor(AParent, AOption, AIndex);
  }

private:
  TListView* FView;
  QAbstractItemView* FOwner;
};

// Where the parts of an item's first cell lie (rectangles in the cell's
// coordinate space).
struct TItemParts {
  // A default QRect is not valid, and that marks a part the item doesn't have: painting and hit
  // testing check isValid() on State and Icon before using them.
  QRect State, Icon, Label;
};

// Lays out the parts from left to right: 2 pixels of margin, the state image, the small image with
// 2 pixels after it, then the label. With both lists 16 wide and the cell at 0, State starts at 2,
// Icon at 18 and Label at 36. PaintCell, DisplayRect and GetHitTestInfoAt share this function, so
// what is drawn and what is hit agree.
TItemParts ItemParts(TListView* AView, TListItem* AItem, const QRect& ACell, const QFontMetrics& AMetrics) {
  TItemParts p;
  int x = ACell.left() + 2;
  if (TCustomImageList* l = AView->StateImages()) {
    p.State = QRect(x, ACell.top(), l->Width(), ACell.height());
    x += l->Width();
  }
  if (TCustomImageList* l = AView->SmallImages()) {
    p.Icon = QRect(x, ACell.top(), l->Width(), ACell.height());
    x += l->Width() + 2;
  }
  const int w = AMetrics.horizontalAdvance(Q(AItem->Caption())) + 4;
  // The label is as wide as the caption plus 4 pixels but is cut at the cell's right edge. If the
  // images already fill the cell, the inner max turns the negative remainder into 0.
  p.Label = QRect(x, ACell.top(), std::min(w, std::max(0, ACell.right() + 1 - x)), ACell.height());
  return p;
}

// A tree view that tells whether its editor is open, and ends a press whose
// release a drag took (the press left it selecting by drag, and it would
// spend the next press leaving that state instead of choosing an item).
class TEditingView : public VCLDetail::TBeforeInputView<QTreeView> {
public:
  using TBeforeInputView::TBeforeInputView;
  bool Editing() const { return state() == EditingState; }
  // Closes the open editor and drops what was typed, as Esc does. Before
  // the program takes the edited row away: Qt would commit the edit as it
  // moves the current row on, renaming the item in the middle of its removal.
  void DropEdit() {
    if (!Editing()) return;
    if (QWidget* editor = indexWidget(currentIndex())) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
  }

protected:
  bool event(QEvent* AEvent) override {
    if (AEvent->type() != VCLDetail::PressTakenEvent()) return TBeforeInputView::event(AEvent);
    // Just the two drag states are ended. An open editor has a state of its own, which must
    // survive this event.
    if (state() == DragSelectingState || state() == DraggingState) setState(NoState);
    return true;
  }
};

using TListTreeView = TEditingView;

} // namespace

// ---------------------------------------------------------------------------

void TListColumn::SetCaption(const String& AValue) {
  // Changed(false) reports a change to the collection as a whole and comes out at
  // TListColumns::Update, so each column setter leads to ColumnsChanged, which resets the model
  // and lays the header out again.
  FCaption = AValue;
  Changed(false);
}
void TListColumn::SetWidth(int32_t AValue) {
  // A negative width is stored as 0. ApplyView hands the value to the header, whose minimum
  // section size CreateInner sets to 0, so such a column really disappears.
  FWidth = std::max(0, AValue);
  Changed(false);
}
void TListColumn::SetAutoSize(bool AValue) {
  FAutoSize = AValue;
  Changed(false);
}
void TListColumn::SetAlignment(TAlignment AValue) {
  FAlignment = AValue;
  Changed(false);
}
void TListColumn::SetImageIndex(int32_t AValue) {
  FImageIndex = AValue;
  Changed(false);
}
String TListColumn::GetDisplayName() const { return FCaption.empty() ? TCollectionItem::GetDisplayName() : FCaption; }

// Copies the fields directly instead of through the setters, so that one Changed follows and the
// view is rebuilt once, not five times. A source of another class goes to the base.
void TListColumn::Assign(TPersistent* ASource) {
  if (auto* s = dynamic_cast<TListColumn*>(ASource)) {
    FCaption = s->FCaption;
    FWidth = s->FWidth;
    FAutoSize = s->FAutoSize;
    FAlignment = s->FAlignment;
    FImageIndex = s->FImageIndex;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(ASource);
}

TListColumns::TListColumns(TListView* AOwner) : TOwnedCollection(AOwner, TListColumn::ClassInfo()), FView(AOwner) {}

// Which column changed is ignored; the whole header and model are brought up to date.
void TListColumns::Update(TCollectionItem*) { FView->ColumnsChanged(); }

// ---------------------------------------------------------------------------

TListItem::TListItem(TListItems* AOwner)
    : FOwner(AOwner), FSubItems(TReportingStrings::Create([this] { SubItemsChanged(); })) {}

TListItem::~TListItem() {
  // The control is told first, while the item still holds its selected state, so that FSelCount,
  // FFocused and an edit in progress can let go of it.
  FOwner->Owner()->ItemGoing(this);
  FSubItems->Free();
}

TListView* TListItem::ListView() const { return FOwner->Owner(); }

void TListItem::SetCaption(const String& AValue) {
  // Setting the same caption again does nothing: no repaint, no new sort and no OnChange.
  if (FCaption == AValue) return;
  FCaption = AValue;
  ListView()->ItemChanged(this, ctText);
}

// Sub-item changes are reported as ctText, just like the caption, so under a text sort they also
// cause the items to be sorted again. That lets an OnCompare handler order the items by their
// sub-items.
void TListItem::SubItemsChanged() { ListView()->ItemChanged(this, ctText); }

void TListItem::SetImageIndex(int32_t AValue) {
  if (FImageIndex == AValue) return;
  FImageIndex = AValue;
  ListView()->ItemChanged(this, ctImage);
}

void TListItem::SetStateIndex(int32_t AValue) {
  if (FStateIndex == AValue) return;
  FStateIndex = AValue;
  ListView()->ItemChanged(this, ctImage);
}

// The last argument says the change comes from the program, so SetItemSelected also passes it on
// to the window.
void TListItem::SetSelected(bool AValue) { ListView()->SetItemSelected(this, AValue, false); }

bool TListItem::Focused() const { return ListView()->ItemFocused() == this; }

void TListItem::SetFocused(bool AValue) {
  if (AValue) ListView()->SetItemFocused(this);
  else if (Focused()) ListView()->SetItemFocused(nullptr);
}

int32_t TListItem::Index() const { return FOwner->IndexOf(this); }

// Gives the rectangle in the control's widget coordinates, or an empty one if there is no window,
// the row isn't shown, or an update is open and the window's rows may no longer match the items.
TRect TListItem::DisplayRect(TDisplayCode ACode) const {
  TListView* lv = ListView();
  auto* v = static_cast<QTreeView*>(lv->Inner());
  const int32_t row = Index();
  if (!v || row < 0 || row >= lv->ShownCount() || lv->Items()->UpdateCount() > 0) return {};
  const QAbstractItemModel* m = v->model();
  QRect cell = v->visualRect(m->index(row, 0));
  if (!cell.isValid()) return {};
  QRect bounds = cell;
  // The bounds start as the first cell and grow by the cells of the other columns.
  for (int c = 1; c < m->columnCount(); ++c) bounds = bounds.united(v->visualRect(m->index(row, c)));
  const TItemParts parts = ItemParts(lv, const_cast<TListItem*>(this), cell, v->fontMetrics());
  QRect r;
  switch (ACode) {
  case drBounds: r = bounds; break;
  // Without a small image list the icon is a strip of zero width at the label's left edge, so
  // callers still get a usable position and height.
  case drIcon: r = parts.Icon.isValid() ? parts.Icon : QRect(parts.Label.left(), cell.top(), 0, cell.height()); break;
  case drLabel: r = parts.Label; break;
  // With row select the whole row counts as selected; otherwise it is the icon and label together.
  // An absent icon is a null QRect, which united() ignores, leaving the label.
  case drSelectBounds: r = lv->RowSelect() ? bounds : parts.Icon.united(parts.Label); break;
  }
  // Cell rectangles are relative to the viewport, which lies inside the frame and below the
  // header, so the corner is mapped to the control's own widget. Width and height carry over
  // unchanged.
  const QPoint o = v->viewport()->mapTo(lv->Widget(), r.topLeft());
  return {o.x(), o.y(), o.x() + r.width(), o.y() + r.height()};
}

void TListItem::MakeVisible(bool) {
  TListView* lv = ListView();
  auto* v = static_cast<QTreeView*>(lv->Inner());
  const int32_t row = Index();
  // The row has to be one the model has announced, and no update may be open. Otherwise the index
  // would refer to a row the window does not show yet.
  if (v && row >= 0 && row < lv->ShownCount() && lv->Items()->UpdateCount() == 0)
    v->scrollTo(v->model()->index(row, 0), QAbstractItemView::EnsureVisible);
}

// Returns whether an editor really opened: edit() goes through the delegate's createEditor, where
// OnEditing may refuse. The item is made current first, because DropEdit and CancelEdit look for
// the editor at the current index.
bool TListItem::EditCaption() {
  TListView* lv = ListView();
  auto* v = static_cast<QTreeView*>(lv->Inner());
  const int32_t row = Index();
  if (!v || lv->ReadOnly() || row < 0 || row >= lv->ShownCount() || lv->Items()->UpdateCount() > 0) return false;
  const QModelIndex i = v->model()->index(row, 0);
  v->setCurrentIndex(i);
  v->edit(i);
  return lv->IsEditing();
}

void TListItem::CancelEdit() {
  auto* v = static_cast<QTreeView*>(ListView()->Inner());
  if (!v || !ListView()->IsEditing()) return;
  // Esc to the editor: the delegate closes it and drops what was typed.
  if (QWidget* editor = v->indexWidget(v->currentIndex())) {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &esc);
  }
}

void TListItem::Delete() { FOwner->Delete(Index()); }

// ---------------------------------------------------------------------------

TListItems::~TListItems() {
  // Freeing an item calls back into the list view through ItemGoing, so the view's own fields must
  // still be alive here. The list view's destructor frees the items in its body for that reason.
  for (TListItem* i : FItems) i->Free();
  FItems.clear();
}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int32_t AIndex) {
  // An index out of range is pulled to the nearest end instead of throwing: with 3 items, -1
  // inserts at 0 and 10 appends at 3.
  AIndex = std::clamp(AIndex, 0, Count());
  TListItem* item = TListItem::Create(this);
  // The item is in the list before the view hears of it, because the model reads captions from the
  // list as soon as the new row is announced. Later items keep outdated hints, which IndexOf
  // repairs when one is asked for.
  FItems.insert(FItems.begin() + AIndex, item);
  item->FIndexHint = AIndex;
  FOwner->ItemsInserted(AIndex, 1);
  return item;
}

// Creates a new item and copies AItem into it; AItem itself stays where it is. A negative index
// appends. The values go through the setters, so each real change is reported, and under a text
// sort the item may already have moved by the time it is returned.
TListItem* TListItems::AddItem(TListItem* AItem, int32_t AIndex) {
  TListItem* item = Insert(AIndex < 0 ? Count() : AIndex);
  if (AItem) {
    item->SetCaption(AItem->Caption());
    item->SubItems()->Assign(AItem->SubItems());
    item->SetImageIndex(AItem->ImageIndex());
    item->SetStateIndex(AItem->StateIndex());
    item->SetData(AItem->Data());
  }
  return item;
}

void TListItems::Delete(int32_t AIndex) {
  TListItem* item = Item(AIndex);
  // The order matters: Qt must hear of the removal while the row still exists, the list then
  // shrinks, and the model closes the removal. The item is freed last, so it is still whole while
  // the window lets go of it.
  FOwner->ItemsRemoving(AIndex, 1);
  FItems.erase(FItems.begin() + AIndex);
  FOwner->ItemsRemoved();
  item->Free();
}

void TListItems::Clear() {
  std::vector<TListItem*> gone;
  // The list is emptied before the view resets, so the model can't reach the old items any more.
  // They are freed afterwards, when each reports to ItemGoing to correct the selection count and
  // the focus.
  gone.swap(FItems);
  FOwner->ItemsReset();
  for (TListItem* i : gone) i->Free();
}

TListItem* TListItems::Item(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  return FItems[size_t(AIndex)];
}

int32_t TListItems::IndexOf(const TListItem* AItem) const {
  // Each item knows its place since the items were last numbered; a place
  // that no longer holds it (items inserted, deleted or sorted since) has all
  // of them numbered again, so a change told for every row, each asking its
  // row's place, costs the rows once, not their square.
  if (!AItem) return -1;
  // The hint is believed only if that place still holds the item. An item numbered 5 with two
  // earlier ones deleted sits at 3; place 5 holds something else or nothing, and the loop below
  // renumbers everything.
  const int32_t hint = AItem->FIndexHint;
  if (hint >= 0 && hint < Count() && FItems[size_t(hint)] == AItem) return hint;
  // An item of another list is turned away before the loop, which would find nothing but still
  // visit each row.
  if (AItem->FOwner != this) return -1;
  int32_t found = -1;
  for (size_t i = 0; i < FItems.size(); ++i) {
    FItems[i]->FIndexHint = int32_t(i);
    if (FItems[i] == AItem && found < 0) found = int32_t(i);
  }
  return found;
}

// Nothing is sent to the window here. The model keeps reporting the row count it had, and its row
// checks cover the gap until EndUpdate resets it.
void TListItems::BeginUpdate() { ++FUpdateCount; }

void TListItems::EndUpdate() {
  // A call without a matching BeginUpdate is ignored, so the count cannot go negative. With nested
  // updates the reset comes when the outermost one ends.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) FOwner->ItemsReset();
}

// ---------------------------------------------------------------------------

TListView::TListView(TComponent* AOwner)
    : TQtHostedControl(AOwner), FItems(TListItems::Create(this)), FColumns(TListColumns::Create(this)) {
  SetBounds(0, 0, 250, 150);
  FColor = clWindow;
  // The hosted view tracks the mouse itself.
  FControlStyle.Exclude(csCaptureMouse);
}

TListView::~TListView() {
  // The window may outlive the control a little (deleted after the event).
  if (auto* v = static_cast<TEditingView*>(Inner())) v->BeforeInput = nullptr;
  FreeAndNil(FItems);
  FreeAndNil(FColumns);
}

void TListView::SetColumns(TListColumns* AValue) { FColumns->Assign(AValue); }

void TListView::Notification(TComponent* AComponent, TOperation AOperation) {
  TQtHostedControl::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  // The small and state lists go through their setters because both affect the layout and so need
  // a reset. The large list isn't used in the layout here, so clearing the pointer is enough.
  if (AComponent == FSmallImages) SetSmallImages(nullptr);
  if (AComponent == FLargeImages) FLargeImages = nullptr;
  if (AComponent == FStateImages) SetStateImages(nullptr);
}

void TListView::SetSmallImages(TCustomImageList* AValue) {
  FSmallImages = AValue;
  // Asks to be told when the image list is destroyed. Notification then clears the pointer, which
  // the delegate and PaintCell would otherwise follow to a dead object.
  if (AValue) AValue->FreeNotification(this);
  ItemsReset();
}
void TListView::SetLargeImages(TCustomImageList* AValue) {
  FLargeImages = AValue;
  if (AValue) AValue->FreeNotification(this);
}
void TListView::SetStateImages(TCustomImageList* AValue) {
  FStateImages = AValue;
  if (AValue) AValue->FreeNotification(this);
  ItemsReset();
}

void TListView::SetViewStyle(TViewStyle AValue) {
  FViewStyle = AValue;
  // The style decides how many columns the model has, so a switch needs the full reset of
  // ColumnsChanged and not just ApplyView.
  ColumnsChanged();
}
void TListView::SetShowColumnHeaders(bool AValue) {
  FShowColumnHeaders = AValue;
  ApplyView();
}
void TListView::SetMultiSelect(bool AValue) {
  FMultiSelect = AValue;
  if (!AValue) {
    // One selected item at most: the first stays.
    bool first = true;
    for (TListItem* i : FItems->FItems)
      if (i->FSelected) {
        // Goes through SetItemSelected so that the count, the window and the events follow each
        // item that loses its selection. The items leave the multiple selection before ApplyView
        // switches Qt to single selection.
        if (!first) SetItemSelected(i, false, false);
        first = false;
      }
  }
  ApplyView();
}
void TListView::SetRowSelect(bool AValue) {
  FRowSelect = AValue;
  ApplyView();
}
void TListView::SetHideSelection(bool AValue) {
  FHideSelection = AValue;
  if (Inner()) Inner()->update();
}
void TListView::SetGridLines(bool AValue) {
  FGridLines = AValue;
  if (auto* v = static_cast<QTreeView*>(Inner())) v->viewport()->update();
}
void TListView::SetColumnClick(bool AValue) {
  FColumnClick = AValue;
  ApplyView();
}
void TListView::SetSortType(TSortType AValue) {
  FSortType = AValue;
  // Sorts what is already there. stNone and stData leave the present order as it is.
  if (AValue == stText || AValue == stBoth) AlphaSort();
}

// Copies the stored settings to the window and does nothing without one. The setters can therefore
// run before a window exists, and CreateWnd calls this to make up for it.
void TListView::ApplyView() {
  auto* v = static_cast<QTreeView*>(Inner());
  if (!v) return;
  v->setSelectionMode(FMultiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  v->setAllColumnsShowFocus(FRowSelect);
  QHeaderView* h = v->header();
  h->setVisible(FViewStyle == vsReport && FShowColumnHeaders && FColumns->Count() > 0);
  h->setSectionsClickable(FColumnClick);
  h->setStretchLastSection(false);
  // With a single caption column, Stretch makes it fill the width, so there is nothing to scroll
  // to sideways.
  if (FViewStyle != vsReport || FColumns->Count() == 0) {
    h->setSectionResizeMode(QHeaderView::Stretch);
  } else {
    // The header may have fewer sections than there are columns if the model hasn't been reset
    // yet, for instance during an update, so the loop stops at the smaller of the two counts.
    for (int32_t c = 0; c < FColumns->Count() && c < h->count(); ++c) {
      TListColumn* col = FColumns->Items(c);
      if (col->AutoSize()) {
        // An auto-sized column shares the remaining room and its stored Width isn't used. A column
        // set to Interactive takes its stored width and can then be dragged by the user.
        h->setSectionResizeMode(c, QHeaderView::Stretch);
      } else {
        h->setSectionResizeMode(c, QHeaderView::Interactive);
        h->resizeSection(c, col->Width());
      }
    }
  }
  v->viewport()->update();
}

void TListView::ColumnsChanged() {
  // The number of columns may have changed, and Qt learns that from a reset. A reset drops the
  // window's selection and current row, so PushSelection restores both from the items.
  if (FModel && !Updating()) {
    ++FSyncing;
    FModel->BeginReset();
    FModel->EndReset();
    --FSyncing;
    PushSelection();
  }
  ApplyView();
}

// Negative means A comes first. A handler in OnCompare replaces the caption comparison entirely,
// and if it leaves r alone the two items count as equal.
int32_t TListView::CompareItems(TListItem* A, TListItem* B) const {
  int32_t r = 0;
  if (OnCompare) OnCompare(const_cast<TListView*>(this), A, B, 0, r);
  else r = CompareText(A->Caption(), B->Caption());
  return r;
}

void TListView::Sort(const std::function<int32_t(TListItem*, TListItem*)>& ACompare) {
  auto& v = FItems->FItems;
  // A stable sort keeps items that compare equal in their earlier order, so sorting again and
  // again, as happens after text changes, doesn't shuffle them.
  std::stable_sort(v.begin(), v.end(), [&](TListItem* A, TListItem* B) { return ACompare(A, B) < 0; });
  // The reset gives the window the new order and restores the selection, which belongs to the
  // items and so moves with them. In an update this is left to EndUpdate.
  if (!Updating()) ItemsReset();
}

bool TListView::AlphaSort() {
  // Sorting waits until the update ends, so adding a thousand items under a text sort costs one
  // sort instead of a thousand. ItemsReset looks at the flag.
  if (Updating()) {
    FSortPending = true;
    return true;
  }
  Sort([this](TListItem* A, TListItem* B) { return CompareItems(A, B); });
  return true;
}

bool TListView::CustomSort(TLVCompare ASortProc, intptr_t AParam) {
  if (!ASortProc) {
    // Without a procedure the OnCompare handler decides and receives AParam, where AlphaSort would
    // pass it 0. With neither, this is a plain AlphaSort.
    if (!OnCompare) return AlphaSort();
    Sort([this, AParam](TListItem* A, TListItem* B) {
      int32_t r = 0;
      OnCompare(this, A, B, int32_t(AParam), r);
      return r;
    });
    return true;
  }
  // Unlike AlphaSort, a custom sort reorders the items at once even during an update, since the
  // procedure and its parameter aren't kept for later.
  Sort([ASortProc, AParam](TListItem* A, TListItem* B) { return ASortProc(A, B, AParam); });
  return true;
}

void TListView::ItemsInserted(int32_t AFirst, int32_t ACount) {
  const bool sorted = FSortType == stText || FSortType == stBoth;
  if (Updating()) {
    if (sorted) FSortPending = true;
    return;
  }
  if (FModel) {
    // The announced count grows between Begin and End, when Qt expects the change. The item itself
    // is already in the list by then.
    FModel->BeginInsert(AFirst, AFirst + ACount - 1);
    FShownCount += ACount;
    FModel->EndInsert();
  } else {
    FShownCount = FItems->Count();
  }
  // The new row is announced at the place it was inserted and then sorted into position. The sort
  // ends in a full reset, which is why adding many items is better done inside an update.
  if (sorted) AlphaSort();
}

void TListView::ItemsRemoving(int32_t AFirst, int32_t ACount) {
  if (Updating() || !FModel) return;
  // Qt makes the next row current and selected when the current one goes;
  // the items keep their own selection, so the window shows it again after.
  if (auto* v = static_cast<QTreeView*>(Inner())) {
    const int current = v->currentIndex().row();
    // Remembers whether the current row is among those going, because ItemsRemoved has to repair
    // the selection in that case only.
    FCurrentRemoved = current >= AFirst && current < AFirst + ACount;
    // An editor sits on the current row, so it is closed here, before Qt moves the current row on.
    if (FCurrentRemoved) static_cast<TEditingView*>(v)->DropEdit();
  }
  // Stays raised until ItemsRemoved lowers it, so the selection signals Qt sends during the
  // removal don't reach the items. The two methods therefore have to be called as a pair, with the
  // updating state unchanged in between.
  ++FSyncing;
  FModel->BeginRemove(AFirst, AFirst + ACount - 1);
}

void TListView::ItemsRemoved() {
  if (Updating()) return;
  if (!FModel) {
    FShownCount = FItems->Count();
    return;
  }
  // The new count takes effect before EndRemove, because Qt may ask for the row count from within
  // that call.
  FShownCount = FItems->Count();
  FModel->EndRemove();
  --FSyncing;
  if (FCurrentRemoved) {
    FCurrentRemoved = false;
    // The removed item still exists and may still be FFocused, but it is no longer in the list.
    // IndexOf gives -1 for it, so PushSelection clears the current row instead of pointing at a
    // neighbour.
    PushSelection();
  }
}

void TListView::ItemsReset() {
  if (Updating()) return;
  if (FSortPending) {
    FSortPending = false;
    auto& v = FItems->FItems;
    // Sorts directly instead of through Sort, which would end by calling ItemsReset again.
    std::stable_sort(v.begin(), v.end(), [this](TListItem* A, TListItem* B) { return CompareItems(A, B) < 0; });
  }
  if (!FModel) {
    FShownCount = FItems->Count();
    return;
  }
  ++FSyncing;
  // Brings the window fully up to date: new count, then layout, then selection. The last two come
  // after the reset because it throws away what the view had stored for its rows.
  FModel->BeginReset();
  FShownCount = FItems->Count();
  FModel->EndReset();
  --FSyncing;
  ApplyView();
  PushSelection();
}

void TListView::ItemChanged(TListItem* AItem, TItemChange AChange) {
  if (AChange == ctText && (FSortType == stText || FSortType == stBoth)) {
    // A new text may belong elsewhere in the order, so everything is sorted again. That ends in a
    // reset, or is noted for later in an update, and no separate repaint of the row is needed.
    AlphaSort();
  } else if (FModel && !Updating()) {
    const int32_t row = AItem->Index();
    if (row >= 0 && row < FShownCount) FModel->RowChanged(row);
  }
  // The event comes last, when the window already shows the new state, and it is raised during
  // updates too.
  if (OnChange) OnChange(this, AItem, AChange);
}

// Tidies up for an item being destroyed, however it came to be: by Delete, by Clear or with the
// control. The selection count drops without OnChange or OnSelectItem being raised.
void TListView::ItemGoing(TListItem* AItem) {
  if (AItem->FSelected) --FSelCount;
  if (FFocused == AItem) FFocused = nullptr;
  if (FModel) FModel->ItemGone(AItem);
}

void TListView::PushSelection() {
  auto* v = static_cast<QTreeView*>(Inner());
  // Without a window or in an update there is nothing to push to. CreateWnd and ItemsReset call
  // this again when that has changed.
  if (!v || !FModel || Updating()) return;
  FSelectionPending = false;
  ++FSyncing;
  QItemSelection sel;
  const int last = FModel->columnCount({}) - 1;
  const auto& items = FItems->FItems;
  // Gathers neighbouring selected items into one range each. With items 1, 2, 3 and 7 selected,
  // the first pass makes the range 1 to 3 and goes on at 4, and a later one makes 7 to 7, so Qt
  // receives two ranges instead of four.
  for (int32_t i = 0; i < FShownCount;) {
    if (!items[size_t(i)]->FSelected) {
      ++i;
      continue;
    }
    int32_t j = i;
    while (j + 1 < FShownCount && items[size_t(j + 1)]->FSelected) ++j;
    sel.select(FModel->index(i, 0), FModel->index(j, last));
    i = j + 1;
  }
  // The count starts afresh at the number of merged ranges, so single changes can go straight to
  // the window again if it is small.
  FViewRanges = int32_t(sel.size());
  v->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
  const int32_t f = FFocused ? FItems->IndexOf(FFocused) : -1;
  // NoUpdate moves the current row without touching the selection just set, since the focused item
  // need not be selected.
  if (f >= 0 && f < FShownCount) v->selectionModel()->setCurrentIndex(FModel->index(f, 0), QItemSelectionModel::NoUpdate);
  else v->selectionModel()->clearCurrentIndex();
  --FSyncing;
}

void TListView::SetItemSelected(TListItem* AItem, bool AValue, bool AFromView) {
  if (AItem->FSelected == AValue) return;
  // In single selection the others are switched off first, and each raises its own events. If the
  // change comes from the view, Qt has already dealt with the old row. The loop runs over a copy
  // of the list, because handlers may insert or remove items meanwhile.
  if (AValue && !FMultiSelect && !AFromView)
    for (TListItem* i : std::vector<TListItem*>(FItems->FItems))
      if (i != AItem && i->FSelected) SetItemSelected(i, false, false);
  // State and count change before the window is told and before the events, so a handler that asks
  // for Selected or SelCount sees the new values.
  AItem->FSelected = AValue;
  FSelCount += AValue ? 1 : -1;
  if (!AFromView && FModel && !Updating()) {
    // Qt's selection model spends the count of its ranges on every change,
    // and each row changed alone is a range of its own: rows selected one by
    // one would cost their square. While the window holds a few ranges a
    // change goes to it at once; past that the window is handed the items'
    // selection whole, before its next input or at the next turn of the loop.
    if (auto* v = static_cast<QTreeView*>(Inner())) {
      // Once a push is pending, later changes need no call to the window: PushSelection reads the
      // items' state when it runs and so picks them all up.
      if (FSelectionPending || FViewRanges >= KDirectSelectionRanges) {
        if (!FSelectionPending) {
          FSelectionPending = true;
          static_cast<TEditingView*>(v)->RunBeforeInputSoon();
        }
      } else if (const int32_t row = AItem->Index(); row >= 0 && row < FShownCount) {
        ++FSyncing;
        // Counts the ranges upwards even for a deselection, which can split one range in two. The
        // number is an upper estimate until the next PushSelection sets it right.
        ++FViewRanges;
        v->selectionModel()->select(FModel->index(row, 0), (AValue ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                                              QItemSelectionModel::Rows);
        --FSyncing;
      }
    }
  }
  // Both events follow a change from the program as well as one from the window. The early return
  // at the top keeps a repeated setting silent and stops handlers that set the same value from
  // recursing.
  if (OnChange) OnChange(this, AItem, ctState);
  if (OnSelectItem) OnSelectItem(this, AItem, AValue);
}

// Returns the first selected item in list order, which under multiple selection need not be the
// one chosen last.
TListItem* TListView::Selected() const {
  for (TListItem* i : FItems->FItems)
    if (i->FSelected) return i;
  return nullptr;
}

void TListView::SetSelected(TListItem* AItem) {
  // The others lose their selection before AItem gains it, under multiple selection too, so
  // exactly AItem is left. Null clears everything.
  for (TListItem* i : std::vector<TListItem*>(FItems->FItems))
    if (i != AItem && i->FSelected) SetItemSelected(i, false, false);
  if (AItem) SetItemSelected(AItem, true, false);
}

int32_t TListView::SelCount() const { return FSelCount; }

void TListView::ClearSelection() { SetSelected(nullptr); }

void TListView::SelectAll() {
  if (!FMultiSelect) return;
  // Each item raises its own events. The window gets the first few changes one by one and the rest
  // in one push, as SetItemSelected arranges.
  for (TListItem* i : std::vector<TListItem*>(FItems->FItems)) SetItemSelected(i, true, false);
}

void TListView::SetItemFocused(TListItem* AItem) {
  FFocused = AItem;
  // Focus is shown through the window's current row, which PushSelection sets along with the
  // selection.
  if (FModel && !Updating()) PushSelection();
}

// X and Y are in the control's coordinates and are mapped to the viewport. Points over the header
// or the frame fall outside it and give null, as does any point while an update is open.
TListItem* TListView::GetItemAt(int32_t X, int32_t Y) const {
  auto* v = static_cast<QTreeView*>(Inner());
  if (!v || Updating()) return nullptr;
  SyncLayout();
  const QPoint p = v->viewport()->mapFrom(Widget(), QPoint(X, Y));
  if (!v->viewport()->rect().contains(p)) return nullptr;
  const QModelIndex i = v->indexAt(p);
  if (!i.isValid() || i.row() >= FItems->Count()) return nullptr;
  return FItems->Item(i.row());
}

THitTests TListView::GetHitTestInfoAt(int32_t X, int32_t Y) const {
  THitTests r;
  auto* v = static_cast<QTreeView*>(Inner());
  if (!v) return {htNowhere};
  SyncLayout();
  const QPoint p = v->viewport()->mapFrom(Widget(), QPoint(X, Y));
  const QRect area = v->viewport()->rect();
  if (p.y() < area.top()) r.Include(htAbove);
  if (p.y() > area.bottom()) r.Include(htBelow);
  if (p.x() < area.left()) r.Include(htToLeft);
  if (p.x() > area.right()) r.Include(htToRight);
  // Outside the viewport one or two directions come back, such as htAbove with htToLeft beyond the
  // upper left corner, and no item is looked for.
  if (!r.IsEmpty()) return r;
  const QModelIndex i = Updating() ? QModelIndex() : v->indexAt(p);
  if (!i.isValid() || i.row() >= FItems->Count()) return {htNowhere};
  TListItem* item = FItems->Item(i.row());
  const QRect cell = v->visualRect(FModel->index(i.row(), 0));
  const TItemParts parts = ItemParts(const_cast<TListView*>(this), item, cell, v->fontMetrics());
  // The parts are tried from left to right. With row select, or in a column after the first, any
  // point that isn't on an image counts as the label; otherwise the empty space beside the caption
  // is htNowhere.
  if (parts.State.isValid() && parts.State.contains(p)) r.Include(htOnStateIcon);
  else if (parts.Icon.isValid() && parts.Icon.contains(p)) r.Include(htOnIcon);
  else if (parts.Label.contains(p) || FRowSelect || i.column() > 0) r.Include(htOnLabel);
  else return {htNowhere};
  r.Include(htOnItem);
  return r;
}

// Compares without regard to case, either whole captions or their beginnings. With 5 items, a
// start at 2, not inclusive and with wrapping, the order is 3, 4, 0, 1, 2, so the start item is
// tried last.
TListItem* TListView::FindCaption(int32_t AStartIndex, const String& AValue, bool APartial, bool AInclusive,
                                  bool AWrap) const {
  const int32_t n = FItems->Count();
  if (n == 0) return nullptr;
  int32_t start = std::clamp(AStartIndex, 0, n - 1);
  if (!AInclusive) ++start;
  const QString want = Q(AValue);
  auto match = [&](TListItem* i) {
    const QString c = Q(i->Caption());
    return APartial ? c.startsWith(want, Qt::CaseInsensitive) : c.compare(want, Qt::CaseInsensitive) == 0;
  };
  for (int32_t k = start; k < n; ++k)
    if (match(FItems->Item(k))) return FItems->Item(k);
  if (AWrap)
    for (int32_t k = 0; k < std::min(start, n); ++k)
      if (match(FItems->Item(k))) return FItems->Item(k);
  return nullptr;
}

// Searches in the same order as FindCaption but compares the data pointers themselves, so null
// finds the first item without data.
TListItem* TListView::FindData(int32_t AStartIndex, void* AValue, bool AInclusive, bool AWrap) const {
  const int32_t n = FItems->Count();
  if (n == 0) return nullptr;
  int32_t start = std::clamp(AStartIndex, 0, n - 1);
  if (!AInclusive) ++start;
  for (int32_t k = start; k < n; ++k)
    if (FItems->Item(k)->Data() == AValue) return FItems->Item(k);
  if (AWrap)
    for (int32_t k = 0; k < std::min(start, n); ++k)
      if (FItems->Item(k)->Data() == AValue) return FItems->Item(k);
  return nullptr;
}

void TListView::WMGetDlgCode(TMessage& M) {
  TQtHostedControl::WMGetDlgCode(M);
  // With the caption editor open, Enter and Escape are claimed for this control, so they end the
  // edit instead of pressing the dialog's default or cancel button.
  if (IsEditing() && (M.WParam == VK_RETURN || M.WParam == VK_ESCAPE)) M.Result |= DLGC_WANTALLKEYS;
}

bool TListView::IsEditing() const {
  auto* v = static_cast<QTreeView*>(Inner());
  return v && static_cast<TEditingView*>(v)->Editing();
}

TListItem* TListView::TopItem() const {
  auto* v = static_cast<QTreeView*>(Inner());
  // Without a window nothing is scrolled, so the first item is the top one. During an update the
  // window's rows can't be relied on and the same answer is given.
  if (!v || Updating()) return FItems->Count() ? FItems->Item(0) : nullptr;
  SyncLayout();
  const QModelIndex i = v->indexAt(QPoint(2, 1));
  return i.isValid() && i.row() < FItems->Count() ? FItems->Item(i.row()) : nullptr;
}

int32_t TListView::VisibleRowCount() const {
  auto* v = static_cast<QTreeView*>(Inner());
  if (!v) return 0;
  SyncLayout();
  QStyleOptionViewItem o;
  const int h = std::max(1, v->itemDelegate()->sizeHint(o, {}).height());
  // Whole rows only: a viewport of 100 pixels with rows of 17 gives 5, and the strip of 15 left
  // over isn't counted. The max before it prevents a division by zero.
  return v->viewport()->height() / h;
}

void TListView::PaintCell(void* APainter, int32_t ARow, int32_t AColumn, const TRect& ARect, bool AViewFocused) {
  auto& p = *static_cast<QPainter*>(APainter);
  const QRect cell(ARect.Left, ARect.Top, ARect.Width(), ARect.Height());
  // A row announced to Qt may have no item behind it during an update, and it is then painted as
  // plain background.
  if (ARow >= FItems->Count()) {
    p.fillRect(cell, ToQColor(FColor));
    return;
  }
  TListItem* item = FItems->Item(ARow);
  // A selected item loses its mark when the view isn't focused and HideSelection is on. With
  // HideSelection off it stays marked in the grey of clBtnFace. Without row select the mark is
  // confined to the first column.
  const bool shown = item->FSelected && (AViewFocused || !FHideSelection);
  const bool mark = shown && (AColumn == 0 || FRowSelect);
  const QColor back = ToQColor(FColor);
  const QColor sel = ToQColor(AViewFocused ? clHighlight : clBtnFace);
  const QColor selText = ToQColor(AViewFocused ? clHighlightText : clWindowText);
  p.fillRect(cell, back);
  p.setFont(static_cast<QWidget*>(Inner())->font());
  const QFontMetrics fm = p.fontMetrics();
  if (AColumn == 0) {
    const TItemParts parts = ItemParts(this, item, cell, fm);
    // Under row select the highlight goes down before the images, so they are drawn on top of it.
    // Otherwise only the label is filled, further below, and the images keep the normal
    // background.
    if (FRowSelect && mark) p.fillRect(cell, sel);
    if (parts.State.isValid())
      DrawListImage(p, FStateImages, item->StateIndex(), parts.State.left(),
                    parts.State.top() + (parts.State.height() - FStateImages->Height()) / 2);
    if (parts.Icon.isValid())
      DrawListImage(p, FSmallImages, item->ImageIndex(), parts.Icon.left(),
                    parts.Icon.top() + (parts.Icon.height() - FSmallImages->Height()) / 2);
    if (mark && !FRowSelect) p.fillRect(parts.Label, sel);
    p.setPen(mark ? selText : ToQColor(Font()->Color()));
    const QRect text = parts.Label.adjusted(2, 0, 0, 0);
    // The text may run to the end of the cell, not just of the label, and is shortened with an
    // ellipsis if it doesn't fit.
    const QRect room(text.left(), cell.top(), std::max(0, cell.right() - text.left()), cell.height());
    p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(Q(item->Caption()), Qt::ElideRight, room.width()));
    if (item == FFocused && AViewFocused) {
      QPen pen(selText);
      pen.setStyle(Qt::DotLine);
      p.setPen(pen);
      // drawRect puts its right and bottom lines one pixel beyond the given size, so the rectangle
      // is shrunk by one to keep the dotted frame inside the cell.
      p.drawRect((FRowSelect ? cell : parts.Label).adjusted(0, 0, -1, -1));
    }
  } else {
    if (mark) p.fillRect(cell, sel);
    const int sub = AColumn - 1;
    const String text = sub < item->SubItems()->Count() ? item->SubItems()->Strings(sub) : String();
    // A cell beyond the defined columns is aligned to the left. The first column is drawn to the
    // left whatever its Alignment says, though its header does follow the setting.
    TAlignment a = AColumn < FColumns->Count() ? FColumns->Items(AColumn)->Alignment() : taLeftJustify;
    const QRect room = cell.adjusted(6, 0, -6, 0);
    p.setPen(mark ? selText : ToQColor(Font()->Color()));
    p.drawText(room,
               (a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft) |
                   Qt::AlignVCenter,
               fm.elidedText(Q(text), Qt::ElideRight, room.width()));
  }
  // Each cell draws its own bottom and right edge, and the neighbouring cells complete the grid.
  // Drawn last, the lines also cross the highlight.
  if (FGridLines) {
    p.setPen(ToQColor(clBtnFace));
    p.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
    p.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
  }
}

QWidget* TListView::CreateInner(QWidget* AParent) {
  auto* v = new TListTreeView(AParent);
  v->setRootIsDecorated(false);
  v->setItemsExpandable(false);
  v->setUniformRowHeights(true);
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  v->setFrameShape(QFrame::StyledPanel);
  v->header()->setSectionsMovable(false);
  v->header()->setMinimumSectionSize(0);
  // The model and the delegate are children of the view and are deleted with it, so InnerGoing has
  // to forget FModel.
  FModel = new VCLDetail::TListViewModel(this, v);
  // In an update the earlier count is kept, as it would be with a window already open; ItemsReset
  // corrects it at the end.
  FShownCount = Updating() ? FShownCount : FItems->Count();
  v->setModel(FModel);
  v->setItemDelegate(new TListDelegate(this, v));
  // Delivers a postponed selection before the view handles input, so a click or key acts on the
  // items' real selection and not on an outdated one.
  v->BeforeInput = [this] {
    if (FSelectionPending) PushSelection();
  };
  QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, v,
                   [this](const QItemSelection& ASelected, const QItemSelection& ADeselected) {
                     // Signals caused by the control's own pushes are dropped. Without this they
                     // would write the window's passing state back to the items, such as the empty
                     // selection in the middle of a reset.
                     if (Syncing() || Updating()) return;
                     FViewRanges += int32_t(ASelected.size() + ADeselected.size());
                     auto apply = [this](const QItemSelection& ASel, bool AValue) {
                       for (const QItemSelectionRange& r : ASel)
                         for (int row = r.top(); row <= r.bottom() && row < FItems->Count(); ++row)
                           SetItemSelected(FItems->Item(row), AValue, true);
                     };
                     // Deselection goes first, so when one row replaces another the count goes
                     // from 1 to 0 to 1, and handlers hear of the loss before the gain.
                     apply(ADeselected, false);
                     apply(ASelected, true);
                   });
  QObject::connect(v->selectionModel(), &QItemSelectionModel::currentChanged, v,
                   [this](const QModelIndex& ACurrent, const QModelIndex&) {
                     if (Syncing() || Updating()) return;
                     // Sets the field directly instead of through SetItemFocused, which would push
                     // the selection back into the window the change came from.
                     FFocused = ACurrent.isValid() && ACurrent.row() < FItems->Count() ? FItems->Item(ACurrent.row()) : nullptr;
                   });
  QObject::connect(v->header(), &QHeaderView::sectionClicked, v, [this](int ASection) {
    if (FColumnClick && OnColumnClick && ASection < FColumns->Count()) OnColumnClick(this, FColumns->Items(ASection));
  });
  QObject::connect(v->header(), &QHeaderView::sectionResized, v, [this](int ASection, int, int ANew) {
    // A width the user drags is stored in the column. For an auto-sized column the header computes
    // the width, so it isn't taken over.
    if (ASection < FColumns->Count() && !FColumns->Items(ASection)->AutoSize())
      const_cast<TListColumn*>(FColumns->Items(ASection))->SetWidthQuiet(ANew);
  });
  return v;
}

void TListView::CreateWnd() {
  TQtHostedControl::CreateWnd();
  // Items, selection and settings may all have been given before there was a window, so both
  // pushes run once it exists.
  ApplyView();
  PushSelection();
}

void TListView::InnerGoing() {
  // The callback captures the control and the window may live on for a moment, so it is cut off
  // here. With FModel null the item methods fall back to keeping the bare count, and a pending
  // push is dropped because CreateWnd does a full one.
  if (auto* v = static_cast<TEditingView*>(Inner())) v->BeforeInput = nullptr;
  FModel = nullptr;
  FSelectionPending = false;
}

// ===========================================================================
// Tree view

namespace VCLDetail {

// Each index carries its node's address as internal pointer, and the row of a parent comes from
// the node's FIndex. This works only while FIndex matches the node's place among its siblings, so
// any change to a sibling list must be followed by Renumber before Qt asks again.
class TTreeViewModel : public QAbstractItemModel {
public:
  TTreeViewModel(TTreeView* AView, QObject* AParent) : QAbstractItemModel(AParent), FView(AView) {}
  QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent) const override {
    // During an update the model shows no rows at all, so the window can't reach nodes that are
    // being moved or freed.
    if (FView->Updating() || AColumn != 0) return {};
    auto& sib = FView->Items()->SiblingsOf(NodeOf(AParent));
    if (ARow < 0 || ARow >= int(sib.size())) return {};
    return createIndex(ARow, 0, sib[size_t(ARow)]);
  }
  QModelIndex parent(const QModelIndex& AChild) const override {
    TTreeNode* n = NodeOf(AChild);
    // A root node has no FParent, and an invalid index is how Qt expresses the top level.
    if (!n || !n->FParent) return {};
    return createIndex(n->FParent->FIndex, 0, n->FParent);
  }
  int rowCount(const QModelIndex& AParent) const override {
    if (FView->Updating() || AParent.column() > 0) return 0;
    return int(FView->Items()->SiblingsOf(NodeOf(AParent)).size());
  }
  int columnCount(const QModelIndex&) const override { return 1; }
  QVariant data(const QModelIndex& AIndex, int ARole) const override {
    TTreeNode* n = NodeOf(AIndex);
    if (!n || (ARole != Qt::DisplayRole && ARole != Qt::EditRole)) return {};
    return Q(n->Text());
  }
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (AIndex.isValid() && !FView->ReadOnly()) f |= Qt::ItemIsEditable;
    return f;
  }
  bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override {
    TTreeNode* n = NodeOf(AIndex);
    if (!n || ARole != Qt::EditRole) return false;
    String text = S(AValue.toString());
    FEdited = n; // OnEdited may delete it (NodeGone forgets it then)
    if (FView->OnEdited) FView->OnEdited(FView, n, text);
    // FEdited was cleared by NodeGone if the handler deleted the node, so the comparison never
    // touches freed memory. SetText may sort the siblings and reset the model on the way.
    if (FEdited == n) n->SetText(text);
    FEdited = nullptr;
    return true;
  }
  void NodeGone(const TTreeNode* ANode) {
    if (FEdited == ANode) FEdited = nullptr;
  }
  static TTreeNode* NodeOf(const QModelIndex& AIndex) {
    return AIndex.isValid() ? static_cast<TTreeNode*>(AIndex.internalPointer()) : nullptr;
  }
  QModelIndex IndexOf(TTreeNode* ANode) const {
    // Null stands for the invisible root, which is what Qt expects as the parent of root nodes.
    return ANode && !FView->Updating() ? createIndex(ANode->FIndex, 0, ANode) : QModelIndex();
  }
  void BeginInsert(TTreeNode* AParent, int ARow) { beginInsertRows(IndexOf(AParent), ARow, ARow); }
  void EndInsert() { endInsertRows(); }
  void BeginRemove(TTreeNode* ANode) { beginRemoveRows(IndexOf(ANode->FParent), ANode->FIndex, ANode->FIndex); }
  void EndRemove() { endRemoveRows(); }
  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  void NodeChanged(TTreeNode* ANode) {
    const QModelIndex i = IndexOf(ANode);
    emit dataChanged(i, i);
  }

private:
  TTreeView* FView;
  const TTreeNode* FEdited = nullptr; // the node whose edit is being applied
};

} // namespace VCLDetail

namespace {

using VCLDetail::TTreeViewModel;

class TTreeQView : public TEditingView {
public:
  TTreeQView(TTreeView* AView, QWidget* AParent) : TEditingView(AParent), FView(AView) {}

protected:
  void paintEvent(QPaintEvent* AEvent) override {
    if (FView->OnCustomDraw || FView->OnAdvancedCustomDraw) {
      QPainter p(viewport());
      // The background is drawn once before the rows, and only if a handler wants it. If a handler
      // answers that the default drawing shouldn't follow, the rows are skipped and what it drew
      // is all that shows.
      const bool go = FView->PaintBackground(&p, R(viewport()->rect()));
      // The painter has to end here, because QTreeView opens its own on the same viewport and Qt
      // allows one at a time.
      p.end();
      if (!go) return;
    }
    QTreeView::paintEvent(AEvent);
  }
  // The branch area belongs to the node's own painting (PaintNode).
  void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

private:
  TTreeView* FView;
};

class TTreeDelegate : public QStyledItemDelegate {
public:
  TTreeDelegate(TTreeView* AView, QAbstractItemView* AParent) : QStyledItemDelegate(AParent), FView(AView), FOwner(AParent) {}
  QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex&) const override {
    return QSize(AOption.rect.width(), FView->RowHeight());
  }
  void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
    if (TTreeNode* n = TTreeViewModel::NodeOf(AIndex)) FView->PaintNode(APainter, n, R(AOption.rect), FOwner->hasFocus());
  }
  // Works like the list's: a refusal in OnEditing yields no editor, and TTreeNode::EditText then
  // returns false.
  QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
    TTreeNode* n = TTreeViewModel::NodeOf(AIndex);
    if (!n) return nullptr;
    bool allow = true;
    if (FView->OnEditing) FView->OnEditing(FView, n, allow);
    if (!allow) return nullptr;
    return QStyledItemDelegate::createEditor(AParent, AOption, AIndex);
  }

private:
  TTreeView* FView;
  QAbstractItemView* FOwner;
};

// Restores the rule that a node's FIndex is its place among its siblings. Starting at AFrom saves
// work, as nodes before an insertion or removal keep their place.
void Renumber(std::vector<TTreeNode*>& ASiblings, size_t AFrom) {
  for (size_t i = AFrom; i < ASiblings.size(); ++i) ASiblings[i]->FIndex = int32_t(i);
}

int32_t TextWidthOf(TFont* AFont, const String& AText) {
  // Measures on the canvas of a throwaway bitmap, so no window is needed and the result comes from
  // the same kind of canvas that PaintNode draws the text on.
  TBitmap* b = TBitmap::Create(1, 1);
  b->Canvas()->Font()->Assign(AFont);
  const int32_t w = b->Canvas()->TextWidth(AText);
  b->Free();
  return w;
}

} // namespace

// ---------------------------------------------------------------------------

TTreeNode::TTreeNode(TTreeNodes* AOwner, TTreeNode* AParent) : FParent(AParent), FOwner(AOwner) {}

TTreeNode::~TTreeNode() {
  // Children go before their parent, so destroying one node takes down its whole branch. Each of
  // them lowers FCount and reports to NodeGoing, which drops the selection if it was there.
  for (TTreeNode* c : FChildren) c->Free();
  FChildren.clear();
  --FOwner->FCount;
  FOwner->Owner()->NodeGoing(this);
}

TTreeView* TTreeNode::TreeView() const { return FOwner->Owner(); }

void TTreeNode::SetText(const String& AValue) {
  if (FText == AValue) return;
  FText = AValue;
  TreeView()->NodeChanged(this);
}

void TTreeNode::SetImageIndex(int32_t AValue) {
  FImageIndex = AValue;
  TreeView()->NodeChanged(this);
}

void TTreeNode::SetSelectedIndex(int32_t AValue) {
  FSelectedIndex = AValue;
  TreeView()->NodeChanged(this);
}

TTreeNode* TTreeNode::Item(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  return FChildren[size_t(AIndex)];
}

TTreeNode* TTreeNode::GetNextSibling() const {
  const auto& sib = FOwner->SiblingsOf(FParent);
  // Relies on FIndex for direct access, so the sibling list need not be searched. The size_t
  // addition keeps the comparison with size() unsigned.
  return size_t(FIndex) + 1 < sib.size() ? sib[size_t(FIndex) + 1] : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
  const auto& sib = FOwner->SiblingsOf(FParent);
  return FIndex > 0 ? sib[size_t(FIndex) - 1] : nullptr;
}

// Gives the order in which a fully expanded tree reads from top to bottom: first child, else next
// sibling, else the next sibling of the nearest ancestor that has one. For A with child B,
// followed by root C, it goes A, B, C, null. Collapsed branches are walked too.
TTreeNode* TTreeNode::GetNext() const {
  if (!FChildren.empty()) return FChildren.front();
  for (const TTreeNode* n = this; n; n = n->FParent)
    if (TTreeNode* s = n->GetNextSibling()) return s;
  return nullptr;
}

int32_t TTreeNode::Index() const { return FIndex; }

// Counts by walking from the first node, so the cost grows with the position. Asking for it inside
// a loop over all nodes costs their square.
int32_t TTreeNode::AbsoluteIndex() const {
  int32_t i = 0;
  for (TTreeNode* n = FOwner->GetFirstNode(); n; n = n->GetNext(), ++i)
    if (n == this) return i;
  return -1;
}

int32_t TTreeNode::Level() const {
  int32_t l = 0;
  for (TTreeNode* p = FParent; p; p = p->FParent) ++l;
  return l;
}

void TTreeNode::SetExpanded(bool AValue) {
  // The flag is kept even for a node without children. TTreeView::NodeInserted uses it to open the
  // node in the window when its first child arrives.
  if (FExpanded == AValue) return;
  FExpanded = AValue;
  TreeView()->NodeExpandedChanged(this);
}

void TTreeNode::Expand(bool ARecurse) {
  SetExpanded(true);
  // Loops over a copy, because OnExpanded handlers often add children and would otherwise
  // invalidate the iteration.
  if (ARecurse)
    for (TTreeNode* c : std::vector<TTreeNode*>(FChildren)) c->Expand(true);
}

void TTreeNode::Collapse(bool ARecurse) {
  SetExpanded(false);
  if (ARecurse)
    for (TTreeNode* c : std::vector<TTreeNode*>(FChildren)) c->Collapse(true);
}

bool TTreeNode::Selected() const { return TreeView()->Selected() == this; }

void TTreeNode::SetSelected(bool AValue) {
  // Deselecting does something only if this node is the selected one; it then leaves the tree
  // without a selection.
  if (AValue) TreeView()->SetSelected(this);
  else if (Selected()) TreeView()->SetSelected(nullptr);
}

// Tells whether all ancestors are expanded. It says nothing about scrolling: a visible node may
// lie outside the viewport.
bool TTreeNode::IsVisible() const {
  for (TTreeNode* p = FParent; p; p = p->FParent)
    if (!p->FExpanded) return false;
  return true;
}

TRect TTreeNode::DisplayRect(bool ATextOnly) const {
  TTreeView* tv = TreeView();
  auto* v = static_cast<QTreeView*>(tv->Inner());
  if (!v || tv->Updating() || !IsVisible()) return {};
  tv->SyncLayout();
  const QModelIndex i = static_cast<TTreeViewModel*>(v->model())->IndexOf(const_cast<TTreeNode*>(this));
  QRect r = v->visualRect(i);
  if (!r.isValid()) return {};
  const QPoint o = v->viewport()->mapTo(tv->Widget(), r.topLeft());
  const TRect item{o.x(), o.y(), o.x() + r.width(), o.y() + r.height()};
  // The full form spans the viewport's width, not just from the indent onward.
  if (!ATextOnly) return {v->viewport()->mapTo(tv->Widget(), QPoint(0, 0)).x(), item.Top,
                          v->viewport()->mapTo(tv->Widget(), QPoint(v->viewport()->width(), 0)).x(), item.Bottom};
  int32_t x = item.Left;
  if (TCustomImageList* l = tv->Images()) x += l->Width() + 3;
  // The text starts after the image and a gap of 3, and is as wide as the text plus 4, the same
  // sums as in LabelRect. With the item at 20, images 16 wide and text of 50, it runs from 39 to
  // 93, unless the item ends earlier.
  return {x, item.Top, std::min(item.Right, x + TextWidthOf(tv->Font(), FText) + 4), item.Bottom};
}

void TTreeNode::MakeVisible() {
  // Opens the ancestors first, since Qt can't scroll to a row inside a collapsed branch. This
  // raises OnExpanded for each one that was closed.
  for (TTreeNode* p = FParent; p; p = p->FParent) p->SetExpanded(true);
  TTreeView* tv = TreeView();
  if (auto* v = static_cast<QTreeView*>(tv->Inner()); v && !tv->Updating())
    v->scrollTo(static_cast<TTreeViewModel*>(v->model())->IndexOf(this), QAbstractItemView::EnsureVisible);
}

bool TTreeNode::EditText() {
  TTreeView* tv = TreeView();
  auto* v = static_cast<QTreeView*>(tv->Inner());
  if (!v || tv->ReadOnly() || tv->Updating()) return false;
  // The branch is opened and scrolled into view before the editor appears, and the node becomes
  // current because the code that closes editors looks at the current index.
  MakeVisible();
  const QModelIndex i = static_cast<TTreeViewModel*>(v->model())->IndexOf(this);
  v->setCurrentIndex(i);
  v->edit(i);
  return tv->IsEditing();
}

void TTreeNode::Delete() { FOwner->Delete(this); }

void TTreeNode::DeleteChildren() {
  while (!FChildren.empty()) FOwner->Delete(FChildren.back());
}

// ---------------------------------------------------------------------------

TTreeNodes::~TTreeNodes() {
  for (TTreeNode* n : FRoots) n->Free();
  FRoots.clear();
}

// All the Add and Insert methods end here. With a text sort on, the place they ask for is ignored
// and the comparison decides it. The node gets its text and data first, because both the search
// below and the window may read them.
TTreeNode* TTreeNodes::InsertAt(TTreeNode* AParent, size_t AIndex, const String& AText, void* AData) {
  TTreeNode* node = TTreeNode::Create(this, AParent);
  node->FText = AText;
  node->SetData(AData);
  auto& sib = SiblingsOf(AParent);
  // upper_bound puts the node behind those that compare equal: "b" among "a", "b", "b", "d" lands
  // at 3. It depends on the siblings being sorted already, which SetSortType and NodeChanged see
  // to.
  if (FOwner->SortType() == stText || FOwner->SortType() == stBoth)
    AIndex = size_t(std::upper_bound(sib.begin(), sib.end(), node,
                                     [this](TTreeNode* A, TTreeNode* B) { return FOwner->CompareNodes(A, B) < 0; }) -
                    sib.begin());
  AIndex = std::min(AIndex, sib.size());
  // Announced before the list changes, because Qt requires the Begin call to come while the old
  // rows still stand. Renumbering has to be done before NodeInserted, where Qt reads the new
  // indexes.
  FOwner->NodeInserting(AParent, int32_t(AIndex));
  sib.insert(sib.begin() + ptrdiff_t(AIndex), node);
  Renumber(sib, AIndex);
  ++FCount;
  FOwner->NodeInserted(node);
  return node;
}

TTreeNode* TTreeNodes::Add(TTreeNode* ASibling, const String& AText) { return AddObject(ASibling, AText, nullptr); }

TTreeNode* TTreeNodes::AddObject(TTreeNode* ASibling, const String& AText, void* AData) {
  TTreeNode* parent = ASibling ? ASibling->Parent() : nullptr;
  return InsertAt(parent, SiblingsOf(parent).size(), AText, AData);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* ASibling, const String& AText) {
  return InsertAt(ASibling ? ASibling->Parent() : nullptr, 0, AText, nullptr);
}

TTreeNode* TTreeNodes::Insert(TTreeNode* ASibling, const String& AText) {
  // Without a sibling there is no place to insert before, so the node is added at the end of the
  // roots.
  if (!ASibling) return Add(nullptr, AText);
  return InsertAt(ASibling->Parent(), size_t(ASibling->Index()), AText, nullptr);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* AParent, const String& AText) { return AddChildObject(AParent, AText, nullptr); }

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* AParent, const String& AText, void* AData) {
  return InsertAt(AParent, SiblingsOf(AParent).size(), AText, AData);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* AParent, const String& AText) { return InsertAt(AParent, 0, AText, nullptr); }

void TTreeNodes::Delete(TTreeNode* ANode) {
  if (!ANode) return;
  auto& sib = SiblingsOf(ANode->Parent());
  // The place is read before the node leaves the list and is used both to erase it and to renumber
  // what follows.
  const size_t at = size_t(ANode->Index());
  // The order is fixed: the window is told, the list shrinks and is renumbered, the window
  // finishes, and then the node is freed with its children. NodesDeleted comes last, when
  // FSelected has been cleared if it pointed into the branch.
  FOwner->NodeRemoving(ANode);
  sib.erase(sib.begin() + ptrdiff_t(at));
  Renumber(sib, at);
  FOwner->NodeRemoved();
  ANode->Free();
  FOwner->NodesDeleted();
}

void TTreeNodes::Clear() {
  std::vector<TTreeNode*> gone;
  gone.swap(FRoots);
  // The window is reset to an empty tree while the old nodes still exist, because PushState walks
  // the selected node's parents to see whether it still belongs. They are freed after that.
  FOwner->ItemsReset();
  for (TTreeNode* n : gone) n->Free();
}

// Counts in GetNext order across all levels, so reaching index n takes n steps; GetNext is the
// cheaper way to visit all nodes. A negative index leaves the loop unrun and then throws.
TTreeNode* TTreeNodes::Item(int32_t AIndex) const {
  TTreeNode* n = GetFirstNode();
  for (int32_t i = 0; n && i < AIndex; ++i) n = n->GetNext();
  if (AIndex < 0 || !n) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  return n;
}

void TTreeNodes::BeginUpdate() {
  if (FUpdateCount++ == 0) {
    // The window lets go of the nodes for the update's length.
    --FUpdateCount;
    // The count is taken back to zero around this call because ItemsReset does nothing during an
    // update. Once it is raised again, the model reports an empty tree until EndUpdate.
    FOwner->ItemsReset();
    ++FUpdateCount;
  }
}

void TTreeNodes::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (FUpdateCount == 1) {
    // The count has to reach zero before the reset, or ItemsReset would return at once and the
    // window would stay empty. Inner levels of nested updates just count down.
    FUpdateCount = 0;
    FOwner->ItemsReset();
    return;
  }
  --FUpdateCount;
}

// ---------------------------------------------------------------------------

TTreeView::TTreeView(TComponent* AOwner) : TQtHostedControl(AOwner), FItems(TTreeNodes::Create(this)) {
  SetBounds(0, 0, 121, 97);
  FColor = clWindow;
  FControlStyle.Exclude(csCaptureMouse);
}

TTreeView::~TTreeView() { FreeAndNil(FItems); }

void TTreeView::Notification(TComponent* AComponent, TOperation AOperation) {
  TQtHostedControl::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == FImages) SetImages(nullptr);
}

void TTreeView::SetImages(TCustomImageList* AValue) {
  FImages = AValue;
  if (AValue) AValue->FreeNotification(this);
  ItemsReset();
}

void TTreeView::SetIndent(int32_t AValue) {
  FIndent = std::max(0, AValue);
  if (auto* v = static_cast<QTreeView*>(Inner())) v->setIndentation(FIndent);
}

void TTreeView::SetHideSelection(bool AValue) {
  FHideSelection = AValue;
  if (Inner()) Inner()->update();
}

void TTreeView::SetShowRoot(bool AValue) {
  FShowRoot = AValue;
  if (auto* v = static_cast<QTreeView*>(Inner())) v->setRootIsDecorated(AValue);
}

void TTreeView::SetRowSelect(bool AValue) {
  FRowSelect = AValue;
  if (Inner()) Inner()->update();
}

void TTreeView::SetSortType(TSortType AValue) {
  FSortType = AValue;
  // Sorts all levels, since new nodes are then placed by a search that needs each sibling list in
  // order.
  if (AValue == stText || AValue == stBoth) AlphaSort(true);
}

int32_t TTreeView::CompareNodes(TTreeNode* A, TTreeNode* B) const {
  int32_t r = 0;
  if (OnCompare) OnCompare(const_cast<TTreeView*>(this), A, B, 0, r);
  else r = CompareText(A->Text(), B->Text());
  return r;
}

void TTreeView::SortChildren(TTreeNode* AParent, bool ARecurse) {
  auto& sib = FItems->SiblingsOf(AParent);
  std::stable_sort(sib.begin(), sib.end(), [this](TTreeNode* A, TTreeNode* B) { return CompareNodes(A, B) < 0; });
  // The new order makes the stored places wrong, and the model builds its indexes from them, so
  // they are renumbered before the reset is closed.
  Renumber(sib, 0);
  if (ARecurse)
    for (TTreeNode* n : sib) SortChildren(n, true);
}

bool TTreeView::AlphaSort(bool ARecurse) {
  if (Updating()) {
    // In an update the nodes are sorted at once, not marked for later as in the list view; the
    // window sees the result when EndUpdate resets it.
    SortChildren(nullptr, ARecurse);
    return true;
  }
  ++FSyncing;
  if (FModel) FModel->BeginReset();
  SortChildren(nullptr, ARecurse);
  if (FModel) FModel->EndReset();
  --FSyncing;
  // A reset leaves the window collapsed and without a selection, so both are restored from the
  // nodes.
  PushState();
  return true;
}

void TTreeView::NodeInserting(TTreeNode* AParent, int32_t AIndex) {
  if (FModel && !Updating()) FModel->BeginInsert(AParent, AIndex);
}

void TTreeView::NodeInserted(TTreeNode* ANode) {
  if (!FModel || Updating()) return;
  FModel->EndInsert();
  // A parent shown expanded before it had children is expanded now.
  if (TTreeNode* p = ANode->Parent(); p && p->FExpanded) {
    auto* v = static_cast<QTreeView*>(Inner());
    ++FSyncing;
    // Runs under FSyncing, so the expanded signal it causes doesn't come back as if the user had
    // opened the node.
    v->setExpanded(FModel->IndexOf(p), true);
    --FSyncing;
  }
}

void TTreeView::NodeRemoving(TTreeNode* ANode) {
  if (!FModel || Updating()) return;
  // An edit of the node or of one under it ends unapplied.
  auto* v = static_cast<TEditingView*>(Inner());
  // Walks up from the current node, which holds any open editor. Once DropEdit has closed it,
  // Editing() is false and the loop stops.
  for (TTreeNode* n = TTreeViewModel::NodeOf(v->currentIndex()); n && v->Editing(); n = n->Parent())
    if (n == ANode) v->DropEdit();
  // Left raised for NodeRemoved to lower. Qt may move the current row during the removal, and that
  // must not reach SelectedFromView while the node is half gone.
  ++FSyncing;
  FModel->BeginRemove(ANode);
}

void TTreeView::NodeRemoved() {
  if (!FModel || Updating()) return;
  FModel->EndRemove();
  --FSyncing;
}

void TTreeView::NodesDeleted() {
  auto* v = static_cast<QTreeView*>(Inner());
  // If the deletion took the selected node, Qt has meanwhile moved its current row to another one
  // with the signals ignored. That node is now taken over as selected, and OnChange is raised. A
  // selection elsewhere in the tree is left alone.
  if (!v || Updating() || FSelected) return;
  if (TTreeNode* n = TTreeViewModel::NodeOf(v->currentIndex())) SelectedFromView(n);
}

void TTreeView::NodeChanged(TTreeNode* ANode) {
  if (FSortType == stText || FSortType == stBoth) {
    if (Updating()) {
      // During an update sorting the siblings is enough, since the window will be reset anyway.
      SortChildren(ANode->Parent(), false);
      return;
    }
    ++FSyncing;
    if (FModel) FModel->BeginReset();
    SortChildren(ANode->Parent(), false);
    if (FModel) FModel->EndReset();
    --FSyncing;
    PushState();
    return;
  }
  if (FModel && !Updating()) FModel->NodeChanged(ANode);
}

void TTreeView::NodeExpandedChanged(TTreeNode* ANode) {
  if (auto* v = static_cast<QTreeView*>(Inner()); v && FModel && !Updating()) {
    ++FSyncing;
    // Passes the node's own flag on, so the same call serves both opening and closing.
    v->setExpanded(FModel->IndexOf(ANode), ANode->FExpanded);
    --FSyncing;
  }
  if (ANode->FExpanded) {
    if (OnExpanded) OnExpanded(this, ANode);
  } else if (OnCollapsed) {
    OnCollapsed(this, ANode);
  }
}

void TTreeView::ExpandedFromView(TTreeNode* ANode, bool AExpanded) {
  // The window reports a change the user made; the node's flag and the event follow. Coming from
  // SetExpanded, the flag is already set and the signal muted, so the event isn't raised twice.
  if (ANode->FExpanded == AExpanded) return;
  ANode->FExpanded = AExpanded;
  if (AExpanded) {
    if (OnExpanded) OnExpanded(this, ANode);
  } else if (OnCollapsed) {
    OnCollapsed(this, ANode);
  }
}

void TTreeView::NodeGoing(TTreeNode* ANode) {
  // No OnChange is raised here, as the node is being destroyed. During a Delete, NodesDeleted may
  // select a successor afterwards.
  if (FSelected == ANode) FSelected = nullptr;
  if (FModel) FModel->NodeGone(ANode);
}

void TTreeView::SelectedFromView(TTreeNode* ANode) {
  if (FSelected == ANode) return;
  FSelected = ANode;
  if (OnChange) OnChange(this, ANode);
}

void TTreeView::SetSelected(TTreeNode* ANode) {
  if (FSelected == ANode) return;
  if (ANode)
    for (TTreeNode* p = ANode->Parent(); p; p = p->Parent()) p->SetExpanded(true);
  FSelected = ANode;
  PushState();
  // Raised here directly, because PushState mutes the signal that would otherwise lead to it.
  if (OnChange) OnChange(this, ANode);
}

void TTreeView::ItemsReset() {
  if (Updating() || !FModel) return;
  ++FSyncing;
  FModel->BeginReset();
  FModel->EndReset();
  --FSyncing;
  PushState();
}

namespace {

// Whether the node hangs in the tree (a node being cleared away does not:
// the window must never be handed one).
bool InTree(TTreeNodes* ANodes, const TTreeNode* ANode) {
  for (const TTreeNode* n = ANode; n; n = n->FParent) {
    const auto& sib = ANodes->SiblingsOf(n->FParent);
    // At each level the node must stand in its parent's list at the place it claims. A root taken
    // out by Clear fails this, and with it the whole branch below, even though the links inside
    // the branch are intact.
    if (n->FIndex < 0 || size_t(n->FIndex) >= sib.size() || sib[size_t(n->FIndex)] != n) return false;
  }
  return ANode != nullptr;
}

} // namespace

void TTreeView::PushState() {
  auto* v = static_cast<QTreeView*>(Inner());
  if (!v || !FModel || Updating()) return;
  // Forgets a selection that no longer hangs in the tree before an index is made from it, since Qt
  // would keep the node's address.
  if (FSelected && !InTree(FItems, FSelected)) FSelected = nullptr;
  ++FSyncing;
  for (TTreeNode* n = FItems->GetFirstNode(); n; n = n->GetNext())
    if (n->FExpanded && n->HasChildren()) v->setExpanded(FModel->IndexOf(n), true);
  if (FSelected) v->selectionModel()->setCurrentIndex(FModel->IndexOf(FSelected), QItemSelectionModel::ClearAndSelect);
  else v->selectionModel()->clear();
  --FSyncing;
  v->viewport()->update();
}

void TTreeView::FullExpand() {
  // GetNext doesn't look at the expanded state, so the walk reaches all levels whatever order they
  // open in. Each node that changes raises OnExpanded.
  for (TTreeNode* n = FItems->GetFirstNode(); n; n = n->GetNext()) n->SetExpanded(true);
}

void TTreeView::FullCollapse() {
  for (TTreeNode* n = FItems->GetFirstNode(); n; n = n->GetNext()) n->SetExpanded(false);
}

TTreeNode* TTreeView::GetNodeAt(int32_t X, int32_t Y) const {
  auto* v = static_cast<QTreeView*>(Inner());
  if (!v || Updating()) return nullptr;
  SyncLayout();
  const QPoint p = v->viewport()->mapFrom(Widget(), QPoint(X, Y));
  if (!v->viewport()->rect().contains(p)) return nullptr;
  return TTreeViewModel::NodeOf(v->indexAt(p));
}

THitTests TTreeView::GetHitTestInfoAt(int32_t X, int32_t Y) const {
  THitTests r;
  auto* v = static_cast<QTreeView*>(Inner());
  if (!v) return {htNowhere};
  SyncLayout();
  const QPoint p = v->viewport()->mapFrom(Widget(), QPoint(X, Y));
  const QRect area = v->viewport()->rect();
  if (p.y() < area.top()) r.Include(htAbove);
  if (p.y() > area.bottom()) r.Include(htBelow);
  if (p.x() < area.left()) r.Include(htToLeft);
  if (p.x() > area.right()) r.Include(htToRight);
  if (!r.IsEmpty()) return r;
  // Any point of a node's row: indexAt answers only on the item itself.
  QModelIndex i = Updating() ? QModelIndex() : v->indexAt(QPoint(area.right(), p.y()));
  TTreeNode* n = TTreeViewModel::NodeOf(i);
  if (!n) return {htNowhere};
  const QRect item = v->visualRect(i);
  // Left of the item, the last indent column belongs to the plus or minus button if the node has
  // children. With an indentation of 19 and the item at 38, x from 19 to 37 is the button and
  // anything before is the indent.
  if (p.x() < item.left()) {
    const bool button = n->HasChildren() && p.x() >= item.left() - v->indentation();
    return {button ? htOnButton : htOnIndent};
  }
  int x = item.left();
  if (FImages) {
    // The gap of 3 after the image counts as the icon too, through the second test below. With the
    // item at 20 and images 16 wide, 20 to 38 is the icon and the label starts at 39.
    if (p.x() < x + FImages->Width()) return {htOnIcon, htOnItem};
    x += FImages->Width() + 3;
  }
  if (p.x() < x) return {htOnIcon, htOnItem};
  if (p.x() < x + TextWidthOf(FFont, n->Text()) + 4) return {htOnLabel, htOnItem};
  return {htOnRight};
}

void TTreeView::WMGetDlgCode(TMessage& M) {
  TQtHostedControl::WMGetDlgCode(M);
  if (IsEditing() && (M.WParam == VK_RETURN || M.WParam == VK_ESCAPE)) M.Result |= DLGC_WANTALLKEYS;
}

bool TTreeView::IsEditing() const {
  auto* v = static_cast<QTreeView*>(Inner());
  return v && static_cast<TEditingView*>(v)->Editing();
}

TTreeNode* TTreeView::TopItem() const {
  auto* v = static_cast<QTreeView*>(Inner());
  if (!v || Updating()) return FItems->GetFirstNode();
  SyncLayout();
  // Probes at the right edge for the same reason as the hit test: a deeply indented top row has no
  // item near the left edge.
  return TTreeViewModel::NodeOf(v->indexAt(QPoint(v->viewport()->width() - 1, 1)));
}

int32_t TTreeView::RowHeight() const {
  // The font's height plus 6, or the image height plus 2 if larger: a height of -11 gives 17, and
  // 16-pixel images make it 18. The tree delegate uses this for all rows.
  int32_t h = std::abs(FFont->Height()) + 6;
  if (FImages) h = std::max(h, FImages->Height() + 2);
  return h;
}

// Works out the label within an item's rectangle: past the image and its gap, as wide as the text
// plus 4, and cut at the item's right edge.
TRect TTreeView::LabelRect(TTreeNode* ANode, const TRect& AItemRect) {
  int32_t x = AItemRect.Left;
  if (FImages) x += FImages->Width() + 3;
  return {x, AItemRect.Top, std::min(AItemRect.Right, x + TextWidthOf(FFont, ANode->Text()) + 4), AItemRect.Bottom};
}

namespace {

// A canvas in the view's client coordinates over a fresh image of the
// rectangle AClient; Blit hands the pixels to the painter at AAt.
struct TClientCanvas {
  TClientCanvas(const TRect& AClient) : Client(AClient) {
    // At least one pixel each way, so an empty rectangle still yields a usable surface.
    Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, AClient.Width()), std::max(1, AClient.Height()));
    Canvas = TCanvas::Create();
    Canvas->Bind(Surface, {-AClient.Left, -AClient.Top}, AClient);
  }
  ~TClientCanvas() {
    // The canvas draws into the surface, so it goes first. This also runs when a handler throws
    // before Blit.
    Canvas->Free();
    cairo_surface_destroy(Surface);
  }
  void Blit(QPainter& APainter, QPoint AAt) {
    // Drawing ends here: the canvas is detached and the surface flushed before its memory is read.
    // The QImage shares that memory without copying it, so it has to be drawn while the surface
    // exists.
    Canvas->Unbind();
    cairo_surface_flush(Surface);
    const QImage image(cairo_image_surface_get_data(Surface), cairo_image_surface_get_width(Surface),
                       cairo_image_surface_get_height(Surface), cairo_image_surface_get_stride(Surface),
                       QImage::Format_ARGB32_Premultiplied);
    APainter.drawImage(AAt, image);
  }
  TRect Client;
  cairo_surface_t* Surface;
  TCanvas* Canvas;
};

} // namespace

bool TTreeView::PaintBackground(void* APainter, const TRect& ARect) {
  auto* v = static_cast<QTreeView*>(Inner());
  const QPoint o = v->viewport()->mapTo(Widget(), QPoint(ARect.Left, ARect.Top));
  TClientCanvas cc({o.x(), o.y(), o.x() + ARect.Width(), o.y() + ARect.Height()});
  TCanvas* c = cc.Canvas;
  c->Font()->Assign(FFont);
  c->Brush()->SetColor(FColor);
  c->FillRect(cc.Client);
  bool go = true;
  TCanvas* saved = FCanvas;
  // FCanvas points at the buffer while the handlers run, so what they draw on the control's canvas
  // ends up in this image. It is put back on both ways out, because it would otherwise refer to a
  // destroyed canvas.
  FCanvas = c;
  try {
    if (OnCustomDraw) OnCustomDraw(this, ClientRect(), go);
    if (OnAdvancedCustomDraw) OnAdvancedCustomDraw(this, ClientRect(), cdPrePaint, go);
  } catch (...) {
    FCanvas = saved;
    throw;
  }
  FCanvas = saved;
  // Shown even if a handler turned go off, since what it painted is then the whole picture.
  cc.Blit(*static_cast<QPainter*>(APainter), QPoint(ARect.Left, ARect.Top));
  return go;
}

void TTreeView::PaintNode(void* APainter, TTreeNode* ANode, const TRect& ARect, bool AViewFocused) {
  auto* v = static_cast<QTreeView*>(Inner());
  // The whole row is painted here, so drawing after the node may reach left
  // of it as on the platform's tree canvas.
  const QPoint o = v->viewport()->mapTo(Widget(), QPoint(ARect.Left, ARect.Top));
  const QPoint row0 = v->viewport()->mapTo(Widget(), QPoint(0, ARect.Top));
  const TRect item{o.x(), o.y(), o.x() + ARect.Width(), o.y() + ARect.Height()};
  // The row spans the whole viewport while item begins after the indent. The buffer covers the
  // row, and the node's own parts are placed relative to item.
  const TRect row{row0.x(), row0.y(), row0.x() + v->viewport()->width(), row0.y() + ARect.Height()};
  TClientCanvas cc(row);
  TCanvas* c = cc.Canvas;
  c->Brush()->SetColor(FColor);
  c->FillRect(row);
  // A root gets its button only with ShowRoot on, which matches the decoration setting given to
  // Qt. Qt still handles the click itself.
  if (ANode->HasChildren() && (ANode->Parent() || FShowRoot)) {
    // A boxed plus or minus in the last indent column.
    const int32_t cx = item.Left - FIndent / 2 - 1, cy = item.Top + item.Height() / 2;
    c->Brush()->SetColor(FColor);
    c->Pen()->SetColor(clGray);
    c->Rectangle(cx - 4, cy - 4, cx + 5, cy + 5);
    c->Pen()->SetColor(FFont->Color());
    c->MoveTo(cx - 2, cy);
    c->LineTo(cx + 3, cy);
    if (!ANode->FExpanded) {
      c->MoveTo(cx, cy - 2);
      c->LineTo(cx, cy + 3);
    }
  }
  const bool selected = FSelected == ANode;
  const bool shown = selected && (AViewFocused || !FHideSelection);
  c->Font()->Assign(FFont);
  // Brush and font are set before the handlers run, so a handler can change them and the default
  // drawing then uses its colours.
  c->Brush()->SetColor(shown ? (AViewFocused ? clHighlight : clBtnFace) : FColor);
  c->Font()->SetColor(shown ? (AViewFocused ? clHighlightText : clWindowText) : FFont->Color());
  TCustomDrawState state;
  if (selected) state.Include(cdsSelected);
  // The focused state is reported for the selected node only, and only while the view has the
  // keyboard focus.
  if (selected && AViewFocused) state.Include(cdsFocused);
  if (!Enabled()) state.Include(cdsDisabled);
  bool defaultDraw = true, paintImages = true;
  TCanvas* saved = FCanvas;
  FCanvas = c;
  try {
    if (OnCustomDrawItem) OnCustomDrawItem(this, ANode, state, defaultDraw);
    if (OnAdvancedCustomDrawItem) OnAdvancedCustomDrawItem(this, ANode, state, cdPrePaint, paintImages, defaultDraw);
    // A handler that clears defaultDraw takes over the node entirely, and the call after painting
    // is left out as well.
    if (defaultDraw) {
      const TRect label = LabelRect(ANode, item);
      if (FImages && paintImages) {
        // A selected node shows its SelectedIndex image if it has one; a negative value falls back
        // to ImageIndex.
        const int32_t index = selected && ANode->SelectedIndex() >= 0 ? ANode->SelectedIndex() : ANode->ImageIndex();
        FImages->Draw(c, item.Left, item.Top + (item.Height() - FImages->Height()) / 2, index, Enabled());
      }
      // With row select the highlight runs from the label to the item's right edge. The image and
      // the indent stay outside it either way.
      const TRect fill = FRowSelect ? TRect{label.Left, item.Top, item.Right, item.Bottom} : label;
      c->Brush()->SetStyle(bsSolid);
      c->FillRect(fill);
      // With a clear brush the text leaves the fill behind it untouched.
      c->Brush()->SetStyle(bsClear);
      c->TextOut(label.Left + 2, item.Top + (item.Height() - c->TextHeight(ANode->Text())) / 2, ANode->Text());
      if (OnAdvancedCustomDrawItem) OnAdvancedCustomDrawItem(this, ANode, state, cdPostPaint, paintImages, defaultDraw);
    }
  } catch (...) {
    FCanvas = saved;
    throw;
  }
  FCanvas = saved;
  // Drawn at x 0 because the buffer starts at the viewport's left edge, not at ARect's.
  cc.Blit(*static_cast<QPainter*>(APainter), QPoint(0, ARect.Top));
}

QWidget* TTreeView::CreateInner(QWidget* AParent) {
  auto* v = new TTreeQView(this, AParent);
  v->setHeaderHidden(true);
  v->setUniformRowHeights(true);
  v->setIndentation(FIndent);
  v->setRootIsDecorated(FShowRoot);
  v->setSelectionMode(QAbstractItemView::SingleSelection);
  v->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  v->setExpandsOnDoubleClick(true);
  // The model belongs to the view and goes with it; InnerGoing then drops the pointer.
  FModel = new TTreeViewModel(this, v);
  v->setModel(FModel);
  v->setItemDelegate(new TTreeDelegate(this, v));
  QObject::connect(v->selectionModel(), &QItemSelectionModel::currentChanged, v,
                   [this](const QModelIndex& ACurrent, const QModelIndex&) {
                     // Ignored while the control itself moves the current row or an update is
                     // open; otherwise the node the user moved to becomes FSelected.
                     if (Syncing() || Updating()) return;
                     SelectedFromView(TTreeViewModel::NodeOf(ACurrent));
                   });
  QObject::connect(v, &QTreeView::expanded, v, [this](const QModelIndex& AIndex) {
    if (!Syncing() && !Updating())
      if (TTreeNode* n = TTreeViewModel::NodeOf(AIndex)) ExpandedFromView(n, true);
  });
  QObject::connect(v, &QTreeView::collapsed, v, [this](const QModelIndex& AIndex) {
    if (!Syncing() && !Updating())
      if (TTreeNode* n = TTreeViewModel::NodeOf(AIndex)) ExpandedFromView(n, false);
  });
  return v;
}

void TTreeView::CreateWnd() {
  TQtHostedControl::CreateWnd();
  // Nodes may have been added, expanded and selected before there was a window, and this shows
  // that state in the new one.
  PushState();
}

void TTreeView::InnerGoing() { FModel = nullptr; }

// ===========================================================================
// Month calendar

namespace {

const QDate KDayZero(1899, 12, 30);

// Dates are counted in days from 30 December 1899, so 2 is 1 January 1900. The fraction holds the
// time of day and is cut off.
QDate ToQDate(double ADate) { return KDayZero.addDays(qint64(std::floor(ADate))); }
double FromQDate(const QDate& ADate) { return double(KDayZero.daysTo(ADate)); }

} // namespace

TMonthCalendar::TMonthCalendar(TComponent* AOwner) : TQtHostedControl(AOwner) {
  SetBounds(0, 0, 225, 160);
  FDate = FromQDate(QDate::currentDate());
  FControlStyle.Exclude(csCaptureMouse);
}

void TMonthCalendar::SetDate(double AValue) {
  // The time is dropped and the date held between the limits, where 0 means no limit. With limits
  // of 100 and 200, 250.6 becomes 250 and then 200. The upper limit is checked last, so it wins if
  // the two cross.
  FDate = std::floor(AValue);
  if (FMinDate != 0 && FDate < FMinDate) FDate = FMinDate;
  if (FMaxDate != 0 && FDate > FMaxDate) FDate = FMaxDate;
  Apply();
}

void TMonthCalendar::SetMinDate(double AValue) {
  FMinDate = std::floor(AValue);
  // Setting the date again moves it inside the new limit and passes range and date to the window
  // together.
  SetDate(FDate);
}

void TMonthCalendar::SetMaxDate(double AValue) {
  FMaxDate = std::floor(AValue);
  SetDate(FDate);
}

void TMonthCalendar::Apply() {
  auto* c = static_cast<QCalendarWidget*>(Inner());
  if (!c) return;
  // Keeps the widget's selectionChanged quiet, or the date it adjusts while its range changes
  // would be written over FDate.
  const QSignalBlocker block(c);
  // The range goes first, because the widget confines a selected date to the range it has at that
  // moment. Where no limit is set, the years 100 to 9999 are allowed.
  c->setDateRange(FMinDate != 0 ? ToQDate(FMinDate) : QDate(100, 1, 1), FMaxDate != 0 ? ToQDate(FMaxDate) : QDate(9999, 12, 31));
  c->setSelectedDate(ToQDate(FDate));
}

TRect TMonthCalendar::MinimumRect() const {
  // The window's own widget answers if there is one. The probe used otherwise hides the week
  // numbers as CreateInner does, since that column would make it wider.
  if (auto* c = static_cast<QCalendarWidget*>(Inner())) {
    const QSize s = c->minimumSizeHint();
    return {0, 0, s.width(), s.height()};
  }
  // Without a window: a calendar made for the question.
  QCalendarWidget probe;
  probe.setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  const QSize s = probe.minimumSizeHint();
  return {0, 0, s.width(), s.height()};
}

uint32_t TMonthCalendar::HitTest(int32_t X, int32_t Y) const {
  auto* c = static_cast<QCalendarWidget*>(Inner());
  if (!c) return MCHT_NOWHERE;
  SyncLayout();
  // childAt gives the innermost widget under the point, and the parts are then told apart by the
  // object names Qt gives them inside QCalendarWidget. A name that doesn't match falls through to
  // the later tests.
  QWidget* w = c->childAt(c->mapFrom(Widget(), QPoint(X, Y)));
  if (!w) return MCHT_NOWHERE;
  if (w->objectName() == "qt_calendar_prevmonth") return MCHT_TITLEBTNPREV;
  if (w->objectName() == "qt_calendar_nextmonth") return MCHT_TITLEBTNNEXT;
  if (w->objectName() == "qt_calendar_monthbutton") return MCHT_TITLEMONTH;
  if (w->objectName() == "qt_calendar_yearbutton" || w->objectName() == "qt_calendar_yearedit") return MCHT_TITLEYEAR;
  // Anything else inside the navigation bar is title background. The buttons were tested before
  // this because they lie in the bar too.
  for (QWidget* p = w; p && p != c; p = p->parentWidget())
    if (p->objectName() == "qt_calendar_navigationbar") return MCHT_TITLEBK;
  auto* table = c->findChild<QTableView*>("qt_calendar_calendarview");
  if (!table || (w != table->viewport() && w != table)) return MCHT_NOWHERE;
  const QModelIndex i = table->indexAt(table->viewport()->mapFrom(Widget(), QPoint(X, Y)));
  if (!i.isValid()) return MCHT_CALENDARBK;
  const bool weekNumbers = c->verticalHeaderFormat() != QCalendarWidget::NoVerticalHeader;
  const bool dayNames = c->horizontalHeaderFormat() != QCalendarWidget::NoHorizontalHeader;
  // The calendar's table carries its headings as ordinary cells: the day names take row 0 and the
  // week numbers column 0, each only if shown. The day names are tested first, so the corner cell
  // counts as a day name.
  if (dayNames && i.row() == 0) return MCHT_CALENDARDAY;
  if (weekNumbers && i.column() == 0) return MCHT_CALENDARWEEKNUM;
  return MCHT_CALENDARDATE;
}

QWidget* TMonthCalendar::CreateInner(QWidget* AParent) {
  auto* c = new QCalendarWidget(AParent);
  c->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  c->setGridVisible(false);
  {
    const QSignalBlocker block(c);
    c->setDateRange(FMinDate != 0 ? ToQDate(FMinDate) : QDate(100, 1, 1), FMaxDate != 0 ? ToQDate(FMaxDate) : QDate(9999, 12, 31));
    c->setSelectedDate(ToQDate(FDate));
  }
  // Connected after the first date is set, so from here on a signal means the selection changed in
  // the widget, and FDate follows it.
  QObject::connect(c, &QCalendarWidget::selectionChanged, c, [this, c] { FDate = FromQDate(c->selectedDate()); });
  return c;
}

void TMonthCalendar::InnerGoing() {
  // Takes the date over once more before the widget goes, so a window created later starts from
  // the same day.
  if (auto* c = static_cast<QCalendarWidget*>(Inner())) FDate = FromQDate(c->selectedDate());
}

} // namespace Korvane
