// The message box: icons, button sets, results by the way it closes, the
// answering service, and boxes freed once answered.
#include "framekittest.h"

#include <framekit/FramekitServices.h>
#include <framekit/myMessageBox.h>

#include <gtest/gtest.h>

#include <QTest>

using framekittest::onNextModal;

namespace {

// Returns the button labels, not the object names, so it checks the wording along with the choice
// of buttons. The order is ok, no, cancel.
QStringList shownButtons(myMessageBox* box)
{
    QStringList shown;
    for (QPushButton* b : {box->bt_ok, box->bt_no, box->bt_cancel})
        if (!b->isHidden())
            shown << b->text();
    return shown;
}

} // namespace

TEST(MessageBox, ShowsTitleIconAndButtonsAndAnswersByTheButtonClicked)
{
    struct Case
    {
        MessageType type;
        MessageButtonType buttons;
        const char* click; // object name of the button, or "title" for the title bar's close
        QStringList shown;
        int result;
    };
    // The result follows the button and not its label: bt_ok gives 0, bt_cancel 1 and bt_no 2,
    // while closing from the title bar counts as cancel even where no cancel button is shown. The
    // cast value 2 leaves all three buttons up, with the first reading 确定 instead of 保存.
    const Case cases[] = {
        {MsgInformation, MsgButtonOk, "bt_ok", {"确定"}, 0},
        {MsgInformation, MsgButtonOk, "title", {"确定"}, 1},
        {MsgQuestion, MsgButtonOkCancel, "bt_cancel", {"确定", "取消"}, 1},
        {MsgQuestion, MsgButtonOkCancel, "title", {"确定", "取消"}, 1},
        {MsgWarning, MsgButtonSaveNoCancel, "bt_ok", {"保存", "不保存", "取消"}, 0},
        {MsgWarning, MsgButtonSaveNoCancel, "bt_no", {"保存", "不保存", "取消"}, 2},
        {MsgCritical, MsgButtonSaveNoCancel, "bt_cancel", {"保存", "不保存", "取消"}, 1},
        {MsgCritical, MessageButtonType(2), "bt_ok", {"确定", "不保存", "取消"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        // A QPointer turns null when its object is destroyed, which is how the test sees that the
        // box was freed.
        QPointer<myMessageBox> seen;
        QString title;
        QStringList shown;
        bool topLevel = false, hasIcon = false;
        // Armed before the box opens, because the modal call below blocks until this handler
        // clicks. What the later checks need is copied out here, since the box no longer exists
        // when that call returns. The captured locals outlive the handler for the same reason.
        onNextModal<myMessageBox>([&](myMessageBox* box) {
            seen = box;
            title = box->m_titleBar->titleContent();
            shown = shownButtons(box);
            topLevel = box->isWindow();
            hasIcon = !box->label_Icon->pixmap(Qt::ReturnByValue).isNull();
            EXPECT_EQ(box->label_Content->text(), "请输入编码！");
            EXPECT_TRUE(box->lineEdit->isHidden());
            if (QString(c.click) == "title")
                QTest::mouseClick(box->m_titleBar->findChild<QPushButton*>("ButtonClose"), Qt::LeftButton);
            else
                QTest::mouseClick(box->findChild<QPushButton*>(c.click), Qt::LeftButton);
        });
        const int result = myMessageBox::showMyMessageBox(nullptr, "warning", "请输入编码！", c.type, c.buttons, true);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(title, "warning  ");
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(topLevel);
        EXPECT_TRUE(hasIcon);
        EXPECT_TRUE(seen.isNull()); // freed once answered
    }
}

TEST(MessageBox, AnUnknownTypeKeepsTheFormsIconText)
{
    myMessageBox box;
    box.setMessageType(MessageType(7));
    // Neither the text nor the pixmap of the icon label is touched for a type outside the known
    // ones.
    EXPECT_EQ(box.label_Icon->text(), "TextLabel");
    EXPECT_TRUE(box.label_Icon->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(box.size(), QSize(325, 148));
    EXPECT_TRUE(box.windowFlags() & Qt::Window);
}

TEST(MessageBox, WithAParentItIsStillATopLevelBoxAndIsFreedAfterwards)
{
    QWidget parent;
    QPointer<myMessageBox> seen;
    onNextModal<myMessageBox>([&](myMessageBox* box) {
        seen = box;
        EXPECT_EQ(box->parentWidget(), &parent);
        EXPECT_TRUE(box->isWindow());
        box->bt_ok->click();
    });
    EXPECT_EQ(myMessageBox::showMyMessageBox(&parent, "提示", "完成", MsgInformation, MsgButtonOk, true), 0);
    // The parent is still alive here, so the box was freed by the call itself and not along with
    // its parent.
    EXPECT_TRUE(seen.isNull());
}

TEST(MessageBox, ANonModalBoxReturnsAtOnceAndFreesItselfWhenClosed)
{
    // The 1 comes back before anyone has answered and equals the cancel result, so a caller cannot
    // tell the two apart.
    EXPECT_EQ(myMessageBox::showMyMessageBox(nullptr, "提示", "稍后", MsgInformation, MsgButtonOk, false), 1);
    QPointer<myMessageBox> box;
    // The call hands back no pointer, so the box is looked up among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<myMessageBox*>(w))
            if (b->isVisible())
                box = b;
    ASSERT_FALSE(box.isNull());
    box->bt_ok->click();
    QTest::qWait(50);
    // Deferred deletions may stay queued when events are processed outside a running exec(), so
    // they are delivered explicitly before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
}

TEST(MessageBox, AnInstalledAnswererAnswersWithoutShowing)
{
    QStringList asked;
    framekit::setMessageBoxAnswerer([&](const QString& title, const QString& text, int type, int buttons) {
        // Title and text go through one arg() call, so a % marker inside the title would not be
        // filled in by the text.
        asked << QString("%1|%2|%3|%4").arg(title, text).arg(type).arg(buttons);
        return 2;
    });
    EXPECT_EQ(myMessageBox::showMyMessageBox(nullptr, "t", "x", MsgQuestion, MsgButtonSaveNoCancel, true), 2);
    // The answerer is asked here too, but its 2 is dropped: a non-modal call still returns 1.
    EXPECT_EQ(myMessageBox::showMyMessageBox(nullptr, "t", "y", MsgWarning, MsgButtonOk, false), 1);
    // The answerer stays installed beyond a single call; left in place, it would answer later
    // boxes without showing them, and it refers to the local list.
    framekit::setMessageBoxAnswerer(nullptr);
    EXPECT_EQ(asked, QStringList({"t|x|2|3", "t|y|1|0"}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
