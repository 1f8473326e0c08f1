// A stand-in primitive library for the look-up tests.
extern "C" int ippiShared() { return KV_FAKE_LIBRARY_ID; }
#if KV_FAKE_LIBRARY_ID == 2
extern "C" int ippccOnly() { return 20; }
#endif
