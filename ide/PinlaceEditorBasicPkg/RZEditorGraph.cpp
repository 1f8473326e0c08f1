/*
 * Holds the diagram's model: boxes, their pin points, the wires between them, and the graph with
 * the lists that find them. Elements enter the graph's containers while they are made and leave
 * them in their destructors, where their final class can no longer be asked; several lists
 * therefore note the kind or pin on entry. A wire is freed from either end, and the end that lets
 * go is forgotten first, which stops the calls from circling. Changes are gathered as requests for
 * routing, sizing and repainting. The graph stops its routing worker before it frees boxes and
 * wires.
 */
#include "RZEditorGraph.h"

#include <charconv>
#include <cmath>

#include "RZEditorComponent.h"
#include "RZEditorExtTypes.h"
#include "RZEResizeOverlayWindow.h"
#include "RZEditorRouting.h"
#include "RZEditorUndo.h"
#include "RZPinBindingManager.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(TRZENameList)
KV_CLASS_IMPL(TRZEObject)
KV_CLASS_IMPL(TRZEHitTestObject)
KV_CLASS_IMPL(TRZEVisibleObject)
KV_CLASS_IMPL(TRZESelectableObject)
KV_CLASS_IMPL(TRZEBasicPoint)
KV_CLASS_IMPL(TRZELink)
KV_CLASS_IMPL(TRZELinkList)
KV_CLASS_IMPL(TRZEPinProxyPoint)
KV_CLASS_IMPL(TRZESingleLinkedPinPoint)
KV_CLASS_IMPL(TRZEMultiLinkedPinPoint)
KV_CLASS_IMPL(TRZESinkPinPoint)
KV_CLASS_IMPL(TRZEMultiSinkPinPoint)
KV_CLASS_IMPL(TRZEStatePinPoint)
KV_CLASS_IMPL(TRZESourcePinPoint)
KV_CLASS_IMPL(TRZEDispatcherPinPoint)
KV_CLASS_IMPL(TRZEBasicProxi)
KV_CLASS_IMPL(TRZESelectablesList)
KV_CLASS_IMPL(TRZEGraph)
KV_CLASS_IMPL(TRZERootGraph)

// ---------------------------------------------------------------------------
// Small routines

int32_t IndexFromState(TRZEDrawStarte AState) {
  // Gives 0 for a plain element, 1 for selected, 2 for under the pointer and 3 for both. The same
  // number picks the row of GRZEDrawColors and the entry of FFilterDrawingItems.
  return (AState.Contains(rzedsSelected) ? 1 : 0) | (AState.Contains(rzedsOver) ? 2 : 0);
}

// Rows follow IndexFromState, columns follow the order of TRZEDrawColorItem; the values are ARGB.
// InitColors turns them into pens and brushes, so a change here shows after ColorsChanged.
uint32_t GRZEDrawColors[4][8] = {
    {0xFFFFA07A, 0xFF000000, 0xFFB0C4DE, 0xFF000000, 0xFF000000, 0xFF87CEFA, 0xFF000000, 0xFFD3D3D3},
    {0xFFADD8E6, 0xFF000000, 0xFFFFF8DC, 0xFF000000, 0xFFFF0000, 0xFFD2691E, 0xFF000000, 0xFFE0E0E0},
    {0xFFFFA07A, 0xFF000000, 0xFFB0C4DE, 0xFF000000, 0xFFFF0000, 0xFF87CEFA, 0xFF000000, 0xFFD3D3D3},
    {0xFF0000FF, 0xFFFFFFFF, 0xFFFFFF00, 0xFF000000, 0xFFFF0000, 0xFFFFFFFF, 0xFF000000, 0xFFE0E0E0},
};

// Rounds to the nearest multiple of 16: 7 gives 0, 8 gives 16, 23 gives 16, 24 gives 32, -7 gives
// 0 and -8 gives -16.
int32_t GetAlign(int32_t AValue) {
  // div truncates toward zero, so halves go away from zero.
  int64_t v = AValue;
  // Calculated in 64 bits, since adding 8 near the integer limit would overflow. INT32_MAX itself
  // rounds to 2147483648 and is brought back to 2147483632, which is still a multiple of 16.
  int64_t r = v >= 0 ? (v + 8) / 16 * 16 : (v - 8) / 16 * 16;
  // Beyond the integer range the nearest representable multiple stands in.
  return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX - 15));
}

TPoint FixToGrid(const TPoint& APoint) { return {GetAlign(APoint.X), GetAlign(APoint.Y)}; }

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundHalfEven(double AValue) { return static_cast<int32_t>(std::nearbyint(AValue)); }

namespace {

// Items of the graph's lists are unique; elements leave newest first (undo,
// a box's own parts) or oldest first (a graph freeing its boxes), so they are
// searched from both ends at once and leave by moving the shorter side.
} // namespace

// ---------------------------------------------------------------------------
// Names and count

int32_t RZEObjectCount = 0;

TRZENameList* RZENameList() {
  // Lives for the process: elements of graphs freed at exit still return names.
  static TRZENameList* list = [] {
    TRZENameList* l = TRZENameList::Create();
    // This reference is not given back here, so releases elsewhere cannot bring the count to zero
    // and free the list.
    l->_AddRef();
    return l;
  }();
  return list;
}

// Numbers start at 1 for a new base, so the first TRZELink becomes TRZELink1. FNextFree is where
// the search begins, not a promise: names reserved through AddName may occupy that number, and the
// loop steps past them. RemoveName moves the start back when a lower number becomes free.
String TRZENameList::GenerateName(const String& ANameBase) {
  int32_t& next = FNextFree.try_emplace(ANameBase, 1).first->second;
  for (int32_t n = next;; ++n) {
    String candidate = ANameBase + IntToStr(n);
    if (FNames.try_emplace(candidate, 1).second) {
      ++FCount;
      next = n + 1;
      return candidate;
    }
  }
}

bool TRZENameList::Contains(const String& AName) const { return FNames.count(AName) > 0; }

// Leaves the reservation count of a known name as it is, where AddName raises it.
void TRZENameList::AddUnique(const String& AName) {
  if (FNames.try_emplace(AName, 1).second) ++FCount;
}

// Every call holds one more reservation. A name reserved twice needs two calls of RemoveName
// before GenerateName may hand it out again, and FCount counts both.
void TRZENameList::AddName(const String& AName) {
  ++FNames[AName];
  ++FCount;
}

// Gives back one reservation; an unknown name changes nothing. If Tee3 becomes free while the
// search for Tee starts at 5, the start moves back to 3 and the next generated name is Tee3 again.
void TRZENameList::RemoveName(const String& AName) {
  auto it = FNames.find(AName);
  if (it == FNames.end()) return;
  --FCount;
  if (--it->second > 0) return;
  FNames.erase(it);
  // Base<n> is free again: counting for that base starts at n at the latest.
  const size_t digits = AName.find_last_not_of("0123456789") + 1;
  // A name made of digits alone makes find_last_not_of answer npos, which the + 1 wraps to 0.
  // Tee03 is left out because IntToStr writes 3 without the zero, so GenerateName could not have
  // produced it.
  if (digits >= AName.size() || digits == 0 || AName[digits] == '0') return; // no number, or not as IntToStr writes it
  auto hint = FNextFree.find(AName.substr(0, digits));
  if (hint == FNextFree.end()) return;
  int32_t n = 0;
  const char* end = AName.data() + AName.size();
  auto [at, ec] = std::from_chars(AName.data() + digits, end, n);
  // A number beyond the int32_t range makes from_chars report an error, and the hint stays as it
  // is.
  if (ec == std::errc() && at == end && n > 0 && n < hint->second) hint->second = n;
}

// ---------------------------------------------------------------------------
// Element chain

void TRZEElementSet::insert(TRZEObject* AElement) {
  // The element remembers its place, so erase needs no search. An element can therefore be in one
  // such set at a time.
  AElement->FElementSlot = FElements.size();
  FElements.push_back(AElement);
}

void TRZEElementSet::erase(TRZEObject* AElement) {
  const size_t slot = AElement->FElementSlot;
  // An element that is not in this set, or has already left it, fails this comparison and nothing
  // changes.
  if (slot >= FElements.size() || FElements[slot] != AElement) return;
  // The last element takes the freed place.
  TRZEObject* last = FElements.back();
  // The order of the set is not kept. When the element is itself the last one, these writes change
  // nothing and pop_back removes it.
  FElements[slot] = last;
  last->FElementSlot = slot;
  FElements.pop_back();
}

// With AIsCounted the name is made unique at once; otherwise just the base is kept and FName stays
// empty, so there is no reservation to give back. The element enters the graph's set as the last
// step.
TRZEObject::TRZEObject(TRZEGraph* AContainer, const String& NameBase, bool AIsCounted) {
  ++RZEObjectCount;
  if (!NameBase.empty()) {
    if (AIsCounted) FName = RZENameList()->GenerateName(NameBase);
    else FNameBase = NameBase;
  }
  FGraph = AContainer;
  if (FGraph) FGraph->FAllObjects.insert(this);
}

// Runs after the destructors of the derived classes, which still need FGraph to leave their own
// lists; that is why the pointer is cleared here and not earlier. The name returned is the one
// FName holds now, which for a pin point may differ from its first one.
TRZEObject::~TRZEObject() {
  if (FGraph) {
    FGraph->ForgetElement(this);
    FGraph->FAllObjects.erase(this);
  }
  if (!FName.empty()) RZENameList()->RemoveName(FName);
  FGraph = nullptr;
  --RZEObjectCount;
}

void TRZEObject::InvalidateForm() {
  if (FGraph) FGraph->InvalidateForm();
}

// AHitProxy is written on a hit and left alone on a miss, so a walk over several elements keeps
// its latest hit.
bool TRZEHitTestObject::HitTestElement(const TPoint& Point, TRZEHitTestObject*& AHitProxy) {
  if (!GetCanHit()) return false;
  bool hit = HitTest(Point);
  if (hit) AHitProxy = this;
  return hit;
}

TRZESelectableObject::TRZESelectableObject(TRZEGraph* AContainer, const String& NameBase)
    : TRZEVisibleObject(AContainer, NameBase, true) {}

// The graph's position and selection lists hold plain pointers, so the element has to leave both
// before its memory goes.
TRZESelectableObject::~TRZESelectableObject() {
  if (FGraph) {
    FGraph->ItemsMayHaveChanged();
    FGraph->FPositionObjects->Remove(this);
    FGraph->FSelectedObjects->Remove(this);
  }
}

// Runs when the constructors are done, so GetIsContained answers for the finished element. FGraph
// is used without a test: a selectable element needs a graph. Elements inside another one stay out
// of FPositionObjects.
void TRZESelectableObject::AfterConstruction() {
  TRZEVisibleObject::AfterConstruction();
  FGraph->ItemsMayHaveChanged();
  if (!GetIsContained()) FGraph->FPositionObjects->Add(this);
  FGraph->RequestCalculateDrawingRect();
}

bool TRZESelectableObject::IsSelected() { return FGraph && FGraph->FSelectedObjects->Contains(this); }

// Falls back to the class name when there is no type information or the class carries no
// NameAttribute.
String TRZESelectableObject::GetSaveItemTypeName() const {
  Ref<IClassTypeInfo> info = GetClassTypeInfo(ClassType());
  if (info)
    if (auto* attr = dynamic_cast<NameAttribute*>(info->GetClassAttribute(NameAttribute::ClassInfo(), true)))
      return attr->Name();
  return ClassName();
}

// SetCalcPosition does the move alone; this routine also asks for a new drawing area and calls
// InvalidateForm, which outside a run notes that the diagram needs a modify. Code that places
// elements without that note calls SetCalcPosition.
void TRZESelectableObject::SetPosition(const TPoint& Pos) {
  SetCalcPosition(Pos);
  if (FGraph) {
    FGraph->RequestCalculateDrawingRect();
    FGraph->InvalidateForm();
  }
}

// Empty when the grid is hidden or the position lies on it. At (18, 30) the nearest grid point is
// (16, 32), so the text is " Off Grid 2:-2".
String TRZESelectableObject::GetGridInfo() {
  if (!FGraph || !FGraph->GetShowGrid()) return "";
  TPoint p = GetPosition();
  TPoint g = FixToGrid(p);
  if (p == g) return "";
  return " Off Grid " + IntToStr(p.X - g.X) + ":" + IntToStr(p.Y - g.Y);
}

String TRZESelectableObject::GetPanelText() {
  TPoint p = GetPosition();
  return GetTypeName() + ":" + GetName() + " " + IntToStr(p.X) + ":" + IntToStr(p.Y) + GetGridInfo();
}

TCXRectF TRZESelectableObject::GetBoundRectangle() {
  TPoint p = GetPosition();
  TSize s = GetSize();
  return TCXRectF{static_cast<float>(p.X), static_cast<float>(p.Y), static_cast<float>(s.cx), static_cast<float>(s.cy)};
}

TRZEBasicPoint::TRZEBasicPoint(TRZEGraph* AContainer, const String& NameBase)
    : TRZESelectableObject(AContainer, NameBase) {
  if (FGraph) {
    FGraph->FWeNeedCalculateDrawingRect = true;
    FGraph->Invalidate();
  }
}

// ---------------------------------------------------------------------------
// Pin-point lists

int32_t TRZEPinPointList::Add(TRZEPinProxyPoint* APinPoint) {
  // A point already in the list keeps its place and its index is answered, so adding twice is
  // harmless.
  int32_t i = IndexOf(APinPoint);
  if (i >= 0) return i;
  return TRZEObjectList::Add(APinPoint);
}

bool TRZEPinPointList::Extract(TRZEPinProxyPoint* APinPoint) { return EraseUniqueItem(APinPoint); }

int32_t TRZEPinPointList::Remove(TRZEPinProxyPoint* APinPoint) {
  const int32_t i = IndexOfUnique(APinPoint);
  if (i >= 0) EraseAt(i);
  return i;
}

// Clones the points from FromIndex on for AOwner; the source list keeps its own, a negative index
// starts at 0 and a missing list adds nothing. A clone enters AOwner's list of all pins while it
// is made, so if this is that list, Add just answers the index the clone already has.
void TRZEPinPointList::Append(TRZEBasicProxi* AOwner, TRZEPinPointList* APinPointList, int32_t FromIndex) {
  if (!APinPointList) return;
  for (int32_t i = std::max(FromIndex, 0); i < APinPointList->GetCount(); ++i) {
    TRZEPinProxyPoint* point = APinPointList->GetItem(i);
    if (!Contains(point)) Add(point->Clone(AOwner));
  }
}

// The first match in list order wins, and AResult is nullptr when there is none. Passing nullptr
// finds the first point that has no pin.
bool TRZEPinPointList::Find(TRZBasicPin* APin, TRZEPinProxyPoint*& AResult) const {
  for (TRZEPinProxyPoint* point : Items())
    if (point->GetPin() == APin) {
      AResult = point;
      return true;
    }
  AResult = nullptr;
  return false;
}

bool TRZEPinPointList::Contains(TRZBasicPin* APin) const {
  TRZEPinProxyPoint* found;
  return Find(APin, found);
}

// Compares owner and name, not identity: two different points of one box with the same name count
// as the same.
bool TRZEPinPointList::Contains(TRZEPinProxyPoint* APinPoint) {
  if (!APinPoint) return false;
  String name = APinPoint->GetName();
  for (TRZEPinProxyPoint* point : Items())
    if (point->GetOwner() == APinPoint->GetOwner() && point->GetName() == name) return true;
  return false;
}

// Removes at most one point, the last in the list with this pin.
void TRZEPinPointList::RemoveByPin(TRZBasicPin* APin, bool ADeleteInstance) {
  for (int32_t i = GetCount() - 1; i >= 0; --i) {
    TRZEPinProxyPoint* point = GetItem(i);
    if (point->GetPin() != APin) continue;
    // An owning list frees the point in Delete, so freeing it here as well would do so twice.
    // ADeleteInstance matters just for a list that does not own its points.
    if (GetOwnsObjects()) {
      Delete(i); // frees it once
    } else {
      Delete(i);
      if (ADeleteInstance) FreeObject(point);
    }
    return;
  }
}

template <class T> int32_t TRZEPinPointListContainer<T>::Enter(TRZEPinProxyPoint* APinPoint) {
  TRZBasicPin* pin = APinPoint->GetPin();
  // FMembers keeps the pin the point had on entry, because Forget may run when GetPin answers
  // differently. A point already present is not entered again.
  if (!FMembers.try_emplace(APinPoint, pin).second) return IndexOf(APinPoint);
  // Appended: a pin's first point stays first.
  if (pin && FByPinValid) ++FByPin.try_emplace(pin, TFirstPoint{APinPoint, 0}).first->second.Count;
  return TRZEObjectList::Add(APinPoint);
}

// Enter alone does not tell the box; this adds that step. SubscribeOwner belongs to the concrete
// kind, so the base constructor of a point, which runs before the kind exists, has to use Enter.
template <class T> int32_t TRZEPinPointListContainer<T>::Add(TRZEPinProxyPoint* APinPoint) {
  int32_t i = Enter(APinPoint);
  APinPoint->SubscribeOwner();
  return i;
}

// FByPin holds a pin's first point and how many points share the pin. With A and B on one pin,
// taking B out leaves A with count 1. Taking A out leaves count 1 but no known first point, so the
// whole index is marked invalid and the next FindPin rebuilds it.
template <class T> void TRZEPinPointListContainer<T>::Forget(TRZEPinProxyPoint* APinPoint) {
  auto m = FMembers.find(APinPoint);
  if (m == FMembers.end()) return;
  TRZBasicPin* pin = m->second;
  FMembers.erase(m);
  if (!pin || !FByPinValid) return;
  auto it = FByPin.find(pin);
  if (it == FByPin.end()) return;
  if (--it->second.Count == 0) FByPin.erase(it);
  else if (it->second.Point == APinPoint) FByPinValid = false; // the next of that pin is found by a walk
}

template <class T> void TRZEPinPointListContainer<T>::Reindex() {
  FByPin.clear();
  // Walks in list order, so try_emplace keeps the earliest point of a pin. The pins noted in
  // FMembers are renewed too, which keeps later counts in Forget in step with the new index.
  for (TRZEPinProxyPoint* p : Items()) {
    TRZBasicPin* pin = p->GetPin();
    FMembers[p] = pin;
    if (pin) ++FByPin.try_emplace(pin, TFirstPoint{p, 0}).first->second.Count;
  }
  FByPinValid = true;
}

template <class T> void TRZEPinPointListContainer<T>::Delete(int32_t Index) {
  // Forget comes first because Delete may free the point, and its address is needed to find the
  // entry.
  Forget(GetItem(Index));
  TRZEPinPointList::Delete(Index);
}

template <class T> bool TRZEPinPointListContainer<T>::Extract(TRZEPinProxyPoint* APinPoint) {
  // RemovePinEx offers one point to several containers in turn; the membership test spares a
  // search in those that do not hold it.
  if (!FMembers.count(APinPoint)) return false;
  Forget(APinPoint);
  EraseUniqueItem(APinPoint);
  return true;
}

template <class T> int32_t TRZEPinPointListContainer<T>::Remove(TRZEPinProxyPoint* APinPoint) {
  if (!FMembers.count(APinPoint)) return -1;
  // The position is looked up before Forget and the item erased after it; the answer is the index
  // the point had, or -1 for a stranger.
  const int32_t i = IndexOfUnique(APinPoint);
  Forget(APinPoint);
  if (i >= 0) EraseAt(i);
  return i;
}

template <class T> void TRZEPinPointListContainer<T>::Clear() {
  FMembers.clear();
  FByPin.clear();
  FByPinValid = true;
  TRZEPinPointList::Clear();
}

// Answers from the index and rebuilds it first if a removal has made it invalid, so a series of
// removals costs one rebuild at the next lookup.
template <class T> TRZEPinProxyPoint* TRZEPinPointListContainer<T>::FindPin(TRZBasicPin* APin) {
  if (!APin) return nullptr;
  if (!FByPinValid) Reindex();
  auto it = FByPin.find(APin);
  if (it != FByPin.end() && it->second.Point->GetPin() != APin) {
    // A point's pin changed since the index was made (a label that lost its pin).
    Reindex();
    it = FByPin.find(APin);
  }
  return it == FByPin.end() ? nullptr : it->second.Point;
}

template <class T> void TRZEPinPointListContainer<T>::RemoveForProxy(TRZEBasicProxi* AProxiItem) {
  int32_t i = 0;
  // After Delete the next point has moved to the same index, so i advances just past points that
  // stay.
  while (i < GetCount())
    if (GetItem(i)->GetOwner() == AProxiItem) Delete(i);
    else ++i;
}

// The member templates are defined in this source file, so the kinds used elsewhere have to be
// instantiated here; a new kind without its line would fail at link time.
template class TRZEPinPointListContainer<TRZEPinProxyPoint>;
template class TRZEPinPointListContainer<TRZESourcePinPoint>;
template class TRZEPinPointListContainer<TRZESinkPinPoint>;
template class TRZEPinPointListContainer<TRZEMultiSinkPinPoint>;
template class TRZEPinPointListContainer<TRZEStatePinPoint>;
template class TRZEPinPointListContainer<TRZEDispatcherPinPoint>;

// ---------------------------------------------------------------------------
// Links

TRZEPinProxyPoint* TRZELinkPointList::GetDataSource() {
  // The begin point is the source in the ordinary case, and the answer may be nullptr when the
  // wire has none. The search below is for a wire that ends at a dispatcher and begins at
  // something other than a source or state pin, such as a sink: the data then comes from a source
  // or state pin held by the dispatcher.
  if (!FBeginPoint || !FEndPoint) return FBeginPoint;
  if (FEndPoint->GetPin()) return FBeginPoint;
  TRZBasicPin* beginPin = FBeginPoint->GetPin();
  if (beginPin && (beginPin->Is<TRZSourcePin>() || beginPin->Is<TRZStatePin>())) return FBeginPoint;
  auto* dispatcherPoint = dynamic_cast<TRZEDispatcherPinPoint*>(FEndPoint);
  if (!dispatcherPoint) return FBeginPoint;
  if (TRZBasicStateDispatcher* d = dispatcherPoint->GetStateDispatcher())
    for (int32_t i = 0; i < d->GetPinCount(); ++i) {
      TRZBasicPin* pin = d->GetPin(i);
      // A pin without a point in this graph is passed over and the search goes on; if none has
      // one, the begin point stands in.
      if (pin && (pin->Is<TRZSourcePin>() || pin->Is<TRZStatePin>()))
        if (TRZEPinProxyPoint* point = FOwner->GetGraph()->GetPinPointFromObject(pin)) return point;
    }
  return FBeginPoint;
}

TRZELink::TRZELink(TRZEGraph* AGraph, TRZEPinProxyPoint* ABegin, TRZEPinProxyPoint* AEnd)
    : TRZEObject(AGraph, "TRZELink", true), FPoints(this, ABegin, AEnd) {
  if (FGraph) FSerial = ++FGraph->FLinksMade;
  // The link enters the graph's list before its points hear of it, because GetLink on that list
  // relies on a point's links being in it as well.
  if (FGraph) FGraph->FLinksList->Add(this);
  // A point that takes a single link lets its old one go here, which frees that link at once.
  if (ABegin) ABegin->AddLink(this);
  if (AEnd) AEnd->AddLink(this);
  if (FGraph) FGraph->InvalidateLinks();
}

// FDestroying makes a Disconnect that comes back from a point return at once, so the link is not
// freed a second time.
TRZELink::~TRZELink() {
  FDestroying = true;
  // A run may hold this link: it ends before the link goes.
  if (FGraph) FGraph->CancelRouting();
  TRZEPinProxyPoint* begin = FPoints.GetBeginPoint();
  TRZEPinProxyPoint* end = FPoints.GetEndPoint();
  // Both ends are cleared before the points are told: whatever they call back finds a link that no
  // longer contains them.
  FPoints.SetBeginPoint(nullptr);
  FPoints.SetEndPoint(nullptr);
  if (begin) begin->RemoveLink(this);
  if (end) end->RemoveLink(this);
  if (FGraph) {
    // The highlight is a plain pointer and would otherwise point to freed memory at the next paint
    // or size query.
    if (FGraph->FHighlightedComponent == this) FGraph->FHighlightedComponent = nullptr;
    FGraph->FLinksList->RemoveInt(this);
    FGraph->InvalidateLinks();
  }
}

// Frees the link, so neither the caller nor this routine may use it afterwards. The destructor
// then tells the other end alone; the point that called has to drop its own entry. A point that is
// not an end of the link changes nothing.
void TRZELink::Disconnect(TRZEPinProxyPoint* APoint) {
  if (FDestroying || !FPoints.Contains(APoint)) return;
  // The point that lets go is forgotten first, so it is not told again.
  if (FPoints.GetBeginPoint() == APoint) FPoints.SetBeginPoint(nullptr);
  else FPoints.SetEndPoint(nullptr);
  Free();
}

TRZELinkList::~TRZELinkList() {
  // FOwner has to be set still: Clear needs it to disconnect the links. It is reset afterwards.
  Clear();
  FOwner = nullptr;
}

void TRZELinkList::Add(TRZELink* ALink) {
  // FMembers and FItems hold the same links, one for quick membership tests and one for order. If
  // the append fails, the set entry is taken back so that both still agree.
  if (!ALink || !FMembers.insert(ALink).second) return;
  try {
    FItems.push_back(ALink);
  } catch (...) {
    FMembers.erase(ALink);
    throw;
  }
}

void TRZELinkList::Clear() {
  // A point's list has an owner and frees its links here; the graph's list has none and just
  // forgets them. The walk uses a copy because a freed link may change the lists, and
  // ContainsLink, which compares addresses, skips links that have already gone.
  if (FOwner) {
    const std::vector<TRZELink*> copy = FItems.Copy();
    for (TRZELink* link : copy)
      if (ContainsLink(link)) link->Disconnect(FOwner);
  }
  FItems.clear();
  FMembers.clear();
}

void TRZELinkList::RemoveForce(TRZELink* ALink) {
  if (!ContainsLink(ALink)) return;
  // Disconnect frees the link without telling this owner, so the entry is still in the list.
  // RemoveInt then takes it out by address alone and does not read the link.
  if (FOwner) ALink->Disconnect(FOwner);
  RemoveInt(ALink);
}

void TRZELinkList::RemoveInt(TRZELink* ALink) {
  if (FMembers.erase(ALink) > 0) FItems.EraseUnique(ALink);
}

bool TRZELinkList::ContainsLink(TRZELink* ALink) { return FMembers.count(ALink) > 0; }

void TRZELinkList::ReorderAs(const std::vector<TRZELink*>& AOrder) {
  // Raises before anything has moved. AOrder has to name each link once; length and membership are
  // what is tested. FMembers needs no change, as the same links stay.
  if (AOrder.size() != FItems.size() ||
      !std::all_of(AOrder.begin(), AOrder.end(), [&](TRZELink* L) { return FMembers.count(L) > 0; }))
    throw EArgumentOutOfRangeException("Not the links of the list");
  std::copy(AOrder.begin(), AOrder.end(), FItems.begin());
}

// Direction does not matter: a link from the first point to the second and one from the second to
// the first both count.
TRZELink* TRZELinkList::GetLink(TRZEPinProxyPoint* PinPoint1, TRZEPinProxyPoint* PinPoint2) {
  // Every link of a point is in the graph's list: ask the point (a short list) first.
  if (!FOwner && PinPoint1) {
    for (int32_t i = 0; i < PinPoint1->GetLinksCount(); ++i) {
      TRZELink* link = PinPoint1->GetLinks(i);
      // When both arguments are the same point, Contains would accept every wire of that point;
      // the extra test demands a wire that begins and ends there.
      if (link && link->GetPoints().Contains(PinPoint2) && (PinPoint1 != PinPoint2 || link->GetBeginPoint() == link->GetEndPoint()))
        return link;
    }
    return nullptr;
  }
  for (TRZELink* link : FItems)
    if ((link->GetBeginPoint() == PinPoint1 && link->GetEndPoint() == PinPoint2) ||
        (link->GetBeginPoint() == PinPoint2 && link->GetEndPoint() == PinPoint1))
      return link;
  return nullptr;
}

// Looks at the end point alone, so a wire that begins at this point is not found.
TRZELink* TRZELinkList::GetLinkByEnd(TRZEPinProxyPoint* EndPinPoint) {
  for (TRZELink* link : FItems)
    if (link->GetEndPoint() == EndPinPoint) return link;
  return nullptr;
}

TRZELink* TRZELinkList::GetLinkByPoint(TRZEPinProxyPoint* APinPoint) {
  for (TRZELink* link : FItems)
    if (link->GetPoints().Contains(APinPoint)) return link;
  return nullptr;
}

int32_t TRZELinkList::GetLinkByPointCount(TRZEPinProxyPoint* APinPoint) {
  int32_t n = 0;
  for (TRZELink* link : FItems)
    if (link->GetPoints().Contains(APinPoint)) ++n;
  return n;
}

void TRZELinkList::Unlink(TRZEPinProxyPoint* PinPoint1, TRZEPinProxyPoint* PinPoint2) {
  if (TRZELink* link = GetLink(PinPoint1, PinPoint2)) link->Free();
}

void TRZELinkList::UnlinkPoint(TRZEPinProxyPoint* APinPoint) {
  // Freeing one link can take a box and further links with it, so the walk uses a copy and checks
  // that each link is still there.
  const std::vector<TRZELink*> copy = FItems.Copy();
  for (TRZELink* link : copy) {
    if (!ContainsLink(link) || !link->GetPoints().Contains(APinPoint)) continue;
    // The other end is read before the link is freed, and told afterwards: DisconnectFrom may drop
    // a runtime connection or free a label's box.
    TRZEPinProxyPoint* other = link->GetOtherPoint(APinPoint);
    link->Free();
    if (other) other->DisconnectFrom(APinPoint);
  }
}

// ---------------------------------------------------------------------------
// Pin points

int32_t TRZEPinProxyPoint::RequiredLookups = 0;

// AOwner must exist, since the graph comes from it. The base receives an empty name so that it
// generates none; the point reserves the given name itself, and several points may share one.
TRZEPinProxyPoint::TRZEPinProxyPoint(TRZEBasicProxi* AOwner, const TPoint& APosition, const String& AName)
    : TRZEBasicPoint(AOwner->GetGraph(), String()), FOwner(AOwner) {
  FOwner->GetAllPins()->Add(this);
  // The kind subscribes its owner when it enters its own container (no kind exists yet here).
  FGraph->FMainAllPins.Enter(this);
  FRelativePosition = APosition;
  FName = AName;
  // Reserved so that no generated element name equals it; the element destructor returns it.
  // Every point holds one reservation of its name, so two points of one name each return their own.
  if (!FName.empty()) RZENameList()->AddName(FName);
}

TRZEPinProxyPoint::~TRZEPinProxyPoint() {
  if (FGraph) {
    // A point can leave while the user is drawing a wire from it, so it is taken out of the
    // connecting points. The answers in FCanConnectCache go both where it asked and where it was
    // asked; a new point at the same address would otherwise find them.
    if (FGraph->FConnectingPoints) FGraph->FConnectingPoints->RemovePoint(this);
    for (auto& cache : FGraph->FCanConnectCache) {
      cache.erase(this);
      for (auto& entry : cache) entry.second.erase(this);
    }
  }
  if (FOwner) FOwner->RemovePin(this);
  if (FGraph) FGraph->FMainAllPins.Extract(this);
  FOwner = nullptr;
}

// With a pin the current name is asked afresh. FName, the reserved one, may lag behind until
// PopulateNames brings it into line.
String TRZEPinProxyPoint::GetName() {
  if (TRZBasicPin* pin = GetPin()) return pin->GetFullIdentName(true);
  return FName;
}

void TRZEPinProxyPoint::InvalidateCaches(bool AIncludePins) {
  if (!AIncludePins) return;
  FShortName.clear();
  FPropertyInfo = nullptr;
  // Without this reset the emptied property would count as looked up, and the point would answer
  // that it has none.
  FPropertyInfoLooked = false;
  // The reserved name stays reserved until the point goes; only the pin-derived caches drop.
}

bool TRZEPinProxyPoint::IsSelected() { return FOwner && FOwner->IsSelected(); }

// The position is stored relative to the box, so the points follow when the box moves without
// being touched.
TPoint TRZEPinProxyPoint::GetPosition() {
  TPoint p = FOwner ? FOwner->GetPosition() : TPoint{};
  return {p.X + FRelativePosition.X, p.Y + FRelativePosition.Y};
}

void TRZEPinProxyPoint::SetCalcPosition(const TPoint& Pos) {
  TPoint p = FOwner ? FOwner->GetPosition() : TPoint{};
  // With the box at (32, 16), a move to (40, 24) stores (8, 8). The graph hears of it just when
  // the relative position really changes.
  const TPoint relative{Pos.X - p.X, Pos.Y - p.Y};
  if (relative != FRelativePosition && FGraph) FGraph->ItemsMayHaveChanged();
  FRelativePosition = relative;
}

String TRZEPinProxyPoint::GetTypeName() { return (FOwner ? FOwner->GetName() : String()) + "." + GetName(); }

String TRZEPinProxyPoint::GetPanelText() {
  TPoint p = GetPosition();
  String text = GetTypeName() + " " + IntToStr(p.X) + ":" + IntToStr(p.Y);
  int32_t links = GetLinksCount();
  if (links == 1) {
    TRZELink* link = GetLinks(0);
    // A half-made link has no other point; the text then ends without a partner.
    if (TRZEPinProxyPoint* other = link ? link->GetOtherPoint(this) : nullptr) text += " - " + other->GetTypeName();
  } else if (links > 1) {
    text += " - " + IntToStr(links) + " Links";
  }
  return text + GetGridInfo();
}

bool TRZEPinProxyPoint::IsTemporaryRemote() {
  TRZBasicPin* pin = GetPin();
  return pin && !pin->GetOwnerComponent();
}

void TRZEPinProxyPoint::SetPinList(TRZEPinListProxy* APinList) { FPinList = APinList; }

TRZPinType TRZEPinProxyPoint::GetPinType() {
  TRZBasicPin* pin = GetPin();
  // A point without a pin counts as ptDispatcher. Labels without a pin are therefore counted among
  // a box's outputs.
  return pin ? pin->GetPinType() : ptDispatcher;
}

// Where both points have pins, the runtime connection decides and drawn wires are not looked at.
// Otherwise a dispatcher point is asked first, and a wire in the graph's list is the last resort.
// AUsesConverter can become true just in the case with two pins.
bool TRZEPinProxyPoint::IsConnectedTo(TRZEPinProxyPoint* AOtherPin, bool& AUsesConverter) {
  AUsesConverter = false;
  if (!AOtherPin) return false;
  TRZBasicPin* mine = GetPin();
  TRZBasicPin* other = AOtherPin->GetPin();
  if (mine && other) {
    bool connected = mine->IsConnectedTo(other);
    if (connected) AUsesConverter = mine->IsConnectedByConverterTo(other);
    return connected;
  }
  if (dynamic_cast<TRZEDispatcherPinPoint*>(AOtherPin) && AOtherPin->IsConnectedTo(this, AUsesConverter)) return true;
  return FGraph->FLinksList->GetLink(this, AOtherPin) != nullptr;
}

bool TRZEPinProxyPoint::Connect(TRZEPinProxyPoint* AOtherPin) {
  if (!AOtherPin) return false;
  TRZBasicPin* mine = GetPin();
  // Two pins connect directly and a pin joins a dispatcher through ConnectToState. In the
  // remaining cases nothing is connected; the answer tells whether a wire between the points
  // exists already.
  if (mine && AOtherPin->GetPin()) return mine->Connect(AOtherPin->GetPin());
  if (auto* d = dynamic_cast<TRZEDispatcherPinPoint*>(AOtherPin); mine && d)
    return d->GetStateDispatcher() && mine->ConnectToState(d->GetStateDispatcher());
  return FGraph->FLinksList->GetLink(this, AOtherPin) != nullptr;
}

bool TRZEPinProxyPoint::CanConnectTo(TRZEPinProxyPoint* AOtherPin, bool AUseConverters) {
  if (!AOtherPin) return false;
  // There is one cache for each value of AUseConverters, keyed by the asking point and then by the
  // other. InvalidateCaches empties both.
  auto& cache = FGraph->FCanConnectCache[AUseConverters ? 1 : 0];
  if (!cache.empty()) {
    auto outer = cache.find(this);
    if (outer != cache.end()) {
      auto inner = outer->second.find(AOtherPin);
      if (inner != outer->second.end()) return inner->second;
    }
  }
  bool answer;
  TRZBasicPin* mine = GetPin();
  if (mine && AOtherPin->GetPin()) answer = mine->CanConnectTo(AOtherPin->GetPin(), AUseConverters);
  else if (dynamic_cast<TRZEDispatcherPinPoint*>(AOtherPin)) answer = AOtherPin->CanConnectTo(this, AUseConverters);
  else answer = IsConnectedTo(AOtherPin);
  // Answers are stored just while a wire is being drawn, when painting asks the same pairs again
  // and again. At other times they are worked out afresh.
  if (FGraph->InConnecting()) cache[this][AOtherPin] = answer;
  return answer;
}

bool TRZEPinProxyPoint::IsConnected() {
  if (TRZBasicPin* pin = GetPin()) return pin->IsConnected();
  return FGraph->FLinksList->GetLinkByPoint(this) != nullptr;
}

TGUID TRZEPinProxyPoint::GetConnectionID(TRZEPinProxyPoint* AOtherPin) {
  TRZBasicPin* mine = GetPin();
  if (!mine || !AOtherPin) return RZNULLID;
  if (auto* d = dynamic_cast<TRZEDispatcherPinPoint*>(AOtherPin))
    return d->GetStateDispatcher() ? mine->GetConnectionID(d->GetStateDispatcher()) : RZNULLID;
  if (AOtherPin->GetPin()) return mine->GetConnectionID(AOtherPin->GetPin());
  return RZNULLID;
}

uint32_t TRZEPinProxyPoint::GetConnectionsCount() {
  if (TRZBasicPin* pin = GetPin()) {
    int32_t n = pin->GetConnectedCount();
    // A negative count raises an error here; cast to unsigned, -1 would turn into 4294967295.
    if (n < 0) throw ERangeError("Range check error");
    return static_cast<uint32_t>(n);
  }
  return static_cast<uint32_t>(FGraph->FLinksList->GetLinkByPointCount(this));
}

void TRZEPinProxyPoint::Disconnect() {
  // The lambda captures the pin and not the point, so it does not depend on the point outliving
  // the disconnect. A point without a pin has just drawn wires to free.
  if (TRZBasicPin* pin = GetPin()) FGraph->DisconnectAsOne([pin] { pin->Disconnect(); });
  else FGraph->FLinksList->UnlinkPoint(this);
}

// Worked out once in the life of a point; InvalidateCaches does not reset it. If the pin's own
// property is found, its attribute decides alone. Otherwise the attribute on the pin's class
// counts, then the one on the property of the pin list. A point without a pin has just the list's
// property to go by.
bool TRZEPinProxyPoint::GetIsRequired() {
  if (FRequirdPinCached) return FRequirdPin;
  FRequirdPinCached = true;
  ++RequiredLookups;
  Ref<IPropertyInfo> info;
  if (GetPropertyInfo(info)) {
    FRequirdPin = info->HasCustomAttribute(RZRequiredPinAttribute::ClassInfo(), true);
  } else if (TRZBasicPin* pin = GetPin()) {
    Ref<IClassTypeInfo> classInfo = GetClassTypeInfo(pin->ClassType());
    FRequirdPin = classInfo && classInfo->HasClassAttribute(RZRequiredPinAttribute::ClassInfo(), true);
    Ref<IPropertyInfo> listInfo;
    if (!FRequirdPin && FPinList && FPinList->GetPropertyInfo(listInfo))
      FRequirdPin = listInfo->HasCustomAttribute(RZRequiredPinAttribute::ClassInfo(), true);
  } else if (Ref<IPropertyInfo> listInfo; FPinList && FPinList->GetPropertyInfo(listInfo)) {
    FRequirdPin = listInfo->HasCustomAttribute(RZRequiredPinAttribute::ClassInfo(), true);
  }
  return FRequirdPin;
}

bool TRZEPinProxyPoint::PinHitTest(const TPoint& Point) {
  if (!FOwner) return false;
  TPoint a = FOwner->GetAbsolutePosition();
  int32_t cx = a.X + FRelativePosition.X, cy = a.Y + FRelativePosition.Y;
  int32_t h = GetPinSize() / 2;
  // Open at the low side and closed at the high one, so the area is as wide as the pin size: for
  // size 6 and centre 100, x from 98 to 103 hits and 97 does not.
  return cx - h < Point.X && Point.X <= cx + h && cy - h < Point.Y && Point.Y <= cy + h;
}

TPersistent* TRZEPinProxyPoint::GetOwnerComponent() {
  if (auto* box = dynamic_cast<TRZEComponent*>(FOwner)) return box->GetComponent();
  return nullptr;
}

// The graph raises a number instead of visiting all points; a point whose own number differs drops
// its caches at its next use.
void TRZEPinProxyPoint::CheckCaches() {
  if (!FGraph || FGraph->FPinCacheGeneration == FCacheGeneration) return;
  FCacheGeneration = FGraph->FPinCacheGeneration;
  InvalidateCaches(true);
}

String TRZEPinProxyPoint::GetShortName() {
  PopulateNames();
  return FShortName;
}

String TRZEPinProxyPoint::GetViewName() {
  TRZBasicPin* pin = GetPin();
  return pin ? pin->GetFullName(true) : FName;
}

bool TRZEPinProxyPoint::GetPropertyInfo(Ref<IPropertyInfo>& APropertyInfo) {
  CheckCaches();
  if (!FPropertyInfoLooked) {
    // Set before the lookup, so a pin without a property is remembered as well and not searched
    // for on every call.
    FPropertyInfoLooked = true;
    TRZBasicPin* pin = GetPin();
    if (pin && pin->GetOwnerComponent()) {
      Ref<IClassTypeInfo> info = GetClassTypeInfo(pin->GetOwnerComponent()->ClassType());
      if (info) FPropertyInfo = info->GetProperty(pin->GetPinPropertyName(false));
    }
  }
  APropertyInfo = FPropertyInfo;
  return FPropertyInfo.Assigned();
}

// The size is 10 for a point that could take the wire being drawn, could connect to the
// highlighted point or is an end of the highlighted link, and 6 otherwise. While a wire is drawn,
// the highlight plays no part. PinHitTest uses the same number, so an enlarged point is also
// easier to hit.
int32_t TRZEPinProxyPoint::GetPinSize() {
  if (!FGraph) return 6;
  if (FGraph->InConnecting()) {
    TRZEPinProxyPoint* main = FGraph->FConnectingPoints->GetMainPoint();
    return main && CanConnectTo(main, true) ? 10 : 6;
  }
  TRZEObject* highlighted = FGraph->FHighlightedComponent;
  // The highlighted point is not compared with itself and, outside wire drawing, keeps size 6.
  if (highlighted && highlighted != this) {
    if (auto* point = dynamic_cast<TRZEPinProxyPoint*>(highlighted)) return CanConnectTo(point, true) ? 10 : 6;
    if (auto* link = dynamic_cast<TRZELink*>(highlighted)) return link->GetPoints().Contains(this) ? 10 : 6;
  }
  return 6;
}

int32_t TRZEPinProxyPoint::GetAbsoluteX() { return (FOwner ? FOwner->GetAbsolutePosition().X : 0) + FRelativePosition.X; }
int32_t TRZEPinProxyPoint::GetAbsoluteY() { return (FOwner ? FOwner->GetAbsolutePosition().Y : 0) + FRelativePosition.Y; }

void TRZEPinProxyPoint::PopulateNames() {
  CheckCaches();
  TRZBasicPin* pin = GetPin();
  // Both names being present means they are current; InvalidateCaches empties the short one, which
  // brings the next call past this test.
  if (!pin || (!FName.empty() && !FShortName.empty())) return;
  String name = pin->GetFullIdentName(true);
  String shortName = pin->GetShortName();
  if (name == FName && shortName == FShortName) return;
  if (name != FName) {
    // Keep the name list in step with the point's name.
    if (!FName.empty()) RZENameList()->RemoveName(FName);
    // The reservation moves with the name: the destructor returns whatever FName holds then, so
    // the old name has to be given back here and the new one reserved.
    if (!name.empty()) RZENameList()->AddName(name);
  }
  FName = name;
  FShortName = shortName;
  if (FName != FOldName && FShortName != FOldShortName && FOwner) FOwner->InvalidateSize();
  FOldShortName = FShortName;
  FOldName = FName;
}

TRZESingleLinkedPinPoint::~TRZESingleLinkedPinPoint() {
  if (TRZELink* link = FLink) {
    // Forgotten before the link is told, so the field does not point to the link while it is being
    // freed. The same order is used wherever this class drops a link.
    FLink = nullptr;
    link->Disconnect(this);
  }
}

// The point has room for one wire: a second one pushes out the first, which is freed. Adding the
// wire it already has changes nothing.
void TRZESingleLinkedPinPoint::AddLink(TRZELink* ALink) {
  if (ALink == FLink) return;
  if (TRZELink* old = FLink) {
    FLink = nullptr;
    old->Disconnect(this);
  }
  FLink = ALink;
}

void TRZESingleLinkedPinPoint::RemoveLink(TRZELink* ALink) {
  if (ALink == FLink && ALink) {
    FLink = nullptr;
    // When the call comes from the link's destructor, Disconnect returns at once because the link
    // is already being destroyed; from elsewhere it frees the link.
    ALink->Disconnect(this);
  }
  FLink = nullptr;
}

void TRZESingleLinkedPinPoint::SetLink(TRZELink* ALink) {
  if (TRZELink* old = FLink; old && old != ALink) {
    FLink = nullptr;
    old->Disconnect(this);
  }
  FLink = ALink;
  // Unlike AddLink, this also makes the point the link's end, so it suits a wire whose end is
  // being moved here.
  if (ALink) ALink->GetPoints().SetEndPoint(this);
}

TRZEMultiLinkedPinPoint* TRZESingleLinkedPinPoint::GetMultiLinkedPin() {
  // Finds a wire that ends here; the answer is nullptr if there is none or if it begins at a point
  // that takes a single link.
  if (TRZELink* link = FGraph ? FGraph->FLinksList->GetLinkByEnd(this) : nullptr)
    return dynamic_cast<TRZEMultiLinkedPinPoint*>(link->GetBeginPoint());
  return nullptr;
}

TRZEMultiLinkedPinPoint::TRZEMultiLinkedPinPoint(TRZEBasicProxi* AOwner, const TPoint& APosition, const String& AName)
    : TRZEPinProxyPoint(AOwner, APosition, AName), FLinks(TRZELinkList::Create(static_cast<TRZEPinProxyPoint*>(this))) {}

TRZEMultiLinkedPinPoint::~TRZEMultiLinkedPinPoint() {
  if (FOwner) FOwner->RemovePin(this);
  // Releasing the list lets every link still in it go (each frees itself).
  FLinks->Clear();
  FLinks = nullptr;
}

// Writes out the constructor, destructor, SubscribeOwner and Clone for one kind of pin point. Add
// is called in the body of the kind's own constructor, where SubscribeOwner already resolves to
// this class, so the box is entered through the right Hook. The destructor leaves the container
// before the field is emptied. Clone makes a point of the same kind, place, name and pin in
// another box.
#define KV_PIN_KIND_IMPL(Cls, Field, Container, Hook)                                              \
  Cls::Cls(TRZEBasicProxi* AOwner, const TPoint& APosition, const String& AName, TRZBasicPin* APin) \
      : TRZE_BASE_(Cls)(AOwner, APosition, AName), Field(APin) {                                    \
    FGraph->Container.Add(this);                                                                    \
  }                                                                                                 \
  Cls::~Cls() {                                                                                     \
    if (FGraph) FGraph->Container.Extract(this);                                                    \
    Field = nullptr;                                                                                \
  }                                                                                                 \
  void Cls::SubscribeOwner() {                                                                      \
    if (FOwner) FOwner->Hook(this);                                                                 \
  }                                                                                                 \
  TRZEPinProxyPoint* Cls::Clone(TRZEBasicProxi* AOwner) {                                           \
    return Cls::Create(AOwner, FRelativePosition, GetName(), Field);                               \
  }

// Names the direct base through the class's inherited alias, so one macro serves kinds with
// different bases.
#define TRZE_BASE_(Cls) Cls::inherited
KV_PIN_KIND_IMPL(TRZESinkPinPoint, FSinkPin, FMainSinkPins, AddSinkPin)
KV_PIN_KIND_IMPL(TRZEMultiSinkPinPoint, FSinkPin, FMainMultiSinkPins, AddMultiSinkPin)
KV_PIN_KIND_IMPL(TRZEStatePinPoint, FStatePin, FMainStatePins, AddStatePin)
KV_PIN_KIND_IMPL(TRZESourcePinPoint, FSourcePin, FMainSourcePins, AddSourcePin)
#undef TRZE_BASE_
#undef KV_PIN_KIND_IMPL

void TRZESinkPinPoint::SetPinList(TRZEPinListProxy* APinList) {
  FPinList = APinList;
  // The input kinds note the list's left side and the source kind its right side. Resetting the
  // list to nullptr leaves the noted side as it was.
  if (APinList) FPinListSide = APinList->GetLeftSide();
}
void TRZEMultiSinkPinPoint::SetPinList(TRZEPinListProxy* APinList) {
  FPinList = APinList;
  if (APinList) FPinListSide = APinList->GetLeftSide();
}
void TRZEStatePinPoint::SetPinList(TRZEPinListProxy* APinList) {
  FPinList = APinList;
  if (APinList) FPinListSide = APinList->GetLeftSide();
}
void TRZESourcePinPoint::SetPinList(TRZEPinListProxy* APinList) {
  FPinList = APinList;
  if (APinList) FPinListSide = APinList->GetRightSide();
}

namespace {
// A sink-side point that loses its link without a runtime pin takes its (label) box with it.
void FreeOwnerBox(TRZEPinProxyPoint* APoint) {
  TRZEBasicProxi* owner = APoint->GetOwner();
  if (!owner) return;
  TRZEGraph* graph = owner->GetGraph();
  // The wires go before the box, so that none is left pointing at its points. Callers do nothing
  // more with the point after this, since it may go with its box.
  if (graph) graph->RemoveRelatedPins(owner);
  owner->Free();
}
} // namespace

void TRZESinkPinPoint::DisconnectFrom(TRZEPinProxyPoint*) {
  // The other end is ignored: the sink's whole connection is dropped.
  if (FSinkPin) FSinkPin->Disconnect();
  else FreeOwnerBox(this);
}

void TRZEMultiSinkPinPoint::DisconnectFrom(TRZEPinProxyPoint*) {
  if (FSinkPin) FSinkPin->Disconnect();
  else FreeOwnerBox(this);
}

bool TRZEStatePinPoint::IsConnectedTo(TRZEPinProxyPoint* AOtherPin, bool& AUsesConverter) {
  AUsesConverter = false;
  // State and source points answer false about each other even when their pins are connected;
  // TRZESourcePinPoint keeps the same rule from its side.
  if (!AOtherPin || AOtherPin->GetPinType() == ptSource) return false;
  return TRZEPinProxyPoint::IsConnectedTo(AOtherPin, AUsesConverter);
}

bool TRZEStatePinPoint::CanConnectTo(TRZEPinProxyPoint* AOtherPin, bool AUseConverters) {
  if (!AOtherPin) return false;
  // IsConnectedTo does not report a state joined to a source, so an existing connection of that
  // sort is asked from the pin and refused here before the general test.
  if (AOtherPin->GetPinType() == ptSource && FStatePin && AOtherPin->GetPin() &&
      FStatePin->IsConnectedTo(AOtherPin->GetPin()))
    return false;
  bool answer = TRZEPinProxyPoint::CanConnectTo(AOtherPin, AUseConverters);
  if (!answer && dynamic_cast<TRZEDispatcherPinPoint*>(AOtherPin)) answer = AOtherPin->CanConnectTo(this, AUseConverters);
  return answer;
}

bool TRZEStatePinPoint::Connect(TRZEPinProxyPoint* AOtherPin) {
  bool done = TRZEPinProxyPoint::Connect(AOtherPin);
  if (!done && dynamic_cast<TRZEDispatcherPinPoint*>(AOtherPin)) done = AOtherPin->Connect(this);
  return done;
}

void TRZEStatePinPoint::DisconnectFrom(TRZEPinProxyPoint* AOtherPin) {
  auto* d = dynamic_cast<TRZEDispatcherPinPoint*>(AOtherPin);
  // Nothing happens unless the other point is the dispatcher this pin is connected to; other
  // partners have to drop the connection from their own side.
  if (d && FStatePin && d->GetStateDispatcher() && FStatePin->IsConnectedToState(d->GetStateDispatcher()))
    FStatePin->Disconnect();
}

bool TRZESourcePinPoint::IsConnectedTo(TRZEPinProxyPoint* AOtherPin, bool& AUsesConverter) {
  AUsesConverter = false;
  if (!AOtherPin) return false;
  if (AOtherPin->GetPin() && AOtherPin->GetPin()->GetPinType() == ptState) return false;
  return TRZEPinProxyPoint::IsConnectedTo(AOtherPin, AUsesConverter);
}

bool TRZESourcePinPoint::CanConnectTo(TRZEPinProxyPoint* AOtherPin, bool AUseConverters) {
  if (!AOtherPin) return false;
  TRZBasicPin* other = AOtherPin->GetPin();
  if (other && other->GetPinType() == ptState && FSourcePin && FSourcePin->IsConnectedTo(other)) return false;
  return TRZEPinProxyPoint::CanConnectTo(AOtherPin, AUseConverters);
}

void TRZESourcePinPoint::DisconnectFrom(TRZEPinProxyPoint* AOtherPin) {
  if (FSourcePin) {
    // A source may feed several pins, so just the connection to the given one is dropped, where a
    // sink drops everything.
    if (AOtherPin && AOtherPin->GetPin()) FSourcePin->DisconnectFrom(AOtherPin->GetPin());
    return;
  }
  // Without a pin the box stays as long as another wire still holds this point; the last wire to
  // go takes the box with it.
  if (FGraph && !FGraph->FLinksList->GetLinkByPoint(this)) FreeOwnerBox(this);
}

TRZEDispatcherPinPoint::TRZEDispatcherPinPoint(TRZEBasicProxi* AOwner, const TPoint& APosition, const String& AName,
                                               TRZBasicStateDispatcher* AStateDispatcher)
    : TRZEMultiLinkedPinPoint(AOwner, APosition, AName), FStateDispatcher(AStateDispatcher) {
  FGraph->FMainDispatcherPins.Add(this);
}

TRZEDispatcherPinPoint::~TRZEDispatcherPinPoint() {
  if (FGraph) FGraph->FMainDispatcherPins.Extract(this);
  FStateDispatcher = nullptr;
}

TRZEPinProxyPoint* TRZEDispatcherPinPoint::Clone(TRZEBasicProxi* AOwner) {
  return TRZEDispatcherPinPoint::Create(AOwner, FRelativePosition, GetName(), FStateDispatcher);
}

void TRZEDispatcherPinPoint::SubscribeOwner() {
  if (FOwner) FOwner->AddDispatcherPin(this);
}

bool TRZEDispatcherPinPoint::IsConnectedTo(TRZEPinProxyPoint* AOtherPin, bool& AUsesConverter) {
  AUsesConverter = false;
  if (!AOtherPin || AOtherPin->GetPinType() == ptSource) return false;
  // Asks the dispatcher directly and does not hand the question back. The base class passes its
  // question to a dispatcher point, so handing it back would go round without end.
  return FStateDispatcher && AOtherPin->GetPin() && FStateDispatcher->IsConnected(AOtherPin->GetPin());
}

bool TRZEDispatcherPinPoint::Connect(TRZEPinProxyPoint* AOtherPin) {
  if (!AOtherPin || !AOtherPin->GetPin() || !FStateDispatcher) return false;
  return AOtherPin->GetPin()->ConnectToState(FStateDispatcher);
}

bool TRZEDispatcherPinPoint::CanConnectTo(TRZEPinProxyPoint* AOtherPin, bool) {
  // A dispatcher point has no pin to offer, so the other side must have one; two dispatcher points
  // cannot connect. The converter choice has no effect here.
  if (!AOtherPin || !AOtherPin->GetPin() || !FStateDispatcher) return false;
  return AOtherPin->GetPin()->CanConnectToState(FStateDispatcher);
}

TGUID TRZEDispatcherPinPoint::GetConnectionID(TRZEPinProxyPoint* AOtherPin) {
  if (AOtherPin && AOtherPin->GetPin() && FStateDispatcher) return AOtherPin->GetPin()->GetConnectionID(FStateDispatcher);
  return RZNULLID;
}

void TRZEDispatcherPinPoint::Disconnect() {
  if (TRZBasicStateDispatcher* dispatcher = FStateDispatcher)
    FGraph->DisconnectAsOne([dispatcher] { dispatcher->DisconnectAll(); });
}

void TRZEDispatcherPinPoint::DisconnectFrom(TRZEPinProxyPoint* AOtherPin) {
  // The connection is held through the pin, so the other point is asked to let go.
  if (AOtherPin) AOtherPin->DisconnectFrom(this);
}

// ---------------------------------------------------------------------------
// Box base

TRZEBasicProxi::TRZEBasicProxi(TRZEGraph* AContainer, const String& NameBase)
    : TRZESelectableObject(AContainer, NameBase) {}

TRZEBasicProxi::~TRZEBasicProxi() {
  if (FGraph) {
    FGraph->FUnarrangedFilters.ExtractItem(this);
    FGraph->FPastedFilters.ExtractItem(this);
    // By now the box is no longer its final class, so the list removes it by address and by what
    // it noted when the box was added. If the graph has already taken the box out, this call finds
    // nothing.
    FGraph->FProxiesList.Remove(this);
    FGraph->RequestCalculateDrawingRect();
    FGraph->InvalidateForm();
  }
}

void TRZEBasicProxi::AfterConstruction() {
  // Done here and not in the constructor: the list sorts boxes into components, labels and
  // dispatchers by a dynamic cast, which inside the base constructor would not yet see the final
  // class.
  FGraph->FProxiesList.Add(this);
  // A new box that stands on its own counts as unarranged until it is given a position.
  if (!GetIsContained()) FGraph->FUnarrangedFilters.Add(this);
  TRZESelectableObject::AfterConstruction();
  FGraph->FWeNeedCalculateDrawingRect = true;
}

void TRZEBasicProxi::SetCalcPosition(const TPoint& Pos) {
  // Comes before the comparison: placing a box exactly where it already is, for example at its
  // initial position, still counts as arranging it.
  FGraph->FUnarrangedFilters.ExtractItem(this);
  if (Pos == FIntPosition) return;
  FIntPosition = Pos;
  FGraph->ItemsMayHaveChanged();
  FGraph->InvalidateLinks();
  PositionChanged();
}

void TRZEBasicProxi::InvalidateSize() {
  // The size is worked out by the next TestCalculateSize, so several changes in a row cost one
  // calculation.
  FSizeValid = false;
  if (FGraph) {
    FGraph->InvalidateLinks();
    FGraph->RequestCalculateDrawingRect();
  }
}

void TRZEBasicProxi::TestCalculateSize() {
  if (FSizeValid) return;
  CalculateSize();
  // Set after the calculation, so if that raises, the size remains invalid and is tried again.
  FSizeValid = true;
}

namespace {
// Everything that is not a sink, multi-sink or state counts as an output, dispatchers and points
// without a pin included, so inputs and outputs together make up all points of a box.
bool IsInputKind(TRZPinType AType) { return AType == ptSink || AType == ptMultiSink || AType == ptState; }
} // namespace

int32_t TRZEBasicProxi::GetInputCount() {
  int32_t n = 0;
  for (TRZEPinProxyPoint* p : *GetAllPins()) n += IsInputKind(p->GetPinType()) ? 1 : 0;
  return n;
}
int32_t TRZEBasicProxi::GetOutputCount() {
  int32_t n = 0;
  for (TRZEPinProxyPoint* p : *GetAllPins()) n += IsInputKind(p->GetPinType()) ? 0 : 1;
  return n;
}
int32_t TRZEBasicProxi::GetConnectedInputCount() {
  int32_t n = 0;
  for (TRZEPinProxyPoint* p : *GetAllPins()) n += IsInputKind(p->GetPinType()) && p->IsConnected() ? 1 : 0;
  return n;
}
int32_t TRZEBasicProxi::GetConnectedOutputCount() {
  int32_t n = 0;
  for (TRZEPinProxyPoint* p : *GetAllPins()) n += !IsInputKind(p->GetPinType()) && p->IsConnected() ? 1 : 0;
  return n;
}

// ---------------------------------------------------------------------------
// Box lists

int32_t TRZEProxiesList::Add(TRZEBasicProxi* Item) {
  if (!Item) return IndexOf(Item);
  // A box already present is not sorted in again; its index is answered.
  if (!FMembers.insert(Item).second) return IndexOfUnique(Item);
  if (auto* c = dynamic_cast<TRZEComponent*>(Item)) {
    FListComponents.push_back(c);
    // The component is noted beside the box because the box cannot be asked for it once its
    // destructor runs. emplace keeps the first box when two stand for the same component.
    FComponentOf[c] = c->GetComponent();
    FByComponent.emplace(c->GetComponent(), c);
  }
  else if (auto* l = dynamic_cast<TRZEProxiLabel*>(Item)) FListLabels.push_back(l);
  else if (auto* d = dynamic_cast<TRZEDispatcherProxi*>(Item)) FListDispatchers.push_back(d);
  return TRZEObjectList::Add(Item);
}

namespace {
// By identity: a box leaving from its destructor no longer casts to its own class.
template <class T> void EraseBox(TRZEItemArray<T>& AList, const TObject* AItem) {
  const size_t i = AList.FindFromEndsIf([&](T* A) { return static_cast<TObject*>(A) == AItem; });
  if (i != AList.npos) AList.erase(i);
}
} // namespace

int32_t TRZEProxiesList::IndexOfBox(const TObject* AItem) const {
  const size_t i = ItemArray().FindFromEndsIf([&](TRZEBasicProxi* A) { return static_cast<TObject*>(A) == AItem; });
  return i == ItemArray().npos ? -1 : static_cast<int32_t>(i);
}

int32_t TRZEProxiesList::Remove(TRZEBasicProxi* Item) {
  // Doubles as the test for a second call: the graph takes a box out before freeing it, and the
  // box's destructor then calls again and gets -1.
  if (!FMembers.erase(Item)) return -1;
  if (auto it = FComponentOf.find(Item); it != FComponentOf.end()) {
    auto by = FByComponent.find(it->second);
    // The lookup entry goes just if it names this box, so a box that shares its component with the
    // entry's box does not take the entry along.
    if (by != FByComponent.end() && static_cast<TObject*>(by->second) == Item) FByComponent.erase(by);
    FComponentOf.erase(it);
  }
  EraseBox(FListComponents, Item);
  EraseBox(FListLabels, Item);
  EraseBox(FListDispatchers, Item);
  const int32_t i = IndexOfUnique(Item);
  if (i >= 0) EraseAt(i);
  return i;
}

// For callers that hold no more than the address, such as the selection when a box is being
// destroyed. The stored pointer is found by address and handed to Remove.
void TRZEProxiesList::RemoveObject(TObject* AItem) {
  if (!FMembers.count(AItem)) return;
  const int32_t i = IndexOfBox(AItem);
  if (i >= 0) Remove(GetItem(i));
}

void TRZEProxiesList::SetItem(int32_t Index, TRZEBasicProxi* Item) {
  // The new box takes the old one's place in the main list and in the list of its kind. It has to
  // be of the same kind as the old one, because the cast in replace is not checked.
  TRZEBasicProxi* old = GetItem(Index);
  FMembers.erase(old);
  if (Item) FMembers.insert(Item);
  auto replace = [&](auto& AList) {
    for (auto& entry : AList)
      if (entry == static_cast<TObject*>(old)) entry = static_cast<std::remove_reference_t<decltype(entry)>>(Item);
  };
  replace(FListComponents);
  if (auto it = FComponentOf.find(old); it != FComponentOf.end()) {
    if (auto by = FByComponent.find(it->second); by != FByComponent.end() && static_cast<TObject*>(by->second) == old)
      FByComponent.erase(by);
    FComponentOf.erase(it);
  }
  if (auto* c = dynamic_cast<TRZEComponent*>(Item)) {
    FComponentOf[c] = c->GetComponent();
    FByComponent.emplace(c->GetComponent(), c);
  }
  replace(FListLabels);
  replace(FListDispatchers);
  TRZEObjectList::SetItem(Index, Item);
}

void TRZEProxiesList::DeleteItem(int32_t Index) { Remove(GetItem(Index)); }

void TRZEProxiesList::ReorderAs(const std::vector<TRZEBasicProxi*>& AOrder) {
  std::span<TRZEBasicProxi*> items = MutableItems();
  // AOrder has to hold the same boxes in another order; the length is what is tested. The
  // membership set and the component lookup stay untouched for that reason, while the lists by
  // kind are rebuilt to follow the new order.
  if (AOrder.size() != items.size()) throw EArgumentOutOfRangeException("Not the boxes of the list");
  std::copy(AOrder.begin(), AOrder.end(), items.begin());
  FListComponents.clear();
  FListLabels.clear();
  FListDispatchers.clear();
  for (TRZEBasicProxi* box : AOrder) {
    if (auto* c = dynamic_cast<TRZEComponent*>(box)) FListComponents.push_back(c);
    else if (auto* l = dynamic_cast<TRZEProxiLabel*>(box)) FListLabels.push_back(l);
    else if (auto* d = dynamic_cast<TRZEDispatcherProxi*>(box)) FListDispatchers.push_back(d);
  }
}

void TRZEProxiesList::Clear() {
  FMembers.clear();
  FListComponents.clear();
  FByComponent.clear();
  FComponentOf.clear();
  FListLabels.clear();
  FListDispatchers.clear();
  TRZEObjectList::Clear();
}

// Labels and dispatchers stay in the list and keep their order.
void TRZEProxiesList::ClearComponents() {
  for (TRZEComponent* c : FListComponents) {
    FMembers.erase(c);
    EraseUniqueItem(c);
  }
  FListComponents.clear();
  FByComponent.clear();
  FComponentOf.clear();
}

TRZEComponent* TRZEProxiesList::GetComponentProxy(TComponent* AComponent, bool ACreate) {
  if (!AComponent) return nullptr;
  if (auto it = FByComponent.find(AComponent); it != FByComponent.end()) return it->second;
  if (!ACreate) return nullptr;
  // The new box adds itself to the graph's list at the end of its creation, so a later search
  // there finds it and makes no second one.
  return TRZEComponent::Create(FGraph, AComponent);
}

void TRZESelectablesList::Clear() {
  FList.clear();
  FMembers.clear();
  FComponentsList.Clear();
}

void TRZESelectablesList::ClearComponents() {
  // Walks the component list while just the outer list changes; the component list itself is
  // emptied after the loop, so the indexes stay right.
  for (int32_t i = 0; i < FComponentsList.GetCountComponents(); ++i) {
    auto* box = static_cast<TRZESelectableObject*>(FComponentsList.GetComponent(i));
    if (FMembers.erase(box)) FList.EraseUnique(box);
  }
  FComponentsList.ClearComponents();
}

void TRZESelectablesList::Add(TRZESelectableObject* Item) {
  if (!Item || FMembers.count(Item)) return;
  auto* box = dynamic_cast<TRZEBasicProxi*>(Item);
  FMembers.emplace(Item, box != nullptr);
  if (box) FComponentsList.Add(box);
  FList.push_back(Item);
}

void TRZESelectablesList::Remove(TRZESelectableObject* Item) {
  auto it = FMembers.find(Item);
  if (it == FMembers.end()) return;
  // Decided by what it was when it came: a box leaving from its destructor no longer casts to one.
  const bool box = it->second;
  FMembers.erase(it);
  FList.EraseUnique(Item);
  if (box) FComponentsList.RemoveObject(Item);
}

bool TRZESelectablesList::Contains(TRZESelectableObject* Item) { return FMembers.count(Item) > 0; }

// ---------------------------------------------------------------------------
// The graph

namespace {
// Brackets a property change in one graph update, so several changes between BeginModify and
// EndModify are treated together. It holds the graph by a plain pointer, which is why the graph
// unregisters it in BeforeDestruction.
class TRZEPropertyChangeNotifyImpl : public TInterfacedObject, public IPropertyChangeNotify {
  KV_CLASS_INLINE(TRZEPropertyChangeNotifyImpl, TInterfacedObject, IPropertyChangeNotify)
public:
  explicit TRZEPropertyChangeNotifyImpl(TRZEGraph* AGraph) : FGraph(AGraph) {}
  void BeginModify() override { FGraph->BeginUpdate(); }
  void EndModify() override { FGraph->EndUpdate(); }

private:
  TRZEGraph* FGraph;
};

CXBitmap EmptyIcon() { return CXBitmap(TCXBitmap::Create(16, 16, PixelFormat32bppARGB)); }
} // namespace

// Makes the drawing tools and the empty lists. What needs a finished graph, such as the worker,
// the updater and the change notifier, follows in AfterConstruction; code that runs in here must
// not count on them.
TRZEGraph::TRZEGraph(const String& AModuleName, TComponent* ARootComponent,
                     const Ref<IRZEDesignerInterface>& ADesigner, TQMABasicComponentImages* AComponentImages,
                     TCustomImageList* AUndoImages, bool AAutoCreateComponents, bool AGenerateUndo, const TProc<>& AOnDestroy,
                     const TProc<TComponent*>& AOnComponentCreate)
    : FDesigner(ADesigner), FRootComponent(ARootComponent), FComponentImages(AComponentImages),
      FUndoImages(AUndoImages), FAutoCreateComponents(AAutoCreateComponents), FGenerateUndo(AGenerateUndo),
      FOnDestroy(AOnDestroy), FOnComponentCreate(AOnComponentCreate) {
  FConnectingPoints = Ref<IRZConnectingPoints>(static_cast<IRZConnectingPoints*>(TRZConnectingPoints::Create()));
  FDefignerForms = Ref<IArrayList<Ref<IDefignerForm>>>(TArrayList<Ref<IDefignerForm>>::Create());
  auto brush = [](TAlphaColor AColor) { return CXBrush(TCXSolidBrush::Create(AColor)); };
  TRZEDrawResources& r = FDrawResources;
  r.FPinBrush = brush(0xFFFFFFFF);
  r.FCanConnectDirectPinBrush = brush(0xFF00FF00);
  r.FCanConnectConverterPinBrush = brush(0xFF808000);
  r.FHighlightedPinBrush = brush(0xFFFF0000);
  r.FHighlightedByOwnerPinBrush = brush(0xFFFFC0CB);
  r.FCanConnectDirectToOwnerPinBrush = brush(0xFF90EE90);
  r.FCanConnectConverterToOwnerPinBrush = brush(0xFFBDB76B);
  r.FOwnedByLinkPinBrush = brush(0xFF8A2BE2);
  r.FHighlightedByLinkPinBrush = brush(0xFFFF0000);
  r.FSelectedLinkBrush = brush(0xFF0000FF);
  RZELoadButtonPictures(r);
  RZELoadUndoIcons(r, AUndoImages);
  InitColors();
  FFilterCaptionFont = TCXFont::Create("Microsoft Sans Serif", 8.0f, FontStyleBold);
  FFilterTextFont = TCXFont::Create("Microsoft Sans Serif", 8.0f, FontStyleRegular);
  FSelectedObjects = Ref<IRZESelectablesList>(TRZESelectablesList::Create(this));
  FPositionObjects = Ref<IRZESelectablesList>(TRZESelectablesList::Create(this));
  FLinksList = Ref<IRZELinkList>(TRZELinkList::Create());
  FUndoList = Ref<IRZEUndoItemsList>(TRZEUndoItemsList::Create());
  FRedoList = Ref<IRZEUndoItemsList>(TRZEUndoItemsList::Create());
  // The extension is cut off, so Unit1.pas becomes Unit1.
  FModuleName = ChangeFileExt(AModuleName, "");
  FWeNeedCalculateDrawingRect = true;
  FBodyResizerPen = CXPen(TCXPen::Create(0xFF0000FF, 2.0f));
}

void TRZEGraph::AfterConstruction() {
  TInterfacedObject::AfterConstruction();
  FRoutingThread = Ref<TRZERoutingThread>(TRZERoutingThread::Create(this));
  FUpdater = TRZEPinUpdater::Create(this, FRootComponent, FDesigner);
  // The components get their boxes before the notifier is registered, so the filling is not
  // reported through it, and before the snapshot below, which is to show them.
  FUpdater->FillComponents();
  FPropertyChangeNotifier = Ref<IPropertyChangeNotify>(TRZEPropertyChangeNotifyImpl::Create(this));
  RegisterPropertyChangeNotify(FPropertyChangeNotifier);
  // The drawing pass renews a due thumbnail through its hook.
  if (FGenerateUndo) FOnSnapshotDue = [this] { GetSnapshotBitmap(); };
  // The first snapshot, the base of the first comparison (a graph whose
  // components cannot be written yet still comes into being).
  try {
    GetJsonStorage();
  } catch (const Exception& e) {
    // Nobody listens yet while the graph is made: the first listener hears it.
    const String report = "The diagram's first snapshot was not taken: " + e.Message();
    if (FOnError)
      ReportError(report);
    else {
      ++FErrorCount;
      FUnheardReport = report;
    }
  }
}

// The order matters: worker, owner's callback, views, notifiers, then boxes and wires, and the
// updater last. The virtual calls made on the way need a graph that is still whole, so the work is
// done here and not in the destructor.
void TRZEGraph::BeforeDestruction() {
  // A step may outlive the graph: one still waiting for its thumbnail gets an empty one.
  DropDueThumbnail();
  // The worker goes first: no run may outlive the boxes and links.
  // (cancel first: cancelling resets the wake event, which terminating signals).
  CancelRouting();
  if (FRoutingThread) {
    FRoutingThread->Terminate();
    // Waits until the worker has really ended; after that no other thread of the graph reads the
    // boxes and links freed below.
    FRoutingThread->WaitFor();
    FRoutingThread = nullptr;
  }
  // The owner's callback runs while the boxes, wires and views still exist.
  DoGraphRemove();
  while (FDefignerForms->GetCount() > 0) {
    Ref<IDefignerForm> form;
    {
      // The lock covers just the change to the list. UnlinkFromGraph is called outside it, since a
      // view that answers with Unlink would lock the same mutex again, and a std::mutex cannot be
      // locked twice by one thread.
      std::lock_guard<std::mutex> lock(FViewsSection);
      form = FDefignerForms->GetItem(FDefignerForms->GetCount() - 1);
      FDefignerForms->Delete(FDefignerForms->GetCount() - 1);
    }
    form->UnlinkFromGraph();
  }
  FPrimaryDesignerForm = nullptr;
  FreeAndNil(FResizePoint);
  if (FPropertyChangeNotifier) UnregisterPropertyChangeNotify(FPropertyChangeNotifier);
  if (FUpdater) FUpdater->RemoveNotifiers();
  // Emptied ahead of the boxes, so the Extract of each point being freed returns at the membership
  // test without searching a long list.
  FMainAllPins.Clear();
  FMainSourcePins.Clear();
  FMainSinkPins.Clear();
  FMainMultiSinkPins.Clear();
  FMainStatePins.Clear();
  FMainDispatcherPins.Clear();
  FSelectedObjects->Clear();
  // Boxes from the last to the first (a box may free nested ones' contents).
  while (FProxiesList.GetCount() > 0) {
    TRZEBasicProxi* box = FProxiesList.GetItem(FProxiesList.GetCount() - 1);
    // Taken out before it is freed, so the list gets shorter on every round whatever the
    // destructor does.
    FProxiesList.Remove(box);
    box->Free();
  }
  // Links whose points were not boxes' (none normally).
  while (FLinksList->GetCount() > 0) FLinksList->GetItem(0)->Free();
  FreeAndNil(FUpdater);
  TInterfacedObject::BeforeDestruction();
}

TRZEGraph::~TRZEGraph() = default;

void TRZEGraph::ComponentsLoaded(TComponent* ARootComponent) {
  if (!ARootComponent) return;
  // Goes from the last component to the first. A component that raises in Loaded is passed over
  // and the others are still told.
  for (int32_t i = ARootComponent->ComponentCount() - 1; i >= 0; --i) {
    try {
      ARootComponent->Components(i)->Loaded();
    } catch (...) {
    }
  }
}

void TRZEGraph::ClearDiagram() {
  BeginUpdate();
  // The boxes go first, at once (each freed component would free its own box and wires one by one).
  ClearComponentList();
  TComponent* root = GetEditRoot();
  if (root) {
    int32_t i = 0;
    while (i < root->ComponentCount()) {
      TComponent* c = root->Components(i);
      // Binding managers survive the clearing. Any other component leaves the root's list when it
      // is freed, so the next one moves to index i and i advances just past the managers.
      if (c->Is<TRZPinBindingManager>()) {
        ++i;
        continue;
      }
      c->Free();
    }
  }
  if (FDesigner) FDesigner->ClearSelection();
  FSelectedObjects->Clear();
  Clear();
  ClearUndoRedo();
  EndUpdate();
  // Taken after the update has ended, so the next comparison starts from the emptied diagram.
  RefreshSnapshot();
}

void TRZEGraph::ClearUndoRedo() {
  FUndoList->Clear();
  FRedoList->Clear();
}

void TRZEGraph::ClearModified() {
  FModified = false;
  FNeedsModify = false;
  // Running without debugging, the design is what was saved (the run's
  // changes go at the stop): the stop gives back a clean flag.
  if (FMode == dmExecute) FDesignModified = false;
}

// False both for an unknown name and for a box that is not a component, such as a label;
// AComponent is nullptr then.
bool TRZEGraph::GetHostsideComponentByName(const String& AName, TComponent*& AComponent) {
  AComponent = nullptr;
  TRZESelectableObject* box;
  if (!GetComponentByName(AName, box)) return false;
  auto* c = dynamic_cast<TRZEComponent*>(box);
  if (!c) return false;
  AComponent = c->GetComponent();
  return true;
}

void TRZEGraph::SetShowGrid(bool AValue) {
  if (FShowGrid == AValue) return;
  FShowGrid = AValue;
  Invalidate();
}

void TRZEGraph::SetZoom(float AValue) {
  // Clamped before the comparison: asking for 5 while the zoom is already 2 changes nothing and
  // raises no event.
  AValue = std::clamp(AValue, 0.1f, 2.0f);
  if (AValue == FZoom) return;
  FZoom = AValue;
  // The views take their new size before the event and the repaint, so both find the canvas
  // already fitted to the new zoom.
  for (int32_t i = 0; i < FDefignerForms->GetCount(); ++i) FDefignerForms->GetItem(i)->CalculateDrawingSize();
  if (FOnZoomChanged) FOnZoomChanged(this);
  Invalidate();
}

void TRZEGraph::SetBackgroundColor(TAlphaColor AValue) {
  if (FBackgroundColor == AValue) return;
  FBackgroundColor = AValue;
  Invalidate();
}

void TRZEGraph::Invalidate() { RequestViewsInvalidate(); }

void TRZEGraph::InvalidateSize() {
  for (int32_t i = 0; i < FProxiesList.GetCountComponents(); ++i) FProxiesList.GetComponent(i)->InvalidateSize();
  Invalidate();
}

void TRZEGraph::ColorsChanged() {
  FColorsValid = false;
  InitColors();
  Invalidate();
}

void TRZEGraph::InitColors() {
  if (FColorsValid) return;
  for (int32_t state : {0, 1, 3, 2}) {
    // A state's parts share one border pen. The array index is the one IndexFromState gives, so
    // GetDrawingItems needs no translation.
    const uint32_t* c = GRZEDrawColors[state];
    auto brush = [](uint32_t AColor) { return CXBrush(TCXSolidBrush::Create(AColor)); };
    CXPen pen(TCXPen::Create(c[static_cast<int>(TRZEDrawColorItem::Border)], 1.0f));
    TRZEFilterDrawingItems& items = FFilterDrawingItems[state];
    items.Body = {pen, brush(c[static_cast<int>(TRZEDrawColorItem::Body)]), c[static_cast<int>(TRZEDrawColorItem::Body)]};
    items.PinList = {pen, brush(c[static_cast<int>(TRZEDrawColorItem::Nested)]), 0};
    items.PinListDisabled = {pen, brush(c[static_cast<int>(TRZEDrawColorItem::DisabledNested)]), 0};
    items.Caption = {pen, brush(c[static_cast<int>(TRZEDrawColorItem::Caption)]), 0};
    items.CaptionBrush = brush(c[static_cast<int>(TRZEDrawColorItem::CaptionText)]);
    items.TextBrush = brush(c[static_cast<int>(TRZEDrawColorItem::BodyText)]);
    items.NestedTextBrush = brush(c[static_cast<int>(TRZEDrawColorItem::NestedText)]);
  }
  FColorsValid = true;
}

const TRZEFilterDrawingItems& TRZEGraph::GetDrawingItems(TRZEDrawStarte AState) {
  InitColors();
  return FFilterDrawingItems[IndexFromState(AState)];
}

TRZEPinProxyPoint* TRZEGraph::PinHitTest(const TPoint& APoint) {
  // Where points overlap, the one that entered the graph first is answered.
  for (TRZEPinProxyPoint* point : FMainAllPins)
    if (point->PinHitTest(APoint)) return point;
  return nullptr;
}

TPoint TRZEGraph::RecalculateZoomPoint(const TPoint& APoint) {
  // From canvas to diagram units: at zoom 0.5 the canvas point (10, 7) becomes (20, 14).
  return {RoundHalfEven(APoint.X / static_cast<double>(FZoom)), RoundHalfEven(APoint.Y / static_cast<double>(FZoom))};
}

// Takes and gives canvas points, while the grid is applied in diagram units: at zoom 0.5, (10, 7)
// becomes (20, 14), snaps to (16, 16) and returns as (8, 8).
TPoint TRZEGraph::FixToGridZoom(const TPoint& APoint) {
  TPoint g = FixToGrid(RecalculateZoomPoint(APoint));
  return {RoundHalfEven(g.X * static_cast<double>(FZoom)), RoundHalfEven(g.Y * static_cast<double>(FZoom))};
}

void TRZEGraph::MoveComponent(TComponent* AComponent, int32_t X, int32_t Y) {
  // A component without a box gets one here, and the target is rounded to the grid before the
  // move.
  if (TRZEComponent* box = FProxiesList.GetComponentProxy(AComponent, true)) box->SetPosition(FixToGrid({X, Y}));
}

TRect TRZEGraph::GetOverRectObjectRect() {
  auto* o = dynamic_cast<TRZESelectableObject*>(FHighlightedComponent);
  // A link can be highlighted but is not selectable, so it gives an empty rectangle.
  if (!o) return {};
  TPoint p = o->GetPosition(), off = o->GetOffset();
  TSize s = o->GetSize();
  return {p.X + off.X, p.Y + off.Y, p.X + off.X + s.cx, p.Y + off.Y + s.cy};
}

bool TRZEGraph::GetOverRectObject() { return dynamic_cast<TRZESelectableObject*>(FHighlightedComponent) != nullptr; }

void TRZEGraph::RefreshSelection() {
  if (FUpdater) FUpdater->RefreshSelection();
}

void TRZEGraph::Link(const Ref<IDefignerForm>& AForm, bool APrimarySurface) {
  if (!AForm) return;
  // A view that is already linked is left as it is, so linking it again with APrimarySurface does
  // not make it the primary one.
  for (int32_t i = 0; i < FDefignerForms->GetCount(); ++i)
    if (FDefignerForms->GetItem(i).Get() == AForm.Get()) return;
  if (APrimarySurface) {
    // Has to come before GetPrimarySurface, which reads this field.
    FPrimaryDesignerForm = AForm;
    // The resize overlay window comes with the canvas window; the grip needs a surface to sit on.
    if (TWinControl* surface = GetPrimarySurface()) {
      // The grip is made once and then moved from surface to surface, hidden at first.
      if (!FResizePoint) {
        FResizePoint = TRZEResizePoint::Create(nullptr);
        FResizePoint->SetVisible(false);
      }
      FResizePoint->SetParent(surface);
      FResizeOverlayWindow =
          Ref<IRZEResizeOverlayWindow>(static_cast<IRZEResizeOverlayWindow*>(TRZEResizeOverlayWindow::Create(surface, nullptr)));
    }
  }
  {
    // Changes to the list are made under the lock so that another thread asking the views to
    // repaint does not meet a half-changed list. The refresh runs after the lock is released.
    std::lock_guard<std::mutex> lock(FViewsSection);
    FDefignerForms->Add(AForm);
  }
  RefreshSelection();
  Invalidate();
}

void TRZEGraph::Unlink(const Ref<IDefignerForm>& AForm) {
  if (!AForm) return;
  {
    std::lock_guard<std::mutex> lock(FViewsSection);
    FDefignerForms->RemoveAll(AForm);
  }
  if (FPrimaryDesignerForm && FPrimaryDesignerForm.Get() == AForm.Get()) {
    // A window frees its child controls when it goes, so the grip has to leave the canvas first or
    // FResizePoint would point to a freed control. It is kept for the next primary view.
    if (FResizePoint) FResizePoint->SetParent(nullptr);
    FResizeOverlayWindow = nullptr;
    FPrimaryDesignerForm = nullptr;
  }
}

TWinControl* TRZEGraph::GetPrimarySurface() {
  if (!FPrimaryDesignerForm) return nullptr;
  return dynamic_cast<TWinControl*>(FPrimaryDesignerForm->GetSurface());
}

void TRZEGraph::SetModified() {
  ++FEditReports;
  // An edit can change which pins may connect, so those answers are dropped; the names cached by
  // the points stay.
  InvalidateCaches(false);
  FModified = true;
  if (FOnModified) FOnModified();
}

// Runs the callback once. It is taken out of the field and the flag is set before the call, so a
// callback that leads back here finds nothing more to do.
void TRZEGraph::DoGraphRemove() {
  if (FGraphRemoved) return;
  TProc<> proc = FOnDestroy;
  FOnDestroy = nullptr;
  FGraphRemoved = true;
  if (proc) proc();
}

bool TRZEGraph::GetComponentByName(const String& AName, TRZESelectableObject*& AComponent) {
  // Boxes inside another box are passed over, even if the name matches.
  for (TRZEBasicProxi* box : FProxiesList)
    if (!box->GetIsContained() && box->GetName() == AName) {
      AComponent = box;
      return true;
    }
  AComponent = nullptr;
  return false;
}

TComponent* TRZEGraph::GetEditRoot() { return FUpdater ? FUpdater->GetEditRoot() : FRootComponent; }

bool TRZEGraph::GetSmallComponentBitmap(const String& AComponentName, CXBitmap& AIcon) {
  return FComponentImages && FComponentImages->GetSmallComponentIcon(AComponentName, AIcon);
}

// Tries the shell's small icon first, then the class's own image, and ends with an empty 16 x 16
// picture, so the caller need not handle a missing bitmap.
CXBitmap TRZEGraph::GetComponentClassBitmap(const Ref<IClassTypeInfo>& AComponentTypeInfo) {
  if (!AComponentTypeInfo) return EmptyIcon();
  CXBitmap icon;
  if (GetSmallComponentBitmap(AComponentTypeInfo->GetClass()->ClassName(), icon) && icon) return icon;
  CXBitmap image = GetClassImage(AComponentTypeInfo->GetClass());
  return image ? image : EmptyIcon();
}

void TRZEGraph::InvalidateCaches(bool AIncludePins) {
  FCanConnectCache[0].clear();
  FCanConnectCache[1].clear();
  // Only pin points keep caches (their names and holding property); they drop them on their next use.
  if (AIncludePins) ++FPinCacheGeneration;
}

void TRZEGraph::InvalidateForm() {
  // Inside an update nothing is noted or routed. During a run the links are still renewed, but no
  // modify is asked for, because a run's changes do not belong to the design.
  if (FInUpdateLevel > 0) return;
  if (FMode != dmExecute) FNeedsModify = true;
  InvalidateLinks();
}

void TRZEGraph::Clear() {
  if (FDesigner) FDesigner->ClearSelection();
  FSelectedObjects->Clear();
  ClearComponentList();
}

void TRZEGraph::ClearComponentList() {
  while (FProxiesList.GetCount() > 0) {
    // From the last box to the first, each taken out before it is freed; the count is read again
    // on every round, so boxes that vanish along with another do no harm.
    int32_t last = FProxiesList.GetCount() - 1;
    TRZEBasicProxi* box = FProxiesList.GetItem(last);
    FProxiesList.Remove(box);
    box->Free();
  }
}

void TRZEGraph::RemovePinEx(TRZEPinProxyPoint* APinPoint) {
  // Dispatcher points have a container of their own that is not touched here; RemoveRelatedPins
  // clears it separately. Containers that do not hold the point ignore the call.
  FMainAllPins.Extract(APinPoint);
  FMainSourcePins.Extract(APinPoint);
  FMainSinkPins.Extract(APinPoint);
  FMainMultiSinkPins.Extract(APinPoint);
  FMainStatePins.Extract(APinPoint);
}

void TRZEGraph::RemoveRelatedPins(TRZEBasicProxi* ABox) {
  // A copy, because freeing wires can change the box's own list of points.
  std::vector<TRZEPinProxyPoint*> points = ABox->GetAllPins()->CopyItems();
  for (TRZEPinProxyPoint* p : points) {
    RemovePinEx(p);
    FMainDispatcherPins.Extract(p);
    // The wires are collected before the first one is freed, since each leaves FLinksList as it
    // goes. The membership test then skips one that went together with another.
    std::vector<TRZELink*> links;
    for (int32_t i = 0; i < FLinksList->GetCount(); ++i)
      if (FLinksList->GetItem(i)->GetPoints().Contains(p)) links.push_back(FLinksList->GetItem(i));
    for (TRZELink* l : links)
      if (FLinksList->ContainsLink(l)) l->Free();
  }
}

void TRZEGraph::SetUnitName(const String& AFileName) { FModuleName = ChangeFileExt(ExtractFileName(AFileName), ""); }

void TRZERootGraph::ClearDiagram() {
  TRZEGraph::ClearDiagram();
  for (int32_t i = 0; i < FSubGraphs->GetCount(); ++i) {
    // The reference keeps the subgraph alive through both calls, even if its own callback lets go
    // of it elsewhere.
    Ref<IRZEGraph> sub = FSubGraphs->GetItem(i);
    sub->ClearDiagram();
    sub->DoGraphRemove();
  }
  FSubGraphs->Clear();
  // Taken once more, because the snapshot in the inherited routine was made while the subgraphs
  // were still listed.
  RefreshSnapshot();
}

KV_CONTAINERS_ITEM_INSTANCES_(, Ref<IRZEGraph>)
KV_CONTAINERS_ARRAY_LIST_INSTANCES_(, Ref<IRZEGraph>)

} // namespace Korvane
