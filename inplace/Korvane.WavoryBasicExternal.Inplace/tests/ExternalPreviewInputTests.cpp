// The hexadecimal dump under real input: xdotool presses the arrow keys on
// the focused grid of a shown preview. The executable runs in a virtual X
// server of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Korvane.Inplace.WavoryBasic.ExternalRawOutput.Preview.h"
#include "Vcl.Grids.h"
#include "WYSimpleDataBuffer.h"
#include "WYExternalComponents.h"
#include "RealInputTestMain.h"
#include "WaitTestSupport.h"
// Qt last: its macros (slots) clash with names of the runtime headers.
#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace Korvane {
namespace {

// Serves the event loop until ADone answers true; false after the wait's bound.
template <class F> bool Pump(F&& ADone) {
  return KVWaitUntil(static_cast<F&&>(ADone), [] { QApplication::processEvents(QEventLoop::AllEvents, 20); });
}

bool Xdotool(const std::string& AArgs) { return std::system(("xdotool " + AArgs + " >/dev/null 2>&1").c_str()) == 0; }

struct TFreeObject {
  void operator()(TObject* AObject) const { AObject->Free(); }
};
template <class T> using TOwned = std::unique_ptr<T, TFreeObject>;

// Counts the grid's key releases: a key's press has been handled once its release arrives.
struct TKeyUps {
  int N = 0;
  void Up(TObject*, uint16_t&, TShiftState) { ++N; }
};

TEST(HexDumpPreviewInput, ArrowsAtARowsEndsWrapToTheNeighbouringRowsOtherEnd) {
  TOwned<TWYExternalRawOutput> output(TWYExternalRawOutput::Create(nullptr));
  TOwned<TForm> host(TForm::Create(nullptr));
  host->SetBounds(60, 60, 470, 240);
  TOwned<TWYExternalRawOutputHostedPreviewForm> form(
      TWYExternalRawOutputHostedPreviewForm::Create(output.get(), nullptr, host.get(), dmDebug));
  form->SetAlign(alClient);
  uint8_t bytes[40];
  for (int i = 0; i < 40; ++i) bytes[i] = uint8_t(i);
  form->ShowBuffer(Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateData(bytes, 40)));
  TDrawGrid* grid = form->DrawGrid;
  ASSERT_EQ(grid->RowCount(), 4);
  TKeyUps ups;
  grid->OnKeyUp = TKeyEvent(&ups, &TKeyUps::Up);
  host->Show();
  ASSERT_TRUE(Pump([&] { return host->Widget()->windowHandle()->isExposed(); }));
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(host->Widget()->winId())));
  grid->SetFocus();
  ASSERT_TRUE(Pump([&] { return grid->Focused(); }));

  // Columns 1..16 are the bytes of a row, rows 1..3 the rows of bytes.
  const struct {
    const char* Name;
    int32_t Col, Row;
    const char* Key;
    int32_t ToCol, ToRow;
  } cases[] = {
      {"right at a row's end", 16, 1, "Right", 1, 2},
      {"left at a row's start", 1, 2, "Left", 16, 1},
      {"left at the second byte", 2, 2, "Left", 1, 2},
      {"right inside a row", 5, 2, "Right", 6, 2},
      {"left at the first row's start", 1, 1, "Left", 1, 1},
      {"right at the last row's end", 16, 3, "Right", 16, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    grid->SetRow(c.Row);
    grid->SetCol(c.Col);
    const int ups0 = ups.N;
    ASSERT_TRUE(Xdotool(std::string("key ") + c.Key));
    ASSERT_TRUE(Pump([&] { return ups.N > ups0; }));
    EXPECT_EQ(grid->Col(), c.ToCol);
    EXPECT_EQ(grid->Row(), c.ToRow);
  }
  form.reset();
}

} // namespace
} // namespace Korvane

int main(int argc, char** argv) { return Korvane::KVRunRealInputTests(argc, argv); }
