#include "Vcl.Menus.h"

#include <QActionGroup>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>

#include <map>

#include "System.SysUtils.h"
#include "Vcl.ActnList.h"
#include "Vcl.Forms.h"
#include "Vcl.Widget.h"

#include "System.Published.h"

namespace Korvane {

KV_TYPE_ALIAS_IMPL(TShortCut)

TShortCut ShortCut(uint16_t AKey, TShiftState AShift) {
  if (AKey & 0xFF00) return scNone;
  TShortCut s = AKey;
  if (AShift.Contains(ssShift)) s |= scShift;
  if (AShift.Contains(ssCtrl)) s |= scCtrl;
  if (AShift.Contains(ssAlt)) s |= scAlt;
  return s;
}

void ShortCutToKey(TShortCut AShortCut, uint16_t& AKey, TShiftState& AShift) {
  AKey = AShortCut & 0xFF;
  AShift = {};
  if (AShortCut & scShift) AShift.Include(ssShift);
  if (AShortCut & scCtrl) AShift.Include(ssCtrl);
  if (AShortCut & scAlt) AShift.Include(ssAlt);
}

namespace {

// The key's name; empty for keys without one.
String KeyName(uint8_t AKey) {
  static const char* const specials[] = {"Space", "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right", "Down"};
  if (AKey == 0x08) return "BkSp";
  if (AKey == 0x09) return "Tab";
  if (AKey == 0x0D) return "Enter";
  if (AKey == 0x1B) return "Esc";
  if (AKey >= 0x20 && AKey <= 0x28) return specials[AKey - 0x20];
  if (AKey == 0x2D) return "Ins";
  if (AKey == 0x2E) return "Del";
  if (AKey >= 0x30 && AKey <= 0x39) return String(1, char(AKey));
  if (AKey >= 0x41 && AKey <= 0x5A) return String(1, char(AKey));
  // The keypad digits read as digits (the text gives the main row's key back).
  if (AKey >= 0x60 && AKey <= 0x69) return String(1, char('0' + AKey - 0x60));
  if (AKey >= 0x70 && AKey <= 0x87) return "F" + IntToStr(AKey - 0x6F);
  return "";
}

bool TakeFront(String& AText, const String& AFront) {
  if (AText.size() < AFront.size() || !SameText(AText.substr(0, AFront.size()), AFront)) return false;
  AText.erase(0, AFront.size());
  return true;
}

} // namespace

String ShortCutToText(TShortCut AShortCut) {
  const String name = KeyName(uint8_t(AShortCut & 0xFF));
  if (name.empty()) return "";
  String out;
  if (AShortCut & scShift) out += "Shift+";
  if (AShortCut & scCtrl) out += "Ctrl+";
  if (AShortCut & scAlt) out += "Alt+";
  return out + name;
}

TShortCut TextToShortCut(const String& AText) {
  String text = AText;
  TShortCut shift = 0;
  for (;;) {
    if (TakeFront(text, "Shift+")) shift |= scShift;
    else if (TakeFront(text, "^")) shift |= scCtrl;
    else if (TakeFront(text, "Ctrl+")) shift |= scCtrl;
    else if (TakeFront(text, "Alt+")) shift |= scAlt;
    else break;
  }
  if (text.empty()) return 0;
  for (uint16_t key = 0x08; key <= 0xFF; ++key) {
    const String name = KeyName(uint8_t(key));
    if (!name.empty() && SameText(text, name)) return TShortCut(key | shift);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Menus


KV_CLASS_IMPL(TMenuItem)
KV_CLASS_IMPL(TMenu)
KV_CLASS_IMPL(TMainMenu)
KV_CLASS_IMPL(TPopupMenu)

KV_PUBLISHED(TMenuItem) {
  Published.Unit("Vcl.Menus")
      .Property("Action", &TMenuItem::Action, &TMenuItem::SetAction)
      .Property("AutoCheck", &TMenuItem::AutoCheck, &TMenuItem::SetAutoCheck).Default(false)
      .Property("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption).Default(String())
      .Property("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked).Default(false)
      .Property("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled).Default(true)
      .Property("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex).Default(uint8_t(0))
      .Property("Hint", &TMenuItem::Hint, &TMenuItem::SetHint).Default(String())
      .Property("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex).Default(-1)
      .Property("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem).Default(false)
      .Property("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut).Default(TShortCut(0))
      .Property("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible).Default(true)
      .Property("OnClick", &TMenuItem::OnClick);
}

KV_PUBLISHED(TMenu) { Published.Unit("Vcl.Menus").Property("Images", &TMenu::Images, &TMenu::SetImages); }

KV_PUBLISHED(TPopupMenu) {
  Published.Unit("Vcl.Menus")
      .Property("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup).Default(true);
}

namespace {

struct TMenuRegistry {
  std::map<uint64_t, TMenuItem*> Items;
  uint64_t NextItem = 1;
  std::vector<std::pair<TComponent*, std::function<bool(TShortCut)>>> ShortCutHandlers;
  std::map<const TControl*, TPopupMenu*> Popups;
};

TMenuRegistry& Registry() {
  static TMenuRegistry r;
  return r;
}

TCustomAction* CustomAction(TBasicAction* A) { return dynamic_cast<TCustomAction*>(A); }

// The form a menu, action list or control belongs to (nil: none).
TCustomForm* FormOf(TComponent* AComponent) {
  for (TComponent* c = AComponent; c; c = c->Owner()) {
    if (auto* form = dynamic_cast<TCustomForm*>(c)) return form;
    if (auto* control = dynamic_cast<TControl*>(c))
      if (TCustomForm* form = GetParentForm(control)) return form;
  }
  return nullptr;
}

void InstallRouter();

} // namespace

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FItemID(Registry().NextItem++) {
  Registry().Items.emplace(FItemID, this);
}

TMenuItem::~TMenuItem() {
  Registry().Items.erase(FItemID);
  Clear();
  if (FParent) FParent->Remove(this);
  SetAction(nullptr);
}

String TMenuItem::Caption() const {
  if (TCustomAction* a = CustomAction(FAction); a && !FOwnCaption) return a->Caption();
  return FCaption;
}

void TMenuItem::SetCaption(const String& AValue) {
  FCaption = AValue;
  FOwnCaption = FAction != nullptr;
}

String TMenuItem::Hint() const {
  if (TCustomAction* a = CustomAction(FAction)) return a->Hint();
  return FHint;
}

TShortCut TMenuItem::ShortCut() const {
  if (TCustomAction* a = CustomAction(FAction)) return a->ShortCut();
  return FShortCut;
}

bool TMenuItem::Checked() const {
  if (TCustomAction* a = CustomAction(FAction)) return a->Checked();
  return FChecked;
}

bool TMenuItem::Enabled() const {
  if (TCustomAction* a = CustomAction(FAction)) return a->Enabled();
  return FEnabled;
}

bool TMenuItem::Visible() const {
  if (TCustomAction* a = CustomAction(FAction)) return a->Visible();
  return FVisible;
}

int32_t TMenuItem::ImageIndex() const {
  if (TCustomAction* a = CustomAction(FAction)) return a->ImageIndex();
  return FImageIndex;
}

void TMenuItem::SetChecked(bool AValue) {
  if (TCustomAction* a = CustomAction(FAction)) {
    a->SetChecked(AValue);
    return;
  }
  FChecked = AValue;
  if (AValue && FRadioItem && FParent)
    for (TMenuItem* sibling : FParent->FItems)
      if (sibling != this && sibling->FRadioItem && sibling->FGroupIndex == FGroupIndex) sibling->FChecked = false;
}

void TMenuItem::SetAction(TBasicAction* AValue) {
  if (FAction == AValue) return;
  if (FAction) FAction->RemoveFreeNotification(this);
  FAction = AValue;
  // A new link shows the action's caption until one is set on the item.
  FOwnCaption = false;
  if (FAction) FAction->FreeNotification(this);
}

void TMenuItem::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == FAction) FAction = nullptr;
}

TMenuItem* TMenuItem::Items(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) throw EListError("Menu index out of bounds (" + IntToStr(AIndex) + ")");
  return FItems[size_t(AIndex)];
}

void TMenuItem::Add(TMenuItem* AItem) { Insert(Count(), AItem); }

void TMenuItem::Insert(int32_t AIndex, TMenuItem* AItem) {
  if (!AItem) return;
  if (AItem->FParent) AItem->FParent->Remove(AItem);
  if (AIndex < 0 || AIndex > Count()) throw EListError("Menu index out of bounds (" + IntToStr(AIndex) + ")");
  FItems.insert(FItems.begin() + AIndex, AItem);
  AItem->FParent = this;
}

void TMenuItem::Delete(int32_t AIndex) {
  TMenuItem* item = Items(AIndex);
  Remove(item);
  item->Free();
}

void TMenuItem::Remove(TMenuItem* AItem) {
  std::erase(FItems, AItem);
  if (AItem && AItem->FParent == this) AItem->FParent = nullptr;
}

int32_t TMenuItem::IndexOf(const TMenuItem* AItem) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == AItem) return int32_t(i);
  return -1;
}

void TMenuItem::Clear() {
  while (!FItems.empty()) {
    TMenuItem* item = FItems.back();
    FItems.pop_back();
    item->FParent = nullptr;
    item->Free();
  }
}

TMenuItem* TMenuItem::Find(const String& ACaption) const {
  auto plain = [](String S) {
    std::erase(S, '&');
    return S;
  };
  for (TMenuItem* item : FItems)
    if (SameText(plain(item->Caption()), plain(ACaption))) return item;
  return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* top = this;
  while (top->FParent) top = top->FParent;
  return top->FMenu;
}

TComponent* TMenuItem::GetParentComponent() const {
  if (FParent && FParent->FMenu) return FParent->FMenu;
  return FParent;
}

void TMenuItem::SetParentComponent(TComponent* AValue) {
  if (auto* menu = dynamic_cast<TMenu*>(AValue)) menu->Items()->Add(this);
  else if (auto* item = dynamic_cast<TMenuItem*>(AValue)) item->Add(this);
}

void TMenuItem::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
  const std::vector<TMenuItem*> items = FItems;
  for (TMenuItem* item : items)
    if (item->Owner() == ARoot) AProc(item);
}

void TMenuItem::Click() {
  if (FAutoCheck && !(FRadioItem && Checked())) SetChecked(FRadioItem ? true : !Checked());
  if (FAction && !OnClick) FAction->Execute();
  else if (OnClick) OnClick(this);
}

// ---------------------------------------------------------------------------

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(TMenuItem::Create()) {
  FItems->FMenu = this;
  VCLDetail::RegisterShortCutHandler(this, [this](TShortCut S) { return IsShortCut(S); });
}

TMenu::~TMenu() {
  VCLDetail::UnregisterShortCutHandler(this);
  SetImages(nullptr);
  FreeAndNil(FItems);
}

void TMenu::GetChildren(const TGetChildProc& AProc, TComponent* ARoot) { FItems->GetChildren(AProc, ARoot); }

void TMenu::SetImages(TCustomImageList* AValue) {
  if (AValue == FImages) return;
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = AValue;
  if (FImages) FImages->FreeNotification(this);
}

void TMenu::Notification(TComponent* AComponent, TOperation AOperation) {
  TComponent::Notification(AComponent, AOperation);
  if (AOperation == opRemove && AComponent == FImages) FImages = nullptr;
}

namespace {

TMenuItem* FindShortCut(TMenuItem* AItem, TShortCut AShortCut) {
  for (int32_t i = 0; i < AItem->Count(); ++i) {
    TMenuItem* item = AItem->Items(i);
    if (item->ShortCut() == AShortCut && !item->IsLine()) return item;
    if (TMenuItem* inner = FindShortCut(item, AShortCut)) return inner;
  }
  return nullptr;
}

// Enabled and visible, with every parent item.
bool Usable(TMenuItem* AItem) {
  for (TMenuItem* i = AItem; i && i->Parent(); i = i->Parent())
    if (!i->Enabled() || !i->Visible()) return false;
  return true;
}

} // namespace

TMenuItem* TMenu::FindItemByShortCut(TShortCut AShortCut) const {
  return AShortCut ? FindShortCut(FItems, AShortCut) : nullptr;
}

namespace {

// The first item under AItem, in menu order, with the short-cut that is
// enabled and visible with its parents (an action-linked one updated first).
TMenuItem* FindUsableShortCut(TMenuItem* AItem, TShortCut AShortCut) {
  for (int32_t i = 0; i < AItem->Count(); ++i) {
    TMenuItem* item = AItem->Items(i);
    if (item->ShortCut() == AShortCut && !item->IsLine()) {
      if (TBasicAction* a = item->Action()) a->Update();
      if (Usable(item)) return item;
    }
    if (TMenuItem* inner = FindUsableShortCut(item, AShortCut)) return inner;
  }
  return nullptr;
}

} // namespace

bool TMenu::IsShortCut(TShortCut AShortCut) {
  // A hidden or disabled item with the short-cut leaves it to a later one.
  TMenuItem* item = AShortCut ? FindUsableShortCut(FItems, AShortCut) : nullptr;
  if (!item) return false;
  item->Click();
  return true;
}

// ---------------------------------------------------------------------------
// Popup menus

namespace {

QIcon IconOf(TCustomImageList* AImages, int32_t AIndex) {
  CXImage img = AImages && AIndex >= 0 ? AImages->Image(AIndex) : nullptr;
  if (!img) return QIcon();
  // Straight-alpha B, G, R, A bytes are ARGB32 words.
  return QIcon(QPixmap::fromImage(
      QImage(img->Scan0(), img->GetWidth(), img->GetHeight(), img->Stride(), QImage::Format_ARGB32).copy()));
}

// The item's click runs once Qt has left the menu, so a handler may free the
// menu, its control or its form; the item may have gone by then.
void QueueClick(uint64_t AItemID) {
  QMetaObject::invokeMethod(
      qApp,
      [AItemID] {
        auto& items = Registry().Items;
        auto it = items.find(AItemID);
        if (it == items.end()) return;
        TMenuItem* item = it->second;
        // The menu shows the items as they stood when it opened: one the
        // program disabled or hid since (itself, its action or a parent)
        // runs nothing.
        if (!Usable(item)) return;
        // Raised through Qt's event loop it would end the program: the
        // application's error display shows it, as for a control's click.
        try {
          item->Click();
        } catch (...) {
          VCLDetail::HandleLayerException(nullptr); // the click may have freed the item
        }
      },
      Qt::QueuedConnection);
}

void BuildMenu(QMenu* AMenu, TMenuItem* AItems, TCustomImageList* AImages) {
  QActionGroup* groups[256] = {};
  for (int32_t i = 0; i < AItems->Count(); ++i) {
    TMenuItem* item = AItems->Items(i);
    if (TBasicAction* a = item->Action()) a->Update();
    if (!item->Visible()) continue;
    if (item->IsLine()) {
      AMenu->addSeparator();
      continue;
    }
    QString text = QString::fromStdString(item->Caption());
    if (const String sc = ShortCutToText(item->ShortCut()); !sc.empty()) text += "\t" + QString::fromStdString(sc);
    if (item->Count() > 0) {
      QMenu* sub = AMenu->addMenu(text);
      sub->setEnabled(item->Enabled());
      sub->setIcon(IconOf(AImages, item->ImageIndex()));
      BuildMenu(sub, item, AImages);
      continue;
    }
    QAction* action = AMenu->addAction(text);
    action->setEnabled(item->Enabled());
    action->setIcon(IconOf(AImages, item->ImageIndex()));
    if (item->Checked() || item->AutoCheck() || item->RadioItem()) {
      action->setCheckable(true);
      action->setChecked(item->Checked());
    }
    if (item->RadioItem()) {
      QActionGroup*& g = groups[item->GroupIndex()];
      if (!g) g = new QActionGroup(AMenu);
      g->addAction(action);
    }
    const uint64_t id = item->ItemID();
    QObject::connect(action, &QAction::triggered, AMenu, [id] { QueueClick(id); });
  }
}

// A menu Qt may still be inside (its event or signal) is deleted once Qt
// has left it.
void DropMenu(QMenu* AMenu) {
  if (!AMenu) return;
  AMenu->hide();
  AMenu->deleteLater();
}

} // namespace

// ---------------------------------------------------------------------------
// The main menu as a form's menu bar

namespace {

const char* const MenuBarName = "kvMenuBar";

// Keeps the bar as wide as its form and on top of the form's controls.
class TMenuBarFollower : public QObject {
public:
  TMenuBarFollower(QWidget* AForm, QMenuBar* ABar) : QObject(ABar), FBar(ABar) { AForm->installEventFilter(this); }

protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::Resize || AEvent->type() == QEvent::ChildAdded) {
      auto* form = static_cast<QWidget*>(AObject);
      FBar->setGeometry(0, 0, form->width(), FBar->sizeHint().height());
      FBar->raise();
    }
    return false;
  }

private:
  QMenuBar* FBar;
};

QMenuBar* BarOf(const QWidget* AForm) {
  return AForm ? AForm->findChild<QMenuBar*>(MenuBarName, Qt::FindDirectChildrenOnly) : nullptr;
}

// The bar's entries: each top item a menu (its items built anew each time it
// opens, so captions, images, checks and enabled states follow the items and
// their actions) or, without sub-items, an action of its own.
void BuildBar(QMenuBar* ABar, TMainMenu* AMenu) {
  ABar->clear();
  TMenuItem* items = AMenu->Items();
  for (int32_t i = 0; i < items->Count(); ++i) {
    TMenuItem* item = items->Items(i);
    if (TBasicAction* a = item->Action()) a->Update();
    if (!item->Visible() || item->IsLine()) continue;
    const QString text = QString::fromStdString(item->Caption());
    const uint64_t id = item->ItemID();
    if (item->Count() == 0) {
      QAction* action = ABar->addAction(text);
      action->setEnabled(item->Enabled());
      QObject::connect(action, &QAction::triggered, ABar, [id] { QueueClick(id); });
      continue;
    }
    QMenu* sub = ABar->addMenu(IconOf(AMenu->Images(), item->ImageIndex()), text);
    sub->setEnabled(item->Enabled());
    QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, id] {
      auto& all = Registry().Items;
      auto it = all.find(id);
      sub->clear();
      if (it == all.end()) return;
      TMenu* menu = it->second->GetParentMenu();
      BuildMenu(sub, it->second, menu ? menu->Images() : nullptr);
    });
    // Qt wants a menu with entries before it opens it.
    BuildMenu(sub, item, AMenu->Images());
  }
}

} // namespace

void VCLDetail::ShowMenuBar(QWidget* AForm, TMainMenu* AMenu) {
  VCLDetail::CheckGUIThread("Menu");
  QMenuBar* bar = BarOf(AForm);
  if (!AMenu) {
    if (bar) {
      bar->hide();
      bar->deleteLater();
      bar->setObjectName(QString());
    }
    return;
  }
  if (!bar) {
    bar = new QMenuBar(AForm);
    bar->setObjectName(MenuBarName);
    bar->setNativeMenuBar(false);
    new TMenuBarFollower(AForm, bar);
  }
  BuildBar(bar, AMenu);
  bar->setGeometry(0, 0, AForm->width(), bar->sizeHint().height());
  bar->raise();
  bar->show();
}

int32_t VCLDetail::MenuBarHeight(const QWidget* AForm) {
  const QMenuBar* bar = BarOf(AForm);
  return bar && !bar->objectName().isEmpty() ? bar->sizeHint().height() : 0;
}

TPopupMenu::~TPopupMenu() {
  for (auto it = Registry().Popups.begin(); it != Registry().Popups.end();)
    it = it->second == this ? Registry().Popups.erase(it) : std::next(it);
  if (auto* shown = static_cast<QPointer<QMenu>*>(FShown)) {
    DropMenu(*shown);
    delete shown;
  }
}

void* TPopupMenu::PopupWidget() const {
  auto* shown = static_cast<QPointer<QMenu>*>(FShown);
  return shown && *shown && (*shown)->isVisible() ? shown->data() : nullptr;
}

void TPopupMenu::Popup(int32_t X, int32_t Y) {
  VCLDetail::CheckGUIThread("Popup");
  FPopupPoint = {X, Y};
  if (OnPopup) OnPopup(this);
  auto* shown = static_cast<QPointer<QMenu>*>(FShown);
  if (!shown) FShown = shown = new QPointer<QMenu>;
  DropMenu(*shown);
  auto* menu = new QMenu;
  menu->setAttribute(Qt::WA_DeleteOnClose);
  BuildMenu(menu, Items(), Images());
  *shown = menu;
  menu->popup(QPoint(X, Y));
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation AOperation) {
  TMenu::Notification(AComponent, AOperation);
  if (AOperation != opRemove) return;
  if (AComponent == FPopupComponent) FPopupComponent = nullptr;
  std::erase_if(Registry().Popups, [AComponent](const auto& p) { return p.first == AComponent; });
}

void SetPopupMenu(TControl* AControl, TPopupMenu* AMenu) {
  if (!AControl) return;
  auto& popups = Registry().Popups;
  if (auto it = popups.find(AControl); it != popups.end()) {
    AControl->RemoveFreeNotification(it->second);
    popups.erase(it);
  }
  if (!AMenu) return;
  popups[AControl] = AMenu;
  AControl->FreeNotification(AMenu);
  InstallRouter();
}

TPopupMenu* GetPopupMenu(const TControl* AControl) {
  auto& popups = Registry().Popups;
  auto it = popups.find(AControl);
  return it == popups.end() ? nullptr : it->second;
}

TPopupMenu* TControl::PopupMenu() const { return GetPopupMenu(this); }
void TControl::SetPopupMenu(TPopupMenu* AValue) { Korvane::SetPopupMenu(this, AValue); }

bool VCLDetail::PopupContextMenu(TControl* AControl, TPoint AScreen) {
  for (TControl* c = AControl; c; c = c->Parent()) {
    TPopupMenu* menu = GetPopupMenu(c);
    if (!menu || !menu->AutoPopup()) continue;
    menu->SetPopupComponent(c);
    menu->Popup(AScreen.X, AScreen.Y);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The router: short-cut keys and right clicks, seen before the widgets.

namespace {

class TMenuRouter : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    // Keys and clicks go to widgets; other receivers get events posted from
    // any thread (the layer's wake-up), which this filter leaves untouched.
    if (!AObject->isWidgetType()) return false;
    if (AEvent->type() == QEvent::KeyPress) return Key(AObject, static_cast<QKeyEvent*>(AEvent));
    if (AEvent->type() == QEvent::MouseButtonRelease) RightClick(AObject, static_cast<QMouseEvent*>(AEvent));
    return false;
  }

private:
  static TWinControl* ControlOf(QObject* AObject) { return VCLDetail::ControlOfWidget(qobject_cast<QWidget*>(AObject)); }

  static bool Key(QObject* AObject, QKeyEvent* AEvent) {
    TWinControl* control = ControlOf(AObject);
    if (!control) return false;
    TCustomForm* form = GetParentForm(control);
    const uint16_t vk = VCLDetail::QtKeyToVK(AEvent->key());
    if (!form || vk == 0) return false;
    const TShortCut sc = ShortCut(vk, VCLDetail::QtModifiersToShift(AEvent->modifiers(), Qt::NoButton));
    if (sc == 0) return false;
    // A control that wants Enter and Esc (a multi-line editor) keeps them.
    if ((sc == VK_RETURN || sc == VK_ESCAPE) && (control->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS))
      return false;
    // A copy: a handler may free menus and lists.
    const auto handlers = Registry().ShortCutHandlers;
    for (const auto& [component, handler] : handlers) {
      const auto& live = Registry().ShortCutHandlers;
      const bool alive = std::any_of(live.begin(), live.end(), [c = component](const auto& h) { return h.first == c; });
      if (!alive || FormOf(component) != form) continue;
      // A handler's exception goes to the application's error display (the
      // key was used): raised through Qt's event filter it ends the program.
      try {
        if (handler(sc)) return true;
      } catch (...) {
        VCLDetail::HandleLayerException(nullptr); // the handler may have freed its holder
        return true;
      }
    }
    return false;
  }

  static void RightClick(QObject* AObject, QMouseEvent* AEvent) {
    if (AEvent->button() != Qt::RightButton) return;
    auto* v = dynamic_cast<VCLDetail::TVCLWidget*>(AObject);
    if (!v || !v->Control()) return;
    TWinControl* win = v->Control();
    const QPoint at = AEvent->position().toPoint();
    TControl* control = win->ControlAtPos({at.x(), at.y()}, false, false);
    const QPoint global = AEvent->globalPosition().toPoint();
    // After the control's own mouse messages.
    VCLDetail::QueueContextMenu(control ? control : win, {global.x(), global.y()});
  }
};

QPointer<TMenuRouter> GRouter;

void InstallRouter() {
  if (GRouter || !qApp || !VCLDetail::IsGUIThread()) return;
  GRouter = new TMenuRouter(qApp);
  qApp->installEventFilter(GRouter);
}

} // namespace

void VCLDetail::RegisterShortCutHandler(TComponent* AComponent, std::function<bool(TShortCut)> AHandler) {
  Registry().ShortCutHandlers.emplace_back(AComponent, std::move(AHandler));
  InstallRouter();
}

void VCLDetail::UnregisterShortCutHandler(TComponent* AComponent) {
  std::erase_if(Registry().ShortCutHandlers, [AComponent](const auto& h) { return h.first == AComponent; });
}

} // namespace Korvane
