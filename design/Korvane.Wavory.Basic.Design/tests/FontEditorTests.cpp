// The GDI+ font editors: which editor the font and its name get, the family
// list (scalable families only, sorted, vertical variants and case twins
// folded), entry sizes measured once per family across openings and again
// when the families change, and the font dialog (no size for a font without
// one, the brush's alpha kept, every selected font written, Cancel nothing),
// and a golden of the drop-down entries; an accepted dialog is one edit to
// the property-change observers (one diagram undo step), a cancelled one none.
#include <QFontDatabase>
#include <QStringList>

#include <map>

#include "DesignTestSupport.h"
#include "DialogEditorTestSupport.h"
#include "DrawnEditorTestSupport.h"
#include "GoldenImageTestSupport.h"
#include "KVGDIPlusBrushes.h"
#include "KVGDIPlusFonts.h"
#include "Vcl.Dialogs.h"
#include "WYFontPropertyEditors.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

class TFEComp : public TComponent {
  KV_CLASS(TFEComp, TComponent)
public:
  explicit TFEComp(TComponent* AOwner = nullptr)
      : TComponent(AOwner), FSimple(TKVGPSimpleFont::Create()), FSized(TKVGPFont::Create()) {}
  ~TFEComp() override {
    FreeObject(FSimple);
    FreeObject(FSized);
  }
  TKVGPSimpleFont* FSimple;
  TKVGPFont* FSized;
};

KV_CLASS_IMPL(TFEComp)
KV_PUBLISHED(TFEComp) { Published.Property("Simple", &TFEComp::FSimple).Property("Sized", &TFEComp::FSized); }

// Counts the outermost edits the property-change observers hear.
class TEditCounter : public TInterfacedObject, public IPropertyChangeNotify {
  KV_CLASS_INLINE(TEditCounter, TInterfacedObject, IPropertyChangeNotify)
public:
  void BeginModify() override {
    if (FLevel++ == 0) ++Edits;
  }
  void EndModify() override { --FLevel; }
  int Edits = 0;

private:
  int FLevel = 0;
};

// Counts the measurements of each text (fixed sizes: 6 pixels a character, 13 high).
struct TCountingMeasurer {
  std::map<String, int> Counts;
  TCXTextMeasurer Old = SetCXTextMeasurer([this](const TCXFont&, const String& AText) {
    ++Counts[AText];
    return TCXSizeF{6.0f * float(AText.size()), 13.0f};
  });
  ~TCountingMeasurer() { SetCXTextMeasurer(Old); }
};

// Puts a family source for the test's lifetime.
struct TFamilies {
  explicit TFamilies(std::vector<String> ANames)
      : Old(SetWYFontFamilySource([this] { return Names; })), Names(std::move(ANames)) {}
  ~TFamilies() { SetWYFontFamilySource(Old); }
  TWYFontFamilySource Old;
  std::vector<String> Names;
};

class TFontEditors : public TTwoSelectedTest<TFEComp> {
protected:
  TClass EditorClassOf(TObject* AObject, const String& AName) {
    Ref<IMemberInfo> member = TRttiObjectHelper::TypeInfo(AObject)->GetProperty(AName);
    std::vector<TMemberEditorClass> classes;
    return member && GetMemberEditorClasses(member, AObject, classes) ? classes.back() : nullptr;
  }
  Ref<IPropertyEditor> Row(const String& AName) {
    return CreateMemberEditor(EditorClassOf(FFirst, AName), nullptr, nullptr, Ref<IDesigner>(FDesigner.Get()),
                              nullptr, AName)
        .Query<IPropertyEditor>();
  }
  Ref<IPropertyEditorDropDownStringList> NameList() { return NameEditor().Query<IPropertyEditorDropDownStringList>(); }
  Ref<IInterface> NameEditor() {
    return CreateMemberEditor(TWYFontNameProperty::ClassInfo(), FFirst->FSimple, nullptr,
                              Ref<IDesigner>(FDesigner.Get()), nullptr, "Name");
  }
  int64_t Open(const std::vector<String>& ANames) {
    Ref<IPropertyEditorListDraw> list = NameEditor().Query<IPropertyEditorListDraw>();
    CXBitmap image = TCXBitmap::Create(200, 20);
    TCXGraphics g(image);
    int64_t total = 0;
    for (const String& name : ANames) {
      TCXSize size{10, 16};
      list->ListGetSize(TValue::From(name), g, MakePaintObjects(), nullptr, size);
      total += size.Width;
    }
    return total;
  }
};

TEST_F(TFontEditors, FontsAndTheirNamesGetTheirEditors) {
  EXPECT_EQ(EditorClassOf(FFirst, "Simple"), TWYFontPropertyEditor::ClassInfo());
  EXPECT_EQ(EditorClassOf(FFirst, "Sized"), TWYFontPropertyEditor::ClassInfo()); // a descendant
  EXPECT_EQ(EditorClassOf(FFirst->FSimple, "Name"), TWYFontNameProperty::ClassInfo());
  EXPECT_EQ(EditorClassOf(FFirst->FSized, "Name"), TWYFontNameProperty::ClassInfo());
}

TEST_F(TFontEditors, TheListHoldsEachScalableFamilyOnceSorted) {
  {
    TFamilies families({"Zeta", "Beta", "@Beta", "beta", "Alpha", "alpha", "Gamma"});
    EXPECT_EQ(NameList()->GetStringListValues(), (std::vector<String>{"Alpha", "Beta", "Gamma", "Zeta"}));
  }
  // The platform's own: scalable families only, sorted.
  const std::vector<String> names = NameList()->GetStringListValues();
  ASSERT_FALSE(names.empty());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const String& n : names) EXPECT_TRUE(QFontDatabase::isScalable(QString::fromStdString(n))) << n;
  for (const QString& f : QFontDatabase::families())
    if (QFontDatabase::isScalable(f) && !f.startsWith('@')) {
      EXPECT_NE(std::find(names.begin(), names.end(), f.toStdString()), names.end()) << f.toStdString();
    }
}

TEST_F(TFontEditors, EachFamilyIsMeasuredOnceUntilTheFamiliesChange) {
  TCountingMeasurer measure;
  TFamilies families({"DejaVu Sans", "DejaVu Serif"});
  const std::vector<String> names = NameList()->GetStringListValues();
  const int64_t first = Open(names);
  const std::map<String, int> once = measure.Counts;
  EXPECT_GT(once.at(" - DejaVu Sans"), 0);
  EXPECT_GT(once.at(" - DejaVu Serif"), 0);
  // A second opening with the same families: nothing measured again, the same sizes.
  NameList()->GetStringListValues();
  EXPECT_EQ(Open(names), first);
  EXPECT_EQ(measure.Counts, once);
  // A family the cache does not hold keeps the proposed size.
  EXPECT_EQ(Open({"Nowhere Sans"}), 10);
  // A family installed: a new cache, measured anew.
  families.Names.push_back("DejaVu Sans Mono");
  const std::vector<String> more = NameList()->GetStringListValues();
  EXPECT_EQ(more.size(), 3u);
  Open(more);
  EXPECT_EQ(measure.Counts[" - DejaVu Sans"], 2 * once.at(" - DejaVu Sans"));
  EXPECT_GT(measure.Counts[" - DejaVu Sans Mono"], 0);
}

// The drop-down entries: "(ABC)" in the family's own face, then the name in
// the list font, after the sample's measured width; one entry selected.
TEST_F(TFontEditors, GoldenNameEntries) {
  TFixedMeasurer fixed;
  TFamilies families({"DejaVu Serif", "Liberation Mono", "DejaVu Sans"});
  const std::vector<String> names = NameList()->GetStringListValues();
  ASSERT_EQ(names, (std::vector<String>{"DejaVu Sans", "DejaVu Serif", "Liberation Mono"}));
  Ref<IPropertyEditor> editor = NameEditor().Query<IPropertyEditor>();
  TRowSheet sheet(int32_t(names.size()), 17, 180);
  for (size_t i = 0; i < names.size(); ++i) sheet.Entry(editor, names[i], i == 1);
  EXPECT_TRUE(KVTest::MatchesGoldenPng(sheet.Shot(), KV_FIXTURES, "font-name-entries.png"));
}

TEST_F(TFontEditors, TheDialogKeepsTheBrushAlphaAndShowsASizeOnlyWhenTheFontHasOne) {
  TScriptedDialogs script;
  FFirst->FSimple->Brush()->SetColor(0x80102030);
  FFirst->FSimple->SetName("DejaVu Sans");
  script.Answer(dkFont, TDialogAnswer::FontChoice("DejaVu Serif", 12, TFontStyles{fsBold}, TColor(0x0000FF))); // red
  Row("Simple").Query<IPropertyEditorDialog>()->Execute(nullptr);
  ASSERT_EQ(script.Requests().size(), 1u);
  const std::vector<TDialogRequest> requests = script.Requests();
  const TDialogRequest& r = requests[0];
  EXPECT_TRUE(r.FontOptions.Contains(fdNoSizeSel));
  EXPECT_TRUE(r.FontOptions.Contains(fdTrueTypeOnly));
  EXPECT_TRUE(r.FontOptions.Contains(fdForceFontExist));
  EXPECT_EQ(r.FontName, "DejaVu Sans");
  for (TFEComp* c : {FFirst, FSecond}) {
    EXPECT_EQ(c->FSimple->Name(), "DejaVu Serif");
    EXPECT_TRUE(c->FSimple->Style().Contains(fsBold));
    EXPECT_EQ(c->FSimple->Brush()->Color(), 0x80FF0000u); // alpha 128 kept
  }
  EXPECT_EQ(FRecorder->Modified, 1);

  FFirst->FSized->SetSize(9);
  script.Answer(dkFont, TDialogAnswer::FontChoice("DejaVu Sans Mono", 14, TFontStyles{}, TColor(0)));
  Row("Sized").Query<IPropertyEditorDialog>()->Execute(nullptr);
  ASSERT_EQ(script.Requests().size(), 2u);
  EXPECT_FALSE(script.Requests()[1].FontOptions.Contains(fdNoSizeSel));
  EXPECT_EQ(script.Requests()[1].FontSize, 9);
  EXPECT_EQ(FFirst->FSized->Size(), 14);
  EXPECT_EQ(FSecond->FSized->Size(), 14);

  script.Answer(dkFont, TDialogAnswer::Cancel());
  Row("Sized").Query<IPropertyEditorDialog>()->Execute(nullptr);
  EXPECT_EQ(FFirst->FSized->Size(), 14);
  EXPECT_EQ(FRecorder->Modified, 2);
}

// Name, size, style and colour all change and both selected fonts are
// written: still one edit, so one undo step gives every old value back.
TEST_F(TFontEditors, AnAcceptedDialogIsOneEditACancelledOneNone) {
  for (TFEComp* c : {FFirst, FSecond}) {
    c->FSized->SetName("DejaVu Sans");
    c->FSized->SetSize(9);
  }
  Ref<TEditCounter> counter(TEditCounter::Create());
  RegisterPropertyChangeNotify(Ref<IPropertyChangeNotify>(counter.Get()));
  TScriptedDialogs script;
  const struct {
    const char* Name;
    TDialogAnswer Answer;
    int Edits;
    const char* FontName;
  } cases[] = {
      {"cancelled", TDialogAnswer::Cancel(), 0, "DejaVu Sans"},
      {"accepted", TDialogAnswer::FontChoice("DejaVu Serif", 14, TFontStyles{fsItalic}, TColor(0x0000FF)), 1,
       "DejaVu Serif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    counter->Edits = 0;
    script.Answer(dkFont, c.Answer);
    Row("Sized").Query<IPropertyEditorDialog>()->Execute(nullptr);
    EXPECT_EQ(counter->Edits, c.Edits);
    EXPECT_EQ(FSecond->FSized->Name(), c.FontName);
  }
  EXPECT_EQ(FSecond->FSized->Size(), 14);
  EXPECT_TRUE(FSecond->FSized->Style().Contains(fsItalic));
  UnregisterPropertyChangeNotify(Ref<IPropertyChangeNotify>(counter.Get()));
}

} // namespace
