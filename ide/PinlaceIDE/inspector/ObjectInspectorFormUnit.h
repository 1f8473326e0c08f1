// The object inspector window: the borderless form the main window places in
// its inspector panel. Tabs "Properties", "Events", "Methods"; the filter bar
// (the filter text, its clear button, Expand All, Collapse All and the three
// toggles Categorize (down at start), Show the Public Members and Show
// Bindable Only, and the setup button); the caption panel naming what is
// selected; and, in a scroll box, the grid (Inspector.NodesHost.h).
//
// - Caption: nothing selected, empty (the panel hides); one object, its
//   class's display name (its NameAttribute, ancestors' included, else the
//   class name); several of exactly one class, "N - " and that name; of
//   mixed classes (a derived class counts as another), "N Items".
// - The filter is read live from the controls. A filter change drops the
//   grid's caches and keeps the active row when the view still shows it;
//   Escape in the filter text clears it.
// - Large Font: read once from "Software\Korvane\PinlaceStudio\Inspector"
//   value "LargeFont" (a key that cannot be opened, or a value that is no
//   number, leaves it off); the
//   options form ("Object Inspector Options"), placed with its top right at
//   the setup button's, stores it however it is closed.
// - With published properties only: the Properties tab alone and no Show
//   the Public Members button.
// - While the window lives the design framework's paint objects are its own.
//
// Main thread only.
#pragma once

#include "Inspector.NodesHost.h"
#include "Vcl.Buttons.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.ImgList.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

class TObjectInspectorForm;
class TJQPngSpeedButton;

extern const char* const InspectorSettingsKey; // "Software\Korvane\PinlaceStudio\Inspector"

class TInspectorFilter : public TInterfacedObject, public IInspectorFilter {
  KV_CLASS(TInspectorFilter, TInterfacedObject, IInspectorFilter)
public:
  explicit TInspectorFilter(TObjectInspectorForm* AOwner) : FOwner(AOwner) {}
  String GetFilter() override;
  bool GetByCategories() override;
  bool GetShowPublic() override;
  bool GetBindingsOnly() override;

private:
  TObjectInspectorForm* FOwner;
};

class TObjectInspectorSetupForm : public TForm {
  KV_CLASS(TObjectInspectorSetupForm, TForm)
public:
  explicit TObjectInspectorSetupForm(TComponent* AOwner = nullptr);
  TCheckBox* LargeFontCheckBox;
};

class TObjectInspectorForm : public TForm {
  KV_CLASS(TObjectInspectorForm, TForm)
public:
  TObjectInspectorForm(TComponent* AOwner, Ref<IDesigner> ADesigner, TBindingModes ABindingModes,
                       bool AOnlyPublishedProperties, TProc<> AOnInspectorItemChange);
  ~TObjectInspectorForm() override;

  Ref<IInspectorNode> ActiveNode();
  bool GetIsActive();
  bool GetFocusedMemberAndParent(Ref<IMemberInfo>& AParentMember, Ref<IMemberInfo>& AMember);
  TInspectorNodesHost* NodesHost() const noexcept { return FNodesHost; }
  TInspectorScrollBox* ScrollBox() const noexcept { return FScrollBox; }
  bool LargeFont() const noexcept { return FLargeFont; }
  const Ref<IPaintObjects>& PaintObjects() const noexcept { return FPaintObjects; }
  // Runs just before the options form is shown modally (tests queue its closing here).
  static std::function<void(TObjectInspectorSetupForm*)>& SetupFormShown();

  TTabControl* TabControl;
  TPanel* FilterPanel;
  TEdit* FilterEdit;
  TSpeedButton* FilterSpeedButton;
  TSpeedButton* ExpandSpeedButton;
  TSpeedButton* CollapseSpeedButton;
  TSpeedButton* CategoriesSpeedButton;
  TSpeedButton* PublicSpeedButton;
  TSpeedButton* BindingsSpeedButton;
  TJQPngSpeedButton* SetupButton;
  TPanel* SelectedComponentTypePanel;
  TPopupMenu* SelectedComponentTypePanelPopupMenu;
  TPopupMenu* PropertyNamePopupMenu;
  TCustomImageList* ImageList;
  TCustomImageList* ImageList1;

  void TabControlChange(TObject* ASender);
  void FilterEditChange(TObject* ASender);
  void FilterEditKeyDown(TObject* ASender, uint16_t& AKey, TShiftState AShift);
  void FilterSpeedButtonClick(TObject* ASender);
  void CategoriesSpeedButtonClick(TObject* ASender);
  void ExpandSpeedButtonClick(TObject* ASender);
  void CollapseSpeedButtonClick(TObject* ASender);
  void SetupButtonClick(TObject* ASender);
  void Copy1Click(TObject* ASender);
  void CopyName1Click(TObject* ASender);

private:
  void BuildControls();
  void UpdateFonts();
  void DoSelectionChange();

  TInspectorNodesHost* FNodesHost = nullptr;
  TInspectorScrollBox* FScrollBox = nullptr;
  Ref<IInspectorFilter> FFilter;
  Ref<IDesigner> FDesigner;
  bool FLargeFont = false;
  Ref<IPaintObjects> FPaintObjects;
};

// The display name of a class: its NameAttribute (ancestors' included), else its name.
String InspectorClassDisplayName(TClass AClass);

} // namespace Korvane
