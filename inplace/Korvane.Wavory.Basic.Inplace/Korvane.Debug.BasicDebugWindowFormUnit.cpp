#include "Korvane.Debug.BasicDebugWindowFormUnit.h"

#include "RZBasicPins.h"
#include "RZRegistry.h"

namespace Korvane {

KV_CLASS_IMPL(TBasicDebugWindowForm)

TBasicDebugWindowForm::TBasicDebugWindowForm(TComponent* AOwner) : TManagedForm(AOwner) {
  SetBorderStyle(bsNone);
  SetClientSize(269, 173);
  SetPosition(poDesigned);
}

void TBasicDebugWindowForm::BeforeDestruction() {
  TRZIgnorePinChangeNotificationsScope quiet;
  try {
    // The owned components first, and with them their pins: the window leaves
    // the watched stream before its controls are torn down, so no value
    // arriving on the stream's thread meanwhile reaches a control going away.
    for (int32_t i = ComponentCount() - 1; i >= 0; --i)
      if (i < ComponentCount()) FreeObject(Components(i));
    inherited::BeforeDestruction();
  } catch (...) {
  }
}

bool TBasicDebugWindowForm::DebugConnect(TRZBasicPin* APrivate, TRZBasicPin* AWatched) {
  if (!APrivate || !AWatched) return false;
  TRZIgnorePinChangeNotificationsScope quiet;
  APrivate->SetPreviewPin(true);
  try {
    return APrivate->Connect(AWatched);
  } catch (...) {
    return false;
  }
}

bool TBasicDebugWindowForm::DebugConnectByType(TRZBasicPin* APrivate, TRZBasicPin* AWatched, const TGUID& AType) {
  if (!APrivate || !AWatched) return false;
  TRZIgnorePinChangeNotificationsScope quiet;
  APrivate->SetPreviewPin(true);
  try {
    return APrivate->ConnectByType(AWatched, AType);
  } catch (...) {
    return false;
  }
}

void TBasicDebugWindowForm::DebugDisconnect(TRZBasicPin* APin) {
  if (!APin) return;
  TRZIgnorePinChangeNotificationsScope quiet;
  try {
    APin->Disconnect();
  } catch (...) {
  }
}

} // namespace Korvane
