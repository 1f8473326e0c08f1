// Speed buttons and bitmap buttons, drawn by the layer.
//
// Glyphs are bitmaps of NumGlyphs (1 to 4) equal pictures side by side: up,
// disabled, pressed, down. The colour of the glyph bitmap's bottom-left pixel
// is transparent wherever it occurs (a colour key, not alpha). Without a
// disabled picture the up one is drawn greyed; without a pressed or down one
// the up one, moved one pixel right and down. The glyph sits left of the
// caption, glyph and caption centred together, Spacing pixels apart.
//
// TSpeedButton: a graphic control. Flat shows its frame only while the mouse
// is over it (or it is pressed or down). Its caption is drawn without its
// accelerator mark ("&X" as X, "&&" as one "&"); the accelerator clicks it,
// as the mouse does, while it and its parents are enabled and it shows
// (Vcl.StdCtrls.h). A button of GroupIndex 0 never
// stays down; in a group (the same GroupIndex among the same parent's speed
// buttons) setting one Down puts the others up (and unchecks their linked
// actions), and a click puts it down, or up again only when AllowAllUp. Down
// changes before OnClick runs. Linked to an action (Vcl.ActnList), it takes
// the action's group index when it has none and, without a glyph of its own,
// shows the action list's image of the action's image index (drawn over
// clFuchsia, the colour key); then the action's changes of caption, enabled
// state, hint and visibility come through as for any control, its image
// index while the glyph is still the action's image, its group index while
// equal to the button's, and its checked state as Down while the button is
// in a group, AllowAllUp, and Down equals the action's Checked.
//
// TBitBtn: a push button (TButton) with a glyph. Kind sets the caption,
// ModalResult, Default and Cancel of the platform's kinds, and, while the
// button has no glyph of its own (none assigned or changed since), the
// kind's built-in 16 x 16 glyph drawn by the layer: a green check for OK, a
// red cross for Cancel and Abort, a blue question mark for Help, a green
// check for Yes, a red barred circle for No, a door for Close, a green
// turning arrow for Retry, a blue arrow leaping a bar for Ignore and a double
// green check for All (bkCustom: none). Built-in glyphs are keyed by
// clFuchsia.
#pragma once

#include "Vcl.ActnList.h"
#include "Vcl.StdCtrls.h"

namespace Korvane {

class TCustomImageList;

enum TButtonLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// The glyph of a button: its bitmap and the pictures cut from it.
class TButtonGlyph {
public:
  TButtonGlyph();
  ~TButtonGlyph();
  TBitmap* Bitmap() const { return FBitmap; }
  int32_t NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int32_t AValue);
  bool Empty() const { return FBitmap->Empty(); }
  TSize Size() const;
  // Draws the picture for the state at (X, Y): 0 up, 1 disabled, 2 pressed, 3 down.
  void Draw(TCanvas* ACanvas, int32_t X, int32_t Y, int32_t AState);
  // Where glyph and caption go in AClient, centred together.
  void Layout(TCanvas* ACanvas, const TRect& AClient, const String& ACaption, int32_t ASpacing, TPoint& AGlyphPos,
              TPoint& ATextPos);
  // After every change of the bitmap or the count.
  TNotifyEvent OnChange;

private:
  void Changed(TObject* ASender);
  TBitmap* FBitmap;
  int32_t FNumGlyphs = 1;
  TCustomImageList* FImages = nullptr; // made when first drawn
};

class TSpeedButton : public TGraphicControl {
  KV_CLASS(TSpeedButton, TGraphicControl)
public:
  explicit TSpeedButton(TComponent* AOwner = nullptr);
  ~TSpeedButton() override;
  TBitmap* Glyph() const { return FGlyph->Bitmap(); }
  void SetGlyph(TBitmap* AValue) { FGlyph->Bitmap()->Assign(AValue); }
  int32_t NumGlyphs() const { return FGlyph->NumGlyphs(); }
  void SetNumGlyphs(int32_t AValue) { FGlyph->SetNumGlyphs(AValue); Invalidate(); }
  bool Flat() const { return FFlat; }
  void SetFlat(bool AValue) { FFlat = AValue; Invalidate(); }
  int32_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t AValue) { FGroupIndex = AValue; }
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool AValue) { FAllowAllUp = AValue; }
  bool Down() const { return FDown; }
  void SetDown(bool AValue);
  int32_t Spacing() const { return FSpacing; }
  void SetSpacing(int32_t AValue) { FSpacing = AValue; Invalidate(); }
  // Whether the left button is held over it.
  bool Pressed() const { return FPressed; }
  // The glyph picture painted now: 0 up, 1 disabled, 2 pressed, 3 down.
  int32_t GlyphState() const;
  // The image index of the action image the glyph shows; -1 for a glyph of its own or none.
  int32_t ActionImageIndex() const { return FActionImage; }

protected:
  friend class TSpeedButtonActionLink;
  TControlActionLink* CreateActionLink() override;
  void ActionChange(TObject* ASender, bool ACheckDefaults) override;
  // Shows the action list's image AIndex as the glyph (none for an index it lacks).
  void TakeActionImage(int32_t AIndex);
  void Paint() override;
  void MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState AShift, int32_t X, int32_t Y) override;
  void WMLButtonUp(TMessage& M) override;
  void CMMouseEnter(TMessage& M) override;
  void CMMouseLeave(TMessage& M) override;
  void CMCancelMode(TMessage& M) override;
  void CMTextChanged(TMessage& M) override;
  // CM_DIALOGCHAR: its accelerator clicks it as the mouse does.
  void Dispatch(TMessage& M) override;

private:
  void GlyphChanged(TObject*);
  TButtonGlyph* FGlyph;
  bool FFlat = false, FAllowAllUp = false, FDown = false, FPressed = false, FTracking = false;
  bool FTakingImage = false;
  int32_t FGroupIndex = 0;
  int32_t FSpacing = 4;
  int32_t FActionImage = -1;
};

// A speed button's link: also the checked state, group index and image index.
class TSpeedButtonActionLink : public TControlActionLink {
  KV_CLASS(TSpeedButtonActionLink, TControlActionLink)
public:
  explicit TSpeedButtonActionLink(TSpeedButton* AClient);
  bool IsCheckedLinked() override;
  bool IsGroupIndexLinked() override;
  bool IsImageIndexLinked() override;
  void SetChecked(bool AValue) override;
  void SetGroupIndex(int32_t AValue) override;
  void SetImageIndex(int32_t AValue) override;

protected:
  TSpeedButton* FButton;
};

enum TBitBtnKind : uint8_t { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };

class TBitBtn : public TButton {
  KV_CLASS(TBitBtn, TButton)
public:
  explicit TBitBtn(TComponent* AOwner = nullptr);
  ~TBitBtn() override;
  TBitmap* Glyph() const { return FGlyph->Bitmap(); }
  void SetGlyph(TBitmap* AValue) { FGlyph->Bitmap()->Assign(AValue); }
  int32_t NumGlyphs() const { return FGlyph->NumGlyphs(); }
  void SetNumGlyphs(int32_t AValue) { FGlyph->SetNumGlyphs(AValue); Invalidate(); }
  TBitBtnKind Kind() const { return FKind; }
  void SetKind(TBitBtnKind AValue);
  int32_t Spacing() const { return FSpacing; }
  void SetSpacing(int32_t AValue) { FSpacing = AValue; Invalidate(); }

protected:
  void Paint() override;

private:
  void GlyphChanged(TObject*);
  TButtonGlyph* FGlyph;
  TBitBtnKind FKind = bkCustom;
  int32_t FSpacing = 4;
  bool FModifiedGlyph = false, FTakingKindGlyph = false;
};

// Draws the built-in glyph of AKind into ABitmap (16 x 16, clFuchsia where
// transparent); bkCustom empties it.
void DrawBitBtnKindGlyph(TBitBtnKind AKind, TBitmap* ABitmap);

} // namespace Korvane
