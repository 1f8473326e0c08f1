// The object inspector's member model: for the components the designer has
// selected, the tree of inspector members the rows are made from.
//
// Population (TObjectInspector::PopulateProperties):
// - The first selected object's public and published members, in its type's
//   order, each with the editor classes the registry gives it (a member the
//   registry hides is dropped). Every further selected object keeps a member
//   only when one of its own members has the same run-time type handle and
//   either neither has editor classes or both end with the same class; the
//   kept classes are those both lists hold, in the first object's order.
// - A member left with at least one class gets one editor per class (the
//   last in use) and stands under every category the category registry
//   names for it; categories come in the order the first object's members
//   first name them.
// - Sub-members are built afresh on every GetSubMembers: the sub-editors of
//   an editor answering ISubPropertyEditors become virtual members (the
//   parent's visibility, type Integer); otherwise the editor's sub-member
//   descriptions, each on the instance the parent's value is on every
//   object the rows were built for (left out when it is nil on the first),
//   intersected as above. An editor that raises while listing leaves what
//   was built. A member whose object is the selected object or an enclosing
//   member's (two components referring to each other) lists none, so a
//   reference cycle does not unfold without end.
// - A member reads only the objects it was built for (a sub-member its
//   parent's), and only while they are still the designer's selection: once
//   the selection moved on (a repopulation is queued) it lists no
//   sub-members and has no component, so no row reads a member of one class
//   on an object of another. A value is read on an instance only when it
//   inherits from the class that declares the member.
// - Full names join the enclosing members' names and the member's own with
//   "."; full save names join the enclosing save names and the plain name.
// - Binding answers are asked of the binding service once per member and
//   kept. The service is the pin binding manager unless a test installs its
//   own (SetInspectorBindingService).
//
// Life: designer notifications become queued work. A selection change queues
// PopulateProperties to the main thread; a modification calls the invalidate
// callback at once; a refresh restarts a 100 ms relaxed timer whose tick
// queues the refresh callback, so a burst gives one refresh 100 ms after its
// last request; a reset queues the refresh callback at once. Destruction runs
// what is still queued, then unregisters from the designer.
//
// Main thread only.
#pragma once

#include "Korvane.Design.h"
#include "Korvane.MainThread.h"
#include "Korvane.Timers.h"
#include "RZPinBindingManager.h"

namespace Korvane {

class TMemberAttributeAccess;

enum class TBindingMode : uint8_t { Read, Write, Methods };
using TBindingModes = TSet<TBindingMode, 8>;

struct IInspectorMember;
using IInspectorMembers = IArrayList<Ref<IInspectorMember>>;
using IMemberEditors = IArrayList<Ref<IMemberEditor>>;
extern template class TArrayList<Ref<IInspectorMember>>;
extern template class TArrayList<Ref<IMemberEditor>>;

struct IInspectorMember : IInterface {
  KV_GUID(IInspectorMember, "{89128D83-0CF8-4C62-976F-803B52E2E5EB}")
  virtual Ref<IInspectorMember> GetParent() = 0;
  virtual Ref<IMemberInfo> GetMember() = 0;
  virtual Ref<IMemberEditors> GetEditors() = 0;
  virtual Ref<IMemberEditor> GetEditor() = 0;
  virtual Ref<IInspectorMembers> GetSubMembers() = 0;
  virtual bool GetCanBind() = 0;
  virtual bool GetCanBindInherited() = 0;
  virtual Ref<IRZRegisteredBindings> GetAvailableBindings() = 0;
  virtual Ref<IArrayList<TRZBasicPinBinding*>> GetBindings() = 0;
  virtual void RemoveBinding() = 0;
  virtual void AddBinding(const Ref<IRZRegisteredBinding>& ABinding) = 0;
  virtual int32_t GetEditorIndex() = 0;
  virtual void SetEditorIndex(int32_t AValue) = 0;
  virtual TMemberCategories GetCategories() = 0;
  virtual String GetFullMemberPath() = 0;
  virtual void ResetValue() = 0;
};

struct IInspectorCategoryMember : IInspectorMember {
  KV_GUID(IInspectorCategoryMember, "{57632587-43CE-4CF4-8C81-DEFBFA3D7191}")
  virtual void Add(const Ref<IInspectorMember>& AMember) = 0;
};

// A member description made up by the inspector, of no class.
struct IVirtualMember : IInterface {
  KV_GUID(IVirtualMember, "{90224D6E-B868-4177-A7DB-8A52BF180306}")
};

// What the members ask of the pin binding manager; the default passes every
// call to it.
class TInspectorBindingService {
public:
  virtual ~TInspectorBindingService() = default;
  virtual bool HasAvailableBindings(const TPublishedProperty* AProperty, bool AReadable, bool AWritable, bool AFlag);
  virtual bool HasAvailableBindings(const TTypeInfo* AType, bool AReadable, bool AWritable, bool AFlag);
  virtual bool HasAvailableBindings(const TPublishedMethod* AMethod, bool AReadable, bool AWritable, bool AFlag);
  virtual Ref<IRZRegisteredBindings> GetAvailableBindings(const TPublishedProperty* AProperty, bool AReadable,
                                                          bool AWritable, bool AFlag);
  virtual Ref<IRZRegisteredBindings> GetAvailableBindings(const TTypeInfo* AType, bool AReadable, bool AWritable,
                                                          bool AFlag);
  virtual Ref<IRZRegisteredBindings> GetAvailableBindings(const TPublishedMethod* AMethod, bool AReadable,
                                                          bool AWritable, bool AFlag);
  virtual Ref<IArrayList<TRZBasicPinBinding*>> GetBindings(TObject* AObject, const String& ASavePath);
  virtual bool AddBinding(TObject* AObject, const String& ASavePath, const String& AName, const String& AFullName,
                          const Ref<IRZRegisteredBinding>& ARegistration, TRZBasicPinBinding*& AResult);
  virtual void RemoveBinding(TObject* AObject, const String& ASavePath);
};

// Installs AService (nil: the default); answers the one it replaces (nil for the default).
TInspectorBindingService* SetInspectorBindingService(TInspectorBindingService* AService);
TInspectorBindingService& InspectorBindingService();

class TInspectorMember : public TInterfacedObject, public IInspectorMember {
  KV_CLASS(TInspectorMember, TInterfacedObject, IInspectorMember)
public:
  TInspectorMember(TInspectorMember* AParent, Ref<IMemberInfo> AMember, Ref<IDesigner> ADesigner,
                   TBindingModes ABindingModes);

  Ref<IInspectorMember> GetParent() override { return FParent; }
  Ref<IMemberInfo> GetMember() override { return FMember; }
  Ref<IMemberEditors> GetEditors() override { return FEditors; }
  Ref<IMemberEditor> GetEditor() override;
  Ref<IInspectorMembers> GetSubMembers() override;
  bool GetCanBind() override;
  bool GetCanBindInherited() override;
  Ref<IRZRegisteredBindings> GetAvailableBindings() override;
  Ref<IArrayList<TRZBasicPinBinding*>> GetBindings() override;
  void RemoveBinding() override;
  void AddBinding(const Ref<IRZRegisteredBinding>& ABinding) override;
  int32_t GetEditorIndex() override { return FEditorIndex; }
  void SetEditorIndex(int32_t AValue) override { FEditorIndex = AValue; }
  TMemberCategories GetCategories() override;
  String GetFullMemberPath() override { return GetFullName(); }
  void ResetValue() override;

  TMemberKind GetMemberKind();
  // The first object the member was built for, nil when nothing is selected
  // or the selection moved on.
  TObject* GetComponent();
  // The objects the member was built for while they are the designer's
  // selection; empty once the selection moved on.
  TObjectList BuiltForObjects();
  // The object this member's value is on AInstance (see the header comment).
  TObject* GetValueForInstance(TObject* AInstance);
  // Whether this member's value on ASelected is an object the rows above it
  // already show: ASelected itself or an enclosing member's object.
  bool LeadsBackUp(TObject* ASelected);
  String GetFullName();
  String GetFullSaveName();

private:
  friend class TObjectInspector;
  // Asks the binding service (GetCanBind's cases); AAvailable answers the
  // registrations too, with the method cases' third flag false.
  bool AskBindings(bool AAvailable, Ref<IRZRegisteredBindings>* AResult);

  Ref<IDesigner> FDesigner;
  Ref<IMemberInfo> FMember;
  Ref<IMemberEditors> FEditors;
  int32_t FEditorIndex = 0;
  TInspectorMember* FParent;
  // The selection the top-level member was built for (sub-members ask their root).
  TObjectList FObjects;
  bool FCanBindCached = false, FCanBind = false, FCanBindInheritedCached = false, FCanBindInherited = false;
  TBindingModes FBindingModes;
};

class TInspectorCategoryMember : public TInterfacedObject, public IInspectorCategoryMember {
  KV_CLASS(TInspectorCategoryMember, TInterfacedObject, IInspectorMember, IInspectorCategoryMember)
public:
  explicit TInspectorCategoryMember(const Ref<IMemberCategory>& ACategory);

  Ref<IInspectorMember> GetParent() override { return nullptr; }
  Ref<IMemberInfo> GetMember() override { return nullptr; }
  Ref<IMemberEditors> GetEditors() override;
  Ref<IMemberEditor> GetEditor() override { return FEditor; }
  Ref<IInspectorMembers> GetSubMembers() override { return FSubMembers; }
  bool GetCanBind() override { return false; }
  bool GetCanBindInherited() override { return false; }
  Ref<IRZRegisteredBindings> GetAvailableBindings() override { return TRZRegisteredBindings::Create(); }
  Ref<IArrayList<TRZBasicPinBinding*>> GetBindings() override;
  void RemoveBinding() override {}
  void AddBinding(const Ref<IRZRegisteredBinding>&) override {}
  int32_t GetEditorIndex() override { return 0; }
  void SetEditorIndex(int32_t) override {}
  TMemberCategories GetCategories() override { return {}; }
  String GetFullMemberPath() override { return FEditor->GetName(); }
  void ResetValue() override {}
  void Add(const Ref<IInspectorMember>& AMember) override { FSubMembers->Add(AMember); }

private:
  Ref<IInspectorMembers> FSubMembers;
  Ref<ICategoryEditor> FEditor;
};

namespace Inspector {
// A sub-member an editor supplies without a member of a class behind it.
class TVirtualMember : public TMemberInfo, public IVirtualMember {
  KV_CLASS(TVirtualMember, TMemberInfo, IVirtualMember)
public:
  TVirtualMember(String AName, TMemberVisibility AVisibility);
  ~TVirtualMember() override;
  const TPublishedMember* GetRTTIHandle() override { return nullptr; }
  HMODULE GetPackage() override { return 0; }
  std::vector<TCustomAttribute*> GetCustomAttributes() override { return {}; }
  std::vector<TCustomAttribute*> GetCustomAttributes(TClass) override { return {}; }
  bool GetCustomAttribute(TClass, TCustomAttribute*& AResult) override {
    AResult = nullptr;
    return false;
  }
  bool GetCustomAttribute(TClass, TCustomAttribute*& AResult, bool) override {
    AResult = nullptr;
    return false;
  }
  bool HasCustomAttribute(TClass) override { return false; }
  bool HasCustomAttribute(TClass, bool) override { return false; }
  std::vector<TCustomAttribute*> GetAccessAttributes() override;
  std::vector<TCustomAttribute*> GetMemberAccessAttributes() override;
  String GetName() override { return FName; }
  String GetDisplayName() override { return FName; }
  String GetSaveName() override { return FName; }
  TMemberVisibility GetVisibility() override { return FVisibility; }
  // The access made on the first attribute question (nil before).
  TMemberAttributeAccess* AttributeAccess() const noexcept { return FAttributeAccess; }

protected:
  const TTypeInfo* GetMemberType() override { return ::Korvane::TypeInfo<int32_t>(); }

private:
  TMemberAttributeAccess* Access();
  String FName;
  TMemberVisibility FVisibility;
  TMemberAttributeAccess* FAttributeAccess = nullptr;
};
} // namespace Inspector

// A member with the editor classes every selected object so far accepts.
struct TEditorPropertyPair {
  Ref<IMemberInfo> Member;
  std::vector<TMemberEditorClass> EditorClasses;
  static TEditorPropertyPair Create(const Ref<IMemberInfo>& AMember) { return {AMember, {}}; }
  bool Equal(const Ref<IMemberInfo>& AMember, const std::vector<TMemberEditorClass>& AEditorClasses) const;
  void Intersect(const std::vector<TMemberEditorClass>& AEditorClasses);
};

class TObjectInspector {
public:
  // AScheduler times the refresh timer (nil: the default scheduler).
  TObjectInspector(const Ref<IDesigner>& ADesigner, TProc<> AOnChanged, TProc<> AOnInvalidateView,
                   TProc<> AOnRefreshView, TBindingModes ABindingModes,
                   const Ref<TTimerScheduler>& AScheduler = nullptr);
  ~TObjectInspector();
  TObjectInspector(const TObjectInspector&) = delete;
  TObjectInspector& operator=(const TObjectInspector&) = delete;

  void PopulateProperties();
  const Ref<IInspectorMembers>& Members() const noexcept { return FMembers; }
  static Ref<IClassTypeInfo> TypeInfo(TObject* AObject) { return TRttiObjectHelper::TypeInfo(AObject); }
  static Ref<IClassTypeInfo> ClassTypeInfo(TClass AClass) { return GetClassTypeInfo(AClass); }

private:
  void SelectionChanged();
  void Invalidate();
  void RefreshView();
  void ResetInspector();

  Ref<IInspectorMembers> FMembers;
  Ref<IDesigner> FDesigner;
  Ref<ISelectionChange> FSelectionChange;
  TProc<> FOnChanged;
  TProc<> FOnInvalidateView;
  Ref<TMainThreadExecute> FMainThreadExecute;
  Ref<IRelaxedTimer> FRefreshTimer;
  TProc<> FOnRefreshView;
  TBindingModes FBindingModes;
};

} // namespace Korvane
