// A package that needs the test module and does not load: it calls a
// function nothing defines, so binding it fails once the test module, mapped
// for it, has run its start-up code.
#include <cstdint>

extern "C" {
int32_t RtlTestModule_Add(int32_t a, int32_t b);
int32_t RtlTestUndefinedFunction();
int32_t RtlTestNeedsModuleUnresolved_Value() { return RtlTestModule_Add(RtlTestUndefinedFunction(), 1); }
}
