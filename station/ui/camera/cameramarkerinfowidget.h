// The small frameless window over the map page while the pointer is on a
// camera marker: the camera's name and its trigger or timed task with the
// task's progress. The main window creates, places, titles and closes it.
#pragma once

#include <QDateTime>
#include <QVariantMap>
#include <QWidget>

class QHBoxLayout;
class QLabel;

class CameraMarkerInfoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CameraMarkerInfoWidget(QWidget* parent = nullptr);
    void setTitle(const QString& text);
    void setTriggerInfo(const QVariantMap& event);
    void setMarkerInfo(const QVariantMap& event);
    // The same, as of the local time `now`.
    void setMarkerInfo(const QVariantMap& event, const QDateTime& now);
    static qint64 changeDateTimeToSeconds(const QString& text);
    // yyyyMMddhhmmss number as "y-M-d h:m:s" (or "h:m:s"), parts without leading zeros.
    static QString numberToText(quint64 number, bool withDate);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QHBoxLayout* horizontalLayout;
    QLabel* label;
};
