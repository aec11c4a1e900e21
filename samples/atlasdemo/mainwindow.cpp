/*
 * Connects the form's buttons to the map object and handles what the page reports back. The
 * constructor builds the form, gives the map its layout, makes the connections and only then loads
 * the first page, so that early replies find their slots. A polygon reported by the page is kept
 * in m_polygonPoints, and slotOnDownLoad turns it into a tile request. Progress comes back through
 * slotOnReceiveDataFromJs and ends up in label_3.
 */
#include "mainwindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace atlasdemo {
// Longitude comes first: 121.42 could not be a latitude, which ends at 90.
const char* const kMapCentre = "121.424362,31.175942";
const int kPageZoom = 11;
} // namespace atlasdemo

using namespace atlasdemo;

MainWindow::MainWindow(QWidget* parent, const QString& pageFolder)
    : QMainWindow(parent), ui(std::make_unique<AtlasForm>()), m_pageFolder(pageFolder)
{
    ui->setupUi(this);
    m_flaggedReplies = m_tileReplies = 0;
    // Hiding the URL row leaves its widgets and connection intact, so slotOnLoadUrl can still be
    // triggered from code.
    ui->label->hide();
    ui->lineEdit->hide();
    ui->toolButton->hide();

    auto* host = new QVBoxLayout();
    host->setContentsMargins(0, 0, 0, 0);
    host->setSpacing(0);
    // widget_2 takes ownership of the layout, so it is not deleted here.
    ui->widget_2->setLayout(host);
    m_map.slotOnSetLayout(host);
    m_map.slotOnSetBackgroundColor(QColor(240, 240, 240, 255));

    connect(&m_map, &Webatlas::signalQBReceiveDataFromJs, this, &MainWindow::slotOnReceiveDataFromJs);
    connect(&m_map, &Webatlas::signalPageLoadFinished, this, &MainWindow::slotOnPageLoadFinished);
    // Every button of the form appears once. The slots take no arguments, so Qt drops the checked
    // flag that clicked carries.
    const std::pair<QToolButton*, void (MainWindow::*)()> buttons[] = {
        {ui->toolButton, &MainWindow::slotOnLoadUrl},         {ui->toolButton_3, &MainWindow::slotOnLoadBaiDuMap},
        {ui->toolButton_14, &MainWindow::slotOnSetMarkerIcon}, {ui->toolButton_4, &MainWindow::slotOnAddCircle},
        {ui->toolButton_5, &MainWindow::slotOnAddMarker},     {ui->toolButton_9, &MainWindow::slotOnPosition},
        {ui->toolButton_13, &MainWindow::slotOnAddPolygon},   {ui->toolButton_12, &MainWindow::slotOnDeleteSector},
        {ui->toolButton_10, &MainWindow::slotOnDeleteMarker}, {ui->toolButton_7, &MainWindow::slotOnDownLoad},
        {ui->toolButton_8, &MainWindow::slotOnImageLoad},     {ui->toolButton_11, &MainWindow::slotOnAddSector},
        {ui->toolButton_15, &MainWindow::slotOnSetSatellite}, {ui->toolButton_19, &MainWindow::slotOnSetMapZoom},
        {ui->toolButton_17, &MainWindow::slotOnDrawPolygonOpen},
        {ui->toolButton_18, &MainWindow::slotOnDrawPolygonClose},
        {ui->toolButton_16, &MainWindow::slotOnAddTrial},     {ui->toolButton_6, &MainWindow::slotOnDeleteTrial},
    };
    for (const auto& b : buttons)
        connect(b.first, &QToolButton::clicked, this, b.second);

    // The local page first; the online map only when asked for.
    m_map.slotOnImageLoad(kMapCentre, m_pageFolder, kPageZoom);
}

MainWindow::~MainWindow() = default;

QString MainWindow::tileFolder() const
{
    // cleanPath works on the text alone, so neither folder has to exist: a program in /opt/demo
    // with page folder "config" gives /opt/demo/config/../tile, which becomes /opt/demo/tile.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + "/" + m_pageFolder + "/../tile");
}

void MainWindow::slotOnLoadUrl()
{
    m_map.slotOnLoadUrl(ui->lineEdit->text());
}

void MainWindow::slotOnLoadBaiDuMap()
{
    m_map.slotOnLoadOnlineSatellite(kMapCentre, m_pageFolder, kPageZoom);
}

void MainWindow::slotOnImageLoad()
{
    m_map.slotOnImageLoad(kMapCentre, m_pageFolder, kPageZoom);
}

void MainWindow::slotOnSetSatellite()
{
    m_map.slotOnSetSatellite(kMapCentre, m_pageFolder, kPageZoom);
}

void MainWindow::slotOnPosition()
{
    // The text is passed on unparsed; only an empty field is ignored.
    const QString text = ui->lineEdit_2->text();
    if (!text.isEmpty())
        m_map.slotOnPosition(text);
}

void MainWindow::slotOnGetBounds()
{
    m_map.slotOnGetBounds();
}

void MainWindow::slotOnDownLoadStop()
{
    m_map.slotOnDownLoadStop();
}

void MainWindow::slotOnDrawPolygonOpen()
{
    m_map.slotOnSetDrawingManagerEnabled(true);
}

void MainWindow::slotOnDrawPolygonClose()
{
    m_map.slotOnSetDrawingManagerEnabled(false);
}

void MainWindow::slotOnSetMapZoom()
{
    m_map.slotOnSetMapZoom(ui->spinBox->value());
}

void MainWindow::slotOnDownLoad()
{
    // There is nothing to download until the page has reported a polygon, and a later report with
    // an empty list blocks downloads again.
    if (m_polygonPoints.isEmpty())
        return;
    QVariantMap request;
    request["path"] = tileFolder();
    request["polygon_points"] = m_polygonPoints;
    request["mapType"] = 0;
    // The index follows the order of the form's items: 0 is the street map, 1 the satellite map.
    request["downType"] = ui->comboBox->currentIndex();
    request["zoom"] = ui->spinBox_2->value();
    m_map.slotOnDownLoadByRange(request);
}

void MainWindow::slotOnPageLoadFinished(bool ok)
{
    qDebug() << "slotOnPageLoadFinished>>>" << ok;
}

void MainWindow::slotOnReceiveDataFromJs(QString type, QVariant data)
{
    if (!data.isValid())
        return;
    qDebug() << "slotOnReceiveDataFromJs>>>" << type << data;
    if (type == "polygon_points") {
        // Replaces the earlier polygon, so a download covers the last one reported.
        m_polygonPoints = data.toStringList();
    } else if (type == "polygon_pixelToPoint") {
        m_map.slotOnAddMarker({"leftBottomRightTop"}, true, {data.toString()}, {"201"});
    } else if (type == "downLoad_finish") {
        // Covers running downloads as well: finish false, currentCount 5 and tileCount 40 show
        // "下载中:5/40". Missing keys read as false and 0.
        const QVariantMap m = data.toMap();
        const bool finished = m.value("finish").toBool();
        ui->label_3->setText(QStringLiteral("%1:%2/%3")
                                 .arg(finished ? QStringLiteral("下载完成") : QStringLiteral("下载中"))
                                 .arg(m.value("currentCount").toInt())
                                 .arg(m.value("tileCount").toInt()));
    }
}

void MainWindow::slotOnDownLoadFinsh(QString url, QString fileName, int zoom, int useTime, bool error)
{
    // Replies without a positive zoom are not counted. Three replies at zoom 12, one of them with
    // error set, raise m_tileReplies by 3 and m_flaggedReplies by 1.
    if (zoom <= 0)
        return;
    if (error) {
        ++m_flaggedReplies;
        qDebug() << "slotOnDownLoadFinsh>>>" << m_flaggedReplies << url << fileName << zoom << useTime;
    }
    ++m_tileReplies;
}
