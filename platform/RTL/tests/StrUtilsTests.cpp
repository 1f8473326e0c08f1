/*
 * Checks the string helpers against literal inputs and expected results. The tests share no state,
 * so cases can be added or moved freely, and the table loops stream the failing input because one
 * EXPECT line serves many rows. Together the cases pin two conventions: MidStr and PosEx count
 * positions from 1, with 0 for not found, while IndexStr and IndexText count from 0, with -1 for
 * not found.
 */
#include <gtest/gtest.h>

#include "System.StrUtils.h"

using namespace Korvane;

TEST(StrUtils, SplitString) {
  const std::pair<const char*, TStringDynArray> rows[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"a,,b", {"a", "", "b"}},
      {",a,", {"", "a", ""}},
      {"a;b,c", {"a", "b", "c"}}, // every delimiter character cuts
      {"abc", {"abc"}},
      {"", {}},
  };
  for (const auto& [text, pieces] : rows) EXPECT_EQ(SplitString(text, ",;"), pieces) << text;
}

TEST(StrUtils, StartsEndsContains) {
  const struct {
    const char* Text;
    const char* Sub;
    // The S columns hold the case-sensitive answers and the T columns those that ignore case.
    bool StartsS, EndsS, ContainsS, StartsT, EndsT, ContainsT;
  } rows[] = {
      {"Hello World", "Hello", true, false, true, true, false, true},
      {"Hello World", "hello", false, false, false, true, false, true},
      {"Hello World", "WORLD", false, false, false, false, true, true},
      {"Hello World", "o W", false, false, true, false, false, true},
      {"Hi", "Hi there", false, false, false, false, false, false},
      {"Hi", "", true, true, true, true, true, true},
  };
  // The Starts and Ends functions take the fragment first, the Contains functions take the text
  // first. Both arguments have the same type, so a swap compiles and shows only as wrong answers.
  for (const auto& r : rows) {
    EXPECT_EQ(StartsStr(r.Sub, r.Text), r.StartsS) << r.Text << " / " << r.Sub;
    EXPECT_EQ(EndsStr(r.Sub, r.Text), r.EndsS) << r.Text << " / " << r.Sub;
    EXPECT_EQ(ContainsStr(r.Text, r.Sub), r.ContainsS) << r.Text << " / " << r.Sub;
    EXPECT_EQ(StartsText(r.Sub, r.Text), r.StartsT) << r.Text << " / " << r.Sub;
    EXPECT_EQ(EndsText(r.Sub, r.Text), r.EndsT) << r.Text << " / " << r.Sub;
    EXPECT_EQ(ContainsText(r.Text, r.Sub), r.ContainsT) << r.Text << " / " << r.Sub;
  }
}

TEST(StrUtils, OneBasedPieces) {
  EXPECT_EQ(LeftStr("abcdef", 2), "ab");
  EXPECT_EQ(LeftStr("abc", 10), "abc");
  EXPECT_EQ(LeftStr("abc", -1), "");
  EXPECT_EQ(RightStr("abcdef", 2), "ef");
  EXPECT_EQ(RightStr("abc", 10), "abc");
  EXPECT_EQ(RightStr("abc", -1), "");
  const struct {
    int32_t Start, Count;
    const char* Result;
  } mid[] = {{1, 2, "ab"}, {3, 2, "cd"}, {5, 10, "ef"}, {7, 1, ""}, {0, 2, "ab"}, {-5, 2, "ab"}, {2, 0, ""}, {2, -1, ""}};
  // A start below 1 counts as 1 and does not shorten the count: -5 with count 2 still gives "ab".
  for (const auto& r : mid) EXPECT_EQ(MidStr("abcdef", r.Start, r.Count), r.Result) << r.Start << "," << r.Count;
  // Positions from Pos/PosEx fit MidStr.
  const String text = "key=value";
  const int32_t eq = PosEx("=", text);
  // The separator is at 4, so the value starts at 5, and the oversized count takes the rest.
  EXPECT_EQ(MidStr(text, eq + 1, 100), "value");
  // Searching from 3 skips the "a" at 2 and finds the one at 4.
  EXPECT_EQ(PosEx("a", "banana", 3), 4);
  EXPECT_EQ(PosEx("a", "banana", 7), 0);
}

TEST(StrUtils, BuildingText) {
  EXPECT_EQ(DupeString("ab", 3), "ababab");
  EXPECT_EQ(DupeString("ab", 0), "");
  EXPECT_EQ(DupeString("ab", -2), "");
  EXPECT_EQ(ReverseString("abc"), "cba");
  EXPECT_EQ(ReverseString("a\u00e9\u20ac\U0001F600"), "\U0001F600\u20ac\u00e9a"); // characters, not bytes
  EXPECT_EQ(ReverseString(""), "");
}

TEST(StrUtils, IndexAndMatch) {
  EXPECT_EQ(IndexText("B", {"a", "b", "c"}), 1);
  EXPECT_EQ(IndexText("d", {"a", "b", "c"}), -1);
  EXPECT_EQ(IndexStr("B", {"a", "b", "B"}), 2);
  EXPECT_TRUE(MatchText("TRUE", {"true", "yes"}));
  EXPECT_FALSE(MatchStr("TRUE", {"true", "yes"}));
  const std::vector<String> values{"x", "y"};
  EXPECT_EQ(IndexText("Y", values), 1);
  EXPECT_TRUE(MatchStr("x", values));
  EXPECT_EQ(IndexText("x", std::span<const String>()), -1);
}
