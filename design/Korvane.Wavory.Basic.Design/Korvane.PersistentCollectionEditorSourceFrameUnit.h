// The palette of a persistent collection: a frame showing, as a tree
// filtered by words, the item classes the collection takes, grouped in the
// categories they were registered under; hosts (the collection editor window,
// the time-line editor) bind it to a collection with callbacks.
//
// - SetCollection rebuilds the whole palette for the collection's class:
//   classes the collection reports incompatible are left out, a
//   sub-category or category left without classes is left out, a category
//   with an empty caption puts its classes at the top; the first node is
//   then expanded with all below it. Each category and class node gets a
//   16 x 16 image drawn over RGB(254, 254, 254), which is its colour key;
//   the first node of a class enters the class's image in IconsDictionary.
// - The tree is rebuilt from a model of node records, so a filter hides
//   nodes without losing them: with words in the filter box only classes
//   whose caption holds every word (TWordsMatch) stay, and categories that
//   keep one; the expanded and selected states live in the records. When
//   nothing was selected the first matching class is. Escape in the box
//   empties it (the whole tree again, expansion kept).
// - Add (the command, its button, a double-click) adds an item of the
//   selected class at the end; Insert puts one before the host's insert
//   index (disabled while that is -1). The commands are enabled only for a
//   class node the host's can-add callback accepts; both report the new
//   item's index to the host.
// - A left press on a class node followed by a move beyond the drag
//   threshold drags the class (TKVDragPersistentCollectionType, the class
//   icon under the pointer with its hot spot at (0, 0)). Drags are switched
//   off by a double-click and on again through the main-thread queue.
//
// Main thread only.
#pragma once

#include <unordered_map>

#include "Korvane.Design.h"
#include "Vcl.ActnList.h"
#include "Vcl.Buttons.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Controls.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.ImgList.h"
#include "Vcl.Menus.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

// The enable marks of list rows (the collection and components editors):
// images 0 (off), 1 (on) and 2 (cannot be switched off), keyed by
// RGB(254, 254, 254).
void AddEnableStateImages(TImageList* AList);
// The mark of an item: -1 without enable, 2 when it cannot be switched off,
// else 1 on and 0 off; AKeep when the item is no IEnableItem.
int32_t EnableStateImage(TObject* AItem, int32_t AKeep);

struct INodeData : IInterface {
  KV_GUID(INodeData, "{9D78ED67-D537-4FB1-8488-A6E45198DD19}")
  virtual TClass GetClass() = 0;
  virtual int32_t GetImageIndex() = 0;
};

class TNodeData : public TInterfacedObject, public INodeData {
  KV_CLASS(TNodeData, TInterfacedObject, INodeData)
public:
  TNodeData(TClass AClass, int32_t AImageIndex) : FClass(AClass), FImageIndex(AImageIndex) {}
  TClass GetClass() override { return FClass; }
  int32_t GetImageIndex() override { return FImageIndex; }

private:
  TClass FClass;
  int32_t FImageIndex;
};

// A record of the palette model: caption, payload, children and the
// expanded and selected states of its tree node.
struct ITreeViewNodeData : IInterface {
  KV_GUID(ITreeViewNodeData, "{88216B5D-670C-4E0D-8041-9ABC4CD65990}")
  virtual std::vector<Ref<ITreeViewNodeData>>& GetChildren() = 0;
  virtual String GetCaption() = 0;
  virtual void SetCaption(const String& AValue) = 0;
  virtual bool GetExpanded() = 0;
  virtual void SetExpanded(bool AValue) = 0;
  virtual bool GetSelected() = 0;
  virtual void SetSelected(bool AValue) = 0;
  virtual Ref<INodeData> GetData() = 0;
  virtual void SetData(const Ref<INodeData>& AValue) = 0;
};

class TTreeViewNodeData : public TInterfacedObject, public ITreeViewNodeData {
  KV_CLASS(TTreeViewNodeData, TInterfacedObject, ITreeViewNodeData)
public:
  TTreeViewNodeData(String ACaption, Ref<INodeData> AData) : FCaption(std::move(ACaption)), FData(std::move(AData)) {}
  std::vector<Ref<ITreeViewNodeData>>& GetChildren() override { return FChildren; }
  String GetCaption() override { return FCaption; }
  void SetCaption(const String& AValue) override { FCaption = AValue; }
  bool GetExpanded() override { return FExpanded; }
  void SetExpanded(bool AValue) override { FExpanded = AValue; }
  bool GetSelected() override { return FSelected; }
  void SetSelected(bool AValue) override { FSelected = AValue; }
  Ref<INodeData> GetData() override { return FData; }
  void SetData(const Ref<INodeData>& AValue) override { FData = AValue; }

private:
  std::vector<Ref<ITreeViewNodeData>> FChildren;
  String FCaption;
  bool FExpanded = false;
  bool FSelected = false;
  Ref<INodeData> FData;
};

// The drag of a palette class: its icon follows the pointer.
class TKVDragPersistentCollectionType : public TDragControlObject {
  KV_CLASS(TKVDragPersistentCollectionType, TDragControlObject)
public:
  TKVDragPersistentCollectionType(TControl* AControl, TPersistentCollection* ACollection, TClass AClass,
                                  TIcon* AIcon);
  ~TKVDragPersistentCollectionType() override;
  TDragImageList* GetDragImages() override { return FDragImage; }
  // The drag manager frees it when its drag has ended.
  bool AutoFree() const override { return true; }
  TPersistentCollection* Collection() const noexcept { return FCollection; }
  TClass PersistentClass() const noexcept { return FPersistentClass; }

private:
  TDragImageList* FDragImage;
  TPersistentCollection* FCollection;
  TClass FPersistentClass;
};

class TKVPersistentCollectionEditorSourceFrame : public TFrame {
  KV_CLASS(TKVPersistentCollectionEditorSourceFrame, TFrame)
public:
  using TItemAddedProc = TProc<int32_t>;
  using TGetInsertIndexFunc = TFunc<int32_t>;
  using TStartDragProc = TProc<TPersistentCollection*, TClass>;
  using TCanAddFunc = TFunc<TClass, bool>;

  explicit TKVPersistentCollectionEditorSourceFrame(TComponent* AOwner);
  ~TKVPersistentCollectionEditorSourceFrame() override;

  void SetCollection(TPersistentCollection* ACollection, TItemAddedProc AOnItemAdded,
                     TGetInsertIndexFunc AGetInsertIndex, TStartDragProc AOnStartDrag, TProc<> AUpdateState,
                     TCanAddFunc AOnCanAdd);
  TPersistentCollection* Collection() const noexcept { return FCollection; }
  // The forgotten collection (its owner went); the palette stays as it is.
  void ForgetCollection() { FCollection = nullptr; }

  bool EnableDrag() const noexcept { return FEnableDrag; }
  void SetEnableDrag(bool AValue) { FEnableDrag = AValue; }
  bool PrepareForDragFlag() const noexcept { return FPrepareForDragFlag; }
  void SetPrepareForDragFlag(bool AValue) { FPrepareForDragFlag = AValue; }
  const std::unordered_map<TClass, int32_t>& IconsDictionary() const noexcept { return FIconsDictionary; }
  const std::vector<Ref<ITreeViewNodeData>>& Nodes() const noexcept { return FNodes; }

  // The class of the selected node (nil for none or a category).
  TClass SelectedClass() const;
  // The payload of the selected node (nil when none).
  Ref<INodeData> SelectedNodeData() const;
  // Adds (inserts before the host's insert index) an item of the selected class.
  void Add();
  void Insert();
  void RefreshTreeView();
  void UpdateState();
  // Switches drags on again later on the main thread.
  void QueueEnableDrag();

  TTreeView* ClassesTreeView;
  TPanel* TopPanel;
  TSpeedButton *ExpandButton, *CollapseButton, *AddButton, *InsertButton, *FilterSpeedButton;
  TEdit* FilterEdit;
  TActionList* ActionList;
  TAction *AddCmd, *InsertCmd;
  TPopupMenu* TreePopupMenu;
  TImageList* ClassesImageList;

private:
  void PopulateCategories();
  // A record with the caption and an image of AImage (none: the default), for class AClass (nil: a category).
  Ref<ITreeViewNodeData> MakeRecord(const String& ACaption, const Ref<TCXImage>& AImage, TClass AClass);
  void FillCategory(const Ref<IClassCategory>& ACategory, std::vector<Ref<ITreeViewNodeData>>& AInto);
  int32_t AddIcon(const Ref<TCXImage>& AImage);
  int32_t InsertIndex() const { return FGetInsertIndex ? FGetInsertIndex() : -1; }
  bool CanAdd(TClass AClass) const { return AClass && (!FOnCanAdd || FOnCanAdd(AClass)); }

  void AddCmdExecute(TObject*) { Add(); }
  void InsertCmdExecute(TObject*) { Insert(); }
  void AddCmdUpdate(TObject*);
  void InsertCmdUpdate(TObject*);
  void ExpandButtonClick(TObject*);
  void CollapseButtonClick(TObject*);
  void FilterEditChange(TObject*);
  void FilterEditKeyDown(TObject*, uint16_t& AKey, TShiftState);
  void FilterSpeedButtonClick(TObject*);
  void TreeChange(TObject*, TTreeNode*);
  void TreeExpanded(TObject*, TTreeNode* ANode);
  void TreeCollapsed(TObject*, TTreeNode* ANode);
  void TreeDblClick(TObject*);
  void TreeMouseDown(TObject*, TMouseButton AButton, TShiftState, int32_t X, int32_t Y);
  void TreeMouseMove(TObject*, TShiftState, int32_t X, int32_t Y);
  void TreeMouseUp(TObject*, TMouseButton AButton, TShiftState, int32_t X, int32_t Y);
  void TreeStartDrag(TObject*, TDragObject*& ADragObject);

  TPersistentCollection* FCollection = nullptr;
  std::unordered_map<TClass, int32_t> FIconsDictionary;
  TItemAddedProc FOnItemAdded;
  TGetInsertIndexFunc FGetInsertIndex;
  TStartDragProc FOnStartDrag;
  TCanAddFunc FOnCanAdd;
  TProc<> FUpdateState;
  bool FEnableDrag = false;
  bool FPrepareForDragFlag = false;
  TPoint FMouseDownPoint{0, 0};
  std::vector<Ref<ITreeViewNodeData>> FNodes;
  bool FRefreshing = false;
};

} // namespace Korvane
