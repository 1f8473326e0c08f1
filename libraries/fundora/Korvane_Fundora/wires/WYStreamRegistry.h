// The stream-type registry of the processing runtime: one process-wide list
// in registration order (sample size, buffer factory and updater per type,
// GUIDs unique), and the default handler of the channel-derived types. Part of
// the wire vocabulary (WYStreamTypes.h).
//
// Registration happens while packages load; look-ups may come from any
// thread. A package's entries go with it (GModuleUnloadProc).
#pragma once

#include "WYStreamOperations.h"

namespace Korvane {

using TWYRZCreateBufferFunction = TWYGenericBuffer* (*)(int32_t ASize);
using TWYRZUpdateBufferFunction = void (*)(TWYGenericBuffer* ABuffer, const Ref<IRZNotifyOperation>& AOperation);

class TWYRZStreamTypeEntry : public TObject {
  KV_CLASS(TWYRZStreamTypeEntry, TObject)
public:
  TGUID ID;
  int32_t SampleSize = 1;
  TWYRZCreateBufferFunction CreateFunction = nullptr;
  TWYRZUpdateBufferFunction UpdateFunction = nullptr;
};

// A GUID already registered keeps its sample size and takes the new functions.
void WYRZRegisterStreamType(const TGUID& AID, int32_t ASampleSize, TWYRZCreateBufferFunction ABufferCreateFunc,
                            TWYRZUpdateBufferFunction ABufferUpdateFunc);
void WYRZRegisterStreamType(const TGUID& AID, int32_t ASampleSize, TWYRZCreateBufferFunction ABufferCreateFunc);
int32_t WYRZGetStreamTypesCount();
// ERangeError "Index out of range = %u" outside the list.
TGUID WYRZGetStreamType(int32_t AIndex);
// A new buffer of ASize samples of the type; nil when the GUID is not registered.
Ref<IWYDataBuffer> WYRZCreateBuffer(const TGUID& AID, int32_t ASize);
// 1 when the GUID is not registered.
int32_t WYRZGetSampleSize(const TGUID& AID);
// Nothing when the GUID is not registered.
void WYRZUpdateBuffer(const TGUID& AID, TWYGenericBuffer* ABuffer, const Ref<IRZNotifyOperation>& AOperation);

TWYGenericBuffer* WYRZCreateChannelContainer(int32_t ASize);
TWYGenericBuffer* WYRZCreateRealContainer(int32_t ASize);
TWYGenericBuffer* WYRZCreateIntegerContainer(int32_t ASize);
TWYGenericBuffer* WYRZCreateComplexContainer(int32_t ASize);
void WYRZUpdateChannelContainer(TWYGenericBuffer* ABuffer, const Ref<IRZNotifyOperation>& AOperation);
void WYRZDefaultUpdateContainer(TWYGenericBuffer* ABuffer, const Ref<IRZNotifyOperation>& AOperation);

// Removes the entries whose functions lie in AModule (a package going away).
void GModuleUnloadProc(HMODULE AModule);

// The default handler of the channel-derived types: a start-sample-rate
// operation reaches a real-stream receiver with its rate divided by 8 and an
// integer-stream receiver divided by 4 (real tested first); everything else
// goes unchanged to a receiver that implements IRZWYGenericStream.
TRZNotifyResult DefaultWYChannelNotificationHandler(TRZBasicPin* APin, TRZBasicPin* AOtherPin, IRZDataStream* AHandler,
                                                    const TGUID& ADataTypeID, const Ref<IRZNotifyOperation>& AOperation,
                                                    TRZNotifyState AState);

} // namespace Korvane
