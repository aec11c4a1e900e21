/*
 * Shows a dialog in which the operator draws a region on a picture, picks a time range and an
 * interval, and gets the region's mean values as a chart and a text export. It does not compute
 * the means: it sends requests out as QVariantMap signals and takes progress, results and errors
 * back through slotOnMeanValueListFromThread. The caller supplies the index kind and the file
 * lists through setIndexInfo and setGroupFiles, and these go into the later requests. m_ready
 * guards the mean computation: sending a request clears it and a finishing report sets it again.
 * The stored points, result names and means are what the export later writes.
 */
#include "datastatisticsform.h"

#include "imagewidget.h"
#include "mymessagebox.h"
#include "reflectivitywidget.h"
#include "skylookprocessing/indexkinds.h"

#include <QDateTimeEdit>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QRadioButton>
#include <QSaveFile>
#include <QTextStream>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Layout of a capture folder's name, to the second: "2024-05-01-10-30-00" reads as 1 May 2024,
// 10:30:00.
const char kTimeFormat[] = "yyyy-MM-dd-hh-mm-ss";
const QString kTitle = QStringLiteral("历史数据统计");
const QString kSystem = QStringLiteral("系统提示");

// The object name matters beyond styling: the constructor finds these buttons by it to connect
// them.
QToolButton* greenButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setFixedHeight(30);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setStyleSheet("background:#399D2B; color:white; border-radius:4px;");
    return b;
}

// A 100x100 icon decoded at reduced size (JPEG scaled decoding), so that a
// year of captures opens without decoding every picture in full.
QIcon thumbnailIcon(const QString& path)
{
    QImageReader reader(path);
    // The size is read without decoding the picture, which lets the scaled size be set before
    // read(). A 4000x3000 picture is decoded to 100x75, since the aspect ratio is kept.
    const QSize full = reader.size();
    // When the format cannot tell its size in advance, the picture is decoded in full; an
    // unreadable file ends as an empty icon.
    if (full.isValid())
        reader.setScaledSize(full.scaled(100, 100, Qt::KeepAspectRatio));
    return QIcon(QPixmap::fromImage(reader.read()));
}

} // namespace

dataStatisticsForm::dataStatisticsForm(QWidget* parent) : QDialog(parent)
{
    // Must come first: the rest of the constructor uses m_list and m_intervals and looks up
    // holders and buttons by the object names given there. A name changed in buildForm has to be
    // changed here too, or findChild returns null.
    buildForm();
    // Without the system frame there is no native title bar, so the form brings its own close
    // button and handles dragging in the mouse events.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint);

    m_chart = new reflectivityWidget(this, 1);
    auto* chartGrid = new QGridLayout(findChild<QWidget*>("widget_5"));
    chartGrid->setContentsMargins(0, 0, 0, 0);
    chartGrid->addWidget(m_chart);

    QWidget* viewHolder = findChild<QWidget*>("widget");
    m_view = new imageWidget(viewHolder);
    auto* viewGrid = new QGridLayout(viewHolder);
    viewGrid->setContentsMargins(6, 0, 0, 0);
    viewGrid->addWidget(m_view);
    connect(m_view, &imageWidget::signalPolygon, this, &dataStatisticsForm::slotonPolygon);
    m_view->setMaxPolygonPoints(8);

    m_list->setIconSize(QSize(100, 100));
    m_list->setSpacing(15);
    connect(findChild<QToolButton*>("toolButton_2"), &QToolButton::clicked, this,
            &dataStatisticsForm::soltOnCancelClicked);
    connect(findChild<QToolButton*>("toolButton_30"), &QToolButton::clicked, this,
            &dataStatisticsForm::slotOnROIMeanValue);
    connect(findChild<QToolButton*>("toolButton_31"), &QToolButton::clicked, this,
            &dataStatisticsForm::slotOnROIMeanValueExport);
    connect(m_list, &QListWidget::itemClicked, this, &dataStatisticsForm::slotOnThumbnailClicked);
    // Connected only after buildForm has ticked the default button, so that the initial tick does
    // not send a range request.
    for (QRadioButton* r : m_intervals)
        connect(r, &QRadioButton::toggled, this, &dataStatisticsForm::slotOnRadioClicked);
}

dataStatisticsForm::~dataStatisticsForm() = default;

// Lays the window out in three rows: the title bar across both columns, then the picture on the
// left with the chart and controls on the right, then the thumbnail strip across both columns. The
// picture and chart holders stay empty here; the constructor fills them.
void dataStatisticsForm::buildForm()
{
    setObjectName("dataStatisticsForm");
    setWindowTitle("Form");
    resize(1200, 900);
    setStyleSheet("QDateTimeEdit{font: 10pt '微软雅黑'; font-size:16px; border:1px solid #399D2B; "
                  "border-radius:2px; color:black; background:white;}");
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);

    auto* title = new QWidget(this);
    title->setObjectName("widget_7");
    title->setFixedHeight(50);
    title->setStyleSheet("background:#399D2B; color:white;");
    auto* tg = new QGridLayout(title);
    tg->setObjectName("gridLayout_5");
    tg->setSpacing(0);
    tg->setContentsMargins(0, 0, 0, 0);
    tg->addItem(new QSpacerItem(50, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 0);
    auto* label = new QLabel(kTitle, title);
    label->setObjectName("label");
    label->setFixedHeight(50);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(QFont(QStringLiteral("微软雅黑"), 20, 75));
    tg->addWidget(label, 0, 1);
    auto* close = new QToolButton(title);
    close->setObjectName("toolButton_2");
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setFixedSize(50, 50);
    close->setStyleSheet("background:#399D2B; color:white; border:none; font-size:16pt;");
    tg->addWidget(close, 0, 2);
    grid->addWidget(title, 0, 0, 1, 2);

    auto* left = new QWidget(this);
    left->setObjectName("widget");
    left->setFixedWidth(500);
    grid->addWidget(left, 1, 0);

    auto* right = new QWidget(this);
    right->setObjectName("widget_2");
    right->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* rv = new QVBoxLayout(right);
    rv->setObjectName("verticalLayout");
    rv->setSpacing(0);
    rv->setContentsMargins(0, 0, 0, 0);
    auto* chartHolder = new QWidget(right);
    chartHolder->setObjectName("widget_5");
    chartHolder->setMinimumWidth(450);
    chartHolder->setMaximumWidth(750);
    rv->addWidget(chartHolder);
    auto* strip = new QWidget(right);
    strip->setObjectName("widget_4");
    strip->setFixedHeight(120);
    auto* sg = new QGridLayout(strip);
    sg->setObjectName("gridLayout_3");
    sg->setSpacing(0);
    sg->setContentsMargins(0, 0, 0, 0);
    sg->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding), 0, 0);
    auto* controls = new QWidget(strip);
    controls->setObjectName("widget_6");
    sg->addWidget(controls, 0, 1);
    sg->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding), 0, 2);
    rv->addWidget(strip);
    grid->addWidget(right, 1, 1);

    auto* cg = new QGridLayout(controls);
    cg->setObjectName("gridLayout_4");
    // Drops the top and bottom margins but keeps the style's own left and right ones.
    cg->setContentsMargins(cg->contentsMargins().left(), 0, cg->contentsMargins().right(), 0);
    auto* row0 = new QHBoxLayout;
    row0->setObjectName("horizontalLayout");
    auto* intervalLabel = new QLabel(QStringLiteral("统计间隔："), controls);
    intervalLabel->setObjectName("label_4");
    intervalLabel->setFixedWidth(60);
    row0->addWidget(intervalLabel);
    // The order is part of the interface: interval() returns the position plus one, so month is 1,
    // day 2, hour 3 and minute 4. The first and last object names differ only in the case of their
    // final letter.
    const char* names[] = {"radioButton_M", "radioButton_D", "radioButton_H", "radioButton_m"};
    const QString texts[] = {QStringLiteral("月"), QStringLiteral("日"), QStringLiteral("时"), QStringLiteral("分")};
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(texts[i], controls);
        r->setObjectName(names[i]);
        // Day is the default. The buttons share one parent, which makes them mutually exclusive
        // without a button group.
        r->setChecked(i == 1);
        row0->addWidget(r);
        m_intervals << r;
    }
    cg->addLayout(row0, 0, 0, 1, 2);
    auto* row1 = new QHBoxLayout;
    row1->setObjectName("horizontalLayout_2");
    auto* rangeLabel = new QLabel(QStringLiteral("起止时间："), controls);
    rangeLabel->setObjectName("label_2");
    rangeLabel->setFixedWidth(60);
    row1->addWidget(rangeLabel);
    // Both edits start at the same moment, which the range checks reject, until setGroupFiles or
    // the operator enters real times.
    m_start = new QDateTimeEdit(QDateTime(QDate(2000, 1, 1), QTime(0, 0)), controls);
    m_start->setObjectName("dateTimeEdit");
    m_end = new QDateTimeEdit(QDateTime(QDate(2000, 1, 1), QTime(0, 0)), controls);
    m_end->setObjectName("dateTimeEdit_2");
    for (QDateTimeEdit* e : {m_start, m_end}) {
        e->setDisplayFormat("yyyy-MM-dd hh:mm:ss");
        e->setButtonSymbols(QAbstractSpinBox::NoButtons);
        e->setMinimumHeight(25);
        row1->addWidget(e);
    }
    cg->addLayout(row1, 1, 0, 1, 2);
    cg->addWidget(greenButton(controls, "toolButton_30", QStringLiteral("ROI区域均值统计")), 2, 0);
    cg->addWidget(greenButton(controls, "toolButton_31", QStringLiteral("结果导出")), 2, 1);
    m_progress = new QProgressBar(controls);
    m_progress->setObjectName("progressBar");
    m_progress->setValue(0);
    cg->addWidget(m_progress, 3, 0, 1, 2);

    auto* thumbs = new QWidget(this);
    thumbs->setObjectName("widget_3");
    thumbs->setMinimumHeight(200);
    auto* tgrid = new QGridLayout(thumbs);
    tgrid->setObjectName("gridLayout_2");
    tgrid->setSpacing(0);
    tgrid->setContentsMargins(0, 6, 0, 0);
    m_list = new QListWidget(thumbs);
    m_list->setObjectName("listWidget");
    m_list->setViewMode(QListView::IconMode);
    m_list->setStyleSheet("background: transparent;");
    tgrid->addWidget(m_list);
    grid->addWidget(thumbs, 2, 0, 1, 2);
}

void dataStatisticsForm::message(const QString& title, const QString& text)
{
    MyMessageBox(title, text, 1, this).exec();
}

void dataStatisticsForm::showStatisticsMessage(const QString& text) { message(kTitle, text); }

// Sets what later requests carry as camera folder and index type, and titles the chart. For
// reflectance the suffix is kept as the reference name; otherwise the title uses the part after
// the first underscore in capitals, so "a_ndvi" gives "NDVI". With no underscore, indexOf returns
// -1 and the whole suffix is used.
void dataStatisticsForm::setIndexInfo(int indexType, const QString& suffix, const QString& cameraFolder)
{
    m_cameraFolder = cameraFolder;
    m_indexType = indexType;
    if (skyproc::statisticsIndexFrom(indexType) == skyproc::StatisticsIndex::Reflectance) {
        m_refName = suffix;
        m_chart->setTitle(QStringLiteral("反射率历史数据统计"));
    } else {
        m_chart->setTitle(QStringLiteral("%1历史数据统计").arg(suffix.mid(suffix.indexOf('_') + 1).toUpper()));
    }
}

// Gives an invalid QDateTime when the folder name does not match kTimeFormat, so callers must test
// isValid().
QDateTime dataStatisticsForm::captureTime(const QString& entry)
{
    return QDateTime::fromString(reflectivityWidget::captureFolder(entry), kTimeFormat);
}

// Switches the edits' change signal on or off, so that code can set the times without triggering a
// request. The unique connection keeps repeated calls from stacking up, which would run the slot
// several times per edit.
void dataStatisticsForm::connectEdits(bool on)
{
    for (QDateTimeEdit* e : {m_start, m_end})
        if (on)
            connect(e, &QDateTimeEdit::dateTimeChanged, this, &dataStatisticsForm::slotOnDateTimeChanged,
                    Qt::UniqueConnection);
        else
            disconnect(e, &QDateTimeEdit::dateTimeChanged, this, &dataStatisticsForm::slotOnDateTimeChanged);
}

// Replaces the file lists and rebuilds the thumbnails. With keepRange 0 the time range is also
// reset to the earliest and latest capture among groupFiles; any other value leaves the range and
// the edits as they are.
void dataStatisticsForm::setGroupFiles(bool isRef, const QStringList& groupFiles, const QStringList& bandFiles,
                                       int keepRange)
{
    m_isRef = isRef;
    m_groupFiles = groupFiles;
    if (keepRange == 0) {
        // Entries whose folder is no capture time take no part in the range.
        QDateTime first, last;
        for (const QString& f : groupFiles) {
            const QDateTime t = captureTime(f);
            if (!t.isValid())
                continue;
            if (!first.isValid() || t.toSecsSinceEpoch() < first.toSecsSinceEpoch())
                first = t;
            if (!last.isValid() || t.toSecsSinceEpoch() > last.toSecsSinceEpoch())
                last = t;
        }
        // first and last are set together by the first dated entry, so testing one is enough. With
        // no dated entry the edits keep their times.
        if (first.isValid()) {
            m_rangeStart = first;
            m_rangeEnd = last;
            // The edits are set one after the other, so the range is briefly inconsistent. Going
            // from 2000 to 2024, the new start would meet the old end and bring up the message
            // that the end must be later.
            connectEdits(false);
            m_start->setDateTime(first);
            m_end->setDateTime(last);
        }
        connectEdits(true);
    }
    m_bandFiles = bandFiles;
    m_list->clear();
    // Only entries ending in lower-case "jpg" get a thumbnail; the others stay in m_groupFiles and
    // still go out with the mean request.
    for (const QString& f : groupFiles)
        if (f.endsWith(QLatin1String("jpg"))) {
            // Passing m_list as parent both adds the item and hands over its ownership. The item
            // has no text, so the path travels in UserRole for slotOnThumbnailClicked.
            auto* item = new QListWidgetItem(thumbnailIcon(f), QString(), m_list);
            item->setData(Qt::UserRole, f);
        }
}

// Returns 1 to 4 for month, day, hour and minute; with nothing ticked it falls back to day, the
// same default as the form.
int dataStatisticsForm::interval() const
{
    for (int i = 0; i < m_intervals.size(); ++i)
        if (m_intervals[i]->isChecked())
            return i + 1;
    return 2;
}

// Reads both edits rather than its argument, so either edit and the interval buttons can share it.
// A range whose end is not at least one second after its start is refused, and the stored range
// stays unchanged.
void dataStatisticsForm::slotOnDateTimeChanged(const QDateTime&)
{
    const QDateTime s = m_start->dateTime(), e = m_end->dateTime();
    if (s.toSecsSinceEpoch() >= e.toSecsSinceEpoch()) {
        message(kTitle, QStringLiteral("终止时间应大于开始时间！"));
        return;
    }
    if (s != m_rangeStart)
        m_rangeStart = s;
    if (e != m_rangeEnd)
        m_rangeEnd = e;
    QVariantMap range;
    // The times go out as QDateTime here, whereas slotOnROIMeanValue sends them as text under the
    // same keys; a receiver must not mix the two up.
    range["date_start"] = s;
    range["date_end"] = e;
    range["points"] = m_points;
    range["bpDir"] = m_cameraFolder;
    range["indexType"] = m_indexType;
    range["refName"] = m_refName;
    range["type"] = interval();
    emit signalDateTimeChanged(range);
}

// The time passed is only a filler, as the slot ignores it; the current range is sent again with
// the new interval.
void dataStatisticsForm::slotOnRadioClicked(bool) { slotOnDateTimeChanged(QDateTime::currentDateTime()); }

// Starts a mean computation. All checks come before m_ready is cleared, because a return after
// that point would leave the form busy with no report on its way to release it.
void dataStatisticsForm::slotOnROIMeanValue()
{
    if (!m_ready) {
        message(kSystem, QStringLiteral("指数均值计算正在进行中，请稍后再试！"));
        return;
    }
    if (m_points.isEmpty()) {
        message(kTitle, QStringLiteral("请框选ROI区域！"));
        return;
    }
    const QDateTime s = m_start->dateTime(), e = m_end->dateTime();
    if (s.toSecsSinceEpoch() >= e.toSecsSinceEpoch()) {
        message(kTitle, QStringLiteral("终止时间应大于开始时间！"));
        return;
    }
    m_ready = false;
    m_chart->clearChart();
    m_progress->setValue(0);
    bool changed = false;
    if (s != m_rangeStart) {
        m_rangeStart = s;
        changed = true;
    }
    if (e != m_rangeEnd) {
        m_rangeEnd = e;
        changed = true;
    }
    // Old results are dropped at once, so the export refuses to run until a new result arrives.
    m_resultFiles.clear();
    m_valueFiles.clear();
    m_means.clear();
    QVariantMap request;
    // True only if the edits differ from the stored range. A change already accepted by
    // slotOnDateTimeChanged has been stored there and does not count.
    request["flag"] = changed;
    request["date_start"] = s.toString(Qt::TextDate);
    request["date_end"] = e.toString(Qt::TextDate);
    request["points"] = m_points;
    request["bpDir"] = m_cameraFolder;
    request["indexType"] = m_indexType;
    request["refName"] = m_refName;
    request["isRef"] = m_isRef;
    request["thumbnails"] = m_groupFiles;
    request["indexTifList"] = m_bandFiles;
    emit signalROIMeanValue(request);
}

// Handles the reports by their "flag": 0 is progress, 1 the result, 2 a stop because no batch
// processing has been done, and -1 an error with its text. Other values are ignored. The last
// three release m_ready, so a new request can be made.
void dataStatisticsForm::slotOnMeanValueListFromThread(QVariantMap report)
{
    switch (report.value("flag").toInt()) {
    case 0: {
        const double p = report.value("percentage").toDouble();
        // Only exactly 100 counts as done: at 99.6 the bar shows 99, because int() cuts the
        // fraction, and the form stays busy.
        m_ready = p == 100.0;
        m_progress->setValue(int(p));
        break;
    }
    case 1:
        m_ready = true;
        m_chart->setMeanValueSeries(report);
        m_resultFiles = report.value("thumbnails").toStringList();
        m_valueFiles = report.value("meanFiles").toStringList();
        // A variant that cannot be converted to this list type gives an empty list, which the
        // export treats as no result.
        m_means = report.value("meanValues").value<QList<float>>();
        break;
    case 2:
        message(kTitle, QStringLiteral("尚未进行批处理，计算已终止。"));
        m_progress->setValue(0);
        m_ready = true;
        break;
    case -1:
        // The worker could not use the region or an image: say so and let
        // the operator try again instead of staying busy for good.
        message(kTitle, report.value("error").toString());
        m_progress->setValue(0);
        m_ready = true;
        break;
    default:
        break;
    }
}

// Shows the clicked picture in the view. The path was stored when the list was filled, so the file
// is checked again in case it has gone since.
void dataStatisticsForm::slotOnThumbnailClicked(QListWidgetItem* item)
{
    const QString path = item ? item->data(Qt::UserRole).toString() : QString();
    if (!path.isEmpty() && QFileInfo::exists(path))
        m_view->setImageFile(path, m_indexType);
}

// Each new polygon replaces the previous one; an empty list makes both the computation and the
// export refuse.
void dataStatisticsForm::slotonPolygon(int, QStringList list) { m_points = list; }

void dataStatisticsForm::soltOnCancelClicked() { accept(); }

// Builds the export text: the region's points on one line joined by ';', then one line per value
// with file name, parent folder and value. For "D:\a\2024-05-01-10-30-00\x.tif" and 0.5123457 that
// line is "x.tif   2024-05-01-10-30-00   0.512346".
QString dataStatisticsForm::exportText(const QStringList& points, const QStringList& files,
                                       const QList<float>& values, const QStringList& valueFiles)
{
    QString text = points.join(';') + "\n";
    // Values pair with the files the worker names for them; without names,
    // with the non-JPG entries in order.
    QStringList entries = valueFiles;
    if (entries.isEmpty())
        for (const QString& f : files)
            if (!f.endsWith(QLatin1String(".jpg")))
                entries << f;
    // Stops at the shorter list, so a name without a value, or a value without a name, is left
    // out.
    for (int k = 0; k < entries.size() && k < values.size(); ++k) {
        // Works on a copy because replace() changes the string in place. Backslashes become
        // slashes so that QFileInfo splits Windows paths on other platforms too.
        const QFileInfo info(QString(entries[k]).replace('\\', '/'));
        // The three-argument arg() fills the places in one pass, so a file name that itself
        // contains "%2" is not altered.
        text += QStringLiteral("%1   %2   %3\n")
                    .arg(info.fileName(), info.dir().dirName(), QString::number(values[k], 'g', 6));
    }
    return text;
}

// Returns true only once the whole text is in place. QSaveFile writes to a temporary file and
// replaces the target on commit, so a failure on the way leaves an existing file untouched.
bool dataStatisticsForm::writeExport(const QString& path, const QString& text)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out << text;
    // Pushes the buffered text into the file first, so that the status check sees write errors and
    // commit() does not miss the tail.
    out.flush();
    return out.status() == QTextStream::Ok && file.commit();
}

void dataStatisticsForm::slotOnROIMeanValueExport()
{
    if (m_points.isEmpty() || m_resultFiles.isEmpty() || m_means.isEmpty()) {
        message(kSystem, QStringLiteral("请先点击[ROI区域均值统计]并完成,再导出。"));
        return;
    }
    // A preset m_exportFile skips the file dialog.
    const QString path = !m_exportFile.isEmpty()
        ? m_exportFile
        : QFileDialog::getSaveFileName(this, QStringLiteral("选择"), "./", "Txt(*.txt);;all(*.*)");
    if (!writeExport(path, exportText(m_points, m_resultFiles, m_means, m_valueFiles))) {
        message(kSystem, QStringLiteral("结果导出失败！"));
        return;
    }
    message(kSystem, QStringLiteral("结果导出成功"));
}

// This and the next two handlers pass the event to m_drag first and then to QDialog, so the
// default handling still takes place.
void dataStatisticsForm::mousePressEvent(QMouseEvent* e)
{
    m_drag.press(e);
    QDialog::mousePressEvent(e);
}

void dataStatisticsForm::mouseMoveEvent(QMouseEvent* e)
{
    m_drag.move(this, e);
    QDialog::mouseMoveEvent(e);
}

void dataStatisticsForm::mouseReleaseEvent(QMouseEvent* e)
{
    m_drag.release();
    QDialog::mouseReleaseEvent(e);
}

// The meta-object code lives with the class, so a program using only this
// class does not pull in every other class of the library.
#include "moc_datastatisticsform.cpp"
