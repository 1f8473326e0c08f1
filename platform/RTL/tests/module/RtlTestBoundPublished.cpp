// The registry tests' package (RtlTestPublished.cpp) built with the library
// RtlTestBoundB, whose call of RtlTestBoundValue finds a definition here as
// well: mapped as this package's dependency in one go, the library's call
// binds here and the dynamic loader keeps the package mapped while the
// library is.
extern "C" int RtlTestBoundB_Value();
extern "C" int RtlTestBoundValue() { return 3; }
// What the library's call answers: 3 when it is bound to this package, 2 when to its own definition.
extern "C" int RtlTestBoundPublished_LibraryValue() { return RtlTestBoundB_Value(); }
