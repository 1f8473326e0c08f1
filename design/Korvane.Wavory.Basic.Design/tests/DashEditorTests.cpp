// The dash-pattern and compound-array editors: row texts, the shared form's
// commands and edit rules (digits only while editing, 1.5 kept for a dash and
// lowered to 1 for a compound array, below 0 raised to 0), OK writing once and
// Cancel nothing, rows of numbers the pen refuses still painting, and
// goldens of the previews with "Invalid Parameters".
#include <QImage>

#include "DesignTestSupport.h"
#include "DialogEditorTestSupport.h"
#include "DrawnEditorTestSupport.h"
#include "GoldenImageTestSupport.h"
#include "KVGDIPlusValues.h"
#include "Vcl.ActnList.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.StdCtrls.h"
#include "WYCustomDashStyleFormUnit.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

class TDEComp : public TComponent {
  KV_CLASS(TDEComp, TComponent)
public:
  explicit TDEComp(TComponent* AOwner = nullptr)
      : TComponent(AOwner), FDash(TKVGPCustomDash::Create()), FCompound(TKVGPPenCompound::Create()) {}
  ~TDEComp() override {
    FreeObject(FDash);
    FreeObject(FCompound);
  }
  TKVGPCustomDash* FDash;
  TKVGPPenCompound* FCompound;
};

KV_CLASS_IMPL(TDEComp)
KV_PUBLISHED(TDEComp) { Published.Property("Dash", &TDEComp::FDash).Property("Compound", &TDEComp::FCompound); }

class TDashEditors : public TTwoSelectedTest<TDEComp> {
protected:
  void RunDialog(const String& AMember, std::function<void(TWYCustomDashStyleForm*)> AScript, TModalResult AResult) {
    TTwoSelectedTest::RunDialog<TWYCustomDashStyleForm>(AMember, AScript, AResult);
  }
  static String Edited(TWYCustomDashStyleForm* AForm, const String& AText) {
    String text = AText;
    AForm->ListViewEdited(AForm->ListView, nullptr, text);
    return text;
  }
};

TEST_F(TDashEditors, RowsCountTheValuesAndEditTheirOwnKind) {
  FFirst->FDash->Add(3);
  FFirst->FDash->Add(1);
  EXPECT_EQ(Row("Dash")->GetStringValues(), (std::vector<String>{"2", "0"}));
  EXPECT_EQ(Row("Dash")->GetIsDefaults(), (std::vector<bool>{false, true}));
  EXPECT_EQ(Row("Compound")->GetStringValues(), (std::vector<String>{"0", "0"}));
}

TEST_F(TDashEditors, EditedNumbersFollowTheArraysRules) {
  struct TCase {
    const char* Member;
    const char* Typed;
    const char* Kept;
  };
  const TCase cases[] = {
      {"Dash", "1.5", "1.5"},   {"Compound", "1.5", "1"}, {"Dash", "0.3", "0.300000011920929"},
      {"Dash", "abc", "1"},     {"Compound", "-2", "0"},  {"Dash", "-2", "0"},
      // No infinite dash: an infinity is no number, a number beyond the single range the largest single.
      {"Dash", "INF", "1"},     {"Dash", "NAN", "1"},     {"Dash", "1e39", "3.40282346638529E38"},
      {"Compound", "1e39", "1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(String(c.Member) + " " + c.Typed);
    RunDialog(c.Member, [&](TWYCustomDashStyleForm* AForm) { EXPECT_EQ(Edited(AForm, c.Typed), c.Kept); }, mrCancel);
  }
}

TEST_F(TDashEditors, CommandsKeysAndRoles) {
  FFirst->FDash->Add(4);
  FFirst->FDash->Add(2);
  RunDialog("Dash", [](TWYCustomDashStyleForm* AForm) {
    TListView* list = AForm->ListView;
    ASSERT_EQ(list->Items()->Count(), 2);
    EXPECT_EQ(list->Items()->Item(0)->Caption(), "4");
    AForm->AddButtonClick(nullptr);
    ASSERT_EQ(list->Items()->Count(), 3);
    EXPECT_EQ(list->Items()->Item(2)->Caption(), "1.0");
    // While the caption is edited: no minus sign, digits pass; OK and Cancel lose their roles.
    ASSERT_TRUE(list->IsEditing());
    {
      AForm->UpdateRoles();
      EXPECT_FALSE(AForm->OKButton->Default());
      EXPECT_FALSE(AForm->CancelButton->Cancel());
      for (char16_t k : {u'-', u'a', char16_t(8)}) {
        char16_t key = k;
        AForm->ListViewKeyPress(list, key);
        EXPECT_EQ(key, 0) << int(k);
      }
      // Enter and Escape reach the caption's editor, which they end.
      for (char16_t k : {u'5', char16_t(13), char16_t(27)}) {
        char16_t key = k;
        AForm->ListViewKeyPress(list, key);
        EXPECT_EQ(key, k) << int(k);
      }
    }
    String text = "-1";
    AForm->ListViewEdited(list, list->Items()->Item(2), text);
    list->Items()->Item(2)->SetCaption(text);
    EXPECT_TRUE(AForm->OKButton->Default());
    EXPECT_TRUE(AForm->CancelButton->Cancel());
    list->Items()->Item(0)->SetSelected(true);
    AForm->InsertButtonClick(nullptr); // before the selected one
    EXPECT_EQ(list->Items()->Item(0)->Caption(), "1.0");
    for (int32_t i = 0; i < list->Items()->Count(); ++i) list->Items()->Item(i)->SetSelected(i == 1 || i == 3);
    AForm->DeleteAction->Update();
    EXPECT_TRUE(AForm->DeleteAction->Enabled());
    AForm->DeleteAction->Execute();
    ASSERT_EQ(list->Items()->Count(), 2);
  }, mrOk);
  // "1.0" and "2" remain: OK wrote them in one update.
  EXPECT_EQ(FFirst->FDash->Items(), (std::vector<float>{1, 2}));
  EXPECT_EQ(FRecorder->Modified, 1);
  RunDialog("Dash", [](TWYCustomDashStyleForm* AForm) { AForm->AddButtonClick(nullptr); }, mrCancel);
  EXPECT_EQ(FFirst->FDash->Count(), 2);
  EXPECT_EQ(FRecorder->Modified, 1);
}

// Numbers the edit rules let through but the pen refuses: the row draws an
// empty frame, leaves the text its place and keeps the numbers, instead of
// raising into the inspector's paint.
TEST_F(TDashEditors, ARowWhoseNumbersThePenRefusesStillPaints) {
  TFixedMeasurer fixed;
  struct TCase {
    const char* Member;
    std::vector<float> Numbers;
  } cases[] = {{"Compound", {0.5f}}, {"Compound", {0.6f, 0.2f}}, {"Dash", {0}}, {"Dash", {2, 0}}};
  for (const TCase& t : cases) {
    SCOPED_TRACE(String(t.Member) + " of " + std::to_string(t.Numbers.size()));
    for (TDEComp* c : {FFirst, FSecond}) {
      TKVGPSingleArray* values = t.Member == String("Dash") ? static_cast<TKVGPSingleArray*>(c->FDash) : c->FCompound;
      values->Clear();
      for (float v : t.Numbers) values->Add(v);
    }
    TRowSheet sheet(1, 17, 120);
    TRowSheet::TSample sample;
    EXPECT_NO_THROW(sample = sheet.Sample(Row(t.Member)));
    EXPECT_EQ(sample.Text.X, 34);
    EXPECT_TRUE(sample.DefaultPaint);
    const QImage shot = sheet.Shot();
    EXPECT_EQ(shot.pixel(16, 8), 0xFFFFFFFFu); // inside the frame: nothing drawn
    EXPECT_EQ(shot.pixel(1, 8), 0xFF000000u);  // the frame
    const TKVGPSingleArray* kept = t.Member == String("Dash") ? static_cast<TKVGPSingleArray*>(FFirst->FDash)
                                                              : FFirst->FCompound;
    EXPECT_EQ(kept->Items(), t.Numbers);
  }
}

TEST_F(TDashEditors, GoldenPreviews) {
  TFixedMeasurer fixed;
  // The form's preview: a dashed pen, a compound pen, and a compound array that is not ascending.
  CXBitmap image = TCXBitmap::Create(200, 3 * 33);
  {
    TCXGraphics g(image);
    g.Clear(0xFFC0C0C0);
    TWYCustomDashStyleForm::PaintPreview(g, {3, 1, 1, 1}, false, 200, 33);
    g.TranslateTransform(0, 33);
    TWYCustomDashStyleForm::PaintPreview(g, {0, 0.3f, 0.6f, 1}, true, 200, 33);
    g.TranslateTransform(0, 33);
    TWYCustomDashStyleForm::PaintPreview(g, {0.6f, 0.2f}, true, 200, 33);
    g.Flush();
  }
  EXPECT_TRUE(KVTest::MatchesGoldenPng(ToQImage(image), KV_FIXTURES, "dash-editor-previews.png"));
  // Rows: none, a dash pattern, a compound array.
  TRowSheet rows(3, 17, 120);
  rows.Row(Row("Dash"));
  for (TDEComp* c : {FFirst, FSecond}) {
    for (float v : {3.0f, 1.0f}) c->FDash->Add(v);
    for (float v : {0.0f, 0.4f, 0.6f, 1.0f}) c->FCompound->Add(v);
  }
  rows.Row(Row("Dash"));
  rows.Row(Row("Compound"));
  EXPECT_TRUE(KVTest::MatchesGoldenPng(rows.Shot(), KV_FIXTURES, "dash-editor-rows.png"));
}

} // namespace
