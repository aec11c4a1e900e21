// The main window's side of the calibration work for the data camera:
// grey-board calibration (the calibration board page and its radiances),
// band registration runs and their homographies, channel coordinates, the
// calibration state shown on the settings page, and region statistics runs.
#include "mainwindow.h"

#include "mainwidget.h"
#include "mymessagebox.h"
#include "pages.h"
#include "skylookhub/sqldriver.h"
#include "skylookprocessing/imageregistration.h"
#include "skylookprocessing/roimeanvalue.h"

#include <QDebug>
#include <QThread>

namespace {

// Stored calibration numbers keep six significant digits.
double sixDigits(double v) { return QString::number(v, 'g', 6).toDouble(); }

// A result map without a "result" entry yields an empty string here, so it counts as a failed
// query.
bool ran(const QVariantMap& r) { return r.value("result").toString() == QLatin1String("success"); }

} // namespace

// The two queries are judged separately: when one fails or returns no row, its label keeps the
// text it had while the other is still updated.
void MainWindow::updateCalibrationState(const QString& camSN)
{
    if (camSN.isEmpty() || !m_pSqlDriver || !m_pDataSetWidget)
        return;
    const QVariantMap count =
        m_pSqlDriver->execSql("select count(*) from CAMERA_IMAGEREGISTRATION_T where CamSN = ?;", {camSN});
    const QVariantList countRows = count.value("data").toList();
    if (ran(count) && !countRows.isEmpty()) {
        // The key has to match the column name as the select spells it; giving the count an alias
        // in the SQL would make this read 0.
        const int n = countRows.first().toMap().value("count(*)").toInt();
        m_pDataSetWidget->setImageRegistrationResult(1, n > 0 ? QStringLiteral("已配准") : QStringLiteral("未配准"));
    }
    const QVariantMap rad = m_pSqlDriver->execSql(
        "select Radiance1, Radiance2, Radiance3, Radiance4 from CAMERA_INFO_T where CamSN = ?;", {camSN});
    const QVariantList radRows = rad.value("data").toList();
    if (ran(rad) && !radRows.isEmpty()) {
        const QVariantMap row = radRows.first().toMap();
        // A negative number in any channel marks the camera as not calibrated, while zero passes.
        // For example 0.12, 0.3, -1, 0.2 is uncalibrated and 0.12, 0.3, 0, 0.2 is calibrated.
        // readRadianceList draws the line at the same place.
        bool calibrated = true;
        for (const char* c : {"Radiance1", "Radiance2", "Radiance3", "Radiance4"})
            calibrated = calibrated && row.value(c).toDouble() >= 0;
        m_pDataSetWidget->setImageRegistrationResult(
            2, calibrated ? QStringLiteral("已完成灰板标定") : QStringLiteral("未进行灰板标定"));
    }
}

void MainWindow::openCalibrationPage(const QVariantMap& request)
{
    // With no parent the page opens as a separate window. Its results come back only through the
    // three connections below, so they are made before it is shown.
    auto* page = new mainWidget(nullptr);
    page->setRefComputeInfo(request);
    connect(page, &mainWidget::signalCameraRadiance, this, &MainWindow::slotOnCameraRadiance);
    connect(page, &mainWidget::sgAlwayCoordinate, this, &MainWindow::slotOnReceiveAlwayCoordinate);
    connect(page, &mainWidget::sgCorrectCoordinate, this, &MainWindow::slotOnReceiveCorrectCoordinate);
    page->show();
}

void MainWindow::storeCameraRadiance(const QList<double>& radiances)
{
    qDebug() << "slotOnCameraRadiance>>>" << radiances << m_strDataCameraSn;
    QString text;
    // One radiance per channel is required: with three or five values, no camera number or no
    // driver, nothing is written and the user is asked to check the board files. Each number is
    // rounded on the way in, so 0.123456789 is stored as 0.123457.
    if (radiances.size() == 4 && !m_strDataCameraSn.isEmpty() && m_pSqlDriver) {
        const bool stored = m_pSqlDriver->execCommand(
            "update CAMERA_INFO_T set Radiance1 = ?, Radiance2 = ?, Radiance3 = ?, Radiance4 = ? where CamSN = ?;",
            {sixDigits(radiances[0]), sixDigits(radiances[1]), sixDigits(radiances[2]), sixDigits(radiances[3]),
             m_strDataCameraSn});
        if (stored) {
            text = QStringLiteral("灰板平均辐亮度计算完毕!");
            if (m_pDataSetWidget)
                m_pDataSetWidget->setImageRegistrationResult(3, QStringLiteral("已完成灰板标定"));
        } else {
            text = QStringLiteral("灰板平均辐亮度保存错误!");
        }
    } else {
        text = QStringLiteral("请确认当前终端设备灰板文件有效性及选择的灰板文件个数与通道数量一致!");
    }
    // sender() gives the page only while one of its signals is being handled. Called any other
    // way, the cast yields null and the box has no parent.
    MyMessageBox(QStringLiteral("灰板标定"), text, 1, qobject_cast<mainWidget*>(sender())).exec();
}

// Fills the four strings by appending, so the caller must pass them in empty. Each value is
// followed by a comma, the last one included: 10 and 20 become "10,20,".
void MainWindow::splitChannelCoordinates(const QList<int>& coordinates, QString& one, QString& two,
                                         QString& three, QString& four)
{
    QString* channels[4] = {&one, &two, &three, &four};
    // Integer division picks the channel: indexes 0 to 7 go to the first string, 8 to 15 to the
    // second, and 31 / 8 = 3 to the fourth. The bound of 32 keeps the index inside the array.
    for (int i = 0; i < coordinates.size() && i < 32; ++i)
        *channels[i / 8] += QString::number(coordinates[i]) + ",";
}

// Both kinds of coordinates share one row per camera and differ in the columns they fill: the CA
// set when always is true, the CC set otherwise. Only the CA path can create the row; the CC path
// just updates.
void MainWindow::storeChannelCoordinates(const QString& camSN, const QList<int>& coordinates, bool always)
{
    const char* prefix = always ? "slotOnReceiveAlwayCoordinate" : "slotOnReceiveCorrectCoordinate";
    qDebug() << prefix << coordinates;
    // Eight values per channel or nothing: a short list would store channels
    // that belong to no band.
    if (coordinates.size() != 32 || !m_pSqlDriver) {
        qWarning() << prefix << "refused: expected 32 values, got" << coordinates.size();
        return;
    }
    bool exists = false;
    {
        // The inner scope releases the mutex before the write below locks it again. With a
        // non-recursive mutex, holding it across both blocks would make this thread wait for
        // itself.
        QMutexLocker lock(&m_outputMutex);
        const QVariantMap r =
            m_pSqlDriver->execSql("select ChannelOne_CA from CAMERA_CHANNEL_INFO_T where CamSN = ?;", {camSN});
        const QVariantList rows = r.value("data").toList();
        if (ran(r)) {
            qDebug() << prefix << rows.size();
            if (!rows.isEmpty()) {
                qDebug() << prefix << rows.first().toMap().value("ChannelOne_CA").toString();
                exists = true;
            }
        }
    }
    QString one, two, three, four;
    splitChannelCoordinates(coordinates, one, two, three, four);
    const QString suffix = always ? QStringLiteral("CA") : QStringLiteral("CC");
    bool ok;
    {
        QMutexLocker lock(&m_outputMutex);
        // arg() replaces every %1, so a single suffix names all four columns, such as
        // ChannelOne_CC to ChannelFour_CC. The bound values must keep the order of the
        // placeholders, with the camera number last here but first in the insert.
        if (exists || !always)
            ok = m_pSqlDriver->execCommand(
                QStringLiteral("update CAMERA_CHANNEL_INFO_T set ChannelOne_%1 = ?, ChannelTwo_%1 = ?, "
                               "ChannelThree_%1 = ?, ChannelFour_%1 = ? where CamSN = ?;")
                    .arg(suffix),
                {one, two, three, four, camSN});
        else
            ok = m_pSqlDriver->execCommand(
                "insert into CAMERA_CHANNEL_INFO_T (CamSN, ChannelOne_CA, ChannelTwo_CA, ChannelThree_CA, "
                "ChannelFour_CA) values (?, ?, ?, ?, ?);",
                {camSN, one, two, three, four});
    }
    if (ok)
        qDebug() << prefix << "ok";
}

void MainWindow::startImageRegistration(const QVariantMap& task)
{
    // One registration at a time: a second one would lose the first one's
    // thread and mix both runs' reports.
    if (m_pRegistrationThread) {
        MyMessageBox(QStringLiteral("系统提示"), QStringLiteral("图像配准正在进行中，请稍后再试！"), 1, this).exec();
        return;
    }
    // The worker gets no parent because Qt refuses to move an object that has one to another
    // thread.
    auto* unit = new ImageRegistrationUnit;
    m_pRegistrationUnit = unit;
    m_pRegistrationThread = new QThread;
    connect(this, &MainWindow::signalStartImageRegistration, unit, &ImageRegistrationUnit::slotOnStartImageRegistration);
    connect(unit, &ImageRegistrationUnit::signalImageRegistrationFinished, this,
            &MainWindow::slotOnImageRegistrationFinished);
    unit->moveToThread(m_pRegistrationThread);
    m_pRegistrationThread->start(QThread::InheritPriority);
    // The worker now belongs to the other thread, so the emit queues the call there instead of
    // running it here. It may come before the thread's event loop is up; the queued call waits for
    // it.
    emit signalStartImageRegistration(task);
    if (m_pDataSetWidget)
        m_pDataSetWidget->setImageRegistrationResult(0, QStringLiteral("配准中......"));
}

// Handles every report of a run, told apart by "flag": 2 is progress, -1 is failure, and any other
// value, including a missing flag read as 0, is taken as completion.
void MainWindow::finishImageRegistration(const QVariantMap& result)
{
    const int flag = result.value("flag").toInt();
    if (flag == 2) {
        // While running, "info" is a fraction: 0.4567 is shown as 45.67%. Returning here leaves
        // the worker and its thread alone for the reports still to come.
        const double p = result.value("info").toDouble();
        if (m_pDataSetWidget)
            m_pDataSetWidget->setImageRegistrationResult(
                0, QStringLiteral("配准中......") + QString::number(p * 100, 'f', 2) + "%");
        return;
    }
    // The start signal goes to the next run's worker only.
    if (m_pRegistrationUnit)
        disconnect(this, &MainWindow::signalStartImageRegistration, m_pRegistrationUnit, nullptr);
    // Failure and completion both pass through here before any message box opens.
    // startImageRegistration refuses new runs for as long as m_pRegistrationThread is set.
    stopWorker(m_pRegistrationUnit, m_pRegistrationThread);
    // On failure "info" carries the message text instead of a fraction. Nothing is deleted, so
    // homographies from an earlier run stay stored.
    if (flag == -1) {
        MyMessageBox(QStringLiteral("提示"), result.value("info").toString(), 1, this).exec();
        if (m_pDataSetWidget)
            m_pDataSetWidget->setImageRegistrationResult(0, QStringLiteral("请重新选择图像再进行配准......"));
        return;
    }
    if (m_pDataSetWidget) {
        m_pDataSetWidget->setImageRegistrationResult(0, QStringLiteral("配准完成"));
        m_pDataSetWidget->setImageRegistrationResult(4, QStringLiteral("已配准"));
    }
    if (!result.isEmpty() && !m_strDataCameraSn.isEmpty())
        storeRegistration(result);
}

// Replaces the data camera's rows with one row per registered band.
void MainWindow::storeRegistration(const QVariantMap& result)
{
    // The old rows go first so that a repeated run does not leave two rows for one band. If the
    // delete fails, nothing is inserted.
    if (!m_pSqlDriver
        || !m_pSqlDriver->execCommand("delete from CAMERA_IMAGEREGISTRATION_T where CamSN = ?;", {m_strDataCameraSn}))
        return;
    for (auto it = result.begin(); it != result.end(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('_'));
        const QVariantList values = it.value().toList();
        // Only keys with exactly three parts and nine values describe a band; the third part is
        // stored as the band, so a key "a_b_3" gives "3". Entries such as "flag" have a single
        // part and drop out here.
        if (parts.size() != 3 || values.size() != 9)
            continue;
        QVariantList row{m_strDataCameraSn, parts[2]};
        // One value that does not convert to a number discards the whole band, so a homography is
        // never stored with a zero standing in for a bad entry.
        bool numbers = true;
        for (const QVariant& v : values) {
            bool ok = false;
            row << sixDigits(v.toDouble(&ok));
            numbers = numbers && ok;
        }
        if (!numbers)
            continue;
        m_pSqlDriver->execCommand(
            "insert into CAMERA_IMAGEREGISTRATION_T (CamSN, CamBand, CamHomography1, CamHomography2, "
            "CamHomography3, CamHomography4, CamHomography5, CamHomography6, CamHomography7, CamHomography8, "
            "CamHomography9) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
            row);
    }
}

// Returns either four values or an empty list, never a partial one. No driver, a failed query, an
// unknown camera or any negative radiance all give the empty list; only the negative case is
// logged, with errorText as its prefix.
QList<double> MainWindow::readRadianceList(const QString& camSN, const char* errorText)
{
    QList<double> list;
    if (!m_pSqlDriver)
        return list;
    const QVariantMap r = m_pSqlDriver->execSql(
        "select Radiance1, Radiance2, Radiance3, Radiance4 from CAMERA_INFO_T where CamSN = ?;", {camSN});
    const QVariantList rows = r.value("data").toList();
    if (!ran(r) || rows.isEmpty())
        return list;
    const QVariantMap row = rows.first().toMap();
    QList<double> values;
    for (const char* c : {"Radiance1", "Radiance2", "Radiance3", "Radiance4"})
        values << row.value(c).toDouble();
    for (double v : values)
        if (v < 0) {
            qDebug() << errorText << m_strCurrentSn << values;
            return list;
        }
    return values;
}

// Gives one entry per stored band, each a list of nine numbers in column order. The list is empty
// when the query fails or the camera has no rows.
QList<QVariant> MainWindow::readBandHomographies(const QString& camSN)
{
    QVariantList list;
    if (!m_pSqlDriver)
        return list;
    const QVariantMap r = m_pSqlDriver->execSql(
        "select CamBand, CamHomography1, CamHomography2, CamHomography3, CamHomography4, CamHomography5, "
        "CamHomography6, CamHomography7, CamHomography8, CamHomography9 from CAMERA_IMAGEREGISTRATION_T "
        "where CamSN = ?;",
        {camSN});
    if (!ran(r))
        return list;
    for (const QVariant& v : r.value("data").toList()) {
        const QVariantMap row = v.toMap();
        QVariantList h;
        for (int i = 1; i <= 9; ++i)
            h << row.value(QStringLiteral("CamHomography%1").arg(i)).toDouble();
        // The explicit QVariant keeps the nine numbers together as one nested entry. Streaming h
        // directly would append its elements, turning three bands into 27 loose numbers instead of
        // three lists.
        list << QVariant(h);
    }
    return list;
}

// Takes the task by value because the calibration data is added to it before the worker receives
// it. The main window allows one run at a time, and endROIMeanValue ends it.
void MainWindow::startROIMeanValue(QVariantMap task)
{
    if (m_pROIMeanValueUnit && m_pROIMeanValueThread) {
        MyMessageBox(QStringLiteral("系统提示"), QStringLiteral("指数均值计算正在进行中，请稍后再试！"), 1, this).exec();
        return;
    }
    // Either list may stay empty, for instance when the camera has a negative radiance or there is
    // no settings page; the run is started all the same.
    QVariantList radiance, reference;
    for (double v : readRadianceList(m_strDataCameraSn, "slotOnRunROIMeanValue error>>>"))
        radiance << v;
    if (m_pDataSetWidget)
        for (double v : m_pDataSetWidget->getReferenceReflectances())
            reference << v;
    task["radianceList"] = radiance;
    task["refList"] = reference;
    task["regList"] = readBandHomographies(m_strDataCameraSn);
    task["greyBoardComputeOrNot"] = 0;
    task["qtrCameraNoDB"] = m_strDataCameraSn;

    auto* unit = new ROIMeanValueThreadUnit;
    m_pROIMeanValueUnit = unit;
    m_pROIMeanValueThread = new QThread(this);
    // The start signal carries no arguments, so the task has to be handed over beforehand, while
    // the worker still belongs to this thread and the call cannot overlap with its work.
    unit->setComputeParam(task);
    connect(this, &MainWindow::signalStartROIMeanValue, unit, &ROIMeanValueThreadUnit::slotOnRunMeanValueCalculation);
    // Connection order matters: the data widget is connected first, so it is given each result
    // before slotOnClearMeanValue is.
    connect(unit, &ROIMeanValueThreadUnit::signalMeanValueList, m_pDataWidget, &Data_Widget::slotOnMeanValueList);
    connect(unit, &ROIMeanValueThreadUnit::signalMeanValueList, this, &MainWindow::slotOnClearMeanValue);
    unit->moveToThread(m_pROIMeanValueThread);
    m_pROIMeanValueThread->start(QThread::InheritPriority);
    emit signalStartROIMeanValue();
}

void MainWindow::endROIMeanValue(const QVariantMap& result)
{
    // A flag of 0, or none at all, leaves the worker running, unlike in finishImageRegistration,
    // where the same value ends the run.
    if (result.value("flag").toInt() == 0)
        return;
    // The disconnect comes before stopWorker because it needs the pointer to the worker, and it
    // keeps the next start signal from reaching this one.
    if (m_pROIMeanValueUnit)
        disconnect(this, &MainWindow::signalStartROIMeanValue, m_pROIMeanValueUnit, nullptr);
    stopWorker(m_pROIMeanValueUnit, m_pROIMeanValueThread);
    qDebug() << "slotOnClearMeanValue";
}
