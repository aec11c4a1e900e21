// Turns left clicks on the globe into "lon,lat,height" texts (8 decimals
// each) through sendPoint. Added to the main view while the runway form
// picks key points; the view's handler list holds it. Never consumes an
// event.
#pragma once

#include "core/KeyPointClick.h"

#include <osgGA/GUIEventHandler>

#include <QWidget>

class CGetKeyPoint : public QWidget, public osgGA::GUIEventHandler
{
    Q_OBJECT
public:
    CGetKeyPoint();

    using osgGA::GUIEventHandler::handle;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;

signals:
    void sendPoint(QString point);

private:
    runwaydesk::KeyPointClick m_click;
};
