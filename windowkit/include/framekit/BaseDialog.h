// The frameless base of every modal dialog of the platform: translucent,
// stays on top, opacity 0.9, Framekit's style sheet, a blue diagonal
// gradient and its own title bar (m_titleBar, never null).
//
// A derived dialog is built in this order: construct the base, set up the
// form, set the title bar (setTitleContent(title, 10), setButtonType,
// setTitleWidth(width())), then call updateLayout().
#pragma once

#include <framekit/FramekitExport.h>
#include <framekit/titleBar.h>

#include <QDialog>

class FRAMEKIT_EXPORT BaseDialog : public QDialog
{
    Q_OBJECT
public:
    explicit BaseDialog(QWidget* parent = nullptr);
    ~BaseDialog() override;

    // Makes room for the title bar: 30 pixels more height and top margin.
    // Does nothing on a dialog without a layout.
    void updateLayout();

    titleBar* m_titleBar;

private:
    void initTitleBar();
    void loadStyleSheet();
    void paintEvent(QPaintEvent* event) override;

private slots:
    void onButtonMinClicked();
    void onButtonMaxClicked();
    void onButtonRestoreClicked();
    void onButtonCloseClicked();
};
