// Tiling arithmetic without a spatial reference: a profile covers one
// extent with a quadtree (2^n x 2^n tiles at level n, rows from yMin up),
// and a tile key names one tile of it.
#pragma once

#include <globe/CXExtent.h>
#include <globe/GlobeExport.h>

#include <osg/Referenced>
#include <osg/ref_ptr>

#include <string>
#include <vector>

class GLOBE_EXPORT CXProfile : public osg::Referenced
{
public:
    CXProfile(); // extent 0..1000 in x and y
    CXProfile(const CXProfile& rhs);
    CXProfile& operator=(const CXProfile& rhs);

    const CXExtent& getExtent() const { return m_extent; }
    void getTileDimensions(unsigned lod, double& width, double& height) const;
    // Pieces between separators (empty ones too), and the rest when not
    // empty; an empty separator gives the text as one piece.
    std::vector<std::string> splitStr(const std::string& text, const std::string& separator) const;

protected:
    ~CXProfile() override;

private:
    CXExtent m_extent;
};

class GLOBE_EXPORT CXTileKey
{
public:
    CXTileKey(unsigned int lod, unsigned int x, unsigned int y, const CXProfile* profile);
    CXTileKey(const CXTileKey& rhs);
    CXTileKey& operator=(const CXTileKey& rhs);
    virtual ~CXTileKey();

    unsigned int lod() const { return m_lod; }
    unsigned int x() const { return m_x; }
    unsigned int y() const { return m_y; }
    const CXExtent& getExtent() const { return m_extent; }
    const CXProfile* getProfile() const { return m_profile.get(); }

    // Quadrants 0..3 (others as 0); derived keys are on a new default profile.
    CXTileKey createChildKey(unsigned int quadrant) const;
    // Level 0 gives INVALID.
    CXTileKey createParentKey() const;

    bool operator==(const CXTileKey& rhs) const { return m_lod == rhs.m_lod && m_x == rhs.m_x && m_y == rhs.m_y; }

    static const CXTileKey INVALID;

private:
    unsigned int m_lod, m_x, m_y;
    CXExtent m_extent;
    osg::ref_ptr<const CXProfile> m_profile;
};
