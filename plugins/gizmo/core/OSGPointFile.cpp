/*
 * Writes and reads the node point file as one memory image whose offsets equal the file offsets.
 * The writer sizes that image from the point count given at construction, addPoint fills one slot
 * in each attribute block, and finish writes it out in one go. The reader checks and loads the
 * whole file in its constructor, advance decodes one point at a time, and writeFlags changes flags
 * directly in the file. Both classes must be given the attribute list in the file's order, since
 * the file does not name its attributes.
 */
#include "OSGPointFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace Potree {

namespace {

// Copies bytes because a value may sit at an address not aligned for its type. The byte order is
// the machine's own.
template <class T>
void put(unsigned char* at, T v)
{
    std::memcpy(at, &v, sizeof v);
}

template <class T>
T get(const unsigned char* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

} // namespace

OSGPointWriter::OSGPointWriter(const std::string& path, const BoundingBox& box, const PointAttributeList& attributes,
                               int pointCount, float spacing, int index, int level)
    : m_path(path), m_attributes(attributes), m_count(pointCount < 0 ? 0 : pointCount)
{
    // Zero-filled at full size, so slots that get no point, and attributes that addPoint does not
    // handle, are written as zeros.
    m_bytes.assign(std::size_t(kNodeHeaderBytes) + std::size_t(m_count) * std::size_t(attributes.byteSize()), 0);
    unsigned char* h = m_bytes.data();
    const Vector3& s = box.size;
    put<int32_t>(h, m_count);
    put<float>(h + 4, spacing);
    put<float>(h + 8, float((box.min.x + box.max.x) * 0.5));
    put<float>(h + 12, float((box.min.y + box.max.y) * 0.5));
    put<float>(h + 16, float((box.min.z + box.max.z) * 0.5));
    put<float>(h + 20, float(std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z) * 0.5));
    // The root's index of -1 is stored as 0.
    put<int32_t>(h + 24, index < 0 ? 0 : index);
    put<float>(h + 28, float(std::fmax(s.z, std::fmax(s.y, s.x))));
    put<int32_t>(h + 32, level);
    put<float>(h + 36, float(box.min.x));
    put<float>(h + 40, float(box.min.y));
    put<float>(h + 44, float(box.min.z));
}

OSGPointWriter::~OSGPointWriter()
{
    // Writes the file if finish was not called, but the outcome is then lost; callers that need it
    // call finish themselves.
    finish();
}

bool OSGPointWriter::addPoint(const Point& p)
{
    if (m_finished || m_added >= m_count)
        return false;
    for (int k = 0; k < m_attributes.size(); ++k) {
        const PointAttribute& a = m_attributes[k];
        // Blocks are laid out for the declared count, not the number added. With 10 points, 12
        // bytes of attributes ahead and a 4-byte attribute, point 3 starts at 48 + 120 + 12 = 180.
        unsigned char* at = m_bytes.data() + kNodeHeaderBytes + std::size_t(m_count) * m_attributes.bytesBefore(k) +
                            std::size_t(m_added) * std::size_t(a.byteSize);
        if (a == PointAttribute::POSITION_CARTESIAN) {
            put<float>(at, float(p.position.x));
            put<float>(at + 4, float(p.position.y));
            put<float>(at + 8, float(p.position.z));
        } else if (a == PointAttribute::POSITION_GEOCENTRIC) {
            put<float>(at, float(p.geocentric.x));
            put<float>(at + 4, float(p.geocentric.y));
            put<float>(at + 8, float(p.geocentric.z));
        } else if (a == PointAttribute::COLOR_PACKED) {
            // Pure black is stored as white; a colour such as (0, 0, 1) is kept.
            const bool black = p.color[0] == 0 && p.color[1] == 0 && p.color[2] == 0;
            for (int c = 0; c < 3; ++c)
                at[c] = black ? 255 : p.color[c];
            at[3] = 255;
        } else if (a == PointAttribute::INTENSITY) {
            put<uint16_t>(at, p.intensity);
        } else if (a == PointAttribute::CLASSIFICATION) {
            at[0] = p.classification;
        } else if (a == PointAttribute::USINGFLAGS) {
            put<uint32_t>(at, p.flags);
        }
    }
    ++m_added;
    return true;
}

bool OSGPointWriter::finish()
{
    // Later calls return true without writing, so only the first call reports how the write went.
    if (m_finished)
        return true;
    m_finished = true;
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(m_bytes.data()), std::streamsize(m_bytes.size()));
    // Flushing before the state is tested brings out errors that would otherwise show up when the
    // stream closes.
    out.flush();
    const bool ok = bool(out);
    // Swapping with an empty vector releases the memory, which clear need not do.
    std::vector<unsigned char>().swap(m_bytes);
    return ok;
}

OSGPointReader::OSGPointReader(const std::string& path, const BoundingBox& box, const PointAttributeList& attributes)
    : m_path(path), m_box(box), m_attributes(attributes)
{
    std::ifstream in(path, std::ios::binary);
    struct stat st;
    // The regular-file test is needed because a directory can be opened as a stream on some
    // systems.
    if (!in || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = "无法读取点云节点文件 " + path;
        return;
    }
    const int64_t size = st.st_size;
    int32_t n = -1;
    // The length must match exactly: 100 points of 16 bytes need 48 + 1600 = 1648 bytes. This is
    // also what keeps advance inside the buffer.
    if (size < kNodeHeaderBytes || !in.read(reinterpret_cast<char*>(&n), 4) || n < 0 ||
        size != kNodeHeaderBytes + int64_t(n) * attributes.byteSize()) {
        m_error = "点云节点文件不完整或与属性列表不符：" + path;
        return;
    }
    m_bytes.resize(std::size_t(size));
    // Goes back over the count just read, so that the buffer includes the header.
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(m_bytes.data()), size)) {
        m_bytes.clear();
        m_error = "无法读取点云节点文件 " + path;
        return;
    }
    // Set last: after a failure above the count is still 0 and advance returns false at once.
    m_count = n;
}

OSGPointReader::~OSGPointReader()
{
    finish();
}

bool OSGPointReader::advance()
{
    if (m_advanced >= m_count)
        return false;
    // Starts from a fresh Point, so attributes missing from the list show defaults and not the
    // previous point's values.
    m_current = Point();
    const int64_t k = m_advanced;
    for (int i = 0; i < m_attributes.size(); ++i) {
        const PointAttribute& a = m_attributes[i];
        const unsigned char* at = m_bytes.data() + kNodeHeaderBytes + m_count * m_attributes.bytesBefore(i) +
                                  k * a.byteSize;
        if (a == PointAttribute::POSITION_CARTESIAN) {
            m_current.position = {get<float>(at), get<float>(at + 4), get<float>(at + 8)};
        } else if (a == PointAttribute::POSITION_GEOCENTRIC) {
            m_current.geocentric = {get<float>(at), get<float>(at + 4), get<float>(at + 8)};
        } else if (a == PointAttribute::COLOR_PACKED) {
            // Three colour bytes are taken; the fourth is skipped.
            std::memcpy(m_current.color, at, 3);
        } else if (a == PointAttribute::INTENSITY) {
            m_current.intensity = get<uint16_t>(at);
        } else if (a == PointAttribute::CLASSIFICATION) {
            m_current.classification = at[0];
        } else if (a == PointAttribute::USINGFLAGS) {
            m_current.flags = get<uint32_t>(at);
        }
    }
    ++m_advanced;
    return true;
}

// k is not checked here; both writeFlags do that themselves.
int64_t OSGPointReader::flagOffset(int64_t k) const
{
    const int i = m_attributes.indexOf(PointAttribute::USINGFLAGS);
    if (i < 0)
        return -1;
    return kNodeHeaderBytes + m_count * m_attributes.bytesBefore(i) + k * PointAttribute::USINGFLAGS.byteSize;
}

bool OSGPointReader::writeFlags(int64_t k, uint32_t value)
{
    const int64_t at = flagOffset(k);
    if (at < 0 || k < 0 || k >= m_count)
        return false;
    // Opened on the first write and kept for later ones until finish closes it.
    if (m_writeFd < 0)
        m_writeFd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (m_writeFd < 0)
        return false;
    return ::pwrite(m_writeFd, &value, sizeof value, off_t(at)) == ssize_t(sizeof value);
}

bool OSGPointReader::writeFlags(const std::vector<int64_t>& ks, uint32_t value)
{
    if (ks.empty())
        return true;
    const int64_t at = flagOffset(0);
    if (at < 0 || m_bytes.empty())
        return false;
    // Starts from the flags as loaded. m_bytes itself is not changed, so a later call starts from
    // the loaded values again.
    std::vector<unsigned char> block(m_bytes.begin() + at, m_bytes.begin() + at + m_count * 4);
    for (int64_t k : ks) {
        // One index out of range rejects the whole list before anything is written.
        if (k < 0 || k >= m_count)
            return false;
        std::memcpy(block.data() + k * 4, &value, sizeof value);
    }
    if (m_writeFd < 0)
        m_writeFd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (m_writeFd < 0)
        return false;
    return ::pwrite(m_writeFd, block.data(), block.size(), off_t(at)) == ssize_t(block.size());
}

// Can be called repeatedly. With the count at 0, advance and writeFlags for a point refuse
// afterwards.
void OSGPointReader::finish()
{
    if (m_writeFd >= 0) {
        ::close(m_writeFd);
        m_writeFd = -1;
    }
    std::vector<unsigned char>().swap(m_bytes);
    m_count = 0;
    m_advanced = 0;
}

} // namespace Potree
