// The node point file: a 48-byte header (point count, spacing, box centre,
// half diagonal, node index, largest side, level, box minimum) and one block
// per attribute of the cloud's list, each holding every point's value.
#pragma once

#include "PointAttributes.h"
#include "PotreeTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Potree {

constexpr int kNodeHeaderBytes = 48;

// Collects the points of one node and writes the whole file at finish.
class OSGPointWriter
{
public:
    OSGPointWriter(const std::string& path, const BoundingBox& box, const PointAttributeList& attributes,
                   int pointCount, float spacing, int index, int level);
    ~OSGPointWriter();

    // Adds a point; false (nothing added) beyond the count given.
    bool addPoint(const Point& p);
    // Writes the file; false when it could not be written whole (the
    // caller then removes it). A second call does nothing.
    bool finish();

private:
    std::string m_path;
    PointAttributeList m_attributes;
    int m_count;
    int m_added = 0;
    bool m_finished = false;
    std::vector<unsigned char> m_bytes;   // header and blocks
};

class OSGPointReader
{
public:
    // Loads the file. A file that cannot be read, or whose length is not
    // the header plus its point count times the list's point size, gives
    // no point and an error text.
    OSGPointReader(const std::string& path, const BoundingBox& box, const PointAttributeList& attributes);
    ~OSGPointReader();

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }

    bool advance();
    const Point& current() const { return m_current; }
    const BoundingBox& bounds() const { return m_box; }
    int64_t pointCount() const { return m_count; }
    int64_t pointsAdvanced() const { return m_advanced; }

    // Byte offset in the file of point k's flags: from the position of
    // "USINGFLAGS" in the list; -1 when the list has none.
    int64_t flagOffset(int64_t k) const;
    // Overwrites the 32-bit flags of point k in the file (not in memory).
    bool writeFlags(int64_t k, uint32_t value);
    // The same for the points listed, in one write of the flag block (the
    // others keep the values they were read with).
    bool writeFlags(const std::vector<int64_t>& ks, uint32_t value);

    void finish();

private:
    std::string m_path;
    BoundingBox m_box;
    PointAttributeList m_attributes;
    std::string m_error;
    int64_t m_count = 0;
    int64_t m_advanced = 0;
    std::vector<unsigned char> m_bytes;
    Point m_current;
    int m_writeFd = -1;
};

} // namespace Potree
