// The object inspector's rows (nodes), the host they talk to, and the
// registry that picks a row's class from its member's current editor.
//
// Rows
// - One node per inspector member; sub-nodes are built on first request from
//   the member's sub-members and kept until InvalidateSubNodes; what the
//   current view shows of them (filtered, sorted) is a cache dropped by
//   InvalidateCaches.
// - Expansion is kept per view (0 Properties, 1 Events, 2 Methods); while the
//   view is filtered every node reads expanded and the expanders do nothing.
//   Category nodes start expanded in all three views.
// - Level: the ancestors the view accepts that are no category nodes.
// - Geometry (host co-ordinates; L level, W client width, T the row's top
//   from the host, H the row height): the row and its name area start at
//   x = L*16 + 33; a property row's value column at round(W * first column
//   share) + L*16 + 17 when the view has a value column (else it is empty at
//   the right edge); the name rectangle ends where the value starts; the
//   name text leaves 16 pixels for the pin image of a bindable member; the
//   editor may adjust the edit and the name text rectangles. The divider is
//   hit within 3 pixels of the pixel left of the value column; dragging it
//   sets the view's first column share to (X - (L+1)*16 - 1) / W, kept in
//   0.1 .. 0.9.
// - Keyboard order: next enters an expanded row's first shown sub-row, else
//   the next sibling, else the parent's next; previous lands on the previous
//   sibling's deepest last shown row, else the parent.
// - After a rebuild a new node takes over the old node's expansion (and a
//   property node its open in-place form) and becomes active again when its
//   full member path was the active one.
// - A member whose editor supports no registered interface (the hidden
//   editor) gets a plain TInspectorNode, which no view accepts.
//
// Painting: the host calls Paint on each shown top-level row with the
// indentation 32 and its client width, the graphics translated to the row's
// top; a row paints itself from the host's paint objects only (nothing is
// kept between paints), adds its height to the running top, moves the
// graphics down by it and, when expanded, paints its shown sub-rows
// (category members at the same indentation, sub-properties 16 further in;
// event and method rows have none). Selected (the view's active row),
// highlighted (the host's) and plain rows take those looks of their item
// set: categories the category set, public properties and public events the
// public set, the others the basic set. The gutter holds the expander, the
// editor choice and the edit (or, in a name search, the search) picture; a
// bindable row that is not selected shows its pin picture grayed, a row off
// its default the grayed reset picture and its value in the modified font;
// read-only values are dimmed; a value of several lines is squeezed into the
// row; method rows show their parameters dimmed after the name. A property
// row with its in-place form open is as tall as the row and the form, and
// paints the band beside the form in its gutter and plain background.
//
// The row kinds answer IInspectorNode and, beside it, their own interface
// (IPropertyInspectorNode, IInspectorCategoryNode, IEventInspectorNode,
// IMethodInspectorNode), each queried on its own.
//
// The host (TInspectorNodesHostBase) is the grid control; this unit needs
// only the operations declared there, so tests run rows on a fake host.
//
// Main thread only.
#pragma once

#include <array>
#include <map>

#include "Inspector.Members.h"

namespace Korvane {

class TInspectorNode;
class TInspectorNodesHostBase;
struct IInspectorNode;
struct IInspectorView;
struct IInspectorNodes;

struct IViewStates : IInterface {
  KV_GUID(IViewStates, "{0BDAB5B6-1197-4361-9823-437451C4052D}")
  virtual bool GetState(int32_t AView) = 0;
  virtual void SetState(int32_t AView, bool AValue) = 0;
  virtual void Assign(const Ref<IViewStates>& AStates) = 0;
};

class TViewStates : public TInterfacedObject, public IViewStates {
  KV_CLASS(TViewStates, TInterfacedObject, IViewStates)
public:
  bool GetState(int32_t AView) override;
  void SetState(int32_t AView, bool AValue) override { FStates[AView] = AValue; }
  void Assign(const Ref<IViewStates>& AStates) override;

private:
  std::map<int32_t, bool> FStates;
};

struct IInspectorNode : IInterface {
  KV_GUID(IInspectorNode, "{9A073375-3C98-4F64-A6B6-BBEFC127123A}")
  virtual TInspectorNode* GetInstance() = 0;
  virtual Ref<IInspectorNode> GetNextNode(bool AInChildren) = 0;
  virtual Ref<IInspectorNode> GetPrevNode() = 0;
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetTotalHeight() = 0;
  virtual bool TryReassign(const Ref<IInspectorMember>& AMember) = 0;
  virtual void Paint(TCXGraphics& AGraphics, int32_t AIndent, const Ref<IInspectorView>& AView, int32_t& ATop,
                     int32_t AWidth) = 0;
  virtual bool GetCanExpand() = 0;
  virtual bool GetIsExpandable() = 0;
  virtual bool GetIsExpanded() = 0;
  virtual void SetIsExpanded(bool AValue) = 0;
  virtual Ref<IInspectorNodes> GetSubNodes(bool APopulate) = 0;
  virtual bool HighlightTest(int32_t& ATop, const Ref<IInspectorView>& AView, const TPoint& AMousePos) = 0;
  virtual bool MouseDown(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y) = 0;
  virtual bool MouseUp(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y) = 0;
  virtual bool MouseMove(TDesignShiftState AShift, int32_t X, int32_t Y) = 0;
  virtual TMemberVisibility GetVisibility() = 0;
  virtual Ref<IMemberEditors> GetEditors() = 0;
  virtual void ScrollToView() = 0;
  virtual void Activate(bool ASetFocus) = 0;
  virtual void Deactivate() = 0;
  virtual void UpdateInplaceColor() = 0;
  virtual void UpdateInplaceRect() = 0;
  virtual TCXRect GetNodeRect() = 0;
  virtual int32_t GetLevel() = 0;
  virtual TCXRect GetNameTextRect() = 0;
  virtual String GetName() = 0;
  virtual Ref<IInspectorNode> GetParentNode() = 0;
  virtual bool NameStartsWith(const String& AValue) = 0;
  virtual bool GetCanBind() = 0;
  virtual bool GetCanBindInherited() = 0;
  virtual Ref<IRZRegisteredBindings> GetAvailableBindings() = 0;
  virtual Ref<IArrayList<TRZBasicPinBinding*>> GetBindings() = 0;
  virtual void RemoveBinding() = 0;
  virtual void AddBinding(const Ref<IRZRegisteredBinding>& ABinding) = 0;
  virtual Ref<IInspectorMember> GetMember() = 0;
  virtual bool VertLineHit(int32_t X, int32_t Y) = 0;
  virtual bool SizeColumn(int32_t X) = 0;
  virtual void InvalidateValue(bool ASetFocus) = 0;
  virtual void InvalidateMember() = 0;
  virtual void InvalidateCaches() = 0;
  virtual void InvalidateSubNodes() = 0;
  virtual String GetFullMemberPath() = 0;
  virtual int32_t GetEditorIndex() = 0;
  virtual void SetEditorIndex(int32_t AValue) = 0;
  virtual bool GetIsReadOnly() = 0;
  virtual bool GetIsDefault() = 0;
  virtual void AssignState(const Ref<IInspectorNode>& AOtherNode, const String& AActiveNodePath) = 0;
};

struct IPropertyInspectorNode : IInterface {
  KV_GUID(IPropertyInspectorNode, "{701DC5F8-E3FF-4FE3-A7A8-B02F0CEB730A}")
  virtual TCXRect GetValueRectangle() = 0;
  virtual TCXRect GetEditRectangle() = 0;
};
struct IInspectorCategoryNode : IInterface {
  KV_GUID(IInspectorCategoryNode, "{E3F853F6-6CF8-4C5B-9F69-9490ED768A26}")
};
struct IEventInspectorNode : IInterface {
  KV_GUID(IEventInspectorNode, "{4199F4E0-1FDF-4FF5-BEFA-4E7919D05A41}")
};
struct IMethodInspectorNode : IInterface {
  KV_GUID(IMethodInspectorNode, "{A17A43B1-522D-4A7C-96A8-FD2E9F85FE37}")
};

struct IInspectorNodes : IArrayList<Ref<IInspectorNode>> {
  KV_GUID(IInspectorNodes, "{F12288A6-0C3A-416C-AD29-0AFADB828C60}")
  virtual Ref<IInspectorNode> GetNextNode(const Ref<IInspectorView>& ACurrentView, const Ref<IInspectorNode>& ANode) = 0;
  virtual Ref<IInspectorNode> GetPrevNode(const Ref<IInspectorView>& ACurrentView, const Ref<IInspectorNode>& ANode) = 0;
};

// Node lists are compiled once, in Inspector.Nodes.cpp.
KV_ARRAY_LIST_INSTANCES(extern, Ref<IInspectorNode>)
extern template class TArrayList<Ref<IInspectorNode>, IInspectorNodes>;

// A node list; AParentNode (nil for the top list) decides whether the views
// may sort it (its editor's GetIsSortable).
class TInspectorNodes : public TArrayList<Ref<IInspectorNode>, IInspectorNodes> {
  using TBase = TArrayList<Ref<IInspectorNode>, IInspectorNodes>;
  KV_CLASS(TInspectorNodes, TBase, IInspectorNodes)
public:
  explicit TInspectorNodes(TInspectorNode* AParentNode = nullptr) : FParentNode(AParentNode) {}
  Ref<IInspectorNode> GetNextNode(const Ref<IInspectorView>& ACurrentView, const Ref<IInspectorNode>& ANode) override;
  Ref<IInspectorNode> GetPrevNode(const Ref<IInspectorView>& ACurrentView, const Ref<IInspectorNode>& ANode) override;
  // What the view shows of this list.
  Ref<IInspectorNodes> Shown(const Ref<IInspectorView>& AView);

private:
  TInspectorNode* FParentNode;
};

// ---------------------------------------------------------------------------
// Views, as the rows need them (Inspector.Views.h builds them)

struct IInspectorColumn : IInterface {
  KV_GUID(IInspectorColumn, "{33F1B4C8-C888-475E-8EEC-44DBB5A19FFB}")
  virtual float GetWidth() = 0;
  virtual void SetWidth(float AValue) = 0;
};
using IInspectorColumnList = IArrayList<Ref<IInspectorColumn>>;
struct IInspectorColumns : IInspectorColumnList {
  KV_GUID(IInspectorColumns, "{31EDAF01-93D6-4F86-9073-A2288DF32739}")
};

struct IInspectorView : IInterface {
  KV_GUID(IInspectorView, "{60B0EC5C-8CB3-432D-9FCB-B8356F75AED3}")
  virtual Ref<IInspectorColumns> GetColumns() = 0;
  virtual bool AcceptsNode(const Ref<IInspectorNode>& ANode) = 0;
  virtual Ref<IInspectorNode> GetActiveNode() = 0;
  virtual void SetActiveNode(const Ref<IInspectorNode>& AValue) = 0;
  virtual bool GetIsFiltered() = 0;
  // The nodes to show, in order (a snapshot taken now).
  virtual Ref<IInspectorNodes> FilterNodes(const Ref<IInspectorNodes>& ANodes, bool ASortable) = 0;
};

// ---------------------------------------------------------------------------
// Host

// What rows, views and the in-place edit ask of the grid that holds them.
class TInspectorNodesHostBase {
public:
  virtual ~TInspectorNodesHostBase() = default;
  virtual Ref<IInspectorView> GetCurrentView() = 0;
  virtual int32_t GetViewIndex() = 0;
  // The top-level nodes, unfiltered.
  virtual Ref<IInspectorNodes> GetTopNodes() = 0;
  virtual int32_t GetNodeTop(const Ref<IInspectorNode>& ANode) = 0;
  virtual int32_t GetClientWidth() = 0;
  virtual int32_t GetFontHeight() = 0;
  virtual void InvalidateNode(const Ref<IInspectorNode>& ANode) = 0;
  virtual void Invalidate() = 0;
  virtual void UpdateHeight() = 0;
  virtual void SetFocus() = 0;
  virtual bool GetFocused() = 0;
  virtual Ref<IInspectorNode> GetHighlightedNode() = 0;
  virtual void SetHighlightedNode(const Ref<IInspectorNode>& ANode) = 0;
  virtual bool GetInNameSearch() = 0;
  // What the name search has typed so far (empty when none).
  virtual String GetSearchString() = 0;
  virtual void PositionCaret(const Ref<IInspectorNode>& ANode) = 0;
  // The scroll box: its top offset (0 or negative when scrolled), client height, and a scroll to a row top.
  virtual int32_t GetScrollOffset() = 0;
  virtual int32_t GetScrollClientHeight() = 0;
  virtual void ScrollTo(int32_t ATop) = 0;
  // Opens the row's editor choice.
  virtual void DoSelectEditor(const Ref<IInspectorNode>& ANode) = 0;
  virtual void DoInspectorItemSelectionChanged() = 0;
  virtual Ref<IPaintObjects> GetPaintObjects() = 0;
  virtual TControl* GetHostControl() = 0;
  // In-place buttons and edit of the active row.
  virtual void FreeInplaceEditorButtons() = 0;
  virtual void CreateBindingButton(const Ref<IInspectorNode>& ANode) = 0;
  virtual void CreateResetButton(const Ref<IInspectorNode>& ANode) = 0;
  virtual void FreeBindingAndResetButtons() = 0;
  // Adds a button of every registered association the editor supports.
  virtual void CreateEditorButtons(const Ref<IInspectorNode>& ANode, const Ref<IMemberEditor>& AEditor) = 0;
  virtual void ArrangeButtons(const Ref<IInspectorNode>& ANode, const TCXRect& AEditRect) = 0;
  virtual void ActivateInplaceEdit(const Ref<IInspectorNode>& ANode, const Ref<IPropertyEditor>& AEditor,
                                   bool ASetFocus) = 0;
  virtual void DeactivateInplaceEdit() = 0;
  virtual void PopulateEditor(bool ASetFocus) = 0;
};

// ---------------------------------------------------------------------------
// Nodes

class TMemberUIUpdate : public TInterfacedObject, public IMemberUIUpdate {
  KV_CLASS(TMemberUIUpdate, TInterfacedObject, IMemberUIUpdate)
public:
  explicit TMemberUIUpdate(TInspectorNode* AOwner) : FOwner(AOwner) {}
  void ActivateEditor() override;
  void InvalidateMember() override;
  void InvalidateValue(bool ASetFocus) override;
  void InvalidateFull() override;
  // The node goes: later calls do nothing.
  void Detach() { FOwner = nullptr; }

private:
  TInspectorNode* FOwner;
};

class TInspectorNode : public TInterfacedObject, public IInspectorNode {
  KV_CLASS(TInspectorNode, TInterfacedObject, IInspectorNode)
public:
  using KV_Constructors = TConstructors<
      TArgs<TInspectorNodesHostBase*, TFunc<int32_t>, TInspectorNode*, Ref<IInspectorMember>>>;
  TInspectorNode(TInspectorNodesHostBase* AInspector, TFunc<int32_t> AGetHeight, TInspectorNode* AParentNode,
                 Ref<IInspectorMember> AMember);
  ~TInspectorNode() override;

  TInspectorNode* GetInstance() override { return this; }
  Ref<IInspectorNode> GetNextNode(bool AInChildren) override;
  Ref<IInspectorNode> GetPrevNode() override;
  int32_t GetHeight() override;
  int32_t GetTotalHeight() override;
  bool TryReassign(const Ref<IInspectorMember>&) override { return false; }
  void Paint(TCXGraphics& AGraphics, int32_t AIndent, const Ref<IInspectorView>& AView, int32_t& ATop,
             int32_t AWidth) override;
  bool GetCanExpand() override;
  bool GetIsExpandable() override { return false; }
  bool GetIsExpanded() override;
  void SetIsExpanded(bool AValue) override;
  Ref<IInspectorNodes> GetSubNodes(bool) override { return nullptr; }
  bool HighlightTest(int32_t& ATop, const Ref<IInspectorView>& AView, const TPoint& AMousePos) override;
  bool MouseDown(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y) override;
  bool MouseUp(TDesignMouseButton, TDesignShiftState, int32_t, int32_t) override { return false; }
  bool MouseMove(TDesignShiftState, int32_t, int32_t) override { return false; }
  TMemberVisibility GetVisibility() override { return mvPublished; }
  Ref<IMemberEditors> GetEditors() override { return nullptr; }
  void ScrollToView() override;
  void Activate(bool ASetFocus) override;
  virtual void ActivateEditor();
  void Deactivate() override {}
  void UpdateInplaceColor() override;
  void UpdateInplaceRect() override;
  TCXRect GetNodeRect() override { return GetNameRectangle(); }
  int32_t GetLevel() override;
  virtual TCXRect GetNameRectangle();
  TCXRect GetNameTextRect() override { return GetNameRectangle(); }
  String GetName() override { return String(); }
  Ref<IInspectorNode> GetParentNode() override { return FParentNode; }
  bool NameStartsWith(const String& AValue) override;
  bool GetCanBind() override { return false; }
  bool GetCanBindInherited() override { return false; }
  Ref<IRZRegisteredBindings> GetAvailableBindings() override { return TRZRegisteredBindings::Create(); }
  Ref<IArrayList<TRZBasicPinBinding*>> GetBindings() override;
  void RemoveBinding() override {}
  void AddBinding(const Ref<IRZRegisteredBinding>&) override {}
  Ref<IInspectorMember> GetMember() override { return nullptr; }
  bool VertLineHit(int32_t, int32_t) override { return false; }
  bool SizeColumn(int32_t) override { return false; }
  void InvalidateValue(bool ASetFocus) override;
  void InvalidateMember() override;
  virtual void InvalidateFull();
  void InvalidateCaches() override;
  void InvalidateSubNodes() override;
  String GetFullMemberPath() override;
  int32_t GetEditorIndex() override { return 0; }
  void SetEditorIndex(int32_t) override {}
  bool GetIsReadOnly() override { return true; }
  bool GetIsDefault() override { return true; }
  void AssignState(const Ref<IInspectorNode>& AOtherNode, const String& AActiveNodePath) override;

  TInspectorNodesHostBase* Inspector() const noexcept { return FInspector; }
  const Ref<IViewStates>& ExpandedStates() const noexcept { return FIsExpanded; }
  const Ref<IMemberUIUpdate>& UIUpdate() const noexcept { return FUIUpdate; }
  // The sub-node list when it is built (nil before).
  const Ref<IInspectorNodes>& BuiltSubNodes() const noexcept { return FSubNodes; }
  // The hot spots, in the node's own co-ordinates (Y from the row's top).
  TCXRect ExpanderRect();
  TCXRect EditorChoiceRect();

protected:
  static bool Contains(const TCXRect& ARect, int32_t X, int32_t Y) {
    return X >= ARect.X && X < ARect.X + ARect.Width && Y >= ARect.Y && Y < ARect.Y + ARect.Height;
  }
  // Toggles the expansion when the expander is hit; true when it was.
  bool ExpanderClick(int32_t X, int32_t Y);
  Ref<IInspectorView> View() { return FInspector->GetCurrentView(); }
  // The list this node stands in as the view sees it: the parent's, else the host's top list.
  Ref<IInspectorNodes> OwnerList();
  // Painting. The row height without an open in-place form.
  int32_t RowHeight() { return FGetHeight ? FGetHeight() : 16; }
  // The set's selected, highlighted or plain look for this row.
  Ref<IPaintObjectSet> RowLook(const Ref<IItemObjectSet>& ASet, const Ref<IInspectorView>& AView);
  // The search string's extent of AName under ARect's left, when the row is selected.
  void PaintSearch(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaint, const Ref<IInspectorView>& AView,
                   const String& AName, const TCXRect& ARect);
  // After the row: advances ATop and the graphics, updates the in-place colour and, when
  // APaintSubNodes and expanded, paints the shown sub-rows at ASubIndent.
  void FinishPaint(TCXGraphics& AGraphics, int32_t ASubIndent, const Ref<IInspectorView>& AView, int32_t& ATop,
                   int32_t AWidth, bool APaintSubNodes);

  TInspectorNode* FParentNode;
  TInspectorNodesHostBase* FInspector;
  Ref<IViewStates> FIsExpanded;
  Ref<IInspectorNodes> FSubNodes;
  Ref<IInspectorNodes> FFilteredSubNodes;
  Ref<IMemberUIUpdate> FUIUpdate;
  TFunc<int32_t> FGetHeight;
};
using TInspectorNodeClass = TClass;

class TInspectorMemberNode : public TInspectorNode {
  KV_CLASS(TInspectorMemberNode, TInspectorNode)
public:
  TInspectorMemberNode(TInspectorNodesHostBase* AInspector, TFunc<int32_t> AGetHeight, TInspectorNode* AParentNode,
                       Ref<IInspectorMember> AMember);
  bool GetIsExpandable() override;
  Ref<IInspectorNodes> GetSubNodes(bool APopulate) override;
  bool MouseDown(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y) override;
  bool MouseUp(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y) override;
  bool MouseMove(TDesignShiftState AShift, int32_t X, int32_t Y) override;
  TMemberVisibility GetVisibility() override;
  Ref<IMemberEditors> GetEditors() override { return FMember->GetEditors(); }
  void Activate(bool ASetFocus) override;
  void Deactivate() override;
  TCXRect GetNameTextRect() override;
  String GetName() override;
  bool NameStartsWith(const String& AValue) override;
  bool GetCanBind() override { return FMember->GetCanBind(); }
  bool GetCanBindInherited() override { return FMember->GetCanBindInherited(); }
  Ref<IRZRegisteredBindings> GetAvailableBindings() override { return FMember->GetAvailableBindings(); }
  Ref<IArrayList<TRZBasicPinBinding*>> GetBindings() override { return FMember->GetBindings(); }
  void RemoveBinding() override { FMember->RemoveBinding(); }
  void AddBinding(const Ref<IRZRegisteredBinding>& ABinding) override { FMember->AddBinding(ABinding); }
  Ref<IInspectorMember> GetMember() override { return FMember; }
  int32_t GetEditorIndex() override { return FMember->GetEditorIndex(); }
  void SetEditorIndex(int32_t AValue) override { FMember->SetEditorIndex(AValue); }
  void Paint(TCXGraphics& AGraphics, int32_t AIndent, const Ref<IInspectorView>& AView, int32_t& ATop,
             int32_t AWidth) override;

protected:
  Ref<IMemberEditor> Editor() { return FMember->GetEditor(); }
  // The expander's picture at (X, 0): empty, expanded or collapsed.
  void PaintExpander(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaint, int32_t X);
  // The edit (or search) picture at (X, 0), when the row is selected.
  void PaintSelectedMark(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaint, const Ref<IInspectorView>& AView,
                         int32_t X);
  // The grayed pin picture at (X, 0) of a bindable row that is not selected.
  void PaintPin(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaint, const Ref<IInspectorView>& AView, int32_t X);
  bool IsSelected(const Ref<IInspectorView>& AView);
  // Offers the name to an editor drawing it; true when the row is to draw it itself.
  bool OfferDrawName(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaint, const Ref<IPaintObjectSet>& ALook,
                     TCXRect& ARect);
  // Offers a name-area mouse event to an editor answering IMemberEditorMouse.
  template <class F> bool OfferName(F ACall);
  Ref<IInspectorMember> FMember;
};

class TInspectorCategoryNode : public TInspectorMemberNode, public IInspectorCategoryNode {
  KV_CLASS(TInspectorCategoryNode, TInspectorMemberNode, IInspectorCategoryNode)
public:
  TInspectorCategoryNode(TInspectorNodesHostBase* AInspector, TFunc<int32_t> AGetHeight, TInspectorNode* AParentNode,
                         Ref<IInspectorMember> AMember);
  TMemberVisibility GetVisibility() override { return mvPublished; }
  bool MouseDown(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y) override;
  void Activate(bool ASetFocus) override;
  void AddSubNode(const Ref<IInspectorNode>& ANode);
  void Paint(TCXGraphics& AGraphics, int32_t AIndent, const Ref<IInspectorView>& AView, int32_t& ATop,
             int32_t AWidth) override;
};

class TInspectorPropertyNode : public TInspectorMemberNode, public IPropertyInspectorNode {
  KV_CLASS(TInspectorPropertyNode, TInspectorMemberNode, IPropertyInspectorNode)
public:
  TInspectorPropertyNode(TInspectorNodesHostBase* AInspector, TFunc<int32_t> AGetHeight, TInspectorNode* AParentNode,
                         Ref<IInspectorMember> AMember);
  ~TInspectorPropertyNode() override;
  TCXRect GetValueRectangle() override;
  TCXRect GetEditRectangle() override;
  int32_t GetHeight() override;
  bool MouseDown(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y) override;
  bool MouseUp(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y) override;
  bool MouseMove(TDesignShiftState AShift, int32_t X, int32_t Y) override;
  void Activate(bool ASetFocus) override;
  void Deactivate() override;
  void UpdateInplaceColor() override;
  void UpdateInplaceRect() override;
  TCXRect GetNameRectangle() override;
  bool VertLineHit(int32_t X, int32_t Y) override;
  bool SizeColumn(int32_t X) override;
  void InvalidateValue(bool ASetFocus) override;
  void InvalidateFull() override;
  void InvalidateCaches() override;
  bool GetIsReadOnly() override;
  bool GetIsDefault() override;
  void AssignState(const Ref<IInspectorNode>& AOtherNode, const String& AActiveNodePath) override;
  void Paint(TCXGraphics& AGraphics, int32_t AIndent, const Ref<IInspectorView>& AView, int32_t& ATop,
             int32_t AWidth) override;

  bool HasSeparator();
  bool GetExpanded();
  void SetExpanded(bool AValue);
  const Ref<IInplaceForm>& InplaceForm() const noexcept { return FInplaceForm; }
  // The in-place toggle's hot spot, in the node's own co-ordinates.
  TCXRect InplaceToggleRect();

private:
  Ref<IPropertyEditorInplace> InplaceEditor();
  TCXRect InplaceFormRect();
  void ShowForm();
  void HideForm();

  Ref<IViewStates> FEditorStateByField;
  Ref<IInplaceForm> FInplaceForm;
  Ref<IRefreshMemberNotify> FRefreshMemberNotify;
};

class TInspectorFunctionTypeNode : public TInspectorMemberNode {
  KV_CLASS(TInspectorFunctionTypeNode, TInspectorMemberNode)
public:
  using TInspectorMemberNode::TInspectorMemberNode;
  void Activate(bool ASetFocus) override;
  void Paint(TCXGraphics& AGraphics, int32_t AIndent, const Ref<IInspectorView>& AView, int32_t& ATop,
             int32_t AWidth) override;

protected:
  // What follows the name in ARect: nothing for events.
  virtual void DrawExtText(TCXGraphics&, const Ref<IPaintObjects>&, const Ref<IPaintObjectSet>&, const TCXRect&) {}
};

class TInspectorEventNode : public TInspectorFunctionTypeNode, public IEventInspectorNode {
  KV_CLASS(TInspectorEventNode, TInspectorFunctionTypeNode, IEventInspectorNode)
public:
  using TInspectorFunctionTypeNode::TInspectorFunctionTypeNode;
};

class TInspectorMethodNode : public TInspectorFunctionTypeNode, public IMethodInspectorNode {
  KV_CLASS(TInspectorMethodNode, TInspectorFunctionTypeNode, IMethodInspectorNode)
public:
  using TInspectorFunctionTypeNode::TInspectorFunctionTypeNode;

protected:
  // The parameter text, dimmed.
  void DrawExtText(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaint, const Ref<IPaintObjectSet>& ALook,
                   const TCXRect& ARect) override;
};

// ---------------------------------------------------------------------------
// Registries

// Appends one association: editors answering AInterfaceID get rows of ANodeClass.
void AddEditorNodeType(const TGUID& AInterfaceID, TInspectorNodeClass ANodeClass);
// The class of the first association whose interface AInterface answers; TInspectorNode otherwise.
TInspectorNodeClass GetEditorNodeClass(const Ref<IInterface>& AInterface);
// A new row of the class the registry gives AMember's current editor.
Ref<IInspectorNode> CreateInspectorNode(TInspectorNodesHostBase* AInspector, const TFunc<int32_t>& AGetHeight,
                                        TInspectorNode* AParentNode, const Ref<IInspectorMember>& AMember);

using TInspectorButtonClass = TClass;
struct TEditorButtonAssociationItem {
  TGUID InterfaceID;
  TInspectorButtonClass ButtonClass;
};
// Appends one button association (the host creates the buttons).
void AddEditorButtonType(const TGUID& AInterfaceID, TInspectorButtonClass AButtonClass);
const std::vector<TEditorButtonAssociationItem>& GetEditorButtonTypes();

} // namespace Korvane
