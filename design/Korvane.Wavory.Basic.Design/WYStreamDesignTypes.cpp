/*
 * Hands a constant table of stream interfaces, each with a colour and a line thickness, to the
 * design layer in one call.
 */
#include "WYStreamDesignTypes.h"

#include "Korvane.Processing.h"
#include "System.PackageInfo.h"
#include "WYStreamOperations.h"

namespace Korvane::WYStreamDesignTypes {

// Real and real matrix streams share a colour, as do channel and paired streams, so only the
// thickness, 2 against 3, tells each pair apart.
KV_REGISTER(WYStreamDesignTypes::Register)
void Register() {
  // Generic data silver; buffers thicker than scalar wires.
  static const TRZStreamColorThicknessRow rows[] = {
      {IRZKVProcessingStream::IID, 0x00008080, 1.0f},
      {IRZWYBinaryStream::IID, 0x00FF0000, 2.0f},
      {IRZWYRealStream::IID, 0x000000FF, 2.0f},
      {IRZWYRealRangedStream::IID, 0x0000008B, 2.0f},
      {IRZWYIntegerStream::IID, 0x00FF00FF, 2.0f},
      {IRZWYComplexStream::IID, 0x00FFFF00, 2.0f},
      {IRZWYUniversalStream::IID, 0x00C0C0C0, 2.0f},
      {IRZWYChannelStream::IID, 0x00C0C0C0, 2.0f},
      {IRZWYPairedStream::IID, 0x00C0C0C0, 3.0f},
      {IRZWYRealMatrixStream::IID, 0x000000FF, 3.0f},
      {IRZGDIPlusImageStream::IID, 0x00006400, 2.0f},
      {IRZWYUserControlStream::IID, 0x00C1B6FF, 1.0f},
  };
  RZRegisterStreamColorThicknesses(rows);
}

} // namespace Korvane::WYStreamDesignTypes
