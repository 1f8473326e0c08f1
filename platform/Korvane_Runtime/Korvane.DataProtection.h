// Per-user data protection: secrets that are stored in files (a login
// password in a diagram) are kept there only in a protected form that this
// user alone can turn back into the secret.
//
// The protected text is "pinlace-protected:v1:" followed by the base64 of
// nonce (12 bytes) | ciphertext | tag (16 bytes): AES-256-GCM under the
// user's key, with the prefix (without its last colon) as associated data.
// The nonce is the first 12 bytes of an HMAC-SHA256 of the associated data and
// the secret, under a key made from the user's key: one secret gives the same
// text every time (so a document written twice compares equal, and undo sees
// no change where there is none), and two texts tell only whether their
// secrets are equal. Texts with any other nonce read as well. The text is
// printable, so a JSON document stays JSON, and a plain value is told apart by
// the prefix.
//
// The key: 32 random bytes in the file "protection.key" of the key folder,
// which is $PINLACE_KEY_DIR when set (tests point it at a temporary folder),
// else "pinlace" under the user's settings folder ($XDG_CONFIG_HOME or
// ~/.config). The first protection creates the folder (mode 0700) and the key
// (mode 0600): the key is written to a temporary file made with O_EXCL and
// then linked to its name, which never replaces an existing key, so two
// processes creating it at once both end with the one that was linked first.
// A key file that is not a regular file owned by the user, or that grants any
// access to group or others, or a key folder that others may write to, is
// refused with EDataProtectionError naming the file; so is a key file of the
// wrong size.
#pragma once

#include "System.Published.h"

namespace Korvane {

KV_EXCEPTION(EDataProtectionError, Exception, "Data protection error")

inline constexpr const char* ProtectedDataPrefix = "pinlace-protected:v1:";

// The folder holding the key (see above).
String DataProtectionKeyFolder();

// APlain in the protected form; creates the key on first use. Raises
// EDataProtectionError when the key cannot be made or is refused.
String ProtectData(const String& APlain);

// Whether AText carries the protected form's prefix.
bool IsProtectedData(const String& AText);

// The secret behind a protected text. False (APlain untouched) when AText is
// not in the protected form, is damaged or was protected under another key,
// or when there is no key yet. Raises EDataProtectionError when the key file
// is refused.
bool UnprotectData(const String& AText, String& APlain);

// A published text property carrying this is stored in the protected form:
// the serialisers (JSON and the classic stream) protect it on writing; on
// reading they unprotect a protected value and take a value without the
// prefix as the plain text (files written before it was protected).
class StoredProtectedAttribute : public TCustomAttribute {
  KV_CLASS(StoredProtectedAttribute, TCustomAttribute)
public:
  StoredProtectedAttribute() = default;
};

// Whether AProperty is a text property stored in the protected form.
bool IsStoredProtected(const TPublishedProperty* AProperty);

// The value of a protected property read as AStored at APlace (for the
// report): a plain text as it stands, a protected one unprotected. One that
// cannot be unprotected is reported through ReportException (an EReadError
// naming APlace and the reason, never the value) and read as empty, so the
// rest of the document still loads.
String ReadStoredProtected(const String& AStored, const String& APlace);

} // namespace Korvane
