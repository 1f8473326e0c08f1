// The diagram clipboard against another X client: xclip reads what a copy
// put and puts plain text. The executable runs in a virtual X server of its
// own (main starts it again under xvfb-run when there is no display).
#include <QApplication>
#include <QWindow>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "QtWaitTestSupport.h"
#include "DiagramClipboardSupport.h"
#include "XServerTestSupport.h"
#include "Vcl.Forms.h"

namespace Korvane {
namespace diagramtest {
namespace {

// Serves the event loop until ADone answers true or ASeconds pass.
template <class F> bool Pump(F&& ADone, double ASeconds) {
  return KVPumpUntil(static_cast<F&&>(ADone), std::chrono::milliseconds(int64_t(ASeconds * 1000)));
}

// The command's standard output, run on a thread while the loop serves the selection.
std::string RunServing(const std::string& ACommand) {
  return KVRunServing(ACommand, [](const std::function<bool()>& ADone) { return Pump(ADone, 10.0); });
}

TEST_F(DiagramClipboard, OtherProgramsSeeThePrivateFormatAndPlainTextAfterACopy) {
  // A copy is made with the time of the program's last event, and the X server
  // refuses a selection owner older than the last one (xclip, when the other
  // test ran first): a window shown first gives a fresh server time through its
  // property events, as the key or click a user copies with does.
  QWindow window;
  window.resize(10, 10);
  window.show();
  ASSERT_TRUE(Pump([&] { return window.isExposed(); }, 5.0));
  Add<TClipTimer>("Timer");
  Designer->Strings = {"Timer1"};
  ASSERT_TRUE(TPinlaceClipboatd::Copy(Product, Graph->GetSelectionStorage()));
  String targets = RunServing("xclip -selection clipboard -t TARGETS -o");
  EXPECT_NE(targets.find("application/x-pinlace-ide-data-v2\n"), String::npos) << targets;
  EXPECT_NE(targets.find("text/plain"), String::npos) << targets;
  String text = TPinlaceClipboatd::CopyText(Product, Graph->GetSelectionStorage().Get());
  std::string raw = RunServing("xclip -selection clipboard -t application/x-pinlace-ide-data-v2 -o");
  EXPECT_EQ(TBytes(raw.begin(), raw.end()), Utf16(text, true));
  EXPECT_EQ(RunServing("xclip -selection clipboard -t text/plain -o"), text);
}

TEST_F(DiagramClipboard, PlainTextFromAnotherProgramCannotBePasted) {
  Add<TClipTimer>("Timer");
  Designer->Strings = {"Timer1"};
  String text = TPinlaceClipboatd::CopyText(Product, Graph->GetSelectionStorage().Get());
  String file = ::testing::TempDir() + "kv_clip_" + IntToStr(int64_t(::getpid())) + ".txt";
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  ASSERT_EQ(std::system(("xclip -selection clipboard -i '" + file + "' >/dev/null 2>&1").c_str()), 0);
  std::remove(file.c_str());
  ASSERT_TRUE(Pump([&] { return Clipboard()->AsText() == text; }, 5.0)) << Clipboard()->AsText();
  EXPECT_FALSE(TPinlaceClipboatd::CanPaste());
  EXPECT_FALSE(TPinlaceClipboatd::Paste(Graph.Get()));
  EXPECT_EQ(Root->ComponentCount(), 1);
}

} // namespace
} // namespace diagramtest
} // namespace Korvane

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  Korvane::KVUseVirtualXServer(argc, argv, "640x480x24");
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  Korvane::Application->Initialize();
  const int rc = RUN_ALL_TESTS();
  Korvane::Application->Finalize();
  return rc;
}
