// The active row's buttons and their lists in a virtual X server, keys and
// clicks by xdotool at positions taken from the live rows and buttons: which
// buttons a row gets, a value list's size and place, its keys (Enter, Esc,
// the arrows, type-ahead, Alt+Up, Alt+Down) with the focus kept by the
// inspector's window, a press outside, a release inside, the binding list
// and the question before a connected pin goes.
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Inspector.Buttons.h"
#include "InspectorWindowFixture.h"
#include "FakeHost.h"
#include "RZBasicPins.h"
#include "RealInputTestMain.h"
#include "Vcl.Dialogs.h"

using namespace Korvane;
using namespace Korvane::InspectorTest;

// A component with a string property whose editor offers 20 values.
class TITMany : public TComponent {
  KV_CLASS(TITMany, TComponent)
public:
  using TComponent::TComponent;
  String FMany = "V00";
};
KV_CLASS_IMPL(TITMany)
KV_PUBLISHED(TITMany) { Published.Property("Many", &TITMany::FMany); }

class TITManyEditor : public TStringPropertyEditor, public IPropertyEditorDropDownStringList {
  KV_CLASS(TITManyEditor, TStringPropertyEditor, IPropertyEditorDropDownStringList)
public:
  using TStringPropertyEditor::TStringPropertyEditor;
  std::vector<String> GetStringListValues() override {
    std::vector<String> values;
    for (int i = 0; i < 20; ++i) values.push_back(String(i < 10 ? "V0" : "V") + IntToStr(i));
    return values;
  }
};
KV_CLASS_IMPL(TITManyEditor)

// A binding whose source pin carries a stream of the test's own.
KV_RZ_STREAM(IITBindingStream, "{C0000000-0000-4000-8000-0000000000B7}")
class TITSourceBinding : public TRZBasicPinBinding {
  KV_CLASS(TITSourceBinding, TRZBasicPinBinding)
protected:
  Ref<TRZBasicPin> CreatePin(TComponent* AOwner, const Ref<IBasicLock>& ALock) override {
    Ref<TRZBasicPin> pin(TRZSourcePin::Create(AOwner, ALock));
    pin->AddType(IITBindingStream::IID);
    return pin;
  }
};
KV_CLASS_IMPL(TITSourceBinding)
class TITSinkBinding : public TITSourceBinding {
  KV_CLASS(TITSinkBinding, TITSourceBinding)
};
KV_CLASS_IMPL(TITSinkBinding)

namespace {

class TITRegistration : public TInterfacedObject, public IRZRegisteredBinding {
  KV_CLASS_INLINE(TITRegistration, TInterfacedObject, IRZRegisteredBinding)
public:
  TITRegistration(String AName, TClass AClass, TRZBindingMode AMode) : FName(std::move(AName)), FClass(AClass), FMode(AMode) {}
  String GetDisplayName() override { return FName; }
  TClass GetBindingClass() override { return FClass; }
  TRZBindingMode GetMode() override { return FMode; }
  const TTypeInfo* GetValueType() override { return nullptr; }

private:
  String FName;
  TClass FClass;
  TRZBindingMode FMode;
};

// "Frequency" is bindable: two registrations are offered; Bound holds its bindings.
class TITBindings : public TNamedBindings {
public:
  TITBindings() : TNamedBindings({"Frequency"}) {}
  Ref<IRZRegisteredBindings> GetAvailableBindings(const TPublishedProperty*, bool, bool, bool) override {
    Ref<TRZRegisteredBindings> list = TRZRegisteredBindings::Create();
    list->Add(Ref<IRZRegisteredBinding>(TITRegistration::Create("Source", TITSourceBinding::ClassInfo(), bmSource)));
    list->Add(Ref<IRZRegisteredBinding>(TITRegistration::Create("Sink", TITSinkBinding::ClassInfo(), bmSink)));
    return Ref<IRZRegisteredBindings>(list.Get());
  }
  Ref<IArrayList<TRZBasicPinBinding*>> GetBindings(TObject*, const String&) override {
    Ref<TArrayList<TRZBasicPinBinding*>> list = TArrayList<TRZBasicPinBinding*>::Create();
    for (TRZBasicPinBinding* b : Bound) list->Add(b);
    return Ref<IArrayList<TRZBasicPinBinding*>>(list.Get());
  }
  bool AddBinding(TObject*, const String& APath, const String&, const String&, const Ref<IRZRegisteredBinding>& R,
                  TRZBasicPinBinding*& AResult) override {
    Calls.push_back("add " + APath + " " + R->GetDisplayName());
    AResult = nullptr;
    return true;
  }
  void RemoveBinding(TObject*, const String& APath) override { Calls.push_back("remove " + APath); }
  std::vector<TRZBasicPinBinding*> Bound;
  std::vector<String> Calls;
};

class TITPinHolder : public TLockComponent {
  KV_CLASS_INLINE(TITPinHolder, TLockComponent)
public:
  using TLockComponent::TLockComponent;
};

class InplaceButtons : public TInspectorWindowFixture {
protected:
  void SetUp() override {
    static const bool registered = [] {
      RegisterPropertyEditor(TypeInfo<String>(), TITMany::ClassInfo(), "Many", TITManyEditor::ClassInfo());
      return true;
    }();
    EXPECT_TRUE(registered);
    TInspectorWindowFixture::SetUp();
    FOldTicks = TPrpoertyInplacePopupList::Ticks();
    TPrpoertyInplacePopupList::Ticks() = [this] { return FNow; };
  }
  void TearDown() override {
    TPrpoertyInplacePopupList::Ticks() = FOldTicks;
    TInspectorWindowFixture::TearDown();
  }
  // Activates the row and answers its button of class T (nil when it has none).
  template <class T> T* Button(const String& ARow) {
    Ref<IInspectorNode> row = Row(ARow);
    EXPECT_TRUE(row) << ARow;
    if (!row) return nullptr;
    Host()->MoveToNode(row);
    for (TInplaceButton* b : Host()->AllButtons())
      if (auto* t = dynamic_cast<T*>(b)) return t;
    return nullptr;
  }
  // Real keys (xdotool key names), then a bounded wait for what they do.
  bool XKeys(const std::string& AKeys, const std::function<bool()>& ADone) {
    return VCLTest::Xdotool("key --clearmodifiers " + AKeys) && VCLTest::PumpUntil(ADone, 10);
  }
  bool XClick(TControl* AControl, TPoint AAt, const std::function<bool()>& ADone) {
    return VCLTest::Xdotool("mousemove --sync " + VCLTest::At(AControl->ClientToScreen(AAt)) + " click 1") &&
           VCLTest::PumpUntil(ADone, 10);
  }
  // The X window that has the keyboard focus.
  static unsigned long FocusedWindow() {
    unsigned long id = 0;
    if (FILE* p = popen("xdotool getwindowfocus", "r")) {
      if (fscanf(p, "%lu", &id) != 1) id = 0;
      pclose(p);
    }
    return id;
  }
  unsigned long FormWindow() { return (unsigned long)FForm->Widget()->window()->winId(); }
  std::function<int64_t()> FOldTicks;
  int64_t FNow = 100000;
};

TEST_F(InplaceButtons, ARowGetsTheButtonsItsEditorAsksFor) {
  Choose({FFirst});
  Host()->MoveToNode(Row("Tone"));
  TPrpoertyInplaceListButton* list = nullptr;
  for (TInplaceButton* b : Host()->EditorButtons())
    if (auto* l = dynamic_cast<TPrpoertyInplaceListButton*>(b); l && !dynamic_cast<TPrpoertyInplaceCategorizedListButton*>(b)) list = l;
  ASSERT_TRUE(list);
  // Higher priorities stand further right.
  for (TInplaceButton* b : Host()->EditorButtons())
    if (b != list && b->Visible()) {
      EXPECT_EQ(b->GetPriority() > list->GetPriority(), b->Left() > list->Left());
    }
  EXPECT_EQ(list->GetPriority(), 100);
  EXPECT_EQ(list->Width(), 16);
  EXPECT_EQ(list->Height(), 16);
  // At the right of the edit rectangle.
  const TCXRect edit = Row("Tone").Query<IPropertyInspectorNode>()->GetEditRectangle();
  int32_t right = 0;
  for (TInplaceButton* b : Host()->EditorButtons())
    if (b->Visible()) right = std::max(right, b->Left() + b->Width());
  EXPECT_EQ(right, edit.X + edit.Width);
  EXPECT_FALSE(Host()->BindingButton()) << "Tone cannot be bound";
  // A row of another editor: no list button; the buttons went with the old row.
  Host()->MoveToNode(Row("Frequency"));
  EXPECT_TRUE(Host()->EditorButtons().empty());
  EXPECT_EQ(Host()->AllButtons().size(), Host()->ResetButton() ? 1u : 0u);
}

TEST_F(InplaceButtons, AListOpensUnderTheRowEightRowsAtMostAndAboveNearTheScreensBottom) {
  TITMany* many = TITMany::Create(FRoot);
  Choose({many});
  auto* button = Button<TPrpoertyInplaceListButton>("Many");
  ASSERT_TRUE(button);
  ASSERT_TRUE(button->DropDown(false));
  TBasicInplacePopupList* list = button->ActiveList();
  TForm* window = list->Window();
  EXPECT_TRUE(window->Visible());
  EXPECT_TRUE(window->NoActivate());
  EXPECT_TRUE(Host()->InPopup());
  EXPECT_EQ(list->Items()->Count(), 20);
  EXPECT_EQ(window->Height(), 8 * list->ItemHeight() + 2);
  EXPECT_EQ(list->ItemIndex(), 0) << "the current value is selected";
  const TCXRect value = Row("Many").Query<IPropertyInspectorNode>()->GetValueRectangle();
  const TPoint corner = Host()->ClientToScreen(TPoint{value.X + value.Width, value.Y + value.Height});
  EXPECT_EQ(window->Top(), corner.Y);
  EXPECT_EQ(window->Left() + window->Width(), corner.X);
  EXPECT_GE(window->Width(), value.Width + 1);
  button->CloseUp(false);
  EXPECT_FALSE(Host()->InPopup());
  EXPECT_EQ(button->ActiveList()->Items()->Count(), 0) << "a fresh list for the next drop-down";
  EXPECT_FALSE(button->ActiveList()->Window()->Visible());
  // Near the screen's bottom: above the row.
  FForm->SetBounds(FForm->Left(), Screen->Height() - Host()->GetNodeTop(Row("Many")) - 60, FForm->Width(),
                   FForm->Height());
  Application->DrainMessages();
  ASSERT_TRUE(button->DropDown(false));
  window = button->ActiveList()->Window();
  const TCXRect again = Row("Many").Query<IPropertyInspectorNode>()->GetValueRectangle();
  const TPoint bottom = Host()->ClientToScreen(TPoint{again.X + again.Width, again.Y + again.Height});
  EXPECT_EQ(window->Top(), bottom.Y - button->Height() - window->Height());
  button->CloseUp(false);
}

TEST_F(InplaceButtons, EnterWritesTheSelectedValueEscRestoresAPressOutsideChangesNothing) {
  Choose({FFirst});
  Ref<IInspectorNode> row = Row("Tone");
  ASSERT_TRUE(row);
  const TCXRect value = row.Query<IPropertyInspectorNode>()->GetValueRectangle();
  auto line = [&] { return static_cast<QLineEdit*>(Host()->InplaceEdit()->Inner()); };
  ASSERT_TRUE(XClick(Host(), {value.X + 8, value.Y + value.Height / 2}, [&] {
    return Active() == "Tone" && line() && line()->hasFocus();
  }));
  TPrpoertyInplaceListButton* button = nullptr;
  for (TInplaceButton* b : Host()->EditorButtons())
    if (auto* l = dynamic_cast<TPrpoertyInplaceListButton*>(b); l && !dynamic_cast<TPrpoertyInplaceCategorizedListButton*>(b)) button = l;
  ASSERT_TRUE(button);
  auto index = [&] { return button->GetDropDownVisible() ? button->ActiveList()->ItemIndex() : -2; };
  // Alt+Down from the edit opens the list; the inspector's window keeps the focus.
  ASSERT_TRUE(XKeys("alt+Down", [&] { return button->GetDropDownVisible(); }));
  EXPECT_EQ(button->ActiveList()->Items()->Count(), 3);
  EXPECT_EQ(button->ActiveList()->Window()->Height(), 3 * button->ActiveList()->ItemHeight() + 2);
  EXPECT_EQ(index(), 0);
  EXPECT_EQ(FocusedWindow(), FormWindow());
  // Alt+Down while open leaves the list alive: the next key still moves in it.
  ASSERT_TRUE(XKeys("alt+Down Down", [&] { return index() == 1; }));
  ASSERT_TRUE(XKeys("Down", [&] { return index() == 2; }));
  ASSERT_TRUE(XKeys("Return", [&] { return !button->GetDropDownVisible() && FFirst->FTone == itBlue; }));
  ASSERT_TRUE(VCLTest::PumpUntil([&] { return line()->hasFocus(); }, 10));
  EXPECT_EQ(FocusedWindow(), FormWindow());
  // Esc: nothing written, the stored value shown again.
  ASSERT_TRUE(XKeys("alt+Down", [&] { return index() == 2; }));
  ASSERT_TRUE(XKeys("Up", [&] { return index() == 1; }));
  ASSERT_TRUE(XKeys("Escape", [&] { return !button->GetDropDownVisible(); }));
  EXPECT_EQ(FFirst->FTone, itBlue);
  EXPECT_EQ(Host()->InplaceEdit()->Text(), "itBlue");
  // Alt+Up closes unchanged too.
  ASSERT_TRUE(XKeys("alt+Down", [&] { return index() == 2; }));
  ASSERT_TRUE(XKeys("Home", [&] { return index() == 0; }));
  ASSERT_TRUE(XKeys("alt+Up", [&] { return !button->GetDropDownVisible(); }));
  EXPECT_EQ(FFirst->FTone, itBlue);
  // A press outside (on the filter bar) closes it unchanged.
  ASSERT_TRUE(XKeys("alt+Down", [&] { return index() == 2; }));
  ASSERT_TRUE(XKeys("Home", [&] { return index() == 0; }));
  ASSERT_TRUE(XClick(FForm->FilterPanel, {FForm->FilterEdit->Left() + FForm->FilterEdit->Width() + 1, 1},
                     [&] { return !button->GetDropDownVisible(); }));
  EXPECT_EQ(FFirst->FTone, itBlue);
  // A click on a row of the list writes it.
  ASSERT_TRUE(XClick(button, {8, 8}, [&] { return button->GetDropDownVisible(); }));
  TBasicInplacePopupList* list = button->ActiveList();
  const TRect green = list->ItemRect(1);
  ASSERT_TRUE(XClick(list, {green.Left + 5, (green.Top + green.Bottom) / 2},
                     [&] { return !button->GetDropDownVisible() && FFirst->FTone == itGreen; }));
}

TEST_F(InplaceButtons, TypeAheadStartsAfreshAfterTwoSeconds) {
  TITMany* many = TITMany::Create(FRoot);
  Choose({many});
  auto* button = Button<TPrpoertyInplaceListButton>("Many");
  ASSERT_TRUE(button && button->DropDown(false));
  ASSERT_TRUE(VCLTest::PumpUntil([&] { return button->Focused(); }, 10));
  auto* list = dynamic_cast<TPrpoertyInplacePopupList*>(button->ActiveList());
  ASSERT_TRUE(list);
  const struct {
    char Typed;
    int64_t After;
    const char* Search;
    int32_t Selected;
  } steps[] = {{'v', 0, "v", 0}, {'1', 500, "v1", 10}, {'7', 1999, "v17", 17}, {'v', 2001, "v", 0},
               {'x', 10, "vx", 0}};
  for (const auto& s : steps) {
    FNow += s.After;
    ASSERT_TRUE(XKeys(std::string(1, s.Typed), [&] { return list->SearchText() == s.Search; })) << s.Typed;
    EXPECT_EQ(list->ItemIndex(), s.Selected) << s.Typed;
  }
  button->CloseUp(false);
}

// Letters from 128 to 255 typed into a value list (keys of a German
// keyboard) are characters of the search, compared ignoring case: an umlaut
// typed was dropped, and the list went to its first value ("apple" for an
// "\u00E4").
TEST_F(InplaceButtons, TypeAheadTakesLettersAbove127IgnoringTheirCase) {
  // The server's keyboard layout German for the test, the one before taken back at its end.
  std::string before = "us";
  if (FILE* p = popen("setxkbmap -query", "r")) {
    char line[256];
    while (fgets(line, sizeof line, p))
      if (std::strncmp(line, "layout:", 7) == 0) before = std::strtok(line + 7, " \t\n");
    pclose(p);
  }
  ASSERT_EQ(std::system("setxkbmap -layout de"), 0);
  struct TLayoutBack {
    std::string Layout;
    ~TLayoutBack() { (void)std::system(("setxkbmap -layout " + Layout).c_str()); }
  } back{before};
  TITWords* words = TITWords::Create(FRoot);
  Choose({words});
  auto* button = Button<TPrpoertyInplaceListButton>("Word");
  ASSERT_TRUE(button && button->DropDown(false));
  ASSERT_TRUE(VCLTest::PumpUntil([&] { return button->Focused(); }, 10));
  auto* list = dynamic_cast<TPrpoertyInplacePopupList*>(button->ActiveList());
  ASSERT_TRUE(list);
  const struct {
    const char* Key;
    const char* Search;
    int32_t Selected;
    int64_t After;
  } steps[] = {{"adiaeresis", "\u00E4", 1, 2500}, {"p", "\u00E4p", 1, 10},  {"Udiaeresis", "\u00DC", 3, 2500},
               {"odiaeresis", "\u00F6", 2, 2500}, {"z", "z", 4, 2500},        {"Adiaeresis", "\u00C4", 1, 2500}};
  for (const auto& s : steps) {
    FNow += s.After;
    ASSERT_TRUE(XKeys(s.Key, [&] { return list->SearchText() == s.Search; })) << s.Key << ": " << list->SearchText();
    EXPECT_EQ(list->ItemIndex(), s.Selected) << s.Key;
  }
  button->CloseUp(false);
  EXPECT_EQ(words->FWord, "apple");
}

TEST_F(InplaceButtons, TheBindingListOffersNoneAndTheBindingsAndNoKeepsAConnectedPin) {
  TITBindings bindings;
  Choose({FFirst});
  auto* button = Button<TInplaceBindingButton>("Frequency");
  ASSERT_TRUE(button);
  Ref<IPaintObjects> paint = FForm->PaintObjects();
  EXPECT_EQ(button->PinObjectSet(), paint->GetAddPinImageSet());
  // Alt+Down asks the binding button in vain: the key moves on.
  EXPECT_FALSE(button->DropDown(true));
  ASSERT_TRUE(button->DropDown(false));
  std::vector<String> rows;
  for (int32_t i = 0; i < button->ActiveList()->Items()->Count(); ++i)
    rows.push_back(button->ActiveList()->Items()->Strings(i));
  EXPECT_EQ(rows, (std::vector<String>{"(None)", "Source", "Sink"}));
  EXPECT_EQ(button->ActiveList()->ItemIndex(), 0);
  button->CloseUp(false);
  EXPECT_TRUE(bindings.Calls.empty());

  // Bound to a source whose pin is connected.
  TITPinHolder* holder = TITPinHolder::Create(FRoot);
  TITSourceBinding* bound = TITSourceBinding::Create();
  bound->Bind(FFirst, "Frequency", FFirst, FindPublishedProperty(TITFirst::ClassInfo(), "Frequency"), holder, "Pin");
  Ref<TRZBasicPin> sink(TRZSinkPin::Create(holder, holder->Lock()));
  sink->AddType(IITBindingStream::IID);
  ASSERT_TRUE(bound->GetPin()->Connect(sink.Get()));
  bindings.Bound = {bound};
  button->UpdateButtonImageSet();
  EXPECT_EQ(button->PinObjectSet(), paint->GetSourcePinImageSet());
  TScriptedDialogs dialogs;
  const struct {
    const char* Chosen;
    TModalResult Answer; // mrNone: no question
    std::vector<String> Calls;
  } cases[] = {
      {"Source", mrNone, {}},                                            // the same kind: nothing
      {"(None)", mrNo, {}},                                              // No: nothing at all
      {"Sink", mrNo, {}},                                                // No: the new one is not added either
      {"Sink", mrYes, {"remove Frequency", "add Frequency Sink"}},       // Yes: replaced
      {"(None)", mrYes, {"remove Frequency"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(String(c.Chosen) + " " + IntToStr(int(c.Answer)));
    bindings.Calls.clear();
    const size_t asked = dialogs.Requests().size();
    if (c.Answer != mrNone) dialogs.Answer(dkMessage, TDialogAnswer::Button(c.Answer));
    ASSERT_TRUE(button->DropDown(false));
    TBasicInplacePopupList* list = button->ActiveList();
    EXPECT_EQ(list->Items()->Strings(list->ItemIndex()), "Source") << "the bound kind is selected";
    for (int32_t i = 0; i < list->Items()->Count(); ++i)
      if (list->Items()->Strings(i) == c.Chosen) list->SetItemIndex(i);
    button->CloseUp(true);
    EXPECT_EQ(bindings.Calls, c.Calls);
    EXPECT_EQ(dialogs.Requests().size(), asked + (c.Answer != mrNone ? 1u : 0u));
    if (c.Answer != mrNone) {
      EXPECT_EQ(dialogs.Requests().back().Text, "Do you want to delete the connected pin and lose the connections?");
    }
  }
  EXPECT_EQ(dialogs.Pending(), 0u);
  sink->Disconnect();
  bindings.Bound.clear();
  FreeObject(bound);
}

} // namespace

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
