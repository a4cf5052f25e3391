#pragma once
// Per-user data protection (the operating system's data-protection service on
// Windows, in the current user's scope): only the same user on the same
// computer can unprotect what was protected.
//
// Linux layer: AES-256-GCM (OpenSSL) under a key derived with HKDF-SHA256 from
// a per-user random 32-byte key and the machine id (/etc/machine-id, else
// /var/lib/dbus/machine-id; on a computer without either, the user's key
// alone, so a sign-in is still kept). The user's key lives in
// XDG_CONFIG_HOME/korvo/data-protection.key (folder 0700, file 0600) and is
// made at the first protect(); one removed while the program runs is written
// again. A key file that is not 32 bytes owned by this
// user is moved aside (data-protection.key.damaged) and a new key made: what
// it protected is lost either way. Another user (another key), another computer
// (another machine id) or a changed byte makes unprotect() give nothing.
//
// Protected bytes: "KDP1", a 12-byte random nonce, the cipher text and the
// 16-byte tag; the four leading bytes are also the GCM associated data.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvo::dataprotection {

// protect() could not get at the user's key or the random source.
class DataProtectionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Bytes in, protected bytes out; throws DataProtectionError on failure (and
// posts the notice "protection_unavailable": nothing protected can be kept).
std::string protect(std::string_view plain);
// The bytes protect() was given, or nothing when `protectedBytes` was not made
// by this user on this computer or was changed since.
std::optional<std::string> unprotect(std::string_view protectedBytes);

// The same as Base64 text (what the store writes for the offline password).
std::string protectToBase64(std::string_view plain);
std::optional<std::string> unprotectFromBase64(std::string_view base64);

// Whether `base64` is protected bytes at all, whoever can unprotect them.
bool looksProtectedBase64(std::string_view base64);

// The user id, which the back end takes as the bearer credential, as it is
// kept at rest (the preferences, the local store's profiles): the protected
// Base64 text; an empty id stays empty. Throws DataProtectionError.
std::string protectUserId(std::string_view uid);
// The id protectUserId kept, or one an earlier build wrote in the clear when it
// plainly is an id. Nothing when it was protected under a key this user no
// longer has (key file lost, machine id changed), or is no id.
std::optional<std::string> unprotectUserId(std::string_view stored);

// Whether this run has replaced an unusable key file since the last call: what
// was protected before (the sign-in, a waiting account's password) is gone.
bool takeKeyReplaced();

// Where the user's key is kept.
std::string keyFilePath();

namespace testing {
// Reads the machine id from `path` from now on (empty: the system's files);
// forgets the cached key.
void setMachineIdFile(const std::string &path);
// Forgets the cached key (after a test has pointed XDG_CONFIG_HOME elsewhere).
void forgetCachedKey();
} // namespace testing

} // namespace korvo::dataprotection
