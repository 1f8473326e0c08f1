// The GDI+ image editor on a 4000 x 3000 picture: the image property loading
// a PNG or a JPEG (TKVGPImage.LoadFromFile) and the inspector row drawing its
// 30 x 15 preview of it; beside it Qt's QImageReader reading the same file
// and QImage::scaled making the same 30 x 15 picture, in the same run. The
// two files are written once at start (a smooth pattern with fine noise, so
// neither codec has an easy picture).
#include <QApplication>
#include <QImage>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "BenchOffscreenMain.h"
#include "KVGDIPlusBrushes.h"
#include "Vcl.Forms.h"
#include "WYGDImageEditFormUnit.h"

// Times two ways of getting a 30 x 15 picture out of the same large file. The holder gives the
// inspector row a published Image: the row's editor is made by that name, each round loads the
// file into the holder's image, and the row then draws it. The Qt benchmark reads the same path
// without any of these objects. Both need the files to be written before they run, and main
// removes them afterwards.
class TBenchImageHolder : public Korvane::TComponent {
  KV_CLASS(TBenchImageHolder, Korvane::TComponent)
public:
  explicit TBenchImageHolder(Korvane::TComponent* AOwner = nullptr)
      : TComponent(AOwner), FImage(Korvane::TKVGPImage::Create()) {}
  ~TBenchImageHolder() override { Korvane::FreeObject(FImage); }
  Korvane::TKVGPImage* FImage;
};
KV_CLASS_IMPL(TBenchImageHolder)
KV_PUBLISHED(TBenchImageHolder) { Published.Property("Image", &TBenchImageHolder::FImage); }

namespace {

using namespace Korvane;

constexpr int KWidth = 4000, KHeight = 3000, KRowHeight = 17;

// The process id in the name keeps two runs at once from sharing files; the writer, the benchmarks
// and the clean-up must all take the path from here.
std::string FileOf(const char* AExtension) {
  return (std::filesystem::temp_directory_path() / ("kv-image-bench-" + std::to_string(getpid()) + AExtension))
      .string();
}

void WriteFixtures() {
  QImage image(KWidth, KHeight, QImage::Format_RGB32);
  uint32_t seed = 12345;
  for (int y = 0; y < KHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < KWidth; ++x) {
      // The fixed seed gives the same picture in every run. The top four bits are noise from 0 to
      // 15, and the mask below wraps a channel that overflows: at x = 3999 red can reach 254 + 15
      // = 269, stored as 13.
      seed = seed * 1664525u + 1013904223u;
      const int noise = int(seed >> 28);
      row[x] = qRgb((x * 255 / KWidth + noise) & 255, (y * 255 / KHeight + noise) & 255, ((x + y) / 30 + noise) & 255);
    }
  }
  image.save(QString::fromStdString(FileOf(".png")), "PNG");
  image.save(QString::fromStdString(FileOf(".jpg")), "JPEG", 90);
}

const char* const kExtensions[] = {".png", ".jpg"};

void BM_ImageEditorLoadAndRowPreview(benchmark::State& state) {
  const std::string file = FileOf(kExtensions[state.range(0)]);
  TComponent* owner = TComponent::Create(static_cast<TComponent*>(nullptr));
  TBenchImageHolder* holder = TBenchImageHolder::Create(owner);
  Ref<IDesigner> designer(TDesigner::Create());
  designer->SetSelection({holder});
  Ref<IPropertyEditorDraw> row =
      CreateMemberEditor(TWYGDImagePropertyEditor::ClassInfo(), nullptr, nullptr, designer, nullptr, "Image")
          .Query<IPropertyEditorDraw>();
  CXBitmap surface = TCXBitmap::Create(150, KRowHeight);
  for (auto _ : state) {
    holder->FImage->LoadFromFile(file);
    TCXGraphics g(surface);
    TCXRect r{0, 0, 150, KRowHeight};
    bool defaultPaint = true;
    row->DrawValue(g, nullptr, nullptr, r, defaultPaint);
    g.Flush();
    benchmark::DoNotOptimize(surface->GetPixel(8, 8));
  }
  if (holder->FImage->Width() != KWidth) state.SkipWithError("not loaded");
  // Frees the holder too, as its owner, and with it the image.
  FreeObject(owner);
}
BENCHMARK(BM_ImageEditorLoadAndRowPreview)->Arg(0)->Arg(1)->ArgName("jpeg")->Unit(benchmark::kMillisecond);

void BM_QImageReaderAndScaled(benchmark::State& state) {
  const QString file = QString::fromStdString(FileOf(kExtensions[state.range(0)]));
  for (auto _ : state) {
    QImageReader reader(file);
    const QImage image = reader.read();
    // The row's preview size: 2 * 17 - 4 = 30 by 17 - 2 = 15. By default scaled ignores the aspect
    // ratio and does not smooth, so 4:3 becomes 2:1.
    const QImage preview = image.scaled(2 * KRowHeight - 4, KRowHeight - 2);
    benchmark::DoNotOptimize(preview.pixel(8, 8));
    // A failed read returns a null image, whose width is 0.
    if (image.width() != KWidth) state.SkipWithError("not read");
  }
}
BENCHMARK(BM_QImageReaderAndScaled)->Arg(0)->Arg(1)->ArgName("jpeg")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  const int status = Korvane::RunOffscreenBenchmarks(argc, argv, WriteFixtures);
  for (const char* e : kExtensions) std::filesystem::remove(FileOf(e));
  return status;
}
