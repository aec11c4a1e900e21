// Helpers shared by the fuzz targets: a scratch file per process for readers
// that take a path, and silence for the readers' log lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzsupport {

// Writes the bytes to a file of this process named `name` in a private
// scratch folder (under $TMPDIR or /tmp) and returns its path.
std::string writeScratch(const std::string& name, const uint8_t* data, size_t size);
// The private scratch folder, made on first use and removed at exit.
const std::string& scratchFolder();

// Writes a folder of files to `name` in the scratch folder (emptied first)
// and returns its path. The input is a list of records: a byte giving the
// length of the file's relative name, the name ("data/r/r.hrc"; only
// letters, digits, '.', '_', '-' and '/' are kept, and parts "." and ".."
// dropped, so every file stays inside), a u32 size, the bytes.
std::string writeFolder(const std::string& name, const uint8_t* data, size_t size);

// The pieces of the input between zero bytes (an input without one is one
// piece), at most `most` of them: the rest of the input goes to the last.
std::vector<std::string> splitAtZero(const uint8_t* data, size_t size, size_t most = 64);

// Makes the SQLite file `name` in the scratch folder afresh: runs the
// statements of `schema`, then inserts the rows the input gives, up to 256:
// a byte picking the table (in the order the schema makes them), then per
// column a byte for the value's type (NULL, integer, real, text or blob,
// whatever the column's declared type) and the value (8 bytes for a number,
// a u16 length and the bytes for a text or blob). Returns its path.
std::string writeDatabase(const std::string& name, const std::vector<std::string>& schema, const uint8_t* data,
                          size_t size);

// Drops Qt's and GDAL's log lines (they cost most of the time of a run).
void quietLogs();

// A listening TCP socket on a free loopback port (`port` set); aborts when
// none can be had. For targets whose reader talks to a server.
int loopbackListener(int* port);
// Writes all of data to the socket (stops early when the peer is gone).
void writeAll(int fd, const uint8_t* data, size_t size);

// Reads a structured input from its front, so that seeds can be written by
// hand: numbers big endian, zero once the input is used up.
class ByteReader
{
public:
    ByteReader(const uint8_t* data, size_t size) : m_p(data), m_n(size) {}
    bool empty() const { return m_n == 0; }
    uint8_t u8() { return uint8_t(number(1)); }
    uint16_t u16() { return uint16_t(number(2)); }
    uint32_t u32() { return uint32_t(number(4)); }
    // Up to n bytes (fewer at the end of the input).
    std::string bytes(size_t n)
    {
        n = n < m_n ? n : m_n;
        std::string s(reinterpret_cast<const char*>(m_p), n);
        m_p += n;
        m_n -= n;
        return s;
    }

private:
    uint64_t number(int width)
    {
        uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v = (v << 8) | (m_n ? (--m_n, *m_p++) : 0u);
        return v;
    }
    const uint8_t* m_p;
    size_t m_n;
};

} // namespace fuzzsupport
