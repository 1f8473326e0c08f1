#include "MZMQTTClient.h"

#include "System.PackageInfo.h"

namespace Korvane {

namespace {
const char* const MQTTUnit = "MZMQTTClient";
constexpr uint32_t kMaxRemainingLength = 268435455;
} // namespace

TBytes UTF8EncodeToBytes(const String& AText) {
  if (AText.size() > 65535) throw EMZMQTTError("String too long");
  TBytes out = IntToMSBLSB(uint16_t(AText.size()));
  out.insert(out.end(), AText.begin(), AText.end());
  return out;
}

TBytes IntToMSBLSB(uint16_t AValue) { return {uint8_t(AValue >> 8), uint8_t(AValue & 0xFF)}; }

uint16_t MSBLSBToInt(const TBytes& ABytes) {
  return ABytes.size() < 2 ? 0 : uint16_t((uint16_t(ABytes[0]) << 8) | ABytes[1]);
}

TBytes RLIntToBytes(uint32_t ACount) {
  if (ACount > kMaxRemainingLength) throw EMZMQTTError("Packet too large");
  TBytes out;
  do {
    uint8_t digit = uint8_t(ACount % 128);
    ACount /= 128;
    if (ACount > 0) digit |= 0x80;
    out.push_back(digit);
  } while (ACount > 0);
  return out;
}

bool ExtractUTF8String(TBytes& ABytes, String& AText) {
  if (ABytes.size() < 2) return false;
  const size_t length = MSBLSBToInt(ABytes);
  if (ABytes.size() < 2 + length) return false;
  AText.assign(ABytes.begin() + 2, ABytes.begin() + 2 + ptrdiff_t(length));
  ABytes.erase(ABytes.begin(), ABytes.begin() + 2 + ptrdiff_t(length));
  return true;
}

uint8_t GetDWordBits(uint8_t ABits, uint16_t AIndex) {
  const uint8_t first = uint8_t(AIndex >> 8), width = uint8_t(AIndex & 0xFF);
  return uint8_t((ABits >> first) & ((1u << width) - 1));
}

void SetDWordBits(uint8_t& ABits, uint16_t AIndex, uint8_t AValue) {
  const uint8_t first = uint8_t(AIndex >> 8), width = uint8_t(AIndex & 0xFF);
  const uint32_t mask = (1u << width) - 1;
  Assert(AValue <= mask, MQTTUnit, 0);
  ABits = uint8_t((ABits & ~(mask << first)) | (uint32_t(AValue) << first));
}

uint16_t MZMQTTTakeID(uint16_t& ACounter) {
  if (ACounter == 0) ACounter = 1;
  const uint16_t id = ACounter;
  ACounter = ACounter == 65535 ? 1 : uint16_t(ACounter + 1);
  return id;
}

// ---------------------------------------------------------------------------
// Packets

KV_CLASS_IMPL(TMZMQTTPacket)

void TMZMQTTPacket::BeforeDestruction() {
  if (FRetryTimer) {
    FRetryTimer->SetEnabled(false);
    FRetryTimer = nullptr;
  }
  inherited::BeforeDestruction();
}

TBytes TMZMQTTPacket::GetData() {
  const TBytes body = Body();
  if (body.size() > kMaxRemainingLength) throw EMZMQTTError("Packet too large");
  TBytes out{FFixedHeader.load()};
  const TBytes length = RLIntToBytes(uint32_t(body.size()));
  out.insert(out.end(), length.begin(), length.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

void TMZMQTTPacket::StartRetry(uint32_t AIntervalMs, bool ADup, const TProc<IMZMQTTPacket*>& AOnRetry) {
  FRetryTimer = Ref<IRelaxedTimer>(TRelaxedTimer::Create(AIntervalMs, [this, ADup, AOnRetry] {
    if (ADup) FFixedHeader.fetch_or(0x08);
    if (AOnRetry) AOnRetry(this);
  }));
}

KV_CLASS_IMPL(TMZMQTTPayloadPacket)

TBytes TMZMQTTPayloadPacket::Body() {
  TBytes body = FBytes;
  for (const String& s : FPayload) {
    const TBytes field = UTF8EncodeToBytes(s);
    body.insert(body.end(), field.begin(), field.end());
  }
  return body;
}

KV_CLASS_IMPL(TMZMQTTConnectPacket)

TMZMQTTConnectPacket::TMZMQTTConnectPacket(bool ACleanSession, uint16_t AKeepAliveInterval, TMZMQTTVersion AVersion,
                                           const String& AClientID, const String& AUserName,
                                           const String& APassword, const TMZMQTTWill& AWill,
                                           const TProc<uint8_t>& AOnResponse)
    : TMZMQTTPayloadPacket(0x10), FOnResponse(AOnResponse) {
  AddField(String(AVersion == V3_1_1 ? "MQTT" : "MQIsdp"));
  AddField(uint8_t(AVersion == V3_1_1 ? 4 : 3));
  const bool will = !AWill.Topic.empty(), user = !AUserName.empty(), password = user && !APassword.empty();
  uint8_t flags = 0;
  if (ACleanSession) SetDWordBits(flags, 0x101, 1);
  if (will) {
    SetDWordBits(flags, 0x201, 1);
    SetDWordBits(flags, 0x302, uint8_t(AWill.Delivery));
  }
  if (password) SetDWordBits(flags, 0x601, 1);
  if (user) SetDWordBits(flags, 0x701, 1);
  AddField(flags);
  AddField(IntToMSBLSB(AKeepAliveInterval));
  FPayload.push_back(AClientID);
  if (will) {
    FPayload.push_back(AWill.Topic);
    FPayload.push_back(AWill.Message);
  }
  if (user) FPayload.push_back(AUserName);
  if (password) FPayload.push_back(APassword);
}

bool TMZMQTTConnectPacket::IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) {
  if (AMessageType != 2) return false;
  if (FOnResponse) FOnResponse(AMessageBody.size() > 1 ? AMessageBody[1] : uint8_t(0));
  return true;
}

KV_CLASS_IMPL(TMZMQTTPublishPacket)

TMZMQTTPublishPacket::TMZMQTTPublishPacket(const String& ATopic, const String& APayload, TMZMQTTDelivery ADelivery,
                                           uint16_t& APacketID, uint32_t ARetryInterval, bool ARetain,
                                           const TProc<IMZMQTTPacket*>& AOnRetry, const TProc<uint16_t>& AOnRelease)
    : TMZMQTTPayloadPacket(uint8_t(0x30 | (uint8_t(ADelivery) << 1) | (ARetain ? 1 : 0))), FOnRelease(AOnRelease) {
  if (APayload.size() > kMaxRemainingLength) throw EMZMQTTError("Packet too large");
  AddField(ATopic);
  if (ADelivery != OnceOrLess) {
    FPacketID = MZMQTTTakeID(APacketID);
    AddField(IntToMSBLSB(FPacketID));
  }
  AddField(TBytes(APayload.begin(), APayload.end()));
  if (ADelivery != OnceOrLess) StartRetry(ARetryInterval, true, AOnRetry);
}

bool TMZMQTTPublishPacket::IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) {
  const uint8_t qos = GetDWordBits(FixedHeader(), 0x102);
  if (qos == 1) return AMessageType == 4 && HasID(AMessageBody, FPacketID);
  if (qos == 2 && AMessageType == 5 && HasID(AMessageBody, FPacketID)) {
    if (FOnRelease) FOnRelease(FPacketID);
    return true;
  }
  return false;
}

KV_CLASS_IMPL(TMZMQTTPublishAckPacket)
TMZMQTTPublishAckPacket::TMZMQTTPublishAckPacket(uint16_t APacketID) : TMZMQTTPayloadPacket(0x40) {
  AddField(IntToMSBLSB(APacketID));
}

KV_CLASS_IMPL(TMZMQTTPublishReceivedPacket)
TMZMQTTPublishReceivedPacket::TMZMQTTPublishReceivedPacket(uint16_t APacketID, TMZMQTTVersion AVersion,
                                                           uint32_t ARetryInterval,
                                                           const TProc<IMZMQTTPacket*>& AOnRetry,
                                                           const TProc<uint16_t>& AOnComplete)
    : TMZMQTTPayloadPacket(0x50), FPacketID(APacketID), FOnComplete(AOnComplete) {
  AddField(IntToMSBLSB(APacketID));
  StartRetry(ARetryInterval, AVersion == V3_1, AOnRetry);
}

bool TMZMQTTPublishReceivedPacket::IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) {
  if (AMessageType != 6 || !HasID(AMessageBody, FPacketID)) return false;
  if (FOnComplete) FOnComplete(FPacketID);
  return true;
}

KV_CLASS_IMPL(TMZMQTTPublishCompleted)
TMZMQTTPublishCompleted::TMZMQTTPublishCompleted(uint16_t APacketID) : TMZMQTTPayloadPacket(0x70) {
  AddField(IntToMSBLSB(APacketID));
}

KV_CLASS_IMPL(TMZMQTTReleasePacket)
TMZMQTTReleasePacket::TMZMQTTReleasePacket(uint16_t APacketID, TMZMQTTVersion AVersion, uint32_t ARetryInterval,
                                           const TProc<IMZMQTTPacket*>& AOnRetry)
    : TMZMQTTPayloadPacket(0x62), FPacketID(APacketID) {
  AddField(IntToMSBLSB(APacketID));
  StartRetry(ARetryInterval, AVersion == V3_1, AOnRetry);
}

bool TMZMQTTReleasePacket::IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) {
  return AMessageType == 7 && HasID(AMessageBody, FPacketID);
}

KV_CLASS_IMPL(TMZMQTTSubscribePacket)
TMZMQTTSubscribePacket::TMZMQTTSubscribePacket(const std::vector<std::pair<String, TMZMQTTDelivery>>& AList,
                                               uint16_t& APacketID, TMZMQTTVersion AVersion, uint32_t ARetryInterval,
                                               const TProc<IMZMQTTPacket*>& AOnRetry)
    : TMZMQTTPayloadPacket(0x82), FPacketID(MZMQTTTakeID(APacketID)) {
  AddField(IntToMSBLSB(FPacketID));
  for (const auto& [topic, delivery] : AList) {
    AddField(topic);
    AddField(uint8_t(delivery));
  }
  StartRetry(ARetryInterval, AVersion == V3_1, AOnRetry);
}

bool TMZMQTTSubscribePacket::IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) {
  return AMessageType == 9 && HasID(AMessageBody, FPacketID);
}

KV_CLASS_IMPL(TMZMQTTUnsubscribePacket)
TMZMQTTUnsubscribePacket::TMZMQTTUnsubscribePacket(const std::vector<String>& ATopics, uint16_t& APacketID)
    : TMZMQTTPayloadPacket(0xA2), FPacketID(MZMQTTTakeID(APacketID)) {
  AddField(IntToMSBLSB(FPacketID));
  for (const String& topic : ATopics) AddField(topic);
}

bool TMZMQTTUnsubscribePacket::IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) {
  return AMessageType == 11 && HasID(AMessageBody, FPacketID);
}

KV_CLASS_IMPL(TMZMQTTPingRequestPacket)
KV_CLASS_IMPL(TMZMQTTDisconnectPacket)

// ---------------------------------------------------------------------------
// Reading

TMZMQTTReadResult MZMQTTReadPacket(TBytes& ABuffer, uint32_t AMaxPacketSize, uint8_t& AType, uint8_t& AFlags,
                                   TBytes& ABody) {
  if (ABuffer.size() < 2) return mrIncomplete;
  uint64_t length = 0, multiplier = 1;
  size_t at = 1;
  for (;;) {
    if (at >= ABuffer.size()) return mrIncomplete;
    const uint8_t b = ABuffer[at++];
    length += uint64_t(b & 0x7F) * multiplier;
    if (!(b & 0x80)) break;
    if (at - 1 >= 4) return mrBadPacketSize; // a fourth length byte that asks for a fifth
    multiplier *= 128;
  }
  if (length > AMaxPacketSize) return mrBadPacketSize;
  if (ABuffer.size() < at + length) return mrIncomplete;
  AType = uint8_t(ABuffer[0] >> 4);
  AFlags = uint8_t(ABuffer[0] & 0x0F);
  ABody.assign(ABuffer.begin() + ptrdiff_t(at), ABuffer.begin() + ptrdiff_t(at + length));
  ABuffer.erase(ABuffer.begin(), ABuffer.begin() + ptrdiff_t(at + length));
  return mrPacket;
}

bool MZMQTTReadPublish(uint8_t AFlags, const TBytes& ABody, uint16_t& AID, String& ATopic, String& APayload) {
  TBytes rest = ABody;
  if (!ExtractUTF8String(rest, ATopic)) return false;
  AID = 0;
  if (GetDWordBits(AFlags, 0x102) > 0) {
    if (rest.size() < 2) return false;
    AID = MSBLSBToInt(rest);
    rest.erase(rest.begin(), rest.begin() + 2);
  }
  APayload.assign(rest.begin(), rest.end());
  return true;
}

namespace {
std::vector<String> Levels(const String& AText) {
  std::vector<String> out{String()};
  for (char c : AText) {
    if (c == '/') out.emplace_back();
    else out.back() += c;
  }
  return out;
}
} // namespace

bool MZMQTTTopicMatches(const String& AFilter, const String& ATopic) {
  if (AFilter.empty() || ATopic.empty()) return false;
  if (ATopic[0] == '$' && (AFilter[0] == '+' || AFilter[0] == '#')) return false;
  const std::vector<String> filter = Levels(AFilter), topic = Levels(ATopic);
  for (size_t i = 0; i < filter.size(); ++i) {
    if (filter[i] == "#") return i + 1 == filter.size();
    if (i >= topic.size()) return false;
    if (filter[i] != "+" && filter[i] != topic[i]) return false;
  }
  return filter.size() == topic.size();
}

KV_REGISTER_PKG(MZMQTTClient::RegisterPkg)
void MZMQTTClient::RegisterPkg() {}

} // namespace Korvane
