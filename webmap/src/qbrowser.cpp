#include "webatlas/qbrowser.h"

#include <QCoreApplication>
#include <QFile>
#include <QLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

namespace {

// Chromium refuses to start as root with its sandbox on, and the station is
// started as root on its machines. Every program with a web view links this
// library, so it turns the sandbox off here, before the first view or profile
// starts the web engine, and only for root: any other user keeps it.
//
// The map pages are flat tiles and shapes, drawn as fast without the GPU. A
// GPU process that cannot get a context (software GL, no GL on the display)
// printed an "ERROR" line at every start before the engine fell back, so
// the engine draws in software from the start (a flag given by the caller
// stays as it is).
void setChromiumFlags()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").trimmed();
    auto add = [&](const QByteArray& flag) {
        if (!flags.split(' ').contains(flag))
            flags = flags.isEmpty() ? flag : flags + ' ' + flag;
    };
    if (geteuid() == 0)
        add("--no-sandbox");
    if (!flags.contains("gpu"))
        add("--disable-gpu");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(setChromiumFlags)

mapJsDataInteraction::mapJsDataInteraction(QObject* parent)
    : QObject(parent)
{
}

void mapJsDataInteraction::slotOnReceiveData(QString type, QVariant data)
{
    emit signalReceiveData(type, data);
}

QBrowser::QBrowser(QWidget* parentWidget)
    : QObject(parentWidget)
{
    m_view = new QWebEngineView(parentWidget);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);

    QWebEngineSettings* settings = QWebEngineProfile::defaultProfile()->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);

    connect(m_view, &QWebEngineView::loadFinished, this, &QBrowser::slotOnLoadFinished);
    connect(m_view->page(), &QWebEnginePage::loadFinished, this, &QBrowser::signalLoadFinished);

    m_bridge = new mapJsDataInteraction(this);
    connect(m_bridge, &mapJsDataInteraction::signalReceiveData, this, &QBrowser::signalReceiveDataFromJs);

    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("objName"), m_bridge);
    m_view->page()->setWebChannel(m_channel);
}

QBrowser::~QBrowser()
{
    // The view may sit in the host's widget tree; take it out before the
    // channel it points to goes away with this object.
    if (m_view) {
        m_view->disconnect(this);
        m_view->page()->disconnect(this);
        m_view->page()->setWebChannel(nullptr);
        delete m_view;
    }
}

QWebEngineView* QBrowser::view() const
{
    return m_view;
}

void QBrowser::loadHtml(const QString& html, const QUrl& base)
{
    if (m_view)
        m_view->setHtml(html, base);
}

void QBrowser::addToLayout(QLayout* layout)
{
    if (layout && m_view)
        layout->addWidget(m_view);
}

void QBrowser::slotOnRunJs(QString js)
{
    if (!js.isEmpty() && m_view)
        m_view->page()->runJavaScript(js);
}

void QBrowser::slotOnSetBackgroundColor(QColor color)
{
    if (m_view)
        m_view->page()->setBackgroundColor(color);
}

void QBrowser::slotOnLoadPage(QString html, QUrl base)
{
    if (html.isEmpty())
        return;
    QFile file(html);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    loadHtml(QString::fromUtf8(bytes), base);
}

void QBrowser::slotOnLoadUrl(QString url)
{
    if (!url.isEmpty() && m_view)
        m_view->load(QUrl(url, QUrl::TolerantMode));
}

void QBrowser::slotOnLoadFinished(bool)
{
}
