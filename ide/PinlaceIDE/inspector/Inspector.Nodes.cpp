/*
 * Builds, lays out, paints and drives the inspector's rows. A row's class is picked from the
 * interfaces its member's editor answers; a row makes its sub-rows lazily from the member, keeps
 * them, and caches a second list filtered by the current view. Painting and hit testing walk the
 * expanded tree top down, passing one running top position from row to row. Activating a row first
 * deactivates the view's active one, then sets up buttons and the in-place edit. Rows hand editors
 * a detachable callback object instead of themselves, so a late call finds no dead row.
 */
#include "Inspector.Nodes.h"

#include <cmath>
#include <unordered_map>

#include "RZBasicPins.h"
#include "RZPinBindingManager.h"

namespace Korvane {

KV_ARRAY_LIST_INSTANCES(, Ref<IInspectorNode>)
template class TArrayList<Ref<IInspectorNode>, IInspectorNodes>;

KV_CLASS_IMPL(TViewStates)
KV_CLASS_IMPL(TInspectorNodes)
KV_CLASS_IMPL(TMemberUIUpdate)
KV_CLASS_IMPL(TInspectorNode)
KV_CLASS_IMPL(TInspectorMemberNode)
KV_CLASS_IMPL(TInspectorCategoryNode)
KV_CLASS_IMPL(TInspectorPropertyNode)
KV_CLASS_IMPL(TInspectorFunctionTypeNode)
KV_CLASS_IMPL(TInspectorEventNode)
KV_CLASS_IMPL(TInspectorMethodNode)

namespace {

// Tests for an interface without keeping it: QueryInterface hands out a counted reference, which
// is given back at once. A null interface answers nothing.
bool Answers(IInterface* AInterface, const TGUID& AIID) {
  if (!AInterface) return false;
  void* p = nullptr;
  if (AInterface->QueryInterface(AIID, &p) != S_OK || !p) return false;
  static_cast<IInterface*>(p)->_Release();
  return true;
}

// Counts characters in UTF-8 text by skipping continuation bytes, whose top two bits are 10. The
// two bytes C3 A9 count as one: C3 masks to C0 and is counted, A9 masks to 80 and is not.
size_t CodePointCount(const String& AText) {
  size_t n = 0;
  for (unsigned char c : AText) n += (c & 0xC0) != 0x80;
  return n;
}

void DrawPicture(TCXGraphics& AGraphics, const CXBitmap& AImage, int32_t X, int32_t Y) {
  if (AImage) AGraphics.DrawImage(*AImage, float(X), float(Y));
}

// A null brush paints nothing, so a look may leave out a background.
void Fill(TCXGraphics& AGraphics, const Ref<TCXBrush>& ABrush, int32_t X, int32_t Y, int32_t W, int32_t H) {
  if (ABrush) AGraphics.FillRectangle(*ABrush, float(X), float(Y), float(W), float(H));
}

TCXRectF ToF(const TCXRect& R) { return {float(R.X), float(R.Y), float(R.Width), float(R.Height)}; }

bool IsCategory(const Ref<IInspectorNode>& ANode) { return Answers(ANode.Get(), IInspectorCategoryNode::IID); }

// Calls RefreshMember's procedure.
class TNodeRefreshNotify : public TInterfacedObject, public IRefreshMemberNotify {
  KV_CLASS_INLINE(TNodeRefreshNotify, TInterfacedObject, IRefreshMemberNotify)
public:
  explicit TNodeRefreshNotify(TProc<> AProc) : FProc(std::move(AProc)) {}
  void RefreshMember() override {
    if (FProc) FProc();
  }
  // Empties the callback before its row goes away. An editor may still hold this object by
  // reference, and a RefreshMember after this does nothing.
  void Detach() { FProc = nullptr; }

private:
  TProc<> FProc;
};

struct TNodeAssociation {
  TGUID InterfaceID;
  TInspectorNodeClass NodeClass;
};
// A function-local static is built on the first call, so a registration made while globals are
// still being initialised finds a ready list, whatever order the units start in.
std::vector<TNodeAssociation>& NodeRegistry() {
  static std::vector<TNodeAssociation> registry;
  return registry;
}
std::vector<TEditorButtonAssociationItem>& ButtonRegistry() {
  static std::vector<TEditorButtonAssociationItem> registry;
  return registry;
}

// The four row kinds, registered when the unit loads; the property row first,
// so an editor answering IPropertyEditor gets one whatever else it answers.
const bool GNodeTypesRegistered = [] {
  AddEditorNodeType(IPropertyEditor::IID, TInspectorPropertyNode::ClassInfo());
  AddEditorNodeType(IEventEditor::IID, TInspectorEventNode::ClassInfo());
  AddEditorNodeType(IMethodEditor::IID, TInspectorMethodNode::ClassInfo());
  AddEditorNodeType(ICategoryEditor::IID, TInspectorCategoryNode::ClassInfo());
  return true;
}();

} // namespace

// ---------------------------------------------------------------------------
// Registries

void AddEditorNodeType(const TGUID& AInterfaceID, TInspectorNodeClass ANodeClass) {
  // Entries are appended with no check for duplicates. The lookup takes the first match, so a
  // second class for an interface already listed is not reached.
  NodeRegistry().push_back({AInterfaceID, ANodeClass});
}

// Walks the registry in registration order and takes the first interface the editor answers. An
// editor that answers none, or a null one, gets the plain TInspectorNode.
TInspectorNodeClass GetEditorNodeClass(const Ref<IInterface>& AInterface) {
  for (const TNodeAssociation& a : NodeRegistry())
    if (Answers(AInterface.Get(), a.InterfaceID)) return a.NodeClass;
  return TInspectorNode::ClassInfo();
}

Ref<IInspectorNode> CreateInspectorNode(TInspectorNodesHostBase* AInspector, const TFunc<int32_t>& AGetHeight,
                                        TInspectorNode* AParentNode, const Ref<IInspectorMember>& AMember) {
  // The class follows the editor in use at this moment. A row does not change its class later, so
  // a switch to an editor of another kind needs a new row.
  TInspectorNodeClass cls = GetEditorNodeClass(Ref<IInterface>(AMember->GetEditor()));
  TObject* obj =
      cls->CreateInstance<TInspectorNodesHostBase*, TFunc<int32_t>, TInspectorNode*, Ref<IInspectorMember>>(
          AInspector, AGetHeight, AParentNode, AMember);
  // The cast is unchecked: a class passed to AddEditorNodeType must derive from TInspectorNode and
  // take these four constructor arguments.
  return Ref<IInspectorNode>(static_cast<TInspectorNode*>(obj));
}

void AddEditorButtonType(const TGUID& AInterfaceID, TInspectorButtonClass AButtonClass) {
  ButtonRegistry().push_back({AInterfaceID, AButtonClass});
}

const std::vector<TEditorButtonAssociationItem>& GetEditorButtonTypes() { return ButtonRegistry(); }

// ---------------------------------------------------------------------------
// TViewStates, TInspectorNodes, TMemberUIUpdate

bool TViewStates::GetState(int32_t AView) {
  // A view with no stored state reads as false, which is why rows start collapsed unless their
  // constructor says otherwise.
  auto it = FStates.find(AView);
  return it != FStates.end() && it->second;
}

// Copies the states of views 0 to 2, the same three that the category row's constructor sets.
void TViewStates::Assign(const Ref<IViewStates>& AStates) {
  for (int32_t v = 0; v < 3; ++v) SetState(v, AStates->GetState(v));
}

// Gives the rows of this list as the view shows them. The top list has no parent row and counts as
// sortable; a sub-list is sortable only if the parent's editor agrees, so items with a fixed order
// keep it.
Ref<IInspectorNodes> TInspectorNodes::Shown(const Ref<IInspectorView>& AView) {
  bool sortable = true;
  if (FParentNode)
    if (Ref<IInspectorMember> m = FParentNode->GetMember())
      if (Ref<IMemberEditor> e = m->GetEditor()) sortable = e->GetIsSortable();
  return AView->FilterNodes(Ref<IInspectorNodes>(static_cast<IInspectorNodes*>(this)), sortable);
}

// Answers ANode itself when it is the last row shown or is not shown at all.
// TInspectorNode::GetNextNode relies on this to know that it must climb to the parent.
Ref<IInspectorNode> TInspectorNodes::GetNextNode(const Ref<IInspectorView>& ACurrentView,
                                                 const Ref<IInspectorNode>& ANode) {
  Ref<IInspectorNodes> shown = Shown(ACurrentView);
  for (int32_t i = 0; i + 1 < shown->GetCount(); ++i)
    if (shown->GetItem(i) == ANode) return shown->GetItem(i + 1);
  return ANode;
}

// Mirror of GetNextNode: the first row shown, or a row not in the list, comes back unchanged, and
// the caller reads that as having no previous sibling.
Ref<IInspectorNode> TInspectorNodes::GetPrevNode(const Ref<IInspectorView>& ACurrentView,
                                                 const Ref<IInspectorNode>& ANode) {
  Ref<IInspectorNodes> shown = Shown(ACurrentView);
  for (int32_t i = 1; i < shown->GetCount(); ++i)
    if (shown->GetItem(i) == ANode) return shown->GetItem(i - 1);
  return ANode;
}

// FOwner is cleared by the row's destructor, so an editor that kept this object may still call it;
// the call then does nothing. The same holds for the three methods below.
void TMemberUIUpdate::ActivateEditor() {
  if (FOwner) FOwner->ActivateEditor();
}
void TMemberUIUpdate::InvalidateMember() {
  if (FOwner) FOwner->InvalidateMember();
}
void TMemberUIUpdate::InvalidateValue(bool ASetFocus) {
  if (FOwner) FOwner->InvalidateValue(ASetFocus);
}
void TMemberUIUpdate::InvalidateFull() {
  if (FOwner) FOwner->InvalidateFull();
}

// ---------------------------------------------------------------------------
// TInspectorNode

TInspectorNode::TInspectorNode(TInspectorNodesHostBase* AInspector, TFunc<int32_t> AGetHeight,
                               TInspectorNode* AParentNode, Ref<IInspectorMember>)
    : FParentNode(AParentNode), FInspector(AInspector), FIsExpanded(TViewStates::Create()),
      FGetHeight(std::move(AGetHeight)) {
  // The updater holds a plain pointer back to this row, not a reference, so the two do not keep
  // each other alive. The destructor must cut the pointer through Detach.
  FUIUpdate = TMemberUIUpdate::Create(this);
}

TInspectorNode::~TInspectorNode() { static_cast<TMemberUIUpdate*>(FUIUpdate.Get())->Detach(); }

// The height of one row is asked from the host each time, with 16 as the fallback when no function
// was given.
int32_t TInspectorNode::GetHeight() { return FGetHeight ? FGetHeight() : 16; }

// Adds the heights of the shown sub-rows recursively, and only below expanded rows. An expanded
// row of 16 with two collapsed sub-rows of 16 gives 48.
int32_t TInspectorNode::GetTotalHeight() {
  int32_t height = GetHeight();
  if (GetIsExpanded())
    if (Ref<IInspectorNodes> subs = GetSubNodes(true))
      for (int32_t i = 0; i < subs->GetCount(); ++i) height += subs->GetItem(i)->GetTotalHeight();
  return height;
}

void TInspectorNode::Paint(TCXGraphics& AGraphics, int32_t AIndent, const Ref<IInspectorView>& AView, int32_t& ATop,
                           int32_t AWidth) {
  FinishPaint(AGraphics, AIndent, AView, ATop, AWidth, true);
}

// Moves on past this row and then paints the sub-rows. Each Paint override must end here, because
// rows draw at y 0 and rely on the origin having been moved.
void TInspectorNode::FinishPaint(TCXGraphics& AGraphics, int32_t ASubIndent, const Ref<IInspectorView>& AView,
                                 int32_t& ATop, int32_t AWidth, bool APaintSubNodes) {
  const int32_t height = GetHeight();
  // ATop and the graphics origin move by the same amount and are not moved back, so the next row
  // starts below this one and its sub-rows. For 16-high rows, a parent with two sub-rows leaves
  // ATop 48 further down.
  ATop += height;
  AGraphics.TranslateTransform(0, float(height));
  UpdateInplaceColor();
  if (APaintSubNodes && GetIsExpanded())
    if (Ref<IInspectorNodes> subs = GetSubNodes(true))
      for (int32_t i = 0; i < subs->GetCount(); ++i) subs->GetItem(i)->Paint(AGraphics, ASubIndent, AView, ATop, AWidth);
}

// Picks the colours of a row: being active in the view wins over being highlighted, and anything
// else gets the normal look. The answer is null when the paint objects lack the set, and callers
// then skip drawing.
Ref<IPaintObjectSet> TInspectorNode::RowLook(const Ref<IItemObjectSet>& ASet, const Ref<IInspectorView>& AView) {
  if (!ASet) return nullptr;
  Ref<IInspectorNode> self(this);
  if (AView && AView->GetActiveNode() == self) return ASet->GetSelected();
  if (FInspector->GetHighlightedNode() == self) return ASet->GetHighlighted();
  return ASet->GetNone();
}

// Marks the part of the active row's name that the search has matched. It must run after the
// background fill and before the name is drawn, or one would cover the other.
void TInspectorNode::PaintSearch(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaint,
                                 const Ref<IInspectorView>& AView, const String& AName, const TCXRect& ARect) {
  const String search = FInspector->GetSearchString();
  if (search.empty() || !AView || AView->GetActiveNode() != Ref<IInspectorNode>(this)) return;
  // The first code points of the name, as many as the search string has.
  size_t end = 0;
  // Each round takes one lead byte and its continuation bytes, so a character is not cut in half.
  // With a search of two characters and a name of C3 A9 61 62, end goes to 2 and then 3. A search
  // longer than the name stops at the name's end.
  for (size_t n = CodePointCount(search); end < AName.size() && n > 0; --n)
    do ++end;
    while (end < AName.size() && (static_cast<unsigned char>(AName[end]) & 0xC0) == 0x80);
  const TCXSizeF size = AGraphics.MeasureString(AName.substr(0, end), *APaint->GetFont());
  AGraphics.FillRectangle(*APaint->GetSearchBrush(), float(ARect.X), float(ARect.Y), float(std::lround(size.Width)),
                          float(ARect.Height));
}

// Being expandable is the editor's claim; this also asks whether sub-rows exist in the current
// view. Asking may create the sub-rows.
bool TInspectorNode::GetCanExpand() {
  if (!GetIsExpandable()) return false;
  Ref<IInspectorNodes> subs = GetSubNodes(true);
  return subs && subs->GetCount() > 0;
}

// In a filtered view every row counts as expanded so that matches deep in the tree show. The
// stored state is left alone and applies again once the filter is gone.
bool TInspectorNode::GetIsExpanded() {
  Ref<IInspectorView> view = View();
  if (view && view->GetIsFiltered()) return true;
  return FIsExpanded->GetState(FInspector->GetViewIndex());
}

void TInspectorNode::SetIsExpanded(bool AValue) {
  Ref<IInspectorView> view = View();
  // Nothing is stored while a filter is on, since the row then counts as expanded whatever the
  // state says.
  if (view && view->GetIsFiltered()) return;
  FIsExpanded->SetState(FInspector->GetViewIndex(), AValue);
}

// Finds the row under the mouse by walking the rows as painting does. ATop enters as this row's
// top, and the range is half open: with a top of 32 and a height of 16, y 32 to 47 hits. A hit
// ends the walk at every level.
bool TInspectorNode::HighlightTest(int32_t& ATop, const Ref<IInspectorView>& AView, const TPoint& AMousePos) {
  const int32_t height = GetHeight();
  if (AMousePos.X >= 0 && AMousePos.X < FInspector->GetClientWidth() && AMousePos.Y >= ATop &&
      AMousePos.Y < ATop + height) {
    FInspector->SetHighlightedNode(this);
    FInspector->InvalidateNode(this);
    return true;
  }
  // After a miss ATop must move past this row and, through the recursion, past its sub-rows,
  // because the caller's next sibling starts from the value left here.
  ATop += height;
  if (GetIsExpanded())
    if (Ref<IInspectorNodes> subs = GetSubNodes(true))
      for (int32_t i = 0; i < subs->GetCount(); ++i)
        if (subs->GetItem(i)->HighlightTest(ATop, AView, AMousePos)) return true;
  return false;
}

// Relative to the row, so y starts at 0. At level 0 the expander covers x 16 to 31, at level 1 x
// 32 to 47.
TCXRect TInspectorNode::ExpanderRect() { return {GetLevel() * 16 + 16, 0, 16, GetHeight()}; }

// The choice picture stands left of the expander, or in the expander's place when there is none.
// At level 1 it starts at 16 for an expandable row and at 32 otherwise, which matches the gutter
// that Paint draws.
TCXRect TInspectorNode::EditorChoiceRect() {
  const int32_t level = GetLevel();
  return {GetIsExpandable() ? level * 16 : (level + 1) * 16, 0, 16, GetHeight()};
}

bool TInspectorNode::ExpanderClick(int32_t X, int32_t Y) {
  if (!GetIsExpandable() || !Contains(ExpanderRect(), X, Y)) return false;
  Ref<IInspectorView> view = View();
  // Under a filter the click is still taken, but the state is not flipped, since the user would
  // see no change until the filter is removed.
  if (!(view && view->GetIsFiltered())) {
    const int32_t v = FInspector->GetViewIndex();
    FIsExpanded->SetState(v, !FIsExpanded->GetState(v));
  }
  // Opening or closing changes the total height, so the host must measure again, not just repaint.
  FInspector->UpdateHeight();
  FInspector->InvalidateNode(this);
  return true;
}

bool TInspectorNode::MouseDown(TDesignMouseButton, TDesignShiftState, int32_t X, int32_t Y) {
  return ExpanderClick(X, Y);
}

// Scrolls by the least amount that shows the row. The scroll offset is zero or negative, so the
// visible band runs from -offset to -offset + client. With offset -100 and client 200, a row at
// 290 of height 16 ends at 306, past 300, and the view scrolls to 106.
void TInspectorNode::ScrollToView() {
  const int32_t top = FInspector->GetNodeTop(this);
  const int32_t offset = FInspector->GetScrollOffset();
  const int32_t client = FInspector->GetScrollClientHeight();
  const int32_t height = GetHeight();
  if (top < -offset)
    FInspector->ScrollTo(top);
  else if (top + height > -offset + client)
    FInspector->ScrollTo(top + height - client);
}

// Makes this the view's active row. The old row is deactivated first so that its buttons and
// in-place edit are gone before the overrides, which call this first, create those of the new row.
void TInspectorNode::Activate(bool) {
  Ref<IInspectorView> view = View();
  if (Ref<IInspectorNode> active = view->GetActiveNode()) {
    active->Deactivate();
    // A running name search carries on in the new row, so the caret moves with the activation.
    if (FInspector->GetInNameSearch()) FInspector->PositionCaret(this);
  }
  view->SetActiveNode(this);
  ScrollToView();
}

// Activating a row that is already active would deactivate it and build its buttons and edit
// again, so that case is left out.
void TInspectorNode::ActivateEditor() {
  if (View()->GetActiveNode() != Ref<IInspectorNode>(this)) Activate(true);
}

// Walks the sub-rows already built, including those the view filters out, and creates none. An
// in-place form may belong to any of them.
void TInspectorNode::UpdateInplaceColor() {
  if (FSubNodes)
    for (int32_t i = 0; i < FSubNodes->GetCount(); ++i) FSubNodes->GetItem(i)->UpdateInplaceColor();
}

void TInspectorNode::UpdateInplaceRect() {
  if (FSubNodes)
    for (int32_t i = 0; i < FSubNodes->GetCount(); ++i) FSubNodes->GetItem(i)->UpdateInplaceRect();
}

// Counts the enclosing rows that the view shows and that are not categories. A property directly
// under a category is at level 0, and its own sub-rows are at level 1.
int32_t TInspectorNode::GetLevel() {
  Ref<IInspectorView> view = View();
  int32_t level = 0;
  for (TInspectorNode* p = FParentNode; p; p = p->FParentNode) {
    Ref<IInspectorNode> node(p);
    if (view->AcceptsNode(node) && !IsCategory(node)) ++level;
  }
  return level;
}

// The name starts at 33 for level 0 and at 49 for level 1. Y is in list coordinates, so callers
// that need row coordinates set it to 0. The height is that of one row and leaves out an open
// in-place form, which GetHeight may include.
TCXRect TInspectorNode::GetNameRectangle() {
  const int32_t x = GetLevel() * 16 + 33;
  return {x, FInspector->GetNodeTop(this), FInspector->GetClientWidth() - x, FGetHeight ? FGetHeight() : 16};
}

// Only the name is turned to upper case, so AValue must already be upper case to match.
bool TInspectorNode::NameStartsWith(const String& AValue) { return UpperCase(GetName()).starts_with(AValue); }

Ref<IArrayList<TRZBasicPinBinding*>> TInspectorNode::GetBindings() { return TArrayList<TRZBasicPinBinding*>::Create(); }

// A change in a sub-value can change the text its parents show, so the call climbs to the top. It
// is virtual, so property rows on the way also refill the editor.
void TInspectorNode::InvalidateValue(bool ASetFocus) {
  FInspector->InvalidateNode(this);
  if (FParentNode) FParentNode->InvalidateValue(ASetFocus);
}

void TInspectorNode::InvalidateMember() { FInspector->InvalidateNode(this); }

void TInspectorNode::InvalidateFull() { FInspector->Invalidate(); }

// Drops the filtered lists but keeps the rows and their state. Call it when the view or filter
// changes: the next GetSubNodes filters the same rows again.
void TInspectorNode::InvalidateCaches() {
  FFilteredSubNodes = nullptr;
  if (FSubNodes)
    for (int32_t i = 0; i < FSubNodes->GetCount(); ++i) FSubNodes->GetItem(i)->InvalidateCaches();
}

void TInspectorNode::InvalidateSubNodes() {
  // The caches go first, while the sub-rows can still be reached; dropping FSubNodes after that
  // makes the next populating GetSubNodes build new rows from the member.
  InvalidateCaches();
  FSubNodes = nullptr;
}

String TInspectorNode::GetFullMemberPath() {
  Ref<IInspectorMember> member = GetMember();
  return member ? member->GetFullMemberPath() : String();
}

// Carries expansion and the active row over from an old tree to a newly built one, matching rows
// by full member path.
void TInspectorNode::AssignState(const Ref<IInspectorNode>& AOtherNode, const String& AActiveNodePath) {
  TInspectorNode* other = AOtherNode->GetInstance();
  FIsExpanded->Assign(other->FIsExpanded);
  // Reads the old row's list directly so that an unopened branch of the old tree is not built just
  // to be copied. New sub-rows are created only where old ones exist.
  if (Ref<IInspectorNodes> oldSubs = other->FSubNodes)
    if (Ref<IInspectorNodes> subs = GetSubNodes(true)) {
      // The old sub-rows by path, in their order: one pass over each list
      // (a collection of thousands of items is no quadratic walk).
      std::unordered_map<String, std::vector<Ref<IInspectorNode>>> byPath;
      for (int32_t k = 0; k < oldSubs->GetCount(); ++k)
        byPath[oldSubs->GetItem(k)->GetFullMemberPath()].push_back(oldSubs->GetItem(k));
      for (int32_t i = 0; i < subs->GetCount(); ++i) {
        Ref<IInspectorNode> sub = subs->GetItem(i);
        auto found = byPath.find(sub->GetFullMemberPath());
        // A path met for the first time keeps its default state. When several old rows share a
        // path, each is applied in order and the last one's state stays.
        if (found != byPath.end())
          for (const Ref<IInspectorNode>& old : found->second) sub->AssignState(old, AActiveNodePath);
      }
    }
  // Runs after the sub-rows have their state, and without taking the focus, so rebuilding the tree
  // does not pull it away from another control.
  if (GetFullMemberPath() == AActiveNodePath) Activate(false);
}

// The list this row is a sibling in. When the view does not show the parent, as a view without
// categories may do, the row counts as standing in the top list.
Ref<IInspectorNodes> TInspectorNode::OwnerList() {
  if (FParentNode && View()->AcceptsNode(Ref<IInspectorNode>(FParentNode)) && FParentNode->FSubNodes)
    return FParentNode->FSubNodes;
  return FInspector->GetTopNodes();
}

// The row below this one on screen: its first shown sub-row, else its next sibling, else the next
// one after an enclosing row. With A expanded over A1 and A2 and followed by B, A leads to A1 and
// A2 leads to B.
Ref<IInspectorNode> TInspectorNode::GetNextNode(bool AInChildren) {
  Ref<IInspectorNode> self(this);
  if (AInChildren && GetIsExpanded())
    if (Ref<IInspectorNodes> subs = GetSubNodes(true))
      if (subs->GetCount() > 0) return subs->GetItem(0);
  Ref<IInspectorNode> next = OwnerList()->GetNextNode(View(), self);
  if (next == self && FParentNode) {
    Ref<IInspectorNode> parent(FParentNode);
    // The parent is asked without its children, or the walk would go back into the list it has
    // just left. If the parent too has nothing after it, this row answers itself, so the last row
    // stays put.
    Ref<IInspectorNode> after = FParentNode->GetNextNode(false);
    return after == parent ? self : after;
  }
  return next;
}

// The row above this one on screen. For A expanded over A1 and A2 and followed by B, going up from
// B gives A2, and going up from A1 gives A.
Ref<IInspectorNode> TInspectorNode::GetPrevNode() {
  Ref<IInspectorNode> self(this);
  Ref<IInspectorNode> prev = OwnerList()->GetPrevNode(View(), self);
  if (prev == self) {
    if (FParentNode && View()->AcceptsNode(Ref<IInspectorNode>(FParentNode))) return FParentNode;
    return self;
  }
  // The previous sibling may be open, and then the row just above is its last sub-row, or that
  // one's last sub-row, down to a row that shows none.
  for (;;) {
    if (!prev->GetIsExpanded()) break;
    Ref<IInspectorNodes> subs = prev->GetSubNodes(true);
    if (!subs || subs->GetCount() == 0) break;
    prev = subs->GetItem(subs->GetCount() - 1);
  }
  return prev;
}

// ---------------------------------------------------------------------------
// TInspectorMemberNode

TInspectorMemberNode::TInspectorMemberNode(TInspectorNodesHostBase* AInspector, TFunc<int32_t> AGetHeight,
                                           TInspectorNode* AParentNode, Ref<IInspectorMember> AMember)
    : TInspectorNode(AInspector, std::move(AGetHeight), AParentNode, AMember), FMember(std::move(AMember)) {}

// This is what the editor claims; whether there are sub-rows at all is found out only when they
// are asked for.
bool TInspectorMemberNode::GetIsExpandable() {
  Ref<IMemberEditor> editor = Editor();
  return editor && editor->GetIsExpandable();
}

// Works in two steps: FSubNodes holds all the rows made from the member, FFilteredSubNodes what
// the current view lets through. Both are kept until one of the invalidate methods drops them.
Ref<IInspectorNodes> TInspectorMemberNode::GetSubNodes(bool APopulate) {
  if (!FSubNodes && APopulate) {
    Ref<IInspectorMembers> members = FMember->GetSubMembers();
    // A member with no sub-members gives null and stores nothing, so it is asked again next time.
    // Callers must check for null.
    if (!members || members->GetCount() == 0) return nullptr;
    FSubNodes = TInspectorNodes::Create(this);
    for (int32_t i = 0; i < members->GetCount(); ++i)
      FSubNodes->Add(CreateInspectorNode(FInspector, FGetHeight, this, members->GetItem(i)));
  }
  if (!FFilteredSubNodes) {
    if (FSubNodes) {
      Ref<IMemberEditor> editor = Editor();
      FFilteredSubNodes = View()->FilterNodes(FSubNodes, !editor || editor->GetIsSortable());
    } else {
      FFilteredSubNodes = TInspectorNodes::Create(this);
    }
  }
  return FFilteredSubNodes;
}

// Offers a mouse event on the name to the editor, if it handles any, and tells whether the editor
// took it. The rectangle is moved to y 0 because mouse positions are relative to the row.
template <class F> bool TInspectorMemberNode::OfferName(F ACall) {
  Ref<IMemberEditorMouse> mouse = Editor().Query<IMemberEditorMouse>();
  if (!mouse) return false;
  TCXRect rect = GetNameRectangle();
  rect.Y = 0;
  bool handled = false;
  ACall(mouse, rect, handled);
  return handled;
}

// The editor goes first, then the expander, then the editor choice; the first to take the click
// ends it.
bool TInspectorMemberNode::MouseDown(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y) {
  if (OfferName([&](const Ref<IMemberEditorMouse>& M, const TCXRect& R, bool& H) {
        M->NameMouseDown(AButton, AShift, X, Y, FUIUpdate, R, H);
      }))
    return true;
  if (ExpanderClick(X, Y)) return true;
  Ref<IMemberEditors> editors = FMember->GetEditors();
  // With fewer than two editors there is nothing to choose, and no picture is painted for it
  // either.
  if (editors && editors->GetCount() >= 2 && Contains(EditorChoiceRect(), X, Y)) {
    FInspector->DoSelectEditor(this);
    return true;
  }
  return false;
}

bool TInspectorMemberNode::MouseUp(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y) {
  return OfferName([&](const Ref<IMemberEditorMouse>& M, const TCXRect& R, bool& H) {
    M->NameMouseUp(AButton, AShift, X, Y, FUIUpdate, R, H);
  });
}

bool TInspectorMemberNode::MouseMove(TDesignShiftState AShift, int32_t X, int32_t Y) {
  return OfferName([&](const Ref<IMemberEditorMouse>& M, const TCXRect& R, bool& H) {
    M->NameMouseMove(AShift, X, Y, FUIUpdate, R, H);
  });
}

// A row without a member description, such as a category, counts as published.
TMemberVisibility TInspectorMemberNode::GetVisibility() {
  Ref<IMemberInfo> info = FMember->GetMember();
  return info ? info->GetVisibility() : mvPublished;
}

// The base call comes first because it deactivates the old row; the buttons are cleared and
// created only after that.
void TInspectorMemberNode::Activate(bool ASetFocus) {
  TInspectorNode::Activate(ASetFocus);
  FInspector->FreeInplaceEditorButtons();
  if (GetCanBind()) FInspector->CreateBindingButton(this);
}

void TInspectorMemberNode::Deactivate() {
  TInspectorNode::Deactivate();
  FInspector->FreeBindingAndResetButtons();
}

TCXRect TInspectorMemberNode::GetNameTextRect() {
  TCXRect rect = GetNameRectangle();
  // The first 16 pixels belong to the binding button or pin picture, so the text starts after
  // them. The right edge stays where it was.
  if (GetCanBind()) {
    rect.X += 16;
    rect.Width -= 16;
  }
  if (Ref<IMemberEditorDraw> draw = Editor().Query<IMemberEditorDraw>()) draw->GetNameRect(rect);
  return rect;
}

String TInspectorMemberNode::GetName() {
  Ref<IMemberEditor> editor = Editor();
  return editor ? editor->GetDisplayName() : String();
}

// An editor with its own name search decides alone; otherwise the displayed name is compared.
bool TInspectorMemberNode::NameStartsWith(const String& AValue) {
  if (Ref<IMemberEditorSearch> search = Editor().Query<IMemberEditorSearch>()) return search->GetNameStartsWith(AValue);
  return TInspectorNode::NameStartsWith(AValue);
}

bool TInspectorMemberNode::IsSelected(const Ref<IInspectorView>& AView) {
  return AView && AView->GetActiveNode() == Ref<IInspectorNode>(this);
}

// The picture depends on the sub-rows really present, so painting an expandable row builds them
// even while it is collapsed.
void TInspectorMemberNode::PaintExpander(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaint, int32_t X) {
  Ref<IInspectorNodes> subs = GetSubNodes(true);
  if (!subs || subs->GetCount() == 0)
    DrawPicture(AGraphics, APaint->GetEmptyImage(), X, 0);
  else
    DrawPicture(AGraphics, GetIsExpanded() ? APaint->GetExpandedImage() : APaint->GetCollapsedImage(), X, 0);
}

void TInspectorMemberNode::PaintSelectedMark(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaint,
                                             const Ref<IInspectorView>& AView, int32_t X) {
  if (IsSelected(AView))
    DrawPicture(AGraphics, FInspector->GetInNameSearch() ? APaint->GetSearchImage() : APaint->GetEditImage(), X, 0);
}

// Shows how the member is bound, judged by its first binding only: an unbound member gets the add
// picture, a bound one the picture of its pin type.
void TInspectorMemberNode::PaintPin(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaint,
                                    const Ref<IInspectorView>& AView, int32_t X) {
  if (IsSelected(AView)) return; // the selected row shows the binding button instead
  Ref<IPinButtonObjectSet> set = APaint->GetAddPinImageSet();
  Ref<IArrayList<TRZBasicPinBinding*>> bindings = GetBindings();
  if (bindings && bindings->GetCount() > 0) {
    // The add picture would be wrong for a bound member, so a binding without a pin, or with a
    // type not listed here, draws nothing.
    set = nullptr;
    TRZBasicPinBinding* first = bindings->GetItem(0);
    if (TRZBasicPin* pin = first ? first->GetPin() : nullptr) switch (pin->GetPinType()) {
      case ptSource: set = APaint->GetSourcePinImageSet(); break;
      case ptSink: set = APaint->GetSinkPinImageSet(); break;
      case ptMultiSink: set = APaint->GetMultiSinkPinImageSet(); break;
      case ptState: set = APaint->GetStatePinImageSet(); break;
      default: break;
      }
  }
  if (set) DrawPicture(AGraphics, set->GetImageGrayed(), X, 0);
}

// Lets the editor draw the name itself. The result is false when the editor did so, and the caller
// must then leave out its own text.
bool TInspectorMemberNode::OfferDrawName(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaint,
                                         const Ref<IPaintObjectSet>& ALook, TCXRect& ARect) {
  bool paint = true;
  if (Ref<IMemberEditorDraw> draw = Editor().Query<IMemberEditorDraw>()) draw->DrawName(AGraphics, APaint, ALook, ARect, paint);
  return paint;
}

void TInspectorMemberNode::Paint(TCXGraphics& AGraphics, int32_t AIndent, const Ref<IInspectorView>& AView,
                                 int32_t& ATop, int32_t AWidth) {
  Ref<IPaintObjects> paint = FInspector->GetPaintObjects();
  if (paint)
    if (Ref<IPaintObjectSet> look = RowLook(paint->GetBasicSet(), AView))
      AGraphics.DrawString(GetName(), *paint->GetFont(), TPointF{float(AIndent), 0}, nullptr, *look->GetFontBrush());
  FinishPaint(AGraphics, AIndent, AView, ATop, AWidth, true);
}

// ---------------------------------------------------------------------------
// TInspectorCategoryNode

TInspectorCategoryNode::TInspectorCategoryNode(TInspectorNodesHostBase* AInspector, TFunc<int32_t> AGetHeight,
                                               TInspectorNode* AParentNode, Ref<IInspectorMember> AMember)
    : TInspectorMemberNode(AInspector, std::move(AGetHeight), AParentNode, std::move(AMember)) {
  // Unlike other rows, categories start open in all three views. A later AssignState may replace
  // this with the user's earlier choice.
  for (int32_t v = 0; v < 3; ++v) FIsExpanded->SetState(v, true);
}

bool TInspectorCategoryNode::MouseDown(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y) {
  const bool handled = TInspectorMemberNode::MouseDown(AButton, AShift, X, Y);
  // The focus is taken after the click was handled, and also when nothing took it.
  FInspector->SetFocus();
  return handled;
}

void TInspectorCategoryNode::Activate(bool ASetFocus) {
  TInspectorMemberNode::Activate(ASetFocus);
  if (ASetFocus) FInspector->SetFocus();
}

// Category rows can be given their rows from outside. Once one is added, GetSubNodes no longer
// builds the list from the member.
void TInspectorCategoryNode::AddSubNode(const Ref<IInspectorNode>& ANode) {
  if (!FSubNodes) FSubNodes = TInspectorNodes::Create(this);
  FSubNodes->Add(ANode);
}

// ---------------------------------------------------------------------------
// TInspectorPropertyNode

TInspectorPropertyNode::TInspectorPropertyNode(TInspectorNodesHostBase* AInspector, TFunc<int32_t> AGetHeight,
                                               TInspectorNode* AParentNode, Ref<IInspectorMember> AMember)
    : TInspectorMemberNode(AInspector, std::move(AGetHeight), AParentNode, std::move(AMember)),
      FEditorStateByField(TViewStates::Create()) {
  FRefreshMemberNotify = TNodeRefreshNotify::Create([this] { InvalidateSubNodes(); });
  Ref<IMemberEditors> editors = FMember->GetEditors();
  // Registers with every editor of the member, not just the one in use, so a refresh arrives
  // whichever editor is chosen.
  for (int32_t i = 0; editors && i < editors->GetCount(); ++i)
    if (Ref<IPropertyEditor> e = editors->GetItem(i).Query<IPropertyEditor>()) e->AddRefreshNotify(FRefreshMemberNotify);
}

TInspectorPropertyNode::~TInspectorPropertyNode() {
  // The callback captures this row, so it is emptied first. Then the editors are told to forget
  // it, and last the in-place form is handed back, while FMember can still be asked for its
  // editor.
  static_cast<TNodeRefreshNotify*>(FRefreshMemberNotify.Get())->Detach();
  Ref<IMemberEditors> editors = FMember->GetEditors();
  for (int32_t i = 0; editors && i < editors->GetCount(); ++i)
    if (Ref<IPropertyEditor> e = editors->GetItem(i).Query<IPropertyEditor>())
      e->RemoveRefreshNotify(FRefreshMemberNotify);
  HideForm();
}

// Only published rows in a view with more than one column have a value part; the others use the
// full width for the name.
bool TInspectorPropertyNode::HasSeparator() {
  return View()->GetColumns()->GetCount() > 1 && GetVisibility() == mvPublished;
}

bool TInspectorPropertyNode::GetExpanded() { return FEditorStateByField->GetState(FInspector->GetViewIndex()); }

void TInspectorPropertyNode::SetExpanded(bool AValue) {
  FEditorStateByField->SetState(FInspector->GetViewIndex(), AValue);
}

// The open in-place form belongs to this row, so it pushes the rows below down. Code that needs
// the height of the row line alone asks FGetHeight instead.
int32_t TInspectorPropertyNode::GetHeight() {
  return TInspectorMemberNode::GetHeight() + (FInplaceForm ? FInplaceForm->GetHeight() : 0);
}

// With a width of 300, a first column of 0.5 and level 0, column is 150, so the value starts at
// 167 and is 133 wide. Without a separator x always comes out as width + 1, and the value is
// empty.
TCXRect TInspectorPropertyNode::GetValueRectangle() {
  const int32_t level = GetLevel();
  const int32_t width = FInspector->GetClientWidth();
  const int32_t column = HasSeparator()
                             ? static_cast<int32_t>(std::lround(width * View()->GetColumns()->GetItem(0)->GetWidth()))
                             : width - (level * 16 + 16);
  const int32_t x = column + level * 16 + 17;
  return {x, FInspector->GetNodeTop(this), std::max(0, width - x), FGetHeight ? FGetHeight() : 16};
}

// Gives up the value's share of the width. In the same example the name starts at 33 and is 300 -
// 33 - 133 = 134 wide, ending at 167 where the value begins.
TCXRect TInspectorPropertyNode::GetNameRectangle() {
  TCXRect rect = TInspectorMemberNode::GetNameRectangle();
  rect.Width -= GetValueRectangle().Width;
  return rect;
}

TCXRect TInspectorPropertyNode::GetEditRectangle() {
  TCXRect rect = GetValueRectangle();
  if (Ref<IPropertyEditorDraw> draw = Editor().Query<IPropertyEditorDraw>()) draw->GetEditRectangle(rect);
  return rect;
}

// The last 16 pixels of the name part, relative to the row: x 151 to 166 when the name ends at
// 167.
TCXRect TInspectorPropertyNode::InplaceToggleRect() {
  const TCXRect name = GetNameRectangle();
  return {name.X + name.Width - 16, 0, 16, FGetHeight ? FGetHeight() : 16};
}

// The separator is drawn one pixel left of the value, and two pixels on either side count as a
// hit. For a value at 167 that is x 164 to 168.
bool TInspectorPropertyNode::VertLineHit(int32_t X, int32_t) { return std::abs(X - (GetValueRectangle().X - 1)) < 3; }

// Turns a mouse position into the first column's share of the width, undoing the sum in
// GetValueRectangle: at level 0 and width 300, x 167 gives 150 / 300 = 0.5. Answers whether the
// share changed.
bool TInspectorPropertyNode::SizeColumn(int32_t X) {
  const int32_t width = FInspector->GetClientWidth();
  if (width <= 0) return false;
  // The limits of 0.1 and 0.9 keep both columns wide enough to grab the separator again.
  const float ratio =
      std::clamp(static_cast<float>(std::max(0, X - (GetLevel() + 1) * 16 - 1)) / static_cast<float>(width), 0.1f,
                 0.9f);
  Ref<IInspectorColumn> column = View()->GetColumns()->GetItem(0);
  if (ratio == column->GetWidth()) return false;
  column->SetWidth(ratio);
  return true;
}

// Rows that are not published cannot be edited, whatever their editor says. A row without an
// editor is read-only too.
bool TInspectorPropertyNode::GetIsReadOnly() {
  if (GetVisibility() != mvPublished) return true;
  Ref<IMemberEditor> editor = Editor();
  return !editor || editor->GetIsReadOnly();
}

// Rows that are not published or have no property editor count as default, so they show neither
// the reset picture nor the modified font.
bool TInspectorPropertyNode::GetIsDefault() {
  if (GetVisibility() != mvPublished) return true;
  Ref<IPropertyEditor> editor = Editor().Query<IPropertyEditor>();
  return !editor || editor->GetIsAllDefault();
}

Ref<IPropertyEditorInplace> TInspectorPropertyNode::InplaceEditor() { return Editor().Query<IPropertyEditorInplace>(); }

// The form lies one row below the name and reaches the right edge. For a name at 33 and a width of
// 300 it starts at 32 and is 268 wide.
TCXRect TInspectorPropertyNode::InplaceFormRect() {
  const TCXRect name = GetNameRectangle();
  const int32_t height = FGetHeight ? FGetHeight() : 16;
  return {name.X - 1, name.Y + height, FInspector->GetClientWidth() - name.X + 1, height};
}

// Only a form the editor returns is kept. The colour is set at once so that the new form matches
// the state of its row.
void TInspectorPropertyNode::ShowForm() {
  if (Ref<IPropertyEditorInplace> inplace = InplaceEditor())
    FInplaceForm = inplace->ShowInplace(FInspector->GetHostControl(), FInspector->GetPaintObjects(), InplaceFormRect(),
                                        FUIUpdate);
  UpdateInplaceColor();
}

void TInspectorPropertyNode::HideForm() {
  if (!FInplaceForm) return;
  // The form moves to a local first: it lives until HideInplace is done, while the row no longer
  // counts it as open.
  Ref<IInplaceForm> form = std::move(FInplaceForm);
  if (Ref<IPropertyEditorInplace> inplace = InplaceEditor()) inplace->HideInplace(form);
}

bool TInspectorPropertyNode::MouseDown(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y) {
  if (Ref<IPropertyEditorMouse> mouse = Editor().Query<IPropertyEditorMouse>()) {
    TCXRect rect = GetValueRectangle();
    rect.Y = 0;
    bool handled = false;
    // The editor may act on a click in its value before the toggle and the name see it. The
    // rectangle is at y 0, like the mouse position.
    mouse->ValueMouseDown(AButton, AShift, X, Y, FUIUpdate, rect, handled);
    if (handled) return true;
  }
  if (!GetIsReadOnly() && InplaceEditor() && Contains(InplaceToggleRect(), X, Y)) {
    // The state is kept per view, so the form may be open in one view and closed in another.
    SetExpanded(!GetExpanded());
    if (GetExpanded())
      ShowForm();
    else
      HideForm();
    // The form is part of GetHeight, so the rows below move and the whole list has to be painted
    // again.
    FInspector->UpdateHeight();
    FInspector->Invalidate();
    return true;
  }
  return TInspectorMemberNode::MouseDown(AButton, AShift, X, Y);
}

bool TInspectorPropertyNode::MouseUp(TDesignMouseButton AButton, TDesignShiftState AShift, int32_t X, int32_t Y) {
  if (Ref<IPropertyEditorMouse> mouse = Editor().Query<IPropertyEditorMouse>()) {
    TCXRect rect = GetValueRectangle();
    rect.Y = 0;
    bool handled = false;
    mouse->ValueMouseUp(AButton, AShift, X, Y, FUIUpdate, rect, handled);
    if (handled) return true;
  }
  return TInspectorMemberNode::MouseUp(AButton, AShift, X, Y);
}

bool TInspectorPropertyNode::MouseMove(TDesignShiftState AShift, int32_t X, int32_t Y) {
  if (Ref<IPropertyEditorMouse> mouse = Editor().Query<IPropertyEditorMouse>()) {
    TCXRect rect = GetValueRectangle();
    rect.Y = 0;
    bool handled = false;
    mouse->ValueMouseMove(AShift, X, Y, FUIUpdate, rect, handled);
    if (handled) return true;
  }
  return TInspectorMemberNode::MouseMove(AShift, X, Y);
}

void TInspectorPropertyNode::Activate(bool ASetFocus) {
  TInspectorMemberNode::Activate(ASetFocus);
  Ref<IPropertyEditor> editor = Editor().Query<IPropertyEditor>();
  // Any property that has a default gets the button here, even while its value is the default.
  if (editor && editor->GetHasDefault()) FInspector->CreateResetButton(this);
  if (HasSeparator()) {
    // The buttons are created before they are arranged, and the in-place edit comes last, once the
    // buttons beside it are in place.
    FInspector->CreateEditorButtons(this, Editor());
    FInspector->ArrangeButtons(this, GetEditRectangle());
    FInspector->ActivateInplaceEdit(this, editor, ASetFocus);
    UpdateInplaceColor();
  } else {
    FInspector->ArrangeButtons(this, GetEditRectangle());
    if (ASetFocus) FInspector->SetFocus();
  }
}

// Ends the in-place edit after the base has freed the binding and reset buttons, then repaints the
// row without its active look.
void TInspectorPropertyNode::Deactivate() {
  TInspectorMemberNode::Deactivate();
  FInspector->DeactivateInplaceEdit();
  FInspector->InvalidateNode(this);
  UpdateInplaceColor();
}

// Gives the open form the background of its row: the list look when active, else the basic set's
// highlighted or normal look. FinishPaint calls this for each painted row, so the form follows a
// moving highlight.
void TInspectorPropertyNode::UpdateInplaceColor() {
  TInspectorMemberNode::UpdateInplaceColor();
  if (!FInplaceForm) return;
  Ref<IPaintObjects> paint = FInspector->GetPaintObjects();
  if (!paint) return;
  Ref<IInspectorNode> self(this);
  Ref<IItemObjectSet> set;
  Ref<IPaintObjectSet> look;
  if (View()->GetActiveNode() == self) {
    set = paint->GetListSet();
    look = set ? set->GetNone() : nullptr;
  } else {
    set = paint->GetBasicSet();
    look = set ? (FInspector->GetHighlightedNode() == self ? set->GetHighlighted() : set->GetNone()) : nullptr;
  }
  if (look) FInplaceForm->UpdateColor(look->GetBackgroundColor());
}

void TInspectorPropertyNode::UpdateInplaceRect() {
  TInspectorMemberNode::UpdateInplaceRect();
  if (!FInplaceForm) return;
  FInplaceForm->UpdateRect(InplaceFormRect());
  UpdateInplaceColor();
}

// The base has already gone up through the parents, so when the editor is refilled here the rows
// above are marked for repainting.
void TInspectorPropertyNode::InvalidateValue(bool ASetFocus) {
  TInspectorMemberNode::InvalidateValue(ASetFocus);
  FInspector->PopulateEditor(ASetFocus);
}

void TInspectorPropertyNode::InvalidateFull() {
  TInspectorMemberNode::InvalidateFull();
  FInspector->PopulateEditor(true);
}

// Also brings the form into line with the state stored for the current view. After a change of
// view a form may have to open, close or just move.
void TInspectorPropertyNode::InvalidateCaches() {
  TInspectorMemberNode::InvalidateCaches();
  if (GetIsReadOnly() || !InplaceEditor()) return;
  if (GetExpanded()) {
    if (FInplaceForm)
      FInplaceForm->UpdateRect(InplaceFormRect());
    else
      ShowForm();
  } else {
    HideForm();
  }
}

void TInspectorPropertyNode::AssignState(const Ref<IInspectorNode>& AOtherNode, const String& AActiveNodePath) {
  TInspectorMemberNode::AssignState(AOtherNode, AActiveNodePath);
  // The old row may be of another kind, as its member may now have another editor; then there is
  // no state to copy. Only the flags are taken over here; InvalidateCaches opens the form.
  if (auto* other = dynamic_cast<TInspectorPropertyNode*>(AOtherNode->GetInstance()))
    FEditorStateByField->Assign(other->FEditorStateByField);
}

// ---------------------------------------------------------------------------
// TInspectorFunctionTypeNode

void TInspectorFunctionTypeNode::Activate(bool ASetFocus) {
  TInspectorMemberNode::Activate(ASetFocus);
  // These rows have no value part, so the buttons are arranged around an empty area at the row's
  // top.
  FInspector->ArrangeButtons(this, {0, FInspector->GetNodeTop(this), 0, 0});
  UpdateInplaceColor();
  if (ASetFocus) FInspector->SetFocus();
}

} // namespace Korvane

namespace Korvane {

// ---------------------------------------------------------------------------
// Painting of the row kinds

void TInspectorCategoryNode::Paint(TCXGraphics& AGraphics, int32_t AIndent, const Ref<IInspectorView>& AView,
                                   int32_t& ATop, int32_t AWidth) {
  Ref<IPaintObjects> paint = FInspector->GetPaintObjects();
  const int32_t h = RowHeight(), i = AIndent;
  Ref<IPaintObjectSet> look = paint ? RowLook(paint->GetCategorySet(), AView) : nullptr;
  // Without paint objects or a look nothing is drawn, but FinishPaint below still runs, so the
  // positions of later rows stay right.
  if (look) {
    Fill(AGraphics, paint->GetGutterBrush(), 0, 0, i, h);
    // The fills overlap and later ones cover earlier ones, so backgrounds must come before the
    // pictures and text that lie on them.
    Fill(AGraphics, look->GetBackgroundBrush(), i - 16, 0, AWidth, h);
    PaintExpander(AGraphics, paint, i - 16);
    PaintSelectedMark(AGraphics, paint, AView, i - 32);
    if (Ref<IPaintObjectSet> plain = paint->GetBasicSet() ? paint->GetBasicSet()->GetNone() : nullptr)
      Fill(AGraphics, plain->GetBackgroundBrush(), i, 0, AWidth - i, h);
    TCXRect caption{i, 0, AWidth - 16, h};
    Fill(AGraphics, look->GetBackgroundBrush(), caption.X, caption.Y, caption.Width, caption.Height);
    CXBitmap image;
    // The category picture takes 16 pixels only when the editor really supplies one; otherwise the
    // caption starts at the left.
    if (Ref<ICategoryEditor> category = Editor().Query<ICategoryEditor>(); category && category->GetImage(image) && image) {
      DrawPicture(AGraphics, image, caption.X, caption.Y);
      caption.X += 16;
      caption.Width -= 16;
    }
    const String name = GetName();
    PaintSearch(AGraphics, paint, AView, name, caption);
    AGraphics.DrawString(name, *paint->GetFont(), ToF(caption), paint->GetStringFormat().Get(), *look->GetFontBrush());
  }
  // Sub-rows get the category's own indent, which agrees with GetLevel, where categories do not
  // count.
  FinishPaint(AGraphics, AIndent, AView, ATop, AWidth, true);
}

void TInspectorPropertyNode::Paint(TCXGraphics& AGraphics, int32_t AIndent, const Ref<IInspectorView>& AView,
                                   int32_t& ATop, int32_t AWidth) {
  Ref<IPaintObjects> paint = FInspector->GetPaintObjects();
  const int32_t h = RowHeight(), i = AIndent;
  Ref<IPaintObjectSet> look =
      paint ? RowLook(GetVisibility() == mvPublic ? paint->GetPublicSet() : paint->GetBasicSet(), AView) : nullptr;
  if (look) {
    Ref<IMemberEditor> editor = Editor();
    Ref<IPropertyEditor> property = editor.Query<IPropertyEditor>();
    const bool separator = HasSeparator();
    // The same split as in GetValueRectangle. With AWidth 300, half for the first column and an
    // indent of 32, c is 150: the name takes 32 to 166 and the value starts at 167. Without a
    // separator c - 16 comes to the full width after the indent.
    const int32_t c = separator ? static_cast<int32_t>(std::lround(View()->GetColumns()->GetItem(0)->GetWidth() * AWidth))
                                : AWidth - i + 16;
    Fill(AGraphics, paint->GetGutterBrush(), 0, 0, i, h);
    // Gutter pictures, right to left.
    int32_t g = 16;
    // Each picture moves the next one 16 pixels further left. At an indent of 64 with an expander
    // and several editors, they stand at 48 and 32 and the selected mark at 16.
    if (editor && editor->GetIsExpandable()) {
      PaintExpander(AGraphics, paint, i - 16);
      g += 16;
    }
    Ref<IMemberEditors> editors = GetEditors();
    if (editors && editors->GetCount() >= 2) {
      DrawPicture(AGraphics, paint->GetEditorSelectImage(), i - g, 0);
      g += 16;
    }
    PaintSelectedMark(AGraphics, paint, AView, i - g);
    Ref<IPaintObjectSet> plain = paint->GetBasicSet() ? paint->GetBasicSet()->GetNone() : nullptr;
    if (plain) Fill(AGraphics, plain->GetBackgroundBrush(), i, 0, AWidth - i, h);
    // An open in-place form lies under the row from the name on: the band
    // beside it is the row's gutter and background (else it stays unpainted).
    if (FInplaceForm) {
      const int32_t band = GetHeight() - h;
      Fill(AGraphics, paint->GetGutterBrush(), 0, h, i, band);
      if (plain) Fill(AGraphics, plain->GetBackgroundBrush(), i, h, AWidth - i, band);
    }
    TCXRect name{i, 0, c - 16, h};
    Fill(AGraphics, look->GetBackgroundBrush(), name.X, name.Y, name.Width, name.Height);
    // Remembers where the next picture on the left goes: the reset picture stands after the pin
    // slot when there is one, else in its place.
    int32_t pin = name.X;
    if (GetCanBind()) {
      PaintPin(AGraphics, paint, AView, pin);
      name.X += 16;
      name.Width -= 16;
      pin += 16;
    }
    // Drawn only while the value differs from its default, and in the grayed form, as the live
    // button belongs to the active row.
    if (property && property->GetHasDefault() && !GetIsDefault()) {
      if (Ref<IPinButtonObjectSet> reset = paint->GetResetButtonImageSet())
        DrawPicture(AGraphics, reset->GetImageGrayed(), pin, 0);
      name.X += 16;
      name.Width -= 16;
    }
    if (!GetIsReadOnly() && InplaceEditor()) {
      // Only the width shrinks, so the toggle stands at the right end however many pictures were
      // placed on the left.
      name.Width -= 16;
      DrawPicture(AGraphics, GetExpanded() ? paint->GetExpandedImage() : paint->GetCollapsedImage(),
                  name.X + name.Width, 0);
    }
    if (OfferDrawName(AGraphics, paint, look, name)) {
      const String text = GetName();
      PaintSearch(AGraphics, paint, AView, text, name);
      AGraphics.DrawString(text, *paint->GetFont(), ToF(name), paint->GetStringFormat().Get(), *look->GetFontBrush());
    }
    if (separator) {
      // One pixel left of the value, which is the spot VertLineHit tests.
      const float x = float(c + i - 16);
      if (Ref<TCXPen> pen = paint->GetSeparatorPen()) AGraphics.DrawLine(*pen, x, 0, x, float(h));
      TCXRect value{c + i - 15, 0, AWidth - c - i + 15, h};
      Ref<IPaintObjectSet> valueLook = look;
      // In the selected row the value part looks like the edit lying over it, not like the
      // selected name.
      if (IsSelected(AView)) valueLook = paint->GetListSet() ? paint->GetListSet()->GetNone() : look;
      if (valueLook) Fill(AGraphics, valueLook->GetBackgroundBrush(), value.X, value.Y, value.Width, value.Height);
      bool defaultPaint = true;
      // An editor that paints the value itself clears defaultPaint, and the text below is then
      // left out.
      if (Ref<IPropertyEditorDraw> draw = editor.Query<IPropertyEditorDraw>())
        draw->DrawValue(AGraphics, paint, look, value, defaultPaint);
      if (defaultPaint && property) {
        const Ref<TCXBrush>& brush = GetIsReadOnly() ? look->GetDimmedFontBrush() : look->GetFontBrush();
        const String text = property->GetDisplayValue();
        const TCXSizeF size = AGraphics.MeasureString(text, *paint->GetFont(), TCXSizeF{1000, 1000},
                                                      paint->GetStringFormat().Get());
        // The transform is kept because the rows that follow move on from it; a scale left behind
        // would squeeze them all.
        const TCXMatrix kept = AGraphics.GetTransform();
        // A value of several lines is squeezed into the row.
        if (size.Height > 16) {
          AGraphics.ScaleTransform(1, 16 / size.Height);
          // The rectangle is in scaled units, so it gets the full text height. Three lines
          // measuring 48 are scaled by 16 / 48, and the 48 units cover 16 pixels.
          value.Height = static_cast<int32_t>(std::lround(size.Height));
        }
        AGraphics.DrawString(text, GetIsDefault() ? *paint->GetFont() : *paint->GetModifiedFont(), ToF(value),
                             paint->GetStringFormat().Get(), *brush);
        AGraphics.SetTransform(kept);
      }
    }
  }
  // Sub-rows are indented by 16 more, the same step that one level adds in GetLevel's callers.
  FinishPaint(AGraphics, AIndent + 16, AView, ATop, AWidth, true);
}

void TInspectorFunctionTypeNode::Paint(TCXGraphics& AGraphics, int32_t AIndent, const Ref<IInspectorView>& AView,
                                       int32_t& ATop, int32_t AWidth) {
  Ref<IPaintObjects> paint = FInspector->GetPaintObjects();
  const int32_t h = RowHeight(), i = AIndent;
  // Only rows that answer IEventInspectorNode take the public look; the others keep the basic one
  // whatever their visibility.
  const bool isPublicEvent = Answers(static_cast<IInspectorNode*>(this), IEventInspectorNode::IID) && GetVisibility() == mvPublic;
  Ref<IPaintObjectSet> look = paint ? RowLook(isPublicEvent ? paint->GetPublicSet() : paint->GetBasicSet(), AView) : nullptr;
  if (look) {
    Fill(AGraphics, paint->GetGutterBrush(), 0, 0, i, h);
    // No expander is drawn here, so the choice picture stands next to the name and moves the
    // selected mark from 16 to 32 pixels left of it.
    int32_t offset = 16;
    Ref<IMemberEditors> editors = GetEditors();
    if (editors && editors->GetCount() >= 2) {
      DrawPicture(AGraphics, paint->GetEditorSelectImage(), i - 16, 0);
      offset = 32;
    }
    PaintSelectedMark(AGraphics, paint, AView, i - offset);
    if (Ref<IPaintObjectSet> plain = paint->GetBasicSet() ? paint->GetBasicSet()->GetNone() : nullptr)
      Fill(AGraphics, plain->GetBackgroundBrush(), i, 0, AWidth - i, h);
    TCXRect rect{i, 0, AWidth - i, h};
    Fill(AGraphics, look->GetBackgroundBrush(), rect.X, rect.Y, rect.Width, rect.Height);
    if (GetCanBind()) {
      PaintPin(AGraphics, paint, AView, rect.X);
      rect.X += 16;
    }
    if (OfferDrawName(AGraphics, paint, look, rect)) {
      const String name = GetName();
      PaintSearch(AGraphics, paint, AView, name, rect);
      AGraphics.DrawString(name, *paint->GetFont(), ToF(rect), paint->GetStringFormat().Get(), *look->GetFontBrush());
      // Measured in a box far larger than the row so that the extra text can start right where the
      // name ends. When the editor drew the name itself, no extra text follows.
      const int32_t width = static_cast<int32_t>(std::lround(
          AGraphics.MeasureString(name, *paint->GetFont(), TCXSizeF{1000, 1000}, paint->GetStringFormat().Get()).Width));
      rect.X += width;
      rect.Width -= width;
      DrawExtText(AGraphics, paint, look, rect);
    }
  }
  // The last argument is false: these rows do not paint sub-rows.
  FinishPaint(AGraphics, AIndent, AView, ATop, AWidth, false);
}

// Adds the parameter text after the name in the dimmed colour. Without a method editor the rest of
// the row stays empty.
void TInspectorMethodNode::DrawExtText(TCXGraphics& AGraphics, const Ref<IPaintObjects>& APaint,
                                       const Ref<IPaintObjectSet>& ALook, const TCXRect& ARect) {
  Ref<IMethodEditor> method = Editor().Query<IMethodEditor>();
  if (!method) return;
  AGraphics.DrawString(method->GetFunctionParamString(), *APaint->GetFont(), ToF(ARect),
                       APaint->GetStringFormat().Get(), *ALook->GetDimmedFontBrush());
}

} // namespace Korvane
