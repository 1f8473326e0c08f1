// Loading of the image, colour-conversion and vision primitive libraries
// (libippi.so, libippcc.so, libippcv.so) from the system library folders, in
// that order, and look-up of their exports: image first, then colour, then
// vision. Released in the reverse order at unload.
#pragma once

#include "KVIPPSLoader.h"

namespace Korvane {

namespace KVIPPILoader {

extern HMODULE ippiLIB;
extern HMODULE ippccLIB;
extern HMODULE ippcvLIB;

void Initialize();
// The first address found in the image, colour and vision libraries (each
// searched only when loaded), or nullptr.
void* GetIPPIProcAddress(const String& AName);
// True when both the image and the colour-conversion libraries are loaded.
bool CheckIPPSDLLs();

} // namespace KVIPPILoader

using KVIPPILoader::ippiLIB;
using KVIPPILoader::ippccLIB;
using KVIPPILoader::ippcvLIB;
using KVIPPILoader::GetIPPIProcAddress;

} // namespace Korvane
