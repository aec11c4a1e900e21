// The camera list page: one row per registered camera (name, place, position,
// temperature, storage, online dot, delete button) and a last row with "+".
// It follows the hub's events that the main window passes on and reaches the
// main window through the parent it was created with.
#pragma once

#include <QStringList>
#include <QToolButton>
#include <QVariantMap>
#include <QWidget>

class QTableWidget;
class QVBoxLayout;
class MainWindow;

class stateWidget : public QWidget
{
    Q_OBJECT
public:
    stateWidget(int userPower, QWidget* parent);
    void selectClientInfo(const QVariantMap& info);
    void setClientState(const QVariantMap& event);
    void setRowSelected(const QString& sn);
    void selectRowBySn(const QString& sn);
    void updateSelectedClient();
    void getDeviceNoViaAllRowData();

    // What the rows show, for the main window and tests: serial numbers from
    // the top, and one row's texts ("name", "place", "position",
    // "temperature", "storage", "storageLow", "online").
    QStringList clientSns() const;
    QVariantMap clientRow(const QString& sn) const;
    QTableWidget* table() const { return tableWidget; }
    QToolButton* addButton() { return &m_addButton; }

    // Texts of a status report, shared with the benchmark and tests.
    static QString temperatureText(const QVariant& tem);
    static QString positionText(const QVariant& lon, const QVariant& lat);
    static QString storageText(double leftMb, double totalMb, bool* low);

signals:
    void signalClientSelected(QVariantMap info);

public slots:
    void slotOnRemoveClientItem();
    void slotOnAddClientItem();
    void slotOnClientDoubleClicked(int row, int column);

private:
    void onCellClicked(int row, int column);
    QList<int> rowsOf(const QString& sn) const;
    QVariantMap selectionOf(int row, int type) const;
    void setOnline(int row, bool online);
    MainWindow* shell() const;

    int m_userPower;
    QVBoxLayout* verticalLayout;
    QTableWidget* tableWidget;
    QToolButton m_addButton;
    QStringList m_deviceNoList;
    QString m_upgradeVersion;
    QStringList m_upgradeSnList;
    QList<int> m_upgradeDescriptorList;
    QWidget* m_parent;
};
