// A library the package RtlTestBoundA needs, defining a function A defines as
// well (as libraries built from common inline code do): loaded with A, its
// call binds to A's definition, so the dynamic loader keeps A mapped while
// this library is.
extern "C" int RtlTestBoundValue() { return 2; }
extern "C" int RtlTestBoundB_Value() { return RtlTestBoundValue(); }
