// The instrument bases: the rotation's setters, the fitting of a turned face
// (near-axis bands and the general case), the rounding to whole pixels, the
// tick texts' stored rule and the categories the toolbox reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "KRBasicInstrument.h"
#include "Korvane.Categories.FormixaBasic.h"
#include "Korvane.Categories.Gaugery.h"
#include "Korvane.Json.h"

namespace Korvane::Testing {
namespace {

struct TControlHolder {
  TKRBasicRotatableControl* Control = new TKRBasicRotatableControl(nullptr);
  ~TControlHolder() { Control->Free(); }
};

TEST(RotatableControl, CreatedAt450x280WithDefaultRotation) {
  TControlHolder h;
  EXPECT_EQ(h.Control->Width(), 450);
  EXPECT_EQ(h.Control->Height(), 280);
  EXPECT_EQ(h.Control->Rotation()->Angle(), 0.0f);
  EXPECT_FLOAT_EQ(h.Control->Rotation()->Width(), 0.7f);
}

// Setter cases and near-axis bands in one table: what is stored, then what
// the fitting answers for a 450 x 280 face.
TEST(RotatableControl, SettersAndNearAxisBands) {
  struct Case {
    float Set, Stored;
    bool NearAxis, Swapped, Turned;
    float Length = 0; // off the axes: the face length
  };
  const Case cases[] = {
      {90.005f, 90.005f, true, true, true},  {90.02f, 90.02f, false, false, true, 279.0f},
      {180, 180, true, false, true},         {0, 0, true, false, false},
      {359.995f, 359.995f, true, false, false}, {-5, 0, true, false, false},
      {360, 0, true, false, false},          {359.5f, 359.5f, false, false, false, 315.0f},
      {270.005f, 270.005f, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Set);
    TControlHolder h;
    TKRRotation* r = h.Control->Rotation();
    r->SetAngle(c.Set);
    EXPECT_EQ(r->Angle(), c.Stored);
    float w = 450, hh = 280, bw = -1, bh = -1, r1 = 11, r2 = 22;
    bool turned = !c.Turned;
    TCXMatrix m, back;
    KVCalcTransformBackParams(r, w, hh, bw, bh, r1, r2, turned, m, back);
    EXPECT_EQ(turned, c.Turned);
    EXPECT_EQ(r1, 11);
    EXPECT_EQ(r2, 22);
    if (!c.NearAxis) {
      // 90.02: 0.7 x 450 would outgrow the height turned; shortened to fit.
      EXPECT_NEAR(w, c.Length, 1e-2);
      continue;
    }
    EXPECT_TRUE(back.IsIdentity());
    EXPECT_EQ(bw, 450);
    EXPECT_EQ(bh, 280);
    EXPECT_EQ(w, c.Swapped ? 280 : 450);
    EXPECT_EQ(hh, c.Swapped ? 450 : 280);
    // The face's centre lands on the control's centre.
    const TPointF centre = m.TransformPoint({w / 2, hh / 2});
    EXPECT_NEAR(centre.X, 225, 1e-3);
    EXPECT_NEAR(centre.Y, 140, 1e-3);
  }
  TControlHolder h;
  h.Control->Rotation()->SetWidth(-1);
  EXPECT_EQ(h.Control->Rotation()->Width(), 0.0f);
}

// Mended: a rotation whose angle or width was not a number (typed, or read
// from a stored file) was kept, and every paint of the instrument raised
// ("The transform is singular or not finite"). Both are stored as 0, set or
// read.
TEST(RotatableControl, NotANumberIsStoredAsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TControlHolder h;
  h.Control->Rotation()->SetAngle(30);
  h.Control->Rotation()->SetWidth(0.5f);
  h.Control->Rotation()->SetAngle(nan);
  h.Control->Rotation()->SetWidth(nan);
  EXPECT_EQ(h.Control->Rotation()->Angle(), 0.0f);
  EXPECT_EQ(h.Control->Rotation()->Width(), 0.0f);
  TControlHolder read;
  TSerialize::DeserializeProperties(
      read.Control,
      TJson::CreateReader(TJson::Parse(R"({"Rotation":{"Angle":"NaN","Width":"NaN"}})").Get()).Get());
  EXPECT_EQ(read.Control->Rotation()->Angle(), 0.0f);
  EXPECT_EQ(read.Control->Rotation()->Width(), 0.0f);
}

// For angles off the axes the turned face lies inside the control, spanning
// the binding extent (less the pixel the fit keeps free) and centred along
// the other axis; its length is Width x W0 (shortened where that alone would
// not fit turned) and its height whole.
TEST(RotatableControl, GeneralCaseFitsTheFaceInside) {
  for (const auto& [W0, H0] : {std::pair{450.0f, 280.0f}, std::pair{100.0f, 300.0f}}) {
    for (int a = 1; a < 360; a += 7) {
      if (a % 90 == 0) continue;
      SCOPED_TRACE(testing::Message() << W0 << "x" << H0 << " at " << a);
      TControlHolder h;
      h.Control->Rotation()->SetAngle(float(a));
      float w = W0, hh = H0;
      TCXMatrix m;
      KVCalcTransformParams(h.Control->Rotation(), w, hh, m);
      // The length is Width x W0 unless that alone outgrows the box turned.
      const double rad = a * 3.14159265358979323846 / 180;
      const double fits = std::min((W0 - 1) / std::fabs(std::cos(rad)), (H0 - 1) / std::fabs(std::sin(rad)));
      EXPECT_NEAR(w, std::min(0.7 * W0, fits), 1e-3);
      EXPECT_GE(hh, 0);
      EXPECT_EQ(hh, std::round(hh));
      TPointF pts[4] = {{0, 0}, {w, 0}, {0, hh}, {w, hh}};
      m.TransformPoints(pts, 4);
      float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
      for (const TPointF& p : pts) {
        minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
        minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
      }
      EXPECT_GE(minX, -1e-3f);
      EXPECT_LE(maxX, W0);
      EXPECT_GE(minY, -1e-3f);
      EXPECT_LE(maxY, H0);
      // Bound along an axis: the box spans that extent less the free pixel,
      // within the half pixel the rounded height can add or take.
      const bool widthBound = std::fabs(maxX - minX - (W0 - 1)) <= 0.5f + 1e-3f;
      const bool heightBound = std::fabs(maxY - minY - (H0 - 1)) <= 0.5f + 1e-3f;
      EXPECT_TRUE(widthBound || heightBound) << minX << " " << maxX << " " << minY << " " << maxY;
      if (widthBound && !heightBound) {
        EXPECT_NEAR(minY + maxY, H0, 1e-2);
      }
      if (heightBound && !widthBound) {
        EXPECT_NEAR(minX + maxX, W0, 1e-2);
      }
    }
  }
}

// Whole pixels from sizes: halves to the even neighbour; a size beyond the
// 32-bit range (an element's size typed huge) gives the nearer end of it,
// not a number 0, where the conversion overflowed.
TEST(RoundInt, HalvesToEvenAndTheRangeEnds) {
  const struct {
    double Value;
    int32_t Rounded;
  } cases[] = {{2.5, 2},
               {3.5, 4},
               {-2.5, -2},
               {1e10, INT32_MAX},
               {-1e10, INT32_MIN},
               {2147483647.4, INT32_MAX},
               {std::numeric_limits<double>::infinity(), INT32_MAX},
               {-std::numeric_limits<double>::infinity(), INT32_MIN},
               {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(KRRoundInt(c.Value), c.Rounded) << c.Value;
}

TEST(TicksText, VisibleStoredAgainstItsDefault) {
  TControlHolder h;
  TKRInstrumentTicksText text(nullptr, h.Control);
  EXPECT_FLOAT_EQ(text.Size()->Value(), 0.75f);
  EXPECT_FLOAT_EQ(text.Font()->Factor1(), 2.162162f);
  EXPECT_FLOAT_EQ(text.Font()->Factor2(), 1.980198f);
  text.SetVisibleDefault(false);
  EXPECT_FALSE(text.Visible());
  EXPECT_EQ(TJsonSerialize::ToJsonText(&text).find("\"Visible\""), String::npos);
  text.SetVisible(true);
  EXPECT_NE(TJsonSerialize::ToJsonText(&text).find("\"Visible\""), String::npos);
}

TEST(Categories, GaugeryAndFormixaNamesParentsAndAlternates) {
  struct Case {
    TClass Category;
    const char* Name;
    TClass Parent;
    bool Alternate, ParentImage;
    TClass Generic = TDisplaysToolbarCategory::ClassInfo();
  };
  const Case cases[] = {
      {TGaugeryToolbarCategory::ClassInfo(), "Gaugery", TClassCategory::ClassInfo(), false, false},
      {TGaugeryDisplaysToolbarCategory::ClassInfo(), "Displays", TGaugeryToolbarCategory::ClassInfo(), true, true},
      {TGaugeryGaugesToolbarCategory::ClassInfo(), "Gauges", TGaugeryToolbarCategory::ClassInfo(), true, false},
      {TGaugeryClocksToolbarCategory::ClassInfo(), "Clocks", TGaugeryToolbarCategory::ClassInfo(), true, false},
      {TFormixaToolbarCategory::ClassInfo(), "Formixa", TClassCategory::ClassInfo(), false, false},
      {TFormixaDialogsToolbarCategory::ClassInfo(), "Dialogs", TFormixaToolbarCategory::ClassInfo(), true, true,
       TDialogsToolbarCategory::ClassInfo()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto* name = GetClassAttribute<NameAttribute>(c.Category, false);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Name(), String(c.Name));
    EXPECT_EQ(c.Category->ClassParent(), c.Parent);
    const auto* alt = GetClassAttribute<AlternateCategoryAttribute>(c.Category, false);
    EXPECT_EQ(alt != nullptr, c.Alternate);
    if (alt) {
      EXPECT_EQ(alt->Categories().front(), c.Generic);
    }
    const auto* img = GetClassAttribute<ParentImageAttribute>(c.Category, false);
    EXPECT_EQ(img != nullptr, c.ParentImage);
    if (img) {
      EXPECT_EQ(img->Category(), c.Generic);
    }
  }
}

} // namespace
} // namespace Korvane::Testing
