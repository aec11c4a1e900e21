/*
 * Runs the calibration board page, where the loaded folder decides between outlining boards on TIF
 * images and converting JPGs in a background pool. loadInputFolder fills the file lists and sets
 * the mode, and the start button leads to computeBoardRadiance or startJpgTasks accordingly. In
 * TIF mode the chosen files become table rows and image views sharing a row number, and outlines
 * come back through slotPolygon. In JPG mode the finished tasks are counted on the GUI thread
 * until the batch is complete. While m_processing is set, the folder, table and start slots refuse
 * and the window does not close.
 */
#include "mainwidget.h"

#include "boardradiance.h"
#include "imagewidget.h"
#include "mymessagebox.h"
#include "skylookprocessing/handlejpgdata.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <gdal_priv.h>

#include <cmath>

namespace {

// QDir matches these name filters without regard to letter case, so "A.TIF" is listed as well as
// "a.tif".
const QStringList kImageFilters{QStringLiteral("*.tif"), QStringLiteral("*.jpg")};

// The page's notices go through the station's message box, so unattended
// runs and tests answer them.
void notice(const QString& title, const QString& text, QWidget* parent = nullptr)
{
    MyMessageBox(title, text, 1, parent).exec();
}

QToolButton* textButton(QWidget* parent, const char* name, const QString& text, int w)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setFixedSize(w, 30);
    QFont f = b->font();
    f.setPointSize(10);
    b->setFont(f);
    return b;
}

QToolButton* iconButton(QWidget* parent, const char* name, const char* icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setFixedSize(30, 30);
    b->setIcon(QIcon(icon));
    b->setIconSize(QSize(30, 30));
    return b;
}

// Returns what follows the last slash: "D:/cal/f2" gives "f2". Without a slash lastIndexOf gives
// -1, so the cut starts at 0 and the whole text comes back; a trailing slash gives an empty
// string.
QString lastName(const QString& folder)
{
    return folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// ------------------------------------------------------------ ImageDirScanner

int ImageDirScanner::getSubDirCount(const QString& folder) const { return getSubDirPaths(folder).size(); }

int ImageDirScanner::getImageFileCount(const QString& folder) const { return getImageFiles(folder).size(); }

// Direct subfolders as absolute paths, in whatever order the file system lists them. A caller that
// needs matching lists has to build them from one result, as loadInputFolder does.
QStringList ImageDirScanner::getSubDirPaths(const QString& folder) const
{
    QStringList out;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
        out << fi.absoluteFilePath();
    return out;
}

// Readable files only, so that what is counted is what is listed.
QStringList ImageDirScanner::getImageFiles(const QString& folder) const
{
    QStringList out;
    const auto infos = QDir(folder).entryInfoList(kImageFilters, QDir::Files | QDir::Readable, QDir::Unsorted);
    for (const QFileInfo& fi : infos)
        out << fi.absoluteFilePath();
    return out;
}

// Depth first: the folder's own images come before those of its subfolders, and a folder's images
// stay together in the list.
QStringList ImageDirScanner::getImageFilesRecursive(const QString& folder) const
{
    QStringList out = getImageFiles(folder);
    for (const QString& sub : getSubDirPaths(folder))
        out << getImageFilesRecursive(sub);
    return out;
}

// ----------------------------------------------------------------- mainWidget

mainWidget::mainWidget(QWidget* parent) : QWidget(parent)
{
    // Must come first, because the lines below use widgets that buildForm creates, such as
    // m_progress.
    buildForm();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    setMouseTracking(true);
    // An accepted close deletes the page, so it has to be created with new, and pointers to it are
    // dead afterwards. closeEvent prevents this during a batch by ignoring the event.
    setAttribute(Qt::WA_DeleteOnClose);
    // Six places to match the six table rows. The zero reflectances lie outside the range
    // computeBoardRadiance accepts, so the TIF calculation is refused until real values have been
    // given.
    for (int i = 0; i < 6; ++i) {
        m_views << nullptr;
        m_reference << 0.0;
    }
    // Four flags, one for each band image that computeBoardRadiance needs; slotPolygon takes its
    // index limit from this size.
    for (int i = 0; i < 4; ++i)
        m_regionFlags << false;
    m_progress->hide();
    // GDAL finds no driver for a file until the drivers are registered. This call and the option
    // below act on the whole process, not just on this page.
    GDALAllRegister();
    CPLSetConfigOption("GDAL_FILENAME_IS_UTF8", "");
}

mainWidget::~mainWidget()
{
    // Dropping the queued tasks first means the wait lasts for the image being converted, not for
    // the rest of the batch.
    m_pool.clear();
    m_pool.waitForDone();
}

void mainWidget::buildForm()
{
    setObjectName("mainWidget");
    setWindowTitle(QStringLiteral("相机波段配准"));
    // A band image takes 640 px: the page grows to show one whole where the
    // screen allows, and its image column scrolls to the others.
    setMinimumHeight(575);
    // Keeps 40 px of the available screen height free, within 575 to 720. An available height of
    // 1040 gives 1000, cut to 720; 700 gives 660; 600 gives 560, raised to the minimum of 575.
    int height = 720;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        height = qBound(575, screen->availableGeometry().height() - 40, 720);
    resize(1280, height);
    auto* v3 = new QVBoxLayout(this);
    v3->setObjectName("verticalLayout_3");
    v3->setSpacing(15);
    v3->setContentsMargins(5, 5, 5, 5);

    auto* h5 = new QHBoxLayout;
    h5->setObjectName("horizontalLayout_5");
    h5->setSpacing(6);
    h5->setContentsMargins(10, 0, 0, 0);
    h5->addStretch();
    QToolButton* min = iconButton(this, "toolButton_9", ":/refimg/login/public_min_moren_white.png");
    QToolButton* close = iconButton(this, "toolButton", ":/refimg/login/public_close_chufa_b.png");
    h5->addWidget(min);
    h5->addWidget(close);
    v3->addLayout(h5);

    auto* h4 = new QHBoxLayout;
    h4->setObjectName("horizontalLayout_4");
    h4->setSpacing(6);
    auto* v2 = new QVBoxLayout;
    v2->setObjectName("verticalLayout_2");
    auto* group = new QWidget(this);
    group->setObjectName("groupBox");
    auto* v = new QVBoxLayout(group);
    v->setObjectName("verticalLayout");
    v->setSpacing(15);
    v->setContentsMargins(10, 10, 10, 10);
    auto* h1 = new QHBoxLayout;
    h1->setObjectName("horizontalLayout");
    h1->setSpacing(5);
    m_add = textButton(group, "toolButton_4", QStringLiteral("添加标定板影像"), 130);
    m_delete = textButton(group, "toolButton_5", QStringLiteral("删除标定板影像"), 130);
    h1->addWidget(m_add);
    h1->addWidget(m_delete);
    h1->addStretch();
    v->addLayout(h1);

    m_table = new QTableWidget(6, 2, group);
    m_table->setObjectName("tableWidget");
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setMinimumSectionSize(5);
    m_table->horizontalHeader()->setDefaultSectionSize(5);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setDefaultSectionSize(35);
    for (int r = 0; r < 6; ++r)
        m_table->setRowHeight(r, 35);
    // Six rows of 35 px take 210 px, so this height shows the whole table without scrolling.
    m_table->setFixedSize(535, 215);
    m_table->setColumnWidth(0, 500);
    resetTable();
    v->addWidget(m_table);

    m_progress = new QProgressBar(group);
    m_progress->setObjectName("progressBar");
    m_progress->setValue(25);
    m_progress->setEnabled(false);
    m_progress->setFixedHeight(20);
    v->addWidget(m_progress);

    auto* h3 = new QHBoxLayout;
    h3->setObjectName("horizontalLayout_3");
    h3->setSpacing(6);
    m_start = textButton(group, "toolButton_7", QStringLiteral("处理"), 120);
    QToolButton* cancel = textButton(group, "toolButton_8", QStringLiteral("取消"), 120);
    auto* always = new QRadioButton(QStringLiteral("常驻灰板"), group);
    always->setObjectName("radioButton_alway");
    always->setFixedWidth(70);
    always->hide();
    auto* correct = new QRadioButton(QStringLiteral("校准灰板"), group);
    correct->setObjectName("radioButton_correct");
    correct->setFixedWidth(70);
    correct->hide();
    h3->addWidget(m_start);
    h3->addWidget(cancel);
    h3->addWidget(always);
    h3->addWidget(correct);
    v->addLayout(h3);
    v->addStretch();
    v2->addWidget(group);
    h4->addLayout(v2);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName("scrollArea");
    m_scroll->setFixedWidth(690);
    m_scroll->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the contents widget grow with the views that addImageView inserts, which is what gives
    // the scroll bar its range.
    m_scroll->setWidgetResizable(true);
    auto* contents = new QWidget;
    contents->setObjectName("scrollAreaWidgetContents");
    contents->resize(688, 514);
    m_imageColumn = new QVBoxLayout(contents);
    m_scroll->setWidget(contents);
    h4->addWidget(m_scroll);
    v3->addLayout(h4);

    // The close and cancel buttons share one slot, so both are refused during a batch; cancel does
    // not stop a running conversion.
    connect(close, &QToolButton::clicked, this, &mainWidget::soltExitApp);
    connect(cancel, &QToolButton::clicked, this, &mainWidget::soltExitApp);
    connect(min, &QToolButton::clicked, this, &mainWidget::soltMinimized);
    connect(m_add, &QToolButton::clicked, this, &mainWidget::slotAddCalibration);
    connect(m_delete, &QToolButton::clicked, this, &mainWidget::slotDeleteCalibration);
    connect(m_start, &QToolButton::clicked, this, &mainWidget::slotStartRegistration);
    connect(m_table, &QTableWidget::itemClicked, this, &mainWidget::slotOnItemClicked);
}

// The table before the first board images: a centred mark item per row.
void mainWidget::resetTable()
{
    m_table->setHorizontalHeaderItem(0, new QTableWidgetItem);
    m_table->setHorizontalHeaderItem(1, new QTableWidgetItem);
    for (int r = 0; r < 6; ++r) {
        auto* item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        if (r == 0) {
            QFont f = item->font();
            f.setPointSize(12);
            item->setFont(f);
            item->setForeground(Qt::red);
        }
        m_table->setItem(r, 1, item);
    }
}

// Takes the three characters after "QV750_" in the file name: "D:/cal/QV750_012_1.tif" gives
// "012". It splits at forward slashes, so addCalibrationFiles converts native separators before
// calling it.
QString mainWidget::groupCodeOf(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.mid(name.indexOf(QLatin1String("QV750_")) + 6, 3);
}

// Takes the input folder from "dir", the output folder from "out" and the board reflectances from
// "ref", then loads the input folder. The reflectance list takes the length of "ref", which is why
// code that indexes it checks its size first.
void mainWidget::setRefComputeInfo(const QVariantMap& map)
{
    m_inputFolder = map.value("dir").toString();
    m_outputFolder = map.value("out").toString();
    m_reference.clear();
    // A list of doubles, or of variants holding them.
    const QVariant ref = map.value("ref");
    if (ref.userType() == qMetaTypeId<QList<double>>())
        m_reference = ref.value<QList<double>>();
    else
        for (const QVariant& v : ref.toList())
            m_reference << v.toDouble();
    loadInputFolder(m_inputFolder);
}

// Fills either m_fileNames or the subfolder lists. Images directly in the folder win, and
// subfolders are looked at only when there are none. A missing folder returns early and leaves the
// earlier lists in place. Call it between batches, because slotReceiveCount divides by the
// m_imageTotal replaced here.
void mainWidget::loadInputFolder(const QString& folder)
{
    const bool exists = !folder.isEmpty() && QDir(folder).exists();
    qDebug() << "The handling file path:" << folder << exists;
    if (!exists)
        return;
    m_imageTotal = 0;
    m_allImages.clear();
    m_subDirs.clear();
    m_runningTotals.clear();
    m_fileNames = QDir(folder).entryList(kImageFilters, QDir::Files | QDir::Readable, QDir::Name);
    m_imageTotal = m_fileNames.size();
    m_nextFile = 0;
    m_multiLevel = false;
    // The first listed file decides for the whole folder. The board table and its two buttons are
    // of use only in TIF mode, so JPG mode disables them.
    auto decideMode = [this](const QString& first) {
        m_jpgMode = QFileInfo(first).suffix() != QLatin1String("tif");
        qDebug() << (m_jpgMode ? "jpg handing begin,,,,,," : "ti handing begin,,,,,,");
        m_add->setEnabled(!m_jpgMode);
        m_delete->setEnabled(!m_jpgMode);
        m_table->setEnabled(!m_jpgMode);
    };
    if (!m_fileNames.isEmpty()) {
        decideMode(m_fileNames.first());
        return;
    }
    qDebug() << "存在多级目录";
    // One level of subfolders with the images directly in them: the list and
    // the counts are made from the same files, so every listed image is
    // converted into the output folder of the subfolder it came from.
    ImageDirScanner scanner(folder);
    m_subDirs = scanner.getSubDirPaths(folder);
    m_subDirCount = m_subDirs.size();
    // The image list and the running totals grow in the same subfolder order, so a total is the
    // index just past its subfolder's last image. Subfolders with 3, 0 and 2 images give totals of
    // 3, 3 and 5.
    for (const QString& sub : m_subDirs) {
        const QStringList files = scanner.getImageFiles(sub);
        m_allImages << files;
        m_imageTotal += files.size();
        m_runningTotals << m_imageTotal;
    }
    if (!m_allImages.isEmpty())
        decideMode(m_allImages.first());
    m_multiLevel = true;
}

// Guard for the start of a slot: true means a batch is running, the operator has been told, and
// the caller must return without changing anything.
bool mainWidget::refuseWhileProcessing(const QString& text)
{
    if (m_processing)
        notice(QStringLiteral("提示"), text);
    return m_processing;
}

void mainWidget::slotConfigFile()
{
    QFileDialog::getOpenFileName(this, QStringLiteral("相机参数文件"), ".", "*.*");
}

void mainWidget::slotOriginalFile()
{
    if (refuseWhileProcessing(QStringLiteral("正在处理中，请勿进行其它操作！")))
        return;
    m_inputFolder = QFileDialog::getExistingDirectory(this, QStringLiteral("原始影像目录"), "c:/");
    if (!m_inputFolder.isEmpty())
        loadInputFolder(m_inputFolder);
}

void mainWidget::slotRegistrationFile()
{
    if (refuseWhileProcessing(QStringLiteral("正在处理中，请勿进行其它操作！")))
        return;
    m_outputFolder = QFileDialog::getExistingDirectory(this, QStringLiteral("标定影像目录"), "c:/");
    if (!m_outputFolder.isEmpty())
        qDebug() << "The handled file output path:" << m_outputFolder;
}

void mainWidget::slotAddCalibration()
{
    if (refuseWhileProcessing(QStringLiteral("正在处理中，请勿进行其它操作！")))
        return;
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("选择标定板影像"), m_inputFolder);
    if (!files.isEmpty())
        addCalibrationFiles(files);
}

// Replaces the whole board set. Five or more files are refused here; fewer than four are accepted,
// and computeBoardRadiance asks for the full four later. The list must not be empty, since first()
// is called on it; slotAddCalibration checks that.
void mainWidget::addCalibrationFiles(const QStringList& chosen)
{
    QStringList files;
    for (const QString& f : chosen)
        files << QDir::fromNativeSeparators(f);
    qDebug() << "slotAddCalibration" << files;
    if (files.size() >= 5) {
        notice(QStringLiteral("提示"), QStringLiteral("当前标定板影像个数应该与相机多光谱通道个数一致！"));
        return;
    }
    // The views and mark labels are not table items, so clear() alone would leave them behind.
    // Selecting everything lets slotDeleteCalibration remove them first, while the items that lead
    // to their rows still exist.
    m_table->selectAll();
    slotDeleteCalibration();
    m_table->clear();
    qDebug() << "The hawk board are included:";
    const QString code = groupCodeOf(files.first());
    for (const QString& f : files)
        if (groupCodeOf(f) != code) {
            notice(QStringLiteral("提示"), QStringLiteral("请确认标定板影像来自同一组！"));
            return;
        }
    for (int i = 0; i < files.size(); ++i) {
        // The cell has to be filled before the view is made, because addImageView reads the path
        // back from column 0.
        setTableCell(i, 0, files[i]);
        addImageView(i);
    }
    m_table->selectRow(0);
}

// Writes a path to column 0 or a tick or cross to column 1. An existing item is updated, showing
// marks as icons. Without an item, column 0 gets a new one and column 1 gets a label widget, which
// is the usual case once addCalibrationFiles has cleared the table.
void mainWidget::setTableCell(int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = m_table->item(row, column)) {
        if (column == 0)
            item->setText(text);
        if (text == QStringLiteral("√"))
            item->setIcon(QIcon(":/refimg/public/dui2.png"));
        else if (text == QStringLiteral("×"))
            item->setIcon(QIcon(":/refimg/public/cuo2.png"));
    } else if (column == 0) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        item->setFont(QFont("Arial", 9));
        m_table->setItem(row, column, item);
    } else {
        auto* mark = new QLabel;
        mark->setObjectName(text == QStringLiteral("√") ? "markDone" : "markMissing");
        mark->setPixmap(QPixmap(text == QStringLiteral("√") ? ":/refimg/public/dui2.png" : ":/refimg/public/cuo2.png"));
        // The table takes ownership of the label and deletes the one it replaces, so repeated
        // marks do not pile up.
        m_table->setCellWidget(row, column, mark);
    }
}

// Does nothing when the row already has a view; slotDeleteCalibration has to empty the place
// before another image can be shown there. The row must be a valid index of m_views.
void mainWidget::addImageView(int row)
{
    if (m_views.value(row))
        return;
    auto* view = new imageWidget;
    // Connected before the image is set, so that an outline reported during loading would not be
    // lost.
    connect(view, &imageWidget::signalPolygon, this, &mainWidget::slotPolygon);
    m_views[row] = view;
    // Keeps the views in row order without inserting past the end: row 2 with one view present
    // goes to position 1. The layout gives the view its parent, which then owns it.
    m_imageColumn->insertWidget(std::min(row, m_imageColumn->count()), view);
    const QTableWidgetItem* item = m_table->item(row, 0);
    view->setImageFile(item ? item->text() : QString(), row);
}

// Blanks the selected rows but keeps their items, so the rows below stay reachable for the
// counting loop in computeBoardRadiance. With one of four images deleted that loop still walks
// four rows and counts three.
void mainWidget::slotDeleteCalibration()
{
    if (refuseWhileProcessing(QStringLiteral("正在处理中，请勿进行其它操作！")))
        return;
    for (QTableWidgetItem* item : m_table->selectedItems()) {
        item->setText(QString());
        const int row = item->row();
        m_table->removeCellWidget(row, 1);
        if (imageWidget* view = m_views.value(row)) {
            m_imageColumn->removeWidget(view);
            view->hide();
            // Deletion waits for the event loop, so events already on their way to the view still
            // find it. The null below lets addImageView fill the row again.
            view->deleteLater();
            m_views[row] = nullptr;
        }
    }
}

// An empty list means the row has no outline, which shows a cross and blocks the calculation.
// Indexes beyond the four bands are ignored.
void mainWidget::slotPolygon(int index, QStringList list)
{
    if (index < 0 || index >= m_regionFlags.size())
        return;
    m_regionFlags[index] = !list.isEmpty();
    setTableCell(index, 1, list.isEmpty() ? QStringLiteral("×") : QStringLiteral("√"));
}

void mainWidget::slotStartRegistration()
{
    if (m_jpgMode) {
        qDebug() << "begin to handle jpg object,,,,,,";
        startJpgTasks();
    } else {
        computeBoardRadiance();
    }
}

// TIF mode: the mean board radiance of each band, sent only when all four
// are finite positive values.
void mainWidget::computeBoardRadiance()
{
    const QString title = QStringLiteral("提示");
    if (refuseWhileProcessing(QStringLiteral("正在处理中，请勿重复处理操作！")))
        return;
    QString wrong;
    for (int i = 0; i < m_reference.size(); ++i) {
        const double v = m_reference[i];
        // The negated form also catches NaN, for which both comparisons are false. Each bad value
        // adds at least a line break, so the text is not empty even when the row has no file name
        // to show.
        if (!(v > 0 && v < 1)) {
            const QTableWidgetItem* item = m_table->item(i, 0);
            wrong += (item ? QFileInfo(item->text()).fileName() : QString()) + "\n";
        }
    }
    if (!wrong.isEmpty()) {
        notice(title, QStringLiteral("请检查一下标定板的标准反射率的值：\n\n") + wrong);
        return;
    }
    int count = 0, rows = 0;
    for (; rows < m_table->rowCount() && m_table->item(rows, 0); ++rows)
        if (!m_table->item(rows, 0)->text().isEmpty())
            ++count;
    qDebug() << "slotStartRegistration" << m_reference.size() << m_regionFlags.size() << count << rows;
    if (count != 4) {
        notice(title, QStringLiteral("当前标定板影像个数应该与相机多光谱通道个数一致！！"));
        return;
    }
    if (m_regionFlags.contains(false)) {
        notice(title, QStringLiteral("请为每个影像都选取标定板范围！"));
        return;
    }
    qDebug() << "Begin to calibation";
    QList<QStringList> regions;
    for (int k = 0; k < 4; ++k) {
        // Read from the view itself, because the flag tells only that some outline exists, while
        // the calculation takes exactly four corners.
        const QStringList points = m_views.value(k) ? m_views[k]->getPolygonPoints() : QStringList();
        if (points.size() != 4) {
            notice(title, QStringLiteral("本软件现阶段仅支持绘制四边形轮廓区域选取！"));
            return;
        }
        regions << points;
    }
    QStringList paths;
    // Safe to dereference: the count above found four filled rows without a gap in the items, and
    // addCalibrationFiles lists at most four, so rows 0 to 3 hold paths.
    for (int k = 0; k < 4; ++k)
        paths << m_table->item(k, 0)->text();
    qDebug() << "fileList>>>" << paths;
    // Filled in row order on the GUI thread. The first band that fails ends the method, so
    // receivers get four values or no signal.
    QList<double> radiance;
    for (int k = 0; k < 4; ++k) {
        double value = 0.0;
        QString error;
        if (!boardradiance::bandRadiance(paths[k], regions[k], value, &error)) {
            notice(title, error);
            return;
        }
        radiance << value;
    }
    emit signalCameraRadiance(radiance);
}

// Returns the folder for one input folder's results, or an empty string after telling the operator
// that it could not be made. With the output "E:/out", the input "D:/cal/f2" gives "E:/out/f2"; an
// existing folder is reused.
QString mainWidget::makeOutputSubdir(const QString& subfolder)
{
    const QString out = m_outputFolder + "/" + lastName(subfolder);
    if (!QDir(out).exists() && !QDir().mkpath(out)) {
        notice(QStringLiteral("创建文件夹"), QStringLiteral("文件夹创建没有成功,请指定合理存放路径！"), this);
        return QString();
    }
    return out;
}

// Creates the output folders before queueing anything, so a folder that cannot be made stops the
// batch before it starts. Then it queues one task per image.
void mainWidget::startJpgTasks()
{
    if (refuseWhileProcessing(QStringLiteral("正在处理中，请勿重复处理操作！")))
        return;
    if (m_imageTotal <= 0) {
        notice(QStringLiteral("提示"), QStringLiteral("没有可处理的影像！"));
        return;
    }
    QStringList outputs;
    if (!m_multiLevel) {
        const QString out = makeOutputSubdir(m_inputFolder);
        if (out.isEmpty())
            return;
        outputs << out;
    } else {
        for (const QString& sub : m_subDirs) {
            const QString out = makeOutputSubdir(sub);
            if (out.isEmpty()) {
                notice(QStringLiteral("提醒"), QStringLiteral("文件夹不能成功创建！"), this);
                return;
            }
            outputs << out;
        }
        qDebug() << "进入第" << 0 << "文件夹" << outputs.value(0);
    }
    m_finished = 0;
    m_progress->setValue(0);
    m_progress->show();
    m_processing = true;
    // One thread makes the pool convert the images one after another.
    m_pool.setMaxThreadCount(1);
    m_nextFile = 0;
    int folder = 0;
    for (int j = 0; j < m_imageTotal; ++j) {
        auto* task = new CHandleJpgDataOperation;
        // The task reports from the pool's thread. The queued connection moves the call to the GUI
        // thread, where m_finished and the progress bar can be changed without a lock.
        connect(task, &CHandleJpgDataOperation::getCommonJpgCacheAreaData, this, &mainWidget::slotReceiveCount,
                Qt::QueuedConnection);
        {
            QMutexLocker lock(&m_handOut);
            // m_allImages holds absolute paths, while m_fileNames holds bare names that need the
            // folder in front.
            task->setJpgPath(m_multiLevel ? m_allImages.value(m_nextFile)
                                          : m_inputFolder + "/" + m_fileNames.value(m_nextFile));
            ++m_nextFile;
        }
        if (m_multiLevel)
            while (folder < m_runningTotals.size() - 1 && j >= m_runningTotals[folder])
                ++folder;
        task->setOutputDir(outputs.value(folder));
        m_pool.start(task);
    }
}

// Rounds down, so 1 of 3 gives 33 and 100 is reached only with the last image. The batch ends by
// this count alone, so a task has to send its signal exactly once, whether or not its conversion
// worked.
void mainWidget::slotReceiveCount()
{
    ++m_finished;
    if (m_imageTotal > 0)
        onProgress(int(double(m_finished) / double(m_imageTotal) * 100.0));
}

void mainWidget::onProgress(int percent)
{
    m_progress->setValue(percent);
    if (percent == 100) {
        // The state is settled before the notice opens, so the page already counts as idle while
        // the box is on screen.
        m_nextFile = 0;
        m_processing = false;
        qDebug() << "End Handling.";
        notice(QStringLiteral("提示"), QStringLiteral("处理完毕！"));
    }
}

// Drops the waiting tasks, then blocks until the image in progress is finished, so no task is
// running when the lists are read again.
void mainWidget::slotStopRegistration()
{
    if (!m_processing)
        return;
    m_pool.clear();
    m_pool.waitForDone();
    m_nextFile = 0;
    m_processing = false;
    m_progress->setValue(0);
    // The subfolder boundaries come back with the folder.
    loadInputFolder(m_inputFolder);
}

// Sets the reflectance of the current row. currentRow() is -1 when there is none, and the value's
// range is not checked until computeBoardRadiance.
void mainWidget::slotOnSpinChanged(double data)
{
    const int row = m_table->currentRow();
    if (row >= 0 && row < m_reference.size())
        m_reference[row] = data;
}

void mainWidget::slotOnItemClicked(QTableWidgetItem* item)
{
    // Scrolls by 660 px per row, so row 2 goes to 1320; the scroll bar limits values beyond its
    // range. Blank rows have no view to scroll to.
    if (item && !item->text().isEmpty())
        m_scroll->verticalScrollBar()->setValue(m_table->currentRow() * 660);
}

// Tells the operator why the page stays open. Closing by other means, such as the window system,
// bypasses this slot and meets the silent check in closeEvent.
void mainWidget::soltExitApp()
{
    if (m_processing) {
        notice(QStringLiteral("!"), QStringLiteral("Do not close the app when the project is running!"), this);
        return;
    }
    close();
}

void mainWidget::soltMinimized() { showMinimized(); }

void mainWidget::closeEvent(QCloseEvent* e)
{
    if (m_processing) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void mainWidget::mousePressEvent(QMouseEvent* e)
{
    // The window has no system frame to drag, so the three mouse handlers pass their events to
    // m_drag before the normal handling.
    m_drag.press(e);
    QWidget::mousePressEvent(e);
}

void mainWidget::mouseMoveEvent(QMouseEvent* e)
{
    m_drag.move(this, e);
    QWidget::mouseMoveEvent(e);
}

void mainWidget::mouseReleaseEvent(QMouseEvent* e)
{
    m_drag.release();
    QWidget::mouseReleaseEvent(e);
}
