// The dockable-window hub and the dockable design form, with a manager that
// hosts windows in panels as the IDE's main window does.
#include <gtest/gtest.h>

#include "Korvane.DesignDockableForm.h"
#include "Vcl.ExtCtrls.h"

namespace Korvane {
namespace {

// Hosts each announced window in a panel of its own and records what it hears.
class TPanelDockManager : public TInterfacedObject, public IDockManager {
  KV_CLASS_INLINE(TPanelDockManager, TInterfacedObject, IDockManager)
public:
  explicit TPanelDockManager(TWinControl* AArea) : FArea(AArea) {}
  ~TPanelDockManager() override {
    while (!FHosts.empty()) DropHost(FHosts.front().first);
  }
  void DockItemAdded(const Ref<IDockable>& AItem) override {
    Log.push_back("Added");
    TPanel* host = TPanel::Create(static_cast<TComponent*>(nullptr));
    host->SetParent(FArea);
    FHosts.emplace_back(AItem.Get(), host);
    AItem->DockIn(host);
  }
  void DockItemRemoved(const Ref<IDockable>& AItem) override {
    Log.push_back("Removed");
    if (!FreeHostOnly) {
      DropHost(AItem.Get());
      return;
    }
    // A manager that frees the host without undocking first.
    for (auto it = FHosts.begin(); it != FHosts.end(); ++it)
      if (it->first == AItem.Get()) {
        TPanel* host = it->second;
        FHosts.erase(it);
        FreeObject(host);
        return;
      }
  }
  bool FreeHostOnly = false;
  void DockItemSetHasView(const Ref<IDockable>&, bool AValue) override {
    Log.push_back(AValue ? "SetHasView true" : "SetHasView false");
  }
  // Drops a host as the main window does when it closes: the window is undocked first.
  void DropHost(IDockable* AItem) {
    for (auto it = FHosts.begin(); it != FHosts.end(); ++it)
      if (it->first == AItem) {
        TPanel* host = it->second;
        FHosts.erase(it);
        AItem->Undock();
        FreeObject(host);
        return;
      }
  }
  TPanel* HostOf(IDockable* AItem) {
    for (auto& h : FHosts)
      if (h.first == AItem) return h.second;
    return nullptr;
  }
  std::vector<String> Log;

private:
  TWinControl* FArea;
  std::vector<std::pair<IDockable*, TPanel*>> FHosts;
};

class TDockingTest : public ::testing::Test {
protected:
  void SetUp() override { FMain = TForm::Create(static_cast<TComponent*>(nullptr)); }
  void TearDown() override {
    if (FManager) UnregisterDockManager(Ref<IDockManager>(FManager.Get()));
    FManager = nullptr;
    FreeObject(FMain);
  }
  void Register() {
    FManager = Ref<TPanelDockManager>(TPanelDockManager::Create(FMain));
    RegisterDockManager(Ref<IDockManager>(FManager.Get()));
  }
  TForm* FMain = nullptr;
  Ref<TPanelDockManager> FManager;
};

TEST_F(TDockingTest, WithoutAManagerAWindowFloatsAndCallsNobody) {
  TKorvaneDesignDockableForm* early = TKorvaneDesignDockableForm::Create(static_cast<TComponent*>(nullptr));
  EXPECT_EQ(early->Parent(), nullptr);
  EXPECT_TRUE(early->Docked());
  EXPECT_EQ(early->Width(), 852);
  EXPECT_EQ(early->Height(), 461);
  EXPECT_EQ(early->Font()->Name(), "Tahoma");
  // A manager registered later is never offered it; it hears only what the window says from then on.
  Register();
  early->SetHasView(true);
  EXPECT_TRUE(early->GetHasView());
  EXPECT_EQ(FManager->Log, std::vector<String>{"SetHasView true"});
  FManager->Log.clear();
  FreeObject(early);
  EXPECT_EQ(FManager->Log, std::vector<String>{"Removed"});
  EXPECT_EQ(FManager->HostOf(nullptr), nullptr);
}

TEST_F(TDockingTest, TheManagerHearsAddedSetHasViewRemovedInOrder) {
  Register();
  TKorvaneDesignDockableForm* form = TKorvaneDesignDockableForm::Create(static_cast<TComponent*>(nullptr));
  IDockable* item = form;
  TPanel* host = FManager->HostOf(item);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(form->Parent(), host);
  EXPECT_EQ(form->BorderStyle(), bsNone);
  EXPECT_EQ(form->Align(), alClient);
  form->SetHasView(true);
  form->SetHasView(false);
  FreeObject(form);
  EXPECT_EQ(FManager->Log,
            (std::vector<String>{"Added", "SetHasView true", "SetHasView false", "Removed"}));
  EXPECT_EQ(FManager->HostOf(item), nullptr);
}

TEST_F(TDockingTest, ADestroyedWindowLeavesItsHostBeforeTheManagerFreesIt) {
  Register();
  FManager->FreeHostOnly = true;
  TKorvaneDesignDockableForm* form = TKorvaneDesignDockableForm::Create(static_cast<TComponent*>(nullptr));
  ASSERT_NE(FManager->HostOf(form), nullptr);
  FreeObject(form); // the host goes with the removal; the window is not freed twice
  EXPECT_EQ(FManager->Log, (std::vector<String>{"Added", "Removed"}));
}

TEST_F(TDockingTest, AWindowWhoseHostIsDroppedIsHiddenParentlessAndSilent) {
  Register();
  TKorvaneDesignDockableForm* form = TKorvaneDesignDockableForm::Create(static_cast<TComponent*>(nullptr));
  form->Show();
  FManager->DropHost(form);
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(form->Parent(), nullptr);
  EXPECT_FALSE(form->Docked());
  FManager->Log.clear();
  FreeObject(form);
  EXPECT_TRUE(FManager->Log.empty());
}

} // namespace
} // namespace Korvane
