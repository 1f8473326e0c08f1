// The transaction stream: data together with the connection it belongs to
// (a server socket's client), so a protocol component behind a server can
// answer on the same connection. A channel stream named "Transaction"; its
// pin glyph is the PNG resource IRZKVTRANSACTIONSTREAM of this package.
//
// TKVRZTransactionOrBinarySourcePin and TKVRZTransactionOrBinarySinkPin are
// the binary pins that also answer the transaction stream: they join binary
// pins as binary and each other as either (the pin runtime's first common
// type decides).
#pragma once

#include "WYDataPins.h"
#include "WYStreamOperations.h"

namespace Korvane {

WY_RZ_STREAM(IRZKVTransactionStream, IRZWYChannelStream, "{9320873C-DAF0-4249-8199-00906E2DEA02}")

class TKVRZTransactionOrBinarySourcePin : public TWYRZBinarySourcePin {
  KV_CLASS(TKVRZTransactionOrBinarySourcePin, TWYRZBinarySourcePin)
public:
  using TWYRZBinarySourcePin::TWYRZBinarySourcePin;
};

class TKVRZTransactionOrBinarySinkPin : public TWYRZBinarySinkPin {
  KV_CLASS(TKVRZTransactionOrBinarySinkPin, TWYRZBinarySinkPin)
public:
  using TWYRZBinarySinkPin::TWYRZBinarySinkPin;
};

namespace KorvaneCommunicationStreamTypes {
void RegisterPkg();
}

} // namespace Korvane
