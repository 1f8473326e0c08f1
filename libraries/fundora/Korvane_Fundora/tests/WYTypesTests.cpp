// Loading a native library with a readable error, and the shared enumerations'
// stored names.
#include "FundoraTestSupport.h"

#include "WYTypes.h"

#include "System.TypInfo.h"

#include <cerrno>

namespace Korvane::FundoraTest {
namespace {

// Records what the loader hands to its error callback. The event from Event() is bound to this
// object's address, so the sink must outlive each call that uses it.
struct ErrorSink {
  int32_t Calls = 0;
  String Text;
  int32_t Code = 0;
  // The answer given back through AHandled: true lets KVLoadLibrary return 0, false makes it raise
  // the text.
  bool SetHandled = true;
  void OnError(TObject*, const String& AText, int32_t ACode, bool& AHandled) {
    ++Calls;
    Text = AText;
    Code = ACode;
    EXPECT_FALSE(AHandled) << "Handled starts unset";
    AHandled = SetHandled;
  }
  TWYErrorEvent Event() { return TWYErrorEvent(this, &ErrorSink::OnError); }
};

TEST(LoadLibrary, LoadsPresentLibrariesWithoutReporting) {
  // One library is given by path, the other by bare name, which leaves finding it to the system
  // loader's search.
  for (const String& name : {BinFolder() + "/libFundoraFakeLibA.so", String("libm.so.6")}) {
    ErrorSink sink;
    HMODULE module = KVLoadLibrary(nullptr, name, sink.Event());
    // Stops the test here on failure, so no symbol is looked up in a null module.
    ASSERT_NE(module, 0u) << name;
    EXPECT_NE(GetProcAddress(module, name.find("Fake") != String::npos ? "ippiShared" : "cos"), nullptr);
    EXPECT_EQ(sink.Calls, 0) << name;
    FreeLibrary(module);
  }
}

TEST(LoadLibrary, MissingLibraryIsReportedOnceToTheCallbackOrRaised) {
  const String missing = "/nonexistent/libKorvaneNothing.so";
  ErrorSink sink;
  EXPECT_EQ(KVLoadLibrary(nullptr, missing, sink.Event()), 0u);
  EXPECT_EQ(sink.Calls, 1);
  EXPECT_NE(sink.Text.find("libKorvaneNothing.so"), String::npos) << sink.Text;
  // The system's reason for ENOENT must follow into the text, not just the file name.
  EXPECT_NE(sink.Text.find("No such file"), String::npos) << sink.Text;
  EXPECT_EQ(sink.Code, ENOENT);

  // Without a callback, and with one that leaves Handled unset, the text is raised.
  ErrorSink unhandled;
  unhandled.SetHandled = false;
  for (const TWYErrorEvent& event : {TWYErrorEvent(), unhandled.Event()}) {
    try {
      KVLoadLibrary(nullptr, missing, event);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(String(e.what()), sink.Text);
    }
  }
  // Of the two events only the second reaches this sink, hence one call.
  EXPECT_EQ(unhandled.Calls, 1);
}

TEST(SharedEnumerations, AreStoredByName) {
  struct Case {
    const TTypeInfo* Type;
    std::vector<String> Names;
  };
  // The list index serves as the ordinal, so reordering enumerators fails here: ordinal 1 of
  // TWYSynchronizeType must read stSingleBuffer.
  for (const Case& c : {Case{TypeInfo<TWYSynchronizeType>(), {"stNone", "stSingleBuffer", "stQueue"}},
                        Case{TypeInfo<TWYClockSource>(), {"csAuto", "csInternal", "csExternal"}}})
    for (size_t i = 0; i < c.Names.size(); ++i) EXPECT_EQ(GetEnumName(c.Type, int64_t(i)), c.Names[i]);
}

} // namespace
} // namespace Korvane::FundoraTest
