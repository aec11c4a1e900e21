// Chambers: inspection wells, manholes, valve wells, and (with a box
// section) hand holes and grates. Every point of a feature is an LOD (0 to 500) over
// a transform named with the record's GID at the chamber's origin, a sink
// depth below the ground whatever the record's depth, carrying the
// feature's one shared group: the body ("井室": a floor disc and a lofted
// wall of radius 0.5, from 0.2 below the origin to the chamber height) and
// the lid ("井盖": a disc at the chamber height), each textured from the
// model folder beside the working folder ("../model/..."), and for valve
// wells the valve model. Lid and body are shown or hidden for every point
// of the feature at once.
#pragma once

#include "PointKinds.h"

#include <osg/Geode>

#include <mutex>

// What a chamber feature is made of.
struct ChamberLook
{
    std::string lipTexture, lidTexture; // paths as "..\model\..." (either slash)
    bool valve = false;                 // a valve well: the valve model inside
    double sinkDepth = 2.0, height = 2.05;
    // Hand holes and grates: a box section of these half sizes (x, y) from
    // the floor level up; 0 for the round wells.
    double halfX = 0, halfY = 0, floor = -0.2;
};

inline ChamberLook handHoleLook(const std::string& lip, const std::string& lid)
{
    return ChamberLook{lip, lid, false, 2.0, 2.05, 0.4, 0.4, -0.01};
}

inline ChamberLook grateLook(const std::string& lip, const std::string& lid)
{
    return ChamberLook{lip, lid, false, 1.0, 1.0, 0.25, 0.5, 0.0};
}

// "..\model\x.jpg" as a path the readers find ("../model/x.jpg").
std::string modelPath(const std::string& path);
// The valve model ("..\model\gongshui\1\famen.ive"), or null when unreadable.
osg::Node* loadValveModel();

template <class Kind> class DBChamberPoint : public Kind
{
public:
    DBChamberPoint(const std::string& title, const ChamberLook& look)
        : Kind(title, true), m_look(look), m_lidGeode(new osg::Geode), m_lipGeode(new osg::Geode)
    {
    }
    osg::Node* createFeatureNode(CPPoint& record) override;
    void setLidVisible(bool visible) override { m_lidGeode->setNodeMask(visible ? ~0u : 0u); }
    void setLipVisible(bool visible) override { m_lipGeode->setNodeMask(visible ? ~0u : 0u); }
    // Built once, whichever thread asks first.
    osg::Group* getSharedGroup();
    osg::Geode* lidGeode() const { return m_lidGeode.get(); }
    osg::Geode* lipGeode() const { return m_lipGeode.get(); }

protected:
    virtual osg::Geode* buildLip(double height);
    virtual osg::Geode* buildLid(double height);

    ChamberLook m_look;
    osg::ref_ptr<osg::Geode> m_lidGeode, m_lipGeode;
    osg::ref_ptr<osg::Group> m_sharedGroup;
    std::once_flag m_buildOnce;
};

// The parts every chamber shares.
namespace chamber {
// An LOD (0 to 500) over a transform at `origin` named with the GID,
// carrying `shared` (nothing when null).
osg::Node* place(const CPPoint& record, const osg::Vec3d& origin, osg::Node* shared);
void buildWell(osg::Geode* lip, osg::Geode* lid, double height, const ChamberLook& look);
void setTexture(osg::Geode* geode, const std::string& path);
} // namespace chamber

template <class Kind> osg::Group* DBChamberPoint<Kind>::getSharedGroup()
{
    std::call_once(m_buildOnce, [this] {
        osg::ref_ptr<osg::Group> group = new osg::Group;
        group->addChild(buildLip(m_look.height));
        group->addChild(buildLid(m_look.height));
        if (m_look.valve)
            if (osg::ref_ptr<osg::Node> valve = loadValveModel())
                group->addChild(valve.get());
        m_sharedGroup = group;
    });
    return m_sharedGroup.get();
}

template <class Kind> osg::Node* DBChamberPoint<Kind>::createFeatureNode(CPPoint& record)
{
    const osg::Vec3d origin = this->getPosition(record) + osg::Vec3d(0, 0, record.depth - m_look.sinkDepth);
    return chamber::place(record, origin, getSharedGroup());
}

template <class Kind> osg::Geode* DBChamberPoint<Kind>::buildLip(double height)
{
    chamber::buildWell(m_lipGeode.get(), nullptr, height, m_look);
    return m_lipGeode.get();
}

template <class Kind> osg::Geode* DBChamberPoint<Kind>::buildLid(double height)
{
    chamber::buildWell(nullptr, m_lidGeode.get(), height, m_look);
    return m_lidGeode.get();
}
