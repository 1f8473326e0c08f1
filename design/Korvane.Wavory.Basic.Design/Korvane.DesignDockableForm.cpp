/*
 * Keeps one list of dock managers for the process and passes a window's arrival, departure and
 * view changes on to them. A form is announced from AfterConstruction, and FDocked then records
 * that its departure has still to be told. Detach clears that flag on both ways out, Undock and
 * destruction, so BeforeDestruction reads it before it detaches and tells the managers only if no
 * Undock came first.
 */
#include "Korvane.DesignDockableForm.h"

#include <algorithm>
#include <vector>

#include "Vcl.LayeredWindows.h"

namespace Korvane {

KV_CLASS_IMPL(TKorvaneDesignDockableForm)

namespace {

std::vector<Ref<IDockManager>>& Managers() {
  static std::vector<Ref<IDockManager>> managers;
  return managers;
}

template <class F> void EachManager(F AProc) {
  // The copy holds its own references, so a manager that unregisters during its call stays alive
  // until the loop ends.
  const std::vector<Ref<IDockManager>> managers = Managers();
  for (const Ref<IDockManager>& m : managers) AProc(m);
}

} // namespace

void RegisterDockManager(const Ref<IDockManager>& AManager) {
  // A null manager is ignored. One registered twice is called twice per event, and each
  // UnregisterDockManager takes out a single entry.
  if (AManager) Managers().push_back(AManager);
}

void UnregisterDockManager(const Ref<IDockManager>& AManager) {
  auto& list = Managers();
  auto it = std::find_if(list.begin(), list.end(), [&](const Ref<IDockManager>& m) { return m.Get() == AManager.Get(); });
  if (it != list.end()) list.erase(it);
}

void DockableItemAdded(const Ref<IDockable>& AItem) {
  EachManager([&](const Ref<IDockManager>& m) { m->DockItemAdded(AItem); });
}

void DockableItemDestroyed(const Ref<IDockable>& AItem) {
  EachManager([&](const Ref<IDockManager>& m) { m->DockItemRemoved(AItem); });
}

void DockableItemSetHasView(const Ref<IDockable>& AItem, bool AValue) {
  EachManager([&](const Ref<IDockManager>& m) { m->DockItemSetHasView(AItem, AValue); });
}

TKorvaneDesignDockableForm::TKorvaneDesignDockableForm(TComponent* AOwner) : TForm(AOwner) {
  SetBounds(Left(), Top(), 852, 461);
  Font()->SetName("Tahoma");
  Font()->SetHeight(-11);
}

void TKorvaneDesignDockableForm::AfterConstruction() {
  TForm::AfterConstruction();
  DockableItemAdded(Self());
  FDocked = true;
}

void TKorvaneDesignDockableForm::BeforeDestruction() {
  if (FDocked) {
    // Out of the host first: a manager that frees the host on the removal
    // must not free this window a second time with it.
    Detach();
    DockableItemDestroyed(Self());
  }
  TForm::BeforeDestruction();
}

void TKorvaneDesignDockableForm::DockIn(TWinControl* AParent) { DockForm(this, AParent); }

void TKorvaneDesignDockableForm::Detach() {
  FDocked = false;
  Hide();
  if (IsFormDocked(this))
    FloatForm(this);
  else if (Parent())
    SetParent(nullptr);
  Hide();
}

void TKorvaneDesignDockableForm::Undock() { Detach(); }

void TKorvaneDesignDockableForm::SetHasView(bool AValue) {
  FHasView = AValue;
  DockableItemSetHasView(Self(), AValue);
}

} // namespace Korvane
