// The "相机详情" page of the camera settings tool box: the selected camera's
// name, serial number, place, coordinates, temperature, storage, online
// state, firmware version and capture mode. It only displays; the hub's
// signals fill it (a reset, the answer to a detail query, the camera's own
// reports). Reports about another camera are ignored.
#pragma once

#include <QVariantMap>
#include <QWidget>

class QLabel;

class cameraDetail : public QWidget
{
    Q_OBJECT
public:
    explicit cameraDetail(QWidget* parent = nullptr);
    ~cameraDetail() override;

    void slotOnClearCameraPlayOnWidget(QVariantMap map);
    void slotOnLocationNameValueOnWidget(QVariantMap map);
    void slotOnPlayTemperatureValueOnWidget(QVariantMap map);
    void slotOnPlayCardLeftValueOnWidget(QVariantMap map);
    void slotOnPlayPowerValueOnWidget(QVariantMap map);
    void slotOnPlayValueOnWidget(QVariantMap map);
    void slotOnPlayCameraRenwuValueOnWidget(QVariantMap map);

    // yyyyMMddhhmmss number -> "2023-6-1 8:0:0" appended to text (withDate),
    // or text replaced by "8:0:0".
    static void changeNumberToDateTime(quint64 number, QString& text, bool withDate);
    // "----------", then "<lat>° N," / "° S," and "<lon>° E" / "° W" for
    // the parts that are not 0.
    static QString coordinatesText(const QString& latText, double lat, const QString& lonText, double lon);

    // The value label of a row, by its object name (for tests and the pop-up).
    QString value(const char* labelName) const;

private:
    QLabel* label(const char* name) const;
    bool isSelected(const QVariantMap& map, const char* logLine) const;
};
