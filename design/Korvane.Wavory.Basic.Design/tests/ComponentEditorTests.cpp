// The attribute-driven component editor and its menu items, virtual members,
// the package's registration routines and the editors they register.
#include "DesignTestSupport.h"

#include <algorithm>

#include "Korvane.DesignEditors.h"
#include "Korvane.PropertyAttributes.h"
#include "Pinlace.Design.h"
#include "RZBasicPins.h"
#include "RZDesignTypes.h"
#include "RZPinList.h"
#include "System.Modules.h"
#include "System.PackageInfo.h"
#include "Vcl.Dialogs.h"
#include "Vcl.ExtCtrls.h"
#include "Vcl.Graphics.h"
#include "WYLogger.h"
#include "WYStreamDesignTypes.h"

namespace Korvane::DesignTest {

// The package loader runs each Register routine of a loaded design package
// once, before anything asks the registries; this program is such a load.
class TRegisterOnce : public ::testing::Environment {
public:
  // The address of one Register function is enough to find the module that holds it, and the
  // package table is read from that module. Routines run in table order. The ASSERT leaves SetUp
  // before a null table would be read.
  void SetUp() override {
    const HMODULE design = FindHInstance(reinterpret_cast<const void*>(&DesignEditors::Register));
    const TPackageInfoTable* table = GetPackageInfoTable(design);
    ASSERT_NE(table, nullptr);
    for (uint32_t i = 0; i < table->RoutineCount; ++i) table->Routines[i].Routine();
  }
};
// AddGlobalTestEnvironment takes ownership, so the object must not be deleted here. The pointer
// exists to give the call a namespace-scope initialiser, which registers the environment before
// the tests are started.
const auto* const gRegisterOnce = ::testing::AddGlobalTestEnvironment(new TRegisterOnce);

// A nested object whose type gives an entry of its own and holds a property
// of its own type (a cycle of types for the menu walk).
class TCETarget : public TPersistent {
  KV_CLASS(TCETarget, TPersistent)
public:
  String FPath;
  // The cycle lies in the types alone: no test assigns this pointer, so a walk that followed
  // objects would stop here by itself, while one that follows declared types needs a guard.
  TCETarget* FLoop = nullptr;
  // Counts the calls of Touch, so a test can tell that a dotted method path reached the nested
  // object and not the component.
  int32_t Touched = 0;
  void Touch() { ++Touched; }
};

class TCEComp : public TComponent {
  KV_CLASS(TCEComp, TComponent)
public:
  using TComponent::TComponent;
  // The tests fill FSub after construction with a target that has no owner, so the component frees
  // it. While it is still null the delete does nothing.
  ~TCEComp() override { delete FSub; }
  String FAlpha, FBeta, FGamma, FAsk, FSuppressed;
  TCETarget* FSub = nullptr;
  // Stays null in these tests. The menu entry for it is judged by the declared pin type, not by a
  // value.
  TRZPin* FPin = nullptr;
  // Each published method adds one word, so the log shows which methods ran and in what order.
  std::vector<String> Log;
  void Run() { Log.push_back("procedure"); }
  // Published under the name "Run" as well, next to the procedure of that name, so that one name
  // stands for two methods with different result types.
  bool RunCheck() {
    Log.push_back("function");
    return CheckAnswer;
  }
  bool Refresh() {
    Log.push_back("refresh");
    return true;
  }
  // The answer RunCheck gives, set by a test to play the accepting or the refusing function.
  bool CheckAnswer = true;
};

// No ComponentEditorEntriesDesignAttribute: no menu.
class TCEPlain : public TComponent {
  KV_CLASS(TCEPlain, TComponent)
public:
  using TComponent::TComponent;
  String FAlpha;
};

// Entries from properties only: its method entry does not show.
class TCENoMethods : public TComponent {
  KV_CLASS(TCENoMethods, TComponent)
public:
  using TComponent::TComponent;
  String FAlpha;
  void Go() {}
};

KV_CLASS_IMPL(TCETarget)
KV_PUBLISHED(TCETarget) {
  // An Attr call applies to whatever was declared just before it: here the first two belong to the
  // type, the later one to Path. The entry on the type serves as caption for a property of this
  // type that has none of its own, such as TCEComp's Sub and this type's Loop.
  Published.Unit("ComponentEditorTests")
      .Attr<ComponentEditorEntriesDesignAttribute>()
      .Attr<ComponentEditorEntryDesignAttribute>("Edit &Target ...")
      .Property("Path", &TCETarget::FPath)
      .Attr<ComponentEditorEntryDesignAttribute>("Sub &Path ...")
      .Property("Loop", &TCETarget::FLoop)
      .Method("Touch", &TCETarget::Touch);
}
KV_CLASS_IMPL(TCEComp)
KV_PUBLISHED(TCEComp) {
  // The order of these declarations is the order the menu test expects, so moving a property
  // changes its result. Two methods are published as "Run" but one carries an entry: the menu
  // shows "&Run" once, and choosing it runs both. "Never" has an entry attribute, yet the
  // SuppressAttribute naming the entries class keeps it out. Sub has no entry itself and takes the
  // one on its type.
  Published.Unit("ComponentEditorTests")
      .Attr<ComponentEditorEntriesDesignAttribute>(true)
      .Property("Alpha", &TCEComp::FAlpha)
      .Attr<ComponentEditorEntryDesignAttribute>("&Alpha ...")
      .Property("Beta", &TCEComp::FBeta)
      .Attr<ComponentEditorEntryDesignAttribute>("&Beta first", true)
      .Property("Gamma", &TCEComp::FGamma)
      .Attr<ComponentEditorEntryDesignAttribute>("&Gamma first", true)
      .Property("Ask", &TCEComp::FAsk)
      .Attr<ComponentEditorEntryDesignAttribute>("As&k ...")
      .Attr<ComponentEditorEntryDesignConfirmationAttribute>("Really?", true)
      .Property("Suppressed", &TCEComp::FSuppressed)
      .Attr<ComponentEditorEntryDesignAttribute>("Never")
      .Attr<SuppressAttribute>(ComponentEditorEntriesDesignAttribute::ClassInfo())
      .Property("Sub", &TCEComp::FSub)
      .Property("Pin", &TCEComp::FPin)
      .Attr<ComponentEditorEntryDesignAttribute>("&Pin ...")
      .Method("Run", &TCEComp::Run)
      .Attr<ComponentEditorEntryDesignAttribute>("&Run")
      .Attr<ComponentEditorEntryDesignConfirmationAttribute>("Run now?")
      .Method("Run", &TCEComp::RunCheck)
      .Method("Refresh", &TCEComp::Refresh)
      .Attr<ComponentEditorEntryFullRefreshDesignAttribute>("Re&fresh");
}
KV_CLASS_IMPL(TCEPlain)
KV_PUBLISHED(TCEPlain) {
  Published.Unit("ComponentEditorTests").Property("Alpha", &TCEPlain::FAlpha).Attr<ComponentEditorEntryDesignAttribute>("A");
}
KV_CLASS_IMPL(TCENoMethods)
KV_PUBLISHED(TCENoMethods) {
  // The false is what keeps "&Go" out of the menu. TCEComp passes true in the same place and its
  // method entries show.
  Published.Unit("ComponentEditorTests")
      .Attr<ComponentEditorEntriesDesignAttribute>(false)
      .Property("Alpha", &TCENoMethods::FAlpha)
      .Attr<ComponentEditorEntryDesignAttribute>("&Alpha ...")
      .Method("Go", &TCENoMethods::Go)
      .Attr<ComponentEditorEntryDesignAttribute>("&Go");
}

namespace {

// Keeps order and duplicates, so a comparison with an expected list checks position and count
// along with the texts.
std::vector<String> Captions(const Ref<IComponentEditorMenuItems>& AItems) {
  std::vector<String> texts;
  for (int32_t i = 0; i < AItems->GetCount(); ++i) texts.push_back(AItems->GetItem(i)->GetText());
  return texts;
}

// Returns the first match, so for a caption that occurs twice, such as "Edit &Target ...", the
// earlier item is meant. A missing caption records a failure without ending the test and gives
// null, so a caller that uses the result at once needs the caption to exist.
Ref<IComponentEditorMenuItem> ItemNamed(const Ref<IComponentEditorMenuItems>& AItems, const String& AText) {
  for (int32_t i = 0; i < AItems->GetCount(); ++i)
    if (AItems->GetItem(i)->GetText() == AText) return AItems->GetItem(i);
  ADD_FAILURE() << AText;
  return nullptr;
}

class TComponentEditorTest : public ::testing::Test {
protected:
  // The editor is made last because it needs both the component and the designer. The recorder is
  // subscribed to the designer, and its Modified count is how the tests see change notifications.
  void SetUp() override {
    FRoot = TComponent::Create(nullptr);
    FComp = TCEComp::Create(FRoot);
    FDesigner = Ref<TDTDesigner>(TDTDesigner::Create(FRoot));
    FRecorder = Ref<TDTRecorder>(TDTRecorder::Create());
    FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
    FEditor = Editor(FComp);
  }
  // The editor is released before the root is freed, because it was made for a component the root
  // owns. The recorder is unsubscribed with the same object it was added with.
  void TearDown() override {
    FEditor = nullptr;
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
    FreeObject(FRoot);
  }
  // Makes a new editor at each call, so a test can look at another component without touching
  // FEditor.
  Ref<IComponentEditor> Editor(TComponent* AComponent) {
    return Ref<IComponentEditor>(TComponentEditor::Create(AComponent, Ref<IDesigner>(FDesigner.Get())));
  }
  // The cast holds because Editor creates a TComponentEditor. Tests use it for calls such as
  // ExecuteMethod and GetProperty, which they make on the class and not through the interface.
  TComponentEditor* Instance() { return static_cast<TComponentEditor*>(FEditor.Get()); }

  TComponent* FRoot = nullptr;
  TCEComp* FComp = nullptr;
  Ref<TDTDesigner> FDesigner;
  Ref<TDTRecorder> FRecorder;
  Ref<IComponentEditor> FEditor;
};

// FSub is null here, yet the entries below Sub appear, so the walk goes by declared types and not
// by live objects. Put-first entries behave as if inserted at index 0: after Alpha and Beta the
// list is Beta, Alpha, and Gamma then makes it Gamma, Beta, Alpha. The second "Edit &Target ..."
// is Sub.Loop.
TEST_F(TComponentEditorTest, MenuFollowsTheAttributesInTheirOrder) {
  // Put-first entries in reverse order ahead; a type's own entry for the
  // property; nested names below it (Sub.Path, then Sub.Loop, whose type is
  // on the walk already and is not entered again).
  EXPECT_EQ(Captions(FEditor->GetMenuItems()),
            (std::vector<String>{"&Gamma first", "&Beta first", "&Alpha ...", "As&k ...", "Edit &Target ...",
                                 "Sub &Path ...", "Edit &Target ...", "&Pin ...", "&Run", "Re&fresh"}));
  struct TCase {
    TComponent* Component;
    std::vector<String> Expected;
  };
  // Both extra components are owned by FRoot and go with it in TearDown.
  TCEPlain* plain = TCEPlain::Create(FRoot);
  TCENoMethods* noMethods = TCENoMethods::Create(FRoot);
  const TCase cases[] = {{plain, {}}, {noMethods, {"&Alpha ..."}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Component->ClassName());
    EXPECT_EQ(Captions(Editor(c.Component)->GetMenuItems()), c.Expected);
  }
  // With an empty menu there is no first item to run, and Execute reports that with false.
  EXPECT_FALSE(Editor(plain)->Execute());
}

TEST_F(TComponentEditorTest, ItemsOpenTheirPathAndAreEnabledWhileTheEditorIsVisible) {
  Ref<IComponentEditorMenuItems> items = FEditor->GetMenuItems();
  // A pin is hidden from the inspector, so its entry is greyed; a string has a visible editor.
  EXPECT_FALSE(ItemNamed(items, "&Pin ...").Query<IComponentEditorOptionalMenuItem>()->GetEnabled());
  EXPECT_TRUE(ItemNamed(items, "&Alpha ...").Query<IComponentEditorOptionalMenuItem>()->GetEnabled());
  // Paths: found, missing, through a nil object, with a name list.
  EXPECT_TRUE(Instance()->ExecutePropertyEditor("Alpha"));
  // A path that cannot be opened is reported by the result, not by an exception. ExecuteMethod
  // differs for dotted paths, which throw when they lead to no object.
  EXPECT_FALSE(Instance()->ExecutePropertyEditor("Nothing"));
  // The path is right by type, since the menu lists an entry for it, but FSub is still null.
  // Creating the target in the next step makes the same path succeed, so the order of these checks
  // matters.
  EXPECT_FALSE(Instance()->ExecutePropertyEditor("Sub.Path"));
  FComp->FSub = TCETarget::Create();
  EXPECT_TRUE(Instance()->ExecutePropertyEditor("Sub.Path"));
  // Given several names, a name that leads nowhere does not end the search: "Nothing" fails and
  // "Sub.Path" is opened.
  EXPECT_TRUE(Instance()->ExecutePropertyEditor(std::vector<String>{"Nothing", "Sub.Path"}));
  Ref<ISinglePropertyInfo> property;
  EXPECT_TRUE(Instance()->GetProperty("Sub.Path", property));
  EXPECT_EQ(property->GetName(), "Path");
  // Alpha is a string, so the path cannot go on below it. The variable still holds Path from the
  // successful call, so the check that follows proves that a failed call clears it.
  EXPECT_FALSE(Instance()->GetProperty("Alpha.Path", property));
  EXPECT_FALSE(property);
}

TEST_F(TComponentEditorTest, ConfirmationAnsweredNoRunsNothing) {
  TScriptedDialogs script;
  Ref<IComponentEditorMenuItems> items = FEditor->GetMenuItems();
  for (TModalResult answer : {mrNo, mrYes}) {
    // Cleared for each answer, so the size below counts the methods run by this one choice: 0
    // after No, and 2 after Yes, since both methods named "Run" are executed.
    FComp->Log.clear();
    // The answer has to be queued before the item is executed, because the question is asked
    // inside Execute.
    script.Answer(dkMessage, TDialogAnswer::Button(answer));
    ItemNamed(items, "&Run")->Execute();
    EXPECT_EQ(FComp->Log.size(), answer == mrYes ? 2u : 0u);
  }
  // Taken after both rounds, so there is one request for each answer, and the No round is shown to
  // have asked as well.
  const std::vector<TDialogRequest> asked = script.Requests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].Text, "Run now?");
  EXPECT_EQ(asked[0].Buttons, mbYesNo);
  EXPECT_TRUE(asked[0].HasDefaultButton);
  // "Run now?" is declared without a second argument and defaults to No. "Really?" passes true and
  // defaults to Yes, which the end of this test checks.
  EXPECT_EQ(asked[0].DefaultButton, mbNo);
  // The property entry's question has Yes as default.
  script.Answer(dkMessage, TDialogAnswer::Button(mrNo));
  ItemNamed(items, "As&k ...")->Execute();
  // The script keeps the requests of the whole test, so the newest one is at the back.
  EXPECT_EQ(script.Requests().back().DefaultButton, mbYes);
}

TEST_F(TComponentEditorTest, ExecuteRunsTheFirstItem) {
  // The first item is "&Gamma first": a string editor without a dialog, so nothing is asked.
  TScriptedDialogs script;
  EXPECT_TRUE(FEditor->Execute());
  EXPECT_TRUE(script.Requests().empty());
}

TEST_F(TComponentEditorTest, ExecuteMethodRunsEachMethodOfTheNameUpToTheBooleanFunction) {
  struct TCase {
    bool Answer;
    int Modified;
  };
  // Both methods run in either case, as the log shows. The procedure accounts for one
  // notification, and the function adds another when it returns true: 2 for true, 1 for false. The
  // result of ExecuteMethod follows the function's answer.
  for (const TCase& c : {TCase{true, 2}, TCase{false, 1}}) {
    SCOPED_TRACE(c.Answer);
    FComp->Log.clear();
    FComp->CheckAnswer = c.Answer;
    // The recorder counts on through the whole test, so each check compares with the count just
    // before its step.
    const int before = FRecorder->Modified;
    EXPECT_EQ(Instance()->ExecuteMethod("Run", false), c.Answer);
    EXPECT_EQ(FComp->Log, (std::vector<String>{"procedure", "function"}));
    EXPECT_EQ(FRecorder->Modified - before, c.Modified);
  }
  // A plain name that matches no method gives false, without the exception that a dotted path
  // leading to no object raises.
  EXPECT_FALSE(Instance()->ExecuteMethod("Missing", false));
  // A full-refresh entry runs its method the same way.
  FComp->Log.clear();
  ItemNamed(FEditor->GetMenuItems(), "Re&fresh")->Execute();
  EXPECT_EQ(FComp->Log, std::vector<String>{"refresh"});
}

TEST_F(TComponentEditorTest, ADottedMethodPathThatLeadsToNoObjectRunsNothing) {
  // Three ways to reach no object: Sub is a null pointer at this point, Alpha is a string and no
  // object, and Nothing is not a property at all.
  for (const char* path : {"Sub.Touch", "Alpha.Touch", "Nothing.Touch"}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(Instance()->ExecuteMethod(path, false), EDesignPropertyError);
  }
  FComp->FSub = TCETarget::Create();
  const int before = FRecorder->Modified;
  // Touch is a procedure, so the result is false although it ran. The Touched count and the single
  // notification are the proof that it did, which means false alone does not tell a caller that
  // nothing happened.
  EXPECT_FALSE(Instance()->ExecuteMethod("Sub.Touch", false));
  EXPECT_EQ(FComp->FSub->Touched, 1);
  EXPECT_EQ(FRecorder->Modified - before, 1);
  // The component's own log stays empty through the failed paths and the good one.
  EXPECT_EQ(FComp->Log, std::vector<String>{});
}

TEST(ComponentEditorMenuItems, SeparatorsCommandsAndOptionalCommands) {
  Ref<IComponentEditorMenuItem> separator(TComponentEditorMenuSeparatorItem::Create());
  EXPECT_EQ(separator->GetText(), "-");
  // Executing a separator has to be harmless; an exception here would fail the test.
  separator->Execute();
  struct TTarget {
    int Calls = 0;
    bool Act() {
      ++Calls;
      return false;
    }
  } target;
  // This form binds an object and a member function, while the optional item below takes two
  // callables. Both add to the same Calls count.
  Ref<IComponentEditorMenuItem> command(TComponentEditorMenuItem::Create("&Act", &target, &TTarget::Act));
  command->Execute();
  EXPECT_EQ(target.Calls, 1);
  int asked = 0;
  bool enabled = false;
  // The comma expression counts the question and then returns the current value of enabled. Since
  // the value is changed between two GetEnabled calls and both answers are right, the state is
  // asked for anew and not kept from creation.
  Ref<IComponentEditorMenuItem> optional(TComponentEditorOptionalMenuItem::Create(
      "&Maybe", TFunc<bool>([&] { return ++asked, enabled; }), [&] { ++target.Calls; }));
  auto optionalItem = optional.Query<IComponentEditorOptionalMenuItem>();
  EXPECT_FALSE(optionalItem->GetEnabled());
  enabled = true;
  EXPECT_TRUE(optionalItem->GetEnabled());
  EXPECT_EQ(asked, 2);
  optional->Execute();
  // One call came from the command item and one from the optional item's action.
  EXPECT_EQ(target.Calls, 2);
  EXPECT_EQ(optional->GetText(), "&Maybe");
}

TEST(ComponentEditorRegistration, LockComponentsGetTheAttributeDrivenEditor) {
  TScriptedDialogs script;
  // The root owns the logger. It is declared before the designer, the editor and the items, and
  // locals are destroyed in reverse order, so these references are released before the root goes.
  TOwnedObject<TComponent> root(TComponent::Create(nullptr));
  TWYLogger* logger = TWYLogger::Create(root.get());
  Ref<TDTDesigner> designer(TDTDesigner::Create(root.get()));
  // The editor comes from the registry by the component's class, so this depends on the
  // registration routines having been run by TRegisterOnce.
  Ref<IComponentEditor> editor = GetComponentEditor(logger, Ref<IDesigner>(designer.Get()));
  ASSERT_TRUE(editor);
  Ref<IComponentEditorMenuItems> items = editor->GetMenuItems();
  ASSERT_EQ(Captions(items), std::vector<String>{"Edit &File Name ..."});
  script.Answer(dkOpen, TDialogAnswer::File("/tmp/capture.bin"));
  items->GetItem(0)->Execute();
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].Filter, "Binary files (*.bin)|*.bin|All Files (*.*)|*.*");
  EXPECT_EQ(script.Requests()[0].DefaultExt, "bin");
  EXPECT_EQ(logger->FileName(), "/tmp/capture.bin");
  // Cancelled: the name stays.
  script.Answer(dkOpen, TDialogAnswer::Cancel());
  // Execute runs the only item, the file dialog. It returns true even though the dialog is
  // cancelled: the result says that an item was run, not that a value changed.
  EXPECT_TRUE(editor->Execute());
  EXPECT_EQ(logger->FileName(), "/tmp/capture.bin");
}

// ---------------------------------------------------------------------------
// Registration routines

TEST(DesignRegistration, ThePackageListsItsRoutinesUnderTheirExportNames) {
  const HMODULE design = FindHInstance(reinterpret_cast<const void*>(&DesignEditors::Register));
  const TPackageInfoTable* table = GetPackageInfoTable(design);
  ASSERT_NE(table, nullptr);
  std::vector<String> names;
  for (uint32_t i = 0; i < table->RoutineCount; ++i) names.push_back(table->Routines[i].ExportName);
  // The comparison covers order and number, so a routine added to the package needs its name here
  // at the same position. It is also the order in which TRegisterOnce runs them.
  EXPECT_EQ(names, (std::vector<String>{"@Korvane@Designeditors@Register$qqrv", "@Pinlace@Design@Register$qqrv",
                                        "@Rzdesigntypes@Register$qqrv", "@Wystreamdesigntypes@Register$qqrv",
                                        "@Korvane@Persistentcollectioneditors@Register$qqrv",
                                        "@Componentcollectioneditors@Register$qqrv",
                                        "@Wygdipluspropertyeditors@Register$qqrv", "@Wybyteseditformunit@Register$qqrv",
                                        "@Wygdimageeditformunit@Register$qqrv", "@Wypartheditformunit@Register$qqrv",
                                        "@Wyfontpropertyeditors@Register$qqrv", "@Wycustomdashstyleformunit@Register$qqrv",
                                        "@Wyblendseditformunit@Register$qqrv",
                                        "@Wyinterpolationcolorseditformunit@Register$qqrv"}));
  // Looking up an export name gives the very function, so the names and the code behind them are
  // checked together for two of the rows.
  EXPECT_EQ(GetPackageRoutine(design, "@Pinlace@Design@Register$qqrv"), &Pinlace::Design::Register);
  EXPECT_EQ(GetPackageRoutine(design, "@Rzdesigntypes@Register$qqrv"), &RZDesignTypes::Register);
}

// Pins and pin lists, the pin-list owner and a file name.
class TRPComp : public TLockComponent {
  KV_CLASS(TRPComp, TLockComponent)
public:
  // The base class is constructed first, so FLock can be handed to the pins here. The callback
  // makes one sink pin for each pin the list asks for. It captures this, which holds because the
  // list is a member of the component it refers to.
  explicit TRPComp(TComponent* AOwner) : TLockComponent(AOwner) {
    FOut = TRZSourcePin::Create(this, FLock);
    FIns = TRZPinListOwner::Create(this, FLock, 0, 0, 8, TRZPinCategories{pcSink}, [this](TRZBasicPinList*) {
      return Ref<TRZBasicPin>(TRZSinkPin::Create(this, FLock));
    });
  }
  TRZSourcePin* Out() const { return FOut.Get(); }
  TRZPinListOwner* Ins() const { return FIns.Get(); }
  // The same object as Ins, seen through its base type. The two properties let a test show that
  // the editor is chosen by the declared type: AsList is hidden while Ins gets the owner's editor.
  TRZPinList* AsList() const { return FIns.Get(); }
  TAttributedFileName File() const { return FFile; }
  void SetFile(const TAttributedFileName& AValue) { FFile = AValue; }
  TAttributedFileName Plain() const { return FPlain; }
  void SetPlain(const TAttributedFileName& AValue) { FPlain = AValue; }

private:
  Ref<TRZSourcePin> FOut;
  Ref<TRZPinListOwner> FIns;
  TAttributedFileName FFile, FPlain;
};

KV_CLASS_IMPL(TRPComp)
KV_PUBLISHED(TRPComp) {
  // Out, Ins and AsList have a getter alone, so they are read-only as properties. File and Plain
  // share type and alias and differ in the FileNameDesignAttribute, which lets the dialog test
  // compare the two cases.
  Published.Unit("ComponentEditorTests")
      .Property("Out", &TRPComp::Out)
      .Property("Ins", &TRPComp::Ins)
      .Property("AsList", &TRPComp::AsList)
      .Property("File", &TRPComp::File, &TRPComp::SetFile)
      .Alias<TAttributedFileNameAlias>()
      .Attr<FileNameDesignAttribute>("Text|*.txt", "txt")
      .Property("Plain", &TRPComp::Plain, &TRPComp::SetPlain)
      .Alias<TAttributedFileNameAlias>();
}

class TRegisteredRowsTest : public ::testing::Test {
protected:
  void SetUp() override {
    FRoot = TComponent::Create(nullptr);
    FFirst = TRPComp::Create(FRoot);
    FSecond = TRPComp::Create(FRoot);
    FDesigner = Ref<TDTDesigner>(TDTDesigner::Create(FRoot));
    FRecorder = Ref<TDTRecorder>(TDTRecorder::Create());
    FDesigner->AddSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
    // The tests start with one object selected, and the second component joins in the test that
    // needs a selection of two.
    FDesigner->SetSelection({FFirst});
  }
  void TearDown() override {
    FDesigner->RemoveSelectionChangeNotify(Ref<ISelectionChange>(FRecorder.Get()));
    FreeObject(FRoot);
  }
  // The last class in the list is the one taken as the editor. An unknown property or one without
  // an editor class gives null, so a comparison with an expected class fails cleanly instead of
  // crashing.
  TClass EditorClass(const String& AName) {
    std::vector<TClass> classes;
    Ref<IMemberInfo> m = TRttiObjectHelper::TypeInfo(FFirst)->GetProperty(AName);
    return m && GetMemberEditorClasses(m, FFirst, classes) ? classes.back() : nullptr;
  }
  // The row covers the objects selected in the designer when it is made, so after SetSelection a
  // new Row is needed to see the new selection.
  Ref<IPropertyEditor> Row(const String& AName) {
    Ref<IMemberInfo> m = TRttiObjectHelper::TypeInfo(FFirst)->GetProperty(AName);
    return CreateMemberEditor(EditorClass(AName), nullptr, nullptr, Ref<IDesigner>(FDesigner.Get()), nullptr, AName)
        .Query<IPropertyEditor>();
  }
  TComponent* FRoot = nullptr;
  TRPComp* FFirst = nullptr;
  TRPComp* FSecond = nullptr;
  Ref<TDTDesigner> FDesigner;
  Ref<TDTRecorder> FRecorder;
};

TEST_F(TRegisteredRowsTest, PinsAreHiddenAndOwnersAndFileNamesGetTheirEditors) {
  const std::pair<const char*, TClass> rows[] = {
      {"Out", THiddenEditor::ClassInfo()},
      {"AsList", THiddenEditor::ClassInfo()},
      {"Ins", TRZPinListOwnerPropertyEditor::ClassInfo()},
      {"File", TAttributedFileNameEdit::ClassInfo()},
      {"Tag", THiddenEditor::ClassInfo()},
  };
  for (const auto& [name, editor] : rows) {
    SCOPED_TRACE(name);
    EXPECT_EQ(EditorClass(name), editor);
  }
  // A typed file name is written when confirmed, not per keystroke.
  EXPECT_FALSE(Row("File")->GetAutoUpdate());
  EXPECT_FALSE(Row("Plain")->GetAutoUpdate());
}

TEST_F(TRegisteredRowsTest, PinListOwnerShowsAndSetsTheFirstCount) {
  FFirst->Ins()->SetCount(1);
  Ref<IPropertyEditor> row = Row("Ins");
  EXPECT_EQ(row->GetDisplayValue(), "1 Item");
  FFirst->Ins()->SetCount(3);
  // The editable value is the bare number, while the display value adds the word and picks
  // singular or plural by the count.
  EXPECT_EQ(row->GetStringValues(), std::vector<String>{"3"});
  EXPECT_EQ(row->GetDisplayValue(), "3 Items");
  FFirst->Ins()->SetCount(2);
  FSecond->Ins()->SetCount(4);
  FDesigner->SetSelection({FFirst, FSecond});
  EXPECT_EQ(row->GetDisplayValue(), "2 Items"); // a row keeps to the objects it was made for
  row = Row("Ins");
  EXPECT_EQ(row->GetDisplayValue(), "2 Items;4 Items");
  struct TCase {
    const char* Text;
    int32_t First;
    int Modified;
  };
  // The cases build on each other, starting from counts 2 and 4. "6" changes the first list and
  // notifies once. "x" and "$2" are refused, so hexadecimal notation does not count as a number
  // here. A second "6" equals the present count and notifies nobody. "0" is a valid count and
  // empties the list. The second object keeps 4 throughout.
  const TCase cases[] = {{"6", 6, 1}, {"x", 6, 0}, {"$2", 6, 0}, {"6", 6, 0}, {"0", 0, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const int before = FRecorder->Modified;
    row->SetStringValue(c.Text);
    EXPECT_EQ(FFirst->Ins()->GetCount(), c.First);
    EXPECT_EQ(FSecond->Ins()->GetCount(), 4);
    EXPECT_EQ(FRecorder->Modified - before, c.Modified);
  }
  EXPECT_EQ(row->GetDisplayValue(), "0 Items;4 Items");
}

TEST_F(TRegisteredRowsTest, FileNameDialogTakesTheAttributesFilterAndExtension) {
  TScriptedDialogs script;
  struct TCase {
    const char* Property;
    const char* Filter;
    const char* Ext;
  };
  // File carries the attribute and Plain does not, so Plain's dialog opens with an empty filter
  // and extension.
  for (const TCase& c : {TCase{"File", "Text|*.txt", "txt"}, TCase{"Plain", "", ""}}) {
    SCOPED_TRACE(c.Property);
    Ref<IPropertyEditorDialog> dialog = Row(c.Property).Query<IPropertyEditorDialog>();
    ASSERT_TRUE(dialog);
    script.Answer(dkOpen, TDialogAnswer::File("/data/a.txt"));
    dialog->Execute(nullptr);
    const TDialogRequest asked = script.Requests().back();
    EXPECT_EQ(asked.Filter, c.Filter);
    EXPECT_EQ(asked.DefaultExt, c.Ext);
    // Both properties are still empty when their dialog opens, so it gets neither a start folder
    // nor a name.
    EXPECT_EQ(asked.InitialDir, "");
    EXPECT_EQ(asked.FileName, "");
  }
  EXPECT_EQ(FFirst->File(), "/data/a.txt");
  EXPECT_EQ(FFirst->Plain(), "/data/a.txt");
}

TEST(BuiltInRows, ControlsHidePositionAndLayoutAndFileTheirMembersInCategories) {
  // The cast gives the null owner a type, which a bare nullptr would not do for choosing among
  // constructors. Without an owner, the wrapper is what frees the panel.
  TOwnedObject<TPanel> panel(TPanel::Create(static_cast<TComponent*>(nullptr)));
  Ref<IClassTypeInfo> type = TRttiObjectHelper::TypeInfo(panel.get());
  // The same lookup as EditorClass in the fixture above, made for the panel: the last class found
  // is taken, and null stands for none.
  auto editorOf = [&](const char* AName) -> TClass {
    std::vector<TClass> classes;
    Ref<IMemberInfo> m = type->GetProperty(AName);
    return m && GetMemberEditorClasses(m, panel.get(), classes) ? classes.back() : nullptr;
  };
  for (const char* name : {"Tag", "Left", "Top", "Width", "Height", "Margins", "Anchors", "Align", "Constraints",
                           "TabOrder", "HelpType", "HelpKeyword", "HelpContext", "PopupMenu", "CustomHint"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(editorOf(name), THiddenEditor::ClassInfo());
  }
  // A counter-check: the hidden rows are picked by name and do not cover all properties of a
  // control.
  EXPECT_NE(editorOf("Visible"), THiddenEditor::ClassInfo());
  // The name has to be a property of TPanel, since its type information is read without a check
  // for null.
  auto categoriesOf = [&](const char* AName) {
    std::vector<String> names;
    for (const Ref<IMemberCategoryInstance>& c :
         GetMemberCategories(mkSingleProperty, TPanel::ClassInfo(), AName, type->GetProperty(AName)->GetTypeInfo()))
      names.push_back(c->GetName());
    // Sorted so that the expected lists can be written alphabetically, whatever order the
    // categories come in.
    std::sort(names.begin(), names.end());
    return names;
  };
  // A member may belong to several categories at once: Left is in both Layout and Visual, while
  // Anchors is in Layout alone.
  const std::pair<const char*, std::vector<String>> rows[] = {
      {"Enabled", {"Behavior", "Visual"}}, {"Visible", {"Visual"}},       {"Left", {"Layout", "Visual"}},
      {"Anchors", {"Layout"}},             {"Margins", {"Layout"}},       {"TabStop", {"Behavior"}},
      {"Color", {"Visual"}},               {"TabOrder", {"Behavior"}},    {"Cursor", {"Visual"}},
      {"Hint", {"Miscellaneous"}},
  };
  for (const auto& [name, expected] : rows) {
    SCOPED_TRACE(name);
    EXPECT_EQ(categoriesOf(name), expected);
  }
}

TEST(DesignPaintObjects, TheDefaultSetIsOneObjectAndAnInstalledHookWins) {
  // The hook is a global, so the test needs it unset at the start and unsets it again at the end.
  // With a hook in place the default set could not be observed.
  ASSERT_FALSE(_GetDesignPaintObjects);
  Ref<IPaintObjects> first = GetDesignPaintObjects();
  ASSERT_TRUE(first);
  EXPECT_EQ(GetDesignPaintObjects().Get(), first.Get());
  Ref<IItemObjectSet> list = first->GetListSet();
  ASSERT_TRUE(list);
  // Selected and highlighted items share one object in the default set, while the plain state has
  // its own.
  EXPECT_EQ(list->GetSelected().Get(), list->GetHighlighted().Get());
  EXPECT_NE(list->GetNone().Get(), list->GetSelected().Get());
  EXPECT_EQ(list->GetNone()->GetBackgroundColor(), clWindow);
  EXPECT_EQ(list->GetNone()->GetFontColor(), clWindowText);
  EXPECT_EQ(list->GetSelected()->GetBackgroundColor(), clHighlight);
  EXPECT_EQ(list->GetSelected()->GetFontColor(), clHighlightText);
  EXPECT_FALSE(list->GetNone()->GetDimmedFontBrush());
  EXPECT_TRUE(list->GetNone()->GetFontBrush() && list->GetNone()->GetBackgroundBrush());
  EXPECT_TRUE(first->GetFont() && first->GetModifiedFont() && first->GetStringFormat());
  EXPECT_FALSE(first->GetSeparatorPen() || first->GetBasicSet() || first->GetCategorySet() || first->GetCheckedImage() ||
               first->GetAddPinImageSet() || first->GetClearImage());
  // An open inspector's objects are asked for at every call while its hook is set.
  int asked = 0;
  Ref<IPaintObjects> own(TPaintObjects::Create());
  // The lambda refers to locals of this test, so it must be removed before the test returns. From
  // here to the reset there are only EXPECT checks, which do not leave the function on failure, so
  // the reset is reached.
  _GetDesignPaintObjects = [&] {
    ++asked;
    return own;
  };
  EXPECT_EQ(GetDesignPaintObjects().Get(), own.Get());
  EXPECT_EQ(GetDesignPaintObjects().Get(), own.Get());
  EXPECT_EQ(asked, 2);
  _GetDesignPaintObjects = nullptr;
  // The default set outlives the use of a hook: the same object comes back and is not built anew.
  EXPECT_EQ(GetDesignPaintObjects().Get(), first.Get());
}

// ---------------------------------------------------------------------------
// Virtual members

TEST(VirtualMembers, StandForTheirObjectAsAReadOnlyPublishedProperty) {
  // The members below stand for this object without being its owner here. Declared first, it is
  // destroyed after the references to them are released.
  TOwnedObject<TCETarget> item(TCETarget::Create());
  int asked = 0;
  Ref<IMemberInfo> plain =
      Ref<ISinglePropertyInfo>(Design::TVirtualMember::Create(item.get(), "Thing", "_thing")).Query<IMemberInfo>();
  Ref<IMemberInfo> named = Ref<ISinglePropertyInfo>(Design::TNamedVirtualMember::Create(
                                                        item.get(), 3, TFunc<String>([&] {
                                                          return "Named " + IntToStr(++asked);
                                                        })))
                               .Query<IMemberInfo>();
  EXPECT_EQ(plain->GetName(), "Thing");
  EXPECT_EQ(plain->GetDisplayName(), "Thing");
  EXPECT_EQ(plain->GetSaveName(), "_thing");
  EXPECT_EQ(named->GetSaveName(), "_3");
  // The save name and the stored name are built from the index 3 and do not call the name
  // function: the count is still 0 when GetName asks for the first time and gets "Named 1".
  EXPECT_EQ(dynamic_cast<Design::TNamedVirtualMember*>(named.Get())->GetStoredName(), "Item [3]");
  EXPECT_EQ(named->GetName(), "Named 1");
  // GetName and GetDisplayName each call the function again, so the number in the text depends on
  // the order of these two checks.
  EXPECT_EQ(named->GetDisplayName(), "Named 2");
  for (const Ref<IMemberInfo>& m : {plain, named}) {
    EXPECT_EQ(m->GetVisibility(), mvPublished);
    EXPECT_EQ(m->GetTypeInfo().Query<IClassTypeInfo>()->GetClass(), TCETarget::ClassInfo());
    // The item's class carries attributes, the member none.
    EXPECT_TRUE(m->GetCustomAttributes().empty());
    EXPECT_FALSE(m->HasCustomAttribute(ComponentEditorEntriesDesignAttribute::ClassInfo(), true));
    Ref<IValueMemberInfo> v = m.Query<IValueMemberInfo>();
    Ref<ISinglePropertyInfo> p = m.Query<ISinglePropertyInfo>();
    ASSERT_TRUE(v && p);
    // The instance argument plays no part: even with null the member answers with the object it
    // was made for.
    EXPECT_EQ(v->GetValue(nullptr).AsObject(), item.get());
    EXPECT_EQ(v->GetDefault(item.get()).AsObject(), item.get());
    // Writing is accepted and has no effect that the caller is told of, not even an exception,
    // although the property reports itself as not writable.
    v->SetValue(nullptr, TValue());
    // GetDefault returns the item, yet the member claims no default, so code that decides by
    // GetHasDefault does not take the value for one.
    EXPECT_FALSE(v->GetHasDefault() || v->GetIsDefault(nullptr, true));
    EXPECT_TRUE(p->GetIsReadable() && p->HasRead() && p->IsStored(nullptr));
    EXPECT_FALSE(p->GetIsWritable() || p->HasWrite() || p->HasStored());
  }
}

} // namespace
} // namespace Korvane::DesignTest
