// The termination settings: defaults, the set's byte, change reports, the
// stored form.
#include <gtest/gtest.h>

#include "JsonTestSupport.h"
#include "Korvane.Json.h"
#include "KRPropertyTypes.h"

namespace Korvane::Testing {
namespace {

// Members are initialised in declared order, so Lock has to stand before Object, which is created
// on it. The destructor frees Object by hand while Lock is still alive, since members go only
// after its body.
struct TCriteria {
  TCriteria() {
    Lock->AddChangeNotification([this] { ++Changes; });
  }
  ~TCriteria() { Object->Free(); }
  int32_t Changes = 0;
  Ref<IChangeNotifyLock> Lock{TChangeNotifyLock::Create()};
  TKRTerminationCriteria* Object{TKRTerminationCriteria::Create(nullptr, Lock, nullptr)};
};

TEST(TerminationCriteria, DefaultsAndTheSetsByte) {
  TCriteria c;
  EXPECT_EQ(c.Object->TerminationTypes(), (TKRTerminationTypes{ttIteration, ttEpsilon}));
  EXPECT_EQ(c.Object->MaxIteration(), 20);
  EXPECT_EQ(c.Object->Epsilon(), 0.03);
  const struct {
    TKRTerminationTypes Set;
    uint8_t Byte;
  } cases[] = {{{ttIteration}, 1}, {{ttEpsilon}, 2}, {{ttIteration, ttEpsilon}, 3}, {{}, 0}};
  for (const auto& k : cases) {
    c.Object->SetTerminationTypes(k.Set);
    EXPECT_EQ(c.Object->TerminationTypes(), k.Set);
    EXPECT_EQ(c.Object->TerminationTypesValue(), k.Byte);
  }
  // The defaults are written down twice, as published values and as field initialisers; an empty
  // list means that no pair differs.
  EXPECT_EQ(FindDefaultMismatches(), std::vector<String>{});
}

TEST(TerminationCriteria, OnlyChangesAreReported) {
  TCriteria c;
  // These are the values a new object already has, so no setter may notify.
  c.Object->SetMaxIteration(20);
  c.Object->SetEpsilon(0.03);
  c.Object->SetTerminationTypes({ttIteration, ttEpsilon});
  EXPECT_EQ(c.Changes, 0);
  c.Object->SetMaxIteration(-5); // no bounds
  c.Object->SetEpsilon(0);
  c.Object->SetTerminationTypes({ttEpsilon});
  // One report for each of the three setters, not one for the group.
  EXPECT_EQ(c.Changes, 3);
  EXPECT_EQ(c.Object->MaxIteration(), -5);
}

TEST(TerminationCriteria, StoredFormReadsBack) {
  TCriteria source;
  // All three values differ from their defaults: one lost on the way would read back as 3, 20 or
  // 0.03 and fail the checks.
  source.Object->SetTerminationTypes({ttEpsilon});
  source.Object->SetMaxIteration(150);
  source.Object->SetEpsilon(1e-6);
  const String json = TJsonSerialize::ToJson(source.Object)->ToJson(true);
  ExpectJqAccepts(json);
  TCriteria copy;
  TJsonSerialize::FromJson(TJson::Parse(json).Get(), copy.Object);
  EXPECT_EQ(copy.Object->TerminationTypesValue(), 2);
  EXPECT_EQ(copy.Object->MaxIteration(), 150);
  EXPECT_EQ(copy.Object->Epsilon(), 1e-6);
  // Defaults are not written.
  TCriteria fresh;
  EXPECT_EQ(TJsonSerialize::ToJson(fresh.Object)->ToJson(false), R"({"TKRTerminationCriteria":{}})");
}

} // namespace
} // namespace Korvane::Testing
