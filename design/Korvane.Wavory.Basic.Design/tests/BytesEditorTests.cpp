// The byte-block editor: the row's text, typing and the keys in the hex
// grid, the changed-byte colour, raw files through the scripted file
// dialogs, the size limit, and the dialog writing only on OK with a change.
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <fstream>

#include "DesignTestSupport.h"
#include "DialogEditorTestSupport.h"
#include "DrawnEditorTestSupport.h"
#include "FileSizeLimitTestSupport.h"
#include "GoldenImageTestSupport.h"
#include "KVComponent.h"
#include "ShownErrorsTestSupport.h"
#include "Vcl.Dialogs.h"
#include "Vcl.Forms.h"
#include "Vcl.StdCtrls.h"
#include "WYBytesEditFormUnit.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

// The component under edit: it owns one byte block, made in the constructor and freed in the
// destructor, and publishes it as Bytes, the property the row and the dialog are looked up by.
class TBEComp : public TComponent {
  KV_CLASS(TBEComp, TComponent)
public:
  explicit TBEComp(TComponent* AOwner = nullptr) : TComponent(AOwner), FBytes(TKVBinaryPersistent::Create()) {}
  ~TBEComp() override { FreeObject(FBytes); }
  TKVBinaryPersistent* FBytes;
};

KV_CLASS_IMPL(TBEComp)
KV_PUBLISHED(TBEComp) { Published.Property("Bytes", &TBEComp::FBytes); }

// Every byte equals its own index (up to 255, then it wraps to 0), so a byte that lands in the
// wrong place shows by its value.
TBytes Seq(size_t ACount) {
  TBytes b(ACount);
  for (size_t i = 0; i < ACount; ++i) b[i] = uint8_t(i);
  return b;
}

// Most tests call the form's handlers directly on a form made by Open; the row's text and the
// modal dialog are tested through Row instead and leave FForm null.
class TBytesEditorTest : public TTwoSelectedTest<TBEComp> {
protected:
  // The form was made over FFirst's block, so it goes before the base class takes its own things
  // down.
  void TearDown() override {
    FreeObject(FForm);
    TTwoSelectedTest::TearDown();
  }
  Ref<IPropertyEditor> Row() { return TTwoSelectedTest::Row("Bytes", TBytesEditor::ClassInfo()); }
  // Fills the first object's block, then makes a form over it without showing it. A form already
  // open is not freed here: a test that opens a second one frees FForm first.
  TBytesEditForm* Open(const TBytes& ABytes) {
    FFirst->FBytes->SetBytes(ABytes);
    FForm = TBytesEditForm::CreateEx(nullptr, "Bytes", FFirst->FBytes);
    return FForm;
  }
  // Hands each character to the grid's key handler, so neither focus nor a visible window is
  // needed. The cursor stays where the handler leaves it, and the next character goes to that
  // cell.
  void Type(const char* AText) {
    for (const char* p = AText; *p; ++p) {
      char16_t c = char16_t(*p);
      FForm->GridKeyPress(FForm->DrawGrid, c);
    }
  }
  void Press(uint16_t AKey, TShiftState AShift = {}) {
    // As the grid does: its OnKeyDown first, then its own move for a key left over.
    uint16_t key = AKey;
    // The handler gets a variable it can change, and the moves below look at what is left in it.
    // Right at column 16 must end at {1, 2}: a handler that moved there but left the key would be
    // carried on to column 2 by the move below.
    FForm->GridKeyDown(FForm->DrawGrid, key, AShift);
    TDrawGrid* g = FForm->DrawGrid;
    // Only Down, Right and Left are imitated. For Up, End, Insert and Delete the whole effect has
    // to come from the handler.
    if (key == VK_DOWN && g->Row() + 1 < g->RowCount()) g->SetRow(g->Row() + 1);
    if (key == VK_RIGHT && g->Col() < 16) g->SetCol(g->Col() + 1);
    if (key == VK_LEFT && g->Col() > 1) g->SetCol(g->Col() - 1);
  }
  // Column first. Row 0 and column 0 hold no bytes, so cell {c, r} stands for byte (r - 1) * 16 +
  // c - 1: {1, 1} is byte 0 and {1, 2} is byte 16.
  TGridCoord Cursor() const { return TGridCoord{FForm->DrawGrid->Col(), FForm->DrawGrid->Row()}; }

  TBytesEditForm* FForm = nullptr;
};

TEST_F(TBytesEditorTest, TheRowShowsTheCountAndTheFirstTwentyBytes) {
  const std::pair<TBytes, const char*> cases[] = {
      {{}, "0: ()"},
      {{0x01, 0xAB, 0xFF}, "3: (01,AB,FF)"},
      {Seq(20), "20: (00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13)"},
      {Seq(21), "21: (00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13,...)"},
  };
  // Only the first object gets the bytes. The second stays empty, so its text is "0: ()" and it
  // counts as default in every case; the first is default only when its block is empty.
  for (const auto& [bytes, text] : cases) {
    FFirst->FBytes->SetBytes(bytes);
    Ref<IPropertyEditor> row = Row();
    EXPECT_EQ(row->GetStringValues(), (std::vector<String>{text, "0: ()"}));
    EXPECT_EQ(row->GetIsDefaults(), (std::vector<bool>{bytes.empty(), true}));
  }
}

TEST_F(TBytesEditorTest, TypedDigitsStoreBytesAndMoveOn) {
  Open({});
  // Sixteen byte cells and the column before them.
  EXPECT_EQ(FForm->DrawGrid->ColCount(), 17);
  EXPECT_EQ(FForm->DrawGrid->RowCount(), 2); // one empty data row
  Type("41");
  EXPECT_EQ(FForm->Storage(), (TBytes{0x41}));
  EXPECT_EQ(Cursor(), (TGridCoord{2, 1}));
  Type("ab");
  EXPECT_EQ(FForm->Storage(), (TBytes{0x41, 0xAB}));
  Type("x!"); // not hex: ignored
  // One digit is a whole value, read as 07 and not as 70.
  Type("7");
  FForm->DrawGrid->SetCol(1); // moving away keeps the single digit
  EXPECT_EQ(FForm->Storage(), (TBytes{0x41, 0xAB, 0x07}));
  // The cursor is back on the first byte. A single digit shows in Storage before the cell is left,
  // and it replaces the whole of 0x41 rather than one half of it.
  Type("c");
  EXPECT_EQ(FForm->Storage()[0], 0x0C);

  // Typing into the fourth cell of an empty block stores three zeros first.
  FreeObject(FForm);
  Open({});
  FForm->DrawGrid->SetCol(4);
  Type("FF");
  EXPECT_EQ(FForm->Storage(), (TBytes{0, 0, 0, 0xFF}));
  // The sixteenth byte moves the cursor to a new row.
  FForm->DrawGrid->SetCol(16);
  // Column 16 is byte 15, so the block grows from 4 to 16 bytes. The grid then has three rows: the
  // heading, the full row and an empty one for the cursor.
  Type("10");
  EXPECT_EQ(FForm->Storage().size(), 16u);
  EXPECT_EQ(Cursor(), (TGridCoord{1, 2}));
  EXPECT_EQ(FForm->DrawGrid->RowCount(), 3);
}

TEST_F(TBytesEditorTest, KeysMoveInsertAndDeleteWithinTheCopy) {
  struct TCase {
    const char* Name;
    size_t Count;
    TGridCoord From;
    uint16_t Key;
    TShiftState Shift;
    TGridCoord To;
    size_t CountAfter;
  };
  // Ctrl+End goes to the last byte, not to the cell after it: 16 bytes end at {16, 1}, 17 at {1,
  // 2}. Insert past the end fills the gap first: {9, 1} is byte 8, so 3 bytes get five zeros and
  // then the inserted one, 9 in all.
  const TCase cases[] = {
      {"Ctrl+End on 16 bytes", 16, {3, 1}, VK_END, {ssCtrl}, {16, 1}, 16},
      {"Ctrl+End on 17 bytes", 17, {3, 1}, VK_END, {ssCtrl}, {1, 2}, 17},
      {"Ctrl+End on an empty block", 0, {9, 1}, VK_END, {ssCtrl}, {1, 1}, 0},
      {"End", 3, {2, 1}, VK_END, {}, {16, 1}, 3},
      {"Right at column 16", 3, {16, 1}, VK_RIGHT, {}, {1, 2}, 3},
      {"Left at column 1", 20, {1, 2}, VK_LEFT, {}, {16, 1}, 20},
      {"Delete inside", 3, {2, 1}, VK_DELETE, {}, {2, 1}, 2},
      {"Delete past the end", 3, {9, 1}, VK_DELETE, {}, {9, 1}, 3},
      {"Insert inside", 3, {2, 1}, VK_INSERT, {}, {2, 1}, 4},
      {"Insert at the end", 3, {4, 1}, VK_INSERT, {}, {4, 1}, 4},
      {"Insert past the end", 3, {9, 1}, VK_INSERT, {}, {9, 1}, 9},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from a fresh form, so neither the cursor nor the bytes of the case before
    // carry over.
    FreeObject(FForm);
    Open(Seq(c.Count));
    // The starting row must exist before the cursor is set to it. The heading counts as a row, so
    // row 2 needs a count of 3; the form's own count is kept when it is larger.
    FForm->DrawGrid->SetRowCount(std::max(FForm->DrawGrid->RowCount(), c.From.Y + 1));
    FForm->DrawGrid->SetCol(c.From.X);
    FForm->DrawGrid->SetRow(c.From.Y);
    Press(c.Key, c.Shift);
    EXPECT_EQ(Cursor(), c.To);
    EXPECT_EQ(FForm->Storage().size(), c.CountAfter);
  }
  // What Delete and Insert leave.
  FreeObject(FForm);
  Open({1, 2, 3});
  FForm->DrawGrid->SetCol(2);
  Press(VK_DELETE);
  EXPECT_EQ(FForm->Storage(), (TBytes{1, 3}));
  Press(VK_INSERT);
  EXPECT_EQ(FForm->Storage(), (TBytes{1, 0, 3}));
  FForm->DrawGrid->SetCol(6);
  // Column 6 is byte 5: bytes 3 and 4 are filled with zeros and the inserted zero follows them.
  Press(VK_INSERT);
  EXPECT_EQ(FForm->Storage(), (TBytes{1, 0, 3, 0, 0, 0}));
}

TEST_F(TBytesEditorTest, DownAddsARowAndUpDropsItAgain) {
  Open(Seq(3));
  // The cursor is on the last row, so the handler has to add one before there is anywhere to go.
  Press(VK_DOWN);
  EXPECT_EQ(FForm->DrawGrid->RowCount(), 3);
  EXPECT_EQ(Cursor().Y, 2);
  // Press makes no move of its own for Up, so the handler both moves the cursor and drops the
  // empty row.
  Press(VK_UP);
  EXPECT_EQ(FForm->DrawGrid->RowCount(), 2);
  EXPECT_EQ(Cursor().Y, 1);
  Press(VK_UP); // the data's own row stays
  EXPECT_EQ(FForm->DrawGrid->RowCount(), 2);
}

TEST_F(TBytesEditorTest, AChangedByteIsDrawnOnYellowUntilItsValueReturns) {
  Open({0x10, 0x20, 0x30});
  FForm->Show();
  auto colourOf = [&](int32_t ACol) {
    // Pending messages are served first, so that the picture shows the latest edit.
    Application->ProcessMessages();
    const QImage shot = FForm->DrawGrid->Widget()->grab().toImage();
    // A point just inside the bottom right corner shows the cell's background, clear of the
    // digits. The mask drops the alpha byte, which the colours compared with do not have.
    const TRect r = FForm->DrawGrid->CellRect(ACol, 1);
    return shot.pixel(r.Right - 2, r.Bottom - 2) & 0xFFFFFF;
  };
  const QRgb window = ColorToRGB(clWindow), yellow = 0xFFFF00;
  // A TColor keeps red in its lowest byte, a QRgb in its third: 0x0000FF, red as a TColor, becomes
  // 0xFF0000.
  auto rgb = [](TColor C) { return QRgb(GetRValue(C)) << 16 | QRgb(GetGValue(C)) << 8 | GetBValue(C); };
  FForm->DrawGrid->SetCol(3); // the cell drawn selected is another one
  EXPECT_EQ(colourOf(2), rgb(window));
  FForm->DrawGrid->SetCol(2);
  Type("21");
  EXPECT_EQ(colourOf(2), yellow);
  // The second digit of 21 moved the cursor on to column 3, so it has to come back to type over
  // the same byte.
  FForm->DrawGrid->SetCol(2);
  Type("20");
  EXPECT_EQ(colourOf(2), rgb(window));
  FForm->DrawGrid->SetCol(4);
  Type("4"); // an appended byte
  // One digit leaves the cursor in its cell; moving off keeps the selection's colour out of the
  // sample.
  FForm->DrawGrid->SetCol(5);
  EXPECT_EQ(colourOf(4), yellow);
}

// 20 bytes, the third changed, the fifth appended after them, the cursor on the sixth.
TEST_F(TBytesEditorTest, GoldenGrid) {
  TFixedMeasurer fixed;
  Open(Seq(20));
  FForm->Show();
  FForm->DrawGrid->SetCol(3);
  Type("AA");
  FForm->DrawGrid->SetCol(5);
  // Row 2, column 5 is byte 16 + 4 = 20, the first one after the twenty.
  FForm->DrawGrid->SetRow(2);
  Type("5");
  FForm->DrawGrid->SetCol(6);
  Application->ProcessMessages();
  EXPECT_TRUE(KVTest::MatchesGoldenPng(FForm->Widget()->grab().toImage(), KV_FIXTURES, "bytes-editor.png"));
}

TEST_F(TBytesEditorTest, RawFilesLoadAndSaveAndLargeOnesAreRefused) {
  // The process id keeps runs going on at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("kv-bytes-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "in.bin").string(), out = (dir / "out.bin").string(),
                    big = (dir / "big.bin").string();
  {
    std::ofstream f(in, std::ios::binary);
    // The length is given because the first byte is zero, where a plain C string would end.
    f.write("\x00\x01\xFE\xFF", 4);
  }
  TShownErrors errors;
  std::vector<String>& shown = errors.Shown;
  TScriptedDialogs script;
  // A byte that is not in the file, so the load is seen to replace the block and not to add to it.
  Open({9});
  // The answer has to be waiting before the click, which opens the scripted dialog and uses it.
  script.Answer(dkOpen, TDialogAnswer::File(in));
  FForm->LoadButtonClick(nullptr);
  EXPECT_EQ(FForm->Storage(), (TBytes{0x00, 0x01, 0xFE, 0xFF}));
  ASSERT_FALSE(script.Requests().empty());
  EXPECT_EQ(script.Requests()[0].DefaultExt, "bin");
  EXPECT_EQ(script.Requests()[0].Filter, "Binary Files(*.bin)|*.bin|All Files(*.*)|*.*");
  script.Answer(dkSave, TDialogAnswer::File(out));
  FForm->SaveButtonClick(nullptr);
  std::ifstream saved(out, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::string("\x00\x01\xFE\xFF", 4));

  // 65 MiB: refused with a message, the copy kept.
  std::ofstream(big, std::ios::binary).close();
  // Sets the length without writing the data: 65 * 1048576 = 68157440 bytes, one MiB over the
  // limit the message names.
  std::filesystem::resize_file(big, std::uintmax_t(65) << 20);
  script.Answer(dkOpen, TDialogAnswer::File(big));
  FForm->LoadButtonClick(nullptr);
  // Exactly one message also means that the load and the save before it showed none.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("64 MiB"), String::npos) << shown[0];
  EXPECT_EQ(FForm->Storage().size(), 4u);
  // A file that does not open: the file error, the copy kept.
  script.Answer(dkOpen, TDialogAnswer::File((dir / "missing.bin").string()));
  FForm->LoadButtonClick(nullptr);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[1].find("Cannot open file"), String::npos) << shown[1];
  EXPECT_EQ(FForm->Storage().size(), 4u);
  // Cancelled dialogs change nothing; Clear empties the copy.
  script.Answer(dkOpen, TDialogAnswer::Cancel());
  FForm->LoadButtonClick(nullptr);
  EXPECT_EQ(FForm->Storage().size(), 4u);
  FForm->ClearButtonClick(nullptr);
  EXPECT_TRUE(FForm->Storage().empty());
  std::filesystem::remove_all(dir);
}

// A save that fails part way (past the file-size limit, a full disk's
// stand-in) shows the error and leaves the file that was there whole: the
// file was cut to nothing at the start and kept only the bytes written
// before the failure.
TEST_F(TBytesEditorTest, ASaveThatFailsPartWayLeavesTheOldFileWhole) {
  const auto dir = std::filesystem::temp_directory_path() / ("kv-bytes-full-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string out = (dir / "out.bin").string();
  const std::string old(300, '\x5A');
  std::ofstream(out, std::ios::binary) << old;
  TShownErrors errors;
  TScriptedDialogs script;
  // Twice the limit set below, so the write cannot finish, and with a byte value that differs from
  // the old file's.
  Open(TBytes(8192, 0xA5));
  script.Answer(dkSave, TDialogAnswer::File(out));
  {
    // The limit is held for the save alone and is gone before the file is read back.
    const TFileSizeLimit limit(4096);
    FForm->SaveButtonClick(nullptr);
  }
  ASSERT_EQ(errors.Shown.size(), 1u);
  EXPECT_NE(errors.Shown[0].find("File too large"), String::npos) << errors.Shown[0];
  std::ifstream saved(out, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, old);
  // The old file is the only entry: a failed save leaves no partial file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  std::filesystem::remove_all(dir);
}

TEST_F(TBytesEditorTest, TheDialogWritesOnlyOnOkWithAChange) {
  FFirst->FBytes->SetBytes({1, 2});
  Ref<IPropertyEditorDialog> dialog = Row().Query<IPropertyEditorDialog>();
  ASSERT_TRUE(dialog);
  struct TCase {
    const char* Typed;
    TModalResult Result;
    TBytes After;
    int Modified;
  };
  // The cases run in order on the same block, and Modified is a running total. The last one opens
  // on the {0xFF, 2} that the third wrote, so 02 is a change there and brings the count to 2.
  const TCase cases[] = {
      {"", mrOk, {1, 2}, 0},     // no change: not modified
      {"FF", mrCancel, {1, 2}, 0}, // cancelled
      {"FF", mrOk, {0xFF, 2}, 1},
      {"02", mrOk, {0x02, 2}, 2},
  };
  for (const TCase& c : cases) {
    const String typed = c.Typed;
    const TModalResult result = c.Result;
    // Set up before Execute, which runs the dialog modally: the script types into the first cell
    // and sets the result that closes it. Text and result are captured by value.
    WhenShown<TBytesEditForm>([typed, result](TBytesEditForm* AForm) {
      EXPECT_EQ(AForm->Caption(), "Edit : Bytes");
      for (char16_t ch : typed) AForm->GridKeyPress(AForm->DrawGrid, ch);
      AForm->SetModalResult(result);
    });
    dialog->Execute(nullptr);
    EXPECT_EQ(FFirst->FBytes->GetBytes(), c.After) << c.Typed;
    EXPECT_EQ(FRecorder->Modified, c.Modified) << c.Typed;
    EXPECT_TRUE(FSecond->FBytes->GetBytes().empty()); // only the first object's block is edited
  }
}

} // namespace
