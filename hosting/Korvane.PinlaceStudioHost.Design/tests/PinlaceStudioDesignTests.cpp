// The hosting design package: the parse model over fixture diagrams (JSON
// and the tag format), the channel refresh with the "Channels Refresh"
// question answered from inside its modal loop, the file-name editor and the
// component editor over a small designer, and the package's registrations.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Korvane.Design.Components.h"
#include "Korvane.PropertyAttributes.h"
#include "PinlaceStudio.Design.Editors.h"
#include "PinlaceStudioChannelsRefreshFormUnit.h"
#include "PinlaceStudioRegister.h"
#include "System.Modules.h"
#include "System.PackageInfo.h"

namespace Korvane {
namespace {

namespace fs = std::filesystem;

// The package loader runs each Register routine of a loaded design package
// once, the framework's first; this program is such a load.
class TRegisterOnce : public ::testing::Environment {
public:
  void SetUp() override {
    DesignEditors::Register();
    const TPackageInfoTable* table = GetPackageInfoTable(FindHInstance(reinterpret_cast<const void*>(&PinlaceStudioRegister::Register)));
    ASSERT_NE(table, nullptr);
    for (uint32_t i = 0; i < table->RoutineCount; ++i) table->Routines[i].Routine();
  }
};
const auto* const gRegisterOnce = ::testing::AddGlobalTestEnvironment(new TRegisterOnce);

TPinlaceStudioChannelClass ChannelOf(const char* AClassName) {
  TPinlaceStudioChannelClass c = nullptr;
  EXPECT_TRUE(GetPinlaceChannelAssociation(AClassName, c)) << AClassName;
  return c;
}

// A channel as "ClassName/ComponentName", a host's channels joined by ",".
String Describe(TPinlaceStudioChannels* AChannels) {
  String out;
  for (int32_t i = 0; i < AChannels->Count(); ++i)
    out += (i ? "," : "") + AChannels->Items(i)->ClassName() + "/" + AChannels->Items(i)->ComponentName();
  return out;
}
String Describe(const TPinlaceStudioChannelPairs& APairs) {
  String out;
  for (size_t i = 0; i < APairs.size(); ++i)
    out += (i ? "," : "") + APairs[i].ChannelClass->ClassName() + "/" + APairs[i].ComponentName;
  return out;
}

const String kJsonPairs = "TWYExternalRealInputChannel/Level,TWYExternalStringValueOutputChannel/Text,"
                          "TWYExternalIntegerValueInputChannel/Count";
const String kTagPairs = "TWYExternalRealInputChannel/Level,TWYExternalStringValueOutputChannel/Text";

String Fixture(const char* AName) { return String(KV_FIXTURES) + "/" + AName; }

struct TTempFolder {
  TTempFolder() {
    std::string pattern = (fs::temp_directory_path() / "kv-pinlace-host-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    Path = pattern;
  }
  ~TTempFolder() {
    std::error_code ec;
    fs::remove_all(Path, ec);
  }
  String Write(const char* AName, const std::string& AText) const {
    const fs::path p = Path / AName;
    std::ofstream(p, std::ios::binary) << AText;
    return p.string();
  }
  fs::path Path;
};

// Answers every "Channels Refresh" question from inside its modal loop (an
// idle handler of that loop): it notes what the dialog showed, sets the two
// boxes and clicks Yes or No. A question nobody expected is answered No and
// still counted, so no test waits on a dialog.
class TRefreshScript {
public:
  TRefreshScript(bool AYes = true, bool ARemoveExtra = true, bool AUpdateOrder = true)
      : FYes(AYes), FRemoveExtra(ARemoveExtra), FUpdateOrder(AUpdateOrder) {
    FID = Application->AddIdleHandler([this](bool& ADone) { Idle(ADone); });
  }
  ~TRefreshScript() { Application->RemoveIdleHandler(FID); }
  TRefreshScript(const TRefreshScript&) = delete;
  TRefreshScript& operator=(const TRefreshScript&) = delete;

  int Asked = 0;
  // What the first question showed.
  String Caption;
  bool RemoveTicked = false, OrderTicked = false;
  int32_t Width = 0, Height = 0;
  bool OwnedByApplication = false;

private:
  void Idle(bool& ADone) {
    for (int32_t i = 0; i < Screen->FormCount(); ++i) {
      auto* form = dynamic_cast<TPinlaceStudioChannelsRefreshForm*>(Screen->Forms(i));
      if (!form || !form->Modal() || !form->Visible() || form->ModalResult() != mrNone) continue;
      if (Asked++ == 0) {
        Caption = form->Caption();
        RemoveTicked = form->RemoveExtraCheckBox->Checked();
        OrderTicked = form->UpdateOrderCheckBox->Checked();
        Width = form->ClientWidth();
        Height = form->ClientHeight();
        OwnedByApplication = form->Owner() == Application;
      }
      form->RemoveExtraCheckBox->SetChecked(FRemoveExtra);
      form->UpdateOrderCheckBox->SetChecked(FUpdateOrder);
      (FYes && Asked == 1 ? form->YesButton : form->NoButton)->Click();
      // The loop looks at the result once this pass ends: it must not wait for a message.
      ADone = false;
      return;
    }
    // Not shown yet: call again without waiting for a message.
    ADone = false;
  }
  bool FYes, FRemoveExtra, FUpdateOrder;
  int32_t FID = 0;
};

int RefreshForms() {
  int n = 0;
  for (int32_t i = 0; i < Screen->FormCount(); ++i) n += dynamic_cast<TPinlaceStudioChannelsRefreshForm*>(Screen->Forms(i)) != nullptr;
  return n;
}

// ---------------------------------------------------------------------------
// The parse model

TEST(ParseGraphModel, CollectsTheChannelComponentsOfTheUnitsInFileOrderFromBothFormats) {
  struct TCase {
    const char* File;
    String Expected;
  };
  for (const TCase& c : {TCase{"channels.rzx", kJsonPairs}, TCase{"channels-tag.pld", kTagPairs}}) {
    SCOPED_TRACE(c.File);
    TPinlaceStudioChannelPairs pairs;
    ASSERT_TRUE(PinlaceStudioReadChannels(Fixture(c.File), pairs));
    // Not the form unit's component, the one nested in a box, the signal
    // generator, the class no package has or the state.
    EXPECT_EQ(Describe(pairs), c.Expected);
  }
}

TEST(ParseGraphModel, AFileTheReaderRefusesGivesNothing) {
  TTempFolder folder;
  const String good = std::string(R"({"Content":"Pinlace Diagram","Version":"2","Units":[{"*":[)"
                                  R"({"Type":"Component","Name":"A","Instance":{"TWYExternalRealInput":{}}}]}]})");
  struct TCase {
    const char* Name;
    String Path;
  };
  const TCase cases[] = {
      {"missing", (folder.Path / "none.rzx").string()},
      {"empty", folder.Write("empty.rzx", "")},
      {"not JSON", folder.Write("broken.rzx", "{\"Units\": [")},
      {"another version", folder.Write("v3.rzx", String(good).replace(good.find("\"2\""), 3, "\"3\""))},
      {"an item that is not an object", folder.Write("item.rzx", R"({"Content":"Pinlace Diagram","Version":"2","Units":[{"*":[7]}]})")},
      {"binary", folder.Write("binary.rzx", std::string("\x01\x02\x03", 3))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPinlaceStudioChannelPairs pairs{{ChannelOf("TWYExternalRealInput"), "Kept"}};
    EXPECT_FALSE(PinlaceStudioReadChannels(c.Path, pairs));
    EXPECT_EQ(Describe(pairs), "TWYExternalRealInputChannel/Kept");
  }
  // The same document, well formed, reads.
  TPinlaceStudioChannelPairs pairs;
  ASSERT_TRUE(PinlaceStudioReadChannels(folder.Write("good.rzx", good), pairs));
  EXPECT_EQ(Describe(pairs), "TWYExternalRealInputChannel/A");
}

// ---------------------------------------------------------------------------
// Refreshing a host's channels

class TTestChannel : public TPinlaceStudioChannel {
  KV_CLASS_INLINE(TTestChannel, TPinlaceStudioChannel)
public:
  using TPinlaceStudioChannel::TPinlaceStudioChannel;
};
class TTestDerivedChannel : public TTestChannel {
  KV_CLASS_INLINE(TTestDerivedChannel, TTestChannel)
public:
  using TTestChannel::TTestChannel;
};
class TTestOtherChannel : public TPinlaceStudioChannel {
  KV_CLASS_INLINE(TTestOtherChannel, TPinlaceStudioChannel)
public:
  using TPinlaceStudioChannel::TPinlaceStudioChannel;
};

// "cA" is a TTestChannel for A, "dA" a TTestDerivedChannel, "oA" a TTestOtherChannel.
TPinlaceStudioChannelPair Token(const String& AToken) {
  const char kind = AToken[0];
  TPinlaceStudioChannelClass cls = kind == 'c'   ? TTestChannel::ClassInfo()
                                   : kind == 'd' ? TTestDerivedChannel::ClassInfo()
                                                 : TTestOtherChannel::ClassInfo();
  return {cls, AToken.substr(1)};
}
std::vector<String> Tokens(const String& AText) {
  std::vector<String> out;
  for (size_t start = 0; start < AText.size();) {
    const size_t comma = AText.find(',', start);
    out.push_back(AText.substr(start, comma == String::npos ? String::npos : comma - start));
    start = comma == String::npos ? AText.size() : comma + 1;
  }
  return out;
}
String Short(TPinlaceStudioChannels* AChannels) {
  String out;
  for (int32_t i = 0; i < AChannels->Count(); ++i) {
    TClass c = AChannels->Items(i)->ClassType();
    out += String(i ? "," : "") + (c == TTestChannel::ClassInfo() ? "c" : c == TTestDerivedChannel::ClassInfo() ? "d" : "o") +
           AChannels->Items(i)->ComponentName();
  }
  return out;
}

TEST(RefreshChannels, AsksUnlessInLineAndRemovesAddsAndSortsAsTicked) {
  struct TCase {
    const char* Name;
    const char* Channels;
    const char* Pairs;
    bool Yes, RemoveExtra, UpdateOrder;
    bool Asked, Result;
    const char* After;
  };
  const TCase cases[] = {
      {"in line: nothing asked", "cA,cB", "cA,cB", true, true, true, false, false, "cA,cB"},
      {"B, A against A, B", "cB,cA", "cA,cB", true, true, true, true, true, "cA,cB"},
      {"No changes nothing", "cB,oX", "cA,cB", false, true, true, true, false, "cB,oX"},
      {"extras kept sort first", "cB,oX,cA", "cA,cB", true, false, true, true, true, "oX,cA,cB"},
      {"nothing sorted: missing ones at the end", "cB,oX", "cA,cB", true, false, false, true, true, "cB,oX,cA"},
      {"extras and later duplicates go", "cB,oX,cB,cA,cA", "cA,cB", true, true, false, true, true, "cB,cA"},
      {"a derived class counts as present when adding", "dA", "cA", true, false, true, true, true, "dA"},
      {"but not as matching when removing", "dA", "cA", true, true, true, true, true, "cA"},
      {"names compare exactly", "ca", "cA", true, true, true, true, true, "cA"},
      {"nothing in the diagram", "cA,oB", "", true, true, true, true, true, ""},
      {"a new host", "", "cB,cA", true, true, true, true, true, "cB,cA"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPinlaceStudio* host = TPinlaceStudio::Create(nullptr);
    for (const String& t : Tokens(c.Channels)) {
      const TPinlaceStudioChannelPair p = Token(t);
      host->Channels()->Add(p.ChannelClass)->SetComponentName(p.ComponentName);
    }
    TPinlaceStudioChannelPairs pairs;
    for (const String& t : Tokens(c.Pairs)) pairs.push_back(Token(t));
    {
      TRefreshScript script(c.Yes, c.RemoveExtra, c.UpdateOrder);
      EXPECT_EQ(PinlaceStudioRefreshChannels(host, pairs), c.Result);
      EXPECT_EQ(script.Asked, c.Asked ? 1 : 0);
      if (script.Asked) {
        EXPECT_EQ(script.Caption, "Channels Refresh");
        EXPECT_TRUE(script.RemoveTicked);
        EXPECT_TRUE(script.OrderTicked);
        EXPECT_EQ(script.Width, 273);
        EXPECT_EQ(script.Height, 129);
        EXPECT_TRUE(script.OwnedByApplication);
      }
    }
    EXPECT_EQ(Short(host->Channels()), c.After);
    EXPECT_EQ(RefreshForms(), 0) << "the question is freed";
    host->Free();
  }
}

// ---------------------------------------------------------------------------
// The editors over a designer

struct HostEditors : ::testing::Test {
  void SetUp() override {
    Root = TComponent::Create(static_cast<TComponent*>(nullptr));
    First = TPinlaceStudio::Create(Root);
    First->SetName("Studio1");
    Second = TPinlaceStudio::Create(Root);
    Second->SetName("Studio2");
    Designer = Ref<TDesigner>(TDesigner::Create());
    Designer->SetSelection({First});
    Listener = Ref<ISelectionChange>(
        static_cast<ISelectionChange*>(TSelectionChangeNotifier::Create(nullptr, TProc<>([this] { ++Modified; }))));
    Designer->AddSelectionChangeNotify(Listener);
  }
  void TearDown() override {
    Designer->RemoveSelectionChangeNotify(Listener);
    Designer = nullptr;
    FreeObject(Root);
  }
  Ref<IPropertyEditor> FileNameRow() {
    Ref<IMemberInfo> member = TRttiObjectHelper::TypeInfo(First)->GetProperty("FileName");
    std::vector<TMemberEditorClass> classes;
    EXPECT_TRUE(member && GetMemberEditorClasses(member, First, classes));
    if (classes.empty()) return nullptr;
    EXPECT_EQ(classes.back(), TPinlaceStudioFileNameEdit::ClassInfo());
    return CreateMemberEditor(classes.back(), nullptr, nullptr, Ref<IDesigner>(Designer.Get()), nullptr, "FileName")
        .Query<IPropertyEditor>();
  }
  Ref<IComponentEditorMenuItem> RefreshItem(TPinlaceStudio* AHost) {
    Ref<IComponentEditor> editor = GetComponentEditor(AHost, Ref<IDesigner>(Designer.Get()));
    EXPECT_TRUE(editor && dynamic_cast<TPinlaceStudioComponentEditor*>(editor.Get()));
    if (!editor) return nullptr;
    Ref<IComponentEditorMenuItems> items = editor->GetMenuItems();
    EXPECT_EQ(items->GetCount(), 1) << "the inherited menu is empty for the host";
    Ref<IComponentEditorMenuItem> last = items->GetItem(items->GetCount() - 1);
    EXPECT_EQ(last->GetText(), "Refresh the channels ...");
    return last;
  }
  TComponent* Root = nullptr;
  TPinlaceStudio* First = nullptr;
  TPinlaceStudio* Second = nullptr;
  Ref<TDesigner> Designer;
  Ref<ISelectionChange> Listener;
  int Modified = 0;
  TTempFolder Folder;
};

TEST_F(HostEditors, ChoosingAFileFillsANewHostWithoutAskingAndRefreshesOneWithChannelsAfterAsking) {
  Ref<IPropertyEditor> row = FileNameRow();
  ASSERT_TRUE(row);
  const String json = Folder.Write("a.rzx", "");
  fs::copy_file(Fixture("channels.rzx"), json, fs::copy_options::overwrite_existing);
  {
    TRefreshScript script;
    row->SetStringValue(json);
    EXPECT_EQ(script.Asked, 0) << "a host without channels gets them all without the question";
  }
  EXPECT_EQ(First->FileName(), json);
  EXPECT_EQ(Describe(First->Channels()), kJsonPairs);
  EXPECT_GE(Modified, 1);
  // The same name again reads nothing, even when the file changed meanwhile.
  fs::copy_file(Fixture("channels-tag.pld"), json, fs::copy_options::overwrite_existing);
  {
    TRefreshScript script;
    row->SetStringValue(json);
    EXPECT_EQ(script.Asked, 0);
  }
  EXPECT_EQ(Describe(First->Channels()), kJsonPairs);
  // Another file: the host has channels, so it asks; the defaults remove the extra one.
  {
    TRefreshScript script;
    row->SetStringValue(Fixture("channels-tag.pld"));
    EXPECT_EQ(script.Asked, 1);
  }
  EXPECT_EQ(Describe(First->Channels()), kTagPairs);
  // A file that cannot be read: the name is taken, nothing else changes and nothing is asked.
  {
    TRefreshScript script;
    row->SetStringValue((Folder.Path / "missing.rzx").string());
    EXPECT_EQ(script.Asked, 0);
  }
  EXPECT_EQ(First->FileName(), (Folder.Path / "missing.rzx").string());
  EXPECT_EQ(Describe(First->Channels()), kTagPairs);
  // Two hosts chosen (the row the inspector makes for them): the one without
  // channels is filled, the other asked about.
  Designer->SetSelection({First, Second});
  row = FileNameRow();
  {
    TRefreshScript script(/*AYes=*/false);
    row->SetStringValue(Fixture("channels.rzx"));
    EXPECT_EQ(script.Asked, 1);
  }
  EXPECT_EQ(Second->FileName(), Fixture("channels.rzx"));
  EXPECT_EQ(Describe(Second->Channels()), kJsonPairs);
  EXPECT_EQ(Describe(First->Channels()), kTagPairs) << "answered No";
}

// What the designer is told of a new file name comes once the channels it
// brings are there (the inspector and the undo read the hosts then), for a
// host filled without asking as for one refreshed after asking.
TEST_F(HostEditors, ChoosingAFileTellsTheDesignerOnceItsChannelsAreThere) {
  std::vector<String> seen;
  Ref<ISelectionChange> watcher(static_cast<ISelectionChange*>(
      TSelectionChangeNotifier::Create(nullptr, TProc<>([&] { seen.push_back(Describe(First->Channels())); }))));
  Designer->AddSelectionChangeNotify(watcher);
  Ref<IPropertyEditor> row = FileNameRow();
  ASSERT_TRUE(row);
  for (const String& file : {Fixture("channels.rzx"), Fixture("channels-tag.pld")}) {
    SCOPED_TRACE(file);
    seen.clear();
    TRefreshScript script;
    row->SetStringValue(file);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), Describe(First->Channels()));
  }
  EXPECT_EQ(Describe(First->Channels()), kTagPairs);
  Designer->RemoveSelectionChangeNotify(watcher);
}

TEST_F(HostEditors, RefreshTheChannelsAsksEvenANewHostAndMarksModifiedOnlyWhenItChangedSomething) {
  First->SetFileName(Fixture("channels.rzx"));
  Ref<IComponentEditorMenuItem> item = RefreshItem(First);
  ASSERT_TRUE(item);
  struct TStep {
    const char* Name;
    TProc<> Prepare;
    bool Yes;
    int Asked, Modified;
    String After;
  };
  const TPinlaceStudioChannelClass text = ChannelOf("TWYExternalStringValueOutput");
  const TStep steps[] = {
      {"a new host: asked", nullptr, true, 1, 1, kJsonPairs},
      {"in line: nothing asked", nullptr, true, 0, 0, kJsonPairs},
      {"moved, answered No", [&] { First->Channels()->Items(0)->SetIndex(2); }, false, 1, 0,
       "TWYExternalStringValueOutputChannel/Text,TWYExternalIntegerValueInputChannel/Count,TWYExternalRealInputChannel/Level"},
      {"a duplicate, answered Yes", [&] { First->Channels()->Add(text)->SetComponentName("Text"); }, true, 1, 1, kJsonPairs},
      {"a file that cannot be read", [&] {
         First->SetFileName((Folder.Path / "none.rzx").string());
         First->Channels()->Delete(0);
       }, true, 0, 0, "TWYExternalStringValueOutputChannel/Text,TWYExternalIntegerValueInputChannel/Count"},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Name);
    if (s.Prepare) s.Prepare();
    const int before = Modified;
    TRefreshScript script(s.Yes);
    item->Execute();
    EXPECT_EQ(script.Asked, s.Asked);
    EXPECT_EQ(Modified - before, s.Modified);
    EXPECT_EQ(Describe(First->Channels()), s.After);
  }
}

// The menu outlives the editor that made it (the diagram's context menu
// keeps its items): a host freed before its item is chosen leaves the item
// doing nothing, neither asking nor reading the host that went.
TEST_F(HostEditors, RefreshTheChannelsOfAHostFreedMeanwhileDoesNothing) {
  Second->SetFileName(Fixture("channels.rzx"));
  Second->Channels()->Add(ChannelOf("TWYExternalRealInput"))->SetComponentName("Other");
  Ref<IComponentEditorMenuItem> item = RefreshItem(Second);
  ASSERT_TRUE(item);
  FreeObject(Second);
  const int before = Modified;
  TRefreshScript script;
  item->Execute();
  EXPECT_EQ(script.Asked, 0);
  EXPECT_EQ(Modified, before);
  EXPECT_EQ(RefreshForms(), 0);
}

TEST(HostDesignPackage, ItsUnitsExportTheirRegistrationRoutinesAndRegisterTheHost) {
  const HMODULE module = FindHInstance(reinterpret_cast<const void*>(&PinlaceStudioRegister::Register));
  EXPECT_EQ(GetPackageRoutine(module, "@Pinlacestudioregister@Register$qqrv"), &PinlaceStudioRegister::Register);
  EXPECT_EQ(GetPackageRoutine(module, "@Pinlacestudio@Design@Editors@Register$qqrv"),
            &PinlaceStudio::Design::Editors::Register);
  EXPECT_EQ(GetClass("TPinlaceStudio"), TPinlaceStudio::ClassInfo());
  const std::vector<TClass> toolbox = GetRegisteredComponents();
  EXPECT_EQ(std::find(toolbox.begin(), toolbox.end(), TPinlaceStudio::ClassInfo()), toolbox.end())
      << "an application's component: no toolbox tile";
}

} // namespace
} // namespace Korvane
