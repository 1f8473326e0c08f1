// The platform's print and printer set-up dialogs, driven by xdotool in the
// virtual X server of InputTests.cpp's main: a file typed into the print
// dialog and Landscape clicked in the set-up's printer properties become the
// printer's settings, and the next job prints there, across the paper.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QWindow>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "DialogInputSupport.h"
#include "VCLTestSupport.h"
#include "Vcl.Dialogs.h"

namespace Korvane {
namespace {

using namespace VCLTest;

TEST(PrintDialogInput, TheFileTypedAndThePaperTurnedInTheDialogsAreWhereAndHowTheNextJobPrints) {
  const TPrinterSettings kept = Printer()->Settings();
  const std::string pdf = (std::filesystem::path(::testing::TempDir()) / "typed-in-the-print-dialog.pdf").string();
  std::filesystem::remove(pdf);

  // Print: the file typed into the dialog's output field, then Print clicked.
  TUser user;
  user.Start([&](TUser& U) {
    QWidget* dialog = U.WaitForDialog("QPrintDialog");
    auto* file = Child<QLineEdit>(U, dialog, "filename");
    U.Do("windowfocus --sync " + std::to_string(U.OnGui([dialog] { return dialog->winId(); })));
    U.Click(file);
    U.WaitFor("focus in the file field", [file] { return file->hasFocus(); });
    U.Do("key ctrl+a");
    U.Do("type --delay 5 '" + pdf + "'");
    U.WaitFor("the typed file", [file, &pdf] { return file->text().toStdString() == pdf; });
    QAbstractButton* print = U.Button(dialog, QDialogButtonBox::AcceptRole);
    if (!print) throw std::runtime_error("no Print button");
    U.Click(print);
  });
  TPrintDialog* print = TPrintDialog::Create(nullptr);
  print->SetOptions({poPrintToFile, poPageNums});
  print->SetMaxPage(2);
  EXPECT_TRUE(print->Execute());
  user.Join();
  EXPECT_EQ(user.Failure, "");
  EXPECT_EQ(Printer()->OutputFileName(), pdf);
  EXPECT_EQ(Printer()->Orientation(), poPortrait);
  print->Free();

  // Print Setup: the printer's properties, Landscape, OK there and OK.
  TUser setupUser;
  std::string accept;
  setupUser.Start([&](TUser& U) {
    QWidget* dialog = U.WaitForDialog("QPrintDialog");
    QAbstractButton* ok = U.Button(dialog, QDialogButtonBox::AcceptRole);
    if (!ok) throw std::runtime_error("no OK button");
    accept = U.OnGui([ok] { return ok->text().toStdString(); });
    U.Click(Child<QAbstractButton>(U, dialog, "properties"));
    QWidget* properties = U.WaitForDialog("QPrintPropertiesDialog");
    auto* landscape = Child<QRadioButton>(U, properties, "landscape");
    U.Click(landscape);
    U.WaitFor("Landscape checked", [landscape] { return landscape->isChecked(); });
    QAbstractButton* propertiesOk = U.Button(properties, QDialogButtonBox::AcceptRole);
    if (!propertiesOk) throw std::runtime_error("no OK in the properties");
    U.Click(propertiesOk);
    U.WaitFor("the print set-up again", [dialog] { return QApplication::activeModalWidget() == dialog; });
    U.Click(ok);
  });
  TPrinterSetupDialog* setup = TPrinterSetupDialog::Create(nullptr);
  EXPECT_TRUE(setup->Execute());
  setupUser.Join();
  EXPECT_EQ(setupUser.Failure, "");
  EXPECT_EQ(accept, "OK") << "the set-up is accepted by OK, not by Print";
  EXPECT_EQ(Printer()->Orientation(), poLandscape);
  EXPECT_EQ(Printer()->OutputFileName(), pdf) << "the set-up started from the file chosen in Print";
  setup->Free();

  // The next job: into the typed file, across the paper.
  EXPECT_GT(Printer()->PageWidth(), Printer()->PageHeight());
  Printer()->SetTitle("Typed");
  Printer()->BeginDoc();
  Printer()->Canvas()->TextOut(20, 20, "Typed");
  Printer()->EndDoc();
  double w = 0, h = 0;
  ASSERT_EQ(std::sscanf(KVPdfInfo(pdf, "Page size").c_str(), "%lf x %lf", &w, &h), 2) << KVPdfInfo(pdf, "Page size");
  EXPECT_GT(w, h);
  EXPECT_EQ(KVPdfInfo(pdf, "Title"), "Typed");
  Printer()->SetSettings(kept);
}

} // namespace
} // namespace Korvane
