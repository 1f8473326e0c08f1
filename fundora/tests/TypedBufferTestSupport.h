// Shared by the typed buffer tests: the numpy reference values of
// fixtures/typed_buffers.txt (make_typed_buffer_fixtures.py), item lists,
// range-error checks and the stored-form round trip.
#pragma once

#include "BufferTestSupport.h"
#include "Korvane.ClassManagement.h"
#include "Korvane.Json.h"

#include "../../platform/runtime/tests/JsonTestSupport.h"

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace Korvane::FundoraTest {

// The values named AName in typed_buffers.txt, converted to T.
template <class T> std::vector<T> TypedFixture(const std::string& AName) {
  static const std::map<std::string, std::vector<double>> Values = [] {
    std::map<std::string, std::vector<double>> m;
    std::ifstream In(std::string(KV_FUNDORA_FIXTURES) + "/typed_buffers.txt");
    std::string Line;
    while (std::getline(In, Line)) {
      if (Line.empty() || Line[0] == '#') continue;
      const auto Colon = Line.find(':');
      std::istringstream Fields(Line.substr(Colon + 1));
      std::vector<double>& v = m[Line.substr(0, Colon)];
      std::string Word;
      while (Fields >> Word) v.push_back(std::stod(Word));
    }
    return m;
  }();
  const auto It = Values.find(AName);
  EXPECT_NE(It, Values.end()) << "missing fixture " << AName;
  std::vector<T> result;
  if (It != Values.end())
    for (double v : It->second) result.push_back(static_cast<T>(v));
  return result;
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
