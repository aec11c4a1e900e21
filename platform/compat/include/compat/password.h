// Stored passwords: one format for every login the suite keeps.
//
//   pbkdf2_sha256$<iterations>$<salt>$<hash>
//
// PBKDF2-HMAC-SHA256 of the password's bytes (UTF-8) with a random salt of
// its own per stored row; salt and hash in standard base64 with padding; the
// hash is 32 bytes. The iteration count travels with the text, so rows
// hashed with an older count still verify after the default grows.
#pragma once

#include "compat/compat_export.h"

#include <string>
#include <vector>

namespace compat {

// Iterations for new hashes.
constexpr int kPasswordIterations = 600000;
// Stored texts asking for more are refused (a forged row must not hang the
// login).
constexpr int kPasswordMaxIterations = 10000000;

// The stored text for `password`: a new 16-byte salt from the system's
// random source every call. Empty only when no random bytes could be had or
// iterations is outside 1..kPasswordMaxIterations.
COMPAT_EXPORT std::string hashPassword(const std::string& password, int iterations = kPasswordIterations);

// The stored texts for many passwords, in their order, as hashPassword
// makes them: a salt of its own for each, all drawn from the system's random
// source in one request (a request costs more than the one-iteration hash of
// an import). All empty when no random bytes could be had.
COMPAT_EXPORT std::vector<std::string> hashPasswords(const std::vector<std::string>& passwords,
                                                     int iterations = kPasswordIterations);

// True when `stored` is a well-formed text of this format and `password`
// gives its hash (compared in constant time). Anything else is false: an
// empty or malformed text, another algorithm, a count out of range, base64
// that is not strict, a hash of another length.
COMPAT_EXPORT bool verifyPassword(const std::string& password, const std::string& stored);

} // namespace compat
