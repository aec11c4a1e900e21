// OSGB height adjustment (hub name "adjustosgbmodel"; no entry creates it):
// a dialog picks a loaded oblique-photography layer and raises or lowers
// it, sets it down on the terrain ("贴地") or puts it back. The dialog only
// records the request; the scene changes on the next scene event, in the
// frame loop.
#pragma once

#include <engine/Gizmo.h>

#include <framekit/BaseDialog.h>

#include <scenehub/CommandHandler.h>

#include <QPointer>

#include <atomic>
#include <mutex>

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;

namespace osg {
class Group;
}
namespace earth {
class MapNode;
}

class adjustOSGBModelDlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit adjustOSGBModelDlg(QWidget* parent = nullptr);
    QComboBox* comboBox;
    QRadioButton* radioButtonClamp;
    QDoubleSpinBox* doubleSpinBoxOffset;

signals:
    void sendadjustOSGBModel();
    void sendadjustOSGBModelItem();

private slots:
    void slotAdjust(double);
    void slotAdjust(const QString&);
    void slotchecked();
    void slotClose();
};

class CAdjustOSGBmodel : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CAdjustOSGBmodel();
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    adjustOSGBModelDlg* dialog() const { return m_dialog; }
    // Runs the first pending pass over `osgb` (the scene side of handle).
    void runPendingPass(osg::Group* osgb, earth::MapNode* mapNode);

private slots:
    void getParam();
    void getParamItem();

private:
    void showOffset(double offset);

    std::mutex m_lock; // guards m_layerName and m_offset
    QString m_layerName;
    double m_offset = 0;
    std::atomic<bool> m_pendingOffset{false}, m_pendingClamp{false}, m_pendingReset{false};
    QPointer<adjustOSGBModelDlg> m_dialog;
};
