// The open dialog of the Qt back end, driven by xdotool in the virtual X
// server of InputTests.cpp's main: what it lists under a filter, and the
// file the user clicks there coming back as FileName.
#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogInputSupport.h"
#include "VCLTestSupport.h"
#include "Vcl.Dialogs.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// The names a file dialog's list shows, in the order shown.
std::vector<std::string> Listed(QAbstractItemView* AList) {
  std::vector<std::string> out;
  QAbstractItemModel* m = AList->model();
  for (int r = 0; r < m->rowCount(AList->rootIndex()); ++r)
    out.push_back(m->index(r, 0, AList->rootIndex()).data().toString().toStdString());
  return out;
}

// The mask "*.*" stands for every file, as on the platform: a file with no
// dot in its name shows under "All files (*.*)" and the user can choose it.
// Qt took the mask as it was and hid every name without a dot.
TEST(FileDialogInput, AllFilesListsTheNamesWithoutADotToo) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "all-files-dialog";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* name : {"README", "notes.txt"}) std::ofstream(dir / name) << "x";

  struct TCase {
    const char* Name;
    const char* Filter;
    int32_t FilterIndex;
  };
  const TCase cases[] = {
      {"a mask of its own", "Text files (*.txt)|*.txt|All files (*.*)|*.*", 2},
      {"one of a list of masks", "Notes and all (*.txt;*.*)|*.txt;*.*", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TUser user;
    user.Start([&](TUser& U) {
      QWidget* dialog = U.WaitForDialog("QFileDialog");
      auto* list = Child<QAbstractItemView>(U, dialog, "listView");
      U.WaitFor("README listed", [list] {
        const std::vector<std::string> names = Listed(list);
        return std::find(names.begin(), names.end(), "README") != names.end();
      });
      const QPoint at = U.OnGui([list]() -> QPoint {
        QAbstractItemModel* m = list->model();
        for (int r = 0; r < m->rowCount(list->rootIndex()); ++r) {
          const QModelIndex i = m->index(r, 0, list->rootIndex());
          if (i.data().toString() == "README") return list->viewport()->mapToGlobal(list->visualRect(i).center());
        }
        return QPoint(-1, -1);
      });
      if (at.x() < 0) throw std::runtime_error("README went from the list");
      U.Do("windowfocus --sync " + std::to_string(U.OnGui([dialog] { return dialog->winId(); })));
      U.Do("mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
      U.WaitFor("README chosen", [list] {
        const QModelIndex i = list->currentIndex();
        return i.isValid() && i.data().toString() == "README";
      });
      QAbstractButton* open = U.Button(dialog, QDialogButtonBox::AcceptRole);
      if (!open) throw std::runtime_error("no Open button");
      U.Click(open);
    });
    TOpenDialog* d = TOpenDialog::Create(nullptr);
    d->SetFilter(c.Filter);
    d->SetFilterIndex(c.FilterIndex);
    d->SetInitialDir(dir.string());
    d->SetOptions({ofFileMustExist});
    const bool chosen = d->Execute();
    user.Join();
    EXPECT_EQ(user.Failure, "");
    EXPECT_TRUE(chosen);
    EXPECT_EQ(fs::path(d->FileName()), dir / "README");
    EXPECT_EQ(d->FilterIndex(), c.FilterIndex);
    d->Free();
  }
}

} // namespace
} // namespace Korvane
