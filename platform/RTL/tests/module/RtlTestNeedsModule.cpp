// A package that needs the test module (RtlTestModule.so is among its needed
// libraries), so a test can hold it mapped past its unloading and see what
// the module it needs is told.
#include <cstdint>

extern "C" {
int32_t RtlTestModule_Add(int32_t a, int32_t b);
int32_t RtlTestNeedsModule_Add(int32_t a, int32_t b) { return RtlTestModule_Add(a, b); }
}
