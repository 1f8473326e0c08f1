/*
 * Turns a secret string into a prefixed base64 text under a per-user key file and back again, and
 * reads stored property values that may hold either form. ProtectData and UnprotectData both
 * obtain the key through LoadKey, which checks the folder and then reads the file; only protecting
 * may create them. The key is held in a local TKey and read from disk on each call, so nothing is
 * cached between calls. A refused key file raises EDataProtectionError, while a text that does not
 * authenticate gives false; ReadStoredProtected turns both into a report and an empty value.
 */
#include "Korvane.DataProtection.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Korvane.Json.h"
#include "Korvane.Threads.h"
#include "System.SysUtils.h"
#include "System.Win.Registry.h"

namespace Korvane {

// The exceptions of Korvane.DataProtection.h.
KV_EXCEPTION_IMPL(EDataProtectionError)

KV_CLASS_IMPL(StoredProtectedAttribute)

namespace {

constexpr size_t KeySize = 32;
// Nonce and tag frame the decoded data, so their sizes fix where the ciphertext lies: of 33 bytes,
// 33 - 12 - 16 = 5 are ciphertext, starting at offset 12.
constexpr size_t NonceSize = 12;
constexpr size_t TagSize = 16;
const char* const KeyFileName = "protection.key";

// The key bytes, wiped when they go.
struct TKey {
  unsigned char Bytes[KeySize];
  TKey() = default;
  // No copies, so the wipe in the destructor covers the bytes this object holds; functions fill a
  // TKey by reference instead of returning one.
  TKey(const TKey&) = delete;
  TKey& operator=(const TKey&) = delete;
  // A plain memset could be dropped by the compiler, as the memory is not read again.
  ~TKey() { OPENSSL_cleanse(Bytes, sizeof Bytes); }
};

// The associated data: the prefix without its closing colon.
String AssociatedData() {
  String prefix = ProtectedDataPrefix;
  // Leaves "pinlace-protected:v1". Both directions must produce the same bytes here: the tag
  // covers them, so a change would make texts already stored fail to authenticate.
  prefix.pop_back();
  return prefix;
}

[[noreturn]] void RaiseKey(const String& AText) { throw EDataProtectionError(AText); }
[[noreturn]] void RaiseFileError(const String& AWhat, const String& AFileName) {
  // Taken before the message is put together, since the string work may change errno.
  int err = errno;
  RaiseKey(AWhat + " '" + AFileName + "': " + std::strerror(err));
}

// Owns a descriptor and closes it on every way out of the scope, exceptions included. The negative
// result of a failed open may be held too; it is not closed, and callers test Get() for it.
class TFd {
public:
  explicit TFd(int AFd) : FFd(AFd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  int Get() const noexcept { return FFd; }

private:
  int FFd;
};

// Permission bits as they are written in octal ("0644").
String ModeText(mode_t AMode) {
  // The mask leaves at most four octal digits, which fit with the terminator. Mode 0100644 gives
  // "0644".
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(AMode & 07777));
  return text;
}

// Creates AFolder and its missing parents (mode 0700).
void CreateFolders(const String& AFolder) {
  // Cuts the path at each slash and at its end: "/a/b/c" makes "/a", "/a/b" and "/a/b/c" in turn.
  // Starting at 1 skips a leading slash, which would give an empty part.
  for (size_t at = 1; at <= AFolder.size(); ++at) {
    if (at < AFolder.size() && AFolder[at] != '/') continue;
    String part = AFolder.substr(0, at);
    // EEXIST is the usual answer for parents already there. A plain file under the last name gives
    // it too and is turned away by CheckFolder.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) RaiseFileError("Cannot create the key folder", part);
  }
}

// Others must not be able to replace the key.
void CheckFolder(const String& AFolder) {
  struct stat st{};
  if (::stat(AFolder.c_str(), &st) != 0) RaiseFileError("Cannot use the key folder", AFolder);
  if (!S_ISDIR(st.st_mode)) RaiseKey("The key folder '" + AFolder + "' is not a folder");
  if (st.st_uid != ::geteuid()) RaiseKey("The key folder '" + AFolder + "' does not belong to this user");
  if (st.st_mode & (S_IWGRP | S_IWOTH))
    RaiseKey("The key folder '" + AFolder + "' may be changed by other users (mode " + ModeText(st.st_mode) +
             "); it must not be group or world writable");
}

// Reads the key file; false when it does not exist.
bool ReadKey(const String& AFileName, TKey& AKey) {
  // O_NOFOLLOW makes open fail with ELOOP when the last path component is a link. The checks below
  // use the open descriptor, not the name, so the file checked is the file read even if the name
  // is replaced meanwhile.
  TFd fd(::open(AFileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.Get() < 0) {
    if (errno == ENOENT) return false;
    if (errno == ELOOP) RaiseKey("The key file '" + AFileName + "' is a symbolic link");
    RaiseFileError("Cannot open the key file", AFileName);
  }
  struct stat st{};
  if (::fstat(fd.Get(), &st) != 0) RaiseFileError("Cannot use the key file", AFileName);
  if (!S_ISREG(st.st_mode)) RaiseKey("The key file '" + AFileName + "' is not a regular file");
  if (st.st_uid != ::geteuid()) RaiseKey("The key file '" + AFileName + "' does not belong to this user");
  // One group or other bit is enough to refuse: 0640 & 077 is 040. Owner bits are not looked at,
  // so 0400 passes like 0600.
  if (st.st_mode & 077)
    RaiseKey("The key file '" + AFileName + "' may be read by other users (mode " + ModeText(st.st_mode) +
             "); it must be 0600");
  if (st.st_size != static_cast<off_t>(KeySize))
    RaiseKey(Format("The key file '%s' is damaged (%d bytes, %d expected)",
                    {AFileName, static_cast<int64_t>(st.st_size), static_cast<int32_t>(KeySize)}));
  size_t done = 0;
  // read may return fewer bytes than asked for, so each round goes on at done. A result of 0
  // before 32 bytes means the file became shorter after fstat.
  while (done < KeySize) {
    ssize_t n = ::read(fd.Get(), AKey.Bytes + done, KeySize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseFileError("Cannot read the key file", AFileName);
    if (n == 0) RaiseKey("The key file '" + AFileName + "' is damaged (shorter than its size)");
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes a new key to a temporary file and links it to AFileName; when
// another process linked its key first, that one stays.
void CreateKey(const String& AFolder, const String& AFileName) {
  TKey key;
  if (RAND_bytes(key.Bytes, KeySize) != 1) RaiseKey("No random bytes for a new key");
  // Made in the key folder because a hard link cannot cross file systems. mkostemp replaces the X
  // characters in place, so temp then holds the real name for link and unlink.
  String temp = AFolder + "/.protection.key.XXXXXX";
  int raw = ::mkostemp(temp.data(), O_CLOEXEC); // O_CREAT | O_EXCL, mode 0600
  if (raw < 0) RaiseFileError("Cannot create the key file", temp);
  TFd fd(raw);
  try {
    size_t done = 0;
    while (done < KeySize) {
      ssize_t n = ::write(fd.Get(), key.Bytes + done, KeySize - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) RaiseFileError("Cannot write the key file", temp);
      done += static_cast<size_t>(n);
    }
    // The bytes are flushed before the final name exists, so that name is not given to contents
    // still waiting to be written.
    if (::fsync(fd.Get()) != 0) RaiseFileError("Cannot write the key file", temp);
    // EEXIST means another key holds the name; the one made here is dropped and LoadKey reads the
    // other.
    if (::link(temp.c_str(), AFileName.c_str()) != 0 && errno != EEXIST) RaiseFileError("Cannot create the key file", AFileName);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  ::unlink(temp.c_str());
  // Flushes the folder entry of the new name as well. A failure here is ignored, as the key is
  // already linked.
  TFd dir(::open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) ::fsync(dir.Get());
}

// The user's key; false when there is none and ACreate is false.
bool LoadKey(TKey& AKey, bool ACreate) {
  String folder = DataProtectionKeyFolder();
  String file = folder + "/" + KeyFileName;
  // Reading must not leave a new folder behind, so a missing one then simply means that there is
  // no key.
  if (ACreate) CreateFolders(folder);
  else if (::access(folder.c_str(), F_OK) != 0) return false;
  CheckFolder(folder);
  if (ReadKey(file, AKey)) return true;
  if (!ACreate) return false;
  CreateKey(folder, file);
  // Read back from the file instead of taken from CreateKey, since another process may have linked
  // its key first; a text made with the losing key could not be read later.
  if (!ReadKey(file, AKey)) RaiseKey("The key file '" + file + "' vanished while it was made");
  return true;
}

struct TCipherFree {
  void operator()(EVP_CIPHER_CTX* ACtx) const { EVP_CIPHER_CTX_free(ACtx); }
};
using TCipher = std::unique_ptr<EVP_CIPHER_CTX, TCipherFree>;

const unsigned char* Bytes(const String& AText) { return reinterpret_cast<const unsigned char*>(AText.data()); }

} // namespace

String DataProtectionKeyFolder() {
  const char* dir = std::getenv("PINLACE_KEY_DIR");
  // A variable set to an empty string counts as unset.
  if (dir && *dir) return dir;
  return UserConfigHome() + "/pinlace";
}

bool IsProtectedData(const String& AText) { return AText.starts_with(ProtectedDataPrefix); }

String ProtectData(const String& APlain) {
  // The cipher calls take int lengths; the limit keeps the cast of the size from overflowing.
  if (APlain.size() > static_cast<size_t>(INT_MAX - 64)) RaiseKey("The text to protect is too long");
  TKey key;
  // The result needs no test: with creation allowed, LoadKey returns true or raises.
  LoadKey(key, true);
  const String aad = AssociatedData();
  TBytes out(NonceSize + APlain.size() + TagSize);
  // The nonce is drawn from the secret under a key of its own made from the
  // user's key (a synthetic nonce): the same secret gives the same text, so a
  // diagram written twice is the same document, and two secrets share a nonce
  // only as a 96-bit hash collision.
  unsigned char nonceKey[EVP_MAX_MD_SIZE], digest[EVP_MAX_MD_SIZE];
  unsigned nonceKeySize = 0, digestSize = 0;
  // Changing this label changes the text made for a given secret, but texts already stored still
  // decrypt, because their nonce travels with them.
  static const char NonceLabel[] = "pinlace-protected nonce";
  TBytes input(aad.size() + APlain.size());
  std::memcpy(input.data(), aad.data(), aad.size());
  if (!APlain.empty()) std::memcpy(input.data() + aad.size(), APlain.data(), APlain.size());
  const bool drawn =
      HMAC(EVP_sha256(), key.Bytes, KeySize, reinterpret_cast<const unsigned char*>(NonceLabel), sizeof NonceLabel - 1,
           nonceKey, &nonceKeySize) &&
      HMAC(EVP_sha256(), nonceKey, static_cast<int>(nonceKeySize), input.data(), input.size(), digest, &digestSize) &&
      digestSize >= NonceSize;
  // Both wipes come before drawn is tested, so a failure leaves neither the derived key nor the
  // copy of the secret in input behind.
  OPENSSL_cleanse(nonceKey, sizeof nonceKey);
  OPENSSL_cleanse(input.data(), input.size());
  if (!drawn) RaiseKey("No nonce for the text");
  std::memcpy(out.data(), digest, NonceSize);
  TCipher ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The chain stops at the first failing step, and its order matters: key and nonce, associated
  // data (null output), text, final call, and only then the tag.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.Bytes, out.data()) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, Bytes(aad), static_cast<int>(aad.size())) == 1 &&
            EVP_EncryptUpdate(ctx.get(), out.data() + NonceSize, &len, Bytes(APlain),
                              static_cast<int>(APlain.size())) == 1 &&
            static_cast<size_t>(len) == APlain.size() &&
            EVP_EncryptFinal_ex(ctx.get(), out.data() + NonceSize + len, &len) == 1 && len == 0 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, TagSize, out.data() + NonceSize + APlain.size()) == 1;
  if (!ok) RaiseKey("The text could not be protected");
  return ProtectedDataPrefix + EncodeBase64(out);
}

bool UnprotectData(const String& AText, String& APlain) {
  if (!IsProtectedData(AText)) return false;
  TBytes data;
  try {
    data = DecodeBase64(AText.substr(std::strlen(ProtectedDataPrefix)));
  } catch (const EConvertError&) {
    return false;
  }
  // Exactly 28 bytes is still valid: it is an empty secret, with a nonce and a tag but no
  // ciphertext.
  if (data.size() < NonceSize + TagSize) return false;
  TKey key;
  if (!LoadKey(key, false)) return false;
  const String aad = AssociatedData();
  const size_t size = data.size() - NonceSize - TagSize;
  String plain(size, '\0');
  TCipher ctx(EVP_CIPHER_CTX_new());
  int len = 0;
  // The tag has to be set before the final call, which is what verifies it; until that succeeds,
  // plain holds unverified bytes.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.Bytes, data.data()) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, Bytes(aad), static_cast<int>(aad.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len,
                              data.data() + NonceSize, static_cast<int>(size)) == 1 &&
            static_cast<size_t>(len) == size &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, TagSize, data.data() + NonceSize + size) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
  if (!ok) {
    // Unauthenticated bytes never leave here.
    OPENSSL_cleanse(plain.data(), plain.size());
    return false;
  }
  // The only write to APlain, reached after the tag has matched, so the caller's value survives
  // each false return and each exception.
  APlain = std::move(plain);
  return true;
}

bool IsStoredProtected(const TPublishedProperty* AProperty) {
  TTypeKind kind = AProperty->PropType()->Kind();
  // The attribute has no effect on a property of another kind. AProperty must not be null.
  bool text = kind == tkUString || kind == tkString || kind == tkLString || kind == tkWString;
  return text && AProperty->HasAttribute<StoredProtectedAttribute>();
}

String ReadStoredProtected(const String& AStored, const String& APlace) {
  if (!IsProtectedData(AStored)) return AStored;
  String plain;
  String reason;
  try {
    if (UnprotectData(AStored, plain)) return plain;
    reason = "it was protected for another user or key, or it is damaged";
  } catch (const Exception& e) {
    // A refused key file arrives here with its own message, while a plain false from UnprotectData
    // gets the general reason above.
    reason = e.Message();
  }
  ReportException(std::make_exception_ptr(
      EReadError(APlace + ": the protected value cannot be read (" + reason + "); it is left empty")));
  return String();
}

} // namespace Korvane
