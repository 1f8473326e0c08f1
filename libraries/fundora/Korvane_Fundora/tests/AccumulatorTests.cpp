// The running average, the byte accumulator and the scale tick texts.
#include "Korvane.BufferAccumulator.h"
#include "WYAveraging.h"
#include "WYStreamTypes.h"

#include "System.Published.h"
#include "System.SysUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <deque>
#include <thread>

using namespace Korvane;

// ---------------------------------------------------------------------------
// Running average

TEST(Averaging, RingOfTheLastCountValues) {
  TKVAveraging* a = TKVAveraging::Create();
  EXPECT_EQ(a->Count(), 10u);
  a->SetCount(3);
  const std::pair<double, double> Steps[] = {{3, 3}, {6, 4.5}, {9, 6}, {12, 9}, {0, 7}};
  for (const auto& [In, Out] : Steps) EXPECT_DOUBLE_EQ(a->AddElement(In), Out) << In;
  // Disabled: the value passes and the ring is unchanged.
  a->SetEnabled(false);
  EXPECT_EQ(a->AddElement(5), 5);
  a->SetEnabled(true);
  EXPECT_DOUBLE_EQ(a->AddElement(3), 5); // 12, 0, 3
  a->Clear();
  EXPECT_EQ(a->AddElement(8), 8);
  // Count 0 stores 1: every value comes back as it is.
  a->SetCount(0);
  EXPECT_EQ(a->Count(), 1u);
  for (double v : {4.0, -2.0, 7.5}) EXPECT_EQ(a->AddElement(v), v);
  a->Free();
}

TEST(Averaging, ResizingKeepsTheRing) {
  TKVAveraging* a = TKVAveraging::Create();
  a->SetCount(3);
  for (double v : {1.0, 2.0, 3.0}) a->AddElement(v);
  // Growing from 3 to 5 with the write position back at 0: the three values
  // stay and the next one joins them (it replaced the oldest, the mean
  // divided three values by 4).
  a->SetCount(5);
  EXPECT_DOUBLE_EQ(a->AddElement(10), (1 + 2 + 3 + 10) / 4.0);
  // Shrinking to 2 keeps the newest two, 3 and 10 (it kept the zeros of
  // places 3 and 4); the next value replaces the oldest of them.
  a->SetCount(2);
  EXPECT_EQ(a->CollectedCount(), 2u);
  EXPECT_DOUBLE_EQ(a->AddElement(4), (10 + 4) / 2.0);
  a->SetCount(7);
  a->SetCount(3); // 10 and 4 stay (the places 4..6 it kept were zeros), then 3 collected
  EXPECT_DOUBLE_EQ(a->AddElement(6), (10 + 4 + 6) / 3.0);
  a->Free();
}

// Whatever the counts set between the values (growing, shrinking, after a
// Clear with the write position anywhere), each mean is that of the last
// Count values collected and kept: a window that a count change cuts to its
// newest values, and that grows again only by values added.
TEST(Averaging, MeansAreThoseOfTheLastCountValuesAcrossCountChanges) {
  TKVAveraging* a = TKVAveraging::Create();
  std::deque<double> window;
  uint32_t count = 10;
  auto cut = [&] {
    while (window.size() > count) window.pop_front();
  };
  // Steps: a value to add, or (negative) a count to set, or 0 for a Clear.
  const double Steps[] = {5,  7,  -4, 1,  9,  2,  8,  -6, 3,  -2, 4,  -1, 6, -3, 12, 15, -7, 0, 4, 11,
                          -2, 10, 13, -5, 1,  -8, 2,  3,  5,  8,  13, 21, -3, 34, -9, 55, 1,  1, 2, 3};
  int32_t step = 0;
  for (double v : Steps) {
    ++step;
    if (v < 0) {
      count = uint32_t(-v);
      a->SetCount(count);
      cut();
      continue;
    }
    if (v == 0) {
      a->Clear();
      window.clear();
      continue;
    }
    window.push_back(v);
    cut();
    double sum = 0;
    for (double w : window) sum += w;
    EXPECT_DOUBLE_EQ(a->AddElement(v), sum / double(window.size())) << "step " << step;
  }
  a->Free();
}

// A count typed into the inspector or read from a file is kept within 1 ..
// MaxCount: the whole ring is allocated and summed on every addition, so a
// count of 2^31 asked for 16 GiB.
TEST(Averaging, CountIsKeptWithinItsRangeOnEveryWritePath) {
  TKVAveraging* a = TKVAveraging::Create();
  const TPublishedProperty* count = FindPublishedProperty(TKVAveraging::ClassInfo(), "Count");
  ASSERT_NE(count, nullptr);
  const std::pair<uint32_t, uint32_t> Cases[] = {{0u, 1u},
                                                 {TKVAveraging::MaxCount, TKVAveraging::MaxCount},
                                                 {TKVAveraging::MaxCount + 1, TKVAveraging::MaxCount},
                                                 {2147483647u, TKVAveraging::MaxCount},
                                                 {4294967295u, TKVAveraging::MaxCount},
                                                 {3u, 3u}};
  for (const auto& [In, Out] : Cases) {
    a->SetCount(In);
    EXPECT_EQ(a->Count(), Out) << In;
    a->SetCount(10);
    count->SetValue(a, TValue::From(In));
    EXPECT_EQ(a->Count(), Out) << "published " << In;
  }
  // The ring still works at the new size: 3 places.
  for (double v : {3.0, 6.0, 9.0, 12.0}) a->AddElement(v);
  EXPECT_DOUBLE_EQ(a->AddElement(0), 7);
  a->Free();
}

TEST(Averaging, CountChangesWhileAnotherThreadAdds) {
  TKVAveraging* a = TKVAveraging::Create();
  std::atomic<bool> Stop{false};
  std::thread Adder([&] {
    while (!Stop) a->AddElement(1.0);
  });
  for (uint32_t i = 0; i < 2000; ++i) a->SetCount(1 + (i * 7919) % 64);
  Stop = true;
  Adder.join();
  a->Free();
}

// ---------------------------------------------------------------------------
// Byte accumulator

namespace {

Ref<IWYDataBuffer> TextBytes(const String& AText) {
  return TWYBlockBuffer::CreateData(AText.data(), static_cast<uint32_t>(AText.size()))->GetDataIntf().As<IWYDataBuffer>();
}

TBytes AsBytes(const Ref<IWYBlockBuffer>& ABuffer) { return ABuffer->AsBytes(); }

// The stream split into chunks of the given sizes (the rest in a last chunk).
Ref<TBufferAccumulator> Chunked(const String& AText, const std::vector<size_t>& ASizes) {
  Ref<TBufferAccumulator> Acc = TBufferAccumulator::Create();
  size_t Pos = 0;
  for (size_t n : ASizes) {
    if (Pos >= AText.size()) break;
    Acc->AddBuffer(TextBytes(AText.substr(Pos, n)));
    Pos += n;
  }
  if (Pos < AText.size()) Acc->AddBuffer(TextBytes(AText.substr(Pos)));
  return Acc;
}

// Cuts the queue into lines ending in CR LF.
std::vector<String> Lines(TBufferAccumulator* AAcc) {
  std::vector<String> Result;
  int32_t Size = 0;
  while (AAcc->FindString("\r\n", Size)) Result.push_back(AAcc->ExtractString(Size));
  return Result;
}

} // namespace

TEST(BufferAccumulator, SplitsOnDelimitersWhateverTheChunking) {
  const String Stream = "ab\r\n\r\r\ncd\re\r\nfgh\r\n\r\nrest";
  const std::vector<String> Expected = {"ab\r\n", "\r\r\n", "cd\re\r\n", "fgh\r\n", "\r\n"};
  const std::vector<std::vector<size_t>> Splits = {
      {}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {3}, {2, 1}, {5, 1},
      {4, 2, 1}, {6, 0, 3, 10}, {13}, {15, 1, 1, 1}};
  for (const auto& Split : Splits) {
    Ref<TBufferAccumulator> Acc = Chunked(Stream, Split);
    EXPECT_EQ(Lines(Acc.Get()), Expected) << Split.size();
    EXPECT_EQ(Acc->BytesAvailable(), 4);
    EXPECT_EQ(Acc->ExtractString(4), "rest");
    EXPECT_TRUE(Acc->IsEmpty());
  }
}

TEST(BufferAccumulator, SplitsOnLengthsWhateverTheChunking) {
  // Length-prefixed messages: one byte of length, then the payload.
  const String Stream("\x03" "abc" "\x00" "\x05" "hello" "\x01" "!", 13);
  const std::vector<std::vector<size_t>> Splits = {{}, {1}, {2, 3, 4}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {5, 5}};
  for (const auto& Split : Splits) {
    Ref<TBufferAccumulator> Acc = Chunked(Stream, Split);
    std::vector<String> Messages;
    uint8_t Length = 0;
    while (Acc->PeekBytes(1, &Length) && Acc->BytesAvailable() >= 1 + Length) {
      Acc->SkipBytes(1);
      Messages.push_back(Acc->ExtractString(Length));
    }
    EXPECT_EQ(Messages, (std::vector<String>{"abc", "", "hello", "!"})) << Split.size();
    EXPECT_TRUE(Acc->IsEmpty());
  }
}

TEST(BufferAccumulator, ExtractAcrossBuffers) {
  Ref<TBufferAccumulator> Acc = Chunked("abcdefg", {3});
  uint8_t Out[8] = {};
  EXPECT_FALSE(Acc->ExtractBytes(8, Out)); // more than available: nothing changes
  EXPECT_EQ(Acc->BytesAvailable(), 7);
  EXPECT_TRUE(Acc->ExtractBytes(0, Out));
  EXPECT_TRUE(Acc->ExtractBytes(5, Out));
  EXPECT_EQ(String(reinterpret_cast<char*>(Out), 5), "abcde");
  EXPECT_EQ(Acc->BytesAvailable(), 2);
  EXPECT_EQ(Acc->PeekFirstByte(), 'f');
  TBytes Rest;
  EXPECT_TRUE(Acc->ExtractBytes(2, Rest));
  EXPECT_EQ(Rest, (TBytes{'f', 'g'}));
  EXPECT_EQ(Acc->PeekFirstByte(), '\0');
  EXPECT_FALSE(Acc->SkipBytes(1));
  EXPECT_FALSE(Acc->ExtractBytes(-1, Out));

  // Exactly the rest of the first buffer removes it; a copy shares position and buffers.
  Acc = Chunked("abcdefg", {3});
  EXPECT_TRUE(Acc->SkipBytes(1));
  Ref<TBufferAccumulator> Copy = TBufferAccumulator::CreateCopy(Acc.Get());
  EXPECT_TRUE(Acc->SkipBytes(2));
  EXPECT_EQ(Acc->PeekFirstByte(), 'd');
  EXPECT_EQ(AsBytes(Copy->GetAsBuffer()), (TBytes{'b', 'c', 'd', 'e', 'f', 'g'}));
  EXPECT_EQ(Copy->BytesAvailable(), 6);
  Acc->Clear();
  EXPECT_TRUE(Acc->IsEmpty());
  EXPECT_EQ(Copy->ExtractString(6), "bcdefg");

  // Empty buffers add nothing: the first byte is that of the next real one.
  Acc->AddBuffer(TextBytes(""));
  Acc->AddBuffer(TextBytes("z"));
  Acc->AddBuffer(TextBytes(""));
  EXPECT_EQ(Acc->PeekFirstByte(), 'z');
  EXPECT_TRUE(Acc->SkipBytes(1));
  EXPECT_TRUE(Acc->IsEmpty());
  EXPECT_EQ(Acc->GetAsBuffer()->GetSize(), 0u);

  // Any data buffer counts by its bytes, and the copy out is a block buffer
  // of its own: writing it leaves the queued bytes alone.
  Ref<IWYRealBuffer> Real(TWYRealBuffer::Create(2u));
  Real->Write()[0] = 1.0;
  Real->Write()[1] = -2.0;
  Acc->AddBuffer(Real.As<IWYDataBuffer>());
  EXPECT_EQ(Acc->BytesAvailable(), 16);
  Ref<IWYBlockBuffer> Out16 = Acc->GetAsBuffer();
  ASSERT_EQ(Out16->GetSize(), 16u);
  double Back[2];
  std::memcpy(Back, Out16->Read(), sizeof Back);
  EXPECT_EQ(Back[0], 1.0);
  EXPECT_EQ(Back[1], -2.0);
  Out16->Write()[0] = 0xFF;
  EXPECT_TRUE(Acc->ExtractBytes(16, Back));
  EXPECT_EQ(Back[0], 1.0);
}

TEST(BufferAccumulator, FindPositions) {
  Ref<TBufferAccumulator> Acc = Chunked(String("xxab\0cd\r\r\nab", 12), {2, 3, 4});
  int32_t Pos = -1;
  // Positions count through the last byte of the match.
  EXPECT_TRUE(Acc->FindBytes(2, "ab", Pos));
  EXPECT_EQ(Pos, 4);
  EXPECT_TRUE(Acc->FindBytes(2, "\r\n", Pos));
  EXPECT_EQ(Pos, 10);
  EXPECT_TRUE(Acc->FindBytes(0, "", Pos));
  EXPECT_EQ(Pos, 0);
  EXPECT_FALSE(Acc->FindBytes(3, "abc", Pos));
  // A zero byte ends a text search; byte searches treat it as data.
  EXPECT_FALSE(Acc->FindString("cd", Pos));
  EXPECT_TRUE(Acc->FindBytes(3, "\0cd", Pos));
  EXPECT_EQ(Pos, 7);
  // From a start position, within a search size.
  const struct {
    int32_t Start, Search;
    bool Found;
    int32_t Pos;
  } Windows[] = {{0, 4, true, 4}, {0, 3, false, 0}, {3, 10, true, 12}, {2, 2, true, 4}, {0, 0, false, 0}};
  for (const auto& w : Windows) {
    Pos = 0;
    EXPECT_EQ(Acc->FindBytes(2, "ab", w.Start, w.Search, Pos), w.Found) << w.Start << " " << w.Search;
    if (w.Found) {
      EXPECT_EQ(Pos, w.Pos) << w.Start;
    }
  }
  // Positions count from the current front, also inside the first buffer.
  EXPECT_TRUE(Acc->SkipBytes(2));
  EXPECT_TRUE(Acc->FindBytes(2, "ab", Pos));
  EXPECT_EQ(Pos, 2);
  EXPECT_EQ(Acc->BytesAvailable(), 10);
  Acc->Clear();
  EXPECT_FALSE(Acc->FindBytes(1, "a", Pos));
}

TEST(BufferAccumulator, FindSkipBytes) {
  Ref<TBufferAccumulator> Acc = Chunked("..$$#..$#!", {3, 4});
  bool Skipped = false;
  EXPECT_TRUE(Acc->FindSkipBytes(2, "$#", Skipped));
  EXPECT_TRUE(Skipped);
  EXPECT_EQ(Acc->ExtractString(2), "..");
  EXPECT_TRUE(Acc->FindSkipBytes(2, "$#", Skipped));
  EXPECT_FALSE(Skipped);
  // No match: all but the last size - 1 bytes are consumed.
  Acc = Chunked("abcdef", {2});
  EXPECT_FALSE(Acc->FindSkipBytes(3, "xyz", Skipped));
  EXPECT_TRUE(Skipped);
  EXPECT_EQ(Acc->ExtractString(2), "ef");
}

// ---------------------------------------------------------------------------
// Scale tick text

TEST(ScaleTickText, DecimalPoints) {
  const struct {
    double Min, Max;
    int32_t Precision;
    bool Significant;
    int32_t Decimals;
  } Cases[] = {{0, 100, 4, false, 1},   {0, 0.5, 3, false, 3},  {0, 0, 3, false, 1},   {0, 100, 0, false, 0},
               {0, 100, 4, true, 4},    {0, 100, -2, true, -2}, {-50, 50, 2, false, 0}, {0, 12345, 3, false, 0},
               {0.001, 0.002, 2, false, 5}, {10, 0, 3, false, 1},
               // The inspector's extremes make a range past the largest double.
               {-DBL_MAX, DBL_MAX, 3, false, 0}, {std::nan(""), 1, 3, false, 0}};
  for (const auto& c : Cases)
    EXPECT_EQ(WYGetDecimalPoints(c.Min, c.Max, c.Precision, c.Significant), c.Decimals) << c.Min << " " << c.Max;
}

TEST(ScaleTickText, Labels) {
  EXPECT_EQ(WYGetScaleTickText(12.5, 0, 100, false, 4, false), "12.5");
  EXPECT_EQ(WYGetScaleTickText(0.25, 0, 0.5, false, 3, false), "0.250");
  EXPECT_EQ(WYGetScaleTickText(-3, 0, 100, true, 2, false), "-3.00");
  EXPECT_EQ(WYGetScaleTickText(1234.5, 0, 1e4, true, 3, true), "1.23E+003"); // "e" precision counts all digits
  EXPECT_EQ(WYGetScaleTickText(1234.5, 0, 1e4, false, 3, true), "1.23450000000000E+003");
  // The locale's decimal separator.
  const char Old = FormatSettings().DecimalSeparator;
  FormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(WYGetScaleTickText(12.5, 0, 100, false, 4, false), "12,5");
  EXPECT_EQ(WYReduceExponentPrecision("1,23456E+003", 2), "1,23E+003");
  FormatSettings().DecimalSeparator = Old;
}

// Ranges past what fixed point shows with 18 decimals, and digit counts past
// int32 (as typed into a gauge's precision), still label every tick apart.
TEST(ScaleTickText, LabelsAtTheEndsOfTheDoubleRange) {
  const struct {
    double Value, Min, Max;
    bool Fixed;
    uint32_t Digits;
    bool Scientific;
    const char* Text;
  } Cases[] = {{1.25e-300, 1e-300, 2e-300, false, 3, false, "1.25E-300"},
               {1.5e-19, 1e-19, 2e-19, false, 3, false, "1.5E-19"},
               {1.25e300, 1e300, 2e300, false, 3, false, "1.25E300"},
               {0.3 * 1e300, 0, 1e300, false, 3, false, "3E299"},
               {1e20, 0, 1e21, false, 3, false, "1E20"},
               {0.5, 0, 1, true, 3000000000u, false, "0.500000000000000000"},
               {0.5, 0, 1, true, 3000000000u, true, "5.00000000000000000E-001"},
               {0.5, 0, 1, false, 3000000000u, false, "0.50000000000000000"}};
  for (const auto& c : Cases)
    EXPECT_EQ(WYGetScaleTickText(c.Value, c.Min, c.Max, c.Fixed, c.Digits, c.Scientific), c.Text) << c.Value;
}

TEST(ScaleTickText, ReduceExponentPrecision) {
  const std::pair<const char*, const char*> Cases[] = {
      {"1.23456E+003", "1.23E+003"}, {"1.2E+003", "1.2E+003"},   // fewer digits than asked: unchanged
      {"1.23456E003", "1.23E3"},     {"1.23E000", "1.23E"},       // unsigned exponents lose their zeros
      {"12345", "12345"},            {"1.5E-007", "1.5E-007"}};
  for (const auto& [In, Out] : Cases) EXPECT_EQ(WYReduceExponentPrecision(In, 2), Out) << In;
}
