/*
 * Keeps a list of top-level rows built from the inspector's members and walks it as a grid would
 * show it. Rebuild replaces the list and carries state over by member path; until its first call
 * there are no rows. The lookups start from Shown(), so they see filtered rows and descend only
 * into expanded ones.
 */
#include "FakeHost.h"

namespace Korvane::InspectorTest {

// Filter is declared before FViews, so it already exists when the views are created over it.
// AInspector is not owned and must outlive later Rebuild calls.
TFakeHost::TFakeHost(TObjectInspector* AInspector)
    : FInspector(AInspector), FViews(CreateInspectorViews(Filter, this)), FNodes(TInspectorNodes::Create()) {}

void TFakeHost::Rebuild() {
  Ref<IInspectorNodes> old = FNodes;
  Ref<IInspectorNode> active = GetCurrentView()->GetActiveNode();
  const String activePath = active ? active->GetFullMemberPath() : String();
  // Clears all views, not just the current one; activePath has to be read before this.
  for (int32_t v = 0; v < FViews->GetCount(); ++v) FViews->GetItem(v)->SetActiveNode(nullptr);
  FNodes = TInspectorNodes::Create();
  const Ref<IInspectorMembers>& members = FInspector->Members();
  for (int32_t i = 0; i < members->GetCount(); ++i)
    FNodes->Add(CreateInspectorNode(this, [this] { return GetFontHeight(); }, nullptr, members->GetItem(i)));
  InvalidateCaches();
  // A row whose path has no old counterpart keeps its fresh state.
  for (int32_t i = 0; i < FNodes->GetCount(); ++i)
    for (int32_t k = 0; k < old->GetCount(); ++k)
      if (FNodes->GetItem(i)->GetFullMemberPath() == old->GetItem(k)->GetFullMemberPath())
        FNodes->GetItem(i)->AssignState(old->GetItem(k), activePath);
  InvalidateCaches();
}

void TFakeHost::InvalidateCaches() {
  for (int32_t i = 0; i < FNodes->GetCount(); ++i) FNodes->GetItem(i)->InvalidateCaches();
}

// Sums the heights of the rows above ANode. With 20-high rows, the second sub-row of an expanded
// first row gives 20 + 20 = 40. A row that is not shown yields the total height.
int32_t TFakeHost::GetNodeTop(const Ref<IInspectorNode>& ANode) {
  int32_t top = 0;
  bool found = false;
  std::function<void(const Ref<IInspectorNodes>&)> walk = [&](const Ref<IInspectorNodes>& AList) {
    for (int32_t i = 0; i < AList->GetCount() && !found; ++i) {
      Ref<IInspectorNode> n = AList->GetItem(i);
      if (n == ANode) {
        found = true;
        return;
      }
      top += n->GetHeight();
      if (n->GetIsExpanded())
        if (Ref<IInspectorNodes> subs = n->GetSubNodes(true)) walk(subs);
    }
  };
  walk(Shown());
  return top;
}

void TFakeHost::RowsOf(const Ref<IInspectorNodes>& AShown, String& AText) {
  for (int32_t i = 0; i < AShown->GetCount(); ++i) {
    Ref<IInspectorNode> n = AShown->GetItem(i);
    if (!AText.empty()) AText += " ";
    AText += n->GetName() + "/" + IntToStr(n->GetLevel());
    if (n->GetIsExpanded())
      if (Ref<IInspectorNodes> subs = n->GetSubNodes(true)) RowsOf(subs, AText);
  }
}

String TFakeHost::Rows() {
  String text;
  RowsOf(Shown(), text);
  return text;
}

Ref<IInspectorNode> TFakeHost::Row(const String& APath) {
  Ref<IInspectorNode> found;
  std::function<void(const Ref<IInspectorNodes>&)> walk = [&](const Ref<IInspectorNodes>& AList) {
    for (int32_t i = 0; i < AList->GetCount() && !found; ++i) {
      Ref<IInspectorNode> n = AList->GetItem(i);
      if (n->GetFullMemberPath() == APath) {
        found = n;
        return;
      }
      if (n->GetIsExpanded())
        if (Ref<IInspectorNodes> subs = n->GetSubNodes(true)) walk(subs);
    }
  };
  walk(Shown());
  return found;
}

} // namespace Korvane::InspectorTest
