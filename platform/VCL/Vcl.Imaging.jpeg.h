// JPEG images: a graphic holding decoded, opaque pixels, written as JPEG at
// CompressionQuality (1-100, default 90) through Canvexa's codec. Assign
// takes another JPEG image, or any graphic's pixels (alpha dropped);
// TBitmap::Assign takes a JPEG image's pixels as pf24bit.
#pragma once

#include "Vcl.Graphics.h"

namespace Korvane {

using TJPEGQualityRange = int32_t;

class TJPEGImage : public TGraphic {
  KV_CLASS(TJPEGImage, TGraphic)
public:
  int32_t Width() const override { return FImage ? FImage->GetWidth() : 0; }
  int32_t Height() const override { return FImage ? FImage->GetHeight() : 0; }
  CXImage AsCXImage() const override { return FImage; }
  void LoadFromStream(TStream& AStream) override;
  void SaveToStream(TStream& AStream) override;
  void Assign(TPersistent* ASource) override;
  TJPEGQualityRange CompressionQuality() const { return FQuality; }
  void SetCompressionQuality(TJPEGQualityRange AValue) { FQuality = AValue < 1 ? 1 : AValue > 100 ? 100 : AValue; }

private:
  void TakePixels(const TCXImage& AImage);

  CXImage FImage; // PixelFormat32bppRGB
  TJPEGQualityRange FQuality = 90;
};

} // namespace Korvane
