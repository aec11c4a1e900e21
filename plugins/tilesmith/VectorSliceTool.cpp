/*
 * Shows the slicing form and carries one run from it to a worker thread and back. Active runs the
 * dialog; its confirm button asks for a folder and emits startVectorSlice, which getVectorSlice
 * turns into the hub text "slicevector". OnMessage picks that text up, copies the form's values
 * and starts the thread. The worker touches no widget: it posts showExtent and then finished to
 * the tool's own thread. m_running spans the time from the accepted message to finished and keeps
 * a second run from starting, while m_dialog, a QPointer, is tested before use because the form
 * may be gone by then.
 */
#include "VectorSliceTool.h"

#include <engine/Console.h>
#include <engine/IEngineContext.h>
#include <engine/SceneHubLink.h>

#include <framekit/FramekitServices.h>
#include <framekit/myMessageBox.h>

#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

namespace {

// The range is symmetric around zero. It has to be set before the value, since a QDoubleSpinBox
// clamps to its current range: with the default range of 0 to 99.99, -180 would become 0 and 180
// would become 99.99. The default two decimals stay, so 26.126 is held as 26.13.
QDoubleSpinBox* boundBox(QWidget* parent, const char* name, double limit, double value)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(-limit, limit);
    box->setSingleStep(0.1);
    box->setValue(value);
    return box;
}

// As in boundBox, the maximum comes before the value: the default maximum of 99 would cut the 300
// of the feature count down to 99.
QSpinBox* countBox(QWidget* parent, const char* name, int maximum, int value)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, maximum);
    box->setValue(value);
    return box;
}

// The row and its label start without a parent; the caller has to add the row to a layout, which
// takes over ownership of it.
QHBoxLayout* labelled(const QString& text, QWidget* field)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(new QLabel(text));
    row->addWidget(field);
    return row;
}

} // namespace

vectorSliceDlg::vectorSliceDlg(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("vectorSliceDlg");
    resize(439, 347);
    setWindowTitle("WaterScopeHeightDialog");
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);

    auto* source = new QGroupBox(QStringLiteral("选择矢量数据"), this);
    auto* sourceRow = new QHBoxLayout(source);
    sourceRow->setContentsMargins(11, 11, 11, 11);
    sourceRow->addWidget(new QLabel(QStringLiteral("路径")));
    lineEditPath = new QLineEdit(source);
    sourceRow->addWidget(lineEditPath);
    auto* choose = new QPushButton(QStringLiteral("选择路径"), source);
    sourceRow->addWidget(choose);
    grid->addWidget(source, 0, 0);

    auto* params = new QGroupBox(QStringLiteral("参数"), this);
    auto* paramsBox = new QVBoxLayout(params);
    paramsBox->setContentsMargins(11, 11, 11, 11);
    auto* range = new QGroupBox(QStringLiteral("范围"), params);
    auto* rangeBox = new QVBoxLayout(range);
    rangeBox->setContentsMargins(11, 11, 11, 11);
    doubleSpinBoxMinLon = boundBox(range, "doubleSpinBoxMinLon", 180, -180);
    doubleSpinBoxMinLat = boundBox(range, "doubleSpinBoxMinLat", 90, -90);
    doubleSpinBoxMaxLon = boundBox(range, "doubleSpinBoxMaxLon", 180, 180);
    doubleSpinBoxMaxLat = boundBox(range, "doubleSpinBoxMaxLat", 90, 90);
    auto* lower = new QHBoxLayout;
    lower->addLayout(labelled(QStringLiteral("最小经度："), doubleSpinBoxMinLon));
    lower->addLayout(labelled(QStringLiteral("最小纬度："), doubleSpinBoxMinLat));
    auto* upper = new QHBoxLayout;
    upper->addLayout(labelled(QStringLiteral("最大经度："), doubleSpinBoxMaxLon));
    upper->addLayout(labelled(QStringLiteral("最大纬度："), doubleSpinBoxMaxLat));
    rangeBox->addLayout(lower);
    rangeBox->addLayout(upper);
    paramsBox->addWidget(range);
    spinBoxMinLevel = countBox(params, "spinBoxMinLevel", 30, 0);
    spinBoxMaxLevel = countBox(params, "spinBoxMaxLevel", 30, 6);
    auto* levels = new QHBoxLayout;
    levels->addLayout(labelled(QStringLiteral("最小层级："), spinBoxMinLevel));
    levels->addStretch();
    levels->addLayout(labelled(QStringLiteral("最大层级："), spinBoxMaxLevel));
    paramsBox->addLayout(levels);
    spinBoxFeaturesNum = countBox(params, "spinBoxFeaturesNum", 1000, 300);
    radioButtonMethod = new QRadioButton(QStringLiteral("切断"), params);
    radioButtonMethod->setObjectName("radioButtonMethod");
    auto* features = new QHBoxLayout;
    features->addLayout(labelled(QStringLiteral("最大特征数："), spinBoxFeaturesNum));
    features->addStretch();
    features->addWidget(radioButtonMethod);
    paramsBox->addLayout(features);
    progressBar = new QProgressBar(params);
    // With the minimum at its default of 0, a maximum of 0 puts the bar in Qt's busy mode, which
    // shows activity without a percentage.
    progressBar->setMaximum(0);
    progressBar->setValue(-1);
    progressBar->setTextVisible(false);
    paramsBox->addWidget(progressBar);
    grid->addWidget(params, 1, 0);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    pushButtonOk = new QPushButton(QStringLiteral("确定"), this);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(pushButtonOk);
    grid->addLayout(buttons, 2, 0);

    m_titleBar->setTitleContent(QStringLiteral("矢量切片"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();
    // The four copies have no initialiser in the class, and the slots that update them are
    // connected further down, after the boxes got their values. Without these reads they would
    // stay undefined until a box changes.
    m_minLat = static_cast<float>(doubleSpinBoxMinLat->value());
    m_maxLat = static_cast<float>(doubleSpinBoxMaxLat->value());
    m_minLon = static_cast<float>(doubleSpinBoxMinLon->value());
    m_maxLon = static_cast<float>(doubleSpinBoxMaxLon->value());
    progressBar->hide();
    connect(cancel, &QPushButton::clicked, this, &vectorSliceDlg::cancelHandel);
    connect(pushButtonOk, &QPushButton::clicked, this, &vectorSliceDlg::okHandel);
    connect(choose, &QPushButton::clicked, this, &vectorSliceDlg::getFileDialog);
    connect(radioButtonMethod, &QRadioButton::clicked, this, &vectorSliceDlg::setMethod);
    // In Qt 5 valueChanged also exists with a QString argument, so the double version has to be
    // picked explicitly. The slots run for typed values and for those set by showExtent alike.
    const auto changed = qOverload<double>(&QDoubleSpinBox::valueChanged);
    connect(doubleSpinBoxMaxLat, changed, this, &vectorSliceDlg::setBoundMaxLat);
    connect(doubleSpinBoxMinLat, changed, this, &vectorSliceDlg::setBoundMinLat);
    connect(doubleSpinBoxMaxLon, changed, this, &vectorSliceDlg::setBoundMaxLon);
    connect(doubleSpinBoxMinLon, changed, this, &vectorSliceDlg::setBoundMinLon);
}

// Returns a copy that no longer depends on the widgets, so a worker thread can use it. Both counts
// come from boxes that start at 0, so the casts to unsigned cannot wrap.
tilesmith::VectorSliceParams vectorSliceDlg::params() const
{
    tilesmith::VectorSliceParams p;
    p.input = m_strInPath;
    p.output = m_strOutPath;
    p.maxLevel = static_cast<unsigned>(spinBoxMaxLevel->value());
    p.maxFeatures = static_cast<unsigned>(spinBoxFeaturesNum->value());
    p.crop = m_crop;
    return p;
}

void vectorSliceDlg::getFileDialog()
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    // The context may be null; the file dialog then gets an empty start folder.
    m_strInPath = framekit::getOpenFileName(nullptr, tr("选择切片栅格数据"), context ? context->GetLastFolder() : QString(),
                                            tr("VectorFiles(*.shp)"));
    if (context)
        context->SetLastFolder(m_strInPath.left(m_strInPath.lastIndexOf('/') + 1));
    // The folder stored above keeps its trailing slash: for "/data/roads.shp" the last slash is at
    // 5, so left(6) gives "/data/". A path without a slash gives -1 + 1 = 0, an empty folder.
    lineEditPath->setText(m_strInPath);
}

void vectorSliceDlg::okHandel()
{
    // A cancelled folder dialog returns an empty string. The signal goes out even so, and
    // OnMessage then refuses the run because of the empty path.
    m_strOutPath = QFileDialog::getExistingDirectory(nullptr, tr("选择输出路径"), QString(), QFileDialog::ShowDirsOnly);
    emit startVectorSlice();
}

void vectorSliceDlg::cancelHandel()
{
    // Closing does not stop a worker that is already cutting; its result still arrives in
    // finished.
    close();
}

void vectorSliceDlg::setMethod()
{
    m_crop = radioButtonMethod->isChecked();
}

CVectorSliceTiles::CVectorSliceTiles() : Gizmo("605 p_CMD_VECTORSLICETILES")
{
    // The default connection type queues the slot to the tool's thread if the signal is emitted
    // from another one, so the widgets are changed where they live.
    connect(this, &CVectorSliceTiles::SignalShowVectorProgressDlg, this, &CVectorSliceTiles::SlotShowVectorProgressDlg);
}

vectorSliceDlg* CVectorSliceTiles::makeDialog()
{
    // deleteLater leaves the deletion to the event loop instead of destroying the form in the
    // middle of a call. During a run the form is not deleted here.
    if (m_dialog && !m_running)
        m_dialog->deleteLater();
    m_dialog = new vectorSliceDlg;
    connect(m_dialog.data(), &vectorSliceDlg::startVectorSlice, this, &CVectorSliceTiles::getVectorSlice);
    return m_dialog;
}

void CVectorSliceTiles::Active()
{
    e3d::SceneHubLink::Cmd("矢量切片");
    setStatbarTip(QStringLiteral("矢量切片：切片为tfs"));
    // exec() blocks in its own event loop, which also delivers the calls queued by the worker. The
    // button is therefore released only after the form has closed.
    makeDialog()->exec();
    emit isrun(false);
}

void CVectorSliceTiles::Deactive()
{
    // A form with a run in progress is kept, so that showExtent and finished still find it. The
    // pointer is cleared by hand because the QPointer would stay set until the deferred deletion
    // happens.
    if (m_dialog && !m_running) {
        m_dialog->deleteLater();
        m_dialog = nullptr;
    }
    emit isrun(false);
}

void CVectorSliceTiles::getVectorSlice()
{
    // The text must match the one OnMessage compares with.
    e3d::SceneHubLink::Push("slicevector");
}

void CVectorSliceTiles::SlotShowVectorProgressDlg()
{
    if (m_dialog) {
        m_dialog->progressBar->show();
        // Blocks a second confirmation during the run; finished enables the button again.
        m_dialog->pushButtonOk->setEnabled(false);
    }
}

void CVectorSliceTiles::OnMessage(std::string text)
{
    // The dialog is tested before its path is read, so the order of these conditions matters.
    if (text != "slicevector" || !m_dialog || m_running || m_dialog->m_strOutPath.isEmpty())
        return;
    const tilesmith::VectorSliceParams params = m_dialog->params();
    // Set before the thread starts, so a repeated message is turned away at once.
    m_running = true;
    emit SignalShowVectorProgressDlg();
    QThread* worker = QThread::create([this, params] {
        const tilesmith::VectorSliceResult r = tilesmith::sliceVector(params, [this](const tilesmith::VectorSliceResult& e) {
            // The callback runs on the worker, so the result is copied into the lambda and queued
            // to the tool's thread. It is posted before finished, and Qt delivers the two in that
            // order.
            QMetaObject::invokeMethod(this, [this, e] { showExtent(e); }, Qt::QueuedConnection);
        });
        const QString said = r.ok ? QStringLiteral("矢量切片完成") : QStringLiteral("矢量切片失败：%1").arg(r.error);
        QMetaObject::invokeMethod(this, [this, ok = r.ok, said] { finished(ok, said); }, Qt::QueuedConnection);
    });
    // The thread object has no other owner and deletes itself when done. Its lambda holds a plain
    // pointer to the tool, which has to outlive it.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void CVectorSliceTiles::showExtent(const tilesmith::VectorSliceResult& r)
{
    if (!m_dialog)
        return;
    // The boxes clamp and round what they are given: an xMax of 500000 from projected data shows
    // as 180.
    m_dialog->doubleSpinBoxMaxLat->setValue(r.maxLat);
    m_dialog->doubleSpinBoxMinLat->setValue(r.minLat);
    m_dialog->doubleSpinBoxMaxLon->setValue(r.maxLon);
    m_dialog->doubleSpinBoxMinLon->setValue(r.minLon);
}

void CVectorSliceTiles::finished(bool ok, const QString& text)
{
    // Cleared before sliceFinished is emitted, so a listener can already start the next run. On
    // failure the form stays open for another try.
    m_running = false;
    e3d::Console::Instance()->Message(text.toStdString());
    if (m_dialog) {
        m_dialog->progressBar->hide();
        m_dialog->pushButtonOk->setEnabled(true);
        if (ok)
            m_dialog->close();
    }
    emit sliceFinished(ok, text);
    myMessageBox::showMyMessageBox(nullptr, QStringLiteral("提示"), text, ok ? MsgInformation : MsgWarning, MsgButtonOk,
                                   false);
}
