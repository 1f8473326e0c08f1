/*
 * Builds the object inspector window in code, draws its images, and connects the filter bar, the
 * tabs and the options dialog to the nodes host that shows the rows. TInspectorFilter keeps no
 * state: it reads the edit and the toggle buttons whenever a view asks. A handler that changes
 * what is shown therefore has to drop the host's caches, then update its height, then repaint it.
 * The large-font flag is read from the registry, reaches the paint objects and the host through
 * callbacks, and is written back after the options dialog. The constructor's order matters, since
 * later steps use what earlier ones made.
 */
#include "ObjectInspectorFormUnit.h"

#include "Inspector.PaintObjects.h"
#include "Inspector.ScrollBox.h"
#include "JQPngButton.h"
#include "System.Win.Registry.h"
#include "Vcl.Clipbrd.h"
#include "Winapi.Windows.h"

namespace Korvane {

KV_CLASS_IMPL(TInspectorFilter)
KV_CLASS_IMPL(TObjectInspectorSetupForm)
KV_CLASS_IMPL(TObjectInspectorForm)

const char* const InspectorSettingsKey = "Software\\Korvane\\PinlaceStudio\\Inspector";

namespace {

// #FAF0E6 (linen) as a window colour.
constexpr TColor LinenColor = TColor(0x00E6F0FA);

using TDraw = std::function<void(TCXGraphics&)>;

// The inner scope ends the graphics object before the bitmap is handed out, so drawing is complete
// by then.
CXBitmap Picture(const TDraw& ADraw) {
  CXBitmap bitmap = TCXBitmap::Create(16, 16);
  {
    TCXGraphics g(bitmap);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    ADraw(g);
    g.Flush();
  }
  return bitmap;
}

Ref<TCXBrush> Brush(TAlphaColor C) { return TCXSolidBrush::Create(C); }
Ref<TCXPen> Pen(TAlphaColor C, float W = 1) { return TCXPen::Create(C, W); }

void Triangle(TCXGraphics& G, TAlphaColor C, std::initializer_list<TPointF> P) {
  std::vector<TPointF> points(P);
  G.FillPolygon(*Brush(C), points);
}

// The grid's pictures in the order the paint objects take them.
std::vector<CXBitmap> InspectorPictures() {
  // A picture's position is its index in the paint objects, so inserting or removing one shifts
  // all that follow. The total has to remain TPaintObjects::ImageCount: 16 single pictures, 5 x 4
  // for the pins, 1 clear and 4 reset make 41.
  std::vector<CXBitmap> p;
  const TAlphaColor black = 0xFF000000, grey = 0xFF909090, blue = 0xFF2060D0, light = 0xFF60A0FF;
  auto box = [&](bool APlus) {
    return Picture([=](TCXGraphics& g) {
      g.FillRectangle(*Brush(0xFFFFFFFF), 4, 4, 8, 8);
      g.DrawRectangle(*Pen(grey), 3.5f, 3.5f, 8, 8);
      g.DrawLine(*Pen(black), 5, 7.5f, 10, 7.5f);
      if (APlus) g.DrawLine(*Pen(black), 7.5f, 5, 7.5f, 10);
    });
  };
  p.push_back(box(true));                              // 0 collapsed
  p.push_back(box(false));                             // 1 expanded
  p.push_back(Picture([](TCXGraphics&) {}));           // 2 empty
  p.push_back(Picture([=](TCXGraphics& g) { Triangle(g, black, {{5, 3}, {11, 8}, {5, 13}}); })); // 3 edit
  p.push_back(Picture([=](TCXGraphics& g) {            // 4 search
    g.DrawEllipse(*Pen(blue, 1.5f), 3, 3, 7, 7);
    g.DrawLine(*Pen(blue, 2), 9, 9, 13, 13);
  }));
  for (TAlphaColor c : {grey, blue})                   // 5, 6 editor select
    p.push_back(Picture([=](TCXGraphics& g) {
      Triangle(g, c, {{4, 6}, {12, 6}, {8, 11}});
    }));
  for (TAlphaColor c : {black, blue, light})           // 7-9 drop-down
    p.push_back(Picture([=](TCXGraphics& g) { Triangle(g, c, {{4, 6}, {12, 6}, {8, 10}}); }));
  for (TAlphaColor c : {black, blue, light})           // 10-12 dialog
    p.push_back(Picture([=](TCXGraphics& g) {
      for (float x : {3.0f, 7.0f, 11.0f}) g.FillRectangle(*Brush(c), x, 10, 2, 2);
    }));
  for (int mark = 0; mark < 3; ++mark)                 // 13 unchecked, 14 checked, 15 mixed
    p.push_back(Picture([=](TCXGraphics& g) {
      g.FillRectangle(*Brush(0xFFFFFFFF), 3, 3, 10, 10);
      g.DrawRectangle(*Pen(grey), 2.5f, 2.5f, 10, 10);
      if (mark == 1) {
        std::vector<TPointF> tick{{5, 8}, {7, 10}, {11, 5}};
        g.DrawLines(*Pen(black, 1.5f), tick);
      }
      if (mark == 2) g.FillRectangle(*Brush(grey), 5, 5, 6, 6);
    }));
  // 16-35 pins: add, source, sink, multi-sink, state; grayed, normal, highlighted, pressed.
  const TAlphaColor pins[] = {0xFF808080, 0xFF20A020, 0xFF2060D0, 0xFF8040C0, 0xFFE08000};
  // The index is 16 + kind * 4 + look; the highlighted multi-sink pin, kind 3 and look 2, is 16 +
  // 12 + 2 = 30.
  for (int kind = 0; kind < 5; ++kind)
    for (int look = 0; look < 4; ++look) {
      // Looks 0 and 2 replace the kind's colour; looks 1 and 3 share it and differ only by the
      // backing square of the pressed one.
      const TAlphaColor c = look == 0 ? 0xFFB0B0B0 : look == 2 ? 0xFFFFC000 : pins[kind];
      p.push_back(Picture([=](TCXGraphics& g) {
        // Filled before the shape, which would otherwise be covered.
        if (look == 3) g.FillRectangle(*Brush(0xFFD0D0D0), 0, 0, 16, 16);
        if (kind == 0) {
          g.DrawLine(*Pen(c, 2), 8, 3, 8, 13);
          g.DrawLine(*Pen(c, 2), 3, 8, 13, 8);
        } else if (kind == 1) {
          Triangle(g, c, {{3, 3}, {13, 8}, {3, 13}});
        } else if (kind == 2) {
          Triangle(g, c, {{13, 3}, {3, 8}, {13, 13}});
        } else if (kind == 3) {
          Triangle(g, c, {{9, 2}, {2, 8}, {9, 14}});
          Triangle(g, c, {{15, 2}, {8, 8}, {15, 14}});
        } else {
          g.FillEllipse(*Brush(c), 3, 3, 10, 10);
        }
      }));
    }
  p.push_back(Picture([=](TCXGraphics& g) {            // 36 clear
    g.DrawLine(*Pen(0xFFC00000, 2), 4, 4, 12, 12);
    g.DrawLine(*Pen(0xFFC00000, 2), 12, 4, 4, 12);
  }));
  for (int look = 0; look < 4; ++look)                 // 37-40 reset
    p.push_back(Picture([=](TCXGraphics& g) {
      // Follows the same look rule as the pins, with one fixed base colour.
      const TAlphaColor c = look == 0 ? 0xFFB0B0B0 : look == 2 ? 0xFFFFC000 : 0xFF2060D0;
      if (look == 3) g.FillRectangle(*Brush(0xFFD0D0D0), 0, 0, 16, 16);
      // A three-quarter circle, with the triangle at the top right as its arrow head.
      g.DrawArc(*Pen(c, 1.5f), 3, 3, 10, 10, 0, 270);
      Triangle(g, c, {{11, 1}, {15, 5}, {10, 6}});
    }));
  return p;
}

// One scratch bitmap carries each picture in turn and is freed at the end, so the list has to hold
// its own copy of what it is given. Pictures are appended, which makes vector order the image
// index.
void AddPictures(TCustomImageList* AList, const std::vector<CXBitmap>& APictures) {
  TBitmap* bitmap = TBitmap::Create();
  for (const CXBitmap& picture : APictures) {
    bitmap->AssignCXImage(*picture);
    AList->Add(bitmap, nullptr);
  }
  FreeObject(bitmap);
}

// The form owns the button. No bounds are set here; BuildControls places the buttons afterwards in
// one row. The glyph bitmap is temporary and is freed once the button has taken it.
TSpeedButton* SpeedButton(TObjectInspectorForm* AForm, TWinControl* AParent, const String& AHint,
                          std::function<void(TCXGraphics&)> AGlyph) {
  auto* b = TSpeedButton::Create(AForm);
  b->SetParent(AParent);
  b->SetFlat(true);
  b->SetShowHint(true);
  b->SetHint(AHint);
  b->SetAnchors({akTop, akRight});
  TBitmap* glyph = TBitmap::Create();
  glyph->AssignCXImage(*Picture(AGlyph));
  b->SetGlyph(glyph);
  FreeObject(glyph);
  return b;
}

} // namespace

// A nil class gives an empty string. A NameAttribute takes precedence over the class name.
String InspectorClassDisplayName(TClass AClass) {
  if (!AClass) return String();
  if (auto* name = GetClassAttribute<NameAttribute>(AClass, true)) return name->Name();
  return AClass->ClassName();
}

// ---------------------------------------------------------------------------
// TInspectorFilter

String TInspectorFilter::GetFilter() { return FOwner->FilterEdit->Text(); }
// Read from the button at the moment of the call, so there is no copy to keep in step. The host
// learns of a change only through the click and edit handlers of the form.
bool TInspectorFilter::GetByCategories() { return FOwner->CategoriesSpeedButton->Down(); }
bool TInspectorFilter::GetShowPublic() { return FOwner->PublicSpeedButton->Down(); }
bool TInspectorFilter::GetBindingsOnly() { return FOwner->BindingsSpeedButton->Down(); }

// ---------------------------------------------------------------------------
// TObjectInspectorSetupForm

TObjectInspectorSetupForm::TObjectInspectorSetupForm(TComponent* AOwner) : TForm(AOwner) {
  SetBorderStyle(bsToolWindow);
  SetCaption("Object Inspector Options");
  // Keeps the position that SetupButtonClick sets before showing the form.
  SetPosition(poDesigned);
  SetClientSize(157, 50);
  LargeFontCheckBox = TCheckBox::Create(this);
  LargeFontCheckBox->SetParent(this);
  LargeFontCheckBox->SetBounds(16, 16, 120, 17);
  LargeFontCheckBox->SetCaption("Large Font");
}

// ---------------------------------------------------------------------------
// TObjectInspectorForm

std::function<void(TObjectInspectorSetupForm*)>& TObjectInspectorForm::SetupFormShown() {
  // One hook for all inspector forms, empty until somebody assigns it. SetupButtonClick calls it
  // just before the dialog turns modal, which is the last chance to reach the dialog from outside
  // its message loop.
  static std::function<void(TObjectInspectorSetupForm*)> hook;
  return hook;
}

TObjectInspectorForm::TObjectInspectorForm(TComponent* AOwner, Ref<IDesigner> ADesigner, TBindingModes ABindingModes,
                                           bool AOnlyPublishedProperties, TProc<> AOnInspectorItemChange)
    : TForm(AOwner) {
  // 1.
  BuildControls();
  // 2.
  {
    TRegistry reg;
    // Passing true creates the key when it does not exist yet. The flag is loaded before the paint
    // objects and the host are made, because both are given a callback that returns it.
    if (reg.OpenKey(InspectorSettingsKey, true)) {
      // ReadBool raises an exception for a missing value, so the type is checked first. A value
      // that is absent or not an integer leaves the member's default in place.
      if (reg.GetDataType("LargeFont") == rdInteger) FLargeFont = reg.ReadBool("LargeFont");
      reg.CloseKey();
    }
  }
  // 3.
  FDesigner = std::move(ADesigner);
  // 4.
  FScrollBox = TInspectorScrollBox::Create(this);
  FScrollBox->SetParent(TabControl);
  // These settings repeat those of the scroll box's constructor and are applied after them, so for
  // this form the values here are the ones that count.
  FScrollBox->VertScrollBar()->SetIncrement(16);
  FScrollBox->VertScrollBar()->SetTracking(true);
  FScrollBox->SetAlign(alClient);
  // 5.
  FPaintObjects = Inspector::TPaintObjects::Create(ImageList, TFunc<bool>([this] { return FLargeFont; }));
  // 6.
  if (AOnlyPublishedProperties) {
    // The Show Public button starts up, so with it hidden the filter's answer stays false. Tabs
    // are deleted from the end until only the first is left, which keeps tab index 0 paired with
    // the Properties view.
    PublicSpeedButton->SetVisible(false);
    while (TabControl->Tabs()->Count() > 1) TabControl->Tabs()->Delete(TabControl->Tabs()->Count() - 1);
  }
  // 7.
  Ref<IPaintObjects> paint = FPaintObjects;
  // The lambda captures the interface and not the form, so the hook itself keeps the paint objects
  // alive until it is cleared.
  _GetDesignPaintObjects = [paint] { return paint; };
  // 8.
  FilterPanel->SetParentColor(false);
  // A TColor holds blue in the high byte and red in the low one, so #FAF0E6 is written 0x00E6F0FA.
  // ParentColor is switched off first so that the panel does not follow the tab control's colour.
  FilterPanel->SetColor(LinenColor);
  SelectedComponentTypePanel->SetParentColor(false);
  SelectedComponentTypePanel->SetColor(LinenColor);
  // 9.
  FFilter = TInspectorFilter::Create(this);
  // 10.
  FNodesHost = TInspectorNodesHost::Create(this, TFunc<bool>([this] { return FLargeFont; }), PropertyNamePopupMenu,
                                           FPaintObjects, FDesigner, FFilter, ABindingModes,
                                           TProc<>([this] { DoSelectionChange(); }), std::move(AOnInspectorItemChange));
  FNodesHost->SetParent(FScrollBox);
  // Has to come last: it works on the paint objects, the type panel and the host, and brings all
  // three in line with the loaded flag.
  UpdateFonts();
}

// The hook holds paint objects whose font callback captures this form, so it is cleared when the
// form goes.
TObjectInspectorForm::~TObjectInspectorForm() { _GetDesignPaintObjects = nullptr; }

// Creates the controls that need neither the designer nor the host. Handlers connected here use
// FNodesHost, which does not exist until the constructor's later steps, so nothing in this method
// may trigger them.
void TObjectInspectorForm::BuildControls() {
  SetBorderStyle(bsNone);
  SetBounds(0, 0, 241, 400);
  Font()->SetName("Tahoma");
  Font()->SetSize(8);
  SetColor(clBtnFace);

  ImageList = TCustomImageList::Create(this);
  ImageList->SetSize(16, 16);
  AddPictures(ImageList, InspectorPictures());
  ImageList1 = TCustomImageList::Create(this);
  ImageList1->SetSize(16, 16);
  // A tab shows the image with its own index, so the three pictures follow the tab order: lines
  // for Properties, a bolt for Events, a disc for Methods.
  AddPictures(ImageList1, {Picture([](TCXGraphics& g) {
                             g.FillRectangle(*Brush(0xFF2060D0), 3, 3, 10, 2);
                             g.FillRectangle(*Brush(0xFF2060D0), 3, 7, 10, 2);
                             g.FillRectangle(*Brush(0xFF2060D0), 3, 11, 10, 2);
                           }),
                           Picture([](TCXGraphics& g) {
                             Triangle(g, 0xFFE0A000, {{9, 1}, {3, 9}, {8, 9}, {6, 15}, {13, 6}, {8, 6}});
                           }),
                           Picture([](TCXGraphics& g) { g.FillEllipse(*Brush(0xFF20A020), 3, 3, 10, 10); })});

  TabControl = TTabControl::Create(this);
  TabControl->SetParent(this);
  TabControl->SetAlign(alClient);
  // The order must match CreateInspectorViews, because TabControlChange uses the tab index as the
  // view index.
  TabControl->Tabs()->Add("Properties");
  TabControl->Tabs()->Add("Events");
  TabControl->Tabs()->Add("Methods");
  TabControl->SetImages(ImageList1);
  TabControl->SetTabIndex(0);
  // Connected after the tab index is set, since the handler needs the host.
  TabControl->OnChange = TNotifyEvent(this, &TObjectInspectorForm::TabControlChange);

  FilterPanel = TPanel::Create(this);
  FilterPanel->SetParent(TabControl);
  FilterPanel->SetBounds(0, 0, TabControl->ClientWidth(), 25);
  FilterPanel->SetAlign(alTop);
  FilterPanel->SetBevelOuter(bvNone);
  FilterPanel->SetCaption("");

  // Read after the panel has been aligned, so the layout below starts from the panel's real width.
  const int32_t w = FilterPanel->Width();
  FilterEdit = TEdit::Create(this);
  FilterEdit->SetParent(FilterPanel);
  // Leaves room for seven buttons of 22 pixels plus margins. With w = 235 the edit is 235 - 2 -
  // 154 - 4 = 75 wide and ends at 77, while the leftmost button starts at 79.
  FilterEdit->SetBounds(2, 2, w - 2 - 7 * 22 - 4, 21);
  // The edit stretches with the panel while the buttons are anchored to the right, so the gap
  // between them survives resizing.
  FilterEdit->SetAnchors({akLeft, akTop, akRight});
  FilterEdit->OnChange = TNotifyEvent(this, &TObjectInspectorForm::FilterEditChange);
  FilterEdit->OnKeyDown = TKeyEvent(this, &TObjectInspectorForm::FilterEditKeyDown);

  const TAlphaColor ink = 0xFF303030;
  FilterSpeedButton = SpeedButton(this, FilterPanel, "Filter", [=](TCXGraphics& g) {
    g.DrawLine(*Pen(ink, 2), 4, 4, 12, 12);
    g.DrawLine(*Pen(ink, 2), 12, 4, 4, 12);
  });
  // There is nothing to clear yet; FilterEditChange enables the button as soon as there is text.
  FilterSpeedButton->SetEnabled(false);
  ExpandSpeedButton = SpeedButton(this, FilterPanel, "Expand All", [=](TCXGraphics& g) {
    g.DrawRectangle(*Pen(ink), 3.5f, 3.5f, 8, 8);
    g.DrawLine(*Pen(ink), 5, 7.5f, 10, 7.5f);
    g.DrawLine(*Pen(ink), 7.5f, 5, 7.5f, 10);
  });
  CollapseSpeedButton = SpeedButton(this, FilterPanel, "Collapse All", [=](TCXGraphics& g) {
    g.DrawRectangle(*Pen(ink), 3.5f, 3.5f, 8, 8);
    g.DrawLine(*Pen(ink), 5, 7.5f, 10, 7.5f);
  });
  CategoriesSpeedButton = SpeedButton(this, FilterPanel, "Categorize", [=](TCXGraphics& g) {
    for (float y : {3.0f, 8.0f}) {
      g.FillRectangle(*Brush(ink), 2, y, 5, 3);
      g.FillRectangle(*Brush(ink), 8, y + 1, 6, 1);
    }
  });
  // A non-zero group index with AllowAllUp turns a speed button into a toggle. Each toggle has a
  // group number of its own, as buttons in one group would release each other.
  CategoriesSpeedButton->SetGroupIndex(5);
  CategoriesSpeedButton->SetAllowAllUp(true);
  // Needs the group index set first, since a speed button without a group does not stay down. Rows
  // therefore start out categorized.
  CategoriesSpeedButton->SetDown(true);
  PublicSpeedButton = SpeedButton(this, FilterPanel, "Show the Public Members",
                                  [](TCXGraphics& g) { g.FillEllipse(*Brush(0xFF0000FF), 4, 4, 8, 8); });
  PublicSpeedButton->SetGroupIndex(6);
  PublicSpeedButton->SetAllowAllUp(true);
  BindingsSpeedButton = SpeedButton(this, FilterPanel, "Show Bindable Only",
                                    [](TCXGraphics& g) { Triangle(g, 0xFF20A020, {{3, 3}, {13, 8}, {3, 13}}); });
  BindingsSpeedButton->SetGroupIndex(7);
  BindingsSpeedButton->SetAllowAllUp(true);
  // One handler serves all the toggles: it need not know which was clicked, because the filter
  // reads their states afresh.
  for (TSpeedButton* b : {CategoriesSpeedButton, PublicSpeedButton, BindingsSpeedButton})
    b->OnClick = TNotifyEvent(this, &TObjectInspectorForm::CategoriesSpeedButtonClick);
  FilterSpeedButton->OnClick = TNotifyEvent(this, &TObjectInspectorForm::FilterSpeedButtonClick);
  ExpandSpeedButton->OnClick = TNotifyEvent(this, &TObjectInspectorForm::ExpandSpeedButtonClick);
  CollapseSpeedButton->OnClick = TNotifyEvent(this, &TObjectInspectorForm::CollapseSpeedButtonClick);

  SetupButton = TJQPngSpeedButton::Create(this);
  SetupButton->SetParent(FilterPanel);
  SetupButton->SetShowHint(true);
  SetupButton->SetHint("Options");
  SetupButton->SetAnchors({akTop, akRight});
  SetupButton->Glyph()->SetUp(CXImage(Picture([=](TCXGraphics& g) {
    g.DrawEllipse(*Pen(ink, 2), 4, 4, 8, 8);
    g.FillEllipse(*Brush(ink), 7, 7, 2, 2);
  })));
  SetupButton->OnClick = TNotifyEvent(this, &TObjectInspectorForm::SetupButtonClick);
  // Buttons are laid out from the right edge: Options at w - 24, Bindable Only at w - 46, and so
  // on in steps of 22 down to Filter at w - 156. Adding a button means changing the 7 in the
  // edit's width too.
  int32_t x = w - 2 - 22;
  SetupButton->SetBounds(x, 1, 22, 22);
  for (TSpeedButton* b : {BindingsSpeedButton, PublicSpeedButton, CategoriesSpeedButton, CollapseSpeedButton,
                          ExpandSpeedButton, FilterSpeedButton}) {
    x -= 22;
    b->SetBounds(x, 1, 22, 22);
  }

  SelectedComponentTypePanel = TPanel::Create(this);
  SelectedComponentTypePanel->SetParent(TabControl);
  // Top 25 puts the panel below the 25 pixel filter panel when both are aligned to the top.
  SelectedComponentTypePanel->SetBounds(0, 25, TabControl->ClientWidth(), 15);
  SelectedComponentTypePanel->SetAlign(alTop);
  SelectedComponentTypePanel->SetBevelOuter(bvNone);
  SelectedComponentTypePanel->SetShowHint(true);
  SelectedComponentTypePanel->SetCaption("");
  // Stays hidden until DoSelectionChange has a caption for it.
  SelectedComponentTypePanel->SetVisible(false);
  SelectedComponentTypePanelPopupMenu = TPopupMenu::Create(this);
  {
    auto* item = TMenuItem::Create(SelectedComponentTypePanelPopupMenu);
    item->SetCaption("Copy");
    item->OnClick = TNotifyEvent(this, &TObjectInspectorForm::Copy1Click);
    SelectedComponentTypePanelPopupMenu->Items()->Add(item);
  }
  SelectedComponentTypePanel->SetPopupMenu(SelectedComponentTypePanelPopupMenu);

  // Handed to the nodes host by the constructor, so it must exist before the host is made.
  PropertyNamePopupMenu = TPopupMenu::Create(this);
  {
    auto* item = TMenuItem::Create(PropertyNamePopupMenu);
    item->SetCaption("Copy Name");
    item->OnClick = TNotifyEvent(this, &TObjectInspectorForm::CopyName1Click);
    PropertyNamePopupMenu->Items()->Add(item);
  }
}

Ref<IInspectorNode> TObjectInspectorForm::ActiveNode() { return FNodesHost->GetCurrentView()->GetActiveNode(); }

bool TObjectInspectorForm::GetIsActive() { return FNodesHost->GetIsActive(); }

// Both results are cleared first, so a false return leaves them nil. A true return guarantees
// AMember, but AParentMember is still nil for a member without a parent.
bool TObjectInspectorForm::GetFocusedMemberAndParent(Ref<IMemberInfo>& AParentMember, Ref<IMemberInfo>& AMember) {
  AParentMember = nullptr;
  AMember = nullptr;
  Ref<IInspectorNode> node = ActiveNode();
  if (!node) return false;
  Ref<IInspectorMember> member = node->GetMember();
  if (!member) return false;
  AMember = member->GetMember();
  if (!AMember) return false;
  if (Ref<IInspectorMember> parent = member->GetParent()) AParentMember = parent->GetMember();
  return true;
}

void TObjectInspectorForm::DoSelectionChange() {
  // Without a designer the selection counts as empty, which leads to an empty caption and a hidden
  // panel.
  const TObjectList selection = FDesigner ? FDesigner->GetSelection() : TObjectList();
  String caption;
  if (selection.size() == 1) {
    caption = InspectorClassDisplayName(selection.front()->ClassType());
  } else if (selection.size() > 1) {
    TClass cls = selection.front()->ClassType();
    bool same = true;
    // Classes are compared exactly, so a descendant counts as different. Three objects of class
    // TButton without a NameAttribute give "3 - TButton"; two of them with a TEdit give "3 Items".
    for (TObject* o : selection) same = same && o->ClassType() == cls;
    caption = same ? IntToStr(int32_t(selection.size())) + " - " + InspectorClassDisplayName(cls)
                   : IntToStr(int32_t(selection.size())) + " Items";
  }
  SelectedComponentTypePanel->SetCaption(caption);
  SelectedComponentTypePanel->SetHint(caption);
  SelectedComponentTypePanel->SetVisible(!caption.empty());
}

void TObjectInspectorForm::UpdateFonts() {
  // UpdateFonts is not part of the IPaintObjects interface, hence the cast. The fonts are rebuilt
  // before the host is updated, so that the host finds the new ones.
  if (auto* paint = dynamic_cast<Inspector::TPaintObjects*>(FPaintObjects.Get())) paint->UpdateFonts();
  // Height and font size double together, 15 pixels with 8 pt and 30 with 16 pt, so the caption
  // keeps fitting.
  SelectedComponentTypePanel->SetHeight(FLargeFont ? 30 : 15);
  SelectedComponentTypePanel->Font()->SetSize(FLargeFont ? 16 : 8);
  FNodesHost->UpdateFonts();
  FNodesHost->InvalidateCaches();
  FNodesHost->UpdateHeight();
  FNodesHost->UpdateLoc();
}

void TObjectInspectorForm::TabControlChange(TObject*) { FNodesHost->SetViewIndex(TabControl->TabIndex()); }

void TObjectInspectorForm::FilterEditChange(TObject*) {
  // The caches go first, as the height has to be worked out from the rows that the new text
  // admits.
  FNodesHost->InvalidateCaches();
  FNodesHost->UpdateHeight();
  FNodesHost->Invalidate();
  FilterSpeedButton->SetEnabled(!FilterEdit->Text().empty());
  Ref<IInspectorView> view = FNodesHost->GetCurrentView();
  if (Ref<IInspectorNode> active = view->GetActiveNode()) {
    // An active row that passes the new filter is activated again and scrolled to, as its position
    // may have changed; one that fails is deactivated.
    if (view->AcceptsNode(active)) {
      active->Activate(false);
      active->ScrollToView();
    } else {
      active->Deactivate();
    }
  }
}

void TObjectInspectorForm::FilterEditKeyDown(TObject*, uint16_t& AKey, TShiftState) {
  // Escape does the same as the button. The sender argument is ignored there, and AKey is left
  // unchanged.
  if (AKey == VK_ESCAPE) FilterSpeedButtonClick(FilterSpeedButton);
}

void TObjectInspectorForm::FilterSpeedButtonClick(TObject*) {
  // Changing the text raises OnChange, so FilterEditChange refreshes the rows and disables the
  // button; nothing more is needed here. SetFocus raises an exception on a control that cannot
  // take the focus, hence the test.
  FilterEdit->SetText("");
  if (FilterEdit->CanFocus()) FilterEdit->SetFocus();
}

void TObjectInspectorForm::CategoriesSpeedButtonClick(TObject*) {
  FNodesHost->InvalidateCaches();
  FNodesHost->UpdateHeight();
  FNodesHost->Invalidate();
  Ref<IInspectorView> view = FNodesHost->GetCurrentView();
  // Only a row the view still accepts is scrolled to, since a dropped one has no place in the
  // list.
  if (Ref<IInspectorNode> active = view->GetActiveNode())
    if (view->AcceptsNode(active)) active->ScrollToView();
}

void TObjectInspectorForm::ExpandSpeedButtonClick(TObject*) {
  // A std::function, because the lambda has to call itself. A nil list ends the descent.
  std::function<void(const Ref<IInspectorNodes>&)> walk = [&](const Ref<IInspectorNodes>& AList) {
    if (!AList) return;
    for (int32_t i = 0; i < AList->GetCount(); ++i) {
      Ref<IInspectorNode> node = AList->GetItem(i);
      node->SetIsExpanded(true);
      // Sub-nodes are requested with true, as the view predicates do when they look for shown
      // sub-rows.
      walk(node->GetSubNodes(true));
    }
  };
  walk(FNodesHost->GetTopNodes());
  FNodesHost->InvalidateCaches();
  FNodesHost->UpdateHeight();
  FNodesHost->Invalidate();
}

void TObjectInspectorForm::CollapseSpeedButtonClick(TObject*) {
  std::function<void(const Ref<IInspectorNodes>&)> walk = [&](const Ref<IInspectorNodes>& AList) {
    if (!AList) return;
    for (int32_t i = 0; i < AList->GetCount(); ++i) {
      Ref<IInspectorNode> node = AList->GetItem(i);
      // Categories keep their state, so their rows remain visible, but the walk still goes into
      // them to collapse the rows inside.
      if (!node.Query<IInspectorCategoryNode>()) node->SetIsExpanded(false);
      walk(node->GetSubNodes(false));
    }
  };
  walk(FNodesHost->GetTopNodes());
  // The host is refreshed once after the whole walk and not for each node.
  FNodesHost->InvalidateCaches();
  FNodesHost->UpdateHeight();
  FNodesHost->Invalidate();
}

void TObjectInspectorForm::SetupButtonClick(TObject*) {
  TObjectInspectorSetupForm* form = TObjectInspectorSetupForm::Create(this);
  // Lines up the dialog's right edge with the button's. With a button 22 wide and a form 160 wide
  // the offset is -138, so the dialog opens to the left.
  const TPoint at = SetupButton->ClientToScreen(TPoint{SetupButton->Width() - form->Width(), 0});
  form->SetBounds(at.X, at.Y, form->Width(), form->Height());
  form->LargeFontCheckBox->SetChecked(FLargeFont);
  if (SetupFormShown()) SetupFormShown()(form);
  form->ShowModal();
  // The check box is read however the dialog was closed; the modal result is not consulted, so
  // there is no way to cancel.
  FLargeFont = form->LargeFontCheckBox->Checked();
  UpdateFonts();
  {
    TRegistry reg;
    // If the key cannot be opened the choice still applies to this form, but is not stored.
    if (reg.OpenKey(InspectorSettingsKey, true)) {
      // WriteBool stores an integer, the type the constructor checks for before reading.
      reg.WriteBool("LargeFont", FLargeFont);
      reg.CloseKey();
    }
  }
  // Freed only here, after the check box has been read.
  form->Free();
}

// Copies the caption as shown, including the count when several objects are selected.
void TObjectInspectorForm::Copy1Click(TObject*) { Clipboard()->SetAsText(SelectedComponentTypePanel->Caption()); }

void TObjectInspectorForm::CopyName1Click(TObject*) { FNodesHost->CopyPropertyName(); }

} // namespace Korvane
