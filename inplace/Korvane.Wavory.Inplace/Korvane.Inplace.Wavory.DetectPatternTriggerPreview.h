// The pattern detector's debug preview: the blocks the running detector
// rejects ("Rejected") and accepts ("Accepted") (on preview pins, which no
// document of the diagram names), and one marker pair per
// check point of its Patterns, index for index: marker i of "Max" (red,
// pointing down) at (Sample, Max) and marker i of "Min" (pointing up) at
// (Sample, Min). A preview opened on a detector with check points shows them,
// and on each report of the designer (UpdateView) the pairs follow the check
// points as they then are (edited in the inspector, undone).
//
// The pop-up menu offers "Remove Marker Pair" over a marker ("Max" tested
// first) and "Add Marker Pair" elsewhere, "Clear All" always. Adding at a
// point (X, Y) puts "Max" at Y plus, and "Min" at Y minus, 5 % of the Y range
// shown and appends the check point (X, Max, Min); dragging a marker moves
// its partner to the same X and writes Sample and its own bound; removing
// drops the pair and its check point; Clear All empties both groups and
// Patterns. Each edit clears "Accepted" and marks the design modified once.
// X counts samples from the block's first (the scope's axis in seconds
// times its sample rate); a start that brings a new rate puts the pairs on
// the same samples again (Korvane.Inplace.Wavory.PreviewRate.h).
#pragma once

#include "Korvane.Inplace.BasicInplaceRenderingPreviewFormUnit.h"

namespace Korvane {

class TMenuItem;
class TPopupMenu;
class TWYPreviewRateFollower;
class TWYScope;
class TWYScopeMarkerGroup;

class TWYDetectPatternHostedPreviewForm : public TBasicInplaceRenderingPreviewForm {
  KV_CLASS(TWYDetectPatternHostedPreviewForm, TBasicInplaceRenderingPreviewForm)
public:
  TWYDetectPatternHostedPreviewForm(TComponent* AComponent, Ref<IDesigner> ADesigner, TWinControl* AParent,
                                    TDesignMode AMode);
  void AfterConstruction() override;
  void BeforeDestruction() override;
  void UpdateView() override;
  TWYScope* Scope = nullptr;
  TPopupMenu* PopupMenu1 = nullptr;
  TMenuItem* AddMarkerPair = nullptr;
  TMenuItem* RemoveMarkerPair = nullptr;
  TMenuItem* ClearAllMarkers = nullptr;
  // Where the pop-up menu was opened, in the scope's client area.
  TPoint CursorPos() const { return FCursorPos; }

  void PopupMenu1Popup(TObject* ASender);
  void AddMarkerPairClick(TObject* ASender);
  void RemoveMarkerPairClick(TObject* ASender);
  void ClearAllMarkersClick(TObject* ASender);
  void MaxMarkerDrag(TObject* ASender, int32_t AIndex, double X, double Y);
  void MinMarkerDrag(TObject* ASender, int32_t AIndex, double X, double Y);

private:
  TWYScopeMarkerGroup* Group(const char* AName) const;
  // The marker under FCursorPos ("Max" first), or -1.
  int32_t HitMarker() const;
  void MarkerDragged(int32_t AIndex, double X, double Y, bool AMax);
  void Edited();
  TPoint FCursorPos{0, 0};
  TWYPreviewRateFollower* FRate = nullptr; // owned
};

class TWYDetectPatternHostedPreviewComponentEditor : public TBasicHostedPreviewComponentEditor {
  KV_CLASS(TWYDetectPatternHostedPreviewComponentEditor, TBasicHostedPreviewComponentEditor)
public:
  using TBasicHostedPreviewComponentEditor::TBasicHostedPreviewComponentEditor;
};

namespace Inplace::Wavory::DetectPatternTriggerPreview {
void Register();
} // namespace Inplace::Wavory::DetectPatternTriggerPreview

} // namespace Korvane
