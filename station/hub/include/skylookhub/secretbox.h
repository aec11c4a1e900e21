// Protection of remembered secrets (camera account passwords, a remembered
// login) per user: a random 256-bit key in a file only the user can read
// ("$XDG_CONFIG_HOME/skylook/secret.key", or SKYLOOK_KEY_FILE), made on
// first use. Protected text is "enc1:" + base64(nonce | cipher | tag): the
// cipher is an HMAC-SHA256 key stream, the tag an HMAC-SHA256 over nonce and
// cipher, each with its own key derived from the file's key.
#pragma once

#include <QString>

namespace SecretBox {

// The key file; setting it drops the key read so far.
QString keyFile();
void setKeyFile(const QString& path);

bool isProtected(const QString& text);
// Empty text stays empty. Returns the empty text when no key can be had.
QString protect(const QString& secret);
// A text not in the protected form is returned as it is (a clear value).
// A protected text that fails its check (other user's key, damage) gives the
// empty text and ok = false.
QString unprotect(const QString& text, bool* ok = nullptr);

} // namespace SecretBox
