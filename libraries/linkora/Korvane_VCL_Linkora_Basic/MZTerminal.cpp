#include "MZTerminal.h"

#include "Korvane.Categories.LinkoraBasic.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "System.PackageInfo.h"
#include "WYStreamOperations.h"

namespace Korvane {

KV_PUBLISHED_TYPE(TMZTerminalMode) { Published.Names({"Text", "Hex"}); }

KV_CLASS_IMPL(TMZTerminal)
KV_PUBLISHED(TMZTerminal) {
  Published.Unit("MZTerminal")
      .Attr<CategoryAttribute>(TLinkoraToolbarCategory::ClassInfo())
      .Property("InputPin", &TMZTerminal::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("AutoScroll", &TMZTerminal::AutoScroll, &TMZTerminal::SetAutoScroll)
      .Default(true)
      .Property("Hold", &TMZTerminal::Hold, &TMZTerminal::SetHold)
      .Default(false)
      .Property("Mode", &TMZTerminal::Mode, &TMZTerminal::SetMode)
      .Default(tmText)
      .Property("MaxLines", &TMZTerminal::MaxLines, &TMZTerminal::SetMaxLines)
      .Default(1000);
}

TMZTerminal::TMZTerminal(TComponent* AOwner) : TMemo(AOwner) {
  SetReadOnly(true);
  SetScrollBars(ssVertical);
  if (!ComponentState().Contains(csDesigning))
    FTimer = Ref<IRelaxedTimer>(TRelaxedTimer::Create(100, [this] { TimerTick(); }, false));
  FInputPin = TWYRZBinarySinkPin::Create(this, Ref<IBasicLock>(FLock.Get()), TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                           (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
                                           if (RZIsOperation<TRZStartSampleRateOperation>(AOperation)) {
                                             MainThreadExecute(this, true, [this] { Lines()->Clear(); });
                                           } else if (auto* b = RZOperationAs<TRZSuppliedBufferOperation>(AOperation)) {
                                             if (Ref<IWYDataBuffer> data = b->Value.Query<IWYDataBuffer>())
                                               ReceiveStep(data->ByteRead(), data->GetByteSize());
                                           }
                                           return TRZNotifyResult(false);
                                         }));
  FInputPin->SetName("InputPin");
  FInputPin->SetIgnoreUpstream(true);
}

void TMZTerminal::BeginDestruction() {
  inherited::BeginDestruction();
  FLockProtocol.Stop(FLock);
}

void TMZTerminal::BeforeDestruction() {
  FInputPin->Disconnect();
  if (FTimer) FTimer->SetEnabled(false);
  RemoveMainThreadExecute(this);
  FTimer = nullptr;
  FLockProtocol.Close(this, FLock);
  inherited::BeforeDestruction();
}

void TMZTerminal::ReceiveStep(const uint8_t* AData, size_t ACount) {
  try {
    String chunk;
    chunk.reserve(ACount);
    for (size_t i = 0; i < ACount; ++i) {
      const uint8_t b = AData[i];
      if (b > 127) chunk += '?';
      else if (b >= 32 || b == 10 || b == 13) chunk += char(b);
      else chunk += "#" + std::to_string(b);
    }
    const size_t maxLines = size_t(std::max(1, MaxLines()));
    {
      std::lock_guard guard(FSection);
      String text = FText + chunk;
      std::vector<size_t> breaks;
      for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\r' || text[i] == '\n') breaks.push_back(i);
      if (breaks.size() > maxLines) text.erase(0, breaks[breaks.size() - maxLines] + 1);
      if (text.size() > maxLines * kMaxLineText) text.erase(0, text.size() - maxLines * kMaxLineText);
      FText = std::move(text);
      FData.insert(FData.end(), AData, AData + ACount);
      if (FData.size() > maxLines * 32) FData.erase(FData.begin(), FData.end() - ptrdiff_t(maxLines * 32));
    }
    MainThreadExecute(this, true, [this] {
      if (FTimer && !FTimer->GetEnabled()) FTimer->SetEnabled(true);
    });
  } catch (...) {
  }
}

String TMZTerminal::ViewText() {
  std::lock_guard guard(FSection);
  if (FMode == tmText) return FText;
  static const char digits[] = "0123456789ABCDEF";
  String view;
  view.reserve(FData.size() * 3);
  for (size_t i = 0; i < FData.size(); ++i) {
    if (i) view += (i % 32 == 0) ? '\r' : ' ';
    view += digits[FData[i] >> 4];
    view += digits[FData[i] & 15];
  }
  return view;
}

void TMZTerminal::Refresh() {
  const int32_t top = TopLine();
  Lines()->BeginUpdate();
  Lines()->SetText(ViewText());
  Lines()->EndUpdate();
  if (FAutoScroll) SetTopLine(std::max(0, Lines()->Count() - 1));
  else SetTopLine(top);
}

void TMZTerminal::TimerTick() {
  if (FTimer) FTimer->SetEnabled(false);
  if (!Hold()) Refresh();
}

void TMZTerminal::SetHold(bool AValue) {
  if (FLock->GetAccess()->Setter(FHold, AValue) && !AValue) Refresh();
}

void TMZTerminal::SetMode(TMZTerminalMode AValue) {
  if (FLock->GetAccess()->Setter(FMode, AValue) && !Hold()) Refresh();
}

void TMZTerminal::Clear() {
  Lines()->Clear();
  std::lock_guard guard(FSection);
  FText.clear();
  FData.clear();
}

KV_REGISTER_PKG(MZTerminal::RegisterPkg)
void MZTerminal::RegisterPkg() { RegisterComponents({TMZTerminal::ClassInfo()}); }

} // namespace Korvane
