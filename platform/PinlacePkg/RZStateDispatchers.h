// State dispatchers: named groups that pins join with ConnectToState. What a
// source or state pin of the group sends reaches every other sink, multi-sink
// and state pin of it; what a sink sends upstream reaches the group's sources
// and state pins. The group keeps the last value sent into it and gives it to
// each pin that joins later (with nsConnect); a pin that joins an empty-valued
// group with a value of its own (a state pin replaying) seeds it.
//
// A dispatcher is counted: every pin joined to it holds it, so it goes when
// its last pin leaves and nobody else holds it. Live dispatchers are listed,
// in creation order, by the global registry (RZGetDispatcherCount /
// RZGetDispatcher; RZStateDispatcherCount / RZStateDispatcherAt read the same).
// Joining and leaving are reported to the pin notifiers as Connected(pin,
// dispatcher) and Disconnecting / Disconnected of the pin; the hub pin is private.
#pragma once

#include "RZBasicPins.h"

namespace Korvane {

class TRZBasicStateDispatcher : public TRZObject {
  KV_CLASS(TRZBasicStateDispatcher, TRZObject)
public:
  // AName empty: "State<n>" with the smallest n no live dispatcher's name uses.
  explicit TRZBasicStateDispatcher(const String& AName = String());
  ~TRZBasicStateDispatcher() override;
  // Chooses the name and enters the global registry (AddDispatcher).
  void AfterConstruction() override;
  void BeforeDestruction() override;

  String GetName() const;
  void SetName(const String& AName);
  // The stream type the group carries: that of its first connection, RZNULLID while empty.
  TGUID GetDataType() const;
  // The joined pins, in the order they joined.
  int32_t GetPinCount() const;
  TRZBasicPin* GetPin(int32_t AIndex) const;
  bool IsConnected(const TRZBasicPin* APin) const;
  void DisconnectAll();
  bool IsPreviewDispatcher() const { return FPreview; }
  void SetPreviewDispatcher(bool AValue) { FPreview = AValue; }
  // The root of its first pin.
  TComponent* GetRoot() const override;

private:
  friend class TRZBasicPin;
  class THub;
  Ref<TRZBasicPin> FHub;
  mutable std::mutex FNameLock;
  String FName;
  bool FPreview = false;
};

// The live state dispatchers, in creation order (a process-wide list behind a lock).
int32_t RZStateDispatcherCount();
// nullptr outside 0..count-1.
TRZBasicStateDispatcher* RZStateDispatcherAt(int32_t AIndex);

} // namespace Korvane
