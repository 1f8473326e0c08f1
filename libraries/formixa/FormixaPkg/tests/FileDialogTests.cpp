// The file dialog components with the scripted dialog service: the property
// table, one dialog per clock, what a confirmed or cancelled dialog sends,
// and a clock from a worker that only queues the dialog.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "JQFileOpenDialog.h"
#include "JQFileSaveDialog.h"
#include "Korvane.Attributes.h"
#include "Korvane.Categories.FormixaBasic.h"
#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "PinTestSupport.h"
#include "System.Published.h"

namespace Korvane::Testing {
namespace {

template <class T> using TOwned = std::unique_ptr<T, pintest::TFree>;

// Collects the names a dialog's pin sends, without the value replayed on joining. The callback
// captures this, so the struct must not be copied or moved while its pin is joined.
struct TNames {
  explicit TNames(TRZBasicPin* APin) {
    Pin = TRZStringSinkPin::Create(nullptr, nullptr, [this](TRZBasicPin*, const String& AValue, bool AOnConnect) {
      if (!AOnConnect) Seen.push_back(AValue);
    });
    EXPECT_TRUE(APin->Connect(Pin.Get()));
  }
  std::vector<String> Seen;
  // Declared after Seen, so this reference is given up first, while the list its callback writes
  // to still exists.
  Ref<TRZStringSinkPin> Pin;
};

// Sets each property on the component and reads it from the dialog it wraps, then takes the lot
// through the stored form. The steps build on each other: the copy at the end is compared with
// values set in the rows.
TEST(FileDialogProperties, ForwardedAndReportedAsTheTableSays) {
  TOwned<TJQFileOpenDialog> dialog(TJQFileOpenDialog::Create(nullptr));
  int32_t reports = 0;
  dialog->Lock()->AddChangeNotification([&] { ++reports; });
  struct TRow {
    const char* Name;
    std::function<void()> Set;
    std::function<bool()> Forwarded;
  };
  TCustomFileDialog* vcl = dialog->Dialog();
  // The values have to differ from what a new dialog holds, or the first set would be no change
  // and report nothing.
  const std::vector<TRow> rows = {
      {"ClientGuid", [&] { dialog->SetClientGuid("{1}"); }, [&] { return vcl->ClientGuid() == "{1}"; }},
      {"DefaultExtension", [&] { dialog->SetDefaultExtension("txt"); }, [&] { return vcl->DefaultExtension() == "txt"; }},
      {"DefaultFolder", [&] { dialog->SetDefaultFolder("/tmp"); }, [&] { return vcl->DefaultFolder() == "/tmp"; }},
      {"FileNameLabel", [&] { dialog->SetFileNameLabel("Name"); }, [&] { return vcl->FileNameLabel() == "Name"; }},
      {"FileTypeIndex", [&] { dialog->SetFileTypeIndex(2); }, [&] { return vcl->FileTypeIndex() == 2; }},
      {"OkButtonLabel", [&] { dialog->SetOkButtonLabel("Go"); }, [&] { return vcl->OkButtonLabel() == "Go"; }},
      {"Options", [&] { dialog->SetOptions({fdoShareAware}); },
       [&] { return vcl->Options() == TFileDialogOptions{fdoShareAware}; }},
      {"Title", [&] { dialog->SetTitle("Pick"); }, [&] { return vcl->Title() == "Pick"; }},
  };
  // Each row is set twice and counted from a fresh start: with 3 reports before, the first set
  // must make 4 and the second must leave 4.
  for (const TRow& r : rows) {
    const int32_t before = reports;
    r.Set();
    EXPECT_TRUE(r.Forwarded()) << r.Name;
    EXPECT_EQ(reports, before + 1) << r.Name << " set to a new value reports once";
    r.Set();
    EXPECT_EQ(reports, before + 1) << r.Name << " set to its value reports nothing";
  }
  TOwned<TFileTypeItems> types(TFileTypeItems::Create());
  TFileTypeItem* item = types->Add();
  item->SetDisplayName("Text");
  item->SetFileMask("*.txt");
  const int32_t before = reports;
  dialog->SetFileTypes(types.get());
  // Assigned a second time to show that the types are replaced: if they were appended, the filter
  // would name "Text" twice.
  dialog->SetFileTypes(types.get());
  EXPECT_EQ(vcl->FileTypes()->FilterString(), "Text|*.txt");
  EXPECT_EQ(reports, before) << "FileTypes assigns without a report";

  // Kept and stored, whatever they mean here.
  const String text = TJsonSerialize::ToJsonText(dialog.get());
  // Read into a new dialog, so the values found there can only have come from the text.
  TOwned<TJQFileOpenDialog> copy(TJQFileOpenDialog::Create(nullptr));
  TJsonSerialize::FromJson(TJson::Parse(text).Get(), copy.get());
  EXPECT_EQ(copy->ClientGuid(), "{1}") << text;
  EXPECT_EQ(copy->Options(), TFileDialogOptions{fdoShareAware});
  EXPECT_EQ(copy->FileTypes()->FilterString(), "Text|*.txt");
  EXPECT_EQ(copy->Title(), "Pick");
}

// The whole list of categories is compared, so an additional one fails too. The preview entry
// hangs on the published method found by the name "Execute"; renaming that method fails here.
TEST(FileDialogRegistration, DialogsCategoryAndPreviewEntry) {
  for (TClass cls : {TJQFileOpenDialog::ClassInfo(), TJQFileSaveDialog::ClassInfo()}) {
    const auto* category = GetClassAttribute<CategoryAttribute>(cls, true);
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->Categories(),
              (std::vector<TClassCategoryClass>{TFormixaDialogsToolbarCategory::ClassInfo()}));
    const TPublishedMethod* execute = FindPublishedMethod(cls, "Execute");
    ASSERT_NE(execute, nullptr);
    const auto* entry = execute->GetAttribute<ComponentEditorEntryDesignAttribute>();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Caption(), "Preview ...");
  }
}

// Takes one dialog through three clocks: confirmed, cancelled, then confirmed with a name preset
// through the pin. Each answer is scripted before its clock, and the dialog runs only when this
// thread works the queue. The steps share script and names, so the totals carry on: 1, 2, 3
// requests and 1, 1, 2 names sent.
template <class TDialog> void CheckScriptedRuns(TDialogKind AKind) {
  TScriptedDialogs script;
  TOwned<TDialog> dialog(TDialog::Create(nullptr));
  TNames names(dialog->FileNamePin());
  Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr);
  ASSERT_TRUE(clock->Connect(dialog->ExecutePin()));

  script.Answer(AKind, TDialogAnswer::File("/tmp/first.txt"));
  clock->Clock();
  EXPECT_TRUE(script.Requests().empty()) << "the clock only queues the dialog";
  ProcessMainThreadExecuteQueueAll();
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(names.Seen, (std::vector<String>{"/tmp/first.txt"}));

  script.Answer(AKind, TDialogAnswer::Cancel());
  clock->Clock();
  ProcessMainThreadExecuteQueueAll();
  ASSERT_EQ(script.Requests().size(), 2u);
  EXPECT_EQ(names.Seen.size(), 1u) << "a cancelled dialog sends nothing";

  Ref<TRZStringSourcePin> preset = TRZStringSourcePin::Create(nullptr);
  ASSERT_TRUE(preset->Connect(dialog->FileNamePin()));
  preset->SetValue("/tmp/preset.txt");
  // The queue is worked before the checks, so a name sent back by way of the queue would show in
  // the count.
  ProcessMainThreadExecuteQueueAll();
  EXPECT_EQ(dialog->FileName(), "/tmp/preset.txt");
  EXPECT_EQ(names.Seen.size(), 1u) << "a name from the pin is not sent back";
  script.Answer(AKind, TDialogAnswer::File("/tmp/second.txt"));
  clock->Clock();
  ProcessMainThreadExecuteQueueAll();
  ASSERT_EQ(script.Requests().size(), 3u);
  // Index 2 is the third request: the dialog starts from the preset name, and the confirmed one
  // then replaces it in FileName.
  EXPECT_EQ(script.Requests()[2].FileName, "/tmp/preset.txt");
  EXPECT_EQ(names.Seen, (std::vector<String>{"/tmp/first.txt", "/tmp/second.txt"}));
  EXPECT_EQ(dialog->FileName(), "/tmp/second.txt");
  // Three answers were scripted and three dialogs ran, so none may be left over.
  EXPECT_EQ(script.Pending(), 0u);
}

TEST(FileDialogRuns, EachClockShowsOneDialog) {
  CheckScriptedRuns<TJQFileOpenDialog>(dkOpen);
  CheckScriptedRuns<TJQFileSaveDialog>(dkSave);
}

TEST(FileDialogRuns, AWorkersClockRunsTheDialogOnTheMainThread) {
  TScriptedDialogs script;
  TOwned<TJQFileSaveDialog> dialog(TJQFileSaveDialog::Create(nullptr));
  TNames names(dialog->FileNamePin());
  std::vector<std::thread::id> senders;
  // Only the helper's list is used from here on. The sink below writes to the same list and also
  // notes the thread; with both joined, the one name would be listed twice.
  names.Pin = nullptr;
  Ref<TRZStringSinkPin> sink = TRZStringSinkPin::Create(nullptr, nullptr, [&](TRZBasicPin*, const String& AValue, bool) {
    names.Seen.push_back(AValue);
    senders.push_back(std::this_thread::get_id());
  });
  ASSERT_TRUE(dialog->FileNamePin()->Connect(sink.Get()));
  Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr);
  ASSERT_TRUE(clock->Connect(dialog->ExecutePin()));
  script.Answer(dkSave, TDialogAnswer::File("/tmp/worker.txt"));
  // The queue is worked only after the join, so a clock that waited for the main thread would hang
  // the test at this point.
  std::thread worker([&] { clock->Clock(); });
  worker.join(); // returns without anyone answering the dialog
  EXPECT_TRUE(script.Requests().empty());
  ProcessMainThreadExecuteQueueAll();
  ASSERT_EQ(script.Threads().size(), 1u);
  // The dialog's run and the sending of its name are both checked to be on the thread that works
  // the queue, not on the one that sent the clock.
  EXPECT_EQ(script.Threads()[0], std::this_thread::get_id());
  EXPECT_EQ(names.Seen, (std::vector<String>{"/tmp/worker.txt"}));
  EXPECT_EQ(senders, (std::vector<std::thread::id>{std::this_thread::get_id()}));
}

TEST(FileDialogRuns, AQueuedDialogGoesWithItsComponent) {
  TScriptedDialogs script;
  // Declared outside the block, so the source pin outlives the dialog it is joined to.
  Ref<TRZClockSourcePin> clock = TRZClockSourcePin::Create(nullptr);
  {
    TOwned<TJQFileOpenDialog> dialog(TJQFileOpenDialog::Create(nullptr));
    ASSERT_TRUE(clock->Connect(dialog->ExecutePin()));
    // Queues a run that is still waiting when the block ends and frees the dialog.
    clock->Clock();
  }
  // A count of 0 shows that the run left the queue together with the component; it was not merely
  // called and found nothing to do.
  EXPECT_EQ(ProcessMainThreadExecuteQueueAll(), 0u);
  EXPECT_TRUE(script.Requests().empty());
}

} // namespace
} // namespace Korvane::Testing
