// OPC value texts and list conversions, and the declarations' fixed facts.
#include <gtest/gtest.h>

#include <limits>

#include "MZOPCUtils.h"
#include "System.DateUtils.h"

namespace Korvane {
namespace {

// Fixes the list separator and the date-time patterns; restores them after.
class OPCTexts : public ::testing::Test {
protected:
  void SetUp() override {
    // The copy must be taken before the first assignment below, since FormatSettings() hands out
    // the shared settings themselves and TearDown puts this copy back for the tests that follow.
    FSaved = FormatSettings();
    FormatSettings().ListSeparator = ',';
    FormatSettings().ShortDateFormat = "yyyy-mm-dd";
    FormatSettings().LongTimeFormat = "hh:nn:ss";
  }
  void TearDown() override { FormatSettings() = FSaved; }
  TFormatSettings FSaved;
};

OleVariant Vector(std::initializer_list<int32_t> AItems, VARTYPE AType = VT_VARIANT) {
  // Bounds are inclusive, so three items give {0, 2}, and an empty list would give {0, -1}, an
  // array without elements.
  OleVariant a = VarArrayCreate({0, LONG(AItems.size()) - 1}, AType);
  LONG i = 0;
  for (int32_t v : AItems) a.PutElement({i++}, OleVariant(v));
  return a;
}

TEST(OPCDeclarations, IdentifiersAndClipboardFormats) {
  EXPECT_EQ(GUIDToString(CLSID_OPCServerList), "{13486D51-4821-11D2-A494-3CB306C10000}");
  EXPECT_EQ(GUIDToString(IOPCServerList::IID), "{13486D50-4821-11D2-A494-3CB306C10000}");
  EXPECT_EQ(GUIDToString(IOPCServer::IID), "{39C13A4D-011E-11D0-9675-0020AFD8ADB3}");
  EXPECT_EQ(GUIDToString(IOPCItemMgt::IID), "{39C13A54-011E-11D0-9675-0020AFD8ADB3}");
  EXPECT_EQ(GUIDToString(IOPCShutdown::IID), "{F31DFDE1-07B6-11D2-B2D8-0060083BA1FB}");
  struct {
    UINT Number;
    const char* Name;
  } const formats[] = {{OPCSTMFORMATDATA, "OPCSTMFORMATDATA"},
                       {OPCSTMFORMATDATATIME, "OPCSTMFORMATDATATIME"},
                       {OPCSTMFORMATWRITECOMPLETE, "OPCSTMFORMATWRITECOMPLETE"}};
  // Registering a name again gives back its existing number, so this holds only while each
  // constant equals the number that registration hands out for the same name.
  for (const auto& f : formats) {
    EXPECT_GE(f.Number, KFirstRegisteredClipboardFormat);
    EXPECT_EQ(RegisterClipboardFormat(f.Name), f.Number) << f.Name;
  }
}

TEST(OPCTextTables, TypesQualitiesAndRights) {
  struct {
    int32_t Code;
    const char* Text;
  } const types[] = {
      {5, "Double"},
      {0x2005, "Array of Double"},
      {0x4003, "Integer By Ref."},
      {0x6003, "Array of Integer By Ref."},
      {14, "Unknown (14)"},
      {0x2063, "Array of Unknown (8291)"},
      {258, "UString"},
      {4095, "TypeMask"},
  };
  // 0x2000 marks an array and 0x4000 a reference; the rest is the element type, so 0x6003 is both
  // around type 3. An unknown element type prints the whole code, flag included: 0x2063 is 0x2000
  // + 99 and shows 8291, not 99.
  for (const auto& t : types) EXPECT_EQ(OPCDatatypeToStr(t.Code), t.Text) << t.Code;

  struct {
    uint16_t Quality;
    const char* Text;
  } const qualities[] = {
      {0xC0, "Good limit ok"},
      {0x18, "Bad comm failure limit ok"},
      {0x45, "Uncertain last usable limit low"},
      {0x80, "limit ok"},
      {0xD8, "Good local override limit ok"},
      {0x1F, "Bad out of service limit const"},
      {0x40, "Uncertain limit ok"},
      {0xC2, "Good limit high"},
      {0x20, "Bad limit ok"},
  };
  // The text is built from three bit fields: 0xC0 the main quality, 0x3C the detail, 0x03 the
  // limit. 0x45 splits into 0x40 (Uncertain), 0x04 (last usable) and 1 (low). A main quality or
  // detail without a name adds no words, as 0x80 and 0x20 show.
  for (const auto& q : qualities) EXPECT_EQ(QualityToStr(q.Quality), q.Text) << q.Quality;

  struct {
    uint32_t Rights;
    const char* Text;
  } const rights[] = {{3, "Read/Write"}, {2, "Write"}, {1, "Read"}, {0, ""}, {0xFC, ""}};
  // Only the two low bits count: 1 is read and 2 is write, so 0xFC has neither and gives an empty
  // text.
  for (const auto& r : rights) EXPECT_EQ(AccessRightsToStr(r.Rights), r.Text) << r.Rights;
}

TEST_F(OPCTexts, ValuesAndArrays) {
  OleVariant m = VarArrayCreate({0, 1, 0, 1}, VT_I4);
  // The cells become 1, 2 in row 0 and 3, 4 in row 1, so the expected text also proves that the
  // first index picks the row.
  for (LONG i = 0; i < 2; ++i)
    for (LONG j = 0; j < 2; ++j) m.PutElement({i, j}, OleVariant(int32_t(i * 2 + j + 1)));
  // Two rows of no columns: the text must be a plain "[]", not two empty row brackets.
  OleVariant emptyRows = VarArrayCreate({0, 1, 0, -1}, VT_VARIANT);
  // The lower bound is 1 here, so a walk that assumed 0 would miss the array's own range.
  OleVariant strings = VarArrayCreate({1, 2}, VT_BSTR);
  strings.PutElement({1}, OleVariant("a"));
  strings.PutElement({2}, OleVariant("b c"));
  struct {
    OleVariant Value;
    const char* Text;
  } const cases[] = {
      {OleVariant(), "#EMPTY"},
      {OleVariant::Null(), "#NULL"},
      {OleVariant::FromDate(EncodeDateTime(2024, 7, 15, 14, 5, 9, 123)), "2024-07-15 14:05:09.123"},
      {OleVariant::Error(static_cast<SCODE>(0x80020004u)), "Error($80020004)"},
      {OleVariant(2.5), "2.5"},
      {OleVariant(true), "True"},
      {OleVariant("text"), "text"},
      {Vector({1, 2, 3}), "[1,2,3]"},
      {Vector({1, 2, 3}, VT_I4), "[1,2,3]"},
      {m, "[\r[1,2]\r[3,4]]"},
      {emptyRows, "[]"},
      {VarArrayCreate({0, -1}, VT_VARIANT), "[]"},
      {VarArrayCreate({0, 0, 0, 0, 0, 0}, VT_VARIANT), "[Array Dim=3]"},
      {strings, "[a,b c]"},
  };
  // The commas come from the list separator set in SetUp. The date shows milliseconds although the
  // time pattern stops at seconds, and three dimensions give only their count.
  for (const auto& c : cases) EXPECT_EQ(VariantToStr(c.Value), c.Text) << c.Text;

  // Own delimiters; a scalar goes through the plain conversion.
  EXPECT_EQ(VarArrayToStr(m, ';', '|'), "[|[1;2]|[3;4]]");
  // The plain conversion drops the error code that VariantToStr prints.
  EXPECT_EQ(VarArrayToStr(OleVariant::Error(1), '\0', '\r'), "Error");
  EXPECT_EQ(VarArrayToStr(OleVariant(int32_t(7)), '\0', '\r'), "7");
}

TEST_F(OPCTexts, PropertyValues) {
  const TDateTime when = EncodeDateTime(2024, 1, 2, 3, 4, 5, 0);
  struct {
    int32_t ID;
    OleVariant Value;
    String Text;
  } const cases[] = {
      {1, OleVariant(int32_t(5)), "Double"},
      {1, OleVariant("8195"), "Array of Integer"},
      {3, OleVariant(int32_t(0xC0)), "Good limit ok"},
      {4, OleVariant::FromDate(when), DateTimeToStr(when)},
      {5, OleVariant(int32_t(3)), "Read/Write"},
      {100, Vector({4, 5}), "[4,5]"},
      {101, OleVariant("Kessel 1"), "Kessel 1"},
  };
  // Identifier 1 reads its value as a type code, also from text: "8195" is 0x2003, an array of
  // type 3.
  for (const auto& c : cases) EXPECT_EQ(OPCInterpretValue(c.ID, c.Value), c.Text) << c.ID;
  // Display failures: caught for other identifiers only.
  VARIANT unk;
  VariantInit(&unk);
  unk.vt = VT_UNKNOWN;
  const OleVariant object = OleVariant::Take(unk);
  EXPECT_EQ(OPCInterpretValue(102, object), "???");
  // "Double" is the name of a type, not its number, so it cannot be converted and the exception
  // reaches the caller.
  EXPECT_THROW(OPCInterpretValue(1, OleVariant("Double")), EVariantTypeCastError);
  EXPECT_THROW(OPCInterpretValue(4, object), EVariantTypeCastError);
}

TEST(OPCLists, ScalarsVectorsAndOtherShapes) {
  OleVariant m = VarArrayCreate({0, 1, 0, 1}, VT_VARIANT);
  for (LONG i = 0; i < 2; ++i)
    for (LONG j = 0; j < 2; ++j) m.PutElement({i, j}, OleVariant(int32_t(1)));
  OleVariant reals = VarArrayCreate({-1, 1}, VT_R8);
  for (LONG i = -1; i <= 1; ++i) reals.PutElement({i}, OleVariant(i + 0.5));

  auto strings = [](const OleVariant& V) {
    std::vector<String> out;
    Ref<IStringArrayList> l = OPCVariantToStringList(V);
    for (int32_t i = 0; i < l->GetCount(); ++i) out.push_back(l->GetItem(i));
    return out;
  };
  EXPECT_EQ(strings(OleVariant("one")), (std::vector<String>{"one"}));
  // A two-dimensional array gives an empty list, neither its four cells nor an exception.
  EXPECT_EQ(strings(m), (std::vector<String>{}));
  EXPECT_EQ(strings(Vector({7, 8})), (std::vector<String>{"7", "8"}));

  Ref<IArrayList<double>> r = OPCVariantToRealList(reals);
  // Stops the test here on a wrong count, before the items are read by index. The list counts from
  // 0 although the array starts at -1.
  ASSERT_EQ(r->GetCount(), 3);
  EXPECT_EQ((std::vector<double>{r->GetItem(0), r->GetItem(1), r->GetItem(2)}),
            (std::vector<double>{-0.5, 0.5, 1.5}));
  EXPECT_EQ(OPCVariantToRealList(OleVariant("2.25"))->GetItem(0), 2.25);

  // -0.5 and 0.5 both go to 0 and 1.5 goes to 2; rounding halves away from zero would give -1, 1,
  // 2.
  Ref<IArrayList<int32_t>> n = OPCVariantToIntegerList(reals); // half to even
  EXPECT_EQ((std::vector<int32_t>{n->GetItem(0), n->GetItem(1), n->GetItem(2)}), (std::vector<int32_t>{0, 0, 2}));
  EXPECT_EQ(OPCVariantToIntegerList(VarArrayCreate({0, -1}, VT_I4))->GetCount(), 0);
  EXPECT_THROW(OPCVariantToIntegerList(OleVariant("x")), EVariantTypeCastError);
}

// Arrays from a peer whose bounds reach the largest index: the walk over
// them ended by counting past it, so the lists and texts never returned.
TEST_F(OPCTexts, ArraysReachingTheLargestIndex) {
  constexpr LONG KLast = std::numeric_limits<LONG>::max();
  // Lower and upper bound are equal, so this is one element at index 2147483647, the largest a
  // LONG can hold.
  OleVariant one = VarArrayCreate({KLast, KLast}, VT_R8);
  one.PutElement({KLast}, OleVariant(2.5));
  // Two rows and one column, with both dimensions ending at the largest index, so the row walk and
  // the column walk must each stop without stepping past it.
  OleVariant grid = VarArrayCreate({KLast - 1, KLast, KLast, KLast}, VT_I4);
  grid.PutElement({KLast - 1, KLast}, OleVariant(int32_t(1)));
  grid.PutElement({KLast, KLast}, OleVariant(int32_t(2)));
  Ref<IArrayList<double>> reals = OPCVariantToRealList(one);
  ASSERT_EQ(reals->GetCount(), 1);
  EXPECT_EQ(reals->GetItem(0), 2.5);
  EXPECT_EQ(OPCVariantToIntegerList(one)->GetCount(), 1);
  EXPECT_EQ(OPCVariantToStringList(one)->GetItem(0), "2.5");
  EXPECT_EQ(VarArrayToStr(one, ';', '|'), "[2.5]");
  EXPECT_EQ(VarArrayToStr(grid, ';', '|'), "[|[1]|[2]]");
}

} // namespace
} // namespace Korvane
