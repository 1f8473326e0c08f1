/*
 * Attaches the transaction stream to both pin classes as published attributes and registers the
 * stream type itself under its display name.
 */
#include "Korvane.Communication.StreamTypes.h"

#include "System.PackageInfo.h"

namespace Korvane {

KV_CLASS_IMPL(TKVRZTransactionOrBinarySourcePin)
KV_PUBLISHED(TKVRZTransactionOrBinarySourcePin) {
  Published.Attr<WYRZImplementsStreamAttribute>(IRZKVTransactionStream::IID)
      .Attr<KVRZDataTypeAttribute>(IRZKVTransactionStream::IID);
}

KV_CLASS_IMPL(TKVRZTransactionOrBinarySinkPin)
KV_PUBLISHED(TKVRZTransactionOrBinarySinkPin) {
  Published.Attr<WYRZImplementsStreamAttribute>(IRZKVTransactionStream::IID)
      .Attr<KVRZDataTypeAttribute>(IRZKVTransactionStream::IID);
}

namespace {
// Constructing the namespace-scope object below registers the stream during static initialisation,
// so nothing has to call it and RegisterPkg can stay empty.
struct TCommunicationStreamTypesRegistration {
  TCommunicationStreamTypesRegistration() { RZRegisterStreams({{IRZKVTransactionStream::IID, "Transaction", "IRZKVTransactionStream"}}); }
} GCommunicationStreamTypesRegistration;
} // namespace

KV_REGISTER_PKG(KorvaneCommunicationStreamTypes::RegisterPkg)
void KorvaneCommunicationStreamTypes::RegisterPkg() {}

} // namespace Korvane
