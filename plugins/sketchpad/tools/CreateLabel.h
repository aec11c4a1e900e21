// The label tool: its dialog asks for the label's text, group, size,
// colour and icon; the next left click on the globe stores the label in
// "labelpoints" and shows it under the annotation group (in its group's
// own group), listed in the object tree. A right click gives up.
#pragma once

#include "DrawTool.h"

#include <QSqlDatabase>

#include <osg/Vec4f>

namespace sketchpad {

struct LabelChoice
{
    QString name, group, iconPath;
    float size = 20.0f;
    osg::Vec4f colour{0, 0, 0, 255};  // 0 to 255
};

class CreateLabel : public DrawTool
{
    Q_OBJECT
public:
    CreateLabel();

    void Active() override;
    void Deactive() override;
    void addPoint(const osg::Vec3d& mapPoint) override { PlaceLabel(mapPoint); }
    void movePoint(const osg::Vec3d&) override {}
    void finish() override { m_state = 2; }
    void OnMessage(std::string) override {}

    // Waits for the click that places this label, stored through `db`.
    void arm(const LabelChoice& choice, const QSqlDatabase& db);
    bool placing() const { return m_state == 1; }
    // Stores and shows the label at a map point; false (still placing) when
    // the icon is missing or the row is not stored.
    bool PlaceLabel(const osg::Vec3d& mapPoint);

private:
    LabelChoice m_choice;
    QSqlDatabase m_db;
};

} // namespace sketchpad
