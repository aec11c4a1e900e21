// The history statistics window: the operator draws a region on a capture's
// image, picks a date range and interval, and asks for the region's mean
// index or reflectance in every capture group; the means are charted over
// the capture times and can be exported as text.
#pragma once

#include "framelesswindow.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPoint>
#include <QStringList>
#include <QVariantMap>

class QDateTimeEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QRadioButton;
class imageWidget;
class reflectivityWidget;

class dataStatisticsForm : public QDialog
{
    Q_OBJECT
public:
    explicit dataStatisticsForm(QWidget* parent = nullptr);
    ~dataStatisticsForm() override;

    // Invokable: the data browser reaches the form only through its maker,
    // by name. indexType is a statistics index (skyproc::StatisticsIndex).
    Q_INVOKABLE void setIndexInfo(int indexType, const QString& suffix, const QString& cameraFolder);
    Q_INVOKABLE void setGroupFiles(bool isRef, const QStringList& groupFiles, const QStringList& bandFiles,
                                   int keepRange);
    Q_INVOKABLE void showStatisticsMessage(const QString& text);

    // The capture time of an entry: the name of the folder holding it.
    static QDateTime captureTime(const QString& entry);
    // The export text: the region line, then one line per value.
    static QString exportText(const QStringList& points, const QStringList& files, const QList<float>& values,
                              const QStringList& valueFiles);
    // Writes the export to path through a temporary file; false on any failure.
    static bool writeExport(const QString& path, const QString& text);

    bool isReady() const { return m_ready; }
    QStringList polygonPoints() const { return m_points; }
    imageWidget* regionView() const { return m_view; }
    reflectivityWidget* chart() const { return m_chart; }
    QListWidget* thumbnails() const { return m_list; }
    QProgressBar* progressBar() const { return m_progress; }
    QDateTimeEdit* startEdit() const { return m_start; }
    QDateTimeEdit* endEdit() const { return m_end; }
    // The export's file name when no dialog should be asked (tests).
    void setExportFileForTest(const QString& path) { m_exportFile = path; }

signals:
    void signalROIMeanValue(QVariantMap request);
    void signalDateTimeChanged(QVariantMap range);

public slots:
    void slotOnMeanValueListFromThread(QVariantMap report);
    void slotOnThumbnailClicked(QListWidgetItem* item);
    void slotOnROIMeanValue();
    void slotOnROIMeanValueExport();
    void slotonPolygon(int index, QStringList list);
    void soltOnCancelClicked();
    void slotOnDateTimeChanged(const QDateTime&);
    void slotOnRadioClicked(bool);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void buildForm();
    void connectEdits(bool on);
    void message(const QString& title, const QString& text);
    int interval() const;

    bool m_isRef = false;
    bool m_ready = true;
    WindowDrag m_drag;
    QString m_cameraFolder;
    QString m_refName;
    int m_indexType = -1;
    QDateTime m_rangeStart, m_rangeEnd;
    reflectivityWidget* m_chart = nullptr;
    imageWidget* m_view = nullptr;
    QStringList m_points;
    QStringList m_groupFiles;
    QStringList m_bandFiles;
    QStringList m_resultFiles;
    QStringList m_valueFiles;
    QList<float> m_means;
    QString m_exportFile;

    QDateTimeEdit* m_start = nullptr;
    QDateTimeEdit* m_end = nullptr;
    QListWidget* m_list = nullptr;
    QProgressBar* m_progress = nullptr;
    QList<QRadioButton*> m_intervals; // month, day, hour, minute
};
