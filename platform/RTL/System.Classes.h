// The platform's basic classes: the persistent base, components, collections,
// the class registry and string lists; the streams are in
// System.Classes.Streams.h, which this header includes.
//
// Components
//   A component frees the components it owns. Its owner is set, and it is in
//   the owner's list, before any derived constructor body runs; so is its
//   design state (csDesigning copied from the owner, plus the flags of an open
//   TComponentCreationScope). The owner hears opInsert once the component is
//   fully constructed (AfterConstruction), so its Notification sees the whole
//   object. On destruction, BeforeDestruction marks the component and all it
//   owns csDestroying and tells its free-notification subscribers (opRemove)
//   while it is still whole; the destructor then frees the owned components,
//   the last first, and leaves its owner (which hears opRemove). Leaving
//   costs the same from anywhere in the owner's list, so freeing many
//   siblings in any order takes time in proportion to their number; the
//   list's order (Components, ComponentIndex) is kept throughout. A
//   Notification is passed on by the base class to every owned component
//   that can act on it: one whose class overrides Notification (a class
//   without class macros of its own counts as overriding), or that owns such
//   a component (at any depth). The others are not called; for an opRemove
//   the base drops, as their own base would, the free notifications they (or
//   quiet components below them) held with the removed one. So a component
//   made among many quiet siblings (a diagram's components, with their pins
//   and free notifications) costs the same however many there are.
//   A component's state (ComponentState) is one atomic word: workers read it
//   while the main thread changes it (loading ends, the component goes).
//   Components answer interfaces without counting references. The one
//   component-change hook (SetComponentChangeHook) hears every change of a
//   name or an owner and the end of every destructor.
//
// Persistents
//   A persistent being freed tells the destruction hook, when one is set
//   (SetPersistentDestroyHook), at the end of its destruction.
//
// Collections
//   An item joins its collection in its constructor (index and ID are known to
//   derived constructor bodies); its class is checked and Notify(cnAdded)
//   reported once it is fully constructed. It leaves the collection in
//   BeforeDestruction (Notify(cnExtracting)).
//
// Class registry
//   Names are compared ignoring case; one entry per name. Registering a name
//   another module registered shadows that entry; when a package is unloaded
//   its classes are withdrawn and a shadowed entry comes back.
//
// String lists
//   Text joins the lines each followed by LineBreak ("\n" by default) and splits
//   on CR, LF or CR LF. Comparisons (IndexOf, Find, Sort, names) ignore the case
//   of ASCII letters unless CaseSensitive is set. Duplicates apply to sorted
//   lists only. OnChanging/OnChange fire around each change, and once around an
//   outermost BeginUpdate/EndUpdate pair instead of per change inside it.
#pragma once

#include <concepts>
#include <exception>
#include <initializer_list>
#include <memory>

#include "System.Classes.Streams.h"
#include "System.Types.h"
#include "System.h"

namespace Korvane {

class TReader; // the classic component stream's reader (Korvane.Filer.h)

// ---------------------------------------------------------------------------
// TPersistent

// An object that can be assigned from another one. Assign asks the source to
// assign itself into this object (AssignTo); when neither side knows the
// other, EConvertError "Cannot assign a <source> to a <destination>".
class TPersistent : public TObject {
  KV_CLASS(TPersistent, TObject)
public:
  // Tells the destruction hook, when one is set (SetPersistentDestroyHook).
  ~TPersistent() override;
  virtual void Assign(TPersistent* Source);
  // The object that owns this one (nil here); used to build the name path.
  virtual TPersistent* GetOwner();
  // The class name, prefixed by the owner's name path and a point when there is one.
  virtual String GetNamePath();

  // Non-published data a filer stores with the object (nothing here); the
  // streaming layer defines TFiler.
  virtual void DefineProperties(class TFiler* Filer);

protected:
  virtual void AssignTo(TPersistent* Dest);
  // Raises EConvertError for assigning Source (may be nil) to this object.
  [[noreturn]] void AssignError(TPersistent* Source);
};

// Called with every persistent being freed (its most derived part already
// gone), on the thread that frees it; nil: none (a freed persistent then costs
// one atomic load). Korvane_Runtime's listener registry sets it.
using TPersistentDestroyHook = void (*)(TPersistent* APersistent);
void SetPersistentDestroyHook(TPersistentDestroyHook AHook);

// ---------------------------------------------------------------------------
// Plain objects, components and collections

KV_EXCEPTION(EComponentError, Exception, "Component error")

// A plain, non-counted root that may implement interfaces: it answers the
// interfaces its class lists and counts no references (its owner frees it).
class TBasicObject : public TObject, public IInterface {
  KV_CLASS(TBasicObject, TObject, IInterface)
};

class TComponent;
class TPublishedProperty; // System.Published.h

// The type of a component's Name (its own type information for the editors).
using TComponentName = String;
KV_TYPE_ALIAS(TComponentName)

// The keys and mouse buttons held during an input event.
enum TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble, ssTouch, ssPen, ssCommand,
                                 ssHorizontal };
using TShiftState = TSet<TShiftStateItem, 16>;

enum TOperation : uint8_t { opInsert, opRemove };
enum TComponentStateItem : uint8_t {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
using TComponentState = TSet<TComponentStateItem, 16>;
using TGetChildProc = TProc<TComponent*>;


class TComponent : public TPersistent, public IInterface {
  KV_CLASS(TComponent, TPersistent, IInterface)
public:
  using KV_Constructors = TConstructors<TArgs<>, TArgs<TComponent*>>;

  explicit TComponent(TComponent* AOwner = nullptr);
  ~TComponent() override;
  void AfterConstruction() override;
  // Takes the values the first component of each class is made with
  // (IsMadeOtherThanDefault).
  void KV_EndConstruction() override;
  void BeforeDestruction() override;

  TComponent* Owner() const noexcept { return FOwner; }
  const String& Name() const noexcept { return FName; }
  // EComponentError "'%s' is not a valid component name" for a name that is
  // not an identifier, "A component named %s already exists" for a name
  // another component of the owner has (ignoring case). An empty name is allowed.
  virtual void SetName(const String& NewName);
  int64_t Tag() const noexcept { return FTag; }
  void SetTag(int64_t Value) { FTag = Value; }
  // Two 16-bit words (left, top) where the designer shows a non-visual component.
  int32_t DesignInfo() const noexcept { return FDesignInfo; }
  void SetDesignInfo(int32_t Value) { FDesignInfo = Value; }

  int32_t ComponentCount() const noexcept { return FComponentCount; }
  // EListError "List index out of bounds (%d)" outside 0..ComponentCount-1.
  TComponent* Components(int32_t Index) const;
  // The index in the owner's list; -1 without an owner.
  int32_t ComponentIndex() const;
  // Moves the component in its owner's list (the index is clamped).
  void SetComponentIndex(int32_t Value);
  // Puts AFirst (components this one owns; others and repeats are passed
  // over) at the front of the owned list in that order, the rest after them
  // in the order they had: what moving each to its place with
  // SetComponentIndex gives, in one pass. Whether any place changed.
  bool PlaceComponentsFirst(const std::vector<TComponent*>& AFirst);
  // The owned component of that name (ignoring case), or nullptr.
  TComponent* FindComponent(const String& AName) const;
  // The first of ABase1, ABase2, ... that no owned component carries
  // (compared exactly). An owner with many components keeps, per base, the
  // lowest number that may be free (lowered when a component of such a name
  // leaves or is renamed), so a name costs constant time on average however
  // many carry the base.
  String NextFreeName(const String& ABase);

  // Takes AComponent over from its previous owner (which hears opRemove); this
  // owner hears opInsert. Raises on a duplicate name without moving it.
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  // Frees every owned component, the last first.
  void DestroyComponents();
  // Marks this component and all it owns csDestroying.
  void Destroying();

  TComponentState ComponentState() const noexcept { return StateWord().load(std::memory_order_acquire); }
  // Sets or clears csDesigning, on the owned components too when SetChildren.
  void SetDesigning(bool Value, bool SetChildren = true);
  // For the readers and writers: state flags such as csLoading, csReading, csWriting.
  void IncludeState(TComponentStateItem AItem) { ChangeState(AItem, true); }
  void ExcludeState(TComponentStateItem AItem) { ChangeState(AItem, false); }

  // AComponent is told (opRemove) when this component goes, and this one when
  // it goes. Components of one owner hear of each other through the owner.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);
  // Told when AComponent is inserted into or removed from this component or,
  // through free notification, freed. The base passes it on to the owned
  // components; it skips those whose class keeps the base's Notification and
  // that own no component that hears (the call would only pass it on to
  // nobody, or, for opRemove, drop their free notifications with AComponent,
  // which the base does for them).
  virtual void Notification(TComponent* AComponent, TOperation Operation);

  // The class information's traits of a component class (TClassInfo::Traits).
  struct KV_ClassTraits {
    // The class declares Notification itself (or the base's cannot be named
    // through it, which counts the same).
    static constexpr uint32_t OverridesNotification = 1;
    template <class Cls> static constexpr uint32_t Of();
  };

  // After loading: clears csLoading.
  virtual void Loaded();
  // Reads this component's stored state from the classic component stream:
  // its properties, then the components it owns (TReader::ReadData,
  // Korvane.Filer.h, with the reader's Parent set to this component while
  // they are read). An override calls the base first, then may look at the
  // reader (its Parent is the component the reading started from).
  virtual void ReadState(TReader* Reader);
  // The children a writer stores with this component (none here).
  virtual void GetChildren(const TGetChildProc& Proc, TComponent* Root);
  virtual void SetChildOrder(TComponent* Child, int32_t Order);
  virtual bool HasParent() const;
  virtual TComponent* GetParentComponent() const;
  virtual void SetParentComponent(TComponent* Value);

  TPersistent* GetOwner() override;
  // The name.
  String GetNamePath() override;

protected:
  virtual void ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName);
  // Read and changed through ComponentState, IncludeState and ExcludeState only.
  TComponentState FComponentState;

private:
  std::atomic_ref<TComponentState> StateWord() const noexcept {
    return std::atomic_ref<TComponentState>(const_cast<TComponentState&>(FComponentState));
  }
  void ChangeState(TComponentStateItem AItem, bool AInclude) noexcept;
  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  void RemoveFreeNotifications();

  TComponent* FOwner = nullptr;
  String FName;
  int64_t FTag = 0;
  int32_t FDesignInfo = 0;
  // The owned components in order. A component that leaves leaves a hole
  // (nil) in its slot, so leaving costs the same from anywhere in the list;
  // holes at the end are dropped at once, those before the first component
  // are skipped by FFirstSlot, and the list is closed up once holes outnumber
  // components (never during a Notification walk, which walks slots).
  std::vector<TComponent*> FComponents;
  int32_t FComponentCount = 0;
  int32_t FFirstSlot = 0;   // the first slot holding a component (0 when none)
  int32_t FSlot = -1;       // this component's slot in its owner's list
  int32_t FSlotWalks = 0;   // Notification walks of this owner's slots under way
  // Components before each slot while holes stand between components (a
  // Fenwick tree), made when a hole first stands between components.
  struct TSlotCounts;
  mutable std::unique_ptr<TSlotCounts> FSlotCounts;
  bool HasInnerHoles() const noexcept {
    return static_cast<int32_t>(FComponents.size()) - FFirstSlot != FComponentCount;
  }
  int32_t SlotOf(int32_t AIndex) const; // AIndex within 0..ComponentCount-1
  int32_t IndexOfSlot(int32_t ASlot) const;
  void CloseUpSlots();
  std::vector<TComponent*> FFreeNotifies;
  bool FInsertPending = false; // constructed with an owner, opInsert not yet sent
  // Until construction completes, and for a class whose Notification may be
  // overridden, true: the owner's walk calls it.
  bool FHearsNotification = true;
  // The slots of the owned components that can act on a Notification
  // (Hears), ascending, so a walk visits only them: one quiet component
  // among many listeners, or one listener among many quiet components, costs
  // its own share only.
  std::vector<int32_t> FHearerSlots;
  bool Hears() const noexcept { return FHearsNotification || !FHearerSlots.empty(); }
  // Keeps the owners' FHearerSlots, up the chain as far as it changes, after
  // a change of this component's Hears (ABefore: before the change).
  void HearingChanged(bool ABefore);
  void AddHearerSlot(int32_t ASlot);
  void DropHearerSlot(int32_t ASlot);
  void RebuildHearerSlots();
  // For an opRemove of AComponent: drops the free notifications that quiet
  // components below this one (whom the walk does not call, nor any owner
  // between) held with it.
  void DropFreeNotificationsBelow(TComponent* AComponent);
  // The owned components by name (ignoring case), made once an owner has
  // many and kept up by Insert, SetName and SetComponentIndex from then on, so
  // finding a name (and so keeping names unique) is not a walk of every
  // sibling. A leaving component's entry stays behind, no longer counted;
  // closing up the list drops the entries, made again when next needed.
  struct TNameIndex;
  mutable std::unique_ptr<TNameIndex> FNameIndex;
  // The index, made (again) when missing and the owner has many components; nullptr when it has few.
  TNameIndex* NameIndex() const;
  void IndexName(TComponent* AComponent);
  // ALeaving: AComponent is leaving the owner (its slot is emptied next).
  void UnindexName(TComponent* AComponent, bool ALeaving = false);
};

template <class Cls> constexpr uint32_t TComponent::KV_ClassTraits::Of() {
  if constexpr (requires {
                  { &Cls::Notification } -> std::same_as<void (TComponent::*)(TComponent*, TOperation)>;
                })
    return 0;
  else
    return OverridesNotification;
}

using TComponentClass = TClass;

// What the component-change hook hears.
enum TComponentChange : uint8_t { ccRenamed, ccOwnerChanged, ccDestroyed };
// One process-wide hook for registries that key things by the names of
// components and their owners (the pins' link names): called on the changing
// thread after a component's name changed (SetName) or its owner did (made
// with an owner, taken over, let go, freed by its owner), and at the end of its
// destructor (ccDestroyed: only its TComponent part is left). The hook must not
// raise nor change components. Setting one answers the one it replaces; nil: none.
using TComponentChangeHook = void (*)(TComponent* AComponent, TComponentChange AChange);
TComponentChangeHook SetComponentChangeHook(TComponentChangeHook AHook);
TComponentChangeHook GetComponentChangeHook();

// While it lives, components constructed on this thread start with AState
// (csLoading, csDesigning...) before their constructors run.
class TComponentCreationScope {
public:
  explicit TComponentCreationScope(TComponentState AState);
  ~TComponentCreationScope();
  TComponentCreationScope(const TComponentCreationScope&) = delete;
  TComponentCreationScope& operator=(const TComponentCreationScope&) = delete;

private:
  TComponentState FSaved;
};

// A data module: a component that holds the non-visual components of a unit,
// built in code (no resources: Create and CreateNew are one). OnCreate runs
// once it is fully constructed (its owner has heard opInsert); OnDestroy
// runs first when it is freed (the module and its components already marked
// csDestroying), while its components still exist.
class TDataModule : public TComponent {
  KV_CLASS(TDataModule, TComponent)
public:
  using KV_Constructors = TConstructors<TArgs<>, TArgs<TComponent*>>;
  explicit TDataModule(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
  static TDataModule* CreateNew(TComponent* AOwner) { return Create(AOwner); }
  void AfterConstruction() override;
  void BeforeDestruction() override;

  const TNotifyEvent& OnCreate() const { return FOnCreate; }
  void SetOnCreate(const TNotifyEvent& AValue) { FOnCreate = AValue; }
  const TNotifyEvent& OnDestroy() const { return FOnDestroy; }
  void SetOnDestroy(const TNotifyEvent& AValue) { FOnDestroy = AValue; }
  // Where the designer shows the module (left, top) and its size.
  TPoint DesignOffset() const { return FDesignOffset; }
  void SetDesignOffset(TPoint AValue) { FDesignOffset = AValue; }
  TPoint DesignSize() const { return FDesignSize; }
  void SetDesignSize(TPoint AValue) { FDesignSize = AValue; }

protected:
  virtual void DoCreate();
  virtual void DoDestroy();

private:
  TNotifyEvent FOnCreate;
  TNotifyEvent FOnDestroy;
  TPoint FDesignOffset{0, 0};
  TPoint FDesignSize{0, 0};
};

class TCollection;
enum TCollectionNotification : uint8_t { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
  KV_CLASS(TCollectionItem, TPersistent)
public:
  using KV_Constructors = TConstructors<TArgs<>, TArgs<TCollection*>>;

  explicit TCollectionItem(TCollection* ACollection = nullptr);
  ~TCollectionItem() override;
  void AfterConstruction() override;
  void BeforeDestruction() override;

  TCollection* Collection() const noexcept { return FCollection; }
  // Moves the item into Value (nullptr: out of any collection).
  virtual void SetCollection(TCollection* Value);
  // The position in the collection; -1 outside one.
  int32_t Index() const;
  // EListError when Value is not a position in the collection.
  virtual void SetIndex(int32_t Value);
  // Unique in its collection, never reused.
  int32_t ID() const noexcept { return FID; }
  // The class name here.
  virtual String GetDisplayName() const;
  virtual void SetDisplayName(const String& Value);
  String DisplayName() const { return GetDisplayName(); }

  TPersistent* GetOwner() override;
  // "<collection path>[<index>]", or the class name outside a collection.
  String GetNamePath() override;

protected:
  // Reports a change of this item (or of all items) to the collection's Update.
  void Changed(bool AllItems);

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int32_t FID = 0;
  bool FAddPending = false; // in the list since the constructor, cnAdded not yet reported
};

class TCollection : public TPersistent {
  KV_CLASS(TCollection, TPersistent)
public:
  // AItemClass derives from TCollectionItem and is constructible with (TCollection*).
  explicit TCollection(TClass AItemClass);
  ~TCollection() override;

  // A new item of ItemClass at the end.
  TCollectionItem* Add();
  // A new item at Index.
  TCollectionItem* Insert(int32_t Index);
  // Frees the item at Index (cnDeleting, then cnExtracting).
  void Delete(int32_t Index);
  void Clear();
  // Another collection: Clear, then one new item assigned from each of its items.
  void Assign(TPersistent* Source) override;

  virtual void BeginUpdate();
  virtual void EndUpdate();
  int32_t UpdateCount() const noexcept { return FUpdateCount; }

  int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()) - FFirst; }
  // EListError "List index out of bounds (%d)".
  TCollectionItem* Items(int32_t Index) const;
  // Assigns Value into the item at Index.
  void SetItem(int32_t Index, TCollectionItem* Value);
  TCollectionItem* FindItemID(int32_t ID) const;
  TClass ItemClass() const noexcept { return FItemClass; }

  TPersistent* GetOwner() override;
  // "<owner path>.<property>" when the owner publishes this collection, else the class name.
  String GetNamePath() override;

protected:
  // Told of every change (Item nullptr: several or all items) outside updates.
  virtual void Update(TCollectionItem* Item);
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
  virtual void SetItemName(TCollectionItem* Item);
  void Changed();
  // The name of the owner's published property that holds this collection.
  String PropName();

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item, bool AAnnounce);
  void Announce(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);
  // The item's place in FItems, or -1.
  int32_t PlaceOf(const TCollectionItem* AItem) const;
  // Drops the free places before FFirst.
  void CloseUp();

  TClass FItemClass;
  // The items from FFirst on: removing one near the start moves those before
  // it and leaves a free place there (closed up once they are as many as the
  // items), so a collection emptied from its first item takes no walk per item.
  std::vector<TCollectionItem*> FItems;
  int32_t FFirst = 0;
  int32_t FUpdateCount = 0;
  int32_t FNextID = 0;
};

// A collection that knows its owner (for name paths and the object inspector).
class TOwnedCollection : public TCollection {
  KV_CLASS(TOwnedCollection, TCollection)
public:
  TOwnedCollection(TPersistent* AOwner, TClass AItemClass) : TCollection(AItemClass), FOwner(AOwner) {}
  TPersistent* GetOwner() override { return FOwner; }

private:
  TPersistent* FOwner;
};


// How ReadState reads a component's data: installed by the classic component
// stream's unit (Korvane.Filer), which defines TReader.
using TComponentReadDataProc = void (*)(TReader* AReader, TComponent* AInstance);
void SetComponentReadDataProc(TComponentReadDataProc AProc);

// The global loading state, entered around reading a whole set of components
// (a diagram's items, a paste). While it is entered, the readers (TReader,
// TSerialize) hand the components whose reading ends to it instead of calling
// their Loaded (AddGlobalLoaded); leaving the outermost state calls Loaded on
// each of them, in the order they were handed, also when the reading failed
// (what was read is complete, as far as it goes). A component freed before
// then is forgotten. Entries nest; the state is one per process, entered and
// left on one thread (the main thread in the IDE). EndGlobalLoading raises
// the first exception a Loaded raised, after calling all of them;
// TGlobalLoadingScope leaves the state when it goes and raises only when it
// is not ending because of an exception.
void BeginGlobalLoading();
void EndGlobalLoading();
bool InGlobalLoading();
// False (nothing kept) outside the state.
bool AddGlobalLoaded(TComponent* AComponent);

class TGlobalLoadingScope {
public:
  TGlobalLoadingScope() { BeginGlobalLoading(); }
  ~TGlobalLoadingScope() noexcept(false);
  TGlobalLoadingScope(const TGlobalLoadingScope&) = delete;
  TGlobalLoadingScope& operator=(const TGlobalLoadingScope&) = delete;

private:
  int FExceptions = std::uncaught_exceptions();
};

// ---------------------------------------------------------------------------
// Class registry

void RegisterClass(TClass AClass);
void RegisterClasses(std::initializer_list<TClass> AClasses);
// Unregisters the class under its name and its aliases.
void UnRegisterClass(TClass AClass);
// Registers AClass also under AAlias (an older name stored files may use):
// GetClass and FindClass of the alias answer AClass.
void RegisterClassAlias(TClass AClass, const String& AAlias);
// The registered class of that name or alias (any case), or nullptr.
TClass GetClass(const String& AClassName);
// Same; EClassNotFound "Class %s not found" when there is none.
TClass FindClass(const String& AClassName);
// The base of new component names: the class name (without a scope) less up
// to three leading characters, dropped one at a time while it is longer than
// two characters and its first two are both capitals, so that the "T" and a
// library prefix go ("TWYSignalGen" -> "SignalGen", "TQBAnd" -> "And",
// "TButton" -> "Button", "TTimer" -> "Timer").
String GetClassNameBase(TClass AClass);

// Creates one instance of every class with a registration block that can be
// made parameterless or with a nil owner (components as a reader makes them,
// in the loading state, never started), and lists each published property
// that does not read its declared default ("TFoo.Count reads 3, declared 5").
// Every library's defaults test calls it; ACount gets the number of defaults checked.
std::vector<String> FindDefaultMismatches(int32_t* ACount = nullptr);

// Whether a component class is made with another value than the declared
// default of AProperty, a property of the component itself (APath "") or of
// one of its property groups (APath "Border.BevelInner."). A stored form
// leaves out a property that holds its declared default and a read starts
// from a newly made component, so the writers (Korvane.Serialization.h,
// Korvane.Filer.h) write such a property also when it holds its declared
// default: a gauge whose inner bevel is made lowered, where the bevel
// declares raised, keeps a bevel set back to raised. Every other property is
// written, or left out, as before. The values are those the first component
// of the class held at the end of its construction, taken once per class for
// the life of the process.
// GetMadeValues answers a class's values once for many questions (nil when
// it is made with every declared default, or none of its components was made
// yet); they stay for the life of the process.
struct TMadeValues;
const TMadeValues* GetMadeValues(TClass AClass);
bool IsMadeOtherThanDefault(const TMadeValues* AValues, const String& APath, const TPublishedProperty* AProperty);

// ---------------------------------------------------------------------------
// String lists

KV_EXCEPTION(EStringListError, EListError, "List index out of bounds")

enum TDuplicates : uint8_t { dupIgnore, dupAccept, dupError };

// An abstract list of strings, each with an associated object. Descendants
// store the items; this class gives the text forms, names and values,
// updates, files and assignment.
class TStrings : public TPersistent {
  KV_CLASS(TStrings, TPersistent)
public:
  virtual int32_t Add(const String& S);
  virtual int32_t AddObject(const String& S, TObject* AObject);
  // Adds every string (with its object) of AStrings.
  virtual void AddStrings(TStrings* AStrings);
  virtual void Insert(int32_t Index, const String& S) = 0;
  virtual void InsertObject(int32_t Index, const String& S, TObject* AObject);
  virtual void Delete(int32_t Index) = 0;
  virtual void Clear() = 0;
  virtual void Exchange(int32_t Index1, int32_t Index2);
  // Moves the item at CurIndex so that it ends up at NewIndex.
  virtual void Move(int32_t CurIndex, int32_t NewIndex);
  // The first index of S, -1 when absent.
  virtual int32_t IndexOf(const String& S) const;
  // The first index whose name is Name, -1 when absent.
  virtual int32_t IndexOfName(const String& Name) const;

  int32_t Count() const { return GetCount(); }
  String Strings(int32_t Index) const { return Get(Index); }
  void SetStrings(int32_t Index, const String& S) { Put(Index, S); }
  String operator[](int32_t Index) const { return Get(Index); }
  TObject* Objects(int32_t Index) const { return GetObject(Index); }
  void SetObjects(int32_t Index, TObject* AObject) { PutObject(Index, AObject); }

  String Text() const { return GetTextStr(); }
  void SetText(const String& Value) { SetTextStr(Value); }
  // DelimitedText with ',' and '"', spaces delimiting.
  String CommaText() const;
  void SetCommaText(const String& Value);
  // The items joined with Delimiter. An item holding the quote character or
  // the delimiter (or, unless StrictDelimiter, a space or control character)
  // is quoted, its quote characters doubled; a single empty item is written as
  // two quote characters. Parsing undoes this; unless StrictDelimiter, unquoted
  // spaces delimit items too and leading spaces are skipped.
  String DelimitedText() const;
  void SetDelimitedText(const String& Value);

  char Delimiter() const { return FDelimiter; }
  void SetDelimiter(char Value) { FDelimiter = Value; }
  char QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(char Value) { FQuoteChar = Value; }
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool Value) { FStrictDelimiter = Value; }
  char NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(char Value) { FNameValueSeparator = Value; }
  const String& LineBreak() const { return FLineBreak; }
  void SetLineBreak(const String& Value) { FLineBreak = Value; }

  // Name=value lines: the name is the text before the first separator ("" when
  // the line has none), the value the text after it.
  String Names(int32_t Index) const;
  String Values(const String& Name) const;
  // Sets the value of the line named Name, adding a line when there is none;
  // an empty value removes the line. Replacing a line goes through SetStrings,
  // which a sorted TStringList refuses (adding and removing work).
  void SetValues(const String& Name, const String& Value);
  String ValueFromIndex(int32_t Index) const;
  void SetValueFromIndex(int32_t Index, const String& Value);

  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return FUpdateCount; }

  // The same strings in the same order (exact comparison; objects ignored).
  bool Equals(TStrings* AStrings) const;
  // From another TStrings: the strings, their objects and the text settings.
  void Assign(TPersistent* Source) override;

  // UTF-8 text; a UTF-8 byte order mark is skipped on load, none is written.
  // Loading reads from the stream's position to its end.
  virtual void LoadFromStream(TStream* Stream);
  virtual void SaveToStream(TStream* Stream) const;
  void LoadFromFile(const String& FileName);
  void SaveToFile(const String& FileName) const;

protected:
  virtual String Get(int32_t Index) const = 0;
  virtual int32_t GetCount() const = 0;
  virtual TObject* GetObject(int32_t Index) const;
  virtual void Put(int32_t Index, const String& S);
  virtual void PutObject(int32_t Index, TObject* AObject);
  virtual String GetTextStr() const;
  virtual void SetTextStr(const String& Value);
  // Called with true when the outermost update begins and false when it ends.
  virtual void SetUpdateState(bool Updating);
  // How names and strings compare: case-insensitive here.
  virtual int32_t CompareStrings(const String& S1, const String& S2) const;
  // Raises EStringListError "List index out of bounds (Index)".
  [[noreturn]] static void IndexError(int32_t Index);

private:
  char FDelimiter = ',';
  char FQuoteChar = '"';
  bool FStrictDelimiter = false;
  char FNameValueSeparator = '=';
  String FLineBreak = "\n";
  int32_t FUpdateCount = 0;
};

class TStringList;
// Custom sort order: negative, zero or positive for the items at Index1 and
// Index2 of List (the list is not changed while it is sorted).
using TStringListSortCompare = TFunc<TStringList*, int32_t, int32_t, int32_t>;

// The string list: items in memory, optionally sorted, with change events.
class TStringList : public TStrings {
  KV_CLASS(TStringList, TStrings)
public:
  TStringList() = default;
  explicit TStringList(bool AOwnsObjects) : FOwnsObjects(AOwnsObjects) {}
  ~TStringList() override;

  int32_t AddObject(const String& S, TObject* AObject) override;
  void Insert(int32_t Index, const String& S) override;
  void InsertObject(int32_t Index, const String& S, TObject* AObject) override;
  void Delete(int32_t Index) override;
  void Clear() override;
  void Exchange(int32_t Index1, int32_t Index2) override;
  void Move(int32_t CurIndex, int32_t NewIndex) override;
  int32_t IndexOf(const String& S) const override;
  void Assign(TPersistent* Source) override;

  // Binary search of a sorted list: true when S is there, Index its first
  // occurrence, or where it would be inserted.
  bool Find(const String& S, int32_t& Index) const;
  // Sorts an unsorted list (a sorted list is already in order).
  virtual void Sort();
  virtual void CustomSort(const TStringListSortCompare& Compare);

  bool Sorted() const { return FSorted; }
  // Setting it on an unsorted list sorts the list.
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  // A sorted list is sorted again under the new comparison.
  void SetCaseSensitive(bool Value);
  // When set, the list frees the objects of the items it deletes or clears.
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(const TNotifyEvent& Value) { FOnChange = Value; }
  const TNotifyEvent& OnChanging() const { return FOnChanging; }
  void SetOnChanging(const TNotifyEvent& Value) { FOnChanging = Value; }

protected:
  String Get(int32_t Index) const override;
  int32_t GetCount() const override { return static_cast<int32_t>(FList.size()); }
  TObject* GetObject(int32_t Index) const override;
  void Put(int32_t Index, const String& S) override;
  void PutObject(int32_t Index, TObject* AObject) override;
  void SetUpdateState(bool Updating) override;
  int32_t CompareStrings(const String& S1, const String& S2) const override;
  // Fire OnChanging / OnChange; called only outside updates.
  virtual void Changing();
  virtual void Changed();

private:
  struct TStringItem {
    String FString;
    TObject* FObject = nullptr;
  };
  void CheckIndex(int32_t Index) const;
  void CheckUnsorted() const;
  void InsertItem(int32_t Index, const String& S, TObject* AObject);
  void SortBy(const TStringListSortCompare& Compare);
  // The default order: CompareStrings of the two items.
  static int32_t CompareItems(TStringList* List, int32_t Index1, int32_t Index2);
  void NotifyChanging();
  void NotifyChanged();

  std::vector<TStringItem> FList;
  bool FSorted = false;
  TDuplicates FDuplicates = dupIgnore;
  bool FCaseSensitive = false;
  bool FOwnsObjects = false;
  TNotifyEvent FOnChange;
  TNotifyEvent FOnChanging;
};

} // namespace Korvane
