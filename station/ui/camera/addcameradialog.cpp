/*
 * Shows one camera's registration record in a frameless form and hands it on as a variant map. The
 * caller fills the form through setCameraInfo, and later position reports come in through
 * updateLonLat. With full rights OK runs slotOnAddClient, which reads the form back with
 * clientInfo, tests the position and calls MainWindow::addClient; the code that comes back picks
 * the message, and the slot closes the dialog only on 0. Type, socket and edit flag have no
 * widget, so members carry them from the incoming map to the outgoing one.
 */
#include "addcameradialog.h"

#include "mainwindow.h"
#include "mymessagebox.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QSpacerItem>
#include <QSpinBox>
#include <QToolButton>

namespace {
// The validator matches the whole text, so the rule needs no anchors. A part runs from 0 to 255
// and may have leading zeros: 010 passes, 256 does not.
const char* kIpRule = "((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)";
// 180 takes no fraction; smaller values may have one to six decimals. So -116.123456 passes, while
// 180.5 and 116.1234567 do not.
const char* kLonRule = "^-?(180|(1[0-7]\\d|\\d{1,2})(\\.\\d{1,6})?)$";
// The same shape with 90 as the limit: 89.999999 and 90 pass, 90.1 does not.
const char* kLatRule = "^-?(90|[1-8]?\\d(\\.\\d{1,6})?)$";
} // namespace

addCameraDialog::addCameraDialog(int userPower, QWidget* parent) : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName("addCameraDialog");
    resize(360, 403);
    setWindowTitle("Dialog");
    setStyleSheet("QLabel,QLineEdit,QSpinBox,QToolButton{font-family:'微软雅黑';font-size:16px;}"
                  "QLabel,QLineEdit,QSpinBox{color:#000000;}"
                  "QLineEdit,QSpinBox{border:1px solid #399D2B;border-radius:2px;}"
                  "QToolButton{color:#FFFFFF;background:#399D2B;border:1px solid #EBEBEB;border-radius:4px;}"
                  "QToolButton:hover{background:#399D2B;}");
    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName("gridLayout");
    // The index in this list is the grid row, so the order must match the rows given to line and
    // spin below. Index 4, the longitude, stands beside lineEdit_5; the numbers in the widget
    // names do not follow the rows.
    const QStringList captions{QStringLiteral("相机SN："), QStringLiteral("相机IP："), QStringLiteral("相机名称："),
                               QStringLiteral("相机位置："), QStringLiteral("经度："), QStringLiteral("纬度："),
                               QStringLiteral("服务器IP："), QStringLiteral("通信端口："), QStringLiteral("文件端口："),
                               QStringLiteral("视频端口：")};
    // Fields span columns 1 to 4, which leaves the button row free to divide the same width into
    // separate columns.
    auto line = [&](int row, const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMinimumHeight(30);
        gridLayout->addWidget(e, row, 1, 1, 4);
        return e;
    };
    auto spin = [&](int row, const char* name, int value) {
        auto* s = new QSpinBox(this);
        s->setObjectName(name);
        s->setMinimumHeight(30);
        s->setButtonSymbols(QAbstractSpinBox::NoButtons);
        s->setDisplayIntegerBase(10);
        // A value outside the range is clamped: a form without a port gives 0 in setCameraInfo,
        // and the box then shows 1.
        s->setRange(1, 65535);
        s->setValue(value);
        // The ports are for display whatever the rights; setCameraInfo is what changes them.
        s->setEnabled(false);
        gridLayout->addWidget(s, row, 1, 1, 4);
        return s;
    };
    for (int r = 0; r < captions.size(); ++r) {
        auto* l = new QLabel(captions[r], this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        gridLayout->addWidget(l, r, 0);
    }
    lineEdit_3 = line(0, "lineEdit_3");
    lineEdit_2 = line(1, "lineEdit_2");
    lineEdit_4 = line(2, "lineEdit_4");
    lineEdit_7 = line(3, "lineEdit_7");
    lineEdit_5 = line(4, "lineEdit_5");
    lineEdit_6 = line(5, "lineEdit_6");
    lineEdit_8 = line(6, "lineEdit_8");
    spinBox = spin(7, "spinBox", 23001);
    spinBox_3 = spin(8, "spinBox_3", 23002);
    spinBox_4 = spin(9, "spinBox_4", 23008);
    // Serial number and server address stay locked even with full rights. updateLonLat relies on
    // the serial number to recognise its camera.
    lineEdit_3->setEnabled(false);
    lineEdit_8->setEnabled(false);
    auto button = [&](const char* name, const QString& text, int column) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(text);
        b->setFixedHeight(25);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        gridLayout->addWidget(b, 10, column);
        return b;
    };
    // Stretching spacers in columns 0, 2 and 4 surround the buttons in 1 and 3. Row 10 is the
    // first one after the ten captions.
    for (int c : {0, 2, 4})
        gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 10, c);
    toolButton = button("toolButton", QStringLiteral("确认"), 1);
    toolButton_2 = button("toolButton_2", QStringLiteral("取消"), 3);

    // Without a frame there is no title bar to drag, so the mouse handlers at the end move the
    // window. The flags are set before the dialog is shown because setWindowFlags hides a visible
    // widget.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint);
    // Validators restrain typing; text put in by setText bypasses them. They also let a field stay
    // empty, so a missing position is caught later by insideChina.
    lineEdit_2->setValidator(new QRegularExpressionValidator(QRegularExpression(kIpRule), this));
    lineEdit_5->setValidator(new QRegularExpressionValidator(QRegularExpression(kLonRule), this));
    lineEdit_6->setValidator(new QRegularExpressionValidator(QRegularExpression(kLatRule), this));

    // Power 0 means full rights. With another value OK gets the cancel slot, so it closes the
    // dialog without storing, and the editable fields are locked as well.
    const bool full = userPower == 0;
    connect(toolButton, &QToolButton::clicked, this, full ? &addCameraDialog::slotOnAddClient : &addCameraDialog::slotOnAddCancel);
    connect(toolButton_2, &QToolButton::clicked, this, &addCameraDialog::slotOnAddCancel);
    for (QLineEdit* e : {lineEdit_2, lineEdit_4, lineEdit_7, lineEdit_5, lineEdit_6})
        e->setEnabled(full);
}

// A missing key gives empty text, 0 or false, so a form without isEdit is treated as an addition,
// and one without a type replaces the initial -1 by 0.
void addCameraDialog::setCameraInfo(const QVariantMap& f)
{
    lineEdit_3->setText(f.value("sn").toString());
    lineEdit_2->setText(f.value("ip").toString());
    lineEdit_4->setText(f.value("name").toString());
    lineEdit_7->setText(f.value("place").toString());
    lineEdit_5->setText(QStringLiteral("%1").arg(f.value("lon").toString()));
    lineEdit_6->setText(QStringLiteral("%1").arg(f.value("lat").toString()));
    lineEdit_8->setText(f.value("localIp").toString());
    spinBox->setValue(f.value("port").toInt());
    spinBox_3->setValue(f.value("filePort").toInt());
    spinBox_4->setValue(f.value("mediaPort").toInt());
    m_type = f.value("type").toInt();
    m_socketID = f.value("socketID").toInt();
    m_isEdit = f.value("isEdit").toBool();
}

void addCameraDialog::updateLonLat(const QVariantMap& e)
{
    // Position events for other cameras are ignored. A match overwrites what the operator has
    // typed in the two position fields.
    if (e.value("sn").toString() != lineEdit_3->text())
        return;
    lineEdit_5->setText(QStringLiteral("%1").arg(e.value("lon").toString()));
    lineEdit_6->setText(QStringLiteral("%1").arg(e.value("lat").toString()));
    qDebug().noquote() << QStringLiteral("新终端位置：%1 %2 %3")
                              .arg(lineEdit_3->text(), lineEdit_5->text(), lineEdit_6->text());
}

QVariantMap addCameraDialog::clientInfo() const
{
    // Several keys differ from those setCameraInfo reads: place becomes position, port becomes
    // cmd, filePort becomes file, mediaPort becomes video and socketID becomes descriptor.
    // Renaming one side does not rename the other.
    return {{"sn", lineEdit_3->text()},          {"ip", lineEdit_2->text()},
            {"name", lineEdit_4->text()},        {"position", lineEdit_7->text()},
            {"localIp", lineEdit_8->text()},     {"cmd", spinBox->value()},
            {"file", spinBox_3->text()},         {"video", spinBox_4->text()},
            {"lon", lineEdit_5->text()},         {"lat", lineEdit_6->text()},
            {"type", m_type},                    {"descriptor", m_socketID},
            {"isEdit", m_isEdit}};
}

bool addCameraDialog::insideChina(double lon, double lat)
{
    // A plain rectangle in degrees, not a border: 116.3, 39.9 is inside, and 0, 0 is outside on
    // both axes.
    return lon >= 72.004 && lon <= 137.8347 && lat >= 0.8293 && lat <= 55.8271;
}

void addCameraDialog::slotOnAddClient()
{
    qDebug() << "======slotOnAddClient======";
    const QVariantMap info = clientInfo();
    // Empty or unreadable text converts to 0, which lies outside both ranges, so an unfilled
    // position is refused below instead of being stored as 0.
    const double lon = info.value("lon").toString().toDouble();
    const double lat = info.value("lat").toString().toDouble();
    if (!insideChina(lon, lat)) {
        MyMessageBox box(QStringLiteral("系统提示"), QStringLiteral("请确保写入的经纬度信息在中国范围内！"), 1, this);
        box.exec();
        return;
    }
    qDebug() << "======slotOnAddClient======" << lon << info.value("lon").toString() << lat
             << info.value("lat").toString() << info;
    // The edit flag picks just the wording here; the main window receives it inside info.
    const QString title = m_isEdit ? QStringLiteral("编辑终端") : QStringLiteral("添加终端");
    const QString ok = m_isEdit ? QStringLiteral("终端编辑成功！") : QStringLiteral("终端添加成功！");
    const QString failed = m_isEdit ? QStringLiteral("终端编辑失败！") : QStringLiteral("终端添加失败！");

    // The marker is replaced by the main window only once the store succeeded,
    // so a refused store leaves the map as it was.
    auto* w = qobject_cast<MainWindow*>(parentWidget());
    // -5 is the local code for a parent that is not the main window. It has no text of its own, so
    // it ends in the general failure message, as do other codes besides 0, -2 and -4.
    const int r = w ? w->addClient(info) : -5;
    QString text = failed;
    if (r == 0)
        text = ok;
    else if (r == -2)
        text = QStringLiteral("IP：%1已存在，请重新录入！").arg(lineEdit_2->text());
    else if (r == -4)
        text = QStringLiteral("名称：%1已存在，请重新录入！").arg(lineEdit_4->text());
    MyMessageBox box(title, text, 1, this);
    box.exec();
    // A failure leaves the dialog open with the entries intact, so the operator can correct a
    // duplicate address or name and press OK again.
    if (r == 0)
        accept();
    // Written after a failed store too. The first arg call fills %1 to %9 with nine strings, and
    // the chained one fills the marker left, %10.
    qDebug() << QStringLiteral("添加终端信息：----------设备描述符SN：%1,终端IP：%2,终端名称：%3，终端位置：%4，服务端IP：%5,"
                               "通信端口：%6,文件端口：%7,视频端口：%8,经度：%9,维度：%10")
                    .arg(lineEdit_3->text(), lineEdit_2->text(), lineEdit_4->text(), lineEdit_7->text(),
                         lineEdit_8->text(), spinBox->text(), spinBox_3->text(), spinBox_4->text(),
                         lineEdit_5->text())
                    .arg(lineEdit_6->text());
}

// Ends with the same Accepted result as a successful store, so the result of exec does not tell
// the two apart.
void addCameraDialog::slotOnAddCancel() { accept(); }

void addCameraDialog::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_dragging = true;
        // Kept in window coordinates, as the point that must stay under the cursor during the
        // drag.
        m_pressPos = e->pos();
    }
    QDialog::mousePressEvent(e);
}

void addCameraDialog::mouseMoveEvent(QMouseEvent* e)
{
    // Shifts the window by the cursor's distance from the pressed point. Pressed at (50,20) and
    // now at (60,25), a window at (300,200) moves to (310,205), which puts the cursor back over
    // (50,20).
    if (m_dragging)
        move(pos() + e->pos() - m_pressPos);
    QDialog::mouseMoveEvent(e);
}

void addCameraDialog::mouseReleaseEvent(QMouseEvent* e)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(e);
}
