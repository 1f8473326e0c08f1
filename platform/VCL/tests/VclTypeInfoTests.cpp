// The class library's value types as the property editors tell them apart.
#include <gtest/gtest.h>

#include "System.Rtti.h"
#include "Vcl.Controls.h"
#include "Vcl.Forms.h"
#include "Vcl.Graphics.h"
#include "Vcl.Menus.h"

using namespace Korvane;

namespace {

// Each row pairs an alias's type info with that of the type it stands for, such as TCursor with
// int16_t. An alias must keep its own name and handle while still counting as the same type as its
// base.
TEST(VclTypeInfo, AliasesHaveTheirOwnNameAndHandle) {
  struct TRow {
    const TTypeInfo* Alias;
    const char* Name;
    const TTypeInfo* Base;
  };
  const TRow rows[] = {
      {TCursorAlias::Info(), "TCursor", TypeInfo<int16_t>()},
      {TShortCutAlias::Info(), "TShortCut", TypeInfo<uint16_t>()},
      {TFontCharsetAlias::Info(), "TFontCharset", TypeInfo<uint8_t>()},
      {TFontNameAlias::Info(), "TFontName", TypeInfo<String>()},
      {TImeNameAlias::Info(), "TImeName", TypeInfo<String>()},
      {TModalResultAlias::Info(), "TModalResult", TypeInfo<int32_t>()},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.Name);
    EXPECT_EQ(r.Alias->Name(), r.Name);
    EXPECT_EQ(r.Alias->Kind(), r.Base->Kind());
    EXPECT_TRUE(SameType(r.Alias, r.Base));
    EXPECT_FALSE(SameTypeHandle(r.Alias, r.Base));
  }
  // Both alias String, and the rows above compare an alias only with its base, so this catches two
  // aliases of one base sharing a handle.
  EXPECT_FALSE(SameTypeHandle(TFontNameAlias::Info(), TImeNameAlias::Info()));
}

TEST(VclTypeInfo, PenAndBrushStylesAreNamedEnumerations) {
  EXPECT_EQ(TypeInfo<TPenStyle>()->Name(), "TPenStyle");
  EXPECT_EQ(TypeInfo<TBrushStyle>()->Name(), "TBrushStyle");
  EXPECT_EQ(GetEnumNames(TypeInfo<TPenStyle>()).size(), 9u);
  EXPECT_EQ(GetEnumName(TypeInfo<TPenStyle>(), psDashDot), "psDashDot");
  EXPECT_EQ(GetEnumValue(TypeInfo<TBrushStyle>(), "bsDiagCross"), bsDiagCross);
  // bsDiagCross must stay the highest ordinal; a style added after it changes this limit.
  EXPECT_EQ(TypeInfo<TBrushStyle>()->MaxValue(), bsDiagCross);
  TValue v;
  // Asserted rather than expected, because the next line reads v, which holds the parsed value
  // only on success.
  ASSERT_TRUE(TValueHelper::FromString("bsCross", TypeInfo<TBrushStyle>(), v));
  EXPECT_EQ(v.AsOrdinal(), bsCross);
}

} // namespace
