// What the edit forms give back: every stored number of an unchanged list
// bit for bit, the byte editor's grid after Load and Clear, whole
// characters of a long font family name, and a Save of no image refused.
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "DesignTestSupport.h"
#include "DialogEditorTestSupport.h"
#include "KVComponent.h"
#include "KVGDIPlusBrushes.h"
#include "KVGDIPlusFonts.h"
#include "KVGDIPlusValues.h"
#include "ShownErrorsTestSupport.h"
#include "Vcl.ComCtrls.h"
#include "Vcl.Dialogs.h"
#include "Vcl.Graphics.h"
#include "WYBlendsEditFormUnit.h"
#include "WYBytesEditFormUnit.h"
#include "WYCustomDashStyleFormUnit.h"
#include "WYFontPropertyEditors.h"
#include "WYGDImageEditFormUnit.h"
#include "WYInterpolationColorsEditFormUnit.h"
#include "WYParthEditFormUnit.h"

using namespace Korvane;
using namespace Korvane::DesignTest;

namespace {

class TNTComp : public TComponent {
  KV_CLASS(TNTComp, TComponent)
public:
  explicit TNTComp(TComponent* AOwner = nullptr)
      : TComponent(AOwner), FBlends(TKVGPBlends::Create()), FColors(TKVGPInterpolationColors::Create()),
        FPath(TKVGPPoints::Create()), FDash(TKVGPCustomDash::Create()), FCompound(TKVGPPenCompound::Create()) {}
  ~TNTComp() override {
    for (TObject* o : std::initializer_list<TObject*>{FBlends, FColors, FPath, FDash, FCompound}) FreeObject(o);
  }
  TKVGPBlends* FBlends;
  TKVGPInterpolationColors* FColors;
  TKVGPPoints* FPath;
  TKVGPCustomDash* FDash;
  TKVGPPenCompound* FCompound;
};

KV_CLASS_IMPL(TNTComp)
KV_PUBLISHED(TNTComp) {
  Published.Property("Blends", &TNTComp::FBlends)
      .Property("Colors", &TNTComp::FColors)
      .Property("Path", &TNTComp::FPath)
      .Property("Dash", &TNTComp::FDash)
      .Property("Compound", &TNTComp::FCompound);
}

uint32_t Bits(float AValue) {
  uint32_t b;
  std::memcpy(&b, &AValue, sizeof b);
  return b;
}

// Stored singles a list may hold, at the edges of what the forms' texts carry.
const float kStored[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f, 0.0f, 0.3f, 1e-45f, FLT_MIN, FLT_MAX,
                         -FLT_MAX, -5.0f, 2.0f, 1.0f / 3};

std::vector<uint32_t> BitsOf(const std::vector<float>& AValues) {
  std::vector<uint32_t> bits;
  for (float v : AValues) bits.push_back(Bits(v));
  return bits;
}

class TNumberTexts : public TTwoSelectedTest<TNTComp> {};

// Opened on stored numbers and OK'd without a change, each form gives every
// number back bit for bit: -0 stayed 0 (shown as "0") and a NaN became 0 or 1
// (shown as "NAN", read as no number). A "NAN" typed where no NaN was shown
// still counts as no number.
TEST_F(TNumberTexts, AnUnchangedListComesBackBitForBit) {
  std::vector<float> positions, values;
  for (float v : kStored) {
    FFirst->FBlends->Add(v, -v);
    FFirst->FColors->Add(0x80FF0000, v);
    FFirst->FPath->Add(-v, v);
    FFirst->FDash->Add(v);
    FFirst->FCompound->Add(v);
  }
  auto blends = [&] {
    std::vector<float> all;
    for (const TKVGPBlendEntry& e : FFirst->FBlends->Items()) all.insert(all.end(), {e.Position, e.Value});
    return all;
  };
  auto colors = [&] {
    std::vector<float> all;
    for (const TCXInterpolationColor& e : FFirst->FColors->Items()) all.push_back(e.Position);
    return all;
  };
  auto path = [&] {
    std::vector<float> all;
    for (const TPointF& p : FFirst->FPath->Items()) all.insert(all.end(), {p.X, p.Y});
    return all;
  };
  const std::vector<uint32_t> blendBits = BitsOf(blends()), colorBits = BitsOf(colors()),
                              pathBits = BitsOf(path()), dashBits = BitsOf(FFirst->FDash->Items()),
                              compoundBits = BitsOf(FFirst->FCompound->Items());
  RunDialog<TWYBlendsEditForm>("Blends", [](TWYBlendsEditForm*) {}, mrOk);
  RunDialog<TWYInterpolationColorsEditForm>("Colors", [](TWYInterpolationColorsEditForm*) {}, mrOk);
  RunDialog<TWYParthEditForm>("Path", [](TWYParthEditForm*) {}, mrOk);
  RunDialog<TWYCustomDashStyleForm>("Dash", [](TWYCustomDashStyleForm*) {}, mrOk);
  RunDialog<TWYCustomDashStyleForm>("Compound", [](TWYCustomDashStyleForm*) {}, mrOk);
  EXPECT_EQ(BitsOf(blends()), blendBits);
  EXPECT_EQ(BitsOf(colors()), colorBits);
  EXPECT_EQ(BitsOf(path()), pathBits);
  EXPECT_EQ(BitsOf(FFirst->FDash->Items()), dashBits);
  EXPECT_EQ(BitsOf(FFirst->FCompound->Items()), compoundBits);
  EXPECT_EQ(FRecorder->Modified, 5);

  // A finished edit of a cell still showing "NAN" keeps the NaN; typed where none was shown it is no number.
  RunDialog<TWYBlendsEditForm>("Blends", [](TWYBlendsEditForm* AForm) {
    TWYDualTapsStringGrid* g = AForm->DataListEditor;
    ASSERT_EQ(g->Cells(0, 1), "NAN");
    EXPECT_EQ(g->Cells(1, 1), "-NAN");
    EXPECT_EQ(g->Cells(0, 2), "-0");
    AForm->GridSetEditText(g, 0, 1, "NAN");
    EXPECT_EQ(g->Cells(0, 1), "NAN");
  }, mrOk);
  EXPECT_TRUE(std::isnan(FFirst->FBlends->GetItem(0).Position));
  FFirst->FPath->Clear();
  FFirst->FPath->Add(1, 2);
  RunDialog<TWYParthEditForm>("Path", [](TWYParthEditForm* AForm) { AForm->PointsListEditor->SetCells(0, 1, "NAN"); },
                              mrOk);
  ASSERT_EQ(FFirst->FPath->Count(), 1);
  EXPECT_EQ(FFirst->FPath->GetItem(0).X, 0.0f);
}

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

// A family name longer than 32 characters is listed as its first 32
// characters, whole: it was cut after 32 bytes, so a name of multi-byte
// characters ended in part of one, and picking it wrote invalid UTF-8 into
// the font's Name.
TEST(TFontNameList, ALongFamilyNameIsCutAfterWholeCharacters) {
  auto repeat = [](const char* AText, int ACount) {
    String s;
    for (int i = 0; i < ACount; ++i) s += AText;
    return s;
  };
  const std::vector<String> families = {repeat("\xE5\xAD\x97", 11), repeat("\xC3\xA9", 40), repeat("a", 33)};
  const TWYFontFamilySource old = SetWYFontFamilySource([&] { return families; });
  TKVGPSimpleFont* font = TKVGPSimpleFont::Create();
  const std::vector<String> listed =
      CreateMemberEditor(TWYFontNameProperty::ClassInfo(), font, nullptr, nullptr, nullptr, "Name")
          .Query<IPropertyEditorDropDownStringList>()
          ->GetStringListValues();
  SetWYFontFamilySource(old);
  FreeObject(font);
  EXPECT_EQ(listed, (std::vector<String>{repeat("a", 32), repeat("\xC3\xA9", 32), repeat("\xE5\xAD\x97", 11)}));
}

namespace {

class TIMComp : public TComponent {
  KV_CLASS(TIMComp, TComponent)
public:
  explicit TIMComp(TComponent* AOwner = nullptr)
      : TComponent(AOwner), FImage(TKVGPImage::Create()), FPicture(TPicture::Create()) {}
  ~TIMComp() override {
    FreeObject(FImage);
    FreeObject(FPicture);
  }
  TKVGPImage* FImage;
  TPicture* FPicture;
};

KV_CLASS_IMPL(TIMComp)
KV_PUBLISHED(TIMComp) { Published.Property("Image", &TIMComp::FImage).Property("Picture", &TIMComp::FPicture); }

class TImageSave : public TTwoSelectedTest<TIMComp> {};

// "Save..." with no image writes no file and says so in both modes; the
// GDI+ image's mode passed over it in silence, as if saved.
TEST_F(TImageSave, SavingNoImageIsRefusedInBothModes) {
  const auto dir = std::filesystem::temp_directory_path() / ("kv-image-save-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  TShownErrors errors;
  std::vector<String>& shown = errors.Shown;
  TScriptedDialogs script;
  for (const char* member : {"Image", "Picture"}) {
    SCOPED_TRACE(member);
    shown.clear();
    const std::filesystem::path out = dir / (String(member) + ".png");
    script.Answer(dkSavePicture, TDialogAnswer::File(out.string()));
    RunDialog<TWYGDImageEditForm>(member, [](TWYGDImageEditForm* AForm) { AForm->SaveButtonClick(nullptr); },
                                  mrCancel);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(shown, std::vector<String>{"The picture holds no graphic"});
  }
  std::filesystem::remove_all(dir);
}

} // namespace
