// Raster slicing (dormant: the plug-in's Create() does not make it; an
// entry that wants it creates CRasterSliceTiles and registers it with the
// hub under "栅格切片"). The dialog picks the raster, TMS or MBTiles, the
// format, images or heights, a box and the thread count; the run happens
// when the hub hands back "rasterslice".
#pragma once

#include "RasterSlicing.h"

#include <engine/Gizmo.h>

#include <framekit/BaseDialog.h>

#include <scenehub/CommandHandler.h>

#include <QPointer>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

class rasterSliceDlg : public BaseDialog
{
    Q_OBJECT
public:
    explicit rasterSliceDlg(QWidget* parent = nullptr);

    // The run the dialog's settings describe.
    tilesmith::RasterSliceJob job() const;

    QString m_strInputPath;
    QString m_strOutputPath;
    QString m_strFormat = "jpg";
    QString m_strType = "tms";
    float m_fMinLat = -90.f, m_fMaxLat = 90.f, m_fMinLon = -180.f, m_fMaxLon = 180.f;
    bool m_bHeight = false;
    int m_nThreadNum = 31;

    QLineEdit* lineEditPath;
    QRadioButton* radioButtonImage;
    QRadioButton* radioButtonHeight;
    QDoubleSpinBox *doubleSpinBoxMinLon, *doubleSpinBoxMinLat, *doubleSpinBoxMaxLon, *doubleSpinBoxMaxLat;
    QSpinBox *spinBoxMinLevel, *spinBoxMaxLevel, *spinBoxThreadNum;
    QComboBox *comboBoxFormat, *comboBoxClass;
    QProgressBar* progressBar;
    QPushButton *pushButtonFileDialog, *pushButtonCancel, *pushButtonOk;

signals:
    void startRasterSlice();

public slots:
    void okHandel();
    void cancelHandel();
    void getFileDialog();
    void setFlagImage();
    void setFlagHeight();
    void setFormat(const QString& text);
    void setType(const QString& text);
    void setBoundMaxLat(double value);
    void setBoundMinLat(double value);
    void setBoundMaxLon(double value);
    void setBoundMinLon(double value);
};

class CRasterSliceTiles : public e3d::Gizmo, public CXCommandHandler
{
    Q_OBJECT
public:
    CRasterSliceTiles();
    bool IsTool() override { return true; }
    void Active() override;
    void Deactive() override;
    void OnMessage(std::string text) override;
    void InitInstance() override {}
    void ExitInstance() override {}

    rasterSliceDlg* dialog() const { return m_dialog; }
    // Makes the dialog of an activation without running it (Active runs it).
    rasterSliceDlg* makeDialog();
    const tilesmith::RasterSliceResult& lastResult() const { return m_last; }

signals:
    void SignalShowRasterProgressDlg();

public slots:
    void getRasterSlice();
    void SlotShowRasterProgressDlg();

private:
    QPointer<rasterSliceDlg> m_dialog;
    tilesmith::RasterSliceResult m_last;
};
