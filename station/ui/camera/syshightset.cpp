/*
 * Builds the advanced settings form and moves values between its widgets and the caller. setValues
 * loads them, and onConfirmClicked checks the right, path, folder, custom name and times in that
 * order before signalOKClicked carries them out as one map. The widgets are the sole store of the
 * values, so nothing typed or browsed leaves the page until it is confirmed. Both directions go
 * through makeFolder, which creates a missing save folder.
 */
#include "syshightset.h"

#include "customcontrols.h"
#include "filedialogservice.h"
#include "mymessagebox.h"
#include "pagelabels.h"

#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
const char* kTitle = "高级配置";
const char* kLabelStyle = "font-family:'微软雅黑';font-size:16px;color:#000000;";
const char* kFieldStyle = "font-family:'微软雅黑';font-size:16px;color:#000000;border:1px solid #399D2B;";
const char* kButtonStyle = "font-family:'微软雅黑';font-size:16px;color:#FFFFFF;background:#399D2B;";
// Used both to write the times into the map and to parse them in setValues; the two must stay the
// same or stored times would no longer load.
const char* kStoredFormat = "yyyy-MM-dd hh:mm:ss";

// Modal: returns once the user has closed the box.
void tell(QWidget* parent, const QString& title, const QString& text)
{
    MyMessageBox box(title, text, 1, parent);
    box.exec();
}

QLabel* rowLabel(QWidget* parent, const char* name, const QString& text)
{
    return captionLabel(parent, name, text, kLabelStyle);
}
} // namespace

// The grid holds the path in row 0, the times in row 1, the hidden rows in 2 to 5, a stretch in 6
// and the confirm button in 7.
SysHightSet::SysHightSet(int power, QWidget* parent) : QWidget(parent), m_power(power)
{
    setObjectName("SysHightSet");
    resize(397, 414);
    setStyleSheet("#SysHightSet{background: rgb(245,245,245);}");
    auto* outer = new QVBoxLayout(this);
    auto* box = new QGroupBox(this);
    box->setObjectName("groupBox");
    outer->addWidget(box);
    auto* grid = new QGridLayout(box);

    auto* pathLabel = rowLabel(box, "label", QStringLiteral("存储路径："));
    pathLabel->setMinimumHeight(40);
    grid->addWidget(pathLabel, 0, 0);
    m_path = new QLineEdit(box);
    m_path->setObjectName("lineEdit");
    m_path->setMinimumHeight(35);
    m_path->setStyleSheet(kFieldStyle);
    grid->addWidget(m_path, 0, 1);
    auto* browse = new QPushButton(QStringLiteral("……"), box);
    browse->setObjectName("pushButton");
    browse->setMinimumHeight(30);
    browse->setStyleSheet(kButtonStyle);
    grid->addWidget(browse, 0, 2);

    auto* times = new QWidget(box);
    times->setObjectName("widget");
    auto* tg = new QGridLayout(times);
    // Creates one check box with its time edit and hands both back through the pointers. The edit
    // displays hours and minutes but holds a full date and time, which is what gets stored.
    auto timeRow = [&](int row, const char* checkName, const QString& text, const char* editName,
                       QCheckBox** check, CustomDateTimeEdit** edit) {
        *check = new QCheckBox(text, times);
        (*check)->setObjectName(checkName);
        (*check)->setStyleSheet(kLabelStyle);
        *edit = new CustomDateTimeEdit(times);
        (*edit)->setObjectName(editName);
        (*edit)->setDisplayFormat("hh:mm");
        (*edit)->setCalendarPopup(true);
        (*edit)->setFixedHeight(30);
        tg->addWidget(*check, row, 0);
        tg->addWidget(*edit, row, 1);
    };
    timeRow(0, "checkBox", QStringLiteral("定时格式化："), "dateTimeEdit_format", &m_clear, &m_clearTime);
    timeRow(1, "checkBox_2", QStringLiteral("定时重启："), "dateTimeEdit_Reboot", &m_reboot, &m_rebootTime);
    grid->addWidget(times, 1, 0, 1, 3);

    // Hidden rows: stored and loaded, acted on by nothing.
    QList<QWidget*> hidden;
    // Adds a label and a group box and notes both for hiding. The label is the last but one entry:
    // after the second call the list has 4 entries and the label is at 2. The returned layout
    // belongs to the group, so widgets added to it are hidden with it.
    auto hiddenRow = [&](int row, const char* labelName, const QString& text, const char* boxName) {
        auto* group = new QGroupBox(box);
        group->setObjectName(boxName);
        hidden << rowLabel(box, labelName, text) << group;
        grid->addWidget(hidden[hidden.size() - 2], row, 0);
        grid->addWidget(group, row, 1, 1, 2);
        return new QHBoxLayout(group);
    };
    // The button's parent is the row's group box. Radio buttons exclude each other within one
    // parent, so the storage and naming rules stay independent pairs.
    auto radio = [](QHBoxLayout* row, const char* name, const QString& text) {
        auto* b = new QRadioButton(text, row->parentWidget());
        b->setObjectName(name);
        row->addWidget(b);
        return b;
    };
    QHBoxLayout* saveRule = hiddenRow(2, "label_2", QStringLiteral("存储规则："), "groupBox_2");
    m_byDay = radio(saveRule, "radioButton", QStringLiteral("按日存储"));
    m_byMonth = radio(saveRule, "radioButton_2", QStringLiteral("按月存储"));
    QHBoxLayout* nameRule = hiddenRow(3, "label_3", QStringLiteral("命名规则："), "groupBox_5");
    m_terminalNaming = radio(nameRule, "radioButton_7", QStringLiteral("终端命名"));
    m_customNaming = radio(nameRule, "radioButton_6", QStringLiteral("自定义"));
    m_customName = new QLineEdit(nameRule->parentWidget());
    m_customName->setObjectName("lineEdit_2");
    nameRule->addWidget(m_customName);
    QHBoxLayout* analysis = hiddenRow(4, "label_4", QStringLiteral("实时分析："), "groupBox_3");
    // Created on the page, but adding it to the layout moves it into the group box, so hiding the
    // group hides it as well.
    m_analysis = new CustomButton(this, 50, 25, QStringLiteral("开"), QStringLiteral("关"));
    analysis->addWidget(m_analysis, 0, Qt::AlignLeft);
    QHBoxLayout* up = hiddenRow(5, "label_6", QStringLiteral("自动升级："), "groupBox_6");
    m_autoUp = new CustomButton(this, 50, 25, QStringLiteral("开"), QStringLiteral("关"));
    up->addWidget(m_autoUp, 0, Qt::AlignLeft);
    // Hidden explicitly, so showing the page later does not bring these rows back.
    for (QWidget* w : hidden)
        w->hide();

    m_confirm = new QPushButton(QStringLiteral("确认"), box);
    m_confirm->setObjectName("pushButton_3");
    m_confirm->setMinimumHeight(30);
    m_confirm->setMaximumWidth(260);
    m_confirm->setStyleSheet(kButtonStyle);
    grid->addWidget(m_confirm, 7, 0, 1, 3, Qt::AlignHCenter);
    // The empty row takes the spare height and keeps the confirm button at the bottom.
    grid->setRowStretch(6, 1);

    // Defaults are set before the signals are connected, so onNamingRuleToggled does not run
    // during construction.
    m_byDay->setChecked(true);
    m_terminalNaming->setChecked(true);
    connect(browse, &QPushButton::clicked, this, &SysHightSet::onBrowseClicked);
    // One connection covers the pair, as choosing the other button also toggles this one.
    connect(m_terminalNaming, &QRadioButton::toggled, this, &SysHightSet::onNamingRuleToggled);
    connect(m_confirm, &QPushButton::clicked, this, &SysHightSet::onConfirmClicked);
}

SysHightSet::~SysHightSet() = default;

// The order of the times does not matter. 10:00 and 10:10 are 600 s apart and fail, 10:00 and
// 10:11 pass. An invalid time counts as 0 s apart and fails.
bool SysHightSet::timesFarEnough(const QTime& a, const QTime& b)
{
    return qAbs(a.secsTo(b)) > 600;
}

// True when the folder exists or could be created, along with missing parents; otherwise the user
// is told and the result is false. A relative path is taken from the current directory.
bool SysHightSet::makeFolder(const QString& path)
{
    if (QDir(path).exists())
        return true;
    qDebug() << "sinitDis:" << QDir::current().exists() << path;
    if (!path.isEmpty() && QDir().mkpath(path))
        return true;
    tell(this, QStringLiteral("错误"), QStringLiteral("请检查高级设置中的存储路径是否存在！"));
    return false;
}

// Each failed check returns before the signal, so the receiver gets complete settings or nothing.
// The folder is created on the way and stays even if a later check refuses.
void SysHightSet::onConfirmClicked()
{
    if (m_power != 0) {
        tell(this, kTitle, QStringLiteral("值班员无权限进行存储路径修改操作"));
        return;
    }
    qDebug() << "onConfirmClicked" << m_byDay->isChecked() << m_byMonth->isChecked() << m_terminalNaming->isChecked()
             << m_customNaming->isChecked() << m_analysis->state() << m_autoUp->state();
    const QString path = m_path->text();
    // Must come before makeFolder: QDir takes an empty path as the current directory, which
    // exists, so it would pass there.
    if (path.isEmpty()) {
        // Pictures would go to the root of the file system: refused like an
        // empty custom name.
        m_path->setPlaceholderText(QStringLiteral("请设置存储路径"));
        return;
    }
    if (!makeFolder(path))
        return;
    if (!m_terminalNaming->isChecked() && m_customName->text().isEmpty()) {
        m_customName->setPlaceholderText(QStringLiteral("请输入自定义名称"));
        return;
    }
    const QDateTime clear = m_clearTime->dateTime(), reboot = m_rebootTime->dateTime();
    // Going through "hh:mm" drops the seconds, so the times are compared as displayed: 10:00:00
    // and 10:10:30 count as 600 s apart and are refused, though they differ by 630 s.
    const QTime clearDay = QTime::fromString(clear.toString("hh:mm"), "hh:mm");
    const QTime rebootDay = QTime::fromString(reboot.toString("hh:mm"), "hh:mm");
    if (!timesFarEnough(clearDay, rebootDay)) {
        tell(this, kTitle, QStringLiteral("格式化和重启的时间间隔需大于10分钟！"));
        return;
    }
    // "day" and "name" are 1 for the first button of their pair and 0 for the second, which is how
    // setValues reads saveRule and nameRule.
    emit signalOKClicked({{"clearTime", clear.toString(kStoredFormat)},
                          {"rebootTime", reboot.toString(kStoredFormat)},
                          {"isClear", m_clear->isChecked() ? 1 : 0},
                          {"isReboot", m_reboot->isChecked() ? 1 : 0},
                          {"savePath", path},
                          {"day", m_byDay->isChecked() ? 1 : 0},
                          {"name", m_terminalNaming->isChecked() ? 1 : 0},
                          {"customName", m_customName->text()},
                          {"AnStatus", m_analysis->state()},
                          {"UpStatus", m_autoUp->state()}});
}

void SysHightSet::onBrowseClicked()
{
    if (m_power != 0) {
        tell(this, kTitle, QStringLiteral("值班员无权限进行存储路径浏览操作"));
        return;
    }
    const QString folder = FileDialogService::getExistingDirectory(this, QStringLiteral("请选择文件保存路径…"),
                                                                   QDir::rootPath());
    // A cancelled dialog gives an empty string, and the path typed before is kept.
    if (!folder.isEmpty())
        m_path->setText(folder);
}

void SysHightSet::onNamingRuleToggled()
{
    m_customName->setPlaceholderText(m_terminalNaming->isChecked() ? QString()
                                                                   : QStringLiteral("请输入自定义名称"));
}

// Loads stored settings into the widgets. The path is settled first: if its folder cannot be made,
// the method returns and the fields keep their old values.
void SysHightSet::setValues(QString clearTime, QString rebootTime, int isClear, int isReboot, QString savePath,
                            int saveRule, int nameRule, QString myName, int realAnalysis, int autoUp)
{
    QString path = savePath;
    const QString current = QDir::currentPath();
    // Makes a path relative to the current directory absolute. With "/opt/app" as current,
    // "./pics" becomes "/opt/app/pics" and "../pics" becomes "/opt/pics".
    if (path.startsWith('.')) {
        if (path.startsWith(QLatin1String("..")))
            path = current.left(current.lastIndexOf('/')) + path.mid(2);
        else
            path = current + path.mid(1);
        // Sent before the folder is checked, so receivers learn the absolute path even when
        // makeFolder then fails.
        emit signalUpdatePath(path);
    }
    qDebug() << " new path:" << path << current;
    if (!makeFolder(path))
        return;
    m_path->setText(path);
    m_customName->setText(myName);
    // Exactly 1 ticks these boxes, while the two rules below take any value other than 0 as their
    // first choice.
    m_clear->setChecked(isClear == 1);
    m_reboot->setChecked(isReboot == 1);
    // An empty or unreadable time leaves its edit as it was.
    const QDateTime clear = QDateTime::fromString(clearTime, kStoredFormat);
    if (clear.isValid())
        m_clearTime->setDateTime(clear);
    const QDateTime reboot = QDateTime::fromString(rebootTime, kStoredFormat);
    if (reboot.isValid())
        m_rebootTime->setDateTime(reboot);
    (saveRule != 0 ? m_byDay : m_byMonth)->setChecked(true);
    (nameRule != 0 ? m_terminalNaming : m_customNaming)->setChecked(true);
    m_analysis->setState(realAnalysis);
    m_autoUp->setState(autoUp);
}
