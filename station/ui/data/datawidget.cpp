/*
 * Browses captured images as a chain: the camera tree fills the group list, a group fills the
 * image list, and an image click draws into one of two views. Paths are rebuilt on demand from the
 * root folder, the tree's current item and the selected group, so those selections are shared
 * state. Compute requests leave as a signal carrying paths; progress and results come back through
 * the progress setters and showResultImages. An active batch run is recognised by the compute
 * button's caption, which setComputeState and resetComputeButton change. Region statistics live in
 * a separate form, reached by method name and forwarded signals.
 */
#include "datawidget.h"

#include "datastatisticsform.h"

#include "bandimage.h"
#include "datarules.h"
#include "datasetwidget.h"
#include "mainwindow.h"
#include "mymessagebox.h"
#include "saveresultform.h"

#include <QCheckBox>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTransform>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kBusyText = QStringLiteral("批处理运算正在进行中，请稍后再试！");
// This caption doubles as the run state: isComputeRunning and slotOnComputeRender compare the
// button's text with it, so any other text on the button means idle.
const QString kStopText = QStringLiteral("停止运行");
// The id selector keeps the border on the frame itself; a rule without a selector would also apply
// to the label inside it.
const QString kFrameLeft = QStringLiteral("#widget_5{border: 1px solid #45BD7D;}");
const QString kFrameRight = QStringLiteral("#widget_6{border: 1px solid #45BD7D;}");

// Returns a reference to one static shared by the whole process, so setStatisticsFormMaker
// replaces the maker simply by assigning through it. The static is built on first use, which
// avoids any dependence on initialisation order.
Data_Widget::StatisticsFormMaker& statisticsFormMaker()
{
    // The region statistics form of the registration pages, unless a test sets another.
    static Data_Widget::StatisticsFormMaker maker = [] { return new dataStatisticsForm; };
    return maker;
}

// The object name matters beyond styling: buttons that have no member pointer are found later with
// findChild, so a renamed button must be renamed at its lookup too.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setFixedSize(100, 30);
    b->setStyleSheet("color: white; font-size: 16px; background-color: #399D2B; border-radius: 4px;");
    return b;
}

QWidget* panel(QWidget* parent, const char* name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

} // namespace

// Applies to forms opened after the call; a form already on screen stays as it is. An empty maker
// is allowed and means that no statistics form opens.
void Data_Widget::setStatisticsFormMaker(StatisticsFormMaker maker) { statisticsFormMaker() = std::move(maker); }

Data_Widget::Data_Widget(int userPower, QWidget* parent) : QWidget(parent), m_mainWindow(parent)
{
    Q_UNUSED(userPower);
    // Must come first, because every line below dereferences widgets that buildForm creates or
    // finds them by object name.
    buildForm();
    // Closing the widget deletes it, so an owner must not use a plain pointer to it after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    m_tree->setColumnCount(1);
    m_tree->setHeaderLabel(QStringLiteral("终端存储路径"));
    m_selectAll->hide();

    connect(m_tree, &QTreeWidget::itemClicked, this, &Data_Widget::slotOnClientDirClicked);
    connect(m_tree, &QTreeWidget::itemChanged, this, &Data_Widget::slotOnClientDirChanged);
    connect(m_groups, &QListWidget::itemClicked, this, &Data_Widget::slotOnGroupDirClicked);
    connect(m_images, &QListWidget::itemClicked, this, &Data_Widget::slotOnImageDirClicked);
    connect(m_batchButton, &QRadioButton::toggled, this, &Data_Widget::slotOnRadioClicked);
    connect(m_batchButton, &QRadioButton::pressed, this, &Data_Widget::slotOnRadioTip);
    connect(m_selectAll, &QCheckBox::stateChanged, this, &Data_Widget::slotOnSelectAllNone);
    connect(m_compute, &QToolButton::clicked, this, &Data_Widget::slotOnComputeRender);
    connect(m_saveSheet, &QToolButton::clicked, this, &Data_Widget::slotOnSaveResult);
    // No member keeps this button, so it is looked up by the name buildForm gave it. The
    // connection depends on that exact string.
    connect(findChild<QToolButton*>("toolButton_33"), &QToolButton::clicked, this,
            &Data_Widget::slotOnROIMeanValueWidget);

    // Views of at most 640 x 540 that may shrink: at a fixed size the two of
    // them made the main window wider than a 1600-pixel screen, which put the
    // title bar's exit button out of reach.
    for (QLabel* view : {m_left, m_right}) {
        view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        view->setMaximumSize(640, 540);
        view->setMinimumSize(320, 270);
        // A QLabel has no click signal, so presses on the views are caught in eventFilter, which
        // chooses the target view.
        view->installEventFilter(this);
    }
    m_batchRow->hide();
    m_batchCaption->hide();
    m_progressBar->hide();
    m_progressRow->show();
    m_groupCaption->hide();
}

Data_Widget::~Data_Widget() = default;

// Builds the widget tree in code. Ownership follows Qt parents, so nothing here needs an explicit
// delete, and the signals are connected only afterwards, in the constructor; setting initial
// values here therefore runs none of this class's slots.
void Data_Widget::buildForm()
{
    setWindowTitle("Form");
    resize(924, 410);
    auto* outer = new QVBoxLayout(this);
    outer->setObjectName("verticalLayout_2");
    QWidget* body = panel(this, "widget");
    body->setStyleSheet("#widget{background: white;}");
    outer->addWidget(body);
    auto* v = new QVBoxLayout(body);
    v->setObjectName("verticalLayout");
    v->setSpacing(0);

    QWidget* lists = panel(body, "widget_2");
    auto* lh = new QHBoxLayout(lists);
    lh->setObjectName("horizontalLayout_3");
    lh->setSpacing(0);
    // The inner list is created without a parent; adding it to the box's layout gives it one, and
    // with it an owner.
    auto listBox = [&](const char* boxName, QWidget* inner) {
        QWidget* box = panel(lists, boxName);
        auto* g = new QGridLayout(box);
        g->setContentsMargins(0, 0, 0, 0);
        g->addWidget(inner);
        lh->addWidget(box);
    };
    m_tree = new QTreeWidget;
    m_tree->setObjectName("treeWidget");
    listBox("widget_12", m_tree);
    m_groups = new QListWidget;
    m_groups->setObjectName("listWidget");
    m_groups->setFocusPolicy(Qt::StrongFocus);
    listBox("widget_13", m_groups);
    m_images = new QListWidget;
    m_images->setObjectName("listWidget_2");
    listBox("widget_11", m_images);
    v->addWidget(lists, 5);

    QWidget* strip = panel(body, "widget_3");
    strip->setFixedHeight(30);
    auto* sh = new QHBoxLayout(strip);
    sh->setObjectName("horizontalLayout");
    sh->setSpacing(0);
    sh->setContentsMargins(0, 0, 0, 0);
    QWidget* batchBox = panel(strip, "widget_14");
    batchBox->setFixedWidth(170);
    auto* bh = new QHBoxLayout(batchBox);
    bh->setSpacing(6);
    bh->setContentsMargins(0, 0, 0, 0);
    m_batchButton = new QRadioButton(QStringLiteral("复选批处理"), batchBox);
    m_batchButton->setObjectName("radioButton");
    m_batchButton->setFixedSize(105, 30);
    m_batchButton->setStyleSheet("color: white; background-color: #399D2B;");
    m_batchButton->setMouseTracking(true);
    m_selectAll = new QCheckBox(QStringLiteral("全选"), batchBox);
    m_selectAll->setObjectName("checkBox");
    // Set before stateChanged is connected, so it does not reach slotOnSelectAllNone.
    m_selectAll->setChecked(true);
    bh->addWidget(m_batchButton);
    bh->addWidget(m_selectAll);
    sh->addWidget(batchBox);
    // Stepping buttons of the original form, kept hidden and unconnected.
    for (auto [name, text] : {std::pair{"toolButton_26", "下一组"}, std::pair{"toolButton_27", "上一组"},
                              std::pair{"toolButton_28", "单组原图预览"}}) {
        QToolButton* b = toolButton(strip, name, QString::fromUtf8(text));
        sh->addWidget(b);
        b->hide();
    }
    sh->addStretch();
    m_compute = toolButton(strip, "toolButton_29", QStringLiteral("运算与渲染"));
    m_saveSheet = toolButton(strip, "toolButton_30", QStringLiteral("生成记录单"));
    sh->addWidget(m_compute);
    sh->addWidget(m_saveSheet);
    sh->addWidget(toolButton(strip, "toolButton_33", QStringLiteral("历史数据统计")));
    v->addWidget(strip);

    auto* stack = new QStackedWidget(body);
    stack->setObjectName("stackedWidget");
    QWidget* page = panel(stack, "page");
    auto* pv = new QVBoxLayout(page);
    pv->setContentsMargins(0, 0, 0, 0);
    QWidget* views = panel(page, "widget_4");
    auto* g = new QGridLayout(views);
    g->setObjectName("gridLayout");
    // The label pointer is taken by reference, so one lambda builds both frames and fills m_left
    // or m_right. The style set here has no selector and reaches the label as well, until
    // resetViewFrames or a click replaces it with an id rule.
    auto viewFrame = [&](const char* frameName, const char* labelName, QLabel*& view) {
        QWidget* frame = panel(views, frameName);
        frame->setStyleSheet("border: 1px solid #45BD7D;");
        auto* fg = new QGridLayout(frame);
        view = new QLabel(frame);
        view->setObjectName(labelName);
        view->setScaledContents(true);
        fg->addWidget(view);
        return frame;
    };
    m_leftFrame = viewFrame("widget_5", "label", m_left);
    m_rightFrame = viewFrame("widget_6", "label_2", m_right);
    g->addWidget(m_leftFrame, 0, 0);
    g->addWidget(m_rightFrame, 0, 1);
    m_progressRow = panel(views, "widget_CurrentJinDu");
    auto* ph = new QHBoxLayout(m_progressRow);
    ph->setObjectName("horizontalLayout_4");
    m_groupCaption = new QLabel(QStringLiteral("当前处理图像组："), m_progressRow);
    m_groupCaption->setObjectName("label_7");
    m_groupCaption->setStyleSheet("color: black; font-size: 12px;");
    m_groupCaption->setAlignment(Qt::AlignCenter);
    m_progressText = new QLabel(m_progressRow);
    m_progressText->setObjectName("label_5");
    m_progressText->setMaximumWidth(500);
    m_progressText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ph->addWidget(m_groupCaption);
    ph->addWidget(m_progressText);
    ph->addStretch();
    g->addWidget(m_progressRow, 1, 0, 1, 2);
    m_batchRow = panel(views, "widget_7");
    auto* rh = new QHBoxLayout(m_batchRow);
    rh->setObjectName("horizontalLayout_2");
    // Only the top margin changes to 7; the other three are read back so that they keep the
    // style's defaults.
    rh->setContentsMargins(rh->contentsMargins().left(), 7, rh->contentsMargins().right(),
                           rh->contentsMargins().bottom());
    for (auto [name, text] : {std::pair{"toolButton_31", "下一通道"}, std::pair{"toolButton_32", "上一通道"}}) {
        QToolButton* b = toolButton(m_batchRow, name, QString::fromUtf8(text));
        rh->addWidget(b);
        b->hide();
    }
    m_batchCaption = new QLabel(QStringLiteral("批处理总体进度："), m_batchRow);
    m_batchCaption->setObjectName("label_6");
    m_batchCaption->setAlignment(Qt::AlignCenter);
    m_progressBar = new QProgressBar(m_batchRow);
    m_progressBar->setObjectName("progressBar");
    m_progressBar->setMinimum(0);
    m_progressBar->setValue(0);
    rh->addWidget(m_batchCaption);
    rh->addWidget(m_progressBar);
    g->addWidget(m_batchRow, 2, 0, 1, 2);
    pv->addWidget(views);
    stack->addWidget(page);
    stack->addWidget(panel(stack, "page_2"));
    stack->setCurrentWidget(page);
    v->addWidget(stack, 10);
}

// Runs a modal box with its own event loop, so the caller resumes only after the operator closes
// it, and other events may have been handled meanwhile.
void Data_Widget::message(const QString& text, const QString& title)
{
    MyMessageBox box(title, text, 1, this);
    box.exec();
}

// Guard for slots that must not act during a batch run: it tells the operator and returns true,
// and the caller then returns. State 2, outside batch mode, passes just like idle, so a
// single-group run is not refused here.
bool Data_Widget::refusedWhileBatchRuns()
{
    if (isComputeRunning() != 1)
        return false;
    message(kBusyText);
    return true;
}

// Gives bare folder names, sorted without regard to case. A path that cannot be read gives an
// empty list, which callers treat as nothing to show.
QStringList Data_Widget::listSubDirs(const QString& path)
{
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

void Data_Widget::setClientRootDir(const QString& dir)
{
    if (!QFileInfo(dir).isDir())
        return;
    // Stored before the tree is filled, because addClientDir opens a camera at once and its folder
    // is built from this root.
    m_clientRootDir = dir;
    const QStringList names = listSubDirs(dir);
    if (!names.isEmpty())
        addClientDir(names);
}

QString Data_Widget::getSelectedGroupName() const
{
    const QList<QListWidgetItem*> selected = m_groups->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

// Returns 2 outside batch mode, 1 while a batch runs and 0 when batch mode is idle. Callers
// compare with 1 rather than testing for non-zero, since 2 would otherwise count as running.
int Data_Widget::isComputeRunning() const
{
    if (!m_bBatchProcess)
        return 2;
    return m_compute->text() == kStopText ? 1 : 0;
}

// Ends the running state, since both captions it can set differ from the stop text. Only render
// mode unlocks the tree and group list here; stopStep, which must unlock them in either mode, does
// so itself.
void Data_Widget::setComputeState(bool renderMode, bool enableOutput)
{
    m_saveSheet->setEnabled(enableOutput);
    m_bRenderMode = renderMode;
    if (renderMode) {
        m_tree->setEnabled(true);
        m_groups->setEnabled(true);
        m_compute->setText(QStringLiteral("运算与渲染"));
    } else {
        m_compute->setText(QStringLiteral("生成文件"));
    }
}

// Puts the stop text on the button, which is what marks a batch as running and turns the next
// click into a stop.
void Data_Widget::resetComputeButton() { m_compute->setText(kStopText); }

// Overall batch progress. Reaching exactly 100 returns the button to its idle caption and enables
// the record sheet button.
void Data_Widget::setProgressValue(int percent)
{
    m_progressBar->setValue(percent);
    if (percent == 100)
        setComputeState(m_bRenderMode, true);
}

// Progress of one group with two decimals: 42.5 for group G1 shows <G1> and 42.50%. Without a
// group name only the number appears and the state is left alone.
void Data_Widget::setProgressPercent(double percent)
{
    if (m_curGroupName.isEmpty()) {
        m_progressText->setText(QStringLiteral("%1%").arg(percent, 0, 'f', 2));
        return;
    }
    m_progressText->setText(
        QStringLiteral(" 当前处理图像组:  <%1>,  进度:%2% ").arg(m_curGroupName).arg(percent, 0, 'f', 2));
    // In batch mode 100% means that one group is done, not the run, so the button is left to
    // setProgressValue there.
    if (percent == 100.0 && !m_bBatchProcess)
        setComputeState(m_bRenderMode, true);
}

// Null for a row out of range and for a row listed outside batch mode, which has no check box.
// Callers rely on this to skip such rows.
QCheckBox* Data_Widget::groupCheckBox(int row) const
{
    QListWidgetItem* item = m_groups->item(row);
    return item ? qobject_cast<QCheckBox*>(m_groups->itemWidget(item)) : nullptr;
}

// Makes the select-all box follow the group ticks. With 3 of 5 groups ticked it becomes unticked;
// an empty list counts as all ticked, since 0 equals 0.
void Data_Widget::updateSelectAllState()
{
    // setChecked emits stateChanged at once, and slotOnSelectAllNone would then copy the new state
    // to every group. In the case of 3 of 5 ticks, those 3 would be lost without this flag.
    m_updatingSelectAll = true;
    int checked = 0;
    for (int i = 0; i < m_groups->count(); ++i)
        if (QCheckBox* box = groupCheckBox(i); box && box->isChecked())
            ++checked;
    m_selectAll->setChecked(checked == m_groups->count());
    m_updatingSelectAll = false;
}

QString Data_Widget::currentCamera() const
{
    return m_tree->currentItem() ? m_tree->currentItem()->text(0) : QString();
}

// With no current camera this is just the root and a slash, so several callers check the tree's
// current item before using it.
QString Data_Widget::cameraFolder() const { return m_clientRootDir + "/" + currentCamera(); }

// The group an image click belongs to: the first selected group, else the first.
QString Data_Widget::shownGroup() const
{
    const QString selected = getSelectedGroupName();
    if (!selected.isEmpty())
        return selected;
    return m_groups->count() > 0 ? m_groups->item(0)->text() : QString();
}

void Data_Widget::resetViewFrames()
{
    // Zero means that no view is chosen, and slotOnImageDirClicked then picks the side from the
    // file name; 1 is the left view and 2 the right.
    m_selectedView = 0;
    m_leftFrame->setStyleSheet(kFrameLeft);
    m_rightFrame->setStyleSheet(kFrameRight);
}

void Data_Widget::addClientDir(QStringList names)
{
    // Copied before clear(), which deletes the item. If a camera of that name is still present it
    // is opened again below; otherwise the first one stays open.
    const QString remembered = m_tree->currentItem() ? m_tree->currentItem()->text(0) : QString();
    m_tree->clear();
    for (const QString& name : names) {
        if (name == QLatin1String("output"))
            continue;
        auto* item = new QTreeWidgetItem(m_tree);
        // The text goes in before the icon because the slot that opens the first camera builds its
        // folder path from this text.
        item->setText(0, name);
        // Setting the icon changes the item: the first camera opens itself.
        item->setIcon(0, QIcon(":/img/public/arrow.png"));
        if (name == remembered) {
            item->setSelected(true);
            m_tree->setCurrentItem(item);
            slotOnClientDirClicked(item, 0);
        }
    }
    updateSelectAllState();
}

// Reacts only to the top item, which is how a freshly filled tree opens its first camera. Changes
// to other items are ignored, as is everything during a batch run.
void Data_Widget::slotOnClientDirChanged(QTreeWidgetItem* item, int)
{
    if (isComputeRunning() == 1 || item != m_tree->topLevelItem(0))
        return;
    m_tree->setCurrentItem(item);
    slotOnClientDirClicked(item, 0);
}

// Refills the group list for a camera and opens its first group. Rows get a ticked check box in
// batch mode and an icon otherwise, so the mode in force at this moment decides what groupCheckBox
// finds later.
void Data_Widget::slotOnClientDirClicked(QTreeWidgetItem* item, int)
{
    if (isComputeRunning() == 1 || !item)
        return;
    const QString folder = m_clientRootDir + "/" + item->text(0);
    emit sgGetDirNameToCheckDeviceNo(item->text(0));
    const QStringList groups = listSubDirs(folder);
    m_groups->clear();
    if (groups.isEmpty()) {
        m_images->clear();
        m_left->clear();
        m_right->clear();
        return;
    }
    for (const QString& group : groups) {
        auto* entry = new QListWidgetItem(group, m_groups);
        if (m_bBatchProcess) {
            entry->setSizeHint(QSize(entry->sizeHint().width(), 20));
            entry->setForeground(Qt::transparent); // the check box shows the name
            auto* box = new QCheckBox(group);
            // Lets the click fall through to the list, so itemClicked still fires and
            // slotOnGroupDirClicked both turns the tick and loads the images. A box taking the
            // click itself would leave the images unloaded.
            box->setAttribute(Qt::WA_TransparentForMouseEvents);
            box->setChecked(true);
            m_groups->setItemWidget(entry, box);
        } else {
            entry->setIcon(QIcon(":/img/public/arrow.png"));
        }
        // Opening the group goes through the click slot, which turns its tick from on to off; the
        // tick is therefore set again straight after.
        if (m_groups->count() == 1) {
            slotOnGroupDirClicked(entry);
            if (QCheckBox* box = groupCheckBox(0))
                box->setChecked(true);
        }
    }
}

void Data_Widget::slotOnGroupDirClicked(QListWidgetItem* item)
{
    if (!item || isComputeRunning() == 1 || !m_tree->currentItem())
        return;
    if (auto* box = qobject_cast<QCheckBox*>(m_groups->itemWidget(item))) {
        // The box ignores the mouse, so its tick is turned here by hand, once per click.
        box->setChecked(!box->isChecked());
        item->setSelected(true);
        m_groups->setCurrentItem(item);
        updateSelectAllState();
    }
    loadGroupImages(item->text());
}

// Lists a group's images and opens a preview without touching the group's tick. The images are
// opened through shownGroup, so the group passed should be the selected one, or the first when
// none is selected.
void Data_Widget::loadGroupImages(const QString& group)
{
    if (!m_tree->currentItem())
        return;
    const QString folder = cameraFolder() + "/" + group;
    if (!QFileInfo(folder).isDir())
        return;
    m_left->clear();
    m_right->clear();
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    if (files.isEmpty()) {
        m_images->clear();
    } else {
        // Back to automatic placement before the previews open, so that a view chosen for the
        // previous group does not receive both of them.
        resetViewFrames();
        m_images->clear();
        int firstBand = -1;
        for (const QString& file : files) {
            const QString lower = file.toLower();
            // Tests for contained text, not only endings, so a name such as ref_x is listed
            // whatever its extension.
            if (!lower.contains(".tif") && !lower.contains("_rgb.jpg") && !lower.contains(".jpg")
                && !lower.contains("ref_"))
                continue;
            auto* entry = new QListWidgetItem(file, m_images);
            if (lower.contains("_rgb.jpg"))
                slotOnImageDirClicked(entry);
            // Remembers the first band in name order. With a_450nm.tif, a_550nm.tif and a_RGB.jpg,
            // the RGB image opens on the right during the loop, and row 0, the 450 band, opens on
            // the left after it.
            if (lower.endsWith("nm.tif") && firstBand < 0)
                firstBand = m_images->row(entry);
        }
        if (firstBand >= 0) {
            slotOnImageDirClicked(m_images->item(firstBand));
            m_images->setFocus();
            m_images->item(firstBand)->setSelected(true);
        }
    }
    m_progressText->clear();
}

// Draws one listed image. The path is the pending result image if its path contains the item's
// name, else a file in the shown group's folder; a file that does not exist leaves the views as
// they are.
void Data_Widget::slotOnImageDirClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    QString path;
    if (!m_resultImage.isEmpty() && m_resultImage.contains(item->text()))
        path = m_resultImage;
    else
        path = cameraFolder() + "/" + shownGroup() + "/" + item->text();
    if (!QFileInfo::exists(path))
        return;
    const QPixmap picture = QPixmap::fromImage(dataui::readDisplayImage(path));
    const QPixmap turned = picture.transformed(QTransform().rotate(90));
    auto show = [](QLabel* view, const QPixmap& p) {
        view->clear();
        // scaled() ignores the aspect ratio by default, so the picture is stretched to fill 640 x
        // 540.
        view->setPixmap(p.scaled(640, 540));
    };
    // With no view chosen, names with _RGB.jpg go right and turned, other .jpg files go left
    // unturned, and the rest go left turned. Once a view is chosen, every image goes there turned
    // by 90 degrees.
    if (m_selectedView == 0) {
        if (path.contains(QLatin1String("_RGB.jpg"))) {
            show(m_right, turned);
        } else if (path.endsWith(QLatin1String(".jpg"))) {
            qDebug() << "slotOnImageDirClicked>>>" << path << QFileInfo(path).suffix().toLower() << m_selectedView;
            show(m_left, picture);
        } else {
            show(m_left, turned);
        }
    } else {
        show(m_selectedView == 1 ? m_left : m_right, turned);
    }
}

// A left press picks the view for the following image clicks and marks it with a blue border. The
// choice lasts until resetViewFrames. The press is consumed, while other buttons pass through to
// the label.
bool Data_Widget::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_left || watched == m_right) && event->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        const bool left = watched == m_left;
        m_selectedView = left ? 1 : 2;
        m_leftFrame->setStyleSheet(left ? "#widget_5{border: 2px solid #0000FF;}" : kFrameLeft);
        m_rightFrame->setStyleSheet(left ? kFrameRight : "#widget_6{border: 2px solid #0000FF;}");
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Data_Widget::slotOnRadioClicked()
{
    if (refusedWhileBatchRuns())
        return;
    if (m_groups->count() == 0) {
        message(QStringLiteral("没有要处理的图片，请选择正确路径！"), QStringLiteral("提示"));
        return;
    }
    // The mode changes here, but rows already listed keep their form: check boxes are added only
    // when slotOnClientDirClicked fills the list.
    m_bBatchProcess = m_batchButton->isChecked();
    emit sgBatchProcess(m_bBatchProcess);
    m_selectAll->setVisible(m_bBatchProcess);
    m_batchRow->setVisible(m_bBatchProcess);
    m_batchCaption->setVisible(m_bBatchProcess);
    m_progressBar->setVisible(m_bBatchProcess);
    m_groupCaption->hide();
    m_progressRow->show();
    for (const char* name : {"toolButton_31", "toolButton_32"})
        findChild<QWidget*>(name)->hide();
}

void Data_Widget::slotOnRadioTip() { QToolTip::showText(QCursor::pos(), QStringLiteral("批处理")); }

void Data_Widget::slotOnSelectAllNone(int state)
{
    if (refusedWhileBatchRuns())
        return;
    // Set before the flag is tested, so the caption also follows changes made by
    // updateSelectAllState, while the group ticks change only when the operator uses the box.
    m_selectAll->setText(state != 0 ? QStringLiteral("全选") : QStringLiteral("全不选"));
    if (m_updatingSelectAll)
        return;
    for (int i = 0; i < m_groups->count(); ++i)
        if (QCheckBox* box = groupCheckBox(i))
            box->setChecked(state != 0);
}

// Gives the current group, or the first selected one, which it then makes current so that the
// stepping slots have a row to count from. Null when there is no camera or no such group.
QListWidgetItem* Data_Widget::currentGroupItem()
{
    if (!m_tree->currentItem())
        return nullptr;
    QListWidgetItem* item = m_groups->currentItem();
    if (!item) {
        const QList<QListWidgetItem*> selected = m_groups->selectedItems();
        if (selected.isEmpty())
            return nullptr;
        m_groups->setCurrentItem(selected.first());
        item = selected.first();
    }
    return item;
}

void Data_Widget::slotOnCurrentGroup()
{
    QListWidgetItem* item = currentGroupItem();
    if (!item || m_groups->row(item) < 0 || isComputeRunning() == 1)
        return;
    m_groups->setCurrentRow(m_groups->row(item));
    // Shows the group again after a run; its batch tick is the operator's
    // alone, so only a click on the group turns it.
    loadGroupImages(item->text());
}

// Steps down one row and stops at the last. It goes through the click slot, so in batch mode the
// step also turns the tick of the group it reaches.
void Data_Widget::slotOnNextGroup()
{
    QListWidgetItem* item = currentGroupItem();
    if (!item || m_groups->row(item) >= m_groups->count() - 1)
        return;
    m_groups->setCurrentRow(m_groups->row(item) + 1);
    slotOnGroupDirClicked(m_groups->currentItem());
}

void Data_Widget::slotOnPreviousGroup()
{
    if (!m_tree->currentItem() || !m_groups->currentItem() || m_groups->currentRow() <= 0)
        return;
    m_groups->setCurrentRow(m_groups->currentRow() - 1);
    slotOnGroupDirClicked(m_groups->currentItem());
}

void Data_Widget::slotOnNextBandImage()
{
    if (!currentGroupItem())
        return;
    // Without a current image this call only makes the selected one current; the next call moves
    // on. slotOnPreviousBandImage instead does both in one call.
    if (!m_images->currentItem()) {
        const QList<QListWidgetItem*> selected = m_images->selectedItems();
        if (!selected.isEmpty())
            m_images->setCurrentItem(selected.first());
        return;
    }
    if (m_images->currentRow() < m_images->count() - 1) {
        m_images->setCurrentRow(m_images->currentRow() + 1);
        slotOnImageDirClicked(m_images->currentItem());
    }
}

void Data_Widget::slotOnPreviousBandImage()
{
    if (!currentGroupItem())
        return;
    if (!m_images->currentItem()) {
        const QList<QListWidgetItem*> selected = m_images->selectedItems();
        if (selected.isEmpty())
            return;
        m_images->setCurrentItem(selected.first());
    }
    if (m_images->currentRow() > 0) {
        m_images->setCurrentRow(m_images->currentRow() - 1);
        slotOnImageDirClicked(m_images->currentItem());
    }
}

void Data_Widget::slotCheckboxStateChanged(int)
{
    for (int i = 0; i < m_groups->count(); ++i)
        if (QCheckBox* box = groupCheckBox(i))
            loadGroupImages(box->text());
}

void Data_Widget::slotCheckboxStateChangedAll()
{
    for (int i = 0; i < m_groups->count(); ++i)
        if (QCheckBox* box = groupCheckBox(i))
            box->setChecked(true);
}

// Requests and results

void Data_Widget::stopStep()
{
    // Unlocked here because setComputeState does so only in render mode, and a stopped run must
    // free the lists in either mode.
    m_tree->setEnabled(true);
    m_groups->setEnabled(true);
    // Stays set until slotOnComputeRender clears it at the start of the next batch.
    m_bStopRequested = true;
    setComputeState(m_bRenderMode, true);
}

// One button both starts and stops. In batch mode it sends the folders of the ticked groups;
// otherwise it sends the band image paths of the shown group. The running caption is not set here
// but by resetComputeButton.
void Data_Widget::slotOnComputeRender()
{
    m_progressBar->setValue(0);
    if (m_groups->count() == 0) {
        message(QStringLiteral("没有要处理的图片，请选择正确路径！"), QStringLiteral("提示"));
        return;
    }
    if (m_compute->text() == kStopText) {
        stopStep();
        return;
    }
    const int algorithm = m_dataSetWidget ? m_dataSetWidget->getAlgorithmType() : 0;
    if (m_bBatchProcess) {
        skyproc::RunIndex index = skyproc::RunIndex::Ndvi;
        // Serves as both test and conversion: an algorithm without a batch index is refused, and
        // for the others index is filled in for the result paths below.
        if (!skyproc::runIndexFrom(algorithm, index)) {
            message(QStringLiteral("仅NDVI、GNDVI和NDRE算法可使用批处理功能！"));
            return;
        }
        m_bStopRequested = false;
        // Locked so that the camera and ticks cannot change under the batch. Each early return
        // below must call stopStep, or the lists would stay disabled.
        m_tree->setEnabled(false);
        m_groups->setEnabled(false);
        QStringList batch;
        // Rows without a check box are skipped, so groups listed before batch mode was switched on
        // add nothing to the batch.
        for (int i = 0; i < m_groups->count(); ++i)
            if (QCheckBox* box = groupCheckBox(i); box && box->isChecked())
                batch << cameraFolder() + "/" + m_groups->item(i)->text();
        auto* window = dynamic_cast<MainWindow*>(m_mainWindow);
        // Needs the main window to turn the camera's name into the number used in result file
        // names. With another parent, or no data set widget, the question about overwriting is
        // skipped and the batch goes ahead.
        if (window && m_dataSetWidget) {
            const QString sn = window->getCameraNoViaCameraNameInDB(currentCamera());
            bool exists = false;
            for (const QString& group : batch) {
                const QString result = dataui::batchResultPath(group, sn, index);
                // One existing result is enough: if only the second of three groups has one, the
                // operator is asked once and the answer covers all three. An empty path counts as
                // no result.
                exists = exists || (!result.isEmpty() && QFileInfo::exists(result));
            }
            if (exists) {
                MyMessageBox ask(QStringLiteral("系统提示"), QStringLiteral("运算结果已存在，是否继续并覆盖？"), 0, this);
                if (ask.exec() != 1) {
                    stopStep();
                    return;
                }
            }
        }
        if (batch.isEmpty()) {
            message(QStringLiteral("所有组的运算结果都已存在，批处理计算已终止！"));
            stopStep();
            return;
        }
        emit signalComputeRender(batch);
        return;
    }
    const QString group = shownGroup();
    QStringList paths;
    for (int i = 0; i < m_images->count(); ++i) {
        const QString name = m_images->item(i)->text();
        if (!name.contains(QLatin1String("nm.tif")))
            continue;
        const QString path = cameraFolder() + "/" + group + "/" + name;
        // One missing band cancels the whole request, so an incomplete set of bands is never sent.
        if (!QFileInfo::exists(path))
            return;
        paths << path;
    }
    if (paths.isEmpty())
        return;
    // Automatic placement again, so the result is not sent to a view chosen earlier; the old
    // result path goes too, as it could otherwise match a clicked name.
    resetViewFrames();
    m_resultImage.clear();
    emit signalComputeRender(paths);
}

void Data_Widget::showRunFailure(const QString& why)
{
    const QString failed = why.isEmpty() ? QStringLiteral("运算失败") : QStringLiteral("运算失败：%1").arg(why);
    // The two-argument arg() fills both places in one pass, so a percent sign with a digit in the
    // group name or the reason is not taken for a placeholder.
    m_progressText->setText(m_curGroupName.isEmpty()
                                ? failed
                                : QStringLiteral(" 当前处理图像组:  <%1>,  %2 ").arg(m_curGroupName, failed));
}

void Data_Widget::showResultImages(const QVariantMap& result)
{
    m_resultMap = result;
    // slotOnSaveResult tests only whether the key exists, so a flag of -1 is removed to count the
    // same as no flag.
    if (result.value("flag").toInt() == -1)
        m_resultMap.remove("flag");
    m_resultImage = result.value("vcjpg").toString();
    const QString name = QFileInfo(m_resultImage).fileName();
    if (name.isEmpty()) {
        // A failed run has no image to show.
        m_resultImage.clear();
        return;
    }
    // A repeated run gives the same file name; deleting the old row takes it out of the list, so
    // the result is listed once, at the end. The match ignores case.
    const QList<QListWidgetItem*> listed = m_images->findItems(name, Qt::MatchFixedString);
    if (!listed.isEmpty())
        delete listed.last();
    auto* entry = new QListWidgetItem(name, m_images);
    // m_resultImage is still set here, so the slot opens the result from its own path, which need
    // not be in the group folder. It is cleared afterwards so later clicks look in the shown group
    // again.
    slotOnImageDirClicked(entry);
    m_resultImage.clear();
}

QString Data_Widget::selectedImageName() const
{
    const QList<QListWidgetItem*> selected = m_images->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->text();
}

// Names from fromRow to the end, in list order; 0 gives all groups, and a row at or past the count
// gives an empty list.
QStringList Data_Widget::groupNames(int fromRow) const
{
    QStringList names;
    for (int i = fromRow; i < m_groups->count(); ++i)
        names << m_groups->item(i)->text();
    return names;
}

// Opens the statistics form for the selected image's kind, starting at the row of the last
// selected group and running down the list. It needs a current camera, a selected group and an
// image name that statisticsKind accepts.
void Data_Widget::slotOnROIMeanValueWidget()
{
    if (refusedWhileBatchRuns() || !m_tree->currentItem())
        return;
    const QList<QListWidgetItem*> selected = m_groups->selectedItems();
    if (selected.isEmpty()) {
        message(QStringLiteral("请选择组！"));
        return;
    }
    const dataui::StatisticsKind kind = dataui::statisticsKind(selectedImageName());
    if (!kind.ok) {
        message(kind.refusal);
        return;
    }
    const dataui::GatheredFiles files = dataui::gatherFromSelected(
        cameraFolder(), groupNames(m_groups->row(selected.last())), m_groupIntervalMinutes, kind);
    // Only one form is open at a time: while m_statisticsForm is set, another click does nothing.
    if (files.groupFiles.isEmpty() || files.bandFiles.isEmpty() || m_statisticsForm || !statisticsFormMaker())
        return;
    QWidget* form = statisticsFormMaker()();
    if (!form)
        return;
    m_statisticsForm = form;
    // The maker returns a plain QWidget, so signals and slots are matched by their text at run
    // time. A changed signature still compiles and only gives a warning when the form opens.
    connect(form, SIGNAL(signalROIMeanValue(QVariantMap)), this, SIGNAL(signalRunROIMeanValue(QVariantMap)));
    connect(form, SIGNAL(signalDateTimeChanged(QVariantMap)), this, SLOT(slotOnDSFDateTimeChanged(QVariantMap)));
    connect(this, SIGNAL(signalMeanValueListFromThread(QVariantMap)), form,
            SLOT(slotOnMeanValueListFromThread(QVariantMap)));
    connect(form, SIGNAL(accepted()), this, SLOT(slotOnStatisticsFormAccepted()));
    // invokeMethod returns false when the form has no matching method, and the files are passed
    // only if the index call succeeded. The enum is cast because the argument must match the
    // declared int. keepRange is 0 on opening and 1 when the form asks for a new range.
    if (!QMetaObject::invokeMethod(form, "setIndexInfo", Q_ARG(int, int(kind.indexType)), Q_ARG(QString, kind.suffix),
                                   Q_ARG(QString, cameraFolder()))
        || !QMetaObject::invokeMethod(form, "setGroupFiles", Q_ARG(bool, kind.isRef),
                                      Q_ARG(QStringList, files.groupFiles), Q_ARG(QStringList, files.bandFiles),
                                      Q_ARG(int, 0)))
        qWarning() << "slotOnROIMeanValueWidget: the statistics form takes no files";
    form->show();
}

void Data_Widget::slotOnStatisticsFormAccepted()
{
    if (m_statisticsForm)
        m_statisticsForm->deleteLater();
    m_statisticsForm = nullptr;
}

// Answers a new date range from the form. The kind is taken again from the image selected now, and
// all groups of the camera are searched, not just those from the selected row down.
void Data_Widget::slotOnDSFDateTimeChanged(QVariantMap change)
{
    const QDateTime start = change.value("date_start").toDateTime();
    const QDateTime end = change.value("date_end").toDateTime();
    const dataui::StatisticsKind kind = dataui::statisticsKind(selectedImageName());
    if (!kind.ok) {
        message(kind.refusal);
        return;
    }
    if (!m_tree->currentItem()) {
        message(QStringLiteral("请选择终端存储路径！"));
        return;
    }
    const dataui::GatheredFiles files =
        dataui::gatherInRange(cameraFolder(), groupNames(0), start, end, change.value("type").toInt(), kind);
    if (!m_statisticsForm)
        return;
    const bool delivered =
        files.groupFiles.isEmpty() || files.bandFiles.isEmpty()
            ? QMetaObject::invokeMethod(m_statisticsForm, "showStatisticsMessage",
                                        Q_ARG(QString, QStringLiteral("未筛选出符合时间范围内的组！")))
            : QMetaObject::invokeMethod(m_statisticsForm, "setGroupFiles", Q_ARG(bool, kind.isRef),
                                        Q_ARG(QStringList, files.groupFiles), Q_ARG(QStringList, files.bandFiles),
                                        Q_ARG(int, 1));
    if (!delivered)
        qWarning() << "slotOnDSFDateTimeChanged: the statistics form takes no files";
}

// Passes the means on as a signal, so no form pointer is needed here; with no form connected, the
// report simply goes nowhere.
void Data_Widget::slotOnMeanValueList(QVariantMap result) { emit signalMeanValueListFromThread(result); }

void Data_Widget::slotOnSaveResult()
{
    if (refusedWhileBatchRuns())
        return;
    if (!m_bRenderMode) {
        message(QStringLiteral("不提供专题图结果保存操作，反射率文件已生成在原始存放路径下！"));
        return;
    }
    QVariantMap formula;
    auto* window = dynamic_cast<MainWindow*>(m_mainWindow);
    // Without a flag the formula may have to be looked up, which needs the main window. With a
    // flag the sheet is built from the result alone, with an empty formula.
    if (!m_resultMap.contains("flag")) {
        if (!window)
            return;
        qDebug() << "slotOnSaveResult" << m_resultMap.value("AlgorithmIndex").toInt();
        // Indexes from 3 up are custom and have their formula looked up by name; for 2 the formula
        // stays empty. A missing index reads as 0 and is treated the same way.
        if (m_resultMap.value("AlgorithmIndex").toInt() >= 3)
            formula = window->getCustomIndexFormula(m_resultMap.value("indexName").toString());
    }
    const QVariantMap sheet = dataui::recordSheet(m_resultMap, formula, QDate::currentDate());
    if (sheet.isEmpty())
        return;
    auto* form = new saveResultForm(nullptr);
    // The form has no parent and is a window of its own, so it is tied to this widget by signal
    // and closes when the widget is destroyed. If the form goes first, Qt drops the connection.
    connect(this, &QObject::destroyed, form, &QWidget::close);
    form->setResultInfo(sheet);
    form->show();
}
