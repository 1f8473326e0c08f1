// The editors of the platform's value types: texts and lists as tables,
// the colour dialog through the scripted dialog service, the registrations,
// and goldens of the rows and drop-down entries they draw (offscreen, with a
// fixed text measurer).
#include <QImage>
#include <QTimer>

#include <cstring>

#include "Canvexa.Colors.h"
#include "DesignTestSupport.h"
#include "DialogEditorTestSupport.h"
#include "DrawnEditorTestSupport.h"
#include "GoldenImageTestSupport.h"
#include "Korvane.Design.Inplace.h"
#include "Korvane.Design.ValueEditors.h"
#include "Korvane.VCL.InplaceFormUnits.h"
#include "Vcl.Buttons.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Controls.h"
#include "Vcl.Dialogs.h"
#include "Vcl.Forms.h"
#include "Vcl.Menus.h"
#include "WYAlphaColorEditFormUnit.h"
#include "Vcl.ComCtrls.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

// Carries one published property per value type under test, plus a second TColor property without
// the system-colour filter. The fields are public, so a test can set a value without an editor and
// read directly what an editor wrote.
class TVEComp : public TComponent {
  KV_CLASS(TVEComp, TComponent)
public:
  // The component owns this font from construction to destruction, so a font editor has to copy
  // its choice into the object; the font test compares the pointer before and after.
  explicit TVEComp(TComponent* AOwner = nullptr) : TComponent(AOwner), FFont(TFont::Create()) {}
  ~TVEComp() override { FreeObject(FFont); }
  TFont* FFont;
  TColor FColor = clBlack;
  TColor FPlainColor = clBlack;
  TAlphaColor FAlpha = 0xFF000000;
  TFontName FFontName = "DejaVu Sans";
  TFontCharset FCharset = DEFAULT_CHARSET;
  TModalResult FModal = mrNone;
  TShortCut FShortCut = 0;
  TCursor FCursor = crDefault;
  TBrushStyle FBrush = bsSolid;
  TPenStyle FPen = psSolid;
};

KV_CLASS_IMPL(TVEComp)
KV_PUBLISHED(TVEComp) {
  // Color and PlainColor differ in ExcludeSystemColorsAttribute and in the declared default;
  // DropDownLists compares their lists to show what the attribute removes. The aliases name the
  // value type, so that the lookup can find a colour or cursor editor for what is stored as a
  // number.
  Published.Property("Color", &TVEComp::FColor).Alias<TColorAlias>().Default(int32_t(clBlack))
      .Attr<ExcludeSystemColorsAttribute>()
      .Property("PlainColor", &TVEComp::FPlainColor).Alias<TColorAlias>()
      .Property("Alpha", &TVEComp::FAlpha).Alias<TAlphaColorAlias>().Default(uint32_t(0xFF000000))
      .Property("FontName", &TVEComp::FFontName).Alias<TFontNameAlias>()
      .Property("Charset", &TVEComp::FCharset).Alias<TFontCharsetAlias>()
      .Property("Modal", &TVEComp::FModal).Alias<TModalResultAlias>()
      .Property("ShortCut", &TVEComp::FShortCut).Alias<TShortCutAlias>()
      .Property("Cursor", &TVEComp::FCursor).Alias<TCursorAlias>().Default(TCursor(crDefault))
      .Property("Brush", &TVEComp::FBrush).Default(bsSolid)
      .Property("Pen", &TVEComp::FPen).Default(psSolid)
      .Property("Font", &TVEComp::FFont);
}

// Runs against two components, FFirst and FSecond, edited together, so a write has to reach both
// and still be reported to the recorder once. Tests that expect a definite shown text give both
// the same value first.
class TValueEditors : public TTwoSelectedTest<TVEComp> {
protected:
  void SetUp() override {
    TTwoSelectedTest::SetUp();
    FRoot->SetName("Root");
  }
  // Looks the property up by its published name and takes the last editor class found for it. An
  // unknown name, or a member for which no class is found, gives null; back() relies on a true
  // result coming with at least one class.
  TClass EditorClassOf(const String& AName) {
    Ref<IMemberInfo> member = TRttiObjectHelper::TypeInfo(FFirst)->GetProperty(AName);
    std::vector<TMemberEditorClass> classes;
    return member && GetMemberEditorClasses(member, FFirst, classes) ? classes.back() : nullptr;
  }
  // Makes a new editor on each call, so a test that asks twice gets two separate rows over the
  // same components. A missing editor class is recorded as a failure and null is returned, without
  // ending the test.
  Ref<IPropertyEditor> Row(const String& AName) {
    TClass cls = EditorClassOf(AName);
    EXPECT_NE(cls, nullptr) << AName;
    if (!cls) return nullptr;
    return CreateMemberEditor(cls, nullptr, nullptr, Ref<IDesigner>(FDesigner.Get()), nullptr, AName)
        .Query<IPropertyEditor>();
  }
  // Expects the text to be refused with "Invalid property value" and nothing written.
  void ExpectRefused(const Ref<IPropertyEditor>& ARow, const String& AText) {
    const String before = ARow->GetDisplayValue();
    const int modified = FRecorder->Modified;
    try {
      ARow->SetStringValue(AText);
      ADD_FAILURE() << "accepted " << AText;
    } catch (const EDesignPropertyError& e) {
      EXPECT_EQ(String(e.Message()), "Invalid property value");
    }
    EXPECT_EQ(ARow->GetDisplayValue(), before);
    EXPECT_EQ(FRecorder->Modified, modified);
  }

};

std::vector<String> ListOf(const Ref<IPropertyEditor>& ARow) {
  Ref<IPropertyEditorDropDownStringList> list = ARow.Query<IPropertyEditorDropDownStringList>();
  EXPECT_TRUE(list);
  return list ? list->GetStringListValues() : std::vector<String>{};
}

bool Holds(const std::vector<String>& AList, const String& AName) {
  return std::find(AList.begin(), AList.end(), AName) != AList.end();
}

// Types each text into a row and checks three things: the text shown back, the single reported
// change and the number stored in the component. Names are read without regard to case and shown
// in their declared spelling, as clbtnface becomes clBtnFace.
TEST_F(TValueEditors, TypedTextsAreReadAndShownAsTheirIdentifiers) {
  struct TRow {
    const char* Member;
    const char* Text;
    const char* Shown;
    int64_t Stored;
  };
  // The numbers follow the VCL layouts. A TColor keeps red in its lowest byte, so typing 255 shows
  // clRed. A short-cut adds flags to a key code: Ctrl+Q is 0x4000 + 0x51 = 0x4051, and
  // Shift+Ctrl+F3 is 0x2000 + 0x4000 + 0x72 = 0x6072. An empty text is accepted for Modal and
  // ShortCut and stores 0.
  const TRow rows[] = {
      {"Color", "clRed", "clRed", 255},
      {"Color", "255", "clRed", 255},
      {"Color", "clbtnface", "clBtnFace", int32_t(clBtnFace)},
      {"Color", "$00123456", "$00123456", 0x123456},
      {"Alpha", "aclRed", "aclRed", 0xFFFF0000},
      {"Alpha", "$80FF0000", "$80FF0000", 0x80FF0000},
      {"Alpha", "aclTransparent", "aclTransparent", 0x00FFFFFF},
      {"Charset", "ANSI_CHARSET", "ANSI_CHARSET", 0},
      {"Charset", "3", "3", 3},
      {"Modal", "mryes", "mrYes", 6},
      {"Modal", "MRYESTOALL", "mrYesToAll", 14},
      {"Modal", "100", "100", 100},
      {"Modal", "", "mrNone", 0},
      {"ShortCut", "Ctrl+Q", "Ctrl+Q", 0x4051},
      {"ShortCut", "(none)", "(None)", 0},
      {"ShortCut", "", "(None)", 0},
      {"ShortCut", "Shift+Ctrl+F3", "Shift+Ctrl+F3", 0x6072},
      {"Cursor", "crHandPoint", "crHandPoint", crHandPoint},
      {"Cursor", "-7", "crSizeNS", crSizeNS},
      {"Cursor", "5", "5", 5},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(String(r.Member) + " <- \"" + r.Text + "\"");
    // Rebuilds the fixture for each table row, so the change count starts at zero and no earlier
    // value remains; without it the check for one modification would fail on the second row. The
    // editor is declared inside the loop and is released before the next TearDown.
    TearDown();
    SetUp();
    Ref<IPropertyEditor> row = Row(r.Member);
    ASSERT_TRUE(row);
    row->SetStringValue(r.Text);
    EXPECT_EQ(row->GetDisplayValue(), r.Shown); // both components agree
    EXPECT_EQ(FRecorder->Modified, 1);
    const TValue v = row->GetInstanceValues().back();
    // Alpha is compared as unsigned. Read as a signed 32-bit number, 0xFFFF0000 is -65536; the
    // cast to uint32_t turns either form into 4294901760, which is what the table holds.
    EXPECT_EQ(String(r.Member) == "Alpha" ? int64_t(uint32_t(v.AsOrdinal())) : v.AsOrdinal(), r.Stored);
  }
}

TEST_F(TValueEditors, TextsNamingNothingAreRefusedAndWriteNothing) {
  // Starts from Ctrl+Q and not from 0, so that a refused text which nevertheless cleared the
  // short-cut would be noticed.
  FFirst->FShortCut = FSecond->FShortCut = 0x4051;
  ExpectRefused(Row("ShortCut"), "Ctrl+NoSuchKey");
  ExpectRefused(Row("ShortCut"), "junk");
  ExpectRefused(Row("Color"), "clNoSuchColour");
  ExpectRefused(Row("Alpha"), "aclNoSuchColour");
  // Nine hexadecimal digits need more than the 32 bits an ARGB value has, so the text is refused
  // and not cut down.
  ExpectRefused(Row("Alpha"), "$123456789");
  ExpectRefused(Row("Modal"), "mrMaybe");
  ExpectRefused(Row("Cursor"), "crNoSuchCursor");
  EXPECT_EQ(FFirst->FShortCut, 0x4051);
}

TEST_F(TValueEditors, ValuesShownWithoutATypedText) {
  // The values are set in the fields, without an editor. 1 has a name and is shown by it; 15 lies
  // one past mrYesToAll, has none and is shown as a number.
  FFirst->FModal = FSecond->FModal = 1;
  EXPECT_EQ(Row("Modal")->GetDisplayValue(), "mrOk");
  FFirst->FModal = FSecond->FModal = 15;
  EXPECT_EQ(Row("Modal")->GetDisplayValue(), "15");
  FFirst->FCharset = FSecond->FCharset = 200; // no identifier
  EXPECT_EQ(Row("Charset")->GetDisplayValue(), "200");
  EXPECT_EQ(Row("ShortCut")->GetDisplayValue(), "(None)");
  EXPECT_EQ(Row("Alpha")->GetDefaultStringValue(), "aclBlack");
  EXPECT_EQ(Row("Color")->GetDefaultStringValue(), "clBlack");
}

TEST_F(TValueEditors, DropDownLists) {
  const std::vector<String> modal = ListOf(Row("Modal"));
  ASSERT_EQ(modal.size(), 15u);
  // At the three places checked here the index equals the modal result itself: 0, 6 and 14.
  EXPECT_EQ(modal.front(), "mrNone");
  EXPECT_EQ(modal[6], "mrYes");
  EXPECT_EQ(modal.back(), "mrYesToAll");

  const std::vector<String> keys = ListOf(Row("ShortCut"));
  ASSERT_EQ(keys.size(), 109u);
  // Spot checks at the borders of the groups: one entry for none, 26 letters with Ctrl, 26 with
  // Ctrl+Alt, four runs of twelve function keys and eight editing keys, which makes 1 + 26 + 26 +
  // 48 + 8 = 109.
  const std::pair<size_t, const char*> at[] = {
      {0, "(None)"},           {1, "Ctrl+A"},       {26, "Ctrl+Z"},     {27, "Ctrl+Alt+A"}, {52, "Ctrl+Alt+Z"},
      {53, "F1"},              {64, "F12"},         {65, "Ctrl+F1"},    {77, "Shift+F1"},   {89, "Shift+Ctrl+F1"},
      {100, "Shift+Ctrl+F12"}, {101, "Ins"},        {102, "Shift+Ins"}, {103, "Ctrl+Ins"},  {104, "Del"},
      {105, "Shift+Del"},      {106, "Ctrl+Del"},   {107, "Alt+BkSp"},  {108, "Shift+Alt+BkSp"},
  };
  for (const auto& [index, text] : at) EXPECT_EQ(keys[index], text) << index;
  // Every entry reads back to the short-cut it came from.
  const std::vector<uint16_t> values = StandardShortCuts();
  // The list has (None) in front, which is not among the standard short-cuts, so value i belongs
  // to text i + 1.
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(TextToShortCut(keys[i + 1]), values[i]) << keys[i + 1];

  const std::vector<String> excluded = ListOf(Row("Color")), all = ListOf(Row("PlainColor"));
  for (const char* name : {"clBlack", "clRed", "clWhite"}) {
    EXPECT_TRUE(Holds(excluded, name)) << name;
    EXPECT_TRUE(Holds(all, name)) << name;
  }
  for (const char* name : {"clBtnFace", "clWindow", "clDefault", "clNone"}) {
    EXPECT_FALSE(Holds(excluded, name)) << name;
    EXPECT_TRUE(Holds(all, name)) << name;
  }
  EXPECT_EQ(ListOf(Row("Alpha")), GetStandardRGBAColorNames());
  EXPECT_EQ(ListOf(Row("FontName")), Screen->Fonts());
  const std::vector<String> cursors = ListOf(Row("Cursor"));
  EXPECT_TRUE(Holds(cursors, "crHandPoint"));
  EXPECT_EQ(ListOf(Row("Brush")).size(), 8u);
  EXPECT_TRUE(Holds(ListOf(Row("Charset")), "ANSI_CHARSET"));
}

// Runs the dialog twice over one script, first cancelled and then answered with a colour. Starting
// from clGreen, which is neither the default nor the answer, shows whether the cancelled round
// wrote something.
TEST_F(TValueEditors, TheColourDialogWritesOnlyWhatIsAccepted) {
  FFirst->FColor = FSecond->FColor = clGreen;
  Ref<IPropertyEditorDialog> dialog = Row("Color").Query<IPropertyEditorDialog>();
  ASSERT_TRUE(dialog);
  TScriptedDialogs script;
  script.Answer(dkColor, TDialogAnswer::Cancel());
  dialog->Execute(nullptr);
  EXPECT_EQ(FFirst->FColor, clGreen);
  EXPECT_EQ(FRecorder->Modified, 0);
  script.Answer(dkColor, TDialogAnswer::ColorChoice(clRed));
  dialog->Execute(nullptr);
  EXPECT_EQ(FFirst->FColor, clRed);
  EXPECT_EQ(FSecond->FColor, clRed);
  EXPECT_EQ(FRecorder->Modified, 1);
  const std::vector<TDialogRequest> asked = script.Requests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].Color, clGreen); // the dialog starts on the present colour
}

TEST_F(TValueEditors, TheSharedAlphaDialogWritesOnlyOnOk) {
  FFirst->FAlpha = FSecond->FAlpha = 0x80FF0000;
  Ref<IPropertyEditorDialog> dialog = Row("Alpha").Query<IPropertyEditorDialog>();
  ASSERT_TRUE(dialog);
  // The cancelled round has to come first: it leaves 0x80 in place, so the second round also opens
  // at 128. After an accepted round the track bar would open at 64.
  for (TModalResult result : {mrCancel, mrOk}) {
    SCOPED_TRACE(result);
    // Stays at -1 if the timer's code does not run, which fails the check for 128.
    int seenAlpha = -1;
    // Runs inside the dialog's modal loop, which it ends.
    QTimer::singleShot(0, [&] {
      TWYAlphaColorEditForm* form = SharedAlphaColorEditForm();
      seenAlpha = form->AlphaTrackBar->Position();
      // 64 is 0x40 in the alpha byte, so accepting turns 0x80FF0000 into 0x40FF0000 with the
      // colour bytes unchanged.
      form->AlphaTrackBar->SetPosition(64);
      form->SetModalResult(result);
    });
    dialog->Execute(nullptr);
    EXPECT_EQ(seenAlpha, 128); // opened on the present value
    EXPECT_EQ(FFirst->FAlpha, result == mrOk ? 0x40FF0000u : 0x80FF0000u);
    EXPECT_EQ(FSecond->FAlpha, FFirst->FAlpha);
  }
  EXPECT_EQ(FRecorder->Modified, 1);
}

TEST_F(TValueEditors, TheFontDialogsChoiceIsCopiedIntoEveryFont) {
  // Just the first font is prepared; the dialog is expected to be preset from it, and the choice
  // then has to overwrite both fonts, whatever the second one held.
  FFirst->FFont->SetName("DejaVu Sans");
  FFirst->FFont->SetSize(9);
  TFont* const firstFont = FFirst->FFont;
  Ref<IPropertyEditorDialog> dialog = Row("Font").Query<IPropertyEditorDialog>();
  ASSERT_TRUE(dialog);
  TScriptedDialogs script;
  script.Answer(dkFont, TDialogAnswer::Cancel());
  dialog->Execute(nullptr);
  EXPECT_EQ(FFirst->FFont->Name(), "DejaVu Sans");
  EXPECT_EQ(FRecorder->Modified, 0);
  script.Answer(dkFont, TDialogAnswer::FontChoice("DejaVu Serif", 14, TFontStyles{fsBold}, clRed));
  dialog->Execute(nullptr);
  for (TVEComp* c : {FFirst, FSecond}) {
    EXPECT_EQ(c->FFont->Name(), "DejaVu Serif");
    EXPECT_EQ(c->FFont->Size(), 14);
    EXPECT_TRUE(c->FFont->Style().Contains(fsBold));
    EXPECT_EQ(c->FFont->Color(), clRed);
  }
  EXPECT_EQ(FFirst->FFont, firstFont); // copied, not replaced
  EXPECT_EQ(FRecorder->Modified, 1);
  const std::vector<TDialogRequest> asked = script.Requests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].FontName, "DejaVu Sans"); // preset with the first font
  EXPECT_EQ(asked[0].FontSize, 9);
  EXPECT_TRUE(asked[0].FontOptions.Contains(fdForceFontExist));
}

TEST_F(TValueEditors, FontHeightsAreMeasuredOncePerName) {
  int measured = 0;
  // Gives the sample text (ABC) a height of 21 and other texts 13, so a row height of 21 shows
  // that the sample was measured. The counter tells whether a later request was answered without
  // measuring.
  const TCXTextMeasurer old = SetCXTextMeasurer([&](const TCXFont&, const String& AText) {
    ++measured;
    return TCXSizeF{6.0f * float(AText.size()), AText == "(ABC)" ? 21.0f : 13.0f};
  });
  Ref<IPropertyEditorListDraw> draw = Row("FontName").Query<IPropertyEditorListDraw>();
  ASSERT_TRUE(draw);
  CXBitmap image = TCXBitmap::Create(10, 10);
  TCXGraphics g(image);
  TCXSize size{10, 14};
  draw->ListGetSize(TValue::From(String("DejaVu Sans")), g, MakePaintObjects(), nullptr, size);
  EXPECT_EQ(size.Height, 21);
  const int first = measured;
  EXPECT_GT(first, 0);
  // The incoming height is now above the measured one: keeping the larger of the two would give 40
  // here, while in the first request it would have given 21 as well.
  TCXSize again{10, 40};
  draw->ListGetSize(TValue::From(String("DejaVu Sans")), g, MakePaintObjects(), nullptr, again);
  EXPECT_EQ(again.Height, 21); // the cached height, whatever came in
  EXPECT_EQ(measured, first);
  TCXSize other{10, 14};
  draw->ListGetSize(TValue::From(String("DejaVu Serif")), g, MakePaintObjects(), nullptr, other);
  EXPECT_GT(measured, first);
  SetCXTextMeasurer(old);
}

TEST_F(TValueEditors, ACursorButtonWritesTheCursorItCarries) {
  // The bar skips names without a cursor, so a button's index in the bar
  // is not its index among the names: the button's value decides.
  Ref<IPropertyEditor> keep = Row("Cursor");
  auto* row = dynamic_cast<TCursorPropertyEditor*>(keep->GetInstance());
  ASSERT_TRUE(row);
  row->FormButtonClick(0, crHandPoint);
  EXPECT_EQ(FFirst->FCursor, crHandPoint);
  EXPECT_EQ(FSecond->FCursor, crHandPoint);
  row->FormButtonClick(3, crSizeNS);
  EXPECT_EQ(FFirst->FCursor, crSizeNS);
}

TEST_F(TValueEditors, EveryValueTypeHasItsEditor) {
  const std::pair<const char*, TClass> rows[] = {
      {"Color", TColorPropertyEditor::ClassInfo()},
      {"Alpha", TAlphaColorPropertyEditor::ClassInfo()},
      {"FontName", TFontNamePropertyEditor::ClassInfo()},
      {"Charset", TFontCharsetPropertyEditor::ClassInfo()},
      {"Modal", TModalResultPropertyEditor::ClassInfo()},
      {"ShortCut", TShortCutPropertyEditor::ClassInfo()},
      {"Cursor", TCursorPropertyEditor::ClassInfo()},
      {"Brush", TBrushStylePropertyEditor::ClassInfo()},
      {"Pen", TPenStylePropertyEditor::ClassInfo()},
      {"Font", TFontPropertyEditor::ClassInfo()},
  };
  for (const auto& [member, cls] : rows) EXPECT_EQ(EditorClassOf(member), cls) << member;
}

TEST_F(TValueEditors, InplaceFormsWriteWhatTheyShowAndFollowTheValue) {
  Ref<TDTUIUpdate> ui(TDTUIUpdate::Create());
  auto show = [&](const Ref<IPropertyEditor>& ARow) {
    Ref<IPropertyEditorInplace> inplace = ARow.Query<IPropertyEditorInplace>();
    EXPECT_TRUE(inplace);
    return inplace ? inplace->ShowInplace(nullptr, nullptr, TCXRect{0, 0, 392, 17}, Ref<IMemberUIUpdate>(ui.Get()))
                   : Ref<IInplaceForm>();
  };
  Ref<IPropertyEditor> color = Row("Color");
  Ref<IInplaceForm> shown = show(color);
  auto* form = dynamic_cast<TColorInplaceForm*>(shown->GetForm());
  ASSERT_TRUE(form);
  // Entering and leaving the editor bracket the slider moves: two moves between them give one
  // Begin and one End, though the view is invalidated twice. Green is not touched and stays 0 from
  // clBlack, hence RGB(200, 0, 10).
  form->OnEditorEnter(form);
  form->TrackBarRed->SetPosition(200);
  form->TrackBarBlue->SetPosition(10);
  form->OnEditorLeave(form);
  EXPECT_EQ(FFirst->FColor, RGB(200, 0, 10));
  EXPECT_EQ(FSecond->FColor, RGB(200, 0, 10));
  EXPECT_EQ(FRecorder->Begin, 1);
  EXPECT_EQ(FRecorder->End, 1);
  EXPECT_EQ(ui->Invalidated, 2);
  color->SetStringValue("clLime");
  EXPECT_EQ(form->GetColor(), clLime); // the form follows a typed value

  // The ARGB row shows its colour form, not the Cardinal base's bar.
  Ref<IInplaceForm> alpha = show(Row("Alpha"));
  ASSERT_TRUE(dynamic_cast<TAlphaColorInplaceForm*>(alpha->GetForm()));

  Ref<IPropertyEditor> brush = Row("Brush");
  Ref<IInplaceForm> bar = show(brush);
  auto* buttons = dynamic_cast<TEnumCanvasInplaceForm*>(bar->GetForm());
  ASSERT_TRUE(buttons);
  ASSERT_EQ(buttons->ButtonCount(), 8);
  EXPECT_TRUE(buttons->Buttons(0)->Down()); // bsSolid, the present value
  EXPECT_EQ(buttons->Buttons(0)->Glyph()->Width(), 18); // the default's highlight glyph
  EXPECT_EQ(buttons->Buttons(1)->Glyph()->Width(), 17);
  // Button 6 carries the value of bsCross. The click writes it and presses the button; the typed
  // bsClear then has to release it again and press button 1.
  buttons->OnButtonClick(6, 6);
  EXPECT_EQ(FFirst->FBrush, bsCross);
  EXPECT_TRUE(buttons->Buttons(6)->Down());
  brush->SetStringValue("bsClear");
  EXPECT_TRUE(buttons->Buttons(1)->Down());
  EXPECT_FALSE(buttons->Buttons(6)->Down());

  // One cursor button per named cursor the screen draws; the present one down.
  FFirst->FCursor = FSecond->FCursor = crHandPoint;
  Ref<IInplaceForm> cursors = show(Row("Cursor"));
  auto* cursorBar = dynamic_cast<TEnumCanvasInplaceForm*>(cursors->GetForm());
  ASSERT_TRUE(cursorBar);
  int32_t drawn = 0;
  GetCursorValues([&](const String& AName) { drawn += Screen->Cursors(StringToCursor(AName)) != 0; });
  EXPECT_EQ(cursorBar->ButtonCount(), drawn);
  for (int32_t i = 0; i < cursorBar->ButtonCount(); ++i)
    EXPECT_EQ(cursorBar->Buttons(i)->Down(), cursorBar->Buttons(i)->Tag() == crHandPoint) << i;
}

// ---------------------------------------------------------------------------
// Goldens

constexpr int32_t kListHeight = 36;

TEST_F(TValueEditors, ColourBoxesInRowsAndLists) {
  TFixedMeasurer fixed;
  // Ten places: three PlainColor rows, three Alpha rows and the four list entries further down.
  TRowSheet sheet(10);
  for (TColor c : {TColor(clWhite), TColor(clNavy), TColor(clBtnFace)}) {
    FFirst->FPlainColor = FSecond->FPlainColor = c;
    sheet.Row(Row("PlainColor"));
  }
  for (TAlphaColor c : {0xFFFFFFFFu, 0xFF000080u, 0x80FF0000u}) {
    FFirst->FAlpha = FSecond->FAlpha = c;
    sheet.Row(Row("Alpha"));
  }
  // List entries: the default (clBlack, aclBlack) in bold, a dark colour
  // outlined silver, a selected dark ARGB colour outlined white.
  sheet.Entry(Row("Color"), "clBlack", false);
  sheet.Entry(Row("Color"), "clNavy", false);
  sheet.Entry(Row("Alpha"), "aclBlack", false);
  sheet.Entry(Row("Alpha"), "aclNavy", true);
  EXPECT_TRUE(KVTest::MatchesGoldenPng(sheet.Shot(), KV_FIXTURES, "value-editor-colours.png"));
}

TEST_F(TValueEditors, CursorBrushAndPenSamples) {
  TFixedMeasurer fixed;
  // Six places: one cursor, two brush styles and three pen styles.
  TRowSheet rows(6);
  FFirst->FCursor = FSecond->FCursor = crHandPoint;
  rows.Row(Row("Cursor"));
  for (TBrushStyle s : {bsClear, bsCross}) {
    FFirst->FBrush = FSecond->FBrush = s;
    rows.Row(Row("Brush"));
  }
  for (TPenStyle s : {psClear, psDash, psSolid}) {
    FFirst->FPen = FSecond->FPen = s;
    rows.Row(Row("Pen"));
  }
  EXPECT_TRUE(KVTest::MatchesGoldenPng(rows.Shot(), KV_FIXTURES, "value-editor-samples.png"));

  // A second sheet with taller places takes the list entries of the same three editors, two for
  // each; the cursor and the pen also cover the selected state.
  TRowSheet list(6, kListHeight);
  list.Entry(Row("Cursor"), "crDefault", false);
  list.Entry(Row("Cursor"), "crHandPoint", true);
  list.Entry(Row("Brush"), "bsSolid", false);
  list.Entry(Row("Brush"), "bsDiagCross", false);
  list.Entry(Row("Pen"), "psClear", false);
  list.Entry(Row("Pen"), "psDot", true);
  EXPECT_TRUE(KVTest::MatchesGoldenPng(list.Shot(), KV_FIXTURES, "value-editor-sample-lists.png"));
}

TEST_F(TValueEditors, FontNameEntriesShowTheirSample) {
  TFixedMeasurer fixed;
  // The middle entry is drawn selected, so the picture covers both states of the sample.
  TRowSheet list(3, 20);
  list.Entry(Row("FontName"), "DejaVu Sans", false);
  list.Entry(Row("FontName"), "DejaVu Serif", true);
  list.Entry(Row("FontName"), "DejaVu Sans Mono", false);
  EXPECT_TRUE(KVTest::MatchesGoldenPng(list.Shot(), KV_FIXTURES, "value-editor-font-names.png"));
}

} // namespace
