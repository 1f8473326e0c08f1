#include "MZMQTTClient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Korvane.DataProtection.h"
#include "Korvane.Design.Components.h"
#include "Korvane.MainThread.h"
#include "MZBasicComponent.h"
#include "MZServerSocket.h"
#include "System.KeepAlive.h"
#include "System.PackageInfo.h"
#include "System.Published.h"

namespace Korvane {

// The exceptions of MZMQTTClient.h.
KV_EXCEPTION_IMPL(EMZMQTTError)

namespace {
const char* const MQTTUnit = "MZMQTTClient";
constexpr uint32_t kMaxRemainingLength = 268435455;
// The most bytes a string field's 2-byte length can give.
constexpr size_t kMaxStringLength = 65535;
} // namespace

TBytes UTF8EncodeToBytes(const String& AText) {
  if (AText.size() > kMaxStringLength) throw EMZMQTTError("String too long");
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

void TMZMQTTPacket::HoldRetry() {
  if (FRetryTimer) FRetryTimer->SetEnabled(false);
}

void TMZMQTTPacket::ResumeRetry() {
  if (FRetryDup) FFixedHeader.fetch_or(0x08);
  if (FRetryTimer) FRetryTimer->SetEnabled(true);
}

void TMZMQTTPacket::StartRetry(uint32_t AIntervalMs, bool ADup, const TProc<IMZMQTTPacket*>& AOnRetry) {
  FRetryDup = ADup;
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
                                               const TProc<IMZMQTTPacket*>& AOnRetry,
                                               const TProc<const String&>& AOnRefused)
    : TMZMQTTPayloadPacket(0x82), FPacketID(MZMQTTTakeID(APacketID)), FOnRefused(AOnRefused) {
  AddField(IntToMSBLSB(FPacketID));
  for (const auto& [topic, delivery] : AList) {
    AddField(topic);
    AddField(uint8_t(delivery));
    FFilters.push_back(topic);
  }
  StartRetry(ARetryInterval, AVersion == V3_1, AOnRetry);
}

// The SUBACK's return codes follow its identifier, one a filter in order.
bool TMZMQTTSubscribePacket::IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) {
  if (AMessageType != 9 || !HasID(AMessageBody, FPacketID)) return false;
  if (FOnRefused)
    for (size_t i = 0; i < FFilters.size() && i + 2 < AMessageBody.size(); ++i)
      if (AMessageBody[i + 2] == 0x80) FOnRefused(FFilters[i]);
  return true;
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

TMZMQTTReadResult MZMQTTReadPacket(const TBytes& ABuffer, size_t& AAt, uint32_t AMaxPacketSize, uint8_t& AType,
                                   uint8_t& AFlags, TBytes& ABody) {
  const size_t first = AAt;
  if (first > ABuffer.size() || ABuffer.size() - first < 2) return mrIncomplete;
  uint64_t length = 0, multiplier = 1;
  size_t at = first + 1;
  for (;;) {
    if (at >= ABuffer.size()) return mrIncomplete;
    const uint8_t b = ABuffer[at++];
    length += uint64_t(b & 0x7F) * multiplier;
    if (!(b & 0x80)) break;
    if (at - first - 1 >= 4) return mrBadPacketSize; // a fourth length byte that asks for a fifth
    multiplier *= 128;
  }
  if (length > AMaxPacketSize) return mrBadPacketSize;
  if (ABuffer.size() - at < length) return mrIncomplete;
  AType = uint8_t(ABuffer[first] >> 4);
  AFlags = uint8_t(ABuffer[first] & 0x0F);
  ABody.assign(ABuffer.begin() + ptrdiff_t(at), ABuffer.begin() + ptrdiff_t(at + length));
  AAt = at + size_t(length);
  return mrPacket;
}

TMZMQTTReadResult MZMQTTReadPacket(TBytes& ABuffer, uint32_t AMaxPacketSize, uint8_t& AType, uint8_t& AFlags,
                                   TBytes& ABody) {
  size_t at = 0;
  const TMZMQTTReadResult r = MZMQTTReadPacket(ABuffer, at, AMaxPacketSize, AType, AFlags, ABody);
  if (r == mrPacket) ABuffer.erase(ABuffer.begin(), ABuffer.begin() + ptrdiff_t(at));
  return r;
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

namespace {
// Whether a topic, filter or client identifier is text a broker takes:
// well-formed UTF-8 (no
// overlong form, surrogate or code point above U+10FFFF) without U+0000,
// the control characters (U+0001-U+001F, U+007F-U+009F) or a non-character.
// A broker ends the link of a client that sends anything else.
bool WellFormedText(const String& AText) {
  const auto* p = reinterpret_cast<const uint8_t*>(AText.data());
  const size_t n = AText.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b = p[i];
    uint32_t code = 0;
    size_t length = 0;
    if (b < 0x80) code = b, length = 1;
    else if ((b & 0xE0) == 0xC0) code = b & 0x1Fu, length = 2;
    else if ((b & 0xF0) == 0xE0) code = b & 0x0Fu, length = 3;
    else if ((b & 0xF8) == 0xF0) code = b & 0x07u, length = 4;
    else return false;
    if (n - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i + k] & 0x3Fu);
    }
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code <= 0x1F || (code >= 0x7F && code <= 0x9F)) return false;
    if ((code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE) return false;
    i += length;
  }
  return true;
}
} // namespace

bool MZMQTTValidFilter(const String& AFilter) {
  if (AFilter.empty() || AFilter.size() > kMaxStringLength || !WellFormedText(AFilter)) return false;
  const std::vector<String> levels = Levels(AFilter);
  for (size_t i = 0; i < levels.size(); ++i) {
    const String& level = levels[i];
    if (level == "+" || (level == "#" && i + 1 == levels.size())) continue;
    if (level.find_first_of("+#") != String::npos) return false;
  }
  return true;
}

bool MZMQTTValidTopicName(const String& ATopic) {
  return !ATopic.empty() && ATopic.size() <= kMaxStringLength && ATopic.find_first_of("+#") == String::npos &&
         WellFormedText(ATopic);
}

// ---------------------------------------------------------------------------
// The client component

KV_PUBLISHED_TYPE(TMZMQTTDelivery) { Published.Names({"OnceOrLess", "OnceOrMore", "OnceOnly"}); }
KV_PUBLISHED_TYPE(TMZMQTTVersion) { Published.Names({"V3_1", "V3_1_1"}); }

KV_CLASS_IMPL(TMZMQTTClientWill)
KV_PUBLISHED(TMZMQTTClientWill) {
  Published.Unit(MQTTUnit)
      .Property("Topic", &TMZMQTTClientWill::Topic, &TMZMQTTClientWill::SetTopic)
      .Default(String())
      .Property("Message", &TMZMQTTClientWill::Message, &TMZMQTTClientWill::SetMessage)
      .Default(String())
      .Property("Delivery", &TMZMQTTClientWill::Delivery, &TMZMQTTClientWill::SetDelivery)
      .Default(OnceOrLess);
}

void TMZMQTTClientWill::Assign(TPersistent* ASource) {
  if (auto* will = dynamic_cast<TMZMQTTClientWill*>(ASource)) {
    SetTopic(will->Topic());
    SetMessage(will->Message());
    SetDelivery(will->Delivery());
  } else {
    inherited::Assign(ASource);
  }
}

TMZMQTTWill TMZMQTTClientWill::Value() const { return TMZMQTTWill{Topic(), Message(), Delivery()}; }

KV_CLASS_IMPL(TMZMQTTBasicTopic)
KV_PUBLISHED(TMZMQTTBasicTopic) {
  Published.Unit(MQTTUnit)
      .Attr<PersistentCollectionAttribute>(TMZMQTTTopics::ClassInfo())
      .Property("Enabled", &TMZMQTTBasicTopic::Enabled, &TMZMQTTBasicTopic::SetEnabled)
      .Default(true)
      .Property("Topic", &TMZMQTTBasicTopic::Topic, &TMZMQTTBasicTopic::SetTopic)
      .Default(String())
      .Property("Retain", &TMZMQTTBasicTopic::Retain, &TMZMQTTBasicTopic::SetRetain)
      .Default(true);
}

void TMZMQTTBasicTopic::SetEnabled(bool AValue) {
  if (FLock->GetAccess()->Setter(FEnabled, AValue)) EnableChanged();
}

TMZMQTTClient* TMZMQTTBasicTopic::Client() { return dynamic_cast<TMZMQTTClient*>(GetOwnerComponent()); }

KV_CLASS_IMPL(TMZMQTTTopics)
KV_PUBLISHED(TMZMQTTTopics) { Published.Unit(MQTTUnit); }

KV_CLASS_IMPL(TMZMQTTBasicReadTextTopic)
KV_PUBLISHED(TMZMQTTBasicReadTextTopic) {
  Published.Unit(MQTTUnit)
      .Property("ReciveDelivery", &TMZMQTTBasicReadTextTopic::ReciveDelivery,
                &TMZMQTTBasicReadTextTopic::SetReciveDelivery)
      .Default(OnceOrLess)
      .Property("Synchronize", &TMZMQTTBasicReadTextTopic::Synchronize, &TMZMQTTBasicReadTextTopic::SetSynchronize)
      .Default(false)
      .Property("OnValueReceived", &TMZMQTTBasicReadTextTopic::OnValueReceived,
                &TMZMQTTBasicReadTextTopic::SetOnValueReceived);
}

bool TMZMQTTBasicReadTextTopic::NeedsSubscription(TMZMQTTDelivery& ADelivery) {
  ADelivery = ReciveDelivery();
  return Enabled();
}

void TMZMQTTBasicReadTextTopic::SendPayload(const String& APayload) {
  // A receiver of the pin may free the client or delete this topic: their
  // memory stays until this has left them (the topic's goes first, its pin
  // still reading the client), and no handler follows.
  const TKeepAlive keptClient(Client());
  const TKeepAlive keptTopic(this);
  SetPinValue(APayload);
  if (keptClient.Freed() || keptTopic.Freed()) return;
  const TWYTextEvent event = OnValueReceived();
  if (!event) return;
  if (Synchronize()) {
    TMZMQTTClient* client = Client();
    // Queued under the client's key (its going drops the call); the topic
    // may be removed before the main thread runs it, so it is found again.
    MainThreadExecute(client ? static_cast<const void*>(client) : this, true, [this, client, APayload] {
      if (client && client->Topics()->IndexOf(this) < 0) return;
      if (TWYTextEvent e = OnValueReceived()) e(this, APayload);
    });
  } else {
    event(this, APayload);
  }
}

void TMZMQTTBasicReadTextTopic::EnableChanged() {
  if (TMZMQTTClient* client = Client()) client->TopicEnableChanged(this);
}

void TMZMQTTBasicReadTextTopic::TopicChanged(const String& AOld) {
  if (!Enabled()) return;
  if (TMZMQTTClient* client = Client()) client->TopicFilterChanged(this, AOld);
}

KV_CLASS_IMPL(TMZMQTTReadTextTopic)
KV_PUBLISHED(TMZMQTTReadTextTopic) {
  Published.Unit(MQTTUnit).Property("OutputPin", &TMZMQTTReadTextTopic::OutputPin, &TMZMQTTReadTextTopic::SetOutputPin);
}

TMZMQTTReadTextTopic::TMZMQTTReadTextTopic(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                           const TProc<>& AOnChange)
    : TMZMQTTBasicReadTextTopic(AOwnerProperty, ALock, AOnChange),
      FOutputPin(TRZStringSourcePin::Create(GetOwnerComponent(), Ref<IBasicLock>(FLock.Get()))) {}

KV_CLASS_IMPL(TMZMQTTWriteTextTopic)
KV_PUBLISHED(TMZMQTTWriteTextTopic) {
  Published.Unit(MQTTUnit)
      .Property("InputPin", &TMZMQTTWriteTextTopic::InputPin, &TMZMQTTWriteTextTopic::SetInputPin)
      .Property("SendDelivery", &TMZMQTTWriteTextTopic::SendDelivery, &TMZMQTTWriteTextTopic::SetSendDelivery)
      .Default(OnceOrLess);
}

TMZMQTTWriteTextTopic::TMZMQTTWriteTextTopic(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                             const TProc<>& AOnChange)
    : TMZMQTTBasicTopic(AOwnerProperty, ALock, AOnChange),
      FInputPin(TRZStringSinkPin::Create(GetOwnerComponent(), Ref<IBasicLock>(FLock.Get()),
                                         [this](TRZBasicPin*, const String& AText, bool) { SetValue(AText); })) {}

void TMZMQTTWriteTextTopic::SetValue(const String& AText) {
  FLock->GetAccess()->ExecuteWrite([this] { FHasValue = true; });
  if (!Enabled()) return;
  if (TMZMQTTClient* client = Client()) client->Publish(Topic(), AText, SendDelivery(), Retain());
}

// Only a text that arrived is published: an empty retained publish would
// clear the broker's retained message of the topic.
void TMZMQTTWriteTextTopic::EnableChanged() {
  if (!Enabled() || !FLock->GetAccess()->Getter(FHasValue)) return;
  if (TMZMQTTClient* client = Client()) client->Publish(Topic(), FInputPin->GetValue(), SendDelivery(), Retain());
}

KV_CLASS_IMPL(TMZMQTTReadWriteTextTopic)
KV_PUBLISHED(TMZMQTTReadWriteTextTopic) {
  Published.Unit(MQTTUnit)
      .Property("StatePin", &TMZMQTTReadWriteTextTopic::StatePin, &TMZMQTTReadWriteTextTopic::SetStatePin)
      .Property("SendDelivery", &TMZMQTTReadWriteTextTopic::SendDelivery,
                &TMZMQTTReadWriteTextTopic::SetSendDelivery)
      .Default(OnceOrLess);
}

TMZMQTTReadWriteTextTopic::TMZMQTTReadWriteTextTopic(TPersistent* AOwnerProperty, const Ref<IChangeNotifyLock>& ALock,
                                                     const TProc<>& AOnChange)
    : TMZMQTTBasicReadTextTopic(AOwnerProperty, ALock, AOnChange),
      FStatePin(TRZStringStatePin::Create(GetOwnerComponent(), Ref<IBasicLock>(FLock.Get()),
                                          [this](TRZBasicPin*, const String& AText, bool) { SetValue(AText); })) {}

void TMZMQTTReadWriteTextTopic::SetValue(const String& AText) {
  FLock->GetAccess()->ExecuteWrite([this] { FHasValue = true; });
  if (!Enabled()) return;
  if (TMZMQTTClient* client = Client()) client->Publish(Topic(), AText, SendDelivery(), Retain());
}

// It reads as a read topic does (subscribed or unsubscribed while
// connected), and publishes its value when enabled.
void TMZMQTTReadWriteTextTopic::EnableChanged() {
  TMZMQTTBasicReadTextTopic::EnableChanged();
  if (!Enabled() || !FLock->GetAccess()->Getter(FHasValue)) return;
  if (TMZMQTTClient* client = Client()) client->Publish(Topic(), FStatePin->GetValue(), SendDelivery(), Retain());
}

KV_CLASS_IMPL(TMZMQTTClientRequest)

KV_CLASS_IMPL(TMZMQTTClient)
KV_PUBLISHED(TMZMQTTClient) {
  Published.Unit(MQTTUnit)
      .Property("InputPin", &TMZMQTTClient::InputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("OutputPin", &TMZMQTTClient::OutputPin)
      .Attr<RZPrimaryPinAttribute>()
      .Property("SessionPresentOutputPin", &TMZMQTTClient::SessionPresentOutputPin)
      .Property("ClientID", &TMZMQTTClient::ClientID, &TMZMQTTClient::SetClientID)
      .Default(String())
      .Property("UserName", &TMZMQTTClient::UserName, &TMZMQTTClient::SetUserName)
      .Default(String())
      .Property("Password", &TMZMQTTClient::Password, &TMZMQTTClient::SetPassword)
      .Default(String())
      .Attr<StoredProtectedAttribute>()
      .Property("Will", &TMZMQTTClient::Will, &TMZMQTTClient::SetWill)
      .Property("RetryInterval", &TMZMQTTClient::RetryInterval, &TMZMQTTClient::SetRetryInterval)
      .Default(10000u)
      .Property("KeepAliveInterval", &TMZMQTTClient::KeepAliveInterval, &TMZMQTTClient::SetKeepAliveInterval)
      .Default(10u)
      .Limits(1u, 200u)
      .Property("Version", &TMZMQTTClient::Version, &TMZMQTTClient::SetVersion)
      .Default(V3_1)
      .Property("CleanSession", &TMZMQTTClient::CleanSession, &TMZMQTTClient::SetCleanSession)
      .Default(true)
      .Property("MaxPacketSize", &TMZMQTTClient::MaxPacketSize, &TMZMQTTClient::SetMaxPacketSize)
      .Default(1024u * 1024u)
      .Property("Topics", &TMZMQTTClient::Topics, &TMZMQTTClient::SetTopics)
      .Property("OnError", &TMZMQTTClient::OnError, &TMZMQTTClient::SetOnError)
      .Property("OnWarning", &TMZMQTTClient::OnWarning, &TMZMQTTClient::SetOnWarning)
      .Property("OnConnected", &TMZMQTTClient::OnConnected, &TMZMQTTClient::SetOnConnected)
      .Property("OnDisconnected", &TMZMQTTClient::OnDisconnected, &TMZMQTTClient::SetOnDisconnected);
}

namespace {
constexpr size_t kMaxHeldPublishes = 1000;

String NewClientID(TMZMQTTVersion AVersion) {
  const TGUID guid = CreateGUID();
  uint8_t bytes[16];
  std::memcpy(bytes, &guid.D1, 4);
  std::memcpy(bytes + 4, &guid.D2, 2);
  std::memcpy(bytes + 6, &guid.D3, 2);
  std::memcpy(bytes + 8, guid.D4, 8);
  String out;
  for (int32_t half = 0; half < 2; ++half) {
    uint64_t value = 0;
    for (int32_t i = 7; i >= 0; --i) value = (value << 8) | bytes[half * 8 + i];
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    out += text;
  }
  return AVersion == V3_1 ? out.substr(0, 23) : out;
}
} // namespace

TMZMQTTClient::TMZMQTTClient(TComponent* AOwner) : TLockComponent(AOwner) {
  const Ref<IBasicLock> lock(FLock.Get());
  FOutputPin = TWYRZBinarySourcePin::Create(this, lock, Ref<IBasicLock>(), TRZNotifyEvent([](WY_RZ_HANDLER_ARGS) {
                                              (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType,
                                                  (void)AOperation, (void)AState;
                                              return TRZNotifyResult(false);
                                            }));
  FOutputPin->SetName("OutputPin");
  FInputPin = TWYRZBinarySinkPin::Create(this, lock, TRZNotifyEvent([this](WY_RZ_HANDLER_ARGS) {
                                           return SinkDispatch(APin, AOtherPin, AHandler, ADataType, AOperation,
                                                               AState);
                                         }));
  FInputPin->SetName("InputPin");
  FOutputPin->AddFunctionSource(FInputPin.Get());
  FSessionPresentOutputPin = TRZBoolSourcePin::Create(this, lock);
  FSessionPresentOutputPin->SetName("SessionPresentOutputPin");
  FKeepAliveTimer = Ref<IRelaxedTimer>(TRelaxedTimer::Create(1000, [this] {
    Ref<IMZMQTTPacket> ping(static_cast<IMZMQTTPacket*>(TMZMQTTPingRequestPacket::Create()));
    SendPacket(ping.Get());
  }, false));
  FDisconnectTimer = Ref<IRelaxedTimer>(TRelaxedTimer::Create(1000, [this] { KeepAliveTimedOut(); }, false));
}

void TMZMQTTClient::BeforeDestruction() {
  FKeepAliveTimer->SetEnabled(false);
  FDisconnectTimer->SetEnabled(false);
  {
    std::deque<Ref<TMZMQTTClientRequest>> requests;
    {
      std::lock_guard guard(FStateMutex);
      requests.swap(FRequests);
    }
  }
  FInputPin->Disconnect();
  FOutputPin->Disconnect();
  FSessionPresentOutputPin->Disconnect();
  RemoveMainThreadExecute(this);
  inherited::BeforeDestruction();
}

namespace {
// Whether AOperation is a server socket's operation answering I (a
// connection opened or closed).
template <class I> bool IsSocketOperation(const Ref<IRZNotifyOperation>& AOperation) {
  auto* carrier = RZOperationAs<TMZSocketOperationCarrier>(AOperation);
  return carrier && carrier->Value.Query<I>();
}
} // namespace

TRZNotifyResult TMZMQTTClient::SinkDispatch(WY_RZ_HANDLER_ARGS) {
  (void)APin, (void)AOtherPin, (void)AHandler, (void)ADataType, (void)AState;
  // Behind a server socket a link is a connection: its opening is the start
  // of one, its close the end.
  if (RZIsOperation<TRZStartSampleRateOperation>(AOperation) ||
      IsSocketOperation<IMZSocketConnectOperation>(AOperation)) {
    // A start is a new link: what the last one left is gone, but for the
    // publishes waiting for a connection.
    ResetState(true);
    Connect();
  } else if (RZIsOperation<TRZStopOperation>(AOperation)) {
    Disconnect();
  } else if (RZIsOperation<TRZEndStopOperation>(AOperation) ||
             IsSocketOperation<IMZSocketDisconnectOperation>(AOperation)) {
    // The link has ended: nothing to tell the broker over it, but the
    // session it carried ended with it.
    const bool wasConnected = IsConnected();
    ResetState(true);
    if (wasConnected) QueueDisconnected();
  } else if (Ref<IWYDataBuffer> data; MZReceivedBytes(AOperation, data) && data) {
    ParseData(data);
  }
  return false;
}

void TMZMQTTClient::Error(const String& AMessage, uint32_t ACode) {
  MZQueueError(this, [this] { return OnError(); }, AMessage, ACode);
}

void TMZMQTTClient::Warning(const String& AMessage) {
  MainThreadExecute(this, true, [this, AMessage] {
    if (TWYWarningEvent event = OnWarning()) event(this, AMessage, 0);
  });
}

void TMZMQTTClient::SendPacket(IMZMQTTPacket* APacket) {
  const TBytes data = APacket->GetData();
  FOutputPin->SubmitBuffer(Ref<IWYBlockBuffer>(TWYBlockBuffer::CreateArray(data)).As<IWYData>());
}

void TMZMQTTClient::SendResponsePacket(IMZMQTTPacket* APacket) {
  {
    std::lock_guard guard(FStateMutex);
    FRequests.push_back(Ref<TMZMQTTClientRequest>(TMZMQTTClientRequest::Create(Ref<IMZMQTTPacket>(APacket))));
  }
  SendPacket(APacket);
}

bool TMZMQTTClient::IsConnected() {
  std::lock_guard guard(FStateMutex);
  return FConnected;
}

bool TMZMQTTClient::IsConnecting() {
  std::lock_guard guard(FStateMutex);
  return !FRequests.empty();
}

String TMZMQTTClient::LastClientID() {
  std::lock_guard guard(FStateMutex);
  return FLastClientID;
}

// The component's properties are read before the state lock is taken (the
// topics' pins publish under the component's lock).
void TMZMQTTClient::Connect() {
  const uint32_t keepAlive = KeepAliveInterval();
  const TMZMQTTVersion version = Version();
  const bool clean = CleanSession();
  String id = ClientID();
  if (id.empty()) {
    // The broker keeps a session under its identifier: without CleanSession
    // the one made for the first link serves the later ones, or each link
    // would begin a session afresh and what the last one left be lost.
    std::lock_guard guard(FStateMutex);
    if (clean || FMadeClientID.empty() || (version == V3_1 && FMadeClientID.size() > 23))
      FMadeClientID = NewClientID(version);
    id = FMadeClientID;
  }
  const String user = UserName(), password = Password();
  const TMZMQTTWill will = FWill->Value();
  // A field its 2-byte length cannot hold would leave a CONNECT that can
  // never be written: reported, and nothing sent (Connect works again).
  const std::pair<const char*, const String*> fields[] = {
      {"ClientID", &id}, {"UserName", &user}, {"Password", &password},
      {"Will Topic", &will.Topic}, {"Will Message", &will.Message}};
  const char* tooLong = nullptr;
  for (const auto& [name, text] : fields)
    if (!tooLong && text->size() > kMaxStringLength) tooLong = name;
  // A broker closes the link at once, without a CONNACK, for a will topic
  // it would not take for a publish.
  // So it does for a client identifier (and, with 3.1.1, a user name) that
  // is not well-formed text.
  const char* bad = nullptr;
  const String* badText = nullptr;
  if (!will.Topic.empty() && !MZMQTTValidTopicName(will.Topic)) bad = "Will Topic", badText = &will.Topic;
  else if (!WellFormedText(id)) bad = "ClientID", badText = &id;
  else if (version == V3_1_1 && !WellFormedText(user)) bad = "UserName", badText = &user;
  if (tooLong || bad) {
    if (!IsConnected() && !IsConnecting())
      Error(tooLong ? String(tooLong) + " too long (above 65535 bytes): not connected"
                    : "Bad " + String(bad) + ": " + *badText + ": not connected",
            0);
    return;
  }
  Ref<IMZMQTTPacket> connect;
  {
    std::lock_guard guard(FStateMutex);
    if (FConnected || !FRequests.empty()) return;
    FLastClientID = id;
    FIgnoreInput = false;
    FReceivedData.clear();
    FReceivedAt = 0;
    connect = Ref<IMZMQTTPacket>(static_cast<IMZMQTTPacket*>(TMZMQTTConnectPacket::Create(
        clean, uint16_t(keepAlive), version, id, user, password, will, TProc<uint8_t>([this, keepAlive](uint8_t ACode) {
          if (ACode != 0) return;
          FKeepAliveTimer->SetInterval(uint32_t(std::lround(keepAlive * 0.8)) * 1000u);
          FKeepAliveTimer->SetEnabled(true);
        }))));
  }
  SendResponsePacket(connect.Get());
  FDisconnectTimer->SetInterval(keepAlive * 5000u + 2000u);
  FDisconnectTimer->SetEnabled(true);
}

// Drops the link's state (the held publishes too unless AKeepHeld); the
// caller holds no packet of it. Without CleanSession the broker keeps the
// session, so the messages received and awaiting their PUBREL are kept too:
// the broker may send one of them again on the next link.
void TMZMQTTClient::ResetState(bool AKeepHeld) {
  const bool keepSession = !CleanSession();
  std::deque<Ref<TMZMQTTClientRequest>> requests;
  std::vector<Ref<TMZMQTTClientRequest>> inFlight;
  {
    std::lock_guard guard(FStateMutex);
    FConnected = false;
    FReceivedData.clear();
    FReceivedData.shrink_to_fit();
    FReceivedAt = 0;
    if (!AKeepHeld) FHeld.clear();
    if (!keepSession) FAwaitingRelease.clear();
    requests.swap(FRequests);
    if (keepSession && AKeepHeld) {
      // The session's unacknowledged messages stay for the next link.
      for (Ref<TMZMQTTClientRequest>& r : requests) {
        IMZMQTTPacket* packet = r->Packet().Get();
        if (dynamic_cast<TMZMQTTPublishPacket*>(packet) || dynamic_cast<TMZMQTTReleasePacket*>(packet)) {
          inFlight.push_back(r);
          FInFlight.push_back(r);
        }
      }
    } else {
      requests.insert(requests.end(), FInFlight.begin(), FInFlight.end());
      FInFlight.clear();
    }
  }
  FKeepAliveTimer->SetEnabled(false);
  FDisconnectTimer->SetEnabled(false);
  for (const Ref<TMZMQTTClientRequest>& r : inFlight)
    if (auto* packet = dynamic_cast<TMZMQTTPacket*>(r->Packet().Get())) packet->HoldRetry();
  // The packets (and their resend timers) go here, outside the state lock.
  inFlight.clear();
  requests.clear();
}

void TMZMQTTClient::Disconnect() {
  Ref<IMZMQTTPacket> packet(static_cast<IMZMQTTPacket*>(TMZMQTTDisconnectPacket::Create()));
  SendPacket(packet.Get());
  ResetState();
  QueueDisconnected();
}

// Nothing came from the broker within the keep-alive limit: a link cut
// without a close (the broker's host gone, a cable pulled) never ends on its
// own, and a client socket takes no stop, so the session ends here, as at
// a protocol error, and later publishes are held for the next link.
void TMZMQTTClient::KeepAliveTimedOut() {
  const bool wasConnected = IsConnected();
  Error("Keep Alive Timeout", 0);
  FOutputPin->Stop();
  ResetState(true);
  {
    std::lock_guard guard(FStateMutex);
    FIgnoreInput = true;
  }
  if (wasConnected) QueueDisconnected();
}

void TMZMQTTClient::QueueDisconnected() {
  if (OnDisconnected())
    MainThreadExecute(this, true, [this] {
      if (TNotifyEvent event = OnDisconnected()) event(this);
    });
}

void TMZMQTTClient::ProtocolError(const String& AMessage) {
  Error(AMessage, 0);
  Ref<IMZMQTTPacket> packet(static_cast<IMZMQTTPacket*>(TMZMQTTDisconnectPacket::Create()));
  SendPacket(packet.Get());
  ResetState();
  std::lock_guard guard(FStateMutex);
  FIgnoreInput = true;
}

void TMZMQTTClient::Publish(const String& ATopic, const String& APayload, TMZMQTTDelivery ADelivery, bool ARetain) {
  if (!MZMQTTValidTopicName(ATopic)) return Error("Bad Topic: " + ATopic, 0);
  // The topic field, the identifier and the payload must fit one remaining
  // length; a longer one could never be written (nor held to be).
  if (2 + ATopic.size() + (ADelivery != OnceOrLess ? 2 : 0) + APayload.size() > kMaxRemainingLength)
    return Error("Packet too large: " + ATopic, 0);
  bool dropped = false, held = false;
  {
    std::lock_guard guard(FStateMutex);
    held = !FConnected;
    if (held) {
      FHeld.push_back(THeldPublish{ATopic, APayload, ADelivery, ARetain});
      dropped = FHeld.size() > kMaxHeldPublishes;
      if (dropped) FHeld.pop_front();
    }
  }
  if (dropped) Warning("Not connected: the oldest held publish was dropped");
  if (!held) SendPublish(ATopic, APayload, ADelivery, ARetain);
}

void TMZMQTTClient::SendPublish(const String& ATopic, const String& APayload, TMZMQTTDelivery ADelivery,
                                bool ARetain) {
  const TMZMQTTVersion version = Version();
  const uint32_t retry = RetryInterval();
  Ref<IMZMQTTPacket> packet;
  {
    std::lock_guard guard(FStateMutex);
    packet = Ref<IMZMQTTPacket>(static_cast<IMZMQTTPacket*>(TMZMQTTPublishPacket::Create(
        ATopic, APayload, ADelivery, FCurrentPacketID, retry, ARetain,
        TProc<IMZMQTTPacket*>([this](IMZMQTTPacket* APacket) { SendPacket(APacket); }),
        TProc<uint16_t>([this, version, retry](uint16_t AID) {
          Ref<IMZMQTTPacket> release(static_cast<IMZMQTTPacket*>(TMZMQTTReleasePacket::Create(
              AID, version, retry, TProc<IMZMQTTPacket*>([this](IMZMQTTPacket* APacket) { SendPacket(APacket); }))));
          SendResponsePacket(release.Get());
        }))));
    if (ADelivery != OnceOrLess)
      FRequests.push_back(Ref<TMZMQTTClientRequest>(TMZMQTTClientRequest::Create(packet)));
  }
  SendPacket(packet.Get());
}

void TMZMQTTClient::Subscribe(const std::vector<std::pair<String, TMZMQTTDelivery>>& AList, uint32_t ARetryInterval) {
  std::vector<std::pair<String, TMZMQTTDelivery>> list;
  for (const auto& entry : AList) {
    if (MZMQTTValidFilter(entry.first)) list.push_back(entry);
    else Error("Bad Topic Filter: " + entry.first, 0);
  }
  if (list.empty()) return;
  const TMZMQTTVersion version = Version();
  Ref<IMZMQTTPacket> packet;
  {
    std::lock_guard guard(FStateMutex);
    packet = Ref<IMZMQTTPacket>(static_cast<IMZMQTTPacket*>(TMZMQTTSubscribePacket::Create(
        list, FCurrentPacketID, version, ARetryInterval,
        TProc<IMZMQTTPacket*>([this](IMZMQTTPacket* APacket) { SendPacket(APacket); }),
        TProc<const String&>([this](const String& AFilter) { Error("Subscription Refused: " + AFilter, 0); }))));
  }
  SendResponsePacket(packet.Get());
}

void TMZMQTTClient::Subscribe(const String& ATopic, TMZMQTTDelivery ADelivery, uint32_t ARetryInterval) {
  Subscribe({{ATopic, ADelivery}}, ARetryInterval);
}

void TMZMQTTClient::Unsubscribe(const std::vector<String>& ATopics, uint32_t ARetryInterval) {
  (void)ARetryInterval; // UNSUBSCRIBE is never resent
  // A filter no broker takes was never subscribed (Subscribe reported it).
  std::vector<String> topics;
  for (const String& topic : ATopics)
    if (MZMQTTValidFilter(topic)) topics.push_back(topic);
  if (topics.empty()) return;
  Ref<IMZMQTTPacket> packet;
  {
    std::lock_guard guard(FStateMutex);
    packet = Ref<IMZMQTTPacket>(static_cast<IMZMQTTPacket*>(TMZMQTTUnsubscribePacket::Create(topics, FCurrentPacketID)));
  }
  SendResponsePacket(packet.Get());
}

void TMZMQTTClient::Unsubscribe(const String& ATopic, uint32_t ARetryInterval) {
  Unsubscribe(std::vector<String>{ATopic}, ARetryInterval);
}

// Whether an enabled read topic other than AExcept subscribes AFilter.
bool TMZMQTTClient::FilterInUse(const String& AFilter, TMZMQTTBasicTopic* AExcept) {
  for (int32_t i = 0; i < FTopics->GetCount(); ++i) {
    TMZMQTTBasicTopic* topic = FTopics->GetItem(i);
    TMZMQTTDelivery delivery = OnceOrLess;
    if (topic != AExcept && topic->NeedsSubscription(delivery) && topic->Topic() == AFilter) return true;
  }
  return false;
}

void TMZMQTTClient::TopicEnableChanged(TMZMQTTBasicReadTextTopic* ATopic) {
  if (!IsConnected()) return;
  if (ATopic->Enabled()) Subscribe(ATopic->Topic(), ATopic->ReciveDelivery(), RetryInterval());
  else if (!FilterInUse(ATopic->Topic(), ATopic)) Unsubscribe(ATopic->Topic(), 10000);
}

void TMZMQTTClient::TopicFilterChanged(TMZMQTTBasicReadTextTopic* ATopic, const String& AOld) {
  if (!IsConnected()) return;
  if (!FilterInUse(AOld, ATopic)) Unsubscribe(AOld, 10000);
  Subscribe(ATopic->Topic(), ATopic->ReciveDelivery(), RetryInterval());
}

// The first request the packet answers goes; IsProcessed runs without the
// state lock, as its answers (PUBREL, PUBCOMP) add requests of their own.
// The requests are taken a few at a time from the oldest on, as a broker
// answers mostly in order: a copy of all of them for each answer made the
// answers to N requests in flight cost N squared.
bool TMZMQTTClient::ProcessRequests(int32_t AType, const TBytes& ABody) {
  constexpr size_t kBatch = 16;
  std::vector<Ref<TMZMQTTClientRequest>> batch;
  Ref<TMZMQTTClientRequest> answered;
  for (size_t at = 0; !answered;) {
    batch.clear();
    {
      std::lock_guard guard(FStateMutex);
      // Requests are added at the end and leave only here (or all at once).
      for (size_t i = at; i < FRequests.size() && batch.size() < kBatch; ++i) batch.push_back(FRequests[i]);
    }
    if (batch.empty()) break;
    at += batch.size();
    for (const Ref<TMZMQTTClientRequest>& r : batch)
      if (r->IsProcessed(AType, ABody)) {
        answered = r;
        break;
      }
  }
  if (answered) {
    std::lock_guard guard(FStateMutex);
    const auto found = std::find_if(FRequests.begin(), FRequests.end(),
                                    [&](const Ref<TMZMQTTClientRequest>& x) { return x.Get() == answered.Get(); });
    if (found != FRequests.end()) FRequests.erase(found);
  }
  const bool processed = bool(answered);
  batch.clear(); // its packet and resend timer go outside the lock
  answered = nullptr;
  return processed;
}

void TMZMQTTClient::ParseData(const Ref<IWYDataBuffer>& ABuffer) {
  std::vector<TMZMQTTTopicDelivery> deliveries;
  String protocolError;
  FDisconnectTimer->Reset();
  const uint32_t limit = MaxPacketSize();
  {
    std::unique_lock guard(FStateMutex);
    if (FIgnoreInput) return;
    const uint8_t* p = ABuffer->ByteRead();
    FReceivedData.insert(FReceivedData.end(), p, p + ABuffer->GetByteSize());
    // The packets are read where the last one ended, and what they took goes
    // once at the end: taking each off the front moved every byte after it,
    // so N packets in one buffer cost N times the buffer.
    struct TCompact {
      TMZMQTTClient* Client;
      std::unique_lock<std::recursive_mutex>& Guard;
      ~TCompact() {
        if (!Guard.owns_lock()) Guard.lock();
        TBytes& data = Client->FReceivedData;
        data.erase(data.begin(), data.begin() + ptrdiff_t(std::min(Client->FReceivedAt, data.size())));
        Client->FReceivedAt = 0;
      }
    } compact{this, guard};
    for (;;) {
      uint8_t type = 0, flags = 0;
      TBytes body;
      const TMZMQTTReadResult r = MZMQTTReadPacket(FReceivedData, FReceivedAt, limit, type, flags, body);
      if (r == mrIncomplete) break;
      if (r == mrBadPacketSize) {
        protocolError = "Bad Packet Size";
        break;
      }
      guard.unlock();
      ProcessPacket(type, flags, body, deliveries);
      guard.lock();
      if (FIgnoreInput) break;
    }
  }
  if (!protocolError.empty()) ProtocolError(protocolError);
  // The main thread may remove, disable or retarget a topic meanwhile: each
  // delivery is made under the topics' lock (the one a removal takes before
  // the item is freed), to a topic still held and still matching. A
  // topic's handler may free the client: its memory stays until the loop has
  // left it, and no delivery follows.
  const TKeepAlive alive(this);
  for (auto& [topic, delivery] : deliveries) {
    if (alive.Freed()) break;
    FLock->GetAccess()->ExecuteRead([&, topic = topic, &delivery = delivery] {
      TMZMQTTDelivery qos = OnceOrLess;
      if (FTopics->IndexOf(topic) >= 0 && topic->NeedsSubscription(qos) &&
          MZMQTTTopicMatches(topic->Topic(), delivery.first))
        topic->SendPayload(delivery.second);
    });
  }
}

void TMZMQTTClient::ProcessPacket(uint8_t AType, uint8_t AFlags, const TBytes& ABody,
                                  std::vector<TMZMQTTTopicDelivery>& ADeliveries) {
  const String size = std::to_string(ABody.size());
  switch (AType) {
  case 2: {
    if (ABody.size() != 2) return ProtocolError("Bad CONNACK Message Size: " + size);
    // A broker answers a CONNECT once: a CONNACK none awaits is ignored, or
    // the read topics would be subscribed again (and their retained
    // messages delivered twice) and the connection reported twice.
    if (!ProcessRequests(2, ABody)) return;
    const uint8_t code = ABody[1];
    if (code != 0) {
      // Refused: the CONNECT is dropped, so a later Connect sends a new one.
      Error("Connection Refused: " + std::to_string(code), 0);
      ResetState();
      return;
    }
    const bool sessionPresent = (ABody[0] & 1) != 0;
    if (!sessionPresent) {
      // A fresh session: no identifier of an earlier one is awaited any more,
      // and the broker may use each for a new message.
      std::lock_guard guard(FStateMutex);
      FAwaitingRelease.clear();
    }
    FSessionPresentOutputPin->SetValue(sessionPresent);
    if (OnConnected())
      MainThreadExecute(this, true, [this] {
        if (TNotifyEvent event = OnConnected()) event(this);
      });
    std::vector<std::pair<String, TMZMQTTDelivery>> subscriptions;
    FLock->GetAccess()->ExecuteRead([&] {
      for (int32_t i = 0; i < FTopics->GetCount(); ++i) {
        TMZMQTTDelivery delivery = OnceOrLess;
        TMZMQTTBasicTopic* topic = FTopics->GetItem(i);
        if (topic->NeedsSubscription(delivery)) subscriptions.emplace_back(topic->Topic(), delivery);
      }
    });
    // What the last link left unacknowledged goes first, as it was sent
    // first; a publish meanwhile is held and follows.
    std::vector<Ref<TMZMQTTClientRequest>> inFlight;
    {
      std::lock_guard guard(FStateMutex);
      inFlight.swap(FInFlight);
      FRequests.insert(FRequests.end(), inFlight.begin(), inFlight.end());
    }
    for (const Ref<TMZMQTTClientRequest>& r : inFlight) {
      if (auto* packet = dynamic_cast<TMZMQTTPacket*>(r->Packet().Get())) packet->ResumeRetry();
      SendPacket(r->Packet().Get());
    }
    inFlight.clear();
    std::deque<THeldPublish> held;
    {
      std::lock_guard guard(FStateMutex);
      FConnected = true;
      held.swap(FHeld);
    }
    if (!subscriptions.empty()) Subscribe(subscriptions, RetryInterval());
    for (const THeldPublish& h : held) SendPublish(h.Topic, h.Payload, h.Delivery, h.Retain);
    return;
  }
  case 3: {
    uint16_t id = 0;
    String topic, payload;
    if (!MZMQTTReadPublish(AFlags, ABody, id, topic, payload)) return;
    const uint8_t qos = GetDWordBits(AFlags, 0x102);
    if (qos == 1) {
      Ref<IMZMQTTPacket> ack(static_cast<IMZMQTTPacket*>(TMZMQTTPublishAckPacket::Create(id)));
      SendPacket(ack.Get());
    } else if (qos == 2) {
      bool repeated = false;
      {
        std::lock_guard guard(FStateMutex);
        repeated = !FAwaitingRelease.insert(id).second;
      }
      if (repeated) {
        // Already delivered: acknowledged again, not delivered twice.
        Ref<IMZMQTTPacket> again(static_cast<IMZMQTTPacket*>(
            TMZMQTTPublishReceivedPacket::Create(id, Version(), 0, nullptr, nullptr)));
        SendPacket(again.Get());
        return;
      }
      Ref<IMZMQTTPacket> received(static_cast<IMZMQTTPacket*>(TMZMQTTPublishReceivedPacket::Create(
          id, Version(), 10000, TProc<IMZMQTTPacket*>([this](IMZMQTTPacket* APacket) { SendPacket(APacket); }),
          TProc<uint16_t>([this](uint16_t AID) {
            {
              std::lock_guard guard(FStateMutex);
              FAwaitingRelease.erase(AID);
            }
            Ref<IMZMQTTPacket> completed(static_cast<IMZMQTTPacket*>(TMZMQTTPublishCompleted::Create(AID)));
            SendPacket(completed.Get());
          }))));
      SendResponsePacket(received.Get());
    } else if (qos == 3) {
      return ProtocolError("Bad PUBLISH QoS: 3");
    }
    // Enabled read topics only: a disabled one may share its filter with an
    // enabled one, or match what another's filter brings.
    // The walk holds the topics' lock: the main thread may change the list.
    FLock->GetAccess()->ExecuteRead([&] {
      for (int32_t i = 0; i < FTopics->GetCount(); ++i) {
        TMZMQTTBasicTopic* item = FTopics->GetItem(i);
        TMZMQTTDelivery delivery = OnceOrLess;
        if (item->NeedsSubscription(delivery) && MZMQTTTopicMatches(item->Topic(), topic))
          ADeliveries.push_back({item, {topic, payload}});
      }
    });
    return;
  }
  case 4:
  case 5:
  case 6:
  case 7: {
    static const char* const names[] = {"PUBACK", "PUBREC", "PUBREL", "PUBCOMP"};
    if (ABody.size() != 2) return ProtocolError(String("Bad ") + names[AType - 4] + " Message Size: " + size);
    if (ProcessRequests(AType, ABody) || AType != 6) return;
    // A PUBREL no PUBREC of this link awaits (its message came on an earlier
    // link of the session, or our PUBCOMP was lost): it is completed all the
    // same, or the broker would hold the identifier for ever.
    const uint16_t id = MSBLSBToInt(ABody);
    {
      std::lock_guard guard(FStateMutex);
      FAwaitingRelease.erase(id);
    }
    Ref<IMZMQTTPacket> completed(static_cast<IMZMQTTPacket*>(TMZMQTTPublishCompleted::Create(id)));
    SendPacket(completed.Get());
    return;
  }
  case 9:
  case 11:
    if (ABody.size() < 2)
      return ProtocolError(String(AType == 9 ? "Bad SUBACK" : "Bad UNSUBACK") + " Message Size: " + size);
    ProcessRequests(AType, ABody);
    return;
  default:
    return;
  }
}

namespace {
struct TClientRegistration {
  TClientRegistration() {
    RegisterCollectionItemClasses({TMZMQTTReadTextTopic::ClassInfo(), TMZMQTTWriteTextTopic::ClassInfo(),
                                   TMZMQTTReadWriteTextTopic::ClassInfo()});
  }
};
const TClientRegistration GClientRegistration;
} // namespace

KV_REGISTER_PKG(MZMQTTClient::RegisterPkg)
void MZMQTTClient::RegisterPkg() { RegisterComponents({TMZMQTTClient::ClassInfo()}); }

} // namespace Korvane
