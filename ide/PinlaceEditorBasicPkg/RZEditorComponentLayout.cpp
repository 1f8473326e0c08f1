// The component box's layout pass: rows of pin-list boxes and property boxes,
// the two pin columns, nested boxes, then the size on the 16-unit grid and the
// final positions of everything on the right side.
#include <cmath>

#include "RZEditorComponent.h"

namespace Korvane {

namespace {

// Text width in the font, rounded halves to even.
int32_t TextWidth(const Ref<TCXFont>& AFont, const String& AText) {
  return static_cast<int32_t>(std::lrint(CXMeasureText(*AFont, AText).Width));
}
int32_t TextHeight(const Ref<TCXFont>& AFont, const String& AText) {
  return static_cast<int32_t>(std::lrint(CXMeasureText(*AFont, AText).Height));
}
// Smallest multiple of 16 that is not below the value: 33 gives 48, while 32 stays 32.
int32_t RoundUp16(int32_t AValue) { return (AValue + 15) / 16 * 16; }
// Unlike RoundUp16, a value already on the grid moves up a full step: 32 gives 48, and 33 also
// gives 48.
int32_t NextAbove16(int32_t AValue) { return (AValue + 16) / 16 * 16; }

// A missing pin or a throwing image getter counts as no image, so one bad pin cannot abort the
// layout pass.
bool HasImage(TRZEPinProxyPoint* APoint) {
  TRZBasicPin* pin = APoint->GetPin();
  if (!pin) return false;
  try {
    return pin->GetImage() != nullptr;
  } catch (...) {
    return false;
  }
}

} // namespace

// The running values of one pass over a box.
struct TRZEComponentLayout {
  TRZEComponent* Box;
  TRZEGraph* Graph;
  int32_t CaptionWidth = 0, CaptionHeight = 16;
  // LeftY and RightY hold the Y of the last row used in each column, so placing code adds 16 first
  // and then uses the result. Both start at 16, leaving the caption row free. LeftSize, RightSize
  // and CentreWidth only grow during a pass.
  int32_t LeftY = 16, RightY = 16, LeftSize = 0, RightSize = 0, CentreWidth = 0, TopViewOffset = 22;
  // Overwritten by every measured text; Run reads only its height, which is 16 whichever text came
  // last.
  TSize PinTextSize;
  TSize HostedSize;

  explicit TRZEComponentLayout(TRZEComponent* ABox) : Box(ABox), Graph(ABox->GetGraph()) {}

  int32_t Width(const String& AText) { return TextWidth(Graph->FFilterTextFont, AText); }

  void FirstRun();
  void Run();
  void CalculatePinPos(TRZEPinPointList* APins, bool& AInput, bool& AOutput);
  void PlaceFullWidthPinList(TRZEPinListProxy* AList, bool* AInput, bool* AOutput);
  void PlaceOneSidedPinList(TRZEPinListProxy* AList, bool* AInput, bool* AOutput);
  void CalculateSubPropertyItems(TRZEPropertyProxy* AProperty);
  void PlaceNested(TRZEComponentsList* AList, bool ANeitherToCentre);
  void PositionPinListPins(TRZEPinListList* ALists);
  void FinishOutputs(TRZEPinPointList* APins);
  void UpdateComponentsSizePos(TRZEComponentsList* AList);
};

// Creates the buttons, so it must run once per box; CalculateSize guards that with FIconPopulated.
void TRZEComponentLayout::FirstRun() {
  TComponent* component = Box->FComponent;
  Ref<IClassTypeInfo> info = GetClassTypeInfo(component->ClassType());
  Box->FDynamicIcon = info && info->HasClassAttribute(DynamicIcon::ClassInfo(), true);
  if (!Box->FIconBitmap) {
    Ref<ICustomIcon> custom;
    if (Supports(component, custom)) {
      Box->FIconBitmap = custom->GetIcon();
    } else {
      // A failed bitmap lookup leaves the box without an icon instead of stopping the setup.
      try {
        CXBitmap icon;
        if (Graph->GetSmallComponentBitmap(component->ClassName(), icon) && icon) Box->FIconBitmap = icon;
      } catch (...) {
        Box->FIconBitmap = nullptr;
      }
    }
  }
  int32_t buttonOffset = 3;
  try {
    Ref<IRZEDesignerInterface> designer = Graph->GetUpdater() ? Graph->GetUpdater()->GetDesigner() : nullptr;
    Ref<IComponentEditorMenuItems> items = designer ? designer->ComponentEditorGetMenuItems(component) : nullptr;
    int32_t count = items ? items->GetCount() : 0;
    TRZEComponent* box = Box;
    TRZEGraph* graph = Graph;
    auto setup = [graph, box]() { graph->SetupButtonClick(box); };
    // The offset ends just past the buttons created below: 3 + 18 = 21 for the setup button alone,
    // or 3 + 12 + 18 = 33 with the drop-down button in front of it.
    buttonOffset += count == 1 ? 18 : count >= 2 ? 30 : 0;
    if (count == 1) {
      TRZEButton::Create(box, nullptr, TProc<>(setup), graph->FDrawResources.FSetupButtonBitmaps, TSize{18, 18},
                         TPoint{3, 3}, "Setup");
    } else if (count >= 2) {
      TRZEButton::Create(box, nullptr, TProc<>(setup), graph->FDrawResources.FSetupButtonBitmaps, TSize{18, 18},
                         TPoint{15, 3}, "Setup");
      // The click handler needs the button that Create has yet to return. Handler and function
      // therefore share this cell, which is filled once Create is done; capturing a plain local
      // pointer by value would keep the null.
      auto holder = std::make_shared<TRZEButton*>(nullptr);
      *holder = TRZEButton::Create(box, nullptr, TProc<>([graph, holder]() { graph->DropDownButtonClick(*holder); }),
                                   graph->FDrawResources.FDropDownButtonBitmaps, TSize{12, 12}, TPoint{3, 7},
                                   "DropDown");
    }
  } catch (...) {
  }
  // Exceptions are swallowed between the two calls so that EndUpdate is reached and the update
  // count stays balanced.
  Graph->BeginUpdate();
  try {
    Box->CreateHostedWindow();
  } catch (...) {
  }
  Graph->EndUpdate();
  try {
    Box->CreateHostedEditorButtons(buttonOffset);
  } catch (...) {
  }
}

// Gives each pin one 16-unit row in its own column. With LeftY at 16, the first left pin lands at
// Y 32 and its text at 24. The flags are only ever set to true, so callers initialise them and may
// accumulate over several calls.
void TRZEComponentLayout::CalculatePinPos(TRZEPinPointList* APins, bool& AInput, bool& AOutput) {
  for (TRZEPinProxyPoint* point : APins->Items()) {
    int32_t w = Width(point->GetShortName()) + (HasImage(point) ? 16 : 0);
    PinTextSize = {w, 16};
    if (point->IsLeftSide()) {
      AInput = true;
      LeftSize = std::max(LeftSize, w + 6);
      LeftY += 16;
      point->SetRelativePosition({0, LeftY});
      point->FTextRelativePosition = {4, LeftY - 8};
    } else {
      AOutput = true;
      RightSize = std::max(RightSize, w + 6);
      RightY += 16;
      point->SetRelativePosition({point->GetRelativePosition().X, RightY});
      // The box width is not known yet, so X temporarily holds the text width; FinishOutputs turns
      // it into a real position. The pin's own X is likewise left alone until then.
      point->FTextRelativePosition = {w, RightY - 8};
    }
  }
}

// With both columns at 16, the heading goes to Y 26, the rectangle starts at 25 and the columns
// move to 32. One left pin then sits at 48, and the bottom becomes 48 + 7 = 55. The heading's X
// holds its width until PositionPinListPins centres it.
void TRZEComponentLayout::PlaceFullWidthPinList(TRZEPinListProxy* AList, bool* AInput, bool* AOutput) {
  int32_t w = Width(AList->GetDisplayName());
  PinTextSize = {w, 16};
  CentreWidth = std::max(CentreWidth, w + 6);
  AList->FTextRelativePosition = {w, std::max(LeftY, RightY) + 10};
  LeftY += 16;
  RightY += 16;
  AList->FRectangle.Top = AList->FTextRelativePosition.Y - 1;
  bool in = false, out = false;
  CalculatePinPos(AList->GetInnerObjects()->FAllPins, in, out);
  // Null pointers mean the caller does not need the sides. The group's own kind counts too, so a
  // list without pins still marks its side.
  if (AInput) *AInput = *AInput || in || AList->IsInputGroup();
  if (AOutput) *AOutput = *AOutput || out || AList->IsOutputGroup();
  AList->FRectangle.Bottom = std::max(LeftY, RightY) + 8 - 1;
  // The hosted window is placed below this offset, which keeps it clear of boxes spanning the full
  // width.
  TopViewOffset = std::max(TopViewOffset, AList->FRectangle.Bottom);
}

// Moves only the column the list belongs to; a list that is not an input group goes right. For
// those, the heading X set here is replaced in PositionPinListPins.
void TRZEComponentLayout::PlaceOneSidedPinList(TRZEPinListProxy* AList, bool* AInput, bool* AOutput) {
  int32_t w = Width(AList->GetDisplayName());
  PinTextSize = {w, 16};
  bool input = AList->IsInputGroup();
  if (input) {
    LeftSize = std::max(LeftSize, w + 6);
    AList->FTextRelativePosition = {4, LeftY + 10};
    LeftY += 16;
  } else {
    RightSize = std::max(RightSize, w + 6);
    AList->FTextRelativePosition = {w, RightY + 10};
    RightY += 16;
  }
  AList->FRectangle.Top = AList->FTextRelativePosition.Y - 1;
  bool in = false, out = false;
  CalculatePinPos(AList->GetInnerObjects()->FAllPins, in, out);
  if (AInput) *AInput = *AInput || in || input;
  if (AOutput) *AOutput = *AOutput || out || !input;
  AList->FRectangle.Bottom = (input ? LeftY : RightY) + 8 - 1;
}

void TRZEComponentLayout::PlaceNested(TRZEComponentsList* AList, bool ANeitherToCentre) {
  // Must return before the rounding below, which would otherwise push both columns down even with
  // nothing to place.
  if (AList->GetCount() == 0) return;
  LeftY = NextAbove16(LeftY);
  RightY = NextAbove16(RightY);
  for (TRZEBasicProxi* item : AList->Items()) {
    auto* nested = static_cast<TRZEComponent*>(item);
    // Recurses into a full pass of the nested box, because its height and width are needed for the
    // rows and column widths here.
    nested->CalculateSize();
    nested->FSizeValid = true;
    nested->FIntPosition = {0, std::max(LeftY, RightY)};
    LeftY += nested->FSize.cy;
    RightY += nested->FSize.cy;
    bool ins = nested->GetInputCount() > 0, outs = nested->GetOutputCount() > 0;
    int32_t w = nested->FSize.cx;
    // The width counts towards the column matching the sides the nested box uses. A box with
    // neither inputs nor outputs goes to the centre inside a property, but to the right directly
    // inside a component box.
    if (ins && outs)
      CentreWidth = std::max(CentreWidth, w);
    else if (ins)
      LeftSize = std::max(LeftSize, w);
    else if (!outs && ANeitherToCentre)
      CentreWidth = std::max(CentreWidth, w);
    else
      RightSize = std::max(RightSize, w);
  }
}

// The caller must have set the heading position and advanced the columns first, since the
// rectangle's top is derived from the heading.
void TRZEComponentLayout::CalculateSubPropertyItems(TRZEPropertyProxy* AProperty) {
  bool input = false, output = false;
  AProperty->FRectangle.Top = AProperty->FTextRelativePosition.Y - 1;
  // Collapses the width left from an earlier pass. Nested boxes take their owner property's
  // rectangle as a minimum width, so the old value would keep them from shrinking.
  AProperty->FRectangle.Right = AProperty->FRectangle.Left;
  TRZEInnerObjects* inner = AProperty->GetInnerObjects();
  CalculatePinPos(inner->FAllPins, input, output);
  PlaceNested(inner->FComponentList, true);
  for (TRZEPinListProxy* list : inner->FPinLists->Items())
    if (list->FPublished && list->IsDualGroup()) PlaceFullWidthPinList(list, &input, &output);
  for (TRZEPinListProxy* list : inner->FPinLists->Items())
    if (list->FPublished && !list->IsDualGroup()) PlaceOneSidedPinList(list, &input, &output);
  // With both sides or neither in use, the columns are levelled so that what follows starts below
  // the whole box: 80 and 48 both become 80, with the bottom at 87. With one side in use, the
  // other column keeps its place.
  if (input == output) {
    LeftY = RightY = std::max(LeftY, RightY);
    AProperty->FRectangle.Bottom = LeftY + 8 - 1;
    if (input) TopViewOffset = std::max(TopViewOffset, AProperty->FRectangle.Bottom);
  } else if (input) {
    AProperty->FRectangle.Bottom = LeftY + 8 - 1;
  } else {
    AProperty->FRectangle.Bottom = RightY + 8 - 1;
  }
}

// Needs the final box width and must run once per list and pass. A text width of 40 in a box of
// 160 becomes X 116; a second run would turn it back into 40.
void TRZEComponentLayout::FinishOutputs(TRZEPinPointList* APins) {
  int32_t cx = Box->FSize.cx;
  for (TRZEPinProxyPoint* point : APins->Items()) {
    if (point->IsLeftSide()) continue;
    point->SetRelativePosition({cx, point->GetRelativePosition().Y});
    point->FTextRelativePosition.X = cx - point->FTextRelativePosition.X - 4;
  }
}

void TRZEComponentLayout::PositionPinListPins(TRZEPinListList* ALists) {
  int32_t cx = Box->FSize.cx;
  for (TRZEPinListProxy* list : ALists->Items()) {
    FinishOutputs(list->GetInnerObjects()->FAllPins);
    if (list->IsDualGroup()) {
      // X still holds the heading's width here: 40 in a box of 160 gives 60.
      list->FTextRelativePosition.X = (cx - list->FTextRelativePosition.X) / 2;
      list->FRectangle.Left = 0;
      list->FRectangle.Right = cx;
    } else if (list->IsInputGroup()) {
      list->FRectangle.Left = 0;
      list->FRectangle.Right = LeftSize;
    } else {
      list->FRectangle.Left = cx - RightSize;
      list->FRectangle.Right = cx;
      list->FTextRelativePosition.X = list->FRectangle.Left + 1;
    }
  }
}

// Stretches nested boxes to the final width of the enclosing box and moves their right pins to the
// new edge. Heights stay as the nested pass left them.
void TRZEComponentLayout::UpdateComponentsSizePos(TRZEComponentsList* AList) {
  int32_t cx = Box->FSize.cx;
  for (TRZEBasicProxi* item : AList->Items()) {
    auto* nested = static_cast<TRZEComponent*>(item);
    nested->FSize.cx = cx;
    nested->FOuterSize.cx = cx;
    for (TRZEPinProxyPoint* point : nested->GetInnerObjects()->FAllPins->Items()) {
      if (point->IsLeftSide()) continue;
      point->SetRelativePosition({cx, point->GetRelativePosition().Y});
      point->FTextRelativePosition.X = cx - point->FTextRelativePosition.X - 4;
    }
  }
}

void TRZEComponentLayout::Run() {
  TRZEComponentInnerObjects* inner = Box->FInnerObjects;
  for (TRZEPropertyProxy* p : inner->FPropertyList->Items()) p->InvalidateCaches(false);
  // The owner's size depends on this one. When the owner itself started this pass, the call
  // reaches it in the middle of its own layout.
  if (Box->FOwnerComponent) Box->FOwnerComponent->InvalidateSize();

  CaptionWidth = TextWidth(Graph->FFilterCaptionFont, Box->GetFullCaptopn()) + 16;
  for (TRZEObject* o : inner->FButtonList->Items())
    if (auto* button = dynamic_cast<TRZEButton*>(o)) CaptionWidth += button->GetButtonSize().cx;

  // Rows are handed out in list order below, so the order has to be settled first.
  Box->UpdatePinOrder();

  // Full-width boxes come first, while the columns are still level; one-sided boxes and loose pins
  // then let the columns run apart.
  for (TRZEPinListProxy* list : inner->FPinLists->Items())
    if (list->FPublished && list->IsDualGroup()) PlaceFullWidthPinList(list, nullptr, nullptr);
  for (TRZEPropertyProxy* p : inner->FPropertyList->Items()) {
    if (!p->IsDualSide()) continue;
    int32_t w = Width(p->GetDisplayName());
    PinTextSize = {w, 16};
    CentreWidth = std::max(CentreWidth, w + 6);
    p->FTextRelativePosition = {w, std::max(LeftY, RightY) + 10};
    LeftY += 16;
    RightY += 16;
    CalculateSubPropertyItems(p);
    TopViewOffset = std::max(TopViewOffset, p->FRectangle.Bottom);
  }
  for (TRZEPinListProxy* list : inner->FPinLists->Items())
    if (list->FPublished && !list->IsDualGroup()) PlaceOneSidedPinList(list, nullptr, nullptr);
  for (TRZEPropertyProxy* p : inner->FPropertyList->Items()) {
    if (p->IsDualSide()) continue;
    int32_t w = Width(p->GetDisplayName());
    PinTextSize = {w, 16};
    if (p->IsInputSide()) {
      LeftSize = std::max(LeftSize, w + 6);
      p->FTextRelativePosition = {4, LeftY + 10};
      LeftY += 16;
    } else {
      RightSize = std::max(RightSize, w + 6);
      p->FTextRelativePosition = {w, RightY + 10};
      RightY += 16;
    }
    CalculateSubPropertyItems(p);
  }
  bool in = false, out = false;
  CalculatePinPos(inner->FAllPins, in, out);

  TSize& size = Box->FSize;
  // A provisional width, needed before PlaceNested because nested boxes read it as their minimum.
  // With sides of 70 and 60, a centre of 90 and a caption of 124, the largest is 132, which rounds
  // to 144.
  size.cx = RoundUp16(std::max({48, LeftSize + RightSize, CentreWidth, CaptionWidth + 8}));
  if (Box->FOwnerProperty)
    size.cx = std::max(size.cx, Box->FOwnerProperty->FRectangle.Right - Box->FOwnerProperty->FRectangle.Left);
  else if (Box->FOwnerComponent)
    size.cx = std::max(size.cx, Box->FOwnerComponent->FSize.cx);

  PlaceNested(inner->FComponentList, false);

  Graph->BeginUpdate();
  try {
    Box->CreateHostedWindow();
  } catch (...) {
  }
  Graph->EndUpdate();
  // The window pointer decides whether space is reserved, not whether the call above threw.
  if (Box->FHostedWindow) {
    Box->FHostedSize = Box->FHostedWindow->GetDesignSize();
    HostedSize = {Box->FHostedSize.cx + 5, Box->FHostedSize.cy + 5};
  } else {
    HostedSize = {0, 0};
  }
  Box->FHostedPosition = {LeftSize + 5, TopViewOffset + 1};
  // Nested boxes may have widened the columns, and the hosted window sits between them, so the
  // width is taken again. Including the old value means it can only grow: 70 + 105 + 60 = 235
  // gives 240.
  size.cx = RoundUp16(std::max({48, LeftSize + HostedSize.cx + RightSize, CentreWidth, CaptionWidth + 8, size.cx}));

  int32_t cy = std::max({LeftY, RightY, HostedSize.cy + CaptionHeight});
  cy += PinTextSize.cy / 2;
  cy += 8;
  cy = std::max(cy, Box->FHostedPosition.Y + HostedSize.cy + 5);
  // Rounds down, except that a value one short of a grid line goes up: 95 gives 96, 94 gives 80.
  // The next line adds a step if that cut into the hosted window. With the window at Y 23 and a
  // hosted height of 109, 141 becomes 128, which is below 132, so the result is 144.
  cy = (cy + 1) / 16 * 16;
  if (cy < Box->FHostedPosition.Y + HostedSize.cy) cy += 16;
  size.cy = cy;

  // Everything from here on relies on the final width and column sizes, so no placing step may
  // follow it.
  PositionPinListPins(inner->FPinLists);
  for (TRZEPropertyProxy* p : inner->FPropertyList->Items()) {
    FinishOutputs(p->GetInnerObjects()->FAllPins);
    if (p->IsDualSide()) {
      p->FTextRelativePosition.X = (size.cx - p->FTextRelativePosition.X) / 2;
      p->FRectangle.Left = 0;
      p->FRectangle.Right = size.cx;
    } else if (p->IsInputSide()) {
      p->FRectangle.Left = 0;
      p->FRectangle.Right = LeftSize;
    } else {
      p->FRectangle.Left = size.cx - RightSize;
      p->FRectangle.Right = size.cx;
      p->FTextRelativePosition.X = p->FRectangle.Left + 1;
    }
    PositionPinListPins(p->GetInnerObjects()->FPinLists);
  }
  FinishOutputs(inner->FAllPins);

  const String className = Box->GetClassName(), name = Box->GetName();
  // The outer width also fits the class name and the component name, and is not rounded to the
  // grid.
  Box->FOuterSize.cx = std::max({TextWidth(Graph->FFilterTextFont, className), TextWidth(Graph->FFilterTextFont, name),
                                 size.cx});
  Box->FOuterSize.cy = size.cy + TextHeight(Graph->FFilterTextFont, className) + 3;

  for (TRZEPropertyProxy* p : inner->FPropertyList->Items()) UpdateComponentsSizePos(p->GetInnerObjects()->FComponentList);
  UpdateComponentsSizePos(inner->FComponentList);
}

void TRZEComponent::CalculateSize() {
  if (!FComponent || FComponent->ComponentState().Contains(csDestroying)) return;
  TRZEComponentLayout layout(this);
  if (!FIconPopulated) {
    // Set before the call, so a throw or a re-entrant call cannot run the first setup again and
    // add the buttons twice.
    FIconPopulated = true;
    layout.FirstRun();
  } else if (FDynamicIcon) {
    Ref<ICustomIcon> custom;
    // A component without the interface keeps the icon it already has.
    if (Supports(FComponent, custom)) FIconBitmap = custom->GetIcon();
  }
  layout.Run();
}

} // namespace Korvane
