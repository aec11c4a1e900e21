// Model features: valves, meters, hydrants, boxes, cabinets, poles, lamps and
// pressure regulators. Every point is an LOD (0 to 500) over a transform
// named with the record's GID at the point's position (no offset, scale or
// turn) carrying the feature's one model, read from "../model/..." on first
// use. A model that cannot be read leaves the transform empty and is asked
// for again at the next point; the valves hang the valve model under a group
// of their own, read once.
#pragma once

#include "Chambers.h"

#include <osgDB/ReadFile>
#include <osgDB/Registry>

template <class Kind> class DBModelPoint : public Kind
{
public:
    // `path` as "..\model\...": a model of its own; "" : the valve under a group.
    DBModelPoint(const std::string& title, const std::string& path) : Kind(title, true), m_path(path) {}

    osg::Node* createFeatureNode(CPPoint& record) override
    {
        const osg::Vec3d position = this->getPosition(record);
        return chamber::place(record, position, getModel());
    }

    osg::Node* getModel()
    {
        std::lock_guard<std::mutex> lock(m_modelMutex);
        if (m_model.valid())
            return m_model.get();
        if (m_path.empty()) {
            osg::ref_ptr<osg::Group> group = new osg::Group;
            if (osg::ref_ptr<osg::Node> valve = loadValveModel())
                group->addChild(valve.get());
            m_model = group;
        } else {
            m_model = osgDB::readRefNodeFile(modelPath(m_path), osgDB::Registry::instance()->getOptions());
        }
        return m_model.get();
    }

private:
    std::string m_path;
    osg::ref_ptr<osg::Node> m_model;
    std::mutex m_modelMutex;
};
