// The browser holder: the web view that shows the map page, the web channel and
// the bridge object that the page reaches as "objName".
#pragma once

#include "webatlas/webatlas_export.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

class QLayout;
class QWebChannel;
class QWebEngineView;
class QWidget;

// The page calls slotOnReceiveData(type, data); the object re-emits it unchanged.
class WEBATLAS_EXPORT mapJsDataInteraction : public QObject
{
    Q_OBJECT
public:
    explicit mapJsDataInteraction(QObject* parent = nullptr);

signals:
    void signalReceiveData(QString type, QVariant data);

public slots:
    void slotOnReceiveData(QString type, QVariant data);
};

class WEBATLAS_EXPORT QBrowser : public QObject
{
    Q_OBJECT
public:
    // The view is created with parentWidget as its widget parent.
    explicit QBrowser(QWidget* parentWidget = nullptr);
    ~QBrowser() override;

    // Shows html with base as the URL its relative references resolve against.
    void loadHtml(const QString& html, const QUrl& base);
    void addToLayout(QLayout* layout);
    QWebEngineView* view() const;

signals:
    void signalLoadFinished(bool ok);
    void signalReceiveDataFromJs(QString type, QVariant data);

public slots:
    void slotOnRunJs(QString js);
    void slotOnSetBackgroundColor(QColor color);
    void slotOnLoadPage(QString html, QUrl base);
    void slotOnLoadUrl(QString url);

private slots:
    void slotOnLoadFinished(bool isLoad);

private:
    QPointer<QWebEngineView> m_view;
    mapJsDataInteraction* m_bridge = nullptr;
    QWebChannel* m_channel = nullptr;
};
