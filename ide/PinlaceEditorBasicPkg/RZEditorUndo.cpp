#include "RZEditorUndo.h"

#include <algorithm>
#include <cstring>

#include "Korvane.Resources.h"
#include "Korvane.TypeInfo.h"
#include "RZEditorComponent.h"
#include "System.Modules.h"
#include "Vcl.ImgList.h"

namespace Korvane {

KV_CLASS_IMPL(TRZEUndoStorageItem)
KV_CLASS_IMPL(TRZEUndoItemsList)

TSize RZEThumbnailSize(int32_t AWidth, int32_t AHeight) {
  if (AWidth <= 0) return {RZEThumbnailWidth, 1};
  int64_t height = int64_t(std::max(AHeight, 0)) * RZEThumbnailWidth / AWidth;
  return {RZEThumbnailWidth, int32_t(std::clamp<int64_t>(height, 1, RZEMaxThumbnailHeight))};
}

CXBitmap TRZEUndoStorageItem::GetSnapshotBitmap() {
  if (FThumbnailFrom) FThumbnailFrom->GetSnapshotBitmap();
  return FSnapshotBitmap;
}

Ref<IRZEUndoStorageItem> TRZEUndoItemsList::GetItem(int32_t AIndex) {
  if (AIndex < 0 || AIndex >= GetCount()) throw EArgumentOutOfRangeException("Argument out of range");
  return FItems[size_t(AIndex)];
}

bool TRZEUndoItemsList::Add(const Ref<IRZEUndoStorageItem>& AValue) {
  if (!AValue) return false;
  if (!FItems.empty()) {
    Ref<IJsonElement> last = FItems.back()->GetStorage(), next = AValue->GetStorage();
    if (last.Get() == next.Get() || (last && next && last->Equals(next.Get()))) return false;
  }
  FItems.push_back(AValue);
  return true;
}

Ref<IRZEUndoStorageItem> TRZEUndoItemsList::PopLast() {
  if (FItems.empty()) return nullptr;
  Ref<IRZEUndoStorageItem> last = FItems.back();
  FItems.pop_back();
  return last;
}

String RZEUndoKindFormat(TRZEUndoKind AKind) {
  switch (AKind) {
  case TRZEUndoKind::Create: return "%d Components Created";
  case TRZEUndoKind::Move: return "%d Components Moved";
  case TRZEUndoKind::Resize: return "%d Components Resized";
  case TRZEUndoKind::Delete: return "%d Components Deleted";
  case TRZEUndoKind::Cut: return "%d Components Cut";
  case TRZEUndoKind::Paste: return "%d Components Pasted";
  case TRZEUndoKind::Arrange: return "%d Arranged";
  case TRZEUndoKind::Connect: return "%d Connected";
  case TRZEUndoKind::Disconnect: return "%d Disconnected";
  case TRZEUndoKind::Modified: return "%d Modifications";
  case TRZEUndoKind::BindingAdded: return "%d Bindings Added";
  case TRZEUndoKind::BindingRemoved: return "%d Bindings Removed";
  }
  return "%d";
}

// ---------------------------------------------------------------------------
// Undo icons

namespace {
const char* const UndoImageNames[] = {"UNDO_ARRANGE", "UNDO_MULTI_SELECT", "UNDO_DISPATCHER",
                                      "UNDO_CONNECT", "UNDO_DISCONNECT", "UNDO_RESIZE"};

CXBitmap EmptyPicture(int32_t AWidth, int32_t AHeight) {
  return CXBitmap(TCXBitmap::Create(AWidth, AHeight, PixelFormat32bppARGB));
}

Ref<IRZEUndoStorageItem> MakeStep(TRZEUndoKind AKind, const CXBitmap& AIcon, const String& ACaption,
                                  const Ref<IJsonElement>& AStorage, const CXBitmap& AThumbnail) {
  return Ref<IRZEUndoStorageItem>(TRZEUndoStorageItem::Create(AKind, AIcon, ACaption, AStorage, AThumbnail));
}
} // namespace

TCustomImageList* RZECreateUndoImageList(TComponent* AOwner) {
  HMODULE module = FindHInstance(reinterpret_cast<void*>(&RZECreateUndoImageList));
  TImageList* list = TImageList::Create(AOwner);
  for (const char* name : UndoImageNames) {
    CXBitmap image;
    if (!GetPNGResImageByName(module, name, image) || !image) image = EmptyPicture(16, 16);
    TBitmap* bitmap = TBitmap::Create();
    try {
      bitmap->AssignCXImage(*image);
      list->Add(bitmap, nullptr);
    } catch (...) {
      bitmap->Free();
      throw;
    }
    bitmap->Free();
  }
  return list;
}

void RZELoadUndoIcons(TRZEDrawResources& AResources, TCustomImageList* AUndoImages) {
  auto take = [AUndoImages](int32_t AIndex) {
    CXBitmap icon = EmptyPicture(16, 16);
    CXImage image = AUndoImages && AIndex < AUndoImages->Count() ? AUndoImages->Image(AIndex) : nullptr;
    if (!image) return icon;
    if (image->GetWidth() == 16 && image->GetHeight() == 16) {
      std::memcpy(icon->Scan0(), image->Scan0(), size_t(16 * 16 * 4));
    } else {
      CXGraphics g(TCXGraphics::Create(CXImage(icon.Get())));
      g->DrawImage(*image, TCXRectF{0, 0, 16, 16});
    }
    return icon;
  };
  AResources.FConnectBitmap = take(uiConnect);
  AResources.FArrangeBitmap = take(uiArrange);
  AResources.FMultiSelectBitmap = take(uiMultiSelect);
  AResources.FDispatcherBitmap = take(uiDispatcher);
  AResources.FDisconnectBitmap = take(uiDisconnect);
  AResources.FResizeBitmap = take(uiResize);
}

// ---------------------------------------------------------------------------
// The graph's thumbnail

CXBitmap TRZEGraph::GetSnapshotBitmap() {
  // The picture only looks: a pending drawing-size calculation (which shifts
  // every box) is left to the views. The picture spans the drawing as last
  // calculated, widened to every box where it stands now.
  TSize drawing = FDrawingSize;
  if (!FDestroying && FWeNeedCalculateDrawingRect) {
    for (int32_t i = 0; i < FPositionObjects->GetCount(); ++i) {
      TRZESelectableObject* o = FPositionObjects->GetItem(i);
      if (dynamic_cast<TRZEPinProxyPoint*>(o)) continue;
      if (auto* box = dynamic_cast<TRZEBasicProxi*>(o)) box->TestCalculateSize();
      TPoint p = o->GetPosition();
      drawing.cx = std::max<int32_t>(drawing.cx, std::min(p.X, RZEMaxThumbnailExtent) + o->GetOutsideWidth() + 256);
      drawing.cy = std::max<int32_t>(drawing.cy, std::min(p.Y, RZEMaxThumbnailExtent) + o->GetOutsideHeight() + 256);
    }
  }
  drawing = {std::max(drawing.cx, 320), std::max(drawing.cy, 320)};
  TSize size = RZEThumbnailSize(drawing.cx, drawing.cy);
  CXBitmap bitmap = EmptyPicture(size.cx, size.cy);
  if (FDestroying) {
    GiveDueThumbnail(bitmap);
    return bitmap;
  }
  {
    CXGraphics g(TCXGraphics::Create(CXImage(bitmap.Get())));
    float scale = std::min(float(size.cx) / float(drawing.cx), float(size.cy) / float(drawing.cy));
    g->ScaleTransform(scale, scale);
    // Nor does it report anything: a modification due stays due for the views.
    // The pending drawing-size calculation is held off, not cleared: the
    // routing worker may ask for one while the picture is drawn.
    bool needsModify = FNeedsModify;
    TSize calculated = FDrawingSize;
    FNeedsModify = false;
    FDrawingSize = drawing;
    const float unscaled = FThumbnailScale;
    FThumbnailScale = scale;
    FThumbnailSize = size;
    ++FInThumbnail;
    auto restore = [&] {
      --FInThumbnail;
      FThumbnailScale = unscaled;
      FNeedsModify = needsModify;
      FDrawingSize = calculated;
    };
    try {
      BeginDraw(false, true);
      Draw(g, TRect{0, 0, drawing.cx, drawing.cy}, false, false, false, false, true);
    } catch (...) {
      restore();
      throw;
    }
    restore();
  }
  FCurrentSnapshotBitmap = bitmap;
  FNeedsSnapshot = false;
  GiveDueThumbnail(bitmap);
  return bitmap;
}

void TRZEGraph::DropDueThumbnail() {
  if (!FThumbnailDueStep) return;
  const TSize size = RZEThumbnailSize(std::max(FDrawingSize.cx, 320), std::max(FDrawingSize.cy, 320));
  GiveDueThumbnail(EmptyPicture(size.cx, size.cy));
}

void TRZEGraph::GiveDueThumbnail(const CXBitmap& ABitmap) {
  if (!FThumbnailDueStep) return;
  Ref<IRZEUndoStorageItem> step = std::move(FThumbnailDueStep);
  static_cast<TRZEUndoStorageItem*>(step->GetInstance())->ThumbnailDrawn(ABitmap);
}

CXBitmap TRZEGraph::GetCurrentSnapshotBitmap() {
  if ((FNeedsSnapshot || !FCurrentSnapshotBitmap) && !FDestroying) GetSnapshotBitmap();
  return FCurrentSnapshotBitmap ? FCurrentSnapshotBitmap : EmptyPicture(RZEThumbnailWidth, 1);
}

CXBitmap TRZEGraph::GetSelectionIcon() {
  if (FSelectedObjects->GetCount() == 1) {
    TRZESelectableObject* item = FSelectedObjects->GetItem(0);
    if (auto* box = dynamic_cast<TRZEComponent*>(item)) {
      if (box->GetIconBitmap()) return box->GetIconBitmap();
      if (box->GetComponent()) return GetComponentClassBitmap(GetClassTypeInfo(box->GetComponent()->ClassType()));
    }
    if (dynamic_cast<TRZEDispatcherProxi*>(item)) return FDrawResources.FDispatcherBitmap;
  }
  return FDrawResources.FMultiSelectBitmap;
}

// ---------------------------------------------------------------------------
// Pushing steps

void TRZEGraph::PushStep(const Ref<IRZEUndoStorageItem>& AStep) {
  if (FUndoList->Add(AStep)) FRedoList->Clear();
}

namespace {
// A snapshot that cannot be written costs the step, never the edit it is taken for.
template <class F> void Guarded(TRZEGraph* AGraph, F&& AFunc) {
  try {
    AFunc();
  } catch (const Exception& e) {
    AGraph->ReportError("No undo snapshot was taken: " + e.Message());
  }
}
} // namespace

void TRZEGraph::TryAddUndo(TRZEUndoKind AKind, const String& AType) { TryAddUndoFor(AKind, AType, nullptr); }

void TRZEGraph::TryAddUndoFor(TRZEUndoKind AKind, const String& AType, const std::vector<TObject*>* AObjects) {
  if (!CanPushUndo() || FInModified > 0) return;
  Guarded(this, [&] {
    Ref<IJsonElement> last = FCurrentSnapshot;
    if (!last) {
      WriteJsonStorage();
      return;
    }
    // Only the items of the reported objects, when every other one is known to stand as in the snapshot.
    std::vector<TRZEBasicProxi*> reported;
    const bool onlyReported = AObjects && ReportedBoxes(*AObjects, reported);
    // The diagram compared with the last snapshot as it would be written, without writing it;
    // equal documents draw the same picture: the thumbnail is drawn only for a change.
    if (SnapshotIsCurrent(onlyReported ? &reported : nullptr)) return;
    // A step still waiting takes the picture of now, before this change's step waits in its place.
    if (FThumbnailDueStep) GetSnapshotBitmap();
    WriteJsonStorage(onlyReported && FSnapshotBoxesKnown && FItemChanges == FSnapshotBoxesAt ? &reported : nullptr);
    // The picture of the state after the change: the next thumbnail drawn (marked due for the views).
    Ref<IRZEUndoStorageItem> step = MakeStep(AKind, GetSelectionIcon(), AType, last, nullptr);
    static_cast<TRZEUndoStorageItem*>(step->GetInstance())->SetThumbnailDue(this);
    FThumbnailDueStep = step;
    FNeedsSnapshot = true;
    PushStep(step);
  });
}

void TRZEGraph::AddUndo(TRZEUndoKind AKind, const CXBitmap& ABitmap, const String& AType) {
  FDeletePending = nullptr;
  if (!CanPushUndo()) return;
  Guarded(this, [&] {
    Ref<IJsonElement> storage = GetJsonStorage();
    PushStep(MakeStep(AKind, ABitmap, AType, storage, GetCurrentSnapshotBitmap()));
  });
}

void TRZEGraph::AddCurrentUndo(TRZEUndoKind AKind, const CXBitmap& ABitmap, const String& AType) {
  if (!CanPushUndo() || !FCurrentSnapshot) return;
  Guarded(this, [&] { PushStep(MakeStep(AKind, ABitmap, AType, FCurrentSnapshot, GetCurrentSnapshotBitmap())); });
}

void TRZEGraph::PushDisconnectStep() {
  // A load parts the wires of what it replaces: no edit of the user's (the
  // step would clear the redo list of the undo that loads).
  if (!CanPushUndo() || !FCurrentSnapshot || FInLoadingLevel > 0) return;
  // The wires after the first of one disconnection: the step before the first holds them all.
  if (FInDisconnection > 0) {
    if (FDisconnectionPushed) return;
    FDisconnectionPushed = true;
  }
  Guarded(this, [&] {
    PushStep(MakeStep(TRZEUndoKind::Disconnect, FDrawResources.FDisconnectBitmap, "Disconnect", FCurrentSnapshot,
                      GetCurrentSnapshotBitmap()));
  });
}

void TRZEGraph::DisconnectAsOne(const TProc<>& ADisconnect) {
  if (FInDisconnection++ == 0) {
    FDisconnectionPushed = false;
    // The step holds the diagram as it stands, wires joined since the last snapshot included.
    if (CanPushUndo()) RefreshSnapshot();
  }
  try {
    ADisconnect();
  } catch (...) {
    --FInDisconnection;
    throw;
  }
  --FInDisconnection;
}

void TRZEGraph::RefreshSnapshot() {
  // After an edit: the snapshot and the picture a step taken after the next
  // change (a connection's, a resize's, a removal's) is made from.
  if (FGenerateUndo && !FDestroying) Guarded(this, [&] {
      GetJsonStorage();
      GetSnapshotBitmap();
    });
}

void TRZEGraph::AddSelectionUndo(TRZEUndoKind AKind, const String& AType) {
  if (!CanPushUndo()) return;
  // The root takes the steps of its form units: while one is edited, the
  // selection the step is for (a Delete's, a Cut's) is that unit's.
  TRZEGraph* selection = this;
  if (FSelectedObjects->GetCount() == 0 && FDesigner) {
    const Ref<IArrayList<Ref<IRZEGraph>>> units = GetSubGraphs();
    TComponent* edited = FDesigner->GetEditRoot();
    for (int32_t i = 0; units && edited && i < units->GetCount(); ++i)
      if (auto* unit = dynamic_cast<TRZEGraph*>(units->GetItem(i).Get()); unit && unit->GetEditRoot() == edited)
        selection = unit;
  }
  int32_t count = selection->FSelectedObjects->GetCount();
  AddUndo(AKind, selection->GetSelectionIcon(), count == 1 ? AType : AType + " " + IntToStr(count) + " Items");
}

void TRZEGraph::ItemModified() {
  ++FEditReports;
  FDeletePending = nullptr;
  if (FMode != dmExecute) {
    // The designer's report of the objects the change was made to, when it names them.
    std::vector<TObject*> objects;
    const bool named = FDesigner && FDesigner->GetModifiedObjects(objects);
    TryAddUndoFor(TRZEUndoKind::Modified, "Modified", named ? &objects : nullptr);
    // A whole walk made for this report has seen the change: marking the unit modified changes no item.
    const bool written = KnownWritten() != nullptr;
    SetModified();
    if (written) FWrittenEdits = FEditReports;
  }
  Invalidate();
}

void TRZEGraph::AddCreateUndo(const Ref<IClassTypeInfo>& AComponentTypeInfo) {
  AddUndo(TRZEUndoKind::Create, GetComponentClassBitmap(AComponentTypeInfo), "Create component");
  SetModified();
}

void TRZEGraph::AddDeleteUndo(TComponent* AComponent) {
  AddUndo(TRZEUndoKind::Delete,
          GetComponentClassBitmap(AComponent ? GetClassTypeInfo(AComponent->ClassType()) : nullptr), "Delete");
  SetModified();
  FDeletePending = AComponent;
}

namespace {
std::vector<Ref<IRZEUndoStorageItem>> ItemsOf(IRZEUndoItemsList* AList) {
  std::vector<Ref<IRZEUndoStorageItem>> items;
  for (int32_t i = 0; i < AList->GetCount(); ++i) items.push_back(AList->GetItem(i));
  return items;
}

void PutBack(IRZEUndoItemsList* AList, const std::vector<Ref<IRZEUndoStorageItem>>& AItems) {
  AList->Clear();
  for (const Ref<IRZEUndoStorageItem>& item : AItems) AList->Add(item);
}
} // namespace

bool TRZEGraph::DeleteSelectionAsStep(TRZEUndoKind AKind, const String& AType, const TProc<>& ADelete) {
  const std::vector<Ref<IRZEUndoStorageItem>> undo = ItemsOf(FUndoList.Get()), redo = ItemsOf(FRedoList.Get());
  const bool modified = FModified, needsModify = FNeedsModify;
  AddSelectionUndo(AKind, AType);
  // The diagram before the deletion, read again should it fail part way: the
  // step's snapshot when one was pushed, else written now (none when it
  // cannot be written: no step could be taken either).
  const bool pushed = FUndoList->GetCount() > int32_t(undo.size());
  Ref<IJsonElement> before;
  if (pushed) {
    before = FUndoList->GetItem(FUndoList->GetCount() - 1)->GetStorage();
  } else {
    try {
      before = WriteJsonStorage();
    } catch (const Exception&) {
    }
  }
  SetModified();
  String failure;
  BeginUpdate();
  try {
    ADelete();
  } catch (const Exception& e) {
    failure = e.Message();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  EndUpdate();
  if (failure.empty()) {
    // The diagram without the selection is the base of the next step: a
    // connection's step would otherwise hold the state before the deletion,
    // equal this step and be dropped, and undoing it bring the boxes back.
    RefreshSnapshot();
    return true;
  }
  const String what = AKind == TRZEUndoKind::Cut ? "cut" : "deleted";
  // What was freed before the failure comes back: the diagram before is read again.
  String again;
  if (!before) {
    again = "it could not be written before the deletion";
  } else {
    const int32_t errors = FErrorCount;
    Ref<IJsonElement> now;
    try {
      now = WriteJsonStorage();
    } catch (const Exception&) {
    }
    try {
      if (now) LoadFromJsonStorageBeside(before, FMode, now);
      else LoadFromJsonStorage(before, FMode);
    } catch (const Exception& e) {
      again = e.Message();
    } catch (const std::exception& e) {
      again = e.what();
    }
    if (again.empty() && FErrorCount != errors)
      again = Format("%d item(s) could not be made", {static_cast<int32_t>(FErrorCount - errors)});
  }
  if (!again.empty()) {
    // The diagram stays partly deleted: the step taken before the deletion
    // stays for Undo to give the diagram back, and the diagram is modified.
    ReportError(Format("The selection was not %s: %s", {what, failure}));
    ReportError(Format("The diagram could not be read again as it was%s: %s",
                       {pushed ? String(" (Undo gives it back)") : String(), again}));
    InvalidateForm();
    return false;
  }
  PutBack(FUndoList.Get(), undo);
  PutBack(FRedoList.Get(), redo);
  ReportError(Format("The selection was not %s (the diagram and the undo and redo lists stay as they were): %s",
                     {what, failure}));
  FModified = modified;
  FNeedsModify = needsModify;
  if (FOnModified) FOnModified();
  // Repainted without a modification due: the diagram is the one before.
  InvalidateLinks();
  Invalidate();
  return false;
}

void TRZEGraph::GraphModified() {
  ++FEditReports;
  FDeletePending = nullptr;
  BeginUndo();
  try {
    SetModified();
    if (FUpdater) FUpdater->Modified();
  } catch (...) {
    EndUndo();
    throw;
  }
  EndUndo();
}

void TRZEGraph::MoveSelected(const TPoint& AOffset, const TPoint&) {
  bool moved = false;
  if (FSelectedObjects->GetCount() > 0 && (AOffset.X != 0 || AOffset.Y != 0)) {
    AddSelectionUndo(TRZEUndoKind::Move, "Move");
    std::vector<TRZESelectableObject*> items;
    for (int32_t i = 0; i < FSelectedObjects->GetCount(); ++i) items.push_back(FSelectedObjects->GetItem(i));
    for (TRZESelectableObject* o : items) {
      TPoint p = o->GetPosition();
      TPoint to = FixToGrid({p.X + AOffset.X, p.Y + AOffset.Y});
      if (to == p) continue;
      o->SetPosition(to);
      moved = true;
    }
  }
  FOffset = {0, 0};
  if (moved) RefreshSnapshot();
  Invalidate();
}

bool TRZEGraph::TestEndLink(TRZEPinProxyPoint* APinPoint, bool AContinue) {
  TRZEPinProxyPoint* first = FConnectingPoints->GetCount() > 0 ? FConnectingPoints->GetPoint(0) : nullptr;
  if (!first || !APinPoint || !first->Connect(APinPoint)) return false;
  ConnectionsMade(1, AContinue);
  return true;
}

void TRZEGraph::EndConnectMultiple(int32_t ACount) { ConnectionsMade(ACount, false); }

void TRZEGraph::ConnectionsMade(int32_t ACount, bool AContinue) {
  AddCurrentUndo(TRZEUndoKind::Connect, FDrawResources.FConnectBitmap,
                 ACount < 2 ? String("Connect") : "Connect - " + IntToStr(ACount));
  RefreshSnapshot();
  if (!AContinue) {
    FConnectingPoints->Clear();
    FCanConnectCache[0].clear();
    FCanConnectCache[1].clear();
  }
  GraphModified();
}

// ---------------------------------------------------------------------------
// Undo and redo

void TRZEGraph::StepTo(IRZEUndoItemsList* AFrom, IRZEUndoItemsList* ATo, IRZEUndoStorageItem* AItem) {
  if (AFrom->GetCount() == 0) return;
  // A drag in progress belongs to the state being left: its release would
  // move the selection the step gives back and push a step over the redo.
  EndPress();
  // The state being left, taken before anything is popped: a failure here loses no step.
  Ref<IJsonElement> current = GetJsonStorage();
  CXBitmap thumbnail = GetCurrentSnapshotBitmap();
  // Both lists as they stand, put back when the step's load fails.
  const std::vector<Ref<IRZEUndoStorageItem>> from = ItemsOf(AFrom), to = ItemsOf(ATo);
  Ref<IRZEUndoStorageItem> step = AFrom->PopLast();
  Ref<IRZEUndoStorageItem> back =
      MakeStep(step->GetKind(), step->GetIconBitmap(), step->GetCaption(), current, thumbnail);
  while (AItem && step.Get() != AItem && AFrom->GetCount() > 0) {
    ATo->Add(back);
    Ref<IRZEUndoStorageItem> next = AFrom->PopLast();
    back = MakeStep(next->GetKind(), next->GetIconBitmap(), next->GetCaption(), step->GetStorage(),
                    step->GetSnapshotBitmap());
    step = next;
  }
  ATo->Add(back);
  // The diagram writes `current` now: its unchanged items stay as they stand.
  String failure;
  try {
    LoadFromJsonStorageBeside(step->GetStorage(), FMode, current);
  } catch (const Exception& e) {
    failure = e.Message();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    StepFailed(AFrom, from, ATo, to, current, failure);
    return;
  }
  // The diagram is no longer the one last saved: Save is offered and closing
  // asks. No edit is reported (what the diagram writes stays known).
  FModified = true;
  if (FOnModified) FOnModified();
  InvalidateForm();
}

void TRZEGraph::StepFailed(IRZEUndoItemsList* AFrom, const std::vector<Ref<IRZEUndoStorageItem>>& AFromItems,
                           IRZEUndoItemsList* ATo, const std::vector<Ref<IRZEUndoStorageItem>>& AToItems,
                           const Ref<IJsonElement>& ALeft, const String& AFailure) {
  PutBack(AFrom, AFromItems);
  PutBack(ATo, AToItems);
  const bool modified = FModified, needsModify = FNeedsModify;
  const TDesignMode mode = FMode;
  ReportError(Format("The step was not taken (the undo and redo lists stay as they were): %s", {AFailure}));
  // The load read part of the step: the state left is read again, in
  // design mode when it cannot start again either (as a failed start).
  String again;
  if (!ReloadForExecution(ALeft, mode, again) && mode != dmDesign) {
    ReportError(Format("The diagram could not go on %s and is back in design mode: %s",
                       {mode == dmDebug ? String("debugging") : String("running"), again}));
    if (!ReloadForExecution(ALeft, dmDesign, again))
      ReportError("The design of the diagram could not be loaded again: " + again);
  } else if (!again.empty()) {
    ReportError("The diagram could not be loaded again: " + again);
  }
  FModified = modified;
  FNeedsModify = needsModify;
  // Repainted without a modification due: the diagram is the one left.
  InvalidateLinks();
  Invalidate();
}

void TRZEGraph::Undo() { StepTo(FUndoList.Get(), FRedoList.Get(), nullptr); }

void TRZEGraph::Redo() { StepTo(FRedoList.Get(), FUndoList.Get(), nullptr); }

void TRZEGraph::UndoTo(const Ref<IRZEUndoStorageItem>& AItem) {
  if (AItem) StepTo(FUndoList.Get(), FRedoList.Get(), AItem.Get());
}

void TRZEGraph::RedoTo(const Ref<IRZEUndoStorageItem>& AItem) {
  if (AItem) StepTo(FRedoList.Get(), FUndoList.Get(), AItem.Get());
}

} // namespace Korvane
