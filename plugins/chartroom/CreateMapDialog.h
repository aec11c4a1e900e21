// The composition window of the thematic map: a page of the 3D view's size
// shown in a graphics view, the buttons that add the base map and the
// elements (each asks its settings in a small modal dialog), and the export of the page as PNG, JPEG or BMP.
#pragma once

#include "MapPage.h"

#include <framekit/BaseDialog.h>

#include <QGraphicsView>
#include <QPushButton>

class CreateMapDialog : public BaseDialog
{
    Q_OBJECT
public:
    // A page of pageWidth x pageHeight (the 3D view's size).
    CreateMapDialog(int pageWidth, int pageHeight, QWidget* parent = nullptr);
    ~CreateMapDialog() override;

    chartroom::MapPage& page() { return *m_page; }
    bool hasBaseMap() const { return m_page->hasBaseMap(); }
    QPushButton* bt_AddMap = nullptr;

public slots:
    // Two window positions of the 3D view (y upward) and the world points
    // under them: cuts the rectangle from "captureMap.png" into
    // "captureMapCut.png" and lays it on the page.
    void AddMapToDia(double x1, double y1, double x2, double y2, double X1, double Y1, double Z1, double X2,
                     double Y2, double Z2);
    // The same with geographic corners (longitude, latitude) and the UTM
    // eastings of the two corners given.
    bool placeCapture(double x1, double y1, double x2, double y2, double lon1, double lat1, double lon2, double lat2,
                      double easting1, double easting2, QString* why);

private slots:
    void outPutImage();
    void addTitle();
    void addNorth();
    void addLegend();
    void addScale();
    void addGraticule();
    void deleteCurItem();
    void AddNewMoudel();
    void SaveAsMoudel();
    void OpenMoudel();

private:
    QPushButton* addButton(const QString& name, const QString& text, int row);
    bool needBaseMap();
    void tell(const QString& text);

    chartroom::MapPage* m_page;
    QGraphicsView* m_view;
    QList<QPushButton*> m_elementButtons;
    double m_easting1 = 0.0, m_easting2 = 0.0;
    QPushButton* m_saveButton = nullptr;
};
