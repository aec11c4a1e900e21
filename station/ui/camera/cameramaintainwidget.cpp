/*
 * Turns a chosen package file into an upgrade request and shows how the upload goes. Each of the
 * three click handlers first passes refuseDutyUser(), then works on the two path fields, and the
 * two upgrade buttons end by emitting signalClientUpdate. From there the display is driven from
 * outside: a single upgrade uses the bar row, fed by setUploadProgress() and closed by
 * resetUpgradeView(), while an upgrade of all cameras uses one counting label instead.
 */
#include "cameramaintainwidget.h"

#include "filedialogservice.h"
#include "mymessagebox.h"
#include "pagelabels.h"
#include "public.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

namespace {
const char* kCaptionStyle = "font: 10pt '微软雅黑';font-size:16px;color:#000000;";
const char* kEditStyle = "font: 10pt '微软雅黑';font-size:16px;color:#000000;"
                         "border:1px solid #399D2B;border-radius:2px;";
const char* kButtonStyle = "QToolButton{font: 10pt '微软雅黑';font-size:16px;color:#FFFFFF;background:#399D2B;"
                           "border:1px solid #EBEBEB;border-radius:4px;}"
                           "QToolButton:hover{color:#FFFFFF;background:#399D2B;}";

QLabel* caption(QWidget* parent, const char* name, const QString& text)
{
    return captionLabel(parent, name, text, kCaptionStyle);
}

// With stretch the button fills its grid cell in width but keeps its height; without it the tool
// button keeps its default size policy.
QToolButton* button(QWidget* parent, const char* name, const QString& text, bool stretch)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setStyleSheet(kButtonStyle);
    if (stretch)
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}
} // namespace

// The power is read once, when the page is built. A later change of user does not reach
// m_userPower.
CameraMaintainWidget::CameraMaintainWidget(QWidget* parent)
    : CameraMaintainWidget(Public::shared()->userPower(), parent)
{
}

CameraMaintainWidget::CameraMaintainWidget(int userPower, QWidget* parent)
    : QWidget(parent), m_userPower(userPower)
{
    resize(400, 300);
    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    grid->addWidget(caption(this, "label_cameraNameT", QStringLiteral("传送路径：")), 0, 0);
    m_target = new QLineEdit(this);
    m_target->setObjectName("lineEdit");
    m_target->setStyleSheet(kEditStyle);
    // The target is disabled for typing because slotOnChooseBinaryFilePath derives it from the
    // package's file name.
    m_target->setEnabled(false);
    grid->addWidget(m_target, 0, 2);

    grid->addWidget(caption(this, "label_cameraNameT_2", QStringLiteral("升级包：")), 2, 0);
    m_package = new QLineEdit(this);
    m_package->setObjectName("lineEdit_2");
    m_package->setStyleSheet(kEditStyle);
    m_package->setPlaceholderText(QStringLiteral("请点击\"浏览\"选择升级包"));
    grid->addWidget(m_package, 2, 2);
    auto* browse = button(this, "toolButton_2", QStringLiteral("浏览"), false);
    grid->addWidget(browse, 2, 3);

    m_progressCaption = caption(this, "label_cameraNameT_3", QStringLiteral("升级进度："));
    grid->addWidget(m_progressCaption, 3, 0);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName("progressBar");
    // Must match the per-mille values that setUploadProgress() computes; changing one needs the
    // other.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(true);
    m_bar->setAlignment(Qt::AlignCenter);
    grid->addWidget(m_bar, 3, 2);
    m_upState = caption(this, "label_upState", QString());
    grid->addWidget(m_upState, 3, 3);

    auto* upgrade = button(this, "toolButton_3", QStringLiteral("升级"), true);
    grid->addWidget(upgrade, 4, 2);
    auto* upgradeAll = button(this, "toolButton_4", QStringLiteral("升级所有终端"), true);
    grid->addWidget(upgradeAll, 5, 2);
    m_upAllState = caption(this, "label_upAllState", QString());
    grid->addWidget(m_upAllState, 5, 3);
    // Row 6 is empty and takes the spare height, which keeps the form together at the top.
    grid->setRowStretch(6, 1);

    // The progress widgets must exist by now, since showUpgradeView() uses all three. Both
    // displays stay hidden until an upgrade starts.
    showUpgradeView(false);
    m_upAllState->hide();
    connect(browse, &QToolButton::clicked, this, &CameraMaintainWidget::slotOnChooseBinaryFilePath);
    connect(upgrade, &QToolButton::clicked, this, &CameraMaintainWidget::slotOnUpdateClicked);
    connect(upgradeAll, &QToolButton::clicked, this, &CameraMaintainWidget::slotOnUpdateAllClicked);
}

CameraMaintainWidget::~CameraMaintainWidget() = default;

// Returns true when the action is refused, and the caller must then stop. The message box is
// modal, so the handler resumes only after the user has closed it.
bool CameraMaintainWidget::refuseDutyUser(const QString& text)
{
    if (m_userPower == 0)
        return false;
    MyMessageBox box(QStringLiteral("相机维护"), text, 1, this);
    box.exec();
    return true;
}

void CameraMaintainWidget::slotOnChooseBinaryFilePath()
{
    if (refuseDutyUser(QStringLiteral("值班员无权限进行相机升级文件浏览操作")))
        return;
    const QString path = FileDialogService::getOpenFileName(this, QStringLiteral("选择升级包文件"),
                                                            QDir::homePath(), "*.bin");
    // Cancelling the dialog gives an empty path; both fields then keep the earlier choice.
    if (path.isEmpty())
        return;
    m_package->setText(path);
    // The slash is kept by mid(), so it also joins the two parts: "/home/u/cam.bin" becomes
    // "/../mnt/mmcblk0p1/cam.bin".
    m_target->setText("/../mnt/mmcblk0p1" + path.mid(path.lastIndexOf('/')));
}

void CameraMaintainWidget::slotOnUpdateClicked()
{
    if (refuseDutyUser(QStringLiteral("值班员无权限进行相机升级操作")))
        return;
    const QString path = m_target->text(), file = m_package->text();
    // The package field can be edited by hand, so the path is checked again here. isFile() turns
    // away folders and paths that do not exist, and the click then does nothing.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    // Zeroed before the row appears, or the bar would open with the value of the previous upload.
    m_bar->setValue(0);
    showUpgradeView(true);
    emit signalClientUpdate(path, file, 1);
}

void CameraMaintainWidget::slotOnUpdateAllClicked()
{
    if (refuseDutyUser(QStringLiteral("值班员无权限进行相机升级操作")))
        return;
    // A new round counts from zero; setUploadFinishedCount() adds to this for each finished
    // upload.
    m_finishedCount = 0;
    const QString path = m_target->text(), file = m_package->text();
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    // The bar belongs to a single upgrade, so it gives way to the counting label.
    showUpgradeView(false);
    m_upAllState->setText(QStringLiteral("开始上传升级包"));
    m_upAllState->show();
    emit signalClientUpdate(path, file, 0);
}

// Multiplying before dividing keeps the fraction in integer arithmetic: 1048576 of 3145728 bytes
// gives 333, where dividing first would give 0. A total of 0 or less shows an empty bar, which
// also avoids a division by zero.
void CameraMaintainWidget::setUploadProgress(qint64 sent, qint64 total)
{
    m_sent = sent;
    // Per-mille of the package: the byte counts do not fit the bar's int
    // range for packages of 2 GiB and more.
    m_bar->setValue(total > 0 ? int(qBound<qint64>(0, sent * 1000 / total, 1000)) : 0);
    // Once all bytes are sent the camera still has to restart, so the row stays up with this text
    // until resetUpgradeView() is called.
    m_upState->setText(sent == total ? QStringLiteral("重启升级……") : QStringLiteral("上传升级包……"));
}

// Neither argument is looked at, hence no names: any call ends the display. The bar keeps its
// value, which the next upgrade resets.
void CameraMaintainWidget::resetUpgradeView(const QString&, const QString&)
{
    m_upState->clear();
    showUpgradeView(false);
}

// Called once per finished upload, with the expected number each time. For three cameras it shows
// 1/3 and 2/3, and the third call hides the label.
void CameraMaintainWidget::setUploadFinishedCount(int all)
{
    ++m_finishedCount;
    m_upAllState->setText(QStringLiteral("升级包上传完成:%1/%2").arg(m_finishedCount).arg(all));
    if (m_finishedCount == all)
        m_upAllState->hide();
}

void CameraMaintainWidget::showUpgradeView(bool show)
{
    m_progressCaption->setVisible(show);
    m_bar->setVisible(show);
    m_upState->setVisible(show);
}
