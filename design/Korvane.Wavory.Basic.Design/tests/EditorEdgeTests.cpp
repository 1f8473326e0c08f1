// Property and component editors and the strings dialog at the edges of what
// they edit: references of a narrower class, lines that are empty or many, a
// component freed under its editor's verbs.
#include "DesignTestSupport.h"
#include "System.DateUtils.h"
#include "Korvane.AdvancedStringsEditorFormUnit.h"
#include "Korvane.Design.ListSelectDialog.h"
#include "Vcl.Dialogs.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

class TEditorEdgeTest : public TMiniInspector {};

// Types AText into ARow: accepted when AError is nil, else refused with it.
void ExpectWritten(const Ref<IPropertyEditor>& ARow, const char* AText, const char* AError) {
  try {
    ARow->SetStringValue(AText);
    EXPECT_EQ(AError, nullptr) << "accepted";
  } catch (const EDesignPropertyError& e) {
    EXPECT_EQ(e.Message(), AError ? String(AError) : String("(accepted)"));
  }
}

// A component that refers to a peer of the test's component class only.
class TDTPeerHolder : public TComponent {
  KV_CLASS_INLINE(TDTPeerHolder, TComponent)
public:
  using TComponent::TComponent;
  TDTComp* FPeer = nullptr;
};
KV_PUBLISHED(TDTPeerHolder) { Published.Property("Peer", &TDTPeerHolder::FPeer); }

TEST_F(TEditorEdgeTest, AComponentReferenceTakesOnlyComponentsOfItsClass) {
  TDTPeerHolder* holder = TDTPeerHolder::Create(FRoot);
  holder->SetName("Holder");
  TComponent* plain = TComponent::Create(FRoot);
  plain->SetName("Plain");
  Ref<IPropertyEditor> peer = CreateMemberEditor(TComponentPropertyEditor::ClassInfo(), holder, nullptr,
                                                 Ref<IDesigner>(FDesigner.Get()), nullptr, "Peer")
                                  .Query<IPropertyEditor>();
  ASSERT_TRUE(peer);
  // Holder and Plain are components of the diagram, but no TDTComp.
  EXPECT_EQ(peer.Query<IPropertyEditorDropDownStringList>()->GetStringListValues(),
            (std::vector<String>{"First", "Second"}));
  for (const char* name : {"Plain", "Holder"}) {
    SCOPED_TRACE(name);
    try {
      peer->SetStringValue(name);
      ADD_FAILURE() << "accepted";
    } catch (const EDesignPropertyError& e) {
      EXPECT_EQ(e.Message(), String("Component '") + name + "' is not a TDTComp");
    }
    EXPECT_EQ(holder->FPeer, nullptr);
    EXPECT_EQ(FRecorder->Modified, 0);
  }
  peer->SetStringValue("Second");
  EXPECT_EQ(holder->FPeer, FSecond);
  EXPECT_EQ(peer->GetDisplayValue(), "Second");
  peer->SetStringValue("(none)");
  EXPECT_EQ(holder->FPeer, nullptr);
}

// A wide character row takes any one character typed, as its code point; an
// 8-bit row still takes one byte only.
TEST_F(TEditorEdgeTest, AWideCharacterIsTypedAsAnyOneCharacter) {
  struct TRow {
    const char* Member;
    const char* Text;
    int32_t Code;       // the first component's code afterwards
    const char* Error;  // the refusal, or nullptr
  };
  const TRow rows[] = {
      {"WCh", "\xC3\xA9", 0xE9, nullptr},              // e acute
      {"WCh", "\xE2\x82\xAC", 0x20AC, nullptr},       // the euro sign
      {"WCh", "\xEF\xBF\xBD", 0xFFFD, nullptr},       // the replacement character
      {"WCh", "#8364", 0x20AC, nullptr},
      {"WCh", "\xF0\x9F\x98\x80", 'a', "Value must be between 0 and 65535"}, // beyond the wide range
      {"WCh", "\xC3\xA9\xC3\xA9", 'a', "Invalid property value"},           // two characters
      {"WCh", "\xC3" "A", 'a', "Invalid property value"},                       // a broken sequence
      {"WCh", "\xC0\xA0", 'a', "Invalid property value"},                      // an overlong blank
      {"WCh", "\xED\xA0\x80", 'a', "Invalid property value"},                 // a lone surrogate
      {"Ch", "\xC3\xA9", 'a', "Invalid property value"},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(testing::PrintToString(String(r.Member) + " <- " + r.Text));
    TearDown();
    SetUp();
    Ref<IPropertyEditor> row = Row(r.Member);
    ASSERT_TRUE(row);
    ExpectWritten(row, r.Text, r.Error);
    const int32_t code = String(r.Member) == "WCh" ? int32_t(FFirst->FWCh) : int32_t(uint8_t(FFirst->FCh));
    EXPECT_EQ(code, r.Code);
    EXPECT_EQ(int32_t(FSecond->FWCh), int32_t(FFirst->FWCh));
  }
}

// The Year row of 29 February: a year without one gets the 28th, as the
// Month row does; the time of day stays.
TEST_F(TEditorEdgeTest, TheYearOfALeapDayInAYearWithoutOneIsItsMonthsLastDay) {
  struct TCase {
    const char* Year;
    int Day;
  };
  for (const TCase& c : {TCase{"2021", 28}, TCase{"2024", 29}, TCase{"1900", 28}, TCase{"2000", 29}}) {
    SCOPED_TRACE(c.Year);
    FFirst->FWhen = EncodeDateTime(2020, 2, 29, 13, 45, 10, 250);
    FSecond->FWhen = EncodeDate(2019, 7, 1);
    Ref<IPropertyEditor> when = Row("When"); // the parts' parent row lives while they do
    Ref<IPropertyEditor> year = when.Query<ISubPropertyEditors>()->GetPropertyEditors()->GetItem(0);
    ASSERT_EQ(year->GetName(), "Year");
    year->SetStringValue(c.Year);
    for (TDTComp* comp : {FFirst, FSecond}) {
      uint16_t y, m, d, h, n, sec, ms;
      DecodeDateTime(comp->FWhen, y, m, d, h, n, sec, ms);
      EXPECT_EQ(std::make_tuple(int(y), int(m), int(d), int(h), int(n), int(sec), int(ms)),
                std::make_tuple(std::stoi(c.Year), 2, c.Day, 13, 45, 10, 250));
    }
  }
}

// The milliseconds of a time text are those of one second: a count beyond
// refuses the text and writes nothing (65536 wrapped to 0 before).
TEST_F(TEditorEdgeTest, ATimeTakesMillisecondsOfOneSecondOnly) {
  struct TRow {
    const char* Member;
    const char* Text;
    const char* Shown; // afterwards
    const char* Error; // the refusal, or nullptr
  };
  const TRow rows[] = {
      {"Clock", "12:00:00 (999 mS)", "12:00:00 PM (999 mS)", nullptr},
      {"Clock", "12:00:00 (0 mS)", "12:00:00 PM (0 mS)", nullptr},
      {"Clock", "12:00:00 (65536 mS)", "12:00:00 AM (0 mS)", "'12:00:00 (65536 mS)' is not a valid time"},
      {"Clock", "12:00:00 (65537 mS)", "12:00:00 AM (0 mS)", "'12:00:00 (65537 mS)' is not a valid time"},
      {"Clock", "12:00:00 (1000 mS)", "12:00:00 AM (0 mS)", "'12:00:00 (1000 mS)' is not a valid time"},
      {"Clock", "12:00:00 (-1 mS)", "12:00:00 AM (0 mS)", "'12:00:00 (-1 mS)' is not a valid time"},
      {"Clock", "12:00:00 (x mS)", "12:00:00 AM (0 mS)", "'12:00:00 (x mS)' is not a valid time"},
      {"When", "1/1/2020 12:00:00 (65600 mS)", "12/30/1899 12:00:00 AM (0 mS)",
       "'1/1/2020 12:00:00 (65600 mS)' is not a valid date and time"},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(String(r.Member) + " <- " + r.Text);
    TearDown();
    SetUp();
    Ref<IPropertyEditor> row = Row(r.Member);
    ASSERT_TRUE(row);
    ExpectWritten(row, r.Text, r.Error);
    EXPECT_EQ(row->GetDisplayValue(), r.Shown);
    EXPECT_EQ(FRecorder->Modified, r.Error ? 0 : 1);
  }
}

// A Currency variant shows currency text, and that text written back keeps
// the variant a Currency of the same value (it turned into a string).
TEST_F(TEditorEdgeTest, ACurrencyVariantReadsBackWhatItShows) {
  struct TCase {
    double Value;
    const char* Shown;
  };
  Ref<IPropertyEditor> row = Row("Var");
  for (const TCase& c : {TCase{1.5, "$1.50"}, TCase{1234.5, "$1,234.50"}, TCase{-1.5, "($1.50)"}, TCase{0, "$0.00"},
                         TCase{1e12, "$1,000,000,000,000.00"}}) {
    SCOPED_TRACE(c.Shown);
    for (TDTComp* comp : {FFirst, FSecond}) comp->FVar = VarAsType(Variant(c.Value), varCurrency);
    EXPECT_EQ(row->GetDisplayValue(), c.Shown);
    row->SetStringValue(row->GetDisplayValue());
    for (TDTComp* comp : {FFirst, FSecond}) {
      EXPECT_EQ(comp->FVar.VarType(), varCurrency);
      EXPECT_EQ(comp->FVar.AsDouble(), c.Value);
    }
  }
  // Amounts beyond a double's fifteen digits show their own cents and read back
  // as the amount shown: the largest Currency is 922337203685477.5807.
  for (const auto& [units, shown] : {std::pair<int64_t, const char*>{INT64_MAX, "$922,337,203,685,477.58"},
                                     {-9000000000000001500, "($900,000,000,000,000.15)"}}) {
    SCOPED_TRACE(shown);
    for (TDTComp* comp : {FFirst, FSecond}) comp->FVar = Variant::FromCurrencyUnits(units);
    EXPECT_EQ(row->GetDisplayValue(), shown);
    row->SetStringValue(row->GetDisplayValue());
    EXPECT_EQ(FFirst->FVar.VarType(), varCurrency);
    EXPECT_EQ(VarToStr(FFirst->FVar), VarToStr(Variant::FromCurrencyUnits(units / 100 * 100)));
  }
  // A text without the symbol, or that is no amount, stays a string.
  for (const char* text : {"2.5", "$abc"}) {
    SCOPED_TRACE(text);
    FFirst->FVar = VarAsType(Variant(1.0), varCurrency);
    row->SetStringValue(text);
    EXPECT_EQ(FFirst->FVar.VarType(), varUString);
    EXPECT_EQ(VarToStr(FFirst->FVar), text);
  }
}

// A Date variant takes only text of a date it can show: a number beyond the
// years 1 to 9999 (or no number) stays the text it was, and the row shows it.
TEST_F(TEditorEdgeTest, ADateVariantTakesOnlyADateItCanShow) {
  Ref<IPropertyEditor> row = Row("Var");
  for (const char* text : {"1e10", "-1e6", "nan", "inf", "2958466"}) {
    SCOPED_TRACE(text);
    for (TDTComp* comp : {FFirst, FSecond}) comp->FVar = Variant::FromDate(EncodeDate(2024, 2, 29));
    row->SetStringValue(text);
    EXPECT_EQ(FFirst->FVar.VarType(), varUString);
    String shown;
    EXPECT_NO_THROW(shown = row->GetDisplayValue());
    EXPECT_EQ(shown, text);
  }
  // A number within the years still becomes that date.
  for (TDTComp* comp : {FFirst, FSecond}) comp->FVar = Variant::FromDate(EncodeDate(2024, 2, 29));
  row->SetStringValue("2958465.5");
  EXPECT_EQ(FFirst->FVar.VarType(), varDate);
  EXPECT_EQ(row->GetDisplayValue(), DateTimeToStr(2958465.5));
}

// OK with no edit hands back the very lines the dialog was given: empty ones
// wherever they stand, and a text of a hundred thousand lines.
TEST(StringsDialogLines, OkWithoutAnEditGivesBackTheSameLines) {
  std::vector<String> many;
  for (int32_t i = 0; i < 100000; ++i) many.push_back(i % 7 ? "line " + IntToStr(i) : String());
  struct TCase {
    const char* Name;
    std::vector<String> Lines;
  };
  const TCase cases[] = {
      {"empty first lines", {"", "", "x"}},
      {"an empty line then text", {"", "b"}},
      {"empty last lines", {"a", "", ""}},
      {"empty lines only", {"", ""}},
      {"non-ASCII text", {"gr\xC3\xBC\xC3\x9F", "", "\xE2\x82\xAC 5"}},
      {"a non-breaking space and a line separator", {"a\xC2\xA0" "b", "x\xE2\x80\xA8y"}},
      {"no line", {}},
      {"many lines", many},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Ref<IStringArrayList> list(TStringArrayList::CreateArray(c.Lines));
    WhenShown<TAdvancedStringsEditorForm>([](TAdvancedStringsEditorForm* AForm) { AForm->OKButton->Click(); });
    EXPECT_TRUE(TAdvancedStringsEditorForm::Execute("Lines", list));
    EXPECT_TRUE(list->ToArray() == c.Lines) << list->GetCount() << " lines";
  }
}

// The multi-line string row: the dialog confirmed without an edit writes
// each selected component the first one's value exactly as it was.
TEST_F(TEditorEdgeTest, AMultiLineStringConfirmedWithoutAnEditIsUnchanged) {
  Ref<IPropertyEditorDialog> dialog = Row("Note").Query<IPropertyEditorDialog>();
  ASSERT_TRUE(dialog);
  for (const char* value : {"a\n", "a\n\n", "\n", "a\r\nb", "a\r\nb\r\n", "\nb", "plain", "",
                            "a\r\nb\nc", "a\nb\r\n", "a\rb", "a\r"}) {
    SCOPED_TRACE(testing::PrintToString(String(value)));
    FFirst->FNote = value;
    FSecond->FNote = "other";
    WhenShown<TAdvancedStringsEditorForm>([](TAdvancedStringsEditorForm* AForm) { AForm->OKButton->Click(); });
    dialog->Execute(nullptr);
    EXPECT_EQ(FFirst->FNote, value);
    EXPECT_EQ(FSecond->FNote, value);
  }
}

// A component whose verbs ask first: one runs a method, one opens a property.
class TDTVerbComp : public TComponent {
  KV_CLASS_INLINE(TDTVerbComp, TComponent)
public:
  using TComponent::TComponent;
  String FText;
  int32_t Runs = 0;
  void Run() { ++Runs; }
};
KV_PUBLISHED(TDTVerbComp) {
  Published.Attr<ComponentEditorEntriesDesignAttribute>(true)
      .Property("Text", &TDTVerbComp::FText)
      .Attr<ComponentEditorEntryDesignAttribute>("&Text ...")
      .Attr<ComponentEditorEntryDesignConfirmationAttribute>("Edit it?")
      .Method("Run", &TDTVerbComp::Run)
      .Attr<ComponentEditorEntryDesignAttribute>("&Run")
      .Attr<ComponentEditorEntryDesignConfirmationAttribute>("Run it?");
}

// Answers Yes to every question, after running a step (the user's Yes comes
// after whatever happened while the question was shown).
class TYesAfter : public TDialogBackEnd {
public:
  explicit TYesAfter(TProc<> AStep) : FStep(std::move(AStep)), FPrevious(SetDialogBackEnd(this)) {}
  ~TYesAfter() override { SetDialogBackEnd(FPrevious); }
  TDialogAnswer Run(const TDialogRequest&) override {
    ++Asked;
    if (FStep) FStep();
    return TDialogAnswer::Button(mrYes);
  }
  int Asked = 0;

private:
  TProc<> FStep;
  TDialogBackEnd* FPrevious;
};

// A verb whose component is freed while it asks, or before it is chosen, does
// nothing and is greyed; the component's own verbs ran on the freed object.
TEST_F(TEditorEdgeTest, AVerbOfAFreedComponentDoesNothing) {
  for (const char* verb : {"&Run", "&Text ..."}) {
    for (bool whileAsking : {true, false}) {
      SCOPED_TRACE(String(verb) + (whileAsking ? ", freed while asking" : ", freed before"));
      TDTVerbComp* comp = TDTVerbComp::Create(FRoot);
      Ref<IComponentEditor> editor(TComponentEditor::Create(comp, Ref<IDesigner>(FDesigner.Get())));
      Ref<IComponentEditorMenuItems> items = editor->GetMenuItems();
      Ref<IComponentEditorMenuItem> item;
      for (int32_t i = 0; i < items->GetCount(); ++i)
        if (items->GetItem(i)->GetText() == verb) item = items->GetItem(i);
      ASSERT_TRUE(item);
      TYesAfter yes(whileAsking ? TProc<>([&] { FreeObject(comp); }) : TProc<>());
      if (!whileAsking) FreeObject(comp);
      const int modified = FRecorder->Modified;
      item->Execute();
      EXPECT_EQ(yes.Asked, 1);
      EXPECT_EQ(FRecorder->Modified, modified);
      EXPECT_EQ(static_cast<TComponentEditor*>(editor.Get())->GetComponent(), nullptr);
      if (Ref<IComponentEditorOptionalMenuItem> optional = item.Query<IComponentEditorOptionalMenuItem>()) {
        EXPECT_FALSE(optional->GetEnabled());
      }
      EXPECT_FALSE(editor->Execute());
    }
  }
}

// The name the user chose stays chosen while the filter changes, also beside
// a name that differs from it in case only.
TEST(ListSelectDialogFilter, TheChosenNameStaysChosenBesideOneThatDiffersInCase) {
  TOwnedObject<TKorvaneListSelectDialogForm> form(TKorvaneListSelectDialogForm::Create(nullptr));
  for (const char* name : {"Abc", "abc", "xyz", "ABC"}) form->FLPListBoxItems->Add(name);
  struct TCase {
    int32_t Chosen;
    const char* Filter;
    const char* Kept;
  };
  for (const TCase& c : {TCase{1, "b", "abc"}, TCase{3, "c", "ABC"}, TCase{0, "a", "Abc"}, TCase{2, "b", "Abc"}}) {
    SCOPED_TRACE(c.Filter);
    WhenShown<TKorvaneListSelectDialogForm>([&](TKorvaneListSelectDialogForm* F) {
      F->FilterEdit->SetText("");
      F->ListBox->SetItemIndex(c.Chosen);
      F->FilterEdit->SetText(c.Filter);
      EXPECT_EQ(F->GetSelection(), c.Kept);
      F->OKButton->Click();
    });
    EXPECT_TRUE(form->Execute("Pick", ""));
    EXPECT_EQ(form->GetSelection(), c.Kept);
  }
}

} // namespace
