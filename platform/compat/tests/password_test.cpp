// Stored passwords checked against Python's hashlib.pbkdf2_hmac, both ways,
// and malformed stored texts refused.

#include "compat/password.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>
#include <string>

namespace {

std::string python()
{
    const char* p = std::getenv("SUITE_PYTHON");
    return p && *p ? p : "/usr/bin/python3";
}

// Runs Debian's python with the script and arguments; its standard output.
std::string runPython(const std::string& script, const std::string& args)
{
    const std::string cmd = python() + " -c '" + script + "' " + args;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    if (!pipe)
        return {};
    std::string out;
    std::array<char, 256> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), pipe.get()))
        out.append(buf.data(), n);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// For each argument "<password hex>:<stored text>": Python checks our stored
// text ("ok" or "no") and makes one of its own for the same password.
const char* kPeer =
    "import base64, hashlib, hmac, os, sys\n"
    "for arg in sys.argv[1:]:\n"
    "    pw, stored = arg.split(\":\", 1)\n"
    "    pw = bytes.fromhex(pw)\n"
    "    alg, it, salt, h = stored.split(\"$\")\n"
    "    d = hashlib.pbkdf2_hmac(\"sha256\", pw, base64.b64decode(salt, validate=True), int(it))\n"
    "    ok = alg == \"pbkdf2_sha256\" and len(d) == 32 and hmac.compare_digest(d, base64.b64decode(h, validate=True))\n"
    "    salt = os.urandom(12)\n"
    "    mine = hashlib.pbkdf2_hmac(\"sha256\", pw, salt, 1200)\n"
    "    print(\"ok\" if ok else \"no\", \"pbkdf2_sha256$1200$%s$%s\" % (base64.b64encode(salt).decode(), "
    "base64.b64encode(mine).decode()))\n";

std::string hex(const std::string& bytes)
{
    std::string out;
    char b[3];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

const std::string kPasswords[] = {"secret", "", "口令 with spaces & 'quotes' $signs$", std::string("nul\0inside", 10)};

TEST(Password, OurHashVerifiesInPythonAndTheirsHere)
{
    // The passwords at 1000 iterations, made together (hashPasswords), and
    // the edges of the derivation one by one: a key of one block less,
    // exactly one, one more and far more (hashed down first), at one, two
    // and three iterations.
    std::vector<std::pair<std::string, int>> cases;
    for (const std::string& pw : kPasswords)
        cases.push_back({pw, 1000});
    std::vector<std::string> ours =
        compat::hashPasswords(std::vector<std::string>(std::begin(kPasswords), std::end(kPasswords)), 1000);
    for (const size_t length : {63, 64, 65, 300})
        for (const int iterations : {1, 2, 3}) {
            cases.push_back({std::string(length, char('a' + iterations)), iterations});
            ours.push_back(compat::hashPassword(cases.back().first, iterations));
        }
    ASSERT_EQ(ours.size(), cases.size());
    std::string args;
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        ASSERT_EQ(ours[i].rfind("pbkdf2_sha256$" + std::to_string(c.second) + "$", 0), 0u) << ours[i];
        args += " '" + hex(c.first) + ":" + ours[i] + "'";
    }
    std::istringstream answers(runPython(kPeer, args));
    for (size_t i = 0; i < ours.size(); ++i) {
        const std::string& pw = cases[i].first;
        std::string verdict, theirs;
        answers >> verdict >> theirs;
        EXPECT_EQ(verdict, "ok") << ours[i];
        EXPECT_TRUE(compat::verifyPassword(pw, ours[i]));
        EXPECT_FALSE(compat::verifyPassword(pw + "x", ours[i]));
        ASSERT_EQ(theirs.rfind("pbkdf2_sha256$1200$", 0), 0u) << theirs;
        EXPECT_TRUE(compat::verifyPassword(pw, theirs)) << theirs;
        EXPECT_FALSE(compat::verifyPassword(pw + " ", theirs)) << theirs;
    }
    // A salt of its own per row, and the default count in the text (one
    // hash at the full count only: it is meant to be slow).
    const std::string a = compat::hashPassword("same"), b = compat::hashPassword("same", 1000);
    EXPECT_EQ(a.rfind("pbkdf2_sha256$" + std::to_string(compat::kPasswordIterations) + "$", 0), 0u) << a;
    EXPECT_NE(compat::hashPassword("same", 1000), b);
    EXPECT_TRUE(compat::verifyPassword("same", b));
    EXPECT_EQ(compat::hashPassword("x", 0), "");
    EXPECT_EQ(compat::hashPassword("x", compat::kPasswordMaxIterations + 1), "");
    // Made together: a salt of its own each all the same.
    const std::vector<std::string> many = compat::hashPasswords({"same", "same", "same"}, 1000);
    ASSERT_EQ(many.size(), 3u);
    EXPECT_TRUE(many[0] != many[1] && many[1] != many[2] && many[0] != many[2]);
    for (const std::string& stored : many)
        EXPECT_TRUE(compat::verifyPassword("same", stored)) << stored;
    EXPECT_TRUE(compat::hashPasswords({}, 1000).empty());
    EXPECT_EQ(compat::hashPasswords({"x", "y"}, 0), (std::vector<std::string>{"", ""}));
}

TEST(Password, MalformedStoredTextsAreRefused)
{
    const std::string good = compat::hashPassword("pw", 1000);
    ASSERT_TRUE(compat::verifyPassword("pw", good));
    const size_t s1 = good.find('$'), s2 = good.find('$', s1 + 1), s3 = good.find('$', s2 + 1);
    const std::string salt = good.substr(s2 + 1, s3 - s2 - 1), hash = good.substr(s3 + 1);
    const std::string cases[] = {
        "",
        "pw",
        "$$$",
        "pbkdf2_sha256",
        "pbkdf2_sha256$1000$" + salt,
        "pbkdf2_sha256$1000$" + salt + "$" + hash + "$",
        "pbkdf2_sha256$1000$" + salt + "$" + hash + "$extra",
        "pbkdf2_sha1$1000$" + salt + "$" + hash,
        "PBKDF2_SHA256$1000$" + salt + "$" + hash,
        "pbkdf2_sha256$$" + salt + "$" + hash,
        "pbkdf2_sha256$0$" + salt + "$" + hash,
        "pbkdf2_sha256$01000$" + salt + "$" + hash,
        "pbkdf2_sha256$-1000$" + salt + "$" + hash,
        "pbkdf2_sha256$1e3$" + salt + "$" + hash,
        "pbkdf2_sha256$ 1000$" + salt + "$" + hash,
        "pbkdf2_sha256$99999999999999999999$" + salt + "$" + hash,
        "pbkdf2_sha256$10000001$" + salt + "$" + hash,
        "pbkdf2_sha256$1000$$" + hash,
        "pbkdf2_sha256$1000$" + salt + "$",
        "pbkdf2_sha256$1000$" + salt.substr(1) + "$" + hash,
        "pbkdf2_sha256$1000$" + salt + "$" + hash.substr(0, hash.size() - 4),
        "pbkdf2_sha256$1000$" + salt + "$" + hash + "AAAA",
        "pbkdf2_sha256$1000$" + salt + "$" + hash.substr(0, 4) + " " + hash.substr(5),
        "pbkdf2_sha256$1000$" + salt + "$" + "=" + hash.substr(1),
        "pbkdf2_sha256$1000$" + salt + "$" + hash.substr(0, 8) + "*" + hash.substr(9),
        "pbkdf2_sha256$1000$" + salt + "$" + hash + "\n",
        std::string("pbkdf2_sha256$1000$") + salt + "$" + hash.substr(0, 10) + '\0' + hash.substr(11),
    };
    for (const std::string& c : cases)
        EXPECT_FALSE(compat::verifyPassword("pw", c)) << c;
}

} // namespace
