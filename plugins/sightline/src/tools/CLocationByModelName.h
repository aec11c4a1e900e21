// 名称定位 ("902 p_LocationByModelName", hub name "模型定位"): a model found
// by its name in the object database is highlighted and looked at from
// straight above, ten times its radius away. Texts:
// "三维模型名称定位:<name>" locates, "清除高亮:" removes every highlight.
#pragma once

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include "LocationByModelNameDialog.h"

#include <QPointer>

namespace sightline {


class CLocationByModelName : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CLocationByModelName();
    ~CLocationByModelName() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;
    void InitInstance() override { m_locatedId = -1; }
    void ExitInstance() override { unhighlightCurrent(); }

    long long locatedId() const { return m_locatedId; }
    LocationByModelNameDialog* dialog() const { return m_dialog; }

signals:
    void signalWarning();

public slots:
    void slotLocationModel();
    void slotCancelLocation();
    void slotWarning();

private:
    void highlightCurrent();
    void unhighlightCurrent();
    static void clearAllHighlights();

    QPointer<LocationByModelNameDialog> m_dialog;
    long long m_locatedId = -1;
};

} // namespace sightline
