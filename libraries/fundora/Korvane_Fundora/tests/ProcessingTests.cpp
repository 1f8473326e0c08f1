// Processing engines and their manager: what a component gets from its own
// engines and from a manager wired upstream, and one element-wise job that
// must give the same numbers on every engine.
#include "KVProcessingManager.h"
#include "Korvane.Design.Components.h"
#include "System.Published.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace Korvane;

namespace {

// A processing component: a lock component carrying a TKVProcessing group.
class TProcessingClient : public TLockComponent {
  KV_CLASS(TProcessingClient, TLockComponent)
public:
  explicit TProcessingClient(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {}
  TKVProcessing* Processing() const { return FProcessing.Get(); }

private:
  // The group is tied to this component and its lock, and a changed setting runs the closure,
  // which passes the change on through NotifyProp.
  TOwnedMember<TKVProcessing> FProcessing{this, FLock, [this] { NotifyProp(); }};
};
KV_CLASS_IMPL(TProcessingClient)

// The same, counting the changes its settings group reports.
class TCountingClient : public TLockComponent {
  KV_CLASS(TCountingClient, TLockComponent)
public:
  explicit TCountingClient(TComponent* AOwner = nullptr) : TLockComponent(AOwner) {}
  TKVProcessing* Processing() const { return FProcessing.Get(); }
  int32_t Changes = 0;

private:
  // The closure counts instead of notifying, so a test can see exactly how many reports one
  // setting change causes.
  TOwnedMember<TKVProcessing> FProcessing{this, FLock, [this] { ++Changes; }};
};
KV_CLASS_IMPL(TCountingClient)

struct TFree {
  // Components are released through Free, not delete, so a unique_ptr needs this deleter to own
  // one.
  void operator()(TObject* AObject) const { AObject->Free(); }
};
template <class T> using TOwned = std::unique_ptr<T, TFree>;

// The initial values stand for "no answer": when a request fails, the tests expect to find the
// executor, context and platform empty and the stride 0.
struct TAnswer {
  bool Result = false;
  Ref<IExecutor> Executor;
  int32_t StrideSize = 0;
  Ref<IOCLContext> Context;
  Ref<IOCLPlatform> Platform;
};
// Sends one request through the client's own settings group. The engines in its list are asked
// first, and a manager wired to its pin comes after them. Each call is a new request, so two calls
// can return different executors.
TAnswer Ask(TProcessingClient* AClient) {
  TAnswer a;
  a.Result = AClient->Processing()->GetEngines(AClient, a.Executor, a.StrideSize, a.Context, a.Platform);
  return a;
}

// Add takes a class and returns the new item as its base type. The downcast holds because the
// class passed in is the one cast to.
TKVParallelProcessingEngine* AddParallel(TKVProcessing* AProcessing) {
  return static_cast<TKVParallelProcessingEngine*>(
      AProcessing->Engines()->Add(TKVParallelProcessingEngine::ClassInfo()));
}
// The platform name is not checked at this point. A name that matches nothing shows up only when
// engines are requested, as an engine that gives no answer.
TKVGPUProcessingEngine* AddGPU(TKVProcessing* AProcessing, const String& APlatform) {
  auto* e = static_cast<TKVGPUProcessingEngine*>(AProcessing->Engines()->Add(TKVGPUProcessingEngine::ClassInfo()));
  e->SetPlatform(APlatform);
  return e;
}

bool HavePlatform() { return !TOpenCL::GetPlatforms().empty(); }

// ---------------------------------------------------------------------------
// The element-wise job: y = x*x - 3x over integers held as floats, exact in
// single precision for |x| <= 1000, so every engine must give these numbers.

constexpr size_t GJobSize = 100003;
// The inputs run from -1000 to 1000 and start over after 2001 values: index 0 gives -1000, index
// 2000 gives 1000 and index 2001 gives -1000 again.
float Input(size_t i) { return static_cast<float>(static_cast<int32_t>(i % 2001) - 1000); }
// Computed in integers, independently of the float code under test. The largest result, at x =
// -1000, is 1000000 + 3000 = 1003000, well below 2^24, so the conversion to float loses nothing
// and the results can be compared with ==.
float Expected(size_t i) {
  const int64_t x = static_cast<int32_t>(i % 2001) - 1000;
  return static_cast<float>(x * x - 3 * x);
}

std::vector<float> JobInput() {
  std::vector<float> x(GJobSize);
  for (size_t i = 0; i < GJobSize; ++i) x[i] = Input(i);
  return x;
}

// Splits the job into strides of AStride values, one step each.
std::vector<float> RunOnExecutor(const Ref<IExecutor>& AExecutor, int32_t AStride) {
  const std::vector<float> x = JobInput();
  // The fill value -1 is not a result of x*x - 3x for an integer x (around zero the results are 4,
  // 0, -2, -2, 0), so a value that no step wrote is counted as wrong.
  std::vector<float> y(GJobSize, -1.0f);
  TExecutionTask task;
  // The stride must be above zero, or the loop would not advance.
  for (size_t from = 0; from < GJobSize; from += static_cast<size_t>(AStride)) {
    const size_t to = std::min(GJobSize, from + static_cast<size_t>(AStride));
    // The bounds are captured by value because the loop moves on while earlier steps may still be
    // waiting to run. The vectors are captured by reference; the steps need no lock, since their
    // ranges of y do not overlap.
    task.Add(AExecutor->Execute([&x, &y, from, to] {
      for (size_t i = from; i < to; ++i) y[i] = x[i] * x[i] - 3.0f * x[i];
    }));
  }
  // The steps hold references to the local vectors, so the function may not return before the last
  // of them is done.
  task.WaitFor();
  return y;
}

std::vector<float> RunOnContext(const Ref<IOCLContext>& AContext) {
  std::vector<float> x = JobInput();
  std::vector<float> y(GJobSize, -1.0f);
  Ref<IOCLProgram> program = AContext->CreateProgram(
      "__kernel void poly(__global const float* x, __global float* y) {"
      "  size_t i = get_global_id(0); y[i] = x[i] * x[i] - 3.0f * x[i]; }");
  Ref<IOCLKernel> kernel = program->CreateKernel("poly");
  Ref<IOCLBuffer> in = AContext->CreateBuffer(TOCLMemFlags{omfReadOnly}, GJobSize * sizeof(float), x.data());
  Ref<IOCLBuffer> out = AContext->CreateBuffer(TOCLMemFlags{omfWriteOnly}, GJobSize * sizeof(float));
  kernel->SetArg("x", in);
  kernel->SetArg("y", out);
  Ref<IOCLCommandQueue> queue = AContext->CreateCommandQueue();
  queue->EnqueueKernel(kernel, {GJobSize});
  // The results exist only on the device until this read. It goes through the queue the kernel was
  // put on, and y is returned right after it.
  queue->ReadBuffer(out, true, 0, GJobSize * sizeof(float), y.data());
  return y;
}

// Counts the wrong values and reports once, where a check per value could print 100003 failures.
// The size is asserted first because the loop indexes AValues by GJobSize.
void ExpectJobNumbers(const std::vector<float>& AValues) {
  ASSERT_EQ(AValues.size(), GJobSize);
  size_t wrong = 0;
  for (size_t i = 0; i < GJobSize; ++i)
    if (AValues[i] != Expected(i)) ++wrong;
  EXPECT_EQ(wrong, 0u);
}

TEST(ProcessingEngines, ElementWiseJobGivesTheSameNumbersOnEveryEngine) {
  struct TCase {
    const char* Name;
    bool PoolEnabled;
    int32_t Count;
    uint32_t Stride;
  };
  // The strides cut the job into 10, 129 and 25 steps. The single-thread case keeps a count of 4
  // to show that the count has no say once the pool is switched off.
  for (const TCase& c : {TCase{"pool of 4", true, 4, 10240}, TCase{"pool of 3, odd stride", true, 3, 777},
                         TCase{"single thread", false, 4, 4096}}) {
    SCOPED_TRACE(c.Name);
    TOwned<TProcessingClient> client(TProcessingClient::Create(nullptr));
    TKVParallelProcessingEngine* e = AddParallel(client->Processing());
    e->Pool()->SetEnabled(c.PoolEnabled);
    e->Pool()->SetCount(c.Count);
    e->SetMemoryStrideSize(c.Stride);
    TAnswer a = Ask(client.get());
    ASSERT_TRUE(a.Result);
    ASSERT_TRUE(a.Executor);
    EXPECT_EQ(a.StrideSize, static_cast<int32_t>(c.Stride));
    ExpectJobNumbers(RunOnExecutor(a.Executor, a.StrideSize));
  }
  // The executor cases have run by now, so without a platform only the GPU part is left out.
  if (!HavePlatform()) GTEST_SKIP() << "No OpenCL platform is installed (./pinlace setup installs PoCL)";
  TOwned<TProcessingClient> client(TProcessingClient::Create(nullptr));
  AddGPU(client->Processing(), "Default");
  TAnswer a = Ask(client.get());
  ASSERT_TRUE(a.Result);
  ASSERT_TRUE(a.Context);
  ExpectJobNumbers(RunOnContext(a.Context));
}

// ---------------------------------------------------------------------------
// The engine list of a component

TEST(ProcessingEngines, OwnListAnswersOrFailsAsConfigured) {
  struct TCase {
    const char* Name;
    std::vector<int> Engines; // 0 disabled parallel, 1 parallel, 2 GPU on a missing platform
    bool Result;
  };
  // In the last case the parallel engine comes third, behind a GPU engine without a platform and a
  // disabled engine. An engine that cannot answer must not end the search.
  for (const TCase& c : {TCase{"empty list", {}, false}, TCase{"disabled parallel", {0}, false},
                         TCase{"missing platform", {2}, false}, TCase{"parallel after failures", {2, 0, 1}, true}}) {
    SCOPED_TRACE(c.Name);
    TOwned<TProcessingClient> client(TProcessingClient::Create(nullptr));
    for (int kind : c.Engines) {
      if (kind == 2)
        AddGPU(client->Processing(), "No such platform");
      else
        AddParallel(client->Processing())->SetEnabled(kind == 1);
    }
    TAnswer a = Ask(client.get());
    EXPECT_EQ(a.Result, c.Result);
    // None of the cases has a GPU engine that can answer, so a successful request always means an
    // executor and never a context.
    EXPECT_EQ(static_cast<bool>(a.Executor), c.Result);
    EXPECT_FALSE(a.Context);
    EXPECT_FALSE(a.Platform);
    // 10240 is the stride a parallel engine starts with, as the test sets none. A failed request
    // leaves 0.
    EXPECT_EQ(a.StrideSize, c.Result ? 10240 : 0);
  }
}

TEST(ProcessingEngines, ParallelEngineMakesAPoolOrASingleThreadEachTime) {
  TOwned<TProcessingClient> client(TProcessingClient::Create(nullptr));
  TKVParallelProcessingEngine* e = AddParallel(client->Processing());
  e->Pool()->SetCount(3);
  e->Pool()->SetGroupSize(7);
  TAnswer first = Ask(client.get());
  TAnswer second = Ask(client.get());
  ASSERT_TRUE(first.Executor && second.Executor);
  // Executors are not cached by the engine: two requests with unchanged settings give two separate
  // pools.
  EXPECT_NE(first.Executor.Get(), second.Executor.Get());
  // The request returns an interface, so the object behind it is fetched to check which class of
  // executor was made.
  auto* pool = dynamic_cast<TThreadPoolExecutor*>(InterfaceToObject(first.Executor.Get()));
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->GetThreadCount(), 3);
  EXPECT_EQ(pool->GroupSize(), 7);
  EXPECT_EQ(dynamic_cast<TThreadExecutor*>(pool), nullptr);

  // The pool count is still 3 here, yet the executor made with the pool switched off has one
  // thread.
  e->Pool()->SetEnabled(false);
  TAnswer single = Ask(client.get());
  auto* thread = dynamic_cast<TThreadExecutor*>(InterfaceToObject(single.Executor.Get()));
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->GetThreadCount(), 1);
}

TEST(ProcessingEngines, PoolCountNeverBelowOne) {
  struct TCase {
    int32_t Set, Stored;
  };
  TOwned<TKVParallelProcessingPool> pool(TKVParallelProcessingPool::Create());
  // A new pool starts with 4 threads and a group size of 10. Zero and negative counts are raised
  // to 1 instead of being refused.
  EXPECT_EQ(pool->Count(), 4);
  EXPECT_EQ(pool->GroupSize(), 10u);
  for (const TCase& c : {TCase{0, 1}, TCase{-5, 1}, TCase{1, 1}, TCase{12, 12}}) {
    pool->SetCount(c.Set);
    EXPECT_EQ(pool->Count(), c.Stored) << c.Set;
  }
}

// A count far beyond any machine's cores, typed or stored, is kept at
// MaxCount: each request makes its pool's threads at once, and 2^31 - 1 of
// them went on until the system refused more.
TEST(ProcessingEngines, PoolCountIsKeptWithinMaxCountOnEveryWritePath) {
  // Published properties are set by name and do not pass through a direct setter call in the test,
  // so the limit has to be proved on this path as well.
  const TPublishedProperty* count = FindPublishedProperty(TKVParallelProcessingPool::ClassInfo(), "Count");
  ASSERT_NE(count, nullptr);
  TOwned<TProcessingClient> client(TProcessingClient::Create(nullptr));
  TKVParallelProcessingPool* pool = AddParallel(client->Processing())->Pool();
  const int32_t max = TKVParallelProcessingPool::MaxCount;
  // The first pair names the element type, which lets the others be written as plain braces. The
  // cases cover the limit itself, one above it, and the largest int32_t.
  for (const auto& [set, stored] : {std::pair{max, max}, {max + 1, max}, {100000, max}, {2147483647, max}}) {
    pool->SetCount(set);
    EXPECT_EQ(pool->Count(), stored) << set;
    // Moves the count away from the limit, so the next check can pass only if the published write
    // itself stored the clamped value.
    pool->SetCount(4);
    count->SetValue(pool, TValue::From(set));
    EXPECT_EQ(pool->Count(), stored) << "published " << set;
  }
  // The last case leaves the pool at its limit, and the request below creates that many threads
  // for real.
  ASSERT_EQ(pool->Count(), max);
  TAnswer a = Ask(client.get());
  auto* executor = dynamic_cast<TThreadPoolExecutor*>(InterfaceToObject(a.Executor.Get()));
  ASSERT_NE(executor, nullptr);
  EXPECT_EQ(executor->GetThreadCount(), max);
}

TEST(ProcessingEngines, GPUEnginePicksThePlatformByName) {
  const std::vector<Ref<IOCLPlatform>> platforms = TOpenCL::GetPlatforms();
  std::vector<String> names;
  for (const auto& p : platforms) names.push_back(p->GetName());
  EXPECT_EQ(TKVGPUProcessingEngine::GetPlatforms(), names);
  if (platforms.empty()) GTEST_SKIP() << "No OpenCL platform is installed (./pinlace setup installs PoCL)";
  // PoCL's platform name starts with "Portable"; find returning 0 means the match is at the very
  // beginning.
  EXPECT_NE(std::find_if(names.begin(), names.end(), [](const String& n) { return n.find("Portable") == 0; }),
            names.end())
      << "PoCL is not among the platforms";

  for (const String& name : {String("Default"), names.back()}) {
    SCOPED_TRACE(name);
    TOwned<TProcessingClient> client(TProcessingClient::Create(nullptr));
    AddGPU(client->Processing(), name);
    TAnswer a = Ask(client.get());
    ASSERT_TRUE(a.Result);
    ASSERT_TRUE(a.Context && a.Platform);
    // "Default" stands for the first platform in the list, while another name has to be the
    // platform's own. With a single platform installed both cases end at the same one.
    EXPECT_EQ(a.Platform->GetName(), name == "Default" ? names.front() : name);
    EXPECT_EQ(a.Context->GetPlatform()->GetName(), a.Platform->GetName());
    // A GPU answer consists of a context and a platform. The executor stays empty and the stride
    // 0, so a caller can tell the two kinds of answer apart.
    EXPECT_FALSE(a.Executor);
    EXPECT_EQ(a.StrideSize, 0);
  }
  // The name must match exactly.
  TOwned<TProcessingClient> client(TProcessingClient::Create(nullptr));
  AddGPU(client->Processing(), names.front() + " ");
  EXPECT_FALSE(Ask(client.get()).Result);
}

// A platform whose driver finds no device (PoCL told to offer none, as a
// driver installed without its hardware is) makes no context: the GPU engine
// answers nothing, so the next engine answers, where creating the context
// raised "no device" out of every request. PoCL reads its device list once
// per process, so the check runs in a fresh process of this program.
TEST(ProcessingEngines, APlatformWithoutDevicesAnswersNothing) {
  // The child process runs this test again from the top. It must not call HavePlatform, because
  // that would make PoCL read its device list before POCL_DEVICES is set, and the setting would
  // then come too late.
  const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
  if (!child && !HavePlatform()) GTEST_SKIP() << "No OpenCL platform is installed (./pinlace setup installs PoCL)";
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The "threadsafe" style starts the program anew, where the "fast" style only forks and would
  // inherit a PoCL that has already been loaded. The flag applies to the whole process, so the old
  // style is put back at the end.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code says what went wrong: 2 for an exception, 3 when PoCL still has a device or no
  // platform is found, 4 when the parallel engine did not take over, 5 when the GPU engine alone
  // gave an answer.
  EXPECT_EXIT(
      {
        setenv("POCL_DEVICES", "none", 1);
        int code = 0;
        try {
          const std::vector<Ref<IOCLPlatform>> platforms = TOpenCL::GetPlatforms();
          // The platform itself has to be present. Without one the GPU engine would fail for lack
          // of a platform, and the case of a platform with no devices would go untested.
          if (platforms.empty() || !platforms.front()->GetDevices().empty()) {
            std::fprintf(stderr, "PoCL still offers a device\n");
            std::_Exit(3);
          }
          // "Default", then a parallel engine: the parallel engine answers.
          TOwned<TProcessingClient> client(TProcessingClient::Create(nullptr));
          AddGPU(client->Processing(), "Default");
          AddParallel(client->Processing());
          TAnswer a = Ask(client.get());
          if (!a.Result || !a.Executor || a.Context || a.Platform) code = 4;
          // The platform by its name, alone: nothing answers.
          TOwned<TProcessingClient> named(TProcessingClient::Create(nullptr));
          AddGPU(named->Processing(), platforms.front()->GetName());
          TAnswer b = Ask(named.get());
          if (b.Result || b.Context || b.Platform) code = 5;
        } catch (const std::exception& e) {
          std::fprintf(stderr, "raised: %s\n", e.what());
          code = 2;
        }
        std::fflush(stderr);
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

// Every setting of an engine reaches the settings group's change closure,
// through its setter and through its published property: a component drops
// the executor or context it got under the old settings only then. An engine
// switched off or pointed at another platform went unreported, and the
// component kept computing on the old engine.
TEST(ProcessingEngines, EverySettingOfAnEngineReportsItsChange) {
  TOwned<TCountingClient> client(TCountingClient::Create(nullptr));
  TKVGPUProcessingEngine* gpu = AddGPU(client->Processing(), "Default");
  TKVParallelProcessingEngine* parallel = AddParallel(client->Processing());
  // The assertion leaves only this lambda. An unknown property name then shows up a second time,
  // as a change that was not counted.
  auto published = [](TObject* AObject, const char* AName, const TValue& AValue) {
    const TPublishedProperty* p = FindPublishedProperty(AObject->ClassType(), AName);
    ASSERT_NE(p, nullptr) << AName;
    p->SetValue(AObject, AValue);
  };
  // The cases run in this order on the same two engines, and each one must differ from the state
  // left by those before it. The GPU engine goes from enabled to false, true and false again, and
  // its platform from "Default" to "Other" and back. Moving a case can turn it into a change to
  // the same value, which reports nothing.
  const struct {
    const char* What;
    std::function<void()> Change;
  } cases[] = {
      {"GPU platform", [&] { gpu->SetPlatform("Other"); }},
      {"GPU enabled", [&] { gpu->SetEnabled(false); }},
      {"GPU enabled through its interface", [&] { gpu->SetIsEnabled(true); }},
      {"GPU enabled published", [&] { published(gpu, "Enabled", TValue::From<bool>(false)); }},
      {"GPU platform published", [&] { published(gpu, "Platform", TValue::From<String>("Default")); }},
      {"parallel enabled published", [&] { published(parallel, "Enabled", TValue::From<bool>(false)); }},
      {"parallel stride", [&] { parallel->SetMemoryStrideSize(4096); }},
      {"parallel priority", [&] { parallel->SetPriority(tpLowest); }},
      {"pool count", [&] { parallel->Pool()->SetCount(2); }},
      {"pool group size", [&] { parallel->Pool()->SetGroupSize(3); }},
      {"pool enabled", [&] { parallel->Pool()->SetEnabled(false); }},
      {"pool enabled published", [&] { published(parallel->Pool(), "Enabled", TValue::From<bool>(true)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // Adding the engines may have been reported too, so only the difference is checked.
    const int32_t before = client->Changes;
    c.Change();
    EXPECT_EQ(client->Changes, before + 1);
    c.Change(); // the same value again changes nothing
    EXPECT_EQ(client->Changes, before + 1);
  }
  // The last switch of this engine was the published one to false, so this shows that the write
  // reached the engine and did not merely report a change.
  EXPECT_FALSE(gpu->Enabled());
  EXPECT_EQ(GetPublishedProperties(TKVGPUProcessingEngine::ClassInfo()).size(), 2u) << "Enabled once, Platform";
}

TEST(ProcessingEngines, AssigningAnEngineListCopiesItsItems) {
  TOwned<TProcessingClient> from(TProcessingClient::Create(nullptr));
  TKVParallelProcessingEngine* p = AddParallel(from->Processing());
  p->Pool()->SetCount(6);
  p->SetMemoryStrideSize(99);
  p->SetPriority(tpLowest);
  p->SetEnabled(false);
  AddGPU(from->Processing(), "Some platform");

  TOwned<TProcessingClient> to(TProcessingClient::Create(nullptr));
  // This item has to be gone afterwards: assigning replaces the list, so the count below is 2 and
  // not 3.
  AddGPU(to->Processing(), "Old");
  to->Processing()->SetEngines(from->Processing()->Engines());
  TKVProcessingEngines* engines = to->Processing()->Engines();
  ASSERT_EQ(engines->GetCount(), 2);
  auto* copy = dynamic_cast<TKVParallelProcessingEngine*>(engines->GetItem(0));
  ASSERT_NE(copy, nullptr);
  // The item must be a copy. If the lists shared it, changing one component's engine would change
  // the other's as well.
  EXPECT_NE(copy, p);
  EXPECT_EQ(copy->Pool()->Count(), 6);
  EXPECT_EQ(copy->MemoryStrideSize(), 99u);
  EXPECT_EQ(copy->Priority(), tpLowest);
  EXPECT_FALSE(copy->Enabled());
  auto* gpu = dynamic_cast<TKVGPUProcessingEngine*>(engines->GetItem(1));
  ASSERT_NE(gpu, nullptr);
  EXPECT_EQ(gpu->Platform(), "Some platform");
}

// ---------------------------------------------------------------------------
// The manager

TEST(ProcessingManager, AnswersEveryWiredComponentWithItsOwnExecutor) {
  TOwned<TKVProcessingManager> manager(TKVProcessingManager::Create(nullptr));
  TKVParallelProcessingEngine* e = AddParallel(manager->Processing());
  // Pool count, group size and stride all differ from the defaults 4, 10 and 10240, so finding
  // them in a client's answer proves that the answer came from the manager.
  e->Pool()->SetCount(2);
  e->Pool()->SetGroupSize(3);
  e->SetMemoryStrideSize(512);

  TOwned<TProcessingClient> a(TProcessingClient::Create(nullptr));
  TOwned<TProcessingClient> b(TProcessingClient::Create(nullptr));
  // b has an engine of its own that cannot answer: the request goes upstream.
  AddGPU(b->Processing(), "No such platform");
  // The two connections are made from opposite ends, client to manager and manager to client. Both
  // directions must work and both are counted.
  ASSERT_TRUE(a->Processing()->ProcessingPin()->Connect(manager->ProcessingPin()));
  ASSERT_TRUE(manager->ProcessingPin()->Connect(b->Processing()->ProcessingPin()));
  EXPECT_EQ(manager->ProcessingPin()->GetConnectedCount(), 2);

  std::vector<Ref<IExecutor>> executors;
  for (TProcessingClient* c : {a.get(), b.get()}) {
    TAnswer r = Ask(c);
    ASSERT_TRUE(r.Result);
    ASSERT_TRUE(r.Executor);
    EXPECT_EQ(r.StrideSize, 512);
    EXPECT_FALSE(r.Context);
    auto* pool = dynamic_cast<TThreadPoolExecutor*>(InterfaceToObject(r.Executor.Get()));
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetThreadCount(), 2);
    EXPECT_EQ(pool->GroupSize(), 3);
    ExpectJobNumbers(RunOnExecutor(r.Executor, r.StrideSize));
    executors.push_back(r.Executor);
  }
  // The manager shares its settings but not its threads: each client gets a pool of its own.
  EXPECT_NE(executors[0].Get(), executors[1].Get());

  // A manager without an answer leaves the outputs empty.
  e->SetEnabled(false);
  TAnswer none = Ask(a.get());
  EXPECT_FALSE(none.Result);
  EXPECT_FALSE(none.Executor);
  EXPECT_EQ(none.StrideSize, 0);
}

TEST(ProcessingManager, AsksFurtherUpstreamAndHandsOutContexts) {
  TOwned<TKVProcessingManager> top(TKVProcessingManager::Create(nullptr));
  TOwned<TKVProcessingManager> middle(TKVProcessingManager::Create(nullptr));
  TOwned<TProcessingClient> client(TProcessingClient::Create(nullptr));
  // With its pool off, the top manager answers with a TThreadExecutor, which the last checks use
  // to recognise its answer.
  AddParallel(top->Processing())->Pool()->SetEnabled(false);
  if (HavePlatform()) AddGPU(middle->Processing(), "Default");
  // The middle manager is wired like a client, through the pin of its settings group, and serves
  // others through its own pin. That is what allows a chain of managers.
  ASSERT_TRUE(middle->Processing()->ProcessingPin()->Connect(top->ProcessingPin()));
  ASSERT_TRUE(client->Processing()->ProcessingPin()->Connect(middle->ProcessingPin()));

  TAnswer r = Ask(client.get());
  ASSERT_TRUE(r.Result);
  if (HavePlatform()) {
    // The middle manager's GPU engine answers; nothing goes further.
    ASSERT_TRUE(r.Context);
    EXPECT_FALSE(r.Executor);
    // With its list empty, the middle manager can only pass the request on, so the same client now
    // gets the top manager's executor. Without a platform that list was empty from the start and
    // the first request already went to the top.
    middle->Processing()->Engines()->Clear();
    r = Ask(client.get());
  }
  ASSERT_TRUE(r.Executor);
  EXPECT_NE(dynamic_cast<TThreadExecutor*>(InterfaceToObject(r.Executor.Get())), nullptr);
  EXPECT_FALSE(r.Context);
}

TEST(ProcessingManager, RegistersOnThePaletteAndItsEngineClasses) {
  const std::vector<TClass> items = GetRegisteredCollectionItemClasses();
  for (TClass c : {TKVParallelProcessingEngine::ClassInfo(), TKVGPUProcessingEngine::ClassInfo()})
    EXPECT_NE(std::find(items.begin(), items.end(), c), items.end()) << c->ClassName();
  // The call is made here explicitly, before the manager class is looked up by name.
  RegisterKVProcessingManager();
  EXPECT_EQ(GetClass("TKVProcessingManager"), TKVProcessingManager::ClassInfo());
}

} // namespace
