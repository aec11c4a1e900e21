/*
 * Builds a form for one camera's capture settings, turns the chosen fields into a key/value map
 * and hands that map to the shared hub, which sends and stores it. Picking an entry in a mode,
 * trigger or task box runs a rule that shows the rows belonging to it. Apply checks the form,
 * builds the new map on a copy, asks for confirmation and only then commits, sends and saves. The
 * sync to all cameras reuses Apply and the power switch, then broadcasts the same map. Replies
 * come back later as hub signals and are sorted by their flag into the status labels.
 */
#include "cameraconfigurewidget.h"

#include "customcontrols.h"
#include "mymessagebox.h"
#include "public.h"
#include "skylookhub/cmyserver.h"
#include "skylooklink/cameraprotocol.h"

#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace camproto;

namespace {

// May return null: the constructor and selectedOnline() test for that, and the command slots use
// the pointer only after selectedOnline() has passed.
CMyServer* hub() { return Public::shared()->m_pServer; }

// Turns the hub's out-parameter conversion into a return value, so that times can be compared as
// integers. Starting from 0 gives a defined result even if the call writes nothing.
quint64 numberOf(const QDateTime& t)
{
    quint64 n = 0;
    CMyServer::changeDateTimeToNumber(t, n);
    return n;
}

// A field's displayed minutes: the seconds are not shown and count 0.
QDateTime toMinute(const QDateTime& t) { return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute())); }

// The position in this list is the value exchanged as the output type: outputTypeIndex() sends it
// and a report selects by it, so "NDVI" is 3. Reordering or inserting entries changes the meaning
// of stored numbers.
const QStringList kOutputs{QStringLiteral("关闭"), QStringLiteral("单波段反射率"), QStringLiteral("多波段合成反射率"),
                           "NDVI", "GNDVI", "NDRE", QStringLiteral("自定义指数"), QStringLiteral("植被覆盖度")};

} // namespace

// The form must exist before anything else here, because its widget pointers have no initial value
// until buildForm() sets them.
cameraConfigureWidget::cameraConfigureWidget(int userPower, QWidget* parent) : QWidget(parent), m_userPower(userPower)
{
    buildForm();
    // The power row stays in the layout without taking space; this overrides the minimum height of
    // 30 set by row(). Its combo box still holds a value, which the sync to all cameras reads.
    widget_power->setFixedHeight(0);
    for (QWidget* w : widget_power->findChildren<QWidget*>())
        w->hide();
    // Matches the first entry of the mode box, 关闭, and the initial m_workMode of 0: a closed
    // camera has no trigger or task rows.
    for (QWidget* w : {widget_externalMode, widget_pwmtime, widget_renwuRunType, widget_BeginTime, widget_EndTime,
                       widget_BeginTime_1, widget_EndTime_1, widget_intervalTime})
        w->hide();
    lineEdit_pwmTime->setText("1.5");
    lineEdit_intervalTime_hour->setText("0");
    lineEdit_intervalTime_min->setText("5");
    // Date fields and combo boxes route their events through eventFilter(), which swallows the
    // wheel.
    for (QWidget* w : findChildren<QDateTimeEdit*>())
        w->installEventFilter(this);
    for (QWidget* w : findChildren<QComboBox*>())
        w->installEventFilter(this);

    // textActivated fires only when the user picks an entry, not on setCurrentText() or
    // setCurrentIndex(). Filling the form from a report therefore runs none of these slots, and
    // that code has to call the rules itself.
    connect(comboBox_captureMode, &QComboBox::textActivated, this, &cameraConfigureWidget::slotOnConfigWorkMode);
    connect(comboBox_power, &QComboBox::textActivated, this, &cameraConfigureWidget::slotOnConfigWorkPowerMode);
    connect(comboBox_captureExternalMode, &QComboBox::textActivated, this,
            &cameraConfigureWidget::slotOnConfigWorkExternalTriggerMode);
    connect(comboBox_renwuRunType, &QComboBox::textActivated, this, &cameraConfigureWidget::slotOnRenWuConfiguration);
    connect(toolButton_keep, &QToolButton::clicked, this, &cameraConfigureWidget::slotOnConfigCaptureModeToTerminal);
    connect(toolButton_cardclear, &QToolButton::clicked, this, &cameraConfigureWidget::slotOnClearRemoteCameraCard);
    connect(toolButton_configureall, &QToolButton::clicked, this, &cameraConfigureWidget::slotOnConfigAllRemoteCamera);
    connect(toolButton_PowerChange, &QToolButton::clicked, this, &cameraConfigureWidget::slotOnConfigPowerModeToTerminal);
    connect(toolButton_cardclear_all, &QToolButton::clicked, this,
            &cameraConfigureWidget::slotOnClearAllRemoteCameraCardData);
    if (CMyServer* h = hub()) {
        // Four kinds of reply share one slot, which tells them apart by the flag inside the map
        // rather than by the signal.
        for (auto sig : {&CMyServer::sgReturnCameraConfigurationDataToConfigWidget,
                         &CMyServer::sgReturnCameraClearDataToConfigWidget,
                         &CMyServer::sgReturnCameraPowerDataToConfigWidget, &CMyServer::sgReturnCameraRenwuToConfigWidget})
            connect(h, sig, this, &cameraConfigureWidget::OnReturnOkToConfigureWidget);
        connect(h, &CMyServer::sgReturnCameraConfigureAllDataToConfigWidget, this, &cameraConfigureWidget::onSyncProgress);
        connect(h, &CMyServer::sgReturnUpdateCameraConfigurationToConfigureWidget, this,
                &cameraConfigureWidget::slotOnUpdateConfigurationParaControlPlay);
        // The reply's content is ignored: whatever it says, the output box goes back to its first
        // entry, 关闭.
        connect(h, &CMyServer::sgConfigOutputTypeRet, this, [this](QVariantMap) { comboBox_captureMode_output->setCurrentIndex(0); });
    }
    const QDateTime now = QDateTime::currentDateTime();
    dateTimeEdit_begin->setDateTime(now);
    timeEdit_begin->setDateTime(now);
    dateTimeEdit_end->setDateTime(now.addSecs(3600));
    timeEdit_end->setDateTime(now.addSecs(3600));
    label_captureModeRet->setText(QStringLiteral("关闭"));
    // Created without a parent, and setValidator() does not take ownership, so the destructor has
    // to delete it. Both interval fields share this one object.
    m_validator = new QIntValidator;
    lineEdit_intervalTime_hour->setValidator(m_validator);
    lineEdit_intervalTime_min->setValidator(m_validator);
    // The output row is hidden, but its box is still filled by reports and read by Apply.
    widget_captureMode_output->hide();
}

cameraConfigureWidget::~cameraConfigureWidget() { delete m_validator; }

// Creates every form widget and stacks the rows in a group box inside a scroll area. The lambdas
// create widgets without a parent; adding them to a row's layout gives them one, so the widget
// tree owns them.
void cameraConfigureWidget::buildForm()
{
    resize(611, 672);
    // The green result labels are selected by object name, so the names passed to label() must
    // stay equal to the ones listed here.
    setStyleSheet("QWidget{background:#FFFFFF;}"
                  "QLabel{color:#000000;font:10pt '微软雅黑';}"
                  "QLabel#label_captureModeRet,QLabel#label_powerModeRet,QLabel#label_cardClear_clear,"
                  "QLabel#label_configureall,QLabel#label_cardClear_clear_all,QLabel#label_cameraName"
                  "{color:rgb(40,125,35);}"
                  "QComboBox{border:1px solid #399D2B;selection-background-color:#399D2B;}"
                  "QToolButton{color:#FFFFFF;background:#399D2B;border-radius:4px;}");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    // The group follows the width of the view. With the horizontal bar switched off, content wider
    // than the view could not be reached.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(m_scroll);
    auto* group = new QGroupBox;
    m_scroll->setWidget(group);
    auto* column = new QVBoxLayout(group);
    // Scrolling moves the date fields, so their popups have to be repositioned with them.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &cameraConfigureWidget::slotOnVerticalScrollBarValueChanged);

    // Makes one captioned line and returns its container, which lets the rules hide caption and
    // field together. The caption column is fixed at 131 wide after a margin of 79, so the fields
    // line up.
    auto row = [&](const char* name, const QString& caption, QWidget* value, QLabel* result = nullptr) {
        auto* w = new QWidget(group);
        w->setObjectName(name);
        w->setMinimumHeight(30);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(79, 0, 0, 0);
        auto* c = new QLabel(caption, w);
        c->setFixedWidth(131);
        c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(c);
        if (value) {
            value->setParent(w);
            value->setFixedWidth(161);
            h->addWidget(value);
        }
        // The result label sits directly after the field; the stretch that follows keeps both to
        // the left.
        if (result)
            h->addWidget(result);
        h->addStretch();
        column->addWidget(w);
        return w;
    };
    auto label = [](const char* name) {
        auto* l = new QLabel;
        l->setObjectName(name);
        return l;
    };
    auto combo = [](const char* name, const QStringList& items) {
        auto* c = new QComboBox;
        c->setObjectName(name);
        c->addItems(items);
        return c;
    };
    // The format only limits what is shown. A field with "hh:mm" still holds a full date, which
    // Apply replaces with a fixed one.
    auto dateEdit = [](const char* name, const char* format) {
        auto* e = new CustomDateTimeEdit;
        e->setObjectName(name);
        e->setDisplayFormat(format);
        e->setCalendarPopup(true);
        return e;
    };
    auto button = [](const char* name, const QString& text) {
        auto* b = new QToolButton;
        b->setObjectName(name);
        b->setText(text);
        b->setFixedSize(251, 26);
        return b;
    };
    // Like row(), but without a caption; status may be null for a button that shows no result
    // beside it, as with Apply.
    auto buttonRow = [&](const char* name, QToolButton* b, QLabel* status) {
        auto* w = new QWidget(group);
        w->setObjectName(name);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(130, 0, 0, 0);
        h->addWidget(b);
        if (status)
            h->addWidget(status);
        h->addStretch();
        column->addWidget(w);
    };

    label_cameraName = label("label_cameraName");
    row("widget_camera", QStringLiteral("相机终端："), label_cameraName);
    comboBox_captureMode = combo("comboBox_captureMode", {QStringLiteral("关闭"), QStringLiteral("定时触发"), QStringLiteral("外部触发")});
    label_captureModeRet = label("label_captureModeRet");
    row("widget_captureMode", QStringLiteral("捕获模式："), comboBox_captureMode, label_captureModeRet);
    comboBox_captureExternalMode = combo("comboBox_captureExternalMode", {QStringLiteral("上升沿"), QStringLiteral("下降沿"), "PWM"});
    widget_externalMode = row("widget_externalMode", QStringLiteral("触发信号类型："), comboBox_captureExternalMode);
    lineEdit_pwmTime = new QLineEdit;
    lineEdit_pwmTime->setObjectName("lineEdit_pwmTime");
    widget_pwmtime = row("widget_pwmtime", QStringLiteral("PWM时间阈值(ms)："), lineEdit_pwmTime);
    comboBox_renwuRunType = combo("comboBox_renwuRunType", {QStringLiteral("单次任务"), QStringLiteral("重复任务")});
    widget_renwuRunType = row("widget_renwuRunType", QStringLiteral("任务执行方式："), comboBox_renwuRunType);
    dateTimeEdit_begin = dateEdit("dateTimeEdit_begin", "yyyy-MM-dd hh:mm");
    widget_BeginTime = row("widget_BeginTime", QStringLiteral("起始时间："), dateTimeEdit_begin);
    dateTimeEdit_end = dateEdit("dateTimeEdit_end", "yyyy-MM-dd hh:mm");
    widget_EndTime = row("widget_EndTime", QStringLiteral("结束时间："), dateTimeEdit_end);
    timeEdit_begin = dateEdit("timeEdit_begin", "hh:mm");
    widget_BeginTime_1 = row("widget_BeginTime_1", QStringLiteral("起始时间点："), timeEdit_begin);
    timeEdit_end = dateEdit("timeEdit_end", "hh:mm");
    widget_EndTime_1 = row("widget_EndTime_1", QStringLiteral("结束时间点："), timeEdit_end);

    // Two fields and their units are wrapped in one widget, because row() accepts a single value
    // widget.
    auto* interval = new QWidget;
    auto* ih = new QHBoxLayout(interval);
    ih->setContentsMargins(0, 0, 0, 0);
    lineEdit_intervalTime_hour = new QLineEdit(interval);
    lineEdit_intervalTime_hour->setObjectName("lineEdit_intervalTime_hour");
    lineEdit_intervalTime_hour->setFixedWidth(41);
    lineEdit_intervalTime_min = new QLineEdit(interval);
    lineEdit_intervalTime_min->setObjectName("lineEdit_intervalTime_min");
    lineEdit_intervalTime_min->setFixedWidth(41);
    ih->addWidget(lineEdit_intervalTime_hour);
    ih->addWidget(new QLabel(QStringLiteral("小时"), interval));
    ih->addWidget(lineEdit_intervalTime_min);
    ih->addWidget(new QLabel(QStringLiteral("分"), interval));
    widget_intervalTime = row("widget_intervalTime", QStringLiteral("触发间隔："), interval);

    comboBox_power = combo("comboBox_power", {QStringLiteral("全功率"), QStringLiteral("低功率")});
    label_powerModeRet = label("label_powerModeRet");
    widget_power = row("widget_power", QStringLiteral("功率模式："), comboBox_power, label_powerModeRet);
    // Being a child of widget_power, this button is hidden along with the rest of that row by the
    // constructor.
    toolButton_PowerChange = new QToolButton(widget_power);
    toolButton_PowerChange->setObjectName("toolButton_PowerChange");
    toolButton_PowerChange->setText(QStringLiteral("切换"));
    widget_power->layout()->addWidget(toolButton_PowerChange);
    // Filled from kOutputs so that box index and list index agree.
    comboBox_captureMode_output = combo("comboBox_captureMode_output", kOutputs);
    widget_captureMode_output = row("widget_captureMode_output", QStringLiteral("成果输出："), comboBox_captureMode_output);

    toolButton_keep = button("toolButton_keep", QStringLiteral("应用"));
    buttonRow("widget_keep", toolButton_keep, nullptr);
    toolButton_cardclear = button("toolButton_cardclear", QStringLiteral("格式化存储卡"));
    label_cardClear_clear = label("label_cardClear_clear");
    buttonRow("widget_cardclear", toolButton_cardclear, label_cardClear_clear);
    toolButton_configureall = button("toolButton_configureall", QStringLiteral("同步配置到全部终端"));
    label_configureall = label("label_configureall");
    buttonRow("widget_configureall", toolButton_configureall, label_configureall);
    toolButton_cardclear_all = button("toolButton_cardclear_all", QStringLiteral("同步格式化存储卡到全部终端"));
    label_cardClear_clear_all = label("label_cardClear_clear_all");
    buttonRow("widget_cardclear_all", toolButton_cardclear_all, label_cardClear_clear_all);
    // Takes up the spare height, so rows stay packed at the top when others are hidden.
    column->addStretch();
}

// Differs from confirm() only in the third argument of the box, 1 here and 0 there. Callers ignore
// this result, while for confirm() they take 1 as yes.
int cameraConfigureWidget::info(const QString& title, const QString& text)
{
    MyMessageBox box(title, text, 1, this);
    return box.exec();
}

int cameraConfigureWidget::confirm(const QString& title, const QString& text)
{
    MyMessageBox box(title, text, 0, this);
    return box.exec();
}

bool cameraConfigureWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true stops the event before the field handles it. Otherwise scrolling the page
    // with the pointer over a field would silently change a setting.
    if (event->type() == QEvent::Wheel && (qobject_cast<QDateTimeEdit*>(watched) || qobject_cast<QComboBox*>(watched)))
        return true;
    return QWidget::eventFilter(watched, event);
}

// Sets m_workMode to 0, 1 or 2 and shows the rows of that mode; an unknown text changes nothing.
// It runs as soon as a mode is picked or reported, not only on Apply. Timed mode first shows the
// date rows whatever the task type, so callers follow up with applyTaskRule().
void cameraConfigureWidget::applyWorkModeRule(const QString& text)
{
    const QList<QWidget*> timed{widget_renwuRunType, widget_BeginTime, widget_EndTime, widget_BeginTime_1,
                                widget_EndTime_1, widget_intervalTime};
    if (text == QStringLiteral("关闭")) {
        m_workMode = 0;
        widget_externalMode->hide();
        widget_pwmtime->hide();
        for (QWidget* w : timed)
            w->hide();
    } else if (text == QStringLiteral("定时触发")) {
        m_workMode = 1;
        widget_externalMode->hide();
        widget_pwmtime->hide();
        for (QWidget* w : {widget_intervalTime, widget_renwuRunType, widget_BeginTime, widget_EndTime})
            w->show();
        widget_BeginTime_1->hide();
        widget_EndTime_1->hide();
    } else if (text == QStringLiteral("外部触发")) {
        m_workMode = 2;
        widget_externalMode->show();
        widget_pwmtime->hide();
        for (QWidget* w : timed)
            w->hide();
        // The threshold row depends on the trigger type as well: it returns only if PWM, type 3,
        // was the last one chosen.
        if (m_triggerSignalType == 3)
            widget_pwmtime->show();
    }
}

// Maps the text to 1, 2 or 3. These are the page's own numbers; the map sent to the camera carries
// one less, so PWM is 3 here and 2 there. An unknown text keeps the type and the row as they were.
void cameraConfigureWidget::applyTriggerRule(const QString& text)
{
    if (text == QStringLiteral("上升沿"))
        m_triggerSignalType = 1;
    else if (text == QStringLiteral("下降沿"))
        m_triggerSignalType = 2;
    else if (text == QLatin1String("PWM"))
        m_triggerSignalType = 3;
    else
        return;
    widget_pwmtime->setVisible(m_triggerSignalType == 3);
}

// Swaps between two pairs of rows: a single task needs full dates, a repeated one only times of
// day. An unknown text returns before any row is touched.
void cameraConfigureWidget::applyTaskRule(const QString& text)
{
    const bool single = text == QStringLiteral("单次任务");
    if (!single && text != QStringLiteral("重复任务"))
        return;
    widget_externalMode->hide();
    widget_pwmtime->hide();
    widget_intervalTime->show();
    widget_renwuRunType->show();
    widget_BeginTime->setVisible(single);
    widget_EndTime->setVisible(single);
    widget_BeginTime_1->setVisible(!single);
    widget_EndTime_1->setVisible(!single);
}

void cameraConfigureWidget::slotOnConfigWorkMode(QString text)
{
    // The mode rule has to come first, since the second rule refines its result. With 重复任务
    // selected, picking 定时触发 first shows the date rows, then applyTaskRule() replaces them with
    // the time rows.
    applyWorkModeRule(text);
    if (text == QStringLiteral("定时触发"))
        applyTaskRule(comboBox_renwuRunType->currentText());
    else if (text == QStringLiteral("外部触发"))
        applyTriggerRule(comboBox_captureExternalMode->currentText());
    // The old results no longer describe what the form now shows.
    label_captureModeRet->clear();
    label_configureall->clear();
}

void cameraConfigureWidget::slotOnConfigWorkExternalTriggerMode(QString text)
{
    applyTriggerRule(text);
    label_captureModeRet->clear();
}

void cameraConfigureWidget::slotOnRenWuConfiguration(QString text)
{
    applyTaskRule(text);
    label_captureModeRet->clear();
}

// Only the stale result is cleared; the choice itself is read from the box when the power command
// is sent.
void cameraConfigureWidget::slotOnConfigWorkPowerMode(QString) { label_powerModeRet->clear(); }

// Gate for every command. It also covers a missing hub, which counts as offline, so callers may
// use hub() without a further null test once this returns true.
bool cameraConfigureWidget::selectedOnline()
{
    CMyServer* h = hub();
    if (h && h->getCameraOnlineState(h->m_strCurrentSn) == 1)
        return true;
    info(QStringLiteral("系统提示"), QStringLiteral("当前终端不在线！"));
    return false;
}

int cameraConfigureWidget::outputTypeIndex() const
{
    // indexOf() gives -1 for a text not in the list, which becomes 0, the entry 关闭. "NDRE" gives
    // 5. The cast makes both arguments of std::max an int whatever type indexOf() returns.
    return std::max(0, int(kOutputs.indexOf(comboBox_captureMode_output->currentText())));
}

// Runs in a fixed order: permission, online state, form checks, confirmation, commit, send, save.
// Each refusal before the commit leaves the members untouched. True means that the command went
// out and was stored; the camera's answer arrives later in OnReturnOkToConfigureWidget().
bool cameraConfigureWidget::slotOnConfigCaptureModeToTerminal()
{
    if (m_userPower != 0) {
        info(QStringLiteral("相机配置"), QStringLiteral("值班员无权限进行配置应用操作"));
        return false;
    }
    if (!selectedOnline())
        return false;
    const QString mode = comboBox_captureMode->currentText();
    const QString task = comboBox_renwuRunType->currentText();
    // Read as float because a report fills these fields with one decimal, such as "5.0", which
    // toInt() would turn into 0. An empty field counts as 0.
    const float hours = lineEdit_intervalTime_hour->text().toFloat();
    const float minutes = lineEdit_intervalTime_min->text().toFloat();
    if (mode == QStringLiteral("定时触发") || task == QStringLiteral("重复任务")) {
        if (hours == 0 && minutes == 0) {
            qDebug() << "interval time can not be null";
            confirm(QStringLiteral("系统提示"),
                    QStringLiteral("定时任务条件下的触发间隔时间不能都为0值！是点击\"确定\"，否点击\"取消\""));
            return false;
        }
    }
    // Built on a copy: a refused check leaves the page's configuration as it was.
    QVariantMap c = m_configMap;
    // Local copies for the same reason; they are written back only after the confirmation.
    quint8 workMode = m_workMode, triggerType = m_triggerSignalType;
    if (mode == QStringLiteral("定时触发")) {
        workMode = 1;
        c[key::flag] = CAMERA_CONFIG_RUN_RENWU;
        c[key::triggerOpen] = 1;
        // Sent in seconds: 0 hours and 5 minutes give 300, 1 hour and 30 minutes give 5400. The
        // two parts are also kept separately under "hour" and "min".
        c[key::timeInterval] = hours * 3600 + minutes * 60;
        c["hour"] = hours;
        c["min"] = minutes;
        c[key::captureMode] = 1;
        quint64 begin = 0, end = 0;
        if (task == QStringLiteral("单次任务")) {
            c[key::repeat] = 0;
            begin = numberOf(toMinute(dateTimeEdit_begin->dateTime()));
            end = numberOf(toMinute(dateTimeEdit_end->dateTime()));
            const quint64 now = numberOf(QDateTime::currentDateTime());
            // Both ends are cut to the minute while the current time is not, so the begin has to
            // lie in a later minute. At 10:20:30 a begin of 10:20 counts as 10:20:00 and is
            // refused, while 10:21 passes. Equal begin and end are refused too.
            if (end <= begin || now >= begin) {
                info(QStringLiteral("系统提示"),
                     QStringLiteral("请确保定时任务条件下的起止时间点设置正确（含起始时间不能早于当前时间）！"));
                return false;
            }
        } else {
            c[key::repeat] = 1;
            // Only the time of day matters for a repeated task, so both ends get the same
            // arbitrary date. The window must therefore lie within one day: 22:00 to 06:00 is
            // refused, because 06:00 on that date is the smaller number.
            const QDate fixed(1970, 10, 10);
            const QTime b = timeEdit_begin->time(), e = timeEdit_end->time();
            begin = numberOf(QDateTime(fixed, QTime(b.hour(), b.minute())));
            end = numberOf(QDateTime(fixed, QTime(e.hour(), e.minute())));
            if (end <= begin) {
                info(QStringLiteral("系统提示"), QStringLiteral("请确保定时任务条件下的起止时间点设置正确！"));
                return false;
            }
        }
        c[key::beginTime] = begin;
        c[key::endTime] = end;
    } else if (mode == QStringLiteral("外部触发")) {
        // The copy may still carry begin, end and interval values from an earlier timed Apply; the
        // flag and captureMode written here select the external trigger.
        workMode = 2;
        c[key::flag] = CONFIG_CAMERA_WORK_MODE;
        c[key::triggerOpen] = 1;
        c[key::captureMode] = 2;
        const QString t = comboBox_captureExternalMode->currentText();
        if (t == QStringLiteral("上升沿")) {
            // The camera counts trigger types from 0 and the page from 1, hence the two different
            // numbers in each branch.
            c[key::trigerType] = 0;
            triggerType = 1;
        } else if (t == QStringLiteral("下降沿")) {
            c[key::trigerType] = 1;
            triggerType = 2;
        } else {
            c[key::trigerType] = 2;
            // Passed on as the typed text, without conversion or range check.
            c[key::pwmTime] = lineEdit_pwmTime->text();
            triggerType = 3;
        }
    } else {
        workMode = 0;
        c[key::triggerOpen] = 0;
        c[key::captureMode] = 0;
        // Closing always goes out as the task command, which the hub sends
        // after switching the work mode off: both modes end, whichever was
        // last applied or reported (or none, or a power switch since).
        c[key::flag] = CAMERA_CONFIG_RUN_RENWU;
    }
    c["retOutputType"] = outputTypeIndex();
    // During a sync the operator has already agreed in slotOnConfigAllRemoteCamera(), so the
    // question is not asked a second time.
    if (!m_syncAllRunning
        && confirm(QStringLiteral("系统提示"),
                   QStringLiteral("是否要将本页面的配置应用于本终端相机？是点击\"确定\"，否点击\"取消\"")) != 1)
        return false;
    // Only a confirmed Apply changes the page's mode.
    m_workMode = workMode;
    m_triggerSignalType = triggerType;
    m_configMap = c;
    CMyServer* h = hub();
    // Sending comes before saving. If the save fails, the camera has the new configuration and
    // m_configMap is already changed, which is why the message says it was sent. The false result
    // then also keeps a sync from broadcasting.
    h->configRemoteCamera(QString(), m_configMap);
    if (h->update_camera_configure_info(m_configMap, h->m_strCurrentSn) != 0) {
        info(QStringLiteral("相机配置"), QStringLiteral("配置已发送，但保存到数据库失败！"));
        return false;
    }
    return true;
}

// Sends the power mode picked in the box and returns true once the command is out; the label is
// set by the reply. Low power is refused while the hub reports the camera's network port as on.
bool cameraConfigureWidget::slotOnConfigPowerModeToTerminal()
{
    if (!selectedOnline())
        return false;
    CMyServer* h = hub();
    if (comboBox_power->currentText() == QStringLiteral("低功率")) {
        if (h->isCameraNetworkPortOn()) {
            info(QStringLiteral("系统提示"), QStringLiteral("请先关闭当前正在播放的视频，再切换低功率模式"));
            return false;
        }
        m_configMap[key::powerMode] = 1;
    } else {
        m_configMap[key::powerMode] = 0;
    }
    // Overwrites the flag left by the last Apply while the other keys stay in the map. Apply sets
    // its own flag in each branch, and mode replies put theirs back.
    m_configMap[key::flag] = SET_POWER_MODE;
    h->configRemoteCamera(QString(), m_configMap);
    return true;
}

// Fills the form from a stored or reported configuration. It changes m_workMode and the trigger
// type through the rules, but leaves m_configMap alone. An unknown mode text keeps the mode rows
// as they are.
void cameraConfigureWidget::slotOnUpdateConfigurationParaControlPlay(QVariantMap map)
{
    if (CMyServer* h = hub())
        label_cameraName->setText(h->m_strCurrentName);
    const QString mode = map.value("captureMode").toString();
    if (mode == QStringLiteral("关闭")) {
        comboBox_captureMode->setCurrentText(mode);
        applyWorkModeRule(mode);
    } else if (mode == QStringLiteral("外部触发")) {
        comboBox_captureMode->setCurrentText(mode);
        applyWorkModeRule(mode);
        const QString ext = map.value("externalTriggerMode").toString();
        if (ext == QStringLiteral("上升沿") || ext == QStringLiteral("下降沿"))
            comboBox_captureExternalMode->setCurrentText(ext);
        else if (ext == QLatin1String("PWM")) {
            comboBox_captureExternalMode->setCurrentText(ext);
            lineEdit_pwmTime->setText(QString::number(map.value("pwmTime").toFloat(), 'f', 1));
        }
        // Uses the box rather than the reported text, so an unknown trigger type falls back to the
        // current selection.
        applyTriggerRule(comboBox_captureExternalMode->currentText());
    } else if (mode == QStringLiteral("定时触发")) {
        comboBox_captureMode->setCurrentText(mode);
        applyWorkModeRule(mode);
        const QString task = map.value("timerTriggerMode").toString();
        const QString fmt = QStringLiteral("yyyy-MM-dd hh:mm:ss");
        // A text that does not match the format gives an invalid QDateTime.
        const QDateTime b = QDateTime::fromString(map.value("beginTime").toString(), fmt);
        const QDateTime e = QDateTime::fromString(map.value("endTime").toString(), fmt);
        if (task == QStringLiteral("单次任务")) {
            comboBox_renwuRunType->setCurrentText(task);
            dateTimeEdit_begin->setDateTime(b);
            dateTimeEdit_end->setDateTime(e);
        } else if (task == QStringLiteral("重复任务")) {
            comboBox_renwuRunType->setCurrentText(task);
            // These fields take the whole date and time but show and use only hours and minutes.
            timeEdit_begin->setDateTime(b);
            timeEdit_end->setDateTime(e);
        }
        lineEdit_intervalTime_hour->setText(QString::number(map.value("hour").toFloat(), 'f', 1));
        lineEdit_intervalTime_min->setText(QString::number(map.value("min").toFloat(), 'f', 1));
        // Must follow applyWorkModeRule(), which has just shown the date rows even for a repeated
        // task.
        applyTaskRule(comboBox_renwuRunType->currentText());
    }
    // A map without "outputType" yields 0, the first entry.
    comboBox_captureMode_output->setCurrentIndex(map.value("outputType").toInt());
    // Results of earlier commands do not belong to the configuration now loaded.
    label_cardClear_clear->clear();
    label_cardClear_clear_all->clear();
    label_configureall->clear();
}

void cameraConfigureWidget::slotOnVerticalScrollBarValueChanged(int)
{
    for (CustomDateTimeEdit* e : {dateTimeEdit_begin, dateTimeEdit_end, timeEdit_begin, timeEdit_end})
        e->updatePopupGeometry();
}

// ---------------------------------------------------------------- replies, sync, cards

void cameraConfigureWidget::slotOnClearRemoteCameraCard()
{
    if (m_userPower != 0) {
        info(QStringLiteral("相机配置"), QStringLiteral("值班员无权限进行格式化存储卡操作"));
        return;
    }
    if (!selectedOnline())
        return;
    if (confirm(QStringLiteral("系统提示"), QStringLiteral("是否要格式化远程存储卡？是点击\"确定\"，否点击\"取消\"")) != 1)
        return;
    // Ends any running count before the command goes out, so that the reply updates the
    // single-card label without touching the one for all cameras.
    m_clearAllRunning = false;
    m_totalCount = m_clearOkCount = m_clearFailCount = 0;
    hub()->clearRemoteCameraCard(QString(), {{key::clearCardTag, 255}});
}

void cameraConfigureWidget::slotOnClearAllRemoteCameraCardData()
{
    if (m_userPower != 0) {
        info(QStringLiteral("相机配置"), QStringLiteral("值班员无权限进行格式全部终端操作"));
        return;
    }
    if (!selectedOnline())
        return;
    if (confirm(QStringLiteral("系统提示"),
                QStringLiteral("是否要格式化全部远程相机终端存储卡？是点击\"确定\"，否点击\"取消\"")) != 1)
        return;
    // Set before sending, so that replies are counted from zero and shown as progress. It stays
    // set until a single card is cleared; the total remains 0 until onSyncProgress() delivers one.
    m_clearAllRunning = true;
    m_totalCount = m_clearOkCount = m_clearFailCount = 0;
    hub()->clearAllRemoteCameraCard({{key::clearCardTag, 255}});
}

void cameraConfigureWidget::slotOnConfigAllRemoteCamera()
{
    if (m_userPower != 0) {
        info(QStringLiteral("相机配置"), QStringLiteral("值班员无权限进行同步配置操作"));
        return;
    }
    if (!selectedOnline())
        return;
    label_configureall->clear();
    if (confirm(QStringLiteral("系统提示"),
                QStringLiteral("是否要将本页面的配置应用于其它终端相机？是点击\"确定\"，否点击\"取消\"")) != 1)
        return;
    // Makes Apply skip its own question; the only confirmation is the one above.
    m_syncAllRunning = true;
    // A refused Apply or power switch ends the sync: nothing half-built goes
    // out to every camera.
    if (slotOnConfigCaptureModeToTerminal()) {
        // Has to go out before the power switch, which replaces the flag in the same map. One map
        // carries one command, hence two broadcasts: first the capture mode, then the power mode.
        hub()->configureAllCamera(m_configMap);
        if (slotOnConfigPowerModeToTerminal())
            hub()->configureAllCamera(m_configMap);
    }
    // Reached after success and refusal alike, so a later Apply asks again.
    m_syncAllRunning = false;
}

void cameraConfigureWidget::onSyncProgress(QVariantMap map)
{
    // Taken from every progress report whatever its tag, because the card-clearing label needs the
    // total as well. Only "configure" reports write the sync label, for example 第3个/共12个.
    m_totalCount = map.value("all").toInt();
    if (map.value("tag").toString() == QLatin1String("configure"))
        label_configureall->setText(QStringLiteral("第%1个").arg(map.value("now").toInt())
                                    + QStringLiteral("/共%1个").arg(map.value("all").toInt()));
}

// Shows successes against the total, so 3 cleared out of 8 reads 成功3个/共8个; failures are counted
// but not displayed.
void cameraConfigureWidget::showClearAllProgress()
{
    label_cardClear_clear_all->setText(QStringLiteral("成功%1个").arg(m_clearOkCount)
                                       + QStringLiteral("/共%1个").arg(m_totalCount));
}

void cameraConfigureWidget::OnReturnOkToConfigureWidget(QVariantMap map)
{
    qDebug() << "OnReturnOkToConfigureWidget,,,,,,,,,," << map.value("sn") << map.value("flag")
             << map.value("triggerType") << map.value("data") << map.value("clear") << map.value("open")
             << map.value("repeat") << m_configMap.value(key::endTime);
    // Compares only the lowest byte, so a flag that arrived sign-extended still matches: -91
    // becomes 0xA5.
    switch (map.value(key::flag).toInt() & 0xFF) {
    case DEV_STORAGE_CLEAR:
        if (map.value("clear").toInt() == 1) {
            // Runs only after a successful clear, using the descriptor carried by the reply.
            hub()->getFtpFileNo(map.value(key::descriptor).toInt());
            label_cardClear_clear->setText(QStringLiteral("格式化成功！"));
            ++m_clearOkCount;
        } else {
            label_cardClear_clear->setText(QStringLiteral("格式化未成功！"));
            ++m_clearFailCount;
        }
        if (m_clearAllRunning)
            showClearAllProgress();
        break;
    case CONFIG_CAMERA_WORK_MODE:
        label_cameraName->setText(map.value("cameraName").toString());
        if (map.value("triggerType").toInt() == 2) {
            label_captureModeRet->setText(QStringLiteral("已配置"));
            // A power switch leaves its own flag in the map; this restores the one of the mode the
            // camera has confirmed. The task branch below does the same.
            m_configMap[key::flag] = CONFIG_CAMERA_WORK_MODE;
        }
        break;
    case SET_POWER_MODE: {
        // Any non-zero value means low power. Setting the box matters beyond display, because the
        // next sync sends the power mode selected there.
        const bool low = map.value(key::powerMode).toInt() != 0;
        comboBox_power->setCurrentIndex(low ? 1 : 0);
        label_powerModeRet->setText(low ? QStringLiteral("低功率") : QStringLiteral("全功率"));
        break;
    }
    case CAMERA_CONFIG_RUN_RENWU: {
        const int data = map.value("data").toInt();
        // Two kinds of reply confirm a task: this one, and a data value of 100 with "open" set,
        // where the label also depends on whether the task repeats or has run out.
        if (data == 1 && map.value("iFrameLen").toInt() == 16) {
            label_captureModeRet->setText(QStringLiteral("已配置"));
            m_configMap[key::flag] = CAMERA_CONFIG_RUN_RENWU;
        } else if (map.value("open").toInt() == 1 && data == 100) {
            if (map.value("repeat").toInt() != 0) {
                label_captureModeRet->setText(QStringLiteral("已配置"));
            } else {
                // A single task is over once its stored end has passed: with an end of 11:00, a
                // reply at 11:05 shows 关闭, while one at exactly 11:00 still shows 已配置. If the
                // lookup writes nothing, end stays 0 and the task counts as over.
                quint64 end = 0;
                hub()->getEndTimeInDB(end, map.value("sn").toString());
                const quint64 now = numberOf(QDateTime::currentDateTime());
                label_captureModeRet->setText(now > end ? QStringLiteral("关闭") : QStringLiteral("已配置"));
            }
            m_configMap[key::flag] = CAMERA_CONFIG_RUN_RENWU;
        } else if (m_workMode == 0 && map.value("open").toInt() == 0) {
            // Needs the page itself to be in closed mode, so a reply with "open" at 0 does not
            // overwrite the label while another mode is selected.
            label_captureModeRet->setText(QStringLiteral("关闭"));
        }
        break;
    }
    default:
        break;
    }
}
