// The platform's message box in the Framekit look: 325 x 148, close-only
// title bar, an icon, a text and up to three buttons. Callers use the
// static showMyMessageBox, which goes through FramekitServices' answerer
// when one is installed (tests, unattended runs).
#pragma once

#include <framekit/BaseDialog.h>

#include "ui_myMessageBox.h"

enum MessageType { MsgInformation = 0, MsgWarning = 1, MsgQuestion = 2, MsgCritical = 3 };

// Value 2 is not defined; any value but 0, 1 and 3 leaves the buttons alone.
enum MessageButtonType { MsgButtonOk = 0, MsgButtonOkCancel = 1, MsgButtonSaveNoCancel = 3 };

class FRAMEKIT_EXPORT myMessageBox : public BaseDialog, public Ui_myMessageBox
{
    Q_OBJECT
public:
    explicit myMessageBox(QWidget* parent = nullptr);
    ~myMessageBox() override;

    // Shows a box and returns how it was closed: 0 the first button ("确定"
    // or "保存"), 1 "取消" or any other way, 2 "不保存". A box that is not
    // modal is only shown, and 1 comes back at once; it frees itself when
    // closed. A modal box is freed once it has been answered.
    static int showMyMessageBox(QWidget* parent, QString title, QString content, MessageType type,
                                MessageButtonType buttons, bool modal);

    void setWindowTitle(QString title, int pointSize);
    void setContentText(QString content);
    void setMessageType(MessageType type);
    void setButtonType(MessageButtonType buttons);
    void setButtonText(QString okText, QString noText, QString cancelText);

    int result() const { return m_result; }

private:
    void initTitleBar();

private slots:
    void onOkClicked();
    void onCancelClicked();
    void onNoClicked();

private:
    int m_result;
};
