// The kinds of per-point data a node file holds, and the ordered list of
// them that a cloud's description gives.
#pragma once

#include <string>
#include <vector>

namespace Potree {

struct PointAttribute
{
    int ordinal = -1;
    std::string name;
    int elements = 0;
    int byteSize = 0;

    PointAttribute() = default;
    PointAttribute(int ord, std::string n, int elementCount, int bytes)
        : ordinal(ord), name(std::move(n)), elements(elementCount), byteSize(bytes) {}
    bool operator==(const PointAttribute& o) const { return ordinal == o.ordinal; }
    bool operator!=(const PointAttribute& o) const { return ordinal != o.ordinal; }

    // The kind of that exact name; throws PotreeException
    // "Invalid PointAttribute name: '<name>'" otherwise.
    static PointAttribute parse(const std::string& name);

    static const PointAttribute POSITION_CARTESIAN;
    static const PointAttribute POSITION_GEOCENTRIC;
    static const PointAttribute COLOR_PACKED;
    static const PointAttribute INTENSITY;
    static const PointAttribute CLASSIFICATION;
    static const PointAttribute NORMAL_SPHEREMAPPED;
    static const PointAttribute NORMAL_OCT16;
    static const PointAttribute NORMAL;
    static const PointAttribute USINGFLAGS;
};

class PointAttributeList
{
public:
    void add(const PointAttribute& a)
    {
        m_list.push_back(a);
        m_byteSize += a.byteSize;
    }
    const std::vector<PointAttribute>& list() const { return m_list; }
    int size() const { return int(m_list.size()); }
    const PointAttribute& operator[](int i) const { return m_list[std::size_t(i)]; }
    // Bytes of one point in a node file.
    int byteSize() const { return m_byteSize; }
    // Bytes of one point in the blocks before the k-th.
    int bytesBefore(int k) const;
    // Position of a kind in the list, or -1.
    int indexOf(const PointAttribute& a) const;

private:
    std::vector<PointAttribute> m_list;
    int m_byteSize = 0;
};

} // namespace Potree
