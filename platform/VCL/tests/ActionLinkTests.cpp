// Controls linked to actions follow the actions' changes; speed buttons also
// their checked state, group and image; bitmap buttons' kinds and their
// built-in glyphs.
#include <gtest/gtest.h>

#include "GoldenImageTestSupport.h"
#include "VCLTestSupport.h"
#include "Vcl.ActnList.h"
#include "Vcl.Buttons.h"
#include "Vcl.ImgList.h"

namespace Korvane {
namespace {

using namespace VCLTest;

struct THits {
  int32_t Execute = 0, Own = 0;
  bool Allow = true;
  void OnExecute(TObject*) { ++Execute; }
  void OnOwnClick(TObject*) { ++Own; }
  void OnUpdate(TObject* ASender) { static_cast<TAction*>(ASender)->SetEnabled(Allow); }
};

// The colour at (X, Y) of the form as it paints.
TColor FormPixel(TForm* AForm, int32_t X, int32_t Y) {
  Application->DrainMessages();
  TBitmap* shot = TBitmap::Create();
  shot->SetPixelFormat(pf24bit);
  shot->SetSize(AForm->ClientWidth(), AForm->ClientHeight());
  AForm->PaintTo(shot->Canvas(), 0, 0);
  const TColor c = shot->Canvas()->Pixel(X, Y);
  shot->Free();
  return c;
}

class ActionLinks : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    List = TActionList::Create(Form);
    Action = TAction::Create(Form);
    Action->SetActionList(List);
    Action->SetCaption("&Add");
    Action->SetHint("Add New Item");
    Action->OnExecute = TNotifyEvent(&Hits, &THits::OnExecute);
  }
  TSpeedButton* Speed(int32_t ALeft) {
    auto* b = TSpeedButton::Create(Form);
    b->SetBounds(ALeft, 10, 23, 22);
    b->SetParent(Form);
    return b;
  }
  TActionList* List = nullptr;
  TAction* Action = nullptr;
  THits Hits;
};

TEST_F(ActionLinks, LinkedControlsTakeTheActionsChangesWhileTheirOwnValueStillMatches) {
  TSpeedButton* speed = Speed(10);
  auto* button = TButton::Create(Form);
  button->SetBounds(50, 10, 75, 25);
  button->SetCaption("Button");
  button->SetParent(Form);
  speed->SetAction(Action);
  button->SetAction(Action);
  for (TControl* c : std::initializer_list<TControl*>{speed, button}) {
    SCOPED_TRACE(c->ClassName());
    EXPECT_EQ(c->Action(), Action);
    EXPECT_EQ(c->Caption(), "&Add") << "taken when linked";
    EXPECT_EQ(c->Hint(), "Add New Item");
  }
  EXPECT_EQ(Action->ClientCount(), 2);
  // The collection editor's way: a command-bound speed button shows only its glyph.
  speed->SetCaption("");
  struct TStep {
    const char* Name;
    std::function<void()> Change;
    const char* SpeedCaption;
    const char* ButtonCaption;
    bool Enabled, Visible;
    const char* Hint;
  } steps[] = {
      {"caption", [&] { Action->SetCaption("&Insert"); }, "", "&Insert", true, true, "Add New Item"},
      {"hint", [&] { Action->SetHint("Insert New Item"); }, "", "&Insert", true, true, "Insert New Item"},
      {"disabled by OnUpdate", [&] {
         Hits.Allow = false;
         Action->OnUpdate = TNotifyEvent(&Hits, &THits::OnUpdate);
         List->UpdateActions();
       }, "", "&Insert", false, true, "Insert New Item"},
      {"enabled again", [&] {
         Hits.Allow = true;
         List->UpdateActions();
       }, "", "&Insert", true, true, "Insert New Item"},
      {"hidden", [&] { Action->SetVisible(false); }, "", "&Insert", true, false, "Insert New Item"},
      {"shown", [&] { Action->SetVisible(true); }, "", "&Insert", true, true, "Insert New Item"},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    s.Change();
    EXPECT_EQ(speed->Caption(), s.SpeedCaption) << "its cleared caption stays cleared";
    EXPECT_EQ(button->Caption(), s.ButtonCaption);
    for (TControl* c : std::initializer_list<TControl*>{speed, button}) {
      EXPECT_EQ(c->Enabled(), s.Enabled);
      EXPECT_EQ(c->Visible(), s.Visible);
      EXPECT_EQ(c->Hint(), s.Hint);
    }
  }
  // A hint changed on the control is its own from then on.
  button->SetHint("mine");
  Action->SetHint("theirs");
  EXPECT_EQ(button->Hint(), "mine");
  EXPECT_EQ(speed->Hint(), "theirs");

  // A click runs the action; an OnClick of the control's own wins; a disabled action runs nothing.
  Application->DrainMessages();
  Click(Form, speed->Left() + 5, speed->Top() + 5);
  EXPECT_EQ(Hits.Execute, 1);
  button->OnClick = TNotifyEvent(&Hits, &THits::OnOwnClick);
  Click(button, 5, 5);
  EXPECT_EQ(Hits.Own, 1);
  EXPECT_EQ(Hits.Execute, 1);
  button->OnClick = Action->OnExecute; // the action's own handler is the action's
  Hits.Allow = false;
  Action->OnUpdate = TNotifyEvent(&Hits, &THits::OnUpdate);
  Click(button, 5, 5);
  EXPECT_EQ(Hits.Execute, 1) << "Execute updates the action first, and it is disabled";

  // Unlinking keeps the values; a freed action leaves its clients unlinked, a freed client leaves its action.
  button->SetAction(nullptr);
  EXPECT_EQ(Action->ClientCount(), 1);
  EXPECT_EQ(button->Caption(), "&Insert");
  Action->Free();
  EXPECT_EQ(speed->Action(), nullptr);
  Hits.Allow = true;
  Click(Form, speed->Left() + 5, speed->Top() + 5);
  EXPECT_EQ(Hits.Execute, 1);
  TAction* other = TAction::Create(Form);
  speed->SetAction(other);
  speed->Free();
  EXPECT_EQ(other->ClientCount(), 0);
  other->SetCaption("nobody hears this");
}

TEST_F(ActionLinks, ASpeedButtonFollowsTheActionsCheckedStateGroupAndImage) {
  auto* images = TImageList::Create(Form);
  // Squares of lime, blue and red on a transparent border.
  for (TColor c : {clLime, clBlue, clRed}) {
    TBitmap* b = TBitmap::Create();
    b->SetPixelFormat(pf24bit);
    b->SetSize(16, 16);
    b->Canvas()->Brush()->SetColor(clFuchsia);
    b->Canvas()->FillRect({0, 0, 16, 16});
    b->Canvas()->Brush()->SetColor(c);
    b->Canvas()->FillRect({2, 2, 14, 14});
    images->AddMasked(b, clFuchsia);
    b->Free();
  }
  List->SetImages(images);
  Action->SetImageIndex(0);
  Action->SetGroupIndex(3);
  TSpeedButton* linked = Speed(10);
  TSpeedButton* own = Speed(40);
  TBitmap* mine = TBitmap::Create();
  mine->SetPixelFormat(pf24bit);
  mine->SetSize(16, 16);
  mine->Canvas()->Brush()->SetColor(clFuchsia);
  mine->Canvas()->FillRect({0, 0, 16, 16});
  mine->Canvas()->Brush()->SetColor(clYellow);
  mine->Canvas()->FillRect({2, 2, 14, 14});
  own->SetGlyph(mine);
  mine->Free();
  linked->SetAction(Action);
  own->SetAction(Action);
  linked->SetCaption("");
  own->SetCaption("");
  auto glyph = [&](TSpeedButton* B) { return FormPixel(Form, B->Left() + 11, B->Top() + 11); };
  EXPECT_EQ(linked->GroupIndex(), 3) << "taken from the action";
  EXPECT_EQ(linked->ActionImageIndex(), 0);
  EXPECT_EQ(glyph(linked), ColorToRGB(clLime)) << "the action list's image as its glyph";
  EXPECT_EQ(glyph(own), ColorToRGB(clYellow)) << "a glyph of its own stays";
  Action->SetImageIndex(1);
  EXPECT_EQ(glyph(linked), ColorToRGB(clBlue));
  EXPECT_EQ(glyph(own), ColorToRGB(clYellow));
  Action->SetImageIndex(7); // none in the list: no glyph
  EXPECT_TRUE(linked->Glyph()->Empty());
  Action->SetImageIndex(2);
  EXPECT_EQ(glyph(linked), ColorToRGB(clRed));
  Action->SetGroupIndex(4);
  EXPECT_EQ(linked->GroupIndex(), 4);

  // Checked reaches Down only while the button is in a group, may be all up, and Down equals Checked.
  own->SetAction(nullptr);
  own->SetGroupIndex(0);
  Action->SetChecked(true);
  EXPECT_FALSE(linked->Down()) << "not without AllowAllUp";
  linked->SetAllowAllUp(true);
  linked->SetDown(true); // in step with the action again
  Action->SetChecked(false);
  EXPECT_FALSE(linked->Down());
  Action->SetChecked(true);
  EXPECT_TRUE(linked->Down());

  // Another button of the group going down puts this one up and unchecks its action.
  TSpeedButton* rival = Speed(70);
  rival->SetGroupIndex(4);
  rival->SetAllowAllUp(true);
  rival->SetDown(true);
  EXPECT_FALSE(linked->Down());
  EXPECT_FALSE(Action->Checked());
}

TEST(BitBtnKinds, EachKindGivesItsCaptionResultAndBuiltInGlyph) {
  enum THue { Green, Red, Blue, Brown };
  struct TKindRow {
    TBitBtnKind Kind;
    const char* Caption;
    TModalResult Result;
    bool Default, Cancel;
    THue Hue; // of the glyph's coloured pixels
  } rows[] = {
      {bkOK, "OK", mrOk, true, false, Green},           {bkCancel, "Cancel", mrCancel, false, true, Red},
      {bkHelp, "&Help", mrNone, false, false, Blue},    {bkYes, "&Yes", mrYes, true, false, Green},
      {bkNo, "&No", mrNo, false, true, Red},            {bkClose, "&Close", mrNone, false, false, Brown},
      {bkAbort, "Abort", mrAbort, false, false, Red},   {bkRetry, "&Retry", mrRetry, false, false, Green},
      {bkIgnore, "&Ignore", mrIgnore, false, false, Blue}, {bkAll, "&All", mrAll, false, false, Green},
  };
  auto hueOf = [](TColor C) {
    const int r = GetRValue(C), g = GetGValue(C), b = GetBValue(C);
    if (g > r + b) return Green;
    if (r > g + b) return Red;
    if (b > r + g) return Blue;
    return Brown;
  };
  TForm* form = TForm::Create(nullptr);
  form->SetBorderStyle(bsNone);
  form->SetBounds(0, 0, 430, 70);
  form->SetColor(clBtnFace);
  int32_t i = 0;
  for (const TKindRow& r : rows) {
    SCOPED_TRACE(r.Caption);
    auto* b = TBitBtn::Create(form);
    b->SetBounds(4 + 85 * (i % 5), 4 + 31 * (i / 5), 80, 27);
    b->SetKind(r.Kind);
    b->SetParent(form);
    ++i;
    EXPECT_EQ(b->Caption(), r.Caption);
    EXPECT_EQ(b->ModalResult(), r.Result);
    EXPECT_EQ(b->Default(), r.Default);
    EXPECT_EQ(b->Cancel(), r.Cancel);
    ASSERT_EQ(b->Glyph()->Width(), 16);
    TCanvas* g = b->Glyph()->Canvas();
    EXPECT_EQ(g->Pixel(0, 15), ColorToRGB(clFuchsia)) << "the key in the bottom-left pixel";
    // Its coloured pixels (neither key nor black outline) are all of the kind's hue, and there are some.
    int32_t coloured = 0, astray = 0;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        const TColor c = g->Pixel(x, y);
        if (c == ColorToRGB(clFuchsia) || c == ColorToRGB(clBlack)) continue;
        ++(hueOf(c) == r.Hue ? coloured : astray);
      }
    EXPECT_GE(coloured, 10);
    EXPECT_EQ(astray, 0);
  }
  // A glyph of the button's own survives a change of kind; bkCustom leaves a built-in one empty.
  auto* own = TBitBtn::Create(form);
  TBitmap* mine = TBitmap::Create();
  mine->SetSize(8, 8);
  own->SetGlyph(mine);
  mine->Free();
  own->SetKind(bkCancel);
  EXPECT_EQ(own->Glyph()->Width(), 8);
  EXPECT_EQ(own->Caption(), "Cancel");
  auto* plain = TBitBtn::Create(form);
  plain->SetKind(bkOK);
  plain->SetKind(bkCustom);
  EXPECT_TRUE(plain->Glyph()->Empty());

  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Widget()->windowHandle() && form->Widget()->windowHandle()->isExposed(); }));
  Application->DrainMessages();
  const QImage shot = form->Widget()->grab().toImage();
  form->Free();
  Application->DrainMessages();
  EXPECT_TRUE(KVTest::MatchesGoldenPng(shot, KV_FIXTURES, "bitbtn-kinds.png"));
}

} // namespace
} // namespace Korvane
