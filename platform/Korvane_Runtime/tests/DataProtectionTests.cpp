// Per-user data protection: the protected form, the key file and what is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "DataProtectionTestSupport.h"
#include "Korvane.DataProtection.h"
#include "Korvane.Json.h"

using namespace Korvane;

namespace {

// Exercises ProtectData, UnprotectData and ReadStoredProtected against a real key file, with a
// TKeyFolderScope choosing the key folder in use. Small helpers read file modes, capture the error
// text, and make one text under a foreign key and one under the current key. The tests then damage
// either the text or the key file, which fail differently: a bad text makes UnprotectData return
// false, a bad key file raises EDataProtectionError. In both cases the output argument must keep
// its earlier value, which is why it is preset to "untouched".
int ModeOf(const std::filesystem::path& APath) {
  struct stat st{};
  EXPECT_EQ(::stat(APath.c_str(), &st), 0) << APath;
  // The mask drops the file type bits, so a regular file's 0100600 compares equal to 0600, but it
  // keeps setuid, setgid and sticky, which would show up as a mismatch. If stat fails, st is still
  // zeroed and the result is 0.
  return static_cast<int>(st.st_mode & 07777);
}

bool Printable(const String& AText) {
  // The range leaves out the space as well as control characters. Bytes from 0x80 up fail whether
  // char is signed (negative, below 0x21) or unsigned (above 0x7E). An empty text passes.
  for (char c : AText)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

// The message of the EDataProtectionError AProc raises ("" when none).
template <class F> String KeyErrorOf(F AProc) {
  try {
    AProc();
  } catch (const EDataProtectionError& e) {
    return e.Message();
  }
  // Reached only when AProc returns normally; an exception of another type passes through and
  // fails the calling test.
  return String();
}

// AForeign protected under the key "other", then AMine under "mine", which
// stays in use.
std::pair<String, String> ProtectUnderTwoKeys(TKeyFolderScope& AKeys, const String& AForeign, const String& AMine) {
  AKeys.Use("other");
  // Must run before the second Use, because a text is bound to the key in use at the moment it is
  // protected.
  String foreign = ProtectData(AForeign);
  AKeys.Use("mine");
  return {foreign, ProtectData(AMine)};
}

} // namespace

// Equal input must give equal output, so the nonce cannot be random per call; the nonce
// comparisons at the end check that it still varies with the secret and with the key.
TEST(DataProtection, TextsRoundTripAndOneSecretUnderOneKeyGivesOneText) {
  TKeyFolderScope keys;
  // The last text needs its explicit length of 8: built from the bare literal, it would end at the
  // NUL and test only "with".
  const String texts[] = {"", "s3cret-pass", "p\u00e4ssw\u00f6rd \u20ac \"quoted\"\n\t", String(3000, 'x'),
                          String("with\0nul", 8)};
  for (const String& plain : texts) {
    SCOPED_TRACE(plain.size());
    String a = ProtectData(plain);
    String b = ProtectData(plain);
    EXPECT_TRUE(a.starts_with("pinlace-protected:v1:")) << a;
    EXPECT_TRUE(IsProtectedData(a));
    EXPECT_TRUE(Printable(a)) << a;
    EXPECT_EQ(a, b); // written twice, the same document
    // The empty text is left out because find("") matches at position 0 in any string.
    if (!plain.empty()) {
      EXPECT_EQ(a.find(plain), String::npos);
    }
    // nonce + ciphertext + tag
    EXPECT_EQ(DecodeBase64(a.substr(21)).size(), 12 + plain.size() + 16);
    // Preset so that a call returning true without writing its result is caught, which matters
    // most for the empty text.
    String back = "untouched";
    ASSERT_TRUE(UnprotectData(a, back));
    EXPECT_EQ(back, plain);
    ASSERT_TRUE(UnprotectData(b, back));
    EXPECT_EQ(back, plain);
  }
  // Two secrets, or one secret under two keys, share no nonce (the first 16
  // base64 characters are the nonce's 12 bytes).
  const auto nonceOf = [](const String& AText) { return AText.substr(21, 16); };
  // The two secrets have the same length and differ only in the last letter, so neither length nor
  // a shared start can explain different nonces.
  EXPECT_NE(nonceOf(ProtectData("s3cret-pass")), nonceOf(ProtectData("s3cret-pasS")));
  const auto [foreign, mine] = ProtectUnderTwoKeys(keys, "s3cret-pass", "s3cret-pass");
  EXPECT_NE(nonceOf(foreign), nonceOf(mine));
  EXPECT_NE(foreign, mine);
}

TEST(DataProtection, TheKeyIsMadeOnceAndPrivately) {
  TKeyFolderScope keys;
  keys.Use("deeper/still/keys"); // missing parents are made too
  String text = "none";
  // 40 bytes are more than the 28 that nonce and tag take, so the text is not refused merely for
  // being too short.
  EXPECT_FALSE(UnprotectData(ProtectedDataPrefix + EncodeBase64(TBytes(40, 1)), text)); // no key yet
  EXPECT_FALSE(std::filesystem::exists(keys.Folder())) << "reading never makes a key";
  EXPECT_EQ(text, "none");

  // The first protection is what creates the folder chain and the key file; the checks below
  // depend on it.
  const String protectedText = ProtectData("first");
  EXPECT_EQ(ModeOf(keys.Folder()), 0700);
  EXPECT_EQ(ModeOf(keys.KeyFile()), 0600);
  EXPECT_EQ(std::filesystem::file_size(keys.KeyFile()), 32u);
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(keys.Folder())) entries += entry.exists();
  EXPECT_EQ(entries, 1u) << "no temporary file is left";

  // Many threads making the key at once all end with the one key.
  keys.Use("raced");
  // Sized before the threads start: each thread writes only its own element and the vector never
  // reallocates, so no lock is needed.
  std::vector<String> made(8);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop changes i while earlier threads may still be
  // running.
  for (size_t i = 0; i < made.size(); ++i) threads.emplace_back([&made, i] { made[i] = ProtectData("same"); });
  for (auto& t : threads) t.join();
  for (const String& m : made) {
    String back;
    // Reading uses the key that ended up in the folder. A thread that had protected its text with
    // a key that lost the race would fail here.
    EXPECT_TRUE(UnprotectData(m, back));
    EXPECT_EQ(back, "same");
  }
}

TEST(DataProtection, DamagedOrForeignTextsAreRefused) {
  TKeyFolderScope keys;
  // Both texts hold the same secret, so the key is the only thing that sets them apart.
  const auto [foreign, good] = ProtectUnderTwoKeys(keys, "pass", "pass");
  const String body = good.substr(21);
  // For "pass" this is 12 + 4 + 16 = 32 bytes: the nonce at 0 to 11, the ciphertext at 12 to 15
  // and the tag at 16 to 31. The cases pick their offsets from this layout, and 27 is one byte
  // less than nonce and tag need.
  TBytes raw = DecodeBase64(body);
  auto flipped = [&](size_t AAt) {
    // Works on a copy, so every case carries a single damaged bit and raw stays intact for the
    // next one.
    TBytes copy = raw;
    copy[AAt] ^= 0x01;
    return ProtectedDataPrefix + EncodeBase64(copy);
  };
  struct TCase {
    const char* Name;
    String Text;
  };
  const TCase cases[] = {
      {"another key", foreign},
      {"nonce changed", flipped(0)},
      {"ciphertext changed", flipped(12)},
      {"tag changed", flipped(raw.size() - 1)},
      {"cut short", ProtectedDataPrefix + EncodeBase64(TBytes(raw.begin(), raw.end() - 1))},
      {"shorter than nonce and tag", ProtectedDataPrefix + EncodeBase64(TBytes(raw.begin(), raw.begin() + 27))},
      {"nothing after the prefix", ProtectedDataPrefix},
      {"not base64", ProtectedDataPrefix + String("!!!!") + body},
      {"other version", "pinlace-protected:v2:" + body},
      {"plain text", "pass"},
  };
  for (const TCase& c : cases) {
    String plain = "untouched";
    EXPECT_FALSE(UnprotectData(c.Text, plain)) << c.Name;
    EXPECT_EQ(plain, "untouched") << c.Name;
  }
  String plain;
  // The undamaged text still opens after all the refusals, so those came from the damage and not
  // from an unusable key.
  EXPECT_TRUE(UnprotectData(good, plain));
  EXPECT_EQ(plain, "pass");
}

// Every spoiled key file must stop protecting as well as reading, with the same reason in the
// message.
TEST(DataProtection, UnsafeKeyFilesAreRefused) {
  struct TCase {
    const char* Name;
    std::function<void(const TKeyFolderScope&)> Spoil;
    const char* Message; // a part of the error
  };
  namespace fs = std::filesystem;
  const TCase cases[] = {
      {"group readable", [](const TKeyFolderScope& k) { fs::permissions(k.KeyFile(), fs::perms(0640)); },
       "may be read by other users (mode 0640)"},
      {"world readable", [](const TKeyFolderScope& k) { fs::permissions(k.KeyFile(), fs::perms(0604)); },
       "may be read by other users (mode 0604)"},
      {"folder writable by others", [](const TKeyFolderScope& k) { fs::permissions(k.Folder(), fs::perms(0777)); },
       "may be changed by other users (mode 0777)"},
      {"symbolic link",
       [](const TKeyFolderScope& k) {
         // The key moves away first to free its name for the link. The link then leads to the same
         // key bytes, so only its being a link can cause the refusal.
         fs::rename(k.KeyFile(), k.Folder() / "real.key");
         fs::create_symlink(k.Folder() / "real.key", k.KeyFile());
       },
       "is a symbolic link"},
      {"wrong size", [](const TKeyFolderScope& k) { std::ofstream(k.KeyFile(), std::ios::app) << "x"; },
       "is damaged (33 bytes, 32 expected)"},
      {"other owner",
       [](const TKeyFolderScope& k) {
         if (::geteuid() == 0) {
           EXPECT_EQ(::chown(k.KeyFile().c_str(), 65534, 65534), 0);
         }
       },
       "does not belong to this user"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (String(c.Name) == "other owner" && ::geteuid() != 0) continue; // only root can give a file away
    // A fresh scope per case keeps one case's damage from reaching the next.
    TKeyFolderScope keys;
    // Must come before Spoil: it creates the key file that Spoil alters, and gives the text that
    // the reading check needs.
    const String text = ProtectData("pass");
    c.Spoil(keys);
    String message = KeyErrorOf([] { ProtectData("pass"); });
    EXPECT_NE(message.find(c.Message), String::npos) << message;
    String plain = "untouched";
    message = KeyErrorOf([&] { UnprotectData(text, plain); });
    EXPECT_NE(message.find(c.Message), String::npos) << message;
    EXPECT_EQ(plain, "untouched");
  }
}

TEST(DataProtection, StoredValuesReadPlainOrProtectedAndReportFailures) {
  TKeyFolderScope keys;
  const auto [foreign, mine] = ProtectUnderTwoKeys(keys, "theirs", "ours");
  TReportScope reports;
  // A value without the prefix comes back as it is and is not reported, so settings stored before
  // protection stay readable.
  EXPECT_EQ(ReadStoredProtected("plain old", "here"), "plain old");
  EXPECT_EQ(ReadStoredProtected(mine, "here"), "ours");
  EXPECT_TRUE(reports.Messages().empty());

  EXPECT_EQ(ReadStoredProtected(foreign, "JSON member $.X.Password"), "");
  // Done only after mine has been read once: the same text now fails because of the key file's
  // mode. The error is turned into a report and an empty value instead of reaching the caller.
  std::filesystem::permissions(keys.KeyFile(), std::filesystem::perms(0644));
  EXPECT_EQ(ReadStoredProtected(mine, "Property Password at offset 9"), "");
  const std::vector<std::string> messages = reports.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "JSON member $.X.Password: the protected value cannot be read (it was protected for another "
                         "user or key, or it is damaged); it is left empty");
  // Only the start is compared, since the key file's path follows.
  EXPECT_TRUE(messages[1].starts_with("Property Password at offset 9: the protected value cannot be read (The key "
                                      "file '"))
      << messages[1];
  for (const std::string& m : messages) {
    EXPECT_EQ(m.find("ours"), std::string::npos);
    EXPECT_EQ(m.find("theirs"), std::string::npos);
    // These 16 characters are the encoded nonce of the stored text, enough to notice if the text
    // were quoted in a message.
    EXPECT_EQ(m.find(mine.substr(21, 16)), std::string::npos) << "the stored text is not shown either";
  }
}
