// Image lists: where an added image is transparent, strips, copies, bad
// indexes, drawing and the drag image.
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "NotifyTestSupport.h"
#include "Vcl.ImgList.h"

namespace Korvane {
namespace {

// One pixel of a test table: a position, then its colour in the order RGB() takes. MakeBitmap
// stores the channels as B, G, R, A, so the tables never need the byte order.
struct Px {
  int X, Y;
  uint8_t R, G, B, A;
};

// A 16x16 bitmap of AFormat filled with RGB(10, 20, 30) at alpha 255, then the
// listed pixels.
TBitmap* MakeBitmap(TPixelFormat AFormat, std::initializer_list<Px> APixels, int AWidth = 16, int AHeight = 16) {
  TBitmap* b = TBitmap::Create();
  b->SetPixelFormat(AFormat);
  b->SetSize(AWidth, AHeight);
  // Every format but pf24bit is treated as four bytes a pixel, so only 24-bit and 32-bit formats
  // may be passed.
  const int bpp = AFormat == pf24bit ? 3 : 4;
  auto put = [&](int X, int Y, uint8_t R, uint8_t G, uint8_t B, uint8_t A) {
    uint8_t* p = b->ScanLine(Y) + X * bpp;
    p[0] = B;
    p[1] = G;
    p[2] = R;
    // A 24-bit pixel has no alpha byte. Writing p[3] there would overwrite the blue of the next
    // pixel, so A is dropped.
    if (bpp == 4) p[3] = A;
  };
  for (int y = 0; y < AHeight; ++y)
    for (int x = 0; x < AWidth; ++x) put(x, y, 10, 20, 30, 255);
  // The listed pixels go in after the fill, which would otherwise cover them. Positions are not
  // checked against the size.
  for (const Px& p : APixels) put(p.X, p.Y, p.R, p.G, p.B, p.A);
  return b;
}

// GetPixel answers 0xAARRGGBB, so the top byte is the alpha: 0x66C8280A gives 0x66, or 102. AIndex
// must be valid, because Image answers null for a bad one.
uint8_t AlphaAt(TCustomImageList* AList, int AIndex, int X, int Y) {
  return uint8_t(AList->Image(AIndex)->GetPixel(X, Y) >> 24);
}

TEST(ImageList, TransparencyComesFromTheAlphaTheMaskOrTheKeyColourAlone) {
  enum How { Plain, WithMask, Keyed };
  struct Case {
    const char* Name;
    TPixelFormat Format;
    How Add;
    // Read for Keyed cases only.
    TColor Key;
    std::initializer_list<Px> Pixels;
    std::initializer_list<Px> Expect; // only X, Y and A are read
  } cases[] = {
      {"24-bit without mask is opaque", pf24bit, Plain, 0, {{3, 3, 0, 0, 0, 0}}, {{3, 3, 0, 0, 0, 255}}},
      {"32-bit keeps its alpha", pf32bit, Plain, 0, {{3, 3, 9, 9, 9, 100}, {4, 4, 0, 0, 0, 0}},
       {{3, 3, 0, 0, 0, 100}, {4, 4, 0, 0, 0, 0}, {5, 5, 0, 0, 0, 255}}},
      {"the mask alone decides", pf32bit, WithMask, 0, {{3, 3, 9, 9, 9, 100}},
       {{3, 3, 0, 0, 0, 255}, {6, 6, 0, 0, 0, 0}, {7, 7, 0, 0, 0, 255}}},
      {"key 254,254,254 exactly, alpha ignored", pf32bit, Keyed, RGB(254, 254, 254),
       {{1, 1, 254, 254, 254, 255}, {2, 2, 254, 254, 253, 255}, {3, 3, 9, 9, 9, 0}},
       {{1, 1, 0, 0, 0, 0}, {2, 2, 0, 0, 0, 255}, {3, 3, 0, 0, 0, 255}}},
      {"key 1,2,3 in its byte order", pf24bit, Keyed, RGB(1, 2, 3), {{1, 1, 1, 2, 3, 255}, {2, 2, 3, 2, 1, 255}},
       {{1, 1, 0, 0, 0, 0}, {2, 2, 0, 0, 0, 255}}},
      {"clDefault keys by the bottom-left pixel", pf24bit, Keyed, clDefault,
       {{0, 15, 200, 0, 200, 255}, {8, 8, 200, 0, 200, 255}, {0, 0, 90, 90, 90, 255}, {1, 0, 90, 90, 90, 255}},
       {{0, 15, 0, 0, 0, 0}, {8, 8, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 255}, {5, 5, 0, 0, 0, 255}}},
      {"clNone is no key", pf32bit, Keyed, clNone, {{3, 3, 9, 9, 9, 40}}, {{3, 3, 0, 0, 0, 40}}},
  };
  // Each case gets a fresh list, which is why the index must be 0 and the count 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TImageList* list = TImageList::Create();
    TBitmap* b = MakeBitmap(c.Format, c.Pixels);
    TBitmap* mask = MakeBitmap(pf24bit, {});
    // 48 is 16 pixels of 3 bytes. Black in the mask means opaque, white means transparent. The
    // case with a mask checks both ways: (3, 3) has alpha 100 in the bitmap but is black in the
    // mask, so it ends at 255.
    for (int y = 0; y < 16; ++y) std::memset(mask->ScanLine(y), 0, 48);
    std::memset(mask->ScanLine(6) + 18, 255, 3); // (6, 6) white
    // Starts at a value that no successful add returns.
    int32_t index = -1;
    switch (c.Add) {
    case Plain: index = list->Add(b, nullptr); break;
    case WithMask: index = list->Add(b, mask); break;
    // For clDefault the key is read at (0, 15), here 200,0,200. That clears (8, 8) as well, while
    // (0, 0), with its different colour, stays opaque, so taking the top-left pixel instead would
    // fail. In the 1,2,3 case the pixel 3,2,1 must stay opaque, which catches swapped red and
    // blue.
    case Keyed: index = list->AddMasked(b, c.Key); break;
    }
    ASSERT_EQ(index, 0);
    ASSERT_EQ(list->Count(), 1);
    for (const Px& e : c.Expect) EXPECT_EQ(AlphaAt(list, 0, e.X, e.Y), e.A) << e.X << "," << e.Y;
    mask->Free();
    b->Free();
    list->Free();
  }
}

TEST(ImageList, StripsAreCutIntoImagesOfTheListsSizeAndCopiesKeepThem) {
  TImageList* list = TImageList::Create();
  TBitmap* first = MakeBitmap(pf24bit, {});
  list->Add(first, nullptr);
  // Three images side by side, each marked in its own top-left pixel: red at x = 0, green at 16,
  // blue at 32.
  TBitmap* strip = MakeBitmap(pf24bit, {{0, 0, 255, 0, 0, 255}, {16, 0, 0, 255, 0, 255}, {32, 0, 0, 0, 255, 255}}, 48, 16);
  // clNone means no key, so the strip is added whole. The list already holds image 0, so the strip
  // takes 1 to 3.
  EXPECT_EQ(list->AddMasked(strip, clNone), 1) << "the index of the strip's first image";
  ASSERT_EQ(list->Count(), 4);
  EXPECT_EQ(list->Image(1)->GetPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(list->Image(2)->GetPixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(list->Image(3)->GetPixel(0, 0), 0xFF0000FFu);

  // Smaller than the list's size: one image, the rest transparent; larger rows are cut.
  TBitmap* small = MakeBitmap(pf24bit, {}, 10, 20);
  EXPECT_EQ(list->Add(small, nullptr), 4);
  EXPECT_EQ(list->Count(), 5);
  EXPECT_EQ(list->Image(4)->GetWidth(), 16);
  // The source is 10 wide and 20 high: column 9 is its last, and row 15 the last that fits into
  // the list. Column 10 has no source pixel and must be transparent.
  EXPECT_EQ(AlphaAt(list, 4, 9, 15), 255);
  EXPECT_EQ(AlphaAt(list, 4, 10, 0), 0);

  // Copies: images of another list, resized when the sizes differ.
  TImageList* big = TImageList::Create();
  // The size is set before the add, because changing it clears the list.
  big->SetSize(32, 32);
  TBitmap* b32 = MakeBitmap(pf24bit, {}, 32, 32);
  big->Add(b32, nullptr);
  TImageList* copy = TImageList::Create();
  copy->AddImages(list);
  EXPECT_EQ(copy->AddImage(big, 0), 5);
  // big holds only image 0. The refused index adds nothing, so the count below stays at 6.
  EXPECT_EQ(copy->AddImage(big, 1), -1);
  ASSERT_EQ(copy->Count(), 6);
  EXPECT_EQ(copy->Image(5)->GetWidth(), 16);
  // The 32x32 source has the single colour 10,20,30 (0A, 14, 1E), so scaling it to 16x16 cannot
  // change the value whichever way pixels are picked.
  EXPECT_EQ(copy->Image(5)->GetPixel(8, 8), 0xFF0A141Eu);
  // Deleting from the source shows both things at once: the copy keeps its red image at 1, and in
  // the list the green one moves from 2 to 1.
  list->Delete(1);
  EXPECT_EQ(copy->Image(1)->GetPixel(0, 0), 0xFFFF0000u) << "a copy, not shared pixels";
  EXPECT_EQ(list->Image(1)->GetPixel(0, 0), 0xFF00FF00u) << "later images move up";

  // A new size clears; the same size keeps the images.
  TNotifyCounter count;
  int& changes = count.N;
  // Connected only now, so the adds above are not counted. The single change expected at the end
  // belongs to SetSize(24, 24); the call with the same size must not notify.
  copy->OnChange = count.Event();
  copy->SetSize(16, 16);
  EXPECT_EQ(copy->Count(), 6);
  copy->SetSize(24, 24);
  EXPECT_EQ(copy->Count(), 0);
  EXPECT_EQ(changes, 1);

  b32->Free();
  first->Free();
  small->Free();
  strip->Free();
  big->Free();
  copy->Free();
  list->Free();
}

TEST(ImageList, BadIndexesRaiseOrAnswerNothing) {
  TImageList* list = TImageList::Create();
  TBitmap* b = MakeBitmap(pf24bit, {});
  EXPECT_EQ(list->Add(nullptr, nullptr), -1);
  TBitmap* empty = TBitmap::Create();
  EXPECT_EQ(list->AddMasked(empty, clWhite), -1);
  EXPECT_EQ(list->Count(), 0);
  list->Add(b, nullptr);
  TIcon* icon = TIcon::Create();
  // With one image in the list, these are just below the range, just past its end and far outside
  // it.
  for (int bad : {-1, 1, 100}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(list->Delete(bad), EInvalidOperation);
    EXPECT_THROW(list->Replace(bad, b, nullptr), EInvalidOperation);
    EXPECT_THROW(list->GetIcon(bad, icon), EInvalidOperation);
    EXPECT_FALSE(list->GetBitmap(bad, b));
    EXPECT_FALSE(list->Image(bad));
    EXPECT_FALSE(list->SetDragImage(bad, 0, 0));
    // Painted red anew in each round, since b was also handed to GetBitmap. Anything Draw puts
    // down would show at (5, 5).
    b->Canvas()->Brush()->SetColor(clRed);
    b->Canvas()->FillRect({0, 0, 16, 16});
    list->Draw(b->Canvas(), 0, 0, bad);
    EXPECT_EQ(b->Canvas()->Pixel(5, 5), clRed);
  }
  // EXPECT_THROW checks the type only, so the message is read in a handler. That Delete raises for
  // such an index is checked in the loop.
  try {
    list->Delete(3);
  } catch (const EInvalidOperation& E) {
    EXPECT_STREQ(E.what(), "Invalid ImageList Index");
  }
  // The refused SetDragImage calls must not have left an index behind.
  EXPECT_EQ(list->DragImageIndex(), -1);
  EXPECT_TRUE(list->SetDragImage(0, 3, 4));
  EXPECT_EQ(list->DragImageIndex(), 0);
  EXPECT_EQ(list->DragHotspot(), (TPoint{3, 4}));
  EXPECT_TRUE(list->DragImage());
  icon->Free();
  empty->Free();
  b->Free();
  list->Free();
}

TEST(ImageList, DrawBlendsByAlphaAndGreysWhenDisabled) {
  TImageList* list = TImageList::Create();
  TBitmap* img = MakeBitmap(pf24bit, {{0, 15, 254, 254, 254, 255}, {2, 2, 254, 254, 254, 255}, {5, 5, 255, 0, 0, 255}});
  list->AddMasked(img, RGB(254, 254, 254));
  // Only (5, 5) is half transparent: blue at alpha 128.
  TBitmap* half = MakeBitmap(pf32bit, {{5, 5, 0, 0, 255, 128}});
  list->Add(half, nullptr);

  TBitmap* target = TBitmap::Create();
  target->SetPixelFormat(pf24bit);
  // Wide enough for three images next to each other, drawn at x = 2, 20 and 40 without touching.
  target->SetSize(60, 20);
  TCanvas* c = target->Canvas();
  c->Brush()->SetColor(clLime);
  c->FillRect({0, 0, 60, 20});
  list->Draw(c, 2, 2, 0);
  EXPECT_EQ(c->Pixel(2 + 2, 2 + 2), clLime) << "key pixel transparent";
  EXPECT_EQ(c->Pixel(2 + 5, 2 + 5), clRed);
  EXPECT_EQ(c->Pixel(2 + 8, 2 + 8), RGB(10, 20, 30));
  // The image covers 2 to 17 both ways, so (1, 1) and (18, 18) are the nearest pixels diagonally
  // outside it.
  EXPECT_EQ(c->Pixel(1, 1), clLime) << "nothing outside the image";
  EXPECT_EQ(c->Pixel(18, 18), clLime);

  list->Draw(c, 20, 2, 1);
  // Pixel (5, 5) of the image drawn at (20, 2). Blue gives 255 * 128 / 255 = 128 and the lime
  // beneath keeps 255 * 127 / 255 = 127; the tolerance of 2 leaves room for rounding.
  const TColor blended = c->Pixel(25, 7);
  EXPECT_NEAR(GetGValue(blended), 127, 2) << "lime under half-opaque blue";
  EXPECT_NEAR(GetBValue(blended), 128, 2);

  list->Draw(c, 40, 2, 0, false);
  // The red pixel (5, 5) of image 0, drawn at (40, 2). Grey means three equal channels; the exact
  // shade is left open.
  const TColor grey = c->Pixel(45, 7);
  EXPECT_EQ(GetRValue(grey), GetGValue(grey));
  EXPECT_EQ(GetGValue(grey), GetBValue(grey));
  EXPECT_NE(grey, clRed);
  EXPECT_EQ(c->Pixel(42, 4), clLime) << "greyed, still keyed";

  target->Free();
  half->Free();
  img->Free();
  list->Free();
}

TEST(ImageList, APngStripKeepsItsAlphaThroughIconsAndBitmaps) {
  // Written by ImageMagick (fixtures/make_imagelist_fixture.sh).
  TBitmap* png = TBitmap::Create();
  png->LoadFromFile((std::filesystem::path(KV_FIXTURES) / "imagelist-alpha.png").string());
  // Checked first, because a 24-bit bitmap would be added as opaque and the alpha checks below
  // would fail for the wrong reason.
  ASSERT_EQ(png->PixelFormat(), pf32bit);
  TImageList* list = TImageList::Create();
  ASSERT_EQ(list->Add(png, nullptr), 0);
  ASSERT_EQ(list->Count(), 2);
  // 0.4 * 255 is 102, or 0x66. The colour bytes C8, 28, 0A are still 200, 40, 10, so they are not
  // multiplied by the alpha.
  EXPECT_EQ(list->Image(0)->GetPixel(7, 7), 0x66C8280Au) << "rgba(200,40,10,0.4)";
  EXPECT_EQ(list->Image(1)->GetPixel(4, 4), 0xFF0000FFu);
  EXPECT_EQ(AlphaAt(list, 1, 0, 0), 0);
  EXPECT_EQ(AlphaAt(list, 1, 8, 8), 0);

  TIcon* icon = TIcon::Create();
  list->GetIcon(1, icon);
  EXPECT_EQ(icon->Width(), 16);
  EXPECT_EQ(list->AddIcon(icon), 2);
  TBitmap* b = TBitmap::Create();
  ASSERT_TRUE(list->GetBitmap(0, b));
  EXPECT_EQ(b->PixelFormat(), pf32bit);
  EXPECT_EQ(list->Add(b, nullptr), 3);
  // Image 2 went from image 1 through an icon, image 3 from image 0 through a bitmap. Every pixel
  // is compared in full, alpha included.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(list->Image(2)->GetPixel(x, y), list->Image(1)->GetPixel(x, y)) << x << "," << y;
      ASSERT_EQ(list->Image(3)->GetPixel(x, y), list->Image(0)->GetPixel(x, y)) << x << "," << y;
    }

  TImageList* other = TImageList::Create();
  other->Assign(list);
  EXPECT_EQ(other->Count(), 4);
  EXPECT_EQ(other->Image(0)->GetPixel(7, 7), 0x66C8280Au);
  other->Free();
  b->Free();
  icon->Free();
  list->Free();
  png->Free();
}

} // namespace
} // namespace Korvane
