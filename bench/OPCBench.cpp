// The OPC DA client over the in-process COM, against the fake OPC DA server
// of the tests (no OPC server exists on Linux): one synchronous write through
// the client's group object beside the same call made directly on the fake's
// group object; one version 2.0 callback of 100 items
// through the group's connection point and the client's callback object
// beside handing the same 100 values to the same procedure directly; and the
// decoding of a version 1.0 block of 100 items beside a memcpy of it.
#include <benchmark/benchmark.h>

#include <cstring>

#include "MZOPCGroup.h"
#include "MZOPCStream.h"
#include "MZOPCUtils.h"
#include "OPCFakeServer.h"
#include "OPCStreamWriter.h"

namespace Korvane {
namespace {

using namespace OPCTest;

struct TOPCRig {
  TFakeOPCWorld World;
  TOwnedObject<TMZOPCIntServer> Server{TMZOPCIntServer::Create()};
  Ref<TFakeServer> Fake;
  Ref<IMZOPCIntGroup> Group;
  std::vector<String> Names;

  explicit TOPCRig(size_t AItems) {
    Server->Open("", KFakeProgID);
    Fake = World.Server();
    Fake->SetRecordWrites(false);
    Server->AddGroup("Bench", true, 100, 0, Group);
    for (size_t i = 0; i < AItems; ++i) {
      const String name = "Bench.Item" + IntToStr(int32_t(i));
      Fake->SetItem(name, TFakeItem{OleVariant(double(i)), VT_R8, 3, OPC_QUALITY_GOOD, 133563186000000000ull + i});
      uint32_t handle = 0;
      WORD type = 0;
      Group->AddItem(name, uint32_t(i), VT_EMPTY, handle, type);
      Names.push_back(name);
    }
  }
};

void BM_OPCSyncWriteThroughCOM(benchmark::State& AState) {
  TOPCRig rig(1);
  uint32_t handle = 0;
  WORD type = 0;
  rig.Group->AddItem(rig.Names[0], 7, VT_EMPTY, handle, type);
  const OleVariant value(2.5);
  for (auto _ : AState)
    if (Failed(rig.Group->WriteValue(handle, value))) AState.SkipWithError("write failed");
}
BENCHMARK(BM_OPCSyncWriteThroughCOM);

void BM_OPCSyncWriteDirect(benchmark::State& AState) {
  TOPCRig rig(1);
  uint32_t handle = 0;
  WORD type = 0;
  rig.Group->AddItem(rig.Names[0], 7, VT_EMPTY, handle, type);
  Ref<TFakeGroup> group = rig.Fake->Groups()[0];
  OleVariant value(2.5);
  for (auto _ : AState) {
    OPCHANDLE h = handle;
    HRESULT* errors = nullptr;
    group->TFakeGroup::Write(1, &h, value.Ptr(), &errors);
    if (Failed(errors[0])) AState.SkipWithError("write failed");
    CoTaskMemFree(errors);
  }
}
BENCHMARK(BM_OPCSyncWriteDirect);

constexpr size_t KCallbackItems = 100;

void BM_OPCCallback100ThroughCOM(benchmark::State& AState) {
  TOPCRig rig(KCallbackItems);
  double sum = 0;
  Ref<TMZOPCIntDataCallback> cb = TMZOPCIntDataCallback::Create();
  cb->FOnDataChange = [&](uint32_t, const OleVariant& AValue, TDateTime ATime, WORD) { sum += AValue.Raw().dblVal + ATime; };
  int32_t cookie = 0;
  rig.Group->Advise2(cb.Get(), cookie);
  Ref<TFakeGroup> group = rig.Fake->Groups()[0];
  for (auto _ : AState) group->Notify();
  benchmark::DoNotOptimize(sum);
  AState.SetItemsProcessed(AState.iterations() * KCallbackItems);
}
BENCHMARK(BM_OPCCallback100ThroughCOM);

void BM_OPCCallback100Direct(benchmark::State& AState) {
  TOPCRig rig(KCallbackItems);
  double sum = 0;
  const TOPCDataChangeProc proc = [&](uint32_t, const OleVariant& AValue, TDateTime ATime, WORD) {
    sum += AValue.Raw().dblVal + ATime;
  };
  for (auto _ : AState)
    for (size_t i = 0; i < rig.Names.size(); ++i) {
      TFakeItem item;
      rig.Fake->ReadItem(rig.Names[i], item);
      proc(uint32_t(i), item.Value, FileTimeToDateTime(FILETIME{DWORD(item.Time), DWORD(item.Time >> 32)}),
           item.Quality);
    }
  benchmark::DoNotOptimize(sum);
  AState.SetItemsProcessed(AState.iterations() * KCallbackItems);
}
BENCHMARK(BM_OPCCallback100Direct);

// The same through the component: a write point's Send, and 100 read points
// of one group each subscribed with its own callback (every callback sees all
// 100 entries and keeps its own).
struct TPointRig {
  TFakeOPCWorld World;
  Ref<TFakeServer> Fake = World.Server();
  TOwnedObject<TMZOPCRemoteServer> Server{TMZOPCRemoteServer::Create(nullptr)};
  TMZOPCGroup* Group = Server->Groups()->Add();
  // ACallbackLimit: how many version 2.0 callbacks the group takes (0: any).
  explicit TPointRig(size_t AItems, uint32_t ACallbackLimit = 0) {
    Fake->SetRecordWrites(false);
    Fake->SetCallbackLimit(ACallbackLimit);
    for (size_t i = 0; i < AItems; ++i) {
      const String name = "Bench.Item" + IntToStr(int32_t(i));
      Fake->SetItem(name, TFakeItem{OleVariant(double(i)), VT_R8, 3, OPC_QUALITY_GOOD, 133563186000000000ull + i});
      auto* p = static_cast<TMZOPCReadRealPoint*>(Group->Points()->Add(TMZOPCReadRealPoint::ClassInfo()));
      p->SetItemName(name);
    }
    Server->SetServerName(KFakeProgID);
    Server->Connect();
  }
};

void BM_OPCPointWriteThroughCOM(benchmark::State& AState) {
  TPointRig rig(1);
  auto* w = static_cast<TMZOPCWriteRealPoint*>(rig.Group->Points()->Add(TMZOPCWriteRealPoint::ClassInfo()));
  w->SetItemName("Bench.Item0");
  for (auto _ : AState) w->Send(2.5);
}
BENCHMARK(BM_OPCPointWriteThroughCOM);

void BM_OPCPointCallback100ThroughCOM(benchmark::State& AState) {
  TPointRig rig(KCallbackItems);
  Ref<TFakeGroup> group = rig.Fake->Groups()[0];
  for (auto _ : AState) group->Notify();
  AState.SetItemsProcessed(AState.iterations() * KCallbackItems);
}
BENCHMARK(BM_OPCPointCallback100ThroughCOM);

// 100 read points of one group on a server that takes one callback per
// group: the other 99 subscribe through version 1.0 advice, and each of their
// sinks receives every block of the group's 100 items.
void BM_OPCPointAdvice100ThroughCOM(benchmark::State& AState) {
  TPointRig rig(KCallbackItems, 1);
  Ref<TFakeGroup> group = rig.Fake->Groups()[0];
  if (group->DataAdvices() != KCallbackItems - 1) AState.SkipWithError("not subscribed through advice");
  for (auto _ : AState) group->Notify();
  AState.SetItemsProcessed(AState.iterations() * KCallbackItems);
}
BENCHMARK(BM_OPCPointAdvice100ThroughCOM);

std::vector<uint8_t> Block100() {
  std::vector<TStreamValue> items;
  for (size_t i = 0; i < KCallbackItems; ++i)
    items.push_back(StreamValue(uint32_t(i), OPC_QUALITY_GOOD, 133563186000000000ull + i, OleVariant(double(i))));
  return WriteDataStream(items, true);
}

void BM_OPCDecodeV1Block100(benchmark::State& AState) {
  const std::vector<uint8_t> block = Block100();
  double sum = 0;
  for (auto _ : AState)
    OPCDecodeDataStream(true, block.data(), block.size(), [&](const TOPCStreamItem& AItem) { sum += AItem.Value->Raw().dblVal; });
  benchmark::DoNotOptimize(sum);
  AState.SetBytesProcessed(AState.iterations() * int64_t(block.size()));
}
BENCHMARK(BM_OPCDecodeV1Block100);

void BM_OPCMemcpyV1Block100(benchmark::State& AState) {
  const std::vector<uint8_t> block = Block100();
  std::vector<uint8_t> copy(block.size());
  for (auto _ : AState) {
    std::memcpy(copy.data(), block.data(), block.size());
    benchmark::ClobberMemory();
  }
  AState.SetBytesProcessed(AState.iterations() * int64_t(block.size()));
}
BENCHMARK(BM_OPCMemcpyV1Block100);

} // namespace
} // namespace Korvane
