// A headless host for the inspector's rows: the three views over a filter
// the test sets, the top-level rows built from an inspector's members, rows
// laid out as the grid lays them out, and a log of what the rows ask for.
#pragma once

#include "InspectorTestClasses.h"
#include "Inspector.Views.h"

namespace Korvane::InspectorTest {

class TFakeFilter : public TInterfacedObject, public IInspectorFilter {
  KV_CLASS_INLINE(TFakeFilter, TInterfacedObject, IInspectorFilter)
public:
  String GetFilter() override { return Filter; }
  bool GetByCategories() override { return ByCategories; }
  bool GetShowPublic() override { return ShowPublic; }
  bool GetBindingsOnly() override { return BindingsOnly; }
  String Filter;
  bool ByCategories = true, ShowPublic = true, BindingsOnly = false;
};

// Answers that exactly the members named in Bindable can be bound.
class TNamedBindings : public TInspectorBindingService {
public:
  explicit TNamedBindings(std::vector<String> ABindable)
      : Bindable(std::move(ABindable)), FOld(SetInspectorBindingService(this)) {}
  ~TNamedBindings() override { SetInspectorBindingService(FOld); }
  bool HasAvailableBindings(const TPublishedProperty* P, bool, bool, bool) override {
    return P && std::find(Bindable.begin(), Bindable.end(), P->Name()) != Bindable.end();
  }
  bool HasAvailableBindings(const TTypeInfo*, bool, bool, bool) override { return false; }
  bool HasAvailableBindings(const TPublishedMethod*, bool, bool, bool) override { return false; }
  std::vector<String> Bindable;

private:
  TInspectorBindingService* FOld;
};

class TFakeHost : public TInspectorNodesHostBase {
public:
  explicit TFakeHost(TObjectInspector* AInspector);
  // Builds the top-level rows anew, taking over the old rows' state as the grid does.
  void Rebuild();
  // Drops every cached filter result (a filter or view change).
  void InvalidateCaches();
  // The shown rows top to bottom, "name/level" each, sub-rows of expanded rows included.
  String Rows();
  // The shown row whose full member path is APath (nil when none).
  Ref<IInspectorNode> Row(const String& APath);
  // The shown top-level rows.
  Ref<IInspectorNodes> Shown() { return GetCurrentView()->FilterNodes(FNodes, true); }

  Ref<IInspectorView> GetCurrentView() override { return FViews->GetItem(FViewIndex); }
  int32_t GetViewIndex() override { return FViewIndex; }
  Ref<IInspectorNodes> GetTopNodes() override { return FNodes; }
  int32_t GetNodeTop(const Ref<IInspectorNode>& ANode) override;
  int32_t GetClientWidth() override { return Width; }
  int32_t GetFontHeight() override { return 16; }
  void InvalidateNode(const Ref<IInspectorNode>& ANode) override { Log.push_back("invalidate " + ANode->GetName()); }
  void Invalidate() override { Log.push_back("invalidate all"); }
  void UpdateHeight() override { Log.push_back("height"); }
  void SetFocus() override { Log.push_back("focus"); }
  bool GetFocused() override { return false; }
  Ref<IInspectorNode> GetHighlightedNode() override { return FHighlighted; }
  void SetHighlightedNode(const Ref<IInspectorNode>& ANode) override { FHighlighted = ANode; }
  bool GetInNameSearch() override { return InNameSearch; }
  String GetSearchString() override { return SearchString; }
  void PositionCaret(const Ref<IInspectorNode>&) override {}
  int32_t GetScrollOffset() override { return ScrollOffset; }
  int32_t GetScrollClientHeight() override { return ScrollClientHeight; }
  void ScrollTo(int32_t ATop) override { Log.push_back("scroll " + IntToStr(ATop)); }
  void DoSelectEditor(const Ref<IInspectorNode>& ANode) override { Log.push_back("choose " + ANode->GetName()); }
  void DoInspectorItemSelectionChanged() override {}
  Ref<IPaintObjects> GetPaintObjects() override { return PaintObjects; }
  TControl* GetHostControl() override { return nullptr; }
  void FreeInplaceEditorButtons() override {}
  void CreateBindingButton(const Ref<IInspectorNode>& ANode) override { Log.push_back("bind " + ANode->GetName()); }
  void CreateResetButton(const Ref<IInspectorNode>&) override {}
  void FreeBindingAndResetButtons() override {}
  void CreateEditorButtons(const Ref<IInspectorNode>&, const Ref<IMemberEditor>&) override {}
  void ArrangeButtons(const Ref<IInspectorNode>&, const TCXRect&) override {}
  void ActivateInplaceEdit(const Ref<IInspectorNode>& ANode, const Ref<IPropertyEditor>&, bool) override {
    Log.push_back("edit " + ANode->GetName());
  }
  void DeactivateInplaceEdit() override {}
  void PopulateEditor(bool) override {}

  Ref<TFakeFilter> Filter = TFakeFilter::Create();
  int32_t FViewIndex = 0;
  int32_t Width = 300;
  int32_t ScrollOffset = 0, ScrollClientHeight = 1000;
  std::vector<String> Log;
  Ref<IPaintObjects> PaintObjects;
  bool InNameSearch = false;
  String SearchString;

private:
  void RowsOf(const Ref<IInspectorNodes>& AShown, String& AText);
  TObjectInspector* FInspector;
  Ref<IInspectorViews> FViews;
  Ref<IInspectorNodes> FNodes;
  Ref<IInspectorNode> FHighlighted;
};

} // namespace Korvane::InspectorTest
