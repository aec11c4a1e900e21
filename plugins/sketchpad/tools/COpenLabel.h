// Opening labels: every row of "labelpoints" is shown under the annotation
// group (in its group's own group) and listed in the object tree, which is
// rebuilt from the table. A label already shown in its group is not added
// again; rows whose colour or position do not read are left out.
#pragma once

#include "DrawTool.h"

namespace sketchpad {

class COpenLabel : public DrawTool
{
    Q_OBJECT
public:
    COpenLabel();

    void addPoint(const osg::Vec3d&) override {}
    void movePoint(const osg::Vec3d&) override {}
    void finish() override {}
    void OnMessage(std::string) override {}

public slots:
    void Active() override;
    void Deactive() override;
    void InitInstance() override {}
    void ExitInstance() override {}

public:
    // Labels shown and listed; -1 when the table cannot be read.
    int LoadLabels();
};

} // namespace sketchpad
