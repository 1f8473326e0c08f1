// Hosted previews on component boxes, over test editors and a recording
// window: which editor is active from the start and which buttons a box gets,
// the toggle and its one "Modified" step, placement at the zoom, the edge hit
// zones, resizing and its "Resize" step, the window's mouse reaching the
// graph, the release, and "Window" written from the live window and restored.
#include <gtest/gtest.h>

#include "DiagramTestSupport.h"
#include "Korvane.Json.h"
#include "RZEditorStorage.h"
#include "RZEditorUndo.h"

namespace Korvane {
namespace diagramtest {
namespace {

// What a test window was told.
struct TWindowLog {
  // The log belongs to the editor, not to the window, so its counts outlive a released window and
  // add up over each window the editor makes.
  TRect Rect;
  TPoint Position;
  int32_t Adds = 0, Removes = 0, GetWindows = 0, Releases = 0;
};

// A window without a control: it stores its design size and writes what it is told to the log.
// FLog is a plain pointer to the editor's Log, so the editor has to outlive its windows.
class TTestWindow : public TInterfacedObject, public IHostedWindow {
  KV_CLASS_INLINE(TTestWindow, TInterfacedObject, IHostedWindow)
public:
  TTestWindow(TWindowLog* ALog, TSize ASize, bool ACanResize) : FLog(ALog), FSize(ASize), FCanResize(ACanResize) {}
  TSize GetDesignSize() override { return FSize; }
  void SetDesignSize(TSize AValue) override { FSize = AValue; }
  // The lower bound the resize test runs into: a preview shrunk far below it ends at 40 x 30.
  TSize MinSize() override { return {40, 30}; }
  void SetRect(const TRect& ARect) override { FLog->Rect = ARect; }
  void SetPosition(int32_t X, int32_t Y) override { FLog->Position = {X, Y}; }
  void SetColor(TAlphaColor) override {}
  void AddNotify(const Ref<IHostedWindowNotify>& ANotify) override {
    ++FLog->Adds;
    // Kept so that a test can send mouse events through it, as a real window would.
    Notify = ANotify;
  }
  void RemoveNotify(const Ref<IHostedWindowNotify>&) override {
    ++FLog->Removes;
    Notify = nullptr;
  }
  TControl* GetWindow(TWinControl*) override {
    // Counted to show that the control is asked for once per showing; the null result means there
    // is no control to place, and the box has to cope with that.
    ++FLog->GetWindows;
    return nullptr;
  }
  void BeginRender(TAlphaColor, bool) override {}
  void RenderPreview(TPoint, TSize, TAlphaColor, const CXGraphics&) override {}
  bool CanResize() override { return FCanResize; }
  Ref<IHostedWindowNotify> Notify;

private:
  TWindowLog* FLog;
  TSize FSize;
  bool FCanResize;
};

// A test editor: primary or not, available in design mode or not; its window
// is made once until released.
class TTestEditor : public TInterfacedObject, public IHostedComponentEditor {
  KV_CLASS_INLINE(TTestEditor, TInterfacedObject, IHostedComponentEditor)
public:
  TTestEditor(String AName, TSize ASize) : FName(std::move(AName)), FSize(ASize) {}
  TComponent* GetComponent() override { return nullptr; }
  Ref<IBasicDesigner> GetDesigner() override { return nullptr; }
  CXBitmap GetButtonImage() override { return nullptr; }
  String GetName() override { return FName; }
  bool GetEnabled() override { return true; }
  Ref<IHostedWindow> GetWindow(TWinControl*, TDesignMode) override {
    // The size given to the editor applies only when a window is made. A test that sets Window to
    // null therefore gets a new one at the original size, without earlier resizing.
    if (!Window) Window = Ref<TTestWindow>(TTestWindow::Create(&Log, FSize, true));
    return Ref<IHostedWindow>(Window.Get());
  }
  void ReleaseWindow() override {
    // Counts the call even when no window exists; the next GetWindow after it makes a new window.
    ++Log.Releases;
    Window = nullptr;
  }
  TWindowLog Log;
  Ref<TTestWindow> Window;

private:
  String FName;
  TSize FSize;
};

// Adds no method of its own: supporting the interface is what marks the editor as primary, the one
// shown without a click.
class TPrimaryEditor : public TTestEditor, public IPrimaryHostedComponentEditor {
  KV_CLASS_INLINE(TPrimaryEditor, TTestEditor, IPrimaryHostedComponentEditor)
public:
  using TTestEditor::TTestEditor;
};

class TDesignOnlyEditor : public TTestEditor, public IOptionalHostedComponentEditor {
  KV_CLASS_INLINE(TDesignOnlyEditor, TTestEditor, IOptionalHostedComponentEditor)
public:
  using TTestEditor::TTestEditor;
  // Unavailable in design mode alone, so on a designer's box this editor gets no button.
  bool GetAvailable(TDesignMode AMode) override { return AMode != dmDesign; }
};

class TEditorList : public TInterfacedObject, public IHostedComponentEditors {
  KV_CLASS_INLINE(TEditorList, TInterfacedObject, IHostedComponentEditors)
public:
  explicit TEditorList(std::vector<Ref<IHostedComponentEditor>> AItems) : FItems(std::move(AItems)) {}
  int32_t GetCount() override { return int32_t(FItems.size()); }
  // Bounds are checked: an index outside the list, a negative one included, throws instead of
  // reading past the end.
  Ref<IHostedComponentEditor> GetItem(int32_t AIndex) override { return FItems.at(size_t(AIndex)); }
  // There is no enumerator, so users of this list have to go by GetCount and GetItem or by First.
  Ref<IEnumerator<Ref<IHostedComponentEditor>>> GetEnumerator() override { return nullptr; }
  Ref<IHostedComponentEditor> First(const TFunc<Ref<IHostedComponentEditor>, bool>& APredicate) override {
    for (auto& e : FItems)
      if (APredicate(e)) return e;
    return nullptr;
  }

private:
  std::vector<Ref<IHostedComponentEditor>> FItems;
};

// Hands every component (with OnlyFor, a component of that class alone) the editors the test set up.
class THostingDesigner : public TTestDesigner {
  KV_CLASS_INLINE(THostingDesigner, TTestDesigner)
public:
  using TTestDesigner::TTestDesigner;
  Ref<IHostedComponentEditors> GetHostedComponentEditors(TComponent* AComponent, bool) override {
    // The class must match exactly, a descendant does not count. Without editors the answer is
    // null, not an empty list, so the box has to accept both a missing list and a filled one.
    if (Editors.empty() || (OnlyFor && AComponent->ClassType() != OnlyFor)) return nullptr;
    return Ref<IHostedComponentEditors>(TEditorList::Create(Editors));
  }
  // Each list handed out is a copy of this vector, but the editors in it are shared: two boxes
  // made in one test get the same Scope and so the same window.
  std::vector<Ref<IHostedComponentEditor>> Editors;
  TClass OnlyFor = nullptr;
};

// A class of its own over TPinComp, whose constructor makes the pins.
class TPinCompKind : public TPinComp {
  KV_CLASS_INLINE(TPinCompKind, TPinComp)
public:
  using TPinComp::TPinComp;
};

// Replaces the fixture's designer by one that offers editors. Scope and Trace are the same objects
// the designer hands out, which lets a test read their logs and windows directly.
struct DiagramHosting : TDiagramFixture {
  Ref<THostingDesigner> Hosting;
  Ref<TTestEditor> Scope, Trace;
  // Builds root, designer and graph itself instead of calling the base, since both the designer
  // and the graph are of other classes here. The object count is taken first, before anything is
  // created.
  void SetUp() override {
    StartCount = RZEObjectCount;
    Root = TDataModule::Create(nullptr);
    Root->SetName("UnitA");
    Hosting = Ref<THostingDesigner>(THostingDesigner::Create(Root));
    // Two references to one object: Hosting reaches Editors, Designer serves the code of the base
    // fixture.
    Designer = Ref<TTestDesigner>(Hosting.Get());
    // A root graph: it keeps the undo steps.
    Graph = Ref<TRZEGraph>(TRZERootGraph::Create("UnitA.pld", nullptr, Ref<IRZEDesignerInterface>(Designer.Get()),
                                                 nullptr, nullptr, true, true));
  }
  void TearDown() override {
    // The test's own references go before the base tears down; held longer, they would keep the
    // editors and the designer alive through it.
    Scope = Trace = nullptr;
    Hosting = nullptr;
    TDiagramFixture::TearDown();
  }
  // Two editors, the first primary (120 x 80) and the second plain (60 x 40).
  void TwoEditors() {
    Scope = Ref<TTestEditor>(TPrimaryEditor::Create("Scope", TSize{120, 80}));
    Trace = Ref<TTestEditor>(TTestEditor::Create("Trace", TSize{60, 40}));
    // The order is fixed by the tests: button 0 belongs to Scope and button 1 to Trace.
    Hosting->Editors = {Ref<IHostedComponentEditor>(Scope.Get()), Ref<IHostedComponentEditor>(Trace.Get())};
  }
  TRZEComponent* NewBox() {
    TPinComp* c = Add<TPinComp>("PinComp");
    TRZEComponent* box = Box(c);
    // The expected graph coordinates in the tests are built on this corner, 64 across and 32 down.
    box->SetPosition({64, 32});
    // Lays the box out at once, so that its buttons, hosted position and size can be read without
    // waiting for a paint.
    box->TestCalculateSize();
    Graph->ItemModified(); // the creation's step, as the designer echoes it
    return box;
  }
  // Leaves out the two caption buttons by name and keeps the list's order, so what remains are the
  // editors' buttons in the order of the editors.
  std::vector<TRZEButton*> EditorButtons(TRZEComponent* ABox) {
    std::vector<TRZEButton*> out;
    for (TRZEObject* o : ABox->GetInnerObjects()->FButtonList->Items())
      if (auto* b = dynamic_cast<TRZEButton*>(o); b && b->GetNameBase() != "Setup" && b->GetNameBase() != "DropDown")
        out.push_back(b);
    return out;
  }
  // Counts the undo items of one kind; a missing list counts as 0. Tests compare with a count
  // taken beforehand, because making the box may already have left steps.
  int32_t Steps(TRZEUndoKind AKind) {
    int32_t n = 0;
    Ref<IRZEUndoItemsList> list = Graph->GetUndoList();
    for (int32_t i = 0; list && i < list->GetCount(); ++i) n += list->GetItem(i)->GetKind() == AKind;
    return n;
  }
};

// A lone primary editor needs no button, as there is nothing to choose, while a lone plain one
// needs its button to be shown at all. An unavailable second editor takes its own button away, yet
// one button remains beside the shown preview.
TEST_F(DiagramHosting, EditorsGiveTheActivePreviewAndTheButtons) {
  struct TCase {
    const char* Name;
    std::vector<Ref<IHostedComponentEditor>> Editors;
    int32_t Buttons;
    bool Shown;
  } cases[] = {
      {"one primary", {Ref<IHostedComponentEditor>(TPrimaryEditor::Create("P", TSize{50, 50}))}, 0, true},
      {"one plain", {Ref<IHostedComponentEditor>(TTestEditor::Create("E", TSize{50, 50}))}, 1, false},
      {"primary then plain",
       {Ref<IHostedComponentEditor>(TPrimaryEditor::Create("P", TSize{50, 50})),
        Ref<IHostedComponentEditor>(TTestEditor::Create("E", TSize{50, 50}))},
       2, true},
      {"one not available in design",
       {Ref<IHostedComponentEditor>(TPrimaryEditor::Create("P", TSize{50, 50})),
        Ref<IHostedComponentEditor>(TDesignOnlyEditor::Create("D", TSize{50, 50}))},
       1, true},
      {"none", {}, 0, false},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Set before the box is made, because the box gets its editors from the designer.
    Hosting->Editors = c.Editors;
    TRZEComponent* box = NewBox();
    EXPECT_EQ(int32_t(EditorButtons(box).size()), c.Buttons);
    EXPECT_EQ(bool(box->GetHostedWindow()), c.Shown);
    if (c.Shown) {
      EXPECT_EQ(box->GetHostedSize(), (TSize{50, 50}));
      // The box grows around the preview.
      EXPECT_GE(box->GetSize().cx, box->GetHostedPosition().X + 55);
      // 55 is the preview's 50 plus 5 beyond its far edge. It is a lower bound, since the layout
      // may make the box larger.
      EXPECT_GE(box->GetSize().cy, box->GetHostedPosition().Y + 55);
    }
    if (c.Buttons == 2) {
      EXPECT_EQ(EditorButtons(box)[0]->GetDrawState(), TRZEButtonState::Pressed) << "the active editor's button";
      EXPECT_EQ(EditorButtons(box)[1]->GetDrawState(), TRZEButtonState::Normal);
    }
  }
}

// The box is made while its component is being constructed (the base's
// constructor makes the pins, which register them with the graph), when the
// component is not yet of its own class: the editors come for its own class.
TEST_F(DiagramHosting, EditorsAreTheComponentsOwnClassesNotOfTheBaseThatMadeThePins) {
  TwoEditors();
  // Asked during the base constructor, the designer sees TPinComp and answers null. The test
  // passes only if the box asks again once the component is a TPinCompKind.
  Hosting->OnlyFor = TPinCompKind::ClassInfo();
  TRZEComponent* box = Box(Add<TPinCompKind>("PinCompKind"));
  ASSERT_NE(box, nullptr);
  box->TestCalculateSize();
  ASSERT_TRUE(box->GetHostedEditors()) << "no editors for the class";
  EXPECT_EQ(box->GetHostedEditors()->GetCount(), 2);
  // Both sides are interface pointers, so this compares the identity of the editor, not its name.
  EXPECT_EQ(box->GetCurrentHostedEditor().Get(), static_cast<IHostedComponentEditor*>(Scope.Get()));
  EXPECT_TRUE(box->GetHostedWindow()) << "the primary editor's preview is not shown";
  EXPECT_EQ(EditorButtons(box).size(), 2u);
}

TEST_F(DiagramHosting, TogglingSwitchesAndClosesThePreviewWithOneModifiedStepEach) {
  TwoEditors();
  TRZEComponent* box = NewBox();
  box->RefreshSize({});
  ASSERT_TRUE(Scope->Window);
  // Layout and RefreshSize both deal with the preview, yet the notification is added once and the
  // control fetched once.
  EXPECT_EQ(Scope->Log.Adds, 1);
  EXPECT_EQ(Scope->Log.GetWindows, 1);
  const int32_t before = Steps(TRZEUndoKind::Modified);
  // The same pointers are clicked twice below, so the buttons have to survive the change of
  // editor.
  std::vector<TRZEButton*> buttons = EditorButtons(box);
  ASSERT_EQ(buttons.size(), 2u);
  buttons[1]->Click();
  // Leaving an editor takes back the notification and releases its window, one call each.
  EXPECT_EQ(Scope->Log.Removes, 1);
  EXPECT_EQ(Scope->Log.Releases, 1);
  EXPECT_EQ(box->GetCurrentHostedEditor().Get(), static_cast<IHostedComponentEditor*>(Trace.Get()));
  // The new preview's size is read only after another layout pass.
  box->TestCalculateSize();
  ASSERT_TRUE(box->GetHostedWindow());
  EXPECT_EQ(box->GetHostedSize(), (TSize{60, 40}));
  // Closing Scope and opening Trace count as one change for undo, not two.
  EXPECT_EQ(Steps(TRZEUndoKind::Modified), before + 1);
  EXPECT_TRUE(Graph->IsModified());
  // The active editor's button closes its preview.
  buttons[1]->Click();
  // Closing leaves no editor active; the box does not fall back to the primary one.
  EXPECT_FALSE(box->GetCurrentHostedEditor());
  EXPECT_FALSE(box->GetHostedWindow());
  EXPECT_EQ(Trace->Log.Releases, 1);
  EXPECT_EQ(Steps(TRZEUndoKind::Modified), before + 2);
}

TEST_F(DiagramHosting, TheWindowFollowsTheBoxAtTheZoomAndItsMouseReachesTheGraph) {
  TwoEditors();
  TRZEComponent* box = NewBox();
  Graph->SetZoom(0.5f);
  box->RefreshSize({});
  const TPoint h = box->GetHostedPosition();
  // Box corner plus hosted offset, scaled, then rounded to the nearest integer with halves going
  // to the even one: an offset of 39 gives (64 + 39) * 0.5 = 51.5, so 52.
  const TPoint corner{int32_t(std::lrint((64 + h.X) * 0.5)), int32_t(std::lrint((32 + h.Y) * 0.5))};
  // The 120 x 80 design size is halved to 60 x 40 and added to the rounded corner, rather than
  // rounding the far corner by itself.
  EXPECT_EQ(Scope->Log.Rect, (TRect{corner.X, corner.Y, corner.X + 60, corner.Y + 40}));
  box->SetPosition({96, 32});
  // A move alone reaches the window as SetPosition; Y stays as it was because only X changed.
  EXPECT_EQ(Scope->Log.Position, (TPoint{int32_t(std::lrint((96 + h.X) * 0.5)), corner.Y}));
  box->SetPosition({64, 32});
  // A window-local press at (10, 10) is the graph's press at the scaled corner plus (10, 10): it selects the box.
  ASSERT_TRUE(Scope->Window->Notify);
  // Emptied first, so that the one selected component found below can only come from the press.
  Designer->ClearSelection();
  Scope->Window->Notify->MouseDownNoCapture(mbLeft, {}, 10, 10);
  Scope->Window->Notify->MouseUp(mbLeft, {}, 10, 10);
  ASSERT_EQ(Designer->GetSelectedComponents()->GetCount(), 1);
  EXPECT_EQ(Designer->GetSelectedComponents()->GetItem(0), box->GetComponent());
  Graph->SetZoom(1.0f);
}

TEST_F(DiagramHosting, EdgeZonesAndResizingStopAtTheMinimumWithOneResizeStep) {
  TwoEditors();
  TRZEComponent* box = NewBox();
  box->RefreshSize({});
  const TPoint h = box->GetHostedPosition();
  // The preview's right and bottom edges and its middle in graph coordinates: box corner, plus
  // hosted offset, plus 120 x 80 or half of it.
  const int32_t right = 64 + h.X + 120, bottom = 32 + h.Y + 80, midX = 64 + h.X + 60, midY = 32 + h.Y + 40;
  // A zone reaches from 2 inside the edge to 1 beyond it, 4 units in all: bottom - 2 and bottom +
  // 1 still hit, bottom - 3 and bottom + 2 do not. The middle of the preview is no zone.
  struct {
    TPoint At;
    TRZEHitInfo Info;
  } zones[] = {{{midX, bottom - 2}, TRZEHitInfo::VSize}, {{midX, bottom + 1}, TRZEHitInfo::VSize},
               {{midX, bottom + 2}, TRZEHitInfo::None},  {{midX, bottom - 3}, TRZEHitInfo::None},
               {{right - 2, midY}, TRZEHitInfo::HSize},  {{right + 1, midY}, TRZEHitInfo::HSize},
               {{right + 2, midY}, TRZEHitInfo::None},   {{midX, midY}, TRZEHitInfo::None}};
  for (auto& z : zones) EXPECT_EQ(box->GetHitTestInfo(z.At), z.Info) << z.At.X << "," << z.At.Y;
  EXPECT_EQ(box->SetCursor({midX, bottom}), crSizeNS);
  EXPECT_EQ(box->SetCursor({right, midY}), crSizeWE);

  const int32_t before = Steps(TRZEUndoKind::Resize);
  // Resize takes a change, not a size: 120 + 80 = 200 and 80 + 40 = 120.
  box->Resize({80, 40});
  EXPECT_EQ(Scope->Window->GetDesignSize(), (TSize{200, 120}));
  EXPECT_EQ(Steps(TRZEUndoKind::Resize), before + 1);
  EXPECT_TRUE(Graph->IsModified());
  box->TestCalculateSize();
  EXPECT_EQ(box->GetHostedSize(), (TSize{200, 120}));
  Graph->GetJsonStorage(); // the graph's next snapshot (the view writes one as it goes on)
  // 200 - 1000 and 120 - 1000 would be negative; each side stops at the window's MinSize.
  box->Resize({-1000, -1000});
  EXPECT_EQ(Scope->Window->GetDesignSize(), (TSize{40, 30})) << "the window's minimum";
  EXPECT_EQ(Steps(TRZEUndoKind::Resize), before + 2);
  // Already at the minimum, so the size stays the same and no undo step may appear.
  box->Resize({-5, -5});
  EXPECT_EQ(Steps(TRZEUndoKind::Resize), before + 2) << "nothing changed";
}

// A preview grown by drag after drag stops at the largest size a document
// reads back: the saved size reopens as it was shown.
TEST_F(DiagramHosting, ResizingStopsAtTheLargestSizeADocumentReadsBack) {
  TwoEditors();
  TRZEComponent* box = NewBox();
  // Unlimited, three drags would give 120 + 12000 = 12120 by 80 + 9000 = 9080; both sides have to
  // stop at the limit instead.
  for (int i = 0; i < 3; ++i) box->Resize({4000, 3000});
  EXPECT_EQ(Scope->Window->GetDesignSize(), (TSize{RZEMaxWindowSize, RZEMaxWindowSize}));
  Ref<IJsonElement> doc = Graph->GetJsonStorage();
  // The path to the stored preview: first unit, its child list under "*", the first child, and
  // there its "Window" object.
  Ref<IJsonElement> w = doc->Find("Units")->Item(0)->Find("*")->Item(0)->Find("Window");
  ASSERT_TRUE(w);
  // Makes the editor build a new 120 x 80 window for the next box, so the large size can only come
  // from reading the document.
  Scope->Window = nullptr;
  TRZEComponent* b = NewBox();
  // The stored object goes unchanged into a minimal component item, so nothing else of the first
  // box takes part.
  Ref<IJsonElement> read = TJson::Parse(R"({"Type":"Component","Name":"X","X":0,"Y":0,"Window":)" + w->ToJson(false) + "}");
  Ref<IReader> reader = TJson::CreateReader(read.Get());
  b->SerializationRead(reader.Get());
  ASSERT_TRUE(b->GetHostedWindow());
  EXPECT_EQ(b->GetHostedWindow()->GetDesignSize(), box->GetHostedWindow()->GetDesignSize()) << w->ToJson(false);
}

TEST_F(DiagramHosting, WindowIsWrittenFromTheLiveWindowAndRestored) {
  TwoEditors();
  TRZEComponent* box = NewBox();
  box->Resize({80, 40});
  Ref<IJsonElement> doc = Graph->GetJsonStorage();
  Ref<IJsonElement> units = doc ? doc->Find("Units") : nullptr;
  // Each missing level gives null instead of a call on null, so the assertion below can print the
  // document.
  Ref<IJsonElement> items = units && units->Count() ? units->Item(0)->Find("*") : nullptr;
  ASSERT_TRUE(items && items->Count()) << (doc ? doc->ToJson(false) : String("no document"));
  Ref<IJsonElement> item = items->Item(0);
  Ref<IJsonElement> w = item->Find("Window");
  ASSERT_TRUE(w) << item->ToJson(false);
  // The whole text is compared, so the key order counts too. The size is the resized one, not the
  // 120 x 80 the editor began with.
  EXPECT_EQ(w->ToJson(false), "{\"Editor\":\"Scope\",\"Width\":200,\"Height\":120}");
  // Read back: the same editor at 200 x 120; then the other editor by name.
  struct {
    // The last row names an editor that does not exist: the primary one stays active, the width of
    // 150 is still taken, and the absent height keeps the window's 80.
    String Text;
    String Editor;
    TSize Size;
  } reads[] = {{R"({"Editor":"Scope","Width":200,"Height":120})", "Scope", {200, 120}},
               {R"({"Editor":"Trace","Width":90,"Height":70})", "Trace", {90, 70}},
               {R"({"Editor":"Missing","Width":150})", "Scope", {150, 80}}};
  for (auto& r : reads) {
    SCOPED_TRACE(r.Text);
    // Both windows are dropped so that each row starts from the editors' original sizes and not
    // from the row before.
    Scope->Window = nullptr;
    Trace->Window = nullptr;
    TRZEComponent* b = NewBox();
    Ref<IJsonElement> read = TJson::Parse(R"({"Type":"Component","Name":"X","X":0,"Y":0,"Window":)" + r.Text + "}");
    Ref<IReader> reader = TJson::CreateReader(read.Get());
    b->SerializationRead(reader.Get());
    ASSERT_TRUE(b->GetHostedWindow());
    EXPECT_EQ(b->GetCurrentHostedEditor()->GetName(), r.Editor);
    EXPECT_EQ(b->GetHostedWindow()->GetDesignSize(), r.Size);
  }
}

TEST_F(DiagramHosting, ReleasingLeavesTheWindowAndForgetsTheEditors) {
  TwoEditors();
  TRZEComponent* box = NewBox();
  box->RefreshSize({});
  // After this the box holds neither window nor editors, and the calls below have to work without
  // them.
  box->ReleaseHosting();
  EXPECT_EQ(Scope->Log.Removes, 1);
  EXPECT_FALSE(box->GetHostedWindow());
  EXPECT_FALSE(box->GetHostedEditors());
  EXPECT_FALSE(box->GetCurrentHostedEditor());
  EXPECT_EQ(box->GetHitTestInfo({0, 0}), TRZEHitInfo::None);
  // There is no window to size and nothing to compare: the call only has to return.
  box->Resize({10, 10});
}

} // namespace
} // namespace diagramtest
} // namespace Korvane
