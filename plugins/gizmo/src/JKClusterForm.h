// The obstacle table dock of one analysis: the rows of "<analysis>_table"
// with the 19 captions, hand-drawn obstacles ("添加" and "377"), deletion
// ("删除" and "376"), submitting with the obstacle group written to its
// file ("提交"), sorting and flying to an obstacle, spreadsheet export and
// import, the category window and the statistics chart.
#pragma once

#include <osg/Vec3>
#include <osg/ref_ptr>

#include <QDockWidget>
#include <QSqlDatabase>

#include <memory>
#include <vector>

class AddClusterPolygon;
class QPushButton;
class QSqlTableModel;
class QTableView;
class clusterClass_color;
class draw_pie;

class JKClusterForm : public QDockWidget
{
    Q_OBJECT
public:
    explicit JKClusterForm(QWidget* parent = nullptr);
    ~JKClusterForm() override;

    void openResultDatabase();
    // Creates or empties the analysis's table; false with a message.
    // insertObstacle reports its first failure after it to the console
    // (later ones of the same analysis are not repeated).
    bool createResultTable(QString* why = nullptr);
    bool insertObstacle(int id, QString unit_name, QString airport_name, QString airport_level,
                        QString airport_class, float building_high, float centerPt_x, float centerPt_y,
                        float centerPt_z, float Area, float Ultrahigh, QString cluster_class, QString jkPosition,
                        int class_id);
    void loadResultTable();

    void setCloudName(const QString& name) { m_cloudName = name; }
    QString cloudName() const { return m_cloudName; }
    QString limitPath() const { return m_LimitPtPath; }
    QString clusterPath() const { return m_clusterPath; }
    QSqlTableModel* model() const { return m_model; }
    QTableView* tableView() const { return m_tableView; }
    clusterClass_color* classWindow() const { return m_classWindow.get(); }
    AddClusterPolygon* polygonHandler() const { return m_polygonHandler.get(); }
    const std::vector<std::unique_ptr<draw_pie>>& charts() const { return m_charts; }

signals:
    void getTablerow(int id, float x, float y, float z);
    void sendRemoveIdCluster(int id, int mode);
    void sendAddIdCluster(int id, int mode);

public slots:
    bool saveColumnsToExcel();
    bool readExceltoDB();
    void addrow();
    void revise();
    void remove();
    void removerow(int id);
    void removecluster(int) {}
    void sortByColumn(int col);
    void clusterFocus(int row);
    void getVertic(double area, std::vector<osg::Vec3>* vertices);
    void setpath(QString m_LimitPtPath_, QString m_clusterPath_);
    void static_pie();
    void show_clusterClass();
    void DefineClass();

private:
    void message(const QString& title, const QString& text, int type = 0);
    void dropDrawnRow(const QString& why);

    QSqlDatabase m_db;
    QSqlTableModel* m_model = nullptr;
    osg::ref_ptr<AddClusterPolygon> m_polygonHandler;
    QString m_LimitPtPath;
    QString m_clusterPath;
    QString m_newId;
    std::unique_ptr<clusterClass_color> m_classWindow;
    std::vector<std::unique_ptr<draw_pie>> m_charts;
    QString m_cloudName;
    bool m_connected = false;
    bool m_insertFailed = false; // one report per analysis

    QTableView* m_tableView;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_submit;
    QPushButton* m_saveExcel;
    QPushButton* m_openExcel;
};
