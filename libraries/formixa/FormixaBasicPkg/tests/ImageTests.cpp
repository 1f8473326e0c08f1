// The picture control: where each mode draws the picture, the design-time
// frame, CanAutoSize by alignment, an element drawn after an unscaled image,
// the image's and the label's matrix layers at huge places and sizes, picture
// files of each pixel format against OpenCV, and the registration.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <vector>

#include "CanvexaTestSupport.h"
#include "JQImage.h"
#include "JQLabel.h"
#include "JsonTestSupport.h"
#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "KVDrawLayers.h"
#include "KVGDIPlusBrushes.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "Korvane.Categories.FormixaBasic.h"
#include "MemoryCapTestSupport.h"
#include "OwnedTestSupport.h"
#include "WYComponentCollection.h"

namespace Korvane::Testing {
namespace {

// A picture of AWidth x AHeight, opaque red with a blue right column and a
// green bottom row (so a cut or a shift shows).
CXImage Picture(int32_t AWidth, int32_t AHeight) {
  std::vector<uint32_t> pixels(size_t(AWidth) * AHeight, 0xFFFF0000);
  for (int32_t y = 0; y < AHeight; ++y) pixels[size_t(y) * AWidth + AWidth - 1] = 0xFF0000FF;
  for (int32_t x = 0; x < AWidth; ++x) pixels[size_t(AHeight - 1) * AWidth + x] = 0xFF00FF00;
  return CXImage(TCXBitmap::FromARGB(AWidth, AHeight, pixels));
}

// The box of the pixels that are not the background.
TRect PaintedBox(const std::vector<uint32_t>& APixels, int32_t W, int32_t H, uint32_t ABack) {
  TRect box{W, H, -1, -1};
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (APixels[size_t(y) * W + x] != ABack) {
        box.Left = std::min(box.Left, x), box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1), box.Bottom = std::max(box.Bottom, y + 1);
      }
  return box;
}

std::vector<uint32_t> Render(TJQImage* AImage, int32_t W, int32_t H) {
  std::vector<uint32_t> pixels(size_t(W) * H, 0xFF202020);
  AImage->IntRender(0, 0, W, H, pixels.data(), W, H);
  return pixels;
}

TEST(Image, EachModeDrawsThePictureWhereItSays) {
  struct TCase {
    const char* Name;
    int32_t PictureW, PictureH, W, H;
    bool Stretched, Proportional, AutoSize;
    TRect Expected;
  } cases[] = {
      {"proportional, wide area", 100, 50, 200, 200, true, true, false, {0, 0, 200, 100}},
      {"proportional, tall area", 100, 50, 100, 200, true, true, false, {0, 0, 100, 50}},
      {"proportional, taller picture", 50, 100, 200, 120, true, true, false, {0, 0, 60, 120}},
      {"stretched", 100, 50, 160, 120, true, false, false, {0, 0, 160, 120}},
      {"natural size", 100, 50, 160, 120, false, false, false, {0, 0, 100, 50}},
      {"natural size, cut to the control", 100, 50, 60, 40, false, false, false, {0, 0, 60, 40}},
      {"auto size draws unscaled though stretched", 100, 50, 160, 120, true, true, true, {0, 0, 100, 50}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOwnedNew<TJQImage> image;
    EXPECT_EQ(image->Width(), 240);
    EXPECT_EQ(image->Height(), 200);
    EXPECT_FALSE(image->AntiAlias());
    image->Picture()->SetGPImage(Picture(c.PictureW, c.PictureH));
    image->SetStretched(c.Stretched);
    image->SetProportional(c.Proportional);
    if (c.AutoSize) image->SetAutoSize(true);
    image->SetBounds(0, 0, c.W, c.H);
    const std::vector<uint32_t> pixels = Render(image.Object, c.W, c.H);
    EXPECT_EQ(PaintedBox(pixels, c.W, c.H, 0xFF202020), c.Expected);
    // The picture's own corner colours land in the box's corners.
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
  }
  ProcessMainThreadExecuteQueueAll();
}

std::vector<uint8_t> BytesOf(const std::filesystem::path& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& AFile, const std::vector<uint8_t>& ABytes) {
  std::ofstream(AFile, std::ios::binary).write(reinterpret_cast<const char*>(ABytes.data()), std::streamsize(ABytes.size()));
}

std::string Identify(const std::filesystem::path& AFile) {
  const std::string command = "identify -ping -format '%w %h' '" + AFile.string() + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// A picture file a user names reads at the size identify gives, in each
// format; one that does not read (cut, no picture, empty, a folder, missing,
// a few hundred bytes declaring half a gigabyte of pixels, or a gigabyte of
// no picture) raises an error that says so and leaves the picture as it was,
// and takes no memory for the size it only declares or the bytes it does
// not need.
TEST(Image, APictureFileThatDoesNotReadRaisesAndKeepsTheOldPicture) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kv-picture-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  TOwnedNew<TJQImage> image;
  image->Picture()->SetGPImage(Picture(3, 2));
  const auto loadError = [&](const std::filesystem::path& AFile) {
    try {
      image->Picture()->LoadFromFile(AFile.string());
    } catch (const Exception& e) {
      return String(e.Message());
    }
    return String();
  };
  const auto kept = [&] {
    return image->Picture()->Width() == 3 && image->Picture()->Height() == 2 &&
           image->Picture()->GPImage()->GetPixel(2, 0) == 0xFF0000FF;
  };
  std::vector<std::filesystem::path> bad;
  for (const char* format : {"png", "jpg", "gif", "bmp", "tif"}) {
    SCOPED_TRACE(format);
    const std::filesystem::path good = dir / (std::string("good.") + format);
    const std::string command = "convert -size 7x5 plasma:fractal -seed 3 '" + good.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_EQ(Identify(good), "7 5");
    TOwnedNew<TKVGPImage> read;
    read->LoadFromFile(good.string());
    EXPECT_EQ(read->Width(), 7);
    EXPECT_EQ(read->Height(), 5);
    const std::vector<uint8_t> bytes = BytesOf(good);
    for (const size_t size : {bytes.size() / 2, size_t(40)}) {
      bad.push_back(dir / ("cut-" + std::to_string(size) + "." + format));
      WriteBytes(bad.back(), std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(size)));
    }
  }
  bad.push_back(dir / "text.png");
  WriteBytes(bad.back(), {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '\n'});
  bad.push_back(dir / "empty.png");
  WriteBytes(bad.back(), {});
  bad.push_back(dir / "folder.png");
  std::filesystem::create_directories(bad.back());
  bad.push_back(dir / "missing.png");
  for (const std::filesystem::path& file : bad) {
    EXPECT_NE(loadError(file), "") << file;
    EXPECT_TRUE(kept()) << file;
  }

  // What reading AFile answers in a child under a cap of 256 MB, the
  // picture found kept.
  const auto cappedAnswer = [&](const std::filesystem::path& AFile) {
    return RunUnderMemoryCap(size_t(256) << 20, [&] {
      const String error = loadError(AFile);
      if (!kept()) throw std::runtime_error("picture lost");
      throw std::runtime_error(error);
    });
  };
  const std::filesystem::path huge = dir / "huge.png";
  WriteBytes(huge, CanvexaTest::PngDeclaring(BytesOf(dir / "good.png"), 12000, 10000));
  ASSERT_EQ(Identify(huge), "12000 10000");
  // Its pixels would take 480 MB: under a cap of half that the file is
  // refused as it stands, not for want of memory.
  if (MemoryCapRuns) {
    EXPECT_EQ(cappedAnswer(huge), "exception: Invalid PNG image");
  }
  EXPECT_EQ(loadError(huge), "Invalid PNG image");
  EXPECT_TRUE(kept());

  // A gigabyte of no picture at all (a sparse file) is refused from its first
  // bytes, not read whole first: under a cap of a quarter of its size it says
  // so, and the picture stays.
  const std::filesystem::path junk = dir / "junk.png";
  WriteBytes(junk, {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e', '\n'});
  std::filesystem::resize_file(junk, std::uintmax_t(1) << 30);
  if (MemoryCapRuns) {
    EXPECT_EQ(cappedAnswer(junk), "exception: Unsupported image format");
  } else {
    EXPECT_EQ(loadError(junk), "Unsupported image format");
    EXPECT_TRUE(kept());
  }
  std::filesystem::remove_all(dir);
  ProcessMainThreadExecuteQueueAll();
}

// Picture files of each sample depth and channel count that OpenCV writes
// (16-bit PNGs carry no gamma chunk, TIFFs with alpha name no extra sample)
// show as OpenCV reads them: the image drawn at its own size over the
// background holds the file's pixels laid over it by their straight alpha,
// 16-bit samples at their nearest 8-bit value.
TEST(Image, APictureFileOfEachPixelFormatShowsAsOpenCVReadsIt) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kv-formats-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const int32_t W = 23, H = 17;
  struct TCase {
    const char* Name;
    int Type;
  } cases[] = {{"gray8.png", CV_8UC1},   {"gray16.png", CV_16UC1}, {"bgr8.png", CV_8UC3},   {"bgr16.png", CV_16UC3},
               {"bgra8.png", CV_8UC4},   {"bgra16.png", CV_16UC4}, {"bgr8.bmp", CV_8UC3},   {"gray8.bmp", CV_8UC1},
               {"bgr8.tif", CV_8UC3},    {"bgr16.tif", CV_16UC3},  {"gray16.tif", CV_16UC1}, {"bgra8.tif", CV_8UC4},
               {"bgra16.tif", CV_16UC4}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A ramp across each channel, the alpha from a quarter to whole.
    const bool wide = CV_MAT_DEPTH(c.Type) == CV_16U;
    const double top = wide ? 65535 : 255;
    cv::Mat written(H, W, c.Type);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x)
        for (int ch = 0; ch < CV_MAT_CN(c.Type); ++ch) {
          const double ramp = std::fmod((x + 3.0 * y + 7.0 * ch) / (W + 3.0 * H), 1.0);
          const double v = top * (ch == 3 ? 0.25 + 0.75 * ramp : ramp);
          if (wide) written.ptr<uint16_t>(y)[x * CV_MAT_CN(c.Type) + ch] = uint16_t(v);
          else written.ptr<uint8_t>(y)[x * CV_MAT_CN(c.Type) + ch] = uint8_t(v);
        }
    const std::filesystem::path file = dir / c.Name;
    ASSERT_TRUE(cv::imwrite(file.string(), written));
    cv::Mat read = cv::imread(file.string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(read.type(), c.Type) << "OpenCV kept the format";
    if (wide) read.convertTo(read, CV_MAKETYPE(CV_8U, read.channels()), 1 / 257.0);
    cv::Mat expected = read;
    if (read.channels() != 4)
      cv::cvtColor(read, expected, read.channels() == 1 ? cv::COLOR_GRAY2BGRA : cv::COLOR_BGR2BGRA);
    TOwnedNew<TJQImage> image;
    image->Picture()->LoadFromFile(file.string());
    image->SetBounds(0, 0, W, H);
    const std::vector<uint32_t> pixels = Render(image.Object, W, H);
    int32_t wrong = 0;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const cv::Vec4b e = expected.at<cv::Vec4b>(y, x);
        const uint32_t p = pixels[size_t(y) * W + x];
        bool near = true;
        for (int ch = 0; ch < 3; ++ch) {
          const double over = (e[ch] * e[3] + 0x20 * (255.0 - e[3])) / 255;
          near = near && std::abs(double(p >> (8 * ch) & 0xFF) - over) <= 2;
        }
        if (!near && wrong++ < 3)
          ADD_FAILURE() << x << "," << y << std::hex << ": shown " << p << ", OpenCV reads b " << int(e[0]) << " g "
                        << int(e[1]) << " r " << int(e[2]) << " a " << int(e[3]);
      }
    EXPECT_EQ(wrong, 0);
  }
  std::filesystem::remove_all(dir);
  ProcessMainThreadExecuteQueueAll();
}

TEST(Image, AnEmptyPictureDrawsADashedFrameAtDesignTimeOnly) {
  for (const bool designing : {false, true}) {
    SCOPED_TRACE(designing ? "design time" : "run time");
    TComponentCreationScope state(designing ? TComponentState{csDesigning} : TComponentState{});
    TOwnedNew<TJQImage> image;
    ASSERT_EQ(image->ComponentState().Contains(csDesigning), designing);
    image->SetBounds(0, 0, 40, 30);
    std::vector<uint32_t> pixels = Render(image.Object, 40, 30);
    int32_t dark = 0, gaps = 0;
    for (int32_t x = 0; x < 40; ++x) {
      const uint32_t p = pixels[x];
      if ((p & 0xFF) < 0x10) ++dark;
      else if (p == 0xFF202020u) ++gaps;
    }
    int32_t inside = 0;
    for (int32_t y = 3; y < 27; ++y)
      for (int32_t x = 3; x < 37; ++x) inside += pixels[size_t(y) * 40 + x] != 0xFF202020u;
    EXPECT_EQ(inside, 0);
    if (designing) {
      EXPECT_GT(dark, 8) << "the frame's top edge";
      EXPECT_GT(gaps, 4) << "with gaps: dashed";
    } else {
      EXPECT_EQ(PaintedBox(pixels, 40, 30, 0xFF202020), (TRect{40, 30, -1, -1}));
    }
  }
  ProcessMainThreadExecuteQueueAll();
}

TEST(Image, CanAutoSizeTakesThePictureSidesTheAlignmentLeaves) {
  struct TCase {
    TAlign Align;
    int32_t W, H;
  } cases[] = {{alNone, 100, 50}, {alLeft, 100, 70}, {alRight, 100, 70}, {alTop, 90, 50}, {alBottom, 90, 50},
               {alClient, 90, 70}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Align));
    TOwnedNew<TJQImage> image;
    image->Picture()->SetGPImage(Picture(100, 50));
    image->SetAlign(c.Align);
    int32_t w = 90, h = 70;
    EXPECT_TRUE(image->CanAutoSize(w, h));
    EXPECT_EQ(w, c.W);
    EXPECT_EQ(h, c.H);
  }
  // At design time without a picture: true, nothing changed.
  TComponentCreationScope state(TComponentState{csDesigning});
  TOwnedNew<TJQImage> empty;
  int32_t w = 90, h = 70;
  EXPECT_TRUE(empty->CanAutoSize(w, h));
  EXPECT_EQ(w, 90);
  EXPECT_EQ(h, 70);
  ProcessMainThreadExecuteQueueAll();
}

// With AutoSize the control takes the size of each picture it is given, and
// an AutoSize image read back from its stored form has its picture's size
// (AutoSize is read before the picture's data).
TEST(Image, WithAutoSizeTheControlTakesEachNewPicturesSize) {
  TOwnedNew<TJQImage> image;
  image->SetAutoSize(true);
  image->Picture()->SetGPImage(Picture(100, 50));
  EXPECT_EQ(image->Width(), 100);
  EXPECT_EQ(image->Height(), 50);
  image->Picture()->SetGPImage(Picture(30, 70));
  EXPECT_EQ(image->Width(), 30);
  EXPECT_EQ(image->Height(), 70);
  // Aligned to the left, only the width follows.
  TOwnedNew<TJQImage> left;
  left->SetAlign(alLeft);
  left->SetBounds(0, 0, 90, 80);
  left->SetAutoSize(true);
  left->Picture()->SetGPImage(Picture(40, 20));
  EXPECT_EQ(left->Width(), 40);
  EXPECT_EQ(left->Height(), 80);

  const Ref<IJsonElement> stored = TJsonSerialize::ToJson(image.Object);
  TOwnedNew<TJQImage> read;
  TJsonSerialize::FromJson(stored.Get(), read.Object);
  ASSERT_TRUE(read->AutoSize());
  EXPECT_EQ(read->Picture()->Width(), 30);
  EXPECT_EQ(read->Width(), 30);
  EXPECT_EQ(read->Height(), 70);
  ProcessMainThreadExecuteQueueAll();
}

// Two image elements drawn by one host: an unscaled one (it clips to its
// own rectangle), then a stretched one elsewhere, which is not cut; beside
// them the modes as elements. Compared with the golden.
TEST(ImageElement, AnElementDrawnAfterAnUnscaledImageIsNotCut) {
  const int32_t W = 200, H = 100;
  CXBitmap surface = CanvexaTest::New<TCXBitmap>(W, H);
  {
    CXGraphics graphics = CanvexaTest::New<TCXGraphics>(CXImage(surface));
    graphics->Clear(0xFF202020);
    struct TPlaced {
      float X, Y, W, H;
      bool Stretched, Proportional;
    } placed[] = {{-0.8f, -0.6f, 0.15f, 0.3f, false, false}, // unscaled, cut to 30 x 30
                  {0.2f, 0.4f, 0.3f, 0.4f, true, false},
                  {-0.3f, 0.4f, 0.3f, 0.4f, true, true}};
    for (const TPlaced& p : placed) {
      TOwnedNew<TJQImageElement> element;
      element->Picture()->SetGPImage(Picture(40, 20));
      element->SetStretched(p.Stretched);
      element->SetProportional(p.Proportional);
      element->Position()->SetX(p.X);
      element->Position()->SetY(p.Y);
      element->Size()->SetWidth(p.W);
      element->Size()->SetHeight(p.H);
      element->Draw(graphics, false, W / 2.0f, H / 2.0f, float(W), float(H), 1, 1);
    }
  }
  // The stretched element's centre: the picture's red, not the background.
  EXPECT_EQ(surface->GetPixel(139, 80) | 0xFF000000u, 0xFFFF0000u);
  EXPECT_EQ(surface->GetPixel(69, 65) | 0xFF000000u, 0xFFFF0000u);
  EXPECT_TRUE(CanvexaTest::MatchesGolden(*surface, "image-elements"));
  ProcessMainThreadExecuteQueueAll();
}

// Whoever draws the image directly finds its clip as it was.
class TDrawnImage : public TJQImage {
  KV_CLASS_INLINE(TDrawnImage, TJQImage)
public:
  using TJQImage::TJQImage;
  using TJQImage::IntDraw;
};

TEST(Image, TheUnscaledDrawingLeavesTheClipAsItWas) {
  TOwnedNew<TDrawnImage> image;
  image->Picture()->SetGPImage(Picture(40, 20));
  CXBitmap surface = CanvexaTest::New<TCXBitmap>(100, 50);
  CXGraphics graphics = CanvexaTest::New<TCXGraphics>(CXImage(surface));
  graphics->Clear(0xFF202020);
  image->IntDraw(graphics, 1, 1, 30, 30, 30, 30, true, false);
  graphics->FillRectangle(*CanvexaTest::New<TCXSolidBrush>(TAlphaColor(0xFF00FFFF)), 60, 10, 20, 20);
  graphics->Flush();
  EXPECT_EQ(surface->GetPixel(70, 20), 0xFF00FFFFu);
  EXPECT_EQ(surface->GetPixel(35, 5), 0xFF202020u); // the picture was cut at 30
  ProcessMainThreadExecuteQueueAll();
}

TEST(ImageElement, DefaultsAndTheMatrixLayer) {
  TOwnedNew<TJQImageElement> element;
  EXPECT_FLOAT_EQ(element->Position()->X(), 0);
  EXPECT_FLOAT_EQ(element->Position()->Y(), 0.5f);
  EXPECT_FLOAT_EQ(element->Size()->Width(), 0.5f);
  EXPECT_FLOAT_EQ(element->Size()->Height(), 0.3f);

  TOwnedNew<TJQImageMatrixLayer> layer;
  EXPECT_FLOAT_EQ(layer->Size()->Width(), 1);
  EXPECT_FLOAT_EQ(layer->Size()->Height(), 1);
  EXPECT_FLOAT_EQ(layer->Position()->X(), 0);
  EXPECT_FLOAT_EQ(layer->Position()->Y(), 0);
  layer->Picture()->SetGPImage(Picture(10, 10));
  layer->SetStretched(true);
  layer->Size()->SetWidth(0.5f);
  layer->Position()->SetX(0.25f);
  std::vector<uint32_t> pixels(size_t(40) * 20, 0xFF202020);
  layer->Render(pixels.data(), 40, 20);
  EXPECT_EQ(PaintedBox(pixels, 40, 20, 0xFF202020), (TRect{10, 0, 30, 20}));
  // Not visible: nothing.
  layer->SetVisible(false);
  std::vector<uint32_t> none(size_t(40) * 20, 0xFF202020);
  layer->Render(none.data(), 40, 20);
  EXPECT_EQ(PaintedBox(none, 40, 20, 0xFF202020), (TRect{40, 20, -1, -1}));
  ProcessMainThreadExecuteQueueAll();
}

// The image's and the label's matrix layers at huge, infinite or not-a-number
// places and sizes: far away nothing is drawn, a place not a number is 0, a
// size not a number draws nothing; a huge size is the nearer end of the
// 32-bit range, which a layer may refuse, but never an undefined conversion.
TEST(ImageElement, MatrixLayersAtHugePlacesAndSizes) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  TOwnedNew<TJQImageMatrixLayer> image;
  image->Picture()->SetGPImage(Picture(10, 10));
  image->SetStretched(true);
  TOwnedNew<TJQExternalLabelMatrixLayer> label;
  label->SetCaption("8");
  label->Size()->SetHeight(1);
  for (TJQBasicControl* layer : std::initializer_list<TJQBasicControl*>{image.Object, label.Object}) {
    auto* matrix = dynamic_cast<IKVMatrixComponentElement*>(layer);
    TJQElementOffsets* position = layer == image.Object ? image->Position() : label->Position();
    TJQElement2DSize* size = layer == image.Object ? image->Size() : label->Size();
    const auto painted = [&] {
      std::vector<uint32_t> pixels(size_t(40) * 20, 0xFF202020);
      matrix->Render(pixels.data(), 40, 20);
      return PaintedBox(pixels, 40, 20, 0xFF202020);
    };
    const TRect nothing{40, 20, -1, -1};
    const TRect whole = painted();
    ASSERT_NE(whole, nothing) << layer->ClassName();
    for (const float x : {1e30f, -1e30f, inf, -inf, 3e9f, nan}) {
      SCOPED_TRACE(testing::Message() << layer->ClassName() << " at " << x);
      position->SetX(x);
      position->SetY(x);
      EXPECT_EQ(painted(), std::isnan(x) ? whole : nothing);
    }
    position->SetX(0);
    position->SetY(0);
    for (const float w : {nan, -1e30f, -inf, 1e30f, inf}) {
      SCOPED_TRACE(testing::Message() << layer->ClassName() << " sized " << w);
      size->SetWidth(w);
      try {
        const TRect box = painted();
        if (!(w > 0)) {
          EXPECT_EQ(box, nothing);
        }
      } catch (const Exception&) {
        EXPECT_GT(w, 0) << "only a huge layer is refused";
      }
    }
  }
  ProcessMainThreadExecuteQueueAll();
}

TEST(ImageRegistration, TheFormsUnderTheirCategories) {
  JQImage::RegisterPkg();
  EXPECT_EQ(FindClass("TJQImage"), TJQImage::ClassInfo());
  EXPECT_EQ(GetComponentCategory(TJQImage::ClassInfo()), TFormixaToolbarCategory::ClassInfo());
  EXPECT_TRUE(GetClass("TJQImageMatrixElement"));
  auto groupOf = [](TClass AList, TClass AClass) {
    for (int32_t i = 0; i < WYGetRegisteredCollectionComponentCount(AList); ++i)
      if (WYGetRegisteredCollectionComponent(AList, i) == AClass) return WYGetRegisteredCollectionComponentGroupName(AList, i);
    return String("(none)");
  };
  EXPECT_EQ(groupOf(TKVDrawLayers::ClassInfo(), TJQImageLayer::ClassInfo()), "Objects");
  const std::vector<TClass> elements = KVGetRegisteredComponentElements(TKVComponentElements::ClassInfo(), "Images");
  EXPECT_NE(std::find(elements.begin(), elements.end(), TJQImageElement::ClassInfo()), elements.end());
  const std::vector<TClass> matrix = KVGetRegisteredComponentElements(TKVMatrixComponentElements::ClassInfo(), "Images");
  EXPECT_NE(std::find(matrix.begin(), matrix.end(), TJQImageMatrixLayer::ClassInfo()), matrix.end());
  // The defaults are not stored; a changed setting is.
  auto stored = [](TJQImage* AImage) {
    Ref<IWriter> writer = TJson::CreateWriter();
    TSerialize::SerializeProperties(AImage, writer.Get());
    return Jq(writer->Element()->ToJson(false), "[.Stretched, .Proportional, .AutoSize, .AntiAlias, .ParentColor]");
  };
  TOwnedNew<TJQImage> image;
  EXPECT_EQ(stored(image.Object), "[null,null,null,null,null]");
  image->SetStretched(true);
  image->SetAntiAlias(true);
  EXPECT_EQ(stored(image.Object), "[true,null,null,true,null]");
  ProcessMainThreadExecuteQueueAll();
}

} // namespace
} // namespace Korvane::Testing
