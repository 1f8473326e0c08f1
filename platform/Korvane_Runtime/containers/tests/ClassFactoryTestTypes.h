// Factories shared by the class-factory tests and the test package that
// registers into them from its start-up code.
#pragma once

#include "Korvane.ClassManagement.h"

namespace Korvane::Testing {

// Classes by name; the test program registers first.
class TNamedClassFactory : public TTypedKeyClassFactory<String, TClass> {};

// Texts by number; the test package registers first, so the registry's code
// is the package's until it is unloaded.
class TPackageFirstFactory : public TTypedKeyClassFactory<int32_t, String> {};

} // namespace Korvane::Testing
