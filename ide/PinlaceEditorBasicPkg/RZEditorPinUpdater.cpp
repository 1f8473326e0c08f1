// The pin updater and the graph's reactions to what it forwards.
#include "RZEditorComponent.h"
#include "RZPinBindingManager.h"

namespace Korvane {

namespace {
// Null and objects of neither class count as not preview, because both casts then give null.
// Callers that go on to use the object need a null test of their own.
bool IsPreview(TObject* AObject) {
  if (auto* pin = dynamic_cast<TRZBasicPin*>(AObject)) return pin->IsPreviewPin();
  if (auto* d = dynamic_cast<TRZBasicStateDispatcher*>(AObject)) return d->IsPreviewDispatcher();
  return false;
}
} // namespace

// ---------------------------------------------------------------------------
// The graph's reactions

void TRZEGraph::AddComponent(TComponent* AComponent, bool AFromLoad) {
  // Runs before the early return, so the graph is told that its items may have changed even when
  // the component gets no box. The other reactions below begin in the same way.
  ItemsMayHaveChanged();
  // Only direct children of the edit root get a box here; a component owned by another component
  // is turned away.
  if (!FAutoCreateComponents || !AComponent || AComponent->Owner() != GetEditRoot()) return;
  // The pin binding manager is invisible: no box.
  if (AComponent->Is<TRZPinBindingManager>()) return;
  // Called for its effect: the true argument has a missing box made, where false elsewhere only
  // looks one up. The returned box is not needed.
  FProxiesList.GetComponentProxy(AComponent, true);
  RequestCalculateDrawingRect();
  // While a whole diagram is filled, AFromLoad is true and the form is not invalidated once per
  // component.
  if (!AFromLoad) InvalidateForm();
  FOnAddComponent.Notify(AComponent);
}

// Works depth first: the boxes of owned components are freed before the box of AComponent itself.
// Unlike AddComponent there is no test of the owner, so nested components are handled as well, and
// the lookup passes false so that removal never makes a box.
void TRZEGraph::RemoveComponent(TComponent* AComponent) {
  ItemsMayHaveChanged();
  if (!AComponent) return;
  // The boxes of what it owns go with it (a child read from "Children" has a box of its own).
  for (int32_t i = AComponent->ComponentCount() - 1; i >= 0; --i) RemoveComponent(AComponent->Components(i));
  if (TRZEComponent* box = FProxiesList.GetComponentProxy(AComponent, false)) FreeComponentBox(box);
}

// The order matters. The component pointer is read while the box still exists, the related pins go
// before the box is freed, and the labels are purged afterwards, when links that went with the box
// no longer count. The listeners are told last, with the component and not the freed box.
void TRZEGraph::FreeComponentBox(TRZEComponent* ABox) {
  TComponent* component = ABox->GetComponent();
  RemoveRelatedPins(ABox);
  ABox->Free();
  PurgeUnlinkedLabels();
  FOnRemoveComponent.Notify(component);
}

// Frees each label whose remote pin is still known but whose point has no link left. A label
// without a point or without a pin is kept: Connected may hand it the returning pin through
// TakeBackPin. The loop runs backwards so that freeing a label does not shift the ones still to be
// visited.
void TRZEGraph::PurgeUnlinkedLabels() {
  for (int32_t i = FProxiesList.GetCountLabels() - 1; i >= 0; --i) {
    TRZEProxiLabel* label = FProxiesList.GetLabel(i);
    TRZEPinProxyPoint* p = label->GetRemotePin();
    if (p && p->GetPin() && FLinksList->GetLinkByPointCount(p) == 0) label->Free();
  }
}

namespace {
// Whether the I-th box of a copy of the list is still in it: a box may free boxes while it is asked. Where nothing
// moved the box stands at its old place; else the list's set of boxes answers (every graph hears every pin
// change of the process, and a search per box made each notification quadratic in the boxes).
bool StillListed(const TRZEProxiesList& AList, const std::vector<TRZEBasicProxi*>& ABoxes, size_t I) {
  // The index is tested before GetItem, as the list may have become shorter than the copy.
  // Example: the copy is A, B, C and A goes while it is asked, leaving B, C. For I = 1 the list
  // now holds C, not B, so ContainsItem decides and B is still asked. The box is only compared
  // here, not dereferenced.
  return (I < size_t(AList.GetCount()) && AList.GetItem(int32_t(I)) == ABoxes[I]) || AList.ContainsItem(ABoxes[I]);
}

// Offers a box's notification to the box of AOwner alone; a box that raises counts as declining.
template <class F> bool OfferToOwnerBox(TRZEProxiesList& AList, F&& AProc, TComponent* AOwner) {
  // Looked up with false: offering a notice must not make a box. Callers that want one after a
  // refusal, such as AddPinList, make it themselves.
  TRZEComponent* own = AList.GetComponentProxy(AOwner, false);
  if (!own) return false;
  try {
    return AProc(own);
  } catch (...) {
    return false;
  }
}

// A pin list's notices go to the box of the list's owner alone: a pin list's box lives in the box of its owner
// (a component box takes only its own component's lists), so no other box can take one, and asking every box
// made each pin of a list made before its component had a box a walk of the diagram.
TComponent* ListOwner(TRZBasicPinList* APinList) { return APinList ? APinList->GetPinListOwner() : nullptr; }

// Offers a pin's change or removal: to the box of its component, then to the labels in order. No other box
// can take one (a component box takes only its own component's pins, and a component has one box), so asking
// every box made each pin of a component made or freed without a box a walk of the diagram. First taker wins; a
// box that raises counts as declining.
template <class F> bool OfferPinToTakers(TRZEProxiesList& AList, F&& AProc, TRZBasicPin* APin) {
  // A null pin gives a null owner here instead of a call through a null pointer. The labels are
  // asked only if the owner's box is missing, declines or raises.
  if (OfferToOwnerBox(AList, AProc, APin ? APin->GetOwnerComponent() : nullptr)) return true;
  if (AList.GetCountLabels() == 0) return false;
  // The labels are copied first because a label may free itself or others while it is asked, which
  // would disturb a walk over the live list.
  std::vector<TRZEProxiLabel*> labels;
  labels.reserve(size_t(AList.GetCountLabels()));
  for (int32_t i = 0; i < AList.GetCountLabels(); ++i) labels.push_back(AList.GetLabel(i));
  for (TRZEProxiLabel* label : labels) {
    if (!AList.ContainsItem(label)) continue; // freed by a label asked before
    try {
      if (AProc(label)) return true;
    } catch (...) {
    }
  }
  return false;
}

// The general form for notices that have no single known receiver: boxes of every kind are asked
// in list order until one answers true. It walks a copy and checks each entry with StillListed
// before calling it.
template <class F> bool Offer(TRZEProxiesList& AList, F&& AProc) {
  std::vector<TRZEBasicProxi*> boxes = AList.CopyItems();
  for (size_t i = 0; i < boxes.size(); ++i)
    if (StillListed(AList, boxes, i) && AProc(boxes[i])) return true;
  return false;
}

// Example: root R owns A, A owns B, B owns C. From C the loop climbs to B and then to A, and stops
// there because A's owner R has no owner. Given R itself it returns R, whose Owner() is null, so
// the root test in AddPinList fails. Null gives null.
TComponent* MainOwner(TComponent* AComponent) {
  // The component whose owner is a root: nested sub-components report through their main component.
  while (AComponent && AComponent->Owner() && AComponent->Owner()->Owner()) AComponent = AComponent->Owner();
  return AComponent;
}
} // namespace

// Takes a pin in two tries: the box its component already has, then, if that is missing or
// declines, a box made on demand, followed by the pin's existing connections.
void TRZEGraph::AddPin(TRZBasicPin* APin) {
  ItemsMayHaveChanged();
  TComponent* root = GetEditRoot();
  // Pins without an owner component and pins of another root are dropped here. A remote pin is
  // shown by a label instead, which Connected makes.
  if (!APin || !APin->GetOwnerComponent() || !root || APin->GetRoot() != root) return;
  // Only the box of the pin's component takes it, so without one no box would.
  TRZEComponent* own = FProxiesList.GetComponentProxy(APin->GetOwnerComponent(), false);
  // Stays false when there is no box, when the box declines and when it raises, so all three cases
  // reach the second try below.
  bool taken = false;
  try {
    taken = own && own->PinAdded(APin);
  } catch (...) {
  }
  if (!taken) {
    TRZEComponent* box = own ? own : FProxiesList.GetComponentProxy(APin->GetOwnerComponent(), true);
    box->PinAdded(APin);
    // Connections reported before the pin had a point could not be drawn, so they are reported
    // again now. Connected looks for an existing link first, so repeating one does not add a
    // second link.
    for (int32_t i = 0; i < APin->GetConnectedCount(); ++i) Connected(APin, APin->GetConnectedPin(i));
    for (int32_t i = 0; i < APin->GetStateDispatcherCount(); ++i) Connected(APin, APin->GetStateDispatcher(i));
  }
  InvalidateCaches(true);
}

void TRZEGraph::RemovePin(TRZBasicPin* APin, bool DesignFormClosing) {
  ItemsMayHaveChanged();
  OfferPinToTakers(FProxiesList, [&](TRZEBasicProxi* b) { return b->PinRemoved(APin, DesignFormClosing); }, APin);
  // Losing the pin may have taken the last link of a label on the other side. This has to follow
  // the offer, since the links are counted as they stand then.
  PurgeUnlinkedLabels();
  InvalidateCaches(true);
}

void TRZEGraph::ChangePin(TRZBasicPin* APin) {
  ItemsMayHaveChanged();
  OfferPinToTakers(FProxiesList, [&](TRZEBasicProxi* b) { return b->PinChanged(APin); }, APin);
  InvalidateCaches(true);
}

// The owner of a list may be a nested component, so the test climbs to the main component and
// compares that one's owner with the edit root. If no box takes the list, the owner's box is
// looked up or made and given the list.
void TRZEGraph::AddPinList(TRZBasicPinList* APinList) {
  ItemsMayHaveChanged();
  TComponent* root = GetEditRoot();
  // The null tests must come first: with a non-null list owner MainOwner cannot return null, which
  // makes the call to Owner() on its result valid.
  if (!APinList || !root || !APinList->GetPinListOwner() || MainOwner(APinList->GetPinListOwner())->Owner() != root)
    return;
  if (!OfferToOwnerBox(FProxiesList, [&](TRZEBasicProxi* b) { return b->PinListAdded(APinList); },
                       APinList->GetPinListOwner()))
    FProxiesList.GetComponentProxy(APinList->GetPinListOwner(), true)->PinListAdded(APinList);
  InvalidateCaches(true);
}

void TRZEGraph::RemovePinList(TRZBasicPinList* APinList) {
  ItemsMayHaveChanged();
  OfferToOwnerBox(FProxiesList, [&](TRZEBasicProxi* b) { return b->PinListRemoved(APinList); }, ListOwner(APinList));
  PurgeUnlinkedLabels();
  InvalidateCaches(true);
}

void TRZEGraph::ChangePinList(TRZBasicPinList* APinList) {
  ItemsMayHaveChanged();
  OfferToOwnerBox(FProxiesList, [&](TRZEBasicProxi* b) { return b->PinListChanged(APinList); }, ListOwner(APinList));
  InvalidateCaches(true);
}

// Adding or removing one pin of a list does not invalidate the caches here, while swapping two
// pins does. The updater asks for a repaint after each of these three.
void TRZEGraph::PinListPinAdded(TRZBasicPinList* APinList, TRZBasicPin* APin, int32_t AIndex) {
  ItemsMayHaveChanged();
  OfferToOwnerBox(FProxiesList, [&](TRZEBasicProxi* b) { return b->PinListPinAdded(APinList, APin, AIndex); },
                  ListOwner(APinList));
}

void TRZEGraph::PinListPinRemoved(TRZBasicPinList* APinList, TRZBasicPin* APin, int32_t AIndex) {
  ItemsMayHaveChanged();
  OfferToOwnerBox(FProxiesList, [&](TRZEBasicProxi* b) { return b->PinListPinRemoved(APinList, APin, AIndex); },
                  ListOwner(APinList));
}

void TRZEGraph::PinListPinsSwapped(TRZBasicPinList* APinList, TRZBasicPin* APin1, int32_t AIndex1, TRZBasicPin* APin2,
                                   int32_t AIndex2) {
  ItemsMayHaveChanged();
  OfferToOwnerBox(FProxiesList,
                  [&](TRZEBasicProxi* b) { return b->PinListPinsSwapped(APinList, APin1, AIndex1, APin2, AIndex2); },
                  ListOwner(APinList));
  InvalidateCaches(true);
}

// The argument is pasted after "b->" inside a lambda that captures by reference, so it can name
// the parameters of the enclosing method. The macro expands to several statements and therefore
// serves as a whole method body; after an unbraced "if" only the first statement would depend on
// the condition.
#define KV_OFFER_AND_INVALIDATE(Call)                                          \
  ItemsMayHaveChanged();                                                       \
  Offer(FProxiesList, [&](TRZEBasicProxi* b) { return b->Call; });             \
  InvalidateCaches(false);

void TRZEGraph::ComponentOwnerChanged(TComponent* AComponent) { KV_OFFER_AND_INVALIDATE(ComponentOwnerChanged(AComponent)) }
void TRZEGraph::ComponentIndexChanged(TComponent* AComponent, int32_t AIndex) {
  KV_OFFER_AND_INVALIDATE(ComponentIndexChanged(AComponent, AIndex))
}
void TRZEGraph::CollectionItemAdded(TPersistent* C, TPersistent* I) { KV_OFFER_AND_INVALIDATE(CollectionItemAdded(C, I)) }
void TRZEGraph::CollectionItemRemoved(TPersistent* C, TPersistent* I) {
  KV_OFFER_AND_INVALIDATE(CollectionItemRemoved(C, I))
}
void TRZEGraph::CollectionOrderChanged(TPersistent* C, TPersistent* A, TPersistent* B) {
  KV_OFFER_AND_INVALIDATE(CollectionOrderChanged(C, A, B))
}
void TRZEGraph::CollectionItemMoved(TPersistent* C, TPersistent* I, int32_t F, int32_t T) {
  KV_OFFER_AND_INVALIDATE(CollectionItemMoved(C, I, F, T))
}
void TRZEGraph::PersistentCollectionItemAdded(TPersistent* C, TPersistent* I) {
  KV_OFFER_AND_INVALIDATE(PersistentCollectionItemAdded(C, I))
}
void TRZEGraph::PersistentCollectionItemRemoved(TPersistent* C, TPersistent* I) {
  KV_OFFER_AND_INVALIDATE(PersistentCollectionItemRemoved(C, I))
}
void TRZEGraph::PersistentCollectionOrderChanged(TPersistent* C, TPersistent* A, TPersistent* B) {
  KV_OFFER_AND_INVALIDATE(PersistentCollectionOrderChanged(C, A, B))
}
void TRZEGraph::PersistentCollectionItemMoved(TPersistent* C, TPersistent* I, int32_t F, int32_t T) {
  KV_OFFER_AND_INVALIDATE(PersistentCollectionItemMoved(C, I, F, T))
}
#undef KV_OFFER_AND_INVALIDATE

// Null when no box shows the dispatcher. Boxes without a pin point are passed over. AddDispatcher
// and ChangeDispatcher ask this first to keep to one box per dispatcher.
TRZEDispatcherProxi* TRZEGraph::FindDispatcherBox(TRZBasicStateDispatcher* ADispatcher) {
  for (int32_t i = 0; i < FProxiesList.GetCountDispatchers(); ++i)
    if (FProxiesList.GetDispatcher(i)->GetDispatcherPin() &&
        FProxiesList.GetDispatcher(i)->GetDispatcherPin()->GetStateDispatcher() == ADispatcher)
      return FProxiesList.GetDispatcher(i);
  return nullptr;
}

void TRZEGraph::AddDispatcher(TRZBasicStateDispatcher* ADispatcher) {
  ItemsMayHaveChanged();
  if (!ADispatcher || ADispatcher->IsPreviewDispatcher()) return;
  TComponent* root = GetEditRoot();
  if (!root || FindDispatcherBox(ADispatcher)) return;
  // A dispatcher without pins is accepted at once, as nothing ties it to another root. Otherwise
  // one pin under the edit root is enough: with three pins of which the second is ours, the loop
  // stops after the second.
  bool ours = ADispatcher->GetPinCount() == 0;
  for (int32_t i = 0; i < ADispatcher->GetPinCount() && !ours; ++i) ours = ADispatcher->GetPin(i)->GetRoot() == root;
  if (ours) TRZEDispatcherProxi::Create(this, ADispatcher);
}

// Gives a dispatcher its box once a pin of this diagram has joined it. Two things differ from
// AddDispatcher: roots are compared by name, not by pointer, and a dispatcher without pins does
// not qualify. An existing box is left alone, even when no pin is ours any more.
void TRZEGraph::ChangeDispatcher(TRZBasicStateDispatcher* ADispatcher) {
  ItemsMayHaveChanged();
  TComponent* root = GetEditRoot();
  if (!ADispatcher || !root) return;
  bool ours = false;
  for (int32_t i = 0; i < ADispatcher->GetPinCount() && !ours; ++i)
    ours = ADispatcher->GetPin(i)->GetRootName() == root->Name();
  if (ours && !FindDispatcherBox(ADispatcher)) TRZEDispatcherProxi::Create(this, ADispatcher);
}

// Takes a plain TObject and uses nothing but its address: it is compared with the dispatcher of
// each box and never dereferenced or cast down. The closing flag has no effect here.
void TRZEGraph::RemoveDispatcher(TObject* ADispatcher, bool) {
  ItemsMayHaveChanged();
  TRZEDispatcherProxi* box = nullptr;
  for (int32_t i = 0; i < FProxiesList.GetCountDispatchers() && !box; ++i) {
    TRZEDispatcherPinPoint* p = FProxiesList.GetDispatcher(i)->GetDispatcherPin();
    if (p && static_cast<TObject*>(p->GetStateDispatcher()) == ADispatcher) box = FProxiesList.GetDispatcher(i);
  }
  if (box) {
    RemoveRelatedPins(box);
    box->Free();
  }
  Invalidate();
}

// First walks from a converter pin to a pin or dispatcher that can be shown, then looks that
// object up in the graph's list for its kind. Null means that this diagram has no point for it,
// which Connected reads as a pin on another form or one without a box yet.
TRZEPinProxyPoint* TRZEGraph::GetPinPointFromObject(TObject* AObject) {
  try {
    while (auto* pin = dynamic_cast<TRZBasicPin*>(AObject)) {
      // Converter pins belong to no component: find the converter that holds them.
      if (pin->GetOwnerComponent() || pin->IsRegistered()) break;
      TObject* next = nullptr;
      bool found = false;
      // A converter pin is reached only through a wire; its far side is the visible pin.
      for (int32_t i = 0; i < pin->GetConnectedCount() && !found; ++i) {
        // Only the first connected pin is followed. Example: a converter pin wired to sink S moves
        // on to S, and S ends the walk because it has an owner component.
        next = pin->GetConnectedPin(i);
        found = true;
      }
      // With no connected pin the first state dispatcher is tried. The loop condition then fails,
      // as a dispatcher is not a pin, and the dispatcher lookup below takes over. With neither,
      // next stays null and the result is null.
      if (!found && pin->GetStateDispatcherCount() > 0) next = pin->GetStateDispatcher(0);
      if (next == AObject) break;
      AObject = next;
      if (!AObject) return nullptr;
    }
  } catch (...) {
  }
  // If the walk raised, the lookup goes on with the last object reached.
  if (auto* pin = dynamic_cast<TRZBasicPin*>(AObject)) {
    TRZEPinProxyPoint* found = nullptr;
    // The points are kept in one list per pin type, so the type picks the list to search; any
    // other type gives null.
    switch (pin->GetPinType()) {
    case ptSource: found = FMainSourcePins.FindPin(pin); break;
    case ptSink: found = FMainSinkPins.FindPin(pin); break;
    case ptMultiSink: found = FMainMultiSinkPins.FindPin(pin); break;
    case ptState: found = FMainStatePins.FindPin(pin); break;
    default: break;
    }
    return found;
  }
  if (auto* d = dynamic_cast<TRZBasicStateDispatcher*>(AObject)) {
    for (TRZEPinProxyPoint* p : FMainDispatcherPins)
      if (static_cast<TRZEDispatcherPinPoint*>(p)->GetStateDispatcher() == d) return p;
  }
  return nullptr;
}

// Has three outcomes. Two points give a link. One point gives a label standing for the remote pin,
// and then the link to it. No point gives nothing. A dispatcher never gets a label, because the
// label cases need a pin on both sides.
void TRZEGraph::Connected(TObject* AObject1, TObject* AObject2) {
  ItemsMayHaveChanged();
  if (!AObject1 || !AObject2 || IsPreview(AObject1) || IsPreview(AObject2)) return;
  TRZEPinProxyPoint* a = GetPinPointFromObject(AObject1);
  TRZEPinProxyPoint* b = GetPinPointFromObject(AObject2);
  if (a && b) {
    if (!FLinksList->Contains(a, b)) {
      // The begin point is the sending side.
      bool aSends = a->GetPinType() == ptSource || (a->GetPinType() == ptState && b->GetPinType() == ptDispatcher);
      // Example: a is a sink and b a source, so the two are swapped and the link begins at the
      // source. A state point and a dispatcher point keep the order in which they were reported.
      if (!aSends && (b->GetPinType() == ptSource || b->GetPinType() == ptDispatcher)) std::swap(a, b);
      TRZELink::Create(this, a, b);
    }
    return;
  }
  auto* pinA = dynamic_cast<TRZBasicPin*>(AObject1);
  auto* pinB = dynamic_cast<TRZBasicPin*>(AObject2);
  if (pinA && pinB) {
    // At least one point is missing here. Pins with the same root name belong to one form, where a
    // label would be wrong; their link is made once both points exist, as AddPin repeats the
    // connections. Without a root name the remote side cannot be told from the local one.
    String ra = pinA->GetRootName(), rb = pinB->GetRootName();
    if (ra == rb || ra.empty() || rb.empty()) return;
  }
  if ((!pinA && !a) || (!pinB && !b)) return; // a dispatcher without pin point
  TComponent* root = GetEditRoot();
  // A label a closing form left without its pin stands for the pin of its
  // name that comes back: one label per remote pin, where the user put it.
  auto labelFor = [this](TRZBasicPin* ARemote) {
    for (int32_t i = 0; i < FProxiesList.GetCountLabels(); ++i)
      if (FProxiesList.GetLabel(i)->TakeBackPin(ARemote)) return;
    PlaceStoredLabel(TRZEProxiLabel::Create(this, ARemote));
  };
  if (pinA && a && pinB && !b) {
    // The side that has a point must also belong to the edit root itself; the names compared above
    // do not settle that.
    if (pinA->GetRoot() == root) labelFor(pinB);
  } else if (pinB && b && pinA && !a) {
    if (pinB->GetRoot() == root) labelFor(pinA);
  }
  // The label's point is in place now: join it.
  a = GetPinPointFromObject(AObject1);
  b = GetPinPointFromObject(AObject2);
  // Still one-sided when no label was made or the label gave no point, and then no link is drawn.
  // The second Contains covers a link that came into being along with the label.
  if (a && b && !FLinksList->Contains(a, b)) {
    if (b->GetPinType() == ptSource) std::swap(a, b);
    TRZELink::Create(this, a, b);
  }
}

// Runs while the link is still in the diagram. A connection this diagram does not show leaves here
// without an undo step.
void TRZEGraph::Disconnecting(TObject* AObject1, TObject* AObject2, bool AFromConnect) {
  ItemsMayHaveChanged();
  if (!AObject1 || !AObject2 || IsPreview(AObject1) || IsPreview(AObject2)) return;
  TRZEPinProxyPoint* a = GetPinPointFromObject(AObject1);
  TRZEPinProxyPoint* b = GetPinPointFromObject(AObject2);
  if (!a || !b) return;
  TRZELink* link = FLinksList->GetLink(a, b);
  if (!link) return;
  // The step is the diagram as it was, so it is made before the link goes.
  if (!AFromConnect) PushDisconnectStep();
  link->Free();
  // If that was the last link of a label, the label goes too.
  PurgeUnlinkedLabels();
}

void TRZEGraph::Disconnected(TObject* AObject1, bool AFromConnect, bool ADontUndo) {
  ItemsMayHaveChanged();
  // No new snapshot during a load or a grouped update, for preview objects, for a disconnect that
  // is part of a connect, or when the caller asks for none.
  if (FInLoadingLevel > 0 || IsPreview(AObject1) || AFromConnect || ADontUndo || FInUpdateLevel > 0) return;
  // A wire of the component being deleted: the deletion's step holds it.
  if (FDeletePending)
    if (auto* pin = dynamic_cast<TRZBasicPin*>(AObject1))
      for (TComponent* c = pin->GetOwnerComponent(); c; c = c->Owner())
        if (c == FDeletePending) return;
  RefreshSnapshot();
}

// ---------------------------------------------------------------------------
// The pin updater

TRZEPinUpdater::TRZEPinUpdater(TRZEGraph* AContainer, TComponent* ARootComponent,
                               const Ref<IRZEDesignerInterface>& ADesigner)
    : FGraph(AContainer), FDesignerIntf(ADesigner), FRootComponent(ARootComponent) {
  // Without a designer nothing is registered: the updater then receives no notices, and
  // RemoveNotifiers has nothing to undo.
  if (FDesignerIntf) {
    FDesignerIntf->AddPinNotifier(Ref<IRZPinNotifier>(static_cast<IRZPinNotifier*>(this)));
    FDesignerIntf->AddPersistentCollectionNotifier(
        Ref<IPersistentCollectionNotifier>(static_cast<IPersistentCollectionNotifier*>(this)));
    FDesignerIntf->AddComponentNotifier(Ref<IRZEComponentNotifier>(static_cast<IRZEComponentNotifier*>(this)));
    FRegistered = true;
  }
}

TRZEPinUpdater::~TRZEPinUpdater() { RemoveNotifiers(); }

void TRZEPinUpdater::RemoveNotifiers() {
  if (!FRegistered || !FDesignerIntf) return;
  // Cleared before the calls, so that a second call, such as the destructor's after an explicit
  // one, returns at once. The three removals must mirror the three registrations in the
  // constructor.
  FRegistered = false;
  FDesignerIntf->RemovePinNotifier(Ref<IRZPinNotifier>(static_cast<IRZPinNotifier*>(this)));
  FDesignerIntf->RemovePersistentCollectionNotifier(
      Ref<IPersistentCollectionNotifier>(static_cast<IPersistentCollectionNotifier*>(this)));
  FDesignerIntf->RemoveComponentNotifier(Ref<IRZEComponentNotifier>(static_cast<IRZEComponentNotifier*>(this)));
}

TComponent* TRZEPinUpdater::GetEditRoot() {
  // A root given at construction wins over the one the designer reports.
  if (FRootComponent) return FRootComponent;
  return FDesignerIntf ? FDesignerIntf->GetEditRoot() : nullptr;
}

void TRZEPinUpdater::Modified() {
  try {
    if (FDesignerIntf) FDesignerIntf->Modified();
  } catch (...) {
  }
}

// Translates selected boxes into the objects the designer knows: components and state dispatchers.
// Labels and other selectable objects are left out. A dispatcher box without a pin point adds a
// null entry.
Ref<IObjectArrayList> TRZEPinUpdater::SelectionForDesigner() {
  Ref<IObjectArrayList> list(TObjectArrayList::Create());
  Ref<IRZESelectablesList> selection = FGraph->FSelectedObjects;
  for (int32_t i = 0; i < selection->GetCount(); ++i) {
    TRZESelectableObject* o = selection->GetItem(i);
    if (auto* c = dynamic_cast<TRZEComponent*>(o)) list->Add(c->GetComponent());
    else if (auto* d = dynamic_cast<TRZEDispatcherProxi*>(o))
      list->Add(d->GetDispatcherPin() ? d->GetDispatcherPin()->GetStateDispatcher() : nullptr);
  }
  return list;
}

namespace {
// A null list equals an empty one. Order counts: X, Y and Y, X are different, and Select then
// sends the selection again.
bool SameObjects(const Ref<IObjectArrayList>& A, const Ref<IObjectArrayList>& B) {
  const int32_t n = A ? A->GetCount() : 0;
  if (n != (B ? B->GetCount() : 0)) return false;
  for (int32_t i = 0; i < n; ++i)
    if (A->GetItem(i) != B->GetItem(i)) return false;
  return true;
}
} // namespace

void TRZEPinUpdater::Select(TRZEBasicProxi* Component, bool AModifyAppend) {
  // Set while this method talks to the designer. A selection notice coming back in that time is
  // ignored here and in RefreshSelection, which would otherwise rebuild the selection halfway
  // through.
  if (FInSelection > 0) return;
  if (!AModifyAppend && Component && FGraph->FSelectedObjects->Contains(Component)) {
    // A click on a selected box keeps the boxes selected; the designer hears
    // them again when it took something else meanwhile (an item chosen in a
    // collection window), so the click inspects the boxes again.
    const Ref<IObjectArrayList> shown = SelectionForDesigner();
    if (FDesignerIntf && !SameObjects(FDesignerIntf->GetSelectedComponents(), shown)) {
      ++FInSelection;
      try {
        FDesignerIntf->SelectComponents(shown);
      } catch (...) {
      }
      --FInSelection;
    }
    return;
  }
  ++FInSelection;
  try {
    if (!AModifyAppend) FGraph->FSelectedObjects->Clear();
    if (!Component) {
      if (FDesignerIntf) FDesignerIntf->ClearSelection();
    } else {
      // The designer has no object for a label, so its old selection is cleared when a label is
      // picked alone.
      bool designable = dynamic_cast<TRZEComponent*>(Component) || dynamic_cast<TRZEDispatcherProxi*>(Component);
      if (!designable && !AModifyAppend && FDesignerIntf) FDesignerIntf->ClearSelection();
      // With AModifyAppend a click toggles: with A and B selected, clicking B leaves A, and
      // clicking C gives A, B, C.
      if (AModifyAppend && FGraph->FSelectedObjects->Contains(Component)) FGraph->FSelectedObjects->Remove(Component);
      else FGraph->FSelectedObjects->Add(Component);
      if (FDesignerIntf) FDesignerIntf->SelectComponents(SelectionForDesigner());
    }
  } catch (...) {
  }
  // Reached after an exception too, since the catch above swallows it. A counter left above zero
  // would block every later selection.
  --FInSelection;
  Invalidate();
}

void TRZEPinUpdater::ShowSelection() {
  if (FInSelectionUpdate > 0 || !FDesignerIntf) return;
  FDesignerIntf->SelectComponents(SelectionForDesigner());
}

// The level drops before the selection is shown, so with nested updates only the outermost end
// reaches the designer: 2 to 1 stays silent, 1 to 0 shows.
void TRZEPinUpdater::EndSelectionUpdate() {
  --FInSelectionUpdate;
  ShowSelection();
}

// The opposite direction to Select: the designer's selection is copied to the boxes. Contained
// boxes are skipped, and a selected object without a box here adds nothing.
void TRZEPinUpdater::RefreshSelection() {
  if (FInSelection > 0 || !FDesignerIntf) return;
  FGraph->FSelectedObjects->ClearComponents();
  Ref<IObjectArrayList> selected = FDesignerIntf->GetSelectedComponents();
  if (selected)
    for (int32_t i = 0; i < selected->GetCount(); ++i) {
      TObject* o = selected->GetItem(i);
      TRZEProxiesList& boxes = FGraph->FProxiesList;
      for (int32_t k = 0; k < boxes.GetCountComponents(); ++k) {
        TRZEComponent* box = boxes.GetComponent(k);
        if (!box->GetIsContained() && box->GetComponent() == o) FGraph->FSelectedObjects->Add(box);
      }
    }
  Invalidate();
}

void TRZEPinUpdater::FillComponents() {
  // Must come first, because RefreshSelection can only select boxes that exist.
  FillComponentsInList();
  FGraph->BeginUpdate();
  // Links come from the connections reported while filling; routing comes later.
  RefreshSelection();
  FGraph->RequestCalculateDrawingRect();
  FGraph->EndUpdate();
}

// Rebuilds the diagram from the designer's lists in a fixed order: components, dispatchers, pin
// lists, pins and last the connections. Connected needs the points of both ends; run earlier, it
// would find them missing and draw no link for a wire inside the form.
void TRZEPinUpdater::FillComponentsInList() {
  try {
    if (!FDesignerIntf || !GetEditRoot()) return;
    // Comes after the test above, so without a designer or root the present boxes stay.
    FGraph->ClearComponentList();
    FDesignerIntf->GlobalLock();
    try {
      // Components of the root that have no pins still get their boxes.
      TComponent* root = GetEditRoot();
      for (int32_t i = 0; i < root->ComponentCount(); ++i) FGraph->AddComponent(root->Components(i), true);
      for (int32_t i = 0; i < FDesignerIntf->GetDispatcherCount(); ++i)
        FGraph->AddDispatcher(FDesignerIntf->GetDispatcher(i));
      for (int32_t i = 0; i < FDesignerIntf->GetPinListCount(); ++i) FGraph->AddPinList(FDesignerIntf->GetPinList(i));
      for (int32_t i = 0; i < FDesignerIntf->GetPinCount(); ++i) FGraph->AddPin(FDesignerIntf->GetPin(i));
      // A second pass over the pins, since a pin may be wired to one that comes later in the list.
      // A wire listed by both its pins arrives here twice, and the second time Connected finds the
      // link already there.
      for (int32_t i = 0; i < FDesignerIntf->GetPinCount(); ++i) {
        TRZBasicPin* p = FDesignerIntf->GetPin(i);
        for (int32_t k = 0; k < p->GetConnectedCount(); ++k) FGraph->Connected(p, p->GetConnectedPin(k));
        for (int32_t k = 0; k < p->GetStateDispatcherCount(); ++k) FGraph->Connected(p, p->GetStateDispatcher(k));
      }
    } catch (...) {
    }
    // The inner catch lets control arrive here after a failure as well, so each successful
    // GlobalLock is matched by one unlock. If GlobalLock itself raises, this line is skipped.
    FDesignerIntf->GlobalUnlock();
  } catch (...) {
  }
}

void TRZEPinUpdater::Invalidate() { FGraph->Invalidate(); }

void TRZEPinUpdater::AddCreateUndo(const Ref<IClassTypeInfo>& AComponentTypeInfo) {
  FGraph->AddCreateUndo(AComponentTypeInfo);
}
void TRZEPinUpdater::AddDeleteUndo(TComponent* AComponent) { FGraph->AddDeleteUndo(AComponent); }
void TRZEPinUpdater::AddComponent(TComponent* AComponent, bool AFromLoad) { FGraph->AddComponent(AComponent, AFromLoad); }
void TRZEPinUpdater::RemoveComponent(TComponent* AComponent) { FGraph->RemoveComponent(AComponent); }

void TRZEPinUpdater::AddPin(TRZBasicPin* APin) {
  // Preview pins are stopped here; the graph's own AddPin does not test for them.
  if (APin && !APin->IsPreviewPin()) FGraph->AddPin(APin);
}
void TRZEPinUpdater::RemovePin(TRZBasicPin* APin, bool ADesignFormClosing) {
  if (!APin || APin->IsPreviewPin()) return;
  FGraph->RemovePin(APin, ADesignFormClosing);
  FGraph->FWeNeedCalculateDrawingRect = true;
}
void TRZEPinUpdater::ChangePin(TRZBasicPin* APin) {
  if (APin && !APin->IsPreviewPin()) FGraph->ChangePin(APin);
}
void TRZEPinUpdater::Connected(TObject* AObject1, TObject* AObject2) {
  // A null object passes this test, as IsPreview answers false for it, and is dropped by the
  // graph's own check.
  if (!IsPreview(AObject1) && !IsPreview(AObject2)) FGraph->Connected(AObject1, AObject2);
}
void TRZEPinUpdater::Disconnecting(TObject* AObject1, TObject* AObject2, bool AFromConnect) {
  if (!IsPreview(AObject1) && !IsPreview(AObject2)) FGraph->Disconnecting(AObject1, AObject2, AFromConnect);
}
void TRZEPinUpdater::Disconnected(TObject* AObject1, bool AFromConnect) {
  if (IsPreview(AObject1)) return;
  bool dontUndo = false;
  if (auto* pin = dynamic_cast<TRZBasicPin*>(AObject1))
    dontUndo = pin->GetOwnerComponent() && pin->GetOwnerComponent()->ComponentState().Contains(csDestroying);
  FGraph->Disconnected(AObject1, AFromConnect, dontUndo);
}
void TRZEPinUpdater::AddPinList(TRZBasicPinList* APinList) {
  if (APinList && !APinList->IsPreviewPinList()) FGraph->AddPinList(APinList);
}
void TRZEPinUpdater::RemovePinList(TRZBasicPinList* APinList) {
  if (APinList && !APinList->IsPreviewPinList()) FGraph->RemovePinList(APinList);
}
void TRZEPinUpdater::ChangePinList(TRZBasicPinList* APinList) {
  if (APinList && !APinList->IsPreviewPinList()) FGraph->ChangePinList(APinList);
}
void TRZEPinUpdater::PinListPinAdded(TRZBasicPinList* APinList, TRZBasicPin* APin, int32_t AIndex) {
  if (!APinList || APinList->IsPreviewPinList()) return;
  FGraph->PinListPinAdded(APinList, APin, AIndex);
  Invalidate();
}
void TRZEPinUpdater::PinListPinRemoved(TRZBasicPinList* APinList, TRZBasicPin* APin, int32_t AIndex) {
  if (!APinList || APinList->IsPreviewPinList()) return;
  FGraph->PinListPinRemoved(APinList, APin, AIndex);
  Invalidate();
}
void TRZEPinUpdater::PinListPinsSwapped(TRZBasicPinList* APinList, TRZBasicPin* APin1, int32_t AIndex1,
                                        TRZBasicPin* APin2, int32_t AIndex2) {
  if (!APinList || APinList->IsPreviewPinList()) return;
  FGraph->PinListPinsSwapped(APinList, APin1, AIndex1, APin2, AIndex2);
  Invalidate();
}
void TRZEPinUpdater::AddDispatcher(TObject* ADispatcher) {
  // Objects of another class are ignored, because the cast gives null.
  if (auto* d = dynamic_cast<TRZBasicStateDispatcher*>(ADispatcher); d && !d->IsPreviewDispatcher())
    FGraph->AddDispatcher(d);
}
void TRZEPinUpdater::RemoveDispatcher(TObject* ADispatcher, bool ADesignFormClosing) {
  // Passed on without a cast or a preview test, unlike the add and change notices; the graph looks
  // for the box by address, and an unknown object matches none.
  FGraph->RemoveDispatcher(ADispatcher, ADesignFormClosing);
}
void TRZEPinUpdater::ChangeDispatcher(TObject* ADispatcher) {
  if (auto* d = dynamic_cast<TRZBasicStateDispatcher*>(ADispatcher); d && !d->IsPreviewDispatcher()) {
    FGraph->ChangeDispatcher(d);
    Invalidate();
  }
}
void TRZEPinUpdater::ComponentOwnerChanged(TComponent* AComponent) {
  FGraph->ComponentOwnerChanged(AComponent);
  Invalidate();
}
void TRZEPinUpdater::ComponentIndexChanged(TComponent* AComponent, int32_t AIndex) {
  FGraph->ComponentIndexChanged(AComponent, AIndex);
  Invalidate();
}
void TRZEPinUpdater::ComponentIndexChanged(TComponent* AComponent) {
  Ref<IRZOwnedComponent> owned;
  // For notices that carry no index: the component is asked for it through IRZOwnedComponent, and
  // -1 stands for a component without that interface.
  ComponentIndexChanged(AComponent, Supports(AComponent, owned) ? owned->GetIndex() : -1);
}
// The collection notices below share one pattern: the graph offers the change to its boxes until
// one takes it, then a repaint is requested whether or not any did.
void TRZEPinUpdater::CollectionItemAdded(TCollection* ACollection, TCollectionItem* AItem) {
  FGraph->CollectionItemAdded(ACollection, AItem);
  Invalidate();
}
void TRZEPinUpdater::CollectionItemRemoved(TCollection* ACollection, TCollectionItem* AItem) {
  FGraph->CollectionItemRemoved(ACollection, AItem);
  Invalidate();
}
void TRZEPinUpdater::CollectionOrderChanged(TCollection* ACollection, TCollectionItem* AItem1,
                                            TCollectionItem* AItem2) {
  FGraph->CollectionOrderChanged(ACollection, AItem1, AItem2);
  Invalidate();
}
void TRZEPinUpdater::CollectionItemMoved(TCollection* ACollection, TCollectionItem* AItem, int32_t AFromIndex,
                                         int32_t AToIndex) {
  FGraph->CollectionItemMoved(ACollection, AItem, AFromIndex, AToIndex);
  Invalidate();
}
void TRZEPinUpdater::PersistentCollectionItemAdded(TPersistentCollection* ACollection, TLockPersistent* AItem) {
  FGraph->PersistentCollectionItemAdded(ACollection, AItem);
  Invalidate();
}
void TRZEPinUpdater::PersistentCollectionItemRemoved(TPersistentCollection* ACollection, TLockPersistent* AItem) {
  FGraph->PersistentCollectionItemRemoved(ACollection, AItem);
  Invalidate();
}
void TRZEPinUpdater::PersistentCollectionOrderChanged(TPersistentCollection* ACollection, TLockPersistent* AItem1,
                                                      TLockPersistent* AItem2) {
  FGraph->PersistentCollectionOrderChanged(ACollection, AItem1, AItem2);
  Invalidate();
}
void TRZEPinUpdater::PersistentCollectionItemMoved(TPersistentCollection* ACollection, TLockPersistent* AItem,
                                                   int32_t AOldIndex, int32_t ANewIndex) {
  FGraph->PersistentCollectionItemMoved(ACollection, AItem, AOldIndex, ANewIndex);
  Invalidate();
}

} // namespace Korvane
