// The inspector's three views (Properties, Events, Methods) and the filter
// chain through which each shows the rows.
//
// FilterNodes, in stages: the view's predicate (asked afresh on every call);
// with Categorize up, categories are flattened (their shown rows in their
// place, a member standing in several categories once, at its first place);
// when the list may be sorted, a member re-declared by a class is kept once,
// the published declaration replacing a public one, and the rows are sorted
// by name (letters a to z compared upper-cased). The result is a snapshot.
//
// Predicates: a words matcher from the filter text (none when empty);
// visibilities published, and public too with Show Public down.
// - Properties: category and property rows of an allowed visibility; an
//   empty category goes; a row whose editor is not visible goes; with
//   Bindable Only a row goes unless it or a shown sub-row can be bound
//   (directly or below); with a mask a row stays when its name matches or it
//   has a shown sub-row.
// - Events (Methods): category and property rows as containers, which stay
//   only with a shown sub-row, and event (method) rows; with Bindable Only a
//   row goes unless it or a shown sub-row can itself be bound; with a mask an
//   event (method) row stays when its name matches. Method rows stay public
//   or published whatever Show Public says.
// A category row is never accepted while Categorize is up.
//
// Main thread only.
#pragma once

#include <functional>

#include "Inspector.Nodes.h"

namespace Korvane {

struct IInspectorFilter : IInterface {
  KV_GUID(IInspectorFilter, "{7FEC0BA3-A090-437D-928D-2C2B6FD78F5E}")
  virtual String GetFilter() = 0;
  virtual bool GetByCategories() = 0;
  virtual bool GetShowPublic() = 0;
  virtual bool GetBindingsOnly() = 0;
};

class TInspectorColumn : public TInterfacedObject, public IInspectorColumn {
  KV_CLASS(TInspectorColumn, TInterfacedObject, IInspectorColumn)
public:
  float GetWidth() override { return FWidth; }
  void SetWidth(float AValue) override { FWidth = AValue; }

private:
  float FWidth = 0.5f;
};
class TInspectorNameColumn : public TInspectorColumn {
  KV_CLASS(TInspectorNameColumn, TInspectorColumn)
};
class TInspectorPropertyValueColumn : public TInspectorColumn {
  KV_CLASS(TInspectorPropertyValueColumn, TInspectorColumn)
};

extern template class TArrayList<Ref<IInspectorColumn>, IInspectorColumns>;
class TInspectorColumns : public TArrayList<Ref<IInspectorColumn>, IInspectorColumns> {
  using TBase = TArrayList<Ref<IInspectorColumn>, IInspectorColumns>;
  KV_CLASS(TInspectorColumns, TBase, IInspectorColumns)
};

using TInspectorNodePredicate = std::function<bool(const Ref<IInspectorNode>&)>;

class TInspectorView : public TInterfacedObject, public IInspectorView {
  KV_CLASS(TInspectorView, TInterfacedObject, IInspectorView)
public:
  TInspectorView(String AName, Ref<IInspectorFilter> AFilter, TInspectorNodesHostBase* AInspector);
  Ref<IInspectorColumns> GetColumns() override { return FColumns; }
  bool AcceptsNode(const Ref<IInspectorNode>& ANode) override;
  Ref<IInspectorNode> GetActiveNode() override { return FActiveNode; }
  void SetActiveNode(const Ref<IInspectorNode>& AValue) override;
  bool GetIsFiltered() override { return !FFilter->GetFilter().empty(); }
  Ref<IInspectorNodes> FilterNodes(const Ref<IInspectorNodes>& ANodes, bool ASortable) override;
  virtual TInspectorNodePredicate GetFilterFunction() {
    return [](const Ref<IInspectorNode>&) { return false; };
  }
  const String& GetName() const noexcept { return FName; }

protected:
  // What the predicates share: the mask (nil without filter text) and the allowed visibilities.
  struct TFilterState {
    Ref<IMatches> Mask;
    bool ShowPublic = false;
    bool BindingsOnly = false;
    bool Allowed(TMemberVisibility AVisibility) const {
      return AVisibility == mvPublished || (ShowPublic && AVisibility == mvPublic);
    }
  };
  TFilterState FilterState();

  TInspectorNodesHostBase* FInspector;
  String FName;
  Ref<IInspectorColumns> FColumns;
  Ref<IInspectorNode> FActiveNode;
  Ref<IInspectorFilter> FFilter;
  bool FSort = true;

private:
  void Flatten(const Ref<IInspectorNodes>& ANodes, const Ref<IInspectorNodes>& AList);
};

class TPropertiesInspectorView : public TInspectorView {
  KV_CLASS(TPropertiesInspectorView, TInspectorView)
public:
  TPropertiesInspectorView(Ref<IInspectorFilter> AFilter, TInspectorNodesHostBase* AInspector);
  TInspectorNodePredicate GetFilterFunction() override;
};

class TEventsInspectorView : public TInspectorView {
  KV_CLASS(TEventsInspectorView, TInspectorView)
public:
  TEventsInspectorView(Ref<IInspectorFilter> AFilter, TInspectorNodesHostBase* AInspector)
      : TInspectorView("Events", std::move(AFilter), AInspector) {}
  TInspectorNodePredicate GetFilterFunction() override;
};

class TmethodsInspectorView : public TInspectorView {
  KV_CLASS(TmethodsInspectorView, TInspectorView)
public:
  TmethodsInspectorView(Ref<IInspectorFilter> AFilter, TInspectorNodesHostBase* AInspector)
      : TInspectorView("Methods", std::move(AFilter), AInspector) {}
  TInspectorNodePredicate GetFilterFunction() override;
};

using IInspectorViewList = IArrayList<Ref<IInspectorView>>;
struct IInspectorViews : IInspectorViewList {
  KV_GUID(IInspectorViews, "{302958E5-6D66-412E-A6E9-95D4B97B3B42}")
};
extern template class TArrayList<Ref<IInspectorView>, IInspectorViews>;
class TInspectorViews : public TArrayList<Ref<IInspectorView>, IInspectorViews> {
  using TBase = TArrayList<Ref<IInspectorView>, IInspectorViews>;
  KV_CLASS(TInspectorViews, TBase, IInspectorViews)
};

// The three views in tab order, over AFilter.
Ref<IInspectorViews> CreateInspectorViews(const Ref<IInspectorFilter>& AFilter, TInspectorNodesHostBase* AInspector);

} // namespace Korvane
