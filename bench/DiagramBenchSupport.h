// Shared by the diagram benchmarks: a component with two sources and two sinks
// of the benchmark's stream, and just what a graph needs of a designer.
// Include inside the benchmark's anonymous namespace, after IBenchStream.
#pragma once

class TBenchComp : public TLockComponent {
  KV_CLASS_INLINE(TBenchComp, TLockComponent)
public:
  explicit TBenchComp(TComponent* AOwner) : TLockComponent(AOwner) {
    for (int32_t i = 0; i < 2; ++i) {
      Sources[i] = Ref<TRZBasicPin>(TRZSourcePin::Create(this, FLock));
      Sources[i]->AddType(IBenchStream::IID);
      Sources[i]->SetName("Out" + IntToStr(i));
      Sinks[i] = Ref<TRZBasicPin>(TRZSinkPin::Create(this, FLock));
      Sinks[i]->AddType(IBenchStream::IID);
      Sinks[i]->SetName("In" + IntToStr(i));
    }
  }
  Ref<TRZBasicPin> Sources[2], Sinks[2];
};

// Just what a graph needs of a designer.
class TBenchDesigner : public TInterfacedObject, public IRZEDesignerInterface {
  KV_CLASS_INLINE(TBenchDesigner, TInterfacedObject, IRZEDesignerInterface)
public:
  explicit TBenchDesigner(TComponent* ARoot) : FRoot(ARoot) {}
  void Added(TComponent* AComponent) {
    for (auto& n : FNotifiers) n->AddComponent(AComponent, false);
  }
  TComponent* CreateComponent(const Ref<IClassTypeInfo>&, bool) override { return nullptr; }
  void BeginUpdate() override {}
  void EndUpdate() override {}
  void DeleteSelection() override {}
  void ClearSelection() override {}
  void SelectComponent(TPersistent*) override {}
  void SelectComponents(const Ref<IObjectArrayList>&) override {}
  Ref<IObjectArrayList> GetSelectedComponents() override { return Ref<IObjectArrayList>(TObjectArrayList::Create()); }
  Ref<IStringArrayList> GetSelectionStrings() override { return Ref<IStringArrayList>(TStringArrayList::Create()); }
  void SetSelectionStrings(const Ref<IStringArrayList>&) override {}
  void Modified() override {}
  void RefreshView() override {}
  TComponent* GetEditRoot() override { return FRoot; }
  void AddComponentNotifier(const Ref<IRZEComponentNotifier>& A) override { FNotifiers.push_back(A); }
  void RemoveComponentNotifier(const Ref<IRZEComponentNotifier>& A) override {
    FNotifiers.erase(std::remove(FNotifiers.begin(), FNotifiers.end(), A), FNotifiers.end());
  }
  void AddPinNotifier(const Ref<IRZPinNotifier>& A) override { RZAddPinNotifier(A); }
  void RemovePinNotifier(const Ref<IRZPinNotifier>& A) override { RZRemovePinNotifier(A); }
  void AddPersistentCollectionNotifier(const Ref<IPersistentCollectionNotifier>& A) override {
    RegisterPersistentCollectionNotifier(A);
  }
  void RemovePersistentCollectionNotifier(const Ref<IPersistentCollectionNotifier>& A) override {
    UnregisterPersistentCollectionNotifier(A);
  }
  int32_t GetPinCount() override { return RZGetPinCount(); }
  TRZBasicPin* GetPin(int32_t I) override { return RZGetPin(I); }
  int32_t GetPinListCount() override { return RZGetPinListCount(); }
  TRZBasicPinList* GetPinList(int32_t I) override { return RZGetPinList(I); }
  int32_t GetDispatcherCount() override { return RZGetDispatcherCount(); }
  TRZBasicStateDispatcher* GetDispatcher(int32_t I) override { return RZGetDispatcher(I); }
  void GlobalLock() override { RZGlobalLock(); }
  void GlobalUnlock() override { RZGlobalUnlock(); }
  bool GetStreamThicknessColorFromID(const TGUID&, TColor&, float&) override { return false; }
  bool ComponentEditorExecute(TComponent*) override { return false; }
  Ref<IComponentEditorMenuItems> ComponentEditorGetMenuItems(TComponent*) override { return nullptr; }
  Ref<IHostedComponentEditors> GetHostedComponentEditors(TComponent*, bool) override { return nullptr; }
  TPersistent* GetComponentOwnerProperty(TComponent*) override { return nullptr; }
  String GetPropertyName(TComponent*, TPersistent*, const TProc<TObject*>&) override { return ""; }
  String GetPropertyDisplayName(TComponent*, TPersistent*, const TProc<TObject*>&) override { return ""; }
  void EditPin(IRZEPinProxyPoint*) override {}

private:
  TComponent* FRoot;
  std::vector<Ref<IRZEComponentNotifier>> FNotifiers;
};
