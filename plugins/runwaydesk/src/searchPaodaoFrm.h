// The runway search window "跑道信息" of one airport (the engine context's
// current airport): its runways, edited in place and deleted with their key
// points, and the key points of the current runway.
#pragma once

#include <framekit/BaseDialog.h>

#include <QSqlDatabase>

class QPushButton;
class QSqlTableModel;
class QTableView;

class searchPaodaoFrm : public BaseDialog
{
    Q_OBJECT
public:
    explicit searchPaodaoFrm(QWidget* parent = nullptr);

    QTableView* tv_airstripInfo = nullptr;
    QTableView* tv_keypoints = nullptr;
    QPushButton* bt_keypoints = nullptr;
    QPushButton* bt_revise = nullptr;
    QPushButton* bt_add = nullptr;
    QPushButton* bt_del = nullptr;
    QPushButton* bt_addkeypoints = nullptr;
    QPushButton* bt_delkeypoints = nullptr;
    QPushButton* bt_ok = nullptr;

    QSqlTableModel* runwayModel() const { return m_runways; }
    QSqlTableModel* keyPointModel() const { return m_keyPoints; }

public slots:
    void searchKeypoints();
    void slotdel();
    void slotrevise();
    void slotaddkeypoints();
    void slotdelkeypoints();
    void slotrevisekeypoints();

private:
    QString currentNumber() const;
    void showKeyPoints(const QString& number);
    bool ask();

    QSqlDatabase m_db;
    QString m_airport;
    QSqlTableModel* m_runways = nullptr;
    QSqlTableModel* m_keyPoints = nullptr;
};
