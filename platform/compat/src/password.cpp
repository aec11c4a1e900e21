/*
 * Makes and checks salted password texts with OpenSSL's PBKDF2. Hashing draws the salts for a
 * whole batch at once, derives each hash and joins the four fields with '$'. Verifying splits the
 * text again, checks every field before the costly derivation, and repeats it with the stored salt
 * and count. Failures come back as an empty text or false, without a reason.
 */
#include "compat/password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <vector>

namespace compat {

namespace {

const char kAlgorithm[] = "pbkdf2_sha256";
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
constexpr size_t kMaxSaltBytes = 1024;

std::string toBase64(const unsigned char* data, size_t n)
{
    // Four characters for every three bytes begun, plus the zero that EVP_EncodeBlock adds: 16
    // bytes need 24 + 1, 32 bytes need 44 + 1.
    std::string out(4 * ((n + 2) / 3) + 1, '\0');
    const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), data, static_cast<int>(n));
    out.resize(len > 0 ? static_cast<size_t>(len) : 0);
    return out;
}

// Strict: the base64 alphabet only, a multiple of four, '=' only as the
// last one or two characters.
bool fromBase64(const std::string& text, std::vector<unsigned char>& out)
{
    if (text.empty() || text.size() % 4 != 0)
        return false;
    size_t pad = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                           c == '/';
        // Once a '=' has been counted, only another '=' may follow: "ab=c" fails at the 'c'.
        if (c == '=' && i + 2 >= text.size())
            ++pad;
        else if (!alpha || pad)
            return false;
    }
    out.assign(text.size() / 4 * 3, 0);
    const int len = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                    static_cast<int>(text.size()));
    if (len < 0 || static_cast<size_t>(len) < pad)
        return false;
    // EVP_DecodeBlock counts padding as zero bytes: 24 characters ending in "==" give 18, less 2
    // is the 16-byte salt.
    out.resize(static_cast<size_t>(len) - pad);
    return true;
}

bool derive(const std::string& password, const unsigned char* salt, size_t saltLen, int iterations,
            unsigned char* out, size_t outLen)
{
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltLen),
                             iterations, EVP_sha256(), static_cast<int>(outLen), out) == 1;
}

// The salt must point at kSaltBytes readable bytes. An empty text means that the derivation
// failed.
std::string storedText(const std::string& password, const unsigned char* salt, int iterations)
{
    unsigned char hash[kHashBytes];
    if (!derive(password, salt, kSaltBytes, iterations, hash, sizeof hash))
        return {};
    return std::string(kAlgorithm) + "$" + std::to_string(iterations) + "$" + toBase64(salt, kSaltBytes) + "$" +
           toBase64(hash, sizeof hash);
}

} // namespace

std::string hashPassword(const std::string& password, int iterations)
{
    // front() is valid on failure too, since the result holds one text per password.
    return hashPasswords({password}, iterations).front();
}

std::vector<std::string> hashPasswords(const std::vector<std::string>& passwords, int iterations)
{
    std::vector<std::string> out(passwords.size());
    std::vector<unsigned char> salts(kSaltBytes * passwords.size());
    // The checks come before the request because RAND_bytes takes its length as an int. Returning
    // here still gives one empty text for each password, so indexes keep matching.
    if (iterations < 1 || iterations > kPasswordMaxIterations || salts.empty() || salts.size() > INT_MAX ||
        RAND_bytes(salts.data(), static_cast<int>(salts.size())) != 1)
        return out;
    for (size_t i = 0; i < passwords.size(); ++i)
        out[i] = storedText(passwords[i], &salts[kSaltBytes * i], iterations);
    return out;
}

bool verifyPassword(const std::string& password, const std::string& stored)
{
    // algorithm $ iterations $ salt $ hash, nothing more.
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = stored.find('$', from);
        parts.push_back(stored.substr(from, at == std::string::npos ? std::string::npos : at - from));
        // Stops at a fifth part, which is enough to refuse the text however many '$' follow.
        if (at == std::string::npos || parts.size() > 4)
            break;
        from = at + 1;
    }
    if (parts.size() != 4 || parts[0] != kAlgorithm)
        return false;
    const std::string& count = parts[1];
    // Eight digits are enough for the largest count allowed and keep the sum below within a long.
    // Refusing a leading '0' rules out a count of zero and leaves each count a single spelling.
    if (count.empty() || count.size() > 8 || count[0] == '0')
        return false;
    long iterations = 0;
    for (const char c : count) {
        if (c < '0' || c > '9')
            return false;
        iterations = iterations * 10 + (c - '0');
    }
    if (iterations > kPasswordMaxIterations)
        return false;
    std::vector<unsigned char> salt, hash;
    // The salt may have any length from 1 to kMaxSaltBytes, not just the length used for new rows,
    // but the hash must have exactly kHashBytes because that many are compared below.
    if (!fromBase64(parts[2], salt) || salt.empty() || salt.size() > kMaxSaltBytes || !fromBase64(parts[3], hash) ||
        hash.size() != kHashBytes)
        return false;
    unsigned char computed[kHashBytes];
    if (!derive(password, salt.data(), salt.size(), static_cast<int>(iterations), computed, sizeof computed))
        return false;
    return CRYPTO_memcmp(computed, hash.data(), kHashBytes) == 0;
}

} // namespace compat
