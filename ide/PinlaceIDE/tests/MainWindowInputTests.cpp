// The main window in a virtual X server under xdotool's pointer and keys, at
// positions taken from the live controls: the Reopen arrow pops the recent
// files at its bottom-left corner and a click reopens one; closing a modified
// diagram asks the save question in a real message box, whose Cancel keeps
// the window; closing while the diagram runs only stops it; Ctrl+S over a
// file another program wrote asks first.
#include <QApplication>
#include <QMenu>

#include <atomic>
#include <thread>

#include "MainFormUnit.h"
#include "RealInputTestMain.h"
#include "ShellInputSupport.h"
#include "ShellTestSupport.h"
#include "ImageHint.h"
#include "adpMRU.h"

namespace Korvane {
namespace {

std::string ClickAt(TPoint AScreen) {
  return "xdotool mousemove --sync " + std::to_string(AScreen.X) + " " + std::to_string(AScreen.Y) + " click 1";
}

struct MainWindowInput : ::testing::Test {
  TSettingsHome Home;
  TMainForm* Form = nullptr;
  void SetUp() override {
    TMainFormStartup s;
    s.UseManifest = false;
    Form = TMainForm::Create(nullptr, s);
    Form->SetWindowState(wsNormal);
    Form->SetBounds(0, 0, 918, 645);
    Form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Form->ReopenButton->ClientToScreen(TPoint{0, 0}).Y > 0; }));
  }
  void TearDown() override {
    if (Form) {
      Form->Graph()->StopExecution();
      Form->Graph()->ClearModified();
      Form->Free();
    }
    Application->DrainMessages();
  }
  String Diagram(const std::string& AName) {
    fs::copy_file(fs::path(KV_DEMOS) / "Empty.rzx", Home.File(AName));
    return Home.File(AName).string();
  }
};

TEST_F(MainWindowInput, TheReopenArrowPopsTheRecentFilesAtItsCornerAndAClickReopens) {
  const String a = Diagram("A.rzx"), b = Diagram("B.rzx");
  Form->LoadFile(a);
  Form->LoadFile(b);
  TSpeedButton* arrow = Form->ReopenButton;
  const TPoint middle = arrow->ClientToScreen(TPoint{arrow->Width() / 2, arrow->Height() / 2});
  Xdotool(ClickAt(middle));
  QMenu* menu = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    menu = static_cast<QMenu*>(Form->ReopenPopupMenu->PopupWidget());
    return menu && menu->isVisible();
  })) << "no pop-up";
  const TPoint corner = arrow->ClientToScreen(TPoint{0, arrow->Height()});
  EXPECT_EQ(menu->pos().x(), corner.X);
  EXPECT_EQ(menu->pos().y(), corner.Y);
  ASSERT_EQ(menu->actions().size(), 1);
  const QPoint item = menu->mapToGlobal(menu->actionGeometry(menu->actions()[0]).center());
  Xdotool(ClickAt(TPoint{item.x(), item.y()}));
  ASSERT_TRUE(PumpUntil([&] { return Form->DiagramFileName() == a; })) << Form->DiagramFileName();
  EXPECT_EQ(Form->MRU()->Items()->Strings(0), a);
}

TEST_F(MainWindowInput, ClosingAModifiedDiagramAsksAndCancelKeepsTheWindowWhileARunIsOnlyStopped) {
  Form->Graph()->SetModified();
  // The box is modal: xdotool answers it from a thread while Close waits in it.
  std::atomic<bool> answered{false};
  std::string found;
  std::thread keys([&] {
    found = [] {
      std::string out;
      if (FILE* p = popen("timeout 30 xdotool search --sync --onlyvisible --name '^Save the current file\\?$' | head -1", "r")) {
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
      }
      while (!out.empty() && out.back() == '\n') out.pop_back();
      return out;
    }();
    if (!found.empty()) std::system(("xdotool windowfocus --sync " + found + " key Escape").c_str());
    answered = true;
  });
  Form->Close();
  keys.join();
  ASSERT_FALSE(found.empty()) << "no save question";
  EXPECT_TRUE(answered.load());
  EXPECT_TRUE(Form->Visible());
  EXPECT_TRUE(Form->Graph()->IsModified());
  // Running: the close request stops the run and asks nothing.
  Form->Graph()->ClearModified();
  Form->Graph()->StartExecution(false);
  ASSERT_NE(Form->Graph()->GetMode(), dmDesign);
  Form->Close();
  EXPECT_EQ(Form->Graph()->GetMode(), dmDesign);
  EXPECT_TRUE(Form->Visible());
}

// Another program writes the open diagram's file (another IDE on the same
// file, an editor): Ctrl+S asks before writing over it, in a real message
// box; No keeps that program's text and the edit, still modified; Yes writes
// the diagram, and the next Ctrl+S asks nothing (the write was this
// window's). A file removed meanwhile is written anew without a question.
TEST_F(MainWindowInput, CtrlSOverAFileAnotherProgramWroteAsksAndNoKeepsItsText) {
  struct TCase {
    const char* Name;
    const char* Outside;  // the other program, on the file F
    bool Asks;
  };
  const TCase cases[] = {
      {"rewritten in place", "jq '.Note = \"theirs\"' \"$F\" > \"$F.new\" && cat \"$F.new\" > \"$F\" && rm \"$F.new\"", true},
      {"replaced by a rename", "jq '.Note = \"theirs\"' \"$F\" > \"$F.new\" && mv \"$F.new\" \"$F\"", true},
      {"removed", "rm \"$F\"", false}};
  const std::string window = std::to_string((unsigned long)Form->Widget()->window()->winId());
  const std::string ctrlS = "xdotool windowfocus --sync " + window + " key --clearmodifiers ctrl+s";
  // Ctrl+S, then the box answered by AKey: "asked" once it was answered.
  auto saveAnswering = [&](const std::string& AKey) {
    return Xdotool(ctrlS + " && d=$(timeout 20 xdotool search --sync --onlyvisible --name '^File changed$' | head -1)" +
                       " && [ -n \"$d\" ] && xdotool windowfocus --sync \"$d\" key --clearmodifiers " + AKey +
                       " && echo asked",
                   nullptr, 40);
  };
  // Ctrl+S that must ask nothing: a box would be answered unseen and fail.
  auto saveAskingNothing = [&] {
    TWatchedDialogs watched;
    Xdotool(ctrlS);
    EXPECT_TRUE(PumpUntil([&] { return !Form->Graph()->IsModified(); })) << "Ctrl+S saved nothing";
    EXPECT_EQ(watched.Messages(), 0u);
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const String file = Diagram("Shared " + std::to_string(++n) + ".rzx");
    const std::string quoted = "F='" + file + "'; ";
    Form->LoadFile(file);
    ASSERT_EQ(Form->DiagramFileName(), file);
    Form->Graph()->SetModified();
    int status = -1;
    Xdotool(quoted + c.Outside, &status);
    ASSERT_EQ(status, 0) << "the other program failed";
    auto note = [&] { return Xdotool(quoted + "jq -r '.Note' \"$F\""); };
    if (!c.Asks) {
      saveAskingNothing();
      EXPECT_EQ(Xdotool(quoted + "jq -r '.Content' \"$F\""), "Pinlace Diagram\n");
      continue;
    }
    ASSERT_EQ(saveAnswering("Escape"), "asked\n") << "Ctrl+S asked nothing";
    EXPECT_EQ(note(), "theirs\n") << "No wrote over the other program's file";
    EXPECT_TRUE(Form->Graph()->IsModified());
    EXPECT_EQ(Form->DiagramFileName(), file);
    ASSERT_EQ(saveAnswering("alt+y"), "asked\n") << "the second Ctrl+S asked nothing";
    ASSERT_TRUE(PumpUntil([&] { return !Form->Graph()->IsModified(); })) << "Yes saved nothing";
    EXPECT_EQ(note(), "null\n") << "Yes left the other program's file";
    Form->Graph()->SetModified();
    saveAskingNothing();
  }
}

TEST_F(MainWindowInput, AShownHintLeavesTheFocusWhereItWas) {
  const std::string window = std::to_string(uint64_t(Form->Handle()));
  Xdotool("xdotool windowfocus --sync " + window);
  const std::string before = Xdotool("xdotool getwindowfocus");
  ASSERT_FALSE(before.empty());
  Form->HintWindow()->SetHideTimerEnabled(false);
  Form->HintWindow()->ShowHint(TPoint{300, 300}, "A hint", nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Form->HintWindow()->HintWindow() && Form->HintWindow()->HintWindow()->Active(); }));
  EXPECT_EQ(Xdotool("xdotool getwindowfocus"), before);
  Form->HintWindow()->HideHint();
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
