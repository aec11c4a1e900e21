/*
 * Reads a number from the form and leaves it in public fields, which the caller checks after the
 * dialog has closed.
 */
#include <framekit/EPSGFrm.h>
#include <framekit/myMessageBox.h>

EPSGFrm::EPSGFrm(QWidget* parent) : BaseDialog(parent)
{
    setupUi(this);
    initTitleBar();
    // Must follow setupUi, because updateLayout does nothing while the dialog has no layout.
    updateLayout();
    connect(okButton, &QPushButton::clicked, this, &EPSGFrm::onOkClicked);
    connect(cancelButton, &QPushButton::clicked, this, &EPSGFrm::onCancelClicked);
    m_isAccepted = false;
}

EPSGFrm::~EPSGFrm() = default;

void EPSGFrm::initTitleBar()
{
    m_titleBar->setTitleContent(QStringLiteral("输入EPSG投影编码"), 10);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
}

void EPSGFrm::onOkClicked()
{
    m_epsgCode = le_EPSG->text().toInt(); // 0 when the text is no number
    if (m_epsgCode != 0) {
        m_isAccepted = true;
        // Closing this way does not make exec() return Accepted, hence the separate flag.
        close();
        return;
    }
    // Reached for "abc" as well as "0"; the dialog stays open for another try.
    myMessageBox::showMyMessageBox(nullptr, QStringLiteral("warning"), QStringLiteral("请输入编码！"), MsgInformation,
                                   MsgButtonOk, true);
}

void EPSGFrm::onCancelClicked()
{
    close();
}
