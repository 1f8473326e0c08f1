// The in-place edit of the inspector's rows under real keys and clicks in a
// virtual X server (xdotool, positions from the live rows): a value typed
// and not yet written is written by Tab before the name search moves the
// activation or gives the edit its stored text back; a value Tab writes and
// the row refuses keeps the edit, with the message shown once; a value
// changed elsewhere shows in the edit unless the user has typed; a secret
// is typed unseen and never shown.
#include <QLineEdit>

#include "Inspector.Nodes.h"
#include "InspectorWindowFixture.h"
#include "RealInputTestMain.h"
#include "ShownErrorsTestSupport.h"

using namespace Korvane;
using namespace Korvane::InspectorTest;

namespace {

class InplaceEditInput : public TInspectorWindowFixture {
protected:
  void SetUp() override {
    TInspectorWindowFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(VCLTest::ShowFocused(FForm));
  }
  QLineEdit* Line() { return static_cast<QLineEdit*>(Host()->InplaceEdit()->Inner()); }
  // Clicks the row's value and waits for its edit to have the focus. A
  // press that Qt pairs with the last one (the same spot, a test before) is
  // a double click, which activates nothing: the click is given again.
  void ClickValue(const String& AName) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      Ref<IInspectorNode> row = Row(AName);
      ASSERT_TRUE(row) << AName;
      const TCXRect value = row.Query<IPropertyInspectorNode>()->GetValueRectangle();
      const TPoint at = Host()->ClientToScreen(TPoint{value.X + 10, Host()->GetNodeTop(row) + row->GetHeight() / 2});
      // (No synced move: one to where the pointer already stands waits in vain.)
      ASSERT_TRUE(VCLTest::Xdotool("mousemove " + VCLTest::At(at) + " click 1"));
      if (VCLTest::PumpUntil([&] { return Active() == AName && Line() && Line()->hasFocus(); }, 3)) return;
    }
    FAIL() << AName << " not edited";
  }
  // Replaces the edit's text by typing AText.
  void TypeOver(const std::string& AText) {
    ASSERT_TRUE(VCLTest::Xdotool("key --clearmodifiers End shift+Home"));
    ASSERT_TRUE(VCLTest::Xdotool("type --delay 20 '" + AText + "'"));
    ASSERT_TRUE(VCLTest::PumpUntil([&] { return Line()->text().toStdString() == AText; }, 10))
        << Line()->text().toStdString();
  }
  bool Keys(const std::string& AKeys, const std::function<bool()>& ADone) {
    return VCLTest::Xdotool("key --clearmodifiers " + AKeys) && VCLTest::PumpUntil(ADone, 10);
  }
};

// Tab then a letter moves to the row the letter names; Tab twice comes back
// to the same row's edit: either way the typed value is written first.
TEST_F(InplaceEditInput, TabWritesATypedValueBeforeTheNameSearchMovesOnOrEnds) {
  Choose({FFirst});
  ASSERT_NO_FATAL_FAILURE(ClickValue("Frequency"));
  ASSERT_NO_FATAL_FAILURE(TypeOver("777"));
  ASSERT_TRUE(Keys("Tab t", [&] { return Active() == "Tone"; })) << Active();
  EXPECT_TRUE(Host()->GetInNameSearch());
  EXPECT_DOUBLE_EQ(FFirst->FFrequency, 777.0) << "the typed value is lost";

  // Another row (a second press on the same spot would be a double click).
  ASSERT_NO_FATAL_FAILURE(ClickValue("Shared"));
  ASSERT_NO_FATAL_FAILURE(TypeOver("12"));
  EXPECT_TRUE(Keys("Tab Tab", [&] { return FFirst->FShared == 12 && !Host()->GetInNameSearch() && Line()->hasFocus(); }))
      << "the typed value is lost";
  EXPECT_EQ(Active(), "Shared");
  EXPECT_EQ(Line()->text().toStdString(), "12");
}

// A value the row refuses: Tab shows the message once and the edit keeps the
// focus with the stored value back; no search starts.
TEST_F(InplaceEditInput, ARefusedValueTabWouldWriteKeepsTheEditWithOneMessage) {
  TShownErrors errors;
  FFirst->FFrequency = 3;
  Choose({FFirst});
  ASSERT_NO_FATAL_FAILURE(ClickValue("Frequency"));
  ASSERT_NO_FATAL_FAILURE(TypeOver("abc"));
  ASSERT_TRUE(Keys("Tab", [&] { return !errors.Shown.empty(); })) << "no message";
  Application->DrainMessages();
  EXPECT_EQ(errors.Shown, (std::vector<String>{"Invalid property value"}));
  EXPECT_FALSE(Host()->GetInNameSearch());
  EXPECT_DOUBLE_EQ(FFirst->FFrequency, 3.0);
  EXPECT_EQ(Line()->text().toStdString(), "3");
  EXPECT_TRUE(Line()->hasFocus());
  EXPECT_EQ(Active(), "Frequency");
}

// The active row's value changed elsewhere (another window, undo): the edit
// shows the new value, and Enter or Tab with nothing typed keeps it; typed
// text is not overwritten, and Enter then writes it.
TEST_F(InplaceEditInput, AValueChangedElsewhereShowsInTheEditUnlessTyped) {
  FFirst->FFrequency = 3;
  Choose({FFirst});
  ASSERT_NO_FATAL_FAILURE(ClickValue("Frequency"));
  ASSERT_EQ(Line()->text().toStdString(), "3");
  auto changeElsewhere = [&](double AValue) {
    FFirst->FFrequency = AValue;
    FDesigner->Modified();
  };
  changeElsewhere(440);
  EXPECT_TRUE(VCLTest::PumpUntil([&] { return Line()->text().toStdString() == "440"; }, 5))
      << "the edit shows " << Line()->text().toStdString();
  EXPECT_TRUE(Keys("Return", [&] { return Line()->hasFocus(); }));
  Application->DrainMessages();
  EXPECT_DOUBLE_EQ(FFirst->FFrequency, 440.0) << "Enter wrote the old value back";
  changeElsewhere(550);
  ASSERT_TRUE(VCLTest::PumpUntil([&] { return Line()->text().toStdString() == "550"; }, 5))
      << "the edit shows " << Line()->text().toStdString();
  EXPECT_TRUE(Keys("Tab Tab", [&] { return !Host()->GetInNameSearch() && Line()->hasFocus(); }));
  Application->DrainMessages();
  EXPECT_DOUBLE_EQ(FFirst->FFrequency, 550.0) << "Tab wrote the old value back";
  EXPECT_EQ(Active(), "Frequency");

  // Typed and not yet written: the typing stays and is what Enter writes.
  ASSERT_NO_FATAL_FAILURE(TypeOver("12"));
  changeElsewhere(660);
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  EXPECT_EQ(Line()->text().toStdString(), "12") << "the typing was overwritten";
  EXPECT_TRUE(Keys("Return", [&] { return FFirst->FFrequency == 12.0; })) << FFirst->FFrequency;
  EXPECT_EQ(Line()->text().toStdString(), "12");
}

// A secret row: the row shows the same mask whatever the secret, the edit
// starts empty in password echo, Enter writes what was typed, Esc keeps the
// old secret; the plain row beside it shows its text.
TEST_F(InplaceEditInput, ASecretIsTypedUnseenAndNeverShown) {
  TITLogin* login = TITLogin::Create(FRoot);
  login->FPassword = "old-secret";
  Choose({login});
  auto shown = [&](const String& AName) {
    Ref<IInspectorNode> row = Row(AName);
    Ref<IPropertyEditor> editor = row ? row->GetMember()->GetEditor().Query<IPropertyEditor>() : nullptr;
    return editor ? editor->GetDisplayValue() : String("(no row)");
  };
  EXPECT_EQ(shown("Password"), SecretValueMask);
  EXPECT_EQ(shown("User"), "ann");
  auto shot = [&] {
    Host()->Invalidate();
    Application->ProcessMessages();
    return Host()->Widget()->grab().toImage();
  };
  // The inspector looks the same for a secret of another length.
  const QImage before = shot();
  login->FPassword = "x";
  FDesigner->Modified();
  ProcessMainThreadExecuteQueueAll();
  Application->DrainMessages();
  EXPECT_TRUE(shot() == before) << "the row shows the secret or its length";

  ASSERT_NO_FATAL_FAILURE(ClickValue("Password"));
  EXPECT_EQ(Line()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Line()->text().toStdString(), "") << "the edit holds the secret";
  ASSERT_NO_FATAL_FAILURE(TypeOver("n3w!"));
  EXPECT_EQ(login->FPassword, "x") << "the secret is written while typed";
  EXPECT_TRUE(Keys("Return", [&] { return login->FPassword == "n3w!"; })) << login->FPassword;
  EXPECT_TRUE(VCLTest::PumpUntil([&] { return Line()->text().isEmpty(); }, 5)) << "the edit holds the secret";
  EXPECT_EQ(Line()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(shown("Password"), SecretValueMask);

  ASSERT_NO_FATAL_FAILURE(TypeOver("zzz"));
  EXPECT_TRUE(Keys("Escape", [&] { return Line()->text().isEmpty(); })) << Line()->text().toStdString();
  Application->DrainMessages();
  EXPECT_EQ(login->FPassword, "n3w!") << "Esc lost the old secret";
  // Enter with nothing typed keeps the secret.
  EXPECT_TRUE(Keys("Return", [&] { return Line()->hasFocus(); }));
  Application->DrainMessages();
  EXPECT_EQ(login->FPassword, "n3w!") << "Enter on the empty edit cleared the secret";

  // The plain row's edit shows its text as ever.
  ASSERT_NO_FATAL_FAILURE(ClickValue("User"));
  EXPECT_EQ(Line()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(Line()->text().toStdString(), "ann");
}

} // namespace
