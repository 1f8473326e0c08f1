// The file dialog components under a virtual X server: a clock from a worker
// returns at once, the real save dialog then shows on the main thread, a name
// is typed into it with Return and reaches a connected string pin; the open
// dialog offers its file types as given. Run on its own, the executable
// starts itself again under xvfb-run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "JQFileOpenDialog.h"
#include "JQFileSaveDialog.h"
#include "Korvane.MainThread.h"
#include "RealInputTestMain.h"
#include "XServerTestSupport.h"
// Qt last: its macros (slots) clash with names of the runtime headers.
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

namespace Korvane {
namespace {

TEST(FileDialogInput, AWorkersClockShowsTheRealDialogOnTheMainThread) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("formixa-dialog-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::unique_ptr<TJQFileSaveDialog, void (*)(TJQFileSaveDialog*)> dialog(TJQFileSaveDialog::Create(nullptr),
                                                                         [](TJQFileSaveDialog* d) { d->Free(); });
  dialog->SetTitle("Formixa save test");
  dialog->SetDefaultFolder(folder.string());
  std::atomic<bool> workerReturned{false};
  std::vector<String> names;
  bool returnedBeforeTheName = false;
  Ref<TRZStringSinkPin> sink = TRZStringSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const String& AName, bool) {
    names.push_back(AName);
    returnedBeforeTheName = workerReturned;
  });
  ASSERT_TRUE(dialog->FileNamePin()->Connect(sink.Get()));
  Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr);
  ASSERT_TRUE(clock->Connect(dialog->ExecutePin()));

  // The user: waits for the dialog's window, types a name and Return.
  std::future<int> user = std::async(std::launch::async, [] {
    return std::system("id=$(timeout 60 xdotool search --sync --onlyvisible --name 'Formixa save test' | head -1) && "
                       "[ -n \"$id\" ] && xdotool windowfocus --sync $id && "
                       "xdotool type --delay 20 typed.txt && xdotool key Return");
  });
  std::future<void> worker = std::async(std::launch::async, [&] {
    clock->Clock();
    workerReturned = true;
  });
  const bool returned = worker.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the worker waits on the dialog";
  // The main thread's turn: the dialog runs here until the user closes it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (names.empty() && std::chrono::steady_clock::now() < limit) {
    ProcessMainThreadExecuteQueueAll();
    std::this_thread::yield();
  }
  worker.wait();
  EXPECT_EQ(user.get(), 0) << "xdotool";
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], (folder / "typed.txt").string());
  EXPECT_TRUE(returnedBeforeTheName);
  std::filesystem::remove_all(folder);
}

// The open dialog's file types as the user is offered them: a name that
// holds a bar stays one name with its own mask, and FileTypeIndex picks the
// type it counts to. Escape closes the dialog, confirming nothing.
TEST(FileDialogInput, FileTypesWhoseNamesHoldABarAreOfferedAsGiven) {
  std::unique_ptr<TJQFileOpenDialog, void (*)(TJQFileOpenDialog*)> dialog(TJQFileOpenDialog::Create(nullptr),
                                                                         [](TJQFileOpenDialog* d) { d->Free(); });
  dialog->SetTitle("Formixa types test");
  const std::pair<const char*, const char*> types[] = {{"Text | notes", "*.txt"}, {"Logs", "*.log;*.out"}};
  for (const auto& [name, mask] : types) {
    TFileTypeItem* item = dialog->FileTypes()->Add();
    item->SetDisplayName(name);
    item->SetFileMask(mask);
  }
  dialog->SetFileTypeIndex(2);
  QStringList offered;
  QString chosen;
  // Reads the dialog once it shows, then the user presses Escape in it.
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible() || !offered.isEmpty()) return;
    offered = d->nameFilters();
    chosen = d->selectedNameFilter();
    const std::string id = std::to_string(d->winId());
    EXPECT_EQ(std::system(("xdotool windowfocus --sync " + id + " key --window " + id + " Escape").c_str()), 0);
  });
  look.start(10);
  EXPECT_FALSE(dialog->Execute());
  look.stop();
  EXPECT_EQ(offered.join(" / ").toStdString(), "Text | notes (*.txt) / Logs (*.log *.out)");
  EXPECT_EQ(chosen.toStdString(), "Logs (*.log *.out)");
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
