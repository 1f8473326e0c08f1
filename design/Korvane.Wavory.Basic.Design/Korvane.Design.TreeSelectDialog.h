// The tree selection dialog (unit Korvane.Design.TreeSelectDialog): values
// grouped under their category classes, filterable, to pick one from. Built
// in code at 96 dpi (client 352 x 348, "Tahoma" -11, centred on its owner
// form): a filter panel 33 high (the "Categorized" button, down at first and
// able to go up, "Expand Items", "Collapse Items", "&Filter:", the filter
// edit at 112,6 209 wide, starting 4 pixels right of the label where the font
// in use sets the label wider, and the "Clear" button, all flat, with hints
// and pictures), the tree filling the middle (indent 19, the selection shown
// unfocused) and the OK and Cancel panel of the list dialog at the bottom.
//
// Entries (SetList): each value becomes an entry with its text as caption;
// a value without categories stands at the top level, one with categories
// under each of them, in order. A category class gets its entries when it is
// first met: captioned by its NameAttribute (inherited ones count) else its
// class name, with its class image; it stands under each category its
// CategoryAttribute attributes name (inherited ones count), else at the top
// level. A category under several parents has one entry per parent, and
// each of its values stands under all of them; a value of a category also
// stands under each category its AlternateCategoryAttribute attributes name.
// A category that names itself or one of its own parents (directly or
// through others) as a parent or alternate is not entered there again, so
// a looping declaration ends.
//
// The tree is built anew from the entries on every change of the filter
// text or of the "Categorized" button, and by Execute:
// - categorised (button down): the entries as they stand; flat (up): the
//   values only, each text once;
// - with a filter text, only values whose text every word of it matches
//   (TWordsMatch; a text it cannot parse filters nothing); a category left
//   without values is left out;
// - a category expanded before is expanded again and the value selected
//   before is selected again, where it stands first (one the filter took out
//   is selected again once it is back); with nothing selected the first
//   value that matched the filter is selected and shown (a choice of the
//   tree's, not the user's: when the filter goes the value the user chose
//   comes back).
// OK is enabled only while a value (no category) is selected. A double click
// on a node's text or icon closes the dialog with OK when a value is
// selected; one elsewhere does nothing. Esc in the filter edit clears the
// filter and leaves the dialog open; with no filter it cancels the dialog.
// Each node draws its entry's image 16 x 16 left of its text; the node whose
// value is the default name is bold.
//
// Execute(caption, name, sort): sorted by captions (any case) at each level
// when ASort; every value node whose text is ASelectionName (any case) is
// selected in turn and shown (the last stays selected); the form runs
// modally; true when it closes with OK. GetSelection: the selected node's
// value, or an empty text (a category has none).
//
// Threads: main thread only.
#pragma once

#include <map>
#include <set>

#include "Korvane.Design.Base.h"
#include "Vcl.Buttons.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.ImgList.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

struct TNodeData {
  String Value; // empty for a category
  CXImage Image;
};

template <class T> struct ITreeViewNodeData : IInterface {
  KV_GUID(ITreeViewNodeData, "{5B0C8E71-2F4A-4D19-9C3E-7A61D2F08B45}")
  virtual String GetCaption() = 0;
  virtual std::vector<Ref<ITreeViewNodeData<T>>>& GetChildren() = 0;
  virtual bool GetExpanded() = 0;
  virtual void SetExpanded(bool AValue) = 0;
  virtual bool GetSelected() = 0;
  virtual void SetSelected(bool AValue) = 0;
  virtual const T& GetData() = 0;
};

template <class T> class TTreeViewNodeData : public TInterfacedObject, public ITreeViewNodeData<T> {
  KV_CLASS_INLINE(TTreeViewNodeData, TInterfacedObject, ITreeViewNodeData<T>)
public:
  TTreeViewNodeData(String ACaption, T AData) : FCaption(std::move(ACaption)), FData(std::move(AData)) {}
  String GetCaption() override { return FCaption; }
  std::vector<Ref<ITreeViewNodeData<T>>>& GetChildren() override { return FChildren; }
  bool GetExpanded() override { return FExpanded; }
  void SetExpanded(bool AValue) override { FExpanded = AValue; }
  bool GetSelected() override { return FSelected; }
  void SetSelected(bool AValue) override { FSelected = AValue; }
  const T& GetData() override { return FData; }

private:
  String FCaption;
  std::vector<Ref<ITreeViewNodeData<T>>> FChildren;
  bool FExpanded = false, FSelected = false;
  T FData;
};

class TKorvaneTreeSelectDialogForm : public TForm {
  KV_CLASS(TKorvaneTreeSelectDialogForm, TForm)
public:
  using TEntry = Ref<ITreeViewNodeData<TNodeData>>;

  explicit TKorvaneTreeSelectDialogForm(TComponent* AOwner = nullptr);
  ~TKorvaneTreeSelectDialogForm() override;

  void SetCaller(const Ref<IPropertyEditorDropDownCategorizedStringList>& ACaller) { FCaller = ACaller; }
  void SetList(const Ref<ICategorizedValueList>& AList);
  bool Execute(const String& ACaption, const String& ASelectionName, bool ASort);
  String GetSelection();
  void RefreshTreeView();

  TPanel* FilterPanel;
  TSpeedButton* CategorizedSpeedButton;
  TSpeedButton* ExpandButton;
  TSpeedButton* CollapseButton;
  TLabel* FilterLabel;
  TEdit* FilterEdit;
  TSpeedButton* FilterSpeedButton;
  TTreeView* TreeView;
  TImageList* ImageList1;
  TPanel* BottomPanel;
  TPanel* ButtonsPanel;
  TBitBtn* OKButton;
  TBitBtn* CancelButton;

  Ref<IPropertyEditorDropDownCategorizedStringList> FCaller;
  std::vector<TEntry> FNodes;
  std::map<TClassCategoryClass, std::vector<TEntry>> FCategoryNodes;
  String FDefaultName;
  bool FSort = false;
  bool FLastClickOnNode = false;

  void TreeViewAdvancedCustomDrawItem(TTreeView* ASender, TTreeNode* ANode, TCustomDrawState AState,
                                      TCustomDrawStage AStage, bool& APaintImages, bool& ADefaultDraw);
  void TreeViewChange(TObject* ASender, TTreeNode* ANode);
  void TreeViewMouseDown(TObject* ASender, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y);
  void TreeViewDblClick(TObject* ASender);
  void FilterEditChange(TObject* ASender);
  void FilterEditKeyDown(TObject* ASender, uint16_t& AKey, TShiftState AShift);
  void FilterSpeedButtonClick(TObject* ASender);
  void CategorizedSpeedButtonClick(TObject* ASender);
  void ExpandButtonClick(TObject* ASender);
  void CollapseButtonClick(TObject* ASender);

private:
  // The categories being entered (a looping declaration ends).
  void AddToCategory(TClassCategoryClass ACategory, const TEntry& AEntry, std::set<TClassCategoryClass>& AOpen);
  static TEntry EntryOf(TTreeNode* ANode);
  TTreeNode* AddNode(TTreeNode* AParent, const TEntry& AEntry);
  bool BuildCategorized(const std::vector<TEntry>& AEntries, TTreeNode* AParent);
  void BuildFlat(const std::vector<TEntry>& AEntries, std::set<String>& AShown);
  void KeepState(TTreeNode* ANode, const TEntry& AEntry);
  Ref<IMatches> FMatcher;
  TTreeNode* FFirstMatch = nullptr;
  // The node the tree selected itself after a rebuild (not the user).
  TTreeNode* FAutoSelected = nullptr;
  int32_t FRebuilding = 0;
};

} // namespace Korvane
