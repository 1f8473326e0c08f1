// Dockable editor windows (unit Korvane.DesignDockableForm): a small
// publish-and-subscribe hub between windows that can dock (IDockable) and
// the hosts that take them (IDockManager, the IDE's main window). The hub
// knows nothing of layout: a manager decides where a window goes and when
// its docking area shows.
//
// - RegisterDockManager / UnregisterDockManager keep the managers in
//   registration order; DockableItemAdded, DockableItemDestroyed and
//   DockableItemSetHasView call DockItemAdded, DockItemRemoved and
//   DockItemSetHasView on each, in that order (over the list as it stood
//   when the call began, so a manager may unregister meanwhile).
// - TKorvaneDesignDockableForm (852 x 461, "Tahoma" 8 pt) announces itself
//   once its construction ends (also when no manager listens: a manager
//   registered later never hears of it) and stays a floating window until a
//   manager calls DockIn(host): then it is parented into the host, borderless
//   and filling it. Undock (the manager drops the host) hides it and takes
//   its parent away; from then on its destruction announces nothing. A
//   window destroyed while announced first leaves its host (so a manager
//   that frees the host frees only the host) and tells the managers
//   (DockItemRemoved).
// - SetHasView(value) stores the value and tells the managers; derived
//   windows override it (to show or hide their panels) and call the
//   inherited one.
//
// Threads: main thread only; managers are called synchronously.
#pragma once

#include "Vcl.Forms.h"

namespace Korvane {

struct IDockable : IInterface {
  KV_GUID(IDockable, "{EF8033DC-4AE4-4E1F-871D-41228F1AD5DA}")
  virtual void DockIn(TWinControl* AParent) = 0;
  virtual void Undock() = 0;
  virtual void SetHasView(bool AValue) = 0;
  virtual bool GetHasView() = 0;
};

struct IDockManager : IInterface {
  KV_GUID(IDockManager, "{13E8ED99-1D6A-4EB3-81C4-BBE1BEF666DD}")
  virtual void DockItemAdded(const Ref<IDockable>& AItem) = 0;
  virtual void DockItemRemoved(const Ref<IDockable>& AItem) = 0;
  virtual void DockItemSetHasView(const Ref<IDockable>& AItem, bool AValue) = 0;
};

void RegisterDockManager(const Ref<IDockManager>& AManager);
void UnregisterDockManager(const Ref<IDockManager>& AManager);
void DockableItemAdded(const Ref<IDockable>& AItem);
void DockableItemDestroyed(const Ref<IDockable>& AItem);
void DockableItemSetHasView(const Ref<IDockable>& AItem, bool AValue);

class TKorvaneDesignDockableForm : public TForm, public IDockable {
  KV_CLASS(TKorvaneDesignDockableForm, TForm, IDockable)
public:
  explicit TKorvaneDesignDockableForm(TComponent* AOwner = nullptr);
  void AfterConstruction() override;
  void BeforeDestruction() override;
  void DockIn(TWinControl* AParent) override;
  void Undock() override;
  void SetHasView(bool AValue) override;
  bool GetHasView() override { return FHasView; }
  // Whether the window is announced and not undocked since.
  bool Docked() const noexcept { return FDocked; }

private:
  Ref<IDockable> Self() { return Ref<IDockable>(static_cast<IDockable*>(this)); }
  // Hidden, out of its host, no longer announced.
  void Detach();
  bool FDocked = false;
  bool FHasView = false;
};

} // namespace Korvane
