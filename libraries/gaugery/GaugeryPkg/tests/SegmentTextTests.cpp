// The segment text: the glyph table, the layout of a text on the cells, the
// grid's bounds (also from a file), the text from the pin and its storing,
// an element's place in its host, the golden and the registration.
#include <gtest/gtest.h>

#include <vector>

#include "CanvexaTestSupport.h"
#include "GaugeFormsTestSupport.h"
#include "JsonTestSupport.h"
#include "KRSegmentText.h"
#include "Korvane.Json.h"
#include "Korvane.MainThread.h"
#include "OwnedTestSupport.h"
#include "RZTypes.h"
#include "WYDataPins.h"

namespace Korvane::Testing {
namespace {

TEST(SegmentGlyphs, CountsSpotMasksAndBlanks) {
  // The count differs by type because some characters can't be drawn with few segments; those have
  // the mask 0 in the table below.
  EXPECT_EQ(KRSegmentGlyphCount(stSeven), 76u);
  EXPECT_EQ(KRSegmentGlyphCount(stNine), 78u);
  EXPECT_EQ(KRSegmentGlyphCount(stFourteen), 86u);
  EXPECT_EQ(KRSegmentGlyphCount(stSixteen), 90u);
  struct Row {
    char16_t Symbol;
    uint32_t Masks[4];
  };
  // The four masks of a row stand in the order of the type's values: seven, nine, fourteen and
  // sixteen segments. The dollar sign has no glyph in the first two. The full stop is 0 in all
  // four because it is lit as a bit of the cell before it, and 0x7F lies just past the printable
  // characters.
  const Row rows[] = {{u'0', {0x3F, 0x1BF, 0x243F, 0x90FF}},
                      {u'A', {0x77, 0x77, 0xF7, 0x3CF}},
                      {u'z', {0x5B, 0x148, 0x2048, 0x8110}},
                      {u'~', {0x52, 0x52, 0xD2, 0x344}},
                      {u'"', {0x22, 0x22, 0x202, 0x804}},
                      {u' ', {0, 0, 0, 0}},
                      {u'$', {0, 0, 0x12ED, 0x4BBB}},
                      {u'%', {0, 0x1A4, 0x2FE4, 0xDBA9}},
                      {u'(', {0, 0, 0xC00, 0x3000}},
                      {u'.', {0, 0, 0, 0}},
                      {u'\x7F', {0, 0, 0, 0}}};
  for (const Row& row : rows)
    for (int type = 0; type < 4; ++type)
      EXPECT_EQ(KRSegmentGlyph(TKRSegmentsType(type), row.Symbol), row.Masks[type])
          << "char " << int(row.Symbol) << " type " << type;
  // Every sixteen-segment glyph lights something; the decimal points follow the last segment.
  for (char16_t c = 0x20; c < 0x7F; ++c)
    if (c != u' ' && c != u'!' && c != u'#' && c != u'&' && c != u'.') {
      EXPECT_NE(KRSegmentGlyph(stSixteen, c), 0u) << int(c);
    }
  // The segments use the bits from 0 up, so the point's bit has the number of segments as its
  // index: 1 << 7 is 0x80 and 1 << 16 is 0x10000. The last one needs a mask wider than 16 bits.
  EXPECT_EQ(KRSegmentDecimalPointBit(stSeven), 0x80u);
  EXPECT_EQ(KRSegmentDecimalPointBit(stNine), 0x200u);
  EXPECT_EQ(KRSegmentDecimalPointBit(stFourteen), 0x4000u);
  EXPECT_EQ(KRSegmentDecimalPointBit(stSixteen), 0x10000u);
}

TEST(SegmentText, LayoutAsCellMasks) {
  // The expected masks come from the glyph table, which the test above checks, so these cases are
  // about placement only.
  const auto g = [](char16_t C) { return KRSegmentGlyph(stSeven, C); };
  const uint32_t dp = 0x80;
  struct Case {
    const char* Name;
    String Text;
    uint32_t Rows, Cols;
    std::vector<uint32_t> Masks;
  };
  // Cells are listed row by row. A stop is added to the cell before it, so 12.34 fits four cells,
  // and a stop with no cell before it is dropped. A carriage return moves to the start of the next
  // row: after ABC has filled its row the position is already on the second, so the return leaves
  // that one empty and DEF lands on the third.
  const Case cases[] = {
      {"12.34", "12.34", 1, 4, {g('1'), g('2') | dp, g('3'), g('4')}},
      {"leading stop", ".5", 1, 2, {g('5'), 0}},
      {"line end after a full row", "ABC\r\nDEF", 3, 3, {g('A'), g('B'), g('C'), 0, 0, 0, g('D'), g('E'), g('F')}},
      {"carriage return", "AB\rC", 2, 4, {g('A'), g('B'), 0, 0, g('C'), 0, 0, 0}},
      {"line feeds skipped", "\nA\nB", 1, 3, {g('A'), g('B'), 0}},
      {"beyond the last cell", "12345", 1, 3, {g('1'), g('2'), g('3')}},
      {"point after the last", "7.", 1, 2, {g('7') | dp, 0}},
      // Where each half of the pair took a cell of its own, moving the rest
      // of the row along and its last character off it.
      {"a character beyond 16 bits, one cell", "1\U0001F600" "2", 1, 3, {g('1'), 0, g('2')}},
      {"its point", "\U0001F600.5", 1, 2, {dp, g('5')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto cells = KRSegmentTextLayout(c.Text, c.Rows, c.Cols, stSeven);
    // The size is Rows times Cols however short the text is. A mismatch stops here, since the loop
    // below indexes both lists.
    ASSERT_EQ(cells.size(), c.Masks.size());
    for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(cells[i].Mask, c.Masks[i]) << "cell " << i;
  }
  // The cell keeps a replacement symbol for a character it can't hold, while its mask stays 0 in
  // the case above.
  EXPECT_EQ(KRSegmentTextLayout("\U0001F600", 1, 1, stSeven)[0].Symbol, u'\uFFFD');
  // A switch of type maps the same text to the other table.
  EXPECT_EQ(KRSegmentTextLayout("A", 1, 1, stSixteen)[0].Mask, 0x3CFu);
}

TEST(SegmentText, DefaultsAndGridBoundsAlsoFromAFile) {
  TOwned<TKRSegmentText> text;
  EXPECT_EQ(text->SegmentsType(), stSixteen);
  EXPECT_EQ(text->Rows(), 2u);
  EXPECT_EQ(text->Cols(), 10u);
  EXPECT_EQ(text->Width(), 250);
  EXPECT_EQ(text->Height(), 80);
  // Both ends are tried: 0 becomes 1 and 5000 becomes 1000, while 1000 itself is accepted as it
  // is.
  text->SetCols(0);
  EXPECT_EQ(text->Cols(), 1u);
  text->SetCols(5000);
  EXPECT_EQ(text->Cols(), 1000u);
  text->SetRows(1000);
  EXPECT_EQ(text->Rows(), 1000u);

  TOwned<TKRSegmentText> read;
  // Reading has to apply the same bounds as the setters. 4294967295 is the largest 32-bit unsigned
  // number, and without the limit it would ask for a grid of that many rows.
  TSerialize::DeserializeProperties(
      read.Object, TJson::CreateReader(TJson::Parse(R"({"Rows": 4294967295, "Cols": 5000})").Get()).Get());
  EXPECT_EQ(read->Rows(), 1000u);
  EXPECT_EQ(read->Cols(), 1000u);
  // The largest grid still paints.
  std::vector<uint32_t> pixels(64 * 16, 0);
  // That is a million cells on 1024 pixels, each far smaller than a pixel. Nothing is compared;
  // the paint only has to come back.
  read->IntRender(0, 0, 64, 16, pixels.data(), 64, 16);
}

TEST(SegmentText, TheStringOnThePinReplacesTextThenNotStored) {
  TOwned<TKRSegmentText> text;
  text->SetText("HELLO");
  const auto stored = [&] {
    Ref<IWriter> writer = TJson::CreateWriter();
    TSerialize::SerializeProperties(text.Object, writer.Get());
    return Jq(writer->Element()->ToJson(true), "{Text, SegmentsType, Rows, Cols}");
  };
  // Null stands for a property that was not written: type, rows and columns still have their
  // defaults, and only the text was set.
  EXPECT_EQ(stored(), R"({"Text":"HELLO","SegmentsType":null,"Rows":null,"Cols":null})");
  Ref<TWYRZStringSourcePin> source = TWYRZStringSourcePin::Create(nullptr, nullptr, nullptr, nullptr);
  // The string has to arrive through a connected pin, since the checks below compare storing with
  // and without the connection.
  ASSERT_TRUE(source->Connect(text->InputPin()));
  source->Notify(TRZTypedSuppliedOperation<String>::Create(String("12.5")));
  EXPECT_EQ(text->Text(), "12.5");
  // The text now belongs to the source, so it is left out of the file although Text returns it.
  EXPECT_EQ(stored(), R"({"Text":null,"SegmentsType":null,"Rows":null,"Cols":null})");
  // A start does not clear the text received before it.
  source->Notify(TRZStartOperation::Create());
  EXPECT_EQ(text->Text(), "12.5");
  // Without the connection nothing would supply the text again, so it is stored once more, as the
  // last string received and not as HELLO.
  source->Disconnect();
  EXPECT_EQ(Jq([&] {
              Ref<IWriter> writer = TJson::CreateWriter();
              TSerialize::SerializeProperties(text.Object, writer.Get());
              return writer->Element()->ToJson(true);
            }(),
               ".Text"),
            "\"12.5\"");
}

// A display wholly in red: its face and its unlit segments.
void AllRed(TKRSegmentText* AText) {
  // With both in one colour, RedArea measures the whole box of the display and not the shape of
  // its glyphs.
  AText->SetColor(0xFFFF0000);
  AText->Segments()->InactiveColor()->SetAutoColor(false);
  AText->Segments()->InactiveColor()->SetColor(0xFFFF0000);
}

TEST(SegmentTextForms, AnElementInASquareHostIsAThirdByATenth) {
  const int32_t s = 200;
  TOwned<TKRSegmentText> host;
  host->SetBounds(0, 0, s, s);
  host->SetColor(0xFF000000);
  host->Segments()->InactiveColor()->SetAutoColor(false);
  host->Segments()->InactiveColor()->SetColor(0x00000000); // the host's cells over the element: clear
  auto* element = TKRExternalSegmentTextElement::Create(host.Object);
  AllRed(element);
  host->Elements()->AddItem(static_cast<IKVDrawComponentElement*>(element));
  std::vector<uint32_t> pixels(size_t(s) * s, 0xFF000000);
  host->IntRender(0, 0, s, s, pixels.data(), s, s);
  // Centred on the host's drawing centre ((s - 1) / 2), a quarter of s below it.
  const TRedArea a = RedArea(pixels, s, s);
  if (std::getenv("KR_DUMP")) TCXBitmap::FromARGB(s, s, pixels)->Save("/tmp/g4b/element.png", "png");
  // At 200 pixels a side the box is 60 by 20, centred on 100 across and 150 down.
  EXPECT_NEAR(a.Width, 0.3 * s, 0.6);
  EXPECT_NEAR(a.Height, 0.1 * s, 0.6);
  EXPECT_NEAR(a.X, (s - 1) / 2.0 + 0.5, 0.6);
  EXPECT_NEAR(a.Y, (s - 1) / 2.0 + 0.5 + s / 4.0, 0.6);

  TOwned<TKRExternalSegmentTextMatrixLayer> layer;
  EXPECT_FLOAT_EQ(layer->Size()->Width(), 0.6f);
  EXPECT_FLOAT_EQ(layer->Size()->Height(), 0.3f);
  EXPECT_FLOAT_EQ(layer->Position()->Y(), 0);
  AllRed(layer.Object);
  std::vector<uint32_t> matrix(40 * 20, 0);
  // The layer takes 0.6 of 40 columns and 0.3 of 20 rows, which is 24 by 6. A centre at 12 means
  // it starts at the left edge.
  layer->Render(matrix.data(), 40, 20);
  const TRedArea m = RedArea(matrix, 40, 20);
  EXPECT_NEAR(m.Width, 24, 0.6);
  EXPECT_NEAR(m.Height, 6, 0.6);
  EXPECT_NEAR(m.X, 12, 0.6);
  layer->SetVisible(false);
  std::vector<uint32_t> hidden(40 * 20, 0);
  // An invisible layer must leave the buffer as it was, so no red is found in it.
  layer->Render(hidden.data(), 40, 20);
  EXPECT_EQ(RedArea(hidden, 40, 20).Width, 0);
}

// A file whose decimal point is about -9.2e18 in size, under a rotation:
// the text paints (the point lies beyond what the drawing layer can hold and
// is left out) instead of overflowing the stack inside Cairo.
TEST(SegmentText, AHugeStoredDecimalPointUnderARotationPaints) {
  TOwned<TKRSegmentText> read;
  // The size in the file is one below the smallest 64-bit integer, so it can't be read as an
  // integer without loss. The rotation matters too: it sends the point's coordinates through a
  // transformation before they are drawn.
  TSerialize::DeserializeProperties(
      read.Object,
      TJson::CreateReader(TJson::Parse(R"({"Width": 3, "Height": 3, "Rows": 3, "Cols": 3,
                                           "Rotation": {"Angle": 123.456, "Width": 123.456},
                                           "DecimalPoint": {"Size": {"Value": -9223372036854775809}},
                                           "Text": "8.8"})")
                              .Get())
          .Get());
  std::vector<uint32_t> pixels(64 * 16, 0);
  read->IntRender(0, 0, 64, 16, pixels.data(), 64, 16);
  // The same control is painted a second time into an image of its own, beside the pixel buffer
  // above.
  EXPECT_TRUE(KVPaintControlToImage(read.Object));
}

TEST(SegmentTextGolden, SixteenSegmentsAsAControlALayerAndPixels) {
  TOwned<TKRSegmentText> text;
  text->SetColor(0xFF101010);
  // The text fills the default grid of 2 rows by 10 columns exactly: 21 characters, of which the
  // stop shares the cell of the 9. The second row starts at the A without a line end.
  text->SetText("SEGMENT 16Az09.5%+*<[");
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*CXImage(KVPaintControlToImage(text.Object)), "segment-text"));
  ExpectFormsAgree(text.Object);
}

TEST(SegmentTextRegistration, ClassesUnderIndicators) {
  // The package has to be registered before the lists are searched.
  KRSegmentText::RegisterPkg();
  // The lambda is given the list's base class, as both forms stand under the same category, one
  // for components and one for matrices.
  auto has = [](TClass AList, TClass AClass) {
    const auto v = KVGetRegisteredComponentElements(AList, "Indicators");
    return std::find(v.begin(), v.end(), AClass) != v.end();
  };
  EXPECT_TRUE(has(TKVComponentElements::ClassInfo(), TKRExternalSegmentTextElement::ClassInfo()));
  EXPECT_TRUE(has(TKVMatrixComponentElements::ClassInfo(), TKRExternalSegmentTextMatrixLayer::ClassInfo()));
  // The matrix element is checked by its class name instead of through a list.
  EXPECT_EQ(GetClass("TKRExternalSegmentTextMatrixElement"), TKRExternalSegmentTextMatrixElement::ClassInfo());
}

} // namespace
} // namespace Korvane::Testing
