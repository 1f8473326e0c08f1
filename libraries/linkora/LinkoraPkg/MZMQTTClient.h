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
//   wildcard. MZMQTTValidFilter and MZMQTTValidTopicName tell what a broker
//   takes (it ends the link of a client that sends anything else).
// - MZMQTTReadPacket takes one packet off the front of a receive buffer: at
//   most four length bytes ("Bad Packet Size" beyond, and for a remaining
//   length above AMaxPacketSize, before any of the body is kept). A PUBLISH
//   body shorter than its identifier or its topic is refused by
//   MZMQTTReadPublish.
//
// TMZMQTTClient: an MQTT client between byte-stream pins (OutputPin: the
// packets it writes, to a client socket's input; InputPin: the bytes back,
// binary buffers or a server socket's transactions, with the socket's start
// and stop operations, which connect and disconnect). Behind a server socket
// a connection's connect operation is a start and its disconnect operation
// an end-stop (below); the packets go to every client of the server.
// - A start on InputPin begins a new link (what the last one left is
//   dropped but for the held publishes and the session's messages below)
//   and connects; a stop disconnects; an
//   end-stop (the link has ended) drops the link without a DISCONNECT and,
//   when it ended a connected session, queues OnDisconnected (once: a later
//   end-stop finds no session).
//   Without CleanSession the identifiers of received QoS 2 messages awaiting
//   their PUBREL outlive the link, as the broker's session does, until a
//   CONNACK without a session present; and so do the QoS 1 and 2 publishes
//   and the PUBRELs not yet acknowledged: their resends wait, and after the
//   next CONNACK they go again first, with their own identifiers (a PUBLISH
//   with DUP), as requests once more. A Disconnect, a refused CONNECT, a
//   protocol error or a start with CleanSession drops them.
// - Connect (only while neither connected nor connecting): CONNECT with
//   ClientID, or a fresh identifier of 32 hexadecimal characters (its first
//   23 with V3_1, the most that version allows); without CleanSession the
//   identifier made for the first link serves every later one of the
//   component (the broker keeps the session under it); the disconnect timer
//   armed.
//   A ClientID, UserName, Password, will topic or will message above 65,535
//   bytes reports "<field> too long (above 65535 bytes): not connected", and
//   a will topic MZMQTTValidTopicName refuses "Bad Will Topic: <topic>: not
//   connected", a ClientID (and with V3_1_1 a UserName) of ill-formed UTF-8
//   or with a control character or a non-character "Bad ClientID: <id>: not
//   connected" ("Bad UserName: <name>: ...") (a broker closes the link for
//   each); either sends nothing.
//   A CONNACK that no CONNECT awaits is ignored (a broker answers each
//   once). A CONNACK of code 0 sets SessionPresentOutputPin, queues
//   OnConnected, starts the keep-alive (PINGREQ every round(0.8 x
//   KeepAliveInterval) s), sends what the last link left unacknowledged
//   (above), one SUBSCRIBE for the enabled read topics and then the
//   publishes held meanwhile. Any other code reports "Connection Refused:
//   <code>" and drops the CONNECT, so Connect works again.
// - Publish before the CONNACK holds the message (at most 1000; beyond, the
//   oldest is dropped with a warning) and sends it after, in order.
// - A topic the broker would not take is never sent, as a broker ends the
//   link for it (every other topic's with it): Publish to a name that
//   MZMQTTValidTopicName refuses (empty, a wildcard, ill-formed UTF-8, a
//   control character, above 65,535 bytes) reports "Bad Topic:
//   <name>" and sends nothing, and a publish whose topic and payload
//   exceed one packet (268,435,455 bytes) reports "Packet too large: <name>"
//   and sends (or holds) nothing; Subscribe (the read topics' at the CONNACK
//   too) reports "Bad Topic Filter: <filter>" for each filter
//   MZMQTTValidFilter refuses and subscribes the rest; Unsubscribe leaves
//   such filters out.
// - Received: PUBLISH (QoS 1: PUBACK; QoS 2: PUBREC, resent until PUBREL,
//   then PUBCOMP; an identifier already awaiting its PUBREL is acknowledged
//   again and not delivered twice) goes to every enabled read topic whose
//   Topic, an MQTT filter, matches (a disabled one gets nothing, also where
//   an enabled one keeps its filter subscribed). A PUBLISH shorter than its fields is ignored.
//   The topics are walked, and each delivery made, under the component's
//   lock, so a topic the main thread removes, disables or retargets
//   meanwhile gets nothing it no longer matches (a Synchronize event queued
//   for a topic removed before it runs is dropped). A topic's handler that
//   frees the client ends the deliveries: no other topic gets the message;
//   so does a receiver of a topic's pin, and that topic's handler is not
//   called. A receiver that deletes its topic leaves that topic's handler
//   uncalled; the other topics still get the message.
//   Acknowledgements end their request (and its resends); a PUBREL that no
//   request awaits is answered with PUBCOMP. A filter the SUBACK refuses
//   (return code 0x80: the broker will send nothing for it) reports
//   "Subscription Refused: <filter>"; the link stays.
// - While connected, a read (or read-write) topic's Enabled subscribes or
//   unsubscribes its filter at once (a read-write one enabled then publishes
//   its value too), and a new Topic of an enabled one unsubscribes the old
//   filter and subscribes the new; a filter another enabled read topic
//   still has stays subscribed.
// - Any data restarts the disconnect timer; KeepAliveInterval x 5 + 2 s
//   without data (from the CONNECT on) reports "Keep Alive Timeout", sends
//   a stop operation on OutputPin and ends the session as a protocol error
//   does (no DISCONNECT: the link is taken for dead), but keeps what an
//   end-stop keeps: the timers stop, the requests go, OnDisconnected is
//   queued when it was connected, later publishes are held, and input is
//   ignored until the next start.
// - Disconnect sends DISCONNECT, stops both timers, drops the requests,
//   the held publishes and the received bytes, and queues OnDisconnected.
// - Errors (code 0) go through the main-thread Error of the byte-stream
//   components: OnError, else EWYException "%s - %u - %X" raised there.
//   A protocol error (a wrong packet size, a remaining length above
//   MaxPacketSize: "Bad Packet Size") also sends DISCONNECT (the broker then
//   closes the link), drops what the client holds and ignores input until
//   the next start; the receive buffer never grows past MaxPacketSize.
// - Password is stored only in the protected form (StoredProtectedAttribute)
//   and never written to a report.
// - Timers tick on the main thread. Topic deliveries and OnValueReceived
//   (queued to the main thread with Synchronize) run on the thread that
//   delivers the bytes.
#pragma once

#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "Korvane.NamedItems.h"
#include "Korvane.Timers.h"
#include "Korvane.Types.h"
#include "RZValuePins.h"
#include "WYDataPins.h"
#include "WYFilterTypes.h"
#include "WYTypes.h"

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
  // The resend timer held (a link gone) or run again from now, the packet
  // marked as its ticks mark it (a packet sent again on the next link).
  void HoldRetry();
  void ResumeRetry();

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
  bool FRetryDup = false;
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
  // AOnRefused: each filter the SUBACK answers with the failure code 0x80.
  TMZMQTTSubscribePacket(const std::vector<std::pair<String, TMZMQTTDelivery>>& AList, uint16_t& APacketID,
                         TMZMQTTVersion AVersion, uint32_t ARetryInterval, const TProc<IMZMQTTPacket*>& AOnRetry,
                         const TProc<const String&>& AOnRefused = nullptr);
  bool IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) override;

private:
  uint16_t FPacketID;
  std::vector<String> FFilters;
  TProc<const String&> FOnRefused;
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
// The same at AAt of ABuffer, which a packet read moves past it (nothing is
// erased: many packets in one buffer cost one pass, not one move each).
TMZMQTTReadResult MZMQTTReadPacket(const TBytes& ABuffer, size_t& AAt, uint32_t AMaxPacketSize, uint8_t& AType,
                                   uint8_t& AFlags, TBytes& ABody);
// A PUBLISH body: false when it is shorter than its identifier or its topic.
bool MZMQTTReadPublish(uint8_t AFlags, const TBytes& ABody, uint16_t& AID, String& ATopic, String& APayload);

bool MZMQTTTopicMatches(const String& AFilter, const String& ATopic);
// Whether a broker takes AFilter in a SUBSCRIBE or UNSUBSCRIBE (not empty,
// "+" alone in its level, "#" alone in the last level) and ATopic in a
// PUBLISH (not empty, no wildcard); neither above 65,535 bytes, the most a
// string field holds, and each well-formed UTF-8 without U+0000, a control
// character (U+0001-U+001F, U+007F-U+009F) or a non-character.
bool MZMQTTValidFilter(const String& AFilter);
bool MZMQTTValidTopicName(const String& ATopic);

// ---------------------------------------------------------------------------
// The client component

class TMZMQTTClient;

class TMZMQTTClientWill : public TLockPersistent {
  KV_CLASS(TMZMQTTClientWill, TLockPersistent)
public:
  using TLockPersistent::TLockPersistent;
  String Topic() const { return FLock->GetAccess()->Getter(FTopic); }
  void SetTopic(const String& AValue) { FLock->GetAccess()->Setter(FTopic, AValue); }
  String Message() const { return FLock->GetAccess()->Getter(FMessage); }
  void SetMessage(const String& AValue) { FLock->GetAccess()->Setter(FMessage, AValue); }
  TMZMQTTDelivery Delivery() const { return FLock->GetAccess()->Getter(FDelivery); }
  void SetDelivery(TMZMQTTDelivery AValue) { FLock->GetAccess()->Setter(FDelivery, AValue); }
  void Assign(TPersistent* ASource) override;
  TMZMQTTWill Value() const;

private:
  String FTopic, FMessage;
  TMZMQTTDelivery FDelivery = OnceOrLess;
};

class TMZMQTTBasicTopic : public TNamedPersistentItem {
  KV_CLASS(TMZMQTTBasicTopic, TNamedPersistentItem)
public:
  using TNamedPersistentItem::TNamedPersistentItem;
  bool Enabled() const { return FLock->GetAccess()->Getter(FEnabled); }
  void SetEnabled(bool AValue);
  String Topic() const { return FLock->GetAccess()->Getter(FTopic); }
  void SetTopic(const String& AValue) {
    const String old = Topic();
    if (FLock->GetAccess()->Setter(FTopic, AValue)) TopicChanged(old);
  }
  bool Retain() const { return FLock->GetAccess()->Getter(FRetain); }
  void SetRetain(bool AValue) { FLock->GetAccess()->Setter(FRetain, AValue); }

  virtual bool NeedsSubscription(TMZMQTTDelivery& ADelivery) {
    (void)ADelivery;
    return false;
  }
  virtual bool NeedsUnsubscription() { return false; }
  virtual void SendPayload(const String& APayload) { (void)APayload; }
  virtual void EnableChanged() {}
  virtual void TopicChanged(const String& AOld) { (void)AOld; }

protected:
  TMZMQTTClient* Client();

  bool FEnabled = true;
  String FTopic;
  bool FRetain = true;
};

class TMZMQTTTopics : public TTypedPersistentCollection<TMZMQTTBasicTopic> {
  KV_CLASS(TMZMQTTTopics, TTypedPersistentCollection<TMZMQTTBasicTopic>)
public:
  using TTypedPersistentCollection<TMZMQTTBasicTopic>::TTypedPersistentCollection;
};

class TMZMQTTBasicReadTextTopic : public TMZMQTTBasicTopic {
  KV_CLASS(TMZMQTTBasicReadTextTopic, TMZMQTTBasicTopic)
public:
  using TMZMQTTBasicTopic::TMZMQTTBasicTopic;
  TMZMQTTDelivery ReciveDelivery() const { return FLock->GetAccess()->Getter(FReciveDelivery); }
  void SetReciveDelivery(TMZMQTTDelivery AValue) { FLock->GetAccess()->Setter(FReciveDelivery, AValue); }
  bool Synchronize() const { return FLock->GetAccess()->Getter(FSynchronize); }
  void SetSynchronize(bool AValue) { FLock->GetAccess()->Setter(FSynchronize, AValue); }
  TWYTextEvent OnValueReceived() const { return FLock->GetAccess()->Getter(FOnValueReceived); }
  void SetOnValueReceived(const TWYTextEvent& AValue) {
    FLock->GetAccess()->ExecuteWrite([&] { FOnValueReceived = AValue; });
  }

  bool NeedsSubscription(TMZMQTTDelivery& ADelivery) override;
  bool NeedsUnsubscription() override { return Enabled(); }
  void SendPayload(const String& APayload) override;
  void EnableChanged() override;
  void TopicChanged(const String& AOld) override;

protected:
  virtual void SetPinValue(const String& APayload) = 0;

  TMZMQTTDelivery FReciveDelivery = OnceOrLess;
  bool FSynchronize = false;
  TWYTextEvent FOnValueReceived;
};

class TMZMQTTReadTextTopic : public TMZMQTTBasicReadTextTopic {
  KV_CLASS(TMZMQTTReadTextTopic, TMZMQTTBasicReadTextTopic)
public:
  explicit TMZMQTTReadTextTopic(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                                const TProc<>& AOnChange = nullptr);
  TRZStringSourcePin* OutputPin() const { return FOutputPin.Get(); }
  void SetOutputPin(TRZStringSourcePin*) {}

protected:
  void SetPinValue(const String& APayload) override { FOutputPin->SetValue(APayload); }
  void NameChanged() override { FOutputPin->SetName(FName); }

private:
  Ref<TRZStringSourcePin> FOutputPin;
};

class TMZMQTTWriteTextTopic : public TMZMQTTBasicTopic {
  KV_CLASS(TMZMQTTWriteTextTopic, TMZMQTTBasicTopic)
public:
  explicit TMZMQTTWriteTextTopic(TPersistent* AOwnerProperty = nullptr, const Ref<IChangeNotifyLock>& ALock = nullptr,
                                 const TProc<>& AOnChange = nullptr);
  TRZStringSinkPin* InputPin() const { return FInputPin.Get(); }
  void SetInputPin(TRZStringSinkPin*) {}
  TMZMQTTDelivery SendDelivery() const { return FLock->GetAccess()->Getter(FSendDelivery); }
  void SetSendDelivery(TMZMQTTDelivery AValue) { FLock->GetAccess()->Setter(FSendDelivery, AValue); }
  // As a text arriving on InputPin: published while Enabled.
  void SetValue(const String& AText);
  void EnableChanged() override;

protected:
  void NameChanged() override { FInputPin->SetName(FName); }

private:
  Ref<TRZStringSinkPin> FInputPin;
  TMZMQTTDelivery FSendDelivery = OnceOrLess;
  bool FHasValue = false;
};

class TMZMQTTReadWriteTextTopic : public TMZMQTTBasicReadTextTopic {
  KV_CLASS(TMZMQTTReadWriteTextTopic, TMZMQTTBasicReadTextTopic)
public:
  explicit TMZMQTTReadWriteTextTopic(TPersistent* AOwnerProperty = nullptr,
                                     const Ref<IChangeNotifyLock>& ALock = nullptr, const TProc<>& AOnChange = nullptr);
  TRZStringStatePin* StatePin() const { return FStatePin.Get(); }
  void SetStatePin(TRZStringStatePin*) {}
  TMZMQTTDelivery SendDelivery() const { return FLock->GetAccess()->Getter(FSendDelivery); }
  void SetSendDelivery(TMZMQTTDelivery AValue) { FLock->GetAccess()->Setter(FSendDelivery, AValue); }
  void SetValue(const String& AText);
  void EnableChanged() override;

protected:
  void SetPinValue(const String& APayload) override { FStatePin->SetValue(APayload); }
  void NameChanged() override { FStatePin->SetName(FName); }

private:
  Ref<TRZStringStatePin> FStatePin;
  TMZMQTTDelivery FSendDelivery = OnceOrLess;
  bool FHasValue = false;
};

struct IMZMQTTClientRequest : IInterface {
  KV_GUID(IMZMQTTClientRequest, "{A64FA477-9B9E-44A0-A3C1-67A64FDAEECE}")
  virtual bool IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) = 0;
};

class TMZMQTTClientRequest : public TInterfacedObject, public IMZMQTTClientRequest {
  KV_CLASS(TMZMQTTClientRequest, TInterfacedObject, IMZMQTTClientRequest)
public:
  explicit TMZMQTTClientRequest(const Ref<IMZMQTTPacket>& APacket) : FPacket(APacket) {}
  bool IsProcessed(int32_t AMessageType, const TBytes& AMessageBody) override {
    return FPacket->IsProcessed(AMessageType, AMessageBody);
  }
  const Ref<IMZMQTTPacket>& Packet() const { return FPacket; }

private:
  Ref<IMZMQTTPacket> FPacket;
};

// A received message for a read topic: the topic, then the message's topic name and payload.
using TMZMQTTTopicDelivery = std::pair<TMZMQTTBasicTopic*, std::pair<String, String>>;

class TMZMQTTClient : public TLockComponent {
  KV_CLASS(TMZMQTTClient, TLockComponent)
public:
  explicit TMZMQTTClient(TComponent* AOwner = nullptr);
  void BeforeDestruction() override;

  TWYRZBinarySinkPin* InputPin() const { return FInputPin.Get(); }
  TWYRZBinarySourcePin* OutputPin() const { return FOutputPin.Get(); }
  TRZBoolSourcePin* SessionPresentOutputPin() const { return FSessionPresentOutputPin.Get(); }
  String ClientID() const { return FLock->GetAccess()->Getter(FClientID); }
  void SetClientID(const String& AValue) { FLock->GetAccess()->Setter(FClientID, AValue); }
  String UserName() const { return FLock->GetAccess()->Getter(FUserName); }
  void SetUserName(const String& AValue) { FLock->GetAccess()->Setter(FUserName, AValue); }
  String Password() const { return FLock->GetAccess()->Getter(FPassword); }
  void SetPassword(const String& AValue) { FLock->GetAccess()->Setter(FPassword, AValue); }
  TMZMQTTClientWill* Will() const { return FWill.Get(); }
  void SetWill(TMZMQTTClientWill* AValue) { FWill->Assign(AValue); }
  uint32_t RetryInterval() const { return FLock->GetAccess()->Getter(FRetryInterval); }
  void SetRetryInterval(uint32_t AValue) { FLock->GetAccess()->Setter(FRetryInterval, AValue); }
  uint32_t KeepAliveInterval() const { return FLock->GetAccess()->Getter(FKeepAliveInterval); }
  void SetKeepAliveInterval(uint32_t AValue) { FLock->GetAccess()->SetterMinMax(FKeepAliveInterval, AValue, 1u, 200u); }
  TMZMQTTVersion Version() const { return FLock->GetAccess()->Getter(FVersion); }
  void SetVersion(TMZMQTTVersion AValue) { FLock->GetAccess()->Setter(FVersion, AValue); }
  bool CleanSession() const { return FLock->GetAccess()->Getter(FCleanSession); }
  void SetCleanSession(bool AValue) { FLock->GetAccess()->Setter(FCleanSession, AValue); }
  uint32_t MaxPacketSize() const { return FLock->GetAccess()->Getter(FMaxPacketSize); }
  void SetMaxPacketSize(uint32_t AValue) { FLock->GetAccess()->SetterMinMax(FMaxPacketSize, AValue, 16u, 268435455u); }
  TMZMQTTTopics* Topics() const { return FTopics.Get(); }
  void SetTopics(TMZMQTTTopics* AValue) { FTopics->Assign(AValue); }
  TWYErrorEvent OnError() const { return FLock->GetAccess()->Getter(FOnError); }
  void SetOnError(const TWYErrorEvent& AValue) { Store(FOnError, AValue); }
  TWYWarningEvent OnWarning() const { return FLock->GetAccess()->Getter(FOnWarning); }
  void SetOnWarning(const TWYWarningEvent& AValue) { Store(FOnWarning, AValue); }
  TNotifyEvent OnConnected() const { return FLock->GetAccess()->Getter(FOnConnected); }
  void SetOnConnected(const TNotifyEvent& AValue) { Store(FOnConnected, AValue); }
  TNotifyEvent OnDisconnected() const { return FLock->GetAccess()->Getter(FOnDisconnected); }
  void SetOnDisconnected(const TNotifyEvent& AValue) { Store(FOnDisconnected, AValue); }

  void Connect();
  void Disconnect();
  void Publish(const String& ATopic, const String& APayload, TMZMQTTDelivery ADelivery, bool ARetain);
  void Subscribe(const std::vector<std::pair<String, TMZMQTTDelivery>>& AList, uint32_t ARetryInterval);
  void Subscribe(const String& ATopic, TMZMQTTDelivery ADelivery, uint32_t ARetryInterval);
  void Unsubscribe(const std::vector<String>& ATopics, uint32_t ARetryInterval);
  void Unsubscribe(const String& ATopic, uint32_t ARetryInterval);
  // The bytes of InputPin.
  void ParseData(const Ref<IWYDataBuffer>& ABuffer);
  bool IsConnected();
  bool IsConnecting();
  // The identifier the last CONNECT carried.
  String LastClientID();
  void TopicEnableChanged(TMZMQTTBasicReadTextTopic* ATopic);
  // An enabled read topic's filter changed from AOld.
  void TopicFilterChanged(TMZMQTTBasicReadTextTopic* ATopic, const String& AOld);

private:
  template <class V> void Store(V& AField, const V& AValue) {
    FLock->GetAccess()->ExecuteWrite([&] { AField = AValue; });
  }
  void SendPacket(IMZMQTTPacket* APacket);
  void SendResponsePacket(IMZMQTTPacket* APacket);
  void SendPublish(const String& ATopic, const String& APayload, TMZMQTTDelivery ADelivery, bool ARetain);
  // Whether a request took the packet.
  bool ProcessRequests(int32_t AType, const TBytes& ABody);
  bool FilterInUse(const String& AFilter, TMZMQTTBasicTopic* AExcept);
  // One packet; deliveries are collected for after the state lock.
  void ProcessPacket(uint8_t AType, uint8_t AFlags, const TBytes& ABody,
                     std::vector<TMZMQTTTopicDelivery>& ADeliveries);
  void ProtocolError(const String& AMessage);
  void Error(const String& AMessage, uint32_t ACode);
  void Warning(const String& AMessage);
  void ResetState(bool AKeepHeld = false);
  void QueueDisconnected();
  void KeepAliveTimedOut();
  TRZNotifyResult SinkDispatch(WY_RZ_HANDLER_ARGS);

  Ref<TWYRZBinarySinkPin> FInputPin;
  Ref<TWYRZBinarySourcePin> FOutputPin;
  Ref<TRZBoolSourcePin> FSessionPresentOutputPin;
  String FClientID, FUserName, FPassword;
  TOwnedMember<TMZMQTTClientWill> FWill{this, FLock, [this] { NotifyProp(); }};
  uint32_t FRetryInterval = 10000;
  uint32_t FKeepAliveInterval = 10;
  TMZMQTTVersion FVersion = V3_1;
  bool FCleanSession = true;
  uint32_t FMaxPacketSize = 1024 * 1024;
  TOwnedMember<TMZMQTTTopics> FTopics{this, FLock, [this] { NotifyProp(); }};
  TWYErrorEvent FOnError;
  TWYWarningEvent FOnWarning;
  TNotifyEvent FOnConnected;
  TNotifyEvent FOnDisconnected;
  Ref<IRelaxedTimer> FKeepAliveTimer;
  Ref<IRelaxedTimer> FDisconnectTimer;

  // The protocol state, under its own lock (never held while a timer is
  // stopped or a topic delivers).
  std::recursive_mutex FStateMutex;
  // In the order sent; an acknowledgement mostly answers the oldest.
  std::deque<Ref<TMZMQTTClientRequest>> FRequests;
  TBytes FReceivedData;
  // Bytes at the front of FReceivedData already taken as packets.
  size_t FReceivedAt = 0;
  bool FConnected = false;
  bool FIgnoreInput = false;
  uint16_t FCurrentPacketID = 1;
  String FLastClientID;
  // The identifier made for a link when ClientID is empty.
  String FMadeClientID;
  struct THeldPublish {
    String Topic, Payload;
    TMZMQTTDelivery Delivery;
    bool Retain;
  };
  std::deque<THeldPublish> FHeld;
  std::set<uint16_t> FAwaitingRelease;
  // Without CleanSession: the publishes (QoS 1 and 2) and releases a link
  // took away unacknowledged, sent again on the next link.
  std::vector<Ref<TMZMQTTClientRequest>> FInFlight;
};

namespace MZMQTTClient {
void RegisterPkg();
}

} // namespace Korvane
