/*
 * Recuts a stream into blocks of a fixed sample count and balances them against the requests from
 * downstream. OutputDispatch records each request in FPump and FAhead. IntBufferOperation copies
 * the incoming bytes through Fill, which sends each completed block, and then lets AskForMore
 * request more input if the latest request is still unserved. FBlock and FPosition hold the block
 * being filled, and FCarry holds samples left over from a change of size.
 */
#include "WYRepack.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"

#include <algorithm>
#include <cstring>
#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TWYRepack)
KV_PUBLISHED(TWYRepack) {
  Published.Unit("WYRepack")
      .Attr<CategoryAttribute>(TWavoryFiltersToolbarCategory::ClassInfo())
      .Property("BufferSize", &TWYRepack::BufferSize, &TWYRepack::SetBufferSize)
      .Default(1024)
      .Limits(1, MaxBufferSize);
}

TWYRepack::TWYRepack(TComponent* AOwner) : TWYAnyStreamFilter(AOwner) { NewBlock(); }

void TWYRepack::NewBlock() {
  const uint32_t size = static_cast<uint32_t>(FBufferSize);
  // Until a kind is chosen the size counts plain bytes; afterwards it counts samples, so 1024
  // complex samples take 16384 bytes.
  FBlock = FKindChosen ? WYStreams::MakeBuffer(FKind, size) : WYStreams::AsDataBuffer(TWYMemoryBuffer::CreateSize(size));
  FPosition = 0;
}

void TWYRepack::SetBufferSize(int32_t AValue) {
  FLock->GetAccess()->SetterMinMax(FBufferSize, AValue, 1, MaxBufferSize, [this] {
    // Saved before NewBlock replaces the block and clears the position. With 300 samples held, a
    // new size of 256 later gives one full block and 44 samples in the next.
    if (FPosition > 0) FCarry.insert(FCarry.end(), FBlock->ByteRead(), FBlock->ByteRead() + FPosition);
    NewBlock();
  });
}

TRZNotifyResult TWYRepack::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  if (RZIsOperation<TRZStartSampleRateOperation>(AOperation))
    FLock->ExecuteWrite([&] {
      TWYStreamKind kind;
      // Once a kind is chosen, a start with an unrecognised type keeps it.
      if (WYStreams::KindOf(ADataType, kind) || !FKindChosen) {
        ChooseKind(ADataType);
        FKindChosen = true;
        NewBlock();
      }
    });
  return inherited::SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
}

void TWYRepack::StreamStart() {
  FLock->ExecuteWrite([this] {
    inherited::StreamStart();
    FAhead = 0;
    FFirstRequest = true;
    FPump = nullptr;
    FPosition = 0;
    FCarry.clear();
  });
}

TRZNotifyResult TWYRepack::OutputDispatch(WY_RZ_HANDLER_ARGS) {
  if (!RZIsOperation<TRZMasterPumpOperation>(AOperation))
    return inherited::OutputDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
  bool forward = false;
  FLock->ExecuteWrite([&] {
    FPump = Ref<TRZMasterPumpOperation>(RZOperationAs<TRZMasterPumpOperation>(AOperation));
    // A block sent ahead serves this request; otherwise it waits for one
    // (only the latest: a source that answered nothing owes nothing more).
    if (FFirstRequest || FAhead <= 0) {
      forward = true;
      // If 2500 samples then arrive for a size of 1024, two blocks go out and FAhead rises from -1
      // to 1. The next request is served from that surplus and lowers it to 0; the one after goes
      // upstream.
      FAhead = -1;
    } else {
      --FAhead;
    }
    FFirstRequest = false;
  });
  // Sent only after the state is updated, because the answer may come back through
  // IntBufferOperation within this call.
  return forward ? FInputPin->Notify(AOperation) : false;
}

void TWYRepack::Fill(const uint8_t* AFrom, size_t ABytes) {
  while (ABytes > 0) {
    // Read at every block: a receiver of the block sent may have set a new size.
    const uint32_t blockBytes = FBlock->GetByteSize();
    const size_t take = std::min<size_t>(ABytes, blockBytes - FPosition);
    // Once the block holds samples, they must survive the write, hence ByteModify.
    uint8_t* to = FPosition == 0 ? FBlock->ByteWrite() : FBlock->ByteModify();
    std::memcpy(to + FPosition, AFrom, take);
    AFrom += take;
    ABytes -= take;
    FPosition += static_cast<uint32_t>(take);
    if (FPosition < blockBytes) return;
    // Position and count are updated before the submit, since a receiver may request a block or
    // change the size during that call.
    FPosition = 0;
    ++FAhead;
    FOutputPin->SubmitBuffer(Ref<IWYData>(WYStreams::ShareAs(FKind, Ref<IWYData>(FBlock))));
  }
}

void TWYRepack::AskForMore() {
  if (FAhead >= 0 || !FPump) return;
  if (FAsking) {
    // An answer to our own request, on the thread that asked: that call asks again.
    FAskAgain = true;
    return;
  }
  FAsking = true;
  try {
    // A request of its own for the known pump (a generator serves each request identifier once).
    do {
      FAskAgain = false;
      FInputPin->Notify(TRZMasterPumpOperation::Create(FPump->Pump, ++FOwnRequest));
    } while (FAskAgain && FAhead < 0 && FPump);
  } catch (...) {
    FAsking = false;
    throw;
  }
  FAsking = false;
}

TRZNotifyResult TWYRepack::IntBufferOperation(const Ref<IWYDataBuffer>& AInBuffer, const Ref<IWYDataBuffer>&) {
  if (!ProcessingEnabled()) {
    // The samples still held go first, as one block of their own.
    if (FPosition > 0 || !FCarry.empty()) {
      std::vector<uint8_t> held;
      held.swap(FCarry);
      // The carried samples are older than those in the block, so they come first.
      held.insert(held.end(), FBlock->ByteRead(), FBlock->ByteRead() + FPosition);
      FPosition = 0;
      const uint32_t bytes = static_cast<uint32_t>(held.size());
      Ref<IWYDataBuffer> part = FKindChosen ? WYStreams::MakeBuffer(FKind, bytes / FSampleSize)
                                            : WYStreams::AsDataBuffer(TWYMemoryBuffer::CreateSize(bytes));
      std::memcpy(part->ByteWrite(), held.data(), part->GetByteSize());
      FOutputPin->SubmitBuffer(Ref<IWYData>(part));
    }
    return FOutputPin->SubmitBuffer(Ref<IWYData>(AInBuffer));
  }
  if (!FOutputPin->IsConnected()) return false;
  if (!FCarry.empty()) {
    std::vector<uint8_t> carry;
    // Emptied before Fill runs, so the carried bytes go out once and a size change by a receiver
    // cannot alter the vector being read.
    carry.swap(FCarry);
    Fill(carry.data(), carry.size());
  }
  Fill(AInBuffer->ByteRead(), AInBuffer->GetByteSize());
  AskForMore();
  return false;
}

KV_REGISTER_PKG(WYRepack::RegisterPkg)
void WYRepack::RegisterPkg() { RegisterComponents({TWYRepack::ClassInfo()}); }

} // namespace Korvane
