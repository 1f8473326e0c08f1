// What the edit forms give back: the byte editor's grid after Load and
// Clear.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "DesignTestSupport.h"
#include "KVComponent.h"
#include "Vcl.Dialogs.h"
#include "WYBytesEditFormUnit.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

class TBytesReplaced : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() / ("kv-bytes-replaced-" + std::to_string(getpid()));
    std::filesystem::create_directories(FDir);
    FBytes = TKVBinaryPersistent::Create();
    FBytes->SetBytes({0x12});
    FForm = TBytesEditForm::CreateEx(nullptr, "Bytes", FBytes);
  }
  void TearDown() override {
    FreeObject(FForm);
    FreeObject(FBytes);
    std::filesystem::remove_all(FDir);
  }
  void Type(const char* AText) {
    for (const char* p = AText; *p; ++p) {
      char16_t c = char16_t(*p);
      FForm->GridKeyPress(FForm->DrawGrid, c);
    }
  }
  std::filesystem::path FDir;
  TKVBinaryPersistent* FBytes = nullptr;
  TBytesEditForm* FForm = nullptr;
};

// A loaded file's bytes all have their rows (Ctrl+End reaches the last one),
// a digit typed before the load begins a new byte after it, and Clear leaves
// one empty row: the grid kept the rows of the old copy, so the bytes of a
// larger file were out of reach and Ctrl+End stopped on the last old row.
TEST_F(TBytesReplaced, TheGridFollowsALoadedOrClearedCopy) {
  const std::string file = (FDir / "in.bin").string();
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 40; ++i) out.put(char(0x41 + i));
  }
  TScriptedDialogs script;
  Type("A"); // half a byte: 0x0A
  ASSERT_EQ(FForm->Storage(), TBytes{0x0A});
  script.Answer(dkOpen, TDialogAnswer::File(file));
  FForm->LoadButtonClick(nullptr);
  ASSERT_EQ(FForm->Storage().size(), 40u);
  EXPECT_EQ(FForm->DrawGrid->RowCount(), 4); // the header and three rows of 16, 16 and 8
  EXPECT_EQ(FForm->DrawGrid->Col(), 1);
  Type("5");
  EXPECT_EQ(FForm->Storage()[0], 0x05);
  EXPECT_EQ(FForm->DrawGrid->Col(), 1) << "one digit moved on";
  uint16_t key = VK_END;
  FForm->GridKeyDown(FForm->DrawGrid, key, TShiftState{ssCtrl});
  EXPECT_EQ(FForm->DrawGrid->Col(), 8);
  EXPECT_EQ(FForm->DrawGrid->Row(), 3);
  FForm->ClearButtonClick(nullptr);
  EXPECT_TRUE(FForm->Storage().empty());
  EXPECT_EQ(FForm->DrawGrid->RowCount(), 2);
  EXPECT_EQ(FForm->DrawGrid->Row(), 1);
}

} // namespace
