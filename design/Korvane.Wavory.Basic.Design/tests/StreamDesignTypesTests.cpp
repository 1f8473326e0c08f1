// Wire colours and thicknesses per stream type, as the diagram editor reads
// them after the two Register routines ran.
#include <gtest/gtest.h>

#include "RZDesignTypes.h"
#include "WYStreamDesignTypes.h"

using namespace Korvane;

namespace {

// Both tests turn on RZGetStreamThicknessColorFromID, which answers by bool and hands colour and
// thickness back through reference arguments. The first registers the design types, then walks two
// tables of expected rows and compares each value exactly. The second covers the ids that must
// give false, then registers one of them twice and reads it again. Registrations outlive a test,
// so the second test makes fresh ids on each run.
struct TStreamRow {
  const char* Stream;
  // Blue, green, red from the high byte down: 0x000000FF is red and 0x00FF0000 blue.
  TColor Color;
  float Thickness;
};

// The rows as the system's own table gives them, by GUID text.
const TStreamRow kRuntimeRows[] = {
    {"{92F6B47E-B46E-49BB-9A8E-676D3C2F2E66}", 0x00FF00FF, 1.0f}, {"{B9867263-626B-47A4-AC8D-F3B6C68392B9}", 0x00800080, 1.0f},
    {"{6D054E38-F733-4212-8D5A-0E866802F866}", 0x00FF00FF, 1.2f}, {"{EE313232-48B9-40E6-A7CE-3682B3ADE39B}", 0x00800080, 1.2f},
    {"{67F6997B-7EB4-4E2F-8320-4A512B5F2BC7}", 0x000000FF, 1.0f}, {"{208F9564-3C20-4C97-BB77-2FC5AE6E4194}", 0x000000FF, 1.0f},
    {"{4CC4ADE6-E5AE-4E27-A9E7-42C14E062F41}", 0x00FFFF00, 1.0f}, {"{7AA677AE-F983-4714-8E64-EC6F3D17695B}", 0x00FF0000, 1.0f},
    {"{6869A0AD-852B-454F-B664-F54040F7019D}", 0x00FF0000, 1.5f}, {"{3241B885-95E1-495F-ACEC-4A1C98872B63}", 0x00808000, 1.0f},
    {"{25C048B4-89D4-4277-AA98-A835EB29F5C1}", 0x00808000, 1.5f}, {"{6A8D79B4-6799-4FB7-A0AB-43C327B7382A}", 0x00808000, 2.0f},
    {"{44421113-BE8B-4C12-86C3-5721B6EFD882}", 0x00800000, 1.0f}, {"{C9C4E86B-29A1-41B3-B749-0D69035B140E}", 0x00E6D8AD, 1.0f},
    {"{836EE1EA-B8BD-4E04-8225-6AB547D1A3C4}", 0x00FF00FF, 1.0f}, {"{B201C2F8-CA4D-4CF3-8E6D-E620D2B9D7EF}", 0x00FF00FF, 1.0f},
    {"{648AC95D-2772-427C-AD9D-2B7F1EDDE1A7}", 0x000000FF, 1.0f}, {"{475D7D8B-4796-42A5-8F8E-B512B8FD2704}", 0x0000FFFF, 1.0f},
    {"{92419B6E-F281-455A-852F-8253D761E30B}", 0x0000FFFF, 1.0f}, {"{846DC44A-1EB7-4BDD-BB93-04E9BC5E4BBD}", 0x0000FF00, 2.0f},
    {"{FB1752DB-AA81-4237-8FC1-26721AE56974}", 0x00FF00FF, 2.5f}, {"{FB0AD5A2-9033-48B3-87F5-E8FCF69EF47B}", 0x00FF00FF, 2.5f},
    {"{0B59821C-2927-41DD-BC4B-1AB541FF9B28}", 0x000000FF, 2.5f}, {"{727FDD83-ADDB-4755-9A6D-1C4CFC72604C}", 0x000000FF, 2.5f},
    {"{48CDAF9F-00C7-4B45-999D-4EE25353A952}", 0x0000A5FF, 1.0f},
};
// Some rows differ in thickness alone, such as the 0x00C0C0C0 ones at 2.0 and 3.0, so both values
// have to be compared.
const TStreamRow kDataRows[] = {
    {"{B6AF5535-52EC-42AC-B889-1DC144519FCA}", 0x00008080, 1.0f}, {"{BD807B57-05AE-44E0-A99F-3D9BAD83395E}", 0x00FF0000, 2.0f},
    {"{58041272-EF20-4696-87E6-9EE46ABFBD89}", 0x000000FF, 2.0f}, {"{028C4122-5C0A-466D-AB78-3CCC06118B16}", 0x0000008B, 2.0f},
    {"{473B965F-AB43-4493-B9E3-BEE9CF0803D4}", 0x00FF00FF, 2.0f}, {"{BD797143-D7C6-4033-B686-9ABA658346CF}", 0x00FFFF00, 2.0f},
    {"{949B7FD0-421F-4F1B-B8D2-87969D3E66E0}", 0x00C0C0C0, 2.0f}, {"{DB6DD866-611D-4DC4-B46F-459CF8F02ECD}", 0x00C0C0C0, 2.0f},
    {"{F4D70F89-B478-4D08-990F-AD03759D0E31}", 0x00C0C0C0, 3.0f}, {"{3A3BA3E1-0184-41DA-AA08-5412DD5F2B83}", 0x000000FF, 3.0f},
    {"{8B0246A8-E0BA-432A-A00A-ACCB86C69C09}", 0x00006400, 2.0f}, {"{9E7972F6-919B-491D-A094-18722B974429}", 0x00C1B6FF, 1.0f},
};

// Another kind of extension the runtime may keep for a stream type.
class TForeignExtention : public TRZStreamInfoExtention {
  KV_CLASS_INLINE(TForeignExtention, TRZStreamInfoExtention)
};

TEST(StreamDesignTypes, EveryRegisteredRowReadsBackExactly) {
  RZDesignTypes::Register();
  WYStreamDesignTypes::Register();
  // The pair keeps only a pointer to the first row, so the length travels beside it; that also
  // gives tables of 25 and 12 rows one common type to loop over.
  for (const auto& [rows, count] : {std::pair{kRuntimeRows, std::size(kRuntimeRows)},
                                    std::pair{kDataRows, std::size(kDataRows)}}) {
    for (size_t i = 0; i < count; ++i) {
      const TStreamRow& r = rows[i];
      SCOPED_TRACE(r.Stream);
      // No row holds -1 as colour or thickness, so a call that returned true without writing its
      // outputs would fail below.
      TColor color = -1;
      float thickness = -1;
      // A missing stream ends the whole test here, while a wrong value is reported and the loop
      // goes on.
      ASSERT_TRUE(RZGetStreamThicknessColorFromID(TGUID(r.Stream), color, thickness));
      EXPECT_EQ(color, r.Color);
      EXPECT_EQ(thickness, r.Thickness); // exactly: 1.2 stays 1.2
    }
  }
  // The loop checks just the rows listed, so a row dropped from a table would go unnoticed without
  // these counts.
  EXPECT_EQ(std::size(kRuntimeRows), 25u);
  EXPECT_EQ(std::size(kDataRows), 12u);
}

TEST(StreamDesignTypes, AStreamWithoutAnEditorExtentionLeavesBothOutputsAlone) {
  RZDesignTypes::Register();
  // Stream types stay registered for the process: each run takes two of its own.
  static uint32_t run = 0;
  // The last lines register a colour for the first id, so a repeated run in one process would find
  // it. Shifting D1 by 2, then 4, gives new ids; the two differ in their last byte.
  ++run;
  TGUID unknown("{0D1E5A2B-7C44-4F19-9E3A-5B6C7D8E9F01}");
  TGUID foreign("{0D1E5A2B-7C44-4F19-9E3A-5B6C7D8E9F02}");
  unknown.D1 += 2 * run;
  foreign.D1 += 2 * run;
  // This id has an extension, but of a class that carries no colour, unlike the other id, which
  // has none at all.
  RZRegisterStreamExtention(foreign, TForeignExtention::Create());
  for (const TGUID& id : {unknown, foreign}) {
    TColor color = 0x00123456;
    float thickness = 7.25f;
    EXPECT_FALSE(RZGetStreamThicknessColorFromID(id, color, thickness));
    EXPECT_EQ(color, 0x00123456);
    EXPECT_EQ(thickness, 7.25f);
  }
  // A later registration for a stream type replaces the earlier one.
  RZRegisterStreamColorThickness(unknown, 0x00010203, 0.5f);
  // Both values differ from the first registration, so a leftover of either one shows.
  RZRegisterStreamColorThickness(unknown, 0x00040506, 4.5f);
  TColor color = 0;
  float thickness = 0;
  ASSERT_TRUE(RZGetStreamThicknessColorFromID(unknown, color, thickness));
  EXPECT_EQ(color, 0x00040506);
  EXPECT_EQ(thickness, 4.5f);
}

} // namespace
