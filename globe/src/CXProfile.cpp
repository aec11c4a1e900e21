/*
 * Turns a tile's level, column and row into a rectangle. A profile holds the whole extent and
 * halves its tile size with each level; a key asks it for that size once, at construction, and
 * stores the resulting extent. Child and parent keys come from doubling or halving the column and
 * row.
 */
#include <globe/CXProfile.h>

#include <cmath>

CXProfile::CXProfile() : m_extent(0.0, 1000.0, 0.0, 1000.0) {}

// The base is started afresh, so the copy has no references yet, whatever count rhs has.
CXProfile::CXProfile(const CXProfile& rhs) : osg::Referenced(), m_extent(rhs.m_extent) {}

CXProfile& CXProfile::operator=(const CXProfile& rhs)
{
    m_extent = rhs.m_extent;
    return *this;
}

CXProfile::~CXProfile() = default;

void CXProfile::getTileDimensions(unsigned lod, double& width, double& height) const
{
    // single precision as the tiling always used; past level 127 it is infinite
    const double d = static_cast<double>(std::pow(2.0f, static_cast<float>(lod)));
    // With the default extent, level 2 gives d = 4 and tiles of 250 by 250.
    width = (m_extent.xMax() - m_extent.xMin()) / d;
    height = (m_extent.yMax() - m_extent.yMin()) / d;
}

std::vector<std::string> CXProfile::splitStr(const std::string& text, const std::string& separator) const
{
    std::vector<std::string> pieces;
    // An empty separator is found at pos without moving it on, so the loop below would never end.
    if (separator.empty()) {
        if (!text.empty())
            pieces.push_back(text);
        return pieces;
    }
    size_t pos = 0;
    for (size_t at = text.find(separator, pos); at != std::string::npos; at = text.find(separator, pos)) {
        pieces.push_back(text.substr(pos, at - pos));
        pos = at + separator.size();
    }
    // Text that ends in a separator gives no empty last piece: "a,,b," yields "a", "" and "b".
    if (pos < text.size())
        pieces.push_back(text.substr(pos));
    return pieces;
}

const CXTileKey CXTileKey::INVALID(0, 0, 0, new CXProfile());

CXTileKey::CXTileKey(unsigned int lod, unsigned int x, unsigned int y, const CXProfile* profile)
    : m_lod(lod), m_x(x), m_y(y), m_profile(profile)
{
    if (!profile) {
        m_extent = CXExtent::INVALID;
        return;
    }
    double w, h;
    profile->getTileDimensions(lod, w, h);
    const double xMin = profile->getExtent().xMin() + w * x;
    const double yMin = profile->getExtent().yMin() + h * y;
    m_extent = CXExtent(xMin, xMin + w, yMin, yMin + h);
}

CXTileKey::CXTileKey(const CXTileKey& rhs) = default;
CXTileKey& CXTileKey::operator=(const CXTileKey& rhs) = default;
CXTileKey::~CXTileKey() = default;

CXTileKey CXTileKey::createChildKey(unsigned int quadrant) const
{
    // Quadrant 3 of column 1, row 0 is column 3, row 1.
    unsigned x = m_x * 2, y = m_y * 2;
    if (quadrant == 1) {
        x += 1;
    } else if (quadrant == 2) {
        y += 1;
    } else if (quadrant == 3) {
        x += 1;
        y += 1;
    }
    return CXTileKey(m_lod + 1, x, y, new CXProfile());
}

CXTileKey CXTileKey::createParentKey() const
{
    // The level is unsigned, so 0 - 1 would wrap to a huge level.
    if (m_lod == 0)
        return INVALID;
    return CXTileKey(m_lod - 1, m_x / 2, m_y / 2, new CXProfile());
}
