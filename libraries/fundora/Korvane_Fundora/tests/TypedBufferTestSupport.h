// Shared by the typed buffer tests: the numpy reference values of
// fixtures/typed_buffers.txt (make_typed_buffer_fixtures.py), item lists,
// range-error checks and the stored-form round trip.
#pragma once

#include "BufferTestSupport.h"
#include "FundoraTestSupport.h"
#include "Korvane.ClassManagement.h"
#include "Korvane.Json.h"

#include "JsonTestSupport.h"

#include <functional>
#include <string>

namespace Korvane::FundoraTest {

// The values named AName in typed_buffers.txt, converted to T.
template <class T> std::vector<T> TypedFixture(const std::string& AName) {
  const std::vector<double>& values = Fixture(AName, "typed_buffers.txt");
  return std::vector<T>(values.begin(), values.end());
}

// A newly made object (count 0) held through interface I.
template <class I, class T> Ref<I> Intf(T* AObject) { return Ref<I>(static_cast<I*>(AObject)); }

template <class T> std::vector<T> Items(const T* AData, uint32_t ACount) {
  return ACount == 0 ? std::vector<T>() : std::vector<T>(AData, AData + ACount);
}

// AAction raises ERangeError with exactly AMessage.
inline void ExpectRangeError(const std::function<void()>& AAction, const std::string& AMessage) {
  try {
    AAction();
    ADD_FAILURE() << "no range error, expected: " << AMessage;
  } catch (const ERangeError& e) {
    EXPECT_EQ(e.Message(), AMessage);
  }
}

// The tag class the custom data of the round trips is made of.
inline void RegisterTypedTestClasses() { TClassManagement::RegisterClasses({ClassOf<TTestTag>()}); }

// Writes ASource as JSON (checked by jq) and reads the text into ATarget.
template <class I> String RoundTrip(const Ref<I>& ASource, const Ref<I>& ATarget) {
  const String text = TJsonSerialize::ToJson(ASource->GetInstance())->ToJson();
  ExpectJqAccepts(text);
  TJsonSerialize::FromJson(TJson::Parse(text).Get(), ATarget->GetInstance());
  return text;
}

} // namespace Korvane::FundoraTest
