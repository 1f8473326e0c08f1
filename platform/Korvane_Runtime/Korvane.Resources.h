// Pictures of a module's resources by name (the module's embedded PNG and
// BITMAP resources, System.Resources.h).
//
// GetPNGResImageByName and GetBMPResImageByName look in the given module only
// (a package's handle, or MainInstance() for the program): a class's pictures
// are found under the module of the class (TClass::Module()). Names compare
// without regard to case. The answer is false, and ABitmap is left as it was,
// when the module has no resource of that type and name; a resource that does
// not decode raises ECXException (a damaged file in the package's resource
// folder). Each call decodes the resource into a new bitmap of its own.
#pragma once

#include "Canvexa.h"
#include "System.h"

namespace Korvane {

bool GetPNGResImageByName(HMODULE AModule, const String& AName, CXBitmap& ABitmap);
bool GetBMPResImageByName(HMODULE AModule, const String& AName, CXBitmap& ABitmap);

} // namespace Korvane
