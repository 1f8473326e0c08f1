// The named ARGB colours against Qt's table of the standard (SVG) colour
// names, and the text form read back for names, numbers and bad text.
#include <QColor>

#include <gtest/gtest.h>

#include <set>

#include "Canvexa.Colors.h"
#include "System.SysUtils.Exceptions.h"

using namespace Korvane;

TEST(CanvexaColorNames, EveryNameHasTheStandardValueAndReadsBack) {
  const std::vector<String> names = GetStandardRGBAColorNames();
  ASSERT_EQ(names.size(), 141u);
  EXPECT_EQ(names.front(), "aclAliceBlue");
  EXPECT_EQ(names.back(), "aclTransparent");
  std::set<String> seen;
  for (const String& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(seen.insert(name).second);
    ASSERT_EQ(name.substr(0, 3), "acl");
    const TAlphaColor c = StringToRGBAColor(name);
    if (name == "aclTransparent") {
      EXPECT_EQ(c, 0x00FFFFFFu);
    } else {
      const QColor q(QString::fromStdString(name.substr(3)).toLower());
      ASSERT_TRUE(q.isValid());
      EXPECT_EQ(c, TAlphaColor(q.rgba()));
    }
    // The first name of a colour in the table is its text; an alias reads to the same colour.
    EXPECT_EQ(StringToRGBAColor(RGBAColorToString(c)), c);
  }
  EXPECT_EQ(RGBAColorToString(0xFF00FFFF), "aclAqua");
  EXPECT_EQ(RGBAColorToString(0xFFFF00FF), "aclFuchsia");
}

TEST(CanvexaColorNames, TextFormOfOtherValuesAndBadText) {
  struct Case {
    const char* Text;
    bool Valid;
    TAlphaColor Color;
  };
  const Case cases[] = {
      {"aclred", true, 0xFFFF0000},  {"  aclRed ", true, 0xFFFF0000}, {"$80FF0000", true, 0x80FF0000},
      {"$80ff0000", true, 0x80FF0000}, {"0x7F", true, 0x7F},          {"$0", true, 0},
      {"4294967295", true, 0xFFFFFFFF}, {"", false, 0},               {"$", false, 0},
      {"$123456789", false, 0},      {"4294967296", false, 0},        {"Red", false, 0},
      {"$GG", false, 0},             {"-1", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TAlphaColor got = 0x12345678;
    EXPECT_EQ(TryStringToRGBAColor(c.Text, got), c.Valid);
    if (c.Valid) {
      EXPECT_EQ(got, c.Color);
    } else {
      EXPECT_THROW(StringToRGBAColor(c.Text), EConvertError);
    }
  }
  EXPECT_EQ(RGBAColorToString(0x80FF0000), "$80FF0000");
  EXPECT_EQ(RGBAColorToString(0x0000000A), "$0000000A");
  for (TAlphaColor c : {0u, 0x01020304u, 0x80FF0000u, 0xFEFFFFFFu})
    EXPECT_EQ(StringToRGBAColor(RGBAColorToString(c)), c) << c;
}
