// The GDI+ value editors: which editor each setting gets and the names it
// lists, the in-place strip (buttons, the default's glyph, clicks, strips
// following the value), drop-down sizes, the dialog base's frame rule, and
// goldens of strips, rows and entries (offscreen, fixed text measurer).
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "DesignTestSupport.h"
#include "DialogEditorTestSupport.h"
#include "DrawnEditorTestSupport.h"
#include "GoldenImageTestSupport.h"
#include "KVGDIPlusValues.h"
#include "Korvane.Design.Inplace.h"
#include "Korvane.VCL.InplaceFormUnits.h"
#include "Vcl.Buttons.h"
#include "Vcl.Forms.h"
#include "WYGDIPlusPropertyEditors.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

// Carries one published property for each enumerated setting, plus a string for the dialog editor
// below. The fixture keeps two of these selected, FFirst and FSecond, so a value set through a row
// has to arrive in both. Tests either set the fields directly, on both objects alike, or go
// through a row and read the fields back.
class TGPComp : public TComponent {
  KV_CLASS(TGPComp, TComponent)
public:
  using TComponent::TComponent;
  TCXHatchStyle FHatch = HatchStyleCross;
  // Has the type of FHatch but is published without a default, which gives the strips a case with
  // no glyph to highlight.
  TCXHatchStyle FPlainHatch = HatchStyleHorizontal;
  TCXWrapMode FWrap = WrapModeTile;
  TCXBrushType FBrushType = BrushTypeSolidColor;
  TCXDashStyle FDash = DashStyleSolid;
  TCXPenAlignment FAlignment = PenAlignmentCenter;
  TCXLineJoin FJoin = LineJoinMiter;
  TKVGPLinerGradientBrushMode FGradient = lmHorizontal;
  String FList = "three";
};

// A dialog editor whose preview frames itself for the text "framed".
class TGPListEditor : public TWYBasicPropertyEditor {
  KV_CLASS(TGPListEditor, TWYBasicPropertyEditor)
public:
  using TWYBasicPropertyEditor::TWYBasicPropertyEditor;
  // Left empty because the tests use this editor for drawing and sizes and never open a dialog.
  void Execute(const Ref<IInterface>&) override {}
  // Fills R with green, so that any frame over it can be told apart by colour. For "framed" it
  // also draws a red outline and clears ADrawBorder, which tells the base to leave out its black
  // one.
  void DrawPreview(const String& AText, TCXGraphics& AGraphics, bool& ADrawBorder, const TCXRect& R) override {
    AGraphics.FillRectangle(TCXSolidBrush(0xFF00FF00), float(R.X), float(R.Y), float(R.Width), float(R.Height));
    if (AText == "framed") {
      ADrawBorder = false;
      AGraphics.DrawRectangle(TCXPen(0xFFFF0000, 1), float(R.X), float(R.Y), float(R.Width), float(R.Height));
    }
  }
};

KV_CLASS_IMPL(TGPComp)
KV_CLASS_IMPL(TGPListEditor)
KV_PUBLISHED(TGPComp) {
  // The defaults equal the fields' initial values. PlainHatch is the one property without a
  // Default call, and StripsShowEveryValueWithTheDefaultHighlighted depends on that.
  Published.Property("Hatch", &TGPComp::FHatch).Default(HatchStyleCross)
      .Property("PlainHatch", &TGPComp::FPlainHatch)
      .Property("Wrap", &TGPComp::FWrap).Default(WrapModeTile)
      .Property("BrushType", &TGPComp::FBrushType).Default(BrushTypeSolidColor)
      .Property("Dash", &TGPComp::FDash).Default(DashStyleSolid)
      .Property("Alignment", &TGPComp::FAlignment).Default(PenAlignmentCenter)
      .Property("Join", &TGPComp::FJoin).Default(LineJoinMiter)
      .Property("Gradient", &TGPComp::FGradient).Default(lmHorizontal)
      .Property("List", &TGPComp::FList).Default(String("three"));
}

// The enumerated rows: member, editor, number of values, a value name.
struct TGPRow {
  const char* Member;
  TClass Editor;
  size_t Count;
  const char* Sample;
};
// The order counts: both goldens draw their strips, rows and entries in this sequence, so moving
// or adding a line changes the images and the number of rows the sheets need.
const TGPRow kRows[] = {
    {"Hatch", TWYHatchedPropertyEditor::ClassInfo(), 53, "HatchStyleOutlinedDiamond"},
    {"Wrap", TWYWrapModePropertyEditor::ClassInfo(), 5, "WrapModeTileFlipXY"},
    {"BrushType", TWYBrushTypePropertyEditor::ClassInfo(), 5, "BrushTypePathGradient"},
    {"Dash", TWYDashStylePropertyEditor::ClassInfo(), 6, "DashStyleDashDot"},
    {"Alignment", TWYPenAlignmentPropertyEditor::ClassInfo(), 2, "PenAlignmentInset"},
    {"Join", TWYLineJoinPropertyEditor::ClassInfo(), 4, "LineJoinRound"},
    {"Gradient", TWYLinearGradientPropertyEditor::ClassInfo(), 5, "lmPoints"},
};

// The editors come from the design package's Register routine, which the
// program runs once as the package loader does (ComponentEditorTests.cpp).
class TGDIPlusEditors : public TTwoSelectedTest<TGPComp> {
protected:
  // Looks the property up on FFirst, collects the editor classes registered for it and takes the
  // last one. Gives nullptr for an unknown property or one without an editor.
  TClass EditorClassOf(const String& AName) {
    Ref<IMemberInfo> member = TRttiObjectHelper::TypeInfo(FFirst)->GetProperty(AName);
    std::vector<TMemberEditorClass> classes;
    return member && GetMemberEditorClasses(member, FFirst, classes) ? classes.back() : nullptr;
  }
  // Without AEditor the registered editor is used, so the lookup is tested along the way.
  // TGPListEditor is passed explicitly instead. If no class is found, the failure is recorded and
  // an empty reference returned.
  Ref<IPropertyEditor> Row(const String& AName, TClass AEditor = nullptr) {
    TClass cls = AEditor ? AEditor : EditorClassOf(AName);
    EXPECT_NE(cls, nullptr) << AName;
    if (!cls) return nullptr;
    return CreateMemberEditor(cls, nullptr, nullptr, Ref<IDesigner>(FDesigner.Get()), nullptr, AName)
        .Query<IPropertyEditor>();
  }
  // Shows the strip without a parent window, in a cell 17 high. All strips of a test report to the
  // same FUI, so its count covers them together.
  Ref<IInplaceForm> ShowStrip(const Ref<IPropertyEditor>& ARow, int32_t AWidth = 392) {
    Ref<IPropertyEditorInplace> inplace = ARow.Query<IPropertyEditorInplace>();
    EXPECT_TRUE(inplace);
    return inplace ? inplace->ShowInplace(nullptr, nullptr, TCXRect{0, 0, AWidth, 17}, Ref<IMemberUIUpdate>(FUI.Get()))
                   : Ref<IInplaceForm>();
  }
  // Returns a bare pointer that does not keep the form alive. Callers therefore hold the
  // IInplaceForm reference in a variable for as long as they use the strip.
  static TEnumCanvasInplaceForm* StripOf(const Ref<IInplaceForm>& AForm) {
    return AForm ? dynamic_cast<TEnumCanvasInplaceForm*>(AForm->GetForm()) : nullptr;
  }

  Ref<TDTUIUpdate> FUI = Ref<TDTUIUpdate>(TDTUIUpdate::Create());
};

TEST_F(TGDIPlusEditors, EachSettingHasItsEditorListingItsTypesNames) {
  for (const TGPRow& row : kRows) {
    SCOPED_TRACE(row.Member);
    EXPECT_EQ(EditorClassOf(row.Member), row.Editor);
    Ref<IPropertyEditor> editor = Row(row.Member);
    const std::vector<String> names = editor.Query<IPropertyEditorDropDownStringList>()->GetStringListValues();
    EXPECT_EQ(names.size(), row.Count);
    EXPECT_NE(std::find(names.begin(), names.end(), String(row.Sample)), names.end());
    // Sets the sample by name and reads it back as the display text, a round trip through the
    // enumeration's value.
    editor->SetStringValue(row.Sample);
    EXPECT_EQ(editor->GetDisplayValue(), String(row.Sample));
  }
  // The last line of kRows set the gradient and the first one the hatch. Reading one from each
  // component shows that the rows wrote to both.
  EXPECT_EQ(int(FFirst->FGradient), int(lmPoints));
  EXPECT_EQ(int(FSecond->FHatch), int(HatchStyleOutlinedDiamond));
}

TEST_F(TGDIPlusEditors, StripsShowEveryValueWithTheDefaultHighlighted) {
  // Moves the dash away from its default, solid, so that in this strip the pressed button and the
  // highlighted one are different buttons.
  FFirst->FDash = FSecond->FDash = DashStyleDot;
  for (const TGPRow& row : kRows) {
    SCOPED_TRACE(row.Member);
    Ref<IPropertyEditor> editor = Row(row.Member);
    Ref<IInplaceForm> shown = ShowStrip(editor);
    TEnumCanvasInplaceForm* strip = StripOf(shown);
    ASSERT_TRUE(strip);
    ASSERT_EQ(size_t(strip->ButtonCount()), row.Count);
    // Width of the picture itself: hatches are 16 wide, the others 32. The sizes below build on
    // it, so a hatch button is 21 wide and any other 37.
    const int32_t w = String(row.Member) == "Hatch" ? 16 : 32;
    const String current = editor->GetDisplayValue(), def = editor->GetDefaultStringValue();
    for (int32_t i = 0; i < strip->ButtonCount(); ++i) {
      TSpeedButton* b = strip->Buttons(i);
      EXPECT_EQ(b->Width(), w + 5) << i;
      EXPECT_EQ(b->Tag(), i);
      // The hint holds the value's name, which makes it the key for finding both the current value
      // and the default.
      EXPECT_EQ(b->Down(), b->Hint() == current) << i;
      TBitmap* glyph = b->Glyph();
      // The default's glyph is two pixels larger in each direction to make room for its frame: 19
      // x 19 for a hatch, against 17 x 17 for the other buttons.
      if (b->Hint() == def) {
        EXPECT_EQ(glyph->Width(), w + 3);
        EXPECT_EQ(glyph->Height(), 19);
        for (auto [x, y] : {std::pair{0, 0}, {0, 18}, {w + 2, 0}, {w + 2, 18}})
          EXPECT_EQ(glyph->Canvas()->Pixel(x, y), RGB(1, 2, 3)) << x << "," << y;
        // The middle of the right edge has the highlight colour, while the four corners checked
        // above do not belong to the frame.
        EXPECT_EQ(glyph->Canvas()->Pixel(w + 2, 9), ColorToRGB(clHighlight));
      } else {
        EXPECT_EQ(glyph->Width(), w + 1) << i;
        EXPECT_EQ(glyph->Height(), 17) << i;
      }
    }
  }
  // Without a default every glyph is alike.
  Ref<IPropertyEditor> plainRow = Row("PlainHatch");
  Ref<IInplaceForm> plainForm = ShowStrip(plainRow);
  TEnumCanvasInplaceForm* plain = StripOf(plainForm);
  ASSERT_TRUE(plain);
  // 17 is the plain hatch glyph, 16 + 1; a highlighted one would be 19 wide.
  for (int32_t i = 0; i < plain->ButtonCount(); ++i) EXPECT_EQ(plain->Buttons(i)->Glyph()->Width(), 17) << i;
}

TEST_F(TGDIPlusEditors, AClickWritesItsValueAndOpenStripsFollowTheValue) {
  Ref<IPropertyEditor> join = Row("Join");
  // Two strips on one row, so that a change made through one can be watched in the other.
  Ref<IInplaceForm> first = ShowStrip(join), second = ShowStrip(join);
  TEnumCanvasInplaceForm* a = StripOf(first);
  TEnumCanvasInplaceForm* b = StripOf(second);
  ASSERT_TRUE(a && b);
  // Calls the strip's click handler directly for button 2, with no window or pointer involved.
  a->OnButtonClick(2, 2);
  EXPECT_EQ(int(FFirst->FJoin), int(LineJoinRound));
  EXPECT_EQ(int(FSecond->FJoin), int(LineJoinRound));
  // One click asks for one repaint, although it wrote to two components and moved two strips.
  EXPECT_EQ(FUI->Invalidated, 1);
  EXPECT_TRUE(b->Buttons(2)->Down()); // the other strip follows
  join->SetStringValue("LineJoinMiterClipped");
  for (TEnumCanvasInplaceForm* s : {a, b}) {
    EXPECT_TRUE(s->Buttons(3)->Down());
    EXPECT_FALSE(s->Buttons(2)->Down());
  }
  // A hidden strip is no longer moved.
  join.Query<IPropertyEditorInplace>()->HideInplace(first);
  // The first strip is hidden by now, so the new value is looked for in the second one alone.
  join->SetStringValue("LineJoinBevel");
  EXPECT_TRUE(b->Buttons(1)->Down());
}

TEST_F(TGDIPlusEditors, DropDownEntrySizes) {
  struct TCase {
    const char* Member;
    TClass Editor;
    // ListGetSize takes the size by reference: Asked is what goes in, Expected what must come out.
    // A height of 0 leaves the choice to the editor, with 16 as the least.
    TCXSize Asked;
    float TextHeight;
    TCXSize Expected;
  };
  // The enumerated editor also fills in a missing width as twice the height: 19.6 rounds to 20 and
  // gives 40. The dialog editor leaves the width alone, so 0 stays 0 and 70 stays 70, while 22.4
  // becomes 22.
  const TCase cases[] = {
      {"Dash", nullptr, {0, 0}, 13, {32, 16}},    // 16 high, twice as wide
      {"Dash", nullptr, {0, 0}, 19.6f, {40, 20}}, // the text's rounded height
      {"Dash", nullptr, {50, 12}, 13, {50, 13}},  // a given size: the text's height, the width kept
      {"List", TGPListEditor::ClassInfo(), {0, 0}, 13, {0, 16}},
      {"List", TGPListEditor::ClassInfo(), {70, 0}, 22.4f, {70, 22}},
  };
  CXBitmap surface = TCXBitmap::Create(4, 4);
  TCXGraphics g(surface);
  for (const TCase& c : cases) {
    const float h = c.TextHeight;
    // The measurer is shared by the whole program. It is replaced with one of a fixed height for
    // this case and put back before the check, so that nothing carries over to the next case or
    // test.
    TCXTextMeasurer old =
        SetCXTextMeasurer([h](const TCXFont&, const String& AText) { return TCXSizeF{6.0f * float(AText.size()), h}; });
    TCXSize size = c.Asked;
    Row(c.Member, c.Editor).Query<IPropertyEditorListDraw>()->ListGetSize(TValue::From(String("x")), g,
                                                                         MakePaintObjects(), nullptr, size);
    SetCXTextMeasurer(old);
    EXPECT_EQ(size, c.Expected) << c.Member << " " << c.TextHeight;
  }
}

TEST_F(TGDIPlusEditors, RowsLeaveTheTextRightOfTwiceTheirHeight) {
  for (TClass editor : {TClass(nullptr), TGPListEditor::ClassInfo()}) {
    TCXRect r{10, 5, 200, 17};
    Row(editor ? "List" : "Hatch", editor).Query<IPropertyEditorDraw>()->GetEditRectangle(r);
    // The preview takes twice the height, 2 x 17 = 34. The left edge moves from 10 to 44 and the
    // width shrinks from 200 to 166; top and height stay.
    EXPECT_EQ(r, (TCXRect{44, 5, 166, 17}));
  }
}

// The dialog base frames the preview in black unless the preview framed itself.
TEST_F(TGDIPlusEditors, APreviewThatDrawsItsOwnFrameGetsNoSecondOne) {
  for (const char* text : {"three", "framed"}) {
    FFirst->FList = FSecond->FList = text;
    CXBitmap surface = TCXBitmap::Create(60, 17);
    TCXGraphics g(surface);
    g.Clear(0xFFFFFFFF);
    TCXRect r{0, 0, 60, 17};
    bool defaultPaint = true;
    Row("List", TGPListEditor::ClassInfo()).Query<IPropertyEditorDraw>()->DrawValue(g, MakePaintObjects(), nullptr, r,
                                                                                   defaultPaint);
    g.Flush();
    // The rectangle left for the text starts after the preview: 34 of the 60 pixels are used, 26
    // remain.
    EXPECT_EQ(r, (TCXRect{34, 0, 26, 17}));
    // The preview is 1, 1, 30 x 15: its left edge column is the frame's.
    const TAlphaColor edge = surface->GetPixel(1, 8) | 0xFF000000;
    const TAlphaColor frame = String(text) == "framed" ? 0xFFFF0000 : 0xFF000000;
    // Red tells the two frames apart: high for the preview's own, low for the base's black. Low
    // green then proves that there is a frame at all, since the bare fill would give 255.
    EXPECT_EQ(KVGetRed(edge) > 128, KVGetRed(frame) > 128) << text << std::hex << edge;
    EXPECT_EQ(KVGetGreen(edge) < 128, true) << text << std::hex << edge;
    EXPECT_EQ(KVGetGreen(surface->GetPixel(15, 8)), 255) << "the inside is the preview's";
  }
}

// ---------------------------------------------------------------------------
// Goldens

QImage Grab(TWinControl* AControl) {
  Application->ProcessMessages();
  return AControl->Widget()->grab().toImage();
}

// Images stacked top to bottom on grey.
QImage Stack(const std::vector<QImage>& AImages) {
  int w = 0, h = 0;
  for (const QImage& i : AImages) {
    w = std::max(w, i.width());
    h += i.height() + 2;
  }
  QImage out(w, h, QImage::Format_ARGB32);
  out.fill(QColor(128, 128, 128));
  QPainter p(&out);
  int y = 0;
  for (const QImage& i : AImages) {
    p.drawImage(0, y, i);
    y += i.height() + 2;
  }
  return out;
}

TEST_F(TGDIPlusEditors, GoldenStrips) {
  TFixedMeasurer fixed;
  // Another hatch than the default, so the golden shows the pressed button and the highlighted one
  // apart.
  FFirst->FHatch = FSecond->FHatch = HatchStyleDiagonalCross;
  std::vector<QImage> shots;
  for (const TGPRow& row : kRows) {
    Ref<IPropertyEditor> editor = Row(row.Member);
    Ref<IInplaceForm> form = ShowStrip(editor, 400);
    TEnumCanvasInplaceForm* strip = StripOf(form);
    ASSERT_TRUE(strip);
    // The strip is copied into an image while form still holds it; the strip itself is not needed
    // after this.
    shots.push_back(Grab(strip));
  }
  EXPECT_TRUE(KVTest::MatchesGoldenPng(Stack(shots), KV_FIXTURES, "gdiplus-editor-strips.png"));
}

TEST_F(TGDIPlusEditors, GoldenRowsAndEntries) {
  TFixedMeasurer fixed;
  // 15 rows: the seven settings at their initial values, the same seven at their samples, and the
  // framed list row.
  TRowSheet rows(15, kRowHeight, 220);
  // Has to come before the next loop, which changes the properties; afterwards the initial values
  // could no longer be drawn.
  for (const TGPRow& row : kRows) rows.Row(Row(row.Member));
  for (const TGPRow& row : kRows) {
    Ref<IPropertyEditor> editor = Row(row.Member);
    editor->SetStringValue(row.Sample);
    rows.Row(editor);
  }
  FFirst->FList = FSecond->FList = "framed";
  rows.Row(Row("List", TGPListEditor::ClassInfo()));
  EXPECT_TRUE(KVTest::MatchesGoldenPng(rows.Shot(), KV_FIXTURES, "gdiplus-editor-rows.png"));

  // Entries: each editor's default (bold) and one other name, the other selected.
  TRowSheet list(16, 20, 220);
  for (const TGPRow& row : kRows) {
    Ref<IPropertyEditor> editor = Row(row.Member);
    list.Entry(editor, editor->GetDefaultStringValue(), false);
    list.Entry(editor, row.Sample, true);
  }
  // The two list entries show both sides of the frame rule: "three" leaves the frame to the base,
  // "framed" draws its own.
  list.Entry(Row("List", TGPListEditor::ClassInfo()), "three", false);
  list.Entry(Row("List", TGPListEditor::ClassInfo()), "framed", false);
  EXPECT_TRUE(KVTest::MatchesGoldenPng(list.Shot(), KV_FIXTURES, "gdiplus-editor-entries.png"));
}

} // namespace
