/*
 * Draws one marker pair per check point of a pattern detector on a scope and writes mouse edits of
 * those markers back to the detector. The constructor builds the menu and the scope,
 * AfterConstruction connects the detector's two outputs, and UpdateView copies check points to
 * markers. The menu and drag handlers go the other way, and each completed edit ends in Edited.
 * Marker index and check point index are the same number throughout, so code that adds or deletes
 * on one side must do so on the other. The menu handlers work at the position PopupMenu1Popup
 * stored, so that must run before them.
 */
#include "Korvane.Inplace.Wavory.DetectPatternTriggerPreview.h"

#include "Korvane.Inplace.Wavory.PreviewRate.h"
#include "Korvane.PropertyAttributes.h"
#include "RZPinList.h"
#include "Korvane.Debug.BasicDebugWindowFormUnit.h"
#include "RZRegistry.h"
#include "System.PackageInfo.h"
#include "Vcl.Menus.h"
#include "WYDataPins.h"
#include "WYPatternDetector.h"
#include "WYScope.h"

namespace Korvane {

KV_CLASS_IMPL(TWYDetectPatternHostedPreviewForm)
KV_CLASS_IMPL(TWYDetectPatternHostedPreviewComponentEditor)
KV_PUBLISHED(TWYDetectPatternHostedPreviewComponentEditor) {
  Published.Attr<DebugTimeOnlyAttribute>()
      .Attr<PreviewSizeAttribute>(300, 210)
      .Attr<InplacePreviewFormAttribute>(TWYDetectPatternHostedPreviewForm::ClassInfo());
}

namespace {
TMenuItem* NewItem(TPopupMenu* AMenu, const String& AName, const String& ACaption, const TNotifyEvent& AClick) {
  // The item's owner is the menu's owner, here the form, so it is freed with the form and not by
  // the caller.
  TMenuItem* item = TMenuItem::Create(AMenu->Owner());
  item->SetName(AName);
  item->SetCaption(ACaption);
  item->OnClick = AClick;
  AMenu->Items()->Add(item);
  return item;
}
} // namespace

TWYDetectPatternHostedPreviewForm::TWYDetectPatternHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner,
                                                                     TWinControl* AParent, TDesignMode AMode)
    : TBasicInplaceRenderingPreviewForm(AComponent, std::move(ADesigner), AParent, AMode) {
  using TSelf = TWYDetectPatternHostedPreviewForm;
  PopupMenu1 = TPopupMenu::Create(this);
  PopupMenu1->SetName("PopupMenu1");
  PopupMenu1->OnPopup = TNotifyEvent(this, &TSelf::PopupMenu1Popup);
  AddMarkerPair = NewItem(PopupMenu1, "AddMarkerPair", "Add Marker Pair", TNotifyEvent(this, &TSelf::AddMarkerPairClick));
  RemoveMarkerPair =
      NewItem(PopupMenu1, "RemoveMarkerPair", "Remove Marker Pair", TNotifyEvent(this, &TSelf::RemoveMarkerPairClick));
  ClearAllMarkers = NewItem(PopupMenu1, "ClearAllMarkers", "Clear All", TNotifyEvent(this, &TSelf::ClearAllMarkersClick));
  Scope = TWYScope::Create(this);
  Scope->SetName("Scope");
  Scope->SetParent(this);
  Scope->SetAlign(alClient);
  Scope->Title()->SetVisible(false);
  Scope->XAxis()->SetOffsetMode(true);
  Scope->SetPopupMenu(PopupMenu1);
  TWYScopeMarkerGroup* max = Scope->AddMarkerGroup("Max");
  max->SetBrushColor(0xFFFF0000);
  max->SetPenColor(0xFFFF0000);
  max->SetShape(msTriangleDown);
  max->OnMarkerDrag = TWYScopeMarkerDragEvent(this, &TSelf::MaxMarkerDrag);
  TWYScopeMarkerGroup* min = Scope->AddMarkerGroup("Min");
  min->SetShape(msTriangleUp);
  min->OnMarkerDrag = TWYScopeMarkerDragEvent(this, &TSelf::MinMarkerDrag);
  // The order matters: AfterConstruction connects the rejected output to pin 0 and the accepted
  // output to pin 1.
  Scope->Channels()->Add()->SetName("Rejected");
  Scope->Channels()->Add()->SetName("Accepted");
}

void TWYDetectPatternHostedPreviewForm::AfterConstruction() {
  inherited::AfterConstruction();
  if (auto* detector = dynamic_cast<TWYPatternDetector*>(Component())) {
    {
      // The braces end the suppression of pin notifications right after the two connections,
      // before the rate follower is created.
      TRZIgnorePinChangeNotificationsScope quiet;
      // The preview's own pins: no wires of the diagram's detector.
      Scope->InputPins()->GetPin(0)->SetPreviewPin(true);
      Scope->InputPins()->GetPin(1)->SetPreviewPin(true);
      detector->RejectedOutputPin()->Connect(Scope->InputPins()->GetPin(0));
      detector->OutputPin()->Connect(Scope->InputPins()->GetPin(1));
    }
    // Both outputs carry the input's start: one is enough to follow.
    FRate = new TWYPreviewRateFollower(this, Scope);
    FRate->Follow(detector->OutputPin());
  }
  UpdateView(); // the check points it already has
}

void TWYDetectPatternHostedPreviewForm::BeforeDestruction() {
  // The follower was given the form and the scope, so it goes while both still exist. With a
  // component that is no detector it was never created, and deleting null does nothing.
  delete FRate;
  FRate = nullptr;
  inherited::BeforeDestruction();
}

void TWYDetectPatternHostedPreviewForm::UpdateView() {
  auto* detector = dynamic_cast<TWYPatternDetector*>(Component());
  if (!detector) return;
  // One pair per check point, index for index: markers beyond the count go,
  // the others take the check point's place, missing ones are added.
  TWYScopeMarkerGroup* max = Group("Max");
  TWYScopeMarkerGroup* min = Group("Min");
  const int32_t count = detector->Patterns()->Count();
  for (TWYScopeMarkerGroup* group : {max, min})
    while (group->Count() > count) group->Delete(group->Count() - 1);
  const double rate = Scope->SampleRate();
  for (int32_t i = 0; i < count; ++i) {
    TWYPatternItem* item = detector->Patterns()->GetItem(i);
    // Check points are stored in samples but drawn in seconds: sample 500 at a rate of 1000 lands
    // at 0.5.
    const double x = item->Sample() / rate;
    // Since i rises from 0 and each pass fills its own place, a marker appended here gets index i.
    // Each group is tested by itself, as their counts may differ.
    if (i < max->Count()) max->SetMarker(i, x, item->Max());
    else max->Add(x, item->Max());
    if (i < min->Count()) min->SetMarker(i, x, item->Min());
    else min->Add(x, item->Min());
  }
}

TWYScopeMarkerGroup* TWYDetectPatternHostedPreviewForm::Group(const char* AName) const {
  return Scope->MarkerGroup(AName);
}

int32_t TWYDetectPatternHostedPreviewForm::HitMarker() const {
  const int32_t max = Group("Max")->HitTest(FCursorPos.X, FCursorPos.Y);
  // Where a "Max" and a "Min" marker overlap, the index of the "Max" one is returned, even if the
  // other belongs to a different pair.
  return max >= 0 ? max : Group("Min")->HitTest(FCursorPos.X, FCursorPos.Y);
}

void TWYDetectPatternHostedPreviewForm::PopupMenu1Popup(TObject*) {
  // The position is kept because the mouse has moved on to the menu item by the time a click
  // handler runs.
  FCursorPos = Scope->ScreenToClient(PopupMenu1->PopupPoint());
  const bool over = HitMarker() >= 0;
  RemoveMarkerPair->SetEnabled(over);
  AddMarkerPair->SetEnabled(!over);
}

void TWYDetectPatternHostedPreviewForm::Edited() {
  // Blocks accepted under the earlier check points are dropped from view, while those in
  // "Rejected" stay.
  Scope->Channels()->Find("Accepted")->Clear();
  if (Designer()) Designer()->Modified();
}

void TWYDetectPatternHostedPreviewForm::AddMarkerPairClick(TObject*) {
  auto* detector = dynamic_cast<TWYPatternDetector*>(Component());
  if (!detector) return;
  double x, y, low, high;
  Scope->GetAxisValueAt(FCursorPos.X, FCursorPos.Y, x, y);
  Scope->GetYZoomRange(low, high);
  // With -1 to 1 shown the margin is 0.1, so a click at Y 0.5 gives a "Max" of 0.6 and a "Min" of
  // 0.4. Zoomed in, the same click gives a narrower pair.
  const double margin = (high - low) * 0.05;
  Group("Max")->Add(x, y + margin);
  Group("Min")->Add(x, y - margin);
  TWYPatternItem* item = detector->Patterns()->Add();
  // The inverse of the division in UpdateView: 0.5 seconds at a rate of 1000 becomes sample 500.
  item->SetSample(x * Scope->SampleRate());
  item->SetMax(y + margin);
  item->SetMin(y - margin);
  Edited();
}

// Shared by both drag handlers; AMax tells which bound was dragged. An index without a check point
// returns before the partner is moved or anything is written.
void TWYDetectPatternHostedPreviewForm::MarkerDragged(int32_t AIndex, double X, double Y, bool AMax) {
  auto* detector = dynamic_cast<TWYPatternDetector*>(Component());
  if (!detector || AIndex >= detector->Patterns()->Count()) return;
  TWYScopeMarkerGroup* partner = Group(AMax ? "Min" : "Max");
  // The partner follows in X only and keeps its own Y. Dragging "Max" marker 2 to 0.25 seconds
  // moves "Min" marker 2 there too, and at a rate of 1000 the check point's sample becomes 250.
  if (AIndex < partner->Count()) partner->SetMarker(AIndex, X, partner->Marker(AIndex).Y);
  TWYPatternItem* item = detector->Patterns()->GetItem(AIndex);
  if (AMax) item->SetMax(Y);
  else item->SetMin(Y);
  item->SetSample(X * Scope->SampleRate());
  Edited();
}

void TWYDetectPatternHostedPreviewForm::MaxMarkerDrag(TObject*, int32_t AIndex, double X, double Y) {
  MarkerDragged(AIndex, X, Y, true);
}

void TWYDetectPatternHostedPreviewForm::MinMarkerDrag(TObject*, int32_t AIndex, double X, double Y) {
  MarkerDragged(AIndex, X, Y, false);
}

void TWYDetectPatternHostedPreviewForm::RemoveMarkerPairClick(TObject*) {
  auto* detector = dynamic_cast<TWYPatternDetector*>(Component());
  // The marker is looked up from the stored menu position, so a click that hit none ends here with
  // -1.
  const int32_t index = HitMarker();
  if (!detector || index < 0) return;
  // The markers go with the check point: while the detector's lock refuses
  // the write (a stop of the stream waits for it), both stay.
  if (!detector->GetLock()->ExecuteWrite([&] {
        // The count is tested inside the write, where the list is changed. A marker without a
        // check point deletes nothing here but is still removed below.
        if (index < detector->Patterns()->Count()) detector->Patterns()->Delete(index);
      }))
    return;
  for (const char* name : {"Max", "Min"})
    if (index < Group(name)->Count()) Group(name)->Delete(index);
  Edited();
}

void TWYDetectPatternHostedPreviewForm::ClearAllMarkersClick(TObject*) {
  auto* detector = dynamic_cast<TWYPatternDetector*>(Component());
  if (!detector) return;
  // As a pair's removal: the markers go only with the check points.
  if (!detector->GetLock()->ExecuteWrite([&] { detector->Patterns()->Clear(); })) return;
  Group("Max")->Clear();
  Group("Min")->Clear();
  // Reached only after an accepted write, so a refused one neither empties "Accepted" nor marks
  // the design modified.
  Edited();
}

namespace Inplace::Wavory::DetectPatternTriggerPreview {
void Register() {
  // Ties the editor to the detector's class; the form to show comes from the editor's
  // InplacePreviewForm attribute.
  RegisterHostedComponentEditor(TWYPatternDetector::ClassInfo(),
                                TWYDetectPatternHostedPreviewComponentEditor::ClassInfo());
}
} // namespace Inplace::Wavory::DetectPatternTriggerPreview

KV_REGISTER(Inplace::Wavory::DetectPatternTriggerPreview::Register)

} // namespace Korvane
