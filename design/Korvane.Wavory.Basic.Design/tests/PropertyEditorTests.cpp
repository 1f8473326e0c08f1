// The property editors in a headless mini inspector: two selected components
// on a fixed owner, rows chosen by the registry, a recording listener.
#include <cfloat>

#include "CollectionTestClasses.h"
#include "DesignTestSupport.h"
#include "System.DateUtils.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

// Adds nothing to the base fixture; the subclass only gives these tests their own suite name.
// FRoot, FFirst, FSecond, FDesigner, FRecorder and Row() all come from TMiniInspector.
class TPropertyEditorTest : public TMiniInspector {};

// Feeds one text per table row to a fresh property row and checks three things together: the text
// shown afterwards, the error if one is due, and how many changes were reported. An accepted write
// reports one change although two components are written, and a refused one reports none.
TEST_F(TPropertyEditorTest, TextIsParsedClampedAndWrittenToEverySelectedComponentOnce) {
  // For a refused text, Shown is the value the member starts with, which proves that the refusal
  // left it alone: "12a" typed into Count leaves "0", and "1abc" typed into Ident leaves "id".
  struct TRow {
    const char* Member;
    const char* Text;
    const char* Shown;  // the row's display text afterwards
    const char* Error;  // the refusal, or nullptr
  };
  // Integers outside the limits are clamped, so 300 in Level becomes 255 and -5 becomes 0, while a
  // character code outside its range is an error, as with "#300" in Ch. A single character stands
  // for itself, so "5" in Ch is the digit and not code 5; a code needs a "#", "$" or "0x" prefix.
  // The display of Ch turns control characters and the blank back into codes ("#9", "#32"),
  // whereas WCh puts its character in quotes.
  const TRow rows[] = {
      {"Level", "300", "255", nullptr},
      {"Level", "-5", "0", nullptr},
      {"Level", "abc", "0", "Invalid property value"},
      {"Big", "4294967295", "4294967295", nullptr},
      {"Big", "-1", "0", nullptr},
      {"Count", "12", "12", nullptr},
      {"Count", "12a", "0", "Invalid property value"},
      {"Limited", "20", "10", nullptr},
      {"Limited", "0", "1", nullptr},
      {"Ch", "#65", "A", nullptr},
      {"Ch", "$41", "A", nullptr},
      {"Ch", "0x41", "A", nullptr},
      {"Ch", "5", "5", nullptr},
      {"Ch", "#9", "#9", nullptr},
      {"Ch", " ", "#32", nullptr},
      {"Ch", "", "#0", nullptr},
      {"Ch", "AB", "a", "Invalid property value"},
      {"Ch", "#300", "a", "Value must be between 0 and 255"},
      {"WCh", "#65", "'A'", nullptr},
      {"WCh", " ", "' '", nullptr},
      {"WCh", "0x41", "'A'", nullptr},
      {"Mode", "dmB", "dmB", nullptr},
      {"Mode", "dmZ", "dmA", "Invalid property value"},
      {"Gain", "1.5", "1.5", nullptr},
      {"Single", "0.1", "0.1", nullptr},
      {"Single", "1e39", "0", "Invalid property value"},
      // Floats as the ordinals: clamped to the member's limits (not to its
      // suggested range), else to the float type's range; no infinities.
      {"Ratio", "1e308", "100", nullptr},
      {"Ratio", "-3", "0", nullptr},
      {"Ratio", "15.5", "15.5", nullptr},
      {"Ratio", "75", "75", nullptr},
      {"Ratio", "INF", "50", "'INF' is not a valid floating point value"},
      {"Ratio", " -inf ", "50", "'-inf' is not a valid floating point value"},
      {"Ratio", "NAN", "50", "'NAN' is not a valid floating point value"},
      {"Gain", "1e308", "1E308", nullptr},
      {"Gain", "inf", "0", "'inf' is not a valid floating point value"},
      {"Gain", "nan", "0", "'nan' is not a valid floating point value"},
      {"Single", "-INF", "0", "'-INF' is not a valid floating point value"},
      {"Money", "1e20", "922337203685477.6", nullptr},
      {"Ident", " my-name ", "my_name", nullptr},
      {"Ident", "_1", "_1", nullptr},
      {"Ident", "1abc", "id", "'1abc' is not a valid identifier"},
      {"Ident", "a.b", "id", "'a.b' is not a valid identifier"},
      {"Ident", "   ", "id", "Component Name can't be empty"},
      {"Clock", "12:30:15 (250 mS)", "12:30:15 PM (250 mS)", nullptr},
      {"Clock", "12:30:15 PM (250 mS)", "12:30:15 PM (250 mS)", nullptr},
      {"Clock", "12:30:15", "12:30:15 PM (0 mS)", nullptr},
      {"Clock", "junk", "12:00:00 AM (0 mS)", "'junk' is not a valid time"},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(String(r.Member) + " <- \"" + r.Text + "\"");
    // The framework runs SetUp and TearDown once per test, not once per table row, so the fixture
    // is rebuilt by hand to give each row the initial values and a change count of zero. TearDown
    // comes first because it closes the state left by the previous SetUp; the last SetUp is closed
    // by the framework's own TearDown.
    TearDown();
    SetUp();
    // The row must be made after the rebuild, since the rebuild replaces the components. Being
    // local to the loop body, it is released before the next pass tears the fixture down.
    Ref<IPropertyEditor> row = Row(r.Member);
    ASSERT_TRUE(row);
    if (r.Error) {
      try {
        row->SetStringValue(r.Text);
        // Reached only if the write returned normally. Just EDesignPropertyError is caught here,
        // so an exception of an unrelated type leaves the test and fails it instead of passing as
        // a refusal.
        ADD_FAILURE() << "accepted";
      } catch (const EDesignPropertyError& e) {
        EXPECT_EQ(String(e.Message()), r.Error);
      }
      EXPECT_EQ(FRecorder->Modified, 0);
    } else {
      // An unexpected refusal is recorded and the loop goes on, so one bad table row does not hide
      // the results of those after it.
      try {
        row->SetStringValue(r.Text);
      } catch (const Exception& e) {
        ADD_FAILURE() << "refused: " << e.Message();
      }
      EXPECT_EQ(FRecorder->Modified, 1);
    }
    EXPECT_EQ(row->GetDisplayValue(), r.Shown); // both components agree
    // There is one text per selected component even when they agree; it is GetDisplayValue that
    // folds equal texts into one, so Count shows "12" and not "12;12".
    EXPECT_EQ(row->GetDisplayValues().size(), 2u);
  }
}

TEST_F(TPropertyEditorTest, DifferingValuesAreJoinedAndAFixedListIgnoresOtherTexts) {
  // Set directly on the field, behind the designer's back, so it does not add to the Modified
  // count that is checked further down.
  FSecond->FCount = 7;
  EXPECT_EQ(Row("Count")->GetDisplayValue(), "0;7");
  Ref<IPropertyEditor> fixed = Row("Fixed");
  // "three" is not in the member's list. The write is dropped without an exception, so the only
  // signs of it are the unchanged value and the zero count. Compare the component reference row,
  // which raises for an unknown name.
  fixed->SetStringValue("three");
  EXPECT_EQ(FRecorder->Modified, 0);
  EXPECT_EQ(FFirst->FFixed, "one");
  fixed->SetStringValue("two");
  EXPECT_EQ(FSecond->FFixed, "two");
  EXPECT_EQ(FRecorder->Modified, 1);
}

// Follows one list of values through the interfaces that offer it: the drop-down asks for the
// strings, the dialog passes the same strings to the selection function and writes back what that
// function returns. A member without a list must answer null to both queries, because that is how
// a caller learns there is nothing to offer.
TEST_F(TPropertyEditorTest, InjectedListsAndTheSelectionDialog) {
  Ref<IPropertyEditor> fixed = Row("Fixed");
  Ref<IPropertyEditorDropDownStringList> list = fixed.Query<IPropertyEditorDropDownStringList>();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->GetStringListValues(), (std::vector<String>{"one", "two"}));
  // The dialog picks from the editor's list through the replaceable selection function.
  Ref<IPropertyEditorDialog> dialog = fixed.Query<IPropertyEditorDialog>();
  ASSERT_TRUE(dialog);
  std::vector<String> offered;
  String caption, current;
  // The selection function is shared by the whole process, and this lambda captures locals by
  // reference. The previous function is therefore kept and put back right after Execute; left in
  // place, the lambda would write to dead variables when a later test opened a dialog.
  TSelectionDialogFunc old = SetSelectionDialogFunc(
      [&](const std::vector<String>& AItems, const String& ACaption, const String& ACurrent, const String&) {
        offered = AItems;
        caption = ACaption;
        current = ACurrent;
        return std::optional<String>("two");
      });
  dialog->Execute(nullptr);
  SetSelectionDialogFunc(old);
  EXPECT_EQ(offered, (std::vector<String>{"one", "two"}));
  // The dialog receives the property's name as its caption and the present value as the current
  // choice.
  EXPECT_EQ(caption, "Fixed");
  EXPECT_EQ(current, "one");
  EXPECT_EQ(FFirst->FFixed, "two");
  // A member paired with an owner's method gets that method's values.
  Ref<IPropertyEditorDropDownStringList> byMethod = Row("Choice").Query<IPropertyEditorDropDownStringList>();
  ASSERT_TRUE(byMethod);
  EXPECT_EQ(byMethod->GetStringListValues(), (std::vector<String>{"c1", "c2"}));
  // Plain members answer neither.
  EXPECT_FALSE(Row("Text").Query<IPropertyEditorDropDownStringList>());
  EXPECT_FALSE(Row("Text").Query<IPropertyEditorDialog>());
  // An enumeration lists its names, sorted when the member asks for it.
  EXPECT_EQ(Row("Mode").Query<IPropertyEditorDropDownStringList>()->GetStringListValues(),
            (std::vector<String>{"dmA", "dmB", "dmC"}));
  EXPECT_EQ(Row("Order").Query<IPropertyEditorDropDownStringList>()->GetStringListValues(),
            (std::vector<String>{"doAlpha", "doMike", "doZulu"}));
}

// A component whose members take categorised values from its methods.
class TDTPickKey : public TObject {
  KV_CLASS_INLINE(TDTPickKey, TObject)
};
// The key classes are never instantiated. Only their ClassInfo matters: a property naming a key
// through DesignAssociationAttribute is paired with the methods that name the same key through
// PropertyListDesignAssociationAttribute.
class TDTTreeKey : public TObject {
  KV_CLASS_INLINE(TDTTreeKey, TObject)
};
// Pick and Seq share a key and so draw on the same two methods; they differ in the values attached
// to the member and in sorting. Tree has a key of its own, served by a categorised method alone.
class TDTPickComp : public TComponent {
  KV_CLASS_INLINE(TDTPickComp, TComponent)
public:
  using TComponent::TComponent;
  String FPick, FTree, FSeq;
  std::vector<String> PlainPicks() { return {"plain"}; }
  // The values are returned out of alphabetical order so that a sorted and an unsorted list can be
  // told apart. Only "delta" has a category, which lets the test see that a category moves along
  // with its value.
  Ref<ICategorizedValueList> Picks() {
    Ref<ICategorizedValueList> list(TCategorizedValueList::Create());
    list->Add({"delta", {TClassCategory::ClassInfo()}});
    list->Add({"bravo", {}});
    return list;
  }
  Ref<ICategorizedValueList> Tree() {
    Ref<ICategorizedValueList> list(TCategorizedValueList::Create());
    list->Add({"leaf", {}});
    list->Add({"root", {}});
    return list;
  }
};
// Each Attr call applies to the Property or Method named just before it, so the order of this
// chain carries meaning. A second argument of true on PropertyListDesignValueAttribute puts the
// value after those of the method: in Seq, "last" is declared before "first" but still ends up at
// the bottom.
KV_PUBLISHED(TDTPickComp) {
  Published.Property("Pick", &TDTPickComp::FPick)
      .Attr<DesignAssociationAttribute>(TDTPickKey::ClassInfo())
      .Attr<PropertySortListDesignAttribute>()
      .Attr<PropertyListDesignValueAttribute>("Charlie")
      .Attr<PropertyListDesignValueAttribute>("alpha")
      .Property("Tree", &TDTPickComp::FTree).Attr<DesignAssociationAttribute>(TDTTreeKey::ClassInfo())
      .Property("Seq", &TDTPickComp::FSeq).Attr<DesignAssociationAttribute>(TDTPickKey::ClassInfo())
      .Attr<PropertyListDesignValueAttribute>("last", true)
      .Attr<PropertyListDesignValueAttribute>("first")
      // The plain method comes first: a categorised query passes over it.
      .Method("PlainPicks", &TDTPickComp::PlainPicks).Attr<PropertyListDesignAssociationAttribute>(TDTPickKey::ClassInfo())
      .Method("Picks", &TDTPickComp::Picks).Attr<PropertyListDesignAssociationAttribute>(TDTPickKey::ClassInfo())
      .Method("Tree", &TDTPickComp::Tree).Attr<PropertyListDesignAssociationAttribute>(TDTTreeKey::ClassInfo());
}

// Reduces a categorised list to its texts in list order, so that order and content can be checked
// in one comparison. Categories and images are dropped and have to be checked separately.
std::vector<String> Texts(const Ref<ICategorizedValueList>& AList) {
  std::vector<String> texts;
  for (int32_t i = 0; i < AList->GetCount(); ++i) texts.push_back(AList->GetItem(i).Value);
  return texts;
}

// Covers the categorised list in its two forms, filled by hand with AddValue and filled by an
// owner's method, then the plain list over the same key, and last the dialog of a member that has
// only a categorised method.
TEST_F(TPropertyEditorTest, CategorizedListsByValueAndByMethodAndTheirDialog) {
  TDTPickComp* comp = TDTPickComp::Create(FRoot);
  // Builds the string editor directly on comp, passed as the editor's own object. The designer's
  // selection is not changed, and the row still works on comp.
  auto editor = [&](const char* AName) {
    return CreateMemberEditor(TStringPropertyEditor::ClassInfo(), comp, nullptr, Ref<IDesigner>(FDesigner.Get()),
                              nullptr, AName).Query<IPropertyEditor>();
  };
  Ref<IPropertyEditor> pick = editor("Pick");
  // A borrowed pointer to the object behind the interface. The lists created below are built on
  // it, so pick has to outlive them.
  auto* owner = static_cast<TSinglePropertyEditor*>(pick->GetInstance());
  // Values given one by one: before, then after; sorted by text, any case.
  for (bool sort : {false, true}) {
    SCOPED_TRACE(sort ? "sorted" : "as added");
    Ref<TInjectedPropertyEditorDropDownCategorizedList> list(
        TInjectedPropertyEditorDropDownCategorizedList::Create(owner, sort));
    // The flag says whether the value goes after (true) or before (false). Unsorted, that gives
    // beta first, then Gamma and Alpha in the order they were added. Sorted, the flag no longer
    // counts and letter case is ignored; a comparison by character code would have put Gamma
    // before beta.
    list->AddValue("Gamma", true);
    list->AddValue("beta", false);
    list->AddValue("Alpha", true);
    Ref<ICategorizedValueList> values = list->GetStringListValues();
    EXPECT_EQ(Texts(values), sort ? (std::vector<String>{"Alpha", "beta", "Gamma"})
                                  : (std::vector<String>{"beta", "Gamma", "Alpha"}));
    EXPECT_TRUE(values->GetItem(0).Categories.empty());
    EXPECT_FALSE(values->GetItem(0).Image);
    // It answers for its editor too.
    EXPECT_TRUE(Ref<IPropertyEditorDropDownCategorizedStringList>(list.Get()).Query<IPropertyEditor>());
  }
  // By method: the member's values join the method's, all sorted by text as it stands.
  Ref<IPropertyEditorDropDownCategorizedStringList> tree = pick.Query<IPropertyEditorDropDownCategorizedStringList>();
  ASSERT_TRUE(tree);
  Ref<ICategorizedValueList> values = tree->GetStringListValues();
  // This sort goes by character code, unlike the one above: "C" is 67 and "a" is 97, so "Charlie"
  // comes ahead of "alpha".
  EXPECT_EQ(Texts(values), (std::vector<String>{"Charlie", "alpha", "bravo", "delta"}));
  // "delta" was the first value the method gave and is now at index 3, still with its category, so
  // whole entries are sorted and not just the texts.
  EXPECT_EQ(values->GetItem(3).Categories, (std::vector<TClassCategoryClass>{TClassCategory::ClassInfo()}));
  // The plain query takes the plain method, the member's values after its own.
  EXPECT_EQ(pick.Query<IPropertyEditorDropDownStringList>()->GetStringListValues(),
            (std::vector<String>{"Charlie", "alpha", "plain"}));
  // Unsorted, each value stands before or after the method's as it says.
  Ref<IPropertyEditor> seq = editor("Seq");
  // The two values of the method keep the method's own order, delta before bravo, between the
  // member's "first" and "last".
  EXPECT_EQ(Texts(seq.Query<IPropertyEditorDropDownCategorizedStringList>()->GetStringListValues()),
            (std::vector<String>{"first", "delta", "bravo", "last"}));
  EXPECT_EQ(seq.Query<IPropertyEditorDropDownStringList>()->GetStringListValues(),
            (std::vector<String>{"first", "plain", "last"}));
  // A member served by a categorised method alone gets a dialog over that list.
  Ref<IPropertyEditor> treeRow = editor("Tree");
  // The plain query finds no method it can use for this key and answers null, yet the dialog below
  // is still offered. Code that wants to know whether a member has a dialog must not judge by the
  // plain list.
  EXPECT_FALSE(treeRow.Query<IPropertyEditorDropDownStringList>());
  Ref<IPropertyEditorDialog> dialog = treeRow.Query<IPropertyEditorDialog>();
  ASSERT_TRUE(dialog);
  std::vector<String> offered;
  TSelectionDialogFunc old = SetSelectionDialogFunc(
      [&](const std::vector<String>& AItems, const String&, const String&, const String&) {
        offered = AItems;
        return std::optional<String>("root");
      });
  dialog->Execute(nullptr);
  SetSelectionDialogFunc(old);
  EXPECT_EQ(offered, (std::vector<String>{"leaf", "root"}));
  EXPECT_EQ(comp->FTree, "root");
}

// Elements a method lists: the first property carrying PropertyValueAttribute
// gives an element's text (Name, published before, carries none).
class TDTTitled : public TComponent {
  KV_CLASS_INLINE(TDTTitled, TComponent)
public:
  using TComponent::TComponent;
  // Both properties are marked as value properties, which makes the order of publication decide:
  // Title is published first and supplies the text, and Alias must never show up in a list.
  String FTitle, FAlias;
};
KV_PUBLISHED(TDTTitled) {
  Published.Property("Title", &TDTTitled::FTitle).Attr<PropertyValueAttribute>()
      .Property("Alias", &TDTTitled::FAlias).Attr<PropertyValueAttribute>();
}
// Its value property is an integer, so that the conversion to text is covered as well: code 7 has
// to be listed as "7".
class TDTNumbered : public TComponent {
  KV_CLASS_INLINE(TDTNumbered, TComponent)
public:
  using TComponent::TComponent;
  int32_t FCode = 0;
};
KV_PUBLISHED(TDTNumbered) { Published.Property("Code", &TDTNumbered::FCode).Default(0).Attr<PropertyValueAttribute>(); }
// Published, but without a value property.
class TDTUntitled : public TComponent {
  KV_CLASS_INLINE(TDTUntitled, TComponent)
public:
  using TComponent::TComponent;
  // Title has the same name as the value property of TDTTitled but no PropertyValueAttribute. If
  // this text appeared in a list, elements would be read by property name and not by attribute.
  String FTitle = "never shown";
};
KV_PUBLISHED(TDTUntitled) { Published.Property("Title", &TDTUntitled::FTitle); }

// One key per method, so each member of TDTListingComp meets exactly one method and one case
// cannot supply values to another.
class TDTElementsKey : public TObject {
  KV_CLASS_INLINE(TDTElementsKey, TObject)
};
class TDTStringsKey : public TObject {
  KV_CLASS_INLINE(TDTStringsKey, TObject)
};
class TDTFailKey : public TObject {
  KV_CLASS_INLINE(TDTFailKey, TObject)
};
class TDTFillFailKey : public TObject {
  KV_CLASS_INLINE(TDTFillFailKey, TObject)
};
class TDTOddKey : public TObject {
  KV_CLASS_INLINE(TDTOddKey, TObject)
};
class TDTCategorizedFailKey : public TObject {
  KV_CLASS_INLINE(TDTCategorizedFailKey, TObject)
};

// A component whose members take their values from methods that list
// elements, list strings, raise, or take a parameter of another kind.
class TDTListingComp : public TComponent {
  KV_CLASS_INLINE(TDTListingComp, TComponent)
public:
  using TComponent::TComponent;
  String FElement, FStrings, FFail, FFillFail, FOdd, FCategorizedFail;
  // Counts the calls of Odd, so the test can tell a method that was never called from one that was
  // called and gave nothing.
  int32_t OddCalls = 0;
  // Returns five entries that yield three texts: the untitled element and the null one stand
  // between the others to show that they are skipped without disturbing the order. The elements
  // are created with this component as owner and go when it is freed; each call creates new ones.
  Ref<IArrayList<TObject*>> Elements() {
    Ref<IArrayList<TObject*>> list(TArrayList<TObject*>::Create());
    auto* a = TDTTitled::Create(this);
    a->FTitle = "Alpha";
    a->FAlias = "not this one";
    auto* seven = TDTNumbered::Create(this);
    seven->FCode = 7;
    auto* b = TDTTitled::Create(this);
    b->FTitle = "Bravo";
    list->Add(a)->Add(TDTUntitled::Create(this))->Add(nullptr)->Add(seven)->Add(b);
    return list;
  }
  Ref<IStringArrayList> StringList() { return Ref<IStringArrayList>(TStringArrayList::CreateArray({"s1", "s2"})); }
  Ref<IArrayList<TObject*>> Fail() { throw Exception("The owner cannot list"); }
  // Here the caller supplies the list to fill. Raising after one line has been added leaves the
  // caller with a half-filled list, which it has to free while the exception passes through.
  void FillFail(TStrings* AStrings) {
    AStrings->Add("half");
    throw Exception("The owner stopped filling");
  }
  // Has one parameter, as FillFail does, but of a type that cannot take a string list. The number
  // of parameters alone is not enough to decide that a method can be called to fill a list.
  void Odd(int32_t) { ++OddCalls; }
  Ref<ICategorizedValueList> CategorizedFail() { throw Exception("No categories today"); }
};
KV_PUBLISHED(TDTListingComp) {
  Published.Property("Element", &TDTListingComp::FElement)
      .Attr<DesignAssociationAttribute>(TDTElementsKey::ClassInfo())
      .Attr<PropertyListDesignValueAttribute>("(none)")
      .Attr<PropertyListDesignValueAttribute>("(all)", true)
      .Property("Strings", &TDTListingComp::FStrings).Attr<DesignAssociationAttribute>(TDTStringsKey::ClassInfo())
      .Property("Fail", &TDTListingComp::FFail).Attr<DesignAssociationAttribute>(TDTFailKey::ClassInfo())
      .Property("FillFail", &TDTListingComp::FFillFail).Attr<DesignAssociationAttribute>(TDTFillFailKey::ClassInfo())
      .Property("Odd", &TDTListingComp::FOdd)
      .Attr<DesignAssociationAttribute>(TDTOddKey::ClassInfo())
      .Attr<PropertyListDesignValueAttribute>("fixed")
      .Property("CategorizedFail", &TDTListingComp::FCategorizedFail)
      .Attr<DesignAssociationAttribute>(TDTCategorizedFailKey::ClassInfo())
      .Method("Elements", &TDTListingComp::Elements).Attr<PropertyListDesignAssociationAttribute>(TDTElementsKey::ClassInfo())
      .Method("StringList", &TDTListingComp::StringList).Attr<PropertyListDesignAssociationAttribute>(TDTStringsKey::ClassInfo())
      .Method("Fail", &TDTListingComp::Fail).Attr<PropertyListDesignAssociationAttribute>(TDTFailKey::ClassInfo())
      .Method("FillFail", &TDTListingComp::FillFail, {"AStrings"})
      .Attr<PropertyListDesignAssociationAttribute>(TDTFillFailKey::ClassInfo())
      .Method("Odd", &TDTListingComp::Odd, {"AValue"}).Attr<PropertyListDesignAssociationAttribute>(TDTOddKey::ClassInfo())
      .Method("CategorizedFail", &TDTListingComp::CategorizedFail)
      .Attr<PropertyListDesignAssociationAttribute>(TDTCategorizedFailKey::ClassInfo());
}

// Runs one method through three consumers, the plain list, the categorised list and the dialog,
// which must agree on the texts.
TEST_F(TPropertyEditorTest, ByMethodListsTakeTheTextsOfTheElementsAMethodLists) {
  TDTListingComp* comp = TDTListingComp::Create(FRoot);
  auto editor = [&](const char* AName) {
    return CreateMemberEditor(TStringPropertyEditor::ClassInfo(), comp, nullptr, Ref<IDesigner>(FDesigner.Get()),
                              nullptr, AName).Query<IPropertyEditor>();
  };
  // Objects of a class with a value property give its text (an integer as its text form); the untitled
  // element and the nil one add nothing; the member's values stand before and after.
  Ref<IPropertyEditor> element = editor("Element");
  ASSERT_TRUE(element.Query<IPropertyEditorDropDownStringList>());
  EXPECT_EQ(element.Query<IPropertyEditorDropDownStringList>()->GetStringListValues(),
            (std::vector<String>{"(none)", "Alpha", "7", "Bravo", "(all)"}));
  // A method answering a string list gives its lines.
  EXPECT_EQ(editor("Strings").Query<IPropertyEditorDropDownStringList>()->GetStringListValues(),
            (std::vector<String>{"s1", "s2"}));
  // The categorised list over the same method: the same texts, without categories or image.
  auto* owner = static_cast<TSinglePropertyEditor*>(element->GetInstance());
  // Created by hand on the method and not through the member's row, so "(none)" and "(all)", which
  // belong to the member, are absent and only the method's three texts are left.
  Ref<IPropertyEditorDropDownCategorizedStringList> tree(TInjectedPropertyEditorDropDownCategorizedListByMethod::Create(
      owner, comp, TRttiObjectHelper::TypeInfo(comp)->GetMethod("Elements"), false));
  Ref<ICategorizedValueList> values = tree->GetStringListValues();
  EXPECT_EQ(Texts(values), (std::vector<String>{"Alpha", "7", "Bravo"}));
  EXPECT_TRUE(values->GetItem(0).Categories.empty());
  EXPECT_FALSE(values->GetItem(0).Image);
  // The dialog offers the same texts and writes the choice.
  String chosen;
  TSelectionDialogFunc old = SetSelectionDialogFunc(
      [&](const std::vector<String>& AItems, const String&, const String&, const String&) {
        // The list offered is (none), Alpha, 7, Bravo, (all), so index 3 is Bravo. Using at()
        // turns a list that is too short into an exception instead of a read past its end.
        chosen = AItems.at(3);
        return std::optional<String>(chosen);
      });
  element.Query<IPropertyEditorDialog>()->Execute(nullptr);
  SetSelectionDialogFunc(old);
  EXPECT_EQ(chosen, "Bravo");
  EXPECT_EQ(comp->FElement, "Bravo");
}

// An exception from the owner's method must pass through the list query's caller and through the
// dialog unchanged in text, and must leave the component and the change count as they were.
TEST_F(TPropertyEditorTest, WhatTheOwnersMethodRaisesReachesTheCallerAndWritesNothing) {
  TDTListingComp* comp = TDTListingComp::Create(FRoot);
  // A value to lose: an empty field could not show whether a failed dialog had cleared it.
  comp->FFail = "kept";
  auto editor = [&](const char* AName) {
    return CreateMemberEditor(TStringPropertyEditor::ClassInfo(), comp, nullptr, Ref<IDesigner>(FDesigner.Get()),
                              nullptr, AName).Query<IPropertyEditor>();
  };
  struct TCase {
    const char* Member;
    bool Categorized;
    const char* Message;
  };
  const TCase cases[] = {{"Fail", false, "The owner cannot list"},
                         {"FillFail", false, "The owner stopped filling"}, // its string list is freed (ASan)
                         {"CategorizedFail", true, "No categories today"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Member);
    Ref<IPropertyEditor> row = editor(c.Member);
    // Asking for the list does not call the method: the query answers.
    Ref<IPropertyEditorDropDownStringList> list = row.Query<IPropertyEditorDropDownStringList>();
    Ref<IPropertyEditorDropDownCategorizedStringList> tree = row.Query<IPropertyEditorDropDownCategorizedStringList>();
    // Checks just the interface this case is going to call; the method behind the key is of one
    // kind, plain or categorised.
    ASSERT_TRUE(c.Categorized ? bool(tree) : bool(list));
    try {
      if (c.Categorized) tree->GetStringListValues();
      else list->GetStringListValues();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(String(e.Message()), c.Message);
    }
    // Through the dialog: the error comes out before the selection is asked for, and nothing is written.
    bool asked = false;
    // Would answer "written" if it were ever called, so a dialog that swallowed the error and went
    // on would be caught by the flag and, for the Fail member, by the changed field too.
    TSelectionDialogFunc old = SetSelectionDialogFunc(
        [&](const std::vector<String>&, const String&, const String&, const String&) {
          asked = true;
          return std::optional<String>("written");
        });
    // EXPECT_THROW catches the exception and lets the test continue, which is what allows the
    // previous selection function to be restored on the next line.
    EXPECT_THROW(row.Query<IPropertyEditorDialog>()->Execute(nullptr), Exception);
    SetSelectionDialogFunc(old);
    EXPECT_FALSE(asked);
  }
  EXPECT_EQ(comp->FFail, "kept");
  EXPECT_EQ(FRecorder->Modified, 0);
  // A method of one parameter that takes no string list is not called: no values, the member's fixed one
  // included.
  EXPECT_TRUE(editor("Odd").Query<IPropertyEditorDropDownStringList>()->GetStringListValues().empty());
  // The rejection has to come from looking at the parameter's type beforehand, since by the time
  // the method ran it would already have been handed a wrong argument.
  EXPECT_EQ(comp->OddCalls, 0);
}

// One write over both selected components is all or nothing: when the second
// refuses, the first gets its value back, the error reaches the caller and
// nothing is reported modified.
TEST_F(TPropertyEditorTest, AWriteOverTheSelectionThatFailsOnOneChangesNone) {
  struct TCase {
    const char* Text;
    const char* Message;
  };
  // Both components would receive the same name. With "Twin" the first takes it and the second
  // then collides with the first, so there is a change to undo. With "Second" the very first write
  // already fails.
  const TCase cases[] = {
      {"Twin", "A component named Twin already exists"},     // the first is renamed, the second collides
      {"Second", "A component named Second already exists"}, // the first already collides
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TearDown();
    SetUp();
    Ref<IPropertyEditor> row = Row("Name");
    ASSERT_TRUE(row);
    try {
      row->SetStringValue(c.Text);
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(String(e.Message()), c.Message);
    }
    // In the "Twin" case the first component had been renamed by the time the error came, so
    // finding "First" here shows that its old value was put back.
    EXPECT_EQ(FFirst->Name(), "First");
    EXPECT_EQ(FSecond->Name(), "Second");
    EXPECT_EQ(FRecorder->Modified, 0);
    EXPECT_EQ(row->GetDisplayValue(), "First;Second");
  }
}

// The limits asked for here are the ones the clamping of typed text rests on. Limited shows that
// there are two ranges: it accepts 1 to 10 and suggests 2 to 8, and typing 20 gives 10, not 8.
TEST_F(TPropertyEditorTest, RangesComeFromLimitsTypesAndAttributes) {
  struct TRow {
    const char* Member;
    // 64-bit, because the upper limit of Big, 4294967295, does not fit a signed 32-bit integer.
    int64_t Min, Max, SuggestedMin, SuggestedMax;
  };
  const TRow rows[] = {
      {"Level", 0, 255, 0, 255},
      {"Count", INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX},
      {"Big", 0, 4294967295, 0, 4294967295},
      {"Limited", 1, 10, 2, 8},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Member);
    Ref<IPropertyEditor> row = Row(r.Member);
    auto* ranged = dynamic_cast<TRangedOrdinalPropertyEditor*>(row->GetInstance());
    ASSERT_NE(ranged, nullptr);
    EXPECT_EQ(ranged->GetMinValue().AsInt64(), r.Min);
    EXPECT_EQ(ranged->GetMaxValue().AsInt64(), r.Max);
    EXPECT_EQ(ranged->GetSuggestedMinValue().AsInt64(), r.SuggestedMin);
    EXPECT_EQ(ranged->GetSuggestedMaxValue().AsInt64(), r.SuggestedMax);
    EXPECT_TRUE(row.Query<IPropertyRange>());
  }
  // Each float type keeps its own range.
  struct TFloatRow {
    const char* Member;
    double Max;
  };
  // The Money limit is the largest 64-bit integer divided by 10000, the range of a currency value
  // with four fixed decimals. For all three rows the minimum is expected to be the negated
  // maximum.
  for (const TFloatRow& r : {TFloatRow{"Gain", DBL_MAX}, TFloatRow{"Single", FLT_MAX},
                             TFloatRow{"Money", 922337203685477.5807}}) {
    SCOPED_TRACE(r.Member);
    Ref<IPropertyRange> range = Row(r.Member).Query<IPropertyRange>();
    ASSERT_TRUE(range);
    EXPECT_EQ(range->GetMaxValue().AsExtended(), r.Max);
    EXPECT_EQ(range->GetMinValue().AsExtended(), -r.Max);
  }
}

// Uses one row for painting and clicking. It begins with the first component true and the second
// false, the mixed state, and changes the values between paintings without making a new row, so
// the row has to read them anew each time.
TEST_F(TPropertyEditorTest, BooleanRowDrawsMixedAndAClickInTheBoxNegatesTheFirst) {
  FFirst->FFlag = true;
  Ref<IPropertyEditor> row = Row("Flag");
  Ref<IPropertyEditorDraw> draw = row.Query<IPropertyEditorDraw>();
  ASSERT_TRUE(draw);
  Ref<IPaintObjects> paint = MakePaintObjects();
  // Paints the row on a fresh bitmap and returns one pixel from the box as a sign of its state.
  // The box takes 16 pixels off the left of the rectangle, from x 2 and width 36 to x 18 and width
  // 20, and defaultPaint stays true, so the rest is left to the caller to paint. The graphics
  // object is flushed before the pixel is read, as drawing may still be pending.
  auto drawn = [&] {
    CXBitmap bitmap(TCXBitmap::Create(40, 20));
    TCXGraphics g(CXImage(bitmap.Get()));
    TCXRect rect{2, 2, 36, 16};
    bool defaultPaint = true;
    draw->DrawValue(g, paint, nullptr, rect, defaultPaint);
    g.Flush();
    EXPECT_EQ(rect, (TCXRect{18, 2, 20, 16}));
    EXPECT_TRUE(defaultPaint);
    return bitmap->GetPixel(3, 3);
  };
  EXPECT_EQ(drawn(), kMixed);
  Ref<IPropertyEditorMouse> mouse = row.Query<IPropertyEditorMouse>();
  Ref<TDTUIUpdate> ui(TDTUIUpdate::Create());
  // With this cell the box covers x 11 to 22 and y 1 to 12. The points miss it by one pixel on the
  // left (10), on the right (23) and at the bottom (13), then by far (40), and (11, 1) is its
  // first pixel. The hit comes last, so the misses are tried on unchanged values.
  const TCXRect cell{10, 0, 100, 16};
  struct TClick {
    int32_t X, Y;
    bool Handled;
  };
  // The box runs from (X+1, Y+1) to (X+13, Y+13), right and bottom edges excluded.
  for (const TClick c : {TClick{10, 5, false}, TClick{23, 5, false}, TClick{15, 13, false}, TClick{40, 5, false},
                         TClick{11, 1, true}}) {
    SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
    bool handled = false;
    mouse->ValueMouseUp(dmbLeft, 0, c.X, c.Y, Ref<IMemberUIUpdate>(ui.Get()), cell, handled);
    EXPECT_EQ(handled, c.Handled);
  }
  // The first component's true is negated and the result goes to both. If each component were
  // negated separately, the second would have become true and the row would still be mixed.
  EXPECT_FALSE(FFirst->FFlag);
  EXPECT_FALSE(FSecond->FFlag);
  EXPECT_EQ(FRecorder->Modified, 1);
  EXPECT_EQ(ui->Invalidated, 1);
  EXPECT_EQ(drawn(), kUnchecked);
  FFirst->FFlag = FSecond->FFlag = true;
  EXPECT_EQ(drawn(), kChecked);
}

// A component whose members carry the test components' names with other
// types: what a row made for the test components meets when it is painted or
// asked after the selection moved on to one, before the inspector rebuilt its
// rows.
class TDTStranger : public TComponent {
  KV_CLASS_INLINE(TDTStranger, TComponent)
public:
  using TComponent::TComponent;
  // Every member has a type other than the one the test components use under that name: text in
  // place of numbers, flags, references and sets, and integers in place of Text and Sub. A stale
  // row that read from this object would meet a value it cannot handle.
  String FFlag = "yes", FCount = "many", FGain = "loud", FLink = "far", FModes = "all", FItems = "lots";
  int32_t FText = 42, FSub = 9;
  // Joins all eight fields into one string, so a single comparison shows whether any of them was
  // written.
  String State() const {
    return FFlag + FCount + FGain + FLink + FModes + FItems + IntToStr(FText) + IntToStr(FSub);
  }
};
KV_PUBLISHED(TDTStranger) {
  Published.Property("Flag", &TDTStranger::FFlag)
      .Property("Count", &TDTStranger::FCount)
      .Property("Gain", &TDTStranger::FGain)
      .Property("Text", &TDTStranger::FText)
      .Property("Link", &TDTStranger::FLink)
      .Property("Sub", &TDTStranger::FSub)
      .Property("Modes", &TDTStranger::FModes)
      .Property("Items", &TDTStranger::FItems);
}

// For each kind of row: select its own objects, make the row, note what it shows, select the
// stranger, then read and write again. The row must go on showing and changing its own objects,
// must not raise, and must leave the stranger as it was.
TEST_F(TPropertyEditorTest, ARowLeftBehindByTheSelectionReadsAndWritesTheObjectsItWasMadeFor) {
  TDTStranger* stranger = TDTStranger::Create(FRoot);
  stranger->SetName("Stranger");
  const String untouched = stranger->State();
  TPCOwner* owner = TPCOwner::Create(FRoot);
  owner->Items()->Add(TPCRealItem::ClassInfo());
  owner->Items()->Add(TPCRealItem::ClassInfo());
  const TObjectList both{FFirst, FSecond};
  auto editor = [&](TClass AClass, TMemberEditor* AParent, const Ref<IMemberInfo>& AShared, const String& AName) {
    return CreateMemberEditor(AClass, nullptr, AParent, Ref<IDesigner>(FDesigner.Get()), AShared, AName)
        .Query<IPropertyEditor>();
  };
  // A nested row below its parent's row, made as the inspector makes it.
  Ref<IPropertyEditor> parent;
  // Makes a child row the way the inspector does. The child is given a plain pointer to its
  // parent, so the parent is stored in the variable outside this lambda; held in a local here, it
  // could be gone as soon as the child was returned.
  auto nested = [&](const String& AParent, int32_t AIndex, TObject* AInstance) {
    parent = Row(AParent);
    Ref<IMembersInfo> members;
    EXPECT_TRUE(parent->GetSubMembers(members, true));
    Ref<IMemberInfo> m = members->GetItem(AIndex);
    std::vector<TMemberEditorClass> classes;
    EXPECT_TRUE(GetMemberEditorClasses(m, AInstance, classes));
    // The member is handed over only if it is an element of a set. For other members null is
    // passed, and the name has to be enough for the editor to find its member.
    return editor(classes.back(), parent->GetInstance(), m.Query<ISetValueMemberInfo>() ? m : nullptr, m->GetName());
  };
  // Make is a function and not a finished row because a row belongs to what is selected when it is
  // made. The loop has to select Own first and call Make afterwards.
  const struct {
    const char* Kind;
    TObjectList Own;                           // selected while the row is made
    std::function<Ref<IPropertyEditor>()> Make;
    const char* Typed;                         // written by the stale row (nullptr: read only)
    std::function<bool()> Written;             // the own objects hold it
  } kinds[] = {
      {"ordinal", both, [&] { return Row("Count"); }, "5", [&] { return FFirst->FCount == 5 && FSecond->FCount == 5; }},
      {"Boolean", both, [&] { return Row("Flag"); }, "True", [&] { return FFirst->FFlag && FSecond->FFlag; }},
      {"float", both, [&] { return Row("Gain"); }, "2.5", [&] { return FFirst->FGain == 2.5 && FSecond->FGain == 2.5; }},
      {"string", both, [&] { return Row("Text"); }, "new", [&] { return FFirst->FText == "new" && FSecond->FText == "new"; }},
      {"component reference", both, [&] { return editor(TComponentPropertyEditor::ClassInfo(), nullptr, nullptr, "Link"); },
       "Second", [&] { return FFirst->FLink == FSecond && FSecond->FLink == FSecond; }},
      {"class", both, [&] { return Row("Sub"); }, nullptr, nullptr},
      {"class member", both, [&] { return nested("Sub", 0, FFirst->FSub); }, "7",
       [&] { return FFirst->FSub->FA == 7 && FSecond->FSub->FA == 7; }},
      {"set", both, [&] { return Row("Modes"); }, nullptr, nullptr},
      {"set element", both, [&] { return nested("Modes", 1, FFirst); }, "True",
       [&] { return FFirst->FModes.Contains(dmB) && FSecond->FModes.Contains(dmB); }},
      {"collection", {owner}, [&] { return editor(EditorClassOf("Items", owner), nullptr, nullptr, "Items"); },
       nullptr, nullptr},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.Kind);
    FDesigner->SetSelection(k.Own);
    Ref<IPropertyEditor> row = k.Make();
    ASSERT_TRUE(row);
    // Noted while the row's own objects are still selected, as the reference for the reads after
    // the selection has moved.
    const String shown = row->GetDisplayValue();
    const std::vector<String> texts = row->GetStringValues();
    FDesigner->SetSelection({stranger});
    try {
      EXPECT_EQ(row->GetDisplayValue(), shown);
      EXPECT_EQ(row->GetStringValues(), texts);
      // One entry for each object the row was made for, two for the pair and one for the
      // collection owner, although a single component is selected now. For the pair, a row that
      // followed the selection would give one.
      EXPECT_EQ(row->GetIsDefaults().size(), k.Own.size());
      if (k.Typed) {
        row->SetStringValue(k.Typed);
        EXPECT_TRUE(k.Written());
      }
    } catch (const Exception& e) {
      ADD_FAILURE() << "raised: " << e.Message();
    }
    EXPECT_EQ(stranger->State(), untouched);
  }
  parent = nullptr;
}

// A row must notice that its objects are gone and must not fall back on the current selection: it
// then has no values, shows an empty text, and a write has no effect and raises nothing.
TEST_F(TPropertyEditorTest, ARowWhoseObjectsWereFreedReadsAndWritesNothing) {
  TDTComp* gone = TDTComp::Create(FRoot);
  gone->FCount = 3;
  FDesigner->SetSelection({gone});
  Ref<IPropertyEditor> row = Row("Count");
  EXPECT_EQ(row->GetDisplayValue(), "3");
  // The selection moves away before the component is freed, so the designer is not left holding
  // it. FFirst also has a Count, which makes a write that went astray visible as 8 in place of 0.
  FDesigner->SetSelection({FFirst});
  FreeObject(gone);
  EXPECT_TRUE(row->GetInstanceValues().empty());
  EXPECT_EQ(row->GetDisplayValue(), "");
  row->SetStringValue("8");
  EXPECT_EQ(FFirst->FCount, 0);
  EXPECT_EQ(FRecorder->Modified, 0);
}

// A component whose "Flag" is text: what a Boolean row built for the test
// components meets when it is painted after the selection moved on to one.
class TDTTextFlag : public TComponent {
  KV_CLASS_INLINE(TDTTextFlag, TComponent)
public:
  using TComponent::TComponent;
  String FFlag = "yes";
};
KV_PUBLISHED(TDTTextFlag) { Published.Property("Flag", &TDTTextFlag::FFlag); }

// Takes the moved selection through DrawValue, the path used for painting, where the row needs a
// Boolean value and the newly selected component has the text "yes" under the same name.
TEST_F(TPropertyEditorTest, ABooleanRowPaintedAfterTheSelectionMovedToAnotherTypeOfThatNameDrawsItsOwnBox) {
  FFirst->FFlag = true;
  Ref<IPropertyEditor> row = Row("Flag");
  Ref<IPropertyEditorDraw> draw = row.Query<IPropertyEditorDraw>();
  ASSERT_TRUE(draw);
  TDTTextFlag* other = TDTTextFlag::Create(FRoot);
  other->SetName("Other");
  FDesigner->SetSelection({other});
  CXBitmap bitmap(TCXBitmap::Create(40, 20));
  TCXGraphics g(CXImage(bitmap.Get()));
  TCXRect rect{2, 2, 36, 16};
  bool defaultPaint = true;
  EXPECT_NO_THROW(draw->DrawValue(g, MakePaintObjects(), nullptr, rect, defaultPaint));
  g.Flush();
  // The two test components differ: the mixed box.
  EXPECT_EQ(bitmap->GetPixel(3, 3), kMixed);
}

// The element rows of a set and the Type row of a variant.
TEST_F(TPropertyEditorTest, SetElementRowsReadAndWriteTheWholeSet) {
  // Both components start with the same set, since the test is about single elements: changing one
  // must keep the others as they are.
  FFirst->FModes = TDTModes{dmA, dmC};
  FSecond->FModes = TDTModes{dmA, dmC};
  Ref<IPropertyEditor> set = Row("Modes");
  ASSERT_TRUE(set->GetIsExpandable());
  Ref<IMembersInfo> elements;
  ASSERT_TRUE(set->GetSubMembers(elements, true));
  ASSERT_EQ(elements->GetCount(), 3);
  // Makes a new row for element i on each call, with the set's row as parent. The member passed in
  // identifies the element, which is one bit of the parent's value and not a published property of
  // its own.
  auto element = [&](int32_t i) {
    Ref<IMemberInfo> m = elements->GetItem(i);
    std::vector<TMemberEditorClass> classes;
    EXPECT_TRUE(GetMemberEditorClasses(m, FFirst, classes));
    EXPECT_EQ(classes.back(), TSetValuePropertyEditor::ClassInfo());
    return CreateMemberEditor(classes.back(), nullptr, set->GetInstance(), Ref<IDesigner>(FDesigner.Get()), m,
                              m->GetName())
        .Query<IPropertyEditor>();
  };
  EXPECT_EQ(element(0)->GetDisplayValue() + element(1)->GetDisplayValue() + element(2)->GetDisplayValue(),
            "TrueFalseTrue");
  // Turns {dmA, dmC} into {dmA, dmB, dmC} in both components. A row that wrote only its own
  // element would leave {dmB}.
  element(1)->SetStringValue("True");
  EXPECT_EQ(FFirst->FModes, (TDTModes{dmA, dmB, dmC}));
  EXPECT_EQ(FSecond->FModes, (TDTModes{dmA, dmB, dmC}));
  element(0)->SetStringValue("False");
  EXPECT_EQ(FFirst->FModes, (TDTModes{dmB, dmC}));
  element(0)->SetStringValue("True");
  element(1)->SetStringValue("False");
  EXPECT_EQ(FSecond->FModes, (TDTModes{dmA, dmC}));
  // Four element writes, each reported once, whatever the number of components they reached.
  EXPECT_EQ(FRecorder->Modified, 4);
}

// Text typed into a variant decides its type as well as its value, so nothing is refused here:
// "12" keeps the integer, "12a" turns it into a string, "(null)" in lower case gives Null, and an
// empty text gives Empty, which is a state distinct from Null.
TEST_F(TPropertyEditorTest, VariantRowAndItsTypeRow) {
  FFirst->FVar = FSecond->FVar = Variant(int32_t{5});
  Ref<IPropertyEditor> var = Row("Var");
  var->SetStringValue("12");
  EXPECT_EQ(FFirst->FVar.VarType(), varInteger);
  var->SetStringValue("12a");
  EXPECT_EQ(FFirst->FVar.VarType(), varUString);
  var->SetStringValue("(null)");
  EXPECT_TRUE(FSecond->FVar.IsNull());
  EXPECT_EQ(var->GetDisplayValue(), "(Null)");
  var->SetStringValue("");
  EXPECT_TRUE(FSecond->FVar.IsEmpty());

  Ref<IMembersInfo> subs;
  ASSERT_TRUE(var->GetSubMembers(subs, true));
  Ref<IMemberInfo> typeMember = subs->GetItem(0);
  EXPECT_EQ(typeMember->GetName(), "Type");
  std::vector<TMemberEditorClass> classes;
  ASSERT_TRUE(GetMemberEditorClasses(typeMember, FFirst, classes));
  Ref<IPropertyEditor> type = CreateMemberEditor(classes.back(), nullptr, var->GetInstance(),
                                                 Ref<IDesigner>(FDesigner.Get()), typeMember, "Type")
                                  .Query<IPropertyEditor>();
  // Set directly on the fields. The type row made before must show the new type at once.
  FFirst->FVar = FSecond->FVar = Variant("12");
  EXPECT_EQ(type->GetDisplayValue(), "String");
  // Changing the type converts the value where that is possible: the string "12" becomes the
  // integer 12. Further down "abc" cannot be converted; the type changes all the same and the
  // value becomes 0.
  type->SetStringValue("Integer");
  EXPECT_EQ(FFirst->FVar.VarType(), varInteger);
  EXPECT_EQ(FFirst->FVar.AsInt64(), 12);
  FFirst->FVar = FSecond->FVar = Variant("abc");
  type->SetStringValue("Integer");
  EXPECT_EQ(FSecond->FVar.VarType(), varInteger);
  EXPECT_EQ(FSecond->FVar.AsInt64(), 0);
  type->SetStringValue("String");
  EXPECT_EQ(FSecond->FVar.VarType(), varUString);
  type->SetStringValue("Null");
  EXPECT_TRUE(FSecond->FVar.IsNull());
  try {
    // The value row accepts any of the texts tried above, but the type row accepts only known type
    // names and raises for others.
    type->SetStringValue("Bogus");
    ADD_FAILURE() << "accepted";
  } catch (const EDesignPropertyError& e) {
    EXPECT_EQ(String(e.Message()), "Unknown Type");
  }
  Ref<IPropertyEditorDropDownStringList> names = type.Query<IPropertyEditorDropDownStringList>();
  ASSERT_TRUE(names);
  EXPECT_EQ(names->GetStringListValues().size(), 16u);
  EXPECT_EQ(names->GetStringListValues().back(), "String");
}

TEST_F(TPropertyEditorTest, DatePartRowsClampAndRecodeFromTheFirstComponent) {
  // The two dates differ in every part so that the result shows which one was used as the base.
  // Setting the day to 35 gives 30 April 2021 in both, so the first component's whole date is
  // recoded and the second one's 1 January 2019 is overwritten, year and month included.
  FFirst->FWhen = EncodeDate(2021, 4, 10);
  FSecond->FWhen = EncodeDate(2019, 1, 1);
  Ref<ISubPropertyEditors> parts = Row("When").Query<ISubPropertyEditors>();
  ASSERT_TRUE(parts);
  const std::vector<Ref<IPropertyEditor>> rows = parts->GetPropertyEditors()->ToArray();
  ASSERT_EQ(rows.size(), 7u);
  std::vector<String> names;
  for (const Ref<IPropertyEditor>& r : rows) names.push_back(r->GetName());
  EXPECT_EQ(names, (std::vector<String>{"Year", "Month", "Day", "Hour", "Minute", "Second", "Millisecond"}));
  struct TRow {
    size_t Part;
    const char* Text;
    int Year, Month, Day;
  };
  // The steps build on each other, with no reset between them: 30 April, 1 April, year 1, year
  // 2020, then 30 April 2020. Parts out of range are clamped and not refused, so their order must
  // be kept or the expected dates change.
  const TRow steps[] = {
      {2, "35", 2021, 4, 30}, // Day beyond April: its last day, for every component
      {2, "0", 2021, 4, 1},
      {0, "0", 1, 4, 1},      // Years start at 1
      {0, "2020", 2020, 4, 1},
      {2, "31", 2020, 4, 30},
  };
  for (const TRow& s : steps) {
    SCOPED_TRACE(names[s.Part] + " <- " + s.Text);
    rows[s.Part]->SetStringValue(s.Text);
    for (TDTComp* c : {FFirst, FSecond}) {
      uint16_t y, m, d;
      DecodeDate(c->FWhen, y, m, d);
      EXPECT_EQ(std::make_tuple(int(y), int(m), int(d)), std::make_tuple(s.Year, s.Month, s.Day));
    }
  }
  // Month recoding keeps the day within the new month.
  for (int year : {2021, 2024}) {
    // Starts on 31 January because February has no such day. Without the limit to the new month
    // the result would be an invalid date; with it, 2021 gives 28 and the leap year 2024 gives 29.
    FFirst->FWhen = EncodeDate(uint16_t(year), 1, 31);
    rows[1]->SetStringValue("2");
    uint16_t y, m, d;
    DecodeDate(FFirst->FWhen, y, m, d);
    EXPECT_EQ(d, year == 2024 ? 29 : 28);
  }
  EXPECT_EQ(Row("Clock").Query<ISubPropertyEditors>()->GetPropertyEditors()->GetCount(), 4);
  EXPECT_EQ(Row("Day").Query<ISubPropertyEditors>()->GetPropertyEditors()->GetCount(), 3);
}

// Covers three kinds of row that hold an object: a class member shown through a text of its parts,
// a reference to a component picked by name, and an element that is created anew from a chosen
// class.
TEST_F(TPropertyEditorTest, ClassComponentAndDynamicElementRows) {
  Ref<IPropertyEditor> sub = Row("Sub");
  EXPECT_EQ(sub->GetDisplayValue(), "(A=1,x)");
  FFirst->FSub->FB = "y";
  EXPECT_EQ(sub->GetDisplayValue(), "(A=1,x)"); // cached until the designer reports a change
  FDesigner->Modified();
  EXPECT_EQ(sub->GetDisplayValue(), "(A=1,y)");
  EXPECT_TRUE(sub->GetIsExpandable());
  Ref<IMembersInfo> subMembers;
  ASSERT_TRUE(sub->GetSubMembers(subMembers, true));
  ASSERT_EQ(subMembers->GetCount(), 2);
  EXPECT_EQ(subMembers->GetItem(0)->GetName() + subMembers->GetItem(1)->GetName(), "AB");

  // A component reference, chosen among the designer's names; an unknown name is refused.
  Ref<IMemberEditor> linkEditor = CreateMemberEditor(TComponentPropertyEditor::ClassInfo(), nullptr, nullptr,
                                                     Ref<IDesigner>(FDesigner.Get()), nullptr, "Link");
  Ref<IPropertyEditor> link = linkEditor.Query<IPropertyEditor>();
  EXPECT_EQ(link->GetDisplayValue(), "(none)");
  EXPECT_EQ(link.Query<IPropertyEditorDropDownStringList>()->GetStringListValues(),
            (std::vector<String>{"First", "Second"}));
  link->SetStringValue("Second");
  EXPECT_EQ(FFirst->FLink, FSecond);
  // An unknown component name raises, and the reference set before it stays.
  EXPECT_THROW(link->SetStringValue("Nowhere"), EDesignPropertyError);
  EXPECT_EQ(FFirst->FLink, FSecond);

  // Dynamic elements: only the registered classes, made before the old one goes.
  RegisterDynamicElements({TDTRoundElement::ClassInfo(), TDTSquareElement::ClassInfo()});
  Ref<IPropertyEditor> element = Row("Element");
  EXPECT_EQ(element.Query<IPropertyEditorDropDownStringList>()->GetStringListValues(),
            (std::vector<String>{"Round", "TDTSquareElement"}));
  EXPECT_EQ(element->GetDisplayValue(), "(none)");
  element->SetStringValue("Round");
  ASSERT_NE(FFirst->FElement, nullptr);
  EXPECT_EQ(element->GetDisplayValue(), "Round");
  // Marks the object, so that the checks below can tell an element that was kept from a new one of
  // the same class.
  FFirst->FElement->FValue = 42;
  TDTElement* kept = FFirst->FElement;
  // Choosing the class the element already has must not replace it, or the user would lose its
  // settings; both the pointer and the 42 have to survive.
  element->SetStringValue("Round");
  EXPECT_EQ(FFirst->FElement, kept);
  EXPECT_EQ(kept->FValue, 42);
  // A class that was not registered is ignored without an exception, unlike an unknown name in the
  // reference row above.
  element->SetStringValue("TDTStrayElement");
  EXPECT_EQ(FFirst->FElement, kept);
  element->SetStringValue("TDTSquareElement");
  EXPECT_EQ(FSecond->FElement->ClassType(), TDTSquareElement::ClassInfo());
  EXPECT_EQ(FFirst->ReplacedValue, 42); // the old element was alive when the new one was written
}

// An editor can be asked for the members of objects other than its own. Such an answer must not
// enter its cache, or later reads of its own object would use member information of another class.
TEST_F(TPropertyEditorTest, MembersAreCachedOnlyForTheEditorsOwnObjects) {
  Ref<IMemberEditor> e = CreateMemberEditor(TSinglePropertyEditor::ClassInfo(), FFirst->FSub, nullptr,
                                            Ref<IDesigner>(FDesigner.Get()), nullptr, "Value");
  TOwnedObject<TDTElement> other(TDTElement::Create());
  EXPECT_TRUE(e->GetMembers().empty()); // TDTSub has no Value
  const TObjectList list{other.get()};
  std::vector<Ref<IMemberInfo>> members = e->GetMembers(&list);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members.front()->GetName(), "Value");
  // Repeats the first question after the detour: still empty, so the Value found on the other
  // object was not remembered.
  EXPECT_TRUE(e->GetMembers().empty());
}

TEST_F(TPropertyEditorTest, RefreshReadOnlyAndDefaults) {
  Row("Refresh")->SetStringValue("3");
  EXPECT_EQ(FRecorder->Modified, 1);
  // Refresh reports a reset on top of the change, so a single write gives one of each.
  EXPECT_EQ(FRecorder->Reset, 1);
  EXPECT_TRUE(Row("Locked")->GetIsReadOnly());
  EXPECT_FALSE(Row("Count")->GetIsReadOnly());
  Ref<IPropertyEditor> count = Row("Count");
  EXPECT_TRUE(count->GetIsAllDefault());
  // Changed behind the row's back. The row made before sees it and answers per component, true for
  // the first and false for the second; ResetValue then brings the differing one back to its
  // default of 0.
  FSecond->FCount = 3;
  EXPECT_EQ(count->GetIsDefaults(), (std::vector<bool>{true, false}));
  count->ResetValue();
  EXPECT_EQ(FSecond->FCount, 0);
  FDesigner->SetSelection(TObjectList{});
  EXPECT_TRUE(count->GetIsAllDefault());
}

} // namespace
