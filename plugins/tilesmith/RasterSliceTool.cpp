/*
 * Collects the settings of a raster slicing run in a dialog and carries the run out when the
 * command hub asks for it. Widget signals keep plain member fields up to date, and job() turns
 * those fields into the description that tilesmith::rasterSlice takes. OK asks for the output path
 * and emits startRasterSlice, which the command answers by pushing a text to the hub; slicing
 * starts in OnMessage once that text comes back. The outcome then reaches the dialog through a
 * call made on the command object's thread, by which time the dialog may be gone.
 */
#include "RasterSliceTool.h"

#include <engine/Console.h>
#include <engine/IEngineContext.h>
#include <engine/SceneHubLink.h>

#include <framekit/FramekitServices.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

QDoubleSpinBox* degrees(QWidget* parent, const char* name, double limit, double value)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    // The range has to come before the value: a new QDoubleSpinBox covers 0 to 99.99, so -180 set
    // first would be clamped to 0 and 180 to 99.99.
    box->setRange(-limit, limit);
    box->setSingleStep(0.1);
    box->setValue(value);
    return box;
}

QSpinBox* counter(QWidget* parent, const char* name, int maximum, int value)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    // Zero is selectable here, also for the thread count; rasterSlice raises that to 1.
    box->setRange(0, maximum);
    box->setValue(value);
    return box;
}

// Returns the layout of a new holder widget at a fixed place in parent. The holder owns the layout
// and parent owns the holder, so callers delete nothing; widgets added to the layout move from
// their first parent to the holder.
QHBoxLayout* row(QWidget* parent, const QRect& geometry)
{
    auto* holder = new QWidget(parent);
    holder->setGeometry(geometry);
    auto* layout = new QHBoxLayout(holder);
    layout->setSpacing(6);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

// Builds the form, then connects it. The fields keep their in-class defaults until a signal
// arrives, so the values first shown here must agree with those defaults: the whole world, images,
// jpg and tms.
rasterSliceDlg::rasterSliceDlg(QWidget* parent) : BaseDialog(parent)
{
    setObjectName("rasterSliceDlg");
    setWindowTitle(QStringLiteral("栅格切片"));
    resize(384, 383);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    auto* group = new QGroupBox(QStringLiteral("选择栅格数据"), this);
    group->setObjectName("groupBox");
    grid->addWidget(group, 0, 0);

    QHBoxLayout* path = row(group, QRect(12, 24, 341, 25));
    path->addWidget(new QLabel(QStringLiteral("路径"), group));
    lineEditPath = new QLineEdit(group);
    path->addWidget(lineEditPath);
    pushButtonFileDialog = new QPushButton(QStringLiteral("选择路径"), group);
    path->addWidget(pushButtonFileDialog);

    auto* kind = new QGroupBox(QStringLiteral("类型"), group);
    kind->setGeometry(11, 54, 341, 50);
    auto* kindRow = new QHBoxLayout(kind);
    radioButtonImage = new QRadioButton(QStringLiteral("影像"), kind);
    radioButtonHeight = new QRadioButton(QStringLiteral("高程"), kind);
    // The two buttons exclude each other because they share the parent kind. The one checked here
    // matches m_bHeight being false.
    radioButtonImage->setChecked(true);
    kindRow->addWidget(radioButtonImage);
    kindRow->addWidget(radioButtonHeight);

    auto* box = new QGroupBox(QStringLiteral("范围"), group);
    box->setGeometry(10, 120, 341, 81);
    auto* boxGrid = new QGridLayout(box);
    doubleSpinBoxMinLon = degrees(box, "doubleSpinBoxMinLon", 180, -180);
    doubleSpinBoxMinLat = degrees(box, "doubleSpinBoxMinLat", 90, -90);
    doubleSpinBoxMaxLon = degrees(box, "doubleSpinBoxMaxLon", 180, 180);
    doubleSpinBoxMaxLat = degrees(box, "doubleSpinBoxMaxLat", 90, 90);
    boxGrid->addWidget(new QLabel(QStringLiteral("最小经度："), box), 0, 0);
    boxGrid->addWidget(doubleSpinBoxMinLon, 0, 1);
    boxGrid->addWidget(new QLabel(QStringLiteral("最小纬度："), box), 0, 2);
    boxGrid->addWidget(doubleSpinBoxMinLat, 0, 3);
    boxGrid->addWidget(new QLabel(QStringLiteral("最大经度："), box), 1, 0);
    boxGrid->addWidget(doubleSpinBoxMaxLon, 1, 1);
    boxGrid->addWidget(new QLabel(QStringLiteral("最大纬度："), box), 1, 2);
    boxGrid->addWidget(doubleSpinBoxMaxLat, 1, 3);

    QHBoxLayout* levels = row(group, QRect(22, 210, 158, 52));
    levels->addWidget(new QLabel(QStringLiteral("最小层级："), group));
    spinBoxMinLevel = counter(group, "spinBoxMinLevel", 30, 0);
    levels->addWidget(spinBoxMinLevel);
    QHBoxLayout* top = row(group, QRect(185, 210, 110, 22));
    top->addWidget(new QLabel(QStringLiteral("最大层级："), group));
    spinBoxMaxLevel = counter(group, "spinBoxMaxLevel", 30, 0);
    top->addWidget(spinBoxMaxLevel);
    QHBoxLayout* threads = row(group, QRect(22, 240, 158, 22));
    threads->addWidget(new QLabel(QStringLiteral("线程数："), group));
    spinBoxThreadNum = counter(group, "spinBoxThreadNum", 50, 31);
    threads->addWidget(spinBoxThreadNum);

    QHBoxLayout* format = row(group, QRect(20, 270, 278, 24));
    format->addWidget(new QLabel(QStringLiteral("格式："), group));
    comboBoxFormat = new QComboBox(group);
    // The first item added becomes current and emits currentIndexChanged. The connections are made
    // further down, so setFormat and setType do not run during construction.
    comboBoxFormat->addItems({"jpg", "png", "tif", "osgb"});
    format->addWidget(comboBoxFormat);
    format->addWidget(new QLabel(QStringLiteral("类型："), group));
    comboBoxClass = new QComboBox(group);
    comboBoxClass->addItems({"tms", "mbtiles"});
    format->addWidget(comboBoxClass);

    progressBar = new QProgressBar(group);
    progressBar->setGeometry(20, 300, 361, 20);
    // Minimum and maximum both at 0 give a busy bar without a percentage; the run passes no
    // progress to the dialog.
    progressBar->setMaximum(0);
    progressBar->setValue(-1);
    progressBar->hide();
    pushButtonCancel = new QPushButton(QStringLiteral("取消"), group);
    pushButtonCancel->setGeometry(40, 330, 71, 21);
    pushButtonOk = new QPushButton(QStringLiteral("确定"), group);
    pushButtonOk->setGeometry(230, 330, 71, 21);

    m_titleBar->setTitleContent(QStringLiteral("栅格切片"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    updateLayout();

    m_nThreadNum = spinBoxThreadNum->value();
    connect(pushButtonCancel, &QPushButton::clicked, this, &rasterSliceDlg::cancelHandel);
    connect(pushButtonOk, &QPushButton::clicked, this, &rasterSliceDlg::okHandel);
    connect(pushButtonFileDialog, &QPushButton::clicked, this, &rasterSliceDlg::getFileDialog);
    // "高程" selects heights, "影像" images.
    connect(radioButtonHeight, &QRadioButton::clicked, this, &rasterSliceDlg::setFlagImage);
    connect(radioButtonImage, &QRadioButton::clicked, this, &rasterSliceDlg::setFlagHeight);
    connect(comboBoxFormat, QOverload<const QString&>::of(&QComboBox::currentIndexChanged), this,
            &rasterSliceDlg::setFormat);
    connect(comboBoxClass, QOverload<const QString&>::of(&QComboBox::currentIndexChanged), this,
            &rasterSliceDlg::setType);
    connect(doubleSpinBoxMaxLat, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &rasterSliceDlg::setBoundMaxLat);
    connect(doubleSpinBoxMinLat, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &rasterSliceDlg::setBoundMinLat);
    connect(doubleSpinBoxMaxLon, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &rasterSliceDlg::setBoundMaxLon);
    connect(doubleSpinBoxMinLon, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &rasterSliceDlg::setBoundMinLon);
    // The thread count as the box shows it when the run starts.
    connect(spinBoxThreadNum, QOverload<int>::of(&QSpinBox::valueChanged), this, [this](int n) { m_nThreadNum = n; });
}

// Reads the fields, not the widgets. With type tms, a format of "image/png" loses its
// six-character prefix and becomes "png"; with mbtiles it is passed on whole.
tilesmith::RasterSliceJob rasterSliceDlg::job() const
{
    tilesmith::RasterSliceJob j;
    j.input = m_strInputPath;
    j.output = m_strOutputPath;
    j.type = m_strType;
    // A TMS set takes the bare format, whatever an MBTiles choice left.
    j.format = m_strType == "tms" && m_strFormat.startsWith("image/") ? m_strFormat.mid(6) : m_strFormat;
    j.height = m_bHeight;
    j.minLat = m_fMinLat;
    j.maxLat = m_fMaxLat;
    j.minLon = m_fMinLon;
    j.maxLon = m_fMaxLon;
    j.threads = m_nThreadNum;
    return j;
}

// The file filter follows the chosen type. An empty path is not rejected here: the signal goes out
// anyway, and OnMessage drops the run.
void rasterSliceDlg::okHandel()
{
    m_strOutputPath = framekit::getSaveFileName(nullptr, tr("选择切片栅格数据"), "./",
                                                m_strType == "tms" ? tr("RastreFiles(*.xml )") : tr("RastreFiles(*.db )"));
    emit startRasterSlice();
}

void rasterSliceDlg::cancelHandel()
{
    close();
}

void rasterSliceDlg::getFileDialog()
{
    e3d::IEngineContext* context = e3d::IEngineContext::Instance();
    m_strInputPath = framekit::getOpenFileName(
        nullptr, tr("选择切片栅格数据"), context ? context->GetLastFolder() : QString(),
        tr("RastreFiles(*.tif *.TIF *.img *.IMG *.jpg *.JPG *.png *.PNG *.bmp *.BMP )"));
    // Keeps the folder with its trailing slash: in "/data/dem/a.tif" the last slash is at index 9,
    // so the first 10 characters, "/data/dem/", are stored.
    if (context)
        context->SetLastFolder(m_strInputPath.left(m_strInputPath.lastIndexOf('/') + 1));
    lineEditPath->setText(m_strInputPath);
}

// Turns heights on despite its name: it is wired to the height button, and setFlagHeight to the
// image button. Changing the bodies or the connections alone would swap the two kinds of output.
void rasterSliceDlg::setFlagImage()
{
    m_bHeight = true;
}

void rasterSliceDlg::setFlagHeight()
{
    m_bHeight = false;
}

// Choosing png gives "image/png" for mbtiles and "png" for tms. The type at the moment of the
// choice decides, which is why job() still has to strip the prefix after a change back to tms.
void rasterSliceDlg::setFormat(const QString& text)
{
    m_strFormat = m_strType == "mbtiles" ? "image/" + text : text;
}

void rasterSliceDlg::setType(const QString& text)
{
    m_strType = text;
    if (text == "mbtiles")
        m_strFormat = "image/jpg";
}

// The bounds are narrowed to float, as RasterSliceJob holds them. 90 and 180 survive the cast
// exactly, which the comparison in sliceBoxSet relies on.
void rasterSliceDlg::setBoundMaxLat(double value)
{
    m_fMaxLat = static_cast<float>(value);
}

void rasterSliceDlg::setBoundMinLat(double value)
{
    m_fMinLat = static_cast<float>(value);
}

void rasterSliceDlg::setBoundMaxLon(double value)
{
    m_fMaxLon = static_cast<float>(value);
}

void rasterSliceDlg::setBoundMinLon(double value)
{
    m_fMinLon = static_cast<float>(value);
}

CRasterSliceTiles::CRasterSliceTiles() : Gizmo("608 p_CMD_RASTERSLICETILES")
{
    name = "栅格切片";
    toolTip = name;
    commandType = "工具";
    icon = QIcon(":/Tilesmith/images/TILES.png");
    // Showing the bar through a signal lets Qt move the call to this object's thread if OnMessage
    // runs on another one.
    connect(this, &CRasterSliceTiles::SignalShowRasterProgressDlg, this, &CRasterSliceTiles::SlotShowRasterProgressDlg);
}

// Replaces an earlier dialog. deleteLater lets a slot of the old one that is still running finish
// first. The new dialog has no parent, so this class must dispose of it; the QPointer turns null
// once it is destroyed.
rasterSliceDlg* CRasterSliceTiles::makeDialog()
{
    if (m_dialog)
        m_dialog->deleteLater();
    m_dialog = new rasterSliceDlg;
    connect(m_dialog.data(), &rasterSliceDlg::startRasterSlice, this, &CRasterSliceTiles::getRasterSlice);
    return m_dialog;
}

void CRasterSliceTiles::Active()
{
    e3d::SceneHubLink::Cmd("栅格切片");
    setStatbarTip(QStringLiteral("栅格切片：将高程或影像数据切片为Tms"));
    // Blocks in a nested event loop until the form closes, for example by the cancel button or
    // after a successful run.
    makeDialog()->exec();
    emit isrun(false);
}

void CRasterSliceTiles::Deactive()
{
    if (m_dialog)
        m_dialog->deleteLater();
    // Cleared at once because deleteLater acts later; OnMessage and the progress slot then find no
    // dialog.
    m_dialog = nullptr;
    emit isrun(false);
}

// Does no slicing itself: OnMessage waits for this same text, so the two strings must stay equal.
void CRasterSliceTiles::getRasterSlice()
{
    e3d::SceneHubLink::Push("rasterslice");
}

void CRasterSliceTiles::SlotShowRasterProgressDlg()
{
    if (m_dialog)
        m_dialog->progressBar->show();
}

// Runs the job to its end before returning and keeps the outcome in m_last. Another text, no
// dialog or an empty output path ends the call early and leaves m_last as it was.
void CRasterSliceTiles::OnMessage(std::string text)
{
    if (text != "rasterslice" || !m_dialog)
        return;
    const tilesmith::RasterSliceJob job = m_dialog->job();
    if (job.output.isEmpty())
        return;
    emit SignalShowRasterProgressDlg();
    m_last = tilesmith::rasterSlice(job);
    // The lambda below may run after this function has returned, so it holds copies and a QPointer
    // that notices a deleted dialog.
    QPointer<rasterSliceDlg> dialog = m_dialog;
    const unsigned level = m_last.maxLevel;
    // Called directly if this is already the object's thread, otherwise queued to it, since
    // widgets must be touched from the GUI thread. A failed run leaves the form open for another
    // try.
    QMetaObject::invokeMethod(this, [dialog, level, ok = m_last.ok] {
        if (!dialog)
            return;
        dialog->spinBoxMaxLevel->setValue(static_cast<int>(level));
        dialog->progressBar->hide();
        if (ok)
            dialog->close();
    }, Qt::AutoConnection);
    // Reports tiles that succeeded: 100 visited with 4 failed gives 96. A result that is ok has
    // more visited than failed, so the unsigned difference cannot wrap.
    e3d::Console::Instance()->Message((m_last.ok ? QStringLiteral("栅格切片完成：%1 个瓦片").arg(m_last.visited - m_last.failed)
                                                 : QStringLiteral("栅格切片失败：%1").arg(m_last.error))
                                          .toStdString());
}
