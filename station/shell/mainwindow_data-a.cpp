// The main window's processing glue: index, coverage, crop growth and
// reflectance runs requested by the data browser, batches over capture
// groups, their results, and the custom index records.
#include "mainwindow.h"

#include "indexadddialog.h"
#include "mymessagebox.h"
#include "pages.h"
#include "skylookhub/sqldriver.h"
#include "skylookprocessing/indexcalculation.h"
#include "skylookprocessing/recognization.h"
#include "skylookprocessing/vegetationcoverage.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QThread>


namespace {

// The driver's result maps carry this text under "result" when a statement has succeeded; ran()
// compares against it.
const QString kOk = QStringLiteral("success");

// A map without a "result" key yields an empty string here, so an empty map counts as a failed
// query.
bool ran(const QVariantMap& result) { return result.value("result").toString() == kOk; }

// A result without "data" gives an empty list, so a loop over the rows of a failed query simply
// does not run.
QVariantList rows(const QVariantMap& result) { return result.value("data").toList(); }

// The file name cut before the five characters ahead of its last ".", so
// "IMG_0001_555nm.tif" gives "IMG_0001_".
QString capturePrefix(const QString& fileName)
{
    // The lower bound of 0 matters because left() returns the whole string for a negative length.
    // A name without a dot gives -1 - 5 = -6, which becomes 0 and so an empty prefix.
    return fileName.left(qMax(0, fileName.lastIndexOf('.') - 5));
}

} // namespace

// Blocks the caller until the box is closed, but exec() runs its own event loop, so queued worker
// reports can still be delivered meanwhile.
void MainWindow::tell(const QString& text, int type)
{
    MyMessageBox box(QStringLiteral("系统提示"), text, type, this);
    box.exec();
}

// An exec() result of 1 is the sole yes; however else the box ends, the caller gets false and has
// to abandon its step.
bool MainWindow::ask(const QString& text)
{
    MyMessageBox box(QStringLiteral("系统提示"), text, 0, this);
    return box.exec() == 1;
}

// Hands the page its own render mode back with the enabled flag set. Unlike enableDataOutput(), it
// leaves the batch counter alone.
void MainWindow::resetDataPage() { m_pDataWidget->setComputeState(m_pDataWidget->m_bRenderMode, true); }

// An empty string stands for no database, a failed query and an unknown name alike. If several
// cameras share the name, the first row wins.
QString MainWindow::getCameraNoViaCameraNameInDB(const QString& name)
{
    if (!m_pSqlDriver)
        return {};
    const QVariantList r = rows(m_pSqlDriver->execSql("select CamSN from CAMERA_INFO_T where CamName = ?;", {name}));
    return r.isEmpty() ? QString() : r.first().toMap().value("CamSN").toString();
}

void MainWindow::showDataFolder(const QString& folder)
{
    // replace() edits the string in place, hence the copy of the const argument.
    QString path = folder;
    m_pDataWidget->setClientRootDir(path.replace('\\', '/'));
}

// Sets the serial number, name and position that later runs write into their tasks. An empty name
// or a missing database returns before anything is cleared, so the previous camera stays chosen.
void MainWindow::chooseDataCamera(const QString& cameraName)
{
    if (cameraName.isEmpty() || !m_pSqlDriver)
        return;
    // The folders of another camera start their batch counting afresh.
    iGroupPathCount = 0;
    // Cleared before the query so that an unknown name or a failed query leaves an empty serial
    // number, which the check at the end and runComputeRequest() both test.
    m_strDataCameraSn.clear();
    m_strDataCameraName.clear();
    m_strDataLonLat.clear();
    for (const QVariant& v : rows(m_pSqlDriver->execSql(
             "select CamSN, CamLon, CamLat from CAMERA_INFO_T where CamName = ?;", {cameraName}))) {
        const QVariantMap row = v.toMap();
        m_strDataCameraSn = row.value("CamSN").toString();
        m_strCurrentSn = m_strDataCameraSn;
        // Longitude comes first: 116.3 and 39.9 give "116.3°E,39.9°N". This text goes into the
        // tasks and reports as "lgtlat".
        m_strDataLonLat = QStringLiteral("%1°E,%2°N").arg(row.value("CamLon").toString(), row.value("CamLat").toString());
        m_strDataCameraName = cameraName;
        qDebug() << "slotOnCheckCameraWeatherOrNotDoGreyboardAndCorrectArrayComputer 1>>>" << m_strDataCameraSn
                 << m_strDataCameraName << m_strDataLonLat;
    }
    if (m_strDataCameraSn.isEmpty())
        tell(QStringLiteral("当前系统中不存在本终端设备名称对应的唯一标识符，本名称图片的后续操作将无效！"));
    else
        updateCalibrationState(m_strDataCameraSn);
}

// Start of a run requested by the data browser.
void MainWindow::runComputeRequest(const QStringList& list)
{
    if (list.isEmpty())
        return;
    // The number steers everything below: 0 to 2 are the built-in vegetation indices, 3 a custom
    // index, 4 vegetation coverage, 5 crop growth, 6 single-band reflectance and 7 the composite
    // of several bands.
    const int algorithm = m_pDataSetWidget->getAlgorithmType();
    if (m_strDataCameraSn.isEmpty()) {
        resetDataPage();
        tell(QStringLiteral("请确认当前选中的终端为已接入软件的设备，系统中不存在本终端设备的唯一标识符！"));
        return;
    }
    const QVariantMap count = m_pSqlDriver->execSql(
        "select count(*) from CAMERA_IMAGEREGISTRATION_T where CamSN = ?;", {m_strDataCameraSn});
    // A count of zero stops the run, whereas a failed count query does not. The column has no
    // alias, so its key in the row is the literal text "count(*)".
    if (ran(count) && !rows(count).isEmpty()) {
        if (rows(count).first().toMap().value("count(*)").toInt() <= 0) {
            m_pDataSetWidget->setImageRegistrationResult(1, QStringLiteral("未配准"));
            resetDataPage();
            tell(QStringLiteral("当前终端设备未配准，请先进行配准操作！"), 10);
            return;
        }
        m_pDataSetWidget->setImageRegistrationResult(1, QStringLiteral("已配准"));
    }
    // Stays 0 unless the camera's row is found with four usable radiances; it then decides whether
    // the run is refused, asked about or started.
    int greyBoard = 0;
    QList<double> radiance;
    const QVariantMap grey = m_pSqlDriver->execSql(
        "select Radiance1, Radiance2, Radiance3, Radiance4 from CAMERA_INFO_T where CamSN = ?;", {m_strDataCameraSn});
    if (ran(grey) && !rows(grey).isEmpty()) {
        const QVariantMap row = rows(grey).first().toMap();
        QList<double> values;
        for (int i = 1; i <= 4; ++i)
            values << row.value(QStringLiteral("Radiance%1").arg(i)).toDouble();
        // One negative value among the four is enough to count as uncalibrated: 0.2, 0.3, -1, 0.5
        // has the minimum -1 and is rejected. Zero passes.
        if (*std::min_element(values.begin(), values.end()) < 0) {
            m_pDataSetWidget->setImageRegistrationResult(2, QStringLiteral("未进行灰板标定"));
            qDebug() << "slotOnDoComputeRender error>>>" << m_strCurrentSn << values;
        } else {
            greyBoard = 1;
            radiance = values;
            m_pDataSetWidget->setImageRegistrationResult(2, QStringLiteral("已完成灰板标定"));
        }
    }
    // Without a grey board calibration, algorithms 3 to 6 are refused outright. The remaining
    // ones, 0 to 2 and 7, may go on with radiance if the operator agrees.
    if (greyBoard == 0) {
        if (algorithm >= 3 && algorithm <= 6) {
            tell(QStringLiteral("未对当前终端进行灰板标定，请先进行灰板标定！"), 10);
            resetDataPage();
            return;
        }
        if (!ask(QStringLiteral("未对当前终端进行灰板标定，本次数据处理将根据辐亮度进行！"))) {
            resetDataPage();
            return;
        }
    }
    m_pDataWidget->resetComputeButton();
    // The task grows out of the page's custom index map, which is where the "output", "input" and
    // "list" entries read further down come from, whatever the algorithm.
    QVariantMap task = m_pDataSetWidget->getCurrentCustomIndex();
    QVariantList homographies;
    for (const QVariant& v : rows(m_pSqlDriver->execSql(
             "select CamBand, CamHomography1, CamHomography2, CamHomography3, CamHomography4, CamHomography5, "
             "CamHomography6, CamHomography7, CamHomography8, CamHomography9 from CAMERA_IMAGEREGISTRATION_T "
             "where CamSN = ?;",
             {m_strDataCameraSn}))) {
        const QVariantMap row = v.toMap();
        QVariantList h;
        for (int i = 1; i <= 9; ++i)
            h << row.value(QStringLiteral("CamHomography%1").arg(i)).toDouble();
        // The explicit QVariant keeps the nine numbers together as one nested element; a bare <<
        // of a list would append them one by one and lose the border between bands.
        homographies << QVariant(h);
    }
    // The numbers are repacked as QVariantList so that they can be stored in the map. The radiance
    // list is empty when the run goes by radiance without a calibration.
    QVariantList radianceValues, refValues;
    for (double r : radiance)
        radianceValues << r;
    for (double r : m_pDataSetWidget->getReferenceReflectances())
        refValues << r;
    task["radianceList"] = radianceValues;
    task["pathList"] = list;
    task["refList"] = refValues;
    task["colorIndex"] = m_pDataSetWidget->getColorRampIndex();
    task["regList"] = homographies;
    task["greyBoardComputeOrNot"] = greyBoard;
    task["AlgorithmIndex"] = algorithm;
    // Remembered now because the selection in the browser can change while the run works;
    // onRunReport() uses this name when it logs a failure.
    m_pDataWidget->m_curGroupName = m_pDataWidget->getSelectedGroupName();
    if (task.value("output").toString().isEmpty()) {
        resetDataPage();
        tell(QStringLiteral("请选择输出文件夹！"));
        return;
    }
    // In batch mode the list holds group folders rather than image files. It must be stored before
    // the signal goes out, since launchBatch() takes its groups from m_groupPathList and not from
    // the task.
    if (m_pDataWidget->m_bBatchProcess) {
        m_groupPathList = list;
        emit sgBatchProcessLaunch(task);
        qDebug() << "slotOnDoComputeRender,,,,,,";
        return;
    }

    // From here on the list holds the image files of a single capture. The first one supplies the
    // folder and the prefix from which the result names are built.
    const QFileInfo first(list.first());
    const QString folder = first.path();
    const QString prefix = capturePrefix(first.fileName());
    const QString exists = QStringLiteral("已存在，是否继续并覆盖？");
    // Asks before an overwrite and, on a no, also makes the page usable again, so callers need
    // only return.
    auto confirmed = [&](const QString& question) {
        if (ask(question))
            return true;
        resetDataPage();
        return false;
    };
    if (algorithm == 3) {
        const QStringList index = task.value("list").toStringList();
        if (!customIndexChosen(task))
            return;
        // Both pointers are set at launch and cleared by onRunReport() at the end of the run, so
        // either one being set means a run is still in progress.
        if (m_pIndexUnit || m_pIndexThread) {
            tell(QStringLiteral("正在进行指数计算！"));
            return;
        }
        const QString name = first.fileName();
        // Cuts the three digits of the wavelength as well: in "IMG_0001_555nm.tif" the "nm.tif"
        // starts at 12, 12 - 3 = 9 leaves "IMG_0001_", and the index name follows. Unlike the
        // other products, this name has no serial number.
        const QString tif = QStringLiteral("%1/%2%3.tif")
                                .arg(folder, name.left(qMax(0, name.lastIndexOf("nm.tif") - 3)), index.first());
        const QString jpg = QString(tif).replace(".tif", ".jpg");
        // Both products are gathered first so that the operator answers one question instead of
        // two.
        QString found;
        if (QFileInfo::exists(tif))
            found += tif + "\n";
        if (QFileInfo::exists(jpg))
            found += jpg;
        if (!found.isEmpty() && !confirmed(QStringLiteral("指数计算结果：%1\n").arg(found) + exists))
            return;
        task["name"] = m_strDataCameraName;
        launchIndexRun(task);
        return;
    }
    if (algorithm == 5) {
        if (m_pCRThreadUnit || m_pCRThread) {
            tell(QStringLiteral("正在进行农作物长势计算！"));
            return;
        }
        // The result lies beside the input: serial number "S1" and the prefix "IMG_0001_" give
        // "S1_IMG_0001_农作物相对长势.tif".
        const QString out = QStringLiteral("%1/%2_%3农作物相对长势.tif").arg(folder, m_strDataCameraSn, prefix);
        if (first.exists() && QFileInfo::exists(out)
            && !confirmed(QStringLiteral("农作物相对长势计算结果：%1\n").arg(out) + exists))
            return;
        // value() returns 0 for an absent entry, so a short threshold list does not break the
        // access.
        const QList<double> t = m_pDataSetWidget->getNdviGredThresholds();
        addCameraKeys(task);
        task["ndvi"] = t.value(0);
        task["gred"] = t.value(1);
        launchCropRun(task);
        return;
    }
    // The coverage pair: indices, coverage and both reflectance products.
    const QString busy = algorithm == 4   ? QStringLiteral("正在进行植被覆盖度计算！")
                         : algorithm >= 6 ? QStringLiteral("正在进行反射率计算！")
                                          : QStringLiteral("正在进行指数计算！");
    // Indices, coverage and reflectance share one worker slot, so any of them blocks the others.
    // The message names the run that was asked for, which need not be the one in progress.
    if (m_pVCThreadUnit || m_pVCThread) {
        tell(busy);
        return;
    }
    // Stays empty when there is nothing to overwrite, in which case the run starts without a
    // question.
    QString question;
    if (algorithm == 4) {
        const QString out = QStringLiteral("%1/%2_%3vc.tif").arg(folder, m_strDataCameraSn, prefix);
        if (first.exists() && QFileInfo::exists(out))
            question = QStringLiteral("植被覆盖度计算结果：%1\n").arg(out) + exists;
    } else if (algorithm == 6) {
        QString names;
        // This product is written per band, so each input is checked for its own result:
        // "IMG_0001_555nm.tif" is looked up as "REF_IMG_0001_555nm.tif" in the same folder.
        for (const QString& path : list) {
            const QFileInfo band(path);
            const QString name = band.fileName();
            const int dot = name.lastIndexOf('.');
            const QString out = QStringLiteral("REF_%1%2").arg(name.left(dot), name.mid(dot));
            if (band.exists() && QFileInfo::exists(band.path() + "/" + out))
                names += out + "\n";
        }
        if (!names.isEmpty())
            question = QStringLiteral("单通道反射率文件：%1").arg(names) + exists;
    } else if (algorithm == 7) {
        // The suffix follows the calibration: "REF" for reflectance with a grey board, "RAN" when
        // the operator agreed to go by radiance.
        const QString out = QStringLiteral("%1/%2_%3%4.tif")
                                .arg(folder, m_strDataCameraSn, prefix, greyBoard == 1 ? "REF" : "RAN");
        if (first.exists() && QFileInfo::exists(out))
            question = QStringLiteral("多通道合成反射率文件：%1\n").arg(out) + exists;
    } else {
        skyproc::RunIndex index = skyproc::RunIndex::Ndvi;
        // The return value can be ignored: 3 and 5 have returned above and 4, 6 and 7 have their
        // own branches, which leaves the index algorithms.
        skyproc::runIndexFrom(algorithm, index);
        const QString out =
            QStringLiteral("%1/%2_%3%4.jpg").arg(folder, m_strDataCameraSn, prefix, skyproc::indexName(index));
        if (QFileInfo::exists(out))
            question = QStringLiteral("指数计算结果：%1\n").arg(out) + exists;
    }
    if (!question.isEmpty() && !confirmed(question))
        return;
    addCoverageValues(task);
    // The start signal and the slot it triggers are passed as a pair, because launchCoverageRun()
    // connects them to each other for the new worker.
    if (algorithm == 4)
        launchCoverageRun(&MainWindow::signalStartVCPreviewDetermine,
                          &CVegetationCoverageThread::slotOnStartVCPreviewDetermine, task);
    else if (algorithm == 6)
        launchCoverageRun(&MainWindow::sgOnRefObjectKeep, &CVegetationCoverageThread::slotOnRefObjectKeep, task);
    else if (algorithm == 7)
        launchCoverageRun(&MainWindow::sgOnMultipleRefObjectKeep,
                          &CVegetationCoverageThread::slotOnMultipleRefObjectKeep, task);
    else {
        // Algorithms 0 to 2 are the runs' index numbering.
        task["indexType"] = algorithm;
        launchCoverageRun(&MainWindow::sgOnNdviAndGNdviAndNdwiKeep,
                          &CVegetationCoverageThread::slotOnNDVIAndGNDVIAndNDWI, task);
    }
}

// The thresholds are taken by position, in the order soil, vegetation, green, rrvi, so the page
// must deliver them in that order; an absent one becomes 0. The camera's keys are added too, so
// callers need no separate addCameraKeys().
void MainWindow::addCoverageValues(QVariantMap& task)
{
    const QList<double> t = m_pDataSetWidget->getCoverageThresholds();
    addCameraKeys(task);
    task["ndvi_soil"] = t.value(0);
    task["ndvi_veg"] = t.value(1);
    task["gred"] = t.value(2);
    task["rrvi"] = t.value(3);
}

// The run number and the data camera's keys of a task.
void MainWindow::addCameraKeys(QVariantMap& task)
{
    task["id"] = 0;
    task["name"] = m_strDataCameraName;
    task["lgtlat"] = m_strDataLonLat;
    task["photoDate"] = m_pDataWidget->getSelectedGroupName();
    task["cameraSN"] = m_strDataCameraSn;
}

// Launch of a worker: no parent, a thread of the window's, queued both ways.
void MainWindow::launchIndexRun(const QVariantMap& task)
{
    // Created without a parent because moveToThread() refuses an object that has one. Ownership
    // therefore rests with the window until onRunReport() deletes the worker.
    auto* worker = new CIndexCalculationThreadUnit;
    auto* thread = new QThread(this);
    m_pIndexUnit = worker;
    m_pIndexThread = thread;
    // The start signal carries no arguments, so the task has to be in the worker before the signal
    // is emitted, and it is set while the worker still belongs to this thread.
    worker->setComputeParam(task);
    connect(this, &MainWindow::signalComputeRender, worker, &CIndexCalculationThreadUnit::slotOnRunIndexCalculation);
    connect(worker, &CIndexCalculationThreadUnit::signalAddIndexTheme, this, &MainWindow::slotAddIndexTheme);
    worker->moveToThread(thread);
    thread->start(QThread::InheritPriority);
    // The thread's event loop may not be running yet; the queued call waits for it. Earlier
    // workers do not react, since deleting them removed their connections to this signal.
    emit signalComputeRender();
}

// One launcher for the algorithms that share the coverage worker. The caller chooses the work
// through a signal of the window and the matching slot of the worker, both as member pointers.
void MainWindow::launchCoverageRun(void (MainWindow::*start)(QVariantMap),
                                   void (CVegetationCoverageThread::*run)(QVariantMap), const QVariantMap& task)
{
    auto* worker = new CVegetationCoverageThread;
    auto* thread = new QThread(this);
    m_pVCThreadUnit = worker;
    m_pVCThread = thread;
    // Done before moveToThread(), while no other thread can be using the worker.
    worker->setRunFlag(0);
    connect(this, start, worker, run);
    connect(worker, &CVegetationCoverageThread::signalVCEvent, this, &MainWindow::slotOnVCEvent);
    connect(worker, &CVegetationCoverageThread::sgnalRandianceEvent, this, &MainWindow::slotOnRandianceEvent);
    worker->moveToThread(thread);
    thread->start(QThread::InheritPriority);
    // Calls the signal through its member pointer. As with the other launches, the worker was
    // moved before this, so the slot runs in its thread and the window stays responsive.
    emit(this->*start)(task);
}

// Built like the coverage launch but with its own worker slot, so crop growth can run beside an
// index or coverage run.
void MainWindow::launchCropRun(const QVariantMap& task)
{
    auto* worker = new CRecognizationThread;
    auto* thread = new QThread(this);
    m_pCRThreadUnit = worker;
    m_pCRThread = thread;
    connect(this, &MainWindow::signalStartCRPreviewDetermine, worker, &CRecognizationThread::slotOnStartCRPreviewDetermine);
    connect(worker, &CRecognizationThread::signalCREvent, this, &MainWindow::slotOnCREvent);
    worker->moveToThread(thread);
    thread->start(QThread::InheritPriority);
    emit signalStartCRPreviewDetermine(task);
}

// Batches

void MainWindow::launchBatch(const QVariantMap& task)
{
    // Kept as a member because the groups reuse the same task: prepareGroupRun() replaces the file
    // list and the folder for every group and leaves the settings as they are.
    m_computeTaskMap = task;
    // A batch counts its own groups from the first, also after a stopped one.
    iGroupPathCount = 0;
    // -1 means that no batch is under way. The report handlers compare this value to tell whether
    // a finished run belongs to the batch, so it is set again only once the batch is accepted.
    m_batchAlgorithm = -1;
    if (m_groupPathList.isEmpty()) {
        tell(QStringLiteral("没有待处理的文件！"));
        return;
    }
    const int algorithm = task.value("AlgorithmIndex").toInt();
    if (algorithm == 5)
        return; // crop growth has no batch
    m_batchAlgorithm = algorithm;
    startNextGroup(algorithm);
}

// Starts the group at iGroupPathCount and returns at once; the following group is started from
// onRunReport() when this one has ended. A number without a branch here starts nothing.
void MainWindow::startNextGroup(int algorithm)
{
    skyproc::RunIndex index = skyproc::RunIndex::Ndvi;
    if (skyproc::runIndexFrom(algorithm, index))
        startGroupVegetationIndexRun(index);
    else if (algorithm == 3)
        startGroupCustomIndexRun();
    else if (algorithm == 4)
        startGroupCoverageRun();
    else if (algorithm == 6)
        startGroupReflectanceRun();
    else if (algorithm == 7)
        startGroupCompositeReflectanceRun();
}

// The common steps of a group run; false when the batch stops here.
bool MainWindow::prepareGroupRun(const QString& busyText, QObject* busyWorker, bool withValues)
{
    // value() gives an empty string past the end of the list, so this test also covers a counter
    // that has run out of groups.
    const QString group = m_groupPathList.value(iGroupPathCount);
    if (group.isEmpty())
        return false;
    // An empty busy text asks for the quiet variant: the output folder is not checked again and a
    // busy worker ends the step without a message.
    if (!busyText.isEmpty()) {
        if (m_computeTaskMap.value("output").toString().isEmpty()) {
            tell(QStringLiteral("请选择输出文件夹！"));
            return false;
        }
        if (busyWorker) {
            tell(busyText);
            return false;
        }
    } else if (busyWorker) {
        return false;
    }
    if (withValues)
        addCoverageValues(m_computeTaskMap);
    // entryList() returns bare file names, sorted by name, not paths as in a single run. The
    // worker therefore needs the folder as well, which goes into "originalPath".
    m_computeTaskMap["pathList"] =
        QDir(group).entryList({"*nm.tif"}, QDir::Files | QDir::Readable, QDir::Name);
    m_computeTaskMap["originalPath"] = group;
    // Takes the last part of the path: "D:/cam/G1" gives "G1". Without a slash, -1 + 1 = 0 keeps
    // the whole text.
    m_pDataWidget->m_curGroupName = group.mid(group.lastIndexOf('/') + 1);
    return true;
}

void MainWindow::startGroupVegetationIndexRun(skyproc::RunIndex indexType)
{
    // Passes whichever of the two pointers is set, so the slot counts as busy as long as either
    // the worker or its thread remains.
    if (!prepareGroupRun(QString(), m_pVCThreadUnit ? m_pVCThreadUnit : m_pVCThread, true))
        return;
    // Set after the preparation has succeeded; the worker reads the kind of index from the task,
    // as one slot serves these indices.
    m_computeTaskMap["indexType"] = int(indexType);
    qDebug() << "onNdviAndGNdviAndNdwiKeep>>>" << int(indexType) << m_computeTaskMap;
    launchCoverageRun(&MainWindow::sgOnNdviAndGNdviAndNdwiKeep, &CVegetationCoverageThread::slotOnNDVIAndGNDVIAndNDWI,
                      m_computeTaskMap);
}

// A custom index run needs the index and the input folder.
bool MainWindow::customIndexChosen(const QVariantMap& task)
{
    // The chosen index arrives as a list, and its first entry names the result in a single run.
    // Both the single run and the batch pass through here before they launch.
    if (task.value("list").toStringList().isEmpty()) {
        resetDataPage();
        tell(QStringLiteral("请选择一个自定义指数！"));
        return false;
    }
    if (task.value("input").toString().isEmpty()) {
        tell(QStringLiteral("请选择输入文件夹！"));
        return false;
    }
    return true;
}

void MainWindow::startGroupCustomIndexRun()
{
    if (!customIndexChosen(m_computeTaskMap))
        return;
    // Looks at the index worker's slot, not the coverage one, and passes false because a custom
    // index does without the coverage thresholds.
    if (!prepareGroupRun(QStringLiteral("正在进行指数计算！"), m_pIndexUnit ? m_pIndexUnit : m_pIndexThread, false))
        return;
    launchIndexRun(m_computeTaskMap);
}

// The coverage, reflectance and composite starts differ in their signal and slot alone; they share
// the worker slot, so one group must be fully released before the next is prepared.
void MainWindow::startGroupCoverageRun()
{
    if (prepareGroupRun(QStringLiteral("正在进行植被覆盖度计算！"), m_pVCThreadUnit ? m_pVCThreadUnit : m_pVCThread, true))
        launchCoverageRun(&MainWindow::signalStartVCPreviewDetermine,
                          &CVegetationCoverageThread::slotOnStartVCPreviewDetermine, m_computeTaskMap);
}

void MainWindow::startGroupReflectanceRun()
{
    if (prepareGroupRun(QStringLiteral("正在进行反射率计算！"), m_pVCThreadUnit ? m_pVCThreadUnit : m_pVCThread, true))
        launchCoverageRun(&MainWindow::sgOnRefObjectKeep, &CVegetationCoverageThread::slotOnRefObjectKeep,
                          m_computeTaskMap);
}

void MainWindow::startGroupCompositeReflectanceRun()
{
    if (prepareGroupRun(QStringLiteral("正在进行反射率计算！"), m_pVCThreadUnit ? m_pVCThreadUnit : m_pVCThread, true))
        launchCoverageRun(&MainWindow::sgOnMultipleRefObjectKeep,
                          &CVegetationCoverageThread::slotOnMultipleRefObjectKeep, m_computeTaskMap);
}

// Handles progress and the end of a run for the worker kinds. The pointers come by reference so
// that the window's own members are cleared here. A flag of 1 is progress; any other value ends
// the run.
void MainWindow::onRunReport(QObject*& worker, QThread*& thread, const QVariantMap& report, bool batchKind)
{
    if (report.value("flag").toInt() == 1) {
        if (m_pDataWidget)
            m_pDataWidget->setProgressPercent(report.value("ratio").toDouble());
        return;
    }
    if (thread) {
        // quit() takes effect once the worker's current slot has returned, and wait() holds the
        // window until then. Deleting a thread that is still running would abort the program.
        thread->quit();
        thread->wait();
        delete thread;
        thread = nullptr;
    }
    // Its thread has ended, so the worker can go at once.
    delete worker;
    // Must be null before startNextGroup() below, because prepareGroupRun() takes a set pointer
    // for a busy worker and would stop the batch.
    worker = nullptr;
    m_pDataWidget->showResultImages(report);
    m_pDataWidget->slotOnCurrentGroup();
    m_pDataWidget->setProgressPercent(100);
    // The presence of the key marks the failure, not its text; an empty reason leads to the
    // general message.
    if (report.contains("error")) {
        // A failed run ends like any other, and says why.
        const QString why = report.value("error").toString();
        qWarning().noquote() << "run failed:" << m_pDataWidget->m_curGroupName << why;
        m_pDataWidget->showRunFailure(why);
        // The box is modal, so in a batch the next group waits until the operator has closed it.
        // The failed group still counts as done.
        tell(why.isEmpty() ? QStringLiteral("运算失败！") : QStringLiteral("运算失败：%1").arg(why));
    }
    // A single run ends here, as does a batch that was stopped or a report of a kind the batch did
    // not start. The counter is left as it is, and launchBatch() resets it.
    if (m_pDataWidget->m_bStopRequested || !m_pDataWidget->m_bBatchProcess || !batchKind)
        return;
    ++iGroupPathCount;
    // The cast avoids integer division, and the fraction is cut off: three groups give 33, 66 and
    // 100. So 100 is reached with the last group and not before.
    const int percent = int(double(iGroupPathCount) / m_groupPathList.size() * 100.0);
    m_pDataWidget->setProgressValue(percent);
    if (iGroupPathCount < m_groupPathList.size()) {
        qDebug() << "iGroupPathCount" << iGroupPathCount;
        startNextGroup(m_batchAlgorithm);
    }
    // Back to the idle state, so that a later single run is not taken for part of this batch.
    if (percent == 100) {
        iGroupPathCount = 0;
        m_batchAlgorithm = -1;
    }
}

// Turns the index worker's separate arguments into the map that onRunReport() expects. On success
// the files are the picture and the thematic map, in that order; on failure the first entry is the
// reason.
void MainWindow::onIndexThemeReport(const QString& name, const QStringList& files, int flag, double ratio)
{
    QVariantMap report{{"flag", flag}, {"ratio", ratio}};
    if (flag != 1) {
        // A finished run reports its products; a failed one (-1) its reason.
        const bool failed = flag == -1;
        // Success and failure both carry -1, since the flag merely says that the run is over. The
        // "error" key added below is what tells them apart.
        report = {{"flag", -1},
                  {"AlgorithmIndex", m_pDataSetWidget->getAlgorithmType()},
                  {"indexName", name},
                  {"name", m_strDataCameraName},
                  {"lgtlat", m_strDataLonLat},
                  {"vcjpg", failed ? QString() : files.value(0)},
                  {"thematic", failed ? QString() : files.value(1)},
                  {"photoDate", m_pDataWidget->getSelectedGroupName()}};
        if (failed)
            report["error"] = files.value(0);
    }
    // The report moves a batch on only if that batch computes a custom index.
    onRunReport(m_pIndexUnit, m_pIndexThread, report, m_batchAlgorithm == 3);
}

// Takes the map by value because it is completed here. Whatever end flag the worker sent becomes
// -1, while progress reports pass unchanged.
void MainWindow::onRadianceReport(QVariantMap result)
{
    if (result.value("flag").toInt() != 1) {
        result["AlgorithmIndex"] = m_pDataSetWidget->getAlgorithmType();
        result["flag"] = -1;
    }
    // Accepts 0 to 2, 6 and 7. Coverage, 4, is left out although it uses the same worker, and the
    // idle value -1 fails the first test.
    const bool batchKind =
        m_batchAlgorithm >= 0 && (m_batchAlgorithm < 3 || m_batchAlgorithm == 6 || m_batchAlgorithm == 7);
    onRunReport(m_pVCThreadUnit, m_pVCThread, result, batchKind);
}

// Also takes the batch back to its first group, which resetDataPage() does not do.
void MainWindow::enableDataOutput(bool renderMode, bool enabled)
{
    m_pDataWidget->setComputeState(renderMode, enabled);
    iGroupPathCount = 0;
}

// Custom indices

namespace {

// Starting values for the dialog, used for adding and modifying alike. The four bands start with
// empty texts, and fromValue() is needed because QVariant has no constructor for a map of strings.
QVariantMap customIndexSetup()
{
    QMap<QString, QString> bands;
    for (const char* band : {"555nm", "660nm", "720nm", "840nm"})
        bands.insert(QString::fromLatin1(band), QString());
    return {{"iFlag", 0},         {"iSensor", 1},   {"iSplicingSoft", 1},
            {"iType", 1},         {"iTifType", 0},  {"bandCount", 6},
            {"iDivision", 0},     {"iBandType", 1}, {"bandsInfo", QVariant::fromValue(bands)}};
}

} // namespace

void MainWindow::showAddCustomIndexDialog()
{
    auto* dialog = new indexAddDialog(this);
    // The dialog deletes itself when it closes, so the pointer must not be used after exec(). What
    // the operator enters comes back through the connected signal.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setDialogTitle(QStringLiteral("添加指数"));
    connect(dialog, &indexAddDialog::signalCustomIndexInsert, this, &MainWindow::slotOnCustomIndexInsert);
    dialog->setIndexMap(customIndexSetup());
    dialog->exec();
}

void MainWindow::showModifyCustomIndexDialog(const QString& name)
{
    if (!m_pSqlDriver)
        return;
    const QVariantMap record = m_pSqlDriver->execSql("select * from CUSTOMINDEX_INFO_T where name = ?;", {name});
    if (!ran(record))
        return;
    auto* dialog = new indexAddDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setDialogTitle(QStringLiteral("修改指数"));
    connect(dialog, &indexAddDialog::signalCustomIndexInsert, this, &MainWindow::slotOnCustomIndexInsert);
    dialog->setIndexMap(customIndexSetup());
    // Receives the whole query result, not a single row, and comes after setIndexMap() so that the
    // stored values are applied on top of the starting ones.
    dialog->setCustomIndexInfo(record);
    dialog->exec();
}

// Whether a record with this name exists decides between insert and update. The flag from the
// dialog only refuses a duplicate when adding and selects the closing message, so a modification
// under an unknown name inserts a record.
void MainWindow::storeCustomIndex(const QVariantMap& index)
{
    if (!m_pSqlDriver)
        return;
    const QString flag = index.value("index_flag").toString();
    const QString name = index.value("index_name").toString();
    const QVariantMap found = m_pSqlDriver->execSql("select name from CUSTOMINDEX_INFO_T where name = ?;", {name});
    if (!ran(found))
        return;
    if (!rows(found).isEmpty() && flag == QStringLiteral("添加")) {
        MyMessageBox box(QStringLiteral("自定义指数"),
                         QStringLiteral("自定义指数：") + name + QStringLiteral("已存在，请修改指数名称!"), 1, this);
        box.exec();
        return;
    }
    // The order is that of the columns in both statements below: name and formula, seven numbers,
    // six bands and the mark make 16 values. A new column has to be added at the same place in all
    // of them.
    QVariantList values{name, index.value("index_formula").toString()};
    for (const char* key : {"index_sensor", "index_model", "index_splicing", "index_division", "index_bandType",
                            "index_order", "index_enable"})
        values << index.value(key).toInt();
    for (int i = 1; i <= 6; ++i)
        values << index.value(QStringLiteral("index_band%1").arg(i)).toString();
    values << index.value("index_mark").toString();
    bool ok;
    if (rows(found).isEmpty()) {
        ok = m_pSqlDriver->execCommand(
            "insert into CUSTOMINDEX_INFO_T (name, formula, sensor, model, splicing, division, bandType, indexOrder, "
            "isEnable, band1, band2, band3, band4, band5, band6, mark) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);",
            values);
    } else {
        // The 17th value, for the where clause of the update.
        values << name;
        ok = m_pSqlDriver->execCommand(
            "update CUSTOMINDEX_INFO_T set name = ?, formula = ?, sensor = ?, model = ?, splicing = ?, division = ?, "
            "bandType = ?, indexOrder = ?, isEnable = ?, band1 = ?, band2 = ?, band3 = ?, band4 = ?, band5 = ?, "
            "band6 = ?, mark = ? where name = ?;",
            values);
    }
    if (!ok)
        return;
    // An empty map means that the list could not be read back, in which case the page keeps the
    // one it shows.
    const QVariantMap list = getCustomIndexList();
    if (!list.isEmpty())
        m_pDataSetWidget->setCustomIndexList(list);
    MyMessageBox box(QStringLiteral("自定义指数"),
                     flag == QStringLiteral("修改") ? QStringLiteral("自定义指数修改成功!")
                                                    : QStringLiteral("自定义指数添加成功!"),
                     1, this);
    box.exec();
}

void MainWindow::deleteCustomIndex(const QString& name)
{
    if (!m_pSqlDriver || !m_pSqlDriver->execCommand("delete from CUSTOMINDEX_INFO_T where name = ?;", {name}))
        return;
    // Passed on even when empty, unlike after a save: once the last index is deleted, the empty
    // list is the right one to show.
    if (m_pDataSetWidget)
        m_pDataSetWidget->setCustomIndexList(getCustomIndexList());
    MyMessageBox box(QStringLiteral("自定义指数"), QStringLiteral("自定义指数删除成功!"), 1, this);
    box.exec();
}

void MainWindow::updateCustomIndexList(const QVariantMap& list)
{
    if (!m_pSqlDriver)
        return;
    // The four lists belong together by position: entry i of each describes the same index. A list
    // that is too short yields an empty formula or a 0 for the missing entries.
    const QStringList names = list.value("nameList").toStringList();
    const QStringList formulas = list.value("formulaList").toStringList();
    const QStringList orders = list.value("orderList").toStringList();
    const QStringList enabled = list.value("enableList").toStringList();
    for (int i = 0; i < names.size(); ++i) {
        const QVariantMap found =
            m_pSqlDriver->execSql("select name from CUSTOMINDEX_INFO_T where name = ?;", {names[i]});
        // Names without a record are skipped, so this method changes existing indices but adds
        // none.
        if (!ran(found) || rows(found).isEmpty())
            continue;
        m_pSqlDriver->execCommand("update CUSTOMINDEX_INFO_T set formula = ?, indexOrder = ?, isEnable = ? "
                                  "where name = ?;",
                                  {formulas.value(i), orders.value(i).toInt(), enabled.value(i).toInt(), names[i]});
    }
    if (m_pDataSetWidget) {
        const QVariantMap refreshed = getCustomIndexList();
        if (!refreshed.isEmpty())
            m_pDataSetWidget->setCustomIndexList(refreshed);
    }
}

// Reads the indices in their stored order into four lists of equal length, in the same shape that
// updateCustomIndexList() takes. No database, a failed query and an empty table all give an empty
// map.
QVariantMap MainWindow::getCustomIndexList()
{
    if (!m_pSqlDriver)
        return {};
    const QVariantMap r =
        m_pSqlDriver->execSql("select name,formula,indexOrder,isEnable from CUSTOMINDEX_INFO_T order by indexOrder asc;");
    if (!ran(r) || rows(r).isEmpty())
        return {};
    QStringList names, formulas, orders, enabled;
    for (const QVariant& v : rows(r)) {
        const QVariantMap row = v.toMap();
        names << row.value("name").toString();
        formulas << row.value("formula").toString();
        orders << row.value("indexOrder").toString();
        enabled << row.value("isEnable").toString();
    }
    return {{"nameList", names}, {"formulaList", formulas}, {"orderList", orders}, {"enableList", enabled}};
}

// Expects exactly one record; none or several with the same name give an empty map, so the caller
// never gets an arbitrary formula.
QVariantMap MainWindow::getCustomIndexFormula(const QString& name)
{
    if (!m_pSqlDriver)
        return {};
    const QVariantMap r = m_pSqlDriver->execSql("select formula, mark from CUSTOMINDEX_INFO_T where name = ?;", {name});
    if (!ran(r) || rows(r).size() != 1)
        return {};
    const QVariantMap row = rows(r).first().toMap();
    return {{"formula", row.value("formula").toString()}, {"mark", row.value("mark").toString()}};
}
