// The page builder: holds the settings of one map page and writes its HTML text.
#pragma once

#include "webatlas/webatlas_export.h"

#include <QObject>
#include <QString>

class WEBATLAS_EXPORT QMapClass : public QObject
{
    Q_OBJECT
public:
    explicit QMapClass(QObject* parent = nullptr);

    void setSatellite(int satellite);
    void setOffline(bool offline);
    void setZoom(int zoom);
    void setCenter(QString center);
    void setDrawingTools(bool on);

    // Deployment values; refused (false, old value kept) when unusable.
    bool setScriptAddress(const QString& address);
    bool setAccessKey(const QString& key);
    bool setApiVersion(const QString& version);
    bool setNamespace(const QString& ns);

    // The whole page, lines joined with CR LF.
    QString buildPage() const;

public slots:
    // Back to the defaults; offline and centre stay as they are.
    void slotOnReset();

private:
    int m_satellite = 0;
    bool m_offline = true;
    bool m_drawingTools = true;
    QString m_version;
    QString m_accessKey;
    QString m_namespace;
    int m_zoom = 12;
    QString m_center;

    // What slotOnReset restores.
    QString m_defaultVersion = QStringLiteral("3.0");
    QString m_defaultAccessKey;
    QString m_defaultNamespace = QStringLiteral("BMap");
    QString m_scriptAddress;
};
