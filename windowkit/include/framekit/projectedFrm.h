// The dialog in which the user defines a map's spatial reference:
// geographic on WGS 84 or CGCS 2000, or projected (UTM, Gauss-Krüger) with a
// zone from the projection library or five Transverse Mercator parameters
// typed in; it reads and writes projection files (".prj", WKT), selection
// lines ("坐标系统,椭球,投影,区带"), and imports EPSG codes. After exec() the
// creator reads m_isCreated and, when true, m_srs.
//
// Files: the projection library is "prjPath/<ellipsoid>/<projection>/<zone>.prj"
// under FramekitServices' data folder; the last selection is "tempTxt.txt"
// in its base folder. Files are read and written as UTF-8; written files are
// replaced whole or not at all.
#pragma once

#include <framekit/BaseDialog.h>

#include <earth/SpatialReference.h>

#include <QStringList>

#include "ui_projectedFrm.h"

class FRAMEKIT_EXPORT projectedFrm : public BaseDialog, public Ui_projectedFrm
{
    Q_OBJECT
public:
    explicit projectedFrm(QWidget* parent = nullptr);
    ~projectedFrm() override;

    bool m_isCreated = false;
    osg::ref_ptr<earth::SpatialReference> m_srs;
    bool m_isGeographic = true;

private:
    void initTitleBar();
    QStringList readFileName(QString folder);
    void getFivePara(QString path);
    void getFivePara(const char* wkt);
    void showParameters(const char* wkt);
    void readTxt();
    void saveTxt();
    QString zoneFolder() const;
    QString zoneFile() const;
    bool isLibraryZone() const;

private slots:
    void slotCoordinateSystem(int index);
    void addTuoqiu(int index);
    void addTouying(int index);
    void selectPrj(int index);
    void slotReadFromFile();
    void slotReadFromTxtFile();
    void slotReadFromEPSG();
    void slotSaveAsFile();
    void slotCreateSRS();
    void slotCancel();

private:
    QString m_defaultSavePath;
    osg::ref_ptr<earth::SpatialReference> m_loadedSrs;
    QString m_ellipsoid;
    QString m_projection;
    QString m_zone;
    QString m_prjFile;
};
