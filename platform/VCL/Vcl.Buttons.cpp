/*
 * Paints two kinds of button made of a glyph and a caption, and handles the speed button's mouse,
 * accelerator, group and action logic. Both buttons own a TButtonGlyph, whose OnChange leads back
 * to the button's GlyphChanged, so a new bitmap or count drops the cut pictures and repaints.
 * While a button writes its own bitmap it raises a flag (FTakingImage, FTakingKindGlyph), which is
 * how GlyphChanged tells such a picture from one assigned from outside. Both Paint methods set the
 * canvas font and then go through Frame and Contents. A speed button's clicks settle Down in
 * SetDown before the inherited click code runs.
 */
#include "Vcl.Buttons.h"

#include <algorithm>

#include "System.Published.h"
#include "Vcl.ImgList.h"

namespace Korvane {

KV_CLASS_IMPL(TSpeedButton)
KV_CLASS_IMPL(TBitBtn)
KV_CLASS_IMPL(TSpeedButtonActionLink)

KV_PUBLISHED_TYPE(TBitBtnKind) {
  // The names stand in the order of the TBitBtnKind enumerators; a new kind also needs its place
  // in KindGlyphs and in the table in SetKind.
  Published.Names({"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo", "bkClose", "bkAbort", "bkRetry",
                   "bkIgnore", "bkAll"});
}

KV_PUBLISHED(TSpeedButton) {
  // The defaults repeat the initial values in the header and the constructor, so change them
  // together. SetDown turns true into false while GroupIndex is 0, so GroupIndex has to be set
  // before Down.
  Published.Unit("Vcl.Buttons")
      .Property("Color", &TSpeedButton::Color, &TSpeedButton::SetColor).Alias<TColorAlias>().Default(clBtnFace).Stored(&TSpeedButton::IsColorStored)
      .Property("ParentColor", &TSpeedButton::ParentColor, &TSpeedButton::SetParentColor).Default(true)
      .Property("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp).Default(false)
      .Property("Caption", &TSpeedButton::Caption, &TSpeedButton::SetCaption).Default(String())
      .Property("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex).Default(0)
      .Property("Down", &TSpeedButton::Down, &TSpeedButton::SetDown).Default(false)
      .Property("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat).Default(false)
      .Property("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs).Default(1)
      .Property("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing).Default(4);
}

KV_PUBLISHED(TBitBtn) {
  // SetNumGlyphs marks the glyph as the button's own even when the count stays the same, and
  // SetKind then draws no built-in glyph. Kind therefore has to be set before NumGlyphs.
  Published.Unit("Vcl.Buttons")
      .Property("Kind", &TBitBtn::Kind, &TBitBtn::SetKind).Default(bkCustom)
      .Property("NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs).Default(1)
      .Property("Spacing", &TBitBtn::Spacing, &TBitBtn::SetSpacing).Default(4);
}

// ---------------------------------------------------------------------------
// Glyphs.

TButtonGlyph::TButtonGlyph() : FBitmap(TBitmap::Create()) {
  FBitmap->SetOnChange(TNotifyEvent(this, &TButtonGlyph::Changed));
}

TButtonGlyph::~TButtonGlyph() {
  // Freed directly and not through Changed, so OnChange does not call into a button that is being
  // destroyed. The list is null if nothing was drawn since the last change.
  if (FImages) FImages->Free();
  FBitmap->Free();
}

void TButtonGlyph::Changed(TObject*) {
  // The pictures were cut from the old bitmap at the old width. The pointer is cleared before
  // OnChange runs, so a Draw reached from the handler cuts new ones instead of using the freed
  // list.
  if (FImages) FImages->Free();
  FImages = nullptr;
  if (OnChange) OnChange(nullptr);
}

void TButtonGlyph::SetNumGlyphs(int32_t AValue) {
  // A count of 0 becomes 1 and 9 becomes 4, so Size can divide by it. Changed runs even for an
  // equal count.
  FNumGlyphs = std::clamp(AValue, 1, 4);
  Changed(nullptr);
}

TSize TButtonGlyph::Size() const {
  if (Empty()) return {0, 0};
  // A 64 x 16 bitmap with four glyphs gives 16 x 16. The division rounds down: 50 pixels with
  // three glyphs give 16.
  return {FBitmap->Width() / FNumGlyphs, FBitmap->Height()};
}

void TButtonGlyph::Draw(TCanvas* ACanvas, int32_t X, int32_t Y, int32_t AState) {
  if (Empty()) return;
  if (!FImages) {
    const TSize s = Size();
    // A bitmap with fewer columns than glyphs, say 3 for 4, gives width 0, and no list can be cut
    // from it.
    if (s.cx <= 0) return;
    FImages = TCustomImageList::Create();
    FImages->SetSize(s.cx, s.cy);
    // The bottom-left pixel of the whole bitmap is the colour key.
    FImages->AddMasked(FBitmap, clDefault);
  }
  // The fallbacks below go by the pictures the list really holds, not by FNumGlyphs.
  const int32_t n = FImages->Count();
  switch (AState) {
  case 1:
    if (n > 1) FImages->Draw(ACanvas, X, Y, 1);
    else FImages->Draw(ACanvas, X, Y, 0, false);
    break;
  case 2: FImages->Draw(ACanvas, X, Y, n > 2 ? 2 : 0); break;
  // Down falls back to the pressed picture and then to the up one. With two pictures it takes 0,
  // because picture 1 is the disabled one.
  case 3: FImages->Draw(ACanvas, X, Y, n > 3 ? 3 : n > 2 ? 2 : 0); break;
  default: FImages->Draw(ACanvas, X, Y, 0); break;
  }
}

void TButtonGlyph::Layout(TCanvas* ACanvas, const TRect& AClient, const String& ACaption, int32_t ASpacing,
                          TPoint& AGlyphPos, TPoint& ATextPos) {
  // The text is measured with the font the canvas has now, so the caller sets it first. In a
  // client 100 wide, a glyph of 16, a spacing of 4 and a text of 40 total 60: the glyph goes to 20
  // and the text to 40. Without a glyph or a caption the gap is 0, which keeps the remaining part
  // centred.
  const TSize g = Size();
  const TSize t = ACaption.empty() ? TSize{0, 0} : ACanvas->TextExtent(ACaption);
  const int32_t gap = g.cx > 0 && t.cx > 0 ? ASpacing : 0;
  const int32_t total = g.cx + gap + t.cx;
  const int32_t x = AClient.Left + (AClient.Width() - total) / 2;
  AGlyphPos = {x, AClient.Top + (AClient.Height() - g.cy) / 2};
  ATextPos = {x + g.cx + gap, AClient.Top + (AClient.Height() - t.cy) / 2};
}

namespace {

// Draws the left and top edges in one colour, then the right and bottom ones in the other, going
// on from where the pen stopped. Swapping light and shadow turns the raised look into a sunken
// one. AThick counts only for a raised frame.
void Frame(TCanvas* C, const TRect& R, bool ARaised, bool AThick) {
  C->Pen()->SetStyle(psSolid);
  C->Pen()->SetWidth(1);
  C->Pen()->SetColor(ARaised ? clBtnHighlight : clBtnShadow);
  C->MoveTo(R.Left, R.Bottom - 1);
  C->LineTo(R.Left, R.Top);
  C->LineTo(R.Right - 1, R.Top);
  C->Pen()->SetColor(ARaised ? (AThick ? cl3DDkShadow : clBtnShadow) : clBtnHighlight);
  C->LineTo(R.Right - 1, R.Bottom - 1);
  C->LineTo(R.Left, R.Bottom - 1);
  // A thick frame has its dark line outermost and this softer shadow one pixel inside it, on the
  // right and bottom only.
  if (AThick && ARaised) {
    C->Pen()->SetColor(clBtnShadow);
    C->MoveTo(R.Right - 2, R.Top + 1);
    C->LineTo(R.Right - 2, R.Bottom - 2);
    C->LineTo(R.Left, R.Bottom - 2);
  }
}

void Contents(TCanvas* C, TButtonGlyph* AGlyph, const TRect& R, const String& ACaption, int32_t ASpacing,
              int32_t AState, bool AEnabled) {
  TPoint gp, tp;
  AGlyph->Layout(C, R, ACaption, ASpacing, gp, tp);
  // Pressed and down move glyph and text together by one pixel, also when the glyph has pictures
  // of its own for those states.
  const int32_t shift = AState >= 2 ? 1 : 0;
  AGlyph->Draw(C, gp.X + shift, gp.Y + shift, AState);
  if (ACaption.empty()) return;
  // With a clear brush the text leaves the background between its letters alone. It is set back to
  // solid at the end for later fills.
  C->Brush()->SetStyle(bsClear);
  // The light copy, one pixel right and down, lies under the shadow-coloured one, which gives the
  // engraved look. The order matters, as the second copy must cover the first.
  if (!AEnabled) {
    C->Font()->SetColor(clBtnHighlight);
    C->TextOut(tp.X + 1, tp.Y + 1, ACaption);
    C->Font()->SetColor(clBtnShadow);
  }
  C->TextOut(tp.X + shift, tp.Y + shift, ACaption);
  C->Brush()->SetStyle(bsSolid);
}

} // namespace

// ---------------------------------------------------------------------------
// Speed button.

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner), FGlyph(new TButtonGlyph) {
  FColor = clBtnFace;
  FParentColor = true;
  FGlyph->OnChange = TNotifyEvent(this, &TSpeedButton::GlyphChanged);
  SetBounds(0, 0, 23, 22);
  // Without double clicks a quick second press counts as a plain press, so rapid clicking toggles
  // Down each time.
  FControlStyle.Exclude(csDoubleClicks);
}

TSpeedButton::~TSpeedButton() { delete FGlyph; }

int32_t TSpeedButton::GlyphState() const {
  // The order sets the precedence: disabled wins over pressed, and pressed over down. A button
  // that is down and disabled thus shows the disabled picture, though Paint still gives it a
  // sunken frame.
  if (!Enabled()) return 1;
  if (FPressed) return 2;
  if (FDown) return 3;
  return 0;
}

void TSpeedButton::SetDown(bool AValue) {
  if (FGroupIndex == 0) AValue = false;
  if (AValue == FDown) return;
  // Putting a button up is refused when it is the only one down among its parent's buttons of the
  // same group, even when the call comes from code. Without a parent there are no others, so it is
  // refused as well.
  if (FDown && !AValue && !FAllowAllUp) {
    // The last one down in a group stays down unless all may be up.
    bool other = false;
    if (FParent)
      for (int32_t i = 0; i < FParent->ControlCount(); ++i)
        if (auto* b = dynamic_cast<TSpeedButton*>(FParent->Controls(i)); b && b != this && b->FGroupIndex == FGroupIndex && b->FDown)
          other = true;
    if (!other) return;
  }
  // This button goes down first, then the others of the group go up. With A down, SetDown(true) on
  // B leaves only B down.
  FDown = AValue;
  if (FDown && FParent)
    for (int32_t i = 0; i < FParent->ControlCount(); ++i)
      if (auto* b = dynamic_cast<TSpeedButton*>(FParent->Controls(i));
          b && b != this && b->FGroupIndex == FGroupIndex && b->FDown) {
        // FDown is written directly, which passes by the refusal above. It is cleared before the
        // action is unchecked, so a SetDown(false) coming back from the action finds nothing to
        // change.
        b->FDown = false;
        if (auto* a = dynamic_cast<TCustomAction*>(b->Action())) a->SetChecked(false);
        b->Invalidate();
      }
  Invalidate();
}

void TSpeedButton::GlyphChanged(TObject*) {
  // A change from outside, including a new glyph count, cuts the tie to the action's image. During
  // TakeActionImage the flag keeps the index, or the button would disown the image it is just
  // drawing.
  if (!FTakingImage) FActionImage = -1; // a glyph of its own now
  Invalidate();
}

TControlActionLink* TSpeedButton::CreateActionLink() { return TSpeedButtonActionLink::Create(this); }

void TSpeedButton::ActionChange(TObject* ASender, bool ACheckDefaults) {
  TGraphicControl::ActionChange(ASender, ACheckDefaults);
  auto* a = dynamic_cast<TCustomAction*>(ASender);
  if (!a) return;
  // With ACheckDefaults the button keeps what it already has: group 2 stays 2 when the action has
  // 5, while group 0 takes the 5. The group comes before Down, since SetDown(true) has no effect
  // in group 0.
  if (!ACheckDefaults || FGroupIndex == 0) SetGroupIndex(a->GroupIndex());
  if (FGroupIndex != 0 && (!ACheckDefaults || !FDown)) SetDown(a->Checked());
  if (FGlyph->Empty() || FActionImage >= 0) TakeActionImage(a->ImageIndex());
}

// Copies one picture of the action's image list into the button's own bitmap, so drawing needs no
// image list afterwards. Without a list, or with an index outside it, a glyph that came from an
// action is emptied.
void TSpeedButton::TakeActionImage(int32_t AIndex) {
  auto* a = dynamic_cast<TCustomAction*>(Action());
  TCustomImageList* images = a && a->ActionList() ? a->ActionList()->Images() : nullptr;
  FTakingImage = true;
  try {
    TBitmap* glyph = FGlyph->Bitmap();
    if (images && AIndex >= 0 && AIndex < images->Count()) {
      glyph->SetSize(images->Width(), images->Height());
      // The fill wipes the previous picture and gives uncovered pixels the colour key; otherwise
      // the old image would show through the new one's gaps.
      glyph->Canvas()->Brush()->SetStyle(bsSolid);
      glyph->Canvas()->Brush()->SetColor(clFuchsia);
      glyph->Canvas()->FillRect({0, 0, images->Width(), images->Height()});
      images->Draw(glyph->Canvas(), 0, 0, AIndex);
      FGlyph->SetNumGlyphs(1);
    } else if (FActionImage >= 0) {
      glyph->SetSize(0, 0); // the action's image goes with it
    }
  } catch (...) {
    // A flag left raised would make later glyphs assigned from outside pass for the action's
    // image.
    FTakingImage = false;
    throw;
  }
  FTakingImage = false;
  // The index is kept even when the list lacks it. With index 7 in a list of 5 the glyph is empty,
  // but the button still matches its action, so a later change to 2 comes through.
  FActionImage = AIndex;
  Invalidate();
}

TSpeedButtonActionLink::TSpeedButtonActionLink(TSpeedButton* AClient) : TControlActionLink(AClient), FButton(AClient) {}

bool TSpeedButtonActionLink::IsCheckedLinked() {
  TCustomAction* a = CustomAction();
  // AllowAllUp is required because without it SetDown can refuse to put the last button up, and
  // button and action would drift apart.
  return a && FButton->GroupIndex() != 0 && FButton->AllowAllUp() && FButton->Down() == a->Checked();
}

bool TSpeedButtonActionLink::IsGroupIndexLinked() {
  TCustomAction* a = CustomAction();
  return a && FButton->GroupIndex() == a->GroupIndex();
}

bool TSpeedButtonActionLink::IsImageIndexLinked() {
  TCustomAction* a = CustomAction();
  // A glyph of the button's own is never replaced.
  return a && FButton->ActionImageIndex() == a->ImageIndex() &&
         (FButton->ActionImageIndex() >= 0 || FButton->Glyph()->Empty());
}

void TSpeedButtonActionLink::SetChecked(bool AValue) {
  // The link is tested against the action's present value, so the setters here must be called
  // before the action takes the new one. Afterwards the two would differ and the change would be
  // dropped.
  if (IsCheckedLinked()) FButton->SetDown(AValue);
}

void TSpeedButtonActionLink::SetGroupIndex(int32_t AValue) {
  if (IsGroupIndexLinked()) FButton->SetGroupIndex(AValue);
}

void TSpeedButtonActionLink::SetImageIndex(int32_t AValue) {
  if (IsImageIndexLinked()) FButton->TakeActionImage(AValue);
}

void TSpeedButton::Paint() {
  TCanvas* c = Canvas();
  const TRect r = ClientRect();
  const int32_t state = GlyphState();
  c->Brush()->SetStyle(bsSolid);
  // A button that is down and at rest gets the lighter fill; while it is held it shows its own
  // colour.
  c->Brush()->SetColor(FDown && !FPressed ? cl3DLight : Color());
  c->FillRect(r);
  const bool sunk = FPressed || FDown;
  // A flat button under the mouse gets a thin raised frame, a normal one at rest the thick one,
  // and a sunken one the thin one in either style.
  if (!FFlat || sunk || (MouseInClient() && Enabled())) Frame(c, r, !sunk, !FFlat && !sunk);
  // Contents measures with this font and recolours it for a disabled button, so it is assigned
  // anew for each paint.
  c->Font()->Assign(Font());
  Contents(c, FGlyph, r, WithoutAccelMark(Caption()), FSpacing, state, Enabled());
}

void TSpeedButton::MouseDown(TMouseButton AButton, TShiftState AShift, int32_t X, int32_t Y) {
  TGraphicControl::MouseDown(AButton, AShift, X, Y);
  if (AButton != mbLeft || !Enabled()) return;
  // FTracking lasts from press to release, while FPressed follows whether the mouse is inside in
  // between.
  FTracking = true;
  FPressed = true;
  Invalidate();
}

void TSpeedButton::MouseMove(TShiftState AShift, int32_t X, int32_t Y) {
  TGraphicControl::MouseMove(AShift, X, Y);
  if (!FTracking) return;
  // The right and bottom limits are outside: a button of 23 x 22 covers 0 to 22 and 0 to 21.
  const bool inside = X >= 0 && Y >= 0 && X < Width() && Y < Height();
  if (inside != FPressed) {
    FPressed = inside;
    Invalidate();
  }
}

void TSpeedButton::WMLButtonUp(TMessage& M) {
  if (FTracking) {
    FTracking = false;
    // FPressed is copied before it is cleared, as it tells whether the release came inside.
    const bool inside = FPressed;
    FPressed = false;
    // An up button goes down. One that is down goes up only with AllowAllUp; otherwise it is set
    // to true again, which SetDown ignores. That is why Invalidate follows, to remove the pressed
    // look.
    if (inside && FGroupIndex != 0) SetDown(!FDown || !FAllowAllUp ? true : false);
    Invalidate();
  }
  TGraphicControl::WMLButtonUp(M);
}

void TSpeedButton::Dispatch(TMessage& M) {
  if (M.Msg != CM_DIALOGCHAR || !IsAccel(char16_t(M.WParam), Caption()) || !Showing())
    return TGraphicControl::Dispatch(M);
  // The walk starts at the button itself, so a disabled button or any disabled parent leaves the
  // key to the inherited handling.
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Enabled()) return TGraphicControl::Dispatch(M);
  M.Result = 1;
  // The same toggle as on a mouse release, again before Click, so the handler reads the new Down.
  if (FGroupIndex != 0) SetDown(!FDown || !FAllowAllUp ? true : false);
  Click();
}

void TSpeedButton::CMMouseEnter(TMessage& M) {
  TGraphicControl::CMMouseEnter(M);
  // Only a flat button's frame depends on the mouse being over it, so others need no repaint.
  if (FFlat) Invalidate();
}

void TSpeedButton::CMMouseLeave(TMessage& M) {
  TGraphicControl::CMMouseLeave(M);
  if (FFlat) Invalidate();
}

void TSpeedButton::CMCancelMode(TMessage& M) {
  // With tracking ended, a later button release neither toggles Down nor counts as inside.
  FTracking = false;
  FPressed = false;
  Invalidate();
  TGraphicControl::CMCancelMode(M);
}

void TSpeedButton::CMTextChanged(TMessage& M) {
  TGraphicControl::CMTextChanged(M);
  Invalidate();
}

// ---------------------------------------------------------------------------
// Bitmap button.

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner), FGlyph(new TButtonGlyph) {
  FGlyph->OnChange = TNotifyEvent(this, &TBitBtn::GlyphChanged);
}

TBitBtn::~TBitBtn() { delete FGlyph; }

namespace {

// The built-in glyphs, 16 x 16: '.' transparent, the letters colours.
using TKindGlyph = const char* const[16];
// OK and Yes
TKindGlyph CheckGlyph = {
    "................",
    "................",
    "................",
    ".............kk.",
    "............kGk.",
    "...........kGk..",
    "..........kGk...",
    ".kk......kGk....",
    ".kGk....kGk.....",
    "..kGk..kGk......",
    "...kGkkGk.......",
    "....kGGk........",
    ".....kk.........",
    "................",
    "................",
    "................"};
// Cancel and Abort
TKindGlyph CrossGlyph = {
    "................",
    "................",
    "..kk........kk..",
    "..kRk......kRk..",
    "...kRk....kRk...",
    "....kRk..kRk....",
    ".....kRkkRk.....",
    "......kRRk......",
    "......kRRk......",
    ".....kRkkRk.....",
    "....kRk..kRk....",
    "...kRk....kRk...",
    "..kRk......kRk..",
    "..kk........kk..",
    "................",
    "................"};
// Help
TKindGlyph QuestionGlyph = {
    "................",
    ".....kkkkkk.....",
    "....kBBBBBBk....",
    "...kBBkkkkBBk...",
    "...kBk....kBBk..",
    "....k.....kBBk..",
    ".........kBBk...",
    "........kBBk....",
    ".......kBBk.....",
    ".......kBBk.....",
    "........kk......",
    "................",
    ".......kBBk.....",
    ".......kBBk.....",
    "........kk......",
    "................"};
// No
TKindGlyph NoEntryGlyph = {
    "................",
    ".....kkkkkk.....",
    "...kkRRRRRRkk...",
    "..kRRRkkkkRRRk..",
    "..kRRk....kRRRk.",
    ".kRRk....kRRRRk.",
    ".kRk....kRRRkRk.",
    ".kRk...kRRRk.Rk.",
    ".kRk..kRRRk..Rk.",
    ".kRk.kRRRk...Rk.",
    ".kRRkRRRk...kRk.",
    "..kRRRRk...kRRk.",
    "..kRRRkkkkRRRk..",
    "...kkRRRRRRkk...",
    ".....kkkkkk.....",
    "................"};
// Close
TKindGlyph DoorGlyph = {
    "................",
    "...kkkkkkkkkk...",
    "...kYYYYYYYYk...",
    "...kYkkkkkkYk...",
    "...kYk....kYk...",
    "...kYk....kYk...",
    "...kYk....kYk...",
    "...kYk..kkkYk...",
    "...kYk..kkkYk...",
    "...kYk....kYk...",
    "...kYk....kYk...",
    "...kYk....kYk...",
    "...kYk....kYk...",
    "...kYk....kYk...",
    ".kkkkkkkkkkkkkk.",
    "................"};
// Retry
TKindGlyph ArrowGlyph = {
    "................",
    "......kkkkk.k...",
    "....kkGGGGGkGk..",
    "...kGGkkkkkGGGk.",
    "..kGGk....kGGGGk",
    "..kGk.....kkkkkk",
    ".kGGk...........",
    ".kGk............",
    ".kGk............",
    ".kGGk.......kk..",
    "..kGk......kGk..",
    "..kGGk....kGGk..",
    "...kGGkkkkGGk...",
    "....kkGGGGkk....",
    "......kkkk......",
    "................"};
// Ignore
TKindGlyph IgnoreGlyph = {
    "................",
    "................",
    "......kkkk......",
    "....kkBBBBkk....",
    "...kBBkkkkBBk...",
    "..kBBk....kBBk..",
    "..kBk......kBk..",
    ".kBBk.....kBBBk.",
    ".kBk.....kBBBBBk",
    ".kBk......kBBBk.",
    ".kBk.......kBk..",
    ".kBk........k...",
    "kkkkkkk.........",
    "kBBBBBk.........",
    "kkkkkkk.........",
    "................"};
// All
TKindGlyph DoubleCheckGlyph = {
    "................",
    "................",
    "...........kk...",
    "..........kGk...",
    ".........kGk..kk",
    "........kGk..kGk",
    "kk.....kGk..kGk.",
    "kGk...kGk..kGk..",
    ".kGk.kGk..kGk...",
    "..kGkGk..kGk....",
    "...kGk.kkGk.....",
    "....k.kGkGk.....",
    ".......kGk......",
    "........k.......",
    "................",
    "................"};
// Each kind's glyph, in the order of TBitBtnKind (bkCustom has none).
const char* const* const KindGlyphs[] = {nullptr,   CheckGlyph, CrossGlyph, QuestionGlyph, CheckGlyph, NoEntryGlyph,
                                         DoorGlyph, CrossGlyph, ArrowGlyph, IgnoreGlyph,   DoubleCheckGlyph};

// TColor keeps red in the lowest byte and blue in the highest, so 0x0000D0 is a red and 0xC04000 a
// blue. A '.' falls to clFuchsia. The last row of each picture has to start with '.', because its
// bottom-left pixel becomes the colour key.
TColor KindGlyphColor(char C) {
  switch (C) {
  case 'k': return clBlack;
  case 'G': return TColor(0x00A000);
  case 'R': return TColor(0x0000D0);
  case 'B': return TColor(0xC04000);
  case 'Y': return TColor(0x307090);
  default: return clFuchsia;
  }
}

} // namespace

void DrawBitBtnKindGlyph(TBitBtnKind AKind, TBitmap* ABitmap) {
  // A value beyond the table empties the bitmap as bkCustom does, instead of reading past the end.
  if (AKind == bkCustom || size_t(AKind) >= std::size(KindGlyphs)) {
    ABitmap->SetSize(0, 0);
    return;
  }
  ABitmap->SetPixelFormat(pf24bit);
  ABitmap->SetSize(16, 16);
  TCanvas* c = ABitmap->Canvas();
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) c->SetPixel(x, y, KindGlyphColor(KindGlyphs[AKind][y][x]));
}

void TBitBtn::GlyphChanged(TObject*) {
  // Nothing in the class clears FModifiedGlyph again, so after one change from outside SetKind
  // leaves the glyph alone.
  if (!FTakingKindGlyph) FModifiedGlyph = true;
  Invalidate();
}

void TBitBtn::SetKind(TBitBtnKind AValue) {
  FKind = AValue;
  if (!FModifiedGlyph) {
    FTakingKindGlyph = true;
    try {
      DrawBitBtnKindGlyph(AValue, FGlyph->Bitmap());
      // The built-in glyph is a single picture; a count of 2 left from before would cut its 16
      // columns into two halves. It stays inside the flag because SetNumGlyphs also ends in
      // GlyphChanged.
      FGlyph->SetNumGlyphs(1);
    } catch (...) {
      FTakingKindGlyph = false;
      throw;
    }
    FTakingKindGlyph = false;
  }
  struct TKind {
    const char* Caption;
    TModalResult Result;
  };
  // Indexed by the kind, so the rows must keep the order of TBitBtnKind.
  static const TKind kinds[] = {{"", mrNone},         {"OK", mrOk},          {"Cancel", mrCancel}, {"&Help", mrNone},
                                {"&Yes", mrYes},      {"&No", mrNo},         {"&Close", mrNone},   {"Abort", mrAbort},
                                {"&Retry", mrRetry},  {"&Ignore", mrIgnore}, {"&All", mrAll}};
  // bkCustom leaves caption, ModalResult, Default and Cancel as they were, while the other kinds
  // overwrite all four, even when the kind is set to the same value again.
  if (AValue == bkCustom) return;
  SetCaption(kinds[AValue].Caption);
  SetModalResult(kinds[AValue].Result);
  SetDefault(AValue == bkOK || AValue == bkYes);
  SetCancel(AValue == bkCancel || AValue == bkNo);
}

void TBitBtn::Paint() {
  TCanvas* c = Canvas();
  const TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->Brush()->SetStyle(bsSolid);
  c->FillRect(r);
  TRect f = r;
  if (Default()) {
    c->Brush()->SetColor(clWindowFrame);
    c->FrameRect(r);
    // The outline of a default button takes one pixel on each side, and the frame moves inside it.
    f = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  }
  Frame(c, f, !Pressed(), !Pressed());
  c->Font()->Assign(Font());
  // The contents are centred in the full rectangle, not in the reduced one, so they do not move
  // when Default changes. State 3 does not occur here.
  Contents(c, FGlyph, r, WithoutAccelMark(Caption()), FSpacing, !Enabled() ? 1 : Pressed() ? 2 : 0, Enabled());
}

} // namespace Korvane
