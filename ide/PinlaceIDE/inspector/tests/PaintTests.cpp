// Row painting into a bitmap: the colours and pictures read back at the
// rectangles the rows compute, and goldens of the Properties and Methods
// views. Text is measured by a fixed measurer; each picture of the image
// list is one colour, so a pixel tells which picture was drawn.
#include <filesystem>

#include "FakeHost.h"
#include "Inspector.PaintObjects.h"
#include "Vcl.ImgList.h"

using namespace Korvane;
using namespace Korvane::InspectorTest;

// A component with a published and a public event, for the Events view.
class TITEvents : public TComponent {
  KV_CLASS(TITEvents, TComponent)
public:
  using TComponent::TComponent;
  TNotifyEvent FOnChange;
  TNotifyEvent FOnPublic;
};
KV_CLASS_IMPL(TITEvents)
KV_PUBLISHED(TITEvents) {
  Published.Property("OnChange", &TITEvents::FOnChange).Property("OnPublic", &TITEvents::FOnPublic).Visibility(mvPublic);
}

namespace {

constexpr int32_t kWidth = 300;

TAlphaColor ImageColour(int32_t AIndex) { return 0xFF400000u + uint32_t(AIndex) * 0x000605u; }

// Six pixels per character, 13 high: widths do not depend on the fonts installed.
struct TFixedMeasurer {
  TCXTextMeasurer Old = SetCXTextMeasurer(
      [](const TCXFont&, const String& AText) { return TCXSizeF{6.0f * float(AText.size()), 13.0f}; });
  ~TFixedMeasurer() { SetCXTextMeasurer(Old); }
};

class Painting : public TInspectorFixture {
protected:
  void SetUp() override {
    TInspectorFixture::SetUp();
    FImages.reset(TCustomImageList::Create(static_cast<TComponent*>(nullptr)));
    TBitmap* bitmap = TBitmap::Create();
    for (int32_t i = 0; i < Inspector::TPaintObjects::ImageCount; ++i) {
      std::vector<uint32_t> pixels(16 * 16, ImageColour(i));
      bitmap->AssignCXImage(*TCXBitmap::FromARGB(16, 16, pixels));
      FImages->Add(bitmap, nullptr);
    }
    FreeObject(bitmap);
    FHost = std::make_unique<TFakeHost>(FInspector.get());
    FHost->Width = kWidth;
    FHost->PaintObjects = Inspector::TPaintObjects::Create(FImages.get(), nullptr);
  }
  void TearDown() override {
    FHost.reset();
    FImages.reset();
    TInspectorFixture::TearDown();
  }
  // Paints the shown top-level rows as the grid does; the bitmap is as tall as the rows.
  CXBitmap PaintAll() {
    Ref<IInspectorNodes> shown = FHost->Shown();
    int32_t height = 0;
    for (int32_t i = 0; i < shown->GetCount(); ++i) height += shown->GetItem(i)->GetTotalHeight();
    CXBitmap bitmap = TCXBitmap::Create(kWidth, height);
    TCXGraphics graphics(bitmap);
    int32_t top = 0;
    for (int32_t i = 0; i < shown->GetCount(); ++i)
      shown->GetItem(i)->Paint(graphics, 32, FHost->GetCurrentView(), top, kWidth);
    EXPECT_EQ(top, height);
    graphics.Flush();
    return bitmap;
  }
  Ref<IInspectorNode> Row(const String& APath) {
    Ref<IInspectorNode> row = FHost->Row(APath);
    EXPECT_TRUE(row) << APath;
    return row;
  }
  static bool IsInk(TAlphaColor C, TAlphaColor AInk) {
    auto d = [](uint32_t A, uint32_t B, int S) { return std::abs(int((A >> S) & 0xFF) - int((B >> S) & 0xFF)); };
    return d(C, AInk, 16) < 40 && d(C, AInk, 8) < 40 && d(C, AInk, 0) < 40;
  }
  // The rows of ARect (host co-ordinates) holding a pixel close to AInk.
  static std::vector<int32_t> InkRows(const CXBitmap& ABitmap, const TCXRect& ARect, TAlphaColor AInk) {
    std::vector<int32_t> rows;
    for (int32_t y = ARect.Y; y < ARect.Y + ARect.Height; ++y)
      for (int32_t x = ARect.X; x < ARect.X + ARect.Width; ++x)
        if (IsInk(ABitmap->GetPixel(x, y), AInk)) {
          rows.push_back(y - ARect.Y);
          break;
        }
    return rows;
  }
  // The darkest grey level (the largest channel) of ARect's pixels.
  static int32_t Darkest(const CXBitmap& ABitmap, const TCXRect& ARect) {
    int32_t darkest = 255;
    for (int32_t y = ARect.Y; y < ARect.Y + ARect.Height; ++y)
      for (int32_t x = ARect.X; x < ARect.X + ARect.Width; ++x) {
        const TAlphaColor c = ABitmap->GetPixel(x, y);
        darkest = std::min<int32_t>(darkest, std::max({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}));
      }
    return darkest;
  }
  // Saves the shot beside the golden (or as it, with KV_UPDATE_GOLDENS=1) and compares them pixel by pixel.
  static ::testing::AssertionResult MatchesGolden(const CXBitmap& AShot, const String& AName) {
    const std::filesystem::path golden = std::filesystem::path(INSPECTOR_FIXTURES) / (AName + ".png");
    if (const char* u = std::getenv("KV_UPDATE_GOLDENS"); u && String(u) == "1") AShot->Save(golden.string(), "png");
    if (!std::filesystem::exists(golden)) return ::testing::AssertionFailure() << "no golden " << golden;
    Ref<TCXImage> expected = TCXImage::FromFile(golden.string());
    if (expected->GetWidth() != AShot->GetWidth() || expected->GetHeight() != AShot->GetHeight())
      return ::testing::AssertionFailure() << AName << ": size differs";
    int32_t differing = 0;
    for (int32_t y = 0; y < AShot->GetHeight(); ++y)
      for (int32_t x = 0; x < AShot->GetWidth(); ++x)
        differing += !IsInk(AShot->GetPixel(x, y), expected->GetPixel(x, y));
    if (differing <= AShot->GetWidth() * AShot->GetHeight() / 200) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << AName << ": " << differing << " pixels differ";
  }

  TFixedMeasurer FMeasurer;
  TOwnedObject<TCustomImageList> FImages;
  std::unique_ptr<TFakeHost> FHost;
};

TEST_F(Painting, PropertyAndCategoryRowsTakeTheirColoursAndPictures) {
  TNamedBindings bindings({"Frequency"});
  FFirst->FCaption = "one\ntwo";
  FFirst->FMulti = 4;
  Select({FFirst});
  FHost->Rebuild();
  FHost->GetCurrentView()->SetActiveNode(Row("Tone"));
  FHost->SetHighlightedNode(Row("Picky"));
  CXBitmap shot = PaintAll();
  ASSERT_TRUE(MatchesGolden(shot, "inspector-properties"));

  const TAlphaColor plain = 0xFFF0F8FF, selected = 0xFF191970, highlighted = 0xFFFFFF00, gutter = 0xFFFAF0E6;
  // Where a pixel is read: the gutter's left, the picture left of the row (x I - 16), the band's left
  // (x I, where the pin and reset pictures stand), a point of the band right of its text.
  enum TWhere { Gutter, LeftPicture, BandLeft, BandRight };
  struct TCheck {
    const char* Row;
    const char* What;
    TWhere Where;
    TAlphaColor Colour;
  };
  const TCheck checks[] = {
      {"InspAlpha", "gutter", Gutter, gutter},
      {"InspAlpha", "expanded category", LeftPicture, ImageColour(1)},
      {"InspAlpha", "category band", BandRight, 0xFFDCDCDC},
      {"Shared", "name band at its default: no reset picture", BandLeft, plain},
      {"Multi", "reset picture after a change", BandLeft, ImageColour(37)},
      {"Frequency", "add-pin picture of a bindable row", BandLeft, ImageColour(16)},
      {"Picky", "highlighted name band", BandRight, highlighted},
      {"Tone", "selected name band", BandRight, selected},
      {"Tone", "edit picture of the selected row", LeftPicture, ImageColour(3)},
      {"Group", "collapsed expander", LeftPicture, ImageColour(0)},
      {"Caption", "plain name band", BandRight, plain},
  };
  for (const TCheck& c : checks) {
    SCOPED_TRACE(String(c.Row) + ": " + c.What);
    Ref<IInspectorNode> row = Row(c.Row);
    ASSERT_TRUE(row);
    const TCXRect name = row->GetNodeRect(); // from x I + 1 to the value column
    const int32_t x = c.Where == Gutter        ? 1
                      : c.Where == LeftPicture ? name.X - 16
                      : c.Where == BandLeft    ? name.X
                                               : name.X + name.Width - 3;
    EXPECT_EQ(shot->GetPixel(x, name.Y + 1), c.Colour) << "x " << x;
  }

  // Value columns: plain, the selected row's in the list colour, split off by the grey separator.
  Ref<IPropertyInspectorNode> tone = Row("Tone").Query<IPropertyInspectorNode>();
  Ref<IPropertyInspectorNode> shared = Row("Shared").Query<IPropertyInspectorNode>();
  ASSERT_TRUE(tone && shared);
  const TCXRect toneValue = tone->GetValueRectangle(), sharedValue = shared->GetValueRectangle();
  EXPECT_EQ(shot->GetPixel(toneValue.X + toneValue.Width - 2, toneValue.Y + 1), ColorToAlphaColor(clWindow));
  EXPECT_EQ(shot->GetPixel(sharedValue.X + sharedValue.Width - 2, sharedValue.Y + 1), plain);
  EXPECT_EQ(shot->GetPixel(sharedValue.X - 1, sharedValue.Y + 8), 0xFF808080u);
  // The selected bindable row shows no pin picture.
  FHost->GetCurrentView()->SetActiveNode(Row("Frequency"));
  shot = PaintAll();
  const TCXRect frequency = Row("Frequency")->GetNodeRect();
  EXPECT_EQ(shot->GetPixel(frequency.X + 1, frequency.Y + 1), selected);
}

TEST_F(Painting, PublicReadOnlyAndEmptyRows) {
  Select({FSecond}); // its RunTime is public and read-only
  FHost->Rebuild();
  CXBitmap shot = PaintAll();
  const TCXRect runTime = Row("RunTime")->GetNodeRect(), shared = Row("Shared")->GetNodeRect();
  // A public row: the public set's blue name on the basic background, no black.
  EXPECT_EQ(shot->GetPixel(runTime.X + runTime.Width - 3, runTime.Y + 1), 0xFFF0F8FFu);
  EXPECT_FALSE(InkRows(shot, runTime, 0xFF0000FF).empty());
  EXPECT_TRUE(InkRows(shot, runTime, 0xFF000000).empty());
  EXPECT_FALSE(InkRows(shot, shared, 0xFF000000).empty());
  // A read-only value is dimmed; a writable one is not.
  const TCXRect group = Row("Group").Query<IPropertyInspectorNode>()->GetValueRectangle();
  const TCXRect sharedValue = Row("Shared").Query<IPropertyInspectorNode>()->GetValueRectangle();
  ASSERT_TRUE(Row("Group")->GetIsReadOnly());
  EXPECT_FALSE(InkRows(shot, group, 0xFF808080).empty());
  EXPECT_GE(Darkest(shot, group), 0x70);
  EXPECT_LT(Darkest(shot, sharedValue), 0x50);

  // A category without members shows the empty picture where the expander stands.
  Ref<IInspectorNode> empty = CreateInspectorNode(FHost.get(), {}, nullptr,
                                                  TInspectorCategoryMember::Create(TInspAlphaMemberCategory::Create()));
  CXBitmap alone = TCXBitmap::Create(kWidth, 16);
  {
    TCXGraphics graphics(alone);
    int32_t top = 0;
    empty->Paint(graphics, 32, FHost->GetCurrentView(), top, kWidth);
    EXPECT_EQ(top, 16);
  }
  EXPECT_EQ(alone->GetPixel(17, 1), ImageColour(2));
  EXPECT_EQ(alone->GetPixel(kWidth - 60, 1), 0xFFDCDCDCu);
}

TEST_F(Painting, TheNameSearchMarksTheTypedStartOfTheSelectedName) {
  Select({FFirst});
  FHost->Rebuild();
  FHost->GetCurrentView()->SetActiveNode(Row("Caption"));
  FHost->InNameSearch = true;
  FHost->SearchString = "Ca";
  CXBitmap shot = PaintAll();
  const TCXRect name = Row("Caption")->GetNodeRect();
  EXPECT_EQ(shot->GetPixel(name.X - 16, name.Y + 1), ImageColour(4)); // the search picture
  EXPECT_EQ(shot->GetPixel(name.X + 1, name.Y + 1), 0xFF0000FFu);
  // Two measured characters wide (12 pixels and the layout's padding), not the whole name.
  EXPECT_EQ(shot->GetPixel(name.X + 30, name.Y + 1), 0xFF191970u);
}

TEST_F(Painting, AValueOfTwoLinesIsSqueezedIntoTheRow) {
  FFirst->FCaption = "one";
  Select({FFirst});
  FHost->Rebuild();
  auto valueOf = [&](const String& APath) { return Row(APath).Query<IPropertyInspectorNode>()->GetValueRectangle(); };
  CXBitmap shot = PaintAll();
  auto hasGap = [](const std::vector<int32_t>& ARows) {
    for (size_t i = 1; i < ARows.size(); ++i)
      if (ARows[i] > ARows[i - 1] + 1) return true;
    return false;
  };
  const std::vector<int32_t> oneLine = InkRows(shot, valueOf("Caption"), 0xFF000000);
  ASSERT_FALSE(oneLine.empty());
  EXPECT_FALSE(hasGap(oneLine));
  FFirst->FCaption = "one\ntwo";
  shot = PaintAll();
  const std::vector<int32_t> twoLines = InkRows(shot, valueOf("Caption"), 0xFF000000);
  ASSERT_FALSE(twoLines.empty());
  // Both lines stand inside the row, one above the other: a gap of blank rows between them.
  EXPECT_TRUE(hasGap(twoLines));
  EXPECT_LT(twoLines.back(), 16);
}

TEST_F(Painting, ALongValueInAValueColumnOfNoWidthIsMeasuredOncePerShownLine) {
  // More lines than the row's first measurement (1000 x 1000) keeps, the
  // last kept one long: painted where the value column has no width left
  // (a narrow inspector, a deep row), that line is measured whole, not once
  // per code point.
  String value;
  for (int i = 0; i < 100; ++i) value += (i == 76 ? String(20000, 'x') + "\xC3\xA9" : "line " + IntToStr(i)) + "\n";
  FFirst->FCaption = value;
  Select({FFirst});
  FHost->Rebuild();
  int measured = 0;
  const TCXTextMeasurer fixed = SetCXTextMeasurer([&measured](const TCXFont&, const String& AText) {
    ++measured;
    return TCXSizeF{6.0f * float(AText.size()), 13.0f};
  });
  CXBitmap bitmap = TCXBitmap::Create(40, 16);
  TCXGraphics graphics(bitmap);
  int32_t top = 0;
  Row("Caption")->Paint(graphics, 32, FHost->GetCurrentView(), top, 20);
  SetCXTextMeasurer(fixed);
  EXPECT_EQ(top, 16);
  EXPECT_LE(measured, 1000); // 20000 code points in one line
}

TEST_F(Painting, MethodRowsShowTheParameterTextDimmedAfterTheName) {
  Select({FFirst});
  FHost->FViewIndex = 2;
  FHost->Rebuild();
  FHost->InvalidateCaches();
  FHost->GetCurrentView()->SetActiveNode(Row("Trigger"));
  CXBitmap shot = PaintAll();
  ASSERT_TRUE(MatchesGolden(shot, "inspector-methods"));
  const TCXRect pair = Row("Pair")->GetNodeRect();
  // The name in black, then the parameter text in the dimmed grey, both in the row.
  const int32_t nameEnd = pair.X + 6 * 4 + 4;
  EXPECT_FALSE(InkRows(shot, {pair.X, pair.Y, nameEnd - pair.X, pair.Height}, 0xFF000000).empty());
  EXPECT_FALSE(InkRows(shot, {nameEnd, pair.Y, pair.Width - nameEnd, pair.Height}, 0xFF808080).empty());
  EXPECT_TRUE(InkRows(shot, {nameEnd + 6, pair.Y, pair.Width - nameEnd - 6, pair.Height}, 0xFF000000).empty());
}

TEST_F(Painting, EventRowsShowTheirNameInTheirSetsColours) {
  TITEvents* events = TITEvents::Create(FRoot);
  Select({events});
  FHost->FViewIndex = 1;
  FHost->Rebuild();
  FHost->InvalidateCaches();
  CXBitmap shot = PaintAll();
  const TCXRect published = Row("OnChange")->GetNodeRect(), shown = Row("OnPublic")->GetNodeRect();
  // A published event: its name in black on the basic background; a public one in the public set's blue.
  EXPECT_FALSE(InkRows(shot, published, 0xFF000000).empty());
  EXPECT_TRUE(InkRows(shot, published, 0xFF0000FF).empty());
  EXPECT_EQ(shot->GetPixel(shown.X + shown.Width - 3, shown.Y + 1), 0xFFF0F8FFu);
  EXPECT_FALSE(InkRows(shot, shown, 0xFF0000FF).empty());
  EXPECT_TRUE(InkRows(shot, shown, 0xFF000000).empty());
  // Both rows stand in the gutter's colour left of the name, as method rows do.
  EXPECT_EQ(shot->GetPixel(1, published.Y + 1), shot->GetPixel(1, shown.Y + 1));
  Select({});
  FreeObject(events);
}

} // namespace
