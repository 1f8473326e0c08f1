// MZMQTTClient: the MQTT 3.1 and 3.1.1 control packets as the client writes
// and reads them (big-endian integers throughout).
//
// - Wire elements: UTF8EncodeToBytes (2-byte length, then the UTF-8 bytes;
//   a text over 65,535 bytes raises EMZMQTTError "String too long"),
//   IntToMSBLSB/MSBLSBToInt, RLIntToBytes (remaining length, 7 bits a byte,
//   least significant first; above 268,435,455 raises "Packet too large"),
//   ExtractUTF8String, GetDWordBits/SetDWordBits (index: first bit in the
//   high byte, width in the low byte; a value wider than the field is an
//   assertion failure).
// - Packets build their bytes in their constructors; GetData is the header
//   byte, the remaining length and the body (variable header, then the
//   payload strings). Identifiers come from one counter per client, taken
//   and advanced (65,535 is followed by 1; 0 is never used).
// - Resending: the publish (QoS above 0), publish-received, release and
//   subscribe packets own a relaxed timer (main thread) whose tick marks the
//   packet as a duplicate and calls AOnRetry, which sends it again; the
//   timer runs until the packet object goes. With 3.1.1 only a PUBLISH gets
//   the DUP bit (the others keep their fixed flags); with 3.1 every resent
//   packet does.
// - IsProcessed tells whether a received packet (type, body) answers this one.
// - MZMQTTTopicMatches: a topic against a subscription filter by MQTT's
//   rules: levels split at "/", "+" matches one level (an empty one too),
//   "#" as the last level matches the rest (the parent level included);
//   a topic beginning with "$" is not matched by a filter that begins with a
//   wildcard.
// - MZMQTTReadPacket takes one packet off the front of a receive buffer: at
//   most four length bytes ("Bad Packet Size" beyond, and for a remaining
//   length above AMaxPacketSize, before any of the body is kept). A PUBLISH
//   body shorter than its identifier or its topic is refused by
//   MZMQTTReadPublish.
#pragma once

#include <vector>

#include "Korvane.Timers.h"
#include "Korvane.Types.h"

namespace Korvane {

enum TMZMQTTDelivery : uint8_t { OnceOrLess, OnceOrMore, OnceOnly };
enum TMZMQTTVersion : uint8_t { V3_1, V3_1_1 };

KV_EXCEPTION(EMZMQTTError, Exception, "MQTT error")

TBytes UTF8EncodeToBytes(const String& AText);
TBytes IntToMSBLSB(uint16_t AValue);
uint16_t MSBLSBToInt(const TBytes& ABytes);
TBytes RLIntToBytes(uint32_t ACount);
// Reads a string field off the front of ABytes; false when ABytes is shorter.
bool ExtractUTF8String(TBytes& ABytes, String& AText);
uint8_t GetDWordBits(uint8_t ABits, uint16_t AIndex);
void SetDWordBits(uint8_t& ABits, uint16_t AIndex, uint8_t AValue);
// The identifier to use, the counter advanced past it.
uint16_t MZMQTTTakeID(uint16_t& ACounter);

struct IMZMQTTPacket : IInterface {
  KV_GUID(IMZMQTTPacket, "{CBE50AE5-A0C1-4B91-A6FF-E459780AB27A}")
  virtual TBytes GetData() = 0;
  virtual bool IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) = 0;
};

class TMZMQTTPacket : public TBasicInterfacedObject, public IMZMQTTPacket {
  KV_CLASS(TMZMQTTPacket, TBasicInterfacedObject, IMZMQTTPacket)
public:
  explicit TMZMQTTPacket(uint8_t AFixedHeader) : FFixedHeader(AFixedHeader) {}
  void BeforeDestruction() override;
  bool IsProcessed(int32_t, const TBytes&) override { return false; }
  TBytes GetData() override;
  uint8_t FixedHeader() const { return FFixedHeader.load(); }

protected:
  void AddField(uint8_t AByte) { FBytes.push_back(AByte); }
  void AddField(const TBytes& ABytes) { FBytes.insert(FBytes.end(), ABytes.begin(), ABytes.end()); }
  void AddField(const String& AText) { AddField(UTF8EncodeToBytes(AText)); }
  virtual TBytes Body() { return FBytes; }
  // The resend timer: each tick marks a duplicate (ADup) and calls AOnRetry.
  void StartRetry(uint32_t AIntervalMs, bool ADup, const TProc<IMZMQTTPacket*>& AOnRetry);
  // Whether the first two bytes of ABody are AID.
  static bool HasID(const TBytes& ABody, uint16_t AID) { return ABody.size() >= 2 && MSBLSBToInt(ABody) == AID; }

  TBytes FBytes;
  std::atomic<uint8_t> FFixedHeader;
  Ref<IRelaxedTimer> FRetryTimer;
};

class TMZMQTTPayloadPacket : public TMZMQTTPacket {
  KV_CLASS(TMZMQTTPayloadPacket, TMZMQTTPacket)
public:
  using TMZMQTTPacket::TMZMQTTPacket;
  std::vector<String>& Payload() { return FPayload; }

protected:
  TBytes Body() override;
  std::vector<String> FPayload;
};

struct TMZMQTTWill {
  String Topic, Message;
  TMZMQTTDelivery Delivery = OnceOrLess;
};

class TMZMQTTConnectPacket : public TMZMQTTPayloadPacket {
  KV_CLASS(TMZMQTTConnectPacket, TMZMQTTPayloadPacket)
public:
  TMZMQTTConnectPacket(bool ACleanSession, uint16_t AKeepAliveInterval, TMZMQTTVersion AVersion,
                       const String& AClientID, const String& AUserName, const String& APassword,
                       const TMZMQTTWill& AWill, const TProc<uint8_t>& AOnResponse);
  bool IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) override;

private:
  TProc<uint8_t> FOnResponse;
};

class TMZMQTTPublishPacket : public TMZMQTTPayloadPacket {
  KV_CLASS(TMZMQTTPublishPacket, TMZMQTTPayloadPacket)
public:
  TMZMQTTPublishPacket(const String& ATopic, const String& APayload, TMZMQTTDelivery ADelivery, uint16_t& APacketID,
                       uint32_t ARetryInterval, bool ARetain, const TProc<IMZMQTTPacket*>& AOnRetry,
                       const TProc<uint16_t>& AOnRelease);
  bool IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) override;
  uint16_t PacketID() const { return FPacketID; }

private:
  uint16_t FPacketID = 0;
  TProc<uint16_t> FOnRelease;
};

class TMZMQTTPublishAckPacket : public TMZMQTTPayloadPacket {
  KV_CLASS(TMZMQTTPublishAckPacket, TMZMQTTPayloadPacket)
public:
  explicit TMZMQTTPublishAckPacket(uint16_t APacketID);
};

class TMZMQTTPublishReceivedPacket : public TMZMQTTPayloadPacket {
  KV_CLASS(TMZMQTTPublishReceivedPacket, TMZMQTTPayloadPacket)
public:
  TMZMQTTPublishReceivedPacket(uint16_t APacketID, TMZMQTTVersion AVersion, uint32_t ARetryInterval,
                               const TProc<IMZMQTTPacket*>& AOnRetry, const TProc<uint16_t>& AOnComplete);
  bool IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) override;

private:
  uint16_t FPacketID;
  TProc<uint16_t> FOnComplete;
};

class TMZMQTTPublishCompleted : public TMZMQTTPayloadPacket {
  KV_CLASS(TMZMQTTPublishCompleted, TMZMQTTPayloadPacket)
public:
  explicit TMZMQTTPublishCompleted(uint16_t APacketID);
};

class TMZMQTTReleasePacket : public TMZMQTTPayloadPacket {
  KV_CLASS(TMZMQTTReleasePacket, TMZMQTTPayloadPacket)
public:
  TMZMQTTReleasePacket(uint16_t APacketID, TMZMQTTVersion AVersion, uint32_t ARetryInterval,
                       const TProc<IMZMQTTPacket*>& AOnRetry);
  bool IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) override;

private:
  uint16_t FPacketID;
};

class TMZMQTTSubscribePacket : public TMZMQTTPayloadPacket {
  KV_CLASS(TMZMQTTSubscribePacket, TMZMQTTPayloadPacket)
public:
  TMZMQTTSubscribePacket(const std::vector<std::pair<String, TMZMQTTDelivery>>& AList, uint16_t& APacketID,
                         TMZMQTTVersion AVersion, uint32_t ARetryInterval, const TProc<IMZMQTTPacket*>& AOnRetry);
  bool IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) override;

private:
  uint16_t FPacketID;
};

class TMZMQTTUnsubscribePacket : public TMZMQTTPayloadPacket {
  KV_CLASS(TMZMQTTUnsubscribePacket, TMZMQTTPayloadPacket)
public:
  TMZMQTTUnsubscribePacket(const std::vector<String>& ATopics, uint16_t& APacketID);
  bool IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) override;

private:
  uint16_t FPacketID;
};

class TMZMQTTPingRequestPacket : public TMZMQTTPacket {
  KV_CLASS(TMZMQTTPingRequestPacket, TMZMQTTPacket)
public:
  TMZMQTTPingRequestPacket() : TMZMQTTPacket(0xC0) {}
};

class TMZMQTTDisconnectPacket : public TMZMQTTPacket {
  KV_CLASS(TMZMQTTDisconnectPacket, TMZMQTTPacket)
public:
  TMZMQTTDisconnectPacket() : TMZMQTTPacket(0xE0) {}
};

enum TMZMQTTReadResult : uint8_t { mrIncomplete, mrPacket, mrBadPacketSize };
// One packet off the front of ABuffer (type and flags of its first byte, its body).
TMZMQTTReadResult MZMQTTReadPacket(TBytes& ABuffer, uint32_t AMaxPacketSize, uint8_t& AType, uint8_t& AFlags,
                                   TBytes& ABody);
// A PUBLISH body: false when it is shorter than its identifier or its topic.
bool MZMQTTReadPublish(uint8_t AFlags, const TBytes& ABody, uint16_t& AID, String& ATopic, String& APayload);

bool MZMQTTTopicMatches(const String& AFilter, const String& ATopic);

namespace MZMQTTClient {
void RegisterPkg();
}

} // namespace Korvane
