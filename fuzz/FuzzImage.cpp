// The image decoders (PNG, JPEG, BMP by their signatures).
#include "Canvexa.h"
#include "FuzzClasses.h"

using namespace Korvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
  Fuzz::ReadGuarded([&] {
    Ref<TCXImage> image = TCXImage::FromBytes(std::span<const uint8_t>(AData, ASize));
    // Every pixel of a decoded image is there to be read.
    (void)image->GetPixel(image->GetWidth() - 1, image->GetHeight() - 1);
  });
  return 0;
}
