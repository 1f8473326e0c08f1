#include "WYRepack.h"

#include "Korvane.Categories.WavoryBasic.h"
#include "Korvane.Design.Components.h"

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
  FBlock = FKindChosen ? WYStreams::MakeBuffer(FKind, size) : WYStreams::AsDataBuffer(TWYMemoryBuffer::CreateSize(size));
  FPosition = 0;
}

void TWYRepack::SetBufferSize(int32_t AValue) {
  FLock->GetAccess()->SetterMinMax(FBufferSize, AValue, 1, MaxBufferSize, [this] { NewBlock(); });
}

TRZNotifyResult TWYRepack::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  if (RZIsOperation<TRZStartSampleRateOperation>(AOperation))
    FLock->ExecuteWrite([&] {
      TWYStreamKind kind;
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
    FSkipCount = 0;
    FFirstRequest = true;
    FPump = nullptr;
    FPosition = 0;
  });
}

TRZNotifyResult TWYRepack::OutputDispatch(WY_RZ_HANDLER_ARGS) {
  if (!RZIsOperation<TRZMasterPumpOperation>(AOperation))
    return inherited::OutputDispatch(APin, AOtherPin, AHandler, ADataType, AOperation, AState);
  bool forward = false;
  FLock->ExecuteWrite([&] {
    FPump = Ref<TRZMasterPumpOperation>(RZOperationAs<TRZMasterPumpOperation>(AOperation));
    if (FSkipCount <= 0 || FFirstRequest) forward = true;
    else --FSkipCount;
    FFirstRequest = false;
  });
  return forward ? FInputPin->Notify(AOperation) : false;
}

TRZNotifyResult TWYRepack::IntBufferOperation(const Ref<IWYDataBuffer>& AInBuffer, const Ref<IWYDataBuffer>&) {
  if (!ProcessingEnabled()) return FOutputPin->SubmitBuffer(Ref<IWYData>(AInBuffer));
  if (!FOutputPin->IsConnected()) return false;
  const uint32_t blockBytes = FBlock->GetByteSize();
  uint32_t space = blockBytes - FPosition;
  uint32_t remaining = AInBuffer->GetByteSize();
  uint32_t offset = 0;
  bool sent = false;
  const uint8_t* from = AInBuffer->ByteRead();
  while (remaining > 0) {
    if (remaining < space) {
      std::memcpy(FBlock->ByteModify() + FPosition, from + offset, remaining);
      FPosition += remaining;
      // A request of its own for the known pump (a generator serves each request identifier once).
      if (!sent && FPump) FInputPin->Notify(TRZMasterPumpOperation::Create(FPump->Pump, ++FOwnRequest));
      --FSkipCount;
      break;
    }
    uint8_t* to = FPosition == 0 ? FBlock->ByteWrite() : FBlock->ByteModify();
    std::memcpy(to + FPosition, from + offset, space);
    FOutputPin->SubmitBuffer(Ref<IWYData>(WYStreams::ShareAs(FKind, Ref<IWYData>(FBlock))));
    remaining -= space;
    offset += space;
    ++FSkipCount;
    sent = true;
    FPosition = 0;
    space = blockBytes;
    if (FSkipCount > 0) --FSkipCount;
  }
  return false;
}

KV_REGISTER_PKG(WYRepack::RegisterPkg)
void WYRepack::RegisterPkg() { RegisterComponents({TWYRepack::ClassInfo()}); }

} // namespace Korvane
