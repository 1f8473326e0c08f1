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
#include "VCLTestSupport.h"
#include "Vcl.Dialogs.h"

namespace Korvane {
namespace {

using namespace VCLTest;

// A user at a modal Qt dialog, on a thread of its own while the GUI thread
// runs the dialog: every look at a widget is made on the GUI thread.
class TUser {
public:
  ~TUser() {
    if (FThread.joinable()) FThread.join();
  }
  template <class F> auto OnGui(F AFunction) {
    decltype(AFunction()) out{};
    QMetaObject::invokeMethod(qApp, AFunction, Qt::BlockingQueuedConnection, &out);
    return out;
  }
  void Start(std::function<void(TUser&)> ASteps) {
    FThread = std::thread([this, ASteps] {
      try {
        ASteps(*this);
      } catch (const std::exception& E) {
        Failure = E.what();
        // Nothing left waiting for a user who gave up.
        OnGui([] {
          for (int i = 0; i < 4; ++i)
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
          return true;
        });
      }
    });
  }
  void Join() { FThread.join(); }

  // Waits until ACondition holds on the GUI thread (20 s at most).
  void WaitFor(const char* AWhat, std::function<bool()> ACondition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!OnGui(ACondition)) {
      if (std::chrono::steady_clock::now() > until) {
        std::string now = OnGui([] {
          QWidget* w = QApplication::activeModalWidget();
          return std::string(w ? w->metaObject()->className() : "none") + (w && w->windowHandle() && w->windowHandle()->isExposed() ? " exposed" : "");
        });
        throw std::runtime_error(std::string("no ") + AWhat + " (the modal: " + now + ")");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // The shown modal dialog of class AClass.
  QWidget* WaitForDialog(const char* AClass) {
    QWidget* found = nullptr;
    WaitFor(AClass, [&] {
      QWidget* w = QApplication::activeModalWidget();
      found = w && w->inherits(AClass) && w->windowHandle() && w->windowHandle()->isExposed() ? w : nullptr;
      return found != nullptr;
    });
    return found;
  }
  // A click at the middle of AWidget, where it is shown; a radio button's is
  // on its mark (its row reaches past its text, where a click does nothing).
  void Click(QWidget* AWidget) {
    const QPoint at = OnGui([AWidget] {
      const QRect r = AWidget->rect();
      return AWidget->mapToGlobal(qobject_cast<QRadioButton*>(AWidget) ? QPoint(r.left() + 8, r.center().y()) : r.center());
    });
    Do("mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
  }
  // The dialog's button of ARole.
  QAbstractButton* Button(QWidget* ADialog, QDialogButtonBox::ButtonRole ARole) {
    return OnGui([ADialog, ARole]() -> QAbstractButton* {
      if (auto* box = ADialog->findChild<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
          if (box->buttonRole(b) == ARole) return b;
      return nullptr;
    });
  }
  void Do(const std::string& AArgs) {
    if (!Xdotool(AArgs)) throw std::runtime_error("xdotool " + AArgs + " failed");
  }
  std::string Failure;

private:
  std::thread FThread;
};

template <class T> T* Child(TUser& AUser, QWidget* ADialog, const char* AName) {
  T* w = AUser.OnGui([ADialog, AName] { return ADialog->findChild<T*>(AName); });
  if (!w) throw std::runtime_error(std::string("the dialog has no ") + AName);
  return w;
}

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
