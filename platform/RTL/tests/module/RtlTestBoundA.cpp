// A package needing RtlTestBoundB, whose call of RtlTestBoundValue binds to
// the definition here.
extern "C" int RtlTestBoundB_Value();
extern "C" int RtlTestBoundValue() { return 1; }
extern "C" int RtlTestBoundA_Value() { return RtlTestBoundB_Value(); }
