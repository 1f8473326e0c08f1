// What the control classes publish: defaults that agree with the fields, and
// every stored property coming back through both stored forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Korvane.Filer.h"
#include "Korvane.Json.h"
#include "System.Published.h"
#include "System.SysUtils.h"
#include "Vcl.Buttons.h"
#include "Vcl.CheckLst.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Dialogs.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Forms.h"
#include "Vcl.Grids.h"
#include "Vcl.ImgList.h"
#include "Vcl.ActnList.h"
#include "Vcl.Menus.h"
#include "Vcl.Samples.Spin.h"
#include "Vcl.StdCtrls.h"

using namespace Korvane;

namespace {

TEST(VclPublished, DeclaredDefaultsMatchTheFields) {
  int32_t checked = 0;
  // Comparing with an empty list rather than testing for emptiness makes a failure print the
  // entries that disagree.
  EXPECT_EQ(FindDefaultMismatches(&checked), std::vector<String>{});
  // An empty mismatch list would also come from a walk that compared nothing, so the count has to
  // show that more than 200 defaults were really looked at.
  EXPECT_GT(checked, 200);
}

TEST(VclPublished, TheDesignTypesHaveTheirNames) {
  EXPECT_EQ(TAnchorsAlias::Info()->Name(), "TAnchors");
  EXPECT_EQ(TAnchorsAlias::Info()->Kind(), tkSet);
  EXPECT_EQ(TTabOrderAlias::Info()->Name(), "TTabOrder");
  EXPECT_EQ(THelpContextAlias::Info()->Name(), "THelpContext");
  EXPECT_EQ(GetEnumName(TypeInfo<THelpType>(), htKeyword), "htKeyword");
  EXPECT_EQ(GetEnumName(TypeInfo<TShapeType>(), stRoundSquare), "stRoundSquare");
  const TPublishedProperty* anchors = FindPublishedProperty(ClassOf<TButton>(), "Anchors");
  ASSERT_NE(anchors, nullptr);
  // The button's Anchors must carry the alias's own type handle: a property declared with the
  // plain set type would still work but lose the name TAnchors that is checked above.
  EXPECT_TRUE(SameTypeHandle(anchors->PropType(), TAnchorsAlias::Info()));
  const TPublishedProperty* popup = FindPublishedProperty(ClassOf<TEdit>(), "PopupMenu");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->PropType()->ClassType(), ClassOf<TPopupMenu>());
  EXPECT_NE(FindPublishedProperty(ClassOf<TPopupMenu>(), "AutoPopup"), nullptr);
  EXPECT_NE(FindPublishedProperty(ClassOf<TActionList>(), "Images"), nullptr);
  // These five hold objects, not plain values. CustomHint and PopupMenu refer to other components,
  // while the rest are groups that belong to the control; IsReference below draws that line.
  for (const char* name : {"Margins", "Constraints", "Font", "CustomHint", "PopupMenu"}) {
    const TPublishedProperty* p = FindPublishedProperty(ClassOf<TEdit>(), name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(p->PropType()->Kind(), tkClass) << name;
  }
}

// A form unit's inspector shows these rows of the form and of its controls
// (the client size of the form only; it is not stored, Width and Height are).
TEST(VclPublished, TheFormAndItsControlsPublishTheRowsAFormUnitsInspectorShows) {
  const char* const common[] = {"Caption", "Color", "Font", "Left", "Top", "Width", "Height"};
  for (TClass cls : {ClassOf<TForm>(), ClassOf<TButton>(), ClassOf<TLabel>(), ClassOf<TPanel>(), ClassOf<TCheckBox>(),
                     ClassOf<TGroupBox>(), ClassOf<TBitBtn>(), ClassOf<TRadioButton>()}) {
    SCOPED_TRACE(cls->ClassName());
    for (const char* name : common) EXPECT_NE(FindPublishedProperty(cls, name), nullptr) << name;
  }
  TForm* form = TForm::Create(nullptr);
  for (const char* name : {"ClientWidth", "ClientHeight"}) {
    const TPublishedProperty* p = FindPublishedProperty(ClassOf<TForm>(), name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_FALSE(p->IsStored(form)) << name;
    // IsStored is asked while the form is untouched, then the value goes in through the published
    // setter, so the checks after the loop test the property's link to the form and not only its
    // presence.
    p->SetValue(form, TValue::From<int32_t>(321));
  }
  EXPECT_EQ(form->ClientWidth(), 321);
  EXPECT_EQ(form->ClientHeight(), 321);
  // Width reads 321 after only ClientWidth was set: both describe one size here, so storing Width
  // alone loses nothing.
  EXPECT_EQ(FindPublishedProperty(ClassOf<TForm>(), "Width")->GetValue(form).AsInteger(), 321);
  form->Free();
}

// True for a property whose declared class is TComponent or descends from it. The class is null
// for types that are not classes, hence the check before InheritsFrom. ChangeEverything and
// Collect both skip such properties: walking into one would change or list another component's
// values as if they were this object's.
bool IsReference(const TPublishedProperty* P) {
  TClass c = P->PropType()->ClassType();
  return c && c->InheritsFrom(ClassOf<TComponent>());
}

// Gives every writable published property of AObject a value other than
// the one it holds (property groups member by member, string lists two lines,
// collections two items); answers how many stored values it set. A floating-point
// value (a day) moves by ten days and a quarter from a day in 2023, each one
// further than the last, so limits set before a value hold it between them.
int32_t ChangeEverything(TObject* AObject, int32_t& AFloats) {
  // AFloats is passed by reference through the recursion, so groups and collection items go on
  // counting where their owner stopped and no two floating-point values set in one walk are alike.
  // The result counts values, not properties of the outer object: members of groups and items are
  // added in.
  int32_t changed = 0;
  for (const TPublishedProperty* p : GetPublishedProperties(AObject->ClassType())) {
    const TTypeInfo* t = p->PropType();
    if (t->Kind() == tkMethod || IsReference(p)) continue;
    // Classes are handled before the IsWritable check because a group is changed in place, through
    // the object its getter returns. A group without a setter is therefore still walked; a null
    // one is passed over.
    if (t->Kind() == tkClass) {
      TObject* group = p->GetValue(AObject).AsObject();
      if (auto* strings = dynamic_cast<TStrings*>(group)) {
        strings->Add("one");
        // The comma, the spaces and the quotes are characters that a stored form has to keep apart
        // from its own syntax, so a missing escape shows up as a changed text.
        strings->Add("two, and 'quoted'");
        ++changed;
      } else if (auto* collection = dynamic_cast<TCollection*>(group)) {
        // Add returns the new item, whose own published properties are then changed. Adding the
        // items does not count by itself; only the values set in them do.
        for (int32_t i = 0; i < 2; ++i) changed += ChangeEverything(collection->Add(), AFloats);
      } else if (group) {
        changed += ChangeEverything(group, AFloats);
      }
      continue;
    }
    if (!p->IsWritable()) continue;
    const TValue v = p->GetValue(AObject);
    TValue next;
    switch (t->Kind()) {
    case tkInteger:
    case tkInt64:
    case tkEnumeration: {
      // The next value is a step up, or the lowest one when the step would pass the top. An
      // integer at 0 becomes 7; a two-valued enumeration at 1 gives 2, which is over its maximum
      // of 1, and goes to 0. The sum is made in 64 bits, so a 32-bit value at 2147483647 is seen
      // to pass its limit instead of overflowing.
      const int64_t lo = t->MinValue(), hi = t->MaxValue(), cur = v.AsOrdinal();
      // Enumerations move by one because a step of 7 would leave the range of a short one at once
      // and land on its lowest value, which may be the value it already holds.
      const int64_t step = t->Kind() == tkEnumeration ? 1 : 7;
      next = TValue::From<int64_t>(cur + step <= hi ? cur + step : lo);
      break;
    }
    case tkSet: {
      // An empty set gets the lowest element of its type, and a set with anything in it becomes
      // empty, so the result differs from the old value either way. Going through FromString also
      // tries the text form of the set.
      const String name = GetEnumName(t->ElementType(), int32_t(t->ElementType()->MinValue()));
      EXPECT_TRUE(TValueHelper::FromString(v.ToString() == "[]" ? "[" + name + "]" : "[]", t, next));
      break;
    }
    case tkUString: next = TValue::From(v.AsString() + "x"); break;
    // The counter is raised before use: the first value of a walk is 45010.25, the second
    // 45020.25. The quarter is a fraction that binary floating point holds exactly, so comparing
    // the texts later meets no rounding of the input.
    case tkFloat: next = TValue::From(45000.0 + 10 * ++AFloats + 0.25); break;
    // A kind without a case fails the test by name, so a newly published type cannot slip through
    // unchanged. The continue belongs to the loop, not the switch: the other properties are still
    // changed.
    default: ADD_FAILURE() << "no change made for " << p->Name(); continue;
    }
    try {
      p->SetValue(AObject, next);
      // Asked after the value is set, since whether a property is stored can depend on what it
      // holds. A refused value throws before this line and is not counted.
      if (p->IsStored(AObject)) ++changed;
    } catch (const Exception&) {
      // A value the control refuses (an item index past the items) keeps the old one.
    }
  }
  return changed;
}

// Starts the floating-point counter afresh for each object, so the values one class gets do not
// depend on the classes tested before it.
int32_t ChangeEverything(TObject* AObject) {
  int32_t floats = 0;
  return ChangeEverything(AObject, floats);
}

// The stored properties of AObject as text, property groups as "Group.Member",
// collection items as "Group[i].Member".
void Collect(TObject* AObject, const String& APrefix, std::map<String, String>& AValues) {
  for (const TPublishedProperty* p : GetPublishedProperties(AObject->ClassType())) {
    // Skips what ChangeEverything skips, and also whatever is not stored at this moment. A
    // property at its default in one object and changed in the other therefore shows as a missing
    // key when the two maps are compared.
    if (p->PropType()->Kind() == tkMethod || IsReference(p) || !p->IsStored(AObject)) continue;
    const TValue v = p->GetValue(AObject);
    if (p->PropType()->Kind() == tkClass) {
      TObject* group = v.AsObject();
      if (auto* strings = dynamic_cast<TStrings*>(group)) AValues[APrefix + p->Name()] = strings->Text();
      else if (auto* collection = dynamic_cast<TCollection*>(group)) {
        // The count has a key of its own, so a lost item is noticed even when that item has no
        // stored value to list.
        AValues[APrefix + p->Name() + ".Count"] = IntToStr(collection->Count());
        for (int32_t i = 0; i < collection->Count(); ++i)
          Collect(collection->Items(i), APrefix + p->Name() + "[" + IntToStr(i) + "].", AValues);
      } else if (group) Collect(group, APrefix + p->Name() + ".", AValues);
      continue;
    }
    AValues[APrefix + p->Name()] = v.ToString();
  }
}

// The map is ordered by name, so two objects compare equal whatever order their properties were
// written or read in; a missing, an extra and a different value each make them unequal.
std::map<String, String> StoredValues(TObject* AObject) {
  std::map<String, String> values;
  Collect(AObject, "", values);
  return values;
}

// The members a document holds for one object, groups as "Group.Member".
void Members(IJsonElement* AObject, const String& APrefix, std::vector<String>& AResult) {
  // Only objects are entered; an array or a plain value is one name. {"Font": {"Size": 9}, "Tag":
  // 1} gives "Font.Size" and "Tag", and an empty object gives nothing.
  for (int32_t i = 0; i < AObject->Count(); ++i) {
    Ref<IJsonElement> item = AObject->Item(i);
    if (item->Kind() == jkObject) Members(item.Get(), APrefix + AObject->MemberName(i) + ".", AResult);
    else AResult.push_back(APrefix + AObject->MemberName(i));
  }
}

TEST(VclPublished, EveryStoredPropertyComesBackThroughBothStoredForms) {
  const TClass classes[] = {
      ClassOf<TButton>(),       ClassOf<TLabel>(),       ClassOf<TEdit>(),        ClassOf<TMemo>(),
      ClassOf<TCheckBox>(),     ClassOf<TComboBox>(),    ClassOf<TListBox>(),     ClassOf<TGroupBox>(),
      ClassOf<TPanel>(),        ClassOf<TPaintBox>(),    ClassOf<TImage>(),       ClassOf<TSplitter>(),
      ClassOf<TShape>(),        ClassOf<TTrackBar>(),    ClassOf<TProgressBar>(), ClassOf<TSpeedButton>(),
      ClassOf<TBitBtn>(),       ClassOf<TSpinEdit>(),    ClassOf<TCheckListBox>(), ClassOf<TScrollBox>(),
      ClassOf<TFrame>(),        ClassOf<TForm>(),        ClassOf<THintWindow>(),  ClassOf<TTimer>(),
      ClassOf<TCustomHint>(),   ClassOf<TListView>(),    ClassOf<TTreeView>(),    ClassOf<TStatusBar>(),
      ClassOf<TUpDown>(),       ClassOf<TTabSheet>(),    ClassOf<TPageControl>(), ClassOf<TStringGrid>(),
      ClassOf<TDrawGrid>(),     ClassOf<TMenuItem>(),    ClassOf<TAction>(),      ClassOf<TMonthCalendar>(),
      ClassOf<TImageList>(),    ClassOf<TOpenDialog>(),  ClassOf<TSaveDialog>(),  ClassOf<TColorDialog>(),
      ClassOf<TFontDialog>(),   ClassOf<TPrintDialog>(), ClassOf<TFileOpenDialog>(), ClassOf<TFileSaveDialog>(),
      ClassOf<TOpenPictureDialog>(), ClassOf<TSavePictureDialog>(), ClassOf<TRadioButton>(), ClassOf<TTabControl>(),
      ClassOf<TPopupMenu>(),    ClassOf<TActionList>(),  ClassOf<TMainMenu>(),    ClassOf<TPrinterSetupDialog>(),
  };
  // The classic reader makes the stored class by name: registered for the test alone.
  std::vector<TClass> registered;
  // Classes already known are left out of the list, so the clean-up at the end takes away only
  // what this test added. Unregistering the others would break later tests that read them by name.
  for (TClass c : classes)
    if (!GetClass(c->ClassName())) {
      RegisterClass(c);
      registered.push_back(c);
    }
  for (TClass cls : classes) {
    SCOPED_TRACE(cls->ClassName());
    // Untouched, only the properties without a declared default are written.
    auto* fresh = static_cast<TComponent*>(cls->CreateInstance<TComponent*>(nullptr));
    std::vector<String> written;
    // The document holds the object under its class name, so the members are looked for one level
    // down.
    Members(TJsonSerialize::ToJson(fresh)->Find(cls->ClassName()).Get(), "", written);
    for (const String& name : written) {
      const TPublishedProperty* p = FindPublishedProperty(cls, name);
      // A name that leads to no published property fails here too, not only one that has a
      // default.
      EXPECT_TRUE(p && !p->HasDefault()) << name << " is written while it holds its default";
    }
    fresh->Free();

    auto* source = static_cast<TComponent*>(cls->CreateInstance<TComponent*>(nullptr));
    const int32_t set = ChangeEverything(source);
    // Read back from the source instead of remembered from what was set: a value the control
    // refused or adjusted is then expected as the control really holds it.
    const std::map<String, String> expected = StoredValues(source);
    // Two empty maps would compare equal below, so something must have been stored. The floor is
    // low on purpose of the min: 40 changes ask for 3 entries, a single change for 1.
    EXPECT_GE(expected.size(), size_t(std::min(set, 3)));
    EXPECT_GE(set, 1);

    // The JSON document.
    Ref<IJsonElement> doc = TJsonSerialize::ToJson(source);
    std::vector<String> changed;
    Members(doc->Find(cls->ClassName()).Get(), "", changed);
    auto* fromJson = static_cast<TComponent*>(cls->CreateInstance<TComponent*>(nullptr));
    // The document is turned into text and parsed again, so writing and parsing the text are
    // tested along with the element tree.
    TJsonSerialize::FromJson(TJson::Parse(doc->ToJson()).Get(), fromJson);
    EXPECT_EQ(StoredValues(fromJson), expected);
    fromJson->Free();

    // The classic component stream.
    TBytesStream* stream = TBytesStream::Create();
    TWriter* writer = TWriter::Create(stream);
    writer->WriteRootComponent(source);
    writer->Free();
    // The reader starts where the stream stands, which is the end after writing. The writer is
    // gone by then and cannot move the position again.
    stream->SetPosition(0);
    TReader* reader = TReader::Create(stream);
    // Stays null when reading throws. The failure is recorded, the reader and the stream are still
    // freed, and the loop goes on to the next class.
    TComponent* fromStream = nullptr;
    EXPECT_NO_THROW(fromStream = reader->ReadRootComponent(nullptr));
    reader->Free();
    stream->Free();
    if (fromStream) {
      EXPECT_EQ(fromStream->ClassType(), cls);
      EXPECT_EQ(StoredValues(fromStream), expected);
      fromStream->Free();
    }
    source->Free();
  }
  for (TClass c : registered) UnRegisterClass(c);
}

// References to other components of the form (a popup menu, a hint object)
// come back by name.
TEST(VclPublished, AControlsReferencesComeBackWithItsForm) {
  TForm* form = TForm::Create(nullptr);
  TPopupMenu* menu = TPopupMenu::Create(form);
  // The names are what a reference is stored by, so the menu and the hint need them before the
  // form is written.
  menu->SetName("Menu1");
  TCustomHint* hint = TCustomHint::Create(form);
  hint->SetName("Hint1");
  TButton* button = TButton::Create(form);
  button->SetName("Button1");
  button->SetParent(form);
  button->SetPopupMenu(menu);
  button->SetCustomHint(hint);
  const TClass classes[] = {ClassOf<TForm>(), ClassOf<TPopupMenu>(), ClassOf<TCustomHint>(), ClassOf<TButton>()};
  std::vector<TClass> registered;
  for (TClass c : classes)
    if (!GetClass(c->ClassName())) {
      RegisterClass(c);
      registered.push_back(c);
    }
  Ref<IJsonElement> doc = TJsonSerialize::ToJson(form, {Children, ComponentName});
  TForm* copy = TForm::Create(nullptr);
  TJsonSerialize::FromJson(doc.Get(), copy);
  auto* b = dynamic_cast<TButton*>(copy->FindComponent("Button1"));
  ASSERT_NE(b, nullptr);
  // The pointer must be the copy's own Menu1, not the menu of the form it was written from, which
  // is still alive here.
  EXPECT_EQ(b->PopupMenu(), copy->FindComponent("Menu1"));
  EXPECT_EQ(b->CustomHint(), copy->FindComponent("Hint1"));
  // If the menu had been lost, both sides of the comparison above would be null and equal; this
  // rules that out.
  EXPECT_NE(b->PopupMenu(), nullptr);
  copy->Free();
  form->Free();
  for (TClass c : registered) UnRegisterClass(c);
}

// The layer's classes are known by name from the start: a form read from
// the classic stream makes the components it owns from their names.
TEST(VclPublished, TheClassicReaderMakesTheLayersClassesByName) {
  for (TClass c : {ClassOf<TForm>(), ClassOf<TButton>(), ClassOf<TListView>(), ClassOf<TTreeView>(),
                   ClassOf<TStringGrid>(), ClassOf<TPageControl>(), ClassOf<TTabSheet>(), ClassOf<TStatusBar>(),
                   ClassOf<TUpDown>(), ClassOf<TMonthCalendar>(), ClassOf<TMainMenu>(), ClassOf<TMenuItem>(),
                   ClassOf<TActionList>(), ClassOf<TImageList>(), ClassOf<TOpenDialog>(), ClassOf<TTimer>()})
    EXPECT_EQ(GetClass(c->ClassName()), c) << c->ClassName();

  TForm* form = TForm::Create(nullptr);
  form->SetName("Form1");
  auto* panel = TPanel::Create(form);
  panel->SetName("Panel1");
  panel->SetParent(form);
  // The list sits in the panel but is owned by the form, so the copy's FindComponent finds it
  // without going through the panel. The timer has no parent at all and comes back through
  // ownership alone.
  auto* list = TListView::Create(form);
  list->SetName("List1");
  list->SetParent(panel);
  auto* timer = TTimer::Create(form);
  timer->SetName("Timer1");
  TBytesStream* stream = TBytesStream::Create();
  TWriter* writer = TWriter::Create(stream);
  writer->WriteRootComponent(form);
  writer->Free();
  stream->SetPosition(0);
  TReader* reader = TReader::Create(stream);
  TComponent* copy = nullptr;
  EXPECT_NO_THROW(copy = reader->ReadRootComponent(nullptr));
  reader->Free();
  stream->Free();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ClassType(), ClassOf<TForm>());
  EXPECT_NE(dynamic_cast<TPanel*>(copy->FindComponent("Panel1")), nullptr);
  EXPECT_NE(dynamic_cast<TListView*>(copy->FindComponent("List1")), nullptr);
  EXPECT_NE(dynamic_cast<TTimer*>(copy->FindComponent("Timer1")), nullptr);
  copy->Free();
  form->Free();
}

} // namespace

namespace {

// Writes ARoot and returns a new component read from those bytes; the caller frees it. Nothing is
// registered here, so every class in the tree must already be known by name. An exception from
// reading is passed on once the reader and the stream are freed.
TComponent* ThroughTheClassicStream(TComponent* ARoot) {
  TBytesStream* stream = TBytesStream::Create();
  TWriter* writer = TWriter::Create(stream);
  writer->WriteRootComponent(ARoot);
  writer->Free();
  stream->SetPosition(0);
  TReader* reader = TReader::Create(stream);
  TComponent* copy = nullptr;
  try {
    copy = reader->ReadRootComponent(nullptr);
  } catch (...) {
    reader->Free();
    stream->Free();
    throw;
  }
  reader->Free();
  stream->Free();
  return copy;
}

// The names of a control's children in their order, or of a menu item's items.
String ChildNames(TWinControl* AParent) {
  // Each name is followed by a space, the last one too, and no children give an empty string; the
  // expected texts below depend on that.
  String names;
  for (int32_t i = 0; i < AParent->ControlCount(); ++i) names += AParent->Controls(i)->Name() + " ";
  return names;
}
String ItemNames(TMenuItem* AItem) {
  String names;
  for (int32_t i = 0; i < AItem->Count(); ++i) {
    names += AItem->Items(i)->Name();
    // Only an item with items of its own gets brackets. Recent1 holding First1 becomes
    // "Recent1(First1 ) ", the inner space coming from First1 and the outer from Recent1.
    if (AItem->Items(i)->Count()) names += "(" + ItemNames(AItem->Items(i)) + ")";
    names += " ";
  }
  return names;
}

} // namespace

// Controls owned by the form sit in panels and group boxes, and menu items
// in their menu and parent items: read back from the classic stream, each is
// where it was, in its order, still owned by the form.
TEST(VclPublished, AFormReadBackKeepsWhichControlHoldsWhich) {
  TForm* form = TForm::Create(nullptr);
  form->SetName("Form1");
  // The auto parameter keeps the control's own type in the result, so a panel or group box made
  // here can serve as the next one's parent.
  auto make = [&](auto* AControl, const char* AName, TWinControl* AParent) {
    AControl->SetName(AName);
    AControl->SetParent(AParent);
    return AControl;
  };
  // Made in another order than they are nested: the label before its panel.
  TLabel* label = TLabel::Create(form);
  TPanel* panel = make(TPanel::Create(form), "Panel1", form);
  TGroupBox* box = make(TGroupBox::Create(form), "Box1", panel);
  make(label, "Label1", panel);
  make(TEdit::Create(form), "Edit1", box);
  make(TButton::Create(form), "Button1", form);
  make(TCheckBox::Create(form), "Check1", panel);
  TMainMenu* menu = TMainMenu::Create(form);
  menu->SetName("Menu1");
  auto item = [&](const char* AName, TMenuItem* AParent, int32_t AIndex) {
    TMenuItem* i = TMenuItem::Create(form);
    i->SetName(AName);
    AParent->Insert(AIndex, i);
    return i;
  };
  TMenuItem* file = item("File1", menu->Items(), 0);
  item("Open1", file, 0);
  TMenuItem* recent = item("Recent1", file, 1);
  item("First1", recent, 0);
  // Inserting at 0 moves Open1 to 1 and Recent1 to 2, so the order in the menu differs from the
  // order of creation.
  item("New1", file, 0); // before Open1, made after it
  item("Edit2", menu->Items(), 1);

  // Children stand in the order they got their parent: Label1 was created first but placed after
  // Box1, so the panel lists Box1 before it. The layout is checked here first, so that the copy is
  // compared with a known one.
  const String controls = ChildNames(form) + "| " + ChildNames(panel) + "| " + ChildNames(box);
  EXPECT_EQ(controls, "Panel1 Button1 | Box1 Label1 Check1 | Edit1 ");
  EXPECT_EQ(ItemNames(menu->Items()), "File1(New1 Open1 Recent1(First1 ) ) Edit2 ");

  auto* copy = dynamic_cast<TForm*>(ThroughTheClassicStream(form));
  ASSERT_NE(copy, nullptr);
  auto* p = dynamic_cast<TPanel*>(copy->FindComponent("Panel1"));
  auto* b = dynamic_cast<TGroupBox*>(copy->FindComponent("Box1"));
  auto* m = dynamic_cast<TMainMenu*>(copy->FindComponent("Menu1"));
  ASSERT_TRUE(p && b && m);
  EXPECT_EQ(ChildNames(copy) + "| " + ChildNames(p) + "| " + ChildNames(b), controls);
  EXPECT_EQ(ItemNames(m->Items()), "File1(New1 Open1 Recent1(First1 ) ) Edit2 ");
  EXPECT_EQ(copy->ComponentCount(), form->ComponentCount());
  // Being held by a panel or a menu item must not change the owner: the copy owns each component
  // itself, as many as the form does.
  for (int32_t i = 0; i < copy->ComponentCount(); ++i) EXPECT_EQ(copy->Components(i)->Owner(), copy);
  copy->Free();
  form->Free();
}
