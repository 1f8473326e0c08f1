// GDI+ image pins: pictures over IRZGDIPlusImageStream wires. The source and
// state pins keep the last image and offer it again when asked with nsQuery,
// so a newly joined pin receives the current picture. Part of the wire
// vocabulary (WYStreamTypes.h).
#pragma once

#include <mutex>

#include "Canvexa.h"
#include "WYDataPins.h"

namespace Korvane {

class TRZGDIPlusSuppliedImageOperation : public TRZSuppliedOperation {
  KV_CLASS(TRZGDIPlusSuppliedImageOperation, TRZSuppliedOperation)
public:
  explicit TRZGDIPlusSuppliedImageOperation(const CXImage& AValue) : TRZSuppliedOperation(1), Value(AValue) {}
  CXImage Value;
};

// (pin, new image)
using TRZGDIPlusImageChangeEvent = TProc<TRZBasicPin*, const CXImage&>;
// (other end's image stream, data type, operation, state) -> result; replaces the default delivery.
using TRZGDIPlusImagePinNotificationEvent =
    TFunc<IRZDataStream*, const TGUID&, const Ref<IRZNotifyOperation>&, TRZNotifyState, TRZNotifyResult>;

// The image a source or state pin holds for late queries, shared between the
// sending thread and the threads that ask for it.
class TRZHeldImage {
public:
  void Set(const CXImage& AValue) {
    std::lock_guard guard(FLock);
    FValue = AValue;
  }
  CXImage Get() const {
    std::lock_guard guard(FLock);
    return FValue;
  }

private:
  mutable std::mutex FLock;
  CXImage FValue;
};

class TRZGDIPlusImageSourcePin : public TRZClockSourcePin {
  KV_CLASS(TRZGDIPlusImageSourcePin, TRZClockSourcePin)
public:
  explicit TRZGDIPlusImageSourcePin(TComponent* AOwner,
                                    const TRZGDIPlusImagePinNotificationEvent& APinNotificationEvent = nullptr);
  TRZGDIPlusImageSourcePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                           const Ref<IBasicLock>& AInputOwnerLock,
                           const TRZGDIPlusImagePinNotificationEvent& APinNotificationEvent = nullptr);
  // Keeps AValue as the last image and sends it to every joined pin.
  TRZNotifyResult Send(const CXImage& AValue);
  CXImage GetValue() const;
  TRZGDIPlusImagePinNotificationEvent FPinNotificationEvent;

private:
  TRZNotifyResult Notification(WY_RZ_HANDLER_ARGS);
  TRZHeldImage FValue;
};

class TRZGDIPlusImageSinkPin : public TRZSinkPin {
  KV_CLASS(TRZGDIPlusImageSinkPin, TRZSinkPin)
public:
  explicit TRZGDIPlusImageSinkPin(TComponent* AOwner, const TRZGDIPlusImageChangeEvent& AOnDataChange = nullptr);
  TRZGDIPlusImageSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                         const TRZGDIPlusImageChangeEvent& AOnDataChange);

protected:
  TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                              TRZNotifyState AState) override;
  TRZGDIPlusImageChangeEvent FOnDataChange;
};

class TRZGDIPlusImageMultiSinkPin : public TRZMultiSinkPin {
  KV_CLASS(TRZGDIPlusImageMultiSinkPin, TRZMultiSinkPin)
public:
  explicit TRZGDIPlusImageMultiSinkPin(TComponent* AOwner,
                                       const TRZGDIPlusImageChangeEvent& AOnDataChange = nullptr);
  TRZGDIPlusImageMultiSinkPin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                              const TRZGDIPlusImageChangeEvent& AOnDataChange);

protected:
  TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                              TRZNotifyState AState) override;
  TRZGDIPlusImageChangeEvent FOnDataChange;
};

class TRZGDIPlusImageStatePin : public TRZStatePin {
  KV_CLASS(TRZGDIPlusImageStatePin, TRZStatePin)
public:
  explicit TRZGDIPlusImageStatePin(TComponent* AOwner, const TRZGDIPlusImageChangeEvent& AOnDataChange = nullptr);
  TRZGDIPlusImageStatePin(TComponent* AOwner, const Ref<IBasicLock>& AOwnerLock,
                          const TRZGDIPlusImageChangeEvent& AOnDataChange);
  // Makes AValue the current image and sends it to every joined pin.
  TRZNotifyResult SetValue(const CXImage& AValue);
  CXImage GetValue() const;
  TRZGDIPlusImagePinNotificationEvent FPinNotificationEvent;

protected:
  TRZNotifyResult IntDispatch(TRZBasicPin* AFrom, const TGUID& ADataType, const Ref<IRZNotifyOperation>& AOperation,
                              TRZNotifyState AState) override;
  TRZGDIPlusImageChangeEvent FOnDataChange;

private:
  TRZNotifyResult Notification(WY_RZ_HANDLER_ARGS);
  TRZHeldImage FValue;
};

} // namespace Korvane
