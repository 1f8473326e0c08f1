/*
 * Keeps the diagram's boxes in step with the components, pins and pin lists behind them. A
 * component box holds a tree of pin-list boxes, property boxes and nested component boxes, whose
 * point lists by pin kind report upwards to the component box's FAllPins. New pins wait in
 * FUnassignedPins until AssignPins reads their property paths and puts them on a level; the
 * notification methods then move, reorder or drop them. The points belong to the component box, so
 * inner boxes let go of them without freeing them.
 */
#include "RZEditorComponent.h"

#include <cmath>

#include "RZEditorUtils.h"
#include "System.Published.h"
#include "System.SysUtils.h"
#include "Vcl.Dialogs.h"
#include "Vcl.Forms.h"

namespace Korvane {

KV_CLASS_IMPL(TRZEBasicPinsInnerObjects)
KV_CLASS_IMPL(TRZEBasicInnerObjects)
KV_CLASS_IMPL(TRZEInnerObjects)
KV_CLASS_IMPL(TRZEComponentInnerObjects)
KV_CLASS_IMPL(TRZEComponent)
KV_PUBLISHED(TRZEComponent) { Published.Attr<NameAttribute>("Component"); }
KV_CLASS_IMPL(TRZEBasicPropertyProxy)
KV_CLASS_IMPL(TRZEPropertyProxy)
KV_CLASS_IMPL(TRZEPinListResizeButton)
KV_CLASS_IMPL(TRZEPinListProxySide)
KV_CLASS_IMPL(TRZEPinListProxy)
KV_CLASS_IMPL(TRZERadioGroup)
KV_CLASS_IMPL(TRZEButton)
KV_CLASS_IMPL(TRZEDispatcherProxi)
KV_PUBLISHED(TRZEDispatcherProxi) { Published.Attr<NameAttribute>("State"); }
KV_CLASS_IMPL(TRZEProxiLabel)
KV_PUBLISHED(TRZEProxiLabel) { Published.Attr<NameAttribute>("Remote_Link"); }
KV_CLASS_IMPL(TRZEPinUpdater)

const char* const RZEDeleteConnectedPinQuestion = "Do you want to delete the connected pin and lose the connections?";

namespace {
// A function-local static is constructed at its first use, so a caller can install a procedure
// however early it runs.
TRZEConfirmProc& ConfirmProc() {
  static TRZEConfirmProc proc;
  return proc;
}

// An installed procedure answers in place of the dialog. In the dialog anything but Yes, closing
// it included, counts as no.
bool Confirm(const String& AQuestion) {
  if (ConfirmProc()) return ConfirmProc()(AQuestion);
  return MessageDlg(AQuestion, mtWarning, TMsgDlgButtons{mbYes, mbNo}, 0) == mrYes;
}

// Removes the first match and does nothing when the item is absent, so a caller need not know
// whether another list has already taken it out.
template <class T> void EraseOne(std::vector<T*>& AList, const T* AItem) {
  auto it = std::find(AList.begin(), AList.end(), AItem);
  if (it != AList.end()) AList.erase(it);
}

bool IsControl(TComponent* AComponent) { return AComponent && AComponent->Is<TControl>(); }
bool IsFormOrDataModule(TComponent* AComponent) {
  return AComponent && (AComponent->Is<TCustomForm>() || AComponent->Is<TDataModule>());
}
// The parent whose box a component's box nests in without a property box: a
// parent other than its owner, for a component that is neither a control nor
// a form or data module; else nil.
TComponent* PlainNestingParent(TComponent* AComponent) {
  // The checks below send controls, forms, data modules and components whose parent is their owner
  // to the top level; the last one keeps a component that names itself as its parent from nesting
  // in itself.
  TComponent* parent = AComponent->HasParent() ? AComponent->GetParentComponent() : nullptr;
  if (!parent || IsControl(AComponent) || parent == AComponent->Owner() || IsFormOrDataModule(AComponent) ||
      parent == AComponent)
    return nullptr;
  return parent;
}
} // namespace

// Hands back the previous procedure so that the caller can restore it. An empty AProc brings the
// dialog back.
TRZEConfirmProc SetRZEConfirm(TRZEConfirmProc AProc) {
  TRZEConfirmProc old = std::move(ConfirmProc());
  ConfirmProc() = std::move(AProc);
  return old;
}

// ---------------------------------------------------------------------------
// Level lists

TRZEPinPointListEx::TRZEPinPointListEx(std::vector<TRZEVisibleObject*>* AAllVisibleObjects,
                                       TRZEPinPointList* AAllPinsList, bool AOwnsPins)
    : TRZEPinPointList(AOwnsPins), FAllVisibleObjects(AAllVisibleObjects), FAllPinsList(AAllPinsList) {}

// Clears here because the base destructor can no longer reach this class's Clear, and the points
// would stay behind in FAllVisibleObjects.
TRZEPinPointListEx::~TRZEPinPointListEx() { Clear(); }

// In a contents set a kind list's FAllPinsList is the level's FAllPins, and that one's is the
// component box's list, so a point added to a kind list is known at each step up. The kind list
// and the level's FAllPins share one FAllVisibleObjects, hence the look before the push: without
// it the point would stand there twice.
int32_t TRZEPinPointListEx::Add(TRZEPinProxyPoint* APinPoint) {
  if (FAllPinsList) FAllPinsList->Add(APinPoint);
  if (FAllVisibleObjects &&
      std::find(FAllVisibleObjects->begin(), FAllVisibleObjects->end(), APinPoint) == FAllVisibleObjects->end())
    FAllVisibleObjects->push_back(APinPoint);
  return TRZEPinPointList::Add(APinPoint);
}

// The point is fetched and taken out of the other lists before the base call, because a list that
// owns its points may free it there.
void TRZEPinPointListEx::Delete(int32_t Index) {
  TRZEPinProxyPoint* point = GetItem(Index);
  if (FAllPinsList) FAllPinsList->Extract(point);
  if (FAllVisibleObjects) EraseOne(*FAllVisibleObjects, static_cast<TRZEVisibleObject*>(point));
  TRZEPinPointList::Delete(Index);
}

// Answers false, with the upper lists untouched, when the point is not in this list. Callers rely
// on that: they try the four kind lists in turn and stop at the first true.
bool TRZEPinPointListEx::Extract(TRZEPinProxyPoint* APinPoint) {
  if (!TRZEPinPointList::Extract(APinPoint)) return false;
  if (FAllPinsList) FAllPinsList->Extract(APinPoint);
  if (FAllVisibleObjects) EraseOne(*FAllVisibleObjects, static_cast<TRZEVisibleObject*>(APinPoint));
  return true;
}

int32_t TRZEPinPointListEx::Remove(TRZEPinProxyPoint* APinPoint) {
  int32_t i = TRZEPinPointList::Remove(APinPoint);
  if (i < 0) return i;
  if (FAllPinsList) FAllPinsList->Remove(APinPoint);
  if (FAllVisibleObjects) EraseOne(*FAllVisibleObjects, static_cast<TRZEVisibleObject*>(APinPoint));
  return i;
}

// The visible objects are cleaned while Items still names the points. FAllPinsList is not told, so
// whoever empties a level this way sees to that list itself, as the destructors of the inner boxes
// do.
void TRZEPinPointListEx::Clear() {
  if (FAllVisibleObjects)
    for (TRZEPinProxyPoint* p : Items()) EraseOne(*FAllVisibleObjects, static_cast<TRZEVisibleObject*>(p));
  TRZEPinPointList::Clear();
}

// An inner list mirrors its items in the FAllInnerObjects of its contents set. Add and Insert
// append there without a duplicate check, and Delete and Remove take one entry out, so the two
// stay paired.
template <class T> int32_t TRZEBasicInnerList<T>::Add(T* AItem) {
  int32_t i = TRZEObjectList<T>::Add(AItem);
  FInnerObjects->FAllInnerObjects.push_back(AItem);
  return i;
}
template <class T> void TRZEBasicInnerList<T>::Insert(int32_t Index, T* AItem) {
  TRZEObjectList<T>::Insert(Index, AItem);
  FInnerObjects->FAllInnerObjects.push_back(AItem);
}
// The item is read by index, and leaves FAllInnerObjects, before the base call shifts the list and
// may free it.
template <class T> void TRZEBasicInnerList<T>::Delete(int32_t Index) {
  FInnerObjects->RemoveInner(this->GetItem(Index));
  TRZEObjectList<T>::Delete(Index);
}
template <class T> int32_t TRZEBasicInnerList<T>::Remove(T* AItem) {
  int32_t i = TRZEObjectList<T>::Remove(AItem);
  FInnerObjects->RemoveInner(AItem);
  return i;
}
// Goes through Delete for each item, so that FAllInnerObjects is kept up too; from the back, so no
// remaining item has to shift.
template <class T> void TRZEBasicInnerList<T>::Clear() {
  while (this->GetCount() > 0) Delete(this->GetCount() - 1);
}

// AResult is set on both ways out, to nil when the list has no box here. The search covers this
// level, not the property boxes below it.
bool TRZEPinListList::Find(TRZBasicPinList* APinList, TRZEPinListProxy*& AResult) const {
  for (TRZEPinListProxy* box : Items())
    if (box->GetRuntimePinList() == APinList) {
      AResult = box;
      return true;
    }
  AResult = nullptr;
  return false;
}

// Find first, so a runtime list gets at most one box on this level however often it is announced.
TRZEPinListProxy* TRZEPinListList::GetAdd(TRZEComponent* AComponent, TRZBasicPinList* APinList) {
  TRZEPinListProxy* box;
  if (Find(APinList, box)) return box;
  box = TRZEPinListProxy::Create(AComponent, APinList->GetListName(), APinList);
  Add(box);
  return box;
}

TRZEPropertyList::TRZEPropertyList(TRZEComponent* AComponent, TRZEBasicPinsInnerObjects* AInnerObjects)
    : TRZEBasicInnerList(AInnerObjects, true), FComponent(AComponent) {}

int32_t TRZEPropertyList::Add(TRZEPropertyProxy* AItem) {
  int32_t i = TRZEBasicInnerList::Add(AItem);
  InvalidateNames();
  return i;
}

void TRZEPropertyList::Insert(int32_t Index, TRZEPropertyProxy* AItem) {
  TRZEBasicInnerList::Insert(Index, AItem);
  InvalidateNames();
}

void TRZEPropertyList::InvalidateNames() {
  for (TRZEPropertyProxy* box : Items()) box->InvalidateNames();
}

// Looks the box up by its object and makes one when there is none. The new box has an empty base
// name, so its caption can come only from the designer. A nil property gives nil, before anything
// is made.
TRZEPropertyProxy* TRZEPropertyList::GetPropertyProxy(TPersistent* AProperty) {
  if (!AProperty) return nullptr;
  for (TRZEPropertyProxy* box : Items())
    if (box->GetProperty() == AProperty) return box;
  FComponent->InvalidateSize();
  TRZEPropertyProxy* box = TRZEPropertyProxy::Create(FComponent, AProperty, String());
  Add(box);
  return box;
}

// A box matches by object or by name. A match by name alone means that the property now holds
// another object: the box stays and is bound to the new one. Names are dropped before they are
// compared, so the comparison sees the present ones. When the property holds nothing, or no
// TPersistent, property is nil and the name alone decides.
TRZEPropertyProxy* TRZEPropertyList::AddGetProperty(TComponent* AComponent, TPersistent* AComponentPersistent,
                                                     const String& ASavePropertyName, const String& APropertyName) {
  TObject* object = RZEGetObjectProp(AComponentPersistent, ASavePropertyName);
  auto* property = dynamic_cast<TPersistent*>(object);
  for (TRZEPropertyProxy* box : Items()) {
    box->InvalidateNames();
    if (property && box->GetProperty() == property) return box;
    if (box->GetName() == APropertyName) {
      box->SetProperty(property);
      return box;
    }
  }
  TRZEPropertyProxy* box = TRZEPropertyProxy::Create(FComponent, property, APropertyName);
  // Published order: before the first box whose object is not among the first M published objects.
  std::vector<std::pair<String, TObject*>> published;
  try {
    published = RZGetClassPropertiesOfType(AComponent, TPersistent::ClassInfo());
  } catch (...) {
    published.clear();
  }
  // With A, B, C, D published and boxes for A and D, a new box for B gets m = 1: A is among the
  // first m objects, D is not, so B goes in at index 1. A property that is not published leaves m
  // at 0 and its box goes to the front.
  size_t m = 0;
  for (size_t i = 0; i < published.size(); ++i)
    if (published[i].second == property) {
      m = i;
      break;
    }
  int32_t at = GetCount();
  for (int32_t i = 0; i < GetCount(); ++i) {
    TPersistent* o = GetItem(i)->GetProperty();
    bool early = false;
    for (size_t k = 0; k < m && k < published.size(); ++k) early = early || published[k].second == o;
    if (!early) {
      at = i;
      break;
    }
  }
  Insert(at, box);
  return box;
}

namespace {
// "Bands.Item [2].Pin" becomes "Bands[2].Pin", which leaves the dots as separators between path
// steps. A pass shortens the text by six characters, so the loop ends.
String ReplaceItemBrackets(String AText) {
  const String from = ".Item [";
  for (size_t pos; (pos = AText.find(from)) != String::npos;) AText.replace(pos, from.size(), "[");
  return AText;
}

// Splits at the last "."; false without one.
bool SplitLast(const String& AText, String& AHead, String& ATail) {
  size_t dot = AText.rfind('.');
  if (dot == String::npos) return false;
  AHead = AText.substr(0, dot);
  ATail = AText.substr(dot + 1);
  return true;
}
} // namespace

// Puts a point in the box that its property path leads to. False means that nothing was placed and
// the caller keeps the point on its own level; true means that some box below has it. The save
// name and the shown name are split in step, the first to find the property and the second to name
// the box.
bool TRZEPropertyList::TryAddPin(TComponent* AComponent, TPersistent* APersistent, const String& APinSubSaveName,
                                 const String& APinSubName, TRZEPinProxyPoint* APinPoint, int32_t ADepth) {
  // An object's properties can lead back to an object above it; the depth limit ends such a
  // descent.
  if (ADepth >= RZEMaxPropertyDepth) return false;
  TRZBasicPin* pin = APinPoint->GetPin();
  TRZBasicPinList* pinList = pin ? pin->GetOwnerPinList() : nullptr;
  String propertyName, pinName;
  // A name without a dot is a pin of the level itself, so the caller takes it.
  if (!SplitLast(ReplaceItemBrackets(APinSubName), propertyName, pinName)) return false;
  String savePropertyName, savePinName;
  if (!SplitLast(ReplaceItemBrackets(APinSubSaveName), savePropertyName, savePinName)) return false;
  // For a pin of a list the list's name moves over to the pin part: "Sub.Inputs.In1" first splits
  // into "Sub.Inputs" and "In1", then into "Sub" and "Inputs.In1". With "Inputs.In1" the second
  // split fails, because the list hangs directly on the component, and the caller makes its box.
  if (pinList) {
    String head, listName;
    if (!SplitLast(propertyName, head, listName)) return false;
    propertyName = head;
    pinName = listName + "." + pinName;
    if (!SplitLast(savePropertyName, head, listName)) return false;
    savePropertyName = head;
    savePinName = listName + "." + savePinName;
  }
  TRZEPropertyProxy* box = nullptr;
  try {
    box = AddGetProperty(AComponent, APersistent, savePropertyName, propertyName);
  } catch (const EPropertyError&) {
    // The path runs through no published property: the pin stays on the level reached.
    return false;
  }
  if (!box) return false;
  TRZEInnerObjects* inner = box->GetInnerObjects();
  if (pinList) {
    TRZEPinListProxy* listBox;
    if (!inner->FPinLists->Find(pinList, listBox)) {
      // The remaining path must get shorter on the way down, or the pin stays here.
      String fullSave = APinSubSaveName, full = APinSubName;
      if (savePinName.size() < fullSave.size() &&
          inner->FPropertyList->TryAddPin(AComponent, AComponent, savePinName, pinName, APinPoint, ADepth + 1))
        return true;
    }
    // Finds the list's box or makes it on this property's level; the point then joins it.
    inner->FPinLists->GetAdd(FComponent, pinList)->AddPin(APinPoint);
    return true;
  }
  TPersistent* object = box->GetProperty();
  // "A.B.Pin1" makes one box for the path "A.B". What is left, "Pin1", has no dot, so the deeper
  // call answers false and the point lands in this box's list for its kind.
  if (!object || !inner->FPropertyList->TryAddPin(AComponent, object, savePinName, pinName, APinPoint, ADepth + 1))
    if (TRZEPinPointListEx* kind = inner->KindList(APinPoint->GetPinType())) kind->Add(APinPoint);
  return true;
}

// ARemove both tests and acts: it takes the item out of a box and says whether it was there. A box
// left without pins is deleted, after which index i holds its successor, so the names are dropped
// from i onwards in both cases. The loop returns at once, since its indexes are no longer valid.
template <typename F> bool TRZEPropertyList::RemoveFromFirstBox(F ARemove) {
  for (int32_t i = 0; i < GetCount(); ++i) {
    TRZEPropertyProxy* box = GetItem(i);
    if (!ARemove(box)) continue;
    if (!box->HasPins()) Delete(i);
    for (int32_t k = i; k < GetCount(); ++k) GetItem(k)->InvalidateNames();
    return true;
  }
  return false;
}

bool TRZEPropertyList::RemovePin(TRZEPinProxyPoint* APinPoint) {
  return RemoveFromFirstBox([APinPoint](TRZEPropertyProxy* box) { return box->RemovePin(APinPoint); });
}

bool TRZEPropertyList::RemovePinList(TRZBasicPinList* APinList) {
  return RemoveFromFirstBox([APinList](TRZEPropertyProxy* box) { return box->RemovePinList(APinList); });
}

// Unlike the two removals above, this leaves an emptied box standing.
bool TRZEPropertyList::PinListPinRemoved(TRZBasicPinList* APinList, TRZBasicPin* APin) {
  for (TRZEPropertyProxy* box : Items())
    if (box->PinListPinRemoved(APinList, APin)) return true;
  return false;
}

// Both items need a box here; with one of them missing nothing moves and the answer is false. The
// boxes are exchanged in place, so the ones between them keep their positions.
bool TRZEPropertyList::CollectionOrderChanged(TPersistent*, TPersistent* AItem1, TPersistent* AItem2) {
  int32_t a = -1, b = -1;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TPersistent* o = GetItem(i)->GetProperty();
    if (o != AItem1 && o != AItem2) continue;
    if (a < 0) a = i;
    else if (b < 0) b = i;
  }
  if (a < 0 || b < 0) return false;
  Exchange(a, b);
  InvalidateNames();
  return true;
}

// The target index comes before the source index here, the reverse of the component box's method
// of the same name. The target is clamped: 5 in a list of three boxes becomes 2. A source index
// outside the list, or an item without a box, changes nothing.
bool TRZEPropertyList::CollectionItemMoved(TPersistent*, TPersistent* APersistent, int32_t AToIndex,
                                           int32_t AFromIndex) {
  bool found = false;
  for (TRZEPropertyProxy* box : Items()) found = found || box->GetProperty() == APersistent;
  if (!found || AFromIndex < 0 || AFromIndex >= GetCount()) return false;
  Move(AFromIndex, std::clamp(AToIndex, 0, GetCount() - 1));
  InvalidateNames();
  return true;
}

// Orders boxes by the index their component reports. Two boxes without the interface compare as
// equal.
int32_t TRZEComponentsList::Compare(TRZEBasicProxi* AItem1, TRZEBasicProxi* AItem2) {
  auto index = [](TRZEBasicProxi* AItem, int32_t& AIndex) {
    auto* box = dynamic_cast<TRZEComponent*>(AItem);
    Ref<IRZOwnedComponent> owned;
    if (!box || !box->GetComponent() || !Supports(box->GetComponent(), owned)) return false;
    AIndex = owned->GetIndex();
    return true;
  };
  int32_t i1 = 0, i2 = 0;
  bool has1 = index(AItem1, i1), has2 = index(AItem2, i2);
  if (has1 != has2) return has1 ? -1 : 1; // boxes without the interface go after the others
  if (!has1) return 0;
  return i1 < i2 ? -1 : (i1 > i2 ? 1 : 0);
}

void TRZEComponentsList::Sort() {
  // Stable, so boxes that compare as equal, such as those without an index, keep the order they
  // were nested in.
  std::stable_sort(MutableItems().begin(), MutableItems().end(),
                   [](TRZEBasicProxi* A, TRZEBasicProxi* B) { return Compare(A, B) < 0; });
}

TRZEComponent* TRZEComponentsList::GetCompItem(int32_t Index) const { return dynamic_cast<TRZEComponent*>(GetItem(Index)); }

// ---------------------------------------------------------------------------
// Contents sets

TRZEBasicPinsInnerObjects::TRZEBasicPinsInnerObjects(TRZEPinPointList* AComponentAllPins, bool ObjectOwner) {
  // Made first, because the four kind lists take it as their upper list. It does not own the
  // points; whether the kind lists do is up to ObjectOwner.
  FAllPins = new TRZEPinPointListEx(&FAllInnerObjects, AComponentAllPins, false);
  FSourcePins = new TRZEPinPointListEx(&FAllInnerObjects, FAllPins, ObjectOwner);
  FSinkPins = new TRZEPinPointListEx(&FAllInnerObjects, FAllPins, ObjectOwner);
  FMultiSinkPins = new TRZEPinPointListEx(&FAllInnerObjects, FAllPins, ObjectOwner);
  FStatePins = new TRZEPinPointListEx(&FAllInnerObjects, FAllPins, ObjectOwner);
}

// FAllPins goes last, as the kind lists hold a pointer to it.
TRZEBasicPinsInnerObjects::~TRZEBasicPinsInnerObjects() {
  delete FSourcePins;
  delete FSinkPins;
  delete FMultiSinkPins;
  delete FStatePins;
  delete FAllPins;
}

// Nil for a pin type without a list of its own, so callers with a type they have not checked must
// test the answer.
TRZEPinPointListEx* TRZEBasicPinsInnerObjects::KindList(TRZPinType AType) {
  switch (AType) {
  case ptSource: return FSourcePins;
  case ptSink: return FSinkPins;
  case ptMultiSink: return FMultiSinkPins;
  case ptState: return FStatePins;
  default: return nullptr;
  }
}

void TRZEBasicPinsInnerObjects::RemoveInner(TRZEVisibleObject* AObject) { EraseOne(FAllInnerObjects, AObject); }

TRZEInnerObjects::TRZEInnerObjects(TRZEComponent* AComponent, TRZEPinPointList* AComponentAllPins, bool ObjectOwner)
    : TRZEBasicInnerObjects(AComponentAllPins, ObjectOwner) {
  FPinLists = new TRZEPinListList(this, true);
  FPropertyList = new TRZEPropertyList(AComponent, this);
  FButtonList = new TRZEObjectList<TRZEObject>(true);
  FComponentList = new TRZEComponentsList();
}

// The boxes go before the base class deletes the pin lists, so the levels below can still report
// to this one while they are torn down.
TRZEInnerObjects::~TRZEInnerObjects() {
  delete FComponentList;
  delete FButtonList;
  delete FPropertyList;
  delete FPinLists;
}

TRZEComponentInnerObjects::TRZEComponentInnerObjects(TRZEComponent* AComponent, TRZEPinPointList* AComponentAllPins,
                                                     bool ObjectOwner)
    : TRZEInnerObjects(AComponent, AComponentAllPins, ObjectOwner) {
  // Does not own its points: a waiting point is in the component box's FAllPins as well. The
  // waiting pin-list boxes are in no other list, so their list does own them.
  FUnassignedPins = new TRZEPinPointList(false);
  FUnassignedPinLists = new TRZEObjectList<TRZEPinListProxy>(true);
}

TRZEComponentInnerObjects::~TRZEComponentInnerObjects() {
  delete FUnassignedPinLists;
  delete FUnassignedPins;
}

// ---------------------------------------------------------------------------
// The component box

// Told (free notification) when its box's component goes: the graph frees the
// box, and with it this watch, while the component's pins still stand.
class TRZEComponentWatch : public TComponent {
  KV_CLASS_INLINE(TRZEComponentWatch, TComponent)
public:
  // Made without an owner: the box frees the watch in its destructor, or at once when its own
  // construction fails.
  explicit TRZEComponentWatch(TRZEComponent* ABox) : TComponent(nullptr), FBox(ABox) {}
  void Notification(TComponent* AComponent, TOperation AOperation) override {
    TComponent::Notification(AComponent, AOperation);
    if (AOperation != opRemove || !FBox || AComponent != FBox->FComponent) return;
    TRZEComponent* box = FBox;
    // Cleared first, so a further notification that arrives during the teardown is ignored.
    FBox = nullptr;
    // Frees this watch too: nothing of it is touched after.
    box->FGraph->FreeComponentBox(box);
  }

private:
  TRZEComponent* FBox;
};

int32_t TRZEComponent::ClassCount = 0;

TRZEComponent::TRZEComponent(TRZEGraph* AGraph, TComponent* AComponent)
    : TRZEBasicProxi(AGraph, String()), FComponent(AComponent) {
  ++ClassCount;
  FWatch = TRZEComponentWatch::Create(this);
  AComponent->FreeNotification(FWatch);
  // In the graph's list while the parent's box is found or made, so a look-up that comes back to
  // this component meets this box instead of making a second one. It is taken out again on both
  // ways below.
  FGraph->FProxiesList.Add(this);
  FInnerObjects = TRZEComponentInnerObjects::Create(this, &FAllPins, true);
  try {
    TRZEPinUpdater* updater = FGraph->GetUpdater();
    TPersistent* ownerProperty =
        updater && updater->GetDesigner() ? updater->GetDesigner()->GetComponentOwnerProperty(AComponent) : nullptr;
    TComponent* parent = AComponent->HasParent() ? AComponent->GetParentComponent() : nullptr;
    // A property that the designer names as owner wins, and the box nests in that property's box.
    // Otherwise a plain parent takes it directly, and with neither it stays top-level.
    if (ownerProperty && parent) {
      TRZEComponent* ownerBox = FGraph->FProxiesList.GetComponentProxy(parent, true);
      Nest(ownerBox->GetInnerObjects()->FPropertyList->GetPropertyProxy(ownerProperty), ownerBox);
    } else if (TComponent* plain = PlainNestingParent(AComponent)) {
      Nest(nullptr, FGraph->FProxiesList.GetComponentProxy(plain, true));
    }
  } catch (...) {
    // C++ does not run the destructor of an object whose constructor throws, so the list entry and
    // the notification are undone here. Otherwise the graph and the component would keep pointers
    // to a dead box.
    FGraph->FProxiesList.Remove(this);
    AComponent->RemoveFreeNotification(FWatch);
    FWatch->Free();
    throw;
  }
  FGraph->FProxiesList.Remove(this);
  try {
    // Hosted editors are optional: when fetching them fails the box stands without one.
    GetHostedEditorsFromDesigner();
  } catch (...) {
    FHostedEditors = nullptr;
    FCurrentHostedEditor = nullptr;
  }
}

// FComponentList does not know its contents set, unlike the lists of pin-list and property boxes,
// so FAllInnerObjects is filled by hand; Unnest undoes both. Boxes in a property box are sorted by
// index, those nested directly in a component keep the order they came in.
void TRZEComponent::Nest(TRZEPropertyProxy* AProperty, TRZEComponent* AOwner) {
  FOwnerProperty = AProperty;
  FOwnerComponent = AOwner;
  if (AProperty) {
    AProperty->GetInnerObjects()->FComponentList->Add(this);
    AProperty->GetInnerObjects()->FAllInnerObjects.push_back(this);
    AProperty->OrderContainedItems();
  } else if (AOwner) {
    AOwner->GetInnerObjects()->FComponentList->Add(this);
    AOwner->GetInnerObjects()->FAllInnerObjects.push_back(this);
  }
  if (AOwner) AOwner->InvalidateSize();
}

// Takes the box out of its owner's lists without freeing it. FOwnerProperty and FOwnerComponent
// keep their old values, which the caller replaces, so this has to run before they are
// overwritten. For a top-level box it does nothing.
void TRZEComponent::Unnest() {
  TRZEInnerObjects* inner = FOwnerProperty   ? FOwnerProperty->GetInnerObjects()
                            : FOwnerComponent ? FOwnerComponent->GetInnerObjects()
                                              : nullptr;
  if (inner) {
    inner->FComponentList->ExtractItem(this);
    inner->RemoveInner(this);
  }
  if (FOwnerComponent) FOwnerComponent->InvalidateSize();
}

TRZEComponent::~TRZEComponent() {
  // From here on Promote will not put this box back among the top-level ones.
  FFreeing = true;
  if (FWatch) {
    // The component may live on, so it must forget the watch before the watch is freed.
    if (FComponent) FComponent->RemoveFreeNotification(FWatch);
    FWatch->Free();
    FWatch = nullptr;
  }
  ReleaseHosting();
  ClearNamedItem();
  // Needs the owner pointers, and the owner's contents set, to be still in place.
  Unnest();
  if (FInnerObjects) {
    // Nested boxes become top-level boxes.
    auto promote = [](TRZEComponentsList* AList) {
      for (int32_t i = AList->GetCount() - 1; i >= 0; --i)
        if (auto* nested = dynamic_cast<TRZEComponent*>(AList->GetItem(i))) nested->Promote();
      AList->Clear();
    };
    promote(FInnerObjects->FComponentList);
    // Property boxes nest, and component boxes can sit at each depth, so the whole tree is walked
    // before it is freed.
    std::function<void(TRZEInnerObjects*)> promoteProperties = [&](TRZEInnerObjects* AInner) {
      for (TRZEPropertyProxy* p : AInner->FPropertyList->Items()) {
        promote(p->GetInnerObjects()->FComponentList);
        promoteProperties(p->GetInnerObjects());
      }
    };
    promoteProperties(FInnerObjects);
    // Every pin point of the box, at every level and waiting, is freed once, after the lists let go of it.
    std::vector<TRZEPinProxyPoint*> points = FAllPins.CopyItems();
    // A waiting point is normally in FAllPins too; the check keeps it from being freed twice.
    for (TRZEPinProxyPoint* p : FInnerObjects->FUnassignedPins->Items())
      if (std::find(points.begin(), points.end(), p) == points.end()) points.push_back(p);
    // Ownership is switched off before the contents set is freed. Otherwise the kind lists could
    // free the points that the loop at the end frees.
    for (TRZEPinPointListEx* kind : {FInnerObjects->FSourcePins, FInnerObjects->FSinkPins, FInnerObjects->FMultiSinkPins,
                                     FInnerObjects->FStatePins})
      kind->SetOwnsObjects(false);
    FInnerObjects->FUnassignedPins->SetOwnsObjects(false);
    FInnerObjects->FUnassignedPins->Clear();
    FInnerObjects->FUnassignedPinLists->Clear();
    FInnerObjects->Free();
    FInnerObjects = nullptr;
    FAllPins.Clear();
    for (TRZEPinProxyPoint* p : points) p->Free();
  }
  FComponent = nullptr;
  --ClassCount;
}

// Makes a nested box a top-level one by cutting its links and entering it in FPositionObjects. The
// old owner's lists are not touched; the callers clear them afterwards.
void TRZEComponent::Promote() {
  FOwnerProperty = nullptr;
  FOwnerComponent = nullptr;
  if (FGraph && !FFreeing) FGraph->FPositionObjects->Add(this);
}

// The handler captures this box, so it is unsubscribed before the reference to the named item is
// dropped.
void TRZEComponent::ClearNamedItem() {
  if (FNamedItem && FNameChangeHandle) FNamedItem->UnsubscribeNameChange(FNameChangeHandle);
  FNameChangeHandle = nullptr;
  FNamedItem = nullptr;
}

// Reads the component's name afresh each time and compares it with the last one seen, so a rename
// is noticed at the next read and the box is measured again.
String TRZEComponent::GetName() {
  String name = FComponent ? FComponent->Name() : String();
  if (name != FName) {
    FName = name;
    InvalidateSize();
  }
  return FName;
}

String TRZEComponent::GetDisplayName() {
  // The flag records that the interface was asked for, not that it was found, so a component
  // without it is asked once and then goes by GetName.
  if (!FNamedItemCached && FComponent) {
    FNamedItemCached = true;
    if (Supports(FComponent, FNamedItem))
      FNameChangeHandle = FNamedItem->SubscribeNameChange([this] { InvalidateCaches(false); });
  }
  if (FNamedItem) return FNamedItem->GetDisplayName();
  return GetName();
}

String TRZEComponent::GetPanelText() {
  TPoint p = GetPosition();
  return GetTypeName() + ":" + GetName() + " " + IntToStr(p.X) + ":" + IntToStr(p.Y) + " Size " + IntToStr(FSize.cx) +
         ":" + IntToStr(FSize.cy) + GetGridInfo();
}

bool TRZEComponent::HitTest(const TPoint& Point) {
  TPoint p = GetPosition();
  // The border does not count: a box from 0 with width 10 is hit from 1 to 9.
  return p.X < Point.X && Point.X < p.X + FSize.cx && p.Y < Point.Y && Point.Y < p.Y + FSize.cy;
}

// True with a nil AHitProxy means the box itself was hit and none of its parts. The base call's
// proxy goes into a dummy for that reason. Pin-list boxes of this level are asked before property
// boxes, and the first hit wins.
bool TRZEComponent::HitTestElement(const TPoint& Point, TRZEHitTestObject*& AHitProxy) {
  TRZEHitTestObject* dummy = nullptr;
  bool hit = TRZEBasicProxi::HitTestElement(Point, dummy);
  AHitProxy = nullptr;
  if (!hit) return false;
  TPoint p = GetPosition();
  // The rectangles of the inner boxes count from the component box's corner, so the point is
  // shifted to match.
  TPoint rel{Point.X - p.X, Point.Y - p.Y};
  for (TRZEPinListProxy* list : FInnerObjects->FPinLists->Items()) {
    TRZEHitTestObject* found = nullptr;
    if (list->HitTestElement(rel, found)) {
      AHitProxy = found;
      return true;
    }
  }
  for (TRZEPropertyProxy* prop : FInnerObjects->FPropertyList->Items()) {
    TRZEHitTestObject* found = nullptr;
    if (prop->HitTestElement(rel, found)) {
      AHitProxy = found;
      return true;
    }
  }
  return true;
}

// Adds up the positions of the owners: a box at (16, 32) in an owner at (100, 50) stands at (116,
// 82). The recursion ends because ComponentOwnerChanged refuses a box that would nest inside
// itself.
TPoint TRZEComponent::GetAbsolutePosition() {
  TPoint p = TRZEBasicProxi::GetAbsolutePosition();
  if (FOwnerComponent) {
    TPoint o = FOwnerComponent->GetAbsolutePosition();
    p = {p.X + o.X, p.Y + o.Y};
  }
  return p;
}

bool TRZEComponent::CanCopy() {
  Ref<IClassTypeInfo> info = FComponent ? GetClassTypeInfo(FComponent->ClassType()) : nullptr;
  if (info && info->HasClassAttribute(DontCopy::ClassInfo(), true)) return false;
  return TRZEBasicProxi::CanCopy();
}

// Finds a point whether or not it has been placed yet; nil when the pin has none in this box.
TRZEPinProxyPoint* TRZEComponent::FindPinPoint(TRZBasicPin* APin) {
  TRZEPinProxyPoint* found = nullptr;
  if (FAllPins.Find(APin, found)) return found;
  if (FInnerObjects->FUnassignedPins->Find(APin, found)) return found;
  return nullptr;
}

// Sees the lists on the component's own level. A list inside a property box gives nil here, and
// the callers that need it go on through FPropertyList.
TRZEPinListProxy* TRZEComponent::FindPinListBox(TRZBasicPinList* APinList) {
  TRZEPinListProxy* box = nullptr;
  FInnerObjects->FPinLists->Find(APinList, box);
  return box;
}

void TRZEComponent::AssignPins() {
  if (!FInnerObjects) return;
  // Lists come before pins, so that a pin of a waiting list finds the list's box already in place.
  if (FInnerObjects->FUnassignedPinLists->GetCount() > 0) {
    // A detached copy: entries still unnamed wait for the next pass.
    std::vector<TRZEPinListProxy*> waiting = FInnerObjects->FUnassignedPinLists->CopyItems();
    // The list owns its boxes, so ownership is off while it is emptied; the copies in waiting
    // would otherwise dangle.
    FInnerObjects->FUnassignedPinLists->SetOwnsObjects(false);
    FInnerObjects->FUnassignedPinLists->Clear();
    FInnerObjects->FUnassignedPinLists->SetOwnsObjects(true);
    for (TRZEPinListProxy* box : waiting) {
      TRZBasicPinList* list = box->GetRuntimePinList();
      // An empty property name means the list cannot be placed yet, so the same box goes back to
      // wait.
      if (list->GetPinPropertyName(true).empty()) {
        FInnerObjects->FUnassignedPinLists->Add(box);
        continue;
      }
      // The waiting box has no name or level. It is freed, and PinListAdded makes a new one where
      // the list's path leads, which is why the runtime list was read first.
      box->Free();
      PinListAdded(list);
    }
  }
  if (FInnerObjects->FUnassignedPins->GetCount() > 0) {
    std::vector<TRZEPinProxyPoint*> waiting = FInnerObjects->FUnassignedPins->CopyItems();
    // The queue is emptied before the points are placed, so this works on a copy. A failure with
    // one pin is caught inside the loop and the others still get their place.
    FInnerObjects->FUnassignedPins->SetOwnsObjects(false);
    FInnerObjects->FUnassignedPins->Clear();
    for (TRZEPinProxyPoint* point : waiting) {
      try {
        TRZBasicPin* pin = point->GetPin();
        TRZBasicPinList* list = pin ? pin->GetOwnerPinList() : nullptr;
        // A point without a pin uses its own name for both paths.
        String saveName = pin ? pin->GetPinPropertyName(true) : point->GetName();
        String name = pin ? pin->GetFullIdentName(true) : point->GetName();
        // Paths are relative to the component: drop the component's own name.
        auto relative = [this](const String& AText) {
          // rfind from position 0 matches at the start alone: in the component Gen1 "Gen1.Sub.In"
          // becomes "Sub.In", while "Sub.Gen1.In" stays as it is.
          String prefix = FComponent->Name() + ".";
          return AText.rfind(prefix, 0) == 0 ? AText.substr(prefix.size()) : AText;
        };
        saveName = relative(saveName);
        name = relative(name);
        if (list) {
          // A list pin goes to the list's box on this level if there is one, else along its path,
          // and if that leads nowhere a box for the list is made here.
          if (!FindPinListBox(list) &&
              FInnerObjects->FPropertyList->TryAddPin(FComponent, FComponent, saveName, name, point))
            continue;
          FInnerObjects->FPinLists->GetAdd(this, list)->AddPin(point);
        } else {
          // A pin whose path stays on the component itself goes to the component's own list for
          // its kind.
          if (FInnerObjects->FPropertyList->TryAddPin(FComponent, FComponent, saveName, name, point)) continue;
          if (TRZEPinPointListEx* kind = FInnerObjects->KindList(point->GetPinType())) kind->Add(point);
        }
      } catch (...) {
      }
    }
  }
}

// Puts the pins, at each level, in the order in which the component publishes them. Waiting pins
// are placed first, so they are ordered too.
void TRZEComponent::UpdatePinOrder() {
  AssignPins();
  if (!FComponent) return;
  auto order = [](TRZEPinPointList* AList, const std::vector<std::pair<String, TObject*>>& ANames) {
    int32_t n = std::min<int32_t>(AList->GetCount(), static_cast<int32_t>(ANames.size()));
    // t is the next place to fill. With C, A, B in the list and A, B, C published, A is exchanged
    // into place 0 (A, C, B), then B into place 1 (A, B, C), and C already stands at 2. A
    // published pin that is not in this list leaves t alone, so the same published order can serve
    // each level.
    int32_t t = 0;
    for (int32_t i = 0; i < n && t < AList->GetCount(); ++i) {
      auto* pin = dynamic_cast<TRZBasicPin*>(ANames[static_cast<size_t>(i)].second);
      if (!pin) continue;
      if (AList->GetItem(t)->GetPin() == pin) {
        AList->GetItem(t)->PopulateNames();
        ++t;
        continue;
      }
      for (int32_t k = 0; k < AList->GetCount(); ++k)
        if (AList->GetItem(k)->GetPin() == pin) {
          AList->Exchange(k, t);
          AList->GetItem(t)->PopulateNames();
          ++t;
          break;
        }
    }
  };
  // A failed read gives an empty list, and ordering by an empty list changes nothing.
  auto props = [this](TClass AClass) {
    try {
      return RZGetClassPropertiesOfType(FComponent, AClass);
    } catch (...) {
      return std::vector<std::pair<String, TObject*>>();
    }
  };
  auto sinks = props(TRZSinkPin::ClassInfo()), multi = props(TRZMultiSinkPin::ClassInfo()),
       sources = props(TRZSourcePin::ClassInfo()), states = props(TRZStatePin::ClassInfo()),
       lists = props(TRZBasicPinList::ClassInfo());
  order(FInnerObjects->FSinkPins, sinks);
  order(FInnerObjects->FMultiSinkPins, multi);
  order(FInnerObjects->FSourcePins, sources);
  order(FInnerObjects->FStatePins, states);
  std::function<void(TRZEInnerObjects*)> populate = [&](TRZEInnerObjects* AInner) {
    for (TRZEPinListProxy* box : AInner->FPinLists->Items()) {
      // True when the component publishes the list itself as a property.
      box->FPublished = std::any_of(lists.begin(), lists.end(),
                                    [&](const auto& APair) { return APair.second == box->GetRuntimePinList(); });
      order(box->GetInnerObjects()->FSinkPins, sinks);
      order(box->GetInnerObjects()->FMultiSinkPins, multi);
      order(box->GetInnerObjects()->FSourcePins, sources);
      order(box->GetInnerObjects()->FStatePins, states);
    }
    for (TRZEPropertyProxy* p : AInner->FPropertyList->Items()) populate(p->GetInnerObjects());
  };
  populate(FInnerObjects);
}

// True means that this box has been freed: the caller must return without touching a member. The
// waiting lists count as contents, so a box whose pins are not yet placed stays.
bool TRZEComponent::FreeWhenEmpty() {
  if (FAllPins.GetCount() > 0 || FInnerObjects->FPinLists->GetCount() > 0 ||
      FInnerObjects->FUnassignedPins->GetCount() > 0 || FInnerObjects->FUnassignedPinLists->GetCount() > 0)
    return false;
  // A component that is still in the design keeps its box.
  if (FComponent && FGraph && FComponent->Owner() == FGraph->GetEditRoot() &&
      !FComponent->ComponentState().Contains(csDestroying))
    return false;
  // The graph lets go of the box's pins while the box and its points still stand.
  FGraph->RemoveRelatedPins(this);
  Free();
  return true;
}

// Takes pins of this component that are a TRZPin. A pin that already has a point is answered with
// true and gets no second one.
bool TRZEComponent::PinAdded(TRZBasicPin* APin) {
  if (!APin || APin->GetOwnerComponent() != FComponent || !APin->Is<TRZPin>()) return false;
  if (FindPinPoint(APin)) return true;
  FGraph->Invalidate();
  TRZEPinProxyPoint* point;
  String name = APin->GetFullIdentName(true);
  // The pin type picks the class of the point; what is not a source, sink or multi-sink becomes a
  // state point.
  switch (APin->GetPinType()) {
  case ptSource: point = TRZESourcePinPoint::Create(this, TPoint{}, name, APin); break;
  case ptSink: point = TRZESinkPinPoint::Create(this, TPoint{}, name, APin); break;
  case ptMultiSink: point = TRZEMultiSinkPinPoint::Create(this, TPoint{}, name, APin); break;
  default: point = TRZEStatePinPoint::Create(this, TPoint{}, name, APin); break;
  }
  // The point is in the box-wide list since it was made; AssignPins places it.
  FInnerObjects->FUnassignedPins->Add(point);
  InvalidateSize();
  return true;
}

// Takes the point out of whichever list holds it and then frees it. The search goes from the
// likeliest place outwards: the waiting pins, the pin's list box, this level's kind lists, the
// property boxes, and last the pin-list boxes of this level.
bool TRZEComponent::PinRemoved(TRZBasicPin* APin, bool) {
  if (!APin || APin->GetOwnerComponent() != FComponent) return false;
  TRZEPinProxyPoint* point = nullptr;
  // A waiting point is in no kind list yet, so leaving these two lists is enough.
  if (FInnerObjects->FUnassignedPins->Find(APin, point)) {
    FInnerObjects->FUnassignedPins->Extract(point);
    FAllPins.Extract(point);
    point->Free();
    InvalidateSize();
    return true;
  }
  if (!FAllPins.Find(APin, point)) return false;
  bool removed = false;
  // The pin may still name its list while its point sits elsewhere, so not finding it here just
  // moves the search on.
  if (TRZBasicPinList* list = APin->GetOwnerPinList())
    if (TRZEPinListProxy* box = FindPinListBox(list)) {
      TRZEBasicInnerObjects* inner = box->GetInnerObjects();
      for (TRZEPinPointListEx* kind : {inner->FSinkPins, inner->FMultiSinkPins, inner->FSourcePins, inner->FStatePins})
        if (kind->Extract(point)) {
          removed = true;
          break;
        }
    }
  // Points in a pin-list box also sit in no kind list of this level; look everywhere.
  if (!removed)
    for (TRZEPinPointListEx* kind : {FInnerObjects->FSinkPins, FInnerObjects->FMultiSinkPins,
                                     FInnerObjects->FSourcePins, FInnerObjects->FStatePins})
      if (kind->Extract(point)) {
        removed = true;
        break;
      }
  if (!removed) removed = FInnerObjects->FPropertyList->RemovePin(point);
  // Reached when the pin no longer names the list whose box still holds its point.
  if (!removed)
    for (TRZEPinListProxy* box : FInnerObjects->FPinLists->Items())
      if (box->GetInnerObjects()->FAllPins->ContainsItem(point)) {
        TRZEBasicInnerObjects* inner = box->GetInnerObjects();
        for (TRZEPinPointListEx* kind :
             {inner->FSinkPins, inner->FMultiSinkPins, inner->FSourcePins, inner->FStatePins})
          if (kind->Extract(point)) break;
      }
  InvalidateSize();
  FGraph->Invalidate();
  // Freed last, once no list points to it. When an extraction above has already reached FAllPins,
  // this one finds nothing and does no harm.
  FAllPins.Extract(point);
  point->Free();
  return true;
}

bool TRZEComponent::PinChanged(TRZBasicPin* APin) {
  if (!APin || APin->GetOwnerComponent() != FComponent) return false;
  TRZEPinProxyPoint* point = FindPinPoint(APin);
  if (!point) return false;
  // A pin can join a list after its point was made. If the list has a box on this level that lacks
  // the point, the point moves there first.
  if (TRZBasicPinList* list = APin->GetOwnerPinList())
    if (TRZEPinListProxy* box = FindPinListBox(list); box && !box->GetInnerObjects()->FAllPins->ContainsItem(point))
      PinListPinAdded(list, APin, list->GetCount() - 1);
  point->InvalidateCaches(true);
  point->PopulateNames();
  InvalidateSize();
  FGraph->Invalidate();
  return true;
}

// The two pins are not looked at: the whole published order is read again, which covers the swap.
bool TRZEComponent::PinsSwapped(TRZPin*, TRZPin*) {
  UpdatePinOrder();
  FGraph->Invalidate();
  return false;
}

// Finds the level for a list by its property path. "Sub.Inputs" goes to the box of the property
// "Sub", a plain "Inputs" to the component's own level, and a list without a name waits for
// AssignPins, which calls this again.
bool TRZEComponent::PinListAdded(TRZBasicPinList* APinList) {
  if (!APinList || APinList->GetPinListOwner() != FComponent) return false;
  String saveName = APinList->GetPinPropertyName(true);
  if (saveName.empty()) {
    FInnerObjects->FUnassignedPinLists->Add(TRZEPinListProxy::Create(this, String(), APinList));
    return true;
  }
  size_t dot = saveName.rfind('.');
  if (dot != String::npos) {
    String path = saveName.substr(0, dot);
    TRZEPropertyProxy* box = FInnerObjects->FPropertyList->AddGetProperty(FComponent, FComponent, path, path);
    box->GetInnerObjects()->FPinLists->GetAdd(this, APinList);
  } else {
    FInnerObjects->FPinLists->GetAdd(this, APinList);
  }
  // Pins may have been announced before their list. PinChanged moves the points they already have
  // into the new box on this level and passes over pins without one.
  for (const Ref<TRZBasicPin>& pin : APinList->GetPins()) PinChanged(pin.Get());
  InvalidateSize();
  FGraph->Invalidate();
  return true;
}

// Looks for the list on this level, then in the property boxes, then among the waiting ones. The
// points outlive the list's box, because each is freed by its own pin's removal.
bool TRZEComponent::PinListRemoved(TRZBasicPinList* APinList) {
  if (!APinList) return false;
  if (TRZEPinListProxy* box = FindPinListBox(APinList)) {
    // Points of the list go back to this level before the box goes (their pins go with their own notifications).
    std::vector<TRZEPinProxyPoint*> points = box->GetInnerObjects()->FAllPins->CopyItems();
    // Walks a copy, since the extractions change the list underneath.
    for (TRZEPinProxyPoint* p : points) {
      TRZEBasicInnerObjects* inner = box->GetInnerObjects();
      for (TRZEPinPointListEx* kind : {inner->FSinkPins, inner->FMultiSinkPins, inner->FSourcePins, inner->FStatePins})
        if (kind->Extract(p)) break;
      // The extraction can have taken the point out of the box-wide list as well, so it is entered
      // again.
      FAllPins.Add(p);
      if (TRZEPinPointListEx* own = FInnerObjects->KindList(p->GetPinType())) own->Add(p);
      // The back pointer is cleared before the box it names is removed.
      p->SetPinList(nullptr);
    }
    FInnerObjects->FPinLists->Remove(box);
    InvalidateSize();
    FGraph->Invalidate();
    // May free this box, so nothing but the return follows; the same holds for the call below.
    FreeWhenEmpty();
    return true;
  }
  if (APinList->GetPinListOwner() == FComponent && FInnerObjects->FPropertyList->RemovePinList(APinList)) {
    InvalidateSize();
    FGraph->Invalidate();
    FreeWhenEmpty();
    return true;
  }
  if (APinList->GetPinListOwner() != FComponent) return false;
  for (TRZEPinListProxy* waiting : FInnerObjects->FUnassignedPinLists->Items())
    if (waiting->GetRuntimePinList() == APinList) {
      // The loop's list changes here, so the method returns at once.
      FInnerObjects->FUnassignedPinLists->Remove(waiting);
      return true;
    }
  return FreeWhenEmpty();
}

bool TRZEComponent::PinListChanged(TRZBasicPinList* APinList) {
  if (!APinList || APinList->GetPinListOwner() != FComponent) return false;
  if (TRZEPinListProxy* box = FindPinListBox(APinList)) {
    box->InvalidateNames();
    InvalidateSize();
  }
  FGraph->Invalidate();
  return true;
}

// Moves a point the component box already has into the list's box. False when the list has no box
// on this level, when the box holds the pin already, or when the pin has no point yet. The index
// is not used; UpdatePinOrder sets the order.
bool TRZEComponent::PinListPinAdded(TRZBasicPinList* APinList, TRZBasicPin* APin, int32_t) {
  TRZEPinListProxy* box = FindPinListBox(APinList);
  if (!box || box->GetInnerObjects()->FAllPins->Contains(APin)) return false;
  TRZEPinProxyPoint* point = nullptr;
  if (!FAllPins.Find(APin, point)) return false;
  FGraph->Invalidate();
  for (TRZEPinPointListEx* kind : {FInnerObjects->FSourcePins, FInnerObjects->FSinkPins, FInnerObjects->FMultiSinkPins,
                                   FInnerObjects->FStatePins})
    if (kind->Extract(point)) break;
  FAllPins.Add(point);
  box->AddPin(point);
  return true;
}

// The point returns to the component's own level and is not freed.
bool TRZEComponent::PinListPinRemoved(TRZBasicPinList* APinList, TRZBasicPin* APin, int32_t) {
  if (TRZEPinListProxy* box = FindPinListBox(APinList)) return box->RemovePin(FInnerObjects, APin);
  return FInnerObjects->FPropertyList->PinListPinRemoved(APinList, APin);
}

bool TRZEComponent::PinListPinsSwapped(TRZBasicPinList* APinList, TRZBasicPin*, int32_t, TRZBasicPin*, int32_t) {
  if (!APinList || APinList->GetPinListOwner() != FComponent) return false;
  InvalidateSize();
  FGraph->Invalidate();
  return true;
}

// Works out the new owner as the constructor does and moves the box there, or to the top level
// when there is none.
bool TRZEComponent::ComponentOwnerChanged(TComponent* AComponent) {
  if (AComponent != FComponent) return false;
  Ref<IRZOwnedComponent> owned;
  TRZEPropertyProxy* newProperty = nullptr;
  TRZEComponent* newOwner = nullptr;
  TPersistent* property = Supports(FComponent, owned) ? owned->GetOwnerProperty() : nullptr;
  TComponent* parent = FComponent->HasParent() ? FComponent->GetParentComponent() : nullptr;
  if (property && parent) {
    newOwner = FGraph->FProxiesList.GetComponentProxy(parent, true);
    newProperty = newOwner->GetInnerObjects()->FPropertyList->GetPropertyProxy(property);
  } else if (TComponent* plain = PlainNestingParent(FComponent)) {
    // A plain parent nests the box as the box's creation does (a parent given
    // after construction, or by the loader, which sets it after creating).
    newOwner = FGraph->FProxiesList.GetComponentProxy(plain, true);
  }
  // A box never nests inside itself, however deep.
  for (TRZEComponent* up = newOwner; up; up = up->FOwnerComponent)
    if (up == this) {
      // A nesting loop would leave GetAbsolutePosition without an end, so such a box becomes
      // top-level instead.
      newOwner = nullptr;
      newProperty = nullptr;
      break;
    }
  // Nothing changed, so the box keeps its position and its place in the owner's list.
  if (newProperty == FOwnerProperty && newOwner == FOwnerComponent) return true;
  // Before the owner fields change, as Unnest reads the old ones.
  Unnest();
  FOwnerProperty = newProperty;
  FOwnerComponent = newOwner;
  if (newOwner) {
    // A nested box's position counts from its owner, so the place it had on the diagram no longer
    // applies. FPositionObjects loses the box here and gets it back in the other branch.
    FIntPosition = {0, 0};
    Nest(newProperty, newOwner);
    FGraph->FPositionObjects->Remove(this);
  } else {
    FGraph->FPositionObjects->Add(this);
  }
  return true;
}

bool TRZEComponent::ComponentIndexChanged(TComponent* AComponent, int32_t) {
  if (AComponent != FComponent) return false;
  // Boxes are sorted by index in property boxes alone, so a new index makes no difference
  // elsewhere.
  if (FOwnerProperty) {
    FOwnerProperty->OrderContainedItems();
    if (FOwnerComponent) FOwnerComponent->InvalidateSize();
    FGraph->Invalidate();
  }
  return true;
}

bool TRZEComponent::CollectionOrderChanged(TPersistent* ACollection, TPersistent* AItem1, TPersistent* AItem2) {
  if (!FInnerObjects->FPropertyList->CollectionOrderChanged(ACollection, AItem1, AItem2)) return false;
  InvalidateSize();
  FGraph->Invalidate();
  return true;
}

bool TRZEComponent::CollectionItemMoved(TPersistent* ACollection, TPersistent* AItem, int32_t AFrom, int32_t ATo) {
  // The property list takes the target index first, so the two are swapped on purpose.
  if (!FInnerObjects->FPropertyList->CollectionItemMoved(ACollection, AItem, ATo, AFrom)) return false;
  InvalidateSize();
  FGraph->Invalidate();
  return true;
}

bool TRZEComponent::PersistentCollectionOrderChanged(TPersistent* ACollection, TPersistent* AItem1,
                                                     TPersistent* AItem2) {
  return CollectionOrderChanged(ACollection, AItem1, AItem2);
}

bool TRZEComponent::PersistentCollectionItemMoved(TPersistent* ACollection, TPersistent* AItem, int32_t AFrom,
                                                  int32_t ATo) {
  return CollectionItemMoved(ACollection, AItem, AFrom, ATo);
}

// ---------------------------------------------------------------------------
// Property boxes

TRZEBasicPropertyProxy::TRZEBasicPropertyProxy(TRZEComponent* AComponent, const String& NameBase)
    : TRZEVisibleObject(AComponent->GetGraph(), NameBase, false), FComponent(AComponent) {
  // The points placed here report to the component box's list, and false leaves their ownership
  // there.
  FInnerObjects = TRZEInnerObjects::Create(AComponent, AComponent->GetAllPins(), false);
}

TRZEBasicPropertyProxy::~TRZEBasicPropertyProxy() {
  // Nested component boxes outlive the property box: they are promoted, from the back, before the
  // list is cleared.
  TRZEComponentsList* nested = FInnerObjects->FComponentList;
  for (int32_t i = nested->GetCount() - 1; i >= 0; --i)
    if (auto* box = dynamic_cast<TRZEComponent*>(nested->GetItem(i))) box->Promote();
  nested->Clear();
  // Pin points of this level belong to the component box; they leave the level's lists only.
  for (TRZEPinPointListEx* kind :
       {FInnerObjects->FSinkPins, FInnerObjects->FMultiSinkPins, FInnerObjects->FSourcePins, FInnerObjects->FStatePins})
    while (kind->GetCount() > 0) {
      TRZEPinProxyPoint* p = kind->GetItem(0);
      // The base class's Extract is named on purpose. This class's own would take the point out of
      // the lists above too, and the component box would lose track of a point it still owns.
      kind->TRZEPinPointList::Extract(p);
      FInnerObjects->RemoveInner(p);
    }
  // The base Clear for the same reason; FAllInnerObjects was kept up in the loop above.
  FInnerObjects->FAllPins->TRZEPinPointList::Clear();
  FInnerObjects->Free();
}

void TRZEBasicPropertyProxy::OrderContainedItems() { FInnerObjects->FComponentList->Sort(); }

// Searches this level's kind lists, its pin-list boxes, then the property boxes below. The point
// is taken out but not freed; PinRemoved of the component box does that.
bool TRZEBasicPropertyProxy::RemovePin(TRZEPinProxyPoint* APinPoint) {
  for (TRZEPinPointListEx* kind :
       {FInnerObjects->FSinkPins, FInnerObjects->FSourcePins, FInnerObjects->FMultiSinkPins, FInnerObjects->FStatePins})
    if (kind->Extract(APinPoint)) return true;
  for (TRZEPinListProxy* box : FInnerObjects->FPinLists->Items()) {
    TRZEBasicInnerObjects* inner = box->GetInnerObjects();
    for (TRZEPinPointListEx* kind : {inner->FSinkPins, inner->FSourcePins, inner->FMultiSinkPins, inner->FStatePins})
      if (kind->Extract(APinPoint)) return true;
  }
  return FInnerObjects->FPropertyList->RemovePin(APinPoint);
}

// Works as the component box's PinListRemoved does, but the points move to the component's level
// and not to this one, since a property box left without pins is deleted by its list right
// afterwards.
bool TRZEBasicPropertyProxy::RemovePinList(TRZBasicPinList* APinList) {
  TRZEPinListProxy* box;
  if (!FInnerObjects->FPinLists->Find(APinList, box)) return FInnerObjects->FPropertyList->RemovePinList(APinList);
  std::vector<TRZEPinProxyPoint*> points = box->GetInnerObjects()->FAllPins->CopyItems();
  for (TRZEPinProxyPoint* p : points) {
    TRZEBasicInnerObjects* inner = box->GetInnerObjects();
    for (TRZEPinPointListEx* kind : {inner->FSinkPins, inner->FMultiSinkPins, inner->FSourcePins, inner->FStatePins})
      if (kind->Extract(p)) break;
    FComponent->GetAllPins()->Add(p);
    if (TRZEPinPointListEx* own = FComponent->GetInnerObjects()->KindList(p->GetPinType())) own->Add(p);
    p->SetPinList(nullptr);
  }
  FInnerObjects->FPinLists->Remove(box);
  return true;
}

bool TRZEBasicPropertyProxy::PinListPinRemoved(TRZBasicPinList* APinList, TRZBasicPin* APin) {
  TRZEPinListProxy* box;
  if (FInnerObjects->FPinLists->Find(APinList, box)) return box->RemovePin(FComponent->GetInnerObjects(), APin);
  return FInnerObjects->FPropertyList->PinListPinRemoved(APinList, APin);
}

// True when something at this level or below takes input. A nested component box counts for both
// sides, whatever pins it has.
bool TRZEBasicPropertyProxy::IsInputSide() {
  if (FInnerObjects->FSinkPins->GetCount() || FInnerObjects->FMultiSinkPins->GetCount() ||
      FInnerObjects->FStatePins->GetCount() || FInnerObjects->FComponentList->GetCount())
    return true;
  for (TRZEPinListProxy* box : FInnerObjects->FPinLists->Items())
    if (box->IsInputGroup()) return true;
  for (TRZEPropertyProxy* p : FInnerObjects->FPropertyList->Items())
    if (p->IsInputSide()) return true;
  return false;
}

bool TRZEBasicPropertyProxy::IsOutputSide() {
  if (FInnerObjects->FSourcePins->GetCount() || FInnerObjects->FComponentList->GetCount()) return true;
  for (TRZEPinListProxy* box : FInnerObjects->FPinLists->Items())
    if (box->IsOutputGroup()) return true;
  for (TRZEPropertyProxy* p : FInnerObjects->FPropertyList->Items())
    if (p->IsOutputSide()) return true;
  return false;
}

TRZEPropertyProxy::TRZEPropertyProxy(TRZEComponent* AComponent, TPersistent* AProperty, const String& NameBase)
    : TRZEBasicPropertyProxy(AComponent, NameBase), FProperty(AProperty) {
  // Both interfaces are optional. A name change drops the cached display name and has the graph
  // measure again; the handler captures this box, so the destructor must unsubscribe it.
  if (AProperty) {
    Supports(AProperty, FEnabledItem);
    if (Supports(AProperty, FNamedItem))
      FOnNameChange = FNamedItem->SubscribeNameChange([this] {
        FDisplayName.clear();
        if (FGraph) FGraph->InvalidateSize();
      });
  }
}

TRZEPropertyProxy::~TRZEPropertyProxy() {
  if (FNamedItem && FOnNameChange) FNamedItem->UnsubscribeNameChange(FOnNameChange);
}

// An empty FName stands for "not asked yet". The designer's name comes first, then the base name.
// If both are empty the next call asks again.
String TRZEPropertyProxy::GetName() {
  if (FName.empty()) {
    TRZEPinUpdater* updater = FGraph ? FGraph->GetUpdater() : nullptr;
    if (updater && updater->GetDesigner() && FProperty)
      FName = updater->GetDesigner()->GetPropertyName(FComponent->GetComponent(), FProperty, nullptr);
    if (FName.empty()) FName = FNameBase;
    FComponent->InvalidateSize();
  }
  return FName;
}

String TRZEPropertyProxy::GetDisplayName() {
  if (FDisplayName.empty()) {
    TRZEPinUpdater* updater = FGraph ? FGraph->GetUpdater() : nullptr;
    if (updater && updater->GetDesigner() && FProperty)
      FDisplayName = updater->GetDesigner()->GetPropertyDisplayName(FComponent->GetComponent(), FProperty, nullptr);
    if (FDisplayName.empty()) FDisplayName = FNameBase;
    // The box is measured again only when the text differs from the last one shown.
    if (FDisplayName != FOldDisplayName) {
      FComponent->InvalidateSize();
      FOldDisplayName = FDisplayName;
    }
  }
  return FDisplayName;
}

void TRZEPropertyProxy::InvalidateCaches(bool) {}

void TRZEPropertyProxy::InvalidateNames() {
  FName.clear();
  FDisplayName.clear();
  // Cleared too, so the next look-up counts as a change and the component box is measured again.
  FOldDisplayName.clear();
}

bool TRZEPropertyProxy::HitTest(const TPoint& Point) {
  // The right and bottom edges are outside: a rectangle from 0 to 16 is hit from 0 to 15, so two
  // boxes that touch do not both claim a point.
  return FRectangle.Left <= Point.X && Point.X < FRectangle.Right && FRectangle.Top <= Point.Y &&
         Point.Y < FRectangle.Bottom;
}

// A pin-list box inside is preferred to the property box itself, and it is asked even when the
// property box was not hit.
bool TRZEPropertyProxy::HitTestElement(const TPoint& Point, TRZEHitTestObject*& AHitProxy) {
  bool hit = TRZEBasicPropertyProxy::HitTestElement(Point, AHitProxy);
  for (TRZEPinListProxy* box : FInnerObjects->FPinLists->Items()) {
    TRZEHitTestObject* found = nullptr;
    if (box->HitTestElement(Point, found)) {
      AHitProxy = found;
      return true;
    }
  }
  return hit;
}

// An object without the interface counts as enabled.
bool TRZEPropertyProxy::GetIsEnabled() { return !FEnabledItem || FEnabledItem->GetIsEnabled(); }

// ---------------------------------------------------------------------------
// Pin-list boxes

TRZEPinListResizeButton::TRZEPinListResizeButton(TRZEPinListProxySide* AOwner)
    : TRZEObject(AOwner->GetGraph(), String(), false), FPinListSide(AOwner) {}

void TRZEPinListResizeButton::UpdatePosition() {
  TRect r = FPinListSide->GetRectangle();
  // The button is 16 pixels square at the inner bottom corner of its side. For a dual list from 0
  // to 200 the left half ends at 100 and its button starts at 84; the right half's button starts
  // at 100, so the two meet in the middle.
  FPosition = FPinListSide->IsLeft() ? TPoint{r.Right - 16, r.Bottom - 16} : TPoint{r.Left, r.Bottom - 16};
}

bool TRZEPinListResizeButton::HitTest(const TPoint& Point) {
  // FPosition counts from the component box, so the box's absolute position is added before the
  // comparison.
  TPoint a = FPinListSide->GetPinList()->GetComponentBox()->GetAbsolutePosition();
  int32_t bx = a.X + FPosition.X, by = a.Y + FPosition.Y;
  return bx < Point.X && Point.X < bx + 16 && by < Point.Y && Point.Y < by + 16;
}

TRZEPinListProxySide::TRZEPinListProxySide(TRZEPinListProxy* APinList, bool ALeft)
    : TRZEHitTestObject(APinList->GetGraph(), String(), false), FPinList(APinList), FLeft(ALeft) {
  FButton = TRZEPinListResizeButton::Create(this);
}

TRZEPinListProxySide::~TRZEPinListProxySide() { FreeObject(FButton); }

void TRZEPinListProxySide::AutoResize(int32_t ASize) {
  // The preview ends first: resizing may make the list's boxes anew.
  FInResizing = false;
  // A drag above the top edge can give a negative count, which is taken as 0.
  FPinList->AutoResize(ASize < 0 ? 0 : ASize);
}

// Changes the preview and leaves the pin list alone until AutoResize. A repaint is asked for when
// the count changes, not for each mouse move.
void TRZEPinListProxySide::DragResize(int32_t ASize) {
  FInResizing = true;
  if (ASize < 0) ASize = 0;
  if (ASize != FNewSize) {
    FNewSize = ASize;
    if (FGraph) FGraph->Invalidate();
  }
}

TRect TRZEPinListProxySide::GetRectangle() {
  TRect r = FPinList->FRectangle;
  if (FInResizing) {
    // One row of 16 for the heading and 16 for each pin: a preview of 3 pins is 64 high. It spans
    // the whole width, even for a dual list.
    r.Bottom = r.Top + FNewSize * 16 + 16;
    return r;
  }
  // A list with both inputs and outputs is split down the middle; otherwise a side covers the
  // whole rectangle.
  if (FPinList->IsDualGroup()) {
    int32_t half = r.Width() / 2;
    if (FLeft) r.Right -= half;
    else r.Left += half;
  }
  return r;
}

TRZEPinListProxy::TRZEPinListProxy(TRZEComponent* AComponnet, const String& NameBase, TRZBasicPinList* APinList)
    : TRZEVisibleObject(AComponnet->GetGraph(), NameBase, false), FComponent(AComponnet), FPinList(APinList) {
  // As in a property box, the points report to the component box and are not owned here.
  FInnerObjects = TRZEBasicInnerObjects::Create(AComponnet->GetAllPins(), false);
  FLeftSide = TRZEPinListProxySide::Create(this, true);
  FRightSide = TRZEPinListProxySide::Create(this, false);
}

TRZEPinListProxy::~TRZEPinListProxy() {
  FreeObject(FRightSide);
  FreeObject(FLeftSide);
  // The points belong to the component box: they leave this level's lists, not the box.
  for (TRZEPinPointListEx* kind :
       {FInnerObjects->FSinkPins, FInnerObjects->FMultiSinkPins, FInnerObjects->FSourcePins, FInnerObjects->FStatePins})
    while (kind->GetCount() > 0) {
      TRZEPinProxyPoint* p = kind->GetItem(0);
      kind->TRZEPinPointList::Extract(p);
      FInnerObjects->RemoveInner(p);
      // Base class calls again, so that the point stays in the component box's list.
      FInnerObjects->FAllPins->TRZEPinPointList::Extract(p);
      // The point may have been given to another list box already; its link is cleared only when
      // it still names this one.
      if (p->GetPinList() == this) p->SetPinList(nullptr);
    }
  FInnerObjects->FAllPins->TRZEPinPointList::Clear();
  FInnerObjects->Free();
}

String TRZEPinListProxy::GetName() {
  if (FName.empty() && FPinList) {
    FName = FPinList->GetListName();
    FShortName = FPinList->GetShortName();
  }
  return FName;
}

String TRZEPinListProxy::GetDisplayName() {
  // Called for its effect: it fills FShortName together with FName.
  GetName();
  return FShortName;
}

void TRZEPinListProxy::InvalidateNames() {
  FName.clear();
  FShortName.clear();
}

bool TRZEPinListProxy::HitTest(const TPoint& Point) {
  return FRectangle.Left <= Point.X && Point.X < FRectangle.Right && FRectangle.Top <= Point.Y &&
         Point.Y < FRectangle.Bottom;
}

// Answers with one of the two sides and not with the box itself. In a dual list from 0 with width
// 100, x = 50 is the left side and 51 the right. Otherwise outputs go to the right side and the
// rest to the left.
bool TRZEPinListProxy::HitTestElement(const TPoint& Point, TRZEHitTestObject*& AHitProxy) {
  AHitProxy = nullptr;
  TRZEHitTestObject* self = nullptr;
  if (!TRZEVisibleObject::HitTestElement(Point, self)) return false;
  if (IsDualGroup()) {
    int32_t m = FRectangle.Left + FRectangle.Width() / 2;
    AHitProxy = Point.X <= m ? FLeftSide : FRightSide;
  } else if (IsOutputGroup()) {
    AHitProxy = FRightSide;
  } else {
    AHitProxy = FLeftSide;
  }
  return true;
}

// State pins count as inputs. Without a runtime list the categories are empty and the answer is
// false.
bool TRZEPinListProxy::IsInputGroup() {
  TRZPinCategories c = FPinList ? FPinList->GetCategories() : TRZPinCategories{};
  return c.Contains(pcSink) || c.Contains(pcState);
}

bool TRZEPinListProxy::IsOutputGroup() {
  return FPinList && FPinList->GetCategories().Contains(pcSource);
}

// Inputs and outputs share rows, so the longer side counts: 3 sources beside 2 sinks need 3 rows.
int32_t TRZEPinListProxy::GetVCountPins() {
  int32_t inputs = FInnerObjects->FSinkPins->GetCount() + FInnerObjects->FMultiSinkPins->GetCount() +
                   FInnerObjects->FStatePins->GetCount();
  return std::max(FInnerObjects->FSourcePins->GetCount(), inputs);
}

// A list that manages its own count can be resized directly. Otherwise its published property must
// carry an attribute naming the property that sets the count. That look-up runs once, whatever it
// finds.
bool TRZEPinListProxy::IsResizable() {
  if (FPinList && FPinList->Is<TRZPinListOwner>()) return true;
  if (!FResizePropertyPopulated) {
    FResizePropertyPopulated = true;
    // Also collects the component's other pin lists that name the same resize property: writing it
    // changes them together, so AutoResize has to check their connections too.
    FResizeRelatedPinLists = {FPinList};
    PResizePropertyOwner = FComponent->GetComponent();
    if (PResizePropertyOwner && FPinList) {
      TClass cls = PResizePropertyOwner->ClassType();
      if (const TPublishedProperty* prop = FindPublishedProperty(cls, FPinList->GetListName()))
        if (auto* attr = prop->GetAttribute<TRZResizePropertyAttribute>(false)) FResizeProperty = attr->PropertyName;
      if (!FResizeProperty.empty())
        for (const TPublishedProperty* p : GetPublishedProperties(cls)) {
          if (!p->PropType() || p->PropType()->Kind() != tkClass || !p->PropType()->ClassType() ||
              !p->PropType()->ClassType()->InheritsFrom(TRZPinList::ClassInfo()))
            continue;
          auto* a = p->GetAttribute<TRZResizePropertyAttribute>(false);
          // Lists tied to another property, or to none, are not affected by this resize.
          if (!a || a->PropertyName != FResizeProperty) continue;
          TValue v = p->GetValue(PResizePropertyOwner);
          auto* list = dynamic_cast<TRZBasicPinList*>(v.IsEmpty() ? nullptr : v.AsObject());
          if (list && std::find(FResizeRelatedPinLists.begin(), FResizeRelatedPinLists.end(), list) ==
                          FResizeRelatedPinLists.end())
            FResizeRelatedPinLists.push_back(list);
        }
    }
  }
  return !FResizeProperty.empty();
}

// Sets the number of pins through the resize property or the list itself, asking first when
// connected pins would go, and then records one undo step.
void TRZEPinListProxy::AutoResize(int32_t ASize) {
  if (!FPinList) return;
  int32_t n0 = FPinList->GetCount();
  // Called for its effect: it fills FResizeProperty and the related lists.
  IsResizable();
  int32_t k = 0;
  std::vector<TRZBasicPinList*> lists = FResizeRelatedPinLists;
  // A list that manages its own count leaves the related lists unfilled, so this one is added
  // here. Standing in the vector twice does no harm, as a maximum is taken.
  lists.push_back(FPinList);
  for (TRZBasicPinList* list : lists) {
    if (!list) continue;
    for (int32_t i = list->GetCount() - 1; i >= ASize; --i)
      if (list->GetPin(i)->IsConnected()) {
        // k is the smallest count that keeps the connected pins. With 5 pins, 2 wanted and the pin
        // at index 3 connected, i runs from 4 to 3 and k becomes 4; answering No then resizes to 4
        // instead of 2.
        k = std::max(k, i + 1);
        break;
      }
  }
  if (ASize < k && !Confirm(RZEDeleteConnectedPinQuestion)) ASize = k;
  // Copied to locals because the write below can remove this list box; from there on its members
  // are not read.
  TRZEComponent* box = FComponent;
  TRZEGraph* graph = FGraph;
  TRZBasicPinList* list = FPinList;
  // The write is one property change in progress: the wires of every pin it
  // lets go (a collection item's at a time, or a pin at a time) part within
  // it, and the step taken below is the only one.
  graph->BeginUpdate();
  try {
    if (!FResizeProperty.empty()) {
      const TPublishedProperty* prop =
          PResizePropertyOwner ? FindPublishedProperty(PResizePropertyOwner->ClassType(), FResizeProperty) : nullptr;
      if (prop) {
        if (prop->PropType() && prop->PropType()->Kind() == tkClass) {
          TValue value = prop->GetValue(PResizePropertyOwner);
          // A class-typed resize property is a collection whose items are the count: they are
          // added or deleted at the end, so the first ones survive. Another kind of property takes
          // the count as a number.
          if (auto* collection = dynamic_cast<TCollection*>(value.IsEmpty() ? nullptr : value.AsObject())) {
            while (collection->Count() < ASize) collection->Add();
            while (collection->Count() > ASize) collection->Delete(collection->Count() - 1);
          }
        } else {
          prop->SetValue(PResizePropertyOwner, TValue::From<int32_t>(ASize));
        }
      }
    } else if (auto* owner = dynamic_cast<TRZPinListOwner*>(FPinList)) {
      owner->SetCount(ASize);
    }
  } catch (...) {
    // The update is closed on this way out too, so that BeginUpdate stays balanced.
    graph->EndUpdate();
    throw;
  }
  graph->EndUpdate();
  // The new pins are still waiting; they have to be placed before the box can be measured with
  // them.
  box->AssignPins();
  box->CalculateSize();
  // The count is compared with the one at the start, so a resize that ends where it began does not
  // mark the graph as modified.
  if (list->GetCount() != n0) graph->GraphModified();
  graph->TryAddUndo(TRZEUndoKind::Modified, "Modified");
  if (TRZEPinUpdater* updater = graph->GetUpdater())
    if (updater->GetDesigner()) updater->GetDesigner()->RefreshView();
}

bool TRZEPinListProxy::CanAutoResize() {
  if (!IsResizable()) return false;
  // While wires are being drawn, a list offers to grow only if it has fewer pins than there are
  // points to connect, and not if the main point comes from this list.
  if (FGraph->InConnecting()) {
    int32_t n = FGraph->FConnectingPoints->GetCount();
    if (FPinList->GetCount() >= n) return false;
    TRZEPinProxyPoint* main = FGraph->FConnectingPoints->GetMainPoint();
    if (main && main->GetPinList() == this) return false;
  }
  return true;
}

// The kind list passes the point on to this level's FAllPins and to the component box. The back
// pointer tells the point which list box it is in.
void TRZEPinListProxy::AddPin(TRZEPinProxyPoint* APinPoint) {
  if (TRZEPinPointListEx* kind = FInnerObjects->KindList(APinPoint->GetPinType())) kind->Add(APinPoint);
  APinPoint->SetPinList(this);
}

// Hands the point over to the list for its kind in AOwnerInnerObjects and clears its link; the
// point lives on until its pin is removed. False when the pin is not in this box.
bool TRZEPinListProxy::RemovePin(TRZEInnerObjects* AOwnerInnerObjects, TRZBasicPin* APin) {
  TRZEPinProxyPoint* point;
  if (!FInnerObjects->FAllPins->Find(APin, point)) return false;
  FGraph->Invalidate();
  bool moved = false;
  for (TRZEPinPointListEx* kind : {FInnerObjects->FSourcePins, FInnerObjects->FSinkPins, FInnerObjects->FMultiSinkPins})
    if (kind->Extract(point)) {
      AOwnerInnerObjects->KindList(point->GetPinType())->Add(point);
      moved = true;
      break;
    }
  if (!moved && FInnerObjects->FStatePins->Extract(point)) AOwnerInnerObjects->FStatePins->Add(point);
  // Leaving this box can have taken the point out of the box-wide list, so it is entered again.
  FComponent->GetAllPins()->Add(point);
  point->SetPinList(nullptr);
  return true;
}

bool TRZEPinListProxy::GetPropertyInfo(Ref<IPropertyInfo>& APropertyInfo) {
  // The flag is set before the look-up, so a list without an owner or type information is not
  // looked up again.
  if (!FPropertyInfoLooked) {
    FPropertyInfoLooked = true;
    if (FPinList && FPinList->GetPinListOwner()) {
      Ref<IClassTypeInfo> info = GetClassTypeInfo(FPinList->GetPinListOwner()->ClassType());
      if (info) FPropertyInfo = info->GetProperty(FPinList->GetPinPropertyName(true));
    }
  }
  APropertyInfo = FPropertyInfo;
  return FPropertyInfo.Assigned();
}

// ---------------------------------------------------------------------------
// Caption buttons

bool TRZEButton::LeftButtonDown = false;

TRZEButton::TRZEButton(TRZEComponent* AOwner, const Ref<TRZERadioGroup>& ARadioGroup, const TProc<>& AOnClick,
                       const TRZEButtonBitmaps& ABitmaps, const TSize& ASize, const TPoint& AOffset,
                       const String& NameBase)
    : TRZEObject(AOwner->GetGraph(), NameBase, false), FOwner(AOwner), FOffset(AOffset), FSize(ASize),
      FBitmaps(ABitmaps), FOnClick(AOnClick), FRadioGroup(ARadioGroup) {
  // Two lists hold the button: the component box's, which owns it, and the graph's, which the
  // destructor takes it out of.
  AOwner->GetInnerObjects()->FButtonList->Add(this);
  FGraph->FButtonList.Add(this);
}

TRZEButton::~TRZEButton() {
  // The radio group and the graph keep plain pointers to the button, so they forget it before it
  // goes.
  if (FRadioGroup) FRadioGroup->Forget(this);
  if (FGraph) {
    if (FGraph->FButtonClicked == this) FGraph->FButtonClicked = nullptr;
    FGraph->FButtonList.ExtractItem(this);
  }
}

TPoint TRZEButton::GetAbsolutePosition() {
  TPoint a = FOwner->GetAbsolutePosition();
  // The offset counts from the box's right edge, so the button moves along when the box is
  // resized: a box at 100 with width 200, offset 8 and a button 16 wide gives 276.
  return {a.X + FOwner->GetSize().cx - FOffset.X - FSize.cx, a.Y + FOffset.Y};
}

bool TRZEButton::HitTest(const TPoint& Point) {
  // Buttons do not react while the graph is executing.
  if (FGraph->GetMode() == dmExecute) return false;
  TPoint p = GetAbsolutePosition();
  return p.X < Point.X && Point.X < p.X + FSize.cx && p.Y < Point.Y && Point.Y < p.Y + FSize.cy;
}

// Runs the handler with the button shown as pressed. The radio group switches first, so the
// handler sees the new active button. An exception from the handler ends here, and the flags are
// reset as usual.
void TRZEButton::Click() {
  FClicked = true;
  FInEvent = true;
  if (FRadioGroup) FRadioGroup->Activate(this);
  FGraph->Invalidate();
  try {
    if (FOnClick) FOnClick();
  } catch (...) {
  }
  FInEvent = false;
  // With the mouse button still down the pressed look stays until Release.
  if (!LeftButtonDown) FClicked = false;
}

void TRZEButton::Release() {
  FClicked = false;
  FGraph->Invalidate();
}

TRZEButtonState TRZEButton::GetDrawState() {
  // The active button of a group looks pressed even without a click, and pressed goes before
  // highlighted.
  if (FRadioGroup && FRadioGroup->GetActive() == this) return Pressed;
  if (FClicked || FInEvent) return Pressed;
  if (FGraph->FHighlightedComponent == this) return Highlighted;
  return Normal;
}

// ---------------------------------------------------------------------------
// Dispatcher and label boxes

TRZEDispatcherProxi::TRZEDispatcherProxi(TRZEGraph* AGraph, TRZBasicStateDispatcher* AStateDispatcher)
    : TRZEBasicProxi(AGraph, "State") {
  FDispatcherPin = TRZEDispatcherPinPoint::Create(this, TPoint{16, 16}, AStateDispatcher->GetName(), AStateDispatcher);
}

TRZEDispatcherProxi::~TRZEDispatcherProxi() {
  // The member is cleared first, so GetName answers with FName should it be called during the
  // teardown. The point leaves FAllPins before it is freed.
  TRZEDispatcherPinPoint* pin = FDispatcherPin;
  FDispatcherPin = nullptr;
  FAllPins.Extract(pin);
  FreeObject(pin);
}

String TRZEDispatcherProxi::GetName() {
  TRZBasicStateDispatcher* d = FDispatcherPin ? FDispatcherPin->GetStateDispatcher() : nullptr;
  return d ? d->GetName() : FName;
}

bool TRZEDispatcherProxi::HitTest(const TPoint& Point) {
  TPoint p = GetPosition();
  // The target is 21 pixels square, from 6 to 26 in both directions, whatever the length of the
  // name.
  return p.X + 5 < Point.X && Point.X <= p.X + 26 && p.Y + 5 < Point.Y && Point.Y <= p.Y + 26;
}

void TRZEDispatcherProxi::CalculateSize() {
  TCXSizeF s = CXMeasureText(*FGraph->FFilterTextFont, GetName());
  // Sets the outer size: a text 40 wide gives 50, one 5 wide the minimum of 21.
  FOuterSize = {std::max(21, static_cast<int32_t>(std::lround(s.Width)) + 10),
                std::max(21, static_cast<int32_t>(std::lround(s.Height)))};
}

TRZEProxiLabel::TRZEProxiLabel(TRZEGraph* AGraph, TRZBasicPin* ARemotePin) : TRZEBasicProxi(AGraph, "Label") {
  String name = ARemotePin->GetFullName(true);
  TPoint at{10, 10};
  switch (ARemotePin->GetPinType()) {
  case ptSource: FRemotePin = TRZESourcePinPoint::Create(this, at, name, ARemotePin); break;
  case ptSink:
    FRemotePin = TRZESinkPinPoint::Create(this, at, name, ARemotePin);
    FIsInput = true;
    break;
  case ptMultiSink:
    FRemotePin = TRZEMultiSinkPinPoint::Create(this, at, name, ARemotePin);
    FIsInput = true;
    break;
  default:
    FRemotePin = TRZEStatePinPoint::Create(this, at, name, ARemotePin);
    FIsInput = true;
    break;
  }
  // The label's point shows the pin's own name, while the label's GetName gives the full one.
  FRemotePin->SetDisplayNameField(ARemotePin->GetName());
  InvalidateSize();
}

TRZEProxiLabel::TRZEProxiLabel(TRZEGraph* AGraph, const String& AName, const String& ARemotePinName,
                               const String& APinTypeName)
    : TRZEBasicProxi(AGraph, "Label") {
  TPoint at{10, 10};
  // Makes a label for a pin that is known by name alone. Anything but SOURCE is an input, and a
  // type name that is none of the three tested below gives a state point.
  FIsInput = APinTypeName != "SOURCE";
  if (APinTypeName == "SINK") FRemotePin = TRZESinkPinPoint::Create(this, at, AName, nullptr);
  else if (APinTypeName == "MULTISINK") FRemotePin = TRZEMultiSinkPinPoint::Create(this, at, AName, nullptr);
  else if (APinTypeName == "SOURCE") FRemotePin = TRZESourcePinPoint::Create(this, at, AName, nullptr);
  else FRemotePin = TRZEStatePinPoint::Create(this, at, AName, nullptr);
  FRemotePin->SetDisplayNameField(ARemotePinName);
  InvalidateSize();
}

TRZEProxiLabel::~TRZEProxiLabel() {
  TRZEPinProxyPoint* pin = FRemotePin;
  // As with the dispatcher box, the member is cleared and the point leaves FAllPins before it is
  // freed.
  FRemotePin = nullptr;
  FAllPins.Extract(pin);
  FreeObject(pin);
}

// The full name of the pin while there is one, otherwise the display name the point was given.
String TRZEProxiLabel::GetName() {
  if (!FRemotePin) return FName;
  if (TRZBasicPin* pin = FRemotePin->GetPin()) return pin->GetFullName(true);
  return FRemotePin->GetDisplayNameField();
}

bool TRZEProxiLabel::HitTest(const TPoint& Point) {
  TPoint p = GetPosition();
  // Horizontally the whole width between the borders counts, vertically the rows from 6 to 26 of
  // the 32.
  return p.X < Point.X && Point.X < p.X + FSize.cx && p.Y + 5 < Point.Y && Point.Y <= p.Y + 26;
}

void TRZEProxiLabel::CalculateSize() {
  TCXSizeF s = CXMeasureText(*FGraph->FFilterCaptionFont, GetName());
  int32_t w = static_cast<int32_t>(std::lround(s.Width));
  bool state = dynamic_cast<TRZEStatePinPoint*>(FRemotePin) != nullptr;
  // Rounds up to the next multiple of 16 above the text and adds 16, or 32 for a state pin: a text
  // 40 wide gives 48 + 16 = 64, or 80 for a state pin.
  FSize.cx = (w + 16) / 16 * 16 + (state ? 32 : 16);
  FSize.cy = 32;
  if (FRemotePin)
    FRemotePin->SetRelativePosition({dynamic_cast<TRZESourcePinPoint*>(FRemotePin) ? FSize.cx : 0, 16});
}

bool TRZEProxiLabel::PinChanged(TRZBasicPin* APin) {
  if (!FRemotePin || !APin || FRemotePin->GetPin() != APin) return false;
  FRemotePin->SetDisplayNameField(APin->GetName());
  FGraph->Invalidate();
  return true;
}

// When the design form closes the label stays, without a pin but with the name it needs to find it
// again. Otherwise the label goes with its pin.
bool TRZEProxiLabel::PinRemoved(TRZBasicPin* APin, bool DesignFormClosing) {
  if (!FRemotePin || !APin || FRemotePin->GetPin() != APin) return false;
  FGraph->Invalidate();
  if (DesignFormClosing) {
    // The full name is read while the point still has its pin.
    FLostPinName = APin->GetFullName(true);
    FRemotePin->SetPin(nullptr);
    return true;
  }
  FGraph->RemoveRelatedPins(this);
  // Frees this label, so the return below touches no member.
  Free();
  return true;
}

String TRZEProxiLabel::GetSaveName() {
  if (FRemotePin && FRemotePin->GetPin()) return GetName();
  // A label that lost its pin to a closing form saves the remembered full name; one that was made
  // from a name falls back on GetName.
  return FLostPinName.empty() ? GetName() : FLostPinName;
}

// Reconnects a label when a pin with the remembered full name comes back. It refuses when the
// label has a pin, remembers no name, or is of another pin type; in those cases nothing has
// changed.
bool TRZEProxiLabel::TakeBackPin(TRZBasicPin* APin) {
  if (!FRemotePin || FRemotePin->GetPin() || !APin || FLostPinName.empty() ||
      FLostPinName != APin->GetFullName(true))
    return false;
  const TRZPinType kind = APin->GetPinType();
  const String type = PinTypeName();
  // The three types are compared one by one; a state label passes by exclusion, when the pin is
  // none of them.
  if ((kind == ptSource) != (type == "SOURCE") || (kind == ptSink) != (type == "SINK") ||
      (kind == ptMultiSink) != (type == "MULTISINK"))
    return false;
  FRemotePin->SetPin(APin);
  FRemotePin->SetDisplayNameField(APin->GetName());
  // Cleared, as the name now comes from the pin again.
  FLostPinName.clear();
  // The graph's look-up of pin points by pin learns the point's new pin.
  FGraph->FMainAllPins.PinSet(FRemotePin);
  FGraph->FMainSourcePins.PinSet(FRemotePin);
  FGraph->FMainSinkPins.PinSet(FRemotePin);
  FGraph->FMainMultiSinkPins.PinSet(FRemotePin);
  FGraph->FMainStatePins.PinSet(FRemotePin);
  InvalidateSize();
  FGraph->Invalidate();
  return true;
}

// Derives the type name from the point's class, so it works without a pin too. These are the names
// the constructor from text accepts.
String TRZEProxiLabel::PinTypeName() {
  if (dynamic_cast<TRZESinkPinPoint*>(FRemotePin)) return "SINK";
  if (dynamic_cast<TRZEMultiSinkPinPoint*>(FRemotePin)) return "MULTISINK";
  if (dynamic_cast<TRZESourcePinPoint*>(FRemotePin)) return "SOURCE";
  return "STATE";
}

} // namespace Korvane
