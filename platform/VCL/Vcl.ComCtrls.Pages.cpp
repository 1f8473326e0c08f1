// Page control, tab sheets and tab control: a QTabBar for the tabs, the
#include "System.Published.h"
#include "Vcl.QtText.h"
// display area and the sheets drawn by the layer.
#include "Vcl.ComCtrls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QTabBar>

#include <algorithm>

#include "System.SysUtils.h"
#include "Vcl.Widget.h"

namespace Korvane {

KV_CLASS_IMPL(TCustomTabControl)
KV_CLASS_IMPL(TTabSheet)
KV_CLASS_IMPL(TPageControl)

// The page control shows and hides its sheets: Visible is not stored.
KV_PUBLISHED(TTabSheet) {
  Published.Unit("Vcl.ComCtrls")
      .Property("Align", &TTabSheet::Align, &TTabSheet::SetAlign).Default(alClient)
      .Property("Visible", &TTabSheet::Visible, &TTabSheet::SetVisible).Default(false).Stored(false)
      .Property("Caption", &TTabSheet::Caption, &TTabSheet::SetCaption).Default(String())
      .Property("TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible).Default(true)
      .Property("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex).Default(-1);
}

KV_PUBLISHED(TPageControl) {
  Published.Unit("Vcl.ComCtrls")
      .Property("TabStop", &TPageControl::TabStop, &TPageControl::SetTabStop).Default(true)
      .Property("Images", &TPageControl::Images, &TPageControl::SetImages)
      .Property("MultiLine", &TPageControl::MultiLine, &TPageControl::SetMultiLine).Default(false)
      .Property("OnChange", &TPageControl::OnChange);
}
KV_CLASS_IMPL(TTabControl)

KV_PUBLISHED(TTabControl) {
  Published.Unit("Vcl.ComCtrls")
      .Property("TabStop", &TTabControl::TabStop, &TTabControl::SetTabStop).Default(true)
      .Property("Images", &TTabControl::Images, &TTabControl::SetImages)
      .Property("MultiLine", &TTabControl::MultiLine, &TTabControl::SetMultiLine).Default(false)
      .Property("OnChange", &TTabControl::OnChange);
}

namespace {

using VclQt::Q;

// The tab control's captions. AShifted hears of a tab inserted (+1) or
// deleted (-1) at an index before the list changes, so the chosen tab's
// index can follow it.
class TTabStrings : public TStringList {
  KV_CLASS_INLINE(TTabStrings, TStringList)
public:
  TTabStrings(std::function<void()> AChanged, std::function<void(int32_t, int32_t)> AShifted)
      : FChanged(std::move(AChanged)), FShifted(std::move(AShifted)) {}
  void InsertObject(int32_t Index, const String& S, TObject* AObject) override {
    if (Index >= 0 && Index <= Count() && !Sorted()) FShifted(Index, 1);
    TStringList::InsertObject(Index, S, AObject);
  }
  void Delete(int32_t Index) override {
    if (Index >= 0 && Index < Count()) FShifted(Index, -1);
    TStringList::Delete(Index);
  }

protected:
  void Changed() override {
    TStringList::Changed();
    if (FChanged) FChanged();
  }

private:
  std::function<void()> FChanged;
  std::function<void(int32_t, int32_t)> FShifted;
};

// The row of tabs. Once it has tabs a QTabBar always holds one as current;
// while the control has none (TabIndex -1, no active page, or the active
// page's tab hidden) the row shows none chosen, and a click on the tab it
// holds, which Qt takes as no change, is the user's choice of that tab.
class TTabRow : public QTabBar {
public:
  using QTabBar::QTabBar;
  bool NoneChosen = false;
  std::function<void(int)> ChosenAgain;

protected:
  void initStyleOption(QStyleOptionTab* AOption, int AIndex) const override {
    QTabBar::initStyleOption(AOption, AIndex);
    if (NoneChosen) AOption->state &= ~QStyle::State_Selected;
  }
  void mousePressEvent(QMouseEvent* AEvent) override {
    const int at = tabAt(AEvent->position().toPoint());
    const bool again = NoneChosen && AEvent->button() == Qt::LeftButton && at >= 0 && at == currentIndex();
    QTabBar::mousePressEvent(AEvent);
    if (again && ChosenAgain) ChosenAgain(at);
  }
};

} // namespace

// ---------------------------------------------------------------------------

TCustomTabControl::TCustomTabControl(TComponent* AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 289, 193);
  FColor = clBtnFace;
  FControlStyle.Include(csAcceptsControls);
  SetTabStop(true);
}

void TCustomTabControl::Notification(TComponent* AComponent, TOperation AOperation) {
  TCustomControl::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == FImages) SetImages(nullptr);
}

void TCustomTabControl::Dispatch(TMessage& M) {
  TCustomControl::Dispatch(M);
  // Ctrl+Tab left by the controls inside (an inner tab control holding the
  // focus took it first): the next tab, with Shift the previous, wrapping.
  if (M.Msg != CM_DIALOGKEY || M.Result || M.WParam != VK_TAB || GetKeyState(VK_CONTROL) >= 0) return;
  QWidget* focus = QApplication::focusWidget();
  TWinControl* focused = focus ? VCLDetail::ControlOfWidget(focus) : nullptr;
  if (!focused || (focused != this && !ContainsControl(focused)) || !Showing() || !Enabled()) return;
  const int32_t n = TabCount(), cur = CurrentTab();
  const bool forward = GetKeyState(VK_SHIFT) >= 0;
  M.Result = 1;
  if (n > 0) UserSelects(forward ? (cur + 1) % n : (cur <= 0 ? n - 1 : cur - 1));
}

void TCustomTabControl::SetImages(TCustomImageList* AValue) {
  FImages = AValue;
  if (AValue) AValue->FreeNotification(this);
  TabsChanged();
}

int32_t TCustomTabControl::TabHeight() const {
  int32_t h = std::abs(FFont->Height()) + 10;
  if (FImages) h = std::max(h, FImages->Height() + 6);
  return h;
}

TRect TCustomTabControl::DisplayRect() const {
  TRect r{0, 0, Width(), Height()};
  AdjustClientRect(r);
  return r;
}

void TCustomTabControl::AdjustClientRect(TRect& ARect) const {
  ARect.Top += TabHeight() + 2;
  ARect.Left += 4;
  ARect.Right -= 4;
  ARect.Bottom -= 4;
  ARect.Top += 2;
}

int32_t TCustomTabControl::IndexOfTabAt(int32_t X, int32_t Y) const {
  if (!FBar) return -1;
  return FBar->tabAt(FBar->mapFrom(FBar->parentWidget(), QPoint(X, Y)));
}

TRect TCustomTabControl::TabRect(int32_t AIndex) const {
  if (!FBar || AIndex < 0 || AIndex >= FBar->count()) return {};
  const QRect r = FBar->tabRect(AIndex).translated(FBar->pos());
  return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

bool TCustomTabControl::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TCustomTabControl::Change() {
  if (OnChange) OnChange(this);
}

bool TCustomTabControl::UserSelects(int32_t AIndex) {
  if (AIndex == CurrentTab() || AIndex < 0 || AIndex >= TabCount()) return false;
  if (!CanChange()) return false;
  SetCurrentTab(AIndex);
  Change();
  return true;
}

void TCustomTabControl::TabsChanged() {
  if (!FBar) return;
  ++FSyncing;
  while (FBar->count() > 0) FBar->removeTab(FBar->count() - 1);
  for (int32_t i = 0; i < TabCount(); ++i) {
    QIcon icon;
    if (FImages)
      if (CXImage img = FImages->Image(TabImage(i)))
        icon = QIcon(QPixmap::fromImage(
            QImage(img->Scan0(), img->GetWidth(), img->GetHeight(), img->Stride(), QImage::Format_ARGB32).copy()));
    FBar->addTab(icon, Q(TabCaption(i)));
  }
  FBar->setCurrentIndex(CurrentTab());
  static_cast<TTabRow*>(FBar)->NoneChosen = CurrentTab() < 0;
  FBar->update();
  --FSyncing;
  Invalidate();
}

void TCustomTabControl::Resize() {
  TCustomControl::Resize();
  if (FBar) FBar->setGeometry(2, 2, std::max(0, Width() - 4), TabHeight());
}

void TCustomTabControl::CreateWnd() {
  TCustomControl::CreateWnd();
  auto* row = new TTabRow(Widget());
  row->ChosenAgain = [this](int AIndex) { UserSelects(AIndex); };
  FBar = row;
  FBar->setDrawBase(false);
  FBar->setExpanding(false);
  FBar->setFocusPolicy(Qt::NoFocus);
  FBar->setGeometry(2, 2, std::max(0, Width() - 4), TabHeight());
  QFont f(Q(FFont->Name()));
  f.setPixelSize(std::max(1, std::abs(FFont->Height())));
  FBar->setFont(f);
  // A press on a tab asks before the bar moves; a refused change snaps back.
  QObject::connect(FBar, &QTabBar::currentChanged, FBar, [this](int AIndex) {
    if (FSyncing) return;
    if (!UserSelects(AIndex)) {
      ++FSyncing;
      FBar->setCurrentIndex(CurrentTab());
      --FSyncing;
    }
  });
  FBar->show();
  TabsChanged();
}

void TCustomTabControl::DestroyWnd() {
  FBar = nullptr;  // a child of the window
  TCustomControl::DestroyWnd();
}

void TCustomTabControl::Paint() {
  TCanvas* c = Canvas();
  c->Brush()->SetColor(FColor);
  c->Brush()->SetStyle(bsSolid);
  c->FillRect({0, 0, Width(), Height()});
  // The display area's raised frame.
  const int32_t top = TabHeight() + 2;
  c->Pen()->SetColor(clBtnHighlight);
  c->MoveTo(0, Height() - 1);
  c->LineTo(0, top);
  c->LineTo(Width() - 1, top);
  c->Pen()->SetColor(clBtnShadow);
  c->LineTo(Width() - 1, Height() - 1);
  c->LineTo(0, Height() - 1);
}

// ---------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* AOwner) : TCustomControl(AOwner) {
  FColor = clBtnFace;
  FControlStyle.Include(csAcceptsControls);
  SetVisible(false);
  SetAlign(alClient);
}

void TTabSheet::BeforeDestruction() {
  if (FPageControl) FPageControl->RemovePage(this);
  TCustomControl::BeforeDestruction();
}

void TTabSheet::SetPageControl(TPageControl* AValue) {
  if (AValue == FPageControl) return;
  if (FPageControl) FPageControl->RemovePage(this);
  if (AValue) AValue->InsertPage(this);
}

int32_t TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  for (int32_t i = 0; i < FPageControl->PageCount(); ++i)
    if (FPageControl->Pages(i) == this) return i;
  return -1;
}

void TTabSheet::SetPageIndex(int32_t AValue) {
  if (FPageControl) FPageControl->MovePage(this, AValue);
}

int32_t TTabSheet::TabIndex() const {
  if (!FPageControl || !FTabVisible) return -1;
  int32_t n = 0;
  for (int32_t i = 0; i < FPageControl->PageCount(); ++i) {
    TTabSheet* p = FPageControl->Pages(i);
    if (p == this) return n;
    if (p->FTabVisible) ++n;
  }
  return -1;
}

void TTabSheet::SetTabVisible(bool AValue) {
  if (FTabVisible == AValue) return;
  FTabVisible = AValue;
  if (FPageControl) FPageControl->PageChanged();
}

void TTabSheet::SetImageIndex(int32_t AValue) {
  FImageIndex = AValue;
  if (FPageControl) FPageControl->PageChanged();
}

void TTabSheet::CMTextChanged(TMessage& M) {
  TCustomControl::CMTextChanged(M);
  if (FPageControl) FPageControl->PageChanged();
}

// ---------------------------------------------------------------------------

TPageControl::TPageControl(TComponent* AOwner) : TCustomTabControl(AOwner) {}

void TPageControl::BeforeDestruction() {
  for (TTabSheet* p : FPages) p->FPageControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
  TCustomTabControl::BeforeDestruction();
}

TTabSheet* TPageControl::Pages(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= PageCount()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  return FPages[size_t(AIndex)];
}

void TPageControl::InsertPage(TTabSheet* APage) {
  FPages.push_back(APage);
  APage->FPageControl = this;
  APage->SetParent(this);
  APage->SetVisible(false);
  TabsChanged();
  if (!FActivePage) SetActivePage(APage);
}

void TPageControl::RemovePage(TTabSheet* APage) {
  auto it = std::find(FPages.begin(), FPages.end(), APage);
  if (it == FPages.end()) return;
  TTabSheet* next = FActivePage == APage ? FindNextPage(APage, true, true) : FActivePage;
  if (next == APage) next = nullptr;
  FPages.erase(it);
  APage->FPageControl = nullptr;
  if (FActivePage == APage) FActivePage = nullptr;
  APage->SetVisible(false);
  if (APage->Parent() == this) APage->SetParent(nullptr);
  SetActivePage(next);
  TabsChanged();
}

void TPageControl::MovePage(TTabSheet* APage, int32_t AIndex) {
  auto it = std::find(FPages.begin(), FPages.end(), APage);
  if (it == FPages.end()) return;
  FPages.erase(it);
  AIndex = std::clamp(AIndex, 0, PageCount());
  FPages.insert(FPages.begin() + AIndex, APage);
  TabsChanged();
}

void TPageControl::SetActivePage(TTabSheet* AValue) {
  if (AValue && AValue->FPageControl != this) return;
  if (AValue == FActivePage) return;
  if (AValue) {
    AValue->BringToFront();
    AValue->SetVisible(true);
  }
  if (FActivePage) FActivePage->SetVisible(false);
  FActivePage = AValue;
  TabsChanged();
}

int32_t TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int32_t AValue) {
  SetActivePage(AValue >= 0 && AValue < PageCount() ? FPages[size_t(AValue)] : nullptr);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* ACurrent, bool AGoForward, bool ACheckTabVisible) const {
  const int32_t n = PageCount();
  if (n == 0) return nullptr;
  auto it = std::find(FPages.begin(), FPages.end(), ACurrent);
  int32_t start = it == FPages.end() ? (AGoForward ? n - 1 : 0) : int32_t(it - FPages.begin());
  int32_t i = start;
  for (int32_t k = 0; k < n; ++k) {
    i = AGoForward ? (i + 1) % n : (i + n - 1) % n;
    if (!ACheckTabVisible || FPages[size_t(i)]->TabVisible()) return FPages[size_t(i)];
  }
  return nullptr;
}

void TPageControl::SelectNextPage(bool AGoForward, bool ACheckTabVisible) {
  TTabSheet* p = FindNextPage(FActivePage, AGoForward, ACheckTabVisible);
  if (p && p != FActivePage && CanChange()) {
    SetActivePage(p);
    Change();
  }
}

TTabSheet* TPageControl::TabPage(int32_t AIndex) const {
  int32_t n = 0;
  for (TTabSheet* p : FPages)
    if (p->TabVisible() && n++ == AIndex) return p;
  return nullptr;
}

int32_t TPageControl::TabCount() const {
  return int32_t(std::count_if(FPages.begin(), FPages.end(), [](TTabSheet* p) { return p->TabVisible(); }));
}

String TPageControl::TabCaption(int32_t AIndex) const {
  TTabSheet* p = TabPage(AIndex);
  return p ? p->Caption() : String();
}

int32_t TPageControl::TabImage(int32_t AIndex) const {
  TTabSheet* p = TabPage(AIndex);
  return p ? p->ImageIndex() : -1;
}

int32_t TPageControl::CurrentTab() const { return FActivePage ? FActivePage->TabIndex() : -1; }

void TPageControl::SetCurrentTab(int32_t AIndex) { SetActivePage(TabPage(AIndex)); }

// ---------------------------------------------------------------------------

TTabControl::TTabControl(TComponent* AOwner)
    : TCustomTabControl(AOwner), FTabs(TTabStrings::Create(
                                     [this] {
                                       if (FTabIndex >= FTabs->Count()) FTabIndex = FTabs->Count() - 1;
                                       if (FTabIndex < 0 && FTabs->Count() > 0) FTabIndex = 0;
                                       TabsChanged();
                                     },
                                     // A tab inserted or deleted before the chosen one: it stays chosen.
                                     [this](int32_t AIndex, int32_t ADelta) {
                                       if (AIndex < FTabIndex || (ADelta > 0 && AIndex == FTabIndex))
                                         FTabIndex += ADelta;
                                     })) {}

TTabControl::~TTabControl() { FTabs->Free(); }

void TTabControl::SetTabIndex(int32_t AValue) {
  FTabIndex = AValue >= 0 && AValue < FTabs->Count() ? AValue : -1;
  TabsChanged();
}

int32_t TTabControl::TabCount() const { return FTabs->Count(); }

String TTabControl::TabCaption(int32_t AIndex) const { return FTabs->Strings(AIndex); }

} // namespace Korvane
