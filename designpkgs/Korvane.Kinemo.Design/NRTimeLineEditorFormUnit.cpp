/*
 * Lets a designer edit a time line's channels, periods and points in one dockable window, which
 * GEditor holds. A selection change in the designer arrives at SelectionChanged; SetSelection then
 * rebuilds the channel editors through CacheInfo and the palette pages through PopulateSource.
 * Painting, hit tests and keys walk those channel editors, using the sizes from GetSizes. Mouse,
 * drop and command handlers change the collections, report through Modified and select through the
 * designer, so one click can rebuild the editors while its handler still runs. Objects freed
 * elsewhere reach Forget, which drops the pointers NoteShown had recorded.
 */
#include "NRTimeLineEditorFormUnit.h"

#include <algorithm>
#include <cmath>

#include "Korvane.Design.EditorSupport.h"
#include "Korvane.MainThread.h"
#include "Korvane.PersistentCollectionEditorSourceFrameUnit.h"
#include "Korvane.PersistentDestruction.h"
#include "System.PackageInfo.h"
#include "VCL.Korvane.CollectionEditorSourceFrameUnit.h"

namespace Korvane {

KV_CLASS_IMPL(TKVDragAnimationObject)
KV_CLASS_IMPL(TNRTimeLineScrollBox)
KV_CLASS_IMPL(TNRTimeLineEditorForm)
KV_CLASS_IMPL(TNRTimeLineComponentEditor)

namespace {

// Drawn at the left end of the ruler. CacheInfo also measures it, with two digits appended, as the
// least width of the name column.
const String KTimeSec = "Time Sec";
// The one window, or null before CreateDockForm makes it and after RemoveDockForm or the form's
// own BeforeDestruction.
TNRTimeLineEditorForm* GEditor = nullptr;

// Gives null for a null object, for one that is not a TPersistent and for one whose owner is not a
// TPersistentCollection, so callers can pass the selection unchecked. Points are TCollectionItem
// objects and are tested for separately by the callers.
TPersistentCollection* OwningCollection(TObject* AObject) {
  auto* persistent = dynamic_cast<TPersistent*>(AObject);
  return persistent ? dynamic_cast<TPersistentCollection*>(persistent->GetOwner()) : nullptr;
}

// Under the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundHalfEven(double AValue) { return int32_t(std::nearbyint(AValue)); }

// The object a class-typed property holds (nil for other kinds).
TObject* ObjectValue(const Ref<IPropertyInfo>& AProperty, TObject* AInstance) {
  Ref<IValueMemberInfo> member = AProperty.Query<IValueMemberInfo>();
  if (!member) return nullptr;
  const TValue value = member->GetValue(AInstance);
  return value.Kind() == tkClass ? value.AsObject() : nullptr;
}

} // namespace

std::shared_ptr<TNRTimeLineChannelVisualEditor> NRCreateChannelEditor(TNRTimeLineEditorForm* AForm,
                                                                      TNRTimeLineChannel* AChannel, int32_t AIndex);

// Claims arrows, characters and the remaining keys for the scroll box. Without this the form would
// use arrows, Enter and Esc for dialog navigation and they would not reach FormKeyPanelDown.
void TNRTimeLineScrollBox::WMGetDlgCode(TMessage& M) { M.Result = DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_WANTCHARS; }

namespace {

// The pictures of the toolbar's actions (see EditorSupport::DrawGlyphRows):
// the flat buttons show nothing without them.

// Unselect: a dotted frame.
const char* const UnselectGlyph[16] = {
    "................", "................", "..k.k.k.k.k.k...", "................",
    "..k.........k...", "................", "..k.........k...", "................",
    "..k.........k...", "................", "..k.........k...", "................",
    "..k.k.k.k.k.k...", "................", "................", "................"};

// Move Up
const char* const MoveUpGlyph[16] = {
    "................", "................", ".......BB.......", "......BBBB......",
    ".....BBBBBB.....", "....BBBBBBBB....", "...BBBBBBBBBB...", "..BBBBBBBBBBBB..",
    ".BBBBBBBBBBBBBB.", "......BBBB......", "......BBBB......", "......BBBB......",
    "......BBBB......", "......BBBB......", "................", "................"};

// Move Down
const char* const MoveDownGlyph[16] = {
    "................", "................", "......BBBB......", "......BBBB......",
    "......BBBB......", "......BBBB......", "......BBBB......", ".BBBBBBBBBBBBBB.",
    "..BBBBBBBBBBBB..", "...BBBBBBBBBB...", "....BBBBBBBB....", ".....BBBBBB.....",
    "......BBBB......", ".......BB.......", "................", "................"};

// Move Left
const char* const MoveLeftGlyph[16] = {
    "................", "........B.......", ".......BB.......", "......BBB.......",
    ".....BBBB.......", "....BBBBB.......", "...BBBBBBBBBBB..", "..BBBBBBBBBBBB..",
    "..BBBBBBBBBBBB..", "...BBBBBBBBBBB..", "....BBBBB.......", ".....BBBB.......",
    "......BBB.......", ".......BB.......", "........B.......", "................"};

// Move Right
const char* const MoveRightGlyph[16] = {
    "................", ".......B........", ".......BB.......", ".......BBB......",
    ".......BBBB.....", ".......BBBBB....", "..BBBBBBBBBBB...", "..BBBBBBBBBBBB..",
    "..BBBBBBBBBBBB..", "..BBBBBBBBBBB...", ".......BBBBB....", ".......BBBB.....",
    ".......BBB......", ".......BB.......", ".......B........", "................"};

// In ImageIndex order; Delete is the shared cross.
using TGlyphRows = const char* const[16];
// The position here is the image number passed to makeAction in the constructor, 0 for Unselect up
// to 5 for Move Right. A picture added or moved here needs those numbers changed with it.
const TGlyphRows* const ToolbarGlyphs[6] = {&UnselectGlyph, &EditorSupport::CrossGlyphRows, &MoveUpGlyph,
                                            &MoveDownGlyph, &MoveLeftGlyph, &MoveRightGlyph};

} // namespace

// ---------------------------------------------------------------------------
// Construction

TNRTimeLineEditorForm::TNRTimeLineEditorForm(TComponent* AOwner) : TKorvaneDesignDockableForm(AOwner) {
  SetClientWidth(527);
  SetClientHeight(337);
  SetCaption("TimeLine - (No selection)");

  ImageList1 = TImageList::Create(this);
  ImageList1->SetSize(16, 16);
  // The image list copies the picture when it is added, so the bitmap is freed in the same round.
  // Fuchsia pixels become transparent.
  for (const TGlyphRows* rows : ToolbarGlyphs) {
    TBitmap* picture = TBitmap::Create();
    EditorSupport::DrawGlyphRows(picture, *rows);
    ImageList1->AddMasked(picture, clFuchsia);
    FreeObject(picture);
  }
  ActionList1 = TActionList::Create(this);
  ActionList1->SetImages(ImageList1);
  auto makeAction = [this](const String& ACaption, const String& AHint, int32_t AImage, TShortCut AShortCut,
                           void (TNRTimeLineEditorForm::*AExecute)(TObject*),
                           void (TNRTimeLineEditorForm::*AUpdate)(TObject*)) {
    TAction* action = TAction::Create(this);
    action->SetActionList(ActionList1);
    action->SetCaption(ACaption);
    action->SetHint(AHint);
    action->SetImageIndex(AImage);
    action->SetShortCut(AShortCut);
    action->OnExecute = TNotifyEvent(this, AExecute);
    action->OnUpdate = TNotifyEvent(this, AUpdate);
    return action;
  };
  using F = TNRTimeLineEditorForm;
  // The short-cuts are VCL codes: 27 is Esc and 46 is Del. The four moves add the Ctrl flag 0x4000
  // = 16384 to an arrow key, so 16384 + 38 = 16422 is Ctrl+Up, and 40, 37 and 39 give Down, Left
  // and Right.
  UnselectAction = makeAction("Unselect", "Unselect the currrent selection", 0, 27, &F::UnselectActionExecute,
                              &F::UnselectActionUpdate);
  // Delete shares Unselect's update handler, since both commands need a selected object other than
  // the time line itself.
  DeleteAction =
      makeAction("Delete", "Delete Selected Items", 1, 46, &F::DeleteActionExecute, &F::UnselectActionUpdate);
  MoveUpAction =
      makeAction("Move &Up", "Move Selected Up", 2, 16422, &F::MoveUpActionExecute, &F::MoveUpActionUpdate);
  MoveDownAction = makeAction("Move Dow&n", "Move Selected Down", 3, 16424, &F::MoveDownActionExecute,
                              &F::MoveDownActionUpdate);
  MoveLeftAction = makeAction("Move &Left", "Move Selected Left", 4, 16421, &F::MoveLeftActionExecute,
                              &F::MoveLeftActionUpdate);
  MoveRightAction = makeAction("Move &Right", "Move Selected Right", 5, 16423, &F::MoveRightActionExecute,
                               &F::MoveRightActionUpdate);

  PopupMenu1 = TPopupMenu::Create(this);
  PopupMenu1->SetImages(ImageList1);
  // The null entry becomes the separator line between the selection commands and the moves.
  for (TAction* action : {UnselectAction, DeleteAction, static_cast<TAction*>(nullptr), MoveUpAction, MoveDownAction,
                          MoveLeftAction, MoveRightAction}) {
    TMenuItem* item = TMenuItem::Create(PopupMenu1);
    if (action) item->SetAction(action);
    else item->SetCaption("-");
    PopupMenu1->Items()->Add(item);
  }

  Panel1 = TPanel::Create(this);
  Panel1->SetParent(this);
  Panel1->SetAlign(alTop);
  Panel1->SetHeight(25);
  Panel1->SetBevelOuter(bvNone);
  // The two arrays run in parallel: button i gets action i and is stored through the address of
  // its field. The order is also the order on the toolbar, 25 pixels apart, which puts the last
  // button at 2 + 5 * 25 = 127.
  TSpeedButton** buttons[] = {&UnselectButton, &DeleteButton, &UpButton, &DownButton, &SpeedButton1, &SpeedButton2};
  TAction* actions[] = {UnselectAction, DeleteAction, MoveUpAction, MoveDownAction, MoveLeftAction, MoveRightAction};
  for (int32_t i = 0; i < 6; ++i) {
    TSpeedButton* button = TSpeedButton::Create(this);
    button->SetParent(Panel1);
    button->SetBounds(2 + i * 25, 1, 23, 22);
    button->SetFlat(true);
    button->SetNumGlyphs(2);
    button->SetAction(actions[i]);
    // Has to follow SetAction, which takes over the action's caption; cleared earlier, the text
    // would come back beside the picture.
    button->SetCaption("");
    *buttons[i] = button;
  }

  SourcePanel = TPanel::Create(this);
  SourcePanel->SetParent(this);
  SourcePanel->SetAlign(alRight);
  SourcePanel->SetWidth(167);
  SourcePanel->SetBevelOuter(bvNone);
  SourceSplitter = TSplitter::Create(this);
  SourceSplitter->SetParent(this);
  SourceSplitter->SetAlign(alRight);
  PageControl = TPageControl::Create(this);
  PageControl->SetParent(SourcePanel);
  PageControl->SetAlign(alClient);
  ChannelsTabSheet = TTabSheet::Create(this);
  ChannelsTabSheet->SetPageControl(PageControl);
  ChannelsTabSheet->SetCaption("Channels");

  ScrollBox = TNRTimeLineScrollBox::Create(this);
  ScrollBox->SetParent(this);
  ScrollBox->SetAlign(alClient);
  ScrollBox->SetTabStop(true);
  ScrollBox->SetPopupMenu(PopupMenu1);
  ScrollBox->OnMouseDown = TMouseEvent(this, &F::ScrollBoxMouseDown);
  PaintBox = TPaintBox::Create(this);
  PaintBox->SetParent(ScrollBox);
  PaintBox->SetAlign(alLeft);
  PaintBox->SetPopupMenu(PopupMenu1);
  PaintBox->OnPaint = TNotifyEvent(this, &F::PaintBoxPaint);
  PaintBox->OnMouseDown = TMouseEvent(this, &F::PaintBoxMouseDown);
  PaintBox->OnMouseMove = TMouseMoveEvent(this, &F::PaintBoxMouseMove);
  PaintBox->OnMouseUp = TMouseEvent(this, &F::PaintBoxMouseUp);
  PaintBox->OnMouseLeave = TNotifyEvent(this, &F::PaintBoxMouseLeave);
  PaintBox->OnStartDrag = TStartDragEvent(this, &F::PaintBoxStartDrag);
  PaintBox->OnDragOver = TDragOverEvent(this, &F::PaintBoxDragOver);
  PaintBox->OnDragDrop = TDragDropEvent(this, &F::PaintBoxDragDrop);

  // This palette belongs to the first page and lives as long as the window. The pages for periods
  // and points are made per selection and removed by DropPages, which leaves the first page alone.
  FChannelsSource = TKVPersistentCollectionEditorSourceFrame::Create(ChannelsTabSheet);
  FChannelsSource->SetParent(ChannelsTabSheet);
  FChannelsSource->SetName("");
  FChannelsSource->SetAlign(alClient);

  FTicksFont = CXFont(TCXFont::Create("Microsoft Sans Serif", 10, FontStyleBold, UnitPoint));
  FFont = CXFont(TCXFont::Create("Microsoft Sans Serif", 10, FontStyleBold, UnitPoint));
  FTicksFormat = CXStringFormat(TCXStringFormat::Create());
  FTicksFormat->SetAlignment(StringAlignmentCenter);
  FTickBrush = CXBrush(TCXSolidBrush::Create(0xFF000000));
  FFontBrush = CXBrush(TCXSolidBrush::Create(0xFF000000));
  FFramePen = CXPen(TCXPen::Create(0xFF000000, 1));
  // Four sets of pens and brushes; PaintTimeLine asks for a channel's end brush by its paint mode,
  // which has four values as well.
  const TAlphaColor lines[4] = {0xFF0000FF, 0xFFFFA500, 0xFFADD8E6, 0xFFFFFF00};
  const TAlphaColor linesBrush[4] = {0xFFADD8E6, 0xFFFFFFE0, 0xFF87CEEB, 0xFFFFFFFF};
  const TAlphaColor channel[4] = {0xFF808080, 0xFFFFFF00, 0xFF778899, 0xFFFFFFFF};
  const TAlphaColor channelEnd[4] = {0xFFD3D3D3, 0xFFFFFFE0, 0xFFADD8E6, 0xFFF5F5F5};
  for (int32_t i = 0; i < 4; ++i) {
    FLinesPen[i] = CXPen(TCXPen::Create(lines[i], 2));
    FLinesBrush[i] = CXBrush(TCXSolidBrush::Create(linesBrush[i]));
    FChannelBrush[i] = CXBrush(TCXSolidBrush::Create(channel[i]));
    FChannelEndBrush[i] = CXBrush(TCXSolidBrush::Create(channelEnd[i]));
  }
  // A one-pixel image supplies a graphics object for measuring text in hit tests, which run
  // outside painting and so have no canvas graphics at hand.
  FMeasureGraphics = CXGraphics(TCXGraphics::Create(CXImage(TCXImage::Create(1, 1))));

  ScrollBox->OnKeyDown = TKeyEvent(this, &F::FormKeyPanelDown);
  // The window starts empty. This also hides the source panel and the splitter, so it must come
  // after both are created.
  SetHasView(false);
  // Whatever frees a shown object (an undo, a reload, another editor) is heard here.
  Ref<IPersistentDestructionNotify> adapter(TPersistentDestructionAdapter::Create([this](TPersistent* AItem) {
    // Forget changes controls and plain members, which belong to the main thread, so a notice
    // arriving on another thread is passed over.
    if (IsMainThread()) Forget(AItem);
  }));
  RegisterPersistentDestroy(adapter);
  // Kept so that BeforeDestruction can unregister the same object; the callback holds a bare
  // pointer to this form and must not outlive it.
  FDestructionAdapter = adapter;
}

TNRTimeLineEditorForm::~TNRTimeLineEditorForm() = default;

// Cuts the window off from its callers before members go. The destruction notices stop first, so
// that nothing freed from here on calls Forget; then the designer's notices, then the queued
// calls, whose lambdas hold this form's pointer. GEditor is cleared just when it still names this
// form, as RemoveDockForm has already done so. The inherited step runs last.
void TNRTimeLineEditorForm::BeforeDestruction() {
  if (FDestructionAdapter) UnregisterPersistentDestroy(FDestructionAdapter);
  FDestructionAdapter = nullptr;
  Unlisten();
  RemoveMainThreadExecute(this);
  FChannels.clear();
  FDragPeriodChannel.reset();
  if (GEditor == this) GEditor = nullptr;
  TKorvaneDesignDockableForm::BeforeDestruction();
}

// Removes the registration with the previous designer first, so the window is listed with one
// designer at a time. A null designer leaves it listening to none.
void TNRTimeLineEditorForm::Listen(const Ref<IDesigner>& ADesigner) {
  Unlisten();
  FDesigner = ADesigner;
  if (FDesigner) {
    FDesigner->AddSelectionChangeNotify(Self());
    FListening = true;
  }
}

// FListening keeps a second call from removing a registration that is already gone, and the
// designer's reference is let go after the removal that needs it.
void TNRTimeLineEditorForm::Unlisten() {
  if (FDesigner && FListening) FDesigner->RemoveSelectionChangeNotify(Self());
  FListening = false;
  FDesigner = nullptr;
}

// ---------------------------------------------------------------------------
// The package's window

TNRTimeLineEditorForm* TNRTimeLineEditorForm::Instance() { return GEditor; }

void TNRTimeLineEditorForm::CreateDockForm(const Ref<IDesigner>& ADesigner, bool AVisible) {
  // The window is made once; asked to show again (a box double-clicked
  // after the window was closed), it takes the designer's selection and
  // shows where it was.
  if (GEditor && !AVisible) return;
  if (!GEditor) GEditor = TNRTimeLineEditorForm::Create(static_cast<TComponent*>(nullptr));
  // With several objects selected the first one decides here, whereas SelectionChanged empties the
  // window for such a selection.
  const TObjectList selection = ADesigner ? ADesigner->GetSelection() : TObjectList();
  if (!selection.empty()) GEditor->SetSelection(NRFindTimeLine(selection.front()), selection.front(), ADesigner);
  else GEditor->SetSelection(nullptr, nullptr, ADesigner);
  if (AVisible) GEditor->SetVisible(true);
}

// Asks CreateDockForm with AVisible false, which just makes sure the window exists and leaves an
// existing one untouched. GEditor is therefore set afterwards, and the time line itself becomes
// both the shown and the selected object.
void TNRTimeLineEditorForm::ShowDockForm(TNRTimeLine* ATimeLine, const Ref<IDesigner>& ADesigner) {
  CreateDockForm(ADesigner, false);
  GEditor->Show();
  GEditor->SetSelection(ATimeLine, ATimeLine, ADesigner);
}

void TNRTimeLineEditorForm::RemoveDockForm() {
  if (!GEditor) return;
  // The global is cleared before the form is freed, so code running during the destruction sees no
  // window instead of a half-destroyed one.
  TNRTimeLineEditorForm* editor = GEditor;
  GEditor = nullptr;
  FreeObject(editor);
}

// Moves just the registration to the new designer; what is shown stays until the next selection
// arrives. Does nothing while no window exists.
void TNRTimeLineEditorForm::UpdateDesigner(const Ref<IDesigner>& ADesigner) {
  if (GEditor) GEditor->Listen(ADesigner);
}

void TNRTimeLineEditorForm::SetSelection(TNRTimeLine* ATimeLine, TObject* ASelectedObject,
                                         const Ref<IDesigner>& ADesigner) {
  // The highlight and the drags refer to objects of the old time line. EndTimeDrag may have to
  // close a modification bracket, and it does so on FDesigner, so it must run before Listen
  // replaces that designer.
  if (ATimeLine != FTimeLine) {
    FHighlightedObject = nullptr;
    FHighlightedValuePoint = false;
    EndTimeDrag();
    FDragValueObject = nullptr;
  }
  FTimeLine = ATimeLine;
  FSelectedObject = ASelectedObject;
  // Callers such as SelectionChanged pass FDesigner itself by reference. The comparison then skips
  // Listen, whose Unlisten would clear the very reference it is about to store.
  if (ADesigner.Get() != FDesigner.Get()) Listen(ADesigner);
  if (FTimeLine) {
    // The time line and the selected object are stored before this call, because CacheInfo ends in
    // NoteShown, which reads both to record what must be watched.
    CacheInfo();
    PopulateSource();
    SetCaption("TimeLine - " + FTimeLine->Name());
    SetHasView(true);
  } else {
    // The editors go before NoteShown walks them. A selected object outside a time line is still
    // recorded by NoteShown, so its destruction is noticed although nothing is drawn.
    FChannels.clear();
    FChannelsSource->ForgetCollection();
    DropPages();
    NoteShown();
    SetHasView(false);
    SetCaption("TimeLine - (No selection)");
  }
  PaintBox->Invalidate();
}

void TNRTimeLineEditorForm::SetHasView(bool AValue) {
  SourcePanel->SetVisible(AValue);
  SourceSplitter->SetVisible(AValue);
  TKorvaneDesignDockableForm::SetHasView(AValue);
}

// A selected channel stands for itself and a selected period for the channel that owns its
// collection. Other selections, such as the time line or a point, give null, which disables Move
// Up and Move Down.
TNRTimeLineChannel* TNRTimeLineEditorForm::GetSelectedChannel() const {
  if (auto* channel = dynamic_cast<TNRTimeLineChannel*>(FSelectedObject)) return channel;
  if (dynamic_cast<TNRBasicTimeLinePeriod*>(FSelectedObject))
    if (TPersistentCollection* periods = OwningCollection(FSelectedObject))
      return dynamic_cast<TNRTimeLineChannel*>(periods->GetOwner());
  return nullptr;
}

// Picks the neighbour to select after item AIndex was removed: the one before it, or the first
// when AIndex is 0. With AIndex 3 and three items left it takes item 2. An empty collection hands
// the selection to its owner.
void TNRTimeLineEditorForm::SelectCollectionItemIndex(TCollection* ACollection, int32_t AIndex) {
  if (ACollection->Count() == 0) SelectObject(ACollection->GetOwner());
  else if (AIndex > 0) SelectObject(ACollection->Items(std::min(AIndex - 1, ACollection->Count() - 1)));
  else SelectObject(ACollection->Items(0));
}

// Goes through the designer and does not set FSelectedObject; the window follows when
// SelectionChanged comes back. That can rebuild FChannels, so callers must not keep plain pointers
// to channel editors across this call.
void TNRTimeLineEditorForm::SelectObject(TObject* AObject) {
  if (FDesigner) FDesigner->SetSelection(TObjectList{AObject});
}

void TNRTimeLineEditorForm::Modified() {
  if (FDesigner) FDesigner->Modified();
}

// Queued for the palette callbacks, which run inside the palette's own handling. The call is
// registered under this form, so BeforeDestruction can withdraw it.
void TNRTimeLineEditorForm::DeferredModified() {
  MainThreadExecute(this, true, [this] { Modified(); }, false);
}

// ---------------------------------------------------------------------------
// The selection listener

void TNRTimeLineEditorForm::SelectionChanged() {
  // None or several selected objects empty the window. CacheInfo throws for a channel it can make
  // no editor for; the exception stops here, so it does not run on into the designer that is
  // sending the notice.
  try {
    const TObjectList selection = FDesigner ? FDesigner->GetSelection() : TObjectList();
    if (selection.size() == 1) SetSelection(NRFindTimeLine(selection.front()), selection.front(), FDesigner);
    else SetSelection(nullptr, nullptr, FDesigner);
  } catch (...) {
  }
}

// Rebuilds the channel editors after a reported change, since periods and channels may have come,
// gone or changed length. The palette pages are left as they are.
void TNRTimeLineEditorForm::EndModify() {
  if (FTimeLine) {
    CacheInfo();
    PaintBox->Invalidate();
  }
}

void TNRTimeLineEditorForm::ItemModified() { EndModify(); }

// Records addresses for Forget in two sets. FSelectionChain holds the time line, the selected
// object and their owners; FDrawn holds the channels, their period collections and the periods on
// show. Call it after FChannels, FTimeLine or FSelectedObject changes, or Forget works with old
// addresses.
void TNRTimeLineEditorForm::NoteShown() {
  FSelectionChain.clear();
  FDrawn.clear();
  for (TObject* object : {static_cast<TObject*>(FTimeLine), FSelectedObject}) {
    TObject* current = object;
    // Goes up at most nine objects from the start, which bounds the walk. For a selected period it
    // passes its collection, the channel and the channels collection on the way up.
    for (int32_t level = 0; level <= 8 && current; ++level) {
      FSelectionChain.insert(current);
      auto* persistent = dynamic_cast<TPersistent*>(current);
      current = persistent ? persistent->GetOwner() : nullptr;
    }
  }
  for (auto& channel : FChannels) {
    FDrawn.insert(channel->Channel());
    // GetAllPeriods may give null, as CacheInfo allows for. A null entry does no harm, because
    // Forget returns at once for null.
    FDrawn.insert(channel->Channel()->GetAllPeriods());
    for (auto& period : channel->Periods()) FDrawn.insert(period->Period());
  }
}

// AItem is being destroyed, so it is compared by address and not read. An object in the selection
// chain empties the whole window; one that is merely drawn just drops the channel editors until
// the next rebuild.
void TNRTimeLineEditorForm::Forget(const void* AItem) {
  if (!AItem) return;
  // A drag bound to a collection that goes drops nothing.
  if (AItem == FDropCollection) ForgetDrop();
  // DeleteActionExecute has already dropped its own pointers and selects a neighbour afterwards,
  // so emptying the window here would undo that. The drop collection above is checked in this case
  // too.
  if (FOwnDelete) return;
  if (FSelectionChain.count(AItem)) {
    SetSelection(nullptr, nullptr, FDesigner);
  } else if (FDrawn.count(AItem)) {
    // Drawn again after the change is reported (or on the next turn).
    FChannels.clear();
    FDrawn.clear();
    if (AItem == FHighlightedObject) FHighlightedObject = nullptr;
    // A period whose length is being dragged may be the one that goes, so the drag ends and its
    // modification bracket is closed.
    EndTimeDrag();
    FDragValueObject = nullptr;
    PaintBox->Invalidate();
    MainThreadExecute(this, true, [this] {
      // Empty channel editors mean that no report has rebuilt them since, so they are made here.
      // If EndModify or a new selection came first, there is nothing left to do.
      if (FTimeLine && FChannels.empty()) EndModify();
    }, true);
  }
}

void TNRTimeLineEditorForm::ItemDeleted(TPersistent* AItem) { Forget(AItem); }

// The null designer differs from the present one, so SetSelection also ends the registration and
// lets go of the reference.
void TNRTimeLineEditorForm::DesignerClosing() { SetSelection(nullptr, nullptr, nullptr); }

// ---------------------------------------------------------------------------
// Geometry

TCXGraphics& TNRTimeLineEditorForm::MeasureGraphics() { return *FMeasureGraphics; }

// Derives the shared geometry from the font and the paint box. With a digit height of 16 the ruler
// is 32 high and a full tick RoundHalfEven(12.8) = 13. CacheInfo must have run, as it makes
// FMaxTime greater than zero for the division.
TNRTimeLineEditorSizes TNRTimeLineEditorForm::GetSizes() const {
  TNRTimeLineEditorSizes sizes;
  const double h = CXMeasureText(*FTicksFont, "0").Height;
  sizes.StepHeight = RoundHalfEven(h * 2);
  sizes.TickHeight = RoundHalfEven(h * 0.8);
  // Undoes the width set by CacheInfo: a box 491 wide with a name column of 90 and 2 seconds gives
  // (491 - 1 - 90) / 2 = 200 pixels per second. If the width was clamped, the scale comes out
  // different.
  sizes.TimeUnitSize = float((PaintBox->Width() - 1 - FMaxTextLen) / FMaxTime);
  const int32_t n = FTimeLine ? FTimeLine->Channels()->GetCount() : 0;
  const int32_t free = PaintBox->Height() - 1 - sizes.StepHeight;
  // The height below the ruler is shared evenly by whole-number division: 300 pixels for 7
  // channels give 42 each and leave 6 unused. Without channels the division is avoided.
  sizes.ChannelHight = n == 0 ? free : free / n;
  return sizes;
}

// Rebuilds what painting and hit tests depend on: a visual editor per channel, the width of the
// name column, the longest channel's time and from these the width of the paint box. Earlier
// editors are released, apart from one that a drag still holds.
void TNRTimeLineEditorForm::CacheInfo() {
  FChannels.clear();
  FMaxTime = 0;
  FMaxTextLen = int32_t(CXMeasureText(*FFont, KTimeSec + "00").Width + 1);
  // The longest time a paint box of the widest allowed size shows.
  const double timeLimit = double(NRMaxPaintBoxWidth - 1) / 200.0;
  if (FTimeLine) {
    TNRTimeLineChannels* channels = FTimeLine->Channels();
    try {
      for (int32_t i = 0; i < channels->GetCount(); ++i) {
        TNRTimeLineChannel* channel = channels->GetItem(i);
        TPersistentCollection* periods = channel->GetAllPeriods();
        FChannels.push_back(NRCreateChannelEditor(this, channel, int32_t(FChannels.size())));
        const float width = CXMeasureText(*FFont, channel->Name()).Width;
        // Widens the name column for a longer name: at 90, a name 120.4 wide makes it 121.
        if (FMaxTextLen + 1 < width) FMaxTextLen = int32_t(width + 1);
        double total = 0;
        // Periods follow one another, so a channel lasts the sum of their intervals; 1.5 and 2
        // seconds make 3.5. The longest channel sets the time scale for the whole window.
        for (int32_t k = 0; periods && k < periods->GetCount(); ++k)
          if (auto* period = dynamic_cast<TNRBasicTimeLinePeriod*>(periods->GetItem(k))) total += period->Interval();
        if (total > FMaxTime) FMaxTime = total;
      }
    } catch (...) {
      // A class without an editor: what is shown is still watched, so that
      // the window empties when it goes.
      NoteShown();
      throw;
    }
  }
  NoteShown();
  // A time line without periods, or with empty ones, still shows two seconds. Zero would divide by
  // zero in GetSizes.
  if (FMaxTime == 0) FMaxTime = 2.0;
  // The name column uses up part of the widest allowed box, so its width is taken off as seconds
  // at 200 pixels each. If the limit were 20001 and the column 100, the cap would be 100 - 0.5 =
  // 99.5 seconds. It does not go below two seconds.
  FMaxTime = std::min(FMaxTime, std::max(timeLimit - FMaxTextLen / 200.0, 2.0));
  // At 200 pixels per second, a column of 90 and 3.5 seconds give 90 + 700 + 1 = 791; the extra
  // pixel is the one GetSizes takes off again. The clamp comes before the conversion, since a
  // double too large for int32_t cannot be converted.
  const double width = std::nearbyint(FMaxTextLen + FMaxTime * 200) + 1;
  PaintBox->SetWidth(int32_t(std::clamp(width, 1.0, double(NRMaxPaintBoxWidth))));
}

// Treats the given objects as one drawn item: a match with one of them marks the whole. The
// highlight is left out while the pointer is over a value point, and null entries are skipped, so
// an empty selection marks nothing.
TEditorPaintMode TNRTimeLineEditorForm::PaintModeOf(std::initializer_list<const TObject*> AObjects) const {
  bool selected = false, highlighted = false;
  for (const TObject* object : AObjects) {
    if (object && object == FSelectedObject) selected = true;
    if (!FHighlightedValuePoint && object && object == FHighlightedObject) highlighted = true;
  }
  if (selected && highlighted) return TEditorPaintMode::SelectedHighlighted;
  if (selected) return TEditorPaintMode::Selected;
  if (highlighted) return TEditorPaintMode::Highlighted;
  return TEditorPaintMode::None;
}

// ---------------------------------------------------------------------------
// Painting

void TNRTimeLineEditorForm::PaintBoxPaint(TObject*) {
  if (!FTimeLine) return;
  if (TCXGraphics* g = PaintBox->Canvas()->Graphics()) PaintTimeLine(*g);
}

// Draws the ruler and then the channels in two passes. The first fills and frames the rows; the
// second calls Render again with true, so what it draws lies above the fills of neighbouring rows.
void TNRTimeLineEditorForm::PaintTimeLine(TCXGraphics& G) {
  if (!FTimeLine) return;
  G.SetRenderingOrigin(PaintBox->Left(), PaintBox->Top());
  const TNRTimeLineEditorSizes S = GetSizes();
  const double minor = S.TimeUnitSize / 10.0;
  const float right = float(PaintBox->Width() - 1);
  G.DrawString(KTimeSec, *FTicksFont, TPointF{0, 0}, nullptr, *FTickBrush);
  G.DrawRectangle(*FFramePen, 0, 0, right, float(S.StepHeight));
  const int64_t seconds = int64_t(std::floor(FMaxTime));
  // Only the seconds the clip shows are drawn (the box may be very wide).
  const TCXRectF clip = G.GetClipBounds();
  int64_t first = 0, last = seconds;
  // Turns the clip into a range of seconds, with one more on either side for labels and ticks that
  // reach into it. At 200 pixels per second and a column of 90, a clip from 1000 to 1300 gives
  // seconds 3 to 8. An empty or enormous clip keeps the full range.
  if (clip.Width > 0 && clip.Width < 1e7f && S.TimeUnitSize > 0) {
    first = std::max<int64_t>(0, int64_t(std::floor((clip.X - FMaxTextLen) / S.TimeUnitSize)) - 1);
    last = std::min<int64_t>(seconds, int64_t(std::ceil((clip.X + clip.Width - FMaxTextLen) / S.TimeUnitSize)) + 1);
  }
  for (int64_t i = first; i <= last; ++i) {
    const double x = FMaxTextLen + double(i) * S.TimeUnitSize;
    const float px = NRClampPixel(x);
    G.DrawString(IntToStr(int32_t(i)), *FTicksFont, TPointF{px, 0}, FTicksFormat.Get(), *FTickBrush);
    G.DrawLine(*FFramePen, px, float(S.StepHeight - S.TickHeight), px, float(S.StepHeight));
    // Nine short ticks divide a second into tenths, half as high as the full tick; at 200 pixels
    // per second they are 20 apart.
    for (int32_t k = 1; k <= 9; ++k) {
      const float mx = NRClampPixel(x + k * minor);
      G.DrawLine(*FFramePen, mx, float(S.StepHeight - S.TickHeight / 2.0), mx, float(S.StepHeight));
    }
  }
  int32_t y = S.StepHeight;
  for (auto& editor : FChannels) {
    const TCXRectF row{0, float(y), right, float(S.ChannelHight)};
    G.FillRectangle(*ChannelEndBrush(editor->GetPaintMode()), row);
    G.DrawRectangle(*FFramePen, row.X, row.Y, row.Width, row.Height);
    G.DrawRectangle(*FFramePen, 0, float(y), float(FMaxTextLen), float(S.ChannelHight));
    G.DrawString(editor->Channel()->Name(), *FFont, TPointF{0, float(y)}, nullptr, *FFontBrush);
    try {
      editor->Render(G, S, y, false);
    } catch (...) {
    }
    // Stands outside the try, so a channel whose Render throws still takes up its row and the
    // following ones are drawn in their places.
    y += S.ChannelHight;
  }
  y = S.StepHeight;
  for (auto& editor : FChannels) {
    try {
      editor->Render(G, S, y, true);
    } catch (...) {
    }
    y += S.ChannelHight;
  }
}

// ---------------------------------------------------------------------------
// Hit tests

bool TNRTimeLineEditorForm::HitTest(bool AForHighlight, TPoint APoint, TObject*& AHitObject, bool& AHitOverEndValue) {
  // A miss leaves AHitObject as the caller set it, so callers start with null. A hit on a value
  // point is reported at once; other hits are overwritten by those of channels further up.
  AHitOverEndValue = false;
  if (!FTimeLine) return false;
  const TNRTimeLineEditorSizes S = GetSizes();
  // Starts at the last row and goes up, the reverse of the painting order, so what was painted
  // last is asked first. With a ruler of 32 and three rows of 100, y runs 232, 132, 32.
  int32_t y = S.StepHeight + (int32_t(FChannels.size()) - 1) * S.ChannelHight;
  bool result = false;
  for (auto it = FChannels.rbegin(); it != FChannels.rend(); ++it) {
    TObject* hit = nullptr;
    bool overValue = false;
    if ((*it)->HitTest(&MeasureGraphics(), AForHighlight, APoint, S, y, hit, overValue)) {
      AHitObject = hit;
      AHitOverEndValue = overValue;
      result = true;
      if (overValue) break;
    }
    y -= S.ChannelHight;
  }
  return result;
}

// Looks for the end of a period, where its length can be dragged. Unlike HitTest, the first
// channel from the bottom that reports a hit ends the search.
bool TNRTimeLineEditorForm::EndPeriodTimeHitTest(TPoint APoint, TNRBasicTimeLinePeriod*& APeriod) {
  APeriod = nullptr;
  if (!FTimeLine) return false;
  const TNRTimeLineEditorSizes S = GetSizes();
  int32_t y = S.StepHeight + (int32_t(FChannels.size()) - 1) * S.ChannelHight;
  for (auto it = FChannels.rbegin(); it != FChannels.rend(); ++it) {
    if ((*it)->EndPeriodTimeHitTest(&MeasureGraphics(), APoint, S, y, APeriod)) return true;
    y -= S.ChannelHight;
  }
  return false;
}

// Asks about one given object, not about whatever lies under the point. AAfterObject tells on
// which side of it the point is, which the drop handler turns into the gap before or after the
// item.
bool TNRTimeLineEditorForm::IsOverTest(TPoint APoint, TObject* AHitObject, bool& AAfterObject) {
  AAfterObject = false;
  if (!FTimeLine) return false;
  const TNRTimeLineEditorSizes S = GetSizes();
  int32_t y = S.StepHeight;
  for (auto& editor : FChannels) {
    if (editor->IsOverTest(&MeasureGraphics(), APoint, S, y, AHitObject, AAfterObject)) return true;
    y += S.ChannelHight;
  }
  return false;
}

TCursor TNRTimeLineEditorForm::GetCursorAtPos(TPoint APoint) {
  TNRBasicTimeLinePeriod* period;
  return EndPeriodTimeHitTest(APoint, period) ? TCursor(crSizeWE) : TCursor(0);
}

void TNRTimeLineEditorForm::MoveToPeriodAt(int32_t AChannelIndex, double ALeft) {
  // An index outside the rows is ignored, so a caller may ask for the row above the first or below
  // the last.
  if (AChannelIndex >= 0 && AChannelIndex < int32_t(FChannels.size()))
    FChannels[AChannelIndex]->MoveToPeriodAt(GetSizes(), ALeft);
}

// Returns a shared pointer so that a drag can keep its editor after CacheInfo has replaced the
// list. Gives null when the period is not drawn.
std::shared_ptr<TNRTimeLineChannelVisualEditor> TNRTimeLineEditorForm::EditorOfPeriod(TObject* APeriod) const {
  for (auto& editor : FChannels)
    for (auto& period : editor->Periods())
      if (period->Period() == APeriod) return editor;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Mouse

void TNRTimeLineEditorForm::ScrollBoxMouseDown(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
  if (ScrollBox->CanFocus()) ScrollBox->SetFocus();
}

void TNRTimeLineEditorForm::EndTimeDrag() {
  FTimeDragPeriod = nullptr;
  FDragPeriodChannel.reset();
  if (FInModifyBracket) {
    // The flag is cleared before the designer is called, so a notice that leads back here does not
    // end the same bracket twice. Calling this without a drag is harmless and several paths rely
    // on that.
    FInModifyBracket = false;
    if (FDesigner) FDesigner->EndModify();
  }
}

void TNRTimeLineEditorForm::PaintBoxMouseDown(TObject*, TMouseButton Button, TShiftState, int32_t X, int32_t Y) {
  // A paint box cannot take the focus itself; the scroll box takes it so that the key handler gets
  // the keys.
  if (ScrollBox->CanFocus()) ScrollBox->SetFocus();
  if (!FTimeLine) return;
  TNRBasicTimeLinePeriod* period = nullptr;
  TObject* hit = nullptr;
  bool overValue = false;
  bool onItem = true;
  // The end of a period is tested before the general hit test, which may also match there and
  // would turn a length drag into a plain selection.
  if (Button == mbLeft && EndPeriodTimeHitTest({X, Y}, period)) {
    // Looked up before SelectObject, which may rebuild the channel editors. The drag fields are
    // set after it, because a change of time line would clear them again.
    std::shared_ptr<TNRTimeLineChannelVisualEditor> editor = EditorOfPeriod(period);
    SelectObject(period);
    FTimeDragPeriod = period;
    FTimeDragMoved = false;
    FDragPeriodChannel = editor;
    // The drag is one modification: one undo step.
    if (FDesigner && !FInModifyBracket) {
      // Marks the bracket before opening it; EndTimeDrag is the place that closes it, on mouse up
      // or when the drag is cut short.
      FInModifyBracket = true;
      FDesigner->BeginModify();
    }
  } else if (HitTest(false, {X, Y}, hit, overValue)) {
    FDragEndValue = overValue;
    FDragValueObject = hit;
    if (auto* channel = dynamic_cast<TNRTimeLineChannel*>(hit)) {
      for (auto& editor : FChannels)
        if (editor->Channel() == channel) {
          FDragPeriodChannel = editor;
          break;
        }
    } else if (dynamic_cast<TNRBasicTimeLinePeriod*>(hit)) {
      FDragPeriodChannel = EditorOfPeriod(hit);
    }
    SelectObject(hit);
  } else {
    onItem = false;
  }
  // Only an item pressed is dragged: a press on nothing (the ruler, say)
  // leaves the selected one where it is.
  if (Button == mbLeft) {
    FPrepareForDragFlag = onItem;
    FMouseDownPoint = {X, Y};
  }
}

void TNRTimeLineEditorForm::PaintBoxMouseMove(TObject*, TShiftState, int32_t X, int32_t Y) {
  if (!FTimeLine) return;
  TObject* hit = nullptr;
  bool overValue = false;
  HitTest(true, {X, Y}, hit, overValue);
  // A miss leaves hit null and so clears the highlight. Repainting waits for an actual change, as
  // this handler runs for each small move.
  if (hit != FHighlightedObject || overValue != FHighlightedValuePoint) {
    FHighlightedObject = hit;
    FHighlightedValuePoint = overValue;
    PaintBox->Invalidate();
  }
  // During a length drag the sizing cursor stays, even when the pointer has left the period's end.
  PaintBox->SetCursor(FTimeDragPeriod ? TCursor(crSizeWE) : GetCursorAtPos({X, Y}));
  if (FTimeDragPeriod && FDragPeriodChannel) {
    // Asked for anew on each move, since a reported change can have rebuilt the cache with another
    // time scale.
    const TNRTimeLineEditorSizes S = GetSizes();
    // The start from the channel's periods as they are now (a key may have
    // moved the period since the press; the drag's editor keeps the old order).
    double left = FMaxTextLen;
    if (TPersistentCollection* periods = FDragPeriodChannel->Channel()->GetAllPeriods())
      for (int32_t k = 0; k < periods->GetCount(); ++k) {
        auto* period = dynamic_cast<TNRBasicTimeLinePeriod*>(periods->GetItem(k));
        if (period == FTimeDragPeriod) break;
        // Adds up the periods before the dragged one. With a column of 90, 200 pixels per second
        // and 1.5 seconds before it, the period starts at 390, and a pointer at 690 makes it (690
        // - 390) / 200 = 1.5 seconds long.
        if (period) left += period->Interval() * S.TimeUnitSize;
      }
    // Until the pointer moves sideways from the press the length stays as it
    // was (a press within 3 px of the edge would round it to the pixel), and
    // only a length that changed is reported.
    if (X != FMouseDownPoint.X) FTimeDragMoved = true;
    const double before = FTimeDragPeriod->Interval();
    if (FTimeDragMoved && S.TimeUnitSize > 0) FTimeDragPeriod->SetInterval((X - left) / S.TimeUnitSize);
    // The interval is read back from the period, so a request that left the length as it was is
    // not reported as a change.
    if (FTimeDragPeriod->Interval() != before) {
      PaintBox->Invalidate();
      Modified();
    }
  } else if (!dynamic_cast<TCollectionItem*>(FSelectedObject) && FPrepareForDragFlag && FSelectedObject) {
    if (std::abs(X - FMouseDownPoint.X) > Mouse->DragThreshold() ||
        std::abs(Y - FMouseDownPoint.Y) > Mouse->DragThreshold()) {
      // Cleared before the drag begins, so one press starts one drag. Points of a collection do
      // not get here, as the outer condition excludes them.
      FPrepareForDragFlag = false;
      PaintBox->BeginDrag(true);
    }
  }
}

void TNRTimeLineEditorForm::PaintBoxMouseUp(TObject*, TMouseButton Button, TShiftState, int32_t, int32_t) {
  if (Button != mbLeft) return;
  FPrepareForDragFlag = false;
  FDragEndValue = false;
  EndTimeDrag();
}

void TNRTimeLineEditorForm::PaintBoxMouseLeave(TObject*) {
  FHighlightedObject = nullptr;
  FHighlightedValuePoint = false;
  PaintBox->Invalidate();
}

void TNRTimeLineEditorForm::ForgetDrop() {
  FDropCollection = nullptr;
  FDropClass = nullptr;
}

// Accepts two kinds of source, and both need FDropCollection, noted when the drag started. For an
// item dragged inside the drawing that collection is the only condition.
bool TNRTimeLineEditorForm::DropsHere(TObject* ASource) const {
  if (!FDropCollection) return false;
  // A palette's drag only with the collection and class one of this
  // window's palettes started it with (another window's palette drags its own).
  if (auto* palette = dynamic_cast<TKVDragPersistentCollectionType*>(ASource))
    return FDropClass && palette->Collection() == FDropCollection && palette->PersistentClass() == FDropClass;
  return dynamic_cast<TKVDragAnimationObject*>(ASource) != nullptr;
}

void TNRTimeLineEditorForm::PaintBoxStartDrag(TObject*, TDragObject*& ADragObject) {
  // The time line itself lies in no persistent collection, so FDropCollection is then null and
  // DropsHere refuses the drop. No class is noted, because an existing item is moved and none is
  // made.
  FDropCollection = OwningCollection(FSelectedObject);
  FDropClass = nullptr;
  ADragObject = TKVDragAnimationObject::Create(PaintBox, FSelectedObject);
}

void TNRTimeLineEditorForm::PaintBoxDragOver(TObject*, TObject* ASource, int32_t X, int32_t Y, TDragState,
                                             bool& AAccept) {
  bool after;
  // The collection as a whole has to be under the pointer; the drop handler then looks for the
  // item within it.
  AAccept = DropsHere(ASource) && IsOverTest({X, Y}, FDropCollection, after);
}

void TNRTimeLineEditorForm::PaintBoxDragDrop(TObject*, TObject* ASource, int32_t X, int32_t Y) {
  if (!DropsHere(ASource)) return;
  // The drag ends here: nothing of it is kept.
  TPersistentCollection* collection = FDropCollection;
  // Both fields are copied before ForgetDrop clears them, and the copies serve the rest of the
  // drop, during which the designer's notices may change the window's state.
  TClass dropClass = FDropClass;
  ForgetDrop();
  if (dynamic_cast<TKVDragPersistentCollectionType*>(ASource)) {
    for (int32_t i = 0; i < collection->GetCount(); ++i) {
      bool after = false;
      if (IsOverTest({X, Y}, collection->GetItem(i), after)) {
        // The new item takes the gap at the pointer: over the right side of item 2 it becomes item
        // 3, over the left side it becomes item 2 and pushes the old one along.
        TLockPersistent* item = collection->Insert(after ? i + 1 : i, dropClass);
        Modified();
        if (item) SelectObject(item);
        return;
      }
    }
    // The pointer was over the collection but over none of its items, or the collection is empty:
    // the new item goes to the end.
    TLockPersistent* item = collection->Add(dropClass);
    Modified();
    if (item) SelectObject(item);
  } else if (auto* drag = dynamic_cast<TKVDragAnimationObject*>(ASource)) {
    // The dragged item by identity among the collection's (it may have gone
    // meanwhile: never read through the drag's pointer).
    TLockPersistent* dragged = nullptr;
    for (int32_t i = 0; i < collection->GetCount() && !dragged; ++i)
      if (static_cast<TObject*>(collection->GetItem(i)) == drag->DragObject())
        dragged = collection->GetItem(i);
    if (!dragged) return;
    for (int32_t i = 0; i < collection->GetCount(); ++i) {
      bool after = false;
      if (IsOverTest({X, Y}, collection->GetItem(i), after)) {
        // The gap before or after the item under the pointer (0 up to the
        // count): the collection's MoveTo takes the gap and counts out the
        // dragged item itself. Either gap beside the dragged item keeps it.
        const int32_t from = collection->IndexOf(dragged);
        // With four items, dragging item 1 to the right side of item 3 gives gap 4 and makes it
        // the last. The left side of item 2 gives gap 2, which is the gap beside item 1 itself, so
        // nothing moves.
        const int32_t to = after ? i + 1 : i;
        // Dropped where it lies, it changes nothing: nothing is reported.
        if (to != from && to != from + 1) {
          collection->MoveTo(from, to);
          Modified();
        }
        SelectObject(dragged);
        return;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Keys

void TNRTimeLineEditorForm::FormKeyPanelDown(TObject*, uint16_t& Key, TShiftState Shift) {
  if (!FTimeLine) return;
  // Docked, the window's short-cuts are not the main window's: what the
  // drawing area gets is offered to its own commands first (floating, they
  // took it before it came here).
  if (Key != 27 && ActionList1->IsShortCut(ShortCut(Key, Shift))) {
    // The action's short-cut was handled, so the key is taken away from whatever would look at it
    // next.
    Key = 0;
    return;
  }
  // The drawing area keeps Enter and Esc for itself (all keys): Esc runs Unselect here.
  if (Key == 27 && Shift.IsEmpty()) {
    // The enabled state may date from an earlier selection, so it is worked out again before it is
    // read. Esc ends here even if the command is disabled.
    UnselectActionUpdate(UnselectAction);
    if (UnselectAction->Enabled()) UnselectActionExecute(UnselectAction);
    return;
  }
  // Left and Right (37 and 39) step through the points of a collection. Left from the first point
  // goes up to the owner, the period; Right on the last does nothing, but the key still stops here
  // and does not reach the channel editors.
  if (auto* item = dynamic_cast<TCollectionItem*>(FSelectedObject); item && (Key == 37 || Key == 39)) {
    TCollection* collection = item->Collection();
    const int32_t index = item->Index();
    if (Key == 37) SelectObject(index > 0 ? static_cast<TObject*>(collection->Items(index - 1)) : collection->GetOwner());
    else if (index < collection->Count() - 1) SelectObject(collection->Items(index + 1));
    return;
  }
  const TNRTimeLineEditorSizes S = GetSizes();
  // A selection made by a key rebuilds the editors: walk a copy.
  const auto channels = FChannels;
  // The first channel editor that uses the key ends the walk. The copied list shares ownership, so
  // an editor stays alive while its KeyDown is running.
  for (auto& editor : channels)
    if (editor->KeyDown(S, Key, Shift)) return;
}

// ---------------------------------------------------------------------------
// Commands

void TNRTimeLineEditorForm::UnselectActionExecute(TObject*) {
  // Goes up one level, passing over the collection itself: from a point to its period, from a
  // period to its channel, from a channel to the time line.
  if (auto* item = dynamic_cast<TCollectionItem*>(FSelectedObject)) SelectObject(item->Collection()->GetOwner());
  else if (TPersistentCollection* collection = OwningCollection(FSelectedObject)) SelectObject(collection->GetOwner());
}

// Serves both Unselect and Delete, whichever action is the sender; FormKeyPanelDown also calls it
// directly.
void TNRTimeLineEditorForm::UnselectActionUpdate(TObject* ASender) {
  const bool enabled = FTimeLine && FSelectedObject != FTimeLine;
  if (auto* action = dynamic_cast<TAction*>(ASender)) action->SetEnabled(enabled);
}

// Deletes the selected point, period or channel and selects a neighbour. Points sit in a
// TCollection and take the first branch; periods and channels sit in a persistent collection and
// take the second.
void TNRTimeLineEditorForm::DeleteActionExecute(TObject*) {
  if (!FTimeLine || !FSelectedObject || FSelectedObject == FTimeLine) return;
  if (auto* item = dynamic_cast<TCollectionItem*>(FSelectedObject)) {
    // The collection and the index are read now, because the item cannot be asked once it is
    // deleted.
    TCollection* collection = item->Collection();
    const int32_t index = item->Index();
    // Nothing may point at the item while it goes.
    FSelectedObject = collection->GetOwner();
    FHighlightedObject = nullptr;
    FDragValueObject = nullptr;
    FChannels.clear();
    // Tells Forget that this deletion is the window's own, so it leaves the selection alone.
    FOwnDelete = true;
    collection->Delete(index);
    FOwnDelete = false;
    Modified();
    SelectCollectionItemIndex(collection, index);
    return;
  }
  TPersistentCollection* collection = OwningCollection(FSelectedObject);
  if (!collection) return;
  const int32_t k = collection->IndexOf(static_cast<TLockPersistent*>(FSelectedObject));
  if (k < 0) return;
  // The selection moves off the item before it is freed.
  TObject* next = collection->GetCount() == 1 ? static_cast<TObject*>(collection->GetOwner())
                  : k > 0                      ? static_cast<TObject*>(collection->GetItem(k - 1))
                                               : static_cast<TObject*>(collection->GetItem(1));
  // The selected item may be the period whose length is being dragged; the bracket is closed
  // before it goes.
  EndTimeDrag();
  SelectObject(next);
  // Nothing may point at the item while it goes.
  FSelectedObject = next;
  FHighlightedObject = nullptr;
  FDragValueObject = nullptr;
  // Has to come after SelectObject, whose notice may just have rebuilt these editors with the item
  // still in them.
  FChannels.clear();
  FOwnDelete = true;
  collection->Delete(k);
  FOwnDelete = false;
  // The designer already has this object selected and need not send another notice, so the window
  // rebuilds its editors and pages itself. FOwnDelete is off again by then.
  SetSelection(FTimeLine, next, FDesigner);
  Modified();
}

// Works on the channel, also when one of its periods is selected. The range is checked here as
// well as in the update handler; k is -1 for a channel not found, and that returns too.
void TNRTimeLineEditorForm::MoveUpActionExecute(TObject*) {
  TNRTimeLineChannel* channel = GetSelectedChannel();
  TPersistentCollection* collection = OwningCollection(channel);
  if (!collection) return;
  const int32_t k = collection->IndexOf(channel);
  if (k <= 0) return;
  collection->Swap(k, k - 1);
  Modified();
}

void TNRTimeLineEditorForm::MoveUpActionUpdate(TObject* ASender) {
  TNRTimeLineChannel* channel = GetSelectedChannel();
  TPersistentCollection* collection = OwningCollection(channel);
  static_cast<TAction*>(ASender)->SetEnabled(collection && collection->IndexOf(channel) > 0);
}

void TNRTimeLineEditorForm::MoveDownActionExecute(TObject*) {
  TNRTimeLineChannel* channel = GetSelectedChannel();
  TPersistentCollection* collection = OwningCollection(channel);
  if (!collection) return;
  const int32_t k = collection->IndexOf(channel);
  if (k < 0 || k >= collection->GetCount() - 1) return;
  collection->Swap(k, k + 1);
  Modified();
}

void TNRTimeLineEditorForm::MoveDownActionUpdate(TObject* ASender) {
  TNRTimeLineChannel* channel = GetSelectedChannel();
  TPersistentCollection* collection = OwningCollection(channel);
  const int32_t k = collection ? collection->IndexOf(channel) : -1;
  static_cast<TAction*>(ASender)->SetEnabled(k >= 0 && k < collection->GetCount() - 1);
}

namespace {
// Index and count of the object in its collection (-1 when none owns it).
void PlaceOf(TObject* AObject, int32_t& AIndex, int32_t& ACount) {
  // These values make both Move Left and Move Right unavailable for an object without a place: -1
  // is not above 0, and it is not a valid index either.
  AIndex = -1;
  ACount = 0;
  if (auto* item = dynamic_cast<TCollectionItem*>(AObject)) {
    AIndex = item->Index();
    ACount = item->Collection()->Count();
  } else if (TPersistentCollection* collection = OwningCollection(AObject)) {
    AIndex = collection->IndexOf(static_cast<TLockPersistent*>(AObject));
    ACount = collection->GetCount();
  }
}
} // namespace

void TNRTimeLineEditorForm::MoveLeftActionExecute(TObject*) {
  int32_t index, count;
  PlaceOf(FSelectedObject, index, count);
  // Channels are stacked vertically and use Move Up and Move Down. They do have a valid index, so
  // they must be excluded by type.
  if (index <= 0 || dynamic_cast<TNRTimeLineChannel*>(FSelectedObject)) return;
  // A point changes its index within its collection, whereas a period swaps places with its
  // neighbour. In the second case the owning collection cannot be null, as the index came from it.
  if (auto* item = dynamic_cast<TCollectionItem*>(FSelectedObject)) item->SetIndex(index - 1);
  else OwningCollection(FSelectedObject)->Swap(index, index - 1);
  Modified();
}

void TNRTimeLineEditorForm::MoveLeftActionUpdate(TObject* ASender) {
  int32_t index, count;
  PlaceOf(FSelectedObject, index, count);
  static_cast<TAction*>(ASender)->SetEnabled(!dynamic_cast<TNRTimeLineChannel*>(FSelectedObject) && index > 0);
}

void TNRTimeLineEditorForm::MoveRightActionExecute(TObject*) {
  int32_t index, count;
  PlaceOf(FSelectedObject, index, count);
  if (index < 0 || index >= count - 1 || dynamic_cast<TNRTimeLineChannel*>(FSelectedObject)) return;
  if (auto* item = dynamic_cast<TCollectionItem*>(FSelectedObject)) item->SetIndex(index + 1);
  else OwningCollection(FSelectedObject)->Swap(index, index + 1);
  Modified();
}

void TNRTimeLineEditorForm::MoveRightActionUpdate(TObject* ASender) {
  int32_t index, count;
  PlaceOf(FSelectedObject, index, count);
  static_cast<TAction*>(ASender)->SetEnabled(!dynamic_cast<TNRTimeLineChannel*>(FSelectedObject) && index >= 0 &&
                                             index < count - 1);
}

// ---------------------------------------------------------------------------
// Palettes

void TNRTimeLineEditorForm::ClassesTreeViewDragOver(TObject*, TObject* ASource, int32_t, int32_t, TDragState,
                                                    bool& AAccept) {
  AAccept = dynamic_cast<TKVDragAnimationObject*>(ASource) != nullptr;
}

void TNRTimeLineEditorForm::ClassesTreeViewDragDrop(TObject*, TObject*, int32_t, int32_t) {
  // The dragged object is the selected one, as PaintBoxStartDrag takes it from the selection, so
  // dropping it on a palette deletes the selection.
  DeleteActionExecute(DeleteAction);
}

// Takes the pages behind the first out of view at once but frees them later from the main thread's
// queue. The call may come from a control on one of these pages, whose handler would otherwise
// return into a freed object.
void TNRTimeLineEditorForm::DropPages() {
  while (PageControl->PageCount() > 1) {
    TTabSheet* page = PageControl->Pages(PageControl->PageCount() - 1);
    page->SetPageControl(nullptr);
    page->SetVisible(false);
    FDroppedPages.push_back(page);
  }
  if (FDroppedPages.empty()) return;
  MainThreadExecute(this, true, [this] {
    // The list is emptied before the pages are freed, so a page dropped meanwhile is put on a
    // fresh list. A second queued call simply finds nothing.
    const std::vector<TTabSheet*> pages = std::move(FDroppedPages);
    FDroppedPages.clear();
    for (TTabSheet* page : pages) FreeObject(page);
  }, true);
}

// Needs a time line. Binds the first page to its channels and builds the others from the
// selection, outer collections before inner ones: for a point, the periods of its channel and then
// the points beside it.
void TNRTimeLineEditorForm::PopulateSource() {
  TNRTimeLineChannels* channels = FTimeLine->Channels();
  // The callbacks read the selection when they run: a palette bound to the
  // same channels stays as it is (its own Add may be what got here).
  if (FChannelsSource->Collection() != channels)
    FChannelsSource->SetCollection(
      channels,
      [this, channels](int32_t AIndex) {
        if (AIndex >= 0 && AIndex < channels->GetCount()) SelectObject(channels->GetItem(AIndex));
        DeferredModified();
      },
      [this, channels] { return channels->IndexOf(dynamic_cast<TLockPersistent*>(FSelectedObject)); },
      [this](TPersistentCollection* ACollection, TClass AClass) {
        // Noted when a palette drag starts; DropsHere later compares the dragged collection and
        // class with these two.
        FDropCollection = ACollection;
        FDropClass = AClass;
      },
      nullptr, [channels](TClass AClass) { return channels->CanAdd(AClass); });
  DropPages();
  if (!FSelectedObject || FSelectedObject == FTimeLine) return;
  if (auto* item = dynamic_cast<TCollectionItem*>(FSelectedObject)) {
    AddCollectionPage(item->Collection(), item->Index(), true);
    return;
  }
  if (auto* collection = dynamic_cast<TPersistentCollection*>(FSelectedObject)) {
    AddPersistentCollectionPage(collection, -1, true);
    return;
  }
  if (TPersistentCollection* owner = OwningCollection(FSelectedObject)) {
    const int32_t k = owner->IndexOf(static_cast<TLockPersistent*>(FSelectedObject));
    // A page for the siblings, with the selected item marked. For a channel this adds nothing,
    // because its collection is the one on the first page.
    if (k >= 0) AddPersistentCollectionPage(owner, k, true);
  }
  if (auto* channel = dynamic_cast<TNRTimeLineChannel*>(FSelectedObject)) {
    // One level further in, the selected object's own content: a channel's periods or a period's
    // points. The index -1 means that no item on this page is the selected one.
    if (TPersistentCollection* periods = channel->GetAllPeriods()) AddPersistentCollectionPage(periods, -1, false);
  } else if (auto* period = dynamic_cast<TNRBasicTimeLinePeriod*>(FSelectedObject)) {
    // The spline periods publish their points.
    TCollection* points = nullptr;
    for (const Ref<IPropertyInfo>& p : GetClassTypeInfo(period->ClassType())->GetProperties())
      if ((points = dynamic_cast<TCollection*>(ObjectValue(p, period)))) break;
    // Takes the first published property that holds a TCollection; a period without one gets no
    // further page.
    if (points) AddCollectionPage(points, -1, false);
  }
}

namespace {
// The name of the owner's property holding ACollection, else "Collection".
String CollectionCaption(TPersistent* ACollection) {
  TPersistent* owner = ACollection->GetOwner();
  if (owner)
    for (const Ref<IPropertyInfo>& p : GetClassTypeInfo(owner->ClassType())->GetProperties())
      if (ObjectValue(p, owner) == ACollection) return p->GetName();
  return "Collection";
}
} // namespace

void TNRTimeLineEditorForm::AddPersistentCollectionPage(TPersistentCollection* ACollection, int32_t AIndex,
                                                        bool ARecursive) {
  if (!ACollection || ACollection == FTimeLine->Channels()) return;
  // The outer page is made first, so pages run from outer to inner. The recursion ends at the time
  // line's channels, which return above, or at an owner that lies in no persistent collection.
  if (ARecursive)
    if (TPersistentCollection* outer = OwningCollection(ACollection->GetOwner()))
      AddPersistentCollectionPage(outer, -1, true);
  // The page control owns the page and the page owns its frame, so freeing the page in DropPages
  // releases both.
  TTabSheet* page = TTabSheet::Create(PageControl);
  page->SetPageControl(PageControl);
  page->SetCaption(CollectionCaption(ACollection));
  auto* frame = TKVPersistentCollectionEditorSourceFrame::Create(page);
  frame->SetParent(page);
  frame->SetName("");
  frame->SetAlign(alClient);
  frame->SetCollection(
      ACollection,
      [this, ACollection](int32_t AItem) {
        if (AItem >= 0 && AItem < ACollection->GetCount()) SelectObject(ACollection->GetItem(AItem));
        DeferredModified();
      },
      // The selected item's place when asked (Ctrl+Left or Right may have
      // moved it since the page was made); -1 for a page without one.
      [this, ACollection, AIndex] {
        // AIndex merely tells whether this page follows the selection; the place itself is looked
        // up on each request.
        return AIndex < 0 ? -1 : ACollection->IndexOf(dynamic_cast<TLockPersistent*>(FSelectedObject));
      },
      [this](TPersistentCollection* ACollection2, TClass AClass) {
        FDropCollection = ACollection2;
        FDropClass = AClass;
      },
      nullptr, [ACollection](TClass AClass) { return ACollection->CanAdd(AClass); });
  // Lets an item dragged out of the drawing be dropped on this palette, which deletes it.
  frame->ClassesTreeView->OnDragDrop = TDragDropEvent(this, &TNRTimeLineEditorForm::ClassesTreeViewDragDrop);
  frame->ClassesTreeView->OnDragOver = TDragOverEvent(this, &TNRTimeLineEditorForm::ClassesTreeViewDragOver);
  PageControl->SetActivePage(page);
}

void TNRTimeLineEditorForm::AddCollectionPage(TCollection* ACollection, int32_t AIndex, bool ARecursive) {
  if (!ACollection) return;
  if (ARecursive)
    if (TPersistentCollection* outer = OwningCollection(ACollection->GetOwner()))
      AddPersistentCollectionPage(outer, -1, true);
  TTabSheet* page = TTabSheet::Create(PageControl);
  page->SetPageControl(PageControl);
  page->SetCaption(CollectionCaption(ACollection));
  auto* frame = TKVCollectionEditorSourceFrame::Create(page);
  frame->SetParent(page);
  frame->SetName("");
  frame->SetAlign(alClient);
  frame->SetCollection(
      FDesigner, ACollection,
      // As above: the selected point's place when asked.
      [this, ACollection, AIndex] {
        auto* item = dynamic_cast<TCollectionItem*>(FSelectedObject);
        // The selection may have moved to another collection since the page was made. An index
        // there would mark the wrong point here, so the collection is compared first.
        return AIndex < 0 || !item || item->Collection() != ACollection ? -1 : item->Index();
      },
      [this](TCollectionItem* AItem) { SelectObject(AItem); },
      [this, ACollection](int32_t AIndex2) { SelectCollectionItemIndex(ACollection, AIndex2); });
  // Each page makes itself active, so after a chain of calls the one made last, the innermost, is
  // in front.
  PageControl->SetActivePage(page);
}

// ---------------------------------------------------------------------------
// Component editor and registration

TNRTimeLineComponentEditor::TNRTimeLineComponentEditor(TComponent* AComponent, Ref<IDesigner> ADesigner)
    : TComponentEditor(AComponent, ADesigner) {
  // Constructing the editor is what opens the window. An existing window changes designer here; a
  // new one gets its designer from the SetSelection inside CreateDockForm.
  TNRTimeLineEditorForm::UpdateDesigner(ADesigner);
  TNRTimeLineEditorForm::CreateDockForm(ADesigner, true);
}

namespace NRTimeLineEditors {
KV_REGISTER(NRTimeLineEditors::Register)
void Register() { RegisterComponentEditor(TNRTimeLine::ClassInfo(), TNRTimeLineComponentEditor::ClassInfo()); }
} // namespace NRTimeLineEditors

} // namespace Korvane
