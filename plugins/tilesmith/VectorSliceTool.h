// Vector slicing (hub name "矢量切片"; no entry creates it): a dialog picks
// a shapefile, the deepest level, the features a tile keeps and whether
// features are cut at tile borders ("切断"); "确定" asks for the output
// folder and the cutting runs on a worker thread. Once the data is read the
// four bound fields show its extent.
#pragma once

#include "VectorSlicing.h"

#include <engine/Gizmo.h>

#include <framekit/BaseDialog.h>

#include <scenehub/CommandHandler.h>

#include <QPointer>

class QDoubleSpinBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

class vectorSliceDlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit vectorSliceDlg(QWidget* parent = nullptr);
    // What a run takes from the form.
    tilesmith::VectorSliceParams params() const;

    QString m_strInPath;
    QString m_strOutPath;
    float m_minLat, m_maxLat, m_minLon, m_maxLon;
    bool m_crop = false;

    QLineEdit* lineEditPath;
    QDoubleSpinBox* doubleSpinBoxMinLon;
    QDoubleSpinBox* doubleSpinBoxMinLat;
    QDoubleSpinBox* doubleSpinBoxMaxLon;
    QDoubleSpinBox* doubleSpinBoxMaxLat;
    QSpinBox* spinBoxMinLevel;
    QSpinBox* spinBoxMaxLevel;
    QSpinBox* spinBoxFeaturesNum;
    QRadioButton* radioButtonMethod;
    QProgressBar* progressBar;
    QPushButton* pushButtonOk;

signals:
    void startVectorSlice();

public slots:
    void okHandel();
    void cancelHandel();
    void getFileDialog();
    void setMethod();
    void setBoundMaxLat(double value) { m_maxLat = static_cast<float>(value); }
    void setBoundMinLat(double value) { m_minLat = static_cast<float>(value); }
    void setBoundMaxLon(double value) { m_maxLon = static_cast<float>(value); }
    void setBoundMinLon(double value) { m_minLon = static_cast<float>(value); }
};

class CVectorSliceTiles : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CVectorSliceTiles();
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    vectorSliceDlg* dialog() const { return m_dialog; }
    // Gives the tool a dialog without running it (for an entry that shows it itself).
    vectorSliceDlg* makeDialog();

signals:
    void SignalShowVectorProgressDlg();
    // A run ended (GUI thread), with what the user was told.
    void sliceFinished(bool ok, const QString& text);

private slots:
    void getVectorSlice();
    void SlotShowVectorProgressDlg();

private:
    void showExtent(const tilesmith::VectorSliceResult& r);
    void finished(bool ok, const QString& text);

    QPointer<vectorSliceDlg> m_dialog;
    bool m_running = false;
};
