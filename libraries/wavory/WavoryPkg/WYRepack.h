// TWYRepack: cuts a stream of any of the four kinds into blocks of exactly
// BufferSize samples (1 .. MaxBufferSize, 10,000; beyond, clamped, typed or
// stored) whatever the size of the incoming blocks;
// complex streams are cut at 16-byte samples, binary ones at bytes. A block
// goes out as soon as it is complete; the incoming block itself is never
// sent, and a partly filled block is not sent at a stop (fixed sizes are the
// contract). Blocks are cut only while OutputPin is connected; disabled,
// the component passes the incoming blocks unchanged, the samples it still
// holds going out first as one block of their own, so no sample is lost or
// comes out of order. A BufferSize changed while data flows keeps the
// samples held: they start the blocks of the new size.
//
// Pumping: each master pump from downstream asks for one block. It becomes
// the known pump and goes upstream unless blocks sent ahead (one incoming
// block made several) already serve it; an incoming block that leaves the
// latest request without its block asks upstream for more with the known
// pump, again and again while the answers come on the same thread (a
// loop, not a call inside the answer, so a source of single samples does
// not nest one call per sample). Start-sample-rate resets the fill
// position, the held samples and the pump state.
#pragma once

#include "WYAnyStreamFilter.h"

#include <vector>

namespace Korvane {

class TWYRepack : public TWYAnyStreamFilter {
  KV_CLASS(TWYRepack, TWYAnyStreamFilter)
public:
  explicit TWYRepack(TComponent* AOwner = nullptr);
  // The largest BufferSize (the published limit): the block being filled is
  // made at once, so a stored 2147483647 allocated 2 GiB as it was read.
  static constexpr int32_t MaxBufferSize = 10000;
  int32_t BufferSize() const { return FLock->GetAccess()->Getter(FBufferSize); }
  // Kept within 1 .. MaxBufferSize; the samples held start the blocks of the
  // new size.
  void SetBufferSize(int32_t AValue);
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS) override;
  void StreamStart() override;
  TRZNotifyResult IntBufferOperation(const Ref<IWYDataBuffer>& AInBuffer, const Ref<IWYDataBuffer>& AOutBuffer) override;

protected:
  TRZNotifyResult OutputDispatch(WY_RZ_HANDLER_ARGS) override;
  void NewBlock();
  // Copies ABytes into the blocks, sending each as it is complete.
  void Fill(const uint8_t* AFrom, size_t ABytes);
  // Asks upstream with the known pump while the latest request has no block
  // and answers keep coming.
  void AskForMore();

  int32_t FBufferSize = 1024;
  Ref<IWYDataBuffer> FBlock;
  uint32_t FPosition = 0;      // bytes
  std::vector<uint8_t> FCarry; // samples held when BufferSize changed, not yet in a block
  // Blocks sent less the master pumps from downstream: above 0, blocks went
  // ahead of the requests; -1, the latest request waits for its block.
  int64_t FAhead = 0;
  bool FFirstRequest = true;
  Ref<TRZMasterPumpOperation> FPump;
  uint64_t FOwnRequest = uint64_t(1) << 62;
  bool FAsking = false;   // an own request is on its way
  bool FAskAgain = false; // an answer came meanwhile and the request still waits
  bool FKindChosen = false;
};

namespace WYRepack {
void RegisterPkg();
}

} // namespace Korvane
