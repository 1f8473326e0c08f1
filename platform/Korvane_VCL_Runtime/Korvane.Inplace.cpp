/*
 * Holds two process-wide tables behind one mutex, editor classes matched by component class or
 * attribute and debug window factories by stream GUID, and makes instances from them on request. A
 * lookup copies the matching classes out under the lock and constructs objects after releasing it;
 * when a module unloads, its classes leave both tables. THostedWindow shows a form on a surface,
 * draws its preview and passes its mouse on to notifies. THostedControlPreviewComponentEditor
 * lends a component's control to such a form and has to take it back before the form goes,
 * whichever side ends first.
 */
#include "Korvane.Inplace.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "Korvane.Attributes.h"
#include "Korvane.Controls.h"
#include "System.Modules.h"
#include "System.StrUtils.h"
#include "System.SysUtils.h"

namespace Korvane {

KV_CLASS_IMPL(THostedComponentEditor)
KV_CLASS_IMPL(THostedWindow)
KV_CLASS_IMPL(THostedControlPreviewComponentEditor)
KV_CLASS_IMPL(TDataDebugWindow)

// ---------------------------------------------------------------------------
// THostedComponentEditor

THostedComponentEditor::THostedComponentEditor(TComponent* AComponent, Ref<IBasicDesigner> ADesigner)
    : FComponent(AComponent), FDesigner(std::move(ADesigner)) {}

String THostedComponentEditor::GetName() {
  String name = ClassName();
  // One letter goes at most: "TTextEditor" becomes "TextEditor", and a name without a capital T in
  // front stays whole.
  if (StartsStr("T", name)) name.erase(0, 1);
  return name;
}

Ref<IHostedWindow> THostedComponentEditor::GetWindow(TWinControl*, TDesignMode) { return nullptr; }

KV_CLASS_IMPL(TGoneWatch)

void TGoneWatch::Notification(TComponent* AComponent, TOperation AOperation) {
  inherited::Notification(AComponent, AOperation);
  // Notification also reports insertions, so the operation is checked; an unset OnGone is skipped.
  if (AOperation == opRemove && OnGone) OnGone(AComponent);
}

// ---------------------------------------------------------------------------
// THostedWindow

THostedWindow::THostedWindow(TCustomForm* AForm, bool ACanResize, const THostedPreviewRenderProc& ARender,
                             const THostedBeginRenderProc& ABeginRender)
    : THostedWindow(AForm, ACanResize, TSize{AForm->Width(), AForm->Height()}, ARender, ABeginRender) {}

// AForm must not be nil: it is resized here to the design size, keeping its left and top, while
// FRect starts at (0, 0) until SetRect or SetPosition moves it.
THostedWindow::THostedWindow(TCustomForm* AForm, bool ACanResize, TSize ASize, const THostedPreviewRenderProc& ARender,
                             const THostedBeginRenderProc& ABeginRender)
    : FForm(AForm), FWatch(nullptr), FCanResize(ACanResize), FDesignSize(ASize), FRect{0, 0, ASize.cx, ASize.cy},
      FRender(ARender), FBeginRender(ABeginRender) {
  // Made without an owner, so the destructor has to free it.
  auto* watch = TGoneWatch::Create(nullptr);
  watch->OnGone = [this](TComponent* AComponent) {
    if (AComponent != FForm) return;
    FForm = nullptr;
    FImage = nullptr;
  };
  FWatch = watch;
  FWatch->FreeNotification(FForm);
  FForm->SetBounds(FForm->Left(), FForm->Top(), ASize.cx, ASize.cy);
}

// Freeing the watch ends the closure that captured this, so a form outliving the window no longer
// calls into it. The form itself is not freed here.
THostedWindow::~THostedWindow() { FreeAndNil(FWatch); }

void THostedWindow::SetDesignSize(TSize AValue) {
  const TSize least = MinSize();
  // Each side is raised to the minimum on its own: {10, 40} becomes {16, 40}. The form and FRect
  // keep their size until SetRect is called.
  FDesignSize = {std::max(AValue.cx, least.cx), std::max(AValue.cy, least.cy)};
}

void THostedWindow::Place() {
  // Without a parent the rectangle would be taken as screen coordinates, so it is just kept in
  // FRect; GetWindow applies it once the form is parented.
  if (FForm && FForm->Parent()) FForm->SetBounds(FRect.Left, FRect.Top, FRect.Width(), FRect.Height());
}

void THostedWindow::SetRect(const TRect& ARect) {
  FRect = ARect;
  Place();
}

void THostedWindow::SetPosition(int32_t X, int32_t Y) {
  // Moves without resizing: {10, 10, 110, 60} moved to (30, 40) becomes {30, 40, 130, 90}. The
  // right side is worked out from the old FRect before the assignment.
  FRect = {X, Y, X + FRect.Width(), Y + FRect.Height()};
  Place();
}

void THostedWindow::SetColor(TAlphaColor AColor) { FColor = AColor; }

void THostedWindow::AddNotify(const Ref<IHostedWindowNotify>& ANotify) {
  // A nil notify is ignored and one already listed is not added again, so a single mouse event
  // reaches it once.
  if (ANotify && std::find(FNotifies.begin(), FNotifies.end(), ANotify) == FNotifies.end())
    FNotifies.push_back(ANotify);
}

void THostedWindow::RemoveNotify(const Ref<IHostedWindowNotify>& ANotify) { std::erase(FNotifies, ANotify); }

TControl* THostedWindow::GetWindow(TWinControl* ASurface) {
  if (!ASurface || !FForm) return nullptr;
  // The parent comes first because Place does nothing without one, and Show comes last so the form
  // appears at its final rectangle. A repeated call with the same surface does not parent it
  // again.
  if (FForm->Parent() != ASurface) FForm->SetParent(ASurface);
  Place();
  FForm->Show();
  return FForm;
}

void THostedWindow::PaintForm() {
  // Dropped before painting, so a form with an empty side leaves no image and RenderPreview draws
  // nothing instead of a stale picture.
  FImage = nullptr;
  if (FForm->Width() > 0 && FForm->Height() > 0) FImage = KVPaintControlToImage(FForm);
}

void THostedWindow::BeginRender(TAlphaColor ABackground, bool AIgnorePainted) {
  if (!FForm) return;
  if (FBeginRender) {
    // A callback replaces the other two ways entirely; an empty one therefore also keeps the form
    // from being painted here.
    FBeginRender(ABackground, AIgnorePainted);
    return;
  }
  if (Ref<IHostedControlCustomRendering> custom; Supports<IHostedControlCustomRendering>(FForm, custom)) {
    custom->BeginRender(ABackground, AIgnorePainted);
    return;
  }
  PaintForm();
}

void THostedWindow::RenderPreview(TPoint APosition, TSize ASize, TAlphaColor ABackground, const CXGraphics& ATarget) {
  if (!ATarget || !FForm) return;
  if (FRender) {
    // The callback takes the target before the background, the reverse of this method's own
    // parameters.
    FRender(APosition, ASize, ATarget, ABackground);
    return;
  }
  if (Ref<IHostedControlCustomRendering> custom; Supports<IHostedControlCustomRendering>(FForm, custom)) {
    custom->RenderPreview(APosition, ASize, ATarget, ABackground);
    return;
  }
  // An image already painted is used again, so changes in the form show after the next
  // BeginRender, not here.
  if (!FImage) PaintForm();
  if (!FImage) return;
  ATarget->DrawImage(*FImage, TCXRectF{float(APosition.X), float(APosition.Y), float(ASize.cx), float(ASize.cy)});
}

template <class F> void THostedWindow::Each(F&& AProc) {
  // A notify may remove itself (or others) while it is told.
  const std::vector<Ref<IHostedWindowNotify>> notifies = FNotifies;
  // The copy holds references: a notify removed during the round stays alive and is still told in
  // it, and one added is told from the next event on.
  for (const Ref<IHostedWindowNotify>& n : notifies) AProc(n);
}

void THostedWindow::DoMouseDown(TObject*, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  Each([&](const Ref<IHostedWindowNotify>& n) { n->MouseDown(AButton, AShift, X, Y); });
}
void THostedWindow::DoMouseDownNoMove(TObject*, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  Each([&](const Ref<IHostedWindowNotify>& n) { n->MouseDownNoMove(AButton, AShift, X, Y); });
}
void THostedWindow::DoMouseDownNoCapture(TObject*, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  Each([&](const Ref<IHostedWindowNotify>& n) { n->MouseDownNoCapture(AButton, AShift, X, Y); });
}
void THostedWindow::DoMouseUp(TObject*, TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  Each([&](const Ref<IHostedWindowNotify>& n) { n->MouseUp(AButton, AShift, X, Y); });
}
void THostedWindow::DoMouseMove(TObject*, TShiftState AShift, int32_t X, int32_t Y) {
  Each([&](const Ref<IHostedWindowNotify>& n) { n->MouseMove(AShift, X, Y); });
}
void THostedWindow::DoMouseEnter(TObject*) {
  Each([](const Ref<IHostedWindowNotify>& n) { n->MouseEnter(); });
}
void THostedWindow::DoMouseLeave(TObject*) {
  Each([](const Ref<IHostedWindowNotify>& n) { n->MouseLeave(); });
}

// ---------------------------------------------------------------------------
// THostedControlPreviewComponentEditor

namespace {
// The preview's form: told as it starts to go, before its children go with
// it (as they do when the surface it is shown on goes first).
class TPreviewForm : public TForm {
  KV_CLASS_INLINE(TPreviewForm, TForm)
public:
  using TForm::TForm;
  TProc<> OnGoing;
  void BeforeDestruction() override {
    // Moved into a local first, so the closure being run does not live in the form's field while
    // it works on the form.
    if (TProc<> going = std::move(OnGoing)) going();
    inherited::BeforeDestruction();
  }
};
} // namespace

// A virtual call in a destructor stops at this class: a descendant's override of ReleaseWindow is
// not reached from here.
THostedControlPreviewComponentEditor::~THostedControlPreviewComponentEditor() { ReleaseWindow(); }

TControl* THostedControlPreviewComponentEditor::GetControl() {
  TComponent* component = GetComponent();
  return component && component->InheritsFrom(TControl::ClassInfo()) ? static_cast<TControl*>(component) : nullptr;
}

void THostedControlPreviewComponentEditor::DrawPreview(TBitmap* ABitmap) {
  // KVPaintControlToImage needs a windowed control; for a graphic control the bitmap is left as it
  // came.
  if (!FControl || !FControl->InheritsFrom(TWinControl::ClassInfo())) return;
  ABitmap->AssignCXImage(*KVPaintControlToImage(static_cast<TWinControl*>(FControl), ABitmap->Width(),
                                                ABitmap->Height()));
}

Ref<IHostedWindow> THostedControlPreviewComponentEditor::GetWindow(TWinControl*, TDesignMode) {
  if (FWindow) return FWindow;
  TControl* control = GetControl();
  if (!control) return nullptr;
  FControl = control;
  // Parent, alignment and bounds are read before the control moves, since SetParent and SetAlign
  // below change all three.
  FFormerParent = control->Parent();
  FFormerAlign = control->Align();
  FFormerBounds = control->BoundsRect();
  auto* watch = TGoneWatch::Create(nullptr);
  watch->OnGone = [this](TComponent* AComponent) {
    if (AComponent == FControl) FControl = nullptr;
    // With the former parent gone, GiveBack leaves the control without a parent instead of using a
    // dead pointer.
    if (AComponent == FFormerParent) FFormerParent = nullptr;
  };
  FWatch = watch;
  FWatch->FreeNotification(control);
  if (FFormerParent) FWatch->FreeNotification(FFormerParent);
  auto* form = TPreviewForm::Create(nullptr);
  // Going with its surface: the control goes home first, not with the form.
  form->OnGoing = [this] {
    // Drops just the editor's own reference. The form is already being destroyed, so it is not
    // freed here; GiveBack forgets it.
    FWindow = nullptr;
    GiveBack();
  };
  FForm = form;
  FForm->SetBorderStyle(bsNone);
  // A control of 0 x 0 gets a form of 1 x 1, so render has something to draw.
  FForm->SetBounds(0, 0, std::max(control->Width(), 1), std::max(control->Height(), 1));
  control->SetParent(FForm);
  // Aligned after parenting, so the control fills the preview form and not its former parent.
  control->SetAlign(alClient);
  // The preview through the drawing hook, stretched into the target.
  auto render = [this](TPoint APosition, TSize ASize, const CXGraphics& ATarget, TAlphaColor) {
    if (!FForm || FForm->Width() <= 0 || FForm->Height() <= 0) return;
    TBitmap* bitmap = TBitmap::Create(FForm->Width(), FForm->Height());
    try {
      bitmap->SetPixelFormat(pf32bit);
      DrawPreview(bitmap);
      // The image lives inside the try block, so it is released before the bitmap is freed, on the
      // normal path and on an exception alike.
      CXImage image = bitmap->AsCXImage();
      ATarget->DrawImage(*image, TCXRectF{float(APosition.X), float(APosition.Y), float(ASize.cx), float(ASize.cy)});
    } catch (...) {
      bitmap->Free();
      throw;
    }
    bitmap->Free();
  };
  // The empty begin-render callback keeps the window from painting the form into an image of its
  // own; render draws afresh each time.
  FWindow = Ref<IHostedWindow>(THostedWindow::Create(FForm, true, render, [](TAlphaColor, bool) {}));
  return FWindow;
}

void THostedControlPreviewComponentEditor::ReleaseWindow() {
  FWindow = nullptr;
  if (!FForm) return;
  auto* form = static_cast<TPreviewForm*>(FForm);
  // Cleared before Free, or the form's BeforeDestruction would run the closure and give back a
  // second time. The local form is needed because GiveBack sets FForm to nil. A repeated call ends
  // at the check above.
  form->OnGoing = nullptr;
  GiveBack();
  form->Free();
}

void THostedControlPreviewComponentEditor::GiveBack() {
  // A control that was moved to another parent meanwhile keeps its place, bounds and alignment.
  if (FControl && FControl->Parent() == FForm) {
    // Alignment is taken off first, or the former parent would stretch the control over its client
    // area on SetParent. The bounds go back next, and the former alignment last.
    FControl->SetAlign(alNone);
    FControl->SetParent(FFormerParent);
    FControl->SetBoundsRect(FFormerBounds);
    FControl->SetAlign(FFormerAlign);
  }
  FreeAndNil(FWatch);
  FForm = nullptr;
  FControl = nullptr;
  FFormerParent = nullptr;
}

// ---------------------------------------------------------------------------
// TDataDebugWindow

TControl* TDataDebugWindow::CreateDebugWindow(TRZBasicPin*, const TGUID&, const TDataDebugResizeProc&, const TGUID&) {
  return nullptr;
}

// ---------------------------------------------------------------------------
// The registry

namespace {

struct TEditorEntry {
  std::vector<TClass> ComponentClasses; // empty: the editor alone, by attributes
  // Tells an attribute entry, whose class list is empty from the start, from a class entry emptied
  // by an unload: WithdrawModule drops the second kind only.
  bool ByAttribute;
  TClass Editor;
};

struct TInplaceState {
  // Guards both tables. It is not recursive, so code run under it must not come back into the
  // registry.
  std::mutex Mutex;
  std::vector<TEditorEntry> Editors;
  std::vector<std::pair<TGUID, TClass>> DebugWindows; // one entry per GUID
};

void WithdrawModule(HMODULE AModule);

TInplaceState& State() {
  // A static local is initialised once even when several threads arrive together, so the unload
  // procedure is added a single time, on first use of the registry.
  static TInplaceState* state = [] {
    AddModuleUnloadProc(&WithdrawModule);
    return new TInplaceState; // kept to the end: unload procedures may run at exit
  }();
  return *state;
}

void WithdrawModule(HMODULE AModule) {
  TInplaceState& s = State();
  std::lock_guard guard(s.Mutex);
  // Asked by address, never read: a class of a library already unmapped (a
  // package's implicit dependency goes with the package) answers no module
  // and goes too.
  auto fromModule = [AModule](TClass c) {
    const HMODULE m = FindHInstance(c);
    return m == AModule || m == 0;
  };
  // Classes leave before entries are judged. An entry for {A, B} with A in the unloaded module
  // stays and serves B; an entry for {A} alone is now empty and goes below.
  for (TEditorEntry& e : s.Editors) std::erase_if(e.ComponentClasses, fromModule);
  std::erase_if(s.Editors, [&](const TEditorEntry& e) {
    return fromModule(e.Editor) || (!e.ByAttribute && e.ComponentClasses.empty());
  });
  std::erase_if(s.DebugWindows, [&](const auto& e) { return fromModule(e.second); });
}

void AddEditor(TEditorEntry AEntry) {
  if (!AEntry.Editor) return;
  TInplaceState& s = State();
  std::lock_guard guard(s.Mutex);
  // Duplicates are kept: the same pair registered twice gives a component two editors.
  s.Editors.push_back(std::move(AEntry));
}

// Whether AClass carries an attribute of a class AEditor carries, not suppressed.
bool ServesByAttribute(TClass AEditor, TClass AClass) {
  // Attributes are matched by class, not by their values. One match that is not suppressed is
  // enough, and a suppressed one does not end the search.
  for (TCustomAttribute* a : GetClassAttributes(AEditor, TCustomAttribute::ClassInfo(), true)) {
    const TClass kind = a->ClassType();
    if (HasClassAttribute(AClass, kind, true) && !IsAttributeSuppressed(AClass, kind)) return true;
  }
  return false;
}

bool Serves(const TEditorEntry& AEntry, TClass AClass) {
  // Runs under the registry's mutex, attribute lookup included.
  if (AEntry.ByAttribute) return ServesByAttribute(AEntry.Editor, AClass);
  return std::any_of(AEntry.ComponentClasses.begin(), AEntry.ComponentClasses.end(),
                     [AClass](TClass c) { return AClass->InheritsFrom(c); });
}

class THostedComponentEditors final : public TInterfacedObject, public IHostedComponentEditors {
  KV_CLASS_INLINE(THostedComponentEditors, TInterfacedObject, IHostedComponentEditors)
public:
  explicit THostedComponentEditors(std::vector<Ref<IHostedComponentEditor>> AItems) : FItems(std::move(AItems)) {}
  int32_t GetCount() override { return int32_t(FItems.size()); }
  Ref<IHostedComponentEditor> GetItem(int32_t AIndex) override {
    // Checked before the cast to size_t, which would turn -1 into a huge index.
    if (AIndex < 0 || AIndex >= GetCount()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
    return FItems[size_t(AIndex)];
  }
  Ref<IEnumerator<Ref<IHostedComponentEditor>>> GetEnumerator() override {
    // The closures hold a plain this and no reference, so the list must be kept for as long as it
    // is enumerated.
    return TBasicListEnumerator<Ref<IHostedComponentEditor>>::Create([this] { return GetCount(); },
                                                                      [this](int32_t i) { return GetItem(i); });
  }
  Ref<IHostedComponentEditor> First(const TFunc<Ref<IHostedComponentEditor>, bool>& APredicate) override {
    // Without a predicate the first editor is answered.
    for (const Ref<IHostedComponentEditor>& e : FItems)
      if (!APredicate || APredicate(e)) return e;
    return nullptr;
  }

private:
  std::vector<Ref<IHostedComponentEditor>> FItems;
};

} // namespace

void RegisterHostedComponentEditor(TClass AComponentClass, TClass AEditorClass) {
  if (AComponentClass) AddEditor({{AComponentClass}, false, AEditorClass});
}

void RegisterHostedComponentEditor(std::span<const TClass> AComponentClasses, TClass AEditorClass) {
  std::vector<TClass> classes;
  for (TClass c : AComponentClasses)
    if (c) classes.push_back(c);
  // Nil classes are skipped; if none is left, nothing is registered, since an entry without
  // classes could serve no component.
  if (!classes.empty()) AddEditor({std::move(classes), false, AEditorClass});
}

void RegisterHostedComponentEditor(std::initializer_list<TClass> AComponentClasses, TClass AEditorClass) {
  RegisterHostedComponentEditor(std::span<const TClass>(AComponentClasses.begin(), AComponentClasses.size()),
                                AEditorClass);
}

void RegisterHostedComponentEditor(TClass AEditorClass) { AddEditor({{}, true, AEditorClass}); }

Ref<IHostedComponentEditors> GetHostedComponentEditors(TComponent* AComponent, const Ref<IBasicDesigner>& ADesigner,
                                                       bool) {
  if (!AComponent) return nullptr;
  // Classes are collected under the lock and instances made after it, so an editor's constructor
  // may itself use the registry without a deadlock.
  std::vector<TClass> editors;
  {
    TInplaceState& s = State();
    std::lock_guard guard(s.Mutex);
    for (const TEditorEntry& e : s.Editors)
      if (Serves(e, AComponent->ClassType())) editors.push_back(e.Editor);
  }
  std::vector<Ref<IHostedComponentEditor>> made;
  for (TClass editor : editors) {
    // Once Supports succeeds, the reference in made keeps the object; one that does not offer the
    // interface has no reference and is freed by hand.
    TObject* object = editor->CreateInstance<TComponent*, Ref<IBasicDesigner>>(AComponent, ADesigner);
    Ref<IHostedComponentEditor> item;
    if (Supports<IHostedComponentEditor>(object, item))
      made.push_back(item);
    else
      object->Free();
  }
  // Callers test for nil, not for a count of 0.
  if (made.empty()) return nullptr;
  return Ref<IHostedComponentEditors>(THostedComponentEditors::Create(std::move(made)));
}

void RegisterDataDebugWindow(const TGUID& AStreamType, TClass AFactoryClass) {
  RegisterDataDebugWindow(std::span<const TGUID>(&AStreamType, 1), AFactoryClass);
}

void RegisterDataDebugWindow(std::span<const TGUID> AStreamTypes, TClass AFactoryClass) {
  if (!AFactoryClass) return;
  TInplaceState& s = State();
  std::lock_guard guard(s.Mutex);
  for (const TGUID& g : AStreamTypes) {
    // Searching first keeps one entry per GUID: registering a GUID with A and then with B leaves B
    // in A's place, also when the GUID occurs twice in one span.
    auto it = std::find_if(s.DebugWindows.begin(), s.DebugWindows.end(), [&](const auto& e) { return e.first == g; });
    if (it == s.DebugWindows.end())
      s.DebugWindows.emplace_back(g, AFactoryClass);
    else
      it->second = AFactoryClass;
  }
}

void RegisterDataDebugWindow(std::initializer_list<TGUID> AStreamTypes, TClass AFactoryClass) {
  RegisterDataDebugWindow(std::span<const TGUID>(AStreamTypes.begin(), AStreamTypes.size()), AFactoryClass);
}

void UnregisterDataDebugWindow(const TGUID& AStreamType) {
  TInplaceState& s = State();
  std::lock_guard guard(s.Mutex);
  std::erase_if(s.DebugWindows, [&](const auto& e) { return e.first == AStreamType; });
}

Ref<IDataDebugWindow> GetDataDebugWindow(const TGUID& AStreamType) {
  TClass factory = nullptr;
  {
    TInplaceState& s = State();
    std::lock_guard guard(s.Mutex);
    auto it = std::find_if(s.DebugWindows.begin(), s.DebugWindows.end(),
                           [&](const auto& e) { return e.first == AStreamType; });
    if (it == s.DebugWindows.end()) return nullptr;
    // Copied out so that the factory is constructed after the lock is released.
    factory = it->second;
  }
  TObject* object = factory->CreateInstance<>();
  Ref<IDataDebugWindow> result;
  // A class that does not offer IDataDebugWindow gives nil, the same answer as an unknown GUID.
  if (!Supports<IDataDebugWindow>(object, result)) object->Free();
  return result;
}

} // namespace Korvane
