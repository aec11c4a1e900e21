/*
 * Shows a message box with up to three buttons and reports the answer as a number. The static
 * showMyMessageBox builds a box, fills in title, text, icon and buttons, then either runs it
 * modally or shows it and returns at once. The button handlers store their number in m_result
 * before closing, so a modal caller gets the answer once exec() has returned. A registered
 * answerer takes the place of the box altogether.
 */
#include <framekit/FramekitServices.h>
#include <framekit/myMessageBox.h>

#include <memory>

// m_result starts at 1, the same number as Cancel, so a box closed without pressing one of its
// three buttons counts as cancelled.
myMessageBox::myMessageBox(QWidget* parent) : BaseDialog(parent), m_result(1)
{
    setupUi(this);
    initTitleBar();
    setWindowFlags(windowFlags() | Qt::Window);
    lineEdit->hide();
}

myMessageBox::~myMessageBox() = default;

// Needs setupUi to have run: it uses the buttons made there and the width the dialog got from it.
void myMessageBox::initTitleBar()
{
    m_titleBar->move(1, 2);
    m_titleBar->setButtonType(TitleCloseOnly);
    m_titleBar->setTitleWidth(width());
    connect(bt_ok, &QPushButton::clicked, this, &myMessageBox::onOkClicked);
    connect(bt_cancel, &QPushButton::clicked, this, &myMessageBox::onCancelClicked);
    connect(bt_no, &QPushButton::clicked, this, &myMessageBox::onNoClicked);
}

void myMessageBox::setWindowTitle(QString title, int pointSize)
{
    m_titleBar->setTitleContent(title, pointSize);
}

void myMessageBox::setContentText(QString content)
{
    label_Content->setText(content);
}

void myMessageBox::setMessageType(MessageType type)
{
    static const char* const icons[] = {":/Framekit/images/information.png", ":/Framekit/images/warning.png",
                                        ":/Framekit/images/question.png", ":/Framekit/images/critical.png"};
    // A type outside 0 to 3 has no entry in the table, so the icon is left as it was.
    if (type < 0 || type > 3)
        return;
    label_Icon->setPixmap(QPixmap(icons[type]).scaled(25, 25, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void myMessageBox::setButtonType(MessageButtonType buttons)
{
    switch (buttons) {
    case MsgButtonOk:
        bt_ok->setText(QStringLiteral("确定"));
        bt_no->hide();
        bt_cancel->hide();
        break;
    case MsgButtonOkCancel:
        bt_ok->setText(QStringLiteral("确定"));
        bt_no->hide();
        bt_cancel->setText(QStringLiteral("取消"));
        break;
    case MsgButtonSaveNoCancel:
        bt_ok->setText(QStringLiteral("保存"));
        bt_no->setText(QStringLiteral("不保存"));
        bt_cancel->setText(QStringLiteral("取消"));
        break;
    default:
        break;
    }
}

void myMessageBox::setButtonText(QString okText, QString noText, QString cancelText)
{
    bt_ok->setText(okText);
    bt_no->setText(noText);
    bt_cancel->setText(cancelText);
}

void myMessageBox::onOkClicked()
{
    m_result = 0;
    close();
}

void myMessageBox::onCancelClicked()
{
    m_result = 1;
    close();
}

void myMessageBox::onNoClicked()
{
    m_result = 2;
    close();
}

int myMessageBox::showMyMessageBox(QWidget* parent, QString title, QString content, MessageType type,
                                   MessageButtonType buttons, bool modal)
{
    if (framekit::MessageBoxAnswerer answer = framekit::messageBoxAnswerer()) {
        // The answerer is asked for modeless calls too, but their caller gets 1, just as the
        // modeless path below returns the untouched m_result.
        const int result = answer(title, content, type, buttons);
        return modal ? result : 1;
    }
    myMessageBox* box = new myMessageBox(parent);
    // The window's own title too, for the desktop's window list.
    box->QWidget::setWindowTitle(title);
    box->m_titleBar->setTitleContent(title, 10);
    box->label_Content->setText(content);
    box->setMessageType(type);
    box->setButtonType(buttons);
    // Enter answers with the first button, as in the desktop's own boxes.
    box->bt_ok->setDefault(true);
    if (!modal) {
        // Lives while it is shown; frees itself once closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        return box->m_result;
    }
    // Answered boxes are hidden; free them rather than keep them until the
    // parent goes (or for ever, without a parent).
    std::unique_ptr<myMessageBox> owner(box);
    box->exec();
    // The result is copied out before owner deletes the box on leaving the function.
    return box->m_result;
}
