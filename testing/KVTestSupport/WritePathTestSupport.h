// Shared by the tests of values kept within a range: a value reaches a
// component three ways, set in code, through its published property (the
// inspector) and from a stored form (a diagram), and each must keep it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "Korvane.Json.h"
#include "Korvane.Serialization.h"
#include "System.Published.h"
#include "System.SysUtils.h"

namespace Korvane {

// For each case {written, kept}: ASet(written) then AGet() reads kept; the
// published property AProperty of AHolder written with it reads kept; the
// stored form {"AProperty": written} read into AHolder reads kept, or, with
// AOuter, {"AOuter": {"AProperty": written}} read into AReadInto (the object
// whose property AOuter holds AHolder). AReset is written in code between
// the three, so each starts from another value.
template <class V, size_t N, class TSet, class TGet>
void ExpectKeptOnEveryWritePath(const std::pair<V, V> (&ACases)[N], TObject* AHolder, const char* AProperty,
                                TSet ASet, TGet AGet, V AReset, TObject* AReadInto = nullptr,
                                const char* AOuter = nullptr) {
  const TPublishedProperty* property = FindPublishedProperty(AHolder->ClassType(), AProperty);
  ASSERT_NE(property, nullptr) << AProperty;
  for (const auto& [written, kept] : ACases) {
    ASet(written);
    EXPECT_EQ(AGet(), kept) << "set " << written;
    ASet(AReset);
    property->SetValue(AHolder, TValue::From(written));
    EXPECT_EQ(AGet(), kept) << "published " << written;
    ASet(AReset);
    String json = String("{\"") + AProperty + "\":" + IntToStr(int64_t(written)) + "}";
    if (AOuter) json = String("{\"") + AOuter + "\":" + json + "}";
    TSerialize::DeserializeProperties(AOuter ? AReadInto : AHolder,
                                      TJson::CreateReader(TJson::Parse(json).Get()).Get());
    EXPECT_EQ(AGet(), kept) << "stored " << written;
  }
}

} // namespace Korvane
