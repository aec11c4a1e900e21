// 模型查询 ("745 p_QueryModelInfo"): a left click on a model highlights it
// and sends "QueryModelInfo:id,x,y,z,name"; the handler reads the model's
// row of objAttribute in the attribute file (read-only, at a set path) and
// lists id, name, position and the row in the dialog. A right click stops
// the picking until the tool is started again.
#pragma once

#include "QueryModelInfoDialog.h"

#include <engine/Gizmo.h>
#include <scenehub/CommandHandler.h>

#include <QPointer>
#include <QString>

#include <atomic>

namespace sightline {

class CQueryModelInfo : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CQueryModelInfo();
    ~CQueryModelInfo() override;

    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;

    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void OnMessage(std::string text) override;
    void InitInstance() override;
    void ExitInstance() override { unhighlightPicked(); }

    // "modelAttr.db" beside the program unless set.
    static QString attributePath();
    static void setAttributePath(const QString& path);

    QueryModelInfoDialog* dialog() const { return m_dialog; }
    long long pickedId() const { return m_pickedId; }

public slots:
    void slotCloseDialog();

private:
    void unhighlightPicked();

    QPointer<QueryModelInfoDialog> m_dialog;
    std::atomic<bool> m_active{false};
    bool m_stopped = false;
    std::atomic<long long> m_pickedId{-1};
};

} // namespace sightline
