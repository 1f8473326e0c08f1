/*
 * Turns a list of inspector rows into the list that one tab shows. FilterNodes asks the view's
 * GetFilterFunction for a predicate, runs the rows through it, then flattens and sorts;
 * AcceptsNode puts a fresh predicate of the same kind to a single row. A predicate captures a copy
 * of the filter's answers, so one pass works with one consistent state while the next call sees
 * new answers. The views keep the active row and tell the host when it changes, but cache no row
 * lists.
 */
#include "Inspector.Views.h"

#include <algorithm>

namespace Korvane {

// The header declares these instantiations extern, so their code is emitted here; without them the
// lists would not link.
template class TArrayList<Ref<IInspectorColumn>, IInspectorColumns>;
template class TArrayList<Ref<IInspectorView>, IInspectorViews>;

KV_CLASS_IMPL(TInspectorColumn)
KV_CLASS_IMPL(TInspectorNameColumn)
KV_CLASS_IMPL(TInspectorPropertyValueColumn)
KV_CLASS_IMPL(TInspectorColumns)
KV_CLASS_IMPL(TInspectorView)
KV_CLASS_IMPL(TPropertiesInspectorView)
KV_CLASS_IMPL(TEventsInspectorView)
KV_CLASS_IMPL(TmethodsInspectorView)
KV_CLASS_IMPL(TInspectorViews)

namespace {

template <class I> bool NodeIs(const Ref<IInspectorNode>& ANode) { return ANode.Query<I>().Assigned(); }

// Gives nil both for a row without a member and for a member without a description, so callers
// have to test the result.
Ref<IMemberInfo> DescriptionOf(const Ref<IInspectorNode>& ANode) {
  Ref<IInspectorMember> member = ANode->GetMember();
  return member ? member->GetMember() : nullptr;
}

// Only the letters a to z are upper-cased, character by character.
String SortKey(const String& AName) {
  String key = AName;
  // Upper-casing also decides where an underscore falls: as 0x5F it sorts after Z (0x5A), not
  // before a (0x61).
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

// The test is a plain function pointer, so a lambda passed here cannot capture. A nil list counts
// as no match.
bool AnySub(const Ref<IInspectorNodes>& ASubs, bool (*ATest)(const Ref<IInspectorNode>&)) {
  if (ASubs)
    for (int32_t i = 0; i < ASubs->GetCount(); ++i)
      if (ATest(ASubs->GetItem(i))) return true;
  return false;
}

bool HasItems(const Ref<IInspectorNodes>& AList) { return AList && AList->GetCount() > 0; }

} // namespace

// AInspector is a plain pointer that the view does not own, and SetActiveNode allows for nil. The
// name column goes in first; a derived constructor adds further columns after it.
TInspectorView::TInspectorView(String AName, Ref<IInspectorFilter> AFilter, TInspectorNodesHostBase* AInspector)
    : FInspector(AInspector), FName(std::move(AName)), FColumns(TInspectorColumns::Create()),
      FFilter(std::move(AFilter)) {
  FColumns->Add(TInspectorNameColumn::Create());
}

// The predicates themselves let categories through, because FilterNodes must first receive a
// category before it can flatten it. That is why the Categorize test stands here and not in
// GetFilterFunction.
bool TInspectorView::AcceptsNode(const Ref<IInspectorNode>& ANode) {
  if (!FFilter->GetByCategories() && NodeIs<IInspectorCategoryNode>(ANode)) return false;
  return GetFilterFunction()(ANode);
}

void TInspectorView::SetActiveNode(const Ref<IInspectorNode>& AValue) {
  if (AValue == FActiveNode) return;
  // Stored before the host is told, so a handler that asks for the active node gets the new one.
  FActiveNode = AValue;
  if (FInspector) FInspector->DoInspectorItemSelectionChanged();
}

TInspectorView::TFilterState TInspectorView::FilterState() {
  TFilterState state;
  const String text = FFilter->GetFilter();
  if (!text.empty()) state.Mask = TWordsMatch::Create(text);
  state.ShowPublic = FFilter->GetShowPublic();
  state.BindingsOnly = FFilter->GetBindingsOnly();
  return state;
}

// Works in mutual recursion with FilterNodes: a category's sub-rows are filtered, flattened and
// sorted there first, then appended here at the category's place.
void TInspectorView::Flatten(const Ref<IInspectorNodes>& ANodes, const Ref<IInspectorNodes>& AList) {
  for (int32_t i = 0; i < ANodes->GetCount(); ++i) {
    Ref<IInspectorNode> node = ANodes->GetItem(i);
    if (NodeIs<IInspectorCategoryNode>(node)) {
      if (Ref<IInspectorNodes> subs = node->GetSubNodes(true)) Flatten(FilterNodes(subs, true), AList);
      continue;
    }
    Ref<IMemberInfo> info = DescriptionOf(node);
    bool present = false;
    for (int32_t k = 0; k < AList->GetCount() && !present; ++k) {
      Ref<IMemberInfo> other = DescriptionOf(AList->GetItem(k));
      // The name alone decides here, while the merge in FilterNodes also compares types. A row
      // without a description matches nothing and is added each time.
      present = info && other && other->GetName() == info->GetName();
    }
    if (!present) AList->Add(node);
  }
}

Ref<IInspectorNodes> TInspectorView::FilterNodes(const Ref<IInspectorNodes>& ANodes, bool ASortable) {
  // 1. The predicate.
  const TInspectorNodePredicate accepts = GetFilterFunction();
  Ref<IInspectorNodes> list = TInspectorNodes::Create();
  for (int32_t i = 0; i < ANodes->GetCount(); ++i)
    if (accepts(ANodes->GetItem(i))) list->Add(ANodes->GetItem(i));
  // 2. Categories flattened while Categorize is up.
  if (!FFilter->GetByCategories()) {
    Ref<IInspectorNodes> flat = TInspectorNodes::Create();
    Flatten(list, flat);
    list = flat;
  }
  // 3. Re-declared members once, then by name.
  if (ASortable && FSort) {
    struct TKept {
      Ref<IInspectorNode> Node;
      Ref<IMemberInfo> Info;  // nil for a row without a member description
      String Name;            // the description's name
      Ref<ITypeInfo> Type;
    };
    std::vector<TKept> kept;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      TKept k{list->GetItem(i), DescriptionOf(list->GetItem(i)), String(), nullptr};
      if (k.Info) {
        k.Name = k.Info->GetName();
        k.Type = k.Info->GetTypeInfo();
      }
      auto same = kept.end();
      if (k.Info)
        same = std::find_if(kept.begin(), kept.end(), [&](const TKept& AKept) {
          // A nil type on either side prevents a match, so such rows stay side by side.
          return AKept.Info && AKept.Name == k.Name && AKept.Type && k.Type && AKept.Type->IsSame(k.Type);
        });
      if (same == kept.end()) {
        kept.push_back(std::move(k));
      } else if (same->Info->GetVisibility() == mvPublic) {
        kept.erase(same);
        kept.push_back(std::move(k));
      }
    }
    std::vector<std::pair<String, Ref<IInspectorNode>>> keyed;
    keyed.reserve(kept.size());
    // Keys are built once per row instead of in each comparison. The stable sort leaves rows with
    // equal keys, such as Left and LEFT, in their incoming order.
    for (const TKept& k : kept) keyed.emplace_back(SortKey(k.Node->GetName()), k.Node);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    list = TInspectorNodes::Create();
    for (const auto& k : keyed) list->Add(k.second);
  }
  return list;
}

// ---------------------------------------------------------------------------
// The three views

TPropertiesInspectorView::TPropertiesInspectorView(Ref<IInspectorFilter> AFilter, TInspectorNodesHostBase* AInspector)
    : TInspectorView("Properties", std::move(AFilter), AInspector) {
  FColumns->Add(TInspectorPropertyValueColumn::Create());
}

TInspectorNodePredicate TPropertiesInspectorView::GetFilterFunction() {
  const TFilterState state = FilterState();
  return [state](const Ref<IInspectorNode>& N) {
    const bool category = NodeIs<IInspectorCategoryNode>(N);
    if (!category && !NodeIs<IPropertyInspectorNode>(N)) return false;
    if (!state.Allowed(N->GetVisibility())) return false;
    Ref<IInspectorNodes> subs = N->GetSubNodes(true);
    // A category goes only when its list exists and is empty; a nil list leaves it in, unlike the
    // container test in MakeLeafPredicate.
    if (category && subs && subs->GetCount() == 0) return false;
    if (Ref<IInspectorMember> member = N->GetMember())
      if (Ref<IMemberEditor> editor = member->GetEditor())
        if (!editor->GetIsVisible()) return false;
    if (state.BindingsOnly && !N->GetCanBindInherited() &&
        !AnySub(subs, [](const Ref<IInspectorNode>& S) { return S->GetCanBindInherited(); }))
      return false;
    if (!state.Mask) return true;
    // A parent whose own name does not match is kept for its sub-rows, so that a match beneath it
    // can be reached.
    return state.Mask->Matches(N->GetName()) || HasItems(subs);
  };
}

// The Events and Methods predicate: AIsLeaf tells the leaf rows; with
// AAnyLeafVisibility public leaves stay whatever Show Public says.
static TInspectorNodePredicate MakeLeafPredicate(Ref<IMatches> AMask, bool AShowPublic, bool ABindingsOnly,
                                                 bool (*AIsLeaf)(const Ref<IInspectorNode>&), bool AAnyLeafVisibility) {
  return [=](const Ref<IInspectorNode>& N) {
    const bool leaf = AIsLeaf(N);
    // The leaf test wins: a row that is both a leaf and a property row is treated as a leaf.
    const bool container = !leaf && (NodeIs<IInspectorCategoryNode>(N) || NodeIs<IPropertyInspectorNode>(N));
    if (!leaf && !container) return false;
    const TMemberVisibility v = N->GetVisibility();
    // With Show Public up, a public method passes because leaf and AAnyLeafVisibility are both
    // true, but a public property row acting as container does not.
    const bool allowed = v == mvPublished || ((AShowPublic || (leaf && AAnyLeafVisibility)) && v == mvPublic);
    if (!allowed) return false;
    Ref<IInspectorNodes> subs = N->GetSubNodes(true);
    if (container && !HasItems(subs)) return false;
    if (ABindingsOnly && !N->GetCanBind() && !AnySub(subs, [](const Ref<IInspectorNode>& S) { return S->GetCanBind(); }))
      return false;
    // A container that gets this far has sub-rows, so its own name is not put to the mask.
    if (!AMask || container) return true;
    return AMask->Matches(N->GetName());
  };
}

TInspectorNodePredicate TEventsInspectorView::GetFilterFunction() {
  const TFilterState state = FilterState();
  return MakeLeafPredicate(state.Mask, state.ShowPublic, state.BindingsOnly, &NodeIs<IEventInspectorNode>, false);
}

TInspectorNodePredicate TmethodsInspectorView::GetFilterFunction() {
  const TFilterState state = FilterState();
  return MakeLeafPredicate(state.Mask, state.ShowPublic, state.BindingsOnly, &NodeIs<IMethodInspectorNode>, true);
}

// The order is a contract with the form, which passes its tab index on as the view index. All the
// views share one filter object.
Ref<IInspectorViews> CreateInspectorViews(const Ref<IInspectorFilter>& AFilter, TInspectorNodesHostBase* AInspector) {
  Ref<IInspectorViews> views = TInspectorViews::Create();
  views->Add(TPropertiesInspectorView::Create(AFilter, AInspector));
  views->Add(TEventsInspectorView::Create(AFilter, AInspector));
  views->Add(TmethodsInspectorView::Create(AFilter, AInspector));
  return views;
}

} // namespace Korvane
